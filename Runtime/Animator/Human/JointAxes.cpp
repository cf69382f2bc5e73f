/*
 * Derives joint axes from a global pose, converts local rotations to muscle values and back
 * through them, and uses them to pose limbs by stretch, swivel, two-bone solve and twist sharing.
 * A node's axes must be set up before its muscle values mean anything. The limb functions take a
 * local pose l and a global pose g that must agree on entry. They don't bring all of g up to date
 * afterwards, so callers must recompute the global chain before reading it.
 */
#include "Runtime/Animator/Human/JointAxes.h"

#include "Runtime/Animator/Human/HumanTables.h"
#include "Runtime/Animator/Human/HumanTrait.h"
#include "Runtime/Animator/Human/HumanTwist.h"
#include "Runtime/Animator/Math/Rotations.h"
#include "Runtime/Animator/SkeletonOperations.h"
#include "Runtime/Core/Math/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace animator
{
namespace
{
float4 JointAxesNormalize(const float4& v)
{
    return NormalizeQuaternionFast(v);
}

float4 JointAxesSelectedAxis(int32_t selector)
{
    switch (selector)
    {
    case 1:
        return {1.0f, 0.0f, 0.0f, 0.0f};
    case 2:
        return {0.0f, 1.0f, 0.0f, 0.0f};
    case 3:
        return {0.0f, 0.0f, 1.0f, 0.0f};
    case -1:
        return {-1.0f, 0.0f, 0.0f, 0.0f};
    case -2:
        return {0.0f, -1.0f, 0.0f, 0.0f};
    default:
        return {0.0f, 0.0f, -1.0f, 0.0f};
    }
}

// Null means that the node has no axes, and callers then fall back to plain rotation. The pointer
// refers into the skeleton's own array.
const Axes* JointAxesOf(const Skeleton& s, int32_t node)
{
    const int32_t id = s.m_Node[node].m_AxesId;
    return id >= 0 ? &s.m_AxesArray[id] : nullptr;
}

// The unnormalised rotation taking a onto b: (a × b, |a| |b| + a · b).
float4 JointAxesArc(const float4& a, const float4& b)
{
    // Perpendicular unit vectors give a cross product of length 1 and w = 1, which normalises to a
    // 90 degree turn. Opposite vectors make both parts vanish, as no single axis fits; TwoBoneIK
    // tests for that before normalising.
    float4 r = Cross3(a, b);
    r.w = std::sqrt(Dot3(a, a) * Dot3(b, b)) + Dot3(a, b);
    return r;
}

float JointAxesClamp(float v, float lo, float hi)
{
    // fmax and fmin return the other operand when one is NaN, so a NaN comes out as lo.
    // LimbStretch relies on this.
    return std::fmin(std::fmax(v, lo), hi);
}

// acos through the shared fast arc sine, so that every user rounds alike.
float JointAxesFastAcos(float x)
{
    return kHalfPI - FastAsin(x);
}

// Reads the exponent from the float's bits and fits a cubic to the mantissa. The cubic is 0 at m =
// 0, so powers of two are exact: 8 gives 3. Zero gives -127 rather than minus infinity. The sign
// bit is ignored, so x must not be negative.
float JointAxesFastLog2(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    const float exponent = float(int32_t((bits >> 23) & 0xFFu) - 127);
    const uint32_t mbits = (bits & 0x007FFFFFu) | 0x3F800000u;
    float mantissa;
    std::memcpy(&mantissa, &mbits, 4);
    const float m = mantissa - 1.0f;
    return exponent + (1.4379071f * m + (0.19438113f * m - 0.6322882f) * m * m);
}

float JointAxesFastExp2(float v)
{
    // floor rather than truncation keeps f in 0 to 1 for negative input too: -1.5 splits into -2
    // and 0.5, giving about 1.4206 / 4 = 0.355.
    const float i = std::floor(v);
    const float f = v - i;
    return std::ldexp(1.0f + 0.6822701f * f + 0.31772992f * f * f, int(i));
}
} // namespace

void SetupAxes(Skeleton& s, const SkeletonPose& g, const AxesDefault& d, int32_t node, int32_t child, int32_t side,
               float scale)
{
    const int32_t id = s.m_Node[node].m_AxesId;
    if (id < 0)
        return;
    Axes& a = s.m_AxesArray[id];
    a.m_Limit.m_Min = float4(d.m_Min.x, d.m_Min.y, d.m_Min.z, 0.0f) * kDegreesToRadians;
    a.m_Limit.m_Max = float4(d.m_Max.x, d.m_Max.y, d.m_Max.z, 0.0f) * kDegreesToRadians;
    float4 pre = d.m_PreQ;
    // Side 0 is the mirrored side. Negating only w turns the pre-rotation into its inverse,
    // because a quaternion and its negative are the same rotation.
    if (side == 0)
    {
        a.m_Sgn = float4(-d.m_Sgn.x, d.m_Sgn.y, -d.m_Sgn.z, -1.0f);
        pre.w = -pre.w;
    }
    else
        a.m_Sgn = float4(d.m_Sgn.x, d.m_Sgn.y, d.m_Sgn.z, 1.0f);
    a.m_Length = 1.0f;
    a.m_Type = uint32_t(d.m_Type);

    const float4 mainAxis(d.m_MainAxis.x, d.m_MainAxis.y, d.m_MainAxis.z, 0.0f);
    float4 u(1.0f, 0.0f, 0.0f, 0.0f), w(0.0f, 0.0f, 1.0f, 0.0f), dd(0.0f, 1.0f, 0.0f, 0.0f);
    if (child >= 0)
    {
        // The sign of scale can flip the bone axis, but the length comes from the unscaled offset
        // and takes |scale| further down. A child 0.3 away with scale -1 gives a reversed axis and
        // a length of 0.3.
        const float4 diff = g.m_X[child].t - g.m_X[node].t;
        u = JointAxesNormalize(float4(diff.x, diff.y, diff.z, 0.0f) * scale);
        a.m_Length = Length3(diff);
        w = JointAxesNormalize(Cross3(mainAxis, u));
        dd = Cross3(u, w);
    }
    // A fixed axis replaces the direction found from the child, but the measured length stays.
    if (d.m_AxisMode != 0)
    {
        u = JointAxesSelectedAxis(d.m_AxisMode);
        w = JointAxesNormalize(Cross3(mainAxis, u));
        dd = Cross3(u, w);
    }
    a.m_Length = std::fabs(scale) * a.m_Length;

    const float4 f = QuatFromAxes(u, w, dd);
    // Chosen so that the node's global rotation times m_PostQ is the frame f. Likewise, the
    // parent's global rotation times m_PreQ gives pre * f, with the identity standing in for the
    // parent of a root.
    a.m_PostQ = NormalizeQuaternionFast(QuatMul(QuatConj(g.m_X[node].q), f));
    const int32_t parent = s.m_Node[node].m_ParentId;
    const float4 p = parent >= 0 ? g.m_X[parent].q : QuatIdentity();
    a.m_PreQ = NormalizeQuaternionFast(QuatMul(QuatMul(QuatConj(p), pre), f));
}

float4 SkeletonGetMuscleRotation(const Skeleton& s, const SkeletonPose& l, int32_t node)
{
    const float4& q = l.m_X[node].q;
    if (const Axes* a = JointAxesOf(s, node))
    {
        const float4 m = RotationToMuscle(*a, q);
        return {m.x, m.y, m.z, 0.0f};
    }
    // Without axes the result is half-angle tangents, which SkeletonSetMuscleRotation turns back
    // by using them with w = 1. A half turn has w = 0 and needs the small substitute.
    const float w = q.w == 0.0f ? 0.000001f : q.w;
    return {q.x / w, q.y / w, q.z / w, 0.0f};
}

void SkeletonSetMuscleRotation(const Skeleton& s, SkeletonPose& l, const float4& m, int32_t node)
{
    if (const Axes* a = JointAxesOf(s, node))
        l.m_X[node].q = MuscleToRotation(*a, float4(m.x, m.y, m.z, 0.0f));
    else
        l.m_X[node].q = NormalizeQuaternionFast(float4(m.x, m.y, m.z, 1.0f));
}

float4 SkeletonAlignBoneAxis(const Skeleton& s, const float4& reference, const float4& q, int32_t node)
{
    const Axes* axes = JointAxesOf(s, node);
    if (!axes)
        return q;
    const float4 x(1.0f, 0.0f, 0.0f, 0.0f);
    // The bone runs along X of the m_PostQ frame. Turning a onto b by the shortest arc takes the
    // direction from reference and keeps the twist of q about the bone.
    const float4 a = QuatRotate(QuatMul(q, axes->m_PostQ), x);
    const float4 b = QuatRotate(QuatMul(reference, axes->m_PostQ), x);
    const float4 r = NormalizeQuaternionFast(JointAxesArc(a, b));
    return NormalizeQuaternionFast(QuatMul(r, q));
}

void SkeletonPoseAlignBoneAxis(const Skeleton& s, const SkeletonPose& reference, SkeletonPose& pose, int32_t node)
{
    pose.m_X[node].q = SkeletonAlignBoneAxis(s, reference.m_X[node].q, pose.m_X[node].q, node);
}

void LimbStretch(int32_t top, int32_t middle, int32_t end, const float4& goal, const float4& s, SkeletonPose& l,
                 const SkeletonPose& g)
{
    const float4 a = g.m_X[top].t, b = g.m_X[middle].t, e = g.m_X[end].t;
    const float length = Length3(e - b) + Length3(b - a);
    // Written as a negated test so that NaN returns as well.
    if (!(length > 0.0f))
        return;
    const float ratio = Length3(goal - a) / length;
    // s.x alone decides when stretching starts, for all components: at 0.1 it begins once the goal
    // is 90% of the limb length away.
    if (!(ratio > 1.0f - s.x))
        return;
    auto factor = [&](float sl)
    {
        // Grows quadratically, so the stretch sets in without a jump. With sl = 0.1, a ratio of
        // 1.0 gives f = 0.5 and a factor of 1.025; from 1.1 on it stays at 1.1. When sl is 0 the
        // division yields an infinity or NaN, but the clamp makes it finite and the factor is 1.
        const float f = JointAxesClamp((ratio - (1.0f - sl)) / (2.0f * sl), 0.0f, 1.0f);
        return sl * f * f + 1.0f;
    };
    const float4 k(factor(s.x), factor(s.y), factor(s.z), factor(s.w));
    // Only the local offsets change; g still holds the unstretched positions.
    l.m_X[middle].t = l.m_X[middle].t * k;
    l.m_X[end].t = l.m_X[end].t * k;
}

void LimbSwivelToHint(const Skeleton& s, int32_t top, int32_t middle, int32_t end, const float4& hint, float weight,
                      SkeletonPose& l, SkeletonPose& g, float threshold)
{
    const float4 a = g.m_X[top].t, b = g.m_X[middle].t, e = g.m_X[end].t;
    const float length = Length3(e - a);
    if (length == 0.0f)
        return;
    const float4 n = (e - a) * (1.0f / length);
    const float4 ab = b - a, ah = hint - a;
    // u and v are the parts of the middle joint and the hint perpendicular to the top-to-end line.
    // The turn from u to v is therefore about that line and leaves the end joint in place.
    const float4 u = ab - n * Dot3(ab, n);
    const float4 v = ah - n * Dot3(ah, n);
    if (Length3(u) == 0.0f || Length3(v) == 0.0f)
        return;
    const float f = (Length3(e - b) + Length3(b - a)) * threshold;
    if (!(length > f))
        return;
    // Fades the swivel out as the limb folds, where the line gets too short to be a steady axis.
    // With a limb length of 1 and a threshold of 0.25, it is full from 0.5, half at 0.375 and gone
    // at 0.25.
    const float extension = length > 2.0f * f ? 1.0f : 1.0f - (2.0f * f - length) / (2.0f * f - f);
    const float w = extension * weight;
    // The weight scales only the vector part, so the angle does not follow it linearly: half
    // weight on a 90 degree turn gives about 53 degrees.
    const float4 c = Cross3(u, v) * w;
    const float4 r = NormalizeQuaternionFast(float4(c.x, c.y, c.z, Length3(u) * Length3(v) + Dot3(u, v)));
    g.m_X[top].q = NormalizeQuaternionFast(QuatMul(r, g.m_X[top].q));
    SkeletonPoseComputeLocalChain(s, g, l, top, top);
}

float TwoBoneIKFastPow4(float x)
{
    // The floor keeps the exponent in range for x = 0, where 4 * -127 becomes -127 and the result
    // is practically zero. 0.5 gives 2^-4 = 0.0625.
    const float v = std::fmax(JointAxesFastLog2(x) * 4.0f, -127.0f);
    return JointAxesFastExp2(v);
}

// Solves the bend at the middle joint first, then aims the top joint, and blends each with its
// starting rotation by weight (0 to 1). The result is in l; the final blend of the top joint is
// not written to g.
void TwoBoneIK(const Skeleton& s, int32_t top, int32_t middle, int32_t end, const float4& goal, float weight,
               SkeletonPose& l, SkeletonPose& g)
{
    const float4 startTop = l.m_X[top].q;
    const float4 startMiddle = l.m_X[middle].q;

    // Pre-bend: no swing about Y and most of the bend, so the solve has a plane.
    const float4 m = SkeletonGetMuscleRotation(s, l, middle);
    SkeletonSetMuscleRotation(s, l, float4(m.x, 0.0f, 0.9f * m.z, 0.0f), middle);
    SkeletonPoseComputeGlobalChain(s, l, g, end, middle);

    {
        const float4 A = g.m_X[top].t, B = g.m_X[middle].t, E = g.m_X[end].t;
        const float a = Length3(B - A), b = Length3(E - B);
        if (a > 0.0f && b > 0.0f)
        {
            const float ea = Length3(E - A), ga = Length3(goal - A);
            // The law of cosines gives the inner angle at the middle joint, now and for the goal
            // distance. The clamp handles goals out of reach: bones of 1 and 1 with a goal at 3
            // give -3.5, clamped to -1, a straight limb.
            const float cosNow = JointAxesClamp((a * a + b * b - ea * ea) / (2.0f * a * b), -1.0f, 1.0f);
            const float cosGoal = JointAxesClamp((a * a + b * b - ga * ga) / (2.0f * a * b), -1.0f, 1.0f);
            // Positive means the inner angle must shrink: from 120 to 90 degrees, the limb bends
            // 30 more about the axis below.
            const float delta = JointAxesFastAcos(cosNow) - JointAxesFastAcos(cosGoal);
            const float4 axis = Cross3(B - A, E - B);
            // A straight limb has no bending plane: it keeps its bend.
            if (Dot3(axis, axis) > 0.0f)
            {
                const float4 n = JointAxesNormalize(axis);
                float sn, cs;
                // Half the angle, as a quaternion needs, converted from radians to turns by 1 / (2
                // * pi).
                SinCosTurns((0.5f * delta) * 0.15915494f, sn, cs);
                const float4 r(n.x * sn, n.y * sn, n.z * sn, cs);
                g.m_X[middle].q = NormalizeQuaternionFast(QuatMul(r, g.m_X[middle].q));
                SkeletonPoseComputeLocalChain(s, g, l, middle, middle);
            }
        }
    }

    {
        float4 n = l.m_X[middle].q;
        // Both signs are the same rotation; picking the nearer one makes the blend go the short
        // way.
        if (Dot4(n, startMiddle) < 0.0f)
            n = -n;
        l.m_X[middle].q = NormalizeQuaternionFast(startMiddle + (n - startMiddle) * weight);
        // Aiming must start from where the end joint really lies after the blend, not from the
        // full solution.
        SkeletonPoseComputeGlobalChain(s, l, g, end, middle);
    }

    {
        const float4 A = g.m_X[top].t, E = g.m_X[end].t;
        const float4 ea = E - A, ga = goal - A;
        // Only the direction to the goal is matched here; the distance was settled by the bend.
        // The arc is zero when the end or the goal sits on the top joint, or when they lie in
        // opposite directions, and the top then stays as it is.
        const float4 arc = JointAxesArc(ea, ga);
        if (Dot4(arc, arc) > 0.0f)
        {
            const float4 r = NormalizeQuaternionFast(arc);
            g.m_X[top].q = NormalizeQuaternionFast(QuatMul(r, g.m_X[top].q));
            SkeletonPoseComputeLocalChain(s, g, l, top, top);
        }
    }

    {
        float4 o = startTop;
        const float4 n = l.m_X[top].q;
        if (Dot4(n, o) < 0.0f)
            o = -o;
        // The starting rotation's share falls with the fourth power: at weight 0.5 only 0.0625 of
        // it is left, at weight 0 all of it.
        const float k = TwoBoneIKFastPow4(1.0f - weight);
        l.m_X[top].q = NormalizeQuaternionFast(n + (o - n) * k);
    }
}

void HumanTwistLimbs(const Human& h, SkeletonPose& l, SkeletonPose& work)
{
    using namespace HumanTrait;
    // In each limb the lower pair goes first. The upper bone's leftover twist then lands in the
    // lower bone and stays there; the other way round, the lower bone would pass part of it on to
    // the hand or foot.
    HumanTwistShare(h, l, work, kLeftLowerArm, kLeftHand, h.m_ForeArmTwist);
    HumanTwistShare(h, l, work, kLeftUpperArm, kLeftLowerArm, h.m_ArmTwist);
    HumanTwistShare(h, l, work, kRightLowerArm, kRightHand, h.m_ForeArmTwist);
    HumanTwistShare(h, l, work, kRightUpperArm, kRightLowerArm, h.m_ArmTwist);
    HumanTwistShare(h, l, work, kLeftLowerLeg, kLeftFoot, h.m_LegTwist);
    HumanTwistShare(h, l, work, kLeftUpperLeg, kLeftLowerLeg, h.m_UpperLegTwist);
    HumanTwistShare(h, l, work, kRightLowerLeg, kRightFoot, h.m_LegTwist);
    HumanTwistShare(h, l, work, kRightUpperLeg, kRightLowerLeg, h.m_UpperLegTwist);
}
} // namespace animator
