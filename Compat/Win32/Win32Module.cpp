#include "Compat/Win32/Win32Module.h"

#include "Compat/Win32/Win32Error.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
char gExecutable;
char gShell32;
char gUser32;
std::atomic<DWORD> gShellMajor{6};
std::atomic<DWORD> gShellMinor{1};
std::atomic<bool> gShellVersionSet{false};

bool NameIs(LPCWSTR name, const char* ascii)
{
    size_t i = 0;
    for (; name[i] && ascii[i]; ++i)
    {
        char16_t c = name[i];
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        if (c != char16_t(ascii[i]))
            return false;
    }
    return name[i] == 0 && ascii[i] == 0;
}

HRESULT ShellDllGetVersion(DLLVERSIONINFO* info)
{
    if (info == nullptr || info->cbSize != sizeof(DLLVERSIONINFO))
        return E_INVALIDARG;
    info->dwMajorVersion = gShellMajor.load();
    info->dwMinorVersion = gShellMinor.load();
    info->dwBuildNumber = 0;
    info->dwPlatformID = 2; // DLLVER_PLATFORM_NT
    return 0;
}
} // namespace

HMODULE LoadLibraryW(LPCWSTR name)
{
    if (name != nullptr && NameIs(name, "shell32.dll"))
    {
        const char* version = getenv("QUELT_COMPAT_SHELL32_VERSION");
        unsigned major = 0, minor = 0;
        if (!gShellVersionSet.load() && version && std::sscanf(version, "%u.%u", &major, &minor) == 2)
        {
            gShellMajor = major;
            gShellMinor = minor;
        }
        return &gShell32;
    }
    if (name != nullptr && NameIs(name, "user32.dll"))
        return &gUser32;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

BOOL FreeLibrary(HMODULE module)
{
    if (module != &gShell32 && module != &gUser32)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

HMODULE GetModuleHandleA(LPCSTR name)
{
    if (name == nullptr)
        return &gExecutable;
    if (name != nullptr && strcasecmp(name, "user32.dll") == 0)
        return &gUser32;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name)
{
    if (module == &gShell32 && name != nullptr && std::strcmp(name, "DllGetVersion") == 0)
        return reinterpret_cast<FARPROC>(&ShellDllGetVersion);
    SetLastError(module == &gShell32 || module == &gUser32 ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
    return nullptr;
}

void SetShellVersion(DWORD major, DWORD minor)
{
    gShellMajor = major;
    gShellMinor = minor;
    gShellVersionSet = true;
}
