/*
 * Gives each camera that draws a terrain its own ground, tree and detail renderers over one shared
 * terrain data, and holds the splat materials beside them. AddToManager makes the materials and
 * signs the game object up as a user of the data; RemoveFromManager undoes both and frees the
 * renderers. Edits to the data return through a static handler to OnTerrainDataChanged, which
 * either flushes the renderers or gathers flags that ApplyPendingChanges later spends. Renderers
 * are made on demand in GetCameraRenderers and dropped by CollectUnusedRenderers once their camera
 * is gone or idle.
 */
#include "Runtime/Terrain/Terrain.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ITerrainManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/SplatMaterials.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/Terrain/TreeRenderer.h"

#include <cstdio>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(Terrain)

namespace
{
Terrain::FrameCountFunction gFrameCount = nullptr;

// The data knows its users as game objects, so the terrain is looked up on each notice; a user
// without one is skipped.
void TerrainChangedHandler(Quelt::GameObject& user, uint32_t flags)
{
    if (Terrain* terrain = user.QueryComponent<Terrain>())
        terrain->OnTerrainDataChanged(flags);
}

const SplatShaderNames& ShadersForType(int type)
{
    return GetSplatShaderNames(type);
}
} // namespace

void Terrain::SetFrameCountFunction(FrameCountFunction function)
{
    gFrameCount = function;
}

// An installed function wins over the time manager. With neither, the frame stays 0 and renderers
// never count as idle in CollectUnusedRenderers.
int Terrain::GetFrameCount()
{
    if (gFrameCount != nullptr)
        return gFrameCount();
    Object* manager = GetManagerFromContext(ManagerContext::kTimeManager);
    return manager != nullptr ? static_cast<TimeManager*>(manager)->GetFrameCount() : 0;
}

void Terrain::InitializeClass()
{
    TerrainData::SetTerrainChangedHandler(&TerrainChangedHandler);
}

void Terrain::CleanupClass()
{
    TerrainData::SetTerrainChangedHandler(nullptr);
    TerrainRenderer::StaticDestroy();
}

