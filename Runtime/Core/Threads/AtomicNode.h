#pragma once
// A node of the lock-free containers: the next pointer, then three payload
// words. Nodes belong to their users; a container only links them. While a
// node may be reachable by a container, read and write its words through the
// accessors below (relaxed atomics: plain moves, but race-free by the model).

#include <cstdint>

struct AtomicNode
{
    AtomicNode* _next;
    void* data[3];

    AtomicNode* Next() const { return __atomic_load_n(&_next, __ATOMIC_RELAXED); }
    void Link(AtomicNode* next) { __atomic_store_n(&_next, next, __ATOMIC_RELAXED); }
    void* GetData(int index) const { return __atomic_load_n(&data[index], __ATOMIC_RELAXED); }
    void SetData(int index, void* value) { __atomic_store_n(&data[index], value, __ATOMIC_RELAXED); }
};
static_assert(sizeof(AtomicNode) == 32, "AtomicNode is four 64-bit words");
