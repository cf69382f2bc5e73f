/*
 * Tests the manager's stored bytes, the order and conditions in which it runs methods, and the
 * registration of its callbacks. FillTables and StoredForm describe the same sample data, once
 * through the setters and once as bytes built by hand, and ExpectTables checks a manager against
 * it. RecordingStaticCalls takes the place of the scripting interface and journals each
 * invocation, and LoadScene adds a marker between the two phases, so one list shows the whole
 * order. The context slot and the scripting pointer are global, so the fixture saves or clears
 * them around each test. A test that goes through the callbacks must call Install first.
 */
#include "Runtime/Player/RuntimeInitializeOnLoadManager.h"

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Player/Services/IScriptingStaticCalls.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
typedef RuntimeInitializeOnLoadManager Manager;
typedef Manager::IndexArray Indices;

// Classes by "assembly|namespace|class" and methods by "class.method"; every
// call is journalled by its method's name.
class RecordingStaticCalls : public IScriptingStaticCalls
{
public:
    // The handles given out are addresses of strings in these two sets. A std::set keeps an
    // element in place until it is erased, so adding names does not invalidate a handle.
    std::set<std::string> classes;
    std::set<std::string> methods;
    std::vector<std::string> calls;

    void* LookupClass(const char* assemblyName, const char* nameSpace, const char* className) override
    {
        // The key is built just as SetUp writes it, so a class is found only if assembly,
        // namespace and name all match.
        auto it = classes.find(std::string(assemblyName) + "|" + nameSpace + "|" + className);
        return it == classes.end() ? nullptr : const_cast<std::string*>(&*it);
    }
    void* FindMethodByName(void* klass, const char* methodName, int parameterCount) override
    {
        // The table records hold no parameter count, so the manager must pass -1 for each method.
        EXPECT_EQ(parameterCount, -1);
        const std::string& name = *static_cast<std::string*>(klass);
        // Takes what follows the last bar of the class key: "Assembly-CSharp.dll|Game|Boot" gives
        // "Boot", and with the method name "One" the key is "Boot.One".
        auto it = methods.find(name.substr(name.rfind('|') + 1) + "." + methodName);
        return it == methods.end() ? nullptr : const_cast<std::string*>(&*it);
    }
    void InvokeStatic(void* method) override { calls.push_back(*static_cast<std::string*>(method)); }
    // The manager is not expected to use this call; the question mark matches no expected journal
    // entry, so a use would show up in the comparisons.
    void InvokeStaticWithInt(void*, int) override { calls.push_back("?"); }
};

// The argument first is the index of the class's first method in the method table: Boot has 5
// methods from index 2, thus 2 to 6.
Manager::ClassInfo Class(int assembly, int nameSpace, const char* name, int methods, int first, bool engine)
{
    Manager::ClassInfo info;
    info.m_AssemblyNameIndex = assembly;
    info.m_NamespaceIndex = nameSpace;
    info.m_ClassName = name;
    info.m_NumOfMethods = methods;
    info.m_MethodIndex = first;
    info.m_IsQueltClass = engine;
    return info;
}

Manager::ClassMethodInfo Method(int klass, const char* name, int order)
{
    Manager::ClassMethodInfo info;
    info.m_ClassIndex = klass;
    info.m_MethodName = name;
    info.m_OrderNumber = order;
    return info;
}

// Two assemblies, an engine class and a game class; methods 0-1 engine,
// 2-6 game (2-4 carry the order numbers 5, 1, 3).
void FillTables(Manager& m)
{
    m.SetAssemblyNames({"QueltEngine.dll", "Assembly-CSharp.dll"});
    m.SetNamespaceNames({"QueltEngine", "Game"});
    m.SetClassInfos({Class(0, 0, "EngineInit", 2, 0, true), Class(1, 1, "Boot", 5, 2, false)});
    m.SetClassMethodInfos({Method(0, "EngineBefore", 0), Method(0, "EngineAfter", 0), Method(1, "Five", 5),
                           Method(1, "One", 1), Method(1, "Three", 3), Method(1, "GameBefore", 0),
                           Method(1, "GameAfter", 0)});
    // The game's before list is GameBefore, Five, One, Three, whose order numbers are 0, 5, 1, 3.
    // As these are not ascending, a run sorted by order number would differ from one in stored
    // order.
    m.SetExecutionOrders({0}, {1}, {5, 2, 3, 4}, {6});
}

