// Interim routing to the system allocator until the memory manager lands.
#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

void* malloc_internal(uint64_t size, uint64_t alignment, MemLabelIdentifier, int, const char*, int)
{
    if (size == 0)
        size = 1;
    alignment = ((alignment - 1) | 15) + 1;
    void* p = nullptr;
    if (posix_memalign(&p, alignment, size) != 0)
        return nullptr;
    return p;
}

void* calloc_internal(uint64_t count, uint64_t size, int alignment, MemLabelIdentifier label, int options,
                      const char* file, int line)
{
    void* p = malloc_internal(count * size, alignment, label, options, file, line);
    if (p)
        std::memset(p, 0, count * size);
    return p;
}

void* realloc_internal(void* p, uint64_t size, int alignment, MemLabelIdentifier label, int options,
                       const char* file, int line)
{
    if (!p)
        return malloc_internal(size, alignment, label, options, file, line);
    if (size == 0)
    {
        std::free(p);
        return nullptr;
    }
    void* n = malloc_internal(size, alignment, label, options, file, line);
    if (!n)
        return nullptr;
    size_t old = malloc_usable_size(p);
    std::memcpy(n, p, old < size ? old : size);
    std::free(p);
    return n;
}

void free_alloc_internal(void* p, MemLabelIdentifier)
{
    std::free(p);
}

void* operator new(size_t size, MemLabelIdentifier label, int alignment, const char* file, int line)
{
    return malloc_internal(size, alignment, label, 0, file, line);
}

void* operator new(size_t size, MemLabelIdentifier label, int alignment, const char*, const char*, const char* file,
                   int line)
{
    return malloc_internal(size, alignment, label, 0, file, line);
}

void operator delete(void* p, MemLabelIdentifier label, int, const char*, int)
{
    free_alloc_internal(p, label);
}

void operator delete(void* p, MemLabelIdentifier label, int, const char*, const char*, const char*, int)
{
    free_alloc_internal(p, label);
}
