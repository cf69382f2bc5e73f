#include "Runtime/Core/Allocator/Tlsf.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <cstdint>
#include <cstring>

// Every helper sits on the allocation or free path of every pool block.
#define TLSF_INLINE inline __attribute__((always_inline))

namespace
{
constexpr int kSlIndexCountLog2 = 5;
constexpr int kSlIndexCount = 1 << kSlIndexCountLog2;
constexpr int kAlignSizeLog2 = 3;
constexpr size_t kAlignSize = size_t(1) << kAlignSizeLog2;
constexpr int kFlIndexMax = 32;
constexpr int kFlIndexShift = kSlIndexCountLog2 + kAlignSizeLog2;
constexpr int kFlIndexCount = kFlIndexMax - kFlIndexShift + 1;
constexpr size_t kSmallBlockSize = size_t(1) << kFlIndexShift;
static_assert(kFlIndexCount == 25 && kSmallBlockSize == 256);

// The user block starts 16-aligned; every block size is kept at 8 mod 16 so
// that the next block (one size word further) starts 16-aligned too and a
// 16-byte request never needs an alignment gap.
constexpr size_t kUserAlign = 16;

struct BlockHeader
{
    // Valid only while the previous block is free: it lies in the last word
    // of that block.
    BlockHeader* prevPhys;
    // Bit 0: this block is free; bit 1: the previous block is free.
    size_t size;
    // Free-list links, valid only while this block is free.
    BlockHeader* nextFree;
    BlockHeader* prevFree;
};

constexpr size_t kFreeBit = 1;
constexpr size_t kPrevFreeBit = 2;
constexpr size_t kBlockHeaderOverhead = sizeof(size_t);
constexpr size_t kBlockStartOffset = offsetof(BlockHeader, size) + sizeof(size_t);
constexpr size_t kBlockSizeMin = sizeof(BlockHeader) - sizeof(BlockHeader*);
constexpr size_t kBlockSizeMax = size_t(1) << kFlIndexMax;
static_assert(kBlockSizeMin == 24 && kBlockStartOffset == 16);

struct Control
{
    // Empty lists point here instead of at null.
    BlockHeader blockNull;
    uint32_t flBitmap;
    uint32_t slBitmap[kFlIndexCount];
    BlockHeader* blocks[kFlIndexCount][kSlIndexCount];
    // The block area, for the walk and the containment test.
    char* poolStart;
    char* poolEnd;
};
// 6,552 bytes leaves the first size word at 8 mod 16, so the first block
// starts 16-aligned in a 16-aligned pool.
static_assert(sizeof(Control) == 6552);

TLSF_INLINE int Ffs(uint32_t word)
{
    return word ? __builtin_ctz(word) : -1;
}

TLSF_INLINE int FlsSize(size_t size)
{
    return size ? 63 - __builtin_clzll(uint64_t(size)) : -1;
}

TLSF_INLINE size_t BlockSize(const BlockHeader* block)
{
    return block->size & ~(kFreeBit | kPrevFreeBit);
}

TLSF_INLINE void SetBlockSize(BlockHeader* block, size_t size)
{
    block->size = size | (block->size & (kFreeBit | kPrevFreeBit));
}

TLSF_INLINE bool IsLast(const BlockHeader* block)
{
    return BlockSize(block) == 0;
}

TLSF_INLINE bool IsFree(const BlockHeader* block)
{
    return (block->size & kFreeBit) != 0;
}

TLSF_INLINE void SetFree(BlockHeader* block)
{
    block->size |= kFreeBit;
}

TLSF_INLINE void SetUsed(BlockHeader* block)
{
    block->size &= ~kFreeBit;
}

TLSF_INLINE bool IsPrevFree(const BlockHeader* block)
{
    return (block->size & kPrevFreeBit) != 0;
}

TLSF_INLINE void SetPrevFree(BlockHeader* block)
{
    block->size |= kPrevFreeBit;
}

TLSF_INLINE void SetPrevUsed(BlockHeader* block)
{
    block->size &= ~kPrevFreeBit;
}

TLSF_INLINE BlockHeader* BlockFromPtr(const void* ptr)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(ptr)) - kBlockStartOffset);
}

TLSF_INLINE void* BlockToPtr(const BlockHeader* block)
{
    return const_cast<char*>(reinterpret_cast<const char*>(block)) + kBlockStartOffset;
}

TLSF_INLINE BlockHeader* OffsetToBlock(const void* ptr, ptrdiff_t offset)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(ptr)) + offset);
}

