#pragma once
// The animation branch of the director's playables: the base that walks a
// tree of animation playables (bindings, evaluation, event and clip
// collection, behaviours, destruction), the records every evaluation reads
// (the animator's evaluation context and the per-evaluation input) and the
// output helpers used around an evaluation. Engine-made playables live in
// their owner's AnimationAllocator and are destroyed through it. Graphs are
// built and bound on the main thread; an evaluation walks one graph on one
// thread.
//
// Every animation playable is also a StatePlayable, so that the state
// machine evaluation keeps its graph in step through the same nodes.

#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animator/Evaluation/PlayableOutput.h"
#include "Runtime/Animator/Playables/AnimatorStateInfo.h"
#include "Runtime/Animator/StateMachine/StatePlayables.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Serialization/Transfer/AnimationAllocator.h"

#include <cstdint>
#include <new>

class AnimationClip;
class AnimatorControllerPlayable;
class Object;
class UserList;

namespace animator
{
struct AvatarConstant;
struct ControllerBindingConstant;
struct ClipBindingEntry;
struct ClipOutput;

// What every node of an animator's graph evaluates into.
using AnimationPlayableOutput = PlayableOutput;

// What the animator hands every evaluation, rebuilt after each binding: the
// value layout and its defaults, the animation set (per clip the map from
// that layout to the clip's curves), the avatar, and the flags.
struct AnimatorEvaluationContext
{
    const ValueArrayConstant* m_ValueConstant = nullptr;
    const ValueArray* m_DefaultValues = nullptr;
    const ControllerBindingConstant* m_AnimationSet = nullptr;
    // The set's curve counts stand for the clips' own (not kept here: the
    // clips' own counts are always used).
    bool m_PrecomputedCurveCounts = false;
    const AvatarConstant* m_AvatarConstant = nullptr;
    // The value that carries the gravity weight; -1 for none.
    int32_t m_GravityWeightIndex = -1;
    // Root motion is wanted (generic root motion or a root-animated set).
    bool m_RootMotion = false;
    bool m_IsHuman = false;
    // The avatar has a generic root-motion node.
    bool m_HasRootMotionNode = false;
    bool m_LayersAffectMassCenter = false;
    // The avatar's human has the left / right hand.
    bool m_HasLeftHand = false;
    bool m_HasRightHand = false;
    // The animation set memory's clip output, shared by the animator's clip
    // playables (one evaluates at a time); null when the owner has none.
    ClipOutput* m_SharedClipOutput = nullptr;
};

// Per evaluation: the step, target matching, and per layer the additive
// flag, body mask and the layer's values of the previous frame.
struct AnimationPlayableEvaluationInput
{
    float m_DeltaTime = 0.0f;
    // 0 motion, 1 body root, 2..5 goals; clamped to 0..5 when used.
    int32_t m_TargetIndex = 0;
    float m_TargetTime = 1.0f;
    bool m_Additive = false;
    const HumanPoseMask* m_BodyMask = nullptr;
    const ValueArray* m_ReferenceValues = nullptr;
    bool m_RootPose = false;
    bool m_NoScale = false;
    // The root-motion record already holds velocities (no division by the
    // step in FinishOutput).
    bool m_VelocityGiven = false;
};

// One clip that may fire animation events this frame. The times are clip
// times in seconds after the clip's loop settings were applied.
struct AnimationClipEventInfo
{
    AnimationClip* m_Clip = nullptr;
    float m_Time = 0.0f;
    float m_PreviousTime = 0.0f;
    AnimatorStateInfo m_StateInfo;
    int32_t m_ClipInstanceID = 0;
    float m_Weight = 0.0f;
    float m_Speed = 1.0f;
};
typedef dynamic_array<AnimationClipEventInfo> AnimationClipEventList;

// Every value unwritten; root motion and human poses reset as the context
// needs them.
void ClearOutput(const AnimatorEvaluationContext& context, AnimationPlayableOutput& output);
// Closes the values (unwritten ones take the defaults) and turns the
// accumulated root motion into velocities over the input's step.
void FinishOutput(const AnimatorEvaluationContext& context, const AnimationPlayableEvaluationInput& input,
                  AnimationPlayableOutput& output);
// Unwritten values take the context's defaults.
void FillUnwrittenFromDefaults(const AnimatorEvaluationContext& context, AnimationPlayableOutput& output);
// Resets the output's root motion and, for humans, its human poses.
void ResetOutputMotion(const AnimatorEvaluationContext& context, AnimationPlayableOutput& output);
} // namespace animator

// An AnimationAllocator over the Animation memory label.
class AnimationPlayableAllocator final : public AnimationAllocator
{
public:
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void* address) override;
};

