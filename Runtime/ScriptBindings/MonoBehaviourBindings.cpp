#include "Runtime/ScriptBindings/MonoBehaviourBindings.h"

#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingEngineBindings.h"

#include <cstring>

using ScriptBindings::Self;

namespace
{
// Coroutines need an engine-registered script behaviour.
void CheckScriptBehaviour(ScriptingObjectPtr self, const char* message)
{
    Object& object = Self<Object>(self);
    if (object.GetInstanceID() == 0 || !object.IsDerivedFrom(ClassID(MonoBehaviour)))
        Scripting::RaiseArgumentException("%s", message);
}

const char kStartMessage[] = "Coroutines can only be started from a MonoBehaviour";
const char kStopMessage[] = "Coroutines can only be stopped on a MonoBehaviour";

// The native record is the managed handle's first field.
const void* CoroutineRecord(ScriptingObjectPtr handle)
{
    if (handle == nullptr)
        return nullptr;
    const void* record = nullptr;
    std::memcpy(&record, reinterpret_cast<const char*>(handle) + 2 * sizeof(void*), sizeof(record));
    return record;
}
} // namespace

namespace MonoBehaviourICalls
{
// The engine object comes with the script instance, not with the managed
// constructor.
void Constructor(ScriptingObjectPtr) {}
bool get_useGUILayout(ScriptingObjectPtr self)
{
    return Self<MonoBehaviour>(self).GetUseGUILayout();
}
void set_useGUILayout(ScriptingObjectPtr self, bool use)
{
    Self<MonoBehaviour>(self).SetUseGUILayout(use);
}
ScriptingObjectPtr StartCoroutine_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine)
{
    Scripting::RaiseIfNull(routine);
    CheckScriptBehaviour(self, kStartMessage);
    return EngineICalls::MonoBehaviour_StartCoroutine_Auto(self, routine);
}
ScriptingObjectPtr StartCoroutine(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value)
{
    Scripting::RaiseIfNull(methodName);
    CheckScriptBehaviour(self, kStartMessage);
    return EngineICalls::MonoBehaviour_StartCoroutine(self, methodName, value);
}
void StopCoroutineViaEnumerator_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine)
{
    Scripting::RaiseIfNull(routine);
    CheckScriptBehaviour(self, kStopMessage);
    EngineICalls::MonoBehaviour_StopCoroutineViaEnumerator_Auto(self, routine);
}
void StopCoroutine_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine)
{
    Scripting::RaiseIfNull(CoroutineRecord(routine));
    CheckScriptBehaviour(self, kStopMessage);
    EngineICalls::MonoBehaviour_StopCoroutine_Auto(self, routine);
}

void ScriptableObject_Internal_CreateScriptableObject(ScriptingObjectPtr self)
{
    Scripting::CreateScriptableObjectForInstance(self);
}
ScriptingObjectPtr ScriptableObject_CreateInstance(ScriptingStringPtr className)
{
    return Scripting::CreateScriptableObjectByName(ICallString(className).AsUTF8());
}
ScriptingObjectPtr ScriptableObject_CreateInstanceFromType(ScriptingObjectPtr type)
{
    return type ? Scripting::CreateScriptableObjectFromType(type) : nullptr;
}
// Nothing is marked in the player.
void ScriptableObject_INTERNAL_CALL_SetDirty(ScriptingObjectPtr self)
{
    Self<Object>(self);
}
} // namespace MonoBehaviourICalls
