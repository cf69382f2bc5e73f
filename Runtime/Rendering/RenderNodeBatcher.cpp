/*
 * Turns a loop's stream of per-object draws into single draws and multi-draws, and sets the
 * built-in shader values those draws read. The add and single-draw calls first hand a non-empty
 * sheet to the device, then draw at once or queue an entry for Flush. The SH, probe and lightmap
 * scale/offset setters write each value to the sheet and, where the name has a slot, straight into
 * the device's block. As the block changes at once, queued entries must be flushed beforehand;
 * SetSHProperties, SetDeviceLODFade, SetWorldTransformSign and SetLightmapMatrixFromRenderer leave
 * that to their caller.
 */
#include "Runtime/Rendering/RenderNodeBatcher.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/ReflectionProbeManager.h"
#include "Runtime/Rendering/RenderNodeQueue.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cmath>
#include <vector>

namespace
{
// Shared by all batchers and read in Flush, so a change takes effect at the next multi-draw, even
// for entries already queued.
bool gBuildSettingsDynamicBatching = true;
// The properties set between two draws: the probes' ten, the SH's seven and a
// few more.
constexpr size_t kReservedProperties = 32;

// Source channel 0, the vertex position.
bool UsesVertexPosition(const ChannelAssigns& channels)
{
    return (channels.GetSourceMap() & 1u) != 0;
}

BatchEntry EntryOf(BaseRenderer& renderer, const VisibleNode& node, int subsetIndex)
{
    BatchEntry entry;
    entry.worldMatrix = node.transformInfo.worldMatrix;
    entry.transformType = node.transformInfo.transformType;
    entry.renderer = &renderer;
    // -1 marks an entry with no queue node: DrawEntry and Flush then go to the renderer without
    // looking for callbacks.
    entry.nodeIndex = -1;
    entry.subMeshIndex = subsetIndex;
    return entry;
}

BatchEntry EntryOf(const RenderNode& node, uint32_t nodeIndex, int subsetIndex)
{
    BatchEntry entry;
    entry.worldMatrix = node.worldMatrix;
    entry.transformType = node.transformType;
    entry.renderer = node.renderer;
    // Stored signed to keep -1 free for entries without a node, so the index has to fit in an int.
    entry.nodeIndex = int(nodeIndex);
    entry.subMeshIndex = subsetIndex;
    return entry;
}

// Writes the value into the device's block and the batcher's sheet. A
// built-in name's id is its number in the vector table, so the name is
// interned only when it is none.
void SetBuiltinVector(RenderNodeBatcher& batcher, const char* name, int index, const Vector4f& value)
{
    // A negative index means the block has no slot for the name, so the value goes to the sheet
    // alone.
    if (index < 0)
    {
        batcher.SetVector(ShaderLang::FastPropertyName(name), value);
        return;
    }
    batcher.GetBuiltinParams().vectors[index] = value;
    // This id has to equal the one interning the name gives, or a lookup by name would miss the
    // value in the sheet.
    ShaderLang::FastPropertyName builtin;
    builtin.index = ShaderLang::PropertyNameID(uint32_t(index) | ShaderLang::kPropertyNameBuiltinVector);
    batcher.SetVector(builtin, value);
}
} // namespace

void SetDynamicBatchingEnabledByBuildSettings(bool enabled)
{
    gBuildSettingsDynamicBatching = enabled;
}

RenderNodeBatcher::RenderNodeBatcher(void* userData)
    : ShaderPropertySheet(kMemTempAlloc), m_Batch(kMemTempAlloc), m_UserData(userData)
{
    m_Batch.reserve(128);
    // A loop's batcher lives for one frame: room up front for a renderer's
    // probe, SH and lightmap values rather than growing to it at each draw
    // of every frame.
    ReserveProperties(kReservedProperties, kReservedProperties * sizeof(Vector4f));
    // The :: is needed: the member of the same name would dereference m_Device, which is still
    // null here. After this both device pointers are set, and a caller may switch to another
    // device before drawing.
    SetGfxDevice(::GetGfxDevice());
}

RenderNodeBatcher::~RenderNodeBatcher() {}

// Both pointers change together, so the setters write to the block of the device that will draw.
// It does not flush: entries still queued are drawn on the new device.
void RenderNodeBatcher::SetGfxDevice(GfxDevice& device)
{
    m_Device = &device;
    m_BuiltinParams = &device.GetBuiltinParamValues();
}

