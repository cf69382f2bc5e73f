/*
 * Packs the keys of a rotation curve into separate streams of times, values and slopes, and
 * rebuilds the keys from them. Out-slopes are stored only when some key has one that differs from
 * its in-slope. Decompressing takes the key count from the times and tells the two slope layouts
 * apart by the number of slopes alone, so both methods must agree on the layout. The streams are
 * checked before the target curve is touched.
 */
#include "Runtime/Serialization/CompressedAnimationCurve.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <cmath>

namespace
{
bool SameSlopes(const Quaternionf& a, const Quaternionf& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// Hundredths of a second from t0, truncated; held inside 32 bits (NaN to 0)
// so that no time makes an undefined conversion.
uint32_t Hundredths(float time, float t0)
{
    const float h = (time - t0) * 100.0f;
    // Negated because a comparison with NaN is false: NaN then ends here together with zero and
    // negative values.
    if (!(h > 0.0f))
        return 0;
    // As a float this constant rounds to 4294967296, so whatever gets past it fits in 32 bits.
    if (h >= 4294967295.0f)
        return 0xFFFFFFFFu;
    return uint32_t(h);
}
} // namespace

void CompressedAnimationCurve::CompressQuaternionCurve(const QuaternionCurve& curve)
{
    const AnimationCurveQuat& keys = curve.curve;
    const int k = keys.GetKeyCount();

    // Starts at 0 and only moves down: a first key at -0.5 is stored as 0, while a first key at
    // 2.0 keeps its 200 hundredths.
    float t0 = 0.0f;
    for (int i = 0; i < k; ++i)
        if (keys.GetKey(i).time < t0)
            t0 = keys.GetKey(i).time;
    dynamic_array<uint32_t> times(kMemTempAlloc);
    times.resize_uninitialized(size_t(k));
    uint32_t previous = 0;
    for (int i = 0; i < k; ++i)
    {
        const uint32_t q = Hundredths(keys.GetKey(i).time, t0);
        // Unsigned differences wrap back to the same sums when read.
        times[i] = q - previous;
        previous = q;
    }
    m_Times.PackInts(times.data(), k);

    dynamic_array<Quaternionf> values(kMemTempAlloc);
    values.resize_uninitialized(size_t(k));
    bool equalSlopes = true;
    for (int i = 0; i < k; ++i)
    {
        values[i] = keys.GetKey(i).value;
        if (!SameSlopes(keys.GetKey(i).inSlope, keys.GetKey(i).outSlope))
            equalSlopes = false;
    }
    m_Values.PackQuats(values.data(), k);

    dynamic_array<float> slopes(kMemTempAlloc);
    // The in-slopes of all keys come first, then the out-slopes. With 3 keys, the out-slope of key
    // 1 starts at 4 * (3 + 1) = 16 of 24 floats.
    slopes.resize_uninitialized(size_t(k) * (equalSlopes ? 4 : 8));
    for (int i = 0; i < k; ++i)
        for (int c = 0; c < 4; ++c)
        {
            slopes[4 * size_t(i) + c] = keys.GetKey(i).inSlope[c];
            if (!equalSlopes)
                slopes[4 * (size_t(k) + i) + c] = keys.GetKey(i).outSlope[c];
        }
    m_Slopes.PackFloats(slopes.data(), 1, sizeof(float), int(slopes.size()), 6, false);

    m_PreInfinity = keys.GetPreInfinityInternal();
    m_PostInfinity = keys.GetPostInfinityInternal();
    m_Path = curve.path;
}

bool CompressedAnimationCurve::DecompressQuaternionCurve(QuaternionCurve& curve) const
{
    const uint64_t k = m_Times.Count();
    const uint64_t slopeCount = m_Slopes.Count();
    const bool bothSlopes = slopeCount == 8 * k;
    if (!m_Times.IsConsistent() || !m_Values.IsConsistent() || m_Values.Count() < k ||
        (slopeCount != 4 * k && !bothSlopes) || !m_Slopes.CanUnpack(0, slopeCount) || k > uint64_t(INT32_MAX))
    {
        ErrorString("Corrupt compressed animation curve");
        return false;
    }

    dynamic_array<uint32_t> times(kMemTempAlloc);
    dynamic_array<Quaternionf> values(kMemTempAlloc);
    dynamic_array<float> slopes(kMemTempAlloc);
    times.resize_uninitialized(size_t(k));
    // Sized by the stored count, which may be larger than k, because UnpackQuats is given no
    // length.
    values.resize_uninitialized(m_Values.Count());
    slopes.resize_uninitialized(size_t(slopeCount));
    m_Times.UnpackInts(times.data());
    m_Values.UnpackQuats(values.data());
    if (slopeCount > 0)
        m_Slopes.UnpackFloats(slopes.data(), 1, sizeof(float));

    AnimationCurveQuat& out = curve.curve;
    out.ResizeUninitialized(int(k));
    uint32_t sum = 0;
    for (uint64_t i = 0; i < k; ++i)
    {
        KeyframeTpl<Quaternionf>& key = out.GetKey(int(i));
        // Summed as integers, so rounding does not build up from key to key: 0, 25, 75, 50 become
        // 0, 0.25, 1 and 1.5 seconds.
        sum += times[i];
        key.time = float(sum) * 0.01f;
        key.value = values[i];
        for (int c = 0; c < 4; ++c)
        {
            key.inSlope[c] = slopes[4 * i + c];
            key.outSlope[c] = bothSlopes ? slopes[4 * (k + i) + c] : key.inSlope[c];
        }
    }
    out.SetPreInfinityInternal(m_PreInfinity);
    out.SetPostInfinityInternal(m_PostInfinity);
    curve.path = m_Path;
    return true;
}
