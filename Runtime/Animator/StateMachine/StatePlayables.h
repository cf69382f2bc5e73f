#pragma once
// The small playable graph that a state machine keeps in step with its
// states, seen through the operations the evaluation needs: weighted
// inputs, the fields it writes into clip playables, and a node allocator
// that creates, connects, disconnects and releases nodes. The animation
// playables implement it over the director's playables; tests use a fake.
// Used by the thread that evaluates the controller.

#include <cstdint>

class AnimationClip;

namespace animator
{

struct StateMachineMemory;

// What the state evaluation writes into a clip playable.
struct StateClipPlayableData
{
    float m_LocalTime = 0.0f;
    float m_PreviousLocalTime = 0.0f;
    float m_Speed = 1.0f;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
    bool m_WriteDefaults = true;
    int32_t m_MessageMask = 128;
    const StateMachineMemory* m_StateMachineMemory = nullptr;
    uint32_t m_StateNameID = 0;
    uint32_t m_StatePathID = 0;
    uint32_t m_StateFullPathID = 0;
    float m_NormalizedTime = 0.0f;
    float m_StateDuration = 0.0f;
    float m_StateSpeed = 0.0f;
    float m_SpeedParameter = 0.0f;
    uint32_t m_TagID = 0;
    int32_t m_Loop = 0;
};

class StatePlayable
{
public:
    virtual int32_t GetInputCount() const = 0;
    // Null for an empty input or an index out of range.
    virtual StatePlayable* GetInput(int32_t index) const = 0;
    // -1 for an index out of range.
    virtual float GetInputWeight(int32_t index) const = 0;
    // Ignored for an index out of range or a negative weight.
    virtual void SetInputWeight(int32_t index, float weight) = 0;
    // Passed on to every input.
    virtual void SetPlayState(int32_t state) = 0;
    // Clip playables: their clip (null for a placeholder) and their fields;
    // other playables have neither.
    virtual AnimationClip* GetClip() const { return nullptr; }
    virtual StateClipPlayableData* GetClipData() { return nullptr; }

protected:
    ~StatePlayable() = default;
};

// Creates and links the nodes of one controller's graph. Any call may run
// script code that destroys the graph (see ControllerLivenessSink).
class StatePlayableAllocator
{
public:
    // A mixer (the state playable of one state and motion set).
    virtual StatePlayable* CreateMixerPlayable() = 0;
    // Speed 1, message mask 128, write-defaults set; clip may be null.
    virtual StatePlayable* CreateClipPlayable(AnimationClip* clip) = 0;
    // Created with its capture-pending flag set.
    virtual StatePlayable* CreateSnapshotPlayable() = 0;
    // -1 as a port appends one; false when either side refuses.
    virtual bool ConnectPlayables(StatePlayable* source, StatePlayable* destination, int32_t sourcePort,
                                  int32_t destinationPort) = 0;
    virtual void DisconnectPlayableInput(StatePlayable* playable, int32_t input) = 0;
    // Destroys every node below and including playable, then frees them.
    virtual void ReleasePlayableSubtree(StatePlayable* playable) = 0;

protected:
    ~StatePlayableAllocator() = default;
};

// The controller playable's side of an evaluation: whether its graph still
// exists, and the state machine messages of entry and exit selectors.
class ControllerLivenessSink
{
public:
    virtual bool IsValid() const = 0;
    virtual bool WantsStateMachineMessages() const = 0;
    // mask 32 (enter) or 64 (exit); may destroy the graph.
    virtual void SendStateMachineMessage(uint32_t fullPathID, int32_t layerIndex, int32_t mask) = 0;

protected:
    ~ControllerLivenessSink() = default;
};
} // namespace animator
