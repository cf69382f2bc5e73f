/*
 * Checks the enabled-state rule, the managers' walk, the class registration and the serialized
 * form through a behaviour that records its calls. A typical test makes labelled behaviours with
 * the fixture, changes them directly or from an onCall hook in the middle of a walk, then ticks a
 * manager and compares the log with the exact calls expected. The behaviours of a test share the
 * fixture's log, so it shows their order across execution orders too. The managers must exist
 * before a behaviour is added and until the last one is deactivated.
 */
#include "Runtime/Objects/Behaviours/Behaviour.h"

#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"

#include "Runtime/Objects/ObjectBytesForTests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
typedef std::vector<std::string> CallLog;

// Class ID 312, which no engine or other test class uses.
// Links one node into each of the update, fixed update and late update
// managers and records every call it receives.
class RecordingBehaviour : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(RecordingBehaviour, Behaviour, ClassIDType(312), "RecordingBehaviour")

    RecordingBehaviour(MemLabelIdentifier label, ObjectCreationMode mode)
        : Behaviour(label, mode), m_UpdateNode(this), m_FixedUpdateNode(this), m_LateUpdateNode(this)
    {
    }

    // Three nodes are needed because a node sits in one list at a time: adding the same node to a
    // second manager would take it out of the first.
    void AddToManager() override
    {
        ++addCount;
        flagSeenInAdd = IsAddedToManager();
        GetBehaviourManager().AddBehaviour(m_UpdateNode, executionOrder);
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, executionOrder);
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, executionOrder);
    }
    void RemoveFromManager() override
    {
        ++removeCount;
        flagSeenInRemove = IsAddedToManager();
        GetBehaviourManager().RemoveBehaviour(m_UpdateNode);
        GetFixedBehaviourManager().RemoveBehaviour(m_FixedUpdateNode);
        GetLateBehaviourManager().RemoveBehaviour(m_LateUpdateNode);
    }

    void Update() override { Record("Update"); }
    void FixedUpdate() override { Record("FixedUpdate"); }
    void LateUpdate() override { Record("LateUpdate"); }

    BehaviourListNode& UpdateNode() { return m_UpdateNode; }

    std::string label;
    // Read when the nodes are added, so it must be set before activation; a later change takes
    // effect only at the next add.
    int executionOrder = 0;
    CallLog* log = nullptr;
    // Run after the call is recorded.
    std::function<void()> onCall;
    int addCount = 0;
    int removeCount = 0;
    // Both flags start at the opposite of what the tests expect, so a manager call that never came
    // fails the check too.
    bool flagSeenInAdd = false;
    bool flagSeenInRemove = true;

private:
    void Record(const char* call)
    {
        // Logged before the hook runs, because the hook may destroy this behaviour and its label
        // with it.
        if (log)
            log->push_back(label + "." + call);
        if (onCall)
            onCall();
    }

    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
};

// No callbacks of its own: the managers its nodes link into are created by
// Behaviour::InitializeClass.
QUELT_REGISTER_CORE_CLASS(RecordingBehaviour, nullptr, nullptr, nullptr);

class BehaviourTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        // Creates only managers that are missing. As TearDown destroys them, the next test starts
        // with new ones that hold no lists from this test.
        Behaviour::InitializeClass();
    }
    void TearDown() override
    {
        // Destroy erases the entry, which ends the loop. Behaviours go before CleanupClass because
        // deactivating an added one calls GetBehaviourManager, which dereferences a pointer that
        // CleanupClass sets to null.
        while (!m_Behaviours.empty())
            Destroy(m_Behaviours.back());
        for (Quelt::GameObject* go : m_GameObjects)
            DestroySingleObject(go);
        Behaviour::CleanupClass();
    }

    Quelt::GameObject* MakeGameObject()
    {
        Object* object = Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault);
        // Kept until TearDown, even when the behaviour on it is destroyed earlier by a test.
        m_GameObjects.push_back(static_cast<Quelt::GameObject*>(object));
        return m_GameObjects.back();
    }

    // A behaviour on a game object of its own; activating the game object
    // runs the behaviour's AwakeFromLoad, which adds it.
    RecordingBehaviour* Make(const char* label, int order, bool active = true, bool enabled = true)
    {
        RecordingBehaviour* b = MakeDetached(label, order);
        // Switched off while still detached: the wanted state is false and so is the added flag,
        // so neither addCount nor removeCount moves.
        if (!enabled)
            b->SetEnabled(false);
        Quelt::GameObject* go = MakeGameObject();
        Quelt::GameObject::AddComponentInternal(*go, b);
        if (active)
            go->Activate();
        return b;
    }
    RecordingBehaviour* MakeDetached(const char* label, int order)
    {
        Object* object =
            Object::Produce(RecordingBehaviour::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
        RecordingBehaviour* b = static_cast<RecordingBehaviour*>(object);
        b->label = label;
        b->executionOrder = order;
        b->log = &m_Log;
        m_Behaviours.push_back(b);
        return b;
    }

    // What the destruction of a component does to a behaviour: deactivate,
    // detach from the owner, free.
    void Destroy(RecordingBehaviour* b)
    {
        // Must come first, while the behaviour is whole: it calls the virtual RemoveFromManager,
        // and the destructor unlinks nothing.
        b->Deactivate(Quelt::kDeactivateToDestroy);
        Quelt::GameObject::RemoveComponentFromGameObjectInternal(*b);
        DestroySingleObject(b);
        // From the back: the latest made are the likeliest to go.
        auto entry = std::find(m_Behaviours.rbegin(), m_Behaviours.rend(), b);
        // A reverse iterator's base is one place past its element, hence the step before
        // converting. With three entries and b last, entry is rbegin, whose base is end; the next
        // one's base is index 2, b itself.
        if (entry != m_Behaviours.rend())
            m_Behaviours.erase(std::next(entry).base());
    }

    CallLog Tick(BaseBehaviourManager& manager)
    {
        // Cleared per tick, so the result holds the calls of this pass alone.
        m_Log.clear();
        manager.Tick();
        return m_Log;
    }
    CallLog Tick() { return Tick(GetBehaviourManager()); }

    CallLog m_Log;
    std::vector<RecordingBehaviour*> m_Behaviours;
    std::vector<Quelt::GameObject*> m_GameObjects;
};

// --- Order of calls -----------------------------------------------------------

TEST_F(BehaviourTest, CallsInAscendingExecutionOrderThenOrderOfAddition)
{
    // Made out of order on purpose: the managers' map sorts the orders to -1, 0, 5, and the two
    // behaviours of order 0 keep the order in which they were added.
    Make("five", 5);
    Make("minusOne", -1);
    Make("zeroA", 0);
    Make("zeroB", 0);
    EXPECT_EQ(Tick(), (CallLog{"minusOne.Update", "zeroA.Update", "zeroB.Update", "five.Update"}));
    // The active order persists from tick to tick.
    EXPECT_EQ(Tick(), (CallLog{"minusOne.Update", "zeroA.Update", "zeroB.Update", "five.Update"}));
}

TEST_F(BehaviourTest, ReEnablingMovesABehaviourToTheEndOfItsOrder)
{
    RecordingBehaviour* a = Make("a", 0);
    Make("b", 0);
    Make("c", 0);
    // Moves all three from the pending to the active list. Re-enabling then files a as pending,
    // and the next tick appends it behind b and c.
    Tick();
    a->SetEnabled(false);
    a->SetEnabled(true);
    EXPECT_EQ(Tick(), (CallLog{"b.Update", "c.Update", "a.Update"}));
}

TEST_F(BehaviourTest, EachManagerMakesItsOwnCall)
{
    struct Case
    {
        BaseBehaviourManager& (*manager)();
        const char* call;
    };
    const Case cases[] = {{&GetBehaviourManager, "Update"},
                          {&GetFixedBehaviourManager, "FixedUpdate"},
                          {&GetLateBehaviourManager, "LateUpdate"}};
    // Orders 3 and -2 put b before a in all three managers, although a was added first.
    Make("a", 3);
    Make("b", -2);
    for (const Case& c : cases)
        EXPECT_EQ(Tick(c.manager()), (CallLog{std::string("b.") + c.call, std::string("a.") + c.call})) << c.call;
    // Nothing links into the fourth manager; its tick calls nothing.
    EXPECT_TRUE(Tick(GetUpdateManager()).empty());
}

