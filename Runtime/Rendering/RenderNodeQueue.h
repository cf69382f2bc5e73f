#pragma once
// RenderNodeQueue: a flat, self-contained snapshot of renderers prepared for
// drawing: one node per renderer with copies of what a pass needs (matrix,
// bounds, lightmap and probe data, flags), and a byte buffer beside the nodes
// that holds each node's material records, subset indices and optional draw
// data. Nodes refer into the buffer by offsets, never pointers, because the
// buffer moves as it grows. The queue holds one reference of each material's
// shared data and of each custom property sheet until its clean-up. Filled
// on one thread (the main thread or a job owning the queue); read by others.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Rendering/BaseRenderer.h"

#include <cstddef>
#include <cstdint>

class ChannelAssigns;
class RenderNodeQueue;
class ShaderPropertySheet;
struct SharedMaterialData;

// One node of a batched draw: the node and the sub-mesh to draw.
struct RenderNodeBatchEntry
{
    uint32_t nodeIndex = 0;
    int subMeshIndex = 0;
};

typedef void (*RenderNodeDrawFunction)(const RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns& channels,
                                       int subMeshIndex);
typedef void (*RenderNodeBatchedDrawFunction)(const RenderNodeQueue& queue, const RenderNodeBatchEntry* entries,
                                              size_t count, const ChannelAssigns& channels, bool sharedProperties);
typedef void (*RenderNodeCleanupFunction)(RenderNodeQueue& queue, uint32_t nodeIndex);

// One per material of a node, in the node data buffer.
struct RenderNodeMaterialRecord
{
    // One reference, released with the queue's clean-up; null only when not
    // even the default material exists.
    SharedMaterialData* sharedMaterialData = nullptr;
    int overrideTag = -1;
};

// Node flag bits.
enum
{
    kRenderNodeAllowsBatching = 1 << 0,
    kRenderNodeTwoSidedShadows = 1 << 1,
    kRenderNodeReceivesShadows = 1 << 2
};

const uint64_t kNoAnchorProbeHandle = ~uint64_t(0);
const uint32_t kNoNodeData = 0xFFFFFFFFu;

struct RenderNode
{
    int32_t groupIndex = -1;
    int32_t nodeIndex = -1;
    Matrix4x4f worldMatrix = Matrix4x4f::identity;
    int32_t transformType = 0;
    int32_t materialCount = 0;
    uint32_t customPropertiesHash = 0;
    // A mesh renderer's internal mesh ID.
    int32_t meshID = 0;
    // The mesh's instance ID when statically batched, else 0.
    int32_t staticBatchMeshID = 0;
    Vector4f lightmapST[kLightmapTypeCount] = {Vector4f(1, 1, 0, 0), Vector4f(1, 1, 0, 0)};
    LightmapIndices lightmapIndices;
    int32_t reflectionProbeUsage = 0;
    uint64_t anchorProbeHandle = kNoAnchorProbeHandle;
    int32_t anchorProbeImportance = -1;
    AABB probeBounds;
    uint32_t materialsOffset = 0;
    uint32_t subsetIndicesOffset = 0;
    // Draw data a renderer kind appends; -1 none.
    int32_t customDataOffset = -1;
    // None: the renderer's Render (and RenderMultiple for a batch).
    RenderNodeDrawFunction drawCallback = nullptr;
    RenderNodeBatchedDrawFunction drawMultipleCallback = nullptr;
    RenderNodeCleanupFunction cleanupCallback = nullptr;
    uint32_t flags = 0;
    // A RendererType; mesh-drawing renderers overwrite it.
    int32_t rendererType = 0;
    // 1 for the render manager's custom render objects, whose renderer field
    // then holds the object.
    int32_t isCustomObject = 0;
    BaseRenderer* renderer = nullptr;
    // One reference (the renderer's sheet), released with the queue.
    const ShaderPropertySheet* customProperties = nullptr;
    int32_t layer = 0;
};

// Drops one reference of a material data block (destroyed at zero); null is
// ignored.
void ReleaseMaterialData(SharedMaterialData* data);

class RenderNodeQueue
{
public:
    RenderNodeQueue() : m_Nodes(kMemRenderer), m_NodeData(kMemRenderer) {}
    ~RenderNodeQueue() { Cleanup(); }
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    // A new node with the defaults; returns its index.
    uint32_t AddNode();
    size_t GetNodeCount() const { return m_Nodes.size(); }
    RenderNode& GetNode(uint32_t index) { return m_Nodes[index]; }
    const RenderNode& GetNode(uint32_t index) const { return m_Nodes[index]; }

    // Grows the node data buffer by bytes (to at least twice its capacity)
    // and returns the offset of the new bytes. Pointers into the buffer stay
    // valid only until the next growth.
    uint32_t GrowNodeData(size_t bytes);
    size_t GetNodeDataSize() const { return m_NodeData.size(); }
    uint8_t* GetNodeDataAt(uint32_t offset) { return m_NodeData.data() + offset; }
    const uint8_t* GetNodeDataAt(uint32_t offset) const { return m_NodeData.data() + offset; }

    // The node's records: materialCount of each.
    RenderNodeMaterialRecord* GetMaterials(const RenderNode& node)
    {
        return reinterpret_cast<RenderNodeMaterialRecord*>(GetNodeDataAt(node.materialsOffset));
    }
    const RenderNodeMaterialRecord* GetMaterials(const RenderNode& node) const
    {
        return reinterpret_cast<const RenderNodeMaterialRecord*>(GetNodeDataAt(node.materialsOffset));
    }
    const uint32_t* GetSubsetIndices(const RenderNode& node) const
    {
        return reinterpret_cast<const uint32_t*>(GetNodeDataAt(node.subsetIndicesOffset));
    }
    uint32_t* GetSubsetIndices(const RenderNode& node)
    {
        return reinterpret_cast<uint32_t*>(GetNodeDataAt(node.subsetIndicesOffset));
    }
    // Reserves draw data for the node (customDataOffset).
    void* AddCustomData(uint32_t nodeIndex, size_t bytes);
    void* GetCustomData(const RenderNode& node)
    {
        return node.customDataOffset < 0 ? nullptr : GetNodeDataAt(uint32_t(node.customDataOffset));
    }
    const void* GetCustomData(const RenderNode& node) const
    {
        return node.customDataOffset < 0 ? nullptr : GetNodeDataAt(uint32_t(node.customDataOffset));
    }

    // For every node in order: its clean-up callback, the release of its
    // sheet and of its material records; then both arrays are freed. A second
    // call does nothing.
    void Cleanup();

private:
    dynamic_array<RenderNode, 8> m_Nodes;
    dynamic_array<uint8_t, 16> m_NodeData;
};
