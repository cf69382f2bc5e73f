// The search's node pool, hashed by polygon, and its open list, a binary
// heap by total cost.
#include "Runtime/Navigation/NavMeshQuery.h"

#include "Runtime/Navigation/NavMeshAllocator.h"

#include <cstring>

namespace
{
// Ends a bucket chain. Filling the arrays with 0xFF bytes produces this value, and the limit of
// 65535 nodes keeps the highest real index at 65534, clear of it.
constexpr uint16_t kNullIndex = 0xFFFF;
} // namespace

// Folds the high bits of the reference into the low ones, because the callers keep only the low
// bits when they pick a bucket.
uint32_t NodePool::HashRef(NavMeshPolyRef r)
{
    uint64_t h = (r << 18) + ~r;
    h = h ^ (h >> 31);
    h = h * 21;
    h = h ^ (h >> 11);
    h = h * 65;
    h = h ^ (h >> 22);
    return uint32_t(h);
}

// The hash size must be a power of two, since buckets are chosen by masking with size - 1: 64 & 63
// is 0 and passes, 48 & 47 is 32 and is refused. After a failure the pool is empty and lookups
// return null.
bool NodePool::Init(int maxNodes, int hashSize)
{
    Free();
    if (maxNodes <= 0 || maxNodes > 65535 || hashSize <= 0 || (hashSize & (hashSize - 1)) != 0)
        return false;
    m_Nodes = static_cast<NavMeshNode*>(NavMeshAlloc(sizeof(NavMeshNode) * maxNodes));
    m_Next = static_cast<uint16_t*>(NavMeshAlloc(sizeof(uint16_t) * maxNodes));
    m_First = static_cast<uint16_t*>(NavMeshAlloc(sizeof(uint16_t) * hashSize));
    if (!m_Nodes || !m_Next || !m_First)
    {
        Free();
        return false;
    }
    std::memset(m_Nodes, 0, sizeof(NavMeshNode) * maxNodes);
    std::memset(m_Next, 0xFF, sizeof(uint16_t) * maxNodes);
    m_MaxNodes = maxNodes;
    m_HashSize = hashSize;
    Clear();
    return true;
}

void NodePool::Free()
{
    NavMeshFree(m_Nodes);
    NavMeshFree(m_Next);
    NavMeshFree(m_First);
    m_Nodes = nullptr;
    m_Next = nullptr;
    m_First = nullptr;
    m_MaxNodes = m_HashSize = m_NodeCount = 0;
}

// Resets only the bucket heads and the count. Old nodes and links stay in memory and are
// overwritten as GetNode hands the slots out again, so node pointers from before a Clear must not
// be kept.
void NodePool::Clear()
{
    if (m_First)
        std::memset(m_First, 0xFF, sizeof(uint16_t) * m_HashSize);
    m_NodeCount = 0;
}

NavMeshNode* NodePool::FindNode(NavMeshPolyRef id) const
{
    if (!m_First)
        return nullptr;
    for (uint16_t i = m_First[HashRef(id) & uint32_t(m_HashSize - 1)]; i != kNullIndex; i = m_Next[i])
        if (m_Nodes[i].id == id)
            return &m_Nodes[i];
    return nullptr;
}

// Finds the node or makes one. The result is null when the pool is not set up, or when it is full
// and the polygon has no node yet; nodes already present are still found.
NavMeshNode* NodePool::GetNode(NavMeshPolyRef id)
{
    if (!m_First)
        return nullptr;
    const uint32_t bucket = HashRef(id) & uint32_t(m_HashSize - 1);
    for (uint16_t i = m_First[bucket]; i != kNullIndex; i = m_Next[i])
        if (m_Nodes[i].id == id)
            return &m_Nodes[i];
    if (m_NodeCount >= m_MaxNodes)
        return nullptr;
    const uint16_t i = uint16_t(m_NodeCount++);
    NavMeshNode* node = &m_Nodes[i];
    node->cost = 0;
    node->total = 0;
    node->flags = 0;
    node->id = id;
    node->heuristic = -1.0f;
    // The new node becomes the head of its chain; its link must take the old head before that is
    // replaced.
    m_Next[i] = m_First[bucket];
    m_First[bucket] = i;
    return node;
}

bool NodeQueue::Init(int capacity)
{
    Free();
    // The extra entry matches Push, which still accepts a node when the size equals the capacity.
    m_Heap = static_cast<Entry*>(NavMeshAlloc(sizeof(Entry) * (size_t(capacity) + 1)));
    if (!m_Heap)
        return false;
    m_Capacity = capacity;
    m_Size = 0;
    return true;
}

void NodeQueue::Free()
{
    NavMeshFree(m_Heap);
    m_Heap = nullptr;
    m_Capacity = m_Size = 0;
}

// Moves a gap from slot i toward the root, pulling costlier parents down, and writes the node once
// at the end. From slot 4 the path is 1, then 0. Each entry moved also updates its node's
// heapIndex, on which Modify depends.
void NodeQueue::BubbleUp(int i, NavMeshNode* node)
{
    const float total = node->total;
    int parent = (i - 1) / 2;
    while (i > 0 && m_Heap[parent].total > total)
    {
        m_Heap[i] = m_Heap[parent];
        m_Heap[i].node->heapIndex = uint32_t(i);
        i = parent;
        parent = (i - 1) / 2;
    }
    m_Heap[i] = Entry{total, node};
    node->heapIndex = uint32_t(i);
}

// Sinks the gap to a leaf along the cheaper children without comparing the node, then lets
// BubbleUp lift the node to its place.
void NodeQueue::TrickleDown(int i, NavMeshNode* node)
{
    int child = i * 2 + 1;
    while (child < m_Size)
    {
        if (child + 1 < m_Size && m_Heap[child].total > m_Heap[child + 1].total)
            ++child;
        m_Heap[i] = m_Heap[child];
        m_Heap[i].node->heapIndex = uint32_t(i);
        i = child;
        child = i * 2 + 1;
    }
    BubbleUp(i, node);
}

void NodeQueue::Push(NavMeshNode* node)
{
    // The pool never holds more nodes than the heap has room for.
    if (m_Size > m_Capacity)
        return;
    BubbleUp(m_Size, node);
    ++m_Size;
}

// The heap must not be empty. The last entry is taken out and put back in from the root.
NavMeshNode* NodeQueue::Pop()
{
    NavMeshNode* top = m_Heap[0].node;
    --m_Size;
    TrickleDown(0, m_Heap[m_Size].node);
    return top;
}

// Meant for a total that has gone down, as the node can only move toward the root.
void NodeQueue::Modify(NavMeshNode* node)
{
    // The node keeps its place in the heap, so no scan is needed to find it.
    const int i = int(node->heapIndex);
    // A popped node keeps its old heapIndex, so the slot is checked to hold this very node.
    if (i < m_Size && m_Heap[i].node == node)
        BubbleUp(i, node);
}
