#pragma once
// The lock-free channels between the transport's two threads: a single-
// producer single-consumer queue with a node cache, and element pools whose
// spent elements travel back to the producer through a second queue. Each
// queue has exactly one producer thread and one consumer thread.

#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/MemoryPool.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Two links of an intrusive, circular list; unlinked when next is null.
struct ListLinks
{
    ListLinks* prev = nullptr;
    ListLinks* next = nullptr;

    bool IsLinked() const { return next != nullptr; }
    void Unlink()
    {
        if (next == nullptr)
            return;
        prev->next = next;
        next->prev = prev;
        prev = next = nullptr;
    }
};

// A list with a sentinel; the owner's thread only.
class LinkList
{
public:
    LinkList() { m_Root.prev = m_Root.next = &m_Root; }
    LinkList(const LinkList&) = delete;
    LinkList& operator=(const LinkList&) = delete;

    bool Empty() const { return m_Root.next == &m_Root; }
    void PushBack(ListLinks& links)
    {
        links.prev = m_Root.prev;
        links.next = &m_Root;
        m_Root.prev->next = &links;
        m_Root.prev = &links;
    }
    ListLinks* Front() const { return Empty() ? nullptr : m_Root.next; }
    // The element after links, or null at the end.
    ListLinks* Next(const ListLinks& links) const { return links.next == &m_Root ? nullptr : links.next; }
    ListLinks* PopFront()
    {
        ListLinks* front = Front();
        if (front != nullptr)
            front->Unlink();
        return front;
    }
    bool Contains(const ListLinks& links) const
    {
        for (ListLinks* l = m_Root.next; l != &m_Root; l = l->next)
            if (l == &links)
                return true;
        return false;
    }
    // Moves every element to the end of other.
    void SpliceInto(LinkList& other)
    {
        while (ListLinks* l = PopFront())
            other.PushBack(*l);
    }
    void UnlinkAll()
    {
        while (PopFront() != nullptr)
        {
        }
    }

private:
    ListLinks m_Root;
};

// Unbounded single-producer single-consumer queue of T pointers. Nodes taken
// by the consumer return to the producer's cache, so a steady flow allocates
// nothing.
template <typename T> class SpscQueue
{
public:
    explicit SpscQueue(uint32_t preallocated = 1)
    {
        // The chain: preallocated cache nodes, then the dummy (head and tail).
        Node* dummy = NewNode();
        m_Head.store(dummy, std::memory_order_relaxed);
        m_Tail = dummy;
        m_First = dummy;
        for (uint32_t i = 0; i < preallocated; ++i)
        {
            Node* node = NewNode();
            node->next.store(m_First, std::memory_order_relaxed);
            m_First = node;
        }
        m_HeadCopy = dummy;
    }
    ~SpscQueue()
    {
        Node* node = m_First;
        while (node != nullptr)
        {
            Node* next = node->next.load(std::memory_order_relaxed);
            QUELT_DELETE(node, kMemQnet);
            node = next;
        }
    }
    SpscQueue(const SpscQueue&) = delete;
    SpscQueue& operator=(const SpscQueue&) = delete;

    // Producer side.
    void Push(T* value)
    {
        Node* node = TakeNode();
        node->value = value;
        node->next.store(nullptr, std::memory_order_relaxed);
        m_Count.fetch_add(1, std::memory_order_relaxed);
        // The release store publishes the value before the link.
        m_Tail->next.store(node, std::memory_order_release);
        m_Tail = node;
    }

    // Consumer side: false when empty, and then nothing changes.
    bool Pop(T*& value)
    {
        Node* head = m_Head.load(std::memory_order_relaxed);
        Node* next = head->next.load(std::memory_order_acquire);
        if (next == nullptr)
            return false;
        value = next->value;
        // The old head becomes a cache node once the producer sees this.
        m_Head.store(next, std::memory_order_release);
        m_Count.fetch_sub(1, std::memory_order_relaxed);
        return true;
    }
    T* Pop()
    {
        T* value = nullptr;
        return Pop(value) ? value : nullptr;
    }

    uint32_t QueuedCount() const { return m_Count.load(std::memory_order_relaxed); }
    // Nodes made so far, the dummy included; producer side.
    uint32_t NodeCount() const { return m_NodeCount; }

private:
    struct Node
    {
        std::atomic<Node*> next{nullptr};
        T* value = nullptr;
    };

    Node* NewNode()
    {
        ++m_NodeCount;
        return QUELT_NEW(Node, kMemQnet)();
    }
    Node* TakeNode()
    {
        if (m_First != m_HeadCopy)
            return TakeCached();
        m_HeadCopy = m_Head.load(std::memory_order_acquire);
        if (m_First != m_HeadCopy)
            return TakeCached();
        return NewNode();
    }
    Node* TakeCached()
    {
        Node* node = m_First;
        m_First = node->next.load(std::memory_order_relaxed);
        return node;
    }

    // Consumer's head on its own cache line, apart from the producer's fields.
    alignas(64) std::atomic<Node*> m_Head{nullptr};
    alignas(64) Node* m_Tail = nullptr;
    Node* m_HeadCopy = nullptr;
    Node* m_First = nullptr;
    uint32_t m_NodeCount = 0;
    std::atomic<uint32_t> m_Count{0};
};

