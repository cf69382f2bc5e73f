/*
 * Exercises the object model from outside: header bits, instance IDs, the ID map, creation by
 * class ID, events, destruction, managed wrappers and lookups during concurrent insertion. The
 * ObjectTest fixture creates objects through Object::Produce and destroys whatever is left in its
 * list at the end. A test that destroys a listed object itself must first take it off with Forget,
 * or it would be destroyed twice. The ID map, the ID counter and the destroyed callback are shared
 * by the whole process, so tests compare with values taken beforehand or put things back.
 */
#include "Runtime/Objects/Object.h"

#include "Runtime/Core/Threads/ObjectMapLock.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/ObjectScriptingBridge.h"
#include "Runtime/Objects/ObjectTestClasses.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Class rows that EnsureObjectModelForTests registers, so that Produce can find these classes by
// ID.
QUELT_REGISTER_CORE_CLASS(TestBaseObject, nullptr, nullptr, nullptr);
QUELT_REGISTER_CORE_CLASS(TestAbstractObject, nullptr, nullptr, nullptr);
QUELT_REGISTER_CORE_CLASS(TestSealedObject, nullptr, nullptr, nullptr);
QUELT_REGISTER_CORE_CLASS(TestNamedObject, nullptr, nullptr, nullptr);

namespace
{
class ObjectTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureObjectModelForTests(); }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroySingleObject(object);
    }

    // An ID of 0 asks Produce for a new runtime ID. A null result is returned but not listed, so
    // TearDown has only real objects to destroy.
    template <class T = TestBaseObject> T* Make(int instanceID = 0, ObjectCreationMode mode = kCreateObjectDefault)
    {
        Object* object = Object::Produce(T::GetClassIDStatic(), instanceID, kMemBaseObject, mode);
        if (object)
            m_Objects.push_back(object);
        return static_cast<T*>(object);
    }
    // The object must be in the list, since erasing end() is undefined.
    void Forget(Object* object) { m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), object)); }

    std::vector<Object*> m_Objects;
};

// Keeps the counter at the lowest value it ever had, so no ID repeats.
class InstanceIDCounterRestorer
{
public:
    InstanceIDCounterRestorer() : m_Saved(Object::GetRuntimeInstanceIDCounter()) {}
    ~InstanceIDCounterRestorer()
    {
        Object::SetRuntimeInstanceIDCounterForTests(std::min(m_Saved, Object::GetRuntimeInstanceIDCounter()));
    }

private:
    int32_t m_Saved;
};
} // namespace

// --- Header -----------------------------------------------------------------

TEST_F(ObjectTest, HideFlagsKeepOnlySixBitsAndLeaveOtherBitsAlone)
{
    TestBaseObject* object = Make();
    object->SetIsPersistent(true);
    object->SetTemporaryFlags(3);
    // 0x47 is 0100 0111 in binary; the mask of 63 drops the 64 bit and leaves 7. The temporary
    // flags keep one bit, so 3 becomes 1.
    object->SetHideFlags(0x47);
    EXPECT_EQ(object->GetHideFlags(), 7);
    EXPECT_TRUE(object->IsPersistent());
    EXPECT_EQ(object->GetTemporaryFlags(), 1);
    EXPECT_EQ(object->GetClassID(), 321);
    EXPECT_EQ(object->GetMemoryLabel(), kMemBaseObject);

    // TestHideFlag wants every given bit set, TestHideFlagAny at least one. With flags 7, a test
    // for 0 passes the first and fails the second; 9 (8 + 1) shares only bit 1, so the results
    // swap.
    EXPECT_TRUE(object->TestHideFlag(0));
    EXPECT_FALSE(object->TestHideFlagAny(0));
    EXPECT_TRUE(object->TestHideFlag(3));
    EXPECT_FALSE(object->TestHideFlag(9));
    EXPECT_TRUE(object->TestHideFlagAny(9));
    object->SetIsPersistent(false);
    EXPECT_EQ(object->GetHideFlags(), 7);
    EXPECT_STREQ(object->GetClassName(), "TestBaseObject");
}

