/*
 * Checks the bone and muscle tables against literal values and the pose arithmetic against random
 * poses from fixed seeds. The helpers build a random pose and compare two poses part by part
 * within a tolerance. Most pose tests state a law that must hold for any input, such as
 * subtracting and adding back or mirroring twice. Mixing follows one order of calls: set to zero,
 * accumulate, then add the identity weight.
 */
#include "Runtime/Animator/Human/HumanPose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace animator;

namespace
{
// Normalising four normal samples spreads the rotations evenly. Of q and -q the one with w >= 0 is
// returned, which the half-weight mixer check relies on when adding a positive identity.
float4 PoseRandomRotation(std::mt19937& rng)
{
    std::normal_distribution<float> n;
    float4 q{n(rng), n(rng), n(rng), n(rng)};
    q = q * (1.0f / std::sqrt(Dot4(q, q)));
    return q.w < 0.0f ? -q : q;
}
// Scales, hints, look-at values and hand scalars keep their constructor values. The goal weight of
// 0.5 lets the mask test see that masking leaves weights alone.
HumanPose RandomPose(std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    HumanPose p;
    const auto randomX = [&](xform& x)
    {
        x.t = {u(rng), u(rng), u(rng), 0.0f};
        x.q = PoseRandomRotation(rng);
    };
    randomX(p.m_RootX);
    for (HumanGoal& g : p.m_GoalArray)
    {
        randomX(g.m_X);
        g.m_WeightT = 0.5f;
    }
    for (float& m : p.m_DoFArray)
        m = u(rng);
    for (float& m : p.m_LeftHandPose.m_DoFArray)
        m = u(rng);
    for (float& m : p.m_RightHandPose.m_DoFArray)
        m = u(rng);
    for (float4& t : p.m_TDoFArray)
        t = {u(rng), u(rng), u(rng), 0.0f};
    return p;
}
// The absolute dot product treats q and -q as the same rotation. It is the cosine of half the
// angle between them, so even tolerance 0 accepts rotations up to about 0.0028 radians apart.
void ExpectSameX(const xform& a, const xform& b, float tolerance)
{
    EXPECT_NEAR(a.t.x, b.t.x, tolerance);
    EXPECT_NEAR(a.t.y, b.t.y, tolerance);
    EXPECT_NEAR(a.t.z, b.t.z, tolerance);
    // The dot product of equal unit rotations is 1 only to rounding.
    EXPECT_NEAR(std::fabs(Dot4(a.q, b.q)), 1.0f, tolerance + 1e-6f);
    EXPECT_NEAR(a.s.x, b.s.x, tolerance);
}
// Goal weights, hints, look-at values and hand scalars are not compared; a test that depends on
// them must check them itself.
void ExpectSamePose(const HumanPose& a, const HumanPose& b, float tolerance)
{
    ExpectSameX(a.m_RootX, b.m_RootX, tolerance);
    for (int g = 0; g < kHumanGoalCount; ++g)
        ExpectSameX(a.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X, tolerance);
    for (int m = 0; m < 52; ++m)
        EXPECT_NEAR(a.m_DoFArray[m], b.m_DoFArray[m], tolerance) << m;
    for (int m = 0; m < 20; ++m)
    {
        EXPECT_NEAR(a.m_LeftHandPose.m_DoFArray[m], b.m_LeftHandPose.m_DoFArray[m], tolerance);
        EXPECT_NEAR(a.m_RightHandPose.m_DoFArray[m], b.m_RightHandPose.m_DoFArray[m], tolerance);
    }
    for (int t = 0; t < kHumanTDoFCount; ++t)
    {
        EXPECT_NEAR(a.m_TDoFArray[t].x, b.m_TDoFArray[t].x, tolerance);
        EXPECT_NEAR(a.m_TDoFArray[t].y, b.m_TDoFArray[t].y, tolerance);
    }
}
} // namespace

