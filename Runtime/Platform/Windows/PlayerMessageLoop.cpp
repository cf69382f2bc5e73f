/*
 * Connects the main window to the player: messages taken from the thread's queue go through the
 * service table to the window procedure, and when no message is waiting the loop may run a frame
 * instead. The two halves share process flags: the procedure sets focus, running and quitting, and
 * the loop reads them to choose between polling, waiting, drawing and draining. Pausing is a
 * handshake: losing focus asks for state 1, the loop draws one more frame and moves on to state 2,
 * and regaining focus sets 0. Both ways of quitting clear the running flag before asking, and
 * restore it on a refusal.
 */
#include "Runtime/Platform/Windows/PlayerMessageLoop.h"
#include "Runtime/Platform/Windows/PlayerExit.h"

#include "Compat/Win32/Win32Sync.h"
#include "Runtime/Platform/Windows/Input/InputEventsFromMessages.h"
#include "Runtime/Platform/Windows/Input/RawInputBackend.h"
#include "Runtime/Platform/Windows/MainWindow.h"
#include "Runtime/Platform/Windows/PlayerWinMain.h"
#include "Runtime/Platform/Windows/ScreenManagerWin.h"
#include "Runtime/Platform/Windows/SingleInstance.h"
#include "Runtime/Platform/Windows/WinUtils.h"
#include "Runtime/Player/GfxDeviceSetup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/GfxDevice/ScreenManager.h"

#include <chrono>
#include <thread>

namespace
{
const char16_t kMainWindowClass[] = u"QueltWndClass";
// Applies to the whole window with its border, not to the client area.
constexpr int kMinimumTrackSize = 128;
// Bit 30 of a key message's lParam: the key was already down (a repeat).
constexpr LPARAM kKeyWasDown = LPARAM(1) << 30;

GfxDevice* GetGfxDeviceIfCreated()
{
    return IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
}

// Pen and touch copies of mouse messages inside the window are dropped.
void DispatchInputFilteredMessage(const MSG& message)
{
    DispatchPlayerMessage(&message);
}

// The order of the hooks is the rule here. A message is queued as an input event even when the
// input back-end has handled it, and a cursor hook that returns true wins over the back-end's
// result. The screen hook and DefWindowProcW also get messages while the player is not running,
// WM_DESTROY among them.
LRESULT DefaultHandling(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const PlayerWindowServices& services = GetPlayerWindowServices();
    // Nothing reaches the engine's input before start-up has finished or
    // while a quit is being confirmed.
    if (gPlayerIsRunning)
    {
        bool handled = false;
        LRESULT result = 0;
        if (services.processInputMessage)
            result = services.processInputMessage(window, message, wParam, lParam, handled);
        if (services.queueInputEventFromMessage)
            services.queueInputEventFromMessage(window, message, wParam, lParam);
        if (services.hardwareCursorMessage && services.hardwareCursorMessage(window, message, wParam, lParam))
            return 1;
        if (handled)
            return result;
    }
    LRESULT answer = 0;
    if (services.screenMessage && services.screenMessage(window, message, wParam, lParam, answer))
        return answer;
    return DefWindowProcW(window, message, wParam, lParam);
}

// Pausing depends on the focus flag, so that flag is cleared last. A second deactivation in a row
// does not pause again, but it still sends the focus message and releases the input.
void OnDeactivate(HWND window, const PlayerWindowServices& services)
{
    const PlayerSettings* settings = GetPlayerSettings();
    const bool visibleInBackground = settings != nullptr && settings->GetVisibleInBackground();
    ScreenManager& screen = GetScreenManager();
    if (gPlayerHasFocus && !gPlayerQuitting)
    {
        screen.SetAllowCursorLock(false);
        if (!services.getRunInBackground())
            services.setPlayerPause(1, true);
    }
    if (screen.IsFullscreen() && !visibleInBackground)
        ShowWindow(window, SW_MINIMIZE);
    services.notifyPlayerFocus(false);
    if (services.deactivateInput)
        services.deactivateInput();
    gPlayerHasFocus = false;
}

// Only a return from lost focus resumes the player. A window activated while minimised counts as
// focused at once, so its next activation skips the resume and just turns input on and sends the
// focus message.
void OnActivate(HWND window, WPARAM wParam, const PlayerWindowServices& services)
{
    if (!gPlayerHasFocus)
    {
        services.setPlayerPause(0, true);
        GetScreenManager().SetAllowCursorLock(true);
        SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
    }
    // Minimised windows get no input and no focus message yet.
    if (HIWORD(wParam) == 0)
    {
        if (services.activateInput)
            services.activateInput();
        services.notifyPlayerFocus(true);
    }
    gPlayerHasFocus = true;
}

LRESULT OnClose(HWND window, const PlayerWindowServices& services)
{
    if (!gPlayerShutdownDone && !gPlayerQuitting)
    {
        // While the quit is being decided, this keeps messages from the input hooks and stops
        // WM_PAINT from redrawing.
        gPlayerIsRunning = false;
        if (!services.tryQuitPlayer(false))
        {
            // A script cancelled the quit: the window stays.
            gPlayerIsRunning = true;
            return 0;
        }
        gPlayerQuitting = true;
    }
    // An OpenGL context must go while its window still exists.
    if (const GfxDevice* device = GetGfxDeviceIfCreated())
        if (IsOpenGLRenderer(device->GetRenderer()))
            FinishPlayerShutdown();
    // Sends WM_DESTROY before it returns, and that handler posts the quit message with code 0. The
    // class can be unregistered only once its windows are gone, hence the order.
    DestroyWindow(window);
    UnregisterClassW(kMainWindowClass, GetAppInstanceHandle());
    if (gMainWindow == window)
        gMainWindow = nullptr;
    return 0;
}
} // namespace

