/*
 * Lights objects with two geometry passes and a light pass between them: the first writes normals
 * and stencil references, the lights are then gathered in a light buffer, and the second draws the
 * objects again with that buffer bound. PrePassRenderLoop is the entry point and fixes the order
 * of the steps, each of which reads what earlier ones left in the render targets, the stencil and
 * the shared pass context. Both geometry passes walk the same sorted order and rely on the
 * sub-shader index that the first one stores in each record. Records with no usable sub-shader go
 * to the leftovers list instead.
 */
#include "Runtime/Rendering/PrePassRenderLoop.h"

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/SRGBCurves.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderEventsContext.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/ReflectionProbeManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/DeferredHelperPasses.h"
#include "Runtime/Rendering/DeferredLights.h"
#include "Runtime/Rendering/DeferredLoopSetup.h"
#include "Runtime/Rendering/ForwardShaderRenderLoop.h"
#include "Runtime/Rendering/RenderNodeBatcher.h"
#include "Runtime/Rendering/RenderPathMaterials.h"
#include "Runtime/Rendering/ShadowCullData.h"
#include "Runtime/Rendering/ShadowSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"
#include "Runtime/Shaders/ShaderLang/ShaderPass.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureSettings.h"

#include <cstring>
#include <limits>
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
const int kLegacyDeferredGroup = 3;
// Bit of the shared context's first render loop value: cleared before the normals pass and set
// once the light buffer is done, so it is on only from the final pass onwards.
const uint32_t kPrePassLightingStageFlag = 1;

ShaderLang::FastPropertyName PrePassName(const char* name)
{
    return ShaderLang::FastPropertyName(name);
}

// One colour target with the camera target's depth.
void BindWithCameraDepth(RenderTexture* colour, RenderTexture* cameraTarget, uint32_t flags)
{
    GfxDevice& device = GetGfxDevice();
    // A null texture stands for the back buffer, for colour and depth separately. A camera without
    // a target can thus still pair the normals texture with the screen's own depth.
    RenderSurfaceHandle c = colour != nullptr ? colour->GetColorSurfaceHandle() : device.GetBackBufferColorSurface();
    RenderSurfaceHandle d =
        cameraTarget != nullptr ? cameraTarget->GetDepthSurfaceHandle() : device.GetBackBufferDepthSurface();
    RenderTexture* owners[1] = {colour};
    RenderTexture::SetActive(1, &c, d, owners, 0, -1, flags);
}

// The state that consecutive records must share to stay in one batch; any difference makes the
// geometry passes flush and set the pass up again. Probe blends, stencil references and ambient
// coefficients are left out because the loops track those changes on their own.
struct PrePassBatchKey
{
    Quelt::Material* material = nullptr;
    Shader* shader = nullptr;
    uint32_t subShaderWord = 0;
    uint32_t lightmapIndices = 0;
    float lodFade = 0.0f;

    bool SameAs(const PrePassBatchKey& o) const
    {
        return material == o.material && shader == o.shader && subShaderWord == o.subShaderWord &&
               lightmapIndices == o.lightmapIndices && CompareLODFade(lodFade, o.lodFade);
    }
};

// Needs a record with a visible node, and one that has been through PrePassSubShader: before that
// the sub-shader field may still hold the "none" value instead of the index to be drawn.
PrePassBatchKey KeyOf(const RenderObjectData& object)
{
    PrePassBatchKey key;
    key.material = object.material;
    key.shader = object.shader;
    // The scale sign sits in bit 15, above the sub-shader index, so mirrored and unmirrored
    // objects never share a batch. Index 2 with the sign flag at 1 packs to 0x8002.
    key.subShaderWord = uint32_t(object.subShaderIndex) | (uint32_t(object.oddNegativeScale) << 15);
    key.lightmapIndices = object.lightmapIndices.Pack();
    key.lodFade = object.visibleNode->lodFade;
    return key;
}

