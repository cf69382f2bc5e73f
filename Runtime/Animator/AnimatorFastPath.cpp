// The plain animator's frame without its playable graph: one layer over a
// state machine whose states each play one clip, no behaviours, overrides,
// root-motion block, human or events (curves on the root are plain values:
// without a root-motion block nothing takes their motion). The records of
// the controller playable (parameters, state machine memory, trigger
// scratch) stay the ones its queries read; only the graph's state nodes are
// left stale, and dropped before the generic step runs again. Main thread,
// in the batch update.

#include "Runtime/Animator/AnimatorFastPath.h"

#include "Runtime/Animation/Binding/ControllerBindingSet.h"
#include "Runtime/Animation/Binding/ControllerBoundTargets.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Clips/ClipMuscleConstant.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AnimatorEvaluationSteps.h"
#include "Runtime/Animator/AvatarConstant.h"
#include "Runtime/Animator/Controller/ControllerConstant.h"
#include "Runtime/Animator/Controller/RuntimeAnimatorController.h"
#include "Runtime/Animator/Evaluation/ClipSampling.h"
#include "Runtime/Animator/Evaluation/AvatarRecords.h"
#include "Runtime/Animator/Evaluation/ClipValues.h"
#include "Runtime/Animator/Evaluation/MotionOutput.h"
#include "Runtime/Animator/Evaluation/PlayableOutput.h"
#include "Runtime/Animator/Evaluation/ValueArrayOperations.h"
#include "Runtime/Animator/Human/HumanPose.h"
#include "Runtime/Animator/EvaluationMemory.h"
#include "Runtime/Animator/Playables/AnimationClipPlayable.h"
#include "Runtime/Animator/Playables/AnimationLayerMixerPlayable.h"
#include "Runtime/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animator/StateMachine/ControllerRecords.h"
#include "Runtime/Animator/StateMachine/StateEvaluation.h"
#include "Runtime/Animator/StateMachine/StateMachineRecords.h"
#include "Runtime/Animator/StateMachine/Transitions.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace animator;

namespace
{
constexpr uint32_t kFastNoClip = 0xFFFFFFFFu;
bool gAnimatorFastPath = true;

// What the step leaves for the evaluation: the clip of one input of the
// layer's mixer and its times.
struct FastSlot
{
    uint32_t state = 0;
    float localTime = 0.0f;
    float previousLocalTime = 0.0f;
};
} // namespace

// One state: its clip as the clip playable would play it.
struct AnimatorFastState
{
    const StateConstant* constant = nullptr;
    AnimationClip* clip = nullptr;
    const ClipMuscleConstant* muscle = nullptr;
    const ClipBindingEntry* binding = nullptr;
    ClipMemory* memory = nullptr;
    // The blend tree's length, the clip's (stop - start), the clip
    // playable's speed and cycle offset.
    float treeLength = 0.0f;
    float clipLength = 0.0f;
    float clipSpeed = 1.0f;
    float cycleOffset = 0.0f;
    bool mirror = false;
};

struct AnimatorFastRecord
{
    AnimatorControllerPlayable* playable = nullptr;
    const ControllerConstant* constant = nullptr;
    const StateMachineConstant* machine = nullptr;
    ControllerMemory* runtime = nullptr;
    StateMachineMemory* memory = nullptr;
    StateMachineOutput* machineOutput = nullptr;
    StateMachineWorkspace* workspace = nullptr;
    ControllerWorkspace* scratch = nullptr;
    ControllerInput* requests = nullptr;
    ValueArray* parameters = nullptr;
    const ValueArrayConstant* parameterConstant = nullptr;
    const ControllerBindingConstant* controllerSet = nullptr;
    const ValueArrayConstant* layout = nullptr;
    uint32_t valueCount = 0;
    uint32_t destroyedClips = 0;
    uint32_t stateCount = 0;
    AnimatorFastState* states = nullptr;
    // The blend through a temporary output, as the layer's mixer does.
    PlayableOutput* temporary = nullptr;
    ValueArrayWeight* sums = nullptr;
    ClipOutput* ownOutput = nullptr;
    // The last evaluation's rotations before they were normalised: what
    // the graph's layer would have kept of them.
    float4* rawRotations = nullptr;
    uint32_t rawRotationCount = 0;
    // The last step's inputs of the layer's mixer.
    FastSlot slots[2];
    bool present[2] = {false, false};
    float weights[2] = {1.0f, 1.0f};
    bool stepped = false;
    // A root-motion block (curves on the root): what the last evaluation
    // saw of the root and the avatar input, for the motion computed when
    // read.
    bool motion = false;
    float4 motionRotation{0.0f, 0.0f, 0.0f, 1.0f};
    float4 motionScale{1.0f, 1.0f, 1.0f, 1.0f};
    float motionStep = 0.0f;
    // The animator's speed of that evaluation: the clips' time runs at it.
    float motionPace = 1.0f;
    int32_t motionTargetIndex = 0;
    float motionTargetTime = 1.0f;
};

bool SetAnimatorFastPathEnabled(bool enabled)
{
    const bool previous = gAnimatorFastPath;
    gAnimatorFastPath = enabled;
    return previous;
}

bool IsAnimatorFastPathEnabled()
{
    return gAnimatorFastPath;
}

namespace
{
bool FastTransitionsPlain(const OffsetPtr<TransitionConstant>* list, uint32_t count,
                          const StateMachineConstant& machine)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const TransitionConstant* transition = list[i].Get();
        // No interruption: a transition in progress runs to its end.
        if (!transition || transition->m_InterruptionSource != 0)
            return false;
        const uint32_t destination = transition->m_DestinationState;
        if (destination >= machine.m_StateConstantCount && destination < 30000)
            return false;
    }
    return true;
}

