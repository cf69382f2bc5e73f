#pragma once
// Renderer (class 25): the component side of every renderer. It owns the
// material slots, the subset indices of static batching, the enabled and
// visible switches and the stored renderer settings, and keeps the world
// matrix and bounds that the render loops read (BaseRenderer) up to date
// from its transform. Concrete renderers compute their local bounds
// (UpdateLocalAABB) and draw. Main thread only.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

#include <cstdint>

class LODGroup;
class Renderer;
typedef ListNode<Renderer> RendererListNode;
typedef List<RendererListNode> RendererList;
// Renderers waiting for UpdateRenderer: the frame's list and the list of
// those left over for the player loop's pass.
RendererList& GetRendererUpdateList();
RendererList& GetRendererDeferredUpdateList();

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
    void CheckConsistency() override;
    void SmartReset() override;
    void SupportedMessagesDidChange(int mask) override;
    // Component side: the local bounds of what the renderer draws.
    virtual void UpdateLocalAABB() {}
    virtual void SetSubsetIndex(int slot, int subMesh);
    // Run by the update pass: joins the scene and refreshes its node, or
    // leaves it.
    virtual void UpdateRenderer();
    virtual void AddToScene();
    virtual void RemoveFromScene();

    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;

    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);
    bool GetVisible() const { return m_Visible; }
    void SetVisible(bool visible);
    // Enabled, visible and on an active game object.
    bool ShouldBeInScene() const;

    // Scene registration.
    int GetSceneHandle() const { return m_SceneHandle; }
    bool IsInScene() const { return m_SceneHandle != -1; }
    void NotifySceneHandleChange(int handle) { m_SceneHandle = handle; }
    void UpdateSceneHandle();
    void UpdateLODGroup();
    void SetLODGroup(LODGroup* group) { m_LODGroup = group; }
    LODGroup* GetLODGroup() const { return m_LODGroup; }
    // The local bounds must be recomputed.
    void BoundsChanged();
    void TransformChanged();
    void LayerChanged();
    void LayerMaskChanged() { LayerChanged(); }

    // Update list.
    void UpdateManagerState(bool linked);
    bool IsInUpdateList() const { return m_UpdateListNode.IsInList(); }
    // (1) with mergeDeferred, the deferred list joins the frame's; (2) each
    // renderer is unlinked, then updated (one that relinks itself lands at
    // the front and waits for the next pass); (3) what is left goes to the
    // deferred list.
    static void UpdateAllRenderersInternal(bool mergeDeferred);

    // Materials and subsets.
    int GetMaterialCount() const override { return int(m_Materials.size()); }
    PPtr<Quelt::Material> GetMaterial(int index) const override { return GetMaterialPPtr(index); }
    PPtr<Quelt::Material> GetMaterialPPtr(int index) const;
    void SetMaterialCount(int count);
    // Refused with an error outside the slots.
    void SetMaterial(PPtr<Quelt::Material> material, int index);
    void SetMaterialArray(const dynamic_array<PPtr<Quelt::Material>>& materials,
                          const dynamic_array<uint32_t>& subsetIndices);
    const dynamic_array<PPtr<Quelt::Material>>& GetMaterialArray() const { return m_Materials; }
    Quelt::Material* GetAndAssignInstantiatedMaterial(int slot, bool editMode);
    int GetSubsetIndex(int index) const override;
    void HealSubsetIndices();
    void ClearSubsetIndices();
    bool IsPartOfStaticBatch() const { return !m_SubsetIndices.empty(); }
    const dynamic_array<uint32_t>& GetSubsetIndices() const { return m_SubsetIndices; }
    PPtr<Transform> GetStaticBatchRoot() const { return m_StaticBatchRoot; }
    void SetStaticBatchRoot(PPtr<Transform> root) { m_StaticBatchRoot = root; }

    // Lightmaps.
    bool SetLightmapIndexInt(int index, LightmapType type);
    // Warns once per change on a statically batched renderer; stores anyway.
    void SetLightmapST(const Vector4f& st, LightmapType type);

    // Probes.
    void SetUseLightProbes(bool use) { SetLightProbeUsageValue(use ? 1 : 0); }
    // 2 uses the probe at the specified index; never stored in files.
    void SetLightProbeUsage(int usage) { SetLightProbeUsageValue(usage); }

    // Custom properties, shared by reference count and copied on write.
    ShaderPropertySheet& GetCustomPropertiesRememberToUpdateHash();
    void CopyCustomPropertiesFrom(const ShaderPropertySheet& sheet);
    void ClearCustomProperties();

    // Sorting.
    int GetSortingLayerID() const { return m_SortingLayerID; }
    // "Invalid layer id. ..." for an ID the tag manager does not know.
    void SetSortingLayerID(int id);
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    void SetSortingOrder(int16_t order);
    int16_t GetCachedSortingLayer() const { return m_SortingLayer; }
    QueltStr GetSortingLayerName() const;
    void SetSortingLayerName(const QueltStr& name);
    void SetupSortingOverride();

    int GetLayer() const override;
    // The world matrix when the transform moved, the local bounds when they
    // are stale, then the world bounds.
    void UpdateTransformInfo() override;
    // Refreshes first when either mark is set.
    const AABB& GetLocalAABB();
    const AABB& GetWorldAABBUpdated();
    // The statically batched renderer's batch root, else its game object's;
    // null (drawn with the identity) for an unresolved batch root.
    Transform* GetRenderingTransform() const;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

