#include "Runtime/GfxDevice/D3D12/D3D12DynamicGeometryBuffer.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D12/D3D12DescriptorHeapBlock.h"
#include "Runtime/GfxDevice/D3D12/D3D12DeviceCore.h"
#include "Runtime/GfxDevice/D3D12/D3D12UploadPage.h"

D3D12DynamicGeometryBuffer::D3D12DynamicGeometryBuffer(D3D12DeviceCore& core) : m_Core(core)
{
    ReserveChunkRecords();
}

D3D12DynamicGeometryBuffer::~D3D12DynamicGeometryBuffer()
{
    HandOverPages(m_Core.PendingFenceValue());
}

void D3D12DynamicGeometryBuffer::NewFrame(uint32_t frameNumber)
{
    ResetRenderThreadIds();
    ClearChunkRecords(frameNumber);
}

DynamicGeometryChunkInfo* D3D12DynamicGeometryBuffer::GetChunkInfo(const DynamicGeometryChunkHandle& handle)
{
    return FindChunkRecord(handle);
}

void* D3D12DynamicGeometryBuffer::Allocate(size_t bytes, D3D12_GPU_VIRTUAL_ADDRESS* address)
{
    // A page holds at most 4 GB less its alignment; nothing drawn needs more.
    if (bytes == 0 || bytes > 0xFFF00000u)
        return nullptr;
    const uint32_t size = uint32_t(bytes);
    D3D12UploadPage* page = nullptr;
    uint32_t offset = ~0u;
    for (D3D12UploadPage* candidate : m_Pages)
    {
        offset = candidate->OffsetFor(size, kChunkAlignment);
        if (offset != ~0u)
        {
            page = candidate;
            break;
        }
    }
    if (page == nullptr)
    {
        // Past the budget too: geometry of this frame cannot wait for it.
        page = m_Core.AcquireUploadPage(size, true);
        if (page == nullptr)
            return nullptr;
        m_Pages.push_back(page);
        offset = page->OffsetFor(size, kChunkAlignment);
        if (offset == ~0u)
            return nullptr;
    }
    page->used = offset + size;
    *address = page->gpuAddress + offset;
    return page->mapped + offset;
}

void* D3D12DynamicGeometryBuffer::AllocateVertexMemory(DynamicGeometryChunkInfo& chunk, size_t bytes)
{
    D3D12_GPU_VIRTUAL_ADDRESS address = 0;
    void* memory = Allocate(bytes, &address);
    if (memory == nullptr)
        return nullptr;
    chunk.vertexBuffer = nullptr;
    chunk.vertexByteOffset = size_t(address);
    m_Core.CountDynamicChunk(false, bytes);
    return memory;
}

void* D3D12DynamicGeometryBuffer::AllocateIndexMemory(DynamicGeometryChunkInfo& chunk, size_t bytes)
{
    D3D12_GPU_VIRTUAL_ADDRESS address = 0;
    void* memory = Allocate(bytes, &address);
    if (memory == nullptr)
        return nullptr;
    chunk.indexBuffer = nullptr;
    chunk.indexByteOffset = size_t(address);
    m_Core.CountDynamicChunk(true, bytes);
    return memory;
}

void D3D12DynamicGeometryBuffer::DrawChunkImpl(const DynamicGeometryChunkInfo&, const ChannelAssigns&, uint32_t,
                                               VertexDeclaration*, const DrawBuffersRange&, uint32_t)
{
    // Drawing needs the device's draw state, which this device does not
    // apply yet: the chunk stays undrawn.
}

void D3D12DynamicGeometryBuffer::ReleaseChunkImpl(const DynamicGeometryChunkHandle&, uint32_t, uint32_t)
{
    // The pages stay mapped: nothing to end.
}

void D3D12DynamicGeometryBuffer::HandOverPages(uint64_t fenceValue)
{
    if (m_Pages.empty())
        return;
    std::vector<D3D12DescriptorHeapBlock*> none;
    m_Core.FileInFlight(fenceValue, m_Pages, none, none);
    m_Pages.clear();
}
