/*
 * Pins down the start values, generator use, gravity, clamping and stored format of InitialModule.
 * Most spawn tests run a second generator from the same seed beside the module and rebuild the
 * expected values from it, so an added, dropped or reordered draw shows up as a mismatch. Gravity
 * tests swap the global physics interface for the length of a scope, and the transfer tests write
 * a module to bytes and read it back, including a hand-made older layout.
 */
#include "Runtime/Particles/InitialModule.h"

#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/RemapPPtrTransfer.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleTestHelpers.h"
#include "Runtime/Serialization/Transfer/TransferRoundTripForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace ParticleTesting;
using namespace TransferTesting;

// Takes bits 15 to 22 of a draw; 0x18000, for instance, gives 3. Start's colours match only if the
// module picks the same bits.
uint32_t ByteOf(uint32_t v)
{
    return (v >> 15) & 0xFFu;
}

// Both curves are flat and the scalar is 1, so the result depends on the random number alone and
// not on the time in the cycle.
void TwoConstants(MinMaxCurve& c, float lo, float hi)
{
    SetCurveKeys(c.minCurve, {{0.0f, lo}, {1.0f, lo}});
    SetCurveKeys(c.maxCurve, {{0.0f, hi}, {1.0f, hi}});
    c.scalar = 1.0f;
    c.SetState(kMMCTwoConstants);
}

class FakePhysics : public IPhysics
{
public:
    // The same vector as the module's built-in default, so expected values are the same with
    // either source.
    void GetGravity(float* g) override
    {
        g[0] = 0.0f;
        g[1] = -9.81f;
        g[2] = 0.0f;
    }
};

// Installs an interface for one test and puts the previous one back.
struct ScopedPhysics
{
    // Read before SetIPhysics replaces it. The pointer is not owned, so the installed object has
    // to outlive this one.
    IPhysics* previous;
    explicit ScopedPhysics(IPhysics* p) : previous(GetIPhysics()) { SetIPhysics(p); }
    ~ScopedPhysics() { SetIPhysics(previous); }
};

TEST(InitialModuleTest, StartFillsSixteenParticlesFromSeedSeven)
{
    InitialModule m;
    TwoConstants(m.startLifetime, 2.0f, 4.0f);
    TwoConstants(m.startSize, 0.5f, 1.5f);
    TwoConstants(m.startRotation, 0.0f, 2.0f);
    m.startRotationX.SetScalar(0.5f);
    m.startRotationY.SetScalar(-1.0f);
    m.startColor.minMaxState = kMMGRandomBetweenTwoColors;
    m.startColor.minColor = ColorRGBA32(10, 20, 30, 40);
    m.startColor.maxColor = ColorRGBA32(200, 100, 50, 255);
    m.randomizeRotationDirection = 0.5f;
    m.rotation3D = true;
    m.CheckConsistency();

    ParticleMainSettings settings;
    settings.randomSeed = 7;
    settings.lengthInSec = 5.0f;
    m.ResetSeed(settings);
    ParticleSystemState state;
    state.emitterVelocity = Vector3f(4, 0, 0);

    ParticleArrays p;
    p.Enable3DRotation();
    p.EnableAngularVelocity();
    p.EnableEmitterVelocity();
    p.EnableAxisOfRotation();
    p.SetNumEmitAccumulators(1);
    p.Resize(16);
    // The third axis has length 2 and points down, so the expected velocity (0, -1, 0) also shows
    // that Start removes the scale.
    const Matrix4x4f emitter = Frame(Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -2, 0), Vector3f(1, 2, 3));
    m.Start(settings, state, p, emitter, 0, 1.25f);

    Xorshift e(7);
    for (int i = 0; i < 16; ++i)
    {
        // Declarators are evaluated from left to right, so this order is the order of the module's
        // draws; the seed is the fifth.
        const uint32_t u1 = e.Next(), u2 = e.Next(), u3 = e.Next(), u4 = e.Next(), seed = e.Next();
        // The sign has a stream of its own, started from the particle's seed plus a fixed offset.
        // A number above the setting of 0.5 keeps the direction, any other reverses it.
        Xorshift signStream(seed + 0xFF2BB1A4u);
        const float sign = FloatOf(signStream.Next()) > 0.5f ? 1.0f : -1.0f;
        const float r2 = FloatOf(u2), r3 = FloatOf(u3), r4 = FloatOf(u4);
        const float size = 0.5f * (1 - r2) + 1.5f * r2;
        const float lifetime = 2.0f * (1 - r3) + 4.0f * r3;
        const uint32_t b = ByteOf(u1);
        // Dividing by 256 means the upper colour is never quite reached: from 10 to 200, a byte of
        // 128 gives 105 and 255 gives 199.
        auto channel = [b](int lo, int hi) { return uint8_t(lo + int(std::floor(double(hi - lo) * b / 256.0))); };
        const ColorRGBA32 colour(channel(10, 200), channel(20, 100), channel(30, 50), channel(40, 255));

        EXPECT_EQ(p.seed[i], seed) << i;
        EXPECT_FLOAT_EQ(p.size[i], size) << i;
        EXPECT_FLOAT_EQ(p.invStartLifetime[i], 1.0f / lifetime) << i;
        EXPECT_EQ(p.color[i], colour) << i;
        EXPECT_FLOAT_EQ(p.rotationZ[i], (2.0f * r4) * sign) << i;
        // Constant rotations are still subject to the random direction.
        EXPECT_FLOAT_EQ(p.rotationX[i], 0.5f * sign) << i;
        EXPECT_FLOAT_EQ(p.rotationY[i], -1.0f * sign) << i;
        EXPECT_EQ(p.agePercent[i], 0.0f);
        ExpectVec(p.position[i], Vector3f(1, 2, 3));
        ExpectVec(p.velocity[i], Vector3f(0, -1, 0));
        ExpectVec(p.animatedVelocity[i], Vector3f(0, 0, 0));
        ExpectVec(p.emitterVelocity[i], Vector3f(4, 0, 0));
        ExpectVec(p.axisOfRotation[i], Vector3f(0, 0, 1));
        EXPECT_EQ(p.angularVelocityX[i], 0.0f);
        EXPECT_EQ(p.emitAccumulator[0][i], 0.0f);
    }
    // Five values per particle.
    EXPECT_EQ(m.generator.w, e.w);
}

