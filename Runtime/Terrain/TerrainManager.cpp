/*
 * Keeps the registered terrains in a circular list around a sentinel node and does their work for
 * each camera. CullAllTerrains updates each terrain's renderer set, picks detail levels, fits them
 * to the neighbours and draws. CollectTreeRenderNodes adds the trees of those sets to the cull
 * results and sizes the marks that OnCullingFinished later passes to the tree renderer. The
 * remaining methods mostly walk the same list to shift lightmap indices, release buffers or
 * register terrains again.
 */
#include "Runtime/Terrain/TerrainManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/SceneNode.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/SplatMaterials.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/SharedLightData.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace
{
// The culling callback is static and finds its manager here. The manager constructed last holds
// the place.
TerrainManager* gCullingManager = nullptr;

bool DrawsHeightmap(const Terrain& t)
{
    // Both the render flag and the terrain's own switch must be on.
    return (t.m_EditorRenderFlags & kRenderHeightmap) != 0 && t.m_DrawHeightmap;
}

bool DrawsTrees(const Terrain& t)
{
    // The comparison is made in double, where the float 0.001f is slightly above 0.001, so a
    // distance of exactly 0.001f still draws. A NaN distance does not.
    return (t.m_EditorRenderFlags & kRenderTrees) != 0 && t.m_DrawTreesAndFoliage && double(t.m_TreeDistance) > 0.001;
}

// Shifts a lightmap index unless it is one of the two reserved values; the
// result saturates below them instead of wrapping onto them.
uint16_t ShiftIndex(uint16_t index, uint32_t first, uint32_t delta, bool checkFirst)
{
    // 0xFFFE and 0xFFFF are the reserved values. With checkFirst, indices below first stay as they
    // are too.
    if (index >= 0xFFFE || (checkFirst && uint32_t(index) < first))
        return index;
    // The delta is unsigned but carries a signed shift: 0xFFFFFFFF moves the index down by one.
    // The sum is made in 64 bits so that it cannot overflow.
    const int64_t shifted = int64_t(index) + int64_t(int32_t(delta));
    // Index 3 shifted by -5 gives 0.
    if (shifted < 0)
        return 0;
    // 0xFFF0 shifted by 0x20 would be 0x10010 and becomes 0xFFFD.
    return shifted >= 0xFFFE ? uint16_t(0xFFFD) : uint16_t(shifted);
}
} // namespace

TerrainManager::TerrainManager() : m_TreeNodeMarks(kMemTerrain)
{
    // The sentinel holds no terrain. It marks the end for each walk over the list, and in an empty
    // list it is its own neighbour on both sides.
    m_Sentinel = QUELT_NEW(TerrainListNode, kMemRenderer)();
    gCullingManager = this;
    GlobalCallbacks::Get().cullingFinished.Register(&TerrainManager::OnCullingFinished);
}

TerrainManager::~TerrainManager()
{
    // Unregistered first, so that no callback can reach the marks once they are freed.
    GlobalCallbacks::Get().cullingFinished.Unregister(&TerrainManager::OnCullingFinished);
    // A manager constructed later may have taken the place, and then it must keep it.
    if (gCullingManager == this)
        gCullingManager = nullptr;
    m_TreeNodeMarks.clear_dealloc();
    for (TerrainListNode* node = m_Sentinel->next; node != m_Sentinel;)
    {
        // Read before the node is deleted. The nodes belong to the list, but the terrains do not
        // and are left alone.
        TerrainListNode* next = node->next;
        QUELT_DELETE(node, kMemRenderer);
        node = next;
    }
    QUELT_DELETE(m_Sentinel, kMemRenderer);
}

PhysicsKit::HeightField* TerrainManager::GetPhysicsHeightfield(Heightmap& heightmap)
{
    return heightmap.GetPhysicsHeightfield();
}

Vector3f TerrainManager::GetHeightmapSize(const Heightmap& heightmap)
{
    return heightmap.GetSize();
}

