/*
 * Checks the resource manager from outside: stored bytes are put together by hand and read into a
 * manager, or tables are filled through its builder calls, and the lookups, dependency walks and
 * written bytes are compared with lists worked out in advance. The fixture gives each test a new
 * manager that sits in no context slot until the test puts it there. References are plain instance
 * IDs with no real assets behind them, so the walks run on the tables alone. The context slot, the
 * persistent manager and the load hook are global; what a test installs there is cleared again at
 * its end, since later tests start from the empty state.
 */
#include "Runtime/Player/ResourceManager.h"

#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/PersistentManagerInterface.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Objects/RemapPPtrTransfer.h"
#include "Runtime/Serialization/LoadOperationHooks.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
typedef std::vector<int> IDs;

// The stored form assembled from the layout by hand, in either byte order.
// References carry no file-local identifiers here: the ID, then 0.
struct ResourceBytes : StoredBytes
{
    // Must be set before the first word is appended: bytes already in the buffer are not turned
    // round.
    bool bigEndian = false;

    void Word(uint32_t v)
    {
        if (!bigEndian)
            return U32(v);
        // Highest byte first: the word 4 becomes 00 00 00 04.
        for (int i = 3; i >= 0; --i)
            data.push_back(uint8_t(v >> (8 * i)));
    }
    void Ref(int instanceID)
    {
        Word(uint32_t(instanceID));
        // These two words stand for the 64-bit m_PathID. Because both are zero, it does not matter
        // which half comes first, and the same code serves both byte orders. A reference takes 12
        // bytes.
        Word(0);
        Word(0);
    }
    // The length counts the characters without the padding that follows them. Characters are
    // single bytes, so the byte order touches only the length.
    void Key(const std::string& s)
    {
        Word(uint32_t(s.size()));
        data.insert(data.end(), s.begin(), s.end());
        Align();
    }
    // Entries go into a vector and not a map, so a test can store keys unsorted and repeated and
    // see what the read makes of them.
    struct Entry
    {
        std::string key;
        int id;
    };
    struct Record
    {
        int object;
        IDs dependencies;
    };
    // The order here must follow ResourceManager::Transfer: the container first, then the records.
    // Each list is preceded by its count even when it is empty, so two empty lists give two zero
    // words.
    void Manager(const std::vector<Entry>& container, const std::vector<Record>& records)
    {
        Word(uint32_t(container.size()));
        for (const Entry& e : container)
        {
            Key(e.key);
            Ref(e.id);
        }
        Word(uint32_t(records.size()));
        for (const Record& r : records)
        {
            Ref(r.object);
            Word(uint32_t(r.dependencies.size()));
            for (int d : r.dependencies)
                Ref(d);
        }
    }
};

// Writes a node before its children and the children before the next sibling, one line each. An
// iterator at its end stops the loop, which also ends the recursion below a leaf.
void Describe(TypeTreeIterator it, int depth, std::string& out)
{
    for (; it; it = it.Next())
    {
        out += std::to_string(depth) + " " + it.Name() + ":" + it.Type() + "\n";
        Describe(it.FirstChild(), depth + 1, out);
    }
}

// The tree must describe the layout in which the bytes were written, as the reader finds its way
// through them by it.
void ReadTolerant(const TypeTree& tree, const std::vector<uint8_t>& bytes, Object& into)
{
    EXPECT_FALSE(ReadObjectBytesTolerantly(tree, bytes, into).corrupted);
}

// A streamed read of bytes that may end early; true when it ran out.
bool ReadStreamedMayEnd(const std::vector<uint8_t>& bytes, Object& into)
{
    return ReadObjectBytesMayEnd(bytes, into);
}

// Keeps the order of the range, so comparing the result checks the order of entries as well as
// which ones were found. An empty range gives an empty list.
IDs RangeIDs(ResourceManager::range r)
{
    IDs ids;
    for (auto it = r.first; it != r.second; ++it)
        ids.push_back(it->second.GetInstanceID());
    return ids;
}

