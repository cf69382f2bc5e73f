/*
 * Feeds hand-built argument lists to SetupArgv and checks the lookups, flags and stack-trace type
 * that result. The state under test is process-wide, so the fixture saves the stack-trace type
 * before each test and puts everything back afterwards. The pointer array lives in the fixture
 * because SetupArgv keeps only its address.
 */
#include "Runtime/Core/Logging/CommandLine.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace
{
// Keeps the argument texts alive for the queries, as the runtime does.
class CommandLineTest : public ::testing::Test
{
protected:
    void SetUp() override { m_StackTraceType = GetStackTraceLogType(); }
    void TearDown() override
    {
        // Detaches the stored pointer before m_Args is destroyed with the fixture, and clears the
        // three flags. The stack-trace type needs its own restore, because SetupArgv leaves it
        // alone when the option is absent.
        SetupArgv(0, nullptr);
        SetStackTraceLogType(m_StackTraceType);
    }
    void Setup(std::initializer_list<const char*> args)
    {
        m_Args.assign(args);
        m_Args.insert(m_Args.begin(), "/path/to/player");
        // data() is taken only after the insert, which may move the array.
        SetupArgv(static_cast<int>(m_Args.size()), m_Args.data());
    }
    std::vector<const char*> m_Args;
    int m_StackTraceType = 0;
};

std::vector<std::string> Values(const char* name)
{
    std::vector<std::string> out;
    for (const QueltStr& v : GetValuesForARGV(name))
        out.emplace_back(v.c_str());
    return out;
}
} // namespace

TEST_F(CommandLineTest, BeforeSetupEveryOptionIsAbsent)
{
    SetupArgv(0, nullptr);
    EXPECT_FALSE(HasARGV("batchmode"));
    EXPECT_TRUE(GetValuesForARGV("logfile").empty());
    EXPECT_EQ(GetFirstValueForARGV("logfile"), "");
    EXPECT_TRUE(IsInteractiveSession());
}

TEST_F(CommandLineTest, OptionsMatchWholeArgumentsIgnoringCase)
{
    struct Case
    {
        const char* argument;
        bool batchMode;
    };
    const Case cases[] = {
        {"-batchmode", true},  {"-BatchMode", true}, {"--batchmode", false}, {"-batchmode=1", false},
        {"/batchmode", false}, {"batchmode", false}, {"-batch", false},
    };
    for (const Case& c : cases)
    {
        Setup({c.argument});
        EXPECT_EQ(IsBatchMode(), c.batchMode) << c.argument;
        EXPECT_EQ(HasARGV("batchmode"), c.batchMode) << c.argument;
        EXPECT_EQ(HasARGV("BATCHMODE"), c.batchMode) << c.argument;
    }
}

TEST_F(CommandLineTest, ValuesRunToTheNextDashArgument)
{
    // The scan for "screen-width" stops at "-x", giving 800 and 600; the second "-screen-width"
    // and its 1 are not reached. "-logfile" is followed at once by another option, so it has no
    // values.
    Setup({"-screen-width", "800", "600", "-x", "-logfile", "-nolog", "-offset", "-5", "7", "-screen-width", "1"});
    EXPECT_EQ(Values("screen-width"), (std::vector<std::string>{"800", "600"}));
    EXPECT_TRUE(Values("logfile").empty());
    EXPECT_EQ(GetFirstValueForARGV("logfile"), "");
    // A negative number begins with "-" and ends the values.
    EXPECT_TRUE(Values("offset").empty());
    EXPECT_TRUE(Values("absent").empty());
    EXPECT_EQ(GetFirstValueForARGV("Screen-Width"), "800");
    // Here the option is the last argument, so the value loop starts at the count and ends at
    // once.
    Setup({"-last"});
    EXPECT_TRUE(Values("last").empty());
}

TEST_F(CommandLineTest, ProcessFlags)
{
    Setup({"-automated"});
    EXPECT_FALSE(IsBatchMode());
    EXPECT_FALSE(IsInteractiveSession());
    EXPECT_FALSE(ShouldRunNativeTests());
    Setup({"-runNativeTests", "-batchmode"});
    EXPECT_TRUE(ShouldRunNativeTests());
    EXPECT_FALSE(IsInteractiveSession());
    // Only the program path is left, which shows that each setup recomputes the flags instead of
    // keeping earlier ones.
    Setup({});
    EXPECT_TRUE(IsInteractiveSession());
}

TEST_F(CommandLineTest, StackTraceLogTypeIsMatchedExactly)
{
    struct Case
    {
        std::vector<const char*> args;
        int expected;
    };
    const Case cases[] = {
        {{"-stackTraceLogType", "None"}, kStackTraceLogNone},
        {{"-stackTraceLogType", "Full"}, kStackTraceLogFull},
        {{"-stacktracelogtype", "ScriptOnly"}, kStackTraceLogScriptOnly},
        {{"-stackTraceLogType", "full"}, kStackTraceLogScriptOnly},
        {{"-stackTraceLogType"}, kStackTraceLogScriptOnly},
        {{"-stackTraceLogType", "-None"}, kStackTraceLogScriptOnly},
    };
    for (const Case& c : cases)
    {
        // Reset for each case, since an unrecognised value changes nothing and the previous case's
        // type would carry over. The last three cases expect this preset to survive: "full"
        // differs in case, and a missing value or "-None" reads as an empty string.
        SetStackTraceLogType(kStackTraceLogScriptOnly);
        m_Args = c.args;
        m_Args.insert(m_Args.begin(), "player");
        SetupArgv(static_cast<int>(m_Args.size()), m_Args.data());
        EXPECT_EQ(GetStackTraceLogType(), c.expected) << (c.args.size() > 1 ? c.args[1] : "(no value)");
    }
}
