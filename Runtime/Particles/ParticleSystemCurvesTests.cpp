/*
 * Checks the curve value and its derived forms against answers worked out here by other means: the
 * Hermite formula for values, Simpson's rule for integrals, and hand-made numbers for ranges,
 * roots and segment counts. Key lists of type K feed both sides, once as an AnimationCurve and
 * once as input to the formulas, so an error in the cubic conversion shows up as a difference. The
 * last group writes values to bytes and reads them back, including bad and cut-off data, to see
 * what cleaning and rebuilding leave.
 */
#include "Runtime/Particles/ParticleSystemCurves.h"

#include "Runtime/Serialization/Transfer/TransferRoundTripForTests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace TransferTesting;

struct K
{
    float time, value, inSlope, outSlope;
};

// Keys are added in the order given, so callers list them by time. Slopes are set one by one
// because the Keyframe constructor used here takes just time and value.
AnimationCurve MakeCurve(std::initializer_list<K> keys)
{
    AnimationCurve c;
    for (const K& k : keys)
    {
        Keyframe key(k.time, k.value);
        key.inSlope = k.inSlope;
        key.outSlope = k.outSlope;
        c.AddKey(key);
    }
    c.InvalidateCache();
    return c;
}

// The cubic Hermite value between two keys, computed here from the keys.
float Hermite(const K& a, const K& b, float t)
{
    // Slopes are per unit of time while s runs from 0 to 1, so each is multiplied by d. From value
    // 0 with slope 2 to value 2 with slope 0 over one second, the middle gives 0.125 * 2 + 0.5 * 2
    // = 1.25. The keys must differ in time.
    const float d = b.time - a.time;
    const float s = (t - a.time) / d;
    const float s2 = s * s, s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * a.value + (s3 - 2 * s2 + s) * a.outSlope * d + (s3 - s2) * b.inSlope * d +
           (3 * s2 - 2 * s3) * b.value;
}

float PiecewiseHermite(const std::vector<K>& keys, float t)
{
    // Holds the end values outside the keys, as the constant end segments of PolynomialCurve do.
    // The list must not be empty.
    if (t <= keys.front().time)
        return keys.front().value;
    for (size_t i = 0; i + 1 < keys.size(); ++i)
        if (t <= keys[i + 1].time)
            return Hermite(keys[i], keys[i + 1], t);
    return keys.back().value;
}

AnimationCurve FromKeys(const std::vector<K>& keys)
{
    AnimationCurve c;
    for (const K& k : keys)
    {
        Keyframe key(k.time, k.value);
        key.inSlope = k.inSlope;
        key.outSlope = k.outSlope;
        c.AddKey(key);
    }
    c.InvalidateCache();
    return c;
}

// Simpson's rule for the first and second integrals of f from 0 to t.
template <class F> double Integral(F f, double t, int n = 2000)
{
    // The weights 4 and 2 alternate over the inner points, which requires an even n.
    const double h = t / n;
    double sum = f(0) + f(t);
    for (int i = 1; i < n; ++i)
        sum += f(i * h) * (i % 2 ? 4 : 2);
    return sum * h / 3;
}

template <class F> double SecondIntegral(F f, double t)
{
    // ∫0^t ∫0^s f = ∫0^t (t - u) f(u) du
    return Integral([&](double u) { return (t - u) * f(u); }, t);
}

std::vector<K> RandomKeys(std::mt19937& rng, int count)
{
    std::uniform_real_distribution<float> value(-3.0f, 3.0f), slope(-4.0f, 4.0f), mid(0.2f, 0.8f);
    std::vector<K> keys;
    // The ends sit exactly at 0 and 1, so the fast form accepts these curves. A middle key between
    // 0.2 and 0.8 keeps both segments at least about 0.2 long. A count other than 3 gives two
    // keys.
    keys.push_back({0.0f, value(rng), slope(rng), slope(rng)});
    if (count == 3)
        keys.push_back({mid(rng), value(rng), slope(rng), slope(rng)});
    keys.push_back({1.0f, value(rng), slope(rng), slope(rng)});
    return keys;
}

