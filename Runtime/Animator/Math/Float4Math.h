#pragma once
// Lane-wise float4 arithmetic and the fast approximations the animator's
// results are defined by: the polynomial sine, atan2 and asin, the
// reciprocal and reciprocal square root estimates refined by one Newton
// step, and quaternion normalisation. Pure inline functions, any thread.
//
// QUELT_ANIMATOR_EXACT_RSQRT set to 1 at build time replaces the
// processor's estimates by exact divisions and square roots.

#include "Runtime/Animator/AnimatorMath.h"
#include "Runtime/Core/Math/MathConstants.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define QUELT_ANIMATOR_HAS_SSE_ESTIMATES 1
#else
#define QUELT_ANIMATOR_HAS_SSE_ESTIMATES 0
#endif

#ifndef QUELT_ANIMATOR_EXACT_RSQRT
#define QUELT_ANIMATOR_EXACT_RSQRT 0
#endif

namespace animator
{

// Degrees to radians in single precision, as the clips' Euler curves use it.
constexpr float kDegreesToRadians = 0.017453292f;

// True when the estimates are exact divisions and square roots.
inline constexpr bool kExactReciprocalEstimates = QUELT_ANIMATOR_EXACT_RSQRT != 0 || !QUELT_ANIMATOR_HAS_SSE_ESTIMATES;

inline float4 operator+(const float4& a, const float4& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline float4 operator-(const float4& a, const float4& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
inline float4 operator*(const float4& a, const float4& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
}
inline float4 operator/(const float4& a, const float4& b)
{
    return {a.x / b.x, a.y / b.y, a.z / b.z, a.w / b.w};
}
inline float4 operator*(const float4& a, float k)
{
    return {a.x * k, a.y * k, a.z * k, a.w * k};
}
inline float4 operator*(float k, const float4& a)
{
    return {k * a.x, k * a.y, k * a.z, k * a.w};
}
inline float4 operator-(const float4& a)
{
    return {-a.x, -a.y, -a.z, -a.w};
}

inline float Dot4(const float4& a, const float4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
inline float Dot3(const float4& a, const float4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float Length3(const float4& a)
{
    return std::sqrt(Dot3(a, a));
}
// The w lane of the result is 0.
inline float4 Cross3(const float4& a, const float4& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

// The sign bit of s moved onto v (v negated when s is negative, -0 included).
inline float FlipSign(float v, float s)
{
    uint32_t vb, sb;
    std::memcpy(&vb, &v, 4);
    std::memcpy(&sb, &s, 4);
    vb ^= sb & 0x80000000u;
    std::memcpy(&v, &vb, 4);
    return v;
}
inline float CopySignBit(float v, float s)
{
    return std::copysign(v, s);
}

// Hamilton product: rotating by b, then by a.
inline float4 QuatMul(const float4& a, const float4& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
inline float4 QuatConj(const float4& q)
{
    return {-q.x, -q.y, -q.z, q.w};
}
inline constexpr float4 QuatIdentity()
{
    return {0.0f, 0.0f, 0.0f, 1.0f};
}

// v rotated by q in the cross-product form v + 2w(q.v × v) + 2 q.v × (q.v × v).
inline float4 QuatRotate(const float4& q, const float4& v)
{
    const float4 c = Cross3(q, v);
    const float4 cc = Cross3(q, c);
    const float w2 = 2.0f * q.w;
    return {v.x + w2 * c.x + 2.0f * cc.x, v.y + w2 * c.y + 2.0f * cc.y, v.z + w2 * c.z + 2.0f * cc.z, v.w};
}

// Estimate of 1/sqrt(m), relative error below 2^-11 (or exact).
template <bool Exact> inline float ReciprocalSqrtEstimate(float m)
{
#if QUELT_ANIMATOR_HAS_SSE_ESTIMATES
    if constexpr (!Exact)
        return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(m)));
#endif
    return 1.0f / std::sqrt(m);
}
template <bool Exact> inline float ReciprocalEstimate(float x)
{
#if QUELT_ANIMATOR_HAS_SSE_ESTIMATES
    if constexpr (!Exact)
        return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
#endif
    return 1.0f / x;
}

// One Newton step from the capped estimate, in this order; a zero
// quaternion gives not-a-number in every lane.
template <bool Exact> inline float4 NormalizeQuaternionFastWith(const float4& q)
{
    const float m = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    const float d = std::fmin(0.9999998f * ReciprocalSqrtEstimate<Exact>(m), FLT_MAX);
    const float n = (3.0000002f - (d * m) * d) * (0.5f * d);
    return q * n;
}
inline float4 NormalizeQuaternionFast(const float4& q)
{
    return NormalizeQuaternionFastWith<kExactReciprocalEstimates>(q);
}

// The refined reciprocal R(x) of the transform operations, lane by lane.
template <bool Exact> inline float RefinedReciprocalWith(float x)
{
    float r = ReciprocalEstimate<Exact>(x) * 0.99999958f;
    r = std::fmax(std::fmin(r, FLT_MAX), -FLT_MAX);
    return r * (2.0f - x * r);
}
inline float4 RefinedReciprocal(const float4& v)
{
    constexpr bool e = kExactReciprocalEstimates;
    return {RefinedReciprocalWith<e>(v.x), RefinedReciprocalWith<e>(v.y), RefinedReciprocalWith<e>(v.z),
            RefinedReciprocalWith<e>(v.w)};
}

// sin(2πu) for u in [-0.25, 0.25].
inline float SinPolynomial(float u)
{
    const float u2 = u * u;
    return (u2 * -41.283184f + 6.2831855f + u2 * u2 * 76.03546f) * u;
}
// Nearest integer, ties to even (the default rounding mode).
inline float NearestInteger(float v)
{
    return std::nearbyint(v);
}
// Sine and cosine of an angle given in turns (angle · 0.15915494).
inline void SinCosTurns(float t, float& s, float& c)
{
    c = SinPolynomial(0.25f - std::fabs(t - NearestInteger(t)));
    const float ts = t - 0.25f;
    s = SinPolynomial(0.25f - std::fabs(ts - NearestInteger(ts)));
}
inline float FastSin(float angle)
{
    float s, c;
    SinCosTurns(angle * 0.15915494f, s, c);
    return s;
}
inline float FastCos(float angle)
{
    float s, c;
    SinCosTurns(angle * 0.15915494f, s, c);
    return c;
}

inline float FastAtan2(float y, float x)
{
    const float ax = std::fabs(x), ay = std::fabs(y);
    const float r = std::fmin(ax, ay) / std::fmax(std::fmax(ax, ay), FLT_MIN);
    float a = r * (r * r * -0.18951416f + 0.97056276f);
    if (ay > ax)
        a = kHalfPI - a;
    if (x < 0.0f)
        a = kPI - a;
    return CopySignBit(a, y);
}

inline float FastAsin(float v)
{
    v = std::fmax(std::fmin(v, 1.0f), -1.0f);
    const float a = std::fabs(v);
    const float r = ((0.202755f * a - 1.57046f) + a * a * -0.0472596f) * std::sqrt(1.0f - a) + 1.57046f;
    return CopySignBit(r, v);
}

// tan of half the angle wrapped into [-π, π]; the half angle is clamped so
// the result stays finite.
inline float TanHalfAngle(float a)
{
    float w = std::fabs(a) + kPI;
    w = w - std::trunc(w / kTwoPI) * kTwoPI - kPI;
    w = FlipSign(w, a);
    const float h = std::fmax(std::fmin(0.5f * w, 1.5707954f), -1.5707954f);
    float s, c;
    SinCosTurns(h * 0.15915494f, s, c);
    return s / c;
}
inline float4 TanHalfAngle4(const float4& v)
{
    return {TanHalfAngle(v.x), TanHalfAngle(v.y), TanHalfAngle(v.z), TanHalfAngle(v.w)};
}

// Sign vectors of the six rotation orders: T0 at entry 2·order, T1 at 2·order + 1.
inline constexpr float4 kRotationOrderSigns[12] = {
    {1, 1, 1, 1}, {-1, 1, -1, 1}, {1, 1, 1, 1},  {1, 1, -1, -1}, {1, -1, 1, 1}, {-1, 1, 1, 1},
    {1, 1, 1, 1}, {-1, 1, 1, -1}, {1, -1, 1, 1}, {1, 1, -1, 1},  {1, -1, 1, 1}, {1, 1, 1, -1},
};

// Euler angles (radians about x, y, z) to a quaternion in rotation order 0
// to 5; not renormalised.
inline float4 EulerToQuat(const float4& e, int order = 0)
{
    float sx, cx, sy, cy, sz, cz;
    SinCosTurns((0.5f * e.x) * 0.15915494f, sx, cx);
    SinCosTurns((0.5f * e.y) * 0.15915494f, sy, cy);
    SinCosTurns((0.5f * e.z) * 0.15915494f, sz, cz);
    const float4 l{sx * cz, sx * sz, cx * sz, cx * cz};
    const float4 m{cx * sz, cx * cz, sx * cz, sx * sz};
    const float4& t0 = kRotationOrderSigns[2 * order];
    const float4& t1 = kRotationOrderSigns[2 * order + 1];
    return cy * (t0 * l) + sy * (t1 * m);
}

inline float4 DoubleAtan(const float4& v)
{
    return {2.0f * std::atan(v.x), 2.0f * std::atan(v.y), 2.0f * std::atan(v.z), 2.0f * std::atan(v.w)};
}
} // namespace animator
