/*
 * Builds a combined mesh in two halves that walk the same instance list: the vertex half lays out
 * and fills the target, then the index half rewrites triangles to point at those vertices. Both
 * skip instances that fail IsCombineInstanceValid, which keeps the index half's running offset
 * equal to the position where the vertex half put each instance. CombineMeshes filters its input
 * and runs the halves back to back, while static batching exposes them separately and takes its
 * offsets from the instances. Size limits are checked before a target is modified, so a refusal
 * leaves it as it was.
 */
#include "Runtime/Meshes/MeshCombiner.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/Transform/TransformType.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Vectors no longer than this become zero in NormalizeOrZero instead of being divided by a
// vanishing length.
const float kNormalEpsilon = 0.00001f;

// The comparison is exact on purpose: a scale and offset even slightly off identity must be
// applied, and may make the vertex pass add a UV set.
bool IsIdentityScaleOffset(const Vector4f& v)
{
    return v.x == 1 && v.y == 1 && v.z == 0 && v.w == 0;
}

// The choice is made per channel, so positions can come from the mesh while colours come from the
// extra streams. The fallback mesh may lack the channel too, so callers still test for it.
const Mesh& ChannelSource(const CombineInstance& instance, int channel)
{
    if (instance.additionalVertexStreams != nullptr && instance.additionalVertexStreams->HasChannel(channel))
        return *instance.additionalVertexStreams;
    return *instance.mesh;
}

// UV0 and UV3 have no scale and offset, which null tells the caller.
const Vector4f* ScaleOffsetFor(const CombineInstance& instance, int uv)
{
    if (uv == 1)
        return &instance.lightmapScaleOffset;
    if (uv == 2)
        return &instance.realtimeLightmapScaleOffset;
    return nullptr;
}

// The stride is in bytes. Widening to size_t before multiplying keeps a large vertex offset from
// wrapping at 32 bits.
template <class T> T* At(uint8_t* base, uint32_t stride, uint32_t vertex)
{
    return reinterpret_cast<T*>(base + size_t(vertex) * stride);
}

// Leaves out the translation column, since directions must not shift with the object's position.
Vector3f Multiply3x3(const Matrix4x4f& m, const Vector3f& v)
{
    return Vector3f(m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z,
                    m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z,
                    m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z);
}

Vector3f NormalizeOrZero(const Vector3f& n)
{
    const float length = Magnitude(n);
    return length > kNormalEpsilon ? n / length : Vector3f::zero;
}

// A negative result means that the transform mirrors, which AppendSubMeshTriangles uses to flip
// the winding.
float Determinant3x3(const Matrix4x4f& m)
{
    return m.Get(0, 0) * (m.Get(1, 1) * m.Get(2, 2) - m.Get(1, 2) * m.Get(2, 1)) -
           m.Get(0, 1) * (m.Get(1, 0) * m.Get(2, 2) - m.Get(1, 2) * m.Get(2, 0)) +
           m.Get(0, 2) * (m.Get(1, 0) * m.Get(2, 1) - m.Get(1, 1) * m.Get(2, 0));
}

// The 3x3 part, with its rows and columns as a Matrix4x4f (no translation).
Matrix4x4f Linear(const Matrix4x4f& m)
{
    Matrix4x4f r = Matrix4x4f::identity;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            r.Get(row, column) = m.Get(row, column);
    return r;
}

// Keeps normals perpendicular to a surface that is scaled unevenly. For a scale of (2, 1, 1) the
// determinant is 2 and the diagonal becomes (0.5, 1, 1), so a normal of (0.707, 0.707, 0) turns
// into (0.354, 0.707, 0), which the caller then normalises to about (0.447, 0.894, 0).
Matrix4x4f InverseTranspose3x3(const Matrix4x4f& m)
{
    Matrix4x4f r = Matrix4x4f::identity;
    const float det = Determinant3x3(m);
    // A flattening transform has no inverse. The plain 3x3 part is used instead of dividing by
    // zero.
    if (det == 0)
        return Linear(m);
    const float inv = 1.0f / det;
    auto a = [&](int row, int column) { return m.Get(row, column); };
    // Cofactors divided by the determinant: the inverse transposed.
    r.Get(0, 0) = (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) * inv;
    r.Get(0, 1) = (a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2)) * inv;
    r.Get(0, 2) = (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0)) * inv;
    r.Get(1, 0) = (a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2)) * inv;
    r.Get(1, 1) = (a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0)) * inv;
    r.Get(1, 2) = (a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1)) * inv;
    r.Get(2, 0) = (a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1)) * inv;
    r.Get(2, 1) = (a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2)) * inv;
    r.Get(2, 2) = (a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)) * inv;
    return r;
}