TEST(MinMaxCurveTest, EvaluatesEveryModeAtChosenTimes)
{
    const K lo0{0, 1, 0, 0}, lo1{1, 3, 0, 0};
    const K hi0{0, 0, 2, 2}, hi1{1, 2, 0, 0};
    struct Case
    {
        int16_t mode;
        float t, r;
    };
    // For mode 2 at t = 0.25 and r = 0.25, the doubled curves give lo = 2.625 and hi = 1.1875, so
    // the blend is 0.75 * 2.625 + 0.25 * 1.1875 = 2.265625.
    const Case cases[] = {{0, 0.3f, 0.9f},   {1, 0.0f, 0.5f},  {1, 0.25f, 0.0f}, {1, 0.5f, 1.0f},  {1, 1.0f, 0.3f},
                          {2, 0.25f, 0.25f}, {2, 0.75f, 0.5f}, {2, 1.0f, 1.0f},  {3, 0.6f, 0.25f}, {3, 0.1f, 1.0f}};
    for (bool fast : {true, false})
        for (const Case& c : cases)
        {
            MinMaxCurve curve;
            curve.maxCurve = MakeCurve(
                {{hi0.time, hi0.value, hi0.inSlope, hi0.outSlope}, {hi1.time, hi1.value, hi1.inSlope, hi1.outSlope}});
            curve.minCurve = MakeCurve(
                {{lo0.time, lo0.value, lo0.inSlope, lo0.outSlope}, {lo1.time, lo1.value, lo1.inSlope, lo1.outSlope}});
            curve.scalar = 2.0f;
            curve.SetState(c.mode);
            // SetState turned the flag on for these two-key curves, so clearing it afterwards
            // sends modes 1 and 2 through EvaluateSlow with the same keys. Modes 0 and 3 return
            // before the flag is looked at.
            if (!fast)
                curve.isOptimized = false;
            const float hi = 2.0f * Hermite(hi0, hi1, c.t), lo = 2.0f * Hermite(lo0, lo1, c.t);
            float expected = 0;
            switch (c.mode)
            {
            case 0:
                expected = 2.0f;
                break;
            case 1:
                expected = hi;
                break;
            case 2:
                expected = (1 - c.r) * lo + c.r * hi;
                break;
            case 3:
                // The first keys are 1 for min and 0 for max, and time plays no part.
                expected = 2.0f * 1.0f * (1 - c.r) + 2.0f * 0.0f * c.r;
                break;
            }
            EXPECT_NEAR(curve.Evaluate(c.t, c.r), expected, 1e-5f)
                << "mode " << c.mode << " t " << c.t << " fast " << fast;
        }
}

TEST(MinMaxCurveTest, TwoConstantsBlendTheFirstKeys)
{
    MinMaxCurve curve;
    curve.minCurve = MakeCurve({{0, 2, 0, 0}, {1, 7, 0, 0}});
    curve.maxCurve = MakeCurve({{0, 4, 0, 0}, {1, -9, 0, 0}});
    curve.scalar = 0.5f;
    curve.SetState(kMMCTwoConstants);
    // 0.5 * 2 * 0.75 + 0.5 * 4 * 0.25 = 1.25. The second keys, 7 and -9, would show up if time had
    // an effect.
    EXPECT_FLOAT_EQ(curve.Evaluate(0.8f, 0.25f), 1.25f);
    // Without keys a side counts as 0 rather than reading a missing key.
    curve.maxCurve = AnimationCurve();
    // No rebuild is needed after replacing maxCurve, because this mode reads the first keys
    // directly and not the fast form.
    EXPECT_FLOAT_EQ(curve.Evaluate(0.8f, 0.25f), 0.5f * 2 * 0.75f);
}

