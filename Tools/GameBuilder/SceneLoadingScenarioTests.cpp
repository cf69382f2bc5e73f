// A builder-written game of two scenes played through the real loading path:
// the first scene, an additive load held at activation, and a single load
// that keeps the DontDestroyOnLoad objects and unloads everything else.

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/QueltGUID.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/AssetBundle/AssetBundle.h"
#include "Runtime/Player/AssetBundle/AssetBundleStreamLoadOperation.h"
#include "Runtime/Player/SceneManager/PlayerSceneManager.h"
#include "Runtime/Player/SceneManager/QueltScene.h"
#include "Runtime/Player/SceneManager/SceneLoadPaths.h"
#include "Runtime/Player/SceneManager/SceneManagerTestClasses.h"
#include "Runtime/Player/Unloading/UnloadAllSceneObjects.h"
#include "Runtime/Player/Unloading/UnloadAssetBundle.h"
#include "Runtime/Serialization/AsyncOperation.h"
#include "Runtime/Serialization/LoadOperationHooks.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/PreloadManager.h"
#include "Runtime/Serialization/Remapper.h"
#include "Runtime/Storage/Async/AsyncReadManager.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/GameBuilder/BundleBuilder.h"
#include "Tools/GameBuilder/GameBuilderStartUp.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"
#include "Tools/GameBuilder/MultiSceneGame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The journal shared by all the callbacks below. They are registered as plain function pointers
// and have no fixture to write to, so it is global; SetUp empties it, and the tests clear it again
// before each stretch they want to check.
std::vector<std::string> gEvents;

// The bootstrap scene has no name and shows up as "created", which keeps it apart from a missing
// scene, "null".
std::string Label(QueltScene* scene)
{
    if (scene == nullptr)
        return "null";
    return scene->GetName().empty() ? std::string("created") : std::string(scene->GetName().c_str());
}
std::string ActiveLabel()
{
    return Label(GetRuntimeSceneManager().GetActiveScene());
}
// Falls back to the bare number when the manager no longer knows the handle. A name in an
// "unloaded" entry therefore also shows that the record could still be looked up while the
// callback ran.
std::string HandleLabel(int handle)
{
    QueltScene* scene = GetRuntimeSceneManager().GetScene(handle);
    return scene ? Label(scene) : std::to_string(handle);
}

void OnActiveSceneChanged(QueltScene* previous, QueltScene* next)
{
    gEvents.push_back("active " + Label(previous) + "->" + Label(next));
}
void OnSceneUnloaded(const int handle)
{
    gEvents.push_back("unloaded " + HandleLabel(handle));
}
void OnUnloadSceneObjects()
{
    gEvents.push_back("scene objects unloaded");
}
// Notes the active scene as well, because the order in which a scene becomes active and awakes
// differs between the loading modes.
void OnBeforeAwake(const int handle, AwakeFromLoadQueue&, int mode)
{
    gEvents.push_back("before awake " + HandleLabel(handle) + " mode " + std::to_string(mode) + " active " +
                      ActiveLabel());
}
void OnAfterAwake(const int handle, AwakeFromLoadQueue&, int mode)
{
    gEvents.push_back("after awake " + HandleLabel(handle) + " mode " + std::to_string(mode));
}
void OnSceneLoaded()
{
    gEvents.push_back("scene loaded");
}
void OnAudio()
{
    gEvents.push_back("audio");
}
void OnResetInput()
{
    gEvents.push_back("reset input");
}
void OnAfterLevelLoad()
{
    gEvents.push_back("after level load");
}
void OnNotifyTime()
{
    gEvents.push_back("time notified");
}

// Walks the scene's list up to its end node and keeps the list's order, so the comparisons in the
// tests check the order of the roots as well as their names.
std::vector<std::string> RootNames(QueltScene& scene)
{
    std::vector<std::string> names;
    for (SceneRootNode* n = scene.GetRoots().First(); n != scene.GetRoots().End(); n = n->next)
        names.push_back(n->owner->GetGameObject().GetName());
    return names;
}