// Gives the world height under a position, or returns false and leaves height untouched when the
// object is no terrain data, the size is not positive or the position lies outside. The position's
// y plays no part. With a terrain at x = 100 and a size of 50, x = 125 gives u = 0.5; both borders
// count as inside.
bool TerrainManager::GetInterpolatedHeight(const Object* object, const Vector3f& terrainPosition,
                                           const Vector3f& position, float& height)
{
    if (object == nullptr || !object->IsDerivedFrom(ClassID(TerrainData)))
        return false;
    // The cast is needed because GetHeightmap is not const; the heightmap is used through a const
    // reference from here on.
    const Heightmap& heightmap = const_cast<TerrainData*>(static_cast<const TerrainData*>(object))->GetHeightmap();
    const Vector3f size = heightmap.GetSize();
    // A size of zero would give NaN, which no range test below rejects.
    if (!(size.x > 0) || !(size.z > 0))
        return false;
    const float u = (position.x - terrainPosition.x) * (1.0f / size.x);
    // Written as a negated range so that a NaN position is refused as well.
    if (!(u >= 0 && u <= 1))
        return false;
    const float v = (position.z - terrainPosition.z) * (1.0f / size.z);
    if (!(v >= 0 && v <= 1))
        return false;
    height = heightmap.GetInterpolatedHeight(u, v) + terrainPosition.y;
    return true;
}

void TerrainManager::CullAllTerrains(Camera& camera, uint32_t layerCullingMask)
{
    CullAllTerrains(camera.GetInstanceID(), camera.GetCullingMask(), layerCullingMask, camera.GetPosition(),
                    camera.GetFov(), camera.GetNear(), camera.GetScreenViewportRect().height, &camera);
}

// Works in passes over the terrains that match the layer mask: levels for all of them, then links
// between neighbours, then level fitting, then drawing. The camera may be null; heightmaps are
// still submitted then, but trees and details are skipped.
void TerrainManager::CullAllTerrains(int cameraID, uint32_t cameraCullingMask, uint32_t layerCullingMask,
                                     const Vector3f& cameraPosition, float fieldOfView, float nearClip,
                                     float pixelHeight, Camera* camera)
{
    // Holds the terrains that got a renderer set for this camera, so the later passes skip the
    // others.
    std::vector<Terrain*> culled;
    culled.reserve(m_Count);
    for (TerrainListNode* node = m_Sentinel->next; node != m_Sentinel; node = node->next)
    {
        Terrain& terrain = *node->terrain;
        Quelt::GameObject* go = terrain.GetGameObjectPtr();
        if (go == nullptr || (layerCullingMask & go->GetLayerMask()) == 0)
            continue;
        const Vector3f position = terrain.GetPosition();
        const Vector3f& last = terrain.GetLastPosition();
        // Asking for equality and negating it makes a NaN position count as moved.
        if (!(position.x == last.x && position.y == last.y && position.z == last.z))
        {
            // A terrain that moved is flushed before its renderer set is requested below, so the
            // set is not taken from the state at the old position.
            terrain.SetLastPosition(position);
            terrain.Flush();
        }
        terrain.CollectUnusedRenderers();
        terrain.ApplyPendingChanges();
        TerrainCameraRenderers* set = terrain.GetCameraRenderers(cameraID, cameraCullingMask, true);
        if (set == nullptr)
            continue;
        culled.push_back(&terrain);
        // Brings the basemap up to date before the drawing pass uses its material.
        if (TerrainData* data = terrain.GetTerrainData())
            data->GetSplatDatabase().RecalculateBasemapIfDirty();
        if (DrawsHeightmap(terrain))
        {
            // When the heightmap is the one thing the flags ask for, the basemap distance becomes
            // the largest float, so no patch lies beyond it.
            const float basemap = terrain.m_EditorRenderFlags == kRenderHeightmap ? std::numeric_limits<float>::max()
                                                                                  : terrain.m_SplatMapDistance;
            set->terrainRenderer->ComputeLOD(cameraPosition, fieldOfView, nearClip, pixelHeight,
                                             terrain.m_HeightmapMaximumLOD, terrain.m_HeightmapPixelError, basemap);
        }
    }
    // Finds a neighbour's renderer for this camera. A missing object, another class, a hidden
    // heightmap or no set for the camera all give null, which stands for no neighbour on that
    // side.
    auto rendererOf = [cameraID](int terrainID) -> TerrainRenderer*
    {
        Object* object = Object::IDToPointer(terrainID);
        if (object == nullptr || !object->IsDerivedFrom(ClassID(Terrain)))
            return nullptr;
        Terrain& neighbour = *static_cast<Terrain*>(object);
        if (!DrawsHeightmap(neighbour))
            return nullptr;
        TerrainCameraRenderers* set = neighbour.FindCameraRenderers(cameraID);
        return set != nullptr ? set->terrainRenderer : nullptr;
    };
    // Needs a pass of its own: a neighbour may come later in the list, and its renderer set might
    // not have existed during the first pass.
    for (Terrain* terrain : culled)
        if (DrawsHeightmap(*terrain))
            terrain->FindCameraRenderers(cameraID)->terrainRenderer->SetNeighbors(
                rendererOf(terrain->GetNeighborID(0)), rendererOf(terrain->GetNeighborID(1)),
                rendererOf(terrain->GetNeighborID(2)), rendererOf(terrain->GetNeighborID(3)));
    // Runs after all levels are computed and all links are set, because fitting a terrain's edge
    // depends on what its neighbours chose.
    for (Terrain* terrain : culled)
        if (DrawsHeightmap(*terrain))
            terrain->FindCameraRenderers(cameraID)->terrainRenderer->EnforceNeighbourLevels();
    std::vector<Quelt::Material*> materials;
    for (Terrain* terrain : culled)
    {
        TerrainCameraRenderers* set = terrain->FindCameraRenderers(cameraID);
        if (set == nullptr)
            continue;
        Quelt::GameObject* go = terrain->GetGameObjectPtr();
        const int layer = int(go->GetLayer());
        if (DrawsTrees(*terrain) && set->treeRenderer != nullptr && camera != nullptr)
        {
            // No light probe set registers terrains yet: trees take no probe range.
            set->treeRenderer->SetLightProbeRange(-1, 0);
            // Trees get the directional lights that apply to the terrain's layer and no other
            // kind.
            std::vector<Light*> lights = GetLightManager().GetLightsOfTypeInLayer(kLightDirectional, layer);
            set->treeRenderer->Render(*camera, lights, terrain->m_TreeDistance, terrain->m_TreeBillboardDistance,
                                      terrain->m_TreeCrossFadeLength, terrain->m_TreeMaximumFullLODCount, layer);
        }
        if (DrawsHeightmap(*terrain))
        {
            // The vector is reused, so the previous terrain's materials must go. A terrain without
            // splat materials is drawn with an empty list and a null basemap.
            materials.clear();
            Quelt::Material* basemap = nullptr;
            if (SplatMaterials* splat = terrain->GetSplatMaterials())
            {
                splat->GetMaterials(materials);
                basemap = splat->GetBasemapMaterial();
            }
            // The transform serves as probe anchor when reflection probes are in use, and is null
            // otherwise.
            Transform* anchor = terrain->m_ReflectionProbeUsage > 0 ? go->QueryComponentTransform() : nullptr;
            set->terrainRenderer->Render(camera, layer, terrain->m_CastShadows, terrain->m_ReflectionProbeUsage, anchor,
                                         materials, basemap);
        }
        // Details draw for a real camera only (its renderer list).
        if (set->detailRenderer != nullptr && camera != nullptr &&
            (terrain->m_EditorRenderFlags & kRenderDetails) != 0 && terrain->m_DrawTreesAndFoliage &&
            terrain->m_DetailObjectDistance > 0.001f)
            set->detailRenderer->Render(*camera, terrain->m_DetailObjectDistance, layer, terrain->m_DetailObjectDensity,
                                        terrain->m_CollectDetailPatches);
    }
}