TEST(MinMaxCurveTest, FastFormMatchesTheCurvePathOnRandomCurves)
{
    // A fixed seed makes a failing trial repeatable.
    std::mt19937 rng(1234);
    for (int trial = 0; trial < 200; ++trial)
    {
        const int count = 2 + trial % 2;
        const std::vector<K> keys = RandomKeys(rng, count);
        MinMaxCurve curve;
        curve.maxCurve = FromKeys(keys);
        curve.scalar = 1.5f;
        curve.SetState(kMMCCurve);
        ASSERT_TRUE(curve.isOptimized);
        // 1/64 is exact in binary, so the sum reaches exactly 1 and the last key is tested too.
        for (float t = 0.0f; t <= 1.0f; t += 1.0f / 64)
        {
            const float slow = curve.EvaluateSlow(t, 0.0f);
            // The allowed error grows with values above 1, since float rounding does.
            EXPECT_NEAR(curve.EvaluateMaxOptimized(t), slow, 1e-4f * std::max(1.0f, std::fabs(slow)))
                << "trial " << trial << " t " << t;
            // Ties the curve path to the keys themselves; otherwise both paths could agree on a
            // wrong value.
            EXPECT_NEAR(slow, 1.5f * PiecewiseHermite(keys, t), 1e-4f);
        }
    }
}

TEST(MinMaxCurveTest, FastFormNeedsAtMostThreeKeysSpanningZeroToOne)
{
    struct Case
    {
        std::vector<K> keys;
        bool builds;
        float split;
    };
    // The tolerance at the ends is 0.0001: an offset of 0.00005 passes, while 0.0002 and 0.0003 do
    // not. Two keys give split 1, whatever their exact end times. A single key is accepted at 0.4,
    // since the end check starts at two keys.
    const Case cases[] = {
        {{{0, 1, 0, 0}, {0.3f, 2, 0, 0}, {1, 0, 0, 0}}, true, 0.3f},
        {{{0.00005f, 1, 0, 0}, {0.99995f, 2, 0, 0}}, true, 1.0f},
        {{{0.0002f, 1, 0, 0}, {1, 2, 0, 0}}, false, 0},
        {{{0, 1, 0, 0}, {0.9997f, 2, 0, 0}}, false, 0},
        {{{0, 1, 0, 0}, {0.2f, 2, 0, 0}, {0.6f, 0, 0, 0}, {1, 0, 0, 0}}, false, 0},
        {{{0.4f, 5, 0, 0}}, true, 1.0f},
        {{}, true, 1.0f},
    };
    for (const Case& c : cases)
    {
        OptimizedPolynomialCurve fast;
        EXPECT_EQ(fast.BuildCurve(FromKeys(c.keys), 1.0f), c.builds) << c.keys.size();
        // A refused build returns before it sets split, so there is nothing to compare.
        if (c.builds)
        {
            EXPECT_FLOAT_EQ(fast.split, c.split);
        }
    }
    // A single key is a constant; no key is zero.
    OptimizedPolynomialCurve one;
    one.BuildCurve(FromKeys({{0.4f, 5, 0, 0}}), 2.0f);
    EXPECT_FLOAT_EQ(one.Evaluate(0.9f), 10.0f);
}

TEST(MinMaxCurveTest, FourKeysTakeTheCurvePathInBothCurves)
{
    MinMaxCurve curve;
    curve.maxCurve = MakeCurve({{0, 0, 0, 0}, {0.3f, 1, 0, 0}, {0.6f, 1, 0, 0}, {1, 0, 0, 0}});
    curve.minCurve = MakeCurve({{0, 2, 0, 0}, {1, 2, 0, 0}});
    curve.SetState(kMMCTwoCurves);
    // The min curve alone would fit the fast form, but one flag serves both curves, so the
    // four-key max curve decides.
    EXPECT_FALSE(curve.isOptimized);
    // At 0.6 the max curve is on its third key with value 1 and the min curve is constantly 2, so
    // the even blend is 1.5.
    EXPECT_FLOAT_EQ(curve.Evaluate(0.6f, 0.5f), 0.5f * 2 + 0.5f * 1);
}

