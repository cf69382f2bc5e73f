#pragma once
// RenderNodeQueue: the flattened form of what a camera draws: one node per
// renderer with what drawing needs without the renderer (matrix, layer,
// kind, materials, custom properties, callbacks), and a growable block of
// per-node data the callbacks read. The queue owns one reference of each
// material data block and runs each node's cleanup callback when it is
// cleaned up. Filled on the main thread; read by render jobs.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4f.h"

#include <cstddef>
#include <cstdint>

class BaseRenderer;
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

typedef void (*RenderNodeDrawFunction)(const RenderNodeQueue& queue, uint32_t nodeIndex,
                                       const ChannelAssigns& channels, int subMeshIndex);
typedef void (*RenderNodeBatchedDrawFunction)(const RenderNodeQueue& queue, const RenderNodeBatchEntry* entries,
                                              size_t count, const ChannelAssigns& channels, bool sharedProperties);
typedef void (*RenderNodeCleanupFunction)(RenderNodeQueue& queue, uint32_t nodeIndex);

struct RenderNodeMaterial
{
    // One reference, released with the queue's clean-up.
    SharedMaterialData* data = nullptr;
    int overrideTag = -1;
};

struct RenderNode
{
    Matrix4x4f worldMatrix = Matrix4x4f::identity;
    int transformType = 0;
    int layer = 0;
    // A RendererType.
    int rendererType = 0;
    int staticBatchIndex = 0;
    BaseRenderer* renderer = nullptr;
    // The node's entries in the queue's material array.
    uint32_t firstMaterial = 0;
    uint32_t materialCount = 0;
    int subsetIndex = 0;
    const ShaderPropertySheet* customProperties = nullptr;
    // Offset of the node's data in the queue's data block; kNoNodeData none.
    uint32_t dataOffset = 0xFFFFFFFFu;
    RenderNodeDrawFunction draw = nullptr;
    RenderNodeBatchedDrawFunction batchedDraw = nullptr;
    RenderNodeCleanupFunction cleanup = nullptr;
};

const uint32_t kNoNodeData = 0xFFFFFFFFu;

// Drops one reference of a material data block (destroyed at zero); null is
// ignored.
void ReleaseMaterialData(SharedMaterialData* data);
// Adds one entry per material of the renderer (the default material for an
// empty slot), each with its override value of the tag.
void AddRendererMaterials(RenderNodeQueue& queue, uint32_t nodeIndex, const BaseRenderer& renderer, int overrideTag);

class RenderNodeQueue
{
public:
    RenderNodeQueue() = default;
    ~RenderNodeQueue() { Cleanup(); }
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    // A new node with the defaults; returns its index.
    uint32_t AddNode();
    size_t GetNodeCount() const { return m_Nodes.size(); }
    RenderNode& GetNode(uint32_t index) { return m_Nodes[index]; }
    const RenderNode& GetNode(uint32_t index) const { return m_Nodes[index]; }

    // Appends an entry to the last node (which owns the reference given).
    void AddMaterial(uint32_t nodeIndex, SharedMaterialData* data, int overrideTag);
    // Releases the node's entries; the next AddMaterial starts its list anew
    // at the end of the array.
    void ReleaseMaterials(uint32_t nodeIndex);
    const RenderNodeMaterial& GetMaterial(const RenderNode& node, uint32_t index) const
    {
        return m_Materials[node.firstMaterial + index];
    }

    // Reserves bytes of the data block (growing it to at least double) for
    // a node; returns the offset. Pointers into the block stay valid only
    // until the next reservation.
    uint32_t ReserveNodeData(uint32_t nodeIndex, size_t bytes);
    void* GetNodeData(const RenderNode& node) { return node.dataOffset == kNoNodeData ? nullptr : m_Data.data() + node.dataOffset; }
    const void* GetNodeData(const RenderNode& node) const
    {
        return node.dataOffset == kNoNodeData ? nullptr : m_Data.data() + node.dataOffset;
    }

    // Runs every node's cleanup callback, releases the material entries and
    // empties the queue.
    void Cleanup();

private:
    dynamic_array<RenderNode> m_Nodes;
    dynamic_array<RenderNodeMaterial> m_Materials;
    dynamic_array<uint8_t> m_Data;
};
