#pragma once
// AnimationBlobAllocator: the bump allocator that holds the relocatable
// blocks of one owner (a clip's muscle data, an avatar's constant). Memory
// comes in blocks on the "Animation" label and goes back only all at once
// (FreeAllBlocks, or the destructor). Used by one thread at a time: the one
// that reads or builds the owner.

#include "Runtime/Serialization/Transfer/AnimationAllocator.h"

#include <cstddef>
#include <cstdint>

class AnimationBlobAllocator : public AnimationAllocator
{
public:
    // A block: this header, then the data from the first 16-byte boundary.
    struct Block
    {
        Block* next;
        uint8_t* data;
        size_t capacity;
    };
    static_assert(sizeof(Block) == 24, "a block header is three 8-byte words");

    static constexpr size_t kDefaultBlockSize = 4096;

    explicit AnimationBlobAllocator(size_t defaultBlockSize = kDefaultBlockSize);
    ~AnimationBlobAllocator();
    AnimationBlobAllocator(const AnimationBlobAllocator&) = delete;
    AnimationBlobAllocator& operator=(const AnimationBlobAllocator&) = delete;

    // Null when a needed block cannot be had (the cursor stays).
    void* Allocate(size_t size, size_t alignment) override;
    // Memory goes back with the blocks only.
    void Deallocate(void*) override {}

    // Makes a new current block of at least size bytes (exactly size for
    // the first block) for what follows; false when it cannot be had.
    bool ReserveBlock(size_t size);
    void FreeAllBlocks();

    const Block* GetFirstBlock() const { return m_FirstBlock; }
    const Block* GetCurrentBlock() const { return m_CurrentBlock; }
    const uint8_t* GetCursor() const { return m_Cursor; }
    size_t GetDefaultBlockSize() const { return m_DefaultBlockSize; }

private:
    // Chains a new block of the capacity after the current one (or makes
    // the first) and moves the cursor to its data.
    bool AddBlock(size_t capacity);

    Block* m_FirstBlock = nullptr;
    Block* m_CurrentBlock = nullptr;
    uint8_t* m_Cursor = nullptr;
    size_t m_DefaultBlockSize;
};