// Searches all loaded terrains, not just the registered ones, and resets both lightmap slots to
// index -1 with a scale of 1 and an offset of 0.
void TerrainManager::ClearTerrainLightmapAssignments()
{
    dynamic_array<Object*> terrains(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(Terrain), terrains, false);
    for (Object* object : terrains)
    {
        // Persistent objects belong to stored assets, and this reset is meant for scene terrains.
        if (object->IsPersistent())
            continue;
        Terrain& terrain = *static_cast<Terrain*>(object);
        terrain.SetLightmapIndex(-1, 0);
        terrain.SetLightmapIndex(-1, 1);
        terrain.SetLightmapScaleOffset(Vector4f(1, 1, 0, 0), 0);
        terrain.SetLightmapScaleOffset(Vector4f(1, 1, 0, 0), 1);
    }
}

void TerrainManager::AddTerrain(Terrain& terrain)
{
    // A terrain is listed at most once; adding it again changes nothing. RemoveTerrain relies on
    // this when it stops at the first match.
    for (TerrainListNode* node = m_Sentinel->next; node != m_Sentinel; node = node->next)
        if (node->terrain == &terrain)
            return;
    if (m_Count >= 0x7ffffffe)
    {
        ErrorString("list<T> too long");
        return;
    }
    TerrainListNode* node = QUELT_NEW(TerrainListNode, kMemRenderer)();
    node->terrain = &terrain;
    // The new node goes in before the sentinel, which is the end of the list, so terrains keep the
    // order in which they were added.
    node->prev = m_Sentinel->prev;
    node->next = m_Sentinel;
    // Must run before the next line, while the sentinel's prev is still the old last node. In an
    // empty list that node is the sentinel itself, so its next is set as well.
    m_Sentinel->prev->next = node;
    m_Sentinel->prev = node;
    ++m_Count;
}

