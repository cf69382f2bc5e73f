/*
 * Builds descriptions holding one avatar asset, loads the result back and compares its constant
 * with the listed paths. Build takes the JSON of the asset list and returns the message of the
 * fault, empty when the game was written, so LoadAvatar is of use only after an empty result. The
 * first half covers generic avatars, whose expected values are written out by hand; the second
 * turns a rig fixture into a description and covers humanoid ones. Each half ends in a table of
 * faulty descriptions, where the returned text has to begin with the expected JSON path and
 * message.
 */
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Tools/GameBuilder/DescriptionAssets.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/DescribedAssetsTestFixture.h"
#include "Tools/GameBuilder/GameDescription.h"
#include "Tools/GameBuilder/ScriptClassCatalog.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <memory>
#include <string>

namespace
{
class AvatarGameDataTest : public DescribedAssetsTest
{
protected:
    // Each caller describes exactly one asset, so one fixed number reaches it. Callers check the
    // pointer before they use it.
    Avatar* LoadAvatar() { return Load<Avatar>(1); }
};

// Hashes with the engine's own function, so the tests check which string was hashed into each slot
// and not the hash itself.
uint32_t Crc(const char* text)
{
    return ComputeStringCRC32(text);
}

// Two hash arrays are told apart here: the skeleton's IDs come from whole paths ("Hips/Spine"),
// the name IDs from the last part alone ("Spine"). For the root both are the hash of the empty
// string.
TEST_F(AvatarGameDataTest, AGenericAvatarHasItsPathsAsNodesAndTheChainToItsRootMotionBone)
{
    ASSERT_EQ(Build(R"([{"name": "Rig", "class": "Avatar", "paths": ["", "Hips", "Hips/Spine", "Hips/Spine/Chest",
                         "Hips/LeftLeg"], "rootMotionBone": "Spine"}])"),
              "");
    Avatar* avatar = LoadAvatar();
    ASSERT_NE(avatar, nullptr);
    EXPECT_STREQ(avatar->GetName(), "Rig");
    const animator::AvatarConstant* constant = avatar->GetAvatarConstant();
    ASSERT_NE(constant, nullptr);
    // An empty result means the validator had nothing to object to.
    EXPECT_TRUE(animator::ValidateAvatarConstant(*constant).empty());
    // The size of the blob the builder's avatar took.
    EXPECT_GT(avatar->GetAvatarSize(), 176u);
    EXPECT_EQ(avatar->GetAvatarSize() % 16, 0u);

    const animator::Skeleton& skeleton = *constant->m_AvatarSkeleton;
    ASSERT_EQ(skeleton.m_Count, 5u);
    // Parents are indexes into the path list: "Hips/Spine/Chest" at 3 has parent 2, while
    // "Hips/LeftLeg" at 4 goes back to 1, so a parent is not simply the entry before.
    const int32_t parents[5] = {-1, 0, 1, 2, 1};
    const char* paths[5] = {"", "Hips", "Hips/Spine", "Hips/Spine/Chest", "Hips/LeftLeg"};
    const char* names[5] = {"", "Hips", "Spine", "Chest", "LeftLeg"};
    // The counts are asserted before the loop, which would otherwise index past the end of a
    // shorter array.
    ASSERT_EQ(constant->m_SkeletonNameIDCount, 5u);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(skeleton.m_Node[i].m_ParentId, parents[i]) << i;
        EXPECT_EQ(skeleton.m_Node[i].m_AxesId, -1) << i;
        EXPECT_EQ(skeleton.m_ID[i], Crc(paths[i])) << i;
        EXPECT_EQ(constant->m_SkeletonNameIDArray[i], Crc(names[i])) << i;
        // The table leads from a path's hash back to its text; at() throws for a missing hash,
        // which fails the test.
        EXPECT_EQ(avatar->GetTOS().at(Crc(paths[i])), paths[i]);
        // The description gives no "positions", so each transform of the pose is the default one.
        EXPECT_EQ(constant->m_AvatarSkeletonPose->m_X[i], animator::xform());
    }
    EXPECT_EQ(avatar->GetTOS().size(), 5u);
    // The stored form always holds a human; a generic avatar's is empty.
    ASSERT_FALSE(constant->m_Human.IsNull());
    EXPECT_EQ(constant->m_Human->m_Skeleton->m_Count, 0u);

    // "Spine" is a transform name, not a path; it is resolved to the index of "Hips/Spine" in the
    // list.
    EXPECT_EQ(constant->m_RootMotionBoneIndex, 2);
    ASSERT_FALSE(constant->m_RootMotionSkeleton.IsNull());
    // The chain runs from the root to the root-motion bone only: "", Hips and Spine. Chest lies
    // below the bone and LeftLeg beside it, so neither is counted.
    const animator::Skeleton& chain = *constant->m_RootMotionSkeleton;
    ASSERT_EQ(chain.m_Count, 3u);
    ASSERT_EQ(constant->m_RootMotionSkeletonIndexCount, 3u);
    // The chain's nodes are the first three of the list, so its parents are -1, 0, 1 and each
    // chain index maps to the same skeleton index.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(chain.m_Node[i].m_ParentId, i - 1);
        EXPECT_EQ(chain.m_ID[i], skeleton.m_ID[i]);
        EXPECT_EQ(constant->m_RootMotionSkeletonIndexArray[i], i);
    }
    EXPECT_EQ(constant->m_RootMotionSkeletonPose->m_Count, 0u);
}

