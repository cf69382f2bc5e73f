#include "Runtime/Animator/Animator.h"

#include "Runtime/Animator/Playables/AnimationPlayable.h"

// A script released the graph this animator plays: its bindings and
// behaviours go now, while the playable still exists, and the next update
// binds whatever is played then.
void Animator::OnBoundPlayableReleased(Playable* playable)
{
    if (playable == nullptr || playable != static_cast<Playable*>(m_SourcePlayable))
        return;
    ClearBindings();
    m_SourcePlayable = nullptr;
}
