/*
 * Checks the particle random streams against a reference Xorshift: the seeding of Rand first, then
 * its draws, then the closed form with the float, byte and three-float readers built on it, and
 * last the rotation sign. Values are compared for exact equality, floats included, so one changed
 * bit in a stream fails here.
 */
#include "Runtime/Particles/ParticleRandom.h"

#include "Runtime/Particles/ParticleTestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using namespace ParticleTesting;

TEST(ParticleRandomTest, SeedingMatchesTheClosedForm)
{
    for (uint32_t s : {0u, 1u, 7u, 0x80000000u, 0xFFFFFFFFu, 123456789u})
    {
        const Rand r(s);
        const Xorshift e(s);
        EXPECT_EQ(r.x, e.x);
        EXPECT_EQ(r.y, e.y);
        EXPECT_EQ(r.z, e.z);
        EXPECT_EQ(r.w, e.w);
    }
    // With seed 0, w equals 1900727103, the constant GetParticleRandomValue adds, since its
    // product term is then 0.
    const Rand zero;
    EXPECT_EQ(zero.y, 1u);
    EXPECT_EQ(zero.z, 0x6C078966u);
    EXPECT_EQ(zero.w, 0x714ACB3Fu);
}

TEST(ParticleRandomTest, DrawsMatchTheXorshiftSequence)
{
    // Each branch must take exactly one draw from r; a reader that took two would shift the later
    // comparisons.
    Rand r(4242);
    Xorshift e(4242);
    for (int i = 0; i < 100; ++i)
    {
        const uint32_t v = e.Next();
        if (i % 3 == 0)
            EXPECT_EQ(r.Get(), v);
        else if (i % 3 == 1)
            EXPECT_EQ(r.GetFloat(), FloatOf(v));
        else
            EXPECT_EQ(Rand::GetByteFromInt(r.Get()), uint8_t((v >> 15) & 0xFF));
    }
    // The float comes from the low 23 bits and its range includes 1; the byte is bits 15 to 22.
    EXPECT_EQ(Rand::GetFloatFromInt(0x7FFFFFu), 1.0f);
    EXPECT_EQ(Rand::GetFloatFromInt(0xFF800000u), 0.0f);
    EXPECT_EQ(Rand::GetByteFromInt(0x007F8000u), 0xFF);
    EXPECT_EQ(Rand::GetByteFromInt(0xFF807FFFu), 0x00);
}

TEST(ParticleRandomTest, StreamsAreTheFirstValuesOfTheOffsetSeed)
{
    const uint32_t offsets[] = {kParticleRandomStartSpeed,
                                kParticleRandomRotationSign,
                                kParticleRandomColorOverLifetime,
                                kParticleRandomColorBySpeed,
                                kParticleRandomForce,
                                kParticleRandomClampVelocity,
                                kParticleRandomInheritVelocity,
                                kParticleRandomRotationOverLifetime,
                                kParticleRandomRotationBySpeed,
                                kParticleRandomMeshChoice};
    // The same bits as a signed number: 0x96AA4DE3 is 2527743459, and less 2^32 that is
    // -1767223837.
    EXPECT_EQ(kParticleRandomStartSpeed, uint32_t(-1767223837));
    EXPECT_EQ(kParticleRandomRotationBySpeed, uint32_t(-557535583));
    // The last seed makes seed + k wrap past 2^32 for these offsets.
    for (uint32_t seed : {0u, 5u, 0xDEADBEEFu, 0xFFFFFFF0u})
        for (uint32_t k : offsets)
        {
            Xorshift e(seed + k);
            const uint32_t first = e.Next();
            EXPECT_EQ(GetParticleRandomValue(seed, k), first);
            EXPECT_EQ(GetParticleRandomFloat(seed, k), FloatOf(first));
            EXPECT_EQ(GetParticleRandomByte(seed, k), uint8_t((first >> 15) & 0xFF));
            float three[3];
            GetParticleRandomFloat3(seed, k, three);
            EXPECT_EQ(three[0], FloatOf(first));
            EXPECT_EQ(three[1], FloatOf(e.Next()));
            EXPECT_EQ(three[2], FloatOf(e.Next()));
            // The same particle gets the same value every frame.
            EXPECT_EQ(GetParticleRandomValue(seed, k), first);
        }
}

TEST(ParticleRandomTest, RotationSignComparesTheDrawWithTheThreshold)
{
    int negatives = 0;
    for (uint32_t seed = 0; seed < 1000; ++seed)
    {
        const float r = GetParticleRandomFloat(seed, kParticleRandomRotationSign);
        // At 0 only a draw of exactly 0 gives -1; at 1 no draw is greater, so the sign is -1.
        EXPECT_EQ(GetParticleRotationSign(seed, 0.0f), r > 0.0f ? 1.0f : -1.0f);
        EXPECT_EQ(GetParticleRotationSign(seed, 1.0f), -1.0f);
        negatives += GetParticleRotationSign(seed, 0.5f) < 0.0f;
    }
    EXPECT_GT(negatives, 400);
    EXPECT_LT(negatives, 600);
}
} // namespace
