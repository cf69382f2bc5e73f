/*
 * Checks the window procedure and the message loop against a real window whose surroundings are
 * test doubles that record their calls. One fixture sends single messages straight to the
 * procedure and compares its answer, the recorded calls and the process flags. The other runs the
 * real loop, which returns only on a quit message, so each of its tests needs something that posts
 * one. Flags, the window and the queue outlive a single case, so tests with a case table put them
 * back or drain them between rounds.
 */
#include "Runtime/Platform/Windows/PlayerMessageLoop.h"

#include "Runtime/Platform/Windows/PlayerWindowForTests.h"
#include "Runtime/Platform/Windows/SingleInstance.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace
{
// Handled by the loop fixture's dispatch hook and never passed on to the window there.
constexpr UINT kWakeUp = WM_USER + 1;
// Bit 29 of a key message's lParam: Alt was held down.
constexpr LPARAM kAltContext = LPARAM(1) << 29;
constexpr LPARAM kRepeat = LPARAM(1) << 30;

// Starts each test with an open player window; most of the tests read the flags and recorded calls
// right after a message was sent.
class PlayerWndProcTest : public PlayerWindowTestBase
{
protected:
    void SetUp() override
    {
        PlayerWindowTestBase::SetUp();
        ASSERT_NE(CreatePlayerWindow(), nullptr);
    }
    // The window belongs to this thread, so the procedure runs before the call returns and its
    // answer comes back directly. The handle is read at each call, so after a close a new window
    // has to be created first.
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return SendMessageW(gMainWindow, message, wParam, lParam);
    }
    // Looks at what the input hook recorded. It can be true only for messages sent while the
    // player was running, because DefaultHandling skips the hook otherwise.
    bool ReachedDefault(UINT message) const
    {
        for (UINT m : player.inputMessages)
            if (m == message)
                return true;
        return false;
    }
    // Dispatches whatever comes before the quit and takes the quit itself off the queue, so it
    // cannot end a later wait. The code is left as it was when no quit is found.
    bool QuitPosted(int* code = nullptr)
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
            if (message.message == WM_QUIT)
            {
                if (code)
                    *code = int(message.wParam);
                return true;
            }
            DispatchMessageW(&message);
        }
        return false;
    }
};

// Both answers are given before the default handling, so the input hook must not see either
// message.
TEST_F(PlayerWndProcTest, BackgroundIsNeverErasedAndWindowPositionChangesStopHere)
{
    EXPECT_EQ(Send(WM_ERASEBKGND), 1);
    EXPECT_EQ(Send(WM_WINDOWPOSCHANGING), 0);
    EXPECT_FALSE(ReachedDefault(WM_ERASEBKGND));
    EXPECT_FALSE(ReachedDefault(WM_WINDOWPOSCHANGING));
}

