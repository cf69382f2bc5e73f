/*
 * Computes the root motion of a clip step and blends the results of several clips. Slots of the
 * constant's index array lead to curves, which are read by sampling at a time, from an array of
 * values or from stored start and stop values. ComputeClipTime turns normalised time into clip
 * time, ClipMotionDelta turns two motion transforms into the movement of the step, and
 * SetVelocities stores that as a rate over deltaTime. Blending runs in three stages:
 * ClearMotionOutputAccumulator, MotionOutputBlendAdd for each input, then MotionOutputBlendEnd
 * with the summed weight.
 */
#include "Runtime/Animator/Evaluation/MotionOutput.h"

#include "Runtime/Animator/Evaluation/ClipSampling.h"
#include "Runtime/Animator/Math/XFormMath.h"

#include <algorithm>
#include <cmath>

namespace animator
{
namespace
{
// Lets the reset and clear loops treat these transforms alike; i runs from 0 to 6. previousMotionX
// is not in the list, so neither loop changes it.
xform* SevenTransforms(MotionOutput& o, int i)
{
    xform* list[7] = {&o.motionX,   &o.motionStartX, &o.motionStopX, &o.previousRootX,
                      &o.leftFootX, &o.rightFootX,   &o.targetX};
    return list[i];
}

int32_t SlotCurve(const ClipMuscleConstant& c, int32_t slot)
{
    return c.m_IndexArray[slot];
}

bool AnyBound(const ClipMuscleConstant& c, int32_t first, int32_t count)
{
    for (int32_t s = first; s < first + count; ++s)
        if (SlotCurve(c, s) >= 0)
            return true;
    return false;
}

// Seven slots (t.x .. q.w) into a transform; read(curve) gives a bound
// curve's value, unbound slots give 0 (1 for q.w).
template <class Read> xform TransformFromSlots(const ClipMuscleConstant& c, int32_t first, Read read)
{
    float v[7];
    for (int32_t k = 0; k < 7; ++k)
    {
        const int32_t curve = SlotCurve(c, first + k);
        // The last slot defaults to 1, so a rotation with no curves is the identity and not a zero
        // quaternion, which cannot be normalised. read also gets the default, for curves it has no
        // value for.
        v[k] = curve >= 0 ? read(curve, k == 6 ? 1.0f : 0.0f) : (k == 6 ? 1.0f : 0.0f);
    }
    xform x;
    x.t = {v[0], v[1], v[2], 0.0f};
    x.q = NormalizeQuaternionFast({v[3], v[4], v[5], v[6]});
    return x;
}

xform SampleSlots(const ClipMuscleConstant& c, ClipMemory& memory, float time, int32_t first)
{
    const Clip* clip = c.m_Clip.Get();
    if (!clip)
        return TransformFromSlots(c, first, [](int32_t, float d) { return d; });
    return TransformFromSlots(c, first,
                              [&](int32_t curve, float) { return EvaluateClipCurve(*clip, time, memory, curve); });
}

xform DeltaSlots(const ClipMuscleConstant& c, int32_t first, bool stop)
{
    const ValueDelta* deltas = c.m_ValueArrayDelta.Get();
    return TransformFromSlots(c, first,
                              [&](int32_t curve, float d)
                              {
                                  if (!deltas || uint32_t(curve) >= c.m_ValueArrayDeltaCount)
                                      return d;
                                  return stop ? deltas[curve].m_Stop : deltas[curve].m_Start;
                              });
}

// A human pose from the curve values that read(curve, default) gives.
template <class Read> void HumanPoseFromSlots(const ClipMuscleConstant& c, HumanPose& pose, Read read)
{
    auto value = [&](int32_t slot, float unbound)
    {
        const int32_t curve = SlotCurve(c, slot);
        return curve >= 0 ? read(curve, unbound) : unbound;
    };
    // Only the root gets its scale set to 1; the goals keep the scale the pose already had.
    auto transform = [&](int32_t first, xform& x, bool withScale)
    {
        x.t = {value(first, 0.0f), value(first + 1, 0.0f), value(first + 2, 0.0f), 0.0f};
        x.q = NormalizeQuaternionFast(
            {value(first + 3, 0.0f), value(first + 4, 0.0f), value(first + 5, 0.0f), value(first + 6, 1.0f)});
        if (withScale)
            x.s = {1.0f, 1.0f, 1.0f, 1.0f};
    };
    transform(kRootSlot, pose.m_RootX, true);
    for (int32_t g = 0; g < kHumanGoalCount; ++g)
        transform(kGoalSlot + 7 * g, pose.m_GoalArray[g].m_X, false);
    for (int32_t m = 0; m < HumanTrait::kBodyMuscleCount; ++m)
        pose.m_DoFArray[m] = value(kBodyMuscleSlot + m, 0.0f);
    for (int32_t m = 0; m < HumanTrait::kHandMuscleCount; ++m)
    {
        pose.m_LeftHandPose.m_DoFArray[m] = value(kLeftHandSlot + m, 0.0f);
        pose.m_RightHandPose.m_DoFArray[m] = value(kRightHandSlot + m, 0.0f);
    }
    for (int32_t k = 0; k < kHumanTDoFCount; ++k)
        pose.m_TDoFArray[k] = {value(kTDoFSlot + 3 * k, 0.0f), value(kTDoFSlot + 3 * k + 1, 0.0f),
                               value(kTDoFSlot + 3 * k + 2, 0.0f), 0.0f};
}

// q and -q are the same rotation, so an input facing away from the sum is negated before it is
// added. With a sum of w = 0.5 and an input of w = -1 at weight 0.5, -0.5 becomes 0.5 and the
// total is 1; unflipped, the two would cancel.
float4 AlignedWeighted(const float4& sum, const float4& q, float w)
{
    const float d = Dot4(sum, q);
    const float4 wq = w * q;
    return {FlipSign(wq.x, d), FlipSign(wq.y, d), FlipSign(wq.z, d), FlipSign(wq.w, d)};
}

void AccumulateTransform(xform& sum, const xform& input, float w)
{
    sum.t = sum.t + w * input.t;
    sum.q = sum.q + AlignedWeighted(sum.q, input.q, w);
}

// Gives the missing weight f to the identity rotation and normalises. The position needs no such
// step, as the identity's position is zero.
void FillIdentity(xform& x, float f)
{
    x.q = NormalizeQuaternionFast(x.q + float4(0.0f, 0.0f, 0.0f, f));
}

inline float Lerp(float a, float b, float x)
{
    return a + (b - a) * x;
}
inline float4 Lerp(const float4& a, const float4& b, float x)
{
    return a + (b - a) * x;
}
// The larger value; the first on a tie or when the second is NaN.
inline float KeepLarger(float a, float b)
{
    return b > a ? b : a;
}
} // namespace

// deltaTime must be set before the call. A delta of z = 0.4 over 0.2 seconds gives a velocity of
// 2; the rotation is stored as a rotation vector per second, which DeltaRotation turns back.
void MotionOutput::SetVelocities(MotionOutput& o, const xform& delta)
{
    if (o.deltaTime == 0.0f)
    {
        o.velocity = {0.0f, 0.0f, 0.0f, 0.0f};
        o.angularVelocity = {0.0f, 0.0f, 0.0f, 0.0f};
        return;
    }
    o.velocity = {delta.t.x / o.deltaTime, delta.t.y / o.deltaTime, delta.t.z / o.deltaTime, delta.t.w / o.deltaTime};
    const float4 r = QuatToRotationVector(delta.q);
    o.angularVelocity = {r.x / o.deltaTime, r.y / o.deltaTime, r.z / o.deltaTime, r.w / o.deltaTime};
}

float4 MotionOutput::DeltaPosition(const MotionOutput& o)
{
    return o.deltaTime * o.velocity;
}

float4 MotionOutput::DeltaRotation(const MotionOutput& o)
{
    return RotationVectorToQuat(o.deltaTime * o.angularVelocity);
}

// Rebuilds the movement of the step from the velocities, the reverse of SetVelocities; with
// deltaTime 0 the position is zero.
xform MotionOutput::DeltaX(const MotionOutput& o)
{
    xform x;
    x.t = DeltaPosition(o);
    x.q = DeltaRotation(o);
    return x;
}

void MotionOutput::SetVelocityFromDelta(MotionOutput& o, const xform& delta)
{
    if (o.deltaTime == 0.0f)
        o.velocity = {0.0f, 0.0f, 0.0f, 0.0f};
    else
        o.velocity = {delta.t.x / o.deltaTime, delta.t.y / o.deltaTime, delta.t.z / o.deltaTime,
                      delta.t.w / o.deltaTime};
}

void ResetMotionOutput(MotionOutput& o)
{
    o.deltaTime = 0.0f;
    o.velocity = {0.0f, 0.0f, 0.0f, 0.0f};
    o.angularVelocity = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 7; ++i)
        *SevenTransforms(o, i) = XFormIdentity();
    o.gravityWeight = 0.0f;
    o.horizontalPivotWeight = 0.0f;
}