// --- Changes during a tick ------------------------------------------------------

TEST_F(BehaviourTest, DisablingALaterBehaviourSkipsItOthersStillRun)
{
    RecordingBehaviour* a = Make("a", 0);
    RecordingBehaviour* b = Make("b", 0);
    Make("c", 0);
    Make("d", 1);
    // b is still in the walk's waiting list here. Unlinking it makes c the next front node, so the
    // walk goes on without it; in the second tick the hook finds b already off and does nothing.
    a->onCall = [b] { b->SetEnabled(false); };
    EXPECT_EQ(Tick(), (CallLog{"a.Update", "c.Update", "d.Update"}));
    EXPECT_EQ(Tick(), (CallLog{"a.Update", "c.Update", "d.Update"}));
    EXPECT_FALSE(b->IsAddedToManager());
}

TEST_F(BehaviourTest, DisablingAnEarlierBehaviourKeepsTheRestOfThePass)
{
    RecordingBehaviour* a = Make("a", 0);
    RecordingBehaviour* b = Make("b", 0);
    Make("c", 0);
    // By now a has been called and moved back to the active list, so unlinking it leaves the
    // waiting list, with c in it, untouched.
    b->onCall = [a] { a->SetEnabled(false); };
    EXPECT_EQ(Tick(), (CallLog{"a.Update", "b.Update", "c.Update"}));
    EXPECT_EQ(Tick(), (CallLog{"b.Update", "c.Update"}));
}

TEST_F(BehaviourTest, DisablingItselfLetsTheFollowingRun)
{
    RecordingBehaviour* a = Make("a", 0);
    Make("b", 0);
    Make("c", 4);
    // The walk puts a node back in the active list before calling it, so a can unlink itself
    // without the walk losing its place.
    a->onCall = [a] { a->SetEnabled(false); };
    EXPECT_EQ(Tick(), (CallLog{"a.Update", "b.Update", "c.Update"}));
    EXPECT_EQ(Tick(), (CallLog{"b.Update", "c.Update"}));
}

TEST_F(BehaviourTest, ABehaviourEnabledDuringATickWaitsForTheNextTick)
{
    RecordingBehaviour* a = Make("a", 0);
    RecordingBehaviour* d = Make("d", 7, true, false);
    // Also one whose order has never been used: its lists are made mid-walk.
    RecordingBehaviour* e = Make("e", 9, true, false);
    // And one of an earlier order, already walked past.
    RecordingBehaviour* f = Make("f", -3, true, false);
    a->onCall = [&]
    {
        // All three land in pending lists. The new order -3 lies behind the walk and is not
        // visited; 7 and 9 are visited but have no active nodes yet. The next tick integrates
        // first and runs -3, 0, 7, 9.
        d->SetEnabled(true);
        e->SetEnabled(true);
        f->SetEnabled(true);
        a->onCall = nullptr;
    };
    EXPECT_EQ(Tick(), (CallLog{"a.Update"}));
    EXPECT_EQ(Tick(), (CallLog{"f.Update", "a.Update", "d.Update", "e.Update"}));
}

TEST_F(BehaviourTest, DisablingAndReEnablingAWaitingBehaviourSkipsItThenMovesItLast)
{
    RecordingBehaviour* a = Make("a", 0);
    RecordingBehaviour* b = Make("b", 0);
    Make("c", 0);
    Make("d", 0);
    a->onCall = [&]
    {
        // Takes b from the waiting list and files it as pending, so this pass goes a, c, d and the
        // next appends b after d.
        b->SetEnabled(false);
        b->SetEnabled(true);
        // Without this the second tick would disable and re-enable b again, and b would be put off
        // once more.
        a->onCall = nullptr;
    };
    EXPECT_EQ(Tick(), (CallLog{"a.Update", "c.Update", "d.Update"}));
    EXPECT_EQ(Tick(), (CallLog{"a.Update", "c.Update", "d.Update", "b.Update"}));
}

