/*
 * Drives PlayerSceneManager through a subclass that can insert scene records in a chosen state, so
 * the tests need no scene files. The fixture installs a new manager before each test as both the
 * runtime scene manager and the scene-root service, and puts the earlier ones back afterwards.
 * Callbacks registered with GlobalCallbacks append text to gEvents, which lets a test compare the
 * order of announcements. Destroyed objects are checked by instance ID, because their pointers can
 * no longer be used. A derived fixture adds build settings for the name and index lookups, while
 * the last two tests look at the process-wide instances made at start-up.
 */
#include "Runtime/Player/SceneManager/PlayerSceneManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/QueltGUID.h"
#include "Runtime/Core/Utilities/Rand.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/SceneManager/QueltScene.h"
#include "Runtime/Player/SceneManager/SceneLoadPaths.h"
#include "Runtime/Player/SceneManager/SceneManagerTestClasses.h"
#include "Runtime/Player/SceneManager/ScriptingRand.h"
#include "Runtime/Player/Unloading/UnloadAllSceneObjects.h"
#include "Runtime/Serialization/LoadOperationHooks.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <set>
#include <string>
#include <vector>

namespace
{
// Global because the registered callbacks are plain functions without a context argument. SetUp
// empties it, and a test whose preparation already causes events clears it again before the call
// it examines.
std::vector<std::string> gEvents;

// Records and lets a test put records in any state without loading files.
class TestablePlayerSceneManager : public PlayerSceneManager
{
public:
    QueltScene* AddRecord(const char* path, int buildIndex, QueltScene::LoadingState state)
    {
        // Allocated under the scene manager's memory label because the manager, not the test,
        // frees the record.
        QueltScene* scene = QUELT_NEW(QueltScene, kMemSceneManager)(path, "", QueltGUID(), buildIndex);
        scene->SetLoadingState(state);
        // Goes straight into the list: nothing is activated or announced. A test that needs level
        // managers on such a record calls ExtractLevelManagers itself.
        m_Scenes.push_back(scene);
        return scene;
    }
    // Reads the member directly. GetActiveScene() may answer with the integrating scene when no
    // scene is active, so it can't prove that the member is null.
    QueltScene* RawActiveScene() const { return m_ActiveScene; }
};

// Scenes from CreateScene() have an empty name and show up as "created", so activating a bootstrap
// scene logs "active null->created".
std::string SceneLabel(QueltScene* scene)
{
    return scene ? (scene->GetName().empty() ? std::string("created") : std::string(scene->GetName().c_str()))
                 : std::string("null");
}
void OnActiveSceneChanged(QueltScene* previous, QueltScene* next)
{
    gEvents.push_back("active " + SceneLabel(previous) + "->" + SceneLabel(next));
}
void OnSceneUnloaded(const int handle)
{
    gEvents.push_back("unloaded " + std::to_string(handle));
}
// An instance ID rather than a pointer, so the probe can still ask about the object after it was
// destroyed.
int gProbeRoot = 0;
void ProbeRootOnSwitch(QueltScene*, QueltScene*)
{
    // The lookup gives null once the object is gone, so the text records on which side of the
    // destruction the switch was announced.
    gEvents.push_back(Object::IDToPointer(gProbeRoot) ? "switch before destroy" : "switch after destroy");
}
void OnUnloadSceneObjects()
{
    gEvents.push_back("after unload");
}

class PlayerSceneManagerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Runs once per test suite. The derived fixture inherits it, so these calls are repeated
        // in one process and have to bear that.
        EnsureObjectModelForTests();
        Quelt::GameObject::InitializeClass();
        RectTransform::InitializeClass();
        InitializeManagerContext();
    }

    void SetUp() override
    {
        gEvents.clear();
        // Saved before the new manager is installed. The start-up instance test expects the
        // original manager and root service to be in place again after the fixture tests.
        m_PreviousManager = GetRuntimeSceneManagerPtr();
        m_PreviousRoots = GetISceneRoots();
        m_Manager = new TestablePlayerSceneManager();
        SetRuntimeSceneManager(m_Manager);
        // Transforms reach the manager through this service and not through the pointer set above.
        // Without it, new roots would be placed by the previous manager.
        SetISceneRoots(&m_Manager->GetSceneRootsService());
        GlobalCallbacks::Get().activeSceneChanged.Register(&OnActiveSceneChanged);
        GlobalCallbacks::Get().sceneUnloaded.Register(&OnSceneUnloaded);
        GlobalCallbacks::Get().unloadSceneObjects.Register(&OnUnloadSceneObjects);
        // Activating a scene can replace this context slot with the scene's own render settings,
        // so the old value is kept for TearDown.
        m_PreviousRenderSettings = GetManagerPtrFromContext(ManagerContext::kRenderSettings);
    }

    void TearDown() override
    {
        // Unregistered before the clean-up, so that it logs no events and the next SetUp does not
        // register the same functions twice.
        GlobalCallbacks::Get().activeSceneChanged.Unregister(&OnActiveSceneChanged);
        GlobalCallbacks::Get().sceneUnloaded.Unregister(&OnSceneUnloaded);
        GlobalCallbacks::Get().unloadSceneObjects.Unregister(&OnUnloadSceneObjects);
        // A test may have destroyed some of these objects already, directly or through a parent or
        // scene. Their IDs then resolve to null, and the destroy call has to accept that.
        for (int id : m_Objects)
            DestroyObjectHighLevel(Object::IDToPointer(id));
        // The level managers of the records that are still open.
        for (int i = 0; i < m_Manager->GetSceneCount(); ++i)
            for (int k = 0; k < QueltScene::kLevelManagerCount; ++k)
                DestroyObjectHighLevel(Object::IDToPointer(m_Manager->GetSceneAt(i).GetLevelManagerInstanceID(k)));
        // Comes after the objects are destroyed: their transforms may still be linked into root
        // lists that live in the records freed here.
        delete m_Manager;
        SetRuntimeSceneManager(m_PreviousManager);
        SetISceneRoots(m_PreviousRoots);
        // The slot may still name a level manager that was destroyed above, so the saved object
        // goes back in.
        SetManagerInContext(ManagerContext::kRenderSettings, m_PreviousRenderSettings);
    }

    // A root game object in the active scene (or none when there is none).
    Quelt::GameObject& MakeObject(const char* name)
    {
        // Stores the ID only, which leaves the test free to destroy the object itself before
        // TearDown.
        Quelt::GameObject& go = CreateGameObject(name);
        m_Objects.push_back(go.GetInstanceID());
        return go;
    }
    Quelt::GameObject& MakeRootIn(QueltScene& scene, const char* name)
    {
        Quelt::GameObject& go = MakeObject(name);
        Transform& t = go.GetComponent<Transform>();
        // A new object may already be linked into the active scene's roots. The root node sits in
        // one list at a time, so it has to leave that list before it is added to another.
        Transform::UnlinkFromSceneRoots(t);
        scene.AddRootTransform(t);
        return go;
    }
    static std::vector<std::string> RootNames(QueltScene& scene)
    {
        std::vector<std::string> names;
        // Walks the linked root nodes up to the end marker. The names come out in list order, so a
        // test can check the order of roots and not just their presence.
        for (SceneRootNode* n = scene.GetRoots().First(); n != scene.GetRoots().End(); n = n->next)
            names.push_back(n->owner->GetGameObject().GetName());
        return names;
    }

    // Owned by the fixture and made anew for each test, so records and active scene don't carry
    // over.
    TestablePlayerSceneManager* m_Manager = nullptr;
    RuntimeSceneManager* m_PreviousManager = nullptr;
    ISceneRoots* m_PreviousRoots = nullptr;
    Object* m_PreviousRenderSettings = nullptr;
    // Instance IDs of objects for TearDown to destroy; entries may name objects that are already
    // dead.
    std::vector<int> m_Objects;
};

