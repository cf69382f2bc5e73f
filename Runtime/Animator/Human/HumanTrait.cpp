/*
 * Defines one numbering for human bones and muscles and converts between bones, axes, muscles,
 * parents, default limits and names. Both numberings run body, left hand, right hand: bones from
 * 0, 24 and 39, muscles from 0, 52 and 72. Body answers come from tables, while hand answers are
 * computed from finger and phalanx. The complete name lists sit behind an atomic pointer that is
 * filled by InitializeNameLists and emptied by CleanupNameLists; while it is null, the list
 * getters build the names for each call.
 */
#include "Runtime/Animator/Human/HumanTrait.h"

#include "Runtime/Animator/Human/HumanTables.h"

#include <atomic>

namespace animator
{
namespace HumanTrait
{
namespace
{
// A record's position in kBodyBones is its bone number, and parent refers to such a position, with
// -1 for the root. A muscle entry of -1 means the axis has no muscle.
struct BodyBoneRecord
{
    const char* name;
    int32_t parent;
    bool required;
    int32_t muscle[3]; // X, Y, Z
};

// The muscle triples and the bone column of kBodyMuscles are inverses and must change together.
// Spine is row 7 with {2, 1, 0}, and muscles 0, 1 and 2 each name bone 7.
constexpr BodyBoneRecord kBodyBones[kBodyBoneCount] = {
    {"Hips", -1, true, {-1, -1, -1}},
    {"LeftUpperLeg", 0, true, {20, 19, 18}},
    {"RightUpperLeg", 0, true, {28, 27, 26}},
    {"LeftLowerLeg", 1, true, {22, -1, 21}},
    {"RightLowerLeg", 2, true, {30, -1, 29}},
    {"LeftFoot", 3, true, {-1, 24, 23}},
    {"RightFoot", 4, true, {-1, 32, 31}},
    {"Spine", 0, true, {2, 1, 0}},
    {"Chest", 7, false, {5, 4, 3}},
    {"Neck", 8, false, {8, 7, 6}},
    {"Head", 9, true, {11, 10, 9}},
    {"LeftShoulder", 8, false, {-1, 35, 34}},
    {"RightShoulder", 8, false, {-1, 44, 43}},
    {"LeftUpperArm", 11, true, {38, 37, 36}},
    {"RightUpperArm", 12, true, {47, 46, 45}},
    {"LeftLowerArm", 13, true, {40, -1, 39}},
    {"RightLowerArm", 14, true, {49, -1, 48}},
    {"LeftHand", 15, true, {-1, 42, 41}},
    {"RightHand", 16, true, {-1, 51, 50}},
    {"LeftToes", 5, false, {-1, -1, 25}},
    {"RightToes", 6, false, {-1, -1, 33}},
    {"LeftEye", 10, false, {-1, 13, 12}},
    {"RightEye", 10, false, {-1, 15, 14}},
    {"Jaw", 10, false, {-1, 17, 16}},
};

struct BodyMuscleRecord
{
    const char* name;
    int32_t bone;
};

constexpr BodyMuscleRecord kBodyMuscles[kBodyMuscleCount] = {
    {"Spine Front-Back", 7},
    {"Spine Left-Right", 7},
    {"Spine Twist Left-Right", 7},
    {"Chest Front-Back", 8},
    {"Chest Left-Right", 8},
    {"Chest Twist Left-Right", 8},
    {"Neck Nod Down-Up", 9},
    {"Neck Tilt Left-Right", 9},
    {"Neck Turn Left-Right", 9},
    {"Head Nod Down-Up", 10},
    {"Head Tilt Left-Right", 10},
    {"Head Turn Left-Right", 10},
    {"Left Eye Down-Up", 21},
    {"Left Eye In-Out", 21},
    {"Right Eye Down-Up", 22},
    {"Right Eye In-Out", 22},
    {"Jaw Close", 23},
    {"Jaw Left-Right", 23},
    {"Left Upper Leg Front-Back", 1},
    {"Left Upper Leg In-Out", 1},
    {"Left Upper Leg Twist In-Out", 1},
    {"Left Lower Leg Stretch", 3},
    {"Left Lower Leg Twist In-Out", 3},
    {"Left Foot Up-Down", 5},
    {"Left Foot Twist In-Out", 5},
    {"Left Toes Up-Down", 19},
    {"Right Upper Leg Front-Back", 2},
    {"Right Upper Leg In-Out", 2},
    {"Right Upper Leg Twist In-Out", 2},
    {"Right Lower Leg Stretch", 4},
    {"Right Lower Leg Twist In-Out", 4},
    {"Right Foot Up-Down", 6},
    {"Right Foot Twist In-Out", 6},
    {"Right Toes Up-Down", 20},
    {"Left Shoulder Down-Up", 11},
    {"Left Shoulder Front-Back", 11},
    {"Left Arm Down-Up", 13},
    {"Left Arm Front-Back", 13},
    {"Left Arm Twist In-Out", 13},
    {"Left Forearm Stretch", 15},
    {"Left Forearm Twist In-Out", 15},
    {"Left Hand Down-Up", 17},
    {"Left Hand In-Out", 17},
    {"Right Shoulder Down-Up", 12},
    {"Right Shoulder Front-Back", 12},
    {"Right Arm Down-Up", 14},
    {"Right Arm Front-Back", 14},
    {"Right Arm Twist In-Out", 14},
    {"Right Forearm Stretch", 16},
    {"Right Forearm Twist In-Out", 16},
    {"Right Hand Down-Up", 18},
    {"Right Hand In-Out", 18},
};

constexpr const char* kFingerNames[5] = {"Thumb", "Index", "Middle", "Ring", "Little"};
constexpr const char* kPhalanxNames[3] = {"Proximal", "Intermediate", "Distal"};
constexpr const char* kFingerMuscleNames[4] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};

struct NameLists
{
    std::vector<std::string> bones;
    std::vector<std::string> muscles;
};

// The push order is what makes a list index equal a bone or muscle number: body first, then left
// hand, then right hand.
NameLists BuildNameLists()
{
    NameLists l;
    l.muscles.reserve(kMuscleCount);
    l.bones.reserve(kBoneCount);
    for (int32_t b = 0; b < kBodyBoneCount; ++b)
        l.bones.push_back(kBodyBones[b].name);
    for (int side = 0; side < 2; ++side)
        for (int32_t h = 0; h < kHandBoneCount; ++h)
            l.bones.push_back(GetHandBoneName(h, side == 0));
    for (int32_t m = 0; m < kBodyMuscleCount; ++m)
        l.muscles.push_back(kBodyMuscles[m].name);
    // Four muscles per finger: left k = 5 is finger 1, muscle 1, so "Left Index Spread" lands at
    // 52 + 5 = 57.
    for (int side = 0; side < 2; ++side)
        for (int32_t k = 0; k < kHandMuscleCount; ++k)
            l.muscles.push_back(std::string(side == 0 ? "Left " : "Right ") + kFingerNames[k / 4] + " " +
                                kFingerMuscleNames[k % 4]);
    return l;
}

// Built and freed on the main thread at class start-up and clean-up; read
// from any thread in between.
std::atomic<NameLists*> gNameLists{nullptr};
} // namespace

int32_t MuscleFromBone(int32_t bone, int32_t axis)
{
    if (bone < 0 || bone >= kBoneCount || axis < 0 || axis > 2)
        return -1;
    if (bone < kBodyBoneCount)
        return kBodyBones[bone].muscle[axis];
    const bool left = bone < kBodyBoneCount + kHandBoneCount;
    // Removes the hand's base to get a 0 to 14 index, from which h / 3 is the finger and h % 3 the
    // phalanx.
    const int32_t h = bone - (left ? kBodyBoneCount : kBodyBoneCount + kHandBoneCount);
    int32_t within = -1;
    switch (h % 3)
    {
    case 0:
        within = axis == 2 ? 0 : (axis == 1 ? 1 : -1);
        break;
    case 1:
        within = axis == 2 ? 2 : -1;
        break;
    default:
        within = axis == 2 ? 3 : -1;
        break;
    }
    if (within == -1)
        return -1;
    // Bone 43 on axis 2 is right-hand h = 4, so finger 1, phalanx 1, within 2: 2 + 4 + 72 = 78.
    return within + 4 * (h / 3) + (left ? kBodyMuscleCount : kBodyMuscleCount + kHandMuscleCount);
}

int32_t BoneFromMuscle(int32_t muscle)
{
    if (muscle < 0 || muscle >= kMuscleCount)
        return -1;
    if (muscle < kBodyMuscleCount)
        return kBodyMuscles[muscle].bone;
    const bool left = muscle < kBodyMuscleCount + kHandMuscleCount;
    const int32_t k = muscle - (left ? kBodyMuscleCount : kBodyMuscleCount + kHandMuscleCount);
    const int32_t dof = k % 4;
    // Muscles 0 and 1 of a finger both move the first phalanx; 2 and 3 move the second and third.
    // Muscle 78 has k = 6 and dof 2, giving phalanx 1 and bone 39 + 3 + 1 = 43, the reverse of
    // MuscleFromBone.
    const int32_t phalanx = dof <= 1 ? 0 : dof - 1;
    return (left ? kBodyBoneCount : kBodyBoneCount + kHandBoneCount) + 3 * (k / 4) + phalanx;
}

bool RequiredBone(int32_t bone)
{
    // The range tests come first so that a hand bone gives false without indexing past the body
    // table.
    return bone >= 0 && bone < kBodyBoneCount && kBodyBones[bone].required;
}

int32_t RequiredBoneCount()
{
    int32_t n = 0;
    for (const BodyBoneRecord& b : kBodyBones)
        n += b.required ? 1 : 0;
    return n;
}

// Returns -1 both for Hips, which has no parent, and for a bone out of range. The parent may
// itself be an optional bone, as Chest is for Neck.
int32_t GetParentBone(int32_t bone)
{
    if (uint32_t(bone) >= uint32_t(kBoneCount))
        return -1;
    if (bone < kBodyBoneCount)
        return kBodyBones[bone].parent;
    const bool left = bone < kBodyBoneCount + kHandBoneCount;
    const int32_t h = bone - (left ? kBodyBoneCount : kBodyBoneCount + kHandBoneCount);
    // A finger's first phalanx hangs from the hand; the others follow their parent directly in the
    // numbering, so bone 28 has parent 27.
    if (h % 3 == 0)
        return left ? kLeftHand : kRightHand;
    return bone - 1;
}

namespace
{
// Goes from muscle to bone, then tries the three axes to find which one maps back to the muscle,
// and reads that component of the limits. Muscle 18 is bone 1 on z, giving -90 and 50. An invalid
// muscle yields 0.
float MuscleDefault(int32_t muscle, bool max)
{
    const int32_t bone = BoneFromMuscle(muscle);
    if (bone == -1)
        return 0.0f;
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        if (MuscleFromBone(bone, axis) != muscle)
            continue;
        // HandBoneDefaultAxes wants a hand-relative bone, so the base of the hand in question is
        // subtracted: bones 25 and 40 both read row 1.
        const AxesDefault& d = muscle < kBodyMuscleCount
                                   ? HumanBoneDefaultAxes(bone)
                                   : HandBoneDefaultAxes(bone - (bone < kBodyBoneCount + kHandBoneCount
                                                                     ? kBodyBoneCount
                                                                     : kBodyBoneCount + kHandBoneCount));
        const float4& range = max ? d.m_Max : d.m_Min;
        return axis == 0 ? range.x : (axis == 1 ? range.y : range.z);
    }
    // Reached only if the bone and muscle tables disagree with each other.
    return 0.0f;
}
} // namespace

