// Changing a mesh after loading: vertex data shape, channel setters, bone
// data, indices and sub-meshes, triangle reads, bounds and normals,
// clearing, copying through a matrix and replacing the blend shapes. Every
// change makes the CPU record private first; refusals log and change nothing.

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshNormals.h"
#include "Runtime/Meshes/TriangleStrips.h"
#include "Runtime/Objects/MessageIdentifier.h"

#include <algorithm>
#include <cstring>

namespace
{
// Indexed by UV set, 0 to 3, to name the offending array in the error text.
const char* const kUvNames[4] = {"uv", "uv2", "uv3", "uv4"};

// Shared by the channel setters for an array whose length differs from the vertex count; the name
// is the property as it appears after "Mesh.".
void LogOutOfBounds(const char* name)
{
    ErrorString(Format("Mesh.%s is out of bounds. The supplied array needs to be the same size as the Mesh.vertices "
                       "array.",
                       name)
                    .c_str());
}
} // namespace

// ---- Vertex data shape ----

void Mesh::ResizeVertices(uint32_t vertexCount, uint32_t wantedChannels, uint32_t recreateChannels,
                          const VertexChannelsLayout& channelLayout, const VertexStreamsLayout& streamLayout)
{
    // The wanted mask is the full set of channels the mesh has afterwards. The recreate mask names
    // those to rebuild in the given layout even if they exist; wanted channels that are missing
    // join it, and present ones that are not wanted are dropped.
    const uint32_t current = GetAvailableChannels();
    recreateChannels |= wantedChannels & ~current;
    // Nothing to add, drop, rebuild or resize, so the mesh returns before it has to make its
    // shared data private.
    if (vertexCount == GetVertexCount() && recreateChannels == 0 && (current & ~wantedChannels) == 0)
        return;
    UnshareMeshData();
    // Swapped byte order has meaning only for the packed colour format. If colours are about to be
    // rebuilt in another format, they first go back to logical order, or red and blue would be
    // exchanged by the conversion.
    if ((current & kShaderChannelMaskColor) != 0 && (recreateChannels & kShaderChannelMaskColor) != 0 &&
        channelLayout.channels[kShaderChannelColor].format != kChannelFormatColor)
        UnswizzleVertexColors(true);
    GetWritableVertexData().Resize(vertexCount, recreateChannels, current & ~wantedChannels, streamLayout,
                                   channelLayout);
    // Skin data holds one influence per vertex, so it follows the vertex count. A mesh without
    // skin stays without; added vertices get a default influence.
    dynamic_array<BoneInfluence>& skin = GetWritableData().m_Skin;
    if (!skin.empty())
        skin.resize_initialized(vertexCount, BoneInfluence{});
    m_MeshFlags |= kVertexDataDirty;
}

void Mesh::ResizeVertices(uint32_t vertexCount, uint32_t wantedChannels, uint32_t recreateChannels,
                          const VertexChannelsLayout& channelLayout)
{
    ResizeVertices(vertexCount, wantedChannels, recreateChannels, channelLayout, CalculateStreamsLayout());
}

// No existing channel is rebuilt; the default layout serves for those newly added.
void Mesh::ResizeVertices(uint32_t vertexCount, uint32_t wantedChannels)
{
    ResizeVertices(vertexCount, wantedChannels, 0, kDefaultVertexChannelsLayout, CalculateStreamsLayout());
}

// Writes raw bytes into a single stream with no format conversion. The element size must equal the
// stream's stride, and offset and count are in vertices: with a stride of 24, a destOffset of 2
// starts 48 bytes into the stream.
bool Mesh::SetVertexData(const void* data, size_t elementSize, size_t count, size_t destOffset, int stream)
{
    if (stream < 0 || stream >= kVertexStreamCount)
    {
        ErrorStringObject("Invalid stream index in SetVertexData", GetInstanceID());
        return false;
    }
    const StreamInfo& info = GetVertexData().GetStream(stream);
    if (elementSize != info.stride)
    {
        ErrorString(Format("Array in SetVertexData() has wrong element size. Got %zu but expected %d.", elementSize,
                           int(info.stride))
                        .c_str());
        return false;
    }
    // This test must come before the count test, whose unsigned subtraction would wrap for a
    // larger offset. An offset equal to the vertex count passes, but then only a count of 0 does.
    if (destOffset > GetVertexCount())
    {
        ErrorStringObject("Invalid destOffset in SetVertexDataRange()", GetInstanceID());
        return false;
    }
    if (count > GetVertexCount() - destOffset)
    {
        ErrorStringObject("Invalid count in SetVertexDataRange()", GetInstanceID());
        return false;
    }
    UnshareMeshData();
    if (HasVertexData() && count != 0)
        std::memcpy(GetVertexDataPointer() + info.offset + destOffset * info.stride, data, count * elementSize);
    // The bytes cover whole vertices of the stream, so its channels are all marked, not just one.
    SetChannelsDirty(info.channelMask, false);
    return true;
}

