// Unloading over builder-written games: single-mode level loads through the
// real loading path with the player's own unload and clean-up hooks, and
// asset bundles unloaded with and without the objects read from them.

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Core/Utilities/QueltGUID.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/AssetBundle/AssetBundle.h"
#include "Runtime/Player/AssetBundle/AssetBundleFileNames.h"
#include "Runtime/Player/AssetBundle/AssetBundleManager.h"
#include "Runtime/Player/SceneManager/PlayerSceneManager.h"
#include "Runtime/Player/SceneManager/QueltScene.h"
#include "Runtime/Player/SceneManager/SceneLoadPaths.h"
#include "Runtime/Player/Unloading/PostLevelLoadCleanup.h"
#include "Runtime/Player/Unloading/UnloadAllSceneObjects.h"
#include "Runtime/Player/Unloading/UnloadAssetBundle.h"
#include "Runtime/Serialization/LoadOperationHooks.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/PreloadManager.h"
#include "Runtime/Storage/Archive/ArchiveRedirectFileSystemHandler.h"
#include "Runtime/Storage/Archive/ArchiveStorageReader.h"
#include "Runtime/Storage/Files/FileUtilities.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/GameBuilder/BundleBuilder.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"
#include "Tools/GameBuilder/MultiSceneGame.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace
{
// File-level counters, because the callbacks registered in SetUp are plain functions with no
// object to keep state in. SetUp zeroes them for each test, and a test that wants to count one
// particular load has to zero them again itself.
int gLevelLoaded = 0;
int gDidLoadScene = 0;
void OnLevelLoaded()
{
    ++gLevelLoaded;
}
void OnDidLoadScene()
{
    ++gDidLoadScene;
}

// Counts matches that do not overlap: after a hit the search resumes behind it, so "aa" in "aaaa"
// is found at 0 and 2 and gives 2. The part must not be empty, as the search would then never move
// forward.
size_t CountOccurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Each test runs against a freshly written two-scene game and a scene manager created for it. The
// tests load scenes by build index, then look objects up by instance ID to see what the load
// destroyed, since a pointer to a destroyed object must not be used.
class SceneUnloadingTest : public GameDataTest
{
protected:
    void SetUp() override
    {
        gLevelLoaded = gDidLoadScene = 0;
        GameDataTest::SetUp();
        m_InstanceIDsBeyondFiles = 4096;
        // The old scene manager goes before the game is written, and m_Manager is taken only after
        // the new one exists; taken earlier, it would point at the released manager.
        ReleasePlayerSceneManager();
        WriteGame();
        CreatePlayerSceneManager();
        m_Manager = &GetPlayerSceneManager();
        // The callback lists are global, so both registrations are undone in TearDown; left in
        // place they would go on counting during other tests.
        GlobalCallbacks::Get().levelLoaded.Register(&OnLevelLoaded);
        GlobalCallbacks::Get().didLoadScene.Register(&OnDidLoadScene);
        // The player's own hooks, whatever an earlier test left installed.
        LoadOperationHooks::SetUnloadAllSceneObjects(&UnloadAllSceneObjects);
        LoadOperationHooks::SetAfterLevelLoad(&PostLevelLoadCleanup);
    }
    void TearDown() override
    {
        GlobalCallbacks::Get().levelLoaded.Unregister(&OnLevelLoaded);
        GlobalCallbacks::Get().didLoadScene.Unregister(&OnDidLoadScene);
        // The remaining game objects are destroyed while the scene manager still exists. A new
        // manager is then created before the base TearDown, so whatever runs next finds one.
        ReleasePreloadManager();
        DestroyLiveObjectsOfClass(ClassID(GameObject));
        ReleasePlayerSceneManager();
        CreatePlayerSceneManager();
        GameDataTest::TearDown();
    }

    // "Start": roots Player (with a child Camera) and Ground, and a text
    // asset in its shared assets; "Level": roots Enemy and Tree.
    void WriteGame()
    {
        // The order of this list sets the scene indices used below and in LoadBuildScene: 0 is
        // Start, 1 is Level.
        MultiSceneGame game({"Assets/Scenes/Start.quelt", "Assets/Scenes/Level.quelt"});
        Quelt::GameObject& player = game.AddRoot(0, "Player");
        game.GetBuilder().CreateGameObject("Camera", &player);
        game.AddRoot(0, "Ground");
        // No object of either scene is made to refer to this text. That is what lets the
        // single-load test expect it to be collected as unused, so giving it a user here would
        // break that test.
        TextAsset* notes = static_cast<TextAsset*>(game.AddSharedAsset(0, ClassID(TextAsset), true));
        ASSERT_NE(notes, nullptr);
        notes->SetName("notes");
        notes->SetText("kept across levels");
        game.AddRoot(1, "Enemy");
        game.AddRoot(1, "Tree");
        QueltStr error;
        ASSERT_TRUE(game.Write(m_Folder.Path().c_str(), &error)) << error.c_str();
        const std::string managers = m_Folder / GameBuilder::kGlobalManagersFile;
        const std::string assets = m_Folder / GameBuilder::kGlobalManagersAssetsFile;
        // The mask has one bit set, so the build settings are the only manager asked for. The call
        // returns an error text, and an empty one means success.
        ASSERT_EQ(LoadGlobalManagers(managers.c_str(), assets.c_str(), 1u << ManagerContext::kBuildSettings), "");
    }

    // Resolves the scene by index alone, with an empty name, and loads it from the resulting
    // paths. The check is an EXPECT because a gtest ASSERT cannot be used in a function that
    // returns a value; callers test the returned scene for null themselves.
    QueltScene* LoadBuildScene(int index, RuntimeSceneManager::LoadingMode mode)
    {
        SceneLoadPaths paths;
        EXPECT_TRUE(ResolveSceneLoadPaths("", index, paths));
        return m_Manager->LoadScene(paths.scenePath, paths.sceneFile, paths.sharedAssetsPath, QueltGUID(),
                                    paths.buildIndex, mode);
    }

    // Walks the scene's linked list of roots until it is back at the end node. Only roots are
    // compared, so "Camera", a child of Player, is not found. The first match wins, and no match
    // gives null.
    static Quelt::GameObject* RootNamed(QueltScene& scene, const char* name)
    {
        for (SceneRootNode* n = scene.GetRoots().First(); n != scene.GetRoots().End(); n = n->next)
            if (std::string(n->owner->GetGameObject().GetName()) == name)
                return &n->owner->GetGameObject();
        return nullptr;
    }

    PlayerSceneManager* m_Manager = nullptr;
};

TEST_F(SceneUnloadingTest, SingleLoadKeepsSurvivorsAndAssetsAndDestroysScriptRootsWithTheirChildren)
{
    // Output is captured around the load alone, so the counts below belong to this one load. The
    // first load is expected to print an unload time and run both callbacks just as a later single
    // load does.
    testing::internal::CaptureStdout();
    QueltScene* start = LoadBuildScene(0, RuntimeSceneManager::kLoadFirstScene);
    std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(CountOccurrences(printed, "UnloadTime: "), 1u) << printed;
    EXPECT_EQ(gLevelLoaded, 1);
    EXPECT_EQ(gDidLoadScene, 1);

    Quelt::GameObject* player = RootNamed(*start, "Player");
    ASSERT_NE(player, nullptr);
    // Has to come before the second load: this call is the only thing that sets Player apart from
    // Ground, which is expected to be destroyed.
    ASSERT_TRUE(m_Manager->DontDestroyOnLoad(*player));
    // From here on IDs are collected instead of pointers. After the single load an ID can still be
    // looked up and gives null for a destroyed object.
    const int playerID = player->GetInstanceID();
    const int cameraID = player->QueryComponentTransform()->GetChild(0).GetGameObject().GetInstanceID();
    const int groundID = RootNamed(*start, "Ground")->GetInstanceID();
    dynamic_array<Object*> texts(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(TextAsset), texts, true);
    ASSERT_EQ(texts.size(), 1u) << "the shared assets' text was preloaded";
    const int notesID = texts[0]->GetInstanceID();
    EXPECT_TRUE(texts[0]->IsPersistent());

    // Made by a script in the old scene: a root with a child.
    Quelt::GameObject& spawned = CreateGameObject("Spawned");
    Quelt::GameObject& spawnedChild = CreateGameObject("SpawnedChild");
    // Parenting goes through the transforms and leaves Spawned as the only root of the two. The
    // child therefore tests that destroying a root takes its hierarchy along.
    spawnedChild.QueryComponentTransform()->SetParent(spawned.QueryComponentTransform());
    const int spawnedID = spawned.GetInstanceID(), spawnedChildID = spawnedChild.GetInstanceID();
    const int spawnedTransformID = spawned.QueryComponentTransform()->GetInstanceID();

    testing::internal::CaptureStdout();
    QueltScene* level = LoadBuildScene(1, RuntimeSceneManager::kLoadSingle);
    printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(CountOccurrences(printed, "UnloadTime: "), 1u) << printed;
    EXPECT_NE(printed.find(" ms\n"), std::string::npos);
    // The counters were not reset after the first load, so 2 means one call for each of the two
    // loads.
    EXPECT_EQ(gLevelLoaded, 2) << "once per load";
    EXPECT_EQ(gDidLoadScene, 2);

    EXPECT_NE(Object::IDToPointer(playerID), nullptr) << "a DontDestroyOnLoad root survives";
    EXPECT_NE(Object::IDToPointer(cameraID), nullptr) << "with its children";
    // Surviving must not leave a trace on the object: its hide flags are still 0 after the load.
    EXPECT_EQ(Object::IDToPointer(playerID)->GetHideFlags(), 0);
    EXPECT_EQ(Object::IDToPointer(groundID), nullptr);
    EXPECT_EQ(Object::IDToPointer(spawnedID), nullptr) << "a script's root goes";
    EXPECT_EQ(Object::IDToPointer(spawnedChildID), nullptr) << "with its children";
    EXPECT_EQ(Object::IDToPointer(spawnedTransformID), nullptr) << "and their components";
    // The single load's unloading of unused assets took the text nothing
    // uses; it reads again from its file.
    EXPECT_EQ(CountOccurrences(printed, " unused Assets to reduce memory usage."), 1u) << printed;
    // This check must come before the Dereference below, which reads the asset from its file again
    // and would make the ID resolve once more.
    EXPECT_EQ(Object::IDToPointer(notesID), nullptr);
    TextAsset* notes = dynamic_cast<TextAsset*>(PPtrBase::Dereference(notesID));
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->GetScript(), "kept across levels");
    EXPECT_NE(RootNamed(*level, "Enemy"), nullptr);
}

