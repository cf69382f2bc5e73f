/*
 * Evaluates keyframed curves of floats, vectors and quaternions as piecewise Hermite cubics. A
 * time outside the keys is first clamped, repeated or mirrored into their range, then a search
 * picks the two keys around it. The cached path turns that segment into cubic coefficients with a
 * validity window, while the direct path blends the two keys and stores nothing. Refilling a cache
 * happens inside const methods, so concurrent evaluations of one curve must be serialised. Caches
 * hold values derived from the keys, so a key edited in place needs an invalidation before the
 * next cached evaluation.
 */
#include "Runtime/Core/Math/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace
{
// Has two roles: as a slope it marks a stepped segment, and as an end time it makes the constant
// cache after the last key open-ended.
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Shorter key distances would blow up the cache coefficients.
constexpr float kMinSegmentLength = 0.0001f;
// The constant cache before the first key reaches this far back.
constexpr float kPreClampCacheMargin = 1000.0f;
// Slack around the 0 to 1 segment parameter in InterpolateKeyframe, so a time that rounding puts
// slightly outside still gets the cubic and its slope instead of a copied end value.
constexpr float kParameterBelow = -0.00001f;
constexpr float kParameterAbove = 1.00001f;
// Segments no longer than this are not used as a divisor for a slope; InterpolateKeyframe assigns
// kSteepSlope instead.
constexpr float kMinSlopeDivisor = 1.7453293e-7f;
constexpr float kSteepSlope = 5729578.0f;

// The repeat mapping; an empty range maps everything to its start.
float RepeatTime(float t, float first, float last)
{
    const float length = last - first;
    if (!(length != 0.0f))
        return first;
    // floor rounds toward negative infinity, so times before the first key work too. For keys from
    // 1 to 3 and t = 0.5, rel is -0.5, the floor of -0.25 is -1, and the result is -0.5 + 2 + 1 =
    // 2.5.
    const float rel = t - first;
    return rel - std::floor(rel / length) * length + first;
}

// Which components of a segment hold the left key's value.
template <typename T>
void SteppedComponents(const T& outSlope, const T& inSlope, bool (&stepped)[CurveValueTraits<T>::kComponents])
{
    typedef CurveValueTraits<T> Traits;
    bool any = false;
    for (int i = 0; i < Traits::kComponents; ++i)
    {
        // Only positive infinity steps; a slope of negative infinity goes through the cubic like a
        // finite one.
        stepped[i] = Traits::Get(outSlope, i) == kInfinity || Traits::Get(inSlope, i) == kInfinity;
        any = any || stepped[i];
    }
    // For types with kStepWhole, one infinite component holds all of them, so a result never mixes
    // held and blended components.
    if (Traits::kStepWhole && any)
    {
        for (int i = 0; i < Traits::kComponents; ++i)
            stepped[i] = true;
    }
}

// Applies the scalar Hermite blend to each component. m0 and m1 must already be multiplied by the
// segment length, because s runs from 0 to 1 and not in seconds.
template <typename T> T HermiteInterpolateT(float s, const T& p0, const T& m0, const T& m1, const T& p1)
{
    typedef CurveValueTraits<T> Traits;
    T out;
    for (int i = 0; i < Traits::kComponents; ++i)
        Traits::Get(out, i) =
            HermiteInterpolate(s, Traits::Get(p0, i), Traits::Get(m0, i), Traits::Get(m1, i), Traits::Get(p1, i));
    return out;
}

// The result is the change per unit of s; dividing it by the segment length gives the slope in
// time.
template <typename T> T HermiteDerivativeT(float s, const T& p0, const T& m0, const T& m1, const T& p1)
{
    typedef CurveValueTraits<T> Traits;
    T out;
    for (int i = 0; i < Traits::kComponents; ++i)
        Traits::Get(out, i) =
            HermiteDerivative(s, Traits::Get(p0, i), Traits::Get(m0, i), Traits::Get(m1, i), Traits::Get(p1, i));
    return out;
}
} // namespace

