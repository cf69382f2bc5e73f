#pragma once
// Runs one runtime animator controller as a node of a playable graph. It
// owns what is per instance while the controller runs: the goto requests,
// the runtime state (parameter values, layer weights, every state machine's
// memory), the scratch of the evaluation, the behaviour instances, and the
// internal graph below itself (a layer mixer whose input i is layer i's
// mixer; the state machines connect their state playables to those). The
// controller and its constant are not owned. Main thread, except Evaluate
// on the evaluating thread.

#include "Runtime/Animation/AnimationBlobAllocator.h"
#include "Runtime/Animator/Controller/StateMachineBehaviourVectorDescription.h"
#include "Runtime/Animator/Playables/AnimationPlayable.h"
#include "Runtime/Animator/Playables/AnimationStatePlayableAllocator.h"
#include "Runtime/Animator/Playables/ControllerPlayableRecords.h"
#include "Runtime/Animator/Playables/StateMachineBehaviourSender.h"
#include "Runtime/Animator/StateMachine/StateMachineRecords.h"
#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class AnimationLayerMixerPlayable;
class RuntimeAnimatorController;

namespace animator
{
struct ControllerConstant;
struct ControllerInput;
struct ControllerMemory;
struct ControllerWorkspace;
struct LayerConstant;
struct StateMachineConstant;
struct StateMachineMemory;
} // namespace animator

