#pragma once
// The dynamic geometry buffer behind a device client: chunks live in
// main-thread memory, and their written part travels to the worker, where
// the real device's buffer takes it. On the calling thread, without a
// recording, every call goes to the real buffer. Main thread only.

#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"

#include <vector>

class GfxDeviceClient;

class GfxDynamicGeometryBufferClient : public DynamicGeometryBuffer
{
public:
    explicit GfxDynamicGeometryBufferClient(GfxDeviceClient& client) : m_Client(client) {}

    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType topology,
                  DynamicGeometryChunkHandle& handle) override;
    void ReleaseChunk(DynamicGeometryChunkHandle& handle, uint32_t verticesWritten, uint32_t indicesWritten) override;
    void DrawChunk(const DynamicGeometryChunkHandle& handle, const ChannelAssigns& channels, uint32_t channelMask,
                   VertexDeclaration* declaration, const DynamicGeometrySubRange* subRange = nullptr) override;
    void NewFrame(uint32_t) override {}
    // The chunk's own records are the real buffer's, on the worker.
    DynamicGeometryChunkInfo* GetChunkInfo(const DynamicGeometryChunkHandle&) override { return nullptr; }
    void* AllocateVertexMemory(DynamicGeometryChunkInfo&, size_t) override { return nullptr; }
    void* AllocateIndexMemory(DynamicGeometryChunkInfo&, size_t) override { return nullptr; }
    void DrawChunkImpl(const DynamicGeometryChunkInfo&, const ChannelAssigns&, uint32_t, VertexDeclaration*,
                       const DrawBuffersRange&, uint32_t) override
    {
    }
    void ReleaseChunkImpl(const DynamicGeometryChunkHandle&, uint32_t, uint32_t) override {}

private:
    DynamicGeometryBuffer* RealBuffer() const;

    GfxDeviceClient& m_Client;
    std::vector<uint8_t> m_Vertices;
    std::vector<uint16_t> m_Indices;
    uint32_t m_VertexCount = 0;
    uint32_t m_IndexCount = 0;
    uint32_t m_Stride = 0;
    GfxPrimitiveType m_Topology = kPrimitiveTriangles;
    bool m_ChunkValid = false;
};
