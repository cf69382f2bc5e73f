#pragma once
// The player loop's transport hook: once per frame, while the global
// library lives, the managed networking layer's static update. Main thread.

void InstallFrameHook();
void RemoveFrameHook();
// Whether the hook is installed (tests).
bool IsFrameHookInstalled();
