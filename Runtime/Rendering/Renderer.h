#pragma once
// Renderer (class 25): the component side of every renderer. It owns the
// material slots, the subset indices of static batching, the enabled and
// visible switches and the stored renderer settings, and keeps the world
// matrix and bounds that the render loops read (BaseRenderer) up to date
// from its transform. Concrete renderers compute their local bounds
// (UpdateLocalAABB) and draw. Main thread only.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"
#include "Runtime/Shaders/Material.h"

#include <cstdint>

class Renderer : public Quelt::Component, public BaseRenderer
{
    QUELT_DECLARE_ABSTRACT_OBJECT_CLASS(Renderer, Quelt::Component, ClassIDType(25), "Renderer")
public:
    Renderer(RendererType type, MemLabelIdentifier label, ObjectCreationMode mode);
    ~Renderer() override;
    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(Quelt::DeactivateOperation operation) override;
    void MainThreadCleanup() override;
    // Component side: the local bounds of what the renderer draws.
    virtual void UpdateLocalAABB() {}

    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    bool GetVisible() const { return m_Visible; }
    void SetVisible(bool visible) { m_Visible = visible; }
    // Enabled, visible and on an active game object.
    bool ShouldBeInScene() const;

    // The local bounds must be recomputed.
    void BoundsChanged() { SetBoundsDirty(true); }
    void TransformChanged() { SetTransformDirty(true), SetBoundsDirty(true); }

    int GetMaterialCount() const override { return int(m_Materials.size()); }
    PPtr<Quelt::Material> GetMaterial(int index) const override { return GetMaterialPPtr(index); }
    PPtr<Quelt::Material> GetMaterialPPtr(int index) const;
    void SetMaterialCount(int count);
    void SetMaterial(PPtr<Quelt::Material> material, int index);
    const dynamic_array<PPtr<Quelt::Material>>& GetMaterialArray() const { return m_Materials; }
    int GetSubsetIndex(int index) const override;
    void SetSubsetIndex(int slot, int subMesh);
    void ClearSubsetIndices() { m_SubsetIndices.clear_dealloc(); }
    bool IsPartOfStaticBatch() const { return !m_SubsetIndices.empty(); }
    const dynamic_array<uint32_t>& GetSubsetIndices() const { return m_SubsetIndices; }

    int GetLayer() const override;
    // The world matrix when the transform moved, the local bounds when they
    // are stale, then the world bounds.
    void UpdateTransformInfo() override;
    // Refreshes first when either mark is set.
    const AABB& GetLocalAABB();
    const AABB& GetWorldAABBUpdated();
    // The statically batched renderer's batch root, else its game object's.
    Transform* GetRenderingTransform() const;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

protected:
    void SetLocalAABB(const AABB& box) { m_LocalAABB = box; }

private:
    dynamic_array<PPtr<Quelt::Material>> m_Materials;
    dynamic_array<uint32_t> m_SubsetIndices;
    PPtr<Transform> m_StaticBatchRoot;
    PPtr<Transform> m_ProbeAnchor;
    AABB m_LocalAABB;
    Vector4f m_LightmapST[2];
    uint16_t m_LightmapIndex[2] = {0xFFFF, 0xFFFF};
    int32_t m_LightProbeUsage = 1;
    int32_t m_ReflectionProbeUsage = 1;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    bool m_Enabled = true;
    bool m_Visible = true;
};

template <class TransferFunction> void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", kHideInEditorMask);
    transfer.Align();
    uint8_t castShadows = uint8_t(GetShadowCastingMode());
    bool receiveShadows = GetReceiveShadows();
    transfer.Transfer(castShadows, "m_CastShadows");
    transfer.Transfer(receiveShadows, "m_ReceiveShadows");
    transfer.Align();
    if (transfer.IsReading())
    {
        SetShadowCastingMode(castShadows);
        SetReceiveShadows(receiveShadows);
    }
    transfer.Transfer(m_LightmapIndex[0], "m_LightmapIndex", 0x800001);
    transfer.Transfer(m_LightmapIndex[1], "m_LightmapIndexDynamic", 0x800001);
    transfer.Transfer(m_LightmapST[0], "m_LightmapTilingOffset", 0x800001);
    transfer.Transfer(m_LightmapST[1], "m_LightmapTilingOffsetDynamic", 0x800001);
    transfer.Transfer(m_Materials, "m_Materials");
    transfer.Transfer(m_SubsetIndices, "m_SubsetIndices", kHideInEditorMask);
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", kHideInEditorMask);
    // Usage 2 is never stored.
    bool useLightProbes = m_LightProbeUsage == 1;
    transfer.Transfer(useLightProbes, "m_UseLightProbes");
    transfer.Align();
    if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
        m_LightProbeUsage = useLightProbes ? 1 : 0;
    transfer.Transfer(m_ReflectionProbeUsage, "m_ReflectionProbeUsage");
    transfer.Transfer(m_ProbeAnchor, "m_ProbeAnchor");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kHideInEditorMask);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kHideInEditorMask);
    transfer.Align();
}
