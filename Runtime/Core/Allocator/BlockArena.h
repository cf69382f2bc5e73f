#pragma once
// A bump allocator over a list of blocks, all freed at once: short-lived
// values of one call or one pass. The block list entries come from the pool
// label, the blocks from the arena's own. One thread at a time.

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/STLAllocator.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class BlockArena
{
public:
    struct Block
    {
        char* start;
        size_t position;
        size_t capacity;
        MemLabelIdentifier label;
    };

    explicit BlockArena(MemLabelIdentifier label = kMemTempAlloc, size_t defaultBlockSize = 1024)
        : m_Label(label), m_DefaultBlockSize(defaultBlockSize)
    {
    }
    ~BlockArena() { Reset(true); }
    BlockArena(const BlockArena&) = delete;
    BlockArena& operator=(const BlockArena&) = delete;

    void AddBlock(size_t minimumSize)
    {
        size_t size = minimumSize > m_DefaultBlockSize ? minimumSize : m_DefaultBlockSize;
        m_Blocks.push_back({static_cast<char*>(QUELT_MALLOC(m_Label, size)), 0, size, m_Label});
    }

    // alignment is a power of two.
    void* Allocate(size_t size, size_t alignment)
    {
        if (m_Blocks.empty())
            AddBlock(size + alignment);
        Block* last = &m_Blocks.back();
        size_t padding = Padding(*last, alignment);
        if (last->capacity - last->position < padding + size)
        {
            AddBlock(size + alignment);
            last = &m_Blocks.back();
            padding = Padding(*last, alignment);
        }
        char* result = last->start + last->position + padding;
        last->position += padding + size;
        return result;
    }

    // Frees every block, or keeps the first one rewound.
    void Reset(bool freeAll)
    {
        size_t keep = (!freeAll && !m_Blocks.empty()) ? 1 : 0;
        for (size_t i = keep; i < m_Blocks.size(); ++i)
            QUELT_FREE(m_Blocks[i].label, m_Blocks[i].start);
        m_Blocks.resize(keep);
        if (keep)
            m_Blocks[0].position = 0;
    }

    size_t GetBlockCount() const { return m_Blocks.size(); }

private:
    static size_t Padding(const Block& block, size_t alignment)
    {
        uintptr_t at = reinterpret_cast<uintptr_t>(block.start) + block.position;
        return (alignment - (at & (alignment - 1))) & (alignment - 1);
    }

    std::vector<Block, stl_allocator<Block, kMemPoolAlloc>> m_Blocks;
    MemLabelIdentifier m_Label;
    size_t m_DefaultBlockSize;
};