Vector3f HermiteInterpolate(float s, const Vector3f& p0, const Vector3f& m0, const Vector3f& m1, const Vector3f& p1)
{
    return HermiteInterpolateT(s, p0, m0, m1, p1);
}
Vector3f HermiteDerivative(float s, const Vector3f& p0, const Vector3f& m0, const Vector3f& m1, const Vector3f& p1)
{
    return HermiteDerivativeT(s, p0, m0, m1, p1);
}
// The four components are blended as independent numbers and the result is not normalised here, so
// a caller that needs a unit quaternion has to do that.
Quaternionf HermiteInterpolate(float s, const Quaternionf& p0, const Quaternionf& m0, const Quaternionf& m1,
                               const Quaternionf& p1)
{
    return HermiteInterpolateT(s, p0, m0, m1, p1);
}
Quaternionf HermiteDerivative(float s, const Quaternionf& p0, const Quaternionf& m0, const Quaternionf& m1,
                              const Quaternionf& p1)
{
    return HermiteDerivativeT(s, p0, m0, m1, p1);
}

// Folds a time into the key range with a triangle wave whose period is twice the range. For a
// range of 0 to 2 and t = 5, removing one period of 4 leaves 1, the distance to the turning point
// at 2 is 1, and the result is 2 - 1 = 1. An empty range returns early because the length is a
// divisor.
float WrapPingPong(float t, float first, float last)
{
    const float length = last - first;
    if (!(length != 0.0f))
        return first;
    const float rel = t - first;
    return length - std::fabs(rel - std::floor(rel / (2.0f * length)) * 2.0f * length - length) + first;
}

// Finds the keys with lhs time <= t < rhs time; from the last key on, both indices name the last
// key. The cache index is only a hint: its segment and two neighbours in the direction of t are
// tried before a binary search, so a stale index costs time but not correctness. Keys must be
// sorted by time, and callers must deal with an empty curve first.
template <typename T>
void AnimationCurveTpl<T>::FindIndexForSampling(const Cache& cache, float t, int& lhs, int& rhs) const
{
    const int n = GetKeyCount();
    const int ci = cache.index;
    if (ci >= 0 && ci < n)
    {
        if (t > m_Curve[ci].time)
        {
            for (int i = 0; i < 3; ++i)
            {
                const int j = ci + i + 1;
                // The first key later than t closes the segment, since the key before it has
                // already been found not to be later. With keys at 0, 1, 2, 3, a hint of 0 and t =
                // 1.5, key 1 fails and key 2 matches, giving lhs 1 and rhs 2.
                if (j < n && m_Curve[j].time > t)
                {
                    lhs = ci + i;
                    rhs = std::min(j, n - 1);
                    return;
                }
            }
        }
        else
        {
            for (int i = 0; i < 3; ++i)
            {
                const int k = ci - i;
                // Walking back, the first key that is not later than t opens the segment.
                if (k >= 0 && t >= m_Curve[k].time)
                {
                    lhs = k;
                    rhs = std::min(k + 1, n - 1);
                    return;
                }
            }
        }
    }
    // upper_bound skips keys equal to t, so a time exactly on a key belongs to the segment that
    // starts there.
    const auto it = std::upper_bound(m_Curve.begin(), m_Curve.end(), t,
                                     [](float value, const Keyframe& key) { return value < key.time; });
    const int lo = static_cast<int>(it - m_Curve.begin());
    if (lo == 0)
    {
        // A time that rounding left just before the first key: extend the
        // first segment rather than read before the keys.
        lhs = 0;
        rhs = std::min(1, n - 1);
        return;
    }
    lhs = lo - 1;
    rhs = std::min(lo, n - 1);
}

