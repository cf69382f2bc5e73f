// The controller playable's parameters, layers, state, transition and clip
// queries and goto requests.

#include "Runtime/Animation/Binding/ControllerBindingSet.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animator/Controller/ControllerConstant.h"
#include "Runtime/Animator/Controller/RuntimeAnimatorController.h"
#include "Runtime/Animator/Evaluation/ValueArrayOperations.h"
#include "Runtime/Animator/Playables/AnimationLayerMixerPlayable.h"
#include "Runtime/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animator/StateMachine/ControllerRecords.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Core/Utilities/StringFormat.h"

#include <cmath>
#include <cstring>

using namespace animator;

namespace
{
// Script-facing reports are warnings.
constexpr int kControllerParameterLogMode = kLogModeWarning;

// The warnings in this file go through here, so they share one log mode. The instance ID ties a
// message to an object; callers without one pass 0.
void ControllerParameterLog(const QueltStr& message, int instanceID)
{
    DebugStringToFile(message.c_str(), 0, __FILE__, __LINE__, kControllerParameterLogMode, instanceID);
}

// A trigger is stored in the bool array, so the bool accessors accept both types.
bool ControllerParameterIsBool(uint32_t type)
{
    return type == kBoolType || type == kTriggerType;
}

// The typed slot of a value record, or null when its index lies past the
// array (constants from files).
template <class T> T* ControllerParameterSlot(T* array, uint32_t count, uint32_t index)
{
    // The array is tested before the index, so an absent array gives null whatever the count says.
    // With a count of 3, index 2 yields a slot and index 3 yields null, which the accessors turn
    // into kParameterMissing.
    return array && index < count ? array + index : nullptr;
}
} // namespace

// Falls back to 0 when no controller object is set, so reports can still be written then.
int32_t AnimatorControllerPlayable::InstanceIDForLog() const
{
    return m_Controller ? m_Controller->GetInstanceID() : 0;
}

// Dereferences the controller constant, so callers test IsInitialized first. The result is an
// index into the value records, negative when the id is unknown; the place of the value itself is
// the m_Index of that record.
int32_t AnimatorControllerPlayable::FindParameter(uint32_t id) const
{
    return ValueArrayConstant::FindValueIndex(m_ControllerConstant->m_Values.Get(), id);
}

// Takes a record index as FindParameter returns it, not a typed slot. A playable without a
// controller, bindings or mapping has no driven values, so its parameters stay writable from
// script.
bool AnimatorControllerPlayable::IsValueDrivenByCurve(int32_t valueIndex) const
{
    const AnimationSetBindings* bindings = m_Controller ? m_Controller->GetAnimationSetBindings() : nullptr;
    const ControllerBindingConstant* binding = bindings ? bindings->constant : nullptr;
    // The sign is tested before the cast and the range before the read below, so a negative or too
    // large index answers false without touching the mapping.
    if (!binding || !binding->parameterMapping || valueIndex < 0 || uint32_t(valueIndex) >= binding->parameterCount)
        return false;
    // The mapping holds -1 for a parameter that no curve writes; other entries mean that a curve
    // supplies the value.
    return binding->parameterMapping[valueIndex] != -1;
}

// --- Parameters ---------------------------------------------------------------