void RenderNodeBatcher::ApplyPendingProperties()
{
    m_Device->SetShaderPropertiesCopied(*this);
    // Emptying the sheet lets the following draws skip the hand-over until a property is set
    // again.
    Clear(true);
}

void RenderNodeBatcher::DrawEntry(const BatchEntry& entry, const ChannelAssigns& channels)
{
    // Render receives no matrix, so the device must have it before the call.
    m_Device->SetWorldMatrixAndType(entry.worldMatrix, entry.transformType);
    if (entry.nodeIndex >= 0 && m_NodeQueue != nullptr)
    {
        const RenderNode& node = m_NodeQueue->GetNode(uint32_t(entry.nodeIndex));
        // A node's own routine takes precedence; a node without one falls back to its renderer, as
        // do entries with no node.
        if (node.drawCallback != nullptr)
        {
            node.drawCallback(*m_NodeQueue, uint32_t(entry.nodeIndex), channels, entry.subMeshIndex);
            return;
        }
    }
    entry.renderer->Render(entry.subMeshIndex, channels);
}

// Two draws share a batch only if the key is equal and the channels are the same object: the
// address is compared, not the content. That object must stay alive until the flush, which reads
// it through m_BatchChannels. The pointer starts null, so a batcher's first entry takes the branch
// below, where flushing an empty batch does nothing.
bool RenderNodeBatcher::PrepareForEntry(bool canBatch, int key, const ChannelAssigns& channels)
{
    // The hand-over comes before the flush, so entries still queued would draw with the new
    // properties. Whoever sets a property therefore flushes first, as the probe and lightmap
    // setters do.
    if (!IsEmpty())
        ApplyPendingProperties();
    if (&channels != m_BatchChannels || key != m_BatchKey || !canBatch)
    {
        // Has to run before the two assignments below, since it draws the old batch with the old
        // channels.
        Flush();
        m_BatchChannels = &channels;
        m_BatchKey = key;
    }
    return canBatch;
}

// A batchable draw is only recorded here and issued by a later Flush, so the renderer has to live
// until then. One that cannot batch is drawn at once, after PrepareForEntry has flushed the
// earlier entries, which keeps the submission order.
void RenderNodeBatcher::AddVisibleNode(BaseRenderer& renderer, const VisibleNode& node, int subsetIndex,
                                       const ChannelAssigns& channels)
{
    const BatchEntry entry = EntryOf(renderer, node, subsetIndex);
    const bool canBatch = renderer.AllowsBatching() && UsesVertexPosition(channels);
    if (!PrepareForEntry(canBatch, renderer.GetRendererType(), channels))
    {
        DrawEntry(entry, channels);
        return;
    }
    m_Batch.push_back(entry);
}

// Decides as AddVisibleNode does, but from the flags and type stored in the node instead of asking
// the renderer. Flush looks the index up again, so the queue must not be swapped or emptied while
// entries are pending. Without a queue the call does nothing.
void RenderNodeBatcher::AddQueueNode(uint32_t nodeIndex, int subsetIndex, const ChannelAssigns& channels)
{
    if (m_NodeQueue == nullptr)
        return;
    const RenderNode& node = m_NodeQueue->GetNode(nodeIndex);
    const BatchEntry entry = EntryOf(node, nodeIndex, subsetIndex);
    const bool canBatch = (node.flags & kRenderNodeAllowsBatching) != 0 && UsesVertexPosition(channels);
    if (!PrepareForEntry(canBatch, node.rendererType, channels))
    {
        DrawEntry(entry, channels);
        return;
    }
    m_Batch.push_back(entry);
}

// Bypasses the batch without flushing it: entries already queued are drawn after this one, so a
// caller that cares about order flushes first.
void RenderNodeBatcher::RenderVisibleNodeSingle(BaseRenderer& renderer, const VisibleNode& node, int subsetIndex,
                                                const ChannelAssigns& channels)
{
    if (!IsEmpty())
        ApplyPendingProperties();
    DrawEntry(EntryOf(renderer, node, subsetIndex), channels);
}

void RenderNodeBatcher::RenderQueueNodeSingle(uint32_t nodeIndex, int subsetIndex, const ChannelAssigns& channels)
{
    if (m_NodeQueue == nullptr)
        return;
    if (!IsEmpty())
        ApplyPendingProperties();
    DrawEntry(EntryOf(m_NodeQueue->GetNode(nodeIndex), nodeIndex, subsetIndex), channels);
}

