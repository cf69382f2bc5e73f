/*
 * Draws a list of render objects with forward-lit or vertex-lit passes. Preparation picks each
 * object's sub-shader, packs its lights into a shared byte buffer, collects shadow receivers and
 * emits one record per usable pass. Jobs sort the records while the shadow maps are rendered; the
 * drawing loop then waits for the sort, walks the records, changes device state only where a
 * record differs from the one before, and hands the nodes to a batcher. Records name objects by
 * index and light blocks are found through offsets parallel to the objects, so the object list
 * must keep its order throughout.
 */
#include "Runtime/Rendering/ForwardShaderRenderLoop.h"

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/ForwardLightBlock.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightShaderSetup.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Lighting/ObjectLightLists.h"
#include "Runtime/Lighting/ReflectionProbeManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/CullingFilters.h"
#include "Runtime/Rendering/ForwardShadows.h"
#include "Runtime/Rendering/ParallelSort.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderNodeBatcher.h"
#include "Runtime/Rendering/RenderQuality.h"
#include "Runtime/Rendering/ShadowCullData.h"
#include "Runtime/Rendering/ShadowMapCache.h"
#include "Runtime/Rendering/ShadowSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cmath>
#include <cstring>

using ShaderLang::Pass;
using ShaderLang::PassType;

namespace
{
// The render path groups of the runtime shader's sub-shader table.
const int kVertexLitGroup = 0;
const int kVertexLitLightmappedGroup = 1;
const int kForwardGroup = 2;
// A value of CullResults::renderPath, not one of the groups above, although it is 0 as well.
const int kVertexLitPath = 0;
// Bit 16 of the draw state's sub-shader word: the draw receives shadows.
const uint32_t kReceivesShadowsBit = 1u << 16;

// Gives the raw pattern of the float. Read as unsigned, the patterns of positive floats grow with
// the value, and those of negative floats grow as the value moves away from zero.
uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

const RenderObjectData& ObjectOf(const RenderObjectData* objects, const ForwardPassRecord& r)
{
    return objects[r.objectIndex];
}

// Null counts as 0, so an object without a shader or material still has a fixed place in the
// order.
int InstanceIDOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

// Lightmap index, static batch, shader, material and pass: the keys both
// orders share, in this order.
int CompareStateKeys(const RenderObjectData& a, const RenderObjectData& b, const ForwardPassRecord& ra,
                     const ForwardPassRecord& rb)
{
    // A negative result puts a first, and 0 leaves the decision to the next key of the caller.
    const uint32_t la = a.lightmapIndices.Pack(), lb = b.lightmapIndices.Pack();
    if (la != lb)
        return la < lb ? -1 : 1;
    // Higher indices go first, so objects with index 0, which the drawing loop treats as not
    // statically batched, follow the ones with a positive index.
    if (a.staticBatchIndex != b.staticBatchIndex)
        return a.staticBatchIndex > b.staticBatchIndex ? -1 : 1;
    if (a.shader != b.shader)
    {
        // The pointers only tell whether the shaders differ. The order comes from the instance
        // IDs, as addresses would make it depend on where the objects were allocated.
        const int sa = InstanceIDOf(a.shader), sb = InstanceIDOf(b.shader);
        if (sa != sb)
            return sa < sb ? -1 : 1;
    }
    if (a.material != b.material)
    {
        const int ma = InstanceIDOf(a.material), mb = InstanceIDOf(b.material);
        if (ma != mb)
            return ma < mb ? -1 : 1;
    }
    const int pa = ra.GetPassIndex(), pb = rb.GetPassIndex();
    if (pa != pb)
        return pa < pb ? -1 : 1;
    return 0;
}
} // namespace

// Places records with equal state side by side, so that the drawing loop can keep its state and
// batch them; the exact distance decides only among those. The object index at the end, together
// with the pass index among the state keys, leaves no two records of a list equal, so the result
// does not depend on how the parallel sort splits the work.
bool ForwardOpaqueLess::operator()(const ForwardPassRecord& ra, const ForwardPassRecord& rb) const
{
    const RenderObjectData& a = ObjectOf(objects, ra);
    const RenderObjectData& b = ObjectOf(objects, rb);
    if (a.globalLayeringData != b.globalLayeringData)
        return a.globalLayeringData < b.globalLayeringData;
    if (a.queueIndex != b.queueIndex)
        return a.queueIndex < b.queueIndex;
    // All first passes of a queue precede its later passes, whatever their state or distance. Two
    // objects A and B with two passes each can give A0 B0 A1 B1, but not A0 A1 B0 B1.
    if (ra.IsFirstPass() != rb.IsFirstPass())
        return ra.IsFirstPass();
    if (coarseDistance)
    {
        // The shift leaves the sign and the upper seven exponent bits, so one bucket spans a
        // factor of four. -2 has 0xC0 and so has everything down to just above -8, where 0xC1
        // begins. For negative distances the value nearer zero thus goes first, the same direction
        // as the exact comparison below.
        const uint32_t ca = FloatBits(a.distance) >> 24, cb = FloatBits(b.distance) >> 24;
        if (ca != cb)
            return ca < cb;
    }
    const int state = CompareStateKeys(a, b, ra, rb);
    if (state != 0)
        return state < 0;
    if (a.distance != b.distance)
        return a.distance > b.distance;
    if (a.distanceSortPriority != b.distanceSortPriority)
        return a.distanceSortPriority > b.distanceSortPriority;
    return ra.objectIndex < rb.objectIndex;
}

