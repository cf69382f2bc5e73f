#pragma once
// The experimental director's script calls: Playable handles (their first
// field is the native playable) and the DirectorPlayer component. Main
// thread; registered by the animation module.
#include <vector>

namespace AnimationBindings
{
void RegisterDirectorInternalCalls();
std::vector<const char*> GetDirectorInternalCallNames();
} // namespace AnimationBindings