TLSF_INLINE BlockHeader* BlockNext(const BlockHeader* block)
{
    return OffsetToBlock(BlockToPtr(block), ptrdiff_t(BlockSize(block) - kBlockHeaderOverhead));
}

TLSF_INLINE BlockHeader* BlockLinkNext(BlockHeader* block)
{
    BlockHeader* next = BlockNext(block);
    next->prevPhys = block;
    return next;
}

TLSF_INLINE void MarkAsUsed(BlockHeader* block)
{
    BlockHeader* next = BlockNext(block);
    SetPrevUsed(next);
    SetUsed(block);
}

TLSF_INLINE size_t AlignUp(size_t x, size_t align)
{
    return (x + (align - 1)) & ~(align - 1);
}

TLSF_INLINE uintptr_t AlignPtr(uintptr_t p, size_t align)
{
    return (p + (align - 1)) & ~uintptr_t(align - 1);
}

// The block size serving a request: at least the minimum, 8 mod 16. Zero for
// requests the pool can never serve.
TLSF_INLINE size_t AdjustRequestSize(size_t size)
{
    if (size == 0 || size >= kBlockSizeMax - 32)
        return 0;
    size_t adjusted = AlignUp(size + kAlignSize, kUserAlign) - kAlignSize;
    return adjusted < kBlockSizeMin ? kBlockSizeMin : adjusted;
}

TLSF_INLINE void MappingInsert(size_t size, int* fli, int* sli)
{
    if (size < kSmallBlockSize)
    {
        *fli = 0;
        *sli = int(size) / int(kSmallBlockSize / kSlIndexCount);
    }
    else
    {
        const int fl = FlsSize(size);
        *sli = int(size >> (fl - kSlIndexCountLog2)) ^ (1 << kSlIndexCountLog2);
        *fli = fl - (kFlIndexShift - 1);
    }
}

// Rounds up to the next list so that any block found there is big enough.
TLSF_INLINE void MappingSearch(size_t size, int* fli, int* sli)
{
    if (size >= kSmallBlockSize)
        size += (size_t(1) << (FlsSize(size) - kSlIndexCountLog2)) - 1;
    MappingInsert(size, fli, sli);
}

TLSF_INLINE BlockHeader* SearchSuitableBlock(Control* control, int* fli, int* sli)
{
    int fl = *fli;
    int sl = *sli;
    uint32_t slMap = control->slBitmap[fl] & (~0u << sl);
    if (!slMap)
    {
        const uint32_t flMap = fl + 1 < 32 ? control->flBitmap & (~0u << (fl + 1)) : 0;
        if (!flMap)
            return nullptr;
        fl = Ffs(flMap);
        *fli = fl;
        slMap = control->slBitmap[fl];
    }
    sl = Ffs(slMap);
    *sli = sl;
    return control->blocks[fl][sl];
}

TLSF_INLINE void RemoveFreeBlock(Control* control, BlockHeader* block, int fl, int sl)
{
    BlockHeader* prev = block->prevFree;
    BlockHeader* next = block->nextFree;
    next->prevFree = prev;
    prev->nextFree = next;
    if (control->blocks[fl][sl] == block)
    {
        control->blocks[fl][sl] = next;
        if (next == &control->blockNull)
        {
            control->slBitmap[fl] &= ~(1u << sl);
            if (!control->slBitmap[fl])
                control->flBitmap &= ~(1u << fl);
        }
    }
}

TLSF_INLINE void InsertFreeBlock(Control* control, BlockHeader* block, int fl, int sl)
{
    BlockHeader* current = control->blocks[fl][sl];
    block->nextFree = current;
    block->prevFree = &control->blockNull;
    current->prevFree = block;
    control->blocks[fl][sl] = block;
    control->flBitmap |= 1u << fl;
    control->slBitmap[fl] |= 1u << sl;
}

// Lists are keyed by the size less one word: every block size is 8 mod 16,
// so the key is a multiple of 16 and a request rounded to its list's
// granularity finds blocks of exactly its size in its own list.
TLSF_INLINE size_t ListKey(size_t blockSize)
{
    return blockSize - kAlignSize;
}

TLSF_INLINE void BlockRemove(Control* control, BlockHeader* block)
{
    int fl, sl;
    MappingInsert(ListKey(BlockSize(block)), &fl, &sl);
    RemoveFreeBlock(control, block, fl, sl);
}

TLSF_INLINE void BlockInsert(Control* control, BlockHeader* block)
{
    int fl, sl;
    MappingInsert(ListKey(BlockSize(block)), &fl, &sl);
    InsertFreeBlock(control, block, fl, sl);
}

