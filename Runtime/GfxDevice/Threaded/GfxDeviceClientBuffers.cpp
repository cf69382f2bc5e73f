// The device client's index and vertex buffers, their draws and the draw
// statistics.
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
// How much a run of draws writes before the worker is shown it: a few tens
// of draws, a small part of the stream.
constexpr uint32_t kDrawPublishBytes = 4096;
} // namespace

// Hands out a client record rather than a device buffer. Without serializing, the real buffer is
// made at once and stored in the record; otherwise the record's address travels in the stream and
// the method returns while nothing here has filled in `real`. Callers may use the returned pointer
// straight away, because later commands name the same record and follow the creation in the
// stream.
GfxBuffer* GfxDeviceClient::CreateIndexBuffer()
{
    GfxClientBuffer* buffer = QUELT_NEW_ALIGNED(GfxClientBuffer, kMemGfxThread, 16)(kGfxBufferKindIndex);
    RegisterBuffer(buffer);
    if (!m_Serialize)
        buffer->real = m_RealDevice->CreateIndexBuffer();
    else
    {
        WriteCommand(kGfxCmd_CreateIndexBuffer);
        WritePointer(buffer);
        Publish();
    }
    return buffer;
}

// Works as CreateIndexBuffer does, with the vertex kind set in the record and its own command.
GfxBuffer* GfxDeviceClient::CreateVertexBuffer()
{
    GfxClientBuffer* buffer = QUELT_NEW_ALIGNED(GfxClientBuffer, kMemGfxThread, 16)(kGfxBufferKindVertex);
    RegisterBuffer(buffer);
    if (!m_Serialize)
        buffer->real = m_RealDevice->CreateVertexBuffer();
    else
    {
        WriteCommand(kGfxCmd_CreateVertexBuffer);
        WritePointer(buffer);
        Publish();
    }
    return buffer;
}

// The client's record takes the new usage, target and size before the path is chosen, so
// BeginBufferWrite can later read the size on this thread without asking the worker.
void GfxDeviceClient::UpdateBuffer(GfxBuffer* buffer, int usageMode, int target, size_t size, const void* data,
                                   uint32_t flags)
{
    GfxClientBuffer* record = static_cast<GfxClientBuffer*>(buffer);
    record->SetUpdate(usageMode, target, size);
    record->lost = false;
    if (!m_Serialize)
        return m_RealDevice->UpdateBuffer(record->real, usageMode, target, size, data, flags);
    // The size is checked before the command word is written, so a refused block leaves no
    // half-written command in the stream. An update without data carries no block and skips the
    // check.
    if (data != nullptr && RefuseOversizedBlock(size, (flags & 1) != 0))
        return;
    WriteCommand(kGfxCmd_UpdateBuffer);
    struct
    {
        void* buffer;
        uint32_t usage;
        uint32_t target;
        uint64_t size;
        uint32_t flags;
        uint32_t hasData;
    } header = {record, uint32_t(usageMode), uint32_t(target), size, flags, data != nullptr ? 1u : 0u};
    // With 8-byte pointers the fields add up to 8 + 4 + 4 + 8 + 4 + 4 = 32, so there is no
    // padding. A field added here changes what the stream's reader must take.
    static_assert(sizeof(header) == 32, "the update record");
    WriteBlock(&header, sizeof(header), 8);
    // The header's hasData says whether bytes follow it. Without data the header is the end of the
    // command, so it is published here.
    if (data != nullptr)
        WriteBufferData(data, size, (flags & 1) != 0);
    else
        Publish();
}

