#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/Controller/AnimatorController.h"
#include "Tools/GameBuilder/DescribedGameForTests.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class AnimatorGameDataTest : public GameDataTest
{
};

const char* kAnimatorGameAssets = R"("assets": [
    {"name": "Idle", "class": "AnimationClip", "curves": []},
    {"name": "Rig", "class": "Avatar", "paths": ["", "Hips"]},
    {"name": "Locomotion", "class": "AnimatorController",
     "layers": [{"name": "Base Layer", "states": [{"name": "Idle", "clip": "Idle"}]}]}])";
} // namespace

TEST_F(AnimatorGameDataTest, DescribedAnimatorsLoadWithTheirAssetsAndModes)
{
    std::string error;
    const std::string description = std::string(R"({"scenes": [{"name": "Main", "objects": [
        {"name": "Hero", "components": [{"class": "Animator", "fields": {
            "m_Controller": {"asset": "Locomotion"}, "m_Avatar": {"asset": "Rig"}, "m_ApplyRootMotion": true,
            "m_UpdateMode": 1, "m_CullingMode": 2}}]},
        {"name": "Plain", "components": [{"class": "Animator"}]}]}], )") +
                                    kAnimatorGameAssets + "}";
    ASSERT_TRUE(BuildDescribedGame(m_Folder, description.c_str(), error)) << error;
    ASSERT_EQ(GetPlayerPersistentManager().LoadFileCompletely(QueltStr((m_Folder / "Data/level0").c_str())), 0);
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(Animator), found, true);
    Animator* hero = nullptr;
    Animator* plain = nullptr;
    for (Object* object : found)
    {
        Animator* animator = static_cast<Animator*>(object);
        const std::string name = animator->GetGameObject().GetName();
        (name == "Hero" ? hero : plain) = name == "Hero" || name == "Plain" ? animator : nullptr;
    }
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(hero->GetRuntimeAnimatorController(), nullptr);
    EXPECT_STREQ(hero->GetRuntimeAnimatorController()->GetName(), "Locomotion");
    EXPECT_NE(dynamic_cast<AnimatorController*>(hero->GetRuntimeAnimatorController()), nullptr);
    ASSERT_NE(hero->GetAvatar(), nullptr);
    EXPECT_STREQ(hero->GetAvatar()->GetName(), "Rig");
    EXPECT_TRUE(hero->GetApplyRootMotion());
    EXPECT_EQ(hero->GetUpdateMode(), 1);
    EXPECT_EQ(hero->GetCullingMode(), 2);
    EXPECT_TRUE(hero->GetHasTransformHierarchy());
    // The defaults of a component described by its class alone.
    EXPECT_EQ(plain->GetRuntimeAnimatorController(), nullptr);
    EXPECT_EQ(plain->GetAvatar(), nullptr);
    EXPECT_FALSE(plain->GetApplyRootMotion());
    EXPECT_EQ(plain->GetUpdateMode(), 0);
    EXPECT_EQ(plain->GetCullingMode(), 0);
    EXPECT_TRUE(plain->GetAllowConstantClipSamplingOptimization());
}