// The sum is 64-bit so that many large meshes cannot wrap it round to a small count that passes
// the limit check.
uint64_t TotalVertexCount(const CombineInstances& instances)
{
    uint64_t total = 0;
    for (const CombineInstance& instance : instances)
        if (IsCombineInstanceValid(instance))
            total += instance.mesh->GetVertexCount();
    return total;
}

void LogTooManyVertices(uint64_t count, const Mesh& target)
{
    ErrorStringObject(Format("Cannot combine meshes: %llu vertices are more than 16-bit indices address (%u).",
                             static_cast<unsigned long long>(count), kMaxCombinedVertexCount)
                          .c_str(),
                      target.GetInstanceID());
}

// Concatenates bones without merging, so two instances of one mesh contribute its bind poses
// twice. bindPoseCount must be the sum over the valid instances, because the copies below rely on
// it for room, and the vertex order must match that of CombineMeshVertices.
void CombineBoneWeights(const CombineInstances& instances, Mesh& target, uint32_t vertexCount, uint32_t bindPoseCount)
{
    dynamic_array<BoneInfluence> skin(kMemTempAlloc);
    // Vertices of an instance without usable skin data keep this default influence, so the skin
    // array still has one element per combined vertex.
    skin.resize_initialized(vertexCount, BoneInfluence{});
    dynamic_array<Matrix4x4f> bindPoses(kMemTempAlloc);
    bindPoses.resize_initialized(bindPoseCount, Matrix4x4f::identity);
    dynamic_array<uint32_t>& hashes = target.GetBonePathHashes();
    hashes.clear();
    hashes.resize_initialized(bindPoseCount, 0u);
    uint32_t bone = 0, vertex = 0;
    bool first = true;
    for (const CombineInstance& instance : instances)
    {
        if (!IsCombineInstanceValid(instance))
            continue;
        Mesh& mesh = *instance.mesh;
        // A mesh has a single root bone hash, so the first valid instance supplies it.
        if (first)
            target.SetRootBonePathHash(mesh.GetRootBonePathHash());
        first = false;
        const uint32_t n = mesh.GetVertexCount();
        if (mesh.GetBoneWeights() != nullptr && mesh.GetSkin().size() == n)
            for (uint32_t v = 0; v < n; ++v)
            {
                BoneInfluence in = mesh.GetSkin()[v];
                // Bone indices are local to their mesh and must move past the bones already added:
                // after a mesh with 3 bind poses, index 1 of the next mesh becomes 4.
                for (int32_t& index : in.boneIndex)
                    index += int32_t(bone);
                skin[vertex + v] = in;
            }
        const uint32_t poses = mesh.GetBindposeCount();
        std::copy(mesh.GetBindpose().begin(), mesh.GetBindpose().end(), bindPoses.begin() + bone);
        const dynamic_array<uint32_t>& names = mesh.GetBonePathHashes();
        // Hashes are copied just when there is one per bind pose. Otherwise this instance's slots
        // stay 0, and later instances still line up with their bones.
        if (names.size() == poses)
            std::copy(names.begin(), names.end(), hashes.begin() + bone);
        // Both counters advance even if the instance had no skin, or the following instances would
        // land on the wrong bones and vertices.
        bone += poses;
        vertex += n;
    }
    target.SetBindposes(bindPoses.data(), bindPoses.size());
    target.SetBoneWeights(skin.data(), skin.size());
}
} // namespace