void FreeFastRecord(AnimatorFastRecord* record, AnimationAllocator& allocator)
{
    if (!record)
        return;
    for (uint32_t i = 0; i < record->stateCount; ++i)
        DestroyClipMemory(record->states[i].memory, allocator);
    allocator.Deallocate(record->states);
    DestroyPlayableOutput(record->temporary, allocator);
    if (record->sums)
        DestroyValueArrayMask(record->sums, allocator);
    DestroyClipOutput(record->ownOutput, allocator);
    allocator.Deallocate(record->rawRotations);
    record->~AnimatorFastRecord();
    allocator.Deallocate(record);
}

// The clip playable's evaluation for the shape: curves at the state's
// time, then the values they drive over the defaults.
void FastEvaluateClip(const AnimatorFastState& state, const FastSlot& slot, const AnimatorEvaluationContext& context,
                      ClipOutput& sampled, ValueArray& values, ValueArrayMask& mask)
{
    const ClipMuscleConstant& constant = *state.muscle;
    const float length = constant.m_StopTime - constant.m_StartTime;
    const float n = length != 0.0f ? slot.localTime / length : 0.0f;
    float fraction = 0.0f, cycles = 0.0f;
    const float sampleTime =
        ComputeClipTime(n, constant.m_StartTime, constant.m_StopTime, constant.m_CycleOffset + state.cycleOffset,
                        constant.m_LoopTime, state.clipSpeed, fraction, cycles, n < 0.0f);
    EvaluateClip(*constant.m_Clip, sampleTime, *state.memory, sampled);
    const ClipBindings bindings = MakeClipBindings(*state.binding);
    const uint32_t pptrCount = state.binding->pptrCurveMapping ? uint32_t(state.binding->pptrCurveMapping->size()) : 0u;
    ClipValuesToValueArray(*context.m_DefaultValues, sampled.m_Values, bindings, int32_t(sizeof(PPtr<Object>)),
                           pptrCount, values, mask, false);
}

// The clip playable's motion for the shape (a generic root, no root-motion
// node, no gravity weight curve): the step between the slot's two times.
void FastClipMotion(const AnimatorFastRecord& record, const AnimatorFastState& state, const FastSlot& slot,
                    MotionOutput& motion)
{
    const ClipMuscleConstant& constant = *state.muscle;
    const float length = constant.m_StopTime - constant.m_StartTime;
    ClipInput input;
    input.m_NormalizedTime = length != 0.0f ? slot.localTime / length : 0.0f;
    input.m_PreviousNormalizedTime = length != 0.0f ? slot.previousLocalTime / length : 0.0f;
    input.m_Speed = state.clipSpeed;
    input.m_Mirror = state.mirror;
    input.m_CycleOffset = state.cycleOffset;
    input.m_TargetIndex = std::clamp(record.motionTargetIndex, 0, 5);
    input.m_TargetNormalizedTime = record.motionTargetTime;
    EvaluateGenericRootMotion(constant, input, motion, *state.memory);
    motion.gravityWeight = 1.0f;
    const float4 s{motion.motionX.s.x, motion.motionX.s.y, motion.motionX.s.z, 1.0f};
    motion.motionX.t = motion.motionX.t * s;
    motion.velocity = motion.velocity * s;
}

// The state evaluation of one role: its times advance by the step, or
// start where a transition that just fired puts them.
void FastEvaluateState(AnimatorFastRecord& record, uint32_t index, StateRole role, float deltaTime, float speedScale,
                       int32_t& messageMask, FastSlot& slot)
{
    const AnimatorFastState& state = record.states[index];
    StateMachineMemory& memory = *record.memory;
    float length = 0.0f + 1.0f * state.treeLength * 1.0f;
    if (length == 0.0f)
        length = 1.0f;
    const float speedParameter = 1.0f;
    (role == kCurrentState ? memory.m_CurrentStateSpeedModifier : memory.m_NextStateSpeedModifier) = speedParameter;
    const float speed = std::fabs(state.constant->m_Speed) * speedParameter * speedScale;
    float& duration = role == kCurrentState ? memory.m_CurrentStateDuration : memory.m_NextStateDuration;
    duration = speed == 0.0f ? std::numeric_limits<float>::infinity() : length / std::fabs(speed);
    const float step = speed * deltaTime / length;

    float& stored = role == kCurrentState ? memory.m_CurrentStatePreviousTime : memory.m_NextStatePreviousTime;
    GotoStateRequest* request = &record.requests->m_GotoStateRequests[0];
    float t, p;
    if (memory.m_ActiveGotoState && request->m_StateID == 0)
    {
        t = request->m_TimeOffset / duration + request->m_NormalizedOffset;
        p = t - step;
        memory.m_ActiveGotoState = false;
        request->m_TimeOffset = 0.0f;
        stored = p;
    }
    else
    {
        p = stored;
        t = p + step;
    }
    const int32_t firstMask = record.runtime->m_FirstEval == 1 ? 25 : 28;
    if (messageMask & 128)
        messageMask = firstMask;
    slot.state = index;
    slot.localTime = state.clipLength * t;
    slot.previousLocalTime = state.clipLength * p;
    stored = t;
}
} // namespace

void Animator::DropFastRecord()
{
    // The record holds what the pending motion is computed from, and a drop
    // may come from a clip whose constant is already gone: the motion is
    // left at rest until the next evaluation.
    m_FastMotionPending = false;
    // The playable keeps deferring its step: the batch update's generic
    // step then gives the new clip nodes their bindings.
    FreeFastRecord(m_FastRecord, m_ControllerState.allocator);
    m_FastRecord = nullptr;
}

