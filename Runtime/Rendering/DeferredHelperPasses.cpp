/*
 * Draws light geometry and depth passes for deferred lighting, and prepares the shadow entries,
 * stencil bits and shader values around them. The volume meshes, fallback cookie and combine
 * material are kept between calls as instance IDs and resolved on use, so a destroyed object is
 * found or made again rather than reached through a stale pointer. Passes that fill a texture take
 * it from the render buffer manager and hand it to a numbered slot of the loop.
 * CombineDepthNormals, RenderBasePassDepth and RenderLeftoversIntoDepth leave their own target
 * active, so a caller must rebind. Shadow jobs started by PrepareLightShadowEntries are held until
 * ReleaseLightShadowEntries.
 */
#include "Runtime/Rendering/DeferredHelperPasses.h"

#include "Runtime/Core/Math/SRGBCurves.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/LightingServices.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Objects/ClassIDType.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/DepthTexturePasses.h"
#include "Runtime/Rendering/RenderNodeBatcher.h"
#include "Runtime/Rendering/RenderQuality.h"
#include "Runtime/Rendering/ShadowMapCache.h"
#include "Runtime/Rendering/ShadowMapRendering.h"
#include "Runtime/Rendering/ShadowSupport.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"
#include "Runtime/Shaders/ShaderLang/ShaderPass.h"
#include "Runtime/Rendering/ProjectionServices.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Textures/Blit.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureSettings.h"
#include "Runtime/Textures/Texture2D.h"

#include <vector>

namespace
{
const char* const kLightVolumeMeshNames[kLightVolumeMeshCount] = {"icosahedron.fbx", "icosphere.fbx", "pyramid.fbx"};
// Instance IDs in the order of the names above; 0 means not found yet.
int gLightVolumeMeshIDs[kLightVolumeMeshCount] = {};
int gDefaultCookieID = 0;
int gCombineDepthNormalsMaterialID = 0;
// Slots given to SetRenderLoopTempBuffer. The three differ so that no pass puts its texture in the
// place of another's.
const int kDepthNormalsTempSlot = 4;
const int kDeferredDepthTempSlot = 5;
const int kBasePassDepthTempSlot = 6;
// Render path groups of the runtime shader's sub-shader table.
const int kForwardPathGroup = 2;
const int kLegacyDeferredPathGroup = 3;

// An ID of 0 skips the lookup. The class check comes before the cast because an ID alone does not
// say what kind of object it names.
Mesh* ResolveMesh(int id)
{
    Object* object = id != 0 ? Object::IDToPointer(id) : nullptr;
    return object != nullptr && object->IsDerivedFrom(ClassID(Mesh)) ? static_cast<Mesh*>(object) : nullptr;
}
} // namespace

// Drops the returned meshes on purpose: the gain is the IDs that GetLightVolumeMesh remembers,
// which spare later draws the search by name.
void LoadLightVolumeMeshes()
{
    for (int i = 0; i < kLightVolumeMeshCount; ++i)
        GetLightVolumeMesh(LightVolumeMesh(i));
}

Mesh* GetLightVolumeMesh(LightVolumeMesh which)
{
    if (which < 0 || which >= kLightVolumeMeshCount)
        return nullptr;
    // A reference into the table, so the assignments below update the remembered ID. It is cleared
    // before the search, so after a failed one it stays 0 and the next call searches again.
    int& id = gLightVolumeMeshIDs[which];
    if (Mesh* mesh = ResolveMesh(id))
        return mesh;
    id = 0;
    const LightingServices& services = GetLightingServices();
    Object* found = services.findBuiltinResource != nullptr
                        ? services.findBuiltinResource(ClassID(Mesh), kLightVolumeMeshNames[which])
                        : nullptr;
    Mesh* mesh = found != nullptr && found->IsDerivedFrom(ClassID(Mesh)) ? static_cast<Mesh*>(found) : nullptr;
    if (mesh != nullptr)
        id = mesh->GetInstanceID();
    return mesh;
}

