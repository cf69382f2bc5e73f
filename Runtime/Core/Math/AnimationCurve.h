#pragma once
// Keyframed curves of float, Vector3f and Quaternionf values: the keys, their
// order and search, the wrap modes, evaluation with its two caches and the
// editing tools. A curve owns its keys. The const evaluation calls write the
// mutable caches, so one curve is evaluated by one thread at a time; distinct
// curves are independent.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/EulerAngles.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

#include <limits>
#include <type_traits>
#include <utility>

// Component access for the three value types a curve holds. Quaternion
// segments step as a whole; vector components step on their own.
template <typename T> struct CurveValueTraits;

template <> struct CurveValueTraits<float>
{
    static constexpr int kComponents = 1;
    static constexpr bool kStepWhole = false;
    static float& Get(float& v, int) { return v; }
    static float Get(const float& v, int) { return v; }
    static constexpr float Zero() { return 0.0f; }
};

template <> struct CurveValueTraits<Vector3f>
{
    static constexpr int kComponents = 3;
    static constexpr bool kStepWhole = false;
    static float& Get(Vector3f& v, int i) { return v[i]; }
    static float Get(const Vector3f& v, int i) { return v[i]; }
    static constexpr Vector3f Zero() { return Vector3f(0.0f, 0.0f, 0.0f); }
};

template <> struct CurveValueTraits<Quaternionf>
{
    static constexpr int kComponents = 4;
    static constexpr bool kStepWhole = true;
    static float& Get(Quaternionf& v, int i) { return v[i]; }
    static float Get(const Quaternionf& v, int i) { return v[i]; }
    // All four components zero, not the identity.
    static constexpr Quaternionf Zero() { return Quaternionf(0.0f, 0.0f, 0.0f, 0.0f); }
};

// One key: time, value and the slopes arriving at and leaving it. A slope
// component of +infinity marks a stepped segment.
template <typename T> struct KeyframeTpl
{
    float time;
    T value;
    T inSlope;
    T outSlope;

    // Left uninitialised, like the keys that ResizeUninitialized adds.
    KeyframeTpl() = default;
    KeyframeTpl(float inTime, const T& inValue)
        : time(inTime), value(inValue), inSlope(CurveValueTraits<T>::Zero()), outSlope(CurveValueTraits<T>::Zero())
    {
    }
    // Stored as "Keyframe": "time", "value", "inSlope", "outSlope"; the
    // stored form equals the memory layout (floats only).
    static const char* GetTypeString() { return "Keyframe"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
        transfer.Transfer(inSlope, "inSlope");
        transfer.Transfer(outSlope, "outSlope");
    }
};

typedef KeyframeTpl<float> Keyframe;

// Wrap codes as the curve stores and serializes them.
enum
{
    kInternalPingPong = 0,
    kInternalRepeat = 1,
    kInternalClamp = 2,
    kInternalDefaultWrap = 3,
};

// Wrap codes as scripts see them.
enum
{
    kWrapModeDefault = 0,
    kWrapModeOnce = 1,
    kWrapModeLoop = 2,
    kWrapModePingPong = 4,
    kWrapModeClampForever = 8,
};