TEST_F(ObjectTest, NamedObjectReplacesItsNameOnlyWhenTheTextDiffers)
{
    TestNamedObject* object = Make<TestNamedObject>();
    EXPECT_STREQ(object->GetName(), "");
    object->SetName("Crate of apples");
    // The buffer address is compared later: setting equal text must leave the stored string
    // untouched, so a pointer taken earlier still holds.
    const char* first = object->GetNameString().c_str();
    EXPECT_STREQ(object->GetName(), "Crate of apples");
    object->SetName("Crate of apples");
    EXPECT_EQ(object->GetNameString().c_str(), first);
    object->SetName("Barrel");
    EXPECT_STREQ(object->GetName(), "Barrel");
}

// --- Instance IDs -----------------------------------------------------------

TEST_F(ObjectTest, RuntimeIDsStepByTwoFromMinusTwelveAndJumpAfterManagers)
{
    InstanceIDCounterRestorer restore;
    Object::SetRuntimeInstanceIDCounterForTests(-10);
    EXPECT_EQ(TakeNextNegativeInstanceID(), -12);
    EXPECT_EQ(TakeNextNegativeInstanceID(), -14);

    // DoneLoadingManagers lowers the counter to -10000 if it is above that, so -40 gives -10002
    // next. A counter already below, such as -20000, stays where it is.
    Object::SetRuntimeInstanceIDCounterForTests(-40);
    Object::DoneLoadingManagers();
    EXPECT_EQ(TakeNextNegativeInstanceID(), -10002);

    Object::SetRuntimeInstanceIDCounterForTests(-20000);
    Object::DoneLoadingManagers();
    EXPECT_EQ(TakeNextNegativeInstanceID(), -20002);
}

TEST_F(ObjectTest, ProducedObjectsTakeTheNextRuntimeID)
{
    const int32_t before = Object::GetRuntimeInstanceIDCounter();
    TestBaseObject* a = Make();
    TestBaseObject* b = Make();
    EXPECT_EQ(a->GetInstanceID(), before - 2);
    EXPECT_EQ(b->GetInstanceID(), before - 4);
    EXPECT_EQ(Object::IDToPointer(a->GetInstanceID()), a);
}

