#pragma once
// Script calls of the engine's own classes: Application.Quit and the
// coroutine calls, registered from the generated tables; main thread.

#include "Runtime/Mono/ScriptingTypes.h"

namespace EngineICalls
{
void Application_Quit();
ScriptingObjectPtr MonoBehaviour_StartCoroutine_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine);
ScriptingObjectPtr MonoBehaviour_StartCoroutine(ScriptingObjectPtr self, ScriptingStringPtr name,
                                                ScriptingObjectPtr value);
void MonoBehaviour_StopCoroutine(ScriptingObjectPtr self, ScriptingStringPtr name);
void MonoBehaviour_StopCoroutineViaEnumerator_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine);
void MonoBehaviour_StopCoroutine_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine);
void MonoBehaviour_StopAllCoroutines(ScriptingObjectPtr self);
void Coroutine_ReleaseCoroutine(void* record);
} // namespace EngineICalls

// The coroutine hooks of script behaviours; the scripting manager installs
// them when it starts with a runtime loaded.
void InstallScriptingEngineHooks();

// Whether the class's first instance field has that name and ECMA-335
// element type (true for a null class); logs an error otherwise. Run for
// the fields native code reads in place each time the assemblies load.
bool CheckFirstField(ScriptingClassPtr klass, const char* fieldName, int elementType);
// All of them; the scripting manager runs it once its classes are rebuilt.
void CheckScriptingEngineFieldLayouts();
