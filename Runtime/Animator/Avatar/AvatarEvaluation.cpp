/*
 * Carries one animator through the avatar part of a frame, passing state between steps in the
 * memory, workspace and output records. AvatarFeetPivot corrects the motion output and predicts
 * the next avatar placement, which AvatarFootIK reads to limit foot speed; AvatarApplyRootMotion
 * then moves the stored placement. AvatarEvaluateHumanPose fills the local human skeleton pose,
 * AvatarEvaluateIK bends it toward the weighted goals, and AvatarWriteSkeletonPose maps it onto
 * the avatar skeleton. Goal weights live between the pose step, which clears them, and the IK
 * step, which uses and clears them again.
 */
#include "Runtime/Animator/Avatar/AvatarEvaluation.h"

#include "Runtime/Animator/Human/HumanLookAt.h"
#include "Runtime/Animator/Human/HumanSetup.h"
#include "Runtime/Animator/Human/HumanSkeletonPose.h"
#include "Runtime/Animator/Human/JointAxes.h"
#include "Runtime/Animator/Math/Rotations.h"

#include <cmath>

namespace animator
{
namespace
{
// The w lane counts too, so a translation needs w = 0 for this to be its length.
float AvatarEvalLength4(const float4& v)
{
    return std::sqrt(Dot4(v, v));
}

// 2·atan of the vector part over the scalar part (1e-6 for 0), lane by lane.
float4 AvatarEvalRotationVector(const float4& q)
{
    const float w = q.w == 0.0f ? 1e-6f : q.w;
    // A quarter turn about y has y / w = 1, giving 2·atan(1) = 1.5708 in the y lane. About a
    // single axis the length is the exact angle; about mixed axes it is an approximation.
    return DoubleAtan(float4(q.x / w, q.y / w, q.z / w, 0.0f)) * float4(1.0f, 1.0f, 1.0f, 0.0f);
}

float AvatarEvalHumanScale(const AvatarConstant& c)
{
    return AvatarHasHuman(c) ? c.m_Human->m_Scale : 1.0f;
}

// Splits a matrix into translation, column lengths as scale and a rotation from the normalised
// columns. A column of length zero becomes a zero axis instead of a division by zero.
xform AvatarEvalMatrixToXForm(const float4x4& m)
{
    xform x;
    x.t = float4(m.c[3].x, m.c[3].y, m.c[3].z, 0.0f);
    const float sx = Length3(m.c[0]), sy = Length3(m.c[1]), sz = Length3(m.c[2]);
    x.s = float4(sx, sy, sz, 1.0f);
    auto column = [&](int i, float s)
    { return s != 0.0f ? float4(m.c[i].x / s, m.c[i].y / s, m.c[i].z / s, 0.0f) : float4(0.0f, 0.0f, 0.0f, 0.0f); };
    x.q = QuatFromAxes(column(0, sx), column(1, sy), column(2, sz));
    return x;
}
} // namespace

void AvatarEvaluateHumanPose(const AvatarConstant& c, const AvatarInput& input, AvatarOutput& output,
                             AvatarMemory& memory, AvatarWorkspace& workspace, bool singlePose)
{
    // Both poses are needed: the base is the conversion's input and m_HumanPose is its work pose.
    if (!AvatarHasHuman(c) || !output.m_HumanPose || !output.m_HumanPoseBase)
        return;
    const Human& h = *c.m_Human;
    const xform placement = memory.m_AvatarX;
    HumanPose all;
    const HumanPose* second = nullptr;
    if (singlePose)
        HumanPoseCopy(*output.m_HumanPoseBase, *output.m_HumanPose);
    else
    {
        // The conversion below receives m_HumanPose as its work pose, so the second input has to
        // be a separate copy.
        HumanPoseCopy(all, *output.m_HumanPose);
        second = &all;
    }
    HumanPoseToSkeletonPose(h, *output.m_HumanPoseBase, second, placement, *output.m_HumanPose,
                            *workspace.m_HumanSkeletonPoseLocal, *workspace.m_HumanSkeletonPoseGlobal);
    HumanPose& p = *output.m_HumanPose;
    // Weights left from the evaluated pose end here, so the IK pass acts on weights set after this
    // point. Foot IK must follow the clearing, or its weights of 1 would be wiped.
    for (HumanGoal& goal : p.m_GoalArray)
        goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 0.0f;
    p.m_LookAtWeight = float4(0.0f, 0.0f, 0.0f, 0.0f);
    if (input.m_IKOnFeet)
    {
        AvatarFootIK(true, c, input, memory, workspace, output);
        AvatarFootIK(false, c, input, memory, workspace, output);
    }
}

void AvatarWriteSkeletonPose(const AvatarConstant& c, const AvatarInput&, AvatarOutput& output, AvatarMemory& memory,
                             AvatarWorkspace& workspace)
{
    if (!AvatarHasHuman(c))
        return;
    // From here the "global" pose holds local transforms. It serves as a scratch copy, so twisting
    // and re-rooting leave the local pose as the IK pass made it.
    SkeletonPoseCopy(*workspace.m_HumanSkeletonPoseLocal, *workspace.m_HumanSkeletonPoseGlobal);
    HumanTwistLimbs(*c.m_Human, *workspace.m_HumanSkeletonPoseGlobal, *workspace.m_HumanSkeletonPoseTemp);
    if (output.m_SkeletonPose)
        AvatarSkeletonPoseFromHuman(c, memory, workspace, *output.m_SkeletonPose);
    else if (output.m_SkeletonMatrixPose)
        AvatarSkeletonMatricesFromHuman(c, memory, workspace, *output.m_SkeletonMatrixPose);
}

// Nodes without a human counterpart keep the avatar's reference pose. The human root's placement
// is moved into human node 1, so the avatar node matching human node 0 keeps its own local
// transform.
void AvatarSkeletonPoseFromHuman(const AvatarConstant& c, const AvatarMemory& memory, AvatarWorkspace& workspace,
                                 SkeletonPose& p)
{
    if (!AvatarHasHuman(c) || c.m_HumanSkeletonIndexCount == 0)
        return;
    const Skeleton& hs = *c.m_Human->m_Skeleton;
    const Skeleton& as = *c.m_AvatarSkeleton;
    SkeletonPose& w = *workspace.m_HumanSkeletonPoseGlobal;
    // The index array maps human skeleton nodes to avatar nodes, so r is the avatar node of human
    // node 0, or negative if it has none.
    const int32_t r = c.m_HumanSkeletonIndexArray[0];
    SkeletonPoseCopy(*c.m_AvatarSkeletonPose, p);
    p.m_X[0] = memory.m_AvatarX;
    // Node 1 must become global while node 0 still holds the human root. With translations only:
    // root at 5 and node 1 at local 1 give 6; if avatar node r is at 2, node 1 later becomes local
    // 4 and stays at 6.
    if (hs.m_Count > 1)
        SkeletonPoseComputeGlobalChain(hs, w, w, 1, 1);
    if (r >= 0)
    {
        SkeletonPoseComputeGlobalChain(as, p, p, r, 0);
        w.m_X[0] = p.m_X[r];
        // Back to local once the global transform of r has been taken, because the output pose is
        // local.
        SkeletonPoseComputeLocalChain(as, p, p, r, 0);
    }
    if (hs.m_Count > 1)
        SkeletonPoseComputeLocalChain(hs, w, w, 1, 1);
    // The indexed copy also writes node 0 to r, so node 0 must hold r's local transform by then.
    if (r >= 0)
        w.m_X[0] = p.m_X[r];
    SkeletonPoseCopyByIndex(w, p, c.m_HumanSkeletonIndexCount, c.m_HumanSkeletonIndexArray.Get());
}

// Same steps and order as AvatarSkeletonPoseFromHuman, with the avatar side held as matrices; node
// r is converted back to an xform wherever the human pose needs it.
void AvatarSkeletonMatricesFromHuman(const AvatarConstant& c, const AvatarMemory& memory, AvatarWorkspace& workspace,
                                     SkeletonMatrixArray& m)
{
    if (!AvatarHasHuman(c) || c.m_HumanSkeletonIndexCount == 0)
        return;
    const Skeleton& hs = *c.m_Human->m_Skeleton;
    const Skeleton& as = *c.m_AvatarSkeleton;
    SkeletonPose& w = *workspace.m_HumanSkeletonPoseGlobal;
    const int32_t r = c.m_HumanSkeletonIndexArray[0];
    SkeletonPoseToMatrices(*c.m_AvatarSkeletonPose, m);
    m.m_Data[0] = XFormToMatrix(memory.m_AvatarX);
    if (hs.m_Count > 1)
        SkeletonPoseComputeGlobalChain(hs, w, w, 1, 1);
    if (r >= 0)
    {
        SkeletonMatricesComputeGlobalChain(as, m, m, r, 0);
        w.m_X[0] = AvatarEvalMatrixToXForm(m.m_Data[r]);
        SkeletonMatricesComputeLocalChain(as, m, m, r, 0);
    }
    if (hs.m_Count > 1)
        SkeletonPoseComputeLocalChain(hs, w, w, 1, 1);
    if (r >= 0)
        w.m_X[0] = AvatarEvalMatrixToXForm(m.m_Data[r]);
    SkeletonPoseToMatricesByIndex(w, m, c.m_HumanSkeletonIndexCount, c.m_HumanSkeletonIndexArray.Get());
}

void AvatarFootIK(bool leftFoot, const AvatarConstant& c, const AvatarInput& input, AvatarMemory& memory,
                  const AvatarWorkspace& workspace, AvatarOutput& output)
{
    if (!AvatarHasHuman(c) || !output.m_HumanPose)
        return;
    const int32_t g = leftFoot ? 0 : 1;
    HumanPose& p = *output.m_HumanPose;
    HumanGoal& goal = p.m_GoalArray[g];
    const float dt = input.m_DeltaTime;
    goal.m_WeightT = 1.0f;
    goal.m_WeightR = 1.0f;
    // Speeds divide by the frame time: a paused or reversed frame (dt <= 0)
    // has none, and limiting by them would leave NaN foot goals behind.
    if (input.m_StabilizeFeet && !memory.m_FirstEval && dt > 0.0f && output.m_MotionOutput)
    {
        // The root's movement this frame, which holds only while m_AvatarX has not yet been
        // advanced to the new placement.
        const xform d = XFormInvMulNoScale(memory.m_AvatarX, workspace.m_NewAvatarX);
        const float a = AvatarEvalLength4(d.t) / dt;
        const float b = Length3(AvatarEvalRotationVector(d.q)) / dt;
        const MotionOutput& m = *output.m_MotionOutput;
        // A foot may move as fast as its animated speed plus the root's own speed. footSpeeds
        // holds left translation, left rotation, right translation, right rotation.
        const float lt = m.footSpeeds[leftFoot ? 0 : 2] + a;
        const float lq = m.footSpeeds[leftFoot ? 1 : 3] + b;
        xform& f = leftFoot ? memory.m_LeftFootX : memory.m_RightFootX;
        xform delta = XFormInvMulNoScale(f, goal.m_X);
        const float s = AvatarEvalLength4(delta.t);
        if (s > 0.0f)
        {
            const float v = s / dt;
            // With dt = 0.1 and a wanted step of 0.3, v is 3. An allowance of 0.05 gives limit 0
            // and holds the foot; 0.5 lets it move 0.05; 1.5 doubles to 3 and lets the whole step
            // through.
            const float limit = lt <= 0.1f ? 0.0f : (lt > 1.0f ? 2.0f * lt : lt);
            delta.t = delta.t * (std::fmin(v, limit) / v);
        }
        float4 r = AvatarEvalRotationVector(delta.q);
        const float theta = Length3(r);
        if (theta > 0.0f)
        {
            const float u = theta / dt;
            const float limit = lq <= 0.17453292f ? 0.0f : (lq > 1.7453293f ? 2.0f * lq : lq);
            r = r * (std::fmin(u, limit) / u);
            // Inverse of AvatarEvalRotationVector: half-angle tangents over a scalar part of 1,
            // then normalised.
            delta.q = NormalizeQuaternionFast(float4(TanHalfAngle(r.x), TanHalfAngle(r.y), TanHalfAngle(r.z), 1.0f));
        }
        f = XFormMul(f, delta);
        goal.m_X = f;
    }
    const Human& h = *c.m_Human;
    // The feet are pushed apart along their goals' own z axis, left negative and right positive.
    // Dropping y afterwards keeps a tilted foot from being raised or lowered.
    const float k = leftFoot ? -(h.m_FeetSpacing * h.m_Scale) : h.m_FeetSpacing * h.m_Scale;
    float4 offset = QuatRotate(goal.m_X.q, float4(0.0f, 0.0f, k, 0.0f));
    offset.y = 0.0f;
    goal.m_X.t = goal.m_X.t + offset * memory.m_AvatarX.s;
}

void AvatarEvaluateIK(const AvatarConstant& c, const AvatarInput&, AvatarOutput& output, AvatarMemory& memory,
                      AvatarWorkspace& workspace, bool computeHints)
{
    if (!AvatarHasHuman(c) || !output.m_HumanPose)
        return;
    const Human& h = *c.m_Human;
    HumanPose& p = *output.m_HumanPose;
    bool ik = p.m_LookAtWeight.x > 0.0f || p.m_LookAtWeight.y > 0.0f || p.m_LookAtWeight.z > 0.0f ||
              p.m_LookAtWeight.w > 0.0f;
    for (int32_t g = 0; g < kHumanGoalCount && !ik; ++g)
    {
        const HumanGoal& goal = p.m_GoalArray[g];
        ik = goal.m_WeightT > 0.0f || goal.m_WeightR > 0.0f || goal.m_HintWeightT > 0.0f;
    }
    SkeletonPose& l = *workspace.m_HumanSkeletonPoseLocal;
    SkeletonPose& gp = *workspace.m_HumanSkeletonPoseGlobal;
    l.m_X[0] = p.m_RootX;
    if (computeHints || ik)
    {
        SkeletonPoseComputeGlobal(*h.m_Skeleton, l, gp);
        // Hints are read from the pose before solving, so they describe the animated limbs and not
        // the IK result.
        if (computeHints)
            for (int32_t g = 0; g < kHumanGoalCount; ++g)
                p.m_GoalArray[g].m_HintT = HumanGoalHintPosition(h, gp, g);
        if (ik)
            HumanSolveLookAtAndGoals(h, p, l, gp, *workspace.m_HumanSkeletonPoseTemp);
    }
    // The next stabilised frame measures each foot's step from these goals.
    memory.m_LeftFootX = p.m_GoalArray[0].m_X;
    memory.m_RightFootX = p.m_GoalArray[1].m_X;
    // Used weights are cleared so that another pass does not solve the same goals again.
    for (HumanGoal& goal : p.m_GoalArray)
        goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 0.0f;
    p.m_LookAtWeight = float4(0.0f, 0.0f, 0.0f, 0.0f);
}

void AvatarFeetPivot(const AvatarConstant& c, const AvatarInput& input, AvatarMemory& memory,
                     AvatarWorkspace& workspace, AvatarOutput& output)
{
    if (!AvatarHasHuman(c) || !output.m_MotionOutput || !output.m_HumanPose)
        return;
    MotionOutput& m = *output.m_MotionOutput;
    const HumanPose& p = *output.m_HumanPose;
    xform d = MotionOutput::DeltaX(m);
    // The goal is carried through the root's delta before comparing, so a foot planted while the
    // root moves counts as still.
    const xform a0 = XFormInvMul(m.leftFootX, XFormMul(d, p.m_GoalArray[0].m_X));
    const xform a1 = XFormInvMul(m.rightFootX, XFormMul(d, p.m_GoalArray[1].m_X));
    const float t = m.deltaTime;
    const float sl = t != 0.0f ? AvatarEvalLength4(a0.t) / t : 0.0f;
    const float sr = t != 0.0f ? AvatarEvalLength4(a1.t) / t : 0.0f;
    if (!memory.m_FirstEval)
    {
        const float f = input.m_FeetPivotActive * m.horizontalPivotWeight;
        // Where the stored pivot lies relative to the same point between the motion's feet. It
        // needs last frame's weight, so m_PivotWeight may only be replaced further down.
        float4 correction = memory.m_Pivot - (m.leftFootX.t + (m.rightFootX.t - m.leftFootX.t) * memory.m_PivotWeight);
        correction = float4(correction.x * f, 0.0f, correction.z * f, correction.w) * d.s;
        d.t = d.t + QuatRotate(d.q, correction);
        // Written back as velocity so that AvatarApplyRootMotion, if run later, picks up the
        // correction.
        MotionOutput::SetVelocityFromDelta(m, d);
    }
    float w = 0.5f;
    // The pivot leans to the slower foot: speeds 1 left and 3 right give 0.25, a quarter of the
    // way from left to right. With a horizontalPivotWeight of 0.5 that becomes 0.375; with 0 it
    // stays at 0.5.
    if (sl + sr > 0.0f)
        w = std::fmin(std::fmax(sl / (sl + sr), 0.0f), 1.0f);
    memory.m_PivotWeight = (w - 0.5f) * m.horizontalPivotWeight + 0.5f;
    const float4 g0 = p.m_GoalArray[0].m_X.t, g1 = p.m_GoalArray[1].m_X.t;
    memory.m_Pivot = g0 + (g1 - g0) * memory.m_PivotWeight;
    // Only this copy is scaled. The motion output stays unscaled because AvatarApplyRootMotion
    // applies the human scale itself.
    xform scaled = d;
    scaled.t = scaled.t * AvatarEvalHumanScale(c);
    workspace.m_NewAvatarX = XFormMul(memory.m_AvatarX, scaled);
}

// Adds the frame's delta to the stored placement, so each call moves the avatar once more. Generic
// avatars move too, without the human scale.
void AvatarApplyRootMotion(const AvatarConstant& c, const AvatarInput&, AvatarOutput& output, AvatarMemory& memory)
{
    if (!output.m_MotionOutput)
        return;
    xform d = MotionOutput::DeltaX(*output.m_MotionOutput);
    if (AvatarHasHuman(c))
        d.t = d.t * c.m_Human->m_Scale;
    memory.m_AvatarX = XFormMul(memory.m_AvatarX, d);
}
} // namespace animator
