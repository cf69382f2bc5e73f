#pragma once
// TerrainCollider (class 154): a collider whose shape is the height field
// of a TerrainData, plus static shapes for the terrain's trees (the box,
// sphere and capsule colliders of each prototype's prefab) on a g x g grid
// of static actors. Neither the field nor the trees follow the transform's
// rotation. Kept in its heightmap's collider list while it has a shape, so
// height edits rebuild it. Main thread only.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/TerrainTypes.h"

class TerrainData;

class TerrainCollider : public Collider
{
    QUELT_DECLARE_OBJECT_CLASS(TerrainCollider, Collider, ClassID(TerrainCollider), "TerrainCollider")
public:
    TerrainCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TerrainCollider() override;
    static void InitializeClass();

    void MainThreadCleanup() override;
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    bool SupportsIsTrigger() const override { return false; }
    void SetIsTrigger(bool value) override;
    bool GetIsTrigger() const override { return false; }
    void Create(const Rigidbody* ignoredBody) override;
    void ScaleChanged() override {}
    void Cleanup() override;
    void TransformChanged(int flags) override;
    ShapeFrame GetShapeWorldFrame(const Transform& transform) const override;

    void SetTerrainData(int terrainDataID);
    TerrainData* GetTerrainData() const;
    bool GetEnableTreeColliders() const { return m_EnableTreeColliders; }
    void SetEnableTreeColliders(bool value) { m_EnableTreeColliders = value; }
    const Vector3f& GetInverseHeightmapSize() const { return m_InverseHeightmapSize; }
    const dynamic_array<PhysicsKit::Actor*>& GetTreeActors() const { return m_TreeActors; }

    struct TreeShape
    {
        int classID;
        const Collider* collider;
        Matrix4x4f matrix;
        Vector3f position;
        Quaternionf rotation;
        int layer;
    };

private:
    void CreateTreeColliders();
    void CollectTreeShapes(Quelt::GameObject* prefab, std::vector<TreeShape>& out) const;
    bool AddTreeShapes(PhysicsKit::Actor& actor, const std::vector<TreeShape>& shapes, const TreeInstance& tree,
                       bool rotate, const Vector3f& size, PhysicsKit::Material* material);
    void ReleaseTreeActors();
    void UnlinkFromHeightmap();
    void UpdatePoses();
    static void Rebuild(void* owner);

    PPtr<TerrainData> m_TerrainData;
    bool m_EnableTreeColliders;
    HeightmapColliderNode m_HeightmapNode;
    dynamic_array<PhysicsKit::Actor*> m_TreeActors;
    Vector3f m_InverseHeightmapSize;
};

template <class TransferFunction> void TerrainCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    TRANSFER(m_TerrainData);
    TRANSFER(m_EnableTreeColliders);
}

void RegisterModule_TerrainPhysics();
