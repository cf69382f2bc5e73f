// Animation playables made by scripts. Each handle's first field holds the
// playable its own InstantiateEnginePlayable made (released through the
// Playable calls); every other call raises NullReferenceException "GetRef"
// for a handle without one. Parameter errors of the controller playable are
// logged by the playable, never raised.
#include "Runtime/Animator/ScriptBindings/AnimationPlayableScriptBindings.h"

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animator/Controller/NameHash.h"
#include "Runtime/Animator/Controller/RuntimeAnimatorController.h"
#include "Runtime/Animator/Playables/AnimationClipPlayable.h"
#include "Runtime/Animator/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animator/ScriptBindings/AnimationBindingConventions.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/MonoFunctions.h"

#include <cstring>

namespace AnimationBindings
{
namespace
{
using ScriptBindings::ObjectArgument;
using ScriptBindings::Utf8;
using ScriptBindings::WrapperFor;

// The handle's first field: the new playable, or null when none could be
// made.
template <class T> T* PlayableBindingsInstantiate(ScriptingObjectPtr self)
{
    // The playable is constructed with its managed handle, so self has to be checked for null by
    // the caller.
    T* playable = QUELT_NEW(T, kMemDirector)(self);
    // Stored even when null, so that a later call on this handle raises "GetRef" through
    // PointerSelf instead of using a stray pointer.
    Scripting::SetNativeHandlePtr(self, playable);
    return playable;
}

// Hands over the length with the characters, so the managed string does not depend on finding a
// terminator.
ScriptingStringPtr PlayableBindingsString(const QueltStr& text)
{
    return Scripting::NewManagedStringFromBuffer(text.c_str(), text.size());
}

// ---- AnimationPlayable, AnimationMixerPlayable ----

void AnimationPlayable_InstantiateEnginePlayable(ScriptingObjectPtr self)
{
    // A null handle is ignored here and in the mixer's version, while the clip and controller
    // versions raise for it.
    if (self != nullptr)
        PlayableBindingsInstantiate<AnimationPlayable>(self);
}

void AnimationMixerPlayable_InstantiateEnginePlayable(ScriptingObjectPtr self)
{
    if (self != nullptr)
        PlayableBindingsInstantiate<AnimationMixerPlayable>(self);
}

// ---- AnimationClipPlayable ----

void AnimationClipPlayable_InstantiateEnginePlayable(ScriptingObjectPtr self, ScriptingObjectPtr clip)
{
    // Checked before the allocation: a raise does not come back, and at this point there is
    // nothing to release.
    if (self == nullptr)
        Scripting::RaiseNullException("GetRef");
    AnimationClipPlayable* playable = PlayableBindingsInstantiate<AnimationClipPlayable>(self);
    // The handle already holds null here, so the script gets the exception now and again from any
    // later call that goes through PointerSelf.
    if (playable == nullptr)
        Scripting::RaiseNullException("GetRef");
    // Comes last, because the clip is set on the playable itself, which by now is also reachable
    // through the handle.
    playable->SetClip(ObjectArgument<AnimationClip>(clip));
}
ScriptingObjectPtr AnimationClipPlayable_get_clip(ScriptingObjectPtr self)
{
    // PointerSelf runs first, so a handle without a playable raises before any wrapper is asked
    // for.
    return WrapperFor(PointerSelf<AnimationClipPlayable>(self).GetClip());
}
float AnimationClipPlayable_get_speed(ScriptingObjectPtr self)
{
    return PointerSelf<AnimationClipPlayable>(self).GetSpeed();
}
void AnimationClipPlayable_set_speed(ScriptingObjectPtr self, float speed)
{
    // The speed is passed on unchanged; no range is applied at this level.
    PointerSelf<AnimationClipPlayable>(self).SetSpeed(speed);
}

// ---- AnimatorControllerPlayable ----

using ControllerPlayable = AnimatorControllerPlayable;

// Follows the same order as the clip playable: check the handle, create and store the playable,
// then give it its asset.
void AnimatorControllerPlayable_InstantiateEnginePlayable(ScriptingObjectPtr self, ScriptingObjectPtr controller)
{
    if (self == nullptr)
        Scripting::RaiseNullException("GetRef");
    ControllerPlayable* playable = PlayableBindingsInstantiate<ControllerPlayable>(self);
    if (playable == nullptr)
        Scripting::RaiseNullException("GetRef");
    playable->SetAnimatorController(ObjectArgument<RuntimeAnimatorController>(controller));
}
ScriptingObjectPtr AnimatorControllerPlayable_get_animatorController(ScriptingObjectPtr self)
{
    return WrapperFor(PointerSelf<ControllerPlayable>(self).GetAnimatorController());
}
int AnimatorControllerPlayable_get_layerCount(ScriptingObjectPtr self)
{
    return PointerSelf<ControllerPlayable>(self).GetLayerCount();
}
ScriptingStringPtr AnimatorControllerPlayable_GetLayerName(ScriptingObjectPtr self, int layer)
{
    return PlayableBindingsString(PointerSelf<ControllerPlayable>(self).GetLayerName(layer));
}
int AnimatorControllerPlayable_GetLayerIndex(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // The playable is resolved before the name is converted. A raise skips native destructors, so
    // raising with the UTF-8 string alive would leak it.
    ControllerPlayable& playable = PointerSelf<ControllerPlayable>(self);
    // The temporary string lives until the end of this statement, which keeps its characters valid
    // for the whole call.
    return playable.GetLayerIndex(Utf8(name).c_str());
}
float AnimatorControllerPlayable_GetLayerWeight(ScriptingObjectPtr self, int layer)
{
    return PointerSelf<ControllerPlayable>(self).GetLayerWeight(layer);
}
void AnimatorControllerPlayable_SetLayerWeight(ScriptingObjectPtr self, int layer, float weight)
{
    // Layer and weight go through unchecked here; what an unknown layer does is up to the
    // playable.
    PointerSelf<ControllerPlayable>(self).SetLayerWeight(layer, weight);
}
AnimatorStateInfo AnimatorControllerPlayable_GetCurrentAnimatorStateInfo(ScriptingObjectPtr self, int layer)
{
    // Resolved first, so a bad handle raises before the query starts.
    ControllerPlayable& playable = PointerSelf<ControllerPlayable>(self);
    // If the query writes nothing, for instance, the script receives a record of zeros rather than
    // leftover stack bytes.
    AnimatorStateInfo info = ZeroFilledRecord<AnimatorStateInfo>();
    // The second argument picks the state: 0 here for the current one, 1 in the call below for the
    // next one.
    playable.GetAnimatorStateInfo(layer, 0, info);
    // Returned by value, so the managed struct has to share this layout, which is what
    // CheckAnimationRecordLayouts compares.
    return info;
}
AnimatorStateInfo AnimatorControllerPlayable_GetNextAnimatorStateInfo(ScriptingObjectPtr self, int layer)
{
    ControllerPlayable& playable = PointerSelf<ControllerPlayable>(self);
    AnimatorStateInfo info = ZeroFilledRecord<AnimatorStateInfo>();
    // Differs from the current-state call only in passing 1.
    playable.GetAnimatorStateInfo(layer, 1, info);
    return info;
}
AnimatorTransitionInfo AnimatorControllerPlayable_GetAnimatorTransitionInfo(ScriptingObjectPtr self, int layer)
{
    ControllerPlayable& playable = PointerSelf<ControllerPlayable>(self);
    // Zero-filled for the same reason as the state records: members the query does not set read as
    // zero.
    AnimatorTransitionInfo info = ZeroFilledRecord<AnimatorTransitionInfo>();
    playable.GetAnimatorTransitionInfo(layer, info);
    return info;
}

// The list is released before returning; nothing raises while it exists.
ScriptingArrayPtr PlayableBindingsClipInfos(ScriptingObjectPtr self, int layer, bool current)
{
    // Must stay ahead of the vector. If this raised with the vector already filled, its destructor
    // would not run and its memory would be lost.
    ControllerPlayable& playable = PointerSelf<ControllerPlayable>(self);
    std::vector<AnimatorClipInfo> clips;
    playable.GetAnimatorClipInfo(layer, current, clips);
    // The entries are copied into the managed array before the vector goes away. No clips give an
    // empty array, while a missing managed class gives null.
    return NewClipInfoArray(clips);
}
ScriptingArrayPtr AnimatorControllerPlayable_GetCurrentAnimatorClipInfo(ScriptingObjectPtr self, int layer)
{
    // True selects the clips of the current state; the next-state call passes false.
    return PlayableBindingsClipInfos(self, layer, true);
}
ScriptingArrayPtr AnimatorControllerPlayable_GetNextAnimatorClipInfo(ScriptingObjectPtr self, int layer)
{
    return PlayableBindingsClipInfos(self, layer, false);
}
ScriptingStringPtr AnimatorControllerPlayable_ResolveHash(ScriptingObjectPtr self, int hash)
{
    // Hashes reach scripts as signed ints, and the cast restores the unsigned value bit for bit:
    // -1 becomes 4294967295.
    return PlayableBindingsString(PointerSelf<ControllerPlayable>(self).ResolveHash(uint32_t(hash)));
}
bool AnimatorControllerPlayable_IsInTransition(ScriptingObjectPtr self, int layer)
{
    return PointerSelf<ControllerPlayable>(self).IsInTransition(layer);
}
int AnimatorControllerPlayable_get_parameterCount(ScriptingObjectPtr self)
{
    // Counts the native list directly, which avoids building the managed array just to learn its
    // length.
    return int(PointerSelf<ControllerPlayable>(self).GetParameters().size());
}

ScriptingArrayPtr AnimatorControllerPlayable_get_parameters(ScriptingObjectPtr self)
{
    // Builds a new array with new objects on every call, so changing a returned element does not
    // touch the playable, and reading this in a loop allocates each time.
    return NewParameterArray(PointerSelf<ControllerPlayable>(self).GetParameters());
}
int AnimatorControllerPlayable_StringToHash(ScriptingStringPtr name)
{
    // Takes no handle, so it works without a playable. Hashes from 2147483648 up come out
    // negative, and the uint32_t casts in the calls that take a hash turn them back.
    return int(AnimatorBindings::StringToHash(name));
}
void AnimatorControllerPlayable_CrossFadeInFixedTime(ScriptingObjectPtr self, int hash, float duration, int layer,
                                                     float fixedTime)
{
    // The arguments change order: scripts pass hash, duration, layer, time, and the playable takes
    // layer, hash, time, duration. Three of the values are floats or convert silently, so a swap
    // would still compile.
    PointerSelf<ControllerPlayable>(self).PlayInFixedTime(layer, uint32_t(hash), fixedTime, duration, 0.0f);
}
void AnimatorControllerPlayable_CrossFade(ScriptingObjectPtr self, int hash, float duration, int layer,
                                          float normalizedTime)
{
    // For example, a script's (hash, 0.25, 1, 0.5) arrives as Play(1, hash, 0.5, 0.25, 0): layer
    // 1, start time 0.5, duration 0.25.
    PointerSelf<ControllerPlayable>(self).Play(layer, uint32_t(hash), normalizedTime, duration, 0.0f);
}
void AnimatorControllerPlayable_PlayInFixedTime(ScriptingObjectPtr self, int hash, int layer, float fixedTime)
{
    // The same native call as the cross-fade in fixed time, with a duration of zero.
    PointerSelf<ControllerPlayable>(self).PlayInFixedTime(layer, uint32_t(hash), fixedTime, 0.0f, 0.0f);
}
void AnimatorControllerPlayable_Play(ScriptingObjectPtr self, int hash, int layer, float normalizedTime)
{
    // Shares the native Play with CrossFade and passes zero for the duration, so a change there
    // affects both script calls.
    PointerSelf<ControllerPlayable>(self).Play(layer, uint32_t(hash), normalizedTime, 0.0f, 0.0f);
}
bool AnimatorControllerPlayable_HasState(ScriptingObjectPtr self, int layer, int hash)
{
    // Here the script already passes the layer before the hash, the reverse of Play, so nothing is
    // reordered.
    return PointerSelf<ControllerPlayable>(self).HasState(layer, uint32_t(hash));
}

// A parameter call by name: the name is hashed straight from the managed
// string and made UTF-8 only to report an error, after the playable is
// looked up again.
template <class Operation> void PlayableBindingsByName(ScriptingObjectPtr self, ScriptingStringPtr name, Operation op)
{
    // The operation returns a status code, not the parameter's value; getters hand their value
    // back through a captured reference.
    const int32_t code = op(PointerSelf<ControllerPlayable>(self), AnimatorBindings::StringToHash(name));
    if (code == ControllerPlayable::kParameterDone)
        return;
    // Reached only on failure, so successful calls, which may run every frame, never pay for the
    // conversion.
    const QueltStr text = Utf8(name);
    PointerSelf<ControllerPlayable>(self).ReportParameterError(code, text.c_str());
}
// The counterpart for callers that already hold a hash. It has no name to show, so an error is
// reported with the number itself.
template <class Operation> void PlayableBindingsByID(ScriptingObjectPtr self, int id, Operation op)
{
    const int32_t code = op(PointerSelf<ControllerPlayable>(self), uint32_t(id));
    if (code == ControllerPlayable::kParameterDone)
        return;
    PointerSelf<ControllerPlayable>(self).ReportParameterError(code, uint32_t(id));
}

// The setters return nothing to the script, so a failed one shows only as the reported error.
// Capturing by reference is fine because the lambda runs before this function returns.
void AnimatorControllerPlayable_SetFloatString(ScriptingObjectPtr self, ScriptingStringPtr name, float value)
{
    PlayableBindingsByName(self, name, [&](ControllerPlayable& p, uint32_t id) { return p.SetFloat(id, value); });
}
void AnimatorControllerPlayable_SetFloatID(ScriptingObjectPtr self, int id, float value)
{
    PlayableBindingsByID(self, id, [&](ControllerPlayable& p, uint32_t h) { return p.SetFloat(h, value); });
}
float AnimatorControllerPlayable_GetFloatString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // This is what the script gets when the parameter cannot be read and GetFloat leaves the
    // variable alone; the failure is reported, not raised.
    float value = 0.0f;
    PlayableBindingsByName(self, name, [&](ControllerPlayable& p, uint32_t id) { return p.GetFloat(id, value); });
    return value;
}
float AnimatorControllerPlayable_GetFloatID(ScriptingObjectPtr self, int id)
{
    float value = 0.0f;
    PlayableBindingsByID(self, id, [&](ControllerPlayable& p, uint32_t h) { return p.GetFloat(h, value); });
    return value;
}
void AnimatorControllerPlayable_SetBoolString(ScriptingObjectPtr self, ScriptingStringPtr name, uint8_t value)
{
    // Reduces the byte to a real bool first, so that 2 or 255 reaches SetBool as true.
    const bool b = ManagedBool(value);
    PlayableBindingsByName(self, name, [&](ControllerPlayable& p, uint32_t id) { return p.SetBool(id, b); });
}
void AnimatorControllerPlayable_SetBoolID(ScriptingObjectPtr self, int id, uint8_t value)
{
    const bool b = ManagedBool(value);
    PlayableBindingsByID(self, id, [&](ControllerPlayable& p, uint32_t h) { return p.SetBool(h, b); });
}
bool AnimatorControllerPlayable_GetBoolString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // Starts as false, the answer when the read fails without writing a value.
    bool value = false;
    PlayableBindingsByName(self, name, [&](ControllerPlayable& p, uint32_t id) { return p.GetBool(id, value); });
    return value;
}
bool AnimatorControllerPlayable_GetBoolID(ScriptingObjectPtr self, int id)
{
    bool value = false;
    PlayableBindingsByID(self, id, [&](ControllerPlayable& p, uint32_t h) { return p.GetBool(h, value); });
    return value;
}
void AnimatorControllerPlayable_SetIntegerString(ScriptingObjectPtr self, ScriptingStringPtr name, int value)
{
    PlayableBindingsByName(self, name, [&](ControllerPlayable& p, uint32_t id) { return p.SetInteger(id, value); });
}
void AnimatorControllerPlayable_SetIntegerID(ScriptingObjectPtr self, int id, int value)
{
    PlayableBindingsByID(self, id, [&](ControllerPlayable& p, uint32_t h) { return p.SetInteger(h, value); });
}
int AnimatorControllerPlayable_GetIntegerString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // Declared int32_t rather than int because the playable fills it by reference; it starts at 0
    // as the answer for a failed read.
    int32_t value = 0;
    PlayableBindingsByName(self, name, [&](ControllerPlayable& p, uint32_t id) { return p.GetInteger(id, value); });
    return value;
}
int AnimatorControllerPlayable_GetIntegerID(ScriptingObjectPtr self, int id)
{
    int32_t value = 0;
    PlayableBindingsByID(self, id, [&](ControllerPlayable& p, uint32_t h) { return p.GetInteger(h, value); });
    return value;
}
void AnimatorControllerPlayable_SetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // A trigger call carries no value, so the lambda captures nothing and the hash is all it
    // needs.
    PlayableBindingsByName(self, name, [](ControllerPlayable& p, uint32_t id) { return p.SetTrigger(id); });
}
void AnimatorControllerPlayable_SetTriggerID(ScriptingObjectPtr self, int id)
{
    PlayableBindingsByID(self, id, [](ControllerPlayable& p, uint32_t h) { return p.SetTrigger(h); });
}
void AnimatorControllerPlayable_ResetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // Takes the same reporting path as setting, so an error code from ResetTrigger is reported
    // too.
    PlayableBindingsByName(self, name, [](ControllerPlayable& p, uint32_t id) { return p.ResetTrigger(id); });
}
void AnimatorControllerPlayable_ResetTriggerID(ScriptingObjectPtr self, int id)
{
    PlayableBindingsByID(self, id, [](ControllerPlayable& p, uint32_t h) { return p.ResetTrigger(h); });
}
// True for a curve-driven parameter, false for a free one; anything else
// is reported and reads as false.
bool AnimatorControllerPlayable_IsParameterControlledByCurveString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // Holds the untranslated answer outside the lambda, because the helper returns nothing.
    int32_t code = 0;
    PlayableBindingsByName(self, name,
                           [&](ControllerPlayable& p, uint32_t id)
                           {
                               // "Controlled by curve" is an answer, not an error, yet the helper
                               // reports any code except kParameterDone. The lambda therefore
                               // keeps the real code and returns kParameterDone in its place. The
                               // cast gives both branches one type.
                               code = p.IsParameterControlledByCurve(id);
                               return code == ControllerPlayable::kParameterControlledByCurve
                                          ? int32_t(ControllerPlayable::kParameterDone)
                                          : code;
                           });
    // Tests the kept code, not the translated one. A free parameter gives kParameterDone, which is
    // not reported and compares as false here.
    return code == ControllerPlayable::kParameterControlledByCurve;
}
bool AnimatorControllerPlayable_IsParameterControlledByCurveID(ScriptingObjectPtr self, int id)
{
    int32_t code = 0;
    PlayableBindingsByID(self, id,
                         [&](ControllerPlayable& p, uint32_t h)
                         {
                             // The same translation as in the by-name version: keep the real code
                             // for the result and hide the curve answer from the error report.
                             code = p.IsParameterControlledByCurve(h);
                             return code == ControllerPlayable::kParameterControlledByCurve
                                        ? int32_t(ControllerPlayable::kParameterDone)
                                        : code;
                         });
    return code == ControllerPlayable::kParameterControlledByCurve;
}

