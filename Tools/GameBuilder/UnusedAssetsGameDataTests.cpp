// The unloading of unused assets over builder-written files: what the scene,
// the managers, the marking callbacks and the managed heap keep, and what
// goes. The scripting runtime stands in as recording hooks.

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/UnusedAssets.h"
#include "Runtime/Player/AssetBundle/AssetBundle.h"
#include "Runtime/Player/SceneManager/PlayerSceneManager.h"
#include "Runtime/Player/SceneManager/QueltScene.h"
#include "Runtime/Serialization/LoadOperationHooks.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
// Both the builder's placements and the path in IDOf use this name; if the two differed, no ID
// would lead to an object.
const char* const kAssetsFile = "sharedassets0.assets";

// The managed heap as the collection sees it: one static field holding a
// wrapper, and a journal of the calls.
struct FakeManagedHeap
{
    // Stays 0, which names no object, unless a test sets it; the statics hook marks whatever ID is
    // here.
    int staticHeldID = 0;
    std::vector<std::string> journal;
    std::vector<std::pair<int, bool>> prepared; // ID, alive when prepared
    // Only its address is used, as a non-null value for FakeBeginLiveness to return.
    int token = 0;
} gHeap;

void* FakeBeginLiveness(uint32_t, GarbageCollectorThreadState&)
{
    gHeap.journal.push_back("begin");
    return &gHeap.token;
}
// Stands for the walk over static fields: the one held ID is marked as used, which keeps that
// asset when scripting is included.
void FakeLivenessFromStatics(GarbageCollectorThreadState& state)
{
    gHeap.journal.push_back("statics");
    MarkObjectDependency(gHeap.staticHeldID, state);
}
// The cast is unchecked, so this hook may only be called with a MonoBehaviour. It marks the
// behaviour's script by ID, which is how the script survives a run that includes scripting.
void FakeMarkBehaviour(Object& object, GarbageCollectorThreadState& state)
{
    gHeap.journal.push_back("behaviour");
    MarkObjectDependency(static_cast<MonoBehaviour&>(object).GetScript().GetInstanceID(), state);
}
void FakeEndLiveness(GarbageCollectorThreadState&)
{
    gHeap.journal.push_back("end");
}
// Notes at the time of the call whether the ID still leads to this very object. The object is gone
// when the test looks, so this cannot be found out later.
void FakePrepareForUnload(Object& object)
{
    gHeap.prepared.push_back({object.GetInstanceID(), Object::IDToPointer(object.GetInstanceID()) == &object});
}

// A marking callback that reads an object in the middle of the marking.
int gLoadDuringMarkingID = 0;
// The result is dropped, as the load itself is the point. The object is read but not marked, so
// its survival has to come from the collection and not from this callback.
void LoadWhileMarking(GarbageCollectorThreadState&)
{
    PPtrBase::Dereference(gLoadDuringMarkingID);
}

// Global, because the callback receives nothing but the marking state. A test sets it before
// registering the callback.
int gCallbackKeeps = 0;
void KeepThroughCallback(GarbageCollectorThreadState& state)
{
    MarkObjectDependency(gCallbackKeeps, state);
}

// Each test loads assets from a written file, gives some of them a user, runs one or more
// collections and checks by name what is left. The scripting hooks are replaced by the recording
// ones for the length of a test.
class UnusedAssetsTest : public GameDataTest
{
protected:
    void SetUp() override
    {
        GameDataTest::SetUp();
        m_InstanceIDsBeyondFiles = 4096;
        // The fake heap is global, so a fresh one is assigned to drop the journal, the prepared
        // list and the held ID of the test before.
        gHeap = FakeManagedHeap();
        // Saved before the fakes are installed; read afterwards, TearDown would restore the fakes.
        m_PreviousHooks = GetUnusedAssetScriptingHooks();
        UnusedAssetScriptingHooks hooks;
        hooks.beginLiveness = &FakeBeginLiveness;
        hooks.livenessFromStatics = &FakeLivenessFromStatics;
        hooks.markBehaviour = &FakeMarkBehaviour;
        hooks.endLiveness = &FakeEndLiveness;
        hooks.prepareForUnload = &FakePrepareForUnload;
        SetUnusedAssetScriptingHooks(hooks);
        WriteAssets();
    }
    void TearDown() override
    {
        SetUnusedAssetScriptingHooks(m_PreviousHooks);
        // Objects are remembered by ID because a collection may have deleted some of them, as it
        // does with the loose behaviour in one test. Those give null here and are skipped, where a
        // stored pointer would dangle.
        for (int id : m_RuntimeObjects)
            if (Object* object = Object::IDToPointer(id))
                DestroySingleObject(object);
        GameDataTest::TearDown();
    }