template <typename T> class AnimationCurveTpl
{
public:
    typedef KeyframeTpl<T> Keyframe;
    typedef CurveValueTraits<T> Traits;
    typedef dynamic_array<Keyframe> KeyframeContainer;
    typedef typename KeyframeContainer::iterator iterator;
    typedef typename KeyframeContainer::const_iterator const_iterator;

    // The cubic of one segment, valid for time <= t < timeEnd.
    struct Cache
    {
        int index;
        float time;
        float timeEnd;
        T a;
        T b;
        T c;
        T d;

        Cache()
            : index(0), time(std::numeric_limits<float>::infinity()), timeEnd(0.0f), a(Traits::Zero()),
              b(Traits::Zero()), c(Traits::Zero()), d(Traits::Zero())
        {
        }
        void Invalidate()
        {
            index = 0;
            time = std::numeric_limits<float>::infinity();
        }
    };

    AnimationCurveTpl()
        : m_Curve(kMemDynamicArray), m_PreInfinity(kInternalClamp), m_PostInfinity(kInternalClamp),
          m_RotationOrder(math::kOrderDefault)
    {
    }

    // Keys
    bool IsValid() const { return !m_Curve.empty(); }
    int GetKeyCount() const { return static_cast<int>(m_Curve.size()); }
    Keyframe& GetKey(int i) { return m_Curve[i]; }
    const Keyframe& GetKey(int i) const { return m_Curve[i]; }
    iterator begin() { return m_Curve.begin(); }
    iterator end() { return m_Curve.end(); }
    const_iterator begin() const { return m_Curve.begin(); }
    const_iterator end() const { return m_Curve.end(); }
    void ResizeUninitialized(int n) { m_Curve.resize_uninitialized(n < 0 ? 0 : static_cast<size_t>(n)); }

    int AddKey(const Keyframe& key);
    void RemoveKeys(int first, int last);
    void Assign(const Keyframe* first, const Keyframe* last);
    void StripInvalidKeys();
    void Sort();
    void InvalidateCache()
    {
        m_Cache.Invalidate();
        m_ClampCache.Invalidate();
    }

    std::pair<float, float> GetRange() const;
    int FindIndex(float t) const;
    int FindIndex(const Cache& cache, float t) const;

    // Wrap modes: the plain setters and getters speak the public codes.
    void SetPreInfinity(int code);
    void SetPostInfinity(int code);
    int GetPreInfinity() const { return InternalToWrapMode(m_PreInfinity); }
    int GetPostInfinity() const { return InternalToWrapMode(m_PostInfinity); }
    // Raw codes, untranslated; the caches depend on them, so they reset.
    void SetPreInfinityInternal(int code)
    {
        m_PreInfinity = code;
        InvalidateCache();
    }
    void SetPostInfinityInternal(int code)
    {
        m_PostInfinity = code;
        InvalidateCache();
    }
    int GetPreInfinityInternal() const { return m_PreInfinity; }
    int GetPostInfinityInternal() const { return m_PostInfinity; }
    // Stored, copied and serialized; only the animation system interprets it.
    math::RotationOrder GetRotationOrder() const { return m_RotationOrder; }
    void SetRotationOrder(math::RotationOrder order) { m_RotationOrder = order; }

    bool operator==(const AnimationCurveTpl& other) const;
    bool operator!=(const AnimationCurveTpl& other) const { return !(*this == other); }

    static const char* GetTypeString() { return "AnimationCurve"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }

    // Version 2: "m_Curve", "m_PreInfinity", "m_PostInfinity" (internal wrap
    // codes), "m_RotationOrder", each with meta flag 0x1; every read ends
    // with invalidated caches. Needs only the transfer object's interface;
    // the kinds are instantiated by the serialization library.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Curve, "m_Curve", kHideInEditorMask);
        transfer.Transfer(m_PreInfinity, "m_PreInfinity", kHideInEditorMask);
        transfer.Transfer(m_PostInfinity, "m_PostInfinity", kHideInEditorMask);
        int rotationOrder = int(m_RotationOrder);
        transfer.Transfer(rotationOrder, "m_RotationOrder", kHideInEditorMask);
        if (transfer.IsReading())
        {
            m_RotationOrder = math::RotationOrder(rotationOrder);
            InvalidateCache();
        }
    }

    static int WrapModeToInternal(int code);
    static int InternalToWrapMode(int code);

    // Evaluation
    T Evaluate(float t) const
    {
        if (m_Curve.size() == 1)
            return m_Curve[0].value;
        if (m_Cache.time <= t && t < m_Cache.timeEnd)
            return EvaluateCache(m_Cache, t);
        return EvaluateMiss(t);
    }
    T EvaluateClamp(float t) const
    {
        if (m_Curve.size() == 1)
            return m_Curve[0].value;
        if (m_ClampCache.time <= t && t < m_ClampCache.timeEnd)
            return EvaluateCache(m_ClampCache, t);
        return EvaluateClampMiss(t);
    }
    void EvaluateWithoutCache(float t, T& out) const;
    float WrapTime(float t) const;
    void FindIndexForSampling(const Cache& cache, float t, int& lhs, int& rhs) const;
    void CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const;

    // Editing tools
    int MoveKey(int index, Keyframe& key) requires std::is_same_v<T, float>;
    void SmoothTangents(int index, float weight) requires std::is_same_v<T, float>;
    void RecalculateSplineSlope(int index, float weight) requires(!std::is_same_v<T, Vector3f>);
    void RecalculateSplineSlopeLoop(int index, float weight);
    int AddKeySmoothTangents(float time, float value) requires std::is_same_v<T, float>;
    void AppendLoopKey(float time);
    void EnsureQuaternionContinuity() requires std::is_same_v<T, Quaternionf>;
    void EnsureLastKeyContinuity() requires std::is_same_v<T, Quaternionf>;
    int FindClosestKeyIndex(float time) const;
    bool ExtractRange(AnimationCurveTpl& dest, float begin, float end) const;
    void CopyToVectorComponent(int component,
                               AnimationCurveTpl<Vector3f>& dest) const requires std::is_same_v<T, float>;
    void CopyToQuaternionComponent(int component,
                                   AnimationCurveTpl<Quaternionf>& dest) const requires std::is_same_v<T, float>;
    void ScaleTime(float factor) requires std::is_same_v<T, float>;

    // Serialized fields, in order after the two caches.
    mutable Cache m_Cache;
    mutable Cache m_ClampCache;
    KeyframeContainer m_Curve;
    int m_PreInfinity;
    int m_PostInfinity;
    math::RotationOrder m_RotationOrder;