// ---- Records, handles and lookup ----

TEST_F(PlayerSceneManagerTest, RecordTakesItsNameFromThePathAndAHandleFromTheInstanceIDCounter)
{
    QueltScene* a = m_Manager->AddRecord("Assets/Scenes/Level.quelt", 3, QueltScene::kNotLoaded);
    // Taken between the two records to show the shared counter, which goes down by 2 per draw: if
    // a has handle -10, this is -12 and b gets -14.
    const int id = TakeNextNegativeInstanceID();
    QueltScene* b = m_Manager->AddRecord("plain", -1, QueltScene::kNotLoaded);
    EXPECT_EQ(a->GetName(), "Level");
    EXPECT_EQ(b->GetName(), "plain");
    // The name starts after the last slash and ends before the last dot: "c.d.e" becomes "c.d",
    // and the dot in the folder "a.b" plays no part.
    EXPECT_EQ(QueltScene::NameFromPath("a.b/c.d.e"), "c.d");
    EXPECT_LT(a->GetHandle(), 0);
    EXPECT_EQ(a->GetHandle() % 2, 0);
    EXPECT_EQ(id, a->GetHandle() - 2) << "handles and instance IDs share one counter";
    EXPECT_EQ(b->GetHandle(), id - 2);
    EXPECT_EQ(m_Manager->GetScene(b->GetHandle()), b);
    // An ID drawn from the same counter but not given to a scene finds nothing, and neither does
    // zero.
    EXPECT_EQ(m_Manager->GetScene(id), nullptr);
    EXPECT_EQ(m_Manager->GetScene(0), nullptr);

    dynamic_array<int> handles(kMemTempAlloc);
    handles.push_back(b->GetHandle());
    handles.push_back(12345);
    handles.push_back(a->GetHandle());
    dynamic_array<QueltScene*> out(kMemTempAlloc);
    // An entry put in beforehand proves that GetScenes appends: one old entry plus two known
    // handles makes 3, with 12345 adding nothing. The results follow the order of the handles, b
    // before a.
    out.push_back(nullptr);
    m_Manager->GetScenes(handles, out);
    ASSERT_EQ(out.size(), 3u) << "appended, unknown skipped";
    EXPECT_EQ(out[1], b);
    EXPECT_EQ(out[2], a);
}

