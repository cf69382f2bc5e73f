/*
 * Keeps one controller's per-instance records and the mixer graph below them in step. A controller
 * change frees the old records, makes new ones from the controller's constant and then rebuilds
 * the graph, which reads that same constant. Each frame PrepareFrame either steps the state
 * machines through UpdateStateMachines or parks the step for the owner to take; the step writes
 * layer weights into the layer mixer, and Evaluate later copies curve-written values back into the
 * parameters. A generation counter, bumped by every release and graph build, tells a running step
 * that a script has pulled its records away. The runtime state may also be replaced by a single
 * compacted block from another allocator, and a nonzero m_CompactedSize decides how it is freed.
 */
#include "Runtime/Animator/Playables/AnimatorControllerPlayable.h"

#include "Runtime/Objects/Object.h"

#include "Runtime/Animation/Binding/ControllerBindingSet.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animator/BlobCopy.h"
#include "Runtime/Animator/Controller/ControllerConstant.h"
#include "Runtime/Animator/Controller/RuntimeAnimatorController.h"
#include "Runtime/Animator/Evaluation/ValueArrayOperations.h"
#include "Runtime/Animator/Playables/AnimationLayerMixerPlayable.h"
#include "Runtime/Animator/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animator/Playables/AnimationStatePlayableAllocator.h"
#include "Runtime/Animator/StateMachine/ControllerRecords.h"
#include "Runtime/Animator/StateMachine/StateMachineEvaluation.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"

#include <algorithm>
#include <cstring>

using namespace animator;

namespace
{
// The assert mode of the log: programmer errors that the controller's
// validation on awake should have kept out.
constexpr int kControllerPlayableAssertMode = 2;

void ControllerPlayableAssert(const char* message)
{
    DebugStringToFile(message, 0, __FILE__, __LINE__, kControllerPlayableAssertMode);
}

// Triggers are stored as bools (SetTrigger is SetBool with true), so this count also sizes the
// consumed-trigger flags that a step clears and walks. Without a value array it is 0 and those
// loops do nothing.
uint32_t ControllerPlayableBoolCount(const ControllerMemory& memory)
{
    const ValueArray* values = memory.m_Values.Get();
    return values ? values->m_BoolCount : 0;
}

// Null covers an index past the machine count, a missing table and an empty entry, so callers need
// one test.
StateMachineMemory* ControllerPlayableMachineMemory(const ControllerMemory& memory, uint32_t machine)
{
    if (machine >= memory.m_StateMachineCount || !memory.m_StateMachineMemory.Get())
        return nullptr;
    return memory.m_StateMachineMemory[machine].Get();
}

// Disconnects the input, then releases and destroys what hung there.
void ControllerPlayableDropInput(AnimationPlayable& playable, int index)
{
    // The pointer is read before the disconnect, since the slot no longer leads to the subtree
    // afterwards. An empty slot is still disconnected, but there is nothing to release.
    AnimationPlayable* input = playable.GetAnimationInput(index);
    playable.DisconnectInput(index);
    if (!input)
        return;
    input->ReleaseRecursive();
    input->DestroyRecursive(playable.GetAllocator());
}
} // namespace

// The node allocator is bound to this playable's own allocator, the same one BuildControllerGraph
// uses, so state nodes and layer mixers can be destroyed through one allocator.
AnimatorControllerPlayable::AnimatorControllerPlayable()
    : m_BehaviourInstances(kMemDynamicArray), m_BehaviourSender(this), m_NodeAllocator(GetAllocator())
{
}

AnimatorControllerPlayable::AnimatorControllerPlayable(ScriptingObjectPtr managed)
    : AnimationPlayable(managed), m_BehaviourInstances(kMemDynamicArray), m_BehaviourSender(this),
      m_NodeAllocator(GetAllocator())
{
}

AnimatorControllerPlayable::~AnimatorControllerPlayable()
{
    // A playable destroyed without Release still returns its records (its
    // graph nodes went with DestroyRecursive).
    FreeRuntimeState();
    // If Destroy ran first, it already nulled the table and its count, so this second call has no
    // entries to walk.
    FreeMotionSetMixers();
    m_BehaviourInstances.clear_dealloc();
}

// --- Controller and memory --------------------------------------------------

void AnimatorControllerPlayable::SetAnimatorController(RuntimeAnimatorController* controller)
{
    // Compares the pointer alone. A controller whose constant was replaced behind the same pointer
    // is picked up by CheckControllerConstant instead.
    if (controller == m_Controller)
        return;
    m_Controller = controller;
    RebuildControllerMemory();
}

void AnimatorControllerPlayable::SwapAnimatorController(RuntimeAnimatorController* controller)
{
    // The graph is rebuilt from the constant already held, so parameters and state machine memory
    // carry over. That suits a controller sharing the constant; with a different one, the next
    // CheckControllerConstant rebuilds the records as well.
    m_Controller = controller;
    BuildControllerGraph();
}