// The shared test that keeps the passes in step: an instance skipped by one must be skipped by the
// others. The sub-mesh index is checked for a negative value before its cast to unsigned. Extra
// streams need the same vertex count because the vertex pass reads the mesh's count from whichever
// source supplies a channel.
bool IsCombineInstanceValid(const CombineInstance& instance)
{
    return instance.mesh != nullptr && instance.mesh->HasVertexData() && instance.subMeshIndex >= 0 &&
           uint32_t(instance.subMeshIndex) < instance.mesh->GetSubMeshCount() &&
           (instance.additionalVertexStreams == nullptr ||
            instance.additionalVertexStreams->GetVertexCount() == instance.mesh->GetVertexCount());
}

// Works in two sweeps. The first gathers the union of channels, the UV widths and the bone total,
// because the target's layout must be fixed before anything is written; the second fills each
// instance's range, supplying defaults for channels that it lacks.
bool CombineMeshVertices(const CombineInstances& instances, const char* name, Mesh& target, bool useMatrices)
{
    const uint64_t total64 = TotalVertexCount(instances);
    if (total64 > kMaxCombinedVertexCount)
    {
        LogTooManyVertices(total64, target);
        return false;
    }
    const uint32_t total = uint32_t(total64);

    uint32_t channels = kShaderChannelMaskVertex;
    // Two components is the minimum width, and the sweep below can only widen it.
    uint8_t uvDimension[4] = {2, 2, 2, 2};
    bool hasSkin = false;
    uint32_t bindPoseCount = 0;
    for (const CombineInstance& instance : instances)
    {
        if (!IsCombineInstanceValid(instance))
            continue;
        uint32_t own = instance.mesh->GetAvailableChannels();
        if (instance.additionalVertexStreams != nullptr)
            own |= instance.additionalVertexStreams->GetAvailableChannels();
        uint8_t dims[4] = {};
        // The width is taken from the source that will actually be read, which may be the extra
        // streams.
        for (int k = 0; k < 4; ++k)
            if ((own >> (kShaderChannelTexCoord0 + k)) & 1)
                dims[k] = ChannelSource(instance, kShaderChannelTexCoord0 + k)
                              .GetChannelType(kShaderChannelTexCoord0 + k)
                              .dimension;
        if ((own >> kShaderChannelTexCoord0) & 1)
        {
            // An instance with a lightmap rectangle but no UV set of its own gets one derived from
            // UV0. With scale (0.5, 0.5) and offset (0.25, 0), a two-component UV0 of (1, 1) is
            // stored in UV1 as (0.75, 0.5). An identity rectangle adds no set.
            const uint32_t uv1 = 1u << (kShaderChannelTexCoord0 + 1), uv2 = 1u << (kShaderChannelTexCoord0 + 2);
            if ((own & uv1) == 0 && !IsIdentityScaleOffset(instance.lightmapScaleOffset))
            {
                own |= uv1;
                dims[1] = dims[0];
            }
            if ((own & uv2) == 0 && !IsIdentityScaleOffset(instance.realtimeLightmapScaleOffset))
            {
                own |= uv2;
                dims[2] = dims[0];
            }
        }
        for (int k = 0; k < 4; ++k)
            uvDimension[k] = std::max(uvDimension[k], dims[k]);
        channels |= own;
        // Weights without bind poses do not make the result skinned. Bind poses are counted even
        // for meshes without weights, matching how CombineBoneWeights advances.
        hasSkin |= instance.mesh->GetBoneWeights() != nullptr && instance.mesh->GetBindposeCount() > 0;
        bindPoseCount += instance.mesh->GetBindposeCount();
    }
    // A missing UV set is filled from a lower one, so no set may be narrower than the one before
    // it. Widths of 3, 2, 2, 2 become 3, 3, 3, 3.
    for (int k = 1; k < 4; ++k)
        uvDimension[k] = std::max(uvDimension[k], uvDimension[k - 1]);
    VertexChannelsLayout layout = kDefaultVertexChannelsLayout;
    for (int k = 0; k < 4; ++k)
        layout.channels[kShaderChannelTexCoord0 + k].dimension = uvDimension[k];

    target.Clear(true);
    // The layout depends on hasSkin, so that has to be settled across the instances before this
    // call.
    target.ResizeVertices(total, channels, channels, layout, hasSkin ? kSkinnedStreamsLayout : kDefaultStreamsLayout);
    target.SetName(name);
    // Colours are written below as RGBA, so the mesh must be marked unswizzled first for the
    // exchange at the end to start from the right state.
    target.SetVertexColorsSwizzled(false);

    // Index of the current instance's first vertex in the target. It must grow exactly as the
    // running offset in CombineMeshIndices does.
    uint32_t first = 0;
    for (const CombineInstance& instance : instances)
    {
        if (!IsCombineInstanceValid(instance))
            continue;
        const Mesh& mesh = *instance.mesh;
        const uint32_t n = mesh.GetVertexCount();
        const Matrix4x4f& m = instance.transform;
        // Positions.
        {
            const Mesh& source = ChannelSource(instance, kShaderChannelVertex);
            // This pointer already includes the instance's offset. The other channels take the
            // start of the channel and add the offset for each vertex.
            uint8_t* out = target.GetChannelPointer(kShaderChannelVertex, first);
            const uint32_t outStride = target.GetStride(kShaderChannelVertex);
            const uint8_t* in = source.GetChannelPointer(kShaderChannelVertex);
            if (in != nullptr)
            {
                if (useMatrices)
                    TransformPoints3x4(m, reinterpret_cast<const Vector3f*>(in), source.GetStride(kShaderChannelVertex),
                                       reinterpret_cast<Vector3f*>(out), outStride, int(n));
                else
                    for (uint32_t v = 0; v < n; ++v)
                        std::memcpy(out + size_t(v) * outStride,
                                    in + size_t(v) * source.GetStride(kShaderChannelVertex), sizeof(Vector3f));
            }
        }
        // Without matrices the class stays 0 and the matrices prepared below are not applied.
        const int scale = useMatrices ? ClassifyMatrixScale(m, 0.00001f) : 0;
        Matrix4x4f normalMatrix = Linear(m), tangentMatrix = Linear(m);
        if (scale == kTransformTypeNonUniformScale)
            normalMatrix = InverseTranspose3x3(m);
        else if (scale == kTransformTypeUniformScale)
        {
            // Dividing by the length of one axis removes a uniform scale: for a scale of 2 both
            // matrices are multiplied by 0.5, so unit normals and tangents keep their length with
            // no per-vertex normalising.
            const float s = Magnitude(m.GetAxisX());
            const float inv = s != 0 ? 1.0f / s : 1.0f;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                {
                    normalMatrix.Get(r, c) *= inv;
                    tangentMatrix.Get(r, c) *= inv;
                }
        }
        // An uneven scale changes lengths by direction, so no single factor can correct them and
        // each vector is normalised.
        const bool normalise = scale == kTransformTypeNonUniformScale;
        if ((channels & kShaderChannelMaskNormal) != 0)
        {
            const Mesh& source = ChannelSource(instance, kShaderChannelNormal);
            uint8_t* out = target.GetChannelPointer(kShaderChannelNormal);
            const uint32_t stride = target.GetStride(kShaderChannelNormal);
            const bool has = source.HasChannel(kShaderChannelNormal);
            StrideIterator<Vector3f> in = source.GetNormalBegin();
            for (uint32_t v = 0; v < n; ++v)
            {
                Vector3f normal = has ? in[v] : Vector3f(0, 1, 0);
                if (has && useMatrices)
                {
                    normal = Multiply3x3(normalMatrix, normal);
                    if (normalise)
                        normal = NormalizeOrZero(normal);
                }
                *At<Vector3f>(out, stride, first + v) = normal;
            }
        }
        if ((channels & kShaderChannelMaskTangent) != 0)
        {
            const Mesh& source = ChannelSource(instance, kShaderChannelTangent);
            uint8_t* out = target.GetChannelPointer(kShaderChannelTangent);
            const uint32_t stride = target.GetStride(kShaderChannelTangent);
            const bool has = source.HasChannel(kShaderChannelTangent);
            StrideIterator<Vector4f> in = source.GetTangentBegin();
            for (uint32_t v = 0; v < n; ++v)
            {
                Vector4f tangent = has ? in[v] : Vector4f(1, 0, 0, 1);
                if (has && useMatrices)
                {
                    // Tangents lie in the surface and follow it, so they use the plain 3x3 part
                    // and not the inverse transpose used for normals.
                    Vector3f xyz = Multiply3x3(tangentMatrix, Vector3f(tangent.x, tangent.y, tangent.z));
                    if (normalise)
                        xyz = NormalizeOrZero(xyz);
                    tangent = Vector4f(xyz.x, xyz.y, xyz.z, tangent.w);
                }
                *At<Vector4f>(out, stride, first + v) = tangent;
            }
        }
        for (int k = 0; k < 4; ++k)
        {
            const int channel = kShaderChannelTexCoord0 + k;
            if (((channels >> channel) & 1) == 0)
                continue;
            const Mesh& source = ChannelSource(instance, channel);
            // Falls back to the nearest lower UV set in the source. If the source has just UV0 and
            // the target needs UV2, j goes from 2 to 0 and UV0 is copied. If nothing is found j
            // ends at -1 and the zeros stay.
            int j = k;
            while (j >= 0 && !source.HasChannel(kShaderChannelTexCoord0 + j))
                --j;
            const int dimension = uvDimension[k];
            uint8_t* out = target.GetChannelPointer(channel);
            const uint32_t stride = target.GetStride(channel);
            dynamic_array<float> values(kMemTempAlloc);
            values.resize_initialized(size_t(n) * size_t(dimension), 0.0f);
            if (j >= 0)
            {
                // Reads no more components than the target holds. A two-component source in a
                // three-component target leaves the third at 0.
                const int sourceDimension =
                    std::min<int>(source.GetChannelType(kShaderChannelTexCoord0 + j).dimension, dimension);
                dynamic_array<float> read(kMemTempAlloc);
                read.resize_initialized(size_t(n) * size_t(sourceDimension), 0.0f);
                source.ExtractUvArray(j, read.data(), sourceDimension);
                for (uint32_t v = 0; v < n; ++v)
                    for (int c = 0; c < sourceDimension; ++c)
                        values[size_t(v) * dimension + c] = read[size_t(v) * sourceDimension + c];
            }
            const Vector4f* scaleOffset = ScaleOffsetFor(instance, k);
            // Applies equally to the instance's own UV set and to one borrowed from a lower set.
            if (dimension == 2 && scaleOffset != nullptr && !IsIdentityScaleOffset(*scaleOffset))
                for (uint32_t v = 0; v < n; ++v)
                {
                    values[size_t(v) * 2] = values[size_t(v) * 2] * scaleOffset->x + scaleOffset->z;
                    values[size_t(v) * 2 + 1] = values[size_t(v) * 2 + 1] * scaleOffset->y + scaleOffset->w;
                }
            for (uint32_t v = 0; v < n; ++v)
                std::memcpy(out + size_t(first + v) * stride, values.data() + size_t(v) * dimension,
                            sizeof(float) * size_t(dimension));
        }
        if ((channels & kShaderChannelMaskColor) != 0)
        {
            const Mesh& source = ChannelSource(instance, kShaderChannelColor);
            uint8_t* out = target.GetChannelPointer(kShaderChannelColor);
            const uint32_t stride = target.GetStride(kShaderChannelColor);
            dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
            // White is the neutral vertex colour for an instance without colours, as multiplying
            // by it changes nothing.
            colors.resize_initialized(n, ColorRGBA32(255, 255, 255, 255));
            if (source.HasChannel(kShaderChannelColor))
                source.ExtractColorArray(colors.data());
            for (uint32_t v = 0; v < n; ++v)
                std::memcpy(out + size_t(first + v) * stride, &colors[v], 4);
        }
        first += n;
    }
    // The colours went in as RGBA: exchanged into the device's order.
    if ((channels & kShaderChannelMaskColor) != 0)
        target.SwizzleVertexColorsIfNeeded(true);
    if (hasSkin)
        CombineBoneWeights(instances, target, total, bindPoseCount);
    return true;
}

