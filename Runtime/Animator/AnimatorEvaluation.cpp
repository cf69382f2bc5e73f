/*
 * Turns a playable graph's output into a pose, root motion and transform writes for one animator.
 * EvaluationJob fills the value arrays and motion and advances the avatar's root; the root motion
 * pass then moves the transform, or lets a message handler do so, and reads the result back. The
 * body and IK jobs place the human skeleton on that root, and WriteJob sends the pose to
 * transforms or world matrices. These stages share m_AvatarState and m_ControllerState, so their
 * order matters. Free functions at the top hold the maths, while SampleClip poses a single clip
 * through a separate avatar state.
 */
#include "Runtime/Animator/AnimatorEvaluationSteps.h"

#include "Runtime/Animator/Math/Float4Math.h"
#include "Runtime/Animator/Math/XFormMath.h"

#include <algorithm>
#include <cmath>

namespace animator
{
namespace
{
// A zero quaternion has no direction and would divide by zero, so it becomes the identity.
float4 AnimatorEvalNormalized(const float4& q)
{
    const float length = std::sqrt(Dot4(q, q));
    if (length == 0.0f)
        return QuatIdentity();
    return q * (1.0f / length);
}
} // namespace

// Velocities come in the root's frame. Linear motion is scaled by the root's scale and the human
// scale, then turned by the root rotation; angular velocity is only turned. The rotation delta
// stays in the root's frame, because EvaluationJob multiplies it on the right of the root
// rotation. With an identity root, unit scales, velocity (0, 0, 2) and step 0.5, the position
// delta is (0, 0, 1).
AnimatorRootMotionResults ComputeAnimatorRootMotionResults(const float4& rootRotation, const float4& rootScale,
                                                           float humanScale, float step, const float4& velocity,
                                                           const float4& angularVelocity)
{
    AnimatorRootMotionResults results;
    const float4 scale{rootScale.x, rootScale.y, rootScale.z, 0.0f};
    const float4 linear{velocity.x, velocity.y, velocity.z, 0.0f};
    const float4 angular{angularVelocity.x, angularVelocity.y, angularVelocity.z, 0.0f};
    results.deltaPosition = QuatRotate(rootRotation, scale * (linear * step) * humanScale);
    results.deltaRotation = AnimatorEvalNormalized(RotationVectorToQuat(angular * step));
    results.velocity = QuatRotate(rootRotation, scale * linear * humanScale);
    results.angularVelocity = QuatRotate(rootRotation, angular);
    results.deltaPosition.w = results.velocity.w = results.angularVelocity.w = 0.0f;
    return results;
}

bool ComputeAnimatorMatchWindow(float normalizedTime, float requestedStart, float requestedTarget, bool loops,
                                float& start, float& target)
{
    const float loopsDone = std::floor(normalizedTime);
    const float fraction = normalizedTime - loopsDone;
    start = loopsDone + requestedStart;
    target = loopsDone + requestedTarget;
    if (requestedStart < fraction)
    {
        if (requestedTarget > fraction)
            start = loopsDone + fraction;
        else
        {
            start += 1.0f;
            target += 1.0f;
        }
    }
    return loops || target >= start;
}

// Gives the share of the remaining correction to apply this step. The step is first converted to
// normalized time: with a step of 0.1, a state length of 2, current time 0.5 and target 0.6, it
// covers 0.05 of the remaining 0.1, so the result is 0.5. As the remainder shrinks the share
// grows, and it reaches 1 at or past the target.
float ComputeAnimatorMatchProgress(float deltaTime, float stateLength, float currentTime, float targetTime,
                                   bool completeNow)
{
    if (completeNow)
        return 1.0f;
    const float remaining = std::max(targetTime - currentTime, 0.0f);
    if (remaining == 0.0f)
        return 1.0f;
    // A zero state length would divide by zero, so the step is then taken as normalized time
    // directly.
    const float length = stateLength != 0.0f ? stateLength : 1.0f;
    return std::clamp((deltaTime / length) / remaining, 0.0f, 1.0f);
}

// Finds the extra motion, in the predicted root's frame, that brings the body part towards the
// match pose. With an identity root, match position (0, 0, 3), part position (0, 0, 1) and human
// scale 2, the full move is 1 along z; progress 0.5 with weight 1 leaves 0.5.
xform ComputeAnimatorMatchCorrection(const AnimatorMatchCorrectionInput& input)
{
    const xform& root = input.predictedRoot;
    const float4 offset = input.matchPosition - root.t;
    float4 local = QuatRotate(QuatConj(AnimatorEvalNormalized(root.q)), {offset.x, offset.y, offset.z, 0.0f});
    local = {local.x / root.s.x, local.y / root.s.y, local.z / root.s.z, 0.0f};
    const float h = input.humanScale != 0.0f ? input.humanScale : 1.0f;
    // Dividing by the human scale cancels the multiplication that ComputeAnimatorRootMotionResults
    // applies to the corrected velocity later.
    const float4 move = (local - input.partPosition) * (1.0f / h);
    const float p = input.progress;
    xform correction;
    correction.t = {move.x * p * input.positionWeights.x, move.y * p * input.positionWeights.y,
                    move.z * p * input.positionWeights.z, 0.0f};
    // The rotation that, multiplied on the right of the part's rotation, gives the match rotation.
    float4 towards =
        QuatMul(QuatConj(AnimatorEvalNormalized(input.partRotation)), AnimatorEvalNormalized(input.matchRotation));
    // The shorter arc.
    if (towards.w < 0.0f)
        towards = -towards;
    // Blends from the identity by progress times weight: 0.5 and 0.5 give a quarter. A linear
    // blend changes the quaternion's length, hence the normalizing on the next line.
    const float k = p * input.rotationWeight;
    correction.q = AnimatorEvalNormalized(QuatIdentity() * (1.0f - k) + towards * k);
    return correction;
}

// Folds the correction into the velocities, so that the later root motion step carries it without
// a separate path. The velocities become a delta over the step, are composed with the correction
// and divided by the step again. With velocity 2 along z, step 0.5 and a correction of 0.2 along
// z, the delta 1 becomes 1.2 and the velocity 2.4.
void ApplyAnimatorMatchCorrection(const xform& correction, float step, float4& velocity, float4& angularVelocity)
{
    xform delta;
    delta.t = {velocity.x * step, velocity.y * step, velocity.z * step, 0.0f};
    delta.q =
        RotationVectorToQuat({angularVelocity.x * step, angularVelocity.y * step, angularVelocity.z * step, 0.0f});
    const xform composed = XFormMulNoScale(delta, correction);
    // A delta over no time cannot be expressed as a velocity, so both velocities become zero and
    // the correction has no effect on them.
    if (step == 0.0f)
    {
        velocity = {0.0f, 0.0f, 0.0f, 0.0f};
        angularVelocity = {0.0f, 0.0f, 0.0f, 0.0f};
        return;
    }
    const float inverse = 1.0f / step;
    velocity = {composed.t.x * inverse, composed.t.y * inverse, composed.t.z * inverse, 0.0f};
    angularVelocity = QuatToRotationVector(composed.q) * inverse;
    angularVelocity.w = 0.0f;
}

// Builds a column-major matrix: each scaled axis, turned by the rotation, fills one column, and
// the translation sits in elements 12 to 14.
AnimatorMatrix AnimatorMatrixFromXForm(const xform& x)
{
    const float4 q = AnimatorEvalNormalized(x.q);
    const float4 axes[3] = {QuatRotate(q, {x.s.x, 0.0f, 0.0f, 0.0f}), QuatRotate(q, {0.0f, x.s.y, 0.0f, 0.0f}),
                            QuatRotate(q, {0.0f, 0.0f, x.s.z, 0.0f})};
    AnimatorMatrix m{};
    for (int c = 0; c < 3; ++c)
    {
        m.m[c * 4 + 0] = axes[c].x;
        m.m[c * 4 + 1] = axes[c].y;
        m.m[c * 4 + 2] = axes[c].z;
    }
    m.m[12] = x.t.x;
    m.m[13] = x.t.y;
    m.m[14] = x.t.z;
    m.m[15] = 1.0f;
    return m;
}

// Computes a times b for column vectors, so b is applied first. The result is a separate matrix,
// so the inputs are not overwritten while they are still being read.
AnimatorMatrix AnimatorMatrixMultiply(const AnimatorMatrix& a, const AnimatorMatrix& b)
{
    AnimatorMatrix r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[k * 4 + row] * b.m[c * 4 + k];
            r.m[c * 4 + row] = sum;
        }
    return r;
}

