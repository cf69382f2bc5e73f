// The QueltEngine.AnimationClip internal calls, and the exchange of events
// with the managed AnimationEvent class (its fields by name).
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Clips/AnimationClipBindings.h"
#include "Runtime/Animation/Legacy/AnimationBindings.h"
#include "Runtime/Animator/Playables/AnimatorStateInfo.h"
#include "Runtime/Animator/Playables/ControllerPlayableRecords.h"
#include "Runtime/Animator/AnimatorBindings.h"
#include "Runtime/Animator/ScriptBindings/AnimationBindingConventions.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/ScriptBindings/ModuleClassCaches.h"

#include <vector>

namespace
{
// Every entry point below reaches its clip through this. It raises instead of returning when the
// wrapper yields no clip, and a raise skips C++ destructors, so call it before building strings,
// vectors or events.
AnimationClip& Self(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<AnimationClip>(self);
}

// A null class gives a null field, which the helpers below treat as a field to pass over: writes
// do nothing and reads give a zero value.
MonoClassField* Field(ScriptingClassPtr klass, const char* name)
{
    return klass != nullptr ? Scripting::FindFieldByName(klass, name) : nullptr;
}

// Only for fields of value type: mono_field_set_value is given the address of the value and copies
// as many bytes as the managed field holds, so T must have exactly that size. Reference fields
// need the object pointer itself and are written elsewhere.
template <class T> void SetField(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name, T value)
{
    if (MonoClassField* field = Field(klass, name))
        gMono.mono_field_set_value(object, field, &value);
}

// Serves references as well as plain values, because mono_field_get_value stores the object
// pointer into the result. T must match the managed field's size, or the call writes past the
// local or leaves part of it unset.
template <class T> T GetField(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name)
{
    // Value-initialised, so a missing field reads as 0 or null.
    T value{};
    if (MonoClassField* field = Field(klass, name))
        gMono.mono_field_get_value(object, field, &value);
    return value;
}

// A string is a reference, so the new managed string is passed directly and not by address as in
// SetField.
void SetStringField(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name, const QueltStr& text)
{
    if (MonoClassField* field = Field(klass, name))
        gMono.mono_field_set_value(object, field, Scripting::NewManagedStringFromEngineString(text));
}

QueltStr GetStringField(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name)
{
    return ICallString(GetField<ScriptingStringPtr>(object, klass, name)).AsUTF8();
}

// Reads only what a script may set. The sender, the two animator records and m_Source travel the
// other way only, in AnimationEventToManaged, and keep the record's defaults here.
AnimationEvent EventFromManaged(ScriptingObjectPtr managed)
{
    AnimationEvent event;
    if (managed == nullptr)
        return event;
    ScriptingClassPtr klass = Scripting::GetObjectClass(managed);
    event.time = GetField<float>(managed, klass, "m_Time");
    event.functionName = GetStringField(managed, klass, "m_FunctionName");
    event.data = GetStringField(managed, klass, "m_StringParameter");
    // The native event keeps an instance ID and not a pointer; a null reference becomes ID 0,
    // which AnimationEventToManaged turns back into null.
    ScriptingObjectPtr reference = GetField<ScriptingObjectPtr>(managed, klass, "m_ObjectReferenceParameter");
    event.objectReferenceParameter.SetInstanceID(
        reference != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(reference) : 0);
    event.floatParameter = GetField<float>(managed, klass, "m_FloatParameter");
    event.intParameter = GetField<int32_t>(managed, klass, "m_IntParameter");
    event.messageOptions = GetField<int32_t>(managed, klass, "m_MessageOptions");
    return event;
}

// Builds a new managed object for each event, in the clip's time order. Scripts get copies, so
// editing one changes nothing until the events are set again. No events gives an empty array; null
// means that the AnimationEvent class is missing.
ScriptingArrayPtr AnimationClip_GetEventsInternal(ScriptingObjectPtr self)
{
    const AnimationClip::Events& events = Self(self).GetEvents();
    ScriptingClassPtr klass = AnimationEventScriptingClass();
    if (klass == nullptr)
        return nullptr;
    ScriptingArrayPtr array = Scripting::NewManagedArray(klass, sizeof(void*), events.size());
    for (size_t i = 0; i < events.size(); ++i)
        Scripting::SetArrayElementObject(array, i, AnimationEventToManaged(events[i]));
    return array;
}

void AnimationClip_SetEventsInternal(ScriptingObjectPtr self, ScriptingArrayPtr managed)
{
    // Every check that can raise runs before the event list exists: a raise
    // skips its destructor.
    const int64_t count = Scripting::GetArrayLengthSafe(managed);
    // A separate pass over the whole array, so that a null at index 2 of 3 raises while the clip
    // still has all its old events.
    for (int64_t i = 0; i < count; ++i)
        if (Scripting::GetArrayElementObject(managed, size_t(i)) == nullptr)
            Scripting::RaiseNullException("Element %d is null", int(i));
    // Self can raise too, which is why it also stands before the vector.
    AnimationClip& clip = Self(self);
    std::vector<AnimationEvent> events;
    events.reserve(size_t(count));
    for (int64_t i = 0; i < count; ++i)
        events.push_back(EventFromManaged(Scripting::GetArrayElementObject(managed, size_t(i))));
    // The array may come in any order, since SetEvents sorts by time. A count of 0 removes the
    // clip's events.
    clip.SetEvents(events.data(), events.size());
}

void AnimationClip_AddEventInternal(ScriptingObjectPtr self, ScriptingObjectPtr managed)
{
    // A null event is refused before anything reads it.
    if (managed == nullptr)
        Scripting::RaiseNullException("(null)");
    Self(self).AddEvent(EventFromManaged(managed));
}

float AnimationClip_get_length(ScriptingObjectPtr self)
{
    return Self(self).GetLength();
}
float AnimationClip_get_frameRate(ScriptingObjectPtr self)
{
    return Self(self).GetSampleRate();
}
void AnimationClip_set_frameRate(ScriptingObjectPtr self, float rate)
{
    Self(self).SetSampleRate(rate);
}
int AnimationClip_get_wrapMode(ScriptingObjectPtr self)
{
    return Self(self).GetWrapMode();
}
void AnimationClip_set_wrapMode(ScriptingObjectPtr self, int mode)
{
    Self(self).SetWrapMode(mode);
}
void AnimationClip_INTERNAL_CALL_ClearCurves(ScriptingObjectPtr self)
{
    Self(self).ClearCurves();
}
void AnimationClip_INTERNAL_CALL_EnsureQuaternionContinuity(ScriptingObjectPtr self)
{
    Self(self).EnsureQuaternionContinuity();
}
// Keep this order: Reset and the binding both come before AwakeFromLoad, so whatever awakening
// does runs on a reset clip that its wrapper already names.
void AnimationClip_Internal_CreateAnimationClip(ScriptingObjectPtr self)
{
    AnimationClip* clip =
        static_cast<AnimationClip*>(Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
    clip->Reset();
    Scripting::BindWrapperToObject(self, clip);
    clip->AwakeFromLoad(kAwakeCreatedFromCode);
}
// A clip without curves or events has the range (0, 1), so it reports a start of 0 here and a stop
// of 1 below.
float AnimationClip_get_startTime(ScriptingObjectPtr self)
{
    return Self(self).GetRange().first;
}
float AnimationClip_get_stopTime(ScriptingObjectPtr self)
{
    return Self(self).GetRange().second;
}
void AnimationClip_INTERNAL_get_localBounds(ScriptingObjectPtr self, AABB* out)
{
    *out = Self(self).GetBounds();
}
// The bounds cross the managed border by address, in both directions, and are copied before the
// call returns.
void AnimationClip_INTERNAL_set_localBounds(ScriptingObjectPtr self, const AABB* value)
{
    Self(self).SetBounds(*value);
}
bool AnimationClip_get_legacy(ScriptingObjectPtr self)
{
    return Self(self).IsLegacy();
}
// The managed bool arrives as a byte, and every value but 0 counts as true.
void AnimationClip_set_legacy(ScriptingObjectPtr self, uint8_t legacy)
{
    Self(self).SetLegacy(legacy != 0);
}
bool AnimationClip_get_humanMotion(ScriptingObjectPtr self)
{
    return Self(self).HasHumanCurves();
}

// Turns the managed type into the class ID and script that the native SetCurve uses to tell curves
// apart. Problems with the type are logged and leave the clip as it was; only a bad clip or curve
// object raises.
void AnimationClip_SetCurve(ScriptingObjectPtr self, ScriptingStringPtr relativePath, ScriptingObjectPtr type,
                            ScriptingStringPtr propertyName, ScriptingObjectPtr curve)
{
    ScriptingClassPtr klass = AnimationBindings::TypeArgumentClass(type);
    ScriptingManager& manager = GetScriptingManager();
    // A type without a class passes on as -1, which the native SetCurve refuses with a message
    // that it is not a component.
    int32_t classID = klass != nullptr ? manager.ClassIDForScriptingClass(klass) : -1;
    PPtr<MonoScript> script;
    ScriptingClassPtr behaviour = manager.ClassIDToScriptingClass(ClassID(MonoBehaviour));
    // All script classes share the MonoBehaviour class ID, so a derived class also needs its
    // script to keep its curves apart from another script's property of the same name.
    // MonoBehaviour itself has no such script and skips the lookup.
    if (klass != nullptr && behaviour != nullptr && klass != behaviour && Scripting::IsSubclassOf(klass, behaviour))
    {
        MonoScript* found = manager.GetMonoScriptManager().FindScriptForClass(klass);
        if (found == nullptr)
        {
            ErrorStringObject("The script class couldn't be found", Self(self).GetInstanceID());
            return;
        }
        script = found;
        classID = ClassID(MonoBehaviour);
    }
    const AnimationCurve* native =
        curve != nullptr ? static_cast<const AnimationCurve*>(Scripting::GetNativeHandlePtr(curve)) : nullptr;
    // A null native curve means removal. A curve object that has lost its native side must
    // therefore raise here, or the call would delete the curve it was meant to set.
    if (curve != nullptr && native == nullptr)
        Scripting::RaiseNullException("GetRef");
    // The last call that can raise, placed before the converted path and property strings exist.
    AnimationClip& clip = Self(self);
    clip.SetCurve(ICallString(relativePath).AsUTF8(), classID, script, ICallString(propertyName).AsUTF8(), native,
                  true);
}

// One name gives both halves of a row: get_length becomes the string
// "QueltEngine.AnimationClip::get_length" and the function AnimationClip_get_length. The cast
// drops the signature, so the compiler can't notice when a function and its managed declaration
// differ in their parameters.
#define CLIP_CALL(name)                                                                                                \
    {                                                                                                                  \
        "QueltEngine.AnimationClip::" #name, reinterpret_cast<const void*>(&AnimationClip_##name)                      \
    }
// Both the registration and the list of names read this table, so a new call needs a row here as
// well as its function.
const Scripting::InternalCallBinding kAnimationClipCalls[] = {
    CLIP_CALL(Internal_CreateAnimationClip),
    CLIP_CALL(get_length),
    CLIP_CALL(get_startTime),
    CLIP_CALL(get_stopTime),
    CLIP_CALL(get_frameRate),
    CLIP_CALL(set_frameRate),
    CLIP_CALL(SetCurve),
    CLIP_CALL(INTERNAL_CALL_EnsureQuaternionContinuity),
    CLIP_CALL(INTERNAL_CALL_ClearCurves),
    CLIP_CALL(get_wrapMode),
    CLIP_CALL(set_wrapMode),
    CLIP_CALL(INTERNAL_get_localBounds),
    CLIP_CALL(INTERNAL_set_localBounds),
    CLIP_CALL(get_legacy),
    CLIP_CALL(set_legacy),
    CLIP_CALL(get_humanMotion),
    CLIP_CALL(AddEventInternal),
    CLIP_CALL(SetEventsInternal),
    CLIP_CALL(GetEventsInternal),
};
#undef CLIP_CALL
} // namespace

ScriptingClassPtr AnimationEventScriptingClass()
{
    return GetAnimationClassCache().animationEvent;
}

// Fills the managed fields by name; a field that the class lacks is skipped. Returns null when the
// object can't be made.
ScriptingObjectPtr AnimationEventToManaged(const AnimationEvent& event)
{
    ScriptingClassPtr klass = AnimationEventScriptingClass();
    ScriptingObjectPtr managed = klass != nullptr ? Scripting::NewManagedObject(klass) : nullptr;
    if (managed == nullptr)
        return nullptr;
    SetField(managed, klass, "m_Time", event.time);
    SetStringField(managed, klass, "m_FunctionName", event.functionName);
    SetStringField(managed, klass, "m_StringParameter", event.data);
    // ID 0 skips the lookup. An ID that no longer resolves to an object also ends as a null
    // reference.
    Object* referenced = event.objectReferenceParameter.GetInstanceID() != 0
                             ? static_cast<Object*>(event.objectReferenceParameter)
                             : nullptr;
    if (MonoClassField* field = Field(klass, "m_ObjectReferenceParameter"))
        gMono.mono_field_set_value(managed, field,
                                   referenced != nullptr ? Scripting::ScriptingWrapperFor(referenced) : nullptr);
    SetField(managed, klass, "m_FloatParameter", event.floatParameter);
    SetField(managed, klass, "m_IntParameter", event.intParameter);
    SetField(managed, klass, "m_MessageOptions", event.messageOptions);
    // 1 marks an event sent by an animation state, 2 one that carries animator clip information, 0
    // neither. The state is tested first, so an event with both reports 1.
    const int32_t source = event.stateSender != nullptr ? 1 : event.animatorClipInfo != nullptr ? 2 : 0;
    SetField(managed, klass, "m_Source", source);
    if (event.stateSender != nullptr)
        if (MonoClassField* field = Field(klass, "m_StateSender"))
            gMono.mono_field_set_value(managed, field, AnimationStateToManaged(event.stateSender));
    // The embedded records are copied whole (their layouts are checked on load).
    if (event.animatorStateInfo != nullptr)
        if (MonoClassField* field = Field(klass, "m_AnimatorStateInfo"))
            gMono.mono_field_set_value(managed, field, const_cast<AnimatorStateInfo*>(event.animatorStateInfo));
    // The const_cast only satisfies the Mono signature: the call copies from the record and
    // doesn't write to it.
    if (event.animatorClipInfo != nullptr)
        if (MonoClassField* field = Field(klass, "m_AnimatorClipInfo"))
            gMono.mono_field_set_value(managed, field, const_cast<AnimatorClipInfo*>(event.animatorClipInfo));
    return managed;
}

void RegisterAnimationClipInternalCalls()
{
    Scripting::RegisterInternalCalls(kAnimationClipCalls);
}

// The pointers refer to string literals in the table, so they stay valid after the vector is gone.
std::vector<const char*> GetAnimationClipInternalCallNames()
{
    std::vector<const char*> names;
    for (const Scripting::InternalCallBinding& row : kAnimationClipCalls)
        names.push_back(row.name);
    return names;
}
