/*
 * Checks clip time mapping, the MotionOutput operations, generic root motion and human pose
 * reading against values worked out by hand or from a formula. The record tests fill a
 * MotionOutput, run one operation and compare the fields it changes with those it must leave
 * alone. Several root motion tests share CircleClip, whose path is known in closed form, so
 * sampled or summed results can be compared with Root at the same time. Clip memory comes from a
 * CountingAllocator and is handed back before that allocator goes out of scope.
 */
#include "Runtime/Animator/Evaluation/ClipSampling.h"
#include "Runtime/Animator/Evaluation/EvaluationForTests.h"
#include "Runtime/Animator/Evaluation/MotionOutput.h"
#include "Runtime/Animator/Math/XFormMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace animator;
using namespace animator::testing;

namespace
{
constexpr double kPiDouble = 3.14159265358979323846;

// One row: five inputs, then the expected cycle fraction and whole cycles. The rows are
// brace-initialised by position, so the field order matters.
struct ClipTimeCase
{
    float n;
    float offset;
    bool loop;
    float speed;
    bool negative;
    float fraction;
    float integerPart;
};

TEST(ClipTime, LoopClampCycleOffsetAndBackwards)
{
    // The clip runs from 2 to 6, so fraction 0.25 means time 3. Without looping, 1.5 clamps to
    // fraction 1; with it, 2.25 leaves 0.25 after two cycles and -0.25 wraps to 0.75. Speed -1
    // turns 0.25 into 0.75. Offset 0.75 on 0.5 makes 1.25: a looping clip reads 0.25, while one
    // that does not loop keeps 0.5 yet still reports one whole cycle.
    const ClipTimeCase cases[] = {
        {-0.5f, 0.0f, false, 1.0f, true, 0.0f, -0.0f},   {1.5f, 0.0f, false, 1.0f, false, 1.0f, 1.0f},
        {2.25f, 0.0f, true, 1.0f, false, 0.25f, 2.0f},   {-0.25f, 0.0f, true, 1.0f, true, 0.75f, -0.0f},
        {0.25f, 0.0f, false, -1.0f, false, 0.75f, 0.0f}, {0.25f, 0.0f, true, -1.0f, false, 0.75f, 0.0f},
        {0.5f, 0.75f, true, 1.0f, false, 0.25f, 1.0f},   {0.5f, 0.75f, false, 1.0f, false, 0.5f, 1.0f},
        {1.0f, 0.0f, true, 1.0f, false, 0.0f, 1.0f},
    };
    for (const ClipTimeCase& c : cases)
    {
        // No row expects -9, so an output that is never written fails.
        float fraction = -9.0f, whole = -9.0f;
        const float t = ComputeClipTime(c.n, 2.0f, 6.0f, c.offset, c.loop, c.speed, fraction, whole, c.negative);
        EXPECT_FLOAT_EQ(fraction, c.fraction) << c.n << " loop " << c.loop;
        EXPECT_EQ(whole, c.integerPart) << c.n;
        // -0.0f compares equal to 0.0f, so the sign kept by truncating a negative time needs its
        // own check.
        EXPECT_EQ(std::signbit(whole), std::signbit(c.integerPart)) << c.n;
        EXPECT_FLOAT_EQ(t, 2.0f + 4.0f * c.fraction);
    }
    float fraction, whole;
    // A NaN time has to stay NaN instead of being clamped to a clip end.
    EXPECT_TRUE(
        std::isnan(ComputeClipTime(std::numeric_limits<float>::quiet_NaN(), 0, 1, 0, true, 1, fraction, whole, false)));
}

TEST(MotionOutputRecords, ResetClearAndCopyTouchWhatTheyName)
{
    MotionOutput o;
    o.deltaTime = 2.0f;
    o.previousMotionX.t = {1, 1, 1, 0};
    o.footSpeeds[2] = 3.0f;
    o.motionX.t = {5, 0, 0, 0};
    o.gravityWeight = 1.0f;
    // Reset covers the step's own results but leaves previousMotionX and the foot speeds as they
    // were.
    ResetMotionOutput(o);
    EXPECT_EQ(o.deltaTime, 0.0f);
    EXPECT_EQ(o.motionX, XFormIdentity());
    EXPECT_EQ(o.gravityWeight, 0.0f);
    EXPECT_EQ(o.previousMotionX.t, float4(1, 1, 1, 0));
    EXPECT_EQ(o.footSpeeds[2], 3.0f);
    o.deltaTime = 2.0f;
    ClearMotionOutputAccumulator(o);
    EXPECT_EQ(o.deltaTime, 2.0f);
    EXPECT_EQ(o.footSpeeds[2], 0.0f);
    // The accumulator starts from a zero quaternion because weighted rotations are summed into it;
    // an identity would add an extra w of 1. Scale still starts at 1.
    EXPECT_EQ(o.targetX.q, float4(0, 0, 0, 0));
    EXPECT_EQ(o.targetX.s, float4(1, 1, 1, 1));

    MotionOutput s;
    s.velocity = {1, 2, 3, 0};
    s.motionX.t = {7, 0, 0, 0};
    s.leftFootX.t = {0, 1, 0, 0};
    s.rightFootX.t = {0, 2, 0, 0};
    s.horizontalPivotWeight = 0.5f;
    s.footSpeeds[0] = 4.0f;
    s.deltaTime = 9.0f;
    HumanPoseMask none;
    MotionOutput d;
    // With both flags off nothing is copied. The human flag alone brings the pivot weight and foot
    // speeds, while velocity also needs root motion or its mask bit, and each foot needs a mask
    // bit of its own.
    CopyMotionOutput(d, s, false, false, none);
    EXPECT_EQ(d.velocity, float4(0, 0, 0, 0));
    EXPECT_EQ(d.horizontalPivotWeight, 0.0f);
    CopyMotionOutput(d, s, false, true, none);
    EXPECT_EQ(d.velocity, float4(0, 0, 0, 0));
    EXPECT_EQ(d.leftFootX.t, float4(0, 0, 0, 0));
    EXPECT_EQ(d.horizontalPivotWeight, 0.5f);
    EXPECT_EQ(d.footSpeeds[0], 4.0f);
    HumanPoseMask feet;
    // Bit 54 selects the right foot only, so leftFootX must keep its zero translation below.
    feet.Set(54, true);
    CopyMotionOutput(d, s, true, true, feet);
    EXPECT_EQ(d.velocity, s.velocity);
    EXPECT_EQ(d.motionX.t, s.motionX.t);
    EXPECT_EQ(d.rightFootX.t, s.rightFootX.t);
    EXPECT_EQ(d.leftFootX.t, float4(0, 0, 0, 0));
    // deltaTime is not part of the copy, so the source's 9 never arrives.
    EXPECT_EQ(d.deltaTime, 0.0f);
}

TEST(MotionOutputBlending, WeightsBelowOneFillWithTheIdentityAndFootSpeedsTakeTheMaximum)
{
    HumanPoseMask root;
    root.Set(0, true);
    MotionOutput in;
    in.velocity = {4, 0, 0, 0};
    in.motionX.q = {0, 1, 0, 0};
    in.gravityWeight = 1.0f;
    in.footSpeeds[1] = 2.0f;
    MotionOutput sum;
    ClearMotionOutputAccumulator(sum);
    MotionOutputBlendAdd(sum, in, 0.25f, true, true, root);
    // Velocity is the plain weighted sum, 4 * 0.25 = 1, and is not divided by the weight sum.
    // Gravity weight comes out as 1 instead of 0.25.
    MotionOutputBlendEnd(sum, true, true, root, 0.25f);
    EXPECT_EQ(sum.velocity, float4(1, 0, 0, 0));
    EXPECT_FLOAT_EQ(sum.gravityWeight, 1.0f);
    // The missing weight 0.75 is filled with the identity rotation: 0.25 * (0, 1, 0, 0) + 0.75 *
    // (0, 0, 0, 1), then normalised.
    const float4 expected = NormalizeQuaternionFast({0, 0.25f, 0, 0.75f});
    EXPECT_NEAR(sum.motionX.q.y, expected.y, 1e-6f);
    EXPECT_NEAR(sum.motionX.q.w, expected.w, 1e-6f);
    EXPECT_EQ(sum.footSpeeds[1], 2.0f);

    // q and -q blend to the rotation.
    MotionOutput a, b;
    a.motionX.q = NormalizeQuaternionFast({0, 0.3f, 0, 0.9f});
    // Summed as they stand, halves of q and -q would cancel to zero, so the blend has to bring
    // them to the same sign first. The absolute dot product below accepts either sign of the
    // result.
    b.motionX.q = -a.motionX.q;
    // The NaN arrives with the second input and must not displace the maximum of 1 already held.
    b.footSpeeds[0] = std::numeric_limits<float>::quiet_NaN();
    a.footSpeeds[0] = 1.0f;
    MotionOutput mix;
    ClearMotionOutputAccumulator(mix);
    MotionOutputBlendAdd(mix, a, 0.5f, true, true, root);
    MotionOutputBlendAdd(mix, b, 0.5f, true, true, root);
    MotionOutputBlendEnd(mix, true, true, root, 1.0f);
    EXPECT_NEAR(std::fabs(Dot4(mix.motionX.q, a.motionX.q)), 1.0f, 1e-5f);
    EXPECT_EQ(mix.footSpeeds[0], 1.0f);

    // H without mask bit 0 and without R: no velocities.
    MotionOutput only;
    ClearMotionOutputAccumulator(only);
    MotionOutputBlendAdd(only, in, 1.0f, false, true, HumanPoseMask());
    EXPECT_EQ(only.velocity, float4(0, 0, 0, 0));

    MotionOutput lerp;
    MotionOutputLerp(lerp, in, 0.5f, true, false, root);
    EXPECT_EQ(lerp.velocity, float4(2, 0, 0, 0));
    // Weight 1 must land on the input exactly, whatever the half-way result left in the record.
    MotionOutputLerp(lerp, in, 1.0f, true, false, root);
    EXPECT_EQ(lerp.velocity, in.velocity);
    EXPECT_EQ(lerp.motionX.q, in.motionX.q);
}

TEST(MotionOutputRecords, VelocitiesFromADelta)
{
    MotionOutput o;
    xform d;
    d.t = {1, 0, 0, 0};
    d.q = {0, std::sin(0.25f), 0, std::cos(0.25f)};
    // deltaTime is still 0 here, so the velocities must be zero and not the result of a division
    // by zero.
    MotionOutput::SetVelocities(o, d);
    EXPECT_EQ(o.velocity, float4(0, 0, 0, 0));
    EXPECT_EQ(o.angularVelocity, float4(0, 0, 0, 0));
    // The half angle 0.25 is a turn of 0.5 radians; over 0.5 seconds that is 1 radian per second,
    // and the translation of 1 becomes a velocity of 2. DeltaX multiplies by deltaTime again to
    // get the step back.
    o.deltaTime = 0.5f;
    MotionOutput::SetVelocities(o, d);
    EXPECT_FLOAT_EQ(o.velocity.x, 2.0f);
    EXPECT_NEAR(o.angularVelocity.y, 1.0f, 0.015f); // the arc sine's error
    const xform back = MotionOutput::DeltaX(o);
    EXPECT_FLOAT_EQ(back.t.x, 1.0f);
    EXPECT_NEAR(back.q.y, d.q.y, 0.01f);
}

// A root that walks a circle of radius R once per clip second, facing
// along it: dense rows of RootT and RootQ at 1000 rows a second.
struct CircleClip
{
    static constexpr double kRadius = 2.0;
    AnimationBlobAllocator blob;
    CountingAllocator heap;
    ClipMuscleConstant* constant = nullptr;
    ClipMemory* memory = nullptr;

