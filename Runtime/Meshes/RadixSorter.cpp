/*
 * Sorts 32-bit keys through a table of ranks, and 64-bit records by a bit field inside them.
 * RadixSorter leaves the keys in place and keeps its ranks between calls, so keys that are still
 * in order cost one scan. RecordRadixSort first splits records into buckets by the top bits of the
 * key: its count table is filled, Placing turns it into write positions, and SortLong then orders
 * a bucket's run by the remaining bits. Failed allocations are reported to the caller.
 */
#include "Runtime/Meshes/RadixSorter.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <algorithm>
#include <bit>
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
    // One of the two may have succeeded, so both are released. With a count of 0, the next
    // non-empty Sort tries to allocate again.
    if (m_Ranks == nullptr || m_Ranks2 == nullptr)
    {
        QUELT_FREE(kMemTempAlloc, m_Ranks);
        QUELT_FREE(kMemTempAlloc, m_Ranks2);
        m_Ranks = m_Ranks2 = nullptr;
        m_Count = 0;
        return false;
    }
    // Ranks start as the identity, a valid permutation for Sort to refine.
    m_Count = count;
    for (size_t i = 0; i < count; ++i)
        m_Ranks[i] = uint32_t(i);
    return true;
}

// Ranks from the previous call are the starting order as long as the count is the same. Each pass
// is stable, so equal keys keep the order they had there.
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
    // One scan serves all four passes, because the passes only reorder the ranks and the count of
    // each byte value stays the same.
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
        // Only the top byte holds the sign. Negative keys have 128 to 255 there, so those buckets
        // come first: -1 is in bucket 255 and still lands before 0 in bucket 0.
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
        // The next pass has to read the order just written; after the last one m_Ranks holds the
        // result.
        std::swap(m_Ranks, m_Ranks2);
    }
    return true;
}

namespace
{
// Least significant digit first over the whole key.
uint64_t* SortByDigits(uint64_t* records, uint64_t* scratch, size_t count, unsigned lowBit, unsigned keyBits)
{
    if (count < 2 || keyBits == 0)
        return records;
    // Digits of at most 11 bits: 2048 buckets keep their write positions
    // within the first-level cache.
    const unsigned kMaxDigitBits = 11;
    // Rounds up, then spreads the bits evenly: a 23-bit key takes 3 passes of 8 bits, the last
    // masked to 7.
    const unsigned passes = (keyBits + kMaxDigitBits - 1) / kMaxDigitBits;
    const unsigned digitBits = (keyBits + passes - 1) / passes;
    const size_t buckets = size_t(1) << digitBits;
    // The last digit may be narrower: bits above the key stay out of it.
    uint64_t masks[64 / kMaxDigitBits + 1];
    for (unsigned pass = 0; pass < passes; ++pass)
        masks[pass] = (uint64_t(1) << std::min(digitBits, keyBits - pass * digitBits)) - 1;
    uint32_t* histograms =
        static_cast<uint32_t*>(QUELT_MALLOC_NULL(kMemTempAlloc, passes * buckets * sizeof(uint32_t)));
    // Nothing has been moved yet, so the caller's records are still intact.
    if (histograms == nullptr)
        return nullptr;
    std::memset(histograms, 0, passes * buckets * sizeof(uint32_t));
    for (size_t i = 0; i < count; ++i)
    {
        const uint64_t key = records[i] >> lowBit;
        for (unsigned pass = 0; pass < passes; ++pass)
            ++histograms[pass * buckets + ((key >> (pass * digitBits)) & masks[pass])];
    }

    uint64_t* from = records;
    uint64_t* to = scratch;
    for (unsigned pass = 0; pass < passes; ++pass)
    {
        uint32_t* offsets = histograms + pass * buckets;
        const unsigned shift = lowBit + pass * digitBits;
        const uint64_t digitMask = masks[pass];
        // All records share this digit. Any record will do for the test, since earlier passes only
        // changed their order.
        if (offsets[(from[0] >> shift) & digitMask] == count)
            continue;
        uint32_t running = 0;
        for (size_t b = 0; b <= digitMask; ++b)
        {
            const uint32_t c = offsets[b];
            offsets[b] = running;
            running += c;
        }
        for (size_t i = 0; i < count; ++i)
        {
            const uint64_t record = from[i];
            to[offsets[(record >> shift) & digitMask]++] = record;
        }
        std::swap(from, to);
    }
    QUELT_FREE(kMemTempAlloc, histograms);
    // Either buffer may hold the result: an odd number of passes that moved records leaves it in
    // scratch.
    return from;
}

} // namespace

RecordRadixSort::RecordRadixSort(size_t count, unsigned lowBit, unsigned keyBits) : m_LowBit(lowBit)
{
    // About one bucket per record, up to 65536: 1000 records have a bit width of 10 and get 9 top
    // bits, so 512 buckets. Fewer than two records need no split.
    const unsigned topBits = count < 2 ? 0 : std::min(keyBits, std::min(16u, unsigned(std::bit_width(count)) - 1));
    m_RestBits = keyBits - topBits;
    m_Buckets = size_t(1) << topBits;
    m_TopMask = m_Buckets - 1;
    // With no top digit the mask is 0 and any shift in range will do.
    m_TopShift = std::min(63u, lowBit + m_RestBits);
    m_Ends = static_cast<uint32_t*>(QUELT_MALLOC_NULL(kMemTempAlloc, m_Buckets * sizeof(uint32_t)));
    if (m_Ends != nullptr)
        std::memset(m_Ends, 0, m_Buckets * sizeof(uint32_t));
}

RecordRadixSort::~RecordRadixSort()
{
    QUELT_FREE(kMemTempAlloc, m_Ends);
}

// Expects the number of records per bucket in m_Ends and turns it into start positions in place:
// 2, 0, 3 becomes 0, 2, 2. Call it once, after counting, as a second call would take the positions
// for counts.
RecordRadixSort::Slots RecordRadixSort::Placing(uint64_t* out)
{
    m_Out = out;
    uint32_t running = 0;
    for (size_t b = 0; b < m_Buckets; ++b)
    {
        const uint32_t c = m_Ends[b];
        m_Ends[b] = running;
        running += c;
    }
    return {m_Ends, out, m_TopShift, m_TopMask};
}

// Needs a spare buffer of the same length and leaves the result in run. On false, run is
// unchanged.
bool RecordRadixSort::SortLong(uint64_t* run, uint64_t* spare, size_t length) const
{
    const uint64_t* sorted = SortByDigits(run, spare, length, m_LowBit, m_RestBits);
    if (sorted == nullptr)
        return false;
    if (sorted != run)
        std::memcpy(run, sorted, length * sizeof(uint64_t));
    return true;
}