typedef dynamic_array<AnimationClip*> AnimationClipList;
typedef dynamic_array<AnimatorControllerPlayable*> ControllerPlayableList;

class AnimationPlayable : public Playable, public animator::StatePlayable
{
public:
    AnimationPlayable();
    explicit AnimationPlayable(ScriptingObjectPtr managed);
    ~AnimationPlayable() override;

    // An animation playable's script side never has Playable callbacks.
    bool HasNoScriptCallbacks() const override { return false; }
    // Connect, then mark the inputs changed.
    bool SetInputConnection(Playable* source, int index) override;

    // Clears bindings allocated, then frees the managed handle.
    virtual void Release();
    virtual void AllocateBindings(const animator::AnimatorEvaluationContext& context);
    // Evaluates every connected input in order, with the same arguments.
    virtual void Evaluate(const animator::AnimatorEvaluationContext& context,
                          const animator::AnimationPlayableEvaluationInput& input,
                          animator::AnimationPlayableOutput& output);
    virtual void CollectClips(AnimationClipList& clips);
    // Clears inputs changed, then forwards.
    virtual void PrepareEvaluation(const animator::AnimatorEvaluationContext& context,
                                   animator::AnimationPlayableOutput& output);
    // Forwards to input i with weight x (input weight i).
    virtual void CollectAnimationEvents(float weight, animator::AnimationClipEventList& events);
    virtual void GatherControllerPlayables(ControllerPlayableList& playables);
    virtual void CreateBehaviours(Object* animator);
    virtual void DestroyBehaviours();
    virtual void DeallocateBindings();
    virtual void AddUsers(UserList& users);
    // Own flag or any connected input's answer.
    virtual bool HasInputsChanged() const;
    AnimationClip* GetClip() const override { return nullptr; }
    virtual void SetEventFlags(int32_t flags);
    // Inputs first, then Destroy on itself.
    virtual void DestroyRecursive(AnimationAllocator& allocator);
    // Runs the destructor and returns the memory to the allocator.
    virtual void Destroy(AnimationAllocator& allocator);

    // animator::StatePlayable, over the director connections.
    int32_t GetInputCount() const override { return Playable::GetInputCount(); }
    animator::StatePlayable* GetInput(int32_t index) const override { return GetAnimationInput(index); }
    float GetInputWeight(int32_t index) const override { return Playable::GetInputWeight(index); }
    void SetInputWeight(int32_t index, float weight) override { Playable::SetInputWeight(index, weight); }
    void SetPlayState(int32_t state) override { Playable::SetPlayState(state); }

    // Null for an empty input, a player-bound one or a playable of
    // another kind. Inline: every walk of the graph calls it per input.
    AnimationPlayable* GetAnimationInput(int32_t index) const
    {
        if (index < 0 || index >= Playable::GetInputCount())
            return nullptr;
        Playable* source = InputsBegin()[index].playable;
        if (source == nullptr || IsPlayerBoundOutput(source) || !source->IsAnimationPlayable())
            return nullptr;
        return static_cast<AnimationPlayable*>(source);
    }

    // parent.SetInput(child, inputIndex), child.SetOutput(parent,
    // outputIndex); both inputs-changed flags cleared afterwards.
    static bool ConnectPlayable(AnimationPlayable* child, AnimationPlayable* parent, int outputIndex, int inputIndex);
    // Disconnect, then inputs changed cleared.
    void DisconnectInput(int index);
    // The node first, then each connected input, depth first.
    void AllocateBindingsRecursive(const animator::AnimatorEvaluationContext& context);
    // Each connected input first, then the node.
    void ReleaseRecursive();

    bool GetInputsChangedFlag() const { return m_InputsChanged; }
    // Setting it counts as a change of the graph (the director's version).
    void SetInputsChangedFlag(bool changed)
    {
        if (changed)
            NoteInputsChanged();
        m_InputsChanged = changed;
    }
    bool AreBindingsAllocated() const { return m_BindingsAllocated; }
    static void NoteInputsChanged();
    AnimationAllocator& GetAllocator() { return m_Allocator; }

    // An engine-side playable made in allocator's memory; null when the
    // allocator has none left.
    template <class T> static T* Create(AnimationAllocator& allocator);

protected:
    void SetBindingsAllocated(bool allocated) { m_BindingsAllocated = allocated; }

private:
    bool m_InputsChanged = false;
    AnimationPlayableAllocator m_Allocator;
    bool m_BindingsAllocated = false;
};

template <class T> T* AnimationPlayable::Create(AnimationAllocator& allocator)
{
    void* raw = allocator.Allocate(sizeof(T), alignof(T) < 16 ? alignof(T) : 16);
    return raw ? new (raw) T() : nullptr;
}
