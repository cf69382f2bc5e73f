/*
 * Drives the queue with probe objects that claim chosen class IDs and log their consistency checks
 * and awakes, so a test can compare the whole call sequence with an expected list. The fixture
 * makes the probes, registers them unless told otherwise, and disposes of them at teardown unless
 * a test has called Forget. Execution orders come from a table behind an installed function, and
 * missing objects from a fake persistent manager. Both hooks are global, so teardown removes them
 * before it disposes of the probes.
 */
#include "Runtime/Objects/AwakeFromLoadQueue.h"

#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/ObjectTestClasses.h"
#include "Runtime/Objects/PersistentManagerInterface.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
struct AwakeRecord
{
    int instanceID;
    int mode; // -1 for the consistency check
    bool operator==(const AwakeRecord& o) const { return instanceID == o.instanceID && mode == o.mode; }
};
// Shared by all probes and written in call order, so it also shows how buckets and checks
// interleave.
std::vector<AwakeRecord> gAwakeLog;
std::map<int, int> gExecutionOrders;

// Stands in for classes the queue sorts by their exact ID (rigid bodies,
// script behaviours, textures...): the queue only reads the class ID of the
// header, so these need no class record.
class QueueProbeBase : public Object
{
public:
    QueueProbeBase(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        gAwakeLog.push_back({GetInstanceID(), int(mode)});
        // The awake is logged first, so the log still names the object that caused the
        // destruction.
        if (m_DestroyOnAwake != nullptr)
            DestroySingleObject(m_DestroyOnAwake);
    }
    void CheckConsistency() override { gAwakeLog.push_back({GetInstanceID(), -1}); }
    // Not owned. The test must also Forget this object, or teardown would use it after it was
    // destroyed.
    Object* m_DestroyOnAwake = nullptr;
};

// Each class ID gets its own type, which lets one test fill several buckets without the real
// classes.
template <int kClassID> class QueueProbe : public QueueProbeBase
{
public:
    QueueProbe(MemLabelIdentifier label, ObjectCreationMode mode) : QueueProbeBase(label, mode) {}
    static constexpr bool IsAbstract() { return false; }
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(kClassID); }
};

// An ID without an entry gives 0, the same order the queue uses when no function is installed.
int ExecutionOrderFromTable(Object& behaviour)
{
    auto found = gExecutionOrders.find(behaviour.GetInstanceID());
    return found == gExecutionOrders.end() ? 0 : found->second;
}

// Reads one prepared object "from its file": it enters the table as the
// real manager's integration would.
class OneObjectPersistentManager : public NullPersistentManager
{
public:
    Object* ReadObject(int instanceID) override
    {
        // Counts failed reads too, so a test can tell an object that was looked for and not found
        // from one that was never asked for.
        ++m_Reads;
        if (m_Stored == nullptr || instanceID != m_Stored->GetInstanceID())
            return nullptr;
        // Without this the queue would still awaken the returned object, but a later lookup by ID
        // would not find it.
        Object::RegisterInstanceID(m_Stored);
        return m_Stored;
    }
    Object* m_Stored = nullptr;
    int m_Reads = 0;
};

class AwakeFromLoadQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        gAwakeLog.clear();
        gExecutionOrders.clear();
    }
    void TearDown() override
    {
        AwakeFromLoadQueue::SetScriptExecutionOrderFunction(nullptr);
        SetPersistentManager(nullptr);
        for (Object* object : m_Objects)
        {
            // A probe that the table still maps to its own address is destroyed in the regular
            // way. One without an ID, or never registered, only has its memory released. The
            // address is compared because two probes may share an ID, as in the test that reads a
            // replacement.
            if (object->GetInstanceID() != 0 && Object::IDToPointer(object->GetInstanceID()) == object)
                DestroySingleObject(object);
            else
                DeleteObjectMemory(object);
        }
    }

    // Made as the loader makes objects: given an ID, not yet in the table.
    template <int kClassID> QueueProbe<kClassID>* Make(int instanceID, bool registered = true)
    {
        auto* object = static_cast<QueueProbe<kClassID>*>(
            ProduceObjectOfClass<QueueProbe<kClassID>>(kMemBaseObject, kCreateObjectFromNonMainThread));
        // The ID has to be set before registration, which enters the object under it, and the
        // class ID before Add, which picks the bucket from it.
        object->SetInstanceID(instanceID);
        Object::CalculateCachedClassID(object);
        if (registered)
            Object::RegisterInstanceID(object);
        m_Objects.push_back(object);
        return object;
    }

    // For objects the test destroys itself; the object must be in the list, since the result of
    // the search is erased unchecked.
    void Forget(Object* object) { m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), object)); }

    // Leaves out the consistency checks, for tests that only care about the order of awakes.
    std::vector<int> AwakenedIDs() const
    {
        std::vector<int> ids;
        for (const AwakeRecord& r : gAwakeLog)
            if (r.mode != -1)
                ids.push_back(r.instanceID);
        return ids;
    }

    std::vector<Object*> m_Objects;
};

