#include "Runtime/Core/Logging/CallstackWalker.h"
#include "Runtime/Core/Logging/CallstackText.h"
#include "Runtime/Core/Utilities/NativeStackTrace.h"
#include "Tests/Support/TaskState.h"
#include "Runtime/Core/SanitizerBuild.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Collects what the base class would write, frame by frame.
class CollectingWalker : public CallstackWalker
{
public:
    std::string m_Output;
    std::vector<std::string> m_Errors;
    int m_Frames = 0;

protected:
    void ReportFrame(CallstackEntryType type, CallstackEntry& entry) override
    {
        if (type != kLastEntry)
            ++m_Frames;
        CallstackWalker::ReportFrame(type, entry);
    }
    void ReportError(const char* text, uint32_t lastError, uint64_t address) override
    {
        m_Errors.push_back(text);
        CallstackWalker::ReportError(text, lastError, address);
    }
    void WriteOutput(const char* text) override { m_Output += text; }
};

__attribute__((noinline)) std::string StackTraceOfThisTestFunction()
{
    std::string text = GetNativeStackTraceText(0).c_str();
    asm volatile("" ::: "memory");
    return text;
}

TEST(CallstackWalkerTest, TraceOfThisThreadNamesTheFunctionWithFileAndLine)
{
    const std::string trace = StackTraceOfThisTestFunction();
    std::printf("%s", trace.c_str());
    // The first line is the caller of GetNativeStackTraceText, with its source.
    const std::string first = trace.substr(0, trace.find('\n'));
    EXPECT_NE(first.find("StackTraceOfThisTestFunction"), std::string::npos) << first;
    EXPECT_NE(first.find("[CallstackWalkerTests.cpp:"), std::string::npos) << first;
    EXPECT_NE(first.find("(quelt_core_tests)"), std::string::npos) << first;
    // "0x" and the address in sixteen upper-case digits, as %p prints it there.
    ASSERT_GT(first.size(), 19u);
    EXPECT_EQ(first.rfind("0x", 0), 0u) << first;
    EXPECT_EQ(first.find_first_not_of("0123456789ABCDEF", 2), 18u) << first;
    EXPECT_NE(trace.find("CallstackWalkerTest_TraceOfThisThreadNamesTheFunctionWithFileAndLine_Test::TestBody()"),
              std::string::npos);
    EXPECT_EQ(trace.find("GetNativeStackTraceText"), std::string::npos) << "own frames are left out";
}

__attribute__((noinline)) std::string LogTraceOfThisTestFunction()
{
    // The log's capture, with the walker installed at start-up; skip 1 leaves
    // out the capture function itself.
    std::string text = CaptureNativeStackTrace(1).c_str();
    asm volatile("" ::: "memory");
    return text;
}

TEST(CallstackWalkerTest, TheLogsCaptureUsesThisWalker)
{
    ASSERT_NE(GetNativeStackWalkFunction(), nullptr);
    const std::string trace = LogTraceOfThisTestFunction();
    const std::string first = trace.substr(0, trace.find('\n'));
    // clang names the function with its return type's ABI tag before the brackets.
    EXPECT_NE(first.find("LogTraceOfThisTestFunction"), std::string::npos) << trace;
    EXPECT_NE(first.find("[CallstackWalkerTests.cpp:"), std::string::npos) << trace;
}

// A thread parked on a condition it cannot leave until released, so that its
// stack holds still while it is walked.
struct Parking
{
    std::mutex lock;
    std::condition_variable changed;
    bool parked = false;
    bool released = false;
    pid_t tid = 0;
};

__attribute__((noinline)) void ParkedInAnotherThread(Parking& parking)
{
    std::unique_lock<std::mutex> hold(parking.lock);
    parking.tid = pid_t(syscall(SYS_gettid));
    parking.parked = true;
    parking.changed.notify_all();
    parking.changed.wait(hold, [&] { return parking.released; });
    asm volatile("" ::: "memory");
}

// The scheduler's state letter of a thread of this process ('S' while it
// sleeps in the kernel), or 0.
char ThreadState(pid_t tid)
{
    return TaskStateFromStat("/proc/self/task/" + std::to_string(tid) + "/stat");
}

