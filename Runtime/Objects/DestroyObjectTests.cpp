/*
 * Exercises immediate and delayed destruction against the object model, the batch deletion thread
 * and a captured log. A recorder component appends its deactivation, destroy notice and freeing to
 * a shared event list, and a batch callback stores the slot and non-null counts of each record.
 * The fixture runs the deletion thread around each test, so a test that reads what a destroyed
 * hierarchy left behind must flush first. Roots are kept by instance ID, which lets teardown
 * destroy whatever is still alive. The delayed tests add their own call manager, driven by a clock
 * that they set by hand.
 */
#include "Runtime/Objects/DestroyObject.h"

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/Behaviours/DelayedCallClockForTests.h"
#include "Runtime/Objects/Behaviours/DelayedCallManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Guards gEvents and gRecords, since a recorder freed with its hierarchy appends from the deletion
// thread. The tests read and clear both without the lock, so nothing may be waiting to be freed at
// that point.
std::mutex gEventsMutex;
std::vector<std::string> gEvents;
// Atomic because the recorder's destructor counts itself on whichever thread runs it.
std::atomic<int> gFreedOffMainThread{0};
std::atomic<int> gFreedOnMainThread{0};
// One pair per batch record: the slots it held, then how many of them were non-null.
std::vector<std::pair<uint32_t, uint32_t>> gRecords;

void Event(const std::string& text)
{
    std::lock_guard<std::mutex> lock(gEventsMutex);
    gEvents.push_back(text);
}

void RecordBatch(uint32_t count, uint32_t nonNull)
{
    std::lock_guard<std::mutex> lock(gEventsMutex);
    gRecords.emplace_back(count, nonNull);
}
} // namespace

// Records its deactivation, destroy notice and freeing; callbacks may act.
class DestroyRecorder : public Quelt::Component
{
    QUELT_DECLARE_OBJECT_CLASS(DestroyRecorder, Quelt::Component, ClassIDType(311), "DestroyRecorder")
    DestroyRecorder(MemLabelIdentifier label, ObjectCreationMode mode) : Quelt::Component(label, mode) {}
    // Runs on the deletion thread when the whole game object is destroyed, so m_OnFreed must not
    // touch main-thread data without synchronisation.
    ~DestroyRecorder() override
    {
        (Thread::CurrentThreadIsMainThread() ? gFreedOnMainThread : gFreedOffMainThread)++;
        if (m_Record)
            Event(m_Label + " freed");
        if (m_OnFreed)
            m_OnFreed();
    }
    // The event carries the numeric operation, which the tests compare: 2 when the game object is
    // destroyed, 1 when only the component is.
    void Deactivate(Quelt::DeactivateOperation operation) override
    {
        if (m_Record)
            Event(m_Label + " Deactivate " + std::to_string(int(operation)));
        // A copy: the callback may destroy this component.
        if (std::function<void()> callback = m_OnDeactivate)
            callback();
    }
    void WillDestroyComponent() override
    {
        if (m_Record)
            Event(m_Label + " WillDestroy");
        // Copied here too, so that the callable outlives a callback that resets the member.
        if (std::function<void()> callback = m_OnWillDestroy)
            callback();
    }

    // Prefix of each event. Make sets it only after the component has been attached.
    std::string m_Label;
    bool m_Record = true;
    std::function<void()> m_OnDeactivate;
    std::function<void()> m_OnWillDestroy;
    std::function<void()> m_OnFreed;
};

QUELT_REGISTER_CORE_CLASS(DestroyRecorder, nullptr, nullptr, nullptr);

