// The human pose handler on the T-pose rig's game objects: a set pose
// reads back, unbound transforms keep their values, and a handler whose
// avatar or root transform is gone refuses instead of reading freed data.
#include "Runtime/Animator/Avatar/AvatarRigForTests.h"
#include "Runtime/Animator/Avatar/HumanPoseHandler.h"
#include "Runtime/Animator/Human/HumanTables.h"
#include "Runtime/Animator/Human/HumanTrait.h"

#include <gtest/gtest.h>

namespace human_pose_handler_tests
{
using namespace animator;
using namespace animator::HumanTrait;

// Gives each test a fresh rig and a humanoid avatar built from it. The base class destroys both in
// TearDown, so the raw pointers hold only during a test.
class HumanPoseHandlerTest : public AvatarRigTesting::AvatarRigTest
{
protected:
    void SetUp() override
    {
        // Has to come first: it prepares the object model that the rig and avatar are created in.
        AvatarRigTest::SetUp();
        HumanDescription d;
        rig = &MakeRig(HumanRigTesting::LoadRig(), d);
        avatar = &MakeAvatar();
        // BuildAvatar returns an error text, empty on success. A fatal failure in SetUp keeps the
        // test body from running.
        ASSERT_EQ(AvatarBuilder::BuildAvatar(*avatar, *rig, d, AvatarBuilder::kHumanoidOptions), "");
    }
    Transform& RigTransform() { return rig->GetComponent<Transform>(); }
    Quelt::GameObject* rig = nullptr;
    Avatar* avatar = nullptr;
};

TEST_F(HumanPoseHandlerTest, ASetPoseReadsBackWithinTheMuscleRanges)
{
    QueltStr error;
    std::unique_ptr<HumanPoseHandler> handler = HumanPoseHandler::Create(avatar, &RigTransform(), &error);
    ASSERT_TRUE(handler) << error;
    float muscles[kMuscleCount] = {};
    // Bends and swings, no limb twists (those are shared between bones).
    const struct
    {
        int32_t bone, axis;
        float value;
    } set[] = {{kSpine, 2, 0.3f},        {kChest, 1, -0.2f},       {kHead, 2, 0.4f},
               {kLeftUpperLeg, 2, 0.5f}, {kLeftLowerLeg, 2, 0.6f}, {kRightUpperArm, 2, -0.4f},
               {kLeftLowerArm, 2, 0.5f}, {kLeftFoot, 2, 0.3f},     {kRightHand, 1, 0.2f}};
    // Muscles not listed stay at 0, so only these and one finger leave the neutral value.
    for (const auto& s : set)
        muscles[HumanMuscleFromBone(s.bone, s.axis)] = s.value;
    // Index 58 lands in entry 6 of the left hand's array, which covers the hand offset in both
    // directions.
    muscles[52 + 6] = 0.5f; // left index intermediate stretch
    const Vector3f bodyPosition(0.1f, 1.0f, 0.2f);
    const Quaternionf bodyRotation(0.0f, 0.0f, 0.0f, 1.0f);
    ASSERT_TRUE(handler->SetHumanPose(bodyPosition, bodyRotation, muscles));

    float read[kMuscleCount] = {};
    Vector3f position;
    Quaternionf rotation;
    ASSERT_TRUE(handler->GetHumanPose(position, rotation, read));
    for (const auto& s : set)
    {
        const int32_t m = HumanMuscleFromBone(s.bone, s.axis);
        // The body muscles get a wide tolerance: 0.3 passes when it reads back between 0.27 and
        // 0.33. The finger below must match within 0.001.
        EXPECT_NEAR(read[m], s.value, 0.03f) << HumanMuscleName(m);
    }
    EXPECT_NEAR(read[52 + 6], 0.5f, 1e-3f);
    EXPECT_NEAR(position.x, bodyPosition.x, 0.01f);
    EXPECT_NEAR(position.y, bodyPosition.y, 0.01f);
    EXPECT_NEAR(position.z, bodyPosition.z, 0.01f);
    // Checking w is enough for a unit quaternion: w of at least 0.999 leaves x, y and z a combined
    // length below 0.045.
    EXPECT_NEAR(rotation.w, 1.0f, 1e-3f);
    // The root transform itself is never written.
    EXPECT_EQ(RigTransform().GetLocalPosition().y, 0.0f);
}

// Only the generic avatar's message is compared; the other cases check just for the null handler.
TEST_F(HumanPoseHandlerTest, AGenericOrEmptyAvatarOrNoRootIsRefused)
{
    QueltStr error;
    Avatar& generic = MakeAvatar();
    ASSERT_EQ(AvatarBuilder::BuildAvatar(generic, *rig, HumanDescription(), AvatarBuilder::kGenericOptions), "");
    EXPECT_FALSE(HumanPoseHandler::Create(&generic, &RigTransform(), &error));
    EXPECT_EQ(error, "HumanPoseHandler needs a humanoid avatar with data");
    // A newly made avatar that was never built has no data to bind.
    EXPECT_FALSE(HumanPoseHandler::Create(&MakeAvatar(), &RigTransform(), &error));
    EXPECT_FALSE(HumanPoseHandler::Create(nullptr, &RigTransform(), &error));
    EXPECT_FALSE(HumanPoseHandler::Create(avatar, nullptr, &error));
}

TEST_F(HumanPoseHandlerTest, ADestroyedRootOrRebuiltAvatarMakesTheCallsFail)
{
    // A null error pointer is allowed; the reason is then dropped.
    std::unique_ptr<HumanPoseHandler> handler = HumanPoseHandler::Create(avatar, &RigTransform(), nullptr);
    ASSERT_TRUE(handler);
    float muscles[kMuscleCount] = {};
    Vector3f p;
    Quaternionf q;
    // Succeeding once first shows that the later failures come from the change to the avatar.
    ASSERT_TRUE(handler->GetHumanPose(p, q, muscles));

    // The avatar gets other data: the handler's poses no longer fit it.
    avatar->SetAsset(nullptr, Avatar::TOSMap());
    // The avatar still exists, but its constant is no longer the one stored in the handler, so
    // Check returns null.
    EXPECT_FALSE(handler->GetHumanPose(p, q, muscles));
    EXPECT_FALSE(handler->SetHumanPose(p, q, muscles));

    std::unique_ptr<HumanPoseHandler> second = HumanPoseHandler::Create(&MakeAvatar(), &RigTransform(), nullptr);
    EXPECT_FALSE(second);
    HumanDescription d;
    // The second rig uses the same bone names, so the first rig's entries are dropped before it is
    // made.
    m_ByName.clear();
    Quelt::GameObject& other = MakeRig(HumanRigTesting::LoadRig(), d);
    Avatar& fresh = MakeAvatar();
    ASSERT_EQ(AvatarBuilder::BuildAvatar(fresh, other, d, AvatarBuilder::kHumanoidOptions), "");
    std::unique_ptr<HumanPoseHandler> third =
        HumanPoseHandler::Create(&fresh, &other.GetComponent<Transform>(), nullptr);
    ASSERT_TRUE(third);
    // p, q and muscles still hold the first successful read, since the refused calls leave them
    // alone.
    ASSERT_TRUE(third->SetHumanPose(p, q, muscles));
    // Only the rig goes and its avatar stays, so this covers the missing root alone.
    m_Hierarchy.Destroy(other);
    EXPECT_FALSE(third->GetHumanPose(p, q, muscles));
    EXPECT_FALSE(third->SetHumanPose(p, q, muscles));
}
} // namespace human_pose_handler_tests
