/*
 * Pins down the colour arithmetic and the stored form of particle gradients. The first tests
 * compare the byte blend and the modulation with results worked out in plain integers. The
 * evaluation tests build on those, going through the gradient keys first and through baked records
 * after that. The transfer tests write a value and read it back in both template variants, then
 * read data that lacks one field. RedToBlue supplies the gradient where the colour has to change
 * over time.
 */
#include "Runtime/Particles/MinMaxGradient.h"

#include "Runtime/Serialization/Transfer/TransferRoundTripForTests.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using namespace TransferTesting;

TEST(MinMaxGradientTest, ByteBlendIsBitExact)
{
    // In the fourth case the top byte goes from 16 toward 128 by 64/256 of 112, which is 28,
    // giving 44 or 0x2C. The fifth shows the floor on a falling channel: 64 + floor(-64 / 256) =
    // 63, where cutting toward zero would leave 64, and the borrow must not reach the other
    // channels.
    struct Case
    {
        uint32_t lo, hi, b, expected;
    };
    // Worked out channel by channel: lo + floor((hi - lo) * b / 256).
    const Case cases[] = {
        {0x00000000u, 0xFFFFFFFFu, 128, 0x7F7F7F7Fu}, {0x00000000u, 0xFFFFFFFFu, 0, 0x00000000u},
        {0x00000000u, 0xFFFFFFFFu, 255, 0xFEFEFEFEu}, {0x10203040u, 0x80604020u, 64, 0x2C303438u},
        {0x00000040u, 0x00000000u, 1, 0x0000003Fu},   {0xFF0000FFu, 0xFFFF0000u, 128, 0xFF7F007Fu},
        {0x12345678u, 0x12345678u, 200, 0x12345678u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlendColorBytes(c.lo, c.hi, c.b), c.expected) << std::hex << c.lo << " " << c.hi << " " << c.b;
}

TEST(MinMaxGradientTest, ModulationScalesEachChannel)
{
    // 200 * 129 >> 8 is 100, 200 * 1 >> 8 is 0, and a factor byte of 255 multiplies by 256, so it
    // leaves 200 and 255 unchanged.
    const ColorRGBA32 out = ModulateColor(ColorRGBA32(200, 200, 200, 255), ColorRGBA32(128, 0, 255, 255));
    EXPECT_EQ(out, ColorRGBA32(100, 0, 200, 255));
}

TEST(MinMaxGradientTest, ModulationIsExactForEveryPairOfBytesInEveryChannel)
{
    // Failing pairs are counted and checked once at the end, so a broken lane gives one message
    // instead of thousands.
    int wrong = 0;
    for (uint32_t c = 0; c < 256; ++c)
        for (uint32_t g = 0; g < 256; ++g)
        {
            const uint8_t expected = uint8_t((c * (g + 1)) >> 8);
            // Each channel its own pair, the others other values, so that a
            // lane spilling into its neighbour shows.
            const ColorRGBA32 out = ModulateColor(ColorRGBA32(uint8_t(c), uint8_t(255 - c), uint8_t(c), uint8_t(g)),
                                                  ColorRGBA32(uint8_t(g), uint8_t(255 - g), uint8_t(g), uint8_t(c)));
            // Alpha holds the pair swapped, hence g * (c + 1). Green holds the complements, so its
            // factor is (255 - g) + 1 = 256 - g.
            wrong += out.r != expected || out.b != expected || out.a != uint8_t((g * (c + 1)) >> 8) ||
                     out.g != uint8_t(((255 - c) * (256 - g)) >> 8);
        }
    EXPECT_EQ(wrong, 0);
}

Gradient RedToBlue()
{
    // Alpha stays 1 from end to end, so only red and blue move.
    Gradient g;
    const GradientColorKey colors[] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    const GradientAlphaKey alphas[] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    g.SetKeys(colors, 2, alphas, 2);
    return g;
}

TEST(MinMaxGradientTest, EvaluatesEachMode)
{
    MinMaxGradient g;
    g.maxGradient = RedToBlue();
    g.minColor = ColorRGBA32(0x00000000u);
    g.maxColor = ColorRGBA32(0xFFFFFFFFu);
    struct Case
    {
        int16_t mode;
        float t;
        uint32_t b;
        ColorRGBA32 expected;
    };
    const Case cases[] = {
        {0, 0.9f, 17, ColorRGBA32(0xFFFFFFFFu)},
        {1, 0.0f, 200, ColorRGBA32(255, 0, 0, 255)},
        {1, 1.0f, 3, ColorRGBA32(0, 0, 255, 255)},
        {2, 0.3f, 128, ColorRGBA32(0x7F7F7F7Fu)},
        {2, 0.3f, 0, ColorRGBA32(0u)},
        // min gradient white, max red at t 0: each byte 255 + floor((hi - 255) b / 256).
        {3, 0.0f, 128, ColorRGBA32(255, 127, 127, 255)},
        {5, 0.0f, 128, ColorRGBA32(255, 127, 127, 255)},
    };
    for (const Case& c : cases)
    {
        // Mode 5 has no enumerator and must give what mode 3 gives, through the default branch of
        // Evaluate.
        g.minMaxState = c.mode;
        EXPECT_EQ(g.Evaluate(c.t, c.b), c.expected) << c.mode;
    }
    // A default value is white in all four modes, so blending by 77 mixes white with white.
    MinMaxGradient fresh;
    for (int16_t mode : {0, 1, 2, 3})
    {
        fresh.minMaxState = mode;
        EXPECT_EQ(fresh.Evaluate(0.4f, 77), ColorRGBA32(0xFFFFFFFFu)) << mode;
    }
}

TEST(MinMaxGradientTest, OptimizedRecordsEvaluateBySixteenBitTimes)
{
    MinMaxGradient g;
    g.maxGradient = RedToBlue();
    g.minMaxState = kMMGRandomBetweenTwoColors;
    OptimizedGradient first, second;
    // The fill pattern makes a stray write visible: mode 2 blends colours, so BuildOptimized must
    // leave the second record byte for byte as it was.
    std::memset(&second, 0xAB, sizeof(second));
    OptimizedGradient untouched = second;
    g.BuildOptimized(first, second);
    EXPECT_EQ(std::memcmp(&second, &untouched, sizeof(second)), 0);
    ASSERT_EQ(first.m_SampleCount, 2u);
    // Factor 16777216 / 65535 + 1 = 257; at t 0.5, k = 32768 and
    // w = 32768 * 257 >> 16 = 128.
    EXPECT_EQ(first.m_Factors[1], 257u);
    EXPECT_EQ(EvaluateOptimizedGradient(first, 0.5f), ColorRGBA32(0x7F, 0, 0x7F, 0xFF));
    EXPECT_EQ(EvaluateOptimizedGradient(first, -3.0f), ColorRGBA32(255, 0, 0, 255));
    // Time 7 is clamped to 1, so k = 65535 and w = 65535 * 257 >> 16 = 256, which lands exactly on
    // blue. A factor of 256 would give 255 and stop one step short.
    EXPECT_EQ(EvaluateOptimizedGradient(first, 7.0f), ColorRGBA32(0, 0, 255, 255));
    OptimizedGradient empty{};
    EXPECT_EQ(EvaluateOptimizedGradient(empty, 0.5f), ColorRGBA32(0xFFFFFFFFu));

    g.minMaxState = kMMGRandomBetweenTwoGradients;
    g.minGradient = RedToBlue();
    g.BuildOptimized(first, second);
    EXPECT_EQ(second.m_SampleCount, 2u);
}

// The stored form without "minColor", as data of another layout might hold.
struct GradientWithoutMinColor
{
    MinMaxGradient* value;
    // Carries the same type name as the full value, so the two layouts differ only in the absent
    // field.
    static const char* GetTypeString() { return "MinMaxGradient"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value->maxGradient, "maxGradient");
        transfer.Transfer(value->minGradient, "minGradient");
        transfer.Transfer(value->maxColor, "maxColor");
        transfer.Transfer(value->minMaxState, "minMaxState");
        transfer.Align();
    }
};