namespace
{
class DestroyObjectTest : public ::testing::Test
{
protected:
    // GoogleTest calls this once per suite and the delayed suite inherits it, so these
    // initialisers can run more than once in a process.
    static void SetUpTestSuite()
    {
        EnsureObjectModelForTests();
        Quelt::GameObject::InitializeClass();
        RectTransform::InitializeClass();
    }
    // The event list, records and counters are globals that outlive a test, so they are reset
    // here. The callback is installed before the thread starts, so that no record is missed.
    void SetUp() override
    {
        gEvents.clear();
        gRecords.clear();
        gFreedOffMainThread = 0;
        gFreedOnMainThread = 0;
        SetBatchDeleteRecordCallback(&RecordBatch);
        StartBatchDeletionThread();
    }
    // The order matters. Immediate destruction is allowed again first, or the remaining roots
    // would be refused; the roots go while the thread still runs; the callback is removed only
    // once the thread has stopped.
    void TearDown() override
    {
        SetDisableImmediateDestruction(false);
        // Whatever a test left alive goes the ordinary way.
        for (int id : m_Roots)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        StopBatchDeletionThread();
        SetBatchDeleteRecordCallback(nullptr);
    }

    // An active game object with a transform and a recorder under parent.
    Quelt::GameObject& Make(const char* name, Quelt::GameObject* parent = nullptr, bool root = true)
    {
        Quelt::GameObject& go = CreateGameObject(name);
        DestroyRecorder* recorder = static_cast<DestroyRecorder*>(
            AddComponentWithRequirements(go, DestroyRecorder::GetClassIDStatic(), nullptr, nullptr));
        recorder->m_Label = name;
        // Only roots are remembered, because children go down with their parent.
        if (parent)
            go.GetComponent<Transform>().SetParent(&parent->GetComponent<Transform>());
        else if (root)
            m_Roots.push_back(go.GetInstanceID());
        return go;
    }
    // Dereferences the query result unchecked, so the game object must still have its recorder.
    static DestroyRecorder& Recorder(Quelt::GameObject& go) { return *go.QueryComponent<DestroyRecorder>(); }
    // An ID stops resolving when the object is destroyed, which can be well before the deletion
    // thread frees its memory.
    static bool Alive(int id) { return Object::IDToPointer(id) != nullptr; }
    // Everything handed over is freed once the thread has stopped.
    void Flush()
    {
        StopBatchDeletionThread();
        StartBatchDeletionThread();
    }

