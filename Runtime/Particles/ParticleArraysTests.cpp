/*
 * Checks the particle columns and the functions around them: creating and resizing optional
 * columns, converting to and from script records, moving rows, killing particles and choosing
 * conversion matrices. Rows come from FillParticles, which gives row i the seed 100 + i, so a seed
 * tells which particle ended up in a row. The main kill test passes the live count by reference
 * and watches what the death sub-emitters send, first to a sink called at once and then to a queue
 * of limited capacity.
 */
#include "Runtime/Particles/ParticleArrays.h"

#include "Runtime/Particles/EmissionModule.h"
#include "Runtime/Particles/ParticleTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace ParticleTesting;

TEST(ParticleArraysTest, NewStorageHasOnlyTheAlwaysPresentColumns)
{
    ParticleArrays p;
    EXPECT_EQ(p.array_size(), 0u);
    EXPECT_EQ(p.GetReferenceCount(), 1);
    FillParticles(p, 5);
    EXPECT_EQ(p.seed.size(), 5u);
    EXPECT_TRUE(p.emitterVelocity.empty());
    EXPECT_TRUE(p.rotationX.empty());
    EXPECT_TRUE(p.angularVelocityZ.empty());
    EXPECT_TRUE(p.emitAccumulator[0].empty());
    // The count goes from 1 to 2, so the first Release sees 2 and returns false, and the second
    // sees 1 and returns true. Release merely reports the last reference; the array itself lives
    // on the stack and ends with the scope.
    p.AddReference();
    EXPECT_FALSE(p.Release());
    EXPECT_TRUE(p.Release());
}

TEST(ParticleArraysTest, OptionalColumnsAreCreatedFilledAndKeptInStep)
{
    ParticleArrays p;
    FillParticles(p, 3);
    p.EnableAxisOfRotation();
    ASSERT_EQ(p.axisOfRotation.size(), 3u);
    for (const Vector3f& a : p.axisOfRotation)
        ExpectVec(a, Vector3f(0, 1, 0));

    // Without 3D rotation the angular velocity lives in the z column alone; x and y stay empty
    // until Enable3DRotation.
    p.EnableAngularVelocity();
    EXPECT_EQ(p.angularVelocityZ.size(), 3u);
    EXPECT_TRUE(p.angularVelocityX.empty());
    // A nonzero value is planted so that the loop below can tell that Enable3DRotation resets the
    // z column too, and does not just add the missing ones.
    p.angularVelocityZ[1] = 5.0f;
    p.Enable3DRotation();
    for (auto* column : {&p.angularVelocityX, &p.angularVelocityY, &p.angularVelocityZ, &p.rotationX, &p.rotationY})
    {
        ASSERT_EQ(column->size(), 3u);
        for (float v : *column)
            EXPECT_EQ(v, 0.0f);
    }
    p.EnableEmitterVelocity();
    p.SetNumEmitAccumulators(2);
    // The number of accumulators can be lowered again, here from 2 to 1, while a request of 7 is
    // clamped to kMaxEmitAccumulators, which is 2.
    p.SetNumEmitAccumulators(1);
    EXPECT_EQ(p.numEmitAccumulators, 1);
    p.SetNumEmitAccumulators(7);
    EXPECT_EQ(p.numEmitAccumulators, 2);

    // One Resize has to carry the enabled optional columns along, since code that indexes them
    // relies on array_size(), which looks at the position column alone.
    p.Resize(10);
    for (auto* column :
         {&p.rotationX, &p.rotationY, &p.rotationZ, &p.angularVelocityX, &p.angularVelocityY, &p.angularVelocityZ,
          &p.size, &p.agePercent, &p.invStartLifetime, &p.emitAccumulator[0], &p.emitAccumulator[1]})
        EXPECT_EQ(column->size(), 10u);
    EXPECT_EQ(p.axisOfRotation.size(), 10u);
    EXPECT_EQ(p.emitterVelocity.size(), 10u);
}

