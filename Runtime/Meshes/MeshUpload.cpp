// A mesh's CPU data into device buffers: the streams and the 16-bit index
// buffer (quad and strip sub-meshes get a triangle list appended), the
// buffers a draw binds, the skin influences GPU skinning reads, and lost,
// unloaded and reloaded buffers. Main thread.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshBuffers.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialization/PersistentManager.h"

#include <cstring>

// Mesh.cpp's test stand-in for the upload.
extern MeshUploadFunction gMeshUploadOverride;

namespace
{
// UpdateBuffer flags of a mesh upload.
constexpr uint32_t kUpdateHiddenFromStats = 1;
// The device may keep the pointer and read the data later.
constexpr uint32_t kUpdateKeepPointer = 2;
constexpr int kVertexTarget = 1;
constexpr int kIndexTarget = 0;
constexpr uint32_t kMaxSubMeshVerticesForDynamicBatching = 300;

// Appends the triangle lists of quad and strip sub-meshes after the stored
// indices and records where each sub-mesh's list lies. False when no
// sub-mesh needs one.
bool AppendTriangleLists(dynamic_array<SubMesh>& subMeshes, dynamic_array<uint16_t>& indices)
{
    bool appended = false;
    // Ranges are checked against the stored count, not the growing size, so a sub-mesh cannot
    // reach into a list appended for an earlier one.
    const size_t storedCount = indices.size();
    for (SubMesh& subMesh : subMeshes)
    {
        if (subMesh.topology != kPrimitiveQuads && subMesh.topology != kPrimitiveTriangleStrip)
            continue;
        const size_t first = subMesh.firstByte / 2;
        // An odd byte offset cannot address 16-bit indices, and a range past the end cannot be
        // read. Such a sub-mesh is passed over with its triangle fields untouched.
        if ((subMesh.firstByte & 1) != 0 || first + subMesh.indexCount > storedCount)
            continue;
        const size_t before = indices.size();
        if (subMesh.topology == kPrimitiveQuads)
        {
            // Indices left over after the last whole quad are ignored: 10 indices give 2 quads and
            // 12 list indices.
            const uint32_t quads = subMesh.indexCount / 4;
            if (quads == 0)
                continue;
            for (uint32_t q = 0; q < quads; ++q)
            {
                // push_back may move the storage, so the pointer is worked out again for each quad
                // and the four values are copied before anything is appended.
                const uint16_t* quad = indices.data() + first + 4 * q;
                const uint16_t a = quad[0], b = quad[1], c = quad[2], d = quad[3];
                // Splits along the a-c diagonal and keeps the winding: quad 0 1 2 3 becomes 0 1 2
                // and 0 2 3.
                for (uint16_t i : {a, b, c, a, c, d})
                    indices.push_back(i);
            }
        }
        else
        {
            if (subMesh.indexCount <= 2)
                continue;
            for (uint32_t k = 0; k + 2 < subMesh.indexCount; ++k)
            {
                const uint16_t h = indices[first + k], m = indices[first + k + 1], o = indices[first + k + 2];
                // Triangles with a repeated index have no area and are dropped. k still advances,
                // so the odd and even turns of the strip stay in step.
                if (h == m || h == o || m == o)
                    continue;
                // Each second triangle of a strip runs the other way round, so its first two
                // indices are swapped. Strip 0 1 2 3 gives 0 1 2 and then 2 1 3.
                if ((k & 1) != 0)
                    for (uint16_t i : {m, h, o})
                        indices.push_back(i);
                else
                    for (uint16_t i : {h, m, o})
                        indices.push_back(i);
            }
        }
        // Stored in bytes, like firstByte. A lone quad of 4 stored indices gets its list at byte 8
        // with a count of 6.
        subMesh.triangleFirstByte = uint32_t(2 * before);
        subMesh.triangleIndexCount = uint32_t(indices.size() - before);
        appended = true;
    }
    return appended;
}
} // namespace

