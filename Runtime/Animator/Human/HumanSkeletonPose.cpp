/*
 * Turns a HumanPose into local and global skeleton poses, and measures hand muscles and bone
 * translations back out of them. HumanPoseToSkeletonPose runs the forward path: it scales and
 * places root and goals, folds the muscles of missing bones, applies the muscles over the
 * reference pose, re-expresses the hips in the body frame and adds the translations. The poses are
 * the caller's buffers, and several steps refresh just one chain or node, so the global pose is
 * partly stale after a conversion.
 */
#include "Runtime/Animator/Human/HumanSkeletonPose.h"

#include "Runtime/Animator/Human/HumanSetup.h"
#include "Runtime/Animator/Human/HumanTables.h"
#include "Runtime/Animator/Human/JointAxes.h"
#include "Runtime/Animator/SkeletonOperations.h"

#include <cmath>

namespace animator
{
using namespace HumanTrait;

namespace
{
// Null when the node has no axes; otherwise a pointer into the skeleton's own array.
const Axes* HumanPoseConvAxes(const Skeleton& s, int32_t node)
{
    const int32_t id = s.m_Node[node].m_AxesId;
    return id >= 0 ? &s.m_AxesArray[id] : nullptr;
}

// Turns a node's rotation into its joint frame by appending the post-rotation. A node without axes
// keeps q.
float4 HumanPoseConvPostQ(const Skeleton& s, int32_t node, const float4& q)
{
    const Axes* a = HumanPoseConvAxes(s, node);
    return a ? NormalizeQuaternionFast(QuatMul(q, a->m_PostQ)) : q;
}
} // namespace

void HumanApplyBoneMuscles(const Human& h, const HumanPose& pose, SkeletonPose& l, int32_t bone)
{
    const int32_t node = h.m_HumanBoneIndex[bone];
    if (node < 0)
        return;
    // An axis without a muscle stays 0, and the three values are written together, so the bone's
    // earlier rotation is replaced rather than blended.
    float v[3] = {0.0f, 0.0f, 0.0f};
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        const int32_t muscle = HumanMuscleFromBone(bone, axis);
        if (muscle >= 0)
            v[axis] = pose.m_DoFArray[muscle];
    }
    SkeletonSetMuscleRotation(*h.m_Skeleton, l, float4(v[0], v[1], v[2], 0.0f), node);
}

void HumanApplyMuscles(const Human& h, const HumanPose& pose, SkeletonPose& l)
{
    // Body bone 0 is left out and gets no muscle rotation.
    for (int32_t bone = 1; bone < kBodyBoneCount; ++bone)
        HumanApplyBoneMuscles(h, pose, l, bone);
    if (h.m_HasLeftHand && h.m_LeftHand.Get())
        HandApplyMuscles(*h.m_LeftHand, *h.m_Skeleton, pose.m_LeftHandPose.m_DoFArray.m_Data, l);
    if (h.m_HasRightHand && h.m_RightHand.Get())
        HandApplyMuscles(*h.m_RightHand, *h.m_Skeleton, pose.m_RightHandPose.m_DoFArray.m_Data, l);
}

void HandApplyMuscles(const Hand& hand, const Skeleton& s, const float* muscles, SkeletonPose& l)
{
    for (int32_t bone = 0; bone < HumanTrait::kHandBoneCount; ++bone)
    {
        const int32_t node = hand.m_HandBoneIndex[bone];
        if (node < 0)
            continue;
        float v[3] = {0.0f, 0.0f, 0.0f};
        for (int32_t axis = 0; axis < 3; ++axis)
        {
            const int32_t muscle = HandMuscleFromBone(bone, axis);
            if (muscle >= 0)
                v[axis] = muscles[muscle];
        }
        SkeletonSetMuscleRotation(s, l, float4(v[0], v[1], v[2], 0.0f), node);
    }
}

// The reverse of HandApplyMuscles. Entries of unmapped bones are not written and keep what the
// caller had there.
void HandReadMuscles(const Hand& hand, const Skeleton& s, const SkeletonPose& l, float* muscles)
{
    for (int32_t bone = 0; bone < HumanTrait::kHandBoneCount; ++bone)
    {
        const int32_t node = hand.m_HandBoneIndex[bone];
        if (node < 0)
            continue;
        const float4 m = SkeletonGetMuscleRotation(s, l, node);
        const float v[3] = {m.x, m.y, m.z};
        for (int32_t axis = 0; axis < 3; ++axis)
        {
            const int32_t muscle = HandMuscleFromBone(bone, axis);
            if (muscle >= 0)
                muscles[muscle] = v[axis];
        }
    }
}

