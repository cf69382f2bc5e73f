/*
 * Records Direct3D 12 commands while noting the first and last state they need of a resource, and
 * bridges the gap to the device-wide states when the list is executed. A context goes from open to
 * recording with its first command, to executed in CloseAndExecute, and back to open in Reset,
 * which must wait for the GPU. Upload pages and heap blocks gather during recording and leave
 * through HandOverToDevice, separately from Reset. Bound state is versioned by a counter that all
 * contexts share.
 */
#include "Runtime/GfxDevice/D3D12/D3D12CommandListContext.h"

#include <atomic>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D12/D3D12Check.h"
#include "Runtime/GfxDevice/D3D12/D3D12DescriptorHeapBlock.h"
#include "Runtime/GfxDevice/D3D12/D3D12UploadPage.h"

#include <cstring>

void RecordD3D12Transition(ID3D12GraphicsCommandList* list, ID3D12Resource* resource, uint16_t before, uint16_t after,
                           uint32_t subresource)
{
    D3D12_RESOURCE_BARRIER barrier;
    std::memset(&barrier, 0, sizeof(barrier));
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Flags = D3D12_RESOURCE_BARRIER_FLAG_NONE;
    barrier.Transition.pResource = resource;
    barrier.Transition.Subresource = subresource;
    // Must be the state the resource really has when the GPU reaches this barrier.
    barrier.Transition.StateBefore = D3D12_RESOURCE_STATES(before);
    barrier.Transition.StateAfter = D3D12_RESOURCE_STATES(after);
    list->ResourceBarrier(1, &barrier);
}

D3D12CommandListContext* D3D12CommandListContext::Create(ID3D12Device* device, D3D12ContextOwner* owner)
{
    ID3D12CommandAllocator* allocator = nullptr;
    HRESULT hr = device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IidOf<ID3D12CommandAllocator>(),
                                                reinterpret_cast<void**>(&allocator));
    if (!CheckD3D12Created(hr, allocator, "a command allocator"))
        return nullptr;
    ID3D12GraphicsCommandList* fixup = nullptr;
    hr = device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator, nullptr,
                                   IidOf<ID3D12GraphicsCommandList>(), reinterpret_cast<void**>(&fixup));
    if (!CheckD3D12Created(hr, fixup, "a command list"))
    {
        // The check has already released and nulled the object that failed, so only the earlier
        // ones are left to release.
        allocator->Release();
        return nullptr;
    }
    // The fix-up list waits closed until an execution needs it.
    fixup->Close();
    // An allocator can serve only one recording list at a time, and a new list starts out
    // recording. The fix-up list therefore has to be closed before this one is made.
    ID3D12GraphicsCommandList* list = nullptr;
    hr = device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator, nullptr,
                                   IidOf<ID3D12GraphicsCommandList>(), reinterpret_cast<void**>(&list));
    if (!CheckD3D12Created(hr, list, "a command list"))
    {
        fixup->Release();
        allocator->Release();
        return nullptr;
    }
    return new D3D12CommandListContext(allocator, list, fixup, owner);
}

namespace
{
// Hands out 1, 2, 3 and so on across all contexts, so no two of them draw the same number.
std::atomic<uint64_t> gD3D12BoundGenerations{0};
}

D3D12CommandListContext::D3D12CommandListContext(ID3D12CommandAllocator* allocator, ID3D12GraphicsCommandList* list,
                                                 ID3D12GraphicsCommandList* fixup, D3D12ContextOwner* owner)
    : m_Allocator(allocator), m_List(list), m_FixupList(fixup), m_Owner(owner)
{
    m_BoundGeneration = ++gD3D12BoundGenerations;
}

D3D12CommandListContext::~D3D12CommandListContext()
{
    // The GPU must be done with the lists by now: Direct3D 12 does not keep them or their
    // allocator alive for pending work.
    m_List->Release();
    m_FixupList->Release();
    m_Allocator->Release();
}

void D3D12CommandListContext::HandOverToDevice(uint64_t fenceValue)
{
    // Without an owner nothing could be acquired, so the lists are empty and nothing is lost.
    if (m_Owner != nullptr)
        m_Owner->FileInFlight(fenceValue, m_UploadPages, m_ViewBlocks, m_SamplerBlocks);
    m_UploadPages.clear();
    m_FirstOpenPage = 0;
    // Has to go together with the pages: the quick path of AcquireUploadSpace trusts this pointer
    // alone and would otherwise keep writing into a page already handed over.
    m_OpenPage = nullptr;
    m_ViewBlocks.clear();
    m_SamplerBlocks.clear();
}

void D3D12CommandListContext::ResetBoundState()
{
    m_BoundViewBlock = nullptr;
    m_BoundSamplerBlock = nullptr;
    m_BoundGeneration = ++gD3D12BoundGenerations;
}

ID3D12GraphicsCommandList* D3D12CommandListContext::GetCommandList()
{
    MarkRecording();
    return m_List;
}

void D3D12CommandListContext::RequireResourceState(ID3D12Resource* resource, uint16_t state)
{
    if (D3D12ListResourceStates* known = m_States.Find(resource))
    {
        if (known->last == state)
            return;
        MarkRecording();
        RecordD3D12Transition(m_List, resource, known->last, state);
        // Only the last state moves. Render target followed by copy source gives one barrier in
        // the list and the entry {render target, copy source}; the first state stays as the goal
        // of the fix-up barrier.
        known->last = state;
        return;
    }
    // The way into the first state is known only at execution.
    m_States.Insert(resource, {state, state});
}

