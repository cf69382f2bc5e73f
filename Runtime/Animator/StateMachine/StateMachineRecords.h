#pragma once
// The run-time records of one state machine (memory, input, output and
// workspace) with their constructors, the builders of state and state
// machine constants, and the small queries of a state machine constant.
// Records come from and go back to the caller's AnimationAllocator; the
// evaluating thread owns them.

#include "Runtime/Animator/Controller/ControllerConstant.h"
#include "Runtime/Animator/EvaluationMemory.h"
#include "Runtime/Animator/StateMachine/BlendTree.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>

class AnimationAllocator;
class AnimationClip;

namespace animator
{

class ControllerLivenessSink;
class StatePlayable;
class StatePlayableAllocator;

// A scripted jump to a state, or (state ID 0) the start offset of the
// destination of a transition that just fired.
struct GotoStateRequest
{
    int32_t m_StateID = 0;
    float m_NormalizedOffset = 0.0f;
    float m_TransitionDuration = 0.0f;
    float m_TransitionTime = 0.0f;
    float m_TimeOffset = 0.0f;
    bool m_FixedDuration = false;
};

// The clip that plays in place of the clip with the given instance ID.
struct StateMachineClipOverride
{
    int32_t m_OriginalClipInstanceID = 0;
    PPtr<AnimationClip> m_Replacement;
};

struct StateMachineInput
{
    float m_DeltaTime = 0.0f;
    const StateMachineClipOverride* m_ClipOverrides = nullptr;
    uint32_t m_ClipOverrideCount = 0;
    StateMachineClipTable m_ClipTable;
    float m_Speed = 1.0f;
    ValueArray* m_Values = nullptr;
    // One per motion set; set 0 has weight 1.
    const float* m_MotionSetTimingWeightArray = nullptr;
    GotoStateRequest* m_GotoStateRequest = nullptr;
    int32_t m_FirstEval = 0;
    ControllerLivenessSink* m_LivenessSink = nullptr;
    int32_t m_LayerIndex = 0;
    StatePlayableAllocator* m_NodeAllocator = nullptr;
};

struct StateMachineOutput
{
    bool m_IKOnFeet = false;
    int32_t m_CurrentStateMessageMask = 128;
    int32_t m_NextStateMessageMask = 128;
    // One mixer per motion set, filled by the caller.
    StatePlayable* const* m_MotionSetMixers = nullptr;
    bool m_Interrupted = false;
};

struct BlendTreeWorkspaceSet
{
    BlendTreeInput** m_Inputs = nullptr;
    BlendTreeOutput** m_Outputs = nullptr;
    BlendTreeWorkspace** m_Workspaces = nullptr;
    uint32_t m_MotionSetCount = 0;
};

struct StateMachineWorkspace
{
    BlendTreeWorkspaceSet* m_BlendTreeWorkspaceSet = nullptr;
    const ValueArrayConstant* m_ValueConstant = nullptr;
    // One byte per bool value index, shared by the controller's machines.
    uint8_t* m_TriggerConsumed = nullptr;
    uint32_t m_TriggerConsumedCount = 0;
    // Whether the constant has been checked (1), found unusable (2), or
    // not yet looked at (0); an unusable machine is reported once and
    // then left alone.
    uint8_t m_ConstantCheck = 0;
};

StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, AnimationAllocator& allocator);
// The motion set weights, then the record; null is ignored.
void DestroyStateMachineMemory(StateMachineMemory* memory, AnimationAllocator& allocator);
StateMachineOutput* CreateStateMachineOutput(const StateMachineConstant& constant, uint32_t nodeCount,
                                             AnimationAllocator& allocator);
StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, uint32_t outputNodeCount,
                                                   AnimationAllocator& allocator);
void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, AnimationAllocator& allocator);
BlendTreeWorkspaceSet* CreateBlendTreeWorkspaceSet(uint32_t motionSetCount, uint32_t workspaceNodeCount,
                                                   uint32_t outputNodeCount, AnimationAllocator& allocator);
void DestroyBlendTreeWorkspaceSet(BlendTreeWorkspaceSet* set, AnimationAllocator& allocator);

// The largest node count over every blend tree of every state and motion set.
uint32_t GetStateMachineMaxNodeCount(const StateMachineConstant& constant);

StateConstant* CreateStateConstant(TransitionConstant* const* transitions, uint32_t transitionCount, float speed,
                                   uint32_t speedParamID, bool ikOnFeet, bool writeDefaultValues, bool mirror,
                                   uint32_t mirrorParamID, float cycleOffset, uint32_t cycleOffsetParamID,
                                   BlendTreeConstant* const* blendTrees, uint32_t blendTreeCount, uint32_t nameID,
                                   uint32_t pathID, uint32_t fullPathID, uint32_t tagID, bool loop,
                                   AnimationAllocator& allocator);
// The state's arrays, then the record; the transitions and trees it points
// to stay with their owner.
void DestroyStateConstant(StateConstant* state, AnimationAllocator& allocator);
StateMachineConstant* CreateStateMachineConstant(StateConstant* const* states, uint32_t stateCount,
                                                 uint32_t defaultState, TransitionConstant* const* anyStates,
                                                 uint32_t anyStateCount, SelectorStateConstant* const* selectors,
                                                 uint32_t selectorCount, uint32_t motionSetCount,
                                                 AnimationAllocator& allocator);
void DestroyStateMachineConstant(StateMachineConstant* constant, AnimationAllocator& allocator);

// Reads data stored under the old name m_ID into m_PathID.
void RegisterStateConstantNameConversion();

// Null when the state has no motion in that set.
const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t motionSetIndex);
// The first state whose full path, path or name ID is id; -1 for none.
int32_t FindStateIndex(const StateMachineConstant& constant, uint32_t id);
inline bool IsAnyStateTransition(const StateMachineMemory& memory)
{
    return memory.m_TransitionSourceStateIndex == -1;
}
const TransitionConstant* GetActiveTransition(const StateMachineConstant& constant, const StateMachineMemory& memory);
// Whether every index the evaluation follows lies within its array: default
// state, destinations, selector destinations, blend tree indices and their
// trees against clipCount. Stored constants come from files.
bool IsStateMachineUsable(const StateMachineConstant& constant, uint32_t clipCount);
} // namespace animator