// The counterpart of the single load: the same two scenes, but the second is added to the first,
// so there is nothing to unload and no unload time to print.
TEST_F(SceneUnloadingTest, AdditiveLoadUnloadsNothingAndRunsNeitherLevelCallback)
{
    ASSERT_NE(LoadBuildScene(0, RuntimeSceneManager::kLoadFirstScene), nullptr);
    // The first load has already raised both counters to 1. Zeroing them here makes the zeros
    // expected below speak for the additive load alone.
    gLevelLoaded = gDidLoadScene = 0;
    testing::internal::CaptureStdout();
    QueltScene* level = LoadBuildScene(1, RuntimeSceneManager::kLoadAdditive);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(CountOccurrences(printed, "UnloadTime: "), 0u) << printed;
    EXPECT_EQ(gLevelLoaded, 0);
    EXPECT_EQ(gDidLoadScene, 0);
    // Start is still loaded next to Level; a single load would have replaced it.
    EXPECT_EQ(m_Manager->GetLoadedSceneCount(), 2);
}

// ---- Asset bundles ----

class BundleUnloadingTest : public GameDataTest
{
protected:
    // Writes "items.bundle": a text asset and a game object with its
    // transform, in the bundle's one serialized file.
    void WriteBundle()
    {
        GameBuilder builder;
        BundleBuilder bundle(builder, "items", "CAB-items");
        TextAsset& notes = builder.CreateObject<TextAsset>();
        notes.SetName("notes");
        notes.SetText("bundle text");
        // The numbers given to Place are the local identifiers the tests later pass to IDOf: 2 is
        // the text, 3 the game object, 4 its transform. Identifier 1 is left free for the bundle
        // object, which LoadBundle reads.
        bundle.Place(notes, 2);
        Quelt::GameObject& rock = builder.CreateGameObject("rock");
        bundle.Place(rock, 3);
        bundle.Place(rock.GetComponent<Transform>(), 4);
        // Each asset is added with the list of objects that belong to it. The text is alone in its
        // list, while the prefab also names its transform.
        bundle.AddAsset("assets/notes.txt", notes.GetInstanceID(), {notes.GetInstanceID()});
        bundle.AddAsset("assets/rock.prefab", rock.GetInstanceID(),
                        {rock.GetInstanceID(), rock.GetComponent<Transform>().GetInstanceID()});
        QueltStr error;
        ASSERT_TRUE(bundle.Write((m_Folder / "items.bundle").c_str(), {}, &error)) << error.c_str();
        // Kept for LoadBundle and IDOf, which both address the serialized file by this path.
        // WriteBundle must therefore run before either of them.
        m_FilePath = bundle.GetPlayerPath();
    }

