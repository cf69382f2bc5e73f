#pragma once
// The name every peer gives one replicated object, its compact bit-stream
// form and its text; and the allocator that hands identifiers out in
// batches owned by players. Plain values; the allocator belongs to the
// network manager and the main thread.

#include <cstdint>
#include <string>
#include <vector>

namespace RakNet
{
class BitStream;
}

struct NetworkViewID
{
    uint32_t m_LevelPrefix = 0;
    uint32_t m_ID = 0;
    uint32_t m_Type = 0; // 1 scene, 0 allocated

    static NetworkViewID MakeSceneID(uint32_t id) { return {0, id, 1}; }
    static NetworkViewID MakeAllocatedID(uint32_t id) { return {0, id, 0}; }
    static NetworkViewID GetUnassignedViewID() { return {}; }
    bool IsSceneID() const { return m_Type == 1; }
    bool operator==(const NetworkViewID& o) const
    {
        return m_LevelPrefix == o.m_LevelPrefix && m_ID == o.m_ID && m_Type == o.m_Type;
    }
    bool operator!=(const NetworkViewID& o) const { return !(*this == o); }

    std::string ToString() const;
    // Whether the 16- or 32-bit form can hold the identifier.
    bool IsEncodable() const;
    // Appends the compact form; an identifier no form holds writes nothing
    // and gives false, so that the caller refuses the whole message (a
    // message without the field would put the reader out of step).
    bool Write(RakNet::BitStream& stream) const;
    // The compact form as the number its count bits spell, most significant
    // first (16 or 32); false for an identifier no form holds.
    // Inline: each state message of every view starts with it.
    static constexpr unsigned kMaxBits = 32;
    bool GetBits(uint64_t& number, unsigned& count) const
    {
        // Each form is one number: its kind bits, then its fields.
        if (m_Type == 1)
        {
            if (m_ID <= 1023 && m_LevelPrefix <= 15)
            {
                number = FieldBits(m_LevelPrefix, 4) << 10 | FieldBits(m_ID, 10);
                count = 16;
                return true;
            }
            if (m_ID <= 16383 && m_LevelPrefix <= 32767)
            {
                number = uint64_t(4) << 29 | FieldBits(m_LevelPrefix, 15) << 14 | FieldBits(m_ID, 14);
                count = 32;
                return true;
            }
            return false;
        }
        if (m_ID <= 16383)
        {
            number = uint64_t(1) << 14 | FieldBits(m_ID, 14);
            count = 16;
            return true;
        }
        if (m_ID <= 536870911)
        {
            number = uint64_t(5) << 29 | FieldBits(m_ID, 29);
            count = 32;
            return true;
        }
        return false;
    }
    // Starts from the unassigned ID; false without reading when the stream
    // cannot hold the form its first bits announce.
    bool Read(RakNet::BitStream& stream);

private:
    // A field of n bits goes in as the right-aligned bits of the value's
    // little-endian bytes: its whole low bytes, then the low bits of the next.
    // The number those bits spell, most significant first.
    static constexpr uint64_t FieldBits(uint32_t value, int bits)
    {
        const int whole = bits / 8;
        const int rest = bits % 8;
        uint64_t number = 0;
        for (int i = 0; i < whole; ++i)
            number = (number << 8) | ((value >> (8 * i)) & 0xFFu);
        if (rest > 0)
            number = (number << rest) | ((value >> (8 * whole)) & ((1u << rest) - 1));
        return number;
    }
};

class NetworkViewIDAllocator
{
public:
    struct FreeRange
    {
        uint32_t first;
        uint32_t count;
    };

    NetworkViewIDAllocator() { Clear(50, 100, 0, -1); }
    void Clear(int batchSize, int minimumFree, int defaultOwner, int ownPlayer);
    uint32_t AllocateBatch(int owner);
    void FeedAvailableBatchOnServer(uint32_t batch);
    void AddBatch(uint32_t batch);
    NetworkViewID AllocateViewID();
    int ShouldRequestMoreBatches() const;
    int FindOwner(const NetworkViewID& id) const;

    int GetBatchSize() const { return m_BatchSize; }
    void SetMinAvailableViewIDs(int minimum) { m_MinimumFree = minimum; }
    int GetMinAvailableViewIDs() const { return m_MinimumFree; }
    void AddRequestedBatches(int n) { m_PendingRequests += n; }
    int GetPendingRequests() const { return m_PendingRequests; }
    const std::vector<FreeRange>& GetFreeRanges() const { return m_FreeRanges; }

private:
    std::vector<int> m_BatchOwners;
    std::vector<uint32_t> m_OwnBatches;
    std::vector<FreeRange> m_FreeRanges;
    int m_BatchSize = 50;
    int m_MinimumFree = 100;
    int m_PendingRequests = 0;
    int m_OwnPlayer = -1;
    int m_DefaultOwner = 0;
};
