/*
 * Fixes the native side of calls between script and engine: free functions that take script object
 * pointers, plus plain structs laid out like the managed entries that describe meshes to combine.
 * The structs name meshes and renderers by instance ID instead of by pointer. They hold 4-byte
 * fields only, so no padding creeps in, and a size check after each struct stops the build when a
 * field is added on one side.
 */
#pragma once
// The internal calls of "QueltEngine.SkinnedMeshRenderer" (bones, root bone,
// quality, mesh, bounds, baking, blend-shape weights) and the combining
// calls of "QueltEngine.Mesh", "QueltEngine.CombineInstance" and
// "QueltEngine.StaticBatchingUtility". Main thread.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

namespace SkinnedMeshRendererICalls
{
ScriptingArrayPtr get_bones(ScriptingObjectPtr self);
void set_bones(ScriptingObjectPtr self, ScriptingArrayPtr bones);
ScriptingObjectPtr get_rootBone(ScriptingObjectPtr self);
void set_rootBone(ScriptingObjectPtr self, ScriptingObjectPtr bone);
int get_quality(ScriptingObjectPtr self);
void set_quality(ScriptingObjectPtr self, int quality);
ScriptingObjectPtr get_sharedMesh(ScriptingObjectPtr self);
void set_sharedMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh);
int get_updateWhenOffscreen(ScriptingObjectPtr self);
void set_updateWhenOffscreen(ScriptingObjectPtr self, int update);
void INTERNAL_get_localBounds(ScriptingObjectPtr self, AABB* out);
void INTERNAL_set_localBounds(ScriptingObjectPtr self, const AABB* value);
void BakeMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh);
float GetBlendShapeWeight(ScriptingObjectPtr self, int index);
void SetBlendShapeWeight(ScriptingObjectPtr self, int index, float value);
} // namespace SkinnedMeshRendererICalls

namespace MeshCombineICalls
{
// The managed CombineInstance (72 bytes) and the static batching entries.
struct ScriptingCombineInstance
{
    int32_t meshInstanceID;
    int32_t subMeshIndex;
    float transform[16];
};
// Two integers and sixteen floats, 8 + 64 = 72. The check sees the total only: swapping the two
// integers would still build, so field order has to be kept by hand.
static_assert(sizeof(ScriptingCombineInstance) == 72, "a managed CombineInstance is 72 bytes");
struct ScriptingStaticBatchMeshEntry
{
    int32_t meshInstanceID;
    int32_t rendererInstanceID;
    int32_t vertexStreamsInstanceID;
    float transform[16];
    float lightmapScaleOffset[4];
    float realtimeLightmapScaleOffset[4];
};
// Three integers, sixteen floats and two groups of four floats: 12 + 64 + 16 + 16 = 108.
static_assert(sizeof(ScriptingStaticBatchMeshEntry) == 108, "a static batch mesh entry is 108 bytes");
struct ScriptingStaticBatchSubMeshEntry
{
    int32_t meshInstanceID;
    int32_t vertexOffset;
    // Holds a place: it keeps subMeshIndex at byte 12 and transform at byte 16, so removing it
    // would shift both.
    int32_t unused;
    int32_t subMeshIndex;
    float transform[16];
};
// Four integers and sixteen floats, 16 + 64 = 80.
static_assert(sizeof(ScriptingStaticBatchSubMeshEntry) == 80, "a static batch sub-mesh entry is 80 bytes");

void Mesh_CombineMeshes(ScriptingObjectPtr self, ScriptingArrayPtr instances, int mergeSubMeshes, int useMatrices);
ScriptingObjectPtr CombineInstance_InternalGetMesh(int instanceID);
ScriptingObjectPtr StaticBatchingUtility_InternalCombineVertices(ScriptingArrayPtr entries, ScriptingStringPtr name);
void StaticBatchingUtility_InternalCombineIndices(ScriptingArrayPtr entries, ScriptingObjectPtr combinedMesh);
} // namespace MeshCombineICalls