    // As the bundle loader does: the archive mounted under "archive:/", its
    // file an external stream, the bundle object read and registered.
    AssetBundle* LoadBundle(const std::string& bundleFile)
    {
        ArchiveStorageReader* reader = QUELT_NEW(ArchiveStorageReader, kMemFile)();
        // The node list is only looked at once Open has returned 0. An archive without nodes
        // counts as a failure too, because the mount prefix below is taken from the first node.
        if (reader->Open(QueltStr(bundleFile.c_str())) != 0 || reader->GetNodes().empty())
        {
            reader->Release();
            ADD_FAILURE() << "cannot open " << bundleFile;
            return nullptr;
        }
        const QueltStr firstNode = reader->GetNodes()[0].path;
        // The prefix is set before the archive is registered, so the file system handler never
        // sees the reader without its mount point.
        reader->SetMountPrefix(GetArchiveMountPrefix(firstNode));
        GetArchiveRedirectHandler().RegisterArchive(reader);
        PersistentManager& manager = GetPlayerPersistentManager();
        // The same path is given twice, so the stream is known under the very name that IDOf uses
        // for its lookups.
        EXPECT_TRUE(manager.LoadExternalStream(m_FilePath, m_FilePath, 0, 0, -1));
        AssetBundle* bundle = dynamic_cast<AssetBundle*>(manager.ReadObject(IDOf(1)));
        if (bundle == nullptr)
        {
            ADD_FAILURE() << "no bundle object in " << m_FilePath.c_str();
            // Undoes the steps above in reverse: the archive leaves the handler before the reader
            // is released, so the handler is not left with a released reader.
            GetArchiveRedirectHandler().UnregisterArchive(reader);
            reader->Release();
            return nullptr;
        }
        // This ties the bundle to its archive. A bundle that never got one is reported by
        // UnloadAssetBundle as already unloaded, as the detached bundle in the last test shows.
        bundle->SetArchiveStorage(reader);
        GetAssetBundleManager().RegisterAssetBundle(*bundle);
        return bundle;
    }