uint32_t AppendSubMeshTriangles(const CombineInstance& instance, bool useVertexOffsets, uint32_t& runningOffset,
                                uint16_t* out)
{
    const Mesh& mesh = *instance.mesh;
    if (instance.subMeshIndex < 0 || uint32_t(instance.subMeshIndex) >= mesh.GetSubMeshCount())
        return 0;
    // Explicit offsets let the caller state where the vertices lie in the target, while the
    // running offset assumes that instances follow each other in list order. The running offset
    // advances in either case.
    const uint32_t offset = useVertexOffsets ? uint32_t(instance.vertexOffset) : runningOffset;
    runningOffset += mesh.GetVertexCount();
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    mesh.GetTriangles(triangles, uint32_t(instance.subMeshIndex));
    const size_t n = triangles.size();
    // A mirroring transform turns front faces into back faces. Reading the list backwards restores
    // the winding: 0 1 2 3 4 5 becomes 5 4 3 2 1 0, so the triangles also change order, which is
    // harmless for a plain list.
    const bool mirrored = Determinant3x3(instance.transform) < 0;
    // The cast keeps the low 16 bits, so the range must have been checked beforehand, as
    // CombineMeshIndices does.
    for (size_t i = 0; i < n; ++i)
        out[i] = uint16_t(offset + triangles[mirrored ? n - 1 - i : i]);
    return uint32_t(n);
}

