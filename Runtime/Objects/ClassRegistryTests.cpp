/*
 * Checks the class registry through Object's static queries: base chains, stored records, name
 * lookups, refused and late registrations, callback rows and searches over live objects. The tests
 * do not undo what they register or mark, so a record, row or flag added by one may still be there
 * for the next. Derivation answers come from a table that Object::InitializeAllClasses builds, so
 * a class registered later shows up in them after another call.
 */
#include "Runtime/Objects/ClassRegistry.h"

#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/ObjectTestClasses.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class ClassRegistryTest : public ::testing::Test
{
protected:
    // gtest calls this before each test, so a test picked out by a filter also gets its object
    // model.
    void SetUp() override { EnsureObjectModelForTests(); }
};

struct DerivedCase
{
    int derived;
    int base;
    bool expected;
};

// Turns the IDs into plain ints in a std::vector, which gtest can compare with a braced list and
// print on failure.
std::vector<int> ToVector(const dynamic_array<ClassIDType>& ids)
{
    return std::vector<int>(ids.begin(), ids.end());
}
} // namespace

TEST_F(ClassRegistryTest, DerivedFromAnswersFollowTheBaseChains)
{
    // 323 climbs through 322 and 321 to 18 and 0, so 323 from 321 is true and 321 from 323 is
    // false. 321 from 130 is false although both derive from 18: a shared base is not enough.
    const DerivedCase cases[] = {
        {18, 0, true},
        {18, 18, true},
        {0, 18, false},
        {130, 18, true},
        {130, 0, true},
        {321, 18, true},
        {322, 321, true},
        {323, 321, true},
        {323, 322, true},
        {323, 0, true},
        {321, 323, false},
        {322, 323, false},
        {324, 130, true},
        {324, 321, false},
        {321, 130, false},
        // Unregistered IDs derive from nothing.
        {7, 0, false},
        {7, 7, false},
    };
    for (const DerivedCase& c : cases)
        EXPECT_EQ(Object::IsDerivedFromClassID(c.derived, c.base), c.expected) << c.derived << " from " << c.base;
}

TEST_F(ClassRegistryTest, DerivedFromIsFalseOutsideTheTable)
{
    // IDs come from files and scripts: nothing outside 0..326 may index the table.
    const DerivedCase cases[] = {
        {-1, 0, false},
        {0, -1, false},
        {327, 0, false},
        {0, 327, false},
        {-2147483647 - 1, 18, false},
        {2147483647, 0, false},
        {18, 100000, false},
        {326, 2147483647, false},
    };
    // The rows put bad values in either argument. The smallest int is written as -2147483647 - 1
    // because 2147483648 does not fit an int before the minus is applied.
    for (const DerivedCase& c : cases)
        EXPECT_FALSE(Object::IsDerivedFromClassID(c.derived, c.base)) << c.derived << " from " << c.base;
}

TEST_F(ClassRegistryTest, EveryRegisteredClassDerivesFromItselfAndFromObject)
{
    for (int id = 0; id < kClassIDCount; ++id)
    {
        // IDs without a record are gaps in the numbering and derive from nothing, not even
        // themselves.
        if (Object::ClassIDToRTTI(id) == nullptr)
            continue;
        EXPECT_TRUE(Object::IsDerivedFromClassID(id, id)) << id;
        EXPECT_TRUE(Object::IsDerivedFromClassID(id, 0)) << id;
    }
}

TEST_F(ClassRegistryTest, RecordsHoldTheRegisteredValues)
{
    const Object::RTTI* sealed = Object::ClassIDToRTTI(323);
    // ASSERT rather than EXPECT: the lines below read through the pointer, so a missing record
    // must end the test here.
    ASSERT_NE(sealed, nullptr);
    EXPECT_STREQ(sealed->className, "TestSealedObject");
    EXPECT_EQ(sealed->size, int(sizeof(TestSealedObject)));
    EXPECT_TRUE(sealed->isSealed);
    EXPECT_FALSE(sealed->isAbstract);
    EXPECT_EQ(Object::GetSuperClassID(323), 322);
    EXPECT_TRUE(Object::IsClassIDSealed(323));
    EXPECT_TRUE(Object::ClassIDToRTTI(322)->isAbstract);

    const Object::RTTI* root = Object::ClassIDToRTTI(0);
    ASSERT_NE(root, nullptr);
    // Object is the root, so a walk up the base pointers ends at this null.
    EXPECT_EQ(root->base, nullptr);
    EXPECT_EQ(root->factory, nullptr);
    EXPECT_STREQ(Object::ClassIDToString(18), "EditorExtension");
    EXPECT_STREQ(Object::ClassIDToString(130), "NamedObject");
    EXPECT_EQ(Object::GetSuperClassID(130), 18);
}