    // The answer depends on what the persistent manager knows now. After a bundle is unloaded the
    // same local identifier gives a different ID, so tests fetch the IDs they want to check before
    // unloading.
    int IDOf(int64_t localIdentifier)
    {
        return GetPlayerPersistentManager().LookupInstanceID(m_FilePath, localIdentifier);
    }
    // As a reference resolves: what is loaded already is not read again.
    Object* Read(int instanceID)
    {
        if (Object* loaded = Object::IDToPointer(instanceID))
            return loaded;
        return GetPlayerPersistentManager().ReadObject(instanceID);
    }

    QueltStr m_FilePath;
};

TEST_F(BundleUnloadingTest, WithoutItsObjectsTheLoadedAssetsStayUsableAndTheTemporaryCopyGoes)
{
    WriteBundle();
    // Read from a temporary copy, as a downloaded bundle is.
    const std::string copy = m_Folder / "copy.bundle";
    {
        // The inner block closes both streams, so the copy is completely on disk before LoadBundle
        // opens it.
        std::ifstream in(m_Folder / "items.bundle", std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        out << in.rdbuf();
    }
    AssetBundle* bundle = LoadBundle(copy);
    ASSERT_NE(bundle, nullptr);
    // Marks the copy as temporary. This is why the unload below returns true and deletes the file;
    // the tests that leave it out expect false.
    bundle->SetTemporaryFolder(copy.c_str());
    const int bundleID = bundle->GetInstanceID();
    TextAsset* notes = dynamic_cast<TextAsset*>(Read(IDOf(2)));
    Quelt::GameObject* rock = dynamic_cast<Quelt::GameObject*>(Read(IDOf(3)));
    ASSERT_NE(notes, nullptr);
    ASSERT_NE(rock, nullptr);
    const int notesID = notes->GetInstanceID(), rockID = rock->GetInstanceID();
    const QueltStr inArchive = m_FilePath;
    // Shows that the path inside the archive resolves while it is mounted; without this the same
    // check after the unload would prove nothing.
    ASSERT_TRUE(FileExists(inArchive.c_str()));

    LogCapture log;
    // The bundle object is destroyed by this call, so the pointer must not be used afterwards; the
    // checks go through bundleID and the bundle's name.
    EXPECT_TRUE(UnloadAssetBundle(bundle, false)) << "the copy was deleted";
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_FALSE(FileExists(copy.c_str()));
    EXPECT_EQ(Object::IDToPointer(bundleID), nullptr) << "the bundle object itself goes";
    EXPECT_EQ(GetAssetBundleManager().FindBundleByName("items"), nullptr);
    EXPECT_FALSE(FileExists(inArchive.c_str())) << "the archive is no longer mounted";
    EXPECT_FALSE(GetPlayerPersistentManager().IsStreamLoaded(m_FilePath));

    // Comparing with the old pointer shows it is the same object and not one read again. It is an
    // ASSERT because the next line uses the pointer.
    ASSERT_EQ(Object::IDToPointer(notesID), notes) << "loaded objects stay";
    EXPECT_EQ(notes->GetScript(), "bundle text");
    ASSERT_EQ(Object::IDToPointer(rockID), rock);
    EXPECT_STREQ(rock->GetName(), "rock");
    EXPECT_NE(IDOf(2), notesID) << "the file no longer knows them";
}

TEST_F(BundleUnloadingTest, WithItsObjectsEverythingReadFromItIsDestroyed)
{
    WriteBundle();
    AssetBundle* bundle = LoadBundle(m_Folder / "items.bundle");
    ASSERT_NE(bundle, nullptr);
    const int bundleID = bundle->GetInstanceID();
    ASSERT_NE(Read(IDOf(2)), nullptr);
    ASSERT_NE(Read(IDOf(3)), nullptr);
    ASSERT_NE(Read(IDOf(4)), nullptr);
    // Taken while the file is still loaded, since IDOf would hand out other IDs after the unload
    // and the null checks below would pass for the wrong reason.
    const int notesID = IDOf(2), rockID = IDOf(3), transformID = IDOf(4);

    EXPECT_FALSE(UnloadAssetBundle(bundle, true)) << "no temporary copy";
    for (int id : {bundleID, notesID, rockID, transformID})
        EXPECT_EQ(Object::IDToPointer(id), nullptr) << id;
    EXPECT_FALSE(FileExists(m_FilePath.c_str()));
    // This was the only archive mounted, so the handler as a whole is expected to have left the
    // file system.
    EXPECT_FALSE(GetArchiveRedirectHandler().IsMountedInFileSystem()) << "no archive is left";
    EXPECT_EQ(GetAssetBundleManager().FindBundleByName("items"), nullptr);

    // Loaded again, the same file gives fresh objects.
    bundle = LoadBundle(m_Folder / "items.bundle");
    ASSERT_NE(bundle, nullptr);
    TextAsset* again = dynamic_cast<TextAsset*>(Read(IDOf(2)));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetScript(), "bundle text");
    // Unloads the second mount as well, so that neither the archive nor its objects are left for
    // later tests.
    EXPECT_FALSE(UnloadAssetBundle(bundle, true));
}

