#pragma once
// The main-thread message queue: any thread posts message objects, the
// player loop runs them on the main thread once per frame, in arrival order.

#include <atomic>
#include <cstddef>
#include <new>
#include <utility>

#include "Runtime/Core/Allocator/MemoryMacros.h"

struct AtomicNode;
class AtomicQueue;
class AtomicStack;

// A unit of main-thread work. Allocated under MessageLoop (see
// PostMainThreadMessage below); the queue owns it once posted.
class MainThreadMessage
{
public:
    virtual ~MainThreadMessage() {}
    virtual void Run() = 0;
};

// A lock-free queue of messages with a lock-free pool of its queue nodes.
// Post may be called from any thread, Drain and destruction from the main
// thread only (one draining thread at a time).
class MainThreadMessageQueue
{
public:
    enum
    {
        kInitialNodes = 8
    };

    MainThreadMessageQueue();
    // Messages still queued are destroyed without running.
    ~MainThreadMessageQueue();
    MainThreadMessageQueue(const MainThreadMessageQueue&) = delete;
    MainThreadMessageQueue& operator=(const MainThreadMessageQueue&) = delete;

    // Takes ownership of a message allocated under MessageLoop.
    void Post(MainThreadMessage* message);
    // Runs, destroys and frees every queued message, oldest first, including
    // those posted while it runs.
    void Drain();
    bool IsEmpty() const;

    // Nodes made so far (the pool's initial ones included); they are reused.
    size_t GetAllocatedNodeCount() const { return m_AllocatedNodes.load(std::memory_order_relaxed); }

private:
    AtomicNode* AcquireNode();
    static void DestroyMessage(MainThreadMessage* message);

    AtomicQueue* m_Queue;
    AtomicStack* m_NodePool;
    // The queue's first dummy, allocated under the Thread label by the queue
    // itself: kept aside so the queue frees it, and the pool only its own.
    AtomicNode* m_QueueOwnNode;
    std::atomic<size_t> m_AllocatedNodes;
};

// The process-wide queue, created and destroyed by the start-up registry.
// Null outside that span.
MainThreadMessageQueue* GetMainThreadMessageQueue();

// Posts to the process-wide queue from any thread. Without the queue (before
// start-up or after clean-up) the message is destroyed unrun and false is
// returned.
bool PostMainThreadMessage(MainThreadMessage* message);

// Allocates a T under MessageLoop and posts it.
template <typename T, typename... Args> bool PostMainThreadMessage(Args&&... args)
{
    return PostMainThreadMessage(
        static_cast<MainThreadMessage*>(QUELT_NEW(T, kMemMessageLoop)(std::forward<Args>(args)...)));
}

// Runs the queued messages on the main thread; the player loop calls it once
// per frame.
void DrainMainThreadMessages();
