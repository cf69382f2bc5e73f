/*
 * Tests that a snapshot captures once, replays that capture and stops replaying after Release, and
 * that the global count of pending captures follows each flag. The snapshots are plain locals, so
 * leaving a scope runs the destructor's part of the counting.
 */
#include "Runtime/Animator/Playables/AnimationPoseSnapshotPlayable.h"

#include "Runtime/Animator/Playables/PlayablesForTests.h"

#include <gtest/gtest.h>

namespace pose_snapshot_playable_tests
{
using namespace animator;
using namespace animator::testing;

using PoseSnapshotPlayableTest = PlayablesTest;

// Slot 1 is deliberately unwritten with a value of 9: the copy must carry both the value and the
// missing mark, not just the written slots.
TEST_F(PoseSnapshotPlayableTest, CapturesThePreviousFrameOnceAndReplaysIt)
{
    AnimationPoseSnapshotPlayable snapshot;
    snapshot.SetCapturePending(true);
    PlayableOutput& previous = NewOutput();
    SetValue(previous, 0, 7.0f, true);
    SetValue(previous, 1, 9.0f, false);
    // Nothing to copy into before bindings: the capture waits.
    snapshot.PrepareEvaluation(m_Context, previous);
    EXPECT_TRUE(snapshot.IsCapturePending());
    snapshot.AllocateBindings(m_Context);
    snapshot.PrepareEvaluation(m_Context, previous);
    EXPECT_FALSE(snapshot.IsCapturePending());

    // Later frames do not capture again.
    SetValue(previous, 0, 1.0f, true);
    // The pending flag is already down, so the 1 now in slot 0 must not replace the captured 7.
    snapshot.PrepareEvaluation(m_Context, previous);
    PlayableOutput& out = NewOutput();
    snapshot.Evaluate(m_Context, m_Input, out);
    EXPECT_FLOAT_EQ(Value(out, 0), 7.0f);
    EXPECT_TRUE(Written(out, 0));
    EXPECT_FLOAT_EQ(Value(out, 1), 9.0f);
    EXPECT_FALSE(Written(out, 1));

    snapshot.Release();
    EXPECT_EQ(snapshot.GetCachedOutput(), nullptr);
    PlayableOutput& after = NewOutput();
    SetValue(after, 0, 3.0f, true);
    // Without a cache Evaluate clears its target, so the 3 written beforehand must lose its mark.
    snapshot.Evaluate(m_Context, m_Input, after);
    EXPECT_FALSE(Written(after, 0));
}
TEST_F(PoseSnapshotPlayableTest, ThePendingCaptureCountFollowsEverySnapshotThatStillWaits)
{
    // The counter spans all snapshots in the process, so the checks are relative to its value at
    // the start.
    const uint32_t before = AnimationPoseSnapshotPlayable::GetPendingCaptureCount();
    PlayableOutput& previous = NewOutput();
    {
        AnimationPoseSnapshotPlayable waiting;
        AnimationPoseSnapshotPlayable captured;
        waiting.SetCapturePending(true);
        waiting.SetCapturePending(true);
        captured.SetCapturePending(true);
        // Two snapshots wait, though three calls were made: the repeated call on the first adds
        // nothing.
        EXPECT_EQ(AnimationPoseSnapshotPlayable::GetPendingCaptureCount(), before + 2);
        // A prepare without bindings still waits; one with them captures.
        waiting.PrepareEvaluation(m_Context, previous);
        captured.AllocateBindings(m_Context);
        captured.PrepareEvaluation(m_Context, previous);
        EXPECT_EQ(AnimationPoseSnapshotPlayable::GetPendingCaptureCount(), before + 1);
        // The capture already lowered this flag, so clearing it again must not take the count
        // below the one still waiting.
        captured.SetCapturePending(false);
        EXPECT_EQ(AnimationPoseSnapshotPlayable::GetPendingCaptureCount(), before + 1);
        captured.Release();
    }
    // A snapshot destroyed while it waits no longer counts.
    EXPECT_EQ(AnimationPoseSnapshotPlayable::GetPendingCaptureCount(), before);
}
} // namespace pose_snapshot_playable_tests
