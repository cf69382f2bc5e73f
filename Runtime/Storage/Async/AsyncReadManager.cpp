#include "Runtime/Storage/Async/AsyncReadManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/SpinWait.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Storage/Async/AutoResetEvent.h"

#include <chrono>
#include <thread>

namespace
{
AsyncReadManager* gAsyncReadManager = nullptr;
} // namespace

AsyncReadManager::AsyncReadManager() : m_Queue(kMemDynamicArray), m_UseCounter(0)
{
    m_Queue.reserve(16);
    for (int i = 0; i < kCachedFileCount; ++i)
        m_CachedStamps[i] = 0;
    m_Thread.SetName("AsyncReadManager");
    m_Thread.Run(&AsyncReadManager::ThreadEntry, this);
}

AsyncReadManager::~AsyncReadManager()
{
    m_Thread.SignalQuit();
    m_WakeUp.Signal();
    m_Thread.WaitForExit(true);
    for (int i = 0; i < kCachedFileCount; ++i)
        CloseSlot(i);
}

void* AsyncReadManager::ThreadEntry(void* self)
{
    static_cast<AsyncReadManager*>(self)->Run();
    return nullptr;
}

void AsyncReadManager::QueueRequest(AsyncReadCommand& request)
{
    {
        MutexAutoLock lock(m_Lock);
        request.status.store(kAsyncReadQueued, std::memory_order_release);
        m_Queue.push_back(&request);
    }
    m_WakeUp.Signal();
}

void AsyncReadManager::WaitForRead(AsyncReadCommand& request)
{
    if (request.status.load(std::memory_order_acquire) != kAsyncReadQueued)
        return;
    // Most reads are served within the spin; the thread then finds waiting
    // unset and signals nothing.
    if (spinwait::SpinUntil([&] { return request.status.load(std::memory_order_acquire) != kAsyncReadQueued; },
                            kWaiterSpinSeconds))
        return;
    if (!request.event)
    {
        // Without an event there is nothing to be woken by: poll.
        while (request.status.load(std::memory_order_acquire) == kAsyncReadQueued)
            Thread::Sleep(0.001);
        return;
    }
    {
        // The thread stores the status and signals under the same lock, so
        // setting the flag only while still queued loses no wake-up.
        MutexAutoLock lock(m_Lock);
        if (request.status.load(std::memory_order_relaxed) != kAsyncReadQueued)
            return;
        request.waiting = true;
    }
    request.event->Wait();
    request.waiting = false;
}

void AsyncReadManager::CloseCachedFile(const char* path)
{
    AutoResetEvent event;
    AsyncReadCommand request;
    request.path = path ? path : "";
    request.kind = kAsyncReadCloseFile;
    request.event = &event;
    QueueRequest(request);
    WaitForRead(request);
}

namespace
{
// Looks at ready() until it answers true or about seconds have passed,
// offering the processor to other threads between looks: a wait that
// another runnable thread on this core can use is not taken from it.
template <typename Ready> bool YieldUntil(Ready&& ready, double seconds)
{
    if (seconds <= 0.0 || !spinwait::SpinningCanHelp())
        return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;)
    {
        if (ready())
            return true;
        std::this_thread::yield();
        if (std::chrono::steady_clock::now() >= end)
            return ready();
    }
}
} // namespace

void AsyncReadManager::Run()
{
    dynamic_array<AsyncReadCommand*> batch(kMemDynamicArray);
    batch.reserve(16);
    double spin = kThreadSpinSeconds;
    while (!m_Thread.IsQuitSignaled())
    {
        // Alertable in the original; the semaphore's own wait sleeps 1 ms
        // and waits again after an interruption. A reader that waits for
        // each block, or parses one while the next is read ahead, queues the
        // next request soon after: wait for it awake first, as long as such
        // waits have been meeting requests. Past a short spin the wait gives
        // way to any other thread that wants the core.
        const auto signalled = [this] { return m_WakeUp.TryWaitForSignal(); };
        const double spun = spin < kThreadSpinQuickSeconds ? spin : kThreadSpinQuickSeconds;
        const bool met = spinwait::SpinUntil(signalled, spun) || YieldUntil(signalled, spin - spun);
        if (!met)
            m_WakeUp.WaitForSignal();
        {
            MutexAutoLock lock(m_Lock);
            batch.assign(m_Queue.begin(), m_Queue.end());
            m_Queue.clear();
        }
        // Each request signals once, but one batch serves all that were
        // queued: the signals left over meet the next waits at once with
        // nothing to do, and must not count as requests met.
        if (met && !batch.empty())
            spin = spin * 2 < kThreadSpinSeconds ? spin * 2 : kThreadSpinSeconds;
        else
            spin = spin / 2 > kThreadSpinFloorSeconds ? spin / 2 : kThreadSpinFloorSeconds;
        for (AsyncReadCommand* request : batch)
            Serve(*request);
        batch.clear();
    }
}