// The first loop measures and validates the whole list before the target is touched; the index
// data is written only after that loop has passed.
bool CombineMeshIndices(const CombineInstances& instances, Mesh& target, bool mergeSubMeshes, bool useVertexOffsets)
{
    size_t total = 0, largest = 0;
    uint32_t running = 0;
    for (const CombineInstance& instance : instances)
    {
        if (!IsCombineInstanceValid(instance))
            continue;
        const SubMesh& subMesh = instance.mesh->GetSubMeshFast(uint32_t(instance.subMeshIndex));
        // Either count may be the larger, so the greater one is the base for the buffer estimate.
        const size_t n = std::max(subMesh.indexCount, subMesh.triangleIndexCount);
        total += n;
        largest = std::max(largest, n);
        // An index past 16 bits would wrap onto another vertex.
        const uint64_t offset = useVertexOffsets ? uint64_t(uint32_t(instance.vertexOffset)) : running;
        running += instance.mesh->GetVertexCount();
        // The last index is offset + count - 1 and may be 65535 at most: offset 65000 passes with
        // 536 vertices and fails with 537. A negative vertexOffset becomes a huge unsigned value
        // and is refused here too.
        if (offset + instance.mesh->GetVertexCount() > uint64_t(kMaxCombinedVertexCount) + 1)
        {
            LogTooManyVertices(offset + instance.mesh->GetVertexCount(), target);
            return false;
        }
    }
    // A strip of n indices yields at most 3(n - 2) list indices, so three times the count is
    // enough. Merging needs room for the whole list at once; otherwise one buffer is reused and
    // the largest sub-mesh sets its size. The extra element keeps it from being empty.
    dynamic_array<uint16_t> buffer(kMemTempAlloc);
    // Strips may become longer triangle lists than either count.
    buffer.resize_initialized((mergeSubMeshes ? total : largest) * 3 + 1, 0);
    running = 0;
    if (mergeSubMeshes)
    {
        target.SetSubMeshCount(1, true);
        uint32_t written = 0;
        for (const CombineInstance& instance : instances)
            if (IsCombineInstanceValid(instance))
                written += AppendSubMeshTriangles(instance, useVertexOffsets, running, buffer.data() + written);
        target.SetIndicesComplex(buffer.data(), written, 0, kPrimitiveTriangles, kSetIndicesSource16Bit);
        return true;
    }
    // Sub-mesh i belongs to instance i, so an invalid instance still gets one, with no indices,
    // and the numbering of later ones does not shift.
    target.SetSubMeshCount(uint32_t(instances.size()), true);
    for (size_t i = 0; i < instances.size(); ++i)
    {
        uint32_t written = 0;
        if (IsCombineInstanceValid(instances[i]))
            written = AppendSubMeshTriangles(instances[i], useVertexOffsets, running, buffer.data());
        target.SetIndicesComplex(buffer.data(), written, uint32_t(i), kPrimitiveTriangles, kSetIndicesSource16Bit);
    }
    return true;
}

