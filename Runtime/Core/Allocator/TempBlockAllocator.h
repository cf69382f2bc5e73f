#pragma once
// A short-lived stack allocator over one block of its own, for the
// allocations of one task (the shader parser's token texts): what does not
// fit in the block goes to the general allocator, and everything is released
// when the allocator goes. One thread, like the task that owns it.

#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Allocator/TempStackAllocator.h"

class TempBlockAllocator : public TempStackAllocator
{
public:
    TempBlockAllocator(const char* name, size_t blockSize)
        : TempStackAllocator(name, blockSize, GetMemoryManager().GetAllocator(kMemDefault))
    {
    }
};
