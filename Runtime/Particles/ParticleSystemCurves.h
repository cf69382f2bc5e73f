#pragma once
// MinMaxCurve: the value of every numeric particle setting, a scalar times a
// constant, a curve, or a random blend of two curves or two constants, with
// two derived forms: a two-segment cubic fast form (curves of at most three
// keys spanning 0 to 1) for per-particle evaluation, and an eight-segment
// polynomial with first and second integrals for procedural simulation.
// Value type: evaluation only reads (the curve path writes the curves'
// mutable caches, so one value is evaluated by one thread at a time), and
// settings change on the main thread after the system's jobs were joined.

#include "Runtime/Core/Math/AnimationCurve.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>

enum MinMaxCurveState
{
    kMMCScalar = 0,
    kMMCCurve = 1,
    kMMCTwoCurves = 2,
    kMMCTwoConstants = 3,
};

// Up to three real roots of a x³ + b x² + c x + d = 0 into roots; returns
// their count. Built on the lighting's one-root cubic solver.
int SolveCubic(float a, float b, float c, float d, float roots[3]);

// Widens range (first min, second max) by the values the curve takes.
void CalculateCurveMinMax(const AnimationCurve& curve, std::pair<float, float>& range);

// (scale, offset) mapping lo to 0 and hi to 1; hi == lo gives an infinite
// scale.
inline std::pair<float, float> CalculateRangeScaleOffset(float lo, float hi)
{
    const float scale = 1.0f / (hi - lo);
    return {scale, -lo * scale};
}

inline float EvaluateCubic(const float c[4], float x)
{
    return ((c[0] * x + c[1]) * x + c[2]) * x + c[3];
}

// Two cubic segments: segment 0 in powers of t up to split, segment 1 in
// powers of (t - split) after it.
struct OptimizedPolynomialCurve
{
    float segments[2][4];
    float split;
    float integrationCache; // first integral at split, set by DoubleIntegrate

    OptimizedPolynomialCurve() : segments{}, split(1.0f), integrationCache(0.0f) {}

    // False for more than three keys or ends farther than 0.0001 from 0 and 1.
    bool BuildCurve(const AnimationCurve& curve, float scale);
    float Evaluate(float t) const
    {
        return t <= split ? EvaluateCubic(segments[0], t) : EvaluateCubic(segments[1], t - split);
    }
    void Integrate();
    void DoubleIntegrate();
    float EvaluateIntegrated(float t) const;
    float EvaluateDoubleIntegrated(float t) const;
    std::pair<float, float> FindMinMaxIntegrated() const;
    std::pair<float, float> FindMinMaxDoubleIntegrated() const;
};

// Up to eight cubic segments, each in powers of the time since its start,
// with the integrals at each segment start.
struct PolynomialCurve
{
    static constexpr int kMaxSegments = 8;

    float segments[kMaxSegments][4];
    float integrationCache[kMaxSegments];
    float doubleIntegrationCache[kMaxSegments];
    float times[kMaxSegments]; // end time of each segment
    int segmentCount;

    PolynomialCurve() : segments{}, integrationCache{}, doubleIntegrationCache{}, times{}, segmentCount(1) {}

    static int SegmentsNeeded(const AnimationCurve& curve);
    static bool IsValidCurve(const AnimationCurve& curve) { return SegmentsNeeded(curve) <= kMaxSegments; }
    // A curve needing more than eight segments keeps its first eight (callers
    // check IsValidCurve first).
    void BuildCurve(const AnimationCurve& curve, float scale);
    void CalculateIntegrationOffsets();
    void Integrate();
    void DoubleIntegrate();
    float SegmentStart(int i) const { return i == 0 ? 0.0f : times[i - 1]; }
    float EvaluateIntegrated(float t) const;
    float EvaluateDoubleIntegrated(float t) const;
    std::pair<float, float> FindMinMaxIntegrated() const;
    std::pair<float, float> FindMinMaxDoubleIntegrated() const;
};

class MinMaxCurve
{
public:
    MinMaxCurve();