TEST(MinMaxGradientTransferTest, RoundTripsAndKeepsMissingFields)
{
    MinMaxGradient original;
    original.maxGradient = RedToBlue();
    original.minColor = ColorRGBA32(1, 2, 3, 4);
    original.maxColor = ColorRGBA32(5, 6, 7, 8);
    original.minMaxState = 3;
    for (int swap = 0; swap < 2; ++swap)
    {
        // Both variants must survive the round trip, but the byte positions below are checked only
        // for the first.
        dynamic_array<uint8_t> bytes = swap ? WriteField<true>(original) : WriteField<false>(original);
        if (!swap)
        {
            // The two colours as their four bytes in order, before the mode.
            const size_t colours = bytes.size() - 2 - 2 - 8;
            // Counting back from the end skips the gradients, whatever their length: two bytes of
            // padding, two of mode, eight of colour. The first of those eight is minColor's 1 and
            // the last is maxColor's 8.
            EXPECT_EQ(bytes[colours], 1);
            EXPECT_EQ(bytes[colours + 7], 8);
        }
        MinMaxGradient read;
        EXPECT_FALSE(swap ? ReadField<true>(bytes, read).outOfBounds : ReadField<false>(bytes, read).outOfBounds);
        EXPECT_EQ(read.minColor, original.minColor);
        EXPECT_EQ(read.maxColor, original.maxColor);
        EXPECT_EQ(read.minMaxState, 3);
        // Mode 3 reads both gradients, so equal results here also cover the gradients, which are
        // not compared directly.
        EXPECT_EQ(read.Evaluate(0.5f, 100), original.Evaluate(0.5f, 100));
    }

    MinMaxGradient source = original;
    GradientWithoutMinColor partial{&source};
    TypeTree tree;
    BuildFieldTree(tree, partial);
    dynamic_array<uint8_t> bytes = WriteField<false>(partial);
    MinMaxGradient read;
    // The nines differ from the default white and from the source's 1, 2, 3, 4, so finding them
    // afterwards shows that the read left the field alone.
    read.minColor = ColorRGBA32(9, 9, 9, 9);
    EXPECT_FALSE(SafeReadField(tree, bytes, read).corrupted);
    EXPECT_EQ(read.minColor, ColorRGBA32(9, 9, 9, 9));
    EXPECT_EQ(read.maxColor, original.maxColor);
    EXPECT_EQ(read.minMaxState, 3);
}

TEST(MinMaxGradientTransferTest, DescribesItsFieldsInOrder)
{
    MinMaxGradient g;
    TypeTree tree;
    BuildFieldTree(tree, g);
    const TypeTreeIterator node = tree.Root().FirstChild();
    EXPECT_STREQ(node.Type(), "MinMaxGradient");
    const char* const names[] = {"maxGradient", "minGradient", "minColor", "maxColor", "minMaxState"};
    const char* const types[] = {"GradientNEW", "GradientNEW", "ColorRGBA", "ColorRGBA", "SInt16"};
    int i = 0;
    for (TypeTreeIterator c = node.FirstChild(); !c.IsNull(); c = c.Next(), ++i)
    {
        // Stops the test before an extra field could index past the name tables; the count after
        // the loop catches a field too few.
        ASSERT_LT(i, 5);
        EXPECT_STREQ(c.Name(), names[i]);
        EXPECT_STREQ(c.Type(), types[i]);
    }
    EXPECT_EQ(i, 5);
}
} // namespace