TEST_F(PlayerWndProcTest, TheBorderCannotMakeTheWindowSmallerThan128)
{
    // The minimum starts below 128 in both directions, so the expected values can only come from
    // the procedure; the maximum has to pass through unchanged.
    MINMAXINFO info = {};
    info.ptMinTrackSize = {10, 20};
    info.ptMaxTrackSize = {4000, 3000};
    Send(WM_GETMINMAXINFO, 0, LPARAM(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 128);
    EXPECT_EQ(info.ptMinTrackSize.y, 128);
    EXPECT_EQ(info.ptMaxTrackSize.x, 4000);
    EXPECT_TRUE(ReachedDefault(WM_GETMINMAXINFO)) << "then default";
}

// The answer is 0 in every case, so the recorded requests and the input hook are what tell a
// switch from an ignored key. The repeat case differs from the first press in bit 30 alone.
TEST_F(PlayerWndProcTest, AltEnterSwitchesOncePerPressWhenAllowed)
{
    struct Case
    {
        const char* name;
        WPARAM key;
        LPARAM lParam;
        bool allowSwitch;
        bool switches;
    };
    const Case cases[] = {
        {"first press", VK_RETURN, kAltContext | 1, true, true},
        {"auto-repeat", VK_RETURN, kAltContext | kRepeat | 1, true, false},
        {"switch not allowed", VK_RETURN, kAltContext | 1, false, false},
        {"another key", 'A', kAltContext | 1, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        player.inputMessages.clear();
        screen.fullScreenRequests.clear();
        // Starting from full screen makes the expected request false.
        screen.fullScreen = true;
        settings->allowFullscreenSwitch = c.allowSwitch;
        const LRESULT result = Send(WM_SYSKEYDOWN, c.key, c.lParam);
        EXPECT_EQ(result, 0);
        if (c.switches)
        {
            ASSERT_EQ(screen.fullScreenRequests.size(), 1u);
            EXPECT_FALSE(screen.fullScreenRequests[0]) << "the opposite of full screen";
            EXPECT_FALSE(ReachedDefault(WM_SYSKEYDOWN));
        }
        else
        {
            EXPECT_TRUE(screen.fullScreenRequests.empty());
            EXPECT_TRUE(ReachedDefault(WM_SYSKEYDOWN)) << "the key goes to the default handling";
        }
    }
}

// The second case sends 0xF10D, which matches SC_KEYMENU only after the low four bits are masked
// off. A sleep timeout of -1 swallows the screen saver command, while -2 lets it through to
// Windows.
TEST_F(PlayerWndProcTest, SystemCommandsThatAreSwallowedOrLeftToWindows)
{
    struct Case
    {
        const char* name;
        WPARAM command;
        int sleepTimeout;
        bool screenSaverStarts;
        bool reachesDefault;
    };
    const Case cases[] = {
        {"Alt alone", SC_KEYMENU, -1, false, false},
        {"Alt with a key, low bits set", SC_KEYMENU | 0x0D, -2, false, false},
        {"screen saver, never sleep", SC_SCREENSAVE, -1, false, false},
        {"screen saver, system setting", SC_SCREENSAVE, -2, true, false},
        {"monitor power, never sleep", SC_MONITORPOWER, -1, false, false},
        {"minimise", SC_MINIMIZE, -1, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The running state is kept outside the window, so a screen saver started by one case
        // would otherwise show up in the next.
        SystemParametersInfoW(SPI_SETSCREENSAVERRUNNING, FALSE, nullptr, 0);
        player.inputMessages.clear();
        screen.sleepTimeout = c.sleepTimeout;
        EXPECT_EQ(Send(WM_SYSCOMMAND, c.command, 0), 0);
        BOOL running = FALSE;
        SystemParametersInfoW(SPI_GETSCREENSAVERRUNNING, 0, &running, 0);
        EXPECT_EQ(running != FALSE, c.screenSaverStarts);
        // Straight to Windows means past the input hooks too.
        EXPECT_EQ(ReachedDefault(WM_SYSCOMMAND), c.reachesDefault);
    }
    // Holds because the minimise case comes last in the table; it is the one that goes through to
    // the system.
    EXPECT_TRUE(IsIconic(gMainWindow));
    SystemParametersInfoW(SPI_SETSCREENSAVERRUNNING, FALSE, nullptr, 0);
}

// Running is cleared while the question is asked, so finding it true afterwards shows that the
// refusal put it back.
TEST_F(PlayerWndProcTest, ACancelledQuitKeepsTheWindowOpen)
{
    player.acceptQuit = false;
    EXPECT_EQ(Send(WM_CLOSE), 0);
    EXPECT_EQ(player.quitCalls, 1);
    EXPECT_TRUE(IsWindow(gMainWindow));
    EXPECT_TRUE(gPlayerIsRunning);
    EXPECT_FALSE(gPlayerQuitting);
    EXPECT_FALSE(QuitPosted());
}

TEST_F(PlayerWndProcTest, AnAcceptedCloseDestroysTheWindowAndEndsTheLoop)
{
    // Kept because the close sets gMainWindow to null.
    const HWND window = gMainWindow;
    EXPECT_EQ(Send(WM_CLOSE), 0);
    EXPECT_EQ(player.quitCalls, 1);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(gMainWindow, nullptr);
    EXPECT_TRUE(gPlayerQuitting);
    EXPECT_FALSE(gPlayerIsRunning);
    // Starts at a value the quit does not carry, so the 0 must have come from the message.
    int code = -1;
    EXPECT_TRUE(QuitPosted(&code));
    EXPECT_EQ(code, 0);
    // The class went with it.
    EXPECT_FALSE(UnregisterClassW(u"QueltWndClass", GetAppInstanceHandle()));

    // A second close after the quit was accepted asks nobody again.
    ASSERT_NE(RegisterWindowClass(u"QueltWndClass", &PlayerMainWndProc, 0), 0);
    // The quitting flag is still set from the first close, so this one goes straight to destroying
    // the window and the count stays at 1.
    ASSERT_NE(CreatePlayerWindow(), nullptr);
    EXPECT_EQ(Send(WM_CLOSE), 0);
    EXPECT_EQ(player.quitCalls, 1);
    EXPECT_EQ(gMainWindow, nullptr);
}

// Each renderer gets its own close, and the screen hook looks for the device at the moment
// WM_DESTROY arrives. With Direct3D 11 the device is still there; with OpenGL it must already be
// gone.
TEST_F(PlayerWndProcTest, CloseUnderAnOpenGLDeviceShutsTheDeviceDownBeforeTheWindowGoes)
{
    struct Case
    {
        const char* name;
        GfxDeviceRenderer renderer;
        bool shutsDown;
    };
    const Case cases[] = {
        {"no device", kGfxRendererUnset, false},       {"null", kGfxRendererNull, false},
        {"Direct3D 11", kGfxRendererD3D11, false},     {"OpenGL", kGfxRendererOpenGL, true},
        {"OpenGL ES 2", kGfxRendererOpenGLES20, true}, {"OpenGL ES 3", kGfxRendererOpenGLES3x, true},
        {"OpenGL Core", kGfxRendererOpenGLCore, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UseDevice(c.renderer);
        // The previous close left the player stopped and quitting, and possibly shut down. Without
        // this reset the next close would not ask to quit.
        gPlayerIsRunning = true;
        gPlayerQuitting = false;
        gPlayerShutdownDone = false;
        // The first case uses the window from SetUp. Later ones need the class again as well,
        // because closing unregistered it.
        if (gMainWindow == nullptr)
        {
            ASSERT_NE(RegisterWindowClass(u"QueltWndClass", &PlayerMainWndProc, 0), 0);
            ASSERT_NE(CreatePlayerWindow(), nullptr);
        }
        bool deviceAtDestroy = false;
        // Works although the player is no longer running, since the screen hook is called outside
        // that check. Returning false leaves the message to DefWindowProcW.
        player.onScreenMessage = [&](HWND, UINT message, LRESULT&)
        {
            if (message == WM_DESTROY)
                deviceAtDestroy = IsGfxDeviceCreated();
            return false;
        };
        EXPECT_EQ(Send(WM_CLOSE), 0);
        EXPECT_EQ(gMainWindow, nullptr);
        EXPECT_EQ(gPlayerShutdownDone, c.shutsDown);
        EXPECT_EQ(deviceAtDestroy, c.renderer != kGfxRendererUnset && !c.shutsDown);
        // The hook refers to a local variable of this round and must not outlive it.
        player.onScreenMessage = nullptr;
        // Takes the posted quit away before the next case.
        QuitPosted();
    }
}

// Goes round WM_CLOSE, so nobody is asked; WM_DESTROY alone has to set the flags and post the
// quit.
TEST_F(PlayerWndProcTest, DestroyingTheWindowPostsTheQuit)
{
    ASSERT_TRUE(DestroyWindow(gMainWindow));
    EXPECT_TRUE(gPlayerQuitting);
    EXPECT_FALSE(gPlayerIsRunning);
    int code = -1;
    EXPECT_TRUE(QuitPosted(&code));
    EXPECT_EQ(code, 0);
}

// State 1 does not redraw, because the loop still owes a frame of its own. State 2 redraws only
// while the player is running.
TEST_F(PlayerWndProcTest, PaintRedrawsOnlyAFullyPausedRunningPlayerAndAlwaysValidates)
{
    struct Case
    {
        const char* name;
        bool running;
        int pause;
        int redraws;
    };
    const Case cases[] = {
        {"running", true, 0, 0},
        {"paused, one frame to come", true, 1, 0},
        {"fully paused", true, 2, 1},
        {"fully paused, quit being confirmed", false, 2, 0},
    };
    // A hidden window gets no WM_PAINT.
    ShowWindow(gMainWindow, SW_SHOW);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        player.redraws = 0;
        player.pause = c.pause;
        gPlayerIsRunning = c.running;
        InvalidateRect(gMainWindow, nullptr, FALSE);
        MSG message;
        ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
        ASSERT_EQ(message.message, WM_PAINT);
        EXPECT_EQ(DispatchMessageW(&message), 0);
        EXPECT_EQ(player.redraws, c.redraws);
        // An area left invalid would bring WM_PAINT straight back here.
        EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) << "validated";
    }
}

// A lambda without captures has no other way to reach the test's list, so the list is shared
// through this pointer. It must be set before the device or the callback is used.
std::vector<std::string>* gFrameCalls = nullptr;

// Writes its frame calls into the same list as the GUI callback, so a single comparison checks
// their order.
class RecordingDevice : public RecordingGfxDevice
{
public:
    explicit RecordingDevice(bool valid) : RecordingGfxDevice(kGfxRendererD3D11) { SetValidState(valid); }
    void BeginFrame() override { gFrameCalls->push_back("begin"); }
    void EndFrame() override { gFrameCalls->push_back("end"); }
    void PresentFrame(const ChannelAssigns*) override { gFrameCalls->push_back("present"); }
};

TEST_F(PlayerWndProcTest, TheDefaultRepaintDrawsDisplayZeroOnceAndPresents)
{
    std::vector<std::string> calls;
    gFrameCalls = &calls;
    const PlayerLoopDisplayCallback previous = gPlayerLoopCallbacks.GUIRepaintDisplay;
    gPlayerLoopCallbacks.GUIRepaintDisplay = [](int display)
    { gFrameCalls->push_back("gui " + std::to_string(display)); };
    // Puts the real repaint into the table, and state 2 below makes WM_PAINT call it.
    GetPlayerWindowServices().redrawScreen = &RedrawLastFrame;
    player.pause = 2;
    for (bool valid : {true, false})
    {
        SCOPED_TRACE(valid ? "valid device" : "lost device");
        calls.clear();
        // Removes the device of the previous round before the next one is installed.
        UseDevice(kGfxRendererUnset);
        SetGfxDeviceForTests(QUELT_NEW(RecordingDevice, kMemGfxDevice)(valid));
        EXPECT_EQ(Send(WM_PAINT), 0);
        // With a lost device only the drawing step is missing; the frame is still begun, ended and
        // presented.
        const std::vector<std::string> expected = valid ? std::vector<std::string>{"begin", "gui 0", "end", "present"}
                                                        : std::vector<std::string>{"begin", "end", "present"};
        EXPECT_EQ(calls, expected);
    }
    // Without a device there is nothing to draw with.
    UseDevice(kGfxRendererUnset);
    calls.clear();
    EXPECT_EQ(Send(WM_PAINT), 0);
    EXPECT_TRUE(calls.empty());
    // The callback table is shared by the whole process, so the earlier entry has to return.
    gPlayerLoopCallbacks.GUIRepaintDisplay = previous;
    gFrameCalls = nullptr;
}

TEST_F(PlayerWndProcTest, DefaultHandlingRoutesInputOnlyWhileRunning)
{
    // Not running: nothing reaches the input hooks.
    gPlayerIsRunning = false;
    Send(WM_KEYDOWN, 'A', 0);
    EXPECT_FALSE(ReachedDefault(WM_KEYDOWN));

    gPlayerIsRunning = true;
    EXPECT_EQ(Send(WM_KEYDOWN, 'A', 0), 0);
    EXPECT_TRUE(ReachedDefault(WM_KEYDOWN));

    player.inputHandled = true;
    player.inputResult = 42;
    EXPECT_EQ(Send(WM_KEYDOWN, 'A', 0), 42) << "the input back-end's answer";

    // The input hook still claims the message with 42, so an answer of 1 shows that the cursor
    // hook has precedence.
    player.cursorAnswers = true;
    EXPECT_EQ(Send(WM_SETCURSOR, 0, 0), 1) << "the hardware cursor set it";

    // Both have to be off, or DefaultHandling would return before it asks the screen hook.
    player.inputHandled = false;
    player.cursorAnswers = false;
    player.onScreenMessage = [](HWND, UINT message, LRESULT& result)
    {
        // Written for every message, but it becomes the answer only where the hook returns true.
        result = 7;
        return message == WM_USER;
    };
    EXPECT_EQ(Send(WM_USER), 7) << "the screen manager's input-method hook";
}

TEST_F(PlayerWndProcTest, TheIdentityMessageAnswersBeforeAnythingElse)
{
    // The checker is named after the executable's path.
    if (!IsFileSystemCreated())
        CreateFileSystem();
    // The procedure asks a checker only if one already exists, so it is fetched before the message
    // is sent.
    const UINT identity = GetSingleInstanceChecker().GetIdentityMessage();
    ASSERT_NE(identity, 0u);
    EXPECT_EQ(Send(identity), LRESULT(identity));
    EXPECT_FALSE(ReachedDefault(identity));
}

TEST_F(PlayerWndProcTest, SwitchingAwayPausesAndComingBackResumes)
{
    // Covering the player's window gives the later move to the top something visible to change.
    const HWND other = CreateOtherWindow(); // on top of the player's window
    ASSERT_EQ(GetTopWindow(nullptr), other);

    // Deactivation leads to state 1 rather than 2, because the loop is the one that completes the
    // pause.
    Send(WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_FALSE(gPlayerHasFocus);
    EXPECT_EQ(player.pauseCalls, (std::vector<std::pair<int, bool>>{{1, true}}));
    EXPECT_EQ(screen.allowLockCalls, std::vector<bool>{false});
    EXPECT_EQ(player.focusCalls, std::vector<bool>{false});
    EXPECT_EQ(player.deactivations, 1);
    EXPECT_FALSE(IsIconic(gMainWindow)) << "windowed";

    Send(WM_ACTIVATE, WA_CLICKACTIVE, 0);
    EXPECT_TRUE(gPlayerHasFocus);
    EXPECT_EQ(player.pauseCalls.back(), std::make_pair(0, true));
    EXPECT_EQ(screen.allowLockCalls.back(), true);
    EXPECT_EQ(GetTopWindow(nullptr), gMainWindow);
    EXPECT_EQ(player.activations, 1);
    EXPECT_EQ(player.focusCalls, (std::vector<bool>{false, true}));
}

// Follows one window through three activations: away without a pause, back while minimised, then
// active with the focus flag already set.
TEST_F(PlayerWndProcTest, DeactivationWithRunInBackgroundOrMinimisedActivation)
{
    player.runInBackground = true;
    Send(WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_TRUE(player.pauseCalls.empty()) << "runs on in the background";
    EXPECT_EQ(player.deactivations, 1);

    // Activated while minimised: focus, but no input and no focus message.
    Send(WM_ACTIVATE, MAKELPARAM(WA_ACTIVE, 1), 0);
    EXPECT_TRUE(gPlayerHasFocus);
    EXPECT_EQ(player.activations, 0);
    EXPECT_EQ(player.focusCalls, std::vector<bool>{false});

    // Already focused: no resume.
    player.pauseCalls.clear();
    // The flag was set by the minimised activation, so there is no second resume, yet the input is
    // turned on now for the first time.
    Send(WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_TRUE(player.pauseCalls.empty());
    EXPECT_EQ(player.activations, 1);
}

TEST_F(PlayerWndProcTest, SwitchingAwayFromFullScreenMinimisesUnlessVisibleInBackground)
{
    struct Case
    {
        bool fullScreen;
        bool visibleInBackground;
        bool minimised;
    };
    const Case cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.fullScreen) + std::to_string(c.visibleInBackground));
        // The first case leaves the window minimised, which would make the later checks
        // meaningless.
        ShowWindow(gMainWindow, SW_RESTORE);
        gPlayerHasFocus = true;
        screen.fullScreen = c.fullScreen;
        settings->visibleInBackground = c.visibleInBackground;
        Send(WM_ACTIVATE, WA_INACTIVE, 0);
        EXPECT_EQ(IsIconic(gMainWindow) != FALSE, c.minimised);
    }
}

// A minimise must not add a request, and the end of a border drag has to read the client area
// itself because its message carries no size.
TEST_F(PlayerWndProcTest, ANewClientSizeReachesTheScreenManager)
{
    Send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600));
    ASSERT_EQ(screen.resizes.size(), 1u);
    EXPECT_EQ(screen.resizes[0], std::make_pair(800, 600));
    EXPECT_EQ(screen.resizingFlagDuringResize, std::vector<bool>{true});
    EXPECT_FALSE(gResizingFromWindow) << "restored afterwards";

    Send(WM_SIZE, SIZE_MINIMIZED, 0);
    EXPECT_EQ(screen.resizes.size(), 1u);

    // The user let go of the border: the client size, then the cursor lock
    // mode again.
    screen.lockMode = 2;
    SetWindowPos(gMainWindow, HWND_TOP, 0, 0, 1024, 700, SWP_NOMOVE | SWP_NOZORDER);
    // Drops requests made by the SetWindowPos call, so the one that remains comes from
    // WM_EXITSIZEMOVE.
    screen.resizes.clear();
    Send(WM_EXITSIZEMOVE);
    ASSERT_EQ(screen.resizes.size(), 1u);
    EXPECT_EQ(screen.resizes[0], std::make_pair(1024, 700));
    EXPECT_EQ(screen.lockRequests, std::vector<int>{2});
}