TEST(InitialModuleTest, StartClampsDegenerateValues)
{
    InitialModule m;
    // Set directly, without CheckConsistency, so the 0.05 minimum does not apply and Start's own
    // floor of 1e-5 is what gets tested.
    m.startLifetime.SetScalar(0.0f);
    m.startSize.SetScalar(-2.0f);
    ParticleMainSettings settings;
    ParticleSystemState state;
    ParticleArrays p;
    p.Resize(1);
    Matrix4x4f zero;
    m.Start(settings, state, p, zero, 0, 0.0f);
    EXPECT_FLOAT_EQ(p.invStartLifetime[0], 100000.0f);
    EXPECT_EQ(p.size[0], 0.0f);
    ExpectVec(p.velocity[0], Vector3f(0, 0, 0));

    // In the procedural form the same lifetime creates nothing.
    ParticleEmissionBatch batch{0.0f, 0.0f, 0.0f, 0.1f, 2, 2};
    ParticleArrays procedural;
    m.StartProcedural(settings, state, procedural, batch);
    // Lifetime 0 minus age 0 leaves nothing, so both particles of the batch are skipped before a
    // slot is added.
    EXPECT_EQ(procedural.array_size(), 0u);
}

TEST(InitialModuleTest, ProceduralBatchSkipsParticlesPastTheirLifetime)
{
    InitialModule m;
    m.startLifetime.SetScalar(0.65f);
    m.generator.SetSeed(11);
    ParticleMainSettings settings;
    ParticleSystemState state;
    ParticleArrays p;
    // The ages come out as 0.5, 0.6 and 0.7 against a lifetime of 0.65: 0.15 and 0.05 remain for
    // the first two, and the third is already past its end.
    ParticleEmissionBatch batch{1.0f, 0.5f, 0.0f, 0.1f, 3, 3};
    m.StartProcedural(settings, state, p, batch);
    ASSERT_EQ(p.array_size(), 2u);
    EXPECT_NEAR(p.agePercent[0], (1.0f - 0.15f / 0.65f) * 100.0f, 1e-3f);
    EXPECT_NEAR(p.agePercent[1], (1.0f - 0.05f / 0.65f) * 100.0f, 1e-3f);
    EXPECT_NEAR(p.agePercent[0], 76.9f, 0.05f);
    EXPECT_NEAR(p.agePercent[1], 92.3f, 0.05f);
    // Space is reserved for the requested count, 0 + 3, rounded up to 64.
    EXPECT_EQ(p.position.capacity(), 64u);
    Rand expected(11);
    // Two live particles take four draws and a seed each; the skipped one takes four, making 14.
    for (int i = 0; i < 4 + 1 + 4 + 1 + 4; ++i)
        expected.Get();
    EXPECT_TRUE(SameState(m.generator, expected));
}

