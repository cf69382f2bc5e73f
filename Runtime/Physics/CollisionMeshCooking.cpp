/*
 * Turns engine meshes into kit collision meshes in three stages: ExtractCollisionData gathers and
 * welds the geometry, CookMesh transforms and checks it and has the kit write cooked bytes into a
 * PhysicsMemoryStream, and MeshFromStream has the kit build a mesh from such bytes. Cooking and
 * reading use separate streams, the reader borrowing the bytes of the writer. CookMeshToBytes
 * stops after cooking so the bytes can be stored, and CreateKitMeshFromCookedBytes picks up from
 * there. Failures come back as false, null or empty bytes, and errors about a mesh end with the
 * text of GetMeshErrorContext.
 */
#include "Runtime/Physics/CollisionMeshCooking.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/TriangleStrips.h"
#include "Runtime/Meshes/VertexWelding.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/PhysicsModule.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

// Null data makes the stream own its buffer, with size as the starting capacity and nothing
// written yet. Otherwise size and capacity both equal the caller's byte count, and the bytes must
// outlive the stream.
PhysicsMemoryStream::PhysicsMemoryStream(const void* data, uint32_t size)
    : m_OwnsData(data == nullptr), m_ReadPosition(0), m_Size(0), m_Capacity(size), m_Data(nullptr)
{
    if (data != nullptr)
    {
        // The const is dropped only so that both kinds of stream share one field; write refuses
        // streams that do not own their data.
        m_Data = const_cast<uint8_t*>(static_cast<const uint8_t*>(data));
        m_Size = size;
    }
    else if (size > 0)
        m_Data = static_cast<uint8_t*>(QUELT_MALLOC_NULL(kMemFile, size));
    // After a refused allocation the capacity returns to 0, so the first write allocates afresh
    // instead of copying to null.
    if (m_OwnsData && size > 0 && m_Data == nullptr)
        m_Capacity = 0;
}

PhysicsMemoryStream::~PhysicsMemoryStream()
{
    if (m_OwnsData && m_Data != nullptr)
        QUELT_FREE(kMemFile, m_Data);
}

// Appends all count bytes or none: it returns count, or 0 with the stream unchanged.
uint32_t PhysicsMemoryStream::write(const void* source, uint32_t count)
{
    // A stream over the caller's bytes is only read.
    if (!m_OwnsData)
        return 0;
    // The sums are 64-bit, so sizes near 4 GB can not wrap past the check. Writing 1000 bytes to
    // an empty stream gives a capacity of 4096; the fifth such write would reach 5000 and grows it
    // to 8192. A single write of 5000 bytes adds 10000. The growth is never less than count, so
    // one step is enough.
    if (uint64_t(m_Size) + count >= m_Capacity)
    {
        const uint64_t grow = count <= 4096 ? 4096 : 2 * uint64_t(count);
        const uint64_t capacity = uint64_t(m_Capacity) + grow;
        if (capacity > std::numeric_limits<uint32_t>::max())
            return 0;
        // The file label, 16-byte aligned; a refused allocation writes nothing.
        uint8_t* data = static_cast<uint8_t*>(QUELT_MALLOC_NULL(kMemFile, size_t(capacity)));
        if (data == nullptr)
            return 0;
        // The old bytes are copied before their buffer is freed. A stream with nothing written may
        // still have a null buffer, which must not be passed to memcpy.
        if (m_Size > 0)
            std::memcpy(data, m_Data, m_Size);
        if (m_Data != nullptr)
            QUELT_FREE(kMemFile, m_Data);
        m_Data = data;
        m_Capacity = uint32_t(capacity);
    }
    std::memcpy(m_Data + m_Size, source, count);
    m_Size += count;
    return count;
}