// ---- Channel setters ----

void Mesh::WriteChannel(int channel, const void* data, ChannelFormatDimension format)
{
    // Views the caller's array as a one-channel vertex buffer and lets CopyChannels convert it to
    // the format and stride the mesh stores. The array must hold one element for each vertex;
    // callers check that.
    const uint32_t count = GetVertexCount();
    if (data == nullptr || count == 0 || !HasVertexData())
        return;
    VertexData source;
    // The cast drops const only to satisfy the wrapper's parameter; the view serves purely as the
    // source of the copy.
    if (source.WrapSingleChannel(const_cast<void*>(data), count, ShaderChannel(channel), format))
        VertexData::CopyChannels(count, 1u << channel, source, GetWritableVertexData());
}

// Common path of the normal and tangent setters. A null or empty array removes the channel, a
// wrong length is logged and leaves the channel alone, and a matching one is converted into the
// default format.
void Mesh::SetChannelFromArray(int channel, const void* data, size_t count, ChannelFormatDimension format,
                               const char* name)
{
    UnshareMeshData();
    if (data != nullptr && count != 0)
    {
        if (count != GetVertexCount())
        {
            LogOutOfBounds(name);
            return;
        }
        // The channel has to exist before the write, because WriteChannel copies into the mesh's
        // current layout and does not add to it.
        CreateDefaultFormatChannel(channel);
        WriteChannel(channel, data, format);
    }
    else
        RemoveChannel(channel);
    SetChannelsDirty(1u << channel, false);
}

void Mesh::SetNormals(const Vector3f* data, size_t count)
{
    SetChannelFromArray(kShaderChannelNormal, data, count, {kChannelFormatFloat, 3}, "normals");
}

void Mesh::SetTangents(const Vector4f* data, size_t count)
{
    SetChannelFromArray(kShaderChannelTangent, data, count, {kChannelFormatFloat, 4}, "tangents");
}

// Unlike the normal and tangent setters this keeps the caller's dimension, so three or four floats
// per vertex survive. A set outside 0 to 3 or a dimension outside 1 to 4 is ignored without a
// message.
void Mesh::SetUv(int uv, const float* data, int dimension, size_t count)
{
    if (uv < 0 || uv > 3 || dimension < 1 || dimension > 4)
        return;
    const int channel = kShaderChannelTexCoord0 + uv;
    const uint32_t bit = 1u << channel;
    UnshareMeshData();
    if (data != nullptr && count != 0)
    {
        if (count != GetVertexCount())
        {
            LogOutOfBounds(kUvNames[uv]);
            return;
        }
        const ChannelFormatDimension format = {kChannelFormatFloat, uint8_t(dimension)};
        // Starts from the layout in use and changes a single entry, so the other channels keep
        // their formats.
        VertexChannelsLayout formats = GetVertexData().GetChannelsLayout();
        formats.channels[channel] = format;
        // The bit is passed as recreate too, since a channel that already exists with another
        // dimension would otherwise keep its old format.
        ResizeVertices(GetVertexCount(), GetAvailableChannels() | bit, bit, formats);
        WriteChannel(channel, data, format);
    }
    else
        RemoveChannel(channel);
    SetChannelsDirty(bit, false);
}

// Relies on Vector2f being two packed floats.
void Mesh::SetUv(int uv, const Vector2f* data, size_t count)
{
    SetUv(uv, reinterpret_cast<const float*>(data), 2, count);
}

