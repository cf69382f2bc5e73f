#pragma once
// The one entry point for messages with a severity, and plain console output.
// Any thread.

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
    kLogModeLog = 4,
    kLogModeWarning = 0x200,
};

struct CppLogEntry;

// The log type that the mode flags select.
LogType LogTypeFromMode(int mode);

void DebugStringToFile(const char* message, int errorNum, const char* file, int line, int mode,
                       int instanceID = 0, int identifier = 0, void (*callback)(const CppLogEntry&) = nullptr);

// Formats like printf into the log stream and flushes it.
void printf_console(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Handlers that receive every message with its log type; a handler returns
// whether it handled the message.
typedef bool (*ConsoleLogHandler)(LogType type, const char* format, va_list args);
void AddConsoleLogHandler(ConsoleLogHandler handler);
void RemoveConsoleLogHandler(ConsoleLogHandler handler);
void ClearConsoleLogHandlers();

#define ErrorString(message) DebugStringToFile((message), 0, __FILE__, __LINE__, kLogModeError)
#define WarningString(message) DebugStringToFile((message), 0, __FILE__, __LINE__, kLogModeWarning)
#define LogString(message) DebugStringToFile((message), 0, __FILE__, __LINE__, kLogModeLog)
#define ErrorStringObject(message, instanceID) \
    DebugStringToFile((message), 0, __FILE__, __LINE__, kLogModeError, (instanceID))