void AnimatorControllerPlayable::RebuildControllerMemory()
{
    // Old records go first because freeing them also empties the record blob, which the new ones
    // are about to be made in.
    ReleaseControllerMemory();
    if (m_Controller)
    {
        m_ControllerConstant = m_Controller->GetControllerConstant();
        if (m_ControllerConstant)
        {
            AnimationAllocator& allocator = m_RecordBlob;
            // The order of these three creations puts them next to each other in the blob, which
            // PrefetchForWalk counts on when it fetches from the goto requests onwards.
            m_GotoRequests = CreateControllerInput(*m_ControllerConstant, allocator);
            m_RuntimeState = CreateControllerMemory(*m_ControllerConstant, allocator);
            m_Scratch = CreateControllerWorkspace(*m_ControllerConstant, allocator);
            m_CompactedSize = 0;
            // The three records exist together or not at all. Releasing also nulls the constant,
            // so the graph build below then just drops the old inputs and leaves the playable
            // without a graph.
            if (!m_GotoRequests || !m_RuntimeState || !m_Scratch)
            {
                ErrorString("Out of memory for the animator controller's runtime state.");
                ReleaseControllerMemory();
            }
        }
    }
    BuildControllerGraph();
}

void AnimatorControllerPlayable::FreeRuntimeState()
{
    AnimationAllocator& allocator = m_RecordBlob;
    DestroyControllerInput(m_GotoRequests, allocator);
    // A compacted state is one flat block and goes back whole to the allocator it came from.
    // Otherwise it was built piece by piece in the record blob and is taken apart there.
    if (m_CompactedSize != 0)
        (m_CompactedAllocator ? *m_CompactedAllocator : allocator).Deallocate(m_RuntimeState);
    else
        DestroyControllerMemory(m_RuntimeState, allocator);
    DestroyControllerWorkspace(m_Scratch, allocator);
    // Must follow the destroy calls above, which still read the records lying in these blocks.
    m_RecordBlob.FreeAllBlocks();
    m_ControllerConstant = nullptr;
    m_GotoRequests = nullptr;
    m_RuntimeState = nullptr;
    m_Scratch = nullptr;
    m_CompactedSize = 0;
    m_CompactedAllocator = nullptr;
}

void AnimatorControllerPlayable::FreeMotionSetMixers()
{
    AnimationAllocator& allocator = GetAllocator();
    if (m_MotionSetMixers)
    {
        // Each state machine has its own array of mixer pointers; those arrays go before the table
        // that holds them.
        for (uint32_t k = 0; k < m_MotionSetMixerCount; ++k)
            allocator.Deallocate(m_MotionSetMixers[k].m_Mixers);
        allocator.Deallocate(m_MotionSetMixers);
    }
    m_MotionSetMixers = nullptr;
    m_MotionSetMixerCount = 0;
}

void AnimatorControllerPlayable::ReleaseControllerMemory()
{
    // Bumped before anything is freed, so a step that is running a script right now finds IsValid
    // false when it returns and touches none of the freed records.
    ++m_Generation;
    FreeRuntimeState();
    // The mixers themselves belong to the graph.
    FreeMotionSetMixers();
}

