#pragma once
// Files, folders and file times by the Windows calls, for code that must
// not allocate or lock (a crash report): paths are converted on the stack
// (at most 2048 UTF-16 units), "\\" and "/" both separate, and file handles
// come from a fixed table of 64 (CloseHandle closes them). Any thread.

#include "Compat/Win32/Win32Types.h"

struct SECURITY_ATTRIBUTES;

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;
constexpr LONG ERROR_PATH_NOT_FOUND = 3;
constexpr LONG ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr LONG ERROR_DIR_NOT_EMPTY = 145;
constexpr LONG ERROR_FILENAME_EXCED_RANGE = 206;

inline HANDLE INVALID_HANDLE_VALUE_ID()
{
    return reinterpret_cast<HANDLE>(intptr_t(-1));
}

struct FILETIME
{
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// Sharing and security are not modelled. Only regular files are opened
// (a FIFO or a folder gives ERROR_ACCESS_DENIED); CREATE_ALWAYS replaces a
// file, a symbolic link included, without following it. Write-through
// writes reach the disk before WriteFile returns.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, SECURITY_ATTRIBUTES* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
BOOL WriteFile(HANDLE file, const void* bytes, DWORD count, DWORD* written, void* overlapped);
// The low 32 bits; the high ones into *high when given.
DWORD GetFileSize(HANDLE file, DWORD* high);
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
BOOL DeleteFileW(LPCWSTR path);
// ERROR_ALREADY_EXISTS when anything of that name exists.
BOOL CreateDirectoryW(LPCWSTR path, SECURITY_ATTRIBUTES* security);
BOOL RemoveDirectoryW(LPCWSTR path);
// Regular files only; the copy replaces a file of the new name unless
// failIfExists.
BOOL CopyFileW(LPCWSTR existing, LPCWSTR copy, BOOL failIfExists);

// Whether the handle came from CreateFileW; CloseHandle uses it.
bool IsFileHandle(HANDLE handle);
BOOL CloseFileHandle(HANDLE handle);

// File times count 100 ns from 1601-01-01 UTC.
void GetSystemTimeAsFileTime(FILETIME* time);
// With the time zone's current offset, as Windows does, read when
// RefreshLocalTimeBias last ran (every call outside a signal handler may
// refresh it; SetUnhandledExceptionFilter does).
BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
// FALSE for times before 1980 or after 2107.
BOOL FileTimeToDosDateTime(const FILETIME* time, WORD* date, WORD* dosTime);
void RefreshLocalTimeBias();
// The offset FileTimeToLocalFileTime adds, in seconds; a test may set it.
void SetLocalTimeBiasForTests(long seconds);