// The same tables, stored by hand from the field tables.
struct StoredTables : StoredBytes
{
    // Must be set before the first Word, as it decides the byte order of each word when it is
    // appended.
    bool big = false;
    void Word(uint32_t v)
    {
        if (!big)
            return U32(v);
        // Most significant byte first: 7 becomes 00 00 00 07.
        for (int i = 3; i >= 0; --i)
            data.push_back(uint8_t(v >> (8 * i)));
    }
    // A length word, the characters without a terminator, then padding. "QueltEngine.dll" has 15
    // characters and so needs one pad byte, while "Game" needs none.
    void Text(const std::string& s)
    {
        Word(uint32_t(s.size()));
        data.insert(data.end(), s.begin(), s.end());
        Align();
    }
    void ClassRecord(uint32_t assembly, uint32_t nameSpace, const std::string& name, uint32_t methods, uint32_t first,
                     bool engine)
    {
        Word(assembly);
        Word(nameSpace);
        Text(name);
        Word(methods);
        Word(first);
        // The flag takes a single byte, so the padding after it is what puts the next record on a
        // word boundary. The other aligns in ClassInfo::Transfer that follow whole words add
        // nothing and have no counterpart here.
        data.push_back(engine ? 1 : 0);
        Align();
    }
    void MethodRecord(uint32_t klass, const std::string& name, uint32_t order)
    {
        Word(klass);
        Text(name);
        Word(order);
    }
    // A count followed by the entries. These are whole words, so no padding is needed.
    void List(const std::vector<uint32_t>& list)
    {
        Word(uint32_t(list.size()));
        for (uint32_t v : list)
            Word(v);
    }
};

// The order must be that of Manager::Transfer: assembly names, namespaces, classes, methods, then
// the four lists. The base class adds no bytes in front, so the first word is already the count of
// assembly names.
StoredTables StoredForm(bool big = false)
{
    StoredTables b;
    b.big = big;
    b.Word(2);
    b.Text("QueltEngine.dll");
    b.Text("Assembly-CSharp.dll");
    b.Word(2);
    b.Text("QueltEngine");
    b.Text("Game");
    b.Word(2);
    b.ClassRecord(0, 0, "EngineInit", 2, 0, true);
    b.ClassRecord(1, 1, "Boot", 5, 2, false);
    // Seven records: two of EngineInit and five of Boot, in the order in which the lists below
    // index them.
    b.Word(7);
    b.MethodRecord(0, "EngineBefore", 0);
    b.MethodRecord(0, "EngineAfter", 0);
    b.MethodRecord(1, "Five", 5);
    b.MethodRecord(1, "One", 1);
    b.MethodRecord(1, "Three", 3);
    b.MethodRecord(1, "GameBefore", 0);
    b.MethodRecord(1, "GameAfter", 0);
    b.List({0});
    b.List({1});
    b.List({5, 2, 3, 4});
    b.List({6});
    return b;
}

// Copies into a standard vector, which can be compared with a literal one and is printed by the
// test library on failure.
std::vector<int> Ints(const Indices& list)
{
    return std::vector<int>(list.begin(), list.end());
}

