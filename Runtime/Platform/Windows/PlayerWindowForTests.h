/*
 * Puts a scripted player behind the real window procedure and message loop. The service table's
 * functions reach the current test's FakePlayer through one static pointer; its fields give the
 * answers and collect the calls, while the recording screen does the same for the screen manager.
 * SetUp saves what it replaces in the process-wide state, and TearDown destroys the windows while
 * the fakes are still installed before it puts the saved values back. A test normally creates its
 * window, sends or posts messages, then reads the recorded fields.
 */
#pragma once
// For the main window's and the message loop's tests: a screen manager that
// records what it is told, a player whose pause, focus, quit and frames are
// plain fields, and a fixture that installs both with fresh player settings
// and registers "QueltWndClass". Main thread.

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Platform/Windows/MainWindow.h"
#include "Runtime/Platform/Windows/PlayerMessageLoop.h"
#include "Runtime/Platform/Windows/PlayerWinMain.h"
#include "Runtime/Platform/Windows/WinUtils.h"
#include "Runtime/GfxDevice/GfxDeviceStub.h"
#include "Runtime/Player/GfxDeviceSetup.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/GfxDevice/ScreenManager.h"

#include <functional>
#include <utility>
#include <vector>

// Queries answer from the public fields, and most requests are only recorded: after
// RequestSetFullscreen(true), IsFullscreen() still answers false until the test sets fullScreen
// itself.
class WindowRecordingScreen : public ScreenManager
{
public:
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    bool IsFullscreen() const override { return fullScreen; }
    Resolution GetCurrentResolution() const override { return {GetWidth(), GetHeight(), 60}; }

    bool SetWindow(HWND window) override
    {
        // A refused window is recorded too, but GetWindow() keeps answering the earlier one.
        setWindowCalls.push_back(window);
        if (acceptWindow)
            this->window = window;
        return acceptWindow;
    }
    HWND GetWindow() const override { return window; }
    void RequestSetFullscreen(bool value) override { fullScreenRequests.push_back(value); }
    int GetSleepTimeout() const override { return sleepTimeout; }
    // The mode is masked, not lost: lockMode 1 reads as 0 while locking is disallowed and as 1
    // again once it is allowed. SetCursorLockState leaves lockMode alone.
    int GetCursorLockState() const override { return allowLock ? lockMode : 0; }
    void SetCursorLockState(int mode) override { lockRequests.push_back(mode); }
    void SetAllowCursorLock(bool allow) override
    {
        allowLock = allow;
        allowLockCalls.push_back(allow);
    }
    bool ResizeFromWindow(int w, int h) override
    {
        resizes.push_back({w, h});
        // Sampled inside the call, because the flag's value afterwards would not tell what it was
        // during the resize. Entry i belongs to resizes[i]; width and height stay as they were.
        resizingFlagDuringResize.push_back(gResizingFromWindow);
        return true;
    }

    HWND window = nullptr;
    bool acceptWindow = true;
    int width = 640;
    int height = 480;
    bool fullScreen = false;
    int sleepTimeout = -1;
    int lockMode = 0;
    bool allowLock = true;
    std::vector<HWND> setWindowCalls;
    std::vector<bool> fullScreenRequests;
    std::vector<int> lockRequests;
    std::vector<bool> allowLockCalls;
    std::vector<std::pair<int, int>> resizes;
    std::vector<bool> resizingFlagDuringResize;
};

