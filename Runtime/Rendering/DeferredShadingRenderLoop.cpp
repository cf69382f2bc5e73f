/*
 * Draws a camera's opaque objects into a four-target G-buffer, lights the result and leaves it in
 * the camera target. DeferredShadingRenderLoop drives one frame: it starts the sort on jobs, waits
 * for it, runs RenderGBufferPass, prepares shadows, publishes depth and G-buffer textures, then
 * runs reflections, lights and the final pass. The G-buffer pass also hands back the objects
 * without a deferred pass and the box around shadow receivers, which the shadow and depth steps
 * consume. In HDR the fourth target is the camera target itself, so light lands there directly;
 * otherwise a separate buffer collects it and RenderDeferredFinalPass blits it across. Stencil
 * bits written with the G-buffer carry baked-lighting, shadow-distance and light-layer facts.
 */
#include "Runtime/Rendering/DeferredShadingRenderLoop.h"

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/SRGBCurves.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderEventsContext.h"
#include "Runtime/GfxDevice/RenderTargetClear.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/ReflectionProbeManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/DeferredHelperPasses.h"
#include "Runtime/Rendering/DeferredLights.h"
#include "Runtime/Rendering/DeferredLoopSetup.h"
#include "Runtime/Rendering/DeferredReflections.h"
#include "Runtime/Rendering/ForwardShaderRenderLoop.h"
#include "Runtime/Rendering/RenderNodeBatcher.h"
#include "Runtime/Rendering/RenderPathMaterials.h"
#include "Runtime/Rendering/ShadowCullData.h"
#include "Runtime/Rendering/ShadowSupport.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"
#include "Runtime/Shaders/ShaderLang/ShaderPass.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/Blit.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureSettings.h"

#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// Copies the bits with memcpy because reading a float through an integer pointer would break the
// aliasing rules.
uint32_t DistanceBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// A missing material sorts as ID 0, so the comparison needs no null check of its own.
int MaterialID(const RenderObjectData& r)
{
    return r.material != nullptr ? r.material->GetInstanceID() : 0;
}

// The range test has to come first: it keeps a negative or too large format from indexing outside
// the caps array.
bool Supports(int format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return format >= 0 && format < kGraphicsCapsRenderTextureFormatCount && caps.supportsRenderTextureFormat[format];
}
} // namespace

// Strict ordering for the sort jobs. Layering and queue come first because they fix the draw
// order; the keys after them gather records that can share state, and distance settles what is
// left. Each key returns only on a difference, so equal records compare false both ways, as a sort
// requires.
bool CompareRenderObjectsDeferred(const RenderObjectData& a, const RenderObjectData& b, bool frontToBack)
{
    if (a.globalLayeringData != b.globalLayeringData)
        return a.globalLayeringData < b.globalLayeringData;
    if (a.queueIndex != b.queueIndex)
        return a.queueIndex < b.queueIndex;
    if (frontToBack)
    {
        // The top eight bits are the sign and the upper seven exponent bits, which gives coarse
        // buckets a factor of four wide: 0.5 up to 2 yields 0x3F, 2 up to 8 yields 0x40. Within a
        // bucket the state keys below still decide, so batching survives the depth ordering.
        // Negative values order by magnitude: -1 gives 0xBF and comes before -8 with 0xC1.
        const uint32_t ca = DistanceBits(a.distance) >> 24, cb = DistanceBits(b.distance) >> 24;
        if (ca != cb)
            return ca < cb;
    }
    // Lightmap indices and material are also part of GBufferBatchKey, so sorting on them puts
    // records that can share a batch next to each other.
    const uint32_t la = a.lightmapIndices.Pack(), lb = b.lightmapIndices.Pack();
    if (la != lb)
        return la < lb;
    // Descending, unlike the keys above: the larger batch index is drawn first.
    if (a.staticBatchIndex != b.staticBatchIndex)
        return a.staticBatchIndex > b.staticBatchIndex;
    if (a.material != b.material)
    {
        // Compares instance IDs rather than addresses, so the order does not depend on where the
        // materials were allocated. Equal IDs fall through to distance.
        const int ma = MaterialID(a), mb = MaterialID(b);
        if (ma != mb)
            return ma < mb;
    }
    // The larger stored value goes first. For negative distances this agrees with the buckets
    // above: -1 and -1.5 share 0xBF, and -1 precedes.
    return a.distance > b.distance;
}

