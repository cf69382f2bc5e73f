#pragma once
// BaseRenderer: what every renderer shares with the render loops: its kind,
// shadow settings, world matrix and bounds, custom shader properties, and
// the virtual operations through which loops, render-node queues and
// batching draw it. Renderer components and the one-frame intermediate
// renderers derive from it. Main thread only.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Rendering/LightmapIndices.h"

#include <cstddef>
#include <cstdint>

class ChannelAssigns;
class Mesh;
class RenderNodeQueue;
class ShaderPropertySheet;
class Transform;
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
    kRendererSprite = 4,
    kRendererLegacyParticle = 5,
    kRendererTrail = 6,
    kRendererLine = 7,
    kRendererParticleSystem = 8,
    kRendererBillboard = 9,
    // Every one-frame renderer; this kind and those above it are drawn like
    // meshes by batching when they have a mesh.
    kRendererIntermediate = 10,
};

// The sorting key: ((layer index + 0x8000) << 16) | (order + 0x8000), both
// signed 16-bit, so it orders by layer index, then by order.
typedef uint32_t GlobalLayeringData;
inline GlobalLayeringData MakeGlobalLayeringData(int16_t layerIndex, int16_t order)
{
    return (uint32_t(uint16_t(int32_t(layerIndex) + 0x8000)) << 16) | uint32_t(uint16_t(int32_t(order) + 0x8000));
}
const GlobalLayeringData kDefaultGlobalLayeringData = 0x80008000u;

struct TransformInfo
{
    Matrix4x4f worldMatrix = Matrix4x4f::identity;
    AABB worldAABB;
    AABB localAABB;
    // Bit 1 non-uniform scale, bit 2 odd negative scale.
    int transformType = 0;
};

// No render node was added.
const uint32_t kNoRenderNode = 0xFFFFFFFFu;

// What a caller hands the renderers it flattens into a queue.
struct RenderNodeFlattenArgs
{
    // The cull results group and the renderer's index in it; -1 none.
    int groupIndex = -1;
    int nodeIndex = -1;
    // The material tag whose override value each material record keeps; -1
    // none.
    int overrideTag = -1;
};

class BaseRenderer
{
public:
    explicit BaseRenderer(RendererType type) : m_RendererType(type) {}
    virtual ~BaseRenderer() {}
    // Copies every field; the custom property sheet pointer is copied
    // without touching its count.
    BaseRenderer(const BaseRenderer&) = default;
    BaseRenderer& operator=(const BaseRenderer&) = default;

    // ---- Virtual operations, in slot order after the destructor ----
    virtual void Render(int subsetIndex, const ChannelAssigns& channels) = 0;
    // The node's index, or kNoRenderNode.
    virtual uint32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenArgs& args);
    virtual bool AllowsBatching() const { return false; }
    virtual void RenderMultiple(const RenderMultipleMeshData&, const ChannelAssigns&) {}
    virtual void RendererBecameVisible() { m_IsVisibleInScene = true; }
    virtual void RendererBecameInvisible() { m_IsVisibleInScene = false; }
    virtual int GetLayer() const = 0;
    virtual float GetSortingFudge() const { return 0.0f; }
    virtual int GetMaterialCount() const = 0;
    virtual PPtr<Quelt::Material> GetMaterial(int index) const = 0;
    virtual int GetSubsetIndex(int index) const { return index; }
    // 0 when the renderer is not part of a static batch.
    virtual int GetStaticBatchIndex() const { return 0; }
    virtual uint32_t GetMeshIDSmall() const { return 0; }
    virtual int GetDistanceSortPriority() const { return 0; }
    // Recomputes the cached transform info after a change; the caller
    // clears the marks.
    virtual void UpdateTransformInfo() {}
    // The mesh that batching draws for this renderer, and a mesh
    // renderer's additional vertex streams; null when there is none.
    virtual Mesh* GetMesh() const { return nullptr; }
    virtual Mesh* GetAdditionalVertexStreams() const { return nullptr; }

    // Appends one node for the renderer (see RenderNode) with one material
    // record per slot (the default material for an empty one). Returns the
    // node's index.
    static uint32_t FlattenToRenderQueue(RenderNodeQueue& queue, BaseRenderer& renderer,
                                         const RenderNodeFlattenArgs& args);

    RendererType GetRendererType() const { return m_RendererType; }
    bool IsRenderer() const { return m_RendererType < kRendererIntermediate; }
    bool IsIntermediateRenderer() const { return m_RendererType >= kRendererIntermediate; }
    uint32_t GetLayerMask() const { return 1u << (GetLayer() & 31); }
    // 0 off, 1 on, 2 two-sided, 3 shadows only.
    int GetShadowCastingMode() const { return m_ShadowCastingMode; }
    void SetShadowCastingMode(int mode) { m_ShadowCastingMode = uint8_t(mode); }
    bool GetReceiveShadows() const { return m_ReceiveShadows; }
    void SetReceiveShadows(bool receive) { m_ReceiveShadows = receive; }
    bool IsVisibleInScene() const { return m_IsVisibleInScene; }

    bool IsTransformDirty() const { return m_TransformDirty; }
    bool IsBoundsDirty() const { return m_BoundsDirty; }
    void SetTransformDirty(bool dirty) { m_TransformDirty = dirty; }
    void SetBoundsDirty(bool dirty) { m_BoundsDirty = dirty; }
    // Refreshed first when either mark is set.
    const TransformInfo& GetTransformInfo();
    void GetWorldAABB(AABB& out) { out = GetTransformInfo().worldAABB; }
    void GetLocalAABB(AABB& out) { out = GetTransformInfo().localAABB; }
    const TransformInfo& GetTransformInfoDoNotUpdate() const { return m_TransformInfo; }
    const Matrix4x4f& GetWorldMatrix() const { return m_TransformInfo.worldMatrix; }
    int GetTransformType() const { return m_TransformInfo.transformType; }
    const AABB& GetWorldAABB() const { return m_TransformInfo.worldAABB; }

    // The raw index (0xFFFF none); -1 for none.
    uint16_t GetLightmapIndex(LightmapType type) const { return m_LightmapIndices.index[type]; }
    int GetLightmapIndexInt(LightmapType type) const
    {
        return m_LightmapIndices.index[type] == kNoLightmapIndex ? -1 : int(m_LightmapIndices.index[type]);
    }
    const LightmapIndices& GetLightmapIndices() const { return m_LightmapIndices; }
    void SetLightmapIndices(const LightmapIndices& indices) { m_LightmapIndices = indices; }
    // Whether the stored value changed.
    bool SetLightmapIndexIntNoDirty(int index, LightmapType type);
    const Vector4f& GetLightmapST(LightmapType type) const { return m_LightmapST[type]; }
    const Vector4f* GetLightmapSTArray() const { return m_LightmapST; }
    void SetLightmapSTNoDirty(const Vector4f& st, LightmapType type) { m_LightmapST[type] = st; }

    // The sheet drawn with; null for none.
    const ShaderPropertySheet* GetCustomProperties() const { return m_CustomProperties; }
    uint32_t GetCustomPropertiesHash() const;
    GlobalLayeringData GetGlobalLayeringData() const { return m_GlobalLayeringData; }
    void SetGlobalLayeringData(GlobalLayeringData data) { m_GlobalLayeringData = data; }

    // 0 none, 1 blend probes, 2 the probe at the specified index.
    int GetLightProbeUsage() const { return m_LightProbeUsage; }
    int GetReflectionProbeUsage() const { return m_ReflectionProbeUsage; }
    void SetReflectionProbeUsage(int usage) { m_ReflectionProbeUsage = usage; }
    PPtr<Transform> GetProbeAnchor() const { return m_ProbeAnchor; }
    void SetProbeAnchor(PPtr<Transform> anchor) { m_ProbeAnchor = anchor; }
    int GetSpecifiedLightProbeIndex() const { return m_SpecifiedLightProbeIndex; }
    void SetSpecifiedLightProbeIndex(int index) { m_SpecifiedLightProbeIndex = index; }
    // usage 1 with the first switch or usage 2 with the second, and not
    // lightmapped.
    bool UsesLightProbes(bool allowBlend, bool allowSpecified) const;
    // The anchor's position, else the world box centre (the origin when the
    // box is not finite).
    Vector3f GetLightProbeInterpolationPosition();

