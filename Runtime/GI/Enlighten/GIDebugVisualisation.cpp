/*
 * Draws a debug image of realtime GI data over the screen, together with the selected renderer's
 * bounds and its UV layout in wireframe. One global instance holds the selection: an index into a
 * list rebuilt from the scene mapping, the renderer's ID and its system's hash. Render steps the
 * timed cycle, compares the runtime manager's key for that hash and texture type with the stored
 * one, and makes the texture again only when they differ. It then draws the outline with the
 * matrices in force, and the frame, image and layout in a 2D viewport. Textures and materials are
 * held by instance ID, not pointer, so each use looks them up again.
 */
#include "Runtime/GI/Enlighten/GIDebugVisualisation.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Lighting/EnlightenSceneMapping.h"
#include "Runtime/Lighting/GlobalShaderState.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ITerrainManager.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Rendering/ProjectionServices.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Storage/Files/SystemFunctions.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cstdint>

namespace
{
GIDebugVisualisation* gGIDebugVisualisation = nullptr;

void CreateGIDebugVisualisation(void*)
{
    // A second call keeps the existing instance, and with it the selection and the IDs of the
    // objects it must destroy.
    if (gGIDebugVisualisation == nullptr)
        gGIDebugVisualisation = QUELT_NEW(GIDebugVisualisation, kMemGI)();
}

void DestroyGIDebugVisualisation(void*)
{
    // The destructor destroys the debug texture and materials through the object system, so that
    // system must still be running here. Resetting the pointer makes HasGIDebugVisualisation false
    // and lets the create function run again.
    QUELT_DELETE(gGIDebugVisualisation, kMemGI);
    gGIDebugVisualisation = nullptr;
}

StaticInitCleanupRegistrar gGIDebugVisualisationRegistrar(&CreateGIDebugVisualisation, &DestroyGIDebugVisualisation, 0);

const int kGIDebugMaterialHideFlags = 61;
const ColorRGBAf kGIDebugFrameColour(1.0f, 1.0f, 1.0f, 1.0f);
// Used for both the bounds outline and the wireframe UV layout, so the two read as belonging
// together.
const ColorRGBAf kGIDebugLayoutColour(125.0f / 255.0f, 176.0f / 255.0f, 250.0f / 255.0f, 95.0f / 255.0f);

ShaderPassContext& GIDebugPassContext()
{
    // The shared context may not exist yet at the first draw; it is created then.
    return g_SharedPassContext != nullptr ? *g_SharedPassContext : CreateSharedPassContext();
}

// Immediate-mode quads over the unit square, each corner its texture
// coordinate and its position.
void DrawGIDebugUnitQuad(GfxDevice& device, const ChannelAssigns& channels)
{
    // Quads need their corners in order around the edge; swapping two of them would fold the quad
    // over itself.
    static const float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    device.ImmediateBegin(kPrimitiveQuads, &channels);
    for (const float* corner : kCorners)
    {
        device.ImmediateTexCoordAll(corner[0], corner[1], 0.0f);
        device.ImmediateVertex(corner[0], corner[1], 0.0f);
    }
    device.ImmediateEnd();
}

// Returns null for an ID whose object is gone or is not a Texture2D; the class check has to come
// before the cast.
Texture2D* ResolveGIDebugTexture(int id)
{
    Object* object = Object::IDToPointer(id);
    return object != nullptr && object->IsDerivedFrom(ClassID(Texture2D)) ? static_cast<Texture2D*>(object) : nullptr;
}
} // namespace

// Fits the texture into the screen less 10 pixels each way, keeping its shape. On 810 x 610, a 4 x
// 2 texture has aspect 0.5: height min(400, 600) = 400, width 800. A 2 x 4 one has aspect 2:
// height min(1600, 600) = 600, width 300. Both texture sizes must be above zero, since each ends
// up in a division; DrawForObject checks that first.
void ComputeGIDebugTextureRect(int screenWidth, int screenHeight, int textureWidth, int textureHeight, int& width,
                               int& height)
{
    const int hFit = screenHeight - 10;
    const int wFit = screenWidth - 10;
    const float aspect = float(textureHeight) / float(textureWidth);
    height = std::min(int(float(wFit) * aspect), hFit);
    width = int(float(height) / aspect);
}

