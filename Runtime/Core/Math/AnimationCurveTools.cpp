/*
 * Edits curves and converts between them: computes slopes, moves, adds and appends keys, aligns
 * quaternion signs, cuts out a time range, scales time and merges a float curve into one component
 * of a vector or quaternion curve. The slope methods share two helpers, one giving the secant
 * between two keys and one blending the secants on both sides of a key. Key lookups rely on keys
 * sorted by time. Code that writes to keys directly must reset the caches afterwards, or a later
 * evaluation could use the old shape. The explicit instantiations at the end make the templates
 * available to other source files.
 */
#include "Runtime/Core/Math/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace
{
// Neighbours this close give no slope.
constexpr float kSlopeKeyDistance = 0.00001f;
// A moved key may not land this close to another one.
constexpr float kMoveCollisionDistance = 0.00001f;
// Range ends this close to a key take that key.
constexpr float kRangeSnapDistance = 0.001f;
// Key times this close are one key when curves are merged.
constexpr float kMergeDistance = 0.000002f;

// Returns the slope of the straight line from a to b, per component. The distance keeps its sign,
// so b may be earlier than a, as happens when a loop wraps. With guarded set, keys too close
// together give 0 instead of a huge or undefined quotient.
template <typename T> T Secant(const KeyframeTpl<T>& a, const KeyframeTpl<T>& b, bool guarded)
{
    typedef CurveValueTraits<T> Traits;
    const float dt = b.time - a.time;
    T slope;
    for (int i = 0; i < Traits::kComponents; ++i)
    {
        // Written as a negated comparison so that a NaN distance also gives 0.
        if (guarded && !(std::fabs(dt) > kSlopeKeyDistance))
            Traits::Get(slope, i) = 0.0f;
        else
            Traits::Get(slope, i) = (Traits::Get(b.value, i) - Traits::Get(a.value, i)) / dt;
    }
    return slope;
}

// The two factors add up to 1. Weight 0 averages, 1 takes prev alone, -1 takes next alone, and
// larger weights extrapolate. With prev 2, next 0.5 and weight 0.5 the result is 0.75 * 2 + 0.25 *
// 0.5 = 1.625.
template <typename T> T BiasedSlope(const T& prev, const T& next, float weight)
{
    typedef CurveValueTraits<T> Traits;
    T slope;
    for (int i = 0; i < Traits::kComponents; ++i)
        Traits::Get(slope, i) =
            (1.0f + weight) * 0.5f * Traits::Get(prev, i) + (1.0f - weight) * 0.5f * Traits::Get(next, i);
    return slope;
}

// For two quaternions a negative result means they lie in opposite hemispheres, which is what the
// continuity methods test for.
template <typename T> float Dot4(const T& a, const T& b)
{
    typedef CurveValueTraits<T> Traits;
    float sum = Traits::Get(a, 0) * Traits::Get(b, 0);
    for (int i = 1; i < Traits::kComponents; ++i)
        sum = sum + Traits::Get(a, i) * Traits::Get(b, i);
    return sum;
}

// A quaternion and its negation stand for the same rotation, so flipping the sign changes the
// interpolation path but not the pose at the key.
template <typename T> T Negated(const T& v)
{
    typedef CurveValueTraits<T> Traits;
    T out;
    for (int i = 0; i < Traits::kComponents; ++i)
        Traits::Get(out, i) = -Traits::Get(v, i);
    return out;
}

// Merges a float curve into component c of a vector or quaternion curve.
template <typename D> void CopyToComponent(const AnimationCurveTpl<float>& src, int c, AnimationCurveTpl<D>& dest)
{
    typedef CurveValueTraits<D> Traits;
    typedef typename AnimationCurveTpl<D>::Keyframe DestKey;
    if (c < 0 || c >= Traits::kComponents)
        return;
    // A vector curve has one pair of wrap modes but several sources, so component 0 decides them.
    if (c == 0)
    {
        dest.SetPreInfinity(src.GetPreInfinity());
        dest.SetPostInfinity(src.GetPostInfinity());
    }

    const int srcCount = src.GetKeyCount();
    if (dest.GetKeyCount() == 0)
    {
        dest.ResizeUninitialized(srcCount);
        for (int i = 0; i < srcCount; ++i)
        {
            const Keyframe& s = src.GetKey(i);
            DestKey& d = dest.GetKey(i);
            // Overwrites the whole key, since the resize left it uninitialized. The other
            // components start at zero, in value and slopes, until their own sources are merged.
            d = DestKey(s.time, Traits::Zero());
            Traits::Get(d.value, c) = s.value;
            Traits::Get(d.inSlope, c) = s.inSlope;
            Traits::Get(d.outSlope, c) = s.outSlope;
        }
        dest.InvalidateCache();
        // Taken over just when dest was empty. Later merges keep the order dest already has.
        dest.SetRotationOrder(src.GetRotationOrder());
        return;
    }

    // Every source key time becomes a dest key, lying on dest's current shape.
    typename AnimationCurveTpl<D>::Cache destHint;
    // No segment is known yet. Each search then starts from the last result, which suits source
    // times that rise from key to key.
    destHint.index = -1;
    for (int k = 0; k < srcCount; ++k)
    {
        const float t = src.GetKey(k).time;
        // Read afresh on each pass, because AddKey below makes dest grow.
        const int destCount = dest.GetKeyCount();
        if (destCount > 1)
        {
            const int i = dest.FindIndex(destHint, t);
            destHint.index = i;
            // A source time that practically matches an existing key adds none: 0.000001 merges
            // into a key at 0.
            if (std::fabs(t - dest.GetKey(i).time) <= kMergeDistance ||
                std::fabs(t - dest.GetKey(i + 1).time) <= kMergeDistance)
                continue;
            dest.AddKey(InterpolateKeyframe(dest.GetKey(i), dest.GetKey(i + 1), t));
        }
        else if (destCount == 1)
        {
            // One key describes a constant, so the same value and slopes are placed at the new
            // time. It is a copy, not a reference into dest, since adding a key may move the
            // storage.
            DestKey copy = dest.GetKey(0);
            copy.time = t;
            dest.AddKey(copy);
        }
    }

    // Then component c of every dest key comes from the source.
    AnimationCurveTpl<float>::Cache srcHint;
    srcHint.index = -1;
    for (int k = 0; k < dest.GetKeyCount(); ++k)
    {
        DestKey& d = dest.GetKey(k);
        const float t = d.time;
        // With an empty source this zero key is what gets written, which clears component c
        // throughout dest.
        Keyframe s(t, 0.0f);
        if (srcCount > 1)
        {
            const int i = src.FindIndex(srcHint, t);
            srcHint.index = i;
            // A matching source key is used as it stands, which keeps an inSlope that differs from
            // its outSlope.
            if (std::fabs(t - src.GetKey(i).time) <= kMergeDistance)
                s = src.GetKey(i);
            else if (std::fabs(t - src.GetKey(i + 1).time) <= kMergeDistance)
                s = src.GetKey(i + 1);
            else
                s = InterpolateKeyframe(src.GetKey(i), src.GetKey(i + 1), t);
        }
        else if (srcCount == 1)
        {
            // A source with one key is constant: its value everywhere, with zero slopes.
            s.value = src.GetKey(0).value;
        }
        Traits::Get(d.value, c) = s.value;
        Traits::Get(d.inSlope, c) = s.inSlope;
        Traits::Get(d.outSlope, c) = s.outSlope;
    }
    // The keys were written through references, so the caches are reset here once for all of them.
    dest.InvalidateCache();
}
} // namespace

