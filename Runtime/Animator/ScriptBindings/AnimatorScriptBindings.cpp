// The Animator seen from scripts. Every call resolves its animator first
// (NullReferenceException with an empty message once it is destroyed) and
// then forwards to the animator's operation. A raise runs no native
// destructor, so lists that own memory are released before any raise.
#include "Runtime/Animator/ScriptBindings/AnimatorScriptBindings.h"

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/Controller/NameHash.h"
#include "Runtime/Animator/Controller/RuntimeAnimatorController.h"
#include "Runtime/Animator/Playables/AnimatorStateInfo.h"
#include "Runtime/Animator/Playables/ControllerPlayableRecords.h"
#include "Runtime/Animator/ScriptBindings/AnimationBindingConventions.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/ScriptBindings/ModuleClassCaches.h"

#include <cstring>

namespace AnimationBindings
{
namespace
{
using ScriptBindings::ObjectArgument;
using ScriptBindings::Self;
using ScriptBindings::Utf8;
using ScriptBindings::WrapperFor;

// The common entry step, built on Self<Animator>. It belongs ahead of locals that own memory,
// because a raise in here skips their destructors. The bindings that do without it are the clip
// lookup, StringToHash, IsControlled and the two recorder time setters. Hold the reference no
// longer than the object surely lives: SetLookAtWeightInternal fetches it anew for each setter for
// that reason.
inline Animator& AnimatorSelf(ScriptingObjectPtr self)
{
    return Self<Animator>(self);
}

// The weight mask of a target match, as the managed value type lays it out.
struct AnimatorMatchTargetWeightMask
{
    // Field order and sizes are a contract with the managed struct. MatchTarget receives a pointer
    // to the mask and reads the fields through it without conversion, so a field added or moved on
    // one side alone would make rotationWeight read the wrong bytes.
    Vector3f positionXYZWeight;
    float rotationWeight;
};

// Turns native text into a managed string. The length is handed over explicitly from size() and is
// not searched for by a terminator, so an empty text gives a length of 0. GetLayerName, GetStats
// and ResolveHash return their results through it.
ScriptingStringPtr AnimatorNewString(const QueltStr& text)
{
    return Scripting::NewManagedStringFromBuffer(text.c_str(), text.size());
}

// A behaviour list this short keeps its wrappers on the stack.
constexpr size_t kAnimatorBehaviourStackBytes = 2000;

// An animator clip info names its clip by instance ID (0 once it is gone).
ScriptingObjectPtr AnimatorClipInfo_ClipInstanceToScriptingObject(int instanceID)
{
    // The ID is tested first, so 0 gives null with no lookup at all. A nonzero ID goes through
    // PPtr to a clip pointer and from there to its managed wrapper. No animator takes part in this
    // call, so it works on a clip info kept after its animator was destroyed.
    return instanceID != 0 ? WrapperFor(static_cast<AnimationClip*>(PPtr<AnimationClip>(instanceID))) : nullptr;
}

// The CRC-32 of the name's UTF-8 bytes; 0 for null.
int Animator_StringToHash(ScriptingStringPtr name)
{
    // The hash is unsigned but scripts hold it as an int, so the upper half of the range shows up
    // as negative numbers: 0xFFFFFFFE becomes -2. The functions that take an ID or a state hash
    // cast back to uint32_t, which restores the same 32 bits.
    return int(AnimatorBindings::StringToHash(name));
}

// ---- properties of the animator and its avatar ----
bool Animator_get_isOptimizable(ScriptingObjectPtr self)
{
    return AnimatorSelf(self).IsOptimizable();
}
bool Animator_get_isHuman(ScriptingObjectPtr self)
{
    return AnimatorSelf(self).IsHumanAvatar();
}
bool Animator_get_hasRootMotion(ScriptingObjectPtr self)
{
    return AnimatorSelf(self).HasRootMotion();
}
bool Animator_get_isRootPositionOrRotationControlledByCurves(ScriptingObjectPtr self)
{
    return AnimatorSelf(self).IsRootPositionOrRotationControlledByCurves();
}
float Animator_get_humanScale(ScriptingObjectPtr self)
{
    return AnimatorSelf(self).GetHumanScale();
}
bool Animator_get_isInitialized(ScriptingObjectPtr self)
{
    return AnimatorSelf(self).IsInitialized();
}

// ---- root motion and pose ----
void Animator_INTERNAL_get_deltaPosition(ScriptingObjectPtr self, Vector3f* out)
{
    // The vector goes back through a pointer to the caller's storage, not as a return value. If
    // the animator is gone the raise comes before the write, so the caller's variable keeps what
    // it held. The other INTERNAL_get_ functions here have the same shape.
    const Vector3f value = AnimatorSelf(self).GetDeltaPosition();
    *out = value;
}
void Animator_INTERNAL_get_deltaRotation(ScriptingObjectPtr self, Quaternionf* out)
{
    const Quaternionf value = AnimatorSelf(self).GetDeltaRotation();
    *out = value;
}
void Animator_INTERNAL_get_velocity(ScriptingObjectPtr self, Vector3f* out)
{
    const Vector3f value = AnimatorSelf(self).GetVelocity();
    *out = value;
}
void Animator_INTERNAL_get_angularVelocity(ScriptingObjectPtr self, Vector3f* out)
{
    const Vector3f value = AnimatorSelf(self).GetAngularVelocity();
    *out = value;
}
void Animator_INTERNAL_get_rootPosition(ScriptingObjectPtr self, Vector3f* out)
{
    const Vector3f value = AnimatorSelf(self).GetRootPosition();
    *out = value;
}
void Animator_INTERNAL_set_rootPosition(ScriptingObjectPtr self, const Vector3f* value)
{
    // Structs come in by pointer as well. The pointer is read during this call and not kept here,
    // so it needs to be valid only until the function returns.
    AnimatorSelf(self).SetRootPosition(*value);
}
void Animator_INTERNAL_get_rootRotation(ScriptingObjectPtr self, Quaternionf* out)
{
    const Quaternionf value = AnimatorSelf(self).GetRootRotation();
    *out = value;
}
void Animator_INTERNAL_set_rootRotation(ScriptingObjectPtr self, const Quaternionf* value)
{
    AnimatorSelf(self).SetRootRotation(*value);
}
bool Animator_get_applyRootMotion(ScriptingObjectPtr self)
{
    return AnimatorSelf(self).GetApplyRootMotion();
}
void Animator_set_applyRootMotion(ScriptingObjectPtr self, uint8_t value)
{
    // A managed bool arrives as a byte and is declared uint8_t on purpose: a C++ bool holding a
    // byte other than 0 or 1 is undefined behaviour. ManagedBool makes the conversion, and the
    // other bool arguments in these bindings follow the same pattern.
    AnimatorSelf(self).SetApplyRootMotion(ManagedBool(value));
}
bool Animator_get_linearVelocityBlending(ScriptingObjectPtr self)
{
    return AnimatorSelf(self).GetLinearVelocityBlending();
}
void Animator_set_linearVelocityBlending(ScriptingObjectPtr self, uint8_t value)
{
    AnimatorSelf(self).SetLinearVelocityBlending(ManagedBool(value));
}
int Animator_get_updateMode(ScriptingObjectPtr self)
{
    // The mode crosses as a plain int in both directions with no translation here, so the number a
    // script sees is the animator's own. Renumbering the modes on one side alone would silently
    // change their meaning. The culling mode is handled the same way.
    return AnimatorSelf(self).GetUpdateMode();
}
void Animator_set_updateMode(ScriptingObjectPtr self, int mode)
{
    AnimatorSelf(self).SetUpdateMode(mode);
}
bool Animator_get_hasTransformHierarchy(ScriptingObjectPtr self)
{
    return AnimatorSelf(self).GetHasTransformHierarchy();
}
bool Animator_get_allowConstantClipSamplingOptimization(ScriptingObjectPtr self)
{
    return AnimatorSelf(self).GetAllowConstantClipSamplingOptimization();
}
void Animator_set_allowConstantClipSamplingOptimization(ScriptingObjectPtr self, uint8_t value)
{
    AnimatorSelf(self).SetAllowConstantClipSamplingOptimization(ManagedBool(value));
}
float Animator_get_gravityWeight(ScriptingObjectPtr self)
{
    return AnimatorSelf(self).GetGravityWeight();
}
void Animator_INTERNAL_get_bodyPosition(ScriptingObjectPtr self, Vector3f* out)
{
    const Vector3f value = AnimatorSelf(self).GetBodyPosition();
    *out = value;
}
void Animator_INTERNAL_set_bodyPosition(ScriptingObjectPtr self, const Vector3f* value)
{
    AnimatorSelf(self).SetBodyPosition(*value);
}
void Animator_INTERNAL_get_bodyRotation(ScriptingObjectPtr self, Quaternionf* out)
{
    const Quaternionf value = AnimatorSelf(self).GetBodyRotation();
    *out = value;
}
void Animator_INTERNAL_set_bodyRotation(ScriptingObjectPtr self, const Quaternionf* value)
{
    AnimatorSelf(self).SetBodyRotation(*value);
}

// ---- IK goals, hints and look-at ----
void Animator_INTERNAL_CALL_GetIKPositionInternal(ScriptingObjectPtr self, int goal, Vector3f* out)
{
    // The goal index is handed on exactly as the script gave it. Goals and hints both travel as
    // int, so the compiler won't notice when one is passed to a function meant for the other.
    const Vector3f value = AnimatorSelf(self).GetIKPosition(goal);
    *out = value;
}
void Animator_INTERNAL_CALL_SetIKPositionInternal(ScriptingObjectPtr self, int goal, const Vector3f* position)
{
    AnimatorSelf(self).SetIKPosition(goal, *position);
}
void Animator_INTERNAL_CALL_GetIKRotationInternal(ScriptingObjectPtr self, int goal, Quaternionf* out)
{
    const Quaternionf value = AnimatorSelf(self).GetIKRotation(goal);
    *out = value;
}
void Animator_INTERNAL_CALL_SetIKRotationInternal(ScriptingObjectPtr self, int goal, const Quaternionf* rotation)
{
    AnimatorSelf(self).SetIKRotation(goal, *rotation);
}
float Animator_GetIKPositionWeightInternal(ScriptingObjectPtr self, int goal)
{
    return AnimatorSelf(self).GetIKPositionWeight(goal);
}
void Animator_SetIKPositionWeightInternal(ScriptingObjectPtr self, int goal, float weight)
{
    AnimatorSelf(self).SetIKPositionWeight(goal, weight);
}
float Animator_GetIKRotationWeightInternal(ScriptingObjectPtr self, int goal)
{
    return AnimatorSelf(self).GetIKRotationWeight(goal);
}
void Animator_SetIKRotationWeightInternal(ScriptingObjectPtr self, int goal, float weight)
{
    AnimatorSelf(self).SetIKRotationWeight(goal, weight);
}
void Animator_INTERNAL_CALL_GetIKHintPositionInternal(ScriptingObjectPtr self, int hint, Vector3f* out)
{
    const Vector3f value = AnimatorSelf(self).GetIKHintPosition(hint);
    *out = value;
}
void Animator_INTERNAL_CALL_SetIKHintPositionInternal(ScriptingObjectPtr self, int hint, const Vector3f* position)
{
    AnimatorSelf(self).SetIKHintPosition(hint, *position);
}
float Animator_GetHintWeightPositionInternal(ScriptingObjectPtr self, int hint)
{
    return AnimatorSelf(self).GetHintWeightPosition(hint);
}
void Animator_SetIKHintPositionWeightInternal(ScriptingObjectPtr self, int hint, float weight)
{
    AnimatorSelf(self).SetIKHintPositionWeight(hint, weight);
}
void Animator_INTERNAL_CALL_SetLookAtPositionInternal(ScriptingObjectPtr self, const Vector3f* position)
{
    AnimatorSelf(self).SetLookAtPosition(*position);
}
// The overall weight scales body, head and eyes; the animator is resolved
// again before each setter (a script may destroy it in between).
void Animator_SetLookAtWeightInternal(ScriptingObjectPtr self, float weight, float bodyWeight, float headWeight,
                                      float eyesWeight, float clampWeight)
{
    // For example, weight 0.5 with body 0.4, head 1 and eyes 0 stores 0.2, 0.5 and 0. If the
    // animator disappears between two of these lines, the later one raises and the setters before
    // it have already taken effect.
    AnimatorSelf(self).SetLookAtBodyWeight(weight * bodyWeight);
    AnimatorSelf(self).SetLookAtHeadWeight(weight * headWeight);
    AnimatorSelf(self).SetLookAtEyesWeight(weight * eyesWeight);
    // The clamp weight is passed as given and isn't multiplied by the overall weight, so a weight
    // of 0 turns body, head and eyes to 0 and leaves the clamp at its own value.
    AnimatorSelf(self).SetLookAtClampWeight(clampWeight);
}
void Animator_INTERNAL_CALL_SetBoneLocalRotationInternal(ScriptingObjectPtr self, int humanBoneId,
                                                         const Quaternionf* rotation)
{
    AnimatorSelf(self).SetBoneLocalRotation(humanBoneId, *rotation);
}

// ---- behaviours ----
ScriptingObjectPtr Animator_GetBehaviour(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    // Here the type is turned into a class before the animator is resolved, so anything raised
    // over the type comes ahead of the animator's null check. GetBehaviours keeps the same order.
    ScriptingClassPtr klass = TypeArgumentClass(type);
    // The animator answers with an instance ID and not with a pointer. An ID of 0 means there is
    // nothing to return and becomes null below without an object lookup.
    const int32_t id = AnimatorSelf(self).GetBehaviour(klass);
    return id != 0 ? WrapperFor(Object::IDToPointer(id)) : nullptr;
}
ScriptingArrayPtr Animator_GetBehaviours(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    // Gathers the wrappers first and creates the managed array afterwards, in separate steps, so
    // that the native ID list and the temporary block can each be released at a known point. The
    // class found here is both the filter for the search and the element type of the result.
    ScriptingClassPtr klass = TypeArgumentClass(type);
    Animator& animator = AnimatorSelf(self);
    // The wrappers go into a stack buffer or a temporary block; the
    // operation's list is gone before anything can raise.
    alignas(16) uint8_t stackBytes[kAnimatorBehaviourStackBytes];
    // These four are declared outside the inner block because they have to outlive the ID list:
    // the array is built from them, the block is freed by them and the raise is decided by them
    // after the list is gone.
    ScriptingObjectPtr* wrappers = nullptr;
    bool ownsWrappers = false;
    size_t count = 0;
    bool missing = false;
    {
        // The braces around this list matter. They end its lifetime, and so free its memory, ahead
        // of the managed array allocation and the raise further down. Moving either of those
        // inside the block could leak the list.
        const std::vector<int32_t> ids = animator.GetBehaviours(klass);
        count = ids.size();
        // The 15 is headroom for 16-byte alignment and takes part in the size test alone. With
        // 8-byte pointers, 248 wrappers need 1984 + 15 = 1999 bytes and stay on the stack, while
        // 249 need 1992 + 15 = 2007 and go to the temporary block. An empty list gives 15 and uses
        // the stack.
        const size_t bytes = count * sizeof(ScriptingObjectPtr) + 15;
        if (bytes < kAnimatorBehaviourStackBytes)
            wrappers = reinterpret_cast<ScriptingObjectPtr*>(stackBytes);
        else
        {
            // The request leaves out the 15 extra bytes since the allocator is asked for 16-byte
            // alignment directly.
            wrappers = static_cast<ScriptingObjectPtr*>(
                QUELT_MALLOC_ALIGNED(kMemTempAlloc, count * sizeof(ScriptingObjectPtr), 16));
            // Remembers which of the two buffers is in use. Only the temporary block may be handed
            // to QUELT_FREE; the stack buffer must not be.
            ownsWrappers = true;
        }
        for (size_t i = 0; i < count; ++i)
        {
            // An ID can outlive its object, so the lookup result is tested before a wrapper is
            // requested. A behaviour without a wrapper counts as missing too.
            Object* behaviour = Object::IDToPointer(ids[i]);
            wrappers[i] = behaviour != nullptr ? Scripting::ScriptingWrapperFor(behaviour) : nullptr;
            // The flag is sticky and the loop runs on to the end. Raising from here would jump out
            // while the ID list and perhaps the temporary block are still held, so the failure is
            // only noted.
            missing = missing || wrappers[i] == nullptr;
        }
    }
    // One missing behaviour fails the whole call: a script gets either the complete array or an
    // exception, not a shortened array or one with holes. With no behaviours at all, nothing is
    // missing and the script gets an array of length 0.
    ScriptingArrayPtr array = nullptr;
    if (!missing)
    {
        // The array is created with the requested class as its element type, not a general object
        // type, which lets the managed side treat it as an array of that class. Elements are
        // stored through SetArrayElementObject and not by writing to its memory.
        array = Scripting::NewManagedArray(klass, sizeof(ScriptingObjectPtr), count);
        for (size_t i = 0; i < count; ++i)
            Scripting::SetArrayElementObject(array, i, wrappers[i]);
    }
    // The block must be freed after the copy into the array, which still reads from it, and before
    // the raise, which would skip this line.
    if (ownsWrappers)
        QUELT_FREE(kMemTempAlloc, wrappers);
    // This comes last because by now nothing that owns native memory is left in the function.
    if (missing)
        Scripting::RaiseNullException("(null)");
    return array;
}

bool Animator_get_stabilizeFeet(ScriptingObjectPtr self)
{
    return AnimatorSelf(self).GetStabilizeFeet();
}
void Animator_set_stabilizeFeet(ScriptingObjectPtr self, uint8_t value)
{
    AnimatorSelf(self).SetStabilizeFeet(ManagedBool(value));
}

// ---- layers, states, transitions and clips ----
int Animator_get_layerCount(ScriptingObjectPtr self)
{
    return AnimatorSelf(self).GetLayerCount();
}
ScriptingStringPtr Animator_GetLayerName(ScriptingObjectPtr self, int layer)
{
    // The name is held in a local so that its buffer stays alive while the managed string is made
    // from it.
    const QueltStr name = AnimatorSelf(self).GetLayerName(layer);
    return AnimatorNewString(name);
}
int Animator_GetLayerIndex(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // The order of these two statements matters. The animator is resolved while there is no native
    // string yet; the other way round, a destroyed animator would raise past the destructor of the
    // converted text and leak any memory it owns.
    Animator& animator = AnimatorSelf(self);
    const QueltStr text = Utf8(name);
    // The search gets a C string, so a name with an embedded zero character is compared only up to
    // that point.
    return animator.GetLayerIndex(text.c_str());
}
float Animator_GetLayerWeight(ScriptingObjectPtr self, int layer)
{
    return AnimatorSelf(self).GetLayerWeight(layer);
}
void Animator_SetLayerWeight(ScriptingObjectPtr self, int layer, float weight)
{
    AnimatorSelf(self).SetLayerWeight(layer, weight);
}
AnimatorStateInfo Animator_GetCurrentAnimatorStateInfo(ScriptingObjectPtr self, int layer)
{
    Animator& animator = AnimatorSelf(self);
    // The record starts out zeroed and the result of the operation isn't examined. Whatever the
    // operation leaves unwritten, for instance when it has nothing to report for the layer,
    // therefore reaches the script as zero and not as stack garbage. The next-state and transition
    // queries rely on the same step.
    AnimatorStateInfo info = ZeroFilledRecord<AnimatorStateInfo>();
    animator.GetCurrentAnimatorStateInfo(layer, info);
    // The record is returned by value straight to managed code, so its layout has to agree with
    // the managed struct of the same role.
    return info;
}
AnimatorStateInfo Animator_GetNextAnimatorStateInfo(ScriptingObjectPtr self, int layer)
{
    Animator& animator = AnimatorSelf(self);
    AnimatorStateInfo info = ZeroFilledRecord<AnimatorStateInfo>();
    animator.GetNextAnimatorStateInfo(layer, info);
    return info;
}
AnimatorTransitionInfo Animator_GetAnimatorTransitionInfo(ScriptingObjectPtr self, int layer)
{
    Animator& animator = AnimatorSelf(self);
    // The transition has a record type of its own; the zero fill is what gives the script a
    // defined answer if nothing is written for this layer.
    AnimatorTransitionInfo info = ZeroFilledRecord<AnimatorTransitionInfo>();
    animator.GetAnimatorTransitionInfo(layer, info);
    return info;
}

// The native list is released on return.
ScriptingArrayPtr AnimatorClipInfoArray(Animator& animator, int layer, bool current)
{
    // The caller passes an animator that is already resolved, so the null check has been done
    // before this list exists and can't raise past it. The flag picks which of the two queries
    // fills the list, and the conversion to a managed array is shared by both.
    std::vector<AnimatorClipInfo> clips;
    if (current)
        animator.GetCurrentAnimatorClipInfo(layer, clips);
    else
        animator.GetNextAnimatorClipInfo(layer, clips);
    return NewClipInfoArray(clips);
}
ScriptingArrayPtr Animator_GetCurrentAnimatorClipInfo(ScriptingObjectPtr self, int layer)
{
    return AnimatorClipInfoArray(AnimatorSelf(self), layer, true);
}
ScriptingArrayPtr Animator_GetNextAnimatorClipInfo(ScriptingObjectPtr self, int layer)
{
    return AnimatorClipInfoArray(AnimatorSelf(self), layer, false);
}
bool Animator_IsInTransition(ScriptingObjectPtr self, int layer)
{
    return AnimatorSelf(self).IsInTransition(layer);
}

ScriptingArrayPtr Animator_get_parameters(ScriptingObjectPtr self)
{
    // The native parameter descriptions are converted as a whole on every call, so a script that
    // needs just the number is better served by parameterCount, which builds no array here.
    return NewParameterArray(AnimatorSelf(self).GetParameters());
}
int Animator_get_parameterCount(ScriptingObjectPtr self)
{
    return AnimatorSelf(self).GetParameterCount();
}

float Animator_get_feetPivotActive(ScriptingObjectPtr self)
{
    return AnimatorSelf(self).GetFeetPivotActive();
}
void Animator_set_feetPivotActive(ScriptingObjectPtr self, float value)
{
    AnimatorSelf(self).SetFeetPivotActive(value);
}
float Animator_get_pivotWeight(ScriptingObjectPtr self)
{
    return AnimatorSelf(self).GetPivotWeight();
}
void Animator_INTERNAL_get_pivotPosition(ScriptingObjectPtr self, Vector3f* out)
{
    const Vector3f value = AnimatorSelf(self).GetPivotPosition();
    *out = value;
}

// ---- target matching ----
void Animator_INTERNAL_CALL_MatchTarget(ScriptingObjectPtr self, const Vector3f* matchPosition,
                                        const Quaternionf* matchRotation, int targetBodyPart,
                                        const AnimatorMatchTargetWeightMask* weightMask, float startNormalizedTime,
                                        float targetNormalizedTime)
{
    // The mask is taken apart here: the animator receives the position weights and the rotation
    // weight as separate arguments and doesn't see the managed struct. The two times follow in the
    // order start, then target.
    AnimatorSelf(self).MatchTarget(*matchPosition, *matchRotation, targetBodyPart, weightMask->positionXYZWeight,
                                   weightMask->rotationWeight, startNormalizedTime, targetNormalizedTime);
}
void Animator_InterruptMatchTarget(ScriptingObjectPtr self, uint8_t completeMatch)
{
    AnimatorSelf(self).InterruptMatchTarget(ManagedBool(completeMatch));
}
bool Animator_get_isMatchingTarget(ScriptingObjectPtr self)
{
    return AnimatorSelf(self).IsMatchingTarget();
}
float Animator_get_speed(ScriptingObjectPtr self)
{
    return AnimatorSelf(self).GetSpeed();
}
void Animator_set_speed(ScriptingObjectPtr self, float speed)
{
    AnimatorSelf(self).SetSpeed(speed);
}

// ---- playing states: the managed overloads supply the defaults ----
void Animator_CrossFadeInFixedTime(ScriptingObjectPtr self, int stateNameHash, float transitionDuration, int layer,
                                   float fixedTime)
{
    // The cast brings back the unsigned hash: a script passing -2 asks for state 0xFFFFFFFE. The
    // last argument is a time in seconds, in contrast to CrossFade.
    AnimatorSelf(self).CrossFadeInFixedTime(uint32_t(stateNameHash), transitionDuration, layer, fixedTime);
}
void Animator_CrossFade(ScriptingObjectPtr self, int stateNameHash, float transitionDuration, int layer,
                        float normalizedTime)
{
    // This takes the same argument types in the same order as the fixed-time version, but its last
    // value is a normalized time. The compiler can't tell the two apart, so mixing them up shows
    // only in playback.
    AnimatorSelf(self).CrossFade(uint32_t(stateNameHash), transitionDuration, layer, normalizedTime);
}
void Animator_PlayInFixedTime(ScriptingObjectPtr self, int stateNameHash, int layer, float fixedTime)
{
    // Play and PlayInFixedTime form the same kind of pair: identical signatures that differ in the
    // unit of the last argument.
    AnimatorSelf(self).PlayInFixedTime(uint32_t(stateNameHash), layer, fixedTime);
}
void Animator_Play(ScriptingObjectPtr self, int stateNameHash, int layer, float normalizedTime)
{
    AnimatorSelf(self).Play(uint32_t(stateNameHash), layer, normalizedTime);
}
void Animator_SetTarget(ScriptingObjectPtr self, int targetIndex, float targetNormalizedTime)
{
    AnimatorSelf(self).SetTarget(targetIndex, targetNormalizedTime);
}
void Animator_INTERNAL_get_targetPosition(ScriptingObjectPtr self, Vector3f* out)
{
    const Vector3f value = AnimatorSelf(self).GetTargetPosition();
    *out = value;
}
void Animator_INTERNAL_get_targetRotation(ScriptingObjectPtr self, Quaternionf* out)
{
    const Quaternionf value = AnimatorSelf(self).GetTargetRotation();
    *out = value;
}
// Kept for old scripts: it looks at neither its animator nor its argument.
bool Animator_IsControlled(ScriptingObjectPtr, ScriptingObjectPtr)
{
    // Since nothing is resolved, a destroyed animator gets false here too, where its neighbours
    // raise.
    return false;
}
bool Animator_IsBoneTransform(ScriptingObjectPtr self, ScriptingObjectPtr transform)
{
    // Resolving the animator in a statement of its own fixes the order: a destroyed animator is
    // reported before the transform argument is looked at.
    Animator& animator = AnimatorSelf(self);
    return animator.IsBoneTransform(ObjectArgument<Transform>(transform));
}
ScriptingObjectPtr Animator_get_avatarRoot(ScriptingObjectPtr self)
{
    // GetAvatarRoot returns a reference, so its address is taken for the wrapper. GetBoneTransform
    // already returns a pointer and passes it on directly.
    return WrapperFor(&AnimatorSelf(self).GetAvatarRoot());
}
ScriptingObjectPtr Animator_GetBoneTransform(ScriptingObjectPtr self, int humanBoneId)
{
    return WrapperFor(AnimatorSelf(self).GetBoneTransform(humanBoneId));
}
int Animator_get_cullingMode(ScriptingObjectPtr self)
{
    return AnimatorSelf(self).GetCullingMode();
}
void Animator_set_cullingMode(ScriptingObjectPtr self, int mode)
{
    AnimatorSelf(self).SetCullingMode(mode);
}

// ---- the recorder ----
void Animator_StartPlayback(ScriptingObjectPtr self)
{
    AnimatorSelf(self).StartPlayback();
}
void Animator_StopPlayback(ScriptingObjectPtr self)
{
    AnimatorSelf(self).StopPlayback();
}
float Animator_get_playbackTime(ScriptingObjectPtr self)
{
    return AnimatorSelf(self).GetPlaybackTime();
}
void Animator_set_playbackTime(ScriptingObjectPtr self, float time)
{
    AnimatorSelf(self).SetPlaybackTime(time);
}
void Animator_StartRecording(ScriptingObjectPtr self, int frameCount)
{
    AnimatorSelf(self).StartRecording(frameCount);
}
void Animator_StopRecording(ScriptingObjectPtr self)
{
    AnimatorSelf(self).StopRecording();
}
float Animator_get_recorderStartTime(ScriptingObjectPtr self)
{
    return AnimatorSelf(self).GetRecorderStartTime();
}
// The recorder's times are read-only to scripts: the setters look at
// nothing.
void Animator_set_recorderStartTime(ScriptingObjectPtr, float) {}
float Animator_get_recorderStopTime(ScriptingObjectPtr self)
{
    return AnimatorSelf(self).GetRecorderStopTime();
}
// Empty like the start time setter, so assigning through a destroyed animator returns quietly. The
// function is still needed because the managed setter is bound to it by a row in the table.
void Animator_set_recorderStopTime(ScriptingObjectPtr, float) {}
int Animator_get_recorderMode(ScriptingObjectPtr self)
{
    return AnimatorSelf(self).GetRecorderMode();
}

// ---- controller and avatar ----
ScriptingObjectPtr Animator_get_runtimeAnimatorController(ScriptingObjectPtr self)
{
    return WrapperFor(AnimatorSelf(self).GetRuntimeAnimatorController());
}
void Animator_set_runtimeAnimatorController(ScriptingObjectPtr self, ScriptingObjectPtr controller)
{
    // As in IsBoneTransform, the animator is checked before the argument is converted. The avatar
    // setter below does the same.
    Animator& animator = AnimatorSelf(self);
    animator.SetRuntimeAnimatorController(ObjectArgument<RuntimeAnimatorController>(controller));
}
bool Animator_HasState(ScriptingObjectPtr self, int layer, int stateID)
{
    // The layer comes first and the state second, the reverse of Play and CrossFade. Both are ints
    // on the script side, so swapped arguments compile and simply look up something else.
    return AnimatorSelf(self).HasState(layer, uint32_t(stateID));
}
ScriptingObjectPtr Animator_get_avatar(ScriptingObjectPtr self)
{
    return WrapperFor(AnimatorSelf(self).GetAvatar());
}
void Animator_set_avatar(ScriptingObjectPtr self, ScriptingObjectPtr avatar)
{
    Animator& animator = AnimatorSelf(self);
    animator.SetAvatar(ObjectArgument<Avatar>(avatar));
}
ScriptingStringPtr Animator_GetStats(ScriptingObjectPtr self)
{
    const QueltStr stats = AnimatorSelf(self).GetStats();
    return AnimatorNewString(stats);
}
bool Animator_CheckIfInIKPassInternal(ScriptingObjectPtr self)
{
    return AnimatorSelf(self).CheckIfInIKPassInternal();
}

// ---- parameters: failures are neither logged nor raised ----
void Animator_SetFloatString(ScriptingObjectPtr self, ScriptingStringPtr name, float value)
{
    // The name versions resolve the animator first and hash the name after that, so a destroyed
    // animator raises before any work on the string. From then on they match the ID versions,
    // since the hash is the parameter ID. A null name hashes to 0 and is looked up as ID 0.
    Animator& animator = AnimatorSelf(self);
    animator.SetFloat(AnimatorBindings::StringToHash(name), value);
}
void Animator_SetFloatID(ScriptingObjectPtr self, int id, float value)
{
    // The ID is the int a script got from StringToHash; the cast restores its unsigned form.
    // Scripts that set a parameter often can hash the name once and skip the string work on each
    // call.
    AnimatorSelf(self).SetFloat(uint32_t(id), value);
}
float Animator_GetFloatString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Animator& animator = AnimatorSelf(self);
    // The default matters: the outcome of GetFloat is ignored, so if it leaves the variable
    // untouched the script reads 0. A script can't tell that apart from a parameter whose value
    // really is 0.
    float value = 0.0f;
    animator.GetFloat(AnimatorBindings::StringToHash(name), value);
    return value;
}
float Animator_GetFloatID(ScriptingObjectPtr self, int id)
{
    float value = 0.0f;
    AnimatorSelf(self).GetFloat(uint32_t(id), value);
    return value;
}
void Animator_SetBoolString(ScriptingObjectPtr self, ScriptingStringPtr name, uint8_t value)
{
    Animator& animator = AnimatorSelf(self);
    animator.SetBool(AnimatorBindings::StringToHash(name), ManagedBool(value));
}
void Animator_SetBoolID(ScriptingObjectPtr self, int id, uint8_t value)
{
    AnimatorSelf(self).SetBool(uint32_t(id), ManagedBool(value));
}
bool Animator_GetBoolString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Animator& animator = AnimatorSelf(self);
    // False plays the part that 0 has for floats: it's the answer when GetBool writes nothing.
    bool value = false;
    animator.GetBool(AnimatorBindings::StringToHash(name), value);
    return value;
}
bool Animator_GetBoolID(ScriptingObjectPtr self, int id)
{
    bool value = false;
    AnimatorSelf(self).GetBool(uint32_t(id), value);
    return value;
}
void Animator_SetIntegerString(ScriptingObjectPtr self, ScriptingStringPtr name, int value)
{
    Animator& animator = AnimatorSelf(self);
    animator.SetInteger(AnimatorBindings::StringToHash(name), value);
}
void Animator_SetIntegerID(ScriptingObjectPtr self, int id, int value)
{
    AnimatorSelf(self).SetInteger(uint32_t(id), value);
}
int Animator_GetIntegerString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Animator& animator = AnimatorSelf(self);
    // The preset 0 is what the script receives when GetInteger writes nothing. The variable is an
    // int32_t because it is filled by reference and has to match the type the operation expects.
    int32_t value = 0;
    animator.GetInteger(AnimatorBindings::StringToHash(name), value);
    return value;
}
int Animator_GetIntegerID(ScriptingObjectPtr self, int id)
{
    int32_t value = 0;
    AnimatorSelf(self).GetInteger(uint32_t(id), value);
    return value;
}
void Animator_SetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Animator& animator = AnimatorSelf(self);
    animator.SetTrigger(AnimatorBindings::StringToHash(name));
}
void Animator_SetTriggerID(ScriptingObjectPtr self, int id)
{
    AnimatorSelf(self).SetTrigger(uint32_t(id));
}
void Animator_ResetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Animator& animator = AnimatorSelf(self);
    animator.ResetTrigger(AnimatorBindings::StringToHash(name));
}
void Animator_ResetTriggerID(ScriptingObjectPtr self, int id)
{
    AnimatorSelf(self).ResetTrigger(uint32_t(id));
}
bool Animator_IsParameterControlledByCurveString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Animator& animator = AnimatorSelf(self);
    return animator.IsParameterControlledByCurve(AnimatorBindings::StringToHash(name));
}
bool Animator_IsParameterControlledByCurveID(ScriptingObjectPtr self, int id)
{
    return AnimatorSelf(self).IsParameterControlledByCurve(uint32_t(id));
}
void Animator_SetFloatStringDamp(ScriptingObjectPtr self, ScriptingStringPtr name, float value, float dampTime,
                                 float deltaTime)
{
    Animator& animator = AnimatorSelf(self);
    // The two extra arguments select the damped overload of SetFloat. The time step comes from the
    // script and isn't read from a clock here, so the caller has to pass the time that really
    // passed since its last call.
    animator.SetFloat(AnimatorBindings::StringToHash(name), value, dampTime, deltaTime);
}
void Animator_SetFloatIDDamp(ScriptingObjectPtr self, int id, float value, float dampTime, float deltaTime)
{
    AnimatorSelf(self).SetFloat(uint32_t(id), value, dampTime, deltaTime);
}

