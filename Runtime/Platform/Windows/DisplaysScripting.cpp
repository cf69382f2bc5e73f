#include "Runtime/Platform/Windows/Displays.h"

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <cstdint>

void NotifyScriptsOfDisplays()
{
    if (!IsScriptingRuntimeLoaded())
        return;
    const CoreScriptingClasses* classes = GetCoreScriptingClassesPtr();
    if (classes == nullptr || classes->Display_RecreateDisplayList.method == nullptr)
        return;
    ScriptingClassPtr intPtr = gMono.mono_class_from_name(gMono.mono_get_corlib(), "System", "IntPtr");
    const int count = GetDisplayCount();
    ScriptingArrayPtr indexes = Scripting::NewManagedArray(intPtr, sizeof(intptr_t), size_t(count));
    if (indexes == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        *static_cast<intptr_t*>(Scripting::GetArrayElementPtr(indexes, size_t(i), sizeof(intptr_t))) = i;
    // A managed exception is logged by the invoker.
    ScriptingMethodInvoker invoker(classes->Display_RecreateDisplayList);
    invoker.Arguments().AddArray(indexes);
    ScriptingExceptionPtr exception = nullptr;
    invoker.Invoke(&exception);
}