TEST(InitialModuleTest, ThreeDimensionalStartRotationsDifferBetweenStartAndProcedural)
{
    InitialModule m;
    m.startRotationX.SetScalar(0.7f);
    m.startLifetime.SetScalar(5.0f);
    // The rotation columns exist in both arrays, so the setting alone decides: Start writes 0 and
    // StartProcedural still writes 0.7.
    m.rotation3D = false;
    m.randomizeRotationDirection = 0.0f;
    ParticleMainSettings settings;
    ParticleSystemState state;
    ParticleArrays a, b;
    a.Enable3DRotation();
    b.Enable3DRotation();
    a.Resize(1);
    Matrix4x4f identity;
    identity.SetIdentity();
    m.Start(settings, state, a, identity, 0, 0.0f);
    EXPECT_EQ(a.rotationX[0], 0.0f);
    m.StartProcedural(settings, state, b, ParticleEmissionBatch{0.0f, 0.0f, 0.0f, 0.0f, 1, 1});
    ASSERT_EQ(b.array_size(), 1u);
    // The absolute value keeps the rotation direction out of this check.
    EXPECT_FLOAT_EQ(std::fabs(b.rotationX[0]), 0.7f);
}

TEST(InitialModuleTest, RotationDirectionOneNegatesEveryStartRotation)
{
    InitialModule m;
    m.startRotation.SetScalar(1.5f);
    // No random number is above 1, so each particle is reversed.
    m.randomizeRotationDirection = 1.0f;
    ParticleMainSettings settings;
    ParticleSystemState state;
    ParticleArrays p;
    p.Resize(50);
    Matrix4x4f identity;
    identity.SetIdentity();
    m.Start(settings, state, p, identity, 0, 0.0f);
    for (float r : p.rotationZ)
        EXPECT_EQ(r, -1.5f);
}

TEST(InitialModuleTest, ScriptEmissionFillsFieldByField)
{
    InitialModule m;
    m.generator.SetSeed(5);
    std::vector<ParticleSystemParticle> records(2);
    Matrix4x4f emitter = Frame(Vector3f(2, 0, 0), Vector3f(0, 2, 0), Vector3f(0, 0, 2), Vector3f(1, 1, 1));
    // With no flags set, each of the two records takes five draws: rotation, size, colour, seed
    // and lifetime. Grouped by field, the seeds are therefore the seventh and eighth numbers.
    m.FillEmitParticles(records.data(), 2, 0, emitter, false, false);
    Xorshift e(5);
    std::vector<uint32_t> v;
    for (int i = 0; i < 10; ++i)
        v.push_back(e.Next());
    // Rotation (two), size (two), colour (two), then the seeds.
    EXPECT_EQ(records[0].randomSeed, v[6]);
    EXPECT_EQ(records[1].randomSeed, v[7]);
    // Length 2, since script emission keeps the emitter's scale.
    ExpectVec(records[0].velocity, Vector3f(0, 0, 2));
    ExpectVec(records[0].position, Vector3f(1, 1, 1));
    EXPECT_EQ(records[1].lifetime, records[1].startLifetime);
    EXPECT_EQ(m.generator.w, e.w);

    // With 3D rotation the first rotation draw is dropped and three follow.
    m.generator.SetSeed(5);
    m.FillEmitParticles(records.data(), 1, 0, emitter, false, true);
    Rand expected(5);
    // Four draws for the rotation, then one each for size, colour, seed and lifetime.
    for (int i = 0; i < 4 + 1 + 1 + 1 + 1; ++i)
        expected.Get();
    EXPECT_TRUE(SameState(m.generator, expected));

    // Every field set by the caller: no draw at all.
    const uint32_t all = 0x1FF;
    // The nine flag bits are all set, so this value has to come back as lifetime too, while the
    // seed below stays as it is.
    records[0].startLifetime = 3.0f;
    records[0].randomSeed = 99;
    Rand before = m.generator;
    m.FillEmitParticles(records.data(), 1, all, emitter, true, true);
    EXPECT_TRUE(SameState(m.generator, before));
    EXPECT_EQ(records[0].lifetime, 3.0f);
    EXPECT_EQ(records[0].randomSeed, 99u);
}

