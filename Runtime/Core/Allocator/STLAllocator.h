/*
 * Passes a container's allocations to malloc_internal and free_alloc_internal under a label fixed
 * at compile time, with no state in the allocator object.
 */
#pragma once
// The standard-library allocator bound to a memory label.

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <cstddef>

template <typename T, MemLabelIdentifier Label = kMemSTL, int Alignment = 16> class stl_allocator
{
public:
    typedef T value_type;
    typedef size_t size_type;
    typedef ptrdiff_t difference_type;
    template <typename U> struct rebind
    {
        // Spelled out because the default rebind of std::allocator_traits handles type parameters
        // only, not values such as Label and Alignment.
        typedef stl_allocator<U, Label, Alignment> other;
    };

    stl_allocator() noexcept = default;
    template <typename U> stl_allocator(const stl_allocator<U, Label, Alignment>&) noexcept {}

    T* allocate(size_t n)
    {
        return static_cast<T*>(malloc_internal(n * sizeof(T), Alignment, Label, 0, __FILE__, __LINE__));
    }
    void deallocate(T* p, size_t) noexcept { free_alloc_internal(p, Label); }

    // Stateless, so one instance can free what another allocated.
    template <typename U> bool operator==(const stl_allocator<U, Label, Alignment>&) const noexcept { return true; }
    template <typename U> bool operator!=(const stl_allocator<U, Label, Alignment>&) const noexcept { return false; }
};
