#pragma once
// Animator (class 95): plays an animator controller (or a playable that a
// script bound through the director) on the hierarchy under its game
// object, optionally through an avatar. It owns the bindings between the
// avatar, the controller and the hierarchy (rebuilt by Rebind and Prepare,
// dropped by ClearBindings), its own controller playable, the root motion
// and target matching results, the culling state and the recorder.
// Animators are updated in batches by the director's passes; the jobs of a
// batch touch only their own animator. Everything else: main thread only.
//
// The class is spread over several sources: Animator.cpp (the component,
// bindings, setters, messages, culling), AnimatorFrameUpdate.cpp (the
// batch update), AnimatorEvaluation.cpp (evaluation, root motion, target
// matching, IK and write jobs), AnimatorOperations.cpp (the script-facing
// operations), AnimatorRecorder.cpp and AnimatorUtility.cpp.

#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animator/Playables/AnimationPlayable.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Animator/Playables/StateMachineBehaviourSender.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform/UserList.h"

#include <cstdint>
#include <vector>

class AnimationClip;
class AnimatorControllerPlayable;
struct AnimatorFastRecord;
class Avatar;
class Renderer;
class RuntimeAnimatorController;
class Transform;
struct AnimatorRecorder;
struct AnimatorControllerParameter;
struct AnimatorTransitionInfo;
struct AnimatorClipInfo;
struct AnimatorStateInfo;
struct MessageData;

namespace animator
{
struct AvatarConstant;
struct AvatarInput;
struct AvatarMemory;
struct AvatarOutput;
struct AvatarTransformBindings;
struct AvatarWorkspace;
struct AnimationSet;
struct AnimationSetBindings;
struct AnimationSetMemory;
struct ControllerBindingSet;
struct ControllerBoundTargets;
struct ControllerConstant;
struct SkeletonMatrixArray;
struct ValueArray;
struct ValueArrayMask;
} // namespace animator

// The avatar side of an animator's bindings. Every record is made through
// the state's own allocator; a generated default constant is owned.
struct AnimatorAvatarState
{
    AnimationPlayableAllocator allocator;
    const animator::AvatarConstant* constant = nullptr;
    animator::AvatarConstant* ownedConstant = nullptr;
    animator::AvatarInput* input = nullptr;
    animator::AvatarMemory* memory = nullptr;
    animator::AvatarWorkspace* workspace = nullptr;
    animator::AvatarOutput* output = nullptr;
    animator::AvatarTransformBindings* skeletonBinding = nullptr;
    // World matrices of the skeleton (no transform hierarchy): the
    // output's, not owned here.
    animator::SkeletonMatrixArray* worldMatrices = nullptr;
    // The workspace root is memory->m_AvatarX.
    // The size of a workspace blob copied for the recorder.
    size_t workspaceBlobSize = 0;
    // The evaluation's written-values mask, kept from frame to frame for the
    // value layout it was made for (dropped when the evaluation context is
    // rebuilt); only the animator's own job touches it.
    animator::ValueArrayMask* evaluationMask = nullptr;
    const animator::ValueArrayConstant* evaluationMaskLayout = nullptr;
    // The graph root of the last evaluation preparation walk and the
    // director's graph version before it; only the animator's own job
    // touches them.
    const AnimationPlayable* preparedRoot = nullptr;
    uint32_t preparedGraphVersion = 0;
    bool ownsConstant = false;
    bool bound = false;
    // The constant has a human: the frame asks every animator, and the
    // constant's own line is one more to wait for.
    bool human = false;
    // Frame update flags: the first update after a bind is pending; the
    // world matrices hold this frame's pose; the IK and write flags of the
    // output (first pass, solve, write).
    bool firstUpdatePending = false;
    bool matricesValid = false;
    bool firstIKPass = false;
    bool solve = false;
    bool write = false;
};