TEST_F(BehaviourTest, DestroyingBehavioursDuringATick)
{
    RecordingBehaviour* a = Make("a", 0);
    RecordingBehaviour* b = Make("b", 0);
    RecordingBehaviour* c = Make("c", 0);
    RecordingBehaviour* d = Make("d", 2);
    Make("e", 2);
    // b destroys one already called (a), one waiting (d) and itself.
    b->onCall = [&]
    {
        // The three sit in different places: a in the active list of order 0, d in the list of
        // order 2 that the walk has not reached, and b in the active list while its own call runs.
        // The walk then continues from its waiting list, where c is the front.
        Destroy(a);
        Destroy(d);
        Destroy(b);
    };
    EXPECT_EQ(Tick(), (CallLog{"a.Update", "b.Update", "c.Update", "e.Update"}));
    EXPECT_EQ(Tick(), (CallLog{"c.Update", "e.Update"}));
    // Unlinking its neighbours must not go through c's own removal.
    EXPECT_EQ(c->removeCount, 0);
}

// Lists long enough for the walk to fetch ahead from what the last walk met:
// the next walk may find those behaviours freed, moved or new, and still
// calls exactly what is linked.
TEST_F(BehaviourTest, LongListsChangingBetweenTicksCallWhatIsLinked)
{
    // Above the 16,384 nodes from which a walk uses hints. The choice goes by the length of the
    // walk before: the first tick writes none, the second fills them, and the third fetches from
    // them.
    const int kCount = 20000;
    std::vector<RecordingBehaviour*> linked;
    for (int i = 0; i < kCount; ++i)
        linked.push_back(Make(("b" + std::to_string(i)).c_str(), 0));
    // Captures linked by reference, so each call describes the list as it stands then.
    auto expected = [&linked]
    {
        CallLog log;
        for (RecordingBehaviour* b : linked)
            log.push_back(b->label + ".Update");
        return log;
    };
    EXPECT_EQ(Tick(), expected());
    EXPECT_EQ(Tick(), expected());
    // Every third destroyed, every fifth of the rest moved to the end, new
    // ones added behind them.
    std::vector<RecordingBehaviour*> kept, moved;
    // Indices 0, 3, 6 and so on are destroyed, 6,667 of the 20,000. Their addresses stay in the
    // hints of the last walk, which may only be prefetched, never read.
    for (size_t i = 0; i < linked.size(); ++i)
        if (i % 3 == 0)
            Destroy(linked[i]);
        else
            (kept.size() % 5 == 0 ? moved : kept).push_back(linked[i]);
    linked = kept;
    for (RecordingBehaviour* b : moved)
    {
        b->SetEnabled(false);
        b->SetEnabled(true);
        linked.push_back(b);
    }
    for (int i = 0; i < 100; ++i)
        linked.push_back(Make(("new" + std::to_string(i)).c_str(), 0));
    // The 13,333 survivors and 100 new ones make 13,433 nodes. This walk still uses hints, because
    // the last one had 20,000 steps; the next finds 13,433, below the limit, and clears them.
    EXPECT_EQ(Tick(), expected());
    EXPECT_EQ(Tick(), expected());
    // Far shorter than the last walk.
    while (linked.size() > 10)
    {
        Destroy(linked.back());
        linked.pop_back();
    }
    EXPECT_EQ(Tick(), expected());
    EXPECT_EQ(Tick(), expected());
}

