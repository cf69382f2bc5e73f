/*
 * Hands out short-lived allocations by moving a byte counter up through the current one of several
 * equal blocks; what does not fit comes from malloc_internal and is kept in a linked list. Each
 * block counts its live allocations, and its bytes are reused only once that count is zero, not
 * one allocation at a time. Allocating from a block with room uses atomics alone, while m_Mutex
 * covers switching blocks and the overflow list. A header in front of each user pointer holds its
 * size, origin and a marker, by which Deallocate, Reallocate and GetPtrSize recognise their own
 * pointers.
 */
#include "Runtime/Core/Allocator/TempJobAllocator.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/SystemAllocator.h"
#include "Runtime/Core/Logging/LogAssert.h"

#include "Runtime/Core/Allocator/MemoryManager.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace
{
// A header's location packs the overflow flag into bit 0, the block index into bits 1 to 8, and
// above them the distance from the start of the raw range to the user pointer. Distance 16 in
// block 2 gives (16 << 9) | (2 << 1) = 8196.
constexpr uint32_t kOverflowBit = 1;
constexpr int kIndexShift = 1;
constexpr uint32_t kIndexMask = 0xff;
constexpr int kDistanceShift = 9;

uintptr_t RoundUp(uintptr_t value, size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}
} // namespace

TempJobAllocator::TempJobAllocator(size_t blockSize, uint32_t maxBlocks, const char* name)
    : AllocatorBase(name), m_BlockSize(uint32_t(blockSize)),
      m_MaxBlocks(maxBlocks < kMaxBlockCount ? maxBlocks : kMaxBlockCount)
{
    // Table and blocks come from the system allocator, never the engine heap:
    // this runs while the memory manager is setting itself up.
    if (m_MaxBlocks > 0)
        m_Blocks = static_cast<Block*>(SystemAllocator::Allocate(sizeof(Block) * m_MaxBlocks));
    if (!m_Blocks)
        return; // no table: everything overflows
    for (uint32_t i = 0; i < m_MaxBlocks; ++i)
        new (&m_Blocks[i]) Block{nullptr, {0}, {0}};
    MutexAutoLock lock(m_Mutex);
    MakeNextBlockCurrent(-1);
}

TempJobAllocator::~TempJobAllocator()
{
    MutexAutoLock lock(m_Mutex);
    if (!m_Blocks)
        return;
    uint32_t count = m_BlockCount.load(std::memory_order_acquire);
    // Blocks are released even if allocations in them are still live, so pointers into them end
    // here. Only the first m_BlockCount entries have memory, but every table entry was
    // constructed, hence the two loops.
    for (uint32_t i = 0; i < count; ++i)
        SystemAllocator::Deallocate(m_Blocks[i].memory, m_BlockSize);
    for (uint32_t i = 0; i < m_MaxBlocks; ++i)
        m_Blocks[i].~Block();
    SystemAllocator::Deallocate(m_Blocks, sizeof(Block) * m_MaxBlocks);
    m_Blocks = nullptr;
    m_BlockCount.store(0, std::memory_order_release);
    m_CurrentBlock.store(-1, std::memory_order_release);
}

// The caller holds m_Mutex. An idle block other than the current one is preferred, and a new one
// is allocated only when there is none. On false m_CurrentBlock is unchanged, and the caller
// decides what to do. The counter is rewound before the block is made current, or allocating
// threads would still find it full.
bool TempJobAllocator::MakeNextBlockCurrent(int current)
{
    uint32_t count = m_BlockCount.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (int(i) != current && m_Blocks[i].liveCount.load(std::memory_order_acquire) == 0)
        {
            m_Blocks[i].usedBytes.store(0, std::memory_order_release);
            m_CurrentBlock.store(int(i), std::memory_order_release);
            return true;
        }
    }
    if (count >= m_MaxBlocks)
        return false;
    char* memory = static_cast<char*>(SystemAllocator::Allocate(m_BlockSize));
    if (!memory)
        return false;
    m_Blocks[count].memory = memory;
    m_Blocks[count].usedBytes.store(0, std::memory_order_release);
    m_Blocks[count].liveCount.store(0, std::memory_order_release);
    // The count is raised only after the entry is filled in, because FindBlock reads the count
    // without the lock and then uses the memory pointer.
    m_BlockCount.store(count + 1, std::memory_order_release);
    m_CurrentBlock.store(int(count), std::memory_order_release);
    return true;
}

