#pragma once
// One descriptor heap with its handed-out count: the shader-visible blocks
// that contexts fill per draw, and the small CPU-only heaps of the bound
// targets. Thread that owns the device.

#include "Compat/D3D12/D3D12.h"

#include <cstdint>

class D3D12DescriptorHeapBlock
{
public:
    // Null, with a message, when the heap cannot be made.
    static D3D12DescriptorHeapBlock* Create(ID3D12Device* device, uint32_t count, D3D12_DESCRIPTOR_HEAP_TYPE type,
                                            bool shaderVisible);
    virtual ~D3D12DescriptorHeapBlock();
    D3D12DescriptorHeapBlock(const D3D12DescriptorHeapBlock&) = delete;
    D3D12DescriptorHeapBlock& operator=(const D3D12DescriptorHeapBlock&) = delete;

    virtual void Reset() { m_Used = 0; }

    ID3D12DescriptorHeap* Heap() const { return m_Heap; }
    uint32_t Increment() const { return m_Increment; }
    uint32_t Used() const { return m_Used; }
    uint32_t Capacity() const { return m_Capacity; }
    uint32_t Free() const { return m_Capacity - m_Used; }
    D3D12_CPU_DESCRIPTOR_HANDLE Cpu(uint32_t index) const { return {m_CpuStart.ptr + size_t(index) * m_Increment}; }
    D3D12_GPU_DESCRIPTOR_HANDLE Gpu(uint32_t index) const { return {m_GpuStart.ptr + uint64_t(index) * m_Increment}; }
    // Hands out `count` descriptors; the index of the first.
    uint32_t Take(uint32_t count)
    {
        const uint32_t first = m_Used;
        m_Used += count;
        return first;
    }

private:
    D3D12DescriptorHeapBlock(ID3D12DescriptorHeap* heap, uint32_t increment, uint32_t count, bool shaderVisible);

    ID3D12DescriptorHeap* m_Heap;
    uint32_t m_Increment;
    uint32_t m_Used = 0;
    uint32_t m_Capacity;
    D3D12_CPU_DESCRIPTOR_HANDLE m_CpuStart;
    D3D12_GPU_DESCRIPTOR_HANDLE m_GpuStart = {0};
};
