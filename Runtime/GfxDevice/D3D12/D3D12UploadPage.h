#pragma once
// A persistently mapped buffer of the upload heap from which contexts take
// ranges by bumping an offset. Its capacity is the size asked for, raised to
// whole megabytes. Thread that owns the device.

#include "Compat/D3D12/D3D12.h"

#include <cstdint>

struct D3D12UploadPage
{
    uint32_t capacity = 0;
    uint32_t used = 0;
    ID3D12Resource* resource = nullptr;
    uint8_t* mapped = nullptr;
    // Read once: asking the resource costs a call into the runtime.
    D3D12_GPU_VIRTUAL_ADDRESS gpuAddress = 0;

    // Null, with a message, when the buffer cannot be made or mapped.
    static D3D12UploadPage* Create(ID3D12Device* device, uint32_t size);
    // Releases the buffer (the mapping goes with it).
    ~D3D12UploadPage();

    static uint32_t CapacityFor(uint32_t size);
    // The offset `size` bytes would start at, or ~0u when they do not fit.
    uint32_t OffsetFor(uint32_t size, uint32_t alignment) const
    {
        uint64_t offset = used;
        // Every caller aligns to a power of two; a division costs more than
        // the whole bump.
        if ((alignment & (alignment - 1)) == 0)
            offset = alignment > 1 ? (offset + alignment - 1) & ~uint64_t(alignment - 1) : offset;
        else
            offset = (offset + alignment - 1) / alignment * alignment;
        return offset + size <= capacity ? uint32_t(offset) : ~0u;
    }
    bool IsFull() const { return used >= capacity; }
};
