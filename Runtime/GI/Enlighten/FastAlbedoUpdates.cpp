/*
 * Renders the albedo and emission of a GI system's renderers on the graphics device and turns the
 * read-back texels into the material buffers that the Enlighten solver takes.
 * UpdateSystemAlbedoData drives this: it draws at twice the size through RenderMetaPass and
 * DrawMetaPass, lets the result be dilated and halved, stores it in the RadiosityData, and then
 * has InitialiseSystemBuffers rebuild both buffers. Its renderer list comes from
 * BuildSystemRendererList, which has to run first. SetInstanceEmissiveColor is the way without
 * drawing: it changes one instance's colour in the workspace and rebuilds just the emission
 * buffer. Failures come back as false.
 */
#include "Runtime/GI/Enlighten/FastAlbedoUpdates.h"

#include "Compat/Enlighten/EnlightenKit.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/SRGBCurves.h"
#include "Runtime/GI/Enlighten/AlbedoImageOperations.h"
#include "Runtime/GI/Enlighten/GIDataStore.h"
#include "Runtime/GfxDevice/DeviceFrameScope.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/EnlightenSceneMapping.h"
#include "Runtime/Lighting/GlobalShaderState.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Objects/ITerrainManager.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Rendering/ProjectionServices.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureFormat.h"

#include <cmath>
#include <cstring>

namespace
{
const int kMetaPassTargetFormat = 0;

// The null device counts as created but draws nothing, so it is treated here as no device.
bool HasRealDevice()
{
    return IsGfxDeviceCreated() && GetGfxDevice().GetRenderer() != kGfxRendererNull;
}

// Never returns zero, because DrawMetaPass divides by it; a stored boost of 0 acts as 1.
float AlbedoBoost()
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    const float boost = settings != nullptr ? settings->GetGISettings().m_AlbedoBoost : 1.0f;
    return boost != 0.0f ? boost : 1.0f;
}

// Draws into a temporary image, then either copies it out as it is, width * height * 4 bytes, or
// lets DilateAndDownsample write the smaller result. The caller has to size the output for
// whichever it asks for. The 8192 limit is twice the 4096 that UpdateSystemAlbedoData accepts, as
// that draws at double size.
bool RenderAndProcess(GIMetaKind kind, int width, int height, const dynamic_array<GIRendererEntry>& list, uint8_t* out,
                      int halvings, int dilations, uint32_t metaFlags, bool postProcess, const GIChartMap* chartMap)
{
    if (out == nullptr || width <= 0 || height <= 0 || width > 8192 || height > 8192)
        return false;
    Image image(width, height, kTexFormatARGB32);
    if (image.GetImageData() == nullptr || !RenderMetaPass(kind, list, metaFlags, image))
        return false;
    if (!postProcess)
    {
        std::memcpy(out, image.GetImageData(), size_t(width) * size_t(height) * 4);
        return true;
    }
    GIImage source;
    source.texels = image.GetImageData();
    source.width = width;
    source.height = height;
    // The pitch is given in texels, not bytes.
    source.pitch = width;
    return DilateAndDownsample(source, halvings, dilations, out, chartMap);
}

ShaderPassContext& PassContext()
{
    return g_SharedPassContext != nullptr ? *g_SharedPassContext : CreateSharedPassContext();
}
} // namespace

void BuildSystemRendererList(const EnlightenSceneMapping& mapping, int systemIndex, dynamic_array<GIRendererEntry>& out)
{
    // Cleared before the checks, so a bad index or range leaves an empty list and not the previous
    // system's.
    out.clear();
    if (systemIndex < 0 || size_t(systemIndex) >= mapping.GetSystems().size())
        return;
    const EnlightenSystemInformation& system = mapping.GetSystems()[size_t(systemIndex)];
    const dynamic_array<EnlightenRendererInformation>& renderers = mapping.GetRenderers();
    // Compared by subtraction because index + size could wrap in 32 bits: 5 + 4294967295 gives 4
    // and would pass. The first test keeps the subtraction from going below zero.
    if (system.rendererIndex > renderers.size() || system.rendererSize > renderers.size() - system.rendererIndex)
        return;
    for (uint32_t i = 0; i < system.rendererSize; ++i)
    {
        const EnlightenRendererInformation& record = renderers[system.rendererIndex + i];
        GIRendererEntry entry;
        entry.instanceID = record.renderer.GetInstanceID();
        entry.lightmapST = record.dynamicLightmapSTInSystem;
        Vector4f tile;
        if (mapping.GetTerrainChunkLightmapST(entry.instanceID, system.inputSystemHash, tile))
        {
            // The terrain's own realtime scale and offset is taken as identity:
            // the mapping's chunk layout is all the terrain gives us here.
            entry.tileST = tile;
        }
        out.push_back(entry);
    }
}

