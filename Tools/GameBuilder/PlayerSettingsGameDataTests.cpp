/*
 * Writes game data folders, loads their managers back and checks the player settings that result:
 * names, ranges, defaults and fields stored under older names. Apart from one test of plain names,
 * the tests write first and load second, and the builder is destroyed in between, so the values
 * checked come from disk. The loaded settings sit in a manager slot of the process and also set a
 * process-wide values object, so both have to be cleared where a later load must not see the
 * earlier one.
 */
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/QualitySettingsForTests.h"
#include "Runtime/Player/Services/IPlayerSettingsValues.h"
#include "Tools/GameBuilder/DemoGame.h"
#include "Tools/GameBuilder/DumpCommand.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"
#include "Tools/GameBuilder/GameDescription.h"
#include "Tools/GameBuilder/ScriptClassCatalog.h"
#include "Tools/GameBuilder/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
// An older builder's settings: no allowFullscreenSwitch, no cloud fields,
// a rendering path outside the range, and two fields under old names.
struct OlderBuilderSettings
{
    QueltStr companyName = "Old Co";
    QueltStr productName = "Old Game";
    // Outside the accepted range, as is the colour space below: the test reads them back as 3 and
    // 1.
    int32_t renderingPath = 7;
    int32_t colorSpace = 5;
    int32_t webWidth = 800;
    bool enableHWStatistics = false;
    bool usePlayerLog = false;

    // The stored type carries the real class's name, not this struct's.
    static const char* GetTypeString() { return "PlayerSettings"; }
    // The names passed here, not those of the members, are what a reader finds in the file:
    // webWidth is stored as "defaultWebScreenWidth".
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(6);
        transfer.Transfer(companyName, "companyName");
        transfer.Transfer(productName, "productName");
        transfer.Transfer(webWidth, "defaultWebScreenWidth");
        transfer.Transfer(renderingPath, "m_RenderingPath");
        transfer.Transfer(colorSpace, "m_ActiveColorSpace");
        transfer.Transfer(enableHWStatistics, "enableHWStatistics");
        transfer.Transfer(usePlayerLog, "usePlayerLog");
        transfer.Align();
    }
};

class PlayerSettingsGameDataTest : public GameDataTest
{
protected:
    void TearDown() override
    {
        // Loading installs the settings as the process-wide values, so they are uninstalled before
        // the base class takes the rest down.
        SetPlayerSettingsValues(nullptr);
        GameDataTest::TearDown();
    }

    std::string Path(const char* file) const { return m_Folder / file; }

    // Writes the companion file for a managers file that the test wrote by itself. The preload
    // data is requested for its effect on the builder; the result is not used.
    void WriteManagersAssets()
    {
        GameBuilder builder;
        builder.GetPreloadData(GameBuilder::kGlobalManagersAssetsFile);
        QueltStr error;
        ASSERT_TRUE(builder.WriteFile(GameBuilder::kGlobalManagersAssetsFile, m_Folder.Path().c_str(), &error))
            << error.c_str();
    }

    // Uses EXPECT instead of ASSERT, since gtest's fatal checks need a function that returns void.
    // A failed load therefore still returns what the slot holds, and callers test it for null.
    PlayerSettings* LoadSettings()
    {
        EXPECT_EQ(LoadGlobalManagers(Path(GameBuilder::kGlobalManagersFile).c_str(),
                                     Path(GameBuilder::kGlobalManagersAssetsFile).c_str(),
                                     1u << ManagerContext::kPlayerSettings),
                  "");
        return GetPlayerSettings();
    }
};

std::string DumpText(const std::string& path)
{
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    FILE* err = std::tmpfile();
    EXPECT_EQ(RunDumpCommand(path.c_str(), out, err), 0);
    // The stream settles text and size when it is closed, so neither is read before this. The
    // buffer then belongs to the caller and is released with free.
    std::fclose(out);
    std::fclose(err);
    std::string result(text, size);
    std::free(text);
    return result;
}
} // namespace

