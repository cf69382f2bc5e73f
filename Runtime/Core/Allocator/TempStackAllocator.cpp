/*
 * Serves temporary memory by bumping a position through one block, with a 16-byte header before
 * each user pointer that links to the previous top and keeps the size and a freed bit. Freeing the
 * top pops it along with freed entries right below; freeing anything else in the block just sets
 * the bit. Requests that do not fit go to the overflow allocator, whose bytes are counted here.
 * FrameMaintenance turns the peak of that count into a larger block once the stack is empty and no
 * overflow is in use. There is no locking, so calls must stay on one thread.
 */
#include "Runtime/Core/Allocator/TempStackAllocator.h"

#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Allocator/SystemAllocator.h"
#include "Runtime/Core/Logging/LogAssert.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr size_t kHeaderSize = 16;
constexpr uint64_t kMaxStackAllocation = 0x7fffffff; // the size word keeps size x 2 in 32 bits
constexpr uint64_t kGrowthStep = 1024 * 1024;

// Dividing instead of masking makes this work for alignments that are not powers of two: 116 with
// 16 gives 128. The alignment must not be zero.
uintptr_t RoundUp(uintptr_t value, size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

size_t EffectiveAlignment(int alignment)
{
    return alignment < 16 ? 16 : size_t(alignment);
}

void LogUnownedPointer(const char* allocatorName, const void* p, const char* what)
{
    char message[256];
    std::snprintf(message, sizeof(message), "%s: %s %p, which it does not own; ignored", allocatorName, what, p);
    ErrorString(message);
}
} // namespace

TempStackAllocator::TempStackAllocator(const char* name, size_t blockSize, AllocatorBase* overflowAllocator)
    : AllocatorBase(name), m_OverflowAllocator(overflowAllocator)
{
    m_Block = static_cast<char*>(SystemAllocator::Allocate(blockSize));
    // Without a block every request overflows.
    m_BlockSize = m_Block ? blockSize : 0;
    m_ReservedBytes = m_BlockSize;
}

TempStackAllocator::~TempStackAllocator()
{
    if (m_Block)
        SystemAllocator::Deallocate(m_Block, m_BlockSize);
}

AllocatorBase* TempStackAllocator::OverflowAllocator() const
{
    if (m_OverflowAllocator)
        return m_OverflowAllocator;
    return GetMemoryManager().GetAllocator(kMemTempJobAlloc);
}

// With a 16-aligned block at B, a first request of 100 bytes returns B + 16. The next free
// position is B + 116, rounded to B + 128, so a second request returns B + 144.
void* TempStackAllocator::Allocate(size_t size, int alignment)
{
    size_t align = EffectiveAlignment(alignment);
    // Padding the header to the alignment keeps the user pointer aligned; for 64 the header fills
    // the last 16 of 64 bytes.
    size_t headerSize = RoundUp(kHeaderSize, align);
    uintptr_t blockEnd = uintptr_t(m_Block) + m_BlockSize;
    uintptr_t freePosition = m_Top ? uintptr_t(m_Top) + HeaderOf(m_Top)->sizeWord / 2 : uintptr_t(m_Block);
    freePosition = RoundUp(freePosition, align);

    // The order matters: the size limit keeps headerSize + size from wrapping, and the position
    // test keeps the unsigned subtraction from going below zero.
    bool fits = size <= kMaxStackAllocation && freePosition < blockEnd &&
                blockEnd - freePosition >= RoundUp(headerSize + size, align);
    if (!fits)
    {
        AllocatorBase* overflow = OverflowAllocator();
        if (!overflow)
            return nullptr;
        // Rounds the alignment up to a multiple of 16: 64 stays 64, 24 becomes 32.
        void* p = overflow->Allocate(size, int(((align - 1) | 15) + 1));
        if (p)
        {
            // Counts the size the overflow allocator reports, the same measure that a later free
            // subtracts.
            m_OverflowBytesInUse += int64_t(overflow->GetPtrSize(p));
            if (m_OverflowBytesInUse > m_OverflowPeak)
                m_OverflowPeak = m_OverflowBytesInUse;
        }
        return p;
    }

    char* user = reinterpret_cast<char*>(freePosition + headerSize);
    Header* header = HeaderOf(user);
    header->previousTop = m_Top;
    header->sizeWord = uint32_t(size * 2);
    m_Top = user;
    RegisterAllocation(size, kHeaderSize);
    return user;
}

