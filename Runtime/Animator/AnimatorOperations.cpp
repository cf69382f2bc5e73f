// The Animator's script-facing operations: parameters, layers and states
// (forwarded to the controller playables), goto requests, IK goals and
// look-at during the IK pass, body and root pose, avatar properties, speed
// and update mode, and the curve statistics. None of them logs: failures
// come back as results or defaults.

#include "Runtime/Animator/Animator.h"

#include "Runtime/Animation/Binding/AvatarTransformBindings.h"
#include "Runtime/Animation/Binding/ControllerBoundTargets.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animator/AnimatorRecorder.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/AvatarConstant.h"
#include "Runtime/Animator/Controller/RuntimeAnimatorController.h"
#include "Runtime/Animator/Evaluation/AvatarRecords.h"
#include "Runtime/Animator/Human.h"
#include "Runtime/Animator/Human/HumanPose.h"
#include "Runtime/Animator/Math/Float4Math.h"
#include "Runtime/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/GameObject.h"

#include <cmath>

using namespace animator;

namespace
{
// Returned in place of a playable's result code when there is no controller playable to ask. The
// setters return it before their loops start, so it is not mixed into the codes they combine
// there.
constexpr int32_t kAnimatorNoSourcePlayable = 64;

// The rotation between a goal's bone frame and its IK frame.
const float4 kAnimatorGoalOffsets[4] = {{0.5f, -0.5f, 0.5f, 0.5f},
                                        {0.5f, -0.5f, 0.5f, 0.5f},
                                        {0.70710677f, 0.0f, 0.70710677f, 0.0f},
                                        {0.0f, 0.70710677f, 0.0f, 0.70710677f}};

// Scales a quaternion to unit length. One of length zero cannot be scaled and becomes the
// identity, as does one whose length is NaN, because the comparison then fails. For example (0, 0,
// 0, 2) has length 2 and becomes (0, 0, 0, 1).
float4 AnimatorOperationsNormalize(const float4& q)
{
    const float length = std::sqrt(Dot4(q, q));
    return length > 0.0f ? q * (1.0f / length) : QuatIdentity();
}

// Copies the components as they are; a caller that must return a unit rotation normalizes first.
Quaternionf AnimatorOperationsToQuaternion(const float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

float4 AnimatorOperationsFromQuaternion(const Quaternionf& q)
{
    return {q.x, q.y, q.z, q.w};
}

Vector3f AnimatorOperationsToVector(const float4& v)
{
    return Vector3f(v.x, v.y, v.z);
}

// The fourth component is set to 0, so storing the result in a pose overwrites the w of the old
// translation too.
float4 AnimatorOperationsFromVector(const Vector3f& v)
{
    return {v.x, v.y, v.z, 0.0f};
}

// A null name gives id 0, which is then looked up like any other id, so the string variants need
// no null check of their own.
uint32_t AnimatorOperationsHash(const char* name)
{
    return name != nullptr ? ComputeStringCRC32(name) : 0u;
}
} // namespace

// ---- Parameters ----

int32_t Animator::SetFloat(uint32_t id, float value)
{
    // Writes go to every controller playable, while the getters read only the first one. The
    // result is the bitwise OR of all codes, so a code reported by one playable is not hidden by a
    // later one that returns 0.
    ControllerPlayableList& playables = GetControllerPlayables();
    if (playables.empty())
        return kAnimatorNoSourcePlayable;
    int32_t result = 0;
    for (AnimatorControllerPlayable* playable : playables)
        result |= playable->SetFloat(id, value);
    return result;
}

// Moves the parameter part of the way to the target and stores the result through the undamped
// overload. The share covered is step / (step + dampTime): from 0 towards 10 with both times at
// 0.1 it is 0.1 / 0.2, so 5 is stored. Repeated calls approach the target without overshooting.
int32_t Animator::SetFloat(uint32_t id, float value, float dampTime, float deltaTime)
{
    ControllerPlayableList& playables = GetControllerPlayables();
    if (playables.empty())
        return kAnimatorNoSourcePlayable;
    // A damp time of zero or less skips the smoothing and sets the value directly. Inside the
    // branch the divisor is therefore above zero even when deltaTime is 0, in which case the
    // parameter keeps its current value.
    if (dampTime > 0.0f)
    {
        // Every playable is read into the same variable, so the last one to write it decides the
        // starting point; if none does, damping starts from 0.
        float current = 0.0f;
        for (AnimatorControllerPlayable* playable : playables)
            playable->GetFloat(id, current);
        // The absolute value keeps the share between 0 and 1 when time runs backwards; a negative
        // step could make the divisor zero or push the value away from the target.
        const float step = std::fabs(deltaTime);
        value = current + (value - current) * step / (step + dampTime);
    }
    return SetFloat(id, value);
}

int32_t Animator::SetBool(uint32_t id, bool value)
{
    ControllerPlayableList& playables = GetControllerPlayables();
    if (playables.empty())
        return kAnimatorNoSourcePlayable;
    // Combined in the same way as in SetFloat: 0 remains only if every playable returned 0.
    int32_t result = 0;
    for (AnimatorControllerPlayable* playable : playables)
        result |= playable->SetBool(id, value);
    return result;
}

int32_t Animator::SetInteger(uint32_t id, int32_t value)
{
    ControllerPlayableList& playables = GetControllerPlayables();
    if (playables.empty())
        return kAnimatorNoSourcePlayable;
    int32_t result = 0;
    for (AnimatorControllerPlayable* playable : playables)
        result |= playable->SetInteger(id, value);
    return result;
}

int32_t Animator::GetFloat(uint32_t id, float& value)
{
    // Cleared first, so that the caller gets 0 and not an old value when there is no playable to
    // read from.
    value = 0.0f;
    ControllerPlayableList& playables = GetControllerPlayables();
    return playables.empty() ? kAnimatorNoSourcePlayable : playables[0]->GetFloat(id, value);
}

int32_t Animator::GetBool(uint32_t id, bool& value)
{
    value = false;
    ControllerPlayableList& playables = GetControllerPlayables();
    return playables.empty() ? kAnimatorNoSourcePlayable : playables[0]->GetBool(id, value);
}

int32_t Animator::GetInteger(uint32_t id, int32_t& value)
{
    value = 0;
    ControllerPlayableList& playables = GetControllerPlayables();
    return playables.empty() ? kAnimatorNoSourcePlayable : playables[0]->GetInteger(id, value);
}

// Goes to the first playable only, and so does ResetTrigger, unlike the float, bool and integer
// setters, which write to all of them.
int32_t Animator::SetTrigger(uint32_t id)
{
    ControllerPlayableList& playables = GetControllerPlayables();
    return playables.empty() ? kAnimatorNoSourcePlayable : playables[0]->SetTrigger(id);
}

int32_t Animator::ResetTrigger(uint32_t id)
{
    ControllerPlayableList& playables = GetControllerPlayables();
    return playables.empty() ? kAnimatorNoSourcePlayable : playables[0]->ResetTrigger(id);
}

// The playable answers with a code, not a yes or no; any code other than the one for curve control
// counts as false.
bool Animator::IsParameterControlledByCurve(uint32_t id)
{
    ControllerPlayableList& playables = GetControllerPlayables();
    return !playables.empty() &&
           playables[0]->IsParameterControlledByCurve(id) == AnimatorControllerPlayable::kParameterControlledByCurve;
}

// The string variants hash the name with CRC32 and call the id variant, so both return the same
// codes. Callers that set a parameter often can keep the id and save the hashing.
int32_t Animator::SetFloatString(const char* name, float value)
{
    return SetFloat(AnimatorOperationsHash(name), value);
}
int32_t Animator::SetBoolString(const char* name, bool value)
{
    return SetBool(AnimatorOperationsHash(name), value);
}
int32_t Animator::SetIntegerString(const char* name, int32_t value)
{
    return SetInteger(AnimatorOperationsHash(name), value);
}
int32_t Animator::GetFloatString(const char* name, float& value)
{
    return GetFloat(AnimatorOperationsHash(name), value);
}
int32_t Animator::GetBoolString(const char* name, bool& value)
{
    return GetBool(AnimatorOperationsHash(name), value);
}
int32_t Animator::GetIntegerString(const char* name, int32_t& value)
{
    return GetInteger(AnimatorOperationsHash(name), value);
}
int32_t Animator::SetTriggerString(const char* name)
{
    return SetTrigger(AnimatorOperationsHash(name));
}
int32_t Animator::ResetTriggerString(const char* name)
{
    return ResetTrigger(AnimatorOperationsHash(name));
}

// ---- Layers, states and transitions ----

int32_t Animator::GetLayerCount()
{
    ControllerPlayableList& playables = GetControllerPlayables();
    return playables.empty() ? 0 : playables[0]->GetLayerCount();
}

int32_t Animator::GetLayerIndex(const char* name)
{
    ControllerPlayableList& playables = GetControllerPlayables();
    return playables.empty() ? -1 : playables[0]->GetLayerIndex(name);
}

QueltStr Animator::GetLayerName(int32_t layer)
{
    ControllerPlayableList& playables = GetControllerPlayables();
    return playables.empty() ? QueltStr() : playables[0]->GetLayerName(layer);
}

float Animator::GetLayerWeight(int32_t layer)
{
    ControllerPlayableList& playables = GetControllerPlayables();
    // -1 cannot be confused with a layer whose weight is really 0.
    return playables.empty() ? -1.0f : playables[0]->GetLayerWeight(layer);
}

// Applies to all playables and, unlike the parameter setters, reports nothing when the list is
// empty.
void Animator::SetLayerWeight(int32_t layer, float weight)
{
    for (AnimatorControllerPlayable* playable : GetControllerPlayables())
        playable->SetLayerWeight(layer, weight);
}

bool Animator::IsInTransition(int32_t layer)
{
    ControllerPlayableList& playables = GetControllerPlayables();
    return !playables.empty() && playables[0]->IsInTransition(layer);
}

bool Animator::GetCurrentAnimatorStateInfo(int32_t layer, AnimatorStateInfo& info)
{
    ControllerPlayableList& playables = GetControllerPlayables();
    // The second argument selects the state: 0 is the current one here, 1 the next one in
    // GetNextAnimatorStateInfo.
    return !playables.empty() && playables[0]->GetAnimatorStateInfo(layer, 0, info);
}

bool Animator::GetNextAnimatorStateInfo(int32_t layer, AnimatorStateInfo& info)
{
    ControllerPlayableList& playables = GetControllerPlayables();
    return !playables.empty() && playables[0]->GetAnimatorStateInfo(layer, 1, info);
}

bool Animator::GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& info)
{
    ControllerPlayableList& playables = GetControllerPlayables();
    return !playables.empty() && playables[0]->GetAnimatorTransitionInfo(layer, info);
}

