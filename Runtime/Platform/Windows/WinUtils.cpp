/*
 * Reports failures that end the player and wraps the few Windows calls the shell needs. A fatal
 * error goes to the log or terminal and then, unless dialogs are disabled, to a modal dialog that
 * reads its message from a file-level pointer. The crash path is separate: the exception filter
 * enters a once-only guard, writes the stack straight to the log's descriptor and then offers the
 * crash to the installed handler. The text helpers convert between UTF-8 and UTF-16 for both
 * paths. The instance handle has to be set before a window class is registered or the details
 * dialog is shown, since both read it.
 */
#include "Runtime/Platform/Windows/WinUtils.h"

#include "Compat/Win32/Win32Dialog.h"
#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32Module.h"
#include "Compat/Win32/Win32Text.h"
#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Core/Logging/FatalErrorDetails.h"
#include "Runtime/Core/Logging/LogFile.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/CallstackWalker.h"
#include "Runtime/Core/Utilities/TextEncoding.h"
#include "Runtime/Platform/Windows/CrashReport/CrashHandler.h"
#include "Runtime/Platform/Windows/CrashReport/PlayerCrashReporter.h"
#include "Runtime/Platform/Windows/CrashReport/SignalSafeFormat.h"

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <string>
#include <ucontext.h>
#include <unistd.h>

namespace
{
// Set just before the dialog opens and read by FatalErrorDialogProc. Only the pointer is kept, so
// the text must outlive the dialog; it does, because DialogBoxParamW returns only after EndDialog.
const char* gFatalErrorMessage = nullptr;
bool gDialogsDisabled = false;
HINSTANCE gAppInstance = nullptr;
} // namespace

void ShowFatalErrorMessage(const char* text)
{
    // Once the log holds the standard error, the dialog's lines go there
    // only; the terminal is told why as well (and so with no dialogs).
    std::string reason = std::string(text) + "\n";
    // Detail lines are separated by "\r\n" for the edit control; dropping '\r' leaves plain
    // newlines. Message "m" with details "a\r\nb" becomes "m\na\nb\n".
    for (const char* d = GetFatalErrorDetails().c_str(); *d != '\0'; ++d)
        if (*d != '\r')
            reason += *d;
    if (!GetFatalErrorDetails().empty())
        reason += "\n";
    // The left side runs first, so the write is tried whether or not dialogs are disabled.
    // Standard error is the fallback only when that write reports false and no dialog will follow.
    if (!WriteBesideLogFile(reason.c_str()) && gDialogsDisabled)
    {
        std::fputs(reason.c_str(), stderr);
        std::fflush(stderr);
    }
    if (gDialogsDisabled)
        return;
    gFatalErrorMessage = text;
    // The resource dialog has a field for the details; without any, a plain message box is enough
    // and needs no instance handle.
    if (!GetFatalErrorDetails().empty())
        DialogBoxParamW(GetAppInstanceHandle(), MAKEINTRESOURCEW(kFatalErrorDialog), nullptr, &FatalErrorDialogProc, 0);
    else
        MessageBoxA(nullptr, text, "Fatal error", MB_ICONERROR);
}

void ExitWithFatalError(const char* text)
{
    ShowFatalErrorMessage(text);
    // exit() would run static destructors while the engine's threads may
    // still use what they destroy; end here once the logs are safe.
    std::fflush(nullptr);
    // _exit does not flush stdio buffers, so everything is flushed before the log closes, and
    // again afterwards for whatever closing it may have left in other streams.
    CloseLogFile();
    std::fflush(nullptr);
    _exit(1);
}

