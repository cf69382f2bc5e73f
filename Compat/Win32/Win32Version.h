#pragma once
// The Windows version record. The player stands in for a 64-bit Windows 10
// program: the record is the NT platform at 10.0, build 0 and no service
// pack, which is what a program learns there by probing. Any thread.

#include "Compat/Win32/Win32Types.h"

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
constexpr DWORD VER_PLATFORM_WIN32_CE = 3;

struct OSVERSIONINFOW
{
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOW) == 276, "the record's size field is checked against this");

// Fails (ERROR_INVALID_PARAMETER) unless the size field holds the record's size.
BOOL GetVersionExW(OSVERSIONINFOW* info);
// Tests: the version the record gives (an older Windows); major 0 goes back
// to 10.0.
void SetWindowsVersionForTests(DWORD major, DWORD minor);
