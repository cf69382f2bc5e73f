/*
 * Checks the pure numeric steps of an animator update against small hand-worked cases: pass and
 * delta selection, job lists, root motion, target matching and matrix decomposition. Most tests
 * call free functions on plain values, so they need no animator component and no order among
 * themselves. The job list test is the exception, since it needs the process-wide job queue and
 * creates one only when none exists. The target matching tests cover the window, the progress and
 * the correction separately, and the correction is then fed on into velocities.
 */
#include "Runtime/Animator/AnimatorEvaluationSteps.h"
#include "Runtime/Animator/AnimatorFrameUpdate.h"
#include "Runtime/Animator/Math/Float4Math.h"
#include "Runtime/Core/Jobs/JobSystem.h"

#include "Runtime/Animator/Math/Float4MathForTests.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

using namespace animator;

namespace
{
constexpr float kAnimatorStepPi = 3.14159265f;

// A quaternion in x, y, z, w order for a turn about y; it holds the half angle, so 90 degrees
// gives about (0, 0.707, 0, 0.707).
float4 AnimatorStepYaw(float radians)
{
    return {0.0f, std::sin(0.5f * radians), 0.0f, std::cos(0.5f * radians)};
}
} // namespace

TEST(AnimatorFrameUpdateSteps, PassesFollowTheUpdateMode)
{
    // Modes 0 and 2 share the same pair of phases, and values outside the known modes, such as 3
    // and -1, fall back to 0, 0.
    const struct
    {
        int mode;
        int phaseA;
        int phaseB;
    } cases[] = {{0, 3, 4}, {2, 3, 4}, {1, 0, 1}, {3, 0, 0}, {-1, 0, 0}};
    for (const auto& c : cases)
    {
        const AnimatorUpdatePasses passes = GetAnimatorUpdatePasses(c.mode);
        EXPECT_EQ(passes.phaseA, c.phaseA) << "mode " << c.mode;
        EXPECT_EQ(passes.phaseB, c.phaseB) << "mode " << c.mode;
    }
}

TEST(AnimatorFrameUpdateSteps, UnscaledTimeOnlyWhileTheWorldPlays)
{
    // The third argument comes back only for mode 2 with the flag set; clearing the flag or using
    // mode 0 or 1 gives the fourth.
    EXPECT_FLOAT_EQ(GetAnimatorUpdateDelta(2, true, 0.5f, 0.1f), 0.5f);
    EXPECT_FLOAT_EQ(GetAnimatorUpdateDelta(2, false, 0.5f, 0.1f), 0.1f);
    EXPECT_FLOAT_EQ(GetAnimatorUpdateDelta(0, true, 0.5f, 0.1f), 0.1f);
    EXPECT_FLOAT_EQ(GetAnimatorUpdateDelta(1, true, 0.5f, 0.1f), 0.1f);
}

namespace
{
// Workers may run this at the same time on different threads, hence the atomic add; userData must
// point to a live counter.
void AnimatorStepCountJob(void* userData)
{
    static_cast<std::atomic<int>*>(userData)->fetch_add(1);
}
} // namespace

