/*
 * Keeps a record per compute buffer ID: the buffer, an optional counter buffer and the two view
 * descriptors. Create validates the size, makes the buffers and fills in the views, while Destroy
 * and the destructor both go through Release, which gives the descriptors back to the core's pool
 * and deletes the buffers.
 */
#include "Runtime/GfxDevice/D3D12/D3D12ComputeBuffers.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D12/D3D12Buffer.h"
#include "Runtime/GfxDevice/D3D12/D3D12DeviceCore.h"

#include <cstring>

D3D12ComputeBuffers::~D3D12ComputeBuffers()
{
    // Needs m_Core alive, since the descriptors go back to its pool.
    for (auto& entry : m_Records)
        Release(entry.second);
    m_Records.clear();
}

void D3D12ComputeBuffers::Release(D3D12ComputeBufferRecord& record)
{
    if (record.srv.IsValid())
        m_Core.ViewDescriptors().Free(record.srv);
    if (record.uav.IsValid())
        m_Core.ViewDescriptors().Free(record.uav);
    // Their resources retire through the release queue.
    QUELT_DELETE(record.buffer, kMemGfxDevice);
    if (record.counterBuffer != nullptr)
        QUELT_DELETE(record.counterBuffer, kMemGfxDevice);
    // A blank record keeps no handle or pointer that could be freed again.
    record = D3D12ComputeBufferRecord();
}

D3D12ComputeBufferRecord* D3D12ComputeBuffers::Find(ComputeBufferID id)
{
    auto found = m_Records.find(id);
    return found != m_Records.end() ? &found->second : nullptr;
}

int D3D12ComputeBuffers::Destroy(ComputeBufferID id)
{
    auto found = m_Records.find(id);
    if (found == m_Records.end())
        return 0;
    Release(found->second);
    m_Records.erase(found);
    return 1;
}

// An ID that already has a buffer gets its existing record back unchanged; the count, stride and
// flags of this call are then ignored.
D3D12ComputeBufferRecord* D3D12ComputeBuffers::Create(ComputeBufferID id, size_t count, size_t stride, uint32_t flags)
{
    // Checked first: making a buffer for an id that has one would leak it.
    if (D3D12ComputeBufferRecord* existing = Find(id))
        return existing;
    const bool raw = (flags & kD3D12ComputeBufferRaw) != 0;
    // Widened before multiplying: 65536 x 65536 is 4294967296, one more than the limit below, and
    // is refused instead of wrapping to 0 in 32 bits.
    const uint64_t bytes = uint64_t(count) * uint64_t(stride);
    if (count == 0 || stride == 0 || bytes > 0xFFFFFFFFull || (raw && stride % 4 != 0))
    {
        printf_console("d3d12: a compute buffer of %zu x %zu bytes (flags %u) cannot be made.\n", count, stride,
                       unsigned(flags));
        return nullptr;
    }
    D3D12ComputeBufferRecord record;
    record.count = uint32_t(count);
    record.stride = uint32_t(stride);
    record.flags = flags;
    record.buffer = QUELT_NEW(D3D12Buffer, kMemGfxDevice)(&m_Core, D3D12Buffer::kCompute);
    record.buffer->CreateResource(bytes);
    ID3D12Device* device = m_Core.Device();
    if ((flags & kD3D12ComputeBufferNoViews) == 0)
    {
        // Direct3D 12 allows a counter only on a structured view, so the flag has no effect on a
        // raw buffer. Without views there is no counter either, as it is reached through the
        // unordered access view.
        const bool counter = !raw && (flags & kD3D12ComputeBufferCounter) != 0;
        if (counter)
        {
            record.counterBuffer = QUELT_NEW(D3D12Buffer, kMemGfxDevice)(&m_Core, D3D12Buffer::kCompute);
            const uint32_t zero = 0;
            record.counterBuffer->Update(0, 0, 4, &zero);
        }
        D3D12_UNORDERED_ACCESS_VIEW_DESC uav;
        std::memset(&uav, 0, sizeof(uav));
        uav.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
        D3D12_SHADER_RESOURCE_VIEW_DESC srv;
        std::memset(&srv, 0, sizeof(srv));
        srv.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
        srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
        if (raw)
        {
            uav.Format = srv.Format = DXGI_FORMAT_R32_TYPELESS;
            // Raw views count four-byte units: 10 elements of 12 bytes are 120 bytes, so 30 here.
            // That is why a raw stride must be a multiple of 4.
            uav.Buffer.NumElements = srv.Buffer.NumElements = UINT(bytes / 4);
            uav.Buffer.Flags = D3D12_BUFFER_UAV_FLAG_RAW;
            srv.Buffer.Flags = D3D12_BUFFER_SRV_FLAG_RAW;
        }
        else
        {
            // A structured view must have no format; the stride describes the element, so the same
            // buffer counts 10.
            uav.Format = srv.Format = DXGI_FORMAT_UNKNOWN;
            uav.Buffer.NumElements = srv.Buffer.NumElements = UINT(count);
            uav.Buffer.StructureByteStride = srv.Buffer.StructureByteStride = UINT(stride);
        }
        ID3D12Resource* resource = record.buffer->Resource();
        ID3D12Resource* counterResource = record.counterBuffer != nullptr ? record.counterBuffer->Resource() : nullptr;
        record.uav = m_Core.ViewDescriptors().Allocate();
        record.srv = m_Core.ViewDescriptors().Allocate();
        // Each view is written only when its descriptor and the resource both exist; the record is
        // stored either way.
        if (record.uav.IsValid() && resource != nullptr)
            device->CreateUnorderedAccessView(resource, counterResource, &uav, record.uav.handle);
        if (record.srv.IsValid() && resource != nullptr)
            device->CreateShaderResourceView(resource, &srv, record.srv.handle);
    }
    // From here the map's copy is the one that Release cleans up.
    return &(m_Records[id] = record);
}