#define CONTROLLER_PARAMETER_ACCESS(Name, Type, Typed, Count, Matches)                                                 \
    int32_t AnimatorControllerPlayable::Get##Name(uint32_t id, Type& value) const                                      \
    {                                                                                                                  \
        value = Type();                                                                                                \
        if (!IsInitialized())                                                                                          \
            return kParameterNotInitialized;                                                                           \
        const int32_t index = FindParameter(id);                                                                       \
        if (index < 0)                                                                                                 \
            return kParameterMissing;                                                                                  \
        const ValueConstant& record = m_ControllerConstant->m_Values->m_ValueArray[uint32_t(index)];                   \
        if (!(Matches))                                                                                                \
            return kParameterTypeMismatch;                                                                             \
        const ValueArray& values = *m_RuntimeState->m_Values;                                                          \
        const auto* slot = ControllerParameterSlot(values.Typed.Get(), values.Count, record.m_Index);                  \
        if (!slot)                                                                                                     \
            return kParameterMissing;                                                                                  \
        value = Type(*slot);                                                                                           \
        return kParameterDone;                                                                                         \
    }                                                                                                                  \
    int32_t AnimatorControllerPlayable::Set##Name(uint32_t id, Type value)                                             \
    {                                                                                                                  \
        if (!IsInitialized())                                                                                          \
            return kParameterNotInitialized;                                                                           \
        const int32_t index = FindParameter(id);                                                                       \
        if (index < 0)                                                                                                 \
            return kParameterMissing;                                                                                  \
        if (IsValueDrivenByCurve(index))                                                                               \
            return kParameterControlledByCurve;                                                                        \
        const ValueConstant& record = m_ControllerConstant->m_Values->m_ValueArray[uint32_t(index)];                   \
        if (!(Matches))                                                                                                \
            return kParameterTypeMismatch;                                                                             \
        ValueArray& values = *m_RuntimeState->m_Values;                                                                \
        auto* slot = ControllerParameterSlot(values.Typed.Get(), values.Count, record.m_Index);                        \
        if (!slot)                                                                                                     \
            return kParameterMissing;                                                                                  \
        *slot = value;                                                                                                 \
        return kParameterDone;                                                                                         \
    }

// Each line expands to a getter and a setter that find the record by id, check its type, and then
// use record.m_Index in the array of that type. For example, an int parameter at record 4 with
// m_Index 1 lives in m_IntValues[1]. The getter zeroes its output first, so a failed read gives 0
// or false. The setter tests for a curve before the type, so a wrongly typed write to a driven
// parameter reports the curve. Failures come back as codes and nothing is logged here. The last
// argument is evaluated inside the body, where the local named record exists.
CONTROLLER_PARAMETER_ACCESS(Float, float, m_FloatValues, m_FloatCount, record.m_Type == kFloatType)
CONTROLLER_PARAMETER_ACCESS(Integer, int32_t, m_IntValues, m_IntCount, record.m_Type == kIntType)
CONTROLLER_PARAMETER_ACCESS(Bool, bool, m_BoolValues, m_BoolCount, ControllerParameterIsBool(record.m_Type))
#undef CONTROLLER_PARAMETER_ACCESS

int32_t AnimatorControllerPlayable::IsParameterControlledByCurve(uint32_t id) const
{
    // Answers with the same codes as the accessors, so a caller can tell an unknown id from a
    // parameter that is simply not driven, which gives kParameterDone.
    if (!IsInitialized())
        return kParameterNotInitialized;
    const int32_t index = FindParameter(id);
    if (index < 0)
        return kParameterMissing;
    return IsValueDrivenByCurve(index) ? kParameterControlledByCurve : kParameterDone;
}

// The code is tested bit by bit rather than compared, so a combined code logs one warning for each
// bit that is set. A code with none of these bits logs nothing.
void AnimatorControllerPlayable::ReportParameterError(int32_t code, const char* name) const
{
    const int instanceID = InstanceIDForLog();
    if (code & kParameterTypeMismatch)
        ControllerParameterLog(Format("Parameter type '%s' does not match.", name), instanceID);
    if (code & kParameterMissing)
        ControllerParameterLog(Format("Parameter '%s' does not exist.", name), instanceID);
    if (code & kParameterNotInitialized)
        ControllerParameterLog("Animator has not been initialized.", instanceID);
    if (code & kParameterControlledByCurve)
        ControllerParameterLog(Format("Parameter '%s' is controlled by a curve.", name), instanceID);
}

