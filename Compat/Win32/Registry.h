#pragma once
// The registry calls the shell makes, kept in files. Each root (current user,
// local machine, classes root) is a folder below the registry folder, each key
// a folder inside its parent, each value one file inside its key's folder.
// Key and value names ignore ASCII case, as the registry's do; every other
// character is kept, and names are escaped so that none leaves its folder.
// Values keep their type and bytes exactly as written, whatever the type
// (8 bytes under REG_DWORD stay 8 bytes). A value is written to a temporary
// file that then replaces the old one, so a reader sees the old value or the
// new one, never a part; a value file that is damaged reads as missing.
// What a write or a key deletion killed half-way leaves behind (hidden
// entries named after the process) is removed when the key is next opened
// for writing, once the process is gone and a minute has passed.
//
// Names given to the 8-bit ("A") calls, and the text of string values that
// pass through them, are read in the ANSI code page, which here is
// Windows-1252: every byte stands for one character, so no two byte strings
// name the same value. The wide ("W") calls take UTF-16.
//
// There is one view: the 32-bit and 64-bit view flags open the same keys.
// The classes root is a root of its own, not a merge of the other two.
// Any thread; handles are checked, so a closed or made-up handle is refused.

#include "Compat/Win32/Win32Types.h"

#include <cstdint>
#include <string>

using WCHAR = char16_t;
using LPCWSTR = const WCHAR*;
using LPWSTR = WCHAR*;
using LPCSTR = const char*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using REGSAM = DWORD;
using LSTATUS = LONG;

struct HKEY__;
typedef HKEY__* HKEY;
typedef HKEY* PHKEY;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(uintptr_t(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(uintptr_t(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(uintptr_t(0x80000002u)))

// Access rights.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM DELETE = 0x00010000;
constexpr REGSAM KEY_READ = 0x00020019;
constexpr REGSAM KEY_WRITE = 0x00020006;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Key options and the dispositions of RegCreateKeyExW. Volatile keys are kept
// like the others.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Results beyond Win32Types.h's.
constexpr LONG ERROR_BAD_PATHNAME = 161;
constexpr LONG ERROR_KEY_DELETED = 1018;

// Opens an existing key; a null or empty sub-key opens the key itself again.
// On failure the result is null. Sub-keys are separated by one backslash;
// an empty step ("a\\\\b", a leading or trailing backslash) is
// ERROR_BAD_PATHNAME, a step longer than 255 characters
// ERROR_INVALID_PARAMETER.
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result);
// Opens the key, creating it and every missing key above it; full access.
LSTATUS RegCreateKeyW(HKEY key, LPCWSTR subKey, PHKEY result);
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM desired,
                        const void* securityAttributes, PHKEY result, LPDWORD disposition);
LSTATUS RegCloseKey(HKEY key);

// A null name is the key's default value. Needs KEY_QUERY_VALUE. With a size
// and no buffer: success, the size and the type. With a buffer of *size bytes
// that is too small: ERROR_MORE_DATA, the size needed and the type, the
// buffer untouched. A buffer without a size, or a reserved pointer that is
// not null: ERROR_INVALID_PARAMETER. A missing value: ERROR_FILE_NOT_FOUND,
// type and size untouched.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
// As above; string types (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) come back in
// the ANSI code page, with their ANSI size. A character the code page lacks
// becomes "?".
LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
// Needs KEY_SET_VALUE. The bytes are kept as given, under any type; data
// over 16 MiB are refused with ERROR_NOT_ENOUGH_MEMORY.
LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// As above; the data of string types are read in the ANSI code page and
// kept as UTF-16.
LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// Needs KEY_SET_VALUE; a missing value is ERROR_FILE_NOT_FOUND.
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name);
LSTATUS RegDeleteValueA(HKEY key, LPCSTR name);

// Deletes the sub-key with all its values and keys below it; the key's
// siblings and the key given stay. Readers see the whole sub-key or none of
// it. A missing sub-key is ERROR_FILE_NOT_FOUND; a null or empty one is
// refused with ERROR_INVALID_PARAMETER rather than emptying the key given.
LSTATUS SHDeleteKeyW(HKEY key, LPCWSTR subKey);

// The folder that holds the roots: the one given here, else
// "quelt-registry" in $XDG_CONFIG_HOME (when absolute), else in ~/.config.
// Null or empty goes back to that default. Tests set a folder of their own.
// The folder must be the user's and not a link, and every folder on the
// way to it (once links above it are resolved) the user's or root's and
// closed to others unless sticky; it is closed to others (0700) when used.
// Any other is refused with ERROR_ACCESS_DENIED and one logged error.
void SetRegistryFolder(const char* folder);
// The folder now in use; empty when none can be found (no home folder).
std::string GetRegistryFolder();

// HKEY_LOCAL_MACHINE\HARDWARE\DESCRIPTION\System\CentralProcessor\0 is
// read from this file (procfs cpuinfo's layout) instead of /proc/cpuinfo;
// null or empty goes back to that. Its "ProcessorNameString" is the first
// processor's "model name" and its "~MHz" the rounded "cpu MHz"; the key
// cannot be written, and a processor that lists neither lacks the value.
void SetProcessorInfoFile(const char* path);
