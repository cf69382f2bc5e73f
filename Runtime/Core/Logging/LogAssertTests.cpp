/*
 * Sends messages through the logging functions and compares the exact text on standard output, and
 * the entries a LogCapture receives, with the expected ones. LogAssertTest swaps the native stack
 * walk for fixed frames so that a full trace has a known text, and LogStringOnceTest starts each
 * test with an empty log-once set. The stack trace type and the walk function are process-wide, so
 * the fixtures save what they change and restore it afterwards.
 */
#include "Runtime/Core/Logging/LogAssert.h"

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/NativeStackTrace.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Reports the same three frames on every call. The first two take the places of the capture and of
// DebugStringToFile, which CaptureNativeStackTrace(2) leaves out, so only Game::Update() reaches
// the expected texts. There its address 0x30 is padded to 16 digits and "src/Game.cpp" is cut to
// "Game.cpp".
void FixedWalk(int, NativeStackFrameReporter report, void* userData)
{
    const NativeStackFrame frames[] = {
        {reinterpret_cast<const void*>(0x1), "quelt", nullptr, 0, "CaptureNativeStackTrace"},
        {reinterpret_cast<const void*>(0x2), "quelt", nullptr, 0, "DebugStringToFile"},
        {reinterpret_cast<const void*>(0x30), "quelt", "src/Game.cpp", 12, "Game::Update()"},
    };
    for (const NativeStackFrame& f : frames)
        report(f, userData);
}

class LogAssertTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_StackTraceType = GetStackTraceLogType();
        m_Walk = GetNativeStackWalkFunction();
        SetNativeStackWalkFunction(&FixedWalk);
    }
    // Runs after a failed assertion as well, so the fixed walk does not leak into other tests.
    void TearDown() override
    {
        SetStackTraceLogType(m_StackTraceType);
        SetNativeStackWalkFunction(m_Walk);
    }
    int m_StackTraceType = 0;
    NativeStackWalkFunction m_Walk = nullptr;
};
} // namespace

TEST(LogType, FromModeFlags)
{
    struct Case
    {
        int mode;
        LogType type;
    };
    // The combined flags pin the order of the mask tests: 0x20104 holds the error bit 0x100 and is
    // still an exception. 0x40200 and the cases with 0x4000 show that bits in none of the masks
    // change nothing.
    const Case cases[] = {
        {0x1, kLogTypeError},
        {0x11, kLogTypeError},
        {0x8011, kLogTypeError},
        {0x804, kLogTypeError},
        {0x44, kLogTypeError},
        {0x40001, kLogTypeError},
        {0x100 | 0x4000, kLogTypeError},
        {0x200, kLogTypeWarning},
        {0x40200, kLogTypeWarning},
        {0x4, kLogTypeLog},
        {0x400 | 0x4000, kLogTypeLog},
        {0x20000 | 0x4000, kLogTypeException},
        {0x20104, kLogTypeException},
        {0x200000 | 0x4000, kLogTypeAssert},
        {0x2, kLogTypeAssert},
        {0x1000, kLogTypeWarning},
        {0x80, kLogTypeWarning},
        {0x100000, kLogTypeError},
        {0, kLogTypeLog},
    };
    // Prints the mode of a failing case in hexadecimal, as the table writes it.
    for (const Case& c : cases)
        EXPECT_EQ(LogTypeFromMode(c.mode), c.type) << std::hex << c.mode;
}