class AnimatorControllerPlayable : public AnimationPlayable,
                                   public ControllerBehaviourHost,
                                   private animator::ControllerLivenessSink
{
public:
    // Parameter access results; combined by OR.
    enum ParameterResult : int32_t
    {
        kParameterDone = 1,
        kParameterTypeMismatch = 2,
        kParameterMissing = 4,
        kParameterNotInitialized = 8,
        kParameterControlledByCurve = 16,
    };

    AnimatorControllerPlayable();
    explicit AnimatorControllerPlayable(ScriptingObjectPtr managed);
    ~AnimatorControllerPlayable() override;

    // Director path: advances the state machines by the frame's step.
    void PrepareFrame(const DirectorFrameState& frame) override;
    // The connections, the records and the clip and mixer tables.
    void PrefetchForWalk() const override;
    void Release() override;
    void Evaluate(const animator::AnimatorEvaluationContext& context,
                  const animator::AnimationPlayableEvaluationInput& input,
                  animator::AnimationPlayableOutput& output) override;
    void CollectClips(AnimationClipList& clips) override;
    void PrepareEvaluation(const animator::AnimatorEvaluationContext& context,
                           animator::AnimationPlayableOutput& output) override;
    void GatherControllerPlayables(ControllerPlayableList& playables) override;
    void CreateBehaviours(Object* animator) override;
    void DestroyBehaviours() override;
    // The first instance of the class (or derived from it), 0 for none;
    // every such instance.
    int32_t GetBehaviour(ScriptingClassPtr klass) const;
    StateMachineBehaviourInstances GetBehaviours(ScriptingClassPtr klass) const;
    StateMachineBehaviourSender& GetBehaviourSender() { return m_BehaviourSender; }
    void DeallocateBindings() override;
    void AddUsers(UserList& users) override;
    virtual RuntimeAnimatorController* GetAnimatorController() const { return m_Controller; }
    void Destroy(AnimationAllocator& allocator) override;

    // Parameters by name hash; each returns a ParameterResult.
    virtual int32_t GetFloat(uint32_t id, float& value) const;
    virtual int32_t SetFloat(uint32_t id, float value);
    virtual int32_t GetInteger(uint32_t id, int32_t& value) const;
    virtual int32_t SetInteger(uint32_t id, int32_t value);
    virtual int32_t GetBool(uint32_t id, bool& value) const;
    virtual int32_t SetBool(uint32_t id, bool value);
    virtual int32_t ResetTrigger(uint32_t id) { return SetBool(id, false); }
    virtual int32_t SetTrigger(uint32_t id) { return SetBool(id, true); }

    // ControllerBehaviourHost.
    bool IsInitialized() const override { return m_RuntimeState != nullptr; }
    bool HasBehaviours() const override { return !m_BehaviourInstances.empty(); }
    const StateMachineBehaviourInstances& GetBehaviours() const override { return m_BehaviourInstances; }
    const animator::StateMachineBehaviourVectorDescription* GetBehaviourTable() const override;

    // Nothing when unchanged; otherwise rebuilds the runtime state and graph.
    void SetAnimatorController(RuntimeAnimatorController* controller);
    // Keeps the runtime state; rebuilds only the graph (an override of the
    // same controller).
    void SwapAnimatorController(RuntimeAnimatorController* controller);
    void UpdateStateMachines(float deltaTime);
    // Rebuilds when the controller's constant is no longer the one the
    // runtime state was made from.
    void CheckControllerConstant();
    // The recorder: the runtime state as one block from the allocator.
    void CompactControllerMemory(AnimationAllocator& allocator);
    // Recorder playback: copies the state in and freezes it.
    void RestoreControllerMemory(const animator::ControllerMemory& source, AnimationAllocator& allocator);
    void AdvanceActivationStage();
    int32_t GetLayerCount() const;

    // Parameter queries and reports.
    int32_t IsParameterControlledByCurve(uint32_t id) const;
    // One log line per set bit of code, in the order 2, 4, 8, 16.
    void ReportParameterError(int32_t code, const char* name) const;
    void ReportParameterError(int32_t code, uint32_t id) const;

    // Layers.
    bool ValidateLayerIndex(int32_t layer) const;
    int32_t GetLayerIndex(const char* name) const;
    QueltStr GetLayerName(int32_t layer) const;
    QueltStr ResolveHash(uint32_t id) const;
    float GetLayerWeight(int32_t layer) const;
    void SetLayerWeight(int32_t layer, float weight);

    // States, transitions and clips; which: 0 current, 1 next, 2 previous.
    bool IsInTransition(int32_t layer) const;
    bool GetAnimatorStateInfo(int32_t layer, int32_t which, AnimatorStateInfo& info) const;
    bool GetStateInfo(int32_t layer, uint32_t stateIndex, AnimatorStateInfo& info) const;
    bool GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& info) const;
    bool GetAnimatorClipInfo(int32_t layer, bool current, std::vector<AnimatorClipInfo>& clips) const;
    bool HasState(int32_t layer, uint32_t id) const;

    // Goto requests; a normalized or fixed time of -infinity means none given.
    void Play(int32_t layer, uint32_t id, float normalizedTime, float transitionDuration, float transitionOffset);
    void PlayInFixedTime(int32_t layer, uint32_t id, float fixedTime, float transitionDuration, float transitionOffset);
    bool ValidateGotoState(int32_t& layer, uint32_t id) const;

    std::vector<AnimatorControllerParameter> GetParameters() const;

    // Read access for the owner and tests.
    const animator::ControllerConstant* GetControllerConstant() const { return m_ControllerConstant; }
    animator::ControllerMemory* GetRuntimeState() const { return m_RuntimeState; }
    const animator::ControllerInput* GetGotoRequests() const { return m_GotoRequests; }
    const animator::ControllerWorkspace* GetScratch() const { return m_Scratch; }
    size_t GetCompactedSize() const { return m_CompactedSize; }
    // Input 0, or null without a graph.
    AnimationLayerMixerPlayable* GetLayerMixer() const;
    // Layer i's mixer (input i of the layer mixer), or null.
    AnimationPlayable* GetLayerPlayable(int32_t layer) const;
    int32_t GetActivationStage() const;
    bool IsFrozen() const;

    // The owner's own sweep steps the records of a plain controller: the
    // director's walk then only notes the frame's step for it.
    void SetStepDeferred(bool deferred) { m_StepDeferred = deferred; }
    bool IsStepDeferred() const { return m_StepDeferred; }
    // The step the walk left this frame, once.
    bool TakeDeferredStep(float& delta);
    bool HasPendingStep() const { return m_StepPending; }
    // What the owner's sweep put in place of the state nodes it no longer
    // keeps up: the clip and weight at the layer mixer's inputs 0 and 1.
    struct DeferredStateSlots
    {
        AnimationClip* clips[2] = {nullptr, nullptr};
        float weights[2] = {1.0f, 1.0f};
        bool present[2] = {false, false};
    };
    // The slots to fill; the state nodes are stale from then on.
    DeferredStateSlots& TakeOverStateNodes();
    // Brings stale state nodes back to the slots, keeping those that still
    // play their slot's clip, so that the next step finds the graph as it
    // would have left it.
    void DropStaleStateNodes();