TLSF_INLINE bool BlockCanSplit(const BlockHeader* block, size_t size)
{
    return BlockSize(block) >= sizeof(BlockHeader) + size;
}

// Cuts the block after size bytes; the remainder becomes a free block. When
// the block was free its successor already carries the previous-free bit,
// and only its back link changes: a plain store into a line that is often
// cold, instead of a read-modify-write of it.
TLSF_INLINE BlockHeader* BlockSplit(BlockHeader* block, size_t size, bool blockWasFree)
{
    BlockHeader* remaining = OffsetToBlock(BlockToPtr(block), ptrdiff_t(size - kBlockHeaderOverhead));
    const size_t remainSize = BlockSize(block) - (size + kBlockHeaderOverhead);
    remaining->size = remainSize | kFreeBit;
    SetBlockSize(block, size);
    BlockHeader* next = OffsetToBlock(BlockToPtr(remaining), ptrdiff_t(remainSize - kBlockHeaderOverhead));
    next->prevPhys = remaining;
    if (!blockWasFree)
        SetPrevFree(next);
    return remaining;
}

TLSF_INLINE BlockHeader* BlockAbsorb(BlockHeader* prev, BlockHeader* block)
{
    SetBlockSize(prev, BlockSize(prev) + BlockSize(block) + kBlockHeaderOverhead);
    BlockLinkNext(prev);
    return prev;
}

TLSF_INLINE BlockHeader* BlockMergeNext(Control* control, BlockHeader* block)
{
    BlockHeader* next = BlockNext(block);
    if (IsFree(next))
    {
        BlockRemove(control, next);
        block = BlockAbsorb(block, next);
    }
    return block;
}

// Returns the tail of a used block past size bytes to the free lists.
TLSF_INLINE void BlockTrimUsed(Control* control, BlockHeader* block, size_t size)
{
    if (BlockCanSplit(block, size))
    {
        BlockHeader* remaining = BlockSplit(block, size, false);
        SetPrevUsed(remaining);
        remaining = BlockMergeNext(control, remaining);
        BlockInsert(control, remaining);
    }
}

// Frees the first size bytes of a free block; returns the rest.
TLSF_INLINE BlockHeader* BlockTrimFreeLeading(Control* control, BlockHeader* block, size_t size)
{
    BlockHeader* remaining = block;
    if (BlockCanSplit(block, size))
    {
        remaining = BlockSplit(block, size - kBlockHeaderOverhead, true);
        SetPrevFree(remaining);
        BlockLinkNext(block);
        BlockInsert(control, block);
    }
    return remaining;
}

TLSF_INLINE BlockHeader* BlockLocateFree(Control* control, size_t size)
{
    if (!size)
        return nullptr;
    int fl = 0, sl = 0;
    MappingSearch(ListKey(size), &fl, &sl);
    if (fl >= kFlIndexCount)
        return nullptr;
    BlockHeader* block = SearchSuitableBlock(control, &fl, &sl);
    if (block && block != &control->blockNull)
    {
        RemoveFreeBlock(control, block, fl, sl);
        return block;
    }
    return nullptr;
}

// A free block off the lists becomes used, its tail past size bytes going
// back to the lists: what trimming and marking it do step by step, with
// each header word written once (the tail's header is a line the block's
// user has not touched yet, and read-modify-writes of it queue behind its
// miss).
TLSF_INLINE void* BlockPrepareUsed(Control* control, BlockHeader* block, size_t size)
{
    if (!block)
        return nullptr;
    const size_t blockSize = BlockSize(block);
    if (blockSize >= sizeof(BlockHeader) + size)
    {
        BlockHeader* remaining = OffsetToBlock(BlockToPtr(block), ptrdiff_t(size - kBlockHeaderOverhead));
        const size_t remainSize = blockSize - (size + kBlockHeaderOverhead);
        // Free, after a block that is used from now on (so no back link:
        // that word is the block's own).
        remaining->size = remainSize | kFreeBit;
        // The successor already carries the previous-free bit.
        OffsetToBlock(BlockToPtr(remaining), ptrdiff_t(remainSize - kBlockHeaderOverhead))->prevPhys = remaining;
        block->size = size | (block->size & kPrevFreeBit);
        int fl, sl;
        MappingInsert(ListKey(remainSize), &fl, &sl);
        InsertFreeBlock(control, remaining, fl, sl);
    }
    else
        MarkAsUsed(block);
    return BlockToPtr(block);
}

void DefaultWalker(void* ptr, size_t size, int used, void*)
{
    printf_console("\t%p %s size: %x (%p)\n", ptr, used ? "used" : "free", unsigned(size), BlockFromPtr(ptr));
}
} // namespace