// The loop ends when a message posted from another thread after a while
// arrives (kWakeUp quits with 9), or when the player's third frame quits
// with 5.
class PlayerMessageLoopTest : public PlayerWindowTestBase
{
protected:
    void SetUp() override
    {
        PlayerWindowTestBase::SetUp();
        ASSERT_NE(CreatePlayerWindow(), nullptr);
        // The wake-up is turned into a quit here; everything else goes to the window as usual.
        player.onDispatch = [](const MSG& message)
        {
            if (message.message == kWakeUp)
                PostQuitMessage(9);
            else
                DispatchMessageA(&message);
        };
        // The quit posted by the third frame is taken on the next turn, so exactly three frames
        // run.
        player.onFrame = [this]
        {
            EXPECT_EQ(GetTimerPeriodRequestCount(1), 1) << "a 1 ms timer period while running";
            if (player.frames == 3)
                PostQuitMessage(5);
        };
    }
    // Destroying a thread object that is still joinable ends the process, so one left over is
    // joined first.
    void TearDown() override
    {
        if (m_Poster.joinable())
            m_Poster.join();
        PlayerWindowTestBase::TearDown();
    }
    // The delay gives the loop time to show whether it runs frames or waits. A polling case
    // finishes its three frames and returns 5; a case that stops drawing returns 9 when the
    // wake-up arrives.
    int RunWithWakeUpLater()
    {
        // Copied so that the other thread does not read the global.
        const HWND window = gMainWindow;
        m_Poster = std::thread(
            [window]
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                PostMessageW(window, kWakeUp, 0, 0);
            });
        const int code = RunPlayerMessageLoop();
        // Once joined, the wake-up has certainly been posted, even if the loop ended before it.
        m_Poster.join();
        return code;
    }

    std::thread m_Poster;
};

