#pragma once
// What the Direct3D 12 device owns of the GPU's objects: the current command
// list context and the pools of contexts, upload pages and shader-visible
// heaps, the frame fence with its ring of the last three frames, the
// device-wide resource states, the deferred release queue and the
// submission queue. The graphics device operations build on it. Thread
// that owns the device; threaded submission files into the in-flight lists
// and executes against the state map from its own thread, under one lock.

#include "Runtime/GfxDevice/D3D12/D3D12CommandListContext.h"
#include "Runtime/GfxDevice/D3D12/D3D12DeferredRelease.h"
#include "Runtime/GfxDevice/D3D12/D3D12FramePools.h"
#include "Runtime/GfxDevice/D3D12/D3D12PipelineCaches.h"
#include "Runtime/GfxDevice/D3D12/D3D12Samplers.h"
#include "Runtime/GfxDevice/D3D12/D3D12StateObjects.h"
#include "Runtime/GfxDevice/D3D12/D3D12SubmissionQueue.h"

#include <memory>
#include <mutex>

class D3D12Fence;
class D3D12QuadBuffers;
class GfxDeviceStats;

// What the device adds to the end of a frame: the dynamic geometry's pages
// handed over under the frame's value, and the constant buffers dirtied
// once the frame before the previous one is recycled.
class D3D12FrameEndListener
{
public:
    virtual ~D3D12FrameEndListener() {}
    virtual void HandOverFrame(uint64_t fenceValue) = 0;
    virtual void AfterFrameRecycled() = 0;
};

// Buffer uploads and dynamic geometry, counted while statistics are
// gathered (the statistics timer of the device's block runs).
struct D3D12UploadStatistics
{
    uint32_t vertexUploads = 0;
    uint64_t vertexBytes = 0;
    uint32_t indexUploads = 0;
    uint64_t indexBytes = 0;
    uint32_t dynamicVertexChunks = 0;
    uint64_t dynamicVertexBytes = 0;
    uint32_t dynamicIndexChunks = 0;
    uint64_t dynamicIndexBytes = 0;
};

class D3D12DeviceCore : public D3D12ContextOwner, public D3D12SubmissionTarget
{
public:
    static constexpr uint64_t kUploadBudgetBytes = 33554432;
    static constexpr uint32_t kViewHeapDescriptors = 16384;
    static constexpr uint32_t kSamplerHeapDescriptors = 2048;
    static constexpr uint64_t kInitialFenceValue = 3;

    // On the loaded runtime's device and queue; null, with the failing
    // step's message and nothing left made, when a part cannot be created.
    // `logicOps`: the device blends with logic operations.
    static D3D12DeviceCore* Create(ID3D12Device* device, ID3D12CommandQueue* queue, bool threadedSubmission = false,
                                   bool logicOps = false);
    // Waits for the GPU, then destroys every context, page and heap, free or
    // still in flight, and everything in the release queue.
    ~D3D12DeviceCore() override;

    ID3D12Device* Device() const { return m_Device; }
    ID3D12CommandQueue* Queue() const { return m_Queue; }
    D3D12Fence& FrameFence() { return *m_Fence; }
    D3D12SubmissionQueue& Submission() { return *m_Submission; }
    D3D12DeferredReleaseQueue& ReleaseQueue() { return m_ReleaseQueue; }
    const uint64_t* FrameFenceRing() const { return m_Ring; }
    // The seven object caches, committed at each frame's end.
    D3D12StateObjectCaches& StateObjects() { return m_StateObjects; }
    D3D12PipelineCaches& Pipelines() { return *m_Pipelines; }
    // Null once destruction has released them.
    D3D12PipelineCaches* PipelinesOrNull() { return m_Pipelines.get(); }

    // CPU-only descriptors of views and samplers, the null views of empty
    // slots, the shared samplers and the four built-in sampler states.
    D3D12CpuDescriptorAllocator& ViewDescriptors() { return *m_ViewDescriptors; }
    D3D12CpuDescriptorAllocator& SamplerDescriptors() { return *m_SamplerDescriptors; }
    const D3D12NullDescriptors& NullDescriptors() const { return m_Nulls; }
    // Makes the 1 x 1 cube of zeros behind the null cube view, the first
    // time a program declares a cube; false, with a message, when it cannot
    // be made or uploaded (cube slots then keep what they hold).
    bool EnsureEmptyCube();
    // Likewise the 16 bytes of zeros behind the float buffer view, for the
    // typed buffers of floats a compute program declares.
    bool EnsureEmptyFloatBuffer();
    D3D12SamplerCache& Samplers() { return *m_Samplers; }
    D3D12BuiltinSamplerStates& BuiltinSamplers() { return *m_BuiltinSamplers; }

    // The built-in quad, made on first use; null when it cannot be made.
    D3D12QuadBuffers* GetQuadBuffers();

    // Never null between operations.
    D3D12CommandListContext* CurrentContext() { return m_Current; }
    // The last free context, reset, or a new one (null when that fails).
    D3D12CommandListContext* AcquireCommandListContext();

