// The read side of a mesh: counts, channel copies and iterators, index
// checks, bounds and the per-bone boxes and skin caches.

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/TriangleStrips.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Starts inverted, so the first Encapsulate collapses the box onto that point. A box that receives
// no point keeps its infinities: RecalculateSubmeshBoundsInternal replaces such a box, while
// GetCachedBonesBounds hands it out as it is.
const MinMaxAABB kEmptyMinMaxAABB(Vector3f::infinity, -Vector3f::infinity);

// Every vertex's channel in the given format, converted from the stored
// one; zeros for a channel the mesh lacks.
void ExtractChannel(const VertexData& vertexData, int channel, ChannelFormatDimension format, void* out)
{
    const uint32_t count = vertexData.GetVertexCount();
    // Cleared before any check, so an early exit or a failed wrap still leaves defined output. The
    // caller's buffer must hold every vertex: four vertices as float x 3 take 4 * 4 * 3 = 48
    // bytes.
    std::memset(out, 0, size_t(count) * GetChannelFormatSize(format.format) * format.dimension);
    if (!vertexData.HasChannel(channel) || vertexData.GetDataPtr() == nullptr || count == 0)
        return;
    // Views the caller's buffer as a one-channel vertex store, so CopyChannels converts straight
    // into it without a temporary array.
    VertexData wrapped;
    if (wrapped.WrapSingleChannel(out, count, ShaderChannel(channel), format))
        VertexData::CopyChannels(count, 1u << channel, vertexData, wrapped);
}

bool IsFloatChannel(const ChannelFormatDimension& type, int minimumDimension)
{
    return type.format == kChannelFormatFloat && type.dimension >= minimumDimension;
}

// The iterator lays T over the stored bytes and converts nothing, so the caller passes its format
// test in usable, and a mismatch gives a null iterator instead of misread data.
template <class T> StrideIterator<T> ChannelBegin(const Mesh& mesh, int channel, bool usable)
{
    if (!usable || !mesh.HasVertexData() || !mesh.HasChannel(channel))
        return StrideIterator<T>();
    return StrideIterator<T>(mesh.GetChannelPointer(channel), mesh.GetStride(channel));
}

// A null begin is returned as the end too, so a begin-to-end loop over an absent channel runs zero
// times.
template <class T> StrideIterator<T> ChannelEnd(const Mesh& mesh, const StrideIterator<T>& begin)
{
    return begin.IsNull() ? begin : begin + mesh.GetVertexCount();
}

// Plain addition without a range check: callers test IsUvIndex first, or the result could name a
// channel that is not a texture coordinate.
int UvChannel(int uvIndex)
{
    return kShaderChannelTexCoord0 + uvIndex;
}

bool IsUvIndex(int uvIndex)
{
    return uvIndex >= 0 && uvIndex <= 3;
}
} // namespace

// ---- Counts and topology ----

int Mesh::GetPrimitiveCount() const
{
    // Works from the index counts alone and never reads an index. Quads count as two triangles
    // each, so 12 quad indices give 12 / 4 * 2 = 6; incomplete trailing primitives of the list
    // topologies are dropped by the integer division.
    int total = 0;
    for (const SubMesh& subMesh : GetSubMeshes())
    {
        const int n = int(subMesh.indexCount);
        switch (subMesh.topology)
        {
        case kPrimitiveTriangles:
            total += n / 3;
            break;
        case kPrimitiveTriangleStrip:
            total += n - 2;
            break;
        case kPrimitiveQuads:
            total += (n / 4) * 2;
            break;
        case kPrimitiveLines:
            total += n / 2;
            break;
        case kPrimitiveLineStrip:
            total += n - 1;
            break;
        case kPrimitivePoints:
            total += n;
            break;
        default:
            break;
        }
    }
    return total;
}