TEST_F(ObjectTest, ConcurrentIDAllocationNeverRepeatsAnID)
{
    constexpr int kPerThread = 20000;
    std::vector<int> ids[4];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        // t is copied because the loop changes it, and each thread fills its own vector, so the ID
        // counter is the shared state under test. 4 times 20000 calls must give 80000 different
        // IDs.
        threads.emplace_back(
            [&ids, t]
            {
                ids[t].reserve(kPerThread);
                for (int i = 0; i < kPerThread; ++i)
                    ids[t].push_back(TakeNextNegativeInstanceID());
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::set<int> unique;
    for (const std::vector<int>& list : ids)
        unique.insert(list.begin(), list.end());
    EXPECT_EQ(unique.size(), size_t(4 * kPerThread));
}

// --- The ID map -------------------------------------------------------------

TEST(InstanceIDMapTest, StartsWith131072BucketsAndDoublesAboveHalfFull)
{
    InstanceIdToObjectPtrHashMap defaultMap;
    EXPECT_EQ(defaultMap.bucket_count(), 131072u);

    InstanceIdToObjectPtrHashMap map(32);
    ASSERT_EQ(map.bucket_count(), 32u);
    // 16 entries are exactly half of 32 buckets and cause no growth; the 17th goes above half and
    // doubles the table to 64.
    for (int i = 0; i < 16; ++i)
        map.insert(std::make_pair(-12 - 2 * i, nullptr));
    EXPECT_EQ(map.bucket_count(), 32u);
    map.insert(std::make_pair(1000, nullptr));
    EXPECT_EQ(map.bucket_count(), 64u);
}

TEST(InstanceIDMapTest, ShrinksOnceAtTheNextInsertionAfterMassErase)
{
    // Half of 524288 is 262144, so 200000 insertions do not grow the table. Erasing then leaves
    // 1000 entries, keys 1 to 1000.
    InstanceIdToObjectPtrHashMap map(524288);
    ASSERT_EQ(map.bucket_count(), 524288u);
    for (int i = 0; i < 200000; ++i)
        map.insert(std::make_pair(i + 1, nullptr));
    for (int i = 1000; i < 200000; ++i)
        map.erase(i + 1);
    // Erasing alone never rebuilds.
    EXPECT_EQ(map.bucket_count(), 524288u);
    EXPECT_EQ(map.size(), 1000u);

    // The rebuild waits for an insertion, which then goes straight down to 4096 buckets; the
    // second insertion finds the table fitting and leaves it.
    map.insert(std::make_pair(500000, nullptr));
    EXPECT_EQ(map.bucket_count(), 4096u);
    map.insert(std::make_pair(500001, nullptr));
    EXPECT_EQ(map.bucket_count(), 4096u);
    EXPECT_EQ(map.size(), 1002u);
}

TEST(InstanceIDMapTest, NeverShrinksBelow32Buckets)
{
    InstanceIdToObjectPtrHashMap map(64);
    for (int i = 0; i < 20; ++i)
        map.insert(std::make_pair(i + 1, nullptr));
    // The table is empty again after this loop, so the next insertion shrinks it, but only from 64
    // to the floor of 32.
    for (int i = 0; i < 20; ++i)
        map.erase(i + 1);
    map.insert(std::make_pair(7, nullptr));
    EXPECT_EQ(map.bucket_count(), 32u);
}

TEST_F(ObjectTest, LoadedObjectCountFollowsCreationAndDestruction)
{
    const int before = Object::GetLoadedObjectCount();
    TestBaseObject* a = Make();
    Make();
    EXPECT_EQ(Object::GetLoadedObjectCount(), before + 2);
    Forget(a);
    DestroySingleObject(a);
    EXPECT_EQ(Object::GetLoadedObjectCount(), before + 1);
}

// The insertion count tells a kept list of live IDs whether it is still
// whole: it moves for every object that enters the map, whichever way, and
// for nothing else.
TEST_F(ObjectTest, TheInsertionCountMovesOncePerObjectEnteringTheMap)
{
    const uint64_t start = Object::GetInstanceIDMapInsertionCount();
    TestBaseObject* a = Make();
    EXPECT_EQ(Object::GetInstanceIDMapInsertionCount(), start + 1);
    Object::RegisterInstanceID(a);
    EXPECT_EQ(Object::GetInstanceIDMapInsertionCount(), start + 1) << "already there";
    Forget(a);
    DestroySingleObject(a);
    EXPECT_EQ(Object::GetInstanceIDMapInsertionCount(), start + 1) << "leaving is no insertion";

    std::vector<Object*> loaded;
    // With a given ID this mode keeps the objects out of the map, so the count moves only at the
    // batch registration, by 3 in one call.
    for (int i = 0; i < 3; ++i)
        loaded.push_back(Make(4000000 + 2 * i, kCreateObjectFromNonMainThread));
    EXPECT_EQ(Object::GetInstanceIDMapInsertionCount(), start + 1) << "not registered yet";
    LockObjectMap();
    Object::RegisterInstanceIDsNoLock(loaded.data(), loaded.size());
    UnlockObjectMap();
    EXPECT_EQ(Object::GetInstanceIDMapInsertionCount(), start + 4);

    LogCapture log;
    // ID 4000000 already belongs to loaded[0]. Produce still returns the new object, but outside
    // the map.
    TestBaseObject* refused = Make(4000000);
    EXPECT_EQ(Object::GetInstanceIDMapInsertionCount(), start + 4) << "a refused object does not enter";
    Forget(refused);
    // Full destruction erases the map entry by ID without comparing pointers, and would remove the
    // entry of loaded[0]. So the ID is cleared and only the memory is released.
    refused->SetInstanceID(0);
    DeleteObjectMemory(refused);
}

TEST_F(ObjectTest, DuplicateInsertKeepsTheFirstObjectAndIsReported)
{
    TestBaseObject* first = Make(2000002);
    LogCapture log;
    TestBaseObject* second = Make(2000002);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Object::IDToPointer(2000002), first);
    EXPECT_TRUE(log.Contains("Instance ID 2000002 is already held by another object"));
    // The second object must not take the first one's entry with it.
    Forget(second);
    second->SetInstanceID(0);
    DeleteObjectMemory(second);
    EXPECT_EQ(Object::IDToPointer(2000002), first);
}

TEST_F(ObjectTest, ChunkedRegistrationRegistersEveryObjectAndReportsEachRefusal)
{
    // Two chunks; the second holds a taken ID and the first a reserved one.
    const int firstID = 3000000;
    const size_t count = Object::kRegisterChunk + 50;
    const size_t takenAt = Object::kRegisterChunk + 20;
    const size_t reservedAt = 10;
    TestBaseObject* holder = Make(firstID + 2 * int(takenAt));
    std::vector<Object*> loaded;
    for (size_t i = 0; i < count; ++i)
    {
        const int id = i == reservedAt ? -1 : firstID + 2 * int(i);
        // The classes alternate so that a mixed-up entry shows in the class ID too. The cast gives
        // both branches of the conditional a common pointer type.
        loaded.push_back(i % 2 == 0 ? static_cast<Object*>(Make(id, kCreateObjectFromNonMainThread))
                                    : Make<TestNamedObject>(id, kCreateObjectFromNonMainThread));
    }
    // The same object twice is no refusal.
    loaded.push_back(loaded[3]);

    LogCapture log;
    LockObjectMap();
    Object::RegisterInstanceIDsNoLock(loaded.data(), loaded.size());
    UnlockObjectMap();

    for (size_t i = 0; i < count; ++i)
    {
        SCOPED_TRACE(i);
        if (i == reservedAt || i == takenAt)
            continue;
        EXPECT_EQ(Object::IDToPointer(loaded[i]->GetInstanceID()), loaded[i]);
        EXPECT_EQ(loaded[i]->GetClassID(),
                  i % 2 == 0 ? TestBaseObject::GetClassIDStatic() : TestNamedObject::GetClassIDStatic());
    }
    EXPECT_EQ(Object::IDToPointer(holder->GetInstanceID()), holder);
    EXPECT_EQ(Object::IDToPointer(-1), nullptr);
    // Exactly two reports, for the reserved and the taken ID. The repeated loaded[3] finds itself
    // in the map and adds none.
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_TRUE(log.Contains("Instance ID -1 is reserved"));
    EXPECT_TRUE(
        log.Contains("Instance ID " + std::to_string(holder->GetInstanceID()) + " is already held by another object"));

    // The refused copy must not take the holder's entry with it.
    Object* refused = loaded[takenAt];
    Forget(refused);
    refused->SetInstanceID(0);
    DeleteObjectMemory(refused);
}

TEST_F(ObjectTest, ReservedIDsAreRefused)
{
    LogCapture log;
    for (int reserved : {-1, -2})
    {
        // Produce does not enter an object with a given ID in this mode, so the refusal comes from
        // InsertObjectInMap itself, which answers false.
        TestBaseObject* object = Make(reserved, kCreateObjectFromNonMainThread);
        EXPECT_FALSE(Object::InsertObjectInMap(object));
    }
    EXPECT_TRUE(log.Contains("Instance ID -1 is reserved"));
    EXPECT_EQ(Object::IDToPointer(-1), nullptr);
}

TEST_F(ObjectTest, CheckInstanceIDsLoadedZeroesLoadedEntriesOnly)
{
    TestBaseObject* a = Make();
    // A loaded ID, an ID nobody holds and a 0. The loaded one turns to 0 and the absent one stays,
    // so the array then names what still has to be loaded.
    int ids[3] = {a->GetInstanceID(), 31000001, 0};
    Object::CheckInstanceIDsLoaded(ids, 3);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 31000001);
}

