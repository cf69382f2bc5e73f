/*
 * Mixes inputs in two passes. The first counts the inputs with a weight above 0 and decides
 * between clearing the output, evaluating one input directly and blending. The second evaluates
 * the inputs one after another into a shared temporary and adds each, scaled, to the output, which
 * serves as the accumulator. The closing steps make up missing weight from the defaults, and the
 * temporaries go back to the allocator they came from.
 */
#include "Runtime/Animator/Playables/AnimationMixerPlayable.h"

#include "Runtime/Animator/Evaluation/MotionOutput.h"

using namespace animator;

bool AnimationMixerPlayable::SetInputConnection(Playable* source, int index)
{
    return AnimationPlayable::SetInputConnection(source, index);
}

void AnimationMixerPlayable::Evaluate(const AnimatorEvaluationContext& context,
                                      const AnimationPlayableEvaluationInput& input, AnimationPlayableOutput& output)
{
    const bool human = context.m_IsHuman;
    // A human needs the motion output even when root motion is off.
    const bool motion = context.m_RootMotion || human;
    const int count = Playable::GetInputCount();
    int weighted = 0;
    AnimationPlayable* only = nullptr;
    float onlyWeight = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        AnimationPlayable* p = GetAnimationInput(i);
        const float w = Playable::GetInputWeight(i);
        // Written as a negated comparison so that a NaN weight is skipped too; w <= 0 would let it
        // through.
        if (!p || !(w > 0.0f))
            continue;
        if (weighted++ == 0)
        {
            only = p;
            onlyWeight = w;
        }
    }
    if (weighted == 0)
    {
        ClearOutput(context, output);
        return;
    }
    // The comparison is exact: an input at 0.999 takes the blend below and picks up 0.001 of the
    // defaults.
    if (weighted == 1 && onlyWeight == 1.0f)
    {
        only->Evaluate(context, input, output);
        return;
    }
    if (!context.m_ValueConstant || !output.m_ValueArray || !output.m_ValueArrayMask)
        return;

    // Accumulate every weighted input through one temporary output.
    AnimationAllocator& allocator = GetAllocator();
    AnimationPlayableOutput* temporary = CreatePlayableOutput(*context.m_ValueConstant, context.m_RootMotion, human,
                                                              output.m_HumanPoseBase == nullptr, allocator);
    ValueArrayWeight* sums = CreateValueArrayWeight(*context.m_ValueConstant, allocator);
    // Either creation can fail alone, so whatever was made is freed and the output is cleared
    // rather than left half blended.
    if (!temporary || !sums)
    {
        DestroyPlayableOutput(temporary, allocator);
        if (sums)
            DestroyValueArrayMask(sums, allocator);
        ClearOutput(context, output);
        return;
    }
    HumanPoseMask full;
    HumanPoseMaskFull(full);
    // The output collects the sums, so its mask, motion and poses are emptied before the first
    // input adds to them.
    SetValueArrayMask(*output.m_ValueArrayMask, false);
    if (motion && output.m_MotionOutput)
        ClearMotionOutputAccumulator(*output.m_MotionOutput);
    if (human && output.m_HumanPose)
        HumanPoseSetZero(*output.m_HumanPose);
    if (human && output.m_HumanPoseBase)
        HumanPoseSetZero(*output.m_HumanPoseBase);

    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        AnimationPlayable* p = GetAnimationInput(i);
        const float w = Playable::GetInputWeight(i);
        if (!p || !(w > 0.0f))
            continue;
        sum += w;
        // The temporary is not cleared between inputs. Each input's Evaluate has to set the mask,
        // motion and poses itself, or leftovers of the previous input are added again with this
        // weight.
        p->Evaluate(context, input, *temporary);
        ValueArrayAccumulate(*output.m_ValueArray, *sums, *output.m_ValueArrayMask, *temporary->m_ValueArray,
                             *temporary->m_ValueArrayMask, w);
        if (motion && output.m_MotionOutput && temporary->m_MotionOutput)
            MotionOutputBlendAdd(*output.m_MotionOutput, *temporary->m_MotionOutput, w, context.m_RootMotion, human,
                                 full);
        if (human && output.m_HumanPose && temporary->m_HumanPose)
            HumanPoseAccumulate(*output.m_HumanPose, *temporary->m_HumanPose, w);
        if (human && output.m_HumanPoseBase && temporary->m_HumanPoseBase)
            HumanPoseAccumulate(*output.m_HumanPoseBase, *temporary->m_HumanPoseBase, w);
    }
    // Weights are summed per value, since inputs may write different ones. With 4 and 8 both at
    // 0.25 the sum is 3 at weight 0.5, and half the default is added. Values that no input wrote
    // get the full default on the next line but stay marked unwritten.
    ValueArrayFinishBlend(*output.m_ValueArray, *output.m_ValueArrayMask, *sums, context.m_DefaultValues);
    FillUnwrittenFromDefaults(context, output);
    if (motion && output.m_MotionOutput)
        MotionOutputBlendEnd(*output.m_MotionOutput, context.m_RootMotion, human, full, sum);
    if (human && output.m_HumanPose)
        HumanPoseAddIdentityWeight(*output.m_HumanPose, sum);
    if (human && output.m_HumanPoseBase)
        HumanPoseAddIdentityWeight(*output.m_HumanPoseBase, sum);
    DestroyValueArrayMask(sums, allocator);
    DestroyPlayableOutput(temporary, allocator);
}
