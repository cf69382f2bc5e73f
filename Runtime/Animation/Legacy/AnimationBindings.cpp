// The QueltEngine.Animation and QueltEngine.AnimationState internal calls.
// A managed AnimationState holds the native state's address in its first
// field; every call checks that the state still exists before using it.
#include "Runtime/Animation/Legacy/AnimationBindings.h"

#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/ScriptBindings/ModuleClassCaches.h"

#include <vector>

namespace
{
using ScriptBindings::ObjectArgument;
using ScriptBindings::Self;
using ScriptBindings::WrapperFor;

// The class is read from the animation module's class cache on each call and may be null, in which
// case StateWrapper returns no wrapper.
ScriptingClassPtr StateClass()
{
    return GetAnimationClassCache().animationState;
}

// Turns a managed AnimationState into its native record for the state calls below. The reference
// is meant for the current call only: each call resolves it again, because the record can go away
// while the managed object stays.
AnimationState& State(ScriptingObjectPtr self)
{
    AnimationState* state =
        self != nullptr ? static_cast<AnimationState*>(Scripting::GetNativeHandlePtr(self)) : nullptr;
    // The address is tested before anything dereferences it, since a managed object can outlast
    // its record and still hold the old address. A null self becomes a null state and goes through
    // the same test. The raise must not return, as the next statement dereferences state.
    if (!Animation::IsLiveState(state))
        Scripting::RaiseNullException("GetRef");
    return *state;
}

// One managed wrapper per state, kept through the state's handle.
ScriptingObjectPtr StateWrapper(AnimationState* state)
{
    // Callers pass lookup results in unchecked, so a missing state becomes a null managed object
    // and not an exception.
    if (state == nullptr)
        return nullptr;
    // A reference, not a copy: the writes to handle below land in the state itself, which is how
    // the next call finds the same wrapper. Zero means that no handle is held.
    uint64_t& handle = state->ScriptWrapperHandle();
    if (handle != 0)
    {
        // A handle whose target is gone yields null. It is then freed and reset to 0 before a new
        // wrapper is made, so the old handle is not leaked and a failure further down leaves no
        // stale value in the state.
        if (ScriptingObjectPtr existing = scripting_gchandle_get_target(handle))
            return existing;
        scripting_gchandle_free(handle);
        handle = 0;
    }
    ScriptingClassPtr klass = StateClass();
    if (klass == nullptr)
        return nullptr;
    // A failed allocation returns with the handle still 0, so the next request for this state
    // starts afresh.
    ScriptingObjectPtr managed = Scripting::NewManagedObject(klass);
    if (managed == nullptr)
        return nullptr;
    // The native address goes in before the handle is stored, so a wrapper found through the state
    // can already be resolved by State().
    Scripting::SetNativeHandlePtr(managed, state);
    handle = scripting_gchandle_new(managed);
    return managed;
}

// Makes an owned UTF-8 copy, used by callers as Text(name).c_str(). That pointer lasts until the
// end of the full expression, so a callee that keeps the name for longer has to copy it. The copy
// is taken through c_str(), so it ends at the first zero byte.
std::string Text(ScriptingStringPtr text)
{
    return std::string(ICallString(text).AsUTF8().c_str());
}

// ---- Animation ----

ScriptingObjectPtr Animation_get_clip(ScriptingObjectPtr self)
{
    return WrapperFor(Self<Animation>(self).GetClip());
}
void Animation_set_clip(ScriptingObjectPtr self, ScriptingObjectPtr clip)
{
    // A clip argument that resolves to null is passed on as it is, where AddClip would raise; what
    // null means is left to SetClip.
    Self<Animation>(self).SetClip(ObjectArgument<AnimationClip>(clip));
}
bool Animation_get_playAutomatically(ScriptingObjectPtr self)
{
    return Self<Animation>(self).GetPlayAutomatically();
}
void Animation_set_playAutomatically(ScriptingObjectPtr self, bool value)
{
    Self<Animation>(self).SetPlayAutomatically(value);
}
int Animation_get_wrapMode(ScriptingObjectPtr self)
{
    return Self<Animation>(self).GetWrapMode();
}
void Animation_set_wrapMode(ScriptingObjectPtr self, int value)
{
    // Enums cross from script as plain ints and are passed on unchanged, so any limit on their
    // range has to sit in Animation.
    Self<Animation>(self).SetWrapMode(value);
}
bool Animation_get_animatePhysics(ScriptingObjectPtr self)
{
    return Self<Animation>(self).GetAnimatePhysics();
}
void Animation_set_animatePhysics(ScriptingObjectPtr self, bool value)
{
    Self<Animation>(self).SetAnimatePhysics(value);
}
int Animation_get_cullingType(ScriptingObjectPtr self)
{
    return Self<Animation>(self).GetCullingType();
}
void Animation_set_cullingType(ScriptingObjectPtr self, int value)
{
    Self<Animation>(self).SetCullingType(value);
}
bool Animation_get_animateOnlyIfVisible(ScriptingObjectPtr self)
{
    // A boolean view of the culling type, with no field of its own. Only the value 1 reads as
    // true; 2, for example, reads as false.
    return Self<Animation>(self).GetCullingType() == 1;
}
void Animation_set_animateOnlyIfVisible(ScriptingObjectPtr self, bool value)
{
    // Writing false stores 0 whatever was there before, so a culling type of 2 does not survive a
    // read of this property followed by writing the result back.
    Self<Animation>(self).SetCullingType(value ? 1 : 0);
}
bool Animation_get_isPlaying(ScriptingObjectPtr self)
{
    return Self<Animation>(self).IsPlaying();
}
bool Animation_IsPlaying(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return Self<Animation>(self).IsPlaying(Text(name).c_str());
}
void Animation_INTERNAL_CALL_Stop(ScriptingObjectPtr self)
{
    Self<Animation>(self).Stop();
}
void Animation_Internal_StopByName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Self<Animation>(self).Stop(Text(name).c_str());
}
void Animation_INTERNAL_CALL_Rewind(ScriptingObjectPtr self)
{
    Self<Animation>(self).Rewind();
}
void Animation_Internal_RewindByName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Self<Animation>(self).Rewind(Text(name).c_str());
}
void Animation_INTERNAL_CALL_Sample(ScriptingObjectPtr self)
{
    Self<Animation>(self).Sample();
}
bool Animation_Play(ScriptingObjectPtr self, ScriptingStringPtr name, int mode)
{
    return Self<Animation>(self).Play(Text(name).c_str(), mode);
}
bool Animation_PlayDefaultAnimation(ScriptingObjectPtr self, int mode)
{
    return Self<Animation>(self).PlayDefaultAnimation(mode);
}
void Animation_CrossFade(ScriptingObjectPtr self, ScriptingStringPtr name, float fadeLength, int mode)
{
    Self<Animation>(self).CrossFade(Text(name).c_str(), fadeLength, mode);
}
void Animation_Blend(ScriptingObjectPtr self, ScriptingStringPtr name, float targetWeight, float fadeLength)
{
    Self<Animation>(self).Blend(Text(name).c_str(), targetWeight, fadeLength);
}
ScriptingObjectPtr Animation_CrossFadeQueued(ScriptingObjectPtr self, ScriptingStringPtr name, float fadeLength,
                                             int queue, int mode)
{
    // The name's temporary lives until the whole expression ends, so it is still valid while
    // CrossFadeQueued runs. A null result passes through StateWrapper and reaches the script as
    // null.
    return StateWrapper(Self<Animation>(self).CrossFadeQueued(Text(name).c_str(), fadeLength, queue, mode));
}
ScriptingObjectPtr Animation_PlayQueued(ScriptingObjectPtr self, ScriptingStringPtr name, int queue, int mode)
{
    return StateWrapper(Self<Animation>(self).PlayQueued(Text(name).c_str(), queue, mode));
}
void Animation_AddClip(ScriptingObjectPtr self, ScriptingObjectPtr clip, ScriptingStringPtr newName, int firstFrame,
                       int lastFrame, bool addLoopFrame)
{
    // The component is resolved before the clip, so a bad self is dealt with first. The
    // mixing-transform calls further down check in the opposite order.
    Animation& animation = Self<Animation>(self);
    AnimationClip* native = ObjectArgument<AnimationClip>(clip);
    // The clip must exist before its pointer goes to AddClip. The exception gets the managed
    // argument, not the native pointer, which is null at this point.
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(clip);
    animation.AddClip(native, Text(newName).c_str(), firstFrame, lastFrame, addLoopFrame);
}
void Animation_RemoveClip(ScriptingObjectPtr self, ScriptingObjectPtr clip)
{
    Self<Animation>(self).RemoveClip(ObjectArgument<AnimationClip>(clip));
}
void Animation_RemoveClip2(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Self<Animation>(self).RemoveClip(Text(name).c_str());
}
int Animation_GetClipCount(ScriptingObjectPtr self)
{
    return Self<Animation>(self).GetClipCount();
}
void Animation_INTERNAL_CALL_SyncLayer(ScriptingObjectPtr self, int layer)
{
    Self<Animation>(self).SyncLayer(layer);
}
ScriptingObjectPtr Animation_GetState(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // An unknown name is not an error: a null state becomes a null managed object. GetStateAtIndex
    // below raises for a null state instead.
    return StateWrapper(Self<Animation>(self).GetState(Text(name).c_str()));
}
ScriptingObjectPtr Animation_GetStateAtIndex(ScriptingObjectPtr self, int index)
{
    Animation& animation = Self<Animation>(self);
    AnimationState* state = animation.GetStateAtIndex(index);
    // There is no range test in this layer; a null from the lookup is what marks the index as out
    // of bounds. The test has to come before StateWrapper, which would quietly turn it into a null
    // result.
    if (state == nullptr)
        Scripting::RaiseQueltException("Animation State out of bounds!");
    return StateWrapper(state);
}
int Animation_GetStateCount(ScriptingObjectPtr self)
{
    return Self<Animation>(self).GetStateCount();
}
// The component keeps no bounds: a zero box out, nothing in.
void Animation_INTERNAL_get_localBounds(ScriptingObjectPtr self, AABB* out)
{
    Self<Animation>(self);
    *out = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}
