#pragma once
// The legacy animation's script calls (QueltEngine.Animation and
// QueltEngine.AnimationState), registered by the animation module.

#include <vector>

void RegisterLegacyAnimationInternalCalls();
// The registered names, in table order (for the binding checks).
std::vector<const char*> GetLegacyAnimationInternalCallNames();