// Stores packed colours in the byte order the device wants. The colours are written as given and
// then swapped in place, with the swizzle flag recording which order the buffer holds so that
// readers can undo it.
void Mesh::SetColors(const ColorRGBA32* data, size_t count)
{
    UnshareMeshData();
    if (data != nullptr && count != 0)
    {
        if (count != GetVertexCount())
        {
            LogOutOfBounds("colors");
            return;
        }
        CreateDefaultFormatChannel(kShaderChannelColor);
        // Set afresh on each call, because the flag may still describe the colours that were there
        // before.
        SetVertexColorsSwizzled(GetGraphicsCaps().reversedVertexColorByteOrder);
        WriteChannel(kShaderChannelColor, data, {kChannelFormatColor, 4});
        if (GetVertexColorsSwizzled())
            SwapColorBytes();
    }
    else
    {
        RemoveChannel(kShaderChannelColor);
        // With the channel gone, a flag left set would wrongly describe colours added later.
        SetVertexColorsSwizzled(false);
    }
    SetChannelsDirty(kShaderChannelMaskColor, false);
}

// Float colours keep their order on any device, so the swizzle flag is cleared instead of being
// taken from the device caps.
void Mesh::SetColors(const ColorRGBAf* data, size_t count)
{
    UnshareMeshData();
    if (data != nullptr && count != 0)
    {
        if (count != GetVertexCount())
        {
            LogOutOfBounds("colors");
            return;
        }
        SetVertexColorsSwizzled(false);
        CreateCustomFormatChannel(kShaderChannelColor, kChannelFormatFloat, 4);
        WriteChannel(kShaderChannelColor, data, {kChannelFormatFloat, 4});
    }
    else
    {
        RemoveChannel(kShaderChannelColor);
        SetVertexColorsSwizzled(false);
    }
    SetChannelsDirty(kShaderChannelMaskColor, false);
}

// Sets the positions and, if the count differs, resizes the whole mesh to match. Both refusals
// come before any change: too many vertices, or fewer than the triangles refer to.
void Mesh::SetVertices(const Vector3f* data, size_t count)
{
    if (count > kMaxMeshVertexCount)
    {
        ErrorStringObject("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.", GetInstanceID());
        return;
    }
    const uint32_t oldCount = GetVertexCount();
    if (count < oldCount && !ValidateVertexCount(uint32_t(count), nullptr, 0))
    {
        ErrorStringObject("Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                          "referenced by the triangles array.",
                          GetInstanceID());
        return;
    }
    UnshareMeshData();
    if (count != oldCount)
    {
        // Existing channels are carried over, and positions are added if the mesh had none.
        ResizeVertices(uint32_t(count), GetAvailableChannels() | kShaderChannelMaskVertex);
        const uint32_t others = GetAvailableChannels() & ~kShaderChannelMaskVertex;
        // Vertices added to a mesh that had some need values in the other channels. Growing from 4
        // to 6 fills two entries from index 4; positions are left out as they are written next.
        if (oldCount > 0 && count > oldCount && others != 0)
            InitChannelsToDefaultValues(oldCount, uint32_t(count) - oldCount, others);
    }
    EnsureDefaultFormatChannel(kShaderChannelVertex);
    WriteChannel(kShaderChannelVertex, data, {kChannelFormatFloat, 3});
    SetChannelsDirty(kShaderChannelMaskVertex, false);
    // With an unchanged count the old bounds remain, so a caller that moves vertices in place has
    // to call RecalculateBounds itself.
    if (count != oldCount)
        RecalculateBounds();
}

// ---- Skin and bones ----

void Mesh::SetBindposes(const Matrix4x4f* data, size_t count)
{
    // Replaces the whole list of poses; null or zero frees it.
    UnshareMeshData();
    dynamic_array<Matrix4x4f>& bindPose = GetWritableData().m_BindPose;
    if (data != nullptr && count != 0)
        bindPose.assign(data, data + count);
    else
        bindPose.clear_dealloc();
    // The bone boxes are in the space of the old poses.
    ClearSkinCache();
}