// Draws the queued entries and empties the batch; safe to call when nothing is queued. One entry
// goes through DrawEntry, two or more become one multi-draw.
void RenderNodeBatcher::Flush()
{
    if (m_Batch.empty())
        return;
    if (m_Batch.size() == 1)
        DrawEntry(m_Batch[0], *m_BatchChannels);
    else
    {
        // The first entry chooses the routine for the whole batch. If node a has a
        // drawMultipleCallback and node b has none, a batch of a then b goes to a's callback with
        // a count of 2.
        const BatchEntry& first = m_Batch[0];
        const RenderNode* node =
            first.nodeIndex >= 0 && m_NodeQueue != nullptr ? &m_NodeQueue->GetNode(uint32_t(first.nodeIndex)) : nullptr;
        if (node != nullptr && node->drawMultipleCallback != nullptr)
        {
            // Lives only for the callback's duration, so the callback must not keep the pointer.
            std::vector<RenderNodeBatchEntry> entries(m_Batch.size());
            for (size_t i = 0; i < m_Batch.size(); ++i)
                entries[i] = RenderNodeBatchEntry{uint32_t(m_Batch[i].nodeIndex), m_Batch[i].subMeshIndex};
            node->drawMultipleCallback(*m_NodeQueue, entries.data(), entries.size(), *m_BatchChannels, true);
        }
        else
        {
            BatchDrawDescriptor descriptor;
            // Points into m_Batch itself, so the renderer may read the entries only during
            // RenderMultiple.
            descriptor.entries = m_Batch.data();
            descriptor.count = m_Batch.size();
            // Either switch turns it off. The flag only informs the renderer; the entries still
            // arrive as one multi-draw.
            descriptor.allowDynamicBatching = m_AllowDynamicBatching && gBuildSettingsDynamicBatching;
            first.renderer->RenderMultiple(descriptor, *m_BatchChannels);
        }
    }
    // Key and channels are kept, so a next entry of the same kind opens a new batch without
    // another flush.
    m_Batch.resize_uninitialized(0);
}

// Packs nine coefficients per colour into seven vectors: two per colour and one shared by all
// three. Pending entries are not flushed here; FlushAndSetSHProperties does that.
void SetSHProperties(RenderNodeBatcher& batcher, const float c[27])
{
    static const char* const kNames[7] = {"quelt_SHAr", "quelt_SHAg", "quelt_SHAb", "quelt_SHBr",
                                          "quelt_SHBg", "quelt_SHBb", "quelt_SHC"};
    // Looked up on the first call and kept for the rest of the run, so the built-in names have to
    // be registered before then.
    static int indices[7] = {FindBuiltinVectorParamIndex(kNames[0]), FindBuiltinVectorParamIndex(kNames[1]),
                             FindBuiltinVectorParamIndex(kNames[2]), FindBuiltinVectorParamIndex(kNames[3]),
                             FindBuiltinVectorParamIndex(kNames[4]), FindBuiltinVectorParamIndex(kNames[5]),
                             FindBuiltinVectorParamIndex(kNames[6])};
    batcher.ReserveProperties(7);
    Vector4f values[7];
    for (int k = 0; k < 3; ++k)
    {
        const float* s = c + 9 * k;
        // s[6] weighs 3z² - 1, which is split: the -1 joins the constant term here and the 3z²
        // goes into the next vector's z. With s[0] = 1 and s[6] = 7, w is -6 and that z is 21.
        values[k] = Vector4f(s[3], s[1], s[2], s[0] - s[6]);
        values[3 + k] = Vector4f(s[4], s[5], 3.0f * s[6], s[7]);
    }
    // The last coefficient of each colour: 8, 9 + 8 and 18 + 8.
    values[6] = Vector4f(c[8], c[17], c[26], 1.0f);
    for (int i = 0; i < 7; ++i)
        SetBuiltinVector(batcher, kNames[i], indices[i], values[i]);
}

void FlushAndSetSHProperties(RenderNodeBatcher& batcher, const float coefficients[27])
{
    if (batcher.HasPendingEntries())
        batcher.Flush();
    SetSHProperties(batcher, coefficients);
}

void SetZeroSHProperties(SHPropertiesRecord& record, RenderNodeBatcher& batcher, void* userData)
{
    // The record keeps a bare pointer, so the batcher must outlive any use of it.
    record.batcher = &batcher;
    record.userData = userData;
    // Clearing both arrays keeps lastSet in step with what is sent below. Six of the vectors
    // become zero, while quelt_SHC keeps its w of 1.
    for (int i = 0; i < 27; ++i)
        record.coefficients[i] = record.lastSet[i] = 0.0f;
    FlushAndSetSHProperties(batcher, record.coefficients);
}

