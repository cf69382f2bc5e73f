/*
 * Runs DestroyAllObjects over small sets of game objects, assets and managers, then checks the
 * order they went in and that their IDs no longer resolve. Tracked objects write a label to
 * gDestroyed from a destroy event, while test managers write theirs from MainThreadCleanup, so one
 * list holds the order of both kinds. The fixture empties the shared lists before each test and
 * hooks the before-cleanup callback to count what is still alive at that point. A test builds its
 * objects first, calls DestroyAllObjects once and then reads the lists.
 */
#include "Runtime/Player/Unloading/CleanupEngine.h"

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
std::vector<std::string> gDestroyed;
// -1 means the callback has not run, which a count of 0 could not tell apart from finding nothing
// alive.
int gLiveAtBeforeCleanup = -1;
std::vector<int> gTracked;
} // namespace

// A global manager that notes, as it is cleaned up, whether the player
// settings are still there.
class UnloadTestManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(UnloadTestManager, GlobalGameManager, ClassIDType(308), "UnloadTestManager")
    UnloadTestManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

    void MainThreadCleanup() override
    {
        // Slot 0 is read at the moment of clean-up, so the entry itself records the order relative
        // to the settings: "time slot" is listed as "time slot (settings present)" while that slot
        // is still filled.
        gDestroyed.push_back(m_Label + (GetManagerPtrFromContext(ManagerContext::kPlayerSettings) != nullptr
                                            ? " (settings present)"
                                            : " (settings gone)"));
        Super::MainThreadCleanup();
    }
    std::string m_Label;
};
QUELT_REGISTER_CORE_CLASS(UnloadTestManager, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(UnloadTestManager)

// An asset-like object that is neither a game object nor a manager.
class UnloadTestAsset : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(UnloadTestAsset, NamedObject, ClassIDType(309), "UnloadTestAsset")
    UnloadTestAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};
QUELT_REGISTER_CORE_CLASS(UnloadTestAsset, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(UnloadTestAsset)

namespace
{
void OnDestroyEvent(void* userData, Object*, int eventCode)
{
    // Objects send other events through the same callback; without this test a label could be
    // listed before its object goes, or more than once.
    if (eventCode == kObjectEventDestroy)
        gDestroyed.push_back(*static_cast<std::string*>(userData));
}

void CountLiveBeforeCleanup()
{
    gLiveAtBeforeCleanup = 0;
    for (int id : gTracked)
        gLiveAtBeforeCleanup += Object::IDToPointer(id) != nullptr;
}

class DestroyAllObjectsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // This runs once for all the tests here, so the manager context carries over from one to
        // the next. A test that fills slots relies on DestroyAllObjects to empty them again.
        EnsureObjectModelForTests();
        Quelt::GameObject::InitializeClass();
        RectTransform::InitializeClass();
        InitializeManagerContext();
    }
    void SetUp() override
    {
        gDestroyed.clear();
        gTracked.clear();
        gLiveAtBeforeCleanup = -1;
        StartBatchDeletionThread();
        GlobalCallbacks::Get().beforeCleanupAllObjects.Register(&CountLiveBeforeCleanup);
    }
    void TearDown() override
    {
        // The callback list is global, so each registration in SetUp needs this counterpart, or
        // later tests would run the counter as well.
        GlobalCallbacks::Get().beforeCleanupAllObjects.Unregister(&CountLiveBeforeCleanup);
        StopBatchDeletionThread();
    }

    // Labels live in the fixture so that destroy events can point at them.
    std::string& Label(const std::string& text)
    {
        m_Labels.push_back(std::make_unique<std::string>(text));
        return *m_Labels.back();
    }
    void Track(Object& object, const std::string& label)
    {
        object.AddEvent(&OnDestroyEvent, &Label(label));
        // The ID is kept rather than the pointer: once the object is gone its pointer must not be
        // touched, but the ID can still be looked up and should give null.
        gTracked.push_back(object.GetInstanceID());
    }
    Quelt::GameObject& MakeGameObject(const char* name)
    {
        Quelt::GameObject& go = CreateGameObject(name);
        Track(go, name);
        return go;
    }
    template <class T> T& Produce()
    {
        // The cast holds because the class ID passed in is T's own.
        return *static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    }
    // The manager is not passed to Track, since it writes its own entry during clean-up and would
    // otherwise be listed twice.
    UnloadTestManager& MakeManager(int slot, const char* label)
    {
        UnloadTestManager& manager = Produce<UnloadTestManager>();
        manager.m_Label = label;
        SetManagerInContext(slot, &manager);
        return manager;
    }

    // Held by pointer because the vector may reallocate as labels are added; the strings stay at
    // the addresses the destroy events were given.
    std::vector<std::unique_ptr<std::string>> m_Labels;
};