// What the window procedure and the loop did to the player, and how it
// answers them.
struct FakePlayer
{
    int pause = 0;
    std::vector<std::pair<int, bool>> pauseCalls;
    bool runInBackground = false;
    std::vector<bool> focusCalls;
    bool acceptQuit = true;
    int quitCalls = 0;
    bool quitRequested = false;
    int frames = 0;
    bool lastBatchMode = false;
    // Runs inside each frame after frames was raised, so the first call sees 1. A test can end a
    // loop from here, for instance by setting quitRequested at a chosen frame.
    std::function<void()> onFrame;
    int activatedDisplays = 0;
    int redraws = 0;
    // Messages that reached the default handling's input hooks.
    std::vector<UINT> inputMessages;
    // Handed back for each input message, whatever the message is; the message is recorded either
    // way.
    bool inputHandled = false;
    LRESULT inputResult = 0;
    bool cursorAnswers = false;
    // When empty, the screen hook answers false and leaves the result untouched.
    std::function<bool(HWND, UINT, LRESULT&)> onScreenMessage;
    int activations = 0;
    int deactivations = 0;
    int preFrames = 0;
    int postFrames = 0;
    std::vector<UINT> dispatched;
    // When set, it takes the place of DispatchMessageA, so a message reaches its window procedure
    // only if the hook passes it on. The message is recorded in both cases.
    std::function<void(const MSG&)> onDispatch;

    // Returns the pointer by reference so that the fixture can assign it. It is null outside a
    // test, and the services use it without a check, so they may be called only between SetUp and
    // TearDown.
    static FakePlayer*& Current()
    {
        static FakePlayer* current = nullptr;
        return current;
    }

    // The lambdas capture nothing and look up Current() at each call, so the table follows
    // whichever player is current, not the object that built it.
    PlayerWindowServices Services()
    {
        PlayerWindowServices s = {};
        s.getPlayerPause = [] { return Current()->pause; };
        s.setPlayerPause = [](int state, bool notify)
        {
            Current()->pauseCalls.push_back({state, notify});
            Current()->pause = state;
        };
        s.getRunInBackground = [] { return Current()->runInBackground; };
        s.notifyPlayerFocus = [](bool focused) { Current()->focusCalls.push_back(focused); };
        s.tryQuitPlayer = [](bool)
        {
            FakePlayer& p = *Current();
            ++p.quitCalls;
            // A script that cancels clears the request, as CancelQuit does.
            if (!p.acceptQuit)
                p.quitRequested = false;
            return p.acceptQuit;
        };
        s.playerLoop = [](bool batchMode, bool, PlayerLoopHook*)
        {
            FakePlayer& p = *Current();
            ++p.frames;
            p.lastBatchMode = batchMode;
            if (p.onFrame)
                p.onFrame();
        };
        s.isQuitRequested = [] { return Current()->quitRequested; };
        s.redrawScreen = [] { ++Current()->redraws; };
        s.getActivatedDisplayCount = [] { return Current()->activatedDisplays; };
        s.processInputMessage = [](HWND, UINT message, WPARAM, LPARAM, bool& handled)
        {
            Current()->inputMessages.push_back(message);
            handled = Current()->inputHandled;
            return Current()->inputResult;
        };
        s.hardwareCursorMessage = [](HWND, UINT, WPARAM, LPARAM) { return Current()->cursorAnswers; };
        s.screenMessage = [](HWND window, UINT message, WPARAM, LPARAM, LRESULT& result)
        { return Current()->onScreenMessage ? Current()->onScreenMessage(window, message, result) : false; };
        s.activateInput = [] { ++Current()->activations; };
        s.deactivateInput = [] { ++Current()->deactivations; };
        s.inputPreFrame = [] { ++Current()->preFrames; };
        s.inputPostFrame = [] { ++Current()->postFrames; };
        s.dispatchPlayerMessage = [](const MSG& message)
        {
            Current()->dispatched.push_back(message.message);
            if (Current()->onDispatch)
                Current()->onDispatch(message);
            else
                DispatchMessageA(&message);
        };
        return s;
    }
};

