/*
 * Pins the human tables with hand-picked rows, most of them at the borders between body, left hand
 * and right hand, and with sweeps over all muscles and bones. The name lists are state shared by
 * the whole process, so the life-cycle test records whether they were built and puts that back.
 * The last test builds the lists itself and leaves them built.
 */
#include "Runtime/Animator/Human/HumanTrait.h"

#include <gtest/gtest.h>

using namespace animator;

TEST(HumanTraitTables, MuscleFromBoneTable)
{
    struct Case
    {
        int32_t bone, axis, muscle;
    } cases[] = {{1, 0, 20},  {1, 2, 18},  {0, 0, -1},  {0, 1, -1},  {0, 2, -1},  {24, 1, 53}, {24, 2, 52},
                 {25, 2, 54}, {25, 1, -1}, {24, 0, -1}, {39, 2, 72}, {53, 2, 91}, {3, 1, -1},  {1, 3, -1},
                 {1, -1, -1}, {54, 2, -1}, {-1, 0, -1}, {23, 1, 17}, {18, 1, 51}};
    for (const Case& c : cases)
        EXPECT_EQ(HumanTrait::MuscleFromBone(c.bone, c.axis), c.muscle) << c.bone << " axis " << c.axis;
}

TEST(HumanTraitTables, BoneFromMuscleTableAndInverse)
{
    // The borders follow from the counts: muscle 52 is the first left-hand muscle, and 52 + 20 =
    // 72 the first right-hand one, on bone 24 + 15 = 39.
    struct Case
    {
        int32_t muscle, bone;
    } cases[] = {{52, 24}, {53, 24}, {54, 25}, {55, 26}, {91, 53}, {92, -1}, {-1, -1}, {0, 7}, {51, 18}, {72, 39}};
    for (const Case& c : cases)
        EXPECT_EQ(HumanTrait::BoneFromMuscle(c.muscle), c.bone) << c.muscle;
    // Every muscle sits on exactly one axis of its bone.
    for (int32_t m = 0; m < HumanTrait::kMuscleCount; ++m)
    {
        // A muscle without a bone would give b = -1, which matches on no axis, so hits would stay
        // 0 and the check below would fail.
        const int32_t b = HumanTrait::BoneFromMuscle(m);
        int hits = 0;
        for (int32_t axis = 0; axis < 3; ++axis)
            hits += HumanTrait::MuscleFromBone(b, axis) == m ? 1 : 0;
        EXPECT_EQ(hits, 1) << m;
    }
}

TEST(HumanTraitTables, DefaultRanges)
{
    // Muscles 61 and 81 are the same finger muscle on the two hands (52 + 9 and 72 + 9), so their
    // ranges must agree. Indexes out of range read as 0 to 0. Exact comparison works because these
    // values have exact float forms.
    struct Case
    {
        int32_t muscle;
        float min, max;
    } cases[] = {{18, -90, 50},  {61, -7.5f, 7.5f}, {81, -7.5f, 7.5f}, {0, -40, 40},  {12, -10, 15},
                 {36, -60, 100}, {52, -20, 20},     {53, -25, 25},     {54, -40, 35}, {55, -40, 35},
                 {56, -50, 50},  {71, -45, 45},     {92, 0, 0},        {-3, 0, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(HumanTrait::GetMuscleDefaultMin(c.muscle), c.min) << c.muscle;
        EXPECT_EQ(HumanTrait::GetMuscleDefaultMax(c.muscle), c.max) << c.muscle;
    }
}

TEST(HumanTraitTables, ParentsAndRequiredBones)
{
    // The first bone of a finger hangs from the body's hand bone: 24 and 27 from 17, and 42, the
    // right-hand twin of 27, from 18.
    struct Case
    {
        int32_t bone, parent;
    } cases[] = {{54, -1}, {-1, -1}, {0, -1}, {25, 24}, {27, 17}, {24, 17}, {42, 18}, {43, 42}, {10, 9}, {23, 10}};
    for (const Case& c : cases)
        EXPECT_EQ(HumanTrait::GetParentBone(c.bone), c.parent) << c.bone;
    EXPECT_EQ(HumanTrait::RequiredBoneCount(), 15);
    EXPECT_TRUE(HumanTrait::RequiredBone(0));
    EXPECT_FALSE(HumanTrait::RequiredBone(8));
    EXPECT_FALSE(HumanTrait::RequiredBone(24));
    EXPECT_FALSE(HumanTrait::RequiredBone(-1));
    // Parents come before their children.
    for (int32_t b = 1; b < HumanTrait::kBoneCount; ++b)
        EXPECT_LT(HumanTrait::GetParentBone(b), b);
}

// The lists live from the class start-up to its clean-up; before and
// after, the getters still give the same names (made for the caller).
TEST(HumanTraitTables, NameListsLiveFromInitializationToCleanup)
{
    // The lists may already be up from class start-up; the state is put back at the end so that
    // other tests don't depend on the order they run in.
    const bool wasBuilt = HumanTrait::NameListsBuilt();
    HumanTrait::InitializeNameLists();
    EXPECT_TRUE(HumanTrait::NameListsBuilt());
    const std::vector<std::string> bones = HumanTrait::GetBoneNames();
    const std::vector<std::string> muscles = HumanTrait::GetMuscleNames();
    // A second build must leave the contents as they were.
    HumanTrait::InitializeNameLists();
    EXPECT_EQ(HumanTrait::GetBoneNames(), bones);
    HumanTrait::CleanupNameLists();
    EXPECT_FALSE(HumanTrait::NameListsBuilt());
    EXPECT_EQ(HumanTrait::GetBoneNames(), bones);
    EXPECT_EQ(HumanTrait::GetMuscleNames(), muscles);
    // Clean-up without built lists must do nothing.
    HumanTrait::CleanupNameLists();
    EXPECT_FALSE(HumanTrait::NameListsBuilt());
    if (wasBuilt)
        HumanTrait::InitializeNameLists();
}

TEST(HumanTraitTables, NameLists)
{
    HumanTrait::InitializeNameLists();
    const std::vector<std::string> bones = HumanTrait::GetBoneNames();
    const std::vector<std::string> muscles = HumanTrait::GetMuscleNames();
    ASSERT_EQ(bones.size(), 54u);
    ASSERT_EQ(muscles.size(), 92u);
    EXPECT_EQ(bones[0], "Hips");
    EXPECT_EQ(bones[23], "Jaw");
    EXPECT_EQ(bones[24], "Left Thumb Proximal");
    EXPECT_EQ(bones[53], "Right Little Distal");
    EXPECT_EQ(muscles[52], "Left Thumb 1 Stretched");
    // With four muscles per finger, the thumb takes 52 to 55 and the index finger starts at 56, so
    // 57 is its second muscle.
    EXPECT_EQ(muscles[57], "Left Index Spread");
    EXPECT_EQ(muscles[91], "Right Little 3 Stretched");
    EXPECT_EQ(muscles[18], "Left Upper Leg Front-Back");
    // 15 is one past the last hand bone: only the side prefix remains.
    EXPECT_EQ(HumanTrait::GetHandBoneName(15, true), "Left ");
    // With three phalanges per finger, 4 = 1 * 3 + 1 is the second phalanx of the second finger.
    EXPECT_EQ(HumanTrait::GetHandBoneName(4, false), "Right Index Intermediate");
    EXPECT_EQ(HumanTrait::GetBoneName(13), "LeftUpperArm");
}
