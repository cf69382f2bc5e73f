#pragma once
// The script calls over the animator utility: optimizing and de-optimizing
// a character's transform hierarchy, and sampling a clip on a game object.
// Main thread; registered by the animation module.
#include <vector>

namespace AnimationBindings
{
void RegisterAnimatorUtilityInternalCalls();
void RegisterClipSamplingInternalCalls();
// The registered names of each table, in registration order.
std::vector<const char*> GetAnimatorUtilityInternalCallNames();
std::vector<const char*> GetClipSamplingInternalCallNames();
} // namespace AnimationBindings