void Animator::HandFastPoseToGraph()
{
    // The graph's layer keeps the pose it last evaluated, and a transition
    // that interrupts another freezes that pose: after flat frames it must
    // be the one those frames showed, not the graph's last.
    const AnimatorFastRecord* record = m_FastRecord;
    AnimatorControllerPlayable* own = m_ControllerPlayable;
    AnimatorAvatarState& state = m_AvatarState;
    const AnimatorEvaluationContext& context = m_EvaluationContext;
    if (!record || !record->stepped || own != record->playable || !state.output || !context.m_ValueConstant ||
        context.m_ValueConstant != record->layout)
        return;
    AnimationLayerMixerPlayable* mixer = own->GetLayerMixer();
    AnimationPlayableOutput* kept = mixer && mixer->GetKeepLayerOutputs() ? mixer->GetLayerOutput(0) : nullptr;
    if (!kept)
        return;
    PlayableOutput shown;
    shown.m_ValueArray = state.output->m_ValueArray ? state.output->m_ValueArray : m_ControllerState.values;
    shown.m_ValueArrayMask = EvaluationMaskFor(state, *context.m_ValueConstant);
    if (!shown.m_ValueArray || !shown.m_ValueArrayMask || !kept->m_ValueArray || !kept->m_ValueArrayMask)
        return;
    HumanPoseMask full;
    HumanPoseMaskFull(full);
    CopyPlayableOutput(shown, *kept, false, false, full);
    ValueArray& keptValues = *kept->m_ValueArray;
    const uint32_t raw = std::min(record->rawRotationCount, keptValues.m_QuaternionCount);
    for (uint32_t i = 0; i < raw; ++i)
        keptValues.m_QuaternionValues[i] = record->rawRotations[i];
}

bool Animator::FastRecordEvaluable() const
{
    const AnimatorFastRecord* record = m_FastRecord;
    AnimatorControllerPlayable* own = m_ControllerPlayable;
    return record && record->stepped && own == record->playable && m_SourcePlayable == own && FastMotionFits(*record) &&
           own->GetRuntimeState() == record->runtime && own->GetControllerConstant() == record->constant &&
           m_EvaluationContext.m_ValueConstant == record->layout;
}

bool Animator::FastRecordHolds() const
{
    const AnimatorFastRecord* record = m_FastRecord;
    AnimatorControllerPlayable* own = m_ControllerPlayable;
    if (!record || !gAnimatorFastPath || own != record->playable || m_SourcePlayable != own ||
        own->GetControllerConstant() != record->constant || own->GetRuntimeState() != record->runtime ||
        own->GetScratch() != record->scratch || m_EvaluationContext.m_ValueConstant != record->layout ||
        m_RecorderMode != kRecorderOffline || !own->IsStepDeferred() || !FastMotionFits(*record))
        return false;
    const StateMachineMemory& memory = *record->memory;
    // Scripted jumps, frozen poses and interruptions are the graph's.
    if (memory.m_ActiveGotoState || memory.m_InInterruptedTransition || memory.m_InDynamicTransition ||
        record->runtime->m_InPlayback || AnimationClip::GetDestroyedClipCount() != record->destroyedClips ||
        memory.m_CurrentStateIndex >= record->stateCount ||
        (memory.m_InTransition && memory.m_NextStateIndex >= record->stateCount))
        return false;
    // An event added since: the graph collects it.
    for (uint32_t i = 0; AnimationClip::AnyClipHadEvents() && i < record->stateCount; ++i)
        if (!record->states[i].clip->GetEvents().empty())
            return false;
    return true;
}