float GetMuscleDefaultMin(int32_t muscle)
{
    return MuscleDefault(muscle, false);
}

float GetMuscleDefaultMax(int32_t muscle)
{
    return MuscleDefault(muscle, true);
}

const char* BodyBoneName(int32_t bodyBone)
{
    return kBodyBones[bodyBone].name;
}
const char* BodyMuscleName(int32_t bodyMuscle)
{
    return kBodyMuscles[bodyMuscle].name;
}
const char* FingerName(int32_t finger)
{
    return kFingerNames[finger];
}
const char* FingerMuscleName(int32_t dof)
{
    return kFingerMuscleNames[dof];
}
const char* PhalanxName(int32_t phalanx)
{
    return kPhalanxNames[phalanx];
}

// Covers body bones only; a hand bone number gives an empty string, and its name comes from
// GetHandBoneName.
std::string GetBoneName(int32_t bodyBone)
{
    if (bodyBone < 0 || bodyBone >= kBodyBoneCount)
        return std::string();
    return kBodyBones[bodyBone].name;
}

std::string GetHandBoneName(int32_t handBone, bool left)
{
    std::string name = left ? "Left " : "Right ";
    // An index out of range returns just the side prefix with its trailing space, not an empty
    // string.
    if (handBone < 0 || handBone >= kHandBoneCount)
        return name;
    return name + kFingerNames[handBone / 3] + " " + kPhalanxNames[handBone % 3];
}