void AnimatorControllerPlayable::ReportParameterError(int32_t code, uint32_t id) const
{
    // With only an id at hand, the hash takes the place of the name. It is printed signed, as the
    // script side holds it, so 0xFFFFFFFF shows as -1. The formatted string is a temporary that
    // lives until the call has returned, which keeps the pointer valid.
    ReportParameterError(code, Format("Hash %d", int32_t(id)).c_str());
}

std::vector<AnimatorControllerParameter> AnimatorControllerPlayable::GetParameters() const
{
    // The list is a copy built from the controller constant and carries the default values, not
    // the ones currently held in the runtime state. It is empty before initialization.
    std::vector<AnimatorControllerParameter> parameters;
    if (!IsInitialized())
        return parameters;
    const ValueArrayConstant* constant = m_ControllerConstant->m_Values.Get();
    const ValueArray* defaults = m_ControllerConstant->m_DefaultValues.Get();
    // A controller without a value table counts as having no parameters, which also keeps the loop
    // below from dereferencing null.
    const uint32_t count = constant ? constant->m_Count : 0;
    parameters.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const ValueConstant& record = constant->m_ValueArray[i];
        AnimatorControllerParameter parameter;
        if (m_Controller)
            parameter.m_Name = m_Controller->StringFromID(record.m_ID);
        parameter.m_Type = int32_t(record.m_Type);
        // Only the default field that matches the record's type is filled; the others keep what
        // the constructor gave them. An index past its array leaves the field alone too. A trigger
        // matches none of the three branches.
        if (defaults)
        {
            if (record.m_Type == kFloatType)
                if (const float* v =
                        ControllerParameterSlot(defaults->m_FloatValues.Get(), defaults->m_FloatCount, record.m_Index))
                    parameter.m_DefaultFloat = *v;
            if (record.m_Type == kIntType)
                if (const int32_t* v =
                        ControllerParameterSlot(defaults->m_IntValues.Get(), defaults->m_IntCount, record.m_Index))
                    parameter.m_DefaultInt = *v;
            if (record.m_Type == kBoolType)
                if (const bool* v =
                        ControllerParameterSlot(defaults->m_BoolValues.Get(), defaults->m_BoolCount, record.m_Index))
                    parameter.m_DefaultBool = *v;
        }
        parameters.push_back(parameter);
    }
    return parameters;
}

// --- Layers -------------------------------------------------------------------

bool AnimatorControllerPlayable::ValidateLayerIndex(int32_t layer) const
{
    // An uninitialized playable fails silently; only an index that is really out of range is
    // reported below.
    if (!IsInitialized())
        return false;
    // Valid indices run from 0 to m_LayerCount - 1. With 3 layers, 2 passes, while 3 and -1 are
    // logged and refused.
    if (layer >= 0 && uint32_t(layer) < m_ControllerConstant->m_LayerCount)
        return true;
    ControllerParameterLog(Format("Invalid Layer Index '%d'", layer), InstanceIDForLog());
    return false;
}

// The quiet counterpart of ValidateLayerIndex: it logs nothing and needs only the constant, so
// internal lookups can probe with it and test for null.
const LayerConstant* AnimatorControllerPlayable::GetLayer(int32_t layer) const
{
    if (!m_ControllerConstant || layer < 0 || uint32_t(layer) >= m_ControllerConstant->m_LayerCount)
        return nullptr;
    return m_ControllerConstant->m_LayerArray[uint32_t(layer)].Get();
}

// A layer index is not a state machine index; the layer record names its machine. A layer marked
// with ~0u for no machine fails the range test and yields null.
const StateMachineConstant* AnimatorControllerPlayable::GetLayerStateMachine(int32_t layer) const
{
    const LayerConstant* record = GetLayer(layer);
    if (!record || record->m_StateMachineIndex >= m_ControllerConstant->m_StateMachineCount)
        return nullptr;
    return m_ControllerConstant->m_StateMachineArray[record->m_StateMachineIndex].Get();
}