// Takes one influence per vertex, or a count of zero to remove the skin. Any other count is logged
// and the stored influences stay.
bool Mesh::SetBoneWeights(const BoneInfluence* data, size_t count)
{
    UnshareMeshData();
    ClearSkinCache();
    if (count != 0 && count != GetVertexCount())
    {
        ErrorStringObject("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the "
                          "Mesh.vertices array.",
                          GetInstanceID());
        return false;
    }
    dynamic_array<BoneInfluence>& skin = GetWritableData().m_Skin;
    if (count != 0 && data != nullptr)
    {
        skin.assign(data, data + count);
        NotifyObjectUsers(kDidModifyMesh);
    }
    else
        skin.clear_dealloc();
    UpdateVertexFormat();
    return true;
}

// ---- Indices and sub-meshes ----

bool Mesh::SetIndices(const uint32_t* data, size_t count, uint32_t subMesh, int topology)
{
    return SetIndicesComplex(data, count, subMesh, topology, kSetIndicesMarkCollisionChanged);
}

// The 16-bit flag tells both the range check and the copy how wide the source elements are;
// without it they would read two indices as one.
bool Mesh::SetIndices(const uint16_t* data, size_t count, uint32_t subMesh, int topology)
{
    return SetIndicesComplex(data, count, subMesh, topology, kSetIndicesMarkCollisionChanged | kSetIndicesSource16Bit);
}

// Runs its checks before touching the index data, so a refusal leaves the old triangles. It then
// splices the indices into the shared buffer, refreshes the sub-mesh's vertex range and box, and
// tells the collision mesh, bone box cache and users of the mesh.
bool Mesh::SetIndicesComplex(const void* data, size_t count, uint32_t subMesh, int topology, uint32_t options)
{
    UnshareMeshData();
    // A resize-only call reserves room and brings no indices, so null data is allowed and the
    // range check is skipped.
    const bool resizeOnly = (options & kSetIndicesResizeOnly) != 0;
    if (data == nullptr && count != 0 && !resizeOnly)
    {
        ErrorStringObject("failed setting triangles. triangles is NULL", GetInstanceID());
        return false;
    }
    // The sub-mesh must exist already; SetSubMeshCount adds more.
    if (subMesh >= GetSubMeshCount())
    {
        ErrorStringObject("Failed setting triangles. Submesh index is out of bounds.", GetInstanceID());
        return false;
    }
    if (topology == kPrimitiveTriangles && count % 3 != 0)
    {
        ErrorStringObject("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.",
                          GetInstanceID());
        return false;
    }
    if (!resizeOnly)
    {
        const uint32_t vertexCount = GetVertexCount();
        bool inside = true;
        // Source values are checked at their full width, before they are narrowed for storage. On
        // a mesh of 100 vertices an index of 65540 is refused here rather than becoming 4. The
        // loops stop at the first bad index.
        if ((options & kSetIndicesSource16Bit) != 0)
        {
            const uint16_t* indices = static_cast<const uint16_t*>(data);
            for (size_t i = 0; i < count && inside; ++i)
                inside = indices[i] < vertexCount;
        }
        else
        {
            const uint32_t* indices = static_cast<const uint32_t*>(data);
            for (size_t i = 0; i < count && inside; ++i)
                inside = indices[i] < vertexCount;
        }
        if (!inside)
        {
            ErrorStringObject(Format("Failed setting triangles. Some indices are referencing out of bounds vertices. "
                                     "IndexCount: %d, VertexCount: %d",
                                     int(count), int(vertexCount))
                                  .c_str(),
                              GetInstanceID());
            return false;
        }
    }
    SetIndexData(subMesh, count, data, topology, options);
    // This option saves a scan of the indices by giving sub-mesh 0 the vertex count and box of the
    // whole mesh.
    if ((options & kSetIndicesRangeFromWholeMesh) != 0)
    {
        SubMesh& first = GetWritableData().m_SubMeshes[0];
        first.firstVertex = 0;
        first.vertexCount = GetVertexCount();
        first.localAABB = m_LocalAABB;
    }
    else
    {
        // Has to follow SetIndexData, as it scans the indices just stored.
        UpdateSubMeshVertexRange(subMesh);
        if ((options & kSetIndicesKeepBounds) == 0)
            RecalculateSubmeshBounds(subMesh);
    }
    m_MeshFlags |= kIndexDataDirty;
    m_CollisionMesh.VertexDataHasChanged();
    m_CachedBonesBounds.clear_dealloc();
    NotifyObjectUsers(kDidModifyMesh);
    return true;
}