void AnimatorControllerPlayable::BuildControllerGraph()
{
    ++m_Generation;
    // Slots noted for the previous graph's state nodes mean nothing to the new one, which starts
    // without state nodes.
    m_StateNodesStale = false;
    m_DeferredSlots = DeferredStateSlots();
    for (int i = GetInputCount() - 1; i >= 0; --i)
        if (GetInputSource(i))
            ControllerPlayableDropInput(*this, i);

    const ControllerConstant* constant = m_ControllerConstant;
    if (!m_Controller || !constant)
        return;
    AnimationAllocator& allocator = GetAllocator();
    AnimationLayerMixerPlayable* layerMixer = AnimationPlayable::Create<AnimationLayerMixerPlayable>(allocator);
    if (!layerMixer)
        return;
    // The layer mixer takes over input 0 if that slot survived the drop above, otherwise a port of
    // -1 appends one. GetLayerMixer relies on finding it at input 0.
    ConnectPlayable(layerMixer, this, 0, GetInputCount() > 0 ? 0 : -1);
    SetInputsChangedFlag(false);
    layerMixer->SetInputsChangedFlag(false);

    const uint32_t machines = constant->m_StateMachineCount;
    // After SwapAnimatorController the table still exists and is reused, as the constant and so
    // the machine count are unchanged. After a full rebuild it was freed and is made anew.
    if (!m_MotionSetMixers && machines > 0)
    {
        m_MotionSetMixers = static_cast<MotionSetMixers*>(
            allocator.Allocate(sizeof(MotionSetMixers) * machines, alignof(MotionSetMixers)));
        if (!m_MotionSetMixers)
            return;
        for (uint32_t k = 0; k < machines; ++k)
            new (m_MotionSetMixers + k) MotionSetMixers();
    }
    m_MotionSetMixerCount = m_MotionSetMixers ? machines : 0;
    for (uint32_t k = 0; k < m_MotionSetMixerCount; ++k)
    {
        MotionSetMixers& entry = m_MotionSetMixers[k];
        allocator.Deallocate(entry.m_Mixers);
        // Entries of a reused table point at mixers that were destroyed with the old graph, so
        // each is reset before it is filled again. A machine without motion sets, or one whose
        // array could not be allocated, keeps a count of 0.
        entry = MotionSetMixers();
        const StateMachineConstant* machine = constant->m_StateMachineArray[k].Get();
        const uint32_t sets = machine ? machine->m_MotionSetCount : 0;
        if (sets == 0)
            continue;
        entry.m_Mixers = static_cast<StatePlayable**>(allocator.Allocate(sizeof(StatePlayable*) * sets, 8));
        if (!entry.m_Mixers)
            continue;
        entry.m_Count = sets;
        for (uint32_t m = 0; m < sets; ++m)
            entry.m_Mixers[m] = nullptr;
    }

    for (uint32_t i = 0; i < constant->m_LayerCount; ++i)
    {
        AnimationMixerPlayable* mixer = AnimationPlayable::Create<AnimationMixerPlayable>(allocator);
        if (!mixer)
            return;
        // Appending in layer order makes input i of the layer mixer belong to layer i. A layer
        // that fails the check further down is therefore still connected first, so later layers
        // keep their index.
        ConnectPlayable(mixer, layerMixer, 0, -1);
        // Two empty slots per layer for the state playables. RestoreControllerMemory and
        // DropStaleStateNodes both work on exactly inputs 0 and 1.
        mixer->AddInput(nullptr, 1.0f);
        mixer->AddInput(nullptr, 1.0f);
        mixer->SetInputsChangedFlag(false);
        const LayerConstant* layer = constant->m_LayerArray[i].Get();
        // A null layer gets the largest index, which fails the range check below. That check tests
        // k before it uses k to read the table.
        const uint32_t k = layer ? layer->m_StateMachineIndex : ~0u;
        const uint32_t m = layer ? layer->m_StateMachineMotionSetIndex : ~0u;
        // Checked on awake; a constant that slipped through gets a layer
        // that mixes nothing rather than a write past the arrays.
        if (k >= m_MotionSetMixerCount || m >= m_MotionSetMixers[k].m_Count)
        {
            ControllerPlayableAssert(Format("Layer %u names state machine %u, motion set %u, which the controller "
                                            "does not have.",
                                            i, k, m)
                                         .c_str());
            continue;
        }
        m_MotionSetMixers[k].m_Mixers[m] = mixer;
    }
}

void AnimatorControllerPlayable::CheckControllerConstant()
{
    // Compares identity, not content: any new constant object discards the parameter values and
    // state machine memory along with the graph. Callers must reread m_RuntimeState afterwards.
    if (m_Controller && m_Controller->GetControllerConstant() != m_ControllerConstant)
        RebuildControllerMemory();
}

void AnimatorControllerPlayable::CompactControllerMemory(AnimationAllocator& allocator)
{
    // A state that is already compacted stays where it is, even if another allocator is passed in.
    if (!m_RuntimeState || m_CompactedSize != 0)
        return;
    size_t size = 0;
    ControllerMemory* block = CopyBlob(*m_RuntimeState, allocator, &size);
    if (!block)
        return;
    // The old state is destroyed after the copy succeeded, so a failed allocation leaves the
    // running state as it was.
    DestroyControllerMemory(m_RuntimeState, m_RecordBlob);
    m_RuntimeState = block;
    m_CompactedSize = size;
    // Kept by pointer, so this allocator has to outlive the block or the next call that frees the
    // state.
    m_CompactedAllocator = &allocator;
}

