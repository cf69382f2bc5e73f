/*
 * Hands out CPU memory for one chunk at a time while the client is serializing, then sends the
 * filled part and the draws to the worker as commands. Callers go GetChunk, fill, ReleaseChunk,
 * DrawChunk, in that order, and the vertex count kept by ReleaseChunk decides whether a draw
 * without a sub-range is written. When the client is not serializing, the three calls go to the
 * real device's buffer instead, or do nothing when there is none.
 */
#include "Runtime/GfxDevice/Threaded/GfxDynamicGeometryBufferClient.h"

#include "Runtime/GfxDevice/DrawListRecorder.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

DynamicGeometryBuffer* GfxDynamicGeometryBufferClient::RealBuffer() const
{
    GfxDevice* real = m_Client.GetRealDevice();
    return real != nullptr ? real->GetDynamicGeometryBuffer() : nullptr;
}

bool GfxDynamicGeometryBufferClient::GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount,
                                              GfxPrimitiveType topology, DynamicGeometryChunkHandle& handle)
{
    if (!m_Client.IsSerializing())
    {
        DynamicGeometryBuffer* real = RealBuffer();
        return real != nullptr && real->GetChunk(stride, vertexCount, indexCount, topology, handle);
    }
    m_Stride = stride;
    m_Topology = topology;
    AssignChunkId(handle);
    if (vertexCount != 0)
    {
        m_Vertices.resize(size_t(stride) * vertexCount);
        handle.vertexData = m_Vertices.data();
    }
    if (indexCount != 0)
    {
        m_Indices.resize(indexCount);
        handle.indexData = m_Indices.data();
    }
    m_ChunkValid =
        (vertexCount == 0 || handle.vertexData != nullptr) && (indexCount == 0 || handle.indexData != nullptr);
    return m_ChunkValid;
}

void GfxDynamicGeometryBufferClient::ReleaseChunk(DynamicGeometryChunkHandle& handle, uint32_t verticesWritten,
                                                  uint32_t indicesWritten)
{
    if (!m_Client.IsSerializing())
    {
        if (DynamicGeometryBuffer* real = RealBuffer())
            real->ReleaseChunk(handle, verticesWritten, indicesWritten);
        return;
    }
    // Never more than the chunk holds.
    const size_t maxVertices = m_Stride != 0 ? m_Vertices.size() / m_Stride : 0;
    m_VertexCount = verticesWritten <= maxVertices ? verticesWritten : uint32_t(maxVertices);
    m_IndexCount = indicesWritten <= m_Indices.size() ? indicesWritten : uint32_t(m_Indices.size());
    m_ChunkValid = false;
    // An empty m_Indices means the chunk was asked for without indices, so zero indices are fine
    // then. A chunk that has index memory but no written indices is dropped.
    if (m_VertexCount != 0 && (m_IndexCount != 0 || m_Indices.empty()))
        m_Client.WriteDynamicChunkRelease(handle, m_Stride, m_VertexCount, m_IndexCount, m_Topology, m_Vertices.data(),
                                          m_Indices.data());
    else
        // Nothing went to the worker, so there is nothing to draw either.
        m_VertexCount = 0;
    // Swapping with an empty vector gives the memory back, and the handle's pointers into it are
    // dead from here on. Empty vectors also tell the next release which parts its chunk asked for.
    std::vector<uint8_t>().swap(m_Vertices);
    std::vector<uint16_t>().swap(m_Indices);
}

void GfxDynamicGeometryBufferClient::DrawChunk(const DynamicGeometryChunkHandle& handle, const ChannelAssigns& channels,
                                               uint32_t channelMask, VertexDeclaration* declaration,
                                               const DynamicGeometrySubRange* subRange)
{
    if (!m_Client.IsSerializing())
    {
        if (DynamicGeometryBuffer* real = RealBuffer())
            real->DrawChunk(handle, channels, channelMask, RealDeclaration(declaration), subRange);
        return;
    }
    m_Client.BeforeDrawCall();
    // m_VertexCount belongs to the chunk released last, so a whole-chunk draw has to come before
    // the next release.
    const uint32_t vertices = subRange != nullptr ? subRange->vertexCount : m_VertexCount;
    if (vertices == 0)
        return;
    // The draw is recorded where it is asked for; the worker drawing it
    // later records nothing.
    if (IsDrawListRecording())
        NoteDrawListDraw(nullptr);
    m_Client.WriteDynamicChunkDraw(handle, channels, channelMask, declaration, subRange);
}