// Expresses the child in the parent's space as inverse(parent) times child. A parent with scale 2
// at x = 4 and a child at x = 10 give x = 0.5 * 10 - 2 = 3.
AnimatorMatrix AnimatorRelativeMatrix(const AnimatorMatrix& parent, const AnimatorMatrix& child)
{
    const float* p = parent.m;
    // Cofactors of the 3x3 part (column-major a(row, col) = p[col * 4 + row]).
    auto a = [p](int row, int col) { return p[col * 4 + row]; };
    const float c00 = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
    const float c01 = a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2);
    const float c02 = a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0);
    const float det = a(0, 0) * c00 + a(0, 1) * c01 + a(0, 2) * c02;
    AnimatorMatrix identity{};
    identity.m[0] = identity.m[5] = identity.m[10] = identity.m[15] = 1.0f;
    // A parent flattened by a scale near zero has no usable inverse; the result is then the
    // identity, whatever the child is.
    if (std::fabs(det) < 1e-6f)
        return identity;
    const float inv = 1.0f / det;
    float i3[3][3];
    i3[0][0] = c00 * inv;
    i3[1][0] = c01 * inv;
    i3[2][0] = c02 * inv;
    i3[0][1] = (a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2)) * inv;
    i3[1][1] = (a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0)) * inv;
    i3[2][1] = (a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1)) * inv;
    i3[0][2] = (a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1)) * inv;
    i3[1][2] = (a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2)) * inv;
    i3[2][2] = (a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)) * inv;
    AnimatorMatrix inverse{};
    for (int row = 0; row < 3; ++row)
    {
        // The inverse translation is the negated parent translation taken through the inverse 3x3
        // part.
        float t = 0.0f;
        for (int col = 0; col < 3; ++col)
        {
            inverse.m[col * 4 + row] = i3[row][col];
            t -= i3[row][col] * p[12 + col];
        }
        inverse.m[12 + row] = t;
    }
    inverse.m[15] = 1.0f;
    return AnimatorMatrixMultiply(inverse, child);
}

// Splits an affine matrix into translation, rotation and scale. Column lengths become the scale,
// and the columns, made perpendicular one after another, become the rotation. Shear has no place
// in an xform and is lost.
xform DecomposeAnimatorMatrix(const AnimatorMatrix& matrix)
{
    float4 axes[3];
    float lengths[3];
    const float4 unit[3] = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
    for (int c = 0; c < 3; ++c)
    {
        float4 v{matrix.m[c * 4], matrix.m[c * 4 + 1], matrix.m[c * 4 + 2], 0.0f};
        // The length is taken before the projections are removed, so the scale is that of the
        // original column and not of its perpendicular remainder.
        lengths[c] = Length3(v);
        for (int k = 0; k < c; ++k)
            v = v - axes[k] * Dot3(v, axes[k]);
        const float l = Length3(v);
        // A column that is zero, or lies along an earlier axis, has no direction left; the
        // matching unit axis stands in and avoids a division by nearly zero.
        axes[c] = l < 1e-6f ? unit[c] : v * (1.0f / l);
    }
    // A reflected basis keeps a proper rotation; the flip goes to the scale.
    if (Dot3(Cross3(axes[0], axes[1]), axes[2]) < 0.0f)
    {
        // Columns (-1, 0, 0), (0, 1, 0), (0, 0, 1) have a negative determinant. Flipping the third
        // gives a half turn about y, and the scale becomes (1, 1, -1), which together reproduce
        // the mirror along x.
        axes[2] = -axes[2];
        lengths[2] = -lengths[2];
    }
    const float m00 = axes[0].x, m10 = axes[0].y, m20 = axes[0].z;
    const float m01 = axes[1].x, m11 = axes[1].y, m21 = axes[1].z;
    const float m02 = axes[2].x, m12 = axes[2].y, m22 = axes[2].z;
    float4 q;
    // The branches choose the largest quaternion component to divide by, which keeps the square
    // root and the divisor away from zero. For the identity the trace is 3, so s is 0.25 and w is
    // 1.
    const float trace = m00 + m11 + m22;
    if (trace > 0.0f)
    {
        const float s = 0.5f / std::sqrt(trace + 1.0f);
        q = {(m21 - m12) * s, (m02 - m20) * s, (m10 - m01) * s, 0.25f / s};
    }
    else if (m00 > m11 && m00 > m22)
    {
        const float s = 2.0f * std::sqrt(1.0f + m00 - m11 - m22);
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    }
    else if (m11 > m22)
    {
        const float s = 2.0f * std::sqrt(1.0f + m11 - m00 - m22);
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    }
    else
    {
        const float s = 2.0f * std::sqrt(1.0f + m22 - m00 - m11);
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    xform result;
    result.t = {matrix.m[12], matrix.m[13], matrix.m[14], 0.0f};
    result.q = AnimatorEvalNormalized(q);
    result.s = {lengths[0], lengths[1], lengths[2], 1.0f};
    return result;
}
} // namespace animator

// ---- The Animator's evaluation, root motion, target matching and jobs -----

