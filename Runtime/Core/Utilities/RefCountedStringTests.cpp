/*
 * Tests the shared string together with the common string table it relies on, and also the random
 * generator, the growable buffer and the file time conversion. The string tests need the table to
 * exist already. Many compare pointers rather than characters, because sharing or copying shows in
 * the address.
 */
#include "Runtime/Core/Utilities/CommonStrings.h"
#include "Runtime/Core/Utilities/DateTime.h"
#include "Runtime/Core/Utilities/GrowableBuffer.h"
#include "Runtime/Core/Utilities/Rand.h"
#include "Runtime/Core/Utilities/RefCountedString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// The start-up registry pass of the test process has built the table.
class RefCountedStringTest : public ::testing::Test
{
};

// Strings hold pointers that lookups gave them, so a second build must leave the published table
// in place.
TEST_F(RefCountedStringTest, BuildingTwiceKeepsTheFirstTable)
{
    const CommonStringTable* first = GetCommonStringTable();
    ASSERT_NE(first, nullptr);
    BuildCommonStringTable();
    EXPECT_EQ(GetCommonStringTable(), first);
}

TEST_F(RefCountedStringTest, CommonBlockHasItsFixedOffsets)
{
    struct Case
    {
        const char* text;
        size_t offset;
    };
    // Offsets count the NUL of each text: "AABB" takes 5 bytes, so "AnimationClip" starts at 5,
    // and its 14 bytes put the next at 19. The empty text at 1042 is the NUL that ends the 26
    // characters starting at 1015.
    const Case cases[] = {
        {"AABB", 0}, {"AnimationClip", 5}, {"AnimationCurve", 19}, {"m_ScriptingClassIdentifier", 1015}, {"", 1042}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const char* found = FindCommonString(GetCommonStringTable(), c.text);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(size_t(found - kCommonStringsBlock), c.offset);
    }
    size_t count = 0;
    for (const auto& bucket : GetCommonStringTable()->buckets)
    {
        count += bucket.size();
        // Buckets must hold no spare capacity once the table is built.
        EXPECT_EQ(bucket.capacity(), bucket.size());
    }
    EXPECT_EQ(count, kCommonStringsCount);
    EXPECT_EQ(FindCommonString(GetCommonStringTable(), "m_NotCommon"), nullptr);
    EXPECT_EQ(FindCommonString(GetCommonStringTable(), nullptr), nullptr);
    const char* inside = kCommonStringsBlock + 5;
    EXPECT_EQ(FindCommonString(nullptr, inside), inside) << "a built-in pointer is returned unhashed";
    EXPECT_EQ(CommonStringHash(""), 0u);
    EXPECT_EQ(CommonStringHash("m_Name"), 120866869u); // the ELF hash, computed with python3
}

TEST_F(RefCountedStringTest, CommonTextIsNotCopiedOtherTextIsShared)
{
    RefCountedString name;
    name.SetText("m_Name");
    EXPECT_TRUE(name.IsBuiltin());
    EXPECT_EQ(name.c_str(), FindCommonString(GetCommonStringTable(), "m_Name"));

    RefCountedString a;
    a.SetText("Player Ship");
    EXPECT_FALSE(a.IsBuiltin());
    EXPECT_EQ(a.GetRefCount(), 1u);
    {
        RefCountedString b(a);
        EXPECT_EQ(b.c_str(), a.c_str());
        EXPECT_EQ(a.GetRefCount(), 2u);
    }
    EXPECT_EQ(a.GetRefCount(), 1u);
    // The argument points into the block being replaced, so this fails if the old block is freed
    // before the copy is made.
    a.SetText(a.c_str()); // its own text
    EXPECT_STREQ(a.c_str(), "Player Ship");
    a.Clear();
    EXPECT_STREQ(a.c_str(), "");
    EXPECT_TRUE(a.IsBuiltin());
}

