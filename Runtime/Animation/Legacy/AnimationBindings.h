#pragma once
// The legacy animation's script calls (QueltEngine.Animation and
// QueltEngine.AnimationState), registered by the animation module.

#include <vector>

#include "Runtime/Mono/ScriptingTypes.h"

class AnimationState;

void RegisterLegacyAnimationInternalCalls();
// The managed AnimationState for a state record (null for null).
ScriptingObjectPtr AnimationStateToManaged(AnimationState* state);
// The registered names, in table order (for the binding checks).
std::vector<const char*> GetLegacyAnimationInternalCallNames();