#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AnimatorFrameUpdate.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/Avatar/AvatarEvaluation.h"
#include "Runtime/Animator/Evaluation/ClipSampling.h"
#include "Runtime/Animator/Evaluation/ClipValues.h"
#include "Runtime/Animator/Playables/AnimationClipPlayable.h"
#include "Runtime/Animator/Playables/AnimationPoseSnapshotPlayable.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Binding/ControllerBindingSet.h"
#include "Runtime/Animator/Controller/ControllerConstant.h"
#include "Runtime/Animator/Controller/RuntimeAnimatorController.h"
#include "Runtime/Animator/Human/HumanPose.h"
#include "Runtime/Animator/Human/HumanSetup.h"
#include "Runtime/Animator/StateMachine/ControllerRecords.h"
#include "Runtime/Animator/Evaluation/AvatarRecords.h"
#include "Runtime/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Binding/AvatarTransformBindings.h"
#include "Runtime/Animation/Binding/ControllerBoundTargets.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/RootMotionRecord.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <vector>

using namespace animator;

namespace
{
float4 AnimatorEvalToFloat4(const Vector3f& v)
{
    return {v.x, v.y, v.z, 0.0f};
}
float4 AnimatorEvalToFloat4(const Quaternionf& q)
{
    return {q.x, q.y, q.z, q.w};
}
Vector3f AnimatorEvalToVector(const float4& v)
{
    return Vector3f(v.x, v.y, v.z);
}
Quaternionf AnimatorEvalToQuaternion(const float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}
// Returns a unit rotation in each case: an unbound state, one without memory or one holding a zero
// quaternion gives the identity. Callers can therefore multiply by it or write it to a transform
// without checking.
Quaternionf AnimatorEvalRootRotation(const AnimatorAvatarState& state)
{
    if (!state.bound)
        return Quaternionf::identity();
    if (!state.memory)
        return Quaternionf::identity();
    const Quaternionf q = AnimatorEvalToQuaternion(state.memory->m_AvatarX.q);
    const float m = Magnitude(q);
    return m > 0.0f ? q / m : Quaternionf::identity();
}
Vector3f AnimatorEvalRootPosition(const AnimatorAvatarState& state)
{
    return state.bound && state.memory ? AnimatorEvalToVector(state.memory->m_AvatarX.t) : Vector3f(0.0f, 0.0f, 0.0f);
}
// Recording at a negative speed counts as playback too. The root is then placed from the avatar's
// stored pose, with no move messages and no built-in root motion.
bool AnimatorEvalPlaybackDriven(int recorderMode, float speed)
{
    return recorderMode == Animator::kRecorderPlayback || (recorderMode == Animator::kRecorderRecord && speed < 0.0f);
}
// Must choose in the same order as EvaluationJob, which evaluates into the avatar output's array
// if there is one and into the controller's otherwise; a different order would read values the
// evaluation did not write.
const ValueArray* AnimatorEvalValues(const AnimatorAvatarState& avatar, const AnimatorControllerState& controller)
{
    if (avatar.output && avatar.output->m_ValueArray)
        return avatar.output->m_ValueArray;
    return controller.values;
}
// Without a transform hierarchy: every node's local transform from its
// bound values where the bindings drive it and from the pose otherwise (the
// generic root from the workspace root), then the world matrices the
// skinning reads.
void AnimatorEvalComputeWorldMatrices(AnimatorAvatarState& state, const AnimatorControllerState& controller,
                                      const ValueArray* values)
{
    const AvatarConstant* constant = state.constant;
    SkeletonMatrixArray* matrices = state.worldMatrices;
    if (!matrices || !constant || constant->m_AvatarSkeleton.IsNull() || constant->m_DefaultPose.IsNull())
        return;
    const Skeleton& skeleton = *constant->m_AvatarSkeleton;
    const bool human = AvatarHasHuman(*constant);
    const SkeletonPose* base = human && state.output && state.output->m_SkeletonPose ? state.output->m_SkeletonPose
                                                                                     : constant->m_DefaultPose.Get();
    // The skeleton, the pose and the matrices may differ in length, so the walk stops at the
    // shortest of the three.
    const uint32_t count = std::min({skeleton.m_Count, base->m_Count, matrices->m_Count});
    const BoundSetWorkspace* bound = controller.genericBindings ? controller.genericBindings->workspace : nullptr;
    std::vector<xform> global(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        xform local = base->m_X[i];
        if (i == 0 && !human && state.memory)
            local = state.memory->m_AvatarX;
        else if (bound && values && bound->nodeValueIndices && i < bound->nodeCount)
        {
            // Three indices per node: position, rotation, scale. Node 4 uses entries 12, 13 and
            // 14. A negative index means no bound value, and that part keeps the base pose; the
            // upper checks keep each index inside its value array.
            const int32_t* lanes = bound->nodeValueIndices + size_t(i) * 3;
            if (lanes[0] >= 0 && uint32_t(lanes[0]) < values->m_PositionCount)
                local.t = values->m_PositionValues[lanes[0]];
            if (lanes[1] >= 0 && uint32_t(lanes[1]) < values->m_QuaternionCount)
                local.q = values->m_QuaternionValues[lanes[1]];
            if (lanes[2] >= 0 && uint32_t(lanes[2]) < values->m_ScaleCount)
                local.s = values->m_ScaleValues[lanes[2]];
        }
        const int32_t parent = skeleton.m_Node[i].m_ParentId;
        // One pass is enough because a parent's global transform is computed before its
        // children's. A node whose parent index is negative or not smaller than its own is treated
        // as a root.
        global[i] = parent >= 0 && uint32_t(parent) < i ? XFormMul(global[size_t(parent)], local) : local;
        const AnimatorMatrix m = AnimatorMatrixFromXForm(global[i]);
        for (int c = 0; c < 4; ++c)
            matrices->m_Data[i].c[c] = {m.m[c * 4], m.m[c * 4 + 1], m.m[c * 4 + 2], m.m[c * 4 + 3]};
    }
    // GetGlobalSkeletonPose hands out these matrices while this is set and otherwise builds the
    // default pose, so it must not be set before the loop has filled them.
    state.matricesValid = true;

    // The exposed transforms hang under the avatar root (node 0): each
    // takes its node's pose relative to the root's.
    const AvatarTransformBindings* binding = state.skeletonBinding;
    if (binding == nullptr || count == 0)
        return;
    const AnimatorMatrix rootMatrix = AnimatorMatrixFromXForm(global[0]);
    for (uint32_t e = 0; e < binding->exposedCount; ++e)
    {
        const ExposedTransform& exposed = binding->exposedTransforms[e];
        const int32_t node = exposed.skinRootIndex;
        if (exposed.transform == nullptr || node < 0 || uint32_t(node) >= count)
            continue;
        // An exposed transform may stand for a node deep in the skeleton, so its local pose comes
        // from the two global matrices and not from the node's own local transform.
        const xform local =
            DecomposeAnimatorMatrix(AnimatorRelativeMatrix(rootMatrix, AnimatorMatrixFromXForm(global[size_t(node)])));
        Transform& transform = *exposed.transform;
        transform.SetLocalPositionWithoutNotification(AnimatorEvalToVector(local.t));
        transform.SetLocalRotationWithoutNotification(AnimatorEvalToQuaternion(local.q));
        // Scale is written only where a curve is bound to the node's scale lane; other exposed
        // transforms keep the scale they have.
        const bool scaleBound = bound && bound->nodeValueIndices && uint32_t(node) < bound->nodeCount &&
                                bound->nodeValueIndices[size_t(node) * 3 + 2] >= 0;
        if (scaleBound)
            transform.SetLocalScaleWithoutNotification(AnimatorEvalToVector(local.s));
    }
}
} // namespace

