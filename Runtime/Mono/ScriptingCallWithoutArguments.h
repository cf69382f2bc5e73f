#pragma once
// The call every frame makes of each script's Update and the like: no
// arguments, no call object. Inline, since with many behaviours the call's
// own cost counts beside the managed call. Main thread.

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingStackGuard.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace Scripting
{
namespace Detail
{
// Out of line and cold: kept apart, the log's string and frame leave the
// hot call with fewer registers to save.
[[gnu::noinline, gnu::cold]] inline void LogNoArgumentCallException(ScriptingExceptionPtr exception, int instanceID,
                                                                    MonoMethod* method)
{
    LogExceptionOfCall(exception, instanceID, method);
}
} // namespace Detail

// The stack check, the call (through the thunk when there is one and thunks
// are on, else mono_runtime_invoke), and an exception logged with the
// instance ID. Whether the method raised.
inline bool InvokeWithoutArguments(const ScriptingMethodMono& method, ScriptingNoArgumentThunk thunk,
                                   ScriptingObjectPtr target, int instanceID)
{
    ScriptingExceptionPtr exception = CheckStackRoomForManagedCall(method.method);
    if (exception == nullptr)
    {
        if (thunk != nullptr && AreNoArgumentThunksEnabled())
            thunk(target, &exception);
        else
            gMono.mono_runtime_invoke(method.method, target, nullptr, reinterpret_cast<MonoObject**>(&exception));
    }
    if (__builtin_expect(exception == nullptr, 1))
        return false;
    Detail::LogNoArgumentCallException(exception, instanceID, method.method);
    return true;
}
} // namespace Scripting