TEST_F(PlayerSettingsGameDataTest, TheDemoCarriesItsNamesAndTheDumpShowsThem)
{
    {
        GameBuilder builder;
        BuildDemoGame(builder);
        QueltStr error;
        ASSERT_TRUE(builder.WriteDataFolder(m_Folder.Path().c_str(), &error)) << error.c_str();
    }
    PlayerSettings* loaded = LoadSettings();
    ASSERT_NE(loaded, nullptr);
    EXPECT_GT(loaded->GetInstanceID(), 0) << "read from a file";
    EXPECT_EQ(loaded->GetCompanyName(), GameBuilder::kCompanyName);
    EXPECT_EQ(loaded->GetProductName(), kDemoProductName);
    EXPECT_TRUE(loaded->GetUsePlayerLog());
    EXPECT_EQ(loaded->GetDefaultScreenWidth(), 1024);

    const std::string dump = DumpText(Path(GameBuilder::kGlobalManagersFile));
    // The player settings hold slot 0, and a manager's object ID in the file is its slot plus 1.
    EXPECT_NE(dump.find("Object 1: class ID 129 (PlayerSettings)"), std::string::npos) << dump;
    EXPECT_NE(dump.find("      productName (string) = \"Quelt Demo\""), std::string::npos);
    EXPECT_NE(dump.find("      companyName (string) = \"Quelt Examples\""), std::string::npos);
    EXPECT_NE(dump.find("      usePlayerLog (bool) = true"), std::string::npos);
}

TEST_F(PlayerSettingsGameDataTest, LoadedManagersAreBroughtIntoRangeBeforeTheirAwake)
{
    {
        GameBuilder builder;
        const std::vector<Object*> managers = builder.CreateGlobalManagers();
        PlayerSettings& written = *static_cast<PlayerSettings*>(managers[ManagerContext::kPlayerSettings]);
        // These values are put into the fields directly, so that the file holds them out of range
        // and the correction has to happen on loading.
        written.m_RenderingPath = 7;
        written.m_ActiveColorSpace = -4;
        written.virtualRealitySupported = true;
        QualitySettings& quality = *static_cast<QualitySettings*>(managers[ManagerContext::kQualitySettings]);
        std::vector<QualitySetting> levels = QualitySettings::MakeDefaultLevels();
        // One level is changed, and the same index is read back at the end, where both stored 3s
        // are expected as 2.
        levels[5].antiAliasing = 3;
        levels[5].shadowCascades = 3;
        quality.SetLevels(levels);
        builder.GetPreloadData(GameBuilder::kGlobalManagersAssetsFile);
        QueltStr error;
        ASSERT_TRUE(builder.WriteDataFolder(m_Folder.Path().c_str(), &error)) << error.c_str();
    }
    QualityTestSupport::RecordingServices services;
    services.Install();
    // Emptied so that the virtual reality flag checked below can come from the loaded settings
    // alone.
    SetPlayerSettingsValues(nullptr);

    // Slot 0 is preloaded first, whatever the slots after it hold in this player.
    PreloadGlobalManagers(Path(GameBuilder::kGlobalManagersFile).c_str());
    PlayerSettings* settings = GetPlayerSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->GetRenderingPath(), 3) << "a stored 7";
    EXPECT_EQ(settings->GetDesiredColorSpace(), 0) << "a stored -4";
    EXPECT_TRUE(GetPlayerSettingsValues().GetVirtualRealitySupported()) << "installed by the awake";

    ASSERT_EQ(LoadGlobalManagers(Path(GameBuilder::kGlobalManagersFile).c_str(),
                                 Path(GameBuilder::kGlobalManagersAssetsFile).c_str(),
                                 1u << ManagerContext::kQualitySettings),
              "");
    ASSERT_TRUE(IsManagerContextAvailable(ManagerContext::kQualitySettings));
    const QualitySetting& level = GetQualitySettings().GetLevels()[5];
    EXPECT_EQ(level.antiAliasing, 2) << "a stored 3";
    EXPECT_EQ(level.shadowCascades, 2) << "a stored 3";
    services.Uninstall();
}

