#include "Runtime/Platform/Windows/WinUtils.h"

#include "Compat/Win32/Win32Dialog.h"
#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32Module.h"
#include "Compat/Win32/Win32Text.h"
#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Core/Logging/FatalErrorDetails.h"
#include "Runtime/Core/Logging/LogFile.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/TextEncoding.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace
{
const char* gFatalErrorMessage = nullptr;
bool gDialogsDisabled = false;
HINSTANCE gAppInstance = nullptr;
} // namespace

void ShowFatalErrorMessage(const char* text)
{
    if (gDialogsDisabled)
        return;
    gFatalErrorMessage = text;
    if (!GetFatalErrorDetails().empty())
        DialogBoxParamW(GetAppInstanceHandle(), MAKEINTRESOURCEW(kFatalErrorDialog), nullptr, &FatalErrorDialogProc,
                        0);
    else
        MessageBoxA(nullptr, text, "Fatal error", MB_ICONERROR);
}

void ExitWithFatalError(const char* text)
{
    ShowFatalErrorMessage(text);
    // exit() would run static destructors while the engine's threads may
    // still use what they destroy; end here once the logs are safe.
    std::fflush(nullptr);
    CloseLogFile();
    std::fflush(nullptr);
    _exit(1);
}

INT_PTR FatalErrorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG)
    {
        SendDlgItemMessageW(dialog, kFatalErrorIcon, STM_SETICON, WPARAM(LoadIconW(nullptr, IDI_ERROR_ID())), 0);
        SetDlgItemTextA(dialog, kFatalErrorMessage, gFatalErrorMessage ? gFatalErrorMessage : "");
        const WideString details = Utf8ToWide(GetFatalErrorDetails().c_str());
        SetDlgItemTextW(dialog, kFatalErrorDetails, details.c_str());
        return TRUE;
    }
    if (message == WM_COMMAND && (wParam == WPARAM(IDOK) || wParam == WPARAM(IDCANCEL)))
    {
        EndDialog(dialog, INT_PTR(wParam));
        return TRUE;
    }
    return FALSE;
}

QueltStr GetWindowsErrorText(DWORD code)
{
    char16_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                       nullptr, code, LANG_USER_DEFAULT, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr)
    {
        char text[100];
        std::snprintf(text, sizeof(text), "Unknown error [%i]", int(code));
        return QueltStr(text);
    }
    QueltStr out;
    ConvertUTF16StringToUTF8(buffer, length, out);
    LocalFree(buffer);
    return out;
}

ATOM RegisterWindowClass(const char16_t* className, WNDPROC procedure, UINT style)
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = style;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetAppInstanceHandle();
    windowClass.hIcon = LoadIconW(GetAppInstanceHandle(), MAKEINTRESOURCEW(kApplicationIcon));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW_ID());
    windowClass.lpszClassName = className;
    const ATOM atom = RegisterClassExW(&windowClass);
    if (atom == 0)
        printf_console("Failed to register window class %s: %s\n", WideToUtf8(className).c_str(),
                       GetWindowsErrorText(GetLastError()).c_str());
    return atom;
}

WideString FormatWideMessage(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    char16_t* buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, format, 0, 0,
                                        reinterpret_cast<LPWSTR>(&buffer), 0, &args);
    va_end(args);
    if (buffer == nullptr)
        return WideString();
    WideString out(buffer, length);
    LocalFree(buffer);
    return out;
}

WideString Utf8ToWide(const char* text)
{
    if (text == nullptr)
        return WideString();
    const size_t bytes = std::strlen(text);
    WideString out(bytes + 1, u'\0');
    size_t units = out.size();
    if (!ConvertUTF8ToUTF16Buffer(text, bytes, out.data(), &units))
        units = 0;
    out.resize(units);
    return out;
}

QueltStr WideToUtf8(const char16_t* text)
{
    QueltStr out;
    if (text == nullptr)
        return out;
    size_t length = 0;
    while (text[length])
        ++length;
    ConvertUTF16StringToUTF8(text, length, out);
    return out;
}

void EnableProcessDPIAwareness()
{
    typedef BOOL (*SetProcessDPIAwareFunction)();
    HMODULE user32 = GetModuleHandleA("user32.dll");
    if (user32 == nullptr)
        return;
    if (FARPROC function = GetProcAddress(user32, "SetProcessDPIAware"))
        reinterpret_cast<SetProcessDPIAwareFunction>(function)();
}

void CheckDebugBreakRequest()
{
    // DebugBreak: an attached debugger takes the trap; without one the
    // process ends, as on Windows.
    if (HasARGV("dbgbreak"))
        std::raise(SIGTRAP);
}

void SetAppInstanceHandle(HINSTANCE instance)
{
    gAppInstance = instance;
}

HINSTANCE GetAppInstanceHandle()
{
    return gAppInstance;
}

void SetDialogsDisabled(bool disabled)
{
    gDialogsDisabled = disabled;
}

bool GetDialogsDisabled()
{
    return gDialogsDisabled;
}