// One packet in a buffer of a message bus. The data room is the bus's block
// size less these fields.
struct PacketBuffer
{
    ListLinks links;
    uint8_t address[128];
    uint32_t addressLength;
    std::atomic<int32_t> refCount;
    uint32_t requestedSize;
    uint16_t length;
    uint8_t data[1];
};
inline constexpr size_t kPacketBufferHeaderSize = offsetof(PacketBuffer, data);

// Data room of a buffer of a bus of that block size (0 when none fits).
inline uint32_t PacketBufferDataRoom(uint32_t blockSize)
{
    return blockSize > kPacketBufferHeaderSize ? uint32_t(blockSize - kPacketBufferHeaderSize) : 0u;
}

// A message or notice handed between the threads. Channel 255 marks a
// connection event.
struct TransportEvent
{
    ListLinks links;
    PacketBuffer* buffer;
    uint8_t* data;
    uint32_t sessionId;
    uint16_t length;
    uint8_t fragmentGroupId;
    uint8_t fragmentCount;
    uint8_t fragmentIndex;
    uint8_t combined;
    int32_t hostId;
    uint16_t connectionId;
    uint8_t channelId;
    // What the message header got when written into a packet: a resend
    // writes them again, since a buffer shared by a multicast carries the
    // header of whichever connection wrote it last.
    uint16_t reliableId;
    uint8_t sequence;
};
inline constexpr uint8_t kConnectionEventChannel = 255;

// A pool of fixed-size elements (TransportEvent or PacketBuffer) between one
// producer and one consumer thread. The producer allocates and posts; the
// consumer takes and recycles; recycled elements are handed out again before
// any new block.
template <typename T> class EventBus
{
public:
    EventBus(const char* name, uint32_t blockSize, uint32_t bubbleSize, uint32_t capacity)
        : m_Pool(false, name, int(Clamp(blockSize)), int(bubbleSize < Clamp(blockSize) ? Clamp(blockSize) : bubbleSize),
                 kMemQnet),
          m_ElementSize(Clamp(blockSize)), m_BlockSize(blockSize), m_Forward(1), m_Return(1), m_Capacity(capacity)
    {
    }
    ~EventBus()
    {
        // Elements still queued belong to the pool, which frees its bubbles.
        m_Pool.DeallocateAll();
    }
    EventBus(const EventBus&) = delete;
    EventBus& operator=(const EventBus&) = delete;

    // Producer side. requestedSize is recorded in packet buffers.
    T* Allocate(uint32_t requestedSize = 0)
    {
        T* element = m_Return.Pop();
        if (element == nullptr)
        {
            element = static_cast<T*>(m_Pool.Allocate());
            if (element == nullptr)
                return nullptr;
            std::memset(static_cast<void*>(element), 0, sizeof(T));
        }
        Prepare(element, requestedSize);
        return element;
    }
    // Only while the elements posted and not yet taken do not exceed the
    // capacity; null otherwise.
    T* AllocateChecked(uint32_t requestedSize = 0)
    {
        if (m_InUse.load(std::memory_order_relaxed) > m_Capacity)
            return nullptr;
        return Allocate(requestedSize);
    }
    bool IsExhausted() const { return m_InUse.load(std::memory_order_relaxed) > m_Capacity; }
    void Post(T* element)
    {
        m_InUse.fetch_add(1, std::memory_order_relaxed);
        m_Forward.Push(element);
    }
    // Back to the pool; the producer's thread only.
    void Free(T* element) { m_Pool.Deallocate(element); }

    // Consumer side.
    T* Take()
    {
        T* element = m_Forward.Pop();
        if (element != nullptr)
            m_InUse.fetch_sub(1, std::memory_order_relaxed);
        return element;
    }
    void Recycle(T* element) { m_Return.Push(element); }

    // Drops one reference of a packet buffer; the last holder gives it back,
    // straight to the pool on the producer's thread, else through the return
    // queue. Whether it was the last.
    bool Release(PacketBuffer* buffer, bool onProducerThread)
    {
        if (buffer->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return false;
        if (onProducerThread)
            Free(buffer);
        else
            Recycle(buffer);
        return true;
    }

    uint32_t InUse() const { return m_InUse.load(std::memory_order_relaxed); }
    uint32_t Capacity() const { return m_Capacity; }
    uint32_t ElementSize() const { return m_ElementSize; }
    // Of the block size asked for: a block too small for the fields has none.
    uint32_t DataRoom() const { return PacketBufferDataRoom(m_BlockSize); }
    size_t PoolBubbles() const { return m_Pool.GetBubbleCount(); }

private:
    // A block holds at least one element of T.
    static uint32_t Clamp(uint32_t blockSize) { return blockSize < sizeof(T) ? uint32_t(sizeof(T)) : blockSize; }
    static void Prepare(TransportEvent*, uint32_t) {}
    static void Prepare(PacketBuffer* buffer, uint32_t requestedSize)
    {
        buffer->requestedSize = requestedSize;
        buffer->length = 0;
        buffer->refCount.fetch_add(1, std::memory_order_relaxed);
    }

    MemoryPool m_Pool;
    uint32_t m_ElementSize;
    uint32_t m_BlockSize;
    SpscQueue<T> m_Forward;
    SpscQueue<T> m_Return;
    uint32_t m_Capacity;
    std::atomic<uint32_t> m_InUse{0};
};

typedef EventBus<PacketBuffer> MessageBus;
typedef EventBus<TransportEvent> TransportEventBus;