// Growth reserves in blocks of 64: the 65th particle needs (65 + 63) & ~63 = 128 rows, in the
// optional columns as well. The added record has 1.5 of 2 seconds left, so its age is 100 * (1 -
// 1.5 / 2) = 25 percent.
TEST(ParticleArraysTest, AddingToSixtyFourReservesOneHundredTwentyEight)
{
    ParticleArrays p;
    FillParticles(p, 64);
    p.EnableAngularVelocity();
    ParticleSystemParticle record{};
    record.startLifetime = 2.0f;
    record.lifetime = 1.5f;
    p.AddFromRecords(&record, 1, Vector3f(0, 0, 0));
    EXPECT_EQ(p.array_size(), 65u);
    EXPECT_EQ(p.position.capacity(), 128u);
    EXPECT_EQ(p.angularVelocityZ.capacity(), 128u);
    EXPECT_FLOAT_EQ(p.agePercent[64], 25.0f);
}

TEST(ParticleArraysTest, ScriptRecordsConvertLifetimesAndOptionalFields)
{
    ParticleArrays p;
    FillParticles(p, 2);
    // Columns hold age in percent and the inverse of the start lifetime. An inverse of 0.1 means
    // 10 seconds, and 25 percent of that is used up, which leaves 7.5 seconds in the record.
    p.agePercent[0] = 25.0f;
    p.invStartLifetime[0] = 0.1f;
    std::vector<ParticleSystemParticle> records(2);
    records[0].angularVelocity = Vector3f(7, 7, 7);
    p.ReadRecords(records.data(), 2);
    EXPECT_FLOAT_EQ(records[0].lifetime, 7.5f);
    EXPECT_FLOAT_EQ(records[0].startLifetime, 10.0f);
    ExpectVec(records[0].emitterVelocity, Vector3f(0, 0, 0));
    // Without angular velocity columns the caller's value stays.
    ExpectVec(records[0].angularVelocity, Vector3f(7, 7, 7));

    struct Case
    {
        float start, remaining, agePercent;
    };
    // The three cases are 1 of 4 seconds left, giving 75 percent; a start lifetime of zero, which
    // must give age 0 and not the result of a division by zero; and an untouched lifetime, giving
    // 0.
    const Case cases[] = {{4.0f, 1.0f, 75.0f}, {0.0f, 3.0f, 0.0f}, {2.0f, 2.0f, 0.0f}};
    for (const Case& c : cases)
    {
        ParticleSystemParticle r{};
        r.startLifetime = c.start;
        r.lifetime = c.remaining;
        ParticleArrays written;
        FillParticles(written, 1);
        written.WriteRecords(&r, 1);
        EXPECT_FLOAT_EQ(written.agePercent[0], c.agePercent) << c.start;
        ParticleArrays added;
        added.AddFromRecords(&r, 1, Vector3f(0, 0, 0));
        EXPECT_FLOAT_EQ(added.agePercent[0], c.agePercent) << c.start;
        // For the zero start lifetime both sides are positive infinity, which compares equal, so
        // the stored inverse is expected to stay infinite even though the age is forced to 0.
        EXPECT_EQ(added.invStartLifetime[0], 1.0f / c.start);
    }
}

// The optional columns are enabled before the write, because a record field has nowhere to go
// without its column. Lifetimes pass through the stored form on the way: 1 of 4 seconds becomes 75
// percent and an inverse of 0.25, and must come back as 1 and 4.
TEST(ParticleArraysTest, RecordsRoundTripWithEveryColumn)
{
    ParticleArrays p;
    FillParticles(p, 3);
    p.EnableAxisOfRotation();
    p.EnableAngularVelocity();
    p.Enable3DRotation();
    p.EnableEmitterVelocity();
    p.SetNumEmitAccumulators(2);
    std::vector<ParticleSystemParticle> in(3);
    for (int i = 0; i < 3; ++i)
    {
        ParticleSystemParticle& r = in[i];
        r.position = Vector3f(1, 2, float(i));
        r.velocity = Vector3f(3, 4, 5);
        r.animatedVelocity = Vector3f(6, 7, 8);
        r.emitterVelocity = Vector3f(9, 10, 11);
        r.axisOfRotation = Vector3f(0, 0, 1);
        r.rotation = Vector3f(0.1f, 0.2f, 0.3f);
        r.angularVelocity = Vector3f(1, 2, 3);
        r.size = 4.0f;
        r.color = ColorRGBA32(1, 2, 3, 4);
        r.randomSeed = 77u + uint32_t(i);
        r.lifetime = 1.0f;
        r.startLifetime = 4.0f;
        r.emitAccumulator[0] = 0.25f;
        r.emitAccumulator[1] = 0.5f;
    }
    p.WriteRecords(in.data(), 3);
    std::vector<ParticleSystemParticle> out(3);
    p.ReadRecords(out.data(), 3);
    for (int i = 0; i < 3; ++i)
    {
        ExpectVec(out[i].position, in[i].position);
        ExpectVec(out[i].animatedVelocity, in[i].animatedVelocity);
        ExpectVec(out[i].emitterVelocity, in[i].emitterVelocity);
        ExpectVec(out[i].rotation, in[i].rotation);
        ExpectVec(out[i].angularVelocity, in[i].angularVelocity);
        EXPECT_EQ(out[i].randomSeed, in[i].randomSeed);
        EXPECT_FLOAT_EQ(out[i].lifetime, 1.0f);
        EXPECT_FLOAT_EQ(out[i].startLifetime, 4.0f);
        EXPECT_EQ(out[i].emitAccumulator[1], 0.5f);
    }
}

