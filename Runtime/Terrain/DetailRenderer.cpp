/*
 * Draws the detail meshes of one terrain for a camera, building them on demand and caching them
 * per render mode and patch. A Render call advances the wave time, walks the patch grid, marks
 * patches visible or hidden by distance and frustum, and adds an intermediate renderer for visible
 * ones. The render counter links these steps: GetPatch stamps entries with it, and a collecting
 * call ends by erasing those with an older stamp. The class owns its materials and cached meshes,
 * but finds the terrain data by instance ID each time.
 */
#include "Runtime/Terrain/DetailRenderer.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/MemoryPool.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/GfxDevice/IntermediateRenderer.h"
#include "Runtime/GfxDevice/IntermediateRenderers.h"
#include "Runtime/Meshes/BoundsUtilities.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/LightmapIndices.h"
#include "Runtime/Rendering/ProjectionServices.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/TerrainData.h"

#include <cmath>

namespace
{
using ShaderLang::FastPropertyName;

constexpr int kDetailNodeBlockSize = 64;
MemoryPool* gDetailPatchNodePool = nullptr;

MemoryPool& GetDetailPatchNodePool()
{
    // The pool is created on the first request and then kept for all later ones.
    if (gDetailPatchNodePool == nullptr)
    {
        gDetailPatchNodePool =
            QUELT_NEW(MemoryPool, kMemPoolAlloc)(true, "mempoolalloc", kDetailNodeBlockSize, 32 * 1024, kMemPoolAlloc);
        MemoryPool::RegisterStaticMemoryPool(gDetailPatchNodePool);
    }
    return *gDetailPatchNodePool;
}

// Indexed by render mode, so the order must follow the mode values.
const char* const kDetailShaderNames[kDetailRenderModeCount] = {
    "Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
    "Hidden/TerrainEngine/Details/Vertexlit",
    "Hidden/TerrainEngine/Details/WavingDoublePass",
};

Shader* FindDetailShader(const char* name)
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    return mapper != nullptr ? mapper->FindShader(QueltStr(name)) : nullptr;
}

// Floor as the range walk takes it: negative values lose just under one.
int DetailFloorToInt(float v)
{
    // A plain cast rounds towards zero, which would turn -0.25 into 0; here it becomes -1.24999994
    // and is cut to -1. Negative values occur when the camera is outside the terrain's low edges.
    return int(v >= 0.0f ? v : v - 0.99999994f);
}

int ClampPatchIndex(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

Vector3f NormalizedDetailAxis(const Vector3f& v)
{
    const float length = Magnitude(v);
    // Very short vectors give zero instead of a division by almost nothing; ViewOfCamera meets
    // this when the camera looks straight up or down.
    return length > 0.00001f ? v / length : Vector3f(0, 0, 0);
}
} // namespace

void* DetailPatchNodeAllocate(size_t bytes)
{
    if (bytes <= size_t(kDetailNodeBlockSize))
        return GetDetailPatchNodePool().Allocate();
    return malloc_internal(bytes, 16, kMemPoolAlloc, 0, __FILE__, __LINE__);
}

// The size picks the way back, so it must equal the size given to DetailPatchNodeAllocate: 64
// bytes go to the pool, 65 to the heap.
void DetailPatchNodeDeallocate(void* p, size_t bytes)
{
    if (p == nullptr)
        return;
    if (bytes <= size_t(kDetailNodeBlockSize))
        GetDetailPatchNodePool().Deallocate(p);
    else
        free_alloc_internal(p, kMemPoolAlloc);
}

DetailRenderer::DetailRenderer(int terrainDataID, const Vector3f& terrainPosition)
    : m_TerrainDataPtr(), m_TerrainPosition(terrainPosition)
{
    m_TerrainDataPtr.SetInstanceID(terrainDataID);
    bool replaced = false;
    for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
    {
        Shader* shader = FindDetailShader(kDetailShaderNames[mode]);
        if (shader == nullptr)
        {
            // A missing shader falls back to a plain one. If that is missing too, the mode is left
            // without a material and Render adds nothing for it. The error is raised once after
            // the loop, however many modes were replaced.
            shader = FindDetailShader("Diffuse");
            replaced = true;
        }
        if (shader == nullptr)
            continue;
        m_Materials[mode] = Quelt::Material::CreateMaterial(*shader, kHideAndDontSave);
        if (m_Materials[mode] != nullptr)
            m_Materials[mode]->SetFloat(FastPropertyName("_Cutoff"), 0.375f);
    }
    if (replaced)
        ErrorString("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader "
                    "in Graphics settings.");
}

