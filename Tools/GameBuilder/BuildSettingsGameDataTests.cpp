/*
 * Writes a data folder with the builder, then loads the global managers from it and checks the
 * build settings that come back. In both tests the builder lives in an inner scope that ends
 * before loading starts, and the checks go through GetBuildSettings. The first test fills the
 * settings by hand and follows each value through the files; the second lets the builder create
 * them and checks what it chose. The folder comes from the shared fixture.
 */
#include "Runtime/Core/Utilities/EngineVersion.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/Remapper.h"
#include "Runtime/Storage/Async/AsyncReadManager.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"

#include <gtest/gtest.h>

namespace
{
// Adds nothing to the fixture but a suite name of its own; m_Folder is inherited.
class BuildSettingsGameDataTest : public GameDataTest
{
};

// Gives sixteen consecutive byte values, so different seeds give different hashes and a misplaced
// byte shows: HashOfBytes(70) holds 70 to 85. The cast wraps past 255.
Hash128 HashOfBytes(uint8_t first)
{
    Hash128 h;
    for (int i = 0; i < 16; ++i)
        h.bytes[i] = uint8_t(first + i);
    return h;
}
} // namespace

TEST_F(BuildSettingsGameDataTest, BuiltSettingsLoadBackThroughTheGlobalManagers)
{
    {
        GameBuilder builder;
        BuildSettings& written = builder.CreateObject<BuildSettings>();
        written.SetScenes({"Assets/Start.scene", "Assets/Levels/Forest.scene"});
        written.SetPreloadedPlugins({"EarlyPlugin"});
        written.SetVersion("5.3.1p2");
        // Class 4 is left out on purpose: the lookup of it below must give a default hash.
        written.SetRuntimeClassHashes({{1, HashOfBytes(1)}, {141, HashOfBytes(141)}});
        written.SetScriptHashes({{HashOfBytes(7), HashOfBytes(70)}});
        written.SetGraphicsAPIs({4, 17});
        // This flag and the next get opposite values, so that mixing them up would fail the test.
        written.SetHasShadows(false);
        written.SetHasClusterRendering(true);
        ASSERT_TRUE(builder.SetGlobalManager(ManagerContext::kBuildSettings, written));
        // The returned data is not used here; the call names the same assets file that
        // LoadGlobalManagers is given below.
        builder.GetPreloadData(GameBuilder::kGlobalManagersAssetsFile);
        QueltStr error;
        ASSERT_TRUE(builder.WriteDataFolder(m_Folder.Path().c_str(), &error)) << error.c_str();
    }

    const std::string managers = m_Folder / GameBuilder::kGlobalManagersFile;
    const std::string assets = m_Folder / GameBuilder::kGlobalManagersAssetsFile;
    ASSERT_EQ(LoadGlobalManagers(managers.c_str(), assets.c_str(), 1u << ManagerContext::kBuildSettings), "");
    // Asserted before GetBuildSettings is used, so a failed load stops the test here.
    ASSERT_TRUE(IsManagerContextAvailable(ManagerContext::kBuildSettings));

    BuildSettings& loaded = GetBuildSettings();
    EXPECT_GT(loaded.GetInstanceID(), 0) << "read from a file";
    EXPECT_EQ(loaded.GetSceneCount(), 2);
    EXPECT_EQ(loaded.GetScenePathAt(1), "Assets/Levels/Forest.scene");
    // Matches scene 1 although the case differs and both "Assets/" and ".scene" are missing.
    EXPECT_EQ(loaded.GetSceneIndexByName("levels/forest"), 1);
    // The awake after loading names the level files and packs the version.
    ASSERT_EQ(loaded.GetLevelFileNames().size(), 2u);
    EXPECT_EQ(loaded.GetLevelFileNames()[1], "level1");
    EXPECT_EQ(loaded.GetNumericVersion(), VersionStringToNumber("5.3.1p2"));
    EXPECT_EQ(loaded.GetPreloadedPlugins().size(), 1u);
    EXPECT_EQ(loaded.GetRuntimeClassHash(141), HashOfBytes(141));
    EXPECT_EQ(loaded.GetScriptHash(HashOfBytes(7)), HashOfBytes(70));
    EXPECT_EQ(loaded.GetRuntimeClassHash(4), Hash128());
    ASSERT_EQ(loaded.GetGraphicsAPIs().size(), 2u);
    EXPECT_EQ(loaded.GetGraphicsAPIs()[1], 17);
    EXPECT_FALSE(loaded.GetHasShadows());
    EXPECT_TRUE(loaded.GetHasClusterRendering());
    // Not set by the test above, unlike the two flags before it.
    EXPECT_TRUE(loaded.GetUsesOnMouseEvents());
}

// A game meant to be seen lists OpenGL Core, then the null device for where
// no GL context can be made. Either names this player's version, which
// the focus messages and the script API's build version follow, and lets
// the player send mouse messages.
TEST_F(BuildSettingsGameDataTest, BuiltGamesListTheNullDeviceUnlessMeantToBeSeen)
{
    const struct
    {
        bool seen;
        std::vector<int32_t> apis;
    } cases[] = {{false, {4}}, {true, {17, 4}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.seen);
        // The test framework sets the fixture up once per test, but each case needs a fresh one.
        // Tearing down first ends the current set-up, and the framework's final TearDown pairs
        // with the last SetUp made here.
        TearDown();
        SetUp();
        {
            GameBuilder builder;
            // Set before the managers are created, since the expected API list depends on it.
            builder.SetMeantToBeSeen(c.seen);
            builder.CreateGlobalManagers();
            builder.GetPreloadData(GameBuilder::kGlobalManagersAssetsFile);
            QueltStr error;
            ASSERT_TRUE(builder.WriteDataFolder(m_Folder.Path().c_str(), &error)) << error.c_str();
        }
        const std::string managers = m_Folder / GameBuilder::kGlobalManagersFile;
        const std::string assets = m_Folder / GameBuilder::kGlobalManagersAssetsFile;
        ASSERT_EQ(LoadGlobalManagers(managers.c_str(), assets.c_str(), 1u << ManagerContext::kBuildSettings), "");
        ASSERT_TRUE(IsManagerContextAvailable(ManagerContext::kBuildSettings));
        const auto& apis = GetBuildSettings().GetGraphicsAPIs();
        // Compares order as well as content: {4, 17} would fail the second case.
        EXPECT_EQ(std::vector<int32_t>(apis.begin(), apis.end()), c.apis);
        EXPECT_EQ(GetBuildSettings().GetVersion(), kQueltEngineVersion);
        EXPECT_GT(GetBuildSettings().GetNumericVersion(), VersionStringToNumber("2.6.1f3"));
        EXPECT_TRUE(GetBuildSettings().GetUsesOnMouseEvents());
    }
}
