/*
 * Advances one state machine by one step: it plays the current state, lets a goto or a transition
 * start, fades the next state in and, once the fade is complete, makes the next state current.
 * What carries over between steps sits in the memory record, while each motion set's mixer holds
 * the matching playables. A finished fade changes the memory at once but its playables only at the
 * start of the following step, with m_RuntimeFlag marking the gap. State evaluation, transition
 * lists and node operations can each end with the graph destroyed, so a liveness test follows them
 * and the step returns without touching a node again.
 */
#include "Runtime/Animator/StateMachine/StateMachineEvaluation.h"

#include "Runtime/Animator/Evaluation/ValueArrayOperations.h"
#include "Runtime/Animator/StateMachine/StateEvaluation.h"
#include "Runtime/Animator/StateMachine/StatePlayables.h"
#include "Runtime/Animator/StateMachine/Transitions.h"
#include "Runtime/Core/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace animator
{

namespace
{
// The transition list that a pass of step 12 walks; a pass left at kStateMachineNoList gets a null
// list and starts nothing.
enum StateMachineListKind
{
    kStateMachineNoList,
    kStateMachineAnyStateList,
    kStateMachineCurrentList,
    kStateMachineNextList,
};

// Without a sink the graph counts as present, so a caller that passes none is never stopped early.
bool StateMachineGraphGone(const StateMachineInput& input)
{
    return input.m_LivenessSink && !input.m_LivenessSink->IsValid();
}

// Tells whether a state playable contributes content. A null playable and one without inputs do
// not, while a negative weight does, since the test is against exactly 0.
bool StateMachineHasWeight(const StatePlayable* playable)
{
    if (!playable)
        return false;
    for (int32_t k = 0; k < playable->GetInputCount(); ++k)
        if (playable->GetInputWeight(k) != 0.0f) // a NaN counts
            return true;
    return false;
}

// Null both when the output has no mixer array and when the set's entry is null, so callers test
// the result before using it.
StatePlayable* StateMachineMixer(const StateMachineOutput& output, uint32_t motionSet)
{
    return output.m_MotionSetMixers ? output.m_MotionSetMixers[motionSet] : nullptr;
}

// Port of input index on a mixer: an existing empty slot, or appended.
int32_t StateMachinePort(const StatePlayable& mixer, int32_t index)
{
    // For role 1, a mixer with two inputs gives port 1 and a mixer with one input gives -1, the
    // append, which then lands at index 1.
    return mixer.GetInputCount() > index ? index : -1;
}

// Builds the state's playable for every motion set and connects it at the
// role's input; false when the graph went away.
bool StateMachineConnectStatePlayables(const StateConstant& state, const StateMachineInput& input,
                                       const StateMachineOutput& output, uint32_t motionSets, int32_t role,
                                       bool replace)
{
    StatePlayableAllocator& allocator = *input.m_NodeAllocator;
    for (uint32_t i = 0; i < motionSets; ++i)
    {
        StatePlayable* mixer = StateMachineMixer(output, i);
        // A mixer with fewer inputs than the role's index is skipped, because appending would put
        // the playable at a lower input: a next state on a mixer without inputs would become input
        // 0.
        if (!mixer || mixer->GetInputCount() < role)
            continue;
        if (StatePlayable* old = mixer->GetInput(role))
        {
            // Without replace only empty slots are filled. The current state is connected this
            // way; the next state passes true, because input 1 may still hold the target of a fade
            // that was just interrupted.
            if (!replace)
                continue;
            // The old subtree is unlinked before it is released, so the mixer does not keep an
            // input to a released node. Either call may take the graph away, hence a test after
            // each.
            allocator.DisconnectPlayableInput(mixer, role);
            if (StateMachineGraphGone(input))
                return false;
            allocator.ReleasePlayableSubtree(old);
            if (StateMachineGraphGone(input))
                return false;
        }
        StatePlayable* playable = CreateStatePlayable(state, input, i, input.m_ClipOverrides, input.m_ClipOverrideCount,
                                                      input.m_ClipTable, allocator);
        if (StateMachineGraphGone(input))
            return false;
        // A null playable leaves the slot empty and the remaining motion sets are still built.
        if (playable)
            allocator.ConnectPlayables(playable, mixer, -1, StateMachinePort(*mixer, role));
        if (StateMachineGraphGone(input))
            return false;
    }
    return true;
}

// Whether the constant and the records fit one another; checked once.
bool StateMachineUsable(const StateMachineConstant& constant, const StateMachineInput& input,
                        const StateMachineMemory& memory, StateMachineWorkspace& workspace)
{
    // m_ConstantCheck is 0 before the check, 1 when usable and 2 when rejected. Keeping the
    // verdict in the workspace makes the costly check run once and the error appear once, not on
    // every step.
    if (workspace.m_ConstantCheck == 0)
    {
        // The motion set counts must agree because the step loops over the constant's count in
        // some places and the memory's in others, indexing the same mixers and auto weights.
        const BlendTreeWorkspaceSet* set = workspace.m_BlendTreeWorkspaceSet;
        const bool usable = IsStateMachineUsable(constant, input.m_ClipTable.m_Count) && set &&
                            set->m_MotionSetCount == constant.m_MotionSetCount &&
                            memory.m_MotionSetCount == constant.m_MotionSetCount && input.m_NodeAllocator &&
                            (!workspace.m_ValueConstant || ValueArrayConstantIndicesFit(*workspace.m_ValueConstant));
        workspace.m_ConstantCheck = usable ? 1 : 2;
        if (!usable)
            ErrorString((std::string("The state machine of layer ") + std::to_string(input.m_LayerIndex) +
                         " names states, selectors, blend tree nodes or clips it does not have, or does not fit its "
                         "records; the layer is not evaluated.")
                            .c_str());
    }
    // A rejected constant returns before the memory's state indices are looked at. Those are
    // compared on each call, and the next index only during a transition.
    if (workspace.m_ConstantCheck != 1)
        return false;
    // Indices that may come back from a copied memory.
    return constant.m_StateConstantCount == 0 ||
           (memory.m_CurrentStateIndex < constant.m_StateConstantCount &&
            (!memory.m_InTransition || memory.m_NextStateIndex < constant.m_StateConstantCount));
}
// SetStateMessages(128) for the current state, then for the next, in one
// walk over the mixers: each role's walk still ends at the first mixer
// without its input. Every mask written is 128, so the weights are not read.
void StateMachineResetStateMessages(const StateMachineMemory& memory, const StateMachineOutput& output)
{
    // Once false, a flag stays false for the remaining mixers. With one input on mixer 0 and two
    // on mixer 1, next drops at mixer 0 and input 1 of mixer 1 is not reset, just as
    // SetStateMessages would return there.
    bool current = true;
    bool next = true;
    for (uint32_t i = 0; i < memory.m_MotionSetCount && (current || next); ++i)
    {
        StatePlayable* mixer = StateMachineMixer(output, i);
        const int32_t inputs = mixer ? mixer->GetInputCount() : 0;
        current = current && inputs > 0;
        next = next && inputs > 1;
        for (int32_t role = 0; role < 2; ++role)
        {
            // A set flag implies a non-null mixer, since a null one counts as 0 inputs and clears
            // both flags.
            StatePlayable* playable = (role == 0 ? current : next) ? mixer->GetInput(role) : nullptr;
            const int32_t clips = playable ? playable->GetInputCount() : 0;
            for (int32_t k = 0; k < clips; ++k)
            {
                StatePlayable* clip = playable->GetInput(k);
                if (StateClipPlayableData* data = clip ? clip->GetClipData() : nullptr)
                    data->m_MessageMask = 128;
            }
        }
    }
}
} // namespace

bool IsStateMachineStopped(const StateMachineInput& input)
{
    return StateMachineGraphGone(input);
}

void SetStateMessages(int32_t mask, const StateMachineMemory& memory, const StateMachineOutput& output, bool nextState)
{
    const int32_t role = nextState ? 1 : 0;
    for (uint32_t i = 0; i < memory.m_MotionSetCount; ++i)
    {
        StatePlayable* mixer = StateMachineMixer(output, i);
        // A missing mixer or input ends the whole walk, whereas an existing but empty input below
        // only skips that motion set.
        if (!mixer || mixer->GetInputCount() <= role)
            return;
        StatePlayable* playable = mixer->GetInput(role);
        if (!playable)
            continue;
        for (int32_t k = 0; k < playable->GetInputCount(); ++k)
        {
            StatePlayable* clip = playable->GetInput(k);
            // A NaN weight fails the comparison and gets 128, unlike in StateMachineHasWeight,
            // where it counts as weight.
            if (StateClipPlayableData* data = clip ? clip->GetClipData() : nullptr)
                data->m_MessageMask = playable->GetInputWeight(k) > 0.0f ? mask : 128;
        }
    }
}

void PromoteNextStateNodes(const StateMachineInput& input, const StateMachineOutput& output, StateMachineMemory& memory,
                           StatePlayableAllocator& allocator)
{
    // Cleared before any early return, so one finished fade leads to one promotion.
    memory.m_RuntimeFlag = false;
    for (uint32_t i = 0; i < memory.m_MotionSetCount; ++i)
    {
        StatePlayable* mixer = StateMachineMixer(output, i);
        // With no input 1 there is nothing to move up, so input 0 is left as it is.
        if (!mixer || mixer->GetInputCount() <= 1)
            continue;
        if (StatePlayable* old = mixer->GetInput(0))
        {
            allocator.DisconnectPlayableInput(mixer, 0);
            if (StateMachineGraphGone(input))
                return;
            allocator.ReleasePlayableSubtree(old);
            if (StateMachineGraphGone(input))
                return;
        }
        // If input 1 is empty, input 0 stays empty after the release above. EvaluateStateMachine
        // then finds the gap on the first mixer and builds the current state's playables.
        if (StatePlayable* next = mixer->GetInput(1))
        {
            allocator.DisconnectPlayableInput(mixer, 1);
            if (StateMachineGraphGone(input))
                return;
            allocator.ConnectPlayables(next, mixer, -1, 0);
            if (StateMachineGraphGone(input))
                return;
        }
    }
}

void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input,
                          StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace)
{
    // 1. Nothing to play.
    output.m_Interrupted = false;
    float* autoWeights = memory.m_MotionSetAutoWeightArray.Get();
    if (constant.m_StateConstantCount == 0 || !StateMachineUsable(constant, input, memory, workspace))
    {
        // Loops over the memory's own count, because the constant's may be the very thing that
        // does not match.
        for (uint32_t i = 0; i < memory.m_MotionSetCount; ++i)
            autoWeights[i] = 0.0f;
        return;
    }
    const uint32_t motionSets = constant.m_MotionSetCount;
    const ValueArrayConstant* values = workspace.m_ValueConstant;
    // The two dereferences here rely on StateMachineUsable having required a workspace set and a
    // node allocator.
    BlendTreeWorkspaceSet& trees = *workspace.m_BlendTreeWorkspaceSet;
    StatePlayableAllocator& allocator = *input.m_NodeAllocator;

    // 2. No message due until the states say so.
    output.m_CurrentStateMessageMask = 128;
    output.m_NextStateMessageMask = 128;
    // Clip data outlives the step, so a 25 or 26 written in the previous one would otherwise still
    // be there.
    StateMachineResetStateMessages(memory, output);

    // 3-6. The current state's playables at input 0 with weight 1.
    const float timeStep = input.m_Speed * input.m_DeltaTime;
    const StateConstant* current = constant.m_StateConstantArray[memory.m_CurrentStateIndex].Get();
    if (memory.m_RuntimeFlag)
    {
        // After a finished fade m_CurrentStateIndex already names the new state while input 0
        // still holds the old state's playables. They must move before the state is evaluated, or
        // its values would be written into the wrong clips.
        PromoteNextStateNodes(input, output, memory, allocator);
        if (StateMachineGraphGone(input))
            return;
    }
    // Only the first mixer is looked at to decide whether to build; the call then fills whichever
    // motion sets have an empty input 0 and keeps the others.
    StatePlayable* first = StateMachineMixer(output, 0);
    if (motionSets > 0 && first && (first->GetInputCount() == 0 || !first->GetInput(0)))
        if (!StateMachineConnectStatePlayables(*current, input, output, motionSets, 0, false))
            return;
    // The last step of a fade wrote 1 - f here, which is 0 at its end, so a promoted state needs
    // its full weight back. During a fade step 14 overwrites this value.
    for (uint32_t i = 0; i < motionSets; ++i)
        if (StatePlayable* mixer = StateMachineMixer(output, i))
            mixer->SetInputWeight(0, 1.0f);

    // 7-8. The current state advances unless a frozen pose stands in for it.
    const float oldCurrentTime = memory.m_CurrentStatePreviousTime;
    if (!memory.m_InInterruptedTransition)
    {
        EvaluateState(values, *current, input, output, memory, output.m_CurrentStateMessageMask, motionSets, trees,
                      kCurrentState, false);
        if (StateMachineGraphGone(input))
            return;
    }
    output.m_IKOnFeet = current->m_IKOnFeet;
    // Read before a goto or a transition can set m_InTransition, so that a start later in this
    // step can be told from an interruption of a running fade.
    const bool wasInTransition = memory.m_InTransition;

    // 9. Auto weights: whether each motion set has content.
    for (uint32_t i = 0; i < motionSets; ++i)
    {
        StatePlayable* mixer = StateMachineMixer(output, i);
        autoWeights[i] = memory.m_InInterruptedTransition || StateMachineHasWeight(mixer ? mixer->GetInput(0) : nullptr)
                             ? 1.0f
                             : 0.0f;
    }

    // 10. A pending goto starts a cross-fade once its state is found.
    bool gotoStarted = false;
    GotoStateRequest* request = input.m_GotoStateRequest;
    if (memory.m_ActiveGotoState && request)
    {
        // When the state is not found, m_ActiveGotoState stays set here and the lookup is repeated
        // on the next step.
        const int32_t k = FindStateIndex(constant, uint32_t(request->m_StateID));
        if (k >= 0)
        {
            memory.m_ActiveGotoState = false;
            memory.m_InTransition = true;
            memory.m_InDynamicTransition = true;
            memory.m_NextStateIndex = uint32_t(k);
            // A goto has no transition constant behind it, so both indices are -1.
            memory.m_TransitionIndex = -1;
            memory.m_TransitionSourceStateIndex = -1;
            memory.m_TransitionDuration = request->m_TransitionDuration;
            memory.m_TransitionOffset = request->m_NormalizedOffset;
            memory.m_TransitionTime = request->m_TransitionTime;
            memory.m_TransitionStartTime = memory.m_CurrentStatePreviousTime;
            memory.m_FixedTransition = request->m_FixedDuration;
            memory.m_InInterruptedTransition = wasInTransition;
            // The target starts as far in as the fade does: an offset of 0.25 and a transition
            // time of 0.1 give 0.35.
            memory.m_NextStatePreviousTime = request->m_NormalizedOffset + memory.m_TransitionTime;
            output.m_Interrupted = wasInTransition;
            output.m_NextStateMessageMask = 25;
            gotoStarted = true;
        }
    }

    // 11. Without the controller's sink only the current state and gotos run.
    if (!input.m_LivenessSink)
        return;

    // 12. Transition passes.
    const TransitionConstant* active = GetActiveTransition(constant, memory);
    TransitionResult result;
    bool fired = false;
    // A fade started by a goto, including one started just above, is not open to transitions; only
    // another goto can interrupt it.
    if (!memory.m_InDynamicTransition)
    {
        int32_t source = active ? active->m_InterruptionSource : 1;
        // With no active transition two passes run. With one, sources 1 and 2 give two passes, 3
        // and 4 give three, and 0 gives none, so not even the any-state list can interrupt.
        int32_t passes = !active ? 2 : source == 1 || source == 2 ? 2 : source == 3 || source == 4 ? 3 : 0;
        if (active && source == 0)
            passes = 0;
        // Passes run in order of priority, any-state first. Source 1 continues with current, 2
        // with next, 3 with current then next, and 4 with next then current.
        StateMachineListKind lists[3] = {kStateMachineAnyStateList, kStateMachineNoList, kStateMachineNoList};
        if (!active || source == 1 || source == 3)
            lists[1] = kStateMachineCurrentList;
        else if (source == 2 || source == 4)
            lists[1] = kStateMachineNextList;
        if (source == 3)
            lists[2] = kStateMachineNextList;
        else if (source == 4)
            lists[2] = kStateMachineCurrentList;

        // Ordered interruption: only transitions ranked above the active
        // one, in its own list, may interrupt it.
        int32_t orderedPass = -1;
        bool wholeList = false;
        if (wasInTransition && active && active->m_OrderedInterruption)
        {
            if (IsAnyStateTransition(memory))
                orderedPass = 0;
            else
            {
                // Relation 1 means the active transition left from the current state, 2 that it
                // left from another one. In the second case wholeList keeps the list at
                // orderedPass at full length.
                const int32_t relation =
                    memory.m_TransitionSourceStateIndex == int32_t(memory.m_CurrentStateIndex) ? 1 : 2;
                wholeList = relation == 2;
                // Picks the pass whose list matches the relation. Source 3 walks current at pass 1
                // and next at pass 2, so the relation is the pass itself; source 4 walks them the
                // other way round. The -1 of sources 1 and 2 sets no limit.
                if (source == 1)
                    orderedPass = relation == 1 ? 1 : -1;
                else if (source == 2)
                    orderedPass = relation == 2 ? 1 : -1;
                else if (source == 3)
                    orderedPass = relation;
                else if (source == 4)
                    orderedPass = relation == 2 ? 1 : 2;
            }
        }

        for (int32_t pass = 0; pass < passes && !fired; ++pass)
        {
            if (orderedPass >= 0 && pass > orderedPass)
                break;
            const OffsetPtr<TransitionConstant>* list = nullptr;
            uint32_t count = 0;
            int32_t sourceIndex = -1;
            ExitTimeWindow window;
            window.m_Values = input.m_Values;
            window.m_CurrentTime = memory.m_CurrentStatePreviousTime;
            // While a frozen pose stands in for the current state, that state was not advanced, so
            // both times are equal and the window is empty.
            window.m_PreviousTime = oldCurrentTime;
            switch (lists[pass])
            {
            case kStateMachineAnyStateList:
                list = constant.m_AnyStateTransitionConstantArray.Get();
                count = constant.m_AnyStateTransitionConstantCount;
                break;
            case kStateMachineCurrentList:
                list = current->m_TransitionConstantArray.Get();
                count = current->m_TransitionConstantCount;
                sourceIndex = int32_t(memory.m_CurrentStateIndex);
                break;
            case kStateMachineNextList:
            {
                const StateConstant& next = *constant.m_StateConstantArray[memory.m_NextStateIndex];
                list = next.m_TransitionConstantArray.Get();
                count = next.m_TransitionConstantCount;
                sourceIndex = int32_t(memory.m_NextStateIndex);
                window.m_CurrentTime = memory.m_NextStatePreviousTime;
                // The next state's earlier time is not stored, so it is worked back from the step:
                // at time 0.6 with a step of 0.1 s and a duration of 2 s it is 0.6 - 0.05 = 0.55.
                window.m_PreviousTime = memory.m_NextStatePreviousTime - timeStep / memory.m_NextStateDuration;
                break;
            }
            case kStateMachineNoList:
                break;
            }
            // Cuts the list to the entries before the active one: index 2 in a list of five leaves
            // entries 0 and 1. An index of -1 is raised to 0 and leaves none.
            if (pass == orderedPass && !wholeList)
                count = std::min(count, uint32_t(std::max(memory.m_TransitionIndex, 0)));
            const bool started = list && EvaluateTransitionList(list, count, window, result, values, constant, input,
                                                                output, memory, workspace, sourceIndex);
            if (StateMachineGraphGone(input))
                return;
            fired = started;
            // Each pass overwrites the flag, but an interruption by a goto keeps its value,
            // because a dynamic transition never enters this loop.
            output.m_Interrupted = started && wasInTransition;
        }
    }

    // 13. An interrupted cross-fade is frozen into a snapshot at input 0.
    if (output.m_Interrupted)
        for (uint32_t i = 0; i < motionSets; ++i)
        {
            StatePlayable* mixer = StateMachineMixer(output, i);
            if (!mixer || mixer->GetInputCount() == 0)
                continue;
            if (StatePlayable* old = mixer->GetInput(0))
            {
                // Only input 0 is cleared here; the interrupted target at input 1 is replaced in
                // step 14, where a start rebuilds the next state's playables.
                allocator.DisconnectPlayableInput(mixer, 0);
                if (StateMachineGraphGone(input))
                    return;
                allocator.ReleasePlayableSubtree(old);
                if (StateMachineGraphGone(input))
                    return;
            }
            StatePlayable* snapshot = allocator.CreateSnapshotPlayable();
            if (StateMachineGraphGone(input))
                return;
            if (snapshot)
                allocator.ConnectPlayables(snapshot, mixer, -1, 0);
            if (StateMachineGraphGone(input))
                return;
        }

    // 14. The cross-fade.
    if (!memory.m_InTransition)
        return;
    const bool started = fired || gotoStarted;
    const StateConstant* next = constant.m_StateConstantArray[memory.m_NextStateIndex].Get();
    StatePlayable* firstMixer = StateMachineMixer(output, 0);
    // A start always rebuilds input 1, since what it holds belongs to an earlier target. Otherwise
    // the playables are built only if the first mixer lacks them.
    if (started || (firstMixer && (firstMixer->GetInputCount() < 2 || !firstMixer->GetInput(1))))
        if (!StateMachineConnectStatePlayables(*next, input, output, motionSets, 1, true))
            return;

    const bool fixed = memory.m_FixedTransition || (active && active->m_HasFixedDuration);
    const float currentDuration = memory.m_CurrentStateDuration;
    // A transition that fired in this step advances by its overshoot instead of a time step.
    // Otherwise, with a step of 0.1 s, a state of 2 s and a duration of 0.25, a relative fade
    // gains 0.1 / 2 / 0.25 = 0.2 and a fixed one 0.1 / 0.25 = 0.4. A state duration of 0 is taken
    // as 1 to avoid dividing by it.
    const float step = fired ? 0.0f : timeStep / (fixed ? 1.0f : (currentDuration == 0.0f ? 1.0f : currentDuration));
    const float overshoot = fired ? result.m_Overshoot : 0.0f;
    // Turns the overshoot from state cycles into seconds for a fixed fade: 0.05 of a 2 s state is
    // 0.1 s. An infinite duration would make the product infinite or NaN, so 1 is used.
    const float scale = fixed ? (std::isinf(currentDuration) ? 1.0f : currentDuration) : 1.0f;
    // A duration of 0 adds a whole 1, so the fade completes in the step that starts it. The stored
    // time may pass 1; only blend is clamped.
    memory.m_TransitionTime +=
        memory.m_TransitionDuration == 0.0f ? 1.0f : (scale * overshoot + step) / memory.m_TransitionDuration;
    const float blend = std::clamp(memory.m_TransitionTime, 0.0f, 1.0f);

    EvaluateState(values, *next, input, output, memory, output.m_NextStateMessageMask, motionSets, trees, kNextState,
                  memory.m_InDynamicTransition && gotoStarted);
    if (StateMachineGraphGone(input))
        return;
    output.m_IKOnFeet = output.m_IKOnFeet || next->m_IKOnFeet;
    // Comes after EvaluateState because the mask goes only to clips whose input weight is above 0,
    // and that call writes the weights.
    if (started)
        SetStateMessages(25, memory, output, true);

    for (uint32_t i = 0; i < motionSets; ++i)
    {
        StatePlayable* mixer = StateMachineMixer(output, i);
        if (!mixer)
            continue;
        const bool currentActive = StateMachineHasWeight(mixer->GetInput(0));
        const bool nextActive = StateMachineHasWeight(mixer->GetInput(1));
        float f;
        // When only the next state has content, the motion set as a whole fades in: at blend 0.3
        // its auto weight is 0.3 while the next state plays at weight 1. Mixing with the empty
        // input would fade it twice.
        if (!memory.m_InInterruptedTransition && !currentActive && nextActive)
        {
            autoWeights[i] = blend;
            f = 1.0f;
        }
        else if (nextActive)
            f = blend;
        else if (memory.m_InInterruptedTransition || currentActive)
        {
            // The reverse case: only input 0 has content, so it keeps weight 1 and the set fades
            // out, with an auto weight of 0.7 at blend 0.3.
            autoWeights[i] = 1.0f - blend;
            f = 0.0f;
        }
        else
            f = blend;
        mixer->SetInputWeight(0, 1.0f - f);
        mixer->SetInputWeight(1, f);
    }

    if (memory.m_TransitionTime >= 1.0f)
    {
        // The exit values are saved before the current index and duration are overwritten below.
        memory.m_ExitStateIndex = memory.m_CurrentStateIndex;
        memory.m_ExitStateDuration = memory.m_CurrentStateDuration;
        output.m_CurrentStateMessageMask = 26;
        // Written while the state being left still sits at input 0; after the swap the same call
        // would reach the new state's clips.
        SetStateMessages(26, memory, output, false);
        memory.m_TransitionTime = 0.0f;
        memory.m_CurrentStateIndex = memory.m_NextStateIndex;
        memory.m_TransitionIndex = -1;
        memory.m_TransitionSourceStateIndex = -1;
        // The new current state goes on from the time it reached during the fade rather than
        // starting over.
        memory.m_CurrentStatePreviousTime = memory.m_NextStatePreviousTime;
        memory.m_TransitionOffset = 0.0f;
        memory.m_CurrentStateDuration = memory.m_NextStateDuration;
        memory.m_CurrentStateSpeedModifier = memory.m_NextStateSpeedModifier;
        memory.m_InInterruptedTransition = false;
        memory.m_InTransition = false;
        memory.m_InDynamicTransition = false;
        // The playables swap at the start of the next step.
        memory.m_RuntimeFlag = true;
    }
}
} // namespace animator