// All sub-meshes share one buffer, so a new length means moving what lies behind. If sub-mesh 0
// goes from 6 to 9 indices and sub-mesh 1 has 3, the 6 bytes at 12 move to 18 and sub-mesh 1 then
// starts at 18.
void Mesh::SetIndexData(uint32_t subMeshIndex, size_t count, const void* data, int topology, uint32_t options)
{
    SharedMeshData& shared = GetWritableData();
    dynamic_array<uint8_t>& buffer = shared.m_IndexBuffer;
    dynamic_array<SubMesh>& subMeshes = shared.m_SubMeshes;
    SubMesh& subMesh = subMeshes[subMeshIndex];
    // Stored ranges may lie past the buffer: they are cut to it.
    const size_t first = std::min<size_t>(subMesh.firstByte & ~1u, buffer.size());
    // The start has been cut to the buffer size, so this subtraction cannot wrap.
    const size_t oldBytes = std::min<size_t>(size_t(subMesh.indexCount) * 2, buffer.size() - first);
    const size_t newBytes = count * 2;
    const size_t oldSize = buffer.size();
    if (newBytes > oldBytes)
    {
        const size_t grow = newBytes - oldBytes;
        buffer.resize_uninitialized(oldSize + grow);
        // Taken after the resize, which may have moved the storage.
        uint8_t* at = buffer.data() + first + oldBytes;
        // The old and new places of the tail can overlap, which memmove allows and memcpy does
        // not.
        std::memmove(at + grow, at, oldSize - first - oldBytes);
        // The opened gap is zeroed, so a resize-only call leaves index 0 there and not random
        // memory.
        std::memset(at, 0, grow);
    }
    else if (newBytes < oldBytes)
    {
        const size_t shrink = oldBytes - newBytes;
        uint8_t* at = buffer.data() + first;
        // The tail moves down before the buffer is shortened; the other way round its last bytes
        // would be cut off.
        std::memmove(at, at + shrink, oldSize - first - shrink);
        buffer.resize_uninitialized(oldSize - shrink);
    }
    subMesh.firstByte = uint32_t(first);
    subMesh.indexCount = uint32_t(count);
    subMesh.topology = uint32_t(topology);
    // Each later sub-mesh starts where the one before it ends, so the starts are chained from the
    // one just changed. This relies on ranges lying in the buffer in sub-mesh order without gaps.
    for (size_t i = subMeshIndex + 1; i < subMeshes.size(); ++i)
        subMeshes[i].firstByte = subMeshes[i - 1].firstByte + 2 * subMeshes[i - 1].indexCount;
    if ((options & kSetIndicesResizeOnly) != 0 || data == nullptr || count == 0)
        return;
    uint16_t* out = reinterpret_cast<uint16_t*>(buffer.data() + first);
    if ((options & kSetIndicesSource16Bit) != 0)
        std::memcpy(out, data, newBytes);
    else
    {
        const uint32_t* in = static_cast<const uint32_t*>(data);
        // Narrowing loses nothing for indices that passed the range check in SetIndicesComplex on
        // a mesh whose vertices 16 bits can address.
        for (size_t i = 0; i < count; ++i)
            out[i] = uint16_t(in[i]);
    }
}

// Finds the lowest and highest vertex used and stores them as a start and a length. Indices 7, 8,
// 9, 7, 9, 10 give firstVertex 7 and vertexCount 4; vertices in between count even if no index
// uses them.
void Mesh::UpdateSubMeshVertexRange(uint32_t subMeshIndex)
{
    if (subMeshIndex >= GetSubMeshCount())
        return;
    UnshareMeshData();
    SubMesh& subMesh = GetWritableData().m_SubMeshes[subMeshIndex];
    const uint16_t* indices = GetSubMeshIndexData(GetIndexBuffer(), subMesh);
    // Without this exit the starting values 65535 and 0 would go through the subtraction below and
    // wrap.
    if (indices == nullptr || subMesh.indexCount == 0)
    {
        subMesh.firstVertex = 0;
        subMesh.vertexCount = 0;
        return;
    }
    uint32_t lowest = 65535, highest = 0;
    for (uint32_t i = 0; i < subMesh.indexCount; ++i)
    {
        lowest = std::min<uint32_t>(lowest, indices[i]);
        highest = std::max<uint32_t>(highest, indices[i]);
    }
    subMesh.firstVertex = lowest;
    subMesh.vertexCount = highest - lowest + 1;
}

