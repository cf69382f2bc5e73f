/*
 * Turns keyed curves into cubic segments that can be evaluated, integrated once or twice, and
 * searched for their ranges. Keys pass through SegmentCubic into BuildCurve, which also multiplies
 * the scale in; Integrate or DoubleIntegrate then rewrites the coefficients in place, and the
 * evaluator of the same name reads them. A built curve therefore takes one of the two conversions,
 * once, and plain evaluation no longer fits it afterwards. MinMaxCurve keeps the keys and scalar
 * as the source, and its setters and AfterRead rebuild the fast form from them.
 */
#include "Runtime/Particles/ParticleSystemCurves.h"

#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Meshes/SpriteOutline.h"

#include <algorithm>
#include <limits>

namespace
{
// The cubic between keys lhs and rhs in powers of the time since key lhs.
void SegmentCubic(const AnimationCurve& curve, int lhs, int rhs, float out[4])
{
    AnimationCurve::Cache cache;
    curve.CalculateCacheData(cache, lhs, rhs, 0.0f);
    // Highest power first, the order in which EvaluateCubic reads its coefficients.
    out[0] = cache.a;
    out[1] = cache.b;
    out[2] = cache.c;
    out[3] = cache.d;
}

void Include(std::pair<float, float>& range, float v)
{
    range.first = std::min(range.first, v);
    range.second = std::max(range.second, v);
}

void Widen(std::pair<float, float>& into, const std::pair<float, float>& other)
{
    into.first = std::min(into.first, other.first);
    into.second = std::max(into.second, other.second);
}

float EvaluateIntegratedCubic(const float c[4], float x)
{
    return x * EvaluateCubic(c, x);
}

// Roots of the segment's derivative (the cubic before integration) inside
// [start, end), then the end itself.
template <class Curve>
void IncludeIntegratedSegment(const Curve& curve, const float c[4], float start, float end,
                              std::pair<float, float>& range)
{
    float roots[3];
    // The coefficients arrive integrated, so multiplying by 4, 3 and 2 restores the cubic whose
    // zeros are the turning points of the integral.
    const int count = SolveCubic(4.0f * c[0], 3.0f * c[1], 2.0f * c[2], c[3], roots);
    for (int i = 0; i < count; ++i)
    {
        // Roots count from the segment start, while EvaluateIntegrated takes curve time. The value
        // at start itself needs no sample: it is either 0, which the callers begin their range
        // with, or the end of the previous segment.
        const float t = start + roots[i];
        if (start <= t && t < end)
            Include(range, curve.EvaluateIntegrated(t));
    }
    Include(range, curve.EvaluateIntegrated(end));
}

// Estimates the range from 20 samples at steps of 0.05 up to about 1, with no search for turning
// points between them. The range begins at 0 because the second integral is 0 at time 0.
template <class Curve> std::pair<float, float> SampledDoubleIntegratedRange(const Curve& curve)
{
    std::pair<float, float> range(0.0f, 0.0f);
    float t = 0.05f;
    for (int i = 0; i < 20; ++i, t += 0.05f)
        Include(range, curve.EvaluateDoubleIntegrated(t));
    return range;
}
} // namespace

int SolveCubic(float a, float b, float c, float d, float roots[3])
{
    // Dividing by a tiny leading coefficient would blow up the others, so the equation is treated
    // as a quadratic, with at most two roots.
    if (std::fabs(a) < 0.0001f)
        return SolveQuadratic(b, c, d, roots[0], roots[1]);
    // The three-argument overload takes the equation divided by a and gives one real root e.
    // Dividing (x - e) out leaves the quadratic solved next. For x³ - 6x² + 11x - 6 and e = 1 that
    // is x² - 5x + 6, with roots 2 and 3. The roots come back unsorted.
    const float e = float(SolveCubic(double(b / a), double(c / a), double(d / a)));
    roots[0] = e;
    return 1 + SolveQuadratic(a, e * a + b, e * b + c + e * e * a, roots[1], roots[2]);
}

