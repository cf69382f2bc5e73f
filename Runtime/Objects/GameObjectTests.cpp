/*
 * Drives GameObject through activation, layers, tags, component lists and the repair of loaded
 * data. The fixture's Make builds a game object with a Transform at index 0 and a
 * RecordingComponent at index 1, and the recorder writes its callbacks to the shared gCalls, which
 * tests compare as an exact sequence. Building objects also writes to gCalls, so a test clears it
 * again just before the step it measures. Tests of damaged data edit the component container
 * directly, then run a wake or a consistency check and read the log. TearDown takes apart whatever
 * Make registered, newest first.
 */
#include "Runtime/Objects/GameObject.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// One log for all recorders, so a comparison checks the order between game objects as well as the
// calls on one of them.
std::vector<std::string> gCalls;

// Records its awake, deactivate and message calls as "<game object>:<call>".
class RecordingComponent : public Quelt::Component
{
    // The tests use 216 as a literal when they register handlers, fill list entries and query, so
    // a new number here has to be changed there too.
    QUELT_DECLARE_OBJECT_CLASS(RecordingComponent, Quelt::Component, ClassIDType(216), "RecordingComponent")
    RecordingComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Quelt::Component(label, mode) {}

    // The mode is logged as its integer, which ties expected strings such as "A:Awake8" to the
    // numeric values of the enum.
    void AwakeFromLoad(AwakeFromLoadMode mode) override { Record("Awake" + std::to_string(int(mode))); }
    void Deactivate(Quelt::DeactivateOperation operation) override
    {
        // Logged before the hook runs, so the entry is there even when the hook calls back into
        // the game object.
        Record("Deactivate" + std::to_string(int(operation)));
        if (onDeactivate)
            onDeactivate(*this);
    }
    // A component answers GetName with its game object's name, so the prefix tells which object
    // the call came from.
    void Record(const std::string& what) { gCalls.push_back(std::string(GetName()) + ":" + what); }

    // The downcast holds because SetUpTestSuite registers this handler for class 216 only.
    static void OnLayerChanged(Object* receiver, int, MessageData&)
    {
        static_cast<RecordingComponent*>(receiver)->Record("LayerChanged");
    }
    // The message data carries the component being removed, while the receiver is one that stays
    // behind.
    static void OnRemoved(Object* receiver, int, MessageData& data)
    {
        static_cast<RecordingComponent*>(receiver)->Record(std::string("Removed ") +
                                                           data.GetObject<Quelt::Component>()->GetClassName());
    }

    // Null by default. A plain function pointer, so a lambda assigned to it can't capture and gets
    // the recorder as its argument instead.
    void (*onDeactivate)(RecordingComponent&) = nullptr;
};
QUELT_REGISTER_CORE_CLASS(RecordingComponent, nullptr, nullptr, nullptr);

// Another class, so that removal messages have a second receiver type.
class SilentComponent : public Quelt::Component
{
    // SetUpTestSuite registers no handler for 217, so a component of this class adds nothing to
    // gCalls when another one is removed.
    QUELT_DECLARE_OBJECT_CLASS(SilentComponent, Quelt::Component, ClassIDType(217), "SilentComponent")
    SilentComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Quelt::Component(label, mode) {}
};
QUELT_REGISTER_CORE_CLASS(SilentComponent, nullptr, nullptr, nullptr);