// Only a spot light gets the pyramid, whatever its height. For other types the limit itself is
// still coarse: with 0.25 as the limit, a height of 0.25 gives the coarse sphere and 0.3 the fine
// one.
LightVolumeMesh ChooseLightVolumeMesh(int lightType, float screenRectHeight)
{
    if (lightType == kLightSpot)
        return kLightVolumePyramid;
    return screenRectHeight > kLightVolumeFineSphereHeight ? kLightVolumeFineSphere : kLightVolumeCoarseSphere;
}

void DrawViewportQuad(RenderLoop& loop, const ChannelAssigns& channels, float x0, float x1, float y0, float y1,
                      float depth)
{
    GfxDevice& device = GetGfxDevice();
    const Camera& camera = *loop.m_Camera;
    // Restores the device's matrices when it goes out of scope, so it has to be created before the
    // unit projection is loaded.
    GfxDeviceViewProjectionState saved(device);
    // The corners run around the rectangle: (x0, y0), (x0, y1), (x1, y1), (x1, y0). A quad
    // primitive needs this perimeter order; swapping two neighbours would make it cross itself.
    const float xs[4] = {x0, x0, x1, x1};
    const float ys[4] = {y0, y1, y1, y0};
    Vector3f rays[4];
    // All four points lie at one depth, so interpolating them across the quad gives each pixel the
    // camera-space point it covers.
    for (int i = 0; i < 4; ++i)
        rays[i] = camera.ViewportToCameraPoint(Vector3f(xs[i], ys[i], depth));
    LoadUnitOrthoProjection(0.0f, camera.GetProjectionFar(), true, device);
    device.ImmediateBegin(kPrimitiveQuads, &channels);
    for (int i = 0; i < 4; ++i)
    {
        // The normal is given before the vertex because immediate mode attaches the current
        // attributes to the vertex that follows.
        device.ImmediateNormal(rays[i].x, rays[i].y, rays[i].z);
        device.ImmediateVertex(xs[i], ys[i], 0.0f);
    }
    device.ImmediateEnd();
    // The saved matrices go back, and the clip planes with them.
}

void DrawLightGeometry(RenderLoop& loop, const ActiveLight& light, const Vector3f& position,
                       const Matrix4x4f& localToWorld, bool asQuad, const ChannelAssigns& channels)
{
    const bool generic = GetGraphicsCaps().usesGenericVertexAttributes;
    // Works on a copy, so the channels of the caller's pass stay as they were for its other draws.
    ChannelAssigns volumeChannels = channels;
    volumeChannels.Bind(kShaderChannelVertex, generic ? VertexInputSlot(kVertexInputAttribute0) : kVertexInputVertex);
    volumeChannels.Bind(kShaderChannelNormal,
                        generic ? VertexInputSlot(kVertexInputAttribute0 + 1) : kVertexInputNormal);
    const int type = light.lightType;
    if (type == kLightDirectional || type == kLightArea || asQuad)
    {
        // The rectangle is x, y, width and height, while the quad takes edges: (0.2, 0.1, 0.5,
        // 0.4) becomes x from 0.2 to 0.7 and y from 0.1 to 0.5. The depth lies slightly beyond the
        // near plane, so that rounding does not put the corners in front of it.
        const float* rect = light.screenRect;
        DrawViewportQuad(loop, volumeChannels, rect[0], rect[0] + rect[2], rect[1], rect[1] + rect[3],
                         loop.m_Camera->GetProjectionNear() * 1.001f);
        return;
    }
    const float range = light.range;
    Matrix4x4f matrix;
    if (type == kLightPoint)
    {
        // A sphere looks the same from every side, so the light's rotation is left out and only
        // its position and range count.
        matrix.SetTranslate(position);
        Matrix4x4f scale;
        scale.SetScale(Vector3f(range, range, range));
        matrix = matrix * scale;
    }
    else
    {
        const float cot = light.lightData != nullptr ? light.lightData->m_CotanHalfSpotAngle : 1.0f;
        // Dividing by the cotangent of the half angle multiplies by its tangent, giving the half
        // width of the cone at full range. With range 10, a half angle of 45 degrees (cotangent 1)
        // gives 10, and 30 degrees (about 1.732) gives about 5.77. A cotangent of 0 would divide
        // by zero, so the range stands in for it.
        const float side = cot != 0.0f ? range / cot : range;
        Matrix4x4f scale;
        scale.SetScale(Vector3f(side, side, range));
        // The scale is on the right, so it applies along the light's own axes before the light is
        // rotated and moved.
        matrix = localToWorld * scale;
    }
    // Without the mesh, nothing is drawn for this light.
    Mesh* mesh = GetLightVolumeMesh(ChooseLightVolumeMesh(type, light.screenRect[3]));
    if (mesh != nullptr)
        DrawUtil::DrawMesh(volumeChannels, *mesh, matrix, -1);
}

