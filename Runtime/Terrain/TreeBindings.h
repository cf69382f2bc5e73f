#pragma once
// The terrain module's internal calls of Tree, in the name list's order.
// Registered from the module's call callback before TerrainData's; main
// thread, like every script call.

#include "Runtime/Terrain/TerrainBindings.h"

// The rows, ending with a null name.
const TerrainInternalCallRow* GetTreeInternalCalls();
void RegisterTreeInternalCalls();