// The controller side: which curves drive which target, the controller's
// animation set and its sampling memory, and the value arrays (current and
// default values of everything animated).
struct AnimatorControllerState
{
    AnimationPlayableAllocator allocator;
    const animator::ControllerConstant* controllerConstant = nullptr;
    // The controller's own set (borrowed) or one built from the clip list
    // (owned) for a script-bound playable.
    const animator::ControllerBindingSet* bindingSet = nullptr;
    animator::ControllerBindingSet* ownedBindingSet = nullptr;
    animator::ControllerBoundTargets* genericBindings = nullptr;
    // Whether the bindings write float or object properties: the frame asks
    // every animator, and the bindings' line is one more to wait for.
    bool writesFloats = false;
    bool writesObjects = false;
    // The transform the bindings' root values belong to (the avatar root
    // at binding time): the root motion pass writes them, not the write job.
    Transform* boundRoot = nullptr;
    // Whether the bindings write a transform other than that root (none
    // appears before the next binding).
    bool writesBelowRoot = false;
    animator::AnimationSet* animationSet = nullptr;
    animator::AnimationSetMemory* animationSetMemory = nullptr;
    // The current values sit in the avatar output (made through the avatar
    // state's allocator, freed with this state); the defaults are the
    // generic bindings'.
    animator::ValueArray* values = nullptr;
    animator::ValueArray* defaultValues = nullptr;
};

// One event that the evaluation found, fired after the jobs.
typedef animator::AnimationClipEventList AnimatorEventList;

class Animator : public DirectorPlayer
{
    QUELT_DECLARE_OBJECT_CLASS(Animator, DirectorPlayer, ClassID(Animator), "Animator")
public:
    enum CullingMode
    {
        kCullAlwaysAnimate = 0,
        kCullUpdateTransforms = 1,
        kCullCompletely = 2,
    };
    enum UpdateMode
    {
        kUpdateNormal = 0,
        kUpdateAnimatePhysics = 1,
        kUpdateUnscaledTime = 2,
    };
    enum RecorderMode
    {
        kRecorderOffline = 0,
        kRecorderPlayback = 1,
        kRecorderRecord = 2,
    };
    enum Flags
    {
        kRootMotionPass = 2,
        kIKPass = 4,
    };
    // Event code invoked on the object when the bindings are cleared.
    enum
    {
        kBindingsClearedEvent = 3,
    };

