#include "Runtime/ScriptBindings/MathBindings.h"
#include "Runtime/ScriptBindings/TimeRandomBindings.h"

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/GradientNoise.h"
#include "Runtime/Core/Utilities/Rand.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace
{
// The generator written out again: four words, xorshift with 11, 19, 8.
struct ReferenceXorshift
{
    uint32_t x, y, z, w;
    explicit ReferenceXorshift(uint32_t s)
    {
        x = s;
        y = uint32_t(uint64_t(1812433253) * x + 1);
        z = uint32_t(uint64_t(1812433253) * y + 1);
        w = uint32_t(uint64_t(1812433253) * z + 1);
    }
    uint32_t Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
};

float Bits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}
} // namespace

TEST(RandomBindings, SeedZeroGivesTheStateOfTheFormula)
{
    RandomICalls::set_seed(0);
    EXPECT_EQ(RandomICalls::get_seed(), 0);
    ReferenceXorshift reference(0);
    EXPECT_EQ(reference.z, 1812433254u);
    EXPECT_EQ(reference.w, 1900727103u);
    RandomICalls::get_value();
    EXPECT_NE(RandomICalls::get_seed(), 0) << "the seed read back after a draw is the first state word";
}

TEST(RandomBindings, AFixedSeedGivesTheReferenceSequence)
{
    RandomICalls::set_seed(12345);
    ReferenceXorshift reference(12345);
    const float scale = Bits(0x34000001u);
    for (int i = 0; i < 16; ++i)
    {
        const float t = float(reference.Next() & 0x7FFFFFu) * scale;
        EXPECT_EQ(RandomICalls::Range(-3.0f, 7.0f), t * -3.0f + (1.0f - t) * 7.0f) << i;
    }
}

TEST(RandomBindings, TheUnitFloatOfTheTopMantissaIsExactlyOne)
{
    EXPECT_EQ(Rand::GetFloatFromInt(0x7FFFFFu), 1.0f);
    EXPECT_EQ(Rand::GetFloatFromInt(0), 0.0f);
    EXPECT_EQ(Rand::GetFloatFromInt(0xFF800000u), 0.0f);
}

TEST(RandomBindings, RangeIntFollowsUnsignedModuloBothWays)
{
    struct Case
    {
        int seed, min, max;
    };
    const Case cases[] = {{1, 0, 10}, {2, -5, 5}, {3, 5, 1}, {4, INT32_MIN, INT32_MAX}, {5, 100, -100}};
    for (const Case& c : cases)
    {
        RandomICalls::set_seed(c.seed);
        ReferenceXorshift reference(uint32_t(c.seed));
        const uint32_t draw = reference.Next();
        const int expected = c.min < c.max ? int(uint32_t(c.min) + draw % (uint32_t(c.max) - uint32_t(c.min)))
                                            : int(uint32_t(c.min) - draw % (uint32_t(c.min) - uint32_t(c.max)));
        EXPECT_EQ(RandomICalls::RandomRangeInt(c.min, c.max), expected) << c.min << " " << c.max;
    }
    RandomICalls::set_seed(9);
    EXPECT_EQ(RandomICalls::RandomRangeInt(3, 3), 3);
    EXPECT_EQ(RandomICalls::get_seed(), 9) << "equal ends draw nothing";
}

TEST(RandomBindings, OnUnitSphereHasLengthOne)
{
    RandomICalls::set_seed(77);
    for (int i = 0; i < 32; ++i)
    {
        Vector3f v;
        RandomICalls::INTERNAL_get_onUnitSphere(&v);
        EXPECT_NEAR(Magnitude(v), 1.0f, 1e-5f);
    }
}