    // IDs rather than pointers: a root that the test has already destroyed looks up as null in
    // teardown and is skipped.
    std::vector<int> m_Roots;
};

TEST_F(DestroyObjectTest, HierarchyIsDeactivatedToldAndFreedChildrenFirstOnTheThread)
{
    Quelt::GameObject& root = Make("Root");
    Quelt::GameObject& a = Make("A", &root);
    Make("A1", &a);
    Make("B", &root);
    const int rootID = root.GetInstanceID();
    const int aID = a.GetInstanceID();
    gEvents.clear();

    DestroyObjectHighLevel(&root);
    EXPECT_FALSE(Alive(rootID));
    EXPECT_FALSE(Alive(aID));
    Flush();

    // The three rows are separate passes: every deactivation comes before the first notice, and
    // every notice before the first freeing. Parents are told before their children but freed
    // after them.
    EXPECT_EQ(gEvents, (std::vector<std::string>{
                           "A1 Deactivate 2", "A Deactivate 2", "B Deactivate 2", "Root Deactivate 2", // children first
                           "Root WillDestroy", "A WillDestroy", "A1 WillDestroy", "B WillDestroy",     // pre-order
                           "A1 freed", "A freed", "B freed", "Root freed",                             // post-order
                       }));
    // Only recorders are counted, one per game object, not the game objects or transforms.
    EXPECT_EQ(gFreedOffMainThread.load(), 4);
    EXPECT_EQ(gFreedOnMainThread.load(), 0);
    // 4 game objects, each with a transform and a recorder.
    EXPECT_EQ(gRecords, (std::vector<std::pair<uint32_t, uint32_t>>{{12, 12}}));
}

TEST_F(DestroyObjectTest, DestroyingAChildTakesItOutOfItsParentsChildren)
{
    Quelt::GameObject& root = Make("Root");
    Quelt::GameObject& a = Make("A", &root);
    Make("A1", &a);
    Make("B", &root);
    const int rootID = root.GetInstanceID();
    DestroyObjectHighLevel(&a);
    Flush();
    Transform& rootTransform = root.GetComponent<Transform>();
    ASSERT_EQ(rootTransform.GetChildrenCount(), 1);
    EXPECT_STREQ(rootTransform.GetChild(0).GetGameObject().GetName(), "B");

    // The parent goes later without meeting the freed child.
    gEvents.clear();
    DestroyObjectHighLevel(&root);
    EXPECT_FALSE(Alive(rootID));
    Flush();
    // A and A1 were freed by the first destruction, Root and B by the second.
    EXPECT_EQ(gFreedOffMainThread.load(), 4);
}

TEST_F(DestroyObjectTest, ADestroyedChildLeavesItsParent)
{
    Quelt::GameObject& root = Make("Root");
    Quelt::GameObject& a = Make("A", &root);
    Make("A1", &a);
    Quelt::GameObject& b = Make("B", &root);
    const int aID = a.GetInstanceID();
    // Unlike the test above, the parent is inspected before the flush: the child must be out of
    // the list as soon as the call returns.
    DestroyObjectHighLevel(&a);
    EXPECT_FALSE(Alive(aID));
    Transform& transform = root.GetComponent<Transform>();
    ASSERT_EQ(transform.GetChildrenCount(), 1);
    EXPECT_EQ(&transform.GetChild(0), &b.GetComponent<Transform>());
    Flush();
}

TEST_F(DestroyObjectTest, RecordsHoldAtMost256PointersAndNullSlotsAreSkipped)
{
    // 150 game objects with transforms: 300 objects.
    Quelt::GameObject& root = CreateGameObject("Big");
    // CreateGameObject adds no recorder, so each object counts as two: itself and its transform.
    m_Roots.push_back(root.GetInstanceID());
    for (int i = 0; i < 149; ++i)
        CreateGameObject("Child").GetComponent<Transform>().SetParent(&root.GetComponent<Transform>());
    DestroyObjectHighLevel(&root);
    Flush();
    // The follow-up batch is a full one: 44 pointers, the rest null slots.
    EXPECT_EQ(gRecords, (std::vector<std::pair<uint32_t, uint32_t>>{{256, 256}, {256, 44}}));

    gRecords.clear();
    Quelt::GameObject& kept = CreateGameObject("Kept");
    m_Roots.push_back(kept.GetInstanceID());
    Quelt::Component* loose = kept.GetComponentPtrAtIndex(0);
    // The transform is detached first, so that it can be deleted by ID without its game object.
    Quelt::GameObject::RemoveComponentFromGameObjectInternal(*loose);
    // One ID that resolves and two that should not. The record keeps a slot for each, hence 3
    // slots with 1 non-null pointer.
    const int ids[] = {loose->GetInstanceID(), loose->GetInstanceID() + 1000000, -77};
    DeleteObjectsByInstanceID(ids, 3);
    EXPECT_FALSE(Alive(ids[0]));
    Flush();
    EXPECT_EQ(gRecords, (std::vector<std::pair<uint32_t, uint32_t>>{{3, 1}}));
}

// name also selects the target component in the loop, so it is more than a trace label.
struct RefusalCase
{
    const char* name;
    bool skipDependencyCheck;
    const char* message;
};

TEST_F(DestroyObjectTest, ComponentRefusalsLeaveTheComponentInPlace)
{
    // Rigidbody (54) and HingeJoint (59) are the stand-ins registered by the
    // requirement tests in this executable.
    ASSERT_NE(Object::ClassIDToRTTI(59), nullptr);
    Quelt::GameObject& go = Make("Box");
    // Class 59 requires class 54, so adding the joint brings the body along; the test never adds
    // the first body itself.
    Quelt::Component* joint = AddComponentWithRequirements(go, 59, nullptr, nullptr);
    ASSERT_NE(joint, nullptr);
    Quelt::Component* body = go.QueryComponentExactTypeImplementation(54);
    Quelt::Component* transform = go.QueryComponentTransformPtr();

    const RefusalCase cases[] = {
        {"Rigidbody", false, "Can't remove Rigidbody because HingeJoint depends on it"},
        {"Transform", false,
         "Can't destroy Transform component of 'Box'. If you want to destroy the game object, please call 'Destroy' "
         "on the game object instead. Destroying the transform component is not allowed."},
    };
    for (const RefusalCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Quelt::Component* target = std::string(c.name) == "Rigidbody" ? body : transform;
        LogCapture log;
        // Count and liveness together show that a refusal neither detaches nor destroys the
        // target.
        const int count = go.GetComponentCount();
        DestroyObjectHighLevel(target, c.skipDependencyCheck);
        EXPECT_TRUE(log.Contains(c.message));
        EXPECT_EQ(go.GetComponentCount(), count);
        EXPECT_TRUE(Alive(target->GetInstanceID()));
    }

    // A second body of the same class takes the first one's place.
    QueltStr error;
    // With two bodies attached the joint's requirement survives the loss of one, so the next
    // destruction passes the dependency check without a message.
    Quelt::Component* second = CreateAndAttachComponent(go, 54, nullptr, nullptr, &error);
    ASSERT_NE(second, nullptr);
    const int bodyID = body->GetInstanceID();
    {
        LogCapture log;
        DestroyObjectHighLevel(body);
        EXPECT_EQ(log.Count(), 0u);
    }
    EXPECT_FALSE(Alive(bodyID));
    EXPECT_EQ(go.GetComponentIndex(body), -1);

    // The last one may still go when the check is skipped.
    const int secondID = second->GetInstanceID();
    // The joint is still attached and now loses its last body; without the flag this call would be
    // refused like the first case.
    DestroyObjectHighLevel(second, true);
    EXPECT_FALSE(Alive(secondID));
}

TEST_F(DestroyObjectTest, RectTransformAndDisabledImmediateDestructionAreRefused)
{
    // Assembled by hand so that the RectTransform is the only component, as CreateGameObject would
    // already have added a plain transform. The component is attached before Activate.
    Quelt::GameObject& go =
        *static_cast<Quelt::GameObject*>(Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault));
    go.Reset();
    go.SetName("Panel");
    go.AwakeFromLoad(kAwakeCreatedFromCode);
    RectTransform* rect =
        static_cast<RectTransform*>(Object::Produce(ClassID(RectTransform), 0, kMemBaseObject, kCreateObjectDefault));
    rect->Reset();
    go.AddComponentInternal(rect);
    go.Activate();
    m_Roots.push_back(go.GetInstanceID());