bool TempStackAllocator::TryDeallocate(void* p)
{
    if (!p)
        return true;

    if (p == m_Top)
    {
        Header* header = HeaderOf(p);
        RegisterDeallocation(header->sizeWord / 2, kHeaderSize);
        header->sizeWord |= 1;
        // Pop every allocation below that was already freed out of order.
        m_Top = header->previousTop;
        // With A, B and C pushed and B freed first, freeing C skips the marked B and leaves A on
        // top. The top is therefore always a live allocation.
        while (m_Top && (HeaderOf(m_Top)->sizeWord & 1))
            m_Top = HeaderOf(m_Top)->previousTop;
        return true;
    }

    if (!InBlock(p))
    {
        // Only what the overflow allocator really holds is ours to free there.
        AllocatorBase* overflow = OverflowAllocator();
        if (!overflow || !overflow->Contains(p))
            return false;
        // The size has to be read before the allocation is gone.
        m_OverflowBytesInUse -= int64_t(overflow->GetPtrSize(p));
        overflow->Deallocate(p);
        return true;
    }

    // Inside the block but not the top: mark it; its space comes back when
    // everything above it is freed. A pointer into an empty stack or one that
    // is already marked is no live allocation: touching it would corrupt the
    // stack, so it is reported and left alone.
    Header* header = HeaderOf(p);
    if (!m_Top || (header->sizeWord & 1))
    {
        LogUnownedPointer(m_Name, p, "freeing");
        // True means handled, so Deallocate does not go looking for another owner.
        return true;
    }
    RegisterDeallocation(header->sizeWord / 2, kHeaderSize);
    header->sizeWord |= 1;
    return true;
}

void TempStackAllocator::Deallocate(void* p)
{
    if (TryDeallocate(p))
        return;
    // Not ours: let the allocator that owns it free it.
    AllocatorBase* owner = GetMemoryManager().GetAllocatorContainingPtr(p);
    // Leaving out this allocator keeps the call from coming straight back here.
    if (owner && owner != this && owner->Contains(p))
        owner->Deallocate(p);
    else
        LogUnownedPointer(m_Name, p, "freeing");
}