void Animator::GetCurrentAnimatorClipInfo(int32_t layer, std::vector<AnimatorClipInfo>& clips)
{
    // Emptied before the check, so a caller that reuses its vector does not keep the clips of an
    // earlier call when there is no playable.
    clips.clear();
    ControllerPlayableList& playables = GetControllerPlayables();
    if (!playables.empty())
        playables[0]->GetAnimatorClipInfo(layer, true, clips);
}

void Animator::GetNextAnimatorClipInfo(int32_t layer, std::vector<AnimatorClipInfo>& clips)
{
    clips.clear();
    ControllerPlayableList& playables = GetControllerPlayables();
    if (!playables.empty())
        playables[0]->GetAnimatorClipInfo(layer, false, clips);
}

bool Animator::HasState(int32_t layer, uint32_t stateHash)
{
    ControllerPlayableList& playables = GetControllerPlayables();
    return !playables.empty() && playables[0]->HasState(layer, stateHash);
}

// Searches the playables in list order and stops at the first nonzero instance ID. 0 means that no
// playable has a behaviour of this type.
int32_t Animator::GetBehaviour(ScriptingClassPtr type)
{
    for (AnimatorControllerPlayable* playable : GetControllerPlayables())
        if (int32_t found = playable->GetBehaviour(type))
            return found;
    return 0;
}

