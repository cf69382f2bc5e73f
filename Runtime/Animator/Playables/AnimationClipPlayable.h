#pragma once
// Samples one clip into the output: the clip's curves at the playable's
// time (looped or clamped, mirrored, offset and time-scaled as the owning
// state says), its root motion and, for humans, the human pose; and the
// clip's event window of the frame. The state machine evaluation writes
// the time, evaluation parameters, event flags and state description
// through GetClipData. Main thread, except Evaluate and the event
// collection on the evaluating thread.

#include "Runtime/Animator/Playables/AnimationPlayable.h"

namespace animator
{
struct ClipMemory;
struct ClipMuscleConstant;
struct ClipOutput;
} // namespace animator

namespace animator
{
struct ClipBindings;
// The clip-to-layout maps of an animation set's clip record.
ClipBindings MakeClipBindings(const ClipBindingEntry& entry);
} // namespace animator

class AnimationClipPlayable : public AnimationPlayable
{
public:
    // The event flags at creation and for a clip whose input weight is 0.
    enum
    {
        kNoEventFlags = 128
    };

    AnimationClipPlayable();
    explicit AnimationClipPlayable(ScriptingObjectPtr managed);
    ~AnimationClipPlayable() override;

    // Advances time by the frame's step x speed once per frame, unless
    // paused.
    void PrepareFrame(const DirectorFrameState& frame) override;
    // Pausing and playing move the graph version.
    bool IsPrepareFrameInert() const override { return GetPlayState() == kPlayablePaused; }
    // previous time = time, time = t.
    void SetTime(double time) override;
    double GetTime() override { return m_Data.m_LocalTime; }
    void Release() override;
    void AllocateBindings(const animator::AnimatorEvaluationContext& context) override;
    void Evaluate(const animator::AnimatorEvaluationContext& context,
                  const animator::AnimationPlayableEvaluationInput& input,
                  animator::AnimationPlayableOutput& output) override;
    void CollectClips(AnimationClipList& clips) override;
    void CollectAnimationEvents(float weight, animator::AnimationClipEventList& events) override;
    void DeallocateBindings() override;
    // Main thread: the clip, or null once it has been destroyed.
    AnimationClip* GetClip() const override;
    void SetEventFlags(int32_t flags) override { m_Data.m_MessageMask = flags; }
    animator::StateClipPlayableData* GetClipData() override { return &m_Data; }

    void SetClip(AnimationClip* clip);
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed) { m_Speed = speed; }
    float GetPreviousTime() const { return m_Data.m_PreviousLocalTime; }
    float GetTimeScale() const { return m_Data.m_Speed; }
    void SetTimeScale(float scale) { m_Data.m_Speed = scale; }
    bool GetMirror() const { return m_Data.m_Mirror; }
    void SetMirror(bool mirror) { m_Data.m_Mirror = mirror; }
    float GetCycleOffset() const { return m_Data.m_CycleOffset; }
    void SetCycleOffset(float offset) { m_Data.m_CycleOffset = offset; }
    bool GetWriteDefaults() const { return m_Data.m_WriteDefaults; }
    void SetWriteDefaults(bool writeDefaults) { m_Data.m_WriteDefaults = writeDefaults; }
    int32_t GetEventFlags() const { return m_Data.m_MessageMask; }
    // The nine words of the owning state.
    AnimatorStateInfo GetStateInfo() const;
    const animator::ClipMuscleConstant* GetClipConstant() const { return m_ClipConstant; }
    const animator::ClipBindingEntry* GetBindingRecord() const { return m_BindingRecord; }

private:
    const animator::ClipMuscleConstant* m_ClipConstant = nullptr;
    const animator::ClipBindingEntry* m_BindingRecord = nullptr;
    animator::ClipMemory* m_ClipMemory = nullptr;
    // The sampled curves, one per clip playable.
    animator::ClipOutput* m_ClipOutput = nullptr;
    // Time, previous time, time scale, mirror, cycle offset, write
    // defaults, event flags, transition reference and the state's words,
    // as the state machine evaluation writes them.
    animator::StateClipPlayableData m_Data;
    // Cleared on the main thread once the clip is destroyed (found through
    // its instance ID), so the evaluating thread never reaches a freed clip.
    mutable AnimationClip* m_Clip = nullptr;
    int32_t m_ClipInstanceID = 0;
    float m_Speed = 1.0f;
    int32_t m_LastFrame = -1;
};
