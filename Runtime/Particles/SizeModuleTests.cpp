// Size over lifetime and by speed against values worked out in the test,
// and the per-particle random value written out from its definition.
#include "Runtime/Particles/SizeModule.h"

#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleTestHelpers.h"
#include "Runtime/Serialization/Transfer/TransferRoundTripForTests.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace ParticleTesting;

// x = seed + offset, the state by the multiplier, one output.
float Random01(uint32_t seed, uint32_t offset)
{
    // Unsigned arithmetic wraps modulo 2^32 here and in the multiplications below, which the
    // generator relies on.
    const uint32_t x = seed + offset;
    // The first output of this xorshift generator uses only x and w; y and z are just steps on the
    // way to w.
    const uint32_t y = x * 1812433253u + 1u, z = y * 1812433253u + 1u, w = z * 1812433253u + 1u;
    (void)y;
    (void)z;
    const uint32_t t = x ^ (x << 11);
    const uint32_t r = w ^ (w >> 19) ^ t ^ (t >> 8);
    return FloatOf(r);
}

TEST(ParticleRandom01Test, MatchesItsDefinitionForEveryModuleOffset)
{
    // The comparison is exact, since both sides should reach the same bits before the conversion
    // to float.
    for (uint32_t offset : {0x8D2C8431u, 0xF3857F6Fu, 0x13740583u, 0xAF502044u, 0xE0FBD834u})
        for (uint32_t seed = 0; seed < 2000; seed += 7)
            ASSERT_EQ(GetParticleRandomFloat(seed, offset), Random01(seed, offset)) << seed;
}

// Each size starts at 2, so a result is twice the factor, and a particle that Update missed would
// show up as 2.
std::vector<float> Sizes(const SizeModule& m, ParticleArrays& p)
{
    std::vector<float> s(p.array_size(), 2.0f);
    m.Update(p, s.data(), 0, s.size());
    return s;
}

TEST(SizeModuleTest, TheCurveScalesTheDrawnSizeAndNegativeValuesHideTheParticle)
{
    ParticleArrays p;
    FillParticles(p, 3);
    p.agePercent[0] = 0.0f;
    p.agePercent[1] = 50.0f;
    p.agePercent[2] = 100.0f;
    SizeModule m;
    m.SetEnabled(true);
    // Flat ends from 1 down to -1: 1, 0 and -1 (drawn as 0) times 2.
    SetCurveKeys(m.curve.maxCurve, {{0.0f, 1.0f}, {1.0f, -1.0f}});
    m.curve.SetState(kMMCCurve);
    const std::vector<float> s = Sizes(m, p);
    EXPECT_NEAR(s[0], 2.0f, 1e-5f);
    EXPECT_NEAR(s[1], 0.0f, 1e-5f);
    // Exact, unlike the check above: the factor -1 is replaced by 0 before the multiplication, so
    // no rounding of the curve is left.
    EXPECT_EQ(s[2], 0.0f);
    // The stored sizes stay.
    EXPECT_EQ(p.size[1], 1.0f);

    // A scalar curve takes its own path in MultiplySizes, so the cut at 0 is checked there too.
    // The module is not enabled here, and Update still writes the sizes.
    for (float scalar : {0.0f, -3.0f})
    {
        SizeModule c;
        c.curve.SetScalar(scalar);
        for (float v : Sizes(c, p))
            EXPECT_EQ(v, 0.0f);
    }
}

TEST(SizeModuleTest, TwoConstantsGiveEachSeedItsOwnFixedFactor)
{
    ParticleArrays p;
    FillParticles(p, 4);
    // Particles 0 and 3 now share a seed but not an index, so equal factors show that the draw
    // follows the seed.
    p.seed[3] = p.seed[0];
    SizeModule m;
    SetCurveKeys(m.curve.minCurve, {{0.0f, 1.0f}, {1.0f, 1.0f}});
    SetCurveKeys(m.curve.maxCurve, {{0.0f, 3.0f}, {1.0f, 3.0f}});
    m.curve.SetState(kMMCTwoConstants);
    const std::vector<float> a = Sizes(m, p);
    // Two constants ignore the curve time, so a new age must not change the factor.
    p.agePercent[0] = 80.0f; // a later frame
    const std::vector<float> b = Sizes(m, p);
    for (size_t i = 0; i < 4; ++i)
    {
        // The offset is written as a literal, so a change to the module's constant makes this test
        // fail.
        const float r = Random01(p.seed[i], 0x8D2C8431u);
        // For r = 0.25 the factor is 0.75 * 1 + 0.25 * 3 = 1.5, which makes the size 3.
        EXPECT_NEAR(a[i], 2.0f * ((1.0f - r) * 1.0f + r * 3.0f), 1e-5f);
    }
    EXPECT_EQ(a[0], a[3]);
    EXPECT_EQ(a[0], b[0]);
}

