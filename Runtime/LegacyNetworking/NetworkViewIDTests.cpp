/*
 * Pins down the compact bit form of a view identifier, its text, and the batch arithmetic of the
 * allocator. Streams are compared as strings of 0 and 1: one helper turns a stream into such text
 * and another builds a stream from it, so an expected value can be read field by field. The
 * allocator tests need no network manager: they feed batches in directly, once in the role of a
 * server and once in that of a client. No state is shared between the tests.
 */
#include "Runtime/LegacyNetworking/NetworkViewID.h"

#include "Compat/RakNet/BitStream.h"

#include <gtest/gtest.h>

namespace
{
// Works on the buffer and leaves the read offset alone, so the same stream can still be read
// afterwards. Bit 9, for example, is byte 1 under the mask 0x40.
std::string Bits(const RakNet::BitStream& stream)
{
    std::string text;
    for (size_t i = 0; i < stream.GetNumberOfBitsUsed(); ++i)
        text += (stream.GetData()[i / 8] & (0x80 >> (i % 8))) ? '1' : '0';
    return text;
}

// Writes bit by bit, so that a stream can end inside a byte, as the 15-bit and 31-bit cases need.
RakNet::BitStream FromBits(const std::string& bits)
{
    RakNet::BitStream s;
    for (char c : bits)
        s.WriteBit(c == '1');
    return s;
}

// MakeSceneID leaves the level prefix at 0, so it is set afterwards.
NetworkViewID Scene(uint32_t id, uint32_t prefix)
{
    NetworkViewID v = NetworkViewID::MakeSceneID(id);
    v.m_LevelPrefix = prefix;
    return v;
}
} // namespace

// The expected strings are spelled out from the encoding table: each field
// takes its low byte whole, most significant bit first, then the remaining
// low bits of the next byte.
TEST(NetworkViewID, CompactFormsMatchTheTableBitForBit)
{
    struct Case
    {
        NetworkViewID id;
        const char* bits; // null: no form holds it
    };
    // The rows sit on both sides of each limit. ID 16384 is 0x4000, so its low byte 00000000 comes
    // before 01000000. Scene 1024 is too big for 10 bits and scene 5 with prefix 16 too big for a
    // 4-bit prefix; either one alone forces the 32-bit form.
    const Case cases[] = {
        {NetworkViewID::MakeAllocatedID(1), "01"
                                            "00000001"
                                            "000000"},
        {NetworkViewID::MakeAllocatedID(16383), "01"
                                                "11111111"
                                                "111111"},
        {NetworkViewID::MakeAllocatedID(16384), "101"
                                                "00000000"
                                                "01000000"
                                                "00000000"
                                                "00000"},
        {NetworkViewID::MakeAllocatedID(536870911), "101"
                                                    "11111111"
                                                    "11111111"
                                                    "11111111"
                                                    "11111"},
        {NetworkViewID::MakeAllocatedID(536870912), nullptr},
        {Scene(7, 2), "00"
                      "0010"
                      "00000111"
                      "00"},
        {Scene(1023, 15), "00"
                          "1111"
                          "11111111"
                          "11"},
        {Scene(1024, 0), "100"
                         "00000000"
                         "0000000"
                         "00000000"
                         "000100"},
        {Scene(5, 16), "100"
                       "00010000"
                       "0000000"
                       "00000101"
                       "000000"},
        {Scene(16383, 32767), "100"
                              "11111111"
                              "1111111"
                              "11111111"
                              "111111"},
        {Scene(16384, 0), nullptr},
        {Scene(1, 32768), nullptr},
    };
    for (const Case& c : cases)
    {
        RakNet::BitStream s;
        bool written = c.id.Write(s);
        EXPECT_EQ(written, c.bits != nullptr) << c.id.ToString();
        // For an identifier that no form holds, this also shows that the refused write left the
        // stream empty.
        EXPECT_EQ(Bits(s), c.bits ? c.bits : "") << c.id.ToString();
        if (!c.bits)
            continue;
        // Starts from other values in every field, so a field that Read forgot to set would show.
        // The allocated forms carry no prefix; its 0 has to come from the reset.
        NetworkViewID back = Scene(99, 99);
        EXPECT_TRUE(back.Read(s));
        EXPECT_EQ(back.m_ID, c.id.m_ID);
        EXPECT_EQ(back.m_Type, c.id.m_Type);
        EXPECT_EQ(back.m_LevelPrefix, c.id.m_LevelPrefix);
        EXPECT_EQ(s.GetNumberOfUnreadBits(), 0u);
    }
}