bool HasGIDebugVisualisation()
{
    return gGIDebugVisualisation != nullptr;
}

GIDebugVisualisation* GetGIDebugVisualisation()
{
    // Null before the create function has run and after the destroy function, so callers have to
    // check.
    return gGIDebugVisualisation;
}

// Keeps the order of the mapping's renderer records, because m_Index is a position in this list.
// Entries are left out only for repeated terrain records, so a list index is not always a record
// index.
void GIDebugVisualisation::BuildInstanceList(const EnlightenSceneMapping& mapping, dynamic_array<Instance>& out)
{
    out.clear();
    const dynamic_array<EnlightenRendererInformation>& renderers = mapping.GetRenderers();
    const dynamic_array<EnlightenSystemInformation>& systems = mapping.GetSystems();
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        const EnlightenRendererInformation& record = renderers[i];
        const int id = record.renderer.GetInstanceID();
        Object* object = PPtrBase::Dereference(id);
        if (object != nullptr && object->IsDerivedFrom(ClassID(Terrain)))
        {
            // A terrain split into chunk systems is listed once: at the first
            // renderer of its first system.
            int first = 0, nx = 0, ny = 0;
            // The range check on first guards the lookup after it, as the mapping comes from scene
            // data. A terrain without a chunk record is listed for each of its renderer records.
            if (mapping.FindTerrainChunks(id, first, nx, ny) && first >= 0 && size_t(first) < systems.size() &&
                systems[size_t(first)].rendererIndex != i)
                continue;
        }
        Instance instance;
        // A renderer that does not resolve still takes a place in the list, with ID 0. A system
        // index out of range leaves the hash at its default.
        instance.rendererID = object != nullptr ? id : 0;
        if (record.systemId >= 0 && size_t(record.systemId) < systems.size())
            instance.systemHash = systems[size_t(record.systemId)].inputSystemHash;
        out.push_back(instance);
    }
}

// Builds the list afresh on each call, so it may be shorter or ordered differently than when
// m_Index was set. False means there is nothing to select, and the callers then keep the old
// selection.
bool GIDebugVisualisation::CurrentInstances(dynamic_array<Instance>& out) const
{
    out.clear();
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings != nullptr)
        BuildInstanceList(settings->GetEnlightenSceneMapping(), out);
    return !out.empty();
}

// Sets index, renderer and hash together so they describe the same entry. The index must lie
// within the list; it is not checked here.
void GIDebugVisualisation::Select(const dynamic_array<Instance>& list, int index)
{
    m_Index = index;
    m_Renderer = list[size_t(index)].rendererID;
    m_SystemHash = list[size_t(index)].systemHash;
}

void GIDebugVisualisation::SetCycleMode(bool on)
{
    // Only a real change of mode drops the selection and the texture. Setting the mode to on again
    // keeps both the place in the list and the texture if its key still holds, but restarts the
    // timer.
    if (on != m_CycleMode)
    {
        m_Index = 0;
        m_Renderer = 0;
        m_SystemHash = Hash128();
        ClearGIDebugTexture();
    }
    m_CycleMode = on;
    if (on)
    {
        m_NextCycleTime = GetTimeSinceStartup() + m_CycleInterval;
        // A skip of 0 selects the entry at the current index: the first one after a change of
        // mode.
        CycleSkipInstances(0);
    }
}

