#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Player/GraphicsSettings.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"

#include <gtest/gtest.h>

namespace
{
class GraphicsSettingsGameDataTest : public GameDataTest
{
};
} // namespace

TEST_F(GraphicsSettingsGameDataTest, BuiltSettingsLoadBackThroughTheGlobalManagers)
{
    {
        GameBuilder builder;
        GraphicsSettings& written = builder.CreateObject<GraphicsSettings>();
        written.GetBuiltinShaderSettings(GraphicsSettings::kDeferredReflections).m_Mode = 0;
        written.GetBuiltinShaderSettings(GraphicsSettings::kLegacyDeferredLighting).m_Mode = 2;
        written.GetShaderSettings().useScreenSpaceShadows = true;
        ASSERT_TRUE(builder.SetGlobalManager(ManagerContext::kGraphicsSettings, written));
        builder.GetPreloadData(GameBuilder::kGlobalManagersAssetsFile);
        QueltStr error;
        ASSERT_TRUE(builder.WriteDataFolder(m_Folder.Path().c_str(), &error)) << error.c_str();
    }

    const std::string managers = m_Folder / GameBuilder::kGlobalManagersFile;
    const std::string assets = m_Folder / GameBuilder::kGlobalManagersAssetsFile;
    ASSERT_EQ(LoadGlobalManagers(managers.c_str(), assets.c_str(), 1u << ManagerContext::kGraphicsSettings), "");
    GraphicsSettings* loaded = GetGraphicsSettingsPtr();
    ASSERT_NE(loaded, nullptr);
    EXPECT_GT(loaded->GetInstanceID(), 0) << "read from a file";
    EXPECT_EQ(loaded->GetBuiltinShaderSettings(GraphicsSettings::kDeferredShading).m_Mode, 1);
    EXPECT_EQ(loaded->GetBuiltinShaderSettings(GraphicsSettings::kDeferredReflections).m_Mode, 0);
    EXPECT_EQ(loaded->GetBuiltinShaderSettings(GraphicsSettings::kLegacyDeferredLighting).m_Mode, 2);
    EXPECT_TRUE(loaded->GetShaderSettings().useScreenSpaceShadows);
    EXPECT_TRUE(loaded->GetPreloadedShaders().empty());
}
