#pragma once
// The muscle-space pose of a humanoid (root, goals, hands, body muscles,
// translation degrees of freedom) with the arithmetic that mixers and
// layers combine poses with, the 66-bit pose mask and mirroring. Plain
// records; one pose is used by one thread at a time.

#include "Runtime/Animator/Human/HumanTables.h"
#include "Runtime/Animator/Human/HumanTrait.h"
#include "Runtime/Animator/Math/XFormMath.h"
#include "Runtime/Serialization/Transfer/StaticArray.h"

#include <cstdint>

namespace animator
{

struct HandPose
{
    HandPose();

    xform m_GrabX;
    StaticArray<float, HumanTrait::kHandMuscleCount> m_DoFArray;
    float m_Override = 0.0f;
    float m_CloseOpen = 0.0f;
    float m_InOut = 0.0f;
    float m_Grab = 0.0f;

    static const char* GetTypeString() { return "HandPose"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct HumanGoal
{
    xform m_X;
    float m_WeightT = 0.0f;
    float m_WeightR = 0.0f;
    float4 m_HintT{0.0f, 0.0f, 0.0f, 0.0f};
    float m_HintWeightT = 0.0f;

    static const char* GetTypeString() { return "HumanGoal"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct HumanPose
{
    HumanPose();

    xform m_RootX;
    float4 m_LookAtPosition{0.0f, 0.0f, 0.0f, 0.0f};
    float4 m_LookAtWeight{0.0f, 0.0f, 0.0f, 0.0f};
    StaticArray<HumanGoal, kHumanGoalCount> m_GoalArray;
    HandPose m_LeftHandPose;
    HandPose m_RightHandPose;
    StaticArray<float, HumanTrait::kBodyMuscleCount> m_DoFArray;
    StaticArray<float4, kHumanTDoFCount> m_TDoFArray;

    // Stored as the fields in this order, every fixed array as its capacity
    // and the elements (1012 bytes in a stream).
    static const char* GetTypeString() { return "HumanPose"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Bit 0 root, 1 + k body muscle k, 53 + g goal g, 57 left hand, 58 right
// hand, 59 + t translation t.
struct HumanPoseMask
{
    uint32_t m_Words[3] = {0, 0, 0};

    static constexpr int32_t kRootBit = 0;
    static constexpr int32_t kFirstMuscleBit = 1;
    static constexpr int32_t kFirstGoalBit = 53;
    static constexpr int32_t kLeftHandBit = 57;
    static constexpr int32_t kRightHandBit = 58;
    static constexpr int32_t kFirstTDoFBit = 59;
    static constexpr int32_t kBitCount = 66;

    bool Test(int32_t bit) const { return (m_Words[bit / 32] >> (bit % 32)) & 1u; }
    void Set(int32_t bit, bool value)
    {
        const uint32_t b = 1u << (bit % 32);
        m_Words[bit / 32] = value ? (m_Words[bit / 32] | b) : (m_Words[bit / 32] & ~b);
    }
    bool operator==(const HumanPoseMask&) const = default;

    // Stored as three words (a controller layer's body mask).
    static const char* GetTypeString() { return "HumanPoseMask"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Words[0], "word0");
        transfer.Transfer(m_Words[1], "word1");
        transfer.Transfer(m_Words[2], "word2");
    }
};

void HandPoseCopy(const HandPose& source, HandPose& destination);
void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool musclesOnly = false);
void HumanPoseReset(HumanPose& pose);
// Zero sums (rotations (0, 0, 0, 0)) to accumulate into.
void HumanPoseSetZero(HumanPose& pose);

HumanPoseMask& HumanPoseMaskFull(HumanPoseMask& mask);
bool HumanPoseMaskHasLeftFootGoal(const HumanPoseMask& mask);
bool HumanPoseMaskHasRightFootGoal(const HumanPoseMask& mask);
void HumanPoseApplyMask(HumanPose& pose, const HumanPoseMask& mask);
void HumanPoseMaskedCopy(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask);

void HumanPoseAdd(HumanPose& output, const HumanPose& a, const HumanPose& b);
// a relative to b: transforms are b⁻¹ · a with unit scale.
void HumanPoseSub(HumanPose& output, const HumanPose& a, const HumanPose& b);
void HumanPoseWeight(HumanPose& output, const HumanPose& source, float weight);
void HumanPoseAccumulate(HumanPose& accumulator, const HumanPose& source, float weight);
// Gives the weight missing from 1 to the identity rotation and normalises.
void HumanPoseAddIdentityWeight(HumanPose& pose, float summedWeight);
void HumanPoseBlendOverride(HumanPose& destination, const HumanPose& source, float weight, const HumanPoseMask& mask);
void HumanPoseBlendAdditive(HumanPose& destination, const HumanPose& source, float weight, const HumanPoseMask& mask);
void HumanPoseMirror(HumanPose& pose);
// The pose as sampled in place: its body root, relative to the clip's
// motion transform, goes back into the clip's own frame (the motion taken
// mirrored when the pose was), and the goals sit on the root.
void HumanPoseToRootPose(HumanPose& pose, const xform& motion, bool mirrored);
} // namespace animator