TEST(NetworkViewID, ShortStreamsFailWithoutReadingAndTheReservedFormReadsItsKindOnly)
{
    struct Case
    {
        std::string bits;
        bool ok;
        size_t consumed;
    };
    // The leading bits decide how much must be there: 31 bits starting with 10 fail, 32 succeed.
    // With 11 in front even 63 bits fail, while 64 bits starting with 111 succeed and move the
    // offset by three.
    const Case cases[] = {
        {std::string(15, '1'), false, 0},        {"10" + std::string(29, '0'), false, 0},
        {"11" + std::string(61, '0'), false, 0}, {"10" + std::string(30, '0'), true, 32},
        {"111" + std::string(61, '1'), true, 3},
    };
    for (const Case& c : cases)
    {
        RakNet::BitStream s = FromBits(c.bits);
        NetworkViewID id = Scene(3, 3);
        EXPECT_EQ(id.Read(s), c.ok) << c.bits;
        EXPECT_EQ(s.GetReadOffset(), c.consumed) << c.bits;
        // The remaining row is a real identifier, scene 0, which differs from the unassigned one
        // by its type, so it is left out here.
        if (!c.ok || c.consumed == 3)
        {
            EXPECT_EQ(id, NetworkViewID());
        }
    }
}

TEST(NetworkViewID, TextForms)
{
    EXPECT_EQ(Scene(7, 2).ToString(), "SceneID: 7 Level Prefix: 2");
    // The prefix 2 stays in the value, yet the text of an allocated identifier leaves it out.
    NetworkViewID allocated = Scene(7, 2);
    allocated.m_Type = 0;
    EXPECT_EQ(allocated.ToString(), "AllocatedID: 7");
}

TEST(NetworkViewIDAllocator, AFreshServerTakesTwoMoreBatchesAndHandsOutFromOne)
{
    NetworkViewIDAllocator a;
    a.Clear(50, 100, 0, -1);
    a.FeedAvailableBatchOnServer(a.AllocateBatch(0));
    // Batch 0 covers 0 to 49, but 0 is the unassigned ID, so 49 remain. The 51 missing ones round
    // up to two batches of 50.
    EXPECT_EQ(a.ShouldRequestMoreBatches(), 2); // 49 free of 100
    for (int i = 0; i < 2; ++i)
        a.FeedAvailableBatchOnServer(a.AllocateBatch(0));
    EXPECT_EQ(a.ShouldRequestMoreBatches(), 0);
    // Runs past 49, the end of batch 0, to show that the numbers go on into batch 1 without a gap.
    for (uint32_t expected = 1; expected <= 60; ++expected)
        EXPECT_EQ(a.AllocateViewID(), NetworkViewID::MakeAllocatedID(expected));
    // Three batches cover 0 to 149, so 150 falls into a batch that was not handed out. Scene IDs
    // come from no batch and get the default owner.
    EXPECT_EQ(a.FindOwner(NetworkViewID::MakeAllocatedID(149)), 0);
    EXPECT_EQ(a.FindOwner(NetworkViewID::MakeAllocatedID(150)), -1);
    EXPECT_EQ(a.FindOwner(NetworkViewID::MakeSceneID(150)), 0);
}

TEST(NetworkViewIDAllocator, AClientCountsPendingBatchesAndOwnsOnlyItsOwn)
{
    NetworkViewIDAllocator a;
    a.Clear(50, 100, 0, 3);
    // Batch 4 covers 200 to 249. Ten IDs are taken below, which leaves 40.
    a.AddBatch(4);
    for (int i = 0; i < 10; ++i)
        a.AllocateViewID();
    a.AddRequestedBatches(1);
    EXPECT_EQ(a.ShouldRequestMoreBatches(), 1); // 40 + 50 < 100
    EXPECT_EQ(a.FindOwner(NetworkViewID::MakeAllocatedID(200)), 3);
    // ID 250 lies in batch 5, which this client does not hold; it answers with the default owner,
    // where the server above gave -1.
    EXPECT_EQ(a.FindOwner(NetworkViewID::MakeAllocatedID(250)), 0);
    NetworkViewIDAllocator empty;
    empty.Clear(50, 1, 0, -1);
    // With nothing free the allocator returns the unassigned ID, and a shortage of a single ID
    // still asks for a whole batch.
    EXPECT_EQ(empty.AllocateViewID(), NetworkViewID());
    EXPECT_EQ(empty.ShouldRequestMoreBatches(), 1);
}