// Returns the first root of that name, or null when there is none; children are not searched.
Quelt::GameObject* RootNamed(QueltScene& scene, const char* name)
{
    for (SceneRootNode* n = scene.GetRoots().First(); n != scene.GetRoots().End(); n = n->next)
        if (std::string(n->owner->GetGameObject().GetName()) == name)
            return &n->owner->GetGameObject();
    return nullptr;
}

// Each scenario gets its game written to disk, a new scene manager, and callbacks and hooks that
// write to the journal. The tests then load scenes through the manager and compare the journal and
// the scene records with what they expect.
class SceneLoadingScenarioTest : public GameDataTest
{
protected:
    void SetUp() override
    {
        gEvents.clear();
        GameDataTest::SetUp();
        m_InstanceIDsBeyondFiles = 4096;
        // A fresh scene manager for every scenario.
        ReleasePlayerSceneManager();
        // The game is written after the old scene manager is gone and before the new one exists,
        // so the manager under test starts only when the builder's work is over.
        WriteGame();

        CreatePlayerSceneManager();
        m_Manager = &GetPlayerSceneManager();
        GlobalCallbacks& callbacks = GlobalCallbacks::Get();
        callbacks.activeSceneChanged.Register(&OnActiveSceneChanged);
        callbacks.sceneUnloaded.Register(&OnSceneUnloaded);
        callbacks.unloadSceneObjects.Register(&OnUnloadSceneObjects);
        callbacks.beforeAwakeFromLoadOfScene.Register(&OnBeforeAwake);
        callbacks.afterAwakeFromLoadOfScene.Register(&OnAfterAwake);
        callbacks.didLoadScene.Register(&OnSceneLoaded);
        // The hooks the classes installed go back in TearDown: later tests of
        // this process start from the engine's own.
        m_SavedAudio = LoadOperationHooks::GetAudioLevelChange();
        m_SavedResetInput = LoadOperationHooks::GetResetInputAxes();
        m_SavedAfterLevelLoad = LoadOperationHooks::GetAfterLevelLoad();
        m_SavedNotifyTime = LoadOperationHooks::GetNotifyLevelLoaded();
        LoadOperationHooks::SetAudioLevelChange(&OnAudio);
        LoadOperationHooks::SetResetInputAxes(&OnResetInput);
        LoadOperationHooks::SetAfterLevelLoad(&OnAfterLevelLoad);
        LoadOperationHooks::SetNotifyLevelLoaded(&OnNotifyTime);
    }

    // The callbacks and hooks are taken out before any object is destroyed, so the cleanup adds
    // nothing to the journal. Each Unregister needs the same function pointer that SetUp
    // registered.
    void TearDown() override
    {
        GlobalCallbacks& callbacks = GlobalCallbacks::Get();
        callbacks.activeSceneChanged.Unregister(&OnActiveSceneChanged);
        callbacks.sceneUnloaded.Unregister(&OnSceneUnloaded);
        callbacks.unloadSceneObjects.Unregister(&OnUnloadSceneObjects);
        callbacks.beforeAwakeFromLoadOfScene.Unregister(&OnBeforeAwake);
        callbacks.afterAwakeFromLoadOfScene.Unregister(&OnAfterAwake);
        callbacks.didLoadScene.Unregister(&OnSceneLoaded);
        LoadOperationHooks::SetAudioLevelChange(m_SavedAudio);
        LoadOperationHooks::SetResetInputAxes(m_SavedResetInput);
        LoadOperationHooks::SetAfterLevelLoad(m_SavedAfterLevelLoad);
        LoadOperationHooks::SetNotifyLevelLoaded(m_SavedNotifyTime);

        // Goes first, while the scenes and objects that a load may still refer to exist.
        ReleasePreloadManager();
        // Scene objects first (hierarchies at once), then the level managers,
        // then the records, then whatever the files gave.
        DestroyLiveObjectsOfClass(ClassID(GameObject));
        DestroyLiveObjectsOfClass(ClassIDType(104));
        ReleasePlayerSceneManager();
        CreatePlayerSceneManager();
        GameDataTest::TearDown();
    }

