#pragma once
// The terrain module's internal calls of TerrainData (heights, alphamaps,
// splats and trees), in the name list's order. Registered from the module's
// call callback; main thread, like every script call.

struct TerrainInternalCallRow
{
    const char* name;
    const void* function;
};

// The rows, ending with a null name.
const TerrainInternalCallRow* GetTerrainInternalCalls();
// The Terrain component's, registered before them.
const TerrainInternalCallRow* GetTerrainComponentInternalCalls();
void RegisterTerrainInternalCalls();
