/*
 * Turns four fatal signals into a Windows-style exception record and register context and hands
 * them to one process-wide filter. SetUnhandledExceptionFilter prepares the stacks and then the
 * signal handlers; CrashSignalHandler claims the crash for its thread, translates the signal, runs
 * the filter, and either resumes the thread or lets the default action end the process.
 * RaiseException skips the signal path and calls the filter directly. The state lives in globals
 * prepared at installation, because the handler must neither allocate nor lock.
 */
#include "Compat/Win32/Win32Exceptions.h"

#include "Compat/Win32/Win32Files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

namespace
{
// A signal's position here is also its slot in gPreviousActions, so installing and removing must
// walk the same array.
const int kFilteredSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr size_t kFilteredSignalCount = sizeof(kFilteredSignals) / sizeof(kFilteredSignals[0]);
// Room for the filter's report, formatting buffers included.
constexpr size_t kAlternateStackSize = 256 * 1024;
// A fault this close to the stack pointer is the stack running out.
constexpr uintptr_t kStackOverflowReach = 64 * 1024;

// Atomic because the handler reads it without taking gInstallMutex.
std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> gFilter{nullptr};
std::atomic<UINT> gErrorMode{0};
// The thread inside the filter (0: none).
std::atomic<long> gCrashingThread{0};

// Installation happens outside signal handlers; the lock keeps two
// installers from saving each other's handlers as the previous ones.
std::mutex gInstallMutex;
// Read and written under gInstallMutex. It keeps a second filter from installing again, which
// would save our own handler as the previous action.
bool gHandlersInstalled = false;
struct sigaction gPreviousActions[kFilteredSignalCount];
void* gAlternateStack = nullptr;

// The filter runs on a stack of its own, whatever stack the signal came on
// (another library's alternate stack may be a few KiB). One filter runs at
// a time, so one stack does.
constexpr size_t kFilterStackSize = 512 * 1024;
// Points just above the guard page. While it is null, RunFilter calls the filter on the current
// stack.
void* gFilterStack = nullptr;
// These globals carry the arguments and the result across the stack switch. The claim in
// gCrashingThread keeps two crashing threads from using them at once.
ucontext_t gFilterContext;
ucontext_t gInterruptedContext;
EXCEPTION_POINTERS* gFilterPointers = nullptr;
LONG gFilterVerdict = EXCEPTION_CONTINUE_SEARCH;

// A kernel thread ID is never 0, so 0 can stand for no thread in gCrashingThread.
long CrashingThreadId()
{
    return long(syscall(SYS_gettid));
}

DWORD ExceptionCodeOfSignal(int signal, const siginfo_t& info, uintptr_t stackPointer)
{
    switch (signal)
    {
    case SIGSEGV:
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(info.si_addr);
        // Taken in whichever order is positive, since an unsigned subtraction would wrap. With the
        // stack pointer at 0x7ffc00100000, an address 8 bytes below gives 8, a stack overflow;
        // address 0x10 is far beyond 64 KiB and stays an access violation.
        const uintptr_t distance = address > stackPointer ? address - stackPointer : stackPointer - address;
        if (info.si_code > 0 && distance < kStackOverflowReach)
            return EXCEPTION_STACK_OVERFLOW;
        return EXCEPTION_ACCESS_VIOLATION;
    }
    case SIGBUS:
        // A SIGBUS that was sent has no alignment code, so it is reported as an in-page error.
        return info.si_code == BUS_ADRALN ? EXCEPTION_DATATYPE_MISALIGNMENT : EXCEPTION_IN_PAGE_ERROR;
    case SIGILL:
        return info.si_code == ILL_PRVOPC || info.si_code == ILL_PRVREG ? EXCEPTION_PRIV_INSTRUCTION
                                                                        : EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGFPE:
        switch (info.si_code)
        {
        case FPE_INTDIV:
            return EXCEPTION_INT_DIVIDE_BY_ZERO;
        case FPE_INTOVF:
            return EXCEPTION_INT_OVERFLOW;
        case FPE_FLTDIV:
            return EXCEPTION_FLT_DIVIDE_BY_ZERO;
        case FPE_FLTOVF:
            return EXCEPTION_FLT_OVERFLOW;
        case FPE_FLTUND:
            return EXCEPTION_FLT_UNDERFLOW;
        case FPE_FLTRES:
            return EXCEPTION_FLT_INEXACT_RESULT;
        case FPE_FLTSUB:
            return EXCEPTION_ARRAY_BOUNDS_EXCEEDED;
        // Takes FPE_FLTINV as well as a SIGFPE that was sent.
        default:
            return EXCEPTION_FLT_INVALID_OPERATION;
        }
    default:
        return EXCEPTION_ILLEGAL_INSTRUCTION;
    }
}