TEST(HumanTables, LookupsAndDefaults)
{
    // Bone 0 has no muscle on any axis. The same -1 answers a bone or axis that is out of range.
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(HumanMuscleFromBone(0, axis), -1);
    EXPECT_EQ(HumanMuscleFromBone(3, 0), 22);
    EXPECT_EQ(HumanMuscleFromBone(3, 1), -1);
    EXPECT_EQ(HumanMuscleFromBone(3, 2), 21);
    EXPECT_EQ(HumanMuscleFromBone(24, 2), -1);
    EXPECT_EQ(HumanMuscleFromBone(3, -1), -1);
    EXPECT_EQ(HumanBoneFromMuscle(51), 18);
    EXPECT_EQ(HumanBoneFromMuscle(52), -1);
    EXPECT_EQ(HandMuscleFromBone(4, 2), 6);
    EXPECT_EQ(HandMuscleFromBone(4, 1), -1);
    EXPECT_EQ(HandMuscleFromBone(0, 1), 1);
    EXPECT_EQ(HandMuscleFromBone(14, 2), 19);
    EXPECT_EQ(HandBoneFromMuscle(1), 0);
    EXPECT_EQ(HandBoneFromMuscle(19), 14);
    // A finger bone may have its muscle on axis 1 or axis 2, so either may lead back: muscle 19
    // gives bone 14, whose axis 2 gives 19.
    for (int m = 0; m < 20; ++m)
    {
        const int32_t bone = HandBoneFromMuscle(m);
        EXPECT_TRUE(HandMuscleFromBone(bone, 1) == m || HandMuscleFromBone(bone, 2) == m) << m;
    }
    int required = 0;
    for (int b = 0; b < 24; ++b)
        required += HumanRequiredBone(b) ? 1 : 0;
    EXPECT_EQ(required, 15);
    EXPECT_FALSE(HumanRequiredBone(30));
    EXPECT_EQ(HumanBoneDefaultAxes(5).m_AxisMode, -2);
    EXPECT_EQ(HumanBoneDefaultAxes(6).m_AxisMode, -2);
    EXPECT_EQ(HumanBoneDefaultAxes(10).m_AxisMode, 2);
    for (int b : {19, 20, 21, 22, 23})
        EXPECT_EQ(HumanBoneDefaultAxes(b).m_AxisMode, 3) << b;
    EXPECT_EQ(HumanBoneDefaultAxes(13).m_PreQ, float4(0, 0.268f, 0.364f, 1));
    EXPECT_EQ(HandBoneDefaultAxes(0).m_Sgn.w, -1.0f);
    EXPECT_EQ(HumanTDoFBone(3), 1);
    EXPECT_EQ(HumanTDoFReferenceBone(1), 7);
    EXPECT_EQ(HumanTDoFBone(7), -1);
    EXPECT_EQ(HumanGoalChain(2).m_TopIndex, 13);
    EXPECT_EQ(HumanGoalChain(1).m_MidIndex, 4);
    EXPECT_STREQ(HandFingerMuscleName(4), "Base");
    EXPECT_EQ(HumanMuscleMirrorSign(0), 1.0f);
    EXPECT_EQ(HumanMuscleMirrorSign(13), -1.0f);
    EXPECT_EQ(HumanMuscleMirrorSign(16), 1.0f);
}

