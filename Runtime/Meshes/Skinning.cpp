/*
 * Deforms a mesh's vertices on the CPU from one self-contained record, adding blend shapes first
 * and then applying weighted bone matrices. The record is a single block holding header, matrices
 * and weights; the caller fills it, and the job entry point runs the deformation and may free it.
 * Kernels are compiled per bone count and per set of skinned channels, so the choice is made once
 * per mesh rather than per vertex. Bone indices are used unchecked, so they must be valid before a
 * record gets here.
 */
#include "Runtime/Meshes/Skinning.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Meshes/MeshBlendShapes.h"

#include <algorithm>
#include <cstring>

namespace
{
// The header size is rounded up to a multiple of 64, for example 200 to 256, so the matrices
// behind it start on a 64-byte boundary.
const size_t kRecordBytes = (sizeof(SkinMeshInfo) + 63) & ~size_t(63);
const float kBlendShapeWeightEpsilon = 0.0001f;
// A stride of up to 112 bytes plus 16 spare bytes fits, and larger vertices use a temporary
// allocation.
const size_t kLastVertexBytes = 128;

typedef float float4 __attribute__((vector_size(16)));
typedef int32_t int4 __attribute__((vector_size(16)));

inline float4 Load4(const uint8_t* p)
{
    float4 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}
inline void Store4(uint8_t* p, float4 v)
{
    std::memcpy(p, &v, sizeof(v));
}
inline float4 Splat(float f)
{
    return float4{f, f, f, f};
}

// The three computed lanes with the source's fourth lane (the bytes after
// the attribute, or a tangent's w).
inline float4 KeepSourceW(float4 computed, float4 source)
{
    // Bits are selected rather than computed, because the fourth lane may hold bytes that are not
    // a float and must survive unchanged.
    const int4 mask = {-1, -1, -1, 0};
    return float4((int4(computed) & mask) | (int4(source) & ~mask));
}

struct Columns
{
    float4 c0, c1, c2, c3;
};

inline Columns LoadColumns(const Matrix4x4f& m)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(m.GetPtr());
    return {Load4(p), Load4(p + 16), Load4(p + 32), Load4(p + 48)};
}

inline void AddWeighted(Columns& out, const Matrix4x4f& m, float weight)
{
    const Columns c = LoadColumns(m);
    const float4 w = Splat(weight);
    out.c0 += c.c0 * w;
    out.c1 += c.c1 * w;
    out.c2 += c.c2 * w;
    out.c3 += c.c3 * w;
}

// Specialised for 1, 2 and 4 bones, the counts that the switches below dispatch on.
template <int kBones> inline Columns Blend(const Matrix4x4f* matrices, const void* influences, int vertex);

template <> inline Columns Blend<1>(const Matrix4x4f* matrices, const void* influences, int vertex)
{
    // With one bone the influences are a plain array of indices without weights, and the matrix is
    // used whole.
    return LoadColumns(matrices[static_cast<const int32_t*>(influences)[vertex]]);
}

template <> inline Columns Blend<2>(const Matrix4x4f* matrices, const void* influences, int vertex)
{
    // Weights are applied as stored and not normalised: 0.75 and 0.25 give three quarters of the
    // first matrix plus a quarter of the second.
    const BoneInfluence2& in = static_cast<const BoneInfluence2*>(influences)[vertex];
    Columns out = {};
    AddWeighted(out, matrices[in.boneIndex[0]], in.weight[0]);
    AddWeighted(out, matrices[in.boneIndex[1]], in.weight[1]);
    return out;
}

template <> inline Columns Blend<4>(const Matrix4x4f* matrices, const void* influences, int vertex)
{
    const BoneInfluence& in = static_cast<const BoneInfluence*>(influences)[vertex];
    Columns out = {};
    for (int k = 0; k < 4; ++k)
        AddWeighted(out, matrices[in.boneIndex[k]], in.weight[k]);
    return out;
}

inline float4 TransformPoint(const Columns& m, float4 p)
{
    // The point's own fourth lane is ignored and the translation column is added in full, as if w
    // were 1.
    return m.c0 * Splat(p[0]) + m.c1 * Splat(p[1]) + m.c2 * Splat(p[2]) + m.c3;
}

inline float4 TransformVector(const Columns& m, float4 v)
{
    // The translation column is left out, so moving a bone does not bend directions. The length
    // stays as the blended matrix leaves it.
    return m.c0 * Splat(v[0]) + m.c1 * Splat(v[1]) + m.c2 * Splat(v[2]);
}