    // Scripts, scriptable objects that use them and text assets.
    void WriteAssets()
    {
        GameBuilder builder;
        // Each of these three helpers creates an object, places it in the assets file and stores
        // the returned local identifier under its name. This one also returns the script, so that
        // scriptable can refer to it.
        auto script = [&](const char* name)
        {
            MonoScript& s = builder.CreateObject<MonoScript>();
            s.SetName(name);
            s.SetNames(name, "", "Assembly-CSharp.dll");
            m_Local[name] = builder.Place(kAssetsFile, s);
            return &s;
        };
        auto scriptable = [&](const char* name, MonoScript* s)
        {
            MonoBehaviour& b = builder.CreateObject<MonoBehaviour>();
            // The script is the only reference a scriptable object has here. It has no game
            // object, so nothing in a scene holds it.
            b.SetScript(PPtr<MonoScript>(s->GetInstanceID()));
            m_Local[name] = builder.Place(kAssetsFile, b);
        };
        auto text = [&](const char* name)
        {
            TextAsset& t = builder.CreateObject<TextAsset>();
            t.SetName(name);
            t.SetText(name);
            m_Local[name] = builder.Place(kAssetsFile, t);
        };
        // SceneScript and KeptScript have no user in the file, while UnusedScript and
        // KeptAssetScript are each used by exactly one scriptable object. The tests depend on this
        // split, so a new reference here changes what a collection keeps.
        script("SceneScript");
        scriptable("Unused", script("UnusedScript"));
        script("KeptScript");
        scriptable("KeptAsset", script("KeptAssetScript"));
        for (const char* name : {"BundleText", "StaticText", "ManagerText", "CallbackText", "LateText", "FreeText"})
            text(name);
        // Two prefabs: a root with a child each.
        for (const char* name : {"KeptPrefab", "FreePrefab"})
        {
            Quelt::GameObject& root = builder.CreateGameObject(name);
            Quelt::GameObject& part = builder.CreateGameObject("Part", &root);
            // Places the root, the child and both transforms in one call without handing back
            // their identifiers, which is why they are looked up one by one below.
            builder.PlaceHierarchy(kAssetsFile, root);
            const std::string prefix(name);
            for (const auto& object :
                 {std::make_pair(prefix, static_cast<Object*>(&root)),
                  std::make_pair(prefix + "Transform", static_cast<Object*>(&root.GetComponent<Transform>())),
                  std::make_pair(prefix + "Part", static_cast<Object*>(&part)),
                  std::make_pair(prefix + "PartTransform", static_cast<Object*>(&part.GetComponent<Transform>()))})
            {
                // FindPlacement writes the identifier straight into the map. For the second prefab
                // the keys are "FreePrefab", "FreePrefabTransform", "FreePrefabPart" and
                // "FreePrefabPartTransform".
                QueltStr file;
                ASSERT_TRUE(builder.FindPlacement(object.second->GetInstanceID(), file, m_Local[object.first]));
            }
        }
        QueltStr error;
        ASSERT_TRUE(builder.WriteDataFolder(m_Folder.Path().c_str(), &error)) << error.c_str();
    }

    // The name must be one that WriteAssets stored. The map's operator[] would add any other with
    // identifier 0, and LoadAll would then try to load that as well.
    int IDOf(const char* name)
    {
        return GetPlayerPersistentManager().LookupInstanceID(QueltStr((m_Folder / kAssetsFile).c_str()), m_Local[name]);
    }
    // Reads the object from its file if it is not loaded. To ask whether something survived use
    // Alive, since Load would bring a deleted asset back.
    Object* Load(const char* name) { return PPtrBase::Dereference(IDOf(name)); }
    // Only looks in the table of loaded objects and so never causes a load.
    bool Alive(const char* name) { return Object::IDToPointer(IDOf(name)) != nullptr; }
    void LoadAll()
    {
        for (const auto& entry : m_Local)
            ASSERT_NE(Load(entry.first.c_str()), nullptr) << entry.first;
    }