// Gives a key one common slope for both sides. An inner key blends the guarded secants to its
// neighbours. An end key has one neighbour, so it takes that secant unguarded and ignores the
// weight. A bad index or a curve with fewer than two keys is left as it is, caches included.
template <typename T>
void AnimationCurveTpl<T>::RecalculateSplineSlope(int index, float weight) requires(!std::is_same_v<T, Vector3f>)
{
    const int n = GetKeyCount();
    if (n < 2 || index < 0 || index >= n)
        return;
    T slope;
    if (index == 0)
        slope = Secant(m_Curve[0], m_Curve[1], false);
    else if (index == n - 1)
        slope = Secant(m_Curve[n - 2], m_Curve[n - 1], false);
    else
        slope = BiasedSlope(Secant(m_Curve[index - 1], m_Curve[index], true),
                            Secant(m_Curve[index], m_Curve[index + 1], true), weight);
    m_Curve[index].inSlope = slope;
    m_Curve[index].outSlope = slope;
    InvalidateCache();
}

template <typename T> void AnimationCurveTpl<T>::RecalculateSplineSlopeLoop(int index, float weight)
{
    const int n = GetKeyCount();
    if (n < 2 || index < 0 || index >= n)
        return;
    // The first and last keys stand for the same moment of the loop.
    const int prev = index == 0 ? n - 2 : index - 1;
    // Each end skips its twin and uses the key beyond it: with n = 3, key 0 has neighbours 1 and
    // 1, and so has key 2. With two keys one neighbour is the key itself, and the guard in Secant
    // turns that zero distance into slope 0.
    const int next = index == n - 1 ? 1 : index + 1;
    const T slope =
        BiasedSlope(Secant(m_Curve[prev], m_Curve[index], true), Secant(m_Curve[index], m_Curve[next], true), weight);
    m_Curve[index].inSlope = slope;
    m_Curve[index].outSlope = slope;
    InvalidateCache();
}