// Follows the same machine index into the runtime state, checked against the runtime count instead
// of the constant's. The memory is returned writable from a const method, and Play and
// PlayInFixedTime set their goto flag through it.
StateMachineMemory* AnimatorControllerPlayable::GetLayerStateMachineMemory(int32_t layer) const
{
    const LayerConstant* record = GetLayer(layer);
    if (!record || !m_RuntimeState || record->m_StateMachineIndex >= m_RuntimeState->m_StateMachineCount)
        return nullptr;
    return m_RuntimeState->m_StateMachineMemory[record->m_StateMachineIndex].Get();
}

int32_t AnimatorControllerPlayable::GetLayerIndex(const char* name) const
{
    if (!IsInitialized() || m_ControllerConstant->m_LayerCount == 0 || !name)
        return -1;
    // Layers store only the hash of their name, so the name is hashed and compared as a number. At
    // most the first 127 characters count: two names that differ only after that give the same id,
    // and the loop returns the first layer that matches.
    const uint32_t id = ComputeCRC32(name, strnlen(name, 127));
    for (uint32_t i = 0; i < m_ControllerConstant->m_LayerCount; ++i)
        if (m_ControllerConstant->m_LayerArray[i]->m_Binding == id)
            return int32_t(i);
    return -1;
}

QueltStr AnimatorControllerPlayable::GetLayerName(int32_t layer) const
{
    // The validation must come first, because GetLayer gives null for an index out of range and
    // its result is dereferenced below.
    if (!ValidateLayerIndex(layer) || !m_Controller)
        return QueltStr();
    return m_Controller->StringFromID(GetLayer(layer)->m_Binding);
}

QueltStr AnimatorControllerPlayable::ResolveHash(uint32_t id) const
{
    // Turns a hash back into text through the controller's strings; without a controller the
    // answer is an empty string.
    return m_Controller ? m_Controller->StringFromID(id) : QueltStr();
}

float AnimatorControllerPlayable::GetLayerWeight(int32_t layer) const
{
    // When there is no stored weight to read, the base layer still reads as fully weighted and
    // other layers as 0. Layer 0 gets here only if the playable is uninitialized or has no layers.
    if (!ValidateLayerIndex(layer))
        return layer == 0 ? 1.0f : 0.0f;
    return m_RuntimeState->m_LayerWeights[uint32_t(layer)];
}

void AnimatorControllerPlayable::SetLayerWeight(int32_t layer, float weight)
{
    // The weight is stored as given, with no clamping to the range 0 to 1. A bad index changes
    // nothing.
    if (ValidateLayerIndex(layer))
        m_RuntimeState->m_LayerWeights[uint32_t(layer)] = weight;
}

// --- States -------------------------------------------------------------------

bool AnimatorControllerPlayable::IsInTransition(int32_t layer) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    // Several lookups can fail on the way to the memory, and a layer without one counts as not in
    // transition.
    const StateMachineMemory* memory = GetLayerStateMachineMemory(layer);
    return memory && memory->m_InTransition;
}

bool AnimatorControllerPlayable::GetAnimatorStateInfo(int32_t layer, int32_t which, AnimatorStateInfo& info) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const StateMachineMemory* memory = GetLayerStateMachineMemory(layer);
    if (!memory)
        return false;
    // Selector 0 means the current state, 1 the next state and 2 the exit state. The next state
    // exists only during a transition, so asking for it at other times returns false, as does an
    // unknown selector, and info stays untouched.
    uint32_t index;
    if (which == 0)
        index = memory->m_CurrentStateIndex;
    else if (which == 1 && memory->m_InTransition)
        index = memory->m_NextStateIndex;
    else if (which == 2)
        index = memory->m_ExitStateIndex;
    else
        return false;
    return GetStateInfo(layer, index, info);
}