// One vertex: each attribute is loaded and stored as 16 bytes, in order, so
// the four bytes after an attribute are written before the next attribute
// (or the next vertex) overwrites them.
template <int kBones, bool kNormals, bool kTangents>
inline void SkinOne(const Matrix4x4f* matrices, const void* influences, int vertex, const uint8_t* in, uint8_t* out,
                    int normalOffset, int tangentOffset)
{
    const Columns m = Blend<kBones>(matrices, influences, vertex);
    const float4 p = Load4(in);
    Store4(out, KeepSourceW(TransformPoint(m, p), p));
    if constexpr (kNormals)
    {
        const float4 n = Load4(in + normalOffset);
        Store4(out + normalOffset, KeepSourceW(TransformVector(m, n), n));
    }
    if constexpr (kTangents)
    {
        const float4 t = Load4(in + tangentOffset);
        Store4(out + tangentOffset, KeepSourceW(TransformVector(m, t), t));
    }
}

template <int kBones, bool kNormals, bool kTangents> void SkinKernel(const SkinMeshInfo& info)
{
    const int count = info.vertexCount;
    if (count <= 0)
        return;
    const Matrix4x4f* matrices = info.boneMatrices;
    const void* influences = info.influences;
    const uint8_t* in = static_cast<const uint8_t*>(info.inVertices);
    uint8_t* out = static_cast<uint8_t*>(info.outVertices);
    const int inStride = info.inStride;
    const int outStride = info.outStride;
    const int normalOffset = info.normalOffset;
    const int tangentOffset = info.tangentOffset;
    for (int v = 0; v < count - 1; ++v)
        SkinOne<kBones, kNormals, kTangents>(matrices, influences, v, in + size_t(v) * inStride,
                                             out + size_t(v) * outStride, normalOffset, tangentOffset);
    // The last vertex goes through copies with room for the 16-byte moves,
    // so nothing is read or written past either buffer's end.
    const size_t last = size_t(count - 1);
    alignas(16) uint8_t local[2 * kLastVertexBytes];
    // With a stride of 24 and a normal at byte 12, a 16-byte move ends at byte 28, four past the
    // vertex. The 16 spare bytes take that up.
    const size_t inBytes = size_t(inStride) + 16, outBytes = size_t(outStride) + 16;
    const bool small = inBytes <= kLastVertexBytes && outBytes <= kLastVertexBytes;
    uint8_t* source = small ? local : static_cast<uint8_t*>(QUELT_MALLOC(kMemTempAlloc, inBytes + outBytes));
    uint8_t* destination = small ? local + kLastVertexBytes : source + inBytes;
    std::memset(source, 0, inBytes);
    std::memcpy(source, in + last * inStride, size_t(inStride));
    // The destination starts as a copy of the existing output, because the whole stride is copied
    // back and bytes that skinning does not write must keep their values.
    std::memcpy(destination, out + last * outStride, size_t(outStride));
    SkinOne<kBones, kNormals, kTangents>(matrices, influences, int(last), source, destination, normalOffset,
                                         tangentOffset);
    std::memcpy(out + last * outStride, destination, size_t(outStride));
    if (!small)
        QUELT_FREE(kMemTempAlloc, source);
}

// Tangents are skinned only together with normals. A record that asks for tangents alone gets
// positions only.
template <int kBones> void SkinByChannels(const SkinMeshInfo& info)
{
    if (info.skinNormals && info.skinTangents)
        SkinKernel<kBones, true, true>(info);
    else if (info.skinNormals)
        SkinKernel<kBones, true, false>(info);
    else
        SkinKernel<kBones, false, false>(info);
}

