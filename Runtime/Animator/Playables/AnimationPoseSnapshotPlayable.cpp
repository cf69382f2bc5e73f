#include "Runtime/Animator/Playables/AnimationPoseSnapshotPlayable.h"

using namespace animator;

AnimationPoseSnapshotPlayable::~AnimationPoseSnapshotPlayable()
{
    DestroyCache();
}

void AnimationPoseSnapshotPlayable::DestroyCache()
{
    DestroyPlayableOutput(m_CachedOutput, GetAllocator());
    m_CachedOutput = nullptr;
}

void AnimationPoseSnapshotPlayable::Release()
{
    if (AreBindingsAllocated())
        DestroyCache();
    AnimationPlayable::Release();
}

void AnimationPoseSnapshotPlayable::AllocateBindings(const AnimatorEvaluationContext& context)
{
    if (AreBindingsAllocated())
        return;
    m_RootMotion = context.m_RootMotion;
    m_Human = context.m_IsHuman;
    if (context.m_ValueConstant)
        m_CachedOutput = CreatePlayableOutput(*context.m_ValueConstant, m_RootMotion, m_Human, false, GetAllocator());
    SetBindingsAllocated(true);
}

void AnimationPoseSnapshotPlayable::PrepareEvaluation(const AnimatorEvaluationContext& context,
                                                      AnimationPlayableOutput& output)
{
    // A capture waits for a cache (bindings) to copy into.
    if (m_CapturePending && m_CachedOutput)
    {
        HumanPoseMask full;
        HumanPoseMaskFull(full);
        CopyPlayableOutput(output, *m_CachedOutput, m_RootMotion, m_Human, full);
        m_CapturePending = false;
    }
    AnimationPlayable::PrepareEvaluation(context, output);
}

void AnimationPoseSnapshotPlayable::Evaluate(const AnimatorEvaluationContext& context,
                                             const AnimationPlayableEvaluationInput&, AnimationPlayableOutput& output)
{
    if (!m_CachedOutput)
    {
        ClearOutput(context, output);
        return;
    }
    HumanPoseMask full;
    HumanPoseMaskFull(full);
    CopyPlayableOutput(*m_CachedOutput, output, context.m_RootMotion, context.m_IsHuman, full);
}