// The settings come from ResetSettings, so a new terrain and a reset one share the same defaults.
Terrain::Terrain(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Registered(false), m_LastPosition(0, 0, 0), m_SplatMaterials(nullptr),
      m_QuadMesh(nullptr), m_Neighbors{0, 0, 0, 0}, m_PendingChanges(0), m_CameraRenderers(kMemDynamicArray)
{
    ResetSettings();
}

// Frees nothing held by raw pointer. RemoveFromManager must already have deleted the materials and
// renderers, and MainThreadCleanup the quad mesh.
Terrain::~Terrain() = default;

void Terrain::ResetSettings()
{
    m_HeightmapPixelError = 5;
    m_HeightmapMaximumLOD = 0;
    m_SplatMapDistance = 1000;
    m_TreeDistance = 5000;
    m_TreeBillboardDistance = 50;
    m_TreeCrossFadeLength = 5;
    m_TreeMaximumFullLODCount = 50;
    m_DetailObjectDistance = 80;
    m_DetailObjectDensity = 1;
    m_CastShadows = true;
    m_DrawHeightmap = true;
    m_DrawTreesAndFoliage = true;
    m_CollectDetailPatches = true;
    m_ReflectionProbeUsage = 1;
    m_MaterialType = 0;
    m_LegacySpecular = ColorRGBA32(127, 127, 127, 255);
    m_LegacyShininess = 0.078125f;
    // Scale 1 and offset 0 leave lightmap coordinates unchanged, also when
    // GetEffectiveRealtimeScaleOffset combines two of them.
    m_LightmapTilingOffset = Vector4f(1, 1, 0, 0);
    m_LightmapTilingOffsetDynamic = Vector4f(1, 1, 0, 0);
    // 0xFFFF means no lightmap; SetLightmapIndex stores the same value for -1.
    m_LightmapIndex = 0xFFFF;
    m_LightmapIndexDynamic = 0xFFFF;
    m_DynamicUVST = Vector4f(1, 1, 0, 0);
    m_ChunkDynamicUVST = Vector4f(1, 1, 0, 0);
    m_BakeLightProbesForTrees = true;
    m_EditorRenderFlags = kRenderAll;
    m_Neighbors[0] = m_Neighbors[1] = m_Neighbors[2] = m_Neighbors[3] = 0;
}

void Terrain::Reset()
{
    Behaviour::Reset();
    ResetSettings();
    DestroyQuadMesh();
}

void Terrain::SmartReset()
{
    Behaviour::SmartReset();
    ResetSettings();
    DestroyQuadMesh();
}

void Terrain::MainThreadCleanup()
{
    DestroyQuadMesh();
    Behaviour::MainThreadCleanup();
}

// Clears the pointer as well, so a second call does nothing and the next GetUnitQuadMesh builds a
// new mesh.
void Terrain::DestroyQuadMesh()
{
    if (m_QuadMesh != nullptr)
        DestroySingleObject(m_QuadMesh);
    m_QuadMesh = nullptr;
}

// Resolves the ID afresh on each call. An ID that leads to nothing, or to an object of another
// class, gives null, and callers treat that as a terrain without data.
TerrainData* Terrain::GetTerrainData() const
{
    Object* object = PPtrBase::Dereference(m_TerrainData.GetInstanceID());
    return object != nullptr && object->IsDerivedFrom(ClassID(TerrainData)) ? static_cast<TerrainData*>(object)
                                                                            : nullptr;
}

// Only the translation counts: rotation and scale of the transform play no part in where the
// terrain lies. Without a transform it sits at the origin.
Vector3f Terrain::GetPosition() const
{
    Quelt::GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
}

void Terrain::AddToManager()
{
    if (ITerrainManager* manager = GetITerrainManager())
        manager->AddTerrain(*this);
    // From here on SetTerrainData also moves the user entry and updates the materials.
    m_Registered = true;
    if (m_SplatMaterials == nullptr)
        m_SplatMaterials = QUELT_NEW(SplatMaterials, kMemTerrain)(
            m_TerrainData.GetInstanceID(), m_MaterialType == 3 ? m_MaterialTemplate.GetInstanceID() : 0,
            ShadersForType(m_MaterialType), m_LegacySpecular, m_LegacyShininess);
    // Being a user of the data is what brings its change notices to this terrain.
    if (TerrainData* data = GetTerrainData())
        data->AddUser(GetGameObjectPtr());
}

void Terrain::RemoveFromManager()
{
    if (ITerrainManager* manager = GetITerrainManager())
        manager->RemoveTerrain(*this);
    m_Registered = false;
    if (TerrainData* data = GetTerrainData())
        data->RemoveUser(GetGameObjectPtr());
    if (m_SplatMaterials != nullptr)
        QUELT_DELETE(m_SplatMaterials, kMemTerrain);
    m_SplatMaterials = nullptr;
    // Pointers handed out by GetCameraRenderers are dead after this.
    Flush();
}

void Terrain::SetTerrainData(int terrainDataID)
{
    if (terrainDataID == m_TerrainData.GetInstanceID())
        return;
    // An unregistered terrain has no user entry to move, so storing the ID is enough; AddToManager
    // picks it up later.
    if (m_Registered)
    {
        // This has to run before m_TerrainData changes below, because GetTerrainData resolves that
        // field and would otherwise return the new data.
        if (TerrainData* old = GetTerrainData())
            old->RemoveUser(GetGameObjectPtr());
        PPtr<TerrainData> next;
        next.SetInstanceID(terrainDataID);
        Object* object = PPtrBase::Dereference(terrainDataID);
        if (object != nullptr && object->IsDerivedFrom(ClassID(TerrainData)))
            static_cast<TerrainData*>(object)->AddUser(GetGameObjectPtr());
        if (m_SplatMaterials != nullptr)
            m_SplatMaterials->SetTerrainData(terrainDataID);
    }
    m_TerrainData.SetInstanceID(terrainDataID);
    // The existing renderers were built for the old data, so they are thrown away and made again
    // on demand.
    Flush();
}

void Terrain::AfterTerrainDataRead(int previousID)
{
    // The read stored the new reference: switch back and apply the change.
    const int next = m_TerrainData.GetInstanceID();
    // With the new ID left in place, SetTerrainData would compare it with itself and return early.
    // If the ID went from 10 to 20, putting 10 back lets it remove the user from 10 and add it to
    // 20.
    m_TerrainData.SetInstanceID(previousID);
    SetTerrainData(next);
}

void Terrain::GiveLightmapsTo(TerrainRenderer& renderer) const
{
    renderer.SetLightmapIndices(GetLightmapIndices());
    renderer.SetLightmapScaleOffsets(m_LightmapTilingOffset, GetEffectiveRealtimeScaleOffset());
}

void Terrain::GiveLightmapsTo(DetailRenderer& renderer) const
{
    renderer.SetLightmapIndices(GetLightmapIndices());
    renderer.SetLightmapScaleOffsets(m_LightmapTilingOffset, GetEffectiveRealtimeScaleOffset());
}

TerrainCameraRenderers* Terrain::GetCameraRenderers(Camera& camera, bool create)
{
    return GetCameraRenderers(camera.GetInstanceID(), camera.GetCullingMask(), create);
}

// The result points into m_CameraRenderers, so it holds only until an entry is added, collected or
// flushed.
TerrainCameraRenderers* Terrain::FindCameraRenderers(int cameraID)
{
    for (TerrainCameraRenderers& entry : m_CameraRenderers)
        if (entry.cameraID == cameraID)
            return &entry;
    return nullptr;
}

// Returns null when the camera doesn't show the terrain's layer, or when it has no renderers yet
// and either create is false or there is no data.
TerrainCameraRenderers* Terrain::GetCameraRenderers(int cameraID, uint32_t cullingMask, bool create)
{
    Quelt::GameObject* go = GetGameObjectPtr();
    const uint32_t layerMask = go != nullptr ? go->GetLayerMask() : 1u;
    // Tested before the frame is stamped, so a camera that stops showing this layer lets its
    // renderers age until they are collected. Without a game object the terrain counts as being on
    // layer 0, mask 1.
    if ((cullingMask & layerMask) == 0)
        return nullptr;
    const int frame = GetFrameCount();
    if (TerrainCameraRenderers* entry = FindCameraRenderers(cameraID))
    {
        // A lookup with create false also counts as use and keeps the entry alive.
        entry->lastUsedFrame = frame;
        return entry;
    }
    TerrainData* data = GetTerrainData();
    if (!create || data == nullptr)
        return nullptr;
    TerrainCameraRenderers entry;
    entry.cameraID = cameraID;
    entry.terrainRenderer = QUELT_NEW(TerrainRenderer, kMemTerrain)(data->GetInstanceID(), GetPosition());
    GiveLightmapsTo(*entry.terrainRenderer);
    entry.treeRenderer = QUELT_NEW(TreeRenderer, kMemTerrain)(data->GetTreeDatabase(), GetPosition());
    entry.detailRenderer = QUELT_NEW(DetailRenderer, kMemTerrain)(data->GetInstanceID(), GetPosition());
    GiveLightmapsTo(*entry.detailRenderer);
    entry.lastUsedFrame = frame;
    m_CameraRenderers.push_back(entry);
    // Adding another camera can move the array, so callers shouldn't keep this address.
    return &m_CameraRenderers.back();
}

void Terrain::DestroyEntry(TerrainCameraRenderers& entry)
{
    if (entry.terrainRenderer != nullptr)
        QUELT_DELETE(entry.terrainRenderer, kMemTerrain);
    entry.terrainRenderer = nullptr;
    if (entry.treeRenderer != nullptr)
        QUELT_DELETE(entry.treeRenderer, kMemTerrain);
    entry.treeRenderer = nullptr;
    if (entry.detailRenderer != nullptr)
    {
        // The detail renderer has to release its resources while it still exists; the other two
        // are simply deleted.
        entry.detailRenderer->ReleaseResources();
        QUELT_DELETE(entry.detailRenderer, kMemTerrain);
    }
    entry.detailRenderer = nullptr;
}

void Terrain::Flush()
{
    for (TerrainCameraRenderers& entry : m_CameraRenderers)
        DestroyEntry(entry);
    m_CameraRenderers.clear();
}

// Packs the surviving entries to the front in one sweep. If the middle one of three goes, the
// third is copied to slot 1 and the array is cut to two.
void Terrain::CollectUnusedRenderers()
{
    const int frame = GetFrameCount();
    size_t kept = 0;
    for (size_t i = 0; i < m_CameraRenderers.size(); ++i)
    {
        TerrainCameraRenderers& entry = m_CameraRenderers[i];
        Object* camera = Object::IDToPointer(entry.cameraID);
        // An entry last used in frame 50 survives frame 150, where the difference is exactly 100,
        // and goes in frame 151.
        if (camera == nullptr || frame - entry.lastUsedFrame > 100)
        {
            DestroyEntry(entry);
            continue;
        }
        m_CameraRenderers[kept++] = entry;
    }
    // Slots past the kept count hold destroyed entries or copies of moved ones, so they are cut
    // off without being destroyed again.
    m_CameraRenderers.resize_uninitialized(kept);
}

void Terrain::OnTerrainDataChanged(uint32_t flags)
{
    if ((flags & kRebuildAll) != 0)
    {
        // With no renderers left there is nothing to bring up to date; new ones are built from the
        // current data.
        Flush();
        return;
    }
    // The dirty patch flags live only while this notification runs.
    if ((flags & kDetailsChanged) != 0)
        for (TerrainCameraRenderers& entry : m_CameraRenderers)
            if (entry.detailRenderer != nullptr)
                entry.detailRenderer->RemoveDirtyPatches();
    // The other changes wait for ApplyPendingChanges. Since flags are merged, many edits of one
    // kind between two calls cost a single reload.
    m_PendingChanges |= flags;
}

void Terrain::ApplyPendingChanges()
{
    // Flushing empties the array, so the loop below has nothing to visit when the data is gone.
    if (GetTerrainData() == nullptr)
        Flush();
    const uint32_t pending = m_PendingChanges;
    for (TerrainCameraRenderers& entry : m_CameraRenderers)
    {
        // A delayed height edit refreshes only the errors here; the heavier work waits for
        // ApplyDelayedHeightmapModification.
        if ((pending & kHeightsChangedDelayed) != 0)
            entry.terrainRenderer->ReloadErrors();
        // Trees stand on the ground, so a height change reloads them just as a tree change does.
        if ((pending & (kHeightsChanged | kTreesChanged)) != 0)
            entry.treeRenderer->ReloadAllTrees();
        if ((pending & kHeightsChanged) != 0)
        {
            entry.terrainRenderer->ReloadAll();
            if (entry.detailRenderer != nullptr)
                entry.detailRenderer->ClearCache();
        }
    }
    // Runs on every call, even without pending flags, because the materials do their own check for
    // what changed.
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->Update();
    m_PendingChanges = 0;
}

// Turns the world position into a fraction of the terrain's size: with the terrain at x 100 and 60
// wide, x 130 gives u 0.5. The terrain's own y is not added to the result, so it is a height above
// the terrain's base.
float Terrain::SampleHeight(const Vector3f& worldPosition) const
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
    {
        ErrorStringObject("Terrain has no valid TerrainData!", GetInstanceID());
        return 0;
    }
    const Vector3f local = worldPosition - GetPosition();
    const Vector3f size = data->GetHeightmap().GetSize();
    // A zero size would divide into NaN; the heightmap clamps what is left.
    const float u = size.x > 0 ? local.x / size.x : 0.0f;
    const float v = size.z > 0 ? local.z / size.z : 0.0f;
    return data->GetHeightmap().GetInterpolatedHeight(u, v);
}

