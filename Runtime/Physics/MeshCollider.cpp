/*
 * Turns a mesh asset into a physics shape and rebuilds it when the mesh, the convex setting or the
 * transform calls for it. Create drops the old shape, gets a kit mesh and a scale from GetKitMesh,
 * and passes a geometry to the base class's FinishCreate. GetKitMesh also sets m_UsesSharedMesh,
 * which says who owns that kit mesh; ReleaseShapeMesh reads it, so a release must follow its own
 * fetch before another one happens. m_BuiltMesh and m_MeshDirty tell whether the last build is
 * still current.
 */
#include "Runtime/Physics/MeshCollider.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

#include <cmath>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(MeshCollider)

namespace
{
const char kConcaveTrigger[] = "Triggers on concave MeshColliders are not supported";
const char kNonKinematic[] =
    "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Quelt 5.\nIf you want to use a "
    "non-convex mesh either make the Rigidbody kinematic or remove the Rigidbody component.";
const char kConcaveTriggerDeferred[] =
    "Non-convex MeshCollider cannot be used as a trigger in Quelt 5.\nIf you want to use this mesh as a trigger you "
    "have to make the MeshCollider convex.";

// Kit meshes travel as void* made from a KitObject pointer, so they are cast back to that type
// first; callers then downcast to the convex or triangle class.
PhysicsKit::KitObject* Handle(void* kitMesh)
{
    return static_cast<PhysicsKit::KitObject*>(kitMesh);
}
} // namespace

// Starting dirty keeps the first SetSharedMesh from being skipped, even for a null mesh, whose id
// 0 equals the initial m_BuiltMesh.
MeshCollider::MeshCollider(MemLabelIdentifier label, ObjectCreationMode mode)
    : Collider(label, mode), m_Convex(false), m_UsesSharedMesh(false), m_BuiltMesh(0), m_MeshDirty(true),
      m_MeshUserNode(this)
{
}

void MeshCollider::InitializeClass()
{
    Quelt::GameObject::RegisterMessageHandler(
        ClassID(MeshCollider), kDidModifyMesh,
        [](Object* receiver, int, MessageData&) { static_cast<MeshCollider*>(receiver)->MarkMeshDirty(); }, 0);
    // The mesh unlinks the node itself while it is cleaned up.
    Quelt::GameObject::RegisterMessageHandler(
        ClassID(MeshCollider), kDidDeleteMesh,
        [](Object* receiver, int, MessageData&) { static_cast<MeshCollider*>(receiver)->Cleanup(); }, ClassID(Mesh));
}

void MeshCollider::Reset()
{
    Super::Reset();
    // A collider added beside a filter takes the filter's mesh.
    if (m_Mesh.GetInstanceID() == 0)
        if (const MeshFilter* filter = QueryComponent<MeshFilter>())
        {
            const PPtr<Mesh> mesh = filter->GetSharedMesh();
            // m_Mesh is still null here, so this passes only if the filter has a mesh.
            if (mesh.GetInstanceID() != m_Mesh.GetInstanceID())
            {
                m_Mesh = mesh;
                if (IsActive() && m_Enabled)
                    Create(nullptr);
            }
        }
    m_Convex = false;
    m_MeshDirty = true;
}

void MeshCollider::MainThreadCleanup()
{
    // The list node is a member and a queued message refers to this collider, so both must go
    // before the object does.
    m_MeshUserNode.RemoveFromList();
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->DropDeferredMeshMessage(this);
    Super::MainThreadCleanup();
}

// Loading writes m_Convex and m_Mesh without the setters, so an existing shape is compared with
// them here.
void MeshCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (m_Shape != nullptr)
    {
        const bool shapeConvex = m_Shape->getGeometry().type == PhysicsKit::kGeometryConvexMesh;
        if (shapeConvex != m_Convex)
            SetConvex(m_Convex);
        // SetConvex may have rebuilt the shape already, which makes this test fail and avoids a
        // second build, or may have left none.
        if (m_Shape != nullptr && (m_Mesh.GetInstanceID() != m_BuiltMesh || m_MeshDirty) && IsActive())
            Create(nullptr);
    }
    Super::AwakeFromLoad(mode);
}

void MeshCollider::SetIsTrigger(bool value)
{
    if (value && !m_Convex)
    {
        ErrorStringObject(kConcaveTrigger, GetInstanceID());
        return;
    }
    Super::SetIsTrigger(value);
}

void MeshCollider::SetSharedMesh(const PPtr<Mesh>& mesh)
{
    if (mesh.GetInstanceID() == m_BuiltMesh && !m_MeshDirty)
        return;
    m_Mesh = mesh;
    // A disabled collider gets no shape: it would collide.
    if (IsActive() && m_Enabled)
        Create(nullptr);
}

void MeshCollider::SetConvex(bool value)
{
    if (m_IsTrigger && !value)
    {
        ErrorStringObject(kConcaveTrigger, GetInstanceID());
        return;
    }
    // There is no early return for an unchanged value: AwakeFromLoad passes m_Convex itself and
    // relies on the rebuild.
    m_Convex = value;
    if (IsActive() && m_Enabled)
        Create(nullptr);
}