// Counts triangle lists and strips only; quads, lines and points add nothing. Unlike
// GetPrimitiveCount, a strip is counted from its actual indices, not from its length minus 2.
int Mesh::CalculateTriangleCount() const
{
    int total = 0;
    for (const SubMesh& subMesh : GetSubMeshes())
    {
        if (subMesh.topology == kPrimitiveTriangles)
            total += int(subMesh.indexCount / 3);
        else if (subMesh.topology == kPrimitiveTriangleStrip)
        {
            const uint16_t* indices = GetSubMeshIndexData(GetIndexBuffer(), subMesh);
            // Null when the submesh's range cannot be read from the index buffer; such a strip
            // adds nothing.
            if (indices != nullptr)
                total += CountStripTriangles(indices, subMesh.indexCount);
        }
    }
    return total;
}

// Sets one bit for each topology in use. The modulo keeps the shift below the 32 bits of the mask,
// so a stored value of 33 would land on bit 1.
uint32_t Mesh::GetTopologyMask() const
{
    uint32_t mask = 0;
    for (const SubMesh& subMesh : GetSubMeshes())
        mask |= 1u << (subMesh.topology % 32);
    return mask;
}

bool Mesh::HasTopology(int topology) const
{
    for (const SubMesh& subMesh : GetSubMeshes())
        if (int(subMesh.topology) == topology)
            return true;
    return false;
}

// ---- Channel copies ----

void Mesh::ExtractVertexArray(Vector3f* out) const
{
    ExtractChannel(GetVertexData(), kShaderChannelVertex, {kChannelFormatFloat, 3}, out);
}

void Mesh::ExtractNormalArray(Vector3f* out) const
{
    ExtractChannel(GetVertexData(), kShaderChannelNormal, {kChannelFormatFloat, 3}, out);
}

void Mesh::ExtractTangentArray(Vector4f* out) const
{
    ExtractChannel(GetVertexData(), kShaderChannelTangent, {kChannelFormatFloat, 4}, out);
}

// out needs room for dimension floats per vertex. A bad UV index or dimension returns with out
// untouched, whereas a valid UV channel that the mesh lacks fills it with zeros.
void Mesh::ExtractUvArray(int uvIndex, float* out, int dimension) const
{
    if (!IsUvIndex(uvIndex) || dimension < 1 || dimension > 4)
        return;
    ExtractChannel(GetVertexData(), UvChannel(uvIndex), {kChannelFormatFloat, uint8_t(dimension)}, out);
}

void Mesh::ExtractColorArray(ColorRGBA32* out) const
{
    ExtractChannel(GetVertexData(), kShaderChannelColor, {kChannelFormatColor, 4}, out);
    // Swizzled bytes are stored with red and blue exchanged, so they are exchanged back in the
    // copy; the mesh keeps its order. Colours stored in another format were not reordered and must
    // be left alone.
    if (GetVertexColorsSwizzled() && GetChannelType(kShaderChannelColor).format == kChannelFormatColor)
        for (uint32_t v = 0; v < GetVertexCount(); ++v)
            SwizzleColorBytes(reinterpret_cast<uint8_t*>(out + v));
}

void Mesh::ExtractColorArray(ColorRGBAf* out) const
{
    ExtractChannel(GetVertexData(), kShaderChannelColor, {kChannelFormatFloat, 4}, out);
    // The conversion to float keeps the stored component order, so the same exchange is done on
    // the floats.
    if (GetVertexColorsSwizzled() && GetChannelType(kShaderChannelColor).format == kChannelFormatColor)
        for (uint32_t v = 0; v < GetVertexCount(); ++v)
            std::swap(out[v].r, out[v].b);
}