// Evaluates the playable graph into the avatar's output, then turns the resulting motion into this
// frame's deltas, velocities and new root pose. The motion fields are cleared first, so an early
// return or an avatar without root motion leaves zero motion and not last frame's.
void Animator::EvaluationJob(Animator* animator)
{
    Animator& self = *animator;
    AnimatorAvatarState& state = self.m_AvatarState;
    self.m_FastMotionPending = false;
    self.m_DeltaPosition = Vector3f(0.0f, 0.0f, 0.0f);
    self.m_DeltaRotation = Quaternionf::identity();
    self.m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    self.m_AngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    if (!state.bound || !state.input || !state.output)
        return;

    // Whether a state of the last controller update wants IK on the feet.
    const ControllerWorkspace* scratch = self.m_ControllerPlayable ? self.m_ControllerPlayable->GetScratch() : nullptr;
    state.input->m_IKOnFeet = scratch != nullptr && scratch->m_IKOnFeet;

    // The animator's own controller playable is preferred; the source playable is evaluated only
    // when there is none.
    AnimationPlayable* root = self.m_ControllerPlayable ? self.m_ControllerPlayable : self.m_SourcePlayable;
    const AnimatorEvaluationContext& context = self.m_EvaluationContext;
    if (root && context.m_ValueConstant)
    {
        AnimationPlayableOutput output;
        output.m_ValueArray = state.output->m_ValueArray ? state.output->m_ValueArray : self.m_ControllerState.values;
        output.m_ValueArrayMask = EvaluationMaskFor(state, *context.m_ValueConstant);
        output.m_MotionOutput = state.output->m_MotionOutput;
        output.m_HumanPose = state.output->m_HumanPose;
        // Without a base pose in the output when layers may move the mass centre;
        // BodyPassUsesMassCenter tests the same input flag for the body pass.
        output.m_HumanPoseBase = state.input->m_LayersAffectMassCenter ? nullptr : state.output->m_HumanPoseBase;
        AnimationPlayableEvaluationInput input;
        input.m_DeltaTime = state.input->m_DeltaTime;
        // A negative body part index would not be a valid target, so it is raised to 0.
        input.m_TargetIndex = std::max(state.input->m_TargetIndex, 0);
        input.m_TargetTime = state.input->m_TargetNormalizedTime;
        // The clips' root motion comes out as velocities over their own
        // step: not divided by the step again.
        input.m_VelocityGiven = true;
        if (output.m_ValueArray && output.m_ValueArrayMask)
        {
            // The preparation walk clears the nodes' inputs-changed flags,
            // points the controller's layers at their body masks and takes
            // the pending pose captures. Every change that undoes the first
            // two (a connection, a flag set, a rebuilt controller graph)
            // moves the director's graph version: with the version as at
            // this root's last walk and no capture pending anywhere, the
            // walk would change nothing.
            const uint32_t version = DirectorManager::GetGraphVersion();
            if (state.preparedRoot != root || state.preparedGraphVersion != version ||
                AnimationPoseSnapshotPlayable::GetPendingCaptureCount() != 0)
            {
                root->PrepareEvaluation(context, output);
                state.preparedRoot = root;
                state.preparedGraphVersion = version;
            }
            // The output is reused between evaluations, so it has to be cleared before the graph
            // writes to it and finished only after the graph is done.
            ClearOutput(context, output);
            root->Evaluate(context, input, output);
            FinishOutput(context, input, output);
        }
    }

    const AvatarConstant* constant = state.constant;
    const bool human = constant && AvatarHasHuman(*constant);
    if (human && state.memory && state.workspace)
        AvatarFeetPivot(*constant, *state.input, *state.memory, *state.workspace, *state.output);

    MotionOutput* motion = state.output->m_MotionOutput;
    // Curves bound to the root's position or rotation give a generic avatar root motion even
    // without a root motion bone; negative indices mean unbound.
    const bool rootCurves =
        self.m_ControllerState.genericBindings && (self.m_ControllerState.genericBindings->rootPositionIndex >= 0 ||
                                                   self.m_ControllerState.genericBindings->rootRotationIndex >= 0);
    const bool generic = !human && constant && (constant->m_RootMotionBoneIndex != -1 || rootCurves);
    if (motion && state.memory && (human || generic))
    {
        const float h = human ? constant->m_Human->m_Scale : 1.0f;
        if (human)
        {
            // The target pose is scaled in place, so this must happen once per evaluation, before
            // both StepTargetMatching and the target position below read it.
            motion->targetX.t = motion->targetX.t * h;
            // Target matching changes the motion's velocities, so it has to run before the root
            // motion results are computed from them.
            self.StepTargetMatching();
        }
        // A request to complete at once lasts for a single evaluation; left set, it would also
        // finish the next match immediately.
        self.m_MatchCompleteNow = false;
        const Quaternionf r = AnimatorEvalRootRotation(state);
        xform& rootX = state.memory->m_AvatarX;
        const float4 scale = rootX.s;
        // The clips' velocities are over their own time, which runs at the
        // animator's speed.
        const float pace = std::fabs(self.m_Speed);
        // The absolute speed is used, so a negative speed does not reverse the velocities here.
        const AnimatorRootMotionResults results =
            ComputeAnimatorRootMotionResults(AnimatorEvalToFloat4(r), scale, h, motion->deltaTime,
                                             pace * motion->velocity, pace * motion->angularVelocity);
        self.m_DeltaPosition = AnimatorEvalToVector(results.deltaPosition);
        self.m_DeltaRotation = AnimatorEvalToQuaternion(results.deltaRotation);
        self.m_Velocity = AnimatorEvalToVector(results.velocity);
        self.m_AngularVelocity = AnimatorEvalToVector(results.angularVelocity);
        // The root moves on by this evaluation's motion.
        rootX.t = rootX.t + AnimatorEvalToFloat4(self.m_DeltaPosition);
        // The delta is in the root's frame, so it goes on the right. Normalizing each time keeps
        // rounding from building up over many frames.
        rootX.q = AnimatorEvalToFloat4(Normalize(r * self.m_DeltaRotation));
        const Vector3f rootPosition = AnimatorEvalToVector(rootX.t);
        if (human)
        {
            const Quaternionf stored = AnimatorEvalToQuaternion(rootX.q);
            const Vector3f s(rootX.s.x, rootX.s.y, rootX.s.z);
            const Vector3f target(motion->targetX.t.x, motion->targetX.t.y, motion->targetX.t.z);
            // Uses the root after it has moved, so the reported target and pivot agree with the
            // root pose this evaluation leaves behind.
            self.m_TargetPosition = rootPosition + RotateVectorByQuat(stored, Scale(s, target));
            self.m_TargetRotation = Normalize(stored * AnimatorEvalToQuaternion(motion->targetX.q));
            const float4 pivot = state.memory ? state.memory->m_Pivot : float4{};
            self.m_PivotPosition = rootPosition + RotateVectorByQuat(stored, Scale(s, AnimatorEvalToVector(pivot)) * h);
        }
    }

    // Only clips with events add to the list: before any clip has had one
    // the walk finds nothing.
    if (self.m_SourcePlayable && AnimationClip::AnyClipHadEvents())
        self.m_SourcePlayable->CollectAnimationEvents(1.0f, self.m_PendingEvents);
}