// Distance comes ahead of every state key and runs opposite to the opaque order, because blended
// surfaces depend on what was drawn before them. The first-pass test comes only after distance,
// priority and material slot, so the passes of one object stay together unless another object ties
// with it on all three.
bool ForwardTransparentLess::operator()(const ForwardPassRecord& ra, const ForwardPassRecord& rb) const
{
    const RenderObjectData& a = ObjectOf(objects, ra);
    const RenderObjectData& b = ObjectOf(objects, rb);
    if (a.globalLayeringData != b.globalLayeringData)
        return a.globalLayeringData < b.globalLayeringData;
    if (a.queueIndex != b.queueIndex)
        return a.queueIndex < b.queueIndex;
    if (a.distance != b.distance)
        return a.distance < b.distance;
    if (a.distanceSortPriority != b.distanceSortPriority)
        return a.distanceSortPriority < b.distanceSortPriority;
    if (a.sourceMaterialIndex != b.sourceMaterialIndex)
        return a.sourceMaterialIndex < b.sourceMaterialIndex;
    if (ra.IsFirstPass() != rb.IsFirstPass())
        return ra.IsFirstPass();
    const int state = CompareStateKeys(a, b, ra, rb);
    if (state != 0)
        return state < 0;
    return ra.objectIndex < rb.objectIndex;
}

// The sort may still be running on return. Until the fence has been waited for, the records must
// not be read and neither array may move or go away, since the comparison reads the objects
// through the pointer. coarseDistance has no effect on the transparent order.
void SortForwardPassRecords(ForwardPassRecord* records, size_t count, const RenderObjectData* objects, bool opaque,
                            bool coarseDistance, JobGroupID& fence)
{
    if (opaque)
        ParallelSort(records, count, ForwardOpaqueLess{objects, coarseDistance}, fence);
    else
        ParallelSort(records, count, ForwardTransparentLess{objects}, fence);
}

// Tells whether two fades may share one draw state. Zero, negative and positive are separate
// classes, and the shift drops the sign bit so that -0 counts as zero. Negative fades must agree
// within 1e-6, while positive ones are compared in sixteenths: 0.50 and 0.55 both give 8 and
// match, 0.57 gives 9 and does not match them.
bool CompareLODFade(float a, float b)
{
    const int classA = FloatBits(a) << 1 == 0 ? 0 : a < 0.0f ? -1 : 1;
    const int classB = FloatBits(b) << 1 == 0 ? 0 : b < 0.0f ? -1 : 1;
    if (classA != classB)
        return false;
    if (classA < 0)
        return std::fabs(a - b) <= 1e-6f;
    if (classA > 0)
        return int(a * 16.0f) == int(b * 16.0f);
    return true;
}

// Lights are compared by address and in order, so the same lights listed in another order count as
// different. Null equals nothing, not even another null, which makes the caller set its state
// anew.
bool ForwardLightBlocksEqual(const ForwardLightBlock* a, const ForwardLightBlock* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    if (a->mainLight != b->mainLight || a->additionalLightCount != b->additionalLightCount ||
        a->vertexLightCount != b->vertexLightCount)
        return false;
    // The additional lights come first in the array and the vertex lights follow them, so with 2
    // and 3 of them one loop over 5 entries covers both.
    const int lights = a->additionalLightCount + a->vertexLightCount;
    for (int i = 0; i < lights; ++i)
        if (a->GetLights()[i] != b->GetLights()[i])
            return false;
    return std::fabs(a->lastPixelLightFade - b->lastPixelLightFade) <= 1e-6f &&
           std::fabs(a->lastVertexLightFade - b->lastVertexLightFade) <= 1e-6f;
}

