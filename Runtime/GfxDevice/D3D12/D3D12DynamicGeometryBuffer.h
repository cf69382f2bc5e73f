#pragma once
// Per-frame vertices and indices written straight into upload pages at
// 1024-byte alignment, drawn through the current device. A chunk has no device buffer: its record's byte
// offsets are GPU virtual addresses in the pages. The pages are the
// buffer's own until the frame ends, when the device files them in flight
// under the frame's fence value. Thread that owns the device.

#include "Compat/D3D12/D3D12.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"

#include <vector>

class D3D12DeviceCore;
struct D3D12UploadPage;

class D3D12DynamicGeometryBuffer : public DynamicGeometryBuffer
{
public:
    static constexpr uint32_t kChunkAlignment = 1024;

    explicit D3D12DynamicGeometryBuffer(D3D12DeviceCore& core);
    // Pages still held go in flight under the next fence value.
    ~D3D12DynamicGeometryBuffer() override;

    void NewFrame(uint32_t frameNumber) override;
    DynamicGeometryChunkInfo* GetChunkInfo(const DynamicGeometryChunkHandle& handle) override;
    void* AllocateVertexMemory(DynamicGeometryChunkInfo& chunk, size_t bytes) override;
    void* AllocateIndexMemory(DynamicGeometryChunkInfo& chunk, size_t bytes) override;
    void DrawChunkImpl(const DynamicGeometryChunkInfo& chunk, const ChannelAssigns& channels, uint32_t channelMask,
                       VertexDeclaration* declaration, const DrawBuffersRange& range, uint32_t stride) override;
    void ReleaseChunkImpl(const DynamicGeometryChunkHandle& handle, uint32_t vertices, uint32_t indices) override;

    // The frame's end: the pages used so far go in flight under `fenceValue`.
    void HandOverPages(uint64_t fenceValue);
    size_t PageCount() const { return m_Pages.size(); }

    static D3D12_GPU_VIRTUAL_ADDRESS VertexAddress(const DynamicGeometryChunkInfo& chunk)
    {
        return D3D12_GPU_VIRTUAL_ADDRESS(chunk.vertexByteOffset);
    }
    static D3D12_GPU_VIRTUAL_ADDRESS IndexAddress(const DynamicGeometryChunkInfo& chunk)
    {
        return D3D12_GPU_VIRTUAL_ADDRESS(chunk.indexByteOffset);
    }

private:
    void* Allocate(size_t bytes, D3D12_GPU_VIRTUAL_ADDRESS* address);

    D3D12DeviceCore& m_Core;
    std::vector<D3D12UploadPage*> m_Pages;
};
