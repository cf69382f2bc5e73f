/*
 * Tests the once-only rule on local DebuggerPrompt objects with a message box that records its
 * text, so nothing waits for input and the process-wide prompt stays unused.
 */
#include "Runtime/Objects/DebuggerPrompt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> gShown;
void RecordingBox(const char* text, const char* caption)
{
    gShown.push_back(std::string(caption) + "|" + text);
}

class DebuggerPromptTest : public ::testing::Test
{
protected:
    void SetUp() override { gShown.clear(); }
    void TearDown() override { unsetenv("QUELT_GIVE_CHANCE_TO_ATTACH_DEBUGGER"); }
};

TEST_F(DebuggerPromptTest, AnEmptyValueStillShowsThePromptOnce)
{
    setenv("QUELT_GIVE_CHANCE_TO_ATTACH_DEBUGGER", "", 1);
    DebuggerPrompt prompt(RecordingBox);
    prompt.ShowOnce();
    prompt.ShowOnce();
    ASSERT_EQ(gShown.size(), 1u);
    EXPECT_EQ(gShown[0], "Debug|You can attach a debugger now if you want");
}

TEST_F(DebuggerPromptTest, WithoutTheVariableNothingIsShownEvenLater)
{
    unsetenv("QUELT_GIVE_CHANCE_TO_ATTACH_DEBUGGER");
    DebuggerPrompt prompt(RecordingBox);
    prompt.ShowOnce();
    // The first call used up the one chance although it found no variable, so setting it now must
    // change nothing.
    setenv("QUELT_GIVE_CHANCE_TO_ATTACH_DEBUGGER", "1", 1);
    prompt.ShowOnce();
    EXPECT_TRUE(gShown.empty()) << "the question is asked once per process";
}
} // namespace