INT_PTR FatalErrorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG)
    {
        SendDlgItemMessageW(dialog, kFatalErrorIcon, STM_SETICON, WPARAM(LoadIconW(nullptr, IDI_ERROR_ID())), 0);
        // Setting a control's text needs a valid string, so a message that was never set shows as
        // empty.
        SetDlgItemTextA(dialog, kFatalErrorMessage, gFatalErrorMessage ? gFatalErrorMessage : "");
        const WideString details = Utf8ToWide(GetFatalErrorDetails().c_str());
        SetDlgItemTextW(dialog, kFatalErrorDetails, details.c_str());
        return TRUE;
    }
    // The whole wParam is compared, not just its low word. That matches a button click because
    // BN_CLICKED is 0 in the high word; other notifications from the same controls do not end the
    // dialog.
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
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the buffer
    // argument, hence the cast of a pointer to a pointer. IGNORE_INSERTS keeps sequences such as
    // "%1" in system texts literal, as no arguments are passed for them.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                       nullptr, code, LANG_USER_DEFAULT, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr)
    {
        char text[100];
        // The code prints as a signed number: 5000000 stays as it is, but 0xC0000005 appears as
        // -1073741819.
        std::snprintf(text, sizeof(text), "Unknown error [%i]", int(code));
        return QueltStr(text);
    }
    QueltStr out;
    ConvertUTF16StringToUTF8(buffer, length, out);
    // The system's buffer is released only after its text has been copied into the result.
    LocalFree(buffer);
    return out;
}