// The list lives on the stack while the pairs and the alignment slack stay
// below 2000 bytes; every job of a group runs once on any worker count.
TEST(AnimatorFrameUpdateSteps, JobListsRunEveryJobOnceFromStackOrHeap)
{
    const size_t perEntry = sizeof(JobListEntry);
    // The largest count whose entries plus 15 bytes of slack stay below 2000. With 16-byte entries
    // that is 1984 / 16 = 124, using 1999 bytes, while 125 would need 2015.
    const size_t lastOnStack = (2000 - 15 - 1) / perEntry;
    EXPECT_FALSE(AnimatorJobList(lastOnStack).IsOnHeap());
    EXPECT_TRUE(AnimatorJobList(lastOnStack + 1).IsOnHeap());

    // A queue that already exists is used as it is and left running at the end; only one created
    // here is destroyed.
    const bool ownQueue = !JobQueueExists();
    if (ownQueue)
        CreateJobQueueWithWorkers(3);
    // Covers an empty list, a single job, a small stack list and one well past the stack limit.
    for (size_t count : {size_t(0), size_t(1), size_t(7), lastOnStack + 40})
    {
        // Atomics can't be moved, so the vector gets its final size here, with every counter
        // starting at zero. It is declared before the list and so outlives it.
        std::vector<std::atomic<int>> counters(count);
        AnimatorJobList jobs(count);
        for (size_t i = 0; i < count; ++i)
            jobs.Add(&AnimatorStepCountJob, &counters[i]);
        // Beyond the capacity nothing is added.
        jobs.Add(&AnimatorStepCountJob, nullptr);
        // The extra entry carries a null counter, so running it would dereference null; the count
        // shows it was dropped before anything runs.
        EXPECT_EQ(jobs.GetCount(), unsigned(count));
        // The counters are final only once this returns, so they are read after it.
        jobs.RunAndWait();
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(counters[i].load(), 1) << "job " << i << " of " << count;
    }
    if (ownQueue)
        DestroyJobQueue();
}

// The root motion of a yawed, scaled root: the block's local motion turned
// into world deltas and velocities.
TEST(AnimatorEvaluationSteps, RootMotionResultsAreInWorldSpace)
{
    const float4 rotation = AnimatorStepYaw(0.5f * kAnimatorStepPi);
    const float4 scale{2.0f, 2.0f, 2.0f, 1.0f};
    const AnimatorRootMotionResults human = ComputeAnimatorRootMotionResults(
        rotation, scale, 1.5f, 0.5f, {1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, kAnimatorStepPi, 0.0f, 0.0f});
    // Local x turned by 90 degrees about y points along -z. The speed is 1 * 2 (root scale) * 1.5
    // (human scale) = 3, and half a second of it gives 1.5.
    animator::testing::ExpectNear3Lanes(human.deltaPosition, {0.0f, 0.0f, -1.5f, 0.0f}, 1e-5f);
    animator::testing::ExpectNear3Lanes(human.velocity, {0.0f, 0.0f, -3.0f, 0.0f}, 1e-5f);
    // Angular velocity takes no scale, and its axis is the root's own yaw axis, so it comes out
    // unchanged; pi * 0.5 is the 90 degree delta.
    animator::testing::ExpectNear3Lanes(human.angularVelocity, {0.0f, kAnimatorStepPi, 0.0f, 0.0f}, 1e-5f);
    animator::testing::ExpectSameRotation(human.deltaRotation, AnimatorStepYaw(0.5f * kAnimatorStepPi), 1e-5f);

    // A zero step moves nothing but keeps the velocities.
    const AnimatorRootMotionResults still = ComputeAnimatorRootMotionResults(QuatIdentity(), {1.0f, 1.0f, 1.0f, 1.0f},
                                                                             1.0f, 0.0f, {0.0f, 0.0f, 4.0f, 0.0f}, {});
    animator::testing::ExpectNear3Lanes(still.deltaPosition, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f);
    animator::testing::ExpectNear3Lanes(still.velocity, {0.0f, 0.0f, 4.0f, 0.0f}, 0.0f);
    animator::testing::ExpectSameRotation(still.deltaRotation, QuatIdentity(), 0.0f);
}