// Asks for T by its own static class ID, which is what makes the downcast valid. The new object
// isn't in m_Objects: the caller either adds it to a game object from Make, whose teardown
// destroys it, or destroys it itself.
template <class T> T* Produce()
{
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

class GameObjectTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureObjectModelForTests();
        Quelt::GameObject::InitializeClass();
        // Skipped when a handler table exists and kLayerChanged already has a non-negative ID. The
        // registrations below pass these message identifiers, so their IDs must be assigned first.
        if (!Quelt::HasMessageHandlerTable() || kLayerChanged.messageID < 0)
            Quelt::GameObject::InitializeMessageIdentifiers();
        Quelt::GameObject::RegisterMessageHandler(216, kLayerChanged, &RecordingComponent::OnLayerChanged, 0);
        Quelt::GameObject::RegisterMessageHandler(216, kDidRemoveComponent, &RecordingComponent::OnRemoved,
                                                  ClassID(Component));
        // Runs after both registrations, so that the handlers are known when the table is set up.
        Quelt::GameObject::InitializeMessageHandlers();
    }

    void SetUp() override { gCalls.clear(); }

    void TearDown() override
    {
        // Deepest first, components before their game object.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        {
            Quelt::GameObject* go = *it;
            // Takes the last component each time, so no index shifts under the loop and the
            // transform, normally at index 0, goes last.
            while (go->GetComponentCount() > 0)
            {
                Quelt::Component* component = go->GetComponentPtrAtIndex(go->GetComponentCount() - 1);
                // Detached before it is destroyed. This also lowers the count, which is what ends
                // the loop.
                Quelt::GameObject::RemoveComponentFromGameObjectInternal(*component);
                if (component->GetClassID() == ClassID(Transform))
                    static_cast<Transform*>(component)->SetParent(nullptr, Transform::kSetParentNoMessages);
                DestroySingleObject(component);
            }
            DestroySingleObject(go);
        }
    }

    // An active game object with a transform and a recorder.
    Quelt::GameObject& Make(const char* name, Quelt::GameObject* parent = nullptr, bool active = true)
    {
        // The order matters: the object is named and woken first, the transform is added before
        // the recorder to get index 0, and activation comes last. An active root therefore leaves
        // two entries in gCalls, Awake0 from adding the recorder and Awake8 from Activate.
        Quelt::GameObject& go = *Produce<Quelt::GameObject>();
        go.Reset();
        go.SetName(name);
        go.AwakeFromLoad(kAwakeCreatedFromCode);
        go.AddComponentInternal(Produce<Transform>());
        // Done while the object is inactive and has no recorder of its own, so attaching it to a
        // parent logs no call for it.
        if (parent)
            go.QueryComponentTransform()->SetParent(parent->QueryComponentTransform(), Transform::kSetParentNoMessages);
        go.AddComponentInternal(Produce<RecordingComponent>());
        // Under an inactive parent this only makes the object self-active; IsActive stays false
        // until the parent chain allows it.
        if (active)
            go.Activate();
        m_Objects.push_back(&go);
        return go;
    }

    // In creation order. TearDown walks it backwards, so a parent has to be made before its
    // children. It holds pointers, so the references Make returns stay valid when the vector
    // grows.
    std::vector<Quelt::GameObject*> m_Objects;
};

// A component added to an inactive object is woken at once with mode 0 and again with mode 8 when
// the object is activated, so awake code has to cope with both calls.
TEST_F(GameObjectTest, ComponentAddedToInactiveObjectAwakesDefaultThenActivatedOnActivate)
{
    Quelt::GameObject& go = Make("A", nullptr, false);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"A:Awake0"}));
    EXPECT_FALSE(go.IsActive());
    gCalls.clear();
    go.Activate();
    EXPECT_TRUE(go.IsActive());
    EXPECT_EQ(gCalls, (std::vector<std::string>{"A:Awake8"}));
    gCalls.clear();
    go.SetSelfActive(false);
    EXPECT_FALSE(go.IsActive());
    EXPECT_FALSE(go.IsSelfActive());
    EXPECT_EQ(gCalls, (std::vector<std::string>{"A:Deactivate0"}));
}

TEST_F(GameObjectTest, DeactivationReachesGrandchildrenFirstAndActivationAwakensInWalkOrder)
{
    Quelt::GameObject& parent = Make("P");
    Quelt::GameObject& child = Make("C", &parent);
    Make("G", &child);
    gCalls.clear();

    // The whole subtree gets the operation passed here: each recorder logs 2, the value of
    // kDeactivateToDestroy, rather than the 0 that SetSelfActive(false) gives.
    parent.Deactivate(Quelt::kDeactivateToDestroy);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"G:Deactivate2", "C:Deactivate2", "P:Deactivate2"}));
    EXPECT_FALSE(child.IsActive());
    // Deactivating the parent leaves the child's own flag set. That is why parent.Activate() alone
    // wakes all three objects again.
    EXPECT_TRUE(child.IsSelfActive());

    gCalls.clear();
    parent.Activate();
    // Children come before their parent here too, the same order as in deactivation.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"G:Awake8", "C:Awake8", "P:Awake8"}));
}

