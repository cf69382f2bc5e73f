#include "Runtime/GfxDevice/ScreenManager.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A platform screen that records what the base asks of it.
class FakeScreen : public ScreenManager
{
public:
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    Resolution GetCurrentResolution() const override { return {width, height, refreshRate}; }
    bool SetResolutionImmediate(int w, int h, bool fullscreen, int rate) override
    {
        switches.push_back(std::to_string(w) + "x" + std::to_string(h) + (fullscreen ? " full" : " window") + " @" +
                           std::to_string(rate));
        return true;
    }
    bool GetShowCursor() const override { return visible; }
    void SetShowCursor(bool show) override { shows.push_back(show); }
    int GetCursorLockState() const override { return lockState; }
    void SetCursorLockState(int state) override { lockState = state; }
    void SetFullscreenFlag(bool f) { SetIsFullscreenFlag(f); }

    int width = 800;
    int height = 600;
    int refreshRate = 75;
    bool visible = true;
    int lockState = kCursorLockNone;
    std::vector<std::string> switches;
    std::vector<bool> shows;
};

TEST(ScreenManagerTest, ApplyingARequestFillsTheMissingValuesFromTheCurrentState)
{
    struct Case
    {
        int width, height, fullscreen, refreshRate;
        const char* expected;
    } cases[] = {
        {1024, -1, -1, -1, "1024x600 full @75"},
        {-1, 720, -1, 60, "800x720 full @60"},
        {-1, -1, 0, -1, "800x600 window @75"},
        {640, 480, 1, 30, "640x480 full @30"},
    };
    for (const Case& c : cases)
    {
        FakeScreen screen;
        screen.SetFullscreenFlag(true);
        screen.RequestResolution(c.width, c.height, c.fullscreen, c.refreshRate);
        EXPECT_TRUE(screen.ApplyRequestedResolution());
        EXPECT_EQ(screen.switches, std::vector<std::string>{c.expected}) << c.expected;
        // The request is spent.
        EXPECT_EQ(screen.GetRequestedWidth(), -1);
        EXPECT_EQ(screen.GetRequestedFullscreen(), -1);
        EXPECT_FALSE(screen.ApplyRequestedResolution());
        EXPECT_EQ(screen.switches.size(), 1u);
    }
}

TEST(ScreenManagerTest, RequestedFullscreenLeavesTheOtherRequestsAndWaitsForTheApply)
{
    FakeScreen screen;
    screen.RequestResolution(1280, 720, -1, -1);
    screen.SetRequestedFullscreen(true);
    EXPECT_EQ(screen.GetRequestedWidth(), 1280);
    EXPECT_EQ(screen.GetRequestedFullscreen(), 1);
    EXPECT_TRUE(screen.switches.empty());
    screen.ApplyRequestedResolution();
    EXPECT_EQ(screen.switches, std::vector<std::string>{"1280x720 full @75"});
}

TEST(ScreenManagerTest, SetFullscreenSwitchesOnlyOnAChange)
{
    FakeScreen screen;
    screen.SetFullscreen(false);
    EXPECT_TRUE(screen.switches.empty());
    screen.SetFullscreen(true);
    EXPECT_EQ(screen.switches, std::vector<std::string>{"800x600 full @75"});
}

TEST(ScreenManagerTest, CursorInsideWindowShowsTheCursorOnlyWhenVisibleAndNotLocked)
{
    struct Case
    {
        bool visible;
        int lockState;
        bool shown;
    } cases[] = {
        {true, kCursorLocked, false},
        {true, kCursorLockNone, true},
        {true, kCursorConfined, true},
        {false, kCursorLockNone, false},
    };
    for (const Case& c : cases)
    {
        FakeScreen screen;
        screen.visible = c.visible;
        screen.lockState = c.lockState;
        screen.SetCursorInsideWindow(true);
        EXPECT_TRUE(screen.GetCursorInsideWindow());
        EXPECT_EQ(screen.shows, std::vector<bool>{c.shown}) << c.visible << " " << c.lockState;
    }
}

TEST(ScreenManagerTest, DisallowingCursorLockReleasesTheCursor)
{
    FakeScreen screen;
    screen.lockState = kCursorConfined;
    screen.SetAllowCursorLock(false);
    EXPECT_FALSE(screen.GetAllowCursorLock());
    EXPECT_EQ(screen.lockState, kCursorLockNone);
    // Even when none was locked, the release is asked for.
    screen.lockState = 7;
    screen.SetAllowCursorLock(false);
    EXPECT_EQ(screen.lockState, kCursorLockNone);
}

TEST(ScreenManagerTest, AFreshScreenHasTheBaseAnswers)
{
    FakeScreen screen;
    EXPECT_EQ(screen.GetScreenOrientation(), 1);
    EXPECT_EQ(screen.GetAllowedOrientations(), 0u);
    screen.RequestOrientation(3);
    EXPECT_EQ(screen.GetScreenOrientation(), 1);
    EXPECT_EQ(screen.GetRequestedOrientation(), 3);
    screen.SetAllowedOrientations(kAutorotatePortrait | kAutorotateLandscapeRight, true);
    screen.SetAllowedOrientations(kAutorotatePortrait, false);
    EXPECT_EQ(screen.GetAllowedOrientations(), uint32_t(kAutorotateLandscapeRight));
    EXPECT_EQ(screen.GetSleepTimeout(), -1);
    EXPECT_EQ(screen.GetDPI(), 0.0f);
    EXPECT_FALSE(screen.IsFullscreen());
    std::vector<Resolution> resolutions(1);
    screen.GetResolutions(resolutions);
    EXPECT_TRUE(resolutions.empty());
    Resolution into;
    EXPECT_EQ(screen.GetCurrentResolutionInto(into).refreshRate, 75);
}

TEST(ScreenManagerTest, FindClosestResolutionTakesTheFirstOnTies)
{
    const std::vector<Resolution> modes = {{1280, 800, 60}, {1360, 720, 60}, {1920, 1080, 60}};
    struct Case
    {
        int width, height, expected;
    } cases[] = {{1280, 720, 0}, {1900, 1000, 2}, {1360, 730, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(FindClosestResolution(modes, c.width, c.height), c.expected) << c.width << "x" << c.height;
    EXPECT_EQ(FindClosestResolution({}, 640, 480), -1);
}

FakeScreen* gMadeScreen = nullptr;
ScreenManager* MakeFakeScreen()
{
    gMadeScreen = new FakeScreen();
    return gMadeScreen;
}

TEST(ScreenManagerTest, TheGlobalScreenIsTheFactorysOrTheHeadlessOne)
{
    ASSERT_EQ(GetScreenManagerPtr(), nullptr);
    EXPECT_EQ(GetScreenManager().GetWidth(), 0);
    EXPECT_FALSE(GetScreenManager().ApplyRequestedResolution());

    SetScreenManagerFactory(&MakeFakeScreen);
    ScreenManager& made = CreateScreenManager();
    EXPECT_EQ(&made, gMadeScreen);
    EXPECT_EQ(&GetScreenManager(), gMadeScreen);
    EXPECT_EQ(GetScreenManager().GetWidth(), 800);
    DestroyScreenManager();
    SetScreenManagerFactory(nullptr);
    EXPECT_EQ(GetScreenManagerPtr(), nullptr);

    // Without a factory a headless screen is made.
    CreateScreenManager();
    ASSERT_NE(GetScreenManagerPtr(), nullptr);
    EXPECT_EQ(GetScreenManager().GetHeight(), 0);
    DestroyScreenManager();
}
} // namespace