TEST(MinMaxCurveTest, ModeOneBuildsBothSidesFromTheMaxCurve)
{
    MinMaxCurve curve;
    curve.maxCurve = MakeCurve({{0, 0, 1, 1}, {1, 3, 0, 0}});
    // The value -5 must not reach the result, because mode 1 does not use the min curve.
    curve.minCurve = MakeCurve({{0, -5, 0, 0}, {1, -5, 0, 0}});
    curve.SetState(kMMCCurve);
    ASSERT_TRUE(curve.isOptimized);
    // Exact equality is right here, as both sides are built by the same arithmetic from the same
    // keys.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_EQ(curve.polyCurves.min.segments[j][i], curve.polyCurves.max.segments[j][i]);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.4f, 0.0f), curve.Evaluate(0.4f, 1.0f));
}

TEST(MinMaxCurveTest, IntegralsMatchNumericQuadrature)
{
    std::mt19937 rng(99);
    for (int trial = 0; trial < 40; ++trial)
    {
        const std::vector<K> keys = RandomKeys(rng, 2 + trial % 2);
        const AnimationCurve curve = FromKeys(keys);
        // The factor 2 matches the scale that BuildCurve multiplies into the coefficients.
        auto f = [&](double t) { return double(2.0f * PiecewiseHermite(keys, float(t))); };
        OptimizedPolynomialCurve once, twice;
        ASSERT_TRUE(once.BuildCurve(curve, 2.0f));
        // Copied before integrating, because each conversion rewrites the coefficients and must
        // start from the plain cubic.
        twice = once;
        once.Integrate();
        twice.DoubleIntegrate();
        PolynomialCurve polyOnce, polyTwice;
        polyOnce.BuildCurve(curve, 2.0f);
        polyTwice = polyOnce;
        polyOnce.Integrate();
        polyTwice.DoubleIntegrate();
        for (float t : {0.1f, 0.37f, 0.5f, 0.81f, 1.0f})
        {
            EXPECT_NEAR(once.EvaluateIntegrated(t), Integral(f, t), 2e-4) << trial << " " << t;
            EXPECT_NEAR(twice.EvaluateDoubleIntegrated(t), SecondIntegral(f, t), 2e-4) << trial << " " << t;
            EXPECT_NEAR(polyOnce.EvaluateIntegrated(t), Integral(f, t), 2e-4) << trial << " " << t;
            EXPECT_NEAR(polyTwice.EvaluateDoubleIntegrated(t), SecondIntegral(f, t), 2e-4) << trial << " " << t;
        }
    }
    // Five keys with constant ends: only the multi-segment form applies.
    const std::vector<K> keys = {{0.1f, 1, 0, 2}, {0.3f, 2, 1, -1}, {0.5f, 0, 0, 0}, {0.7f, -1, 3, 3}, {0.9f, 1, 0, 0}};
    auto f = [&](double t) { return double(PiecewiseHermite(keys, float(t))); };
    PolynomialCurve once, twice;
    once.BuildCurve(FromKeys(keys), 1.0f);
    // Four segments between five keys, plus a constant one up to 0.1 and another from 0.9.
    EXPECT_EQ(once.segmentCount, 6);
    twice = once;
    once.Integrate();
    twice.DoubleIntegrate();
    // 0.05 lies in the leading constant segment, and 0.95 and 1 in the trailing one, so the
    // offsets carried across all earlier segments count there.
    for (float t : {0.05f, 0.2f, 0.45f, 0.66f, 0.95f, 1.0f})
    {
        EXPECT_NEAR(once.EvaluateIntegrated(t), Integral(f, t, 20000), 2e-4) << t;
        EXPECT_NEAR(twice.EvaluateDoubleIntegrated(t), SecondIntegral(f, t), 2e-4) << t;
    }
}

