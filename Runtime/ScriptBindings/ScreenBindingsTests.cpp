#include "Runtime/ScriptBindings/ScreenBindings.h"

#include "Runtime/Mono/ScriptingRuntimeForTests.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A screen of fixed answers that keeps what scripts ask of it.
class FixedScreen final : public ScreenManager
{
public:
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    float GetDPI() const override { return 96.0f; }
    Resolution GetCurrentResolution() const override
    {
        Resolution r;
        r.width = 1920;
        r.height = 1080;
        r.refreshRate = 59;
        return r;
    }
    void GetResolutions(std::vector<Resolution>& out) const override
    {
        out.clear();
        for (int i = 0; i < m_ModeCount; ++i)
        {
            Resolution r;
            // Each mode has its own width, so a lost, repeated or misplaced element changes the
            // script's list.
            r.width = 640 + i;
            r.height = 480;
            r.refreshRate = 60;
            out.push_back(r);
        }
    }
    int GetSleepTimeout() const override { return m_Sleep; }
    // Keeps -1 and turns all other values into -2, so a test can tell that the script reads back
    // the manager's value and not its own.
    void SetSleepTimeout(int value) override { m_Sleep = value == -1 ? -1 : -2; }
    int m_Width = 800, m_Height = 600, m_Sleep = -1, m_ModeCount = 2;
};

class ScreenBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
        // The global points into the fixture, which is why TearDown has to clear it before the
        // fixture and its screen are gone.
        SetScreenManager(&m_Screen);
    }
    void TearDown() override { SetScreenManager(nullptr); }
    static std::string Call(const char* method, ScriptingArguments arguments = {})
    {
        return TestString(CallTestMethod("ScreenCalls", method, arguments));
    }
    FixedScreen m_Screen;
};

TEST_F(ScreenBindingsTest, ScriptsReadTheScreenManager)
{
    // The refresh rate 59 differs from the 60 of the listed modes, so the two sources cannot be
    // mixed up unnoticed.
    EXPECT_EQ(Call("Read"), "800x600|win|1920x1080@59|96|-1|1");
    EXPECT_EQ(Call("Resolutions"), "640x480@60;641x480@60;");
    m_Screen.m_ModeCount = 0;
    EXPECT_EQ(Call("Resolutions"), "");
    // Thousands of modes arrive whole: 640 .. 999 wide take 11 characters,
    // 1000 .. 3639 wide 12.
    m_Screen.m_ModeCount = 3000;
    // 360 * 11 + 2640 * 12 = 35640 characters.
    EXPECT_EQ(Call("Resolutions").size(), 360u * 11 + 2640u * 12);
}

// A request waits for the screen manager; full screen is only stored when
// it differs from what is pending (or current).
TEST_F(ScreenBindingsTest, RequestsArePendingUntilTheScreenAppliesThem)
{
    ScriptingArguments arguments;
    arguments.AddInt(1280);
    arguments.AddInt(720);
    arguments.AddBoolean(true);
    arguments.AddInt(60);
    // The script asks for 1280x720 and reads the size in the same call; the old 800x600 has to
    // come back.
    EXPECT_EQ(Call("RequestThenRead", arguments), "800x600");
    EXPECT_EQ(m_Screen.GetRequestedWidth(), 1280);
    EXPECT_EQ(m_Screen.GetRequestedHeight(), 720);
    EXPECT_EQ(m_Screen.GetRequestedFullscreen(), 1);
    EXPECT_EQ(m_Screen.GetRequestedRefreshRate(), 60);

    // Clears the pending request with -1 in all four fields, so the next call is compared with the
    // screen's own windowed state.
    m_Screen.RequestResolution(-1, -1, -1, -1);
    ScriptingArguments off;
    off.AddBoolean(false);
    Call("SetFullScreen", off);
    EXPECT_EQ(m_Screen.GetRequestedFullscreen(), -1) << "already windowed";
    ScriptingArguments on;
    on.AddBoolean(true);
    Call("SetFullScreen", on);
    EXPECT_EQ(m_Screen.GetRequestedFullscreen(), 1);
    Call("SetFullScreen", on);
    EXPECT_EQ(m_Screen.GetRequestedFullscreen(), 1);
}

TEST_F(ScreenBindingsTest, SleepTimeoutAndRotation)
{
    ScriptingArguments thirty;
    thirty.AddInt(30);
    EXPECT_EQ(Call("SleepAndRotation", thirty), "-2|0010|1");
    // The script still read 1 as the orientation in the line above while 4 waits as the request.
    EXPECT_EQ(m_Screen.GetRequestedOrientation(), 4) << "the request is kept, the orientation reported stays";
    ScriptingArguments never;
    never.AddInt(-1);
    EXPECT_EQ(Call("SleepAndRotation", never).substr(0, 3), "-1|");
}
} // namespace