// Uploads whichever of the vertex and index halves is marked dirty, into a rendering record made
// private to this mesh, then clears both marks. GetMeshBuffers and QueryGpuSkinSourceBuffer reach
// it through CreateMeshIfNeeded before they read the record.
void Mesh::CreateMesh()
{
    if (gMeshUploadOverride != nullptr)
    {
        gMeshUploadOverride(*this);
        return;
    }
    // Returns with the dirty bits still set, so the upload can happen once a device exists.
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    const GfxBufferUsage usage = (m_MeshFlags & kDynamicBuffers) != 0 ? kGfxBufferUsageDynamic : kGfxBufferUsageStatic;
    const uint32_t hidden = (m_MeshFlags & kHideFromRuntimeStats) != 0 ? kUpdateHiddenFromStats : 0;
    // Quads and strips get triangle lists appended, whose positions live in
    // the sub-meshes: the record must be ours alone before the reference
    // below is taken, or that reference would force a copy.
    const bool converts = (m_MeshFlags & kIndexDataDirty) != 0 && GetIndexBuffer().size() >= 2 &&
                          (HasTopology(kPrimitiveQuads) || HasTopology(kPrimitiveTriangleStrip));
    if (converts)
        UnshareMeshData();
    // The device may read the bytes in place after this returns; it holds
    // this reference until it has.
    SharedMeshData* held = AcquireSharedMeshData();
    // Buffers are replaced in this record below, so other holders of the old one must be split off
    // first.
    UnshareMeshRenderingData();
    SharedMeshRenderingData& rendering = *m_SharedRenderingData;
    // Taken after UnshareMeshData, which may swap the record; an earlier reference would point
    // into the old one.
    const VertexData& vertexData = GetVertexData();

    if ((m_MeshFlags & kVertexDataDirty) != 0)
    {
        InvalidateGpuSkinSourceBuffers();
        const uint32_t vertexCount = vertexData.GetVertexCount();
        for (int s = 0; s < kSharedMeshStreamCount; ++s)
        {
            const StreamInfo& stream = vertexData.GetStream(s);
            SharedMeshRenderingData::Stream& entry = rendering.streams[s];
            // A stream with nothing to send loses its old buffer as well, or draws would go on
            // binding stale vertices.
            if (stream.channelMask == 0 || vertexCount == 0 || vertexData.GetDataPtr() == nullptr)
            {
                rendering.DeleteVertexBuffer(s);
                continue;
            }
            // A buffer an older record still draws from is left to it.
            if (SharedMeshRenderingData::IsHeldByOthers(entry.buffer))
                rendering.DeleteVertexBuffer(s);
            if (entry.buffer == nullptr)
                entry.buffer = device.CreateVertexBuffer();
            if (entry.buffer == nullptr)
                continue;
            // Sends only this stream's part of the vertex block: 4 vertices with a stride of 32
            // make 128 bytes from the stream's offset. The pointer may be kept because the held
            // reference keeps the block alive.
            device.UpdateBuffer(entry.buffer, usage, kVertexTarget, size_t(vertexCount) * stream.stride,
                                vertexData.GetDataPtr() + stream.offset, hidden | kUpdateKeepPointer);
            device.SetBufferName(entry.buffer, GetName());
            entry.stride = stream.stride;
        }
        // GetMeshBuffers takes a null format to mean that there is nothing to draw.
        rendering.vertexFormat = GetMeshVertexFormatManager().GetMeshVertexFormat(vertexData.GetChannels());
    }

    if ((m_MeshFlags & kIndexDataDirty) != 0)
    {
        const dynamic_array<uint8_t>& stored = GetIndexBuffer();
        // Less than two bytes cannot hold one index, so the device buffer is removed instead.
        if (stored.size() >= 2)
        {
            if (SharedMeshRenderingData::IsHeldByOthers(rendering.indexBuffer))
                rendering.DeleteIndexBuffer();
            rendering.CreateIndexBuffer();
            if (rendering.indexBuffer != nullptr)
            {
                // Only quads and strips need a copy to append their lists to.
                dynamic_array<uint16_t> withLists(kMemTempAlloc);
                if (converts)
                {
                    withLists.resize_uninitialized(stored.size() / 2);
                    std::memcpy(withLists.data(), stored.data(), withLists.size() * 2);
                }
                // withLists dies at the end of this block, so it is sent without
                // kUpdateKeepPointer. The lists exist only in the device buffer; the CPU indices
                // are not extended, and the sub-meshes' triangle offsets refer to the device copy.
                if (converts && AppendTriangleLists(GetWritableData().m_SubMeshes, withLists))
                    device.UpdateBuffer(rendering.indexBuffer, usage, kIndexTarget, withLists.size() * 2,
                                        withLists.data(), hidden);
                else
                    device.UpdateBuffer(rendering.indexBuffer, usage, kIndexTarget, stored.size(),
                                        GetIndexBuffer().data(), hidden | kUpdateKeepPointer);
                device.SetBufferName(rendering.indexBuffer, GetName());
            }
        }
        else
            rendering.DeleteIndexBuffer();
    }
    // Must follow the last UpdateBuffer, since the device takes over the reference that keeps the
    // kept pointers valid.
    device.ReleaseSharedVertexData(held);
    m_MeshFlags &= ~(kVertexDataDirty | kIndexDataDirty);
    // Repeated here because an upload of indices alone skips the call above.
    // QueryGpuSkinSourceBuffer builds its buffers anew after this.
    InvalidateGpuSkinSourceBuffers();
}