TEST(MathfBindings, HalfFloatsAreTruncatedAndPowersOfTwoRoundHalfwayUp)
{
    EXPECT_EQ(MathICalls::Mathf_FloatToHalf(65535.0f), 0x7BFF);
    EXPECT_EQ(MathICalls::Mathf_FloatToHalf(65536.0f), 0x7C00);
    EXPECT_EQ(MathICalls::Mathf_HalfToFloat(0x0001), Bits(0x33800000u));
    const std::pair<int, int> closest[] = {{0, 0}, {1, 1}, {3, 4}, {5, 4}, {6, 8}, {12, 16}, {100, 128}, {96, 128}};
    for (const auto& c : closest)
        EXPECT_EQ(MathICalls::Mathf_ClosestPowerOfTwo(c.first), c.second) << c.first;
    EXPECT_EQ(MathICalls::Mathf_NextPowerOfTwo(0), 0);
    EXPECT_EQ(MathICalls::Mathf_NextPowerOfTwo(-5), 0);
    EXPECT_TRUE(MathICalls::Mathf_IsPowerOfTwo(0));
    EXPECT_FALSE(MathICalls::Mathf_IsPowerOfTwo(6));
    EXPECT_EQ(MathICalls::Mathf_GammaToLinearSpace(-0.5f), -0.5f / 12.92f);
    EXPECT_EQ(MathICalls::Mathf_GammaToLinearSpace(1.0f), 1.0f);
}

TEST(GradientNoise, ZeroAtWholeNumbersSymmetricAndPeriodic)
{
    for (int x = -3; x <= 300; x += 7)
        for (int y = -2; y <= 4; ++y)
            EXPECT_EQ(PerlinNoise2D(float(x), float(y)), 0.0f) << x << "," << y;
    const float points[][2] = {{0.3f, 0.7f}, {12.25f, 3.5f}, {100.1f, 0.9f}};
    for (const auto& p : points)
    {
        const float n = PerlinNoise2D(p[0], p[1]);
        EXPECT_EQ(PerlinNoise2D(-p[0], p[1]), n);
        EXPECT_EQ(PerlinNoise2D(p[0], -p[1]), n);
        EXPECT_NEAR(PerlinNoise2D(p[0] + 256.0f, p[1]), n, 1e-4f);
        EXPECT_LE(std::abs(n), 1.5f);
    }
    EXPECT_EQ(MathICalls::Mathf_PerlinNoise(0.0f, 0.0f), 0.69f / 1.483f);
    EXPECT_FALSE(PerlinNoise2D(1e20f, 3.5f) != PerlinNoise2D(1e20f, 3.5f)) << "huge arguments give a number";
}

TEST(GradientNoise, RangedRandomDrawsOnceBetweenTheValues)
{
    Rand rand(5);
    Rand copy(5);
    EXPECT_EQ(RangedRandom(rand, 2.0f, 2.0f), 2.0f);
    copy.Get();
    EXPECT_EQ(rand.x, copy.x) << "one draw even for equal values";
    const float r = Rand(6).GetFloat();
    Rand six(6);
    EXPECT_EQ(RangedRandom(six, 10.0f, 20.0f), (1.0f - r) * 20.0f + r * 10.0f);
}

TEST(AnimationCurveBindings, WrapModesMapBetweenScriptAndCurveCodes)
{
    AnimationCurveTpl<float> curve;
    // A managed handle: the native curve's address in its first field.
    alignas(void*) unsigned char handle[3 * sizeof(void*)] = {};
    void* pointer = &curve;
    std::memcpy(handle + 2 * sizeof(void*), &pointer, sizeof(pointer));
    ScriptingObjectPtr self = reinterpret_cast<ScriptingObjectPtr>(handle);
    EXPECT_EQ(MathICalls::AnimationCurve_get_preWrapMode(self), 8);
    EXPECT_EQ(MathICalls::AnimationCurve_get_postWrapMode(self), 8);
    const std::pair<int, int> modes[] = {{2, 2}, {1, 8}, {4, 4}, {0, 0}, {8, 8}, {77, 8}};
    for (const auto& m : modes)
    {
        MathICalls::AnimationCurve_set_postWrapMode(self, m.first);
        EXPECT_EQ(MathICalls::AnimationCurve_get_postWrapMode(self), m.second) << m.first;
    }
}
