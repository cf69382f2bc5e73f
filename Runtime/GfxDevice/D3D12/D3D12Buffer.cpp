/*
 * Gives a vertex, index or compute buffer its Direct3D 12 resource, in an upload heap that the CPU
 * maps and writes, or in a default heap filled by a copy on the command list. Update chooses the
 * path from the mode and recreates the resource when needed; BeginWrite and EndWrite bracket a
 * mapped write. Old resources go to the core's release queue with a fence value, because the GPU
 * may still read them. A failed creation leaves no resource, the invalid mode and size 0.
 */
#include "Runtime/GfxDevice/D3D12/D3D12Buffer.h"

#include "Compat/D3D12/D3D12BufferDesc.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D12/D3D12DeviceCore.h"
#include "Runtime/GfxDevice/D3D12/D3D12Fence.h"
#include "Runtime/GfxDevice/D3D12/D3D12UploadPage.h"

#include <cstdio>
#include <cstring>
#include <vector>

void SetD3D12ResourceName(ID3D12Object* object, const char* text)
{
    if (object == nullptr || text == nullptr)
        return;
    std::vector<WCHAR> wide;
    // Each byte is widened by itself, without decoding. The unsigned cast prevents sign extension:
    // 0xE9 becomes 0x00E9, not 0xFFE9.
    for (const char* p = text; *p != 0; ++p)
        wide.push_back(WCHAR(static_cast<unsigned char>(*p)));
    wide.push_back(0);
    object->SetName(wide.data());
}

D3D12Buffer::D3D12Buffer(D3D12DeviceCore* core, Kind kind)
    : GfxBuffer(kind == kIndex ? kGfxBufferKindIndex : kGfxBufferKindVertex), m_Core(core), m_BufferKind(kind)
{
}

D3D12Buffer::~D3D12Buffer()
{
    ReleaseResource();
    m_Mode = kInvalidMode;
    m_ByteSize = 0;
}

bool D3D12Buffer::CreateResource(uint64_t size)
{
    D3D12_HEAP_PROPERTIES heap;
    std::memset(&heap, 0, sizeof(heap));
    heap.Type = InDefaultHeap() ? D3D12_HEAP_TYPE_DEFAULT : D3D12_HEAP_TYPE_UPLOAD;
    heap.CreationNodeMask = 1;
    heap.VisibleNodeMask = 1;
    D3D12_RESOURCE_DESC desc = D3D12BufferDesc(size);
    if (m_BufferKind == kCompute || m_Mode == 3)
        desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
    // Direct3D 12 requires upload heap resources to start in the generic read state and stay
    // there; a default heap buffer starts in common and changes state later.
    const uint16_t initial = InDefaultHeap() ? kD3D12StateCommon : kD3D12StateGenericRead;
    ID3D12Resource* resource = nullptr;
    const HRESULT hr = m_Core->Device()->CreateCommittedResource(
        &heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATES(initial), nullptr, IidOf<ID3D12Resource>(),
        reinterpret_cast<void**>(&resource));
    if (FAILED(hr) || resource == nullptr)
    {
        printf_console("d3d12: failed to create a buffer of size %d [0x%X]\n", int(size), unsigned(hr));
        if (resource != nullptr)
            resource->Release();
        ReleaseResource();
        m_Mode = kInvalidMode;
        m_ByteSize = 0;
        return false;
    }
    m_Resource = resource;
    // Indexed by m_BufferKind, so the order has to follow the values of Kind.
    static const char* const kNames[] = {"VertexBuffer-%d", "IndexBuffer-%d", "ComputeBuffer-%d"};
    char name[64];
    std::snprintf(name, sizeof(name), kNames[m_BufferKind], int(size));
    SetD3D12ResourceName(m_Resource, name);
    m_ByteSize = size;
    m_Size = size_t(size);
    // Records the starting state, from which later RequireResourceState calls work.
    m_Core->SetResourceState(m_Resource, initial);
    return true;
}

void D3D12Buffer::ReleaseResource()
{
    if (m_Resource == nullptr)
        return;
    // Its state stays known until the release: the open list may still use
    // it, and runs from that state.
    m_Core->ReleaseQueue().PushComObject(m_Resource, m_Core->PendingFenceValue());
    m_Resource = nullptr;
    m_MapBegin = m_MapEnd = 0;
}