void ExpectTables(const Manager& m)
{
    // The sizes are asserted before any subscript, so a short table ends this function instead of
    // being read past its end. The calling test still carries on after such a failure.
    ASSERT_EQ(m.GetAssemblyNames().size(), 2u);
    EXPECT_EQ(m.GetAssemblyNames()[1], "Assembly-CSharp.dll");
    ASSERT_EQ(m.GetNamespaceNames().size(), 2u);
    EXPECT_EQ(m.GetNamespaceNames()[0], "QueltEngine");
    ASSERT_EQ(m.GetClassInfos().size(), 2u);
    // Boot is checked in detail because its indices and counts differ from the zero defaults; a
    // record left unread would not pass.
    const Manager::ClassInfo& boot = m.GetClassInfos()[1];
    EXPECT_EQ(boot.m_AssemblyNameIndex, 1);
    EXPECT_EQ(boot.m_NamespaceIndex, 1);
    EXPECT_EQ(boot.m_ClassName, "Boot");
    EXPECT_EQ(boot.m_NumOfMethods, 5);
    EXPECT_EQ(boot.m_MethodIndex, 2);
    EXPECT_FALSE(boot.m_IsQueltClass);
    EXPECT_TRUE(m.GetClassInfos()[0].m_IsQueltClass);
    ASSERT_EQ(m.GetClassMethodInfos().size(), 7u);
    EXPECT_EQ(m.GetClassMethodInfos()[2].m_MethodName, "Five");
    EXPECT_EQ(m.GetClassMethodInfos()[2].m_OrderNumber, 5);
    // The last record is checked too, as an error in the length or padding of an earlier one would
    // shift it.
    EXPECT_EQ(m.GetClassMethodInfos()[6].m_ClassIndex, 1);
    EXPECT_EQ(Ints(m.GetBeforeQueltMethodExecutionOrders()), (std::vector<int>{0}));
    EXPECT_EQ(Ints(m.GetAfterQueltMethodExecutionOrders()), (std::vector<int>{1}));
    EXPECT_EQ(Ints(m.GetBeforeMethodExecutionOrders()), (std::vector<int>{5, 2, 3, 4}));
    EXPECT_EQ(Ints(m.GetAfterMethodExecutionOrders()), (std::vector<int>{6}));
}

// Gives each test a fresh, empty manager and a scripting recorder that knows the names used by
// FillTables. The manager is not put into the context slot here, so a test can also run the
// callbacks without it.
class RuntimeInitializeOnLoadManagerTest : public ProducedObjectsTestBase
{
protected:
    void SetUp() override
    {
        ProducedObjectsTestBase::SetUp();
        m_Manager = Make<Manager>();
        ASSERT_NE(m_Manager, nullptr);
        // Saved before any test can call Install, so TearDown restores what was there at the
        // start.
        m_Previous = GetManagerPtrFromContext(ManagerContext::kRuntimeInitializeOnLoadManager);
        SetScriptingStaticCalls(&m_Scripting);
        m_Scripting.classes = {"QueltEngine.dll|QueltEngine|EngineInit", "Assembly-CSharp.dll|Game|Boot"};
        m_Scripting.methods = {
            "EngineInit.EngineBefore", "EngineInit.EngineAfter", "Boot.Five", "Boot.One", "Boot.Three",
            "Boot.GameBefore",         "Boot.GameAfter"};
    }
    void TearDown() override
    {
        SetManagerInContext(ManagerContext::kRuntimeInitializeOnLoadManager, m_Previous);
        // The recorder is a member of the fixture, so the global pointer must be cleared before
        // the fixture is destroyed.
        SetScriptingStaticCalls(nullptr);
        ProducedObjectsTestBase::TearDown();
    }

    void Install() { SetManagerInContext(ManagerContext::kRuntimeInitializeOnLoadManager, m_Manager); }
    // A scene load's two phases around the awake of its objects.
    void LoadScene(int mode)
    {
        // The queue and the scene handle 7 merely satisfy the callbacks' signature; neither is
        // looked at.
        AwakeFromLoadQueue queue(kMemTempAlloc);
        Manager::RunBeforeMethods(7, queue, mode);
        // Marks the place where the scene's objects would awake, in the same journal as the method
        // calls.
        m_Scripting.calls.push_back("awake");
        Manager::RunAfterMethods(7, queue, mode);
    }

    RecordingStaticCalls m_Scripting;
    Manager* m_Manager = nullptr;
    Object* m_Previous = nullptr;
};