void* TempJobAllocator::Allocate(size_t size, int alignment)
{
    size_t align = alignment < 16 ? 16 : size_t(alignment);
    if (size > SIZE_MAX / 2)
        return nullptr;
    // Covers the worst case of a 16-byte header plus alignment padding. For size 100 and alignment
    // 16 this is 131: a second such allocation starts at offset 131, its user pointer is 147
    // rounded up to 160, and it ends at 260, within its range of 131 to 262.
    uint64_t reservation = uint64_t(size) + align + 15;

    if (reservation < m_BlockSize)
    {
        for (;;)
        {
            int current = m_CurrentBlock.load(std::memory_order_acquire);
            if (current < 0)
                break;
            Block& block = m_Blocks[current];
            // Counted as live before any bytes are reserved, since a zero count marks a block as
            // idle and ready to be rewound.
            block.liveCount.fetch_add(1, std::memory_order_acq_rel);
            uint64_t used = block.usedBytes.fetch_add(reservation, std::memory_order_acq_rel) + reservation;
            if (used <= m_BlockSize)
            {
                char* start = block.memory + (used - reservation);
                char* user = reinterpret_cast<char*>(RoundUp(uintptr_t(start) + sizeof(Header), align));
                Header* header = HeaderOf(user);
                header->size = size;
                header->location = (uint32_t(user - start) << kDistanceShift) | (uint32_t(current) << kIndexShift);
                header->marker = kAllocatedMarker;
                return user;
            }
            // The block is full; its used bytes stay past the end so that it
            // counts as full until it is idle again.
            ReleaseFromBlock(current);

            // Taken only after ReleaseFromBlock, which may lock m_Mutex itself. If another thread
            // has switched blocks in the meantime, the loop just tries the new one.
            MutexAutoLock lock(m_Mutex);
            if (m_CurrentBlock.load(std::memory_order_acquire) == current && !MakeNextBlockCurrent(current))
            {
                int expected = current;
                if (m_CurrentBlock.compare_exchange_strong(expected, -1, std::memory_order_acq_rel))
                {
                    // A block whose last allocation was freed while it was not
                    // current, just before the swap, would otherwise never be
                    // made current again.
                    uint32_t count = m_BlockCount.load(std::memory_order_acquire);
                    for (uint32_t i = 0; i < count; ++i)
                    {
                        // Unlike MakeNextBlockCurrent, this scan includes the block that was just
                        // full, so an allocator with a single block can start it over too.
                        if (m_Blocks[i].liveCount.load(std::memory_order_acquire) == 0)
                        {
                            m_Blocks[i].usedBytes.store(0, std::memory_order_release);
                            m_CurrentBlock.store(int(i), std::memory_order_release);
                            break;
                        }
                    }
                    if (m_CurrentBlock.load(std::memory_order_acquire) < 0)
                        break;
                }
            }
        }
    }
    return AllocateOverflow(size, align);
}

