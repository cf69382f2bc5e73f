#pragma once
// The frames an animator records of its own evaluation and plays back: each
// frame holds a whole copy of the avatar memory (with the animator's root) and of the own controller
// playable's runtime state, with the time since the first recorded frame.
// Frames live in a ring of a fixed count, or in a list that grows without
// limit. Copies are made through the animator's allocator. Main thread.

#include "Runtime/Animator/EvaluationMemory.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class AnimationAllocator;

// Whether the animator steps its own controller playable (so the director
// must not): in playback, and when recording with a negative speed.
inline bool IsAnimatorControllerFrozen(int32_t recorderMode, float speed)
{
    return recorderMode == 1 || (recorderMode == 2 && speed < 0.0f);
}

struct AnimatorRecorderFrame
{
    animator::AvatarMemory* m_Workspace = nullptr;
    size_t m_WorkspaceSize = 0;
    // Null when the animator had no controller state to record.
    animator::ControllerMemory* m_ControllerState = nullptr;
    float m_Time = 0.0f;
};

struct AnimatorRecorder
{
public:
    // The most frames a ring may hold.
    static constexpr int32_t kMaxFrameCount = 10000;

    explicit AnimatorRecorder(AnimationAllocator& allocator) : m_Allocator(allocator) {}
    ~AnimatorRecorder();
    AnimatorRecorder(const AnimatorRecorder&) = delete;
    AnimatorRecorder& operator=(const AnimatorRecorder&) = delete;

    // Drops every frame; below 1 the frames grow without limit, otherwise a
    // ring of at most kMaxFrameCount (more is warned about once).
    void AllocateFrames(int32_t frameCount);
    // Appends a frame dt after the current one (time 0 for the first),
    // overwriting the oldest when the ring is full. False, with a warning,
    // when frames were never allocated; false too when a copy fails.
    bool RecordFrame(const animator::AvatarMemory& workspace, const animator::ControllerMemory* controllerState,
                     float dt);
    // The frame before the first one later than time (the first when time
    // is before all, the last when after all), made current; null without
    // frames.
    const AnimatorRecorderFrame* FindFrame(float time);
    // Frees every frame and forgets the allocation (capacity -1).
    void Reset();

    // -1 when there is no current frame.
    float GetStartTime() const;
    float GetStopTime() const;
    const AnimatorRecorderFrame* GetCurrentFrame() const;

    // -1 never allocated, 0 unbounded, N a ring of N frames.
    int32_t GetCapacity() const { return m_Capacity; }
    int32_t GetFirst() const { return m_First; }
    int32_t GetLast() const { return m_Last; }
    int32_t GetCurrent() const { return m_Current; }
    size_t GetFrameCount() const { return m_Frames.size(); }

private:
    void FreeFrame(AnimatorRecorderFrame& frame);
    void FreeFrames();

    AnimationAllocator& m_Allocator;
    std::vector<AnimatorRecorderFrame> m_Frames;
    int32_t m_Capacity = -1;
    int32_t m_First = -1;
    int32_t m_Last = -1;
    int32_t m_Current = -1;
};