    Animator(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Animator() override;

    static void InitializeClass();
    static void CleanupClass();

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // ---- Animator.cpp: the component ----
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void Deactivate(Quelt::DeactivateOperation operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // The director's source-playable notification (OnSourcePlayableChanged).
    void OnGraphTopologyChanged(DirectorFrameState& frame, Playable* root, int port) override;
    int GetTimeUpdateMode() override;
    void PlayInternal(Playable* root, ScriptingObjectPtr playerData) override;
    void OnBoundPlayableReleased(Playable* playable) override;
    // Sets the graph's pass group (ApplyUpdatePass).
    void SetupGraphPlayer() override;
    virtual void OnTransformChanged(int changeMask);
    virtual const StateMachineBehaviourInstances* GetControllerBehaviours() const;

    void OnSourcePlayableChanged();
    int ApplyUpdatePass() const;
    void PlayInternal();

    void Rebind();
    bool Prepare();
    // The own controller playable's speed = the animator's.
    void CopySpeedToOwnPlayable();
    void ClearBindings();
    // Rebuild without dropping the source playable (Prepare's body).
    void RebuildBindings();
    void SetupCulling();
    // The update's binding of the director entry's playable.
    void BindSourcePlayable(AnimationPlayable* playable);
    void ResetWrittenGenericValues();

    void SetRuntimeAnimatorController(RuntimeAnimatorController* controller);
    RuntimeAnimatorController* GetRuntimeAnimatorController() const;
    void SetAvatar(Avatar* avatar);
    Avatar* GetAvatar() const;
    void SetCullingMode(int mode);
    int GetCullingMode() const { return m_CullingMode; }
    void SetHasTransformHierarchy(bool value);
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    const animator::AvatarConstant* GetAvatarConstant();
    void SetVisible(bool visible);
    bool IsVisible() const { return m_Visible; }
    // The transform the avatar's skeleton starts at (the animator's own
    // transform when the avatar root path finds nothing).
    Transform& GetAvatarRoot();

    bool IsBound() const { return m_AvatarState.bound; }
    bool HasGenericBindings() const { return m_ControllerState.genericBindings != nullptr; }
    bool IsHuman() const;

    AnimatorAvatarState& GetAvatarState() { return m_AvatarState; }
    AnimatorControllerState& GetControllerState() { return m_ControllerState; }
    const animator::AnimatorEvaluationContext& GetEvaluationContext() const { return m_EvaluationContext; }
    AnimatorControllerPlayable* GetOwnControllerPlayable() const { return m_ControllerPlayable; }
    AnimationPlayable* GetSourcePlayable() const { return m_SourcePlayable; }
    // Refilled from the source playable when empty.
    ControllerPlayableList& GetControllerPlayables();
    const AnimationClipList& GetClipList() const { return m_ClipList; }
    const dynamic_array<int32_t>& GetCullingRenderers() const { return m_CullingRenderers; }
    const dynamic_array<int32_t>& GetAnimatedRenderers() const { return m_AnimatedRenderers; }
    JobGroupID& GetJobFence() { return m_JobFence; }
    uint32_t GetFlags() const { return m_Flags; }
    void SetFlags(uint32_t flags) { m_Flags = flags; }

    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool value) { m_ApplyRootMotion = value; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }
    void SetLinearVelocityBlending(bool value) { m_LinearVelocityBlending = value; }
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    void SetAllowConstantClipSamplingOptimization(bool value) { m_AllowConstantClipSamplingOptimization = value; }
    int GetUpdateMode() const { return m_UpdateMode; }
    float GetSpeed() const { return m_Speed; }
    bool GetLogWarnings() const { return m_LogWarnings; }
    void SetLogWarnings(bool value) { m_LogWarnings = value; }
    bool GetFireEvents() const { return m_FireEvents; }
    void SetFireEvents(bool value) { m_FireEvents = value; }
    int GetRecorderMode() const { return m_RecorderMode; }

    // ---- AnimatorFrameUpdate.cpp: the batch update ----
    // The director's GetFrameCallbacks override (which hands it these
    // callbacks) is declared with its definition in that file's block at
    // the end of the class, so that the class links before that file.
    void GetUpdateCallbacks(DirectorFrameCallbackList& callbacks);
    static void UpdatePhaseACallback(PlayerOutputEntry* entries, size_t count);
    static void UpdatePhaseBCallback(PlayerOutputEntry* entries, size_t count);
    static void BatchUpdate(PlayerOutputEntry* entries, size_t count, bool phaseA, bool phaseB, bool forced);
    void Update(float deltaTime);
    // The catch-up update when a culled animator becomes visible.
    void VisibilityCatchUp();
    float GetAnimatorDeltaTime(float graphDelta) const;

    // ---- AnimatorEvaluation.cpp: evaluation, root motion, IK, writing ----
    static void EvaluationJob(Animator* animator);
    void RootMotionPass();
    static void PrefetchRootMotionPass(const Animator* animator);
    // A worker's share of a plain animator's root-motion pass (the root's
    // values written without their change notice), for a batch where no
    // script runs between the evaluation and the pass and no animator's
    // root lies under another's; false (nothing done) where the pass is
    // left whole to the main thread.
    bool RootPassJob();
    // The main thread's rest of a pass RootPassJob took: the change notice
    // and what the avatar keeps of the root.
    void FinishRootPass();
    // What the avatar keeps of the root after the pass.
    void KeepRootInAvatar(const Transform& transform);
    void ApplyBuiltinRootMotion();
    void MatchTarget(const Vector3f& matchPosition, const Quaternionf& matchRotation, int targetBodyPart,
                     const Vector3f& positionWeights, float rotationWeight, float startNormalizedTime,
                     float targetNormalizedTime);
    void InterruptMatchTarget(bool complete);
    bool IsMatchingTarget() const { return m_MatchStartTime >= 0.0f; }
    static void BodyPrePassJob(Animator* animator);
    static void SolveJob(Animator* animator);
    static void WriteJob(Animator* animator);
    // Whether WriteJob writes anything for it.
    bool WriteJobWrites() const;
    bool SampleClip(AnimationClip& clip, float time);
    // The world-space skeleton pose or null; ownsResult tells whether the
    // caller frees it.
    const animator::SkeletonMatrixArray* GetGlobalSkeletonPose(bool& ownsResult);

    // ---- AnimatorOperations.cpp: script-facing operations ----
    int32_t SetFloat(uint32_t id, float value);
    int32_t SetFloat(uint32_t id, float value, float dampTime, float deltaTime);
    int32_t SetBool(uint32_t id, bool value);
    int32_t SetInteger(uint32_t id, int32_t value);
    int32_t GetFloat(uint32_t id, float& value);
    int32_t GetBool(uint32_t id, bool& value);
    int32_t GetInteger(uint32_t id, int32_t& value);
    int32_t SetTrigger(uint32_t id);
    int32_t ResetTrigger(uint32_t id);
    bool IsParameterControlledByCurve(uint32_t id);
    int32_t SetFloatString(const char* name, float value);
    int32_t SetBoolString(const char* name, bool value);
    int32_t SetIntegerString(const char* name, int32_t value);
    int32_t GetFloatString(const char* name, float& value);
    int32_t GetBoolString(const char* name, bool& value);
    int32_t GetIntegerString(const char* name, int32_t& value);
    int32_t SetTriggerString(const char* name);
    int32_t ResetTriggerString(const char* name);

    int32_t GetLayerCount();
    int32_t GetLayerIndex(const char* name);
    QueltStr GetLayerName(int32_t layer);
    float GetLayerWeight(int32_t layer);
    void SetLayerWeight(int32_t layer, float weight);
    bool IsInTransition(int32_t layer);
    bool GetCurrentAnimatorStateInfo(int32_t layer, AnimatorStateInfo& info);
    bool GetNextAnimatorStateInfo(int32_t layer, AnimatorStateInfo& info);
    bool GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& info);
    void GetCurrentAnimatorClipInfo(int32_t layer, std::vector<AnimatorClipInfo>& clips);
    void GetNextAnimatorClipInfo(int32_t layer, std::vector<AnimatorClipInfo>& clips);
    bool HasState(int32_t layer, uint32_t stateHash);
    int32_t GetBehaviour(ScriptingClassPtr type);
    std::vector<int32_t> GetBehaviours(ScriptingClassPtr type);
    std::vector<AnimatorControllerParameter> GetParameters();
    int32_t GetParameterCount();
    QueltStr ResolveHash(uint32_t hash);

