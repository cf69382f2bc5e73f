#pragma once
// The recycling pools of the device: a free list and an in-flight list of
// (fence value, object) pairs, filed in increasing fence order.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

template <class T> struct D3D12RecyclePool
{
    std::vector<T*> free;
    std::vector<std::pair<uint64_t, T*>> inFlight;

    D3D12RecyclePool()
    {
        free.reserve(8);
        inFlight.reserve(8);
    }
    void File(uint64_t fenceValue, T* object) { inFlight.emplace_back(fenceValue, object); }
    // Moves every entry at or below `completed` to the free list, in order,
    // stopping at the first later one.
    void Recycle(uint64_t completed)
    {
        size_t moved = 0;
        while (moved < inFlight.size() && inFlight[moved].first <= completed)
            free.push_back(inFlight[moved++].second);
        inFlight.erase(inFlight.begin(), inFlight.begin() + moved);
    }
    // Deletes every object, free and in flight (after the final wait).
    void DestroyAll()
    {
        for (T* object : free)
            delete object;
        for (auto& entry : inFlight)
            delete entry.second;
        free.clear();
        inFlight.clear();
    }
};