TEST_F(AwakeFromLoadQueueTest, DetermineQueueIndexFollowsTheClassRules)
{
    struct Case
    {
        int classID;
        int queue;
    };
    // The last two IDs, 5000 and -3, match no rule and so fall through to the assets bucket.
    const Case cases[] = {
        {ClassID(Rigidbody2D), AwakeFromLoadQueue::kRigidbodyQueue},
        {ClassID(Rigidbody), AwakeFromLoadQueue::kRigidbodyQueue},
        {ClassID(Animator), AwakeFromLoadQueue::kAnimatorQueue},
        {ClassID(MonoBehaviour), AwakeFromLoadQueue::kMonoBehaviourQueue},
        {ClassID(TerrainData), AwakeFromLoadQueue::kTerrainsQueue},
        {ClassID(Canvas), AwakeFromLoadQueue::kCanvasQueue},
        // A component, but placed before the components.
        {ClassID(RectTransform), AwakeFromLoadQueue::kRectTransformQueue},
        {ClassID(GameObject), AwakeFromLoadQueue::kGameObjectAndComponentQueue},
        {ClassID(Transform), AwakeFromLoadQueue::kGameObjectAndComponentQueue},
        {ClassID(TagManager), AwakeFromLoadQueue::kManagersQueue},
        {TestNamedObject::GetClassIDStatic(), AwakeFromLoadQueue::kAssetsQueue},
        {TestBaseObject::GetClassIDStatic(), AwakeFromLoadQueue::kAssetsQueue},
        {5000, AwakeFromLoadQueue::kAssetsQueue},
        {-3, AwakeFromLoadQueue::kAssetsQueue},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AwakeFromLoadQueue::DetermineQueueIndex(c.classID), c.queue) << c.classID;

    // Derived classes go by the registry; checked for those registered here.
    const int colliders[] = {ClassID(CircleCollider2D), ClassID(PolygonCollider2D), ClassID(BoxCollider2D),
                             ClassID(EdgeCollider2D)};
    for (int classID : colliders)
    {
        // A collider the registry does not know as derived from Collider2D is passed over here,
        // because the queue asks the same question and would not choose the collider bucket
        // either.
        if (Object::IsDerivedFromClassID(classID, ClassID(Collider2D)))
        {
            EXPECT_EQ(AwakeFromLoadQueue::DetermineQueueIndex(classID), AwakeFromLoadQueue::kCollider2DQueue);
        }
    }
}

TEST_F(AwakeFromLoadQueueTest, BucketsAwakenInTheirFixedOrder)
{
    // Added in nearly the reverse of the bucket order, so the expected sequence cannot come from
    // the order of addition.
    auto* behaviour = Make<ClassID(MonoBehaviour)>(700002);
    auto* gameObject = Make<ClassID(GameObject)>(700004);
    auto* rigidbody = Make<ClassID(Rigidbody)>(700006);
    auto* texture = Make<ClassID(Texture2D)>(700008);
    auto* manager = Make<ClassID(TagManager)>(700010);

    AwakeFromLoadQueue queue(kMemTempAlloc);
    for (Object* object : std::vector<Object*>{behaviour, gameObject, rigidbody, texture, manager})
        queue.Add(*object);
    EXPECT_EQ(queue.GetItem(AwakeFromLoadQueue::kRigidbodyQueue, 0).classID, int(ClassID(Rigidbody)));

    // The mode reaches each awake unchanged and appears as 8 in the log, next to -1 for the check
    // before it.
    queue.AwakeFromLoad(kAwakeActivated, true);
    // Each bucket is checked, then awakened, before the next bucket.
    const std::vector<AwakeRecord> expected = {
        {700010, -1}, {700010, 8},  {700008, -1}, {700008, 8},  {700006, -1},
        {700006, 8},  {700004, -1}, {700004, 8},  {700002, -1}, {700002, 8},
    };
    EXPECT_EQ(gAwakeLog, expected);
}

