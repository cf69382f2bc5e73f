// The script forms of curves and bursts converted into the module records,
// with the values worked out in the comments.
#include "Runtime/Particles/ParticleSystemModuleBindings.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <gtest/gtest.h>

namespace
{
// The curve pointers stay null, so a test built on this covers constants, or curve modes that
// arrive without a curve. The scalar comes last here, although the struct holds it second.
ScriptMinMaxCurve Script(int mode, float constantMin, float constantMax, float curveScalar = 0.0f)
{
    return ScriptMinMaxCurve{mode, curveScalar, nullptr, nullptr, constantMin, constantMax};
}

// (-2, 1): s = 1, keys -2 and 1; (0, 0): s = 0.001, keys 0 and 0; (3, 6):
// s = 6, keys 0.5 and 1.
TEST(ParticleScriptCurveTest, TwoConstantsAreStoredOverTheirLargerValue)
{
    struct Case
    {
        // In the last row the larger value is -1, so the scalar stops at 0.001 and the keys are -4
        // / 0.001 = -4000 and -1 / 0.001 = -1000. The positive floor keeps the signs and avoids
        // dividing by zero.
        float lo, hi, scalar, minKey, maxKey;
    } cases[] = {
        {-2.0f, 1.0f, 1.0f, -2.0f, 1.0f},
        {0.0f, 0.0f, 0.001f, 0.0f, 0.0f},
        {3.0f, 6.0f, 6.0f, 0.5f, 1.0f},
        {-4.0f, -1.0f, 0.001f, -4000.0f, -1000.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lo);
        MinMaxCurve curve;
        MinMaxCurveFromScript(curve, Script(3, c.lo, c.hi));
        EXPECT_EQ(curve.minMaxState, kMMCTwoConstants);
        EXPECT_FLOAT_EQ(curve.scalar, c.scalar);
        ASSERT_EQ(curve.minCurve.GetKeyCount(), 1);
        ASSERT_EQ(curve.maxCurve.GetKeyCount(), 1);
        EXPECT_FLOAT_EQ(curve.minCurve.GetKey(0).value, c.minKey);
        EXPECT_FLOAT_EQ(curve.maxCurve.GetKey(0).value, c.maxKey);
        // Mode -1 and the nines match no expected result, so a field left unwritten fails the
        // checks.
        ScriptMinMaxCurve back = Script(-1, 9.0f, 9.0f);
        MinMaxCurveToScript(curve, back);
        EXPECT_EQ(back.mode, 3);
        // The constants come back as key times scalar, which can round, so they are compared with
        // a tolerance.
        EXPECT_NEAR(back.constantMin, c.lo, 1e-6f);
        EXPECT_NEAR(back.constantMax, c.hi, 1e-6f);
    }
}

TEST(ParticleScriptCurveTest, AConstantReadsBackAsZeroAndItsValue)
{
    MinMaxCurve curve;
    // Two old keys show that a constant replaces the curve with a single key of 1 and does not add
    // to it.
    SetCurveKeys(curve.maxCurve, {{0.0f, 3.0f}, {1.0f, 4.0f}});
    // In mode 0 only constantMax counts: the 7 is dropped and reads back as 0.
    MinMaxCurveFromScript(curve, Script(0, 7.0f, 5.0f));
    EXPECT_EQ(curve.minMaxState, kMMCScalar);
    EXPECT_EQ(curve.scalar, 5.0f);
    EXPECT_EQ(curve.maxCurve.GetKeyCount(), 1);
    EXPECT_EQ(curve.maxCurve.GetKey(0).value, 1.0f);
    ScriptMinMaxCurve back = Script(9, 9.0f, 9.0f);
    MinMaxCurveToScript(curve, back);
    EXPECT_EQ(back.mode, 0);
    EXPECT_EQ(back.constantMin, 0.0f);
    EXPECT_EQ(back.constantMax, 5.0f);
}

// A curve mode without its curve keeps the old one; reading it back writes
// the mode only.
TEST(ParticleScriptCurveTest, CurveModesWithoutACurveKeepTheOldCurve)
{
    MinMaxCurve curve;
    SetCurveKeys(curve.maxCurve, {{0.0f, 3.0f}, {1.0f, 4.0f}});
    MinMaxCurveFromScript(curve, Script(1, 0.0f, 0.0f, 2.0f));
    EXPECT_EQ(curve.minMaxState, kMMCCurve);
    EXPECT_EQ(curve.scalar, 2.0f);
    ASSERT_EQ(curve.maxCurve.GetKeyCount(), 2);
    // The last old key, 4, times the new scalar, 2, gives 8.
    EXPECT_NEAR(curve.Evaluate(1.0f, 0.0f), 8.0f, 1e-5f);
    // Three different values show which fields the read leaves alone.
    ScriptMinMaxCurve back = Script(0, 11.0f, 12.0f, 13.0f);
    MinMaxCurveToScript(curve, back);
    EXPECT_EQ(back.mode, 1);
    EXPECT_EQ(back.constantMin, 11.0f);
    EXPECT_EQ(back.constantMax, 12.0f);
    EXPECT_EQ(back.curveScalar, 13.0f);
}

// Six with count -1 keep four; a count past the array is the array's.
TEST(ParticleScriptBurstTest, AtMostFourBurstsAreStored)
{
    ScriptBurst six[6];
    // Entry 2, for example, is time 1.0 with counts 3 to 4.
    for (int i = 0; i < 6; ++i)
        six[i] = ScriptBurst{0.5f * float(i), uint16_t(i + 1), uint16_t(i + 2)};
    struct Case
    {
        int64_t length;
        int count, stored;
    } cases[] = {{6, -1, 4}, {6, 2, 2}, {3, 9, 3}, {0, 3, 0}, {6, 0, 0}};
    for (const Case& c : cases)
    {
        EmissionModule e;
        // A marker in the last slot shows that a shorter store does not touch the slots past its
        // count.
        e.time[3] = 42.0f;
        EXPECT_EQ(SetParticleSystemBursts(e, six, c.length, c.count), c.stored);
        EXPECT_EQ(e.m_BurstCount, c.stored);
        for (int i = 0; i < c.stored; ++i)
        {
            EXPECT_EQ(e.time[i], 0.5f * float(i));
            EXPECT_EQ(e.cnt[i], i + 1);
            EXPECT_EQ(e.cntmax[i], i + 2);
        }
        if (c.stored < 4)
        {
            EXPECT_EQ(e.time[3], 42.0f);
        }
    }
}
} // namespace