Texture* SetLightCookie(const SharedLightData& light, Quelt::Material& material)
{
    Texture* cookie = light.GetCookie();
    if (cookie == nullptr)
    {
        // The render settings are asked only when the remembered ID no longer resolves to a
        // texture.
        Object* remembered = gDefaultCookieID != 0 ? Object::IDToPointer(gDefaultCookieID) : nullptr;
        if (remembered != nullptr && remembered->IsDerivedFrom(ClassID(Texture)))
            cookie = static_cast<Texture*>(remembered);
        else if (RenderSettings* settings = GetRenderSettingsPtr())
        {
            cookie = settings->GetDefaultSpotCookie();
            gDefaultCookieID = cookie != nullptr ? cookie->GetInstanceID() : 0;
        }
    }
    // Set even when the cookie is null, so the material does not keep the texture of the light
    // drawn before.
    material.SetTexture(ShaderLang::FastPropertyName("_LightTexture0"), cookie);
    return cookie;
}

void ResetDefaultLightCookie()
{
    gDefaultCookieID = 0;
}

void BuildLightLayerStencilMapFromMasks(const uint32_t* masks, size_t count, LightLayerStencilMap& out)
{
    // Starts with all layers kept and removes those that some mask lacks. Masks 0xFFFFFFFE and
    // 0xFFFFFFFB leave 0xFFFFFFFA, so layers 0 and 2 are excluded. An empty list, or one holding
    // only zeros, excludes nothing.
    uint32_t kept = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i)
        if (masks[i] != 0)
            kept &= masks[i];
    out.excludedLayers = ~kept;
    out.excludedCount = 0;
    for (int k = 0; k < 32; ++k)
    {
        out.layerBit[k] = -1;
        if ((out.excludedLayers & (1u << k)) == 0)
            continue;
        // Bits are handed out from 3 downwards in layer order: excluded layers 0 and 2 get bits 3
        // and 2. From the fifth excluded layer on, the entry stays -1 while the count still rises,
        // so a count above kMaxStencilLayers tells that the bits ran out.
        if (out.excludedCount < LightLayerStencilMap::kMaxStencilLayers)
            out.layerBit[k] = 3 - out.excludedCount;
        ++out.excludedCount;
    }
}

void BuildLightLayerStencilMap(LightLayerStencilMap& out)
{
    std::vector<uint32_t> masks;
    if (LightManager* manager = GetLightManagerPtr())
        for (ListNode<Light>& node : manager->GetAllLights())
            masks.push_back(node.GetData()->GetCullingMask());
    BuildLightLayerStencilMapFromMasks(masks.data(), masks.size(), out);
}

uint32_t GetExcludedLayerStencilBits(uint32_t cullingMask, const LightLayerStencilMap& map)
{
    // A mask with every layer leaves nothing out, so the loop can be skipped.
    if (cullingMask == 0xFFFFFFFFu)
        return 0;
    // Continuing the example of layers 0 and 2 on bits 3 and 2: a mask of 0xFFFFFFFB lacks only
    // layer 2 and gives 4, and a mask of 0 gives 12. Excluded layers without a bit add nothing, so
    // the result never goes beyond the low four bits.
    uint32_t bits = 0;
    for (int k = 0; k < 32; ++k)
        if ((cullingMask & (1u << k)) == 0 && map.layerBit[k] >= 0)
            bits |= 1u << map.layerBit[k];
    return bits;
}

void ReleaseCombineDepthNormalsMaterial()
{
    if (Object* material = Object::IDToPointer(gCombineDepthNormalsMaterialID))
        DestroySingleObject(material);
    // Cleared even when nothing resolved, so that CombineDepthNormals starts from a fresh lookup.
    gCombineDepthNormalsMaterialID = 0;
}