// When serializing, the caller fills a staging block owned by the record, and nothing enters the
// stream until EndBufferWrite. A record holds one such block, so each write must be ended before
// the next begins on the same buffer.
void* GfxDeviceClient::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    GfxClientBuffer* record = static_cast<GfxClientBuffer*>(buffer);
    if (!m_Serialize)
        return m_RealDevice->BeginBufferWrite(record->real, offset, size);
    // Zero for both offset and size means the whole buffer, at the size last kept in the record. A
    // zero size at another offset stays zero.
    if (offset == 0 && size == 0)
        size = record->GetBufferSize();
    // An empty write still gets a one-byte block, but writeSize stays 0, so EndBufferWrite cuts
    // any reported count to 0 and sends nothing.
    record->staging = QUELT_MALLOC_ALIGNED(kMemGfxThread, size > 0 ? size : 1, 32);
    record->writeOffset = offset;
    record->writeSize = size;
    return record->staging;
}

// Sends the staged bytes, then frees the block on each serialized path, whether the bytes were
// sent, refused or none. The pointer from BeginBufferWrite is dead after this call.
void GfxDeviceClient::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    GfxClientBuffer* record = static_cast<GfxClientBuffer*>(buffer);
    if (!m_Serialize)
        return m_RealDevice->EndBufferWrite(record->real, bytesWritten);
    // The count is held to what was asked for: 160 bytes reported on a 100-byte write sends 100,
    // so the copy never reads past the staging block.
    if (bytesWritten > record->writeSize)
        bytesWritten = record->writeSize;
    if (bytesWritten != 0 && !RefuseOversizedBlock(bytesWritten, false))
    {
        WriteCommand(kGfxCmd_WriteBuffer);
        struct
        {
            void* buffer;
            uint64_t offset;
            uint64_t size;
        } header = {record, record->writeOffset, bytesWritten};
        WriteBlock(&header, sizeof(header), 8);
        WriteBufferData(record->staging, bytesWritten, false);
    }
    if (record->staging != nullptr)
        QUELT_FREE(kMemGfxThread, record->staging);
    record->staging = nullptr;
    record->writeOffset = 0;
    record->writeSize = 0;
}

// Null is ignored. The record leaves the client's register first; when serializing it is not freed
// here, because commands already in the stream may still hold its address, and the delete command
// comes after them.
void GfxDeviceClient::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    GfxClientBuffer* record = static_cast<GfxClientBuffer*>(buffer);
    UnregisterBuffer(record);
    if (!m_Serialize)
    {
        if (record->real != nullptr)
            m_RealDevice->DeleteBuffer(record->real);
        QUELT_DELETE(record, kMemGfxThread);
        return;
    }
    WriteCommand(kGfxCmd_DeleteBuffer);
    WritePointer(record);
    Publish();
}

// The cache maps a layout to a client record, and `created` keeps the real declaration from being
// requested twice for that record. The test is on threading, not serializing, so an unthreaded
// client fills `real` at once even while it serializes.
VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const ChannelLayout& layout)
{
    GfxClientVertexDeclaration* record =
        static_cast<GfxClientVertexDeclaration*>(m_VertexDeclCache.GetVertexDeclaration(layout));
    if (record == nullptr || record->created)
        return record;
    if (!m_Threaded)
    {
        record->real = m_RealDevice->GetVertexDeclaration(layout);
        record->created = true;
        return record;
    }
    WriteCommand(kGfxCmd_GetVertexDeclaration);
    WritePointer(record);
    // The layout is copied into the stream, so the caller's may go out of scope after the return.
    WriteBlock(&layout, sizeof(layout));
    Publish();
    // On this path the flag means that the creation has been sent, not that `real` is set. Later
    // draws may name the record at once, as their commands follow this one.
    record->created = true;
    return record;
}

