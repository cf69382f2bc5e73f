/*
 * Maps texture ids to untyped records in an open-addressed hash table, with one global instance
 * behind the static and free functions. Lookups and inserts follow the same probe sequence from
 * the id's hash, so both must step alike. Erasing leaves a marker in the bucket, and a later
 * insert reuses it or a rehash drops it. Resizing happens while inserting a new id, never while
 * erasing. With no global map, updates are dropped and queries give null.
 */
#include "Runtime/GfxDevice/TextureIdMap.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"

#include <new>

namespace
{
TextureIdMap* gTextureIdMap = nullptr;

const uint32_t kTextureIdMapAlignment = 16;
} // namespace

TextureIdMap::TextureIdMap() : m_Buckets(nullptr), m_BucketCount(0), m_Used(0), m_Deleted(0), m_ConsiderShrink(false)
{
    // The members start as null and 0, so this first rehash has nothing to move or free and just
    // allocates the table.
    Rehash(kMinBuckets);
}

TextureIdMap::~TextureIdMap()
{
    // Frees the buckets alone; the records they point to belong to others.
    QUELT_FREE(kMemRenderer, m_Buckets);
}

// Mixes the high bits into the low ones, because the callers keep just the low bits through the
// mask. Overflow wraps, as the type is unsigned.
uint32_t TextureIdMap::Hash(uint32_t a)
{
    a = (a + 0x7ED55D16u) + (a << 12);
    a = (a ^ 0xC761C23Cu) ^ (a >> 19);
    a = (a + 0x165667B1u) + (a << 5);
    a = (a + 0xD3A2646Cu) ^ (a << 9);
    a = (a + 0xFD7046C5u) + (a << 3);
    a = (a ^ 0xB55A4F09u) ^ (a >> 16);
    return a;
}

int TextureIdMap::FindBucket(TextureID id) const
{
    // The two reserved values mark buckets, so looking for one would match a bucket that holds no
    // entry.
    if (id == kEmptyKey || id == kDeletedKey)
        return -1;
    const uint32_t mask = m_BucketCount - 1;
    uint32_t index = Hash(id) & mask;
    // Triangular steps visit every bucket of a power-of-two table.
    for (uint32_t step = 1; step <= m_BucketCount; ++step)
    {
        const Bucket& bucket = m_Buckets[index];
        if (bucket.key == id)
            return int(index);
        // An empty bucket ends the chain. A deleted one does not, since the id may have been
        // placed beyond it.
        if (bucket.key == kEmptyKey)
            return -1;
        index = (index + step) & mask;
    }
    return -1;
}

void* TextureIdMap::Find(TextureID id) const
{
    const int bucket = FindBucket(id);
    return bucket < 0 ? nullptr : m_Buckets[bucket].value;
}

// bucketCount must be a power of two, for the mask, and leave room for every live entry, or the
// placing loop would not end. Deleted markers are not copied, so m_Used then equals the live
// count.
void TextureIdMap::Rehash(uint32_t bucketCount)
{
    Bucket* old = m_Buckets;
    const uint32_t oldCount = m_BucketCount;
    m_Buckets =
        static_cast<Bucket*>(QUELT_MALLOC_ALIGNED(kMemRenderer, sizeof(Bucket) * bucketCount, kTextureIdMapAlignment));
    m_BucketCount = bucketCount;
    for (uint32_t i = 0; i < bucketCount; ++i)
        m_Buckets[i] = Bucket{kEmptyKey, nullptr};
    m_Used = 0;
    m_Deleted = 0;
    const uint32_t mask = bucketCount - 1;
    for (uint32_t i = 0; i < oldCount; ++i)
    {
        if (old[i].key == kEmptyKey || old[i].key == kDeletedKey)
            continue;
        uint32_t index = Hash(old[i].key) & mask;
        for (uint32_t step = 1; m_Buckets[index].key != kEmptyKey; ++step)
            index = (index + step) & mask;
        m_Buckets[index] = old[i];
        ++m_Used;
    }
    if (old != nullptr)
        QUELT_FREE(kMemRenderer, old);
}