void Animation_INTERNAL_set_localBounds(ScriptingObjectPtr self, const AABB*)
{
    Self<Animation>(self);
}

// ---- AnimationState ----

bool AnimationState_get_enabled(ScriptingObjectPtr self)
{
    return State(self).GetEnabled();
}
void AnimationState_set_enabled(ScriptingObjectPtr self, bool value)
{
    State(self).SetEnabled(value);
}
float AnimationState_get_weight(ScriptingObjectPtr self)
{
    return State(self).GetWeight();
}
void AnimationState_set_weight(ScriptingObjectPtr self, float value)
{
    State(self).SetWeight(value);
}
int AnimationState_get_wrapMode(ScriptingObjectPtr self)
{
    return State(self).GetWrapMode();
}
void AnimationState_set_wrapMode(ScriptingObjectPtr self, int value)
{
    State(self).SetWrapMode(value);
}
float AnimationState_get_time(ScriptingObjectPtr self)
{
    // The state keeps its time in double precision and the script sees a float, so a long-running
    // time loses fine detail on reading.
    return float(State(self).GetTime());
}
void AnimationState_set_time(ScriptingObjectPtr self, float value)
{
    State(self).SetTime(value);
}
float AnimationState_get_normalizedTime(ScriptingObjectPtr self)
{
    AnimationState& state = State(self);
    // The division is done in double and narrowed afterwards. The result is not limited to 0..1: a
    // time of 3 with a range end of 2 gives 1.5.
    return float(state.GetTime() / double(state.GetRangeEnd()));
}
void AnimationState_set_normalizedTime(ScriptingObjectPtr self, float value)
{
    AnimationState& state = State(self);
    // The inverse of the getter: 0.25 with a range end of 2 sets the time to 0.5.
    state.SetTime(value * state.GetRangeEnd());
}
float AnimationState_get_speed(ScriptingObjectPtr self)
{
    return State(self).GetSpeed();
}
void AnimationState_set_speed(ScriptingObjectPtr self, float value)
{
    State(self).SetSpeed(value);
}
float AnimationState_get_normalizedSpeed(ScriptingObjectPtr self)
{
    AnimationState& state = State(self);
    // Speed as a share of the range per unit of time: speed 1 over a range end of 2 reads as 0.5,
    // and writing 0.5 back gives speed 1 again.
    return state.GetSpeed() / state.GetRangeEnd();
}
void AnimationState_set_normalizedSpeed(ScriptingObjectPtr self, float value)
{
    // Both speeds directly: no event-cursor turn as the speed setter makes.
    AnimationState& state = State(self);
    state.SetSpeedFields(value * state.GetRangeEnd());
}
float AnimationState_get_length(ScriptingObjectPtr self)
{
    // The length shown to scripts is the end of the state's range, the same number that the
    // normalized properties divide and multiply by, so the three must change together.
    return State(self).GetRangeEnd();
}
int AnimationState_get_layer(ScriptingObjectPtr self)
{
    return State(self).GetLayer();
}
void AnimationState_set_layer(ScriptingObjectPtr self, int value)
{
    State(self).SetLayer(value);
}
ScriptingObjectPtr AnimationState_get_clip(ScriptingObjectPtr self)
{
    return WrapperFor(State(self).GetClip());
}
ScriptingStringPtr AnimationState_get_name(ScriptingObjectPtr self)
{
    return Scripting::NewManagedStringFromEngineString(State(self).GetName());
}
void AnimationState_set_name(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    State(self).SetName(ICallString(value).AsUTF8());
}
int AnimationState_get_blendMode(ScriptingObjectPtr self)
{
    return State(self).GetBlendMode();
}
void AnimationState_set_blendMode(ScriptingObjectPtr self, int value)
{
    State(self).SetBlendMode(value);
}
void AnimationState_AddMixingTransform(ScriptingObjectPtr self, ScriptingObjectPtr mix, bool recursive)
{
    // The transform is checked before the state.
    Transform* transform = ObjectArgument<Transform>(mix);
    // When both arguments are bad, the script therefore gets the exception about mix, not the
    // GetRef one from State(). The raise must not return, because transform is dereferenced below.
    if (transform == nullptr)
        Scripting::RaiseNullExceptionObject(mix);
    AnimationState& state = State(self);
    state.AddMixingTransform(*transform, recursive);
}
void AnimationState_RemoveMixingTransform(ScriptingObjectPtr self, ScriptingObjectPtr mix)
{
    // The transform is checked before the state.
    Transform* transform = ObjectArgument<Transform>(mix);
    if (transform == nullptr)
        Scripting::RaiseNullExceptionObject(mix);
    AnimationState& state = State(self);
    state.RemoveMixingTransform(*transform);
}