TEST_F(LogAssertTest, LineFormatsByModeErrorNumberAndStackTraceType)
{
    struct Case
    {
        const char* name;
        int stackTraceType;
        const char* message;
        int errorNum;
        int mode;
        const char* expected;
    };
    // DebugStringToFile hands over a trace that may be empty but is never null, so a line feed
    // follows the message and the forms with a file are the multi-line ones: "io" gives "io\n",
    // then " \n(Error: 5 ...". The bare form writes the message alone, so "a\r\nb\r\n" gives
    // "a\nb\n" and one closing line feed. The file name passed is empty, hence the two spaces
    // after "Filename:".
    const Case cases[] = {
        {"script-only error", kStackTraceLogScriptOnly, "out of memory!", 0, 1,
         "out of memory!\n \n(Filename:  Line: 123)\n\n"},
        {"none error", kStackTraceLogNone, "out of memory!", 0, 1, "out of memory!\n"},
        {"none warning keeps file", kStackTraceLogNone, "w", 0, 0x200, "w\n \n(Filename:  Line: 123)\n\n"},
        {"none script error keeps file", kStackTraceLogNone, "e", 0, 0x100 | 0x4000,
         "e\n \n(Filename:  Line: 123)\n\n"},
        {"error number, none", kStackTraceLogNone, "io", 5, 1, "io\n \n(Error: 5 Filename:  Line: 123)\n\n"},
        {"error number, script-only", kStackTraceLogScriptOnly, "io", 5, 4,
         "io\n \n(Error: 5 Filename:  Line: 123)\n\n"},
        {"crlf, none", kStackTraceLogNone, "a\r\nb\r\n", 0, 4, "a\nb\n\n"},
        {"crlf, script-only", kStackTraceLogScriptOnly, "a\r\nb", 0, 4, "a\nb\n \n(Filename:  Line: 123)\n\n"},
        {"lone cr kept", kStackTraceLogNone, "a\rb", 0, 4, "a\rb\n"},
        {"full", kStackTraceLogFull, "boom", 0, 1,
         "boom\n0x0000000000000030 (quelt) [Game.cpp:12] Game::Update() \n \n(Filename:  Line: 123)\n\n"},
        {"full with error number", kStackTraceLogFull, "boom", 7, 1,
         "boom\n0x0000000000000030 (quelt) [Game.cpp:12] Game::Update() \n \n(Error: 7 Filename:  Line: 123)\n\n"},
    };
    for (const Case& c : cases)
    {
        SetStackTraceLogType(c.stackTraceType);
        const std::string out =
            CaptureStdout([&] { DebugStringToFile(c.message, c.errorNum, "", 123, c.mode, 0, 0, nullptr); });
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

// WriteLogEntry passes a null trace on, so no line feed joins the message and it stays on one line
// with its file.
TEST_F(LogAssertTest, EntriesWithoutALogStackTraceUseTheOneLineForms)
{
    struct Case
    {
        int stackTraceType;
        int errorNum;
        int mode;
        const char* expected;
    };
    const Case cases[] = {
        {kStackTraceLogNone, 5, 1, "msg (Error: 5 Filename: f.cpp Line: 7)\n"},
        {kStackTraceLogScriptOnly, 0, 4, "msg (Filename: f.cpp Line: 7)\n"},
        {kStackTraceLogNone, 0, 0x200, "msg (Filename: f.cpp Line: 7)\n"},
        {kStackTraceLogNone, 0, 4, "msg\n"},
    };
    for (const Case& c : cases)
    {
        SetStackTraceLogType(c.stackTraceType);
        EXPECT_EQ(CaptureStdout([&] { WriteLogEntry("msg", nullptr, nullptr, c.errorNum, "f.cpp", 7, c.mode, 0); }),
                  c.expected);
    }
    // A managed trace given to the entry is written after the message.
    SetStackTraceLogType(kStackTraceLogScriptOnly);
    // The trace's "\r\n" is reduced to "\n". "cb" is meant for the log callbacks and must not show
    // up in the stream.
    EXPECT_EQ(CaptureStdout([] { WriteLogEntry("ex", "cb", "at X()\r\n", 0, "f.cpp", 7, 0x20104, 0); }),
              "ex\nat X()\n \n(Filename: f.cpp Line: 7)\n\n");
}

// A file of the source tree is named from the tree's root, not from the
// build machine's folders; any other path is written as given.
TEST_F(LogAssertTest, SourceFilesAreNamedFromTheSourceRoot)
{
    // With None, a plain log (mode 4) would be written without its file name and there would be
    // nothing to compare.
    SetStackTraceLogType(kStackTraceLogScriptOnly);
    // The first case relies on the build defining both source root macros; without them
    // RelativeToSourceRoot returns its argument unchanged.
    const struct
    {
        std::string file;
        std::string shown;
    } cases[] = {
        {__FILE__, "Runtime/Core/Logging/LogAssertTests.cpp"},
        {"/elsewhere/Game.cpp", "/elsewhere/Game.cpp"},
        {"Game.cpp", "Game.cpp"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaptureStdout([&] { WriteLogEntry("msg", nullptr, nullptr, 0, c.file.c_str(), 7, 4, 0); }),
                  "msg (Filename: " + c.shown + " Line: 7)\n");
    // The log macros pass __FILE__.
    const std::string out = CaptureStdout([] { ErrorString("from here"); });
    // The search stops before the line number, so edits further up do not break the test.
    EXPECT_NE(out.find("(Filename: Runtime/Core/Logging/LogAssertTests.cpp Line: "), std::string::npos) << out;
}

TEST_F(LogAssertTest, LongMessagesAreWrittenWhole)
{
    SetStackTraceLogType(kStackTraceLogNone);
    // Far above the 2048 bytes that LogText keeps on the stack, so this takes the heap branch.
    const std::string message(50000, 'm');
    EXPECT_EQ(CaptureStdout([&] { DebugStringToFile(message.c_str(), 0, "", 0, 4); }), message + "\n");
}

TEST_F(LogAssertTest, ConsoleHandlersGetTheMessageAndLogType)
{
    SetStackTraceLogType(kStackTraceLogNone);
    LogCapture capture;
    // The captured text is not used here; the handler entries are what counts.
    CaptureStdout(
        []
        {
            DebugStringToFile("first", 0, "f", 1, kLogModeWarning);
            DebugStringToFile("second", 3, "f", 1, kLogModeError);
        });
    const std::vector<LogCapture::Entry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].type, kLogTypeWarning);
    // Handlers get the message with two line feeds and without the file "f", whatever the stream
    // shows.
    EXPECT_EQ(entries[0].text, "first\n\n");
    EXPECT_EQ(entries[1].type, kLogTypeError);
    EXPECT_EQ(entries[1].text, "second (Error: 3)\n\n");
}

TEST_F(LogAssertTest, AFailedAssertIsLoggedAsAnAssertNamingItsConditionAndTheCallerGoesOn)
{
    SetStackTraceLogType(kStackTraceLogScriptOnly); // the player's start-up type: the line names the file
    LogCapture capture;
    int evaluations = 0;
    const auto holds = [&](bool value)
    {
        ++evaluations;
        return value;
    };
    bool wentOn = false;
    const std::string out = CaptureStdout(
        [&]
        {
            QUELT_ASSERT(holds(true));
            // The string literal is always true, so holds(false) alone decides. The macro turns
            // the whole expression into text, which is why the expected message contains the
            // literal with its quotes.
            QUELT_ASSERT(holds(false) && "the slot is in range");
            wentOn = true;
        });
    EXPECT_TRUE(wentOn);
    EXPECT_EQ(evaluations, 2) << "each condition is evaluated once";
    const std::vector<LogCapture::Entry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, kLogTypeAssert);
    EXPECT_EQ(entries[0].text, "Assertion failed: holds(false) && \"the slot is in range\"\n\n");
    EXPECT_NE(out.find("LogAssertTests.cpp"), std::string::npos) << out;
}

