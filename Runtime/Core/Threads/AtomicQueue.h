#pragma once
// Lock-free FIFO of AtomicNodes for any number of producers and consumers.
// It always holds one dummy node at its head and is empty when the dummy has
// no successor. Dequeue hands back the previous dummy carrying the oldest
// entry's three payload words; the enqueued node becomes the new dummy. So
// the node returned is not the node enqueued: users that keep a back pointer
// to their node update it after each dequeue. Nodes must stay allocated while
// reachable; the queue owns only its current dummy.

#include "Runtime/Core/Threads/AtomicNode.h"
#include "Runtime/Core/Threads/AtomicPair.h"

class alignas(kCacheLineSize) AtomicQueue
{
public:
    // Allocates the first dummy node under the Thread label.
    AtomicQueue();
    // Frees the node the tail points at; the owner drains the queue first.
    ~AtomicQueue();
    AtomicQueue(const AtomicQueue&) = delete;
    AtomicQueue& operator=(const AtomicQueue&) = delete;

    void Enqueue(AtomicNode* node);
    // Appends the chain first..last (linked through their next pointers) in
    // one step.
    void EnqueueAll(AtomicNode* first, AtomicNode* last);
    // A node carrying the oldest entry's payload, or null. Between an
    // enqueue's tail exchange and its link store the queue may read as empty.
    AtomicNode* Dequeue();
    bool IsEmpty() const;

private:
    // Head and tail on lines of their own: the producers' exchange on the
    // tail does not take the line from the consumers racing on the head.
    AtomicPair m_Head;
    alignas(kCacheLineSize) AtomicNode* m_Tail;
};

// A queue under the Thread memory label, with its dummy node.
AtomicQueue* CreateAtomicQueue();
// Frees the queue's remaining dummy node, then the queue.
void DestroyAtomicQueue(AtomicQueue* queue);
