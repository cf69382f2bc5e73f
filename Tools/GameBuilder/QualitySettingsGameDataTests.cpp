/*
 * Puts quality settings into game data files, loads them back through LoadGlobalManagers and
 * checks the levels that arrive. The settings take one of three routes into a file: a live object
 * handed to GameBuilder, an old stored layout passed to SerializedFileWriter as a type tree with
 * its bytes, or a JSON description of a whole game. Files of the first two routes lie directly in
 * the test folder, where the fixture's Load looks; described games lie one folder deeper and are
 * loaded by the tests themselves. Recording services, installed around each test, note the calls
 * that loaded settings make.
 */
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/QualitySettingsForTests.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/Remapper.h"
#include "Runtime/Storage/Async/AsyncReadManager.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tools/GameBuilder/DescribedGameForTests.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"
#include "Tools/GameBuilder/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using QualityTestSupport::OldLevel;
using QualityTestSupport::OldSettings;

// The base class provides the test folder. The services have to be installed before a test loads
// settings, because the awake after loading already calls them.
class QualitySettingsGameDataTest : public GameDataTest
{
protected:
    void SetUp() override
    {
        GameDataTest::SetUp();
        m_Services.Install();
    }
    void TearDown() override
    {
        // The reverse of a usual teardown: the base goes first, so the recording services are
        // still installed for whatever its cleanup calls.
        GameDataTest::TearDown();
        m_Services.Uninstall();
    }

    // The global managers' assets file, which loading the managers expects.
    void WriteManagersAssets()
    {
        GameBuilder builder;
        builder.GetPreloadData(GameBuilder::kGlobalManagersAssetsFile);
        QueltStr error;
        ASSERT_TRUE(builder.WriteFile(GameBuilder::kGlobalManagersAssetsFile, m_Folder.Path().c_str(), &error))
            << error.c_str();
    }

    // Writes an old layout as the settings' object of "globalgamemanagers".
    template <class Stored> void WriteOldManagers(Stored& stored)
    {
        TypeTree tree(kMemTypeTree);
        std::vector<uint8_t> bytes;
        QualityTestSupport::BuildStoredForm(stored, tree, bytes);
        SerializedFileWriter writer(GameBuilder::kGlobalManagersFile);
        // The object's ID within the file is its manager slot plus one, while the mask given to
        // LoadGlobalManagers uses the slot itself as the bit number. The two must not be mixed up.
        writer.AddStoredObject(ManagerContext::kQualitySettings + 1, ClassID(QualitySettings), tree, bytes);
        const std::string path = m_Folder / GameBuilder::kGlobalManagersFile;
        QueltStr error;
        ASSERT_TRUE(writer.WriteToFile(path.c_str(), &error)) << error.c_str();
        WriteManagersAssets();
    }

    // Expects both files directly in the test folder. An empty string from LoadGlobalManagers
    // means success; any other text is reported but does not stop the test, so the result can
    // still be null and each caller has to assert on it before using it.
    QualitySettings* Load()
    {
        const std::string managers = m_Folder / GameBuilder::kGlobalManagersFile;
        const std::string assets = m_Folder / GameBuilder::kGlobalManagersAssetsFile;
        EXPECT_EQ(LoadGlobalManagers(managers.c_str(), assets.c_str(), 1u << ManagerContext::kQualitySettings), "");
        if (!IsManagerContextAvailable(ManagerContext::kQualitySettings))
            return nullptr;
        return &GetQualitySettings();
    }

    QualityTestSupport::RecordingServices m_Services;
};
} // namespace

