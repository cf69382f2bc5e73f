/*
 * Checks the force module and the clamp velocity module on small hand-filled particle arrays,
 * mostly through one Update call and a comparison of the resulting velocities. The force tests
 * cover space conversion, the choice of evaluation path, the use of the generator, and the
 * integrated form with its bounds. The clamp tests cover dampening, equality of batched and single
 * updates, separate axes and the repair of bad settings. Many expected values are worked out by
 * hand, so a change in the order of random draws or in a formula shows up here.
 */
#include "Runtime/Particles/ForceModule.h"

#include "Runtime/Particles/ClampVelocityModule.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleTestHelpers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace
{
using namespace ParticleTesting;

void Constant(MinMaxCurve& c, float v)
{
    c.SetScalar(v);
}

// Curves with equal keys at both ends have the same value at any age, so the expected numbers
// don't depend on the ages, while the module still takes its curve paths instead of the constant
// one.
void FlatCurves(MinMaxCurve& c, float lo, float hi, int16_t state)
{
    SetCurveKeys(c.minCurve, {{0.0f, lo}, {1.0f, lo}});
    SetCurveKeys(c.maxCurve, {{0.0f, hi}, {1.0f, hi}});
    c.scalar = 1.0f;
    c.SetState(state);
}

// A force of -2 on y for 0.5 s gains -1. The first two cases have force and simulation in the same
// space and need no conversion; in the last two they differ and the turned frame flips the sign.
TEST(ForceModuleTest, ConstantForceInItsOwnSpace)
{
    struct Case
    {
        bool inWorldSpace, localSimulation, turned;
        Vector3f gain;
    };
    const Case cases[] = {
        {false, true, false, {0, -1, 0}},
        {true, false, false, {0, -1, 0}},
        // Turned 180 degrees about x: world -y is local +y.
        {true, true, true, {0, 1, 0}},
        {false, false, true, {0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        ForceModule f;
        Constant(f.x, 0.0f);
        Constant(f.y, -2.0f);
        Constant(f.z, 0.0f);
        f.inWorldSpace = c.inWorldSpace;
        ParticleMainSettings settings;
        // moveWithTransform set means the particles are simulated in the system's local space.
        settings.moveWithTransform = c.localSimulation;
        ParticleSystemState state;
        if (c.turned)
            SetFrame(state, Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1));
        ParticleArrays p;
        FillParticles(p, 3);
        f.Update(settings, state, p, 0, 3, 0.5f);
        for (size_t i = 0; i < 3; ++i)
            ExpectVec(p.velocity[i], c.gain);
    }
}

// Uses curves so that Update goes through AddForces, whose check for a turn or scale the constant
// path doesn't share. The move must change nothing, the half turn flips -1 to 1, and the scale of
// 2 doubles it to -2.
TEST(ForceModuleTest, ACurveForceIsConvertedByTheTurnAndScaleAloneNotTheMove)
{
    struct Case
    {
        const char* name;
        Vector3f x, y, z, position;
        Vector3f gain;
    };
    // A local force of -2 on y for 0.5 s, the system simulating in world space.
    const Case cases[] = {
        {"moved", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 6, 7}, {0, -1, 0}},
        {"turned", {1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 0}, {0, 1, 0}},
        {"scaled", {2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {0, 0, 0}, {0, -2, 0}},
    };
    for (const Case& c : cases)
    {
        ForceModule f;
        FlatCurves(f.x, 0.0f, 0.0f, kMMCCurve);
        FlatCurves(f.y, -2.0f, -2.0f, kMMCCurve);
        FlatCurves(f.z, 0.0f, 0.0f, kMMCCurve);
        ParticleMainSettings settings;
        settings.moveWithTransform = false;
        ParticleSystemState state;
        SetFrame(state, c.x, c.y, c.z);
        state.localToWorld.SetPosition(c.position);
        ParticleArrays p;
        FillParticles(p, 3);
        f.Update(settings, state, p, 0, 3, 0.5f);
        for (size_t i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(c.name);
            ExpectVec(p.velocity[i], c.gain);
        }
    }
}

// Three rounds on the same module, each reaching another branch of Update: max sides alone, the
// fast blend, then the slow path.
TEST(ForceModuleTest, ChoosesOneCaseForAllThreeAxes)
{
    ParticleMainSettings settings;
    ParticleSystemState state;
    ParticleArrays p;
    FillParticles(p, 4);

    // x blends two curves, y and z follow one: only the max sides count.
    ForceModule f;
    FlatCurves(f.x, -5.0f, 3.0f, kMMCTwoCurves);
    FlatCurves(f.y, 0.0f, 1.0f, kMMCCurve);
    FlatCurves(f.z, 0.0f, 2.0f, kMMCCurve);
    f.Update(settings, state, p, 0, 4, 1.0f);
    for (size_t i = 0; i < 4; ++i)
        ExpectVec(p.velocity[i], Vector3f(3, 1, 2));

    // All three blended: each axis by its own stream value.
    FillParticles(p, 4);
    FlatCurves(f.y, -1.0f, 1.0f, kMMCTwoConstants);
    FlatCurves(f.z, 10.0f, 20.0f, kMMCTwoCurves);
    f.Update(settings, state, p, 0, 4, 1.0f);
    for (size_t i = 0; i < 4; ++i)
    {
        // Rebuilds the particle's picks without calling the function under test: a stream seeded
        // by the particle seed plus the force offset, with one draw per axis in the order x, y, z.
        Xorshift e(p.seed[i] + 0x12460F3Bu);
        const float rx = FloatOf(e.Next()), ry = FloatOf(e.Next()), rz = FloatOf(e.Next());
        ExpectVec(p.velocity[i], Vector3f(-5 * (1 - rx) + 3 * rx, -1 * (1 - ry) + ry, 10 * (1 - rz) + 20 * rz), 1e-4f);
    }

    // One axis without a fast form: every axis by its curves.
    FillParticles(p, 4);
    // Four keys leave this curve without a fast form, which the assertion below confirms. They all
    // hold 4, so the expected z stays simple.
    SetCurveKeys(f.z.maxCurve, {{0.0f, 4.0f}, {0.3f, 4.0f}, {0.6f, 4.0f}, {1.0f, 4.0f}});
    f.z.SetState(kMMCCurve);
    ASSERT_FALSE(f.z.isOptimized);
    FlatCurves(f.y, -1.0f, 1.0f, kMMCTwoConstants);
    f.Update(settings, state, p, 0, 4, 1.0f);
    for (size_t i = 0; i < 4; ++i)
    {
        Xorshift e(p.seed[i] + 0x12460F3Bu);
        // The first draw is enough: y and z have no blend on this path.
        const float rx = FloatOf(e.Next());
        // The general path reads y's max curve, not its constants' blend.
        ExpectVec(p.velocity[i], Vector3f(-5 * (1 - rx) + 3 * rx, 1, 4), 1e-4f);
    }
}

// Constant forces keep the velocities predictable while the draws still happen: 5 particles times
// 3 values are the 15 calls below. Both generators start from the default state, so equal end
// states prove the count.
TEST(ForceModuleTest, RandomizedPerFrameAlwaysDrawsThreeValues)
{
    ForceModule f;
    Constant(f.x, 1.0f);
    Constant(f.y, 2.0f);
    Constant(f.z, 3.0f);
    f.randomizePerFrame = true;
    ParticleMainSettings settings;
    ParticleSystemState state;
    ParticleArrays p;
    FillParticles(p, 5);
    f.Update(settings, state, p, 0, 5, 1.0f);
    Rand expected;
    for (int i = 0; i < 15; ++i)
        expected.Get();
    EXPECT_TRUE(SameState(f.generator, expected));
    ExpectVec(p.velocity[4], Vector3f(1, 2, 3));
}

TEST(ForceModuleTest, ProceduralFormAndBoundsIntegrateTheForce)
{
    ForceModule f;
    Constant(f.x, 2.0f);
    Constant(f.y, 0.0f);
    Constant(f.z, -3.0f);
    ParticleMainSettings settings;
    ParticleSystemState state;
    ParticleArrays p;
    FillParticles(p, 1);
    // An inverse lifetime of 0.5 is 2 seconds, and 50% of that is the one second used below.
    p.invStartLifetime[0] = 0.5f;
    p.agePercent[0] = 50.0f;
    f.UpdateProcedural(settings, state, p);
    // One second of acceleration (2, 0, -3): v = a t, p = a t² / 2.
    ExpectVec(p.velocity[0], Vector3f(2, 0, -3), 1e-4f);
    ExpectVec(p.position[0], Vector3f(0 + 1, 0, -1.5f), 1e-4f);

    // With t = 2 the displacement is a * 4 / 2, so x = 1 reaches 2 and z = -3 reaches -6. Both
    // ranges include 0, where the particle starts.
    Constant(f.x, 1.0f);
    MinMaxAABB box;
    Matrix4x4f identity;
    identity.SetIdentity();
    f.GetBounds(box, identity, 2.0f);
    ExpectVec(box.m_Min, Vector3f(0, 0, -6), 1e-4f);
    ExpectVec(box.m_Max, Vector3f(2, 0, 0), 1e-4f);
    f.inWorldSpace = true;
    // A quarter turn about z moves the extent of 2 from x to y. The offset of 100 must not show in
    // the box.
    Matrix4x4f turned = Frame(Vector3f(0, 1, 0), Vector3f(-1, 0, 0), Vector3f(0, 0, 1), Vector3f(100, 100, 100));
    f.GetBounds(box, turned, 2.0f);
    ExpectVec(box.m_Min, Vector3f(0, 0, -6), 1e-4f);
    ExpectVec(box.m_Max, Vector3f(0, 2, 0), 1e-4f);
}

// ---- Clamp velocity ----

ClampVelocityModule MagnitudeLimit(float limit, float dampen)
{
    ClampVelocityModule c;
    c.magnitude.SetScalar(limit);
    c.dampen = dampen;
    c.CheckConsistency();
    return c;
}

// Full dampening brings speed 5 down to the limit 2; 0.5 over 1/30 s goes halfway, to 3.5. The
// animated velocity counts towards the speed but isn't changed itself: with 10 animated and a
// limit of 4, the particle's own velocity becomes -6.
TEST(ClampVelocityModuleTest, LimitsTheSpeedWithDampening)
{
    struct Case
    {
        float limit, dampen, dt;
        Vector3f velocity, animated, expected;
    };
    // The share removed in 1/60 s, about 0.293. Two such steps leave 0.7071 * 0.7071 = 0.5 of the
    // excess, the same as one step of 1/30 s, so the result doesn't depend on the frame rate.
    const float half = 1.0f - std::sqrt(0.5f);
    const Case cases[] = {
        {2, 1, 1.0f / 30, {3, 4, 0}, {0, 0, 0}, {1.2f, 1.6f, 0}},
        {2, 0.5f, 1.0f / 30, {3, 4, 0}, {0, 0, 0}, Vector3f(3, 4, 0) * (3.5f / 5)},
        {2, 0.5f, 1.0f / 60, {3, 4, 0}, {0, 0, 0}, Vector3f(3, 4, 0) * (((1 - half) * 5 + half * 2) / 5)},
        {2, 0, 1.0f / 30, {3, 4, 0}, {0, 0, 0}, {3, 4, 0}},
        {4, 1, 0.1f, {0, 0, 0}, {0, 10, 0}, {0, -6, 0}},
        {4, 0, 0.1f, {0, 0, 0}, {0, 0.000001f, 0}, {0, -0.000001f, 0}},
        {4, 1, 0.1f, {0, 1, 0}, {0, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        const ClampVelocityModule m = MagnitudeLimit(c.limit, c.dampen);
        ParticleMainSettings settings;
        ParticleSystemState state;
        ParticleArrays p;
        FillParticles(p, 1);
        p.velocity[0] = c.velocity;
        p.animatedVelocity[0] = c.animated;
        m.Update(settings, state, p, 0, 1, c.dt);
        ExpectVec(p.velocity[0], c.expected, 1e-4f);
    }
    EXPECT_NEAR(ClampVelocityModule::DampenFactor(0.5f, 1.0f / 60), half, 1e-5f);
    EXPECT_EQ(ClampVelocityModule::DampenFactor(1.0f, 0.01f), 1.0f);
}

// The magnitude mode runs four particles at a time with the rest one by
// one: every particle of a long range, whichever lane it falls in, must get
// the bits it gets alone, for each kind of limit.
TEST(ClampVelocityModuleTest, ARangeLimitsEachParticleAsAlone)
{
    ClampVelocityModule constant = MagnitudeLimit(2.0f, 0.5f);
    ClampVelocityModule curve;
    SetCurveKeys(curve.magnitude.maxCurve, {{0.0f, 3.0f}, {0.5f, 0.5f}, {1.0f, 2.0f}});
    curve.magnitude.scalar = 1.0f;
    curve.magnitude.SetState(kMMCCurve);
    curve.dampen = 0.8f;
    curve.CheckConsistency();
    ClampVelocityModule between = curve;
    FlatCurves(between.magnitude, 0.5f, 4.0f, kMMCTwoCurves);
    between.CheckConsistency();
    // Mixes speeds above and below the limits with zero, near-zero and negative-zero components.
    const Vector3f velocities[] = {{3, 4, 0}, {0, 0, 0},      {-7, 2, 0.5f}, {0, 0.000001f, 0},  {1e-6f, -1e-6f, 0},
                                   {0, 1, 0}, {-0.0f, 0, -9}, {20, -30, 40}, {0.2f, 0.1f, -0.3f}};
    // The 21 particles from index 2 on make five groups of four and one left over, and the start
    // isn't a multiple of four.
    const size_t n = 23, first = 2;
    for (const ClampVelocityModule* m : {&constant, &curve, &between})
    {
        ParticleMainSettings settings;
        ParticleSystemState state;
        ParticleArrays range, alone;
        for (ParticleArrays* p : {&range, &alone})
        {
            FillParticles(*p, n);
            for (size_t i = 0; i < n; ++i)
            {
                // Integer division: each further run of nine is scaled by 2, then 3, so the runs
                // differ.
                p->velocity[i] = velocities[i % 9] * float(1 + i / 9);
                p->animatedVelocity[i] = i % 4 == 1 ? Vector3f(0, 10, -1) : Vector3f(0, 0, 0);
                // Spreads the ages over 0 to 99 (0, 97, 94, ...), so neighbours in a group read
                // the curves at different places.
                p->agePercent[i] = float(i * 97 % 100);
            }
        }
        m->Update(settings, state, range, first, n, 0.03f);
        for (size_t i = 0; i < n; ++i)
        {
            // Particles below first are updated in neither array, so the comparison also catches a
            // write before the range.
            if (i >= first)
                m->Update(settings, state, alone, i, i + 1, 0.03f);
            // Compares bits because a float comparison would accept 0 and -0 as equal.
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_EQ(std::bit_cast<uint32_t>(range.velocity[i][axis]),
                          std::bit_cast<uint32_t>(alone.velocity[i][axis]))
                    << "particle " << i << " axis " << axis;
        }
    }
}

// Only x has a tight limit, so a result shows which axis was limited. The speed -3 becomes -1, not
// 1.
TEST(ClampVelocityModuleTest, SeparateAxesLimitInTheirSpaceAndKeepSigns)
{
    ClampVelocityModule m;
    m.separateAxis = true;
    m.x.SetScalar(1.0f);
    m.y.SetScalar(100.0f);
    m.z.SetScalar(100.0f);
    m.CheckConsistency();
    ParticleMainSettings world;
    world.moveWithTransform = false;
    ParticleSystemState state;
    ParticleArrays p;
    FillParticles(p, 1);
    p.velocity[0] = Vector3f(-3, 0, 0);
    m.Update(world, state, p, 0, 1, 0.1f);
    ExpectVec(p.velocity[0], Vector3f(-1, 0, 0));

    // Local limits on a world-space system turned 90 degrees about z: world
    // y is local x, where the limit of 1 applies.
    SetFrame(state, Vector3f(0, 1, 0), Vector3f(-1, 0, 0), Vector3f(0, 0, 1));
    p.velocity[0] = Vector3f(0, 3, 0);
    m.Update(world, state, p, 0, 1, 0.1f);
    ExpectVec(p.velocity[0], Vector3f(0, 1, 0));
    // World x is local -y here, where the limit is 100, so the velocity stays.
    p.velocity[0] = Vector3f(3, 0, 0);
    m.Update(world, state, p, 0, 1, 0.1f);
    ExpectVec(p.velocity[0], Vector3f(3, 0, 0));
}

// Writes the fields directly, as loaded data would, and leaves it to CheckConsistency to bring -3
// up to 0 and 7 down to 1. A limit of 0 with full dampening then stops the particle.
TEST(ClampVelocityModuleTest, NegativeLimitsFromDataStopParticles)
{
    ClampVelocityModule m;
    m.magnitude.scalar = -3.0f;
    m.dampen = 7.0f;
    m.CheckConsistency();
    EXPECT_EQ(m.magnitude.scalar, 0.0f);
    EXPECT_EQ(m.dampen, 1.0f);
    ParticleMainSettings settings;
    ParticleSystemState state;
    ParticleArrays p;
    FillParticles(p, 1);
    p.velocity[0] = Vector3f(5, 5, 5);
    m.Update(settings, state, p, 0, 1, 0.02f);
    ExpectVec(p.velocity[0], Vector3f(0, 0, 0));
}
} // namespace
