/*
 * Owns what rendering on a D3D12 device shares: command list contexts, upload pages, descriptor
 * heap blocks, samplers, pipelines, the frame fence and the table of resource states. Work is
 * recorded in the current context, submitted under the fence value that the next signal will
 * carry, and then filed with its pages and heap blocks under that value. When a frame ends, the
 * fence values of earlier frames decide what returns to the free lists and which objects are
 * released. One lock guards the state table and the filing and recycling of the pools. Plug-ins
 * reach the newest core through a table of plain functions.
 */
#include "Runtime/GfxDevice/D3D12/D3D12DeviceCore.h"

#include "Compat/D3D12/D3D12BufferDesc.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D12/D3D12DescriptorHeapBlock.h"
#include "Runtime/GfxDevice/D3D12/D3D12Fence.h"
#include "Runtime/GfxDevice/D3D12/D3D12QuadBuffers.h"
#include "Runtime/GfxDevice/D3D12/D3D12Textures.h"
#include "Runtime/GfxDevice/D3D12/D3D12UploadPage.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/PluginInterfaceRegistry.h"
#include "Runtime/Textures/TextureFormat.h"

#include <atomic>

namespace
{
constexpr int kContextsMadeInAdvance = 8;

// The core that plug-ins reach: the last one made and still alive.
std::atomic<D3D12DeviceCore*> gPluginCore{nullptr};

// The hooks are plain functions without a context argument, so each one looks up the core for
// itself and gives a null or zero answer when there is none.
void* PluginQueue()
{
    D3D12DeviceCore* core = gPluginCore.load();
    return core != nullptr ? core->Queue() : nullptr;
}
void* PluginFence()
{
    D3D12DeviceCore* core = gPluginCore.load();
    return core != nullptr ? core->FrameFence().Get() : nullptr;
}
uint64_t PluginNextFenceValue()
{
    D3D12DeviceCore* core = gPluginCore.load();
    return core != nullptr ? core->PendingFenceValue() : 0;
}
// Returns 1 when the resource is tracked and 0 otherwise. Passing a null state just asks whether
// it is.
int PluginGetResourceState(void* resource, int* state)
{
    D3D12DeviceCore* core = gPluginCore.load();
    uint16_t found = 0;
    if (core == nullptr || !core->GetResourceState(static_cast<ID3D12Resource*>(resource), &found))
        return 0;
    if (state != nullptr)
        *state = found;
    return 1;
}
void PluginSetResourceState(void* resource, int state)
{
    if (D3D12DeviceCore* core = gPluginCore.load())
        core->SetResourceState(static_cast<ID3D12Resource*>(resource), uint16_t(state));
}
const D3D12PluginHooks kPluginHooks = {&PluginQueue, &PluginFence, &PluginNextFenceValue, &PluginGetResourceState,
                                       &PluginSetResourceState};
} // namespace

// Each member is built after those it uses: the sampler cache needs its allocator, the submission
// queue needs the fence and the core. On failure the unique_ptr destroys the half-made core, which
// is why the destructor tests for the fence, the submission queue, the null views and the current
// context.
D3D12DeviceCore* D3D12DeviceCore::Create(ID3D12Device* device, ID3D12CommandQueue* queue, bool threadedSubmission,
                                         bool logicOps)
{
    if (device == nullptr || queue == nullptr)
        return nullptr;
    std::unique_ptr<D3D12DeviceCore> core(new D3D12DeviceCore(device, queue));
    core->m_Pipelines.reset(new D3D12PipelineCaches(device, logicOps));
    core->m_ViewDescriptors.reset(new D3D12CpuDescriptorAllocator(device, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV));
    core->m_SamplerDescriptors.reset(new D3D12CpuDescriptorAllocator(device, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER));
    core->m_Samplers.reset(new D3D12SamplerCache(device, *core->m_SamplerDescriptors));
    if (!core->m_Samplers->DefaultSampler().IsValid())
        return nullptr;
    core->m_BuiltinSamplers.reset(new D3D12BuiltinSamplerStates(*core->m_Samplers));
    core->m_Fence = D3D12Fence::Create(device, kInitialFenceValue);
    if (core->m_Fence == nullptr)
        return nullptr;
    for (int i = 0; i < kContextsMadeInAdvance; ++i)
    {
        D3D12CommandListContext* context = D3D12CommandListContext::Create(device, core.get());
        if (context == nullptr)
            return nullptr;
        // Filed under value 0 and recycled up to 0 after the loop, which puts all of them on the
        // free list, where AcquireCommandListContext finds them.
        core->m_Contexts.File(0, context);
    }
    core->m_Contexts.Recycle(0);
    core->m_HasNulls = core->m_Nulls.Create(device, *core->m_ViewDescriptors);
    if (!core->m_HasNulls)
        return nullptr;
    core->m_Submission.reset(new D3D12SubmissionQueue(core.get(), threadedSubmission));
    core->m_Submission->Start();
    core->m_Current = core->AcquireCommandListContext();
    if (core->m_Current == nullptr)
        return nullptr;
    // Published as the last step, so plug-ins never see a core whose creation failed.
    gPluginCore.store(core.get());
    SetD3D12PluginHooks(&kPluginHooks);
    return core.release();
}