// Prepares o as a running sum, so rotations start at zero and not at the identity, which would
// pull the blend towards no rotation. Scales are 1 because MotionOutputBlendAdd adds no scales.
// deltaTime is kept.
void ClearMotionOutputAccumulator(MotionOutput& o)
{
    o.velocity = {0.0f, 0.0f, 0.0f, 0.0f};
    o.angularVelocity = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 7; ++i)
    {
        xform& x = *SevenTransforms(o, i);
        x.t = {0.0f, 0.0f, 0.0f, 0.0f};
        x.q = {0.0f, 0.0f, 0.0f, 0.0f};
        x.s = {1.0f, 1.0f, 1.0f, 1.0f};
    }
    o.gravityWeight = 0.0f;
    o.horizontalPivotWeight = 0.0f;
    for (float& f : o.footSpeeds)
        f = 0.0f;
}

// Mask bit 0 guards the root values, bits 53 and 54 the left and right foot. Velocities pass with
// rootMotion, or with human and bit 0, while the motion transforms need rootMotion. The pivot
// weight and foot speeds need only human. deltaTime is not copied.
void CopyMotionOutput(MotionOutput& d, const MotionOutput& s, bool rootMotion, bool human, const HumanPoseMask& mask)
{
    if (rootMotion || (human && mask.Test(0)))
    {
        d.velocity = s.velocity;
        d.angularVelocity = s.angularVelocity;
        d.gravityWeight = s.gravityWeight;
        if (rootMotion)
        {
            d.motionX = s.motionX;
            d.motionStartX = s.motionStartX;
            d.motionStopX = s.motionStopX;
        }
    }
    if (human)
    {
        if (mask.Test(0))
        {
            d.previousRootX = s.previousRootX;
            d.targetX = s.targetX;
        }
        if (mask.Test(53))
            d.leftFootX = s.leftFootX;
        if (mask.Test(54))
            d.rightFootX = s.rightFootX;
        d.horizontalPivotWeight = s.horizontalPivotWeight;
        for (int i = 0; i < 4; ++i)
            d.footSpeeds[i] = s.footSpeeds[i];
    }
}

