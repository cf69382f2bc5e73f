#pragma once
// TextureIdMap: the process-wide map from a texture's id to its back-end's
// native record, an open-addressing table with triangular probing. The
// records stay owned by their back-end. Created with the device, destroyed
// with it; used only by the thread that owns the real device, without locks.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class TextureIdMap
{
public:
    // Key bit patterns that ids never take: -1 and -2.
    static const TextureID kEmptyKey = 0xFFFFFFFFu;
    static const TextureID kDeletedKey = 0xFFFFFFFEu;
    static constexpr uint32_t kMinBuckets = 32;

    TextureIdMap();
    ~TextureIdMap();
    TextureIdMap(const TextureIdMap&) = delete;
    TextureIdMap& operator=(const TextureIdMap&) = delete;

    // Stores or replaces the record of the id.
    void Insert(TextureID id, void* record);
    // 1 when the id was there, else 0.
    int Erase(TextureID id);
    void* Find(TextureID id) const;

    uint32_t GetLiveCount() const { return m_Used - m_Deleted; }
    uint32_t GetBucketCount() const { return m_BucketCount; }
    uint32_t GetDeletedCount() const { return m_Deleted; }
    // The bucket the id sits in, or -1; for tests of the probe path.
    int FindBucket(TextureID id) const;

    static uint32_t Hash(uint32_t key);

    // On the global map; nothing without one.
    static void UpdateTexture(TextureID id, void* record);
    static int RemoveTexture(TextureID id);

private:
    struct Bucket
    {
        TextureID key;
        void* value;
    };

    void Rehash(uint32_t bucketCount);
    void MakeRoomForOneMore();

    Bucket* m_Buckets;
    uint32_t m_BucketCount;
    // Live and deleted buckets.
    uint32_t m_Used;
    uint32_t m_Deleted;
    bool m_ConsiderShrink;
};

void CreateTextureIdMap();
void DestroyTextureIdMap();
TextureIdMap* GetTextureIdMap();
// The stored record, or null.
void* QueryTextureResource(TextureID id);