// An absent bone is index -1 together with a skeleton object of no nodes, and the ordinary
// skeleton still has both of its paths.
TEST_F(AvatarGameDataTest, WithoutARootMotionBoneTheRootMotionSkeletonIsEmpty)
{
    ASSERT_EQ(Build(R"([{"name": "Rig", "class": "Avatar", "paths": ["", "A"]}])"), "");
    Avatar* avatar = LoadAvatar();
    ASSERT_NE(avatar, nullptr);
    ASSERT_NE(avatar->GetAvatarConstant(), nullptr);
    EXPECT_EQ(avatar->GetAvatarConstant()->m_RootMotionBoneIndex, -1);
    EXPECT_EQ(avatar->GetAvatarConstant()->m_RootMotionSkeleton->m_Count, 0u);
    EXPECT_EQ(avatar->GetNodeCount(), 2u);
}

TEST_F(AvatarGameDataTest, DescriptionFaultsNameTheirPlace)
{
    // Each text spoils one rule. Some expected strings stop after the JSON path, as for the number
    // 3 among the paths, and then only the place is checked. "A/B" before "A" shows that a parent
    // listed later does not count.
    const struct
    {
        const char* asset;
        const char* fault;
    } cases[] = {
        {R"({"name": "A", "class": "Avatar"})", "$.assets[0]: an avatar expects \"paths\""},
        {R"({"name": "A", "class": "Avatar", "paths": []})", "$.assets[0].paths: an avatar expects \"paths\""},
        {R"({"name": "A", "class": "Avatar", "paths": ["Hips"]})",
         "$.assets[0].paths[0]: the first path is the root's"},
        {R"({"name": "A", "class": "Avatar", "paths": ["", ""]})", "$.assets[0].paths[1]: only the root"},
        {R"({"name": "A", "class": "Avatar", "paths": ["", "A", "A"]})", "$.assets[0].paths[2]: duplicate path \"A\""},
        {R"({"name": "A", "class": "Avatar", "paths": ["", "A/B", "A"]})",
         "$.assets[0].paths[1]: the parent of \"A/B\" is not listed before it"},
        {R"({"name": "A", "class": "Avatar", "paths": ["", 3]})", "$.assets[0].paths[1]"},
        {R"({"name": "A", "class": "Avatar", "paths": ["", "A"], "rootMotionBone": "B"})",
         "$.assets[0].rootMotionBone: no listed transform is named \"B\""},
        {R"({"name": "A", "class": "Avatar", "paths": [""], "fields": {}})",
         "$.assets[0].fields: unknown key of an avatar"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.asset);
        // The asset is wrapped in a list of its own, hence index 0 in each expected path.
        const std::string fault = Build(std::string("[") + c.asset + "]");
        // rfind from position 0 tests for a prefix. A build that succeeds returns an empty text
        // and so fails the check.
        EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << fault;
    }
}
} // namespace