// Makes, on first use, a 16-byte buffer of zeros and rewrites the null float-buffer descriptor to
// view it. The handle stays the same, so whoever copies from it afterwards gets the new view. When
// it returns false nothing is kept, and a later call tries again.
bool D3D12DeviceCore::EnsureEmptyFloatBuffer()
{
    if (m_Nulls.floatBufferResource != nullptr)
        return true;
    if (!m_HasNulls || m_Current == nullptr)
        return false;
    D3D12_HEAP_PROPERTIES heap;
    std::memset(&heap, 0, sizeof(heap));
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    heap.CreationNodeMask = heap.VisibleNodeMask = 1;
    D3D12_RESOURCE_DESC desc = D3D12BufferDesc(16);
    ID3D12Resource* buffer = nullptr;
    const HRESULT hr =
        m_Device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COMMON, nullptr,
                                          IidOf<ID3D12Resource>(), reinterpret_cast<void**>(&buffer));
    if (FAILED(hr) || buffer == nullptr)
    {
        printf_console("d3d12: could not create the empty buffer of unbound float buffer slots [%x].\n", unsigned(hr));
        return false;
    }
    // Records the state the buffer was created in, since the state table is what a context is
    // given when its list is closed and executed.
    SetResourceState(buffer, kD3D12StateCommon);
    D3D12UploadRange range;
    if (!m_Current->AcquireUploadSpace(16, 0, true, &range))
    {
        // No command names the buffer yet, so it can be released on the spot; its state entry goes
        // first.
        ForgetResourceState(buffer);
        buffer->Release();
        return false;
    }
    // A default heap cannot be written by the CPU, so the zeros go through upload memory and a
    // copy on the current list.
    std::memset(range.cpu, 0, 16);
    m_Current->RequireResourceState(buffer, kD3D12StateCopyDest);
    m_Current->GetCommandList()->CopyBufferRegion(buffer, 0, range.page->resource, range.offset, 16);
    // Left in generic read, the state that buffer views are read in when a draw binds them.
    m_Current->RequireResourceState(buffer, kD3D12StateGenericRead);
    m_Nulls.floatBufferResource = buffer;
    D3D12_SHADER_RESOURCE_VIEW_DESC view;
    std::memset(&view, 0, sizeof(view));
    view.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
    view.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
    // A zeroed field is not the default mapping, so it has to be set in spite of the memset.
    view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    // One element of four 32-bit floats is the whole 16 bytes.
    view.Buffer.NumElements = 1;
    m_Device->CreateShaderResourceView(buffer, &view, m_Nulls.floatBuffer.handle);
    return true;
}

