/*
 * Tests Gradient from its stored form up to its baked samples. Small gradients are built through
 * the setters, or by writing the public fields where a test needs a state the setters would not
 * produce, and are then evaluated at chosen times. Expected bytes are worked out by hand, while a
 * randomized test compares against a second evaluation written in double precision. Colour and
 * alpha are checked as separate lists throughout, because they share entries but not times.
 */
#include "Runtime/Core/Math/Gradient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
// Takes ints so that literals and computed channels need no cast at the call; values must already
// lie in 0 to 255.
ColorRGBA32 Rgba(int r, int g, int b, int a)
{
    return ColorRGBA32(std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), std::uint8_t(a));
}

// Red to blue, opaque to transparent.
Gradient RedToBlue()
{
    const GradientColorKey colors[] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    const GradientAlphaKey alphas[] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
    Gradient g;
    g.SetKeys(colors, 2, alphas, 2);
    return g;
}

// The colour computed from the key tables in double precision, with
// floor(x·256/range) for the weight.
ColorRGBA32 ReferenceEvaluate(const Gradient& g, float time)
{
    const double clamped = std::isnan(time) ? 0.0 : std::fmin(std::fmax(double(time), 0.0), 1.0);
    // Done in float like TimeToStored; in double, a time near a rounding boundary could land on
    // the neighbouring stored value.
    const long t16 = long(float(clamped) * 65535.0f + 0.5f);
    auto segment = [&](const std::uint16_t* times, int n, int& index, double& weight)
    {
        const long d = std::min<long>(times[n - 1], std::max<long>(times[0], t16));
        for (int i = 1; i < n; ++i)
        {
            if (d <= times[i])
            {
                // At least 1, so two keys at one time do not divide by zero.
                const long range = std::max<long>(long(times[i]) - times[i - 1], 1);
                index = i;
                weight = std::floor(double(d - times[i - 1]) * 256.0 / double(range));
                return true;
            }
        }
        return false;
    };
    // floor also rounds falling channels down, matching the arithmetic shift: 255 to 0 at weight
    // 128 is 255 + floor(-127.5) = 127.
    auto lerp = [](int a, int b, double w) { return int(a + std::floor((b - a) * w / 256.0)); };
    ColorRGBA32 out = Rgba(255, 255, 255, 255);
    int i;
    double w;
    if (g.m_NumColorKeys > 1 && segment(g.m_ColorTimes, g.m_NumColorKeys, i, w))
    {
        const ColorRGBA32 a = g.m_Keys[i - 1], b = g.m_Keys[i];
        // Alpha is mixed from the colour segment first and replaced below, in the same order as
        // Evaluate.
        out = Rgba(lerp(a.r, b.r, w), lerp(a.g, b.g, w), lerp(a.b, b.b, w), lerp(a.a, b.a, w));
    }
    if (g.m_NumAlphaKeys > 1 && segment(g.m_AlphaTimes, g.m_NumAlphaKeys, i, w))
        out.a = std::uint8_t(lerp(g.m_Keys[i - 1].a, g.m_Keys[i].a, w));
    return out;
}
} // namespace