    {
        LogCapture log;
        // The flag skips only the dependency check; the ban on removing the transform still holds.
        DestroyObjectHighLevel(rect, true);
        EXPECT_TRUE(log.Contains("Can't destroy RectTransform component of 'Panel'. If you want to destroy the game "
                                 "object, please call 'Destroy' on the game object instead. Destroying the "
                                 "RectTransform component is not allowed."));
        EXPECT_EQ(go.GetComponentCount(), 1);
    }

    // While this is set, both components and game objects are refused, each with its own message.
    // The RectTransform now gets the general refusal instead of the one above.
    SetDisableImmediateDestruction(true);
    LogCapture log;
    DestroyObjectHighLevel(rect);
    DestroyObjectHighLevel(&go);
    EXPECT_TRUE(log.Contains("Destroying components immediately is not permitted during physics trigger/contact, "
                             "animation event callbacks or OnValidate. You must use Destroy instead."));
    EXPECT_TRUE(log.Contains("Destroying GameObjects immediately is not permitted during physics trigger/contact, "
                             "animation event callbacks or OnValidate. You must use Destroy instead."));
    EXPECT_TRUE(Alive(go.GetInstanceID()));
    SetDisableImmediateDestruction(false);
}

TEST_F(DestroyObjectTest, DestroyingFromCallbacksIsRefusedOrEndsQuietly)
{
    // From its own deactivation: the game object is being deactivated.
    Quelt::GameObject& go = Make("Self");
    LogCapture log;
    // SetSelfActive(false) below runs this callback in the middle of the deactivation, which is
    // when destroying the game object is refused.
    Recorder(go).m_OnDeactivate = [&go] { DestroyObjectHighLevel(&go); };
    go.SetSelfActive(false);
    EXPECT_TRUE(log.Contains("Cannot destroy GameObject while it is being activated or deactivated."));
    EXPECT_TRUE(Alive(go.GetInstanceID()));
    // Cleared so that the later destruction in teardown cannot call it again.
    Recorder(go).m_OnDeactivate = nullptr;

    // A component destroyed again while its game object goes.
    log.Clear();
    Quelt::GameObject& other = Make("Twice");
    DestroyRecorder& recorder = Recorder(other);
    // By the time of the notice the whole game object is already being destroyed, so this nested
    // request is logged and refused.
    recorder.m_OnWillDestroy = [&recorder] { DestroyObjectHighLevel(&recorder); };
    DestroyObjectHighLevel(&other);
    EXPECT_TRUE(log.Contains(
        "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy."));

    // A component that destroys itself during its deactivation ends the
    // outer destruction quietly.
    log.Clear();
    Quelt::GameObject& host = Make("Host");
    DestroyRecorder& quitter = Recorder(host);
    const int quitterID = quitter.GetInstanceID();
    quitter.m_OnDeactivate = [&quitter]
    {
        // Detaching and then destroying frees the component before its own Deactivate returns. The
        // outer call must notice that it is gone and not send the notice or destroy it again.
        Quelt::GameObject::RemoveComponentFromGameObjectInternal(quitter);
        DestroySingleObject(&quitter);
    };
    DestroyObjectHighLevel(&quitter);
    EXPECT_FALSE(Alive(quitterID));
    // Make attaches a transform and a recorder, so only the transform is left.
    EXPECT_EQ(host.GetComponentCount(), 1);
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(DestroyObjectTest, GameObjectActivatingDuringCollectionStaysWithItsWholeSubtree)
{
    // C deactivates itself and destroys the hierarchy from that callback:
    // C and its child D must stay, detached and whole.
    Quelt::GameObject& root = Make("R");
    Quelt::GameObject& p = Make("P", &root);
    Quelt::GameObject& c = Make("C", &p);
    Quelt::GameObject& d = Make("D", &c);
    const int rootID = root.GetInstanceID(), pID = p.GetInstanceID();
    const int cID = c.GetInstanceID(), dID = d.GetInstanceID();
    LogCapture log;
    Recorder(c).m_OnDeactivate = [&root, &c]
    {
        // Reset before destroying, so that a further deactivation cannot re-enter. Clearing the
        // member is possible here because Deactivate runs a copy.
        Recorder(c).m_OnDeactivate = nullptr;
        DestroyObjectHighLevel(&root);
    };
    // Starts the chain: C begins to deactivate, its recorder destroys R, and collection walks R
    // and P, then meets C in the middle of its change and leaves it out.
    c.SetSelfActive(false);

    EXPECT_TRUE(log.Contains("Cannot destroy GameObject while it is being activated or deactivated."));
    EXPECT_FALSE(Alive(rootID));
    EXPECT_FALSE(Alive(pID));
    ASSERT_TRUE(Alive(cID));
    ASSERT_TRUE(Alive(dID));
    Transform& ct = c.GetComponent<Transform>();
    // Its old parent P is gone, so C must have become a root rather than keep a dangling parent.
    EXPECT_EQ(ct.GetParent(), nullptr);
    ASSERT_EQ(ct.GetChildrenCount(), 1);
    EXPECT_EQ(&ct.GetChild(0).GetGameObject(), &d);
    // D was not changing state itself; it is spared because it sits below C, and it must not be
    // left marked as destroying.
    EXPECT_FALSE(d.IsDestroying());
    Flush();
    // The recorders of R and P; C and D are not handed over.
    EXPECT_EQ(gFreedOffMainThread.load(), 2);
    // Make remembered only R, so the detached C has to be added for teardown, which takes D with
    // it.
    m_Roots.push_back(cID);
}

// Walks both active lists, which are circular with the head as sentinel; an empty list has
// head->next equal to head. The given game objects are compared by address only and may already be
// destroyed, but the linked nodes must still be readable memory.
bool ActiveListsHold(const std::vector<const Quelt::GameObject*>& gameObjects)
{
    for (int list = 0; list < 2; ++list)
    {
        Quelt::GameObjectListNode* head = Quelt::GameObject::GetActiveGameObjectListHead(list);
        for (Quelt::GameObjectListNode* node = head->next; node != head; node = node->next)
            for (const Quelt::GameObject* go : gameObjects)
                if (node->owner == go)
                    return true;
    }
    return false;
}

TEST_F(DestroyObjectTest, GameObjectReactivatedWhileBeingDestroyedIsUnlinkedBeforeHandOver)
{
    // The deletion thread is held up by an earlier batch, so the main thread
    // can look at its lists while the hierarchy waits to be freed.
    std::atomic<bool> release{false};
    Quelt::GameObject& blocker = Make("Blocker");
    // Runs in the recorder's destructor on the deletion thread and holds it there until release is
    // set. Use no ASSERT before that store: an early return would end the life of release while
    // the thread still reads it.
    Recorder(blocker).m_OnFreed = [&release]
    {
        while (!release.load(std::memory_order_acquire))
            Thread::Sleep(0.001);
    };
    // Must be handed over before the hierarchy below, so that the thread is already held up when R
    // and K are queued.
    DestroyObjectHighLevel(&blocker);

    Quelt::GameObject& root = Make("R");
    Quelt::GameObject& child = Make("K", &root);
    const std::vector<const Quelt::GameObject*> destroyed = {&root, &child};
    // The notice comes after deactivation, so these callbacks make the objects active again and
    // link them back into the lists. Root uses SetSelfActive and the child Activate, to cover both
    // ways in.
    Recorder(root).m_OnWillDestroy = [&root] { root.SetSelfActive(true); };
    Recorder(child).m_OnWillDestroy = [&child] { child.GetComponent<Transform>().GetGameObject().Activate(); };
    const int rootID = root.GetInstanceID();
    DestroyObjectHighLevel(&root);
    EXPECT_FALSE(Alive(rootID));
    // Nothing the thread frees is still linked: making and linking other
    // game objects now touches none of it.
    EXPECT_FALSE(ActiveListsHold(destroyed));
    // Linking new nodes writes to their neighbours, so this would touch a destroyed game object if
    // one were still in a list.
    for (int i = 0; i < 50; ++i)
        Make("Other");
    // Pairs with the acquire load in the callback. It has to come before the flush, which would
    // otherwise wait for a thread that never finishes.
    release.store(true, std::memory_order_release);
    Flush();
    // The recorders of Blocker, R and K. The fifty others live until teardown.
    EXPECT_EQ(gFreedOffMainThread.load(), 3);
}

TEST_F(DestroyObjectTest, OtherObjectsAreDestroyedOnTheSpot)
{
    Quelt::GameObject& go = CreateGameObject("Loose");
    Quelt::Component* transform = go.GetComponentPtrAtIndex(0);
    // Without a game object, the refusal that protects an attached transform does not apply.
    Quelt::GameObject::RemoveComponentFromGameObjectInternal(*transform);
    const int id = transform->GetInstanceID();
    DestroyObjectHighLevel(transform); // no game object
    EXPECT_FALSE(Alive(id));
    DestroyObjectHighLevel(nullptr);
    // Destroyed in teardown, although it has no components left.
    m_Roots.push_back(go.GetInstanceID());
}

TEST_F(DestroyObjectTest, HundredThousandObjectsAreFreedWhileTheMainThreadWorks)
{
    const int kRoots = 10, kChildren = 4999; // 50,000 game objects, 100,000 objects
    std::vector<int> rootIDs;
    for (int r = 0; r < kRoots; ++r)
    {
        Quelt::GameObject& root = CreateGameObject("Root");
        rootIDs.push_back(root.GetInstanceID());
        Transform& parent = root.GetComponent<Transform>();
        // Parenting without messages keeps the set-up of 49,990 children cheap.
        for (int i = 0; i < kChildren; ++i)
            CreateGameObject("Leaf").GetComponent<Transform>().SetParent(&parent, Transform::kSetParentNoMessages);
    }
    uint64_t work = 0;
    for (int id : rootIDs)
    {
        DestroyObjectHighLevel(Object::IDToPointer(id));
        // Main-thread work goes on while the thread frees.
        Quelt::GameObject& scratch = CreateGameObject("Scratch");
        work += uint64_t(scratch.GetInstanceID());
        // Each pass adds a small hierarchy of two objects to the queue while the large one may
        // still be being freed.
        DestroyObjectHighLevel(&scratch);
    }
    for (int id : rootIDs)
        EXPECT_FALSE(Alive(id));
    EXPECT_NE(work, 0u);
    Flush();
    uint64_t freed = 0;
    // Sums the non-null pointers, because the slot count of a partly filled record would be too
    // high.
    for (const auto& record : gRecords)
        freed += record.second;
    // Two objects for each of the 10 * 5000 game objects, plus two for each of the 10 scratch
    // objects: 100,000 + 20 = 100,020.
    EXPECT_EQ(freed, uint64_t(2 * kRoots * (kChildren + 1) + 2 * kRoots));
}

// Replaces the delayed call manager in the context with one that reads m_Clock, so time moves only
// when a test moves it.
class DestroyObjectDelayedTest : public DestroyObjectTest
{
protected:
    void SetUp() override
    {
        DestroyObjectTest::SetUp();
        // Kept so that teardown can put it back for whatever runs next in the process.
        m_Previous = GetManagerPtrFromContext(ManagerContext::kDelayedCallManager);
        m_Manager = static_cast<DelayedCallManager*>(
            Object::Produce(ClassID(DelayedCallManager), 0, kMemBaseObject, kCreateObjectDefault));
        // A fatal failure here skips the test body but not TearDown, which is why TearDown checks
        // m_Manager.
        ASSERT_NE(m_Manager, nullptr);
        m_Manager->SetTimeSource(&m_Clock);
        SetManagerInContext(ManagerContext::kDelayedCallManager, m_Manager);
    }
    void TearDown() override
    {
        // The previous manager goes back first, so that the context never points at a destroyed
        // one.
        SetManagerInContext(ManagerContext::kDelayedCallManager, m_Previous);
        if (m_Manager)
            DestroySingleObject(m_Manager);
        DestroyObjectTest::TearDown();
    }
    // Time and frame number move before the pass, because the manager reads them to decide which
    // calls are due.
    void FrameAt(double time)
    {
        m_Clock.frameTime = time;
        ++m_Clock.frame;
        m_Manager->RunDueCalls(DelayedCallManager::kDelayedFrameStep);
    }

    // The manager is given a pointer to this, so it must outlive the manager; TearDown destroys
    // the manager while the fixture still exists.
    DelayedCallTestClock m_Clock;
    DelayedCallManager* m_Manager = nullptr;
    Object* m_Previous = nullptr;
};

TEST_F(DestroyObjectDelayedTest, ObjectSurvivesUntilTheDelayHasPassed)
{
    Quelt::GameObject& go = Make("Timed");
    const int id = go.GetInstanceID();
    DestroyObjectDelayed(&go, 1.5f);
    EXPECT_EQ(m_Manager->GetCallCount(), 1u);

    FrameAt(1.0);
    EXPECT_TRUE(Alive(id));
    // Not a run point the call asks for.
    m_Clock.frameTime = 2.0;
    // The delay has passed by now, so only the run point keeps the object alive.
    m_Manager->RunDueCalls(DelayedCallManager::kDelayedFrameEnd);
    EXPECT_TRUE(Alive(id));

    FrameAt(2.0);
    EXPECT_FALSE(Alive(id));
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);

    // A fixed step reaches it as well, on the fixed-step clock.
    Quelt::GameObject& fixed = Make("Fixed");
    const int fixedID = fixed.GetInstanceID();
    // Set before scheduling, so the call is due at 2.0 + 0.5 = 2.5. The step below runs at exactly
    // 2.5, which shows that reaching the due time is enough.
    m_Clock.fixedTime = 2.0;
    DestroyObjectDelayed(&fixed, 0.5f);
    m_Clock.fixedTime = 2.5;
    m_Clock.inFixedStep = true;
    m_Manager->RunDueCalls(DelayedCallManager::kDelayedFixedStep);
    m_Clock.inFixedStep = false;
    EXPECT_FALSE(Alive(fixedID));
}