    float Evaluate(float t, float r) const
    {
        if (minMaxState == kMMCScalar)
            return scalar;
        if (minMaxState == kMMCTwoConstants)
            return EvaluateTwoConstants(r);
        if (isOptimized)
            return EvaluateOptimized(t, r);
        return EvaluateSlow(t, r);
    }
    float EvaluateTwoConstants(float r) const
    {
        return scalar * FirstKeyValue(minCurve) * (1.0f - r) + scalar * FirstKeyValue(maxCurve) * r;
    }
    float EvaluateOptimized(float t, float r) const
    {
        return (1.0f - r) * polyCurves.min.Evaluate(t) + r * polyCurves.max.Evaluate(t);
    }
    float EvaluateMaxOptimized(float t) const { return polyCurves.max.Evaluate(t); }
    // The curves themselves, with their wrap modes.
    float EvaluateSlow(float t, float r) const
    {
        const float v = scalar * maxCurve.Evaluate(t);
        if (minMaxState == kMMCTwoCurves)
            return scalar * minCurve.Evaluate(t) * (1.0f - r) + v * r;
        return v;
    }

    bool BuildOptimized();
    std::pair<float, float> FindMinMax() const;
    std::pair<float, float> FindMinMaxIntegrated() const;
    std::pair<float, float> FindMinMaxDoubleIntegrated() const;
    void BuildCurves(PolynomialCurve& maxOut, PolynomialCurve& minOut) const;
    bool IsValidCurves() const;
    bool UsesMinCurve() const { return minMaxState == kMMCTwoCurves || minMaxState == kMMCTwoConstants; }

    // Setters for code and scripts: each rebuilds the fast form.
    void SetScalar(float value)
    {
        scalar = value;
        isOptimized = BuildOptimized();
    }
    void SetState(int16_t state)
    {
        minMaxState = state;
        isOptimized = BuildOptimized();
    }
    void CurvesChanged()
    {
        maxCurve.InvalidateCache();
        minCurve.InvalidateCache();
        isOptimized = BuildOptimized();
    }

    static float FirstKeyValue(const AnimationCurve& curve)
    {
        return curve.GetKeyCount() > 0 ? curve.GetKey(0).value : 0.0f;
    }

    // "MinMaxCurve": "scalar", "maxCurve", "minCurve", "minMaxState", then
    // alignment. Every read cleans what it read (see AfterRead) and rebuilds
    // the fast form.
    static const char* GetTypeString() { return "MinMaxCurve"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(scalar, "scalar");
        transfer.Transfer(maxCurve, "maxCurve");
        transfer.Transfer(minCurve, "minCurve");
        transfer.Transfer(minMaxState, "minMaxState");
        transfer.Align();
        if (transfer.IsReading())
            AfterRead();
    }
    // Drops keys with a non-finite time or value, orders the keys, makes a
    // non-finite scalar 0, brings the mode into 0..3 and rebuilds the fast
    // form.
    void AfterRead();

    struct OptimizedPair
    {
        OptimizedPolynomialCurve max;
        OptimizedPolynomialCurve min;
    };

    // The pair conversions of the procedural modules.
    static void Integrate(OptimizedPair& pair)
    {
        pair.max.Integrate();
        pair.min.Integrate();
    }
    static void DoubleIntegrate(OptimizedPair& pair)
    {
        pair.max.DoubleIntegrate();
        pair.min.DoubleIntegrate();
    }
    static void Integrate(PolynomialCurve& maxCurve, PolynomialCurve& minCurve)
    {
        maxCurve.Integrate();
        minCurve.Integrate();
    }
    static void DoubleIntegrate(PolynomialCurve& maxCurve, PolynomialCurve& minCurve)
    {
        maxCurve.DoubleIntegrate();
        minCurve.DoubleIntegrate();
    }

    OptimizedPair polyCurves;
    float scalar;
    int16_t minMaxState;
    bool isOptimized;
    AnimationCurve maxCurve;
    AnimationCurve minCurve;
};

// A curve of keys (time, value) with flat slopes, for code that builds
// settings.
void SetCurveKeys(AnimationCurve& curve, std::initializer_list<std::pair<float, float>> keys);
