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

// Sorts 64-bit records stably by the key in their bits [lowBit, lowBit +
// keyBits), unsigned, moving the records themselves; the other bits ride
// along (lowBit + keyBits at most 64, count below 2^32). One counting round
// and one placing round by the key's top digit (about one bucket per two
// records, at most 65536 buckets), then each bucket is finished where it
// lies: short ones by insertion, long ones by 11-bit digits. The two
// rounds see the same records in the same order; the caller may make them
// twice rather than store them. One thread at a time.
//   RecordRadixSort sort(count, lowBit, keyBits);
//   slots = sort.Counting(); slots.Count(r) for each r;
//   slots = sort.Placing(out); slots.Place(r) for each r;
//   sort.Finish(spare, visit): visit(run, length) sees the sorted records of
//   out in order, run by run while each is in cache; equal keys share a run.
class RecordRadixSort
{
public:
    RecordRadixSort(size_t count, unsigned lowBit, unsigned keyBits);
    ~RecordRadixSort();
    RecordRadixSort(const RecordRadixSort&) = delete;
    RecordRadixSort& operator=(const RecordRadixSort&) = delete;

    // False when the counters could not be allocated.
    bool IsReady() const { return m_Ends != nullptr; }

    // The counters and the records' destination, for the caller to keep by
    // value in its loop: its stores then cannot be taken for changes to the
    // sort itself, and nothing is reloaded per record.
    struct Slots
    {
        uint32_t* ends;
        uint64_t* out;
        unsigned shift;
        uint64_t mask;
        void Count(uint64_t record) const { ++ends[(record >> shift) & mask]; }
        void Place(uint64_t record) const { out[ends[(record >> shift) & mask]++] = record; }
    };
    // Only the key's top digit of a counted record matters.
    Slots Counting() const { return {m_Ends, nullptr, m_TopShift, m_TopMask}; }
    // Call after every record is counted; out holds count records.
    Slots Placing(uint64_t* out);
    // spare: count records to work in for long buckets. False when out of
    // memory.
    template <class Visit> bool Finish(uint64_t* spare, Visit&& visit);

private:
    static void SortShort(uint64_t* run, size_t length, unsigned lowBit, uint64_t mask);
    bool SortLong(uint64_t* run, uint64_t* spare, size_t length) const;

    uint32_t* m_Ends = nullptr; // after placing, bucket b is [m_Ends[b - 1], m_Ends[b])
    uint64_t* m_Out = nullptr;
    size_t m_Buckets = 0;
    unsigned m_LowBit = 0;
    unsigned m_RestBits = 0; // key bits below the top digit
    unsigned m_TopShift = 0;
    uint64_t m_TopMask = 0;
};

inline void RecordRadixSort::SortShort(uint64_t* run, size_t length, unsigned lowBit, uint64_t mask)
{
    // Stable insertion on the key below the top digit.
    for (size_t i = 1; i < length; ++i)
    {
        const uint64_t record = run[i];
        const uint64_t key = (record >> lowBit) & mask;
        size_t j = i;
        for (; j > 0 && ((run[j - 1] >> lowBit) & mask) > key; --j)
            run[j] = run[j - 1];
        run[j] = record;
    }
}

template <class Visit> bool RecordRadixSort::Finish(uint64_t* spare, Visit&& visit)
{
    const size_t kShortRun = 32;
    // Locals: the visitor's stores could otherwise be taken for changes to
    // the members.
    const uint32_t* const ends = m_Ends;
    uint64_t* const out = m_Out;
    const size_t buckets = m_Buckets;
    const unsigned lowBit = m_LowBit;
    const unsigned restBits = m_RestBits;
    const uint64_t restMask = (uint64_t(1) << restBits) - 1;
    uint32_t start = 0;
    for (size_t b = 0; b < buckets; ++b)
    {
        const uint32_t end = ends[b];
        if (end == start)
            continue;
        const size_t length = end - start;
        uint64_t* run = out + start;
        if (restBits != 0)
        {
            if (length <= kShortRun)
                SortShort(run, length, lowBit, restMask);
            else if (!SortLong(run, spare + start, length))
                return false;
        }
        visit(static_cast<const uint64_t*>(run), length);
        start = end;
    }
    return true;
}
