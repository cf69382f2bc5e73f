/*
 * Transforms vertices into tightly packed output and rebases 16-bit indices, writing straight
 * through the caller's pointers. TransformMeshVertices resolves a mesh's channel and stream tables
 * into plain pointers, offsets and strides and hands them to TransformVertices, which picks one of
 * eight template instances for the per-vertex loop. WriteSpriteVertices and CopyRebasedIndices
 * work on their own and share no state with the rest. The destination must already have room for
 * the vertex size that the channels and flags add up to, since the writers take no capacity.
 */
#include "Runtime/GfxDevice/VertexWriters.h"

#include "Runtime/Core/Math/Matrix3x3f.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
struct Basis3
{
    // Element (row, column) is m[row + column * 3], so m[3] is row 0 of column 1.
    float m[9]; // column-major
};

Basis3 UpperBasis(const Matrix4x4f& matrix)
{
    Basis3 b;
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            b.m[row + column * 3] = matrix.Get(row, column);
    return b;
}

// Under a scale of (2, 1, 1) the inverse transpose is the diagonal (0.5, 1, 1), which keeps
// normals perpendicular to the stretched surface. Neither choice restores unit length.
Basis3 NormalBasis(const Matrix4x4f& matrix, bool inverseTranspose)
{
    if (!inverseTranspose)
        return UpperBasis(matrix);
    Matrix3x3f m(matrix);
    m.Invert();
    m.Transpose();
    Basis3 b;
    // Takes the nine floats as they lie in Matrix3x3f, so its storage order has to agree with
    // Basis3's.
    std::memcpy(b.m, &m[0], sizeof(b.m));
    return b;
}

// Vertex data is addressed by byte offsets and strides, which need not be aligned for float;
// memcpy works at any alignment.
inline void LoadFloats(const uint8_t* p, float* out, int count)
{
    std::memcpy(out, p, sizeof(float) * count);
}

inline void StoreFloats(uint8_t* p, const float* in, int count)
{
    std::memcpy(p, in, sizeof(float) * count);
}

// The template arguments settle once per call what would otherwise be tested for each vertex. A
// normal or tangent in the source wins over its fill flag, because the fill sits in the else
// branch. The order of the blocks below is the order of the output bytes, so moving one changes
// the vertex format.
template <bool kHasNormal, bool kHasTangent, bool kFill>
uint8_t* TransformVerticesOf(uint8_t* out, const Matrix4x4f& matrix, const Basis3& n, const Basis3& t, uint32_t count,
                             const uint8_t* source, int normalOffset, int tangentOffset, uint32_t stride,
                             const uint8_t* other, uint32_t otherStride, uint32_t otherWords, uint32_t flags)
{
    const float* m = matrix.m_Data;
    // With kFill false these four are false whatever flags holds, and the fill branches can be
    // dropped at compile time.
    const bool fillNormal = kFill && (flags & kTransformFillNormal) != 0;
    const bool fillColor = kFill && (flags & kTransformFillColor) != 0;
    const bool fillTexCoord = kFill && (flags & kTransformFillTexCoord) != 0;
    const bool fillTangent = kFill && (flags & kTransformFillTangent) != 0;
    for (uint32_t v = 0; v < count; ++v, source += stride)
    {
        float p[3];
        LoadFloats(source, p, 3);
        // The point's w is taken as 1, so the fourth column adds the translation; the bottom row
        // is not used and nothing is divided by w.
        const float position[3] = {
            m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12],
            m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
            m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14],
        };
        StoreFloats(out, position, 3);
        out += 12;
        if constexpr (kHasNormal)
        {
            float s[3];
            LoadFloats(source + normalOffset, s, 3);
            // Directions take the 3x3 alone, without translation, and are not normalised
            // afterwards.
            const float normal[3] = {
                n.m[0] * s[0] + n.m[3] * s[1] + n.m[6] * s[2],
                n.m[1] * s[0] + n.m[4] * s[1] + n.m[7] * s[2],
                n.m[2] * s[0] + n.m[5] * s[1] + n.m[8] * s[2],
            };
            StoreFloats(out, normal, 3);
            out += 12;
        }
        else if (fillNormal)
        {
            // Written as it stands, not turned by the matrix.
            const float normal[3] = {0.0f, 0.0f, 1.0f};
            StoreFloats(out, normal, 3);
            out += 12;
        }
        // The flag alone decides. It belongs only to a channel the copied block lacks, otherwise
        // the vertex grows by four bytes.
        if (fillColor)
        {
            std::memset(out, 0xFF, 4);
            out += 4;
        }
        if (fillTexCoord)
        {
            std::memset(out, 0, 8);
            out += 8;
        }
        // The count is also zero when there is no block to copy, so a null pointer is neither read
        // nor advanced.
        if (otherWords != 0)
        {
            std::memcpy(out, other, otherWords * 4);
            out += otherWords * 4;
            other += otherStride;
        }
        if constexpr (kHasTangent)
        {
            float s[4];
            LoadFloats(source + tangentOffset, s, 4);
            // The fourth component is by convention a sign for the bitangent, not part of the
            // direction, so it passes through unchanged.
            const float tangent[4] = {
                t.m[0] * s[0] + t.m[3] * s[1] + t.m[6] * s[2],
                t.m[1] * s[0] + t.m[4] * s[1] + t.m[7] * s[2],
                t.m[2] * s[0] + t.m[5] * s[1] + t.m[8] * s[2],
                s[3],
            };
            StoreFloats(out, tangent, 4);
            out += 16;
        }
        else if (fillTangent)
        {
            const float tangent[4] = {1.0f, 0.0f, 0.0f, 1.0f};
            StoreFloats(out, tangent, 4);
            out += 16;
        }
    }
    return out;
}