// Works in place, so HumanPoseToSkeletonPose passes its work copy. Sources are cleared after they
// are added, which makes a second fold harmless.
void HumanFoldMissingMuscles(const Human& h, HumanPose& pose)
{
    float* m = pose.m_DoFArray.m_Data;
    auto missing = [&](int32_t bone) { return h.m_HumanBoneIndex[bone] < 0; };
    if (missing(kNeck))
        for (int32_t i = 0; i < 3; ++i)
        {
            // With 0.5 in entry 6 and 0.25 in entry 9, entry 9 becomes 0.75 and entry 6 becomes 0.
            m[9 + i] += m[6 + i];
            m[6 + i] = 0.0f;
        }
    if (missing(kChest))
        for (int32_t i = 0; i < 3; ++i)
        {
            m[0 + i] += m[3 + i];
            m[3 + i] = 0.0f;
        }
    if (missing(kLeftShoulder))
    {
        // Shoulder muscles are weighted before they join the arm's: 1.0 in entry 34 adds 0.15 to
        // entry 36.
        m[36] += 0.15f * m[34];
        m[37] += 0.28125f * m[35];
        m[34] = m[35] = 0.0f;
    }
    if (missing(kRightShoulder))
    {
        m[45] += 0.15f * m[43];
        m[46] += 0.28125f * m[44];
        m[43] = m[44] = 0.0f;
    }
}

// Turns the top bone so that the end bone lies in the direction of its target position, seen from
// the top bone's current place. Lengths are not changed.
void HumanAlignBone(const Human& h, const SkeletonPose& target, SkeletonPose& g, SkeletonPose& l, int32_t endBone,
                    int32_t topBone)
{
    const int32_t t = h.m_HumanBoneIndex[topBone], e = h.m_HumanBoneIndex[endBone];
    if (t < 0 || e < 0)
        return;
    const float4 c = g.m_X[e].t - g.m_X[t].t;
    const float4 d = target.m_X[e].t - g.m_X[t].t;
    float4 r = Cross3(c, d);
    // The shortest-arc quaternion without trigonometry: c = (1, 0, 0) and d = (0, 1, 0) give (0,
    // 0, 1, 1), which normalises to 90 degrees about Z. Exactly opposite or zero vectors give all
    // zeros, and the rotation is then kept.
    r.w = std::sqrt(Dot3(c, c) * Dot3(d, d)) + Dot3(c, d);
    if (Dot4(r, r) > 0.0f)
        g.m_X[t].q = NormalizeQuaternionFast(QuatMul(r, g.m_X[t].q));
    const Skeleton& s = *h.m_Skeleton;
    // The new global rotation has to reach the local pose first, because the chain down to the end
    // bone is rebuilt from local values.
    SkeletonPoseComputeLocalChain(s, g, l, t, t);
    SkeletonPoseComputeGlobalChain(s, l, g, e, t);
}

void HumanComputeTDoF(const Human& h, const SkeletonPose& source, const float4* offsets, HumanPose& pose,
                      SkeletonPose& l, SkeletonPose& g)
{
    const Skeleton& s = *h.m_Skeleton;
    for (int32_t i = 0; i < kHumanTDoFCount; ++i)
    {
        // Cleared before the tests, so an entry whose bones are unmapped reads as no translation.
        pose.m_TDoFArray[i] = float4(0.0f, 0.0f, 0.0f, 0.0f);
        const int32_t b = h.m_HumanBoneIndex[HumanTDoFBone(i)];
        const int32_t r = h.m_HumanBoneIndex[HumanTDoFReferenceBone(i)];
        if (b < 0 || r < 0)
            continue;
        SkeletonPoseComputeGlobalChain(s, l, g, b, -1);
        // The bone takes its source transform while its ancestors come from the local pose; the
        // difference is what the muscles alone do not reproduce.
        g.m_X[b] = source.m_X[b];
        SkeletonPoseComputeLocalChain(s, g, l, b, -1);
        const float4 f = HumanPoseConvPostQ(s, r, g.m_X[r].q);
        // Expresses the distance in the reference bone's joint frame and divides by that bone's
        // scale. HumanApplyTDoF undoes both, and the human's scale as well.
        float4 v = QuatRotate(QuatConj(f), g.m_X[b].t - g.m_X[r].t) / g.m_X[r].s;
        if (offsets)
            v = v - offsets[i];
        v.w = 0.0f;
        pose.m_TDoFArray[i] = v * (1.0f / h.m_Scale);
    }
}