// Only marks what was lost; the upload is left to the CreateMeshIfNeeded that callers run next.
// Meshes without dynamic buffers are not checked.
void Mesh::CheckIfBuffersLost()
{
    if ((m_MeshFlags & kDynamicBuffers) == 0)
        return;
    const SharedMeshRenderingData& rendering = *m_SharedRenderingData;
    for (const SharedMeshRenderingData::Stream& stream : rendering.streams)
    {
        if (stream.buffer == nullptr)
            break;
        // The dirty bit covers all the streams together, so the first lost one settles it.
        if (stream.buffer->IsLost())
        {
            m_MeshFlags |= kVertexDataDirty;
            break;
        }
    }
    if (rendering.indexBuffer != nullptr && rendering.indexBuffer->IsLost())
        m_MeshFlags |= kIndexDataDirty;
}

// Collects this mesh's streams, then those of the additional mesh, then default streams for
// channels neither supplies. With append set, the streams are added behind those already in
// buffers, and the index buffer, default streams and declaration are left to the caller.
bool Mesh::GetMeshBuffers(MeshBuffers& buffers, uint32_t wantedChannels, Mesh* additionalStreams, bool append)
{
    // A mesh that has dropped its vertices must not be uploaded again: CreateMesh would find no
    // data and delete the buffers still in use.
    if (m_IsReadable || m_KeepVertices)
    {
        CheckIfBuffersLost();
        CreateMeshIfNeeded();
    }
    const SharedMeshRenderingData& rendering = *m_SharedRenderingData;
    if (rendering.vertexFormat == nullptr || GetVertexCount() == 0)
    {
        // Clears the whole set even when appending, so streams gathered by an earlier call are
        // lost when this returns false.
        buffers = MeshBuffers();
        return false;
    }
    if (!append)
    {
        buffers.indexBuffer = rendering.indexBuffer;
        buffers.vertexStreamCount = 0;
    }
    auto appendStreams = [&buffers](const SharedMeshRenderingData& from)
    {
        int added = 0;
        for (const SharedMeshRenderingData::Stream& stream : from.streams)
        {
            if (stream.buffer == nullptr || buffers.vertexStreamCount >= kMaxMeshBufferStreams)
                break;
            buffers.vertexStreams[buffers.vertexStreamCount].buffer = stream.buffer;
            buffers.vertexStreams[buffers.vertexStreamCount].stride = stream.stride;
            ++buffers.vertexStreamCount;
            ++added;
        }
        return added;
    };
    appendStreams(rendering);
    uint32_t available = GetAvailableChannels();
    const MeshVertexFormat* secondFormat = nullptr;
    // Passing the mesh itself would bind its streams twice, so that is treated as having no
    // additional mesh.
    if (additionalStreams != nullptr && additionalStreams != this)
    {
        additionalStreams->CreateMeshIfNeeded();
        const SharedMeshRenderingData& second = additionalStreams->GetSharedMeshRenderingData();
        // The second format and its channels count only if a stream was really added; otherwise
        // the declaration would describe data that is not bound.
        if (appendStreams(second) > 0)
        {
            secondFormat = second.vertexFormat;
            available |= additionalStreams->GetAvailableChannels();
        }
    }
    if (!append)
    {
        AddDefaultVertexStreams(GetGfxDevice(), buffers, GetVertexCount(), wantedChannels, available);
        buffers.vertexDecl = rendering.vertexFormat->GetVertexDeclaration(wantedChannels, secondFormat);
    }
    return buffers.indexBuffer != nullptr || buffers.vertexStreamCount > 0;
}