// Outside the lists' lifetime the names are made afresh for the caller.
std::vector<std::string> GetBoneNames()
{
    // The acquire load pairs with the release store in InitializeNameLists, so a non-null pointer
    // leads to fully built lists. The caller gets its own vector, which outlives CleanupNameLists.
    const NameLists* lists = gNameLists.load(std::memory_order_acquire);
    return lists != nullptr ? lists->bones : BuildNameLists().bones;
}

std::vector<std::string> GetMuscleNames()
{
    const NameLists* lists = gNameLists.load(std::memory_order_acquire);
    return lists != nullptr ? lists->muscles : BuildNameLists().muscles;
}

void InitializeNameLists()
{
    // A repeated call keeps the existing lists. The test and the store are separate steps, so this
    // relies on being called from one thread.
    if (gNameLists.load(std::memory_order_acquire) != nullptr)
        return;
    gNameLists.store(new NameLists(BuildNameLists()), std::memory_order_release);
}

void CleanupNameLists()
{
    // The pointer is cleared before the lists are freed, and deleting null does nothing, so a
    // second call is harmless. Readers still copying must have finished, as nothing here waits for
    // them.
    delete gNameLists.exchange(nullptr, std::memory_order_acq_rel);
}

bool NameListsBuilt()
{
    return gNameLists.load(std::memory_order_acquire) != nullptr;
}
} // namespace HumanTrait
} // namespace animator
