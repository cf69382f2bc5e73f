#pragma once
// Transform operations of the animator on xform (translation, rotation,
// scale) and the rotation-vector conversions. Pure functions, any thread;
// nothing allocates or fails.

#include "Runtime/Animator/Math/Float4Math.h"

namespace animator
{

inline xform XFormIdentity()
{
    return xform{};
}

// a followed by b.
inline xform XFormMul(const xform& a, const xform& b)
{
    return {a.t + QuatRotate(a.q, a.s * b.t), NormalizeQuaternionFast(QuatMul(a.q, b.q)), a.s * b.s};
}
inline xform XFormMulNoScale(const xform& a, const xform& b)
{
    return {a.t + QuatRotate(a.q, b.t), NormalizeQuaternionFast(QuatMul(a.q, b.q)), {1.0f, 1.0f, 1.0f, 1.0f}};
}
// The inverse of a applied to b; the division by a's scale follows the rotation.
inline xform XFormInvMul(const xform& a, const xform& b)
{
    const float4 qc = QuatConj(a.q);
    return {QuatRotate(qc, b.t - a.t) / a.s, NormalizeQuaternionFast(QuatMul(qc, b.q)), b.s / a.s};
}
inline xform XFormInvMulNoScale(const xform& a, const xform& b)
{
    const float4 qc = QuatConj(a.q);
    return {QuatRotate(qc, b.t - a.t), NormalizeQuaternionFast(QuatMul(qc, b.q)), {1.0f, 1.0f, 1.0f, 1.0f}};
}
// a times the inverse of b.
inline xform XFormMulInv(const xform& a, const xform& b)
{
    const float4 bqc = QuatConj(b.q);
    const float4 rs = RefinedReciprocal(b.s);
    const float4 u = QuatRotate(bqc, -b.t) * rs * a.s;
    return {a.t + QuatRotate(a.q, u), NormalizeQuaternionFast(QuatMul(a.q, bqc)), a.s * rs};
}
// From a (weight 0) to b (weight 1); b's rotation is taken on a's side.
inline xform XFormBlend(const xform& a, const xform& b, const float4& w)
{
    const float d = Dot4(a.q, b.q);
    const float4 bq{FlipSign(b.q.x, d), FlipSign(b.q.y, d), FlipSign(b.q.z, d), FlipSign(b.q.w, d)};
    return {a.t + (b.t - a.t) * w, NormalizeQuaternionFast(a.q + (bq - a.q) * w), a.s + (b.s - a.s) * w};
}
// x moved toward the identity: the rotation's vector part shrunk by w.
inline xform XFormWeight(const xform& x, const float4& w)
{
    return {x.t * w, NormalizeQuaternionFast({x.q.x * w.x, x.q.y * w.y, x.q.z * w.z, x.q.w}), {1.0f, 1.0f, 1.0f, 1.0f}};
}
// x composed with itself n times (without scale); the identity for n <= 0.
inline xform XFormPower(const xform& x, int n)
{
    if (n <= 0)
        return XFormIdentity();
    xform r = x;
    for (int i = 1; i < n; ++i)
        r = XFormMulNoScale(r, x);
    return r;
}
// The motion from prev to cur when n loop ends lie between them: each end
// adds the clip's start-to-stop motion once past the first.
inline xform LoopDeltaX(const xform& cur, const xform& prev, const xform& start, const xform& stop, int n)
{
    if (n == 0)
        return XFormInvMulNoScale(prev, cur);
    const xform fromStart = XFormInvMulNoScale(start, cur);
    if (n == 1)
        return XFormInvMulNoScale(prev, XFormMulNoScale(stop, fromStart));
    const xform cycles = XFormPower(XFormInvMulNoScale(start, stop), n - 1);
    return XFormInvMulNoScale(prev, XFormMulNoScale(stop, XFormMulNoScale(cycles, fromStart)));
}
// The rotation about the vertical axis held in q; the identity when q has
// none (y and w both 0).
inline float4 YawTwist(const float4& q)
{
    if (q.y == 0.0f && q.w == 0.0f)
        return QuatIdentity();
    return NormalizeQuaternionFast({0.0f, q.y, 0.0f, q.w});
}
// Axis times angle, w 0; the sign of w is not looked at.
inline float4 QuatToRotationVector(const float4& q)
{
    const float4 n = NormalizeQuaternionFast(q);
    const float4 v{n.x, n.y, n.z, 0.0f};
    const float s = Length3(v);
    if (s == 0.0f)
        return {0.0f, 0.0f, 0.0f, 0.0f};
    const float k = 2.0f * FastAsin(s) / s;
    return {v.x * k, v.y * k, v.z * k, 0.0f};
}
inline float4 RotationVectorToQuat(const float4& v)
{
    const float theta = Length3(v);
    if (theta == 0.0f)
        return QuatIdentity();
    float s, c;
    SinCosTurns((0.5f * theta) * 0.15915494f, s, c);
    const float k = s / theta;
    return {v.x * k, v.y * k, v.z * k, c};
}
} // namespace animator