IDs ToIDs(const dynamic_array<int>& list)
{
    return IDs(list.begin(), list.end());
}

// The dependencies stay in the order given, which is the order the walks follow. No object needs
// to exist for any of the IDs.
ResourceManager_Dependency Record(int object, const IDs& dependencies)
{
    ResourceManager_Dependency record;
    record.m_Object.SetInstanceID(object);
    for (int d : dependencies)
        record.m_Dependencies.push_back(PPtr<Object>(d));
    return record;
}

class ResourceManagerTest : public ProducedObjectsTestBase
{
protected:
    void SetUp() override
    {
        ProducedObjectsTestBase::SetUp();
        m_Manager = Make<ResourceManager>();
        // A fatal failure here keeps the test body from running, so the tests use m_Manager
        // without checking it.
        ASSERT_NE(m_Manager, nullptr);
    }
    void TearDown() override
    {
        // Emptied before the base tears down, so the slot does not keep a pointer to this test's
        // manager. The slot test relies on finding it empty at its start.
        SetManagerInContext(ManagerContext::kResourceManager, nullptr);
        ProducedObjectsTestBase::TearDown();
    }
    // Starts from an empty list each time. With a shared list, IDs from an earlier call would
    // count as visited and cut the walk short.
    IDs Collect(int instanceID)
    {
        dynamic_array<int> list(kMemTempAlloc);
        m_Manager->CollectDependencies(instanceID, list);
        return ToIDs(list);
    }

    ResourceManager* m_Manager = nullptr;
};

TEST_F(ResourceManagerTest, IsTheRegisteredGlobalManagerOfSlotTwelve)
{
    // The number is written out because stored data depends on it: a changed class ID fails here
    // even if the constant changes along with it.
    EXPECT_EQ(int(m_Manager->GetClassID()), 147);
    EXPECT_STREQ(m_Manager->GetClassName(), "ResourceManager");
    const Object::RTTI* rtti = Object::ClassIDToRTTI(147);
    ASSERT_NE(rtti, nullptr);
    EXPECT_EQ(rtti->base->classID, int(ClassID(GlobalGameManager)));
    EXPECT_FALSE(rtti->isAbstract);
    EXPECT_FALSE(rtti->isSealed);

    // A manager that merely exists is not found; only the one placed in the slot is.
    EXPECT_EQ(GetResourceManager(), nullptr);
    SetManagerInContext(ManagerContext::kResourceManager, m_Manager);
    EXPECT_EQ(GetResourceManager(), m_Manager);
}

TEST_F(ResourceManagerTest, PathLookupLowersOnlyTheQuerysAsciiCapitals)
{
    m_Manager->AddResource("textures/grass", PPtr<Object>(2));
    // AddResource keeps the key as given, while GetPathRange lowers the query. This entry
    // therefore cannot be reached by path, though GetAll still lists it.
    m_Manager->AddResource("Textures/Grass", PPtr<Object>(4));
    m_Manager->AddResource("ui/\xC3\xA4pfel", PPtr<Object>(6)); // "äpfel", lower-case ä
    m_Manager->AddResource("ui/\xC3\x84rger", PPtr<Object>(8)); // "Ärger", capital Ä
    m_Manager->AddResource("models\\tree", PPtr<Object>(10));
    const struct
    {
        const char* query;
        IDs found;
    } cases[] = {
        {"Textures/Grass", {2}}, // never the key stored with capitals
        {"textures/grass", {2}},  {"TEXTURES/GRASS", {2}},
        {"textures/grass ", {}},  {"textures/grass.png", {}},
        {"UI/\xC3\xA4pfel", {6}}, {"UI/\xC3\x84rger", {8}}, // a non-ASCII capital stays a capital
        {"ui/\xC3\xA4rger", {}},  {"Models\\Tree", {10}},   // separators are left to the caller
        {"models/tree", {}},      {"", {}},
    };
    // The empty query finds nothing because no entry has an empty key. That differs from
    // CollectResourcesForLoading, where an empty path asks for every entry.
    for (const auto& c : cases)
        EXPECT_EQ(RangeIDs(m_Manager->GetPathRange(c.query)), c.found) << c.query;
}