// The walk over a long list reads each game object's component list and
// transform ahead of its call: transforms taken away and freed by a call
// are never read again, and every linked behaviour is still called.
TEST_F(BehaviourTest, LongListsWhoseTransformsGoDuringATickCallWhatIsLinked)
{
    const int kCount = 20000;
    std::vector<Quelt::Component*> transforms;
    CallLog all;
    RecordingBehaviour* first = nullptr;
    for (int i = 0; i < kCount; ++i)
    {
        RecordingBehaviour* b = Make(("b" + std::to_string(i)).c_str(), 0);
        // The first one made is the first called, so its hook runs before the walk reaches the
        // others.
        first = first != nullptr ? first : b;
        Object* transform = Object::Produce(ClassID(Transform), 0, kMemBaseObject, kCreateObjectDefault);
        transforms.push_back(static_cast<Quelt::Component*>(transform));
        Quelt::GameObject::AddComponentInternal(b->GetGameObject(), transforms.back());
        all.push_back(b->label + ".Update");
    }
    auto destroyTransform = [&transforms](size_t i)
    {
        // Detached before it is freed, so that the game object's component list no longer names it
        // when the walk looks there.
        Quelt::GameObject::RemoveComponentFromGameObjectInternal(*transforms[i]);
        DestroySingleObject(transforms[i]);
        transforms[i] = nullptr;
    };
    EXPECT_EQ(Tick(), all);
    first->onCall = [&]
    {
        // Odd indices go during the second walk, right after its first step. Each later step looks
        // up its game object's transform afresh before its call, so it must not meet the freed
        // ones.
        for (size_t i = 1; i < transforms.size(); i += 2)
            destroyTransform(i);
    };
    EXPECT_EQ(Tick(), all);
    first->onCall = nullptr;
    EXPECT_EQ(Tick(), all);
    // The third walk recorded these even-indexed transforms in its hints, so the last tick fetches
    // ahead from addresses already freed.
    for (size_t i = 0; i < transforms.size(); i += 2)
        destroyTransform(i);
    EXPECT_EQ(Tick(), all);
}

TEST_F(BehaviourTest, DeactivatingAGameObjectDuringATickSkipsItsBehaviour)
{
    RecordingBehaviour* a = Make("a", 0);
    RecordingBehaviour* b = Make("b", 0);
    // The game object's deactivation takes b out of the walk without touching its switch, which is
    // why GetEnabled stays true below.
    a->onCall = [b] { b->GetGameObject().Deactivate(Quelt::kPlainDeactivate); };
    EXPECT_EQ(Tick(), (CallLog{"a.Update"}));
    EXPECT_TRUE(b->GetEnabled());
    // Activating files b as pending again, so the tick that runs this hook still logs a alone and
    // the following one calls b.
    a->onCall = [b] { b->GetGameObject().Activate(); };
    EXPECT_EQ(Tick(), (CallLog{"a.Update"}));
    EXPECT_EQ(Tick(), (CallLog{"a.Update", "b.Update"}));
}

// --- The enabled-state rule -------------------------------------------------------

TEST_F(BehaviourTest, NewBehaviourIsEnabledAndNotAdded)
{
    RecordingBehaviour* b = MakeDetached("b", 0);
    EXPECT_TRUE(b->GetEnabled());
    EXPECT_FALSE(b->IsAddedToManager());
    // Without a game object it counts as inactive.
    b->AwakeFromLoad(kAwakeDefault);
    // Flips the switch both ways to pass the unchanged-value check; with no game object the wanted
    // state stays false each time.
    b->SetEnabled(false);
    b->SetEnabled(true);
    EXPECT_FALSE(b->IsAddedToManager());
    EXPECT_EQ(b->addCount, 0);
}

TEST_F(BehaviourTest, EnablingOnAnInactiveGameObjectWaitsForActivation)
{
    RecordingBehaviour* b = Make("b", 0, false, false);
    // The switch is stored, but enabled and inactive still gives a wanted state of false; the
    // activation below works it out again and adds b once.
    b->SetEnabled(true);
    EXPECT_TRUE(b->GetEnabled());
    EXPECT_FALSE(b->IsAddedToManager());
    EXPECT_EQ(b->addCount, 0);
    b->GetGameObject().Activate();
    EXPECT_TRUE(b->IsAddedToManager());
    EXPECT_EQ(b->addCount, 1);
    EXPECT_EQ(Tick(), (CallLog{"b.Update"}));
}

TEST_F(BehaviourTest, SettingTheSameValueDoesNothing)
{
    RecordingBehaviour* on = Make("on", 0);
    RecordingBehaviour* off = Make("off", 0, true, false);
    on->SetEnabled(true);
    off->SetEnabled(false);
    // The single add comes from the activation in Make; SetEnabled returns before it looks at the
    // game object.
    EXPECT_EQ(on->addCount, 1);
    EXPECT_EQ(on->removeCount, 0);
    EXPECT_EQ(off->addCount, 0);
    EXPECT_EQ(off->removeCount, 0);
}

