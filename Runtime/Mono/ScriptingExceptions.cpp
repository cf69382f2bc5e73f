/*
 * Works in two directions: it raises managed exceptions from native code, and it turns managed
 * exceptions into log entries. The raising functions end in Mono's raise call and do not come back
 * to their caller. For the log, ExtractExceptionInfo asks a managed method for the message and
 * trace, the trace is post-processed, and a source location is searched in it; the loggers then
 * write the collected fields as one entry. Raising uses the Mono function table directly, while
 * extraction first checks that the runtime is loaded.
 */
#include "Runtime/Mono/ScriptingExceptions.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Shared by both loggers, so that their entries are classed alike.
const int kExceptionLogMode = 0x20104;

// The abort upholds [[noreturn]]: coming back from such a function would be undefined behaviour.
[[noreturn]] void Raise(MonoImage* image, const char* nameSpace, const char* className, const char* message)
{
    gMono.mono_raise_exception(gMono.mono_exception_from_name_msg(image, nameSpace, className, message));
    // The runtime unwinds into managed code and never comes back.
    std::abort();
}

// Looked up at each raise and not cached, so no image pointer is held between raises.
MonoImage* EngineImage()
{
    return Scripting::FindLoadedAssemblyImage("QueltEngine");
}
} // namespace

// The message goes on the stack, so that a raise leaves no native heap
// memory behind, and the argument list is ended before the raise, which
// never returns.
#define QUELT_DEFINE_RAISE(function, image, nameSpace, className)                                                      \
    void function(const char* format, ...)                                                                             \
    {                                                                                                                  \
        char message[kRaiseMessageSize];                                                                               \
        va_list args;                                                                                                  \
        va_start(args, format);                                                                                        \
        vsnprintf(message, sizeof(message), format, args);                                                             \
        va_end(args);                                                                                                  \
        Raise(image, nameSpace, className, message);                                                                   \
    }

namespace Scripting
{
// The image argument is pasted into the function body, so gMono is read when the exception is
// raised and not during static initialisation. The buffer of 5120 bytes holds at most 5119
// characters and the terminator.
QUELT_DEFINE_RAISE(RaiseNullException, gMono.mono_get_corlib(), "System", "NullReferenceException")
QUELT_DEFINE_RAISE(RaiseArgumentException, gMono.mono_get_corlib(), "System", "ArgumentException")
QUELT_DEFINE_RAISE(RaiseOutOfRangeException, gMono.mono_get_corlib(), "System", "IndexOutOfRangeException")
QUELT_DEFINE_RAISE(RaiseArgumentOutOfRangeException, gMono.mono_get_corlib(), "System", "ArgumentOutOfRangeException")
QUELT_DEFINE_RAISE(RaiseInvalidOperationException, gMono.mono_get_corlib(), "System", "InvalidOperationException")
QUELT_DEFINE_RAISE(RaiseSecurityException, gMono.mono_get_corlib(), "System.Security", "SecurityException")
QUELT_DEFINE_RAISE(RaiseQueltException, EngineImage(), "QueltEngine", "QueltException")

void RaiseNullExceptionObject(ScriptingObjectPtr)
{
    // The message is empty and the object is not examined, so null may be passed. There is nothing
    // to format, hence the direct call without the message buffer.
    Raise(gMono.mono_get_corlib(), "System", "NullReferenceException", "");
}

void RaiseArgumentNullException(const char* parameterName)
{
    // Mono has a dedicated constructor call for this exception, because its single string is the
    // parameter's name and not a message.
    gMono.mono_raise_exception(gMono.mono_get_exception_argument_null(parameterName));
    std::abort();
}

void RaiseIfNull(const void* pointer)
{
    if (!pointer)
        RaiseNullException("(null)");
}

// On each early return info keeps what the caller put in it. The loggers pass a fresh struct, so
// they still write an entry then, with an empty message and line -1.
void ExtractExceptionInfo(ScriptingExceptionPtr exception, ScriptingExceptionInfo& info)
{
    if (!IsScriptingRuntimeLoaded())
        return;
    ScriptingMethodMono extract =
        FindMethodByClassName("QueltEngine", "QueltEngine", "StackTraceUtility", "ExtractStringFromExceptionInternal");
    if (!extract.IsValid())
        return;
    MonoString* message = nullptr;
    MonoString* stackTrace = nullptr;
    // Mono expects a reference argument as the object pointer itself and an out parameter as the
    // address of a variable, hence the mix of exception and two addresses.
    void* arguments[3] = {exception, &message, &stackTrace};
    MonoObject* second = nullptr;
    gMono.mono_runtime_invoke(extract.method, nullptr, arguments, &second);
    // The second exception is reported by its class name alone. Extracting its text would call the
    // same managed method again, which has just thrown.
    if (second)
    {
        QueltStr text = "Couldn't extract exception string from exception (another exception of class '";
        text += gMono.mono_class_get_name(gMono.mono_object_get_class(second));
        text += "' was thrown while processing the stack trace)";
        ErrorString(text.c_str());
        return;
    }
    info.message = scripting_cpp_string_for(message);
    info.rawStackTrace = scripting_cpp_string_for(stackTrace);
    // Reset here because the location search leaves line and file untouched when it finds nothing;
    // a reused struct would otherwise keep the location of an earlier exception.
    info.stackTrace.clear();
    info.file.clear();
    info.line = -1;
    if (!info.rawStackTrace.empty())
    {
        info.stackTrace = PostprocessStackTrace(info.rawStackTrace.c_str());
        ExtractFileAndLineFromStackTrace(info.stackTrace.c_str(), info.line, info.file);
    }
    info.errorNum = 0;
}

void LogException(ScriptingExceptionPtr exception, int instanceID, const QueltStr& prefix)
{
    ScriptingExceptionInfo info;
    ExtractExceptionInfo(exception, info);
    // The prefix is joined without a separator, so the caller supplies its own spacing.
    if (!prefix.empty())
        info.message = prefix + info.message;
    WriteLogEntry(info.message.c_str(), info.stackTrace.c_str(), info.rawStackTrace.c_str(), 0, info.file.c_str(),
                  info.line, kExceptionLogMode, instanceID);
}
void LogExceptionOfCall(ScriptingExceptionPtr exception, int instanceID, MonoMethod* method)
{
    ScriptingExceptionInfo info;
    ExtractExceptionInfo(exception, info);
    // An exception that has a trace is logged with it unchanged; the method stands in just for an
    // empty one.
    if (info.rawStackTrace.empty() && method != nullptr && IsScriptingRuntimeLoaded())
    {
        // The runtime's own form of a frame: "Namespace.Class:Method (parameter types)".
        char* name = gMono.mono_method_full_name(method, true);
        if (name != nullptr)
        {
            // The name is copied into a one-line trace before the buffer is freed. Mono allocated
            // that buffer, so it has to go back through Mono's g_free.
            info.rawStackTrace = QueltStr(name) + "\n";
            gMono.g_free(name);
            info.stackTrace = PostprocessStackTrace(info.rawStackTrace.c_str());
            // A name without an "(at " part leaves the file empty and the line at -1.
            ExtractFileAndLineFromStackTrace(info.stackTrace.c_str(), info.line, info.file);
        }
    }
    WriteLogEntry(info.message.c_str(), info.stackTrace.c_str(), info.rawStackTrace.c_str(), 0, info.file.c_str(),
                  info.line, kExceptionLogMode, instanceID);
}
} // namespace Scripting