// The record's legacy deferred sub-shader, or null.
const ShaderLang::SubShader* PrePassSubShader(RenderObjectData& object)
{
    const ShaderLang::RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr)
        return nullptr;
    int sub = object.subShaderIndex;
    // Only a record without an index asks the shader for one. The result is stored back below, so
    // the final pass finds the index already in place.
    if (sub == RenderObjectData::kNoSubShader)
        sub = runtime->GetRenderPathSubShader(kLegacyDeferredGroup);
    // Catches a lookup that found nothing (negative) as well as an index past the shader's count.
    // The record stays unchanged in that case, so both geometry passes reach the same verdict on
    // it.
    if (sub < 0 || sub >= runtime->GetSubShaderCount())
        return nullptr;
    object.subShaderIndex = uint16_t(sub) & RenderObjectData::kNoSubShader;
    return &runtime->GetSubShader(sub);
}
} // namespace

// Extends the deferred order with a tie-break: when that order puts neither record first and the
// distances match, the higher distanceSortPriority is drawn first, so 5 comes before 2. Equal
// priorities return false both ways, as a strict order needs.
bool CompareRenderObjectsPrePass(const RenderObjectData& a, const RenderObjectData& b, bool frontToBack)
{
    if (CompareRenderObjectsDeferred(a, b, frontToBack))
        return true;
    // Without this reverse test a record that the deferred order places later could still win on
    // priority, and both a before b and b before a would be true.
    if (CompareRenderObjectsDeferred(b, a, frontToBack))
        return false;
    // Every key but the distance is equal here.
    if (a.distance == b.distance && a.distanceSortPriority != b.distanceSortPriority)
        return a.distanceSortPriority > b.distanceSortPriority;
    return false;
}