private:
    static T EvaluateCache(const Cache& cache, float t)
    {
        const float dt = t - cache.time;
        T out;
        for (int i = 0; i < Traits::kComponents; ++i)
        {
            const float a = Traits::Get(cache.a, i), b = Traits::Get(cache.b, i);
            const float c = Traits::Get(cache.c, i), d = Traits::Get(cache.d, i);
            Traits::Get(out, i) = ((a * dt + b) * dt + c) * dt + d;
        }
        return out;
    }
    T EvaluateMiss(float t) const;
    T EvaluateClampMiss(float t) const;
    static void SetConstantCache(Cache& cache, float time, float timeEnd, const T& value);
};

typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<Vector3f> AnimationCurveVec3;
typedef AnimationCurveTpl<Quaternionf> AnimationCurveQuat;

// Cubic Hermite value and derivative at parameter s; m0 and m1 are slopes
// already scaled by the segment length.
inline float HermiteInterpolate(float s, float p0, float m0, float m1, float p1)
{
    const float s2 = s * s;
    const float s3 = s2 * s;
    return (2.0f * s3 - 3.0f * s2 + 1.0f) * p0 + (s3 - 2.0f * s2 + s) * m0 + (s3 - s2) * m1 +
           (3.0f * s2 - 2.0f * s3) * p1;
}
inline float HermiteDerivative(float s, float p0, float m0, float m1, float p1)
{
    const float s2 = s * s;
    return (6.0f * s2 - 6.0f * s) * p0 + (3.0f * s2 - 4.0f * s + 1.0f) * m0 + (3.0f * s2 - 2.0f * s) * m1 +
           (6.0f * s - 6.0f * s2) * p1;
}
Vector3f HermiteInterpolate(float s, const Vector3f& p0, const Vector3f& m0, const Vector3f& m1, const Vector3f& p1);
Vector3f HermiteDerivative(float s, const Vector3f& p0, const Vector3f& m0, const Vector3f& m1, const Vector3f& p1);
Quaternionf HermiteInterpolate(float s, const Quaternionf& p0, const Quaternionf& m0, const Quaternionf& m1,
                               const Quaternionf& p1);
Quaternionf HermiteDerivative(float s, const Quaternionf& p0, const Quaternionf& m0, const Quaternionf& m1,
                              const Quaternionf& p1);

// The key a curve would have at t on the segment lhs..rhs, shape unchanged.
template <typename T> KeyframeTpl<T> InterpolateKeyframe(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, float t);

// t mapped into [first, last] by bouncing back and forth.
float WrapPingPong(float t, float first, float last);

extern template class AnimationCurveTpl<float>;
extern template class AnimationCurveTpl<Vector3f>;
extern template class AnimationCurveTpl<Quaternionf>;