// --- Produce ----------------------------------------------------------------

struct ProduceCase
{
    const char* name;
    int instanceID;
    ObjectCreationMode mode;
    // The test takes the object lock around creation, as the NoLock mode requires.
    bool holdLock;
    bool expectInMap;
    bool expectRuntimeID;
};

class ProduceModeTest : public ObjectTest, public ::testing::WithParamInterface<ProduceCase>
{
};

TEST_P(ProduceModeTest, EntersTheMapAsTheModeSays)
{
    const ProduceCase& c = GetParam();
    if (c.holdLock)
        LockObjectMap();
    TestBaseObject* object = Make(c.instanceID, c.mode);
    // Released before the first assertion that can leave the test, so a failure does not keep the
    // lock held.
    if (c.holdLock)
        UnlockObjectMap();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetClassID(), 321);
    if (c.expectRuntimeID)
    {
        EXPECT_LT(object->GetInstanceID(), -10);
        EXPECT_EQ(object->GetInstanceID() % 2, 0);
    }
    else
        EXPECT_EQ(object->GetInstanceID(), c.instanceID);
    EXPECT_EQ(Object::IDToPointer(object->GetInstanceID()), c.expectInMap ? object : nullptr);
}

// A given ID makes a difference to the map only in the threaded mode, where it keeps the object
// out; an object with a new runtime ID enters in every mode.
INSTANTIATE_TEST_SUITE_P(
    AllModes, ProduceModeTest,
    ::testing::Values(ProduceCase{"DefaultNewID", 0, kCreateObjectDefault, false, true, true},
                      ProduceCase{"DefaultGivenID", 3000002, kCreateObjectDefault, false, true, false},
                      ProduceCase{"ThreadedNewID", 0, kCreateObjectFromNonMainThread, false, true, true},
                      ProduceCase{"ThreadedGivenID", 3000004, kCreateObjectFromNonMainThread, false, false, false},
                      ProduceCase{"NoLockNewID", 0, kCreateObjectDefaultNoLock, true, true, true},
                      ProduceCase{"NoLockGivenID", 3000006, kCreateObjectDefaultNoLock, true, true, false}),
    [](const ::testing::TestParamInfo<ProduceCase>& info) { return info.param.name; });