    // Writes translation x, y, z and then quaternion x, y, z, w. At s = 0 the root is at (0, 0, 2)
    // unrotated, at s = 0.25 at (2, 0, 0) turned by 90 degrees; its local x axis points along the
    // walk. At s = 1 the quaternion is the negative of the first one, which is the same rotation.
    static void Root(double s, float v[7])
    {
        const double a = 2 * kPiDouble * s;
        v[0] = float(kRadius * std::sin(a));
        v[1] = 0.0f;
        v[2] = float(kRadius * std::cos(a));
        v[3] = 0.0f;
        v[4] = float(std::sin(a / 2));
        v[5] = 0.0f;
        v[6] = float(std::cos(a / 2));
    }

    // With tiltOnly the root stays in place and makes its full turn about x instead of y.
    explicit CircleClip(bool tiltOnly = false)
    {
        std::vector<std::vector<float>> rows;
        // Both ends are included: 1001 rows put the last one exactly at the stop time of 1 second.
        for (int i = 0; i <= 1000; ++i)
        {
            float v[7];
            Root(i / 1000.0, v);
            if (tiltOnly)
            {
                const double a = 2 * kPiDouble * i / 1000.0;
                v[0] = v[2] = 0.0f;
                v[3] = float(std::sin(a / 2));
                v[4] = 0.0f;
                v[6] = float(std::cos(a / 2));
            }
            rows.emplace_back(v, v + 7);
        }
        Clip* clip = BuildClip(blob, {}, 0, rows, 1000.0f, 0.0f);
        constant = BuildMuscleConstant(blob, clip);
        constant->m_StartTime = 0.0f;
        // A one-second clip makes normalised time equal to clip seconds, which the tests rely on
        // when they pass it to Root.
        constant->m_StopTime = 1.0f;
        constant->m_LoopTime = true;
        std::vector<ValueDelta> deltas(7);
        for (int k = 0; k < 7; ++k)
        {
            // Curves 0 to 6 feed the root slots 7 to 13. The motion slots stay unbound, so root
            // motion has to come from the root curves.
            constant->m_IndexArray[kRootSlot + k] = k;
            // Each delta holds the curve's first and last row, in the same order as the curves.
            deltas[k] = {rows.front()[k], rows.back()[k]};
        }
        constant->m_ValueArrayDeltaCount = 7;
        constant->m_ValueArrayDelta.Set(CopyInto(blob, deltas));
        memory = CreateClipMemory(GetClipCurveCount(*constant), *clip, heap);
    }
    // The body runs before the members are destroyed, so the heap is still alive when the memory
    // goes back to it.
    ~CircleClip() { DestroyClipMemory(memory, heap); }
};

// The translation deltas, turned into the world by the heading of the
// circle at the previous step, sum to the circle; the turn rates sum to the
// angle walked within the arc sine's error (about 1.2 % at small angles).
TEST(GenericRootMotion, IntegratedDeltasRecoverTheCircleAcrossALoopEnd)
{
    CircleClip c;
    ASSERT_FALSE(HasMotionCurves(*c.constant));
    ASSERT_TRUE(HasRootCurves(*c.constant));
    // 100 steps from 0.2 to 1.5 normalised: one loop end on the way.
    float v[7];
    CircleClip::Root(0.2, v);
    // Position starts on the circle at 0.2, but yaw starts at 0 because it is compared with the
    // angle walked since then.
    double px = v[0], pz = v[2], yaw = 0.0;
    float previous = 0.2f;
    for (int k = 1; k <= 100; ++k)
    {
        // Each step advances 0.013 cycles; the loop end falls between step 61 (0.993) and step 62
        // (1.006).
        const float n = 0.2f + 1.3f * k / 100.0f;
        ClipInput input;
        input.m_PreviousNormalizedTime = previous;
        input.m_NormalizedTime = n;
        MotionOutput o;
        EvaluateGenericRootMotion(*c.constant, input, o, *c.memory);
        ASSERT_NEAR(o.deltaTime, n - previous, 1e-6f);
        const float4 d = MotionOutput::DeltaPosition(o);
        // A step's translation is expressed in the root's frame at the start of the step, so it is
        // turned by the previous heading, not the current one.
        const double heading = 2 * kPiDouble * previous;
        px += std::cos(heading) * d.x + std::sin(heading) * d.z;
        pz += -std::sin(heading) * d.x + std::cos(heading) * d.z;
        yaw += double(o.angularVelocity.y) * o.deltaTime;
        previous = n;
        // Position repeats every cycle, hence the fmod; the walked angle does not wrap and reaches
        // about 8.17 radians.
        CircleClip::Root(std::fmod(double(n), 1.0), v);
        ASSERT_NEAR(px, v[0], 2e-3) << "step " << k;
        ASSERT_NEAR(pz, v[2], 2e-3) << "step " << k;
        const double walked = 2 * kPiDouble * (n - 0.2);
        ASSERT_NEAR(yaw, walked, 0.015 * walked + 1e-4) << "step " << k;
    }
}

TEST(GenericRootMotion, ARootTurningAboutXOnlyGivesNoAngularVelocity)
{
    CircleClip c(true);
    ClipInput input;
    // The root tilts from 36 to 108 degrees about x. Only yaw is kept from a step, so none of this
    // turn may show.
    input.m_PreviousNormalizedTime = 0.1f;
    input.m_NormalizedTime = 0.3f;
    MotionOutput o;
    EvaluateGenericRootMotion(*c.constant, input, o, *c.memory);
    EXPECT_EQ(o.angularVelocity.x, 0.0f);
    EXPECT_EQ(o.angularVelocity.y, 0.0f);
    EXPECT_EQ(o.angularVelocity.z, 0.0f);

    // Speed 0: deltaTime 0 and no velocity.
    input.m_Speed = 0.0f;
    EvaluateGenericRootMotion(*c.constant, input, o, *c.memory);
    EXPECT_EQ(o.deltaTime, 0.0f);
    EXPECT_EQ(o.velocity, float4(0, 0, 0, 0));
}

TEST(GenericRootMotion, AClipWithoutRootOrMotionCurvesOnlyClearsTheVelocities)
{
    AnimationBlobAllocator blob;
    CountingAllocator heap;
    Clip* clip = BuildClip(blob, {}, 0, {}, 0, 0, {1.0f});
    ClipMuscleConstant* constant = BuildMuscleConstant(blob, clip);
    ClipMemory* memory = CreateClipMemory(1, *clip, heap);
    MotionOutput o;
    // Values other than the defaults show which fields are written: velocity and motionX are
    // cleared, while deltaTime and motionStartX keep what the caller set.
    o.deltaTime = 3.0f;
    o.velocity = {1, 1, 1, 0};
    o.motionX.t = {1, 0, 0, 0};
    o.motionStartX.t = {2, 0, 0, 0};
    ClipInput input;
    input.m_NormalizedTime = 0.5f;
    EvaluateGenericRootMotion(*constant, input, o, *memory);
    EXPECT_EQ(o.velocity, float4(0, 0, 0, 0));
    EXPECT_EQ(o.motionX, XFormIdentity());
    EXPECT_EQ(o.deltaTime, 3.0f);
    EXPECT_EQ(o.motionStartX.t, float4(2, 0, 0, 0));
    EXPECT_EQ(SampleRootX(*constant, *memory, 0.5f), XFormIdentity());
    DestroyClipMemory(memory, heap);
}

TEST(GenericRootMotion, NaNAndHugeTimesGiveNoLoopStorm)
{
    CircleClip c;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Composing a cycle per loop end would take a billion rounds for 1e9; kClipMaxLoopCount caps
    // it at 65536. The test only needs the calls to return.
    for (const auto& [previous, current] : {std::pair{0.0f, nan}, std::pair{nan, 0.5f}, std::pair{0.0f, 1e9f}})
    {
        ClipInput input;
        input.m_PreviousNormalizedTime = previous;
        input.m_NormalizedTime = current;
        MotionOutput o;
        EvaluateGenericRootMotion(*c.constant, input, o, *c.memory);
    }
    SUCCEED();
}

TEST(HumanPoseFromClip, UnboundSlotsGiveZeroAndQwOne)
{
    AnimationBlobAllocator blob;
    Clip* clip = BuildClip(blob, {}, 0, {}, 0, 0, {0.5f, 0.25f, 3.0f});
    ClipMuscleConstant* constant = BuildMuscleConstant(blob, clip);
    // Slots map to indices into the values: root x reads 3, body muscle 5 reads 0.5 and right hand
    // muscle 3 reads 0.25. TDoF slot 4 is entry 1, component y, at three slots per entry.
    constant->m_IndexArray[kRootSlot + 0] = 2;
    constant->m_IndexArray[kBodyMuscleSlot + 5] = 0;
    constant->m_IndexArray[kRightHandSlot + 3] = 1;
    constant->m_IndexArray[kTDoFSlot + 4] = 0;
    // Goals take seven slots each, so this is goal 1's translation y; index 99 lies beyond the
    // three values.
    constant->m_IndexArray[kGoalSlot + 7 + 1] = 99;
    HumanPose pose;
    pose.m_GoalArray[1].m_WeightT = 0.7f;
    const float values[] = {0.5f, 0.25f, 3.0f};
    ClipMuscleConstant::GetHumanPose(*constant, values, 3, pose);
    EXPECT_EQ(pose.m_RootX.t, float4(3, 0, 0, 0));
    EXPECT_EQ(pose.m_RootX.q, float4(0, 0, 0, 1));
    EXPECT_EQ(pose.m_DoFArray[5], 0.5f);
    EXPECT_EQ(pose.m_DoFArray[4], 0.0f);
    EXPECT_EQ(pose.m_RightHandPose.m_DoFArray[3], 0.25f);
    EXPECT_EQ(pose.m_TDoFArray[1], float4(0, 0.5f, 0, 0));
    EXPECT_EQ(pose.m_GoalArray[1].m_X.t, float4(0, 0, 0, 0)) << "a slot past the values reads as unbound";
    // Goal weights do not come from the clip, so the caller's value has to survive.
    EXPECT_EQ(pose.m_GoalArray[1].m_WeightT, 0.7f);
}
} // namespace