// The cursor hook, the screen hook and the display count stay null here. The pause, focus, quit,
// frame and dispatch entries are called without a null check, so a table that replaces them has to
// fill them in.
PlayerWindowServices GetDefaultPlayerWindowServices()
{
    PlayerWindowServices services = {};
    services.getPlayerPause = &GetPlayerPause;
    services.setPlayerPause = &SetPlayerPause;
    services.getRunInBackground = &GetRunInBackground;
    services.notifyPlayerFocus = &NotifyPlayerFocus;
    services.tryQuitPlayer = &TryQuitPlayer;
    services.playerLoop = &PlayerLoop;
    services.isQuitRequested = &IsQuitRequested;
    services.redrawScreen = &RedrawLastFrame;
    services.dispatchPlayerMessage = &DispatchInputFilteredMessage;
    services.processInputMessage = &ProcessInputMessage;
    services.queueInputEventFromMessage = &QueueInputEventFromMessage;
    services.activateInput = &ActivateInput;
    services.deactivateInput = &DeactivateInput;
    services.inputPreFrame = &InputPreFrame;
    services.inputPostFrame = &InputPostFrame;
    return services;
}

// Beginning, ending and presenting the frame happen even when the device state is not valid; just
// the drawing between them is skipped.
void RedrawLastFrame()
{
    GfxDevice* device = GetGfxDeviceIfCreated();
    if (device == nullptr)
        return;
    device->BeginFrame();
    if (device->IsValidState())
    {
        // The off-screen cameras and display 0's cameras render here once
        // the render loops exist; the software cursor is drawn last.
        if (gPlayerLoopCallbacks.GUIRepaintDisplay)
            gPlayerLoopCallbacks.GUIRepaintDisplay(0);
    }
    device->EndFrame();
    device->PresentFrame();
}

// Built on the first call and shared from then on. The loop keeps a reference to it, so an entry
// changed during the run counts from its next use.
PlayerWindowServices& GetPlayerWindowServices()
{
    static PlayerWindowServices services = GetDefaultPlayerWindowServices();
    return services;
}

