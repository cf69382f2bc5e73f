/*
 * Hands out vertex and index memory for geometry rebuilt per frame and draws it with no device
 * buffer behind it. The allocation methods carve aligned ranges out of mapped upload pages and
 * store the range's GPU address in the chunk, which DrawChunkImpl later turns into buffer views
 * for the device's DrawInternal. The pages collect in m_Pages until HandOverPages files them under
 * a fence value. A chunk must be written and drawn before that hand-over, since its address is not
 * renewed afterwards.
 */
#include "Runtime/GfxDevice/D3D12/D3D12DynamicGeometryBuffer.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D12/D3D12DescriptorHeapBlock.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/D3D12/D3D12Buffer.h"
#include "Runtime/GfxDevice/D3D12/D3D12DeviceCore.h"
#include "Runtime/GfxDevice/D3D12/D3D12GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/D3D12/D3D12UploadPage.h"

D3D12DynamicGeometryBuffer::D3D12DynamicGeometryBuffer(D3D12DeviceCore& core) : m_Core(core)
{
    ReserveChunkRecords();
}

D3D12DynamicGeometryBuffer::~D3D12DynamicGeometryBuffer()
{
    // The GPU may still read these pages, so they are filed under the pending fence value instead
    // of being freed. The core must therefore outlive this object.
    HandOverPages(m_Core.PendingFenceValue());
}

void D3D12DynamicGeometryBuffer::NewFrame(uint32_t frameNumber)
{
    // Ids and chunk records start anew; the pages are left alone, as HandOverPages is what takes
    // them away.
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
    // The first page with room wins. With 1500 bytes used, a request of 300 bytes gets offset 2048
    // and leaves `used` at 2348; ~0u means the page cannot hold it.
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
        // Listed before the offset is tested, so that HandOverPages still files the page if the
        // request turns out not to fit.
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
    // Written once the memory is in hand: after a failure the chunk keeps its former fields.
    // DrawChunkImpl takes an offset of 0 for no memory.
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

void D3D12DynamicGeometryBuffer::DrawChunkImpl(const DynamicGeometryChunkInfo& chunk, const ChannelAssigns& channels,
                                               uint32_t channelMask, VertexDeclaration* declaration,
                                               const DrawBuffersRange& range, uint32_t stride)
{
    GfxDeviceD3D12* device = GetCurrentD3D12Device();
    if (device == nullptr || stride == 0 || chunk.vertexByteOffset == 0 ||
        (chunk.indexed && chunk.indexByteOffset == 0))
        return;
    // The views start at the chunk: the range counts from its first vertex.
    D3D12_VERTEX_BUFFER_VIEW streams[3];
    int streamCount = 0;
    streams[streamCount++] = {VertexAddress(chunk), UINT(chunk.stride) * chunk.vertexCount, stride};
    // Channels the shader reads that the chunk lacks come from the device's
    // default streams: one for normal and tangent, one for the rest.
    const uint32_t missing = m_Caps->GetDefaultStreamChannels(channels.GetSourceMap(), channelMask);
    if (missing != 0)
    {
        // The default streams must reach the highest vertex the draw fetches: firstVertex 4,
        // baseVertex 10 and 6 vertices need 20 entries.
        const uint32_t vertexCount = range.firstVertex + range.baseVertex + range.vertexCount;
        // One stream per kind at most, however many channels are missing, which keeps `streams`
        // within its three elements.
        bool added[2] = {false, false};
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
        {
            if ((missing & (1u << channel)) == 0)
                continue;
            const int kind = (channel == kShaderChannelNormal || channel == kShaderChannelTangent) ? 1 : 0;
            if (added[kind])
                continue;
            added[kind] = true;
            const VertexStreamSource source = device->GetDefaultVertexBuffer(kind, int(vertexCount));
            const D3D12Buffer* buffer = static_cast<const D3D12Buffer*>(source.buffer);
            if (buffer == nullptr || buffer->Resource() == nullptr)
                continue;
            streams[streamCount++] = {buffer->Resource()->GetGPUVirtualAddress(), source.stride * vertexCount,
                                      source.stride};
        }
    }
    const D3D12_INDEX_BUFFER_VIEW indices = {IndexAddress(chunk), UINT(chunk.indexCount) * 2, DXGI_FORMAT_R16_UINT};
    device->DrawInternal(streams, streamCount, chunk.indexed ? &indices : nullptr, range, declaration);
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
    // Forgotten at once: a later Allocate has to take a page from the core and cannot write into
    // one the GPU may be reading.
    m_Pages.clear();
}