namespace humanoid_avatar_game_data
{
// The T-pose rig fixture as an avatar description: paths below the rig's
// root, local positions and the human bone of each mapped transform.
std::string RigAvatarDescription(const std::string& extraHuman = "")
{
    // extraHuman is pasted straight after the last mapped bone, so a caller's text has to begin
    // with a comma.
    std::ifstream in(std::string(QUELT_SOURCE_DIR) + "/Tests/Fixtures/Humanoid/TPoseRig.json");
    std::stringstream text;
    text << in.rdbuf();
    rapidjson::Document d;
    d.Parse(text.str().c_str());
    // Both maps are filled as the bones are read, and a bone looks up its parent in them: the
    // fixture has to list parents before their children.
    std::map<std::string, std::string> pathOf;
    std::map<std::string, std::array<float, 3>> globalOf;
    std::string paths, positions, human;
    for (const auto& b : d["bones"].GetArray())
    {
        const std::string name = b["name"].GetString();
        const std::string parent = b["parent"].IsNull() ? "" : b["parent"].GetString();
        const auto& p = b["position"].GetArray();
        const std::array<float, 3> global{p[0].GetFloat(), p[1].GetFloat(), p[2].GetFloat()};
        globalOf[name] = global;
        // The fixture's positions are global. Subtracting the parent's gives the local one as long
        // as no bone is rotated or scaled: a bone at height 1.5 under a parent at 1.0 gets 0.5.
        // The root keeps its own.
        std::array<float, 3> local = global;
        if (!parent.empty())
            for (int k = 0; k < 3; ++k)
                local[k] -= globalOf[parent][k];
        // The root's name is dropped from the paths: the root becomes "", its child "Pelvis" stays
        // bare, and the next level is "Pelvis/Spine1".
        const std::string path = parent.empty() ? "" : (pathOf[parent].empty() ? name : pathOf[parent] + "/" + name);
        pathOf[name] = path;
        paths += std::string(paths.empty() ? "" : ", ") + "\"" + path + "\"";
        positions += std::string(positions.empty() ? "" : ", ") + "[" + std::to_string(local[0]) + ", " +
                     std::to_string(local[1]) + ", " + std::to_string(local[2]) + "]";
        if (b.HasMember("human"))
            human += std::string(human.empty() ? "" : ", ") + "\"" + name + "\": \"" + b["human"].GetString() + "\"";
    }
    return R"({"name": "Rig", "class": "Avatar", "paths": [)" + paths + "], \"positions\": [" + positions +
           "], \"humanDescription\": {" + human + extraHuman + "}}";
}

TEST_F(AvatarGameDataTest, AHumanDescriptionBecomesAHumanoidAvatar)
{
    ASSERT_EQ(Build("[" + RigAvatarDescription() + "]"), "");
    Avatar* avatar = LoadAvatar();
    ASSERT_NE(avatar, nullptr);
    ASSERT_TRUE(avatar->IsHuman());
    const animator::AvatarConstant& c = *avatar->GetAvatarConstant();
    EXPECT_TRUE(animator::ValidateAvatarConstant(c).empty());
    EXPECT_EQ(c.m_AvatarSkeleton->m_Count, 55u);
    EXPECT_EQ(c.m_Human->m_Skeleton->m_AxesCount, 54u);
    EXPECT_TRUE(c.m_Human->m_HasLeftHand && c.m_Human->m_HasRightHand);
    EXPECT_NEAR(avatar->GetHumanScale(), 1.1f, 0.1f);
    EXPECT_NEAR(avatar->GetLeftFootAxisLength(), 0.08f, 1e-4f);
    // The index is into the human skeleton. The check against 1 keeps a missing bone from being
    // used as an index below.
    const int32_t hips = avatar->GetBoneIndex(0);
    ASSERT_GE(hips, 1);
    EXPECT_EQ(c.m_Human->m_Skeleton->m_ID[hips], ComputeStringCRC32("Pelvis"));
    EXPECT_EQ(avatar->GetTOS().at(ComputeStringCRC32("Pelvis/Spine1")), "Pelvis/Spine1");
}

TEST_F(AvatarGameDataTest, HumanDescriptionFaultsCarryTheirPathAndTheBuildersMessage)
{
    // The first text is made at run time from the whole rig, so this table holds strings. The last
    // case has the right number of positions and is still refused, because nothing there makes the
    // avatar humanoid.
    const struct
    {
        std::string asset;
        const char* fault;
    } cases[] = {
        // A transform named twice (a repeated key) for a bone already mapped.
        {RigAvatarDescription(R"(, "Spine2": "Spine")"),
         "$.assets[0].humanDescription: AvatarBuilder 'Rig': Found duplicate human bone 'Spine' with transform "
         "'Spine2' and 'Spine1'"},
        {R"({"name": "Rig", "class": "Avatar", "paths": ["", "Hips"], "humanDescription": {"Hips": "Hips"}})",
         "$.assets[0].humanDescription: AvatarBuilder 'Rig': Required human bone 'LeftUpperLeg' not found"},
        {R"({"name": "Rig", "class": "Avatar", "paths": ["", "Hips"], "humanDescription": {"Hips": 4}})",
         "$.assets[0].humanDescription.Hips"},
        {R"({"name": "Rig", "class": "Avatar", "paths": ["", "Hips"], "humanDescription": []})",
         "$.assets[0].humanDescription: \"humanDescription\" maps transform names to human bone names"},
        {R"({"name": "Rig", "class": "Avatar", "paths": ["", "Hips"], "positions": [[0, 1, 0]],
            "humanDescription": {"Hips": "Hips"}})",
         "$.assets[0].positions: an avatar's \"positions\" has one [x, y, z] per path (2)"},
        {R"({"name": "Rig", "class": "Avatar", "paths": ["", "Hips"], "positions": [[0, 0, 0], [0, 1]],
            "humanDescription": {"Hips": "Hips"}})",
         "$.assets[0].positions[1]: a position is [x, y, z]"},
        {R"({"name": "Rig", "class": "Avatar", "paths": ["", "Hips"], "positions": [[0, 0, 0], [0, 1, 0]]})",
         "$.assets[0].positions: only a humanoid avatar"},
    };
    for (const auto& c : cases)
    {
        // The trace shows the expected message, since the first asset's text is as long as the
        // whole rig.
        SCOPED_TRACE(c.fault);
        const std::string fault = Build("[" + c.asset + "]");
        EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << fault;
    }
}
} // namespace humanoid_avatar_game_data
