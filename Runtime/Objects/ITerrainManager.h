#pragma once
// The terrain module's operations that the rest of the engine calls, in
// slot order. The module installs one object (SetITerrainManager); null
// without the module. Main thread only.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3f.h"

#include <cstddef>
#include <cstdint>

class Camera;
class Heightmap;
class LODGroupManager;
class Mesh;
class Object;
class Terrain;
class TerrainData;
class CullResults;
namespace ShaderLang
{
struct FastPropertyName;
}
namespace PhysicsKit
{
class HeightField;
}
namespace Quelt
{
class GameObject;
class Material;
} // namespace Quelt

// A node of the active terrain list (the sentinel's terrain is null).
struct TerrainListNode
{
    TerrainListNode* prev = this;
    TerrainListNode* next = this;
    Terrain* terrain = nullptr;
};

class ITerrainManager
{
public:
    virtual ~ITerrainManager() {}
    virtual PhysicsKit::HeightField* GetPhysicsHeightfield(Heightmap& heightmap) = 0;
    virtual Vector3f GetHeightmapSize(const Heightmap& heightmap) = 0;
    // False for an object that is not a TerrainData, a size that is not
    // positive, or a position outside the terrain's rectangle.
    virtual bool GetInterpolatedHeight(const Object* object, const Vector3f& terrainPosition, const Vector3f& position,
                                       float& height) = 0;
    virtual void CullAllTerrains(Camera& camera, uint32_t layerCullingMask) = 0;
    virtual void ClearTerrainLightmapAssignments() = 0;
    virtual void AddTerrain(Terrain& terrain) = 0;
    virtual void RemoveTerrain(Terrain& terrain) = 0;
    virtual Terrain* GetActiveTerrain() = 0;
    // The sentinel of the list, in the order of addition.
    virtual const TerrainListNode& GetActiveTerrains() = 0;
    virtual void ReleaseTerrainRenderers() = 0;
    virtual void RecreateTerrainRenderers() = 0;
    virtual Quelt::Material* GetTerrainBaseMapMaterial(const Terrain& terrain) = 0;
    virtual const ShaderLang::FastPropertyName& GetMainTexPropertyName() = 0;
    virtual AABB& GetTerrainWorldBounds(AABB& out, const Terrain& terrain) = 0;
    virtual AABB& GetTerrainBounds(AABB& out, const Terrain& terrain) = 0;
    virtual Mesh* GetTerrainQuadMesh(Terrain& terrain) = 0;
    virtual void CollectTreeRenderNodes(Camera& camera, CullResults& results) = 0;
    virtual void FillTreeLODGroupManagers(Camera& camera, LODGroupManager** table, size_t count) = 0;
    virtual void OffsetLightmapIndices(uint32_t staticFirst, uint32_t staticDelta, uint32_t dynamicFirst,
                                       uint32_t dynamicDelta) = 0;
    virtual void OffsetSceneTerrainLightmapIndices(const int* objectIDs, size_t count, uint32_t staticOffset,
                                                   uint32_t dynamicOffset) = 0;
    virtual Quelt::GameObject* CreateTerrainGameObject(TerrainData* data) = 0;
    virtual void ReregisterTerrainsWithData() = 0;
};

// The terrain physics module's one operation: adds a terrain collider.
class ITerrainPhysics
{
public:
    virtual ~ITerrainPhysics() {}
    virtual void CreateTerrainCollider(Quelt::GameObject& gameObject, TerrainData* data) = 0;
};
