/*
 * Carries messages from posting threads to the main thread in an AtomicQueue whose nodes are
 * recycled through an AtomicStack. Post stores the message in data slot 0 of a pooled node; Drain
 * takes nodes off, runs and deletes their messages, and returns the nodes to the pool. The free
 * functions at the end reach one process-wide instance through an atomic pointer, which the
 * registered start-up and clean-up callbacks set and clear.
 */
#include "Runtime/Core/Allocator/MainThreadMessageQueue.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/AtomicQueue.h"
#include "Runtime/Core/Threads/AtomicStack.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"

namespace
{
// Posting threads read it; only the registry's main-thread passes write it.
std::atomic<MainThreadMessageQueue*> gMainThreadMessageQueue{nullptr};

AtomicNode* NewNode()
{
    AtomicNode* node = static_cast<AtomicNode*>(QUELT_MALLOC_ALIGNED(kMemMessageLoop, sizeof(AtomicNode), 16));
    node->Link(nullptr);
    for (int i = 0; i < 3; ++i)
        node->SetData(i, nullptr);
    return node;
}

void CreateMainThreadMessageQueue(void*)
{
    // The null check keeps a second call from replacing a live queue. The release store pairs with
    // the acquire load in GetMainThreadMessageQueue, so a thread that sees the pointer also sees
    // the constructed queue.
    if (!gMainThreadMessageQueue.load(std::memory_order_acquire))
        gMainThreadMessageQueue.store(QUELT_NEW(MainThreadMessageQueue, kMemMessageLoop)(), std::memory_order_release);
}

void DestroyMainThreadMessageQueue(void*)
{
    MainThreadMessageQueue* queue = gMainThreadMessageQueue.exchange(nullptr, std::memory_order_acq_rel);
    QUELT_DELETE(queue, kMemMessageLoop);
}

StaticInitCleanupRegistrar gMainThreadMessageQueueRegistration(&CreateMainThreadMessageQueue,
                                                               &DestroyMainThreadMessageQueue, 0);
} // namespace

MainThreadMessageQueue::MainThreadMessageQueue() : m_AllocatedNodes(0)
{
    m_Queue = new (QUELT_MALLOC_ALIGNED(kMemMessageLoop, sizeof(AtomicQueue), alignof(AtomicQueue))) AtomicQueue();
    m_NodePool = new (QUELT_MALLOC_ALIGNED(kMemMessageLoop, sizeof(AtomicStack), 16)) AtomicStack();
    for (int i = 0; i < kInitialNodes; ++i)
        m_NodePool->Push(NewNode());
    m_AllocatedNodes.store(kInitialNodes, std::memory_order_relaxed);

    // Swap the queue's own dummy for a pooled node (a dequeue hands the old
    // dummy back), so that every node passing through the pool is ours.
    m_Queue->Enqueue(m_NodePool->Pop());
    m_QueueOwnNode = m_Queue->Dequeue();
    // Makes up for the node now serving as the queue's dummy: the pool is back at 8 and the count
    // stands at 9.
    m_NodePool->Push(NewNode());
    m_AllocatedNodes.fetch_add(1, std::memory_order_relaxed);
}

MainThreadMessageQueue::~MainThreadMessageQueue()
{
    // Clean-up is no time to run work; queued messages are only released.
    while (AtomicNode* node = m_Queue->Dequeue())
    {
        DestroyMessage(static_cast<MainThreadMessage*>(node->GetData(0)));
        m_NodePool->Push(node);
    }
    // Give the queue its own dummy back; the dummy it held returns to us.
    m_Queue->Enqueue(m_QueueOwnNode);
    m_NodePool->Push(m_Queue->Dequeue());

    // Both containers were built by placement new in labelled memory, so each needs an explicit
    // destructor call before its free.
    m_Queue->~AtomicQueue();
    QUELT_FREE(kMemMessageLoop, m_Queue);
    while (AtomicNode* node = m_NodePool->Pop())
        QUELT_FREE(kMemMessageLoop, node);
    m_NodePool->~AtomicStack();
    QUELT_FREE(kMemMessageLoop, m_NodePool);
}

AtomicNode* MainThreadMessageQueue::AcquireNode()
{
    // An empty pool grows by one node instead of failing the post. Nodes are freed only in the
    // destructor.
    if (AtomicNode* node = m_NodePool->Pop())
        return node;
    m_AllocatedNodes.fetch_add(1, std::memory_order_relaxed);
    return NewNode();
}

void MainThreadMessageQueue::Post(MainThreadMessage* message)
{
    if (!message)
        return;
    AtomicNode* node = AcquireNode();
    node->SetData(0, message);
    m_Queue->Enqueue(node);
}

void MainThreadMessageQueue::Drain()
{
    const bool onMainThread = Thread::CurrentThreadIsMainThread();
    QUELT_ASSERT(onMainThread);
    if (!onMainThread)
        return;
    while (AtomicNode* node = m_Queue->Dequeue())
    {
        MainThreadMessage* message = static_cast<MainThreadMessage*>(node->GetData(0));
        message->Run();
        DestroyMessage(message);
        // The node goes back only after Run, so messages posted from inside Run travel in other
        // nodes.
        m_NodePool->Push(node);
    }
}

bool MainThreadMessageQueue::IsEmpty() const
{
    return m_Queue->IsEmpty();
}

void MainThreadMessageQueue::DestroyMessage(MainThreadMessage* message)
{
    QUELT_DELETE(message, kMemMessageLoop);
}

MainThreadMessageQueue* GetMainThreadMessageQueue()
{
    return gMainThreadMessageQueue.load(std::memory_order_acquire);
}

bool PostMainThreadMessage(MainThreadMessage* message)
{
    if (!message)
        return false;
    MainThreadMessageQueue* queue = GetMainThreadMessageQueue();
    if (!queue)
    {
        ErrorString("A main-thread message was posted while no message queue exists; it is dropped.");
        // Ownership passes to this function on failure too: the caller must not touch the message
        // after either result.
        QUELT_DELETE(message, kMemMessageLoop);
        return false;
    }
    queue->Post(message);
    return true;
}

void DrainMainThreadMessages()
{
    if (MainThreadMessageQueue* queue = GetMainThreadMessageQueue())
        queue->Drain();
}