bool Animator_get_layersAffectMassCenter(ScriptingObjectPtr self)
{
    return AnimatorSelf(self).GetLayersAffectMassCenter();
}
void Animator_set_layersAffectMassCenter(ScriptingObjectPtr self, uint8_t value)
{
    AnimatorSelf(self).SetLayersAffectMassCenter(ManagedBool(value));
}
float Animator_get_leftFeetBottomHeight(ScriptingObjectPtr self)
{
    return AnimatorSelf(self).GetLeftFeetBottomHeight();
}
float Animator_get_rightFeetBottomHeight(ScriptingObjectPtr self)
{
    return AnimatorSelf(self).GetRightFeetBottomHeight();
}
void Animator_Update(ScriptingObjectPtr self, float deltaTime)
{
    AnimatorSelf(self).Update(deltaTime);
}
void Animator_Rebind(ScriptingObjectPtr self)
{
    AnimatorSelf(self).Rebind();
}
void Animator_ApplyBuiltinRootMotion(ScriptingObjectPtr self)
{
    AnimatorSelf(self).ApplyBuiltinRootMotion();
}
ScriptingStringPtr Animator_ResolveHash(ScriptingObjectPtr self, int hash)
{
    // Goes the opposite way to StringToHash and takes the same signed int, cast back to the
    // unsigned hash. The text is kept in a local while the managed string is built from it.
    const QueltStr name = AnimatorSelf(self).ResolveHash(uint32_t(hash));
    return AnimatorNewString(name);
}
bool Animator_get_logWarnings(ScriptingObjectPtr self)
{
    return AnimatorSelf(self).GetLogWarnings();
}
void Animator_set_logWarnings(ScriptingObjectPtr self, uint8_t value)
{
    AnimatorSelf(self).SetLogWarnings(ManagedBool(value));
}
bool Animator_get_fireEvents(ScriptingObjectPtr self)
{
    return AnimatorSelf(self).GetFireEvents();
}
void Animator_set_fireEvents(ScriptingObjectPtr self, uint8_t value)
{
    AnimatorSelf(self).SetFireEvents(ManagedBool(value));
}

