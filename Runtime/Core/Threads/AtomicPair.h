#pragma once
// A pointer and a 64-bit tag exchanged as one 16-byte unit, the building block
// of the lock-free containers. Any thread; the pair must be 16-byte aligned.

#include <cstdint>

// The exchange must be the processor's own 16-byte compare-and-exchange
// (cmpxchg16b, enabled by -mcx16), never libatomic's lock-based fallback.
// GCC's __atomic_always_lock_free(16, 0) stays false even with -mcx16, so the
// __sync builtin, which this macro promises is inlined, is used instead.
#if !defined(__GCC_HAVE_SYNC_COMPARE_AND_SWAP_16)
#error "A 16-byte compare-and-exchange is required: build with -mcx16"
#endif

struct alignas(16) AtomicPair
{
    void* ptr;
    uint64_t tag;
};
static_assert(sizeof(AtomicPair) == 16, "AtomicPair must be exactly 16 bytes");

// The containers built on pairs are each given a cache line of their own.
constexpr unsigned kCacheLineSize = 64;

namespace atomic_pair_detail
{
typedef unsigned __int128 Word2 __attribute__((__may_alias__));

inline Word2 Pack(AtomicPair value)
{
    return Word2(uintptr_t(value.ptr)) | (Word2(value.tag) << 64);
}

inline AtomicPair Unpack(Word2 value)
{
    return AtomicPair{reinterpret_cast<void*>(uintptr_t(uint64_t(value))), uint64_t(value >> 64)};
}
} // namespace atomic_pair_detail

// Reads the tag, then the pointer. The halves may come from different
// states; a compare-and-exchange with such a torn value simply fails, since
// the tag only ever grows.
inline AtomicPair AtomicLoadPair(const AtomicPair* pair)
{
    AtomicPair result;
    result.tag = __atomic_load_n(&pair->tag, __ATOMIC_ACQUIRE);
    result.ptr = __atomic_load_n(&pair->ptr, __ATOMIC_ACQUIRE);
    return result;
}

// Replaces the pair with desired when it equals expected and returns true;
// else stores the observed pair in expected and returns false. Full barrier.
inline bool AtomicCompareExchangePair(AtomicPair* pair, AtomicPair& expected, AtomicPair desired)
{
    using namespace atomic_pair_detail;
    Word2 want = Pack(expected);
    Word2 seen = __sync_val_compare_and_swap(reinterpret_cast<Word2*>(pair), want, Pack(desired));
    if (seen == want)
        return true;
    expected = Unpack(seen);
    return false;
}