size_t tlsf_size()
{
    return sizeof(Control);
}

size_t tlsf_pool_size_min()
{
    return sizeof(Control) + kBlockSizeMin;
}

size_t tlsf_block_size_min()
{
    return kBlockSizeMin;
}

size_t tlsf_block_size_max()
{
    return kBlockSizeMax;
}

tlsf_t tlsf_create(void* mem, size_t bytes)
{
    // The control structure needs 8-byte alignment; the first block is
    // placed 16-aligned after it.
    const uintptr_t firstUser =
        AlignPtr(reinterpret_cast<uintptr_t>(mem) + sizeof(Control) + kBlockHeaderOverhead, kUserAlign);
    const uintptr_t memEnd = reinterpret_cast<uintptr_t>(mem) + bytes;
    if (bytes < tlsf_pool_size_min() || bytes - sizeof(Control) > kBlockSizeMax ||
        (reinterpret_cast<uintptr_t>(mem) & (kAlignSize - 1)) != 0 ||
        firstUser + kAlignSize + kBlockHeaderOverhead > memEnd)
    {
        printf_console("tlsf_create: Pool size must be at least %d bytes.\n", int(tlsf_pool_size_min()));
        return nullptr;
    }
    Control* control = static_cast<Control*>(mem);
    control->blockNull.nextFree = &control->blockNull;
    control->blockNull.prevFree = &control->blockNull;
    control->blockNull.prevPhys = nullptr;
    control->blockNull.size = 0;
    control->flBitmap = 0;
    for (int i = 0; i < kFlIndexCount; ++i)
    {
        control->slBitmap[i] = 0;
        for (int j = 0; j < kSlIndexCount; ++j)
            control->blocks[i][j] = &control->blockNull;
    }

    // One free block over the rest, then a zero-sized used sentinel.
    char* const user = reinterpret_cast<char*>(firstUser);
    char* const start = user - kBlockHeaderOverhead;
    const size_t avail = size_t(memEnd - firstUser) - kBlockHeaderOverhead;
    const size_t blockSize = ((avail - kAlignSize) & ~(kUserAlign - 1)) + kAlignSize;
    control->poolStart = start;
    control->poolEnd = user + blockSize + kBlockHeaderOverhead;

    BlockHeader* block = BlockFromPtr(user);
    block->size = blockSize;
    SetFree(block);
    SetPrevUsed(block);
    if (blockSize >= kBlockSizeMin)
        BlockInsert(control, block);
    else
        SetUsed(block);

    BlockHeader* sentinel = BlockLinkNext(block);
    sentinel->size = 0;
    SetUsed(sentinel);
    if (IsFree(block))
        SetPrevFree(sentinel);
    else
        SetPrevUsed(sentinel);
    return control;
}

void tlsf_destroy(tlsf_t) {}

void* tlsf_malloc(tlsf_t tlsf, size_t size)
{
    Control* control = static_cast<Control*>(tlsf);
    const size_t adjust = AdjustRequestSize(size);
    BlockHeader* block = BlockLocateFree(control, adjust);
    return BlockPrepareUsed(control, block, adjust);
}

void* tlsf_memalign(tlsf_t tlsf, size_t align, size_t size)
{
    if (align <= kUserAlign)
        return tlsf_malloc(tlsf, size);

    Control* control = static_cast<Control*>(tlsf);
    const size_t adjust = AdjustRequestSize(size);
    if (!adjust)
        return nullptr;
    // A leading gap must hold a free block of its own.
    const size_t gapMinimum = sizeof(BlockHeader);
    const size_t withGap = AdjustRequestSize(adjust + align + gapMinimum);
    BlockHeader* block = BlockLocateFree(control, withGap);
    if (!block)
        return nullptr;

    const uintptr_t ptr = reinterpret_cast<uintptr_t>(BlockToPtr(block));
    uintptr_t aligned = AlignPtr(ptr, align);
    size_t gap = size_t(aligned - ptr);
    if (gap && gap < gapMinimum)
    {
        const size_t gapRemain = gapMinimum - gap;
        const size_t offset = gapRemain > align ? gapRemain : align;
        aligned = AlignPtr(aligned + offset, align);
        gap = size_t(aligned - ptr);
    }
    if (gap)
        block = BlockTrimFreeLeading(control, block, gap);
    return BlockPrepareUsed(control, block, adjust);
}