TEST_F(DestroyObjectDelayedTest, DestructionGoesThroughTheHighLevelChecks)
{
    Quelt::GameObject& go = Make("Hinged");
    ASSERT_NE(AddComponentWithRequirements(go, 59, nullptr, nullptr), nullptr);
    Quelt::Component* body = go.QueryComponentExactTypeImplementation(54);
    ASSERT_NE(body, nullptr);
    const int bodyID = body->GetInstanceID();
    const int count = go.GetComponentCount();

    LogCapture log;
    // Scheduling does no check; the refusal comes when the call runs.
    DestroyObjectDelayed(body, 0.25f);
    FrameAt(0.5);
    EXPECT_TRUE(log.Contains("Can't remove Rigidbody because HingeJoint depends on it"));
    EXPECT_TRUE(Alive(bodyID));
    EXPECT_EQ(go.GetComponentCount(), count);
    // Refused once, not retried.
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);

    // A plain component goes, deactivated and told first.
    gEvents.clear();
    DestroyRecorder& recorder = Recorder(go);
    const int recorderID = recorder.GetInstanceID();
    DestroyObjectDelayed(&recorder, 0.25f);
    // Scheduled at 0.5 with a delay of 0.25, so the call is due at 0.75 and this frame is past it.
    FrameAt(1.0);
    EXPECT_FALSE(Alive(recorderID));
    // No flush is needed: a component destroyed on its own is freed before the call returns,
    // unlike one that goes with its game object.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"Hinged Deactivate 1", "Hinged WillDestroy", "Hinged freed"}));
}

