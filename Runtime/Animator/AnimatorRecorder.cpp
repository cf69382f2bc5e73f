/*
 * Records copies of an animator's avatar memory and controller state, and puts them back when the
 * animator is played back or stepped backwards. Recording goes from Animator::RecordFrame to the
 * recorder, which copies both blobs and then moves its ring indices. Playback goes from
 * SetPlaybackTime or StepRecorderBackward to SeekRecorder, which gets a frame from FindFrame,
 * copies its bytes over the live memory and keeps the time past that frame as a pending delta.
 * StartRecording must come first, since it allocates the frames, and the recorder mode decides
 * which calls take effect.
 */
#include "Runtime/Animator/AnimatorRecorder.h"

#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/BlobCopy.h"
#include "Runtime/Animator/Controller/RuntimeAnimatorController.h"
#include "Runtime/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

using namespace animator;

namespace
{
// The recorder's warnings are script-facing.
constexpr int kAnimatorRecorderLogMode = kLogModeWarning;

void AnimatorRecorderWarn(const char* message)
{
    DebugStringToFile(message, 0, __FILE__, __LINE__, kAnimatorRecorderLogMode, 0);
}
} // namespace

AnimatorRecorder::~AnimatorRecorder()
{
    FreeFrames();
}

// The frame owns both blobs. Resetting it to an empty frame leaves no stale pointers in a slot
// that stays in the ring.
void AnimatorRecorder::FreeFrame(AnimatorRecorderFrame& frame)
{
    m_Allocator.Deallocate(frame.m_Workspace);
    m_Allocator.Deallocate(frame.m_ControllerState);
    frame = AnimatorRecorderFrame();
}

void AnimatorRecorder::FreeFrames()
{
    for (AnimatorRecorderFrame& frame : m_Frames)
        FreeFrame(frame);
    m_Frames.clear();
}

void AnimatorRecorder::Reset()
{
    FreeFrames();
    m_Capacity = -1;
    m_First = m_Last = m_Current = -1;
}

void AnimatorRecorder::AllocateFrames(int32_t frameCount)
{
    FreeFrames();
    if (frameCount < 1)
        m_Capacity = 0;
    else
    {
        if (frameCount > kMaxFrameCount)
            AnimatorRecorderWarn(
                "Could not allocate requested frameCount for Animator Recording. 10000 frames where allocated.");
        // A ring gets all its slots now, as empty frames, so the vector's size is the capacity and
        // not the number of recorded frames.
        m_Frames.resize(size_t(std::min(frameCount, kMaxFrameCount)));
        m_Capacity = int32_t(m_Frames.size());
    }
    m_First = m_Last = m_Current = -1;
}

bool AnimatorRecorder::RecordFrame(const AvatarMemory& workspace, const ControllerMemory* controllerState, float dt)
{
    if (m_Capacity == -1)
    {
        AnimatorRecorderWarn("Could not record Animator. Frame allocation has failed.");
        return false;
    }
    AnimatorRecorderFrame frame;
    // Read before the indices move, while m_Current still names the frame this one follows. After
    // a seek that is the frame found, so time goes on from there.
    frame.m_Time = m_First == -1 ? 0.0f : m_Frames[size_t(m_Current)].m_Time + dt;
    // Both copies are made before any index or slot changes, so a failed copy leaves the recording
    // as it was.
    frame.m_Workspace = CopyBlob(workspace, m_Allocator, &frame.m_WorkspaceSize);
    if (frame.m_Workspace == nullptr)
        return false;
    if (controllerState != nullptr)
    {
        frame.m_ControllerState = CopyBlob(*controllerState, m_Allocator);
        if (frame.m_ControllerState == nullptr)
        {
            FreeFrame(frame);
            return false;
        }
    }

    int32_t next = m_Current + 1;
    if (m_Capacity > 0)
        next %= m_Capacity;
    // The new frame lands on the oldest one, or is the first of all. In a ring of 3 with m_First 0
    // and m_Current 2, next is 0, so m_First moves to 1. For the very first frame, -1 becomes 0.
    if (next == m_First || m_First == -1)
    {
        m_First += 1;
        if (m_Capacity > 0)
            m_First %= m_Capacity;
    }
    m_Current = m_Last = next;

    if (m_Capacity == 0)
        m_Frames.push_back(frame);
    else
    {
        // Releases the blobs of the overwritten frame; the slot then takes over those of the local
        // frame.
        FreeFrame(m_Frames[size_t(next)]);
        m_Frames[size_t(next)] = frame;
    }
    return true;
}

