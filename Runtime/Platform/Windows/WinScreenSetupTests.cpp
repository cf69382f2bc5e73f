/*
 * Checks how the screen code picks and applies a resolution, and how input method messages become
 * text. Most tests install made-up monitors, a recording device and sometimes a scripted switch
 * backend, then drive the setup object directly or through the screen manager and compare window
 * rectangles, lists and stored preferences. The monitors must be installed before the lists are
 * read or a switch is made, since both depend on them. The input method tests at the end swap
 * their own input manager into the global context and feed window messages to the hook.
 */
#include "Runtime/Platform/Windows/ScreenManagerWin.h"

#include "Compat/Win32/Win32Ime.h"
#include "Compat/Win32/Win32Input.h"
#include "Runtime/GfxDevice/OpenGL/ContextGLForTests.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Platform/Windows/Input/InputEvent.h"
#include "Runtime/Platform/Windows/Input/InputManager.h"
#include "Runtime/Platform/Windows/ScreenLayoutForTests.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"

#include <string>
#include <utility>
#include <vector>

namespace
{
typedef ScreenLayoutTest WinScreenSetupTest;

std::vector<std::pair<int, int>> Sizes(WinScreenSetup& setup)
{
    return setup.GetResolutionSizes();
}

// Each rate is a pair of refresh rate and bits per pixel, so the default stands for 60 Hz at 32
// bits.
ResolutionModes Entry(int width, int height, std::vector<DisplayModeRate> rates = {{60, 32}})
{
    return {width, height, std::move(rates)};
}

// GDI (OpenGL, null): sizes below 512 x 384, depths below 15 bits and modes
// the driver refuses are left out; landscape before portrait, each by
// width then height, rates gathered per size.
TEST_F(WinScreenSetupTest, ModesAreFilteredAndSorted)
{
    // A mode is width, height, bits, then the rate as numerator and denominator. 640 x 380 fails
    // on height, 500 x 400 on width and the 1280 x 720 mode on its 8 bits, so each filter has a
    // mode that only it removes.
    MonitorForTests monitor = TestMonitor(0, 0, 1920, 1080, true,
                                          {{1024, 768, 32, 60, 1},
                                           {800, 600, 32, 60, 1},
                                           {768, 1024, 32, 60, 1},
                                           {640, 380, 32, 60, 1},
                                           {500, 400, 32, 60, 1},
                                           {1280, 720, 8, 60, 1},
                                           {1600, 900, 32, 60, 1},
                                           {1024, 768, 16, 75, 1},
                                           {1920, 1080, 32, 1, 1}});
    // Refusal goes by size: the 1600 x 900 mode would pass the other filters.
    monitor.refused = {{1600, 900}};
    UseMonitors({monitor});
    RecordingGfxDevice device(kGfxRendererNull);
    SetGfxDevice(&device);
    WinScreenSetup setup;
    testing::internal::CaptureStdout();
    const std::vector<std::pair<int, int>> sizes = Sizes(setup);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("desktop: 1920x1080 60Hz; virtual: 1920x1080 at 0,0"),
              std::string::npos);
    const std::vector<std::pair<int, int>> expected = {{800, 600}, {1024, 768}, {1920, 1080}, {768, 1024}};
    EXPECT_EQ(sizes, expected);
    const std::vector<ResolutionModes>& list = setup.GetResolutionList();
    // Entry 1 is 1024 x 768, listed twice above: 60 Hz at 32 bits and 75 Hz at 16 bits become two
    // rates of one size.
    ASSERT_EQ(list[1].rates.size(), 2u);
    EXPECT_EQ(list[1].rates[1].refreshRate, 75);
    EXPECT_EQ(list[1].rates[1].bitsPerPixel, 16);
    EXPECT_EQ(list[2].rates[0].refreshRate, 0) << "a reported 1 Hz is no rate";

    // Every mode refused: the desktop's own size stands alone.
    monitor.refused = {{1024, 768}, {800, 600}, {768, 1024}, {1920, 1080}, {1600, 900}};
    // The braces hold a copy of the monitor, so a change to it takes effect only when it is handed
    // over again.
    UseMonitors({monitor});
    WinScreenSetup fallback;
    testing::internal::CaptureStdout();
    const std::vector<std::pair<int, int>> alone = Sizes(fallback);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(alone, (std::vector<std::pair<int, int>>{{1920, 1080}}));
    ASSERT_EQ(fallback.GetResolutionList()[0].rates.size(), 1u);
    EXPECT_EQ(fallback.GetResolutionList()[0].rates[0].bitsPerPixel, 32);
}