DetailRenderer::~DetailRenderer()
{
    ReleaseResources();
}

TerrainData* DetailRenderer::GetTerrainData() const
{
    // Resolved anew on each call and checked for its type, so callers get null rather than a stale
    // pointer and have to test for it.
    Object* object = Object::IDToPointer(m_TerrainDataPtr.GetInstanceID());
    return object != nullptr && object->IsDerivedFrom(ClassID(TerrainData)) ? static_cast<TerrainData*>(object)
                                                                            : nullptr;
}

void DetailRenderer::Erase(PatchMap& map, PatchMap::iterator it)
{
    // The cache owns its meshes, so the mesh goes before the entry holding the only pointer kept
    // here. The iterator is invalid afterwards.
    if (it->second.mesh != nullptr)
        DestroySingleObject(it->second.mesh);
    map.erase(it);
}

void DetailRenderer::ClearCache()
{
    for (PatchMap& map : m_PatchCache)
        while (!map.empty())
            Erase(map, map.begin());
}

// Only drops the entries; GetPatch builds a fresh mesh when a later walk reaches the patch again.
void DetailRenderer::RemoveDirtyPatches()
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    const DetailDatabase& db = data->GetDetailDatabase();
    for (PatchMap& map : m_PatchCache)
        for (PatchMap::iterator it = map.begin(); it != map.end();)
        {
            // Taken before the erase, which invalidates the current iterator.
            PatchMap::iterator next = std::next(it);
            if (db.IsPatchDirty(it->second.x, it->second.y))
                Erase(map, it);
            it = next;
        }
}

void DetailRenderer::ReleaseResources()
{
    for (Quelt::Material*& material : m_Materials)
    {
        if (material != nullptr)
            DestroySingleObject(material);
        // Cleared so that a second release, such as the destructor's after an explicit call, does
        // not destroy the material twice.
        material = nullptr;
    }
    ClearCache();
}

void DetailRenderer::SetLightmapIndices(uint32_t packed)
{
    // The low half belongs to lightmap type 0 and the high half to type 1: 0xFFFF0002 gives index
    // 2 and 0xFFFF, which Render passes on as -1.
    m_LightmapIndices[0] = uint16_t(packed & 0xFFFFu);
    m_LightmapIndices[1] = uint16_t(packed >> 16);
}

void DetailRenderer::SetLightmapScaleOffsets(const Vector4f& baked, const Vector4f& realtime)
{
    m_LightmapST[0] = baked;
    m_LightmapST[1] = realtime;
}

DetailRenderPatch& DetailRenderer::GetPatch(int x, int y, int renderMode, float density)
{
    // Unique only for one grid width: with 16 patches a side, x = 3 and y = 2 give 35. Render
    // therefore empties the cache before it changes m_PatchCount.
    const int key = x + y * m_PatchCount;
    DetailRenderPatch& entry = m_PatchCache[renderMode][key];
    if (!entry.initialized)
    {
        TerrainData* data = GetTerrainData();
        // Runs once per entry, so density and terrain size count only at this moment and a cached
        // mesh keeps the values it was built with.
        entry.mesh = data != nullptr
                         ? data->GetDetailDatabase().CreatePatchMesh(x, y, m_TerrainSize, renderMode, density)
                         : nullptr;
        entry.x = x;
        entry.y = y;
        entry.initialized = true;
        // A null mesh is remembered as well, so a patch with nothing for this mode is not built
        // again on each call.
        entry.empty = entry.mesh == nullptr;
    }
    entry.lastUsed = m_RenderCount;
    return entry;
}

DetailRenderView DetailRenderer::ViewOfCamera(Camera& camera)
{
    DetailRenderView view;
    view.worldToClip = camera.GetWorldToClipMatrix();
    view.renderers = &camera.GetIntermediateRenderers();
    Transform* transform =
        camera.GetGameObjectPtr() != nullptr ? camera.GetGameObjectPtr()->QueryComponentTransform() : nullptr;
    if (transform == nullptr)
    {
        view.position = camera.GetPosition();
        view.up = Vector3f(0, 1, 0);
        view.right = Vector3f(1, 0, 0);
        return view;
    }
    view.position = transform->GetPosition();
    // Takes world up into camera space, drops the depth part and turns it back. That leaves the
    // direction in the view plane closest to world up, so a camera roll does not tilt the axis.
    Vector3f local = transform->InverseTransformDirection(Vector3f(0, 1, 0));
    local.z = 0;
    view.up = NormalizedDetailAxis(transform->TransformDirection(local));
    const Vector3f forward = transform->TransformDirection(Vector3f(0, 0, -1));
    // For an unrotated camera the cross product of (0, 0, -1) and (0, 1, 0) is (1, 0, 0), the same
    // as the fallback above.
    view.right = NormalizedDetailAxis(Cross(forward, view.up));
    return view;
}