TEST_F(BehaviourTest, TheFlagIsWrittenBeforeTheManagerCall)
{
    RecordingBehaviour* b = Make("b", 0);
    // The activation in Make recorded the flag during the add; this records it during the removal.
    b->SetEnabled(false);
    EXPECT_TRUE(b->flagSeenInAdd);
    EXPECT_FALSE(b->flagSeenInRemove);
}

TEST_F(BehaviourTest, DeactivateRemovesOnlyAnAddedBehaviourAndKeepsTheSwitch)
{
    RecordingBehaviour* added = Make("added", 0);
    RecordingBehaviour* notAdded = Make("notAdded", 0, false);
    notAdded->Deactivate(Quelt::kPlainDeactivate);
    EXPECT_EQ(notAdded->removeCount, 0);
    // The first call clears the added flag and the second returns on it, so only one removal is
    // counted.
    added->Deactivate(Quelt::kDeactivateToRemoveComponent);
    added->Deactivate(Quelt::kDeactivateToRemoveComponent);
    EXPECT_EQ(added->removeCount, 1);
    EXPECT_TRUE(added->GetEnabled());
    EXPECT_FALSE(added->IsAddedToManager());
    EXPECT_TRUE(Tick().empty());
}

TEST_F(BehaviourTest, LoadedDisabledOnAnActiveGameObjectStaysUnregistered)
{
    RecordingBehaviour* b = Make("b", 0, true, false);
    // The activation in Make has already applied the rule once; a repeated load must come to the
    // same result.
    b->AwakeFromLoad(kAwakeDefault);
    EXPECT_FALSE(b->IsAddedToManager());
    EXPECT_EQ(b->addCount, 0);
    EXPECT_TRUE(Tick().empty());
}

// --- The managers on their own ------------------------------------------------------

TEST_F(BehaviourTest, AddingALinkedNodeMovesItAndRemovingAnUnlinkedOneDoesNothing)
{
    // Detached behaviours keep their added flag false, and the nodes are linked by hand, so only
    // the managers are under test.
    RecordingBehaviour* a = MakeDetached("a", 0);
    RecordingBehaviour* b = MakeDetached("b", 0);
    BaseBehaviourManager& manager = GetBehaviourManager();
    manager.AddBehaviour(a->UpdateNode(), 0);
    manager.AddBehaviour(b->UpdateNode(), 0);
    // Still pending from the first add, a moves behind b instead of being listed twice.
    manager.AddBehaviour(a->UpdateNode(), 0);
    EXPECT_EQ(Tick(), (CallLog{"b.Update", "a.Update"}));
    // From one manager into another: it leaves the first.
    GetLateBehaviourManager().AddBehaviour(a->UpdateNode(), 0);
    EXPECT_EQ(Tick(), (CallLog{"b.Update"}));
    // The node is in the late manager's list, yet the update manager can take it out, since
    // removal works on the node alone. The second call finds it unlinked.
    manager.RemoveBehaviour(a->UpdateNode());
    manager.RemoveBehaviour(a->UpdateNode());
    EXPECT_FALSE(a->UpdateNode().IsInList());
    EXPECT_EQ(Tick(GetLateBehaviourManager()), CallLog{});
    // Deactivate returns early for a behaviour whose added flag is false, so the test takes b out
    // itself.
    manager.RemoveBehaviour(b->UpdateNode());
}

TEST_F(BehaviourTest, DestroyingAManagerLeavesItsNodesUnlinked)
{
    RecordingBehaviour* a = MakeDetached("a", 0);
    {
        UpdateTickManager manager;
        manager.AddBehaviour(a->UpdateNode(), 3);
        // Ticked directly, past the fixture's Tick, so the log is not cleared and still holds this
        // call at the end. The node is by then in the active list, the one whose destruction is
        // tested.
        manager.Tick();
        EXPECT_TRUE(a->UpdateNode().IsInList());
    }
    EXPECT_FALSE(a->UpdateNode().IsInList());
    // A later removal must not touch the freed lists.
    GetBehaviourManager().RemoveBehaviour(a->UpdateNode());
    EXPECT_EQ(m_Log, CallLog{"a.Update"});
}

