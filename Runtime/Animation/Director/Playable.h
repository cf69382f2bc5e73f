#pragma once
// Playables: the nodes of a director graph. Each holds its connections in a
// pooled PlayableNode (weighted inputs, outputs), a play state and, for
// playables made by scripts, its managed object with the index of its
// class's script callbacks. Created, connected and released on the main
// thread; graph walks on job threads only read them.

#include "Runtime/Core/Threads/AtomicNode.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>

class Object;
class Playable;
struct DirectorFrameState;

// What one walk hands every playable it processes: the frame's data and the
// output object of the walk.
struct PlayableFrameContext
{
    const void* frameData = nullptr;
    Object* output = nullptr;
};

// The output target that marks an output bound to a player, not a playable.
inline Playable* PlayerBoundOutput()
{
    return reinterpret_cast<Playable*>(uintptr_t(2));
}
inline bool IsPlayerBoundOutput(const Playable* p)
{
    return reinterpret_cast<uintptr_t>(p) == 2;
}

struct PlayableInput
{
    Playable* playable = nullptr;
    float weight = 0.0f;
};

// The connection record of a playable, from the size-class pools: class c
// has room for 4 << c inputs and outputs; class 4 grows its arrays in place.
struct PlayableNode
{
    // The pools link free nodes through it.
    AtomicNode poolLink;
    PlayableInput* inputs;
    Playable** outputs;
    uint32_t inputCount;
    uint32_t inputCapacity;
    uint32_t outputCount;
    uint32_t outputCapacity;
    int32_t sizeClass;
    // The arrays were moved out of the node's own block (class 4 growth).
    bool grown;
};

enum PlayState
{
    kPlayablePaused = 0,
    kPlayablePlaying = 1,
};

class Playable
{
public:
    typedef PlayableInput Input;

    // A native playable: no managed object, no script callbacks (index -1).
    Playable();
    // A scripts' playable: keeps a strong handle, looks its class's
    // callbacks up and is queued as created with the director.
    explicit Playable(ScriptingObjectPtr managed);
    // Returns the node to its pool.
    virtual ~Playable();
    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;

    virtual bool HasNoScriptCallbacks() const { return m_ScriptCallbacksIndex == -1; }
    // Calls the managed "PrepareFrame" with the frame's data.
    virtual void PrepareFrame(const DirectorFrameState& frame);
    // Whether PrepareFrame does nothing now and will keep doing nothing
    // while the director's graph version stays: the preparing walk then
    // skips the playable. Only classes that know their PrepareFrame say so.
    virtual bool IsPrepareFrameInert() const { return false; }
    // Asks for the memory that the preparing walk reads first beyond the
    // playable's own lines (asked for earlier by the walk's caller): walks
    // over many graphs wait on their memory otherwise.
    virtual void PrefetchForWalk() const;
    virtual void SetTime(double time);
    virtual double GetTime() { return 0.0; }
    virtual void SetPlayState(int state);
    virtual int GetPlayState() const { return m_PlayState; }
    // Calls itself with the same arguments on every input's source.
    virtual void ForwardToInputs(void* first, void* second);
    // The frame-processing operation of the processing walk: the base calls
    // the managed "ProcessFrame" and continues.
    virtual bool ProcessOutputFrame(uint32_t value, const PlayableFrameContext& context, intptr_t first, intptr_t last);
    // Drops the managed link and its handle.
    virtual void ReleaseScriptHandle();
    virtual bool SetInputConnection(Playable* source, int index);
    virtual bool SetOutputConnection(Playable* target, int index);

    // Source output port -> target input port; -1 appends (input) or means
    // port 0 (output). The target may be null or PlayerBoundOutput().
    static bool Connect(Playable* source, Playable* target, int sourceOutputPort, int targetInputPort);
    void Disconnect(int index);
    void ClearInputs();
    // Before destruction: no neighbour keeps a pointer to this playable.
    // Returns whether an output was bound to a player.
    bool DetachFromGraph();

    // Appends an input of that weight.
    void AddInput(Playable* playable, float weight);
    // Ignored unless 0 <= index < input count and weight >= 0.
    void SetInputWeight(int index, float weight);
    // -1 for an index out of range.
    float GetInputWeight(int index) const;
    int GetInputCount() const { return int(m_Node->inputCount); }
    int GetOutputCount() const { return int(m_Node->outputCount); }
    Playable* GetInputSource(int index) const;
    Playable* GetOutputTarget(int index) const;
    const PlayableInput* InputsBegin() const { return m_Node->inputs; }
    const PlayableInput* InputsEnd() const { return m_Node->inputs + m_Node->inputCount; }
    const PlayableNode& GetNode() const { return *m_Node; }

    // Null for a null pointer or the player-bound value.
    static ScriptingObjectPtr GetManagedObject(const Playable* playable);
    ScriptingObjectPtr GetManagedObject() const { return m_ManagedObject; }
    // Forgets the managed object (ReleaseEnginePlayable, ReleaseAllPlayables).
    void ClearManagedLink() { m_ManagedObject = nullptr; }
    int GetScriptCallbacksIndex() const { return m_ScriptCallbacksIndex; }
    // Set once by the animation playables' constructors: the animation
    // walks test it in place of a dynamic_cast per input per evaluation.
    bool IsAnimationPlayable() const { return m_IsAnimationPlayable; }
    // Unique for the process's life: the topology hash mixes it, since a
    // graph rebuilt in the same shape may get the freed playables' addresses.
    uint64_t GetSerial() const { return m_Serial; }

protected:
    void MarkAsAnimationPlayable() { m_IsAnimationPlayable = true; }
    // The base PrepareFrame calls no script: the managed object and its
    // callbacks are fixed at construction, so this holds until released.
    bool HasNoPrepareCallback() const { return m_ScriptCallbacksIndex <= 0 || m_ManagedObject == nullptr; }

private:
    // Moves the connections to a node of the next size class.
    void GrowNode();

    ScriptingObjectPtr m_ManagedObject;
    PlayableNode* m_Node;
    int m_PlayState;
    int16_t m_ScriptCallbacksIndex;
    bool m_IsAnimationPlayable = false;
    uint64_t m_GCHandle;
    uint64_t m_Serial;
};
