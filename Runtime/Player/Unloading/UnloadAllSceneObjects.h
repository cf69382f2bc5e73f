#pragma once
// The scene teardown of a single-mode level load: destroys every scene game
// object that is not marked to survive (hide-flag value 4), roots first, then
// unloads every scene without touching game objects and runs the after-unload
// callbacks. Installed into the load operations' hook at start-up. Main thread.

#include "Runtime/Core/Containers/dynamic_array.h"

// Live game objects that are neither persistent nor marked to survive.
void CollectSceneGameObjectIDs(dynamic_array<int>& out);
void UnloadAllSceneObjects();