    void Play(uint32_t stateHash, int32_t layer, float normalizedTime);
    void CrossFade(uint32_t stateHash, float transitionDuration, int32_t layer, float normalizedTime);
    void PlayInFixedTime(uint32_t stateHash, int32_t layer, float fixedTime);
    void CrossFadeInFixedTime(uint32_t stateHash, float transitionDuration, int32_t layer, float fixedTime);

    void SetIKPosition(int32_t goal, const Vector3f& position);
    Vector3f GetIKPosition(int32_t goal);
    void SetIKRotation(int32_t goal, const Quaternionf& rotation);
    Quaternionf GetIKRotation(int32_t goal);
    void SetIKPositionWeight(int32_t goal, float weight);
    float GetIKPositionWeight(int32_t goal);
    void SetIKRotationWeight(int32_t goal, float weight);
    float GetIKRotationWeight(int32_t goal);
    void SetIKHintPosition(int32_t goal, const Vector3f& position);
    Vector3f GetIKHintPosition(int32_t goal);
    void SetIKHintPositionWeight(int32_t goal, float weight);
    float GetHintWeightPosition(int32_t goal);
    void SetLookAtPosition(const Vector3f& position);
    void SetLookAtClampWeight(float weight);
    void SetLookAtBodyWeight(float weight);
    void SetLookAtHeadWeight(float weight);
    void SetLookAtEyesWeight(float weight);
    void SetBoneLocalRotation(int32_t humanBoneId, const Quaternionf& rotation);
    Transform* GetBoneTransform(int32_t humanBoneId);
    bool IsBoneTransform(Transform* transform);
    bool CheckIfInIKPassInternal() const { return (m_Flags & kIKPass) != 0; }

    Vector3f GetBodyPosition();
    void SetBodyPosition(const Vector3f& position);
    Quaternionf GetBodyRotation();
    void SetBodyRotation(const Quaternionf& rotation);
    Vector3f GetRootPosition();
    void SetRootPosition(const Vector3f& position);
    Quaternionf GetRootRotation();
    void SetRootRotation(const Quaternionf& rotation);
    Vector3f GetDeltaPosition() const
    {
        ResolvePendingMotion();
        return m_DeltaPosition;
    }
    Quaternionf GetDeltaRotation() const
    {
        ResolvePendingMotion();
        return m_DeltaRotation;
    }
    Vector3f GetVelocity() const
    {
        ResolvePendingMotion();
        return m_Velocity;
    }
    Vector3f GetAngularVelocity() const
    {
        ResolvePendingMotion();
        return m_AngularVelocity;
    }
    Vector3f GetPivotPosition() const { return m_PivotPosition; }
    Vector3f GetTargetPosition() const { return m_TargetPosition; }
    Quaternionf GetTargetRotation();
    float GetGravityWeight();
    float GetPivotWeight();
    float GetFeetPivotActive();
    void SetFeetPivotActive(float value);
    bool GetStabilizeFeet();
    void SetStabilizeFeet(bool value);
    bool GetLayersAffectMassCenter();
    void SetLayersAffectMassCenter(bool value);
    void SetTarget(int32_t targetBodyPart, float targetNormalizedTime);