RenderTexture* CombineDepthNormals(RenderLoop& loop)
{
    Quelt::Material* material = nullptr;
    // The cast needs no class check because this ID is only ever taken from a material created
    // below.
    if (Object* existing = Object::IDToPointer(gCombineDepthNormalsMaterialID))
        material = static_cast<Quelt::Material*>(existing);
    else
    {
        gCombineDepthNormalsMaterialID = 0;
        // The material is settled before a buffer is requested, so a missing shader returns
        // without taking one from the pool.
        ScriptMapper* mapper = GetScriptMapperPtr();
        Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-CombineDepthNormals") : nullptr;
        if (shader == nullptr)
            return nullptr;
        material = Quelt::Material::CreateMaterial(*shader, kHideAndDontSave);
        if (material == nullptr)
            return nullptr;
        gCombineDepthNormalsMaterialID = material->GetInstanceID();
    }
    RenderBufferManager* pool = GetRenderBufferManager();
    RenderTexture* texture =
        pool != nullptr ? pool->GetTempBuffer(-1, -1, kDepthFormatNone, kRTFormatARGB32, 0, kRTReadWriteLinear, 1)
                        : nullptr;
    if (texture == nullptr)
        return nullptr;
    texture->SetFilterMode(kTexFilterNearest);
    texture->SetName("Camera DepthNormals");
    // Must come before the clear, which acts on the active target.
    RenderTexture::SetActive(texture, 0, -1);
    GetGfxDevice().Clear(kGfxClearColor, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), 1.0f, 0);
    BlitWithMaterial(nullptr, texture, material, 0, true, -1, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    SetRenderLoopTempBuffer(loop, kDepthNormalsTempSlot, texture);
    ShaderPassContext& context = CreateSharedPassContext();
    texture->SetGlobalProperty(ShaderLang::FastPropertyName("_CameraDepthNormalsTexture"), context);
    texture->SetGlobalProperty(ShaderLang::FastPropertyName("_LastCameraDepthNormalsTexture"), context);
    return texture;
}

void PrepareLightShadowEntries(LightShadowEntryList& out, const ActiveLights& lights, const CullResults* results,
                               ShadowMapCache* cache, const MinMaxAABB& receiverBounds)
{
    // Resets the list without releasing jobs, so a list that still holds some has to go through
    // ReleaseLightShadowEntries first.
    out.entries.clear();
    out.main = LightShadowEntry();
    const bool shadowsOn = GetRenderQualityValues().shadows != 0;
    auto fill = [&](LightShadowEntry& entry, const ActiveLight& light)
    {
        // Points into the caller's light list, which must therefore outlive the entries and not be
        // resized meanwhile.
        entry.light = &light;
        const SharedLightData* data = light.lightData;
        if (data == nullptr)
            return;
        if (cache != nullptr)
            entry.cached = cache->Find(data->m_OwnerInstanceID);
        // A cached map wins over a job, so an entry never carries both. Turning shadows off in the
        // quality level stops new jobs but not the use of cached maps.
        if (entry.cached == nullptr && light.shadowCullData != nullptr && shadowsOn && results != nullptr)
            entry.job = ScheduleShadowMapJob(*results, light, receiverBounds);
    };
    // The main light, when there is one, sits at index 0 and is kept out of the entries.
    const size_t first = lights.hasMainLight ? 1 : 0;
    // The comparison keeps the unsigned subtraction from wrapping when the list is empty but a
    // main light is flagged.
    out.entries.reserve(lights.lights.size() > first ? lights.lights.size() - first : 0);
    for (size_t i = first; i < lights.lights.size(); ++i)
    {
        const ActiveLight& light = lights.lights[i];
        if (!light.onScreen)
            continue;
        out.entries.push_back(LightShadowEntry());
        fill(out.entries.back(), light);
    }
    // The main entry is filled without the onScreen test that the other lights have to pass.
    if (lights.hasMainLight && !lights.lights.empty())
        fill(out.main, lights.lights[0]);
}