// State 1 without focus polls for one frame, becomes 2 and then waits, which gives 1 frame and
// code 9. With focus and state 2 the loop polls but skips every frame.
TEST_F(PlayerMessageLoopTest, TheLoopSpinsOrWaitsByFocusBackgroundAndPause)
{
    struct Case
    {
        const char* name;
        bool focus;
        bool runInBackground;
        int pause;
        int frames;
        int code;
    };
    const Case cases[] = {
        {"focused", true, false, 0, 3, 5},
        {"running in the background", false, true, 0, 3, 5},
        {"unfocused: waits for messages", false, false, 0, 0, 9},
        {"paused: one last frame", false, false, 1, 1, 9},
        {"focused but fully paused", true, false, 2, 0, 9},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        player.frames = player.preFrames = player.postFrames = 0;
        player.pauseCalls.clear();
        gPlayerHasFocus = c.focus;
        player.runInBackground = c.runInBackground;
        player.pause = c.pause;
        EXPECT_EQ(RunWithWakeUpLater(), c.code);
        EXPECT_EQ(player.frames, c.frames);
        EXPECT_EQ(player.preFrames, c.frames) << "input before each frame";
        EXPECT_EQ(player.postFrames, c.frames) << "and after it";
        EXPECT_EQ(GetTimerPeriodRequestCount(1), 0) << "the timer period is restored";
        MSG leftover;
        // After a case that ended with 5 the wake-up is still queued. Dispatching it directly
        // bypasses the fixture's hook, so it does not post another quit.
        while (PeekMessageW(&leftover, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&leftover);
    }
    // The paused case moved the state on, with notification.
    EXPECT_EQ(player.pause, 2);
}

// The single recorded call shows that the loop moves the state on once and leaves it there.
TEST_F(PlayerMessageLoopTest, PauseOneBecomesTwoWithNotification)
{
    gPlayerHasFocus = false;
    player.pause = 1;
    RunWithWakeUpLater();
    EXPECT_EQ(player.pauseCalls, (std::vector<std::pair<int, bool>>{{2, true}}));
    EXPECT_EQ(player.frames, 1);
}

// The request is seen on the first idle turn, before any frame, and the loop itself posts the quit
// since no window is destroyed.
TEST_F(PlayerMessageLoopTest, AScriptQuitEndsTheLoopWithZero)
{
    player.quitRequested = true;
    EXPECT_EQ(RunPlayerMessageLoop(), 0);
    EXPECT_EQ(player.quitCalls, 1);
    EXPECT_TRUE(gPlayerQuitting);
    EXPECT_FALSE(gPlayerIsRunning);
    EXPECT_EQ(player.frames, 0);
}

// The loop looks at the request on every idle turn, so one call over three frames relies on the
// request going away after the refusal.
TEST_F(PlayerMessageLoopTest, ACancelledScriptQuitRunsOn)
{
    player.quitRequested = true;
    player.acceptQuit = false;
    EXPECT_EQ(RunPlayerMessageLoop(), 5);
    EXPECT_EQ(player.quitCalls, 1);
    EXPECT_TRUE(gPlayerIsRunning);
    EXPECT_FALSE(gPlayerQuitting);
    EXPECT_EQ(player.frames, 3);
}

// With the request standing, each idle turn ends early, so only the posted wake-up can finish the
// loop.
TEST_F(PlayerMessageLoopTest, AfterShutDownAScriptQuitIsNotAskedAgain)
{
    player.quitRequested = true;
    gPlayerShutdownDone = true;
    EXPECT_EQ(RunWithWakeUpLater(), 9);
    EXPECT_EQ(player.quitCalls, 0);
    EXPECT_EQ(player.frames, 0);
}

TEST_F(PlayerMessageLoopTest, MessagesAreDispatchedAndFramesKnowBatchMode)
{
    gBatchMode = true;
    // Posted before the loop starts and therefore dispatched ahead of the first frame. The number
    // differs from the wake-up's, which would quit.
    PostMessageW(gMainWindow, WM_USER + 2, 0, 0);
    EXPECT_EQ(RunPlayerMessageLoop(), 5);
    ASSERT_FALSE(player.dispatched.empty());
    EXPECT_EQ(player.dispatched.front(), WM_USER + 2);
    EXPECT_TRUE(player.lastBatchMode);
}

// The close is dispatched inside the loop: it destroys the window, WM_DESTROY posts a quit with 0,
// and the quitting flag holds back frames until that quit is taken.
TEST_F(PlayerMessageLoopTest, ClosingTheWindowEndsTheLoop)
{
    PostMessageW(gMainWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(RunPlayerMessageLoop(), 0);
    EXPECT_EQ(gMainWindow, nullptr);
    EXPECT_EQ(player.frames, 0) << "the close came first";
}
} // namespace