TEST(SizeModuleTest, AScriptRecordWithNoStartLifetimeUsesAgeZero)
{
    SizeModule m;
    SetCurveKeys(m.curve.maxCurve, {{0.0f, 0.5f}, {1.0f, 4.0f}});
    m.curve.SetState(kMMCCurve);
    ParticleSystemParticle record{};
    record.startLifetime = 0.0f;
    // With a plain division the age would be (0 - 3) / 0. Age 0 reads the first key instead, and 2
    // * 0.5 = 1.
    record.lifetime = 3.0f;
    float size = 2.0f;
    m.ApplyToParticle(record, size);
    EXPECT_NEAR(size, 1.0f, 1e-5f);
    // The age is (4 - 0) / 4 = 1, the last key, so the size is 2 * 4 = 8.
    record.startLifetime = 4.0f;
    record.lifetime = 0.0f; // at its end
    size = 2.0f;
    m.ApplyToParticle(record, size);
    EXPECT_NEAR(size, 8.0f, 1e-4f);
}

// Range (2, 2) becomes (1.999, 2): speed 1 maps to 0, speed 3 to 1, and a
// particle at rest is clamped to 0.
TEST(SizeBySpeedModuleTest, SpeedsMapIntoTheCheckedRange)
{
    SizeBySpeedModule m;
    m.range = Vector2f(2.0f, 2.0f);
    // Writing range directly skips the check that Transfer makes on reading, so the test calls it;
    // min(2, 2 - 0.001) gives 1.999.
    m.CheckConsistency();
    EXPECT_FLOAT_EQ(m.range.x, 1.999f);
    SetCurveKeys(m.curve.maxCurve, {{0.0f, 1.0f}, {1.0f, 5.0f}});
    m.curve.SetState(kMMCCurve);
    ParticleArrays p;
    FillParticles(p, 3);
    p.velocity[0] = Vector3f(0, 1, 0);
    p.velocity[1] = Vector3f(0, 2, 0);
    p.animatedVelocity[1] = Vector3f(1, 0, 0); // total speed sqrt(5) > 2
    p.velocity[2] = Vector3f(0, 0, 0);
    // Starting from 1, each result is the factor itself.
    std::vector<float> s(3, 1.0f);
    m.Update(p, s.data(), 0, 3);
    EXPECT_NEAR(s[0], 1.0f, 1e-5f);
    EXPECT_NEAR(s[1], 5.0f, 1e-4f);
    EXPECT_NEAR(s[2], 1.0f, 1e-5f);

    // The single-record path must agree with Update: speed 3 lies above the range, so its time is
    // clamped to 1 and the factor is 5.
    ParticleSystemParticle record{};
    record.velocity = Vector3f(3, 0, 0);
    float size = 1.0f;
    m.ApplyToParticle(record, size);
    EXPECT_NEAR(size, 5.0f, 1e-4f);
}

using namespace TransferTesting;

TEST(SizeBySpeedModuleTest, AReadRangeIsChecked)
{
    SizeBySpeedModule m;
    m.SetEnabled(true);
    // The reversed range is written as it stands, because Transfer checks only when reading. The
    // read then lowers x to min(5, 1 - 0.001) = 0.999 and leaves y alone.
    m.range = Vector2f(5.0f, 1.0f);
    dynamic_array<uint8_t> bytes = WriteField<false>(m);
    SizeBySpeedModule read;
    EXPECT_FALSE(ReadField<false>(bytes, read).outOfBounds);
    EXPECT_TRUE(read.GetEnabled());
    EXPECT_FLOAT_EQ(read.range.x, 0.999f);
    EXPECT_EQ(read.range.y, 1.0f);
}
} // namespace