TEST(MinMaxCurveTest, IntegralRangesCoverTheIntegrals)
{
    // 3 - 6t changes sign at 0.5: its integral 3t - 3t² peaks at 0.75 there.
    MinMaxCurve curve;
    // Both slopes equal the slope of the line between the keys, so the Hermite cubic reduces to
    // that line.
    curve.maxCurve = MakeCurve({{0, 3, -6, -6}, {1, -3, -6, -6}});
    curve.SetState(kMMCCurve);
    for (bool fast : {true, false})
    {
        // Rebuilding returns true for these two keys; false sends the range search through
        // PolynomialCurve instead.
        curve.isOptimized = fast ? curve.BuildOptimized() : false;
        // At 1.01 the integral is 3.03 - 3.0603 = -0.0303, so the multi-segment form reports a
        // minimum below 0. The fast form ends at 1, where the integral returns to 0.
        const std::pair<float, float> range = curve.FindMinMaxIntegrated();
        // The multi-segment form's last segment ends at 1.01, where it is
        // sampled too.
        EXPECT_NEAR(range.first, fast ? 0.0f : 3.0f * 1.01f - 3.0f * 1.01f * 1.01f, 1e-5f) << fast;
        // The peak comes from solving for the zero of the derivative, which is why the tolerance
        // can be tight.
        EXPECT_NEAR(range.second, 0.75f, 1e-5f) << fast;
        const std::pair<float, float> twice = curve.FindMinMaxDoubleIntegrated();
        // The sampled range begins at 0, so these two hold for all curves.
        EXPECT_LE(twice.first, 0.0f);
        EXPECT_GE(twice.second, 0.0f);
        // 1.5t² - t³ at t = 1.
        EXPECT_NEAR(twice.second, 0.5f, 1e-4f) << fast;
    }
}

TEST(MinMaxCurveTest, ValidityForTheProceduralFormsEndsAtEightSegments)
{
    // Values are all 1 and slopes 0, since just the key times affect the segment count.
    auto keysAt = [](std::vector<float> times)
    {
        std::vector<K> keys;
        for (float t : times)
            keys.push_back({t, 1, 0, 0});
        return FromKeys(keys);
    };
    struct Case
    {
        std::vector<float> times;
        int needed;
    };
    // Nine keys from 0 to 1 make 8 segments and ten make 9. Eight keys make 7, plus one for a
    // start at 0.1 and one more for an end at 0.9. A lone key at 0.5 counts 0 + 1 + 1 = 2.
    const Case cases[] = {
        {{0, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1}, 8},
        {{0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 1}, 9},
        {{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 1}, 8},
        {{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.9f}, 9},
        {{}, 0},
        {{0.5f}, 2},
    };
    for (const Case& c : cases)
    {
        const AnimationCurve curve = keysAt(c.times);
        EXPECT_EQ(PolynomialCurve::SegmentsNeeded(curve), c.needed);
        EXPECT_EQ(PolynomialCurve::IsValidCurve(curve), c.needed <= 8);
        // Building an invalid curve stays inside the eight segments.
        PolynomialCurve poly;
        poly.BuildCurve(curve, 1.0f);
        EXPECT_LE(poly.segmentCount, 8);
        // Holds for the empty and single-key curves too, because BuildCurve sets the first end
        // time before it returns early.
        EXPECT_FLOAT_EQ(poly.times[poly.segmentCount - 1], 1.01f);
    }
    MinMaxCurve curve;
    // This min curve needs 9 segments. It is ignored in the default scalar mode and makes the
    // value invalid once the mode uses it.
    curve.minCurve = keysAt(cases[1].times);
    EXPECT_TRUE(curve.IsValidCurves());
    curve.SetState(kMMCTwoCurves);
    EXPECT_FALSE(curve.IsValidCurves());
}