TEST_F(PlayerSceneManagerTest, FindSceneByNameComparesLastPartsOrWholeNamesIgnoringCase)
{
    QueltScene* level = m_Manager->AddRecord("Assets/Level.quelt", 0, QueltScene::kLoaded);
    level->SetName("Scenes/Level");
    QueltScene* other = m_Manager->AddRecord("Assets/Menu.quelt", 1, QueltScene::kLoaded);

    // "Level" has no slash and is compared with the last part of "Scenes/Level". "Other/Level" has
    // one, so the whole name must match and fails. "Scenes" is not the last part, and "Lev" shows
    // that a prefix is not enough.
    struct Case
    {
        const char* query;
        QueltScene* expected;
    } cases[] = {
        {"Level", level}, {"level", level},    {"scenes/level", level}, {"Other/Level", nullptr},
        {"Menu", other},  {"Scenes", nullptr}, {"Lev", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_Manager->FindSceneByName(c.query), c.expected) << c.query;

    EXPECT_EQ(m_Manager->FindSceneByPath("Assets/Menu.quelt"), other);
    EXPECT_EQ(m_Manager->FindSceneByPath("assets/menu.quelt"), nullptr) << "paths are case-sensitive";
    EXPECT_EQ(m_Manager->FindSceneByBuildIndex(1), other);
    EXPECT_EQ(m_Manager->FindSceneByBuildIndex(2), nullptr);
}

TEST_F(PlayerSceneManagerTest, LoadedScenesAndCountsFollowTheStates)
{
    QueltScene* unloaded = m_Manager->AddRecord("a", -1, QueltScene::kNotLoaded);
    QueltScene* loading = m_Manager->AddRecord("b", -1, QueltScene::kLoading);
    QueltScene* loaded = m_Manager->AddRecord("c", -1, QueltScene::kLoaded);
    EXPECT_EQ(m_Manager->GetSceneCount(), 3);
    // The two queries differ on purpose: the count takes only kLoaded and gives 1, while
    // GetLoadedScenes below also returns the loading scene and gives 2. Don't use one to size the
    // other.
    EXPECT_EQ(m_Manager->GetLoadedSceneCount(), 1);
    dynamic_array<QueltScene*> out(kMemTempAlloc);
    m_Manager->GetLoadedScenes(out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], loading);
    EXPECT_EQ(out[1], loaded);
    (void)unloaded;
}

// ---- Creation, activation and integration ----

TEST_F(PlayerSceneManagerTest, CreatedSceneIsLoadedWithAFreshManagerNamedAfterItsClassAndStaysInactive)
{
    QueltScene* scene = m_Manager->CreateScene();
    EXPECT_EQ(scene->GetLoadingState(), QueltScene::kLoaded);
    EXPECT_EQ(scene->GetBuildIndex(), -1);
    EXPECT_TRUE(scene->GetPath().empty());
    EXPECT_TRUE(scene->GetSharedAssetsPath().empty());
    // Checked on the raw member: creating a scene, even the first one, doesn't activate it.
    EXPECT_EQ(m_Manager->RawActiveScene(), nullptr);
    Object* sceneSettings = Object::IDToPointer(scene->GetLevelManagerInstanceID(0));
    ASSERT_NE(sceneSettings, nullptr);
    // Level manager slots have a fixed order: slot 0 holds the object of class 29 and slot 1 the
    // RenderSettings of class 104. Other tests rely on slot 1 for that reason.
    EXPECT_EQ(int(sceneSettings->GetClassID()), 29);
    Object* renderSettings = Object::IDToPointer(scene->GetLevelManagerInstanceID(1));
    ASSERT_NE(renderSettings, nullptr);
    EXPECT_EQ(int(renderSettings->GetClassID()), 104);
    EXPECT_STREQ(renderSettings->GetName(), "RenderSettings");

    // Each created scene gets its own level managers, so unloading one scene can't take away the
    // settings of another.
    QueltScene* second = m_Manager->CreateScene();
    EXPECT_NE(second->GetLevelManagerInstanceID(1), scene->GetLevelManagerInstanceID(1));
    EXPECT_TRUE(m_Manager->IsLevelManagerOwnedByScene(static_cast<GameManager*>(renderSettings)));
}

TEST_F(PlayerSceneManagerTest, BootstrapSceneBecomesActiveAndItsManagersGlobal)
{
    m_Manager->PrepareNewBootstrapScene();
    QueltScene* scene = m_Manager->GetActiveScene();
    ASSERT_NE(scene, nullptr);
    // Activation also publishes the scene's level managers: the context slot now holds the very
    // object whose ID is recorded in slot 1.
    EXPECT_EQ(GetManagerPtrFromContext(ManagerContext::kRenderSettings),
              Object::IDToPointer(scene->GetLevelManagerInstanceID(1)));
    EXPECT_EQ(gEvents, std::vector<std::string>{"active null->created"});

    // New parentless objects join the active scene.
    Quelt::GameObject& go = MakeObject("Early");
    Transform& t = go.GetComponent<Transform>();
    // Awakening places a parentless transform through the scene-root service. The root count of 1
    // below shows that it ends up linked once.
    t.AwakeFromLoad(kAwakeDefault);
    EXPECT_EQ(t.GetScene(), scene);
    EXPECT_EQ(scene->GetRootCount(), 1);
}

TEST_F(PlayerSceneManagerTest, SetActiveSceneRefusesUnloadedAndAlreadyActiveScenes)
{
    QueltScene* a = m_Manager->AddRecord("A", -1, QueltScene::kLoaded);
    QueltScene* loading = m_Manager->AddRecord("L", -1, QueltScene::kLoading);
    EXPECT_FALSE(m_Manager->SetActiveScene(*loading));
    EXPECT_TRUE(m_Manager->SetActiveScene(*a));
    EXPECT_FALSE(m_Manager->SetActiveScene(*a));
    // Three calls but one event: neither the loading scene nor the repeated activation announces
    // anything.
    EXPECT_EQ(gEvents, std::vector<std::string>{"active null->A"});
}