protected:
    void SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType)
    {
        m_TransformInfo.worldMatrix = matrix;
        m_TransformInfo.transformType = transformType;
    }
    void SetWorldAABB(const AABB& bounds) { m_TransformInfo.worldAABB = bounds; }
    void SetLocalAABBNoDirty(const AABB& bounds) { m_TransformInfo.localAABB = bounds; }
    void SetCustomPropertiesPointer(const ShaderPropertySheet* sheet) { m_CustomProperties = sheet; }
    void SetLightProbeUsageValue(int usage) { m_LightProbeUsage = usage; }
    // "Lightmap index must be less than 65535" above it.
    static bool SetLightmapIndexChecked(uint16_t& stored, int index);

    Vector4f m_LightmapST[kLightmapTypeCount] = {Vector4f(1, 1, 0, 0), Vector4f(1, 1, 0, 0)};
    LightmapIndices m_LightmapIndices;

private:
    RendererType m_RendererType;
    uint8_t m_ShadowCastingMode = 1;
    bool m_ReceiveShadows = true;
    bool m_IsVisibleInScene = false;
    int32_t m_ReflectionProbeUsage = 0;
    bool m_TransformDirty = true;
    bool m_BoundsDirty = true;
    TransformInfo m_TransformInfo;
    const ShaderPropertySheet* m_CustomProperties = nullptr;
    GlobalLayeringData m_GlobalLayeringData = kDefaultGlobalLayeringData;
    int32_t m_LightProbeUsage = 0;
    int32_t m_SpecifiedLightProbeIndex = -1;
    PPtr<Transform> m_ProbeAnchor;
};

// The reflection probe manager's answer for a probe anchor: the handle and
// importance of the cube probe on the anchor's game object; false when it
// carries none.
typedef bool (*AnchorReflectionProbeLookup)(Transform& anchor, uint64_t& handle, int& importance);
void SetAnchorReflectionProbeLookup(AnchorReflectionProbeLookup lookup);

// One pending sub-mesh draw of a batch (the batcher's entry): the world
// matrix copied, so the batch never points into moving arrays.
struct RenderMultipleMeshEntry
{
    Matrix4x4f worldMatrix;
    BaseRenderer* renderer = nullptr;
    // The render node's index; -1 for a visible node of the cull results.
    int nodeIndex = -1;
    int subMeshIndex = 0;
    int transformType = 0;
};
typedef RenderMultipleMeshEntry BatchEntry;

// What a multi-draw receives.
struct RenderMultipleMeshData
{
    const RenderMultipleMeshEntry* entries = nullptr;
    size_t count = 0;
    bool allowDynamicBatching = true;
};
typedef RenderMultipleMeshData BatchDrawDescriptor;