// DXGI (Direct3D 11) lists every size of its one format, a zero
// denominator as rate 0; Direct3D 9 lists by format with its own numbers
// for the depths.
TEST_F(WinScreenSetupTest, DxgiAndDirect3D9ModeLists)
{
    MonitorForTests monitor =
        TestMonitor(0, 0, 1920, 1080, true, {{400, 300, 32, 60, 1}, {1920, 1080, 120, 2, 1}, {1280, 720, 32, 60, 0}});
    // Replaces the second mode with one whose rate is a real fraction: 120 over 2 has to be listed
    // as 60 Hz.
    monitor.modes[1] = {1920, 1080, 32, 120, 2};
    UseMonitors({monitor});
    {
        RecordingGfxDevice device(kGfxRendererD3D11);
        SetGfxDevice(&device);
        WinScreenSetup setup;
        testing::internal::CaptureStdout();
        EXPECT_EQ(Sizes(setup), (std::vector<std::pair<int, int>>{{400, 300}, {1280, 720}, {1920, 1080}}));
        testing::internal::GetCapturedStdout();
        // Entry 1 is 1280 x 720, whose denominator is 0; the rate becomes 0 and no division takes
        // place.
        EXPECT_EQ(setup.GetResolutionList()[1].rates[0].refreshRate, 0);
        EXPECT_EQ(setup.GetResolutionList()[2].rates[0].refreshRate, 60);
        EXPECT_EQ(setup.GetResolutionList()[2].rates[0].bitsPerPixel, 32);
        // The device lives on this block's stack, so it is taken out of global use before it goes.
        SetGfxDevice(nullptr);
    }
    // The 16-bit 800 x 600 mode comes before the 32-bit one here, yet the list must give the
    // 32-bit format first. 400 x 300, which DXGI kept, is dropped for Direct3D 9.
    monitor.modes = {{800, 600, 16, 60, 1}, {400, 300, 32, 60, 1}, {1024, 768, 32, 75, 1}, {800, 600, 32, 60, 1}};
    UseMonitors({monitor});
    RecordingGfxDevice device(kGfxRendererD3D9);
    SetGfxDevice(&device);
    WinScreenSetup setup;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Sizes(setup), (std::vector<std::pair<int, int>>{{800, 600}, {1024, 768}}));
    testing::internal::GetCapturedStdout();
    // X8R8G8B8 (22) before R5G6B5 (23).
    const std::vector<DisplayModeRate>& rates = setup.GetResolutionList()[0].rates;
    ASSERT_EQ(rates.size(), 2u);
    EXPECT_EQ(rates[0].bitsPerPixel, 22);
    EXPECT_EQ(rates[1].bitsPerPixel, 23);
    EXPECT_EQ(m_Prefs.GetInt("QueltSelectMonitor", -1), 0) << "the adapter is remembered";
}

TEST_F(WinScreenSetupTest, NearestEntryScores)
{
    UseMonitors({TestMonitor(0, 0, 1920, 1080, true)});
    WinScreenSetup setup;
    setup.SetResolutionListForTests({Entry(800, 600), Entry(1024, 768), Entry(1920, 1080), Entry(768, 1024)});
    // The score is the sum of the width and height differences, and the lowest wins: 1000 x 700
    // against 1024 x 768 gives 24 + 68 = 92. In a window, the entry as large as the desktop gets
    // 1048576 on top, so asking for exactly 1920 x 1080 still ends at entry 1 with 896 + 312 =
    // 1208. The portrait entry counts 16 times in full screen.
    const struct
    {
        int width, height;
        bool fullscreen;
        int entry;
        long long score;
        int best;
    } cases[] = {
        {1000, 700, false, 1, 92, 1},       {1000, 700, false, 2, 1300 + 1048576, 1},  {1000, 700, true, 2, 1300, 1},
        {1000, 700, true, 1, 92, 1},        {1000, 700, true, 3, (232 + 324) * 16, 1}, {1920, 1080, true, 2, 0, 2},
        {1920, 1080, false, 2, 1048576, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " fs " << c.fullscreen);
        EXPECT_EQ(setup.ScoreResolution(c.entry, c.width, c.height, c.fullscreen), c.score);
        EXPECT_EQ(setup.FindBestResolutionIndex(c.width, c.height, c.fullscreen), c.best);
    }
    // Larger than the desktop in full screen counts eight times.
    setup.SetResolutionListForTests({Entry(2560, 1440), Entry(800, 600)});
    // 2560 - 2500 = 60 and 1440 - 1400 = 40, so the score is 100 x 8 = 800.
    EXPECT_EQ(setup.ScoreResolution(0, 2500, 1400, true), (60 + 40) * 8);
    setup.SetResolutionListForTests({});
    // An empty list has no best entry, and callers must be ready for -1 as an index.
    EXPECT_EQ(setup.FindBestResolutionIndex(800, 600, false), -1);
}