void Animator::TryBuildFastRecord()
{
    if (m_FastRecord || !gAnimatorFastPath || m_FastRejectedEpoch == m_FastEpoch)
        return;
    AnimatorControllerPlayable* own = m_ControllerPlayable;
    RuntimeAnimatorController* controller = m_Controller;
    const AnimatorEvaluationContext& context = m_EvaluationContext;
    if (!own || !controller || m_SourcePlayable != own || !IsBound() || m_RecorderMode != kRecorderOffline)
        return;
    const ControllerConstant* constant = own->GetControllerConstant();
    ControllerMemory* runtime = own->GetRuntimeState();
    ControllerWorkspace* scratch = const_cast<ControllerWorkspace*>(own->GetScratch());
    ControllerInput* requests = const_cast<ControllerInput*>(own->GetGotoRequests());
    if (!constant || !runtime || !scratch || !requests || constant != controller->GetControllerConstant() ||
        runtime->m_InPlayback || runtime->m_StateMachineCount == 0)
        return;
    // A state the flattened step does not cover: tried again next frame.
    if (const StateMachineMemory* memory = runtime->m_StateMachineMemory[0].Get())
        if (memory->m_ActiveGotoState || memory->m_InInterruptedTransition || memory->m_InDynamicTransition)
            return;
    // From here on what fails is the shape: not tried again until rebound.
    m_FastRejectedEpoch = m_FastEpoch;
    const AvatarConstant* avatar = m_AvatarState.constant;
    const ControllerBoundTargets* targets = m_ControllerState.genericBindings;
    // Curves on the root are values the root motion pass writes to the
    // root; their motion (deltaPosition and the rest) is computed when read.
    // A root-motion node, a gravity weight curve, applied root motion or an
    // OnAnimatorMove handler take the graph.
    const bool rootCurves = targets && (targets->rootPositionIndex >= 0 || targets->rootRotationIndex >= 0);
    if (context.m_IsHuman || (context.m_RootMotion && !rootCurves) || context.m_HasRootMotionNode ||
        (avatar && (AvatarHasHuman(*avatar) || avatar->m_RootMotionBoneIndex != -1)) || !context.m_ValueConstant ||
        !context.m_DefaultValues || !context.m_AnimationSet || own->HasBehaviours() || controller->GetClipOverrides() ||
        !m_AvatarState.output || !m_AvatarState.input || !m_AvatarState.memory ||
        (m_AvatarState.output->m_MotionOutput && context.m_GravityWeightIndex >= 0))
        return;
    if (constant->m_LayerCount != 1 || constant->m_StateMachineCount != 1 || runtime->m_StateMachineCount != 1 ||
        scratch->m_StateMachineCount != 1)
        return;
    const LayerConstant* layer = constant->m_LayerArray[0].Get();
    const StateMachineConstant* machine = constant->m_StateMachineArray[0].Get();
    if (!layer || !machine || layer->m_StateMachineIndex != 0 || layer->m_StateMachineMotionSetIndex != 0 ||
        layer->m_LayerBlendingMode != 0 || machine->m_MotionSetCount != 1 || machine->m_StateConstantCount == 0)
        return;
    AnimationLayerMixerPlayable* layerMixer = own->GetLayerMixer();
    const AnimationLayerMixerPlayable::LayerRecord* layerRecord = layerMixer ? layerMixer->GetLayerRecord(0) : nullptr;
    if (!layerMixer || layerMixer->GetInputCount() != 1 || !layerRecord || layerRecord->m_ValueMask ||
        layerRecord->m_Additive)
        return;
    StateMachineMemory* memory = runtime->m_StateMachineMemory[0].Get();
    StateMachineWorkspace* workspace = scratch->m_StateMachineWorkspaces[0];
    StateMachineOutput* machineOutput = scratch->m_StateMachineOutputs[0];
    ValueArray* parameters = runtime->m_Values.Get();
    // The generic step has checked the constant once already.
    if (!memory || !workspace || !machineOutput || workspace->m_ConstantCheck != 1 || memory->m_MotionSetCount != 1 ||
        !scratch->m_MotionSetWeights || !requests->m_GotoStateRequests)
        return;
    if (!FastTransitionsPlain(machine->m_AnyStateTransitionConstantArray.Get(),
                              machine->m_AnyStateTransitionConstantCount, *machine))
        return;
    const ValueArray& values =
        m_AvatarState.output->m_ValueArray ? *m_AvatarState.output->m_ValueArray : *m_ControllerState.values;
    const ControllerBindingConstant* set = context.m_AnimationSet;
    if (values.m_PositionCount > set->positionCount || values.m_QuaternionCount > set->rotationCount ||
        values.m_ScaleCount > set->scaleCount || values.m_FloatCount > set->floatCount ||
        values.m_IntCount > set->integerCount)
        return;

    AnimationAllocator& allocator = m_ControllerState.allocator;
    void* block = allocator.Allocate(sizeof(AnimatorFastRecord), alignof(AnimatorFastRecord));
    if (!block)
        return;
    AnimatorFastRecord* record = new (block) AnimatorFastRecord();
    record->states = static_cast<AnimatorFastState*>(
        allocator.Allocate(sizeof(AnimatorFastState) * machine->m_StateConstantCount, alignof(AnimatorFastState)));
    if (!record->states)
    {
        FreeFastRecord(record, allocator);
        return;
    }
    const AnimationClipVector& references = controller->GetAnimationClips();
    bool fits = true;
    uint32_t curves = 0;
    for (uint32_t i = 0; i < machine->m_StateConstantCount; ++i)
    {
        AnimatorFastState& state = *new (record->states + i) AnimatorFastState();
        ++record->stateCount;
        const StateConstant* source = machine->m_StateConstantArray[i].Get();
        const BlendTreeConstant* tree = source ? GetStateBlendTree(*source, 0) : nullptr;
        const BlendTreeNodeConstant* node = tree && tree->m_NodeCount == 1 ? tree->m_NodeArray[0].Get() : nullptr;
        if (!source || !node || node->m_ClipID == kFastNoClip || node->m_ClipID >= references.size() ||
            source->m_SpeedParamID != 0 || source->m_MirrorParamID != 0 || source->m_CycleOffsetParamID != 0 ||
            !source->m_WriteDefaultValues ||
            !FastTransitionsPlain(source->m_TransitionConstantArray.Get(), source->m_TransitionConstantCount, *machine))
        {
            fits = false;
            break;
        }
        state.constant = source;
        state.clip = ResolveAnimationClip(references[node->m_ClipID]);
        state.muscle = state.clip ? state.clip->GetMuscleClip() : nullptr;
        for (uint32_t c = 0; state.clip && c < set->clipCount; ++c)
            if (set->clips[c].clip == state.clip)
            {
                state.binding = &set->clips[c];
                break;
            }
        if (!state.muscle || !state.muscle->m_Clip.Get() || !state.binding || !state.clip->GetEvents().empty())
        {
            fits = false;
            break;
        }
        const Clip& clip = *state.muscle->m_Clip;
        state.memory = CreateClipMemory(ClipCurveCount(clip), clip, allocator);
        if (!state.memory)
        {
            fits = false;
            break;
        }
        curves = std::max(curves, ClipCurveCount(clip));
        const float clipLength = state.muscle->m_StopTime - state.muscle->m_StartTime;
        // The single leaf of weight 1, as the blend tree and the clip
        // playables' update compute it.
        state.treeLength = std::fabs(clipLength * node->m_Duration) * 1.0f;
        state.clipLength = clipLength;
        const float timeScale = node->m_Duration == 0.0f ? 1.0f : 1.0f / node->m_Duration;
        state.clipSpeed = source->m_Speed * timeScale;
        state.mirror = source->m_Mirror != node->m_Mirror;
        const float cycleOffset = std::clamp(source->m_CycleOffset, 0.0f, 1.0f);
        state.cycleOffset = MirrorCycleOffset(source->m_Mirror) + (cycleOffset + node->m_CycleOffset);
    }
    record->motion = m_AvatarState.output->m_MotionOutput != nullptr;
    m_FastRecordMotion = record->motion;
    fits = fits && FastMotionFits(*record);
    ClipOutput* shared = context.m_SharedClipOutput;
    if (fits && !(shared && shared->m_Values && shared->m_Count >= curves))
    {
        record->ownOutput = CreateClipOutputOfSize(curves, allocator);
        fits = record->ownOutput != nullptr;
    }
    if (fits && values.m_QuaternionCount > 0)
    {
        record->rawRotations =
            static_cast<float4*>(allocator.Allocate(sizeof(float4) * values.m_QuaternionCount, alignof(float4)));
        record->rawRotationCount = record->rawRotations ? values.m_QuaternionCount : 0u;
        fits = record->rawRotations != nullptr;
    }
    if (fits)
    {
        record->temporary = CreatePlayableOutput(*context.m_ValueConstant, false, false, true, allocator);
        record->sums = CreateValueArrayWeight(*context.m_ValueConstant, allocator);
        fits = record->temporary && record->sums;
    }
    if (!fits)
    {
        FreeFastRecord(record, allocator);
        return;
    }
    record->playable = own;
    record->constant = constant;
    record->machine = machine;
    record->runtime = runtime;
    record->memory = memory;
    record->machineOutput = machineOutput;
    record->workspace = workspace;
    record->scratch = scratch;
    record->requests = requests;
    record->parameters = parameters;
    record->parameterConstant = constant->m_Values.Get();
    const AnimationSetBindings* bindings = controller->GetAnimationSetBindings();
    record->controllerSet = bindings ? bindings->constant : nullptr;
    record->layout = context.m_ValueConstant;
    record->valueCount = context.m_ValueConstant->m_Count;
    record->destroyedClips = AnimationClip::GetDestroyedClipCount();
    m_FastRecord = record;
    m_FastRejectedEpoch = ~m_FastEpoch;
    own->SetStepDeferred(true);
}