// Moves by count entries in either direction, wrapping at the ends. With 5 entries, index 3 and
// count 4 give 7, wrapped to 2; index 1 and count -4 give -3, also wrapped to 2.
void GIDebugVisualisation::CycleSkipInstances(int count)
{
    dynamic_array<Instance> list(kMemTempAlloc);
    if (!CurrentInstances(list))
        return;
    const int b = int(list.size());
    int index = count % b + m_Index;
    if (index >= b)
        index -= b;
    else if (index < 0)
        index += b;
    // One wrap is enough while m_Index is within the list. If the list has shrunk it may not be:
    // index 9 with 3 entries and count 0 wraps to 6, and is then cut to 2.
    index = index < 0 ? 0 : (index > b - 1 ? b - 1 : index);
    Select(list, index);
}

// Walks entry by entry and counts a step each time the hash differs from the selected one, so
// neighbours that share a system are passed over together. A full round without a different hash
// ends the walk; otherwise a list with a single system would loop forever.
void GIDebugVisualisation::CycleSkipSystems(int count)
{
    dynamic_array<Instance> list(kMemTempAlloc);
    if (!CurrentInstances(list) || count == 0)
        return;
    const int b = int(list.size());
    const int step = count > 0 ? 1 : -1;
    // An index left over from a longer list starts again at 0, since the walk uses it to index the
    // list.
    int index = m_Index < 0 || m_Index >= b ? 0 : m_Index;
    int lastSelected = index;
    // Widened before negating, because the lowest int has no positive counterpart in int.
    int64_t steps = count < 0 ? -int64_t(count) : int64_t(count);
    // Each selection depends only on the one before, so the walk repeats
    // itself: a script's huge count is cut to what is left of the cycle.
    dynamic_array<int64_t> firstSeen(kMemTempAlloc);
    // Holds, for each entry, the value of found when it was selected, or -1 if it has not been.
    firstSeen.resize_initialized(size_t(b), -1);
    for (int64_t found = 0; found < steps;)
    {
        index = (index + step + b) % b;
        if (list[size_t(index)].systemHash != m_SystemHash)
        {
            Select(list, index);
            lastSelected = index;
            ++found;
            if (firstSeen[size_t(index)] >= 0)
            {
                // With hashes A A B B, index 0 and count 1000000, the walk selects 2, 0, then 2
                // again at found 3. The period is 3 - 1 = 2, and steps becomes 3 + 999997 % 2 = 4,
                // so one more selection ends at 0, as the full count would. The remainder is
                // shorter than a period, so the cleared table meets no second repeat.
                const int64_t period = found - firstSeen[size_t(index)];
                steps = found + (steps - found) % period;
                std::fill(firstSeen.begin(), firstSeen.end(), int64_t(-1));
            }
            else
                firstSeen[size_t(index)] = found;
        }
        else if (index == lastSelected)
            break;
    }
}

void GIDebugVisualisation::ClearGIDebugTexture()
{
    // The key is dropped with the texture; if it stayed, Render would take the missing texture for
    // an up-to-date one and not make it again.
    m_TextureHash = Hash128();
    if (Object* texture = Object::IDToPointer(m_TextureID))
        DestroySingleObject(texture);
    m_TextureID = 0;
}

void GIDebugVisualisation::AdvanceCycle(double now)
{
    if (!m_CycleMode || m_Paused || !(now > m_NextCycleTime))
        return;
    // Counted from now, not from the old deadline, so a long stall gives one step and no burst.
    // With a deadline of 10, an interval of 2 and now at 15, it moves once and waits until after
    // 17.
    m_NextCycleTime = now + m_CycleInterval;
    CycleSkipInstances(1);
}

GIDebugVisualisation::~GIDebugVisualisation()
{
    ClearGIDebugTexture();
    // Looked up by ID, so a material already destroyed elsewhere is skipped.
    for (int id : {m_FrameMaterialID, m_TextureMaterialID, m_UVLayoutMaterialID})
        if (Object* material = Object::IDToPointer(id))
            DestroySingleObject(material);
}

Texture2D* GIDebugVisualisation::GetTexture() const
{
    return ResolveGIDebugTexture(m_TextureID);
}