// Maps normalised time n to a time in the clip. Looping forward with n = 2.25 and offset 0.5 gives
// integerPart 2 and fraction 0.75, so a clip from 1 to 3 seconds is read at 1 + 2 * 0.75 = 2.5.
float ComputeClipTime(float n, float startTime, float stopTime, float cycleOffset, bool loop, float speed,
                      float& fraction, float& integerPart, bool negative)
{
    float whole = 0.0f;
    // modf cuts towards zero and keeps the sign, so -0.25 leaves a fraction of -0.25; the negative
    // flag adds 1 below to give 0.75.
    const float f = std::modf(n + cycleOffset, &whole);
    integerPart = whole;
    float h;
    // Without looping the offset does not move the time, though it still enters integerPart.
    if (!loop)
        h = std::clamp(n, 0.0f, 1.0f);
    else
        h = negative ? f + 1.0f : f;
    // Backward playback reads the clip from its end: 0.75 becomes 0.25. signbit also takes a speed
    // of -0 as backward.
    if (std::signbit(speed))
        h = 1.0f - h;
    fraction = h;
    return startTime + (stopTime - startTime) * h;
}

bool HasRootCurves(const ClipMuscleConstant& constant)
{
    return AnyBound(constant, kRootSlot, 7);
}

xform SampleMotionX(const ClipMuscleConstant& c, ClipMemory& memory, float time)
{
    return SampleSlots(c, memory, time, kMotionSlot);
}
xform SampleRootX(const ClipMuscleConstant& c, ClipMemory& memory, float time)
{
    return SampleSlots(c, memory, time, kRootSlot);
}
xform SampleGoalX(const ClipMuscleConstant& c, ClipMemory& memory, float time, int32_t goal)
{
    // A goal outside the range would reach slots that belong to something else, so it reads as the
    // identity.
    if (goal < 0 || goal >= kHumanGoalCount)
        return XFormIdentity();
    return SampleSlots(c, memory, time, kGoalSlot + 7 * goal);
}
xform MotionStartX(const ClipMuscleConstant& c)
{
    return DeltaSlots(c, kMotionSlot, false);
}
xform MotionStopX(const ClipMuscleConstant& c)
{
    return DeltaSlots(c, kMotionSlot, true);
}
xform RootStartX(const ClipMuscleConstant& c)
{
    return DeltaSlots(c, kRootSlot, false);
}
xform RootStopX(const ClipMuscleConstant& c)
{
    return DeltaSlots(c, kRootSlot, true);
}

