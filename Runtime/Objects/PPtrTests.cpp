/*
 * Checks how references resolve, using a persistent manager that records each read and can serve
 * one object under a chosen ID. The fixture installs that manager before each test and removes it
 * afterwards, so an empty list of reads proves that a lookup was settled without loading. The
 * tests produce objects of the classes 321, 323 and 324, where 323 derives from 321 and 324 does
 * not, and destroy them at the end. Log captures count the errors that wrong-class references
 * cause.
 */
#include "Runtime/Objects/PPtr.h"

#include "Runtime/Objects/ImmediatePtr.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/ObjectTestClasses.h"
#include "Runtime/Objects/PersistentManagerInterface.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Records the reads and serves one stored object.
class RecordingPersistentManager : public NullPersistentManager
{
public:
    // Misses are recorded too, so a test sees every ID that was asked for.
    Object* ReadObject(int instanceID) override
    {
        reads.push_back(instanceID);
        return instanceID == storedID ? stored : nullptr;
    }
    // Leaves no entry in reads, which lets a test tell a class query from a load.
    int GetStoredClassID(int instanceID) override { return instanceID == storedID ? storedClassID : -1; }
    std::vector<int> reads;
    int storedID = 0;
    Object* stored = nullptr;
    int storedClassID = -1;
};

class PPtrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        SetPersistentManager(&m_Manager);
    }
    // The manager is a member of the fixture and dies with it, so it must be uninstalled first.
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
    // The conversion goes through the class check, which passes at once because the object is
    // exactly of the field's class.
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
    // A negative ID that names no live object gives null without a read.
    EXPECT_EQ(PPtr<Object>(-123456).Get(), nullptr);
    EXPECT_TRUE(m_Manager.reads.empty());

    Object* stored = Object::Produce(321, 0, kMemBaseObject, kCreateObjectDefault);
    m_Manager.storedID = 8000001;
    m_Manager.stored = stored;
    // The object is live under its own ID, not under 8000001, so the lookup misses and the manager
    // has to serve it.
    EXPECT_EQ(PPtr<Object>(8000001).Get(), stored);
    EXPECT_EQ(PPtr<Object>(8000003).Get(), nullptr);
    // One hit and one miss, in the order of the two calls.
    EXPECT_EQ(m_Manager.reads, (std::vector<int>{8000001, 8000003}));
    DestroySingleObject(stored);
}

TEST_F(PPtrTest, ThreadSafeAndAvailabilityQueriesAskTheManagerOnlyWhenAbsent)
{
    Object* object = Object::Produce(321, 0, kMemBaseObject, kCreateObjectDefault);
    const int id = object->GetInstanceID();
    EXPECT_EQ(InstanceIDToObjectPartiallyLoadedThreadSafe(id, true), object);
    // This path goes straight to the manager, whose thread-safe lookup has to find the live object
    // without calling ReadObject.
    EXPECT_EQ(ResolveInstanceID(id, true), object);
    EXPECT_TRUE(IsObjectAvailable(id));
    // A positive ID that is not live is answered by the manager's availability query, again
    // without a read.
    EXPECT_FALSE(IsObjectAvailable(8000005));
    EXPECT_EQ(ReadObjectFromPersistentManager(0), nullptr);
    EXPECT_EQ(ReadObjectFromPersistentManager(-12), nullptr);
    EXPECT_TRUE(m_Manager.reads.empty());
    DestroySingleObject(object);
}

// The strings come from static functions, so no object is needed.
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
    // An empty pointer reports ID 0, the same value that a null PPtr holds.
    EXPECT_EQ(ImmediatePtr<Object>().GetInstanceID(), 0);
    DestroySingleObject(object);
}

