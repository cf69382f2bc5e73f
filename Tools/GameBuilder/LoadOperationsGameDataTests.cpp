/*
 * Additive scene loads are run against a small data folder written to disk by the builder, and
 * judged by which streams stay open and how many objects the load adds. WriteScene must come
 * before LoadAdditive, because the load reads the files it leaves in the folder. The cases differ
 * in how the scene is named: a file in the folder, a name with no file, and a stream registered
 * beforehand.
 */
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Serialization/LoadOperations.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/PreloadData.h"
#include "Runtime/Serialization/PreloadManager.h"
#include "Runtime/Serialization/Remapper.h"
#include "Runtime/Storage/Async/AsyncReadManager.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameBuilderStartUp.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace
{
// Answers the scene facts a scene load reads; everything else as the base.
class SharedAssetsSceneManager : public RuntimeSceneManager
{
public:
    // The scene argument is ignored, so "level7" and the archive path lead to the same shared
    // assets file as "level0".
    QueltStr GetSceneSharedAssetsPath(const QueltScene&) const override { return "sharedassets0.assets"; }
    int GetSceneBuildIndex(const QueltScene&) const override { return 0; }
};

class LoadOperationsGameDataTest : public SceneLoadTest<SharedAssetsSceneManager>
{
protected:
    void SetUp() override
    {
        SceneLoadTest::SetUp();
        m_InstanceIDsBeyondFiles = 4096;
    }

    // "level0" holds one game object with its transform; the shared assets
    // file holds its PreloadData (1) listing a second PreloadData (2).
    void WriteScene()
    {
        GameBuilder builder;
        Quelt::GameObject& root = builder.CreateGameObject("Root");
        builder.PlaceHierarchy(GameBuilder::SceneFileName(0).c_str(), root);
        PreloadData& preload = builder.GetPreloadData(GameBuilder::SharedAssetsFileName(0).c_str());
        PreloadData& asset = builder.CreateObject<PreloadData>();
        // The file's own PreloadData was made first and holds identifier 1, so this one must get
        // 2; the first test looks it up by that number.
        ASSERT_EQ(builder.Place(GameBuilder::SharedAssetsFileName(0).c_str(), asset), 2);
        preload.m_Assets.push_back(PPtr<Object>(&asset));
        QueltStr error;
        ASSERT_TRUE(builder.WriteDataFolder(m_Folder.Path().c_str(), &error)) << error.c_str();
    }
};

TEST_F(LoadOperationsGameDataTest, SceneFromTheDataFolderIsLoadedAndBothFilesAreClosed)
{
    WriteScene();
    // Counted after WriteScene, so objects the builder may have left in memory do not enter the
    // difference.
    const int loadedBefore = Object::GetLoadedObjectCount();
    ASSERT_TRUE(LoadAdditive("level0"));

    PersistentManager& manager = GetPlayerPersistentManager();
    EXPECT_FALSE(manager.IsStreamLoaded("level0"));
    EXPECT_FALSE(manager.IsStreamLoaded("sharedassets0.assets"));
    // The preload list's asset and the rest of the shared assets were read.
    Object* asset = Object::IDToPointer(manager.LookupInstanceID("sharedassets0.assets", 2));
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->GetClassID(), ClassID(PreloadData));
    // Two PreloadData objects, the game object and its transform.
    EXPECT_EQ(Object::GetLoadedObjectCount() - loadedBefore, 4);
}

TEST_F(LoadOperationsGameDataTest, MissingSceneFileStillCompletesWithoutSceneObjects)
{
    WriteScene();
    const int loadedBefore = Object::GetLoadedObjectCount();
    // WriteScene makes no "level7", yet the load has to report success and still bring in the
    // shared assets.
    ASSERT_TRUE(LoadAdditive("level7"));
    // Only the shared assets' two objects.
    EXPECT_EQ(Object::GetLoadedObjectCount() - loadedBefore, 2);
}

TEST_F(LoadOperationsGameDataTest, SceneInAnExternalStreamKeepsItOpen)
{
    WriteScene();
    const std::string file = m_Folder / "level0";
    const int64_t size = int64_t(std::filesystem::file_size(file));
    PersistentManager& manager = GetPlayerPersistentManager();
    ASSERT_TRUE(manager.LoadExternalStream("archive:/scenebundle/level0", file.c_str(), 0, 0, size));
    ASSERT_TRUE(LoadAdditive("archive:/scenebundle/level0"));
    // The test opened this stream itself before the load, so the load must leave it open, while
    // the shared assets file, which the test never opened, must be closed again.
    EXPECT_TRUE(manager.IsStreamLoaded("archive:/scenebundle/level0"));
    EXPECT_FALSE(manager.IsStreamLoaded("sharedassets0.assets"));
}
} // namespace