// Prepares the output for EvaluateHumanRootMotion, which reads these fields and does not sample
// the previous time itself. The feet come out relative to the body root. The sign is taken from
// the current time, as it is there, so both wrap the previous time alike.
void SamplePreviousMotion(const ClipMuscleConstant& c, const ClipInput& input, MotionOutput& o, ClipMemory& memory)
{
    float fraction = 0.0f, whole = 0.0f;
    const float p = ComputeClipTime(input.m_PreviousNormalizedTime, c.m_StartTime, c.m_StopTime,
                                    c.m_CycleOffset + input.m_CycleOffset, c.m_LoopTime, input.m_Speed, fraction, whole,
                                    input.m_NormalizedTime < 0.0f);
    o.previousMotionX = SampleMotionX(c, memory, p);
    o.previousRootX = SampleRootX(c, memory, p);
    o.leftFootX = SampleGoalX(c, memory, p, 0);
    o.rightFootX = SampleGoalX(c, memory, p, 1);
}

// With null values, or for a curve at or past valueCount, the slot reads as unbound, so a short
// array is not read past its end.
void ClipMuscleConstant::GetHumanPose(const ClipMuscleConstant& c, const float* values, uint32_t valueCount,
                                      HumanPose& pose)
{
    HumanPoseFromSlots(c, pose,
                       [&](int32_t curve, float unbound)
                       { return values && uint32_t(curve) < valueCount ? values[curve] : unbound; });
}

void ClipMuscleConstant::GetHumanPoseFromStartValues(const ClipMuscleConstant& c, HumanPose& pose)
{
    const ValueDelta* deltas = c.m_ValueArrayDelta.Get();
    HumanPoseFromSlots(c, pose,
                       [&](int32_t curve, float unbound) {
                           return deltas && uint32_t(curve) < c.m_ValueArrayDeltaCount ? deltas[curve].m_Start
                                                                                       : unbound;
                       });
}