TEST_F(WinScreenSetupTest, RefreshRateChoice)
{
    UseMonitors({TestMonitor(0, 0, 1920, 1080, true)});
    WinScreenSetup setup;
    // Set by hand, and chosen to lie exactly between the two rates of the first entry.
    setup.desktopRefreshRate = 59;
    setup.SetResolutionListForTests({Entry(1920, 1080, {{60, 32}, {58, 32}}),
                                     Entry(1280, 720, {{60, 16}, {60, 32}, {75, 32}}), Entry(800, 600, {})});
    // With no preferred rate, the desktop's 59 is one away from both 60 and 58, and 58 is
    // expected. In entry 1 a wish for 75 or 100 still gives 60 with the desktop at 59, although 75
    // is listed. Entry 2 has no rates, while 3 and -1 lie outside the list; all of them answer 0.
    const struct
    {
        int index, preferred, rate;
    } cases[] = {{0, 0, 58},   {0, 61, 60}, {0, 58, 58}, {1, 0, 60}, {1, 75, 60},
                 {1, 100, 60}, {2, 60, 0},  {3, 60, 0},  {-1, 60, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(setup.PickRefreshRate(c.index, c.preferred), c.rate) << c.index << " " << c.preferred;
}

// The window's style by mode; a child window keeps its own.
TEST_F(WinScreenSetupTest, WindowStyles)
{
    UseMonitors({TestMonitor(0, 0, 1920, 1080, true)});
    // The frame has neither a sizing border nor a maximize box. The start styles below carry such
    // bits, which the call must remove and not merely add to.
    const DWORD windowed = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    const struct
    {
        bool fullscreen, popupOption, multiDisplay;
        DWORD start, expected;
    } cases[] = {
        {false, false, false, WS_POPUP | WS_THICKFRAME, windowed},
        {true, false, false, windowed | WS_MAXIMIZEBOX, WS_POPUP},
        {false, true, false, windowed, WS_POPUP},
        {false, false, true, windowed, WS_POPUP | WS_VISIBLE},
    };
    for (const auto& c : cases)
    {
        // A new window for each row, so that no style bits carry over from the previous mode.
        HWND window = MakeWindow(100, 100, c.start);
        WinScreenSetup setup;
        setup.SetWindow(window);
        gPopupWindow = c.popupOption;
        setup.multiDisplay = c.multiDisplay;
        setup.ApplyWindowStyle(c.fullscreen);
        EXPECT_EQ(DWORD(GetWindowLongA(window, GWL_STYLE)), c.expected) << c.fullscreen << c.popupOption;
        DestroyWindow(window);
    }
    // A global, so it has to be put back before the child window is tested.
    gPopupWindow = false;
    HWND parent = MakeWindow(200, 200);
    HWND child =
        CreateWindowExW(0, u"ContextGLTestWindow", u"", WS_CHILD, 0, 0, 50, 50, parent, nullptr, nullptr, nullptr);
    WinScreenSetup setup;
    setup.SetWindow(child);
    // Full screen would turn a top-level window into a popup; the child must come out with
    // WS_CHILD alone.
    setup.ApplyWindowStyle(true);
    EXPECT_EQ(DWORD(GetWindowLongA(child, GWL_STYLE)), WS_CHILD);
    // The child goes first, because destroying the parent would destroy it as well and leave a
    // dead handle here.
    DestroyWindow(child);
    DestroyWindow(parent);
}

// Placement: centred on the selected monitor, or on the virtual screen
// when a window does not fit its monitor; exclusive full screen at the
// desktop's origin.
TEST_F(WinScreenSetupTest, WindowPlacement)
{
    UseMonitors({TestMonitor(-1920, 0, 1920, 1080, false), TestMonitor(0, 0, 1280, 1024, true),
                 TestMonitor(1280, 0, 1920, 1200, false)});
    // Centring takes half of the spare room on each side: 800 x 600 on the 1280 x 1024 primary
    // starts at (480 / 2, 424 / 2) = (240, 212). A full-screen window ignores the requested size
    // and covers the selected monitor. The exclusive row names monitor 2 but is expected centred
    // on the primary: (1280 - 640) / 2 = 320 and (1024 - 480) / 2 = 272.
    const struct
    {
        int monitorOption;
        int width, height;
        bool fullscreen, exclusive;
        RECT expected;
    } cases[] = {
        {-1, 800, 600, false, false, {240, 212, 1040, 812}},
        {2, 800, 600, false, false, {1280 + 560, 300, 1280 + 1360, 900}},
        // 1500 x 1100 on the 1280 x 1024 monitor: the virtual screen is
        // 5120 x 1200 from -1920.
        {-1, 1500, 1100, false, false, {-1920 + 1810, 50, -1920 + 3310, 1150}},
        {0, 800, 600, true, false, {-1920, 0, 0, 1080}},
        {2, 640, 480, true, true, {320, 272, 960, 752}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " on " << c.monitorOption);
        gMonitorOption = c.monitorOption;
        HWND window = MakeWindow(10, 10);
        WinScreenSetup setup;
        setup.SetWindow(window);
        setup.PositionWindow(c.width, c.height, c.fullscreen, c.exclusive);
        RECT rect = {};
        GetWindowRect(window, &rect);
        EXPECT_EQ(rect.left, c.expected.left);
        EXPECT_EQ(rect.top, c.expected.top);
        EXPECT_EQ(rect.right, c.expected.right);
        EXPECT_EQ(rect.bottom, c.expected.bottom);
        // The window was made without asking for visibility, so positioning has to show it too.
        EXPECT_TRUE(IsWindowVisible(window));
        DestroyWindow(window);
    }
}

// A full-screen window without mode change covers the monitor and shows the
// image letterboxed inside it.
TEST_F(WinScreenSetupTest, FullScreenWindowLetterboxes)
{
    UseMonitors({TestMonitor(0, 0, 1920, 1200, true)});
    ScreenSwitchBackends backends;
    // Accepts every switch and leaves its out values alone, so the test depends only on the view
    // rectangle worked out around it.
    backends.d3d11 = [](GfxDevice&, HWND, int, int, int, int, int, bool, bool, int, int, int*, int*, int*, int*)
    { return true; };
    SetScreenSwitchBackends(backends);
    RecordingGfxDevice device(kGfxRendererD3D11);
    SetGfxDevice(&device);
    // The image grows until one side meets the monitor, and the rest is split evenly. 1280 x 720
    // becomes 1920 x 1080 with (1200 - 1080) / 2 = 60 above; 1024 x 1024 becomes 1200 x 1200 with
    // (1920 - 1200) / 2 = 360 to the left.
    const struct
    {
        int width, height;
        int view[4];
    } cases[] = {
        {1280, 720, {0, 60, 1920, 1080}}, {1024, 1024, {360, 0, 1200, 1200}}, {1920, 1200, {0, 0, 1920, 1200}}};
    for (const auto& c : cases)
    {
        HWND window = MakeWindow(100, 100);
        WinScreenSetup setup;
        setup.SetWindow(window);
        int color = 4, front = 4, depth = 4, samples = 0;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(setup.SwitchResolution(kGfxRendererD3D11, c.width, c.height, true, false, false, 0, &color, &front,
                                           &depth, &samples));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(setup.windowWidth, 1920);
        EXPECT_EQ(setup.windowHeight, 1200);
        EXPECT_EQ(setup.renderWidth, c.width);
        EXPECT_EQ(setup.viewLeft, c.view[0]);
        EXPECT_EQ(setup.viewTop, c.view[1]);
        EXPECT_EQ(setup.viewWidth, c.view[2]);
        EXPECT_EQ(setup.viewHeight, c.view[3]);
        // The scale leads from window pixels back to rendered ones: 1280 / 1920 is about 0.67 in
        // the first row.
        EXPECT_FLOAT_EQ(setup.viewScaleX, float(c.width) / float(c.view[2]));
        EXPECT_FLOAT_EQ(setup.viewScaleY, float(c.height) / float(c.view[3]));
        RECT rect = {};
        GetWindowRect(window, &rect);
        EXPECT_EQ(rect.right - rect.left, 1920);
        DestroyWindow(window);
    }
}

// What one call of ScriptedD3D11 was asked for, kept in call order so that a test can check the
// whole fallback chain.
struct Attempt
{
    int width, height;
    bool exclusive, stereo;
    int windowWidth;
};
std::vector<Attempt> gAttempts;
// How many further calls fail. At 0 each call succeeds, and a number larger than the chain is long
// makes every attempt fail. It keeps its value between tests, so a test sets it before switching.
int gFailuresLeft = 0;

bool ScriptedD3D11(GfxDevice&, HWND, int windowWidth, int, int width, int height, int, bool exclusive, bool stereo, int,
                   int, int*, int*, int*, int* samples)
{
    // The attempt is recorded before the outcome is decided, so failed ones are listed as well.
    // The sample count is written either way, and a test can look for that 2 further on.
    gAttempts.push_back({width, height, exclusive, stereo, windowWidth});
    *samples = 2;
    if (gFailuresLeft == 0)
        return true;
    --gFailuresLeft;
    return false;
}

// Exclusive full screen whose modes all fail, with stereo: the start entry
// and every lower one, the same without stereo, one windowed attempt, then
// the end; each failure is a detail line of the fatal error.
TEST_F(WinScreenSetupTest, FallbackChainWalksDownThenDropsStereoThenFullScreen)
{
    UseMonitors({TestMonitor(0, 0, 1920, 1080, true)});
    ScreenSwitchBackends backends;
    backends.d3d11 = &ScriptedD3D11;
    SetScreenSwitchBackends(backends);
    RecordingGfxDevice device(kGfxRendererD3D11);
    SetGfxDevice(&device);
    HWND window = MakeWindow(100, 100);
    WinScreenSetup setup;
    setup.SetWindow(window);
    // The monitor the switch stores for full screen: the list stays.
    m_Prefs.SetInt("QueltSelectMonitor", 0);
    setup.SetResolutionListForTests({Entry(800, 600), Entry(1024, 768), Entry(1280, 720), Entry(1920, 1080)});
    // Removed again so that the value checked after the switch must have been written by the
    // switch itself.
    m_Prefs.DeleteKey("QueltSelectMonitor");
    gAttempts.clear();
    gFailuresLeft = 1000;
    int color = 4, front = 4, depth = 4, samples = 0;
    testing::internal::CaptureStdout();
    const bool switched =
        setup.SwitchResolution(kGfxRendererD3D11, 1280, 720, true, true, true, 60, &color, &front, &depth, &samples);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(switched);

    const std::vector<std::pair<int, int>> entries = {{1280, 720}, {1024, 768}, {800, 600}};
    // Three entries with stereo, the same three without and one windowed attempt make 7. The 1920
    // x 1080 entry lies above the start and is never tried.
    ASSERT_EQ(gAttempts.size(), 7u);
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < 3; ++i)
        {
            const Attempt& a = gAttempts[pass * 3 + i];
            EXPECT_EQ(std::make_pair(a.width, a.height), entries[i]) << pass << " " << i;
            EXPECT_EQ(a.stereo, pass == 0);
            EXPECT_TRUE(a.exclusive);
        }
    // The windowed attempt keeps the caller's exclusive value, at the start
    // entry's size.
    EXPECT_EQ(gAttempts[6].width, 1280);
    EXPECT_FALSE(gAttempts[6].stereo);
    EXPECT_FALSE(setup.fullscreen);
    EXPECT_EQ(m_Prefs.GetInt("QueltSelectMonitor", -1), 0) << "full screen goes to the window's monitor";
    const QueltStr details = GetFatalErrorDetails();
    // The searched text runs on into the second pass, which shows that the lines keep their order.
    // Its last piece stops at "failed", so it matches however that line goes on.
    EXPECT_NE(details.find("Switching to resolution 1280x720 failed, trying lower one\r\n"
                           "Switching to resolution 1024x768 failed, trying lower one\r\n"
                           "Switching to resolution 800x600 failed, trying lower one\r\n"
                           "Switching to resolution 1280x720 failed"),
              QueltStr::npos)
        << details;
    EXPECT_NE(details.find("All resolution switches have failed"), QueltStr::npos);
    DestroyWindow(window);
}

// Through the screen manager: a switch that succeeds only windowed
// publishes (and stores) what it got; one that never succeeds ends the
// process.
TEST_F(WinScreenSetupTest, FallbackPublishesWhatSucceededAndTheEndIsFatal)
{
    UseMonitors({TestMonitor(0, 0, 1920, 1080, true, {{1280, 720, 32, 60, 1}, {1920, 1080, 32, 60, 1}})});
    ScreenSwitchBackends backends;
    backends.d3d11 = &ScriptedD3D11;
    SetScreenSwitchBackends(backends);
    RecordingGfxDevice device(kGfxRendererD3D11);
    SetGfxDevice(&device);
    HWND window = MakeWindow(100, 100);
    {
        ScreenManagerWin screen;
        screen.SetWindow(window);
        gAttempts.clear();
        // Without player settings full screen is a window over the monitor:
        // its one attempt fails, the windowed one succeeds.
        gFailuresLeft = 1;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(screen.SetResolutionImmediate(1280, 720, true, 0));
        testing::internal::GetCapturedStdout();
        // One failed full-screen attempt and one windowed success: without exclusive mode there is
        // no walk through lower entries.
        EXPECT_EQ(gAttempts.size(), 2u);
        EXPECT_FALSE(screen.IsFullscreen());
        EXPECT_EQ(m_Prefs.GetInt("Screenmanager Resolution Width", -1), 1280);
        EXPECT_EQ(m_Prefs.GetInt("Screenmanager Resolution Height", -1), 720);
        // The stored mode is what was reached, not the full screen that was asked for.
        EXPECT_EQ(m_Prefs.GetInt("Screenmanager Is Fullscreen mode", -1), 0);
        // The backend's reported sample count has to come through to the device's screen
        // statistics.
        EXPECT_EQ(device.GetFrameStats().screen.samples, 2);
    }
    gFailuresLeft = 1000;
    // In this style the child process starts the test program afresh and runs this test from the
    // top, so the steps above must also work when repeated there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The process must end with code 1 and write the message to standard error, which is where the
    // framework looks for it.
    EXPECT_EXIT(
        {
            ScreenManagerWin screen;
            screen.SetWindow(window);
            screen.SetResolutionImmediate(1280, 720, true, 0);
        },
        testing::ExitedWithCode(1), "Couldn't switch to requested monitor resolution");
    DestroyWindow(window);
}

// Script requests wait for the next frame; a full-screen-only request is
// applied on its own.
TEST_F(WinScreenSetupTest, RequestedResolutionIsAppliedOncePerFrame)
{
    UseMonitors({TestMonitor(0, 0, 1920, 1080, true)});
    RecordingGfxDevice device(kGfxRendererD3D11);
    SetGfxDevice(&device);
    HWND window = MakeWindow(100, 100);
    ScreenManagerWin screen;
    screen.SetWindow(window);
    testing::internal::CaptureStdout();
    // Asks for full screen, which the next call overrides before anything is applied: the last
    // request wins, and the switch ends up windowed.
    screen.RequestResolution(800, 600, 1, -1);
    screen.SetRequestedFullscreen(false);
    EXPECT_TRUE(screen.ApplyRequestedResolution());
    EXPECT_EQ(screen.GetWidth(), 800);
    EXPECT_FALSE(screen.IsFullscreen());
    // -1 means nothing is pending; applying a request has to reset each part it used.
    EXPECT_EQ(screen.GetRequestedWidth(), -1);
    EXPECT_EQ(screen.GetRequestedFullscreen(), -1);
    EXPECT_FALSE(screen.ApplyRequestedResolution()) << "nothing left pending";

    // Width without height is no usable size, so only the full-screen part can be carried out, at
    // the current 800.
    screen.RequestResolution(640, -1, 1, -1);
    EXPECT_TRUE(screen.ApplyRequestedResolution()) << "the full-screen part alone";
    EXPECT_TRUE(screen.IsFullscreen());
    EXPECT_EQ(screen.GetWidth(), 800);
    EXPECT_EQ(screen.GetRequestedWidth(), 640) << "a width without height stays pending";
    testing::internal::GetCapturedStdout();
    DestroyWindow(window);
}

// The cursor: shown outside the view while windowed; a lock only while
// allowed; the sleep timeout has two values.
TEST_F(WinScreenSetupTest, CursorAndSleepTimeout)
{
    UseMonitors({TestMonitor(0, 0, 1920, 1080, true)});
    HWND window = MakeWindow(100, 80);
    // Fixes the rectangle at (10, 20) with 100 x 80, from which the locked cursor position below
    // is worked out.
    SetWindowPos(window, nullptr, 10, 20, 100, 80, 0);
    ScreenManagerWin screen;
    screen.SetWindow(window);
    // ShowCursor returns the display counter after its change. Raising it and subtracting 1 reads
    // the old value, and the call that lowers it again keeps the reading from having an effect;
    // the same pair is used below.
    const int before = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    screen.SetShowCursor(false);
    EXPECT_EQ(ShowCursor(TRUE) - 1, before) << "outside the view the cursor stays";
    ShowCursor(FALSE);
    // The hidden state requested earlier is applied only now, and lowers the counter by exactly
    // one.
    screen.SetCursorInsideWindow(true);
    EXPECT_EQ(ShowCursor(TRUE) - 1, before - 1);
    ShowCursor(FALSE);

    screen.SetAllowCursorLock(false);
    screen.SetCursorLockState(kCursorLocked);
    // The refused request is not remembered as the state, so it has to be made again once locking
    // is allowed.
    EXPECT_EQ(screen.GetCursorLockState(), 0);
    screen.SetAllowCursorLock(true);
    screen.SetCursorLockState(kCursorLocked);
    EXPECT_EQ(screen.GetCursorLockState(), 1);
    POINT cursor = {};
    GetCursorPos(&cursor);
    // Locking moves the cursor to the window's centre: 10 + 100 / 2 = 60 and 20 + 80 / 2 = 60.
    EXPECT_EQ(cursor.x, 60);
    EXPECT_EQ(cursor.y, 60);
    // A value outside the known states is stored and returned as it is.
    screen.SetCursorLockState(7);
    EXPECT_EQ(screen.GetCursorLockState(), 7);

    // A number of seconds is not kept: 30 reads back as -2, while -1 stays -1.
    screen.SetSleepTimeout(30);
    EXPECT_EQ(screen.GetSleepTimeout(), -2);
    screen.SetSleepTimeout(-1);
    EXPECT_EQ(screen.GetSleepTimeout(), -1);
    DestroyWindow(window);
}

// Layouts of no size or of thousands of modes: the list stays bounded and
// a switch still has a rectangle.
TEST_F(WinScreenSetupTest, DegenerateLayouts)
{
    RecordingGfxDevice device(kGfxRendererD3D11);
    SetGfxDevice(&device);
    MonitorForTests huge = TestMonitor(0, 0, 1920, 1080, true);
    huge.modes.clear();
    // The width grows with every step, so all 20000 sizes differ and merging equal ones cannot
    // shorten the list. A mode of no size is added at the end.
    for (int i = 0; i < 20000; ++i)
        huge.modes.push_back({512 + i, 384 + i % 7, 32, 60 + i % 3, 1});
    huge.modes.push_back({0, 0, 32, 60, 1});
    // Capturing starts before the layout is installed, so that a message about the cut is caught
    // wherever it is written.
    testing::internal::CaptureStderr();
    UseMonitors({huge});
    testing::internal::CaptureStdout();
    WinScreenSetup setup;
    EXPECT_EQ(Sizes(setup).size(), kMaxResolutionSizes);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Display layout cut"), std::string::npos);

    // No monitor at all.
    UseMonitors({});
    EXPECT_EQ(GetDisplayCount(), 0);
    HWND window = MakeWindow(100, 100);
    ScreenManagerWin screen;
    screen.SetWindow(window);
    testing::internal::CaptureStdout();
    // Without a monitor there is nothing to fit into or centre on; the switch still has to succeed
    // at the size asked for.
    EXPECT_TRUE(screen.SetResolutionImmediate(800, 600, false, 0));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(screen.GetWidth(), 800) << "a virtual screen of no size limits nothing";
    std::vector<Resolution> list;
    screen.GetResolutions(list);
    // The list is never empty, so code that takes its first entry keeps working without a display.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].width, 640) << "the display reports no size: a safe default";
    DestroyWindow(window);
}

// The input method's committed text arrives whole: characters above U+FFFF
// keep both halves of their pair.
class ImeHookTest : public ScreenLayoutTest
{
protected:
    // The base fixture comes first, then the object model and the class, because the input manager
    // can only be produced after them. The manager in place before is remembered for TearDown, and
    // the event queue is emptied so that no earlier events count.
    void SetUp() override
    {
        ScreenLayoutTest::SetUp();
        EnsureObjectModelForTests();
        InputManager::InitializeClass();
        m_Saved = GetManagerPtrFromContext(ManagerContext::kInputManager);
        m_Manager =
            static_cast<InputManager*>(Object::Produce(ClassID(InputManager), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(ManagerContext::kInputManager, m_Manager);
        GetInputEventQueue().Clear();
        m_Window = MakeWindow(100, 100);
    }
    // The saved manager goes back into the context before the test's own is destroyed, so the
    // context never points at a dead object. The base fixture is taken down last.
    void TearDown() override
    {
        DestroyWindow(m_Window);
        ResetImeForTests();
        SetManagerInContext(ManagerContext::kInputManager, m_Saved);
        DestroySingleObject(m_Manager);
        GetInputEventQueue().Clear();
        ScreenLayoutTest::TearDown();
    }
    // Not owned: whatever was in the context before, possibly null.
    Object* m_Saved = nullptr;
    // Owned by the fixture, which produces it in SetUp and destroys it in TearDown.
    InputManager* m_Manager = nullptr;
    HWND m_Window = nullptr;
};

TEST_F(ImeHookTest, CommittedTextKeepsSurrogatePairs)
{
    // The input is UTF-16 and the typed text UTF-8, so U+1F600, the pair D83D DE00, becomes the
    // four bytes F0 9F 98 80. A high half without its partner is dropped and its neighbours stay.
    // The literal is split before "b", which would otherwise be read as another digit of the \x80
    // escape.
    const struct
    {
        const char* name;
        std::u16string result;
        const char* typed;
    } cases[] = {
        {"plain", u"ab", "ab"},
        {"kana", u"\u304b\u306a", "\xE3\x81\x8B\xE3\x81\xAA"},
        {"above U+FFFF", u"a\U0001F600b",
         "a\xF0\x9F\x98\x80"
         "b"},
        {"lone high half", std::u16string(u"x") + char16_t(0xD83D) + u"y", "xy"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The string outlives a message, so it is emptied to let each row see its own text only.
        m_Manager->GetInputString().clear();
        SetImeStringsForTests(m_Window, u"", c.result);
        // Starts at a value other than 0, so the check below shows that a handled message also
        // sets its result.
        LRESULT result = 7;
        EXPECT_TRUE(HandleImeMessage(m_Window, WM_IME_COMPOSITION, 0, LPARAM(GCS_RESULTSTR), &result));
        EXPECT_EQ(result, 0);
        EXPECT_EQ(std::string(m_Manager->GetInputString().c_str()), c.typed);
    }
}

TEST_F(ImeHookTest, CompositionStartClickAndNotifications)
{
    // True means that the hook has dealt with the message, false that it goes on to the window's
    // normal handling.
    LRESULT result = 7;
    EXPECT_TRUE(HandleImeMessage(m_Window, WM_IME_STARTCOMPOSITION, 0, 0, &result));
    SetImeStringsForTests(m_Window, u"\U0001F600", u"");
    EXPECT_TRUE(HandleImeMessage(m_Window, WM_IME_COMPOSITION, 0, LPARAM(GCS_COMPSTR), &result));
    EXPECT_EQ(std::string(m_Manager->GetCompositionString().c_str()), "\xF0\x9F\x98\x80");
    // A click commits the composition as typed text and closes the method.
    m_Manager->GetInputString().clear();
    // False although text was committed: the click itself still has to reach the window.
    EXPECT_FALSE(HandleImeMessage(m_Window, WM_LBUTTONDOWN, 0, 0, &result));
    EXPECT_EQ(std::string(m_Manager->GetInputString().c_str()), "\xF0\x9F\x98\x80");
    EXPECT_FALSE(ImmGetOpenStatus(ImmGetContext(m_Window)));
    // The end message clears the composition, so text already committed by the click is not shown
    // as pending any more.
    EXPECT_FALSE(HandleImeMessage(m_Window, WM_IME_ENDCOMPOSITION, 0, 0, &result));
    EXPECT_TRUE(m_Manager->GetCompositionString().empty());
    // A candidate list notification reaches the default procedure in a
    // window.
    EXPECT_FALSE(HandleImeMessage(m_Window, WM_IME_NOTIFY, 3, 0, &result));
    // Sets the native conversion mode first, as the notification carries no mode itself; the hook
    // has to ask for it before it can mark the method as selected.
    SetImeStringsForTests(m_Window, u"", u"", IME_CMODE_NATIVE);
    EXPECT_FALSE(HandleImeMessage(m_Window, WM_IME_NOTIFY, IMN_SETCONVERSIONMODE, 0, &result));
    EXPECT_TRUE(m_Manager->GetIMEIsSelected());
}
} // namespace