// Does for cubes what EnsureEmptyFloatBuffer does for float buffers: six black 1 x 1 faces, made
// once, behind the unchanged null cube descriptor.
bool D3D12DeviceCore::EnsureEmptyCube()
{
    if (m_Nulls.textureCubeResource != nullptr)
        return true;
    if (!m_HasNulls || m_Current == nullptr)
        return false;
    D3D12_HEAP_PROPERTIES heap;
    std::memset(&heap, 0, sizeof(heap));
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    heap.CreationNodeMask = heap.VisibleNodeMask = 1;
    D3D12_RESOURCE_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = desc.Height = 1;
    // To D3D12 a cube is a 2D texture array of six layers; the view below is what makes it a cube.
    desc.DepthOrArraySize = 6;
    desc.MipLevels = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    ID3D12Resource* cube = nullptr;
    const HRESULT hr =
        m_Device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                          IidOf<ID3D12Resource>(), reinterpret_cast<void**>(&cube));
    if (FAILED(hr) || cube == nullptr)
    {
        printf_console("d3d12: could not create the empty cube of unbound cube slots [%x].\n", unsigned(hr));
        return false;
    }
    SetResourceState(cube, kD3D12StateCopyDest);
    const uint8_t zeros[4] = {0, 0, 0, 0};
    // With a single mip level the subresource index is the face index.
    for (uint32_t face = 0; face < 6; ++face)
        if (!UploadD3D12TextureSubresource(*this, cube, face, zeros, kTexFormatRGBA32, 1, 1, desc.Format))
        {
            // The copies recorded so far still name it: it goes when they
            // are done.
            m_ReleaseQueue.PushComObject(cube, PendingFenceValue());
            return false;
        }
    // Stored after all six uploads are recorded, because this pointer is what tells later calls
    // that the cube is complete.
    m_Nulls.textureCubeResource = cube;
    D3D12_SHADER_RESOURCE_VIEW_DESC view;
    std::memset(&view, 0, sizeof(view));
    view.Format = desc.Format;
    view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURECUBE;
    view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    view.TextureCube.MipLevels = 1;
    m_Device->CreateShaderResourceView(cube, &view, m_Nulls.textureCube.handle);
    return true;
}

D3D12DeviceCore::D3D12DeviceCore(ID3D12Device* device, ID3D12CommandQueue* queue)
    : m_Device(device), m_Queue(queue), m_ReleaseQueue(&ForgetFromQueue, this)
{
}

// Runs in three steps: hand over the unfinished context, signal once more and wait for the GPU,
// then destroy the members so that users go before what they use. Nothing that the GPU may still
// read can be freed ahead of the wait.
D3D12DeviceCore::~D3D12DeviceCore()
{
    // Its resources retire through the release queue, freed below.
    m_Quad.reset();
    D3D12DeviceCore* self = this;
    // Clears the hooks only when this core is the published one. If a newer core has taken its
    // place, the exchange fails and that core's hooks stay.
    if (gPluginCore.compare_exchange_strong(self, nullptr))
        SetD3D12PluginHooks(nullptr);
    if (m_Current != nullptr)
    {
        // Pages and heaps it took but never submitted go with the rest.
        m_Current->HandOverToDevice(m_Fence->LastValue());
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Contexts.File(m_Fence->LastValue(), m_Current);
        m_Current = nullptr;
    }
    uint64_t last = 0;
    if (m_Submission != nullptr)
    {
        // The final wait: everything submitted is done before anything goes.
        last = m_Fence->NextValue();
        m_Submission->Signal(last);
        m_Submission->Quit();
        m_Submission.reset();
    }
    if (m_Fence != nullptr && last != 0)
        m_Fence->Wait(last);
    // Released directly instead of through the release queue, since the GPU is idle by now.
    for (ID3D12Resource** resource : {&m_Nulls.textureCubeResource, &m_Nulls.floatBufferResource})
        if (*resource != nullptr)
        {
            ForgetResourceState(*resource);
            (*resource)->Release();
            *resource = nullptr;
        }
    // In-flight entries too: they are done now, and nothing else frees them.
    m_Pipelines.reset();
    m_StateObjects.ReleaseAll();
    m_Contexts.DestroyAll();
    m_Pages.DestroyAll();
    m_ViewHeaps.DestroyAll();
    m_SamplerHeaps.DestroyAll();
    // Comes after the pools and caches, so that whatever they retired while being destroyed is
    // released as well. The queue calls back into this object to forget resource states.
    m_ReleaseQueue.Flush();
    // The null descriptors go back to the view allocator, which therefore has to outlive them.
    if (m_HasNulls)
        m_Nulls.Free(*m_ViewDescriptors);
    // Reverse of the order in Create: the built-in states refer to the cache, and the cache takes
    // its descriptors from the sampler allocator.
    m_BuiltinSamplers.reset();
    m_Samplers.reset();
    m_SamplerDescriptors.reset();
    m_ViewDescriptors.reset();
    delete m_Fence;
}