void TextureIdMap::MakeRoomForOneMore()
{
    // m_Used counts deleted buckets too, since they lengthen the probes just as live ones do.
    const uint32_t live = m_Used - m_Deleted;
    if (m_ConsiderShrink)
    {
        m_ConsiderShrink = false;
        uint32_t count = m_BucketCount;
        // Halves while under a fifth is live. With 20 live in 256 buckets it goes to 128, then 64,
        // and stops because 20 is not below 12.8, provided kMinBuckets allows it.
        while (count > kMinBuckets && double(live) < 0.2 * double(count))
            count /= 2;
        if (count != m_BucketCount)
            Rehash(count);
    }
    // Keeps at least half the buckets empty, so probes stay short and do end. The new size follows
    // the live count: with 32 live and used of 64 it becomes 128, but if most were deleted, the
    // table may keep its size or get smaller.
    if (uint64_t(m_Used) + 1 > m_BucketCount / 2)
    {
        uint64_t count = kMinBuckets;
        while (uint64_t(live) + 1 >= count / 2)
            count *= 2;
        Rehash(uint32_t(count));
    }
}

void TextureIdMap::Insert(TextureID id, void* record)
{
    if (id == kEmptyKey || id == kDeletedKey)
    {
        ErrorString("Texture id reserved by the texture map");
        return;
    }
    const int existing = FindBucket(id);
    if (existing >= 0)
    {
        m_Buckets[existing].value = record;
        return;
    }
    // Comes after the overwrite above, which needs no room, and before the mask is taken, since a
    // rehash changes the bucket count.
    MakeRoomForOneMore();
    const uint32_t mask = m_BucketCount - 1;
    uint32_t index = Hash(id) & mask;
    int firstDeleted = -1;
    for (uint32_t step = 1; m_Buckets[index].key != kEmptyKey; ++step)
    {
        if (m_Buckets[index].key == kDeletedKey && firstDeleted < 0)
            firstDeleted = int(index);
        index = (index + step) & mask;
    }
    if (firstDeleted >= 0)
    {
        m_Buckets[firstDeleted] = Bucket{id, record};
        // The marker was already counted in m_Used, so just m_Deleted changes.
        --m_Deleted;
    }
    else
    {
        m_Buckets[index] = Bucket{id, record};
        ++m_Used;
    }
}

int TextureIdMap::Erase(TextureID id)
{
    const int bucket = FindBucket(id);
    if (bucket < 0)
        return 0;
    // Marking the bucket empty instead would cut the chain and hide ids stored further along it.
    // m_Used stays as it is.
    m_Buckets[bucket] = Bucket{kDeletedKey, nullptr};
    ++m_Deleted;
    m_ConsiderShrink = true;
    return 1;
}

void TextureIdMap::UpdateTexture(TextureID id, void* record)
{
    if (gTextureIdMap != nullptr)
        gTextureIdMap->Insert(id, record);
}

int TextureIdMap::RemoveTexture(TextureID id)
{
    return gTextureIdMap != nullptr ? gTextureIdMap->Erase(id) : 0;
}

void CreateTextureIdMap()
{
    // Creating again throws away the earlier map and all its entries.
    DestroyTextureIdMap();
    gTextureIdMap = QUELT_NEW(TextureIdMap, kMemRenderer)();
}

void DestroyTextureIdMap()
{
    QUELT_DELETE(gTextureIdMap, kMemRenderer);
    gTextureIdMap = nullptr;
}

TextureIdMap* GetTextureIdMap()
{
    return gTextureIdMap;
}

void* QueryTextureResource(TextureID id)
{
    // Null can mean no map, an unknown id or a stored null record; callers cannot tell them apart.
    return gTextureIdMap != nullptr ? gTextureIdMap->Find(id) : nullptr;
}