// Stores the segment as a cubic in the time since its left key. timeOffset moves only the validity
// window, so the coefficients of a repeated segment are the same in each repetition.
template <typename T>
void AnimationCurveTpl<T>::CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const
{
    const Keyframe& left = m_Curve[lhs];
    const Keyframe& right = m_Curve[rhs];
    cache.index = lhs;
    cache.time = left.time + timeOffset;
    cache.timeEnd = right.time + timeOffset;

    float dx = right.time - left.time;
    // The raised length goes into the coefficients only; the window above keeps the real key
    // times.
    if (dx < kMinSegmentLength)
        dx = kMinSegmentLength;
    const float invDx2 = 1.0f / (dx * dx);

    bool stepped[Traits::kComponents];
    SteppedComponents(left.outSlope, right.inSlope, stepped);
    for (int i = 0; i < Traits::kComponents; ++i)
    {
        const float v0 = Traits::Get(left.value, i);
        // An infinite slope would make the formulas below non-finite, so a stepped component
        // becomes the constant d.
        if (stepped[i])
        {
            Traits::Get(cache.a, i) = 0.0f;
            Traits::Get(cache.b, i) = 0.0f;
            Traits::Get(cache.c, i) = 0.0f;
            Traits::Get(cache.d, i) = v0;
            continue;
        }
        const float dy = Traits::Get(right.value, i) - v0;
        const float m1 = Traits::Get(left.outSlope, i);
        const float m2 = Traits::Get(right.inSlope, i);
        // For dx = 2, dy = 4 and flat slopes, a = -8 * 0.25 / 2 = -1 and b = 12 * 0.25 = 3. At the
        // right key that gives -8 + 12 = 4, the full rise.
        Traits::Get(cache.a, i) = (m2 * dx + m1 * dx - dy - dy) * invDx2 / dx;
        Traits::Get(cache.b, i) = (dy + dy + dy - m1 * dx - m1 * dx - m2 * dx) * invDx2;
        Traits::Get(cache.c, i) = m1;
        Traits::Get(cache.d, i) = v0;
    }
}

// Leaves cache.index alone, so the last segment found remains the search hint once sampling
// returns to the keys.
template <typename T>
void AnimationCurveTpl<T>::SetConstantCache(Cache& cache, float time, float timeEnd, const T& value)
{
    cache.time = time;
    cache.timeEnd = timeEnd;
    cache.a = Traits::Zero();
    cache.b = Traits::Zero();
    cache.c = Traits::Zero();
    cache.d = value;
}

// Refills m_Cache for the window around t and evaluates it. Empty and single-key curves return
// before the cache is touched. Ping-pong takes the direct path, since a mirrored segment runs
// backwards and a time offset cannot express that.
template <typename T> T AnimationCurveTpl<T>::EvaluateMiss(float t) const
{
    const int n = GetKeyCount();
    if (n == 0)
        return Traits::Zero();
    if (n == 1)
        return m_Curve[0].value;

    const float first = m_Curve.front().time;
    const float last = m_Curve.back().time;
    int lhs, rhs;
    // The last key's time already counts as outside, so a repeating curve gives its first key's
    // value there.
    if (t >= last)
    {
        if (m_PostInfinity == kInternalClamp)
        {
            SetConstantCache(m_Cache, last, kInfinity, m_Curve.back().value);
        }
        else if (m_PostInfinity == kInternalRepeat)
        {
            float m = RepeatTime(t, first, last);
            // Rounding in RepeatTime can land just outside the keys, so both ends are limited
            // before the search.
            if (!(m > first))
                m = first;
            if (!(last > m))
                m = last;
            FindIndexForSampling(m_Cache, m, lhs, rhs);
            // t - m is the shift of the current repetition. With keys at 0, 1 and 2, t = 4.5 gives
            // m = 0.5 and a shift of 4, so the window is 4 to 5.
            CalculateCacheData(m_Cache, lhs, rhs, t - m);
        }
        else
        {
            T out;
            EvaluateWithoutCache(t, out);
            return out;
        }
    }
    else if (t < first)
    {
        if (m_PreInfinity == kInternalClamp)
        {
            // The window is measured back from t and not from the first key: t = -5 with a first
            // key at 0 covers -1005 to 0.
            SetConstantCache(m_Cache, t - kPreClampCacheMargin, first, m_Curve.front().value);
        }
        else if (m_PreInfinity == kInternalRepeat)
        {
            const float m = RepeatTime(t, first, last);
            FindIndexForSampling(m_Cache, m, lhs, rhs);
            CalculateCacheData(m_Cache, lhs, rhs, t - m);
        }
        else
        {
            T out;
            EvaluateWithoutCache(t, out);
            return out;
        }
    }
    else
    {
        FindIndexForSampling(m_Cache, t, lhs, rhs);
        CalculateCacheData(m_Cache, lhs, rhs, 0.0f);
    }
    return EvaluateCache(m_Cache, t);
}