TEST_F(DestroyAllObjectsTest, PassesGoFromSceneObjectsToAssetsToManagersWithThePlayerSettingsLast)
{
    PlayerSettings& settings = Produce<PlayerSettings>();
    Track(settings, "player settings");
    SetManagerInContext(ManagerContext::kPlayerSettings, &settings);

    Quelt::GameObject& root = MakeGameObject("scene root");
    Quelt::GameObject& child = MakeGameObject("scene child");
    child.GetComponent<Transform>().SetParent(&root.GetComponent<Transform>());
    Quelt::GameObject& survivor = MakeGameObject("survivor");
    // The flag makes the first game-object pass skip it, so it goes in the second.
    survivor.SetHideFlagsObjectOnly(4);
    Quelt::GameObject& prefab = MakeGameObject("prefab");
    // Both game-object passes leave persistent objects alone, so the prefab goes in pass 3 with
    // the unmarked asset.
    prefab.SetIsPersistent(true);
    UnloadTestAsset& asset = Produce<UnloadTestAsset>();
    Track(asset, "asset");
    UnloadTestAsset& markedAsset = Produce<UnloadTestAsset>();
    // The same flag moves an asset from pass 3 to pass 4.
    markedAsset.SetHideFlagsObjectOnly(4);
    Track(markedAsset, "marked asset");
    // Slots are taken from the highest down, whatever the creation order.
    MakeManager(ManagerContext::kTimeManager, "time slot");
    MakeManager(ManagerContext::kNavMeshSettings, "last slot");
    // In no slot, yet still a manager: the non-manager passes and the slot loop all miss it, and
    // only the final pass takes it.
    UnloadTestManager& unslotted = Produce<UnloadTestManager>();
    unslotted.m_Label = "unslotted";

    LogCapture log;
    DestroyAllObjects();

    // Seven objects are tracked above, so the count must be 7; a lower one would mean something
    // went before the callbacks ran.
    EXPECT_EQ(gLiveAtBeforeCleanup, int(gTracked.size())) << "the callbacks run before anything goes";
    for (int id : gTracked)
        EXPECT_EQ(Object::IDToPointer(id), nullptr);
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        EXPECT_EQ(GetManagerPtrFromContext(slot), nullptr) << "slot " << slot;
    // The capture opens after the objects are made, so messages from building them do not count.
    EXPECT_EQ(log.Count(), 0u) << "no refusal: assets never reach the script-facing destruction";

    // Each object's pass; the destruction order must never go back a pass.
    const std::map<std::string, int> pass = {
        {"scene root", 1},
        {"scene child", 1},
        {"survivor", 2},
        {"prefab", 3},
        {"asset", 3},
        {"marked asset", 4},
        {"last slot (settings present)", 5},
        {"time slot (settings present)", 6},
        {"unslotted (settings present)", 7},
        {"player settings", 7},
    };
    // Ten entries are due: seven from destroy events and three from managers.
    ASSERT_EQ(gDestroyed.size(), pass.size()) << ::testing::PrintToString(gDestroyed);
    for (size_t i = 0; i < gDestroyed.size(); ++i)
    {
        // An unexpected text such as "unslotted (settings gone)" stops the test here, before
        // pass.at below could throw on it.
        ASSERT_EQ(pass.count(gDestroyed[i]), 1u) << gDestroyed[i];
        if (i > 0)
        {
            // Neighbours may share a pass, as root and child do in either order. For the two
            // entries of pass 7, the manager's suffix shows whether the settings were still there.
            EXPECT_LE(pass.at(gDestroyed[i - 1]), pass.at(gDestroyed[i]))
                << gDestroyed[i - 1] << " before " << gDestroyed[i];
        }
    }
}

TEST_F(DestroyAllObjectsTest, ObjectsThatEarlierPassesTookDownAreSkipped)
{
    // A survivor's child goes with its root in the second pass and must not
    // be deleted again by the later ones.
    Quelt::GameObject& survivor = MakeGameObject("survivor");
    survivor.SetHideFlagsObjectOnly(4);
    Quelt::GameObject& child = MakeGameObject("child");
    // Marked like its root, or the first pass would take the child by itself and the second would
    // have no hierarchy to bring down.
    child.SetHideFlagsObjectOnly(4);
    child.GetComponent<Transform>().SetParent(&survivor.GetComponent<Transform>());

    DestroyAllObjects();
    // Sorted because the order of parent and child does not matter here; a label listed twice
    // would still fail the comparison.
    std::sort(gDestroyed.begin(), gDestroyed.end());
    EXPECT_EQ(gDestroyed, (std::vector<std::string>{"child", "survivor"}));
}

// The passes reuse one list of live IDs only while nothing new enters the
// map: what a destruction makes on the way out (here an asset a destroy
// event creates, and a game object) is still taken down by a later pass.
TEST_F(DestroyAllObjectsTest, ObjectsMadeWhileThePassesRunAreDestroyedToo)
{
    using Test = std::remove_pointer_t<decltype(this)>;
    struct Maker
    {
        // Typed as the test's own class, because the fixture's helpers are protected and cannot be
        // reached through a plain fixture pointer from here.
        Test* test;
        bool made = false;
    };
    static Maker maker;
    // Assigned on each run, since the static would otherwise keep made set and point at an earlier
    // fixture when the test is repeated.
    maker = Maker{this};
    Quelt::GameObject& go = MakeGameObject("maker");
    go.AddEvent(
        [](void* userData, Object*, int eventCode)
        {
            Maker& m = *static_cast<Maker*>(userData);
            if (eventCode != kObjectEventDestroy || m.made)
                return;
            // Set before anything is created, so a further destroy event cannot make a second set.
            m.made = true;
            m.test->Track(m.test->Produce<UnloadTestAsset>(), "made asset");
            m.test->MakeGameObject("made game object");
        },
        &maker);

    // The maker goes in the first pass, which keeps the insertion count read before it began. The
    // second pass therefore sees a higher count, collects afresh and takes the new game object;
    // the new asset follows in the third.
    DestroyAllObjects();
    EXPECT_TRUE(maker.made);
    for (int id : gTracked)
        EXPECT_EQ(Object::IDToPointer(id), nullptr) << id;
    std::sort(gDestroyed.begin(), gDestroyed.end());
    EXPECT_EQ(gDestroyed, (std::vector<std::string>{"made asset", "made game object", "maker"}));
}
} // namespace