// Seeds start as 100, 101, 102. Swapping rows 0 and 2 brings 102 to row 0, and the copy then
// repeats it in row 1; rotationX has to follow the seed both times.
TEST(ParticleArraysTest, CopySwapAndAppendMoveEveryPresentColumn)
{
    ParticleArrays p;
    FillParticles(p, 3);
    p.Enable3DRotation();
    p.rotationX[2] = 9.0f;
    p.SwapParticles(0, 2);
    EXPECT_EQ(p.seed[0], 102u);
    EXPECT_EQ(p.rotationX[0], 9.0f);
    p.CopyParticle(1, 0);
    EXPECT_EQ(p.seed[1], 102u);
    EXPECT_EQ(p.rotationX[1], 9.0f);

    ParticleArrays staged;
    FillParticles(staged, 2);
    staged.Enable3DRotation();
    staged.rotationY[1] = 4.0f;
    // The destination gets its rows first, then AppendFrom fills them from row 3 on: staged row 1,
    // with seed 101, lands in row 4.
    p.Resize(5);
    p.AppendFrom(staged, 3, false, false);
    EXPECT_EQ(p.seed[4], 101u);
    EXPECT_EQ(p.rotationY[4], 4.0f);
}

// Collects the requests that sub-emitters send at once. Receive is static so that it fits a plain
// function pointer, and gets its object back through the void pointer registered beside it.
struct EmittedRequests
{
    std::vector<ParticleEmitRequest> requests;
    static void Receive(void* self, const ParticleEmitRequest& r)
    {
        static_cast<EmittedRequests*>(self)->requests.push_back(r);
    }
};

