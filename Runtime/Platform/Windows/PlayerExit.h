#pragma once
#include "Runtime/Core/SanitizerBuild.h"
// How the player ends besides a quit from the window or a script: a
// script's System.Environment.Exit, which quits without a chance to cancel
// and ends the process with the script's exit code; and SIGINT or SIGTERM,
// whose orderly quit gets a deadline.

// The window closes on these signals (see Win32Window.h); when the process
// is still there this long after the first of them, it ends at once with
// 128 + the signal's number, as a shell reports a process the signal killed.
constexpr unsigned kSignalQuitDeadlineSeconds = 5;
// A ThreadSanitizer build runs its shut-down many times slower (the graphics
// driver's teardown most), and a loaded test machine slower still: there the
// deadline would cut short quits that are only slow.
#if defined(QUELT_THREAD_SANITIZER)
constexpr unsigned kBuildSignalQuitDeadlineSeconds = 6 * kSignalQuitDeadlineSeconds;
#else
constexpr unsigned kBuildSignalQuitDeadlineSeconds = kSignalQuitDeadlineSeconds;
#endif

// Any thread: the quit the message loop runs next, forced, and the code the
// process ends with. The first request's code counts.
void RequestPlayerExit(int exitCode);
bool IsPlayerExitRequested();
// 0 when no exit was requested.
int GetRequestedExitCode();

// Wraps the handlers of SIGINT and SIGTERM that the first top-level window
// installed: the first signal also starts the deadline. Main thread, once
// the window exists; again does nothing.
void InstallSignalQuitDeadline();

// Tests: no exit requested.
void ResetPlayerExitForTests();