TEST_F(ObjectTest, ProduceGivesNullForUnknownAbstractAndFactorylessClasses)
{
    const int before = Object::GetLoadedObjectCount();
    // 322 is the abstract test class. A refused class must give null without leaving anything in
    // the map, so the count stays the same.
    for (int classID : {7, 0, int(ClassID(NamedObject)), 322, 9999, -1})
        EXPECT_EQ(Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault), nullptr) << classID;
    EXPECT_EQ(Object::GetLoadedObjectCount(), before);
}

TEST_F(ObjectTest, ProduceMakesConcreteEngineClasses)
{
    Object* object = Object::Produce(ClassID(EditorExtension), 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(object, nullptr);
    m_Objects.push_back(object);
    EXPECT_EQ(object->GetClassID(), ClassID(EditorExtension));
    EXPECT_TRUE(object->IsDerivedFrom(ClassID(Object)));
}

// --- Events and destruction -------------------------------------------------

namespace
{
// The recording callbacks add their own base (100, 200 or 300) to the event code, so one number
// tells who ran and for what: 102 is RecordA with code 2, the code sent at destruction.
struct EventLog
{
    std::vector<int> calls;
    bool foundDuringDestroy = false;
};

void RecordA(void* user, Object*, int code)
{
    static_cast<EventLog*>(user)->calls.push_back(100 + code);
}
void RecordB(void* user, Object*, int code)
{
    static_cast<EventLog*>(user)->calls.push_back(200 + code);
}
// Removes its own entry while InvokeEvent is still walking the list, which must go on to the older
// entries.
void RemoveSelf(void* user, Object* sender, int code)
{
    static_cast<EventLog*>(user)->calls.push_back(300 + code);
    sender->RemoveEvent(&RemoveSelf, user);
}
void CheckFindable(void* user, Object* sender, int)
{
    static_cast<EventLog*>(user)->foundDuringDestroy = Object::IDToPointer(sender->GetInstanceID()) == sender;
}

int gDestroyedID = 0;
// Starts as true, so a false result proves that the callback ran.
bool gFoundInDestroyedCallback = true;
void OnDestroyed(int id)
{
    gDestroyedID = id;
    gFoundInDestroyedCallback = Object::IDToPointer(id) != nullptr;
}
} // namespace

TEST_F(ObjectTest, EventsRunNewestFirstAndMayRemoveThemselves)
{
    TestBaseObject* object = Make();
    EventLog log;
    object->AddEvent(&RecordA, &log);
    object->AddEvent(&RemoveSelf, &log);
    object->AddEvent(&RecordB, &log);
    // AddEvent puts new entries in front, so the order is RecordB, RemoveSelf, RecordA. The second
    // round with code 1 lacks 301 because that entry is gone.
    object->InvokeEvent(0);
    EXPECT_EQ(log.calls, (std::vector<int>{200, 300, 100}));
    EXPECT_FALSE(object->HasEvent(&RemoveSelf, &log));
    log.calls.clear();
    object->InvokeEvent(1);
    EXPECT_EQ(log.calls, (std::vector<int>{201, 101}));
    Forget(object);
    DestroySingleObject(object);
    // Destruction also runs newest first, so the oldest entry, RecordA, is called last.
    EXPECT_EQ(log.calls.back(), 102);
}

TEST_F(ObjectTest, RemoveEventTakesTheFirstEqualPairOnly)
{
    TestBaseObject* object = Make();
    EventLog log, other;
    object->AddEvent(&RecordA, &log);
    // An equal pair is stored again, not merged, so it takes two removals to get rid of it. A pair
    // matches only when both callback and user pointer are equal, which leaves the entry for other
    // alone.
    object->AddEvent(&RecordA, &log);
    object->AddEvent(&RecordA, &other);
    object->RemoveEvent(&RecordA, &log);
    EXPECT_TRUE(object->HasEvent(&RecordA, &log));
    object->RemoveEvent(&RecordA, &log);
    EXPECT_FALSE(object->HasEvent(&RecordA, &log));
    EXPECT_TRUE(object->HasEvent(&RecordA, &other));
    object->RemoveEvent(&RecordB, &log);
    object->RemoveEvent(&RecordA, &other);
    EXPECT_FALSE(object->HasEvent(&RecordA, &other));
}

TEST_F(ObjectTest, DestructionTellsEventsWhileFindableAndTheCallbackAfter)
{
    TestBaseObject* object = Make();
    const int id = object->GetInstanceID();
    EventLog log;
    object->AddEvent(&RecordA, &log);
    object->AddEvent(&CheckFindable, &log);
    const int cleanups = TestBaseObject::ms_CleanupCount;
    Object::RegisterDestroyedCallback(&OnDestroyed);
    Forget(object);
    DestroySingleObject(object);
    // Cleared at once, since the callback is process-wide and later tests destroy objects too.
    Object::RegisterDestroyedCallback(nullptr);

    EXPECT_EQ(log.calls, (std::vector<int>{102}));
    EXPECT_TRUE(log.foundDuringDestroy);
    EXPECT_EQ(gDestroyedID, id);
    EXPECT_FALSE(gFoundInDestroyedCallback);
    EXPECT_EQ(TestBaseObject::ms_CleanupCount, cleanups + 1);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
}

TEST_F(ObjectTest, DestroyRoutinesIgnoreNullAndAbsentIDs)
{
    DestroySingleObject(nullptr);
    DeleteObjectLocked(nullptr);
    DeleteObjectNoLock(nullptr);
    DestroyObjectByInstanceID(-999999998);
    TestBaseObject* object = Make();
    const int id = object->GetInstanceID();
    Forget(object);
    DestroyObjectByInstanceID(id);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
}

// --- Managed wrapper --------------------------------------------------------

namespace
{
struct FakeWrapper
{
    // A value other than 0, so the reset during destruction can be seen.
    int instanceID = 77;
    Object* cachedPtr = nullptr;
    bool alive = true;
};

// Hands out handles as index plus 1 into a list that only grows, so 0 keeps meaning no handle and
// a freed one can still be inspected. Clearing alive on a wrapper stands for its collection.
class FakeScriptingBridge : public IObjectScriptingBridge
{
public:
    uint64_t NewGCHandle(MonoObject* target, bool weak) override
    {
        handles.push_back({target, weak, true});
        return handles.size();
    }
    void FreeGCHandle(uint64_t handle) override { handles[handle - 1].live = false; }
    MonoObject* GetGCHandleTarget(uint64_t handle) override
    {
        MonoObject* target = handles[handle - 1].target;
        return Wrapper(target)->alive ? target : nullptr;
    }
    void SetInstanceIDOnScriptingWrapper(MonoObject* wrapper, int id) override { Wrapper(wrapper)->instanceID = id; }
    void SetCachedPtrOnScriptingWrapper(MonoObject* wrapper, Object* object) override
    {
        Wrapper(wrapper)->cachedPtr = object;
    }
    static FakeWrapper* Wrapper(MonoObject* p) { return reinterpret_cast<FakeWrapper*>(p); }
    static MonoObject* Mono(FakeWrapper* p) { return reinterpret_cast<MonoObject*>(p); }

    struct Handle
    {
        MonoObject* target;
        bool weak;
        bool live;
    };
    std::vector<Handle> handles;
};

class ScriptingWrapperTest : public ObjectTest
{
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        SetObjectScriptingBridge(&m_Bridge);
    }
    void TearDown() override
    {
        // Objects go first, while the bridge is still installed, so that handles they still hold
        // can be freed through it.
        ObjectTest::TearDown();
        SetObjectScriptingBridge(nullptr);
    }
    FakeScriptingBridge m_Bridge;
};
} // namespace

