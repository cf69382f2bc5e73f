#pragma once
// Engine meshes as kit collision meshes: the welded positions and 16-bit
// triangle list of a mesh, cooked into the kit's bytes through a memory
// stream, and kit meshes made from those bytes. Nothing is cached here; the
// mesh's collision data and the mesh colliders keep what they cook. Any
// thread that may read the mesh (the loading thread at load time).

#include "Compat/PhysicsKit/PhysicsKit.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Utilities/QueltStr.h"

class Mesh;

// The engine's byte stream for cooked data: over the caller's bytes (read
// only, not owned) or over its own buffer, which grows as it is written.
class PhysicsMemoryStream : public PhysicsKit::OutputStream, public PhysicsKit::InputStream
{
public:
    // data null: an own buffer of that capacity; otherwise the caller's bytes.
    PhysicsMemoryStream(const void* data, uint32_t size);
    ~PhysicsMemoryStream() override;
    PhysicsMemoryStream(const PhysicsMemoryStream&) = delete;
    PhysicsMemoryStream& operator=(const PhysicsMemoryStream&) = delete;

    uint32_t write(const void* source, uint32_t count) override;
    uint32_t read(void* destination, uint32_t count) override;

    const uint8_t* GetData() const { return m_Data; }
    uint32_t GetSize() const { return m_Size; }
    uint32_t GetCapacity() const { return m_Capacity; }

private:
    bool m_OwnsData;
    uint32_t m_ReadPosition;
    uint32_t m_Size;
    uint32_t m_Capacity;
    uint8_t* m_Data;
};

// Positions welded (each distinct one once), triangles of every submesh
// (strips unrolled), and for each source vertex its welded index. False,
// with the error logged, for a mesh that can not give them.
bool ExtractCollisionData(const Mesh& mesh, dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& triangles,
                          dynamic_array<uint16_t>& vertexMap);
// Extracts, transforms by the matrix's 3x3 part when transformType is not
// 0, and cooks into the stream.
bool CookMesh(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, int transformType, PhysicsMemoryStream& stream);
// The kit mesh cooked from the mesh: a ConvexMesh* or TriangleMesh*, or null.
void* CreateKitMeshFromMesh(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, int transformType);
// The cooked bytes of the untransformed mesh, or empty.
void CookMeshToBytes(const Mesh& mesh, bool convex, bool targetPlatform, dynamic_array<uint8_t>& bytes);
// A kit mesh read from stored cooked bytes; null (with an error) for bytes
// the kit refuses.
void* CreateKitMeshFromCookedBytes(bool convex, const void* data, size_t size);

QueltStr GetMeshErrorContext(const Mesh& mesh);
const char* PrimitiveTypeToString(int topology);