bool AnimatorControllerPlayable::GetStateInfo(int32_t layer, uint32_t stateIndex, AnimatorStateInfo& info) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const StateMachineConstant* machine = GetLayerStateMachine(layer);
    const StateMachineMemory* memory = GetLayerStateMachineMemory(layer);
    // Both halves are needed: the constant holds the state's identity, the memory its times. The
    // index is checked here because it may come straight from a caller or from the memory.
    if (!machine || !memory || stateIndex >= machine->m_StateConstantCount)
        return false;
    const StateConstant& state = *machine->m_StateConstantArray[stateIndex];
    // Resetting comes after the last failure return, so a failed call leaves the caller's record
    // as it was. The ids below keep their bits and only change to signed.
    info = AnimatorStateInfo();
    info.m_Name = int32_t(state.m_NameID);
    info.m_Path = int32_t(state.m_PathID);
    info.m_FullPath = int32_t(state.m_FullPathID);
    info.m_Tag = int32_t(state.m_TagID);
    info.m_Speed = state.m_Speed;
    info.m_Loop = state.m_Loop ? 1 : 0;
    // The times the state machine keeps for the current and the next state;
    // a state that has left reads as finished.
    if (stateIndex == memory->m_CurrentStateIndex)
    {
        info.m_NormalizedTime = memory->m_CurrentStatePreviousTime;
        info.m_Length = memory->m_CurrentStateDuration;
        info.m_SpeedMultiplier = memory->m_CurrentStateSpeedModifier;
    }
    else if (stateIndex == memory->m_NextStateIndex)
    {
        info.m_NormalizedTime = memory->m_NextStatePreviousTime;
        info.m_Length = memory->m_NextStateDuration;
        info.m_SpeedMultiplier = memory->m_NextStateSpeedModifier;
    }
    else
    {
        info.m_NormalizedTime = 1.0f;
        info.m_Length = memory->m_ExitStateDuration;
        info.m_SpeedMultiplier = memory->m_ExitStateSpeedModifier;
    }
    return true;
}

bool AnimatorControllerPlayable::GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& info) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const StateMachineConstant* machine = GetLayerStateMachine(layer);
    const StateMachineMemory* memory = GetLayerStateMachineMemory(layer);
    // Outside a transition there is nothing to describe, so the call returns false and does not
    // reset info.
    if (!machine || !memory || !memory->m_InTransition)
        return false;
    info = AnimatorTransitionInfo();
    // A null result is an expected case here: a cross-fade started by a goto request has no
    // transition record. Its name, path and user ids then keep their reset values.
    if (const TransitionConstant* transition = GetActiveTransition(*machine, *memory))
    {
        info.m_FullPath = int32_t(transition->m_FullPathID);
        info.m_UserName = int32_t(transition->m_UserID);
        info.m_Name = int32_t(transition->m_ID);
        // A source index of -1 marks a transition that does not start from one particular state.
        info.m_AnyState = memory->m_TransitionSourceStateIndex == -1;
        info.m_TransitionType = int32_t(memory->m_TransitionType);
    }
    else
        // A cross-fade that a goto request started.
        info.m_AnyState = true;
    // Progress comes from the memory, so it is filled in for authored transitions and cross-fades
    // alike.
    info.m_NormalizedTime = memory->m_TransitionTime;
    return true;
}

