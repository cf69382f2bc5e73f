/*
 * Fills two slots with physics meshes, one of triangles and one convex, cooked on first request,
 * cooked at load, or made from bytes cooked earlier. The first two paths leave a filled slot
 * alone, while cooked bytes replace what it holds. Cleanup hands both back to the physics module.
 */
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ModuleInterfaces.h"

namespace
{
void* Cook(Mesh& mesh, bool convex)
{
    // Without a physics module the slot stays null, so a later request tries again.
    IPhysics* physics = GetIPhysics();
    if (physics == nullptr)
        return nullptr;
    return physics->CreateNxMeshFromMesh(mesh, convex, Matrix4x4f::identity, 0);
}

// Takes the slot by reference and clears it, so a second Cleanup finds nothing to release.
void Release(void*& kitObject)
{
    if (kitObject == nullptr)
        return;
    if (IPhysics* physics = GetIPhysics())
        physics->ReleaseKitObject(kitObject);
    kitObject = nullptr;
}

void* FromCookedData(bool convex, const dynamic_array<uint8_t>& bytes)
{
    IPhysics* physics = GetIPhysics();
    if (physics == nullptr)
        return nullptr;
    return physics->CreateKitMeshFromCookedData(convex, bytes.data(), bytes.size());
}
} // namespace

void* CollisionMeshData::GetSharedNxMesh(Mesh& mesh)
{
    if (m_TriangleMesh == nullptr)
        m_TriangleMesh = Cook(mesh, false);
    return m_TriangleMesh;
}

void* CollisionMeshData::GetSharedNxConvexMesh(Mesh& mesh)
{
    if (m_ConvexMesh == nullptr)
        m_ConvexMesh = Cook(mesh, true);
    return m_ConvexMesh;
}

void CollisionMeshData::AwakeFromLoadThreaded(Mesh& mesh)
{
    // The value 4 asks for the triangle mesh and 2 for the convex one, so flags of 6 cook both
    // here instead of on first request.
    if (m_TriangleMesh == nullptr && (mesh.GetMeshUsageFlags() & 4) != 0)
        m_TriangleMesh = Cook(mesh, false);
    if (m_ConvexMesh == nullptr && (mesh.GetMeshUsageFlags() & 2) != 0)
        m_ConvexMesh = Cook(mesh, true);
}

void CollisionMeshData::Cleanup()
{
    Release(m_TriangleMesh);
    Release(m_ConvexMesh);
}

void CollisionMeshData::SetFromCookedData(const dynamic_array<uint8_t>& convex, const dynamic_array<uint8_t>& triangles)
{
    // A slot that already holds a kit mesh gives it back first, so that a
    // mesh read twice leaks nothing.
    if (!convex.empty())
    {
        Release(m_ConvexMesh);
        m_ConvexMesh = FromCookedData(true, convex);
    }
    if (!triangles.empty())
    {
        Release(m_TriangleMesh);
        m_TriangleMesh = FromCookedData(false, triangles);
    }
}
