/*
 * Draws the camera's depth texture and depth-normals texture from the visible nodes or from a
 * given list of objects. Both passes take the same path: a builder turns material slots into
 * sortable entries and adds their renderers to a node queue, the entries are sorted on jobs, and
 * after the wait a draw function runs through the device's hook. They differ in which slots they
 * accept, in the sort order and in the drawing: depth uses the shadow caster pass and batches
 * nodes, depth-normals draws each pass of the subshader node by node. The entries hold indices
 * into the queue, so the queue is cleaned up only after the last draw.
 */
#include "Runtime/Rendering/DepthTexturePasses.h"
#include "Runtime/GfxDevice/DrawListRecorder.h"

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/ParallelSort.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderNodeBatcher.h"
#include "Runtime/Rendering/RenderNodeQueue.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"
#include "Runtime/Shaders/ShaderLang/ShaderPass.h"
#include "Runtime/Shaders/ShaderLang/ShaderTags.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace
{
// Shadow casting mode 3: casts shadows, left out of the camera's passes.
const int kShadowsOnly = 3;

// One material slot of one renderer, with what the sort and the draw need. The subshader index
// counts within the shader stored beside it, which is the replacement shader when there is one,
// and the material index is the renderer's slot number.
struct DepthEntry
{
    uint32_t key;
    int32_t nodeIndex;
    int32_t subShader;
    Shader* shader;
    int32_t materialIndex;
    float lodFade;
    uint32_t layering;
    // Read by the depth-normals order alone, as is the layering.
    uint16_t distancePriority;
    // Build order: the last key, so that the parallel sort, which is not
    // stable, keeps equal entries as they were added.
    uint32_t order;
};

struct DepthEntryLess
{
    bool operator()(const DepthEntry& a, const DepthEntry& b) const
    {
        if (a.key != b.key)
            return a.key < b.key;
        return a.order < b.order;
    }
};

// Layering goes before the packed key, so a whole layer is drawn before the next whatever its
// subshaders or depths. The priority is compared the other way round: with equal keys the larger
// value is drawn first.
struct DepthNormalsEntryLess
{
    bool operator()(const DepthEntry& a, const DepthEntry& b) const
    {
        if (a.layering != b.layering)
            return a.layering < b.layering;
        if (a.key != b.key)
            return a.key < b.key;
        if (a.distancePriority != b.distancePriority)
            return a.distancePriority > b.distancePriority;
        return a.order < b.order;
    }
};

// What one pass builds on the main thread and draws from.
struct DepthPassJobData
{
    // The pass works on its own copy of the context, so the shadow keywords it switches while
    // drawing do not end up in the caller's.
    explicit DepthPassJobData(const ShaderPassContext& source) : context(kMemTempAlloc) { context.CopyFrom(source); }
    RenderNodeQueue queue;
    ShaderPassContext context;
    std::vector<DepthEntry> entries;
    Matrix4x4f worldToCamera = Matrix4x4f::identity;
    // Read by the depth draw only, where it keeps nodes outside static batches from being merged.
    bool noDynamicBatching = false;
};

enum DepthPassKind
{
    kDepthPass,
    kDepthNormalsPass
};

// The view-space z of the centre of the world bounds: row 2 of the matrix times the point. With
// the identity matrix a centre of (1, 2, -10) gives -10.
float ViewDepthOf(const Matrix4x4f& worldToCamera, const VisibleNode& node)
{
    const Vector3f c = node.transformInfo.worldAABB.GetCenter();
    return worldToCamera.Get(2, 0) * c.x + worldToCamera.Get(2, 1) * c.y + worldToCamera.Get(2, 2) * c.z +
           worldToCamera.Get(2, 3);
}

// Turns renderers into entries for one pass. A negative tag means that there is none, and a null
// replacement means that each material's own shader is used. The builder belongs to a single
// queue, because the node indices it remembers are valid only there.
class DepthEntryBuilder
{
public:
    DepthEntryBuilder(DepthPassJobData& data, DepthPassKind kind, Shader* replacement, int tag)
        : m_Data(data), m_Kind(kind), m_Replacement(replacement), m_Tag(tag)
    {
    }

    void AddNode(const VisibleNode& node, float depth)
    {
        BaseRenderer* renderer = node.renderer;
        if (renderer == nullptr)
            return;
        if (m_Kind == kDepthPass && renderer->GetShadowCastingMode() == kShadowsOnly)
            return;
        for (int slot = 0, count = renderer->GetMaterialCount(); slot < count; ++slot)
            AddSlot(node, slot, depth);
    }

    // Adds at most one entry; a slot that fails a check is passed over silently. The slot range is
    // checked here because the object list brings its own material indices, whereas AddNode counts
    // only through existing slots.
    void AddSlot(const VisibleNode& node, int slot, float depth)
    {
        BaseRenderer* renderer = node.renderer;
        if (renderer == nullptr || slot < 0 || slot >= renderer->GetMaterialCount())
            return;
        Quelt::Material* material = renderer->GetMaterial(slot);
        // Stays -1 when the pass has no tag or the default material stands in for an empty slot.
        int overrideValue = -1;
        if (material == nullptr)
        {
            // The depth-normals pass draws an empty slot as the default material.
            if (m_Kind == kDepthPass || (material = Quelt::Material::GetDefault()) == nullptr)
                return;
        }
        else if (m_Tag >= 0)
            overrideValue = material->GetOverrideTag(m_Tag);
        Shader* materialShader = material->GetShader();
        if (materialShader == nullptr)
            return;
        // The depth texture takes queues up to and including 2500; a material at 2501 is left out.
        if (m_Kind == kDepthPass && material->GetActualRenderQueue() > 2500)
            return;
        // A negative answer means that no subshader fits, and the slot is not drawn in this pass.
        const int subShader = GetReplacementSubShaderIndex(materialShader, m_Replacement, m_Tag, overrideValue);
        if (subShader < 0)
            return;
        Shader* shader = m_Replacement != nullptr ? m_Replacement : materialShader;
        if (m_Kind == kDepthPass)
        {
            // The depth draw uses this pass and no other, so a subshader without it gets no entry.
            // The index it writes is not needed.
            int passIndex = 0;
            if (shader->GetShadowCasterPass(subShader, passIndex) == nullptr)
                return;
        }
        // Asked for only after the checks above, so a renderer whose slots are all turned down
        // adds no node to the queue.
        const int32_t nodeIndex = NodeFor(node);
        if (nodeIndex < 0)
            return;
        DepthEntry entry;
        entry.key = MakeDepthPassSortKey(subShader, renderer->GetStaticBatchIndex(), depth, material->GetInstanceID());
        entry.nodeIndex = nodeIndex;
        entry.subShader = subShader;
        entry.shader = shader;
        entry.materialIndex = slot;
        entry.lodFade = node.lodFade;
        entry.layering = renderer->GetGlobalLayeringData();
        entry.distancePriority = uint16_t(renderer->GetDistanceSortPriority());
        // The count before the push: 0 for the first entry, then 1, 2 and so on, so no two entries
        // compare as equal.
        entry.order = uint32_t(m_Data.entries.size());
        m_Data.entries.push_back(entry);
    }

private:
    // One node per renderer, carrying the visible node's transform.
    int32_t NodeFor(const VisibleNode& node)
    {
        // A renderer with three accepted slots gives three entries that share one node.
        auto found = m_Nodes.find(node.renderer);
        if (found != m_Nodes.end())
            return found->second;
        RenderNodeFlattenArgs args;
        args.overrideTag = m_Tag;
        const uint32_t index = node.renderer->AddAsRenderNode(m_Data.queue, args);
        // A refusal is not remembered, so the renderer's next slot asks again.
        if (index == kNoRenderNode)
            return -1;
        RenderNode& added = m_Data.queue.GetNode(index);
        // The draw functions read the transform type from the queue's node, not from the visible
        // node, so both values must be written over here.
        added.worldMatrix = node.transformInfo.worldMatrix;
        added.transformType = node.transformInfo.transformType;
        m_Nodes.emplace(node.renderer, int32_t(index));
        return int32_t(index);
    }

    DepthPassJobData& m_Data;
    DepthPassKind m_Kind;
    Shader* m_Replacement;
    int m_Tag;
    std::unordered_map<const BaseRenderer*, int32_t> m_Nodes;
};

// The fade equality the forward loop's state reuse uses: the same sign
// class, negatives within 1e-6, positives in the same 1/16 step.
bool SameLODFade(float a, float b)
{
    auto signClass = [](float v)
    {
        // The sign is read from the bits, so that 0 and -0 fall into the same class.
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        if ((bits & 0x7FFFFFFFu) == 0)
            return 0;
        return (bits & 0x80000000u) != 0 ? -1 : 1;
    };
    const int sa = signClass(a), sb = signClass(b);
    if (sa != sb)
        return false;
    if (sa < 0)
        return std::fabs(a - b) <= 1e-6f;
    // Steps of 1/16: 0.50 and 0.55 both give 8 and count as equal, 0.57 gives 9 and does not.
    if (sa > 0)
        return int(a * 16.0f) == int(b * 16.0f);
    return true;
}

// The keywords of a directional light's hard shadows outside screen space:
// what caster passes are compiled for.
void SetDirectionalHardShadowKeywords(ShaderPassContext& context)
{
    // Each keyword is looked up once, on the first call, and its index is kept for later passes.
    static const int kOff = GetOrCreateShaderKeyword("SHADOWS_OFF");
    static const int kDepth = GetOrCreateShaderKeyword("SHADOWS_DEPTH");
    static const int kScreen = GetOrCreateShaderKeyword("SHADOWS_SCREEN");
    static const int kCube = GetOrCreateShaderKeyword("SHADOWS_CUBE");
    static const int kSoft = GetOrCreateShaderKeyword("SHADOWS_SOFT");
    static const int kNative = GetOrCreateShaderKeyword("SHADOWS_NATIVE");
    static const int kSplitSpheres = GetOrCreateShaderKeyword("SHADOWS_SPLIT_SPHERES");
    context.keywords.Disable(kOff);
    // Switched off first and on again below only where the device has native shadow maps, so a
    // value copied from the caller cannot linger.
    context.keywords.Disable(kNative);
    context.keywords.Disable(kSoft);
    context.keywords.Disable(kSplitSpheres);
    context.keywords.Disable(kScreen);
    context.keywords.Disable(kCube);
    context.keywords.Enable(kDepth);
    if (GetGraphicsCaps().hasNativeShadowMap)
        context.keywords.Enable(kNative);
}

// The entry's material index is a slot number of the renderer, so this relies on the queue holding
// the node's materials in slot order.
const RenderNodeMaterialRecord& MaterialRecordOf(const RenderNodeQueue& queue, const DepthEntry& entry)
{
    return queue.GetMaterials(queue.GetNode(uint32_t(entry.nodeIndex)))[entry.materialIndex];
}

// Applies a pass with the material's keywords added for the set-up only.
const ChannelAssigns* ApplyWithMaterial(ShaderLang::Pass& pass, SharedMaterialData* material,
                                        ShaderPassContext& context, Shader& shader)
{
    // The context is used again for the next entry. Without putting this set back, the keywords of
    // each material would pile up on those that follow.
    const ShaderKeywordSet saved = context.keywords;
    const ShaderPropertySheet* properties = nullptr;
    int stateHash = 0;
    // Without material data the pass is applied with the context's keywords alone, no properties
    // and a state hash of 0.
    if (material != nullptr)
    {
        context.keywords.words[0] |= material->keywords.words[0];
        context.keywords.words[1] |= material->keywords.words[1];
        properties = &material->properties;
        stateHash = int(material->stateKeyHash);
    }
    if (IsDrawListRecording())
        NoteDrawListPass(shader.GetName(), -1);
    // May give null, in which case both callers draw nothing with the pass.
    const ChannelAssigns* channels = pass.ApplyPass(stateHash, properties, context, &shader);
    context.keywords = saved;
    return channels;
}

// Draws the sorted entries, applying a pass only where the state changes. The signature is that of
// the device's hook, hence the untyped pointer to the pass data.
void DrawDepthEntries(void* userData)
{
    DepthPassJobData& data = *static_cast<DepthPassJobData*>(userData);
    GfxDevice& device = GetGfxDevice();
    RenderNodeBatcher batcher;
    batcher.SetNodeQueue(&data.queue);
    device.SetViewMatrix(data.worldToCamera);
    int biasIndex = -1;
    // Caster passes serve here for the camera's own depth, so the bias vector is set to zero. It
    // is not put back afterwards.
    if (IsBuiltinVectorParam("quelt_LightShadowBias", biasIndex) && biasIndex >= 0)
        device.GetBuiltinParamValues().vectors[biasIndex] = Vector4f(0, 0, 0, 0);
    SetDirectionalHardShadowKeywords(data.context);

    bool haveState = false;
    const SharedMaterialData* lastMaterial = nullptr;
    const Shader* lastShader = nullptr;
    int lastSubShader = -1;
    float lastFade = 0.0f;
    uint32_t lastPropertiesHash = 0;
    const ChannelAssigns* channels = nullptr;
    for (const DepthEntry& entry : data.entries)
    {
        const RenderNode& node = data.queue.GetNode(uint32_t(entry.nodeIndex));
        SharedMaterialData* material = MaterialRecordOf(data.queue, entry).sharedMaterialData;
        // The flag covers the first entry, when nothing has been applied yet; after that, every
        // value the set-up depends on here must match, since entries with equal keys can still
        // have different materials.
        const bool same = haveState && material == lastMaterial && entry.shader == lastShader &&
                          entry.subShader == lastSubShader && node.customPropertiesHash == lastPropertiesHash &&
                          SameLODFade(entry.lodFade, lastFade);
        if (same)
        {
            // The state stays, but with dynamic batching off a node outside a static batch must
            // not join those waiting. Nodes of a static batch may still be gathered.
            if (data.noDynamicBatching && node.staticBatchMeshID == 0)
                batcher.Flush();
        }
        else
        {
            // Waiting nodes must be drawn under the state they were added with, so they go out
            // before any of it changes.
            batcher.Flush();
            SetDeviceLODFade(device, data.context, entry.lodFade);
            SetWorldTransformSign(device, (node.transformType & 4) != 0);
            int passIndex = 0;
            ShaderLang::Pass* pass = entry.shader->GetShadowCasterPass(entry.subShader, passIndex);
            // If there is no pass, the channels stay null and the entries that share this state
            // are skipped, until the next change of state tries again.
            channels = pass != nullptr ? ApplyWithMaterial(*pass, material, data.context, *entry.shader) : nullptr;
            haveState = true;
            lastMaterial = material;
            lastShader = entry.shader;
            lastSubShader = entry.subShader;
            lastFade = entry.lodFade;
            lastPropertiesHash = node.customPropertiesHash;
        }
        if (channels != nullptr)
            batcher.AddQueueNode(uint32_t(entry.nodeIndex), int(data.queue.GetSubsetIndices(node)[entry.materialIndex]),
                                 *channels);
    }
    // Sends the last batch, which no later state change would flush. It has to come before the
    // clean-up, because the batcher draws from the queue.
    batcher.Flush();
    data.queue.Cleanup();
}

// Sets the fade, transform sign and passes anew for each entry and compares nothing with the one
// before. Since nodes are drawn singly, there is no batch to flush at the end.
void DrawDepthNormalsEntries(void* userData)
{
    DepthPassJobData& data = *static_cast<DepthPassJobData*>(userData);
    GfxDevice& device = GetGfxDevice();
    RenderNodeBatcher batcher;
    batcher.SetNodeQueue(&data.queue);
    device.SetViewMatrix(data.worldToCamera);
    for (const DepthEntry& entry : data.entries)
    {
        const RenderNode& node = data.queue.GetNode(uint32_t(entry.nodeIndex));
        SetDeviceLODFade(device, data.context, entry.lodFade);
        SetWorldTransformSign(device, (node.transformType & 4) != 0);
        ShaderLang::RuntimeShader* runtime = entry.shader->GetRuntimeShader();
        // Without a runtime shader, or with an index past its subshaders, there are no passes to
        // go through.
        if (runtime == nullptr || entry.subShader >= runtime->GetSubShaderCount())
            continue;
        const ShaderLang::SubShader& subShader = runtime->GetSubShader(entry.subShader);
        SharedMaterialData* material = MaterialRecordOf(data.queue, entry).sharedMaterialData;
        // Each pass is applied and drawn before the next, so an entry with two passes gives two
        // draws as long as both return channels.
        for (int p = 0; p < subShader.GetPassCount(); ++p)
            if (const ChannelAssigns* channels =
                    ApplyWithMaterial(*subShader.GetPass(p), material, data.context, *entry.shader))
                batcher.RenderQueueNodeSingle(uint32_t(entry.nodeIndex),
                                              int(data.queue.GetSubsetIndices(node)[entry.materialIndex]), *channels);
    }
    data.queue.Cleanup();
}

// Sorts the entries on jobs and draws them through the device's after-fence
// hook once the sort is done.
void RunPass(DepthPassJobData& data, DepthPassKind kind)
{
    JobGroupID sortFence;
    if (kind == kDepthPass)
        ParallelSort(data.entries.data(), data.entries.size(), DepthEntryLess(), sortFence);
    else
        ParallelSort(data.entries.data(), data.entries.size(), DepthNormalsEntryLess(), sortFence);
    // The device's hook takes no job group; the wait is ours.
    WaitForJobGroupAndClear(sortFence);
    // The pointer leads to a local of DrawPass and is valid only until that returns. The null goes
    // where a fence would, as the sort is already finished.
    GetGfxDevice().RunAfterJobFence(kind == kDepthPass ? &DrawDepthEntries : &DrawDepthNormalsEntries, &data, nullptr);
}

// Without a current camera the identity matrix is used, which makes the view depth the plain world
// z.
Matrix4x4f CurrentWorldToCamera()
{
    const Camera* camera = GetRenderManager().GetCurrentCamera();
    return camera != nullptr ? camera->GetWorldToCameraMatrix() : Matrix4x4f::identity;
}

// Builds the entries from the sources and draws them; nothing without a device.
template <class AddSources>
void DrawPass(DepthPassKind kind, Shader* replacement, int tag, bool noDynamicBatching, ShaderPassContext& context,
              const AddSources& addSources)
{
    if (!IsGfxDeviceCreated())
        return;
    DepthPassJobData data(context);
    // Must be set before the sources are added: the visible nodes' depths are worked out with this
    // matrix, and those depths go into the sort keys.
    data.worldToCamera = CurrentWorldToCamera();
    data.noDynamicBatching = noDynamicBatching;
    DepthEntryBuilder builder(data, kind, replacement, tag);
    addSources(builder, data.worldToCamera);
    RunPass(data, kind);
}

void DrawFromVisibleNodes(const CullResults& results, DepthPassKind kind, Shader* replacement, int tag,
                          bool noDynamicBatching, ShaderPassContext& context)
{
    DrawPass(kind, replacement, tag, noDynamicBatching, context,
             [&results](DepthEntryBuilder& builder, const Matrix4x4f& worldToCamera)
             {
                 for (const VisibleNode& node : results.visibleNodes)
                     builder.AddNode(node, ViewDepthOf(worldToCamera, node));
             });
}

// The list brings its own depths, so the matrix is ignored here. Each object names one slot, and
// objects without a node are skipped.
void DrawFromObjects(const DepthPassObject* objects, size_t count, DepthPassKind kind, Shader* replacement, int tag,
                     bool noDynamicBatching, ShaderPassContext& context)
{
    DrawPass(kind, replacement, tag, noDynamicBatching, context,
             [objects, count](DepthEntryBuilder& builder, const Matrix4x4f&)
             {
                 for (size_t i = 0; i < count; ++i)
                     if (objects[i].node != nullptr)
                         builder.AddSlot(*objects[i].node, objects[i].materialIndex, objects[i].depth);
             });
}

// -1 tells the builder not to read an override tag from the materials.
int TagIDOf(const QueltStr& name)
{
    return name.empty() ? -1 : ShaderLang::GetShaderTagID(name);
}
} // namespace

