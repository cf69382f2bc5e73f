#pragma once
// The procedure of the window class "QueltWndClass" and the message loop
// that alternates between window messages and one frame of the player until
// the quit message. Main thread only; like the process flags, nothing here
// has a lock.

#include "Compat/Win32/Win32Window.h"

class PlayerLoopHook;

// What the window procedure and the message loop call outside the window
// code, in one table: the player loop, the repaint of a paused screen, and
// the parts that install their own entries when they are set up (the input
// back-end, the input events, the hardware cursor, the screen manager's
// input-method hook, the displays). The defaults call the player loop and
// the device; an entry left null does nothing. Tests put their own entries
// in.
struct PlayerWindowServices
{
    int (*getPlayerPause)();
    void (*setPlayerPause)(int state, bool notify);
    bool (*getRunInBackground)();
    void (*notifyPlayerFocus)(bool focused);
    bool (*tryQuitPlayer)(bool force);
    void (*playerLoop)(bool batchMode, bool performRendering, PlayerLoopHook* extraHook);
    // The input manager's quit request (a script asked to quit).
    bool (*isQuitRequested)();

    // Draws the last scene once more while the loop runs no frames.
    void (*redrawScreen)();
    // Secondary displays activated so far.
    int (*getActivatedDisplayCount)();

    // A message for the input devices; handled set when the result is the
    // message's answer.
    LRESULT (*processInputMessage)(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    // Queues the input event that a message makes.
    void (*queueInputEventFromMessage)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The hardware cursor's hook: true when it set the cursor.
    bool (*hardwareCursorMessage)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The screen manager's input-method hook: true with the answer in result.
    bool (*screenMessage)(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // Input follows the focus: deactivation releases every held key, button
    // and axis.
    void (*activateInput)();
    void (*deactivateInput)();
    // Around each frame: the devices are polled before it.
    void (*inputPreFrame)();
    void (*inputPostFrame)();
    // Translation and dispatch of a message the loop took.
    void (*dispatchPlayerMessage)(const MSG& message);
};

PlayerWindowServices& GetPlayerWindowServices();
PlayerWindowServices GetDefaultPlayerWindowServices();

// The default repaint: one frame of display 0 on the current device,
// presented.
void RedrawLastFrame();

// Also the procedure of the secondary display windows, which share the
// class.
LRESULT PlayerMainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Runs until WM_QUIT is taken; returns its wParam (PostQuitMessage's code).
// Takes messages without waiting while the window has focus, while the
// player may run in the background and no quit was accepted, or while the
// pause state is 1; otherwise waits for the next one. An idle turn runs one
// frame unless the player is fully paused or quitting.
int RunPlayerMessageLoop();