// Made on first use; as long as creation yields null, the next call tries again.
D3D12QuadBuffers* D3D12DeviceCore::GetQuadBuffers()
{
    if (m_Quad == nullptr)
        m_Quad.reset(D3D12QuadBuffers::Create(*this));
    return m_Quad.get();
}

// Reuses a recycled context when there is one and creates another otherwise, so the number of
// contexts grows with the work in flight. The result is null when creation fails.
D3D12CommandListContext* D3D12DeviceCore::AcquireCommandListContext()
{
    if (!m_Contexts.free.empty())
    {
        D3D12CommandListContext* context = m_Contexts.free.back();
        m_Contexts.free.pop_back();
        context->Reset();
        return context;
    }
    return D3D12CommandListContext::Create(m_Device, this);
}

// Submitting does not use up a value, signalling does. With 7 signalled last, every context
// submitted now is filed under 8, and the next signal, 8, covers them all.
uint64_t D3D12DeviceCore::PendingFenceValue() const
{
    return m_Fence->LastValue() + 1;
}

// An empty context is kept, which spares a submission and a new context. Otherwise the submitted
// one is given away and recording goes on in another.
void D3D12DeviceCore::SubmitCurrentContext()
{
    if (!m_Current->HasWork())
        return;
    m_Submission->Submit(PendingFenceValue(), m_Current, true);
    m_Current = AcquireCommandListContext();
}

void D3D12DeviceCore::FinishRendering()
{
    SubmitCurrentContext();
    const uint64_t value = m_Fence->NextValue();
    m_Submission->Signal(value);
    m_Fence->Wait(value);
}

// For a context that the caller keeps. It is submitted without recycling, so it never enters the
// pool, and it is reset here once the GPU is done with it. The wait takes place even when the
// context had no work.
void D3D12DeviceCore::SubmitAndWaitForGPU(D3D12CommandListContext* context)
{
    const bool submitted = context->HasWork();
    if (submitted)
        m_Submission->Submit(PendingFenceValue(), context, false);
    const uint64_t value = m_Fence->NextValue();
    m_Submission->Signal(value);
    m_Fence->Wait(value);
    if (submitted)
        context->Reset();
}

void D3D12DeviceCore::PresentFrame(void* swapChain)
{
    if (m_Current->HasWork())
    {
        m_Submission->Submit(PendingFenceValue(), m_Current, true);
        // Left empty on purpose: FinishFrame picks the next context after recycling, when one used
        // earlier may be free again.
        m_Current = nullptr;
    }
    // Queued after the frame's commands, so the image is complete when it is shown. Without a swap
    // chain the frame still ends, just with nothing presented.
    if (swapChain != nullptr)
        m_Submission->Present(swapChain);
    FinishFrame();
}

void D3D12DeviceCore::FinishFrame()
{
    const uint64_t value = m_Fence->NextValue();
    m_Submission->Signal(value);
    // The handler gets this frame's fence value, the one that tells when the GPU is done with the
    // frame.
    if (m_FrameEnd != nullptr)
        m_FrameEnd->HandOverFrame(value);
    m_StateObjects.Commit();
    m_Pipelines->Commit();
    // The frame before the previous one: what it used may be reused now.
    const uint64_t before = m_Ring[1];
    m_Ring[0] = m_Ring[1];
    m_Ring[1] = m_Ring[2];
    m_Ring[2] = value;
    RecycleUpTo(before);
    if (m_FrameEnd != nullptr)
        m_FrameEnd->AfterFrameRecycled();
    // Holds the CPU back until that frame is done, so at most two frames, 3 and 4 in the example,
    // are still waiting for the GPU.
    if (m_Fence->GetCompletedValue() < before)
        m_Fence->Wait(before);
    // These objects are released for good, so this must follow the wait.
    m_ReleaseQueue.ProcessCompleted(before);
    // Null when PresentFrame has submitted the context; one without work is kept for the next
    // frame.
    if (m_Current == nullptr)
        m_Current = AcquireCommandListContext();
}

