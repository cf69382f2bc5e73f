/*
 * Grows a byte block as a tree of values is written, keeping a stack of open regions for the
 * structures and pointees in progress. A pointer is written first, aimed at the aligned end of the
 * blob; its pointee is then pushed there, filled and popped. Copy reduction runs after that pop
 * and may cut the pointee off again. Places are kept as offsets because growth can move the bytes.
 */
#include "Runtime/Serialization/Transfer/BlobWrite.h"
#include "Runtime/Core/Logging/LogAssert.h"

BlobWrite::BlobWrite(container& blob, uint32_t flags, BuildTargetPlatform target)
    : m_Blob(blob), m_Target(target), m_BeginsRegion(true), m_ReduceCopy(false),
      m_Use64BitOffsetPtr(target == -2 || target == 19 || target == 24 || target == 25),
      m_SwapEndianess((flags & kSwapEndianess) != 0)
{
    m_Flags = flags;
    m_UserData = nullptr;
}

uint64_t BlobWrite::GetActiveOffset() const
{
    QUELT_ASSERT(!m_Regions.empty());
    if (m_Regions.empty())
        return 0;
    const BlobRegion& top = m_Regions.back();
    return top.offset + top.position;
}

uint8_t* BlobWrite::GetActiveBlobPtr()
{
    return m_Blob.data() + GetActiveOffset();
}

void BlobWrite::Push(uint64_t size, const void* source, uint64_t alignment)
{
    // Aligns from the blob's end just as TransferPtrImpl does, so with the same alignment the
    // region starts where the pointer was aimed.
    const uint64_t start = AlignAddress(m_Blob.size(), alignment);
    m_Regions.push_back(BlobRegion{start, 0, source, size});
    // The alignment gap and the region start as zeros.
    m_Blob.resize_initialized(size_t(start + size), 0);
    m_BeginsRegion = false;
}

void BlobWrite::Pop()
{
    m_Regions.pop_back();
    if (m_Regions.empty())
    {
        std::deque<BlobRegion>().swap(m_Regions);
        // A further value is a root of its own.
        m_BeginsRegion = true;
    }
}

void BlobWrite::AlignPosition(uint64_t alignment)
{
    // Alignment counts from the blob's start, not the region's: a region at 8 with position 1 and
    // alignment 4 moves to position 4, blob offset 12.
    BlobRegion& top = m_Regions.back();
    top.position = AlignAddress(top.offset + top.position, alignment) - top.offset;
}

void BlobWrite::WriteAtActive(const void* bytes, uint64_t size)
{
    BlobRegion& top = m_Regions.back();
    const bool fits = top.position + size <= top.size;
    QUELT_ASSERT(fits);
    if (!fits)
        return;
    std::memcpy(m_Blob.data() + top.offset + top.position, bytes, size_t(size));
    top.position += size;
}

void BlobWrite::WritePtrValueAtLocation(uint64_t blobOffset, int64_t value)
{
    if (m_Use64BitOffsetPtr)
    {
        if (m_SwapEndianess)
            SwapEndianBytes(value);
        std::memcpy(m_Blob.data() + blobOffset, &value, 8);
    }
    else
    {
        // The low half keeps a backward offset in two's complement: -8 becomes 0xFFFFFFF8.
        int32_t low = int32_t(uint32_t(uint64_t(value)));
        if (m_SwapEndianess)
            SwapEndianBytes(low);
        std::memcpy(m_Blob.data() + blobOffset, &low, 4);
    }
}

void BlobWrite::TransferPtrImpl(bool isNotNull, ReduceCopyData* copyData, uint64_t alignment)
{
    m_BeginsRegion = isNotNull;
    // Must precede the pointee's Push, which changes the blob's size. The stored distance counts
    // from the pointer itself: a pointer at 8 aimed at 48 holds 40.
    const uint64_t target = AlignAddress(m_Blob.size(), alignment);
    const uint64_t active = GetActiveOffset();
    WritePtrValueAtLocation(active, isNotNull ? int64_t(target - active) : 0);
    if (copyData != nullptr)
    {
        if (isNotNull)
            *copyData = ReduceCopyData{active, target, m_Blob.size()};
        else
            *copyData = ReduceCopyData{kReduceCopyNull, kReduceCopyNull, kReduceCopyNull};
    }
    m_Regions.back().position += PtrWidth();
}

// The unwritten tail of every open region is still zeros that later fields
// overwrite, so no pointee may be aimed at it.
bool BlobWrite::OverlapsUnwritten(uint64_t begin, uint64_t end) const
{
    for (const BlobRegion& region : m_Regions)
    {
        const uint64_t unwrittenBegin = region.offset + region.position;
        const uint64_t unwrittenEnd = region.offset + region.size;
        if (begin < unwrittenEnd && unwrittenBegin < end)
            return true;
    }
    return false;
}

void BlobWrite::ReduceCopyImpl(const ReduceCopyData& copyData, uint64_t alignment)
{
    if (!m_ReduceCopy || copyData.target == kReduceCopyNull || copyData.target == 0)
        return;
    const uint64_t target = copyData.target;
    // Runs to the blob's end, so it also covers whatever the pointee's own pointers appended.
    const uint64_t n = m_Blob.size() - target;
    const uint8_t* pointee = m_Blob.data() + target;
    // Only bytes written before the pointer: never the pointee itself, its
    // alignment gap, or the parts of open regions that are still to come.
    for (uint64_t candidate = 0; candidate < target && candidate + n <= copyData.previousSize; candidate += alignment)
    {
        if (OverlapsUnwritten(candidate, candidate + n))
            continue;
        if (std::memcmp(m_Blob.data() + candidate, pointee, size_t(n)) != 0)
            continue;
        WritePtrValueAtLocation(copyData.ptrLocation, int64_t(candidate - copyData.ptrLocation));
        // Cutting back to the size before the pointer drops the alignment gap too. Open regions
        // end at or before that size, so they stay whole.
        m_Blob.resize_uninitialized(size_t(copyData.previousSize));
        return;
    }
}
