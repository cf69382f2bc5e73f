#pragma once
// The terrain module's ITerrainManager: the active terrain list (a doubly
// linked list in the order of addition, each terrain at most once), the
// per-camera culling of every active terrain, the queries the engine asks
// of terrains and the tree node marks of the culling hook. Created by the
// module's set-up and destroyed by its clean-up. Main thread only.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/ITerrainManager.h"

class IndexList;
struct RendererCullData;

class TerrainManager final : public ITerrainManager
{
public:
    TerrainManager();
    ~TerrainManager() override;
    TerrainManager(const TerrainManager&) = delete;
    TerrainManager& operator=(const TerrainManager&) = delete;

    PhysicsKit::HeightField* GetPhysicsHeightfield(Heightmap& heightmap) override;
    Vector3f GetHeightmapSize(const Heightmap& heightmap) override;
    bool GetInterpolatedHeight(const Object* object, const Vector3f& terrainPosition, const Vector3f& position,
                               float& height) override;
    void CullAllTerrains(Camera& camera, uint32_t layerCullingMask) override;
    void ClearTerrainLightmapAssignments() override;
    void AddTerrain(Terrain& terrain) override;
    void RemoveTerrain(Terrain& terrain) override;
    Terrain* GetActiveTerrain() override;
    const TerrainListNode& GetActiveTerrains() override { return *m_Sentinel; }
    void ReleaseTerrainRenderers() override;
    void RecreateTerrainRenderers() override;
    Quelt::Material* GetTerrainBaseMapMaterial(const Terrain& terrain) override;
    const ShaderLang::FastPropertyName& GetMainTexPropertyName() override;
    AABB& GetTerrainWorldBounds(AABB& out, const Terrain& terrain) override;
    AABB& GetTerrainBounds(AABB& out, const Terrain& terrain) override;
    Mesh* GetTerrainQuadMesh(Terrain& terrain) override;
    void CollectTreeRenderNodes(Camera& camera, CullResults& results) override;
    void FillTreeLODGroupManagers(Camera& camera, LODGroupManager** table, size_t count) override;
    void OffsetLightmapIndices(uint32_t staticFirst, uint32_t staticDelta, uint32_t dynamicFirst,
                               uint32_t dynamicDelta) override;
    void OffsetSceneTerrainLightmapIndices(const int* objectIDs, size_t count, uint32_t staticOffset,
                                           uint32_t dynamicOffset) override;
    Quelt::GameObject* CreateTerrainGameObject(TerrainData* data) override;
    void ReregisterTerrainsWithData() override;

    // The culling step with the camera's values given, for callers without
    // a camera component (the identity, mask, position, field of view in
    // degrees, near plane and pixel height). No renderers are issued.
    void CullAllTerrains(int cameraID, uint32_t cameraCullingMask, uint32_t layerCullingMask, const Vector3f& position,
                         float fieldOfView, float nearClip, float pixelHeight, Camera* camera);
    size_t GetActiveTerrainCount() const { return m_Count; }
    const dynamic_array<uint8_t>& GetTreeNodeMarks() const { return m_TreeNodeMarks; }
    static void OnCullingFinished(const IndexList* lists, const RendererCullData* groups);

private:
    TerrainListNode* m_Sentinel;
    size_t m_Count = 0;
    dynamic_array<uint8_t> m_TreeNodeMarks;
};