typedef uint8_t* TransformVerticesRoutine(uint8_t*, const Matrix4x4f&, const Basis3&, const Basis3&, uint32_t,
                                          const uint8_t*, int, int, uint32_t, const uint8_t*, uint32_t, uint32_t,
                                          uint32_t);

// Indexed by normal, tangent and fill bits.
TransformVerticesRoutine* const kTransformVerticesRoutines[8] = {
    &TransformVerticesOf<false, false, false>, &TransformVerticesOf<false, false, true>,
    &TransformVerticesOf<false, true, false>,  &TransformVerticesOf<false, true, true>,
    &TransformVerticesOf<true, false, false>,  &TransformVerticesOf<true, false, true>,
    &TransformVerticesOf<true, true, false>,   &TransformVerticesOf<true, true, true>,
};

// Bytes one vertex spends on the channel: two components of 4 bytes give 8.
uint32_t SpriteChannelBytes(const ChannelInfo& info)
{
    return GetChannelFormatSize(info.format) * info.dimension;
}
} // namespace

uint8_t* TransformVertices(uint8_t* destination, const Matrix4x4f& matrix, uint32_t vertexCount,
                           const uint8_t* sourcePositions, int normalOffset, int tangentOffset, uint32_t sourceStride,
                           const uint8_t* otherBytes, uint32_t otherStride, uint32_t otherByteCount, uint32_t flags)
{
    const bool hasNormal = normalOffset >= 0;
    const bool hasTangent = tangentOffset >= 0;
    // The inverse-transpose bit is left out: it is used up in choosing the basis and needs no fill
    // instance.
    const bool fill =
        (flags & (kTransformFillNormal | kTransformFillColor | kTransformFillTexCoord | kTransformFillTangent)) != 0;
    const Basis3 normalBasis = NormalBasis(matrix, (flags & kTransformNormalsInverseTranspose) != 0);
    // Tangents run along the surface, so they take the plain 3x3 even when normals take the
    // inverse transpose.
    const Basis3 tangentBasis = UpperBasis(matrix);
    // The block is copied in whole 4-byte words, so the count should be a multiple of 4; 12 bytes
    // give 3 words.
    const uint32_t otherWords = otherBytes != nullptr ? otherByteCount / 4 : 0;
    // Must match the table's order: normal and tangent without fill give 4 | 2 = 6, the entry
    // <true, true, false>.
    const int routine = (hasNormal ? 4 : 0) | (hasTangent ? 2 : 0) | (fill ? 1 : 0);
    return kTransformVerticesRoutines[routine](destination, matrix, normalBasis, tangentBasis, vertexCount,
                                               sourcePositions, normalOffset, tangentOffset, sourceStride, otherBytes,
                                               otherStride, otherWords, flags);
}

// Copies the channel and stream tables but only the pointer to the vertex bytes, so the result
// must not be used after that storage is freed or resized.
VertexBufferData GetVertexBufferData(const VertexData& vertexData)
{
    VertexBufferData data;
    for (int c = 0; c < kShaderChannelCount; ++c)
        data.channels[c] = vertexData.GetChannel(c);
    for (int s = 0; s < kVertexStreamCount; ++s)
        data.streams[s] = vertexData.GetStream(s);
    data.buffer = vertexData.GetDataPtr();
    data.bufferSize = vertexData.GetDataPtr() != nullptr ? vertexData.GetDataSize() : 0;
    data.vertexCount = vertexData.GetVertexCount();
    return data;
}