void GfxDeviceClient::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                  const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                  const ChannelAssigns& channels)
{
    // The direct path needs neither serializing nor threading, and swaps client records for real
    // objects. The stream path below writes the client pointers as they are.
    if (!m_Serialize && !m_Threaded)
    {
        VertexStreamSource real[8];
        // The local array holds eight streams, so a direct draw with ten passes on the first
        // eight.
        const int count = streamCount < 8 ? streamCount : 8;
        for (int i = 0; i < count; ++i)
            real[i] = VertexStreamSource{RealBuffer(streams[i].buffer), streams[i].stride};
        return m_RealDevice->DrawBuffers(RealBuffer(indexBuffer), real, count, ranges, rangeCount,
                                         RealDeclaration(declaration), channels);
    }
    WriteCommand(kGfxCmd_DrawBuffers);
    struct Header
    {
        void* index;
        uint32_t streamCount;
        uint32_t rangeCount;
        void* declaration;
        uint8_t channels[sizeof(ChannelAssigns)];
    };
    static_assert(sizeof(ChannelAssigns) <= 40, "channel assignments fit the draw record");
    static_assert(sizeof(Header) % 4 == 0, "the draw record keeps the stream's 4-byte steps");
    static_assert(offsetof(Header, rangeCount) == offsetof(Header, streamCount) + 4, "the counts are stored together");
    // Stored field by field straight into the stream. A header built on the
    // stack and then copied whole was read back in 16-byte loads across its
    // narrower field stores, and each such load waited for those stores to
    // drain (perf: 70% of the draw's time).
    if (uint8_t* p = static_cast<uint8_t*>(m_CurrentStream->GetWritePointer(sizeof(Header), 8)))
    {
        // Both counts go out in one 8-byte copy, which relies on the assertion above that they are
        // adjacent. They precede the arrays because they tell how many entries follow; a zero
        // count writes no array.
        const uint32_t counts[2] = {uint32_t(streamCount), uint32_t(rangeCount)};
        std::memcpy(p + offsetof(Header, index), &indexBuffer, sizeof(indexBuffer));
        std::memcpy(p + offsetof(Header, streamCount), counts, sizeof(counts));
        std::memcpy(p + offsetof(Header, declaration), &declaration, sizeof(declaration));
        std::memcpy(p + offsetof(Header, channels), &channels, sizeof(ChannelAssigns));
    }
    // Streams hold a pointer and are aligned to 8. The usual single stream takes the fixed-size
    // write. The order of header, streams, ranges is part of the record's format.
    if (streamCount == 1)
        WriteFixed(streams[0], 8);
    else if (streamCount > 0)
        WriteBlock(streams, uint32_t(streamCount) * sizeof(VertexStreamSource), 8);
    if (rangeCount == 1)
        WriteFixed(ranges[0], 4);
    else if (rangeCount > 0)
        WriteBlock(ranges, uint32_t(rangeCount) * sizeof(DrawBuffersRange));
    // The worker sees draws in batches: publishing each one made the main
    // thread and the worker trade the position's line at every draw. Every
    // call that waits for the worker publishes first.
    m_CurrentStream->PublishWritePositionAfter(kDrawPublishBytes);
}

// The statistics record is not published here; it becomes visible with a later publish, which
// saves the position's update for a mere count.
void GfxDeviceClient::AddDrawCallStats(int primitives, int vertices, int batches)
{
    if (!m_Threaded)
        return m_RealDevice->AddDrawCallStats(primitives, vertices, batches);
    WriteCommand(kGfxCmd_AddDrawCallStats);
    const uint32_t fields[3] = {uint32_t(primitives), uint32_t(vertices), uint32_t(batches)};
    WriteBlock(fields, sizeof(fields));
}

void GfxDeviceClient::AddDynamicBatchStats(int primitives, int vertices, int meshes)
{
    if (!m_Threaded)
        return m_RealDevice->AddDynamicBatchStats(primitives, vertices, meshes);
    WriteCommand(kGfxCmd_AddDynamicBatchStats);
    const uint32_t fields[3] = {uint32_t(primitives), uint32_t(vertices), uint32_t(meshes)};
    WriteBlock(fields, sizeof(fields));
}

void GfxDeviceClient::CountSetPassCall()
{
    if (!m_Threaded)
        return m_RealDevice->CountSetPassCall();
    // The command word is the whole record; it has no payload.
    WriteCommand(kGfxCmd_CountSetPassCall);
}