AABB Terrain::GetWorldBounds() const
{
    // Without data: a box of no size at the terrain's position.
    AABB box(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    if (TerrainData* data = GetTerrainData())
        box = data->GetHeightmap().GetBounds();
    // Only the centre moves; the extent stays as it is because rotation and scale are ignored.
    return AABB(box.GetCenter() + GetPosition(), box.GetExtent());
}

void Terrain::ApplyDelayedHeightmapModification()
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    std::vector<int> changed;
    data->GetHeightmap().RecomputeDelayedErrors(changed);
    // No changed patches means no delayed edit was outstanding, so trees and cached details are
    // kept.
    if (changed.empty())
        return;
    data->GetTreeDatabase().RecalculateTreePositions();
    for (TerrainCameraRenderers& entry : m_CameraRenderers)
    {
        entry.terrainRenderer->ReloadErrors();
        entry.terrainRenderer->ReloadBounds();
        if (entry.detailRenderer != nullptr)
            entry.detailRenderer->ClearCache();
    }
}

bool Terrain::AddTreeInstance(const TreeInstance& instance)
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return false;
    TreeDatabase& trees = data->GetTreeDatabase();
    // Read before the tree is added, since afterwards the list is no longer empty.
    const bool wasEmpty = trees.GetInstances().empty();
    if (!trees.AddTree(instance))
        return false;
    const Vector3f position = GetPosition();
    for (TerrainCameraRenderers& entry : m_CameraRenderers)
    {
        // A renderer made over no trees may have found no usable prototype.
        if (wasEmpty)
        {
            QUELT_DELETE(entry.treeRenderer, kMemTerrain);
            entry.treeRenderer = QUELT_NEW(TreeRenderer, kMemTerrain)(trees, position);
        }
        else
            entry.treeRenderer->InjectTree(trees.GetInstances().back());
    }
    return true;
}

