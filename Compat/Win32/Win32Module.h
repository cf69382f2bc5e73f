#pragma once
// Libraries by name, for the few the shell asks for: "icmp.dll" with the
// three calls of Win32Icmp.h, "shell32.dll" with its
// "DllGetVersion", "user32.dll" (already loaded, with nothing looked up by
// name) and "opengl32.dll", which is the system's libOpenGL (its OpenGL
// entry points; WGL is Compat/WGL). Any other library must be given by its absolute path and is loaded
// with the system's loader (native plug-ins); other names fail with
// ERROR_MOD_NOT_FOUND. Any thread.

#include "Compat/Win32/Win32Types.h"

struct DLLVERSIONINFO
{
    DWORD cbSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformID;
};
typedef HRESULT (*DLLGETVERSIONPROC)(DLLVERSIONINFO*);

// A path may use "\\" or "/". Only absolute paths are loaded: a relative one
// is never searched for (ERROR_MOD_NOT_FOUND); a path that is not a regular
// file fails with ERROR_ACCESS_DENIED, a file that is no library with
// ERROR_BAD_EXE_FORMAT. Each load counts a reference, as on Windows.
HMODULE LoadLibraryW(LPCWSTR name);
// ERROR_INVALID_HANDLE for a handle LoadLibraryW did not return.
BOOL FreeLibrary(HMODULE module);
// The executable's own handle for null; null with ERROR_MOD_NOT_FOUND for
// a library that is not loaded.
HMODULE GetModuleHandleA(LPCSTR name);
// Null with ERROR_PROC_NOT_FOUND for a name the library does not export
// itself (names of the libraries it depends on are not its exports).
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// What "OpenGL32.dll" exports depends on the context the WGL layer has
// current, which that layer answers through this hook (null: every name the
// library has).
typedef bool (*OpenGLExportFilter)(const char* name);
void SetOpenGLExportFilter(OpenGLExportFilter filter);

// A system library that another stand-in provides ("d3d12.dll", "dxgi.dll"):
// LoadLibraryW of the name (any case) gives a handle whose GetProcAddress
// asks `exports`, null meaning ERROR_PROC_NOT_FOUND. Until registered, the
// name fails with ERROR_MOD_NOT_FOUND as on a machine without it; null
// `exports` removes the library again (tests). Register before loading.
// With `load`, each LoadLibraryW of the name first calls it, and fails with
// ERROR_MOD_NOT_FOUND when it answers false (what the library stands on
// could not be opened).
typedef void* (*SystemModuleExports)(const char* name);
typedef bool (*SystemModuleLoad)();
void RegisterSystemModule(const char* name, SystemModuleExports exports, SystemModuleLoad load = nullptr);

// The version shell32's DllGetVersion reports: 6.1 unless set here or by the
// environment variable "QUELT_COMPAT_SHELL32_VERSION" ("major.minor"), which
// is read when the library is loaded.
void SetShellVersion(DWORD major, DWORD minor);