TEST(CallstackWalkerTest, TraceOfAnotherThreadShowsWhereItIs)
{
#if defined(QUELT_THREAD_SANITIZER)
    GTEST_SKIP() << "ThreadSanitizer defers the signal that interrupts the other thread";
#endif
    Parking parking;
    std::thread other([&] { ParkedInAnotherThread(parking); });
    {
        // The other thread gives the lock back only inside its wait.
        std::unique_lock<std::mutex> hold(parking.lock);
        parking.changed.wait(hold, [&] { return parking.parked; });
    }
    // Walk it once it sleeps in the kernel, not on its way there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ThreadState(parking.tid) != 'S' && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const char state = ThreadState(parking.tid);
    const std::string trace = GetThreadStackTraceText(other.native_handle()).c_str();
    {
        std::lock_guard<std::mutex> hold(parking.lock);
        parking.released = true;
    }
    parking.changed.notify_all();
    other.join();
    ASSERT_EQ(state, 'S') << "the other thread never went to sleep";
    std::printf("%s", trace.c_str());
    EXPECT_NE(trace.find("ParkedInAnotherThread("), std::string::npos) << trace;
    EXPECT_NE(trace.find("[CallstackWalkerTests.cpp:"), std::string::npos) << trace;
    // The caller waits in GetThreadStackTraceText; the other thread's own
    // lambda frames carry the test's name, so look for the walker instead.
    EXPECT_EQ(trace.find("GetThreadStackTraceText"), std::string::npos) << "not the caller's stack";
}

TEST(CallstackWalkerTest, BaseFormatsModulesFramesAndSkipsTheLastEntry)
{
    CollectingWalker walker;
    EXPECT_TRUE(walker.LoadModules());
    EXPECT_EQ(walker.m_Output.rfind("SymInit: Symbol-SearchPath: '", 0), 0u);
    EXPECT_NE(walker.m_Output.find("OS-Version: "), std::string::npos);
    EXPECT_NE(walker.m_Output.find(":quelt_core_tests ("), std::string::npos);
    EXPECT_NE(walker.m_Output.find("SymType: 'PDB'"), std::string::npos) << "the test binary has DWARF";
    EXPECT_EQ(walker.m_Output.find("SymType: '-deferred-'"), std::string::npos);

    walker.m_Output.clear();
    EXPECT_TRUE(walker.ShowCallstack(pthread_self(), nullptr, 8));
    EXPECT_EQ(walker.m_Frames, 8);
    size_t lines = 0;
    for (char c : walker.m_Output)
        lines += c == '\n';
    EXPECT_EQ(lines, 8u) << walker.m_Output;
    EXPECT_NE(walker.m_Output.find("CallstackWalker::ShowCallstack"), std::string::npos);
    EXPECT_NE(walker.m_Output.find("/Runtime/Core/Logging/CallstackWalker.cpp:"), std::string::npos)
        << "the base walker prints the whole path";
}

TEST(CallstackWalkerTest, SymbolTypeNames)
{
    const char* expected[] = {"-nosymbols-", "COFF", "CV",  "PDB",     "-exported-",
                              "-deferred-",  "SYM",  "DIA", "Virtual", "-unknown-"};
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_STREQ(GetSymbolTypeName(i), expected[i]);
    EXPECT_STREQ(GetSymbolTypeName(1000), "-unknown-");
}

__attribute__((noinline)) int Recurse(int depth, CollectingWalker& walker)
{
    if (depth == 0)
    {
        walker.ShowCallstack(pthread_self(), nullptr, 1500);
        return 0;
    }
    int r = Recurse(depth - 1, walker);
    asm volatile("" ::: "memory");
    return r + 1;
}

TEST(CallstackWalkerTest, RunawayRecursionEndsTheWalk)
{
    CollectingWalker walker;
    walker.LoadModules();
    walker.m_Output.clear();
    Recurse(1100, walker);
    ASSERT_EQ(walker.m_Errors.size(), 1u);
    EXPECT_EQ(walker.m_Errors[0], "StackWalk64-Endless-Callstack!");
    EXPECT_NE(walker.m_Output.find("ERROR: StackWalk64-Endless-Callstack!, GetLastError: 0 (Address: 0000"),
              std::string::npos);
    // ShowCallstack, then Recurse(0) and 1001 repeats of the same return address.
    EXPECT_LT(walker.m_Frames, 1010);
}
} // namespace