// Builds the managed name and the function pointer from the same two words:
// (AnimationClipPlayable, get_clip) gives
// "QueltEngine.Experimental.Director.AnimationClipPlayable::get_clip" and
// &AnimationClipPlayable_get_clip. Renaming a function therefore means renaming its managed
// method. The cast drops the signature, so the compiler cannot notice parameters that differ from
// the managed declaration.
#define PLAYABLE_CALL(cls, name)                                                                                       \
    {                                                                                                                  \
        "QueltEngine.Experimental.Director." #cls "::" #name, reinterpret_cast<const void*>(&cls##_##name)             \
    }
// Each playable class has its own table, so its calls can be registered and listed apart from the
// others.
const Scripting::InternalCallBinding kAnimationPlayableCalls[] = {
    PLAYABLE_CALL(AnimationPlayable, InstantiateEnginePlayable),
};
const Scripting::InternalCallBinding kAnimationMixerPlayableCalls[] = {
    PLAYABLE_CALL(AnimationMixerPlayable, InstantiateEnginePlayable),
};
const Scripting::InternalCallBinding kAnimationClipPlayableCalls[] = {
    PLAYABLE_CALL(AnimationClipPlayable, InstantiateEnginePlayable),
    PLAYABLE_CALL(AnimationClipPlayable, get_clip),
    PLAYABLE_CALL(AnimationClipPlayable, get_speed),
    PLAYABLE_CALL(AnimationClipPlayable, set_speed),
};
// A function above becomes callable from scripts through its row here. Calls by name and by hash
// have separate String and ID entries, which keeps every name in the table unique.
const Scripting::InternalCallBinding kAnimatorControllerPlayableCalls[] = {
    PLAYABLE_CALL(AnimatorControllerPlayable, InstantiateEnginePlayable),
    PLAYABLE_CALL(AnimatorControllerPlayable, get_animatorController),
    PLAYABLE_CALL(AnimatorControllerPlayable, get_layerCount),
    PLAYABLE_CALL(AnimatorControllerPlayable, GetLayerName),
    PLAYABLE_CALL(AnimatorControllerPlayable, GetLayerIndex),
    PLAYABLE_CALL(AnimatorControllerPlayable, GetLayerWeight),
    PLAYABLE_CALL(AnimatorControllerPlayable, SetLayerWeight),
    PLAYABLE_CALL(AnimatorControllerPlayable, GetCurrentAnimatorStateInfo),
    PLAYABLE_CALL(AnimatorControllerPlayable, GetNextAnimatorStateInfo),
    PLAYABLE_CALL(AnimatorControllerPlayable, GetAnimatorTransitionInfo),
    PLAYABLE_CALL(AnimatorControllerPlayable, GetCurrentAnimatorClipInfo),
    PLAYABLE_CALL(AnimatorControllerPlayable, GetNextAnimatorClipInfo),
    PLAYABLE_CALL(AnimatorControllerPlayable, ResolveHash),
    PLAYABLE_CALL(AnimatorControllerPlayable, IsInTransition),
    PLAYABLE_CALL(AnimatorControllerPlayable, get_parameterCount),
    PLAYABLE_CALL(AnimatorControllerPlayable, get_parameters),
    PLAYABLE_CALL(AnimatorControllerPlayable, StringToHash),
    PLAYABLE_CALL(AnimatorControllerPlayable, CrossFadeInFixedTime),
    PLAYABLE_CALL(AnimatorControllerPlayable, CrossFade),
    PLAYABLE_CALL(AnimatorControllerPlayable, PlayInFixedTime),
    PLAYABLE_CALL(AnimatorControllerPlayable, Play),
    PLAYABLE_CALL(AnimatorControllerPlayable, HasState),
    PLAYABLE_CALL(AnimatorControllerPlayable, SetFloatString),
    PLAYABLE_CALL(AnimatorControllerPlayable, SetFloatID),
    PLAYABLE_CALL(AnimatorControllerPlayable, GetFloatString),
    PLAYABLE_CALL(AnimatorControllerPlayable, GetFloatID),
    PLAYABLE_CALL(AnimatorControllerPlayable, SetBoolString),
    PLAYABLE_CALL(AnimatorControllerPlayable, SetBoolID),
    PLAYABLE_CALL(AnimatorControllerPlayable, GetBoolString),
    PLAYABLE_CALL(AnimatorControllerPlayable, GetBoolID),
    PLAYABLE_CALL(AnimatorControllerPlayable, SetIntegerString),
    PLAYABLE_CALL(AnimatorControllerPlayable, SetIntegerID),
    PLAYABLE_CALL(AnimatorControllerPlayable, GetIntegerString),
    PLAYABLE_CALL(AnimatorControllerPlayable, GetIntegerID),
    PLAYABLE_CALL(AnimatorControllerPlayable, SetTriggerString),
    PLAYABLE_CALL(AnimatorControllerPlayable, SetTriggerID),
    PLAYABLE_CALL(AnimatorControllerPlayable, ResetTriggerString),
    PLAYABLE_CALL(AnimatorControllerPlayable, ResetTriggerID),
    PLAYABLE_CALL(AnimatorControllerPlayable, IsParameterControlledByCurveString),
    PLAYABLE_CALL(AnimatorControllerPlayable, IsParameterControlledByCurveID),
};
#undef PLAYABLE_CALL