TEST_F(GameObjectTest, ActiveChildOfInactiveParentIsInactiveUntilReparented)
{
    Quelt::GameObject& inactive = Make("Off", nullptr, false);
    Quelt::GameObject& active = Make("On");
    Quelt::GameObject& child = Make("Child", &inactive);
    EXPECT_TRUE(child.IsSelfActive());
    EXPECT_FALSE(child.IsActive());
    EXPECT_TRUE(active.IsActive());

    gCalls.clear();
    // Called without the no-messages flag used in Make. The move alone makes the child active and
    // wakes its recorder, with no Activate call on the child.
    child.QueryComponentTransform()->SetParent(active.QueryComponentTransform());
    EXPECT_TRUE(child.IsActive());
    EXPECT_EQ(gCalls, (std::vector<std::string>{"Child:Awake8"}));
}

// A chain answers from its first game object that decides for itself, and
// every one asked on the way takes that answer, whichever end is asked first.
TEST_F(GameObjectTest, ChainTakesTheStateOfItsNearestDecidingAncestor)
{
    struct Case
    {
        const char* what;
        int inactiveLevel; // -1: all self-active
        bool deepestFirst;
    };
    const Case cases[] = {
        {"all active, deepest first", -1, true},   {"all active, root first", -1, false},
        {"inactive root, deepest first", 0, true}, {"inactive middle, deepest first", 2, true},
        {"inactive middle, root first", 2, false},
    };
    const int kLevels = 6;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Made first, so that the fixture destroys it after the chain it
        // comes to hold.
        Quelt::GameObject& holder = Make("Holder", nullptr, c.inactiveLevel != 0);
        // Always self-active. In the "inactive root" case it is the holder above that is inactive,
        // so the whole chain has to inherit its answer.
        Quelt::GameObject& root = Make("Root");
        std::vector<Quelt::GameObject*> chain{&root};
        for (int level = 1; level < kLevels; ++level)
            chain.push_back(&Make("Level", chain.back()));
        // Moved under a parent of its own state, so that the chain's answers
        // are worked out again from the new parent up.
        if (c.inactiveLevel > 0)
            chain[size_t(c.inactiveLevel)]->SetSelfActive(false);
        root.QueryComponentTransform()->SetParent(holder.QueryComponentTransform());
        std::vector<bool> answers(kLevels);
        for (int i = 0; i < kLevels; ++i)
        {
            // With six levels, deepest first asks 5, 4, 3, 2, 1, 0. Answers are stored by level,
            // so the check below is the same for both directions.
            const int level = c.deepestFirst ? kLevels - 1 - i : i;
            answers[size_t(level)] = chain[size_t(level)]->IsActive();
        }
        // With inactiveLevel 2, levels 0 and 1 are active and 2 to 5 are not; with 0 none is
        // active; with -1 all are.
        for (int level = 0; level < kLevels; ++level)
            EXPECT_EQ(answers[size_t(level)], c.inactiveLevel < 0 || level < c.inactiveLevel) << "level " << level;
    }
}

TEST_F(GameObjectTest, PersistentObjectIsNeverActiveInHierarchy)
{
    Quelt::GameObject& go = Make("Asset", nullptr, false);
    go.SetIsPersistent(true);
    // Sets the bit directly, without running an activation. IsActive still answers false for a
    // persistent object, while IsActiveIgnoreImplicitPrefab reports the bit.
    go.SetActiveBitInternal(true);
    EXPECT_FALSE(go.IsActive());
    EXPECT_TRUE(go.IsActiveIgnoreImplicitPrefab());
    // Put back so that TearDown takes apart an ordinary object.
    go.SetIsPersistent(false);
}