// Takes the key out first, so that neither the search nor AddKey runs into its old place, then
// inserts the new one. Returns the new index, or -1 for a bad index with nothing removed. If the
// wanted time is refused, key.time is set back to the old time in the caller's object, while the
// new value and slopes are still used.
template <typename T> int AnimationCurveTpl<T>::MoveKey(int index, Keyframe& key) requires std::is_same_v<T, float>
{
    if (index < 0 || index >= GetKeyCount())
        return -1;
    const float oldTime = m_Curve[index].time;
    RemoveKeys(index, index + 1);

    const int n = GetKeyCount();
    const int j = FindIndex(key.time);
    if (j >= 0)
    {
        // Checks the segment's left key and the last key, then the neighbours of j where they
        // exist. A target of 2.999995 beside a key at 3 is 0.000005 away and counts as a
        // collision.
        bool collides = std::fabs(key.time - m_Curve[j].time) < kMoveCollisionDistance ||
                        std::fabs(key.time - m_Curve[n - 1].time) < kMoveCollisionDistance;
        if (j - 1 >= 0)
            collides = collides || std::fabs(key.time - m_Curve[j - 1].time) < kMoveCollisionDistance;
        if (j + 1 < n)
            collides = collides || std::fabs(key.time - m_Curve[j + 1].time) < kMoveCollisionDistance;
        if (collides)
            key.time = oldTime;
    }
    const int result = AddKey(key);
    if (result != -1)
        return result;
    // Landing exactly on an end key would drop the moved key: keep it where it was.
    key.time = oldTime;
    return AddKey(key);
}

// Returns the index of the new key, or -1 for an occupied time, in which case no slope is touched.
// The neighbours are smoothed as well because the new key has changed one of their secants. For
// the first key of a curve the slope call returns early and the slopes stay zero.
template <typename T>
int AnimationCurveTpl<T>::AddKeySmoothTangents(float time, float value) requires std::is_same_v<T, float>
{
    const int r = AddKey(Keyframe(time, value));
    if (r == -1)
        return -1;
    if (r > 0)
        RecalculateSplineSlope(r - 1, 0.0f);
    RecalculateSplineSlope(r, 0.0f);
    if (r + 1 < GetKeyCount())
        RecalculateSplineSlope(r + 1, 0.0f);
    return r;
}

// Closes a loop by repeating the first value at the given time, then smooths both ends as one
// point. Smoothing must follow AddKey, as the cyclic neighbours depend on the key count. An
// occupied time adds no key, but the ends are smoothed all the same.
template <typename T> void AnimationCurveTpl<T>::AppendLoopKey(float time)
{
    if (m_Curve.empty())
        return;
    // These slopes last only if the key lands between others. At either end the loop smoothing
    // replaces them.
    Keyframe key(time, m_Curve[0].value);
    key.inSlope = m_Curve[0].outSlope;
    key.outSlope = m_Curve[0].outSlope;
    AddKey(key);
    RecalculateSplineSlopeLoop(0, 0.0f);
    RecalculateSplineSlopeLoop(GetKeyCount() - 1, 0.0f);
}