    // Submits the current context when it holds work (recycled later) and
    // makes a fresh one current; an empty one stays.
    void SubmitCurrentContext();
    // Submits the current context when it holds work (recycled later), then
    // signals a new fence value and waits for it: the GPU is idle after.
    void FinishRendering();
    // Submits `context` when it holds work (kept by the caller and reset
    // after), then signals and waits as above.
    void SubmitAndWaitForGPU(D3D12CommandListContext* context);
    // The end of a frame: the current context submitted with recycling, the
    // swap chain presented (when given), then FinishFrame.
    void PresentFrame(void* swapChain);
    // Signals the frame's value, recycles what the frame before the previous
    // one used, waits for it when the GPU is behind, releases what retired
    // by then; a fresh current context when there is none.
    void FinishFrame();

    // Moves back to the free lists whatever the GPU has finished with, by
    // the fence's completed value.
    void RecycleCompleted();

    // The fence value that a use recorded now will have passed.
    uint64_t PendingFenceValue() const;

    // Device-wide resource states.
    void SetResourceState(ID3D12Resource* resource, uint16_t state);
    bool GetResourceState(ID3D12Resource* resource, uint16_t* state);
    void ForgetResourceState(ID3D12Resource* resource);
    size_t TrackedResourceCount();

    uint64_t UploadPageBytes() const { return m_UploadPageBytes; }
    size_t FreeContextCount() const { return m_Contexts.free.size(); }
    size_t FreeUploadPageCount() const { return m_Pages.free.size(); }
    size_t InFlightUploadPageCount();

    // D3D12ContextOwner
    D3D12UploadPage* AcquireUploadPage(uint32_t size, bool force) override;
    D3D12DescriptorHeapBlock* AcquireViewHeapBlock() override;
    D3D12DescriptorHeapBlock* AcquireSamplerHeapBlock() override;
    void FileInFlight(uint64_t fenceValue, std::vector<D3D12UploadPage*>& pages,
                      std::vector<D3D12DescriptorHeapBlock*>& viewBlocks,
                      std::vector<D3D12DescriptorHeapBlock*>& samplerBlocks) override;

    // D3D12SubmissionTarget
    void ExecuteCommandListContext(uint64_t fenceValue, D3D12CommandListContext* context, bool recycle) override;
    void PresentSwapChain(void* swapChain, uint32_t word0, uint32_t word1) override;
    void SignalFrameFence(uint64_t fenceValue) override;

    void SetFrameEndListener(D3D12FrameEndListener* listener) { m_FrameEnd = listener; }

    // Statistics count into `stats` (the device's block) while its timer
    // runs; null counts nothing.
    void SetStatisticsBlock(GfxDeviceStats* stats) { m_StatsBlock = stats; }
    bool IsCountingStatistics() const;
    // kind: 0 vertex, 1 index; compute buffers are not counted.
    void CountBufferUpload(uint32_t kind, uint64_t bytes);
    void CountDynamicChunk(bool indices, uint64_t bytes);
    D3D12UploadStatistics& UploadStatistics() { return m_UploadStats; }

    // What presenting a swap chain does (the swap chain's own code).
    using PresentFunction = void (*)(void* swapChain);
    void SetPresentFunction(PresentFunction present) { m_Present = present; }

private:
    D3D12DeviceCore(ID3D12Device* device, ID3D12CommandQueue* queue);
    void RecycleUpTo(uint64_t completed);
    static void ForgetFromQueue(void* self, ID3D12Resource* resource);

    ID3D12Device* m_Device;
    ID3D12CommandQueue* m_Queue;
    D3D12Fence* m_Fence = nullptr;
    uint64_t m_Ring[3] = {kInitialFenceValue, kInitialFenceValue, kInitialFenceValue};
    D3D12CommandListContext* m_Current = nullptr;
    std::unique_ptr<D3D12SubmissionQueue> m_Submission;
    D3D12DeferredReleaseQueue m_ReleaseQueue;
    PresentFunction m_Present = nullptr;
    D3D12FrameEndListener* m_FrameEnd = nullptr;
    GfxDeviceStats* m_StatsBlock = nullptr;
    D3D12UploadStatistics m_UploadStats;
    D3D12StateObjectCaches m_StateObjects;
    std::unique_ptr<D3D12PipelineCaches> m_Pipelines;
    std::unique_ptr<D3D12QuadBuffers> m_Quad;
    std::unique_ptr<D3D12CpuDescriptorAllocator> m_ViewDescriptors;
    std::unique_ptr<D3D12CpuDescriptorAllocator> m_SamplerDescriptors;
    D3D12NullDescriptors m_Nulls;
    bool m_HasNulls = false;
    std::unique_ptr<D3D12SamplerCache> m_Samplers;
    std::unique_ptr<D3D12BuiltinSamplerStates> m_BuiltinSamplers;

    // Guards the in-flight lists and the state map against threaded
    // submission.
    std::mutex m_Lock;
    D3D12ResourceStateMap m_States;
    D3D12RecyclePool<D3D12CommandListContext> m_Contexts;
    D3D12RecyclePool<D3D12UploadPage> m_Pages;
    D3D12RecyclePool<D3D12DescriptorHeapBlock> m_ViewHeaps;
    D3D12RecyclePool<D3D12DescriptorHeapBlock> m_SamplerHeaps;
    uint64_t m_UploadPageBytes = 0;
};
