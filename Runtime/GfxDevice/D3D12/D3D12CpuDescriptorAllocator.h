#pragma once
// CPU-only descriptors of one heap type in pages of 256, each page with a
// stack of free indices so that index 0 goes first. A descriptor lives as
// long as the object that owns it (view, sampler). Thread that owns the
// device.

#include "Compat/D3D12/D3D12.h"

#include <cstdint>
#include <vector>

struct D3D12CpuDescriptorPage;

struct D3D12CpuDescriptor
{
    D3D12_CPU_DESCRIPTOR_HANDLE handle = {0};
    D3D12CpuDescriptorPage* page = nullptr;

    bool IsValid() const { return page != nullptr; }
};

class D3D12CpuDescriptorAllocator
{
public:
    static constexpr uint32_t kPageDescriptors = 256;

    D3D12CpuDescriptorAllocator(ID3D12Device* device, D3D12_DESCRIPTOR_HEAP_TYPE type);
    ~D3D12CpuDescriptorAllocator();
    D3D12CpuDescriptorAllocator(const D3D12CpuDescriptorAllocator&) = delete;
    D3D12CpuDescriptorAllocator& operator=(const D3D12CpuDescriptorAllocator&) = delete;

    // Invalid (no page), with a message, when a new page cannot be made.
    D3D12CpuDescriptor Allocate();
    void Free(const D3D12CpuDescriptor& descriptor);
    // A new descriptor holding a copy of `source`.
    D3D12CpuDescriptor AllocateCopy(D3D12_CPU_DESCRIPTOR_HANDLE source);

    size_t PageCount() const { return m_Pages.size(); }
    D3D12_DESCRIPTOR_HEAP_TYPE Type() const { return m_Type; }

private:
    ID3D12Device* m_Device;
    D3D12_DESCRIPTOR_HEAP_TYPE m_Type;
    uint32_t m_Increment;
    std::vector<D3D12CpuDescriptorPage*> m_Pages;
    D3D12CpuDescriptorPage* m_Current = nullptr;
};

// The views that unbound slots copy: a null constant buffer, a null 2D
// texture, a null buffer, a null random-write buffer and, for the slots a
// program declares as cubes, an empty cube: vkd3d makes no null cube view,
// so the core points this one at a 1 x 1 cube of zeros (textureCubeResource)
// once it can upload.
struct D3D12NullDescriptors
{
    D3D12CpuDescriptor constantBuffer;
    D3D12CpuDescriptor texture2D;
    D3D12CpuDescriptor buffer;
    D3D12CpuDescriptor randomWrite;
    D3D12CpuDescriptor textureCube;
    ID3D12Resource* textureCubeResource = nullptr;
    // A null 2D array view, for the slots a program declares as arrays.
    D3D12CpuDescriptor texture2DArray;
    // For typed buffers of floats: vkd3d's null buffer view reads unsigned
    // integers, so the core points this one at a buffer of zeros
    // (floatBufferResource).
    D3D12CpuDescriptor floatBuffer;
    ID3D12Resource* floatBufferResource = nullptr;

    // False, with a message, when the allocator cannot give seven.
    bool Create(ID3D12Device* device, D3D12CpuDescriptorAllocator& views);
    void Free(D3D12CpuDescriptorAllocator& views);
};