    bool IsInitialized();
    bool IsHumanAvatar();
    bool HasRootMotion();
    bool IsOptimizable();
    float GetHumanScale();
    float GetLeftFeetBottomHeight();
    float GetRightFeetBottomHeight();
    bool IsRootPositionOrRotationControlledByCurves();
    void SetSpeed(float speed);
    void SetUpdateMode(int mode);
    QueltStr GetStats();

    // ---- AnimatorRecorder.cpp: the recorder ----
    void StartRecording(int32_t frameCount);
    void StopRecording();
    void StartPlayback();
    void StopPlayback();
    float GetPlaybackTime() const;
    void SetPlaybackTime(float time);
    float GetRecorderStartTime() const;
    float GetRecorderStopTime() const;
    void RecordFrame(float deltaTime);
    void MakeStateRelocatable();

private:
    friend struct AnimatorTestAccess;

    void BindAvatarState(AnimatorAvatarState& state, const animator::AvatarConstant* constant, bool worldMatrices);
    static void FreeAvatarState(AnimatorAvatarState& state);
    static void FreeEvaluationMask(AnimatorAvatarState& state);
    // The mask of the last evaluation while the value layout is the same (the
    // evaluation clears it); a new one for a new layout. Null when none.
    static animator::ValueArrayMask* EvaluationMaskFor(AnimatorAvatarState& state,
                                                       const animator::ValueArrayConstant& layout);
    bool BindControllerState();
    void FreeControllerState();
    void BindControllerPlayable();
    void RebuildEvaluationContext();
    void HandOverClipBindings();
    void CollectAnimatedRenderers();
    void ClearCullingRenderers();
    bool AnyTrackedRendererVisible() const;
    void DestroyOwnControllerPlayable();
    static void OnRendererEvent(void* userData, Object* sender, int eventCode);
    static void OnTransformChangedMessage(Object* receiver, int messageID, MessageData& data);
    static void OnClearBindingsMessage(Object* receiver, int messageID, MessageData& data);
    static void OnDidAddComponentMessage(Object* receiver, int messageID, MessageData& data);

    // Serialized.
    PPtr<Avatar> m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    int32_t m_CullingMode;
    int32_t m_UpdateMode;
    bool m_ApplyRootMotion;
    bool m_LinearVelocityBlending;
    bool m_HasTransformHierarchy;
    bool m_AllowConstantClipSamplingOptimization;

    // Runtime. First what the batch update reads of every animator in each
    // of its sweeps over a pass's animators, side by side: a sweep over a
    // thousand animators misses the caches once per line it touches.
    bool m_Visible = false;
    uint32_t m_Flags = 0;
    // The batch list that took this animator last (one entry per batch;
    // AnimatorFrameUpdate.cpp).
    uint32_t m_BatchStamp = 0;
    float m_Speed = 1.0f;
    bool m_LogWarnings = true;
    bool m_FireEvents = true;
    // Recorder.
    int32_t m_RecorderMode = kRecorderOffline;
    float m_PlaybackTime = 0.0f;
    float m_PendingPlaybackDelta = 0.0f;
    AnimatorRecorder* m_Recorder = nullptr;
    AnimatorControllerPlayable* m_ControllerPlayable = nullptr;
    AnimationPlayable* m_SourcePlayable = nullptr;
    JobGroupID m_JobFence;
    AnimatorAvatarState m_AvatarState;
    AnimatorControllerState m_ControllerState;
    animator::AnimatorEvaluationContext m_EvaluationContext;
    ControllerPlayableList m_ControllerPlayables;
    AnimatorEventList m_PendingEvents;

    // Root motion results.
    Vector3f m_DeltaPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_DeltaRotation = Quaternionf::identity();
    Vector3f m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_AngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_PivotPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_TargetPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_TargetRotation = Quaternionf::identity();

    // Target matching.
    float m_MatchStartTime = -1.0f;
    int32_t m_MatchStateID = -1;
    Vector3f m_MatchPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_MatchRotation = Quaternionf::identity();
    Vector3f m_MatchPositionWeights = Vector3f(1.0f, 1.0f, 1.0f);
    float m_MatchRotationWeight = 0.0f;
    bool m_MatchCompleteNow = false;

    AnimatorAvatarState m_SamplingAvatarState;
    dynamic_array<int32_t> m_CullingRenderers;
    dynamic_array<int32_t> m_AnimatedRenderers;
    UserListNode m_AvatarUserNode;
    UserList m_UserList;

    AnimationClipList m_ClipList;
    // Also holds the recorder's copies.
    AnimationPlayableAllocator m_Allocator;