TEST_F(BundleUnloadingTest, UnloadingTwiceLogsTheErrorAndDoesNothingElse)
{
    WriteBundle();
    AssetBundle* bundle = LoadBundle(m_Folder / "items.bundle");
    ASSERT_NE(bundle, nullptr);
    const int bundleID = bundle->GetInstanceID();
    EXPECT_FALSE(UnloadAssetBundle(bundle, false));

    // A script's second call resolves the bundle from its instance ID.
    LogCapture log;
    // The first unload destroyed the bundle, so the lookup gives null, the cast passes null on,
    // and UnloadAssetBundle is called with a null bundle.
    EXPECT_FALSE(UnloadAssetBundle(dynamic_cast<AssetBundle*>(Object::IDToPointer(bundleID)), false));
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].type, kLogTypeError);
    EXPECT_TRUE(log.Contains("Resource file has already been unloaded."));

    // A bundle whose archive went already: the same error; it leaves the
    // bundle manager and stays otherwise untouched.
    AssetBundle* detached =
        dynamic_cast<AssetBundle*>(Object::Produce(ClassID(AssetBundle), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(detached, nullptr);
    detached->SetAssetBundleName("detached");
    // No archive was ever set on this bundle; being registered by name is its only tie to the
    // bundle manager.
    GetAssetBundleManager().RegisterAssetBundle(*detached);
    // Both calls log the same text, so without clearing the log the entry from the first call
    // would satisfy the check below.
    log.Clear();
    EXPECT_FALSE(UnloadAssetBundle(detached, true));
    EXPECT_TRUE(log.Contains("Resource file has already been unloaded."));
    EXPECT_EQ(GetAssetBundleManager().FindBundleByName("detached"), nullptr);
    EXPECT_EQ(Object::IDToPointer(detached->GetInstanceID()), detached);
    // The unload left the object alive although it was asked to destroy loaded objects too, so the
    // test has to destroy it itself.
    DestroySingleObject(detached);
}
} // namespace