void ReleaseLightShadowEntries(LightShadowEntryList& list)
{
    // The job's own count keeps it alive while a device thread reads it.
    for (LightShadowEntry& entry : list.entries)
        if (entry.job != nullptr)
            entry.job->Release();
    if (list.main.job != nullptr)
        list.main.job->Release();
    // Dropping the pointers along with their references means a second call finds no job to
    // release.
    list.entries.clear();
    list.main = LightShadowEntry();
}

bool DeviceNeedsDeferredDepthCopy(int rendererType)
{
    switch (rendererType)
    {
    case kGfxRendererOpenGL:
    case kGfxRendererD3D11:
    case kGfxRendererOpenGLES3x:
    case 14:
    case kGfxRendererOpenGLCore:
    case kGfxRendererD3D12:
        return true;
    default:
        return false;
    }
}

// The outputs are written only after the last check that can fail, so a caller's defaults survive
// a false result.
bool CopyDepthForDeferred(GfxDevice& device, RenderLoop& loop, int depthFormat, RenderTexture*& outTexture,
                          TextureID& outTextureID, bool& outDepthFlag)
{
    if (!DeviceNeedsDeferredDepthCopy(device.GetRenderer()))
        return false;
    RenderBufferManager* pool = GetRenderBufferManager();
    RenderTexture* copy = pool != nullptr ? pool->GetTempBuffer(-1, -1, depthFormat, kRTFormatDepth, kRTSampleOnlyDepth,
                                                                kRTReadWriteLinear, 1)
                                          : nullptr;
    if (copy == nullptr)
        return false;
    copy->SetName("Deferred Depth");
    copy->SetFilterMode(kTexFilterNearest);
    // The surfaces have to exist before their handles are read for the resolve.
    copy->Create();
    SetRenderLoopTempBuffer(loop, kDeferredDepthTempSlot, copy);
    // Reads the depth bound at this moment, so the call belongs where the camera's depth is still
    // bound. The copy itself is never made the active target here.
    device.ResolveDepthIntoTexture(copy->GetColorSurfaceHandle(), copy->GetDepthSurfaceHandle());
    outTexture = copy;
    outTextureID = copy->GetTextureID();
    outDepthFlag = true;
    return true;
}

RenderTexture* RenderBasePassDepth(RenderLoop& loop, const RenderObjectDataList& objects, const int* order,
                                   ShaderPassContext& context)
{
    RenderBufferManager* pool = GetRenderBufferManager();
    RenderTexture* texture =
        pool != nullptr ? pool->GetTempBuffer(-1, -1, 2, kRTFormatDepth, 0, kRTReadWriteLinear, 1) : nullptr;
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Deferred BasePassDepth");
    texture->SetFilterMode(kTexFilterNearest);
    texture->Create();
    RenderTexture::SetActive(texture, 0, -1);
    SetRenderLoopTempBuffer(loop, kBasePassDepthTempSlot, texture);
    GfxDevice& device = GetGfxDevice();
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    device.SetViewMatrix(loop.m_WorldToCameraMatrix);
    for (size_t n = 0; n < objects.size(); ++n)
    {
        // With an order given, it must hold at least as many entries as the list, each a valid
        // index into it. Order {2, 0, 1} draws the third record first; null keeps the list's own
        // order.
        const RenderObjectData& object = objects[size_t(order != nullptr ? order[n] : int(n))];
        const ShaderLang::RuntimeShader* runtime =
            object.shader != nullptr ? object.shader->GetRuntimeShader() : nullptr;
        const int subShader = runtime != nullptr ? runtime->GetRenderPathSubShader(kLegacyDeferredPathGroup) : -1;
        // A missing runtime shader gave -1 above, so this test also guarantees that runtime can be
        // used below.
        if (subShader < 0 || object.visibleNode == nullptr || object.material == nullptr)
            continue;
        const VisibleNode& node = *object.visibleNode;
        // Fade and transform sign belong to the node, so they are set once for all its passes.
        SetDeviceLODFade(device, context, node.lodFade);
        SetWorldTransformSign(device, (node.transformInfo.transformType & 4) != 0);
        const ShaderLang::SubShader& sub = runtime->GetSubShader(subShader);
        for (int p = 0; p < sub.GetPassCount(); ++p)
        {
            ShaderLang::Pass* pass = sub.GetPass(p);
            if (pass->GetPassType() != ShaderLang::kPassPrepassBase)
                continue;
            // The pass's own index p goes along with it, not a count of the matching passes. A
            // null result means the pass could not be set, and its draw is skipped.
            const ChannelAssigns* channels = object.material->SetPassFast(pass, context, object.shader, p);
            if (channels == nullptr)
                continue;
            device.SetWorldMatrixAndType(node.transformInfo.worldMatrix, node.transformInfo.transformType);
            node.renderer->Render(object.subsetIndex, *channels);
        }
    }
    return texture;
}