bool AnimatorControllerPlayable::GetAnimatorClipInfo(int32_t layer, bool current,
                                                     std::vector<AnimatorClipInfo>& clips) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    AnimationPlayable* mixer = GetLayerPlayable(layer);
    const LayerConstant* record = GetLayer(layer);
    if (!mixer || !record)
        return false;
    // Index of the mixer input to report. The next state is read from input 1; the current state
    // is usually input 0, but the block below may move it.
    int chosen = 1;
    if (current)
    {
        const uint32_t k = record->m_StateMachineIndex;
        // The output of the last evaluation is optional. Without scratch data or with an index
        // past its count, frame is null and the current state is taken from input 0.
        const StateMachineOutput* frame =
            m_Scratch && k < m_Scratch->m_StateMachineCount ? m_Scratch->m_StateMachineOutputs[k] : nullptr;
        // Only the bit with value 2 matters: a mask of 3 selects input 1, a mask of 1 selects
        // input 0.
        chosen = frame && (frame->m_CurrentStateMessageMask & 2) ? 1 : 0;
    }
    // While the nodes are stale their inputs and weights must not be read, so the answer comes
    // from the deferred slots, which keep the same 0 and 1 numbering.
    if (m_StateNodesStale)
    {
        // The owner's sweep keeps the state nodes' places: one clip each.
        const DeferredStateSlots& slots = m_DeferredSlots;
        if (!slots.present[chosen])
            return false;
        // Only the weight of slot 0 is read; slot 1 gets the remainder. A slot 0 weight of 0.3
        // gives slot 1 a factor of 0.7.
        const float factor = chosen == 0 ? slots.weights[0] : 1.0f - slots.weights[0];
        // A present state without a clip still counts as success; it just adds no entry.
        if (AnimationClip* clip = slots.clips[chosen])
            clips.push_back({clip->GetInstanceID(), 1.0f * factor});
        return true;
    }
    if (chosen >= mixer->GetInputCount())
        return false;
    AnimationPlayable* state = mixer->GetAnimationInput(chosen);
    if (!state)
        return false;
    // The two inputs share a total of 1, so the factor of input 1 is derived from input 0. With
    // 0.25 on input 0, a clip of weight 0.4 in input 1 is reported as 0.4 * 0.75 = 0.3.
    const float first = mixer->GetInputWeight(0);
    const float factor = chosen == 0 ? first : 1.0f - first;
    // Entries are appended to what the caller passed in, which is never cleared, so the reserve
    // adds to the existing size.
    clips.reserve(clips.size() + size_t(state->GetInputCount()));
    for (int i = 0; i < state->GetInputCount(); ++i)
    {
        AnimationPlayable* input = state->GetAnimationInput(i);
        AnimationClip* clip = input ? input->GetClip() : nullptr;
        const float weight = state->GetInputWeight(i);
        // Inputs without a clip and clips that their own state does not blend in are left out, so
        // the list can be shorter than the input count or empty while the call still returns true.
        if (!clip || weight == 0.0f)
            continue;
        clips.push_back({clip->GetInstanceID(), weight * factor});
    }
    return true;
}

bool AnimatorControllerPlayable::HasState(int32_t layer, uint32_t id) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const StateMachineConstant* machine = GetLayerStateMachine(layer);
    // False covers a missing machine and an unknown id alike; only a bad layer index is logged.
    return machine && FindStateIndex(*machine, id) >= 0;
}

// --- Goto requests -------------------------------------------------------------

bool AnimatorControllerPlayable::ValidateGotoState(int32_t& layer, uint32_t id) const
{
    // The layer is passed by reference because a request may leave it open with -1. On success it
    // holds the index to use, so callers must go on with the updated value.
    if (!IsInitialized())
        return false;
    if (layer == -1)
    {
        // An id of 0 names no state to search for, so the request goes to the base layer.
        if (id == 0)
            layer = 0;
        else
        {
            // The loop condition ends the search at the first hit, so the lowest matching layer
            // wins when several layers contain the state.
            for (uint32_t i = 0; i < m_ControllerConstant->m_LayerCount && layer == -1; ++i)
            {
                const LayerConstant* record = GetLayer(int32_t(i));
                const StateMachineConstant* machine = GetLayerStateMachine(int32_t(i));
                // Layers with a motion set other than 0 are skipped, since the check further down
                // would refuse them anyway.
                if (record && machine && record->m_StateMachineMotionSetIndex == 0 && FindStateIndex(*machine, id) >= 0)
                    layer = int32_t(i);
            }
            if (layer == -1)
                ControllerParameterLog("Animator.GotoState: State could not be found", 0);
        }
    }
    // After a search without a result the layer is still -1, so this is also where that case ends,
    // with a second warning about the index. A layer given explicitly gets its range check here,
    // but its state id is not looked up.
    if (!ValidateLayerIndex(layer))
        return false;
    const LayerConstant& record = *GetLayer(layer);
    // A layer that has no machine by design is refused quietly. The test must precede the range
    // check, which ~0u would also fail, but with a warning.
    if (record.m_StateMachineIndex == ~0u)
        return false;
    if (record.m_StateMachineIndex >= m_ControllerConstant->m_StateMachineCount)
    {
        ControllerParameterLog("Animator.GotoState: Cannot find statemachine", 0);
        return false;
    }
    // Explicitly chosen layers did not pass through the search filter, so synchronized ones are
    // caught here.
    if (record.m_StateMachineMotionSetIndex != 0)
    {
        ControllerParameterLog("Calling Animator.GotoState on Synchronize layer", 0);
        return false;
    }
    return true;
}