namespace
{
// Decides whether a pass draws for an object. A vertex-lit object accepts, besides kPassAlways,
// just one of the three vertex kinds, chosen by its lightmap and by rgbm. Any other object accepts
// the base pass, and the additive pass only when its light block holds an additional light, so the
// block has to be built first.
bool PassSuitsObject(PassType type, uint32_t flags, bool rgbm, const ForwardLightBlock& block)
{
    if ((flags & kForwardVertexLit) != 0)
    {
        const bool lightmapped = (flags & kForwardLightmapped) != 0;
        switch (type)
        {
        case ShaderLang::kPassAlways:
            return true;
        case ShaderLang::kPassVertex:
            return !lightmapped;
        case ShaderLang::kPassVertexLM:
            return lightmapped && !rgbm;
        case ShaderLang::kPassVertexLMRGBM:
            return lightmapped && rgbm;
        default:
            return false;
        }
    }
    switch (type)
    {
    case ShaderLang::kPassAlways:
    case ShaderLang::kPassForwardBase:
        return true;
    case ShaderLang::kPassForwardAdd:
        return block.additionalLightCount > 0;
    default:
        return false;
    }
}

// Working data of one call, handed from preparation through sorting to drawing. blockOffsets and
// receivesShadows run parallel to the objects, whereas passes has an order of its own once sorted,
// so a record reaches both through its objectIndex.
struct ForwardLoopState
{
    RenderLoop* loop = nullptr;
    RenderObjectDataList* objects = nullptr;
    // Not braces: the label would be taken for the only element.
    dynamic_array<uint32_t> blockOffsets = dynamic_array<uint32_t>(kMemTempAlloc);
    // Light blocks of varying length, one after another. Building a block can grow and move the
    // buffer, which is why blocks are kept as offsets and not as pointers.
    dynamic_array<uint8_t> blockBuffer = dynamic_array<uint8_t>(kMemTempAlloc);
    dynamic_array<ForwardPassRecord> passes{kMemTempAlloc};
    // Shadows: on for this call, for additional lights too; the main
    // shadowed light (when hasMainShadow) and the others in the order met.
    bool shadowsOn = false;
    bool additionalShadowsOn = false;
    bool hasMainShadow = false;
    ForwardShadowedLight mainShadow;
    ForwardShadowedLights otherShadows{kMemTempAlloc};
    // Zero on the vertex-lit path; drawing then keeps the distance the camera reports.
    float shadowDistance = 0.0f;
    // Per object: its bounds passed the receiver test.
    dynamic_array<uint8_t> receivesShadows = dynamic_array<uint8_t>(kMemTempAlloc);
};

// The loop's cache, else its camera's.
ShadowMapCache& ForwardShadowCacheOf(const RenderLoop& loop)
{
    // Preparing and rendering the shadow maps both ask here, so both work on the same cache.
    return loop.m_ShadowCache != nullptr ? *loop.m_ShadowCache : loop.m_Camera->GetShadowMapCache();
}

// The shadow receivers of one object (after its light block was built).
void GatherShadowReceivers(ForwardLoopState& state, const ForwardLightBlock& block, const BaseRenderer& renderer,
                           const AABB& bounds, const ShaderLang::SubShader& sub, bool vertexLit, size_t object)
{
    const CullResults* results = state.loop->m_Contents;
    if (!state.shadowsOn || !renderer.GetReceiveShadows() || results == nullptr || results->shadowCullData == nullptr ||
        !IsInShadowCullVolume(*results->shadowCullData, bounds))
        return;
    // Set before any light is looked at: the flag says that the object takes shadows and lies in
    // the shadow volume, not that one of its lights casts any.
    state.receivesShadows[object] = 1;
    const ActiveLight* main = block.mainLight;
    if (main != nullptr && main->lightData != nullptr && main->lightData->m_Shadows.m_Type != 0)
    {
        // The first shadowed main light met becomes the main shadow. If objects 0 and 2 have light
        // A and object 1 has light B, the bounds of A grow around objects 0 and 2, and B goes to
        // the other shadows.
        if (!state.hasMainShadow)
        {
            state.hasMainShadow = true;
            state.mainShadow.m_Light = main;
        }
        if (state.mainShadow.m_Light == main)
        {
            state.mainShadow.m_ReceiverBounds.Encapsulate(bounds.GetMin());
            state.mainShadow.m_ReceiverBounds.Encapsulate(bounds.GetMax());
        }
        else
            AddShadowReceiverBounds(bounds, *main, state.loop->m_WorldToCameraMatrix, state.shadowDistance,
                                    state.otherShadows);
    }
    // Only additive passes use the shadows of additional lights, so a vertex-lit object or a
    // sub-shader whose additive pass needs none would have maps rendered for nothing.
    if (!state.additionalShadowsOn || vertexLit || !sub.ForwardAddNeedsShadows())
        return;
    const ActiveLight* const* added = block.GetLights();
    for (int i = 0; i < block.additionalLightCount; ++i)
    {
        const ActiveLight& light = *added[i];
        // The light of the main shadow already has its record and must not get a second one among
        // the others.
        if (light.lightData == nullptr || light.lightData->m_Shadows.m_Type == 0 || !light.shadowsVisible ||
            (state.hasMainShadow && state.mainShadow.m_Light == &light))
            continue;
        AddShadowReceiverBounds(bounds, light, state.loop->m_WorldToCameraMatrix, state.shadowDistance,
                                state.otherShadows);
    }
}

// The record of a shadowed light that has a texture: the main one, or the
// first of the others.
const ForwardShadowedLight* FindShadowedLight(const ForwardLoopState& state, const ActiveLight* light)
{
    if (light == nullptr)
        return nullptr;
    // A main light without a texture ends the search here. Callers take null to mean that the
    // light is set up without shadows.
    if (state.hasMainShadow && state.mainShadow.m_Light == light)
        return state.mainShadow.m_Texture != nullptr ? &state.mainShadow : nullptr;
    for (const ForwardShadowedLight& record : state.otherShadows)
        if (record.m_Light == light && record.m_Texture != nullptr)
            return &record;
    return nullptr;
}

// Preparation: sub-shaders, light blocks and pass records of every object.
void PrepareForwardObjects(ForwardLoopState& state, const ActiveLights& lights, bool forceVertexLit,
                           int pixelLightCount, bool rgbm, int passOptions)
{
    RenderLoop& loop = *state.loop;
    RenderObjectDataList& objects = *state.objects;
    const CullResults* results = loop.m_Contents;
    // What is known of the probes holds for the whole scene, so it is worked out once and starts
    // off the flags of each object.
    uint32_t probeFlags = 0;
    if (LightmapSettings* lightmaps = GetLightmapSettingsPtr())
        if (LightProbes* probes = lightmaps->GetLightProbes())
        {
            if (probes->GetCellCount() > 0)
                probeFlags |= kForwardProbesHaveTetrahedra;
            if (probes->GetProbeCount() > 0)
                probeFlags |= kForwardProbesHavePositions;
        }
    ForwardLightingInput input;
    input.pixelLightCount = pixelLightCount;
    if (RenderSettings* settings = GetRenderSettingsPtr())
        input.ambient = settings->GetAmbientProbe();
    const ObjectLightLists* lists = loop.m_ObjectLightLists;
    state.blockOffsets.resize_uninitialized(objects.size());
    // Only a reservation: the buffer still grows when the blocks need more.
    state.blockBuffer.reserve(objects.size() * 160);
    state.passes.reserve(objects.size());
    // GatherShadowReceivers only ever writes ones, so the array has to start out as zeros.
    state.receivesShadows.resize_initialized(objects.size(), 0);
    for (size_t i = 0; i < objects.size(); ++i)
    {
        RenderObjectData& object = objects[i];
        // A provisional value for the objects skipped below. They emit no records, so nothing
        // reads it; for the others it is replaced by the offset the block builder returns.
        state.blockOffsets[i] = uint32_t(state.blockBuffer.size());
        Shader* shader = object.shader;
        const ShaderLang::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
        const uint16_t staticLightmap = object.lightmapIndices.index[kStaticLightmap];
        uint32_t flags = probeFlags;
        if (staticLightmap != kNoLightmapIndex && staticLightmap != kLightmapIndexNotBaked)
            flags |= kForwardLightmapped;
        int subShader = object.subShaderIndex;
        if (runtime == nullptr)
            continue;
        // kNoSubShader leaves the choice to this loop. The forward group is tried first unless
        // vertex lighting is forced; without one, the vertex-lit group that fits the object's
        // lightmap is taken. A sub-shader chosen beforehand is kept and never gets the vertex-lit
        // flag here.
        if (subShader == RenderObjectData::kNoSubShader)
        {
            subShader = forceVertexLit ? -1 : runtime->GetRenderPathSubShader(kForwardGroup);
            if (subShader < 0)
            {
                flags |= kForwardVertexLit;
                subShader = runtime->GetRenderPathSubShader(
                    (flags & kForwardLightmapped) != 0 ? kVertexLitLightmappedGroup : kVertexLitGroup);
            }
            if (subShader < 0)
                continue;
            // The choice is written back because the drawing loop compares it as part of the draw
            // state. kNoSubShader doubles as the mask that keeps the index within its field.
            object.subShaderIndex = uint16_t(subShader) & RenderObjectData::kNoSubShader;
        }
        if (subShader >= runtime->GetSubShaderCount())
            continue;
        const ShaderLang::SubShader& sub = runtime->GetSubShader(subShader);
        // Lets the block builder know that no pass of this sub-shader would draw additional lights
        // one at a time.
        if ((flags & kForwardVertexLit) == 0 && !sub.HasForwardAddPass())
            flags |= kForwardNoAddPass;

        const VisibleNode& node = *object.visibleNode;
        BaseRenderer& renderer = *node.renderer;
        const LightListPair* list = nullptr;
        size_t listSize = 0;
        bool offScreen = false;
        if (lists != nullptr && results != nullptr && !lists->offsets.empty())
        {
            // The node is an element of visibleNodes, so its address gives its index, and the
            // light lists use the same index. Offsets of 0, 3 and 5 give node 0 the pairs 0 to 2
            // and node 1 the pairs 3 and 4. The end is the next node's offset, so that entry must
            // exist too.
            const size_t visible = size_t(&node - results->visibleNodes.data());
            if (visible + 1 < lists->offsets.size())
            {
                list = lists->pairs.data() + lists->offsets[visible];
                listSize = size_t(lists->offsets[visible + 1] - lists->offsets[visible]);
                offScreen = visible < lists->hasOffScreenLights.size() && lists->hasOffScreenLights[visible] != 0;
            }
        }
        ForwardLitObject lit;
        lit.layer = renderer.GetLayer();
        lit.lightProbeUsage = renderer.GetLightProbeUsage();
        lit.staticLightmapIndex = object.lightmapIndices.index[kStaticLightmap];
        lit.realtimeLightmapIndex = object.lightmapIndices.index[kDynamicLightmap];
        lit.worldAABB = node.transformInfo.worldAABB;
        lit.localAABB = node.transformInfo.localAABB;
        lit.listHasOffScreenLights = offScreen;
        // The probes blended at the renderer, for one lit by them.
        float probe[SphericalHarmonicsL2::kFloatCount];
        // An index at or above kLightmapIndexNotBaked counts as no lightmap, so an object with
        // either a static or a realtime lightmap gets no blended probe.
        if (probeFlags != 0 && lit.staticLightmapIndex >= kLightmapIndexNotBaked &&
            lit.realtimeLightmapIndex >= kLightmapIndexNotBaked &&
            renderer.UsesLightProbes((probeFlags & kForwardProbesHaveTetrahedra) != 0,
                                     (probeFlags & kForwardProbesHavePositions) != 0))
            if (LightmapSettings* lightmaps = GetLightmapSettingsPtr())
            {
                int cell = -1;
                lightmaps->GetInterpolatedLightProbe(renderer.GetLightProbeInterpolationPosition(), cell, probe);
                // Points into the local array, which is enough because the block is built within
                // the same iteration.
                lit.interpolatedProbe = probe;
            }
        input.flags = flags;
        const size_t offset = BuildForwardLightBlock(state.blockBuffer, list, listSize, lights, lit, input);
        state.blockOffsets[i] = uint32_t(offset);
        // Taken only after the build, which may have moved the buffer, and not used past this
        // iteration, as the next build may move it again.
        const ForwardLightBlock& block = GetForwardLightBlock(state.blockBuffer, offset);
        GatherShadowReceivers(state, block, renderer, node.transformInfo.worldAABB, sub,
                              (flags & kForwardVertexLit) != 0, i);

        // Counting first (up to two) tells whether the object draws more
        // than one pass.
        int usable = 0;
        for (int p = 0; p < sub.GetPassCount() && usable < 2; ++p)
        {
            const Pass& pass = *sub.GetPass(p);
            // This condition and the one in the loop below have to stay the same, or the
            // multi-pass bit would not match the records emitted.
            if ((!pass.RequiresSoftVegetation() || (passOptions & 1) != 0) &&
                PassSuitsObject(pass.GetPassType(), flags, rgbm, block))
                ++usable;
        }
        bool first = true;
        for (int p = 0; p < sub.GetPassCount(); ++p)
        {
            Pass* pass = sub.GetPass(p);
            if ((pass->RequiresSoftVegetation() && (passOptions & 1) == 0) ||
                !PassSuitsObject(pass->GetPassType(), flags, rgbm, block))
                continue;
            ForwardPassRecord record;
            record.pass = pass;
            record.objectIndex = int32_t(i);
            // With a usable base and additive pass, the first record gets both the multi-pass and
            // the first-pass bit and the second only the multi-pass bit. An object with one usable
            // pass gets the first-pass bit alone.
            record.data = uint32_t(p & ForwardPassRecord::kPassIndexMask) |
                          (uint32_t(pass->GetPassType()) << ForwardPassRecord::kLightModeShift) |
                          (usable > 1 ? uint32_t(ForwardPassRecord::kMultiPassBit) : 0u) |
                          (first ? uint32_t(ForwardPassRecord::kFirstPassBit) : 0u);
            first = false;
            state.passes.push_back(record);
        }
    }
}

// What decides whether the next record can keep the last state set.
struct ForwardDrawState
{
    Quelt::Material* material = nullptr;
    Shader* shader = nullptr;
    // The sub-shader index, with odd negative scale in bit 15 and shadow receiving in bit 16, so a
    // mirrored object never shares a state with an unmirrored one, nor a receiver with a
    // non-receiver.
    uint32_t subShaderWord = 0;
    uint32_t customPropertiesHash = 0;
    uint32_t lightmapIndices = 0;
    float lodFade = 0.0f;
    Pass* pass = nullptr;
    // Points into the block buffer, which no longer grows once drawing has begun.
    const ForwardLightBlock* lights = nullptr;