TEST(BehaviourManagerTest, ManagersCannotBeCopied)
{
    // A copy would share the lists and free them a second time.
    static_assert(!std::is_copy_constructible_v<UpdateTickManager>);
    // Checked at compile time; the body does nothing when run.
    static_assert(!std::is_copy_assignable_v<BaseBehaviourManager>);
}

// --- Class registration ------------------------------------------------------------

TEST_F(BehaviourTest, IsRegisteredAsAnAbstractComponent)
{
    // Plain numbers here and for the base below, so a changed class ID fails the test.
    const Object::RTTI* rtti = Object::ClassIDToRTTI(8);
    ASSERT_NE(rtti, nullptr);
    EXPECT_STREQ(rtti->className, "Behaviour");
    EXPECT_TRUE(rtti->isAbstract);
    EXPECT_FALSE(rtti->isSealed);
    ASSERT_NE(rtti->base, nullptr);
    EXPECT_EQ(rtti->base->classID, 2);
    // An abstract class has no instances, so producing one gives null.
    EXPECT_EQ(Object::Produce(8, 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_STREQ(Behaviour::GetPPtrTypeString(), "PPtr<Behaviour>");
    EXPECT_TRUE(Object::IsDerivedFromClassID(RecordingBehaviour::GetClassIDStatic(), ClassID(Behaviour)));
}

TEST_F(BehaviourTest, BinaryFormEndsWithTheSwitchPaddedToFourBytes)
{
    RecordingBehaviour* on = Make("on", 0);
    RecordingBehaviour* off = Make("off", 0, true, false);
    const std::vector<uint8_t> onBytes = WriteObjectBytes(*on);
    const std::vector<uint8_t> offBytes = WriteObjectBytes(*off);
    // Guards the end() - 4 iterators below.
    ASSERT_GE(onBytes.size(), 4u);
    EXPECT_EQ(onBytes.size() % 4, 0u);
    // The switch is one byte, and Align fills the rest of its four with zeros: 1, 0, 0, 0 when on.
    EXPECT_EQ(std::vector<uint8_t>(onBytes.end() - 4, onBytes.end()), (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(offBytes.end() - 4, offBytes.end()), (std::vector<uint8_t>{0, 0, 0, 0}));

    // Reading "off" into an added behaviour changes the switch only.
    ReadObjectBytes(offBytes, *on);
    // Transfer writes m_Enabled directly, not through SetEnabled, so the switch and the added flag
    // disagree until AwakeFromLoad applies the rule.
    EXPECT_FALSE(on->GetEnabled());
    EXPECT_TRUE(on->IsAddedToManager());
    on->AwakeFromLoad(kAwakeDefault);
    EXPECT_FALSE(on->IsAddedToManager());
}
} // namespace

namespace
{
TEST_F(BehaviourTest, TypeTreeHasTheSwitchAsOneByteUInt8UnderBaseBehaviour)
{
    RecordingBehaviour* b = Make("b", 0);
    TypeTree tree;
    ProxyTransfer proxy(tree, 0, b, int(sizeof(Behaviour)));
    b->VirtualRedirectTransfer(proxy);
    ASSERT_FALSE(tree.m_Nodes.empty());
    EXPECT_STREQ(TypeTreeIterator(&tree, 0).Name(), "Base");
    // The recording class has no Transfer of its own, so the root carries the name of Behaviour.
    EXPECT_STREQ(TypeTreeIterator(&tree, 0).Type(), "Behaviour");
    int found = -1;
    for (int i = 0; i < int(tree.m_Nodes.size()); ++i)
        if (std::string(TypeTreeIterator(&tree, i).Name()) == "m_Enabled")
            found = i;
    // Stops here if the field is missing, as -1 is no node to build the iterator on.
    ASSERT_NE(found, -1);
    TypeTreeIterator it(&tree, found);
    EXPECT_STREQ(it.Type(), "UInt8");
    EXPECT_EQ(it.GetNode().m_ByteSize, 1);
    // 0x101 plus the align-after bit that Align sets.
    EXPECT_EQ(it.GetNode().m_MetaFlag & ~uint32_t(kAlignAfterFlag), 0x101u);
    // Level 1 is directly below the root, so the switch is a field of the behaviour itself, not
    // part of a nested value.
    EXPECT_EQ(it.GetNode().m_Level, 1);
}
} // namespace