std::vector<int32_t> Animator::GetBehaviours(ScriptingClassPtr type)
{
    std::vector<int32_t> all;
    for (AnimatorControllerPlayable* playable : GetControllerPlayables())
    {
        // Held in a local so that begin and end below come from the same container.
        const StateMachineBehaviourInstances found = playable->GetBehaviours(type);
        all.insert(all.end(), found.begin(), found.end());
    }
    return all;
}

std::vector<AnimatorControllerParameter> Animator::GetParameters()
{
    ControllerPlayableList& playables = GetControllerPlayables();
    return playables.empty() ? std::vector<AnimatorControllerParameter>() : playables[0]->GetParameters();
}

int32_t Animator::GetParameterCount()
{
    // Builds the whole parameter list just to count it, so a loop should not call this on every
    // turn.
    return int32_t(GetParameters().size());
}

// Asks the animator's own controller playable and not the first of the list, so an animator
// without a controller of its own gets an empty string even if other playables are connected.
QueltStr Animator::ResolveHash(uint32_t hash)
{
    if (m_Controller.Get() == nullptr || m_ControllerPlayable == nullptr)
        return QueltStr();
    return m_ControllerPlayable->ResolveHash(hash);
}

// ---- Playing states ----

void Animator::Play(uint32_t stateHash, int32_t layer, float normalizedTime)
{
    // The four play methods require the animator's own controller and its playable, although the
    // request then goes to every controller playable. Without them the call is dropped silently.
    if (m_Controller.Get() == nullptr || m_ControllerPlayable == nullptr)
        return;
    for (AnimatorControllerPlayable* playable : GetControllerPlayables())
        playable->Play(layer, stateHash, normalizedTime, 0.0f, 0.0f);
}