// Returns the material cached under id, or creates one and stores its ID there. If the shader is
// not found, id stays 0 and the next call looks again, so a shader that turns up later is still
// picked up.
Quelt::Material* GIDebugVisualisation::GetMaterial(int& id, const char* shaderName)
{
    // Our own objects live in memory only: no read from the files.
    if (Object* object = Object::IDToPointer(id))
        if (object->IsDerivedFrom(ClassID(Material)))
            return static_cast<Quelt::Material*>(object);
    id = 0;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(shaderName) : nullptr;
    if (shader == nullptr)
        return nullptr;
    Quelt::Material* material = Quelt::Material::CreateMaterial(*shader, kGIDebugMaterialHideFlags);
    id = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

Quelt::Material* GIDebugVisualisation::GetFrameMaterial()
{
    return GetMaterial(m_FrameMaterialID, "Unlit/Color");
}

Quelt::Material* GIDebugVisualisation::GetTextureMaterial()
{
    return GetMaterial(m_TextureMaterialID, "Hidden/GIDebug/TextureUV");
}

Quelt::Material* GIDebugVisualisation::GetUVLayoutMaterial()
{
    return GetMaterial(m_UVLayoutMaterialID, "Hidden/GIDebug/UV1sAsPositions");
}

void GIDebugVisualisation::Render()
{
    if (!Quelt::GameObject::IsWorldPlaying() || !HasEnlightenRuntimeManager())
        return;
    // Runs before the selection is read, so a cycle step shows in the same frame.
    AdvanceCycle(GetTimeSinceStartup());
    Object* object = PPtrBase::Dereference(m_Renderer);
    if (object == nullptr)
        return;
    EnlightenRuntimeManager& manager = *GetEnlightenRuntimeManager();
    const Hash128 key = manager.GetDebugTextureKey(m_SystemHash, m_TexType);
    if (key != m_TextureHash)
    {
        ClearGIDebugTexture();
        Texture2D* made = manager.CreateDebugTexture(m_SystemHash, m_TexType);
        m_TextureID = made != nullptr ? made->GetInstanceID() : 0;
        // Stored even when no texture was made, so a type without content is not tried again every
        // frame, only once its key changes.
        m_TextureHash = key;
    }
    Texture2D* texture = GetTexture();
    if (texture == nullptr)
        return;
    // The view's filter applies only while drawing; the texture gets its own mode back, so other
    // readers see the setting it was created with.
    const int ownFilterMode = texture->GetFilterMode();
    texture->SetFilterMode(m_FilterMode);
    DrawForObject(texture, object, m_TexType);
    texture->SetFilterMode(ownFilterMode);
}

void GIDebugVisualisation::DrawBoundsOutline(const Vector3f& centre, const Vector3f& extent)
{
    Quelt::Material* material = GetFrameMaterial();
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    // The corners are already in world space, so an object's matrix left on the device would move
    // the box.
    device.SetWorldMatrix(Matrix4x4f::identity);
    material->SetColor(ShaderLang::FastPropertyName("_Color"), kGIDebugLayoutColour);
    if (const ChannelAssigns* channels = material->SetPassSlow(0, GIDebugPassContext()))
    {
        // One percent larger, so the lines do not coincide with faces that touch the bounds: an
        // extent of 10 is drawn at 10.1.
        const Vector3f e = extent * 1.01f;
        const Vector3f lo = centre - e, hi = centre + e;
        // Corner i takes hi on the axes of its set bits; an edge joins two
        // corners one bit apart.
        auto corner = [&](int i)
        { return Vector3f((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z); };
        device.ImmediateBegin(kPrimitiveLines, channels);
        // Taking only the corners with the bit clear draws each edge once: 8 corners times 3 bits,
        // halved, gives the 12 edges of a box.
        for (int i = 0; i < 8; ++i)
            for (int bit = 1; bit < 8; bit <<= 1)
                if ((i & bit) == 0)
                {
                    const Vector3f a = corner(i), b = corner(i | bit);
                    device.ImmediateVertex(a.x, a.y, a.z);
                    device.ImmediateVertex(b.x, b.y, b.z);
                }
        device.ImmediateEnd();
    }
    device.SetWorldMatrix(savedWorld);
}

// Draws the object's own geometry in wireframe with a material that places vertices by their UVs.
// It relies on the caller's viewport and matrices, which make the layout fall on the image.
void GIDebugVisualisation::DrawUVLayout(Object& object)
{
    Quelt::Material* material = GetUVLayoutMaterial();
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    material->SetColor(ShaderLang::FastPropertyName("_Color"), kGIDebugLayoutColour);
    material->SetFloat(ShaderLang::FastPropertyName("_StaticUV1"), 0.0f);
    LightmapSettings* settings = GetLightmapSettingsPtr();
    const EnlightenRendererInformation* record =
        settings != nullptr ? settings->GetEnlightenSceneMapping().FindRenderer(object.GetInstanceID()) : nullptr;
    device.SetWireframe(true);
    if (object.IsDerivedFrom(ClassID(MeshRenderer)))
    {
        MeshRenderer& renderer = static_cast<MeshRenderer&>(object);
        // With a mapping record, the scale and offset are worked out from it and from whether the
        // renderer is in a static batch; without one, the renderer's own value is used as it is.
        const Vector4f st = record != nullptr
                                ? CalculateDynamicLightmapST(renderer.IsPartOfStaticBatch(),
                                                             renderer.GetLightmapST(kDynamicLightmap), *record)
                                : renderer.GetLightmapST(kDynamicLightmap);
        SetBuiltinVectorByName("quelt_LightmapST", st);
        SetBuiltinVectorByName("quelt_DynamicLightmapST", st);
        // The renderer's materials only give the number of subsets to draw; each is drawn with the
        // layout material.
        for (int i = 0; i < renderer.GetMaterialCount(); ++i)
            if (const ChannelAssigns* channels = material->SetPassSlow(0, GIDebugPassContext()))
                renderer.Render(renderer.GetSubsetIndex(i), *channels);
    }
    else if (object.IsDerivedFrom(ClassID(Terrain)))
    {
        // The terrain's own realtime scale and offset is not among what the
        // terrain module gives: the mapping's, else identity.
        const Vector4f st = record != nullptr ? record->dynamicLightmapSTInSystem : Vector4f(1, 1, 0, 0);
        SetBuiltinVectorByName("quelt_LightmapST", st);
        SetBuiltinVectorByName("quelt_DynamicLightmapST", st);
        ITerrainManager* terrains = GetITerrainManager();
        Mesh* mesh = terrains != nullptr ? terrains->GetTerrainQuadMesh(*reinterpret_cast<Terrain*>(&object)) : nullptr;
        if (mesh != nullptr)
            if (const ChannelAssigns* channels = material->SetPassSlow(0, GIDebugPassContext()))
                DrawUtil::DrawMeshRaw(*channels, *mesh, 0);
    }
    device.SetWireframe(false);
}

void GIDebugVisualisation::DrawForObject(Texture2D* texture, Object* object, int texType)
{
    if (texture == nullptr || object == nullptr || !IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    // The outline comes first because it needs the scene's view and projection, which are replaced
    // below. It asks for the exact class, while DrawUVLayout also takes derived ones.
    if (object->GetClassID() == ClassID(MeshRenderer))
    {
        const AABB& bounds = static_cast<MeshRenderer*>(object)->GetWorldAABBUpdated();
        DrawBoundsOutline(bounds.GetCenter(), bounds.GetExtent());
    }
    else if (object->GetClassID() == ClassID(Terrain))
    {
        if (ITerrainManager* terrains = GetITerrainManager())
        {
            AABB bounds;
            terrains->GetTerrainWorldBounds(bounds, *reinterpret_cast<const Terrain*>(object));
            DrawBoundsOutline(bounds.GetCenter(), bounds.GetExtent());
        }
    }

    ScreenManager* screen = GetScreenManagerPtr();
    const int tw = texture->GetDataWidth(), th = texture->GetDataHeight();
    Quelt::Material* frame = GetFrameMaterial();
    Quelt::Material* textured = GetTextureMaterial();
    // Checked before any viewport or matrix change, so this return has nothing to restore; the
    // sizes are divided by in ComputeGIDebugTextureRect.
    if (screen == nullptr || tw <= 0 || th <= 0 || frame == nullptr || textured == nullptr)
        return;
    const RectT<int> savedViewport = device.GetViewport();
    {
        GfxDeviceMatrixState savedMatrices(device);
        int w = 0, h = 0;
        ComputeGIDebugTextureRect(screen->GetWidth(), screen->GetHeight(), tw, th, w, h);
        Matrix4x4f projection;
        // Maps the unit square onto the whole viewport, so the viewport alone sets the place and
        // size of what is drawn.
        projection.SetOrtho(0.0f, 1.0f, 1.0f, 0.0f, -1.0f, 1.0f);
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(Matrix4x4f::identity);
        device.SetWorldMatrix(Matrix4x4f::identity);

        // The frame is a filled quad one pixel larger on each side than the image drawn over it.
        // For a 400 x 200 image it covers x from 4 to 406 and the image 5 to 405, leaving a
        // one-pixel border.
        device.SetViewport(RectT<int>(4, 4, w + 2, h + 2));
        frame->SetColor(ShaderLang::FastPropertyName("_Color"), kGIDebugFrameColour);
        if (const ChannelAssigns* channels = frame->SetPassSlow(0, GIDebugPassContext()))
            DrawGIDebugUnitQuad(device, *channels);

        device.SetViewport(RectT<int>(5, 5, w, h));
        const bool gamma = GetActiveColorSpace() == kGammaColorSpace;
        float staticUV1 = 0.0f, convert = 0.0f;
        // Types not named below keep this value. Type 3 gets a first component of 5, the range its
        // RGBM texels are stored with, and in gamma colour space a convert value of 1 as well.
        ColorRGBAf decode(-1.0f, 1.0f, 0.0f, 0.0f);
        if (texType == 2 || texType == 3)
        {
            decode = ColorRGBAf(texType == 2 ? 97.0f : 5.0f, 1.0f, 0.0f, 0.0f);
            convert = gamma ? 1.0f : 0.0f;
        }
        else if (texType == 5)
        {
            staticUV1 = 1.0f;
            decode = ColorRGBAf(5.0f, 1.0f, 0.0f, 0.0f);
        }
        else if (texType == 6)
            staticUV1 = 1.0f;
        textured->SetTexture(ShaderLang::FastPropertyName("_MainTex"), texture);
        textured->SetFloat(ShaderLang::FastPropertyName("_StaticUV1"), staticUV1);
        textured->SetColor(ShaderLang::FastPropertyName("_Decode_HDR"), decode);
        textured->SetFloat(ShaderLang::FastPropertyName("_ConvertToLinearSpace"), convert);
        // Identity scale and offset show the whole texture on the quad. DrawUVLayout may then
        // replace both with the object's values, so the image has to be drawn first.
        SetBuiltinVectorByName("quelt_LightmapST", Vector4f(1, 1, 0, 0));
        SetBuiltinVectorByName("quelt_DynamicLightmapST", Vector4f(1, 1, 0, 0));
        if (const ChannelAssigns* channels = textured->SetPassSlow(0, GIDebugPassContext()))
            DrawGIDebugUnitQuad(device, *channels);

        // Kept inside this block, while the image's viewport and the 2D matrices still apply.
        DrawUVLayout(*object);
    }
    device.SetViewport(savedViewport);
}
