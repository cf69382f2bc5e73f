#pragma once
// Where console output goes: the player log file (standard output and
// standard error reopened on it) or the standard output, and the optional
// cleaned log. The path is set once at start-up on the main thread; the
// stream is resolved at the first console output from any thread.

#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstdio>

// Where the log path came from. The data folder's own place is only ever a
// file of the player: a link there is not followed. A path named on the
// command line or in the environment is the user's choice; links there are
// followed, and a character device ("/dev/stdout") is taken too.
enum LogFilePlace
{
    kLogFileInDataFolder,
    kLogFileNamed,
};

// Stores the path; a non-empty path is replaced by the environment variable
// "QUELT_LOG_FILE" when that is set and not empty. Returns the stored path.
QueltStr SetLogFilePath(const QueltStr& path, LogFilePlace place = kLogFileNamed);
QueltStr GetLogFilePath();
// Empties the path without touching an open file (engine shut-down).
void ForgetLogFilePath();

// Each run starts a fresh log: a log file of the user at the path is emptied,
// unless another player is writing it. The file then stays open and locked
// until the log is opened on it (or closed), so that no later player empties
// it either. Anything else at the path, a link included, is left alone.
void StartNewLogFile();

// Only a regular file of the user (or, for a named path, a character
// device) becomes the log, and only while no other player writes it; else
// the output stays on the standard output with one warning. Never blocks.
void OpenLogFile();
void CloseLogFile();
// While the log file holds the standard error, writes text to the stream it
// took over (the terminal) and returns true; else writes nothing.
bool WriteBesideLogFile(const char* text);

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