TEST_F(RefCountedStringTest, CountNeverOverflowsPastSixteenBits)
{
    RefCountedString original;
    original.SetText("shared by very many");
    // The original counts as one sharer, so 65534 copies bring the count to 65535. The remaining
    // 4466 of the 70000 each get a block of their own.
    std::vector<RefCountedString> copies(70000);
    for (auto& copy : copies)
        copy = original;
    EXPECT_EQ(original.GetRefCount(), 0xFFFFu);
    size_t own = 0;
    for (auto& copy : copies)
    {
        EXPECT_STREQ(copy.c_str(), "shared by very many");
        own += copy.c_str() != original.c_str();
    }
    EXPECT_EQ(own, 70000u - 0xFFFEu) << "copies past the limit have their own block";
    copies.clear();
    // Copies with their own blocks never touched this count; dropping the 65534 sharers brings it
    // back to one.
    EXPECT_EQ(original.GetRefCount(), 1u);
}

TEST(RandTest, SeedsAndFirstValues)
{
    Rand r;
    EXPECT_EQ(r.x, 0u);
    EXPECT_EQ(r.y, 1u);
    EXPECT_EQ(r.z, 0x6C078966u);
    EXPECT_EQ(r.w, 0x714ACB3Fu);
    Rand seeded(0);
    // With seed 0 the first state word is 0, so t is 0 and the first draw depends on w alone.
    uint32_t t = 0 ^ (0u << 11);
    uint32_t w = 0x714ACB3Fu;
    EXPECT_EQ(r.Get(), w ^ (w >> 19) ^ t ^ (t >> 8));
    seeded.Get();
    EXPECT_EQ(r.Get(), seeded.Get());
    Rand s(12345);
    EXPECT_EQ(s.GetSeed(), 12345u);
    // The seeding steps multiplied out modulo 2^32: the factor squared times the seed, plus the
    // factor plus one. The next line goes one step further.
    EXPECT_EQ(s.z, 88293849u * 12345u + 1812433254u);
    EXPECT_EQ(s.w, 1790253981u * 12345u + 1900727103u);
    EXPECT_EQ(Rand::GetFloatFromInt(0x7FFFFF), 1.0f);
    // The low 23 bits are all zero here, which gives the bottom of the range.
    EXPECT_EQ(Rand::GetFloatFromInt(0xFF800000u) * 2 - 1, -1.0f);
    EXPECT_EQ(Rand::GetByteFromInt(0xFF8000u), 0xFFu);
}

TEST(GrowableBufferTest, GrowsByTheLargerOfNeedAndStep)
{
    GrowableBuffer buffer(100, 4096);
    std::memset(buffer.GetData(), 7, 100);
    buffer.SetSize(100);
    buffer.Grow(0, 10);
    // The step of 4096 exceeds the 10 bytes needed, so 100 becomes 4196. Below, the need of 10000
    // exceeds the step and is added instead.
    EXPECT_EQ(buffer.GetCapacity(), 4196u);
    buffer.Grow(0, 10000);
    EXPECT_EQ(buffer.GetCapacity(), 14196u);
    EXPECT_EQ(buffer.GetData()[99], 7);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.GetData()) % 64, 0u);
    GrowableBuffer copy(buffer);
    EXPECT_EQ(copy.GetCapacity(), 14196u);
    EXPECT_EQ(copy.GetSize(), 100u);
    EXPECT_EQ(copy.GetData()[0], 7);
}

TEST(DateTimeTest, FileTimeConversion)
{
    DateTime zero;
    EXPECT_EQ(zero.GetSeconds(), 0u);
    DateTime t;
    // 2021-01-01 00:00:00 UTC (1609459200) plus 1234567 ticks.
    FileTimeToDateTime((1609459200ull + 11644473600ull) * 10000000ull + 1234567ull, t);
    EXPECT_EQ(t.GetSeconds(), 1609459200u);
    // The fraction is expected as the low 16 bits of the ticks, here 54919.
    EXPECT_EQ(t.fraction, uint16_t(1234567u));
    DateTime same;
    FileTimeToDateTime((1609459200ull + 11644473600ull) * 10000000ull + 1234567ull, same);
    EXPECT_EQ(t, same);
}
} // namespace