void AsyncReadManager::Serve(AsyncReadCommand& request)
{
    int status = kAsyncReadFailed;
    switch (request.kind)
    {
    case kAsyncReadRead:
        if (File* file = GetFile(request.path))
            status = file->ReadAt(request.offset, request.buffer, request.size) == request.size ? kAsyncReadDone
                                                                                                : kAsyncReadFailed;
        if (status == kAsyncReadDone && request.afterRead != nullptr)
            request.afterRead(request);
        break;
    case kAsyncReadCloseFile:
        for (int i = 0; i < kCachedFileCount; ++i)
            if (m_CachedPaths[i] == request.path)
            {
                CloseSlot(i);
                break;
            }
        status = kAsyncReadDone;
        break;
    case kAsyncReadCloseAll:
        for (int i = 0; i < kCachedFileCount; ++i)
            CloseSlot(i);
        status = kAsyncReadDone;
        break;
    default:
        break;
    }

    MutexAutoLock lock(m_Lock);
    // Read the event before the status lets the caller drop the request.
    AutoResetEvent* event = request.waiting ? request.event : nullptr;
    request.status.store(status, std::memory_order_release);
    if (event)
        event->Signal();
}

void AsyncReadManager::CloseSlot(int slot)
{
    if (m_CachedFiles[slot].IsOpen())
        m_CachedFiles[slot].Close();
    m_CachedPaths[slot].clear();
    m_CachedStamps[slot] = 0;
}

File* AsyncReadManager::GetFile(const QueltStr& path)
{
    ++m_UseCounter;
    for (int i = 0; i < kCachedFileCount; ++i)
        if (m_CachedStamps[i] != 0 && m_CachedPaths[i] == path)
        {
            m_CachedStamps[i] = m_UseCounter;
            return &m_CachedFiles[i];
        }

    int slot = 0;
    for (int i = 1; i < kCachedFileCount; ++i)
        if (m_CachedStamps[i] < m_CachedStamps[slot])
            slot = i;
    if (m_CachedFiles[slot].IsOpen())
        m_CachedFiles[slot].Close();

    if (m_CachedFiles[slot].OpenPath(path.c_str(), kFileModeRead, 0))
    {
        m_CachedStamps[slot] = m_UseCounter;
        m_CachedPaths[slot] = path;
        return &m_CachedFiles[slot];
    }
    DebugStringToFile(Format("Could not open file %s for read", path.c_str()).c_str(), 0, "", 0, kLogModeError);
    m_CachedStamps[slot] = 0;
    m_CachedPaths[slot].clear();
    return nullptr;
}

void CreateAsyncReadManager()
{
    if (!gAsyncReadManager)
        gAsyncReadManager = QUELT_NEW(AsyncReadManager, kMemFile)();
}

void DestroyAsyncReadManager()
{
    QUELT_DELETE(gAsyncReadManager, kMemFile);
    gAsyncReadManager = nullptr;
}

AsyncReadManager* GetAsyncReadManager()
{
    return gAsyncReadManager;
}

void WaitForAsyncRead(AsyncReadCommand& request)
{
    if (gAsyncReadManager)
        gAsyncReadManager->WaitForRead(request);
}

void CloseCachedFile(const char* path)
{
    if (gAsyncReadManager)
        gAsyncReadManager->CloseCachedFile(path);
}