// Copies one whole stream as raw bytes, without conversion or unswizzling. The element size must
// equal the stream's stride and the count must equal the vertex count; otherwise an error is
// logged and out is not written.
bool Mesh::GetVertexData(void* out, size_t elementSize, size_t count, int stream) const
{
    if (stream < 0 || stream >= kVertexStreamCount)
    {
        ErrorString(Format("Invalid stream index %d in GetVertexData()", stream).c_str());
        return false;
    }
    const StreamInfo& info = GetVertexData().GetStream(stream);
    if (elementSize != info.stride)
    {
        ErrorString(Format("Array in GetVertexData() has wrong element size. Got %zu but expected %d.", elementSize,
                           int(info.stride))
                        .c_str());
        return false;
    }
    if (count != GetVertexCount())
    {
        ErrorString(Format("Array in GetVertexData() has wrong size. Got %zu but expected %zu.", count,
                           size_t(GetVertexCount()))
                        .c_str());
        return false;
    }
    // Both factors have been matched against the mesh, so this is exactly the stream's size: 4
    // vertices with a stride of 32 give 128 bytes.
    const size_t bytes = count * elementSize;
    // A mesh without vertex data still succeeds and yields zeros. The test for zero bytes keeps
    // memset away from an out pointer that may be null for an empty mesh.
    if (HasVertexData())
        std::memcpy(out, GetVertexDataPointer() + info.offset, bytes);
    else if (bytes != 0)
        std::memset(out, 0, bytes);
    return true;
}

// ---- Iterators ----

StrideIterator<Vector3f> Mesh::GetVertexBegin() const
{
    // A channel with more than three floats qualifies as well, since the stride steps over the
    // extra components.
    return ChannelBegin<Vector3f>(*this, kShaderChannelVertex, IsFloatChannel(GetChannelType(kShaderChannelVertex), 3));
}

StrideIterator<Vector3f> Mesh::GetVertexEnd() const
{
    return ChannelEnd(*this, GetVertexBegin());
}

StrideIterator<Vector3f> Mesh::GetNormalBegin() const
{
    return ChannelBegin<Vector3f>(*this, kShaderChannelNormal, IsFloatChannel(GetChannelType(kShaderChannelNormal), 3));
}

StrideIterator<Vector3f> Mesh::GetNormalEnd() const
{
    return ChannelEnd(*this, GetNormalBegin());
}

StrideIterator<Vector4f> Mesh::GetTangentBegin() const
{
    return ChannelBegin<Vector4f>(*this, kShaderChannelTangent,
                                  IsFloatChannel(GetChannelType(kShaderChannelTangent), 4));
}

StrideIterator<Vector4f> Mesh::GetTangentEnd() const
{
    return ChannelEnd(*this, GetTangentBegin());
}

// Exposes the stored bytes, so red and blue are exchanged while the mesh's colours are swizzled;
// ExtractColorArray is the way to read them as RGBA.
StrideIterator<ColorRGBA32> Mesh::GetColorBegin() const
{
    const ChannelFormatDimension type = GetChannelType(kShaderChannelColor);
    return ChannelBegin<ColorRGBA32>(*this, kShaderChannelColor,
                                     type.format == kChannelFormatColor && type.dimension == 4);
}

StrideIterator<ColorRGBA32> Mesh::GetColorEnd() const
{
    return ChannelEnd(*this, GetColorBegin());
}

StrideIterator<Vector2f> Mesh::GetUvBegin(int uvIndex) const
{
    if (!IsUvIndex(uvIndex))
        return StrideIterator<Vector2f>();
    return ChannelBegin<Vector2f>(*this, UvChannel(uvIndex), IsFloatChannel(GetChannelType(UvChannel(uvIndex)), 2));
}

StrideIterator<Vector2f> Mesh::GetUvEnd(int uvIndex) const
{
    return ChannelEnd(*this, GetUvBegin(uvIndex));
}

// Walks only the first component of each UV, so it accepts channels of one float that GetUvBegin
// refuses.
StrideIterator<float> Mesh::GetFloatUvBegin(int uvIndex) const
{
    if (!IsUvIndex(uvIndex))
        return StrideIterator<float>();
    return ChannelBegin<float>(*this, UvChannel(uvIndex), IsFloatChannel(GetChannelType(UvChannel(uvIndex)), 1));
}

StrideIterator<float> Mesh::GetFloatUvEnd(int uvIndex) const
{
    return ChannelEnd(*this, GetFloatUvBegin(uvIndex));
}