int Terrain::RemoveTrees(const Vector2f& position, float radius, int prototype)
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return 0;
    const int removed = data->GetTreeDatabase().RemoveTrees(position, radius, prototype);
    // When nothing matched, the renderers keep what they have.
    if (removed > 0)
        for (TerrainCameraRenderers& entry : m_CameraRenderers)
            entry.treeRenderer->ReloadAllTrees();
    return removed;
}

// Neighbours are kept as instance IDs, with 0 for none, in the order left, top, right, bottom. The
// link is one-way: the other terrain isn't told.
void Terrain::SetNeighbors(Terrain* left, Terrain* top, Terrain* right, Terrain* bottom)
{
    m_Neighbors[0] = left != nullptr ? left->GetInstanceID() : 0;
    m_Neighbors[1] = top != nullptr ? top->GetInstanceID() : 0;
    m_Neighbors[2] = right != nullptr ? right->GetInstanceID() : 0;
    m_Neighbors[3] = bottom != nullptr ? bottom->GetInstanceID() : 0;
}

// Changes one half of the packed pair: which 0 sets the low 16 bits, any other value the high 16
// for the realtime lightmap.
void Terrain::SetLightmapIndex(int index, int which)
{
    uint32_t value;
    if (index == -1)
        value = 0xFFFF;
    else if (uint32_t(index) > 0xFFFFu)
    {
        char message[64];
        std::snprintf(message, sizeof(message), "Lightmap index must be less than %d", 65535);
        ErrorString(message);
        value = 0xFFFF;
    }
    else
        value = uint32_t(index);
    // Starting from the current pair keeps the other half. Setting index 3 for realtime while the
    // low half is 0xFFFF gives 0x0003FFFF.
    uint32_t packed = GetLightmapIndices();
    if (which == 0)
        packed = (packed & 0xFFFF0000u) | value;
    else
        packed = (packed & 0x0000FFFFu) | (value << 16);
    SetLightmapIndices(packed);
}

