/*
 * Holds the state shared by renderers and copies it into render nodes. FlattenToRenderQueue
 * refreshes the cached transform data, fills a node, then appends one material record and one
 * subset index per material slot. The node takes its own hold on material data and custom
 * properties. Anchored reflection probes are found through a lookup function installed from
 * outside, which may be absent.
 */
#include "Runtime/Rendering/BaseRenderer.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/RenderNodeQueue.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <new>

namespace
{
AnchorReflectionProbeLookup gAnchorProbeLookup = nullptr;
}

void SetAnchorReflectionProbeLookup(AnchorReflectionProbeLookup lookup)
{
    gAnchorProbeLookup = lookup;
}

// Accepts null because a material record holds null when neither the slot nor the default gave a
// material.
void ReleaseMaterialData(SharedMaterialData* data)
{
    if (data != nullptr)
        data->Release();
}

// Recomputes when either flag is set and clears both, so repeated calls cost nothing until
// something is marked dirty again. The reference is to the member and shows later updates.
const TransformInfo& BaseRenderer::GetTransformInfo()
{
    if (m_TransformDirty || m_BoundsDirty)
    {
        UpdateTransformInfo();
        m_TransformDirty = false;
        m_BoundsDirty = false;
    }
    return m_TransformInfo;
}

// Stores the index and returns whether the stored value changed. -1 means no lightmap; other
// values outside 0 to 0xFFFF log an error and are stored as no lightmap too. Without the range
// test 70000 would be cut to 4464.
bool BaseRenderer::SetLightmapIndexChecked(uint16_t& stored, int index)
{
    uint16_t value;
    if (index == -1)
        value = kNoLightmapIndex;
    else if (index < 0 || index > 0xFFFF)
    {
        // Other negatives would wrap to valid indices.
        ErrorString("Lightmap index must be less than 65535");
        value = kNoLightmapIndex;
    }
    else
        value = uint16_t(index);
    const bool changed = stored != value;
    stored = value;
    return changed;
}

// The result is the caller's one sign that something changed, as nothing is marked dirty here. The
// type is used as an array index without a check.
bool BaseRenderer::SetLightmapIndexIntNoDirty(int index, LightmapType type)
{
    return SetLightmapIndexChecked(m_LightmapIndices.index[type], index);
}

uint32_t BaseRenderer::GetCustomPropertiesHash() const
{
    return m_CustomProperties != nullptr ? m_CustomProperties->GetHash() : 0;
}

// Each usage value needs its own permission from the caller, and a lightmapped renderer gets no
// probes in either case.
bool BaseRenderer::UsesLightProbes(bool allowBlend, bool allowSpecified) const
{
    const bool wanted = (m_LightProbeUsage == 1 && allowBlend) || (m_LightProbeUsage == 2 && allowSpecified);
    return wanted && !m_LightmapIndices.IsLightmapped();
}

Vector3f BaseRenderer::GetLightProbeInterpolationPosition()
{
    if (Transform* anchor = m_ProbeAnchor)
        return anchor->GetPosition();
    const AABB& box = GetTransformInfo().worldAABB;
    // Bounds with an infinite or NaN part have no usable centre, so the origin stands in for it.
    if (!IsFinite(box.GetCenter()) || !IsFinite(box.GetExtent()))
        return Vector3f(0, 0, 0);
    return box.GetCenter();
}

uint32_t BaseRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenArgs& args)
{
    return FlattenToRenderQueue(queue, *this, args);
}

