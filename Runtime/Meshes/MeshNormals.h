#pragma once
// Normal and tangent kernels shared by mesh editing and skinning: vertex
// normals from triangles, and normals and tangents carried through a
// matrix. Pure functions over the caller's strided arrays: any thread.

#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Meshes/StrideIterator.h"

#include <cstddef>
#include <cstdint>

class Matrix3x3f;

// Area-weighted smooth normals of vertexCount vertices: each triangle adds
// its unnormalised face normal to its three vertices, then every non-zero
// sum is normalised. Triangles naming a vertex at or past vertexCount are
// skipped.
void CalculateVertexNormals(StrideIterator<Vector3f> positions, const uint32_t* indices, size_t vertexCount,
                            size_t triangleCount, StrideIterator<Vector3f> normals);

// out = normalised (matrix x n), the zero vector below a length of 0.00001.
void TransformAndNormalizeNormals(const Matrix3x3f& matrix, StrideIterator<Vector3f> begin,
                                  StrideIterator<Vector3f> end, StrideIterator<Vector3f> out);
// The same for x, y and z; w is copied.
void TransformAndNormalizeTangents(const Matrix3x3f& matrix, StrideIterator<Vector4f> begin,
                                   StrideIterator<Vector4f> end, StrideIterator<Vector4f> out);
