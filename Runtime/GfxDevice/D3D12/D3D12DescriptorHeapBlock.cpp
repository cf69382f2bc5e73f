/*
 * Creates a descriptor heap on the device and keeps its start handles and descriptor increment, so
 * that the handle at an index is plain arithmetic afterwards.
 */
#include "Runtime/GfxDevice/D3D12/D3D12DescriptorHeapBlock.h"

#include "Runtime/GfxDevice/D3D12/D3D12Check.h"

D3D12DescriptorHeapBlock* D3D12DescriptorHeapBlock::Create(ID3D12Device* device, uint32_t count,
                                                           D3D12_DESCRIPTOR_HEAP_TYPE type, bool shaderVisible)
{
    D3D12_DESCRIPTOR_HEAP_DESC desc;
    desc.Type = type;
    desc.NumDescriptors = count;
    desc.Flags = shaderVisible ? D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE : D3D12_DESCRIPTOR_HEAP_FLAG_NONE;
    desc.NodeMask = 0;
    ID3D12DescriptorHeap* heap = nullptr;
    const HRESULT hr =
        device->CreateDescriptorHeap(&desc, IidOf<ID3D12DescriptorHeap>(), reinterpret_cast<void**>(&heap));
    // Null goes back to the caller here, before the constructor, which reads the heap's start
    // handles and so needs a real heap.
    if (!CheckD3D12Created(hr, heap, "a descriptor heap"))
        return nullptr;
    return new D3D12DescriptorHeapBlock(heap, device->GetDescriptorHandleIncrementSize(type), count, shaderVisible);
}

D3D12DescriptorHeapBlock::D3D12DescriptorHeapBlock(ID3D12DescriptorHeap* heap, uint32_t increment, uint32_t count,
                                                   bool shaderVisible)
    : m_Heap(heap), m_Increment(increment), m_Capacity(count), m_CpuStart(heap->GetCPUDescriptorHandleForHeapStart())
{
    // D3D12 gives GPU handles for shader-visible heaps alone; for a CPU-only block m_GpuStart
    // stays zero and Gpu() must not be used.
    if (shaderVisible)
        m_GpuStart = heap->GetGPUDescriptorHandleForHeapStart();
}

D3D12DescriptorHeapBlock::~D3D12DescriptorHeapBlock()
{
    m_Heap->Release();
}