TEST_F(ScriptingWrapperTest, DestructionDetachesTheWrapper)
{
    TestBaseObject* object = Make();
    FakeWrapper wrapper;
    wrapper.cachedPtr = object;
    object->SetCachedScriptingObject(FakeScriptingBridge::Mono(&wrapper));
    ASSERT_NE(object->GetGCHandle(), 0u);
    const uint64_t handle = object->GetGCHandle();
    Forget(object);
    DestroySingleObject(object);
    EXPECT_EQ(wrapper.instanceID, 0);
    EXPECT_EQ(wrapper.cachedPtr, nullptr);
    EXPECT_FALSE(m_Bridge.handles[handle - 1].live);
}

TEST_F(ScriptingWrapperTest, WeakHandleRevertsWhileTheTargetLives)
{
    TestBaseObject* object = Make();
    EXPECT_FALSE(object->RevertWeakHandle());
    FakeWrapper wrapper;
    object->SetCachedScriptingObject(FakeScriptingBridge::Mono(&wrapper));
    // Swaps the strong handle for a weak one and drops the cached pointer, so the object reaches
    // its wrapper only through the handle. Reverting brings back the pointer and a strong handle.
    object->SetupWeakHandle();
    EXPECT_EQ(object->GetCachedScriptingObject(), nullptr);
    ASSERT_NE(object->GetGCHandle(), 0u);
    EXPECT_TRUE(m_Bridge.handles[object->GetGCHandle() - 1].weak);
    EXPECT_TRUE(object->RevertWeakHandle());
    EXPECT_EQ(object->GetCachedScriptingObject(), FakeScriptingBridge::Mono(&wrapper));
    EXPECT_FALSE(m_Bridge.handles[object->GetGCHandle() - 1].weak);

    object->SetupWeakHandle();
    // From here GetGCHandleTarget gives null, as for a collected wrapper. A failed revert must
    // also drop the handle to 0, not keep a dead weak one.
    wrapper.alive = false;
    EXPECT_FALSE(object->RevertWeakHandle());
    EXPECT_EQ(object->GetGCHandle(), 0u);
    EXPECT_EQ(object->GetCachedScriptingObject(), nullptr);
}

