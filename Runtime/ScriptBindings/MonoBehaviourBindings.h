#pragma once
// The internal calls of "QueltEngine.MonoBehaviour" that check their
// arguments before the self object and the script behaviour after it, the
// GUI-layout flag, and "QueltEngine.ScriptableObject". Main thread.

#include "Runtime/Mono/ScriptingTypes.h"

namespace MonoBehaviourICalls
{
void Constructor(ScriptingObjectPtr self);
bool get_useGUILayout(ScriptingObjectPtr self);
void set_useGUILayout(ScriptingObjectPtr self, bool use);
ScriptingObjectPtr StartCoroutine_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine);
ScriptingObjectPtr StartCoroutine(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value);
void StopCoroutineViaEnumerator_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine);
void StopCoroutine_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine);

void ScriptableObject_Internal_CreateScriptableObject(ScriptingObjectPtr self);
ScriptingObjectPtr ScriptableObject_CreateInstance(ScriptingStringPtr className);
ScriptingObjectPtr ScriptableObject_CreateInstanceFromType(ScriptingObjectPtr type);
void ScriptableObject_INTERNAL_CALL_SetDirty(ScriptingObjectPtr self);
} // namespace MonoBehaviourICalls