TEST(MinMaxCurveTest, PolynomialFormAddsConstantEnds)
{
    PolynomialCurve poly;
    // The scale 2 turns the key values 1 and 3 into the constants 2 and 6 checked below. The last
    // end is 1.01 and not 1, so that t = 1 falls inside it.
    poly.BuildCurve(MakeCurve({{0.2f, 1, 0, 0}, {0.8f, 3, 0, 0}}), 2.0f);
    ASSERT_EQ(poly.segmentCount, 3);
    EXPECT_FLOAT_EQ(poly.times[0], 0.2f);
    EXPECT_FLOAT_EQ(poly.times[1], 0.8f);
    EXPECT_FLOAT_EQ(poly.times[2], 1.01f);
    EXPECT_FLOAT_EQ(poly.segments[0][3], 2.0f);
    EXPECT_FLOAT_EQ(poly.segments[2][3], 6.0f);
    EXPECT_EQ(poly.segments[2][0], 0.0f);
}

TEST(MinMaxCurveTest, PlainRangesAreOrdered)
{
    struct Case
    {
        float scalar;
        int16_t mode;
        bool emptyMax;
        float lo, hi;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The default curves are constant 1 for max and 0 for min. With scalar -2 in mode 2 the ends
    // become 0 and -2 and are swapped. An empty max curve leaves the inverted infinite range.
    const Case cases[] = {
        {3.0f, 0, false, 3.0f, 3.0f}, {-2.0f, 0, false, -2.0f, -2.0f}, {-2.0f, 2, false, -2.0f, 0.0f},
        {2.0f, 2, false, 0.0f, 2.0f}, {2.0f, 0, true, inf, -inf},
    };
    for (const Case& c : cases)
    {
        MinMaxCurve curve;
        curve.scalar = c.scalar;
        // Set directly, without SetState, because FindMinMax reads the keys and not the fast form.
        curve.minMaxState = c.mode;
        if (c.emptyMax)
            curve.maxCurve = AnimationCurve();
        const std::pair<float, float> range = curve.FindMinMax();
        EXPECT_EQ(range.first, c.lo) << c.scalar << " " << c.mode;
        EXPECT_EQ(range.second, c.hi) << c.scalar << " " << c.mode;
    }
    // An overshooting segment widens the range past its keys.
    std::pair<float, float> range(inf, -inf);
    // Both keys are 0 but both slopes are 4, so the curve rises to about 0.385 and falls to the
    // same depth, being symmetric about its middle point.
    CalculateCurveMinMax(MakeCurve({{0, 0, 4, 4}, {1, 0, 4, 4}}), range);
    // 8x³ - 12x² + 4x turns at x = 1/2 ∓ √3/6.
    const double x0 = 0.5 - std::sqrt(3.0) / 6.0;
    const double peak = 8 * x0 * x0 * x0 - 12 * x0 * x0 + 4 * x0;
    EXPECT_NEAR(range.second, peak, 1e-5);
    EXPECT_NEAR(range.first, -peak, 1e-5);
}

TEST(MinMaxCurveTest, SolveCubicFindsAllRealRoots)
{
    float roots[3];
    // The equation is (x - 1)(x - 2)(x - 3) = 0. The solver puts the root it finds first in front,
    // so the roots are sorted before comparing.
    ASSERT_EQ(SolveCubic(1, -6, 11, -6, roots), 3);
    std::sort(roots, roots + 3);
    EXPECT_NEAR(roots[0], 1.0f, 1e-4f);
    EXPECT_NEAR(roots[1], 2.0f, 1e-4f);
    EXPECT_NEAR(roots[2], 3.0f, 1e-4f);
    // x³ + x has one real root; a tiny leading term is a quadratic.
    EXPECT_EQ(SolveCubic(1, 0, 1, 0, roots), 1);
    EXPECT_NEAR(roots[0], 0.0f, 1e-5f);
    // 0.00001 is under the 0.0001 limit, so x² - 3x + 2 is solved instead. Two roots are written,
    // hence the sort over two entries.
    ASSERT_EQ(SolveCubic(0.00001f, 1, -3, 2, roots), 2);
    std::sort(roots, roots + 2);
    EXPECT_NEAR(roots[0], 1.0f, 1e-4f);
    EXPECT_NEAR(roots[1], 2.0f, 1e-4f);
}

TEST(MinMaxCurveTest, RangeScaleOffsetMapsTheEnds)
{
    // The scale is 1 / 4 = 0.25 and the offset -2 * 0.25 = -0.5.
    const std::pair<float, float> so = CalculateRangeScaleOffset(2.0f, 6.0f);
    EXPECT_FLOAT_EQ(2.0f * so.first + so.second, 0.0f);
    EXPECT_FLOAT_EQ(6.0f * so.first + so.second, 1.0f);
    // The width is 0, and a float division of 1 by 0 gives infinity.
    EXPECT_TRUE(std::isinf(CalculateRangeScaleOffset(2.0f, 2.0f).first));
}

// ---- Stored form ----

MinMaxCurve Sample()
{
    // Differs from the defaults in scalar, both curves and mode, so a field that is not read back
    // shows. SetState comes last so that the fast form is built from the final keys and scalar.
    MinMaxCurve curve;
    curve.scalar = 2.5f;
    curve.maxCurve = MakeCurve({{0, 1, 0, 0}, {0.4f, 3, 1, 1}, {1, 0, 0, 0}});
    curve.minCurve = MakeCurve({{0, -1, 0, 0}, {1, 1, 0, 0}});
    curve.SetState(kMMCTwoCurves);
    return curve;
}

void ExpectSame(const MinMaxCurve& a, const MinMaxCurve& b)
{
    EXPECT_EQ(a.scalar, b.scalar);
    EXPECT_EQ(a.minMaxState, b.minMaxState);
    // This flag is not among the stored fields; equality shows that AfterRead rebuilt the fast
    // form with the same outcome.
    EXPECT_EQ(a.isOptimized, b.isOptimized);
    EXPECT_TRUE(a.maxCurve == b.maxCurve);
    EXPECT_TRUE(a.minCurve == b.minCurve);
    // Compared exactly: the same stored floats go through the same build, so no rounding
    // difference is expected.
    for (float t : {0.0f, 0.2f, 0.7f})
        EXPECT_EQ(a.Evaluate(t, 0.3f), b.Evaluate(t, 0.3f));
}

TEST(MinMaxCurveTransferTest, RoundTripsThroughTheStreamedKinds)
{
    MinMaxCurve original = Sample();
    {
        dynamic_array<uint8_t> bytes = WriteField<false>(original);
        MinMaxCurve read;
        EXPECT_FALSE(ReadField<false>(bytes, read).outOfBounds);
        ExpectSame(original, read);
    }
    {
        dynamic_array<uint8_t> bytes = WriteField<true>(original);
        MinMaxCurve read;
        EXPECT_FALSE(ReadField<true>(bytes, read).outOfBounds);
        ExpectSame(original, read);
    }
    {
        // Here the reader also gets a type tree describing the stored layout, built from the same
        // value that is written.
        TypeTree tree;
        BuildFieldTree(tree, original);
        dynamic_array<uint8_t> bytes = WriteField<false>(original);
        MinMaxCurve read;
        EXPECT_FALSE(SafeReadField(tree, bytes, read).corrupted);
        ExpectSame(original, read);
    }
}

TEST(MinMaxCurveTransferTest, DescribesItsFieldsInOrder)
{
    MinMaxCurve curve;
    TypeTree tree;
    BuildFieldTree(tree, curve);
    const TypeTreeIterator node = tree.Root().FirstChild();
    EXPECT_STREQ(node.Type(), "MinMaxCurve");
    std::vector<std::pair<std::string, std::string>> fields;
    // Walks the direct children alone and compares them as an ordered list, so a swapped, renamed
    // or added field fails.
    for (TypeTreeIterator c = node.FirstChild(); !c.IsNull(); c = c.Next())
        fields.push_back({c.Name(), c.Type()});
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"scalar", "float"}, {"maxCurve", "AnimationCurve"}, {"minCurve", "AnimationCurve"}, {"minMaxState", "SInt16"}};
    EXPECT_EQ(fields, expected);
}

