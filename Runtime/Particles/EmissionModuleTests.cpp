/*
 * Drives the emission arithmetic with small hand-checked steps, then its serialized form. Draw
 * counts are checked by running a second generator from the same seed and comparing states, since
 * one draw more or less would shift the random values that follow. The transfer tests read into a
 * module fresh from its constructor, so a field the read fails to set keeps the constructor's
 * value.
 */
#include "Runtime/Particles/EmissionModule.h"

#include "Runtime/Particles/InitialModule.h"
#include "Runtime/Serialization/Transfer/TransferRoundTripForTests.h"

#include "Runtime/Particles/ParticleTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <limits>
#include <vector>

namespace
{
using namespace ParticleTesting;
using namespace TransferTesting;

// A scalar changed after construction needs CheckConsistency, which clamps it and rebuilds the
// rate's optimized form.
EmissionModule RateOf(float rate)
{
    EmissionModule e;
    e.rate.scalar = rate;
    e.CheckConsistency();
    return e;
}

TEST(EmissionModuleTest, CarriesFractionsBetweenSteps)
{
    const EmissionModule e = RateOf(3.0f);
    Rand rand(1);
    ParticleEmissionTiming carry;
    const Vector3f still(0, 0, 0);
    // Each step adds 3 * 0.1 = 0.3; the fourth reaches 1.2, emits one and keeps 0.2. The interval
    // stays 1 / 0.3, as it follows the step's amount and not the carry.
    const float fractions[] = {0.3f, 0.6f, 0.9f, 0.2f};
    const int counts[] = {0, 0, 0, 1};
    for (int step = 0; step < 4; ++step)
    {
        const float t0 = 0.1f * float(step), t1 = 0.1f * float(step + 1);
        const std::pair<int, int> n = e.CalculateEmission(carry, rand, still, t0, t1, 0.1f, 5.0f);
        EXPECT_EQ(n.first, counts[step]) << step;
        EXPECT_EQ(n.second, counts[step]) << step;
        EXPECT_NEAR(carry.fraction, fractions[step], 1e-5f) << step;
        EXPECT_NEAR(carry.interval, 1.0f / 0.3f, 1e-3f) << step;
    }
}

TEST(EmissionModuleTest, BurstsFireOncePerCycleAcrossTheWrap)
{
    EmissionModule e = RateOf(0.0f);
    e.m_BurstCount = 2;
    e.time[0] = 0.0f;
    e.cnt[0] = e.cntmax[0] = 7;
    // Exactly at the duration of 5, where only the margin added to the end of the cycle lets it
    // fire.
    e.time[1] = 5.0f;
    e.cnt[1] = e.cntmax[1] = 100;
    Rand rand;
    ParticleEmissionTiming carry;
    struct Step
    {
        float t0, t1;
        int count;
    };
    // The second step wraps: [0, 0.02) holds the burst of 7 and [4.98, 5.0001) the burst of 100,
    // so 107 come at once. The next step starts at 0.02 and finds neither.
    const Step steps[] = {{4.95f, 4.98f, 0}, {4.98f, 0.02f, 107}, {0.02f, 0.05f, 0}, {0.05f, 0.08f, 0}};
    for (const Step& s : steps)
    {
        const std::pair<int, int> n = e.CalculateEmission(carry, rand, Vector3f(0, 0, 0), s.t0, s.t1, 0.04f, 5.0f);
        EXPECT_EQ(n.first, s.count) << s.t0;
        EXPECT_EQ(n.second, 0);
    }
    // The first step of a play fires the burst at time 0.
    EXPECT_EQ(e.CalculateEmission(carry, rand, Vector3f(0, 0, 0), 0.0f, 0.03f, 0.03f, 5.0f).first, 7);
}

TEST(EmissionModuleTest, BurstCountsDrawOnlyForUnequalBounds)
{
    struct Case
    {
        uint16_t cnt, cntmax;
        bool draws;
    };
    // 10 and 11 always give 10, as a remainder by 1 is 0, yet still draw. 20 and 10 count down,
    // giving 20 to 11; CheckConsistency isn't called, as it would raise that bound to 20.
    const Case cases[] = {{10, 10, false}, {10, 11, true}, {10, 20, true}, {20, 10, true}};
    for (const Case& c : cases)
    {
        EmissionModule e;
        e.m_BurstCount = 1;
        e.cnt[0] = c.cnt;
        e.cntmax[0] = c.cntmax;
        Rand rand(9), copy(9);
        const int n = e.CountBursts(0.0f, 1.0f, rand);
        if (!c.draws)
        {
            EXPECT_EQ(n, 10);
            EXPECT_TRUE(SameState(rand, copy));
            continue;
        }
        // The twin replays the draw CountBursts made, so the expected count needs no fixed random
        // values.
        const uint32_t v = copy.Get();
        const int expected = c.cnt < c.cntmax ? c.cnt + int(v % uint32_t(c.cntmax - c.cnt))
                                              : c.cnt - int(v % uint32_t(c.cnt - c.cntmax));
        EXPECT_EQ(n, expected);
        EXPECT_TRUE(SameState(rand, copy));
        EXPECT_NE(n, int(c.cntmax));
    }
}

TEST(EmissionModuleTest, DistanceModeFollowsTheEmitterSpeed)
{
    EmissionModule e = RateOf(5.0f);
    e.m_Type = EmissionModule::kEmissionTypeDistance;
    // This burst at time 0 lies inside the first step but adds nothing, since distance mode skips
    // bursts.
    e.m_BurstCount = 1;
    e.time[0] = 0.0f;
    Rand rand;
    ParticleEmissionTiming carry;
    EXPECT_EQ(e.CalculateEmission(carry, rand, Vector3f(0, 0, 0), 0.0f, 0.1f, 0.1f, 5.0f).first, 0);
    EXPECT_EQ(carry.fraction, 0.0f);
    // Rate 5 * step 0.1 * speed 4 = 2; only the length of the velocity counts.
    EXPECT_EQ(e.CalculateEmission(carry, rand, Vector3f(0, 4, 0), 0.1f, 0.2f, 0.1f, 5.0f).first, 2);
}

TEST(EmissionModuleTest, NegativeRatesCountAsZero)
{
    EmissionModule e;
    // CheckConsistency clamps only the scalar, so negative curve values have to be caught on
    // evaluation.
    SetCurveKeys(e.rate.maxCurve, {{0.0f, -10.0f}, {1.0f, -10.0f}});
    e.rate.scalar = 1.0f;
    e.rate.SetState(kMMCCurve);
    EXPECT_EQ(e.GetRateValue(5.0f, 1.0f, 1.0f, 0.5f), 0.0f);
    e.rate.scalar = -4.0f;
    e.CheckConsistency();
    EXPECT_EQ(e.rate.scalar, 0.0f);
}

TEST(EmissionModuleTest, GeneratorAdvancesOncePerCallAndPerDrawnBurst)
{
    EmissionModule e = RateOf(10.0f);
    e.m_BurstCount = 2;
    e.cnt[0] = 1;
    e.cntmax[0] = 4;
    e.time[1] = 0.5f;
    Rand rand(21), expected(21);
    ParticleEmissionTiming carry;
    e.CalculateEmission(carry, rand, Vector3f(0, 0, 0), 0.0f, 0.1f, 0.1f, 5.0f);
    // One draw for the rate's random value and one for the burst between 1 and 4. The burst at 0.5
    // lies outside the step and draws nothing.
    expected.Get();
    expected.Get();
    EXPECT_TRUE(SameState(rand, expected));
}

TEST(EmissionModuleTest, AbsurdRatesAndBurstCountsStayInRange)
{
    EmissionModule e = RateOf(std::numeric_limits<float>::max());
    e.m_BurstCount = 200;
    // Infinity and 1e30 come down to the limit through min, while NaN fails the test against 0 and
    // becomes 0.
    e.time[1] = std::numeric_limits<float>::infinity();
    e.time[2] = std::numeric_limits<float>::quiet_NaN();
    e.time[3] = 1e30f;
    e.CheckConsistency();
    EXPECT_EQ(e.GetBurstCount(), 4);
    EXPECT_EQ(e.time[1], EmissionModule::kMaxBurstTime);
    EXPECT_EQ(e.time[2], 0.0f);
    EXPECT_EQ(e.time[3], EmissionModule::kMaxBurstTime);
    Rand rand;
    ParticleEmissionTiming carry;
    // Every burst at time 0 with its largest count, on top of the largest
    // rate: the count stays a valid number.
    for (int i = 0; i < 4; ++i)
    {
        e.time[i] = 0.0f;
        e.cnt[i] = e.cntmax[i] = 65535;
    }
    // The rate's share is capped at 1073741824, and 4 * 65535 = 262140 more still fits an int.
    const std::pair<int, int> n = e.CalculateEmission(carry, rand, Vector3f(0, 0, 0), 0.0f, 1.0f, 1.0f, 5.0f);
    EXPECT_GT(n.second, 0);
    EXPECT_EQ(n.first, n.second + 4 * 65535);
    EXPECT_TRUE(std::isfinite(carry.fraction));
}

TEST(EmissionModuleTest, AutomaticSeedsCountFromOne)
{
    // A counter of its own, as the process-wide one may already have been advanced elsewhere.
    AutomaticRandomSeeds seeds;
    EXPECT_EQ(seeds.Next(), 1u);
    EXPECT_EQ(seeds.Next(), 2u);

    // Both modules take the next process-wide seed when randomSeed is 0.
    ParticleMainSettings automatic;
    EmissionModule emission;
    InitialModule initial;
    // The baseline for the checks below: the emission module resets first and gets the next value,
    // the initial module the one after.
    const uint32_t before = NextAutomaticRandomSeed();
    emission.ResetSeed(automatic);
    initial.ResetSeed(automatic);
    EXPECT_TRUE(SameState(emission.generator, Rand(before + 1)));
    EXPECT_TRUE(SameState(initial.generator, Rand(before + 2)));

    ParticleMainSettings fixed;
    fixed.randomSeed = 7;
    emission.ResetSeed(fixed);
    EXPECT_TRUE(SameState(emission.generator, Rand(7)));
    // before + 3 shows that the fixed seed used up no automatic one.
    EXPECT_EQ(NextAutomaticRandomSeed(), before + 3);
}

// Version 1 of the node: no bounds stored.
struct EmissionVersion1
{
    EmissionModule* e;
    static const char* GetTypeString() { return "EmissionModule"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        bool enabled = true;
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(e->m_Type, "m_Type");
        transfer.Transfer(e->rate, "rate");
        // Two counts and one time are stored, so the reader also has to cope with absent bursts.
        transfer.Transfer(e->cnt[0], "cnt0");
        transfer.Transfer(e->cnt[1], "cnt1");
        transfer.Transfer(e->time[0], "time0");
        transfer.Transfer(e->m_BurstCount, "m_BurstCount");
        transfer.Align();
    }
};

TEST(EmissionModuleTransferTest, VersionOneBoundsEqualTheCounts)
{
    EmissionModule source;
    source.cnt[0] = 5;
    source.cnt[1] = 8;
    source.time[0] = 1.5f;
    source.m_BurstCount = 2;
    EmissionVersion1 v1{&source};
    TypeTree tree;
    BuildFieldTree(tree, v1);
    dynamic_array<uint8_t> bytes = WriteField<false>(v1);
    EmissionModule read;
    EXPECT_FALSE(SafeReadField(tree, bytes, read).corrupted);
    EXPECT_EQ(read.cnt[0], 5);
    // Without the version step the bound would stay at the constructor's 30, which
    // CheckConsistency never lowers.
    EXPECT_EQ(read.cntmax[0], 5);
    EXPECT_EQ(read.cntmax[1], 8);
    EXPECT_EQ(read.time[0], 1.5f);
    EXPECT_EQ(read.m_BurstCount, 2);
}

TEST(EmissionModuleTransferTest, RoundTripsInFileOrder)
{
    EmissionModule e;
    e.m_Type = 1;
    e.rate.scalar = 12.0f;
    // The last slot, within the active count, with its count below its bound and its time in
    // range, so the read check leaves the values as stored.
    e.cnt[3] = 3;
    e.cntmax[3] = 9;
    e.time[3] = 2.0f;
    e.m_BurstCount = 4;
    for (int swap = 0; swap < 2; ++swap)
    {
        dynamic_array<uint8_t> bytes = swap ? WriteField<true>(e) : WriteField<false>(e);
        EmissionModule read;
        EXPECT_FALSE(swap ? ReadField<true>(bytes, read).outOfBounds : ReadField<false>(bytes, read).outOfBounds);
        EXPECT_EQ(read.m_Type, 1);
        EXPECT_EQ(read.rate.scalar, 12.0f);
        EXPECT_EQ(read.cntmax[3], 9);
        EXPECT_EQ(read.time[3], 2.0f);
    }
    TypeTree tree;
    BuildFieldTree(tree, e);
    const TypeTreeIterator node = tree.Root().FirstChild();
    std::vector<std::string> names;
    for (TypeTreeIterator c = node.FirstChild(); !c.IsNull(); c = c.Next())
        names.push_back(c.Name());
    // Bursts are grouped by field, not by burst. A plain read follows the order of the Transfer
    // calls, so moving a field would break data already stored.
    const std::vector<std::string> expected = {"enabled", "m_Type",  "rate",    "cnt0",        "cnt1",    "cnt2",
                                               "cnt3",    "cntmax0", "cntmax1", "cntmax2",     "cntmax3", "time0",
                                               "time1",   "time2",   "time3",   "m_BurstCount"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(node.GetNode().m_Version, 2);

    // A burst count past the four bursts reads as four, with no read past
    // the arrays.
    e.m_BurstCount = 250;
    e.time[0] = -3.0f;
    {
        dynamic_array<uint8_t> many = WriteField<false>(e);
        EmissionModule read;
        ReadField<false>(many, read);
        EXPECT_EQ(read.GetBurstCount(), 4);
        EXPECT_EQ(read.time[0], 0.0f);
        Rand rand;
        EXPECT_GE(read.CountBursts(0.0f, 10.0f, rand), 0);
    }
    // A stored bound below its count is raised, as every read checks.
    e.cntmax[3] = 1;
    // The burst count is still 250, which reads as four; with three or fewer, slot 3 would go
    // unchecked and keep its bound of 1.
    dynamic_array<uint8_t> bytes = WriteField<false>(e);
    EmissionModule read;
    ReadField<false>(bytes, read);
    EXPECT_EQ(read.cntmax[3], 3);
}
} // namespace