void CalculateCurveMinMax(const AnimationCurve& curve, std::pair<float, float>& range)
{
    const int n = curve.GetKeyCount();
    // Without keys the range stays as the caller set it.
    if (n == 0)
        return;
    Include(range, curve.GetKey(0).value);
    for (int i = 0; i + 1 < n; ++i)
    {
        float c[4];
        SegmentCubic(curve, i, i + 1, c);
        const float length = curve.GetKey(i + 1).time - curve.GetKey(i).time;
        float r0 = 0.0f, r1 = 0.0f;
        // Zeros of the derivative are where the curve can leave the span of its keys. They count
        // from the segment's first key, hence the test against length.
        const int count = SolveQuadratic(3.0f * c[0], 2.0f * c[1], c[2], r0, r1);
        const float roots[2] = {r0, r1};
        for (int k = 0; k < count; ++k)
            if (0.0f <= roots[k] && roots[k] < length)
                Include(range, EvaluateCubic(c, roots[k]));
        Include(range, EvaluateCubic(c, length));
    }
}

void SetCurveKeys(AnimationCurve& curve, std::initializer_list<std::pair<float, float>> keys)
{
    // Old keys go first, since AddKey adds to what is there. A MinMaxCurve that owns this curve
    // still holds its old fast form afterwards, until SetState, SetScalar or CurvesChanged runs.
    curve.ResizeUninitialized(0);
    for (const auto& k : keys)
        curve.AddKey(Keyframe(k.first, k.second));
    curve.InvalidateCache();
}

// ---- OptimizedPolynomialCurve ----

bool OptimizedPolynomialCurve::BuildCurve(const AnimationCurve& curve, float scale)
{
    const int n = curve.GetKeyCount();
    // Both refusals return before anything is written, so the previous coefficients stay and the
    // caller must go by the result.
    if (n > 3)
        return false;
    if (n >= 2 && (std::fabs(curve.GetKey(0).time) > 0.0001f || std::fabs(curve.GetKey(n - 1).time - 1.0f) > 0.0001f))
        return false;
    split = 1.0f;
    for (auto& s : segments)
        std::fill(s, s + 4, 0.0f);
    if (n == 0)
        return true;
    if (n == 1)
    {
        // A single key is a constant wherever it lies in time. Both segments get it, so times past
        // split read the same value.
        segments[0][3] = segments[1][3] = scale * curve.GetKey(0).value;
        return true;
    }
    float starts[2];
    for (int i = 0; i < 2; ++i)
    {
        if (i + 1 < n)
        {
            SegmentCubic(curve, i, i + 1, segments[i]);
            starts[i] = curve.GetKey(i).time;
        }
        else
        {
            // With two keys segment 0 covers everything and split becomes 1, so this copy is read
            // just for times past 1. With keys at 0, 0.3 and 1, split is 0.3.
            std::copy(segments[0], segments[0] + 4, segments[i]);
            starts[i] = 1.0f;
        }
    }
    for (auto& s : segments)
        for (float& c : s)
            c *= scale;
    split = starts[1];
    return true;
}

void OptimizedPolynomialCurve::Integrate()
{
    for (auto& s : segments)
    {
        // The constant term needs no division. The power of x that integration adds is applied by
        // EvaluateIntegratedCubic.
        s[0] /= 4.0f;
        s[1] /= 3.0f;
        s[2] /= 2.0f;
    }
}

void OptimizedPolynomialCurve::DoubleIntegrate()
{
    const float* s0 = segments[0];
    // The first integral from 0 to split. It needs the original coefficients, so it must come
    // before the loop that divides them.
    integrationCache = split * ((((s0[0] / 4.0f) * split + s0[1] / 3.0f) * split + s0[2] / 2.0f) * split + s0[3]);
    for (auto& s : segments)
    {
        // Integrating x³ twice gives x^5 / 20, and likewise x^4 / 12, x³ / 6 and x² / 2. The
        // evaluator multiplies by x² to make up the powers.
        s[0] /= 20.0f;
        s[1] /= 12.0f;
        s[2] /= 6.0f;
        s[3] /= 2.0f;
    }
}