namespace
{
TEST(GenericRootMotion, PreviousMotionSamplesRootAndFeetAtThePreviousTime)
{
    CircleClip c;
    // Left foot goal translation follows the root's x curve.
    c.constant->m_IndexArray[kGoalSlot + 0] = 0;
    ClipInput input;
    // 1.25 loops to 0.25, where root x is 2; sampling the current time 1.5 by mistake would give x
    // near 0.
    input.m_PreviousNormalizedTime = 1.25f;
    input.m_NormalizedTime = 1.5f;
    MotionOutput o;
    SamplePreviousMotion(*c.constant, input, o, *c.memory);
    float v[7];
    CircleClip::Root(0.25, v);
    EXPECT_NEAR(o.previousRootX.t.x, v[0], 1e-4f);
    EXPECT_NEAR(o.previousRootX.t.z, v[2], 1e-4f);
    EXPECT_NEAR(o.leftFootX.t.x, v[0], 1e-4f);
    EXPECT_EQ(o.rightFootX, XFormIdentity());
    EXPECT_EQ(o.previousMotionX, XFormIdentity()) << "no motion curves";

    HumanPose pose;
    // The start pose comes from the stored curve start values, without sampling: z is 2 and the
    // rotation is the identity.
    ClipMuscleConstant::GetHumanPoseFromStartValues(*c.constant, pose);
    CircleClip::Root(0.0, v);
    EXPECT_NEAR(pose.m_RootX.t.z, v[2], 1e-6f);
    EXPECT_NEAR(pose.m_RootX.q.w, 1.0f, 1e-6f);
}
} // namespace
