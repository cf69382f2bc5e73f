// The avatar builder: its checks and messages, generic and humanoid
// builds from a hierarchy, and the default colliders, on the synthetic
// T-pose rig made into game objects.
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/Avatar/AvatarBuilder.h"
#include "Runtime/Animator/Avatar/AvatarRigForTests.h"
#include "Runtime/Animator/Human/HumanRigForTests.h"
#include "Runtime/Animator/Math/Rotations.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>

namespace avatar_builder_tests
{
using namespace animator;
using namespace animator::HumanTrait;
using namespace HumanRigTesting;

using AvatarBuilderTest = AvatarRigTesting::AvatarRigTest;

// Erases all entries for this human name. With no match nothing changes, so a misspelt name would
// leave the description whole.
void Remove(std::vector<HumanBone>& bones, const char* humanName)
{
    bones.erase(
        std::remove_if(bones.begin(), bones.end(), [&](const HumanBone& b) { return b.m_HumanName == humanName; }),
        bones.end());
}
// Changes the transform an entry points to and keeps its human name, so the bone stays mapped but
// to another, possibly absent, transform.
void Rename(std::vector<HumanBone>& bones, const char* humanName, const char* boneName)
{
    for (HumanBone& b : bones)
        if (b.m_HumanName == humanName)
            b.m_BoneName = boneName;
}
// The limit stays at its defaults with m_Modified false, so an entry made here does not override
// any muscle range.
HumanBone Bone(const char* boneName, const char* humanName)
{
    HumanBone b;
    b.m_BoneName = boneName;
    b.m_HumanName = humanName;
    return b;
}

TEST_F(AvatarBuilderTest, FailingDescriptionsGiveTheirMessageAndNoAvatar)
{
    // The message is the bare reason, without the "AvatarBuilder 'Rig': " prefix that the loop
    // puts in front. An empty message marks a description that must build.
    struct Case
    {
        const char* message;
        std::function<void(HumanDescription&)> change;
    };
    // In the duplicate messages the later entry is named first: Spine2 is pushed to the end of the
    // list, behind the rig's own Spine entry on Spine1, and the text reads 'Spine2' and 'Spine1'.
    const Case cases[] = {
        {"Required human bone 'LeftFoot' not found", [](HumanDescription& d) { Remove(d.m_Human, "LeftFoot"); }},
        {"Found duplicate human bone 'Spine' with transform 'Spine2' and 'Spine1'",
         [](HumanDescription& d) { d.m_Human.push_back(Bone("Spine2", "Spine")); }},
        {"Found duplicate transform 'Spine1' for human bone 'Chest' and 'Spine'",
         [](HumanDescription& d)
         {
             // The rig's own Chest entry has to go first. Otherwise the list would hold two Chest
             // entries as well, and the case would no longer be about one transform, Spine1,
             // serving two human bones.
             Remove(d.m_Human, "Chest");
             d.m_Human.push_back(Bone("Spine1", "Chest"));
         }},
        {"Transform 'NoSuchBone' for human bone 'Hips' not found",
         [](HumanDescription& d) { Rename(d.m_Human, "Hips", "NoSuchBone"); }},
        {"Transform 'Gone' for human bone 'LeftHand' not found",
         [](HumanDescription& d) { Rename(d.m_Human, "LeftHand", "Gone"); }},
        {"Transform '' for human bone 'Head' not found", [](HumanDescription& d) { Rename(d.m_Human, "Head", ""); }},
        {"Hips bone parent 'Rig' must be included in the HumanDescription Skeleton",
         [](HumanDescription& d) { d.m_Skeleton.erase(d.m_Skeleton.begin()); }},
        {"Transform 'L_Forearm' is not an ancestor of 'R_Hand'",
         [](HumanDescription& d)
         {
             // Swapping the hands keeps every human name and transform name unique and present, so
             // only the ancestry is wrong: L_Forearm is mapped above a hand that hangs on the
             // other arm.
             Rename(d.m_Human, "LeftHand", "R_Hand");
             Rename(d.m_Human, "RightHand", "L_Hand");
         }},
        {"Transform 'Neck1' parent 'Spine2' must be included in the HumanDescription Skeleton",
         [](HumanDescription& d)
         {
             // Chest is mapped to Spine2. Unmapping it is allowed because the bone is optional,
             // and it leaves Spine2 as a plain transform between Spine1 and Neck1. Taking it out
             // of the skeleton list too breaks the chain, which is noticed from its child Neck1.
             Remove(d.m_Human, "Chest");
             d.m_Skeleton.erase(std::remove_if(d.m_Skeleton.begin(), d.m_Skeleton.end(),
                                               [](const SkeletonBone& b) { return b.m_Name == "Spine2"; }),
                                d.m_Skeleton.end());
         }},
        // An empty name before a named one of the same human bone passes.
        {"", [](HumanDescription& d) { d.m_Human.insert(d.m_Human.begin(), Bone("", "Chest")); }},
        {"Found duplicate human bone 'Chest' with transform '' and 'Spine2'",
         [](HumanDescription& d) { d.m_Human.push_back(Bone("", "Chest")); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        HumanDescription d;
        // Each case makes the whole rig again under the same object names, so the names recorded
        // in the previous round are dropped first.
        m_ByName.clear();
        Quelt::GameObject& rig = MakeRig(LoadRig(), d);
        // The change comes after the rig is made, so the game objects stay complete and only the
        // description disagrees with them.
        c.change(d);
        // A new avatar per case: data left by a case that builds could otherwise make the null
        // check of a later one meaningless.
        Avatar& avatar = MakeAvatar();
        const QueltStr message = AvatarBuilder::BuildAvatar(avatar, rig, d, AvatarBuilder::kHumanoidOptions);
        if (*c.message == '\0')
        {
            EXPECT_EQ(message, "");
            EXPECT_NE(avatar.GetAvatarConstant(), nullptr);
            continue;
        }
        EXPECT_EQ(message, QueltStr("AvatarBuilder 'Rig': ") + c.message);
        EXPECT_EQ(avatar.GetAvatarConstant(), nullptr);
        // A refused build must leave the table from path hash to path empty as well, not only the
        // constant data.
        EXPECT_TRUE(avatar.GetTOS().empty());
    }
}

TEST_F(AvatarBuilderTest, HipsWithoutAParentAndAMissingRootMotionBoneAreRefused)
{
    HumanDescription d;
    MakeRig(LoadRig(), d);
    Quelt::GameObject& pelvis = Named("Pelvis");
    // Pelvis becomes the top of its own hierarchy while the description still maps the hips to it.
    // The build then starts at the hips and finds no parent, which a humanoid needs as node 0 of
    // its human skeleton.
    pelvis.GetComponent<Transform>().SetParent(nullptr, Transform::kSetParentKeepLocal);
    m_Hierarchy.Adopt(pelvis);
    Avatar& avatar = MakeAvatar();
    EXPECT_EQ(AvatarBuilder::BuildAvatar(avatar, pelvis, d, AvatarBuilder::kHumanoidOptions),
              "AvatarBuilder 'Pelvis': Hips bone 'Pelvis' must have a parent");

    // The same avatar is used again, so the null check at the end covers both refusals. The
    // generic build needs no human bones, but a root motion name that is given must match a
    // transform; an empty one simply means none.
    HumanDescription generic;
    generic.m_RootMotionBoneName = "Nope";
    EXPECT_EQ(AvatarBuilder::BuildAvatar(avatar, pelvis, generic, AvatarBuilder::kGenericOptions),
              "AvatarBuilder 'Pelvis': Cannot find root motion transform 'Nope'");
    EXPECT_EQ(avatar.GetAvatarConstant(), nullptr);
}

TEST_F(AvatarBuilderTest, ARigBelowTheGroundIsRefusedWithAMessage)
{
    HumanDescription d;
    Quelt::GameObject& rig = MakeRig(LoadRig(), d);
    // Entry 0 is Rig, the parent of the hips, so moving it down by 3 carries the whole body along:
    // arms at a height of about 1.45 end near -1.55. The game objects do not move, which shows
    // that the humanoid pose comes from the description.
    d.m_Skeleton[0].m_Position = Vector3f(0.0f, -3.0f, 0.0f);
    Avatar& avatar = MakeAvatar();
    const QueltStr message = AvatarBuilder::BuildAvatar(avatar, rig, d, AvatarBuilder::kHumanoidOptions);
    // rfind with position 0 can match only at the start, so this is a prefix test. The height
    // printed after these words is not compared.
    EXPECT_EQ(message.rfind("AvatarBuilder 'Rig': the human's centre of mass lies at height", 0), 0u) << message;
    EXPECT_EQ(avatar.GetAvatarConstant(), nullptr);
}

TEST_F(AvatarBuilderTest, AGenericChainHasPathsParentsAndIdentifiersFromTheTop)
{
    Quelt::GameObject& r = Make("R", nullptr, float4(1.0f, 0.0f, 0.0f, 0.0f));
    Quelt::GameObject& s = Make("S", &r, float4(0.0f, 2.0f, 0.0f, 0.0f));
    Make("T", &s, float4(0.0f, 0.0f, 3.0f, 0.0f));
    HumanDescription d;
    // The root motion bone is given by its transform name, T, and not by its path, S/T.
    d.m_RootMotionBoneName = "T";
    Avatar& avatar = MakeAvatar();
    ASSERT_EQ(AvatarBuilder::BuildAvatar(avatar, r, d, AvatarBuilder::kGenericOptions), "");
    const AvatarConstant* c = avatar.GetAvatarConstant();
    ASSERT_NE(c, nullptr);
    const Skeleton& k = *c->m_AvatarSkeleton;
    ASSERT_EQ(k.m_Count, 3u);
    // The top object counts as the empty string in both tables, so R appears in no path. Paths
    // below it join the names with a slash.
    const char* paths[] = {"", "S", "S/T"};
    const char* names[] = {"", "S", "T"};
    for (uint32_t i = 0; i < 3; ++i)
    {
        // The skeleton's identifier hashes the full path and the name array hashes the last part
        // alone. They agree for S and differ for T, where one is the hash of "S/T" and the other
        // that of "T".
        EXPECT_EQ(k.m_ID[i], ComputeStringCRC32(paths[i])) << i;
        EXPECT_EQ(c->m_SkeletonNameIDArray[i], ComputeStringCRC32(names[i])) << i;
        EXPECT_EQ(avatar.GetTOS().at(k.m_ID[i]), paths[i]);
        // In a plain chain the parent is the node before: -1 for the top, then 0 and 1. Parents
        // come ahead of their children.
        EXPECT_EQ(k.m_Node[i].m_ParentId, int32_t(i) - 1);
    }
    EXPECT_EQ(c->m_SkeletonNameIDCount, 3u);
    // The reference pose stays identity (nothing named in the skeleton);
    // the default pose holds the transforms.
    EXPECT_EQ(c->m_AvatarSkeletonPose->m_X[2].t.z, 0.0f);
    EXPECT_EQ(c->m_DefaultPose->m_X[2].t.z, 3.0f);
    EXPECT_EQ(c->m_RootMotionBoneIndex, 2);
    ASSERT_FALSE(c->m_RootMotionSkeleton.IsNull());
    // The path from R down to T has three nodes, and the root motion skeleton holds that many.
    EXPECT_EQ(c->m_RootMotionSkeleton->m_Count, 3u);
    EXPECT_TRUE(c->m_Human.IsNull());

    // Started from S, the paths are still those from the top.
    Avatar& fromS = MakeAvatar();
    ASSERT_EQ(AvatarBuilder::BuildAvatar(fromS, s, HumanDescription(), AvatarBuilder::kGenericOptions), "");
    EXPECT_EQ(fromS.GetAvatarConstant()->m_AvatarSkeleton->m_ID[0], ComputeStringCRC32("S"));
    EXPECT_EQ(fromS.GetAvatarConstant()->m_AvatarSkeleton->m_ID[1], ComputeStringCRC32("S/T"));
    // With no root motion name the build succeeds and the index is -1, unlike the refusal for a
    // name that matches nothing.
    EXPECT_EQ(fromS.GetAvatarConstant()->m_RootMotionBoneIndex, -1);
}

TEST_F(AvatarBuilderTest, AHumanoidBuildMapsBonesHandsAndColliders)
{
    HumanDescription d;
    Quelt::GameObject& rig = MakeRig(LoadRig(), d);
    Avatar& avatar = MakeAvatar();
    ASSERT_EQ(AvatarBuilder::BuildAvatar(avatar, rig, d, AvatarBuilder::kHumanoidOptions), "");
    const AvatarConstant* c = avatar.GetAvatarConstant();
    ASSERT_NE(c, nullptr);
    const Human& h = *c->m_Human;
    const Skeleton& s = *h.m_Skeleton;
    // Node 0 is the hips' parent; every bone of the rig below it is mapped.
    EXPECT_EQ(s.m_Count, 55u);
    // Only mapped bones carry axes: 24 body bones and 15 fingers bones per hand make 54. The hips'
    // parent is the one node without them, hence 55 nodes.
    EXPECT_EQ(s.m_AxesCount, 54u);
    EXPECT_EQ(s.m_ID[0], ComputeStringCRC32(""));
    EXPECT_TRUE(h.m_HasLeftHand && h.m_HasRightHand);
    for (int32_t b = 0; b < kBodyBoneCount; ++b)
        EXPECT_GE(h.m_HumanBoneIndex[b], 1) << b;
    // A human bone number leads to a node and the node to its path hash. The path starts below
    // Rig, since the top object contributes nothing.
    EXPECT_EQ(s.m_ID[h.m_HumanBoneIndex[kLeftHand]],
              ComputeStringCRC32("Pelvis/Spine1/Spine2/L_Clavicle/L_UpperArm/L_Forearm/L_Hand"));
    // Index 14 is the last of a hand's 15 entries. A mapped bone is at least 1 because node 0 is
    // the hips' parent.
    EXPECT_GE(h.m_LeftHand->m_HandBoneIndex[14], 1);
    EXPECT_EQ(c->m_HumanSkeletonIndexCount, 55u);
    EXPECT_NEAR(h.m_Scale, 1.1f, 0.1f);

    // Colliders: one per mapped body bone in order; the chest spans the
    // shoulders (upper arms 0.4 apart) and the head follows them.
    EXPECT_EQ(h.m_ColliderCount, 54u);
    for (int32_t b = 0; b < kBodyBoneCount; ++b)
        EXPECT_EQ(h.m_ColliderIndex[b], b);
    const Collider& chest = h.m_ColliderArray[h.m_ColliderIndex[kChest]];
    // The length is reached in three steps: bone number to node, node to axes, axes to length. The
    // step through m_AxesId matters, since nodes and axes are numbered apart.
    const float chestLength = s.m_AxesArray[s.m_Node[h.m_HumanBoneIndex[kChest]].m_AxesId].m_Length;
    EXPECT_NEAR(chestLength, 0.2f, 1e-5f);
    EXPECT_FLOAT_EQ(chest.m_X.s.x, chestLength);
    // 0.24 is 0.6 of the 0.4 between the upper arms, and the depth of 0.4 below is that distance
    // itself.
    EXPECT_NEAR(chest.m_X.s.y, 0.24f, 1e-6f);
    EXPECT_NEAR(chest.m_X.s.z, 0.4f, 1e-6f);
    EXPECT_EQ(chest.m_Type, 1u);
    EXPECT_EQ(chest.m_MinLimitX, -11.0f);
    const Collider& head = h.m_ColliderArray[h.m_ColliderIndex[kHead]];
    // Measured against the same 0.4, the head's sizes are 0.6, 0.45 and 0.4 of it: 0.24, 0.18 and
    // 0.16. Its centre is then moved up by a fifth of 0.24, which is 0.048.
    EXPECT_NEAR(head.m_X.s.x, 0.24f, 1e-6f);
    EXPECT_NEAR(head.m_X.s.y, 0.18f, 1e-6f);
    EXPECT_NEAR(head.m_X.s.z, 0.16f, 1e-6f);
    EXPECT_NEAR(head.m_X.t.y, 0.2f * 0.24f, 1e-6f);
    const Collider& lowerArm = h.m_ColliderArray[h.m_ColliderIndex[kLeftLowerArm]];
    EXPECT_EQ(lowerArm.m_YMotionType, 1u);
    // Collider limits stay in degrees, while the muscle limits in the axes are held in radians.
    EXPECT_EQ(lowerArm.m_MinLimitX, -130.0f);
    // The finger entries after the body bones keep their defaults.
    EXPECT_EQ(h.m_ColliderArray[30].m_Type, 1u);
    EXPECT_EQ(h.m_ColliderArray[30].m_X.s.x, 1.0f);
}

TEST_F(AvatarBuilderTest, MissingOptionalBonesGetNoColliderAndNoHandsMeansNoHandRecords)
{
    HumanDescription d;
    // The patterns with a space, "Left *" and "Right *", take away the fingers only. Body bones
    // such as LeftHand are written without a space and stay unless listed by name.
    Quelt::GameObject& rig =
        MakeRig(WithoutBones(LoadRig(), {"Chest", "Neck", "LeftShoulder", "RightShoulder", "LeftToes", "RightToes",
                                         "LeftEye", "RightEye", "Jaw", "Left *", "Right *"}),
                d);
    Avatar& avatar = MakeAvatar();
    ASSERT_EQ(AvatarBuilder::BuildAvatar(avatar, rig, d, AvatarBuilder::kHumanoidOptions), "");
    const Human& h = *avatar.GetAvatarConstant()->m_Human;
    EXPECT_FALSE(h.m_HasLeftHand || h.m_HasRightHand);
    EXPECT_TRUE(h.m_LeftHand.IsNull() && h.m_RightHand.IsNull());
    // Nine of the 24 body bones are removed by name, which leaves the 15 required ones, and no
    // finger adds axes.
    EXPECT_EQ(h.m_Skeleton->m_AxesCount, 15u);
    // Colliders are packed without gaps: the counter moves on only for a required bone, and a
    // missing one gets -1. After one missing bone, the next collider index is therefore one below
    // its bone number.
    int32_t expected = 0;
    for (int32_t b = 0; b < kBodyBoneCount; ++b)
        EXPECT_EQ(h.m_ColliderIndex[b], RequiredBone(b) ? expected++ : -1) << b;
}

TEST_F(AvatarBuilderTest, ModifiedLimitsReplaceTheDefaults)
{
    HumanDescription d;
    Quelt::GameObject& rig = MakeRig(LoadRig(), d);
    for (HumanBone& b : d.m_Human)
        if (b.m_HumanName == "LeftUpperLeg" || b.m_HumanName == "RightUpperLeg")
        {
            b.m_Limit.m_Min = Vector3f(-30.0f, -20.0f, -10.0f);
            b.m_Limit.m_Max = Vector3f(30.0f, 20.0f, 10.0f);
            // Both legs get the same numbers but only the left one is flagged, so the right one
            // shows that unflagged values are ignored.
            b.m_Limit.m_Modified = b.m_HumanName == "LeftUpperLeg";
        }
    Avatar& avatar = MakeAvatar();
    ASSERT_EQ(AvatarBuilder::BuildAvatar(avatar, rig, d, AvatarBuilder::kHumanoidOptions), "");
    const Human& h = *avatar.GetAvatarConstant()->m_Human;
    const Skeleton& s = *h.m_Skeleton;
    const Limit& left = s.m_AxesArray[s.m_Node[h.m_HumanBoneIndex[kLeftUpperLeg]].m_AxesId].m_Limit;
    const Limit& right = s.m_AxesArray[s.m_Node[h.m_HumanBoneIndex[kRightUpperLeg]].m_AxesId].m_Limit;
    // The description gives degrees and the axes hold radians: -30 becomes about -0.524. The right
    // leg keeps its default of -60, about -1.047.
    EXPECT_FLOAT_EQ(left.m_Min.x, -30.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(left.m_Max.z, 10.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(right.m_Min.x, -60.0f * 0.017453292f);
}
} // namespace avatar_builder_tests

namespace avatar_query_tests
{
using namespace animator;
using namespace animator::HumanTrait;
using namespace HumanRigTesting;
using AvatarQueryTest = AvatarRigTesting::AvatarRigTest;

TEST_F(AvatarQueryTest, GenericAndEmptyAvatarsAnswerNone)
{
    Quelt::GameObject& r = Make("R", nullptr, float4(0.0f, 0.0f, 0.0f, 0.0f));
    Avatar& empty = MakeAvatar();
    EXPECT_FALSE(empty.IsValid());
    EXPECT_FALSE(empty.IsHuman());
    EXPECT_EQ(empty.GetHumanScale(), 1.0f);
    Avatar& generic = MakeAvatar();
    ASSERT_EQ(AvatarBuilder::BuildAvatar(generic, r, HumanDescription(), AvatarBuilder::kGenericOptions), "");
    EXPECT_TRUE(generic.IsValid());
    EXPECT_FALSE(generic.IsHuman());
    EXPECT_FALSE(generic.HasRootMotionBone());
    EXPECT_EQ(generic.GetHumanScale(), 1.0f);
    // An avatar never built and one without a human give the same neutral answers: no index, zero
    // length, identity rotation and a sign of 1.
    for (Avatar* a : {&empty, &generic})
    {
        EXPECT_EQ(a->GetBoneIndex(0), -1);
        EXPECT_EQ(a->GetAxisLength(3), 0.0f);
        EXPECT_EQ(a->GetLeftFootAxisLength(), 0.0f);
        EXPECT_EQ(a->GetPreRotation(3).w, 1.0f);
        EXPECT_EQ(a->GetLimitSign(3).y, 1.0f);
        EXPECT_FALSE(a->HasCollider(0));
        // There is no human to write to, so these calls have to return without doing anything.
        // Nothing is compared afterwards; reaching the end is the test.
        a->SetParameter(0, 0.9f);
        a->SetMuscleMinMax(20, -30.0f, 40.0f);
    }
}

TEST_F(AvatarQueryTest, HumanoidQueriesReadTheBonesAxesAndSettings)
{
    HumanDescription d;
    // Two kinds of absence in one rig: a whole missing hand and a missing optional body bone.
    Quelt::GameObject& rig = MakeRig(WithoutBones(LoadRig(), {"Left *", "Chest"}), d);
    Avatar& avatar = MakeAvatar();
    ASSERT_EQ(AvatarBuilder::BuildAvatar(avatar, rig, d, AvatarBuilder::kHumanoidOptions), "");
    const Human& h = *avatar.GetAvatarConstant()->m_Human;
    const Skeleton& s = *h.m_Skeleton;
    EXPECT_TRUE(avatar.IsHuman());
    EXPECT_EQ(avatar.GetHumanScale(), h.m_Scale);
    EXPECT_EQ(avatar.GetBoneIndex(kLeftFoot), h.m_HumanBoneIndex[kLeftFoot]);
    EXPECT_EQ(avatar.GetBoneIndex(24), -1); // no left hand
    // Bones 24 to 38 are the left hand and 39 to 53 the right, so 39 is entry 0 of the right hand.
    // 54 and -1 lie just outside the range and give -1.
    EXPECT_EQ(avatar.GetBoneIndex(39), h.m_RightHand->m_HandBoneIndex[0]);
    EXPECT_EQ(avatar.GetBoneIndex(54), -1);
    EXPECT_EQ(avatar.GetBoneIndex(-1), -1);
    EXPECT_NEAR(avatar.GetLeftFootAxisLength(), 0.08f, 1e-5f); // the foot's height
    EXPECT_FALSE(avatar.HasCollider(kChest));
    EXPECT_TRUE(avatar.HasCollider(kHips));
    EXPECT_FALSE(avatar.HasCollider(24));
    const float4 unmapped = avatar.GetLimitSign(kChest);
    // Three signs of 1 or -1 add up to 3 only if all of them are 1.
    EXPECT_EQ(unmapped.x + unmapped.y + unmapped.z, 3.0f);
    EXPECT_EQ(avatar.GetPreRotation(kChest).w, 1.0f);

    // Muscle 20, the left upper leg's twist, is its X axis.
    avatar.SetMuscleMinMax(20, -30.0f, 40.0f);
    const Axes& leg = s.m_AxesArray[s.m_Node[h.m_HumanBoneIndex[kLeftUpperLeg]].m_AxesId];
    EXPECT_FLOAT_EQ(leg.m_Limit.m_Min.x, -0.52359879f);
    EXPECT_FLOAT_EQ(leg.m_Limit.m_Max.x, 0.69813168f);
    EXPECT_FLOAT_EQ(leg.m_Limit.m_Min.y, -60.0f * 0.017453292f);

    // Parameter 6 is the feet spacing. The write shows through h because h refers to the avatar's
    // own data and is not a copy.
    avatar.SetParameter(6, 0.25f);
    EXPECT_EQ(h.m_FeetSpacing, 0.25f);
    // This one is a copy, taken to compare with. Parameter 7 is past the last one and must change
    // nothing; the eight floats from m_Scale on are compared byte by byte, which relies on them
    // lying next to each other.
    const Human before = h;
    avatar.SetParameter(7, 3.0f);
    EXPECT_EQ(std::memcmp(&before.m_Scale, &h.m_Scale, 8 * sizeof(float)), 0);

    // A pure twist relative to the parent leaves the pre-rotation frame.
    const Axes& arm = s.m_AxesArray[s.m_Node[h.m_HumanBoneIndex[kRightLowerArm]].m_AxesId];
    const float4 parent = NormalizeQuaternionFast(float4(0.1f, 0.2f, 0.0f, 1.0f));
    const float4 twist = MuscleToRotation(arm, float4(0.7f, 0.0f, 0.0f, 0.0f));
    // The arm's global rotation is its parent's followed by the twist. Taking the twist out again
    // should give the parent's rotation times the pre-rotation, whatever the twist angle was.
    const float4 q = avatar.GetZYPostQ(kRightLowerArm, parent, NormalizeQuaternionFast(QuatMul(parent, twist)));
    const float4 expected = NormalizeQuaternionFast(QuatMul(parent, arm.m_PreQ));
    // A quaternion and its negative are the same rotation, so the dot product may be 1 or -1 and
    // only its size counts.
    EXPECT_NEAR(std::fabs(Dot4(q, expected)), 1.0f, 1e-4f);
    const float4 roll = avatar.GetZYRoll(kRightLowerArm, float4(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_NEAR(roll.w, 1.0f, 1e-6f);
}
} // namespace avatar_query_tests

namespace avatar_builder_in_between_tests
{
using namespace animator;
using namespace animator::HumanTrait;
using namespace HumanRigTesting;
using AvatarInBetweenTest = AvatarRigTesting::AvatarRigTest;

// An unmapped transform between the upper and the lower arm becomes a human
// skeleton node without axes; the lower arm still measures and rebuilds.
TEST_F(AvatarInBetweenTest, AnUnmappedTransformBetweenMappedBonesIsANodeWithoutAxes)
{
    std::vector<RigBone> bones = LoadRig();
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == "L_Forearm")
        {
            RigBone twist;
            twist.name = "L_ArmTwist";
            twist.parent = "L_UpperArm";
            // Halfway along the upper arm: the arm starts at x -0.2 and is 0.28 long, so the
            // forearm is at -0.48 and the middle at -0.34.
            twist.position = float4(-0.34f, 1.45f, 0.0f, 0.0f);
            // The forearm gets its new parent before the insertion, because afterwards index i is
            // the new bone. Inserting in front of the forearm keeps parents ahead of children.
            bones[i].parent = "L_ArmTwist";
            bones.insert(bones.begin() + long(i), twist);
            // The insertion moves the forearm to i + 1. Without leaving the loop here, the next
            // round would find it again and insert another bone, without end.
            break;
        }
    HumanDescription d;
    Quelt::GameObject& rig = MakeRig(bones, d);
    Avatar& avatar = MakeAvatar();
    ASSERT_EQ(AvatarBuilder::BuildAvatar(avatar, rig, d, AvatarBuilder::kHumanoidOptions), "");
    const Human& h = *avatar.GetAvatarConstant()->m_Human;
    const Skeleton& s = *h.m_Skeleton;
    // One node more than the 55 of the plain rig, while the axes stay at 54 because the added
    // transform is not mapped.
    EXPECT_EQ(s.m_Count, 56u);
    EXPECT_EQ(s.m_AxesCount, 54u);
    const int32_t forearm = h.m_HumanBoneIndex[kLeftLowerArm];
    const int32_t twist = s.m_Node[forearm].m_ParentId;
    EXPECT_EQ(s.m_Node[twist].m_AxesId, -1);
    EXPECT_EQ(s.m_Node[twist].m_ParentId, h.m_HumanBoneIndex[kLeftUpperArm]);
    // The upper arm's axis runs to the lower arm, past the in-between node.
    EXPECT_NEAR(s.m_AxesArray[s.m_Node[h.m_HumanBoneIndex[kLeftUpperArm]].m_AxesId].m_Length, 0.28f, 1e-5f);
}
} // namespace avatar_builder_in_between_tests

namespace avatar_builder_size_tests
{
using namespace animator;
using AvatarBuilderSizeTest = AvatarRigTesting::AvatarRigTest;

// A script's description with 50,000 extra bones and skeleton entries is
// checked and built in about linear time, not in quadratic time.
TEST_F(AvatarBuilderSizeTest, AHugeDescriptionIsCheckedWithoutQuadraticSearches)
{
    HumanDescription d;
    Quelt::GameObject& rig = MakeRig(HumanRigTesting::LoadRig(), d);
    const size_t kExtra = 50000;
    for (size_t i = 0; i < kExtra; ++i)
    {
        HumanBone b;
        // Neither name exists, the one in the rig nor the other among the human bones, and the
        // build must still succeed. All the names differ, so a linear search for any of them would
        // run through the list without an early hit.
        b.m_BoneName = ("Extra" + std::to_string(i)).c_str();
        b.m_HumanName = ("NoSuchBone" + std::to_string(i)).c_str();
        d.m_Human.push_back(b);
        SkeletonBone s;
        s.m_Name = b.m_BoneName;
        d.m_Skeleton.push_back(s);
    }
    Avatar& avatar = MakeAvatar();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(AvatarBuilder::BuildAvatar(avatar, rig, d, AvatarBuilder::kHumanoidOptions), "");
    EXPECT_TRUE(avatar.IsHuman());
    // A duplicate at the very end is still found, with its message.
    d.m_Human.push_back(d.m_Human[kExtra]);
    QueltStr message;
    // Called directly, the check gives its reason without the prefix that BuildAvatar adds, so the
    // text starts at "Found duplicate".
    EXPECT_FALSE(AvatarBuilder::CheckHumanDescription(d, message));
    EXPECT_EQ(message.rfind("Found duplicate human bone 'NoSuchBone", 0), 0u) << message;
    // The time covers the build and the separate check. Comparing 50,000 entries with one another
    // would take about 2.5 billion name comparisons for a single such search.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
}
} // namespace avatar_builder_size_tests