TEST_F(PlayerSceneManagerTest, EndIntegrateCompletesTheSceneAndActivatesItOnlyWhenNoneIsActive)
{
    QueltScene* first = m_Manager->AddRecord("First", -1, QueltScene::kLoading);
    QueltScene* second = m_Manager->AddRecord("Second", -1, QueltScene::kLoading);

    // The scene goes on the integration stack but is not activated yet; the active-scene member
    // stays null until the matching End call.
    m_Manager->BeginIntegrateMainThread(first);
    EXPECT_EQ(m_Manager->GetActiveScene(), first) << "no active scene: the integrating one stands in";
    // A parentless transform awakened now joins the scene being integrated.
    Quelt::GameObject& go = MakeObject("Loaded");
    Transform& t = go.GetComponent<Transform>();
    // Taken out of whatever list creation put it in, so that the awake call has to choose the
    // scene itself.
    Transform::UnlinkFromSceneRoots(t);
    t.AwakeFromLoad(kAwakeDefault);
    EXPECT_EQ(t.GetScene(), first);
    m_Manager->EndIntegrateMainThread();
    // Ending the integration turns kLoading into kLoaded. As no scene was active, it also makes
    // this one active, which the second scene below doesn't get.
    EXPECT_EQ(first->GetLoadingState(), QueltScene::kLoaded);
    EXPECT_EQ(m_Manager->GetActiveScene(), first);

    m_Manager->BeginIntegrateMainThread(second);
    EXPECT_EQ(m_Manager->GetSceneIntegratingOnMainThread(), second);
    m_Manager->EndIntegrateMainThread();
    EXPECT_EQ(second->GetLoadingState(), QueltScene::kLoaded);
    EXPECT_EQ(m_Manager->GetActiveScene(), first) << "an active scene stays active";
    EXPECT_EQ(m_Manager->GetSceneIntegratingOnMainThread(), nullptr);
    // One event for both integrations: standing in as active scene during the first one was not
    // announced, only the real activation at its end.
    EXPECT_EQ(gEvents, std::vector<std::string>{"active null->First"});
}

// ---- Level managers ----

TEST_F(PlayerSceneManagerTest, SecondManagerOfAKindIsRefusedWithTheErrorAndTheFirstKept)
{
    Object* first = Object::Produce(104, 0, kMemBaseObject, kCreateObjectDefault);
    Object* second = Object::Produce(104, 0, kMemBaseObject, kCreateObjectDefault);
    m_Objects.push_back(first->GetInstanceID());
    m_Objects.push_back(second->GetInstanceID());
    AwakeFromLoadQueue queue(kMemTempAlloc);
    // Queue order decides which manager is kept: first takes slot 1, then second finds the slot
    // filled and causes the one logged error.
    queue.Add(*first);
    queue.Add(*second);

    QueltScene* scene = m_Manager->AddRecord("S", -1, QueltScene::kLoading);
    LogCapture log;
    m_Manager->ExtractLevelManagers(*scene, queue);
    EXPECT_EQ(scene->GetLevelManagerInstanceID(1), first->GetInstanceID());
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("Multiple managers are loaded of type: RenderSettings"));

    // Publishes what the record holds, so the refused second object doesn't reach the context.
    m_Manager->MakeLevelManagersGlobal(*scene);
    EXPECT_EQ(GetManagerPtrFromContext(ManagerContext::kRenderSettings), first);
}

// ---- Unloading ----

TEST_F(PlayerSceneManagerTest, UnloadSceneAnswersByState)
{
    QueltScene* loaded = m_Manager->AddRecord("Only", 4, QueltScene::kLoaded);
    QueltScene* loading = m_Manager->AddRecord("Loading", -1, QueltScene::kLoading);
    QueltScene* unloaded = m_Manager->AddRecord("Gone", -1, QueltScene::kNotLoaded);
    // Lives on the stack and was not added to the manager's list, so it must be refused although
    // it is a valid scene object.
    QueltScene stranger("Stranger", "", QueltGUID(), -1);

    LogCapture log;
    EXPECT_FALSE(m_Manager->UnloadScene(&stranger));
    EXPECT_FALSE(m_Manager->UnloadScene(nullptr));
    // A scene that is already unloaded counts as success: the wanted state is reached and there is
    // nothing left to do.
    EXPECT_TRUE(m_Manager->UnloadScene(unloaded));
    EXPECT_FALSE(m_Manager->UnloadScene(loading));
    // The zero also covers the unknown scene, the null pointer and the already unloaded record
    // above.
    EXPECT_EQ(log.Count(), 0u) << "a loading scene is refused silently";

    EXPECT_FALSE(m_Manager->UnloadScene(loaded)) << "the only loaded scene, even with another one loading";
    EXPECT_TRUE(log.Contains("Unloading the last scene Only(build index: 4), is not supported. Please use "
                             "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene."));
    EXPECT_EQ(loaded->GetLoadingState(), QueltScene::kLoaded);
    // The refusals and the no-op success leave no trace: no switch of the active scene and no
    // unload event.
    EXPECT_TRUE(gEvents.empty());
}