// Gives at most what is left up to the capacity, which for a stream over the caller's bytes is
// their size. With 3 bytes left, a request for 10 returns 3 and the next one returns 0, so callers
// must check the result.
uint32_t PhysicsMemoryStream::read(void* destination, uint32_t count)
{
    const uint32_t left = m_Capacity - m_ReadPosition;
    if (count > left)
        count = left;
    if (count > 0)
        std::memcpy(destination, m_Data + m_ReadPosition, count);
    m_ReadPosition += count;
    return count;
}

// The numbers are the values of SubMesh::topology; ExtractCollisionData accepts 0 and 1 and uses
// the names in its refusal. The strings are literals and must not be freed.
const char* PrimitiveTypeToString(int topology)
{
    switch (topology)
    {
    case 0:
        return "Triangles";
    case 1:
        return "TriangleStrip";
    case 2:
        return "Quads";
    case 3:
        return "Lines";
    case 4:
        return "LineStrip";
    case 5:
        return "Points";
    default:
        return "Unknown type";
    }
}

namespace
{
// The names of the transforms from the root down to the game object of a
// game object or component, joined by "/"; empty for anything else.
QueltStr HierarchyPathOf(Object* object)
{
    // The class is checked before each cast, since an owner may be a game object, a component or
    // something else.
    const Quelt::GameObject* go = nullptr;
    if (object != nullptr && object->IsDerivedFrom(ClassID(GameObject)))
        go = static_cast<const Quelt::GameObject*>(object);
    else if (object != nullptr && object->IsDerivedFrom(ClassID(Component)))
        go = static_cast<const Quelt::Component*>(object)->GetGameObjectPtr();
    const Transform* transform = go != nullptr ? go->QueryComponentTransform<Transform>() : nullptr;
    // Without a transform there is no chain to climb: a game object gives its bare name.
    if (transform == nullptr)
        return go != nullptr ? QueltStr(go->GetName()) : QueltStr();
    QueltStr path;
    // Climbs from the object to the root and puts each name in front: "Child" first, then
    // "Root/Child".
    for (; transform != nullptr; transform = transform->GetParent())
    {
        const Quelt::GameObject* owner = transform->GetGameObjectPtr();
        const QueltStr name = owner != nullptr ? owner->GetName() : "";
        path = path.empty() ? name : name + "/" + path;
    }
    return path;
}
} // namespace

// Builds the tail of the error messages, for example: Scene hierarchy path "Root/Child", Mesh
// asset path "" Mesh name "Mixed". Without an owner the hierarchy part is left out.
QueltStr GetMeshErrorContext(const Mesh& mesh)
{
    // A mesh made for an object (its own copy) names that object's place.
    QueltStr context;
    const QueltStr path = HierarchyPathOf(mesh.GetOwner());
    if (!path.empty())
        context = "Scene hierarchy path \"" + path + "\", ";
    // The player knows no asset paths: their quotes stay empty.
    context += "Mesh asset path \"\"";
    context += " Mesh name \"";
    context += mesh.GetName();
    context += "\"";
    return context;
}