float OptimizedPolynomialCurve::EvaluateIntegrated(float t) const
{
    // Clamping replaces a branch: before split x is 0 and the second term vanishes, and after it b
    // stays at split, so the first term is the whole integral of segment 0.
    const float b = std::min(t, split);
    const float x = std::max(t - split, 0.0f);
    return EvaluateIntegratedCubic(segments[0], b) + EvaluateIntegratedCubic(segments[1], x);
}

float OptimizedPolynomialCurve::EvaluateDoubleIntegrated(float t) const
{
    const float b = std::min(t, split);
    const float x = std::max(t - split, 0.0f);
    // Past split, the first integral reached there keeps adding over x. For a constant 2 with
    // split 0.5, the cache is 1 and t = 1 gives 0.25 + 0.25 + 0.5 = 1, which is t².
    return b * b * EvaluateCubic(segments[0], b) + x * x * EvaluateCubic(segments[1], x) + integrationCache * x;
}

std::pair<float, float> OptimizedPolynomialCurve::FindMinMaxIntegrated() const
{
    std::pair<float, float> range(0.0f, 0.0f);
    IncludeIntegratedSegment(*this, segments[0], 0.0f, split, range);
    IncludeIntegratedSegment(*this, segments[1], split, 1.0f, range);
    return range;
}

std::pair<float, float> OptimizedPolynomialCurve::FindMinMaxDoubleIntegrated() const
{
    return SampledDoubleIntegratedRange(*this);
}

// ---- PolynomialCurve ----

int PolynomialCurve::SegmentsNeeded(const AnimationCurve& curve)
{
    const int n = curve.GetKeyCount();
    if (n == 0)
        return 0;
    // One segment between neighbouring keys, plus a constant one before a first key not at 0 and
    // after a last key not at 1. Keys at 0.1, 0.3, 0.5, 0.7 and 0.9 need 4 + 1 + 1 = 6.
    return (n - 1) + (curve.GetKey(0).time != 0.0f ? 1 : 0) + (curve.GetKey(n - 1).time != 1.0f ? 1 : 0);
}

void PolynomialCurve::BuildCurve(const AnimationCurve& curve, float scale)
{
    segmentCount = 1;
    for (auto& s : segments)
        std::fill(s, s + 4, 0.0f);
    std::fill(integrationCache, integrationCache + kMaxSegments, 0.0f);
    std::fill(doubleIntegrationCache, doubleIntegrationCache + kMaxSegments, 0.0f);
    std::fill(times, times + kMaxSegments, 0.0f);
    // The evaluators take the first segment whose end is not before t. An end beyond 1 keeps t =
    // 1, or slightly more after rounding, inside the last segment. Setting it here covers the
    // early returns too.
    times[0] = 1.01f;
    const int n = curve.GetKeyCount();
    if (n == 0)
        return;
    if (n == 1)
    {
        segments[0][3] = scale * curve.GetKey(0).value;
        return;
    }
    int count = 0;
    if (curve.GetKey(0).time != 0.0f)
    {
        // Left unscaled, because the loop at the end scales all segments together; the single-key
        // case above returns early and scales its own value.
        segments[0][3] = curve.GetKey(0).value;
        times[0] = curve.GetKey(0).time;
        count = 1;
    }
    for (int i = 0; i + 1 < n && count < kMaxSegments; ++i, ++count)
    {
        SegmentCubic(curve, i, i + 1, segments[count]);
        times[count] = curve.GetKey(i + 1).time;
    }
    if (curve.GetKey(n - 1).time != 1.0f && count < kMaxSegments)
    {
        segments[count][3] = curve.GetKey(n - 1).value;
        ++count;
    }
    segmentCount = std::max(count, 1);
    times[segmentCount - 1] = 1.01f;
    for (int i = 0; i < segmentCount; ++i)
        for (float& c : segments[i])
            c *= scale;
}