// N is deduced from the table, so a new row is picked up without a count to maintain. The pointers
// refer to string literals and stay valid after the vector is gone.
template <size_t N> std::vector<const char*> PlayableBindingsNames(const Scripting::InternalCallBinding (&table)[N])
{
    std::vector<const char*> names;
    for (const Scripting::InternalCallBinding& row : table)
        names.push_back(row.name);
    return names;
}
} // namespace

// The four register functions are independent of one another; each hands over one table and keeps
// no state of its own.
void RegisterAnimationPlayableInternalCalls()
{
    Scripting::RegisterInternalCalls(kAnimationPlayableCalls);
}
void RegisterAnimationMixerPlayableInternalCalls()
{
    Scripting::RegisterInternalCalls(kAnimationMixerPlayableCalls);
}
void RegisterAnimationClipPlayableInternalCalls()
{
    Scripting::RegisterInternalCalls(kAnimationClipPlayableCalls);
}
void RegisterAnimatorControllerPlayableInternalCalls()
{
    Scripting::RegisterInternalCalls(kAnimatorControllerPlayableCalls);
}
// Reads the table that registration uses, so the listed names and the registered ones cannot drift
// apart. Listing registers nothing and may be done before or after it.
std::vector<const char*> GetAnimationPlayableInternalCallNames()
{
    return PlayableBindingsNames(kAnimationPlayableCalls);
}
std::vector<const char*> GetAnimationMixerPlayableInternalCallNames()
{
    return PlayableBindingsNames(kAnimationMixerPlayableCalls);
}
std::vector<const char*> GetAnimationClipPlayableInternalCallNames()
{
    return PlayableBindingsNames(kAnimationClipPlayableCalls);
}
// Names come back in table order, one for each row.
std::vector<const char*> GetAnimatorControllerPlayableInternalCallNames()
{
    return PlayableBindingsNames(kAnimatorControllerPlayableCalls);
}
} // namespace AnimationBindings