void ApplyBlendShapeFrame(const SkinMeshInfo& info, const MeshBlendShape& frame, float weight, uint8_t* scratch)
{
    // Written as a negated comparison so that a NaN weight is turned away as well.
    if (!(weight > kBlendShapeWeightEpsilon))
        return;
    weight = std::min(weight, 1.0f);
    const BlendShapeData& shapes = *info.blendShapes;
    // The sum is taken in 64 bits, so a large firstVertex cannot wrap around and pass the check.
    if (uint64_t(frame.firstVertex) + frame.vertexCount > shapes.vertices.size())
        return;
    const BlendShapeVertex* records = shapes.vertices.data() + frame.firstVertex;
    const uint32_t n = frame.vertexCount;
    const uint32_t vertexCount = uint32_t(info.vertexCount);
    const size_t stride = size_t(info.inStride);
    // Tangent deltas need normals and tangents in both the mesh and the frame. Where only the
    // tangents are lacking, the normal deltas are still added.
    const bool both = info.skinNormals && info.skinTangents && frame.hasNormals && frame.hasTangents;
    const bool normals = !both && info.skinNormals && frame.hasNormals;
    auto add = [&](const BlendShapeVertex& r)
    {
        // Stored indices were checked at load; edits through scripts too.
        if (r.index >= vertexCount)
            return;
        uint8_t* vertex = scratch + size_t(r.index) * stride;
        auto addTo = [weight](uint8_t* p, const Vector3f& d)
        {
            float v[3];
            std::memcpy(v, p, sizeof(v));
            v[0] += d.x * weight;
            v[1] += d.y * weight;
            v[2] += d.z * weight;
            std::memcpy(p, v, sizeof(v));
        };
        addTo(vertex, r.vertex);
        if (both || normals)
            addTo(vertex + info.normalOffset, r.normal);
        if (both)
            addTo(vertex + info.tangentOffset, r.tangent);
    };
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        add(records[i]);
        add(records[i + 1]);
        add(records[i + 2]);
        add(records[i + 3]);
    }
    for (; i < n; ++i)
        add(records[i]);
}
} // namespace

SkinMeshInfo* AllocateSkinMeshInfo(int boneCount, int blendShapeCount)
{
    boneCount = std::max(boneCount, 0);
    blendShapeCount = std::max(blendShapeCount, 0);
    // Without bones or shapes one matrix is still reserved, which DeformSkinnedMesh uses to
    // transform the whole mesh rigidly.
    const size_t matrixCount = (boneCount == 0 && blendShapeCount == 0) ? 1 : size_t(boneCount);
    const size_t bytes = kRecordBytes + matrixCount * sizeof(Matrix4x4f) + size_t(blendShapeCount) * sizeof(float);
    uint8_t* block = static_cast<uint8_t*>(QUELT_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, 64));
    SkinMeshInfo* info = reinterpret_cast<SkinMeshInfo*>(block);
    // Only the header is cleared. The caller must fill the matrices and weights and also set
    // boneCount and blendShapeCount, which are not stored here.
    std::memset(block, 0, sizeof(SkinMeshInfo));
    if (matrixCount != 0)
        info->boneMatrices = reinterpret_cast<Matrix4x4f*>(block + kRecordBytes);
    if (blendShapeCount != 0)
        info->blendShapeWeights = reinterpret_cast<float*>(block + kRecordBytes + matrixCount * sizeof(Matrix4x4f));
    return info;
}

void FreeSkinMeshInfo(SkinMeshInfo* info)
{
    if (info == nullptr)
        return;
    // A job behind the fence may still be using the record, so the wait comes before the shared
    // mesh data is released and the block freed.
    WaitForJobGroupAndClear(info->jobFence);
    if (info->sharedMeshData != nullptr)
        info->sharedMeshData->Release();
    QUELT_FREE(kMemTempJobAlloc, info);
}

// Blends the matrix for a single influence record, which is why vertex 0 is passed. A kind other
// than 1, 2 or 4 leaves out untouched.
void BlendSkinMatrix(Matrix4x4f& out, int kind, const Matrix4x4f* matrices, const void* influence)
{
    Columns c;
    switch (kind)
    {
    case 1:
        c = Blend<1>(matrices, influence, 0);
        break;
    case 2:
        c = Blend<2>(matrices, influence, 0);
        break;
    case 4:
        c = Blend<4>(matrices, influence, 0);
        break;
    default:
        return;
    }
    uint8_t* p = reinterpret_cast<uint8_t*>(out.GetPtr());
    Store4(p, c.c0);
    Store4(p + 16, c.c1);
    Store4(p + 32, c.c2);
    Store4(p + 48, c.c3);
}

void ApplyBlendShapes(const SkinMeshInfo& info, uint8_t* scratch)
{
    // Deltas are added to what scratch holds, so it must first contain the input. It needs room
    // for vertexCount times inStride bytes.
    std::memcpy(scratch, info.inVertices, size_t(info.vertexCount) * size_t(info.inStride));
    ApplyBlendShapesToScratch(info, scratch);
}