void PolynomialCurve::CalculateIntegrationOffsets()
{
    integrationCache[0] = 0.0f;
    for (int i = 1; i < segmentCount; ++i)
    {
        const float* c = segments[i - 1];
        const float length = times[i - 1] - SegmentStart(i - 1);
        // Works on a divided copy, since this must run while the segments still hold the original
        // cubic. Each entry is the first integral at that segment's start: a constant 2 up to 0.2
        // makes entry 1 equal 0.4.
        const float integrated[4] = {c[0] / 4.0f, c[1] / 3.0f, c[2] / 2.0f, c[3]};
        integrationCache[i] = integrationCache[i - 1] + EvaluateIntegratedCubic(integrated, length);
    }
}

void PolynomialCurve::Integrate()
{
    CalculateIntegrationOffsets();
    for (int i = 0; i < segmentCount; ++i)
    {
        segments[i][0] /= 4.0f;
        segments[i][1] /= 3.0f;
        segments[i][2] /= 2.0f;
    }
}

void PolynomialCurve::DoubleIntegrate()
{
    CalculateIntegrationOffsets();
    for (int i = 0; i < segmentCount; ++i)
    {
        segments[i][0] /= 20.0f;
        segments[i][1] /= 12.0f;
        segments[i][2] /= 6.0f;
        segments[i][3] /= 2.0f;
    }
    // This pass needs the divided coefficients and the first integrals from above, so it comes
    // last. The term with integrationCache carries the slope reached at the segment start across
    // the segment's length.
    doubleIntegrationCache[0] = 0.0f;
    for (int i = 0; i + 1 < segmentCount; ++i)
    {
        const float length = std::max(times[i] - SegmentStart(i), 0.0f);
        doubleIntegrationCache[i + 1] = doubleIntegrationCache[i] +
                                        length * length * EvaluateCubic(segments[i], length) +
                                        length * integrationCache[i];
    }
}

float PolynomialCurve::EvaluateIntegrated(float t) const
{
    for (int i = 0; i < segmentCount; ++i)
        if (times[i] >= t)
        {
            const float x = t - SegmentStart(i);
            return EvaluateIntegratedCubic(segments[i], x) + integrationCache[i];
        }
    return 1.0f;
}

float PolynomialCurve::EvaluateDoubleIntegrated(float t) const
{
    for (int i = 0; i < segmentCount; ++i)
        if (times[i] >= t)
        {
            const float x = t - SegmentStart(i);
            return x * x * EvaluateCubic(segments[i], x) + x * integrationCache[i] + doubleIntegrationCache[i];
        }
    return 1.0f;
}

std::pair<float, float> PolynomialCurve::FindMinMaxIntegrated() const
{
    std::pair<float, float> range(0.0f, 0.0f);
    for (int i = 0; i < segmentCount; ++i)
        IncludeIntegratedSegment(*this, segments[i], SegmentStart(i), times[i], range);
    return range;
}

std::pair<float, float> PolynomialCurve::FindMinMaxDoubleIntegrated() const
{
    return SampledDoubleIntegratedRange(*this);
}

// ---- MinMaxCurve ----

MinMaxCurve::MinMaxCurve() : scalar(1.0f), minMaxState(kMMCScalar), isOptimized(false)
{
    // The defaults are a constant 1 for max and 0 for min. isOptimized stays false, although both
    // forms are built, until a setter or AfterRead stores the result of BuildOptimized.
    SetCurveKeys(maxCurve, {{0.0f, 1.0f}, {1.0f, 1.0f}});
    SetCurveKeys(minCurve, {{0.0f, 0.0f}, {1.0f, 0.0f}});
    maxCurve.StripInvalidKeys();
    minCurve.StripInvalidKeys();
    polyCurves.max.BuildCurve(maxCurve, 1.0f);
    polyCurves.min.BuildCurve(minCurve, 1.0f);
}