TEST(MinMaxCurveTransferTest, BadStoredValuesAreCleaned)
{
    MinMaxCurve bad = Sample();
    bad.scalar = std::numeric_limits<float>::quiet_NaN();
    bad.minMaxState = 9;
    // Spoils one key in each curve: one by its value, the other by its time. Both kinds must be
    // dropped, leaving 2 of 3 and 1 of 2 keys.
    bad.maxCurve.GetKey(1).value = std::numeric_limits<float>::infinity();
    bad.minCurve.GetKey(0).time = std::numeric_limits<float>::quiet_NaN();
    // Writing does no cleaning, since Transfer calls AfterRead just when reading, so the bad
    // values reach the bytes.
    dynamic_array<uint8_t> bytes = WriteField<false>(bad);
    MinMaxCurve read;
    EXPECT_FALSE(ReadField<false>(bytes, read).outOfBounds);
    EXPECT_EQ(read.scalar, 0.0f);
    // 9 is above the last mode and is brought down to 3; below, -4 is brought up to 0.
    EXPECT_EQ(read.minMaxState, kMMCTwoConstants);
    EXPECT_EQ(read.maxCurve.GetKeyCount(), 2);
    EXPECT_EQ(read.minCurve.GetKeyCount(), 1);
    // The NaN scalar became 0, so the blend of the first keys is 0.
    EXPECT_TRUE(std::isfinite(read.Evaluate(0.5f, 0.5f)));

    MinMaxCurve negative = Sample();
    negative.minMaxState = -4;
    bytes = WriteField<false>(negative);
    EXPECT_FALSE(ReadField<false>(bytes, read).outOfBounds);
    EXPECT_EQ(read.minMaxState, kMMCScalar);
}

