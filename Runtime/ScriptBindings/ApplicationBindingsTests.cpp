/*
 * Drives the application bindings mostly from the script side: a test calls a method of a script
 * class, which uses the public API and returns its findings as one text to compare. State that
 * outlives a test, such as the command line, the pending screenshot and the advertising request,
 * is put back by the test or fixture that changed it. The forced crash runs in a child process,
 * since it ends the process it runs in. The advertising tests play the source of identifiers
 * themselves by calling SetAnswer with chosen times.
 */
#include "Runtime/ScriptBindings/ApplicationBindings.h"

#include "Compat/Win32/Win32Exceptions.h"
#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/ScriptBindings/AdvertisingIdentifierRequest.h"
#include "Runtime/Storage/Files/SystemFunctions.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{
class ApplicationBindingsTest : public ScriptBehaviourTest
{
protected:
    // Runs a method of the script class "ApplicationCalls" and gives its result as text. Scripts
    // join several results with "|", so one comparison checks them all, in order.
    static std::string Call(const char* method, ScriptingArguments arguments = {})
    {
        return TestString(CallTestMethod("ApplicationCalls", method, arguments));
    }
};

// Stands in for the crash reporter in the child process. It leaves through _exit with a code of
// its own, which the death test can tell from an ordinary end; _exit does not flush C streams,
// hence the flush before it.
LONG ReportAndEnd(EXCEPTION_POINTERS* pointers)
{
    std::fprintf(stderr, "reported 0x%X\n", unsigned(pointers->ExceptionRecord->ExceptionCode));
    std::fflush(stderr);
    _exit(3);
}
} // namespace

TEST_F(ApplicationBindingsTest, LevelsOutsideTheBuildGiveZeroAndNamesAlwaysOne)
{
    EXPECT_EQ(Call("StreamProgress"), "0|0|1|False|False");
}

TEST_F(ApplicationBindingsTest, AnOptionWithoutValueGivesTheEmptyString)
{
    // "-level" is followed by another option and so has no value, while "-name" is followed by
    // one. The brackets in the results hold the value, and the word after them tells whether the
    // option was present.
    const char* argv[] = {"player", "-batchmode", "-level", "-name", "hero"};
    SetupArgv(5, argv);
    auto value = [](const char* name)
    {
        ScriptingArguments arguments;
        arguments.AddString(name);
        return Call("ArgumentValue", arguments);
    };
    EXPECT_EQ(value("level"), "[]True");
    EXPECT_EQ(value("name"), "[hero]True");
    EXPECT_EQ(value("absent"), "[]False");
    // The command line is shared by the process, so a plain one is set at the end; otherwise later
    // tests would run with "-batchmode" and the rest.
    const char* plain[] = {"player"};
    SetupArgv(1, plain);
}

TEST_F(ApplicationBindingsTest, ScreenshotFactorsAreClampedAndTheNameMadeAbsolute)
{
    const struct
    {
        // One factor above the maximum, one below zero and one in range that has to pass
        // unchanged.
        int factor, stored;
    } cases[] = {{40, 16}, {-3, 0}, {2, 2}};
    for (const auto& c : cases)
    {
        ScriptingArguments arguments;
        arguments.AddString("shot.png");
        arguments.AddInt(c.factor);
        Call("Screenshot", arguments);
        const ApplicationICalls::PendingScreenshot& pending = ApplicationICalls::GetPendingScreenshot();
        EXPECT_TRUE(pending.pending);
        EXPECT_EQ(pending.superSize, c.stored) << c.factor;
        EXPECT_EQ(pending.path.c_str()[0], '/') << pending.path.c_str();
        EXPECT_NE(std::string(pending.path.c_str()).find("shot.png"), std::string::npos);
    }
    // Cleared so that no later code finds a screenshot still pending.
    ApplicationICalls::GetPendingScreenshot() = {};
}

TEST_F(ApplicationBindingsTest, ASecondAuthorizationRequestIsRefusedWhileTheFirstIsPending)
{
    LogCapture log;
    EXPECT_EQ(Call("AskTwice"), "True|True|True|False|4|True|0");
    EXPECT_TRUE(log.Contains("A RequestUserAuthorization is already pending."));
}

TEST_F(ApplicationBindingsTest, FactsOfThisPlayer)
{
    // The number is computed with the engine's own conversion, so the test checks that the script
    // receives that value without fixing the encoding here.
    EXPECT_EQ(Call("Facts"), "WindowsPlayer|False|5.3.1p2|ReachableViaLocalAreaNetwork|" +
                                 std::to_string(VersionStringToNumber("5.3.1p2")) + "|False");
}

TEST_F(ApplicationBindingsTest, QuitThenCancelLeavesNoRequestAndUnknownCrashModesDoNothing)
{
    EXPECT_EQ(Call("QuitThenCancel"), "ok");
    EXPECT_FALSE(IsQuitRequested());
    ScriptingArguments arguments;
    // 3 is the first mode without a case of its own; that the test goes on after the call is the
    // check.
    arguments.AddInt(3);
    Call("ForceCrash", arguments);
}