void HumanApplyTDoF(const Human& h, const HumanPose& pose, SkeletonPose& l, SkeletonPose& g)
{
    const Skeleton& s = *h.m_Skeleton;
    for (int32_t i = 0; i < kHumanTDoFCount; ++i)
    {
        const int32_t b = h.m_HumanBoneIndex[HumanTDoFBone(i)];
        const int32_t r = h.m_HumanBoneIndex[HumanTDoFReferenceBone(i)];
        if (b < 0 || r < 0)
            continue;
        const int32_t rp = s.m_Node[r].m_ParentId;
        // Treating the reference bone's parent as the origin is enough, as only the relation
        // between the two bones matters. It leaves values in g that are not true globals.
        if (rp >= 0)
            g.m_X[rp] = XFormIdentity();
        g.m_X[r] = l.m_X[r];
        SkeletonPoseComputeGlobalChain(s, l, g, b, r);
        const float4 f = HumanPoseConvPostQ(s, r, g.m_X[r].q);
        float4 offset = QuatRotate(f, pose.m_TDoFArray[i] * h.m_Scale * g.m_X[r].s);
        offset.w = 0.0f;
        g.m_X[b].t = g.m_X[b].t + offset;
        SkeletonPoseComputeLocalChain(s, g, l, b, b);
    }
}

void HumanPoseToSkeletonPose(const Human& h, const HumanPose& pose, const HumanPose* second, const xform& placement,
                             HumanPose& w, SkeletonPose& l, SkeletonPose& g)
{
    const Skeleton& s = *h.m_Skeleton;
    HumanPoseCopy(w, pose);
    // The stored root is in units of the human's scale, so it is scaled before the placement is
    // applied.
    w.m_RootX.t = w.m_RootX.t * h.m_Scale;
    w.m_RootX = XFormMul(placement, w.m_RootX);
    const HumanPose& goals = second ? *second : pose;
    for (int32_t i = 0; i < kHumanGoalCount; ++i)
    {
        xform goal = goals.m_GoalArray[i].m_X;
        goal.t = goal.t * h.m_Scale;
        goal = XFormMul(placement, goal);
        if (i < 2)
        {
            const int32_t foot = h.m_HumanBoneIndex[i == 0 ? kLeftFoot : kRightFoot];
            const Axes* axes = foot >= 0 ? HumanPoseConvAxes(s, foot) : nullptr;
            const float length = axes ? axes->m_Length : 0.0f;
            // Moves a foot goal back along its own X by the length of the foot's axes. With length
            // 0.1 and scale 1 the shift is -0.1.
            goal.t = goal.t + QuatRotate(goal.q, float4(-length * goal.s.x, 0.0f, 0.0f, 0.0f));
        }
        w.m_GoalArray[i].m_X = goal;
    }

    // Starting from the reference pose gives unmapped nodes their reference transforms.
    SkeletonPoseCopy(*h.m_SkeletonPose, l);
    HumanFoldMissingMuscles(h, w);
    HumanApplyMuscles(h, w, l);
    SkeletonPoseComputeGlobal(s, l, g);

    const int32_t hips = h.m_HumanBoneIndex[kHips];
    if (hips >= 0)
    {
        // Needs the global pose computed just above. The hips are stored relative to the body
        // frame, which node 0 carries once the root is written.
        const xform b = HumanComputeBodyX(h, g);
        const float4 bc = QuatConj(b.q);
        xform& local = l.m_X[hips];
        local.t = QuatRotate(bc, g.m_X[hips].t - b.t);
        local.q = NormalizeQuaternionFast(QuatMul(bc, g.m_X[hips].q));
        local.s = g.m_X[hips].s;
    }

    // The second pose's muscles go on after the hips are placed, so the hips still follow the
    // first pose.
    if (second)
    {
        HumanPoseCopy(w, *second, true);
        HumanFoldMissingMuscles(h, w);
        HumanApplyMuscles(h, w, l);
    }
    if (h.m_HasTDoF)
        HumanApplyTDoF(h, w, l, g);
    // Written last and not propagated to g; callers that need globals run
    // SkeletonPoseComputeGlobal afterwards.
    l.m_X[0] = w.m_RootX;
}
} // namespace animator