// --- Concurrency ------------------------------------------------------------

// A loading thread enters objects (through several rehashes) while the main
// thread looks up what it has published and allocates runtime IDs.
TEST_F(ObjectTest, LookupsStaySoundWhileAnotherThreadInsertsAndRehashes)
{
    // A table starting at the default 131072 buckets doubles above 65536 and again above 131072
    // entries, so 150000 objects bring at least two rebuilds.
    constexpr int kCount = 150000;
    constexpr int kFirstID = 40000000;
    std::vector<Object*> produced(kCount, nullptr);
    std::atomic<int> published{0};

    std::thread loader(
        [&]
        {
            for (int i = 0; i < kCount; ++i)
            {
                // Calls Produce directly, because the list that Make fills has no lock.
                produced[i] = Object::Produce(321, kFirstID + 2 * i, kMemBaseObject, kCreateObjectDefault);
                // The release store pairs with the acquire load below: once i + 1 is seen,
                // produced[i] is visible. The vector has its full size from the start, so it never
                // moves under the reader.
                published.store(i + 1, std::memory_order_release);
            }
        });

    uint32_t seed = 12345;
    int mismatches = 0;
    std::vector<Object*> mine;
    while (published.load(std::memory_order_acquire) < kCount)
    {
        const int n = published.load(std::memory_order_acquire);
        if (n == 0)
            continue;
        seed = seed * 1664525u + 1013904223u;
        // Picks an index below the published count, so the object must be in the map, and a lookup
        // that misses it is an error even during a rebuild.
        const int i = int(seed % uint32_t(n));
        if (Object::IDToPointer(kFirstID + 2 * i) != produced[i])
            ++mismatches;
        // About one round in 256 also creates an object here, whose negative runtime ID cannot
        // collide with the loader's positive ones.
        if ((seed & 0xFF) == 0)
            mine.push_back(Object::Produce(321, 0, kMemBaseObject, kCreateObjectDefault));
    }
    loader.join();
    EXPECT_EQ(mismatches, 0);

    std::set<int> ids;
    for (Object* object : mine)
        ids.insert(object->GetInstanceID());
    EXPECT_EQ(ids.size(), mine.size());
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(Object::IDToPointer(kFirstID + 2 * i), produced[i]);
    for (Object* object : produced)
        DestroySingleObject(object);
    for (Object* object : mine)
        DestroySingleObject(object);
}