QueltStr PostprocessStackTrace(const char* rawStackTrace)
{
    return QueltStr(rawStackTrace ? rawStackTrace : "");
}

namespace
{
// One "(at path:line)" location from position from; false when there is none.
bool FindLocation(const std::string& text, size_t from, size_t& colon, std::string& path, int& line)
{
    const size_t at = text.find("(at ", from);
    if (at == std::string::npos)
        return false;
    // Past a drive letter's colon right after "(at ".
    const size_t searchFrom = at + 6 < text.size() ? at + 6 : at + 4;
    colon = text.find(':', searchFrom);
    if (colon == std::string::npos)
        return false;
    path = text.substr(at + 4, colon - (at + 4));
    // Forward slashes throughout let the caller compare the path with the current directory.
    for (char& c : path)
        if (c == '\\')
            c = '/';
    // atoi stops at the closing parenthesis, and gives 0 when no digits follow the colon.
    line = std::atoi(text.c_str() + colon + 1);
    return true;
}

// Tests for a drive letter, not for a relative path as such: "/home/me/P.cs" has no colon in
// second place and also counts as the game's own.
bool IsRelativeOrShort(const std::string& path)
{
    return path.size() < 2 || path[1] != ':';
}
} // namespace

bool ExtractFileAndLineFromStackTrace(const char* stackTrace, int& line, QueltStr& file)
{
    FileSystem* fileSystem = GetFileSystem();
    if (!fileSystem || !stackTrace)
        return false;
    const std::string text(stackTrace);
    size_t colon = 0;
    std::string path;
    int firstLine = 0;
    if (!FindLocation(text, 0, colon, path, firstLine))
        return false;
    // Stored before the frame is judged, so the first location remains the answer when no later
    // frame suits better.
    file = path.c_str();
    line = firstLine;
    const QueltStr current = fileSystem->GetCurrentDirectory();
    // With "C:/Game" as the current directory, "C:/Game/Assets/Inside.cs" is accepted at once,
    // while "C:/BuildAgent/work/Lib.cs" leads to the search below.
    if ((!current.empty() && path.compare(0, current.size(), current.c_str()) == 0) || IsRelativeOrShort(path))
        return true;
    // A precompiled library's frame: prefer the first frame of the game's own.
    std::string laterPath;
    int laterLine = 0;
    // The colon is both the start of the search and its result. The start is passed by value, so
    // sharing the variable is harmless, and each hit lies further on than the last, which ends the
    // loop.
    while (FindLocation(text, colon, colon, laterPath, laterLine))
    {
        if (IsRelativeOrShort(laterPath))
        {
            file = laterPath.c_str();
            line = laterLine;
            break;
        }
    }
    return true;
}