    // Blocks added by the other sources of the class go below, each with
    // a comment naming its file.

    // ---- AnimatorFrameUpdate.cpp ----
public:
    void GetFrameCallbacks(DirectorFrameCallbackList& callbacks) override;

private:
    static uint32_t NextBatchStamp();

    // ---- AnimatorEvaluation.cpp ----
public:
    // The body pass's mass-centre flag: the input's layers-affect-mass-
    // center, or no controller (constant, own playable) or one layer.
    bool BodyPassUsesMassCenter() const;

private:
    void StepTargetMatching();

    // ---- AnimatorFastPath.cpp ----
public:
    // Whether this frame's step and evaluation went the flattened way.
    bool IsOnFastPath() const { return m_FlatFrame; }

private:
    // Builds the record when the animator has the common shape (once per
    // binding); the next frames' steps are then deferred to the batch.
    void TryBuildFastRecord();
    // Whether the record still describes the animator and its state
    // machine is in a state the flattened step covers.
    bool FastRecordHolds() const;
    void DropFastRecord();
    // Before the graph takes over from flat frames: its kept layer pose.
    void HandFastPoseToGraph();
    // Whether the record's last step can be evaluated again (a frame
    // without a step).
    bool FastRecordEvaluable() const;
    void FastStep(float deltaTime);
    // The evaluation layout's value count.
    size_t FastRecordValueCount() const;

public:
    // The flattened evaluation: touches only the animator's own records.
    static void FastEvaluateJob(Animator* animator);
    // The jobs a batch of that many animators takes on the workers' sweep
    // (and at least in the batch's other groups), 0 when too small to share.
    static size_t FlatSweepJobs(size_t animators);
    static void PrefetchFastRecord(const Animator* animator);

    // A flat evaluation leaves the root-motion block and the motion results
    // to be computed when first read (most frames nothing reads them).
    void ResolvePendingMotion() const
    {
        if (m_FastMotionPending)
            const_cast<Animator*>(this)->ComputeFastMotion();
    }

private:
    void ComputeFastMotion();
    // Whether the record's root-motion block still matches the animator's
    // and nothing reads the root within the frame.
    bool FastMotionFits(const AnimatorFastRecord& record) const;
    // A batch of animators that all keep to their records steps and
    // evaluates on the workers; false (nothing done) when one does not.
    // Only for a batch that FlatSweepJobs shares, whose animators had
    // their OnAnimatorMove handler noted (NoteFastMoveHandler) just before.
    // rootPass: the batch's root-motion passes may go with the sweep
    // (RootPassJob) if every animator keeps to its record.
    static bool SweepFlatOnWorkers(const std::vector<Animator*>& work, bool rootPass);
    // What a job may not ask the game object: whether a script handles
    // OnAnimatorMove, for an animator whose record carries motion. True
    // when its root-motion pass runs no script and applies no motion.
    bool NoteFastMoveHandler();
    // Whether an ancestor of the root has an animator (a worker's, read
    // only).
    bool RootUnderAnimator();
    // The records' step plan of one animator (a worker's, read only).
    uint8_t FlatPlan() const;
    static void FlatPlanJob(void* userData, unsigned index);
    static void FlatSweepJob(void* userData, unsigned index);
    AnimatorFastRecord* m_FastRecord = nullptr;
    bool m_FastMotionPending = false;
    bool m_FastRecordMotion = false;
    // -1: ask the game object; else the noted answer (one sweep only).
    int8_t m_FastMoveHandled = -1;
    // This frame's evaluation is the record's (batch update only).
    bool m_FlatFrame = false;
    // This frame's root-motion pass went with the sweep (RootPassJob); the
    // root's values were written there.
    bool m_RootPassInJob = false;
    bool m_RootWrittenInJob = false;
    // Bumped by every rebuilt evaluation context; a shape found wanting is
    // not looked at again in the same epoch.
    uint32_t m_FastEpoch = 0;
    uint32_t m_FastRejectedEpoch = ~0u;

    // ---- AnimatorRecorder.cpp ----
public:
    // Recording with a negative speed: restores the frame at the current
    // frame's time plus deltaTime (nothing in other modes).
    void StepRecorderBackward(float deltaTime);

private:
    void SeekRecorder(float time);
    // Frees m_Recorder with the animator.
    struct RecorderRelease
    {
        AnimatorRecorder** recorder;
        ~RecorderRelease();
    };
    RecorderRelease m_RecorderRelease{&m_Recorder};
};