bool Animator::FastMotionFits(const AnimatorFastRecord& record) const
{
    const AvatarOutput* output = m_AvatarState.output;
    if (!output || (output->m_MotionOutput != nullptr) != record.motion)
        return false;
    // Applied root motion and OnAnimatorMove read the root as the motion
    // moved it within the frame.
    if (!record.motion)
        return true;
    if (m_ApplyRootMotion)
        return false;
    if (m_FastMoveHandled >= 0)
        return m_FastMoveHandled == 0;
    return !const_cast<Animator*>(this)->GetGameObject().WillHandleMessage(kAnimatorMove);
}

bool Animator::NoteFastMoveHandler()
{
    const bool handled = !m_ApplyRootMotion && GetGameObject().WillHandleMessage(kAnimatorMove);
    m_FastMoveHandled = int8_t(m_FastRecord && m_FastRecordMotion && handled);
    return !m_ApplyRootMotion && !handled;
}

bool Animator::RootUnderAnimator()
{
    for (const Transform* t = GetComponent<Transform>().GetParent(); t != nullptr; t = t->GetParent())
        if (const Quelt::GameObject* go = t->GetGameObjectPtr(); go && go->QueryComponent<Animator>())
            return true;
    return false;
}

namespace
{
// The animators a job of the workers' sweep takes at least: below two
// jobs' worth the batch's own sweep is quicker (the hand-over and the
// records' move to another core and back cost more than the steps).
size_t gFlatAnimatorsPerJob = 512;
uint64_t gFlatSweepCount = 0;
uint64_t gFlatRootPassCount = 0;

enum FlatPlanKind : uint8_t
{
    // No deferred step: nothing for the records.
    kFlatNothing,
    // The records step and evaluate.
    kFlatStep,
    // No step this frame: the last step's slots evaluate again.
    kFlatAgain,
    // The graph's: the batch's own sweep decides.
    kFlatGeneric,
    // Beside the plan: the root lies under another animator's.
    kFlatUnderAnimator = 0x80,
};

uint8_t FlatPlanKindOf(uint8_t plan)
{
    return plan & uint8_t(~kFlatUnderAnimator);
}

struct FlatSweepData
{
    Animator* const* animators;
    uint8_t* plans;
    size_t count;
    size_t perJob;
    bool rootPass;
};
} // namespace

uint8_t Animator::FlatPlan() const
{
    // One that steps itself may have run scripts before the sweep.
    if (m_RecorderMode == kRecorderPlayback || (m_RecorderMode == kRecorderRecord && m_Speed < 0.0f))
        return kFlatGeneric;
    const AnimatorControllerPlayable* own = m_ControllerPlayable;
    if (!own || !own->IsStepDeferred())
        return kFlatNothing;
    if (own->HasPendingStep())
        return FastRecordHolds() ? kFlatStep : kFlatGeneric;
    return FastRecordEvaluable() ? kFlatAgain : kFlatGeneric;
}

void Animator::FlatPlanJob(void* userData, unsigned index)
{
    const FlatSweepData& data = *static_cast<const FlatSweepData*>(userData);
    const size_t end = std::min(data.count, (index + 1) * data.perJob);
    for (size_t i = index * data.perJob; i < end; ++i)
    {
        Animator& animator = *data.animators[i];
        data.plans[i] = animator.FlatPlan();
        if (data.rootPass && animator.RootUnderAnimator())
            data.plans[i] |= kFlatUnderAnimator;
        animator.m_FastMoveHandled = -1;
    }
}

