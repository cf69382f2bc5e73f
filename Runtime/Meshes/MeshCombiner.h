#pragma once
// Combining meshes: the vertices of a list of mesh instances concatenated
// into one target mesh (transformed when asked), the chosen sub-meshes'
// triangles gathered into one sub-mesh or one per instance, and the skin
// data concatenated so the result can still be skinned. Serves the scripts'
// Mesh.CombineMeshes and the static batching utility's two halves. Main
// thread.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector4f.h"

#include <cstdint>

class Mesh;

struct CombineInstance
{
    Mesh* mesh = nullptr;
    // Same vertex count as mesh; its channels replace the mesh's.
    Mesh* additionalVertexStreams = nullptr;
    int32_t subMeshIndex = 0;
    Matrix4x4f transform = Matrix4x4f::identity;
    // Applied to UV1 and UV2: scale x, scale y, offset x, offset y.
    Vector4f lightmapScaleOffset = Vector4f(1, 1, 0, 0);
    Vector4f realtimeLightmapScaleOffset = Vector4f(1, 1, 0, 0);
    int32_t vertexOffset = 0;
};
typedef dynamic_array<CombineInstance> CombineInstances;

// Combined indices are 16-bit: the largest combined vertex count.
inline constexpr uint32_t kMaxCombinedVertexCount = 65535;

bool IsCombineInstanceValid(const CombineInstance& instance);
// The script operation: checks and filters the instances (with their
// messages), then runs both halves on the target.
void CombineMeshes(const CombineInstances& instances, Mesh& target, bool mergeSubMeshes, bool useMatrices);
// False (logged, target unchanged) when the valid instances hold more
// vertices than 16-bit indices address.
bool CombineMeshVertices(const CombineInstances& instances, const char* name, Mesh& target, bool useMatrices);
// False (logged, target unchanged) when an index would pass 65535.
bool CombineMeshIndices(const CombineInstances& instances, Mesh& target, bool mergeSubMeshes, bool useVertexOffsets);
// Appends the instance's triangles offset by its first vertex, reversed for
// a mirroring transform; the running offset grows by its vertex count.
// Returns the number of indices written (never past out's room).
uint32_t AppendSubMeshTriangles(const CombineInstance& instance, bool useVertexOffsets, uint32_t& runningOffset,
                                uint16_t* out);

// The static batching utility's halves: a new mesh with the combined
// vertices; then the indices, one sub-mesh per instance at explicit vertex
// offsets, after which the mesh is not readable, keeps its indices and is
// awakened. Null / false when refused.
Mesh* StaticBatchingCombineVertices(const CombineInstances& instances, const char* name);
bool StaticBatchingCombineIndices(const CombineInstances& instances, Mesh& target);