private:
    struct MotionSetMixers
    {
        animator::StatePlayable** m_Mixers = nullptr;
        uint32_t m_Count = 0;
    };

    // animator::ControllerLivenessSink: valid while the records the current
    // evaluation holds still exist.
    bool IsValid() const override;
    bool WantsStateMachineMessages() const override { return HasBehaviours(); }
    void SendStateMachineMessage(uint32_t fullPathID, int32_t layerIndex, int32_t mask) override;

    void RebuildControllerMemory();
    void ReleaseControllerMemory();
    void BuildControllerGraph();
    void FreeMotionSetMixers();
    void FreeRuntimeState();

    const animator::LayerConstant* GetLayer(int32_t layer) const;
    const animator::StateMachineConstant* GetLayerStateMachine(int32_t layer) const;
    animator::StateMachineMemory* GetLayerStateMachineMemory(int32_t layer) const;
    // The value record's position in m_Values for the id, or -1.
    int32_t FindParameter(uint32_t id) const;
    bool IsValueDrivenByCurve(int32_t valueIndex) const;
    int32_t InstanceIDForLog() const;

    RuntimeAnimatorController* m_Controller = nullptr;
    const animator::ControllerConstant* m_ControllerConstant = nullptr;
    animator::ControllerInput* m_GotoRequests = nullptr;
    animator::ControllerMemory* m_RuntimeState = nullptr;
    animator::ControllerWorkspace* m_Scratch = nullptr;
    size_t m_CompactedSize = 0;
    StateMachineBehaviourInstances m_BehaviourInstances;
    StateMachineBehaviourSender m_BehaviourSender;
    MotionSetMixers* m_MotionSetMixers = nullptr;
    uint32_t m_MotionSetMixerCount = 0;

    // Where a compacted runtime state came from, so it goes back there.
    AnimationAllocator* m_CompactedAllocator = nullptr;
    // The goto requests, runtime state and scratch side by side: every
    // update reads them all, and apart (one small heap block each) each
    // costs its own cache miss. Freed all at once with the records.
    AnimationBlobAllocator m_RecordBlob{kRecordBlobSize};
    static constexpr size_t kRecordBlobSize = 2048;
    AnimationStatePlayableAllocator m_NodeAllocator;
    // Bumped whenever the records or the graph an evaluation holds go away,
    // so that a behaviour that rebuilds them ends the step.
    uint32_t m_Generation = 0;
    uint32_t m_EvaluatingGeneration = 0;
    std::vector<animator::StateMachineClipOverride> m_ClipOverrides;
    std::vector<AnimationClip*> m_Clips;
    // The controller's clip IDs m_Clips was resolved from, and the count of
    // destroyed clips then; kept only when every ID resolved to a clip.
    std::vector<int32_t> m_ClipIDs;
    uint32_t m_ClipsResolvedAtDestroyedCount = 0;
    bool m_ClipsAllResolved = false;
    bool m_StepDeferred = false;
    bool m_StepPending = false;
    bool m_StateNodesStale = false;
    float m_PendingDelta = 0.0f;
    DeferredStateSlots m_DeferredSlots;
};