namespace
{
struct ProbeSlotNames
{
    const char* cube;
    const char* hdr;
    const char* boxMin;
    const char* boxMax;
    const char* position;
};

const ProbeSlotNames kProbeSlotNames[2] = {
    {"quelt_SpecCube0", "quelt_SpecCube0_HDR", "quelt_SpecCube0_BoxMin", "quelt_SpecCube0_BoxMax",
     "quelt_SpecCube0_ProbePosition"},
    {"quelt_SpecCube1", "quelt_SpecCube1_HDR", "quelt_SpecCube1_BoxMin", "quelt_SpecCube1_BoxMax",
     "quelt_SpecCube1_ProbePosition"},
};

struct ProbeSlotIndices
{
    // -1 means the block has no slot for that name; the value then goes to the sheet only.
    int cube = -1, hdr = -1, boxMin = -1, boxMax = -1, position = -1;
};

ProbeSlotIndices LookUpProbeSlot(const ProbeSlotNames& names)
{
    ProbeSlotIndices indices;
    IsBuiltinTexParam(names.cube, indices.cube);
    indices.hdr = FindBuiltinVectorParamIndex(names.hdr);
    indices.boxMin = FindBuiltinVectorParamIndex(names.boxMin);
    indices.boxMax = FindBuiltinVectorParamIndex(names.boxMax);
    indices.position = FindBuiltinVectorParamIndex(names.position);
    return indices;
}
} // namespace

void SetReflectionProbeProperties(RenderNodeBatcher& batcher, const ReflectionProbeBlendData& data)
{
    static const ProbeSlotIndices kIndices[2] = {LookUpProbeSlot(kProbeSlotNames[0]),
                                                 LookUpProbeSlot(kProbeSlotNames[1])};
    // Set for every renderer's probes: the cube names are interned once.
    static const ShaderLang::FastPropertyName kCubeNames[2] = {ShaderLang::FastPropertyName(kProbeSlotNames[0].cube),
                                                               ShaderLang::FastPropertyName(kProbeSlotNames[1].cube)};
    if (batcher.HasPendingEntries())
        batcher.Flush();
    // Two slots of five properties each: cube, decode values, box minimum, box maximum and
    // position.
    batcher.ReserveProperties(10);
    for (int slot = 0; slot < 2; ++slot)
    {
        const ReflectionProbeBlendSlot& probe = data.probes[slot];
        const ProbeSlotNames& names = kProbeSlotNames[slot];
        const ProbeSlotIndices& indices = kIndices[slot];
        if (indices.cube >= 0)
            AssignTexturePropertyChecked(batcher.GetBuiltinParams().textures[indices.cube], probe.textureID,
                                         kTexDimCube, names.cube);
        batcher.SetTextureFromID(kCubeNames[slot], probe.textureID, kTexDimCube);
        // The extents are half sizes: a centre of 5 with extents of 2 spans 3 to 7.
        const Vector3f boxMin = probe.boxCenter - probe.boxExtents;
        const Vector3f boxMax = probe.boxCenter + probe.boxExtents;
        // Slot 1's weight is implied: 1 - slot 0's.
        const float weight = slot == 0 ? data.weight : 1.0f;
        SetBuiltinVector(batcher, names.hdr, indices.hdr, probe.hdrDecode);
        // The w lanes carry extra values: the blend weight here, the box projection setting in the
        // position below. A data.weight of 0.75 puts 0.75 in slot 0 and 1 in slot 1.
        SetBuiltinVector(batcher, names.boxMin, indices.boxMin, Vector4f(boxMin.x, boxMin.y, boxMin.z, weight));
        SetBuiltinVector(batcher, names.boxMax, indices.boxMax, Vector4f(boxMax.x, boxMax.y, boxMax.z, 1.0f));
        SetBuiltinVector(
            batcher, names.position, indices.position,
            Vector4f(probe.probePosition.x, probe.probePosition.y, probe.probePosition.z, probe.boxProjection));
    }
}

void SetDefaultReflectionProbeProperties(ReflectionProbeBlendData& lastSet, RenderNodeBatcher& batcher)
{
    // Reset first and then sent, so the record matches what the device holds.
    lastSet = ReflectionProbeBlendData{};
    SetReflectionProbeProperties(batcher, lastSet);
}