// Fills in all four descriptions without allocating anything. Targets 2 and 3 prefer the 2101010
// format and drop to ARGB32 where the device lacks it. In HDR the fourth entry is marked as not
// created, which tells TakeGBufferTargets to use the camera target in its place.
void GetGBufferTargetDescs(bool hdr, GBufferTargetDesc out[kGBufferTargetCount])
{
    const int packed = Supports(kGBufferFormatARGB2101010) ? kGBufferFormatARGB2101010 : kRTFormatARGB32;
    out[0] = GBufferTargetDesc{true, kRTFormatARGB32, kRTReadWriteDefault};
    out[1] = GBufferTargetDesc{true, kRTFormatARGB32, kRTReadWriteDefault};
    out[2] = GBufferTargetDesc{true, packed, kRTReadWriteLinear};
    out[3] = hdr ? GBufferTargetDesc{false, 0, 0} : GBufferTargetDesc{true, packed, kRTReadWriteLinear};
}

// Returns false when a texture that had to be created could not be had, yet still goes on to take
// the others; the failed slot is left null. A null camera target in the HDR slot does not count as
// a failure, since null stands for the back buffer in the surface helpers below.
bool TakeGBufferTargets(RenderLoop& loop, RenderTexture* cameraTarget, bool hdr,
                        RenderTexture* out[kGBufferTargetCount])
{
    GBufferTargetDesc descs[kGBufferTargetCount];
    GetGBufferTargetDescs(hdr, descs);
    RenderBufferManager* pool = GetRenderBufferManager();
    bool complete = true;
    for (int i = 0; i < kGBufferTargetCount; ++i)
    {
        out[i] = nullptr;
        if (!descs[i].created)
        {
            out[i] = cameraTarget;
            continue;
        }
        RenderTexture* texture =
            pool != nullptr ? pool->GetTempBuffer(-1, -1, kDepthFormatNone, descs[i].format, 0, descs[i].readWrite, 1)
                            : nullptr;
        if (texture == nullptr)
        {
            complete = false;
            continue;
        }
        texture->SetFilterMode(kTexFilterNearest);
        texture->SetName("Deferred GBuffer");
        // Each texture is recorded in the loop's temp slot for its index, and nothing here
        // releases it. The slot numbers must stay consecutive from kGBufferFirstTempSlot.
        SetRenderLoopTempBuffer(loop, kGBufferFirstTempSlot + i, texture);
        out[i] = texture;
    }
    return complete;
}

// With camera clear flags of 4 just the colour is cleared, so depth and stencil already in the
// camera target survive into the G-buffer pass. For other values everything is cleared. The load
// hint has to match the choice, as it is passed on when the targets are bound, before the clear.
void GetGBufferClear(int cameraClearFlags, uint32_t& clearFlags, uint32_t& loadHint)
{
    if (cameraClearFlags == 4)
    {
        clearFlags = kGfxClearColor;
        loadHint = 4;
    }
    else
    {
        clearFlags = kGfxClearAll;
        loadHint = 12;
    }
}

GfxStencilState GetGBufferStencilState()
{
    GfxStencilState s;
    s.stencilEnable = 1;
    // The write mask 0xEF leaves bit 16 untouched. It is exactly the sum of the bits
    // GetGBufferStencilReference may use: 128 + 64 + 32 + 8 + 4 + 2 + 1 = 239. A new bit in the
    // reference needs a matching bit here, or it is never written.
    s.readMask = 0xFF;
    s.writeMask = 0xEF;
    s.stencilFuncFront = s.stencilFuncBack = 8;     // always
    s.stencilPassOpFront = s.stencilPassOpBack = 2; // replace
    s.stencilFailOpFront = s.stencilFailOpBack = 0;
    s.stencilZFailOpFront = s.stencilZFailOpBack = 0;
    return s;
}

// A valid static lightmap index settles it, whatever the probe usage. Otherwise usage 1 needs both
// probe positions and tetrahedra, usage 2 is content with positions, and other values count as not
// baked. The answer picks the 128 or 192 base of the stencil reference.
bool HasBakedLighting(uint16_t staticLightmapIndex, int lightProbeUsage, bool probesHavePositions,
                      bool probesHaveTetrahedra)
{
    if (staticLightmapIndex < kLightmapIndexNotBaked)
        return true;
    if (lightProbeUsage == 1)
        return probesHavePositions && probesHaveTetrahedra;
    if (lightProbeUsage == 2)
        return probesHavePositions;
    return false;
}

