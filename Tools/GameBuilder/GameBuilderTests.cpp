/*
 * Tests the builder from placing objects to writing files, against real engine objects and
 * temporary folders. The first tests build objects in memory and ask where they were placed; the
 * later ones write to disk and check both the refusal and its error text. Each test makes its own
 * state, and the tests share only the engine, started once for the suite.
 */
#include "Tools/GameBuilder/GameBuilder.h"

#include "Runtime/Mono/MonoManagerAssemblyNames.h"
#include "Runtime/Objects/Behaviours/TagManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/PreloadData.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tools/GameBuilder/DemoGame.h"
#include "Tools/GameBuilder/GameBuilderStartUp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace
{
class GameBuilderTest : public ::testing::Test
{
protected:
    // Runs before the suite's first test, since the tests create engine objects from their first
    // lines on. The start-up does its work once per process, so other suites may call it as well.
    static void SetUpTestSuite() { StartEngineForGameBuilder(); }
};

TEST_F(GameBuilderTest, TheScriptingManagerListsTheEngineAssembly)
{
    GameBuilder builder;
    std::vector<Object*> managers = builder.CreateGlobalManagers();
    // The list is indexed by slot and holds null where this player lacks the class, hence the
    // ASSERT before the pointer is used.
    Object* manager = managers[ManagerContext::kMonoManager];
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(int(manager->GetClassID()), 116);
    EXPECT_EQ(GetScriptingManagerAssemblyNames(*manager), (std::vector<QueltStr>{"QueltEngine.dll", ""}));
}

TEST_F(GameBuilderTest, PlacesInOrderAndKeepsSlotsAndPreloadDataAtTheirIdentifiers)
{
    GameBuilder builder;
    Quelt::GameObject& root = builder.CreateGameObject("Root");
    Quelt::GameObject& child = builder.CreateGameObject("Child", &root);
    builder.PlaceHierarchy("level0", root);
    QueltStr file;
    int64_t id = 0;
    // Pre-order: game object, its components, then the children.
    const struct
    {
        Object* object;
        // The expected identifiers follow from pre-order: Root 1, its Transform 2, Child 3, its
        // Transform 4.
        int64_t id;
    } expected[] = {{&root, 1}, {root.QueryComponentTransform(), 2}, {&child, 3}, {child.QueryComponentTransform(), 4}};
    for (const auto& e : expected)
    {
        ASSERT_TRUE(builder.FindPlacement(e.object->GetInstanceID(), file, id));
        EXPECT_EQ(file, "level0");
        EXPECT_EQ(id, e.id);
    }
    // An object is placed once; an identifier is taken once.
    EXPECT_EQ(builder.Place("level0", root), 0);
    PreloadData& other = builder.CreateObject<PreloadData>();
    // Identifier 3 belongs to Child. The refusal must leave `other` unplaced, or the next call
    // could not place it at 5, the first free identifier after the hierarchy's four.
    EXPECT_EQ(builder.Place("level0", other, 3), 0);
    EXPECT_EQ(builder.Place("level0", other), 5);

    TagManager& tags = builder.CreateObject<TagManager>();
    ASSERT_TRUE(builder.SetGlobalManager(ManagerContext::kTagManager, tags));
    ASSERT_TRUE(builder.FindPlacement(tags.GetInstanceID(), file, id));
    EXPECT_EQ(file, "globalgamemanagers");
    EXPECT_EQ(id, ManagerContext::kTagManager + 1);
    // Slots count from 0, so kGlobalManagerCount is one past the last.
    EXPECT_FALSE(builder.SetGlobalManager(ManagerContext::kGlobalManagerCount, other));

    PreloadData& preload = builder.GetPreloadData("sharedassets0.assets");
    // Compares addresses: the second call must return the same object, not another PreloadData.
    EXPECT_EQ(&builder.GetPreloadData("sharedassets0.assets"), &preload);
    ASSERT_TRUE(builder.FindPlacement(preload.GetInstanceID(), file, id));
    EXPECT_EQ(id, 1);
    EXPECT_EQ(GameBuilder::SceneFileName(2), "level2");
    EXPECT_EQ(GameBuilder::SharedAssetsFileName(0), "sharedassets0.assets");
}

TEST_F(GameBuilderTest, WritingFailsForAnUnknownFileAndADestroyedObject)
{
    TestFolder folder;
    GameBuilder builder;
    QueltStr error;
    EXPECT_FALSE(builder.WriteFile("nothing", folder.Path().c_str(), &error));
    EXPECT_NE(error.find("nothing"), QueltStr::npos);

    // Made directly, not through CreateObject, so the builder does not own it and the test may
    // destroy it. The builder remembers a placed object by instance ID, which is how the write can
    // notice that it is gone.
    Object* object = Object::Produce(ClassID(PreloadData), 0, kMemBaseObject, kCreateObjectDefault);
    builder.Place("gone.assets", *object);
    DestroySingleObject(object);
    EXPECT_FALSE(builder.WriteDataFolder(folder.Path().c_str(), &error));
    EXPECT_NE(error.find("no longer exists"), QueltStr::npos);
}

// The demo's files replace older files in the folder, but never the target of
// a link planted there, dangling or not.
TEST_F(GameBuilderTest, DemoWritesNothingThroughALinkInTheDataFolder)
{
    TestFolder folder;
    const std::string data = folder / "Game_Data";
    QueltStr error;
    ASSERT_TRUE(WriteDemoGame(data.c_str(), &error)) << error.c_str();
    ASSERT_TRUE(WriteDemoGame(data.c_str(), &error)) << error.c_str(); // over its own files

    const std::string outside = folder / "victim";
    TestFolder::WriteText(outside, "precious");
    // One round for each kind of link: level0 points at an existing file outside the folder,
    // globalgamemanagers at a path where nothing exists. Following the first would overwrite a
    // file, following the second would create one.
    for (const char* planted : {"level0", "globalgamemanagers"})
    {
        SCOPED_TRACE(planted);
        const std::string link = data + "/" + planted;
        const std::string target = planted == std::string("level0") ? outside : folder / "created";
        // Clears the file the earlier writes left, because symlink() fails when the name is taken.
        std::filesystem::remove(link);
        ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
        EXPECT_FALSE(WriteDemoGame(data.c_str(), &error));
        EXPECT_NE(error.find("meets a symbolic link"), QueltStr::npos) << error.c_str();
        // The link must still be there with its old target, which shows it was refused and not
        // replaced.
        EXPECT_EQ(std::filesystem::read_symlink(link), target);
        // Removes the link itself, never its target, so the next round meets only its own link.
        std::filesystem::remove(link);
    }
    EXPECT_EQ(TestFolder::ReadText(outside), "precious");
    EXPECT_FALSE(TestFolder::Present(folder / "created"));
}
} // namespace
