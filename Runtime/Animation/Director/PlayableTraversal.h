#pragma once
// The depth-first walk of a playable graph from an output's playable, with a
// visitor function called for every playable reached through inputs of
// positive weight (once per path), a playable before its inputs.

#include "Runtime/Animation/Director/Playable.h"

#include <cstdint>

typedef bool PlayableVisitorFunction(const PlayableFrameContext& context, Playable* playable, Playable* parent,
                                     intptr_t first, uint32_t value, intptr_t last);

struct PlayableTraversalVisitor
{
    PlayableVisitorFunction* function = nullptr;
    bool firstVisit = true;
    // The inputs' addresses met on the way, mixed.
    uint64_t hash = 0;
};

void PlayableGraphTraversal(PlayableTraversalVisitor& visitor, const PlayableFrameContext& context,
                            Playable* playable, Playable* parent, intptr_t first, uint32_t value, intptr_t last,
                            float accumulatedWeight);

// The per-frame processing pass's visitor: the playable's
// ProcessOutputFrame (value, context, first, last); the parent is not used.
bool PlayableProcessVisitor(const PlayableFrameContext& context, Playable* playable, Playable* parent,
                            intptr_t first, uint32_t value, intptr_t last);
