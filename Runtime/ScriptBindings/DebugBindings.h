#pragma once
// The log calls of the scripts: "QueltEngine.DebugLogHandler" (log entries
// with the script's type), "QueltEngine.Debug" (debug switches, none of which
// does anything in this player), the console writer
// "QueltEngine.QueltLogWriter", the event queue's address, and the log
// callback and stack-trace policy of "QueltEngine.Application". The log calls
// may come from any thread that runs managed code; the rest from the main
// thread.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

namespace DebugICalls
{
// The source name and line every script log entry names.
extern const char* const kLogFileName;
enum
{
    kLogLine = 37
};
// The mode flags of a script log type; out-of-range types log as asserts.
int LogModeForScriptType(int type);

void DebugLogHandler_Internal_Log(int type, ScriptingStringPtr message, ScriptingObjectPtr context);
void DebugLogHandler_Internal_LogException(ScriptingObjectPtr exception, ScriptingObjectPtr context);
void INTERNAL_CALL_DrawLine(const Vector3f* start, const Vector3f* end, const ColorRGBAf* color, float duration,
                            bool depthTest);
void Break();
void DebugBreak();
void ClearDeveloperConsole();
bool get_developerConsoleVisible();
void set_developerConsoleVisible(bool visible);
bool get_isDebugBuild();
void OpenConsoleFile();
void WriteStringToQueltLog(ScriptingStringPtr text);
intptr_t GetGlobalEventQueue();

void Application_SetLogCallbackDefined(bool defined);
int Application_get_stackTraceLogType();
void Application_set_stackTraceLogType(int type);
} // namespace DebugICalls

// The one log-message callback the scripts' handler is reached through: hands
// each entry to the managed Application.CallLogCallback.
void InvokeScriptLogCallback(const QueltStr& message, const QueltStr& stackTrace, int type, bool mainThread);
