/*
 * Routes navigation memory through five replaceable function pointers that start at the engine's
 * labelled allocator. The public functions only forward to whichever pointers are installed, so a
 * block must go back through the free function that matches its allocation, permanent or
 * temporary. The pointers are plain globals without a lock.
 */
#include "Runtime/Navigation/NavMeshAllocator.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

namespace
{
void* DefaultNavMeshAlloc(size_t size)
{
    // The option turns running out of memory into a null result, so callers have to test for it.
    return malloc_internal(size, 16, kMemAI, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}
void DefaultNavMeshFree(void* p)
{
    if (p)
        free_alloc_internal(p, kMemAI);
}
void* DefaultNavMeshAllocTemp(size_t size)
{
    return malloc_internal(size, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}
void DefaultNavMeshFreeTemp(void* p)
{
    if (p)
        free_alloc_internal(p, kMemTempAlloc);
}
void* DefaultNavMeshRealloc(void* p, size_t size)
{
    // Uses the label and the 16-byte alignment of DefaultNavMeshAlloc, whose blocks it resizes;
    // temporary blocks have no counterpart.
    return realloc_internal(p, size, 16, kMemAI, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}

NavMeshAllocFunction gAlloc = DefaultNavMeshAlloc;
NavMeshFreeFunction gFree = DefaultNavMeshFree;
NavMeshAllocFunction gAllocTemp = DefaultNavMeshAllocTemp;
NavMeshFreeFunction gFreeTemp = DefaultNavMeshFreeTemp;
NavMeshReallocFunction gRealloc = DefaultNavMeshRealloc;
} // namespace

void NavMeshSetAllocator(NavMeshAllocFunction alloc, NavMeshFreeFunction free, NavMeshAllocFunction allocTemp,
                         NavMeshFreeFunction freeTemp, NavMeshReallocFunction realloc)
{
    // Each argument is judged alone, so passing alloc without its matching free would send custom
    // blocks to the default free function.
    gAlloc = alloc ? alloc : DefaultNavMeshAlloc;
    gFree = free ? free : DefaultNavMeshFree;
    gAllocTemp = allocTemp ? allocTemp : DefaultNavMeshAllocTemp;
    gFreeTemp = freeTemp ? freeTemp : DefaultNavMeshFreeTemp;
    gRealloc = realloc ? realloc : DefaultNavMeshRealloc;
}

void* NavMeshAlloc(size_t size)
{
    return gAlloc(size);
}
void NavMeshFree(void* p)
{
    gFree(p);
}
void* NavMeshAllocTemp(size_t size)
{
    return gAllocTemp(size);
}
void NavMeshFreeTemp(void* p)
{
    gFreeTemp(p);
}
void* NavMeshRealloc(void* p, size_t size)
{
    return gRealloc(p, size);
}
