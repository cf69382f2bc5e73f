#pragma once
// Where console output goes: the player log file (standard output and
// standard error reopened on it) or the standard output, and the optional
// cleaned log. The path is set once at start-up on the main thread; the
// stream is resolved at the first console output from any thread.

#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstdio>

// Stores the path; a non-empty path is replaced by the environment variable
// "QUELT_LOG_FILE" when that is set and not empty. Returns the stored path.
QueltStr SetLogFilePath(const QueltStr& path);
QueltStr GetLogFilePath();
// Empties the path without touching an open file (engine shut-down).
void ForgetLogFilePath();

void OpenLogFile();
void CloseLogFile();

// The stream console output goes to; stdout until the player settings exist.
FILE* GetConsoleLogStream();

// Makes the stream the cleaned log (messages only) and adds its writer to the
// console log handlers. The caller keeps ownership of the stream.
void SetCleanedLogFile(FILE* stream);

// Whether the player settings exist and enable the player log. The player
// runtime installs the query once its settings manager exists.
enum PlayerLogSetting
{
    kPlayerSettingsMissing = -1,
    kPlayerLogDisabled = 0,
    kPlayerLogEnabled = 1,
};
typedef PlayerLogSetting (*PlayerLogSettingQuery)();
void SetPlayerLogSettingQuery(PlayerLogSettingQuery query);