// A bad instance is normally dropped with a warning and the rest are combined. Finding the target
// among the inputs ends the operation instead, since the vertex pass clears the target before it
// reads the sources.
void CombineMeshes(const CombineInstances& instances, Mesh& target, bool mergeSubMeshes, bool useMatrices)
{
    if (!target.CanAccessFromScript())
    {
        ErrorStringObject(Format("Cannot combine into mesh that does not allow access: %s", target.GetName()).c_str(),
                          target.GetInstanceID());
        return;
    }
    // With unmerged sub-meshes the result is numbered by this filtered list, so a dropped instance
    // leaves no empty sub-mesh behind.
    CombineInstances valid(kMemTempAlloc);
    for (size_t i = 0; i < instances.size(); ++i)
    {
        const CombineInstance& instance = instances[i];
        Mesh* mesh = instance.mesh;
        if (mesh == nullptr)
            WarningString(Format("Combine mesh instance %zu is null.", i).c_str());
        else if (mesh == &target)
        {
            ErrorStringObject(
                Format("Cannot combine into a mesh that is also in the CombineInstances input: %s", mesh->GetName())
                    .c_str(),
                target.GetInstanceID());
            return;
        }
        else if (instance.subMeshIndex < 0 || uint32_t(instance.subMeshIndex) >= mesh->GetSubMeshCount())
            WarningString(
                Format("Submesh index %d is invalid for mesh %s.", int(instance.subMeshIndex), mesh->GetName())
                    .c_str());
        else if (!mesh->CanAccessFromScript())
            WarningString(Format("Cannot combine mesh that does not allow access: %s", mesh->GetName()).c_str());
        else if (mesh->GetVertexCount() == 0)
            continue;
        else if (IsCombineInstanceValid(instance))
            valid.push_back(instance);
        else
            WarningString(Format("Cannot combine mesh: %s", mesh->GetName()).c_str());
    }
    // Checked before either half runs, so that new indices are never set on a mesh whose vertices
    // were refused.
    const uint64_t vertices = TotalVertexCount(valid);
    if (vertices > kMaxCombinedVertexCount)
    {
        LogTooManyVertices(vertices, target);
        return;
    }
    // The vertex pass clears the target and then sets the name it is given, so the name is taken
    // first to let the target keep it.
    const QueltStr name(target.GetName());
    CombineMeshVertices(valid, name.c_str(), target, useMatrices);
    // With running offsets the highest end is the total just checked, at most 65535, so this call
    // cannot hit its own limit.
    CombineMeshIndices(valid, target, mergeSubMeshes, false);
    target.RecalculateBounds();
    target.UpdateVertexFormat();
}

