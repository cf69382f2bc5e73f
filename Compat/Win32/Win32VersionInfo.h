#pragma once
// Version resources of executables and libraries: the RT_VERSION resource
// of a PE file, read from the file's resource section. The block that
// GetFileVersionInfoW fills holds the resource followed by room for the
// ANSI copies VerQueryValueA makes of its strings (the ANSI code page here
// is UTF-8, the engine's own). Files without one (ELF libraries, text, a
// FIFO, a folder) have no version resource. Any thread.

#include "Compat/Win32/Win32Types.h"

constexpr LONG ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr LONG ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;

struct VS_FIXEDFILEINFO
{
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52, "the resource stores it so");

// The block size GetFileVersionInfoW needs; 0 with the last error set when
// the file has no version resource (or one over 1 MiB, which no file has).
// handle is set to 0.
DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD* handle);
// FALSE when the file has none or size is below what it needs.
BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD size, void* data);
// "\" gives the fixed information, "\VarFileInfo\Translation" the
// translation array, "\StringFileInfo\<lang><codepage>\<name>" a string
// (length in characters with the terminator). Keys match in any case.
BOOL VerQueryValueA(const void* block, LPCSTR subBlock, void** buffer, UINT* length);