TEST_F(QualitySettingsGameDataTest, BuiltSettingsLoadBackAndAwakeWithThePreference)
{
    {
        // The block ends the builder's life before the load, and the positive instance ID checked
        // later tells the object read from the file from the one written here.
        GameBuilder builder;
        QualitySettings& written = builder.CreateObject<QualitySettings>();
        std::vector<QualitySetting> levels = QualitySettings::MakeDefaultLevels();
        levels.resize(3);
        levels[2].name = "Ultra";
        levels[2].anisotropicTextures = 2;
        levels[2].textureQuality = 3;
        written.SetLevels(levels);
        written.SetStrippedMaximumLODLevel(1);
        ASSERT_TRUE(builder.SetGlobalManager(ManagerContext::kQualitySettings, written));
        builder.GetPreloadData(GameBuilder::kGlobalManagersAssetsFile);
        QueltStr error;
        ASSERT_TRUE(builder.WriteDataFolder(m_Folder.Path().c_str(), &error)) << error.c_str();
    }
    // The written index (5 after Reset) is out of range for three levels.
    m_Services.prefs.SetInt(QualitySettings::kPreferenceKey, 2);
    // Cleared after the writing and the preference change, so that the counts below cover the load
    // alone.
    m_Services.calls.clear();
    QualitySettings* loaded = Load();
    ASSERT_NE(loaded, nullptr);
    EXPECT_GT(loaded->GetInstanceID(), 0) << "read from a file";
    ASSERT_EQ(loaded->GetLevelCount(), 3);
    EXPECT_EQ(loaded->GetCurrentIndex(), 2);
    EXPECT_EQ(loaded->GetCurrentLevel().name, "Ultra");
    EXPECT_EQ(loaded->GetStrippedMaximumLODLevel(), 1);
    // The awake after loading pushed the cheap part of the chosen level.
    EXPECT_EQ(m_Services.CountCalls("aniso 2"), 1u);
    // The 3 is the textureQuality given to level 2, as the 2 of the line before is its
    // anisotropicTextures; the pushed values therefore show which level was chosen.
    EXPECT_EQ(m_Services.CountCalls("texture limit 3 reload"), 1u);
    EXPECT_EQ(m_Services.CountCalls("max lod 1"), 1u);
    EXPECT_EQ(m_Services.CountCalls("screen"), 0u);
}

// With six stored levels and a standalone default of 3, the load must start at index 3. The
// expected push of "lod bias 1.250000" shows that this level's stored value also reached the
// services.
TEST_F(QualitySettingsGameDataTest, VersionFourFileStartsAtTheStandaloneDefault)
{
    OldSettings<4, false, OldLevel<false>> stored;
    stored.levels.resize(6);
    stored.levels[3].name = "Medium";
    stored.levels[3].lodBias = 1.25f;
    stored.standalone = 3;
    WriteOldManagers(stored);
    QualitySettings* loaded = Load();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetCurrentIndex(), 3);
    // The stored name "Medium" is not kept: the level at index 3 comes back as "Good", while its
    // stored lodBias of 1.25 survives.
    EXPECT_EQ(loaded->GetCurrentLevel().name, "Good");
    EXPECT_EQ(loaded->GetCurrentLevel().lodBias, 1.25f);
    EXPECT_EQ(m_Services.CountCalls("lod bias 1.250000"), 1u);
}

// Only level 5 is changed, and it is also the standalone default. Its old boolean syncToVBL must
// arrive as a vSyncCount of 1, its light count and antialiasing as stored, and its name
// "Fantastic" without the test ever having written one.
TEST_F(QualitySettingsGameDataTest, VersionThreeFileReadsTheNamedLevelsOverTheDefaults)
{
    OldSettings<2, true, OldLevel<true>> stored;
    stored.levels.resize(6);
    stored.levels[5].syncToVBL = true;
    stored.levels[5].pixelLightCount = 6;
    stored.levels[5].antiAliasing = 8;
    stored.standalone = 5;
    WriteOldManagers(stored);
    QualitySettings* loaded = Load();
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetLevelCount(), 6);
    EXPECT_EQ(loaded->GetCurrentIndex(), 5);
    const QualitySetting& q = loaded->GetCurrentLevel();
    EXPECT_EQ(q.name, "Fantastic");
    EXPECT_EQ(q.pixelLightCount, 6);
    EXPECT_EQ(q.antiAliasing, 8);
    EXPECT_EQ(q.vSyncCount, 1);
    EXPECT_EQ(q.shadowProjection, 0) << "version 2 or lower";
    EXPECT_EQ(q.shadowDistance, 150.0f) << "not stored: the default";
    // Level 0 was not touched, so the sync of level 5 must not have spread to it.
    EXPECT_EQ(loaded->GetLevels()[0].vSyncCount, 0);
}

// An empty stored list must not leave the settings without a level, or GetCurrentLevel would have
// nothing to return; a single "Good" level takes its place.
TEST_F(QualitySettingsGameDataTest, StoredFileWithNoLevelsYieldsGood)
{
    OldSettings<5, false, OldLevel<false>> stored;
    WriteOldManagers(stored);
    QualitySettings* loaded = Load();
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetLevelCount(), 1);
    EXPECT_EQ(loaded->GetCurrentLevel().name, "Good");
    EXPECT_EQ(loaded->GetCurrentLevel().shadowDistance, 40.0f);
}