// One name builds both halves of a row: ANIMATION_CALL(get_clip) pairs
// "QueltEngine.Animation::get_clip" with Animation_get_clip, so renaming the function also renames
// the call. The cast drops the signature, so the compiler cannot tell whether the parameters match
// the managed declaration. The functions must not be overloaded, since the cast could not choose
// between them; hence separate names such as RemoveClip2.
#define ANIMATION_CALL(name)                                                                                           \
    {                                                                                                                  \
        "QueltEngine.Animation::" #name, reinterpret_cast<const void*>(&Animation_##name)                              \
    }
#define STATE_CALL(name)                                                                                               \
    {                                                                                                                  \
        "QueltEngine.AnimationState::" #name, reinterpret_cast<const void*>(&AnimationState_##name)                    \
    }
// A function in this file can be reached from script only through a row in this table, so a new
// call needs both. The row order is also the order of GetLegacyAnimationInternalCallNames.
const Scripting::InternalCallBinding kAnimationCalls[] = {
    ANIMATION_CALL(get_clip),
    ANIMATION_CALL(set_clip),
    ANIMATION_CALL(get_playAutomatically),
    ANIMATION_CALL(set_playAutomatically),
    ANIMATION_CALL(get_wrapMode),
    ANIMATION_CALL(set_wrapMode),
    ANIMATION_CALL(INTERNAL_CALL_Stop),
    ANIMATION_CALL(Internal_StopByName),
    ANIMATION_CALL(Internal_RewindByName),
    ANIMATION_CALL(INTERNAL_CALL_Rewind),
    ANIMATION_CALL(INTERNAL_CALL_Sample),
    ANIMATION_CALL(get_isPlaying),
    ANIMATION_CALL(IsPlaying),
    ANIMATION_CALL(Play),
    ANIMATION_CALL(CrossFade),
    ANIMATION_CALL(Blend),
    ANIMATION_CALL(CrossFadeQueued),
    ANIMATION_CALL(PlayQueued),
    ANIMATION_CALL(AddClip),
    ANIMATION_CALL(RemoveClip),
    ANIMATION_CALL(GetClipCount),
    ANIMATION_CALL(RemoveClip2),
    ANIMATION_CALL(PlayDefaultAnimation),
    ANIMATION_CALL(INTERNAL_CALL_SyncLayer),
    ANIMATION_CALL(GetState),
    ANIMATION_CALL(GetStateAtIndex),
    ANIMATION_CALL(GetStateCount),
    ANIMATION_CALL(get_animatePhysics),
    ANIMATION_CALL(set_animatePhysics),
    ANIMATION_CALL(get_animateOnlyIfVisible),
    ANIMATION_CALL(set_animateOnlyIfVisible),
    ANIMATION_CALL(get_cullingType),
    ANIMATION_CALL(set_cullingType),
    ANIMATION_CALL(INTERNAL_get_localBounds),
    ANIMATION_CALL(INTERNAL_set_localBounds),
    STATE_CALL(get_enabled),
    STATE_CALL(set_enabled),
    STATE_CALL(get_weight),
    STATE_CALL(set_weight),
    STATE_CALL(get_wrapMode),
    STATE_CALL(set_wrapMode),
    STATE_CALL(get_time),
    STATE_CALL(set_time),
    STATE_CALL(get_normalizedTime),
    STATE_CALL(set_normalizedTime),
    STATE_CALL(get_speed),
    STATE_CALL(set_speed),
    STATE_CALL(get_normalizedSpeed),
    STATE_CALL(set_normalizedSpeed),
    STATE_CALL(get_length),
    STATE_CALL(get_layer),
    STATE_CALL(set_layer),
    STATE_CALL(get_clip),
    STATE_CALL(AddMixingTransform),
    STATE_CALL(RemoveMixingTransform),
    STATE_CALL(get_name),
    STATE_CALL(set_name),
    STATE_CALL(get_blendMode),
    STATE_CALL(set_blendMode),
};
#undef ANIMATION_CALL
#undef STATE_CALL
} // namespace

// Gives native code outside this file the same wrapper that the calls above return, so a script
// that compares the two sees one object.
ScriptingObjectPtr AnimationStateToManaged(AnimationState* state)
{
    return StateWrapper(state);
}

void RegisterLegacyAnimationInternalCalls()
{
    Scripting::RegisterInternalCalls(kAnimationCalls);
}

std::vector<const char*> GetLegacyAnimationInternalCallNames()
{
    std::vector<const char*> names;
    // Reads the same table that is registered, so the two lists cannot drift apart. The pointers
    // refer to string literals: they stay valid for the whole run and must not be freed.
    for (const Scripting::InternalCallBinding& row : kAnimationCalls)
        names.push_back(row.name);
    return names;
}
