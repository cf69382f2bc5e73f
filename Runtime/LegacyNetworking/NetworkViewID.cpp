/*
 * Turns view IDs into log text and a compact bit form, and hands out new IDs from batches of
 * consecutive numbers. AllocateBatch records a batch's owner, FeedAvailableBatchOnServer or
 * AddBatch makes its numbers free, and AllocateViewID takes them one by one. FindOwner divides an
 * ID by the batch size to get its batch back, so the size must not change while IDs are in use.
 */
#include "Runtime/LegacyNetworking/NetworkViewID.h"

#include "Compat/RakNet/BitStream.h"

#include <algorithm>
#include <cstdio>

std::string NetworkViewID::ToString() const
{
    char text[128];
    if (m_Type == 1)
        snprintf(text, sizeof(text), "SceneID: %u Level Prefix: %u", m_ID, m_LevelPrefix);
    else
        snprintf(text, sizeof(text), "AllocatedID: %u", m_ID);
    return text;
}

namespace
{
uint32_t ReadField(RakNet::BitStream& stream, int bits)
{
    unsigned char bytes[4] = {};
    // The last partial byte is right-aligned, so the bytes join low byte first: ten bits fill
    // bytes[0] and the low two bits of bytes[1].
    stream.ReadBits(bytes, static_cast<size_t>(bits), true);
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}
} // namespace

bool NetworkViewID::IsEncodable() const
{
    // These are the limits of the 32-bit form, which spends three bits on size and kind: 15 + 14
    // bits remain for a scene ID, 29 for an allocated one.
    if (m_Type == 1)
        return m_ID <= 16383 && m_LevelPrefix <= 32767;
    return m_ID <= 536870911;
}

bool NetworkViewID::Write(RakNet::BitStream& stream) const
{
    uint64_t number = 0;
    unsigned count = 0;
    if (!GetBits(number, count))
        return false;
    stream.WriteNumberBits(number, count);
    return true;
}

bool NetworkViewID::Read(RakNet::BitStream& stream)
{
    *this = NetworkViewID();
    // The smallest form has 16 bits: one for size, one for kind and 14 for the number, which a
    // scene ID splits into 4 for the prefix and 10 for the ID.
    if (stream.GetNumberOfUnreadBits() < 16)
        return false;
    bool bit = false;
    stream.ReadBit(bit);
    int size = 16;
    if (bit)
    {
        stream.ReadBit(bit);
        size = bit ? 64 : 32;
        if (stream.GetNumberOfUnreadBits() < static_cast<size_t>(size == 32 ? 30 : 62))
        {
            // A failed read leaves the stream where it was.
            stream.SetReadOffset(stream.GetReadOffset() - 2);
            return false;
        }
    }
    bool allocated = false;
    stream.ReadBit(allocated);
    // The 64-bit form is reserved: nothing of it is read beyond its kind.
    if (size == 64)
        return true;
    if (allocated)
    {
        m_Type = 0;
        m_ID = ReadField(stream, size == 16 ? 14 : 29);
    }
    else
    {
        m_Type = 1;
        m_LevelPrefix = ReadField(stream, size == 16 ? 4 : 15);
        m_ID = ReadField(stream, size == 16 ? 10 : 14);
    }
    return true;
}

void NetworkViewIDAllocator::Clear(int batchSize, int minimumFree, int defaultOwner, int ownPlayer)
{
    m_BatchOwners.clear();
    m_OwnBatches.clear();
    m_FreeRanges.clear();
    // A batch of no identifiers would make every batch number the same.
    m_BatchSize = batchSize > 0 ? batchSize : 1;
    m_MinimumFree = minimumFree;
    m_DefaultOwner = defaultOwner;
    m_OwnPlayer = ownPlayer;
    m_PendingRequests = 0;
}

uint32_t NetworkViewIDAllocator::AllocateBatch(int owner)
{
    m_BatchOwners.push_back(owner);
    return static_cast<uint32_t>(m_BatchOwners.size() - 1);
}

void NetworkViewIDAllocator::FeedAvailableBatchOnServer(uint32_t batch)
{
    uint32_t size = static_cast<uint32_t>(m_BatchSize);
    // Batch 0 leaves out ID 0: with size 100 it gives 1 to 99. With size 1 its range is empty, a
    // case AllocateViewID has to skip.
    if (batch == 0)
        m_FreeRanges.push_back({1, size - 1});
    else
        m_FreeRanges.push_back({batch * size, size});
}

void NetworkViewIDAllocator::AddBatch(uint32_t batch)
{
    m_OwnBatches.push_back(batch);
    m_FreeRanges.push_back({batch * static_cast<uint32_t>(m_BatchSize), static_cast<uint32_t>(m_BatchSize)});
}

NetworkViewID NetworkViewIDAllocator::AllocateViewID()
{
    while (!m_FreeRanges.empty() && m_FreeRanges.front().count == 0)
        m_FreeRanges.erase(m_FreeRanges.begin());
    if (m_FreeRanges.empty())
        return NetworkViewID();
    FreeRange& range = m_FreeRanges.front();
    // Copied first, because the erase below ends the life of range.
    uint32_t id = range.first;
    ++range.first;
    if (--range.count == 0)
        m_FreeRanges.erase(m_FreeRanges.begin());
    return NetworkViewID::MakeAllocatedID(id);
}

int NetworkViewIDAllocator::ShouldRequestMoreBatches() const
{
    long long free = static_cast<long long>(m_BatchSize) * m_PendingRequests;
    for (const FreeRange& r : m_FreeRanges)
        free += r.count;
    if (free >= m_MinimumFree)
        return 0;
    // Rounds up. With size 100, minimum 250, 30 free and one request pending, free is 130 and (250
    // - 130 - 1) / 100 + 1 = 2 batches are asked for.
    return static_cast<int>((m_MinimumFree - free - 1) / m_BatchSize + 1);
}

int NetworkViewIDAllocator::FindOwner(const NetworkViewID& id) const
{
    if (id.IsSceneID())
        return m_DefaultOwner;
    uint32_t batch = id.m_ID / static_cast<uint32_t>(m_BatchSize);
    // Without batches added by AddBatch the recorded owners decide, and an unknown batch gives -1.
    // With them, an ID is either the own player's or goes to the default owner.
    if (m_OwnBatches.empty())
        return batch < m_BatchOwners.size() ? m_BatchOwners[batch] : -1;
    return std::find(m_OwnBatches.begin(), m_OwnBatches.end(), batch) != m_OwnBatches.end() ? m_OwnPlayer
                                                                                            : m_DefaultOwner;
}
