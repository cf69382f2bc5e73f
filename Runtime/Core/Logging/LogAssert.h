#pragma once
// The one entry point for messages with a severity, plain console output,
// the log-once set and the console log handlers. Any thread may log; a
// message logged while the same thread is logging is dropped.

#include "Runtime/Core/Utilities/DetachedProgram.h"
#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstdarg>

enum LogType
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
};

// The mode flags the engine's own messages use most.
enum LogMode
{
    kLogModeError = 1,
    kLogModeAssert = 2,
    kLogModeLog = 4,
    kLogModeWarning = 0x200,
    kLogModeScriptingError = 0x100,
    kLogModeScriptingLog = 0x400,
    kLogModeScriptingException = 0x20000,
    kLogModeScriptingAssert = 0x200000,
    kLogModeFromScript = 0x4000,
};

// What stack trace goes with a message (process-wide, "ScriptOnly" at start-up).
enum StackTraceLogType
{
    kStackTraceLogNone = 0,
    kStackTraceLogScriptOnly = 1,
    kStackTraceLogFull = 2,
};

struct CppLogEntry;

// The log type that the mode flags select.
LogType LogTypeFromMode(int mode);

// identifier and callback are accepted and have no effect in the player.
void DebugStringToFile(const char* message, int errorNum, const char* file, int line, int mode, int instanceID = 0,
                       int identifier = 0, void (*callback)(const CppLogEntry&) = nullptr);

// Writes one log entry with the stack traces already taken; logStackTrace
// null means none was given. The scripting runtime logs managed exceptions
// through it.
void WriteLogEntry(const char* message, const char* callbackStackTrace, const char* logStackTrace, int errorNum,
                   const char* file, int line, int mode, int instanceID);

// Formats like printf into the log stream and flushes it.
void printf_console(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes a multi-line text one line at a time; lines longer than
// maxLineLength (1023 for -1) continue on the next line.
void PrintConsoleLines(const char* text, int maxLineLength = -1);

void SetStackTraceLogType(int type);
int GetStackTraceLogType();

// Logs unless the same message, mode and instance ID was logged once before.
// Without the set (before start-up creates it) every call logs.
void LogStringOnce(const QueltStr& message, int mode, int instanceID);
void ClearLogOnceSet();
// The start-up registry's initialise and clean-up of the set.
void CreateLogOnceSet(void* = nullptr);
void DestroyLogOnceSet(void* = nullptr);

// Handlers that receive every message with its log type; a handler returns
// whether it handled the message. Called in registration order.
typedef bool (*ConsoleLogHandler)(LogType type, const char* format, va_list args);
void AddConsoleLogHandler(ConsoleLogHandler handler);
void RemoveConsoleLogHandler(ConsoleLogHandler handler);
// Removes every handler and forgets the log file path (engine shut-down).
void ClearConsoleLogHandlers();

// May replace the stack traces, the file and the line of each message. None
// is installed in the player; the scripting runtime removes its own.
typedef void (*LogPreprocessCallback)(const char* message, QueltStr& callbackStackTrace, QueltStr& logStackTrace,
                                      int errorNum, QueltStr& file, int& line, int mode, int instanceID);
void SetLogPreprocessCallback(LogPreprocessCallback callback);
void InvokeDomainReloadCallback();

// Opens the log file with the desktop's opener ("xdg-open"), or when that
// cannot start with the mailcap editor ("edit"): the path is the program's
// one argument, no shell. Without a log file nothing happens.
void OpenConsoleFile();
// Replaces how the programs are started (tests); null starts them.
void SetConsoleFileLauncher(ProgramLauncher launcher);

#define ErrorString(message) DebugStringToFile((message), 0, __FILE__, __LINE__, kLogModeError)
#define WarningString(message) DebugStringToFile((message), 0, __FILE__, __LINE__, kLogModeWarning)
#define LogString(message) DebugStringToFile((message), 0, __FILE__, __LINE__, kLogModeLog)
#define ErrorStringObject(message, instanceID)                                                                         \
    DebugStringToFile((message), 0, __FILE__, __LINE__, kLogModeError, (instanceID))
#define WarningStringObject(message, instanceID)                                                                       \
    DebugStringToFile((message), 0, __FILE__, __LINE__, kLogModeWarning, (instanceID))
#define LogStringObject(message, instanceID)                                                                           \
    DebugStringToFile((message), 0, __FILE__, __LINE__, kLogModeLog, (instanceID))

// Checks an invariant in every build, release included: when it does not
// hold, an assert naming the condition is logged where it failed and the
// caller goes on (so a caller that cannot go on must test and return too).
#define QUELT_ASSERT(condition)                                                                                        \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(condition))                                                                                              \
            DebugStringToFile("Assertion failed: " #condition, 0, __FILE__, __LINE__, kLogModeAssert);                 \
    } while (0)