// Shrinking drops the last sub-meshes with their indices, growing adds entries at the end, and
// zero frees both arrays. Only growth honours recalculateBounds.
void Mesh::SetSubMeshCount(uint32_t count, bool recalculateBounds)
{
    UnshareMeshData();
    dynamic_array<uint8_t>& buffer = GetWritableData().m_IndexBuffer;
    dynamic_array<SubMesh>& subMeshes = GetWritableData().m_SubMeshes;
    if (count == 0)
    {
        buffer.clear_dealloc();
        subMeshes.clear_dealloc();
        return;
    }
    if (count < subMeshes.size())
    {
        // The first dropped entry tells where the kept indices end, so it must be read before the
        // sub-mesh array is cut.
        buffer.resize_uninitialized(std::min<size_t>(subMeshes[count].firstByte, buffer.size()));
        subMeshes.resize(count);
        return;
    }
    if (count == subMeshes.size())
        return;
    SubMesh added;
    // New entries start at the end of the buffer, where their indices are later spliced in.
    added.firstByte = uint32_t(buffer.size());
    subMeshes.resize_initialized(count, added);
    if (recalculateBounds)
        RecalculateBounds();
}

// ---- Reading indices ----

AppendTrianglesReturnCode Mesh::AppendTriangles(dynamic_array<uint32_t>& out, uint32_t subMeshIndex,
                                                const dynamic_array<SubMesh>& subMeshes,
                                                const SharedMeshData& sharedData)
{
    // Adds to the output and never clears it, so that several sub-meshes can be gathered into one
    // list. Being static it has no object to log against, so it reports problems by return code.
    if (subMeshIndex >= subMeshes.size())
        return kAppendTrianglesSubMeshOutOfBounds;
    const SubMesh& subMesh = subMeshes[subMeshIndex];
    if (subMesh.topology != kPrimitiveTriangles && subMesh.topology != kPrimitiveTriangleStrip &&
        subMesh.topology != kPrimitiveQuads)
        return kAppendTrianglesTopologyNotTriangles;
    const uint16_t* indices = GetSubMeshIndexData(sharedData.m_IndexBuffer, subMesh);
    // No index data means nothing to add, which counts as success.
    if (indices == nullptr)
        return kAppendTrianglesSuccess;
    if (subMesh.topology == kPrimitiveTriangles)
    {
        const size_t at = out.size();
        out.resize_uninitialized(at + subMesh.indexCount);
        for (uint32_t i = 0; i < subMesh.indexCount; ++i)
            out[at + i] = indices[i];
    }
    else if (subMesh.topology == kPrimitiveTriangleStrip)
        Destripify(indices, subMesh.indexCount, out);
    else
    {
        // Whole quads only: 10 indices make 2 quads and 12 triangle indices, and the remaining 2
        // are ignored.
        const uint32_t quads = subMesh.indexCount / 4;
        const size_t at = out.size();
        out.resize_uninitialized(at + 6 * size_t(quads));
        uint32_t* o = out.data() + at;
        for (uint32_t q = 0; q < quads; ++q, o += 6)
        {
            const uint16_t* quad = indices + 4 * q;
            // A quad a, b, c, d becomes a, b, c and a, c, d; both triangles share the diagonal a
            // to c and keep the quad's winding.
            o[0] = quad[0];
            o[1] = quad[1];
            o[2] = quad[2];
            o[3] = quad[0];
            o[4] = quad[2];
            o[5] = quad[3];
        }
    }
    return kAppendTrianglesSuccess;
}

// Runs the static version on this mesh's data and turns its failure codes into log messages.
AppendTrianglesReturnCode Mesh::AppendTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh) const
{
    const AppendTrianglesReturnCode code = AppendTriangles(out, subMesh, GetSubMeshes(), GetSharedMeshData());
    if (code == kAppendTrianglesSubMeshOutOfBounds)
        ErrorStringObject("Failed getting triangles. Submesh index is out of bounds.", GetInstanceID());
    else if (code == kAppendTrianglesTopologyNotTriangles)
        ErrorStringObject("Failed getting triangles. Submesh topology is lines or points.", GetInstanceID());
    return code;
}

