#pragma once
// Replays a captured pose: on its first PrepareEvaluation it copies the
// output it is given (the layer's values of the previous frame) and from
// then on evaluates to that copy. Stands in for an interrupted transition
// and for an empty state that keeps its values. Main thread, Evaluate on
// the evaluating thread.

#include "Runtime/Animator/Playables/AnimationPlayable.h"

class AnimationPoseSnapshotPlayable : public AnimationPlayable
{
public:
    AnimationPoseSnapshotPlayable() = default;
    ~AnimationPoseSnapshotPlayable() override;

    void Release() override;
    bool IsPrepareFrameInert() const override { return HasNoPrepareCallback(); }
    void AllocateBindings(const animator::AnimatorEvaluationContext& context) override;
    void Evaluate(const animator::AnimatorEvaluationContext& context,
                  const animator::AnimationPlayableEvaluationInput& input,
                  animator::AnimationPlayableOutput& output) override;
    void PrepareEvaluation(const animator::AnimatorEvaluationContext& context,
                           animator::AnimationPlayableOutput& output) override;

    bool IsCapturePending() const { return m_CapturePending; }
    void SetCapturePending(bool pending);
    // Snapshots, over every graph, whose capture still waits.
    static uint32_t GetPendingCaptureCount();
    const animator::AnimationPlayableOutput* GetCachedOutput() const { return m_CachedOutput; }

private:
    void DestroyCache();

    bool m_CapturePending = false;
    animator::AnimationPlayableOutput* m_CachedOutput = nullptr;
    bool m_RootMotion = false;
    bool m_Human = false;
};
