#pragma once
// The experimental director's script calls: Playable handles (their first
// field is the native playable) and the DirectorPlayer component. Core
// binding files 43 and 44 register their names; the animation module
// installs these implementations behind them. Main thread.

namespace AnimationBindings
{
void InstallDirectorScriptCalls();
} // namespace AnimationBindings
