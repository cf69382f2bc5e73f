// The process-wide replacement of the global operator new and delete: every
// C++ allocation of the process goes through the memory manager under the
// label NewDelete. This is the only place that replaces them.
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <new>

// Sanitizer builds keep the runtime's own operators, which track new/delete
// pairing; the labelled entry points go to the platform allocator there.
#if !(defined(QUELT_SYSTEM_ALLOCATOR) && QUELT_SYSTEM_ALLOCATOR)

namespace
{
constexpr size_t kNewAlignment = 16;

void* NewBlock(size_t size, size_t alignment, const char* what)
{
    // A zero-sized new still gets a block of its own.
    return malloc_internal(size ? size : 4, alignment, kMemNewDelete, kAllocateOptionNone, what, 0);
}

// The throwing forms may not return null: the report has been written by
// then, and the caller gets the standard exception.
void* NewBlockOrThrow(size_t size, size_t alignment, const char* what)
{
    void* p = NewBlock(size, alignment, what);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void DeleteBlock(void* p) noexcept
{
    if (!p)
        return;
    MemoryManager& manager = GetMemoryManager();
    if (manager.IsActive())
        manager.Deallocate(p, kMemNewDelete);
    else
        manager.Deallocate(p);
}
} // namespace

void* operator new(size_t size)
{
    return NewBlockOrThrow(size, kNewAlignment, "Overloaded New");
}

void* operator new[](size_t size)
{
    return NewBlockOrThrow(size, kNewAlignment, "Overloaded New[]");
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return malloc_internal(size, kNewAlignment, kMemNewDelete, kAllocateOptionNone, "Overloaded New", 0);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return malloc_internal(size, kNewAlignment, kMemNewDelete, kAllocateOptionNone, "Overloaded New[]", 0);
}

void* operator new(size_t size, std::align_val_t alignment)
{
    return NewBlockOrThrow(size, size_t(alignment), "Overloaded New");
}

void* operator new[](size_t size, std::align_val_t alignment)
{
    return NewBlockOrThrow(size, size_t(alignment), "Overloaded New[]");
}

void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return malloc_internal(size, size_t(alignment), kMemNewDelete, kAllocateOptionNone, "Overloaded New", 0);
}

void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return malloc_internal(size, size_t(alignment), kMemNewDelete, kAllocateOptionNone, "Overloaded New[]", 0);
}

void operator delete(void* p) noexcept
{
    DeleteBlock(p);
}

void operator delete[](void* p) noexcept
{
    DeleteBlock(p);
}

void operator delete(void* p, size_t) noexcept
{
    DeleteBlock(p);
}

void operator delete[](void* p, size_t) noexcept
{
    DeleteBlock(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    DeleteBlock(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    DeleteBlock(p);
}

void operator delete(void* p, std::align_val_t) noexcept
{
    DeleteBlock(p);
}

void operator delete[](void* p, std::align_val_t) noexcept
{
    DeleteBlock(p);
}

void operator delete(void* p, size_t, std::align_val_t) noexcept
{
    DeleteBlock(p);
}

void operator delete[](void* p, size_t, std::align_val_t) noexcept
{
    DeleteBlock(p);
}

void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    DeleteBlock(p);
}

void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    DeleteBlock(p);
}

#endif