// Moves and turns the motion transforms by one common offset, then pins the parts that loop
// blending keeps in the pose. start is changed as well and must be unmodified on entry, since the
// offset is derived from it before it moves.
void ApplyClipLoopPose(const ClipMuscleConstant& c, xform& start, std::initializer_list<xform*> others)
{
    float4 level{0.0f, c.m_Level, 0.0f, 0.0f};
    // The tangent of the half angle with w = 1 normalises to the sine and cosine of the half
    // angle, a pure yaw quaternion.
    float4 u = NormalizeQuaternionFast({0.0f, TanHalfAngle(c.m_OrientationOffsetY * kDegreesToRadians), 0.0f, 1.0f});
    // Subtracting the start height makes start land exactly on m_Level. With start at 1 and
    // m_Level 0.2 it ends at 0.2; without the flag it ends at 1.2.
    if (c.m_KeepOriginalPositionY)
        level.y = level.y - start.t.y;
    if (c.m_KeepOriginalPositionXZ)
    {
        level.x = level.x - start.t.x;
        level.z = level.z - start.t.z;
    }
    // Cancels the start's own rotation, so that start ends with just the orientation offset.
    if (c.m_KeepOriginalOrientation)
        u = NormalizeQuaternionFast(QuatMul(u, QuatConj(start.q)));
    start.t = start.t + level;
    start.q = NormalizeQuaternionFast(QuatMul(u, start.q));
    for (xform* x : others)
    {
        x->t = x->t + level;
        x->q = NormalizeQuaternionFast(QuatMul(u, x->q));
    }
    // A pinned part equals the start's in each transform, so the motion does not change there and
    // the movement stays in the body pose.
    for (xform* x : others)
    {
        if (c.m_LoopBlendOrientation)
            x->q = start.q;
        if (c.m_LoopBlendPositionY)
            x->t.y = start.t.y;
        if (c.m_LoopBlendPositionXZ)
        {
            x->t.x = start.t.x;
            x->t.z = start.t.z;
        }
    }
}

// Gives the movement from prev to cur, counting the loop ends crossed on the way. flatten keeps
// yaw only and drops the parts that loop blending pins. start and stop are copies because they may
// be swapped.
xform ClipMotionDelta(const ClipMuscleConstant& c, const ClipInput& input, float previousCycles, float cycles,
                      const xform& prev, const xform& cur, xform start, xform stop, bool flatten)
{
    xform delta;
    if (c.m_LoopTime)
    {
        const float crossed = cycles - previousCycles;
        // A step that crosses the loop end against the sign of speed runs through the clip the
        // other way, so the ends change places. From loop 1 to loop 0 at speed 1, crossed is -1
        // and they swap; at speed -1 they do not.
        if ((crossed < 0.0f) != (input.m_Speed < 0.0f))
            std::swap(start, stop);
        float loops = std::fabs(crossed);
        // NaN times cross no loop end; absurd jumps are bounded.
        if (!(loops <= kClipMaxLoopCount))
            loops = std::isnan(loops) ? 0.0f : kClipMaxLoopCount;
        delta = LoopDeltaX(cur, prev, start, stop, int(loops));
    }
    else if (!(input.m_PreviousNormalizedTime == input.m_NormalizedTime))
        delta = XFormInvMulNoScale(prev, cur);
    else
        delta = XFormIdentity();

    // x, y and z over w are tangents of the half angle along the axis. The tiny divisor covers a
    // half turn, where w is 0.
    const float divisor = delta.q.w == 0.0f ? 1e-6f : delta.q.w;
    float4 g{delta.q.x / divisor, delta.q.y / divisor, delta.q.z / divisor, 0.0f};
    if (flatten)
    {
        g.x = 0.0f;
        g.z = 0.0f;
        if (c.m_LoopBlendPositionY)
            delta.t.y = 0.0f;
        if (c.m_LoopBlendPositionXZ)
        {
            delta.t.x = 0.0f;
            delta.t.z = 0.0f;
        }
        if (c.m_LoopBlendOrientation)
            g = {0.0f, 0.0f, 0.0f, 0.0f};
    }
    // Puts w back at 1 and normalises: (0, 0.6, 0, 0.8) became y = 0.75 and returns to the same
    // quaternion.
    delta.q = NormalizeQuaternionFast({g.x, g.y, g.z, 1.0f});
    return delta;
}

