#pragma once
// The scripting class JsonUtility: ToJson, FromJson and FromJsonOverwrite as
// internal calls, and the JSON module's registration. The calls run on the
// thread of the calling script; each builds its command list, writer or
// parsed document for itself and keeps nothing between calls.

#include "Runtime/Mono/ScriptingTypes.h"

namespace JsonUtility
{
// The filled object (the given one, or a new instance of klass whose own
// parameterless constructor ran), or null after a failed parse, which is
// raised as a managed ArgumentException and does not return then.
ScriptingObjectPtr FromJsonInternal(ScriptingStringPtr json, ScriptingObjectPtr object, ScriptingClassPtr klass);

// The three internal calls, by name, in registration order; the table ends
// with a null name.
struct InternalCallRow
{
    const char* name;
    const void* function;
};
const InternalCallRow* GetInternalCalls();

// The module's four callbacks, for tests that drive them without the
// module manager.
void RegisterInternalCalls();
void SetupModule();
void CleanupModule();
} // namespace JsonUtility

// Adds the module's class, internal-call, setup and clean-up callbacks to
// the module manager; replaces the manager's empty default.
void RegisterModule_JSONSerialize();