TEST_F(ClassRegistryTest, UnknownIDsGiveTheSafeAnswers)
{
    EXPECT_EQ(Object::ClassIDToRTTI(7), nullptr);
    EXPECT_STREQ(Object::ClassIDToString(7), "");
    // 0 is also Object's ID, so this answer alone does not tell an unknown class from one directly
    // below Object.
    EXPECT_EQ(Object::GetSuperClassID(7), 0);
    EXPECT_FALSE(Object::IsClassIDSealed(7));
    EXPECT_FALSE(Object::IsClassIDDeprecated(7));
    // Marking an unregistered ID must not create a record for it, which the next line checks.
    Object::MarkDeprecated(ClassIDType(7));
    EXPECT_EQ(Object::ClassIDToRTTI(7), nullptr);
    // Validity is a matter of range: 326 passes here even while no class is registered under it.
    EXPECT_TRUE(Object::IsValidClassID(326));
    EXPECT_FALSE(Object::IsValidClassID(327));
    EXPECT_FALSE(Object::IsValidClassID(-1));
}

TEST_F(ClassRegistryTest, NameLookupsAreExactOrLowerCaseWhole)
{
    EXPECT_EQ(Object::StringToClassID("EditorExtension"), 18);
    EXPECT_EQ(Object::StringToClassID("editorextension"), -1);
    EXPECT_EQ(Object::StringToClassID(QueltStr("TestSealedObject")), 323);
    // Case is ignored but the whole name must match: a prefix ("editor") and a longer name
    // ("editorextensions") both give -1.
    EXPECT_EQ(Object::StringToClassIDCaseInsensitive(QueltStr("editorEXTENSION")), 18);
    EXPECT_EQ(Object::StringToClassIDCaseInsensitive(QueltStr("editor")), -1);
    EXPECT_EQ(Object::StringToClassIDCaseInsensitive(QueltStr("editorextensions")), -1);
    EXPECT_EQ(Object::StringToClassID("Nonexistent"), -1);
}

TEST_F(ClassRegistryTest, FindAllDerivedClassesAppendsInAscendingID)
{
    dynamic_array<ClassIDType> all;
    // The 99 is there to show that results are appended and the array is not cleared first.
    all.push_back(ClassIDType(99));
    Object::FindAllDerivedClasses(ClassIDType(321), all, false);
    EXPECT_EQ(ToVector(all), (std::vector<int>{99, 321, 322, 323}));

    dynamic_array<ClassIDType> concrete;
    Object::FindAllDerivedClasses(ClassIDType(321), concrete, true);
    // With the last argument true the abstract 322 drops out, while 321, the class asked about,
    // stays in.
    EXPECT_EQ(ToVector(concrete), (std::vector<int>{321, 323}));
}

TEST_F(ClassRegistryTest, RegisterClassRegistersMissingBasesFirst)
{
    // Needs 325 still unregistered: nothing that runs earlier may register TestLateDerived or its
    // base.
    ASSERT_EQ(Object::ClassIDToRTTI(325), nullptr);
    TestLateDerived::RegisterClass();
    const Object::RTTI* derived = Object::ClassIDToRTTI(326);
    ASSERT_NE(derived, nullptr);
    ASSERT_NE(derived->base, nullptr);
    EXPECT_EQ(derived->base->classID, 325);
    EXPECT_EQ(derived->base->base->classID, 18);
    // The first registration stands.
    Object::RegisterClass(ClassIDType(326), ClassIDType(0), "Other", 8, nullptr, true, true);
    // The second call gave another name, base and sealed flag; the record keeps the first values.
    EXPECT_STREQ(Object::ClassIDToString(326), "TestLateDerived");
    EXPECT_FALSE(Object::IsClassIDSealed(326));
    // Registered after the table was built: not in it until it is rebuilt.
    EXPECT_FALSE(Object::IsDerivedFromClassID(326, 325));
    // The rebuild also keeps EveryRegisteredClassDerivesFromItselfAndFromObject true if it runs
    // after this test, since 326 now has a record.
    Object::InitializeAllClasses();
    EXPECT_TRUE(Object::IsDerivedFromClassID(326, 325));
    EXPECT_TRUE(Object::IsDerivedFromClassID(326, 18));
}