TEST_F(ResourceManagerTest, EqualKeysKeepTheirStoredOrderAndKeysSortAsUnsignedBytes)
{
    ResourceBytes bytes;
    bytes.Manager({{"b", 20}, {"a", 15}, {"b", 10}, {"\xC3\xA9", 40}, {"ab", 30}, {"b", 5}}, {});
    ReadObjectBytes(bytes.data, *m_Manager);

    // The IDs fall from 20 to 5, so ordering equal keys by asset instead of by insertion would
    // give 5, 10, 20 and fail.
    EXPECT_EQ(RangeIDs(m_Manager->GetPathRange("b")), (IDs{20, 10, 5}));
    // The shorter key first on a common prefix; byte 0xC3 after every ASCII byte.
    EXPECT_EQ(RangeIDs(m_Manager->GetAll()), (IDs{15, 30, 20, 10, 5, 40}));

    // A second read replaces the container.
    ResourceBytes again;
    again.Manager({{"c", 50}}, {});
    ReadObjectBytes(again.data, *m_Manager);
    EXPECT_EQ(RangeIDs(m_Manager->GetAll()), (IDs{50}));
}

// Paths added after a read join the lookups; a key sorting between two
// others, or equal to one, leaves each path's range whole; a later read
// forgets them all.
TEST_F(ResourceManagerTest, LookupsFollowEntriesAddedAfterAReadAndForgetThemAtTheNext)
{
    ResourceBytes bytes;
    bytes.Manager({{"a", 2}, {"c", 4}, {"c", 6}}, {});
    ReadObjectBytes(bytes.data, *m_Manager);
    // The insertion hint is the end of the container, which is the wrong place for this key. The
    // multimap then puts it as near to the hint as its order allows: "b" lands before the "c"
    // entries, and a repeated key after its equals.
    m_Manager->AddResource("b", PPtr<Object>(8));
    m_Manager->AddResource("c", PPtr<Object>(10));
    m_Manager->AddResource("a", PPtr<Object>(12));
    m_Manager->AddResource("cc", PPtr<Object>(14));
    const struct
    {
        const char* query;
        IDs found;
    } cases[] = {{"a", {2, 12}}, {"b", {8}}, {"C", {4, 6, 10}}, {"cc", {14}}, {"d", {}}};
    // "C" is lowered to "c", starts at the indexed entry 4 and runs over 6 and 10. It stops at
    // "cc" because whole keys are compared, not prefixes.
    for (const auto& c : cases)
        EXPECT_EQ(RangeIDs(m_Manager->GetPathRange(c.query)), c.found) << c.query;

    ResourceBytes again;
    again.Manager({{"c", 50}}, {});
    ReadObjectBytes(again.data, *m_Manager);
    // The index holds iterators into the container. Had the second read left the old ones in
    // place, "a" would lead to an entry that no longer exists.
    EXPECT_EQ(RangeIDs(m_Manager->GetPathRange("a")), IDs{});
    EXPECT_EQ(RangeIDs(m_Manager->GetPathRange("c")), IDs{50});
}

TEST_F(ResourceManagerTest, StoredFormMatchesTheLayoutTableBothWays)
{
    ResourceBytes expected;
    // The keys and the record objects are already ascending, since the manager writes its tables
    // in sorted order; otherwise the bytes written back could not equal these. The two "a"
    // entries, 4 before 2, show that equal keys keep their order through both directions.
    expected.Manager({{"a", 4}, {"a", 2}, {"long/path", 6}}, {{8, {2, 4}}, {12, {}}});

    ReadObjectBytes(expected.data, *m_Manager);
    EXPECT_EQ(WriteObjectBytes(*m_Manager), expected.data);

    // Big-endian bytes read the same through the swapping reader.
    ResourceBytes big;
    big.bigEndian = true;
    big.Manager({{"x", 14}, {"x", 16}}, {{16, {14}}});
    ResourceManager* swapped = Make<ResourceManager>();
    ReadObjectBytes<true>(big.data, *swapped);
    EXPECT_EQ(RangeIDs(swapped->GetPathRange("x")), (IDs{14, 16}));
    ASSERT_NE(swapped->FindDependencies(16), nullptr);
    EXPECT_EQ(swapped->FindDependencies(16)->m_Dependencies[0].GetInstanceID(), 14);

    // Only the native order is written.
    EXPECT_TRUE(WriteObjectBytes<true>(*swapped).empty());
}

