/*
 * Builds a small game from a JSON description, loads the two data files it produces and checks the
 * animators found in them. One animator sets its fields and names two assets, the other gives only
 * its class and so shows the defaults. The assets file is loaded before the level, and both must
 * load before objects are searched for. References are compared by file name and local identifier
 * rather than by instance ID.
 */
#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/Controller/AnimatorController.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Tools/GameBuilder/DescribedGameForTests.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

struct AnimatorTestAccess
{
    // Reads the ID held in the reference, not the asset behind it, so it also works while the
    // reference is unresolved. An unset reference gives 0.
    static int ControllerID(const Animator& animator) { return animator.m_Controller.GetInstanceID(); }
    static int AvatarID(const Animator& animator) { return animator.m_Avatar.GetInstanceID(); }
};

namespace
{
// The file name and local identifier an instance ID stands for.
std::string AnimatorGameDataPlace(int instanceID)
{
    PersistentManager& manager = GetPlayerPersistentManager();
    SerializedObjectIdentifier identifier;
    if (!manager.InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return "none";
    // Only the part after the last slash is kept, so paths that differ in their folders alone
    // still compare equal: "x/resources.assets" with identifier 5 gives "resources.assets:5".
    // Without a slash, npos + 1 wraps to 0 and the whole path stays.
    const std::string path = manager.PathIDToPathName(identifier.serializedFileIndex).c_str();
    return path.substr(path.find_last_of('/') + 1) + ":" + std::to_string(identifier.localIdentifierInFile);
}

class AnimatorGameDataTest : public GameDataTest
{
};

// A fragment, not a complete JSON document: the test puts the opening brace and the scenes before
// it and the closing brace after it.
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
    ASSERT_EQ(GetPlayerPersistentManager().LoadFileCompletely(QueltStr((m_Folder / "Data/resources.assets").c_str())),
              0);
    ASSERT_EQ(GetPlayerPersistentManager().LoadFileCompletely(QueltStr((m_Folder / "Data/level0").c_str())), 0);
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(Animator), found, true);
    Animator* hero = nullptr;
    Animator* plain = nullptr;
    // The order of the found objects is not relied on; each animator is picked by the name of its
    // game object.
    for (Object* object : found)
    {
        Animator* animator = static_cast<Animator*>(object);
        const std::string name = animator->GetGameObject().GetName();
        if (name == "Hero")
            hero = animator;
        else if (name == "Plain")
            plain = animator;
    }
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(plain, nullptr);
    // The references name the described assets in the assets file (in
    // this test the scene's reference to another file stays unresolved;
    // the played game resolves it).
    for (const auto& [classID, name] : {std::pair<int, const char*>{ClassID(AnimatorController), "Locomotion"},
                                        std::pair<int, const char*>{ClassID(Avatar), "Rig"}})
    {
        dynamic_array<Object*> assets(kMemTempAlloc);
        Object::FindObjectsOfType(ClassIDType(classID), assets, true);
        // Exactly one asset of the class makes assets[0] both a valid index and the only possible
        // target of the reference.
        ASSERT_EQ(assets.size(), 1u) << name;
        EXPECT_STREQ(assets[0]->GetName(), name);
        const int reference =
            classID == ClassID(Avatar) ? AnimatorTestAccess::AvatarID(*hero) : AnimatorTestAccess::ControllerID(*hero);
        // Rules out an unset reference before the places are compared.
        ASSERT_NE(reference, 0) << name;
        EXPECT_EQ(AnimatorGameDataPlace(reference), AnimatorGameDataPlace(assets[0]->GetInstanceID())) << name;
    }
    EXPECT_TRUE(hero->GetApplyRootMotion());
    EXPECT_EQ(hero->GetUpdateMode(), 1);
    EXPECT_EQ(hero->GetCullingMode(), 2);
    // The description does not set this field, so the value is a default even on the described
    // animator.
    EXPECT_TRUE(hero->GetHasTransformHierarchy());
    // The defaults of a component described by its class alone.
    EXPECT_EQ(AnimatorTestAccess::ControllerID(*plain), 0);
    EXPECT_EQ(AnimatorTestAccess::AvatarID(*plain), 0);
    EXPECT_FALSE(plain->GetApplyRootMotion());
    EXPECT_EQ(plain->GetUpdateMode(), 0);
    EXPECT_EQ(plain->GetCullingMode(), 0);
    EXPECT_TRUE(plain->GetAllowConstantClipSamplingOptimization());
}