// Flips signs so that each key lies in the hemisphere of the one before it. The first key is
// compared with the last, which suits a looping curve. The slopes come in a second pass because a
// secant needs the final sign of both its keys.
template <typename T> void AnimationCurveTpl<T>::EnsureQuaternionContinuity() requires std::is_same_v<T, Quaternionf>
{
    const int n = GetKeyCount();
    if (n == 0)
        return;
    T reference = m_Curve[n - 1].value;
    for (int i = 0; i < n; ++i)
    {
        if (Dot4(reference, m_Curve[i].value) < 0.0f)
            m_Curve[i].value = Negated(m_Curve[i].value);
        // Taken after a possible flip, so the chosen sign carries on to the next key.
        reference = m_Curve[i].value;
    }
    for (int i = 0; i < n; ++i)
        RecalculateSplineSlope(i, 0.0f);
    InvalidateCache();
}

// Aligns just the last key with its predecessor and smooths it as the end of a loop. The other
// keys keep their signs and slopes.
template <typename T> void AnimationCurveTpl<T>::EnsureLastKeyContinuity() requires std::is_same_v<T, Quaternionf>
{
    const int n = GetKeyCount();
    if (n < 2)
        return;
    if (Dot4(m_Curve[n - 2].value, m_Curve[n - 1].value) < 0.0f)
        m_Curve[n - 1].value = Negated(m_Curve[n - 1].value);
    RecalculateSplineSlopeLoop(n - 1, 0.0f);
}

// Needs keys sorted by time. A tie goes to the earlier key: between 0 and 1, time 0.5 gives index
// 0. Times outside the keys give the nearest end, and an empty curve gives -1.
template <typename T> int AnimationCurveTpl<T>::FindClosestKeyIndex(float time) const
{
    const int n = GetKeyCount();
    const int k = static_cast<int>(std::lower_bound(m_Curve.begin(), m_Curve.end(), time,
                                                    [](const Keyframe& key, float t) { return key.time < t; }) -
                                   m_Curve.begin());
    if (k == n)
        return n - 1;
    const int p = std::max(k - 1, 0);
    return std::fabs(m_Curve[p].time - time) > std::fabs(m_Curve[k].time - time) ? k : p;
}

// Copies the part between begin and end into dest, with keys made up at the borders where none is
// near. When it returns false, dest is unchanged. On success just the keys of dest are replaced,
// so its wrap modes and rotation order remain.
template <typename T> bool AnimationCurveTpl<T>::ExtractRange(AnimationCurveTpl& dest, float begin, float end) const
{
    if (m_Curve.empty())
        return false;
    const float first = m_Curve.front().time;
    const float last = m_Curve.back().time;
    const float b = begin < first ? first : (begin > last ? last : begin);
    const float e = end < first ? first : (end > last ? last : end);
    const int f = FindClosestKeyIndex(b);
    const int g = FindClosestKeyIndex(e);
    // Tested after clamping, so a range wholly outside the keys shrinks to nothing and is refused:
    // 5 to 6 on a curve ending at 2 becomes 2 to 2. The negated form refuses NaN as well.
    if (!(std::fabs(b - e) > kRangeSnapDistance))
        return false;

    Keyframe startKey, endKey;
    int copyFrom, copyTo;
    if (std::fabs(b - m_Curve[f].time) <= kRangeSnapDistance)
    {
        // The key is taken with its own time and slopes, not moved to b.
        startKey = m_Curve[f];
        copyFrom = f + 1;
    }
    else
    {
        const int i = std::max(FindIndex(b), 0);
        startKey = InterpolateKeyframe(m_Curve[i], m_Curve[i + 1], b);
        // The nearest key may lie on either side of b, and a key before b must not be copied. With
        // keys at 0 and 1, b = 0.4 finds key 0 and starts at 1, while b = 0.6 finds key 1 and also
        // starts there.
        copyFrom = b > m_Curve[f].time ? f + 1 : f;
    }
    if (std::fabs(e - m_Curve[g].time) <= kRangeSnapDistance)
    {
        endKey = m_Curve[g];
        // Exclusive bound: key g is already in endKey.
        copyTo = g;
    }
    else
    {
        const int i = std::max(FindIndex(e), 0);
        endKey = InterpolateKeyframe(m_Curve[i], m_Curve[i + 1], e);
        copyTo = e > m_Curve[g].time ? g + 1 : g;
    }

    KeyframeContainer keys;
    // If both ends snap to key f, copyTo - copyFrom is -1. Without the max it would turn into a
    // huge size_t.
    keys.reserve(static_cast<size_t>(std::max(copyTo - copyFrom, 0)) + 2);
    keys.push_back(startKey);
    // Both ends may snap to one key when the range is barely longer than the snap distance.
    for (int i = copyFrom; i < copyTo; ++i)
        keys.push_back(m_Curve[i]);
    keys.push_back(endKey);
    // Shifts by begin as passed in, not by the clamped b, so a range starting before the first key
    // keeps its leading gap.
    for (Keyframe& key : keys)
        key.time = key.time - begin;

    dest.Assign(keys.data(), keys.data() + keys.size());
    return true;
}