TEST_F(GameObjectTest, ReentrantActivationIsRefusedAndLeavesTheObjectAlone)
{
    Quelt::GameObject& parent = Make("P");
    Quelt::GameObject& child = Make("C", &parent);
    // Index 1 is the recorder. Its hook runs while the parent's deactivation is still walking the
    // children, and tries to switch the child on from inside that walk.
    static_cast<RecordingComponent*>(child.GetComponentPtrAtIndex(1))->onDeactivate = [](RecordingComponent& self)
    { self.GetGameObject().SetSelfActive(true); };
    LogCapture log;
    parent.SetSelfActive(false);
    EXPECT_TRUE(log.Contains("GameObject is already being activated or deactivated."));
    // The refused call changes nothing: the child keeps the flag it had and is inactive only
    // because of its parent.
    EXPECT_TRUE(child.IsSelfActive());
    EXPECT_FALSE(child.IsActive());
}

TEST_F(GameObjectTest, LayerChangesAreDeliveredAndOutOfRangeLayersRefused)
{
    Quelt::GameObject& go = Make("L");
    gCalls.clear();
    go.SetLayer(5);
    EXPECT_EQ(go.GetLayer(), 5u);
    EXPECT_EQ(go.GetLayerMask(), 1u << 5);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"L:LayerChanged"}));

    // The values just outside the valid range at either end. A refused layer must leave the
    // earlier layer 5 in place and send no message.
    for (int bad : {32, -1})
    {
        gCalls.clear();
        LogCapture log;
        go.SetLayer(bad);
        EXPECT_TRUE(
            log.Contains("A game object can only be in one layer. The layer needs to be in the range [0...31]"));
        EXPECT_EQ(go.GetLayer(), 5u);
        EXPECT_TRUE(gCalls.empty());
    }
}

TEST_F(GameObjectTest, SetTagMovesBetweenActiveListsAndSendsLayerChanged)
{
    Quelt::GameObject& go = Make("T");
    // Walks the ring backwards from its head until it meets the head again. The head is only a
    // marker and has no game object to compare.
    auto inList = [&](int list)
    {
        Quelt::GameObjectListNode* head = Quelt::GameObject::GetActiveGameObjectListHead(list);
        for (Quelt::GameObjectListNode* n = head->previous; n != head; n = n->previous)
            if (n->owner == &go)
                return true;
        return false;
    };
    // An untagged active object sits in list 1; giving it a tag moves it to list 0, and
    // deactivating it takes it off that list as well.
    EXPECT_TRUE(inList(1));
    gCalls.clear();
    go.SetTag(7);
    EXPECT_TRUE(inList(0));
    EXPECT_FALSE(inList(1));
    EXPECT_EQ(gCalls, (std::vector<std::string>{"T:LayerChanged"}));
    go.SetSelfActive(false);
    EXPECT_FALSE(inList(0));
}

TEST_F(GameObjectTest, RemovalIsAnnouncedToTheRemainingComponentsOnly)
{
    Quelt::GameObject& go = Make("R");
    SilentComponent* silent = Produce<SilentComponent>();
    go.AddComponentInternal(silent);
    RecordingComponent* removed = static_cast<RecordingComponent*>(go.GetComponentPtrAtIndex(1));
    go.AddComponentInternal(Produce<RecordingComponent>());
    gCalls.clear();

    // The list is transform, recorder, silent, recorder. Removing index 1 leaves three, and only
    // the last one has a handler, so a single entry is expected. A second entry would mean the
    // removed recorder was told of its own removal.
    go.RemoveComponentAtIndex(1);
    EXPECT_EQ(removed->GetGameObjectPtr(), nullptr);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"R:Removed RecordingComponent"}));
    EXPECT_EQ(go.GetComponentCount(), 3);
    // Removal detaches the component without destroying it, and TearDown can no longer reach it
    // through the game object.
    DestroySingleObject(removed);
}

