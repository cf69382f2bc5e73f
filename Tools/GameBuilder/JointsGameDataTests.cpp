/*
 * Describes a scene as JSON, has it built into a data folder, loads its level file through the
 * persistent manager and finds each joint by its type. Some described values are deliberately out
 * of range or out of order, so the expectations differ from the description where CheckConsistency
 * corrects them. The lookup by type needs each joint class to occur once in the scene.
 */
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Physics/Joints.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Tools/GameBuilder/DescribedGameForTests.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class JointsGameDataTest : public GameDataTest
{
protected:
    // Finds the single loaded object of class T. Any other count fails the test without ending it
    // and gives null, so callers assert on the result before using it. It does not suit Rigidbody
    // here, since both Anchor and Hinge have one.
    template <class T> T* LoadedOne()
    {
        dynamic_array<Object*> found(kMemTempAlloc);
        Object::FindObjectsOfType(T::GetClassIDStatic(), found, true);
        EXPECT_EQ(found.size(), 1u) << T::GetClassStringStatic();
        return found.size() == 1 ? static_cast<T*>(found[0]) : nullptr;
    }
};
} // namespace

// The five joints described with their records, written and loaded back: the
// connected body resolves, the records keep their fields, and what a joint
// clamps is clamped by the load's consistency check.
TEST_F(JointsGameDataTest, DescribedJointsAndTheirRecordsLoadBack)
{
    std::string error;
    ASSERT_TRUE(BuildDescribedGame(m_Folder, R"({"scenes": [{"name": "Joints", "objects": [
        {"name": "Anchor", "components": [{"class": "Rigidbody", "fields": {"m_IsKinematic": true}}]},
        {"name": "Hinge", "components": [{"class": "Rigidbody"}, {"class": "HingeJoint", "fields": {
            "m_ConnectedBody": "Anchor", "m_Anchor": [-1, 0, 0], "m_Axis": [0, 0, 1], "m_UseLimits": true,
            "m_Limits": {"min": 50, "max": -10, "bounciness": 0.25}, "m_Motor": {"targetVelocity": 90, "force": 3,
            "freeSpin": 1}, "m_Spring": {"spring": 4, "damper": 1, "targetPosition": 400}, "m_BreakForce": 50}}]},
        {"name": "Fixed", "components": [{"class": "FixedJoint", "fields": {"m_BreakTorque": 7,
            "m_EnableCollision": true}}]},
        {"name": "Spring", "components": [{"class": "SpringJoint", "fields": {"m_Spring": 30, "m_MaxDistance": 2,
            "m_Tolerance": 0}}]},
        {"name": "Character", "components": [{"class": "CharacterJoint", "fields": {"m_SwingAxis": [0, 0, 1],
            "m_LowTwistLimit": {"limit": -30, "bounciness": 0.5}, "m_Swing1Limit": {"limit": 1},
            "m_TwistLimitSpring": {"spring": 2, "damper": 3}}}]},
        {"name": "Configurable", "components": [{"class": "ConfigurableJoint", "fields": {"m_XMotion": 1,
            "m_LinearLimit": {"limit": 0.0005}, "m_SlerpDrive": {"positionSpring": 5, "positionDamper": 6,
            "maximumForce": 7}, "m_RotationDriveMode": 1, "m_SwapBodies": true}}]}]}]})",
                                   error))
        << error;
    ASSERT_EQ(GetPlayerPersistentManager().LoadFileCompletely(QueltStr((m_Folder / "Data/level0").c_str())), 0);

    HingeJoint* hinge = LoadedOne<HingeJoint>();
    ASSERT_NE(hinge, nullptr);
    // Run by hand before the getters, so that the corrected values below hold whether or not the
    // load has already run it.
    hinge->CheckConsistency();
    // The description gives the name of an object, "Anchor", and the field comes back as the
    // Rigidbody on that object.
    Rigidbody* anchor = hinge->GetConnectedRigidbody();
    ASSERT_NE(anchor, nullptr);
    EXPECT_STREQ(anchor->GetGameObject().GetName(), "Anchor");
    EXPECT_EQ(hinge->GetAnchor(), Vector3f(-1, 0, 0));
    EXPECT_EQ(hinge->GetAxis(), Vector3f(0, 0, 1));
    EXPECT_TRUE(hinge->GetUseLimits());
    // Described as min 50 and max -10: the two are swapped, not cut to a common value.
    EXPECT_EQ(hinge->GetLimits().min, -10.0f);
    EXPECT_EQ(hinge->GetLimits().max, 50.0f);
    EXPECT_EQ(hinge->GetLimits().bounciness, 0.25f);
    EXPECT_EQ(hinge->GetMotor().targetVelocity, 90.0f);
    EXPECT_EQ(hinge->GetMotor().freeSpin, 1);
    // Described as 400, brought down to 180.
    EXPECT_EQ(hinge->GetSpring().targetPosition, 180.0f);
    EXPECT_EQ(hinge->GetBreakForce(), 50.0f);

    // No consistency check is needed here, as both values are expected just as described.
    FixedJoint* fixed = LoadedOne<FixedJoint>();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->GetBreakTorque(), 7.0f);
    EXPECT_TRUE(fixed->GetEnableCollision());

    SpringJoint* spring = LoadedOne<SpringJoint>();
    ASSERT_NE(spring, nullptr);
    spring->CheckConsistency();
    EXPECT_EQ(spring->GetSpring(), 30.0f);
    EXPECT_EQ(spring->GetMaxDistance(), 2.0f);
    // A tolerance of 0 is raised to a tiny positive value.
    EXPECT_EQ(spring->GetTolerance(), 1e-20f);

    CharacterJoint* character = LoadedOne<CharacterJoint>();
    ASSERT_NE(character, nullptr);
    character->CheckConsistency();
    EXPECT_EQ(character->GetSwingAxis(), Vector3f(0, 0, 1));
    EXPECT_EQ(character->GetLowTwistLimit().limit, -30.0f);
    EXPECT_EQ(character->GetLowTwistLimit().bounciness, 0.5f);
    // The described 1 is raised to 3, whereas the low twist limit of -30 above is kept.
    EXPECT_EQ(character->GetSwing1Limit().limit, 3.0f);
    EXPECT_EQ(character->GetTwistLimitSpring().damper, 3.0f);

    ConfigurableJoint* configurable = LoadedOne<ConfigurableJoint>();
    ASSERT_NE(configurable, nullptr);
    configurable->CheckConsistency();
    EXPECT_EQ(configurable->GetMotion(0), 1);
    // The description sets only m_XMotion, so this 2 is what a motion holds when it is left out.
    EXPECT_EQ(configurable->GetMotion(1), 2);
    // Raised from the described 0.0005.
    EXPECT_EQ(configurable->GetLinearLimit().limit, 0.001f);
    // Index 5 selects m_SlerpDrive, the only drive described with a maximum force of 7.
    EXPECT_EQ(configurable->GetDrive(5).maximumForce, 7.0f);
    EXPECT_EQ(configurable->GetRotationDriveMode(), 1);
    EXPECT_TRUE(configurable->GetSwapBodies());
}