// Takes back whatever the GPU has finished so far, without waiting and without regard to frames.
void D3D12DeviceCore::RecycleCompleted()
{
    RecycleUpTo(m_Fence->GetCompletedValue());
}

void D3D12DeviceCore::RecycleUpTo(uint64_t completed)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Contexts.Recycle(completed);
    m_Pages.Recycle(completed);
    m_ViewHeaps.Recycle(completed);
    m_SamplerHeaps.Recycle(completed);
}

// Adds the resource or overwrites its entry: the assignment through the returned slot also covers
// one that was tracked already.
void D3D12DeviceCore::SetResourceState(ID3D12Resource* resource, uint16_t state)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    *m_States.Insert(resource, state) = state;
}

// Leaves *state untouched when the resource is not tracked, so the result has to be checked first.
bool D3D12DeviceCore::GetResourceState(ID3D12Resource* resource, uint16_t* state)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    const uint16_t* found = m_States.Find(resource);
    if (found != nullptr)
        *state = *found;
    return found != nullptr;
}

void D3D12DeviceCore::ForgetResourceState(ID3D12Resource* resource)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_States.Erase(resource);
}

size_t D3D12DeviceCore::TrackedResourceCount()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_States.Size();
}

// Handed to the release queue as a plain function, with the core as its first argument. A state
// left behind would otherwise be taken for that of a new resource at the same address.
void D3D12DeviceCore::ForgetFromQueue(void* self, ID3D12Resource* resource)
{
    static_cast<D3D12DeviceCore*>(self)->ForgetResourceState(resource);
}

size_t D3D12DeviceCore::InFlightUploadPageCount()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Pages.inFlight.size();
}

// Takes the first free page that is large enough, not the best fitting one. Null means that the
// budget is used up, or that creation failed; force skips the budget test for callers that cannot
// do without.
D3D12UploadPage* D3D12DeviceCore::AcquireUploadPage(uint32_t size, bool force)
{
    std::vector<D3D12UploadPage*>& free = m_Pages.free;
    for (size_t i = 0; i < free.size(); ++i)
    {
        D3D12UploadPage* page = free[i];
        if (page->capacity >= size)
        {
            // The order of free pages does not matter, so the last one fills the gap and nothing
            // has to be shifted.
            free[i] = free.back();
            free.pop_back();
            page->used = 0;
            return page;
        }
    }
    // None fits: past the budget, the free pages smaller than this one go.
    // A request that grows from frame to frame (one chunk of every particle)
    // otherwise left each frame's page behind in the pool, never large
    // enough again (221 MB of pages for 200 systems of 500 particles).
    if (m_UploadPageBytes + size > kUploadBudgetBytes)
    {
        // Compacts the list in place: pages worth keeping move to the front and the tail is cut
        // off. Pages still in flight are not in this list and stay untouched.
        size_t kept = 0;
        for (D3D12UploadPage* page : free)
        {
            if (page->capacity < size)
            {
                m_UploadPageBytes -= page->capacity;
                delete page;
            }
            else
                free[kept++] = page;
        }
        free.resize(kept);
    }
    // Tests what exists already, not what the new page would add, so the total can pass the budget
    // by one page.
    if (!force && m_UploadPageBytes >= kUploadBudgetBytes)
        return nullptr;
    D3D12UploadPage* page = D3D12UploadPage::Create(m_Device, size);
    // Counted by the page's capacity, the same figure that is subtracted on deletion. Pages in
    // flight therefore keep counting.
    if (page != nullptr)
        m_UploadPageBytes += page->capacity;
    return page;
}