    // "Start" (build index 0): roots Player (with a child Camera) and Ground,
    // one RenderSettings. "Level" (1): roots Enemy and Tree and, wrongly, two
    // RenderSettings. The global managers hold the build settings' scene list.
    void WriteGame()
    {
        // The position in this list is the build index used by the calls below and by the tests.
        MultiSceneGame game({"Assets/Scenes/Start.quelt", "Assets/Scenes/Level.quelt"});
        ASSERT_NE(game.AddSceneObject(0, 104), nullptr) << "the RenderSettings stand-in is registered";
        Quelt::GameObject& player = game.AddRoot(0, "Player");
        game.GetBuilder().CreateGameObject("Camera", &player);
        game.AddRoot(0, "Ground");
        game.AddSceneObject(1, 104);
        game.AddSceneObject(1, 104);
        game.AddRoot(1, "Enemy");
        game.AddRoot(1, "Tree");
        QueltStr error;
        ASSERT_TRUE(game.Write(m_Folder.Path().c_str(), &error)) << error.c_str();

        const std::string managers = m_Folder / GameBuilder::kGlobalManagersFile;
        const std::string assets = m_Folder / GameBuilder::kGlobalManagersAssetsFile;
        // Only the build settings are loaded: their scene list is what ResolveSceneLoadPaths needs
        // to turn a name or an index into files. An assertion that fails here ends this function
        // alone, not SetUp.
        ASSERT_EQ(LoadGlobalManagers(managers.c_str(), assets.c_str(), 1u << ManagerContext::kBuildSettings), "");
    }

    // A scene is picked either by name with an index of -1 or by index with an empty name. The
    // result can be null, so the tests assert on it before use.
    QueltScene* LoadBuildScene(const char* name, int index, RuntimeSceneManager::LoadingMode mode)
    {
        SceneLoadPaths paths;
        EXPECT_TRUE(ResolveSceneLoadPaths(name, index, paths));
        return m_Manager->LoadScene(paths.scenePath, paths.sceneFile, paths.sharedAssetsPath, QueltGUID(),
                                    paths.buildIndex, mode);
    }