TEST(AnimatorEvaluationSteps, MatchWindowsFollowTheStatesLoops)
{
    // Requested times are fractions of one loop, while the results count whole loops too: at 1.5
    // the loop is 1 and the fraction 0.5, so 0.8 becomes 1.8 and a looping 0.2 to 0.4 window moves
    // to 2.2 to 2.4.
    const struct
    {
        float now, start, target;
        bool loops;
        bool accepted;
        float expectedStart, expectedTarget;
    } cases[] = {
        // Both requested times already passed in this loop: the next loop.
        {1.5f, 0.2f, 0.4f, true, true, 2.2f, 2.4f},
        // The start passed but the target did not: start now.
        {1.5f, 0.2f, 0.8f, true, true, 1.5f, 1.8f},
        {1.5f, 0.6f, 0.9f, false, true, 1.6f, 1.9f},
        {0.0f, 0.0f, 0.5f, false, true, 0.0f, 0.5f},
        // The target before the start: refused unless the state loops.
        {0.1f, 0.8f, 0.2f, false, false, 0.8f, 0.2f},
        {0.1f, 0.8f, 0.2f, true, true, 0.8f, 0.2f},
    };
    for (const auto& c : cases)
    {
        // The refused row expects 0.8 and 0.2, not these zeros, so the outputs are written even
        // when the result is false. The accepted looping row also returns 0.2, without the added
        // 1.
        float start = 0.0f, target = 0.0f;
        EXPECT_EQ(ComputeAnimatorMatchWindow(c.now, c.start, c.target, c.loops, start, target), c.accepted)
            << c.now << " " << c.start << " " << c.target;
        EXPECT_NEAR(start, c.expectedStart, 1e-5f);
        EXPECT_NEAR(target, c.expectedTarget, 1e-5f);
    }
}

// Progress is the step's share of the state over the normalized time left: 0.1 / 2 = 0.05, and
// 0.05 / (1.0 - 0.5) = 0.1.
TEST(AnimatorEvaluationSteps, MatchProgressCoversTheRemainingTimeInSteps)
{
    // A tenth of a state of length 2 per step, half a state to go.
    EXPECT_NEAR(ComputeAnimatorMatchProgress(0.1f, 2.0f, 0.5f, 1.0f, false), 0.1f, 1e-6f);
    // With no time left, or the target already passed, the whole correction applies at once, which
    // also avoids dividing by zero.
    EXPECT_FLOAT_EQ(ComputeAnimatorMatchProgress(0.1f, 2.0f, 1.0f, 1.0f, false), 1.0f);
    EXPECT_FLOAT_EQ(ComputeAnimatorMatchProgress(0.1f, 2.0f, 1.2f, 1.0f, false), 1.0f);
    // The last flag overrides the ratio, which would be only 0.05 here.
    EXPECT_FLOAT_EQ(ComputeAnimatorMatchProgress(0.1f, 2.0f, 0.0f, 1.0f, true), 1.0f);
    // The ratio is clamped at both ends: 5 becomes 1, and the negative step below becomes 0.
    EXPECT_FLOAT_EQ(ComputeAnimatorMatchProgress(5.0f, 1.0f, 0.0f, 1.0f, false), 1.0f);
    EXPECT_FLOAT_EQ(ComputeAnimatorMatchProgress(-1.0f, 1.0f, 0.0f, 1.0f, false), 0.0f);
}

// A full correction at progress 1 moves the body part onto the match
// position and rotation within the step; weights and progress scale it.
TEST(AnimatorEvaluationSteps, MatchCorrectionBecomesTheBlocksVelocity)
{
    AnimatorMatchCorrectionInput input;
    // The part's own offset stays at zero, so the root itself is matched and the correction is (2,
    // 2, 3) - (1, 0, 0) = (1, 2, 3).
    input.predictedRoot.t = {1.0f, 0.0f, 0.0f, 0.0f};
    input.matchPosition = {2.0f, 2.0f, 3.0f, 0.0f};
    input.matchRotation = AnimatorStepYaw(0.5f * kAnimatorStepPi);
    input.positionWeights = {1.0f, 1.0f, 1.0f, 0.0f};
    input.rotationWeight = 1.0f;
    input.progress = 1.0f;
    const xform full = ComputeAnimatorMatchCorrection(input);
    animator::testing::ExpectNear3Lanes(full.t, {1.0f, 2.0f, 3.0f, 0.0f}, 1e-5f);
    animator::testing::ExpectSameRotation(full.q, AnimatorStepYaw(0.5f * kAnimatorStepPi), 1e-5f);

    float4 velocity{0.0f, 0.0f, 0.0f, 0.0f}, angular{0.0f, 0.0f, 0.0f, 0.0f};
    // Starting from zero velocities, the results are the correction divided by the step: (1, 2, 3)
    // / 0.5, and a 90 degree turn in half a second is pi per second.
    ApplyAnimatorMatchCorrection(full, 0.5f, velocity, angular);
    animator::testing::ExpectNear3Lanes(velocity, {2.0f, 4.0f, 6.0f, 0.0f}, 1e-4f);
    animator::testing::ExpectNear3Lanes(angular, {0.0f, kAnimatorStepPi, 0.0f, 0.0f}, 1e-3f);

    // Per axis the result is difference * weight * progress / human scale: x is 1 * 1 * 0.5 / 2 =
    // 0.25, and z is 3 * 0.5 * 0.5 / 2 = 0.375.
    input.positionWeights = {1.0f, 0.0f, 0.5f, 0.0f};
    input.progress = 0.5f;
    input.humanScale = 2.0f;
    const xform partial = ComputeAnimatorMatchCorrection(input);
    animator::testing::ExpectNear3Lanes(partial.t, {0.25f, 0.0f, 0.375f, 0.0f}, 1e-5f);

    // A zero step leaves no velocity.
    velocity = {1.0f, 1.0f, 1.0f, 0.0f};
    // Both inputs start nonzero, so the exact zeros below show that they are overwritten rather
    // than left alone.
    angular = {1.0f, 0.0f, 0.0f, 0.0f};
    ApplyAnimatorMatchCorrection(full, 0.0f, velocity, angular);
    animator::testing::ExpectNear3Lanes(velocity, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f);
    animator::testing::ExpectNear3Lanes(angular, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f);
}

