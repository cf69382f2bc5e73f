/*
 * Keeps one private output as a cache, fills it from the output passed to PrepareEvaluation while
 * a capture is pending, and copies it out on each Evaluate. AllocateBindings has to come before
 * the capture can happen; until then the request stays pending. A process-wide atomic counter
 * follows the pending flags of all snapshots, so flag changes go through SetCapturePending.
 */
#include "Runtime/Animator/Playables/AnimationPoseSnapshotPlayable.h"

#include <atomic>

using namespace animator;

namespace
{
// Set on the main thread, cleared by the evaluating threads.
std::atomic<uint32_t> gPendingSnapshotCaptures{0};
} // namespace

AnimationPoseSnapshotPlayable::~AnimationPoseSnapshotPlayable()
{
    // Drops a capture that never happened from the global count, which would otherwise stay too
    // high for good.
    SetCapturePending(false);
    DestroyCache();
}

void AnimationPoseSnapshotPlayable::SetCapturePending(bool pending)
{
    // Counting only real changes keeps each snapshot's share at 0 or 1, so setting true twice adds
    // one and clearing twice cannot wrap the unsigned counter.
    if (pending == m_CapturePending)
        return;
    m_CapturePending = pending;
    if (pending)
        gPendingSnapshotCaptures.fetch_add(1, std::memory_order_relaxed);
    else
        gPendingSnapshotCaptures.fetch_sub(1, std::memory_order_relaxed);
}

uint32_t AnimationPoseSnapshotPlayable::GetPendingCaptureCount()
{
    return gPendingSnapshotCaptures.load(std::memory_order_relaxed);
}

void AnimationPoseSnapshotPlayable::DestroyCache()
{
    DestroyPlayableOutput(m_CachedOutput, GetAllocator());
    // Release may be followed by the destructor, which calls this again; the null keeps the same
    // output from being destroyed twice.
    m_CachedOutput = nullptr;
}

void AnimationPoseSnapshotPlayable::Release()
{
    // Tested before the base Release, which clears the bindings flag.
    if (AreBindingsAllocated())
        DestroyCache();
    AnimationPlayable::Release();
}

void AnimationPoseSnapshotPlayable::AllocateBindings(const AnimatorEvaluationContext& context)
{
    // A repeated call keeps the existing cache and with it the captured pose.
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
        SetCapturePending(false);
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