// Without a real device this logs one error for each call, which is one for each queued system, as
// UpdateSystemAlbedoData stops after a failed albedo.
bool RenderAlbedo(int width, int height, const dynamic_array<GIRendererEntry>& list, uint8_t* out, int halvings,
                  int dilations, uint32_t metaFlags, bool postProcess, const GIChartMap* chartMap)
{
    if (!HasRealDevice())
    {
        ErrorString("Error: Global Illumination requires a graphics device to render albedo.");
        return false;
    }
    return RenderAndProcess(kGIMetaAlbedo, width, height, list, out, halvings, dilations, metaFlags, postProcess,
                            chartMap);
}

// Fails without a message, since in UpdateSystemAlbedoData it runs after RenderAlbedo, which has
// already reported a missing device.
bool RenderEmission(int width, int height, const dynamic_array<GIRendererEntry>& list, uint8_t* out, int halvings,
                    int dilations, uint32_t metaFlags, bool postProcess, const GIChartMap* chartMap)
{
    if (!IsGfxDeviceCreated())
        return false;
    return RenderAndProcess(kGIMetaEmission, width, height, list, out, halvings, dilations, metaFlags, postProcess,
                            chartMap);
}

// Draws the list into a pooled render target of the image's size and reads it back as RGBA. The
// image's content counts only when this returns true.
bool RenderMetaPass(GIMetaKind kind, const dynamic_array<GIRendererEntry>& list, uint32_t metaFlags, Image& image)
{
    if (!IsGfxDeviceCreated() || GetRenderBufferManager() == nullptr)
        return false;
    GfxDevice& device = GetGfxDevice();
    const DeviceFrameScope frame(device);
    RenderBufferManager& pool = *GetRenderBufferManager();
    RenderTexture* target = pool.GetTempBuffer(image.GetWidth(), image.GetHeight(), 0, kMetaPassTargetFormat, 0,
                                               kind == kGIMetaAlbedo ? kRTReadWriteDefault : kRTReadWriteLinear, 1);
    if (target == nullptr)
        return false;
    RenderTexture::SetActive(target, 0, -1, 0);
    // A pooled buffer can hold an earlier user's picture. After the clear, texels that no renderer
    // covers read back as zero in colour and alpha.
    device.Clear(7, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    bool readBack = false;
    {
        GfxDeviceMatrixState savedMatrices(device);
        // The inversion flag is read here and put back by hand at the end of the block, so that
        // later drawing finds the device as it was.
        const bool inverted = device.GetInvertProjectionMatrix();
        device.SetInvertProjectionMatrix(false);
        Matrix4x4f projection;
        // Maps the unit square onto the whole target, so an x of 0.25 lands a quarter of the way
        // across at any target size.
        projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(Matrix4x4f::identity);
        device.SetWorldMatrix(Matrix4x4f::identity);
        // Filled, then in wireframe, so that slivers thinner than a texel
        // still cover their texels.
        DrawMetaPass(metaFlags, list, kind);
        const bool wireframe = device.GetWireframe();
        device.SetWireframe(true);
        DrawMetaPass(metaFlags, list, kind);
        device.SetWireframe(wireframe);
        // Has to happen while the target is still active and before it goes back to the pool,
        // where another user could draw over it.
        readBack = device.ReadbackImage(image, 0, 0, image.GetWidth(), image.GetHeight(), 0, 0);
        device.SetInvertProjectionMatrix(inverted);
    }
    pool.ReleaseTempBuffer(target);
    // The read-back holds alpha first.
    ConvertARGBToRGBA(image.GetImageData(), image.GetWidth(), image.GetHeight());
    RenderTexture::SetActive(nullptr, 0, -1, 0);
    return readBack;
}

// Draws each object of the list once for each of its materials. The flags choose what the shader
// puts out: UpdateSystemAlbedoData's albedo call gives a fragment control of (1, 0, 0, 0), its
// emission call (0, 1, 0, 0). The properties live in the shared pass context, so they are set
// again on every call.
void DrawMetaPass(uint32_t metaFlags, const dynamic_array<GIRendererEntry>& list, GIMetaKind kind)
{
    ShaderPassContext& context = PassContext();
    const bool albedo = (metaFlags & kMetaAlbedo) != 0 || kind == kGIMetaAlbedo;
    const bool emission = (metaFlags & (kMetaRealtimeEmission | kMetaBakedEmission)) != 0;
    context.properties.SetVector(ShaderLang::FastPropertyName("quelt_MetaVertexControl"),
                                 (metaFlags & kMetaOtherVertexControl) != 0 ? Vector4f(1, 0, 0, 0)
                                                                            : Vector4f(0, 1, 0, 0));
    context.properties.SetVector(ShaderLang::FastPropertyName("quelt_MetaFragmentControl"),
                                 Vector4f(albedo ? 1.0f : 0.0f, emission ? 1.0f : 0.0f, 0, 0));
    context.properties.SetFloat(ShaderLang::FastPropertyName("quelt_OneOverOutputBoost"), 1.0f / AlbedoBoost());
    context.properties.SetFloat(ShaderLang::FastPropertyName("quelt_MaxOutputValue"), 0.97f);
    context.properties.SetFloat(ShaderLang::FastPropertyName("quelt_UseLinearSpace"),
                                GetActiveColorSpace() == kLinearColorSpace ? 1.0f : 0.0f);

    Quelt::Material* fallback = Quelt::Material::GetDefaultDiffuseMaterial();
    const int fallbackPass = fallback != nullptr ? FindMetaPass(*fallback) : -1;
    ITerrainManager* terrains = GetITerrainManager();
    for (const GIRendererEntry& entry : list)
    {
        // The list holds instance IDs, not pointers, so an object that has gone since the list was
        // built is skipped here.
        Object* object = PPtrBase::Dereference(entry.instanceID);
        if (object == nullptr)
            continue;
        struct Pair
        {
            Quelt::Material* material;
            int subMesh;
        };
        dynamic_array<Pair> pairs(kMemTempAlloc);
        Mesh* mesh = nullptr;
        Mesh* streams = nullptr;
        Quelt::Material* terrainMaterial = nullptr;
        if (object->GetClassID() == ClassID(MeshRenderer))
        {
            MeshRenderer& renderer = *static_cast<MeshRenderer*>(object);
            for (int i = 0; i < renderer.GetMaterialCount(); ++i)
                pairs.push_back(Pair{renderer.GetMaterial(i).Get(), renderer.GetSubsetIndex(i)});
            // The renderer's own mesh is preferred; the shared one is used when there is none.
            mesh = renderer.GetMesh() != nullptr ? renderer.GetMesh() : renderer.GetSharedMesh().Get();
            streams = renderer.GetAdditionalVertexStreams();
        }
        else if (object->IsDerivedFrom(ClassID(Terrain)) && terrains != nullptr)
        {
            Terrain& terrain = *reinterpret_cast<Terrain*>(object);
            terrainMaterial = terrains->GetTerrainBaseMapMaterial(terrain);
            // The material is pointed at this chunk's tile just for this draw and is reset at the
            // end of the loop body, so the change does not leak into other drawing.
            if (terrainMaterial != nullptr)
                terrainMaterial->SetTextureScaleAndOffset(terrains->GetMainTexPropertyName(),
                                                          Vector2f(entry.tileST.x, entry.tileST.y),
                                                          Vector2f(entry.tileST.z, entry.tileST.w));
            // Pushed even when the material is null, so that the terrain is still drawn with the
            // fallback.
            pairs.push_back(Pair{terrainMaterial, 0});
            mesh = terrains->GetTerrainQuadMesh(terrain);
        }
        if (!pairs.empty() && mesh != nullptr)
        {
            SetBuiltinVectorByName("quelt_LightmapST", entry.lightmapST);
            SetBuiltinVectorByName("quelt_DynamicLightmapST", entry.lightmapST);
            for (const Pair& pair : pairs)
            {
                Quelt::Material* material = pair.material;
                int pass = material != nullptr ? FindMetaPass(*material) : -1;
                if (pass < 0)
                {
                    // Material and pass are replaced together, because a pass index means
                    // something only for the material it was found in.
                    material = fallback;
                    pass = fallbackPass;
                }
                if (material == nullptr || pass < 0)
                {
                    printf_console("%s", "GI: material does not have Meta pass, and could not find default material. "
                                         "Object will not be affecting GI.\n");
                    continue;
                }
                // Materials that do not emit in one of the requested ways are not drawn, and their
                // texels keep the zero of the clear. A material with baked emission alone is drawn
                // only if the flags include kMetaBakedEmission.
                if (kind == kGIMetaEmission &&
                    !(((metaFlags & kMetaRealtimeEmission) != 0 && IsRealtimeEmissive(*material)) ||
                      ((metaFlags & kMetaBakedEmission) != 0 && IsBakedEmissive(*material))))
                    continue;
                if (const ChannelAssigns* channels = material->SetPassSlow(pass, context))
                    DrawUtil::DrawMeshRaw(*channels, *mesh, pair.subMesh, streams);
            }
        }
        // Done outside the mesh check, so that the scale is reset even when nothing was drawn.
        if (terrainMaterial != nullptr)
            terrainMaterial->SetTextureScaleAndOffset(terrains->GetMainTexPropertyName(), Vector2f(1, 1),
                                                      Vector2f(0, 0));
    }
}

// Rebuilds both solver buffers from the texels held in the RadiosityData. Nothing is drawn, so it
// needs no graphics device, but both texel arrays have to be filled beforehand.
bool InitialiseSystemBuffers(RadiosityData& data)
{
    int width = 0, height = 0;
    if (!data.GetAlbedoTextureSize(width, height) || data.albedoTextureData == nullptr ||
        data.emissiveTextureData == nullptr)
        return false;
    Enlighten::AlbedoTextureParameters albedo;
    albedo.m_Texels = data.albedoTextureData;
    albedo.m_Width = width;
    albedo.m_Height = height;
    albedo.m_RowBytes = width * 4;
    // Emission shares the albedo's size and row length, so only the texel pointer differs.
    Enlighten::AlbedoTextureParameters emission = albedo;
    emission.m_Texels = data.emissiveTextureData;
    const bool albedoOk = Enlighten::InitialiseAlbedoBufferFromTexture(data.dynamicMaterialWorkspace, data.materialData,
                                                                       albedo, 1, data.albedoBuffer);
    // Runs even if the albedo step failed; both results are joined at the end. The scale arguments
    // are the same as in SetInstanceEmissiveColor, so that equal texels give equal emission on
    // either way.
    const bool emissionOk = Enlighten::InitialiseEmissiveBufferFromTexture(
        data.dynamicMaterialWorkspace, data.materialData, emission, 97.0f, 1, data.emissiveBuffer);
    return albedoOk && emissionOk;
}

// Everything is checked before the first draw. On failure the solver's buffers stay as they were,
// because they are rebuilt only after every requested image has been read back.
bool UpdateSystemAlbedoData(RadiosityData& data, const dynamic_array<GIRendererEntry>& list, bool withEmission,
                            bool bakedEmission)
{
    uint8_t* albedoTexels = data.GetAlbedoTextureData();
    uint8_t* emissionTexels = data.GetEmissiveTextureData();
    if (albedoTexels == nullptr || emissionTexels == nullptr || data.GetAlbedoBuffer() == nullptr ||
        data.GetEmissiveBuffer() == nullptr || data.GetDynamicMaterialWorkspace() == nullptr ||
        data.materialData == nullptr)
        return false;
    int width = 0, height = 0;
    if (!data.GetAlbedoTextureSize(width, height) || width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return false;
    // The size after halving, not the size drawn: a 1 x 1 albedo is drawn at 2 x 2 and needs 4
    // bytes here.
    const size_t bytes = size_t(width) * size_t(height) * 4;
    uint8_t* pixels = static_cast<uint8_t*>(QUELT_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16));
    if (pixels == nullptr)
        return false;
    bool ok = RenderAlbedo(width * 2, height * 2, list, pixels, 1, 1, kMetaAlbedo, true, data.chartMap);
    if (ok)
    {
        // Copied out before the emission is drawn, since that writes into the same temporary
        // memory.
        std::memcpy(albedoTexels, pixels, bytes);
        // When emission is not wanted its texels are set to zero, or those of an earlier update
        // would go on glowing.
        if (withEmission)
        {
            ok = RenderEmission(width * 2, height * 2, list, pixels, 1, 1,
                                bakedEmission ? kMetaRealtimeEmission | kMetaBakedEmission : kMetaRealtimeEmission,
                                true, data.chartMap);
            if (ok)
                std::memcpy(emissionTexels, pixels, bytes);
        }
        else
            std::memset(emissionTexels, 0, bytes);
    }
    // Freed on every exit, a failed emission included.
    QUELT_FREE(kMemTempAlloc, pixels);
    return ok && InitialiseSystemBuffers(data);
}

// Sets the emission of one instance without drawing, so it works under the null device too. Null
// data is refused quietly, a colour that is not finite with an error, and both before anything is
// changed.
bool SetInstanceEmissiveColor(const Hash128& instanceHash, RadiosityData* data, const ColorRGBAf& colour)
{
    if (data == nullptr || data->GetDynamicMaterialWorkspace() == nullptr ||
        data->GetEmissiveTextureData() == nullptr || data->GetEmissiveBuffer() == nullptr ||
        data->materialData == nullptr)
        return false;
    if (!std::isfinite(colour.r) || !std::isfinite(colour.g) || !std::isfinite(colour.b))
    {
        ErrorString("SetEmissive: the colour is not a finite number; the emission is left as it was.");
        return false;
    }
    // The colour comes in gamma space while the solver works in linear light: 0.5 becomes about
    // 0.214. Alpha is neither checked nor passed on.
    const ColorRGBAf linear = GammaToLinearColor(colour);
    const size_t lookupSize = Enlighten::CalcMaterialGuidsLookupWorkspaceSize(data->materialData);
    // Scratch memory for the two material calls below. A reported size of zero is raised to 16, so
    // that a null result can only mean that the allocation failed.
    void* lookup = Geo::GeoAlignedMalloc(lookupSize > 0 ? lookupSize : 16, 16);
    if (lookup == nullptr)
        return false;
    Geo::GeoGuid instance, all;
    instance.a = instanceHash.u64[0];
    instance.b = instanceHash.u64[1];
    // Only the instance narrows the request down; the two other keys are passed with all bits set.
    all.a = all.b = ~uint64_t(0);
    const float rgb[3] = {linear.r, linear.g, linear.b};
    // The instance's emission has to be made dynamic before a colour can be set on it, and the
    // second call is skipped if this one fails.
    bool ok = Enlighten::InitialiseMaterialEmissiveAsDynamic(data->dynamicMaterialWorkspace, data->materialData,
                                                             instance, all, all, lookup);
    ok = ok && Enlighten::SetMaterialEmissiveColour(data->dynamicMaterialWorkspace, data->materialData, instance, all,
                                                    all, rgb, lookup);
    // Freed before the result is looked at, so the early return below does not leak it.
    Geo::GeoAlignedFree(lookup);
    int width = 0, height = 0;
    if (!ok || !data->GetAlbedoTextureSize(width, height))
        return false;
    Enlighten::AlbedoTextureParameters emission;
    emission.m_Texels = data->emissiveTextureData;
    emission.m_Width = width;
    emission.m_Height = height;
    emission.m_RowBytes = width * 4;
    // The new colour is so far just in the workspace. Rebuilding the buffer from the unchanged
    // emission texels and that workspace is what brings it to the solver.
    return Enlighten::InitialiseEmissiveBufferFromTexture(data->dynamicMaterialWorkspace, data->materialData, emission,
                                                          97.0f, 1, data->emissiveBuffer);
}