Mesh* StaticBatchingCombineVertices(const CombineInstances& instances, const char* name)
{
    // Refusing before the object is produced means there is no half-built mesh to dispose of.
    if (TotalVertexCount(instances) > kMaxCombinedVertexCount)
    {
        ErrorString(Format("Cannot combine meshes: %llu vertices are more than 16-bit indices address (%u).",
                           static_cast<unsigned long long>(TotalVertexCount(instances)), kMaxCombinedVertexCount)
                        .c_str());
        return nullptr;
    }
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->SetName(name);
    // Transforms are applied unconditionally here, and the count has already passed the limit that
    // this call tests. The mesh has no combined triangles until StaticBatchingCombineIndices runs
    // on it.
    CombineMeshVertices(instances, name, *mesh, true);
    return mesh;
}

bool StaticBatchingCombineIndices(const CombineInstances& instances, Mesh& target)
{
    // Explicit offsets are used, so each vertexOffset must match where the vertex half placed that
    // instance. On failure the mesh stays readable and is not awakened.
    if (!CombineMeshIndices(instances, target, false, true))
        return false;
    // Both settings are made before AwakeFromLoad so that they are already in force when it runs.
    target.SetIsReadable(false);
    target.SetKeepIndices(true);
    target.AwakeFromLoad(kAwakeDefault);
    return true;
}