TEST(HumanPoseOperations, MaskBitsAndMaskedCopy)
{
    HumanPoseMask full;
    HumanPoseMaskFull(full);
    // 66 bits fill two words and two bits of the third, hence binary 11. Stray higher bits would
    // make equal masks compare as different.
    EXPECT_EQ(full.m_Words[2], 3u);
    EXPECT_TRUE(HumanPoseMaskHasLeftFootGoal(full) && HumanPoseMaskHasRightFootGoal(full));
    std::mt19937 rng(1);
    const HumanPose source = RandomPose(rng);
    HumanPose copy;
    HumanPoseMaskedCopy(copy, source, full);
    ExpectSamePose(copy, source, 0.0f);

    HumanPoseMask partial = full;
    partial.Set(HumanPoseMask::kRootBit, false);
    partial.Set(HumanPoseMask::kFirstMuscleBit + 5, false);
    partial.Set(HumanPoseMask::kFirstGoalBit + 1, false);
    partial.Set(HumanPoseMask::kRightHandBit, false);
    // Bit 59 + 6 = 65 is the last one: 65 / 32 picks word 2, 65 % 32 its bit 1.
    partial.Set(HumanPoseMask::kFirstTDoFBit + 6, false);
    EXPECT_FALSE(HumanPoseMaskHasRightFootGoal(partial));
    // copy still holds the whole source from the full copy, so the zeros and identities below
    // prove that a cleared bit resets its part.
    HumanPoseMaskedCopy(copy, source, partial);
    EXPECT_EQ(copy.m_RootX, xform{});
    EXPECT_EQ(copy.m_DoFArray[5], 0.0f);
    EXPECT_EQ(copy.m_DoFArray[6], source.m_DoFArray[6]);
    EXPECT_EQ(copy.m_GoalArray[1].m_X, xform{});
    EXPECT_EQ(copy.m_GoalArray[0].m_X, source.m_GoalArray[0].m_X);
    EXPECT_EQ(copy.m_RightHandPose.m_DoFArray[3], 0.0f);
    EXPECT_EQ(copy.m_LeftHandPose.m_DoFArray[3], source.m_LeftHandPose.m_DoFArray[3]);
    EXPECT_EQ(copy.m_TDoFArray[6], float4(0, 0, 0, 0));
    EXPECT_EQ(copy.m_TDoFArray[5], source.m_TDoFArray[5]);

    HumanPose masked = source;
    HumanPoseApplyMask(masked, partial);
    ExpectSamePose(masked, copy, 0.0f);
    // The goals' weights are not the mask's business.
    EXPECT_EQ(masked.m_GoalArray[1].m_WeightT, 0.5f);
}

TEST(HumanPoseOperations, SubtractThenAddGivesThePoseBack)
{
    std::mt19937 rng(2);
    for (int i = 0; i < 50; ++i)
    {
        const HumanPose a = RandomPose(rng), b = RandomPose(rng);
        HumanPose difference, sum;
        HumanPoseSub(difference, a, b);
        // b has to come first: b · (b⁻¹ · a) gives a, while the reversed product in general does
        // not, as rotations do not commute.
        HumanPoseAdd(sum, b, difference);
        ExpectSamePose(sum, a, 2e-5f);
    }
    const HumanPose a = RandomPose(rng);
    HumanPose zero;
    HumanPoseSub(zero, a, a);
    HumanPose identity;
    HumanPoseReset(identity);
    ExpectSamePose(zero, identity, 1e-6f);
}

TEST(HumanPoseOperations, AMixerOfOnePoseAtFullWeightGivesThatPose)
{
    std::mt19937 rng(3);
    const HumanPose a = RandomPose(rng);
    HumanPose mix;
    HumanPoseSetZero(mix);
    EXPECT_EQ(mix.m_RootX.q, float4(0, 0, 0, 0));
    EXPECT_EQ(mix.m_RootX.s, float4(1, 1, 1, 1));
    HumanPoseAccumulate(mix, a, 1.0f);
    HumanPoseAddIdentityWeight(mix, 1.0f);
    ExpectSamePose(mix, a, 1e-6f);

    // Two halves of opposite-signed rotations still average to the rotation.
    HumanPose negated = a;
    // A plain sum 0.5q + 0.5(-q) would be zero and could not be normalised, so accumulating must
    // flip a source that points away from the sum.
    negated.m_RootX.q = -a.m_RootX.q;
    HumanPoseSetZero(mix);
    HumanPoseAccumulate(mix, a, 0.5f);
    HumanPoseAccumulate(mix, negated, 0.5f);
    // Weights summing past 1 leave nothing for the identity: adding 1 - 1.2 = -0.2 of it would
    // turn the result away from a.
    HumanPoseAddIdentityWeight(mix, 1.2f);
    EXPECT_NEAR(std::fabs(Dot4(mix.m_RootX.q, a.m_RootX.q)), 1.0f, 1e-6f);

    // Half a weight: the other half goes to the identity.
    HumanPoseSetZero(mix);
    HumanPoseAccumulate(mix, a, 0.5f);
    HumanPoseAddIdentityWeight(mix, 0.5f);
    const float4 expected = NormalizeQuaternionFast(a.m_RootX.q * 0.5f + float4{0, 0, 0, 0.5f});
    EXPECT_NEAR(Dot4(mix.m_RootX.q, expected), 1.0f, 1e-6f);
    // Muscles are not renormalised, so the missing half counts as zero: 0.8 ends as 0.4.
    EXPECT_NEAR(mix.m_DoFArray[7], 0.5f * a.m_DoFArray[7], 1e-7f);
}