TEST_F(PlayerSceneManagerTest, UnloadingTheActiveSceneSwitchesFirstThenDestroysRootsAndManagers)
{
    QueltScene* a = m_Manager->AddRecord("A", -1, QueltScene::kLoaded);
    // Placed between A and B so that the search for a new active scene has to pass over a scene
    // that is still loading.
    m_Manager->AddRecord("Loading", -1, QueltScene::kLoading);
    QueltScene* b = m_Manager->AddRecord("B", -1, QueltScene::kLoaded);
    QueltScene* c = m_Manager->AddRecord("C", -1, QueltScene::kLoaded);
    AwakeFromLoadQueue none(kMemTempAlloc);
    // With an empty queue there is nothing to take over, so the record gets freshly made level
    // managers. That gives the test a manager whose destruction it can check.
    m_Manager->ExtractLevelManagers(*a, none);
    // Read now because unloading sets the slot back to 0.
    const int managerID = a->GetLevelManagerInstanceID(1);
    ASSERT_NE(Object::IDToPointer(managerID), nullptr);
    ASSERT_TRUE(m_Manager->SetActiveScene(*a));
    // Drops the "active null->A" event, so that only the events of the unload are counted.
    gEvents.clear();

    const int root1 = MakeRootIn(*a, "R1").GetInstanceID();
    Quelt::GameObject& r2 = MakeRootIn(*a, "R2");
    Quelt::GameObject& child = MakeObject("Child");
    // The child is not in the scene's root list itself; it shows that unloading destroys whole
    // hierarchies and not just the listed roots.
    child.GetComponent<Transform>().SetParent(&r2.GetComponent<Transform>());
    const int root2 = r2.GetInstanceID(), childID = child.GetInstanceID();

    // The switch is announced while the roots still exist.
    gProbeRoot = root1;
    GlobalCallbacks::Get().activeSceneChanged.Register(&ProbeRootOnSwitch);
    EXPECT_TRUE(m_Manager->UnloadScene(a));
    GlobalCallbacks::Get().activeSceneChanged.Unregister(&ProbeRootOnSwitch);

    EXPECT_EQ(m_Manager->GetActiveScene(), b) << "the first other loaded scene in list order";
    // The switch is logged twice, first by the fixture's callback and then by the probe registered
    // after it; the unload event comes last.
    ASSERT_EQ(gEvents.size(), 3u);
    EXPECT_EQ(gEvents[0], "active A->B");
    EXPECT_EQ(gEvents[1], "switch before destroy");
    EXPECT_EQ(gEvents[2], "unloaded " + std::to_string(a->GetHandle()));
    EXPECT_EQ(Object::IDToPointer(root1), nullptr);
    EXPECT_EQ(Object::IDToPointer(root2), nullptr);
    EXPECT_EQ(Object::IDToPointer(childID), nullptr);
    EXPECT_EQ(Object::IDToPointer(managerID), nullptr);
    EXPECT_EQ(a->GetLevelManagerInstanceID(1), 0);
    EXPECT_EQ(a->GetRootCount(), 0);
    EXPECT_EQ(a->GetLoadingState(), QueltScene::kNotLoaded);
    // UnloadScene only empties the record, so a can still be read here. UnloadAndRemoveScene below
    // also frees it, and c must not be used afterwards.
    EXPECT_EQ(m_Manager->GetSceneCount(), 4) << "the record stays until removed";

    EXPECT_TRUE(m_Manager->UnloadAndRemoveScene(c));
    ASSERT_EQ(m_Manager->GetSceneCount(), 3);
    EXPECT_EQ(&m_Manager->GetSceneAt(0), a);
    EXPECT_EQ(&m_Manager->GetSceneAt(2), b);
    // Of the three records left, a is unloaded and the other one still loading, so b falls under
    // the last-scene rule.
    EXPECT_FALSE(m_Manager->UnloadAndRemoveScene(b)) << "b is now the last loaded scene";
}

TEST_F(PlayerSceneManagerTest, UnloadAllWithoutDestroyingKeepsLoadingScenesAndTheObjects)
{
    QueltScene* a = m_Manager->AddRecord("A", -1, QueltScene::kLoaded);
    QueltScene* loading = m_Manager->AddRecord("L", -1, QueltScene::kLoading);
    QueltScene* b = m_Manager->AddRecord("B", -1, QueltScene::kLoaded);
    m_Manager->AddRecord("Gone", -1, QueltScene::kNotLoaded);
    // Copied before the call, which frees both records.
    const int aHandle = a->GetHandle(), bHandle = b->GetHandle();
    ASSERT_TRUE(m_Manager->SetActiveScene(*b));
    gEvents.clear();
    Quelt::GameObject& go = MakeRootIn(*a, "Survivor");
    m_Manager->BeginIntegrateMainThread(loading);

    m_Manager->UnloadAllScenesWithoutDestroyingGameObjects();
    // Events follow list order, A then B. The unloaded record is removed without one, and although
    // B was active no switch is announced.
    EXPECT_EQ(gEvents,
              (std::vector<std::string>{"unloaded " + std::to_string(aHandle), "unloaded " + std::to_string(bHandle)}));
    ASSERT_EQ(m_Manager->GetSceneCount(), 1);
    EXPECT_EQ(&m_Manager->GetSceneAt(0), loading);
    EXPECT_EQ(m_Manager->RawActiveScene(), nullptr);
    EXPECT_EQ(m_Manager->GetSceneIntegratingOnMainThread(), loading) << "the integration stack is not touched";
    // With the active scene gone, the answer falls back to the scene on top of the integration
    // stack.
    EXPECT_EQ(m_Manager->GetActiveScene(), loading);
    ASSERT_NE(Object::IDToPointer(go.GetInstanceID()), nullptr);
    const Transform& t = go.GetComponent<Transform>();
    // The node was linked into A's root list, which is freed with the record. Leaving it linked
    // would keep pointers into freed memory.
    EXPECT_FALSE(const_cast<Transform&>(t).GetSceneRootNode().IsLinked());
    EXPECT_EQ(t.GetScene(), nullptr) << "the freed record is forgotten";
    // Closes the integration begun above before TearDown deletes the manager.
    m_Manager->EndIntegrateMainThread();
}

