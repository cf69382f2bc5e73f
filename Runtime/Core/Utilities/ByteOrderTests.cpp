#include "Runtime/Core/Utilities/ByteOrder.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ByteOrder, LittleWordsAppendAndReadBackAtAnyOffset)
{
    std::vector<uint8_t> out{0xEE};
    AppendLittle32(out, 0x04030201u);
    AppendLittle32(out, 0xA0B0C0D0u);
    EXPECT_EQ(out, (std::vector<uint8_t>{0xEE, 0x01, 0x02, 0x03, 0x04, 0xD0, 0xC0, 0xB0, 0xA0}));
    // Odd offsets: the words are read unaligned.
    EXPECT_EQ(GetLittle32(out.data() + 1), 0x04030201u);
    EXPECT_EQ(GetLittle32(out.data() + 5), 0xA0B0C0D0u);
    EXPECT_EQ(GetLittle16(out.data() + 1), 0x0201u);
    EXPECT_EQ(GetLittle64(out.data() + 1), 0xA0B0C0D004030201ull);
}

TEST(ByteOrder, ReverseTurnsAWordInPlaceAndNativeReadsTheMachinesOrder)
{
    uint8_t bytes[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    Reverse32(bytes + 1);
    Reverse16(bytes + 4);
    const uint8_t expected[6] = {0x11, 0x55, 0x44, 0x33, 0x66, 0x22};
    EXPECT_EQ(0, std::memcmp(bytes, expected, 6));
    const uint32_t word = 0x12345678u;
    uint8_t stored[4];
    std::memcpy(stored, &word, 4);
    EXPECT_EQ(GetNative32(stored), word);
    Reverse32(stored);
    EXPECT_EQ(GetNative32(stored), 0x78563412u);
}