TEST(InitialModuleTest, ConsistencyClampsTheSettings)
{
    InitialModule m;
    m.startLifetime.scalar = 0.01f;
    m.startSize.scalar = std::numeric_limits<float>::quiet_NaN();
    m.maxNumParticles = -5;
    m.randomizeRotationDirection = 1.5f;
    // Writing does not clamp, so the bad values reach the bytes and it is the read that corrects
    // them, through CheckConsistency at the end of Transfer.
    dynamic_array<uint8_t> bytes = WriteField<false>(m);
    InitialModule read;
    EXPECT_FALSE(ReadField<false>(bytes, read).outOfBounds);
    EXPECT_FLOAT_EQ(read.startLifetime.scalar, 0.05f);
    EXPECT_EQ(read.startSize.scalar, 0.0f);
    EXPECT_EQ(read.maxNumParticles, 0);
    EXPECT_EQ(read.randomizeRotationDirection, 1.0f);
    // The upper limit is tested by a direct call, as the value above was too small to reach it.
    m.startLifetime.scalar = 1e9f;
    m.CheckConsistency();
    EXPECT_EQ(m.startLifetime.scalar, 100000.0f);
}

TEST(InitialModuleTest, GravityComesFromPhysicsOrTheDefault)
{
    ParticleMainSettings world;
    world.moveWithTransform = false;
    ParticleSystemState state;
    InitialModule m;
    {
        ScopedPhysics none(nullptr);
        LogCapture log;
        ExpectVec(m.GetGravity(world, state), Vector3f(0, 0, 0));
        // With a modifier of 0 the method returns before it looks for physics, so nothing may be
        // logged yet.
        EXPECT_EQ(log.Count(), 0u);
        m.gravityModifier = 2.0f;
        for (int i = 0; i < 3; ++i)
            ExpectVec(m.GetGravity(world, state), Vector3f(0, -19.62f, 0));
        // Once per process: at most once here, earlier tests may have had it.
        EXPECT_LE(log.Count(), 1u);
        // Only the start of each entry is compared, which allows for text appended by the log.
        for (const LogCapture::Entry& entry : log.Entries())
            EXPECT_EQ(entry.text.rfind(kStrippedPhysicsGravityWarning, 0), 0u) << entry.text;
    }
    // Declared before the scope object, so it is destroyed after the previous interface has been
    // put back.
    FakePhysics physics;
    ScopedPhysics installed(&physics);
    ParticleMainSettings local;
    local.moveWithTransform = true;
    // The local x axis is world up, so gravity pointing down in the world becomes -9.81 on local
    // x. The position set next must not show in the result.
    SetFrame(state, Vector3f(0, 1, 0), Vector3f(-1, 0, 0), Vector3f(0, 0, 1));
    state.localToWorld.SetPosition(Vector3f(50, 60, 70));
    m.gravityModifier = 1.0f;
    ExpectVec(m.GetGravity(local, state), Vector3f(-9.81f, 0, 0));
}

TEST(InitialModuleTest, UpdateAddsGravityAndClearsTheStepAccumulators)
{
    FakePhysics physics;
    ScopedPhysics installed(&physics);
    ParticleMainSettings world;
    world.moveWithTransform = false;
    ParticleSystemState state;
    InitialModule m;
    ParticleArrays p;
    FillParticles(p, 4);
    p.EnableAngularVelocity();
    for (size_t i = 0; i < 4; ++i)
    {
        p.velocity[i] = Vector3f(0.1f, 0.2f, 0.3f);
        p.animatedVelocity[i] = Vector3f(5, 5, 5);
        p.angularVelocityZ[i] = 3.0f;
    }
    // 1e-5 of gravity over 1 s: squared length about 1e-8, below the bar.
    m.gravityModifier = 1e-5f;
    m.Update(world, state, p, 0, 4, 1.0f, false);
    for (size_t i = 0; i < 4; ++i)
    {
        // Exact equality is meant: the change is skipped altogether, not just small.
        EXPECT_EQ(p.velocity[i].y, 0.2f);
        ExpectVec(p.animatedVelocity[i], Vector3f(0, 0, 0));
        EXPECT_EQ(p.angularVelocityZ[i], 3.0f);
    }
    m.gravityModifier = 1.0f;
    // The range covers particles 1 and 2, so 0 and 3 serve as controls. Half a second of gravity
    // takes 4.905 off the y velocity.
    m.Update(world, state, p, 1, 3, 0.5f, true);
    EXPECT_EQ(p.velocity[0].y, 0.2f);
    EXPECT_FLOAT_EQ(p.velocity[1].y, 0.2f - 4.905f);
    EXPECT_EQ(p.angularVelocityZ[1], 0.0f);
    EXPECT_EQ(p.angularVelocityZ[3], 3.0f);
}