protected:
    void SetLocalAABB(const AABB& box) { SetLocalAABBNoDirty(box); }

private:
    void RecomputeSortingKey();
    void MarkNodeDirty();
    void RefreshSortingLayerIndex();

    int32_t m_SceneHandle = -1;
    dynamic_array<PPtr<Quelt::Material>> m_Materials;
    dynamic_array<uint32_t> m_SubsetIndices;
    PPtr<Transform> m_StaticBatchRoot;
    LODGroup* m_LODGroup = nullptr;
    RendererListNode m_UpdateListNode;
    bool m_Enabled = true;
    bool m_Visible = true;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    int16_t m_SortingLayer = 0;
    // The owned, counted sheet BaseRenderer draws with.
    ShaderPropertySheet* m_OwnedProperties = nullptr;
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
    transfer.Transfer(m_LightmapIndices.index[0], "m_LightmapIndex", kNotAnimatableFlag | kHideInEditorMask);
    transfer.Transfer(m_LightmapIndices.index[1], "m_LightmapIndexDynamic", kNotAnimatableFlag | kHideInEditorMask);
    transfer.Transfer(m_LightmapST[0], "m_LightmapTilingOffset", kNotAnimatableFlag | kHideInEditorMask);
    transfer.Transfer(m_LightmapST[1], "m_LightmapTilingOffsetDynamic", kNotAnimatableFlag | kHideInEditorMask);
    transfer.Transfer(m_Materials, "m_Materials");
    transfer.Transfer(m_SubsetIndices, "m_SubsetIndices", kHideInEditorMask);
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", kHideInEditorMask);
    // Usage 2 is never stored. Only reading turns the flag back into a
    // usage: the remapping of copies and instantiation keeps usage 2.
    bool useLightProbes = GetLightProbeUsage() == 1;
    transfer.Transfer(useLightProbes, "m_UseLightProbes");
    transfer.Align();
    if (transfer.IsReading())
        SetLightProbeUsageValue(useLightProbes ? 1 : 0);
    int32_t reflectionProbeUsage = GetReflectionProbeUsage();
    transfer.Transfer(reflectionProbeUsage, "m_ReflectionProbeUsage");
    if (transfer.IsReading())
        SetReflectionProbeUsage(reflectionProbeUsage);
    PPtr<Transform> probeAnchor = GetProbeAnchor();
    transfer.Transfer(probeAnchor, "m_ProbeAnchor");
    if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
        SetProbeAnchor(probeAnchor);
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kHideInEditorMask);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kHideInEditorMask);
    transfer.Align();
}
