/*
 * Checks how particles pick up emitter velocity and wind by calling the module methods directly on
 * small hand-filled arrays. Each test sets up settings, system state and particles, runs
 * ApplyAtBirth or Update over an index range, then compares velocity (lasting change) or
 * animatedVelocity (per-step contribution) with numbers worked out by hand. The wind tests put
 * zone records straight into the state, so no wind manager takes part.
 */
#include "Runtime/Particles/InheritVelocityModule.h"

#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace ParticleTesting;

ParticleMainSettings WorldSpace()
{
    ParticleMainSettings s;
    s.moveWithTransform = false;
    return s;
}

TEST(InheritVelocityModuleTest, ConstantShareIsInheritedAtBirthOnly)
{
    InheritVelocityModule m;
    m.SetEnabled(true);
    m.m_Curve.SetScalar(0.5f);
    ParticleSystemState state;
    state.emitterVelocity = Vector3f(4, 0, 0);
    ParticleArrays p;
    FillParticles(p, 3);
    // The range 1..2 leaves particle 0 untouched; particle 1 gains 0.5 * 4 = 2 on x.
    m.ApplyAtBirth(WorldSpace(), p, 1, 3, 0.0f, state.emitterVelocity);
    ExpectVec(p.velocity[0], Vector3f(0, 0, 0));
    ExpectVec(p.velocity[1], Vector3f(2, 0, 0));
    m.Update(WorldSpace(), state, p, 0, 3);
    ExpectVec(p.animatedVelocity[1], Vector3f(0, 0, 0));
    // A constant share is settled at birth, so no per-particle record of the emitter velocity has
    // to be kept.
    EXPECT_FALSE(m.NeedsEmitterVelocity());
}

TEST(InheritVelocityModuleTest, CurrentVelocityIsInheritedEveryStepInWorldSpace)
{
    InheritVelocityModule m;
    m.SetEnabled(true);
    m.m_Mode = InheritVelocityModule::kModeCurrent;
    SetCurveKeys(m.m_Curve.maxCurve, {{0.0f, 0.0f}, {1.0f, 2.0f}});
    m.m_Curve.SetState(kMMCCurve);
    ParticleSystemState state;
    state.emitterVelocity = Vector3f(0, 3, 0);
    ParticleArrays p;
    FillParticles(p, 2);
    // Age picks the point on the curve: at 100 percent the share is 2, giving 2 * 3 = 6 on y,
    // while particle 0 reads the curve's start and gets 0.
    p.agePercent[1] = 100.0f;
    m.Update(WorldSpace(), state, p, 0, 2);
    ExpectVec(p.animatedVelocity[0], Vector3f(0, 0, 0));
    ExpectVec(p.animatedVelocity[1], Vector3f(0, 6, 0));

    // A local-space system inherits nothing.
    ParticleMainSettings local;
    FillParticles(p, 2);
    p.agePercent[1] = 100.0f;
    m.Update(local, state, p, 0, 2);
    ExpectVec(p.animatedVelocity[1], Vector3f(0, 0, 0));
}

TEST(InheritVelocityModuleTest, BirthVelocityCurveReadsTheParticlesColumn)
{
    InheritVelocityModule m;
    m.SetEnabled(true);
    // With the lower curve flat at 0 and the upper flat at 1, the blended share equals the
    // particle's random number itself.
    SetCurveKeys(m.m_Curve.minCurve, {{0.0f, 0.0f}, {1.0f, 0.0f}});
    SetCurveKeys(m.m_Curve.maxCurve, {{0.0f, 1.0f}, {1.0f, 1.0f}});
    m.m_Curve.SetState(kMMCTwoCurves);
    EXPECT_TRUE(m.NeedsEmitterVelocity());
    ParticleSystemState state;
    ParticleArrays p;
    FillParticles(p, 2);
    // Without the column nothing is read.
    m.Update(WorldSpace(), state, p, 0, 2);
    ExpectVec(p.animatedVelocity[0], Vector3f(0, 0, 0));
    p.EnableEmitterVelocity();
    p.emitterVelocity[0] = Vector3f(0, 0, 8);
    m.Update(WorldSpace(), state, p, 0, 2);
    // The random number comes from the particle's own seed plus a fixed offset, so the share can
    // be recomputed each step without being stored.
    Xorshift e(p.seed[0] + 0x0033E627u);
    ExpectVec(p.animatedVelocity[0], Vector3f(0, 0, 8 * FloatOf(e.Next())), 1e-4f);

    // A mode from data that is neither does nothing.
    m.m_Mode = 7;
    // Cleared because the previous Update left a value here that would hide whether this one adds
    // anything.
    p.animatedVelocity[0] = Vector3f(0, 0, 0);
    m.Update(WorldSpace(), state, p, 0, 2);
    ExpectVec(p.animatedVelocity[0], Vector3f(0, 0, 0));
}