TEST_F(RuntimeInitializeOnLoadManagerTest, IsAnEmptyGlobalManagerOfClass300)
{
    EXPECT_EQ(int(m_Manager->GetClassID()), 300);
    EXPECT_STREQ(m_Manager->GetClassName(), "RuntimeInitializeOnLoadManager");
    EXPECT_STREQ(m_Manager->GetName(), "RuntimeInitializeOnLoadManager");
    const Object::RTTI* rtti = Object::ClassIDToRTTI(300);
    ASSERT_NE(rtti, nullptr);
    ASSERT_NE(rtti->base, nullptr);
    // The base's class ID is compared as a number, so a change of base class or of its ID is
    // noticed.
    EXPECT_EQ(rtti->base->classID, 6);
    EXPECT_FALSE(rtti->isAbstract);
    EXPECT_FALSE(rtti->isSealed);
    EXPECT_TRUE(m_Manager->ShouldWriteForBuild());
    EXPECT_TRUE(m_Manager->GetAssemblyNames().empty());
    EXPECT_TRUE(m_Manager->GetClassMethodInfos().empty());
    EXPECT_TRUE(m_Manager->GetAfterMethodExecutionOrders().empty());
    // The label is the one the constructor passes to its index arrays.
    EXPECT_EQ(m_Manager->GetBeforeMethodExecutionOrders().get_memory_label(), kMemManager);
    Install();
    EXPECT_EQ(GetRuntimeInitializeOnLoadManagerPtr(), m_Manager);
}

TEST_F(RuntimeInitializeOnLoadManagerTest, WritesTheFieldTablesBytesAndReadsThemBack)
{
    FillTables(*m_Manager);
    // Writer and reader are each compared with the bytes built by hand. A mistake made alike in
    // both would go unnoticed in a plain round trip.
    EXPECT_EQ(WriteObjectBytes(*m_Manager), StoredForm().data);

    Manager* copy = Make<Manager>();
    ReadObjectBytes(StoredForm().data, *copy);
    ExpectTables(*copy);
    // Each array holds exactly the stored count.
    EXPECT_EQ(copy->GetClassMethodInfos().capacity(), 7u);
    // A reader that grew the array step by step could leave a larger capacity even though the size
    // was right.
    EXPECT_EQ(copy->GetBeforeMethodExecutionOrders().capacity(), 4u);
    EXPECT_EQ(copy->GetAssemblyNames().capacity(), 2u);
    EXPECT_EQ(WriteObjectBytes(*copy), StoredForm().data);
    // A second read over filled tables.
    ReadObjectBytes(StoredForm().data, *copy);
    // Reading must replace the old contents: appending would give 4 assembly names and 14 methods.
    ExpectTables(*copy);
}

TEST_F(RuntimeInitializeOnLoadManagerTest, ReadsBigEndianRecordsAndWritesNoSwappedForm)
{
    // The words are swapped but the characters of the names are not, so this also shows that
    // strings are read bytewise.
    ReadObjectBytes<true>(StoredForm(true).data, *m_Manager);
    ExpectTables(*m_Manager);
    // Pins the empty swapped writer: no bytes at all, rather than bytes in the wrong order.
    EXPECT_TRUE(WriteObjectBytes<true>(*m_Manager).empty());
}