TEST_F(ResourceManagerTest, TypeTreeNamesTheFieldsAndTheSafeReaderReadsThem)
{
    ResourceBytes bytes;
    bytes.Manager({{"p", 4}}, {{4, {6}}});
    ReadObjectBytes(bytes.data, *m_Manager);

    TypeTree tree;
    BuildObjectTypeTree(*m_Manager, tree, 0);
    std::string dump;
    Describe(tree.Root(), 0, dump);
    // An array shows its element type once, however many elements are stored. The field names are
    // the strings passed to Transfer, so renaming one there changes this text.
    EXPECT_EQ(dump, "0 Base:ResourceManager\n"
                    "1 m_Container:map\n"
                    "2 Array:Array\n"
                    "3 size:int\n"
                    "3 data:pair\n"
                    "4 first:string\n"
                    "5 Array:Array\n"
                    "6 size:int\n"
                    "6 data:char\n"
                    "4 second:PPtr<Object>\n"
                    "5 m_FileID:int\n"
                    "5 m_PathID:SInt64\n"
                    "1 m_DependentAssets:vector\n"
                    "2 Array:Array\n"
                    "3 size:int\n"
                    "3 data:ResourceManager_Dependency\n"
                    "4 m_Object:PPtr<Object>\n"
                    "5 m_FileID:int\n"
                    "5 m_PathID:SInt64\n"
                    "4 m_Dependencies:vector\n"
                    "5 Array:Array\n"
                    "6 size:int\n"
                    "6 data:PPtr<Object>\n"
                    "7 m_FileID:int\n"
                    "7 m_PathID:SInt64\n");

    // A second manager, so that what is found below comes from the tolerant read and not from the
    // streamed read above. Finding "p" also needs the path index to have been rebuilt after that
    // read.
    ResourceManager* copy = Make<ResourceManager>();
    ReadTolerant(tree, bytes.data, *copy);
    EXPECT_EQ(RangeIDs(copy->GetPathRange("p")), (IDs{4}));
    ASSERT_NE(copy->FindDependencies(4), nullptr);
}

TEST_F(ResourceManagerTest, RecordsAreSortedByObjectAfterEveryRead)
{
    ResourceBytes bytes;
    bytes.Manager({}, {{30, {1}}, {10, {2}}, {20, {3}}});
    ReadObjectBytes(bytes.data, *m_Manager);
    IDs order;
    for (const ResourceManager_Dependency& r : m_Manager->GetDependentAssets())
        order.push_back(r.m_Object.GetInstanceID());
    EXPECT_EQ(order, (IDs{10, 20, 30}));
    for (int id : {10, 20, 30})
        EXPECT_NE(m_Manager->FindDependencies(id), nullptr) << id;
    // One miss before the first record, one between two and one past the last. The search for 15
    // stops at record 20 and must notice that the ID differs; the search for 40 reaches the end.
    for (int id : {0, 15, 40})
        EXPECT_EQ(m_Manager->FindDependencies(id), nullptr) << id;
}

