#pragma once
// Raising managed exceptions from internal calls, and logging those that
// managed code throws. A raise never returns: it unwinds into the managed
// caller without running the destructors of the native frames in between, so
// an internal call holds nothing that owns memory when it raises. Any
// attached thread.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Mono/ScriptingTypes.h"

struct ScriptingExceptionInfo
{
    QueltStr message;
    QueltStr stackTrace;
    QueltStr rawStackTrace;
    int errorNum = 0;
    QueltStr file;
    int line = -1;
};

// The buffer a raised message is formatted into; longer messages are cut.
inline constexpr size_t kRaiseMessageSize = 5120;

namespace Scripting
{
// Outside text goes in as a "%s" argument, never as the format.
[[noreturn]] void RaiseNullException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseArgumentOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseInvalidOperationException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseSecurityException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseQueltException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseNullExceptionObject(ScriptingObjectPtr object);
[[noreturn]] void RaiseArgumentNullException(const char* parameterName);
void RaiseIfNull(const void* pointer);

void ExtractExceptionInfo(ScriptingExceptionPtr exception, ScriptingExceptionInfo& info);
void LogException(ScriptingExceptionPtr exception, int instanceID, const QueltStr& prefix = QueltStr());
// LogException for what a call of the method raised. An exception without a
// single frame came before the method ran (the runtime could not load or
// compile it, a type it needs missing, or the stack had no room): the
// method called stands as its trace, so the log names the method and its
// class as it names the thrower of every other exception.
void LogExceptionOfCall(ScriptingExceptionPtr exception, int instanceID, MonoMethod* method);
} // namespace Scripting

// The trace as the engine logs it; the scripting manager's post-processing
// takes its place once it exists.
QueltStr PostprocessStackTrace(const char* rawStackTrace);
// The file and line of the first frame that belongs to the game's scripts.
bool ExtractFileAndLineFromStackTrace(const char* stackTrace, int& line, QueltStr& file);
