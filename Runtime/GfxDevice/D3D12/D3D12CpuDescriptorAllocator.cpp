/*
 * Hands out single CPU descriptors from pages that each wrap one non-shader-visible heap, and
 * builds the null views that empty slots fall back on. A descriptor carries a pointer to its page,
 * so Free needs no search: it works the index out from the address and pushes it back on that
 * page's stack. Pages go back to the device only in the allocator's destructor, so descriptors
 * must not be used after it. D3D12NullDescriptors takes its seven descriptors from such an
 * allocator and must be given the same one in Create and Free.
 */
#include "Runtime/GfxDevice/D3D12/D3D12CpuDescriptorAllocator.h"

#include "Runtime/GfxDevice/D3D12/D3D12Check.h"

#include <cstring>

struct D3D12CpuDescriptorPage
{
    ID3D12DescriptorHeap* heap = nullptr;
    D3D12_CPU_DESCRIPTOR_HANDLE start = {0};
    // One byte per index is enough because a page holds 256 descriptors, so indices run from 0 to
    // 255. A larger page would need a wider type here and in the casts below.
    std::vector<uint8_t> freeIndices;
};

D3D12CpuDescriptorAllocator::D3D12CpuDescriptorAllocator(ID3D12Device* device, D3D12_DESCRIPTOR_HEAP_TYPE type)
    : m_Device(device), m_Type(type), m_Increment(device->GetDescriptorHandleIncrementSize(type))
{
}

D3D12CpuDescriptorAllocator::~D3D12CpuDescriptorAllocator()
{
    for (D3D12CpuDescriptorPage* page : m_Pages)
    {
        page->heap->Release();
        delete page;
    }
}

D3D12CpuDescriptor D3D12CpuDescriptorAllocator::Allocate()
{
    D3D12CpuDescriptorPage* page = m_Current;
    // No current page means the first call or that the last one used ran out. A page that regained
    // indices through Free is preferred to creating another heap.
    if (page == nullptr)
    {
        for (D3D12CpuDescriptorPage* candidate : m_Pages)
            if (!candidate->freeIndices.empty())
            {
                page = candidate;
                break;
            }
    }
    if (page == nullptr)
    {
        D3D12_DESCRIPTOR_HEAP_DESC desc;
        desc.Type = m_Type;
        desc.NumDescriptors = kPageDescriptors;
        desc.Flags = D3D12_DESCRIPTOR_HEAP_FLAG_NONE;
        desc.NodeMask = 0;
        ID3D12DescriptorHeap* heap = nullptr;
        const HRESULT hr =
            m_Device->CreateDescriptorHeap(&desc, IidOf<ID3D12DescriptorHeap>(), reinterpret_cast<void**>(&heap));
        // Checked before the page is made, so a failure leaves m_Pages and m_Current as they were
        // and a later call can try again.
        if (!CheckD3D12Created(hr, heap, "a descriptor heap"))
            return D3D12CpuDescriptor();
        page = new D3D12CpuDescriptorPage();
        page->heap = heap;
        page->start = heap->GetCPUDescriptorHandleForHeapStart();
        page->freeIndices.reserve(kPageDescriptors);
        // Pushes 255 down to 0, which leaves 0 at the back where Allocate pops. The test
        // decrements after comparing, so the unsigned counter ends the loop without passing below
        // 0 inside it.
        for (uint32_t i = kPageDescriptors; i-- > 0;)
            page->freeIndices.push_back(uint8_t(i));
        m_Pages.push_back(page);
    }
    const uint8_t index = page->freeIndices.back();
    page->freeIndices.pop_back();
    // A page stays current only while it has an index left, which is why back() above never meets
    // an empty stack.
    m_Current = page->freeIndices.empty() ? nullptr : page;
    D3D12CpuDescriptor descriptor;
    descriptor.handle.ptr = page->start.ptr + size_t(index) * m_Increment;
    descriptor.page = page;
    return descriptor;
}

