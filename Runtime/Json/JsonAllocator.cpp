/*
 * Gives RapidJSON its storage from the engine's temporary memory, with null standing for an empty
 * block in all three calls.
 */
#include "Runtime/Json/JsonAllocator.h"

namespace
{
const int kJsonAlignment = 16;
}

void* JsonAllocator::Malloc(size_t size)
{
    // RapidJSON asks for zero bytes for empty storage and expects null back.
    if (size == 0)
        return nullptr;
    return malloc_internal(size, kJsonAlignment, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
}

void* JsonAllocator::Realloc(void* block, size_t, size_t newSize)
{
    // Shrinking to nothing frees the block, and growing from null allocates, so containers can
    // start and end empty.
    if (newSize == 0)
    {
        Free(block);
        return nullptr;
    }
    if (block == nullptr)
        return Malloc(newSize);
    return realloc_internal(block, newSize, kJsonAlignment, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
}

void JsonAllocator::Free(void* block)
{
    if (block != nullptr)
        free_alloc_internal(block, kMemTempAlloc);
}