// On false the output arrays may be partly filled and must not be used. A mesh with no vertices is
// refused silently; the other refusals log an error.
bool ExtractCollisionData(const Mesh& mesh, dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& triangles,
                          dynamic_array<uint16_t>& vertexMap)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    if (vertexCount == 0)
        return false;
    if (!mesh.HasVertexData())
    {
        ErrorStringObject(("CollisionMeshData couldn't be created because the mesh has been marked as "
                           "non-accessible. " +
                           GetMeshErrorContext(mesh))
                              .c_str(),
                          mesh.GetInstanceID());
        return false;
    }
    // Triangle indices are 16-bit: more welded positions than they can
    // name would wrap, so such a mesh is refused below.
    positions.resize_uninitialized(vertexCount);
    mesh.ExtractVertexArray(positions.data());
    triangles.clear();
    for (uint32_t i = 0; i < mesh.GetSubMeshCount(); ++i)
    {
        const SubMesh& subMesh = mesh.GetSubMesh(i);
        const uint16_t* indices = mesh.GetSubMeshBuffer16(i);
        if (indices == nullptr)
        {
            ErrorStringObject(
                (Format("Failed getting triangles. Submesh %u has no indices. ", i) + GetMeshErrorContext(mesh))
                    .c_str(),
                mesh.GetInstanceID());
            return false;
        }
        if (subMesh.topology == 1)
            Destripify(indices, subMesh.indexCount, triangles);
        else if (subMesh.topology == 0)
        {
            for (uint32_t k = 0; k < subMesh.indexCount; ++k)
                triangles.push_back(indices[k]);
        }
        else
        {
            QueltStr message =
                Format("Failed to extract collision data: Submesh %u uses unsupported primitive type \"%s\". Please "
                       "use either \"%s\" or \"%s\".",
                       i, PrimitiveTypeToString(int(subMesh.topology)), "TriangleStrip", "Triangles");
            if (subMesh.topology == 2)
                message += " Please make sure you have unchecked \"Keep Quads\" on your model's Import Settings.";
            message += " ";
            message += GetMeshErrorContext(mesh);
            ErrorStringObject(message.c_str(), mesh.GetInstanceID());
            return false;
        }
    }
    // Checked before welding, while the indices still refer to the source vertices: with 24
    // vertices, 23 is the last valid index.
    for (uint16_t index : triangles)
        if (index >= vertexCount)
        {
            ErrorStringObject(
                ("Failed to extract collision data: an index lies past the vertices. " + GetMeshErrorContext(mesh))
                    .c_str(),
                mesh.GetInstanceID());
            return false;
        }
    // Shrinks the positions and renumbers the triangles to match. A cube with 4 vertices on each
    // face goes from 24 positions to 8 and keeps its 36 indices.
    WeldVertexArray(positions, triangles, vertexMap);
    // Counted after welding, because duplicates may bring a large mesh under the limit: 65535
    // positions pass, 65536 do not.
    if (positions.size() > 65535)
    {
        ErrorStringObject((Format("Failed to extract collision data: %u distinct positions are more than 16-bit "
                                  "triangles can index. ",
                                  unsigned(positions.size())) +
                           GetMeshErrorContext(mesh))
                              .c_str(),
                          mesh.GetInstanceID());
        return false;
    }
    return true;
}

// The arrays are locals that the descriptors only point into, so they have to live until the cook
// call returns.
bool CookMesh(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, int transformType, PhysicsMemoryStream& stream)
{
    PhysicsKit::Cooking* cooking = GetPhysicsCooking();
    if (cooking == nullptr)
        return false;
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<uint16_t> triangles(kMemTempAlloc);
    dynamic_array<uint16_t> vertexMap(kMemTempAlloc);
    if (!ExtractCollisionData(mesh, positions, triangles, vertexMap))
        return false;
    // Done in place and after welding, so each distinct position is transformed once. With type 0
    // the matrix is not looked at.
    if (transformType != 0)
        TransformPoints3x3(matrix, positions.data(), positions.data(), int(positions.size()));
    // The kit refuses such a mesh without a word, and the collider then has
    // no shape for a ray to hit: the mesh is named here.
    for (size_t i = 0; i < positions.size(); ++i)
    {
        const Vector3f& p = positions[i];
        if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
            continue;
        ErrorStringObject((Format("Failed to cook the collision mesh: position %u (%g, %g, %g) is not a finite "
                                  "number, so the collider has no shape. ",
                                  unsigned(i), double(p.x), double(p.y), double(p.z)) +
                           GetMeshErrorContext(mesh))
                              .c_str(),
                          mesh.GetInstanceID());
        return false;
    }
    static_assert(sizeof(Vector3f) == sizeof(PhysicsKit::Vec3), "positions go to the kit as they are");
    // A hull is computed from the points alone; the triangles are not handed over.
    if (convex)
    {
        PhysicsKit::ConvexMeshDesc desc;
        desc.points = reinterpret_cast<const PhysicsKit::Vec3*>(positions.data());
        desc.pointCount = uint32_t(positions.size());
        desc.flags = PhysicsKit::kConvexComputeHull;
        desc.vertexLimit = 256;
        return cooking->cookConvexMesh(desc, stream);
    }
    PhysicsKit::TriangleMeshDesc desc;
    desc.points = reinterpret_cast<const PhysicsKit::Vec3*>(positions.data());
    desc.pointCount = uint32_t(positions.size());
    desc.triangles = triangles.data();
    // Three indices make a triangle: 36 give 12. Bit 4 of transformType asks for flipped normals,
    // so type 5 flips and type 1 does not.
    desc.triangleCount = uint32_t(triangles.size() / 3);
    desc.flags = PhysicsKit::kMesh16BitIndices | ((transformType & 4) != 0 ? PhysicsKit::kMeshFlipNormals : 0u);
    desc.convexEdgeThreshold = 0.001f;
    return cooking->cookTriangleMesh(desc, stream);
}