// Builds a row from a single name, used once as text and once as part of an identifier:
// ANIMATOR_CALL(get_speed) gives "QueltEngine.Animator::get_speed" and the address of
// Animator_get_speed. A binding must therefore be called Animator_ plus the exact managed name.
// The cast to const void* drops the signature, so a mismatch with the managed declaration isn't
// caught by the compiler.
#define ANIMATOR_CALL(name)                                                                                            \
    {                                                                                                                  \
        "QueltEngine.Animator::" #name, reinterpret_cast<const void*>(&Animator_##name)                                \
    }
// Pairs managed method names with native functions, and a new binding needs a row here to be
// registered. The first row is written out because it belongs to AnimatorClipInfo and its function
// has a different prefix, which the macro can't produce. The table is constant and lives as long
// as the program, and its names are string literals.
const Scripting::InternalCallBinding kAnimatorCalls[] = {
    {"QueltEngine.AnimatorClipInfo::ClipInstanceToScriptingObject",
     reinterpret_cast<const void*>(&AnimatorClipInfo_ClipInstanceToScriptingObject)},
    ANIMATOR_CALL(get_isOptimizable),
    ANIMATOR_CALL(get_isHuman),
    ANIMATOR_CALL(get_hasRootMotion),
    ANIMATOR_CALL(get_isRootPositionOrRotationControlledByCurves),
    ANIMATOR_CALL(get_humanScale),
    ANIMATOR_CALL(get_isInitialized),
    ANIMATOR_CALL(INTERNAL_get_deltaPosition),
    ANIMATOR_CALL(INTERNAL_get_deltaRotation),
    ANIMATOR_CALL(INTERNAL_get_velocity),
    ANIMATOR_CALL(INTERNAL_get_angularVelocity),
    ANIMATOR_CALL(INTERNAL_get_rootPosition),
    ANIMATOR_CALL(INTERNAL_set_rootPosition),
    ANIMATOR_CALL(INTERNAL_get_rootRotation),
    ANIMATOR_CALL(INTERNAL_set_rootRotation),
    ANIMATOR_CALL(get_applyRootMotion),
    ANIMATOR_CALL(set_applyRootMotion),
    ANIMATOR_CALL(get_linearVelocityBlending),
    ANIMATOR_CALL(set_linearVelocityBlending),
    ANIMATOR_CALL(get_updateMode),
    ANIMATOR_CALL(set_updateMode),
    ANIMATOR_CALL(get_hasTransformHierarchy),
    ANIMATOR_CALL(get_allowConstantClipSamplingOptimization),
    ANIMATOR_CALL(set_allowConstantClipSamplingOptimization),
    ANIMATOR_CALL(get_gravityWeight),
    ANIMATOR_CALL(INTERNAL_get_bodyPosition),
    ANIMATOR_CALL(INTERNAL_set_bodyPosition),
    ANIMATOR_CALL(INTERNAL_get_bodyRotation),
    ANIMATOR_CALL(INTERNAL_set_bodyRotation),
    ANIMATOR_CALL(INTERNAL_CALL_GetIKPositionInternal),
    ANIMATOR_CALL(INTERNAL_CALL_SetIKPositionInternal),
    ANIMATOR_CALL(INTERNAL_CALL_GetIKRotationInternal),
    ANIMATOR_CALL(INTERNAL_CALL_SetIKRotationInternal),
    ANIMATOR_CALL(GetIKPositionWeightInternal),
    ANIMATOR_CALL(SetIKPositionWeightInternal),
    ANIMATOR_CALL(GetIKRotationWeightInternal),
    ANIMATOR_CALL(SetIKRotationWeightInternal),
    ANIMATOR_CALL(INTERNAL_CALL_GetIKHintPositionInternal),
    ANIMATOR_CALL(INTERNAL_CALL_SetIKHintPositionInternal),
    ANIMATOR_CALL(GetHintWeightPositionInternal),
    ANIMATOR_CALL(SetIKHintPositionWeightInternal),
    ANIMATOR_CALL(INTERNAL_CALL_SetLookAtPositionInternal),
    ANIMATOR_CALL(SetLookAtWeightInternal),
    ANIMATOR_CALL(INTERNAL_CALL_SetBoneLocalRotationInternal),
    ANIMATOR_CALL(GetBehaviour),
    ANIMATOR_CALL(GetBehaviours),
    ANIMATOR_CALL(get_stabilizeFeet),
    ANIMATOR_CALL(set_stabilizeFeet),
    ANIMATOR_CALL(get_layerCount),
    ANIMATOR_CALL(GetLayerName),
    ANIMATOR_CALL(GetLayerIndex),
    ANIMATOR_CALL(GetLayerWeight),
    ANIMATOR_CALL(SetLayerWeight),
    ANIMATOR_CALL(GetCurrentAnimatorStateInfo),
    ANIMATOR_CALL(GetNextAnimatorStateInfo),
    ANIMATOR_CALL(GetAnimatorTransitionInfo),
    ANIMATOR_CALL(GetCurrentAnimatorClipInfo),
    ANIMATOR_CALL(GetNextAnimatorClipInfo),
    ANIMATOR_CALL(IsInTransition),
    ANIMATOR_CALL(get_parameters),
    ANIMATOR_CALL(get_parameterCount),
    ANIMATOR_CALL(get_feetPivotActive),
    ANIMATOR_CALL(set_feetPivotActive),
    ANIMATOR_CALL(get_pivotWeight),
    ANIMATOR_CALL(INTERNAL_get_pivotPosition),
    ANIMATOR_CALL(INTERNAL_CALL_MatchTarget),
    ANIMATOR_CALL(InterruptMatchTarget),
    ANIMATOR_CALL(get_isMatchingTarget),
    ANIMATOR_CALL(get_speed),
    ANIMATOR_CALL(set_speed),
    ANIMATOR_CALL(CrossFadeInFixedTime),
    ANIMATOR_CALL(CrossFade),
    ANIMATOR_CALL(PlayInFixedTime),
    ANIMATOR_CALL(Play),
    ANIMATOR_CALL(SetTarget),
    ANIMATOR_CALL(INTERNAL_get_targetPosition),
    ANIMATOR_CALL(INTERNAL_get_targetRotation),
    ANIMATOR_CALL(IsControlled),
    ANIMATOR_CALL(IsBoneTransform),
    ANIMATOR_CALL(get_avatarRoot),
    ANIMATOR_CALL(GetBoneTransform),
    ANIMATOR_CALL(get_cullingMode),
    ANIMATOR_CALL(set_cullingMode),
    ANIMATOR_CALL(StartPlayback),
    ANIMATOR_CALL(StopPlayback),
    ANIMATOR_CALL(get_playbackTime),
    ANIMATOR_CALL(set_playbackTime),
    ANIMATOR_CALL(StartRecording),
    ANIMATOR_CALL(StopRecording),
    ANIMATOR_CALL(get_recorderStartTime),
    ANIMATOR_CALL(set_recorderStartTime),
    ANIMATOR_CALL(get_recorderStopTime),
    ANIMATOR_CALL(set_recorderStopTime),
    ANIMATOR_CALL(get_recorderMode),
    ANIMATOR_CALL(get_runtimeAnimatorController),
    ANIMATOR_CALL(set_runtimeAnimatorController),
    ANIMATOR_CALL(HasState),
    ANIMATOR_CALL(StringToHash),
    ANIMATOR_CALL(get_avatar),
    ANIMATOR_CALL(set_avatar),
    ANIMATOR_CALL(GetStats),
    ANIMATOR_CALL(CheckIfInIKPassInternal),
    ANIMATOR_CALL(SetFloatString),
    ANIMATOR_CALL(SetFloatID),
    ANIMATOR_CALL(GetFloatString),
    ANIMATOR_CALL(GetFloatID),
    ANIMATOR_CALL(SetBoolString),
    ANIMATOR_CALL(SetBoolID),
    ANIMATOR_CALL(GetBoolString),
    ANIMATOR_CALL(GetBoolID),
    ANIMATOR_CALL(SetIntegerString),
    ANIMATOR_CALL(SetIntegerID),
    ANIMATOR_CALL(GetIntegerString),
    ANIMATOR_CALL(GetIntegerID),
    ANIMATOR_CALL(SetTriggerString),
    ANIMATOR_CALL(SetTriggerID),
    ANIMATOR_CALL(ResetTriggerString),
    ANIMATOR_CALL(ResetTriggerID),
    ANIMATOR_CALL(IsParameterControlledByCurveString),
    ANIMATOR_CALL(IsParameterControlledByCurveID),
    ANIMATOR_CALL(SetFloatStringDamp),
    ANIMATOR_CALL(SetFloatIDDamp),
    ANIMATOR_CALL(get_layersAffectMassCenter),
    ANIMATOR_CALL(set_layersAffectMassCenter),
    ANIMATOR_CALL(get_leftFeetBottomHeight),
    ANIMATOR_CALL(get_rightFeetBottomHeight),
    ANIMATOR_CALL(Update),
    ANIMATOR_CALL(Rebind),
    ANIMATOR_CALL(ApplyBuiltinRootMotion),
    ANIMATOR_CALL(ResolveHash),
    ANIMATOR_CALL(get_logWarnings),
    ANIMATOR_CALL(set_logWarnings),
    ANIMATOR_CALL(get_fireEvents),
    ANIMATOR_CALL(set_fireEvents),
};
#undef ANIMATOR_CALL
} // namespace

// Hands the whole table to the scripting layer. The bindings themselves sit in an unnamed
// namespace, so other code reaches them through this registration and not by name. It has to run
// before a script makes its first call to one of these methods.
void RegisterAnimatorInternalCalls()
{
    Scripting::RegisterInternalCalls(kAnimatorCalls);
}
// Lists the full managed names in table order, starting with the AnimatorClipInfo row. It reads
// the same table that registration uses, so the two can't drift apart, and it works whether or not
// registration has taken place.
std::vector<const char*> GetAnimatorInternalCallNames()
{
    // The vector belongs to the caller, but the pointers in it refer to the table's string
    // literals: they stay valid after the vector is gone and must not be freed.
    std::vector<const char*> names;
    for (const Scripting::InternalCallBinding& row : kAnimatorCalls)
        names.push_back(row.name);
    return names;
}
} // namespace AnimationBindings