TEST_F(RuntimeInitializeOnLoadManagerTest, TypeTreeNamesTheFieldsInStoredOrder)
{
    TypeTree tree;
    BuildObjectTypeTree(*m_Manager, tree, 0);
    EXPECT_STREQ(tree.Root().Type(), "RuntimeInitializeOnLoadManager");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 1);
    std::vector<std::string> fields;
    // Joins name and type into one string, so a renamed, retyped or moved field shows in a single
    // comparison. The list is complete and thus also shows that the base class adds no field.
    for (TypeTreeIterator it = tree.Root().FirstChild(); it; it = it.Next())
        fields.push_back(std::string(it.Name()) + ":" + it.Type());
    EXPECT_EQ(fields, (std::vector<std::string>{
                          "m_AssemblyNames:vector", "m_NamespaceNames:vector", "m_ClassInfos:vector",
                          "m_ClassMethodInfos:vector", "m_BeforeQueltMethodExecutionOrders:vector",
                          "m_AfterQueltMethodExecutionOrders:vector", "m_BeforeMethodExecutionOrders:vector",
                          "m_AfterMethodExecutionOrders:vector"}));

    const struct
    {
        // Position of the vector among the root's children, counted from 0: 2 is m_ClassInfos and
        // 3 is m_ClassMethodInfos.
        int field;
        const char* type;
        std::vector<std::string> members;
    } records[] = {
        {2,
         "ClassInfo",
         {"m_AssemblyNameIndex:int", "m_NamespaceIndex:int", "m_ClassName:string", "m_NumOfMethods:int",
          "m_MethodIndex:int", "m_IsQueltClass:bool"}},
        {3, "ClassMethodInfo", {"m_ClassIndex:int", "m_MethodName:string", "m_OrderNumber:int"}},
    };
    for (const auto& r : records)
    {
        TypeTreeIterator vector = tree.Root().FirstChild();
        for (int i = 0; i < r.field; ++i)
            vector = vector.Next();
        TypeTreeIterator array = vector.FirstChild();
        EXPECT_STREQ(array.Name(), "Array");
        // The element is the second child of the Array node, so the first one is stepped over. Its
        // own children are the record's fields.
        TypeTreeIterator element = array.FirstChild().Next();
        EXPECT_STREQ(element.Name(), "data");
        EXPECT_STREQ(element.Type(), r.type);
        std::vector<std::string> members;
        for (TypeTreeIterator it = element.FirstChild(); it; it = it.Next())
            members.push_back(std::string(it.Name()) + ":" + it.Type());
        EXPECT_EQ(members, r.members) << r.type;
    }
}

TEST_F(RuntimeInitializeOnLoadManagerTest, TolerantReaderReadsTheStoredForm)
{
    FillTables(*m_Manager);
    TypeTree tree;
    BuildObjectTypeTree(*m_Manager, tree, 0);
    const std::vector<uint8_t> bytes = WriteObjectBytes(*m_Manager);
    Manager* copy = Make<Manager>();
    // The end position equals the size, so the reader has consumed the stored form to its last
    // byte and not merely found the fields it wanted.
    EXPECT_EQ(ReadObjectBytesTolerantly(tree, bytes, *copy).end, bytes.size());
    ExpectTables(*copy);
}

// Reads three damaged forms. In each case the reader must return, report that it ran out of bounds
// and leave no more names than were really stored.
TEST_F(RuntimeInitializeOnLoadManagerTest, DamagedStoredFormsReadWithoutCrashOrHugeAllocation)
{
    const std::vector<uint8_t> whole = StoredForm().data;
    std::vector<std::vector<uint8_t>> damaged;
    // Thirty bytes cover the count, the first name with its length, and the second length, so the
    // cut falls a few characters into "Assembly-CSharp.dll".
    damaged.push_back(std::vector<uint8_t>(whole.begin(), whole.begin() + 30)); // inside a name
    // The last list is a count and one entry, 8 bytes; taking away 6 leaves just half of the
    // count.
    damaged.push_back(std::vector<uint8_t>(whole.begin(), whole.end() - 6));    // inside the last list
    std::vector<uint8_t> hugeCount = whole;
    // Little-endian 0x7fffffff, or 2147483647, as the number of assembly names: the largest
    // positive 32-bit count.
    hugeCount[0] = 0xff, hugeCount[1] = 0xff, hugeCount[2] = 0xff, hugeCount[3] = 0x7f;
    damaged.push_back(hugeCount);
    for (size_t i = 0; i < damaged.size(); ++i)
    {
        dynamic_array<uint8_t> data(kMemTempAlloc);
        data.assign(damaged[i].begin(), damaged[i].end());
        Manager* copy = Make<Manager>();
        MemoryCacheReader backEnd(data);
        // The reader is set up by hand because its cache has to be asked afterwards whether the
        // read went out of bounds.
        StreamedBinaryRead<false> reader;
        CachedReader& cache = reader.Init(0);
        cache.StartReading(backEnd, 0, data.size());
        copy->VirtualRedirectTransfer(reader);
        cache.FinishReading();
        EXPECT_TRUE(cache.IsOutOfBounds()) << i;
        // The undamaged form holds two names, so a larger size would mean that the array had been
        // sized from the damaged count.
        EXPECT_LE(copy->GetAssemblyNames().size(), 2u) << i;
    }
}