void ApplyBlendShapesToScratch(const SkinMeshInfo& info, uint8_t* scratch)
{
    if (info.blendShapes == nullptr || info.blendShapeWeights == nullptr)
        return;
    const BlendShapeData& shapes = *info.blendShapes;
    const int channels = std::min<int>(info.blendShapeCount, int(shapes.channels.size()));
    for (int c = 0; c < channels; ++c)
    {
        const float w = info.blendShapeWeights[c];
        if (!(w > kBlendShapeWeightEpsilon))
            continue;
        const MeshBlendShapeChannel& channel = shapes.channels[size_t(c)];
        // A channel whose frames do not lie inside both arrays is skipped, since the two are
        // indexed together below.
        if (channel.frameCount <= 0 || channel.frameIndex < 0 ||
            size_t(channel.frameIndex) + size_t(channel.frameCount) > shapes.shapes.size() ||
            size_t(channel.frameIndex) + size_t(channel.frameCount) > shapes.fullWeights.size())
            continue;
        const MeshBlendShape* frames = shapes.shapes.data() + channel.frameIndex;
        const float* full = shapes.fullWeights.data() + channel.frameIndex;
        const int count = channel.frameCount;
        // Below the first full weight, frame 0 is scaled: 25 against 50 gives 0.5. A single frame
        // takes this path at any weight, and the clamp in ApplyBlendShapeFrame holds it at 1.
        if (w < full[0] || count == 1)
        {
            ApplyBlendShapeFrame(info, frames[0], w / full[0], scratch);
            continue;
        }
        int j = 0;
        while (j < count - 2 && w > full[j + 1])
            ++j;
        // With full weights 50 and 100, a weight of 75 gives t = 0.5 and half of each frame. At
        // 120, t is 1.4: the first frame's -0.4 is dropped and the second is clamped to 1.
        const float t = (w - full[j]) / (full[j + 1] - full[j]);
        ApplyBlendShapeFrame(info, frames[j], 1.0f - t, scratch);
        ApplyBlendShapeFrame(info, frames[j + 1], t, scratch);
    }
}

void SkinVertices(const SkinMeshInfo& info)
{
    switch (info.bonesPerVertex)
    {
    case 1:
        SkinByChannels<1>(info);
        break;
    case 2:
        SkinByChannels<2>(info);
        break;
    case 4:
        SkinByChannels<4>(info);
        break;
    default:
        break;
    }
}

void DeformSkinnedMesh(SkinMeshInfo& info)
{
    WaitForJobGroupAndClear(info.jobFence);
    if (info.outVertices == nullptr || info.vertexCount <= 0)
        return;
    const size_t bytes = size_t(info.vertexCount) * size_t(info.inStride);
    if (info.blendShapeCount == 0 && info.boneCount == 0)
    {
        // Whole vertices are copied first so that the other attributes arrive too, and then the
        // positions are overwritten if there is a matrix. The copy uses inStride, so the output
        // must be laid out alike.
        std::memcpy(info.outVertices, info.inVertices, bytes);
        if (info.boneMatrices != nullptr)
            TransformPoints3x3(info.boneMatrices[0], static_cast<const Vector3f*>(info.inVertices),
                               size_t(info.inStride), static_cast<Vector3f*>(info.outVertices), size_t(info.outStride),
                               info.vertexCount);
        return;
    }
    uint8_t* scratch = nullptr;
    const void* source = info.inVertices;
    if (info.blendShapeCount > 0)
    {
        scratch = static_cast<uint8_t*>(QUELT_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16));
        ApplyBlendShapes(info, scratch);
        // The kernels read their source from the record, so it points at the scratch copy for the
        // time being.
        if (info.boneCount > 0)
            info.inVertices = scratch;
        else
            std::memcpy(info.outVertices, scratch, bytes);
    }
    if (info.boneCount > 0)
        SkinVertices(info);
    if (scratch != nullptr)
    {
        QUELT_FREE(kMemTempAlloc, scratch);
        // The record may outlive this call, so it gets its own input back and not a pointer to
        // freed memory.
        info.inVertices = source;
    }
}

void SkinMeshJobFunc(void* data)
{
    SkinMeshInfo* info = static_cast<SkinMeshInfo*>(data);
    // A mapped buffer, when present, takes precedence over the output set earlier.
    if (info->mappedVertices != nullptr)
        info->outVertices = info->mappedVertices;
    DeformSkinnedMesh(*info);
    // With this flag set the record is gone when the job ends, so whoever scheduled it must not
    // touch it afterwards.
    if (info->deleteWhenDone)
        FreeSkinMeshInfo(info);
}