void Animator::FlatSweepJob(void* userData, unsigned index)
{
    const FlatSweepData& data = *static_cast<const FlatSweepData*>(userData);
    const size_t end = std::min(data.count, (index + 1) * data.perJob);
    for (size_t i = index * data.perJob; i < end; ++i)
    {
        const uint8_t plan = FlatPlanKindOf(data.plans[i]);
        if (plan == kFlatNothing)
            continue;
        Animator& animator = *data.animators[i];
        float delta = 0.0f;
        if (animator.m_ControllerPlayable->TakeDeferredStep(delta))
            animator.FastStep(delta);
        animator.m_FlatFrame = true;
        FastEvaluateJob(&animator);
        if (data.rootPass)
            animator.RootPassJob();
    }
}

size_t Animator::FlatSweepJobs(size_t animators)
{
    if (!JobQueueExists())
        return 0;
    const size_t perJob = std::max<size_t>(gFlatAnimatorsPerJob, 1);
    if (animators / perJob < 2)
        return 0;
    // Once shared, in slices of a quarter of that: the last threads to
    // finish keep the others waiting less.
    return std::min(animators / std::max<size_t>(perJob / 4, 1), (size_t(GetJobQueueThreadCount()) + 1) * 4);
}

bool Animator::SweepFlatOnWorkers(const std::vector<Animator*>& work, bool rootPass)
{
    const size_t jobs = FlatSweepJobs(work.size());
    std::vector<uint8_t> plans(work.size());
    FlatSweepData data{work.data(), plans.data(), work.size(), (work.size() + jobs - 1) / jobs, rootPass};
    const unsigned slices = unsigned((work.size() + data.perJob - 1) / data.perJob);
    // Nothing between the two groups runs a script or touches a record:
    // the plans still hold when the steps run.
    JobGroupID fence;
    ScheduleJobForEachWithFence(fence, &FlatPlanJob, &data, slices);
    WaitForJobGroupAndClear(fence);
    for (const uint8_t plan : plans)
    {
        if (FlatPlanKindOf(plan) == kFlatGeneric)
            return false;
        // One evaluated by its graph fires its events and state messages
        // (scripts) before the passes; a root under another animator's
        // reads that one's root in its pass. Either would see the others'
        // roots written early: the passes stay the main thread's.
        if (FlatPlanKindOf(plan) == kFlatNothing || (plan & kFlatUnderAnimator))
            data.rootPass = false;
    }
    ScheduleJobForEachWithFence(fence, &FlatSweepJob, &data, slices);
    WaitForJobGroupAndClear(fence);
    ++gFlatSweepCount;
    gFlatRootPassCount += data.rootPass ? 1 : 0;
    return true;
}

size_t SetAnimatorFlatAnimatorsPerJob(size_t animators)
{
    const size_t previous = gFlatAnimatorsPerJob;
    gFlatAnimatorsPerJob = animators;
    return previous;
}

uint64_t GetAnimatorFlatSweepCount()
{
    return gFlatSweepCount;
}

uint64_t GetAnimatorFlatRootPassCount()
{
    return gFlatRootPassCount;
}

void Animator::ComputeFastMotion()
{
    m_FastMotionPending = false;
    const AnimatorFastRecord* record = m_FastRecord;
    MotionOutput* motion = m_AvatarState.output ? m_AvatarState.output->m_MotionOutput : nullptr;
    if (!record || !motion)
        return;
    // As the mixers give it: one input at weight 1 straight through, more
    // blended by weight through one temporary block.
    ResetMotionOutput(*motion);
    int weighted = 0;
    int only = 0;
    for (int k = 0; k < 2; ++k)
        if (record->present[k] && record->weights[k] > 0.0f && weighted++ == 0)
            only = k;
    if (weighted == 1 && record->weights[only] == 1.0f)
        FastClipMotion(*record, record->states[record->slots[only].state], record->slots[only], *motion);
    else if (weighted > 0)
    {
        HumanPoseMask full;
        HumanPoseMaskFull(full);
        ClearMotionOutputAccumulator(*motion);
        MotionOutput part;
        ResetMotionOutput(part);
        float sum = 0.0f;
        for (int k = 0; k < 2; ++k)
        {
            const float w = record->weights[k];
            if (!record->present[k] || !(w > 0.0f))
                continue;
            sum += w;
            FastClipMotion(*record, record->states[record->slots[k].state], record->slots[k], part);
            MotionOutputBlendAdd(*motion, part, w, true, false, full);
        }
        MotionOutputBlendEnd(*motion, true, false, full, sum);
    }
    motion->deltaTime = record->motionStep;
    const AnimatorRootMotionResults results = ComputeAnimatorRootMotionResults(
        record->motionRotation, record->motionScale, 1.0f, motion->deltaTime, record->motionPace * motion->velocity,
        record->motionPace * motion->angularVelocity);
    m_DeltaPosition = Vector3f(results.deltaPosition.x, results.deltaPosition.y, results.deltaPosition.z);
    m_DeltaRotation =
        Quaternionf(results.deltaRotation.x, results.deltaRotation.y, results.deltaRotation.z, results.deltaRotation.w);
    m_Velocity = Vector3f(results.velocity.x, results.velocity.y, results.velocity.z);
    m_AngularVelocity = Vector3f(results.angularVelocity.x, results.angularVelocity.y, results.angularVelocity.z);
}

void Animator::PrefetchFastRecord(const Animator* animator)
{
    const AnimatorFastRecord* record = animator->m_FastRecord;
    if (!record)
        return;
    __builtin_prefetch(record);
    __builtin_prefetch(reinterpret_cast<const char*>(record) + 64);
    __builtin_prefetch(reinterpret_cast<const char*>(record) + 128);
    __builtin_prefetch(record->memory);
    __builtin_prefetch(record->parameters);
    __builtin_prefetch(record->states);
}