uint8_t* TransformMeshVertices(uint8_t* destination, const Matrix4x4f& matrix, const VertexBufferData& data,
                               uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask, uint32_t flags)
{
    // Comparing with the difference avoids the wrap that firstVertex + vertexCount could have, and
    // the test before it keeps the difference from going below zero. With 3 vertices, a range of 2
    // starting at 2 is refused because 2 > 1.
    if (data.buffer == nullptr || firstVertex > data.vertexCount || vertexCount > data.vertexCount - firstVertex)
        return destination;
    const StreamInfo& stream0 = data.streams[0];
    const auto present = [&](int channel)
    { return (channelMask & (1u << channel)) != 0 && data.channels[channel].dimension != 0; };
    // Both offsets are applied to stream 0's vertices, so these channels must lie in the stream
    // that holds the positions.
    const int normalOffset = present(kShaderChannelNormal) ? data.channels[kShaderChannelNormal].offset : -1;
    const int tangentOffset = present(kShaderChannelTangent) ? data.channels[kShaderChannelTangent].offset : -1;

    const uint8_t* other = nullptr;
    uint32_t otherStride = 0;
    uint32_t otherBytes = 0;
    // Gathers colour to the last texture coordinate as one block. The first channel present gives
    // the start and the stride, later ones only add their size, so the channels present must lie
    // next to each other in one stream, in channel order. A 4-byte colour and two floats make a
    // block of 12.
    for (int c = kShaderChannelColor; c <= kShaderChannelTexCoord3; ++c)
    {
        if (!present(c))
            continue;
        const ChannelInfo& info = data.channels[c];
        if (other == nullptr)
        {
            const StreamInfo& stream = data.streams[info.stream];
            // Widened before multiplying, so that a large firstVertex times the stride does not
            // wrap at 32 bits.
            other = data.buffer + stream.offset + info.offset + uint64_t(firstVertex) * stream.stride;
            otherStride = stream.stride;
        }
        otherBytes += SpriteChannelBytes(info);
    }
    // The position channel's own offset is not added: positions must come first in stream 0.
    const uint8_t* positions = data.buffer + stream0.offset + uint64_t(firstVertex) * stream0.stride;
    return TransformVertices(destination, matrix, vertexCount, positions, normalOffset, tangentOffset, stream0.stride,
                             other, otherStride, otherBytes, flags);
}

uint32_t CopyRebasedIndices(uint16_t* destination, const void* sourceIndices, uint32_t sourceByteOffset,
                            uint32_t indexCount, uint32_t firstVertex, uint32_t verticesWritten, bool stitch)
{
    const uint8_t* sourceBytes = static_cast<const uint8_t*>(sourceIndices) + sourceByteOffset;
    // Kept modulo 65536, which lets the shift be negative: firstVertex 10 with 4 written gives
    // 65530, and 10 + 65530 wraps to 4.
    const uint16_t delta = uint16_t(verticesWritten - firstVertex);
    uint16_t* out = destination;
    // A non-zero verticesWritten is taken to mean that indices already lie before destination,
    // since the joint reads destination[-1]. The joint repeats that index and then the new strip's
    // first one, which makes only triangles without area.
    if (stitch && verticesWritten != 0 && indexCount != 0)
    {
        uint16_t first;
        std::memcpy(&first, sourceBytes, sizeof(first));
        const uint16_t previous = destination[-1];
        *out++ = previous;
        *out++ = uint16_t(first + delta);
    }
    for (uint32_t i = 0; i < indexCount; ++i)
    {
        uint16_t index;
        std::memcpy(&index, sourceBytes + 2 * i, sizeof(index));
        *out++ = uint16_t(index + delta);
    }
    // The joint adds two indices, so only an odd source count leaves the total odd. Repeating the
    // last index makes it even, and the next strip starts with the same winding: 2 + 3 + 1 = 6. An
    // odd count is at least 1, so out[-1] was written above.
    if (stitch && (indexCount & 1u) != 0)
    {
        *out = out[-1];
        ++out;
    }
    return uint32_t(out - destination);
}