// Dynamic batches travel in the stream as draws do: the worker transforms the
// meshes into its own chunk in order with the commands around them. Handing
// the device over for each mesh cost two thread switches a mesh.
void GfxDeviceClient::BeginDynamicBatching(const ChannelAssigns& channels, uint32_t channelMask, uint32_t stride,
                                           VertexDeclaration* declaration, size_t maxVertices, size_t maxIndices,
                                           GfxPrimitiveType topology)
{
    if (!m_Serialize)
        return m_RealDevice->BeginDynamicBatching(channels, channelMask, stride, RealDeclaration(declaration),
                                                  maxVertices, maxIndices, topology);
    // A recorded batch names mesh data that its reference frees after one call.
    m_CurrentContext->doNotCache |= m_IsRecording;
    WriteCommand(kGfxCmd_BeginDynamicBatching);
    GfxDynamicBatchBeginRecord record;
    // Clearing the whole record gives defined values to padding and to any channel bytes beyond
    // ChannelAssigns before it is copied into the stream.
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    std::memcpy(record.channels, &channels, sizeof(ChannelAssigns));
    record.channelMask = channelMask;
    record.stride = stride;
    // This is the client's pointer, unlike the direct path, which translates it first.
    record.declaration = declaration;
    record.maxVertices = maxVertices;
    record.maxIndices = maxIndices;
    record.topology = uint32_t(topology);
    WriteFixed(record, 8);
}

void GfxDeviceClient::DynamicBatchMesh(const Matrix4x4f& matrix, const void* vertexData, uint32_t firstVertex,
                                       uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                                       int transformFlags)
{
    if (!m_Serialize)
        return m_RealDevice->DynamicBatchMesh(matrix, vertexData, firstVertex, vertexCount, indices, indexCount,
                                              transformFlags);
    if (vertexData == nullptr)
        return;
    WriteCommand(kGfxCmd_DynamicBatchMesh);
    // The size is rounded up to a multiple of 4 to keep the stream's steps: 178 would become 180,
    // while 180 stays. The fields are stored directly in the stream.
    if (auto* p = static_cast<GfxDynamicBatchMeshRecord*>(
            m_CurrentStream->GetWritePointer((sizeof(GfxDynamicBatchMeshRecord) + 3) & ~3u, 8)))
    {
        std::memcpy(static_cast<void*>(&p->matrix), &matrix, sizeof(Matrix4x4f));
        // This copies the description of the vertex data, not the vertices it points to. Those,
        // and the indices stored below as a bare pointer, must stay alive and unchanged until the
        // command has been carried out.
        std::memcpy(static_cast<void*>(&p->data), vertexData, sizeof(VertexBufferData));
        p->firstVertex = firstVertex;
        p->vertexCount = vertexCount;
        p->indices = indices;
        p->indexCount = indexCount;
        p->transformFlags = uint32_t(transformFlags);
    }
    m_CurrentStream->PublishWritePositionAfter(kDrawPublishBytes);
}

// Closes the batch in stream order, after its meshes. The command may stay unpublished until
// enough bytes have gathered or a later call publishes.
void GfxDeviceClient::EndDynamicBatching(int transformType)
{
    if (!m_Serialize)
        return m_RealDevice->EndDynamicBatching(transformType);
    WriteCommand(kGfxCmd_EndDynamicBatching);
    WriteU32(uint32_t(transformType));
    m_CurrentStream->PublishWritePositionAfter(kDrawPublishBytes);
}

// The reference goes after the commands written before it, which may still
// read the data.
void GfxDeviceClient::ReleaseSharedVertexData(SharedMeshData* data)
{
    // The caller gives up one reference with this call, so one that keeps using the data must add
    // a reference first, as the benchmark's frame does before each hand-back.
    if (!m_Serialize)
        return m_RealDevice->ReleaseSharedVertexData(data);
    if (data == nullptr)
        return;
    m_CurrentContext->doNotCache |= m_IsRecording;
    WriteCommand(kGfxCmd_ReleaseSharedVertexData);
    // The pointer carries the reference through the stream; the count is not lowered on this
    // thread, so the data outlives the batch meshes queued ahead of it.
    WritePointer(data);
}