TEST(HumanPoseOperations, BlendsAtWeightsZeroPartAndFull)
{
    std::mt19937 rng(4);
    const HumanPose base = RandomPose(rng), layer = RandomPose(rng);
    HumanPoseMask full;
    HumanPoseMaskFull(full);
    for (float w : {0.0f, -0.5f})
    {
        HumanPose d = base;
        HumanPoseBlendOverride(d, layer, w, full);
        ExpectSamePose(d, base, 0.0f);
        HumanPoseBlendAdditive(d, layer, w, full);
        ExpectSamePose(d, base, 0.0f);
    }
    HumanPose d = base;
    HumanPoseBlendOverride(d, layer, 1.0f, full);
    ExpectSamePose(d, layer, 0.0f);
    d = base;
    HumanPoseBlendOverride(d, layer, 0.25f, full);
    // Muscles mix linearly: layer 0.8 over base 0.4 at weight 0.25 gives 0.2 + 0.3 = 0.5.
    EXPECT_NEAR(d.m_DoFArray[3], 0.25f * layer.m_DoFArray[3] + 0.75f * base.m_DoFArray[3], 1e-6f);
    EXPECT_NEAR(d.m_RootX.t.x, base.m_RootX.t.x + (layer.m_RootX.t.x - base.m_RootX.t.x) * 0.25f, 1e-6f);
    // Additive of a difference at weight 1 gives the other pose.
    HumanPose difference;
    HumanPoseSub(difference, layer, base);
    d = base;
    HumanPoseBlendAdditive(d, difference, 1.0f, full);
    ExpectSamePose(d, layer, 2e-5f);
    // Masked out parts are left as they were.
    HumanPoseMask none;
    d = base;
    HumanPoseBlendOverride(d, layer, 0.5f, none);
    HumanPoseBlendAdditive(d, layer, 0.5f, none);
    ExpectSamePose(d, base, 0.0f);
}

TEST(HumanPoseOperations, WeightScalesTowardTheIdentity)
{
    std::mt19937 rng(5);
    const HumanPose a = RandomPose(rng);
    HumanPose w;
    // Weight 0 must give the unit rotation, not a quaternion scaled to zero, whose dot product of
    // 0 would fail the comparison.
    HumanPoseWeight(w, a, 0.0f);
    HumanPose identity;
    HumanPoseReset(identity);
    ExpectSamePose(w, identity, 1e-6f);
    HumanPoseWeight(w, a, 1.0f);
    ExpectSamePose(w, a, 1e-6f);
}

TEST(HumanPoseOperations, MirroringSwapsSidesAndTwiceGivesThePoseBack)
{
    std::mt19937 rng(6);
    for (int i = 0; i < 50; ++i)
    {
        const HumanPose a = RandomPose(rng);
        HumanPose m = a;
        HumanPoseMirror(m);
        // Muscle 1 changes sign in place, while paired muscles trade values across the sides: 18
        // takes that of 26, and 42 that of 51.
        EXPECT_EQ(m.m_DoFArray[1], -a.m_DoFArray[1]);
        EXPECT_EQ(m.m_DoFArray[0], a.m_DoFArray[0]);
        EXPECT_EQ(m.m_DoFArray[18], a.m_DoFArray[26]);
        EXPECT_EQ(m.m_DoFArray[42], a.m_DoFArray[51]);
        EXPECT_EQ(m.m_LeftHandPose.m_DoFArray[0], a.m_RightHandPose.m_DoFArray[0]);
        EXPECT_EQ(m.m_TDoFArray[3].x, -a.m_TDoFArray[4].x);
        EXPECT_EQ(m.m_GoalArray[0].m_X.t.x, -a.m_GoalArray[1].m_X.t.x);
        EXPECT_EQ(m.m_RootX.q.y, -a.m_RootX.q.y);
        // A swap that overwrote one side before reading it would leave both sides equal, and the
        // second mirror could not restore the pose.
        HumanPoseMirror(m);
        ExpectSamePose(m, a, 1e-6f);
    }
}
