#pragma once
// The hand-registered script calls of the engine's own classes: the log
// handler, Application.Quit, coroutines, messages and invocations, and the
// component queries. Registered when the scripting manager starts with a
// runtime loaded; main thread.

#include "Runtime/Mono/ScriptingTypes.h"

void RegisterScriptingEngineBindings();

// Whether the class's first instance field has that name and ECMA-335
// element type (true for a null class); logs an error otherwise. Run for
// the fields native code reads in place each time the assemblies load.
bool CheckFirstField(ScriptingClassPtr klass, const char* fieldName, int elementType);
// All of them; the scripting manager runs it once its classes are rebuilt.
void CheckScriptingEngineFieldLayouts();
