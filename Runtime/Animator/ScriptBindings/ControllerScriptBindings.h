#pragma once
// The animation module's controller-asset script calls that need no
// Animator component: RuntimeAnimatorController and
// AnimatorOverrideController. Main thread, before scripts run.
#include <vector>

namespace AnimationBindings
{
void RegisterControllerAssetInternalCalls();
void RegisterOverrideControllerInternalCalls();
// The registered names, in registration order (for the binding checks).
std::vector<const char*> GetControllerAssetInternalCallNames();
std::vector<const char*> GetOverrideControllerInternalCallNames();
} // namespace AnimationBindings
