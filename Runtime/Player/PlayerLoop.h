#pragma once
// One frame of the game, the pause state and the quit: what the message
// loop calls once per turn. So far the frame runs time, the finished
// asynchronous loads, the fixed steps, the Update, LateUpdate and update
// manager ticks and the delayed calls; rendering and the modules join as
// they arrive. Main thread only; no locks.

class PlayerLoopHook
{
public:
    virtual ~PlayerLoopHook() {}
    virtual void Run() = 0;
};

// 0 running, 1 paused, 2 fully paused.
int GetPlayerPause();
void SetPlayerPause(int state, bool notify);

// One frame. Recursion from inside a frame is refused with an error.
void PlayerLoop(bool batchMode, bool performRendering, PlayerLoopHook* extraHook);

// Asks to quit and, when the quit goes ahead, shuts the engine down; true
// when it went ahead. Not forced, a script may cancel it.
bool TryQuitPlayer(bool force);
// The managed runtime's shut-down that an accepted quit runs after the
// engine's clean-up; installed by the shell, which owns the runtime.
typedef void (*ScriptingShutdownFunction)();
void SetQuitScriptingShutdown(ScriptingShutdownFunction function);
// The script-facing half of TryQuitPlayer.
bool RequestPlayerQuit(bool force);
// The quit request that scripts set and cancel (Application.Quit and
// CancelQuit); the input manager will own it.
void SetQuitRequested(bool requested);
bool IsQuitRequested();

// The player settings' runInBackground; false before they exist.
bool GetRunInBackground();
void SetRunInBackground(bool value);
// Resets input on focus loss and sends "OnApplicationFocus".
void NotifyPlayerFocus(bool focused);

// After the first scene has started: "OnApplicationPause" with whether the
// player is fully paused, then "OnApplicationFocus" with true.
void SendPauseAndFocusMessages();

// -1: no target.
int GetTargetFrameRate();
void SetTargetFrameRate(int framesPerSecond);
float GetEffectiveTargetFrameRate(int vSyncCount);