void Mesh::GetTriangles(dynamic_array<uint32_t>& out) const
{
    out.clear();
    // Return codes are ignored here, so a sub-mesh of lines or points logs its error, adds
    // nothing, and the others are still gathered.
    for (uint32_t i = 0; i < GetSubMeshCount(); ++i)
        AppendTriangles(out, i);
}

void Mesh::GetTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh) const
{
    out.clear();
    AppendTriangles(out, subMesh);
}

// Gives the indices as stored, whatever the topology: a quad sub-mesh yields four per quad, where
// GetTriangles yields six. The output is emptied even if the call fails.
void Mesh::GetIndices(dynamic_array<uint32_t>& out, uint32_t subMeshIndex) const
{
    out.clear();
    if (subMeshIndex >= GetSubMeshCount())
    {
        ErrorStringObject("Failed getting indices. Submesh index is out of bounds.", GetInstanceID());
        return;
    }
    const SubMesh& subMesh = GetSubMeshFast(subMeshIndex);
    const uint16_t* indices = GetSubMeshIndexData(GetIndexBuffer(), subMesh);
    if (indices == nullptr)
        return;
    out.assign(indices, indices + subMesh.indexCount);
}

// Counts triangles through all sub-meshes in order, after strips and quads are converted. It
// rebuilds the whole list on each call, so a caller that needs many triangles does better with
// GetTriangles.
bool Mesh::ExtractTriangle(uint32_t triangle, uint32_t* out3) const
{
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    GetTriangles(triangles);
    // Computed in 64 bits, since for triangle 1431655765 the sum is 4294967298, which would wrap
    // to 2 in 32 bits and pass the test. On failure out3 is left unwritten.
    if (3 * uint64_t(triangle) + 3 > triangles.size())
        return false;
    for (int k = 0; k < 3; ++k)
        out3[k] = triangles[3 * size_t(triangle) + k];
    return true;
}

// ---- Bounds and normals ----

void Mesh::RecalculateBounds()
{
    // The internal version does the work without telling anyone; this one adds the notification.
    RecalculateBoundsInternal();
    NotifyBoundsChanged();
}

void Mesh::RecalculateBoundsInternal()
{
    UnshareMeshData();
    // Starting inside out lets the first point set both corners.
    MinMaxAABB box(Vector3f::infinity, -Vector3f::infinity);
    bool any = false;
    const StrideIterator<Vector3f> positions = GetVertexBegin();
    const uint32_t vertexCount = GetVertexCount();
    if (!positions.IsNull())
    {
        for (uint32_t v = 0; v < vertexCount; ++v)
            box.Encapsulate(positions[v]);
        // Blend shape entries are offsets from a base vertex, so the box also covers each vertex
        // displaced by each entry in full. Entries whose vertex no longer exists are skipped.
        for (const BlendShapeVertex& entry : m_Shapes.vertices)
            if (entry.index < vertexCount)
                box.Encapsulate(positions[entry.index] + entry.vertex);
        any = vertexCount != 0;
    }
    // A mesh without positions gets a default box, since the inside-out one would carry infinities
    // into the result.
    m_LocalAABB = any ? ToAABB(box) : AABB();
    for (uint32_t i = 0; i < GetSubMeshCount(); ++i)
        RecalculateSubmeshBoundsInternal(i);
}

void Mesh::RecalculateNormals()
{
    UnshareMeshData();
    const uint32_t vertexCount = GetVertexCount();
    if (vertexCount != 0)
    {
        // Both channels are reached through typed float iterators, so they must be in the default
        // format before the iterators are taken.
        EnsureDefaultFormatChannel(kShaderChannelVertex);
        EnsureDefaultFormatChannel(kShaderChannelNormal);
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        // Gathers all sub-meshes into one list, so a vertex used by several of them gets a single
        // normal from all its triangles.
        GetTriangles(triangles);
        if (HasVertexData())
            CalculateVertexNormals(GetVertexBegin(), triangles.data(), vertexCount, triangles.size() / 3,
                                   GetNormalBegin());
    }
    m_MeshFlags |= kVertexDataDirty;
    NotifyObjectUsers(kDidModifyMesh);
}

// ---- Whole mesh ----

