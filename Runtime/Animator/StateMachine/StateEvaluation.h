#pragma once
// One state of a state machine as playables: the state playable (a mixer
// with one clip playable per blend tree leaf) and the evaluation that
// advances the state's normalized time and writes weights, times, speed,
// mirror, cycle offset and the state's identity into its clip playables.
// Called by the state machine step on the evaluating thread.

#include "Runtime/Animator/StateMachine/StateMachineRecords.h"

#include <cstdint>

namespace animator
{

class StatePlayable;

// Which state of the machine is meant: the current one (mixer input 0) or
// the next one of a transition (mixer input 1).
enum StateRole : int32_t
{
    kCurrentState = 0,
    kNextState = 1,
};

// A mirrored state starts its clips half a cycle later.
inline float MirrorCycleOffset(bool mirror)
{
    return mirror ? 0.5f : 0.0f;
}

// A mixer with one input per leaf that names a clip, in node order; a leaf
// whose clip-table entry is empty gets a placeholder input without clip, so
// that the inputs keep the leaves' numbering.
StatePlayable* CreateStatePlayable(const StateConstant& state, const StateMachineInput& input, uint32_t motionSet,
                                   const StateMachineClipOverride* overrides, uint32_t overrideCount,
                                   const StateMachineClipTable& clips, StatePlayableAllocator& allocator);

// The state length in seconds at speed 1.
float UpdateStateClipPlayables(const StateConstant& state, StatePlayable* const* mixers, uint32_t motionSetCount,
                               BlendTreeWorkspaceSet& workspaces, const ValueArrayConstant* constant,
                               const StateMachineInput& input, StateRole role);

void EvaluateState(const ValueArrayConstant* constant, const StateConstant& state, const StateMachineInput& input,
                   StateMachineOutput& output, StateMachineMemory& memory, int32_t& messageMask,
                   uint32_t motionSetCount, BlendTreeWorkspaceSet& workspaces, StateRole role, bool restart);
} // namespace animator
