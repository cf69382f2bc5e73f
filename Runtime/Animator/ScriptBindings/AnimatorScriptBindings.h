#pragma once
// The managed Animator's script calls: thin shells over the animator's
// operations (AnimatorOperations.cpp and its neighbours). Main thread,
// registered by the animation module before scripts run.
#include <vector>

namespace AnimationBindings
{
void RegisterAnimatorInternalCalls();
// The registered names, in registration order (for the binding checks).
std::vector<const char*> GetAnimatorInternalCallNames();
} // namespace AnimationBindings
