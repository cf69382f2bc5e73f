/*
 * Answers version queries with 10.0 unless SetWindowsVersionForTests has stored another version,
 * which later GetVersionExW calls then report.
 */
#include "Compat/Win32/Win32Version.h"

#include "Compat/Win32/Win32Error.h"

#include <atomic>
#include <cstring>

namespace
{
// major << 8 | minor; 0 is the default 10.0.
std::atomic<unsigned> gVersionForTests{0};
} // namespace

void SetWindowsVersionForTests(DWORD major, DWORD minor)
{
    // 6.1 is stored as (6 << 8) | 1 = 0x601 and read back as 6 and 1.
    gVersionForTests = major == 0 ? 0u : unsigned((major << 8) | (minor & 0xff));
}

BOOL GetVersionExW(OSVERSIONINFOW* info)
{
    if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::memset(info, 0, sizeof(OSVERSIONINFOW));
    info->dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    // Loaded once, so that major and minor come from the same setting.
    const unsigned version = gVersionForTests;
    info->dwMajorVersion = version == 0 ? 10 : version >> 8;
    info->dwMinorVersion = version == 0 ? 0 : version & 0xff;
    info->dwBuildNumber = 0;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    return TRUE;
}