bool MinMaxCurve::BuildOptimized()
{
    if (!polyCurves.max.BuildCurve(maxCurve, scalar))
        return false;
    // When the mode has no min curve, min is built from the max curve. The blend in
    // EvaluateOptimized then gives the same value for all r and needs no mode check.
    return polyCurves.min.BuildCurve(UsesMinCurve() ? minCurve : maxCurve, scalar);
}

std::pair<float, float> MinMaxCurve::FindMinMax() const
{
    // An inverted range, so the first value included sets both ends. A curve without keys leaves
    // it inverted.
    std::pair<float, float> range(std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity());
    CalculateCurveMinMax(maxCurve, range);
    if (UsesMinCurve())
        CalculateCurveMinMax(minCurve, range);
    range.first *= scalar;
    range.second *= scalar;
    // A negative scalar turns the range over.
    if (scalar < 0.0f)
        std::swap(range.first, range.second);
    return range;
}

void MinMaxCurve::BuildCurves(PolynomialCurve& maxOut, PolynomialCurve& minOut) const
{
    maxOut.BuildCurve(maxCurve, scalar);
    minOut.BuildCurve(UsesMinCurve() ? minCurve : maxCurve, scalar);
}

bool MinMaxCurve::IsValidCurves() const
{
    if (!PolynomialCurve::IsValidCurve(maxCurve))
        return false;
    return !UsesMinCurve() || PolynomialCurve::IsValidCurve(minCurve);
}

std::pair<float, float> MinMaxCurve::FindMinMaxIntegrated() const
{
    std::pair<float, float> a, b;
    if (isOptimized)
    {
        // Integration overwrites coefficients, and Evaluate still needs the plain ones in
        // polyCurves, so a copy is converted.
        OptimizedPair copy = polyCurves;
        Integrate(copy);
        a = copy.max.FindMinMaxIntegrated();
        b = copy.min.FindMinMaxIntegrated();
    }
    else
    {
        PolynomialCurve maxPoly, minPoly;
        BuildCurves(maxPoly, minPoly);
        Integrate(maxPoly, minPoly);
        a = maxPoly.FindMinMaxIntegrated();
        b = minPoly.FindMinMaxIntegrated();
    }
    // A blend with r from 0 to 1 lies between the two integrals, so their joint range covers it.
    Widen(a, b);
    return a;
}

std::pair<float, float> MinMaxCurve::FindMinMaxDoubleIntegrated() const
{
    std::pair<float, float> a, b;
    if (isOptimized)
    {
        OptimizedPair copy = polyCurves;
        DoubleIntegrate(copy);
        a = copy.max.FindMinMaxDoubleIntegrated();
        b = copy.min.FindMinMaxDoubleIntegrated();
    }
    else
    {
        PolynomialCurve maxPoly, minPoly;
        BuildCurves(maxPoly, minPoly);
        DoubleIntegrate(maxPoly, minPoly);
        a = maxPoly.FindMinMaxDoubleIntegrated();
        b = minPoly.FindMinMaxDoubleIntegrated();
    }
    Widen(a, b);
    return a;
}

namespace
{
bool KeysInOrder(const AnimationCurve& curve)
{
    for (int i = 1; i < curve.GetKeyCount(); ++i)
        if (curve.GetKey(i).time < curve.GetKey(i - 1).time)
            return false;
    return true;
}
} // namespace

void MinMaxCurve::AfterRead()
{
    for (AnimationCurve* curve : {&maxCurve, &minCurve})
    {
        // Stripping comes before the order check: comparisons with NaN are false, so KeysInOrder
        // would accept a NaN time.
        curve->StripInvalidKeys();
        // Key search assumes ordered keys; data written elsewhere may not be.
        if (!KeysInOrder(*curve))
            curve->Sort();
        curve->InvalidateCache();
    }
    if (!std::isfinite(scalar))
        scalar = 0.0f;
    if (minMaxState < kMMCScalar)
        minMaxState = kMMCScalar;
    else if (minMaxState > kMMCTwoConstants)
        minMaxState = kMMCTwoConstants;
    // Comes last, since it reads the keys, scalar and mode just cleaned.
    isOptimized = BuildOptimized();
}
