#include "Runtime/Meshes/RadixSorter.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <cstring>
#include <utility>

RadixSorter::~RadixSorter()
{
    QUELT_FREE(kMemTempAlloc, m_Ranks);
    QUELT_FREE(kMemTempAlloc, m_Ranks2);
}

bool RadixSorter::Resize(size_t count)
{
    QUELT_FREE(kMemTempAlloc, m_Ranks);
    QUELT_FREE(kMemTempAlloc, m_Ranks2);
    m_Ranks = static_cast<uint32_t*>(QUELT_MALLOC_NULL(kMemTempAlloc, count * sizeof(uint32_t)));
    m_Ranks2 = static_cast<uint32_t*>(QUELT_MALLOC_NULL(kMemTempAlloc, count * sizeof(uint32_t)));
    if (m_Ranks == nullptr || m_Ranks2 == nullptr)
    {
        QUELT_FREE(kMemTempAlloc, m_Ranks);
        QUELT_FREE(kMemTempAlloc, m_Ranks2);
        m_Ranks = m_Ranks2 = nullptr;
        m_Count = 0;
        return false;
    }
    m_Count = count;
    for (size_t i = 0; i < count; ++i)
        m_Ranks[i] = uint32_t(i);
    return true;
}

bool RadixSorter::Sort(const uint32_t* keys, size_t count, bool isSigned)
{
    if (count != m_Count && !Resize(count))
        return false;
    if (count == 0)
        return true;

    // Already in order under the current ranks: nothing to do.
    bool sorted = true;
    for (size_t i = 1; i < count && sorted; ++i)
    {
        const uint32_t a = keys[m_Ranks[i - 1]], b = keys[m_Ranks[i]];
        sorted = isSigned ? int32_t(a) <= int32_t(b) : a <= b;
    }
    if (sorted)
        return true;

    uint32_t histogram[4][256];
    std::memset(histogram, 0, sizeof(histogram));
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t key = keys[i];
        for (int pass = 0; pass < 4; ++pass)
            ++histogram[pass][(key >> (8 * pass)) & 0xFF];
    }

    for (int pass = 0; pass < 4; ++pass)
    {
        const uint32_t* counts = histogram[pass];
        // Every key shares this byte: the pass would change nothing.
        const uint32_t firstByte = (keys[0] >> (8 * pass)) & 0xFF;
        if (counts[firstByte] == count)
            continue;
        uint32_t offsets[256];
        const bool negativesFirst = isSigned && pass == 3;
        uint32_t running = 0;
        if (negativesFirst)
        {
            for (int b = 128; b < 256; ++b)
            {
                offsets[b] = running;
                running += counts[b];
            }
            for (int b = 0; b < 128; ++b)
            {
                offsets[b] = running;
                running += counts[b];
            }
        }
        else
            for (int b = 0; b < 256; ++b)
            {
                offsets[b] = running;
                running += counts[b];
            }
        for (size_t i = 0; i < count; ++i)
        {
            const uint32_t rank = m_Ranks[i];
            m_Ranks2[offsets[(keys[rank] >> (8 * pass)) & 0xFF]++] = rank;
        }
        std::swap(m_Ranks, m_Ranks2);
    }
    return true;
}