void Animator::CrossFade(uint32_t stateHash, float transitionDuration, int32_t layer, float normalizedTime)
{
    if (m_Controller.Get() == nullptr || m_ControllerPlayable == nullptr)
        return;
    for (AnimatorControllerPlayable* playable : GetControllerPlayables())
        playable->Play(layer, stateHash, normalizedTime, transitionDuration, 0.0f);
}

void Animator::PlayInFixedTime(uint32_t stateHash, int32_t layer, float fixedTime)
{
    if (m_Controller.Get() == nullptr || m_ControllerPlayable == nullptr)
        return;
    for (AnimatorControllerPlayable* playable : GetControllerPlayables())
        playable->PlayInFixedTime(layer, stateHash, fixedTime, 0.0f, 0.0f);
}

void Animator::CrossFadeInFixedTime(uint32_t stateHash, float transitionDuration, int32_t layer, float fixedTime)
{
    if (m_Controller.Get() == nullptr || m_ControllerPlayable == nullptr)
        return;
    for (AnimatorControllerPlayable* playable : GetControllerPlayables())
        playable->PlayInFixedTime(layer, stateHash, fixedTime, transitionDuration, 0.0f);
}

// ---- IK, look-at and bones ----

namespace
{
// The human pose that IK and look-at write during the IK pass, or null.
HumanPose* AnimatorIKPose(Animator& animator, bool isHuman)
{
    // Outside the IK pass this returns null, which makes the IK and look-at setters do nothing and
    // the getters return their defaults. Callers must therefore repeat their goals in each pass in
    // which they want them.
    if (!isHuman || !animator.CheckIfInIKPassInternal())
        return nullptr;
    AvatarOutput* output = animator.GetAvatarState().output;
    return output != nullptr ? output->m_HumanPose : nullptr;
}

HumanGoal* AnimatorIKGoal(Animator& animator, bool isHuman, int32_t goal)
{
    // Checked before the array access. The callers also index kAnimatorGoalOffsets with the same
    // goal, but only once they have a goal pointer, so this test covers that table too.
    if (goal < 0 || goal > 3)
        return nullptr;
    HumanPose* pose = AnimatorIKPose(animator, isHuman);
    return pose != nullptr ? &pose->m_GoalArray[size_t(goal)] : nullptr;
}

// The human skeleton node of a human bone (0 to 23 body, 24 to 38 and 39
// to 53 the hands), or -1.
int32_t AnimatorHumanSkeletonNode(const Human& human, int32_t bone)
{
    if (bone < 0)
        return -1;
    // Body bones map directly. The entry itself may be negative for a bone the avatar does not
    // have, so callers test the result and not just the bone number.
    if (bone < int32_t(kHumanBoneCount))
        return human.m_HumanBoneIndex[size_t(bone)];
    // Hand bones are counted from the end of the body bones, left hand first. Bone 40 becomes 16,
    // which is past the left hand's 15, and then 1, the second bone of the right hand. Bone 54
    // ends at 15 and is rejected below.
    bone -= int32_t(kHumanBoneCount);
    const bool left = bone < int32_t(kHandBoneCount);
    if (!left)
        bone -= int32_t(kHandBoneCount);
    if (bone >= int32_t(kHandBoneCount))
        return -1;
    // The flag is tested before the pointer is used, so a human without that hand gives -1.
    const Hand* hand = left ? (human.m_HasLeftHand ? human.m_LeftHand.Get() : nullptr)
                            : (human.m_HasRightHand ? human.m_RightHand.Get() : nullptr);
    return hand != nullptr ? hand->m_HandBoneIndex[size_t(bone)] : -1;
}
} // namespace

void Animator::SetIKPosition(int32_t goal, const Vector3f& position)
{
    // Replaces only the translation of the goal; its rotation and both weights stay as they were.
    if (HumanGoal* g = AnimatorIKGoal(*this, IsHuman(), goal))
        g->m_X.t = AnimatorOperationsFromVector(position);
}