// Advances an active match by one evaluation. It predicts where the root will be after this step,
// compares the body part with the match pose there and writes the correction into the motion's
// velocities. EvaluationJob must have scaled the target pose beforehand and reads the velocities
// afterwards.
void Animator::StepTargetMatching()
{
    AnimatorControllerPlayable* own = m_ControllerPlayable;
    if (IsMatchingTarget() && own)
    {
        // The match belongs to the state that was playing when it began. A transition on layer 0,
        // or a different current state, makes the rest of the correction apply at once, since the
        // target time no longer has a meaning.
        if (own->IsInTransition(0))
            m_MatchCompleteNow = true;
        else
        {
            AnimatorStateInfo info;
            if (own->GetAnimatorStateInfo(0, 0, info) && info.m_Name != m_MatchStateID &&
                info.m_Path != m_MatchStateID && info.m_FullPath != m_MatchStateID)
                m_MatchCompleteNow = true;
        }
    }
    AnimatorAvatarState& state = m_AvatarState;
    MotionOutput* motion = state.output ? state.output->m_MotionOutput : nullptr;
    if (!state.bound || !IsMatchingTarget() || !motion || !own || !state.memory || !state.input)
        return;
    const float h = state.constant && AvatarHasHuman(*state.constant) ? state.constant->m_Human->m_Scale : 1.0f;
    xform root;
    root.t = state.memory->m_AvatarX.t;
    root.q = AnimatorEvalToFloat4(AnimatorEvalRootRotation(state));
    root.s = state.memory->m_AvatarX.s;
    xform delta = MotionOutput::DeltaX(*motion);
    delta.t = delta.t * h;
    // The stored root has not yet taken this step's motion, so the delta, brought to the avatar's
    // size, is added here. The correction then covers only what the animation itself would miss.
    const xform predicted = XFormMul(root, delta);

    // Without state information the match runs as if at time 0 of a state one second long.
    float a = 0.0f, length = 1.0f;
    AnimatorStateInfo info;
    if (own->GetLayerCount() > 0 && own->GetAnimatorStateInfo(0, 0, info))
    {
        a = info.m_NormalizedTime;
        length = info.m_Length;
    }
    // The window has not opened yet: the motion stays as it is and the match remains pending.
    if (a < m_MatchStartTime)
        return;
    const float p = ComputeAnimatorMatchProgress(state.input->m_DeltaTime, length, a,
                                                 state.input->m_TargetNormalizedTime, m_MatchCompleteNow);
    AnimatorMatchCorrectionInput input;
    input.predictedRoot = predicted;
    input.matchPosition = AnimatorEvalToFloat4(m_MatchPosition);
    input.matchRotation = AnimatorEvalToFloat4(m_MatchRotation);
    // Where the body part is: predicted at the target time, or, finishing
    // now, where the pose has it this frame.
    const int32_t part = state.input->m_TargetIndex;
    if (!m_MatchCompleteNow)
    {
        input.partPosition = motion->targetX.t;
        input.partRotation = motion->targetX.q;
    }
    else if (const HumanPose* pose = state.output->m_HumanPose)
    {
        // Part 1 is the body's root and parts 2 to 5 are the four goals, so part 4 reads goal
        // index 2. Another index leaves the input's part pose untouched.
        if (part == 1)
        {
            input.partPosition = pose->m_RootX.t;
            input.partRotation = pose->m_RootX.q;
        }
        else if (part >= 2 && part <= 5)
        {
            input.partPosition = pose->m_GoalArray[size_t(part - 2)].m_X.t;
            input.partRotation = pose->m_GoalArray[size_t(part - 2)].m_X.q;
        }
    }
    // A goal's rotation is matched in its bone's frame.
    if (part >= 2 && part <= 5)
        input.partRotation = QuatMul(input.partRotation, GetAxisConversionRotation(part - 2));
    input.positionWeights = AnimatorEvalToFloat4(m_MatchPositionWeights);
    input.rotationWeight = m_MatchRotationWeight;
    input.humanScale = h;
    input.progress = p;
    ApplyAnimatorMatchCorrection(ComputeAnimatorMatchCorrection(input), motion->deltaTime, motion->velocity,
                                 motion->angularVelocity);
    // At full progress nothing is left to correct, so the match ends with the same idle values
    // that InterruptMatchTarget writes.
    if (p >= 1.0f)
    {
        m_MatchStartTime = -1.0f;
        m_MatchStateID = -1;
    }
}

// Starts a match for the current state of layer 0 and stores what StepTargetMatching needs. The
// call does nothing while another match is active, during a transition, when the animator is
// unbound or when the window cannot be reached. A second call therefore does not replace a running
// match; that has to be interrupted first.
void Animator::MatchTarget(const Vector3f& matchPosition, const Quaternionf& matchRotation, int targetBodyPart,
                           const Vector3f& positionWeights, float rotationWeight, float startNormalizedTime,
                           float targetNormalizedTime)
{
    AnimatorControllerPlayable* own = m_ControllerPlayable;
    if (targetBodyPart > 5 || IsMatchingTarget() || !IsBound() || !own || own->IsInTransition(0))
        return;
    AnimatorStateInfo info;
    if (!m_SourcePlayable || !own->GetAnimatorStateInfo(0, 0, info))
        return;
    float start = 0.0f, target = 0.0f;
    if (!ComputeAnimatorMatchWindow(info.m_NormalizedTime, startNormalizedTime, targetNormalizedTime, info.m_Loop,
                                    start, target))
        return;
    m_MatchPositionWeights = positionWeights;
    m_MatchRotationWeight = rotationWeight;
    m_MatchStartTime = start;
    // The full path identifies the state, and StepTargetMatching finishes the match as soon as a
    // different state plays.
    m_MatchStateID = int32_t(info.m_FullPath);
    m_MatchPosition = matchPosition;
    // A zero quaternion, as a default-constructed argument may be, is not a rotation and is
    // replaced by the identity.
    m_MatchRotation = SqrMagnitude(matchRotation) == 0.0f ? Quaternionf::identity() : matchRotation;
    if (m_AvatarState.input)
    {
        m_AvatarState.input->m_TargetIndex = targetBodyPart;
        // A window that wraps ends in the following loop: at time 2.5 a request of 0.8 to 0.2
        // gives start 2.8 and target 2.2, which is stored as 3.2.
        m_AvatarState.input->m_TargetNormalizedTime = start > target ? target + 1.0f : target;
    }
}

