/*
 * Writes a TimeManager with chosen settings into a data folder, loads it back as a global manager
 * and compares the values, including those derived from the fixed step after loading.
 */
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/Remapper.h"
#include "Runtime/Storage/Async/AsyncReadManager.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"

#include <gtest/gtest.h>

namespace
{
// Adds nothing to GameDataTest; it gives these tests their own suite name.
class TimeManagerGameDataTest : public GameDataTest
{
};
} // namespace

TEST_F(TimeManagerGameDataTest, BuiltSettingsLoadBackThroughTheGlobalManagers)
{
    {
        // The block ends the builder's life before anything is loaded, so the checks below work on
        // what the files hold.
        GameBuilder builder;
        TimeManager& written = builder.CreateObject<TimeManager>();
        written.SetFixedDeltaTime(0.01f);
        written.SetMaximumDeltaTime(0.2f);
        written.SetTimeScale(0.5f);
        ASSERT_TRUE(builder.SetGlobalManager(ManagerContext::kTimeManager, written));
        builder.GetPreloadData(GameBuilder::kGlobalManagersAssetsFile);
        QueltStr error;
        ASSERT_TRUE(builder.WriteDataFolder(m_Folder.Path().c_str(), &error)) << error.c_str();
    }

    const std::string managers = m_Folder / GameBuilder::kGlobalManagersFile;
    const std::string assets = m_Folder / GameBuilder::kGlobalManagersAssetsFile;
    // The mask has one bit per manager and asks for this one alone; an empty result means success.
    ASSERT_EQ(LoadGlobalManagers(managers.c_str(), assets.c_str(), 1u << ManagerContext::kTimeManager), "");
    ASSERT_TRUE(IsManagerContextAvailable(ManagerContext::kTimeManager));

    TimeManager& loaded = GetTimeManager();
    EXPECT_GT(loaded.GetInstanceID(), 0) << "read from a file";
    // Exact comparison is meant: the floats must come back unchanged.
    EXPECT_EQ(loaded.GetFixedDeltaTime(), 0.01f);
    EXPECT_EQ(loaded.GetMaximumDeltaTime(), 0.2f);
    EXPECT_EQ(loaded.GetTimeScale(), 0.5f);
    // The awake after loading prepares the fixed track.
    EXPECT_EQ(loaded.GetFixedTrack().smoothDeltaTime, 0.01f);
    // Written as the same float division, not as 100, so that rounding agrees.
    EXPECT_EQ(loaded.GetFixedTrack().inverseDeltaTime, 1.0f / 0.01f);
}