TEST_F(ResourceManagerTest, RemappingVisitsEveryReferenceAndKeepsRecordsSearchable)
{
    m_Manager->AddResource("a", PPtr<Object>(2));
    m_Manager->SetDependentAssets({Record(2, {4, 6}), Record(8, {2})});

    // Negation reverses the order of the IDs, so records sorted before the remap are out of order
    // after it.
    struct Negate : GenerateIDFunctor
    {
        IDs seen;
        int32_t MapInstanceID(int32_t id, uint32_t) override
        {
            seen.push_back(id);
            return -id;
        }
    } negate;
    RemapPPtrTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&negate);
    m_Manager->VirtualRedirectTransfer(remap);

    // The container's reference comes first, then each record's object followed by its
    // dependencies: 2, then 2, 4, 6, then 8, 2. Repeated IDs are passed in again each time they
    // occur.
    EXPECT_EQ(negate.seen, (IDs{2, 2, 4, 6, 8, 2}));
    EXPECT_EQ(RangeIDs(m_Manager->GetPathRange("a")), (IDs{-2}));
    // -8 now sorts before -2.
    ASSERT_NE(m_Manager->FindDependencies(-8), nullptr);
    // Left in their old order, -2 then -8, the records would make the search for -8 stop at -2 and
    // report nothing.
    ASSERT_NE(m_Manager->FindDependencies(-2), nullptr);
    EXPECT_EQ(m_Manager->FindDependencies(-2)->m_Dependencies[1].GetInstanceID(), -6);
}

TEST_F(ResourceManagerTest, CollectingDependenciesWalksDepthFirstAndCutsCycles)
{
    m_Manager->SetDependentAssets({
        Record(2, {4}), Record(4, {2}),             // a cycle
        Record(10, {12, 14}), Record(12, {14, 16}), // a diamond
        Record(14, {16}), Record(20, {20}),         // a self-reference
        Record(30, {32, 0}),                        // an empty reference is an ID like any
    });
    const struct
    {
        int start;
        IDs collected;
    } cases[] = {
        {2, {2, 4}}, {4, {4, 2}}, {10, {10, 12, 14, 16}}, {14, {14, 16}}, {20, {20}}, {99, {99}}, {30, {30, 32, 0}},
    };
    // From 10 the walk takes 12 first, then 14 and 16 below it; the 16 and 14 still waiting on the
    // stack are skipped as already listed. An asset without a record, such as 99, still yields
    // itself.
    for (const auto& c : cases)
        EXPECT_EQ(Collect(c.start), c.collected) << c.start;

    // What the list holds already is neither added nor walked again.
    dynamic_array<int> list(kMemTempAlloc);
    list.push_back(12);
    // 12 is skipped together with its record, so 16 is reached through 14 instead.
    m_Manager->CollectDependencies(10, list);
    EXPECT_EQ(ToIDs(list), (IDs{12, 10, 14, 16}));
}

TEST_F(ResourceManagerTest, PreloadingLoadsEachDependencyBeforeWalkingItsOwn)
{
    // Knows no files; only notes which objects were asked for.
    struct RecordingPersistentManager : NullPersistentManager
    {
        IDs reads;
        // Returning null leaves every asset unloaded, so each request arrives here again, even for
        // an ID asked for before.
        Object* ReadObject(int instanceID) override
        {
            reads.push_back(instanceID);
            return nullptr;
        }
    } recording;
    SetPersistentManager(&recording);

    m_Manager->SetDependentAssets({Record(2, {4, 6}), Record(4, {8}), Record(8, {2}), Record(6, {})});
    m_Manager->PreloadDependencies(99);
    EXPECT_TRUE(recording.reads.empty()) << "an asset without a record loads nothing";

    // Nothing here is a script, so the first pass loads nothing. The asset
    // itself is loaded only when the cycle leads back to it; a dependency
    // that does not load is still walked.
    m_Manager->PreloadDependencies(2);
    // Record 2 loads 4, whose record loads 8, whose record loads 2; that one is already visited,
    // so the walk returns to record 2 and loads 6. Loading all of a record's dependencies before
    // walking them would give 4, 6, 8, 2.
    EXPECT_EQ(recording.reads, (IDs{4, 8, 2, 6}));
    // The recorder is a local variable, so it has to be uninstalled before the test returns.
    SetPersistentManager(nullptr);
}

