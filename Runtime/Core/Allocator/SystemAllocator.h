#pragma once
// The raw memory source under every allocator: pools, blocks and tables come
// from the platform's aligned allocation, 16-byte aligned. Callers pass the
// size again when they release. Any thread; holds no state.

#include <cstddef>

namespace SystemAllocator
{
constexpr size_t kAlignment = 16;

// Null when the platform has no memory.
void* Allocate(size_t size);
// Keeps the contents up to the smaller size; null (the old block intact)
// when the platform has no memory.
void* Reallocate(void* p, size_t newSize, size_t oldSize);
void Deallocate(void* p, size_t size);
} // namespace SystemAllocator