size_t Animator::FastRecordValueCount() const
{
    return m_FastRecord ? m_FastRecord->valueCount : 0;
}

void Animator::FastStep(float deltaTime)
{
    AnimatorFastRecord& record = *m_FastRecord;
    const StateMachineConstant& machine = *record.machine;
    StateMachineMemory& memory = *record.memory;
    StateMachineOutput& output = *record.machineOutput;
    StateMachineWorkspace& workspace = *record.workspace;
    ControllerWorkspace& scratch = *record.scratch;
    ValueArray* values = record.parameters;
    const ValueArrayConstant* valueConstant = record.parameterConstant;

    const uint32_t bools = values ? values->m_BoolCount : 0;
    if (scratch.m_TriggerConsumed)
        std::memset(scratch.m_TriggerConsumed, 0, bools);
    scratch.m_IKOnFeet = false;
    scratch.m_MotionSetWeights[0] = 1.0f;
    workspace.m_ValueConstant = valueConstant;
    workspace.m_TriggerConsumed = scratch.m_TriggerConsumed;
    workspace.m_TriggerConsumedCount = bools;

    StateMachineInput input;
    input.m_DeltaTime = deltaTime;
    input.m_Speed = record.requests->m_Speed;
    input.m_Values = values;
    input.m_MotionSetTimingWeightArray = scratch.m_MotionSetWeights;
    input.m_GotoStateRequest = &record.requests->m_GotoStateRequests[0];
    input.m_FirstEval = int32_t(record.runtime->m_FirstEval);

    output.m_Interrupted = false;
    output.m_CurrentStateMessageMask = 128;
    output.m_NextStateMessageMask = 128;
    const float timeStep = input.m_Speed * input.m_DeltaTime;
    // The promotion of the next state's nodes is the slots' move below.
    memory.m_RuntimeFlag = false;
    const float oldCurrentTime = memory.m_CurrentStatePreviousTime;
    FastSlot current;
    FastEvaluateState(record, memory.m_CurrentStateIndex, kCurrentState, deltaTime, input.m_Speed,
                      output.m_CurrentStateMessageMask, current);
    const StateConstant& currentState = *record.states[memory.m_CurrentStateIndex].constant;
    output.m_IKOnFeet = currentState.m_IKOnFeet;
    memory.m_MotionSetAutoWeightArray[0] = 1.0f;
    record.slots[0] = current;
    record.present[0] = true;
    record.present[1] = false;
    record.weights[0] = 1.0f;

    const TransitionConstant* active = GetActiveTransition(machine, memory);
    TransitionResult result;
    bool fired = false;
    // Without interruptions only a state at rest looks for a transition:
    // the any-state list, then the current state's.
    if (!active)
    {
        for (int pass = 0; pass < 2 && !fired; ++pass)
        {
            ExitTimeWindow window;
            window.m_Values = values;
            window.m_CurrentTime = memory.m_CurrentStatePreviousTime;
            window.m_PreviousTime = oldCurrentTime;
            const OffsetPtr<TransitionConstant>* list = pass == 0 ? machine.m_AnyStateTransitionConstantArray.Get()
                                                                  : currentState.m_TransitionConstantArray.Get();
            const uint32_t count =
                pass == 0 ? machine.m_AnyStateTransitionConstantCount : currentState.m_TransitionConstantCount;
            const int32_t sourceIndex = pass == 0 ? -1 : int32_t(memory.m_CurrentStateIndex);
            fired = list && EvaluateTransitionList(list, count, window, result, valueConstant, machine, input, output,
                                                   memory, workspace, sourceIndex);
        }
    }

    if (memory.m_InTransition)
    {
        const bool fixed = memory.m_FixedTransition || (active && active->m_HasFixedDuration);
        const float currentDuration = memory.m_CurrentStateDuration;
        const float step =
            fired ? 0.0f : timeStep / (fixed ? 1.0f : (currentDuration == 0.0f ? 1.0f : currentDuration));
        const float overshoot = fired ? result.m_Overshoot : 0.0f;
        const float scale = fixed ? (std::isinf(currentDuration) ? 1.0f : currentDuration) : 1.0f;
        memory.m_TransitionTime +=
            memory.m_TransitionDuration == 0.0f ? 1.0f : (scale * overshoot + step) / memory.m_TransitionDuration;
        const float blend = std::clamp(memory.m_TransitionTime, 0.0f, 1.0f);
        FastSlot next;
        FastEvaluateState(record, memory.m_NextStateIndex, kNextState, deltaTime, input.m_Speed,
                          output.m_NextStateMessageMask, next);
        output.m_IKOnFeet = output.m_IKOnFeet || record.states[memory.m_NextStateIndex].constant->m_IKOnFeet;
        record.slots[1] = next;
        record.present[1] = true;
        record.weights[0] = 1.0f - blend;
        record.weights[1] = blend;
        if (memory.m_TransitionTime >= 1.0f)
        {
            memory.m_ExitStateIndex = memory.m_CurrentStateIndex;
            memory.m_ExitStateDuration = memory.m_CurrentStateDuration;
            output.m_CurrentStateMessageMask = 26;
            memory.m_TransitionTime = 0.0f;
            memory.m_CurrentStateIndex = memory.m_NextStateIndex;
            memory.m_TransitionIndex = -1;
            memory.m_TransitionSourceStateIndex = -1;
            memory.m_CurrentStatePreviousTime = memory.m_NextStatePreviousTime;
            memory.m_TransitionOffset = 0.0f;
            memory.m_CurrentStateDuration = memory.m_NextStateDuration;
            memory.m_CurrentStateSpeedModifier = memory.m_NextStateSpeedModifier;
            memory.m_InInterruptedTransition = false;
            memory.m_InTransition = false;
            memory.m_InDynamicTransition = false;
            memory.m_RuntimeFlag = true;
        }
    }
    scratch.m_IKOnFeet = scratch.m_IKOnFeet || output.m_IKOnFeet;

    // Consumed triggers clear once the machine has seen them.
    if (values && scratch.m_TriggerConsumed)
        for (uint32_t i = 0; i < bools; ++i)
            if (scratch.m_TriggerConsumed[i])
                values->m_BoolValues[i] = false;

    AnimatorControllerPlayable::DeferredStateSlots& slots = record.playable->TakeOverStateNodes();
    for (int k = 0; k < 2; ++k)
    {
        slots.present[k] = record.present[k];
        slots.clips[k] = record.present[k] ? record.states[record.slots[k].state].clip : nullptr;
        slots.weights[k] = record.weights[k];
    }
    record.stepped = true;
}

