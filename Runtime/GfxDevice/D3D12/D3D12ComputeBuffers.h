#pragma once
// Compute buffers by id: the data buffer, its shader-resource and
// unordered-access views, and the append/consume counter of a structured
// buffer. Thread that owns the device.

#include "Runtime/GfxDevice/D3D12/D3D12CpuDescriptorAllocator.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>
#include <map>

class D3D12Buffer;
class D3D12DeviceCore;

enum : uint32_t
{
    kD3D12ComputeBufferRaw = 1,
    kD3D12ComputeBufferCounter = 2,
    kD3D12ComputeBufferNoViews = 0x100,
};

struct D3D12ComputeBufferRecord
{
    D3D12Buffer* buffer = nullptr;
    D3D12CpuDescriptor srv;
    D3D12CpuDescriptor uav;
    D3D12Buffer* counterBuffer = nullptr;
    uint32_t count = 0;
    uint32_t stride = 0;
    uint32_t flags = 0;
};

class D3D12ComputeBuffers
{
public:
    explicit D3D12ComputeBuffers(D3D12DeviceCore& core) : m_Core(core) {}
    // Every buffer retired through the release queue.
    ~D3D12ComputeBuffers();
    D3D12ComputeBuffers(const D3D12ComputeBuffers&) = delete;
    D3D12ComputeBuffers& operator=(const D3D12ComputeBuffers&) = delete;

    // A structured buffer's views carry its stride (and, with the counter
    // flag, a zeroed 4-byte counter); a raw buffer's are R32 typeless views
    // of count x stride / 4 elements without a counter. An id already
    // present keeps its buffer and nothing is made; a count or stride of 0,
    // or a raw stride that is not a multiple of 4, makes nothing either.
    D3D12ComputeBufferRecord* Create(ComputeBufferID id, size_t count, size_t stride, uint32_t flags);
    D3D12ComputeBufferRecord* Find(ComputeBufferID id);
    // The number of records removed.
    int Destroy(ComputeBufferID id);
    size_t Size() const { return m_Records.size(); }

private:
    void Release(D3D12ComputeBufferRecord& record);

    D3D12DeviceCore& m_Core;
    std::map<ComputeBufferID, D3D12ComputeBufferRecord> m_Records;
};
