#pragma once
// SceneNode: one registered renderer as culling sees it, packed in the
// renderer scene's node array with the world bounds in a parallel array.
// Plain value type; jobs read nodes while the main thread leaves them alone.

#include <cstdint>

class BaseRenderer;

struct SceneNode
{
    // Null for a placeholder or a freed static slot.
    BaseRenderer* renderer = nullptr;
    uint32_t layer = 0;
    int32_t occlusionObjectIndex = -1;
    uint16_t lodDataSet = 0;
    uint16_t lodGroupIndex = 0;
    // 0: not controlled by a LOD group.
    uint32_t lodMask = 0;
    bool needsWillRenderObject = false;
    bool boundsDirty = false;
    bool removalPending = false;
};