// Only the normal and tangent bits of the mask are read; position, colour and texture coordinate
// are always written. A vertex takes 24 bytes, plus 12 for a normal and 16 for a tangent.
uint32_t WriteSpriteVertices(uint8_t*& destinationVertices, uint16_t*& destinationIndices, uint32_t channelMask,
                             const Matrix4x4f& matrix, const SpriteVertex* vertices, uint32_t vertexCount,
                             const uint16_t* indices, uint32_t indexCount, ColorRGBA32 color, uint16_t indexOffset)
{
    const bool withNormal = (channelMask & (1u << kShaderChannelNormal)) != 0;
    const bool withTangent = (channelMask & (1u << kShaderChannelTangent)) != 0;
    // Normal and tangent by the 3x3, scaled back by its first column's length;
    // only when a channel takes them.
    Vector3f normal(0.0f, 0.0f, -1.0f), tangent(1.0f, 0.0f, 0.0f);
    if (withNormal || withTangent)
    {
        const Vector3f firstColumn(matrix.Get(0, 0), matrix.Get(1, 0), matrix.Get(2, 0));
        const float length =
            std::sqrt(firstColumn.x * firstColumn.x + firstColumn.y * firstColumn.y + firstColumn.z * firstColumn.z);
        // One factor serves both vectors, so it gives unit length only under uniform scale. A
        // column of almost no length keeps the factor 1 instead of dividing by nearly zero.
        const float scale = length > 1e-6f ? 1.0f / length : 1.0f;
        normal = matrix.MultiplyVector3(Vector3f(0.0f, 0.0f, -1.0f)) * scale;
        tangent = matrix.MultiplyVector3(Vector3f(1.0f, 0.0f, 0.0f)) * scale;
    }

    uint8_t* out = destinationVertices;
    // Shared by both loops: the vector loop leaves it at vertexCount, and the scalar loop then has
    // nothing to do.
    uint32_t v = 0;
#if defined(__SSE2__)
    if (!withNormal && !withTangent)
    {
        // Position and colour in one 16-byte store, then the texture
        // coordinate: the columns' products and sums lane by lane, in
        // MultiplyPoint3's order, for the same bits.
        const float* m = matrix.GetPtr();
        const __m128 c0 = _mm_loadu_ps(m), c1 = _mm_loadu_ps(m + 4), c2 = _mm_loadu_ps(m + 8),
                     c3 = _mm_loadu_ps(m + 12);
        // The colour travels as a bit pattern. It is only moved between lanes, never used in
        // arithmetic, so its bytes arrive unchanged.
        int32_t colorBits;
        std::memcpy(&colorBits, &color, 4);
        const __m128 colorLane = _mm_castsi128_ps(_mm_set1_epi32(colorBits));
        for (; v < vertexCount; ++v)
        {
            const SpriteVertex& source = vertices[v];
            const __m128 p = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(source.position.x)),
                                                              _mm_mul_ps(c1, _mm_set1_ps(source.position.y))),
                                                   _mm_mul_ps(c2, _mm_set1_ps(source.position.z))),
                                        c3);
            // x, y, z and the colour's bits.
            const __m128 zAndColor = _mm_unpackhi_ps(p, colorLane);
            // The unpack gives z, colour, w, colour; the shuffle joins its low two lanes to x and
            // y, and w is dropped.
            _mm_storeu_ps(reinterpret_cast<float*>(out), _mm_shuffle_ps(p, zAndColor, _MM_SHUFFLE(1, 0, 1, 0)));
            std::memcpy(out + 16, source.uv, 8);
            out += 24;
        }
    }
#endif
    // Takes all vertices that carry a normal or tangent, and every vertex where SSE2 is not built
    // in.
    for (; v < vertexCount; ++v)
    {
        const Vector3f position = matrix.MultiplyPoint3(vertices[v].position);
        std::memcpy(out, &position.x, 12);
        out += 12;
        if (withNormal)
        {
            std::memcpy(out, &normal.x, 12);
            out += 12;
        }
        std::memcpy(out, &color, 4);
        out += 4;
        std::memcpy(out, vertices[v].uv, 8);
        out += 8;
        if (withTangent)
        {
            const float t[4] = {tangent.x, tangent.y, tangent.z, -1.0f};
            std::memcpy(out, t, 16);
            out += 16;
        }
    }
    destinationVertices = out;

    if (indexOffset == 0)
        std::memcpy(destinationIndices, indices, indexCount * sizeof(uint16_t));
    else
    {
        uint32_t i = 0;
#if defined(__SSE2__)
        // Four at a time (a quad's six: four, then two alone).
        const __m128i offsets = _mm_set1_epi16(int16_t(indexOffset));
        // The bound keeps each 8-byte load and store inside the arrays; the loop below takes the
        // zero to three indices left and wraps at 16 bits just as the vector add does.
        for (; i + 4 <= indexCount; i += 4)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(destinationIndices + i),
                             _mm_add_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(indices + i)), offsets));
#endif
        for (; i < indexCount; ++i)
            destinationIndices[i] = uint16_t(indices[i] + indexOffset);
    }
    destinationIndices += indexCount;
    return indexCount * uint32_t(sizeof(uint16_t));
}
