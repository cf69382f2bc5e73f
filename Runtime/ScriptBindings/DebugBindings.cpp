/*
 * Turns managed log calls into engine log entries and carries engine log messages back to the
 * managed handler. DebugLogHandler_Internal_Log maps the script's type to mode flags and attaches
 * a fixed source name and line. InvokeScriptLogCallback runs the opposite way, once
 * Application_SetLogCallbackDefined has put it on the log-message list. The other calls forward to
 * the developer console, build settings, console output or event queue, apart from a few with
 * empty bodies.
 */
#include "Runtime/ScriptBindings/DebugBindings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Runtime/Objects/Behaviours/GlobalEventQueue.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Player/BuildSettings.h"

#include <string>

namespace DebugICalls
{
const char* const kLogFileName = "artifacts/generated/common/runtime/QueltEngineDebugBindings.gen";

int LogModeForScriptType(int type)
{
    // The starting value covers each type without a case below: 1, 7 and -1 all log as asserts.
    int mode = kLogModeScriptingAssert;
    switch (type)
    {
    case kLogTypeLog:
        mode = kLogModeScriptingLog;
        break;
    case kLogTypeWarning:
        mode = kLogModeWarning;
        break;
    case kLogTypeError:
        mode = kLogModeScriptingError;
        break;
    case kLogTypeException:
        mode = kLogModeScriptingException;
        break;
    }
    return mode | kLogModeFromScript;
}

void DebugLogHandler_Internal_Log(int type, ScriptingStringPtr message, ScriptingObjectPtr context)
{
    // 0 stands for an entry without a context object.
    const int instanceID = context ? Scripting::GetInstanceIDFromScriptingWrapper(context) : 0;
    // A named local, because the pointer from c_str() must stay valid through the log call.
    const QueltStr text = ICallString(message).AsUTF8();
    DebugStringToFile(text.c_str(), 0, kLogFileName, kLogLine, LogModeForScriptType(type), instanceID, 0, nullptr);
}

void DebugLogHandler_Internal_LogException(ScriptingObjectPtr exception, ScriptingObjectPtr context)
{
    const int instanceID = context ? Scripting::GetInstanceIDFromScriptingWrapper(context) : 0;
    Scripting::LogException(reinterpret_cast<ScriptingExceptionPtr>(exception), instanceID, QueltStr());
}

void INTERNAL_CALL_DrawLine(const Vector3f*, const Vector3f*, const ColorRGBAf*, float, bool) {}
void Break() {}
void DebugBreak() {}

void ClearDeveloperConsole()
{
    if (IIMGUI* gui = GetIIMGUI())
        gui->ClearDeveloperConsole();
}
bool get_developerConsoleVisible()
{
    IIMGUI* gui = GetIIMGUI();
    // Without a GUI module the console counts as hidden, and the setter and the clear call do
    // nothing.
    return gui && gui->GetDeveloperConsoleVisible();
}
void set_developerConsoleVisible(bool visible)
{
    if (IIMGUI* gui = GetIIMGUI())
        gui->SetDeveloperConsoleVisible(visible);
}

bool get_isDebugBuild()
{
    return GetBuildSettings().GetIsDebugBuild();
}

void OpenConsoleFile()
{
    ::OpenConsoleFile();
}

void WriteStringToQueltLog(ScriptingStringPtr string)
{
    if (string == nullptr)
        return;
    const QueltStr utf8 = ICallString(string).AsUTF8();
    // The managed writer flushes a lone carriage return after each line.
    if (utf8.size() == 1 && utf8[0] == '\r')
        return;
    std::string text;
    text.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i)
    {
        // Drops a carriage return only when a newline follows: "a\r\nb" becomes "a\nb", while
        // "x\ry" is kept. The bound test comes before the look ahead at i + 1.
        if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
            continue;
        text.push_back(utf8[i]);
    }
    // The text goes through "%s" so that percent signs in it are not taken as format specifiers.
    printf_console("%s", text.c_str());
}

intptr_t GetGlobalEventQueue()
{
    // The leading :: is needed, since the plain name would call this function itself.
    return reinterpret_cast<intptr_t>(::GetGlobalEventQueue());
}

void Application_SetLogCallbackDefined(bool defined)
{
    auto& callbacks = GlobalCallbacks::Get().logMessage;
    if (defined)
    {
        // Keeps the list at one entry however often this is called, so a single removal clears it.
        if (!callbacks.IsRegistered(&InvokeScriptLogCallback))
            callbacks.Register(&InvokeScriptLogCallback);
    }
    else
        callbacks.Unregister(&InvokeScriptLogCallback);
}

int Application_get_stackTraceLogType()
{
    return GetStackTraceLogType();
}
void Application_set_stackTraceLogType(int type)
{
    SetStackTraceLogType(type);
}
} // namespace DebugICalls

void InvokeScriptLogCallback(const QueltStr& message, const QueltStr& stackTrace, int type, bool mainThread)
{
    // Messages can be logged while no managed domain is current. The function pointer is tested
    // before it is called, as it is null until Mono's functions are loaded.
    if (GetMonoManagerPtr() == nullptr || gMono.mono_domain_get == nullptr || gMono.mono_domain_get() == nullptr)
        return;
    CoreScriptingClasses* core = GetCoreScriptingClassesPtr();
    if (core == nullptr || !core->Application_CallLogCallback.IsValid())
        return;
    ScriptingMethodInvoker invoker(core->Application_CallLogCallback);
    invoker.Arguments().AddString(message);
    invoker.Arguments().AddString(stackTrace);
    invoker.Arguments().AddInt(type);
    invoker.Arguments().AddBoolean(mainThread);
    // The invoker logs what the handler throws; the engine log goes on.
    ScriptingExceptionPtr exception = nullptr;
    invoker.Invoke(&exception);
}