// Adds at most two streams, one of each kind, however many channels are missing. With normals,
// tangents and a texture coordinate missing, the first two share the kind 1 buffer and the last
// uses kind 0.
void AddDefaultVertexStreams(GfxDevice& device, MeshBuffers& buffers, uint32_t vertexCount, uint32_t wantedChannels,
                             uint32_t availableChannels)
{
    const uint32_t missing = GetGraphicsCaps().GetDefaultStreamChannels(wantedChannels, availableChannels);
    bool added[2] = {false, false};
    // Stops once the channel's bit exceeds the missing mask, so a mask of 0 does no work.
    for (int channel = 0; channel < kShaderChannelCount && (1u << channel) <= missing; ++channel)
    {
        if ((missing & (1u << channel)) == 0)
            continue;
        const int kind = channel == kShaderChannelNormal || channel == kShaderChannelTangent ? 1 : 0;
        if (added[kind] || buffers.vertexStreamCount >= kMaxMeshBufferStreams)
            continue;
        buffers.vertexStreams[buffers.vertexStreamCount++] = device.GetDefaultVertexBuffer(kind, int(vertexCount));
        added[kind] = true;
    }
}

void AddDefaultVertexStreamsForRange(GfxDevice& device, MeshBuffers& buffers, const DrawBuffersRange& range,
                                     uint32_t wantedChannels, uint32_t availableChannels)
{
    // Default streams are indexed like the real ones, so they must reach the highest vertex of the
    // draw: base 100, first 20 and count 30 need 150 vertices.
    AddDefaultVertexStreams(device, buffers, range.vertexCount + range.firstVertex + range.baseVertex, wantedChannels,
                            availableChannels);
}

GfxBuffer* Mesh::QueryGpuSkinSourceBuffer(int bonesPerVertex)
{
    const int slot = bonesPerVertex == 4 ? 0 : bonesPerVertex == 2 ? 1 : bonesPerVertex == 1 ? 2 : -1;
    if (slot < 0)
        return nullptr;
    const void* data = GetSkinInfluence(bonesPerVertex);
    if (data == nullptr)
        return nullptr;
    if (m_IsReadable || m_KeepVertices)
    {
        // Has to come before the cached buffer is looked at, because an upload invalidates it.
        CheckIfBuffersLost();
        CreateMeshIfNeeded();
    }
    const SharedMeshRenderingData& rendering = *m_SharedRenderingData;
    if (rendering.vertexFormat == nullptr || GetVertexCount() == 0 || rendering.indexBuffer == nullptr ||
        !IsGfxDeviceCreated())
        return nullptr;
    // A reference to the member, so a buffer created below is cached for later calls with the same
    // bone count.
    GfxBuffer*& buffer = m_GpuSkinSourceBuffers[slot];
    if (buffer == nullptr)
    {
        // Bytes per vertex for four, two and one bones, in slot order. 100 vertices with four
        // bones take 3200 bytes.
        static const size_t kElementSize[3] = {32, 16, 4};
        GfxDevice& device = GetGfxDevice();
        buffer = device.CreateVertexBuffer();
        if (buffer != nullptr)
            device.UpdateBuffer(buffer, kGfxBufferUsageStatic, kVertexTarget, kElementSize[slot] * GetVertexCount(),
                                data, 0);
    }
    return buffer;
}

// A sub-mesh of exactly 300 vertices still qualifies, and one of 301 rules out the whole mesh. A
// mesh without sub-meshes passes.
bool Mesh::IsSuitableSizeForDynamicBatching() const
{
    for (const SubMesh& subMesh : GetSubMeshes())
        if (subMesh.vertexCount > kMaxSubMeshVerticesForDynamicBatching)
            return false;
    return true;
}

void Mesh::UnloadFromGfxDevice()
{
    m_SharedRenderingData->ReleaseBuffers();
    InvalidateGpuSkinSourceBuffers();
    // With the buffers gone, both halves are marked so that the next CreateMesh sends everything
    // again.
    m_MeshFlags |= kVertexDataDirty | kIndexDataDirty;
}

void Mesh::ReloadToGfxDevice()
{
    m_MeshFlags |= kVertexDataDirty | kIndexDataDirty;
    // Data still in memory is uploaded by the awake; a mesh that dropped its data has to be read
    // from its file again.
    if (m_IsReadable || HasVertexData())
        AwakeFromLoad(kAwakeDefault);
    else
        GetPlayerPersistentManager().ReloadObjectFromFile(this);
    SwizzleVertexColorsIfNeeded(true);
}