void Animator::FastEvaluateJob(Animator* animator)
{
    Animator& self = *animator;
    AnimatorFastRecord& record = *self.m_FastRecord;
    AnimatorAvatarState& state = self.m_AvatarState;
    self.m_FastMotionPending = false;
    self.m_DeltaPosition = Vector3f(0.0f, 0.0f, 0.0f);
    self.m_DeltaRotation = Quaternionf::identity();
    self.m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    self.m_AngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    state.input->m_IKOnFeet = record.scratch->m_IKOnFeet;
    if (record.motion && state.memory)
    {
        // The root as the evaluation sees it; the root motion pass then
        // takes the root from the transform, so the workspace root is not
        // moved on here.
        const float4 q = state.memory->m_AvatarX.q;
        const float m = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        record.motionRotation = m > 0.0f ? float4{q.x / m, q.y / m, q.z / m, q.w / m} : float4{0.0f, 0.0f, 0.0f, 1.0f};
        record.motionScale = state.memory->m_AvatarX.s;
        record.motionStep = state.input->m_DeltaTime;
        record.motionPace = std::fabs(self.m_Speed);
        record.motionTargetIndex = std::max(state.input->m_TargetIndex, 0);
        record.motionTargetTime = state.input->m_TargetNormalizedTime;
        self.m_FastMotionPending = true;
    }
    const AnimatorEvaluationContext& context = self.m_EvaluationContext;
    PlayableOutput output;
    output.m_ValueArray = state.output->m_ValueArray ? state.output->m_ValueArray : self.m_ControllerState.values;
    output.m_ValueArrayMask = EvaluationMaskFor(state, *context.m_ValueConstant);
    if (!output.m_ValueArray || !output.m_ValueArrayMask)
        return;
    ValueArray& values = *output.m_ValueArray;
    ValueArrayMask& mask = *output.m_ValueArrayMask;
    ClipOutput* sampled = record.ownOutput ? record.ownOutput : context.m_SharedClipOutput;
    // The layer's mixer: one input at weight 1 plays straight through,
    // more blend by weight, none leaves nothing written. Straight through,
    // the clip writes every value and mask entry (the defaults where it has
    // no curve): neither the clear before nor the fill of unwritten values
    // after changes anything.
    int weighted = 0;
    int only = 0;
    for (int k = 0; k < 2; ++k)
        if (record.present[k] && record.weights[k] > 0.0f && weighted++ == 0)
            only = k;
    const bool straight = weighted == 1 && record.weights[only] == 1.0f;
    if (!straight)
        SetValueArrayMask(mask, false);
    if (straight)
        FastEvaluateClip(record.states[record.slots[only].state], record.slots[only], context, *sampled, values, mask);
    else if (weighted > 0)
    {
        PlayableOutput& temporary = *record.temporary;
        for (int k = 0; k < 2; ++k)
        {
            const float w = record.weights[k];
            if (!record.present[k] || !(w > 0.0f))
                continue;
            FastEvaluateClip(record.states[record.slots[k].state], record.slots[k], context, *sampled,
                             *temporary.m_ValueArray, *temporary.m_ValueArrayMask);
            ValueArrayAccumulate(values, *record.sums, mask, *temporary.m_ValueArray, *temporary.m_ValueArrayMask, w);
        }
        ValueArrayFinishBlend(values, mask, *record.sums, context.m_DefaultValues);
        FillUnwrittenFromDefaults(context, output);
    }

    // Curve-driven parameters take the values the curves wrote.
    const ControllerBindingConstant* binding = record.controllerSet;
    if (binding && binding->values && binding->parameterMapping && record.parameterConstant && record.parameters &&
        binding->parameterCount == record.parameterConstant->m_Count)
        CopyValuesByDestinationMap(*binding->values, values, *record.parameterConstant, *record.parameters,
                                   binding->parameterMapping);
    const uint32_t raw = std::min(record.rawRotationCount, values.m_QuaternionCount);
    for (uint32_t i = 0; i < raw; ++i)
        record.rawRotations[i] = values.m_QuaternionValues[i];
    if (straight)
    {
        for (uint32_t i = 0; i < values.m_QuaternionCount; ++i)
            if (mask.m_QuaternionValues[i])
                values.m_QuaternionValues[i] = NormalizeQuaternionFast(values.m_QuaternionValues[i]);
        return;
    }
    AnimationPlayableEvaluationInput input;
    input.m_DeltaTime = state.input->m_DeltaTime;
    input.m_VelocityGiven = true;
    FinishOutput(context, input, output);
}
