/*
 * Walks a playable graph recursively, depth first, and lets a visitor function act on the
 * playables it reaches. Results gather in the visitor struct, which the call without a parent
 * resets, so one visitor can serve several walks in turn. The two visitor functions at the end
 * turn a visit into the processing or the preparing call on the playable.
 */
#include "Runtime/Animation/Director/PlayableTraversal.h"

#include "Runtime/Animation/Director/DirectorManager.h"

namespace
{
uint64_t PlayableTraversalMixSlot(uint64_t hash, const Playable* source, uint32_t slot)
{
    // Serials, not addresses: a graph rebuilt alike on freed memory is new.
    const uint64_t id = source == nullptr || IsPlayerBoundOutput(source) ? uint64_t(reinterpret_cast<uintptr_t>(source))
                                                                         : source->GetSerial() + 3;
    // Rotating by the slot makes order count: the same source in slots 1 and 2 gives different
    // bits to the XOR. Slot 64 gives r = 0, handled apart because a shift by 64 bits is undefined.
    const uint64_t value = id * 0x106689D45497FDB5ull;
    const uint32_t r = slot & 63u;
    const uint64_t rotated = r == 0 ? value : (value << r) | (value >> (64u - r));
    return hash ^ rotated;
}
} // namespace

void PlayableGraphTraversal(PlayableTraversalVisitor& visitor, const PlayableFrameContext& context, Playable* playable,
                            Playable* parent, intptr_t first, uint32_t value, intptr_t last, float accumulatedWeight)
{
    if (playable == nullptr)
        return;
    if (parent == nullptr)
    {
        visitor.hash = 0;
        visitor.firstVisit = true;
        visitor.inertBelowRoot = true;
    }
    if (visitor.firstVisit && !playable->HasNoScriptCallbacks())
        visitor.firstVisit = false;
    if (accumulatedWeight > 0.0f && visitor.function != nullptr && (parent != nullptr || !visitor.skipRoot))
    {
        if (visitor.trackInert && parent != nullptr && visitor.inertBelowRoot && !playable->IsPrepareFrameInert())
            visitor.inertBelowRoot = false;
        visitor.function(context, playable, parent, first, value, last);
    }
    uint32_t slot = 0;
    for (const Playable::Input* input = playable->InputsBegin(); input != playable->InputsEnd(); ++input)
    {
        ++slot;
        // Hashed before the weight test, so inputs that are not followed count too.
        visitor.hash = PlayableTraversalMixSlot(visitor.hash, input->playable, slot);
        Playable* source = input->playable;
        if (source == nullptr || IsPlayerBoundOutput(source))
            continue;
        // Weights multiply along the path: 0.5 then 0.4 arrives as 0.2. A playing input of weight
        // 0 is entered, but its subtree gets weight 0 and the function is not called there.
        const bool playing = visitor.visitPlaying && source->GetPlayState() == kPlayablePlaying;
        if (playing || input->weight > 0.0f)
            PlayableGraphTraversal(visitor, context, source, playable, first, value, last,
                                   accumulatedWeight * input->weight);
    }
}

bool PlayableProcessVisitor(const PlayableFrameContext& context, Playable* playable, Playable* /*parent*/,
                            intptr_t first, uint32_t value, intptr_t last)
{
    return playable->ProcessOutputFrame(value, context, first, last);
}

bool PlayablePrepareVisitor(const PlayableFrameContext& context, Playable* playable, Playable* /*parent*/, intptr_t,
                            uint32_t, intptr_t)
{
    if (context.frameData != nullptr)
        playable->PrepareFrame(*static_cast<const DirectorFrameState*>(context.frameData));
    return true;
}