    // Custom properties are compared by their hash alone, while light blocks and fades use the
    // looser comparisons above. The cheap tests come first, so the lights are compared only when
    // everything before them is equal.
    bool SameAs(const ForwardDrawState& o) const
    {
        return material == o.material && shader == o.shader && subShaderWord == o.subShaderWord &&
               customPropertiesHash == o.customPropertiesHash && lightmapIndices == o.lightmapIndices &&
               pass == o.pass && ForwardLightBlocksEqual(lights, o.lights) && CompareLODFade(lodFade, o.lodFade);
    }
};

// The render manager's custom objects in [min, max), each drawn once.
class CustomRenderObjects
{
public:
    // lower_bound skips the objects below the loop's first queue. From there m_Next only moves
    // forward, so repeated calls never draw an object twice.
    CustomRenderObjects(const RenderLoop& loop)
        : m_Objects(GetRenderManager().GetRenderObjects()), m_Next(m_Objects.lower_bound(loop.m_QueueCallbackMin)),
          m_Enabled(!loop.m_DisableQueueCallbacks)
    {
    }
    // Those up to and including the queue.
    void DrawThrough(int queue, const CullResults& results, ShaderPassContext& context)
    {
        // With objects at queues 2000, 2100 and 2450, DrawThrough(2100) draws the first two and
        // leaves m_Next at the third for a later call.
        for (; m_Enabled && m_Next != m_Objects.end() && m_Next->first <= queue; ++m_Next)
            m_Next->second->RenderRenderObject(results, context);
    }
    void DrawBefore(int queue, const CullResults& results, ShaderPassContext& context)
    {
        // Turns the excluded end of the range into the included one that DrawThrough takes, so an
        // object at the end queue itself is left out.
        DrawThrough(queue - 1, results, context);
    }

private:
    const RenderManager::RenderObjectMap& m_Objects;
    RenderManager::RenderObjectMap::const_iterator m_Next;
    bool m_Enabled;
};

// Renders the shadow maps, brings back the camera's target, waits for the sort and then draws the
// records in order, with custom objects in between. The shadow textures are released only after
// the last draw that can read them.
void RenderForwardObjects(ForwardLoopState& state, bool opaque, bool suppressBatching, bool clearFirst,
                          int extraSetupFlags, JobGroupID& sortFence)
{
    RenderLoop& loop = *state.loop;
    RenderObjectDataList& objects = *state.objects;
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& context = g_SharedPassContext != nullptr ? *g_SharedPassContext : CreateSharedPassContext();
    static const CullResults noResults;
    const CullResults& results = loop.m_Contents != nullptr ? *loop.m_Contents : noResults;

    SetShadowsOffKeywords(context);
    // The scissor rectangles of single lights overwrite the device's own, so it is saved here and
    // put back after each such light and at the end.
    const bool scissorWas = device.IsScissorEnabled();
    const RectT<int> scissorRectWas = device.GetScissorRect();
    const bool softShadows = AreSoftShadowsEnabled();
    ShadowReceiverSetup receiver;
    receiver.camera = loop.m_Camera;
    Vector4f fadeCenter(0, 0, 0, 0);
    loop.m_Camera->GetShadowFadeCenterAndType(fadeCenter, receiver.shadowDistance, receiver.fadeRadius);
    // The distance of the quality settings wins when it is positive; otherwise the camera's value
    // stays.
    receiver.shadowDistance = state.shadowDistance > 0.0f ? state.shadowDistance : receiver.shadowDistance;
    {
        int index = -1;
        if (IsBuiltinVectorParam("quelt_ShadowFadeCenterAndType", index) && index >= 0)
            device.GetBuiltinParamValues().vectors[index] = fadeCenter;
    }
    ShadowMapCache& cache = ForwardShadowCacheOf(loop);
    if (state.hasMainShadow)
        RenderForwardShadowMap(state.mainShadow, softShadows, loop, receiver, cache, context);
    // A record with neither a cached map nor a prepared job has nothing to render.
    for (ForwardShadowedLight& record : state.otherShadows)
        if (record.m_Cached != nullptr || record.m_Job != nullptr)
            RenderForwardShadowMap(record, softShadows, loop, receiver, cache, context);
    const bool shadowsOn = state.hasMainShadow || !state.otherShadows.empty();
    if (shadowsOn)
    {
        // The shadow maps were drawn to targets of their own, so the camera's target and viewport
        // are set up again. This must come before the clear below, which would otherwise hit the
        // wrong surface.
        loop.m_Camera->SetupRender(loop.m_Camera->ExtractCameraRenderingParams(),
                                   extraSetupFlags | kRenderFlagSetupViewportAndTarget);
        SetShadowsOffKeywords(context);
    }

    LightmapSettings* lightmaps = GetLightmapSettingsPtr();
    if (lightmaps != nullptr)
        lightmaps->SetupLightmapDecodeValues(context);
    device.SetViewMatrix(loop.m_WorldToCameraMatrix);
    if (clearFirst)
        loop.m_Camera->ClearNoSkybox(false);
    else
        device.MarkActiveSurfacesRestoreExpected();
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->SetupAmbient();

    // Until here the sort jobs may still be moving the records. Waiting this late lets the sort
    // overlap with the shadow map rendering above.
    WaitForJobGroupAndClear(sortFence);
    RenderNodeBatcher batcher;
    batcher.SetGfxDevice(device);
    SHPropertiesRecord sh;
    // Puts known harmonics on the device, and the default probe values follow below. The local
    // copies mirror what is set, so the comparisons in the loop can tell whether a record needs a
    // change.
    SetZeroSHProperties(sh, batcher);
    ReflectionProbeBlendData probesSet;
    SetDefaultReflectionProbeProperties(probesSet, batcher);
    LightmapScaleOffsetSetter lightmapST(batcher);
    const ReflectionProbeManager* probeManager = GetReflectionProbeManagerPtr();
    ReflectionProbeBlendData defaultProbes{};
    if (probeManager != nullptr)
        probeManager->GetDefaultBlendData(defaultProbes);

    CustomRenderObjects custom(loop);
    int currentQueue = loop.m_QueueCallbackMin;
    ForwardDrawState last;
    bool haveLast = false;
    const ChannelAssigns* channels = nullptr;
    float shSet[27];
    // The 27 floats are nine second-order coefficients for each of the three color channels.
    std::memcpy(shSet, sh.lastSet, sizeof(shSet));

    for (const ForwardPassRecord& record : state.passes)
    {
        const RenderObjectData& object = objects[size_t(record.objectIndex)];
        const VisibleNode& node = *object.visibleNode;
        BaseRenderer& renderer = *node.renderer;
        if (object.queueIndex > currentQueue)
        {
            // Gathered nodes belong to the earlier queue and must reach the device before a custom
            // object draws. Custom objects of the new queue come before its records; those at the
            // starting queue itself come after that queue's records, since only a higher queue
            // gets here.
            batcher.Flush();
            custom.DrawThrough(object.queueIndex, results, context);
            currentQueue = object.queueIndex;
        }
        const PassType mode = PassType(record.GetLightMode());
        const ForwardLightBlock& block =
            GetForwardLightBlock(state.blockBuffer, state.blockOffsets[size_t(record.objectIndex)]);
        ForwardDrawState draw;
        draw.material = object.material;
        draw.shader = object.shader;
        draw.subShaderWord = uint32_t(object.subShaderIndex) | (uint32_t(object.oddNegativeScale) << 15);
        const bool receives = shadowsOn && state.receivesShadows[size_t(record.objectIndex)] != 0;
        if (receives)
            draw.subShaderWord |= kReceivesShadowsBit;
        draw.customPropertiesHash = renderer.GetCustomProperties() != nullptr ? renderer.GetCustomPropertiesHash() : 0;
        draw.lightmapIndices = object.lightmapIndices.Pack();
        draw.lodFade = node.lodFade;
        draw.pass = record.pass;
        draw.lights = &block;

        // An additive record is never reused, as its state changes with each light. It still
        // becomes the last state, and since its pass differs from that of any other kind of
        // record, the next one is set up afresh.
        const bool reuse = mode != ShaderLang::kPassForwardAdd && haveLast && draw.SameAs(last);
        if (reuse)
        {
            const bool perObjectFade = object.shader != nullptr && object.shader->IsBatchingDisabled(node.lodFade);
            // The state stays, but the nodes gathered so far go out on their own. This applies to
            // an object outside a static batch that has several passes or comes while batching is
            // suppressed, and to any object whose shader turns batching off at this fade.
            if ((object.staticBatchIndex == 0 && (record.IsMultiPass() || suppressBatching)) || perObjectFade)
                batcher.Flush();
        }
        else
        {
            // The gathered nodes were added under the old state, so they have to be drawn before
            // any of it changes.
            batcher.Flush();
            last = draw;
            haveLast = true;
            SetDeviceLODFade(device, context, node.lodFade);
            SetWorldTransformSign(device, object.oddNegativeScale != 0);
        }

        lightmapST.Set(renderer, object.staticBatchIndex);
        if (mode == ShaderLang::kPassVertexLM || mode == ShaderLang::kPassVertexLMRGBM)
            SetLightmapMatrixFromRenderer(renderer, batcher.GetBuiltinParams(), object.staticBatchIndex != 0);

        // Only the base pass takes the harmonics from the object's light block; the other modes go
        // back to the values set before the loop. The bytewise comparison spares a flush when
        // neighbours share them.
        const float* wanted = mode == ShaderLang::kPassForwardBase ? block.sh.m_Coefficients : sh.coefficients;
        if (std::memcmp(wanted, shSet, sizeof(shSet)) != 0)
        {
            FlushAndSetSHProperties(batcher, wanted);
            std::memcpy(shSet, wanted, sizeof(shSet));
        }

        // Starts from the default probes, so an object that uses none, or a scene without a
        // manager, still has a complete record to compare.
        ReflectionProbeBlendData probes = defaultProbes;
        if (probeManager != nullptr && renderer.GetReflectionProbeUsage() > kReflectionProbesOff)
            probeManager->GetBlendDataForRenderer(node.transformInfo.worldAABB, renderer.GetProbeAnchor(),
                                                  renderer.GetReflectionProbeUsage(), probes);
        // The whole record, bytewise: infinite default boxes compare too.
        if (std::memcmp(&probes, &probesSet, sizeof(probes)) != 0)
        {
            SetReflectionProbeProperties(batcher, probes);
            probesSet = probes;
        }

        if (mode == ShaderLang::kPassForwardAdd)
        {
            const ActiveLight* const* added = block.GetLights();
            for (int i = 0; i < block.additionalLightCount; ++i)
            {
                const ActiveLight& light = *added[i];
                // The fade belongs to the last additional light alone: of three lights, the first
                // two get 1.0 and the third gets lastPixelLightFade.
                const float fade = i == block.additionalLightCount - 1 ? block.lastPixelLightFade : 1.0f;
                if (light.lightData != nullptr)
                    SetupForwardAddLight(*light.lightData, fade, context);
                const ForwardShadowedLight* shadowed =
                    receives && light.lightData != nullptr && light.lightData->m_Shadows.m_Type != 0
                        ? FindShadowedLight(state, &light)
                        : nullptr;
                if (shadowed != nullptr)
                {
                    SetupShadowReceiverProperties(*light.lightData, shadowed->m_Texture, shadowed->m_WorldToShadow,
                                                  receiver, context);
                    SetShadowKeywords(context, light.lightData->m_Type, light.lightData->m_Shadows.m_Type,
                                      light.lightData->m_Type == kLightDirectional, softShadows);
                }
                const bool directional = light.lightType == kLightDirectional;
                // A directional light reaches the whole view; any other is limited to the screen
                // rectangle it covers.
                if (!directional)
                    SetupLightScissorRect(
                        Rectf(light.screenRect[0], light.screenRect[1], light.screenRect[2], light.screenRect[3]),
                        Rectf(float(loop.m_RenderRect.x), float(loop.m_RenderRect.y), float(loop.m_RenderRect.width),
                              float(loop.m_RenderRect.height)),
                        false, device);
                // The pass is set after the light and its shadow keywords, so that it is applied
                // with them. Without channels nothing is drawn, but the resets below still have to
                // run.
                if (const ChannelAssigns* addChannels =
                        object.material->SetPassFast(record.pass, context, object.shader, record.GetPassIndex()))
                    batcher.RenderVisibleNodeSingle(renderer, node, object.subsetIndex, *addChannels);
                // Without this the next light would be drawn with the shadow keywords of this one.
                if (shadowed != nullptr)
                    SetShadowsOffKeywords(context);
                if (!directional)
                    SetLightScissorEnabled(scissorWas, scissorRectWas, device);
            }
            // The additive draws went out singly, so there is nothing to add to the batcher, and
            // channels keeps its old value until the next record sets its pass.
            continue;
        }
        // A reused state can skip the light setup, because SameAs has already found the light
        // blocks equal.
        if (!reuse)
        {
            switch (mode)
            {
            case ShaderLang::kPassAlways:
                // Passes that always draw get no lights, so the vertex lights left by an earlier
                // record are cleared.
                SetupVertexLightParams(0, nullptr, context);
                if (lightmaps != nullptr)
                    lightmaps->SetupLightmapShaderState(object.lightmapIndices, context);
                break;
            case ShaderLang::kPassVertex:
            case ShaderLang::kPassVertexLM:
            case ShaderLang::kPassVertexLMRGBM:
                device.SetWorldMatrix(Matrix4x4f::identity);
                if (lightmaps != nullptr)
                    lightmaps->SetupLightmapShaderState(object.lightmapIndices, context);
                // The vertex lights start right behind the additional ones, hence the shifted
                // pointer.
                SetupVertexLightsFromActiveLights(size_t(block.vertexLightCount),
                                                  block.GetLights() + block.additionalLightCount, context);
                break;
            case ShaderLang::kPassForwardBase:
                SetupForwardBaseLights(block, context);
                if (lightmaps != nullptr)
                    lightmaps->SetupLightmapShaderState(object.lightmapIndices, context);
                // Four things must come together for a shadow here: a receiving object, a main
                // light with data, a shadow type on that light and, checked below, a texture that
                // was really rendered for it.
                if (receives && block.mainLight != nullptr && block.mainLight->lightData != nullptr &&
                    block.mainLight->lightData->m_Shadows.m_Type != 0)
                {
                    const SharedLightData& main = *block.mainLight->lightData;
                    const bool isMain = state.hasMainShadow && state.mainShadow.m_Light == block.mainLight;
                    if (const ForwardShadowedLight* shadowed = FindShadowedLight(state, block.mainLight))
                    {
                        SetupShadowReceiverProperties(main, shadowed->m_Texture, shadowed->m_WorldToShadow, receiver,
                                                      context);
                        SetShadowKeywords(context, main.m_Type, main.m_Shadows.m_Type,
                                          isMain || main.m_Type == kLightDirectional, softShadows);
                    }
                }
                break;
            default:
                break;
            }
            // Set last, after lights, lightmaps and keywords. The channels stay valid for the
            // records that reuse this state; when there are none, those records are skipped as
            // well.
            channels = object.material->SetPassFast(record.pass, context, object.shader, record.GetPassIndex());
        }
        if (channels != nullptr)
            batcher.AddVisibleNode(renderer, node, object.subsetIndex, *channels);
        // The pass has been applied by now, so this does not touch the waiting nodes; it keeps the
        // next record's pass from picking up the shadow keywords.
        if (mode == ShaderLang::kPassForwardBase)
            SetShadowsOffKeywords(context);
    }
    // Sends out the last batch while its state is still in place, before the scissor and the view
    // matrix are set again.
    batcher.Flush();
    SetShadowsOffKeywords(context);
    SetLightScissorEnabled(scissorWas, scissorRectWas, device);
    // Draws the custom objects whose queues no record reached, up to the end of the loop's range.
    custom.DrawBefore(loop.m_QueueCallbackMax, results, context);
    device.SetViewMatrix(loop.m_WorldToCameraMatrix);
    ReleaseForwardShadowedLights(state.hasMainShadow ? &state.mainShadow : nullptr, state.otherShadows,
                                 loop.m_Camera->GetStereoEnabled());
    (void)opaque;
}
} // namespace

