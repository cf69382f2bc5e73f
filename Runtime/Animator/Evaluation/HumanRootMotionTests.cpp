// Humanoid clip root motion: a root walking forward along z at 2 units per
// second (root curves only), stepped between normalised times.
#include "Runtime/Animator/Evaluation/ClipSampling.h"
#include "Runtime/Animator/Evaluation/EvaluationForTests.h"
#include "Runtime/Animator/Evaluation/HumanRootMotion.h"

#include <gtest/gtest.h>

namespace human_root_motion_tests
{
using namespace animator;
using animator::testing::BuildClip;
using animator::testing::BuildMuscleConstant;
using animator::testing::CopyInto;
using animator::testing::CountingAllocator;

// A one-second clip with 101 dense rows of seven root curves, built in the blob, plus the clip
// memory taken from the counting heap. Tests that need other settings change flags on the constant
// before they evaluate.
struct WalkClip
{
    AnimationBlobAllocator blob;
    CountingAllocator heap;
    ClipMuscleConstant* constant = nullptr;
    ClipMemory* memory = nullptr;

    // Position (0, 1, 2n) with no rotation. The clip lasts one second, so n serves both as
    // normalised time and as seconds.
    static void Root(float n, float* v)
    {
        v[0] = 0.0f;
        v[1] = 1.0f;
        v[2] = 2.0f * n;
        v[3] = v[4] = v[5] = 0.0f;
        v[6] = 1.0f;
    }
    WalkClip()
    {
        std::vector<std::vector<float>> rows;
        // Inclusive, so that the last row falls exactly on the stop time: 100 / 100 = 1 second.
        for (int i = 0; i <= 100; ++i)
        {
            float v[7];
            Root(i / 100.0f, v);
            rows.emplace_back(v, v + 7);
        }
        Clip* clip = BuildClip(blob, {}, 0, rows, 100.0f, 0.0f);
        constant = BuildMuscleConstant(blob, clip);
        constant->m_StartTime = 0.0f;
        constant->m_StopTime = 1.0f;
        std::vector<ValueDelta> deltas(7);
        for (int k = 0; k < 7; ++k)
        {
            // Binds the seven root slots to curves 0 to 6 in the order that Root writes them.
            constant->m_IndexArray[kRootSlot + k] = k;
            deltas[k] = {rows.front()[k], rows.back()[k]};
        }
        constant->m_ValueArrayDeltaCount = 7;
        constant->m_ValueArrayDelta.Set(CopyInto(blob, deltas));
        xform start, stop;
        start.t = float4(0.0f, 1.0f, 0.0f, 0.0f);
        stop.t = float4(0.0f, 1.0f, 2.0f, 0.0f);
        constant->m_StartX = start;
        // The delta is the start relative to the stop, here z = -2; EvaluateHumanRootMotion
        // inverts it to find the stop root at z = 2.
        constant->m_DeltaPose.m_RootX = XFormInvMulNoScale(stop, start);
        memory = CreateClipMemory(GetClipCurveCount(*constant), *clip, heap);
    }
    // Runs before the members are destroyed, so the heap still exists when it takes the memory
    // back.
    ~WalkClip() { DestroyClipMemory(memory, heap); }