// Ignores the infinity modes and fills its own cache, so alternating clamped and wrapped
// evaluation does not evict either window.
template <typename T> T AnimationCurveTpl<T>::EvaluateClampMiss(float t) const
{
    const int n = GetKeyCount();
    if (n == 0)
        return Traits::Zero();
    if (n == 1)
        return m_Curve[0].value;

    const float first = m_Curve.front().time;
    const float last = m_Curve.back().time;
    // Strict, unlike EvaluateMiss: at the last key's time the search returns that key for both
    // sides, and the cubic at its start is the key's value.
    if (t > last)
    {
        SetConstantCache(m_ClampCache, last, kInfinity, m_Curve.back().value);
    }
    else if (t < first)
    {
        SetConstantCache(m_ClampCache, t - kPreClampCacheMargin, first, m_Curve.front().value);
    }
    else
    {
        int lhs, rhs;
        FindIndexForSampling(m_ClampCache, t, lhs, rhs);
        CalculateCacheData(m_ClampCache, lhs, rhs, 0.0f);
    }
    return EvaluateCache(m_ClampCache, t);
}

// Reads m_Cache only for the search hint and writes no cache. It must pick the same segment and
// step rule as the cached path, or the two would disagree by more than rounding.
template <typename T> void AnimationCurveTpl<T>::EvaluateWithoutCache(float t, T& out) const
{
    const int n = GetKeyCount();
    if (n == 0)
    {
        out = Traits::Zero();
        return;
    }
    if (n == 1)
    {
        out = m_Curve[0].value;
        return;
    }

    const float wrapped = WrapTime(t);
    int lhs, rhs;
    FindIndexForSampling(m_Cache, wrapped, lhs, rhs);
    const Keyframe& left = m_Curve[lhs];
    const Keyframe& right = m_Curve[rhs];

    const float dx = right.time - left.time;
    float s;
    T m0, m1;
    // Happens at the last key, where both indices are equal, and for two keys at one time.
    // Parameter 0 with zero tangents gives the left value without dividing by zero.
    if (dx == 0.0f)
    {
        s = 0.0f;
        m0 = Traits::Zero();
        m1 = Traits::Zero();
    }
    else
    {
        s = (wrapped - left.time) / dx;
        for (int i = 0; i < Traits::kComponents; ++i)
        {
            Traits::Get(m0, i) = dx * Traits::Get(left.outSlope, i);
            Traits::Get(m1, i) = dx * Traits::Get(right.inSlope, i);
        }
    }
    out = HermiteInterpolateT(s, left.value, m0, m1, right.value);

    // Done after the blend because infinite tangents may have left non-finite numbers in the
    // stepped components.
    bool stepped[Traits::kComponents];
    SteppedComponents(left.outSlope, right.inSlope, stepped);
    for (int i = 0; i < Traits::kComponents; ++i)
    {
        if (stepped[i])
            Traits::Get(out, i) = Traits::Get(left.value, i);
    }
}

