#include "Runtime/Core/Allocator/SystemAllocator.h"

#include <cstdlib>
#include <cstddef>

// _aligned_malloc / _aligned_realloc / _aligned_free map to posix_memalign,
// realloc and free.
namespace SystemAllocator
{
void* Allocate(size_t size)
{
    void* p = nullptr;
    if (posix_memalign(&p, kAlignment, size ? size : 1) != 0)
        return nullptr;
    return p;
}

void* Reallocate(void* p, size_t newSize, size_t oldSize)
{
    if (!p)
        return Allocate(newSize);
    (void)oldSize;
    // The C library aligns every block to max_align_t, which is 16 here, so
    // its realloc is an aligned reallocation.
    static_assert(alignof(std::max_align_t) >= kAlignment);
    return std::realloc(p, newSize ? newSize : 1);
}

void Deallocate(void* p, size_t)
{
    std::free(p);
}
} // namespace SystemAllocator