bool IsBeyondShadowDistance(float distanceAlongView, const Matrix4x4f& worldToCamera, const Vector3f& extent,
                            float shadowDistance)
{
    // Projects the box's half-size onto the view axis, using absolute values so that rotation
    // cannot cancel terms. The test therefore looks at the nearest point of the box, not its
    // centre. With an unrotated camera and extent (1, 2, 3) the reach is 3: at distance 55 and
    // shadow distance 50, 52 > 50 is beyond, while at distance 52, 49 is not.
    const float reach = std::fabs(worldToCamera.Get(2, 0)) * extent.x + std::fabs(worldToCamera.Get(2, 1)) * extent.y +
                        std::fabs(worldToCamera.Get(2, 2)) * extent.z;
    return distanceAlongView - reach > shadowDistance;
}

// Builds the value from separate bits, so the additions never carry. An unbaked object beyond the
// shadow distance with layer bit 2 gets 192 + 32 + 4 = 228. A layer bit outside 0 to 3 adds
// nothing. Bit 128 is present in both bases, and the final pass uses it to tell drawn pixels from
// background.
uint32_t GetGBufferStencilReference(bool bakedLighting, bool beyondShadowDistance, int layerBit)
{
    uint32_t reference = bakedLighting ? 128u : 192u;
    if (beyondShadowDistance)
        reference += 32u;
    if (layerBit >= 0 && layerBit < 4)
        reference += 1u << layerBit;
    return reference;
}

// Adding the two opposite corners is enough for an axis-aligned box. Adding the same box again
// changes nothing.
void GrowReceiverBounds(MinMaxAABB& bounds, const AABB& box)
{
    bounds.Encapsulate(box.GetMin());
    bounds.Encapsulate(box.GetMax());
}

namespace
{
// Render path group of the deferred sub-shaders.
const int kDeferredPathGroup = 4;
// Bit in renderLoopValues[0], cleared before the G-buffer pass and set once the lights are done.
const uint32_t kLightingStageFlag = 1;

ShaderLang::FastPropertyName GBufferName(const char* name)
{
    return ShaderLang::FastPropertyName(name);
}

// A null texture means the back buffer, here and in the depth counterpart, so callers can pass a
// camera target without testing it.
RenderSurfaceHandle GBufferColourOf(RenderTexture* texture)
{
    return texture != nullptr ? texture->GetColorSurfaceHandle() : GetGfxDevice().GetBackBufferColorSurface();
}

RenderSurfaceHandle GBufferDepthOf(RenderTexture* texture)
{
    return texture != nullptr ? texture->GetDepthSurfaceHandle() : GetGfxDevice().GetBackBufferDepthSurface();
}

void SetGBufferTargets(int count, RenderTexture* const* textures, RenderTexture* depthOwner, uint32_t flags)
{
    // The array is fixed in size, so count must not exceed kGBufferTargetCount. Depth comes from
    // its own owner, because the G-buffer textures are created without a depth buffer and share
    // the camera target's.
    RenderSurfaceHandle colours[kGBufferTargetCount];
    for (int i = 0; i < count; ++i)
        colours[i] = GBufferColourOf(textures[i]);
    RenderTexture::SetActive(count, colours, GBufferDepthOf(depthOwner), textures, 0, -1, flags);
}

// What decides whether the next record joins the batch of the last one.
struct GBufferBatchKey
{
    Quelt::Material* material = nullptr;
    Shader* shader = nullptr;
    // Holds the sub-shader index with the odd-negative-scale flag at bit 15, so mirrored and
    // unmirrored objects never share a batch; their winding differs.
    uint32_t subShaderWord = 0;
    int proxyVolume = 0;
    uint32_t lightmapIndices = 0;
    float lodFade = 0.0f;

    bool SameAs(const GBufferBatchKey& o) const
    {
        return material == o.material && shader == o.shader && subShaderWord == o.subShaderWord &&
               proxyVolume == o.proxyVolume && lightmapIndices == o.lightmapIndices &&
               CompareLODFade(lodFade, o.lodFade);
    }
};
} // namespace

