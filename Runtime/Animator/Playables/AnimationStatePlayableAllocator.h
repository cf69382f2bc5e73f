#pragma once
// The node allocator of a controller's graph for the state machine
// evaluation: mixers, clip playables and pose snapshots made in the
// controller playable's allocator, linked and released as animation
// playables. Holds no state beyond the allocator it makes nodes in. Used by
// the thread that evaluates the controller.

#include "Runtime/Animator/Playables/AnimationPlayable.h"

class AnimationStatePlayableAllocator final : public animator::StatePlayableAllocator
{
public:
    explicit AnimationStatePlayableAllocator(AnimationAllocator& allocator) : m_Allocator(allocator) {}

    animator::StatePlayable* CreateMixerPlayable() override;
    animator::StatePlayable* CreateClipPlayable(AnimationClip* clip) override;
    animator::StatePlayable* CreateSnapshotPlayable() override;
    bool ConnectPlayables(animator::StatePlayable* source, animator::StatePlayable* destination, int32_t sourcePort,
                          int32_t destinationPort) override;
    void DisconnectPlayableInput(animator::StatePlayable* playable, int32_t input) override;
    void ReleasePlayableSubtree(animator::StatePlayable* playable) override;

    // The animation playable behind a state playable this allocator made.
    static AnimationPlayable* ToAnimationPlayable(animator::StatePlayable* playable)
    {
        return static_cast<AnimationPlayable*>(playable);
    }

private:
    AnimationAllocator& m_Allocator;
};
