#pragma once
// The writers behind dynamic batching, mesh batch rendering and sprite
// drawing: they copy vertices into dynamic geometry while transforming them
// to world space, and rebase indices. Pure functions on caller memory; any
// thread.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/VertexData.h"

#include <cstdint>

// Flags of TransformVertices.
enum TransformVerticesFlags
{
    kTransformFillNormal = 1 << 0,   // (0, 0, 1) where the source has none
    kTransformFillColor = 1 << 1,    // white
    kTransformFillTexCoord = 1 << 2, // two zero floats
    kTransformFillTangent = 1 << 3,  // (1, 0, 0, 1) where the source has none
    // Normals by the inverse transpose (non-uniform scale).
    kTransformNormalsInverseTranspose = 1 << 4,
};

// Source vertices start with a float3 position; the normal (float3) and
// tangent (float4) sit at the given offsets of the same stream (-1: none).
// Each destination vertex gets position, normal, the filled colour and
// texture coordinates, the other bytes (copied as words) and the tangent.
// Returns the end of what was written.
uint8_t* TransformVertices(uint8_t* destination, const Matrix4x4f& matrix, uint32_t vertexCount,
                           const uint8_t* sourcePositions, int normalOffset, int tangentOffset, uint32_t sourceStride,
                           const uint8_t* otherBytes, uint32_t otherStride, uint32_t otherByteCount, uint32_t flags);

// What a mesh hands over of its vertex data.
struct VertexBufferData
{
    ChannelInfo channels[kShaderChannelCount];
    StreamInfo streams[kVertexStreamCount];
    uint8_t* buffer;
    uint32_t bufferSize;
    uint32_t vertexCount;
};

VertexBufferData GetVertexBufferData(const VertexData& vertexData);

// A range of a mesh's vertices, the mask's channels, for dynamic batching.
// Returns the end of what was written; nothing for a range outside the
// mesh's vertices.
uint8_t* TransformMeshVertices(uint8_t* destination, const Matrix4x4f& matrix, const VertexBufferData& data,
                               uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask, uint32_t flags);

// Copies 16-bit indices starting at sourceByteOffset, rebased by
// verticesWritten - firstVertex; with stitch (strips) joins to what is
// already before destination by two degenerate indices and keeps the winding.
// Returns the count written.
uint32_t CopyRebasedIndices(uint16_t* destination, const void* sourceIndices, uint32_t sourceByteOffset,
                            uint32_t indexCount, uint32_t firstVertex, uint32_t verticesWritten, bool stitch);

struct SpriteVertex
{
    Vector3f position;
    float uv[2];
};
static_assert(sizeof(SpriteVertex) == 20, "sprite vertices are 20 bytes");

// Writes position, [normal], colour, texture coordinate, [tangent] per
// vertex and the indices plus indexOffset; advances both pointers. Returns
// the index bytes written.
uint32_t WriteSpriteVertices(uint8_t*& destinationVertices, uint16_t*& destinationIndices, uint32_t channelMask,
                             const Matrix4x4f& matrix, const SpriteVertex* vertices, uint32_t vertexCount,
                             const uint16_t* indices, uint32_t indexCount, ColorRGBA32 color, uint16_t indexOffset);