namespace
{
std::atomic<int> gLogCallbackCalls{0};
QueltStr gLastCallbackMessage;
// No LogType has the value -1, so a callback that never ran cannot pass the type check.
int gLastCallbackType = -1;

void LoggingLogCallback(const QueltStr& message, const QueltStr&, int type, bool)
{
    ++gLogCallbackCalls;
    gLastCallbackMessage = message;
    gLastCallbackType = type;
    // Logging from inside the callback is dropped, not recursed into.
    DebugStringToFile("from the callback", 0, "", 0, kLogModeError);
}

int gHandlerCalls = 0;
// Prints in both ways: printf_console writes at once, while DebugStringToFile returns at its
// tLogging test. The argument list is left unread, and the returned true does not keep the message
// from the stream.
bool LoggingHandler(LogType, const char*, va_list)
{
    ++gHandlerCalls;
    printf_console("printed from a handler\n");
    DebugStringToFile("from the handler", 0, "", 0, kLogModeError);
    return true;
}
} // namespace

TEST_F(LogAssertTest, LoggingFromACallbackOrHandlerDoesNotRecurse)
{
    SetStackTraceLogType(kStackTraceLogNone);
    GlobalCallbacks::Get().logMessage.Register(&LoggingLogCallback);
    AddConsoleLogHandler(&LoggingHandler);
    gLogCallbackCalls = 0;
    gHandlerCalls = 0;
    // One outer message reaches the callback first and the handler second. The stream comes last,
    // so the handler's own line stands before "outer" in the output.
    const std::string out = CaptureStdout([] { DebugStringToFile("outer", 0, "", 0, kLogModeWarning); });
    // Both are removed before the checks; left registered, they would also run for the messages of
    // later tests.
    GlobalCallbacks::Get().logMessage.Unregister(&LoggingLogCallback);
    RemoveConsoleLogHandler(&LoggingHandler);
    EXPECT_EQ(gLogCallbackCalls.load(), 1);
    EXPECT_EQ(gHandlerCalls, 1);
    EXPECT_EQ(gLastCallbackMessage, "outer");
    EXPECT_EQ(gLastCallbackType, kLogTypeWarning);
    // printf_console is plain output and not guarded.
    EXPECT_EQ(out, "printed from a handler\nouter\n \n(Filename:  Line: 0)\n\n");
}

