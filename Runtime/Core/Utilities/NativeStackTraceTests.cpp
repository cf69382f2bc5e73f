/*
 * Tests the trace text and its locking against a fake walker with fixed frames. The walker is a
 * process-wide setting, so each test puts the previous one back when it is done.
 */
#include "Runtime/Core/Utilities/NativeStackTrace.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace
{
// Stands in for the stack walker with a fixed stack, so that the text is known.
void FakeWalk(int maxFrames, NativeStackFrameReporter report, void* userData)
{
    // The first frame stands for CaptureNativeStackTrace itself, so skipping one starts at the
    // caller. The rest cover a Windows path, a null address, an empty module name and a null one
    // with a '/' path.
    const NativeStackFrame frames[] = {
        {reinterpret_cast<const void*>(0x10), "quelt", nullptr, 0, "CaptureNativeStackTrace"},
        {reinterpret_cast<const void*>(0xabc0), "quelt", "C:\\src\\Runtime\\Caller.cpp", 42, "Caller(int)"},
        {nullptr, "quelt", nullptr, 0, "skipped: no address"},
        {reinterpret_cast<const void*>(0x7ff612345678), "", nullptr, 0, "main"},
        {reinterpret_cast<const void*>(0x20), nullptr, "/home/x/Other.cpp", 7, "Other()"},
    };
    for (int i = 0; i < 5 && i < maxFrames; ++i)
        report(frames[i], userData);
}

class NativeStackTraceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = GetNativeStackWalkFunction();
        SetNativeStackWalkFunction(&FakeWalk);
    }
    void TearDown() override { SetNativeStackWalkFunction(m_Previous); }
    NativeStackWalkFunction m_Previous = nullptr;
};

// Three lines from four frames, as the one without an address is dropped. Lines with a file end in
// a space before the newline.
const char kExpectedAfterOne[] = "0x000000000000ABC0 (quelt) [Caller.cpp:42] Caller(int) \n"
                                 "0x00007FF612345678 ((<unknown>)) main\n"
                                 "0x0000000000000020 ((<unknown>)) [Other.cpp:7] Other() \n";
} // namespace

TEST_F(NativeStackTraceTest, FormatsFramesAndSkipsTheInnermost)
{
    EXPECT_EQ(CaptureNativeStackTrace(1), kExpectedAfterOne);
    const QueltStr all = CaptureNativeStackTrace(0);
    EXPECT_EQ(all.rfind("0x0000000000000010 (quelt) CaptureNativeStackTrace\n", 0), 0u);
    // Skipping more frames than there are gives an empty text.
    EXPECT_EQ(CaptureNativeStackTrace(10), "");
}

TEST_F(NativeStackTraceTest, ConcurrentCallersGetWholeSeparateTraces)
{
    // Each thread writes only its own slot, and the slots are read after the joins, so they need
    // no lock.
    std::string results[4];
    std::thread threads[4];
    for (int t = 0; t < 4; ++t)
        threads[t] = std::thread(
            [&results, t]
            {
                std::string last;
                for (int i = 0; i < 200; ++i)
                {
                    const QueltStr trace = CaptureNativeStackTrace(1);
                    // Keeps a wrong trace for the check at the end; an empty result means all 200
                    // were right.
                    if (trace != kExpectedAfterOne)
                        last = trace.c_str();
                }
                results[t] = last;
            });
    for (auto& t : threads)
        t.join();
    for (const std::string& r : results)
        EXPECT_EQ(r, "");
}

TEST(NativeStackTrace, EmptyWithoutAWalker)
{
    // Saved and restored by hand, since this test doesn't use the fixture.
    const NativeStackWalkFunction previous = GetNativeStackWalkFunction();
    SetNativeStackWalkFunction(nullptr);
    EXPECT_EQ(CaptureNativeStackTrace(0), "");
    SetNativeStackWalkFunction(previous);
}
