/*
 * Checks both halves of the exception code: raises that managed code catches, and the texts and
 * locations taken from exceptions for the log. For the raises, small internal calls are registered
 * for a managed test class; its methods trigger them, catch the exception and return class and
 * message as one string, which Caught hands to the test. The log tests let managed code throw and
 * pass the exception to the extraction and logging functions. The location test works on literal
 * traces and needs a file system but no scripting runtime.
 */
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Core/SanitizerBuild.h"

#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptingRuntimeForTests.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Shared by the tests that go through RaiseArgument, so a test that reads it must set it to 0
// first.
int gDestroyed = 0;
struct Counted
{
    ~Counted() { ++gDestroyed; }
};

// Internal calls: outside text reaches a raise only as a "%s" argument.
void RaiseArgument(MonoString* text)
{
    // Larger than the 5120 bytes of the raise's own buffer, so the cut that the long-text case
    // sees is made by the raise and not here.
    char message[5200];
    {
        // Whatever owns memory ends before the raise.
        Counted scoped;
        const QueltStr utf8 = ICallString(text).AsUTF8();
        std::snprintf(message, sizeof(message), "%s", utf8.c_str());
    }
    // Alive at the raise, so its destructor is skipped. It owns no memory, which makes skipping it
    // harmless; it is there to be counted.
    Counted skipped;
    Scripting::RaiseArgumentException("%s", message);
}
void RaiseIfNullCall()
{
    Scripting::RaiseIfNull(nullptr);
}
void RaiseNullObject()
{
    Scripting::RaiseNullExceptionObject(nullptr);
}
void RaiseQuelt(MonoString* text)
{
    char message[256];
    // The converted string is a temporary that ends with this statement, so just the stack buffer
    // is left when the raise follows.
    std::snprintf(message, sizeof(message), "%s", ICallString(text).AsUTF8().c_str());
    Scripting::RaiseQueltException("%s", message);
}
void RaiseOutOfRange(int index)
{
    Scripting::RaiseOutOfRangeException("Index %d is out of range", index);
}
void RaiseArgumentNull(MonoString* name)
{
    char parameter[256];
    std::snprintf(parameter, sizeof(parameter), "%s", ICallString(name).AsUTF8().c_str());
    Scripting::RaiseArgumentNullException(parameter);
}

bool RegisterRaises()
{
    // A static local is initialised once, so the calls are registered a single time however many
    // tests ask.
    static const bool registered = []
    {
        Scripting::RegisterInternalCall("ScriptingTests.Raises::RaiseArgument",
                                        reinterpret_cast<const void*>(RaiseArgument));
        Scripting::RegisterInternalCall("ScriptingTests.Raises::RaiseIfNull",
                                        reinterpret_cast<const void*>(RaiseIfNullCall));
        Scripting::RegisterInternalCall("ScriptingTests.Raises::RaiseNullObject",
                                        reinterpret_cast<const void*>(RaiseNullObject));
        Scripting::RegisterInternalCall("ScriptingTests.Raises::RaiseQuelt", reinterpret_cast<const void*>(RaiseQuelt));
        Scripting::RegisterInternalCall("ScriptingTests.Raises::RaiseOutOfRange",
                                        reinterpret_cast<const void*>(RaiseOutOfRange));
        Scripting::RegisterInternalCall("ScriptingTests.Raises::RaiseArgumentNull",
                                        reinterpret_cast<const void*>(RaiseArgumentNull));
        return true;
    }();
    return registered;
}

// The managed method does the catching, so an exception raised by native code comes back here as
// an ordinary string, such as "System.ArgumentException|bad value".
std::string Caught(const char* method, const ScriptingArguments& arguments = {})
{
    return TestString(CallTestMethod("Raises", method, arguments));
}

ScriptingArguments StringArgument(const std::string& text)
{
    ScriptingArguments arguments;
    arguments.AddString(text.c_str());
    return arguments;
}
} // namespace

// Mono unwinds a raise with its own context switch past the native frames;
// AddressSanitizer keeps their stack poisoning and reports the next use.
#if defined(QUELT_ADDRESS_SANITIZER)
#define QUELT_SKIP_RAISES()                                                                                            \
    GTEST_SKIP() << "Mono's unwinding past native frames confuses AddressSanitizer's stack poisoning"
#else
// Both forms end in a skip, which returns from the enclosing function, so the macro belongs in the
// test body itself and not in a helper.
#define QUELT_SKIP_RAISES() QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME()
#endif