// Entry point for makecontext, which passes only int arguments portably; the pointers and the
// verdict therefore go through globals. Returning from it resumes RunFilter through uc_link.
void RunFilterOnItsStack()
{
    const LPTOP_LEVEL_EXCEPTION_FILTER filter = gFilter.load();
    gFilterVerdict = filter != nullptr ? filter(gFilterPointers) : EXCEPTION_CONTINUE_SEARCH;
}

LONG RunFilter(EXCEPTION_POINTERS* pointers)
{
    gFilterPointers = pointers;
    // Set before the filter runs, so no verdict of an earlier crash is left over.
    gFilterVerdict = EXCEPTION_CONTINUE_SEARCH;
    // getcontext must fill the context before makecontext changes it.
    if (gFilterStack != nullptr && getcontext(&gFilterContext) == 0)
    {
        gFilterContext.uc_stack.ss_sp = gFilterStack;
        gFilterContext.uc_stack.ss_size = kFilterStackSize;
        // Without a linked context the thread would exit when the filter returns.
        gFilterContext.uc_link = &gInterruptedContext;
        makecontext(&gFilterContext, &RunFilterOnItsStack, 0);
        // Gives 0 once the filter has finished and control is back here. On failure the switch did
        // not happen, and the filter runs on the current stack below.
        if (swapcontext(&gInterruptedContext, &gFilterContext) == 0)
            return gFilterVerdict;
    }
    RunFilterOnItsStack();
    return gFilterVerdict;
}

void RestoreSignalDefaultAction(int signal)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

void CrashSignalHandler(int signal, siginfo_t* info, void* userContext)
{
    // The handler can return into the interrupted code, which must find its errno unchanged.
    const int savedErrno = errno;
    const long self = CrashingThreadId();
    long expected = 0;
    // Only the change from 0 to this thread's ID wins the claim. On failure, expected holds the
    // owner's ID, which tells another thread's crash from this thread entering again.
    if (!gCrashingThread.compare_exchange_strong(expected, self))
    {
        if (expected != self)
        {
            // Another thread's report ends the process; should its filter
            // go on instead, this fault is taken again from the start.
            while (gCrashingThread.load() != 0)
            {
                const timespec pause = {0, 10 * 1000 * 1000};
                nanosleep(&pause, nullptr);
            }
            errno = savedErrno;
            return;
        }
        // This thread already holds the claim, so the filter is not run a second time. A fault
        // repeats under the default action when the handler returns; a sent signal has to be
        // raised again.
        RestoreSignalDefaultAction(signal);
        if (info->si_code <= 0)
            raise(signal);
        return;
    }

    // Both live on the handler's stack, so the filter's pointers are valid only during the call.
    EXCEPTION_RECORD record;
    CONTEXT context;
    FillExceptionFromSignal(signal, info, userContext, record, context);
    EXCEPTION_POINTERS pointers = {&record, &context};
    const LONG verdict = RunFilter(&pointers);
    if (verdict == EXCEPTION_CONTINUE_EXECUTION)
    {
        // Releases the threads waiting above; their faults then repeat and compete for the claim.
        gCrashingThread.store(0);
        errno = savedErrno;
        return;
    }
    // The default action: a fault happens again when the instruction is
    // retried; a signal that was sent is sent again, and arrives once the
    // handler returns.
    for (int crashSignal : kFilteredSignals)
        RestoreSignalDefaultAction(crashSignal);
    // The claim is kept on this path, so other faulting threads go on waiting until the process
    // dies.
    if (info->si_code <= 0)
        raise(signal);
    errno = savedErrno;
}

// An alternate stack belongs to one thread, so this serves the calling thread only and leaves a
// stack it already has in place. If the mapping fails, SA_ONSTACK has no effect and the handler
// runs on the ordinary stack.
void SetUpFilterAlternateStack()
{
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return;
    if (gAlternateStack == nullptr)
    {
        void* memory = mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return;
        gAlternateStack = memory;
    }
    stack_t stack;
    stack.ss_sp = gAlternateStack;
    stack.ss_size = kAlternateStackSize;
    stack.ss_flags = 0;
    sigaltstack(&stack, nullptr);
}