TEST(PrintConsoleLines, WritesOneLinePerLine)
{
    EXPECT_EQ(CaptureStdout([] { PrintConsoleLines("\n\nabc\n\ndef", -1); }), "abc\ndef\n");
    // "abcdef" is over the maximum of 4 and continues on a second line. Both "\r\n" and the lone
    // "\r" at the end count as line breaks, and neither leaves an empty line.
    EXPECT_EQ(CaptureStdout([] { PrintConsoleLines("\r\nabcdef\r\nxy\r", 4); }), "abcd\nef\nxy\n");
    // A maximum of 0 would never advance, so the default of 1023 applies.
    EXPECT_EQ(CaptureStdout([] { PrintConsoleLines("abc", 0); }), "abc\n");
    const std::string longLine(1500, 'q');
    std::string expected(1023, 'q');
    // The 1500 characters split into 1023 and the remaining 477.
    expected.append("\n").append(477, 'q').append("\n");
    EXPECT_EQ(CaptureStdout([&] { PrintConsoleLines(longLine.c_str()); }), expected);
}

class LogStringOnceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_StackTraceType = GetStackTraceLogType();
        SetStackTraceLogType(kStackTraceLogNone);
        // Creating does nothing when the set already exists, so the clear that follows is what
        // removes entries recorded earlier.
        CreateLogOnceSet();
        ClearLogOnceSet();
    }
    void TearDown() override
    {
        ClearLogOnceSet();
        SetStackTraceLogType(m_StackTraceType);
    }
    int m_StackTraceType = 0;
};

TEST_F(LogStringOnceTest, LogsOncePerMessageModeAndInstance)
{
    LogCapture capture;
    const std::string out = CaptureStdout(
        []
        {
            LogStringOnce("once", kLogModeWarning, 10);
            LogStringOnce("once", kLogModeWarning, 10);
            LogStringOnce("once", kLogModeWarning, 11);
            LogStringOnce("once", kLogModeError, 10);
            LogStringOnce("once!", kLogModeWarning, 10);
            ClearLogOnceSet();
            LogStringOnce("once", kLogModeWarning, 10);
        });
    // Six calls, five entries: only the second call repeats all three parts of an entry. The last
    // one logs again because the set was cleared just before it.
    EXPECT_EQ(capture.Count(), 5u);
    // The output starts with the first entry; as a warning it keeps its file part even with the
    // trace type None.
    EXPECT_EQ(out.find("once\n \n(Filename:  Line: 0)\n\n"), 0u);
}

TEST_F(LogStringOnceTest, WithoutTheSetEveryCallLogs)
{
    DestroyLogOnceSet();
    LogCapture capture;
    CaptureStdout(
        []
        {
            LogStringOnce("again", kLogModeLog, 1);
            LogStringOnce("again", kLogModeLog, 1);
        });
    // Puts the set back for later code, since the clear in TearDown does not create one.
    CreateLogOnceSet();
    EXPECT_EQ(capture.Count(), 2u);
}

// 8 threads make 200 calls each, and i % 50 yields 50 instance IDs, so 1600 calls compete for 50
// entries. The logging flag is per thread; with one flag for the whole process, a message could be
// dropped while another thread writes, and the count could fall below 50.
TEST_F(LogStringOnceTest, ManyThreadsLogTheSameMessageOnce)
{
    LogCapture capture;
    CaptureStdout(
        []
        {
            std::vector<std::thread> threads;
            for (int t = 0; t < 8; ++t)
                threads.emplace_back(
                    []
                    {
                        for (int i = 0; i < 200; ++i)
                            LogStringOnce("shared", kLogModeLog, i % 50);
                    });
            // Joined inside the captured function, so every thread has finished writing before the
            // capture ends.
            for (auto& t : threads)
                t.join();
        });
    EXPECT_EQ(capture.Count(), 50u);
}