void Terrain::SetLightmapIndices(uint32_t packed)
{
    if (packed == GetLightmapIndices())
        return;
    m_LightmapIndex = uint16_t(packed & 0xFFFFu);
    m_LightmapIndexDynamic = uint16_t(packed >> 16);
    for (TerrainCameraRenderers& entry : m_CameraRenderers)
    {
        entry.terrainRenderer->SetLightmapIndices(packed);
        if (entry.detailRenderer != nullptr)
            entry.detailRenderer->SetLightmapIndices(packed);
    }
}

// Folds two scale and offset steps into one: m_DynamicUVST applies first, then the lightmap
// tiling. With a tiling of (0.5, 0.5, 0.25, 0) and a dynamic value of (2, 2, 0.5, 0), the result
// is (1, 1, 0.5, 0), where z is 0.5 * 0.5 + 0.25.
Vector4f Terrain::GetEffectiveRealtimeScaleOffset() const
{
    const Vector4f& l = m_LightmapTilingOffsetDynamic;
    const Vector4f& d = m_DynamicUVST;
    return Vector4f(l.x * d.x, l.y * d.y, l.x * d.z + l.z, l.y * d.w + l.w);
}

void Terrain::SetLightmapScaleOffset(const Vector4f& value, int which)
{
    Vector4f& target = which == 0 ? m_LightmapTilingOffset : m_LightmapTilingOffsetDynamic;
    if (target.x == value.x && target.y == value.y && target.z == value.z && target.w == value.w)
        return;
    target = value;
    // Renderers receive the realtime value already combined, so it is worked out again for each of
    // them after the change.
    for (TerrainCameraRenderers& entry : m_CameraRenderers)
    {
        GiveLightmapsTo(*entry.terrainRenderer);
        if (entry.detailRenderer != nullptr)
            GiveLightmapsTo(*entry.detailRenderer);
    }
}

