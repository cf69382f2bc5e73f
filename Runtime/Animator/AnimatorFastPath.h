#pragma once
// The flattened frame of plain animators (AnimatorFastPath.cpp): one record
// per animator of the common shape, stepped and evaluated by the batch
// update without the playable graph. Main thread.

struct AnimatorFastRecord;

// On by default; tests compare both ways. Returns the previous setting.
bool SetAnimatorFastPathEnabled(bool enabled);
bool IsAnimatorFastPathEnabled();