void ChooseLeftoversForDepth(const RenderObjectDataList& leftovers, bool depthWanted, RenderObjectDataList& out)
{
    // Clearing first means the output must not be the same list as the input.
    out.clear();
    for (const RenderObjectData& object : leftovers)
    {
        // When depth is wanted, records are copied untested, even those without a node or shader.
        if (!depthWanted)
        {
            const BaseRenderer* renderer = object.visibleNode != nullptr ? object.visibleNode->renderer : nullptr;
            const ShaderLang::RuntimeShader* runtime =
                object.shader != nullptr ? object.shader->GetRuntimeShader() : nullptr;
            if (renderer == nullptr || !renderer->GetReceiveShadows() || runtime == nullptr ||
                runtime->GetRenderPathSubShader(kForwardPathGroup) < 0)
                continue;
        }
        out.push_back(object);
    }
}

void RenderLeftoversIntoDepth(RenderLoop& loop, RenderTexture* cameraTarget, const RenderObjectDataList& leftovers,
                              RenderSurfaceHandle colour, RenderSurfaceHandle depth, bool depthWanted)
{
    (void)loop;
    if (leftovers.empty())
        return;
    // Chosen before the target is bound, so when nothing is left to draw the active target stays
    // untouched.
    RenderObjectDataList chosen(kMemTempAlloc);
    ChooseLeftoversForDepth(leftovers, depthWanted, chosen);
    if (chosen.empty())
        return;
    // One owner for the one colour surface passed below.
    RenderTexture* owners[1] = {cameraTarget};
    RenderTexture::SetActive(1, &colour, depth, owners, 0, -1, 0);
    const std::vector<DepthPassObject> objects = DepthPassObjectsOf(chosen.data(), chosen.size());
    // One draw each, never a dynamic batch: the batch's depth did not land
    // where the objects' own draws put it, and the forward pass after this
    // one collects the main light's shadow from this depth.
    DrawDepthTextureFromObjects(objects.data(), objects.size(), nullptr, -1, true, CreateSharedPassContext());
}

void SetDeferredBuiltinVector(const char* name, const Vector4f& value)
{
    // Stays -1 for a name that is not a built-in vector, and such a name is ignored without a
    // message.
    int index = -1;
    if (IsBuiltinVectorParam(name, index) && index >= 0)
        GetGfxDevice().GetBuiltinParamValues().vectors[index] = value;
}

Vector4f SetDeferredFadeAndAmbient(Camera& camera)
{
    Vector4f fadeCenter(0, 0, 0, 0);
    float shadowDistance = 0.0f, fadeRadius = 0.0f;
    // Fills all three values; the distance and radius are needed again for the shadow data
    // returned at the end.
    camera.GetShadowFadeCenterAndType(fadeCenter, shadowDistance, fadeRadius);
    SetDeferredBuiltinVector("quelt_ShadowFadeCenterAndType", fadeCenter);
    ColorRGBAf ambient(0, 0, 0, 0);
    if (RenderSettings* settings = GetRenderSettingsPtr())
        ambient = settings->GetFlatAmbientColor();
    // Converted only in linear space. Without render settings the colour stays black with zero
    // alpha.
    if (GetActiveColorSpace() == kLinearColorSpace)
        ambient = GammaToLinearColor(ambient);
    SetDeferredBuiltinVector("quelt_Ambient", Vector4f(ambient.r, ambient.g, ambient.b, ambient.a));
    return CalculateLightShadowData(camera, 1.0f, shadowDistance, fadeRadius);
}
