#pragma once
// One evaluation step of a state machine: which state is current, whether a
// transition or a scripted goto starts, the cross-fade, the playable graph
// kept in step with that (per motion set a mixer holding the current
// state's playable at input 0 and the next state's at input 1), and the
// behaviour messages that are due. Called once per update and state machine
// by the controller playable, on the evaluating thread.

#include "Runtime/Animator/StateMachine/StateMachineRecords.h"

namespace animator
{

void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input,
                          StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace);
// True when a behaviour destroyed the graph during the step.
bool IsStateMachineStopped(const StateMachineInput& input);

// Each clip playable of the current (or next) state playables gets mask
// where its input weight is above 0, else 128.
void SetStateMessages(int32_t mask, const StateMachineMemory& memory, const StateMachineOutput& output, bool nextState);
// Moves the next state playables to input 0, releasing the old ones.
void PromoteNextStateNodes(const StateMachineInput& input, const StateMachineOutput& output, StateMachineMemory& memory,
                           StatePlayableAllocator& allocator);
} // namespace animator