template <typename T>
void AnimationCurveTpl<T>::CopyToVectorComponent(
    int component, AnimationCurveTpl<Vector3f>& dest) const requires std::is_same_v<T, float>
{
    CopyToComponent(*this, component, dest);
}

// Components run from 0 to 3, and any other number leaves dest unchanged.
template <typename T>
void AnimationCurveTpl<T>::CopyToQuaternionComponent(
    int component, AnimationCurveTpl<Quaternionf>& dest) const requires std::is_same_v<T, float>
{
    CopyToComponent(*this, component, dest);
}

// Values stay as they are. A slope is value per time, so it is divided by the factor: stretching
// by 2 turns slope 8 into 4. The factor must be positive, since the slopes are divided by it and
// the keys are not sorted again.
template <typename T> void AnimationCurveTpl<T>::ScaleTime(float factor) requires std::is_same_v<T, float>
{
    for (Keyframe& key : m_Curve)
    {
        key.time = key.time * factor;
        key.inSlope = key.inSlope / factor;
        key.outSlope = key.outSlope / factor;
    }
    InvalidateCache();
}

template <typename T>
void AnimationCurveTpl<T>::SmoothTangents(int index, float weight) requires std::is_same_v<T, float>
{
    RecalculateSplineSlope(index, weight);
}

// The template bodies live in this source file, so each method is instantiated here for the types
// its constraint allows. Without its line, a use in another source file would not link.
template int AnimationCurveTpl<float>::MoveKey(int, Keyframe&);
template void AnimationCurveTpl<float>::SmoothTangents(int, float);
template void AnimationCurveTpl<float>::RecalculateSplineSlope(int, float);
template void AnimationCurveTpl<Quaternionf>::RecalculateSplineSlope(int, float);
template int AnimationCurveTpl<float>::AddKeySmoothTangents(float, float);
template void AnimationCurveTpl<float>::CopyToVectorComponent(int, AnimationCurveTpl<Vector3f>&) const;
template void AnimationCurveTpl<float>::CopyToQuaternionComponent(int, AnimationCurveTpl<Quaternionf>&) const;
template void AnimationCurveTpl<float>::ScaleTime(float);
template void AnimationCurveTpl<Quaternionf>::EnsureQuaternionContinuity();
template void AnimationCurveTpl<Quaternionf>::EnsureLastKeyContinuity();

// For the methods without a type constraint, which exist for all three value types.
#define INSTANTIATE_CURVE_TOOLS(T)                                                                                     \
    template void AnimationCurveTpl<T>::RecalculateSplineSlopeLoop(int, float);                                        \
    template void AnimationCurveTpl<T>::AppendLoopKey(float);                                                          \
    template int AnimationCurveTpl<T>::FindClosestKeyIndex(float) const;                                               \
    template bool AnimationCurveTpl<T>::ExtractRange(AnimationCurveTpl<T>&, float, float) const;

INSTANTIATE_CURVE_TOOLS(float)
INSTANTIATE_CURVE_TOOLS(Vector3f)
INSTANTIATE_CURVE_TOOLS(Quaternionf)
