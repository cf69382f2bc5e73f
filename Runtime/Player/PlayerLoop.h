#pragma once
// One frame of the game and the player's state around it: the pause state,
// run-in-background, focus, the quit and the frame-rate limit. The frame
// calls every subsystem in a fixed order, directly, through the module
// interfaces or through the hooks of gPlayerLoopCallbacks
// (PlayerLoopCallbacks.h); the render step is in PlayerRender.h.
// Main thread only; no locks.

class PlayerLoopHook
{
public:
    virtual ~PlayerLoopHook() {}
    virtual void Run() = 0;
};

// One frame. The message loop passes the batch-mode flag, true and null;
// extraHook, when set, runs twice late in the frame. A call from inside a
// frame is refused with an error and does nothing.
void PlayerLoop(bool batchMode, bool performRendering, PlayerLoopHook* extraHook);

// 0 running, 1 paused (frames still run until the next idle turn), 2 fully
// paused (no frames run).
int GetPlayerPause();
// notify: tell the playerPause callbacks and the scripts ("OnApplicationPause")
// when the new state is 0 or 2. From 2, a request for 1 is ignored.
void SetPlayerPause(int state, bool notify);
// Pauses the audio module for a state other than 0, resumes it for 0.
void ApplyPauseToAudio(int state);

// Asks to quit and, when the quit goes ahead, shuts the engine down; true
// when it went ahead. Not forced, a script may cancel it.
bool TryQuitPlayer(bool force);
// The script-facing half of TryQuitPlayer: true when the quit may go ahead.
bool RequestPlayerQuit(bool force);
// The managed runtime's shut-down that an accepted quit runs after the
// engine's clean-up; installed by the shell, which owns the runtime.
typedef void (*ScriptingShutdownFunction)();
void SetQuitScriptingShutdown(ScriptingShutdownFunction function);
// The input back-end's shut-down, run by an accepted quit after scripting's.
void SetQuitInputShutdown(ScriptingShutdownFunction function);
// The quit request that scripts set and cancel: the input manager's flag,
// or the player's own while no input manager is loaded.
void SetQuitRequested(bool requested);
bool IsQuitRequested();

// The player settings' runInBackground; false before they exist.
bool GetRunInBackground();
// Setting it while paused resumes the player at once.
void SetRunInBackground(bool value);
// Resets input on focus loss and sends "OnApplicationFocus" (not to games
// built by version 2.6.1f3 or older).
void NotifyPlayerFocus(bool focused);
// After the first scene has started: "OnApplicationPause" with whether the
// player is fully paused, then the focus as the screen has it.
void SendPauseAndFocusMessages();

// -1: no target.
int GetTargetFrameRate();
void SetTargetFrameRate(int framesPerSecond);
// Frames per second for a vertical sync count; at most 1000.
float GetEffectiveTargetFrameRate(int vSyncCount);
// Waits out the frame-rate limit, then advances the frame time.
void UpdateFrameRateLimit();
// Tells the screen whether the cursor is over the game view.
void UpdateCursorInsideWindow();
// The preload manager's wait for the loading thread: 10 ms.
void LoadingWaitSleep();

// Tests: the pause, present, frame-rate and quit state as at start-up, and
// the remembered version and script lookups forgotten.
void ResetPlayerLoopStateForTests();
// Tests: frames run as for a world that is not playing.
void SetWorldStoppedForTests(bool stopped);