TEST_F(DestroyObjectDelayedTest, NegativeDelayIsDueAtTheNextPassAndNullIsHarmless)
{
    Quelt::GameObject& go = Make("Now");
    const int id = go.GetInstanceID();
    LogCapture log;
    DestroyObjectDelayed(nullptr, 0.0f);
    m_Clock.frameTime = 5.0;
    DestroyObjectDelayed(&go, -100.0f);
    // The null call is queued and counted like the other, then dropped when its turn comes,
    // without a log entry.
    EXPECT_EQ(m_Manager->GetCallCount(), 2u);
    // Even a call that is already overdue waits for a pass; scheduling never destroys on the spot.
    EXPECT_TRUE(Alive(id));

    // Same clock, next pass.
    m_Manager->RunDueCalls(DelayedCallManager::kDelayedFrameStep);
    EXPECT_FALSE(Alive(id));
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(DestroyObjectDelayedTest, ClearingTheDelayedCallsStillDestroys)
{
    Quelt::GameObject& go = Make("Cleared");
    const int id = go.GetInstanceID();
    DestroyObjectDelayed(&go, 100.0f);
    // The clock has not moved and 100 seconds are left, so the destruction comes from ClearAll
    // itself. Clearing is not a way to cancel.
    m_Manager->ClearAll();
    EXPECT_FALSE(Alive(id));
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);
}
} // namespace