// From the top: 5 bits of subshader, 8 of static batch, 10 of depth, 5 of material, and 4 left at
// zero. Subshader 1, batch 2, depth -1 and material 10 give 0x0815FC50. Larger values wrap within
// their field, so batch 257 sorts like batch 1, and different materials can share a key.
uint32_t MakeDepthPassSortKey(int subShader, int staticBatchIndex, float depth, int32_t materialInstanceID)
{
    uint32_t depthBits;
    std::memcpy(&depthBits, &depth, sizeof depthBits);
    // The shift leaves the sign, the exponent and one mantissa bit. Among negative depths the
    // nearer sorts first: -1 gives 766 and -3 gives 769, while -1 and -1.25 tie and leave the
    // order to the material bits.
    return (uint32_t(subShader) & 0x1Fu) << 27 | (uint32_t(staticBatchIndex) & 0xFFu) << 19 | (depthBits >> 22) << 9 |
           ((uint32_t(materialInstanceID) >> 1) & 0x1Fu) << 4;
}

// The replacement may be null; each material is then drawn with its own shader's caster pass. The
// tag is an ID already looked up, negative for none.
void DrawDepthTexture(const CullResults& results, Shader* replacement, int replacementTag, bool noDynamicBatching,
                      ShaderPassContext& context)
{
    DrawFromVisibleNodes(results, kDepthPass, replacement, replacementTag, noDynamicBatching, context);
}

void DrawDepthTextureFromObjects(const DepthPassObject* objects, size_t count, Shader* replacement, int replacementTag,
                                 bool noDynamicBatching, ShaderPassContext& context)
{
    DrawFromObjects(objects, count, kDepthPass, replacement, replacementTag, noDynamicBatching, context);
}

// The shader is a reference, so here it replaces every material's own. The tag comes by name and
// is looked up on each call.
void DrawDepthNormalsTexture(const CullResults& results, Shader& shader, const QueltStr& tagName,
                             ShaderPassContext& context)
{
    DrawFromVisibleNodes(results, kDepthNormalsPass, &shader, TagIDOf(tagName), false, context);
}

void DrawDepthNormalsTextureFromObjects(const DepthPassObject* objects, size_t count, Shader& shader,
                                        const QueltStr& tagName, ShaderPassContext& context)
{
    DrawFromObjects(objects, count, kDepthNormalsPass, &shader, TagIDOf(tagName), false, context);
}
