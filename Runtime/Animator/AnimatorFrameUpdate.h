#pragma once
// The parts of the animators' batch update that do not need the component:
// the director passes per update mode, the time of an update, the scratch
// job list, and the state machine behaviour messages of a list of
// controller playables. Main thread.

#include "Runtime/Animator/Playables/AnimationPlayable.h"
#include "Runtime/Core/Jobs/JobTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>

struct AnimatorUpdatePasses
{
    int phaseA;
    int phaseB;
};
// Normal and unscaled time in the frame (3, 4), animate physics in the
// fixed step (0, 1), anything else both in pass 0.
AnimatorUpdatePasses GetAnimatorUpdatePasses(int updateMode);

// Unscaled time only while the world plays; else the graph's step.
float GetAnimatorUpdateDelta(int updateMode, bool worldPlaying, float unscaledDeltaTime, float graphDelta);

// The animated values (the evaluation layout's count, summed over a batch's
// animators) that a job of the batch update carries at least: a batch of
// fewer runs on the main thread. Returns the previous figure; tests lower
// it to spread small batches over the workers.
size_t SetAnimatorValuesPerJob(size_t values);

// (function, animator) pairs, 16-byte aligned; on the stack below 2000
// bytes (pairs plus alignment slack), else from the temporary heap.
class AnimatorJobList
{
public:
    explicit AnimatorJobList(size_t capacity);
    ~AnimatorJobList();
    AnimatorJobList(const AnimatorJobList&) = delete;
    AnimatorJobList& operator=(const AnimatorJobList&) = delete;

    void Add(JobFunc function, void* userData);
    JobListEntry* GetEntries() { return m_Entries; }
    unsigned GetCount() const { return m_Count; }
    bool IsOnHeap() const { return m_Heap != nullptr; }
    // Schedules the list as one group and waits for it.
    void RunAndWait();

private:
    enum
    {
        kStackBytes = 2000
    };
    alignas(16) unsigned char m_Stack[kStackBytes];
    void* m_Heap = nullptr;
    JobListEntry* m_Entries = nullptr;
    size_t m_Capacity = 0;
    unsigned m_Count = 0;
};

// Whether an animation event at eventTime fires for a step of a clip from
// one clip time to another (in play direction): (from, to], or for a
// looping clip that wrapped (to before from) (from, stop] and [start, to];
// a step that did not move fires what lies exactly at its time.
bool AnimatorEventInWindow(float eventTime, float from, float to, float start, float stop, bool loops);

// Immediate destruction off for the scope; restored as it was.
struct AnimatorDeferDestructionScope
{
    bool previous;
    AnimatorDeferDestructionScope();
    ~AnimatorDeferDestructionScope();
};

// The behaviour messages of mask (1 | 2 | 4, 8 or 16) of each playable's
// layers (only layer `layer` when it is 0 or more: the IK pass of one
// layer), on a copy of the list; stops at once when stillBound says no.
// True when a behaviour handled one.
bool DispatchAnimatorStateMessages(const ControllerPlayableList& playables, int32_t mask,
                                   const std::function<bool()>& stillBound, int32_t layer = -1);
bool DispatchControllerPlayableStateMessages(AnimatorControllerPlayable& playable, int32_t mask,
                                             const std::function<bool()>& stillBound, int32_t layer = -1);
