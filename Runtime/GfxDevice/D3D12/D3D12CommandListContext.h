#pragma once
// A command allocator with its main list and a small fix-up list, the
// states its commands need, and the upload pages and descriptor heap blocks
// they refer to. Recording never asks the GPU what state a resource is in:
// barriers inside the list come from the list's own map, and the
// transitions from the device-wide states into the first states the list
// needs go into the fix-up list at execution, run just before it. Used only
// on the thread that owns the device.

#include "Runtime/GfxDevice/D3D12/D3D12ResourceStates.h"
#include "Runtime/GfxDevice/D3D12/D3D12UploadPage.h"

#include <cstdint>
#include <vector>

class D3D12DescriptorHeapBlock;

// What a context takes pages and heap blocks from and hands them back to
// (the device).
class D3D12ContextOwner
{
public:
    virtual ~D3D12ContextOwner() = default;
    // A free page of at least `size` bytes, or a new one; null when the
    // upload budget is used up and `force` is false.
    virtual D3D12UploadPage* AcquireUploadPage(uint32_t size, bool force) = 0;
    // A shader-visible block (views: 16384, samplers: 2048), used reset.
    virtual D3D12DescriptorHeapBlock* AcquireViewHeapBlock() = 0;
    virtual D3D12DescriptorHeapBlock* AcquireSamplerHeapBlock() = 0;
    // Takes the objects, reusable once the fence reaches `fenceValue`.
    virtual void FileInFlight(uint64_t fenceValue, std::vector<D3D12UploadPage*>& pages,
                              std::vector<D3D12DescriptorHeapBlock*>& viewBlocks,
                              std::vector<D3D12DescriptorHeapBlock*>& samplerBlocks) = 0;
};

// A range taken from an upload page.
struct D3D12UploadRange
{
    D3D12UploadPage* page;
    uint32_t offset;
    uint8_t* cpu;
    D3D12_GPU_VIRTUAL_ADDRESS gpu;
};

class D3D12CommandListContext
{
public:
    enum State
    {
        kOpen = 0,
        kRecording = 1,
        kExecuted = 2,
    };

    // Null, with a message, when the allocator or a list cannot be made.
    static D3D12CommandListContext* Create(ID3D12Device* device, D3D12ContextOwner* owner);
    virtual ~D3D12CommandListContext();
    D3D12CommandListContext(const D3D12CommandListContext&) = delete;
    D3D12CommandListContext& operator=(const D3D12CommandListContext&) = delete;

    // Gives every page and heap block it used to the owner, tagged with the
    // fence value after which they may be reused.
    virtual void HandOverToDevice(uint64_t fenceValue);
    virtual bool IsDeferred() const { return false; }
    // Forgets what was bound, so the next draw or dispatch sets everything.
    virtual void ResetBoundState();
    // Changes whenever the bound state is forgotten; never the same for two
    // recordings, of this context or another.
    uint64_t BoundGeneration() const { return m_BoundGeneration; }

    // The main list; the context is recording from now on.
    ID3D12GraphicsCommandList* GetCommandList();
    void RequireResourceState(ID3D12Resource* resource, uint16_t state);
    bool Transition(ID3D12Resource* resource, uint16_t before, uint16_t after,
                    uint32_t subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES);
    // Closes, joins the list's states with the device-wide ones (fix-up
    // barriers first) and executes. False for a context already executed,
    // or one whose list would not close (then nothing is executed).
    bool CloseAndExecute(ID3D12CommandQueue* queue, D3D12ResourceStateMap& deviceStates);
    // Reopens an executed context; any other state is left as it is.
    void Reset();

    // Recording, or holding states that need fix-up barriers.
    bool HasWork() const { return m_State == kRecording || m_States.Size() != 0; }
    State GetState() const { return m_State; }
    const D3D12ListResourceStateMap& ListStates() const { return m_States; }

    // Upload space: `size` bytes at `alignment` (0: none) in the first page
    // already used that has room, else in one from the owner; false when the
    // owner refuses. Pages before the first open one are full, so the first
    // fit of a non-empty range starts there.
    bool AcquireUploadSpace(uint32_t size, uint32_t alignment, bool force, D3D12UploadRange* range)
    {
        if (size != 0 && m_OpenPage != nullptr)
        {
            D3D12UploadPage* page = m_OpenPage;
            const uint32_t offset = page->OffsetFor(size, alignment);
            if (offset != ~0u)
            {
                TakeUploadRange(page, offset, size, range);
                return true;
            }
        }
        return AcquireUploadSpaceSlow(size, alignment, force, range);
    }
    const std::vector<D3D12UploadPage*>& UploadPages() const { return m_UploadPages; }

    // Shader-visible descriptors: the last block when it has `count` left,
    // else a block from the owner.
    D3D12DescriptorHeapBlock* AcquireViewHeap(uint32_t count);
    D3D12DescriptorHeapBlock* AcquireSamplerHeap(uint32_t count);

protected:
    D3D12CommandListContext(ID3D12CommandAllocator* allocator, ID3D12GraphicsCommandList* list,
                            ID3D12GraphicsCommandList* fixup, D3D12ContextOwner* owner);

    // The heap blocks last set on the list (SetDescriptorHeaps).
    D3D12DescriptorHeapBlock* m_BoundViewBlock = nullptr;
    D3D12DescriptorHeapBlock* m_BoundSamplerBlock = nullptr;
    uint64_t m_BoundGeneration = 0;

    friend class D3D12DescriptorBinding;

private:
    bool AcquireUploadSpaceSlow(uint32_t size, uint32_t alignment, bool force, D3D12UploadRange* range);
    void TakeUploadRange(D3D12UploadPage* page, uint32_t offset, uint32_t size, D3D12UploadRange* range)
    {
        // Read before the range's stores, which the compiler must assume
        // may alias the page.
        const uint32_t used = offset + size;
        const bool full = used >= page->capacity;
        uint8_t* const mapped = page->mapped;
        const D3D12_GPU_VIRTUAL_ADDRESS gpuAddress = page->gpuAddress;
        page->used = used;
        range->page = page;
        range->offset = offset;
        range->cpu = mapped + offset;
        range->gpu = gpuAddress + offset;
        // Only filling a page can move the first open one.
        if (full)
            SkipFullUploadPages();
    }
    void SkipFullUploadPages()
    {
        while (m_FirstOpenPage < m_UploadPages.size() && m_UploadPages[m_FirstOpenPage]->IsFull())
            ++m_FirstOpenPage;
        m_OpenPage = m_FirstOpenPage < m_UploadPages.size() ? m_UploadPages[m_FirstOpenPage] : nullptr;
    }

    void MarkRecording()
    {
        if (m_State == kOpen)
            m_State = kRecording;
    }

    ID3D12CommandAllocator* m_Allocator;
    ID3D12GraphicsCommandList* m_List;
    ID3D12GraphicsCommandList* m_FixupList;
    D3D12ContextOwner* m_Owner;
    State m_State = kOpen;
    D3D12ListResourceStateMap m_States;
    std::vector<D3D12UploadPage*> m_UploadPages;
    size_t m_FirstOpenPage = 0;
    // The page at m_FirstOpenPage, or null.
    D3D12UploadPage* m_OpenPage = nullptr;
    std::vector<D3D12DescriptorHeapBlock*> m_ViewBlocks;
    std::vector<D3D12DescriptorHeapBlock*> m_SamplerBlocks;
};
