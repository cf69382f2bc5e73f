// The layer's compute pieces beyond programs and dispatch: raw views of
// byte-address buffers, the hidden counters of append and counter views,
// their initial counts and CopyStructureCount.

#include "Compat/D3D11/D3D11Layer.h"
#include "Compat/D3D12/D3D12BufferDesc.h"

namespace d3d11_layer
{
namespace
{
// Logs the reason and returns the error in one step, so each check can end with a single return.
HRESULT RefuseView(const char* call, const char* why)
{
    DebugLog("%s: %s", call, why);
    return E_INVALIDARG;
}

// Moves a resource the layer keeps in one state (CPU-visible heaps) or
// transitions one of the device's.
void PrepareForCopy(Core& core, ResourceBase& r, D3D12_RESOURCE_STATES state)
{
    // Mapped resources are never transitioned here, so state goes unused for them. The barrier's
    // pResource stays null, which in Direct3D 12 means it covers all unordered-access work and not
    // one resource.
    if (r.mapped != nullptr)
    {
        D3D12_RESOURCE_BARRIER barrier{};
        barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_UAV;
        core.List()->ResourceBarrier(1, &barrier);
        ++core.barriers;
        r.Touch(core);
        return;
    }
    r.Transition(core, 0, state);
}

// Nothing tracks a counter's state, so from must be the state it is really in. Callers therefore
// use this in pairs, out of UNORDERED_ACCESS and back, within one function; an early return
// between the two would leave the next caller's from wrong.
void MoveCounter(Core& core, ID3D12Resource* counter, D3D12_RESOURCE_STATES from, D3D12_RESOURCE_STATES to)
{
    D3D12_RESOURCE_BARRIER barrier{};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Transition.pResource = counter;
    barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
    barrier.Transition.StateBefore = from;
    barrier.Transition.StateAfter = to;
    core.List()->ResourceBarrier(1, &barrier);
}
} // namespace

// Takes no view flags: it is for the caller to know that the view is raw before asking.
HRESULT CheckRawBufferView(const char* call, const ResourceInfo& info, DXGI_FORMAT format)
{
    if (info.dimension != D3D11_RESOURCE_DIMENSION_BUFFER)
        return RefuseView(call, "a raw view of a texture");
    if ((info.miscFlags & D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS) == 0)
        return RefuseView(call, "a raw view of a buffer made without D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS");
    if (format != DXGI_FORMAT_R32_TYPELESS)
        return RefuseView(call, "a raw view needs DXGI_FORMAT_R32_TYPELESS");
    return S_OK;
}

// Passes views with neither flag untouched, so it can be asked about any buffer view. The flags
// are 2 for append and 4 for counter: a masked value of 0 needs no counter, 6 is refused, and 2 or
// 4 goes on to the structured-buffer test.
HRESULT CheckCounterView(const char* call, const ResourceInfo& info, UINT flags, DXGI_FORMAT format)
{
    const UINT counted = D3D11_BUFFER_UAV_FLAG_APPEND | D3D11_BUFFER_UAV_FLAG_COUNTER;
    if ((flags & counted) == 0)
        return S_OK;
    if ((flags & counted) == counted)
        return RefuseView(call, "a view both appending and counting");
    // A structured view has format UNKNOWN because its element size comes from the buffer; raw and
    // typed views have no such elements to count.
    if ((flags & D3D11_BUFFER_UAV_FLAG_RAW) != 0 || (info.miscFlags & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED) == 0 ||
        format != DXGI_FORMAT_UNKNOWN)
        return RefuseView(call, "an append or counter view of a buffer that is not structured");
    return S_OK;
}

// Returns a counter whose reference the caller owns, or null after a failure. The zero is written
// by a copy recorded on the command list, so it holds only once that list runs.
ID3D12Resource* CreateUavCounter(Core& core)
{
    D3D12_HEAP_PROPERTIES heap{};
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    D3D12_RESOURCE_DESC desc = D3D12BufferDesc(4, D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
    ID3D12Resource* counter = nullptr;
    // Counters live in the random-write state; copies move them out and back.
    const HRESULT hr =
        core.device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_UNORDERED_ACCESS,
                                             nullptr, IidOf<ID3D12Resource>(), reinterpret_cast<void**>(&counter));
    if (FAILED(hr))
    {
        DebugLog("the Direct3D 12 device refused a view's counter (0x%08x)", static_cast<unsigned>(hr));
        return nullptr;
    }
    // A new counter starts at zero.
    UploadSpan span = core.AllocateUpload(4, 4);
    if (span.data == nullptr)
    {
        // Without its starting zero the counter would be unusable, so the reference is dropped
        // here before giving up.
        counter->Release();
        return nullptr;
    }
    std::memset(span.data, 0, 4);
    MoveCounter(core, counter, D3D12_RESOURCE_STATE_UNORDERED_ACCESS, D3D12_RESOURCE_STATE_COPY_DEST);
    core.List()->CopyBufferRegion(counter, 0, span.buffer, span.offset, 4);
    MoveCounter(core, counter, D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    return counter;
}

// The value travels through upload memory and a recorded copy, so it takes effect in order with
// the other commands on the list and not at the time of the call. Views without a counter are
// passed over silently.
void WriteUavCounter(Core& core, ViewBase& view, UINT value)
{
    if (view.counter == nullptr)
        return;
    UploadSpan span = core.AllocateUpload(4, 4);
    if (span.data == nullptr)
    {
        DebugLog("CSSetUnorderedAccessViews: no upload space for an initial count (the counter keeps its value)");
        return;
    }
    std::memcpy(span.data, &value, 4);
    MoveCounter(core, view.counter, D3D12_RESOURCE_STATE_UNORDERED_ACCESS, D3D12_RESOURCE_STATE_COPY_DEST);
    core.List()->CopyBufferRegion(view.counter, 0, span.buffer, span.offset, 4);
    MoveCounter(core, view.counter, D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    if (view.record != nullptr)
        view.record->Touch(core);
}

// All refusals come before the first recorded command, so a bad call leaves the command list as it
// was.
void CopyUavCounter(Core& core, ID3D11Buffer* destination, UINT offset, ID3D11UnorderedAccessView* source)
{
    const char* call = "CopyStructureCount";
    ResourceBase* dst = GetResource(destination);
    ViewBase* view = GetView(source);
    if (dst == nullptr || dst->info.dimension != D3D11_RESOURCE_DIMENSION_BUFFER || view == nullptr)
    {
        DebugLog("%s: no buffer or no random-write view of this device (nothing copied)", call);
        return;
    }
    if (view->counter == nullptr)
    {
        DebugLog("%s: a view without an append or counter flag (nothing copied)", call);
        return;
    }
    // The middle test keeps the subtraction from wrapping. In a buffer of 16 bytes offset 12
    // passes, with exactly 4 bytes left, while 16 gets past the middle test and is refused by the
    // last one.
    if (offset % 4 != 0 || offset > dst->info.width || dst->info.width - offset < 4)
    {
        DebugLog("%s: an offset not of 4 bytes or past the buffer's end (nothing copied)", call);
        return;
    }
    // Direct3D 11 does not let the GPU write immutable or dynamic resources. A staging buffer is
    // accepted only if the CPU may read it.
    if (dst->info.usage == D3D11_USAGE_IMMUTABLE || dst->info.usage == D3D11_USAGE_DYNAMIC ||
        (dst->info.usage == D3D11_USAGE_STAGING && (dst->info.cpuAccess & D3D11_CPU_ACCESS_READ) == 0))
    {
        DebugLog("%s: a destination the device cannot write (nothing copied)", call);
        return;
    }
    // The destination is not moved back afterwards, unlike the counter, which must return to its
    // resting state.
    PrepareForCopy(core, *dst, D3D12_RESOURCE_STATE_COPY_DEST);
    MoveCounter(core, view->counter, D3D12_RESOURCE_STATE_UNORDERED_ACCESS, D3D12_RESOURCE_STATE_COPY_SOURCE);
    core.List()->CopyBufferRegion(dst->resource, offset, view->counter, 0, 4);
    MoveCounter(core, view->counter, D3D12_RESOURCE_STATE_COPY_SOURCE, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    dst->Touch(core);
    if (view->record != nullptr)
        view->record->Touch(core);
}
} // namespace d3d11_layer
