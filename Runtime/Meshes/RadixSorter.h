#pragma once
// Ranks 32-bit keys with a stable radix sort, least significant byte first.
// The rank array survives between calls with the same count, so sorting by
// key B after key A orders by B, then by A. Owns its rank arrays (label
// TempAlloc). One thread at a time.

#include <cstddef>
#include <cstdint>

class RadixSorter
{
public:
    RadixSorter() = default;
    ~RadixSorter();
    RadixSorter(const RadixSorter&) = delete;
    RadixSorter& operator=(const RadixSorter&) = delete;

    // Signed: keys are compared as signed 32-bit values. False when the
    // rank arrays cannot be allocated.
    bool Sort(const uint32_t* keys, size_t count, bool isSigned);
    // The key indices in sorted order (count entries).
    const uint32_t* GetRanks() const { return m_Ranks; }

private:
    bool Resize(size_t count);

    uint32_t* m_Ranks = nullptr;
    uint32_t* m_Ranks2 = nullptr;
    size_t m_Count = 0;
};
