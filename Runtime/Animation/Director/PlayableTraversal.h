#pragma once
// The depth-first walk of a playable graph from an output's playable, with a
// visitor function called for every playable reached through inputs of
// positive accumulated weight (once per path), a playable before its
// inputs. The walk also hashes every input slot it meets (the topology
// hash) and finds whether any reached playable has script callbacks. It
// only reads the graph, so walks of different graphs may run on jobs.

#include "Runtime/Animation/Director/Playable.h"

#include <cstdint>

// first: the walk's output object; value: its port; last: the player data.
typedef bool PlayableVisitorFunction(const PlayableFrameContext& context, Playable* playable, Playable* parent,
                                     intptr_t first, uint32_t value, intptr_t last);

struct PlayableTraversalVisitor
{
    PlayableVisitorFunction* function = nullptr;
    // Also descend into playing inputs of weight 0 (the preparing walk).
    bool visitPlaying = false;
    // Cleared when a reached playable has script callbacks.
    bool firstVisit = true;
    // The inputs' source addresses met on the way, mixed by slot.
    uint64_t hash = 0;
    // The function is not called for the walk's first playable (its caller
    // did that already).
    bool skipRoot = false;
    // Whether the walk checks every playable it visits below the first for
    // an inert PrepareFrame, and what it found.
    bool trackInert = false;
    bool inertBelowRoot = true;
};

void PlayableGraphTraversal(PlayableTraversalVisitor& visitor, const PlayableFrameContext& context, Playable* playable,
                            Playable* parent, intptr_t first, uint32_t value, intptr_t last, float accumulatedWeight);

// The per-frame processing pass's visitor: the playable's
// ProcessOutputFrame (value, context, first, last); the parent is not used.
bool PlayableProcessVisitor(const PlayableFrameContext& context, Playable* playable, Playable* parent, intptr_t first,
                            uint32_t value, intptr_t last);
// The preparing walk's visitor: the playable's PrepareFrame with the frame
// state that the context's frame data points at.
bool PlayablePrepareVisitor(const PlayableFrameContext& context, Playable* playable, Playable* parent, intptr_t first,
                            uint32_t value, intptr_t last);
