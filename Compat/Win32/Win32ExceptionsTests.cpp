/*
 * Checks the exception filter at three levels. The first test feeds hand-made signal data to
 * FillExceptionFromSignal, so no signal is raised. The death tests let real signals end a child
 * process and look for the filter's line on its standard error. The last test installs and removes
 * a filter in the test process itself and compares the signal handlers before and after.
 */
#include "Compat/Win32/Win32Exceptions.h"
#include "Runtime/Core/SanitizerBuild.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <ucontext.h>
#include <unistd.h>

#if defined(QUELT_ADDRESS_SANITIZER) || defined(QUELT_THREAD_SANITIZER)
// Only the death test looks at this; the other two raise no signal and run in sanitizer builds
// too.
#define QUELT_FILTER_TESTS_UNDER_SANITIZER 1
#endif

namespace
{
// One row: the signal data going in, then the exception expected out. The address and access are
// compared only when two parameters are expected.
struct SignalCase
{
    int signal;
    int code;
    uintptr_t address;
    uintptr_t stackPointer;
    long pageFaultError;
    DWORD exceptionCode;
    DWORD parameters;
    ULONG_PTR access;
};

TEST(Win32Exceptions, TheSignalsRecordAndContextBecomeTheExceptions)
{
    // The small addresses below lie far more than 64 KiB from this value, so only the row at stack
    // - 8 counts as a stack overflow.
    const uintptr_t stack = 0x7ffc00100000;
    const SignalCase cases[] = {
        {SIGSEGV, SEGV_MAPERR, 0, stack, 0x6, EXCEPTION_ACCESS_VIOLATION, 2, 1},
        {SIGSEGV, SEGV_MAPERR, 0x10, stack, 0x4, EXCEPTION_ACCESS_VIOLATION, 2, 0},
        {SIGSEGV, SEGV_ACCERR, 0x5000, stack, 0x15, EXCEPTION_ACCESS_VIOLATION, 2, 8},
        // Just below the stack pointer: the stack ran out.
        {SIGSEGV, SEGV_MAPERR, stack - 8, stack, 0x6, EXCEPTION_STACK_OVERFLOW, 2, 1},
        // Sent by someone: no address to speak of.
        {SIGSEGV, SI_USER, 0, stack, 0, EXCEPTION_ACCESS_VIOLATION, 0, 0},
        {SIGBUS, BUS_ADRALN, 0x1001, stack, 0, EXCEPTION_DATATYPE_MISALIGNMENT, 0, 0},
        {SIGBUS, BUS_ADRERR, 0x1000, stack, 0, EXCEPTION_IN_PAGE_ERROR, 0, 0},
        {SIGILL, ILL_ILLOPN, 0, stack, 0, EXCEPTION_ILLEGAL_INSTRUCTION, 0, 0},
        {SIGILL, ILL_PRVOPC, 0, stack, 0, EXCEPTION_PRIV_INSTRUCTION, 0, 0},
        {SIGFPE, FPE_INTDIV, 0, stack, 0, EXCEPTION_INT_DIVIDE_BY_ZERO, 0, 0},
        {SIGFPE, FPE_INTOVF, 0, stack, 0, EXCEPTION_INT_OVERFLOW, 0, 0},
        {SIGFPE, FPE_FLTDIV, 0, stack, 0, EXCEPTION_FLT_DIVIDE_BY_ZERO, 0, 0},
        {SIGFPE, FPE_FLTINV, 0, stack, 0, EXCEPTION_FLT_INVALID_OPERATION, 0, 0},
        {SIGFPE, FPE_FLTUND, 0, stack, 0, EXCEPTION_FLT_UNDERFLOW, 0, 0},
    };
    for (const SignalCase& c : cases)
    {
        siginfo_t info;
        // Clear first, then set: si_addr shares its storage with other siginfo fields.
        std::memset(&info, 0, sizeof(info));
        info.si_signo = c.signal;
        info.si_code = c.code;
        info.si_addr = reinterpret_cast<void*>(c.address);
        ucontext_t context;
        std::memset(&context, 0, sizeof(context));
#if defined(__x86_64__)
        context.uc_mcontext.gregs[REG_RSP] = greg_t(c.stackPointer);
        context.uc_mcontext.gregs[REG_RIP] = greg_t(0x401234);
        // Uses the upper 32 bits too, so a register cut to 32 bits would fail the comparison.
        context.uc_mcontext.gregs[REG_RAX] = greg_t(0x1122334455667788);
        context.uc_mcontext.gregs[REG_R15] = greg_t(15);
        context.uc_mcontext.gregs[REG_EFL] = greg_t(0x246);
        // Packs cs 0x33 into the low 16 bits and ss 0x2b into the top 16.
        context.uc_mcontext.gregs[REG_CSGSFS] = greg_t(0x002b000000000033);
        context.uc_mcontext.gregs[REG_ERR] = greg_t(c.pageFaultError);
        // Marks the ss value as saved; without this bit SegSs would stay 0.
        context.uc_flags = 0x2;
#endif
        EXCEPTION_RECORD record;
        CONTEXT out;
        FillExceptionFromSignal(c.signal, &info, &context, record, out);
        SCOPED_TRACE(::testing::Message() << "signal " << c.signal << " code " << c.code);
        EXPECT_EQ(record.ExceptionCode, c.exceptionCode);
        EXPECT_EQ(record.NumberParameters, c.parameters);
        if (c.parameters == 2)
        {
            EXPECT_EQ(record.ExceptionInformation[0], c.access);
            EXPECT_EQ(record.ExceptionInformation[1], c.address);
        }
#if defined(__x86_64__)
        EXPECT_EQ(out.Rip, 0x401234u);
        EXPECT_EQ(record.ExceptionAddress, reinterpret_cast<void*>(0x401234));
        EXPECT_EQ(out.Rsp, c.stackPointer);
        EXPECT_EQ(out.Rax, 0x1122334455667788u);
        EXPECT_EQ(out.R15, 15u);
        EXPECT_EQ(out.EFlags, 0x246u);
        EXPECT_EQ(out.SegCs, 0x33);
        EXPECT_EQ(out.SegSs, 0x2b);
#endif
    }
}

// Runs inside the signal handler, so it formats by hand in a local buffer and calls write. The
// line takes 11 + 8 + 1 = 20 of the 64 bytes.
LONG RecordingFilter(EXCEPTION_POINTERS* pointers)
{
    char line[64] = "filter saw ";
    const char* digits = "0123456789abcdef";
    size_t at = std::strlen(line);
    // Eight hex digits, highest first: 0xC0000094 becomes "c0000094", the text the death test
    // expects.
    for (int shift = 28; shift >= 0; shift -= 4)
        line[at++] = digits[(pointers->ExceptionRecord->ExceptionCode >> shift) & 0xF];
    line[at++] = '\n';
    const ssize_t written = write(2, line, at);
    (void)written;
    // Not EXCEPTION_CONTINUE_EXECUTION, so the signal's default action follows and the child dies
    // by it.
    return EXCEPTION_EXECUTE_HANDLER;
}

// Volatile, so that the compiler can neither work out the division beforehand nor drop it.
volatile int gZero = 0;
volatile int gQuotient = 0;

void DivideByZero()
{
    gQuotient = 7 / gZero;
}

TEST(Win32ExceptionsDeathTest, TheFilterSeesTheFaultThenTheProcessDiesByItsSignal)
{
#ifdef QUELT_FILTER_TESTS_UNDER_SANITIZER
    GTEST_SKIP() << "the sanitizer's own fault handler takes these signals";
#endif
    // The child starts the test program afresh instead of only forking, so it does not depend on
    // threads running in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The division faults twice: first into the filter, then, when the instruction is retried,
    // under the default action.
    EXPECT_EXIT(
        {
            SetUnhandledExceptionFilter(&RecordingFilter);
            DivideByZero();
        },
        ::testing::KilledBySignal(SIGFPE), "filter saw c0000094");
    // A signal that was sent arrives again once the filter is done.
    EXPECT_EXIT(
        {
            SetUnhandledExceptionFilter(&RecordingFilter);
            raise(SIGBUS);
        },
        ::testing::KilledBySignal(SIGBUS), "filter saw c0000006");
}

// Needs a process without a filter, as the first call must return null. The death tests do not
// disturb this, since they install theirs in a child.
TEST(Win32Exceptions, RemovingTheFilterPutsBackTheHandlersThatWereThere)
{
    struct sigaction before;
    ASSERT_EQ(sigaction(SIGILL, nullptr, &before), 0);
    EXPECT_EQ(SetUnhandledExceptionFilter(&RecordingFilter), nullptr);
    struct sigaction during;
    ASSERT_EQ(sigaction(SIGILL, nullptr, &during), 0);
    EXPECT_TRUE(during.sa_flags & SA_SIGINFO);
    EXPECT_TRUE(during.sa_flags & SA_ONSTACK);
    EXPECT_EQ(SetUnhandledExceptionFilter(nullptr), &RecordingFilter);
    struct sigaction after;
    ASSERT_EQ(sigaction(SIGILL, nullptr, &after), 0);
    // One comparison covers both kinds of handler, because sa_handler and sa_sigaction share
    // storage on Linux.
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    // Holds only while no tracer is attached, so this fails when the test is run under a debugger.
    EXPECT_FALSE(IsDebuggerPresent());
}
} // namespace
