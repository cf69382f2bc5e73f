/*
 * Keeps a curve's keys in time order, finds the segment that holds a time and translates wrap
 * codes. The searches are binary and rely on ascending key times, which AddKey preserves and Sort
 * restores. Calls that change keys or wrap codes here mostly end or begin by resetting both
 * evaluation caches, because a cached cubic would otherwise outlive the data it was built from.
 * The member templates are compiled here for three value types.
 */
#include "Runtime/Core/Math/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace
{
template <typename T> bool IsFiniteValue(const T& v)
{
    for (int i = 0; i < CurveValueTraits<T>::kComponents; ++i)
    {
        if (!std::isfinite(CurveValueTraits<T>::Get(v, i)))
            return false;
    }
    return true;
}

// Uses float ==, so 0 equals -0, equal infinities match and a NaN differs even from itself.
template <typename T> bool SameFloats(const T& a, const T& b)
{
    for (int i = 0; i < CurveValueTraits<T>::kComponents; ++i)
    {
        if (!(CurveValueTraits<T>::Get(a, i) == CurveValueTraits<T>::Get(b, i)))
            return false;
    }
    return true;
}

template <typename K> bool KeyTimeLess(const K& key, float t)
{
    return key.time < t;
}
} // namespace

// Returns the new key's index, or -1 when it is refused. Indices at or after the insertion point
// move up by one.
template <typename T> int AnimationCurveTpl<T>::AddKey(const Keyframe& key)
{
    InvalidateCache();
    iterator it = std::lower_bound(m_Curve.begin(), m_Curve.end(), key.time, KeyTimeLess<Keyframe>);
    // Only a key at exactly the same time is refused.
    if (it != m_Curve.end() && !(it->time > key.time))
        return -1;
    it = m_Curve.insert(it, key);
    return static_cast<int>(it - m_Curve.begin());
}

// Removes the half-open range [first, last). With five keys, (1, 3) moves keys 3 and 4 down to 1
// and 2 and leaves three.
template <typename T> void AnimationCurveTpl<T>::RemoveKeys(int first, int last)
{
    InvalidateCache();
    const int n = GetKeyCount();
    first = std::clamp(first, 0, n);
    // Clamping against first makes a reversed range empty, so it removes nothing.
    last = std::clamp(last, first, n);
    std::move(m_Curve.begin() + last, m_Curve.end(), m_Curve.begin() + first);
    m_Curve.resize_uninitialized(static_cast<size_t>(n - (last - first)));
}

// Replaces all keys and drops the non-finite ones but does not order them; unsorted input needs
// Sort before any search.
template <typename T> void AnimationCurveTpl<T>::Assign(const Keyframe* first, const Keyframe* last)
{
    m_Curve.assign(first, last);
    StripInvalidKeys();
    InvalidateCache();
}

template <typename T> void AnimationCurveTpl<T>::StripInvalidKeys()
{
    // Slopes are not tested, because an infinite slope is a valid mark for a stepped segment.
    iterator kept = std::remove_if(m_Curve.begin(), m_Curve.end(),
                                   [](const Keyframe& k) { return !std::isfinite(k.time) || !IsFiniteValue(k.value); });
    m_Curve.resize_uninitialized(static_cast<size_t>(kept - m_Curve.begin()));
}