TEST_F(PPtrTest, AnObjectOfAnotherClassReadsAsNullWithOneErrorAndSubclassesResolve)
{
    TestBaseObject* base = static_cast<TestBaseObject*>(Object::Produce(321, 0, kMemBaseObject, kCreateObjectDefault));
    TestSealedObject* sealed =
        static_cast<TestSealedObject*>(Object::Produce(323, 0, kMemBaseObject, kCreateObjectDefault));
    TestNamedObject* named =
        static_cast<TestNamedObject*>(Object::Produce(324, 0, kMemBaseObject, kCreateObjectDefault));
    named->SetName("Bricks");
    // Capturing starts after the objects are set up, so the counts below cover the dereferences
    // alone.
    LogCapture log;
    // A subclass stands for its bases; the root takes anything.
    EXPECT_EQ(PPtr<TestBaseObject>(sealed->GetInstanceID()).Get(), sealed);
    EXPECT_EQ(PPtr<TestAbstractObject>(sealed->GetInstanceID()).Get(), sealed);
    EXPECT_EQ(PPtr<EditorExtension>(named->GetInstanceID()).Get(), named);
    EXPECT_EQ(PPtr<Object>(named->GetInstanceID()).Get(), named);
    EXPECT_EQ(log.Count(), 0u);

    // A base is not its subclass, and a sibling class is neither.
    const PPtr<TestSealedObject> toBase(base->GetInstanceID());
    // The field class is 321 but the ID belongs to an object of class 324, which shares no line of
    // descent with it.
    const PPtr<TestBaseObject> toNamed(named->GetInstanceID());
    for (int frame = 0; frame < 3; ++frame)
    {
        EXPECT_EQ(toBase.Get(), nullptr);
        EXPECT_EQ(static_cast<TestBaseObject*>(toNamed), nullptr);
        EXPECT_EQ(toNamed.operator->(), nullptr);
    }
    // Once per object and field class, however often it is followed.
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_TRUE(log.Contains("A reference to the TestNamedObject 'Bricks' (instance ID " +
                             std::to_string(named->GetInstanceID()) +
                             ") is used as a TestBaseObject: it reads as null."))
        << log.Entries()[1].text;
    EXPECT_TRUE(log.Contains("is used as a TestSealedObject"));
    DestroySingleObject(base);
    DestroySingleObject(sealed);
    DestroySingleObject(named);
}

TEST_F(PPtrTest, TheReferencedClassComesFromTheLiveObjectElseFromItsFile)
{
    Object* live = Object::Produce(324, 0, kMemBaseObject, kCreateObjectDefault);
    m_Manager.storedID = 8000001;
    // Differs from the live object's 324, so each answer below shows which source it came from.
    m_Manager.storedClassID = 323;
    EXPECT_EQ(GetReferencedClassID(live->GetInstanceID()), 324);
    EXPECT_EQ(GetReferencedClassID(8000001), 323);
    // Asking the class loads nothing.
    EXPECT_TRUE(m_Manager.reads.empty());
    // An ID that is neither live nor stored gives -1, and so does 0, which is turned away before
    // any lookup.
    EXPECT_EQ(GetReferencedClassID(8000003), -1);
    EXPECT_EQ(GetReferencedClassID(0), -1);
    DestroySingleObject(live);
}

TEST_F(PPtrTest, AClassMayStandForItselfItsBasesAndWhatIsNotKnownHere)
{
    struct Case
    {
        int target;
        int field;
        bool may;
    };
    // The rows cover the same class, its bases up to EditorExtension, a base in its subclass's
    // field, two unrelated classes in both directions, and the unknown classes -1 and 9999, which
    // are accepted because there is nothing to compare.
    const Case cases[] = {
        {323, 323, true},
        {323, 322, true},
        {323, 321, true},
        {323, int(ClassID(EditorExtension)), true},
        {321, 323, false},
        {324, 321, false},
        {321, 324, false},
        {-1, 321, true},
        // A class no registration made: no read can produce it.
        {9999, 321, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassMayStandFor(c.target, c.field), c.may) << c.target << " for " << c.field;
}

TEST_F(PPtrTest, AWrongClassReferenceGoesToTheInnermostScopeElseStraightToTheLog)
{
    LogCapture log;
    {
        WrongClassReferenceScope outer;
        // The values are the position, the field's class and the target's class, in that order.
        NoteWrongClassReference({40, 321, 324});
        {
            WrongClassReferenceScope inner;
            NoteWrongClassReference({12, 323, 321});
            // One entry: the reference noted at 40 stayed with the outer scope.
            ASSERT_EQ(inner.GetReferences().size(), 1u);
            EXPECT_EQ(inner.GetReferences()[0].position, 12);
        }
        // The inner scope has ended, so the outer one collects again. It then holds 40 and 52 but
        // not the inner scope's 12.
        NoteWrongClassReference({52, 321, 324});
        ASSERT_EQ(outer.GetReferences().size(), 2u);
        EXPECT_EQ(outer.GetReferences()[1].position, 52);
        EXPECT_EQ(log.Count(), 0u);
    }
    // With both scopes gone the error is logged at once. The message names the target, 324, before
    // the field's class, 321, and leaves out the position.
    NoteWrongClassReference({0, 321, 324});
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("A stored reference names a TestNamedObject where a TestBaseObject belongs: it reads as "
                             "null."));
}
