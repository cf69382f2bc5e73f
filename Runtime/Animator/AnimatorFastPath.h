#pragma once
// The flattened frame of plain animators (AnimatorFastPath.cpp): one record
// per animator of the common shape, stepped and evaluated by the batch
// update without the playable graph. Main thread.

#include <cstddef>
#include <cstdint>

struct AnimatorFastRecord;

// On by default; tests compare both ways. Returns the previous setting.
bool SetAnimatorFastPathEnabled(bool enabled);
bool IsAnimatorFastPathEnabled();

// The animators a job of the workers' sweep of a large batch takes at
// least (a batch of fewer than two jobs' worth sweeps on the main thread).
// Returns the previous figure; tests lower it to share small batches.
size_t SetAnimatorFlatAnimatorsPerJob(size_t animators);
// The batches swept on the workers so far (main thread).
uint64_t GetAnimatorFlatSweepCount();
// Of those, the ones whose root-motion passes went with the sweep.
uint64_t GetAnimatorFlatRootPassCount();