TEST_F(ResourceManagerTest, DeepChainsDoNotExhaustTheStack)
{
    // The chain runs 2, 4, 6 and so on to 120002, whose last link has no record: 60001 IDs from
    // 60000 records. CollectDependencies searches the whole list for each ID, about 1.8 billion
    // comparisons here, so the time grows with the square of this number.
    const int depth = 60000;
    ResourceManager::DependencyList records;
    for (int i = 1; i <= depth; ++i)
        records.push_back(Record(2 * i, {2 * i + 2}));
    m_Manager->SetDependentAssets(records);
    const IDs collected = Collect(2);
    ASSERT_EQ(collected.size(), size_t(depth + 1));
    EXPECT_EQ(collected.back(), 2 * depth + 2);
    // Nothing of these is loadable; the walk still ends.
    m_Manager->PreloadDependencies(2);
}

TEST_F(ResourceManagerTest, LoadOperationsFindResourcesThroughTheInstalledHook)
{
    m_Manager->AddResource("levels/forest", PPtr<Object>(2));
    m_Manager->AddResource("levels/forest", PPtr<Object>(8));
    m_Manager->AddResource("props/rock", PPtr<Object>(4));
    m_Manager->SetDependentAssets({Record(2, {4, 6}), Record(4, {2})});

    // The class's start-up installs the lookup; its clean-up takes it away.
    ResourceManager::InitializeClass();
    LoadOperationHooks::FindResourcesFunction* find = LoadOperationHooks::GetFindResources();
    EXPECT_EQ(find, &CollectResourcesForLoading);
    dynamic_array<int> found(kMemTempAlloc);
    find("levels/forest", found);
    EXPECT_TRUE(found.empty()) << "no manager installed";

    SetManagerInContext(ManagerContext::kResourceManager, m_Manager);
    find("levels/forest", found);
    // The first entry brings 2, 4 and 6, and the record of 4 leads back to 2, which is cut. The
    // second entry has no record and adds only itself.
    EXPECT_EQ(ToIDs(found), (IDs{2, 4, 6, 8}));

    // The lookup appends to the list and skips what it already holds, so each query needs an empty
    // one.
    found.clear();
    find("", found); // every entry, in key order
    // The same list as before: "props/rock" comes last and its asset 4 was already collected
    // through 2.
    EXPECT_EQ(ToIDs(found), (IDs{2, 4, 6, 8}));

    found.clear();
    find("props/rock", found);
    EXPECT_EQ(ToIDs(found), (IDs{4, 2, 6}));

    ResourceManager::CleanupClass();
    EXPECT_NE(LoadOperationHooks::GetFindResources(), &CollectResourcesForLoading);
}

TEST_F(ResourceManagerTest, TruncatedOrOversizedStoredFormsReadWithoutCrashing)
{
    ResourceBytes whole;
    whole.Manager({{"a", 2}, {"b", 4}}, {{2, {4}}});
    // No bytes at all, a cut inside the container's count, a cut right after the one character of
    // the first key, and a final reference short of its last byte.
    for (size_t cut : {size_t(0), size_t(3), size_t(9), whole.data.size() - 1})
    {
        std::vector<uint8_t> part(whole.data.begin(), whole.data.begin() + long(cut));
        ResourceManager* manager = Make<ResourceManager>();
        EXPECT_TRUE(ReadStreamedMayEnd(part, *manager)) << cut;
        // How many entries remain after a short read is left open; there may only be no more than
        // were stored.
        EXPECT_LE(manager->GetContainer().size(), size_t(2)) << cut;
    }
    // Counts no buffer of this size can hold.
    for (bool inRecords : {false, true})
    {
        ResourceBytes huge;
        if (inRecords)
            huge.Word(0);
        // The largest count a signed 32-bit value can hold, with nothing after it. The zero
        // written before it in the second round is an empty container, which moves the count to
        // the records.
        huge.Word(0x7fffffff);
        ResourceManager* manager = Make<ResourceManager>();
        EXPECT_TRUE(ReadStreamedMayEnd(huge.data, *manager)) << inRecords;
        EXPECT_TRUE(manager->GetContainer().empty());
        EXPECT_TRUE(manager->GetDependentAssets().empty());
    }
}
} // namespace