// Completing only sets a flag; the next evaluation applies the remaining correction in a single
// step and then ends the match. Otherwise the match is dropped here and the root stays where the
// partial correction has brought it.
void Animator::InterruptMatchTarget(bool complete)
{
    if (complete)
        m_MatchCompleteNow = true;
    else
    {
        m_MatchStartTime = -1.0f;
        m_MatchStateID = -1;
    }
}

// Moves the transform by the evaluated root motion, unless a message handler takes that over, and
// then copies the transform's pose back into the avatar. Must follow EvaluationJob, which produces
// the motion and the root pose used here.
void Animator::RootMotionPass()
{
    // ApplyBuiltinRootMotion does nothing unless this flag is set. It is raised before the
    // messages go out, so a handler can call that method itself, and cleared at the end.
    m_Flags |= kRootMotionPass;
    Transform& transform = GetComponent<Transform>();
    AnimatorControllerState& controller = m_ControllerState;
    const ValueArray* values = AnimatorEvalValues(m_AvatarState, controller);
    // Shared by the playback and the live path. Both call it after the root pose is set, so curves
    // bound to the root override the pose.
    auto writeRootValues = [&]
    {
        if (controller.genericBindings && values &&
            RootHasValuesToWrite(*controller.genericBindings, m_ApplyRootMotion))
            WriteRootTransformValues(*controller.genericBindings, *values, transform, m_ApplyRootMotion);
    };
    if (AnimatorEvalPlaybackDriven(m_RecorderMode, m_Speed))
    {
        // In playback the stored root pose is authoritative: it is written to the transform, and
        // the transform is not read back.
        if (m_ApplyRootMotion)
            transform.SetPositionAndRotationSafe(AnimatorEvalRootPosition(m_AvatarState),
                                                 AnimatorEvalRootRotation(m_AvatarState));
        writeRootValues();
    }
    else
    {
        bool handled = false;
        Quelt::GameObject& go = GetGameObject();
        if (go.WillHandleMessage(kAnimatorMove))
        {
            go.SendMessage(kAnimatorMove);
            handled = true;
        }
        // The message above may have run code that unbinds the animator, so the binding is tested
        // again here, during the dispatch and once more before the built-in motion.
        if (IsBound() && !m_FlatFrame)
        {
            AnimatorDeferDestructionScope defer;
            handled |= DispatchAnimatorStateMessages(GetControllerPlayables(), 8, [this] { return IsBound(); });
        }
        // A handler that took the move message or a state message is responsible for the root;
        // applying the built-in motion as well would move it twice.
        if (!handled && IsBound())
        {
            if (m_ApplyRootMotion)
                ApplyBuiltinRootMotion();
            writeRootValues();
        }
        // Runs whether or not a handler moved the object, so the next evaluation starts from where
        // the transform really is.
        KeepRootInAvatar(transform);
    }
    m_Flags &= ~uint32_t(kRootMotionPass);
}

// Copies the world position and rotation only; the avatar root's scale is left as it was.
// EvaluationJob adds the next delta to this pose.
void Animator::KeepRootInAvatar(const Transform& transform)
{
    if (IsBound() && m_AvatarState.memory)
    {
        m_AvatarState.memory->m_AvatarX.t = AnimatorEvalToFloat4(transform.GetPosition());
        m_AvatarState.memory->m_AvatarX.q = AnimatorEvalToFloat4(transform.GetRotation());
    }
}

// Does the parts of the root motion pass that need no messages and no change notice. False means
// that nothing was done and the full pass is still needed; after true, FinishRootPass has to
// complete the work.
bool Animator::RootPassJob()
{
    m_RootPassInJob = false;
    m_RootWrittenInJob = false;
    // The stage of the animator's own playable only: another's may be
    // another worker's (and a list still to gather is the main thread's).
    const ControllerPlayableList& playables = m_ControllerPlayables;
    // The size is tested before the first element is read. Anything but a list holding just this
    // animator's playable is refused.
    if (!IsBound() || playables.size() != 1 || playables[0] != m_ControllerPlayable)
        return false;
    // The pass of a flat frame without root motion applied and without
    // OnAnimatorMove (the sweep's conditions): the root's values, then what
    // the avatar keeps of the root, which waits for the change notice.
    const AnimatorControllerState& controller = m_ControllerState;
    const ValueArray* values = AnimatorEvalValues(m_AvatarState, controller);
    if (controller.genericBindings && values && RootHasValuesToWrite(*controller.genericBindings, false))
    {
        WriteRootTransformValuesWithoutNotification(*controller.genericBindings, *values, GetComponent<Transform>(),
                                                    false);
        // Tells FinishRootPass that a change notice is owed for the write made here without one.
        m_RootWrittenInJob = true;
    }
    if (m_ControllerPlayable)
        m_ControllerPlayable->AdvanceActivationStage();
    m_RootPassInJob = true;
    return true;
}

// Completes RootPassJob: sends the change notice if the root was written, then copies the
// transform's pose into the avatar. The pass flag is set around both steps, as in RootMotionPass.
void Animator::FinishRootPass()
{
    m_Flags |= kRootMotionPass;
    Transform& transform = GetComponent<Transform>();
    if (m_RootWrittenInJob)
        transform.SendTransformChangedToModifiedTransforms();
    KeepRootInAvatar(transform);
    m_Flags &= ~uint32_t(kRootMotionPass);
    m_RootPassInJob = false;
}

// Loads data that the root motion pass will touch and changes nothing. Prefetching is only a hint,
// so a null address does no harm, but the memory and the playable are checked because a member of
// each is reached first.
void Animator::PrefetchRootMotionPass(const Animator* animator)
{
    __builtin_prefetch(animator->GetGameObjectPtr());
    __builtin_prefetch(animator->m_ControllerState.genericBindings);
    if (const AvatarMemory* memory = animator->m_AvatarState.memory)
        __builtin_prefetch(&memory->m_AvatarX);
    if (const AnimatorControllerPlayable* own = animator->m_ControllerPlayable)
        __builtin_prefetch(own->GetRuntimeState());
}