void AnimatorControllerPlayable::RestoreControllerMemory(const ControllerMemory& source, AnimationAllocator& allocator)
{
    if (!m_RuntimeState || !m_ControllerConstant)
        return;
    // A state of another controller would be read with the wrong counts.
    if (source.m_StateMachineCount != m_ControllerConstant->m_StateMachineCount ||
        source.m_LayerCount != m_ControllerConstant->m_LayerCount)
    {
        ControllerPlayableAssert("The recorded controller state does not fit the controller.");
        return;
    }
    BlobWrite::container blob(kMemTempAlloc);
    // The source is flattened into temporary memory before the current state is freed or
    // overwritten below.
    WriteBlockBlob(source, blob);
    // m_CompactedSize acts as the capacity of the block. With 4096 bytes held, a 4000 byte blob is
    // copied in place and the size stays 4096, while a 5000 byte blob gets a new block. A state
    // that still lives in the record blob is replaced in either case.
    if (m_CompactedSize == 0 || blob.size() > m_CompactedSize)
    {
        void* memory = allocator.Allocate(blob.size(), 16);
        // Nothing has been freed yet, so when memory runs out the current state stays in use and
        // is not frozen.
        if (!memory)
            return;
        if (m_CompactedSize != 0)
            (m_CompactedAllocator ? *m_CompactedAllocator : GetAllocator()).Deallocate(m_RuntimeState);
        else
            DestroyControllerMemory(m_RuntimeState, m_RecordBlob);
        m_RuntimeState = static_cast<ControllerMemory*>(memory);
        m_CompactedSize = blob.size();
        m_CompactedAllocator = &allocator;
    }
    std::memcpy(static_cast<void*>(m_RuntimeState), blob.data(), blob.size());
    // From here PrepareFrame returns before stepping, so recorded states are not advanced by the
    // frame's time.
    m_RuntimeState->m_InPlayback = true;

    // The evaluation rebuilds the state playables from the restored state.
    for (uint32_t k = 0; k < m_MotionSetMixerCount; ++k)
        for (uint32_t m = 0; m < m_MotionSetMixers[k].m_Count; ++m)
        {
            AnimationPlayable* mixer = static_cast<AnimationPlayable*>(m_MotionSetMixers[k].m_Mixers[m]);
            if (!mixer || mixer->GetInputCount() != 2)
                continue;
            for (int input = 1; input >= 0; --input)
                if (mixer->GetInputSource(input))
                {
                    ControllerPlayableDropInput(*mixer, input);
                    // Dropping a state node during playback is not to count as a change of the
                    // graph, so the mark is cleared after each drop.
                    mixer->SetInputsChangedFlag(false);
                }
        }
}

void AnimatorControllerPlayable::AdvanceActivationStage()
{
    // Moves stage 1 to 2 and leaves 0 and 2 alone. Stage 0 lasts until PrepareFrame sees a frame
    // with a nonzero step and sets 1.
    if (m_Controller && m_RuntimeState && m_RuntimeState->m_FirstEval == 1)
        m_RuntimeState->m_FirstEval = 2;
}

int32_t AnimatorControllerPlayable::GetActivationStage() const
{
    return m_RuntimeState ? int32_t(m_RuntimeState->m_FirstEval) : 0;
}

bool AnimatorControllerPlayable::IsFrozen() const
{
    return m_RuntimeState && m_RuntimeState->m_InPlayback;
}

int32_t AnimatorControllerPlayable::GetLayerCount() const
{
    return m_RuntimeState && m_ControllerConstant ? int32_t(m_ControllerConstant->m_LayerCount) : 0;
}

AnimationLayerMixerPlayable* AnimatorControllerPlayable::GetLayerMixer() const
{
    // Without a constant no layer mixer was built, and the cast below would have nothing to stand
    // on.
    if (!m_ControllerConstant)
        return nullptr;
    return static_cast<AnimationLayerMixerPlayable*>(GetAnimationInput(0));
}

AnimationPlayable* AnimatorControllerPlayable::GetLayerPlayable(int32_t layer) const
{
    AnimationLayerMixerPlayable* layerMixer = GetLayerMixer();
    return layerMixer ? layerMixer->GetAnimationInput(layer) : nullptr;
}

// --- Behaviours ---------------------------------------------------------------

const StateMachineBehaviourVectorDescription* AnimatorControllerPlayable::GetBehaviourTable() const
{
    return m_Controller ? &m_Controller->GetBehaviourVectorDescription() : nullptr;
}

bool AnimatorControllerPlayable::IsValid() const
{
    // The step stores the generation when it begins. If a script then calls SetAnimatorController
    // at generation 5, the release makes it 6 and the graph build 7, so the comparison with 5
    // fails and the step ends.
    return IsInitialized() && m_Generation == m_EvaluatingGeneration;
}

void AnimatorControllerPlayable::SendStateMachineMessage(uint32_t fullPathID, int32_t layerIndex, int32_t mask)
{
    m_BehaviourSender.SendStateMachineMessage(fullPathID, layerIndex, mask);
}

void AnimatorControllerPlayable::CreateBehaviours(Object* animator)
{
    CreateStateMachineBehaviours(m_Controller, animator, this, m_BehaviourInstances, m_BehaviourSender);
    AnimationPlayable::CreateBehaviours(animator);
}

void AnimatorControllerPlayable::DestroyBehaviours()
{
    DestroyStateMachineBehaviours(m_BehaviourInstances, m_BehaviourSender);
    AnimationPlayable::DestroyBehaviours();
}

int32_t AnimatorControllerPlayable::GetBehaviour(ScriptingClassPtr klass) const
{
    return FindStateMachineBehaviour(m_BehaviourInstances, klass, m_BehaviourSender.GetInvoker());
}

StateMachineBehaviourInstances AnimatorControllerPlayable::GetBehaviours(ScriptingClassPtr klass) const
{
    return FindStateMachineBehaviours(m_BehaviourInstances, klass, m_BehaviourSender.GetInvoker());
}