TEST(ExternalForcesModuleTest, WindStrengthPulsesInSinglePrecision)
{
    EXPECT_FLOAT_EQ(WindZoneStrength(2.0f, 0.0f, 0.01f, 123.0f), 2.0f);
    const float w = 100.0f * 3.1415927f * 0.01f;
    // Compared with EXPECT_EQ below, so the factors must be multiplied in the same order and in
    // float; another grouping could round differently.
    const float expected = ((std::sin(0.375f * w) + std::sin(w) + std::sin(0.05f * w)) * 0.333f * 0.5f + 1.0f) * 2.0f;
    EXPECT_EQ(WindZoneStrength(2.0f, 0.5f, 0.01f, 100.0f), expected);
}

ParticleWindZoneRecord Zone(int mode, const Vector3f& position, float radius, float strength,
                            const Vector3f& direction = Vector3f(0, 0, 1))
{
    ParticleWindZoneRecord r;
    r.position = position;
    r.direction = direction;
    r.mode = mode;
    r.radius = radius;
    r.strength = strength;
    return r;
}

TEST(ExternalForcesModuleTest, ZonesPushParticles)
{
    struct Case
    {
        ParticleWindZoneRecord zone;
        float dt;
        Vector3f particle, gain;
    };
    // Mode 0 ignores position and radius: strength 2 over 0.5 s gives 1 along the direction. Mode
    // 1 pulls towards the zone and fades with distance: at 5 of 10 the gain is 1 - (5/10)^2 =
    // 0.75, and at the radius it is 0. A particle exactly at the centre has no direction to go,
    // and a zero radius or an unknown mode gives nothing.
    const Case cases[] = {
        {Zone(0, {50, 0, 0}, 20, 2.0f), 0.5f, {0, 0, 0}, {0, 0, 1}},
        {Zone(1, {5, 0, 0}, 10, 1.0f), 1.0f, {0, 0, 0}, {0.75f, 0, 0}},
        {Zone(1, {10, 0, 0}, 10, 1.0f), 1.0f, {0, 0, 0}, {0, 0, 0}},
        {Zone(1, {3, 4, 0}, 10, 1.0f), 1.0f, {3, 4, 0}, {0, 0, 0}},
        {Zone(1, {0, 0, 0}, 0, 1.0f), 1.0f, {0, 0, 0}, {0, 0, 0}},
        {Zone(5, {0, 0, 0}, 10, 1.0f), 1.0f, {1, 0, 0}, {0, 0, 0}},
        // Far from the system's box: skipped even for a particle near it.
        {Zone(1, {100, 0, 0}, 10, 1.0f), 1.0f, {95, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        ExternalForcesModule m;
        ParticleMainSettings world;
        world.moveWithTransform = false;
        ParticleSystemState state;
        // The last zone reaches down to x = 90 while this box ends at x = 4, so the zone is
        // dropped before any particle is looked at.
        state.minBounds = Vector3f(-1, -1, -1);
        state.maxBounds = Vector3f(4, 5, 1);
        state.windZones.push_back(c.zone);
        ParticleArrays p;
        FillParticles(p, 1);
        p.position[0] = c.particle;
        m.Update(world, state, p, 0, 1, c.dt);
        ExpectVec(p.velocity[0], c.gain);
    }
}

TEST(ExternalForcesModuleTest, LocalSystemsSeeZonesThroughTheirMatrix)
{
    ExternalForcesModule m;
    m.multiplier = 3.0f;
    ParticleMainSettings local;
    ParticleSystemState state;
    // The system's x axis points along world y, so wind along world y arrives as local x: strength
    // 1 * multiplier 3 * 1 s = 3.
    SetFrame(state, Vector3f(0, 1, 0), Vector3f(-1, 0, 0), Vector3f(0, 0, 1));
    state.windZones.push_back(Zone(0, {0, 0, 0}, 1, 1.0f, Vector3f(0, 1, 0)));
    ParticleArrays p;
    FillParticles(p, 2);
    m.Update(local, state, p, 0, 2, 1.0f);
    ExpectVec(p.velocity[1], Vector3f(3, 0, 0));
    ExternalForcesModule::ReleaseWindZones(state);
    EXPECT_EQ(state.windZones.size(), 0u);
}
} // namespace
