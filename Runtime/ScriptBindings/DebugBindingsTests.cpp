/*
 * Drives the log bindings from a managed LogCalls class and looks at both ends of the path.
 * Record, installed as the log's preprocess callback, collects each entry in gSeen with its mode,
 * source name and line, while the script's own handler collects what comes back through
 * InvokeScriptLogCallback. Some tests also compare the captured standard output. SetUp empties
 * gSeen, and TearDown removes both callbacks.
 */
#include "Runtime/ScriptBindings/DebugBindings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Tests/Support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
struct Seen
{
    std::string message;
    std::string file;
    int line;
    int mode;
};
// Global because the preprocess callback is a plain function with no parameter for a test's own
// data.
std::vector<Seen> gSeen;

void Record(const char* message, QueltStr&, QueltStr&, int, QueltStr& file, int& line, int mode, int)
{
    // The strings are copied, so the entries stay readable after the log call has ended.
    gSeen.push_back({message, file.c_str(), line, mode});
}

class DebugBindingsTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        gSeen.clear();
        SetLogPreprocessCallback(&Record);
    }
    void TearDown() override
    {
        SetLogPreprocessCallback(nullptr);
        // Done here as well as in the tests, because a failed ASSERT leaves a test before its
        // "StopListening" call.
        GlobalCallbacks::Get().logMessage.Unregister(&InvokeScriptLogCallback);
        ScriptBehaviourTest::TearDown();
    }
    static std::string Call(const char* method, ScriptingArguments arguments = {})
    {
        return TestString(CallTestMethod("LogCalls", method, arguments));
    }
    static void Log(int type, const char* message)
    {
        ScriptingArguments arguments;
        arguments.AddInt(type);
        arguments.AddString(message);
        CallTestMethod("LogCalls", "Log", arguments);
    }
    // Counts the matches instead of stopping at the first, so a double registration shows up as 2.
    static int Registered()
    {
        int n = 0;
        auto& list = GlobalCallbacks::Get().logMessage;
        for (uint32_t i = 0; i < list.GetNumRegistered(); ++i)
            n += list.GetCallback(i) == &InvokeScriptLogCallback;
        return n;
    }
};
} // namespace

TEST_F(DebugBindingsTest, ScriptTypesMapToTheirModesAndOutOfRangeOnesAssert)
{
    Call("Listen");
    // Types 7 and -1 are logged with the assert mode and come back to the handler as 1, so an
    // out-of-range number does not survive the round trip. All modes share the bit 0x4000, which
    // marks script entries.
    const struct
    {
        int type;
        int mode;
        const char* received;
    } cases[] = {
        {0, 0x4100, "0:m;"},  {1, 0x204000, "1:m;"}, {2, 0x4200, "2:m;"},    {3, 0x4400, "3:m;"},
        {4, 0x24000, "4:m;"}, {7, 0x204000, "1:m;"}, {-1, 0x204000, "1:m;"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        // Emptied for each case, so the size check below counts that case's entry alone.
        gSeen.clear();
        CaptureStdout([&] { Log(c.type, "m"); });
        ASSERT_EQ(gSeen.size(), 1u);
        EXPECT_EQ(gSeen[0].mode, c.mode);
        EXPECT_EQ(gSeen[0].file, "artifacts/generated/common/runtime/QueltEngineDebugBindings.gen");
        EXPECT_EQ(gSeen[0].line, 37);
        EXPECT_EQ(Call("TakeReceived"), c.received);
    }
    Call("StopListening");
}

TEST_F(DebugBindingsTest, TheLogLineNamesTheBindingsFileAndLine)
{
    const std::string out = CaptureStdout([] { Log(2, "careful"); });
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // output begins with the message.
    EXPECT_EQ(out.rfind("careful", 0), 0u) << out;
    EXPECT_NE(out.find("(Filename: artifacts/generated/common/runtime/QueltEngineDebugBindings.gen Line: 37)"),
              std::string::npos)
        << out;
}

TEST_F(DebugBindingsTest, TheCallbackIsRegisteredOnceAndClearedByOneRemoval)
{
    DebugICalls::Application_SetLogCallbackDefined(true);
    DebugICalls::Application_SetLogCallbackDefined(true);
    EXPECT_EQ(Registered(), 1);
    DebugICalls::Application_SetLogCallbackDefined(false);
    EXPECT_EQ(Registered(), 0);

    Call("Listen");
    Call("Listen");
    // Two managed handlers share one native registration; the managed side passes the entry on to
    // both.
    EXPECT_EQ(Registered(), 1);
    CaptureStdout([] { Log(3, "twice"); });
    EXPECT_EQ(Call("TakeReceived"), "3:twice;3:twice;") << "each handler added hears the entry";
    Call("StopListening");
    // The native callback goes only when the last managed handler is removed.
    EXPECT_EQ(Registered(), 1) << "one handler is still listening";
    Call("StopListening");
    EXPECT_EQ(Registered(), 0);
}

TEST_F(DebugBindingsTest, FormatAssertAndExceptionEntries)
{
    Call("Listen");
    CaptureStdout([] { CallTestMethod("LogCalls", "Formats"); });
    const std::string received = Call("TakeReceived");
    Call("StopListening");
    EXPECT_NE(received.find("3:1 and two;"), std::string::npos) << received;
    EXPECT_NE(received.find("1:asserted;"), std::string::npos) << received;
    EXPECT_EQ(received.find("never"), std::string::npos) << received;
    EXPECT_NE(received.find("4:InvalidOperationException: thrown"), std::string::npos) << received;
}

TEST_F(DebugBindingsTest, TheConsoleWriterDropsALoneCarriageReturnAndFoldsLineEnds)
{
    auto write = [](const char* text)
    {
        return CaptureStdout(
            [&]
            {
                ScriptingArguments arguments;
                arguments.AddString(text);
                CallTestMethod("LogCalls", "Write", arguments);
            });
    };
    // The three cases: a lone carriage return writes nothing, one before a newline is dropped, and
    // one in the middle of a line stays.
    EXPECT_EQ(write("\r"), "");
    EXPECT_EQ(write("a\r\nb"), "a\nb");
    EXPECT_EQ(write("x\ry\n"), "x\ry\n");
}

TEST_F(DebugBindingsTest, TheDeveloperConsoleStaysHiddenAndTheTraceTypeIsStoredUnchecked)
{
    EXPECT_EQ(Call("Switches"), "False|5");
    // The script read its 5 back, yet the native value is 1 once the call has returned, so the 5
    // does not carry over into later tests.
    EXPECT_EQ(GetStackTraceLogType(), 1);
}