TEST_F(RuntimeInitializeOnLoadManagerTest, FirstSceneRunsEngineThenGameMethodsAroundTheAwakeInStoredOrder)
{
    FillTables(*m_Manager);
    Install();
    LoadScene(2);
    // Traced through the lists: 0, then 5, 2, 3, 4, the marker, then 1 and 6. Five comes before
    // One although its order number is higher, because the stored order decides.
    EXPECT_EQ(m_Scripting.calls,
              (std::vector<std::string>{"EngineInit.EngineBefore", "Boot.GameBefore", "Boot.Five", "Boot.One",
                                        "Boot.Three", "awake", "EngineInit.EngineAfter", "Boot.GameAfter"}));
    // The run worked on copies.
    ExpectTables(*m_Manager);
}

TEST_F(RuntimeInitializeOnLoadManagerTest, OnlyLoadingModesTwoAndFourRunMethods)
{
    FillTables(*m_Manager);
    Install();
    const struct
    {
        // Covers both accepted modes, their neighbours on either side and a negative value.
        int mode;
        bool runs;
    } cases[] = {{0, false}, {1, false}, {2, true}, {3, false}, {4, true}, {5, false}, {-1, false}};
    for (const auto& c : cases)
    {
        m_Scripting.calls.clear();
        LoadScene(c.mode);
        // Seven methods and the marker make 8 entries; a mode that runs nothing leaves the marker
        // alone.
        EXPECT_EQ(m_Scripting.calls.size(), c.runs ? 8u : 1u) << "mode " << c.mode;
    }
}