void* TempJobAllocator::AllocateOverflow(size_t size, size_t align)
{
    // The raw memory holds the link first, then the header and the user bytes. The link sits at
    // the very start, so Deallocate can release the whole piece through the link pointer.
    uint64_t reservation = sizeof(OverflowLink) + uint64_t(size) + align + 15;
    // The memory manager reports a failure once, for the TempJobAlloc request.
    char* raw = static_cast<char*>(
        malloc_internal(reservation, 16, kMemTempOverflow, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (!raw)
        return nullptr;
    char* start = raw + sizeof(OverflowLink);
    char* user = reinterpret_cast<char*>(RoundUp(uintptr_t(start) + sizeof(Header), align));
    Header* header = HeaderOf(user);
    header->size = size;
    header->location = (uint32_t(user - raw) << kDistanceShift) | kOverflowBit;
    header->marker = kAllocatedMarker;

    OverflowLink* link = reinterpret_cast<OverflowLink*>(raw);
    link->user = user;
    link->previous = nullptr;
    MutexAutoLock lock(m_Mutex);
    link->next = m_Overflow;
    if (m_Overflow)
        m_Overflow->previous = link;
    m_Overflow = link;
    m_OverflowCount.fetch_add(1, std::memory_order_acq_rel);
    return user;
}

int TempJobAllocator::FindBlock(const void* p) const
{
    uint32_t count = m_BlockCount.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i)
    {
        const char* memory = m_Blocks[i].memory;
        if (p >= memory && p < memory + m_BlockSize)
            return int(i);
    }
    return -1;
}

// Matches only the exact user pointer, not an address inside the allocation. The lock is gone when
// the link is returned, so the result holds only as long as nobody frees p.
TempJobAllocator::OverflowLink* TempJobAllocator::FindOverflow(const void* p) const
{
    if (m_OverflowCount.load(std::memory_order_acquire) == 0)
        return nullptr;
    MutexAutoLock lock(m_Mutex);
    for (OverflowLink* link = m_Overflow; link; link = link->next)
    {
        if (link->user == p)
            return link;
    }
    return nullptr;
}

TempJobAllocator::Header* TempJobAllocator::OwnedHeader(const void* p) const
{
    int index = FindBlock(p);
    if (index >= 0)
    {
        // This close to the start there is no room for a header, and reading one would touch
        // memory in front of the block.
        if (static_cast<const char*>(p) < m_Blocks[index].memory + sizeof(Header))
            return nullptr;
        Header* header = HeaderOf(p);
        uint32_t location = header->location;
        if (__atomic_load_n(&header->marker, __ATOMIC_ACQUIRE) != kAllocatedMarker || (location & kOverflowBit) ||
            ((location >> kIndexShift) & kIndexMask) != uint32_t(index))
            return nullptr;
        return header;
    }
    return FindOverflow(p) ? HeaderOf(p) : nullptr;
}

// Also undoes the count of a reservation that did not fit. While some block is current, an emptied
// one is left as it is, and MakeNextBlockCurrent finds it later. When none is current, nothing
// else would bring it back, so it is rewound here, after a second look under the lock.
void TempJobAllocator::ReleaseFromBlock(int blockIndex)
{
    Block& block = m_Blocks[blockIndex];
    if (block.liveCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The last allocation of a block is gone: when no block is current, this
    // one starts over.
    if (m_CurrentBlock.load(std::memory_order_acquire) >= 0)
        return;
    MutexAutoLock lock(m_Mutex);
    if (m_CurrentBlock.load(std::memory_order_acquire) < 0)
    {
        block.usedBytes.store(0, std::memory_order_release);
        m_CurrentBlock.store(blockIndex, std::memory_order_release);
    }
}

void TempJobAllocator::Deallocate(void* p)
{
    if (!p)
        return;
    int index = FindBlock(p);
    if (index >= 0)
    {
        Header* header = OwnedHeader(p);
        // Swapping the marker makes a second free of the same block, even a
        // racing one, see a freed header.
        if (!header || __atomic_exchange_n(&header->marker, kFreedMarker, __ATOMIC_ACQ_REL) != kAllocatedMarker)
        {
            FreeUnowned(p);
            return;
        }
        // Must follow the marker swap: once the count drops, the block may be rewound and the
        // header overwritten by a new allocation.
        ReleaseFromBlock(index);
        return;
    }

    OverflowLink* link = nullptr;
    if (m_OverflowCount.load(std::memory_order_acquire) > 0)
    {
        MutexAutoLock lock(m_Mutex);
        for (link = m_Overflow; link && link->user != p; link = link->next)
        {
        }
        if (link)
        {
            if (link->previous)
                link->previous->next = link->next;
            else
                m_Overflow = link->next;
            if (link->next)
                link->next->previous = link->previous;
            m_OverflowCount.fetch_sub(1, std::memory_order_acq_rel);
        }
    }
    if (!link)
    {
        FreeUnowned(p);
        return;
    }
    // A plain store is enough, because unlinking under the lock already let just one thread get
    // this far.
    HeaderOf(p)->marker = kFreedMarker;
    free_alloc_internal(link, kMemTempOverflow);
}

void TempJobAllocator::FreeUnowned(void* p)
{
    // Not one of ours (or freed already): the allocator that owns it frees
    // it; a pointer nobody owns is never handed to the platform's free.
    AllocatorBase* owner = GetMemoryManager().GetAllocatorContainingPtr(p);
    // A pointer freed twice can still lie in one of this allocator's blocks. Without the test
    // against this, Deallocate and FreeUnowned would call each other without end.
    if (owner && owner != this && owner->Contains(p))
    {
        owner->Deallocate(p);
        return;
    }
    char message[256];
    std::snprintf(message, sizeof(message), "%s: freeing %p, which it does not own; ignored", m_Name, p);
    ErrorString(message);
}

bool TempJobAllocator::TryDeallocate(void* p)
{
    if (!p)
        return true;
    if (!OwnedHeader(p))
        return false;
    Deallocate(p);
    return true;
}

void* TempJobAllocator::Reallocate(void* p, size_t size, int alignment)
{
    if (!p)
        return Allocate(size, alignment);
    Header* header = OwnedHeader(p);
    if (!header)
    {
        char message[256];
        std::snprintf(message, sizeof(message), "%s: reallocating %p, which it does not own; ignored", m_Name, p);
        ErrorString(message);
        return nullptr;
    }
    size_t align = alignment < 16 ? 16 : size_t(alignment);
    size_t oldSize = header->size;
    // Shrinking keeps both the place and the recorded size: going from 100 to 40 bytes returns p,
    // and GetPtrSize still says 100. Size 0 does not free either.
    if (oldSize >= size && uintptr_t(p) % align == 0)
        return p;
    void* moved = Allocate(size, alignment);
    if (!moved)
        return nullptr;
    std::memcpy(moved, p, oldSize < size ? oldSize : size);
    Deallocate(p);
    return moved;
}

bool TempJobAllocator::Contains(const void* p) const
{
    // Any address inside a block counts, even one never handed out, but an overflow allocation is
    // found only by its user pointer.
    return FindBlock(p) >= 0 || FindOverflow(p) != nullptr;
}

size_t TempJobAllocator::GetPtrSize(const void* p) const
{
    Header* header = OwnedHeader(p);
    return header ? header->size : 0;
}

uint64_t TempJobAllocator::GetUsedBytes() const
{
    // Counts whole reservations with header and padding, including those already freed in a block
    // that still has a live one. Overflow allocations are not part of the sum.
    uint64_t total = 0;
    uint32_t count = m_BlockCount.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (m_Blocks[i].liveCount.load(std::memory_order_acquire) == 0)
            continue;
        // A full block's counter runs past its end; only the block is in use.
        uint64_t used = m_Blocks[i].usedBytes.load(std::memory_order_acquire);
        total += used < m_BlockSize ? used : m_BlockSize;
    }
    return total;
}

uint64_t TempJobAllocator::GetReservedBytes() const
{
    return uint64_t(m_BlockCount.load(std::memory_order_acquire)) * m_BlockSize;
}

uint32_t TempJobAllocator::GetAllocationCount() const
{
    // A reservation that is about to fail is counted briefly too, until ReleaseFromBlock takes it
    // back.
    uint32_t total = m_OverflowCount.load(std::memory_order_acquire);
    uint32_t count = m_BlockCount.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i)
        total += m_Blocks[i].liveCount.load(std::memory_order_acquire);
    return total;
}
