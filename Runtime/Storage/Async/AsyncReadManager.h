#pragma once
// Reads byte ranges of files on the thread "AsyncReadManager", in the order
// they were queued, keeping up to five files open between requests. Any
// thread may queue requests and wait for them; only the thread touches the
// file cache. Callers own their requests, buffers and events.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Storage/Files/File.h"

#include <atomic>
#include <cstdint>

class AutoResetEvent;

enum AsyncReadStatus
{
    kAsyncReadDone = 0,
    kAsyncReadQueued = 1, // queued or being served
    kAsyncReadFailed = 2,
    kAsyncReadNotQueued = 3,
};

enum AsyncReadKind
{
    kAsyncReadRead = 0,      // size bytes at offset into buffer
    kAsyncReadCloseFile = 1, // close the kept file of the path
    kAsyncReadCloseAll = 2,  // close every kept file
};

// One request; the caller keeps it alive until its status is no longer
// kAsyncReadQueued, and may then reuse it.
struct AsyncReadCommand
{
    QueltStr path;
    void* buffer = nullptr;
    uint64_t size = 0; // below 2 GiB
    uint64_t offset = 0;
    // Read by waiters without the lock, so it is atomic.
    std::atomic<int32_t> status{kAsyncReadNotQueued};
    int32_t kind = kAsyncReadRead;
    bool waiting = false;
    // Signalled when a waited-for request finishes; null to wait by polling.
    AutoResetEvent* event = nullptr;
    // Called on the thread after a whole read, before the request is done,
    // while the bytes are in its caches; null for none.
    void (*afterRead)(AsyncReadCommand& request) = nullptr;
    void* afterReadContext = nullptr;
};

class AsyncReadManager
{
public:
    static const int kCachedFileCount = 5;
    // How long a waiter, and the thread between batches, spin before they
    // sleep: a read of a few hundred kilobytes from the page cache, and the
    // caller's work between two block requests.
    static constexpr double kWaiterSpinSeconds = 200e-6;
    static constexpr double kThreadSpinSeconds = 500e-6;
    // The thread's wait awake adapts: one that meets a request doubles the
    // next, up to kThreadSpinSeconds; any other halves it, down to
    // kThreadSpinFloorSeconds. Its first kThreadSpinQuickSeconds spin; the
    // rest yields the core to any thread that wants it. Requests that come
    // further apart than the wait let the thread sleep between them, and
    // while they come close together on a busy machine the thread keeps no
    // core from the threads doing the work.
    static constexpr double kThreadSpinQuickSeconds = 20e-6;
    static constexpr double kThreadSpinFloorSeconds = 8e-6;

    AsyncReadManager();
    // Stops the thread and closes every cached file.
    ~AsyncReadManager();
    AsyncReadManager(const AsyncReadManager&) = delete;
    AsyncReadManager& operator=(const AsyncReadManager&) = delete;

    void QueueRequest(AsyncReadCommand& request);
    // Returns at once unless the request is queued; otherwise waits for it.
    void WaitForRead(AsyncReadCommand& request);
    // Synchronous: the thread closes its kept file of the path.
    void CloseCachedFile(const char* path);

    // For tests: the path kept in a cache slot (empty when free). Only
    // meaningful while no request is being served.
    QueltStr GetCachedPath(int slot) const { return m_CachedPaths[slot]; }
    const Thread& GetThread() const { return m_Thread; }

private:
    static void* ThreadEntry(void* self);
    void Run();
    void Serve(AsyncReadCommand& request);
    File* GetFile(const QueltStr& path);
    void CloseSlot(int slot);

    dynamic_array<AsyncReadCommand*> m_Queue;
    Mutex m_Lock;
    Thread m_Thread;
    Semaphore m_WakeUp;
    File m_CachedFiles[kCachedFileCount];
    QueltStr m_CachedPaths[kCachedFileCount];
    uint32_t m_CachedStamps[kCachedFileCount];
    uint32_t m_UseCounter;
};

// Once during engine initialisation and shut-down.
void CreateAsyncReadManager();
void DestroyAsyncReadManager();
AsyncReadManager* GetAsyncReadManager();

// The instance's WaitForRead and CloseCachedFile.
void WaitForAsyncRead(AsyncReadCommand& request);
void CloseCachedFile(const char* path);