void SetDeviceLODFade(GfxDevice& device, ShaderPassContext& context, float fade)
{
    static const int kCrossFade = GetOrCreateShaderKeyword("LOD_FADE_CROSSFADE");
    static const int kPercentage = GetOrCreateShaderKeyword("LOD_FADE_PERCENTAGE");
    device.SetLODFade(std::fabs(fade));
    if (fade > 0.0f)
    {
        context.keywords.Enable(kCrossFade);
        context.keywords.Disable(kPercentage);
    }
    else if (fade < 0.0f)
    {
        context.keywords.Enable(kPercentage);
        context.keywords.Disable(kCrossFade);
    }
    else
    {
        // -0 lands here too.
        context.keywords.Disable(kCrossFade);
        context.keywords.Disable(kPercentage);
    }
}

void SetWorldTransformSign(GfxDevice& device, bool oddNegativeScale)
{
    static const int index = FindBuiltinVectorParamIndex("quelt_WorldTransformParams");
    // Only w changes; the other three lanes keep their values.
    if (index >= 0)
        device.GetBuiltinParamValues().vectors[index].w = oddNegativeScale ? -1.0f : 1.0f;
}

LightmapScaleOffsetSetter::LightmapScaleOffsetSetter(RenderNodeBatcher& batcher) : m_Batcher(batcher)
{
    // Makes the flag true to the device from the start, which Set relies on. It also flushes
    // whatever the batcher has pending.
    SetDefault();
}

void LightmapScaleOffsetSetter::SetDefault()
{
    static const int st = FindBuiltinVectorParamIndex("quelt_LightmapST");
    static const int dynamicST = FindBuiltinVectorParamIndex("quelt_DynamicLightmapST");
    if (m_Batcher.HasPendingEntries())
        m_Batcher.Flush();
    SetBuiltinVector(m_Batcher, "quelt_LightmapST", st, Vector4f(1, 1, 0, 0));
    SetBuiltinVector(m_Batcher, "quelt_DynamicLightmapST", dynamicST, Vector4f(1, 1, 0, 0));
    m_IsDefault = true;
}

void LightmapScaleOffsetSetter::Set(const BaseRenderer& renderer, int staticBatchIndex)
{
    static const int st = FindBuiltinVectorParamIndex("quelt_LightmapST");
    static const int dynamicST = FindBuiltinVectorParamIndex("quelt_DynamicLightmapST");
    const LightmapIndices& indices = renderer.GetLightmapIndices();
    // One baked index is enough to use the renderer's values; the default needs both unbaked or a
    // non-zero static batch index.
    if ((indices.index[0] >= kLightmapIndexNotBaked && indices.index[1] >= kLightmapIndexNotBaked) ||
        staticBatchIndex != 0)
    {
        // Skipping a repeated default avoids its flush, so a run of unlightmapped renderers can
        // stay in one batch.
        if (!m_IsDefault)
            SetDefault();
        return;
    }
    // The values are not compared with the last ones, so each lightmapped renderer closes the
    // batch before it.
    if (m_Batcher.HasPendingEntries())
        m_Batcher.Flush();
    SetBuiltinVector(m_Batcher, "quelt_LightmapST", st, renderer.GetLightmapST(kStaticLightmap));
    SetBuiltinVector(m_Batcher, "quelt_DynamicLightmapST", dynamicST, renderer.GetLightmapST(kDynamicLightmap));
    m_IsDefault = false;
}

void SetLightmapMatrixFromRenderer(const BaseRenderer& renderer, BuiltinShaderParamValues& params, bool forceIdentity)
{
    static int index = -1;
    // Its initializer fills index, so index has to be declared first. Both are kept from the first
    // call on.
    static const bool found = IsBuiltinMatrixParam("quelt_LightmapMatrix", index);
    if (!found)
        return;
    const LightmapIndices& indices = renderer.GetLightmapIndices();
    Vector4f st(1, 1, 0, 0);
    if (!forceIdentity && !(indices.index[0] >= kLightmapIndexNotBaked && indices.index[1] >= kLightmapIndexNotBaked))
        st = renderer.GetLightmapST(kStaticLightmap);
    // Scale goes on the diagonal and offset in column 3, so u becomes u * st.x + st.z. With (0.5,
    // 0.5, 0.25, 0), u = 1 maps to 0.75.
    Matrix4x4f& m = params.matrices[index];
    m = Matrix4x4f::identity;
    m.Get(0, 0) = st.x;
    m.Get(1, 1) = st.y;
    m.Get(0, 3) = st.z;
    m.Get(1, 3) = st.w;
}