// Walks the sorted records, drawing those with a deferred pass and copying the rest to leftovers.
// The sort must have finished, because state.order is read here. The caller supplies
// receiverBounds as an inverted box, which grows by each object that can receive shadows, drawn or
// left over.
int RenderGBufferPass(const DeferredPassState& state, RenderTexture* cameraTarget, const LightLayerStencilMap& map,
                      RenderObjectDataList& leftovers, bool& leftoverReceivesShadows, MinMaxAABB& receiverBounds,
                      RenderTexture* gbuffer[kGBufferTargetCount], bool hdr, bool reflectionsEnabled)
{
    RenderLoop& loop = *state.loop;
    RenderObjectDataList& objects = *state.objects;
    Camera& camera = *loop.m_Camera;
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& context = CreateSharedPassContext();

    // 1. Winding and the G-buffer stencil state.
    device.SetOddNegativeScale(false);
    const DeviceStencilState* stencilState = device.CreateStencilState(GetGBufferStencilState());

    // 2 to 4. The targets and their clear.
    TakeGBufferTargets(loop, cameraTarget, hdr, gbuffer);
    if (hdr)
    {
        // In HDR the fourth G-buffer target is the camera target, so it gets the camera's own
        // clear first, while bound alone. Without HDR that clear waits for the final pass.
        SetGBufferTargets(1, &cameraTarget, cameraTarget, 0);
        camera.ClearNoSkybox(true);
    }
    uint32_t clearFlags = 0, loadHint = 0;
    GetGBufferClear(int(camera.GetClearFlags()), clearFlags, loadHint);
    // HDR binds just three targets for the black clear, since including the camera target would
    // wipe the background just cleared into it. All four are bound together afterwards.
    const int created = hdr ? kGBufferTargetCount - 1 : kGBufferTargetCount;
    SetGBufferTargets(created, gbuffer, cameraTarget, loadHint);
    ClearRenderTarget(clearFlags, ColorRGBAf(0, 0, 0, 0), 1.0f, 0, context);
    if (hdr)
        SetGBufferTargets(kGBufferTargetCount, gbuffer, cameraTarget, 0);

    // 5.
    device.SetViewMatrix(loop.m_WorldToCameraMatrix);
    camera.InvokeRenderEventCB(kCameraEventBeforeGBuffer, context);

    // 6. Per-object lighting.
    LightmapSettings* lightmaps = GetLightmapSettingsPtr();
    // Tetrahedra are counted only when there are probe positions as well, so probeTetrahedra
    // implies probePositions.
    bool probePositions = false, probeTetrahedra = false;
    if (lightmaps != nullptr)
    {
        lightmaps->SetupLightmapDecodeValues(context);
        if (LightProbes* probes = lightmaps->GetLightProbes())
        {
            probePositions = probes->GetProbeCount() > 0;
            probeTetrahedra = probePositions && probes->GetCellCount() > 0;
        }
    }
    SphericalHarmonicsL2 ambient;
    if (RenderSettings* settings = GetRenderSettingsPtr())
        ambient = settings->GetAmbientProbe();
    RenderNodeBatcher batcher;
    batcher.SetGfxDevice(device);
    SHPropertiesRecord sh;
    SetZeroSHProperties(sh, batcher);
    // Local copy of the 27 coefficients last sent, nine for each of three colour channels. It must
    // be updated with each send, as the comparison in the loop uses it to avoid needless flushes.
    float shSet[27];
    std::memcpy(shSet, sh.lastSet, sizeof(shSet));
    LightmapScaleOffsetSetter lightmapST(batcher);
    const ReflectionProbeManager* probeManager = GetReflectionProbeManagerPtr();
    ReflectionProbeBlendData defaultProbes{};
    if (probeManager != nullptr)
        probeManager->GetDefaultBlendData(defaultProbes);
    // Mirrors the probe data last sent, in the same way as shSet. It stays unused when the
    // reflections stage is on, because the loop then skips per-object probes.
    ReflectionProbeBlendData probesSet{};
    if (reflectionsEnabled)
    {
        // The reflections stage adds them later: black for every object.
        const Vector4f decode =
            probeManager != nullptr ? probeManager->GetDefaultHDRDecodeValues() : Vector4f(1, 1, 0, 0);
        batcher.SetTextureFromID(GBufferName("quelt_SpecCube0"), GetBlackCubeTextureID(), kTexDimCube);
        batcher.SetTextureFromID(GBufferName("quelt_SpecCube1"), GetBlackCubeTextureID(), kTexDimCube);
        batcher.SetVector(GBufferName("quelt_SpecCube0_HDR"), decode);
        batcher.SetVector(GBufferName("quelt_SpecCube1_HDR"), decode);
    }
    else
        SetDefaultReflectionProbeProperties(probesSet, batcher);

    // 7. The records in order.
    const float shadowDistance = loop.m_ShadowCullData != nullptr ? loop.m_ShadowCullData->m_ShadowDistance : 0.0f;
    // State left by the previous drawn record. Together these values decide whether the next
    // record can be appended or needs a flush and a new setup.
    GBufferBatchKey last;
    bool haveLast = false;
    int lastPass = -1;
    uint32_t lastReference = 0xFFFFFFFFu;
    const ChannelAssigns* channels = nullptr;
    for (size_t n = 0; n < objects.size(); ++n)
    {
        // Without an order array the records are taken as they lie. The reference matters: the
        // resolved sub-shader index is written back into the list.
        RenderObjectData& object = objects[size_t(state.order != nullptr ? state.order[n] : int(n))];
        if (object.visibleNode == nullptr || object.visibleNode->renderer == nullptr || object.material == nullptr)
            continue;
        const VisibleNode& node = *object.visibleNode;
        BaseRenderer& renderer = *node.renderer;
        const ShaderLang::RuntimeShader* runtime =
            object.shader != nullptr ? object.shader->GetRuntimeShader() : nullptr;
        // An index of kNoSubShader means not yet chosen, so the shader is asked for its deferred
        // sub-shader. With no runtime shader the result is -1, and the object ends up among the
        // leftovers.
        int subShader = object.subShaderIndex;
        if (subShader == RenderObjectData::kNoSubShader)
            subShader = runtime != nullptr ? runtime->GetRenderPathSubShader(kDeferredPathGroup) : -1;
        const bool beyond = IsBeyondShadowDistance(object.distanceAlongView, loop.m_WorldToCameraMatrix,
                                                   node.transformInfo.worldAABB.GetExtent(), shadowDistance);
        const bool receives = !beyond && renderer.GetReceiveShadows();
        const ShaderLang::SubShader* sub =
            runtime != nullptr && subShader >= 0 && subShader < runtime->GetSubShaderCount()
                ? &runtime->GetSubShader(subShader)
                : nullptr;
        bool hasDeferredPass = false;
        if (sub != nullptr)
            for (int p = 0; p < sub->GetPassCount() && !hasDeferredPass; ++p)
                hasDeferredPass = sub->GetPass(p)->GetPassType() == ShaderLang::kPassDeferred;
        if (!hasDeferredPass)
        {
            // Copied before the resolved index is stored, so a leftover keeps its original
            // sub-shader index. It still widens the receiver bounds, as it can receive shadows
            // when drawn later.
            leftovers.push_back(object);
            if (receives)
            {
                GrowReceiverBounds(receiverBounds, node.transformInfo.worldAABB);
                leftoverReceivesShadows = true;
            }
            continue;
        }
        object.subShaderIndex = uint16_t(subShader) & RenderObjectData::kNoSubShader;

        GBufferBatchKey key;
        key.material = object.material;
        key.shader = object.shader;
        key.subShaderWord = uint32_t(object.subShaderIndex) | (uint32_t(object.oddNegativeScale) << 15);
        key.lightmapIndices = object.lightmapIndices.Pack();
        key.lodFade = node.lodFade;
        bool forceSetup = false;
        if (!haveLast || !key.SameAs(last))
        {
            // Flush first: nodes already queued belong to the old key and must be drawn before LOD
            // fade and winding change.
            batcher.Flush();
            SetDeviceLODFade(device, context, node.lodFade);
            SetWorldTransformSign(device, object.oddNegativeScale != 0);
            last = key;
            haveLast = true;
            forceSetup = true;
        }
        else if (object.shader != nullptr && object.shader->IsBatchingDisabled(node.lodFade))
            batcher.Flush();

        lightmapST.Set(renderer, object.staticBatchIndex);
        const bool usesProbes = renderer.UsesLightProbes(probeTetrahedra, probePositions);
        float wanted[27];
        if (usesProbes && probePositions && lightmaps != nullptr)
        {
            // Samples the probes at the renderer's own position. Objects that do not use probes,
            // or scenes without any, take the ambient probe instead.
            int cell = -1;
            lightmaps->GetInterpolatedLightProbe(renderer.GetLightProbeInterpolationPosition(), cell, wanted);
        }
        else
            std::memcpy(wanted, ambient.m_Coefficients, sizeof(wanted));
        if (std::memcmp(wanted, shSet, sizeof(shSet)) != 0)
        {
            FlushAndSetSHProperties(batcher, wanted);
            std::memcpy(shSet, wanted, sizeof(shSet));
        }
        if (!reflectionsEnabled)
        {
            // Starts from the default probes, so a renderer with reflection probes turned off
            // keeps them.
            ReflectionProbeBlendData probes = defaultProbes;
            if (probeManager != nullptr && renderer.GetReflectionProbeUsage() > kReflectionProbesOff)
                probeManager->GetBlendDataForRenderer(node.transformInfo.worldAABB, renderer.GetProbeAnchor(),
                                                      renderer.GetReflectionProbeUsage(), probes);
            if (std::memcmp(&probes, &probesSet, sizeof(probes)) != 0)
            {
                SetReflectionProbeProperties(batcher, probes);
                probesSet = probes;
            }
        }

        const bool baked = HasBakedLighting(object.lightmapIndices.index[kStaticLightmap],
                                            renderer.GetLightProbeUsage(), probePositions, probeTetrahedra);
        // The mask keeps the table index within 0 to 31.
        const int layerBit = map.layerBit[renderer.GetLayer() & 31];
        const uint32_t reference = GetGBufferStencilReference(baked, beyond, layerBit);
        for (int p = 0; p < sub->GetPassCount(); ++p)
        {
            ShaderLang::Pass* pass = sub->GetPass(p);
            if (pass->GetPassType() != ShaderLang::kPassDeferred)
                continue;
            // Pass and stencil reference are device state, so a change in either ends the batch
            // even under an equal key. Two objects sharing a material but on either side of the
            // shadow distance differ by 32 and are drawn apart. If a shader has deferred passes 0
            // and 2, each object sets up both again, since the last pass was 2 when the next
            // object starts at 0.
            if (forceSetup || p != lastPass || reference != lastReference)
            {
                batcher.Flush();
                if (lightmaps != nullptr)
                    lightmaps->SetupLightmapShaderState(object.lightmapIndices, context);
                channels = object.material->SetPassFast(pass, context, object.shader, p);
                device.SetStencilState(stencilState, int(reference));
                lastPass = p;
                lastReference = reference;
                forceSetup = false;
            }
            if (receives)
                GrowReceiverBounds(receiverBounds, node.transformInfo.worldAABB);
            // Null channels mean the pass could not be set up, and the node is skipped. The value
            // persists, so later nodes reusing this setup are skipped too.
            if (channels != nullptr)
                batcher.AddVisibleNode(renderer, node, object.subsetIndex, *channels);
        }
    }
    // 8.
    batcher.Flush();
    // Runs after the last flush, so callbacks find all queued geometry already drawn.
    camera.InvokeRenderEventCB(kCameraEventAfterGBuffer, context);
    return kGBufferTargetCount;
}

