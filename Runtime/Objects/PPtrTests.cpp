#include "Runtime/Objects/PPtr.h"

#include "Runtime/Objects/ImmediatePtr.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/ObjectTestClasses.h"
#include "Runtime/Objects/PersistentManagerInterface.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Records the reads and serves one stored object.
class RecordingPersistentManager : public NullPersistentManager
{
public:
    Object* ReadObject(int instanceID) override
    {
        reads.push_back(instanceID);
        return instanceID == storedID ? stored : nullptr;
    }
    std::vector<int> reads;
    int storedID = 0;
    Object* stored = nullptr;
};

class PPtrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        SetPersistentManager(&m_Manager);
    }
    void TearDown() override { SetPersistentManager(nullptr); }
    RecordingPersistentManager m_Manager;
};
} // namespace

TEST_F(PPtrTest, ResolvesLiveObjectsWithoutThePersistentManager)
{
    TestBaseObject* object =
        static_cast<TestBaseObject*>(Object::Produce(321, 0, kMemBaseObject, kCreateObjectDefault));
    PPtr<TestBaseObject> ptr(object);
    EXPECT_EQ(ptr.GetInstanceID(), object->GetInstanceID());
    EXPECT_EQ(static_cast<TestBaseObject*>(ptr), object);
    EXPECT_TRUE(m_Manager.reads.empty());
    DestroySingleObject(object);
}

TEST_F(PPtrTest, DestroyedRuntimeObjectResolvesToNull)
{
    Object* object = Object::Produce(321, 0, kMemBaseObject, kCreateObjectDefault);
    PPtr<Object> ptr(object);
    DestroySingleObject(object);
    EXPECT_EQ(ptr.Get(), nullptr);
    // A runtime ID has no file: the persistent manager is not asked.
    EXPECT_TRUE(m_Manager.reads.empty());
}

TEST_F(PPtrTest, ZeroResolvesToNullAndPositiveIDsAreLoaded)
{
    EXPECT_EQ(PPtr<Object>().Get(), nullptr);
    EXPECT_EQ(PPtr<Object>(-123456).Get(), nullptr);
    EXPECT_TRUE(m_Manager.reads.empty());

    Object* stored = Object::Produce(321, 0, kMemBaseObject, kCreateObjectDefault);
    m_Manager.storedID = 8000001;
    m_Manager.stored = stored;
    EXPECT_EQ(PPtr<Object>(8000001).Get(), stored);
    EXPECT_EQ(PPtr<Object>(8000003).Get(), nullptr);
    EXPECT_EQ(m_Manager.reads, (std::vector<int>{8000001, 8000003}));
    DestroySingleObject(stored);
}

TEST_F(PPtrTest, ThreadSafeAndAvailabilityQueriesAskTheManagerOnlyWhenAbsent)
{
    Object* object = Object::Produce(321, 0, kMemBaseObject, kCreateObjectDefault);
    const int id = object->GetInstanceID();
    EXPECT_EQ(InstanceIDToObjectPartiallyLoadedThreadSafe(id, true), object);
    EXPECT_EQ(ResolveInstanceID(id, true), object);
    EXPECT_TRUE(IsObjectAvailable(id));
    EXPECT_FALSE(IsObjectAvailable(8000005));
    EXPECT_EQ(ReadObjectFromPersistentManager(0), nullptr);
    EXPECT_EQ(ReadObjectFromPersistentManager(-12), nullptr);
    EXPECT_TRUE(m_Manager.reads.empty());
    DestroySingleObject(object);
}

TEST_F(PPtrTest, TypeStringsNameTheClass)
{
    EXPECT_STREQ(PPtr<Object>::GetTypeString(), "PPtr<Object>");
    EXPECT_STREQ(PPtr<EditorExtension>::GetTypeString(), "PPtr<EditorExtension>");
    EXPECT_STREQ(PPtr<NamedObject>::GetTypeString(), "PPtr<NamedObject>");
}

TEST_F(PPtrTest, ImmediatePtrHoldsTheObjectItself)
{
    Object* object = Object::Produce(321, 0, kMemBaseObject, kCreateObjectDefault);
    ImmediatePtr<Object> ptr(object);
    EXPECT_EQ(ptr.Get(), object);
    EXPECT_EQ(ptr.GetInstanceID(), object->GetInstanceID());
    EXPECT_EQ(ImmediatePtr<Object>().GetInstanceID(), 0);
    DestroySingleObject(object);
}