// The bytes of a stored object are handed over ready-made in one byte order. The refusal comes
// when the buffer is written, not when the object is added, so a caller has to look at the result
// of the write and its error text.
TEST_F(QualitySettingsGameDataTest, GivenBytesAreRefusedForABigEndianFile)
{
    OldSettings<5, false, OldLevel<false>> stored;
    TypeTree tree(kMemTypeTree);
    std::vector<uint8_t> bytes;
    QualityTestSupport::BuildStoredForm(stored, tree, bytes);
    SerializedFileWriteOptions options;
    options.bigEndian = true;
    SerializedFileWriter writer(GameBuilder::kGlobalManagersFile, options);
    writer.AddStoredObject(ManagerContext::kQualitySettings + 1, ClassID(QualitySettings), tree, bytes);
    dynamic_array<uint8_t> out(kMemTempAlloc);
    QueltStr error;
    EXPECT_FALSE(writer.WriteToBuffer(out, &error));
    EXPECT_EQ(error, "stored objects need a little-endian file");
}

TEST_F(QualitySettingsGameDataTest, ALevelsShadowFieldsComeFromTheDescription)
{
    std::string error;
    ASSERT_TRUE(BuildDescribedGame(m_Folder, R"({"scenes": [{"name": "Main"}], "settings": {"quality": {
        "m_CurrentQuality": 0, "m_QualitySettings": [{"name": "Shadowed", "shadows": 2, "shadowResolution": 3,
        "shadowProjection": 0, "shadowCascades": 4, "shadowDistance": 70, "shadowNearPlaneOffset": 1.5,
        "shadowCascade2Split": 0.25, "shadowCascade4Split": {"x": 0.1, "y": 0.3, "z": 0.6}}]}}})",
                                   error))
        << error;
    // BuildDescribedGame puts the game into a "Data" folder below the test folder, so the
    // fixture's Load, which looks one level higher, cannot be used here.
    const std::string managers = m_Folder / (std::string("Data/") + GameBuilder::kGlobalManagersFile);
    const std::string assets = m_Folder / (std::string("Data/") + GameBuilder::kGlobalManagersAssetsFile);
    ASSERT_EQ(LoadGlobalManagers(managers.c_str(), assets.c_str(), 1u << ManagerContext::kQualitySettings), "");
    ASSERT_TRUE(IsManagerContextAvailable(ManagerContext::kQualitySettings));
    const QualitySetting& level = GetQualitySettings().GetCurrentLevel();
    EXPECT_EQ(level.name, "Shadowed");
    EXPECT_EQ(level.shadows, 2);
    EXPECT_EQ(level.shadowResolution, 3);
    EXPECT_EQ(level.shadowProjection, 0);
    EXPECT_EQ(level.shadowCascades, 4);
    EXPECT_FLOAT_EQ(level.shadowDistance, 70.0f);
    EXPECT_FLOAT_EQ(level.shadowNearPlaneOffset, 1.5f);
    EXPECT_FLOAT_EQ(level.shadowCascade2Split, 0.25f);
    EXPECT_FLOAT_EQ(level.shadowCascade4Split.z, 0.6f);
}

// A described level that leaves out its bones per vertex gets the level
// default (2), wherever it stands in the list; one that names them keeps them.
TEST_F(QualitySettingsGameDataTest, ALevelWithoutBlendWeightsTakesTheLevelDefault)
{
    std::string error;
    ASSERT_TRUE(BuildDescribedGame(m_Folder, R"({"scenes": [{"name": "Main"}], "settings": {"quality": {
        "m_CurrentQuality": 0, "m_QualitySettings": [{"name": "First"}, {"name": "Four", "blendWeights": 4},
        {"name": "One", "blendWeights": 1}, {}, {}, {}, {"name": "Past the defaults"}]}}})",
                                   error))
        << error;
    const std::string managers = m_Folder / (std::string("Data/") + GameBuilder::kGlobalManagersFile);
    const std::string assets = m_Folder / (std::string("Data/") + GameBuilder::kGlobalManagersAssetsFile);
    ASSERT_EQ(LoadGlobalManagers(managers.c_str(), assets.c_str(), 1u << ManagerContext::kQualitySettings), "");
    ASSERT_TRUE(IsManagerContextAvailable(ManagerContext::kQualitySettings));
    const std::vector<QualitySetting>& levels = GetQualitySettings().GetLevels();
    ASSERT_EQ(levels.size(), 7u);
    // One entry per described level: "Four" and "One" keep their named 4 and 1, the unnamed three
    // and "First" fall back to 2, and so does the seventh, which has no default level in its
    // place.
    const int expected[7] = {2, 4, 1, 2, 2, 2, 2};
    for (size_t i = 0; i < levels.size(); ++i)
        EXPECT_EQ(levels[i].blendWeights, expected[i]) << "level " << i << " (" << levels[i].name << ")";
    EXPECT_EQ(levels[0].textureQuality, 1) << "the other fields stay those of the level in its place";
}