// Finds the highest present UV channel at or below the requested one. With only UV 0 present, a
// request for UV 2 gives UV 0; with only UV 1 present, a request for UV 0 gives none, because the
// search never goes upwards.
int Mesh::GetPreferredTexCoordChannel(int channel) const
{
    if (channel < kShaderChannelTexCoord0)
        return kShaderChannelNone;
    // Channels past the last UV are treated as a request for the last one.
    if (channel > kShaderChannelTexCoord3)
        channel = kShaderChannelTexCoord3;
    for (int c = channel; c >= kShaderChannelTexCoord0; --c)
        if (HasChannel(c))
            return c;
    return kShaderChannelNone;
}

// ---- Index checks ----

bool Mesh::ValidateVertexCount(uint32_t vertexCount, const uint16_t* indices, size_t count) const
{
    // Null selects the mesh's whole index buffer, and the count passed in is then ignored. An
    // empty range passes, as no index is out of bounds.
    if (indices == nullptr)
    {
        const dynamic_array<uint8_t>& buffer = GetIndexBuffer();
        indices = reinterpret_cast<const uint16_t*>(buffer.data());
        count = buffer.size() / 2;
    }
    for (size_t i = 0; i < count; ++i)
        if (indices[i] >= vertexCount)
            return false;
    return true;
}

// m_MaxBoneIndex remembers the scan: -1 means not scanned yet, -2 means a negative index was
// found, and other values are the largest index. Later calls answer from it without reading the
// skin, until ClearSkinCache resets it.
bool Mesh::VerifyBoneIndices(uint32_t boneCount)
{
    if (m_MaxBoneIndex == -2)
        return false;
    if (m_MaxBoneIndex == -1)
    {
        // Set before the loop, so the early return on a negative index leaves the failure
        // remembered.
        m_MaxBoneIndex = -2;
        int32_t largest = 0;
        // All four slots are checked whatever their weight, so a bad index with zero weight fails
        // too.
        for (const BoneInfluence& influence : GetSkin())
            for (int32_t bone : influence.boneIndex)
            {
                if (bone < 0)
                    return false;
                largest = std::max(largest, bone);
            }
        m_MaxBoneIndex = largest;
    }
    // A largest index of 2 needs at least 3 bones. Since the scan starts at 0, a bone count of 0
    // fails even with an empty skin.
    return uint32_t(m_MaxBoneIndex) < boneCount;
}

// Swaps the two bytes of every 16-bit index, turning 1 into 256; a second call restores the
// buffer. The data is unshared first so that other holders of the record keep their order.
void Mesh::ByteSwapIndices()
{
    UnshareMeshData();
    dynamic_array<uint8_t>& buffer = GetWritableData().m_IndexBuffer;
    for (size_t i = 0; i + 1 < buffer.size(); i += 2)
        std::swap(buffer[i], buffer[i + 1]);
}

// ---- Bounds ----

void Mesh::RecalculateSubmeshBoundsInternal(uint32_t subMeshIndex)
{
    if (subMeshIndex >= GetSubMeshCount())
        return;
    // Must come before the reference, the iterator and the index pointer below are taken, since
    // unsharing can move the mesh to another record and they would still point into the old one.
    UnshareMeshData();
    SubMesh& subMesh = GetWritableData().m_SubMeshes[subMeshIndex];
    // Indices outside the index buffer, positions that are not float x 3 and
    // indices past the vertices (stored data) contribute nothing.
    MinMaxAABB box = kEmptyMinMaxAABB;
    // Without this flag a submesh with no usable index would pass the infinite box to ToAABB; it
    // gets a default box instead.
    bool any = false;
    const StrideIterator<Vector3f> positions = GetVertexBegin();
    const uint16_t* indices = GetSubMeshIndexData(GetIndexBuffer(), subMesh);
    if (!positions.IsNull() && indices != nullptr)
    {
        const uint32_t vertexCount = GetVertexCount();
        for (uint32_t i = 0; i < subMesh.indexCount; ++i)
        {
            const uint16_t index = indices[i];
            if (index >= vertexCount)
                continue;
            box.Encapsulate(positions[index]);
            any = true;
        }
    }
    subMesh.localAABB = any ? ToAABB(box) : AABB();
}