TEST_F(ClassRegistryTest, ClassIDsOutsideTheTableAreRefused)
{
    LogCapture log;
    Object::RegisterClass(ClassIDType(400), ClassID(EditorExtension), "TooLarge", 40, nullptr, false, false);
    // A refused class leaves neither a record nor a name that can be looked up.
    EXPECT_EQ(Object::ClassIDToRTTI(400), nullptr);
    EXPECT_EQ(Object::StringToClassID("TooLarge"), -1);
    EXPECT_TRUE(log.Contains("outside 0 to 326"));
}

TEST_F(ClassRegistryTest, MarkDeprecatedFlagsARegisteredClass)
{
    EXPECT_FALSE(Object::IsClassIDDeprecated(324));
    Object::MarkDeprecated(ClassIDType(324));
    EXPECT_TRUE(Object::IsClassIDDeprecated(324));
}

namespace
{
// Call counts for the functions below, in the order register, initialize, post-initialize, and the
// function of the replaced row.
int gCalls[4];
void RowRegister()
{
    ++gCalls[0];
}
void RowInitialize()
{
    ++gCalls[1];
}
void RowPostInitialize()
{
    ++gCalls[2];
}
void RowLater()
{
    ++gCalls[3];
}
} // namespace

TEST_F(ClassRegistryTest, SecondRowForAnIDIsLoggedAndReplacesTheFirst)
{
    // ID 10 is no engine class; its row only counts calls.
    LogCapture log;
    // RowLater sits in the initialize slot of this first row, so a call to it later would show
    // that the row was not replaced.
    RegisterInitializeClassCallback(ClassIDType(10), &RowRegister, &RowLater, nullptr, nullptr);
    EXPECT_EQ(log.Count(), 0u);
    RegisterInitializeClassCallback(ClassIDType(10), &RowRegister, &RowInitialize, &RowPostInitialize, nullptr);
    RegisterInitializeClassCallback(ClassIDType(10), &RowRegister, &RowInitialize, &RowPostInitialize, nullptr);
    // The third call repeats the second exactly and is still logged, which makes two messages for
    // three calls.
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_TRUE(log.Contains("ClassID: 10 is already registered. ClassID's have to be unique"));
    // ID 10 needs 10 + 1 rows; there are more when a higher ID has a row.
    EXPECT_GE(GetClassCallbackRowCount(), 11);

    // The row stays in the registry, so other tests may run it too. Only the difference from these
    // counts is compared.
    const int before[4] = {gCalls[0], gCalls[1], gCalls[2], gCalls[3]};
    Object::InitializeAllClasses();
    Object::CallInitializeClass();
    Object::CallPostInitializeClass();
    EXPECT_EQ(gCalls[0], before[0] + 1);
    EXPECT_EQ(gCalls[1], before[1] + 1);
    EXPECT_EQ(gCalls[2], before[2] + 1);
    EXPECT_EQ(gCalls[3], before[3]);
}

TEST_F(ClassRegistryTest, LiveObjectQueriesFindDerivedObjects)
{
    Object* base = Object::Produce(321, 0, kMemBaseObject, kCreateObjectDefault);
    Object* sealed = Object::Produce(323, 0, kMemBaseObject, kCreateObjectDefault);
    Object* named = Object::Produce(324, 0, kMemBaseObject, kCreateObjectDefault);

    dynamic_array<int> ids;
    Object::FindInstanceIDsOfType(ClassIDType(321), ids, true);
    // The sealed object comes first although it was produced second: the list is in ascending
    // instance ID, and the later object has the lower ID. The object of class 324 is absent
    // because it does not derive from 321.
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.end()),
              (std::vector<int>{sealed->GetInstanceID(), base->GetInstanceID()}));

    dynamic_array<int> everything;
    Object::FindInstanceIDsOfType(ClassID(Object), everything, true);
    EXPECT_TRUE(std::is_sorted(everything.begin(), everything.end()));
    EXPECT_EQ(int(everything.size()), Object::GetLoadedObjectCount());

    dynamic_array<Object*> objects;
    // kClassID_Undefined ends the list of classes. The object of class 321 derives from neither
    // 323 nor 324, which leaves two.
    Object::FindObjectsOfTypes(objects, ClassIDType(323), ClassIDType(324), kClassID_Undefined);
    EXPECT_EQ(objects.size(), 2u);
    EXPECT_TRUE(Object::FindAnyObjectOfType(ClassIDType(323)));
    DestroySingleObject(sealed);
    EXPECT_FALSE(Object::FindAnyObjectOfType(ClassIDType(323)));
    DestroySingleObject(base);
    DestroySingleObject(named);
}
