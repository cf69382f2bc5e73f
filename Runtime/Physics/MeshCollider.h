#pragma once
// MeshCollider (class 64): the shape of a mesh, as its convex hull or its
// triangles. Normally the mesh's shared cooked meshes with the transform's
// axis-aligned scale as the kit's mesh scale; a private mesh with the scale
// baked in (which this collider releases) when the scale can not be said
// that way or the mesh changed since its shared meshes were cooked. Refusals
// the kit imposes are reported by the physics manager at the next fixed
// step. Main thread only.

#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Physics/Collider.h"

class Mesh;

class MeshCollider : public Collider
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(MeshCollider, Collider, ClassID(MeshCollider), "MeshCollider")
public:
    MeshCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    // The mesh's change and delete messages.
    static void InitializeClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void SetIsTrigger(bool value) override;
    void Create(const Rigidbody* ignoredBody) override;
    void ScaleChanged() override;
    void Cleanup() override;
    void TransformChanged(int flags) override;

    void SetSharedMesh(const PPtr<Mesh>& mesh);
    const PPtr<Mesh>& GetSharedMesh() const { return m_Mesh; }
    bool GetConvex() const { return m_Convex; }
    void SetConvex(bool value);
    bool UsesSharedMesh() const { return m_UsesSharedMesh; }
    // The kit mesh (a KitObject handle) for the mesh and transform, with
    // the mesh scale to use; null without a usable mesh.
    void* GetKitMesh(Vector3f& scale);
    // The mesh changed: the next re-creation rebuilds from it.
    void MarkMeshDirty() { m_MeshDirty = true; }

private:
    void ReleaseShapeMesh(const PhysicsKit::Geometry& geometry);
    bool m_Convex;
    bool m_UsesSharedMesh;
    PPtr<Mesh> m_Mesh;
    int m_BuiltMesh;
    bool m_MeshDirty;
    // In the mesh's list of users while a shape is built from it.
    ListNode<Object> m_MeshUserNode;
};

template <class TransferFunction> void MeshCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Convex, "m_Convex", 0);
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh", 0);
}
