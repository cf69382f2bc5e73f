#include "Runtime/Animation/Director/PlayableTraversal.h"

namespace
{
uint64_t MixPlayableAddress(uint64_t hash, const void* address)
{
    hash ^= uint64_t(reinterpret_cast<uintptr_t>(address));
    return hash * 0x100000001B3ull;
}
} // namespace

void PlayableGraphTraversal(PlayableTraversalVisitor& visitor, const PlayableFrameContext& context,
                            Playable* playable, Playable* parent, intptr_t first, uint32_t value, intptr_t last,
                            float accumulatedWeight)
{
    if (playable == nullptr)
        return;
    if (parent == nullptr)
    {
        visitor.hash = 0;
        visitor.firstVisit = true;
    }
    if (visitor.firstVisit && !playable->ContinueFirstVisit())
        visitor.firstVisit = false;
    if (accumulatedWeight > 0.0f && visitor.function != nullptr)
        visitor.function(context, playable, parent, first, value, last);
    for (const Playable::Input& input : playable->GetInputs())
    {
        visitor.hash = MixPlayableAddress(visitor.hash, input.playable);
        if (input.weight > 0.0f)
            PlayableGraphTraversal(visitor, context, input.playable, playable, first, value, last,
                                   accumulatedWeight * input.weight);
    }
}

bool PlayableProcessVisitor(const PlayableFrameContext& context, Playable* playable, Playable* /*parent*/,
                            intptr_t first, uint32_t value, intptr_t last)
{
    return playable->ProcessOutputFrame(value, context, first, last);
}
