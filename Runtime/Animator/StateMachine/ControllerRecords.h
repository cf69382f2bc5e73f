#pragma once
// The run-time records with which a controller constant is evaluated: the
// input (speed and one goto request per layer), the memory that survives
// between frames and the per state machine workspace, made when the
// controller playable binds a controller and released when it unbinds;
// and the builders of the one-layer constant that samples a single clip.
// Records come from and go back to the caller's AnimationAllocator; the
// evaluating thread owns them.

#include "Runtime/Animator/Controller/ControllerConstant.h"
#include "Runtime/Animator/StateMachine/StateMachineRecords.h"

#include <cstdint>

class AnimationAllocator;

namespace animator
{

struct ControllerInput
{
    float m_Speed = 1.0f;
    uint64_t m_Reserved[2] = {0, 0};
    // One per layer; null without layers.
    GotoStateRequest* m_GotoStateRequests = nullptr;
};

// Plain pointers: the workspace is never copied.
struct ControllerWorkspace
{
    StateMachineWorkspace** m_StateMachineWorkspaces = nullptr;
    StateMachineOutput** m_StateMachineOutputs = nullptr;
    // One byte per bool value (types 4 and 9); null when there are none.
    uint8_t* m_TriggerConsumed = nullptr;
    uint32_t m_StateMachineCount = 0;
    // One per motion set of the machine with the most motion sets.
    float* m_MotionSetWeights = nullptr;
    bool m_IKOnFeet = false;
};

ControllerInput* CreateControllerInput(const ControllerConstant& constant, AnimationAllocator& allocator);
void DestroyControllerInput(ControllerInput* input, AnimationAllocator& allocator);
ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, AnimationAllocator& allocator);
void DestroyControllerMemory(ControllerMemory* memory, AnimationAllocator& allocator);
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, AnimationAllocator& allocator);
void DestroyControllerWorkspace(ControllerWorkspace* workspace, AnimationAllocator& allocator);

// Body mask clear, no skeleton mask, blending mode 0, IK pass on, binding
// and default weight 0.
LayerConstant* CreateLayerConstant(uint32_t stateMachineIndex, uint32_t motionSetIndex, AnimationAllocator& allocator);
// The arrays point at blocks the caller owns.
ControllerConstant* CreateControllerConstant(uint32_t layerCount, LayerConstant* const* layers,
                                             uint32_t stateMachineCount, StateMachineConstant* const* stateMachines,
                                             ValueArrayConstant* values, ValueArray* defaultValues,
                                             AnimationAllocator& allocator);
// The constant and its two arrays only.
void DestroyControllerConstant(ControllerConstant* constant, AnimationAllocator& allocator);
} // namespace animator