// Exposed transforms get their local transform back from world matrices;
// a collapsed parent gives identity and collapsed axes the unit axes.
TEST(AnimatorEvaluationSteps, LocalTransformsComeBackFromWorldMatrices)
{
    xform parent;
    parent.t = {1.0f, 2.0f, 3.0f, 0.0f};
    parent.q = AnimatorStepYaw(0.3f);
    parent.s = {2.0f, 2.0f, 2.0f, 1.0f};
    xform local;
    local.t = {0.5f, -1.0f, 0.25f, 0.0f};
    // The four components have a squared length of 0.95, so they must be normalized to form a
    // rotation.
    local.q = NormalizeQuaternionFast({0.2f, 0.1f, -0.3f, 0.9f});
    local.s = {1.0f, 3.0f, 0.5f, 1.0f};
    const AnimatorMatrix parentMatrix = AnimatorMatrixFromXForm(parent);
    // The parent goes on the left, as matrices act on column vectors; swapping the two would give
    // a different world matrix.
    const AnimatorMatrix world = AnimatorMatrixMultiply(parentMatrix, AnimatorMatrixFromXForm(local));
    const xform back = DecomposeAnimatorMatrix(AnimatorRelativeMatrix(parentMatrix, world));
    animator::testing::ExpectNear3Lanes(back.t, local.t, 1e-4f);
    animator::testing::ExpectSameRotation(back.q, local.q, 1e-4f);
    animator::testing::ExpectNear3Lanes(back.s, local.s, 1e-4f);

    xform flat = parent;
    // One zero scale axis makes the determinant 0, below the 1e-6 limit, so the parent can't be
    // inverted.
    flat.s = {1.0f, 0.0f, 1.0f, 1.0f};
    const AnimatorMatrix relative = AnimatorRelativeMatrix(AnimatorMatrixFromXForm(flat), world);
    // Indices 0, 5, 10 and 15 form the diagonal, so the translation must be zero as well.
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(relative.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;

    AnimatorMatrix collapsed = AnimatorMatrixFromXForm(xform());
    // Elements 4 to 6 are column 1, the y axis; x and z stay intact.
    collapsed.m[4] = collapsed.m[5] = collapsed.m[6] = 0.0f;
    const xform unitAxis = DecomposeAnimatorMatrix(collapsed);
    animator::testing::ExpectSameRotation(unitAxis.q, QuatIdentity(), 1e-6f);
    // The unit axis stands in only for the rotation; the scale still reports the measured length
    // of 0.
    EXPECT_FLOAT_EQ(unitAxis.s.y, 0.0f);
    EXPECT_FLOAT_EQ(unitAxis.s.x, 1.0f);
}