TEST_F(AwakeFromLoadQueueTest, PersistentPassSortsEveryBucketByInstanceID)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*Make<ClassID(Texture2D)>(700020));
    queue.Add(*Make<ClassID(Texture2D)>(700014));
    // Script order plays no part here.
    AwakeFromLoadQueue::SetScriptExecutionOrderFunction(&ExecutionOrderFromTable);
    queue.Add(*Make<ClassID(MonoBehaviour)>(700018));
    queue.Add(*Make<ClassID(MonoBehaviour)>(700016));
    // Under AwakeFromLoad, order 50 would put 700016 after 700018, whose order is 0. The
    // persistent pass ignores orders, so 700016 comes first by its lower ID.
    gExecutionOrders[700016] = 50;

    queue.PersistentManagerAwakeFromLoad();
    const std::vector<AwakeRecord> expected = {{700014, 3}, {700020, 3}, {700016, 3}, {700018, 3}};
    EXPECT_EQ(gAwakeLog, expected);
}

TEST_F(AwakeFromLoadQueueTest, PersistentManagerAwakeChecksEachBucketFirstWhenAsked)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*Make<ClassID(Texture2D)>(700030));
    queue.Add(*Make<ClassID(TagManager)>(700034));
    queue.Add(*Make<ClassID(Texture2D)>(700026));

    queue.PersistentManagerAwakeFromLoad(true);
    // The manager is checked and awakened before any texture is touched. Within the texture bucket
    // both checks come before both awakes, each pass in ascending ID order: 700026, then 700030.
    const std::vector<AwakeRecord> expected = {{700034, -1}, {700034, 3}, {700026, -1},
                                               {700030, -1}, {700026, 3}, {700030, 3}};
    EXPECT_EQ(gAwakeLog, expected);
}

TEST_F(AwakeFromLoadQueueTest, ScriptBucketFollowsExecutionOrderThenHigherIDFirst)
{
    struct Behaviour
    {
        int instanceID;
        int order; // 0: no entry, as for a behaviour without a script
    };
    struct Case
    {
        std::vector<Behaviour> added;
        std::vector<int> expected;
    };
    // In the last case order -5 puts 700032 first and order 10 puts 700034 last. Between them
    // 700036 and 700030 tie at 0, and the higher ID goes first.
    const Case cases[] = {
        {{{700030, 0}, {700032, -100}}, {700032, 700030}},
        {{{700030, 0}, {700032, 0}}, {700032, 700030}},
        {{{700034, 10}, {700030, 0}, {700032, -5}, {700036, 0}}, {700032, 700036, 700030, 700034}},
    };
    AwakeFromLoadQueue::SetScriptExecutionOrderFunction(&ExecutionOrderFromTable);
    for (const Case& c : cases)
    {
        gAwakeLog.clear();
        gExecutionOrders.clear();
        AwakeFromLoadQueue queue(kMemTempAlloc);
        std::vector<Object*> made;
        for (const Behaviour& b : c.added)
        {
            queue.Add(*Make<ClassID(MonoBehaviour)>(b.instanceID));
            if (b.order != 0)
                gExecutionOrders[b.instanceID] = b.order;
        }
        queue.AwakeFromLoad(kAwakeDefault, false);
        EXPECT_EQ(AwakenedIDs(), c.expected);
        // Destroys this case's probes so that the next case can use the same IDs again. Teardown
        // leaves the list filled, so it is cleared here; otherwise the next teardown would visit
        // deleted objects. It also removes the order function, which is why that is installed
        // again.
        TearDown();
        m_Objects.clear();
        AwakeFromLoadQueue::SetScriptExecutionOrderFunction(&ExecutionOrderFromTable);
    }
}

TEST_F(AwakeFromLoadQueueTest, WithoutExecutionOrdersOnlyTheIDRuleIsLeft)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*Make<ClassID(MonoBehaviour)>(700040));
    queue.Add(*Make<ClassID(MonoBehaviour)>(700044));
    queue.Add(*Make<ClassID(MonoBehaviour)>(700042));
    // Other buckets keep the order of addition.
    queue.Add(*Make<ClassID(GameObject)>(700048));
    queue.Add(*Make<ClassID(GameObject)>(700046));
    queue.AwakeFromLoad(kAwakeDefault, false);
    // All orders are 0, so the behaviours run from the highest ID down. The game objects come
    // first because their bucket precedes the scripts, and they stay as added: 700048, then
    // 700046.
    EXPECT_EQ(AwakenedIDs(), (std::vector<int>{700048, 700046, 700044, 700042, 700040}));
}

