#pragma once
// The services of lower layers that the scripting runtime provides while it
// is loaded: managed strings for the core's UTF-16 holder, the stack
// walker's managed-frame lookup, and the preload thread's attachment.
// Installed by a successful load, removed by the unload. Main thread.

void InstallScriptingRuntimeHooks();
void RemoveScriptingRuntimeHooks();