// Times from the first to the last key, both included, come back unchanged. Any mode other than
// clamp and ping-pong repeats.
template <typename T> float AnimationCurveTpl<T>::WrapTime(float t) const
{
    if (m_Curve.empty())
        return t;
    const float first = m_Curve.front().time;
    const float last = m_Curve.back().time;
    if (t < first)
    {
        if (m_PreInfinity == kInternalClamp)
            return first;
        if (m_PreInfinity == kInternalPingPong)
            return WrapPingPong(t, first, last);
        return RepeatTime(t, first, last);
    }
    if (t > last)
    {
        if (m_PostInfinity == kInternalClamp)
            return last;
        if (m_PostInfinity == kInternalPingPong)
            return WrapPingPong(t, first, last);
        return RepeatTime(t, first, last);
    }
    return t;
}

// Builds a key at t on the segment between two keys, with both slopes set to the curve's slope
// there, so that splitting a smooth segment at it keeps the shape. rhs must be later than lhs, as
// their distance is a divisor.
template <typename T> KeyframeTpl<T> InterpolateKeyframe(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, float t)
{
    typedef CurveValueTraits<T> Traits;
    const float dx = rhs.time - lhs.time;
    const float s = (t - lhs.time) / dx;
    if (s < kParameterBelow)
        return KeyframeTpl<T>(t, lhs.value);
    if (s > kParameterAbove)
        return KeyframeTpl<T>(t, rhs.value);

    KeyframeTpl<T> key;
    key.time = t;
    bool stepped[Traits::kComponents];
    SteppedComponents(lhs.outSlope, rhs.inSlope, stepped);
    for (int i = 0; i < Traits::kComponents; ++i)
    {
        const float p0 = Traits::Get(lhs.value, i);
        const float p1 = Traits::Get(rhs.value, i);
        const float outSlope = Traits::Get(lhs.outSlope, i);
        const float inSlope = Traits::Get(rhs.inSlope, i);
        const float m0 = dx * outSlope;
        const float m1 = dx * inSlope;

        float slope = HermiteDerivative(s, p0, m0, m1, p1);
        if (dx > kMinSlopeDivisor)
            slope = slope / dx;
        else
            slope = kSteepSlope;
        // The slope test is per component even where the value steps whole.
        if (outSlope == kInfinity || inSlope == kInfinity)
            slope = kInfinity;

        Traits::Get(key.value, i) = stepped[i] ? p0 : HermiteInterpolate(s, p0, m0, m1, p1);
        Traits::Get(key.inSlope, i) = slope;
        Traits::Get(key.outSlope, i) = slope;
    }
    return key;
}

// The template bodies live in this source file, so a value type used elsewhere must be
// instantiated here or linking fails. A new method defined above needs its own line in the macro.
#define INSTANTIATE_CURVE_EVALUATION(T)                                                                                \
    template void AnimationCurveTpl<T>::FindIndexForSampling(const Cache&, float, int&, int&) const;                   \
    template void AnimationCurveTpl<T>::CalculateCacheData(Cache&, int, int, float) const;                             \
    template void AnimationCurveTpl<T>::SetConstantCache(Cache&, float, float, const T&);                              \
    template T AnimationCurveTpl<T>::EvaluateMiss(float) const;                                                        \
    template T AnimationCurveTpl<T>::EvaluateClampMiss(float) const;                                                   \
    template void AnimationCurveTpl<T>::EvaluateWithoutCache(float, T&) const;                                         \
    template float AnimationCurveTpl<T>::WrapTime(float) const;                                                        \
    template KeyframeTpl<T> InterpolateKeyframe(const KeyframeTpl<T>&, const KeyframeTpl<T>&, float);

INSTANTIATE_CURVE_EVALUATION(float)
INSTANTIATE_CURVE_EVALUATION(Vector3f)
INSTANTIATE_CURVE_EVALUATION(Quaternionf)