TEST_F(PlayerSceneManagerTest, MergeMovesRootsInOrderAndRemovesTheSource)
{
    QueltScene* source = m_Manager->AddRecord("Src", -1, QueltScene::kLoaded);
    QueltScene* destination = m_Manager->AddRecord("Dst", -1, QueltScene::kLoaded);
    MakeRootIn(*destination, "D1");
    Quelt::GameObject& s1 = MakeRootIn(*source, "S1");
    MakeRootIn(*source, "S2");

    // Source roots are appended behind the existing ones in their own order: D1, then S1 and S2.
    // The source record is freed by the call, so only destination may be used from here on.
    m_Manager->MergeScenes(*source, *destination);
    EXPECT_EQ(RootNames(*destination), (std::vector<std::string>{"D1", "S1", "S2"}));
    EXPECT_EQ(s1.GetComponent<Transform>().GetScene(), destination);
    ASSERT_EQ(m_Manager->GetSceneCount(), 1);
    EXPECT_EQ(&m_Manager->GetSceneAt(0), destination);
    EXPECT_NE(Object::IDToPointer(s1.GetInstanceID()), nullptr) << "merging destroys no root";
}

TEST_F(PlayerSceneManagerTest, ScriptCreationRefusesTakenNamesAndMovesGoOnlyToOpenScenes)
{
    QueltScene* menu = m_Manager->CreateSceneForScript("Menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetName(), "Menu");
    EXPECT_EQ(m_Manager->CreateSceneForScript("menu"), nullptr) << "FindSceneByName ignores case";
    QueltScene* unloaded = m_Manager->AddRecord("Gone", -1, QueltScene::kNotLoaded);
    QueltScene* other = m_Manager->AddRecord("Other", -1, QueltScene::kLoaded);

    Quelt::GameObject& go = MakeRootIn(*other, "Mover");
    // A refused move changes nothing: the object keeps its scene, as the next check shows.
    EXPECT_FALSE(m_Manager->MoveGameObjectToScene(go, *unloaded));
    EXPECT_EQ(go.GetComponent<Transform>().GetScene(), other);
    EXPECT_TRUE(m_Manager->MoveGameObjectToScene(go, *menu));
    EXPECT_EQ(go.GetComponent<Transform>().GetScene(), menu);
    // Both lists are updated by the move: the old scene loses the root and the new one gains it.
    EXPECT_EQ(other->GetRootCount(), 0);
    EXPECT_EQ(menu->GetRootCount(), 1);
}

// ---- DontDestroyOnLoad ----

TEST_F(PlayerSceneManagerTest, DontDestroyOnLoadTakesRootsAndTheirComponentsOnly)
{
    QueltScene* scene = m_Manager->AddRecord("S", -1, QueltScene::kLoaded);
    Quelt::GameObject& root = MakeRootIn(*scene, "Root");
    Quelt::GameObject& other = MakeRootIn(*scene, "Other");
    Quelt::GameObject& child = MakeObject("Child");
    child.GetComponent<Transform>().SetParent(&root.GetComponent<Transform>());

    LogCapture log;
    // The call refuses a child object as well as a component on it, and each refusal logs its own
    // error, hence the count of 2.
    EXPECT_FALSE(m_Manager->DontDestroyOnLoad(child));
    EXPECT_FALSE(m_Manager->DontDestroyOnLoad(child.GetComponent<Transform>()));
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_TRUE(log.Contains("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects."));
    Object* manager = Object::Produce(104, 0, kMemBaseObject, kCreateObjectDefault);
    m_Objects.push_back(manager->GetInstanceID());
    EXPECT_FALSE(m_Manager->DontDestroyOnLoad(*manager)) << "neither a game object nor a component";

    EXPECT_TRUE(m_Manager->DontDestroyOnLoad(root));
    // A component stands for its game object, so passing the transform registers the root it
    // belongs to.
    EXPECT_TRUE(m_Manager->DontDestroyOnLoad(other.GetComponent<Transform>()));
    EXPECT_TRUE(m_Manager->DontDestroyOnLoad(root));
    ASSERT_EQ(m_Manager->GetDontDestroyOnLoadRoots().size(), 3u) << "duplicates are kept";
    EXPECT_EQ(scene->GetRootCount(), 0) << "the roots left their scene's list";
    EXPECT_EQ(root.GetComponent<Transform>().GetScene(), scene) << "but still name it";

    std::set<int> collected;
    // Shows that the set is emptied before it is filled: 42 must not appear in the result.
    collected.insert(42);
    m_Manager->CollectDontDestroyOnLoadObjects(collected);
    // Three game objects, each with its transform, give 6 IDs. The child comes in through its
    // parent, and the root registered twice appears once because this is a set.
    const std::set<int> expected = {root.GetInstanceID(),  root.GetComponent<Transform>().GetInstanceID(),
                                    child.GetInstanceID(), child.GetComponent<Transform>().GetInstanceID(),
                                    other.GetInstanceID(), other.GetComponent<Transform>().GetInstanceID()};
    EXPECT_EQ(collected, expected);

    const int otherID = other.GetInstanceID();
    DestroyObjectHighLevel(&other);
    // Collecting also tidies the manager's list: the dead root's entry is dropped, which takes it
    // from 3 to 2, both naming the same root.
    m_Manager->CollectDontDestroyOnLoadObjects(collected);
    EXPECT_EQ(collected.count(otherID), 0u);
    EXPECT_EQ(m_Manager->GetDontDestroyOnLoadRoots().size(), 2u) << "the dead root left the list";
}

TEST_F(PlayerSceneManagerTest, DontDestroyOnLoadRootForgetsItsFreedScene)
{
    // A second loaded scene is needed, since the unload of the only loaded one would be refused.
    QueltScene* keep = m_Manager->AddRecord("Keep", -1, QueltScene::kLoaded);
    QueltScene* old = m_Manager->AddRecord("Old", -1, QueltScene::kLoaded);
    Quelt::GameObject& survivor = MakeRootIn(*old, "Survivor");
    // Takes the root out of the old scene's list, so the unload doesn't destroy it, while the
    // transform still points to that scene.
    ASSERT_TRUE(m_Manager->DontDestroyOnLoad(survivor));
    Transform& t = survivor.GetComponent<Transform>();
    EXPECT_EQ(m_Manager->GetSceneOfTransform(t), old);

    EXPECT_TRUE(m_Manager->UnloadAndRemoveScene(old));
    EXPECT_NE(Object::IDToPointer(survivor.GetInstanceID()), nullptr);
    // The pointer has to be cleared when the record is freed; otherwise the surviving transform
    // would name freed memory.
    EXPECT_EQ(t.GetScene(), nullptr) << "no scene, never the freed record";
    EXPECT_EQ(m_Manager->GetSceneOfTransform(t), nullptr);
    (void)keep;
}

// ---- Scene names and build indices ----

class SceneLoadPathsTest : public PlayerSceneManagerTest
{
protected:
    void SetUp() override
    {
        // Comes first because it builds the manager and the callbacks; TearDown goes the other way
        // and calls the base last.
        PlayerSceneManagerTest::SetUp();
        m_PreviousSettings = GetManagerPtrFromContext(ManagerContext::kBuildSettings);
        m_Settings = static_cast<BuildSettings*>(
            Object::Produce(ClassID(BuildSettings), 0, kMemBaseObject, kCreateObjectDefault));
        // The position in this list is the build index: Start is 0 and Level is 1.
        m_Settings->SetScenes({"Assets/Start.quelt", "Assets/Scenes/Level.quelt"});
        m_Settings->AwakeFromLoad(kAwakeDefault);
        SetManagerInContext(ManagerContext::kBuildSettings, m_Settings);
    }
    void TearDown() override
    {
        // Destroyed here because this object is not in m_Objects; the slot then gets the earlier
        // settings back.
        DestroyObjectHighLevel(m_Settings);
        SetManagerInContext(ManagerContext::kBuildSettings, m_PreviousSettings);
        PlayerSceneManagerTest::TearDown();
    }
    BuildSettings* m_Settings = nullptr;
    Object* m_PreviousSettings = nullptr;
};

TEST_F(SceneLoadPathsTest, NamesAndIndicesResolveToTheBuildFiles)
{
    // An index of 0 or more with an empty name picks by position, and -1 picks by name with case
    // ignored. The file names come from the index: 1 gives "level1" and "sharedassets1.assets".
    struct Case
    {
        const char* name;
        int index;
        bool ok;
        const char* scenePath;
        const char* sceneFile;
        const char* shared;
        int outIndex;
    } cases[] = {
        {"", 1, true, "Assets/Scenes/Level.quelt", "level1", "sharedassets1.assets", 1},
        {"", 0, true, "Assets/Start.quelt", "level0", "sharedassets0.assets", 0},
        {"Level", -1, true, "Assets/Scenes/Level.quelt", "level1", "sharedassets1.assets", 1},
        {"start", -1, true, "Assets/Start.quelt", "level0", "sharedassets0.assets", 0},
    };
    for (const Case& c : cases)
    {
        SceneLoadPaths out;
        // Made anew for each case, so the zero count below speaks for that case alone.
        LogCapture log;
        EXPECT_EQ(ResolveSceneLoadPaths(c.name, c.index, out), c.ok) << c.name << c.index;
        EXPECT_EQ(out.scenePath, c.scenePath);
        EXPECT_EQ(out.sceneFile, c.sceneFile);
        EXPECT_EQ(out.sharedAssetsPath, c.shared);
        EXPECT_EQ(out.buildIndex, c.outIndex);
        EXPECT_EQ(log.Count(), 0u);
    }
    EXPECT_TRUE(CanLoadScene("Level"));
    EXPECT_FALSE(CanLoadScene("Nowhere"));
}

TEST_F(SceneLoadPathsTest, UnknownScenesFailWithTheErrorAndIndexPastTheListSilently)
{
    SceneLoadPaths out;
    LogCapture log;
    // Two scenes make 0 and 1 the valid indices, so 2 is the first one past the end. It fails
    // without a log entry, and the index is still written to the result.
    EXPECT_FALSE(ResolveSceneLoadPaths("", 2, out)) << "index equal to the scene count";
    EXPECT_EQ(out.buildIndex, 2);
    EXPECT_EQ(log.Count(), 0u);

    EXPECT_FALSE(ResolveSceneLoadPaths("Nowhere", -1, out));
    EXPECT_TRUE(log.Contains("Scene 'Nowhere' (-1) couldn't be loaded because it has not been added to the build "
                             "settings or the AssetBundle has not been loaded.\nTo add a scene to the build settings "
                             "use the menu File->Build Settings..."));
    EXPECT_TRUE(out.sharedAssetsPath.empty());

    // Cleared so that the message found next must come from the negative index and not from the
    // call before.
    log.Clear();
    EXPECT_FALSE(ResolveSceneLoadPaths("", -7, out)) << "a negative index names no scene";
    EXPECT_TRUE(log.Contains("Scene '' (-7) couldn't be loaded"));
}

// ---- Unloading every scene object ----

TEST_F(PlayerSceneManagerTest, UnloadAllSceneObjectsSparesMarkedAndPersistentObjects)
{
    EXPECT_EQ(LoadOperationHooks::GetUnloadAllSceneObjects(), &UnloadAllSceneObjects) << "installed at start-up";
    QueltScene* a = m_Manager->AddRecord("A", -1, QueltScene::kLoaded);
    QueltScene* loading = m_Manager->AddRecord("L", -1, QueltScene::kLoading);
    Quelt::GameObject& doomed = MakeRootIn(*a, "Doomed");
    Quelt::GameObject& doomedChild = MakeObject("DoomedChild");
    doomedChild.GetComponent<Transform>().SetParent(&doomed.GetComponent<Transform>());
    Quelt::GameObject& marked = MakeRootIn(*a, "Marked");
    // With this flag value the object is left out of the collected IDs and survives the unload, as
    // the checks below show.
    marked.SetHideFlagsObjectOnly(4);
    Quelt::GameObject& asset = MakeObject("Asset");
    asset.SetIsPersistent(true);
    const int doomedID = doomed.GetInstanceID(), childID = doomedChild.GetInstanceID();

    // The collector is checked on its own first: the marked and the persistent object must be
    // absent and the doomed one listed exactly once.
    dynamic_array<int> ids(kMemTempAlloc);
    CollectSceneGameObjectIDs(ids);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), marked.GetInstanceID()), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), asset.GetInstanceID()), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), doomedID), 1);

    // The timing line goes to standard output and not to the log, so it has to be captured there.
    testing::internal::CaptureStdout();
    UnloadAllSceneObjects();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("UnloadTime: "), std::string::npos) << printed;
    EXPECT_NE(printed.find(" ms\n"), std::string::npos);

    EXPECT_EQ(Object::IDToPointer(doomedID), nullptr);
    EXPECT_EQ(Object::IDToPointer(childID), nullptr);
    EXPECT_NE(Object::IDToPointer(marked.GetInstanceID()), nullptr);
    EXPECT_NE(Object::IDToPointer(asset.GetInstanceID()), nullptr);
    // The loaded scene's record is freed along with its objects; only the scene still loading
    // stays open.
    ASSERT_EQ(m_Manager->GetSceneCount(), 1);
    EXPECT_EQ(&m_Manager->GetSceneAt(0), loading);
    ASSERT_FALSE(gEvents.empty());
    // This callback must come after all unload events, so its listeners run when the scenes are
    // already gone.
    EXPECT_EQ(gEvents.back(), "after unload");
    // Both marks are taken off again before TearDown destroys the objects.
    asset.SetIsPersistent(false);
    marked.SetHideFlagsObjectOnly(0);
}