namespace
{
// A null mesh stays null through the cast. Whoever needs the concrete type must cast the handle to
// KitObject* first and then down, as a direct cast from void* could give a wrong address.
void* MeshFromStream(bool convex, PhysicsMemoryStream& stream)
{
    PhysicsKit::Physics* physics = GetPhysicsSDK();
    if (physics == nullptr)
        return nullptr;
    // Handles are KitObject pointers, so that a release needs no kind.
    if (convex)
        return static_cast<PhysicsKit::KitObject*>(physics->createConvexMesh(stream));
    return static_cast<PhysicsKit::KitObject*>(physics->createTriangleMesh(stream));
}
} // namespace

// The second stream starts at position 0 and ends at the written size, not at the larger capacity.
// It borrows the first one's buffer, so the first must be declared earlier and destroyed later.
// The caller releases the returned mesh.
void* CreateKitMeshFromMesh(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, int transformType)
{
    PhysicsMemoryStream stream(nullptr, 0);
    if (!CookMesh(mesh, convex, matrix, transformType, stream))
        return nullptr;
    PhysicsMemoryStream reader(stream.GetData(), stream.GetSize());
    return MeshFromStream(convex, reader);
}

void CookMeshToBytes(const Mesh& mesh, bool convex, bool targetPlatform, dynamic_array<uint8_t>& bytes)
{
    PhysicsKit::Cooking* cooking = GetPhysicsCooking();
    bytes.clear();
    if (cooking == nullptr)
        return;
    // The parameters belong to the shared cooking object, so they are put back at the end, also
    // when CookMesh fails. A return added between the two setParams calls would leave the changed
    // platform in force for later cooking.
    const PhysicsKit::CookingParams kept = cooking->getParams();
    PhysicsKit::CookingParams params = kept;
    params.targetPlatform = targetPlatform ? 1 : 0;
    cooking->setParams(params);
    PhysicsMemoryStream stream(nullptr, 0);
    if (CookMesh(mesh, convex, Matrix4x4f::identity, 0, stream))
        bytes.assign(stream.GetData(), stream.GetData() + stream.GetSize());
    cooking->setParams(kept);
}

void* CreateKitMeshFromCookedBytes(bool convex, const void* data, size_t size)
{
    // Sizes past 32 bits are refused before the cast below could cut them short. These early
    // refusals log nothing; the error is for bytes that gave no mesh.
    if (data == nullptr || size == 0 || size > std::numeric_limits<uint32_t>::max())
        return nullptr;
    PhysicsMemoryStream stream(data, uint32_t(size));
    void* mesh = MeshFromStream(convex, stream);
    if (mesh == nullptr)
        ErrorString(convex ? "The stored convex collision mesh could not be read."
                           : "The stored triangle collision mesh could not be read.");
    return mesh;
}