ATOM RegisterWindowClass(const char16_t* className, WNDPROC procedure, UINT style)
{
    WNDCLASSEXW windowClass = {};
    // RegisterClassExW checks this size to tell which version of the structure it was given, so it
    // must be set.
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = style;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetAppInstanceHandle();
    windowClass.hIcon = LoadIconW(GetAppInstanceHandle(), MAKEINTRESOURCEW(kApplicationIcon));
    // System cursors are loaded with a null instance, unlike the icon above, which comes from the
    // application's own resources.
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
    // Without the ARGUMENT_ARRAY flag, FormatMessageW takes a pointer to a va_list, so the inserts
    // are read straight from this function's variable arguments. Their types must match the
    // template, as nothing here checks them.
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
    // One UTF-16 unit per input byte is always enough: sequences of one to three bytes give one
    // unit and four bytes give two. The extra unit leaves room for a terminator.
    WideString out(bytes + 1, u'\0');
    // Goes in as the capacity and comes back as the number of units written. A failed conversion
    // sets it to 0, so the caller gets an empty string rather than a partial one.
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
    // The function is looked up at run time, so a system without the module or the export simply
    // keeps its default behaviour.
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

namespace
{
// 0 no crash yet, 1 a crash is being processed, 2 a crash came during it.
std::atomic<int> gCrashGuard{0};

// Console output of the crash path. It runs inside the fault's signal
// handler: straight to the log's descriptor, past the stream's buffer,
// which the faulting code may have been filling.
void WriteCrashText(const char* text)
{
    FILE* stream = GetConsoleLogStream();
    if (stream == nullptr)
        return;
    const int fd = fileno(stream);
    size_t length = std::strlen(text);
    // write may accept only part of the text, so the rest is sent again from where it stopped. An
    // error or a zero count ends the loop, which keeps the crash handler from spinning.
    while (length > 0)
    {
        const ssize_t written = write(fd, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= size_t(written);
    }
}

// The attribute lets the compiler check the arguments against the format, as it does for printf.
void PrintCrashText(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintCrashText(const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    FormatSignalSafeV(text, sizeof(text), format, args);
    va_end(args);
    WriteCrashText(text);
}

// The walker's lines go to the log; a failing symbol-reader call is named
// with its error text up to the last full stop.
class CrashCallstackWalker : public CallstackWalker
{
public:
    CrashCallstackWalker() : CallstackWalker(kStackWalkOptionsAll, nullptr, int(getpid())) {}

    static void ReportHelperError(const char* function, uint32_t error, uint64_t address)
    {
        QueltStr text = GetWindowsErrorText(DWORD(error));
        // System texts end in ".\r\n": "Access is denied.\r\n" is cut to "Access is denied." so
        // the quoted text stays on one line. A text without a full stop, such as "Unknown error
        // [12345]", is kept whole.
        const size_t stop = text.rfind('.');
        if (stop != QueltStr::npos)
            text.resize(stop + 1);
        PrintCrashText("  ERROR: %s, GetLastError: '%s' (Address: %p)\n", function, text.c_str(),
                       reinterpret_cast<void*>(uintptr_t(address)));
    }

protected:
    void ReportError(const char* text, uint32_t lastError, uint64_t address) override
    {
        ReportHelperError(text, lastError, address);
    }
    void WriteOutput(const char* text) override { WriteCrashText(text); }
};

// The faulting context as the stack walker reads it: the integer registers
// of the exception's context in a signal frame's machine context.
void ContextToUserContext(const CONTEXT& context, ucontext_t& out)
{
    // Only the registers below are filled in; the zeroing gives the remaining fields, such as the
    // signal mask, a defined value.
    std::memset(&out, 0, sizeof(out));
#if defined(__x86_64__)
    greg_t* r = out.uc_mcontext.gregs;
    r[REG_RAX] = greg_t(context.Rax);
    r[REG_RCX] = greg_t(context.Rcx);
    r[REG_RDX] = greg_t(context.Rdx);
    r[REG_RBX] = greg_t(context.Rbx);
    r[REG_RSP] = greg_t(context.Rsp);
    r[REG_RBP] = greg_t(context.Rbp);
    r[REG_RSI] = greg_t(context.Rsi);
    r[REG_RDI] = greg_t(context.Rdi);
    r[REG_R8] = greg_t(context.R8);
    r[REG_R9] = greg_t(context.R9);
    r[REG_R10] = greg_t(context.R10);
    r[REG_R11] = greg_t(context.R11);
    r[REG_R12] = greg_t(context.R12);
    r[REG_R13] = greg_t(context.R13);
    r[REG_R14] = greg_t(context.R14);
    r[REG_R15] = greg_t(context.R15);
    r[REG_RIP] = greg_t(context.Rip);
    r[REG_EFL] = greg_t(context.EFlags);
#else
    (void)context;
#endif
}
} // namespace

LONG winutils::ProcessInternalCrash(EXCEPTION_POINTERS* exceptionPointers, bool handOffAllowed)
{
    int expected = 0;
    // On failure the exchange loads the guard's current value into expected, which tells a first
    // repeat (1) from later ones (2). The guard is never put back to 0 here, so the stack is
    // written at most once per process.
    if (!gCrashGuard.compare_exchange_strong(expected, 1))
    {
        if (expected == 1)
        {
            // Stored before the line is printed, so a crash inside the printing itself finds 2 and
            // stays quiet.
            gCrashGuard.store(2);
            PrintCrashText("Crash in winutils::ProcessInternalCrash(PEXCEPTION_POINTERS pExInfo)");
        }
        return EXCEPTION_CONTINUE_SEARCH;
    }
    PrintCrashText("Crash!!!\n");
    LONG verdict = EXCEPTION_CONTINUE_SEARCH;
    {
        // The inner scope destroys the walker before the crash is handed on.
        CrashCallstackWalker walker;
        walker.LoadModules();
        PrintCrashText("\n========== OUTPUTING STACK TRACE ==================\n\n");
#if defined(__x86_64__)
        ucontext_t faulting;
        // Without a context record the local stays uninitialized, so null is passed to the walker
        // instead.
        const bool haveContext = exceptionPointers != nullptr && exceptionPointers->ContextRecord != nullptr;
        if (haveContext)
            ContextToUserContext(*exceptionPointers->ContextRecord, faulting);
        walker.ShowCallstack(pthread_self(), haveContext ? &faulting : nullptr, 1024);
#else
        walker.ShowCallstack(pthread_self(), nullptr, 1024);
#endif
        PrintCrashText("\n========== END OF STACKTRACE ===========\n\n");
    }
    CrashHandler* handler = GetPlayerCrashHandler();
    // With hand-off not allowed, or no installed handler, the crash is only logged and the search
    // for another handler goes on.
    if (handOffAllowed && handler != nullptr && handler->IsInstalled())
        verdict = handler->HandleCrash(exceptionPointers) ? EXCEPTION_EXECUTE_HANDLER : EXCEPTION_CONTINUE_SEARCH;
    return verdict;
}

LONG TopLevelExceptionFilter(EXCEPTION_POINTERS* exceptionPointers)
{
    return winutils::ProcessInternalCrash(exceptionPointers, true);
}

void InstallTopLevelExceptionFilter()
{
    // This replaces the filter set before and drops its address, so that filter is not chained to;
    // the reporter is reached through its handler object instead.
    SetUnhandledExceptionFilter(&TopLevelExceptionFilter);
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