// A derived fixture that overrides SetUp or TearDown has to call these. GoogleTest makes a new
// fixture object for each test, so the player's and the screen's records start empty.
class PlayerWindowTestBase : public ProducedObjectsTestBase
{
protected:
    void SetUp() override
    {
        ProducedObjectsTestBase::SetUp();
        // Copied before the table is overwritten below; TearDown writes this copy back.
        m_SavedServices = GetPlayerWindowServices();
        FakePlayer::Current() = &player;
        GetPlayerWindowServices() = player.Services();
        SetScreenManager(&screen);
        m_PreviousSettings = GetManagerPtrFromContext(ManagerContext::kPlayerSettings);
        settings = Make<PlayerSettings>();
        ASSERT_NE(settings, nullptr);
        SetManagerInContext(ManagerContext::kPlayerSettings, settings);
        ASSERT_NE(
            RegisterWindowClass(u"QueltWndClass", &PlayerMainWndProc, CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC),
            0);
        gPlayerIsRunning = true;
        gPlayerQuitting = false;
        gPlayerShutdownDone = false;
        gPlayerHasFocus = true;
        gBatchMode = false;
        gResizingFromWindow = false;
        // The test starts without a graphics device; the one that was current is kept aside and
        // becomes current again in TearDown.
        m_PreviousDevice = SetGfxDeviceForTests(nullptr);
    }
    void TearDown() override
    {
        // The window may be gone already (closed by the test).
        gPlayerIsRunning = false;
        // DestroyWindow sends its messages to the window procedure before it returns, so the
        // services and the current player must still be in place here.
        if (gMainWindow != nullptr && IsWindow(gMainWindow))
            DestroyWindow(gMainWindow);
        gMainWindow = nullptr;
        for (HWND extra : m_Extra)
            if (IsWindow(extra))
                DestroyWindow(extra);
        // Win32 refuses to unregister a class that still has windows, hence after both groups are
        // destroyed. SetUp registers the name again for the next test.
        UnregisterClassW(u"QueltWndClass", GetAppInstanceHandle());
        MSG message;
        // Empties the thread's queue, a pending WM_QUIT included; a leftover one would end the
        // next test's message loop at once.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
        }
        gPlayerQuitting = false;
        gPlayerShutdownDone = false;
        gPlayerHasFocus = true;
        gBatchMode = false;
        SetManagerInContext(ManagerContext::kPlayerSettings, m_PreviousSettings);
        SetScreenManager(nullptr);
        GetPlayerWindowServices() = m_SavedServices;
        FakePlayer::Current() = nullptr;
        // Destroys the test's own device first. After the next line the current device is the
        // saved one, and this call would destroy that instead.
        UseDevice(kGfxRendererUnset);
        SetGfxDeviceForTests(m_PreviousDevice);
        ProducedObjectsTestBase::TearDown();
    }

    // A device of that renderer becomes current (kGfxRendererUnset: none),
    // owned as the player owns its device.
    void UseDevice(GfxDeviceRenderer renderer)
    {
        // Whatever device is current goes first, so a test can call this repeatedly to change
        // renderers.
        DestroyGfxDevice();
        if (renderer != kGfxRendererUnset)
            SetGfxDeviceForTests(QUELT_NEW(RecordingGfxDevice, kMemGfxDevice)(renderer));
    }

    // A window of the player's class, made the main window.
    HWND CreatePlayerWindow(DWORD style = WS_OVERLAPPEDWINDOW, int width = 640, int height = 480)
    {
        // gMainWindow is assigned only when creation returns, so messages sent during creation
        // still find its earlier value. The size is that of the whole window, frame included, and
        // does not change the screen's width and height.
        gMainWindow = CreateWindowExW(0, u"QueltWndClass", u"", style, 0, 0, width, height, nullptr, nullptr,
                                      GetAppInstanceHandle(), nullptr);
        // Set directly, not through SetWindow, so setWindowCalls stays empty.
        screen.window = gMainWindow;
        return gMainWindow;
    }
    // Destroyed by the tear-down.
    HWND CreateOtherWindow()
    {
        // Shares the main window's class and procedure but leaves gMainWindow alone, which lets a
        // test send messages for a window that is not the main one.
        HWND window = CreateWindowExW(0, u"QueltWndClass", u"", 0, 0, 0, 100, 100, nullptr, nullptr,
                                      GetAppInstanceHandle(), nullptr);
        m_Extra.push_back(window);
        return window;
    }

    FakePlayer player;
    WindowRecordingScreen screen;
    PlayerSettings* settings = nullptr;

private:
    PlayerWindowServices m_SavedServices = {};
    GfxDevice* m_PreviousDevice = nullptr;
    Object* m_PreviousSettings = nullptr;
    std::vector<HWND> m_Extra;
};