const AnimatorRecorderFrame* AnimatorRecorder::FindFrame(float time)
{
    if (m_First == -1)
        return nullptr;
    const int32_t count = int32_t(m_Frames.size());
    int32_t chosen = m_First;
    // Walks from oldest to newest, wrapping at the end of the vector. It relies on times that do
    // not decrease, and the check against m_Last ends the loop when no frame is later than the
    // given time.
    for (int32_t i = m_First;; i = (i + 1) % count)
    {
        if (m_Frames[size_t(i)].m_Time > time)
            break;
        chosen = i;
        if (i == m_Last)
            break;
    }
    m_Current = chosen;
    return &m_Frames[size_t(chosen)];
}

const AnimatorRecorderFrame* AnimatorRecorder::GetCurrentFrame() const
{
    return m_Current == -1 ? nullptr : &m_Frames[size_t(m_Current)];
}

float AnimatorRecorder::GetStartTime() const
{
    return m_Current == -1 ? -1.0f : m_Frames[size_t(m_First)].m_Time;
}

float AnimatorRecorder::GetStopTime() const
{
    return m_Current == -1 ? -1.0f : m_Frames[size_t(m_Last)].m_Time;
}

// ---- The animator's recorder operations ----

Animator::RecorderRelease::~RecorderRelease()
{
    delete *recorder;
    *recorder = nullptr;
}

namespace
{
// Creates the recorder on first use, so an animator that never records has none.
AnimatorRecorder& AnimatorRecorderOf(AnimatorRecorder*& recorder, AnimationAllocator& allocator)
{
    if (recorder == nullptr)
        recorder = new AnimatorRecorder(allocator);
    return *recorder;
}

void AnimatorRecorderSetFrozen(AnimatorControllerPlayable* playable, bool frozen)
{
    if (playable != nullptr && playable->GetRuntimeState() != nullptr)
        playable->GetRuntimeState()->m_InPlayback = frozen;
}
} // namespace

void Animator::MakeStateRelocatable()
{
    AnimatorAvatarState& state = m_AvatarState;
    // A blob size of 0 marks memory that is not yet one contiguous copy. The old memory is freed
    // only once the copy exists, so a failed copy keeps the animator's state.
    if (state.memory != nullptr && state.workspaceBlobSize == 0)
    {
        size_t size = 0;
        if (AvatarMemory* copy = CopyBlob(*state.memory, state.allocator, &size))
        {
            state.allocator.Deallocate(state.memory);
            state.memory = copy;
            state.workspaceBlobSize = size;
        }
    }
    if ((m_Controller.Get() != nullptr) && m_ControllerPlayable != nullptr)
        m_ControllerPlayable->CompactControllerMemory(m_Allocator);
}

void Animator::StartRecording(int32_t frameCount)
{
    if (!IsBound())
        return;
    if ((m_Controller.Get() != nullptr) && m_ControllerPlayable != nullptr)
        MakeStateRelocatable();
    if (m_RecorderMode == kRecorderPlayback)
        return;
    // Starting again drops the frames of an earlier recording.
    AnimatorRecorderOf(m_Recorder, m_Allocator).AllocateFrames(frameCount);
    m_RecorderMode = kRecorderRecord;
}

void Animator::StopRecording()
{
    // Only the mode changes; the frames stay for a later playback.
    m_RecorderMode = kRecorderOffline;
}

