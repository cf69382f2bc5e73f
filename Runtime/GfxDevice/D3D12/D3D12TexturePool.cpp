/*
 * Hands out texture records from blocks of raw storage, building a record in place when it is
 * taken and destroying it when it comes back. The free list lives in the free places themselves,
 * so a place's first byte is a link while free and part of the record while taken. Blocks are
 * chained and not moved, so a taken record keeps its address.
 */
#include "Runtime/GfxDevice/D3D12/D3D12TexturePool.h"

#include <new>

D3D12TexturePool::~D3D12TexturePool()
{
    for (Block* block = m_First; block != nullptr;)
    {
        Block* next = block->next;
        delete block;
        block = next;
    }
}

bool D3D12TexturePool::Holds(const Block* block, const D3D12TextureRecord* record)
{
    const unsigned char* at = reinterpret_cast<const unsigned char*>(record);
    const unsigned char* first = block->records[0];
    if (at < first || at >= first + sizeof(block->records))
        return false;
    // An address in the middle of a record does not count as one: only multiples of the record
    // size match.
    return size_t(at - first) % sizeof(D3D12TextureRecord) == 0;
}

D3D12TextureRecord* D3D12TexturePool::Take()
{
    Block* block = m_Recent != nullptr && m_Recent->freeCount != 0 ? m_Recent : nullptr;
    for (Block* b = m_First; block == nullptr && b != nullptr; b = b->next)
        if (b->freeCount != 0)
            block = b;
    if (block == nullptr)
    {
        block = new Block;
        // Record i points to i + 1.
        for (int i = 0; i < kRecordsPerBlock; ++i)
            block->records[i][0] = uint8_t(i + 1);
        if (m_Last != nullptr)
            m_Last->next = block;
        else
            m_First = block;
        m_Last = block;
    }
    const int index = block->firstFree;
    // Read before the new record is built over it. In a fresh block the last place links to 255,
    // one past the end, but freeCount is 0 once it is taken, so that link is not followed.
    block->firstFree = block->records[index][0];
    --block->freeCount;
    m_Recent = block;
    return new (block->records[index]) D3D12TextureRecord();
}

void D3D12TexturePool::Return(D3D12TextureRecord* record)
{
    if (record == nullptr)
        return;
    Block* block = m_Recent != nullptr && Holds(m_Recent, record) ? m_Recent : nullptr;
    for (Block* b = m_First; block == nullptr && b != nullptr; b = b->next)
        if (Holds(b, record))
            block = b;
    if (block == nullptr)
        return;
    const int index = int((reinterpret_cast<unsigned char*>(record) - block->records[0]) / sizeof(D3D12TextureRecord));
    record->~D3D12TextureRecord();
    // Written after the destructor has run, since the byte belongs to the record until then.
    block->records[index][0] = block->firstFree;
    block->firstFree = uint8_t(index);
    ++block->freeCount;
    m_Recent = block;
}

size_t D3D12TexturePool::BlockCount() const
{
    size_t count = 0;
    for (const Block* b = m_First; b != nullptr; b = b->next)
        ++count;
    return count;
}

size_t D3D12TexturePool::TakenCount() const
{
    size_t count = 0;
    for (const Block* b = m_First; b != nullptr; b = b->next)
        count += size_t(kRecordsPerBlock - b->freeCount);
    return count;
}

// On false both outputs keep what the caller put in them. The 256th record taken from a new pool
// is at block 1, index 0.
bool D3D12TexturePool::Locate(const D3D12TextureRecord* record, size_t* block, int* index) const
{
    size_t position = 0;
    for (const Block* b = m_First; b != nullptr; b = b->next, ++position)
        if (Holds(b, record))
        {
            *block = position;
            *index = int((reinterpret_cast<const unsigned char*>(record) - b->records[0]) / sizeof(D3D12TextureRecord));
            return true;
        }
    return false;
}

D3D12TexturePool& GetD3D12TexturePool()
{
    static D3D12TexturePool pool;
    return pool;
}
