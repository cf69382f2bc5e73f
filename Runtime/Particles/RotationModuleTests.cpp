/*
 * Runs the rotation modules on small hand-filled arrays, without a whole particle system.
 * FillParticles gives fixed seeds, so the tests can work out the expected sign and blend of each
 * particle again and compare them with the columns.
 */
#include "Runtime/Particles/RotationModule.h"

#include "Runtime/Particles/InitialModule.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleTestHelpers.h"
#include "Runtime/Serialization/Transfer/TransferRoundTripForTests.h"

#include <gtest/gtest.h>

namespace
{
using namespace ParticleTesting;

TEST(RotationModuleTest, ConstantSpinIsRebuiltEveryStepWithTheSign)
{
    RotationModule r;
    r.SetEnabled(true);
    r.curve.SetScalar(2.0f);
    InitialModule initial;
    ParticleMainSettings settings;
    ParticleSystemState state;
    ParticleArrays p;
    FillParticles(p, 20);
    p.EnableAngularVelocity();
    for (float randomize : {0.0f, 0.5f, 1.0f})
        for (int step = 0; step < 3; ++step)
        {
            // Puts the angular velocity back to its base before the module adds to it. Without
            // this call the value would grow to 4 and 6 in the second and third step instead of
            // staying at 2.
            initial.Update(settings, state, p, 0, 20, 0.02f, true);
            r.Update(settings, state, p, randomize, 0, 20);
            for (size_t i = 0; i < 20; ++i)
                EXPECT_EQ(p.angularVelocityZ[i], 2.0f * GetParticleRotationSign(p.seed[i], randomize));
        }
    // The columns still hold the last round, with randomize at 1, where the sign is negative for
    // each of these seeds.
    for (size_t i = 0; i < 20; ++i)
        EXPECT_EQ(p.angularVelocityZ[i], -2.0f);
}

TEST(RotationModuleTest, SeparateAxesAndBySpeedAddUp)
{
    RotationModule r;
    r.separateAxes = true;
    r.x.SetScalar(1.0f);
    r.y.SetScalar(-1.0f);
    r.curve.SetScalar(0.5f);
    RotationBySpeedModule s;
    // The speeds set below are 0, 4, 8, 12 and 16, so the last two lie beyond the range. The
    // curves are flat, which keeps the expected value free of the curve time.
    s.range = Vector2f(0, 10);
    SetCurveKeys(s.curve.minCurve, {{0.0f, 1.0f}, {1.0f, 1.0f}});
    SetCurveKeys(s.curve.maxCurve, {{0.0f, 3.0f}, {1.0f, 3.0f}});
    s.curve.SetState(kMMCTwoConstants);
    ParticleMainSettings settings;
    ParticleSystemState state;
    ParticleArrays p;
    FillParticles(p, 5);
    p.Enable3DRotation();
    p.EnableAngularVelocity();
    for (size_t i = 0; i < 5; ++i)
        p.velocity[i] = Vector3f(float(i) * 4, 0, 0);
    r.Update(settings, state, p, 0.3f, 0, 5);
    // Leaves separateAxes off, so this module adds to z alone and x and y keep the first module's
    // values.
    s.Update(settings, state, p, 0.3f, 0, 5);
    for (size_t i = 0; i < 5; ++i)
    {
        const float sign = GetParticleRotationSign(p.seed[i], 0.3f);
        // Repeats the draw with the helper generator instead of GetParticleRandomFloat, so a
        // change in that function shows up here.
        Xorshift e(p.seed[i] + 0xDEC4AEA1u);
        const float rs = FloatOf(e.Next());
        EXPECT_FLOAT_EQ(p.angularVelocityX[i], sign);
        EXPECT_FLOAT_EQ(p.angularVelocityY[i], -sign);
        // 0.5 comes from the first module; the second gives a value between its constants 1 and 3,
        // which is 1 + 2 · rs. Both carry the same sign.
        EXPECT_NEAR(p.angularVelocityZ[i], 0.5f * sign + (1.0f + 2.0f * rs) * sign, 1e-5f) << i;
    }
}

TEST(RotationModuleTest, WithoutAngularVelocityColumnsNothingHappens)
{
    RotationModule r;
    r.curve.SetScalar(2.0f);
    ParticleMainSettings settings;
    ParticleSystemState state;
    ParticleArrays p;
    // EnableAngularVelocity is left out on purpose: Update must return before it touches the empty
    // columns.
    FillParticles(p, 3);
    r.Update(settings, state, p, 0.0f, 0, 3);
    EXPECT_TRUE(p.angularVelocityZ.empty());
}

TEST(RotationModuleTest, ProceduralFormAddsTheTurnSinceBirth)
{
    RotationModule r;
    r.curve.SetScalar(2.0f);
    ParticleSystemState state;
    ParticleArrays p;
    FillParticles(p, 3);
    for (size_t i = 0; i < 3; ++i)
    {
        // An inverse of 0.5 is a lifetime of 2 s, and 50 percent of it is 1 s, so a spin of 2 has
        // turned the particle by 2.
        p.invStartLifetime[i] = 0.5f;
        p.agePercent[i] = 50.0f;
    }
    r.UpdateProcedural(state, p, 0.5f);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(p.rotationZ[i], 2.0f * GetParticleRotationSign(p.seed[i], 0.5f), 1e-5f);
}

TEST(RotationBySpeedModuleTest, RangeIsKeptOpen)
{
    RotationBySpeedModule s;
    s.range = Vector2f(5, 5);
    // The write keeps (5, 5) as it is; the read below widens the range.
    dynamic_array<uint8_t> bytes = TransferTesting::WriteField<false>(s);
    RotationBySpeedModule read;
    TransferTesting::ReadField<false>(bytes, read);
    EXPECT_EQ(read.range.x, 5.0f);
    EXPECT_FLOAT_EQ(read.range.y, 5.001f);
}
} // namespace