void D3D12CpuDescriptorAllocator::Free(const D3D12CpuDescriptor& descriptor)
{
    if (descriptor.page == nullptr)
        return;
    // Inverts the address sum in Allocate: with an increment of 32, an offset of 96 gives index 3.
    // Each descriptor must be freed once, since a repeated index would be handed to two owners.
    const size_t index = (descriptor.handle.ptr - descriptor.page->start.ptr) / m_Increment;
    descriptor.page->freeIndices.push_back(uint8_t(index));
}

D3D12CpuDescriptor D3D12CpuDescriptorAllocator::AllocateCopy(D3D12_CPU_DESCRIPTOR_HANDLE source)
{
    D3D12CpuDescriptor descriptor = Allocate();
    if (descriptor.IsValid())
        m_Device->CopyDescriptorsSimple(1, descriptor.handle, source, m_Type);
    return descriptor;
}

bool D3D12NullDescriptors::Create(ID3D12Device* device, D3D12CpuDescriptorAllocator& views)
{
    constantBuffer = views.Allocate();
    texture2D = views.Allocate();
    buffer = views.Allocate();
    randomWrite = views.Allocate();
    textureCube = views.Allocate();
    texture2DArray = views.Allocate();
    floatBuffer = views.Allocate();
    if (!constantBuffer.IsValid() || !texture2D.IsValid() || !buffer.IsValid() || !randomWrite.IsValid() ||
        !textureCube.IsValid() || !texture2DArray.IsValid() || !floatBuffer.IsValid())
    {
        // Some of the seven may be valid here. Free returns those and ignores the ones without a
        // page.
        Free(views);
        return false;
    }
    D3D12_CONSTANT_BUFFER_VIEW_DESC cbv = {0, 0};
    device->CreateConstantBufferView(&cbv, constantBuffer.handle);

    D3D12_SHADER_RESOURCE_VIEW_DESC srv;
    std::memset(&srv, 0, sizeof(srv));
    srv.Format = DXGI_FORMAT_R8G8B8A8_UINT;
    srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
    srv.Shader4ComponentMapping = 0x1688;
    srv.Texture2D.MipLevels = 1;
    // With no resource to take a description from, D3D12 needs an explicit one to know which kind
    // of null view to write.
    device->CreateShaderResourceView(nullptr, &srv, texture2D.handle);
    srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DARRAY;
    // The per-dimension structs share a union, so the fields written for the previous view are
    // cleared before this one is filled.
    std::memset(&srv.Texture2DArray, 0, sizeof(srv.Texture2DArray));
    srv.Texture2DArray.MipLevels = 1;
    srv.Texture2DArray.ArraySize = 1;
    device->CreateShaderResourceView(nullptr, &srv, texture2DArray.handle);
    srv.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
    std::memset(&srv.Buffer, 0, sizeof(srv.Buffer));
    srv.Buffer.NumElements = 1;
    device->CreateShaderResourceView(nullptr, &srv, buffer.handle);

    D3D12_UNORDERED_ACCESS_VIEW_DESC uav;
    std::memset(&uav, 0, sizeof(uav));
    uav.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    uav.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
    uav.Buffer.NumElements = 1;
    device->CreateUnorderedAccessView(nullptr, nullptr, &uav, randomWrite.handle);
    // textureCube and floatBuffer own descriptors but hold no view yet. BindDescriptorTables reads
    // them only once their resource pointers are set.
    return true;
}

void D3D12NullDescriptors::Free(D3D12CpuDescriptorAllocator& views)
{
    for (D3D12CpuDescriptor* descriptor :
         {&constantBuffer, &texture2D, &buffer, &randomWrite, &textureCube, &texture2DArray, &floatBuffer})
    {
        // Resetting each descriptor after its return makes a second call do nothing.
        views.Free(*descriptor);
        *descriptor = D3D12CpuDescriptor();
    }
}