// Without the script fixture: the child of a death test ends inside the
// body, so a fixture's folder would never be removed.
TEST(ApplicationForceCrash, ZeroEndsTheProcessThroughTheReporter)
{
    // This style starts the test program anew for the child instead of going on from a bare fork,
    // which matters when other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The filter is installed inside the statement, so only the child has it. Exit code 3 and the
    // printed line both come from ReportAndEnd, and 0xC0000005 is the code of an access violation.
    EXPECT_EXIT(
        {
            SetUnhandledExceptionFilter(&ReportAndEnd);
            ApplicationICalls::ForceCrash(0);
        },
        ::testing::ExitedWithCode(3), "reported 0xC0000005");
}

TEST_F(ApplicationBindingsTest, EnablingABehaviourOfAnInactiveObjectLeavesItInactive)
{
    Quelt::GameObject& go = MakeObject("Sleeper", {"Toggled"});
    // Deactivated first, so that setting the flag cannot add the behaviour to its manager: the
    // flag reads True, active and enabled reads False.
    go.Deactivate(Quelt::kPlainDeactivate);
    ScriptingArguments arguments;
    arguments.AddObject(Scripting::ScriptingWrapperFor(&BehaviourOf(go)));
    arguments.AddBoolean(true);
    EXPECT_EQ(Call("Enable", arguments), "True|False");
}

TEST_F(ApplicationBindingsTest, ListenersRunInOrderPastOneThatThrows)
{
    LogCapture log;
    // B throws and leaves nothing in the text; C after it shows that the loop went on.
    EXPECT_EQ(Call("InvokeListeners"), "AxCx");
    EXPECT_TRUE(log.Contains("listener B")) << log.Count();
}

namespace
{
// The process-wide request starts and ends each test empty.
class AdvertisingIdentifierTest : public ApplicationBindingsTest
{
protected:
    void SetUp() override
    {
        ApplicationBindingsTest::SetUp();
        if (m_Ready)
            Clear();
    }
    void TearDown() override
    {
        if (m_Ready)
            Clear();
        // The base comes last, because Clear still frees collector handles and calls a script
        // method.
        ApplicationBindingsTest::TearDown();
    }
    static void Clear()
    {
        AdvertisingIdentifierRequest& request = GetAdvertisingIdentifierRequest();
        request.FreeWaiting();
        request.ForgetAnswer();
        request.SetState(AdvertisingIdentifierRequest::kStateNone);
        // Reading the heard texts also empties them, so the result is dropped here on purpose.
        Call("TakeHeard");
    }
    // The tag names the delegate in the text it records. A throwing delegate records its answer
    // first, so it appears both in the heard text and in the log.
    static std::string Ask(const char* tag, bool throws = false)
    {
        ScriptingArguments arguments;
        arguments.AddString(tag);
        arguments.AddBoolean(throws);
        return Call("AskForAdvertisingIdentifier", arguments);
    }
};
} // namespace

TEST_F(AdvertisingIdentifierTest, WithoutAnAnswerEveryDelegateWaits)
{
    AdvertisingIdentifierRequest& request = GetAdvertisingIdentifierRequest();
    EXPECT_EQ(Ask("a"), "False");
    EXPECT_EQ(Ask("b"), "False");
    EXPECT_EQ(request.GetWaitingCount(), 2u);
    EXPECT_EQ(request.GetState(), AdvertisingIdentifierRequest::kStateRequested);
    EXPECT_EQ(Call("TakeHeard"), "");
}

TEST_F(AdvertisingIdentifierTest, AFreshAnswerReachesEveryWaitingDelegateInOrderPastOneThatThrows)
{
    AdvertisingIdentifierRequest& request = GetAdvertisingIdentifierRequest();
    EXPECT_EQ(Ask("a"), "False");
    EXPECT_EQ(Ask("b", true), "False");
    // Storing the answer calls nobody: a and b go on waiting until the request of c delivers to
    // all three.
    request.SetAnswer("id-1", true, "", GetTimeSinceStartup());
    LogCapture log;
    EXPECT_EQ(Ask("c"), "True") << "an answered request is not outstanding";
    EXPECT_EQ(Call("TakeHeard"), "[a:id-1:True:][b:id-1:True:][c:id-1:True:]");
    EXPECT_TRUE(log.Contains("delegate b"));
    EXPECT_EQ(request.GetWaitingCount(), 0u);
    // The answer serves the next request at once too.
    EXPECT_EQ(Ask("d"), "True");
    EXPECT_EQ(Call("TakeHeard"), "[d:id-1:True:]");
}

TEST_F(AdvertisingIdentifierTest, AnAnswerOlderThanItsLifetimeIsDroppedAndAskedAgain)
{
    AdvertisingIdentifierRequest& request = GetAdvertisingIdentifierRequest();
    // 121 seconds is just past the lifetime of 120, so the answer is dropped and a stays queued.
    // The next answer is 100 seconds old, still serves, and reaches a together with b.
    request.SetAnswer("old", false, "no tracking", GetTimeSinceStartup() - 121.0);
    EXPECT_EQ(Ask("a"), "False");
    EXPECT_EQ(Call("TakeHeard"), "");
    EXPECT_EQ(request.GetWaitingCount(), 1u);
    EXPECT_EQ(request.GetState(), AdvertisingIdentifierRequest::kStateRequested);
    request.SetAnswer("new", false, "no tracking", GetTimeSinceStartup() - 100.0);
    EXPECT_EQ(Ask("b"), "True");
    EXPECT_EQ(Call("TakeHeard"), "[a:new:False:no tracking][b:new:False:no tracking]");
}