TEST_F(PlayerSettingsGameDataTest, OlderBuilderLayoutReadsThroughResetAndTheRenames)
{
    OlderBuilderSettings stored;
    TypeTree tree(kMemTypeTree);
    std::vector<uint8_t> bytes;
    // Turns the older struct into a type tree and bytes, which are then stored under the class ID
    // of the real PlayerSettings. The object ID is the slot plus 1, the place where a managers
    // file keeps that slot's object.
    BuildStoredForm(stored, tree, bytes);
    SerializedFileWriter writer(GameBuilder::kGlobalManagersFile);
    writer.AddStoredObject(ManagerContext::kPlayerSettings + 1, ClassID(PlayerSettings), tree, bytes);
    QueltStr error;
    ASSERT_TRUE(writer.WriteToFile(Path(GameBuilder::kGlobalManagersFile).c_str(), &error)) << error.c_str();
    WriteManagersAssets();

    PlayerSettings* loaded = LoadSettings();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetCompanyName(), "Old Co");
    EXPECT_EQ(loaded->GetProductName(), "Old Game");
    EXPECT_EQ(loaded->defaultScreenWidthWeb, 800) << "from defaultWebScreenWidth";
    EXPECT_FALSE(loaded->GetSubmitAnalytics()) << "from enableHWStatistics";
    EXPECT_FALSE(loaded->GetUsePlayerLog());
    EXPECT_EQ(loaded->GetRenderingPath(), 3) << "a stored 7";
    EXPECT_EQ(loaded->GetDesiredColorSpace(), 1) << "a stored 5";
    EXPECT_TRUE(loaded->GetAllowFullscreenSwitch()) << "not stored: the default";
    // The cloud ID, the bundle identifier and the screen width are not stored either, so they show
    // defaults. The 1024 also shows that the stored web width of 800 did not reach the ordinary
    // width.
    EXPECT_EQ(loaded->GetCloudProjectId(), "");
    EXPECT_EQ(loaded->GetBundleIdentifier(), "com.Company.ProductName");
    EXPECT_EQ(loaded->GetDefaultScreenWidth(), 1024);
}

// A described game is named after its description, so that two games keep
// two sets of preferences: the file's name, or for the usual "Game.json" its
// folder's.
TEST(DescriptionProductName, IsTheFileOrForGameJsonTheFolderName)
{
    // A bare "Game.json" names no folder, so the expected name is the working folder's. That is
    // empty at the root, where, as for "/Game.json", the file's own name is used.
    const std::string cwdName = std::filesystem::current_path().filename().string();
    // The cases also cover letter case, as "game.JSON" counts as the usual name, dots in the path,
    // spaces and a file without extension.
    const struct
    {
        const char* path;
        std::string name;
    } cases[] = {
        {"/games/Racer.json", "Racer"},
        {"/games/TowerDefence/Game.json", "TowerDefence"},
        {"/games/Kart/game.JSON", "Kart"},
        {"/games/Checked/TreeWind.json", "TreeWind"},
        {"/games/Checked/./Joints/../Menu.json", "Menu"},
        {"/games/Two Words/Game.json", "Two Words"},
        {"/Game.json", "Game"},
        {"Game.json", cwdName.empty() ? "Game" : cwdName},
        {"Inventory", "Inventory"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DescriptionProductName(c.path), c.name) << c.path;
}

TEST_F(PlayerSettingsGameDataTest, TwoDescriptionsAreTwoProductsUnlessTheSettingsNameOne)
{
    const struct
    {
        const char* folder;
        const char* file;
        // JSON text added after the scenes array, so it has to begin with a comma or be empty.
        const char* settings;
        const char* product;
    } cases[] = {
        {"Racing", "Game.json", "", "Racing"},
        {"Puzzles", "Joints.json", "", "Joints"},
        {"Shop", "Inventory.json", R"(, "settings": {"player": {"productName": "Bag of Holding"}})", "Bag of Holding"},
    };
    // The first case is named by its folder, the second by its file, and the third by its
    // settings, which win over the file's name "Inventory".
    for (const auto& c : cases)
    {
        const std::string folder = m_Folder / c.folder;
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/" + c.file;
        TestFolder::WriteText(path, std::string(R"({"scenes": [{"name": "Main"}])") + c.settings + "}");
        {
            GameBuilder builder;
            std::unique_ptr<ScriptClassCatalog> scripts = CreateScriptClassCatalogByName("Assembly-CSharp");
            std::string error;
            ASSERT_TRUE(BuildGameFromDescription(path.c_str(), builder, *scripts, &error)) << error;
            QueltStr written;
            ASSERT_TRUE(builder.WriteDataFolder((folder + "/Data").c_str(), &written)) << written.c_str();
        }
        const std::string data = folder + "/Data/";
        ASSERT_EQ(LoadGlobalManagers((data + GameBuilder::kGlobalManagersFile).c_str(),
                                     (data + GameBuilder::kGlobalManagersAssetsFile).c_str(),
                                     1u << ManagerContext::kPlayerSettings),
                  "");
        PlayerSettings* loaded = GetPlayerSettings();
        ASSERT_NE(loaded, nullptr) << c.file;
        EXPECT_EQ(loaded->GetProductName(), c.product) << c.file;
        // No description names a company, so the builder's default is expected in each case.
        EXPECT_EQ(loaded->GetCompanyName(), GameBuilder::kCompanyName) << c.file;
        // The next game's settings take the slot.
        SetManagerInContext(ManagerContext::kPlayerSettings, nullptr);
    }
}