// Call with gInstallMutex held. The stacks come before the handlers, so a fault right after
// sigaction already finds them. The filter stack is kept after removal and used again.
void InstallFilterHandlers()
{
    SetUpFilterAlternateStack();
    if (gFilterStack == nullptr)
    {
        // A guard page below, so that an overflow of it ends the process.
        const size_t page = size_t(getpagesize());
        // With 4096-byte pages this maps 528384 bytes: the lowest 4096 lose all access and the
        // 524288 above them are the stack, which grows down towards the guard.
        void* memory =
            mmap(nullptr, kFilterStackSize + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory != MAP_FAILED)
        {
            mprotect(memory, page, PROT_NONE);
            gFilterStack = static_cast<char*>(memory) + page;
        }
    }
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = &CrashSignalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // A second fault inside the filter is not taken again: the kernel ends
    // the process by it.
    sigemptyset(&action.sa_mask);
    for (int signal : kFilteredSignals)
        sigaddset(&action.sa_mask, signal);
    for (size_t i = 0; i < kFilteredSignalCount; ++i)
        sigaction(kFilteredSignals[i], &action, &gPreviousActions[i]);
    gHandlersInstalled = true;
}

// Each signal is checked by itself, so one may be restored while another keeps a newer handler.
void RemoveFilterHandlers()
{
    for (size_t i = 0; i < kFilteredSignalCount; ++i)
    {
        struct sigaction current;
        // A handler put in after ours (the managed runtime's) stays.
        if (sigaction(kFilteredSignals[i], nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) &&
            current.sa_sigaction == &CrashSignalHandler)
            sigaction(kFilteredSignals[i], &gPreviousActions[i], nullptr);
    }
    gHandlersInstalled = false;
}

// Makes only plain system calls into the caller's buffer. One byte is kept for the terminator, so
// longer files are cut at capacity - 1. A read error ends the loop, and what was read so far still
// counts as success.
bool ReadProcStatusFile(const char* path, char* buffer, size_t capacity, size_t& length)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    length = 0;
    while (length + 1 < capacity)
    {
        const ssize_t n = read(fd, buffer + length, capacity - 1 - length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        length += size_t(n);
    }
    close(fd);
    buffer[length] = '\0';
    return true;
}
} // namespace

void FillExceptionFromSignal(int signal, const void* signalInfo, const void* userContext, EXCEPTION_RECORD& record,
                             CONTEXT& context)
{
    const siginfo_t& info = *static_cast<const siginfo_t*>(signalInfo);
    std::memset(&record, 0, sizeof(record));
    std::memset(&context, 0, sizeof(context));
#if defined(__x86_64__)
    const ucontext_t* uc = static_cast<const ucontext_t*>(userContext);
    const greg_t* r = uc->uc_mcontext.gregs;
    context.Rax = DWORD64(r[REG_RAX]);
    context.Rcx = DWORD64(r[REG_RCX]);
    context.Rdx = DWORD64(r[REG_RDX]);
    context.Rbx = DWORD64(r[REG_RBX]);
    context.Rsp = DWORD64(r[REG_RSP]);
    context.Rbp = DWORD64(r[REG_RBP]);
    context.Rsi = DWORD64(r[REG_RSI]);
    context.Rdi = DWORD64(r[REG_RDI]);
    context.R8 = DWORD64(r[REG_R8]);
    context.R9 = DWORD64(r[REG_R9]);
    context.R10 = DWORD64(r[REG_R10]);
    context.R11 = DWORD64(r[REG_R11]);
    context.R12 = DWORD64(r[REG_R12]);
    context.R13 = DWORD64(r[REG_R13]);
    context.R14 = DWORD64(r[REG_R14]);
    context.R15 = DWORD64(r[REG_R15]);
    context.Rip = DWORD64(r[REG_RIP]);
    context.EFlags = DWORD(r[REG_EFL]);
    // cs, gs, fs and (when the kernel says it saved it) ss, 16 bits each.
    const uint64_t segments = uint64_t(r[REG_CSGSFS]);
    // For example 0x002b000000000033 gives SegCs 0x33 from the low 16 bits and SegSs 0x2b from the
    // top 16.
    context.SegCs = WORD(segments & 0xFFFF);
    constexpr unsigned long kSavedStackSegment = 0x2; // UC_SIGCONTEXT_SS
    if (uc->uc_flags & kSavedStackSegment)
        context.SegSs = WORD(segments >> 48);
    const uint64_t pageFaultError = uint64_t(r[REG_ERR]);
#else
    (void)userContext;
    const uint64_t pageFaultError = 0;
#endif
    // Must follow the register copy: telling a stack overflow from an access violation needs Rsp.
    record.ExceptionCode = ExceptionCodeOfSignal(signal, info, uintptr_t(context.Rsp));
    record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    record.ExceptionAddress = reinterpret_cast<void*>(uintptr_t(context.Rip));
    // A signal that was sent (si_code <= 0) has no faulting address.
    if (signal == SIGSEGV && info.si_code > 0)
    {
        // Page-fault error bits: 0x2 a write, 0x10 an instruction fetch.
        record.NumberParameters = 2;
        // The fetch bit is tested first. Error 0x15 gives 8 (execute), 0x6 gives 1 (write) and 0x4
        // gives 0 (read).
        record.ExceptionInformation[0] = (pageFaultError & 0x10) ? 8 : (pageFaultError & 0x2) ? 1 : 0;
        record.ExceptionInformation[1] = reinterpret_cast<ULONG_PTR>(info.si_addr);
    }
}

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter)
{
    std::lock_guard<std::mutex> lock(gInstallMutex);
    // The report may convert file times: the time zone is read here, never
    // inside the handler.
    RefreshLocalTimeBias();
    // The filter is in place before the handlers go in, so the first fault they catch reaches it.
    // Replacing one filter by another changes only this pointer.
    const LPTOP_LEVEL_EXCEPTION_FILTER previous = gFilter.exchange(filter);
    if (filter != nullptr && !gHandlersInstalled)
        InstallFilterHandlers();
    else if (filter == nullptr && gHandlersInstalled)
        RemoveFilterHandlers();
    return previous;
}