// Draws the prepass base passes into a temporary normals target that shares the camera's depth,
// and sorts out which records this path can handle. It also grows receiverBounds around the
// objects that take shadows, which the caller needs before it prepares the shadowed lights.
// Returns null when no temporary buffer could be had; the pass then draws into the back buffer's
// colour.
RenderTexture* RenderNormalsSpecPass(const DeferredPassState& state, RenderTexture* cameraTarget,
                                     const LightLayerStencilMap& map, RenderObjectDataList& leftovers,
                                     bool& leftoverReceivesShadows, MinMaxAABB& receiverBounds)
{
    RenderLoop& loop = *state.loop;
    Camera& camera = *loop.m_Camera;
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& context = CreateSharedPassContext();
    device.SetOddNegativeScale(false);
    // Created once for the whole pass: only the reference value varies from record to record, and
    // it is supplied when the state is set.
    const DeviceStencilState* stencilState = device.CreateStencilState(GetGBufferStencilState());

    RenderBufferManager* pool = GetRenderBufferManager();
    RenderTexture* normals =
        pool != nullptr ? pool->GetTempBuffer(-1, -1, kDepthFormatNone, kRTFormatARGB32, 0, kRTReadWriteLinear, 1)
                        : nullptr;
    if (normals != nullptr)
    {
        normals->SetName("Deferred NormalsSpec");
        normals->SetFilterMode(kTexFilterNearest);
        normals->Create();
        SetRenderLoopTempBuffer(loop, kNormalsSpecTempSlot, normals);
    }
    uint32_t clearFlags = 0, loadHint = 0;
    GetGBufferClear(int(camera.GetClearFlags()), clearFlags, loadHint);
    // The target must be bound before the clear, which acts on whatever is active. The load hint
    // and the clear flags come from the same call and belong together.
    BindWithCameraDepth(normals, cameraTarget, loadHint);
    device.Clear(clearFlags, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);

    device.SetViewMatrix(loop.m_WorldToCameraMatrix);
    camera.InvokeRenderEventCB(kCameraEventBeforeGBuffer, context);

    const ReflectionProbeManager* probeManager = GetReflectionProbeManagerPtr();
    ReflectionProbeBlendData defaultProbes{};
    if (probeManager != nullptr)
        probeManager->GetDefaultBlendData(defaultProbes);
    bool probePositions = false, probeTetrahedra = false;
    if (LightmapSettings* lightmaps = GetLightmapSettingsPtr())
        if (LightProbes* probes = lightmaps->GetLightProbes())
        {
            probePositions = probes->GetProbeCount() > 0;
            probeTetrahedra = probePositions && probes->GetCellCount() > 0;
        }
    RenderNodeBatcher batcher;
    batcher.SetGfxDevice(device);
    // Tracks the blend last set. It starts at the defaults, so records that use them set nothing
    // until another blend has come in between; the defaults are expected to be in place when the
    // pass starts.
    ReflectionProbeBlendData probesSet = defaultProbes;

    const float shadowDistance = loop.m_ShadowCullData != nullptr ? loop.m_ShadowCullData->m_ShadowDistance : 0.0f;
    PrePassBatchKey last;
    bool haveLast = false;
    int lastPass = -1;
    uint32_t lastReference = 0xFFFFFFFFu;
    const ChannelAssigns* channels = nullptr;
    RenderObjectDataList& objects = *state.objects;
    for (size_t n = 0; n < objects.size(); ++n)
    {
        // The order array maps a draw position to an object index; without one, objects are drawn
        // as listed. The record is taken by reference because its resolved sub-shader index has to
        // survive until the final pass.
        RenderObjectData& object = objects[size_t(state.order != nullptr ? state.order[n] : int(n))];
        if (object.visibleNode == nullptr || object.visibleNode->renderer == nullptr || object.material == nullptr)
            continue;
        const VisibleNode& node = *object.visibleNode;
        BaseRenderer& renderer = *node.renderer;
        const bool beyond = IsBeyondShadowDistance(object.distanceAlongView, loop.m_WorldToCameraMatrix,
                                                   node.transformInfo.worldAABB.GetExtent(), shadowDistance);
        const bool receives = !beyond && renderer.GetReceiveShadows();
        const ShaderLang::SubShader* sub = PrePassSubShader(object);
        if (sub == nullptr)
        {
            // A leftover is not drawn here, but it can still receive shadows later, so its box has
            // to count towards the receiver bounds all the same.
            leftovers.push_back(object);
            if (receives)
            {
                GrowReceiverBounds(receiverBounds, node.transformInfo.worldAABB);
                leftoverReceivesShadows = true;
            }
            continue;
        }
        const PrePassBatchKey key = KeyOf(object);
        bool forceSetup = false;
        if (!haveLast || !key.SameAs(last))
        {
            // Nodes already in the batcher belong to the old key. They must be drawn before the
            // LOD fade and the scale sign change, or they would be drawn with the new object's
            // values.
            batcher.Flush();
            SetDeviceLODFade(device, context, node.lodFade);
            SetWorldTransformSign(device, object.oddNegativeScale != 0);
            last = key;
            haveLast = true;
            forceSetup = true;
        }
        ReflectionProbeBlendData probes = defaultProbes;
        if (probeManager != nullptr && renderer.GetReflectionProbeUsage() > kReflectionProbesOff)
            probeManager->GetBlendDataForRenderer(node.transformInfo.worldAABB, renderer.GetProbeAnchor(),
                                                  renderer.GetReflectionProbeUsage(), probes);
        // Compares raw bytes, so a difference that does not matter, such as one in padding, costs
        // at most a redundant set and never a stale blend.
        if (std::memcmp(&probes, &probesSet, sizeof(probes)) != 0)
        {
            SetReflectionProbeProperties(batcher, probes);
            probesSet = probes;
        }
        const bool baked = HasBakedLighting(object.lightmapIndices.index[kStaticLightmap],
                                            renderer.GetLightProbeUsage(), probePositions, probeTetrahedra);
        // The reference stores per pixel whether the surface has baked light, whether it lies
        // beyond the shadow distance, and its layer's bit from the map that the light pass is
        // given too. The mask keeps the layer within 0 to 31.
        const uint32_t reference = GetGBufferStencilReference(baked, beyond, map.layerBit[renderer.GetLayer() & 31]);
        for (int p = 0; p < sub->GetPassCount(); ++p)
        {
            ShaderLang::Pass* pass = sub->GetPass(p);
            if (pass->GetPassType() != ShaderLang::kPassPrepassBase)
                continue;
            // Set up again when the key, the pass or the stencil reference changes. A sub-shader
            // with one base pass lets neighbouring records share a batch; with two, the pass index
            // alternates 0, 1, 0, 1 and each draw starts a new one.
            if (forceSetup || p != lastPass || reference != lastReference)
            {
                batcher.Flush();
                channels = object.material->SetPassFast(pass, context, object.shader, p);
                // Set after the material's pass, so that the G-buffer stencil state is the last
                // one applied before the draw.
                device.SetStencilState(stencilState, int(reference));
                lastPass = p;
                lastReference = reference;
                forceSetup = false;
            }
            if (receives)
                GrowReceiverBounds(receiverBounds, node.transformInfo.worldAABB);
            // The channels come from the latest setup and stay valid for later records of the same
            // batch. A null result means that nothing is drawn until another setup succeeds.
            if (channels != nullptr)
                batcher.AddVisibleNode(renderer, node, object.subsetIndex, *channels);
        }
    }
    // The last batch is still pending when the loop ends; it has to be drawn before the camera's
    // event callback runs.
    batcher.Flush();
    camera.InvokeRenderEventCB(kCameraEventAfterGBuffer, context);
    return normals;
}