// Places the transform at the avatar's stored root, which EvaluationJob has already advanced. The
// position is absolute and not a delta, so a second call in the same pass does not move the object
// further.
void Animator::ApplyBuiltinRootMotion()
{
    // Has to come first, because the deltas and velocities read below may still be pending.
    ResolvePendingMotion();
    if (AnimatorEvalPlaybackDriven(m_RecorderMode, m_Speed) || !(m_Flags & kRootMotionPass))
        return;
    const AnimatorAvatarState& state = m_AvatarState;
    // Another component on the object can take the motion over by setting handled, for instance to
    // move with its own physics; the transform is then not written here.
    RootMotionRecord record;
    record.deltaPosition = m_DeltaPosition;
    record.rotation = AnimatorEvalRootRotation(state);
    record.gravityWeight = state.bound && state.output && state.output->m_MotionOutput
                               ? state.output->m_MotionOutput->gravityWeight
                               : 0.0f;
    record.handled = false;
    MessageData data;
    data.SetData(&record, kMessageParameterBuiltinRootMotion);
    GetGameObject().SendMessageAny(kAnimatorMoveBuiltin, data);
    if (record.handled)
        return;
    const ControllerBoundTargets* targets = m_ControllerState.genericBindings;
    const bool rootByCurves = targets && (targets->rootPositionIndex >= 0 || targets->rootRotationIndex >= 0);
    // When curves drive the root and there is no motion to apply, the transform is left alone, so
    // the stored root pose does not overwrite the curve values.
    if (rootByCurves && m_Velocity == Vector3f(0.0f, 0.0f, 0.0f) && m_AngularVelocity == Vector3f(0.0f, 0.0f, 0.0f))
        return;
    GetComponent<Transform>().SetPositionAndRotationSafe(AnimatorEvalRootPosition(state), record.rotation);
}

// True if the layers are allowed to affect the mass centre, or if there is at most one layer to
// consider. An animator without a controller or a controller playable also counts as such.
bool Animator::BodyPassUsesMassCenter() const
{
    if (m_AvatarState.input != nullptr && m_AvatarState.input->m_LayersAffectMassCenter)
        return true;
    const RuntimeAnimatorController* controller = m_Controller;
    const ControllerConstant* constant = m_ControllerPlayable ? m_ControllerPlayable->GetControllerConstant() : nullptr;
    // One layer has nothing to shift the mass centre against.
    return controller == nullptr || m_ControllerPlayable == nullptr || constant == nullptr ||
           constant->m_LayerCount == 1;
}

// Runs after the root motion pass and before SolveJob, which goes on from the human pose prepared
// here. If a part of the avatar state is missing, it leaves the pose untouched.
void Animator::BodyPrePassJob(Animator* animator)
{
    AnimatorAvatarState& state = animator->m_AvatarState;
    if (!state.bound || !state.constant || !state.input || !state.output || !state.memory || !state.workspace)
        return;
    // The root moved with the evaluation and the root motion pass; the body
    // pass places the human skeleton on it.
    AvatarEvaluateHumanPose(*state.constant, *state.input, *state.output, *state.memory, *state.workspace,
                            animator->BodyPassUsesMassCenter());
}

// Solves IK on the pose from BodyPrePassJob and then writes the skeleton pose. The order is fixed:
// WriteJob applies that skeleton pose to the transforms, so writing it before the solve would lose
// the IK result.
void Animator::SolveJob(Animator* animator)
{
    AnimatorAvatarState& state = animator->m_AvatarState;
    if (!state.solve || !state.bound || !state.constant || !state.input || !state.output || !state.memory ||
        !state.workspace)
        return;
    state.workspace->m_IKPass = !state.firstIKPass;
    AvatarEvaluateIK(*state.constant, *state.input, *state.output, *state.memory, *state.workspace, false);
    AvatarWriteSkeletonPose(*state.constant, *state.input, *state.output, *state.memory, *state.workspace);
}

// Tells whether WriteJob would have anything to write. Its three cases mirror that job's branches:
// world matrices without a hierarchy, bound values below the root, and a human skeleton. A new
// kind of output there needs a case here.
bool Animator::WriteJobWrites() const
{
    const AnimatorAvatarState& state = m_AvatarState;
    return !m_HasTransformHierarchy || m_ControllerState.writesBelowRoot ||
           (state.constant && AvatarHasHuman(*state.constant));
}

void Animator::WriteJob(Animator* animator)
{
    AnimatorAvatarState& state = animator->m_AvatarState;
    if (!state.write)
        return;
    // The request is used up even if the avatar turns out to be unbound, so an old request cannot
    // write a later frame's pose.
    state.write = false;
    if (!state.bound)
        return;
    const AnimatorControllerState& controller = animator->m_ControllerState;
    const ValueArray* values = AnimatorEvalValues(state, controller);
    if (animator->m_HasTransformHierarchy)
    {
        // The skeleton pose goes first and the curve values second, so a curve bound to the same
        // transform has the last word.
        if (state.constant && AvatarHasHuman(*state.constant) && state.skeletonBinding && state.output &&
            state.output->m_SkeletonPose)
            ApplySkeletonPoseToTransforms(*state.skeletonBinding, *state.output->m_SkeletonPose, true);
        // The root's values went with the root motion pass.
        if (controller.genericBindings && values)
            WriteTransformValues(*controller.genericBindings, *values, controller.boundRoot);
    }
    else
        AnimatorEvalComputeWorldMatrices(state, controller, values);
}

namespace
{
// One allocator serves both GetGlobalSkeletonPose and FreeAnimatorGlobalSkeletonPose, because a
// blob has to go back to the allocator it came from.
AnimationPlayableAllocator& AnimatorEvalPoseAllocator()
{
    static AnimationPlayableAllocator allocator;
    return allocator;
}
} // namespace

// Only for a pose returned with ownsResult set to true. The other result of GetGlobalSkeletonPose
// is the animator's own matrix array and must not be freed here.
void animator::FreeAnimatorGlobalSkeletonPose(const SkeletonMatrixArray* pose)
{
    DestroyOffsetArrayBlob(const_cast<SkeletonMatrixArray*>(pose), AnimatorEvalPoseAllocator());
}