// Motion curves are preferred to root curves. toNode, when given, converts the four transforms and
// is enough on its own for the evaluation to go ahead.
void EvaluateGenericRootMotion(const ClipMuscleConstant& c, const ClipInput& input, MotionOutput& o, ClipMemory& memory,
                               MotionNodePose toNode, void* user, bool nodeCyclePoses)
{
    o.velocity = {0.0f, 0.0f, 0.0f, 0.0f};
    o.angularVelocity = {0.0f, 0.0f, 0.0f, 0.0f};
    o.motionX = XFormIdentity();
    const bool motionCurves = HasMotionCurves(c);
    const bool rootCurves = HasRootCurves(c);
    if (!motionCurves && !rootCurves && toNode == nullptr)
        return;

    const float offset = c.m_CycleOffset + input.m_CycleOffset;
    const bool negative = input.m_NormalizedTime < 0.0f;
    float fp = 0.0f, ip = 0.0f, fc = 0.0f, ic = 0.0f;
    const float tp = ComputeClipTime(input.m_PreviousNormalizedTime, c.m_StartTime, c.m_StopTime, offset, c.m_LoopTime,
                                     input.m_Speed, fp, ip, negative);
    const float tc = ComputeClipTime(input.m_NormalizedTime, c.m_StartTime, c.m_StopTime, offset, c.m_LoopTime,
                                     input.m_Speed, fc, ic, negative);

    xform start, stop, prev, cur;
    if (motionCurves)
    {
        start = MotionStartX(c);
        stop = MotionStopX(c);
        prev = SampleMotionX(c, memory, tp);
        cur = SampleMotionX(c, memory, tc);
    }
    else if (rootCurves)
    {
        start = RootStartX(c);
        stop = RootStopX(c);
        prev = SampleRootX(c, memory, tp);
        cur = SampleRootX(c, memory, tc);
        xform* four[4] = {&start, &stop, &prev, &cur};
        for (xform* x : four)
            x->q = YawTwist(x->q);
        ApplyClipLoopPose(c, start, {&stop, &prev, &cur});
    }
    // Stored before toNode changes them, and stored again afterwards only if nodeCyclePoses asks
    // for it.
    o.motionStartX = start;
    o.motionStopX = stop;
    if (toNode != nullptr)
    {
        start = toNode(start, c.m_StartTime, user);
        stop = toNode(stop, c.m_StopTime, user);
        prev = toNode(prev, tp, user);
        cur = toNode(cur, tc, user);
        if (nodeCyclePoses)
        {
            o.motionStartX = start;
            o.motionStopX = stop;
        }
    }
    o.motionX = cur;

    const xform delta = ClipMotionDelta(c, input, ip, ic, prev, cur, start, stop, rootCurves);
    // A step of 0.2 in a three-second clip at speed 2 lasts 0.2 * 3 / 2 = 0.3 seconds.
    o.deltaTime = input.m_Speed != 0.0f ? (input.m_NormalizedTime - input.m_PreviousNormalizedTime) *
                                              (c.m_StopTime - c.m_StartTime) / std::fabs(input.m_Speed)
                                        : 0.0f;
    MotionOutput::SetVelocities(o, delta);
}

