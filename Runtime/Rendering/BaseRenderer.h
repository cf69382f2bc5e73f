#pragma once
// BaseRenderer: what every renderer shares with the render loops: its kind,
// shadow settings, world matrix and bounds, custom shader properties, and
// the virtual operations through which loops, render-node queues and
// batching draw it. Renderer components and the one-frame intermediate
// renderers derive from it. Main thread only.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Objects/PPtr.h"

#include <cstddef>
#include <cstdint>

class ChannelAssigns;
class Mesh;
class RenderNodeQueue;
class ShaderPropertySheet;
struct RenderMultipleMeshData;
namespace Quelt
{
class Material;
}

enum RendererType
{
    kRendererUnknown = 0,
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    // This kind and those above it are drawn like meshes by batching when
    // they have a mesh.
    kRendererIntermediate = 10,
};

// No render node was added.
const uint32_t kNoRenderNode = 0xFFFFFFFFu;

// What a render loop hands the renderers it flattens into a queue.
struct RenderNodeFlattenArgs
{
    // The material tag whose override value each material entry keeps; -1
    // none.
    int overrideTag = -1;
};

class BaseRenderer
{
public:
    explicit BaseRenderer(RendererType type) : m_RendererType(type) {}
    virtual ~BaseRenderer() {}
    BaseRenderer(const BaseRenderer&) = delete;
    BaseRenderer& operator=(const BaseRenderer&) = delete;

    // ---- Virtual operations, in slot order after the destructor ----
    virtual void Render(int subsetIndex, const ChannelAssigns& channels) = 0;
    // The node's index, or kNoRenderNode.
    virtual uint32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenArgs& args);
    virtual bool AllowsBatching() const { return false; }
    virtual void RenderMultiple(const RenderMultipleMeshData&, const ChannelAssigns&) {}
    virtual void RendererBecameVisible() {}
    virtual void RendererBecameInvisible() {}
    virtual int GetLayer() const = 0;
    virtual float GetSortingFudge() const { return 0.0f; }
    virtual int GetMaterialCount() const = 0;
    virtual PPtr<Quelt::Material> GetMaterial(int index) const = 0;
    virtual int GetSubsetIndex(int index) const { return index; }
    // 0 when the renderer is not part of a static batch.
    virtual int GetStaticBatchIndex() const { return 0; }
    virtual uint32_t GetMeshIDSmall() const { return 0; }
    virtual int GetDistanceSortPriority() const { return 0; }
    // Recomputes the world matrix and transform type after a transform
    // change; the caller clears the marks.
    virtual void UpdateTransformInfo() {}
    // The mesh that batching draws for this renderer, and a mesh
    // renderer's additional vertex streams; null when there is none.
    virtual Mesh* GetMesh() const { return nullptr; }
    virtual Mesh* GetAdditionalVertexStreams() const { return nullptr; }

    // Appends one node for the renderer: its matrix, layer, kind, static
    // batch index and custom properties, and one entry per material (the
    // default material for an empty slot). Returns the node's index.
    static uint32_t FlattenToRenderQueue(RenderNodeQueue& queue, BaseRenderer& renderer,
                                         const RenderNodeFlattenArgs& args);

    RendererType GetRendererType() const { return m_RendererType; }
    // 0 off, 1 on, 2 two-sided, 3 shadows only.
    int GetShadowCastingMode() const { return m_ShadowCastingMode; }
    void SetShadowCastingMode(int mode) { m_ShadowCastingMode = uint8_t(mode); }
    bool GetReceiveShadows() const { return m_ReceiveShadows; }
    void SetReceiveShadows(bool receive) { m_ReceiveShadows = receive; }
    bool IsTransformDirty() const { return m_TransformDirty; }
    bool IsBoundsDirty() const { return m_BoundsDirty; }
    void SetTransformDirty(bool dirty) { m_TransformDirty = dirty; }
    void SetBoundsDirty(bool dirty) { m_BoundsDirty = dirty; }
    const Matrix4x4f& GetWorldMatrix() const { return m_WorldMatrix; }
    // Bit 1 non-uniform scale, bit 2 odd negative scale.
    int GetTransformType() const { return m_TransformType; }
    const AABB& GetWorldAABB() const { return m_WorldAABB; }
    // The sheet drawn with; null for none.
    const ShaderPropertySheet* GetCustomProperties() const { return m_CustomProperties; }

protected:
    void SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType)
    {
        m_WorldMatrix = matrix;
        m_TransformType = transformType;
    }
    void SetWorldAABB(const AABB& bounds) { m_WorldAABB = bounds; }
    void SetCustomPropertiesPointer(const ShaderPropertySheet* sheet) { m_CustomProperties = sheet; }

private:
    RendererType m_RendererType;
    uint8_t m_ShadowCastingMode = 1;
    bool m_ReceiveShadows = true;
    bool m_TransformDirty = true;
    bool m_BoundsDirty = true;
    int m_TransformType = 0;
    Matrix4x4f m_WorldMatrix = Matrix4x4f::identity;
    AABB m_WorldAABB;
    const ShaderPropertySheet* m_CustomProperties = nullptr;
};

// One object of a group that a render loop hands RenderMultiple.
struct RenderMultipleMeshEntry
{
    Matrix4x4f worldMatrix;
    BaseRenderer* renderer = nullptr;
    int subMeshIndex = 0;
    int transformType = 0;
};

struct RenderMultipleMeshData
{
    const RenderMultipleMeshEntry* entries = nullptr;
    size_t count = 0;
    bool allowDynamicBatching = true;
};