// Returns the index of the new node. The node stores offsets, not pointers, to its material
// records and subset indices.
uint32_t BaseRenderer::FlattenToRenderQueue(RenderNodeQueue& queue, BaseRenderer& renderer,
                                            const RenderNodeFlattenArgs& args)
{
    const uint32_t index = queue.AddNode();
    const TransformInfo& info = renderer.GetTransformInfo();
    const int materialCount = renderer.GetMaterialCount();
    {
        RenderNode& node = queue.GetNode(index);
        node.isCustomObject = 0;
        node.renderer = &renderer;
        node.materialCount = materialCount;
        node.groupIndex = args.groupIndex;
        node.rendererType = renderer.GetRendererType();
        node.nodeIndex = args.nodeIndex;
        node.meshID = 0;
        node.customPropertiesHash = renderer.GetCustomPropertiesHash();
        node.staticBatchMeshID = 0;
        node.worldMatrix = info.worldMatrix;
        node.transformType = info.transformType;
        node.probeBounds = info.worldAABB;
        node.reflectionProbeUsage = renderer.GetReflectionProbeUsage();
        node.layer = renderer.GetLayer();

        node.anchorProbeHandle = kNoAnchorProbeHandle;
        node.anchorProbeImportance = -1;
        // When the lookup finds a probe, its handle and importance are stored. Otherwise the
        // bounds keep their size but move to the anchor, so probes are chosen by the anchor's
        // position.
        if (Transform* anchor = renderer.GetProbeAnchor())
        {
            uint64_t handle = kNoAnchorProbeHandle;
            int importance = -1;
            if (gAnchorProbeLookup != nullptr && gAnchorProbeLookup(*anchor, handle, importance))
            {
                node.anchorProbeHandle = handle;
                node.anchorProbeImportance = importance;
            }
            else
                node.probeBounds.SetCenterAndExtent(anchor->GetPosition(), node.probeBounds.GetExtent());
        }
        node.lightmapST[0] = renderer.m_LightmapST[0];
        node.lightmapST[1] = renderer.m_LightmapST[1];
        node.lightmapIndices = renderer.m_LightmapIndices;
        node.flags = (renderer.AllowsBatching() ? kRenderNodeAllowsBatching : 0) |
                     (renderer.GetShadowCastingMode() == 2 ? kRenderNodeTwoSidedShadows : 0) |
                     (renderer.GetReceiveShadows() ? kRenderNodeReceivesShadows : 0);
    }
    // A negative count is treated as zero here, since the cast to size_t would make it huge.
    const size_t count = size_t(materialCount > 0 ? materialCount : 0);
    const uint32_t materialsOffset = queue.GrowNodeData(count * sizeof(RenderNodeMaterialRecord));
    const uint32_t subsetOffset = queue.GrowNodeData(count * sizeof(uint32_t));
    // The node is looked up again by index, and the record pointers are taken after both
    // GrowNodeData calls, so nothing here depends on the storage staying in place while it grows.
    RenderNode& node = queue.GetNode(index);
    node.materialsOffset = materialsOffset;
    node.subsetIndicesOffset = subsetOffset;
    RenderNodeMaterialRecord* records = queue.GetMaterials(node);
    uint32_t* subsets = queue.GetSubsetIndices(node);
    for (size_t i = 0; i < count; ++i)
    {
        Quelt::Material* slot = renderer.GetMaterial(int(i));
        // An empty slot draws with the default material, but its override tag stays -1 because the
        // tag is read from the slot itself.
        Quelt::Material* material = slot != nullptr ? slot : Quelt::Material::GetDefault();
        // The grown data is raw bytes, so each record is constructed in place before its fields
        // are set.
        RenderNodeMaterialRecord* record = new (&records[i]) RenderNodeMaterialRecord();
        record->sharedMaterialData = material != nullptr ? material->AcquireSharedMaterialData() : nullptr;
        record->overrideTag = slot != nullptr && args.overrideTag != -1 ? slot->GetOverrideTag(args.overrideTag) : -1;
        subsets[i] = uint32_t(renderer.GetSubsetIndex(int(i)));
    }
    node.customDataOffset = -1;
    node.drawCallback = nullptr;
    node.drawMultipleCallback = nullptr;
    node.cleanupCallback = nullptr;
    if (const ShaderPropertySheet* sheet = renderer.GetCustomProperties())
    {
        node.customPropertiesHash = sheet->GetHash();
        // The node keeps its own reference to the sheet, so the renderer can let go of it while
        // the node is queued.
        const_cast<ShaderPropertySheet*>(sheet)->Retain();
        node.customProperties = sheet;
    }
    else
        node.customProperties = nullptr;
    return index;
}
