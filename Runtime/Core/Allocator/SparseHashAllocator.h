#pragma once
// The labelled allocator with the older member types that the sparsehash
// containers read (pointer, reference, rebind, max_size).

#include "Runtime/Core/Allocator/STLAllocator.h"

#include <cstddef>

template <class T, MemLabelIdentifier Label = kMemSTL> class sparsehash_allocator : public stl_allocator<T, Label, 16>
{
public:
    typedef T* pointer;
    typedef const T* const_pointer;
    typedef T& reference;
    typedef const T& const_reference;
    template <class U> struct rebind
    {
        typedef sparsehash_allocator<U, Label> other;
    };

    sparsehash_allocator() noexcept = default;
    template <class U> sparsehash_allocator(const sparsehash_allocator<U, Label>&) noexcept {}
    size_t max_size() const { return size_t(-1) / sizeof(T); }
};