TEST_F(GameObjectTest, QueriesUseTheListOrder)
{
    Quelt::GameObject& go = Make("Q");
    go.AddComponentInternal(Produce<RecordingComponent>());
    EXPECT_EQ(go.QueryComponentTransformPtr(), go.GetComponentPtrAtIndex(0));
    EXPECT_EQ(go.QueryComponent<RecordingComponent>(), go.GetComponentPtrAtIndex(1));
    // Asking for the base class matches the first entry of the list, here the transform, whereas
    // the exact-type query below finds nothing for 217.
    EXPECT_EQ(go.QueryComponentImplementation(ClassID(Component)), go.GetComponentPtrAtIndex(0));
    EXPECT_EQ(go.CountDerivedComponents(216), 2);
    EXPECT_EQ(go.QueryComponentExactTypeImplementation(217), nullptr);
    EXPECT_EQ(go.GetComponentIndex(go.GetComponentPtrAtIndex(2)), 2);
    EXPECT_STREQ(go.GetComponentPtrAtIndex(1)->GetName(), "Q");
}

TEST_F(GameObjectTest, ConsistencyRemovesDuplicatesAndForeignComponentsAndRestoresTheTransform)
{
    Quelt::GameObject& go = Make("Fix");
    Quelt::GameObject& other = Make("Other");
    Quelt::Component* recorder = go.GetComponentPtrAtIndex(1);
    Quelt::Component* foreign = other.GetComponentPtrAtIndex(1);
    auto& entries = go.GetComponentContainerInternal();
    // A loaded list: recorder twice, another object's component, transform last.
    Quelt::GameObject::ComponentPair transform = entries[0];
    // The transform's entry was copied out first, since clearing the container destroys its
    // elements.
    entries.clear();
    entries.push_back({216, recorder});
    entries.push_back({216, recorder});
    entries.push_back({216, foreign});
    entries.push_back(transform);

    LogCapture log;
    // Expected to turn recorder, recorder, foreign, transform into transform, recorder.
    go.CheckConsistency();
    EXPECT_TRUE(log.Contains("Object GameObject (named 'Fix') has multiple entries of the same RecordingComponent "
                             "component. Removing it!"));
    EXPECT_TRUE(log.Contains("Failed to load component (RecordingComponent)! Removing it!"));
    // Moving the transform to the front must not be mistaken for a second one.
    EXPECT_FALSE(log.Contains("multiple Transform"));
    ASSERT_EQ(go.GetComponentCount(), 2);
    EXPECT_EQ(go.GetComponentPtrAtIndex(0), transform.component.Get());
    EXPECT_EQ(go.GetComponentPtrAtIndex(1), recorder);
    EXPECT_EQ(foreign->GetHideFlags(), 61);
    // The foreign component is dropped from this list only; it still belongs to the other object,
    // whose TearDown pass destroys it.
    EXPECT_EQ(foreign->GetGameObjectPtr(), &other);
}

TEST_F(GameObjectTest, ConsistencyAddsAMissingTransform)
{
    Quelt::GameObject& go = Make("NoTransform");
    Quelt::Component* transform = go.GetComponentPtrAtIndex(0);
    Quelt::GameObject::RemoveComponentFromGameObjectInternal(*transform);
    // Leaves the recorder alone at index 0, so the new transform has to be inserted before it, not
    // appended.
    DestroySingleObject(transform);

    LogCapture log;
    go.CheckConsistency();
    EXPECT_TRUE(log.Contains("Transform component could not be found on game object. Adding one!"));
    EXPECT_FALSE(log.Contains("multiple Transform"));
    ASSERT_EQ(go.GetComponentCount(), 2);
    EXPECT_EQ(go.GetComponentClassIDAtIndex(0), int(ClassID(Transform)));
}

// Loaded data whose component entries read as null (a missing object, or a
// reference of another class) is repaired when the game object wakes: the
// null entries go, and a transform is there again at index 0.
TEST_F(GameObjectTest, AGameObjectLoadedWithNullComponentEntriesRepairsItselfWhenItWakes)
{
    // Index 0 loses the transform, which has to be made again; index 1 loses the recorder, which
    // can't be, so only the transform remains.
    for (size_t nullAt : {size_t(0), size_t(1)})
    {
        SCOPED_TRACE(nullAt);
        Quelt::GameObject& go = Make("Loaded");
        auto& entries = go.GetComponentContainerInternal();
        Quelt::Component* lost = entries[nullAt].component;
        entries[nullAt].component = nullptr;
        if (nullAt == 0)
            DestroySingleObject(lost);

        LogCapture log;
        // The repair has to happen within the wake itself; the test never calls CheckConsistency.
        go.AwakeFromLoad(kDidLoadThreaded);
        EXPECT_TRUE(log.Contains("could not be loaded when loading game object. Cleaning up!")) << nullAt;
        ASSERT_EQ(go.GetComponentClassIDAtIndex(0), int(ClassID(Transform)));
        for (int i = 0; i < go.GetComponentCount(); ++i)
            EXPECT_NE(go.GetComponentPtrAtIndex(i), nullptr) << i;
        // The recorder stays; a lost transform is made again.
        EXPECT_EQ(go.GetComponentCount(), nullAt == 0 ? 2 : 1);
    }
}