    void Evaluate(const ClipInput& input, MotionOutput& o, HumanPose& pose)
    {
        float values[7];
        Root(input.m_NormalizedTime, values);
        // Fills the previous root and the feet. The next call reads both and overwrites the feet,
        // so this is needed before each step, even with a reused output.
        SamplePreviousMotion(*constant, input, o, *memory);
        EvaluateHumanRootMotion(*constant, input, values, 7, o, pose, *memory);
    }
};

TEST(HumanRootMotion, AStepGivesTheRootVelocityAndTheMotionTransform)
{
    WalkClip clip;
    ClipInput input;
    input.m_PreviousNormalizedTime = 0.2f;
    input.m_NormalizedTime = 0.4f;
    MotionOutput o;
    HumanPose pose;
    clip.Evaluate(input, o, pose);
    EXPECT_NEAR(o.deltaTime, 0.2f, 1e-6f);
    // The root goes from z = 0.4 to 0.8 in 0.2 seconds, hence 2 units per second.
    EXPECT_NEAR(o.velocity.z, 2.0f, 1e-3f);
    EXPECT_NEAR(o.velocity.x, 0.0f, 1e-6f);
    EXPECT_NEAR(o.motionX.t.z, 0.8f, 1e-5f);
    // The body root is expressed relative to the motion transform, which
    // keeps the clip's original height (the motion is on the ground).
    ASSERT_TRUE(clip.constant->m_KeepOriginalPositionY);
    EXPECT_NEAR(o.motionX.t.y, 0.0f, 1e-6f);
    EXPECT_NEAR(pose.m_RootX.t.x, 0.0f, 1e-5f);
    EXPECT_NEAR(pose.m_RootX.t.y, 1.0f, 1e-5f);
    EXPECT_NEAR(pose.m_RootX.t.z, 0.0f, 1e-5f);
    EXPECT_EQ(o.horizontalPivotWeight, 1.0f);
    // Target index 0: the stop motion relative to the current one.
    EXPECT_NEAR(o.targetX.t.z, 2.0f - 0.8f, 1e-4f);
}

TEST(HumanRootMotion, EqualTimesOrSpeedZeroGiveNoMotionAndNoFootSpeeds)
{
    for (float speed : {1.0f, 0.0f})
    {
        SCOPED_TRACE(speed);
        WalkClip clip;
        ClipInput input;
        // At speed 0 the times differ, so the zero result has to come from the speed; at speed 1
        // it comes from the equal times.
        input.m_PreviousNormalizedTime = speed == 0.0f ? 0.3f : 0.5f;
        input.m_NormalizedTime = 0.5f;
        input.m_Speed = speed;
        MotionOutput o;
        // Non-zero beforehand, so that the check below proves the speeds are written.
        o.footSpeeds[0] = o.footSpeeds[3] = 7.0f;
        HumanPose pose;
        clip.Evaluate(input, o, pose);
        EXPECT_EQ(o.deltaTime, 0.0f);
        EXPECT_EQ(o.velocity.z, 0.0f);
        EXPECT_EQ(o.footSpeeds[0] + o.footSpeeds[1] + o.footSpeeds[2] + o.footSpeeds[3], 0.0f);
    }
}

TEST(HumanRootMotion, MirroringExchangesTheFeetAndMirroredTwiceIsNot)
{
    WalkClip clip;
    ClipInput input;
    input.m_PreviousNormalizedTime = 0.2f;
    input.m_NormalizedTime = 0.4f;
    input.m_Mirror = true;
    MotionOutput o;
    HumanPose pose;
    pose.m_DoFArray[18] = 0.5f;
    SamplePreviousMotion(*clip.constant, input, o, *clip.memory);
    float values[7];
    WalkClip::Root(0.4f, values);
    // Set by hand after SamplePreviousMotion, which would overwrite them; that is why Evaluate is
    // not used here.
    o.leftFootX.t = float4(-0.1f, 0.0f, 0.0f, 0.0f);
    o.rightFootX.t = float4(0.15f, 0.0f, 0.3f, 0.0f);
    EvaluateHumanRootMotion(*clip.constant, input, values, 7, o, pose, *clip.memory);
    // The feet stay where the previous root put them; the left now holds
    // the mirrored right foot.
    EXPECT_NEAR(o.leftFootX.t.x, -0.15f, 1e-5f);
    EXPECT_NEAR(o.leftFootX.t.z, 0.3f, 1e-5f);
    EXPECT_NEAR(o.rightFootX.t.x, 0.1f, 1e-5f);
    // The feet get a half turn about y after the reflection. The absolute value is taken because q
    // and -q are the same rotation.
    EXPECT_NEAR(std::fabs(o.leftFootX.q.y), 1.0f, 1e-5f);

    // Clip and input both mirrored: not mirrored.
    clip.constant->m_Mirror = true;
    MotionOutput plain;
    SamplePreviousMotion(*clip.constant, input, plain, *clip.memory);
    plain.leftFootX.t = float4(-0.1f, 0.0f, 0.0f, 0.0f);
    EvaluateHumanRootMotion(*clip.constant, input, values, 7, plain, pose, *clip.memory);
    // Still the left foot's own x: no exchange and no change of sign.
    EXPECT_NEAR(plain.leftFootX.t.x, -0.1f, 1e-5f);
}

TEST(HumanRootMotion, LoopBlendPositionXZOnRootCurvesClearsThePivotWeight)
{
    WalkClip clip;
    clip.constant->m_LoopBlendPositionXZ = true;
    ClipInput input;
    input.m_PreviousNormalizedTime = 0.2f;
    input.m_NormalizedTime = 0.4f;
    MotionOutput o;
    o.horizontalPivotWeight = 0.5f;
    HumanPose pose;
    clip.Evaluate(input, o, pose);
    // The 0.5 set above must be replaced. With x and z pinned to the start, the motion no longer
    // advances either.
    EXPECT_EQ(o.horizontalPivotWeight, 0.0f);
    EXPECT_EQ(o.velocity.z, 0.0f);
    // The body keeps its forward walk relative to the fixed motion.
    EXPECT_NEAR(pose.m_RootX.t.z, 0.8f, 1e-5f);
}

TEST(HumanRootMotion, AGoalTargetAddsTheRootAndTheGoal)
{
    WalkClip clip;
    ClipInput input;
    input.m_PreviousNormalizedTime = 0.2f;
    input.m_NormalizedTime = 0.4f;
    input.m_TargetIndex = 1;
    MotionOutput o;
    HumanPose pose;
    clip.Evaluate(input, o, pose);
    // The stop root (0, 1, 2) relative to the current motion (0, 1, 0.8)
    // plus the root relative to the stop motion (0, 0, 0).
    EXPECT_NEAR(o.targetX.t.z, 1.2f, 1e-4f);
    input.m_TargetIndex = 99; // no such goal: read as the last
    clip.Evaluate(input, o, pose);
    // 99 - 2 = 97 is cut to goal 3; the check asks only for a finite result.
    EXPECT_TRUE(std::isfinite(o.targetX.t.z));
}
} // namespace human_root_motion_tests