TEST(PlayerSceneManagerInstanceTest, MadeAtStartUpAndInstalledForTheLayersBelow)
{
    // Uses no fixture, so it sees the manager made at start-up. That holds only if every fixture
    // test before it restored what it replaced.
    EnsureObjectModelForTests();
    PlayerSceneManager* manager = GetPlayerSceneManagerPtr();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(GetRuntimeSceneManagerPtr(), manager);
    EXPECT_EQ(GetISceneRoots(), &manager->GetSceneRootsService());
}

TEST(ScriptingRandTest, SeededFromTheCalendarTimeAtStartUp)
{
    // Read before any test draws from it.
    const Rand& rand = GetScriptingRand();
    // The first word is the seed and each further word is the one before times the constant plus
    // 1, in 32-bit arithmetic that wraps. A seed of 0 would give y = 1 and z = 1812433254.
    const uint32_t s0 = rand.x;
    EXPECT_EQ(rand.y, s0 * 1812433253u + 1u);
    EXPECT_EQ(rand.z, rand.y * 1812433253u + 1u);
    EXPECT_EQ(rand.w, rand.z * 1812433253u + 1u);
    const uint32_t now = uint32_t(std::time(nullptr));
    EXPECT_LE(s0, now);
    // The lower bound expects the process to have started less than an hour before this check.
    EXPECT_GT(s0, now - 3600u) << "the time when the process started";
    // Each call returns the same generator, so all its users draw from one sequence.
    EXPECT_EQ(&GetScriptingRand(), &rand);
}
} // namespace
