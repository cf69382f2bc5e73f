#include "Tools/GameBuilder/BuiltinResourceFiles.h"

#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/PreloadData.h"
#include "Runtime/Serialization/SerializedFile.h"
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
    const int64_t softIdentifier = 105; // "Internal-Halo.shader", a class this player lacks yet
    {
        GameBuilder builder;
        // Of the table's classes only the script assets, the script
        // behaviour (the GUI skin), the meshes and the textures are part of
        // this player yet.
        const std::vector<Object*> placed = PlaceBuiltinResourceFiles(builder);
        EXPECT_EQ(placed.size(), 50u);
        for (const Object* object : placed)
            EXPECT_TRUE(object->GetClassID() == ClassID(MonoScript) || object->GetClassID() == ClassID(MonoBehaviour) ||
                        object->GetClassID() == ClassID(Mesh) || object->IsDerivedFrom(ClassID(Texture)))
                << object->GetClassID();
        // An asset of another class where the texture belongs, referenced from
        // the global assets' preload list.
        TextAsset& wrong = builder.CreateObject<TextAsset>();
        wrong.SetText("not a texture");
        ASSERT_EQ(builder.Place("Resources/quelt default resources", wrong, softIdentifier), softIdentifier);
        builder.GetPreloadData(GameBuilder::kGlobalManagersAssetsFile).m_Assets.push_back(PPtr<Object>(&wrong));
        QueltStr error;
        ASSERT_TRUE(builder.WriteDataFolder(m_Folder.Path().c_str(), &error)) << error.c_str();
    }
    MapBuiltinFile();
    m_Builtins.RegisterDefaultResources();
    const int soft = m_Builtins.GetResourceInstanceID(48, "Internal-Halo.shader");
    ASSERT_NE(soft, 0);
    EXPECT_EQ(Object::IDToPointer(soft), nullptr) << "registration loads nothing";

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
    EXPECT_EQ(static_cast<PreloadData*>(preload)->m_Assets[0].GetInstanceID(), soft);

    // The request loads the object from the data folder's file and refuses it
    // for its class.
    LogCapture log;
    EXPECT_EQ(m_Builtins.GetResource(48, "Internal-Halo.shader"), nullptr);
    EXPECT_TRUE(log.Contains("The resource Internal-Halo.shader could not be loaded from the resource file!"));
    Object* loaded = Object::IDToPointer(soft);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(int(loaded->GetClassID()), int(ClassID(TextAsset)));
    EXPECT_EQ(static_cast<TextAsset*>(loaded)->GetScript(), "not a texture");
}