// Does nothing for a terrain that is not listed. It returns right after the delete because the
// loop could not step on from a freed node.
void TerrainManager::RemoveTerrain(Terrain& terrain)
{
    for (TerrainListNode* node = m_Sentinel->next; node != m_Sentinel; node = node->next)
        if (node->terrain == &terrain)
        {
            node->prev->next = node->next;
            node->next->prev = node->prev;
            QUELT_DELETE(node, kMemRenderer);
            --m_Count;
            return;
        }
}

// The active terrain is the one registered longest, or null when there is none.
Terrain* TerrainManager::GetActiveTerrain()
{
    return m_Count > 0 ? m_Sentinel->next->terrain : nullptr;
}

void TerrainManager::ReleaseTerrainRenderers()
{
    for (TerrainListNode* node = m_Sentinel->next; node != m_Sentinel; node = node->next)
    {
        Terrain& terrain = *node->terrain;
        // A terrain has one renderer set per camera, and each of them holds its own graphics
        // buffers.
        for (size_t i = 0; i < terrain.GetCameraRendererCount(); ++i)
            terrain.GetCameraRendererAt(i).terrainRenderer->ReleaseGfxResources();
    }
}

void TerrainManager::RecreateTerrainRenderers()
{
    // Buffers come back lazily at the next draw.
}

Quelt::Material* TerrainManager::GetTerrainBaseMapMaterial(const Terrain& terrain)
{
    return terrain.GetBasemapMaterial();
}

const ShaderLang::FastPropertyName& TerrainManager::GetMainTexPropertyName()
{
    // Built at the first call and shared by later ones.
    static ShaderLang::FastPropertyName name("_MainTex");
    return name;
}

AABB& TerrainManager::GetTerrainWorldBounds(AABB& out, const Terrain& terrain)
{
    out = terrain.GetWorldBounds();
    return out;
}

AABB& TerrainManager::GetTerrainBounds(AABB& out, const Terrain& terrain)
{
    return GetTerrainWorldBounds(out, terrain);
}

Mesh* TerrainManager::GetTerrainQuadMesh(Terrain& terrain)
{
    return terrain.GetUnitQuadMesh();
}

// Looks up the renderer sets without creating them, so terrains that CullAllTerrains gave no set
// for this camera add no nodes. The nodes are appended to what the results already hold.
void TerrainManager::CollectTreeRenderNodes(Camera& camera, CullResults& results)
{
    for (TerrainListNode* node = m_Sentinel->next; node != m_Sentinel; node = node->next)
    {
        Terrain& terrain = *node->terrain;
        if (!DrawsTrees(terrain))
            continue;
        TerrainCameraRenderers* set = terrain.FindCameraRenderers(camera.GetInstanceID());
        if (set != nullptr && set->treeRenderer != nullptr)
            set->treeRenderer->AppendCullingNodes(results.terrainNodes, results.terrainBounds);
    }
    // The size is that of the whole node array. The resize leaves the bytes undefined, so all
    // marks are set to zero afterwards.
    m_TreeNodeMarks.resize_uninitialized(results.terrainNodes.size());
    std::fill(m_TreeNodeMarks.begin(), m_TreeNodeMarks.end(), uint8_t(0));
}

// Puts each terrain's tree LOD manager into the slot given by its own index. Slots that no manager
// claims are left as the caller set them.
void TerrainManager::FillTreeLODGroupManagers(Camera& camera, LODGroupManager** table, size_t count)
{
    for (TerrainListNode* node = m_Sentinel->next; node != m_Sentinel; node = node->next)
    {
        Terrain& terrain = *node->terrain;
        if (!DrawsTrees(terrain))
            continue;
        TerrainCameraRenderers* set = terrain.FindCameraRenderers(camera.GetInstanceID());
        if (set == nullptr || set->treeRenderer == nullptr)
            continue;
        LODGroupManager* manager = set->treeRenderer->GetLODGroupManager();
        const int index = manager->GetManagerIndex();
        // The sign is tested first, since a negative index would turn into a huge size_t.
        if (index >= 0 && size_t(index) < count)
            table[index] = manager;
    }
}

