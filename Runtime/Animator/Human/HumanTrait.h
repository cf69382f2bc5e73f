#pragma once
// The fixed human sets: 54 human bones (24 body bones, then 15 per hand,
// left first) and 92 muscles (52 body muscles, then 20 per hand), with
// parents, required bones, muscles per bone axis and default ranges.
// Constant tables, read from any thread; the two name lists are built once
// (thread-safe) and live for the process.

#include <cstdint>
#include <string>
#include <vector>

namespace animator
{
namespace HumanTrait
{
inline constexpr int32_t kBodyBoneCount = 24;
inline constexpr int32_t kHandBoneCount = 15;
inline constexpr int32_t kBoneCount = 54;
inline constexpr int32_t kBodyMuscleCount = 52;
inline constexpr int32_t kHandMuscleCount = 20;
inline constexpr int32_t kMuscleCount = 92;

enum BodyBone : int32_t
{
    kHips,
    kLeftUpperLeg,
    kRightUpperLeg,
    kLeftLowerLeg,
    kRightLowerLeg,
    kLeftFoot,
    kRightFoot,
    kSpine,
    kChest,
    kNeck,
    kHead,
    kLeftShoulder,
    kRightShoulder,
    kLeftUpperArm,
    kRightUpperArm,
    kLeftLowerArm,
    kRightLowerArm,
    kLeftHand,
    kRightHand,
    kLeftToes,
    kRightToes,
    kLeftEye,
    kRightEye,
    kJaw,
    kLastBodyBone
};
static_assert(kLastBodyBone == kBodyBoneCount);

inline int32_t BodyBoneCount()
{
    return kBodyBoneCount;
}
inline int32_t HandBoneCount()
{
    return kHandBoneCount;
}
inline int32_t BoneCount()
{
    return kBoneCount;
}
inline int32_t MuscleCount()
{
    return kMuscleCount;
}

// The muscle of bone about axis (0 X twist, 1 Y, 2 Z), or -1.
int32_t MuscleFromBone(int32_t bone, int32_t axis);
// The bone the muscle moves, or -1.
int32_t BoneFromMuscle(int32_t muscle);
bool RequiredBone(int32_t bone);
int32_t RequiredBoneCount();
int32_t GetParentBone(int32_t bone);
float GetMuscleDefaultMin(int32_t muscle);
float GetMuscleDefaultMax(int32_t muscle);

std::string GetBoneName(int32_t bodyBone);
std::string GetHandBoneName(int32_t handBone, bool left);
// Body names and the name pieces the curve names are built from.
const char* BodyBoneName(int32_t bodyBone);
const char* BodyMuscleName(int32_t bodyMuscle);
const char* FingerName(int32_t finger);
const char* FingerMuscleName(int32_t dof);
const char* PhalanxName(int32_t phalanx);

// Copies of the name lists (54 bone names, 92 muscle names).
std::vector<std::string> GetBoneNames();
std::vector<std::string> GetMuscleNames();
// Main thread, at class start-up and clean-up: builds both lists (once)
// and frees them; outside that span the getters build their copies.
void InitializeNameLists();
void CleanupNameLists();
bool NameListsBuilt();
} // namespace HumanTrait
} // namespace animator
