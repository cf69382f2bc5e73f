/*
 * Makes and destroys upload pages: committed buffers in the upload heap that stay mapped from
 * creation until the destructor. Create rounds the request up with CapacityFor, creates the
 * buffer, maps it, and only then allocates the page object, so a failure on the way leaves no
 * half-built page. The page then owns the resource, and deleting the page releases it.
 */
#include "Runtime/GfxDevice/D3D12/D3D12UploadPage.h"

#include "Compat/D3D12/D3D12BufferDesc.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D12/D3D12Check.h"

#include <cstring>

namespace
{
constexpr uint64_t kMegabyte = 1048576;
} // namespace

uint32_t D3D12UploadPage::CapacityFor(uint32_t size)
{
    // Summed in 64 bits so that the rounding cannot wrap. A size of 0 still gets one megabyte.
    const uint64_t megabytes = (uint64_t(size) + kMegabyte - 1) / kMegabyte;
    return uint32_t((megabytes == 0 ? 1 : megabytes) * kMegabyte);
}

D3D12UploadPage* D3D12UploadPage::Create(ID3D12Device* device, uint32_t size)
{
    // 0xFFF00000 is 4095 MB, the largest whole megabyte count 32 bits hold; one byte more would
    // round up to 2^32 and turn into a capacity of 0.
    if (uint64_t(size) > 0xFFF00000ull)
    {
        printf_console("d3d12: an upload page of %u bytes is too large.\n", size);
        return nullptr;
    }
    D3D12_HEAP_PROPERTIES heap;
    std::memset(&heap, 0, sizeof(heap));
    heap.Type = D3D12_HEAP_TYPE_UPLOAD;
    heap.CreationNodeMask = 1;
    heap.VisibleNodeMask = 1;
    D3D12_RESOURCE_DESC desc = D3D12BufferDesc(CapacityFor(size));
    ID3D12Resource* resource = nullptr;
    const HRESULT hr =
        device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
                                        IidOf<ID3D12Resource>(), reinterpret_cast<void**>(&resource));
    if (!CheckD3D12Created(hr, resource, "an upload page"))
        return nullptr;
    void* mapped = nullptr;
    // An empty range tells Direct3D that the CPU will not read the buffer; a null range would mean
    // it may read all of it.
    const D3D12_RANGE nothingRead = {0, 0};
    const HRESULT mapResult = resource->Map(0, &nothingRead, &mapped);
    if (FAILED(mapResult) || mapped == nullptr)
    {
        printf_console("d3d12: could not map an upload page (0x%08x).\n", unsigned(mapResult));
        resource->Release();
        return nullptr;
    }
    D3D12UploadPage* page = new D3D12UploadPage();
    page->capacity = uint32_t(desc.Width);
    page->resource = resource;
    page->mapped = static_cast<uint8_t*>(mapped);
    page->gpuAddress = resource->GetGPUVirtualAddress();
    return page;
}

D3D12UploadPage::~D3D12UploadPage()
{
    if (resource != nullptr)
    {
        resource->Unmap(0, nullptr);
        resource->Release();
    }
}
