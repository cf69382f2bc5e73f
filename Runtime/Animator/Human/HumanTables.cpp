/*
 * Holds constexpr tables of axis defaults, mirror signs, translation degrees of freedom, limb
 * chains and finger muscles, and answers lookups into them by index. Names, required flags and the
 * body's bone-to-muscle mapping are forwarded to HumanTrait, which in turn reads the axis limits
 * kept here to find a muscle's default range. Being constant-initialised, the tables can be read
 * even while other files' statics are still being set up. Rows are tied to bones and muscles by
 * position alone, so their order must stay in step with HumanTrait's numbering.
 */
#include "Runtime/Animator/Human/HumanTables.h"

#include "Runtime/Animator/Human/HumanTrait.h"

namespace animator
{
namespace
{
constexpr AxesDefault Body(float4 pre, float4 axis, float4 min, float4 max, float4 sgn, int32_t mode)
{
    return AxesDefault{pre, axis, min, max, sgn, 1, mode};
}

// Indexed by body bone number, in the order of kBodyBones in HumanTrait.cpp. Hips has limits but
// no muscles; for the other bones, an axis limited to 0 at both ends is one without a muscle.
// LeftFoot, for example, has 0 to 0 on x and -1 as its x muscle there. Left and right partners
// have equal limits and differ only in m_Sgn and m_PreQ, except the toes, whose rows are
// identical.
constexpr AxesDefault kBodyAxes[HumanTrait::kBodyBoneCount] = {
    Body({0, 0, 0, 1}, {-1, 0, 0, 0}, {-40, -40, -40, 0}, {40, 40, 40, 0}, {1, 1, 1, 1}, 0),        // Hips
    Body({-0.268f, 0, 0, 1}, {1, 0, 0, 0}, {-60, -60, -90, 0}, {60, 60, 50, 0}, {1, 1, 1, 1}, 0),   // LeftUpperLeg
    Body({-0.268f, 0, 0, 1}, {1, 0, 0, 0}, {-60, -60, -90, 0}, {60, 60, 50, 0}, {-1, -1, 1, 1}, 0), // RightUpperLeg
    Body({0.839f, 0, 0, 1}, {1, 0, 0, 0}, {-90, 0, -80, 0}, {90, 0, 80, 0}, {1, 1, -1, 1}, 0),      // LeftLowerLeg
    Body({0.839f, 0, 0, 1}, {1, 0, 0, 0}, {-90, 0, -80, 0}, {90, 0, 80, 0}, {-1, 1, -1, 1}, 0),     // RightLowerLeg
    Body({0, 0, 0, 1}, {1, 0, 0, 0}, {0, -30, -50, 0}, {0, 30, 50, 0}, {1, 1, 1, 1}, -2),           // LeftFoot
    Body({0, 0, 0, 1}, {1, 0, 0, 0}, {0, -30, -50, 0}, {0, 30, 50, 0}, {1, -1, 1, 1}, -2),          // RightFoot
    Body({0, 0, 0, 1}, {-1, 0, 0, 0}, {-40, -40, -40, 0}, {40, 40, 40, 0}, {1, 1, 1, 1}, 0),        // Spine
    Body({0, 0, 0, 1}, {-1, 0, 0, 0}, {-40, -40, -40, 0}, {40, 40, 40, 0}, {1, 1, 1, 1}, 0),        // Chest
    Body({0, 0, 0, 1}, {-1, 0, 0, 0}, {-40, -40, -40, 0}, {40, 40, 40, 0}, {1, 1, 1, 1}, 0),        // Neck
    Body({0, 0, 0, 1}, {-1, 0, 0, 0}, {-40, -40, -40, 0}, {40, 40, 40, 0}, {1, 1, 1, 1}, 2),        // Head
    Body({0, 0, 0, 1}, {0, 0, 1, 0}, {0, -15, -15, 0}, {0, 15, 30, 0}, {1, 1, -1, 1}, 0),           // LeftShoulder
    Body({0, 0, 0, 1}, {0, 0, 1, 0}, {0, -15, -15, 0}, {0, 15, 30, 0}, {1, 1, 1, 1}, 0),            // RightShoulder
    Body({0, 0.268f, 0.364f, 1}, {0, 0, 1, 0}, {-90, -100, -60, 0}, {90, 100, 100, 0}, {1, 1, -1, 1},
         0), // LeftUpperArm
    Body({0, -0.268f, -0.364f, 1}, {0, 0, 1, 0}, {-90, -100, -60, 0}, {90, 100, 100, 0}, {-1, 1, 1, 1},
         0),                                                                                    // RightUpperArm
    Body({0, 0.839f, 0, 1}, {0, 1, 0, 0}, {-90, 0, -80, 0}, {90, 0, 80, 0}, {1, 1, -1, 1}, 0),  // LeftLowerArm
    Body({0, -0.839f, 0, 1}, {0, 1, 0, 0}, {-90, 0, -80, 0}, {90, 0, 80, 0}, {-1, 1, 1, 1}, 0), // RightLowerArm
    Body({0, 0, 0, 1}, {0, 0, 1, 0}, {0, -40, -80, 0}, {0, 40, 80, 0}, {1, 1, -1, 1}, 0),       // LeftHand
    Body({0, 0, 0, 1}, {0, 0, 1, 0}, {0, -40, -80, 0}, {0, 40, 80, 0}, {1, 1, 1, 1}, 0),        // RightHand
    Body({0, 0, 0, 1}, {1, 0, 0, 0}, {0, 0, -50, 0}, {0, 0, 50, 0}, {1, 1, 1, 1}, 3),           // LeftToes
    Body({0, 0, 0, 1}, {1, 0, 0, 0}, {0, 0, -50, 0}, {0, 0, 50, 0}, {1, 1, 1, 1}, 3),           // RightToes
    Body({0, 0, 0, 1}, {1, 0, 0, 0}, {0, -20, -10, 0}, {0, 20, 15, 0}, {1, 1, -1, 1}, 3),       // LeftEye
    Body({0, 0, 0, 1}, {1, 0, 0, 0}, {0, -20, -10, 0}, {0, 20, 15, 0}, {1, -1, -1, 1}, 3),      // RightEye
    Body({0.09f, 0, 0, 1}, {1, 0, 0, 0}, {0, -10, -10, 0}, {0, 10, 10, 0}, {1, 1, -1, 1}, 3),   // Jaw
};

// One table serves both hands, so rows are hand-relative: 3 * finger + phalanx. Row 7 is the
// second phalanx of Middle. Only a finger's first row has a range on y, matching Spread, which
// acts on the first phalanx alone.
constexpr AxesDefault kHandAxes[HumanTrait::kHandBoneCount] = {
    Body({0, 0.125f, 0.125f, 1}, {0, 1, 0, 0}, {0, -25, -20, 0}, {0, 25, 20, 0}, {-1, -1, 1, -1}, 0), // Thumb
    Body({0, -0.2f, 0, 1}, {0, 1, 0, 0}, {0, 0, -40, 0}, {0, 0, 35, 0}, {-1, 1, 1, -1}, 0),
    Body({0, -0.2f, 0, 1}, {0, 1, 0, 0}, {0, 0, -40, 0}, {0, 0, 35, 0}, {-1, 1, 1, -1}, 0),
    Body({0, 0.08f, 0.3f, 1}, {0, 0, 1, 0}, {0, -20, -50, 0}, {0, 20, 50, 0}, {-1, -1, -1, -1}, 0), // Index
    Body({0, 0, 0.33f, 1}, {0, 0, 1, 0}, {0, 0, -45, 0}, {0, 0, 45, 0}, {-1, 1, -1, -1}, 0),
    Body({0, 0, 0.33f, 1}, {0, 0, 1, 0}, {0, 0, -45, 0}, {0, 0, 45, 0}, {-1, 1, -1, -1}, 0),
    Body({0, 0.04f, 0.3f, 1}, {0, 0, 1, 0}, {0, -7.5f, -50, 0}, {0, 7.5f, 50, 0}, {-1, -1, -1, -1}, 0), // Middle
    Body({0, 0, 0.33f, 1}, {0, 0, 1, 0}, {0, 0, -45, 0}, {0, 0, 45, 0}, {-1, 1, -1, -1}, 0),
    Body({0, 0, 0.33f, 1}, {0, 0, 1, 0}, {0, 0, -45, 0}, {0, 0, 45, 0}, {-1, 1, -1, -1}, 0),
    Body({0, -0.04f, 0.3f, 1}, {0, 0, 1, 0}, {0, -7.5f, -50, 0}, {0, 7.5f, 50, 0}, {-1, 1, -1, -1}, 0), // Ring
    Body({0, 0, 0.33f, 1}, {0, 0, 1, 0}, {0, 0, -45, 0}, {0, 0, 45, 0}, {-1, 1, -1, -1}, 0),
    Body({0, 0, 0.33f, 1}, {0, 0, 1, 0}, {0, 0, -45, 0}, {0, 0, 45, 0}, {-1, 1, -1, -1}, 0),
    Body({0, -0.08f, 0.3f, 1}, {0, 0, 1, 0}, {0, -20, -50, 0}, {0, 20, 50, 0}, {-1, 1, -1, -1}, 0), // Little
    Body({0, 0, 0.33f, 1}, {0, 0, 1, 0}, {0, 0, -45, 0}, {0, 0, 45, 0}, {-1, 1, -1, -1}, 0),
    Body({0, 0, 0.33f, 1}, {0, 0, 1, 0}, {0, 0, -45, 0}, {0, 0, 45, 0}, {-1, 1, -1, -1}, 0),
};

// The +1 falls on a bone's z muscle and the -1 on its y and x muscles: Spine's muscles 0, 1, 2 are
// z, y, x and read 1, -1, -1.
constexpr float kMirrorSign[kHumanMirroredCentreMuscles] = {1, -1, -1, 1, -1, -1, 1,  -1, -1,
                                                            1, -1, -1, 1, -1, 1,  -1, 1,  -1};
constexpr int32_t kTDoFBone[kHumanTDoFCount] = {
    HumanTrait::kSpine,         HumanTrait::kChest,        HumanTrait::kNeck,         HumanTrait::kLeftUpperLeg,
    HumanTrait::kRightUpperLeg, HumanTrait::kLeftShoulder, HumanTrait::kRightShoulder};
// Runs parallel to kTDoFBone, so both must be edited together. Each reference is the bone's parent
// in kBodyBones: entry 5 pairs LeftShoulder with Chest.
constexpr int32_t kTDoFReference[kHumanTDoFCount] = {HumanTrait::kHips, HumanTrait::kSpine, HumanTrait::kChest,
                                                     HumanTrait::kHips, HumanTrait::kHips,  HumanTrait::kChest,
                                                     HumanTrait::kChest};
// Body bone numbers for left leg, right leg, left arm, right arm. The first row reads LeftFoot,
// LeftUpperLeg, LeftLowerLeg, LeftFoot.
constexpr GoalChain kGoalChains[kHumanGoalCount] = {{5, 1, 3, 5}, {6, 2, 4, 6}, {17, 13, 15, 17}, {18, 14, 16, 18}};
// Finger muscles of a phalanx, stored z, y, x.
constexpr int32_t kPhalanxMuscles[3][3] = {{0, 1, -1}, {2, -1, -1}, {3, -1, -1}};
// Inverse of kPhalanxMuscles over five fingers. A finger's first two muscles share its first
// phalanx, hence the repeated 0, 3, 6, 9 and 12.
constexpr int32_t kHandMuscleBone[HumanTrait::kHandMuscleCount] = {0, 0, 1, 2, 3,  3,  4,  5,  6,  6,
                                                                   7, 8, 9, 9, 10, 11, 12, 12, 13, 14};
constexpr const char* kFingerMuscleNames[5] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched", "Base"};
} // namespace

const char* HumanBoneName(int32_t bodyBone)
{
    return HumanTrait::BodyBoneName(bodyBone);
}
const char* HumanMuscleName(int32_t bodyMuscle)
{
    return HumanTrait::BodyMuscleName(bodyMuscle);
}
bool HumanRequiredBone(int32_t bodyBone)
{
    return HumanTrait::RequiredBone(bodyBone);
}
int32_t HumanMuscleFromBone(int32_t bodyBone, int32_t axis)
{
    // The unsigned casts turn a negative index into a huge one, so one comparison covers both
    // ends. HumanTrait::MuscleFromBone also accepts hand bones: without this limit, bone 24 on
    // axis 2 would give left-hand muscle 52 instead of -1.
    if (uint32_t(bodyBone) >= uint32_t(HumanTrait::kBodyBoneCount) || uint32_t(axis) > 2u)
        return -1;
    return HumanTrait::MuscleFromBone(bodyBone, axis);
}
int32_t HumanBoneFromMuscle(int32_t bodyMuscle)
{
    // Keeps hand muscles out as well, since HumanTrait::BoneFromMuscle would map 52 to a finger
    // bone.
    if (bodyMuscle < 0 || bodyMuscle >= HumanTrait::kBodyMuscleCount)
        return -1;
    return HumanTrait::BoneFromMuscle(bodyMuscle);
}
// The index is not range checked, so it must already be a valid body bone. The reference points
// into a static table and never expires.
const AxesDefault& HumanBoneDefaultAxes(int32_t bodyBone)
{
    return kBodyAxes[bodyBone];
}
int32_t HumanTDoFBone(int32_t tdof)
{
    return uint32_t(tdof) < uint32_t(kHumanTDoFCount) ? kTDoFBone[tdof] : -1;
}
int32_t HumanTDoFReferenceBone(int32_t tdof)
{
    return uint32_t(tdof) < uint32_t(kHumanTDoFCount) ? kTDoFReference[tdof] : -1;
}
const GoalChain& HumanGoalChain(int32_t goal)
{
    return kGoalChains[goal];
}
// The table stops at muscle 17, so callers must compare with kHumanMirroredCentreMuscles before
// asking.
float HumanMuscleMirrorSign(int32_t bodyMuscle)
{
    return kMirrorSign[bodyMuscle];
}
const char* HandFingerName(int32_t finger)
{
    return HumanTrait::FingerName(finger);
}
const char* HandPhalangeName(int32_t phalanx)
{
    return HumanTrait::PhalanxName(phalanx);
}
// Reads the five-entry list here because HumanTrait's own list has four entries and no "Base" at
// index 4.
const char* HandFingerMuscleName(int32_t fingerMuscle)
{
    return kFingerMuscleNames[fingerMuscle];
}
int32_t HandMuscleFromBone(int32_t handBone, int32_t axis)
{
    // Columns run z, y, x, so axis 2 picks column 0. Hand bone 7 on axis 2 is phalanx 1 of finger
    // 2: the table gives 2, and 4 * 2 + 2 makes muscle 10.
    const int32_t m = kPhalanxMuscles[handBone % 3][2 - axis];
    // The -1 must be caught before the finger offset is added; for finger 2 it would otherwise
    // become 7, a muscle of finger 1.
    return m == -1 ? -1 : 4 * (handBone / 3) + m;
}
// Takes a hand-relative muscle, 0 to 19, the same for either hand: 10 gives back bone 7.
int32_t HandBoneFromMuscle(int32_t handMuscle)
{
    return kHandMuscleBone[handMuscle];
}
const AxesDefault& HandBoneDefaultAxes(int32_t handBone)
{
    return kHandAxes[handBone];
}
} // namespace animator
