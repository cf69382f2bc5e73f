#pragma once
// How the shell reports failures that end it, and the small Windows services
// every shell part leans on: showing a fatal error, ending the process,
// error texts, window classes, text conversion at the Windows boundary.
// Main thread.

#include "Compat/Win32/Win32Exceptions.h"
#include "Compat/Win32/Win32Window.h"
#include "Runtime/Core/Utilities/QueltStr.h"

#include <string>

typedef std::u16string WideString;

// Shows the error ("Error" dialog with the details, else a "Fatal error"
// box) unless dialogs are disabled; the process goes on.
void ShowFatalErrorMessage(const char* text);
// Shows the error, then ends the process with exit code 1: the logs are
// flushed and closed, and static destruction is skipped (other threads may
// still run and use what it would destroy).
[[noreturn]] void ExitWithFatalError(const char* text);
INT_PTR FatalErrorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The system's text of a Windows error code, or "Unknown error [<code>]".
QueltStr GetWindowsErrorText(DWORD code);

// Zero on failure, which is printed.
ATOM RegisterWindowClass(const char16_t* className, WNDPROC procedure, UINT style);

WideString Utf8ToWide(const char* text);
// The template with its inserts filled ("%1!s!" takes a UTF-16 text,
// "%3!u!" an unsigned number; see FormatMessageW); empty when the template
// is malformed.
WideString FormatWideMessage(const char16_t* format, ...);
QueltStr WideToUtf8(const char16_t* text);

void EnableProcessDPIAwareness();
void CheckDebugBreakRequest();

// The crash path, on the faulting thread: after the crash reporter has
// installed itself, TopLevelExceptionFilter takes its place as the
// process's unhandled-exception filter, writes "Crash!!!" and the stack of
// the faulting context to the log, then hands the crash to the reporter.
void InstallTopLevelExceptionFilter();
LONG TopLevelExceptionFilter(EXCEPTION_POINTERS* exceptionPointers);
namespace winutils
{
// Once per process: a second crash while this runs prints one line and
// gives the exception back; later ones print nothing.
LONG ProcessInternalCrash(EXCEPTION_POINTERS* exceptionPointers, bool handOffAllowed);
} // namespace winutils

void SetAppInstanceHandle(HINSTANCE instance);
HINSTANCE GetAppInstanceHandle();
void SetDialogsDisabled(bool disabled);
bool GetDialogsDisabled();

// The dialog ID of the fatal error dialog and its controls.
enum
{
    kFatalErrorDialog = 105,
    kFatalErrorIcon = 1015,
    kFatalErrorMessage = 1011,
    kFatalErrorDetails = 1014,
    kApplicationIcon = 103,
};