TEST(ParticleArraysTest, KillingRequestsTheDeathSubEmittersThatEmit)
{
    // One burst whose lower and upper counts are both 5 yields 5 whatever the random draw. The
    // silent emitter's rate of 0.0001 over a step of 0.0001 seconds is far too little for one
    // particle.
    EmissionModule bursting;
    bursting.m_BurstCount = 1;
    bursting.cnt[0] = bursting.cntmax[0] = 5;
    EmissionModule silent;
    silent.rate.scalar = 0.0001f;
    silent.rate.BuildOptimized();
    Rand burstingRand(3), silentRand(4);
    EmittedRequests sink;

    ParticleMainSettings settings;
    settings.moveWithTransform = true;
    ParticleSystemState state;
    SetFrame(state, Vector3f(0, 1, 0), Vector3f(-1, 0, 0), Vector3f(0, 0, 1));
    // The silent emitter comes first on purpose: the one request received must carry index 1,
    // which shows that subEmitterIndex is the position in the list and not a count of those that
    // emitted.
    state.deathSubEmitters.push_back({&silent, &silentRand, &EmittedRequests::Receive, &sink});
    state.deathSubEmitters.push_back({&bursting, &burstingRand, &EmittedRequests::Receive, &sink});

    ParticleArrays p;
    FillParticles(p, 3);
    p.velocity[1] = Vector3f(1, 0, 0);
    size_t count = 3;
    // The last particle, seed 102, moves into row 1 and the count drops to 2. The request must
    // describe the killed particle, so its position and velocity have to be taken before that row
    // is overwritten.
    KillParticle(settings, state, p, 1, count);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(p.seed[1], 102u);
    ASSERT_EQ(sink.requests.size(), 1u);
    const ParticleEmitRequest& r = sink.requests[0];
    EXPECT_EQ(r.kind, kParticleSubEmitterDeath);
    EXPECT_EQ(r.subEmitterIndex, 1);
    EXPECT_EQ(r.numToEmit, 5);
    EXPECT_EQ(r.numToEmitFromRate, 0);
    EXPECT_FLOAT_EQ(r.timeStep, 0.0001f);
    // Local position (1, 0, 0) and velocity (1, 0, 0) in world space.
    ExpectVec(r.position, Vector3f(0, 1, 0));
    ExpectVec(r.velocity, Vector3f(0, 1, 0));

    // Prepared by the frame driver: queued up to the buffer's capacity.
    dynamic_array<ParticleEmitRequest> queued;
    state.preparedThisFrame = true;
    state.emitRequests = &queued;
    // Both kills below would ask for a burst, but the queue has room for one, so the second
    // request is dropped. The sink keeps its single earlier request, since a prepared update does
    // not call receivers directly.
    state.emitRequestCapacity = 1;
    KillParticle(settings, state, p, 0, count);
    KillParticle(settings, state, p, 0, count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(queued.size(), 1u);
    EXPECT_EQ(sink.requests.size(), 1u);
}

TEST(ParticleArraysTest, KillingTheLastParticleOnlyLowersTheCount)
{
    ParticleMainSettings settings;
    ParticleSystemState state;
    ParticleArrays p;
    FillParticles(p, 2);
    size_t count = 2;
    // The index is already the last row, so no other particle has to move: both seeds stay where
    // they were, and the caller learns of the death through the count alone.
    KillParticle(settings, state, p, 1, count);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(p.seed[0], 100u);
    EXPECT_EQ(p.seed[1], 101u);
}

TEST(ParticleArraysTest, ConversionMatricesFollowTheSpaceFlags)
{
    // The first matrix turns x into y and the second doubles lengths, so the image of (1, 0, 0)
    // tells which was picked: (0, 1, 0) or (2, 0, 0). Equal flags must leave vectors unchanged.
    const Matrix4x4f a = Frame(Vector3f(0, 1, 0), Vector3f(-1, 0, 0), Vector3f(0, 0, 1));
    const Matrix4x4f b = Frame(Vector3f(2, 0, 0), Vector3f(0, 2, 0), Vector3f(0, 0, 2));
    EXPECT_FALSE(SelectConversionMatrix(true, true, a, b).second);
    EXPECT_FALSE(SelectConversionMatrix(false, false, a, b).second);
    ExpectVec(SelectConversionMatrix(false, false, a, b).first.MultiplyVector3(Vector3f(1, 2, 3)), Vector3f(1, 2, 3));
    ExpectVec(SelectConversionMatrix(true, false, a, b).first.MultiplyVector3(Vector3f(1, 0, 0)), Vector3f(0, 1, 0));
    ExpectVec(SelectConversionMatrix(false, true, a, b).first.MultiplyVector3(Vector3f(1, 0, 0)), Vector3f(2, 0, 0));
}
} // namespace

namespace
{
TEST(ParticleArraysTest, ConversionPairsGoThereAndBack)
{
    // The two matrices are opposite quarter turns about z and so inverses of each other: the first
    // takes x to y and the second takes y back to x. With the flags exchanged, the second one
    // leads and x goes to -y.
    const Matrix4x4f a = ParticleTesting::Frame(Vector3f(0, 1, 0), Vector3f(-1, 0, 0), Vector3f(0, 0, 1));
    const Matrix4x4f b = ParticleTesting::Frame(Vector3f(0, -1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1));
    const ConversionMatrices same = SelectConversionMatrices(true, true, a, b);
    EXPECT_FALSE(same.converted);
    ParticleTesting::ExpectVec(same.there.MultiplyVector3(Vector3f(1, 0, 0)), Vector3f(1, 0, 0));
    const ConversionMatrices set = SelectConversionMatrices(true, false, a, b);
    EXPECT_TRUE(set.converted);
    ParticleTesting::ExpectVec(set.there.MultiplyVector3(Vector3f(1, 0, 0)), Vector3f(0, 1, 0));
    ParticleTesting::ExpectVec(set.back.MultiplyVector3(Vector3f(0, 1, 0)), Vector3f(1, 0, 0));
    const ConversionMatrices clear = SelectConversionMatrices(false, true, a, b);
    ParticleTesting::ExpectVec(clear.there.MultiplyVector3(Vector3f(1, 0, 0)), Vector3f(0, -1, 0));
}
} // namespace