// A case that breaks goes on to DefaultHandling, and so to the input hooks and DefWindowProcW; a
// case that returns keeps the message from both.
LRESULT PlayerMainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Tells another instance that this window belongs to a running player.
    if (SingleInstanceChecker* checker = GetSingleInstanceCheckerIfCreated())
        if (const UINT answer = checker->AnswerIdentityMessage(message))
            return LRESULT(answer);

    const PlayerWindowServices& services = GetPlayerWindowServices();
    switch (message)
    {
    case WM_DESTROY:
        gPlayerQuitting = true;
        gPlayerIsRunning = false;
        PostQuitMessage(0);
        break;

    case WM_SIZE:
        // A minimised window has no useful client size, so the screen manager keeps the last one.
        if (wParam != SIZE_MINIMIZED)
            OnMainWindowResized(window, LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam)));
        break;

    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE)
            OnDeactivate(window, services);
        else
            OnActivate(window, wParam, services);
        break;

    case WM_PAINT:
        // The loop runs no frames while fully paused: show the last scene
        // instead of whatever covered the window.
        if (gPlayerIsRunning && services.getPlayerPause() == 2 && services.redrawScreen)
            services.redrawScreen();
        // Without this the area stays invalid and Windows keeps producing WM_PAINT.
        ValidateRect(window, nullptr);
        return 0;

    case WM_CLOSE:
        return OnClose(window, services);

    case WM_ERASEBKGND:
        return 1; // never erased: no flash of a background colour on resize

    case WM_GETMINMAXINFO:
        if (MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lParam))
        {
            info->ptMinTrackSize.x = kMinimumTrackSize;
            info->ptMinTrackSize.y = kMinimumTrackSize;
        }
        break;

    // Answered here, so DefWindowProcW does not get to adjust the proposed size and position.
    case WM_WINDOWPOSCHANGING:
        return 0;

    case WM_SYSKEYDOWN:
    {
        // Alt+Enter, once per press.
        const PlayerSettings* settings = GetPlayerSettings();
        if (wParam == VK_RETURN && (lParam & kKeyWasDown) == 0 && settings != nullptr &&
            settings->GetAllowFullscreenSwitch())
        {
            ScreenManager& screen = GetScreenManager();
            screen.RequestSetFullscreen(!screen.IsFullscreen());
            return 0;
        }
        break;
    }

    case WM_SYSCOMMAND:
        // The low four bits belong to the system and are masked off: 0xF10D becomes 0xF100, which
        // is SC_KEYMENU.
        switch (wParam & 0xFFF0)
        {
        case SC_KEYMENU:
            return 0; // Alt never opens the system menu
        case SC_SCREENSAVE:
        case SC_MONITORPOWER:
            if (GetScreenManager().GetSleepTimeout() != -1)
                return DefWindowProcW(window, message, wParam, lParam);
            return 0;
        default:
            break;
        }
        break;

    case WM_EXITSIZEMOVE:
    {
        RECT client = {};
        GetClientRect(window, &client);
        OnMainWindowResized(window, client.right - client.left, client.bottom - client.top);
        // A confined cursor follows the moved window.
        ScreenManager& screen = GetScreenManager();
        screen.SetCursorLockState(screen.GetCursorLockState());
        break;
    }

    default:
        break;
    }
    return DefaultHandling(window, message, wParam, lParam);
}

int RunPlayerMessageLoop()
{
    const PlayerWindowServices& services = GetPlayerWindowServices();
    MSG message = {};
    // Makes sure the thread's queue exists.
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
    // The peek above may have copied a waiting WM_QUIT without removing it; left in place, it
    // would end the loop before the first turn.
    message = MSG();
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    timeBeginPeriod(1);

    while (message.message != WM_QUIT)
    {
        // State 1 has to poll even without focus, because its last frame must run though no
        // message may arrive. Once the state is 2, an unfocused player waits in GetMessageA.
        const bool peek =
            gPlayerHasFocus || (!gPlayerQuitting && services.getRunInBackground()) || services.getPlayerPause() == 1;
        // GetMessageA returns 0 for WM_QUIT, which must count as taken so that the loop condition
        // sees it; -1 is its error result.
        const bool taken = peek ? PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE) != FALSE
                                : GetMessageA(&message, nullptr, 0, 0) != -1;
        if (taken)
        {
            if (message.message != WM_QUIT)
                services.dispatchPlayerMessage(message);
            // Going round again empties the queue before a frame is considered.
            continue;
        }
        // After an accepted quit the loop only drains messages until WM_QUIT.
        if (gPlayerQuitting)
            continue;

        // A lost Direct3D 9 device: the frame skips itself; do not spin.
        if (const GfxDevice* device = GetGfxDeviceIfCreated())
            if (device->GetRenderer() == kGfxRendererD3D9 && !device->IsValidState())
                std::this_thread::sleep_for(std::chrono::milliseconds(100)); // Sleep(100)

        // A script's Environment.Exit quits without a chance to cancel.
        const bool exitRequested = IsPlayerExitRequested();
        if (exitRequested || services.isQuitRequested())
        {
            // After the shutdown nobody is asked again, and no frame runs while the request
            // stands.
            if (gPlayerShutdownDone || gPlayerQuitting)
                continue;
            gPlayerIsRunning = false;
            if (services.tryQuitPlayer(exitRequested))
            {
                gPlayerQuitting = true;
                PostQuitMessage(GetRequestedExitCode());
                continue;
            }
            gPlayerIsRunning = true;
        }

        const int pause = services.getPlayerPause();
        if (pause == 2)
            continue;
        // Paused: one last frame, then none until the player resumes.
        if (pause == 1)
            services.setPlayerPause(2, true);
        if (services.inputPreFrame)
            services.inputPreFrame();
        // The pause state has already moved on to 2 when the last frame runs, so a resume made
        // during that frame is not overwritten.
        services.playerLoop(gBatchMode, true, nullptr);
        if (services.inputPostFrame)
            services.inputPostFrame();
    }

    timeEndPeriod(1);
    CloseHandle(event);
    return int(message.wParam);
}
