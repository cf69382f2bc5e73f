#pragma once
// Owns the real device behind a device client and replays the client's
// command stream on it: on its own thread "QueltGfxDeviceWorker" when the
// client is threaded, else only display lists on the calling thread. The
// waits are for the client's thread; everything else runs on the worker's.

#include "Runtime/Core/Threads/CrossThreadRingBuffer.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"

#include <atomic>
#include <semaphore>
#include <unordered_map>
#include <vector>

class GfxClientDisplayList;

class GfxDeviceWorker
{
public:
    GfxDeviceWorker(int maxCallDepth, CrossThreadRingBuffer* commandQueue);
    ~GfxDeviceWorker();
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

    // Makes the real device and, when threaded, the thread; null when the
    // device cannot be made.
    GfxDevice* Startup(int renderer, bool threaded, uint32_t flags);

    // The client's waits. False, with an error logged, once the worker has
    // stopped replaying (an unknown command): the wait would never end.
    bool WaitForSignal();
    bool WaitForPresent();
    bool WaitOnCPUFence(uint32_t fence);
    void GetLastFrameStats(GfxDeviceStats& stats);
    // The client gave the device back after a hand-over.
    void ReturnDeviceOwnership();
    bool HasStopped() const { return m_Stopped.load(std::memory_order_acquire); }

    // Replays one command of the stream; false when the worker stopped.
    bool RunCommand(CrossThreadRingBuffer& stream);
    // Replays a recorded list on this thread (client without a thread);
    // its patch values are already in its bytes.
    void CallImmediate(GfxClientDisplayList& list);
    int GetCallDepth() const { return m_CallDepth; }

    GfxDevice* GetRealDevice() const { return m_Device; }
    uint32_t GetPassedFenceCount() const { return m_PassedFences.load(std::memory_order_acquire); }
    // Test hook: the fence count starts here (to test the wrap).
    void PresetFenceCount(uint32_t count) { m_PassedFences.store(count, std::memory_order_release); }

    // Returns a pointer to a data block's bytes: in place, or copied into the
    // worker's temporary buffer when it was streamed.
    const void* ReadBufferData(CrossThreadRingBuffer& stream, size_t size, bool byPointer);
    void ReleaseTempBuffer();
    static void ReportUnhandledCommand(uint32_t previous, uint32_t command);

private:
    static void* RunGfxDeviceWorker(void* worker);
    void Run();
    void Stop();
    void Signal(std::counting_semaphore<>& semaphore);
    bool Wait(std::counting_semaphore<>& semaphore, const char* what);
    bool IsReplaying() const { return m_CallDepth > 0; }
    // Makes the list's bytes the current stream, one level deeper; false
    // (with an error, the list's reference dropped) past the deepest level.
    bool PushDisplayList(GfxClientDisplayList* list);
    void PopDisplayList();

    GfxDevice* m_Device = nullptr;
    Thread* m_Thread = nullptr;
    CrossThreadRingBuffer* m_MainStream;
    CrossThreadRingBuffer* m_CurrentStream;
    int m_MaxCallDepth;
    int m_CallDepth = 0;
    std::vector<CrossThreadRingBuffer*> m_CallStreams;
    std::vector<GfxClientDisplayList*> m_CallLists;
    std::vector<uint8_t> m_TempBuffer;
    // The real chunk of each client chunk id, until the frame ends.
    std::unordered_map<uint32_t, DynamicGeometryChunkHandle> m_DynamicChunks;
    std::counting_semaphore<> m_PresentSemaphore{0};
    std::counting_semaphore<> m_FenceSemaphore{0};
    std::counting_semaphore<> m_ReplySemaphore{0};
    std::counting_semaphore<> m_OwnershipReturned{0};
    std::atomic<uint32_t> m_PassedFences{0};
    std::atomic<bool> m_Quit{false};
    std::atomic<bool> m_Stopped{false};
    double m_ReaderWaitAtTimerStart = 0.0;
    Mutex m_StatsLock;
    GfxDeviceStats m_FrameStats;
};