void* D3D12Buffer::BeginWrite(uint64_t offset, uint64_t size)
{
    if (m_Resource == nullptr)
    {
        printf_console("d3d12: attempting to map a null buffer\n");
        return nullptr;
    }
    // For a 1024-byte buffer, (0, 0) and (0, 1024) are whole writes, while (0, 512) is partial.
    const bool whole = offset == 0 && (size == 0 || size == m_ByteSize);
    // The GPU hasn't yet passed the buffer's last use. A whole write needs none of the old
    // contents, so it takes a fresh resource without waiting; a partial one must keep the rest, so
    // it waits. After the swap the resource and its GPU address are new.
    if (m_Core->FrameFence().GetCompletedValue() < m_LastUse)
    {
        if (whole)
        {
            const uint64_t keep = m_ByteSize;
            ReleaseResource();
            if (!CreateResource(keep))
                return nullptr;
        }
        else
        {
            // Submits what still uses the buffer and waits for it.
            m_Core->FinishRendering();
        }
    }
    if (whole)
    {
        m_MapBegin = 0;
        m_MapEnd = m_ByteSize;
    }
    else
    {
        m_MapBegin = offset;
        m_MapEnd = offset + size;
    }
    void* mapped = nullptr;
    // An empty range tells the driver that the CPU won't read the mapped memory.
    const D3D12_RANGE nothingRead = {0, 0};
    const HRESULT hr = m_Resource->Map(0, &nothingRead, &mapped);
    if (FAILED(hr) || mapped == nullptr)
    {
        printf_console("d3d12: failed to map buffer %p of size %i [0x%X].\n", static_cast<void*>(this), int(m_ByteSize),
                       unsigned(hr));
        m_MapBegin = m_MapEnd = 0;
        return nullptr;
    }
    if (m_CountWrites)
        m_Core->CountBufferUpload(m_BufferKind, m_MapEnd - m_MapBegin);
    // Map returns the start of the resource whatever the range, so the offset is added here.
    return static_cast<uint8_t*>(mapped) + offset;
}

void D3D12Buffer::EndWrite()
{
    if (m_MapBegin == m_MapEnd)
        return;
    const D3D12_RANGE written = {SIZE_T(m_MapBegin), SIZE_T(m_MapEnd)};
    m_Resource->Unmap(0, &written);
    m_MapBegin = m_MapEnd = 0;
}

void D3D12Buffer::Update(uint32_t mode, uint32_t flags, uint64_t size, const void* data)
{
    m_Flags = flags;
    // Any change of size, even to a smaller one, makes a new resource, as does a change of heap,
    // which an existing resource can't make.
    if (m_Resource == nullptr || size != m_ByteSize || IsDefaultHeapMode(mode) != InDefaultHeap())
    {
        ReleaseResource();
        // Set before CreateResource, which reads the mode to choose its flags.
        m_Mode = mode;
        if (!CreateResource(size))
            return;
    }
    m_Mode = mode;
    // Without data the buffer exists but nothing is written to it.
    if (data == nullptr)
        return;
    if (!InDefaultHeap())
    {
        // Counted once, here, not again by the write.
        m_CountWrites = false;
        void* mapped = BeginWrite(0, 0);
        m_CountWrites = true;
        if (mapped != nullptr)
        {
            std::memcpy(mapped, data, size_t(size));
            EndWrite();
            m_Core->CountBufferUpload(m_BufferKind, size);
        }
        return;
    }
    // Keeps the size within the 32-bit casts below: 0x100000000 would be cut to 0.
    if (size > 0xFFF00000ull)
    {
        printf_console("d3d12: a buffer upload of %llu bytes is too large.\n", static_cast<unsigned long long>(size));
        return;
    }
    D3D12CommandListContext* context = m_Core->CurrentContext();
    D3D12UploadRange range;
    if (!context->AcquireUploadSpace(uint32_t(size), 0, false, &range))
    {
        // Waiting for the GPU lets upload space be reused before the second try; if that fails
        // too, the contents are not updated.
        m_Core->SubmitAndWaitForGPU(context);
        if (!context->AcquireUploadSpace(uint32_t(size), 0, true, &range))
            return;
    }
    // The bytes are copied now, so the caller may free its data on return, though the GPU copy
    // runs later.
    std::memcpy(range.cpu, data, size_t(size));
    context->RequireResourceState(m_Resource, kD3D12StateCopyDest);
    context->GetCommandList()->CopyBufferRegion(m_Resource, 0, range.page->resource, range.offset, size);
    context->RequireResourceState(m_Resource, kD3D12StateGenericRead);
    m_Core->CountBufferUpload(m_BufferKind, size);
}