// A stored entry's class is only a claim: a query downcasts by it. Whatever
// the wake (on the loading thread, or in any awake mode), each entry takes
// its component's class, and a mismatch is named once.
TEST_F(GameObjectTest, EveryWakeTakesEachEntrysClassFromItsComponent)
{
    struct Case
    {
        const char* name;
        bool threaded; // the loading thread's wake
        AwakeFromLoadMode mode;
        int32_t storedClass;
    };
    const Case cases[] = {
        {"a recorder stored as the silent class, threaded wake", true, kAwakeDefault, 217},
        {"the same, loaded wake", false, kDidLoadThreaded, 217},
        {"the same, default wake", false, kAwakeDefault, 217},
        {"the same, wake made from code", false, kAwakeCreatedFromCode, 217},
        {"a recorder stored as a transform", false, kAwakeDefault, int32_t(ClassID(Transform))},
        {"a recorder stored as no class at all", false, kAwakeDefault, 0x7FFFFFFF},
        {"a recorder stored as a negative class", true, kAwakeDefault, -7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Quelt::GameObject& go = Make("Claimed");
        Quelt::Component* recorder = go.GetComponentPtrAtIndex(1);
        // Only the stored class is falsified. The pointer still leads to the recorder, so the
        // right class can be read from the component.
        go.GetComponentContainerInternal()[1].typeID = c.storedClass;
        LogCapture log;
        if (c.threaded)
            go.AwakeFromLoadThreaded();
        // Runs after a threaded wake as well. The log count of one shows that the second wake
        // finds the entry already corrected and stays silent.
        go.AwakeFromLoad(c.mode);
        EXPECT_EQ(go.GetComponentClassIDAtIndex(1), 216);
        EXPECT_EQ(go.QueryComponentExactTypeImplementation(216), recorder);
        EXPECT_EQ(go.QueryComponentExactTypeImplementation(217), nullptr);
        EXPECT_EQ(go.QueryComponentTransformPtr(), go.GetComponentPtrAtIndex(0));
        EXPECT_EQ(go.GetComponentCount(), 2);
        const std::string message = "Component (RecordingComponent) is listed as class " +
                                    std::to_string(c.storedClass) + " by its game object 'Claimed'. Fixing!";
        EXPECT_EQ(log.Count(), 1u);
        EXPECT_TRUE(log.Contains(message)) << message;
    }
    // A list that is right says nothing.
    Quelt::GameObject& go = Make("Right");
    LogCapture log;
    go.AwakeFromLoadThreaded();
    go.AwakeFromLoad(kDidLoadThreaded);
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(GameObjectTest, ComponentConsistencyReattachesToAnOwnerThatForgotIt)
{
    Quelt::GameObject& go = Make("Owner");
    Quelt::Component* recorder = go.GetComponentPtrAtIndex(1);
    // Breaks the link on one side: the owner forgets the recorder, but the recorder still points
    // to its owner.
    go.GetComponentContainerInternal().erase(go.GetComponentContainerInternal().begin() + 1);
    gCalls.clear();
    LogCapture log;
    recorder->CheckConsistency();
    EXPECT_TRUE(log.Contains("CheckConsistency: GameObject does not reference component RecordingComponent. Fixing."));
    EXPECT_EQ(go.GetComponentIndex(recorder), 1);
    // The owner is active, so the reattached component is woken straight away with mode 8, without
    // the mode 0 call that an inactive object gives.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"Owner:Awake8"}));
}
} // namespace