TEST_F(AwakeFromLoadQueueTest, MissingObjectsAreReadFromTheirFileOrSkipped)
{
    OneObjectPersistentManager manager;
    SetPersistentManager(&manager);
    auto* stored = Make<ClassID(Texture2D)>(700050);
    auto* gone = Make<ClassID(Texture2D)>(700052);
    // Has ID 0 and is not registered; the queue skips such an item before any lookup or read.
    auto* noID = Make<ClassID(Texture2D)>(0, false);

    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*stored);
    queue.Add(*gone);
    queue.Add(*noID);
    // Both leave the table; only the first one can be read again.
    DestroySingleObject(gone);
    Forget(gone);
    // Shares the ID of the stored object but stays out of the table, which still holds the first
    // one until it is destroyed on the next line.
    Object* again = Make<ClassID(Texture2D)>(700050, false);
    DestroySingleObject(stored);
    Forget(stored);
    manager.m_Stored = again;

    // The queue's items still hold the addresses of the destroyed objects. This works because
    // awakening looks each object up by its ID and does not follow the stored pointer.
    queue.AwakeFromLoad(kAwakeDefault, false);
    EXPECT_EQ(AwakenedIDs(), (std::vector<int>{700050}));
    // One read finds 700050 and one fails for 700052.
    EXPECT_EQ(manager.m_Reads, 2); // never for instance ID 0
    EXPECT_EQ(Object::IDToPointer(700050), again);
}

TEST_F(AwakeFromLoadQueueTest, ObjectDestroyedByAnEarlierAwakeIsSkipped)
{
    auto* first = Make<ClassID(Texture2D)>(700060);
    auto* victim = Make<ClassID(GameObject)>(700062);
    first->m_DestroyOnAwake = victim;
    Forget(victim);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    // Added first, yet awakened later: the texture's bucket comes before the game object's, so the
    // victim is gone by the time its own bucket is processed.
    queue.Add(*victim);
    queue.Add(*first);
    queue.AwakeFromLoad(kAwakeDefault, false);
    EXPECT_EQ(AwakenedIDs(), (std::vector<int>{700060}));
}

TEST_F(AwakeFromLoadQueueTest, RegisterObjectInstanceIDsEntersEveryQueuedObject)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    // Only makes room; the queue must still count as empty afterwards.
    queue.Reserve(4);
    EXPECT_TRUE(queue.IsEmpty());
    Object* a = Make<ClassID(GameObject)>(700070, false);
    Object* b = Make<ClassID(TagManager)>(700072, false);
    Object* c = Make<ClassID(MonoBehaviour)>(700074, false);
    for (Object* object : {a, b, c})
    {
        queue.Add(*object);
        // Add alone does not touch the object table.
        EXPECT_EQ(Object::IDToPointer(object->GetInstanceID()), nullptr);
    }
    // The three objects lie in different buckets, so this also covers the walk across buckets and
    // a last chunk that may be only partly filled.
    queue.RegisterObjectInstanceIDs();
    for (Object* object : {a, b, c})
        EXPECT_EQ(Object::IDToPointer(object->GetInstanceID()), object);
    queue.Clear();
    EXPECT_TRUE(queue.IsEmpty());
}

struct CallbackRecord
{
    int callback;
    int sceneHandle;
    // Kept as an address, to show that callbacks receive the caller's queue itself and not a copy.
    AwakeFromLoadQueue* queue;
    RuntimeSceneManager::LoadingMode mode;
};
std::vector<CallbackRecord> gCallbackLog;
void FirstCallback(const int scene, AwakeFromLoadQueue& queue, RuntimeSceneManager::LoadingMode mode)
{
    gCallbackLog.push_back({1, scene, &queue, mode});
}
void SecondCallback(const int scene, AwakeFromLoadQueue& queue, RuntimeSceneManager::LoadingMode mode)
{
    gCallbackLog.push_back({2, scene, &queue, mode});
}

TEST_F(AwakeFromLoadQueueTest, CallbacksReceiveTheQueueInRegistrationOrder)
{
    gCallbackLog.clear();
    AwakeFromLoadQueueCallbacks callbacks;
    // The second callback is registered first, so a log of 2 then 1 proves that registration order
    // decides.
    callbacks.Register(&SecondCallback);
    callbacks.Register(&FirstCallback);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    callbacks.Invoke(-24, queue, RuntimeSceneManager::kLoadAdditive);
    ASSERT_EQ(gCallbackLog.size(), 2u);
    EXPECT_EQ(gCallbackLog[0].callback, 2);
    EXPECT_EQ(gCallbackLog[1].callback, 1);
    for (const CallbackRecord& r : gCallbackLog)
    {
        EXPECT_EQ(r.sceneHandle, -24);
        EXPECT_EQ(r.queue, &queue);
        EXPECT_EQ(r.mode, RuntimeSceneManager::kLoadAdditive);
    }
}
} // namespace