// --- Frame --------------------------------------------------------------------

void AnimatorControllerPlayable::UpdateStateMachines(float deltaTime)
{
    // The constant the records were made from; a newer one waits for
    // CheckControllerConstant.
    if (!m_Controller || !m_Controller->GetControllerConstant() || !m_RuntimeState || !m_Scratch || !m_GotoRequests)
        return;
    DropStaleStateNodes();
    // State machine messages run scripts: an object destroyed there (the
    // animator with this playable) waits until the step is over.
    struct DeferDestruction
    {
        // Read before the constructor body sets the flag, so a step nested inside another restores
        // the outer step's setting rather than switching it off.
        bool previous = GetDisableImmediateDestruction();
        DeferDestruction() { SetDisableImmediateDestruction(true); }
        ~DeferDestruction() { SetDisableImmediateDestruction(previous); }
    } defer;
    const ControllerConstant& constant = *m_ControllerConstant;
    ControllerWorkspace& scratch = *m_Scratch;
    ControllerMemory& state = *m_RuntimeState;
    ValueArray* values = state.m_Values.Get();

    const uint32_t bools = ControllerPlayableBoolCount(state);
    if (scratch.m_TriggerConsumed)
        std::memset(scratch.m_TriggerConsumed, 0, bools);
    scratch.m_IKOnFeet = false;

    // Clips by position, and the override table, as they resolve now. The
    // same IDs resolved to clips last time name the same clips while no
    // clip has been destroyed since.
    const AnimationClipVector& references = m_Controller->GetAnimationClips();
    const uint32_t destroyed = AnimationClip::GetDestroyedClipCount();
    // A table with even one unresolved clip is not reused, so a clip that becomes available later
    // is found on the next update. The destroyed count guards the cached raw pointers: once any
    // clip is destroyed, all are resolved again.
    bool resolved =
        m_ClipsAllResolved && m_ClipsResolvedAtDestroyedCount == destroyed && m_ClipIDs.size() == references.size();
    for (size_t i = 0; resolved && i < references.size(); ++i)
        resolved = m_ClipIDs[i] == references[i].GetInstanceID();
    if (!resolved)
    {
        m_Clips.resize(references.size());
        m_ClipIDs.resize(references.size());
        m_ClipsAllResolved = true;
        for (size_t i = 0; i < references.size(); ++i)
        {
            m_Clips[i] = ResolveAnimationClip(references[i]);
            m_ClipIDs[i] = references[i].GetInstanceID();
            m_ClipsAllResolved = m_ClipsAllResolved && m_Clips[i] != nullptr;
        }
        m_ClipsResolvedAtDestroyedCount = destroyed;
    }
    // Overrides are gathered again on each update and have no cache check, so a changed pair takes
    // effect at the next step. The original is kept as an ID, the override as the reference
    // itself.
    m_ClipOverrides.clear();
    if (const AnimationClipOverrideVector* overrides = m_Controller->GetClipOverrides())
        for (const AnimationClipOverride& pair : *overrides)
            m_ClipOverrides.push_back({pair.m_OriginalClip.GetInstanceID(), pair.m_OverrideClip});

    // The weight array in the scratch is shared by all machines, so the largest motion set count
    // among them bounds its use.
    uint32_t motionSetWeightCount = 0;
    for (uint32_t k = 0; k < constant.m_StateMachineCount; ++k)
        if (const StateMachineConstant* machine = constant.m_StateMachineArray[k].Get())
            motionSetWeightCount = std::max(motionSetWeightCount, machine->m_MotionSetCount);

    m_EvaluatingGeneration = m_Generation;
    const float* layerWeights = state.m_LayerWeights.Get();
    for (uint32_t k = 0; k < constant.m_StateMachineCount && k < scratch.m_StateMachineCount; ++k)
    {
        const StateMachineConstant* machine = constant.m_StateMachineArray[k].Get();
        StateMachineMemory* memory = ControllerPlayableMachineMemory(state, k);
        StateMachineOutput* output = scratch.m_StateMachineOutputs[k];
        StateMachineWorkspace* workspace = scratch.m_StateMachineWorkspaces[k];
        if (!machine || !memory || !output || !workspace)
            continue;

        // Stays null when no layer plays motion set 0 of this machine; the owner layer is then
        // reported as 0.
        GotoStateRequest* request = nullptr;
        int32_t ownerLayer = 0;
        // Reset for each machine, since the previous one left its weights in the shared array. Set
        // 0 counts fully for timing and the others not at all until a layer says so.
        for (uint32_t m = 0; m < machine->m_MotionSetCount && m < motionSetWeightCount; ++m)
            scratch.m_MotionSetWeights[m] = m == 0 ? 1.0f : 0.0f;
        for (uint32_t j = 0; j < constant.m_LayerCount; ++j)
        {
            const LayerConstant* layer = constant.m_LayerArray[j].Get();
            if (!layer || layer->m_StateMachineIndex != k)
                continue;
            const uint32_t m = layer->m_StateMachineMotionSetIndex;
            if (m >= machine->m_MotionSetCount || m >= motionSetWeightCount)
            {
                ControllerPlayableAssert(
                    Format("Layer %u names motion set %u of a state machine with %u.", j, m, machine->m_MotionSetCount)
                        .c_str());
                continue;
            }
            // The layer on motion set 0 owns the machine: its goto request drives it and its index
            // goes with the messages. Layers on other sets only influence timing. With layer 0 on
            // set 0 and layer 2 on set 1 of the same machine, weight 0.5 and timing enabled, the
            // weights become 1.0 and 0.5; with timing disabled, 1.0 and 0.0.
            if (m == 0)
            {
                request = &m_GotoRequests->m_GotoStateRequests[j];
                ownerLayer = int32_t(j);
            }
            else
                scratch.m_MotionSetWeights[m] = layer->m_SyncedLayerAffectsTiming ? layerWeights[j] : 0.0f;
        }

        StateMachineInput input;
        input.m_DeltaTime = deltaTime;
        input.m_ClipOverrides = m_ClipOverrides.empty() ? nullptr : m_ClipOverrides.data();
        input.m_ClipOverrideCount = uint32_t(m_ClipOverrides.size());
        input.m_ClipTable = StateMachineClipTable{m_Clips.data(), uint32_t(m_Clips.size())};
        input.m_Speed = m_GotoRequests->m_Speed;
        input.m_Values = values;
        input.m_MotionSetTimingWeightArray = scratch.m_MotionSetWeights;
        input.m_GotoStateRequest = request;
        input.m_FirstEval = int32_t(state.m_FirstEval);
        input.m_LivenessSink = this;
        input.m_LayerIndex = ownerLayer;
        input.m_NodeAllocator = &m_NodeAllocator;

        // Hands the evaluation the layer mixers of this machine, indexed by motion set, so it can
        // connect its state playables there.
        output->m_MotionSetMixers = k < m_MotionSetMixerCount ? m_MotionSetMixers[k].m_Mixers : nullptr;
        workspace->m_ValueConstant = constant.m_Values.Get();
        workspace->m_TriggerConsumed = scratch.m_TriggerConsumed;
        workspace->m_TriggerConsumedCount = bools;

        // A state machine message may destroy this playable (its sender
        // goes with it) or change its controller: every record above may
        // be gone.
        StateMachineBehaviourSender::Watch watch(GetBehaviourSender());
        EvaluateStateMachine(*machine, input, *output, *memory, *workspace);
        // The watch is asked first because IsValid reads members of this playable, which may be
        // gone. The references taken at the top of the step are equally stale then, so the
        // remaining machines, the trigger reset and the layer weights are all skipped.
        if (!watch.IsAlive() || !IsValid())
            return;
        scratch.m_IKOnFeet = scratch.m_IKOnFeet || output->m_IKOnFeet;
    }

    // Consumed triggers clear after every state machine has seen them.
    if (values && scratch.m_TriggerConsumed)
        for (uint32_t i = 0; i < bools; ++i)
            if (scratch.m_TriggerConsumed[i])
                values->m_BoolValues[i] = false;

    AnimationLayerMixerPlayable* layerMixer = GetLayerMixer();
    if (!layerMixer)
        return;
    for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
    {
        const LayerConstant* layer = constant.m_LayerArray[i].Get();
        if (!layer)
            continue;
        // Layer 0 plays at full weight whatever its stored weight is. Others multiply the stored
        // weight by the machine's own weight for the motion set: 0.8 times 0.5 gives 0.4. Without
        // machine memory for the set the result is 0.
        float weight = 1.0f;
        if (i > 0)
        {
            const StateMachineMemory* memory = ControllerPlayableMachineMemory(state, layer->m_StateMachineIndex);
            const uint32_t m = layer->m_StateMachineMotionSetIndex;
            const float autoWeight =
                memory && m < memory->m_MotionSetCount ? memory->m_MotionSetAutoWeightArray[m] : 0.0f;
            weight = layerWeights[i] * autoWeight;
        }
        // A negative weight leaves the previous one.
        layerMixer->SetInputWeight(int32_t(i), weight);
        if (AnimationLayerMixerPlayable::LayerRecord* record = layerMixer->GetLayerRecord(int32_t(i)))
            record->m_Additive = layer->m_LayerBlendingMode == 1;
    }
}