// The low half of the packed value is the static index, the high half the dynamic one, and each
// has its own threshold. With staticFirst 2, staticDelta 10 and dynamicFirst 6, 0x00050003 becomes
// 0x0005000D: 3 moves to 13 while 5 is below 6 and stays.
void TerrainManager::OffsetLightmapIndices(uint32_t staticFirst, uint32_t staticDelta, uint32_t dynamicFirst,
                                           uint32_t dynamicDelta)
{
    for (TerrainListNode* node = m_Sentinel->next; node != m_Sentinel; node = node->next)
    {
        Terrain& terrain = *node->terrain;
        const uint32_t packed = terrain.GetLightmapIndices();
        const uint16_t b = ShiftIndex(uint16_t(packed & 0xFFFF), staticFirst, staticDelta, true);
        const uint16_t r = ShiftIndex(uint16_t(packed >> 16), dynamicFirst, dynamicDelta, true);
        terrain.SetLightmapIndices(uint32_t(b) | (uint32_t(r) << 16));
    }
}

// Shifts just the terrains among the given objects, registered or not. IDs that do not resolve or
// belong to another class are skipped.
void TerrainManager::OffsetSceneTerrainLightmapIndices(const int* objectIDs, size_t count, uint32_t staticOffset,
                                                       uint32_t dynamicOffset)
{
    for (size_t i = 0; i < count; ++i)
    {
        Object* object = Object::IDToPointer(objectIDs[i]);
        if (object == nullptr || !object->IsDerivedFrom(ClassID(Terrain)))
            continue;
        Terrain& terrain = *static_cast<Terrain*>(object);
        const uint32_t packed = terrain.GetLightmapIndices();
        // No threshold here: each index that is not reserved moves by the offset.
        const uint16_t b = ShiftIndex(uint16_t(packed & 0xFFFF), 0, staticOffset, false);
        const uint16_t r = ShiftIndex(uint16_t(packed >> 16), 0, dynamicOffset, false);
        terrain.SetLightmapIndices(uint32_t(b) | (uint32_t(r) << 16));
    }
}

// Accepts null data: the terrain then refers to ID 0 and the collider is created without data.
// Without a terrain physics module there is no collider.
Quelt::GameObject* TerrainManager::CreateTerrainGameObject(TerrainData* data)
{
    Quelt::GameObject& go = CreateGameObjectWithComponents("Terrain", "Transform", "Terrain", nullptr);
    if (Terrain* terrain = go.QueryComponent<Terrain>())
        terrain->SetTerrainData(data != nullptr ? data->GetInstanceID() : 0);
    if (ITerrainPhysics* physics = GetITerrainPhysics())
        physics->CreateTerrainCollider(go, data);
    return &go;
}

void TerrainManager::ReregisterTerrainsWithData()
{
    // Works from a copy, because registering again goes through the list, and RemoveTerrain
    // deletes the node that a direct walk would be standing on.
    std::vector<Terrain*> terrains;
    for (TerrainListNode* node = m_Sentinel->next; node != m_Sentinel; node = node->next)
        terrains.push_back(node->terrain);
    for (Terrain* terrain : terrains)
    {
        TerrainData* data = terrain->GetTerrainData();
        // Picks the terrains whose data has no entry for their game object; taking them out and
        // adding them again renews the registration.
        if (data != nullptr && !data->HasUser(terrain->GetGameObjectPtr()))
        {
            terrain->RemoveFromManager();
            terrain->AddToManager();
        }
    }
}

void TerrainManager::OnCullingFinished(const IndexList* lists, const RendererCullData* groups)
{
    // The manager may be gone, or the callback may come without lists; there is nothing to mark in
    // either case.
    TerrainManager* manager = gCullingManager;
    if (manager == nullptr || lists == nullptr || groups == nullptr)
        return;
    const IndexList& visible = lists[kTreeRenderers];
    const RendererCullData& trees = groups[kTreeRenderers];
    // The marks cover the node array the indices refer to, whatever was
    // collected before.
    if (manager->m_TreeNodeMarks.size() < trees.count)
    {
        // Just the new tail is zeroed and the earlier marks survive: growing from 10 to 14 clears
        // entries 10 to 13.
        const size_t old = manager->m_TreeNodeMarks.size();
        manager->m_TreeNodeMarks.resize_uninitialized(trees.count);
        std::fill(manager->m_TreeNodeMarks.begin() + old, manager->m_TreeNodeMarks.end(), uint8_t(0));
    }
    TreeRenderer::OnTreeNodesVisible(visible, trees.nodes, manager->m_TreeNodeMarks.data(), trees.count);
}
