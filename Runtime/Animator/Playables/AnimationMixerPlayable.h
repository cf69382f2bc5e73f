#pragma once
// Blends its inputs by input weight: no input above 0 leaves every value
// unwritten, one input at exactly 1 evaluates straight into the output,
// anything else goes through a temporary output and is normalised by the
// sum of weights. The state playables and the layers of a controller are
// mixers. Evaluating thread for Evaluate, main thread otherwise.

#include "Runtime/Animator/Playables/AnimationPlayable.h"

class AnimationMixerPlayable : public AnimationPlayable
{
public:
    AnimationMixerPlayable() = default;
    explicit AnimationMixerPlayable(ScriptingObjectPtr managed) : AnimationPlayable(managed) {}

    bool SetInputConnection(Playable* source, int index) override;
    bool IsPrepareFrameInert() const override { return HasNoPrepareCallback(); }
    void Evaluate(const animator::AnimatorEvaluationContext& context,
                  const animator::AnimationPlayableEvaluationInput& input,
                  animator::AnimationPlayableOutput& output) override;
};