void AnimatorControllerPlayable::PrefetchForWalk() const
{
    AnimationPlayable::PrefetchForWalk();
    // The goto requests, runtime state and scratch sit side by side.
    if (const char* records = reinterpret_cast<const char*>(m_GotoRequests))
        for (int line = 0; line < 6; ++line)
            __builtin_prefetch(records + 64 * line);
    // A prefetch is a hint and does not fault on a bad address, so empty vectors and a null table
    // need no test here.
    __builtin_prefetch(m_Clips.data());
    __builtin_prefetch(m_ClipIDs.data());
    __builtin_prefetch(m_MotionSetMixers);
}

void AnimatorControllerPlayable::PrepareFrame(const DirectorFrameState& frame)
{
    // Requires a built graph as well as records, so a playable whose graph could not be made does
    // not step.
    if (!m_Controller || GetInputCount() < 1 || !GetInputSource(0) || !m_RuntimeState)
        return;
    CheckControllerConstant();
    // The check above may have rebuilt or lost the runtime state, so it is tested a second time.
    if (!m_RuntimeState || m_RuntimeState->m_InPlayback)
        return;
    const float delta = float(frame.currentTime - frame.previousTime);
    if (m_RuntimeState->m_FirstEval == 0 && delta != 0.0f)
        m_RuntimeState->m_FirstEval = 1;
    // Just one step is held: a further walk before TakeDeferredStep replaces the delta instead of
    // adding to it.
    if (m_StepDeferred)
    {
        m_StepPending = true;
        m_PendingDelta = delta;
        return;
    }
    UpdateStateMachines(delta);
}

