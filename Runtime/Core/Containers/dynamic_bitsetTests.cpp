/*
 * Checks dynamic_bitset word by word, above all that bits past the size end up clear after
 * growing, shrinking and direct writes.
 */
#include "Runtime/Core/Containers/dynamic_bitset.h"

#include <gtest/gtest.h>

TEST(DynamicBitset, SizesToWholeWordsAndKeepsTheTopOfTheLastWordClear)
{
    dynamic_bitset bits;
    bits.InitZeroed(570, kMemDefault);
    EXPECT_EQ(bits.size(), 570u);
    // (570 + 31) / 32 gives 18 words, the last holding bits 544 to 569.
    EXPECT_EQ(bits.num_blocks(), 18u);
    EXPECT_EQ(bits.GetMemoryLabel(), kMemDefault);
    EXPECT_FALSE(bits.any());

    // Growing with set bits fills exactly the new bits, then shrinking clears
    // what lies past the new end in the last word.
    bits.set(3);
    bits.Resize(600, true);
    EXPECT_EQ(bits.num_blocks(), 19u);
    // Bit 570 is bit 26 of word 17 (570 - 544), so bits 26 to 31 are set.
    EXPECT_EQ(bits.blocks()[17], 0xFC000000u) << "bits 570..575 filled, 544..569 untouched";
    EXPECT_EQ(bits.blocks()[18], 0x00FFFFFFu) << "bits 576..599 only";
    bits.Resize(570, false);
    EXPECT_EQ(bits.num_blocks(), 18u);
    EXPECT_EQ(bits.blocks()[17], 0u);
    EXPECT_TRUE(bits.test(3));
    EXPECT_FALSE(bits.test(569));

    bits.set(569);
    EXPECT_EQ(bits.blocks()[17], 1u << 25);
    bits.reset(569);
    bits.reset();
    EXPECT_FALSE(bits.any());
}

TEST(DynamicBitset, ClearUnusedBitsAfterADirectWrite)
{
    dynamic_bitset bits;
    bits.InitZeroed(40, kMemDefault);
    bits.blocks()[1] = 0xFFFFFFFFu;
    bits.ClearUnusedBits();
    // Of 40 bits, 40 - 32 = 8 fall in word 1.
    EXPECT_EQ(bits.blocks()[1], 0xFFu);
}