// Runs the steps in the order they depend on each other and returns at once when there is no
// device. Preparation finds out which lights need shadow maps, and only then can the maps be
// prepared and the records sorted. An empty object list still goes through drawing, so the clear
// and the custom objects take place.
void ForwardShaderRenderLoop(RenderLoop& loop, RenderObjectDataList& objects, bool opaque, bool suppressBatching,
                             const ActiveLights& lights, bool clearFirst, int extraSetupFlags)
{
    if (!IsGfxDeviceCreated())
        return;
    const RenderQualityValues quality = GetRenderQualityValues();
    int pixelLightCount = quality.pixelLightCount;
    const bool rgbm = GetGraphicsCaps().shaderCaps >= 30;
    const int passOptions = quality.softVegetation ? 1 : 0;
    const bool vertexLitPath = loop.m_Contents != nullptr && loop.m_Contents->renderPath == kVertexLitPath;
    if (vertexLitPath)
        pixelLightCount = 0;
    // Preparation reads the light lists of the visible nodes, so the jobs that build them must be
    // done first.
    if (loop.m_Contents != nullptr)
        WaitForJobGroupAndClear(loop.m_Contents->objectLightListFence);

    ForwardLoopState state;
    state.loop = &loop;
    state.objects = &objects;
    // Transparent objects and the vertex-lit path get no shadows. With the flag off no receivers
    // are gathered, and so no shadow map is prepared.
    state.shadowsOn = opaque && !vertexLitPath && loop.m_Camera->CalculateCanDoShadows();
    state.additionalShadowsOn = state.shadowsOn;
    state.shadowDistance = vertexLitPath ? 0.0f : quality.shadowDistance;
    PrepareForwardObjects(state, lights, vertexLitPath, pixelLightCount, rgbm, passOptions);
    if (loop.m_Contents != nullptr && (state.hasMainShadow || !state.otherShadows.empty()))
    {
        const bool keepMain =
            PrepareForwardShadowMaps(state.hasMainShadow ? &state.mainShadow : nullptr, state.otherShadows,
                                     *loop.m_Contents, ForwardShadowCacheOf(loop));
        // Once the flag is off, the main shadow is neither rendered nor found by FindShadowedLight
        // under its own record.
        state.hasMainShadow = state.hasMainShadow && keepMain;
    }
    else
        state.hasMainShadow = false;
    // The sort works on the records inside the local state, so nothing may leave this function
    // before RenderForwardObjects has waited on the fence.
    JobGroupID sortFence;
    SortForwardPassRecords(state.passes.data(), state.passes.size(), objects.data(), opaque,
                           opaque && loop.m_Camera->GetShouldUseOpaqueDepthSorting(), sortFence);
    RenderForwardObjects(state, opaque, suppressBatching, clearFirst, extraSetupFlags, sortFence);
}