bool AnimatorControllerPlayable::TakeDeferredStep(float& delta)
{
    // With no step pending, delta is left as the caller had it.
    if (!m_StepPending)
        return false;
    m_StepPending = false;
    delta = m_PendingDelta;
    return true;
}

AnimatorControllerPlayable::DeferredStateSlots& AnimatorControllerPlayable::TakeOverStateNodes()
{
    // Marked stale before the caller has filled the slots; the returned reference stays the place
    // to write until DropStaleStateNodes or a graph build clears it.
    m_StateNodesStale = true;
    return m_DeferredSlots;
}

void AnimatorControllerPlayable::DropStaleStateNodes()
{
    if (!m_StateNodesStale)
        return;
    m_StateNodesStale = false;
    // Copied and cleared first, so the next takeover starts from empty slots. The same two slots
    // are applied to every mixer in the table.
    const DeferredStateSlots slots = m_DeferredSlots;
    m_DeferredSlots = DeferredStateSlots();
    // The graph is made to hold what it would hold had it stepped all along:
    // a node that still plays its slot's clip stays, another one is made for
    // the slot. Neither is a change of the graph's own: the owner would take
    // the inputs-changed marks for a new graph and reset the pose, and the
    // director sees no new playable where the node stayed.
    for (uint32_t k = 0; k < m_MotionSetMixerCount; ++k)
        for (uint32_t m = 0; m < m_MotionSetMixers[k].m_Count; ++m)
        {
            StatePlayable* mixer = m_MotionSetMixers[k].m_Mixers[m];
            if (!mixer)
                continue;
            AnimationPlayable* layer = AnimationStatePlayableAllocator::ToAnimationPlayable(mixer);
            // Disconnecting and connecting below may set this mark, so its earlier value is put
            // back once both inputs are done. A change that was already pending is thus kept.
            const bool marked = layer->GetInputsChangedFlag();
            for (int32_t input = 1; input >= 0; --input)
            {
                AnimationClip* wanted = slots.present[input] ? slots.clips[input] : nullptr;
                StatePlayable* old = mixer->GetInput(input);
                // A state node is reused when it has exactly one input and that input plays the
                // wanted clip. A node blending several clips, or playing another one, is replaced.
                if (old && wanted && old->GetInputCount() == 1 && old->GetInput(0) &&
                    old->GetInput(0)->GetClip() == wanted)
                    continue;
                if (old)
                {
                    m_NodeAllocator.DisconnectPlayableInput(mixer, input);
                    m_NodeAllocator.ReleasePlayableSubtree(old);
                }
                // The step makes the node of a slot without a clip itself.
                if (!wanted || input >= mixer->GetInputCount())
                    continue;
                StatePlayable* state = m_NodeAllocator.CreateMixerPlayable();
                StatePlayable* clip = state ? m_NodeAllocator.CreateClipPlayable(wanted) : nullptr;
                // Covers both failures, as no clip node is tried without a state node. A state
                // node made alone is not yet connected to anything, so it has to be released here.
                if (!clip)
                {
                    if (state)
                        m_NodeAllocator.ReleasePlayableSubtree(state);
                    continue;
                }
                clip->SetPlayState(0);
                m_NodeAllocator.ConnectPlayables(clip, state, -1, -1);
                m_NodeAllocator.ConnectPlayables(state, mixer, -1, input);
                AnimationStatePlayableAllocator::ToAnimationPlayable(state)->SetInputsChangedFlag(false);
            }
            layer->SetInputsChangedFlag(marked);
        }
}

// --- Graph operations -----------------------------------------------------------