void* MeshCollider::GetKitMesh(Vector3f& scale)
{
    Mesh* mesh = m_Mesh;
    if (mesh == nullptr || mesh->GetVertexCount() == 0 || mesh->GetPrimitiveCount() == 0)
        return nullptr;
    Matrix4x4f s = Matrix4x4f::identity;
    int type = 0;
    if (GetGameObjectPtr() != nullptr)
        type = int(GetOwnTransform().CalculateTransformMatrixScaleDelta(s));
    // The kit's mesh scale can only hold three axis factors. Scale (1, 3, 1) has a positive
    // diagonal and no shear, so the shared mesh serves; (1, -1, 1) has -1 on the diagonal and must
    // be baked. Off-diagonal terms up to 0.01 are ignored.
    bool bake = false;
    if ((type & kTransformTypeNonUniformScale) != 0)
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
            {
                const float v = s.Get(row, column);
                if (row != column ? std::fabs(v) > 0.01f : v < 0.0f)
                    bake = true;
            }
    if (bake || mesh->GetCollisionMeshData().IsDirty())
    {
        m_UsesSharedMesh = false;
        // The scale is already in the baked vertices; returning it as well would apply it twice.
        scale = Vector3f(1, 1, 1);
        return CreateKitMeshFromMesh(*mesh, m_Convex, s, type);
    }
    scale = Vector3f(s.Get(0, 0), s.Get(1, 1), s.Get(2, 2));
    m_UsesSharedMesh = true;
    return m_Convex ? mesh->GetSharedPxConvexMesh() : mesh->GetSharedPxMesh();
}

void MeshCollider::ReleaseShapeMesh(const PhysicsKit::Geometry& geometry)
{
    // A shared kit mesh belongs to the Mesh, and other colliders may be using it.
    if (m_UsesSharedMesh)
        return;
    if (geometry.type == PhysicsKit::kGeometryConvexMesh && geometry.convexMesh != nullptr)
        geometry.convexMesh->release();
    if (geometry.type == PhysicsKit::kGeometryTriangleMesh && geometry.triangleMesh != nullptr)
        geometry.triangleMesh->release();
}

void MeshCollider::Create(const Rigidbody* ignoredBody)
{
    if (m_Shape != nullptr)
        Cleanup();
    // Recorded before anything can fail, so it names the mesh of the last attempt, not proof that
    // a shape exists.
    m_BuiltMesh = m_Mesh.GetInstanceID();
    Vector3f scale;
    void* kitMesh = GetKitMesh(scale);
    if (kitMesh == nullptr)
        return;
    // A refused build returns below with the node still linked and no shape, so the Cleanup above
    // does not run next time and the node must be unlinked here before it is added again.
    m_MeshUserNode.RemoveFromList();
    if (Mesh* mesh = m_Mesh)
        mesh->AddObjectUser(m_MeshUserNode);
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // A refusal queued by an earlier attempt no longer applies; this attempt queues its own if
    // needed.
    if (manager != nullptr)
        manager->DropDeferredMeshMessage(this);
    PhysicsKit::Geometry geometry;
    geometry.meshScale = ToKitVec(scale);
    if (m_Convex)
    {
        geometry.type = PhysicsKit::kGeometryConvexMesh;
        geometry.convexMesh = static_cast<PhysicsKit::ConvexMesh*>(Handle(kitMesh));
    }
    else
    {
        geometry.type = PhysicsKit::kGeometryTriangleMesh;
        geometry.triangleMesh = static_cast<PhysicsKit::TriangleMesh*>(Handle(kitMesh));
        const Rigidbody* body = FindAttachedRigidbody(ignoredBody);
        // If both reasons hold, the moving body is the one reported. A convex mesh skips these
        // checks.
        const char* refusal = body != nullptr && !body->GetIsKinematic() ? kNonKinematic
                              : m_IsTrigger                              ? kConcaveTriggerDeferred
                                                                         : nullptr;
        if (refusal != nullptr)
        {
            if (manager != nullptr)
                manager->QueueDeferredMeshMessage(refusal, this, m_Mesh);
            // No shape took this mesh, so a private one would leak without this.
            ReleaseShapeMesh(geometry);
            return;
        }
    }
    FinishCreate(geometry, ignoredBody);
    // The shape holds its own reference to a private mesh: ours goes.
    if (m_Shape == nullptr || !m_UsesSharedMesh)
        ReleaseShapeMesh(geometry);
    m_MeshDirty = false;
}

void MeshCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    Vector3f scale;
    void* kitMesh = GetKitMesh(scale);
    if (kitMesh == nullptr)
    {
        WarningStringObject("Setting scale failed, ignoring request. Please check all scaling axes are non-zero.",
                            GetInstanceID());
        // The shape keeps its previous mesh and scale.
        return;
    }
    PhysicsKit::Geometry geometry = m_Shape->getGeometry();
    if (m_Convex)
        geometry.convexMesh = static_cast<PhysicsKit::ConvexMesh*>(Handle(kitMesh));
    else
        geometry.triangleMesh = static_cast<PhysicsKit::TriangleMesh*>(Handle(kitMesh));
    geometry.meshScale = ToKitVec(scale);
    // The shape lets go of the old mesh and takes its own reference to the
    // new one; a private new mesh's cooking reference goes with it.
    m_Shape->setGeometry(geometry);
    // Must stay after setGeometry: before it, ours may be the only reference to a private mesh.
    ReleaseShapeMesh(geometry);
}

void MeshCollider::Cleanup()
{
    m_MeshUserNode.RemoveFromList();
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->DropDeferredMeshMessage(this);
    Super::Cleanup();
    m_MeshDirty = false;
}

void MeshCollider::TransformChanged(int flags)
{
    if (m_Shape == nullptr)
    {
        // Any transform change retries a build that was refused or failed, and a repeated refusal
        // is queued again. A new shape is built from the current transform, so the base handling
        // is not needed.
        if (IsActive() && m_Enabled)
            Create(nullptr);
        return;
    }
    Collider::TransformChanged(flags);
}
