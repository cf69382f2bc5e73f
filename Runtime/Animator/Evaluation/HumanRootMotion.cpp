/*
 * Evaluates one step of a humanoid clip by splitting the body root into a motion transform and a
 * pose relative to it. It expects SamplePreviousMotion to have filled the previous root, feet and
 * motion in the output and then replaces the feet, so that call has to come before each
 * evaluation. The motion comes from the motion curves or else from the yaw of the root. Loop
 * blending and then mirroring are applied before the velocities and foot speeds are derived.
 */
#include "Runtime/Animator/Evaluation/HumanRootMotion.h"

#include "Runtime/Animation/Clips/ClipMuscleConstant.h"
#include "Runtime/Animator/Math/XFormMath.h"

#include <algorithm>
#include <cmath>

namespace animator
{
namespace
{
xform HumanRootMotionInv(const xform& a, const xform& b)
{
    return XFormInvMulNoScale(a, b);
}

xform HumanRootMotionYaw(const xform& x)
{
    return {x.t, YawTwist(x.q), x.s};
}

xform HumanRootMotionWeight(const xform& x, float w)
{
    return XFormWeight(x, float4(w, w, w, w));
}

// Reflects across the plane x = 0: the position's x changes sign, and so do y and z of the
// quaternion. Applying it twice gives the input back.
xform HumanRootMotionMirror(const xform& x)
{
    return {float4(-x.t.x, x.t.y, x.t.z, x.t.w), float4(x.q.x, -x.q.y, -x.q.z, x.q.w), x.s};
}

float4 HumanRootMotionTurn(const float4& q, const float4& by)
{
    return NormalizeQuaternionFast(QuatMul(q, by));
}

float HumanRootMotionLength4(const float4& v)
{
    return std::sqrt(Dot4(v, v));
}

float HumanRootMotionAngularSpeed(const float4& q, float dt)
{
    const float w = q.w == 0.0f ? 1e-6f : q.w;
    const float4 r = DoubleAtan(float4(q.x / w, q.y / w, q.z / w, 0.0f));
    return Length3(r) / dt;
}
} // namespace

void EvaluateHumanRootMotion(const ClipMuscleConstant& c, const ClipInput& input, const float* values,
                             uint32_t valueCount, MotionOutput& o, HumanPose& pose, ClipMemory& memory)
{
    const float offset = c.m_CycleOffset + input.m_CycleOffset;
    const bool negative = input.m_NormalizedTime < 0.0f;
    float hp = 0.0f, ip = 0.0f, hc = 0.0f, ic = 0.0f;
    // Only the fraction hp and the loop count ip are needed here, as the previous transforms are
    // already sampled. Both calls take the sign of the current time.
    ComputeClipTime(input.m_PreviousNormalizedTime, c.m_StartTime, c.m_StopTime, offset, c.m_LoopTime, input.m_Speed,
                    hp, ip, negative);
    const float tc = ComputeClipTime(input.m_NormalizedTime, c.m_StartTime, c.m_StopTime, offset, c.m_LoopTime,
                                     input.m_Speed, hc, ic, negative);
    const bool mirror = c.m_Mirror != input.m_Mirror;
    // The delta root is the start relative to the stop, so multiplying by its inverse recovers the
    // stop root. A start at z = 0 with a delta of z = -2 gives a stop at z = 2.
    const xform r = XFormMulInv(c.m_StartX, c.m_DeltaPose.m_RootX);

    xform p = o.previousRootX, lf = o.leftFootX, rf = o.rightFootX;
    ClipMuscleConstant::GetHumanPose(c, values, valueCount, pose);
    xform h = pose.m_RootX;

    const bool motionCurves = HasMotionCurves(c);
    xform start, stop, prev, cur;
    xform sl = XFormIdentity(), sr = XFormIdentity();
    if (motionCurves)
    {
        start = MotionStartX(c);
        stop = MotionStopX(c);
        prev = o.previousMotionX;
        cur = SampleMotionX(c, memory, tc);
    }
    else
    {
        start = {c.m_StartX.t, YawTwist(c.m_StartX.q), c.m_StartX.s};
        stop = HumanRootMotionYaw(r);
        prev = HumanRootMotionYaw(p);
        cur = HumanRootMotionYaw(h);
        if (c.m_HeightFromFeet)
        {
            sl = XFormMul(r, XFormMulInv(c.m_LeftFootStartX, c.m_DeltaPose.m_GoalArray[0].m_X));
            sr = XFormMul(r, XFormMulInv(c.m_RightFootStartX, c.m_DeltaPose.m_GoalArray[1].m_X));
        }
    }

    xform troot = r, tmotion = stop, tleft = sl, tright = sr, tgoal = XFormIdentity();
    float tt = c.m_StopTime, ht = 1.0f, it = 0.0f;
    if (input.m_TargetNormalizedTime != 1.0f)
    {
        tt = ComputeClipTime(input.m_TargetNormalizedTime, c.m_StartTime, c.m_StopTime, offset, c.m_LoopTime,
                             input.m_Speed, ht, it, input.m_TargetNormalizedTime < 0.0f);
        troot = SampleRootX(c, memory, tt);
        tleft = XFormMul(troot, SampleGoalX(c, memory, tt, 0));
        tright = XFormMul(troot, SampleGoalX(c, memory, tt, 1));
        tmotion = motionCurves ? SampleMotionX(c, memory, tt) : HumanRootMotionYaw(troot);
    }
    // Target index 0 is the motion, 1 the body root, and from 2 on a goal, so index 3 is goal 1.
    // When mirrored, the other goal of the pair (0 with 1, 2 with 3) is sampled and reflected
    // later.
    int32_t g = input.m_TargetIndex - 2;
    if (g >= 0)
    {
        if (mirror)
            g ^= 1;
        tgoal = SampleGoalX(c, memory, tt, std::min(g, 3));
    }

    if (!motionCurves)
    {
        if (c.m_HeightFromFeet)
        {
            start.t.y = std::min({start.t.y, XFormMul(c.m_StartX, c.m_LeftFootStartX).t.y,
                                  XFormMul(c.m_StartX, c.m_RightFootStartX).t.y});
            stop.t.y = std::min({stop.t.y, sl.t.y, sr.t.y});
            prev.t.y = std::min({prev.t.y, XFormMul(p, lf).t.y, XFormMul(p, rf).t.y});
            cur.t.y =
                std::min({cur.t.y, XFormMul(h, pose.m_GoalArray[0].m_X).t.y, XFormMul(h, pose.m_GoalArray[1].m_X).t.y});
            tmotion.t.y = std::min(tmotion.t.y, std::max(tleft.t.y, tright.t.y));
        }
        // The motion is settled before the body roots are made relative to it below; in the other
        // order the offset would be missing from the pose.
        ApplyClipLoopPose(c, start, {&stop, &prev, &cur, &tmotion});
        o.horizontalPivotWeight = c.m_LoopBlendPositionXZ ? 0.0f : 1.0f;
    }

    p = HumanRootMotionInv(prev, p);
    h = HumanRootMotionInv(cur, h);
    troot = HumanRootMotionInv(tmotion, troot);

    if (c.m_LoopTime && c.m_LoopBlend)
    {
        HumanPose weighted, sum;
        HumanPoseWeight(weighted, c.m_DeltaPose, hc);
        HumanPoseAdd(sum, pose, weighted);
        HumanPoseCopy(pose, sum);
        lf = XFormMul(lf, HumanRootMotionWeight(c.m_DeltaPose.m_GoalArray[0].m_X, hp));
        rf = XFormMul(rf, HumanRootMotionWeight(c.m_DeltaPose.m_GoalArray[1].m_X, hp));
        // k takes the body's stop pose, relative to the motion, to its start pose. Weighted by the
        // loop fraction it adds nothing at 0 and closes the gap fully at 1, so the last frame
        // meets the first.
        const xform k = HumanRootMotionInv(HumanRootMotionInv(stop, r), HumanRootMotionInv(start, c.m_StartX));
        p = XFormMul(p, HumanRootMotionWeight(k, hp));
        h = XFormMul(h, HumanRootMotionWeight(k, hc));
        troot = XFormMul(troot, HumanRootMotionWeight(k, hp));
        float cycles = it - ic;
        // Bounded before the cast, since converting NaN or a float beyond the range of int is
        // undefined. A target in loop 2 seen from loop 0 moves tmotion by two start-to-stop steps.
        if (!(std::fabs(cycles) <= kClipMaxLoopCount))
            cycles = std::isnan(cycles) ? 0.0f : std::copysign(kClipMaxLoopCount, cycles);
        tmotion = XFormMul(tmotion, XFormPower(HumanRootMotionInv(start, stop), int(cycles)));
        if (g >= 0)
            tgoal = XFormMul(tgoal, HumanRootMotionWeight(c.m_DeltaPose.m_GoalArray[std::min(g, 3)].m_X, ht));
    }

    pose.m_RootX = h;
    // Goals arrive relative to the body root; this brings them into the space of the motion, so it
    // must use the blended h.
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_X = XFormMul(h, goal.m_X);
    o.leftFootX = XFormMul(p, lf);
    o.rightFootX = XFormMul(p, rf);

    xform delta = ClipMotionDelta(c, input, ip, ic, prev, cur, start, stop, !motionCurves);

    o.targetX = HumanRootMotionInv(cur, tmotion);

    if (mirror)
    {
        HumanPoseMirror(pose);
        delta = HumanRootMotionMirror(delta);
        o.targetX = HumanRootMotionMirror(o.targetX);
        // Both feet are read before either is written, as each takes the other's reflection.
        const xform left = HumanRootMotionMirror(o.rightFootX);
        const xform right = HumanRootMotionMirror(o.leftFootX);
        o.leftFootX = left;
        o.rightFootX = right;
        const float4 y(0.0f, 1.0f, 0.0f, 0.0f), z(0.0f, 0.0f, 1.0f, 0.0f);
        o.leftFootX.q = HumanRootMotionTurn(o.leftFootX.q, y);
        o.rightFootX.q = HumanRootMotionTurn(o.rightFootX.q, y);
        if (input.m_TargetIndex > 0)
            troot = HumanRootMotionMirror(troot);
        if (input.m_TargetIndex > 1)
        {
            tgoal = HumanRootMotionMirror(tgoal);
            tgoal.q = HumanRootMotionTurn(tgoal.q, input.m_TargetIndex >= 4 ? z : y);
        }
    }
    if (input.m_TargetIndex > 0)
        o.targetX = XFormMul(o.targetX, troot);
    if (input.m_TargetIndex > 1)
        o.targetX = XFormMul(o.targetX, tgoal);
    o.motionX = cur;

    // Going from 0.2 to 0.4 in a one-second clip at speed 1 lasts 0.2 seconds. Speed 0 gives 0
    // without dividing. SetVelocities reads this value, so it is set first.
    o.deltaTime = input.m_Speed != 0.0f ? (input.m_NormalizedTime - input.m_PreviousNormalizedTime) *
                                              (c.m_StopTime - c.m_StartTime) / std::fabs(input.m_Speed)
                                        : 0.0f;
    MotionOutput::SetVelocities(o, delta);

    if (o.deltaTime == 0.0f)
    {
        for (float& s : o.footSpeeds)
            s = 0.0f;
        return;
    }
    // Brings the current foot into the space of the previous motion and compares it with the foot
    // there, so a planted foot gives no speed while the body moves on.
    const xform dl = XFormInvMul(o.leftFootX, XFormMul(delta, pose.m_GoalArray[0].m_X));
    const xform dr = XFormInvMul(o.rightFootX, XFormMul(delta, pose.m_GoalArray[1].m_X));
    o.footSpeeds[0] = HumanRootMotionLength4(dl.t) / o.deltaTime;
    o.footSpeeds[1] = HumanRootMotionAngularSpeed(dl.q, o.deltaTime);
    o.footSpeeds[2] = HumanRootMotionLength4(dr.t) / o.deltaTime;
    o.footSpeeds[3] = HumanRootMotionAngularSpeed(dr.q, o.deltaTime);
}
} // namespace animator