void Terrain::SetDetailObjectDensity(float value)
{
    // NaN counts as 0, like any value below the range.
    const float clamped = value >= 0.0f ? (value > 1.0f ? 1.0f : value) : 0.0f;
    // Compared after clamping, so setting 1.5 on a density that is already 1 keeps the built
    // patches.
    if (clamped == m_DetailObjectDensity)
        return;
    m_DetailObjectDensity = clamped;
    // Patch meshes keep the density they were built with.
    for (TerrainCameraRenderers& entry : m_CameraRenderers)
        if (entry.detailRenderer != nullptr)
            entry.detailRenderer->ClearCache();
}

void Terrain::RefreshTreeInstance(int index)
{
    for (TerrainCameraRenderers& entry : m_CameraRenderers)
        entry.treeRenderer->InvalidateTree(index);
}

// Built on first use and kept; the terrain owns it, so callers must not destroy it. If the mesh
// can't be made the result is null, and the next call tries again.
Mesh* Terrain::GetUnitQuadMesh()
{
    if (m_QuadMesh != nullptr)
        return m_QuadMesh;
    Object* object = Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return nullptr;
    Mesh* mesh = static_cast<Mesh*>(object);
    mesh->Reset();
    mesh->AwakeFromLoad(kAwakeCreatedFromCode);
    mesh->SetHideFlags(61);
    // A unit square lying flat in x and z, with its texture coordinates equal to x and z.
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1)};
    const Vector2f uvs[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1)};
    mesh->SetVertices(positions, 4);
    mesh->SetUv(0, uvs, 4);
    // Both triangles share the edge from 1 to 2 and wind the same way, so they face the same side.
    const uint32_t indices[6] = {0, 1, 2, 2, 1, 3};
    mesh->SetIndices(indices, 6, 0, 0);
    m_QuadMesh = mesh;
    return mesh;
}

Quelt::Material* Terrain::GetBasemapMaterial() const
{
    if (m_SplatMaterials == nullptr)
        return nullptr;
    // The GI's meta pass may ask before the terrain's first draw made it.
    if (m_SplatMaterials->GetBasemapMaterial() == nullptr)
        m_SplatMaterials->Update();
    // Can still be null after the update, for instance without terrain data, so callers have to
    // check.
    return m_SplatMaterials->GetBasemapMaterial();
}

void Terrain::SetMaterialType(int type)
{
    if (type == m_MaterialType)
        return;
    m_MaterialType = type;
    // The template stays stored while another type is active, so going back to type 3 picks it up
    // again.
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->SetTemplateMaterial(type == 3 ? m_MaterialTemplate.GetInstanceID() : 0, ShadersForType(type));
}

void Terrain::SetMaterialTemplate(int materialID)
{
    if (materialID == m_MaterialTemplate.GetInstanceID())
        return;
    m_MaterialTemplate.SetInstanceID(materialID);
    // Under any other type the new template is only remembered, and the materials are given 0 as
    // before.
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->SetTemplateMaterial(m_MaterialType == 3 ? materialID : 0, ShadersForType(m_MaterialType));
}

// Colour and shininess reach the materials as a pair, so each of the two setters sends the other's
// current value along.
void Terrain::SetLegacySpecular(ColorRGBA32 color)
{
    m_LegacySpecular = color;
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->SetLegacySpecular(m_LegacySpecular, m_LegacyShininess);
}

void Terrain::SetLegacyShininess(float value)
{
    m_LegacyShininess = value;
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->SetLegacySpecular(m_LegacySpecular, m_LegacyShininess);
}