    // Makes an object in memory that belongs to no file, and notes its ID so that TearDown
    // destroys it if the test or the collection has not.
    template <class T> T& Runtime()
    {
        T& object = *static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_RuntimeObjects.push_back(object.GetInstanceID());
        return object;
    }

    // A scene object whose script behaviour uses the script.
    void AddSceneBehaviour(const char* scriptName)
    {
        Quelt::GameObject& go = CreateGameObject("Scene");
        // This object does not come from Runtime, so its ID has to be noted by hand.
        m_RuntimeObjects.push_back(go.GetInstanceID());
        MonoBehaviour& behaviour = Runtime<MonoBehaviour>();
        // Refers to the script by ID only. The tests call LoadAll first, so the script is already
        // loaded when the collection has to decide about it.
        behaviour.SetScript(PPtr<MonoScript>(IDOf(scriptName)));
        go.AddComponentInternal(&behaviour);
    }

    // Runs one collection and returns what it printed. Standard output is captured for this call
    // alone, so a test that collects several times gets separate texts.
    std::string Collect(bool includeScripting)
    {
        testing::internal::CaptureStdout();
        CollectUnusedAssets(includeScripting);
        return testing::internal::GetCapturedStdout();
    }

    // Takes the number from the first "Unloading " in the text: "Unloading 12 unused Assets" gives
    // 12. It returns -1 when the text or the number is missing, which cannot be mistaken for a run
    // that deleted nothing.
    static int PrintedCount(const std::string& printed)
    {
        const size_t at = printed.find("Unloading ");
        int count = -1;
        if (at != std::string::npos)
            std::sscanf(printed.c_str() + at, "Unloading %d unused Assets", &count);
        return count;
    }

    // Maps an asset's name to its local identifier in kAssetsFile; IDOf turns that into an
    // instance ID.
    std::map<std::string, int64_t> m_Local;
    std::vector<int> m_RuntimeObjects;
    UnusedAssetScriptingHooks m_PreviousHooks;
};
} // namespace

TEST_F(UnusedAssetsTest, UnreferencedAssetsGoWithWhatOnlyTheyUsedAndTheSceneKeepsItsOwn)
{
    LoadAll();
    AddSceneBehaviour("SceneScript");
    // KeptAssetScript gets no flag of its own, so it can only survive through this object.
    // KeptScript is flagged directly because nothing refers to it.
    Load("KeptAsset")->SetHideFlags(32);
    Load("KeptScript")->SetHideFlags(32);

    // Both counts are taken right next to the run, with everything loaded before the first and
    // nothing loaded before the second, so their difference is exactly what the run deleted.
    const int before = Object::GetLoadedObjectCount();
    const std::string printed = Collect(false);
    const int after = Object::GetLoadedObjectCount();

    // A scriptable object nothing uses goes together with its script.
    EXPECT_FALSE(Alive("Unused"));
    EXPECT_FALSE(Alive("UnusedScript"));
    EXPECT_FALSE(Alive("FreeText"));
    // The scene's behaviour keeps its script.
    EXPECT_TRUE(Alive("SceneScript"));
    // Hide flag 32 keeps an object, and what a kept scriptable object uses.
    EXPECT_TRUE(Alive("KeptScript"));
    EXPECT_TRUE(Alive("KeptAsset"));
    EXPECT_TRUE(Alive("KeptAssetScript"));
    // The printed count is the number of objects the run deleted.
    EXPECT_EQ(PrintedCount(printed), before - after) << printed;
    // At least Unused, UnusedScript and FreeText must have gone. The lower bound also keeps the
    // count check above from passing with 0 on both sides.
    EXPECT_GE(before - after, 3);
    EXPECT_NE(printed.find(" Loaded Objects now: " + std::to_string(after) + ".\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Total: "), std::string::npos);
    EXPECT_NE(printed.find("ms (FindLiveObjects: "), std::string::npos);
    EXPECT_NE(printed.find(" ms  DeleteObjects: "), std::string::npos);
    // Without scripting the managed heap is never asked.
    EXPECT_TRUE(gHeap.journal.empty());

    // A deleted asset loads again from its file.
    EXPECT_NE(Load("FreeText"), nullptr);
}