template <typename T> void AnimationCurveTpl<T>::Sort()
{
    std::sort(m_Curve.begin(), m_Curve.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    InvalidateCache();
}

template <typename T> std::pair<float, float> AnimationCurveTpl<T>::GetRange() const
{
    // The inverted range, start above end, tells an empty curve from a single key, whose start and
    // end are equal.
    if (m_Curve.empty())
        return std::make_pair(std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity());
    return std::make_pair(m_Curve.front().time, m_Curve.back().time);
}

// Gives the left key of the segment around t, or -1 with fewer than two keys or when t is not
// strictly between the first and last times. For keys at 0, 1 and 2, t = 1 gives 0, the segment
// ending there.
template <typename T> int AnimationCurveTpl<T>::FindIndex(float t) const
{
    const int n = GetKeyCount();
    if (n < 2)
        return -1;
    if (t <= m_Curve.front().time || t >= m_Curve.back().time)
        return -1;
    const int i =
        static_cast<int>(std::lower_bound(m_Curve.begin(), m_Curve.end(), t, KeyTimeLess<Keyframe>) - m_Curve.begin());
    return std::clamp(i - 1, 0, n - 2);
}

// Tries the three segments on the side of the hint where t lies before falling back to the binary
// search. With keys at 0 to 5 and hint 1, t = 3.5 passes keys 2 and 3, stops at key 4 and returns
// 3.
template <typename T> int AnimationCurveTpl<T>::FindIndex(const Cache& cache, float t) const
{
    const int n = GetKeyCount();
    const int ci = cache.index;
    // A hint from another curve may lie outside this one.
    if (ci >= 0 && ci < n)
    {
        if (t > m_Curve[ci].time)
        {
            // Keeps all three reads below inside the array; nearer the end the binary search takes
            // over.
            if (ci + 3 < n)
            {
                for (int i = 0; i < 3; ++i)
                {
                    if (m_Curve[ci + 1 + i].time > t)
                        return ci + i;
                }
            }
        }
        else if (ci - 3 >= 0)
        {
            for (int i = 0; i < 3; ++i)
            {
                if (t > m_Curve[ci - 1 - i].time)
                    return ci - 1 - i;
            }
        }
    }
    const int i =
        static_cast<int>(std::lower_bound(m_Curve.begin(), m_Curve.end(), t, KeyTimeLess<Keyframe>) - m_Curve.begin());
    // The outer max comes last so that a curve with one key, where n - 2 is -1, still yields 0.
    return std::max(std::min(i - 1, n - 2), 0);
}

template <typename T> int AnimationCurveTpl<T>::WrapModeToInternal(int code)
{
    switch (code)
    {
    case kWrapModeLoop:
        return kInternalRepeat;
    case kWrapModePingPong:
        return kInternalPingPong;
    case kWrapModeDefault:
        return kInternalDefaultWrap;
    // Once and ClampForever both land here, so a curve set to Once reads back as ClampForever.
    default:
        return kInternalClamp;
    }
}

template <typename T> int AnimationCurveTpl<T>::InternalToWrapMode(int code)
{
    switch (code)
    {
    case kInternalRepeat:
        return kWrapModeLoop;
    case kInternalPingPong:
        return kWrapModePingPong;
    case kInternalDefaultWrap:
        return kWrapModeDefault;
    default:
        return kWrapModeClampForever;
    }
}

template <typename T> void AnimationCurveTpl<T>::SetPreInfinity(int code)
{
    m_PreInfinity = WrapModeToInternal(code);
    InvalidateCache();
}

template <typename T> void AnimationCurveTpl<T>::SetPostInfinity(int code)
{
    m_PostInfinity = WrapModeToInternal(code);
    InvalidateCache();
}

// Compares keys, wrap codes and rotation order; the caches are left out since they only reflect
// past evaluation.
template <typename T> bool AnimationCurveTpl<T>::operator==(const AnimationCurveTpl& other) const
{
    if (m_Curve.size() != other.m_Curve.size())
        return false;
    for (size_t i = 0; i < m_Curve.size(); ++i)
    {
        const Keyframe& a = m_Curve[i];
        const Keyframe& b = other.m_Curve[i];
        if (!(a.time == b.time) || !SameFloats(a.value, b.value) || !SameFloats(a.inSlope, b.inSlope) ||
            !SameFloats(a.outSlope, b.outSlope))
            return false;
    }
    return m_PreInfinity == other.m_PreInfinity && m_PostInfinity == other.m_PostInfinity &&
           m_RotationOrder == other.m_RotationOrder;
}

// These match the extern template lines in the header; another value type needs an entry in both
// places.
template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;
