/*
 * Gives the state machine its graph operations in terms of StatePlayable, carrying them out on
 * animation playables made in m_Allocator's memory. Creation returns null when that memory runs
 * out. Connecting and disconnecting leave the nodes alive; ReleasePlayableSubtree is what ends
 * them.
 */
#include "Runtime/Animator/Playables/AnimationStatePlayableAllocator.h"

#include "Runtime/Animator/Playables/AnimationClipPlayable.h"
#include "Runtime/Animator/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animator/Playables/AnimationPoseSnapshotPlayable.h"

using animator::StatePlayable;

StatePlayable* AnimationStatePlayableAllocator::CreateMixerPlayable()
{
    return AnimationPlayable::Create<AnimationMixerPlayable>(m_Allocator);
}

StatePlayable* AnimationStatePlayableAllocator::CreateClipPlayable(AnimationClip* clip)
{
    AnimationClipPlayable* playable = AnimationPlayable::Create<AnimationClipPlayable>(m_Allocator);
    if (playable)
        playable->SetClip(clip);
    return playable;
}

StatePlayable* AnimationStatePlayableAllocator::CreateSnapshotPlayable()
{
    AnimationPoseSnapshotPlayable* playable = AnimationPlayable::Create<AnimationPoseSnapshotPlayable>(m_Allocator);
    // Armed at creation, so the first PrepareEvaluation after binding captures the pose.
    if (playable)
        playable->SetCapturePending(true);
    return playable;
}

bool AnimationStatePlayableAllocator::ConnectPlayables(StatePlayable* source, StatePlayable* destination,
                                                       int32_t sourcePort, int32_t destinationPort)
{
    if (!source || !destination)
        return false;
    AnimationPlayable* s = ToAnimationPlayable(source);
    AnimationPlayable* d = ToAnimationPlayable(destination);
    // Refused before anything changes: a source that already feeds a
    // playable, or an input that is taken, would leave a half link.
    const int outputPort = sourcePort < 0 ? 0 : sourcePort;
    // A negative source port is checked as output 0, the one the connection will use.
    if (outputPort >= s->GetOutputCount() || s->GetOutputTarget(outputPort) != nullptr)
        return false;
    // A negative destination port names no existing input, so there is nothing to check for being
    // taken.
    if (destinationPort >= 0 &&
        (destinationPort >= d->Playable::GetInputCount() || d->GetInputSource(destinationPort) != nullptr))
        return false;
    // The plain connect: the destination keeps its inputs-changed mark, so
    // that the owner binds the new nodes before they are evaluated.
    return Playable::Connect(s, d, sourcePort, destinationPort);
}

void AnimationStatePlayableAllocator::DisconnectPlayableInput(StatePlayable* playable, int32_t input)
{
    if (!playable)
        return;
    AnimationPlayable* p = ToAnimationPlayable(playable);
    if (input < 0 || input >= p->Playable::GetInputCount())
        return;
    // Unlike AnimationPlayable::DisconnectInput, this does not clear the inputs-changed mark. The
    // cut-off source stays alive and can be connected again or released.
    p->Disconnect(input);
}

void AnimationStatePlayableAllocator::ReleasePlayableSubtree(StatePlayable* playable)
{
    if (!playable)
        return;
    AnimationPlayable* p = ToAnimationPlayable(playable);
    // Bindings and managed handles are released across the whole subtree while its connections
    // still stand; destruction then takes the inputs before their parent. The nodes must come from
    // this same allocator, since their memory is returned to it.
    p->ReleaseRecursive();
    p->DestroyRecursive(m_Allocator);
}
