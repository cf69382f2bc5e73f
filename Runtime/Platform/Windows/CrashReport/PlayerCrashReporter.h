#pragma once
// The player's own use of the crash reporter: one handler for the process,
// created at start-up and destroyed at shut-down (main thread), and the
// callback that adds a copy of the log to each report.

#include "Runtime/Core/Utilities/QueltStr.h"

class CrashHandler;

// Creates the handler for the executable's folder, gives it the callback
// and the dialogs-disabled flag, installs it and attaches the log file
// (when logPath is not empty) as "Output log file"; then the player's own
// top-level exception filter takes the handler's place and forwards to it.
void InstallCrashReporter(const QueltStr& logPath);
// Uninstalls and frees the player's handler, when there is one.
void DestroyPlayerCrashHandler();
CrashHandler* GetPlayerCrashHandler();

// Runs on the crashing thread: frees the cursor, says so on the console,
// and copies the data folder's "output_log.txt" into the crash folder.
void PlayerCrashCallback(const char* crashFolder);
