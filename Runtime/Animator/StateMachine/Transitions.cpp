/*
 * Decides which transition of a list starts and records its start in the state machine memory.
 * EvaluateTransitionList tests the transitions in order through the exit-time window and the
 * conditions, marks the triggers of the first that fires, and follows its destination through any
 * selectors to a state index. Only then does it write the transition's fields and the request that
 * places the destination state in time. Selector messages can destroy the graph on the way, so
 * liveness is asked again after each one, before any record is read or written.
 */
#include "Runtime/Animator/StateMachine/Transitions.h"

#include "Runtime/Animator/Evaluation/ValueArrayOperations.h"
#include "Runtime/Animator/StateMachine/StatePlayables.h"

#include <cmath>

namespace animator
{

namespace
{
// A destination below this is a state index; from here on it names a selector, so 30001 is
// selector 1.
constexpr uint32_t kTransitionSelectorBase = 30000;
constexpr uint32_t kTransitionNoDestination = 0xFFFFFFFFu;

// Without a sink the graph counts as present.
bool TransitionGraphGone(const StateMachineInput& input)
{
    return input.m_LivenessSink && !input.m_LivenessSink->IsValid();
}

// An empty list passes. Selector transitions rely on that, while EvaluateTransition rules it out
// for transitions that have no exit time either.
bool TransitionConditionsPass(const OffsetPtr<ConditionConstant>* conditions, uint32_t count,
                              const ValueArrayConstant* constant, const ValueArray* values)
{
    for (uint32_t i = 0; i < count; ++i)
        if (!EvaluateCondition(*conditions[i], constant, values))
            return false;
    return true;
}

// The place within the cycle: 1.3 gives 0.3, and a whole number gives 0, never 1.
float TransitionFraction(float t)
{
    return t - std::trunc(t);
}
} // namespace

// Modes are 1 set, 2 not set, 3 greater, 4 less, 6 equal and 7 not equal. Anything that cannot be
// tested fails, whatever the mode: an unknown parameter fails mode 2 as well.
bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* constant, const ValueArray* values)
{
    const uint32_t mode = condition.m_ConditionMode;
    if (mode < 1 || mode > 7 || mode == 5 || !values)
        return false;
    const int32_t found = ValueArrayConstant::FindValueIndex(constant, condition.m_EventID);
    if (found < 0)
        return false;
    const ValueConstant& value = constant->m_ValueArray[uint32_t(found)];
    const float threshold = condition.m_EventThreshold;
    switch (value.m_Type)
    {
    case kBoolType:
    case kTriggerType:
    {
        if (value.m_Index >= values->m_BoolCount)
            return false;
        const bool b = values->m_BoolValues[value.m_Index];
        // Triggers are read just like bools; consuming them is a separate step.
        return mode == 1 ? b : mode == 2 ? !b : false;
    }
    case kIntType:
    {
        if (value.m_Index >= values->m_IntCount)
            return false;
        const float f = float(values->m_IntValues[value.m_Index]);
        switch (mode)
        {
        case 3:
            return f > threshold;
        case 4:
            return f < threshold;
        case 6:
            return f == threshold;
        case 7:
            // A NaN threshold passes here, while the other comparisons with it fail.
            return !(f == threshold);
        default:
            return false;
        }
    }
    case kFloatType:
    {
        if (value.m_Index >= values->m_FloatCount)
            return false;
        const float f = values->m_FloatValues[value.m_Index];
        // Floats have only greater and less; modes 6 and 7 fail even on equal values.
        return mode == 3 ? f > threshold : mode == 4 ? f < threshold : false;
    }
    default:
        return false;
    }
}