// Version 1 of the node, with the legacy inherited velocity.
struct InitialVersion1
{
    InitialModule* m;
    float inheritVelocity;
    static const char* GetTypeString() { return "InitialModule"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        // Stored as false because reading first turns the module on; the check further down shows
        // that stored data wins over that default.
        bool enabled = false;
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(m->startLifetime, "startLifetime");
        transfer.Transfer(m->startSpeed, "startSpeed");
        transfer.Transfer(m->gravityModifier, "gravityModifier");
        transfer.Transfer(m->maxNumParticles, "maxNumParticles");
        transfer.Transfer(m->rotation3D, "rotation3D");
        transfer.Align();
        transfer.Transfer(inheritVelocity, "inheritVelocity");
    }
};

// The old layout lacks several fields, so it is read with the help of its type tree, by name. The
// old value lands in legacyInheritVelocity.
TEST(InitialModuleTransferTest, VersionOneCarriesInheritVelocity)
{
    InitialModule source;
    source.startLifetime.SetScalar(3.0f);
    source.gravityModifier = 0.5f;
    source.maxNumParticles = 77;
    InitialVersion1 v1{&source, 0.75f};
    TypeTree tree;
    BuildFieldTree(tree, v1);
    dynamic_array<uint8_t> bytes = WriteField<false>(v1);
    InitialModule read;
    EXPECT_FALSE(SafeReadField(tree, bytes, read).corrupted);
    EXPECT_FLOAT_EQ(read.legacyInheritVelocity, 0.75f);
    EXPECT_EQ(read.startLifetime.scalar, 3.0f);
    EXPECT_EQ(read.maxNumParticles, 77);
    EXPECT_FALSE(read.GetEnabled());

    // The current version neither writes nor reads it.
    TypeTree current;
    BuildFieldTree(current, read);
    std::vector<std::string> names;
    // Starts at the children of the module's own node, so names holds its direct fields in stored
    // order.
    for (TypeTreeIterator c = current.Root().FirstChild().FirstChild(); !c.IsNull(); c = c.Next())
        names.push_back(c.Name());
    const std::vector<std::string> expected = {"enabled",         "startLifetime",   "startSpeed",
                                               "startColor",      "startSize",       "startRotationX",
                                               "startRotationY",  "startRotation",   "randomizeRotationDirection",
                                               "gravityModifier", "maxNumParticles", "rotation3D"};
    EXPECT_EQ(names, expected);
    dynamic_array<uint8_t> again = WriteField<true>(read);
    InitialModule swapped;
    swapped.SetEnabled(false);
    EXPECT_FALSE(ReadField<true>(again, swapped).outOfBounds);
    EXPECT_EQ(swapped.maxNumParticles, 77);
    // The module written here held 0.75, so a 0 after reading shows that the old value was not
    // stored.
    EXPECT_EQ(swapped.legacyInheritVelocity, 0.0f);
}
} // namespace

namespace
{
TEST(InitialModuleTransferTest, TheReferencePassEnablesTheModule)
{
    InitialModule m;
    m.SetEnabled(false);
    m.maxNumParticles = 12;
    RemapPPtrTransfer remap(0, true);
    // This pass is not a read, so Transfer enables the module but does not run CheckConsistency,
    // and the other settings stay as they were.
    m.Transfer(remap);
    EXPECT_TRUE(m.GetEnabled());
    EXPECT_EQ(m.maxNumParticles, 12);

    // A writer keeps what the module holds.
    m.SetEnabled(false);
    dynamic_array<uint8_t> bytes = TransferTesting::WriteField<false>(m);
    // enabled is the first field of the stored layout, so byte 0 shows it.
    EXPECT_EQ(bytes[0], 0);
}
} // namespace