// Returns the animator's live matrices if they are valid, with ownsResult false. Otherwise it
// builds a new array from the default pose, sets ownsResult to true, and the caller must free it.
// Null means there is no world matrix array, no skeleton or default pose, or that an allocation
// failed.
const SkeletonMatrixArray* Animator::GetGlobalSkeletonPose(bool& ownsResult)
{
    ownsResult = false;
    const AnimatorAvatarState& state = m_AvatarState;
    if (!state.worldMatrices)
        return nullptr;
    if (state.matricesValid)
        return state.worldMatrices;
    const AvatarConstant* constant = state.constant;
    if (!constant || constant->m_AvatarSkeleton.IsNull() || constant->m_DefaultPose.IsNull())
        return nullptr;
    // Not posed this frame: the default pose in world space, the caller's.
    AnimationAllocator& allocator = AnimatorEvalPoseAllocator();
    const Skeleton& skeleton = *constant->m_AvatarSkeleton;
    SkeletonPose* global = CreateSkeletonPose(skeleton, allocator);
    SkeletonMatrixArray* matrices = CreateSkeletonMatrixArray(skeleton, allocator);
    // Either allocation may have failed alone, so both are released before giving up and
    // ownsResult stays false.
    if (!global || !matrices)
    {
        DestroyOffsetArrayBlob(global, allocator);
        DestroyOffsetArrayBlob(matrices, allocator);
        return nullptr;
    }
    SkeletonPoseComputeGlobal(skeleton, *constant->m_DefaultPose, *global);
    SkeletonPoseToMatrices(*global, *matrices);
    // The global pose was only a step towards the matrices, which are all the caller receives.
    DestroyOffsetArrayBlob(global, allocator);
    ownsResult = true;
    return matrices;
}

// Poses the object from one clip at the given time, without running the controller. It binds the
// clip to the hierarchy, evaluates its curves, writes the values and frees all that it made. The
// result is true only if the clip's values were written; falling back to the default pose returns
// false.
bool Animator::SampleClip(AnimationClip& clip, float time)
{
    if (clip.IsLegacy() || m_Controller.Get() == nullptr)
        return false;
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return false;

    // A sampling state of its own, posing local transforms: the live one
    // keeps its frame.
    AnimatorAvatarState& state = m_SamplingAvatarState;
    const Avatar* avatar = m_Avatar;
    BindAvatarState(state, avatar != nullptr ? avatar->GetAvatarConstant() : nullptr, false);
    if (!state.bound)
    {
        // Freed on this path too, since the state is a member and would otherwise carry a partial
        // binding into the next call.
        FreeAvatarState(state);
        return false;
    }
    const AvatarConstant& constant = *state.constant;
    const bool human = AvatarHasHuman(constant);
    Transform& root = GetAvatarRoot();
    const ClipMuscleConstant* muscle = clip.GetMuscleClip();
    const Clip* curves = muscle != nullptr ? muscle->m_Clip.Get() : nullptr;

    bool sampled = false;
    if (curves != nullptr)
    {
        // The temporary objects below come from the sampling state's allocator, so they are
        // destroyed before FreeAvatarState at the end.
        AnimationAllocator& allocator = state.allocator;
        BindingSetClip entry;
        entry.clip = &clip;
        entry.muscle = muscle;
        entry.bindings = &clip.GetBindingConstant();
        // A set with a single clip lets the ordinary controller binding code be used; its clip
        // count is checked below before the first entry is read.
        ControllerBindingSet* set = MakeBindingSetForClipList(&entry, 1, allocator);
        ControllerBoundTargets* targets =
            set != nullptr ? BindControllerSetHierarchy(*set, root, &constant, nullptr,
                                                        m_AllowConstantClipSamplingOptimization, allocator)
                           : nullptr;
        const BoundSetWorkspace* workspace = targets != nullptr ? targets->workspace : nullptr;
        const ControllerBindingConstant* setConstant = set != nullptr ? set->constant : nullptr;
        if (workspace != nullptr && workspace->valueConstant != nullptr && setConstant != nullptr &&
            setConstant->clipCount == 1)
        {
            ValueArray* values = CreateValueArray(*workspace->valueConstant, allocator);
            ValueArrayMask* mask = CreateValueArrayMask(*workspace->valueConstant, allocator);
            ClipMemory* memory = CreateClipMemory(ClipCurveCount(*curves), *curves, allocator);
            ClipOutput* output = CreateClipOutput(*curves, allocator);
            // All four objects are needed. If one is missing, sampling is skipped, but the shared
            // cleanup below still releases the others.
            if (values != nullptr && mask != nullptr && memory != nullptr && output != nullptr)
            {
                // Without stored defaults the freshly created array takes their place, so the
                // conversion still receives a valid reference.
                const ValueArray& defaults = workspace->defaultValues ? *workspace->defaultValues : *values;
                EvaluateClip(*curves, time, *memory, *output);
                const ClipBindingEntry& record = setConstant->clips[0];
                const uint32_t pptrCount = record.pptrCurveMapping ? uint32_t(record.pptrCurveMapping->size()) : 0u;
                ClipValuesToValueArray(defaults, output->m_Values, MakeClipBindings(record),
                                       int32_t(sizeof(PPtr<Object>)), pptrCount, *values, *mask, false);
                if (human && state.output->m_HumanPose && state.output->m_HumanPoseBase && state.workspace)
                {
                    // The muscles' pose on an identity root, through the body
                    // pass and onto the skeleton.
                    ClipMuscleConstant::GetHumanPose(*muscle, output->m_Values, output->m_Count,
                                                     *state.output->m_HumanPose);
                    HumanPoseCopy(*state.output->m_HumanPoseBase, *state.output->m_HumanPose);
                    // The identity root keeps the sampled pose independent of where the object
                    // stands; the clip's root motion is not applied.
                    state.memory->m_AvatarX = xform();
                    AvatarEvaluateHumanPose(constant, *state.input, *state.output, *state.memory, *state.workspace,
                                            true);
                    AvatarWriteSkeletonPose(constant, *state.input, *state.output, *state.memory, *state.workspace);
                }
                WriteBoundFloatValues(*targets, *values);
                WriteBoundObjectReferences(*targets, *values);
                // As in WriteJob, the skeleton pose is applied before the bound transform values,
                // so the values win where both reach one transform.
                if (human && state.skeletonBinding && state.output->m_SkeletonPose)
                    ApplySkeletonPoseToTransforms(*state.skeletonBinding, *state.output->m_SkeletonPose, true);
                WriteTransformValues(*targets, *values, nullptr);
                sampled = true;
            }
            DestroyClipOutput(output, allocator);
            DestroyClipMemory(memory, allocator);
            DestroyValueArrayMask(mask, allocator);
            DestroyValueArray(values, allocator);
        }
        // The targets were built from the set, so they are destroyed before it.
        DestroyControllerBoundTargets(targets, allocator);
        DestroyControllerBindingSet(set, allocator);
    }
    else if (human && state.skeletonBinding && state.skeletonBinding->defaultPose)
    {
        // Nothing to sample: the skeleton's default pose.
        ApplySkeletonPoseToTransforms(*state.skeletonBinding, *state.skeletonBinding->defaultPose, true);
    }
    // One notice covers the transform writes above, whether they came from the clip or from the
    // default pose.
    GetComponent<Transform>().SendTransformChangedToModifiedTransforms();
    FreeAvatarState(state);
    return sampled;
}