void AnimatorControllerPlayable::Play(int32_t layer, uint32_t id, float normalizedTime, float transitionDuration,
                                      float transitionOffset)
{
    // This call changes no state by itself; it only records a request for the layer. From here on
    // the layer is a resolved index, never -1.
    if (!ValidateGotoState(layer, id))
        return;
    // Negative infinity stands for no start time given. If the layer's current state already is
    // the wanted one, the call does nothing and the state keeps its time; otherwise the state
    // starts at 0. An explicit 0 skips this test and so requests a restart.
    if (std::isinf(normalizedTime) && normalizedTime < 0.0f)
    {
        AnimatorStateInfo info;
        // The id may be the hash of the full path, the path or the short name, so all three are
        // compared. The cast matches the signed form in which info keeps them.
        if (GetAnimatorStateInfo(layer, 0, info) &&
            (int32_t(id) == info.m_FullPath || int32_t(id) == info.m_Path || int32_t(id) == info.m_Name))
            return;
        normalizedTime = 0.0f;
    }
    StateMachineMemory* memory = GetLayerStateMachineMemory(layer);
    // Both targets are checked before either is written, so the flag is not raised without a
    // request to go with it.
    if (!memory || !m_GotoRequests->m_GotoStateRequests)
        return;
    memory->m_ActiveGotoState = true;
    // There is one record per layer, so a second request made before the first is consumed
    // overwrites it.
    GotoStateRequest& request = m_GotoRequests->m_GotoStateRequests[layer];
    request.m_StateID = int32_t(id);
    request.m_NormalizedOffset = normalizedTime;
    request.m_TransitionDuration = transitionDuration;
    request.m_TransitionTime = transitionOffset;
    // The duration of this request is normalized, whatever an earlier
    // fixed-time request left in the flag.
    request.m_FixedDuration = false;
}

void AnimatorControllerPlayable::PlayInFixedTime(int32_t layer, uint32_t id, float fixedTime, float transitionDuration,
                                                 float transitionOffset)
{
    if (!ValidateGotoState(layer, id))
        return;
    // An open start time becomes 0 before it is stored, so the infinity does not reach the
    // request.
    if (std::isinf(fixedTime) && fixedTime < 0.0f)
        fixedTime = 0.0f;
    StateMachineMemory* memory = GetLayerStateMachineMemory(layer);
    if (!memory || !m_GotoRequests->m_GotoStateRequests)
        return;
    memory->m_ActiveGotoState = true;
    GotoStateRequest& request = m_GotoRequests->m_GotoStateRequests[layer];
    request.m_StateID = int32_t(id);
    // The start goes into m_TimeOffset, so the normalized offset is cleared to drop what an
    // earlier Play left in this record. Play with 0.5 followed by this call with 2.0 leaves a
    // normalized offset of 0 and a time offset of 2.
    request.m_NormalizedOffset = 0.0f;
    request.m_TransitionDuration = transitionDuration;
    request.m_TransitionTime = transitionOffset;
    request.m_TimeOffset = fixedTime;
    // Marks the transition duration as a fixed time. The record is reused, so both request methods
    // must write this flag each time.
    request.m_FixedDuration = true;
}
