#pragma once
// Mesh: the mesh asset. This holds what the object model needs of it: its
// blend shapes, bone data, collision data, the users it notifies, and the
// owner it was made for as a private instance. Owns its arrays (those that
// own their storage) and the channel names' references; does not own its
// users. Main thread, as Object.

#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Utilities/RefCountedString.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

#include <cstdint>
#include <vector>

struct BlendShapeVertex
{
    Vector3f vertex;
    Vector3f normal;
    Vector3f tangent;
    uint32_t index = 0;
};

struct BlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;
};

struct BlendShapeChannel
{
    RefCountedString name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;
};

// Members are released in reverse order: full weights, channels (each name
// released once), shapes, vertices.
struct BlendShapeData
{
    dynamic_array<BlendShapeVertex> vertices;
    dynamic_array<BlendShape> shapes;
    std::vector<BlendShapeChannel> channels;
    dynamic_array<float> fullWeights;

    BlendShapeData() = default;
    ~BlendShapeData();
    BlendShapeData(const BlendShapeData&) = default;
    BlendShapeData& operator=(const BlendShapeData&) = default;
};

// The physics meshes cooked from a mesh, shared with the physics module.
struct CollisionMeshData
{
    void* cookedMeshes = nullptr;
    void (*release)(void* cookedMeshes) = nullptr;

    ~CollisionMeshData() { Cleanup(); }
    void Cleanup()
    {
        if (cookedMeshes != nullptr && release != nullptr)
            release(cookedMeshes);
        cookedMeshes = nullptr;
    }
};

typedef ListNode<Object> MeshUserNode;
typedef List<MeshUserNode> MeshUserList;

class Mesh : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(Mesh, NamedObject, ClassIDType(43), "Mesh")
public:
    Mesh(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Mesh() override;

    // Tells the users that the mesh is gone and unlinks them, then releases
    // the shared data.
    void MainThreadCleanup() override;
    // Releases the cooked physics meshes.
    void ThreadedCleanup();

    // Null for a shared mesh (owner 0) and for an owner that is gone and can
    // not be read again.
    Object* GetOwner() const;
    void SetOwner(int ownerInstanceID) { m_Owner.SetInstanceID(ownerInstanceID); }

    BlendShapeData& GetBlendShapeData() { return m_Shapes; }
    dynamic_array<uint32_t>& GetBoneNameHashes() { return m_BoneNameHashes; }
    dynamic_array<AABB>& GetCachedBonesBounds() { return m_CachedBonesAABB; }
    CollisionMeshData& GetCollisionMeshData() { return m_CollisionMesh; }
    MeshUserList& GetObjectUsers() { return m_ObjectUsers; }
    MeshUserList& GetIntermediateUsers() { return m_IntermediateUsers; }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

private:
    BlendShapeData m_Shapes;
    dynamic_array<uint32_t> m_BoneNameHashes;
    dynamic_array<AABB> m_CachedBonesAABB;
    CollisionMeshData m_CollisionMesh;
    MeshUserList m_ObjectUsers;
    MeshUserList m_IntermediateUsers;
    PPtr<Object> m_Owner;
};