// An exit time and conditions must both hold; without an exit time at least one condition is
// required. The window excludes its start and includes its end, so adjoining windows do not both
// fire on a shared bound. m_Overshoot means something only when m_Fired is true, as failing
// conditions leave it set.
void EvaluateTransition(const TransitionConstant& transition, const ExitTimeWindow& window, TransitionResult& result,
                        const ValueArrayConstant* constant)
{
    result.m_Fired = transition.m_ConditionConstantCount > 0;
    result.m_Overshoot = 0.0f;
    if (transition.m_HasExitTime)
    {
        result.m_Fired = false;
        const float e = transition.m_ExitTime;
        const float t1 = window.m_CurrentTime, t0 = window.m_PreviousTime;
        // Exit times up to 1 are matched against the cycle fraction and so recur in each cycle;
        // later ones are matched against the full time and are passed once.
        if (e <= 1.0f)
        {
            const float cf = TransitionFraction(t1), pf = TransitionFraction(t0);
            // A wrap into a new cycle puts the window across the cycle end.
            const bool wrapped = pf > cf;
            const float lo = wrapped ? pf - 1.0f : pf;
            const float hi = wrapped ? cf + 1.0f : cf;
            // The window as seen from the new cycle. For exit 0.25 and 0.9 to 1.3, pf 0.9 becomes
            // lo -0.1 and cf is 0.3, so it fires with overshoot 0.05.
            if (e > lo && cf >= e)
            {
                result.m_Fired = true;
                result.m_Overshoot = cf - e;
            }
            else if (e > pf && hi >= e)
            {
                // The window as seen from the old cycle. Exit 1 needs it, since a fraction never
                // reaches 1: for 0.95 to 1.05, hi is 1.05 and the overshoot 0.05.
                result.m_Fired = true;
                result.m_Overshoot = hi - e;
            }
        }
        else if (e > t0 && t1 >= e)
        {
            result.m_Fired = true;
            result.m_Overshoot = t1 - e;
        }
    }
    if (result.m_Fired && !TransitionConditionsPass(transition.m_ConditionConstantArray.Get(),
                                                    transition.m_ConditionConstantCount, constant, window.m_Values))
        result.m_Fired = false;
}

// Unlike a state's transition, one without conditions passes, which makes it usable as a fallback
// route.
bool EvaluateSelectorTransition(const SelectorTransitionConstant& transition, const ValueArrayConstant* constant,
                                const ValueArray* values)
{
    return TransitionConditionsPass(transition.m_ConditionConstantArray.Get(), transition.m_ConditionConstantCount,
                                    constant, values);
}

// Only marks the triggers; their values stay set, so conditions tested later still see them. Call
// it just for a transition that is taken.
void ConsumeTriggers(const OffsetPtr<ConditionConstant>* conditions, uint32_t count, const ValueArrayConstant* constant,
                     StateMachineWorkspace& workspace)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const ConditionConstant& condition = *conditions[i];
        // Mode 2 passes because the trigger is off, so there is nothing to consume.
        if (condition.m_ConditionMode != 1)
            continue;
        const int32_t found = ValueArrayConstant::FindValueIndex(constant, condition.m_EventID);
        if (found < 0)
            continue;
        const ValueConstant& value = constant->m_ValueArray[uint32_t(found)];
        if (value.m_Type == kTriggerType && value.m_Index < workspace.m_TriggerConsumedCount &&
            workspace.m_TriggerConsumed)
            workspace.m_TriggerConsumed[value.m_Index] = 1;
    }
}

// Besides finding the state it adds to m_TransitionType, sends messages and marks triggers at each
// selector. Those effects remain even when the chain then ends in state 0.
uint32_t ResolveDestinationState(const StateMachineConstant& machine, const ValueArrayConstant* constant,
                                 const ValueArray* values, uint32_t destination, const StateMachineInput& input,
                                 StateMachineMemory& memory, StateMachineWorkspace& workspace)
{
    // Stored chains hold no cycle; a longer chain than there are selectors
    // has one, and ends in the first state.
    for (uint32_t steps = 0;; ++steps)
    {
        if (TransitionGraphGone(input))
            return 0;
        if (destination == kTransitionNoDestination)
            return 0;
        if (destination < kTransitionSelectorBase)
            return destination;
        const uint32_t index = destination - kTransitionSelectorBase;
        // With two selectors in a cycle, steps 0 and 1 visit each once and step 2 ends here.
        if (index >= machine.m_SelectorStateConstantCount || steps >= machine.m_SelectorStateConstantCount)
            return 0;
        const SelectorStateConstant& selector = *machine.m_SelectorStateConstantArray[index];
        // Bits are added to what the caller stored: 1 with an entry and an exit selector gives 7.
        memory.m_TransitionType |= selector.m_IsEntry ? 2u : 4u;
        if (input.m_LivenessSink && input.m_LivenessSink->WantsStateMachineMessages())
        {
            input.m_LivenessSink->SendStateMachineMessage(selector.m_FullPathID, input.m_LayerIndex,
                                                          selector.m_IsEntry ? 32 : 64);
            // The selector itself may have been freed by the message, so this comes before its
            // transitions are read.
            if (TransitionGraphGone(input))
                return 0;
        }
        const SelectorTransitionConstant* taken = nullptr;
        // The first passing transition wins, so list order is priority.
        for (uint32_t t = 0; t < selector.m_TransitionConstantCount && !taken; ++t)
        {
            const SelectorTransitionConstant& candidate = *selector.m_TransitionConstantArray[t];
            if (EvaluateSelectorTransition(candidate, constant, values))
                taken = &candidate;
        }
        if (!taken)
            return 0;
        ConsumeTriggers(taken->m_ConditionConstantArray.Get(), taken->m_ConditionConstantCount, constant, workspace);
        destination = taken->m_Destination;
    }
}