UINT SetErrorMode(UINT mode)
{
    return gErrorMode.exchange(mode);
}

// Answers FALSE also when the status file can not be read or has no such line.
BOOL IsDebuggerPresent()
{
    char status[8192];
    size_t length = 0;
    if (!ReadProcStatusFile("/proc/self/status", status, sizeof(status), length))
        return FALSE;
    const char* line = std::strstr(status, "TracerPid:");
    if (line == nullptr)
        return FALSE;
    // Skips the 10 characters of "TracerPid:".
    line += 10;
    while (*line == ' ' || *line == '\t')
        ++line;
    // One digit is enough, as process IDs have no leading zeros: "0" means no tracer, "1234" means
    // one.
    return *line >= '1' && *line <= '9' ? TRUE : FALSE;
}

// The filter runs on the caller's own stack and gets a context of zeros, since no signal supplied
// registers.
void RaiseException(DWORD code, DWORD flags, DWORD argumentCount, const ULONG_PTR* arguments)
{
    EXCEPTION_RECORD record;
    std::memset(&record, 0, sizeof(record));
    record.ExceptionCode = code;
    record.ExceptionFlags = flags;
    // The point in the caller just after this call. It has to be read in this function, not in a
    // helper.
    record.ExceptionAddress = __builtin_return_address(0);
    // A null array counts as no arguments, and 20 arguments are cut to 15, the size of the
    // record's array.
    record.NumberParameters = arguments ? std::min<DWORD>(argumentCount, EXCEPTION_MAXIMUM_PARAMETERS) : 0;
    for (DWORD i = 0; i < record.NumberParameters; ++i)
        record.ExceptionInformation[i] = arguments[i];
    CONTEXT context;
    std::memset(&context, 0, sizeof(context));
    EXCEPTION_POINTERS pointers = {&record, &context};
    const LPTOP_LEVEL_EXCEPTION_FILTER filter = gFilter.load();
    if (filter != nullptr && filter(&pointers) == EXCEPTION_CONTINUE_EXECUTION)
        return;
    // Otherwise the raise below would enter CrashSignalHandler and run the filter a second time.
    for (int crashSignal : kFilteredSignals)
        RestoreSignalDefaultAction(crashSignal);
    raise(SIGSEGV);
    // Reached when raise returns, for instance because SIGSEGV is blocked; the status is 128 + 11
    // = 139 on Linux.
    _exit(128 + SIGSEGV);
}