RenderTexture* RenderPrePassLightBuffer(RenderLoop& loop, const LightShadowEntryList& entries,
                                        RenderTexture* cameraTarget, TextureID depthTextureID, RenderTexture* normals,
                                        const Vector4f& shadowFade, const LightLayerStencilMap& map, bool hdr)
{
    Quelt::Material* material = GetRenderPathMaterial(kRenderPathLegacyDeferred, kLegacyDeferredRequiredPasses);
    // Leaves before any device state is touched, so there is nothing to restore; the two lighting
    // events are not raised either.
    if (material == nullptr)
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& context = CreateSharedPassContext();
    Camera& camera = *loop.m_Camera;
    LoadLightVolumeMeshes();
    if (GetGraphicsCaps().hasNativeDepthTexture)
    {
        const int width = normals != nullptr ? normals->GetWidth() : loop.m_RenderRect.width;
        const int height = normals != nullptr ? normals->GetHeight() : loop.m_RenderRect.height;
        // Texel size follows the camera target if there is one, else the width chosen above: 1920
        // pixels give 1/1920. An empty size gives 0 instead of a division by zero.
        const float texelW = cameraTarget != nullptr && cameraTarget->GetWidth() > 0
                                 ? 1.0f / float(cameraTarget->GetWidth())
                                 : (width > 0 ? 1.0f / float(width) : 0.0f);
        const float texelH = cameraTarget != nullptr && cameraTarget->GetHeight() > 0
                                 ? 1.0f / float(cameraTarget->GetHeight())
                                 : (height > 0 ? 1.0f / float(height) : 0.0f);
        for (const char* name : {"_CameraDepthTexture", "_LastCameraDepthTexture"})
            context.properties.SetTextureFromIDWithSize(PrePassName(name), depthTextureID, width, height, texelW,
                                                        texelH);
    }
    if (normals != nullptr)
    {
        normals->SetGlobalProperty(PrePassName("_CameraNormalsTexture"), context);
        normals->SetGlobalProperty(PrePassName("_LastCameraNormalsTexture"), context);
    }
    // Light volumes have to be filled to cover their pixels, so wireframe is off while they are
    // drawn. The caller's setting is put back at the end of the function.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    device.SetOddNegativeScale(false);
    const DeviceStencilState* defaultStencil = device.CreateStencilState(GfxStencilState());
    device.SetStencilState(defaultStencil, 0);
    RenderTexture* lightBuffer = nullptr;
    // The value that means "no light": black under HDR, white otherwise. The final pass picks its
    // fallback texture by the same rule, and the two must stay in step.
    const ColorRGBAf clear = hdr ? ColorRGBAf(0, 0, 0, 0) : ColorRGBAf(1, 1, 1, 1);
    {
        GfxDeviceMatrixState saved(device);
        device.SetWorldMatrix(Matrix4x4f::identity);
        camera.InvokeRenderEventCB(kCameraEventBeforeLighting, context);
        // Draws one light, making the buffer on first use. It captures by reference, so the buffer
        // made for one light is seen by the next and by the code after the loop.
        auto draw = [&](const LightShadowEntry& entry)
        {
            if (entry.light == nullptr || entry.light->lightData == nullptr)
                return;
            if (lightBuffer == nullptr)
            {
                RenderBufferManager* pool = GetRenderBufferManager();
                const int format = hdr ? device.GetDefaultHDRRTFormat() : kRTFormatARGB32;
                lightBuffer = pool != nullptr
                                  ? pool->GetTempBuffer(-1, -1, kDepthFormatNone, format, 0, kRTReadWriteLinear, 1)
                                  : nullptr;
                // Skips this light only. The pointer stays null, so the next light tries the
                // allocation again.
                if (lightBuffer == nullptr)
                    return;
                lightBuffer->SetName("Light Buffer");
                lightBuffer->Create();
                lightBuffer->SetFilterMode(kTexFilterNearest);
                BindWithCameraDepth(lightBuffer, cameraTarget, 4);
                // Cleared once, right after creation. Later lights skip this block and add to what
                // is already in the buffer.
                device.Clear(kGfxClearColor, clear, 1.0f, 0);
            }
            RenderDeferredLightWithPass(loop, *material, entry, lightBuffer, cameraTarget, shadowFade, map, hdr,
                                        context, hdr ? 1 : 0, false);
        };
        for (const LightShadowEntry& entry : entries.entries)
            draw(entry);
        if (entries.main.light != nullptr)
            draw(entries.main);
        // Undoes what the lights leave behind, so that the shadow keywords and the stencil state
        // of the last one do not reach the draws that follow.
        SetShadowsOffKeywords(context);
        SetDeferredBuiltinVector("quelt_LightmapFade", Vector4f(shadowFade.x, shadowFade.y, 1.0f, 1.0f));
        device.SetStencilState(defaultStencil, 0);
        if (lightBuffer != nullptr)
            SetRenderLoopTempBuffer(loop, kLightBufferTempSlot, lightBuffer);
        else if (RenderBufferManager* pool = GetRenderBufferManager())
        {
            // No light was drawn, yet the final pass still samples a light buffer. Every texel
            // holds the same clear colour, so 16 by 16 gives the same result as a full-size
            // buffer.
            lightBuffer = pool->GetTempBuffer(16, 16, kDepthFormatNone, kRTFormatARGB32, 0, kRTReadWriteLinear, 1);
            if (lightBuffer != nullptr)
            {
                lightBuffer->SetName("Fake Light Buffer");
                lightBuffer->SetFilterMode(kTexFilterNearest);
                RenderTexture::SetActive(lightBuffer, 0, -1);
                device.Clear(kGfxClearColor, clear, 1.0f, 0);
                // Binding the small buffer takes the camera's depth off the device, although the
                // final pass will test against it again. This tells the device to expect its
                // return.
                if (cameraTarget != nullptr)
                    device.MarkSurfaceRestoreExpected(cameraTarget->GetDepthSurfaceHandle());
                SetRenderLoopTempBuffer(loop, kLightBufferTempSlot, lightBuffer);
            }
        }
        camera.InvokeRenderEventCB(kCameraEventAfterLighting, context);
    }
    device.SetWireframe(wireframe);
    return lightBuffer;
}