TEST_F(RuntimeInitializeOnLoadManagerTest, NothingRunsWithoutAManagerOrWithEmptyTables)
{
    LogCapture log;
    // Cleared explicitly, since the slot may already hold a manager from before the test.
    SetManagerInContext(ManagerContext::kRuntimeInitializeOnLoadManager, nullptr);
    LoadScene(2);
    // Now a manager is present but its lists are empty, so the loops have nothing to run.
    Install();
    LoadScene(2);
    EXPECT_EQ(m_Scripting.calls, (std::vector<std::string>{"awake", "awake"}));
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(RuntimeInitializeOnLoadManagerTest, AMissingAssemblyClassOrMethodIsSkippedSilently)
{
    FillTables(*m_Manager);
    // Losing the class drops both of its methods, one in each phase, while the erased method below
    // drops just its own call. The tables still list all of them.
    m_Scripting.classes.erase("QueltEngine.dll|QueltEngine|EngineInit");
    m_Scripting.methods.erase("Boot.One");
    Install();
    LogCapture log;
    LoadScene(2);
    EXPECT_EQ(m_Scripting.calls,
              (std::vector<std::string>{"Boot.GameBefore", "Boot.Five", "Boot.Three", "awake", "Boot.GameAfter"}));
    // Names that cannot be found are no error, in contrast to the bad indices of the next test.
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(RuntimeInitializeOnLoadManagerTest, AnIndexOutsideItsTableSkipsTheEntryWithOneError)
{
    // Method 7 of class 2 is added with the case's indices; the list runs
    // the case's entry between two good ones.
    const struct
    {
        // Each case has one bad index and keeps the others valid, so the entry gets as far as the
        // check under test and the message must come from that one.
        const char* name;
        int listEntry;
        int classIndex;
        int assemblyIndex;
        int namespaceIndex;
        const char* text;
    } cases[] = {
        {"method past the end", 8, 2, 0, 0, "method index 8 lies outside the method table (8 entries)"},
        {"negative method", -1, 2, 0, 0, "method index -1 lies outside the method table"},
        {"class past the end", 7, 3, 0, 0, "Broken: class index 3 lies outside the class table (3 entries)"},
        {"negative class", 7, -3, 0, 0, "class index -3 lies outside the class table"},
        {"assembly past the end", 7, 2, 2, 0, "assembly index 2 lies outside the assembly table (2 entries)"},
        {"negative assembly", 7, 2, -1, 0, "assembly index -1 lies outside the assembly table"},
        {"namespace past the end", 7, 2, 0, 9, "namespace index 9 lies outside the namespace table (2 entries)"},
        {"negative namespace", 7, 2, 0, -1, "namespace index -1 lies outside the namespace table"},
    };
    for (const auto& c : cases)
    {
        // Refills the tables for each case, because the previous one has added a class and a
        // method to them.
        FillTables(*m_Manager);
        Manager::ClassInfoArray classes = m_Manager->GetClassInfos();
        // Becomes class 2, so the class table has 3 entries, the number expected in the message.
        classes.push_back(Class(c.assemblyIndex, c.namespaceIndex, "Lost", 1, 7, false));
        m_Manager->SetClassInfos(classes);
        Manager::ClassMethodInfoArray methods = m_Manager->GetClassMethodInfos();
        // Becomes method 7 and makes the table 8 long, which is why 8 is the first index past the
        // end.
        methods.push_back(Method(c.classIndex, "Broken", 0));
        m_Manager->SetClassMethodInfos(methods);
        m_Scripting.calls.clear();
        LogCapture log;
        // Entries 3 and 4 are One and Three. Three must still run, which shows that a bad entry is
        // skipped without ending the list. The direct call needs no manager in the slot.
        m_Manager->ExecuteMethodList({3, c.listEntry, 4});
        EXPECT_EQ(m_Scripting.calls, (std::vector<std::string>{"Boot.One", "Boot.Three"})) << c.name;
        const std::vector<LogCapture::Entry> entries = log.Entries();
        // Asserted rather than expected, because the lines below read the first entry.
        ASSERT_EQ(entries.size(), 1u) << c.name;
        EXPECT_EQ(entries[0].type, kLogTypeError) << c.name;
        EXPECT_NE(entries[0].text.find(c.text), std::string::npos) << entries[0].text;
    }
}

TEST_F(RuntimeInitializeOnLoadManagerTest, ClassSetUpPutsBothCallbacksInTheSceneAwakeListsAndCleanUpTakesThemOut)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // The callbacks may already be registered when the test starts. They are then taken out first
    // and put back at the end, so the test begins from a known state and leaves the global lists
    // as it found them.
    const bool wasRegistered = callbacks.beforeAwakeFromLoadOfScene.IsRegistered(&Manager::RunBeforeMethods);
    if (wasRegistered)
        Manager::CleanupClass();
    EXPECT_FALSE(callbacks.beforeAwakeFromLoadOfScene.IsRegistered(&Manager::RunBeforeMethods));
    EXPECT_FALSE(callbacks.afterAwakeFromLoadOfScene.IsRegistered(&Manager::RunAfterMethods));

    Manager::InitializeClass();
    EXPECT_TRUE(callbacks.beforeAwakeFromLoadOfScene.IsRegistered(&Manager::RunBeforeMethods));
    EXPECT_TRUE(callbacks.afterAwakeFromLoadOfScene.IsRegistered(&Manager::RunAfterMethods));
    // Shows that the two functions have not been put into each other's list.
    EXPECT_FALSE(callbacks.beforeAwakeFromLoadOfScene.IsRegistered(&Manager::RunAfterMethods));

    FillTables(*m_Manager);
    Install();
    AwakeFromLoadQueue queue(kMemTempAlloc);
    // Goes through the lists themselves rather than calling the functions directly, so a
    // registered callback is seen to reach the manager.
    callbacks.beforeAwakeFromLoadOfScene.Invoke(7, queue, 2);
    callbacks.afterAwakeFromLoadOfScene.Invoke(7, queue, 2);
    // Seven, not eight: LoadScene is not used here, so there is no marker.
    EXPECT_EQ(m_Scripting.calls.size(), 7u);

    Manager::CleanupClass();
    EXPECT_FALSE(callbacks.beforeAwakeFromLoadOfScene.IsRegistered(&Manager::RunBeforeMethods));
    EXPECT_FALSE(callbacks.afterAwakeFromLoadOfScene.IsRegistered(&Manager::RunAfterMethods));
    if (wasRegistered)
        Manager::InitializeClass();
}
} // namespace
