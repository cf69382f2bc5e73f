/*
 * Checks graphics settings on their way into a game, from two sides. The first test sets values on
 * an object in the builder, writes a data folder and reads the settings back through the global
 * managers. The other two go through DescribedDeferredShaders, which builds from a small JSON
 * description and inspects the settings object in memory, with no data folder written.
 */
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Player/GraphicsSettings.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/GameBuilder/GameDescription.h"
#include "Tools/GameBuilder/ScriptClassCatalog.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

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
        // Modes 0 and 2 differ from the 1 expected of the untouched deferred shading slot, so the
        // slots read back as 1, 0, 2 and a mix-up between them would show.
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
    // The mask has one bit set, for the graphics settings. An empty string means success;
    // comparing with it prints the fault when loading fails.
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

namespace
{
// The deferred paths' shaders the built game's graphics settings name (the
// first with its mode), by shader name, each placed in the game's files;
// empty where one names none.
std::vector<std::string> DescribedDeferredShaders(const TestFolder& folder, const std::string& rest, int& mode)
{
    const std::string path = folder / "game.json";
    // The rest goes between the scenes array and the closing brace, so it must be empty or begin
    // with a comma. The temporary stream closes at the end of this statement, which puts the text
    // on disk before the build reads it.
    std::ofstream(path) << R"({"scenes": [{"name": "Empty", "objects": []}])" + rest + "}";
    GameBuilder builder;
    std::unique_ptr<ScriptClassCatalog> scripts = CreateScriptClassCatalogByName("Assembly-CSharp");
    std::string error;
    // EXPECT rather than ASSERT, as ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(BuildGameFromDescription(path.c_str(), builder, *scripts, &error)) << error;
    std::vector<std::string> names;
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(GraphicsSettings), found, true);
    // Mode keeps the caller's value on this path.
    if (found.empty())
        return names;
    GraphicsSettings& settings = *static_cast<GraphicsSettings*>(found.back());
    mode = settings.GetBuiltinShaderSettings(GraphicsSettings::kDeferredShading).m_Mode;
    for (int type : {GraphicsSettings::kDeferredShading, GraphicsSettings::kDeferredReflections,
                     GraphicsSettings::kLegacyDeferredLighting})
    {
        const int id = settings.GetBuiltinShaderSettings(type).m_Shader.GetInstanceID();
        Object* shader = Object::IDToPointer(id);
        QueltStr file;
        int64_t local = 0;
        // The null test comes first, so GetName below runs only on a shader that exists.
        const bool placed = shader != nullptr && builder.FindPlacement(id, file, local);
        names.push_back(placed ? shader->GetName() : "");
    }
    return names;
}
} // namespace

// A description that names no deferred shaders still gets the team's, so a
// deferred camera draws.
TEST_F(GraphicsSettingsGameDataTest, DescribedGamesNameTheTeamsDeferredShadersByDefault)
{
    // A start value that no test expects, so the 1 below must have come from the settings.
    int mode = -1;
    EXPECT_EQ(DescribedDeferredShaders(m_Folder, "", mode),
              (std::vector<std::string>{"Hidden/Internal-DeferredShading", "Hidden/Internal-DeferredReflections",
                                        "Hidden/Internal-PrePassLighting"}));
    EXPECT_EQ(mode, 1);
}

// One the description names stays; the others still get the team's.
TEST_F(GraphicsSettingsGameDataTest, ADescribedDeferredShaderIsKept)
{
    int mode = -1;
    // Names come from the shader, not the asset, so "Own/Deferred" shows up as
    // "Hidden/Internal-PrePassLighting". In first place the default would be
    // "Hidden/Internal-DeferredShading", which is how the result tells that the described shader
    // stayed.
    EXPECT_EQ(
        DescribedDeferredShaders(
            m_Folder,
            R"(, "assets": [{"name": "Own/Deferred", "class": "Shader", "team": "Internal-PrePassLighting.shader"}],
            "settings": {"graphics": {"m_Deferred": {"m_Mode": 2, "m_Shader": {"asset": "Own/Deferred"}}}})",
            mode),
        (std::vector<std::string>{"Hidden/Internal-PrePassLighting", "Hidden/Internal-DeferredReflections",
                                  "Hidden/Internal-PrePassLighting"}));
    EXPECT_EQ(mode, 2);
}
