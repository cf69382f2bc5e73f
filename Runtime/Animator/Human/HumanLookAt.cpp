/*
 * Turns the spine, chest, neck, head and eyes toward a look-at target, then pulls the four limbs
 * to their goals. The steps pass work through two poses: a turn is written to the global pose,
 * converted back to a local rotation, and the globals further down the chain are recomputed from
 * the locals before the next step reads them. Skipping one of those refreshes makes the next step
 * aim from stale transforms. Limb positions and hints are solved before the goal rotations, which
 * depend on where the parent bones end up.
 */
#include "Runtime/Animator/Human/HumanLookAt.h"

#include "Runtime/Animator/Human/HumanTables.h"
#include "Runtime/Animator/Human/HumanTwist.h"
#include "Runtime/Animator/Human/JointAxes.h"
#include "Runtime/Animator/Math/Rotations.h"
#include "Runtime/Animator/SkeletonOperations.h"

#include <cmath>

namespace animator
{
using namespace HumanTrait;

namespace
{
// fmax returns the other operand when one is NaN, so a NaN weight becomes 0 and switches its step
// off.
float HumanLookAtClamp01(float v)
{
    return std::fmin(std::fmax(v, 0.0f), 1.0f);
}

float4 HumanLookAtSplat(float v)
{
    return {v, v, v, v};
}

// The frame a bone looks along: its global rotation times its post-rotation.
float4 HumanLookAtGoalRotation(const Human& h, const SkeletonPose& g, int32_t node)
{
    // A node without axes has no post-rotation to apply, so its global rotation serves as the
    // frame.
    if (h.m_Skeleton->m_Node[node].m_AxesId < 0)
        return g.m_X[node].q;
    return SkeletonNodeApplyPostQ(h, node, g.m_X[node].q);
}

// Turns node's global rotation so that the look from point c (frame a,
// direction factor k) moves toward target with the weight.
void HumanLookAtStep(SkeletonPose& g, int32_t node, const float4& c, const float4& a, const float4& k,
                     const float4& target, float weight)
{
    // The correction multiplies from the left because it is a turn in global space. Just this
    // node's global rotation changes: the caller must update its local rotation and then the
    // globals of its descendants.
    const float4 r = RotationTowardTarget(g.m_X[node], c, a, k, target, HumanLookAtSplat(weight));
    g.m_X[node].q = NormalizeQuaternionFast(QuatMul(r, g.m_X[node].q));
}
} // namespace

// Takes a global rotation without post-rotation and stores it as the end bone's local rotation,
// then hands part of the twist to the middle bone. The parent's global rotation must be current. g
// is only read here, so the end bone's global rotation is out of date afterwards.
void HumanSetGoalRotation(const Human& h, const float4& rotation, int32_t goal, SkeletonPose& l, SkeletonPose& g,
                          SkeletonPose& x)
{
    const GoalChain& chain = HumanGoalChain(goal);
    const int32_t end = h.m_HumanBoneIndex[chain.m_EndIndex];
    if (end < 0)
        return;
    const int32_t parent = h.m_Skeleton->m_Node[end].m_ParentId;
    const float4 pq = parent >= 0 ? g.m_X[parent].q : QuatIdentity();
    // Local is the inverse of the parent's global rotation times the wanted global rotation. A
    // root node has no parent, so identity stands in.
    l.m_X[end].q = NormalizeQuaternionFast(QuatMul(QuatConj(pq), rotation));
    HumanTwistTransfer(h, l, x, chain.m_MidIndex, chain.m_EndIndex, 0.05f, 1);
}

void HumanSolveLookAtAndGoals(const Human& h, const HumanPose& pose, SkeletonPose& l, SkeletonPose& g, SkeletonPose& x)
{
    const Skeleton& s = *h.m_Skeleton;
    auto node = [&](int32_t bone) { return h.m_HumanBoneIndex[bone]; };
    // x limits how far the target may lie off the head's direction, y drives spine and chest, z
    // neck and head, w the eyes.
    const float4 weights(HumanLookAtClamp01(pose.m_LookAtWeight.x), HumanLookAtClamp01(pose.m_LookAtWeight.y),
                         HumanLookAtClamp01(pose.m_LookAtWeight.z), HumanLookAtClamp01(pose.m_LookAtWeight.w));
    const int32_t head = node(kHead), spine = node(kSpine), chest = node(kChest), neck = node(kNeck);
    const float4 down(0.0f, 1.0f, 0.0f, 0.0f);

    // The chains below run between spine and head, so both must be mapped. Otherwise the look-at
    // is skipped and the limb goals still run.
    if ((weights.x > 0.0f || weights.y > 0.0f || weights.z > 0.0f || weights.w > 0.0f) && head >= 0 && spine >= 0)
    {
        float4 target = pose.m_LookAtPosition;
        target.w = 0.0f;
        float4 eye = g.m_X[head].t;
        if (node(kLeftEye) >= 0 && node(kRightEye) >= 0)
        {
            // The look starts midway between the eyes. Their reference positions are taken as
            // offsets in head space and carried into global space by the head's current transform.
            const SkeletonPose& reference = *h.m_SkeletonPose;
            const float4 mid = (reference.m_X[node(kLeftEye)].t + reference.m_X[node(kRightEye)].t) * 0.5f;
            const xform& hx = g.m_X[head];
            eye = hx.t + QuatRotate(hx.q, hx.s * mid);
        }
        if (weights.x > 0.0f)
        {
            const float d = Length3(target - eye);
            const float4 frame = HumanLookAtGoalRotation(h, g, head);
            const float4 u = QuatRotate(frame, float4(0.0f, -d, 0.0f, 0.0f));
            const float4 toward = target - eye;
            float4 arc = Cross3(u, toward);
            // With the cross product as vector part and |u||toward| + dot as w, the normalised
            // quaternion is the shortest turn from u to toward.
            arc.w = std::sqrt(Dot3(u, u) * Dot3(toward, toward)) + Dot3(u, toward);
            // The quaternion vanishes when the target sits on the eye or lies exactly opposite u,
            // where no turning axis is defined. The target then stays as it is.
            if (Dot4(arc, arc) > 0.0f)
            {
                // The allowed angle shrinks as the weight grows: 0.5 gives 90 degrees, so a target
                // 120 degrees off is brought back to 90, at the same distance. A weight of 1 puts
                // it straight ahead.
                const float4 limited =
                    LimitRotationAngle(NormalizeQuaternionFast(arc), (1.0f - weights.x) * 180.0f * kDegreesToRadians);
                target = eye + QuatRotate(limited, u);
                target.w = 0.0f;
            }
        }
        if (weights.y > 0.0f)
        {
            // With a chest the spine takes half the weight and the chest then works on what is
            // left with the full weight. Without one the spine does the whole turn.
            HumanLookAtStep(g, spine, g.m_X[head].t, HumanLookAtGoalRotation(h, g, head), down, target,
                            chest >= 0 ? weights.y * 0.5f : weights.y);
            SkeletonPoseComputeLocalChain(s, g, l, spine, spine);
            if (chest >= 0)
            {
                // The spine's turn moved chest and head, so their globals are rebuilt before the
                // chest aims.
                SkeletonPoseComputeGlobalChain(s, l, g, head, spine);
                HumanLookAtStep(g, chest, g.m_X[head].t, HumanLookAtGoalRotation(h, g, head), down, target, weights.y);
                SkeletonPoseComputeLocalChain(s, g, l, chest, chest);
            }
        }
        if (weights.z > 0.0f)
        {
            SkeletonPoseComputeGlobalChain(s, l, g, head, spine);
            if (neck >= 0)
            {
                HumanLookAtStep(g, neck, eye, HumanLookAtGoalRotation(h, g, head), down, target, weights.z * 0.5f);
                SkeletonPoseComputeLocalChain(s, g, l, neck, neck);
            }
            // Repeated passes aim again from the frame the last one left. If a pass closes z * z
            // of the gap, a weight of 0.5 leaves 0.75 cubed, about 0.42, after three.
            for (int i = 0; i < 3; ++i)
            {
                HumanLookAtStep(g, head, eye, HumanLookAtGoalRotation(h, g, head), down, target, weights.z * weights.z);
                SkeletonPoseComputeLocalChain(s, g, l, head, head);
                SkeletonPoseComputeGlobalChain(s, l, g, head, head);
            }
        }
        if (weights.w > 0.0f)
        {
            for (int32_t bone : {int32_t(kLeftEye), int32_t(kRightEye)})
            {
                const int32_t e = node(bone);
                if (e < 0)
                    continue;
                // Brings the eye's global transform up to date with the turns made above it. An
                // unmapped eye was skipped before this point.
                SkeletonPoseComputeGlobalChain(s, l, g, e, spine);
                HumanLookAtStep(g, e, g.m_X[e].t, HumanLookAtGoalRotation(h, g, e), float4(-1.0f, 0.0f, 0.0f, 0.0f),
                                target, weights.w);
                SkeletonPoseComputeLocalChain(s, g, l, e, e);
            }
        }
    }

    const int32_t hips = node(kHips);
    for (int32_t k = 0; k < kHumanGoalCount; ++k)
    {
        const HumanGoal& goal = pose.m_GoalArray[k];
        const GoalChain& chain = HumanGoalChain(k);
        const int32_t top = node(chain.m_TopIndex), mid = node(chain.m_MidIndex), end = node(chain.m_EndIndex);
        if (top < 0 || mid < 0 || end < 0)
            continue;
        const float p = HumanLookAtClamp01(goal.m_WeightT);
        const float hw = HumanLookAtClamp01(goal.m_HintWeightT);
        if (p > 0.0f)
        {
            // The look-at may have turned the spine, so the chain from the hips is refreshed
            // before the end position is read.
            SkeletonPoseComputeGlobalChain(s, l, g, end, hips);
            const float4 position(goal.m_X.t.x, goal.m_X.t.y, goal.m_X.t.z, 0.0f);
            // Stretching aims at the blended position: a weight of 0.25 lies a quarter of the way
            // to the goal. TwoBoneIK instead gets the full goal position together with the weight.
            const float4 target = g.m_X[end].t + (position - g.m_X[end].t) * p;
            // Goals 0 and 1 are legs, 2 and 3 arms.
            const float stretch = k >= 2 ? h.m_ArmStretch : h.m_LegStretch;
            LimbStretch(top, mid, end, target, HumanLookAtSplat(p * stretch), l, g);
            SkeletonPoseComputeGlobalChain(s, l, g, end, top);
            TwoBoneIK(s, top, mid, end, position, p, l, g);
        }
        if (hw > 0.0f)
        {
            SkeletonPoseComputeGlobalChain(s, l, g, end, top);
            const float4 hint(goal.m_HintT.x, goal.m_HintT.y, goal.m_HintT.z, 0.0f);
            LimbSwivelToHint(s, top, mid, end, hint, hw, l, g, 0.05f);
        }
    }
    // Rotations come in a second pass because solving a limb turns the parents of its end bone,
    // which would spoil a rotation set earlier.
    for (int32_t k = 0; k < kHumanGoalCount; ++k)
    {
        const HumanGoal& goal = pose.m_GoalArray[k];
        const int32_t end = node(HumanGoalChain(k).m_EndIndex);
        const float r = HumanLookAtClamp01(goal.m_WeightR);
        if (!(r > 0.0f) || end < 0 || s.m_Node[end].m_AxesId < 0)
            continue;
        SkeletonPoseComputeGlobalChain(s, l, g, end, hips);
        const float4 v = SkeletonNodeApplyPostQ(h, end, g.m_X[end].q);
        float4 gq = goal.m_X.q;
        // q and -q are the same rotation; choosing the sign nearer to v makes the blend take the
        // shorter way.
        if (Dot4(gq, v) < 0.0f)
            gq = -gq;
        // The goal rotation is compared and blended with the post-rotation included. It is removed
        // again because HumanSetGoalRotation expects the bone's own rotation.
        const float4 blended = NormalizeQuaternionFast(v + (gq - v) * r);
        HumanSetGoalRotation(h, SkeletonNodeRemovePostQ(h, end, blended), k, l, g, x);
    }
}
} // namespace animator
