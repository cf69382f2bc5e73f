/*
 * Moves rotation between a limb bone and its child without changing the child's orientation
 * relative to the parent's own parent. Each transfer first records that orientation and the
 * parent's starting rotation, then changes one local rotation and solves the other bone again from
 * the recorded values. Swing and twist transfer repeat this until the child's remaining angle is
 * small, while the share does it once. Results end up in the local pose l; the work pose x only
 * carries the chain rotations between steps.
 */
#include "Runtime/Animator/Human/HumanTwist.h"

#include "Runtime/Animator/Human/JointAxes.h"
#include "Runtime/Animator/Math/Rotations.h"
#include "Runtime/Animator/SkeletonOperations.h"

#include <cmath>

namespace animator
{
namespace
{
constexpr float kHumanTwistDegreesPerRadian = 57.29578f;

// The pointers borrow from the human's skeleton and hold only while it lives. grand stays -1 when
// the parent bone is a root.
struct HumanTwistPair
{
    const Skeleton* skeleton = nullptr;
    int32_t p = -1, c = -1, grand = -1;
    const Axes* parentAxes = nullptr;
    const Axes* childAxes = nullptr;
};

// Fails when there is no skeleton, when either bone is not mapped to a node, or when either node
// has no axes. The pair may then be half filled and must not be used. Both bones index the map
// directly, so they must be valid body bone indexes.
bool HumanTwistFindPair(const Human& h, int32_t parentBone, int32_t childBone, HumanTwistPair& pair)
{
    const Skeleton* s = h.m_Skeleton.Get();
    if (!s)
        return false;
    pair.skeleton = s;
    pair.p = h.m_HumanBoneIndex[parentBone];
    pair.c = h.m_HumanBoneIndex[childBone];
    if (pair.p < 0 || pair.c < 0)
        return false;
    const int32_t pa = s->m_Node[pair.p].m_AxesId, ca = s->m_Node[pair.c].m_AxesId;
    if (pa < 0 || ca < 0)
        return false;
    pair.parentAxes = &s->m_AxesArray[pa];
    pair.childAxes = &s->m_AxesArray[ca];
    pair.grand = s->m_Node[pair.p].m_ParentId;
    return true;
}

// X chain-relative: the parent's parent at the identity, then the parent and
// the child from their local rotations.
void HumanTwistFillChain(const HumanTwistPair& pair, const SkeletonPose& l, SkeletonPose& x)
{
    // With the identity here, chain rotations don't depend on the rest of the skeleton, and the
    // parent's chain rotation equals its local one. HumanTwistTurnParent relies on that.
    if (pair.grand >= 0)
        x.m_X[pair.grand].q = QuatIdentity();
    SkeletonPoseComputeGlobalRotationChain(*pair.skeleton, l, x, pair.c, pair.p);
}

// The child keeps its chain-relative orientation w.
void HumanTwistRestoreChild(const HumanTwistPair& pair, SkeletonPose& l, SkeletonPose& x, const float4& w)
{
    // The parent's local rotation has just changed, so its chain rotation must be refreshed before
    // the child's local is derived from it and w.
    HumanTwistFillChain(pair, l, x);
    x.m_X[pair.c].q = w;
    SkeletonPoseComputeLocalRotationChain(*pair.skeleton, x, l, pair.c, pair.c);
}

// The parent turned so that the child's chain rotation becomes w, then
// back onto the bone axis of reference.
void HumanTwistTurnParent(const HumanTwistPair& pair, SkeletonPose& l, const SkeletonPose& x, const float4& w,
                          const float4& reference)
{
    float4& q = l.m_X[pair.p].q;
    // w * conj(current) is the turn still missing at the child. Applied on the left of the parent,
    // it carries the child along, since the child's chain rotation is parent * child local.
    q = NormalizeQuaternionFast(QuatMul(QuatMul(w, QuatConj(x.m_X[pair.c].q)), q));
    // Puts the bone's direction back to that of reference, so only a turn about the bone survives
    // and the child joint stays in place.
    q = SkeletonAlignBoneAxis(*pair.skeleton, reference, q, pair.p);
}

// Finds the pair and fills its chain: w gets the child's chain rotation and
// start the parent's local rotation; false when the bones make no pair.
bool HumanTwistBegin(const Human& h, const SkeletonPose& l, SkeletonPose& x, int32_t parentBone, int32_t childBone,
                     HumanTwistPair& pair, float4& w, float4& start)
{
    if (!HumanTwistFindPair(h, parentBone, childBone, pair))
        return false;
    HumanTwistFillChain(pair, l, x);
    w = x.m_X[pair.c].q;
    start = l.m_X[pair.p].q;
    return true;
}

// After the child's local rotation changed: the parent turned back toward
// start so that the child keeps its chain rotation w.
void HumanTwistSettle(const HumanTwistPair& pair, SkeletonPose& l, SkeletonPose& x, const float4& w,
                      const float4& start)
{
    // The order matters: the fill exposes the child's changed rotation, the turn corrects the
    // parent from it, and the restore absorbs what the alignment took back.
    HumanTwistFillChain(pair, l, x);
    HumanTwistTurnParent(pair, l, x, w, start);
    HumanTwistRestoreChild(pair, l, x, w);
}
} // namespace

float HumanTwistDecomposition::TwistDegrees() const
{
    // x is the tangent of half the angle: x = 1 gives 90 degrees. The sign is dropped.
    return std::fabs(2.0f * std::atan(x)) * kHumanTwistDegreesPerRadian;
}

float HumanTwistDecomposition::SwingYDegrees() const
{
    return std::fabs(2.0f * std::atan(sy)) * kHumanTwistDegreesPerRadian;
}

HumanTwistDecomposition HumanTwistDecompose(const Axes& axes, const float4& q)
{
    const float4 a = AxesProjectRotation(axes, q);
    const float w = a.w == 0.0f ? 1e-6f : a.w;
    HumanTwistDecomposition d;
    d.x = a.x / w;
    d.y = a.y / w;
    d.z = a.z / w;
    // Splits the rotation into swing * twist. That product, scaled to w = 1, is (x, sy + x * sz,
    // sz - x * sy), and the two lines below solve it for sy and sz. With x = 1, y = 0, z = 1 they
    // give sy = -0.5 and sz = 0.5.
    const float k = 1.0f + d.x * d.x;
    d.sy = (d.y - d.x * d.z) / k;
    d.sz = (d.z + d.x * d.y) / k;
    return d;
}

void HumanSwingTransfer(const Human& h, SkeletonPose& l, SkeletonPose& x, int32_t parentBone, int32_t childBone,
                        float threshold, int32_t limit)
{
    HumanTwistPair pair;
    float4 w, start;
    if (!HumanTwistBegin(h, l, x, parentBone, childBone, pair, w, start))
        return;
    // Above any angle the decomposition can return, so the first pass never counts as getting
    // worse.
    float previous = 360.0f;
    for (int32_t i = 0; i < limit; ++i)
    {
        const HumanTwistDecomposition d = HumanTwistDecompose(*pair.childAxes, l.m_X[pair.c].q);
        const float s = d.SwingYDegrees();
        // A rise ends the loop only near the goal. With a threshold of 1, going from 5 to 6 stops,
        // while 20 to 25 carries on. The exit comes before any write, so the pose is the settled
        // one of the last pass.
        if (s < threshold || (s < 10.0f * threshold && s > previous))
            break;
        // The swing * twist product with sy = 0: the twist and the swing about Z stay, and the
        // swing about Y is left for the parent to take up.
        const float4 a = NormalizeQuaternionFast(float4(d.x, d.x * d.sz, d.sz, 1.0f));
        l.m_X[pair.c].q = AxesUnprojectRotation(*pair.childAxes, a);
        HumanTwistSettle(pair, l, x, w, start);
        previous = s;
    }
}

void HumanTwistTransfer(const Human& h, SkeletonPose& l, SkeletonPose& x, int32_t parentBone, int32_t childBone,
                        float threshold, int32_t limit)
{
    HumanTwistPair pair;
    float4 w, start;
    if (!HumanTwistBegin(h, l, x, parentBone, childBone, pair, w, start))
        return;
    const float4 zero(0.0f, 0.0f, 0.0f, 0.0f);
    const float4 zeroParent = MuscleToRotation(*pair.parentAxes, zero);
    const float4 zeroChild = MuscleToRotation(*pair.childAxes, zero);
    float previous = 360.0f;
    for (int32_t r = 0; r < limit; ++r)
    {
        const HumanTwistDecomposition d = HumanTwistDecompose(*pair.childAxes, l.m_X[pair.c].q);
        const float k = d.TwistDegrees();
        // The comparison waits until r = 2, because pass 0 resets both bones and the twist
        // measured at r = 1 may exceed the original one.
        if (k < threshold || (r > 1 && k > previous))
            break;
        // The first pass starts both bones from their zero-muscle rotation; settling then recovers
        // the bone direction from start and the child's orientation from w.
        if (r == 0)
        {
            l.m_X[pair.p].q = zeroParent;
            l.m_X[pair.c].q = zeroChild;
        }
        else
        {
            // The same product with x = 0, which leaves the pure swing.
            const float4 a = NormalizeQuaternionFast(float4(0.0f, d.sy, d.sz, 1.0f));
            l.m_X[pair.c].q = AxesUnprojectRotation(*pair.childAxes, a);
        }
        HumanTwistSettle(pair, l, x, w, start);
        previous = k;
    }
}

void HumanTwistShare(const Human& h, SkeletonPose& l, SkeletonPose& x, int32_t parentBone, int32_t childBone,
                     float factor)
{
    HumanTwistPair pair;
    float4 w, start;
    if (!HumanTwistBegin(h, l, x, parentBone, childBone, pair, w, start))
        return;
    float4 m = RotationToMuscle(*pair.parentAxes, l.m_X[pair.p].q);
    // A factor of 1 keeps all the twist in the parent and 0 keeps none; the restore below hands
    // the difference to the child.
    m.x *= factor;
    float4& q = l.m_X[pair.p].q;
    q = MuscleToRotation(*pair.parentAxes, m);
    q = SkeletonAlignBoneAxis(*pair.skeleton, start, q, pair.p);
    HumanTwistRestoreChild(pair, l, x, w);
}
} // namespace animator
