#pragma once
// The managed side of animation events: the engine assembly's
// AnimationEvent class and a new instance filled from a record (null when
// the class is missing). Main thread, with the scripting runtime loaded.

#include "Runtime/Animation/Clips/AnimationEvent.h"
#include "Runtime/Mono/ScriptingTypes.h"

ScriptingClassPtr AnimationEventScriptingClass();
ScriptingObjectPtr AnimationEventToManaged(const AnimationEvent& event);