TEST_F(UnusedAssetsTest, ABundleStaysButWhatOnlyItNamesGoes)
{
    Object* text = Load("BundleText");
    ASSERT_NE(text, nullptr);
    AssetBundle& bundle = Runtime<AssetBundle>();
    AssetInfo info;
    info.asset = PPtr<Object>(text->GetInstanceID());
    // The text is named in both of the bundle's lists, the container and the preload table.
    // Neither may count as a use, or no asset of a loaded bundle could be collected.
    bundle.AddContainerEntry("assets/bundletext.txt", info);
    bundle.GetPreloadTable().push_back(PPtr<Object>(text->GetInstanceID()));

    Collect(true);
    // The bundle has no hide flag and nothing refers to it, yet it stays.
    EXPECT_EQ(Object::IDToPointer(bundle.GetInstanceID()), &bundle);
    EXPECT_FALSE(Alive("BundleText"));
}

TEST_F(UnusedAssetsTest, AnUnattachedScriptObjectGetsItsLastCallsBeforeItIsDeleted)
{
    ASSERT_NE(Load("Unused"), nullptr);
    // A behaviour without a game object and without a file. Together with "Unused", which comes
    // from a file, it covers both kinds of unattached script object.
    MonoBehaviour& loose = Runtime<MonoBehaviour>();
    loose.SetScript(PPtr<MonoScript>(IDOf("KeptScript")));
    const int looseID = loose.GetInstanceID();

    Collect(true);
    EXPECT_FALSE(Alive("Unused"));
    EXPECT_EQ(Object::IDToPointer(looseID), nullptr);
    // Both were still alive when they were prepared, and only they were.
    std::map<int, bool> prepared(gHeap.prepared.begin(), gHeap.prepared.end());
    // The map holds one entry per ID, so equal sizes mean that no object was prepared twice.
    EXPECT_EQ(prepared.size(), gHeap.prepared.size());
    // Checked first because operator[] on the next line would add a missing ID as false and hide
    // the real reason for a failure.
    ASSERT_TRUE(prepared.count(IDOf("Unused")));
    EXPECT_TRUE(prepared[IDOf("Unused")]);
    ASSERT_TRUE(prepared.count(looseID));
    EXPECT_TRUE(prepared[looseID]);
    // The file is still known to the persistent manager, so IDOf gives the same ID for "Unused"
    // after the object is deleted.
    for (const auto& entry : gHeap.prepared)
        EXPECT_TRUE(entry.first == looseID || entry.first == IDOf("Unused")) << entry.first;
}