Vector3f Animator::GetIKPosition(int32_t goal)
{
    const HumanGoal* g = AnimatorIKGoal(*this, IsHuman(), goal);
    return g != nullptr ? AnimatorOperationsToVector(g->m_X.t) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Animator::SetIKRotation(int32_t goal, const Quaternionf& rotation)
{
    // Takes the goal's fixed offset off on the right, turning a bone rotation into the IK frame.
    // The offsets have unit length, so the conjugate is the inverse, and GetIKRotation gets the
    // same rotation back by multiplying with the offset: (r * conj(o)) * o = r. Changing the table
    // or the multiplication order in one method requires the same change in the other.
    if (HumanGoal* g = AnimatorIKGoal(*this, IsHuman(), goal))
        g->m_X.q = AnimatorOperationsNormalize(
            QuatMul(AnimatorOperationsFromQuaternion(rotation), QuatConj(kAnimatorGoalOffsets[goal])));
}

Quaternionf Animator::GetIKRotation(int32_t goal)
{
    const HumanGoal* g = AnimatorIKGoal(*this, IsHuman(), goal);
    if (g == nullptr)
        return Quaternionf::identity();
    return AnimatorOperationsToQuaternion(AnimatorOperationsNormalize(QuatMul(g->m_X.q, kAnimatorGoalOffsets[goal])));
}

void Animator::SetIKPositionWeight(int32_t goal, float weight)
{
    // Stored as given, without clamping to 0 and 1. The weights are kept apart from position and
    // rotation, so setting a goal does not change how strongly it counts.
    if (HumanGoal* g = AnimatorIKGoal(*this, IsHuman(), goal))
        g->m_WeightT = weight;
}

float Animator::GetIKPositionWeight(int32_t goal)
{
    const HumanGoal* g = AnimatorIKGoal(*this, IsHuman(), goal);
    return g != nullptr ? g->m_WeightT : 0.0f;
}

void Animator::SetIKRotationWeight(int32_t goal, float weight)
{
    if (HumanGoal* g = AnimatorIKGoal(*this, IsHuman(), goal))
        g->m_WeightR = weight;
}

float Animator::GetIKRotationWeight(int32_t goal)
{
    const HumanGoal* g = AnimatorIKGoal(*this, IsHuman(), goal);
    return g != nullptr ? g->m_WeightR : 0.0f;
}

void Animator::SetIKHintPosition(int32_t goal, const Vector3f& position)
{
    // The hint has its own position and weight within the same goal, so it takes the same index
    // from 0 to 3.
    if (HumanGoal* g = AnimatorIKGoal(*this, IsHuman(), goal))
        g->m_HintT = AnimatorOperationsFromVector(position);
}

Vector3f Animator::GetIKHintPosition(int32_t goal)
{
    const HumanGoal* g = AnimatorIKGoal(*this, IsHuman(), goal);
    return g != nullptr ? AnimatorOperationsToVector(g->m_HintT) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Animator::SetIKHintPositionWeight(int32_t goal, float weight)
{
    if (HumanGoal* g = AnimatorIKGoal(*this, IsHuman(), goal))
        g->m_HintWeightT = weight;
}

float Animator::GetHintWeightPosition(int32_t goal)
{
    const HumanGoal* g = AnimatorIKGoal(*this, IsHuman(), goal);
    return g != nullptr ? g->m_HintWeightT : 0.0f;
}

void Animator::SetLookAtPosition(const Vector3f& position)
{
    if (HumanPose* pose = AnimatorIKPose(*this, IsHuman()))
        pose->m_LookAtPosition = AnimatorOperationsFromVector(position);
}

void Animator::SetLookAtClampWeight(float weight)
{
    if (HumanPose* pose = AnimatorIKPose(*this, IsHuman()))
        pose->m_LookAtWeight.x = weight;
}

void Animator::SetLookAtBodyWeight(float weight)
{
    if (HumanPose* pose = AnimatorIKPose(*this, IsHuman()))
        pose->m_LookAtWeight.y = weight;
}

void Animator::SetLookAtHeadWeight(float weight)
{
    if (HumanPose* pose = AnimatorIKPose(*this, IsHuman()))
        pose->m_LookAtWeight.z = weight;
}

void Animator::SetLookAtEyesWeight(float weight)
{
    if (HumanPose* pose = AnimatorIKPose(*this, IsHuman()))
        pose->m_LookAtWeight.w = weight;
}

// Writes into the local pose of the human skeleton in the workspace. Unlike the IK setters it does
// not ask for the IK pass, only for a human avatar and a workspace that has this pose. The
// rotation is stored without being normalized.
void Animator::SetBoneLocalRotation(int32_t humanBoneId, const Quaternionf& rotation)
{
    if (!IsHuman())
        return;
    // Dereferenced without a null check on the strength of the IsHuman test above, which must stay
    // first.
    const Human* human = m_AvatarState.constant->m_Human.Get();
    const int32_t node = AnimatorHumanSkeletonNode(*human, humanBoneId);
    AvatarWorkspace* workspace = m_AvatarState.workspace;
    SkeletonPose* pose = workspace != nullptr ? workspace->m_HumanSkeletonPoseLocal : nullptr;
    if (node < 0 || pose == nullptr || uint32_t(node) >= pose->m_Count)
        return;
    pose->m_X.Get()[node].q = AnimatorOperationsFromQuaternion(rotation);
}

// Goes through two tables: the bone gives a node of the human skeleton, and that gives a node of
// the avatar's skeleton, for which the bindings know the transform. Each step may have no entry,
// and the result is then null.
Transform* Animator::GetBoneTransform(int32_t humanBoneId)
{
    if (!IsHuman())
        return nullptr;
    const AvatarConstant& constant = *m_AvatarState.constant;
    const int32_t humanNode = AnimatorHumanSkeletonNode(*constant.m_Human.Get(), humanBoneId);
    if (humanNode < 0 || uint32_t(humanNode) >= constant.m_HumanSkeletonIndexCount)
        return nullptr;
    const int32_t node = constant.m_HumanSkeletonIndexArray.Get()[humanNode];
    const AvatarTransformBindings* binding = m_AvatarState.skeletonBinding;
    if (node < 0 || binding == nullptr)
        return nullptr;
    // With a full transform hierarchy the node number indexes the transforms directly. Without one
    // only the exposed transforms exist, in an order of their own, so they are searched by node
    // number and a bone that is not exposed gives null.
    if (m_HasTransformHierarchy)
        return uint32_t(node) < binding->nodeCount ? binding->nodeTransforms[node] : nullptr;
    for (uint32_t i = 0; i < binding->exposedCount; ++i)
        if (binding->exposedTransforms[i].nodeIndex == node)
            return binding->exposedTransforms[i].transform;
    return nullptr;
}

// Tells whether the transform is bound to a node of the avatar's skeleton, by a linear search
// through the same tables that GetBoneTransform uses. Null never counts as a bone.
bool Animator::IsBoneTransform(Transform* transform)
{
    const AvatarTransformBindings* binding = m_AvatarState.skeletonBinding;
    if (!IsBound() || transform == nullptr || binding == nullptr)
        return false;
    if (m_HasTransformHierarchy)
    {
        for (uint32_t i = 0; i < binding->nodeCount; ++i)
            if (binding->nodeTransforms[i] == transform)
                return true;
        return false;
    }
    // An exposed transform with node index -1 belongs to no skeleton node and is not a bone, even
    // if the pointer matches.
    for (uint32_t i = 0; i < binding->exposedCount; ++i)
        if (binding->exposedTransforms[i].transform == transform && binding->exposedTransforms[i].nodeIndex != -1)
            return true;
    return false;
}

// ---- Body and root ----

namespace
{
// The same pose as in AnimatorIKPose, but without the test for the IK pass, so body position and
// rotation can be read and written outside it as well.
HumanPose* AnimatorBodyPose(Animator& animator, bool isHuman)
{
    AvatarOutput* output = isHuman ? animator.GetAvatarState().output : nullptr;
    return output != nullptr ? output->m_HumanPose : nullptr;
}
} // namespace

Vector3f Animator::GetBodyPosition()
{
    const HumanPose* pose = AnimatorBodyPose(*this, IsHuman());
    return pose != nullptr ? AnimatorOperationsToVector(pose->m_RootX.t) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Animator::SetBodyPosition(const Vector3f& position)
{
    if (HumanPose* pose = AnimatorBodyPose(*this, IsHuman()))
        pose->m_RootX.t = AnimatorOperationsFromVector(position);
}

Quaternionf Animator::GetBodyRotation()
{
    const HumanPose* pose = AnimatorBodyPose(*this, IsHuman());
    // Normalized on reading because SetBodyRotation stores the rotation as it was given. A stored
    // quaternion of length zero therefore reads as the identity.
    return pose != nullptr ? AnimatorOperationsToQuaternion(AnimatorOperationsNormalize(pose->m_RootX.q))
                           : Quaternionf::identity();
}

void Animator::SetBodyRotation(const Quaternionf& rotation)
{
    if (HumanPose* pose = AnimatorBodyPose(*this, IsHuman()))
        pose->m_RootX.q = AnimatorOperationsFromQuaternion(rotation);
}

Vector3f Animator::GetRootPosition()
{
    const AvatarMemory* memory = IsBound() ? m_AvatarState.memory : nullptr;
    return memory != nullptr ? AnimatorOperationsToVector(memory->m_AvatarX.t) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Animator::SetRootPosition(const Vector3f& position)
{
    // Changes the root kept in the avatar's memory and does not write the Transform component
    // here. An animator that is not bound ignores the call.
    if (AvatarMemory* memory = IsBound() ? m_AvatarState.memory : nullptr)
        memory->m_AvatarX.t = AnimatorOperationsFromVector(position);
}

Quaternionf Animator::GetRootRotation()
{
    const AvatarMemory* memory = IsBound() ? m_AvatarState.memory : nullptr;
    return memory != nullptr ? AnimatorOperationsToQuaternion(AnimatorOperationsNormalize(memory->m_AvatarX.q))
                             : Quaternionf::identity();
}

void Animator::SetRootRotation(const Quaternionf& rotation)
{
    if (AvatarMemory* memory = IsBound() ? m_AvatarState.memory : nullptr)
        memory->m_AvatarX.q = AnimatorOperationsFromQuaternion(rotation);
}

// Targets 2 to 5 are the four IK goals, so target - 2 picks the offset: target 3 uses entry 1.
// Their rotation gets the same offset as in GetIKRotation. For 0 and 1, or when there is no input,
// the stored rotation is returned unchanged.
Quaternionf Animator::GetTargetRotation()
{
    const AvatarInput* input = m_AvatarState.input;
    const int32_t target = input != nullptr ? input->m_TargetIndex : -1;
    if (target < 2 || target > 5)
        return m_TargetRotation;
    return AnimatorOperationsToQuaternion(AnimatorOperationsNormalize(
        QuatMul(AnimatorOperationsFromQuaternion(m_TargetRotation), kAnimatorGoalOffsets[target - 2])));
}

float Animator::GetGravityWeight()
{
    // Has to come before the output is read, so that the weight is not taken from motion that is
    // still pending.
    ResolvePendingMotion();
    const AvatarOutput* output = IsBound() ? m_AvatarState.output : nullptr;
    return output != nullptr && output->m_MotionOutput != nullptr ? output->m_MotionOutput->gravityWeight : 0.0f;
}

float Animator::GetPivotWeight()
{
    return IsBound() && m_AvatarState.memory != nullptr ? m_AvatarState.memory->m_PivotWeight : 0.0f;
}

float Animator::GetFeetPivotActive()
{
    return IsBound() && m_AvatarState.input != nullptr ? m_AvatarState.input->m_FeetPivotActive : 0.0f;
}

void Animator::SetFeetPivotActive(float value)
{
    if (IsBound() && m_AvatarState.input != nullptr)
        m_AvatarState.input->m_FeetPivotActive = value;
}

bool Animator::GetStabilizeFeet()
{
    return IsBound() && m_AvatarState.input != nullptr && m_AvatarState.input->m_StabilizeFeet;
}

void Animator::SetStabilizeFeet(bool value)
{
    if (IsBound() && m_AvatarState.input != nullptr)
        m_AvatarState.input->m_StabilizeFeet = value;
}

bool Animator::GetLayersAffectMassCenter()
{
    return IsBound() && m_AvatarState.input != nullptr && m_AvatarState.input->m_LayersAffectMassCenter;
}

void Animator::SetLayersAffectMassCenter(bool value)
{
    if (IsBound() && m_AvatarState.input != nullptr)
        m_AvatarState.input->m_LayersAffectMassCenter = value;
}

void Animator::SetTarget(int32_t targetBodyPart, float targetNormalizedTime)
{
    // Rejects the whole request unless the target is 0 to 5, the animator is bound and a
    // controller constant exists. The index and the time are then set together, so a rejected call
    // leaves the previous pair intact.
    if (targetBodyPart < 0 || targetBodyPart > 5 || !IsBound() || m_AvatarState.input == nullptr ||
        m_ControllerState.controllerConstant == nullptr)
        return;
    m_AvatarState.input->m_TargetIndex = targetBodyPart;
    m_AvatarState.input->m_TargetNormalizedTime = targetNormalizedTime;
}

// ---- Properties of the animator and its avatar ----

bool Animator::IsInitialized()
{
    return IsBound() && HasGenericBindings();
}

bool Animator::IsHumanAvatar()
{
    // Looks at the avatar asset and not at the bound state, so this and the avatar queries below
    // can answer before the animator is bound.
    const Avatar* avatar = m_Avatar.Get();
    const AvatarConstant* constant = avatar != nullptr ? avatar->GetAvatarConstant() : nullptr;
    return constant != nullptr && AvatarHasHuman(*constant);
}

bool Animator::HasRootMotion()
{
    const Avatar* avatar = m_Avatar.Get();
    const AvatarConstant* constant = avatar != nullptr ? avatar->GetAvatarConstant() : nullptr;
    // -1 marks an avatar without a root motion bone.
    return constant != nullptr && constant->m_RootMotionBoneIndex != -1;
}

bool Animator::IsOptimizable()
{
    const Avatar* avatar = m_Avatar.Get();
    return avatar != nullptr && avatar->GetAvatarConstant() != nullptr;
}

float Animator::GetHumanScale()
{
    const Avatar* avatar = m_Avatar.Get();
    // 1 is the neutral scale, so a caller that multiplies by it without an avatar changes nothing.
    return avatar != nullptr ? avatar->GetHumanScale() : 1.0f;
}

float Animator::GetLeftFeetBottomHeight()
{
    const Avatar* avatar = m_Avatar.Get();
    return avatar != nullptr ? avatar->GetLeftFootAxisLength() : 0.0f;
}

float Animator::GetRightFeetBottomHeight()
{
    const Avatar* avatar = m_Avatar.Get();
    return avatar != nullptr ? avatar->GetRightFootAxisLength() : 0.0f;
}

bool Animator::IsRootPositionOrRotationControlledByCurves()
{
    const ControllerBoundTargets* bound = m_ControllerState.genericBindings;
    // -1 means that no curve is bound to that value; one bound curve, for position or rotation, is
    // enough.
    return bound != nullptr && (bound->rootPositionIndex != -1 || bound->rootRotationIndex != -1);
}

void Animator::SetSpeed(float speed)
{
    // The offline recorder does not accept playing backwards: a speed of -1 is stored as 0 in that
    // mode.
    if (m_RecorderMode == kRecorderOffline && speed < 0.0f)
        speed = 0.0f;
    // Kept even when there is no controller yet; the early return below skips only the copy to the
    // playable.
    m_Speed = speed;
    if (m_Controller.Get() == nullptr || m_ControllerPlayable == nullptr)
        return;
    CopySpeedToOwnPlayable();
    // Frozen exactly when the animator steps the controller itself, so that
    // the director does not advance it a second time.
    if (ControllerMemory* state = m_ControllerPlayable->GetRuntimeState())
        state->m_InPlayback = IsAnimatorControllerFrozen(m_RecorderMode, m_Speed);
}

// Does nothing when the mode stays the same, which avoids restarting a playing graph. The mode
// also decides the director passes, 3 and 4 in the frame or 0 and 1 in the fixed step, so a
// playing animator is stopped and played again to be called in the new ones.
void Animator::SetUpdateMode(int mode)
{
    if (mode == m_UpdateMode)
        return;
    m_UpdateMode = mode;
    if (Quelt::GameObject::IsWorldPlaying() && IsAddedToManager() && m_SourcePlayable != nullptr)
    {
        // Saved before Stop, because the member cannot be relied on to keep its value through that
        // call. The new mode is already stored by then, so the restart uses it.
        AnimationPlayable* source = m_SourcePlayable;
        Stop();
        PlayInternal(source, ScriptingObjectPtr());
    }
}

QueltStr Animator::GetStats()
{
    // Gives the animator a chance to bind first, so the text below is returned only if it still
    // has no bindings afterwards.
    Prepare();
    if (!IsBound() || !HasGenericBindings())
        return QueltStr("Not initialized");
    AnimationClipStats total;
    for (AnimationClip* clip : m_ClipList)
    {
        // Null entries add no curves, but they are still part of the clip count printed below,
        // which is the size of the list.
        if (clip == nullptr)
            continue;
        const AnimationClipStats stats = clip->GetStats();
        total.positionCurves += stats.positionCurves;
        total.quaternionCurves += stats.quaternionCurves;
        total.eulerCurves += stats.eulerCurves;
        total.scaleCurves += stats.scaleCurves;
        total.muscleCurves += stats.muscleCurves;
        total.genericCurves += stats.genericCurves;
        total.pptrCurves += stats.pptrCurves;
        total.totalCurves += stats.totalCurves;
        total.constantCurves += stats.constantCurves;
        total.denseCurves += stats.denseCurves;
        total.streamCurves += stats.streamCurves;
    }
    const int32_t curves = int32_t(total.totalCurves);
    // Returns 0 when there are no curves at all, which avoids a division by zero. With 20 curves,
    // 5 of them constant, it gives 25.0.
    auto percent = [curves](uint32_t count) { return curves > 0 ? float(count) / float(curves) * 100.0f : 0.0f; };
    QueltStr text = Format("Clip Count: %d\n", int(m_ClipList.size()));
    text += Format("Curves Pos: %d Quat: %d Euler: %d Scale: %d Muscles: %d Generic: %d PPtr: %d\n",
                   int(total.positionCurves), int(total.quaternionCurves), int(total.eulerCurves),
                   int(total.scaleCurves), int(total.muscleCurves), int(total.genericCurves), int(total.pptrCurves));
    text += Format("Curves Count: %d Constant: %d (%.1f%%) Dense: %d (%.1f%%) Stream: %d (%.1f%%)\n", curves,
                   int(total.constantCurves), double(percent(total.constantCurves)), int(total.denseCurves),
                   double(percent(total.denseCurves)), int(total.streamCurves), double(percent(total.streamCurves)));
    return text;
}