void Animator::StartPlayback()
{
    if (m_RecorderMode == kRecorderRecord)
        return;
    m_RecorderMode = kRecorderPlayback;
    if ((m_Controller.Get() != nullptr))
        AnimatorRecorderSetFrozen(m_ControllerPlayable, true);
}

void Animator::StopPlayback()
{
    m_RecorderMode = kRecorderOffline;
    // A negative speed is accepted in playback, but must not outlive it.
    if (m_Speed < 0.0f)
        m_Speed = 0.0f;
    if ((m_Controller.Get() != nullptr))
        AnimatorRecorderSetFrozen(m_ControllerPlayable, false);
}

float Animator::GetPlaybackTime() const
{
    return m_RecorderMode == kRecorderPlayback ? m_PlaybackTime : -1.0f;
}

void Animator::SetPlaybackTime(float time)
{
    if (m_RecorderMode == kRecorderPlayback)
        SeekRecorder(time);
}

float Animator::GetRecorderStartTime() const
{
    return m_Recorder != nullptr ? m_Recorder->GetStartTime() : -1.0f;
}

float Animator::GetRecorderStopTime() const
{
    return m_Recorder != nullptr ? m_Recorder->GetStopTime() : -1.0f;
}

void Animator::StepRecorderBackward(float deltaTime)
{
    if (m_RecorderMode != kRecorderRecord || m_Speed >= 0.0f)
        return;
    const AnimatorRecorderFrame* current = m_Recorder != nullptr ? m_Recorder->GetCurrentFrame() : nullptr;
    // The delta is added as given, so only a negative one goes back: from a frame at 2.0, -0.5
    // seeks 1.5.
    SeekRecorder((current != nullptr ? current->m_Time : 0.0f) + deltaTime);
}

void Animator::SeekRecorder(float time)
{
    const AnimatorRecorderFrame* frame = m_Recorder != nullptr ? m_Recorder->FindFrame(time) : nullptr;
    if (frame == nullptr)
    {
        m_PendingPlaybackDelta = 0.0f;
        m_PlaybackTime = 0.0f;
        return;
    }
    MakeStateRelocatable();
    m_PlaybackTime = time;

    AnimatorAvatarState& state = m_AvatarState;
    // The block is reused when it is large enough. A size of 0, left when the compacting above
    // failed, also leads here, so frame bytes are never copied into memory of unknown size.
    if (state.memory == nullptr || frame->m_WorkspaceSize > state.workspaceBlobSize)
    {
        state.allocator.Deallocate(state.memory);
        state.memory = static_cast<AvatarMemory*>(state.allocator.Allocate(frame->m_WorkspaceSize, 16));
        state.workspaceBlobSize = state.memory != nullptr ? frame->m_WorkspaceSize : 0;
        if (state.memory == nullptr)
        {
            m_PendingPlaybackDelta = 0.0f;
            m_PlaybackTime = 0.0f;
            return;
        }
    }
    // The blob refers only to itself, so its bytes work anywhere.
    std::memcpy(static_cast<void*>(state.memory), frame->m_Workspace, frame->m_WorkspaceSize);

    // For a seek to 1.7 that found the frame at 1.5, this is 0.2. It is negative when the time
    // lies before the first frame.
    m_PendingPlaybackDelta = time - frame->m_Time;
    if (m_ControllerPlayable != nullptr && frame->m_ControllerState != nullptr)
        m_ControllerPlayable->RestoreControllerMemory(*frame->m_ControllerState, m_Allocator);
}

void Animator::RecordFrame(float deltaTime)
{
    // Nothing is recorded at negative speed, because then StepRecorderBackward reads the frames
    // instead.
    if (m_RecorderMode != kRecorderRecord || m_Speed < 0.0f || !(m_Controller.Get() != nullptr) ||
        m_ControllerPlayable == nullptr)
        return;
    AnimatorRecorder& recorder = AnimatorRecorderOf(m_Recorder, m_Allocator);
    if (m_AvatarState.memory == nullptr)
        return;
    recorder.RecordFrame(*m_AvatarState.memory, m_ControllerPlayable->GetRuntimeState(), deltaTime);
}