TEST(Gradient, NewGradientIsWhiteToWhite)
{
    const Gradient g;
    EXPECT_EQ(g.m_NumColorKeys, 2);
    EXPECT_EQ(g.m_NumAlphaKeys, 2);
    EXPECT_EQ(g.m_Keys[0].GetUInt32(), 0xffffffffu);
    EXPECT_EQ(g.m_Keys[1].GetUInt32(), 0xffffffffu);
    for (int i = 2; i < 8; ++i)
    {
        EXPECT_EQ(g.m_Keys[i].GetUInt32(), 0u);
        EXPECT_EQ(g.m_ColorTimes[i], 0);
        EXPECT_EQ(g.m_AlphaTimes[i], 0);
    }
    EXPECT_EQ(g.m_ColorTimes[1], 65535);
    EXPECT_EQ(g.m_AlphaTimes[1], 65535);
    // Times outside the range and NaN must give a key's colour too.
    for (float t : {-1.0f, 0.0f, 0.3f, 0.5f, 1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(g.Evaluate(t).GetUInt32(), 0xffffffffu) << t;
}

TEST(Gradient, StoredTimes)
{
    struct Case
    {
        float time;
        std::uint16_t stored;
    };
    // Rounding is to nearest: 0.25 * 65535 is 16383.75 and is stored as 16384, and 0.5 gives
    // 32767.5, stored as 32768.
    const Case cases[] = {
        {0.0f, 0},     {1.0f, 65535},  {0.5f, 32768},        {-3.0f, 0},
        {7.0f, 65535}, {0.25f, 16384}, {1.0f / 65535.0f, 1}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Gradient::TimeToStored(c.time), c.stored) << c.time;
}

TEST(Gradient, RedToBlueAtHalfTime)
{
    const Gradient g = RedToBlue();
    // The stored time 32768 gives weight 128. Red falls by 128 to 127 while blue rises by only
    // 127, because both round down.
    EXPECT_EQ(g.Evaluate(0.5f), Rgba(127, 0, 127, 127));
    EXPECT_EQ(g.Evaluate(0.0f), Rgba(255, 0, 0, 255));
    EXPECT_EQ(g.Evaluate(1.0f), Rgba(0, 0, 255, 0));
}

TEST(Gradient, TimesOutsideTheKeysTakeTheEndKeys)
{
    const GradientColorKey colors[] = {{ColorRGBAf(0.2f, 0.4f, 0.6f), 0.25f}, {ColorRGBAf(1, 1, 0), 0.75f}};
    const GradientAlphaKey alphas[] = {{0.5f, 0.0f}, {1.0f, 1.0f}};
    Gradient g;
    g.SetKeys(colors, 2, alphas, 2);
    EXPECT_EQ(g.Evaluate(0.0f), Rgba(51, 102, 153, 128));
    // Colour is still clamped to its key at 0.25, but alpha already moves: weight 51 adds 127 * 51
    // / 256 = 25 to 128.
    EXPECT_EQ(g.Evaluate(0.2f), Rgba(51, 102, 153, 153));
    EXPECT_EQ(g.Evaluate(0.8f), Rgba(255, 255, 0, 229));
    EXPECT_EQ(g.Evaluate(1.0f), Rgba(255, 255, 0, 255));
}

TEST(Gradient, KeysAtOneTimeGiveTheEarlierColourThere)
{
    const GradientColorKey colors[] = {{ColorRGBAf(0, 0, 0), 0.0f},
                                       {ColorRGBAf(1, 0, 0), 0.5f},
                                       {ColorRGBAf(0, 1, 0), 0.5f},
                                       {ColorRGBAf(0, 0, 1), 1.0f}};
    Gradient g;
    g.SetColorKeys(colors, 4);
    // The segment ending at the first 0.5 key matches with weight 256, so red wins over green.
    EXPECT_EQ(g.Evaluate(0.5f), Rgba(255, 0, 0, 255));
    // Past the shared time the segment runs from green to blue. Its weight is 127, just short of
    // half, hence 128 and 126.
    EXPECT_EQ(g.Evaluate(0.75f), Rgba(0, 128, 126, 255));
}

TEST(Gradient, SetColorKeysRepairsShortListsAndTakesAtMostEight)
{
    Gradient g = RedToBlue();
    // No keys are read; entry 0 keeps its red, which the repair copies to entry 1. Alpha still
    // fades, hence 127 at half time.
    g.SetColorKeys(nullptr, 0);
    EXPECT_EQ(g.m_NumColorKeys, 2);
    EXPECT_EQ(g.m_ColorTimes[0], 0);
    EXPECT_EQ(g.m_ColorTimes[1], 65535);
    EXPECT_EQ(g.Evaluate(0.5f), Rgba(255, 0, 0, 127));

    const GradientColorKey one[] = {{ColorRGBAf(0, 1, 0), 0.3f}};
    g.SetColorKeys(one, 1);
    EXPECT_EQ(g.Evaluate(0.9f), Rgba(0, 255, 0, 25));

    GradientColorKey nine[9];
    for (int i = 0; i < 9; ++i)
        nine[i] = {ColorRGBAf(i / 8.0f, 0, 0), i / 8.0f};
    g.SetColorKeys(nine, 9);
    EXPECT_EQ(g.m_NumColorKeys, 8);
    EXPECT_EQ(g.m_ColorTimes[7], Gradient::TimeToStored(7 / 8.0f));
    // The ninth key is dropped, so time 1 clamps to the eighth, whose red is 7/8 of 255, rounded
    // to 223.
    EXPECT_EQ(g.Evaluate(1.0f).r, 223);
}

TEST(Gradient, SettersSortByTimeKeepingEqualTimesInOrder)
{
    const GradientColorKey colors[] = {{ColorRGBAf(1, 0, 0), 0.75f},
                                       {ColorRGBAf(0, 1, 0), 0.25f},
                                       {ColorRGBAf(0, 0, 1), 0.25f},
                                       {ColorRGBAf(1, 1, 1), 0.0f}};
    const GradientAlphaKey alphas[] = {{0.2f, 1.0f}, {0.6f, 0.5f}, {1.0f, 0.0f}};
    Gradient g;
    g.SetKeys(colors, 4, alphas, 3);
    EXPECT_EQ(g.m_ColorTimes[0], 0);
    EXPECT_EQ(g.m_ColorTimes[1], 16384);
    EXPECT_EQ(g.m_ColorTimes[2], 16384);
    EXPECT_EQ(g.m_ColorTimes[3], 49151);
    EXPECT_EQ(g.m_Keys[0].r, 255);
    // Green was given before blue at the same time and must still come first.
    EXPECT_EQ(g.m_Keys[1].g, 255);
    EXPECT_EQ(g.m_Keys[2].b, 255);
    EXPECT_EQ(g.m_Keys[3].r, 255);
    // White also has r = 255, so the zero green is what identifies this key as the red one.
    EXPECT_EQ(g.m_Keys[3].g, 0);
    // Alpha bytes travel with their alpha times, not with the colours.
    EXPECT_EQ(g.m_AlphaTimes[0], 0);
    EXPECT_EQ(g.m_Keys[0].a, 255);
    EXPECT_EQ(g.m_Keys[1].a, 153);
    EXPECT_EQ(g.m_Keys[2].a, 51);
}

TEST(Gradient, ValidationRepairsStoredCountsBelowTwo)
{
    Gradient g = RedToBlue();
    g.m_NumAlphaKeys = 1;
    // An odd time shows that the repair resets the time of the one remaining key as well.
    g.m_AlphaTimes[0] = 400;
    g.ValidateAlphaKeys();
    EXPECT_EQ(g.m_NumAlphaKeys, 2);
    EXPECT_EQ(g.m_AlphaTimes[0], 0);
    EXPECT_EQ(g.m_AlphaTimes[1], 65535);
    EXPECT_EQ(g.m_Keys[1].a, g.m_Keys[0].a);
    // Entry 1 also holds the blue colour key; repairing alpha must leave it alone.
    EXPECT_EQ(g.m_Keys[1].b, 255);

    g.m_NumColorKeys = 0;
    g.ValidateColorKeys();
    EXPECT_EQ(g.m_NumColorKeys, 2);
    // Both colour keys now hold entry 0's red, and the earlier repair made alpha 255 at both ends.
    EXPECT_EQ(g.Evaluate(0.7f), Rgba(255, 0, 0, 255));
}

// Counts above eight lie outside the format; evaluation reads only the eight stored keys.
TEST(Gradient, StoredCountsAboveEightReadOnlyEightKeys)
{
    GradientColorKey colors[8];
    GradientAlphaKey alphas[8];
    for (int i = 0; i < 8; ++i)
    {
        colors[i] = {ColorRGBAf(i / 7.0f, 1 - i / 7.0f, 0.5f), i / 7.0f};
        alphas[i] = {1 - i / 7.0f, i / 7.0f};
    }
    Gradient eight;
    eight.SetKeys(colors, 8, alphas, 8);
    Gradient huge = eight;
    // Written directly because SetKeys clamps its counts and could not produce these values.
    huge.m_NumColorKeys = 255;
    huge.m_NumAlphaKeys = 9;
    for (float t = 0.0f; t <= 1.0f; t += 0.01f)
        EXPECT_EQ(huge.Evaluate(t), eight.Evaluate(t)) << t;
    BakedGradient a, b;
    huge.Bake(a);
    eight.Bake(b);
    EXPECT_EQ(a.m_SampleCount, b.m_SampleCount);
}

// Stored data is not re-sorted; the unsigned weight arithmetic wraps to 0
// there, giving the first key's colour rather than garbage.
TEST(Gradient, UnsortedStoredTimesStayWithinTheKeys)
{
    Gradient g = RedToBlue();
    g.m_ColorTimes[0] = 40000;
    g.m_ColorTimes[1] = 10000;
    // The time clamps to 10000. Both the difference and the range wrap to 2^32 - 30000;
    // multiplying the difference by 65536 wraps again to a smaller number than the range, so the
    // quotient is 0. Alpha has its own sorted times and is unaffected.
    EXPECT_EQ(g.Evaluate(0.5f), Rgba(255, 0, 0, 127));
}

TEST(Gradient, EvaluationMatchesAnIndependentReference)
{
    // The fixed seed makes a failing trial repeatable.
    std::mt19937 rng(7);
    // The wide range also draws times before 0 and after 1, to cover clamping.
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), wide(-0.2f, 1.2f);
    // Counts of 0 and 1 are included, so the repaired lists are compared as well.
    std::uniform_int_distribution<int> count(0, 8);
    for (int trial = 0; trial < 200; ++trial)
    {
        GradientColorKey colors[8];
        GradientAlphaKey alphas[8];
        for (int i = 0; i < 8; ++i)
        {
            // Key times are drawn in no order, so the setters must sort them before the reference
            // can walk the segments.
            colors[i] = {ColorRGBAf(unit(rng), unit(rng), unit(rng)), unit(rng)};
            alphas[i] = {unit(rng), unit(rng)};
        }
        Gradient g;
        g.SetKeys(colors, count(rng), alphas, count(rng));
        for (int k = 0; k < 50; ++k)
        {
            const float t = wide(rng);
            EXPECT_EQ(g.Evaluate(t), ReferenceEvaluate(g, t)) << "trial " << trial << " t " << t;
        }
    }
}

TEST(Gradient, BakeOfTheDefaultGradient)
{
    BakedGradient baked;
    Gradient().Bake(baked);
    EXPECT_EQ(baked.m_SampleCount, 2u);
    EXPECT_EQ(baked.m_Times[0], 0u);
    EXPECT_EQ(baked.m_Times[1], 65535u);
    EXPECT_EQ(baked.m_Colors[0], 0xffffffffu);
    EXPECT_EQ(baked.m_Colors[1], 0xffffffffu);
    // 16777216 / 65535 is 256 in integers, plus 1.
    EXPECT_EQ(baked.m_Factors[1], 257u);
}

TEST(Gradient, BakeMergesAndSortsColourAndAlphaTimes)
{
    const GradientColorKey colors[] = {
        {ColorRGBAf(1, 0, 0), 0.0f}, {ColorRGBAf(0, 1, 0), 0.5f}, {ColorRGBAf(0, 0, 1), 1.0f}};
    const GradientAlphaKey alphas[] = {{1.0f, 0.0f}, {0.0f, 0.25f}, {1.0f, 1.0f}};
    Gradient g;
    g.SetKeys(colors, 3, alphas, 3);
    BakedGradient baked;
    g.Bake(baked);
    // Six key times, of which 0 and 65535 occur in both lists, leave four.
    ASSERT_EQ(baked.m_SampleCount, 4u);
    const std::uint32_t times[] = {0, 16384, 32768, 65535};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(baked.m_Times[k], times[k]);
        EXPECT_EQ(baked.m_Colors[k], g.Evaluate(times[k] / 65535.0f).GetUInt32());
    }
    EXPECT_EQ(baked.m_Factors[1], 16777216u / 16384u + 1u);
    EXPECT_EQ(baked.m_Factors[2], 16777216u / 16384u + 1u);
    EXPECT_EQ(baked.m_Factors[3], 16777216u / 32767u + 1u);
    // A quarter of the way is halfway from red to green, so both are 127; alpha has its zero key
    // exactly there.
    EXPECT_EQ(baked.m_Colors[1], Rgba(127, 127, 0, 0).GetUInt32());
}