// Used without HDR, where the light was gathered in the fourth G-buffer texture. It clears the
// camera target, then blits pass 1 of the shading material over it, between the two final-pass
// events.
void RenderDeferredFinalPass(const DeferredPassState& state, Quelt::Material& material, RenderTexture* cameraTarget,
                             RenderTexture* lightingBuffer)
{
    Camera& camera = *state.loop->m_Camera;
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& context = CreateSharedPassContext();
    device.SetOddNegativeScale(false);
    SetGBufferTargets(1, &cameraTarget, cameraTarget, 0);
    // Wireframe is turned off for the blit, which would otherwise draw just the edges of its
    // geometry, and the saved setting is restored at the end.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    context.properties.SetFloat(GBufferName("_StencilNonBackground"), 128.0f);
    camera.ClearNoSkybox(true);
    // A missing buffer is replaced by a white texture so that the shader does not sample whatever
    // was bound to this name before.
    if (lightingBuffer != nullptr)
        lightingBuffer->SetGlobalProperty(GBufferName("_LightBuffer"), context);
    else
        context.properties.SetTextureWithPlacement(GBufferName("_LightBuffer"), GetWhiteTexture(), Vector2f(1, 1),
                                                   Vector2f(0, 0));
    camera.InvokeRenderEventCB(kCameraEventBeforeFinalPass, context);
    BlitWithMaterial(nullptr, cameraTarget, &material, 1, false, -1, Vector2f(1, 1), Vector2f(0, 0));
    camera.InvokeRenderEventCB(kCameraEventAfterFinalPass, context);
    device.SetWireframe(wireframe);
}

