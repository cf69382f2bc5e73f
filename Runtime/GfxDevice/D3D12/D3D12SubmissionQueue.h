#pragma once
// The one path from the device to the command queue: execute a context,
// present, signal the frame fence. Inline mode does each at once on the
// calling thread; threaded mode writes records into a stream that the
// "D3D12 Submission Thread" carries out in order. One writer (the device's
// thread) and, threaded, one reader.

#include <cstdint>

class CrossThreadRingBuffer;
class D3D12CommandListContext;
class Thread;

class D3D12SubmissionTarget
{
public:
    virtual ~D3D12SubmissionTarget() = default;
    virtual void ExecuteCommandListContext(uint64_t fenceValue, D3D12CommandListContext* context, bool recycle) = 0;
    virtual void PresentSwapChain(void* swapChain, uint32_t word0, uint32_t word1) = 0;
    virtual void SignalFrameFence(uint64_t fenceValue) = 0;
};

class D3D12SubmissionQueue
{
public:
    enum Command : uint32_t
    {
        kExecute = 10002,
        kPresent = 10003,
        kSignal = 10006,
        kQuit = 10007,
    };

    D3D12SubmissionQueue(D3D12SubmissionTarget* target, bool threaded);
    // Threaded: waits for the thread, which must have been told to quit.
    ~D3D12SubmissionQueue();
    D3D12SubmissionQueue(const D3D12SubmissionQueue&) = delete;
    D3D12SubmissionQueue& operator=(const D3D12SubmissionQueue&) = delete;

    void Start();
    void Submit(uint64_t fenceValue, D3D12CommandListContext* context, bool recycle);
    void Present(void* swapChain, uint32_t word0 = 0, uint32_t word1 = 0);
    void Signal(uint64_t fenceValue);
    void Quit();

    bool IsThreaded() const { return m_Threaded != 0; }
    bool HasThread() const { return m_Thread != nullptr; }
    const CrossThreadRingBuffer* Stream() const { return m_Stream; }

private:
    static void* WorkerEntry(void* queue);
    bool RunOne();

    uint32_t m_Threaded;
    D3D12SubmissionTarget* m_Target;
    CrossThreadRingBuffer* m_Stream = nullptr;
    Thread* m_Thread = nullptr;
    bool m_Started = false;
};