// Works from the caller's states alone and neither reads nor updates m_States. The answer tells
// whether a barrier was recorded.
bool D3D12CommandListContext::Transition(ID3D12Resource* resource, uint16_t before, uint16_t after,
                                         uint32_t subresource)
{
    if (before == after)
        return false;
    MarkRecording();
    RecordD3D12Transition(m_List, resource, before, after, subresource);
    return true;
}

bool D3D12CommandListContext::CloseAndExecute(ID3D12CommandQueue* queue, D3D12ResourceStateMap& deviceStates)
{
    if (m_State == kExecuted)
        return false;
    const HRESULT closed = m_List->Close();
    // A list that will not close recorded something invalid; executing it
    // is undefined, so it is dropped (its context can be reset and reused).
    if (FAILED(closed))
    {
        printf_console("d3d12: could not close a command list (0x%08x).\n", unsigned(closed));
        m_State = kExecuted;
        return false;
    }
    bool fixups = false;
    m_States.ForEach(
        [&](ID3D12Resource* resource, const D3D12ListResourceStates& states)
        {
            // A resource the device has no state for enters as common. If the list needs render
            // target first and ends in copy source, the fix-up barrier goes from common to render
            // target and the map is left at copy source.
            uint16_t* current = deviceStates.Insert(resource, kD3D12StateCommon);
            if (*current != states.first)
            {
                if (!fixups)
                {
                    // Possible only because the main list is closed by now, as both record into
                    // the same allocator. Reset once, at the first mismatch, so a list without
                    // mismatches leaves the fix-up list closed.
                    m_FixupList->Reset(m_Allocator, nullptr);
                    fixups = true;
                }
                RecordD3D12Transition(m_FixupList, resource, *current, states.first);
            }
            *current = states.last;
        });
    if (fixups && SUCCEEDED(m_FixupList->Close()))
    {
        // Lists run in array order, so the barriers take effect before the commands that rely on
        // them.
        ID3D12CommandList* lists[2] = {m_FixupList, m_List};
        queue->ExecuteCommandLists(2, lists);
    }
    else
    {
        ID3D12CommandList* lists[1] = {m_List};
        queue->ExecuteCommandLists(1, lists);
    }
    m_State = kExecuted;
    return true;
}

void D3D12CommandListContext::Reset()
{
    if (m_State != kExecuted)
        return;
    // Reuses memory the GPU may still be reading, so the caller must first wait for the fence of
    // the last execution.
    m_Allocator->Reset();
    m_List->Reset(m_Allocator, nullptr);
    m_States.Clear();
    ResetBoundState();
    m_State = kOpen;
}

bool D3D12CommandListContext::AcquireUploadSpaceSlow(uint32_t size, uint32_t alignment, bool force,
                                                     D3D12UploadRange* range)
{
    // An empty range fits a full page too: only then look from the start.
    for (size_t i = size != 0 ? m_FirstOpenPage : 0; i < m_UploadPages.size(); ++i)
    {
        const uint32_t offset = m_UploadPages[i]->OffsetFor(size, alignment);
        if (offset != ~0u)
        {
            TakeUploadRange(m_UploadPages[i], offset, size, range);
            return true;
        }
    }
    // The page must hold the aligned start as well.
    const uint64_t needed = uint64_t(size) + (alignment > 1 ? alignment : 0);
    // For 100 bytes at alignment 256 the owner is asked for 356. The sum is made in 64 bits so
    // that it cannot wrap, and the limit keeps the cast to 32 bits lossless.
    D3D12UploadPage* page =
        m_Owner != nullptr && needed <= 0xFFF00000ull ? m_Owner->AcquireUploadPage(uint32_t(needed), force) : nullptr;
    if (page == nullptr)
        return false;
    // Added before the range is taken, because TakeUploadRange walks this list when the range
    // fills the page.
    m_UploadPages.push_back(page);
    if (m_OpenPage == nullptr)
        SkipFullUploadPages();
    TakeUploadRange(page, page->OffsetFor(size, alignment), size, range);
    return true;
}

D3D12DescriptorHeapBlock* D3D12CommandListContext::AcquireViewHeap(uint32_t count)
{
    // Only the last block is tried; slots left over in earlier ones stay unused until the blocks
    // are handed over.
    if (!m_ViewBlocks.empty() && m_ViewBlocks.back()->Free() >= count)
        return m_ViewBlocks.back();
    D3D12DescriptorHeapBlock* block = m_Owner != nullptr ? m_Owner->AcquireViewHeapBlock() : nullptr;
    if (block == nullptr)
        return nullptr;
    // Kept even when too small, so that it goes back to the pool.
    m_ViewBlocks.push_back(block);
    // A block too small for this request is now the last one, so a smaller request may still be
    // met from it.
    return block->Free() >= count ? block : nullptr;
}

D3D12DescriptorHeapBlock* D3D12CommandListContext::AcquireSamplerHeap(uint32_t count)
{
    if (!m_SamplerBlocks.empty() && m_SamplerBlocks.back()->Free() >= count)
        return m_SamplerBlocks.back();
    D3D12DescriptorHeapBlock* block = m_Owner != nullptr ? m_Owner->AcquireSamplerHeapBlock() : nullptr;
    if (block == nullptr)
        return nullptr;
    // Kept even when too small, so that it goes back to the pool.
    m_SamplerBlocks.push_back(block);
    return block->Free() >= count ? block : nullptr;
}