    // Stands in for the frame loop of a player: each turn integrates finished operations on this
    // thread, tests the condition and then sleeps, which gives the loading work time to go on. The
    // default of 1000 turns at 2 ms waits at least two seconds before it gives up with false.
    template <class Predicate> bool PumpFrames(Predicate done, int frames = 1000)
    {
        for (int frame = 0; frame < frames; ++frame)
        {
            GetPreloadManager().IntegrateFinishedOperations();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    PlayerSceneManager* m_Manager = nullptr;
    LoadOperationHooks::StepFunction* m_SavedAudio = nullptr;
    LoadOperationHooks::StepFunction* m_SavedResetInput = nullptr;
    LoadOperationHooks::StepFunction* m_SavedAfterLevelLoad = nullptr;
    LoadOperationHooks::StepFunction* m_SavedNotifyTime = nullptr;
};

TEST_F(SceneLoadingScenarioTest, FirstSceneThenHeldAdditiveLoadThenSingleLoadKeepingSurvivors)
{
    // ---- Start-up: the bootstrap scene, then build scene 0 ----
    m_Manager->PrepareNewBootstrapScene();
    // The handle is kept instead of the pointer, because the first load drops this scene and its
    // record.
    const int bootstrapHandle = m_Manager->GetActiveScene()->GetHandle();
    m_Manager->ClearDontDestroyOnLoadScene();
    // Whatever the preparation of the bootstrap scene wrote to the journal is not part of the
    // sequence checked next.
    gEvents.clear();

    QueltScene* start = LoadBuildScene("", 0, RuntimeSceneManager::kLoadFirstScene);
    ASSERT_NE(start, nullptr);
    // The whole order of a first load. The old scene is unloaded before the new one awakes, and
    // Start is already the active scene in "before awake", although the change is announced only
    // at the very end and with "null" as the previous scene.
    EXPECT_EQ(gEvents, (std::vector<std::string>{
                           "audio",
                           "unloaded created",
                           "scene objects unloaded",
                           "reset input",
                           "before awake Start mode 2 active Start",
                           "after awake Start mode 2",
                           "after level load",
                           "scene loaded",
                           "time notified",
                           "active null->Start",
                       }));
    ASSERT_EQ(m_Manager->GetSceneCount(), 1) << "the first scene's integration drops the bootstrap scene";
    EXPECT_EQ(m_Manager->GetScene(bootstrapHandle), nullptr);
    EXPECT_EQ(start->GetLoadingState(), QueltScene::kLoaded);
    EXPECT_EQ(m_Manager->GetActiveScene(), start);
    EXPECT_EQ(start->GetPath(), "Assets/Scenes/Start.quelt");
    EXPECT_EQ(start->GetSharedAssetsPath(), "sharedassets0.assets");
    EXPECT_EQ(RootNames(*start), (std::vector<std::string>{"Player", "Ground"}));
    Quelt::GameObject* player = RootNamed(*start, "Player");
    ASSERT_NE(player, nullptr);
    Transform& playerTransform = *player->QueryComponentTransform();
    ASSERT_EQ(playerTransform.GetChildrenCount(), 1);
    Transform& camera = playerTransform.GetChild(0);
    EXPECT_EQ(camera.GetScene(), start) << "a child's scene is its root's";
    // Kept as an instance ID to the end of the test: it is compared with the global manager after
    // the additive load, where it must still be current, and looked up after the single load,
    // where it must be gone.
    const int startManager = start->GetLevelManagerInstanceID(1);
    ASSERT_NE(startManager, 0);
    EXPECT_EQ(GetManagerPtrFromContext(ManagerContext::kRenderSettings), Object::IDToPointer(startManager))
        << "the file's RenderSettings, made global";

    // ---- DontDestroyOnLoad ----
    ASSERT_TRUE(m_Manager->DontDestroyOnLoad(*player));
    // The player leaves the list of its scene's roots as soon as it is marked, without waiting for
    // the next load.
    EXPECT_EQ(RootNames(*start), (std::vector<std::string>{"Ground"}));
    // IDs outlive their objects. After the single load a lookup by ID tells whether an object
    // survived, whereas a pointer to a destroyed one could not be used at all.
    const int playerID = player->GetInstanceID(), cameraID = camera.GetGameObject().GetInstanceID();
    const int groundID = RootNamed(*start, "Ground")->GetInstanceID();

    // ---- An additive load held at 0.9 while activation is off ----
    gEvents.clear();
    SceneLoadPaths paths;
    ASSERT_TRUE(ResolveSceneLoadPaths("Level", -1, paths));
    QueltScene* level = nullptr;
    AsyncOperation* operation =
        m_Manager->LoadSceneAsync(paths.scenePath, paths.sceneFile, paths.sharedAssetsPath, QueltGUID(),
                                  paths.buildIndex, RuntimeSceneManager::kLoadAdditive, false, level);
    ASSERT_NE(level, nullptr);
    // Has to be set before the first pump, as integration happens only in PumpFrames and the scene
    // would otherwise activate there.
    operation->SetAllowSceneActivation(false);
    EXPECT_EQ(level->GetLoadingState(), QueltScene::kLoading);
    EXPECT_NE(level->GetHandle(), start->GetHandle());
    LogCapture log;
    ASSERT_TRUE(PumpFrames([&] { return operation->GetProgress() >= 0.9f; }));
    // The condition is never true, so this simply runs 30 more turns, about 60 ms or longer, to
    // show that the operation stays at 0.9 and does not merely pass through it.
    PumpFrames([] { return false; }, 30);
    EXPECT_FLOAT_EQ(operation->GetProgress(), 0.9f);
    EXPECT_FALSE(operation->IsDone());
    EXPECT_EQ(level->GetLoadingState(), QueltScene::kLoading);
    // Only Start counts; a scene that is still loading has a record but is not a loaded scene.
    EXPECT_EQ(m_Manager->GetLoadedSceneCount(), 1);
    EXPECT_FALSE(m_Manager->UnloadScene(level)) << "a loading scene cannot be unloaded";
    EXPECT_TRUE(gEvents.empty());

    operation->SetAllowSceneActivation(true);
    ASSERT_TRUE(PumpFrames([&] { return operation->IsDone(); }));
    // The caller gives its hold on the operation back only after the last look at it.
    operation->Release();
    EXPECT_EQ(gEvents, (std::vector<std::string>{"before awake Level mode 1 active Start", "after awake Level mode 1"}))
        << "an additive load runs only the integration core and never changes the active scene";
    EXPECT_EQ(level->GetLoadingState(), QueltScene::kLoaded);
    EXPECT_EQ(m_Manager->GetActiveScene(), start);
    EXPECT_EQ(RootNames(*level), (std::vector<std::string>{"Enemy", "Tree"}));
    // The scene file was written with two RenderSettings, and the scene reports the surplus one
    // instead of failing to load.
    EXPECT_TRUE(log.Contains("Multiple managers are loaded of type: RenderSettings"));
    EXPECT_NE(level->GetLevelManagerInstanceID(1), 0) << "the first one is kept";
    EXPECT_EQ(GetManagerPtrFromContext(ManagerContext::kRenderSettings), Object::IDToPointer(startManager))
        << "an additive load does not make its managers current";

    // ---- Lookup of open scenes ----
    EXPECT_EQ(m_Manager->GetScene(level->GetHandle()), level);
    // Lower case "level" finds "Level", so the name is compared without regard to case.
    EXPECT_EQ(m_Manager->FindSceneByName("level"), level);
    EXPECT_EQ(m_Manager->FindSceneByName("Scenes/Start"), nullptr) << "the name is the last part only";
    EXPECT_EQ(m_Manager->FindSceneByPath("Assets/Scenes/Start.quelt"), start);
    EXPECT_EQ(m_Manager->FindSceneByBuildIndex(1), level);
    const int enemyID = RootNamed(*level, "Enemy")->GetInstanceID();
    const int levelManager = level->GetLevelManagerInstanceID(1);

    // ---- A single load keeps the survivors and unloads the rest ----
    gEvents.clear();
    // Level is open at this moment from the additive load. Loading it again as a single scene
    // makes a new record and new objects, and the earlier copy is unloaded together with Start;
    // the enemy's ID below tells the two copies apart.
    QueltScene* again = LoadBuildScene("Level", -1, RuntimeSceneManager::kLoadSingle);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(m_Manager->GetSceneCount(), 1);
    EXPECT_EQ(&m_Manager->GetSceneAt(0), again);
    // Guards the direct indexing below, which would read past the end of a shorter journal.
    ASSERT_GE(gEvents.size(), 4u);
    EXPECT_EQ(gEvents[0], "audio");
    EXPECT_EQ(gEvents[1], "unloaded Start") << "every loaded scene, in list order";
    EXPECT_EQ(gEvents[3], "scene objects unloaded");
    EXPECT_EQ(gEvents.back(), "active null->Level");

    EXPECT_NE(Object::IDToPointer(playerID), nullptr);
    EXPECT_NE(Object::IDToPointer(cameraID), nullptr) << "what a survivor references survives";
    EXPECT_EQ(Object::IDToPointer(playerID)->GetHideFlags(), 0) << "the survival mark is cleared";
    // Ground was a root of Start that was never marked, and the enemy belonged to the earlier copy
    // of Level, so both have to be gone, as have the RenderSettings of both scenes.
    EXPECT_EQ(Object::IDToPointer(groundID), nullptr);
    EXPECT_EQ(Object::IDToPointer(enemyID), nullptr);
    EXPECT_EQ(Object::IDToPointer(startManager), nullptr);
    EXPECT_EQ(Object::IDToPointer(levelManager), nullptr);
    EXPECT_EQ(GetManagerPtrFromContext(ManagerContext::kRenderSettings),
              Object::IDToPointer(again->GetLevelManagerInstanceID(1)));
    EXPECT_EQ(RootNames(*again), (std::vector<std::string>{"Enemy", "Tree"}));

    // The survivor's old scene is gone: it must say so, not name the record.
    Transform& survivor = *static_cast<Quelt::GameObject*>(Object::IDToPointer(playerID))->QueryComponentTransform();
    EXPECT_EQ(survivor.GetScene(), nullptr);
    EXPECT_EQ(m_Manager->GetSceneOfTransform(survivor), nullptr);
    // The child has no scene record of its own and must follow its root here too.
    EXPECT_EQ(survivor.GetChild(0).GetScene(), nullptr);
    ASSERT_EQ(m_Manager->GetDontDestroyOnLoadRoots().size(), 1u);
    // Re-parenting and releasing it again puts it into the active scene.
    survivor.SetParent(RootNamed(*again, "Tree")->QueryComponentTransform());
    survivor.SetParent(nullptr);
    EXPECT_EQ(survivor.GetScene(), again);
}

TEST_F(SceneLoadingScenarioTest, ScenesThatTheBuildDoesNotHaveAreRefusedWithTheirTexts)
{
    SceneLoadPaths paths;
    LogCapture log;
    // The build has the scenes 0 and 1, so 2 is the first index out of range. It is refused
    // without a log entry, while the unknown name below is refused with one.
    EXPECT_FALSE(ResolveSceneLoadPaths("", 2, paths)) << "index equal to the number of build scenes";
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_FALSE(ResolveSceneLoadPaths("Castle", -1, paths));
    EXPECT_TRUE(log.Contains("Scene 'Castle' (-1) couldn't be loaded because it has not been added to the build "
                             "settings or the AssetBundle has not been loaded.\nTo add a scene to the build settings "
                             "use the menu File->Build Settings..."));
    // Matches "Start" in spite of the lower case, and the question alone needs no loading.
    EXPECT_TRUE(CanLoadScene("start"));
    EXPECT_FALSE(CanLoadScene("Castle"));
}

TEST_F(SceneLoadingScenarioTest, UnloadingTheLastSceneIsRefusedAndAnotherSceneCanTakeOver)
{
    QueltScene* start = LoadBuildScene("", 0, RuntimeSceneManager::kLoadFirstScene);
    ASSERT_NE(start, nullptr);
    LogCapture log;
    // With a single scene open the refusal must leave it in place, as the next steps go on using
    // it.
    EXPECT_FALSE(m_Manager->UnloadScene(start));
    EXPECT_TRUE(log.Contains("Unloading the last scene Assets/Scenes/Start.quelt(build index: 0), is not supported."));

    QueltScene* level = LoadBuildScene("", 1, RuntimeSceneManager::kLoadAdditive);
    ASSERT_NE(level, nullptr);
    gEvents.clear();
    // The active scene is the one that goes, so Level has to take over first: the journal shows
    // the change of the active scene before the unloading of Start.
    EXPECT_TRUE(m_Manager->UnloadAndRemoveScene(start));
    EXPECT_EQ(m_Manager->GetActiveScene(), level);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"active Start->Level", "unloaded Start"}));
    EXPECT_EQ(m_Manager->GetSceneCount(), 1);
}
// A script may name a scene by part of its path. The record then keeps the text as it was given
// instead of the build's own spelling.
TEST_F(SceneLoadingScenarioTest, ScriptLoadByNameKeepsTheGivenNameAndUnknownNamesStartNothing)
{
    ASSERT_NE(LoadBuildScene("", 0, RuntimeSceneManager::kLoadFirstScene), nullptr);
    QueltScene* scene = nullptr;
    // The record comes back through the last argument and the operation as the result; a null
    // operation would mean that nothing was started.
    AsyncOperation* operation = m_Manager->LoadSceneForScript("scenes/level", -1, true, false, &scene);
    ASSERT_NE(operation, nullptr);
    ASSERT_TRUE(PumpFrames([&] { return operation->IsDone(); }));
    operation->Release();
    EXPECT_EQ(scene->GetName(), "scenes/level") << "the requested name, exactly as given";
    EXPECT_EQ(scene->GetBuildIndex(), 1);
    // The lookup compares with the name kept in the record, so the longer form is found here,
    // again without regard to case. A scene loaded by its index has only the last part as its name
    // and would not be found this way.
    EXPECT_EQ(m_Manager->FindSceneByName("Scenes/Level"), scene);

    LogCapture log;
    EXPECT_EQ(m_Manager->LoadSceneForScript("Castle", -1, true, false), nullptr);
    // The two are Start and the scene loaded above.
    EXPECT_EQ(m_Manager->GetSceneCount(), 2) << "no record for a scene that cannot be found";
    EXPECT_TRUE(log.Contains("Scene 'Castle' (-1)"));
}