TEST_F(UnusedAssetsTest, AnAssetHeldOnlyByAManagedStaticStaysOnlyWithScripting)
{
    struct Case
    {
        bool includeScripting;
        bool survives;
        std::vector<std::string> journal;
    };
    // The run without scripting deletes the text, and the loop loads it again for the second case.
    // No behaviour is loaded in this test, so the second journal has no "behaviour" between
    // "statics" and "end".
    const Case cases[] = {
        {false, false, {}},
        {true, true, {"begin", "statics", "end"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.includeScripting);
        gHeap.journal.clear();
        ASSERT_NE(Load("StaticText"), nullptr);
        // Set in both cases, so the scripting flag is the only difference between them.
        gHeap.staticHeldID = IDOf("StaticText");
        Collect(c.includeScripting);
        EXPECT_EQ(Alive("StaticText"), c.survives);
        EXPECT_EQ(gHeap.journal, c.journal);
    }
}

TEST_F(UnusedAssetsTest, WithScriptingABehaviourIsMarkedByTheRuntimeAndKeepsItsScript)
{
    LoadAll();
    AddSceneBehaviour("SceneScript");
    Collect(true);
    EXPECT_TRUE(Alive("SceneScript"));
    // The four entries are begin, statics, behaviour and end. LoadAll has loaded the two
    // scriptable objects as well, but nothing marks them, so the scene's behaviour is the only one
    // handed to the hook.
    ASSERT_EQ(gHeap.journal.size(), 4u);
    EXPECT_EQ(gHeap.journal[2], "behaviour");
}

TEST_F(UnusedAssetsTest, LevelManagersOfLoadedScenesAndWhatCallbacksMarkStay)
{
    // Starts from a new scene manager, so the scene created here does not share it with scenes
    // from elsewhere.
    ReleasePlayerSceneManager();
    CreatePlayerSceneManager();
    QueltScene* scene = GetPlayerSceneManager().CreateScene();
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(Load("ManagerText"), nullptr);
    ASSERT_NE(Load("CallbackText"), nullptr);
    ASSERT_NE(Load("FreeText"), nullptr);
    // Any object can sit in a level manager slot for this purpose; a text asset shows that the ID
    // in the slot is what keeps it.
    scene->SetLevelManagerInstanceID(0, IDOf("ManagerText"));
    gCallbackKeeps = IDOf("CallbackText");
    GlobalCallbacks::Get().garbageCollectSharedAssets.Register(&KeepThroughCallback);

    Collect(false);
    // Unregistered before the checks, so a failing one cannot leave the callback marking objects
    // in later tests.
    GlobalCallbacks::Get().garbageCollectSharedAssets.Unregister(&KeepThroughCallback);
    EXPECT_TRUE(Alive("ManagerText"));
    EXPECT_TRUE(Alive("CallbackText"));
    EXPECT_FALSE(Alive("FreeText"));

    // Empties the slot before the scene manager is released, because the ID in it belongs to a
    // text asset and not to a real level manager.
    scene->SetLevelManagerInstanceID(0, 0);
    ReleasePlayerSceneManager();
    CreatePlayerSceneManager();
}

TEST_F(UnusedAssetsTest, ALoadDuringMarkingIsReportedAndTheLoadedObjectIsNotDeleted)
{
    ASSERT_NE(Load("FreeText"), nullptr);
    gLoadDuringMarkingID = IDOf("LateText");
    // Getting the ID must not have loaded the object; otherwise the callback would find it in
    // memory and no load would happen during the marking.
    ASSERT_FALSE(Alive("LateText"));
    GlobalCallbacks::Get().garbageCollectSharedAssets.Register(&LoadWhileMarking);
    LogCapture log;
    Collect(false);
    GlobalCallbacks::Get().garbageCollectSharedAssets.Unregister(&LoadWhileMarking);
    EXPECT_TRUE(log.Contains(
        "UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes."));
    // Nothing marked LateText, yet this run must leave it alone, while FreeText, loaded before the
    // run, is collected as usual.
    EXPECT_TRUE(Alive("LateText"));
    EXPECT_FALSE(Alive("FreeText"));
}

TEST_F(UnusedAssetsTest, TheUnloadOperationRunsTheCollectionWithItsScriptingFlag)
{
    ASSERT_NE(Load("StaticText"), nullptr);
    gHeap.staticHeldID = IDOf("StaticText");
    testing::internal::CaptureStdout();
    // The hook takes the scripting flag as a number. With 1 the managed static is asked and keeps
    // the text; with 0 further down it is not, and the same text goes.
    LoadOperationHooks::GetCollectUnusedAssets()(1);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Unloading "), std::string::npos);
    EXPECT_TRUE(Alive("StaticText"));
    LoadOperationHooks::GetCollectUnusedAssets()(0);
    EXPECT_FALSE(Alive("StaticText"));
}

TEST_F(UnusedAssetsTest, AKeptPrefabKeepsItsComponentsChildrenAndTheirGameObjects)
{
    LoadAll();
    // Only the root is flagged. Its transform, the child's transform and the child itself must be
    // reached from it, one reference after the other.
    Load("KeptPrefab")->SetHideFlags(32);
    Collect(false);
    for (const char* name : {"KeptPrefab", "KeptPrefabTransform", "KeptPrefabPart", "KeptPrefabPartTransform"})
        EXPECT_TRUE(Alive(name)) << name;
    // The same shape without a flag: these four objects refer to each other, but that does not
    // keep them when nothing outside the group uses them.
    for (const char* name : {"FreePrefab", "FreePrefabTransform", "FreePrefabPart", "FreePrefabPartTransform"})
        EXPECT_FALSE(Alive(name)) << name;
}