// The internal version sends no notification, which lets a caller update several submeshes and
// notify once. Here the notification goes out even if the submesh index is out of range.
void Mesh::RecalculateSubmeshBounds(uint32_t subMesh)
{
    RecalculateSubmeshBoundsInternal(subMesh);
    NotifyBoundsChanged();
}

void Mesh::SetBounds(const AABB& box)
{
    m_LocalAABB = box;
    NotifyBoundsChanged();
}

// Sets only this submesh's box and leaves the mesh's overall bounds as they were. An index out of
// range changes nothing but still notifies.
void Mesh::SetBounds(uint32_t subMesh, const AABB& box)
{
    if (subMesh < GetSubMeshCount())
    {
        UnshareMeshData();
        GetWritableData().m_SubMeshes[subMesh].localAABB = box;
    }
    NotifyBoundsChanged();
}

// ---- Skin caches ----

const void* Mesh::GetSkinInfluence(int bonesPerVertex)
{
    // Returns the skin in the layout for 4, 2 or 1 bones per vertex, building the smaller layouts
    // on first use. Without a skin, or for another count, the result is null. The mesh's data owns
    // the returned array, so the pointer must not be used after ClearSkinCache.
    const size_t n = GetSkin().size();
    if (n == 0)
        return nullptr;
    // A cache is written into the record: never into one that render nodes
    // or jobs hold and may be reading.
    const bool building = (bonesPerVertex == 2 && GetSharedMeshData().m_CachedSkin2.empty()) ||
                          (bonesPerVertex == 1 && GetSharedMeshData().m_CachedSkin1.empty());
    if (building)
        UnshareMeshData();
    // Fetched after the unsharing, so that a new cache goes into the mesh's own record.
    SharedMeshData& data = GetWritableData();
    switch (bonesPerVertex)
    {
    case 4:
        return data.m_Skin.data();
    case 2:
        if (data.m_CachedSkin2.empty())
        {
            data.m_CachedSkin2.resize_uninitialized(n);
            for (size_t v = 0; v < n; ++v)
            {
                const BoneInfluence& in = data.m_Skin[v];
                BoneInfluence2& out = data.m_CachedSkin2[v];
                // The first two weights are rescaled to sum to 1: 0.5 and 0.3 become 0.625 and
                // 0.375. A zero or non-finite sum would make the division yield NaN.
                const float sum = in.weight[0] + in.weight[1];
                // Without weight on the first two bones, all of it goes to the first.
                const bool usable = sum > 0.0f && std::isfinite(sum);
                out.weight[0] = usable ? in.weight[0] / sum : 1.0f;
                out.weight[1] = usable ? in.weight[1] / sum : 0.0f;
                out.boneIndex[0] = in.boneIndex[0];
                out.boneIndex[1] = in.boneIndex[1];
            }
        }
        return data.m_CachedSkin2.data();
    case 1:
        if (data.m_CachedSkin1.empty())
        {
            data.m_CachedSkin1.resize_uninitialized(n);
            for (size_t v = 0; v < n; ++v)
                data.m_CachedSkin1[v] = data.m_Skin[v].boneIndex[0];
        }
        return data.m_CachedSkin1.data();
    default:
        return nullptr;
    }
}

