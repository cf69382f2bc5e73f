#pragma once
// Default-constructed records, and arrays of them, in an animation
// allocator's storage: how the state machine's constants and runtime
// records are made. Null when the allocator has no memory left (and for an
// array of none); nothing is destroyed here, the owner hands the storage
// back. The allocator's thread only.

#include "Runtime/Serialization/Transfer/AnimationAllocator.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace animator
{
template <class T> T* StateMachineNewArray(uint32_t count, AnimationAllocator& allocator, size_t alignment)
{
    if (count == 0)
        return nullptr;
    T* p = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignment));
    if (p)
        for (uint32_t i = 0; i < count; ++i)
            new (p + i) T();
    return p;
}

template <class T> T* StateMachineNewRecord(AnimationAllocator& allocator)
{
    void* p = allocator.Allocate(sizeof(T), alignof(T));
    return p ? new (p) T() : nullptr;
}
} // namespace animator
