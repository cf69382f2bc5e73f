#pragma once
// Every allocation of the navigation mesh, its queries and the crowd goes
// through these five functions. Until someone installs others they are the
// core's labelled allocation: "AI" for permanent data, "TempAlloc" for
// temporaries. Install and reset on the main thread while no navigation
// object is alive.

#include <cstddef>

typedef void* (*NavMeshAllocFunction)(size_t size);
typedef void (*NavMeshFreeFunction)(void* p);
typedef void* (*NavMeshReallocFunction)(void* p, size_t size);

// Installs the five functions; a null argument restores that function's
// default.
void NavMeshSetAllocator(NavMeshAllocFunction alloc, NavMeshFreeFunction free, NavMeshAllocFunction allocTemp,
                         NavMeshFreeFunction freeTemp, NavMeshReallocFunction realloc);

// Null when the memory cannot be had; free functions accept null.
void* NavMeshAlloc(size_t size);
void NavMeshFree(void* p);
void* NavMeshAllocTemp(size_t size);
void NavMeshFreeTemp(void* p);
void* NavMeshRealloc(void* p, size_t size);