void Mesh::Clear(bool keepVertexLayout)
{
    // Empties the mesh down to one fresh sub-mesh. With keepVertexLayout the channels survive at
    // zero vertices, ready to be filled again; without it the vertex data is replaced by an empty
    // object.
    UnshareMeshData();
    // Read up front, because the channels may be gone by the time they are marked dirty at the
    // end.
    const uint32_t previousChannels = GetAvailableChannels();
    SharedMeshData& shared = GetWritableData();
    shared.m_SubMeshes.clear();
    // One sub-mesh always remains, so SetIndices on sub-mesh 0 works right after clearing.
    shared.m_SubMeshes.push_back(SubMesh());
    m_Shapes.Clear();
    shared.m_IndexBuffer.clear_dealloc();
    if (GetVertexCount() != 0)
    {
        if (keepVertexLayout)
            ResizeVertices(0, previousChannels);
        else
        {
            GetWritableVertexData().Deallocate();
            GetWritableVertexData() = VertexData();
            m_MeshFlags |= kVertexDataDirty;
        }
    }
    shared.m_Skin.clear_dealloc();
    SetVertexColorsSwizzled(false);
    ClearSkinCache();
    SetChannelsDirty(previousChannels, true);
}

// Takes over triangles without comparing them with this mesh's vertices, so the caller must give
// it at least the vertices the source's indices refer to.
void Mesh::CopyIndicesAndSubMeshesFrom(const Mesh& source)
{
    if (&source == this)
        return;
    UnshareMeshData();
    GetWritableData().m_IndexBuffer = source.GetIndexBuffer();
    GetWritableData().m_SubMeshes = source.GetSubMeshes();
    m_MeshFlags |= kIndexDataDirty;
}

void Mesh::CopyTransformed(const Mesh& source, const Matrix4x4f& matrix)
{
    // Copies the source's geometry and then transforms it where it lies. With the mesh itself as
    // source the copy is skipped and it is transformed in place.
    UnshareMeshData();
    const uint32_t channels = source.GetAvailableChannels();
    if (&source != this)
    {
        const SharedMeshData& from = source.GetSharedMeshData();
        SharedMeshData& to = GetWritableData();
        // The source's channels, formats and streams, colours and texture
        // coordinates as stored; positions, normals and tangents are
        // transformed in place below.
        to.m_VertexData.CopyFrom(from.m_VertexData, channels);
        to.m_IndexBuffer = from.m_IndexBuffer;
        to.m_SubMeshes = from.m_SubMeshes;
        to.m_Skin = from.m_Skin;
    }
    const uint32_t vertexCount = GetVertexCount();
    const StrideIterator<Vector3f> positions = GetVertexBegin();
    if (!positions.IsNull())
        TransformPoints3x4(matrix, positions.GetPointer(), positions.GetStride(), positions.GetPointer(),
                           positions.GetStride(), int(vertexCount));
    // Normals need the inverse transpose to stay perpendicular under uneven scale. Stretching y by
    // 3 shrinks the y part of a normal to a third, and the normalising that follows restores unit
    // length.
    Matrix3x3f normalMatrix(matrix);
    normalMatrix.InvertTranspose();
    TransformAndNormalizeNormals(normalMatrix, GetNormalBegin(), GetNormalEnd(), GetNormalBegin());
    TransformAndNormalizeTangents(normalMatrix, GetTangentBegin(), GetTangentEnd(), GetTangentBegin());
    // Colours were copied byte for byte, so the flag that describes their order has to come along.
    SetVertexColorsSwizzled(source.GetVertexColorsSwizzled());
    m_LocalAABB = source.GetLocalAABB();
    m_CollisionMesh.VertexDataHasChanged();
    SetChannelsDirty(channels, true);
    ClearSkinCache();
}

// ---- Blend shapes ----

void Mesh::SwapBlendShapeData(const BlendShapeData& data)
{
    // Copies the given shapes in; the argument is left unchanged. Passing the mesh's own shapes
    // skips the copy but still drops the cached bone boxes and notifies users.
    UnshareMeshData();
    if (&data != &m_Shapes)
        m_Shapes = data;
    // The bone boxes include the frames' reach.
    m_CachedBonesBounds.clear_dealloc();
    NotifyObjectUsers(kDidModifyMesh);
}
