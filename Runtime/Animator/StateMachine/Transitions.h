#pragma once
// Whether a transition of a state machine fires, and its start: exit-time
// windows, parameter conditions, entry and exit selectors followed to a
// real state, triggers consumed by a taken transition, and the memory
// fields of the new transition. Called by the state machine step on the
// evaluating thread.

#include "Runtime/Animator/StateMachine/StateMachineRecords.h"

#include <cstdint>

namespace animator
{

struct ExitTimeWindow
{
    const ValueArray* m_Values = nullptr;
    float m_CurrentTime = 0.0f;
    float m_PreviousTime = 0.0f;
};

struct TransitionResult
{
    bool m_Fired = false;
    float m_Overshoot = 0.0f;
};

bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* constant,
                       const ValueArray* values);
void EvaluateTransition(const TransitionConstant& transition, const ExitTimeWindow& window, TransitionResult& result,
                        const ValueArrayConstant* constant);
bool EvaluateSelectorTransition(const SelectorTransitionConstant& transition, const ValueArrayConstant* constant,
                                const ValueArray* values);
// A chain of selectors ends in a state, or in state 0 when none of a
// selector's transitions passes, the graph goes away, or the chain is
// longer than the machine's selector count (a cycle).
uint32_t ResolveDestinationState(const StateMachineConstant& machine, const ValueArrayConstant* constant,
                                 const ValueArray* values, uint32_t destination, const StateMachineInput& input,
                                 StateMachineMemory& memory, StateMachineWorkspace& workspace);
void ConsumeTriggers(const OffsetPtr<ConditionConstant>* conditions, uint32_t count, const ValueArrayConstant* constant,
                     StateMachineWorkspace& workspace);
// True when a transition of the list started; result holds its overshoot.
bool EvaluateTransitionList(const OffsetPtr<TransitionConstant>* transitions, uint32_t count,
                            const ExitTimeWindow& window, TransitionResult& result, const ValueArrayConstant* constant,
                            const StateMachineConstant& machine, const StateMachineInput& input,
                            StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace,
                            int32_t sourceStateIndex);
} // namespace animator