// Follows a scene through the life of its bundle: it cannot be loaded before the bundle is there,
// loads by its short name while the bundle is loaded, and is unknown again once the bundle has
// been unloaded.
TEST_F(SceneLoadingScenarioTest, ASceneOfALoadedBundleLoadsByNameThroughTheScriptPath)
{
    // The bundle's own file carries the AssetBundle; the scene file is the
    // second node, both registered under "archive:/BuildPlayer-Castle/".
    const std::string bundlePath = m_Folder / "castle.bundle";
    {
        GameBuilder builder;
        Quelt::GameObject& knight = builder.CreateGameObject("Knight");
        builder.CreateGameObject("Sword", &knight);
        Quelt::GameObject& gate = builder.CreateGameObject("Gate");
        builder.PlaceHierarchy("BuildPlayer-Castle", knight);
        builder.PlaceHierarchy("BuildPlayer-Castle", gate);
        // A second folder for the bare scene file, which is packed into the bundle from there. The
        // test folder itself receives only the finished bundle, so the scene cannot be picked up
        // from a loose file by mistake.
        TestFolder staging;
        QueltStr error;
        ASSERT_TRUE(builder.WriteFile("BuildPlayer-Castle", staging.Path().c_str(), &error)) << error.c_str();

        BundleBuilder bundle(builder, "castle", "BuildPlayer-Castle.sharedAssets");
        bundle.GetAssetBundle().SetIsStreamedSceneAssetBundle(true);
        // The last part of this path without its extension, "Castle", is the name by which the
        // scene can be asked for. The file that holds its objects has a different name and is
        // added separately below.
        bundle.AddAsset("assets/scenes/Castle.quelt", 0, {});
        // The flag marks the node as a serialized file, which a scene has to be, as against plain
        // data carried along in the bundle.
        bundle.AddFile("BuildPlayer-Castle", (staging / "BuildPlayer-Castle").c_str(), kNodeFlagSerializedFile);
        ASSERT_TRUE(bundle.Write(bundlePath.c_str(), {}, &error)) << error.c_str();
    }
    ASSERT_NE(LoadBuildScene("", 0, RuntimeSceneManager::kLoadFirstScene), nullptr);
    // Checked before the bundle is loaded, so that the success further down can only come from the
    // bundle.
    EXPECT_FALSE(CanLoadScene("Castle"));

    AssetBundle* bundle = LoadAssetBundleFromFile(QueltStr(bundlePath.c_str()), 0);
    ASSERT_NE(bundle, nullptr);
    EXPECT_TRUE(CanLoadScene("Castle"));
    QueltScene* castle = nullptr;
    AsyncOperation* operation = m_Manager->LoadSceneForScript("Castle", -1, true, false, &castle);
    ASSERT_NE(operation, nullptr);
    ASSERT_TRUE(PumpFrames([&] { return operation->IsDone(); }));
    operation->Release();
    // Confirms that the pointer is a record the manager knows before the checks below read from
    // it.
    ASSERT_TRUE(m_Manager->IsSceneRecord(castle));
    // The path names the file inside the bundle's mounted archive, while the name stays the one
    // that was asked for.
    EXPECT_EQ(castle->GetPath(), "archive:/BuildPlayer-Castle/BuildPlayer-Castle");
    EXPECT_EQ(castle->GetName(), "Castle");
    EXPECT_EQ(RootNames(*castle), (std::vector<std::string>{"Knight", "Gate"}));
    Quelt::GameObject* knight = RootNamed(*castle, "Knight");
    ASSERT_NE(knight, nullptr);
    Transform* knightTransform = knight->QueryComponentTransform();
    ASSERT_NE(knightTransform, nullptr);
    ASSERT_EQ(knightTransform->GetChildrenCount(), 1);
    EXPECT_STREQ(knightTransform->GetChild(0).GetGameObject().GetName(), "Sword");
    EXPECT_EQ(m_Manager->FindSceneByName("castle"), castle);

    // The scene goes first and its bundle second, so no open scene is left whose file has been
    // taken away. Start is still loaded, so this is not the refused case of the last scene.
    EXPECT_TRUE(m_Manager->UnloadAndRemoveScene(castle));
    UnloadAssetBundle(bundle, true);
    EXPECT_FALSE(CanLoadScene("Castle")) << "the scene went with its bundle";
}
} // namespace