// A recycled block starts again at index 0, overwriting old descriptors, which is allowed because
// a block is filed under the fence value of the work that used it.
D3D12DescriptorHeapBlock* D3D12DeviceCore::AcquireViewHeapBlock()
{
    if (!m_ViewHeaps.free.empty())
    {
        D3D12DescriptorHeapBlock* block = m_ViewHeaps.free.back();
        m_ViewHeaps.free.pop_back();
        block->Reset();
        return block;
    }
    return D3D12DescriptorHeapBlock::Create(m_Device, kViewHeapDescriptors, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV,
                                            true);
}

D3D12DescriptorHeapBlock* D3D12DeviceCore::AcquireSamplerHeapBlock()
{
    if (!m_SamplerHeaps.free.empty())
    {
        D3D12DescriptorHeapBlock* block = m_SamplerHeaps.free.back();
        m_SamplerHeaps.free.pop_back();
        block->Reset();
        return block;
    }
    return D3D12DescriptorHeapBlock::Create(m_Device, kSamplerHeapDescriptors, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER,
                                            true);
}

// Takes m_Lock itself, so the caller must not hold it: a std::mutex cannot be locked twice by one
// thread. The vectors are read but not emptied.
void D3D12DeviceCore::FileInFlight(uint64_t fenceValue, std::vector<D3D12UploadPage*>& pages,
                                   std::vector<D3D12DescriptorHeapBlock*>& viewBlocks,
                                   std::vector<D3D12DescriptorHeapBlock*>& samplerBlocks)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    for (D3D12UploadPage* page : pages)
        m_Pages.File(fenceValue, page);
    for (D3D12DescriptorHeapBlock* block : viewBlocks)
        m_ViewHeaps.File(fenceValue, block);
    for (D3D12DescriptorHeapBlock* block : samplerBlocks)
        m_SamplerHeaps.File(fenceValue, block);
}

void D3D12DeviceCore::ExecuteCommandListContext(uint64_t fenceValue, D3D12CommandListContext* context, bool recycle)
{
    {
        // The list is closed against the shared state table and executed under one lock, so no
        // other thread can change a state between the two.
        std::lock_guard<std::mutex> lock(m_Lock);
        context->CloseAndExecute(m_Queue, m_States);
    }
    context->HandOverToDevice(fenceValue);
    if (recycle)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Comes last, because once filed the context may be recycled and reset for other work;
        // nothing here may touch it afterwards.
        m_Contexts.File(fenceValue, context);
    }
}

void D3D12DeviceCore::PresentSwapChain(void* swapChain, uint32_t, uint32_t)
{
    if (m_Present != nullptr)
        m_Present(swapChain);
}

// The signal goes through the queue, so the fence reaches the value when the GPU has finished
// everything queued before it.
void D3D12DeviceCore::SignalFrameFence(uint64_t fenceValue)
{
    m_Fence->Signal(m_Queue, fenceValue);
}

bool D3D12DeviceCore::IsCountingStatistics() const
{
    return m_StatsBlock != nullptr && m_StatsBlock->IsTimerRunning();
}

// Kind 0 counts as vertex data and 1 as index data; any other kind is ignored. Both also add to
// the frame counters' upload bytes.
void D3D12DeviceCore::CountBufferUpload(uint32_t kind, uint64_t bytes)
{
    if (kind > 1 || !IsCountingStatistics())
        return;
    if (kind == 0)
    {
        ++m_UploadStats.vertexUploads;
        m_UploadStats.vertexBytes += bytes;
    }
    else
    {
        ++m_UploadStats.indexUploads;
        m_UploadStats.indexBytes += bytes;
    }
    m_StatsBlock->counters.uploadBytes += int64_t(bytes);
}

// Kept in the upload statistics alone: unlike CountBufferUpload, it adds nothing to the counters'
// upload bytes.
void D3D12DeviceCore::CountDynamicChunk(bool indices, uint64_t bytes)
{
    if (!IsCountingStatistics())
        return;
    if (indices)
    {
        ++m_UploadStats.dynamicIndexChunks;
        m_UploadStats.dynamicIndexBytes += bytes;
    }
    else
    {
        ++m_UploadStats.dynamicVertexChunks;
        m_UploadStats.dynamicVertexBytes += bytes;
    }
}
