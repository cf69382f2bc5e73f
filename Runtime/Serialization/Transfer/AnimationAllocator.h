#pragma once
// AnimationAllocator: where the readers of relocatable animation blocks take
// the storage of sub-blocks and counted arrays from. The transfer's user data
// points at one while such blocks are read; memory is never handed back one
// piece at a time (the owner releases all of it at once). Used by one thread
// at a time, the one that reads or builds the owner.

#include <cstddef>

class AnimationAllocator
{
public:
    // size bytes at a multiple of alignment (a power of two, at most 16);
    // null when no memory is left.
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* address) = 0;

protected:
    ~AnimationAllocator() = default;
};
