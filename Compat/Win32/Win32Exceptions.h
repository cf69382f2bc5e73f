#pragma once
// The unhandled-exception filter over POSIX signals. Installing a filter
// catches SIGSEGV, SIGBUS, SIGILL and SIGFPE on an alternate stack of the
// installing thread (so that a stack overflow there still reaches it); other
// threads take the signal on their own stack. The filter itself runs on a
// stack of its own (512 KiB), whichever stack the signal arrived on. The
// signal's siginfo and ucontext become the exception record and context
// (a fault within 64 KiB of the stack pointer is a stack overflow; a signal
// that was sent carries no access parameters). Whatever the filter
// answers, the signal's default action follows (except for
// EXCEPTION_CONTINUE_EXECUTION), so the process still dies by its signal.
// One crash at a time: a thread that faults while another is inside the
// filter waits there until the process ends.
//
// The filter runs in a signal handler: it may only use calls that neither
// allocate nor lock (the ones below, the file calls of Win32Files.h and the
// process queries of Win32ProcessInfo.h are such calls).

#include "Compat/Win32/Win32Types.h"

#include <cstddef>

using DWORD64 = uint64_t;
using ULONG_PTR = uintptr_t;

constexpr DWORD EXCEPTION_MAXIMUM_PARAMETERS = 15;
constexpr DWORD EXCEPTION_NONCONTINUABLE = 0x1;

constexpr DWORD EXCEPTION_DATATYPE_MISALIGNMENT = 0x80000002;
constexpr DWORD EXCEPTION_BREAKPOINT = 0x80000003;
constexpr DWORD EXCEPTION_ACCESS_VIOLATION = 0xC0000005;
constexpr DWORD EXCEPTION_IN_PAGE_ERROR = 0xC0000006;
constexpr DWORD EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001D;
constexpr DWORD EXCEPTION_ARRAY_BOUNDS_EXCEEDED = 0xC000008C;
constexpr DWORD EXCEPTION_FLT_DENORMAL_OPERAND = 0xC000008D;
constexpr DWORD EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008E;
constexpr DWORD EXCEPTION_FLT_INEXACT_RESULT = 0xC000008F;
constexpr DWORD EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090;
constexpr DWORD EXCEPTION_FLT_OVERFLOW = 0xC0000091;
constexpr DWORD EXCEPTION_FLT_UNDERFLOW = 0xC0000093;
constexpr DWORD EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094;
constexpr DWORD EXCEPTION_INT_OVERFLOW = 0xC0000095;
constexpr DWORD EXCEPTION_PRIV_INSTRUCTION = 0xC0000096;
constexpr DWORD EXCEPTION_STACK_OVERFLOW = 0xC00000FD;

constexpr LONG EXCEPTION_EXECUTE_HANDLER = 1;
constexpr LONG EXCEPTION_CONTINUE_SEARCH = 0;
constexpr LONG EXCEPTION_CONTINUE_EXECUTION = -1;

constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;

struct EXCEPTION_RECORD
{
    DWORD ExceptionCode;
    DWORD ExceptionFlags;
    EXCEPTION_RECORD* ExceptionRecord;
    void* ExceptionAddress;
    DWORD NumberParameters;
    ULONG_PTR ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
};

// The integer registers of the 64-bit context; the floating-point and debug
// state is not kept.
struct CONTEXT
{
    WORD SegCs;
    WORD SegSs;
    DWORD EFlags;
    DWORD64 Rax;
    DWORD64 Rcx;
    DWORD64 Rdx;
    DWORD64 Rbx;
    DWORD64 Rsp;
    DWORD64 Rbp;
    DWORD64 Rsi;
    DWORD64 Rdi;
    DWORD64 R8;
    DWORD64 R9;
    DWORD64 R10;
    DWORD64 R11;
    DWORD64 R12;
    DWORD64 R13;
    DWORD64 R14;
    DWORD64 R15;
    DWORD64 Rip;
};

struct EXCEPTION_POINTERS
{
    EXCEPTION_RECORD* ExceptionRecord;
    CONTEXT* ContextRecord;
};

typedef LONG (*LPTOP_LEVEL_EXCEPTION_FILTER)(EXCEPTION_POINTERS* exceptionInfo);

// Returns the filter it replaces. Null puts back the signal handlers that
// were there before the first filter (unless someone replaced ours since).
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);
// Hands the exception to the installed filter as a fault would reach it.
// When the filter continues execution the call returns; otherwise, or
// without a filter, the process ends on SIGSEGV like an unhandled fault.
void RaiseException(DWORD code, DWORD flags, DWORD argumentCount, const ULONG_PTR* arguments);
// Critical-error boxes do not exist here: only the mode is kept.
UINT SetErrorMode(UINT mode);
// Whether a tracer is attached ("TracerPid" of the process's status file).
BOOL IsDebuggerPresent();

// The record and context a fault of this signal would give (the filter's
// view of siginfo and ucontext); exposed for tests.
void FillExceptionFromSignal(int signal, const void* signalInfo, const void* userContext, EXCEPTION_RECORD& record,
                             CONTEXT& context);