TEST(MinMaxCurveTransferTest, ThousandsOfKeysTakeTheCurvePath)
{
    MinMaxCurve many;
    many.maxCurve = AnimationCurve();
    // Times run from 0 to exactly 1 at the last key, so the key count is what rules out the fast
    // form.
    for (int i = 0; i < 5000; ++i)
        many.maxCurve.AddKey(Keyframe(float(i) / 4999.0f, float(i % 7)));
    many.SetState(kMMCCurve);
    dynamic_array<uint8_t> bytes = WriteField<false>(many);
    MinMaxCurve read;
    EXPECT_FALSE(ReadField<false>(bytes, read).outOfBounds);
    EXPECT_EQ(read.maxCurve.GetKeyCount(), 5000);
    EXPECT_FALSE(read.isOptimized);
    // The last key has value 4999 % 7 = 1, and the default scalar is 1.
    EXPECT_FLOAT_EQ(read.Evaluate(1.0f, 0.0f), float(4999 % 7));
}

TEST(MinMaxCurveTransferTest, TruncatedBytesAreReportedNotReadPast)
{
    MinMaxCurve original = Sample();
    const dynamic_array<uint8_t> full = WriteField<false>(original);
    // A cut at 3 falls inside the four-byte scalar; the later ones keep it whole and lose data
    // further on.
    for (size_t cut : {size_t(0), size_t(3), size_t(9), full.size() / 2, full.size() - 4})
    {
        dynamic_array<uint8_t> bytes;
        bytes.assign(full.begin(), full.begin() + cut);
        MinMaxCurve read;
        // The value left by a short read is not fixed here. The Evaluate call after it just has to
        // finish without reading a missing key.
        EXPECT_TRUE(ReadField<false>(bytes, read).outOfBounds) << cut;
        (void)read.Evaluate(0.5f, 0.5f);
    }
}
} // namespace