// Draws the same records again with their prepass final passes, now reading the gathered light.
// Ambient or probe light and lightmaps are supplied per object here. Must follow the normals pass,
// which resolved the sub-shader indices and filled the depth.
void RenderPrePassFinalPass(const DeferredPassState& state, RenderTexture* cameraTarget, RenderTexture* lightBuffer,
                            bool hdr)
{
    RenderLoop& loop = *state.loop;
    Camera& camera = *loop.m_Camera;
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& context = CreateSharedPassContext();
    device.SetOddNegativeScale(false);
    BindWithCameraDepth(cameraTarget, cameraTarget, 0);
    camera.ClearNoSkybox(true);
    // Without a light buffer a plain texture takes its place: black for HDR, white otherwise,
    // which reads as an unlit scene.
    if (lightBuffer != nullptr)
        lightBuffer->SetGlobalProperty(PrePassName("_LightBuffer"), context);
    else
        context.properties.SetTextureWithPlacement(
            PrePassName("_LightBuffer"), hdr ? GetBlackTexture() : GetWhiteTexture(), Vector2f(1, 1), Vector2f(0, 0));
    camera.InvokeRenderEventCB(kCameraEventBeforeFinalPass, context);
    LightmapSettings* lightmaps = GetLightmapSettingsPtr();
    bool probePositions = false;
    if (lightmaps != nullptr)
    {
        lightmaps->SetupLightmapDecodeValues(context);
        if (LightProbes* probes = lightmaps->GetLightProbes())
            probePositions = probes->GetProbeCount() > 0;
    }
    SphericalHarmonicsL2 ambient;
    if (RenderSettings* settings = GetRenderSettingsPtr())
        ambient = settings->GetAmbientProbe();
    RenderNodeBatcher batcher;
    batcher.SetGfxDevice(device);
    SHPropertiesRecord sh;
    SetZeroSHProperties(sh, batcher);
    float shSet[27];
    // The copy mirrors what the batcher was just given, so the first object whose coefficients
    // differ from it triggers a set and equal ones are skipped. There are 27 floats: nine
    // coefficients for each of three colour channels.
    std::memcpy(shSet, sh.lastSet, sizeof(shSet));
    LightmapScaleOffsetSetter lightmapST(batcher);

    PrePassBatchKey last;
    bool haveLast = false;
    int lastPass = -1;
    const ChannelAssigns* channels = nullptr;
    RenderObjectDataList& objects = *state.objects;
    for (size_t n = 0; n < objects.size(); ++n)
    {
        RenderObjectData& object = objects[size_t(state.order != nullptr ? state.order[n] : int(n))];
        if (object.visibleNode == nullptr || object.visibleNode->renderer == nullptr || object.material == nullptr)
            continue;
        const ShaderLang::SubShader* sub = PrePassSubShader(object);
        // The same test that sent the record to the leftovers in the normals pass, so an object is
        // never drawn by both paths.
        if (sub == nullptr)
            continue;
        const VisibleNode& node = *object.visibleNode;
        BaseRenderer& renderer = *node.renderer;
        const PrePassBatchKey key = KeyOf(object);
        bool keyChanged = false;
        if (!haveLast || !key.SameAs(last))
        {
            batcher.Flush();
            SetDeviceLODFade(device, context, node.lodFade);
            SetWorldTransformSign(device, object.oddNegativeScale != 0);
            last = key;
            haveLast = true;
            keyChanged = true;
        }
        lightmapST.Set(renderer, object.staticBatchIndex);
        float wanted[27];
        // Interpolated probes need probes in the scene and a renderer that uses them; all other
        // objects take the scene's ambient coefficients. Either way all 27 values are filled
        // before the comparison below.
        if (probePositions && lightmaps != nullptr && renderer.UsesLightProbes(true, true))
        {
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
        for (int p = 0; p < sub->GetPassCount(); ++p)
        {
            ShaderLang::Pass* pass = sub->GetPass(p);
            if (pass->GetPassType() != ShaderLang::kPassPrepassFinal)
                continue;
            // A key change has already flushed above, so only a change of pass needs a flush here.
            // Raising keyChanged sends both cases through the same setup.
            if (p != lastPass)
            {
                batcher.Flush();
                lastPass = p;
                keyChanged = true;
            }
            if (keyChanged)
            {
                // The lightmap state goes into the context before SetPassFast receives that
                // context. The indices are part of the key, so records in one batch agree on them.
                if (lightmaps != nullptr)
                    lightmaps->SetupLightmapShaderState(object.lightmapIndices, context);
                channels = object.material->SetPassFast(pass, context, object.shader, p);
                keyChanged = false;
            }
            if (channels != nullptr)
                batcher.AddVisibleNode(renderer, node, object.subsetIndex, *channels);
        }
    }
    batcher.Flush();
    camera.InvokeRenderEventCB(kCameraEventAfterFinalPass, context);
}

// Runs the whole path for one camera. Leftovers come back for the caller to draw in another way.
// The texture outputs may be null, and the flag is raised when a separate depth texture was
// rendered here; the depth copy step can also set it.
void PrePassRenderLoop(RenderLoop& loop, RenderObjectDataList& objects, RenderObjectDataList& leftovers,
                       RenderTexture*& outDepthTexture, RenderTexture*& outDepthNormalsTexture,
                       const ActiveLights& lights, bool& outDepthFlag)
{
    // Set before the device check, so the caller gets defined values even on the early return.
    outDepthTexture = nullptr;
    outDepthNormalsTexture = nullptr;
    outDepthFlag = false;
    if (!IsGfxDeviceCreated())
        return;
    Camera& camera = *loop.m_Camera;
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& context = CreateSharedPassContext();
    const bool hdr = camera.GetUsingHDR();

    // 1 to 4: the sort (on jobs), the fade and ambient, the target and the stencil map.
    DeferredLoopSetup setup;
    BeginDeferredLoop(camera, objects, CompareRenderObjectsPrePass, setup);
    dynamic_array<int>& order = setup.order;
    const Vector4f fade = setup.fade;
    SetDeferredBuiltinVector("quelt_LightmapFade", fade);
    RenderTexture* cameraTarget = setup.cameraTarget;
    LightLayerStencilMap& map = setup.map;
    context.renderLoopValues[0] &= ~kPrePassLightingStageFlag;
    // The sort reads the objects and writes the order on jobs. It must end here, because the
    // passes below read that order and the normals pass writes sub-shader indices into the same
    // objects.
    WaitForJobGroupAndClear(setup.sortFence);
    // 5 and 6.
    const float inf = std::numeric_limits<float>::infinity();
    // An inverted box stands for "no receivers": the minimum starts above any point and the
    // maximum below, so the first box added replaces both.
    MinMaxAABB receiverBounds(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
    DeferredPassState state;
    state.loop = &loop;
    state.objects = &objects;
    state.order = order.data();
    bool leftoverReceivesShadows = false;
    RenderTexture* normals =
        RenderNormalsSpecPass(state, cameraTarget, map, leftovers, leftoverReceivesShadows, receiverBounds);
    // The normals texture is the provisional result. It stands unless a rendered depth texture or
    // a depth copy replaces it below.
    outDepthTexture = normals;
    // Only a box that gained a receiver is padded; an inverted one is passed on as it is. The
    // margin gives flat receivers some depth: a floor spanning y 0 to 0 becomes -0.01 to 0.01.
    if (receiverBounds.m_Min.x <= receiverBounds.m_Max.x && receiverBounds.m_Min.y <= receiverBounds.m_Max.y &&
        receiverBounds.m_Min.z <= receiverBounds.m_Max.z)
    {
        const Vector3f margin(0.01f, 0.01f, 0.01f);
        receiverBounds = MinMaxAABB(receiverBounds.m_Min - margin, receiverBounds.m_Max + margin);
    }
    LightShadowEntryList entries;
    PrepareLightShadowEntries(entries, lights, loop.m_Contents,
                              loop.m_ShadowCache != nullptr ? loop.m_ShadowCache : &camera.GetShadowMapCache(),
                              receiverBounds);
    // 7.
    const GraphicsCaps& caps = GetGraphicsCaps();
    TextureID depthID = 0;
    if (cameraTarget != nullptr && cameraTarget->GetDepthSurfaceHandle().IsValid())
        depthID = cameraTarget->GetDepthSurfaceHandle().object->textureID;
    const int type = device.GetRenderer();
    RenderTexture* basePassDepth = nullptr;
    // On these devices the depth is rendered into a texture of its own. That texture then replaces
    // the camera's depth as the light pass input and as the output, and the copy in step 9 is
    // skipped.
    if (type == kGfxRendererOpenGLES20 || (type == kGfxRendererOpenGL && !caps.hasPackedDepthStencil))
    {
        basePassDepth = RenderBasePassDepth(loop, objects, order.data(), context);
        if (basePassDepth != nullptr)
        {
            outDepthTexture = basePassDepth;
            depthID = basePassDepth->GetTextureID();
            outDepthFlag = true;
        }
    }
    // 8.
    const ActiveLight* mainLight = lights.hasMainLight && !lights.lights.empty() ? &lights.lights[0] : nullptr;
    const bool mainCastsShadows = mainLight != nullptr && mainLight->lightType == kLightDirectional &&
                                  mainLight->lightData != nullptr && mainLight->lightData->m_Shadows.m_Type != 0;
    // Bit 1 of the mode asks for a depth texture, bit 2 for depth with normals, tested further
    // down; mode 3 asks for both.
    const bool depthWanted = (camera.GetDepthTextureMode() & 1) != 0;
    // The base pass skipped the leftovers, so their depth is absent so far. It is added before the
    // copy and the light pass, both of which take the depth as input.
    if (caps.hasNativeDepthTexture && (mainCastsShadows || depthWanted))
    {
        RenderTexture* owner = basePassDepth != nullptr ? basePassDepth : cameraTarget;
        const RenderSurfaceHandle colour = basePassDepth != nullptr ? basePassDepth->GetColorSurfaceHandle()
                                           : normals != nullptr     ? normals->GetColorSurfaceHandle()
                                                                    : device.GetBackBufferColorSurface();
        const RenderSurfaceHandle depth =
            owner != nullptr ? owner->GetDepthSurfaceHandle() : device.GetBackBufferDepthSurface();
        RenderLeftoversIntoDepth(loop, cameraTarget, leftovers, colour, depth, depthWanted);
    }
    // 9.
    if (basePassDepth == nullptr)
    {
        RenderTexture* copy = nullptr;
        // Receives the depth ID and the flag as well as the copy; the output texture is replaced
        // only when the call reports success.
        if (CopyDepthForDeferred(device, loop, kDepthFormat24, copy, depthID, outDepthFlag))
            outDepthTexture = copy;
    }
    // 10 and 11.
    RenderTexture* lightBuffer =
        RenderPrePassLightBuffer(loop, entries, cameraTarget, depthID, normals, fade, map, hdr);
    context.renderLoopValues[0] |= kPrePassLightingStageFlag;
    // The lights have now used the layer and baked-light references from the normals pass, so the
    // stencil can be cleared. Any earlier and the light pass would lose them.
    if (camera.GetClearStencilAfterLightingPass())
        device.Clear(kGfxClearStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    // 12 and 13.
    RenderPrePassFinalPass(state, cameraTarget, lightBuffer, hdr);
    if ((camera.GetDepthTextureMode() & 2) != 0)
    {
        outDepthNormalsTexture = CombineDepthNormals(loop);
        // Combining draws to another target, so the camera's own is bound again for whatever is
        // rendered next.
        BindWithCameraDepth(cameraTarget, cameraTarget, 0);
    }
    // 14.
    device.SetViewMatrix(loop.m_WorldToCameraMatrix);
    // The last object drawn may have been mirrored; the sign is reset so that later draws do not
    // inherit it.
    device.SetOddNegativeScale(false);
    // The light pass reads these entries, so they are released only after all drawing is done.
    ReleaseLightShadowEntries(entries);
}
