// Velocity over lifetime: the variants, the space rule, per-axis randomness
// and the procedural offset, against values worked out in the test.
#include "Runtime/Particles/VelocityModule.h"

#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleTestHelpers.h"

#include <gtest/gtest.h>

namespace
{
using namespace ParticleTesting;

void SetTwoConstants(MinMaxCurve& c, float lo, float hi)
{
    SetCurveKeys(c.minCurve, {{0.0f, lo}, {1.0f, lo}});
    SetCurveKeys(c.maxCurve, {{0.0f, hi}, {1.0f, hi}});
    c.SetState(kMMCTwoConstants);
}

TEST(VelocityModuleTest, ConstantCurvesSetTheAnimatedVelocityAfterTheClear)
{
    ParticleArrays p;
    FillParticles(p, 5);
    VelocityModule m;
    m.x.SetScalar(0.0f);
    m.y.SetScalar(1.0f);
    m.z.SetScalar(0.0f);
    ParticleMainSettings settings;
    ParticleSystemState state;
    m.Update(settings, state, p, 0, 5);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(p.animatedVelocity[i], Vector3f(0, 1, 0));
}

// World simulation, local curves, the emitter turned 90 degrees about Y so
// that its local X axis lies along world Z: a constant x of 1 adds world Z.
TEST(VelocityModuleTest, LocalCurvesOnAWorldSystemTurnWithTheEmitter)
{
    ParticleMainSettings settings;
    settings.moveWithTransform = false;
    ParticleSystemState state;
    SetFrame(state, Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(-1, 0, 0));
    VelocityModule m;
    m.x.SetScalar(1.0f);
    m.y.SetScalar(0.0f);
    m.z.SetScalar(0.0f);
    ParticleArrays p;
    FillParticles(p, 1);
    m.Update(settings, state, p, 0, 1);
    ExpectVec(p.animatedVelocity[0], Vector3f(0, 0, 1));
    // The same curves in world space on a world system: unchanged.
    m.inWorldSpace = true;
    p.animatedVelocity[0] = Vector3f(0, 0, 0);
    m.Update(settings, state, p, 0, 1);
    ExpectVec(p.animatedVelocity[0], Vector3f(1, 0, 0));
}

// x between the constants 1 and 3 keeps its own random value per particle
// when y is a plain curve: the axis is not pushed to its maximum.
TEST(VelocityModuleTest, ARandomAxisStaysRandomBesideAPlainCurve)
{
    for (int16_t yMode : {int16_t(kMMCTwoConstants), int16_t(kMMCCurve)})
    {
        SCOPED_TRACE(yMode);
        VelocityModule m;
        SetTwoConstants(m.x, 1.0f, 3.0f);
        SetTwoConstants(m.z, 0.0f, 0.0f);
        if (yMode == kMMCCurve)
            m.y.SetState(kMMCCurve);
        else
            SetTwoConstants(m.y, 0.0f, 0.0f);
        ASSERT_TRUE(m.x.isOptimized && m.y.isOptimized && m.z.isOptimized);
        ParticleArrays p;
        FillParticles(p, 50);
        ParticleMainSettings settings;
        ParticleSystemState state;
        m.Update(settings, state, p, 0, 50);
        for (size_t i = 0; i < 50; ++i)
        {
            float r[3];
            Rand g(p.seed[i] + 0xE0FBD834u);
            r[0] = g.GetFloat();
            EXPECT_NEAR(p.animatedVelocity[i].x, 1.0f + 2.0f * r[0], 1e-5f) << i;
        }
    }
}

// Start lifetime 2 at normalized age 0.5 with a constant x of 4: offset
// 4·0.5·2 = 4.
TEST(VelocityModuleTest, TheProceduralPassAddsTheIntegralTimesTheLifetime)
{
    VelocityModule m;
    m.x.SetScalar(4.0f);
    m.y.SetScalar(0.0f);
    m.z.SetScalar(0.0f);
    ParticleArrays p;
    FillParticles(p, 1);
    p.position[0] = Vector3f(0, 0, 0);
    p.invStartLifetime[0] = 0.5f;
    p.agePercent[0] = 50.0f;
    ParticleMainSettings settings;
    ParticleSystemState state;
    m.UpdateProcedural(settings, state, p);
    ExpectVec(p.position[0], Vector3f(4, 0, 0));
    ExpectVec(p.animatedVelocity[0], Vector3f(4, 0, 0));

    // The bounds of a lifetime of 3: the integral of 4 over 0..1 is 4.
    MinMaxAABB box;
    Matrix4x4f identity;
    identity.SetIdentity();
    m.CalculateProceduralBounds(box, identity, 3.0f);
    ExpectVec(box.m_Min, Vector3f(0, 0, 0));
    ExpectVec(box.m_Max, Vector3f(12, 0, 0));
}
} // namespace