// Adds one input at weight w. The rotations in sum stay unnormalised until MotionOutputBlendEnd,
// so sum is no finished result before that call.
void MotionOutputBlendAdd(MotionOutput& sum, const MotionOutput& in, float w, bool rootMotion, bool human,
                          const HumanPoseMask& mask)
{
    if (rootMotion || (human && mask.Test(0)))
    {
        sum.velocity = sum.velocity + w * in.velocity;
        sum.angularVelocity = sum.angularVelocity + w * in.angularVelocity;
        sum.gravityWeight += w * in.gravityWeight;
    }
    if (rootMotion)
    {
        AccumulateTransform(sum.motionX, in.motionX, w);
        AccumulateTransform(sum.motionStartX, in.motionStartX, w);
        AccumulateTransform(sum.motionStopX, in.motionStopX, w);
    }
    if (!human)
        return;
    if (mask.Test(0))
    {
        AccumulateTransform(sum.previousRootX, in.previousRootX, w);
        AccumulateTransform(sum.targetX, in.targetX, w);
    }
    if (mask.Test(53))
        AccumulateTransform(sum.leftFootX, in.leftFootX, w);
    if (mask.Test(54))
        AccumulateTransform(sum.rightFootX, in.rightFootX, w);
    sum.horizontalPivotWeight += w * in.horizontalPivotWeight;
    // Foot speeds are not weighted: 1 and 3 give 3, however small the weight of the faster input.
    for (int i = 0; i < 4; ++i)
        sum.footSpeeds[i] = KeepLarger(sum.footSpeeds[i], in.footSpeeds[i]);
}

// s is the sum of the weights added. Gravity and pivot weights are divided by it, so two inputs of
// 1 at weight 0.25 give 0.5 / 0.5 = 1. Velocities and positions are not divided, so the same total
// leaves them at half strength. At s = 0 the division is skipped.
void MotionOutputBlendEnd(MotionOutput& sum, bool rootMotion, bool human, const HumanPoseMask& mask, float s)
{
    if ((rootMotion || (human && mask.Test(0))) && s > 0.0f)
        sum.gravityWeight = sum.gravityWeight / s;
    // The weight no input claimed goes to the identity rotation; a total above 1 leaves nothing to
    // fill.
    const float f = std::clamp(1.0f - s, 0.0f, 1.0f);
    if (rootMotion)
    {
        FillIdentity(sum.motionX, f);
        FillIdentity(sum.motionStartX, f);
        FillIdentity(sum.motionStopX, f);
    }
    if (!human)
        return;
    if (mask.Test(0))
    {
        FillIdentity(sum.previousRootX, f);
        FillIdentity(sum.targetX, f);
    }
    if (mask.Test(53))
        FillIdentity(sum.leftFootX, f);
    if (mask.Test(54))
        FillIdentity(sum.rightFootX, f);
    if (s > 0.0f)
        sum.horizontalPivotWeight = sum.horizontalPivotWeight / s;
}

void MotionOutputLerp(MotionOutput& r, const MotionOutput& in, float x, bool rootMotion, bool human,
                      const HumanPoseMask& mask)
{
    // Full weight copies outright, so foot speeds are replaced here, while below the larger of the
    // two is kept.
    if (x >= 1.0f)
    {
        CopyMotionOutput(r, in, rootMotion, human, mask);
        return;
    }
    const float4 w{x, x, x, x};
    if (rootMotion || (human && mask.Test(0)))
    {
        r.velocity = Lerp(r.velocity, in.velocity, x);
        r.angularVelocity = Lerp(r.angularVelocity, in.angularVelocity, x);
        r.gravityWeight = Lerp(r.gravityWeight, in.gravityWeight, x);
    }
    if (rootMotion)
    {
        r.motionX = XFormBlend(r.motionX, in.motionX, w);
        r.motionStartX = XFormBlend(r.motionStartX, in.motionStartX, w);
        r.motionStopX = XFormBlend(r.motionStopX, in.motionStopX, w);
    }
    if (!human)
        return;
    if (mask.Test(0))
    {
        r.previousRootX = XFormBlend(r.previousRootX, in.previousRootX, w);
        r.targetX = XFormBlend(r.targetX, in.targetX, w);
    }
    if (mask.Test(53))
        r.leftFootX = XFormBlend(r.leftFootX, in.leftFootX, w);
    if (mask.Test(54))
        r.rightFootX = XFormBlend(r.rightFootX, in.rightFootX, w);
    r.horizontalPivotWeight = Lerp(r.horizontalPivotWeight, in.horizontalPivotWeight, x);
    for (int i = 0; i < 4; ++i)
        r.footSpeeds[i] = KeepLarger(r.footSpeeds[i], in.footSpeeds[i]);
}
} // namespace animator
