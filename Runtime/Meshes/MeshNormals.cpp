/*
 * Turns triangles into smooth vertex normals, and carries existing normals and tangents through a
 * matrix. CalculateVertexNormals clears, accumulates and normalises straight in the output array,
 * so that array must not overlap the positions it is still reading. Both transform loops share one
 * helper, which decides when a result is too short to normalise. Nothing is kept between calls.
 */
#include "Runtime/Meshes/MeshNormals.h"

#include "Runtime/Core/Math/Matrix3x3f.h"

#include <cmath>

void CalculateVertexNormals(StrideIterator<Vector3f> positions, const uint32_t* indices, size_t vertexCount,
                            size_t triangleCount, StrideIterator<Vector3f> normals)
{
    for (size_t v = 0; v < vertexCount; ++v)
        normals[v] = Vector3f::zero;
    for (size_t t = 0; t < triangleCount; ++t)
    {
        const uint32_t i0 = indices[3 * t], i1 = indices[3 * t + 1], i2 = indices[3 * t + 2];
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount)
            continue;
        const Vector3f p0 = positions[i0];
        // The cross product's length is twice the triangle's area, which gives the weighting: a
        // right angle with legs 2 and 3 adds a vector of length 6.
        const Vector3f n = Cross(positions[i1] - p0, positions[i2] - p0);
        normals[i0] += n;
        normals[i1] += n;
        normals[i2] += n;
    }
    for (size_t v = 0; v < vertexCount; ++v)
    {
        const float s = SqrMagnitude(normals[v]);
        if (s != 0.0f)
            normals[v] *= 1.0f / std::sqrt(s);
    }
}

namespace
{
Vector3f TransformAndNormalize(const Matrix3x3f& matrix, const Vector3f& v)
{
    const Vector3f n = matrix.MultiplyVector3(v);
    const float length = Magnitude(n);
    return length > 0.00001f ? n / length : Vector3f::zero;
}
} // namespace

void TransformAndNormalizeNormals(const Matrix3x3f& matrix, StrideIterator<Vector3f> begin,
                                  StrideIterator<Vector3f> end, StrideIterator<Vector3f> out)
{
    for (; begin != end; ++begin, ++out)
        *out = TransformAndNormalize(matrix, *begin);
}

void TransformAndNormalizeTangents(const Matrix3x3f& matrix, StrideIterator<Vector4f> begin,
                                   StrideIterator<Vector4f> end, StrideIterator<Vector4f> out)
{
    for (; begin != end; ++begin, ++out)
    {
        // Read in full before the write, so out may equal begin.
        const Vector4f t = *begin;
        const Vector3f n = TransformAndNormalize(matrix, Vector3f(t.x, t.y, t.z));
        *out = Vector4f(n, t.w);
    }
}
