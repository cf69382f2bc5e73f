#pragma once
// Animation (class 111): the legacy animation component. It plays legacy
// clips by name, one AnimationState per clip, mixes the playing states by
// layer and weight, and writes the result into the transforms and
// properties of its game object and the objects below it. It is updated
// once per frame, or once per fixed step with m_AnimatePhysics, through the
// module's two update lists. Main thread only.

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Clips/AnimationState.h"
#include "Runtime/Animation/Legacy/AnimationBinding.h"
#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>
#include <set>
#include <vector>

class Renderer;

class Animation : public Behaviour
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(Animation, Behaviour, ClassID(Animation), "Animation")
public:
    enum
    {
        kRebind = 1,
        kResort = 2,
        kMaxActiveStates = 32,
    };
    enum PlayMode
    {
        kStopSameLayer = 0,
        kQueue = 1,
        kStopAll = 4,
    };
    struct QueuedAnimation
    {
        int32_t playMode;
        float fadeLength;
        AnimationState* state;
    };
    typedef std::vector<AnimationState*> States;

    Animation(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Animation() override;

    // The stored names of older versions.
    static void InitializeClass();
    static void CleanupClass();
    // Makes the module's update lists call UpdateAnimation.
    static void InstallListUpdate();

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(Quelt::DeactivateOperation operation) override;
    void AddToManager() override;
    void MainThreadCleanup() override;
    void RemoveFromManager() override;

    // Script-facing operations.
    bool Play(const char* name, int playMode);
    void CrossFade(const char* name, float fadeLength, int playMode);
    void Blend(const char* name, float targetWeight, float fadeLength);
    AnimationState* CrossFadeQueued(const char* name, float fadeLength, int queueMode, int playMode);
    AnimationState* PlayQueued(const char* name, int queueMode, int playMode);
    void Stop();
    void Stop(const char* name);
    void Rewind();
    void Rewind(const char* name);
    void Sample();
    bool IsPlaying();
    bool IsPlaying(const char* name);
    void AddClip(AnimationClip* clip, const char* newName, int firstFrame, int lastFrame, bool addLoopFrame);
    void RemoveClip(AnimationClip* clip);
    void RemoveClip(const char* name);
    int GetClipCount() const { return int(m_Animations.size()); }
    bool PlayDefaultAnimation(int playMode);
    void SyncLayer(int layer) { m_SyncedLayers.insert(layer); }
    AnimationState* GetState(const char* name);
    AnimationState* GetStateAtIndex(int index);
    int GetStateCount();

    AnimationClip* GetClip() const { return m_Animation; }
    void SetClip(AnimationClip* clip) { m_Animation = clip; }
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    void SetPlayAutomatically(bool on) { m_PlayAutomatically = on; }
    int GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int mode);
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    void SetAnimatePhysics(bool on);
    int GetCullingType() const { return m_CullingType; }
    void SetCullingType(int type);
    bool GetVisible() const { return m_Visible; }
    const std::vector<PPtr<AnimationClip>>& GetClips() const { return m_Animations; }
    void SetClips(const std::vector<PPtr<AnimationClip>>& clips) { m_Animations = clips; }

    // Internal operations.
    void UpdateAnimation(double time);
    void BuildAnimationStates();
    bool CheckIsLegacy(AnimationClip* clip);
    void SampleInternal();
    // Active-flag curves are written after the sample, as the caller's last
    // step: deactivating runs OnDisable, which may destroy this component.
    void ApplyPendingActivations();
    void StartFadeFromLastUpdate(AnimationState& state);
    void CrossFadeState(AnimationState& state, float fadeLength, int playMode, bool dropQueue);
    void BlendState(AnimationState& state, float targetWeight, float fadeLength);
    AnimationState* QueueCrossFadeState(AnimationState* state, float fadeLength, int queueMode, int playMode);

    const States& GetStates() const { return m_AnimationStates; }
    const std::vector<QueuedAnimation>& GetQueue() const { return m_QueuedAnimations; }
    const dynamic_array<BoundCurveTarget>& GetBoundCurves() const { return m_BoundCurves; }
    int GetTransformChangeMask() const { return m_TransformChangeMask; }
    bool IsInFrameList() const;
    bool IsInFixedList() const;

    // The clock the component reads (the time manager's; tests replace it).
    typedef double TimeSource();
    static void SetTimeSourceForTests(TimeSource* source);
    static double CurrentTime();
    // Whether the state is one of some component's (script handles to
    // deleted states are refused with it).
    static bool IsLiveState(const AnimationState* state);
    // Whether the world counts as playing (tests replace it).
    static void SetWorldPlayingForTests(int playing);

private:
    AnimationState* FindState(const char* name);
    bool HasState(const AnimationState* state) const;
    void ReportMissingState(const char* name) const;
    void ReportNotAttached(const AnimationState* state) const;
    void DeleteState(size_t index);
    void FreeBoundCurves();
    void UpdateQueuedAnimations(bool& needsSample);
    void SyncLayerTime(int layer);

    void CollectCullingRenderers(Transform& transform);
    void ClearCullingCallbacks();
    void ReleaseStatesAndLinks();
    void CheckRendererVisibleState();
    void ReaddAndUpdateIfJoined();
    static void OnRendererEvent(void* userData, Object* sender, int eventCode);

    // Sampling.
    void RebuildBoundCurves();
    void ValidateBoundCurves();
    bool UpdateActiveStates();
    void BlendActiveStates();
    void BlendAllStates();
    void BlendAdditiveStates();
    void SendTransformChanges();
    void CalculateBlendWeights(AnimationState* const* states, int count, uint32_t mask, float* weights) const;
    void CalculateBlendWeightsForCurve(size_t curve, float* weights) const;
    void BindStateCurves(const CurveKeyIndex& index, AnimationState& state);
    void WriteBlended(BoundCurveTarget& record, int kind, const Vector3f& vector, const Quaternionf& rotation,
                      float value, Object*& remembered);

    int32_t m_WrapMode;
    bool m_PlayAutomatically;
    bool m_AnimatePhysics;
    bool m_Visible;
    int32_t m_CullingType;
    std::vector<Transform*> m_AffectedTransforms;
    int m_TransformChangeMask;
    std::vector<Renderer*> m_CullingRenderers;
    dynamic_array<BoundCurveTarget> m_BoundCurves;
    States m_AnimationStates;
    AnimationState* m_ActiveStates[kMaxActiveStates];
    int m_ActiveStateCount;
    uint32_t m_DirtyMask;
    bool m_Sampling;
    // Game objects (instance IDs) and the active flag the last sample gave.
    std::vector<std::pair<int, bool>> m_PendingActivations;
    ListNode<Quelt::Component> m_ManagerNode;
    // The time of the last update while listed, -1 before one.
    double m_LastUpdateTime = -1.0;
    std::set<int> m_SyncedLayers;
    PPtr<AnimationClip> m_Animation;
    std::vector<PPtr<AnimationClip>> m_Animations;
    std::vector<QueuedAnimation> m_QueuedAnimations;
};
