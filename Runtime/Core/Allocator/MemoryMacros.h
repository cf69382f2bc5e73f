/*
 * Wraps the allocation functions in macros that add the caller's file and line, and builds object
 * creation on top of them. QUELT_NEW goes through the labelled operator new, while QUELT_DELETE
 * runs the destructor itself and then frees by label.
 */
#pragma once
// The engine's allocation entry points. Every allocation carries a label;
// the memory manager creates itself on first use, before main.

#include "Runtime/Core/Allocator/MemoryLabels.h"

#include <cstddef>
#include <cstdint>
#include <new>

enum AllocateOptions
{
    kAllocateOptionNone = 0,
    // Return null instead of writing the out-of-memory report.
    kAllocateOptionReturnNullIfOutOfMemory = 1,
};

void* malloc_internal(uint64_t size, uint64_t alignment, MemLabelIdentifier label, int options, const char* file,
                      int line);
void* calloc_internal(uint64_t count, uint64_t size, int alignment, MemLabelIdentifier label, int options,
                      const char* file, int line);
void* realloc_internal(void* p, uint64_t size, int alignment, MemLabelIdentifier label, int options, const char* file,
                       int line);
void free_alloc_internal(void* p, MemLabelIdentifier label);

// Labelled new and delete.
void* operator new(size_t size, MemLabelIdentifier label, int alignment, const char* file, int line);
void* operator new(size_t size, MemLabelIdentifier label, int alignment, const char* area, const char* objectName,
                   const char* file, int line);
// The language calls these matching forms only when a constructor throws inside a labelled new;
// ordinary deletion goes through QueltDelete.
void operator delete(void* p, MemLabelIdentifier label, int alignment, const char* file, int line);
void operator delete(void* p, MemLabelIdentifier label, int alignment, const char* area, const char* objectName,
                     const char* file, int line);

#define QUELT_MALLOC(label, size) malloc_internal((size), 16, (label), 0, __FILE__, __LINE__)
#define QUELT_MALLOC_ALIGNED(label, size, align) malloc_internal((size), (align), (label), 0, __FILE__, __LINE__)
// Callers must check the result for null.
#define QUELT_MALLOC_NULL(label, size)                                                                                 \
    malloc_internal((size), 16, (label), kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__)
// Asks for alignment 16 whatever the block was first allocated with.
#define QUELT_REALLOC(label, p, size) realloc_internal((p), (size), 16, (label), 0, __FILE__, __LINE__)
#define QUELT_FREE(label, p) free_alloc_internal((p), (label))

// Ends at the type name, so constructor arguments follow the macro: QUELT_NEW(T, label)(a, b).
// Alignment is at least 16: a type aligned to 4 gets 16, one aligned to 64 keeps 64.
#define QUELT_NEW(type, label) new ((label), alignof(type) < 16 ? 16 : int(alignof(type)), __FILE__, __LINE__) type
#define QUELT_NEW_ALIGNED(type, label, align) new ((label), (align), __FILE__, __LINE__) type

// Destroys an object made with QUELT_NEW and frees it under its label.
template <typename T> void QueltDelete(T* p, MemLabelIdentifier label)
{
    if (!p)
        return;
    // Through a base pointer this needs a virtual destructor, and the base must sit at the start
    // of the object, because p itself is the address freed.
    p->~T();
    free_alloc_internal(p, label);
}
#define QUELT_DELETE(p, label) QueltDelete((p), (label))