void DeferredShadingRenderLoop(RenderLoop& loop, RenderObjectDataList& objects, RenderObjectDataList& leftovers,
                               RenderTexture*& outDepthTexture, RenderTexture*& outDepthNormalsTexture,
                               const ActiveLights& lights, bool& outDepthFlag)
{
    // Reset before the early returns, so a caller never sees stale values from a frame that drew
    // nothing.
    outDepthTexture = nullptr;
    outDepthNormalsTexture = nullptr;
    outDepthFlag = false;
    // 1.
    Quelt::Material* shading = GetRenderPathMaterial(kRenderPathDeferredShading, kDeferredShadingRequiredPasses);
    // The loop draws nothing without it: said once each time it goes
    // missing, not every frame.
    static bool reported = false;
    if (shading == nullptr)
    {
        if (!reported)
        {
            reported = true;
            WarningStringObject("The deferred camera draws nothing: the graphics settings name no usable deferred "
                                "shading shader (m_Deferred).",
                                loop.m_Camera != nullptr ? loop.m_Camera->GetInstanceID() : 0);
        }
        return;
    }
    // Finding the material again re-arms the warning. The flag is static, so all cameras share it.
    reported = false;
    if (!IsGfxDeviceCreated())
        return;
    Camera& camera = *loop.m_Camera;
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& context = CreateSharedPassContext();
    const bool hdr = camera.GetUsingHDR();

    // 2 to 8: the sort (on jobs), the fade and ambient, the target and the stencil map.
    DeferredLoopSetup setup;
    // The sort runs on jobs and may still be writing setup.order after this returns. The order may
    // be read only after the wait on sortFence below, and setup must outlive that wait.
    BeginDeferredLoop(camera, objects, CompareRenderObjectsDeferred, setup);
    dynamic_array<int>& order = setup.order;
    const Vector4f fade = setup.fade;
    RenderTexture* cameraTarget = setup.cameraTarget;
    LightLayerStencilMap& map = setup.map;
    Quelt::Material* reflections =
        GetRenderPathMaterial(kRenderPathDeferredReflections, kDeferredReflectionsRequiredPasses);
    // This one flag also tells the G-buffer pass to write black reflections. Both uses must agree,
    // or objects would get reflections twice or not at all.
    const bool reflectionsEnabled =
        reflections != nullptr && GetRenderPathShaderMode(kRenderPathDeferredReflections) != 0;
    context.renderLoopValues[0] &= ~kLightingStageFlag;
    SetDeferredBuiltinVector("quelt_LightmapFade", Vector4f(fade.x, fade.y, 1.0f, 1.0f));

    // 9 to 11.
    WaitForJobGroupAndClear(setup.sortFence);
    const float inf = std::numeric_limits<float>::infinity();
    // An inverted box: the first corner added replaces both limits. If nothing receives shadows it
    // stays inverted, which the min/max test below detects.
    MinMaxAABB receiverBounds(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
    DeferredPassState state;
    state.loop = &loop;
    state.objects = &objects;
    state.order = order.data();
    RenderTexture* gbuffer[kGBufferTargetCount] = {};
    bool leftoverReceivesShadows = false;
    RenderGBufferPass(state, cameraTarget, map, leftovers, leftoverReceivesShadows, receiverBounds, gbuffer, hdr,
                      reflectionsEnabled);
    outDepthTexture = gbuffer[0];
    if (receiverBounds.m_Min.x <= receiverBounds.m_Max.x && receiverBounds.m_Min.y <= receiverBounds.m_Max.y &&
        receiverBounds.m_Min.z <= receiverBounds.m_Max.z)
    {
        // Gives flat receivers some thickness: a ground plane with y from 0 to 0 becomes -0.01 to
        // 0.01.
        const Vector3f margin(0.01f, 0.01f, 0.01f);
        receiverBounds = MinMaxAABB(receiverBounds.m_Min - margin, receiverBounds.m_Max + margin);
    }

    // 12.
    LightShadowEntryList entries;
    // Has to follow the G-buffer pass, because the receiver bounds are known only then. The loop's
    // shadow cache takes precedence over the camera's. The entries stay in use through the
    // lighting and are released at the very end.
    PrepareLightShadowEntries(entries, lights, loop.m_Contents,
                              loop.m_ShadowCache != nullptr ? loop.m_ShadowCache : &camera.GetShadowMapCache(),
                              receiverBounds);

    // 13 and 14: the leftovers' depth, then the copy where the device needs one.
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The main light, when flagged, is the first in the list; the empty test protects that access.
    const ActiveLight* mainLight = lights.hasMainLight && !lights.lights.empty() ? &lights.lights[0] : nullptr;
    const bool mainCastsShadows = mainLight != nullptr && mainLight->lightType == kLightDirectional &&
                                  mainLight->lightData != nullptr && mainLight->lightData->m_Shadows.m_Type != 0;
    const bool depthWanted = (camera.GetDepthTextureMode() & 1) != 0;
    if (caps.hasNativeDepthTexture && (mainCastsShadows || depthWanted))
    {
        // Leftovers were not drawn in the G-buffer pass, so their depth is still missing. It is
        // added only when a shadowed directional main light or the camera's depth texture calls
        // for it.
        RenderLeftoversIntoDepth(loop, cameraTarget, leftovers, GBufferColourOf(gbuffer[0]),
                                 GBufferDepthOf(cameraTarget), depthWanted);
        if (hdr)
            SetGBufferTargets(1, &cameraTarget, cameraTarget, 0);
    }
    // Stays 0 when the camera draws to the back buffer or its target has no valid depth surface.
    TextureID depthID = 0;
    if (cameraTarget != nullptr && cameraTarget->GetDepthSurfaceHandle().IsValid())
        depthID = cameraTarget->GetDepthSurfaceHandle().object->textureID;
    RenderTexture* copy = nullptr;
    if (CopyDepthForDeferred(device, loop, kDepthFormat24, copy, depthID, outDepthFlag))
        outDepthTexture = copy;

    // 15 and 16.
    if (caps.hasNativeDepthTexture)
    {
        const int width = cameraTarget != nullptr ? cameraTarget->GetWidth() : loop.m_RenderRect.width;
        const int height = cameraTarget != nullptr ? cameraTarget->GetHeight() : loop.m_RenderRect.height;
        // A zero width or height gives a texel size of 0 instead of a division by zero.
        const float texelW = width > 0 ? 1.0f / float(width) : 0.0f, texelH = height > 0 ? 1.0f / float(height) : 0.0f;
        for (const char* name : {"_CameraDepthTexture", "_LastCameraDepthTexture"})
            context.properties.SetTextureFromIDWithSize(GBufferName(name), depthID, width, height, texelW, texelH);
    }
    const char* const gbufferNames[kGBufferTargetCount] = {"_CameraGBufferTexture0", "_CameraGBufferTexture1",
                                                           "_CameraGBufferTexture2", "_CameraGBufferTexture3"};
    // In HDR the fourth name refers to the camera target, and is left unset when that is the back
    // buffer.
    for (int i = 0; i < kGBufferTargetCount; ++i)
        if (gbuffer[i] != nullptr)
            gbuffer[i]->SetGlobalProperty(GBufferName(gbufferNames[i]), context);

    // 17: the reflections stage.
    if (reflectionsEnabled)
    {
        RenderTexture* buffer = nullptr;
        RenderDeferredReflections(loop, *reflections, cameraTarget, hdr, buffer, context);
        CompositeDeferredReflections(loop, *reflections, buffer, gbuffer[3], cameraTarget, hdr, context);
    }

    // 18 to 20: the lights.
    SetDeferredBuiltinVector("quelt_LightmapFade", fade);
    // The full fade vector was restored just above; during the G-buffer pass its last two
    // components were held at 1.
    RenderDeferredLights(loop, *shading, entries.entries.data(), entries.entries.size(),
                         entries.main.light != nullptr ? &entries.main : nullptr, cameraTarget, gbuffer, fade, map, hdr,
                         context);
    context.renderLoopValues[0] |= kLightingStageFlag;

    // 21: the final pass (its events only, in HDR).
    if (hdr)
    {
        // The light is already in the camera target, so no blit is needed, but callbacks attached
        // to these events still have to run.
        camera.InvokeRenderEventCB(kCameraEventBeforeFinalPass, context);
        camera.InvokeRenderEventCB(kCameraEventAfterFinalPass, context);
    }
    else
        RenderDeferredFinalPass(state, *shading, cameraTarget, gbuffer[3]);

    // 22.
    if ((camera.GetDepthTextureMode() & 2) != 0)
        outDepthNormalsTexture = CombineDepthNormals(loop);

    // 23 and 24.
    SetGBufferTargets(1, &cameraTarget, cameraTarget, 0);
    // The stencil still holds the G-buffer references, which would affect later stencil tests, so
    // the camera can ask for it to be cleared. The camera target must be bound by then.
    if (camera.GetClearStencilAfterLightingPass())
        device.Clear(kGfxClearStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    // Resets view matrix and winding, since mirrored objects and the lighting stages may have left
    // other values on the device.
    device.SetViewMatrix(loop.m_WorldToCameraMatrix);
    device.SetOddNegativeScale(false);
    SetWorldTransformSign(device, false);
    ReleaseLightShadowEntries(entries);
}
