#pragma once
// The animation playables seen from scripts: AnimationPlayable,
// AnimationMixerPlayable, AnimationClipPlayable and AnimatorControllerPlayable
// handles, whose first field is the native playable that their
// InstantiateEnginePlayable call makes. Main thread; registered by the
// animation module.
#include <vector>

namespace AnimationBindings
{
void RegisterAnimationPlayableInternalCalls();
void RegisterAnimationMixerPlayableInternalCalls();
void RegisterAnimationClipPlayableInternalCalls();
void RegisterAnimatorControllerPlayableInternalCalls();
// The registered names of each table, in registration order.
std::vector<const char*> GetAnimationPlayableInternalCallNames();
std::vector<const char*> GetAnimationMixerPlayableInternalCallNames();
std::vector<const char*> GetAnimationClipPlayableInternalCallNames();
std::vector<const char*> GetAnimatorControllerPlayableInternalCallNames();
} // namespace AnimationBindings
