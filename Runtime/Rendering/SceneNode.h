#pragma once
// What culling reads of the renderer scene: one SceneNode per registered
// renderer, the index lists culling fills and the renderer groups it walks.
// Plain records; the scene writes nodes on the main thread, culling jobs
// read them while it waits.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Rendering/BaseRenderer.h"

#include <cstddef>
#include <cstdint>

struct SceneNode
{
    // None for a placeholder or a freed static slot.
    BaseRenderer* renderer = nullptr;
    // Game object layer 0..31.
    uint32_t layer = 0;
    // The node's object in the occlusion data while the scene is being
    // ordered for it; -1 otherwise.
    int32_t occlusionObjectIndex = -1;
    // Index of the LOD selection data set in the cull results (renderers use
    // set 0), the LOD group within it and the LOD levels it belongs to (0:
    // not LOD-controlled).
    uint16_t lodDataSet = 0;
    uint16_t lodGroupIndex = 0;
    uint32_t lodMask = 0;
    bool needsWillRenderObject = false;
    // In the dirty list; its bounds entry is stale.
    bool boundsDirty = false;
    // Removal was asked for while additions and removals were refused.
    bool removalPending = false;
};

// Indices into a renderer group, filled by culling.
class IndexList
{
public:
    int32_t* indices = nullptr;
    int32_t size = 0;
    int32_t reservedSize = 0;

    IndexList() = default;
    IndexList(int32_t* buffer, int32_t count, int32_t capacity) : indices(buffer), size(count), reservedSize(capacity)
    {
    }
    int32_t& operator[](int32_t i) { return indices[i]; }
    int32_t operator[](int32_t i) const { return indices[i]; }
};

// One renderer group: its world bounds and nodes, parallel.
struct RendererCullData
{
    const AABB* bounds = nullptr;
    const SceneNode* nodes = nullptr;
    size_t count = 0;
};

// The five groups of a camera's culling, in order.
enum RendererCullGroup
{
    kStaticRenderers = 0,
    kDynamicRenderers = 1,
    kSceneIntermediateRenderers = 2,
    kCameraIntermediateRenderers = 3,
    kTreeRenderers = 4,
    kRendererGroupCount = 5
};

// One visible renderer of a camera's cull: a snapshot of its transform
// info, the renderer and its LOD fade.
struct VisibleNode
{
    TransformInfo transformInfo;
    BaseRenderer* renderer = nullptr;
    float lodFade = 0.0f;
};
