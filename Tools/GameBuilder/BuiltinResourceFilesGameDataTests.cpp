#include "Tools/GameBuilder/BuiltinResourceFiles.h"

#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/PreloadData.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/GameBuilder/DemoGame.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class BuiltinResourceFilesTest : public GameDataTest
{
protected:
    void TearDown() override
    {
        m_Builtins.DestroyAllResources();
        GameDataTest::TearDown();
    }
    // What the start-up does before the built-in resources are registered:
    // the lower-case name meets the manager's "Library/..." by case folding.
    void MapBuiltinFile()
    {
        GetPlayerPersistentManager().SetPathRemap("library/quelt default resources",
                                                  QueltStr((m_Folder / "Resources/quelt default resources").c_str()));
    }

    BuiltinResourceManager m_Builtins;
};
} // namespace

TEST_F(BuiltinResourceFilesTest, TheDemoGameShipsBothBuiltinFiles)
{
    QueltStr error;
    ASSERT_TRUE(WriteDemoGame(m_Folder.Path().c_str(), &error)) << error.c_str();
    for (const char* name : {"Resources/quelt default resources", "Resources/quelt_builtin_extra"})
    {
        SerializedFile* file = GetPlayerPersistentManager().GetSerializedFile(QueltStr((m_Folder / name).c_str()));
        ASSERT_NE(file, nullptr) << name;
    }
}

TEST_F(BuiltinResourceFilesTest, RowsResolveToTheBuiltinFileThroughTheStartUpRemap)
{
    const int64_t fontIdentifier = 10102; // "Arial.ttf" as a Font
    {
        GameBuilder builder;
        // Of the table's classes only the script assets, the script
        // behaviour (the GUI skin), the meshes, the textures, the materials
        // and the built-in shaders the team wrote (the sprite, halo, flare,
        // GUI texture and depth-normals combining shaders among them) are
        // part of this player yet; the extra file adds the three cubemap
        // shaders.
        const std::vector<Object*> placed = PlaceBuiltinResourceFiles(builder);
        EXPECT_EQ(placed.size(), 65u);
        int shaders = 0;
        for (const Object* object : placed)
        {
            shaders += object->GetClassID() == ClassID(Shader) ? 1 : 0;
            EXPECT_TRUE(object->GetClassID() == ClassID(MonoScript) || object->GetClassID() == ClassID(MonoBehaviour) ||
                        object->GetClassID() == ClassID(Mesh) || object->GetClassID() == ClassID(Texture2D) ||
                        object->GetClassID() == ClassID(Material) || object->GetClassID() == ClassID(Shader))
                << object->GetClassID();
        }
        EXPECT_EQ(shaders, 13);
        // An asset of another class where the font belongs, referenced from
        // the global assets' preload list.
        TextAsset& wrong = builder.CreateObject<TextAsset>();
        wrong.SetText("not a font");
        ASSERT_EQ(builder.Place("Resources/quelt default resources", wrong, fontIdentifier), fontIdentifier);
        builder.GetPreloadData(GameBuilder::kGlobalManagersAssetsFile).m_Assets.push_back(PPtr<Object>(&wrong));
        QueltStr error;
        ASSERT_TRUE(builder.WriteDataFolder(m_Folder.Path().c_str(), &error)) << error.c_str();
    }
    MapBuiltinFile();
    m_Builtins.RegisterDefaultResources();
    const int font = m_Builtins.GetResourceInstanceID(128, "Arial.ttf");
    ASSERT_NE(font, 0);
    EXPECT_EQ(Object::IDToPointer(font), nullptr) << "registration loads nothing";

    // Other files store the built-in file under the player's own path name,
    // so their references meet the rows' instance IDs.
    const QueltStr assets((m_Folder / GameBuilder::kGlobalManagersAssetsFile).c_str());
    SerializedFile* file = GetPlayerPersistentManager().GetSerializedFile(assets);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->GetExternals().size(), 1u);
    EXPECT_EQ(file->GetExternals()[0].pathName, "library/quelt default resources");
    Object* preload = PPtrBase::Dereference(GetPlayerPersistentManager().LookupInstanceID(assets, 1));
    ASSERT_NE(preload, nullptr);
    ASSERT_EQ(static_cast<PreloadData*>(preload)->m_Assets.size(), 1u);
    EXPECT_EQ(static_cast<PreloadData*>(preload)->m_Assets[0].GetInstanceID(), font);

    // The request loads the object from the data folder's file and refuses it
    // for its class.
    LogCapture log;
    EXPECT_EQ(m_Builtins.GetResource(128, "Arial.ttf"), nullptr);
    EXPECT_TRUE(log.Contains("The resource Arial.ttf could not be loaded from the resource file!"));
    Object* loaded = Object::IDToPointer(font);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(int(loaded->GetClassID()), int(ClassID(TextAsset)));
    EXPECT_EQ(static_cast<TextAsset*>(loaded)->GetScript(), "not a font");
}

TEST_F(BuiltinResourceFilesTest, ShadersAskedForByNameAreNamedAndPlacedWhereTheirFileBelongs)
{
    GameBuilder builder;
    const std::vector<Object*> placed = PlaceBuiltinResourceFiles(builder);
    const struct
    {
        const char* name;
        const char* file;
        int64_t localIdentifier; // 0: any
    } expected[] = {
        {"Hidden/Camera-DepthNormalTexture", BuiltinResourceManager::kDefaultResourcesFile, 62},
        {"Hidden/Internal-CombineDepthNormals", BuiltinResourceManager::kDefaultResourcesFile, 65},
        {"Hidden/CubeBlend", BuiltinResourceManager::kExtraResourcesFile, 0},
        {"Hidden/CubeCopy", BuiltinResourceManager::kExtraResourcesFile, 0},
        {"Hidden/CubeBlur", BuiltinResourceManager::kExtraResourcesFile, 0},
    };
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.name);
        const Shader* found = nullptr;
        for (const Object* object : placed)
            if (const Shader* shader = dynamic_cast<const Shader*>(object))
                if (shader->GetDefinedName() == e.name)
                    found = shader;
        ASSERT_NE(found, nullptr);
        QueltStr file;
        int64_t localIdentifier = 0;
        ASSERT_TRUE(builder.FindPlacement(found->GetInstanceID(), file, localIdentifier));
        EXPECT_EQ(file, e.file);
        if (e.localIdentifier != 0)
        {
            EXPECT_EQ(localIdentifier, e.localIdentifier);
        }
    }
}
