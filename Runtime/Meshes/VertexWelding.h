#pragma once
// WeldVertexArray: merges vertices at the same position (and, with skin
// data, the same bone influences), compacting the arrays in place, rewriting
// the 16-bit indices and giving the old-to-new vertex table. Pure function
// of its arguments; any thread.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Meshes/Mesh.h"

#include <cstdint>

// Vertex numbers are 16-bit: more vertices than that are left as they are.
inline constexpr size_t kMaxWeldVertexCount = 65536;

// True when a vertex was merged. False when all are distinct (remap is
// then the identity) or when there are more than kMaxWeldVertexCount
// vertices (nothing changed, remap empty). Influences are empty or one per
// vertex; a weight difference of up to 1e-6 still matches.
bool WeldVertexArray(dynamic_array<Vector3f>& vertices, dynamic_array<BoneInfluence>& boneInfluences,
                     dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap);
bool WeldVertexArray(dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices,
                     dynamic_array<uint16_t>& remap);
