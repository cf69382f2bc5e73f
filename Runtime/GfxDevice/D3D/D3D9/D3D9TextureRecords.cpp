/*
 * Hands out texture records from a linked list of fixed-size blocks, so a record keeps its address
 * until it is freed. A block threads its free slots into a list through the slots themselves, and
 * the pool remembers the blocks last used for allocating and freeing to avoid walking the list.
 * Emptied blocks are kept until the pool is destroyed. There is no locking.
 */
#include "Runtime/GfxDevice/D3D/D3D9/D3D9TextureRecords.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"

#include <new>

struct TextureRecordPoolD3D9::Block
{
    // Free slots hold the next free index in their first byte; 255 ends the
    // list.
    union Slot
    {
        // A slot starts out free; Take later constructs a record over the index.
        Slot() : next(0) {}
        uint8_t next;
        TextureRecordD3D9 record;
    };
    Slot slots[kRecordsPerBlock];
    uint8_t firstFree = 0;
    uint8_t freeCount = kRecordsPerBlock;
    Block* next = nullptr;

    Block()
    {
        for (int i = 0; i < kRecordsPerBlock; ++i)
            slots[i].next = uint8_t(i + 1);
    }
};

// Runs no record destructors, and records still handed out vanish with their blocks.
TextureRecordPoolD3D9::~TextureRecordPoolD3D9()
{
    while (m_Head != nullptr)
    {
        Block* next = m_Head->next;
        QUELT_DELETE(m_Head, kMemGfxDevice);
        m_Head = next;
    }
}

TextureRecordPoolD3D9::Block* TextureRecordPoolD3D9::NewBlock()
{
    Block* block = QUELT_NEW(Block, kMemGfxDevice)();
    if (m_Head == nullptr)
        m_Head = block;
    else
    {
        Block* last = m_Head;
        while (last->next != nullptr)
            last = last->next;
        last->next = block;
    }
    return block;
}

// The block must have a free slot: freeCount is not checked here.
TextureRecordD3D9* TextureRecordPoolD3D9::Take(Block* block)
{
    Block::Slot& slot = block->slots[block->firstFree];
    // Must be read before the record is constructed, because both share the slot's first byte.
    block->firstFree = slot.next;
    --block->freeCount;
    return new (&slot.record) TextureRecordD3D9();
}

// The remainder test rejects a pointer into the middle of a slot.
bool TextureRecordPoolD3D9::Holds(const Block* block, const TextureRecordD3D9* record)
{
    const char* at = reinterpret_cast<const char*>(record);
    const char* first = reinterpret_cast<const char*>(&block->slots[0]);
    const char* end = reinterpret_cast<const char*>(&block->slots[kRecordsPerBlock]);
    return at >= first && at < end && size_t(at - first) % sizeof(Block::Slot) == 0;
}

TextureRecordD3D9* TextureRecordPoolD3D9::Allocate()
{
    if (m_LastAllocated != nullptr && m_LastAllocated->freeCount != 0)
        return Take(m_LastAllocated);
    Block* block = m_Head;
    while (block != nullptr && block->freeCount == 0)
        block = block->next;
    if (block == nullptr)
        block = NewBlock();
    m_LastAllocated = block;
    return Take(block);
}

void TextureRecordPoolD3D9::Free(TextureRecordD3D9* record)
{
    if (record == nullptr)
        return;
    // Records freed in a row often share a block, so the last one is tried before the search.
    Block* block = m_LastFreed != nullptr && Holds(m_LastFreed, record) ? m_LastFreed : nullptr;
    for (Block* b = m_Head; block == nullptr && b != nullptr; b = b->next)
        if (Holds(b, record))
            block = b;
    QUELT_ASSERT(block != nullptr);
    if (block == nullptr)
        return;
    // The destructor has to run before the index is written over the record. The slot becomes the
    // list's head, so this block hands it out next.
    record->~TextureRecordD3D9();
    Block::Slot* slot = reinterpret_cast<Block::Slot*>(record);
    slot->next = block->firstFree;
    block->firstFree = uint8_t(slot - block->slots);
    ++block->freeCount;
    m_LastFreed = block;
}

size_t TextureRecordPoolD3D9::GetBlockCount() const
{
    size_t count = 0;
    for (const Block* block = m_Head; block != nullptr; block = block->next)
        ++count;
    return count;
}

size_t TextureRecordPoolD3D9::GetFreeCount() const
{
    size_t count = 0;
    for (const Block* block = m_Head; block != nullptr; block = block->next)
        count += block->freeCount;
    return count;
}

// Sampler parameters are not compared: changing them needs no new texture.
bool D3D9TextureNeedsRecreate(const TextureRecordD3D9& record, int width, int height, int depth, D3DFORMAT format,
                              int levels)
{
    return record.texture == nullptr || record.width != width || record.height != height || record.depth != depth ||
           record.format != format || record.levels != levels;
}