bool EvaluateTransitionList(const OffsetPtr<TransitionConstant>* transitions, uint32_t count,
                            const ExitTimeWindow& window, TransitionResult& result, const ValueArrayConstant* constant,
                            const StateMachineConstant& machine, const StateMachineInput& input,
                            StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace,
                            int32_t sourceStateIndex)
{
    const TransitionConstant* fired = nullptr;
    uint32_t position = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const TransitionConstant& transition = *transitions[i];
        EvaluateTransition(transition, window, result, constant);
        // Applies only while idle: during a transition, going back to the current state is
        // allowed. The stored destination is compared, before any selector is followed.
        if (result.m_Fired && !transition.m_CanTransitionToSelf && !memory.m_InTransition &&
            transition.m_DestinationState == memory.m_CurrentStateIndex)
            result.m_Fired = false;
        if (result.m_Fired)
        {
            // The loop stops at the first that fires, so later transitions in the list consume
            // nothing.
            ConsumeTriggers(transition.m_ConditionConstantArray.Get(), transition.m_ConditionConstantCount, constant,
                            workspace);
            fired = &transition;
            position = i;
            break;
        }
    }
    if (!fired)
        return false;

    // Has to be read before the next line sets m_InTransition, or each start would look like an
    // interruption.
    memory.m_InInterruptedTransition = memory.m_InTransition;
    memory.m_InTransition = true;
    // Set before the destination is resolved, because the selectors add their bits to it.
    memory.m_TransitionType = 1;
    // A state machine message may free the records: nothing is written
    // once the graph has gone.
    const uint32_t next = ResolveDestinationState(machine, constant, window.m_Values, fired->m_DestinationState, input,
                                                  memory, workspace);
    if (TransitionGraphGone(input))
        return false;
    memory.m_NextStateIndex = next;
    // An index into this list alone, so it needs m_TransitionSourceStateIndex beside it to be
    // understood.
    memory.m_TransitionIndex = int32_t(position);
    memory.m_TransitionSourceStateIndex = sourceStateIndex;
    memory.m_TransitionDuration = fired->m_TransitionDuration;
    memory.m_TransitionOffset = fired->m_TransitionOffset;
    memory.m_TransitionTime = 0.0f;
    // The exit time itself, not the time of this update: exit 0.5 in a window from 0.4 to 0.6
    // stores 0.5, and the remaining 0.1 is the overshoot.
    memory.m_TransitionStartTime = fired->m_HasExitTime ? fired->m_ExitTime : window.m_CurrentTime;
    memory.m_FixedTransition = fired->m_HasFixedDuration;
    // The destination starts at the offset, plus the time past the exit.
    memory.m_ActiveGotoState = true;
    if (GotoStateRequest* request = input.m_GotoStateRequest)
    {
        request->m_StateID = 0;
        request->m_NormalizedOffset = fired->m_TransitionOffset;
        // The overshoot is a fraction of the current state, so its duration turns it into time:
        // 0.1 of a state of length 2 gives 0.2. An infinite duration is kept out because 0 times
        // infinity is NaN.
        request->m_TimeOffset =
            std::isinf(memory.m_CurrentStateDuration) ? 0.0f : result.m_Overshoot * memory.m_CurrentStateDuration;
    }
    output.m_NextStateMessageMask = 25;
    return true;
}
} // namespace animator