void DetailRenderer::Render(Camera& camera, float distance, int layer, float density, bool collect)
{
    Render(ViewOfCamera(camera), distance, layer, density, collect);
}

void DetailRenderer::Render(const DetailRenderView& view, float d, int layer, float density, bool collect)
{
    // Limits density to 0 to 1; the form of the test also turns NaN into 0.
    density = density >= 0.0f ? (density > 1.0f ? 1.0f : density) : 0.0f;
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    DetailDatabase& db = data->GetDetailDatabase();
    // The wave time is summed up step by step, so a new strength changes the pace from here on
    // without a jump in phase. It stands still while the world is not playing.
    if (Quelt::GameObject::IsWorldPlaying())
        if (Object* manager = GetManagerFromContext(ManagerContext::kTimeManager))
            m_WaveTime += static_cast<TimeManager*>(manager)->GetDeltaTime() * db.WavingGrassStrength() * 0.05f;
    // Must rise before the walk, so that entries fetched in this call carry a newer stamp than the
    // rest.
    m_RenderCount += 1;
    m_TerrainSize = data->GetHeightmap().GetSize();
    const int n = db.GetPatchCount();
    if (n <= 0)
        return;
    // The cache keys follow the grid; a new grid starts the cache again.
    if (n != m_PatchCount)
    {
        ClearCache();
        m_PatchCount = n;
    }
    // Has to come before the atlas is read and before GetPatch builds meshes, as both depend on
    // the prototypes.
    db.RefreshPrototypesIfDirty();
    static const FastPropertyName kMainTex("_MainTex");
    for (Quelt::Material* material : m_Materials)
        if (material != nullptr && material->HasProperty(kMainTex))
            material->SetTexture(kMainTex, db.GetAtlasTexture());

    // Camera position relative to the terrain, the space in which the patch meshes and their
    // bounds are stored.
    const Vector3f r = view.position - m_TerrainPosition;
    const Vector3f& size = m_TerrainSize;
    const float sx = size.x != 0.0f ? size.x : 1.0f;
    const float sz = size.z != 0.0f ? size.z : 1.0f;
    // Nearest patch border to the camera. With n = 16, a width of 512 and r.x = 100 this is
    // int(3.625) = 3.
    const int cx = DetailFloorToInt(float(n) * r.x / sx + 0.5f);
    const int cz = DetailFloorToInt(float(n) * r.z / sz + 0.5f);
    // The extra patch makes up for rounding the centre. With n = 16, width 512 and d = 80, 2.5
    // rounds up to 3 and the radius is 4, so centre 3 spans -1 to 7, clamped to 0 to 7.
    const int rx = int(std::ceil(float(n) * d / sx) + 1);
    const int rz = int(std::ceil(float(n) * d / sz) + 1);
    const int minX = ClampPatchIndex(cx - rx, 0, n - 1), maxX = ClampPatchIndex(cx + rx, 0, n - 1);
    const int minZ = ClampPatchIndex(cz - rz, 0, n - 1), maxZ = ClampPatchIndex(cz + rz, 0, n - 1);

    Plane planes[6];
    ExtractProjectionPlanes(view.worldToClip, planes);
    bool takesPart[kDetailRenderModeCount] = {true, true, true};
    {
        Quelt::Material* billboard = m_Materials[kDetailRenderBillboard];
        Shader* shader = billboard != nullptr ? billboard->GetShader() : nullptr;
        // Without a supported shader, billboard patches are neither built nor tested.
        takesPart[kDetailRenderBillboard] = shader != nullptr && shader->IsSupported();
    }
    const float d2 = d * d;
    auto test = [&](DetailRenderPatch& e)
    {
        if (e.empty || e.mesh == nullptr)
        {
            e.visible = false;
            return;
        }
        const AABB& local = e.mesh->GetBounds();
        e.visible = true;
        // Measured to the nearest point of the box, so a large patch is kept while any part of its
        // box is in range. This test uses terrain space; the frustum planes are in world space,
        // hence the shifted box below.
        if (CalculateSqrDistancePointAABB(r, local) > d2)
            e.visible = false;
        else if (!IntersectAABBFrustum(AABB(local.GetCenter() + m_TerrainPosition, local.GetExtent()), planes))
            e.visible = false;
    };
    // A collecting call visits only the patches in range. Otherwise the whole grid is walked,
    // which builds every non-empty patch and merely hides the distant ones.
    const int lastX = collect ? maxX : n - 1;
    const int lastZ = collect ? maxZ : n - 1;
    for (int z = collect ? minZ : 0; z <= lastZ; ++z)
        for (int x = collect ? minX : 0; x <= lastX; ++x)
        {
            if (db.IsPatchEmpty(x, z))
                continue;
            for (int k = 0; k < kDetailRenderModeCount; ++k)
            {
                if (!takesPart[k])
                    continue;
                DetailRenderPatch& e = GetPatch(x, z, k, density);
                if (!collect && (x > maxX || z > maxZ))
                    e.visible = false;
                else
                    test(e);
            }
        }

    ShaderPropertySheet sheet(kMemTerrain);
    sheet.ReserveProperties(6);
    Matrix4x4f matrix;
    matrix.SetTranslate(m_TerrainPosition);
    // Stays 0 for a zero distance instead of dividing by it; d = 80 gives 1/6400.
    const float inverse = d2 != 0.0f ? 1.0f / d2 : 0.0f;
    for (int k = 0; k < kDetailRenderModeCount; ++k)
    {
        Quelt::Material* material = m_Materials[k];
        if (material == nullptr || view.renderers == nullptr)
            continue;
        // One sheet serves all modes in turn, so it is emptied and refilled for each; its values
        // are the same for all patches of a mode.
        sheet.Clear(true);
        sheet.SetFloat(FastPropertyName("_maxDistanceSqr"), d2);
        sheet.SetVector(FastPropertyName("_CameraPosition"), Vector4f(r.x, r.y, r.z, inverse));
        // Vertex-lit details get a wave amount of 0; the other two modes use the database's
        // setting.
        const float amount = k == kDetailRenderVertexLit ? 0.0f : db.WavingGrassAmount() * 6.0f;
        sheet.SetVector(FastPropertyName("_WaveAndDistance"),
                        Vector4f(m_WaveTime, db.WavingGrassSpeed() * 0.4f, amount, d2));
        const ColorRGBAf& tint = db.WavingGrassTint();
        sheet.SetVector(FastPropertyName("_WavingTint"), Vector4f(tint.r, tint.g, tint.b, tint.a), true);
        sheet.SetVector(FastPropertyName("_CameraRight"), Vector4f(view.right.x, view.right.y, view.right.z, 0));
        sheet.SetVector(FastPropertyName("_CameraUp"), Vector4f(view.up.x, view.up.y, view.up.z, 0));
        sheet.ComputeHash();
        for (auto& [key, e] : m_PatchCache[k])
        {
            (void)key;
            if (!e.visible || e.mesh == nullptr)
                continue;
            // The matrix only translates, as scale and rotation are already baked into the
            // vertices.
            IntermediateRenderer* renderer = AddMeshIntermediateRenderer(
                matrix, e.mesh, PPtr<Quelt::Material>(material), layer, 0, true, 0, view.renderers);
            if (renderer == nullptr)
                continue;
            renderer->CopyCustomPropertiesFrom(sheet);
            for (int type = 0; type < 2; ++type)
            {
                const uint16_t index = m_LightmapIndices[type];
                renderer->SetLightmapIndexIntNoDirty(index == 0xFFFF ? -1 : int(index), LightmapType(type));
                renderer->SetLightmapSTNoDirty(m_LightmapST[type], LightmapType(type));
            }
        }
    }

    if (collect)
        for (PatchMap& map : m_PatchCache)
            for (PatchMap::iterator it = map.begin(); it != map.end();)
            {
                PatchMap::iterator next = std::next(it);
                // An older stamp means GetPatch was not asked for the entry in this call. If the
                // range moves from columns 0 to 7 to columns 1 to 8, column 0 goes. Hidden patches
                // within range keep their meshes.
                if (it->second.lastUsed < m_RenderCount)
                    Erase(map, it);
                it = next;
            }
}
