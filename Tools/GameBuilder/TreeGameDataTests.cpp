// Tree components from a scene file: the wind asset a description gives one
// is referenced where the assets file holds it, a tree without one has none.
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Terrain/Tree.h"
#include "Tools/GameBuilder/DescribedGameForTests.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using TreeGameDataTest = GameDataTest;

// File name and local identifier of an object's place, "none" for none.
std::string TreeGameDataPlace(int instanceID)
{
    PersistentManager& manager = GetPlayerPersistentManager();
    SerializedObjectIdentifier identifier;
    if (!manager.InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return "none";
    const std::string path = manager.PathIDToPathName(identifier.serializedFileIndex).c_str();
    return path.substr(path.find_last_of('/') + 1) + ":" + std::to_string(identifier.localIdentifierInFile);
}
} // namespace

TEST_F(TreeGameDataTest, TreesLoadWithTheirWindAssets)
{
    std::string error;
    ASSERT_TRUE(BuildDescribedGame(m_Folder, R"({
        "assets": [{"name": "Oak Wind", "class": "SpeedTreeWindAsset",
                    "fields": {"m_Wind": {"m_sParams": {"m_fStrengthResponse": 3.0}}}}],
        "scenes": [{"name": "Grove", "objects": [
            {"name": "Oak", "components": [{"class": "MeshRenderer"},
                {"class": "Tree", "fields": {"m_SpeedTreeWindAsset": {"asset": "Oak Wind"}}}]},
            {"name": "Sapling", "components": [{"class": "MeshRenderer"}, {"class": "Tree"}]}]}]})",
                                   error))
        << error;
    ASSERT_EQ(GetPlayerPersistentManager().LoadFileCompletely(QueltStr((m_Folder / "Data/resources.assets").c_str())),
              0);
    ASSERT_EQ(GetPlayerPersistentManager().LoadFileCompletely(QueltStr((m_Folder / "Data/level0").c_str())), 0);
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(Tree), found, true);
    ASSERT_EQ(found.size(), 2u);
    Tree* oak = nullptr;
    Tree* sapling = nullptr;
    for (Object* object : found)
    {
        Tree* tree = static_cast<Tree*>(object);
        ASSERT_NE(tree->GetGameObjectPtr(), nullptr);
        (std::string(tree->GetGameObject().GetName()) == "Oak" ? oak : sapling) = tree;
    }
    ASSERT_NE(oak, nullptr);
    ASSERT_NE(sapling, nullptr);
    // The reference names the described asset in the assets file (the
    // scene's reference to another file stays unresolved in this test; the
    // played game resolves it).
    dynamic_array<Object*> assets(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(SpeedTreeWindAsset), assets, true);
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_STREQ(assets[0]->GetName(), "Oak Wind");
    EXPECT_EQ(static_cast<SpeedTreeWindAsset*>(assets[0])->GetWind().GetParams().m_fStrengthResponse, 3.0f);
    const int reference = oak->GetSpeedTreeWindAsset().GetInstanceID();
    ASSERT_NE(reference, 0);
    EXPECT_EQ(TreeGameDataPlace(reference), TreeGameDataPlace(assets[0]->GetInstanceID()));
    EXPECT_FALSE(sapling->HasSpeedTreeWind());
    EXPECT_EQ(sapling->GetSpeedTreeWindAsset().GetInstanceID(), 0);
}