// Gives each bone a box, in its own space, around the vertices it influences. Matching the
// bindpose count is the only test of whether the cache is current, so any other change to skin,
// positions or shapes needs ClearSkinCache.
const dynamic_array<MinMaxAABB>& Mesh::GetCachedBonesBounds()
{
    const uint32_t boneCount = GetBindposeCount();
    if (m_CachedBonesBounds.size() == boneCount)
        return m_CachedBonesBounds;
    if (!VerifyBoneIndices(boneCount))
    {
        ErrorStringObject("Bone influences index is not within the number of bones.", GetInstanceID());
        // Left empty, so the next call with a non-zero bone count verifies and reports again
        // instead of returning stale boxes.
        m_CachedBonesBounds.clear_dealloc();
        return m_CachedBonesBounds;
    }
    m_CachedBonesBounds.resize_initialized(boneCount, kEmptyMinMaxAABB);

    const StrideIterator<Vector3f> positions = GetVertexBegin();
    const dynamic_array<BoneInfluence>& skin = GetSkin();
    const Matrix4x4f* bindPoses = GetBindpose().data();
    // Positions that are not readable as floats leave every bone with its inverted, empty box.
    if (positions.IsNull())
        return m_CachedBonesBounds;
    // The weights follow the vertices; a record without a vertex is ignored.
    const size_t vertexCount = std::min<size_t>(GetVertexCount(), skin.size());
    // Extends the box of each bone that has a positive weight on the vertex. Bone indices are not
    // checked here because VerifyBoneIndices has already bounded them.
    auto encapsulate = [&](size_t v, const Vector3f& point)
    {
        const BoneInfluence& influence = skin[v];
        for (int k = 0; k < 4; ++k)
            if (influence.weight[k] > 0.0f)
            {
                const int bone = influence.boneIndex[k];
                m_CachedBonesBounds[bone].Encapsulate(bindPoses[bone].MultiplyPoint3(point));
            }
    };

    if (m_Shapes.vertices.empty())
    {
        for (size_t v = 0; v < vertexCount; ++v)
            encapsulate(v, positions[v]);
        return m_CachedBonesBounds;
    }

    // The reach of every vertex over all blend-shape frames.
    const size_t bytes = vertexCount * sizeof(Vector3f);
    // Small meshes avoid the heap. The block holds two Vector3f arrays, so with 12-byte vectors 83
    // vertices need 1992 bytes and fit, while 84 need 2016 and are allocated.
    alignas(16) uint8_t stackBuffer[2000];
    uint8_t* block =
        2 * bytes < sizeof(stackBuffer) ? stackBuffer : static_cast<uint8_t*>(QUELT_MALLOC(kMemTempAlloc, 2 * bytes));
    Vector3f* minimum = reinterpret_cast<Vector3f*>(block);
    Vector3f* maximum = reinterpret_cast<Vector3f*>(block + bytes);
    // Both extremes start at the undeformed position, so it always counts. From x = 1, frames that
    // move a vertex by +2 and -3 give a range of -2 to 3.
    for (size_t v = 0; v < vertexCount; ++v)
        minimum[v] = maximum[v] = positions[v];
    for (const BlendShapeVertex& entry : m_Shapes.vertices)
    {
        if (entry.index >= vertexCount)
            continue;
        const Vector3f moved = positions[entry.index] + entry.vertex;
        minimum[entry.index] = Min(minimum[entry.index], moved);
        maximum[entry.index] = Max(maximum[entry.index], moved);
    }
    for (size_t v = 0; v < vertexCount; ++v)
    {
        encapsulate(v, minimum[v]);
        encapsulate(v, maximum[v]);
    }
    if (block != stackBuffer)
        QUELT_FREE(kMemTempAlloc, block);
    return m_CachedBonesBounds;
}

// Drops everything derived from the skin, including the remembered bone index check and the GPU
// skinning buffers, so that each is rebuilt from current data on its next use.
void Mesh::ClearSkinCache()
{
    m_CachedBonesBounds.clear_dealloc();
    // A job that holds the record may be reading its caches.
    if (!GetSharedMeshData().m_CachedSkin2.empty() || !GetSharedMeshData().m_CachedSkin1.empty())
        UnshareMeshData();
    SharedMeshData& data = GetWritableData();
    data.m_CachedSkin2.clear_dealloc();
    data.m_CachedSkin1.clear_dealloc();
    m_MaxBoneIndex = -1;
    InvalidateGpuSkinSourceBuffers();
}