void AnimatorControllerPlayable::Release()
{
    // Clearing the controller first makes the rebuild a teardown: the records and mixer table are
    // freed, the inputs dropped, and no new graph is made.
    if (AreBindingsAllocated() && m_Controller)
    {
        m_Controller = nullptr;
        RebuildControllerMemory();
    }
    AnimationPlayable::Release();
}

void AnimatorControllerPlayable::Evaluate(const AnimatorEvaluationContext& context,
                                          const AnimationPlayableEvaluationInput& input,
                                          AnimationPlayableOutput& output)
{
    // The base runs first because the copy at the end reads the values it leaves in the output.
    AnimationPlayable::Evaluate(context, input, output);
    if (!m_Controller || !m_RuntimeState || !m_ControllerConstant || !output.m_ValueArray)
        return;
    const AnimationSetBindings* bindings = m_Controller->GetAnimationSetBindings();
    const ControllerBindingConstant* binding = bindings ? bindings->constant : nullptr;
    const ValueArrayConstant* parameters = m_ControllerConstant->m_Values.Get();
    ValueArray* values = m_RuntimeState->m_Values.Get();
    // The mapping is made per parameter, so it is used only when the binding set and the
    // controller agree on the parameter count.
    if (!binding || !binding->values || !binding->parameterMapping || !parameters || !values ||
        binding->parameterCount != parameters->m_Count)
        return;
    // Curve-driven parameters take the values the curves wrote.
    CopyValuesByDestinationMap(*binding->values, *output.m_ValueArray, *parameters, *values, binding->parameterMapping);
}

void AnimatorControllerPlayable::CollectClips(AnimationClipList& clips)
{
    if (!m_Controller || !m_RuntimeState)
        return;
    // Resolves the references afresh instead of using m_Clips, which holds the result of the last
    // step and may be empty or out of date. Unresolved clips are left out.
    for (const PPtr<AnimationClip>& reference : m_Controller->GetAnimationClips())
        if (AnimationClip* clip = ResolveAnimationClip(reference))
            clips.push_back(clip);
}

void AnimatorControllerPlayable::PrepareEvaluation(const AnimatorEvaluationContext& context,
                                                   AnimationPlayableOutput& output)
{
    AnimationLayerMixerPlayable* layerMixer = GetLayerMixer();
    if (!m_Controller || !layerMixer)
        return;
    SetInputsChangedFlag(false);
    layerMixer->SetInputsChangedFlag(false);
    // A layer with a transform mask writes only the values its mask keeps,
    // by the set's mask of that layer.
    const AnimationSetBindings* bindings = m_Controller->GetAnimationSetBindings();
    const ControllerBindingConstant* set = bindings ? bindings->constant : nullptr;
    for (int i = 0; i < layerMixer->GetInputCount(); ++i)
    {
        AnimationPlayable* layer = layerMixer->GetAnimationInput(i);
        if (!layer)
            continue;
        // A layer with its own buffer prepares into that; one without shares the output passed in.
        AnimationPlayableOutput* buffer = layerMixer->GetLayerOutput(i);
        layer->PrepareEvaluation(context, buffer ? *buffer : output);
        AnimationLayerMixerPlayable::LayerRecord* record = layerMixer->GetLayerRecord(i);
        if (record && m_ControllerConstant && uint32_t(i) < m_ControllerConstant->m_LayerCount)
        {
            const LayerConstant& constant = *m_ControllerConstant->m_LayerArray[uint32_t(i)];
            // Points into the constant, which this playable does not own, so the record has to be
            // prepared again after the constant changes.
            record->m_BodyMask = &constant.m_BodyMask;
            // A missing or empty skeleton mask means no mask: the record then gets null, even if
            // the binding set has a mask for that index.
            const bool masked = !constant.m_SkeletonMask.IsNull() && constant.m_SkeletonMask->m_Count != 0;
            record->m_ValueMask = masked && set && set->layerMasks && uint32_t(i) < set->layerCount
                                      ? set->layerMasks[uint32_t(i)]
                                      : nullptr;
        }
    }
}

void AnimatorControllerPlayable::GatherControllerPlayables(ControllerPlayableList& playables)
{
    // Adds itself before the base adds its own, so this playable precedes them in the list.
    playables.push_back(this);
    AnimationPlayable::GatherControllerPlayables(playables);
}

void AnimatorControllerPlayable::DeallocateBindings()
{
    // A replaced constant is taken in before the base gives up the bindings, so the records and
    // graph match the controller by then.
    CheckControllerConstant();
    AnimationPlayable::DeallocateBindings();
}

void AnimatorControllerPlayable::AddUsers(UserList& users)
{
    if (m_Controller)
        m_Controller->GetUserList().AddUser(users);
    AnimationPlayable::AddUsers(users);
}

void AnimatorControllerPlayable::Destroy(AnimationAllocator& allocator)
{
    // Has to come before the base call, as the table is reached through this object and its
    // allocator.
    FreeMotionSetMixers();
    AnimationPlayable::Destroy(allocator);
}
