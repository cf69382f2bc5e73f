#pragma once
// The services of lower layers that the scripting runtime provides while it
// is loaded: managed strings for the core's UTF-16 holder, the stack
// walker's managed-frame lookup, the preload thread's attachment, and the
// player runtime's static calls.
// Installed by a successful load, removed by the unload. Main thread.

void InstallScriptingRuntimeHooks();
void RemoveScriptingRuntimeHooks();

// The object model's, the loader's and the serialized file's questions about
// script behaviours (part of the above).
void InstallMonoBehaviourHooks();
void RemoveMonoBehaviourHooks();