TEST(ScriptingRaises, CaughtInManagedCodeWithClassAndMessage)
{
    QUELT_SKIP_RAISES();
    ASSERT_TRUE(RegisterRaises());
    ScriptingArguments index;
    index.AddInt(5);
    // The text "%s%n%x" has to arrive unchanged, which shows that it was an argument and not the
    // format. Of 6000 characters, RaiseArgument's buffer keeps 5199 and the raise's buffer 5119,
    // the length expected.
    struct Case
    {
        const char* method;
        ScriptingArguments arguments;
        std::string expected;
    } cases[] = {
        {"CatchArgument", StringArgument("bad value"), "System.ArgumentException|bad value"},
        {"CatchArgument", StringArgument("%s%n%x"), "System.ArgumentException|%s%n%x"},
        {"CatchArgument", StringArgument(""), "System.ArgumentException|"},
        {"CatchArgument", StringArgument(std::string(6000, 'x')), "System.ArgumentException|" + std::string(5119, 'x')},
        {"CatchIfNull", {}, "System.NullReferenceException|(null)"},
        {"CatchNullObject", {}, "System.NullReferenceException|"},
        {"CatchQuelt", StringArgument("engine"), "QueltEngine.QueltException|engine"},
        {"CatchOutOfRange", index, "System.IndexOutOfRangeException|Index 5 is out of range"},
        {"CatchArgumentNull", StringArgument("target"), "System.ArgumentNullException|target"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Caught(c.method, c.arguments), c.expected) << c.method;
}

TEST(ScriptingRaises, TheRaisingFrameRunsNoDestructors)
{
    QUELT_SKIP_RAISES();
    ASSERT_TRUE(RegisterRaises());
    // The other raise test also runs RaiseArgument and raises the count, so the result would
    // otherwise depend on which test ran first.
    gDestroyed = 0;
    EXPECT_EQ(Caught("CatchArgument", StringArgument("count")), "System.ArgumentException|count");
    // The scope that ended before the raise ran its destructor; the local
    // alive at the raise was skipped.
    EXPECT_EQ(gDestroyed, 1);
}

TEST(ScriptingExceptionLog, MessageTraceAndPrefix)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    MonoException* exception = nullptr;
    CallTestMethod("Raises", "ThrowWithMessage", StringArgument("it failed"), &exception);
    ASSERT_NE(exception, nullptr);
    ScriptingExceptionInfo info;
    Scripting::ExtractExceptionInfo(exception, info);
    EXPECT_EQ(info.message, "InvalidOperationException: it failed");
    // Searched for and not compared whole, because the rest of the trace depends on how the
    // managed method was called.
    EXPECT_NE(info.rawStackTrace.find("ScriptingTests.Raises:ThrowWithMessage (String)"), QueltStr::npos)
        << info.rawStackTrace;
    // Compared with the function's own output and not with a literal, so the test holds whatever
    // the post-processing does to the text.
    EXPECT_EQ(info.stackTrace, PostprocessStackTrace(info.rawStackTrace.c_str()));
    EXPECT_EQ(info.errorNum, 0);

    LogCapture log;
    Scripting::LogException(exception, 0, "Prefix! ");
    // The blank after the exclamation mark comes from the prefix itself, as the logger adds none.
    EXPECT_TRUE(log.Contains("Prefix! InvalidOperationException: it failed"));
    Scripting::LogException(exception, 0);
    ASSERT_FALSE(log.Entries().empty());
    EXPECT_EQ(log.Entries().back().type, kLogTypeException);
    // Position 0 means that the entry begins with the message: without a prefix argument nothing
    // is put in front.
    EXPECT_EQ(log.Entries().back().text.find("InvalidOperationException: it failed"), 0u);

    MonoException* nested = nullptr;
    CallTestMethod("Raises", "ThrowNested", {}, &nested);
    ASSERT_NE(nested, nullptr);
    ScriptingExceptionInfo nestedInfo;
    Scripting::ExtractExceptionInfo(nested, nestedInfo);
    // The message is that of the outer exception alone; the inner one shows up in the raw trace,
    // checked next.
    EXPECT_EQ(nestedInfo.message, "ArgumentException: outer");
    EXPECT_NE(nestedInfo.rawStackTrace.find("InvalidOperationException: inner"), QueltStr::npos);
}

TEST(ScriptingExceptionLog, SourceLocationsFromLiteralTraces)
{
    // Another test in the same process may have created the file system already.
    if (!IsFileSystemCreated())
        CreateFileSystem();
    FileSystem* fileSystem = GetFileSystem();
    // The folder decides which drive paths count as the game's own. It is process-wide state, so
    // the old value is kept and put back at the end.
    const QueltStr previous = fileSystem->SetCurrentDirectory("C:/Game");
    struct Case
    {
        const char* name;
        const char* trace;
        bool found;
        const char* file;
        int line;
    } cases[] = {
        {"relative first frame", "A:B () (at Assets/Scripts/Player.cs:12)\n", true, "Assets/Scripts/Player.cs", 12},
        {"drive path outside, then relative",
         "Lib:Run () (at C:/BuildAgent/work/Lib.cs:40)\nGame:Update () (at Assets/Game.cs:7)\n", true, "Assets/Game.cs",
         7},
        {"drive path inside the current folder",
         "A:B () (at C:/Game/Assets/Inside.cs:3)\nC:D () (at Assets/Other.cs:9)\n", true, "C:/Game/Assets/Inside.cs",
         3},
        {"backslashes", "Lib:Run () (at D:\\Agent\\Lib.cs:1)\nGame:Go () (at Assets\\Sub\\Go.cs:2)\n", true,
         "Assets/Sub/Go.cs", 2},
        {"only drive paths outside", "Lib:A () (at D:/x/A.cs:5)\nLib:B () (at E:/y/B.cs:6)\n", true, "D:/x/A.cs", 5},
        {"POSIX path", "A:B () (at /home/me/game/Assets/P.cs:9)\n", true, "/home/me/game/Assets/P.cs", 9},
        {"no location", "A:B ()\nC:D ()\n", false, "", -1},
        {"location without colon", "A:B () (at nowhere)\n", false, "", -1},
    };
    for (const Case& c : cases)
    {
        // Fresh values for each case: the two traces without a usable location expect -1 and an
        // empty file, which shows that the function leaves its outputs alone when it returns
        // false.
        int line = -1;
        QueltStr file;
        // These checks do not stop the test on failure, so the line that restores the folder is
        // still reached.
        EXPECT_EQ(ExtractFileAndLineFromStackTrace(c.trace, line, file), c.found) << c.name;
        EXPECT_EQ(std::string(file.c_str()), c.file) << c.name;
        EXPECT_EQ(line, c.line) << c.name;
    }
    fileSystem->SetCurrentDirectory(previous.c_str());
}
