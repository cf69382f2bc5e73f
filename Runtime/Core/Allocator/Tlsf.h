#pragma once
// Two-level segregated fit allocator over one memory pool: constant-time
// allocation and freeing. The control structure sits at the start of the
// pool memory it is given; the pool is never resized. Not thread-safe: the
// owner serialises every call.
//
// Parameters: 32 second-level lists per first-level class, block sizes in
// 8-byte steps, 25 first-level classes (blocks below 4 GB), minimum block
// 24 bytes, one 64-bit size word before each block.

#include <cstddef>

typedef void* tlsf_t;

// Receives each block of a pool in address order.
typedef void (*tlsf_walker)(void* ptr, size_t size, int used, void* user);

// Bytes taken by the control structure at the start of a pool.
size_t tlsf_size();
// The smallest pool memory tlsf_create accepts.
size_t tlsf_pool_size_min();
// Smallest and largest block sizes.
size_t tlsf_block_size_min();
size_t tlsf_block_size_max();

// Sets up a pool over [mem, mem + bytes); mem must be 16-byte aligned.
// Null (with a console message) when the pool is too small.
tlsf_t tlsf_create(void* mem, size_t bytes);
void tlsf_destroy(tlsf_t tlsf);

// Every block handed out is at least 16-byte aligned.
void* tlsf_malloc(tlsf_t tlsf, size_t bytes);
void* tlsf_memalign(tlsf_t tlsf, size_t align, size_t bytes);
// Grows or shrinks in place when the pointer meets the alignment and the
// following block allows it, else moves inside the pool. Null (the old block
// intact) when the pool has no room.
void* tlsf_realloc(tlsf_t tlsf, void* ptr, size_t align, size_t size);
void tlsf_free(tlsf_t tlsf, void* ptr);

// The usable size of an allocated block.
size_t tlsf_block_size(const void* ptr);

// Checks the free lists and bitmaps; returns the number of faults found.
int tlsf_check(tlsf_t tlsf);
// Visits every block of the pool; a null walker prints each block.
void tlsf_walk_pool(tlsf_t tlsf, tlsf_walker walker, void* user);
// True when the pointer lies inside the pool's block area.
bool tlsf_pool_contains(tlsf_t tlsf, const void* ptr);