void* tlsf_realloc(tlsf_t tlsf, void* ptr, size_t align, size_t size)
{
    Control* control = static_cast<Control*>(tlsf);
    if (ptr && size == 0)
    {
        tlsf_free(tlsf, ptr);
        return nullptr;
    }
    if (!ptr)
        return tlsf_memalign(tlsf, align, size);

    BlockHeader* block = BlockFromPtr(ptr);
    BlockHeader* next = BlockNext(block);
    const size_t current = BlockSize(block);
    const size_t combined = current + BlockSize(next) + kBlockHeaderOverhead;
    const size_t adjust = AdjustRequestSize(size);
    if (!adjust)
        return nullptr;
    const bool aligned = (reinterpret_cast<uintptr_t>(ptr) & (align - 1)) == 0;

    if (!aligned || (adjust > current && (!IsFree(next) || adjust > combined)))
    {
        void* p = tlsf_memalign(tlsf, align, size);
        if (p)
        {
            std::memcpy(p, ptr, current < size ? current : size);
            tlsf_free(tlsf, ptr);
        }
        return p;
    }
    if (adjust > current)
    {
        BlockMergeNext(control, block);
        MarkAsUsed(block);
    }
    BlockTrimUsed(control, block, adjust);
    return ptr;
}

void tlsf_free(tlsf_t tlsf, void* ptr)
{
    if (!ptr)
        return;
    Control* control = static_cast<Control*>(tlsf);
    // Marking the block free and merging it with its free neighbours, with
    // the merged block's words written once, after every read.
    BlockHeader* block = BlockFromPtr(ptr);
    size_t size = BlockSize(block);
    size_t prevFreeBit = block->size & kPrevFreeBit;
    BlockHeader* next = OffsetToBlock(ptr, ptrdiff_t(size - kBlockHeaderOverhead));
    // A free block's successor already carries the previous-free bit.
    const bool nextWasFree = IsFree(next);
    if (nextWasFree)
    {
        BlockRemove(control, next);
        size += BlockSize(next) + kBlockHeaderOverhead;
        next = BlockNext(next);
    }
    if (prevFreeBit)
    {
        BlockHeader* prev = block->prevPhys;
        BlockRemove(control, prev);
        size += BlockSize(prev) + kBlockHeaderOverhead;
        block = prev;
        prevFreeBit = prev->size & kPrevFreeBit;
    }
    block->size = size | kFreeBit | prevFreeBit;
    next->prevPhys = block;
    if (!nextWasFree)
        SetPrevFree(next);
    BlockInsert(control, block);
}

size_t tlsf_block_size(const void* ptr)
{
    return ptr ? BlockSize(BlockFromPtr(ptr)) : 0;
}

bool tlsf_pool_contains(tlsf_t tlsf, const void* ptr)
{
    const Control* control = static_cast<const Control*>(tlsf);
    const char* p = static_cast<const char*>(ptr);
    return p >= control->poolStart && p < control->poolEnd;
}

int tlsf_check(tlsf_t tlsf)
{
    Control* control = static_cast<Control*>(tlsf);
    int status = 0;
    for (int i = 0; i < kFlIndexCount; ++i)
    {
        for (int j = 0; j < kSlIndexCount; ++j)
        {
            const uint32_t flMap = control->flBitmap & (1u << i);
            const uint32_t slList = control->slBitmap[i];
            const uint32_t slMap = slList & (1u << j);
            const BlockHeader* block = control->blocks[i][j];
            if (!flMap && slMap)
                --status; // second-level map set without its first-level bit
            if (!slMap)
            {
                if (block != &control->blockNull)
                    --status; // list not empty though its bit is clear
                continue;
            }
            if (!slList)
                --status;
            if (block == &control->blockNull)
                --status;
            while (block != &control->blockNull)
            {
                if (!IsFree(block))
                    --status;
                if (IsPrevFree(block))
                    --status; // neighbours should have been merged
                const BlockHeader* next = BlockNext(block);
                if (IsFree(next) || !IsPrevFree(next))
                    --status;
                if (BlockSize(block) < kBlockSizeMin)
                    --status;
                int fli, sli;
                MappingInsert(ListKey(BlockSize(block)), &fli, &sli);
                if (fli != i || sli != j)
                    --status;
                block = block->nextFree;
            }
        }
    }
    return status;
}

void tlsf_walk_pool(tlsf_t tlsf, tlsf_walker walker, void* user)
{
    const Control* control = static_cast<const Control*>(tlsf);
    if (!walker)
        walker = DefaultWalker;
    BlockHeader* block = BlockFromPtr(control->poolStart + kBlockHeaderOverhead);
    while (block && !IsLast(block))
    {
        walker(BlockToPtr(block), BlockSize(block), !IsFree(block), user);
        block = BlockNext(block);
    }
}
