/*
 * Drives a recorder through allocation, recording, lookup and reallocation, and checks the frame
 * times, the counts and the number of workspace copies alive. AllocateFrames has to come before
 * RecordFrame, which otherwise returns false and keeps nothing. Times start at 0 and grow by the
 * given step with each frame. The allocator handed to the recorder counts the copies it holds,
 * which is how the tests see that frames are freed.
 */
#include "Runtime/Animator/AnimatorRecorder.h"

#include "Runtime/Animator/Evaluation/EvaluationForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

using namespace animator;

namespace
{
const char kRecorderCapWarning[] =
    "Could not allocate requested frameCount for Animator Recording. 10000 frames where allocated.";
const char kRecorderUnallocatedWarning[] = "Could not record Animator. Frame allocation has failed.";

// Records count frames, dt apart, each workspace's pivot weight telling
// which recording it was.
void RecorderRecordFrames(AnimatorRecorder& recorder, int count, float dt)
{
    for (int i = 0; i < count; ++i)
    {
        // The workspace ends with each pass of the loop, so what a test later reads through a
        // frame has to be the recorder's own copy.
        AvatarMemory workspace;
        workspace.m_PivotWeight = float(i);
        ASSERT_TRUE(recorder.RecordFrame(workspace, nullptr, dt));
    }
}
} // namespace

TEST(AnimatorRecorder, RingOfThreeRecordedFiveTimesKeepsTheLastThree)
{
    // Declared outside the inner block so that it outlives the recorder and can be asked
    // afterwards whether every copy came back.
    animator::testing::CountingAllocator allocator;
    {
        AnimatorRecorder recorder(allocator);
        recorder.AllocateFrames(3);
        RecorderRecordFrames(recorder, 5, 0.5f);
        // Times 0, 0.5, 1, 1.5, 2: the third to the fifth stay.
        EXPECT_FLOAT_EQ(recorder.GetStartTime(), 1.0f);
        EXPECT_FLOAT_EQ(recorder.GetStopTime(), 2.0f);
        EXPECT_EQ(recorder.GetFrameCount(), 3u);
        // Each slot holds exactly one workspace copy.
        EXPECT_EQ(allocator.Held(), 3u);
        // A time before the oldest frame gives the oldest one: recordings 2, 3 and 4 remain, so
        // the weight found is 2.
        const AnimatorRecorderFrame* oldest = recorder.FindFrame(-5.0f);
        ASSERT_NE(oldest, nullptr);
        EXPECT_FLOAT_EQ(oldest->m_Workspace->m_PivotWeight, 2.0f);
    }
    EXPECT_EQ(allocator.Held(), 0u);
}

TEST(AnimatorRecorder, FrameCountsChooseUnboundedOrRingAndCapWithOneWarning)
{
    struct Case
    {
        int32_t requested;
        int32_t capacity;
        size_t warnings;
    };
    // Zero and negative counts both mean unbounded, reported as capacity 0. Exactly 10000 is still
    // granted without a warning; 20000 is cut to 10000 with one.
    const Case cases[] = {{0, 0, 0}, {-3, 0, 0}, {1, 1, 0}, {10000, 10000, 0}, {20000, 10000, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.requested);
        animator::testing::CountingAllocator allocator;
        AnimatorRecorder recorder(allocator);
        LogCapture log;
        recorder.AllocateFrames(c.requested);
        EXPECT_EQ(recorder.GetCapacity(), c.capacity);
        // A ring has all its slots from the start, so the frame count equals the capacity before
        // anything is recorded. The -1 for the current frame and the start time is what marks it
        // as empty.
        EXPECT_EQ(recorder.GetFrameCount(), size_t(c.capacity));
        EXPECT_EQ(log.Count(), c.warnings);
        if (c.warnings)
        {
            EXPECT_TRUE(log.Contains(kRecorderCapWarning));
        }
        EXPECT_EQ(recorder.GetCurrent(), -1);
        EXPECT_FLOAT_EQ(recorder.GetStartTime(), -1.0f);
    }
}

TEST(AnimatorRecorder, UnboundedRecordingAppendsEveryFrame)
{
    animator::testing::CountingAllocator allocator;
    AnimatorRecorder recorder(allocator);
    recorder.AllocateFrames(0);
    RecorderRecordFrames(recorder, 25, 0.1f);
    EXPECT_EQ(recorder.GetFrameCount(), 25u);
    EXPECT_FLOAT_EQ(recorder.GetStartTime(), 0.0f);
    // The last of 25 frames is at 24 * 0.1 = 2.4; the tolerance takes up the rounding of the
    // repeated float sums.
    EXPECT_NEAR(recorder.GetStopTime(), 2.4f, 1e-5f);
}

TEST(AnimatorRecorder, RecordingWithoutAllocationWarnsEachFrameAndKeepsNothing)
{
    animator::testing::CountingAllocator allocator;
    AnimatorRecorder recorder(allocator);
    LogCapture log;
    AvatarMemory workspace;
    EXPECT_FALSE(recorder.RecordFrame(workspace, nullptr, 0.1f));
    EXPECT_FALSE(recorder.RecordFrame(workspace, nullptr, 0.1f));
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_TRUE(log.Contains(kRecorderUnallocatedWarning));
    EXPECT_EQ(allocator.Held(), 0u);
    EXPECT_EQ(recorder.FindFrame(0.0f), nullptr);
}

TEST(AnimatorRecorder, FindFrameTakesTheFrameBeforeTheFirstLaterOneAndMakesItCurrent)
{
    animator::testing::CountingAllocator allocator;
    AnimatorRecorder recorder(allocator);
    recorder.AllocateFrames(4);
    // Six recordings in a ring of four: times 1.0 .. 2.5 remain, wrapped.
    RecorderRecordFrames(recorder, 6, 0.5f);
    struct Case
    {
        float time;
        float found;
    };
    const Case cases[] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {1.2f, 1.0f}, {1.5f, 1.5f},
                          {2.2f, 2.0f},  {2.5f, 2.5f}, {9.0f, 2.5f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.time);
        const AnimatorRecorderFrame* frame = recorder.FindFrame(c.time);
        ASSERT_NE(frame, nullptr);
        EXPECT_FLOAT_EQ(frame->m_Time, c.found);
        EXPECT_EQ(recorder.GetCurrentFrame(), frame);
    }
    // Recording goes on after the frame made current.
    recorder.FindFrame(1.2f);
    AvatarMemory workspace;
    // The search made the frame at 1.0 current, so the new one is at 1.0 + 0.25 = 1.25 and not at
    // 2.5 + 0.25.
    ASSERT_TRUE(recorder.RecordFrame(workspace, nullptr, 0.25f));
    EXPECT_FLOAT_EQ(recorder.GetCurrentFrame()->m_Time, 1.25f);
}

TEST(AnimatorRecorder, ReallocatingFreesTheRecordedCopies)
{
    animator::testing::CountingAllocator allocator;
    AnimatorRecorder recorder(allocator);
    recorder.AllocateFrames(5);
    RecorderRecordFrames(recorder, 5, 0.1f);
    EXPECT_EQ(allocator.Held(), 5u);
    recorder.AllocateFrames(2);
    // All five copies go, although two of them would fit the new ring.
    EXPECT_EQ(allocator.Held(), 0u);
    EXPECT_FLOAT_EQ(recorder.GetStopTime(), -1.0f);
    recorder.Reset();
    // After a reset the capacity is -1, distinct from the 0 of an unbounded recorder.
    EXPECT_EQ(recorder.GetCapacity(), -1);
}
