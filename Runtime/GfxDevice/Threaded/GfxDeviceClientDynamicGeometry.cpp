// The device client's dynamic geometry: its buffer and the chunk records.
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/Threaded/GfxDynamicGeometryBufferClient.h"

#include <cstdint>
#include <cstring>

// Creates the client's dynamic geometry buffer and writes its chunk releases and draws as stream
// records. A release carries the vertices and indices themselves, while a draw names its chunk
// only by handle, so a chunk's release has to be written before the draws that need its data. Both
// writers publish at their end.
DynamicGeometryBuffer* GfxDeviceClient::CreateDynamicGeometryBuffer()
{
    return QUELT_NEW(GfxDynamicGeometryBufferClient, kMemGfxDevice)(*this);
}

void GfxDeviceClient::WriteDynamicChunkRelease(const DynamicGeometryChunkHandle& handle, uint32_t stride,
                                               uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType topology,
                                               const void* vertices, const uint16_t* indices)
{
    WriteCommand(kGfxCmd_DynamicGeometryChunkRelease);
    // The header's counts tell the reader which data follow: vertices first, then indices, and
    // nothing for a count of zero.
    const GfxDynamicChunkReleaseRecord header = {stride, vertexCount, indexCount, uint32_t(topology), handle};
    WriteBlock(&header, sizeof(header), 8);
    if (vertexCount != 0)
        m_CurrentStream->WriteStreamingData(vertices, vertexCount * stride, 4, kGfxStreamChunkSize);
    // An index takes two bytes, so 300 indices stream 600 bytes.
    if (indexCount != 0)
        m_CurrentStream->WriteStreamingData(indices, indexCount * 2, 4, kGfxStreamChunkSize);
    Publish();
}

void GfxDeviceClient::WriteDynamicChunkDraw(const DynamicGeometryChunkHandle& handle, const ChannelAssigns& channels,
                                            uint32_t channelMask, VertexDeclaration* declaration,
                                            const DynamicGeometrySubRange* subRange)
{
    WriteCommand(kGfxCmd_DynamicGeometryChunkDraw);
    // Zeroed first, so that without a sub-range those fields hold zeros rather than leftover stack
    // bytes; hasSubRange tells the two cases apart.
    GfxDynamicChunkDrawRecord record = {};
    std::memcpy(record.channels, &channels, sizeof(ChannelAssigns));
    record.channelMask = channelMask;
    record.declaration = declaration;
    record.chunk = handle;
    if (subRange != nullptr)
        record.subRange = *subRange;
    record.hasSubRange = subRange != nullptr ? 1 : 0;
    WriteBlock(&record, sizeof(record), 8);
    Publish();
}