void* TempStackAllocator::Reallocate(void* p, size_t size, int alignment)
{
    if (!p)
        return Allocate(size, alignment);
    size_t align = EffectiveAlignment(alignment);

    if (!InBlock(p))
    {
        AllocatorBase* overflow = OverflowAllocator();
        if (!overflow || !overflow->Contains(p))
        {
            LogUnownedPointer(m_Name, p, "reallocating");
            return nullptr;
        }
        // Read first, because the call below may release p. If it fails, the counters stay as they
        // were.
        int64_t oldSize = int64_t(overflow->GetPtrSize(p));
        void* moved = overflow->Reallocate(p, size, int(((align - 1) | 15) + 1));
        if (moved)
        {
            m_OverflowBytesInUse += int64_t(overflow->GetPtrSize(moved)) - oldSize;
            if (m_OverflowBytesInUse > m_OverflowPeak)
                m_OverflowPeak = m_OverflowBytesInUse;
        }
        return moved;
    }

    Header* header = HeaderOf(p);
    if (!m_Top || (header->sizeWord & 1))
    {
        LogUnownedPointer(m_Name, p, "reallocating");
        return nullptr;
    }
    size_t oldSize = header->sizeWord / 2;
    uintptr_t blockEnd = uintptr_t(m_Block) + m_BlockSize;
    uintptr_t topEnd = RoundUp(uintptr_t(m_Top) + HeaderOf(m_Top)->sizeWord / 2, align);
    size_t freeSpace = topEnd < blockEnd ? blockEnd - topEnd : 0;
    // Only the top can grow in place; anything lower may just shrink. For a 100-byte top at B + 16
    // in a 4096-byte block, 3968 bytes are free behind B + 128, so sizes below 4068 stay in place.
    if ((p == m_Top || size <= oldSize) && uintptr_t(p) % align == 0 && size <= kMaxStackAllocation &&
        oldSize + freeSpace > size)
    {
        header->sizeWord = uint32_t(size * 2) | (header->sizeWord & 1);
        // When shrinking, the unsigned difference wraps and the addition still subtracts: 100 to
        // 40 lowers the count by 60.
        m_UsedBytes += uint64_t(size) - uint64_t(oldSize);
        if (m_UsedBytes > m_PeakUsedBytes)
            m_PeakUsedBytes = m_UsedBytes;
        return p;
    }

    void* moved = Allocate(size, alignment);
    if (!moved)
        return nullptr;
    std::memcpy(moved, p, oldSize < size ? oldSize : size);
    // Freed after the copy. If the new allocation lies above p, p is just marked and its space
    // returns when everything above it is freed.
    TryDeallocate(p);
    return moved;
}

bool TempStackAllocator::Contains(const void* p) const
{
    // On an empty stack a null p equals m_Top, which is why the result still tests for null.
    if (p == m_Top || (m_Top && InBlock(p)))
        return p != nullptr;
    AllocatorBase* overflow = OverflowAllocator();
    return overflow && overflow->Contains(p);
}

size_t TempStackAllocator::GetPtrSize(const void* p) const
{
    if (InBlock(p))
        return HeaderOf(p)->sizeWord / 2;
    AllocatorBase* overflow = OverflowAllocator();
    return overflow && overflow->Contains(p) ? overflow->GetPtrSize(p) : 0;
}

void TempStackAllocator::FrameMaintenance(bool)
{
    // The peak is kept until a call finds the stack empty and no overflow in use, so growth may
    // come some frames later.
    if (m_Top || m_OverflowBytesInUse > 0 || m_OverflowPeak <= 0)
        return;
    // Grow so that this frame's overflow would have fitted: powers of two up
    // to 1 MB, then whole megabytes.
    uint64_t target = uint64_t(m_BlockSize) + uint64_t(m_OverflowPeak);
    // 4096 bytes plus a peak of 3000 gives 8192; a target just over 1 MB gives 2 MB, just over 2
    // MB gives 3 MB.
    uint64_t newSize = 1;
    while (newSize < target)
        newSize = newSize <= kGrowthStep ? newSize * 2 : newSize + kGrowthStep;
    // Allocated before the old block is released: on failure the old block and the peak remain,
    // and the next call tries again.
    char* block = static_cast<char*>(SystemAllocator::Allocate(newSize));
    if (!block)
        return;
    if (m_Block)
        SystemAllocator::Deallocate(m_Block, m_BlockSize);
    m_Block = block;
    m_BlockSize = newSize;
    m_ReservedBytes = newSize;
    m_OverflowBytesInUse = 0;
    m_OverflowPeak = 0;
}

void TempStackAllocator::SetBlockSize(size_t blockSize)
{
    // Moving the block would leave the live allocations pointing into the old one.
    QUELT_ASSERT(m_Top == nullptr && "the temporary block is resized only while the stack is empty");
    // Repeats the asserted condition so that the block stays put even where the assert does not
    // stop execution.
    if (m_Top != nullptr)
        return;
    char* block = static_cast<char*>(SystemAllocator::Reallocate(m_Block, blockSize, m_BlockSize));
    if (!block)
        return;
    m_Block = block;
    m_BlockSize = blockSize;
    m_ReservedBytes = blockSize;
}
