/*
 * Checks the tag manager both through its public methods and through its stored form. The fixture
 * produces a real manager through the object system, resets it to the defaults before each test
 * and destroys it afterwards. Current-layout bytes are put together by hand with Bytes, so the
 * expected layout does not depend on the writer under test, while StoredTagManagerV1 writes the
 * older layout together with the type tree that the tolerant reader needs. LogCapture and
 * CountLines check that a clash of names or numbers is reported exactly once.
 */
#include "Runtime/Objects/Behaviours/TagManager.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Tests/Support/LogCapture.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
class TagManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Object::Produce creates by class ID, so the classes have to be registered before it
        // runs.
        EnsureObjectModelForTests();
        m_Manager =
            static_cast<TagManager*>(Object::Produce(ClassID(TagManager), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(m_Manager, nullptr);
        m_Manager->Reset();
    }
    void TearDown() override
    {
        // TearDown also runs when the assertion in SetUp fails, and the pointer is then null.
        if (m_Manager)
            DestroySingleObject(m_Manager);
    }

    // Counts log entries, not occurrences: an entry that holds the text twice counts once.
    size_t CountLines(const LogCapture& log, const std::string& text)
    {
        size_t n = 0;
        for (const LogCapture::Entry& e : log.Entries())
            if (e.text.find(text) != std::string::npos)
                ++n;
        return n;
    }

    TagManager* m_Manager = nullptr;
};

// Stored form with the sorting-layer records of this class.
struct Bytes : StoredBytes
{
    void Sorting(const std::vector<std::pair<std::string, uint32_t>>& list)
    {
        // The count comes first, then name and ID per entry, in the order of
        // SortingLayerEntry::Transfer.
        U32(uint32_t(list.size()));
        for (const auto& e : list)
        {
            Str(e.first);
            U32(e.second);
        }
    }
};

std::vector<std::string> DefaultLayerNames()
{
    // Slots not named below stay empty, among them the built-in slots 3, 6 and 7.
    std::vector<std::string> layers(32);
    layers[0] = "Default";
    layers[1] = "TransparentFX";
    layers[2] = "Ignore Raycast";
    layers[4] = "Water";
    layers[5] = "UI";
    return layers;
}
} // namespace

TEST_F(TagManagerTest, DefaultsHoldBuiltInTagsLayersAndSortingLayer)
{
    const struct
    {
        uint32_t tag;
        const char* name;
    } kTags[] = {{0, "Untagged"},   {1, "Respawn"}, {2, "Finish"},        {3, "EditorOnly"},
                 {5, "MainCamera"}, {6, "Player"},  {7, "GameController"}};
    for (const auto& t : kTags)
    {
        EXPECT_EQ(m_Manager->GetTagName(t.tag), t.name);
        EXPECT_EQ(m_Manager->GetTagForName(t.name), t.tag);
    }
    // Number 4 is a gap among the built-in tags.
    EXPECT_TRUE(m_Manager->GetTagName(4).empty());
    // Not found cannot be 0, because 0 is the number of "Untagged".
    EXPECT_EQ(m_Manager->GetTagForName("Nope"), 0xFFFFFFFFu);
    // Tag 4 answers with an empty name, yet the empty name does not lead back to it.
    EXPECT_EQ(m_Manager->GetTagForName(""), 0xFFFFFFFFu);

    const std::vector<std::string> layers = DefaultLayerNames();
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_EQ(std::string(m_Manager->GetLayerName(i).c_str()), layers[i]) << i;
    EXPECT_EQ(m_Manager->GetLayerForName("Water"), 4);
    // Layer 0 is valid, so a miss is -1.
    EXPECT_EQ(m_Manager->GetLayerForName("Nope"), -1);

    ASSERT_EQ(m_Manager->GetSortingLayerCount(), 1u);
    EXPECT_EQ(m_Manager->GetSortingLayerUniqueID(0), 0u);
    EXPECT_EQ(m_Manager->GetSortingLayerNameFromUniqueID(0), "Default");
    EXPECT_EQ(m_Manager->GetSortingLayerNameFromUniqueID(5), "<unknown layer>");
    EXPECT_TRUE(m_Manager->IsSortingLayerUniqueIDValid(0));
    EXPECT_FALSE(m_Manager->IsSortingLayerUniqueIDValid(5));
}

TEST_F(TagManagerTest, LayerIndexOutOfBoundsLogsErrorAndAnswersEmpty)
{
    // 32 is the first index past the end; 0xFFFFFFFF is what the -1 of a failed GetLayerForName
    // becomes when passed on as an index.
    for (uint32_t index : {32u, 0xFFFFFFFFu})
    {
        // Created anew for each index, so the second one has to log its own error.
        LogCapture log;
        EXPECT_TRUE(m_Manager->GetLayerName(index).empty());
        EXPECT_TRUE(log.Contains("Layer index out of bounds"));
    }
}

TEST_F(TagManagerTest, DuplicateRegistrationsKeepTheFirstAndLog)
{
    LogCapture log;
    // The name is taken but the number is free: 20000 gets its name, while "Player" still leads to
    // 6.
    m_Manager->AddTag(20000, "Player");
    EXPECT_EQ(m_Manager->GetTagForName("Player"), 6u);
    EXPECT_EQ(m_Manager->GetTagName(20000), "Player");
    EXPECT_EQ(CountLines(log, "Default GameObject Tag: Player already registered"), 1u);

    // The reverse case: number 6 is taken but "Hero" is free, so the new name becomes a second way
    // to reach 6. The message differs from the one above, which tells the two clashes apart.
    m_Manager->AddTag(6, "Hero");
    EXPECT_EQ(m_Manager->GetTagName(6), "Player");
    EXPECT_EQ(m_Manager->GetTagForName("Hero"), 6u);
    EXPECT_EQ(CountLines(log, "Default GameObject Tag for name: Hero already registered"), 1u);

    // Slot 9 is empty and counts as free, so it takes the name although "Water" still leads to 4.
    m_Manager->AddLayer(9, "Water");
    EXPECT_EQ(m_Manager->GetLayerForName("Water"), 4);
    EXPECT_EQ(m_Manager->GetLayerName(9), "Water");
    EXPECT_EQ(CountLines(log, "Default GameObject BitMask: Water already registered"), 1u);

    // Slot 2 already has a name, and a filled slot keeps it.
    m_Manager->AddLayer(2, "Foo");
    EXPECT_EQ(m_Manager->GetLayerName(2), "Ignore Raycast");
    EXPECT_EQ(CountLines(log, "Default GameObject BitMask for name: Foo already registered"), 1u);
}

TEST_F(TagManagerTest, InstallsTagNameLookupForSearches)
{
    // The search function below is given no manager, so finding this tag shows that it reaches the
    // live tables, including names added after Reset.
    m_Manager->AddTag(20000, "Enemy");
    QueltStr error;
    EXPECT_EQ(Quelt::TagNameToTagForScripts("Enemy", error), 20000);
    EXPECT_EQ(Quelt::TagNameToTagForScripts("Player", error), 6);
    // The same miss that GetTagForName reports as 0xFFFFFFFF, here as a signed number.
    EXPECT_EQ(Quelt::TagNameToTagForScripts("Nope", error), -1);
}

TEST_F(TagManagerTest, ReadsStoredTagsLayersAndSortingLayers)
{
    std::vector<std::string> layers = DefaultLayerNames();
    // A changed built-in name, which the read has to ignore.
    layers[2] = "Foo";
    layers[9] = "Ground";
    layers[12] = "Ground";
    // Adds entries 32 to 39, past the last layer; "Extra" must not be registered.
    layers.resize(40, "Extra");
    Bytes b;
    // The empty name uses up no number, so the others become 20000, 20001 and 20002. "Player"
    // clashes with built-in tag 6.
    b.Strings({"Enemy", "", "Boss", "Player"});
    b.Strings(layers);
    b.Sorting({{"Back", 11}, {"Default", 0}, {"Front", 22}});

    LogCapture log;
    ReadObjectBytes(b.data, *m_Manager);
    EXPECT_EQ(m_Manager->GetTagForName("Enemy"), 20000u);
    EXPECT_EQ(m_Manager->GetTagForName("Boss"), 20001u);
    EXPECT_EQ(m_Manager->GetTagName(20002), "Player");
    EXPECT_EQ(m_Manager->GetTagForName("Player"), 6u);
    EXPECT_EQ(m_Manager->GetTagForName(""), 0xFFFFFFFFu);
    EXPECT_EQ(m_Manager->GetLayerName(2), "Ignore Raycast");
    EXPECT_EQ(m_Manager->GetLayerForName("Ground"), 9);
    EXPECT_EQ(m_Manager->GetLayerName(12), "Ground");
    EXPECT_EQ(m_Manager->GetLayerForName("Extra"), -1);
    // Slot 8 is the first user layer with an empty name, so the empty name is registered for it.
    // The empty built-in slot 3 does not count, since reading starts at 8.
    EXPECT_EQ(m_Manager->GetLayerForName(""), 8);
    EXPECT_EQ(CountLines(log, "Default GameObject BitMask: Ground already registered"), 1u);
    // "Default" is at position 1, so Back at position 0 has index -1 and Front at position 2 has
    // index 1.
    EXPECT_EQ(m_Manager->GetDefaultSortingLayerIndex(), 1);
    EXPECT_EQ(m_Manager->GetSortingLayerIndexFromName("Back"), -1);
    EXPECT_EQ(m_Manager->GetSortingLayerIndexFromUniqueID(22), 1);
    EXPECT_EQ(m_Manager->GetSortingLayerUniqueIDFromName("Front"), 22u);
}

TEST_F(TagManagerTest, MissingDefaultSortingLayerIsInsertedAtTheFront)
{
    Bytes b;
    // An empty list is still part of the stored form and has to be there for the next field to be
    // found.
    b.Strings({});
    b.Strings(DefaultLayerNames());
    b.Sorting({{"Back", 11}, {"Front", 22}});
    ReadObjectBytes(b.data, *m_Manager);
    // Two entries were stored and "Default" makes the third; the stored ones move back one place
    // and keep their order.
    ASSERT_EQ(m_Manager->GetSortingLayerCount(), 3u);
    EXPECT_EQ(m_Manager->GetSortingLayerUniqueID(0), 0u);
    EXPECT_EQ(m_Manager->GetSortingLayerUniqueID(1), 11u);
    EXPECT_EQ(m_Manager->GetSortingLayerUniqueID(2), 22u);
    EXPECT_EQ(m_Manager->GetDefaultSortingLayerIndex(), 0);
}

TEST_F(TagManagerTest, WrittenFormRoundTripsInBothByteOrders)
{
    m_Manager->AddTag(20000, "Enemy");
    // One past kLastUserTag: the manager accepts the tag, but it must not reach the stored form.
    m_Manager->AddTag(30001, "Beyond");
    m_Manager->AddLayer(9, "Ground");
    std::vector<uint8_t> bytes = WriteObjectBytes(*m_Manager);

    Bytes expected;
    // Built-in tags are not stored, and neither is 30001.
    expected.Strings({"Enemy"});
    std::vector<std::string> layers = DefaultLayerNames();
    layers[9] = "Ground";
    expected.Strings(layers);
    expected.Sorting({{"Default", 0}});
    // Comparing whole buffers also fixes the order of the fields, which the plain reader depends
    // on.
    EXPECT_EQ(bytes, expected.data);

    std::vector<uint8_t> swapped = WriteObjectBytes<true>(*m_Manager);
    // Clears the tags added above, so "Enemy" can be found afterwards only if it came from the
    // bytes.
    m_Manager->Reset();
    ReadObjectBytes<true>(swapped, *m_Manager);
    EXPECT_EQ(m_Manager->GetTagForName("Enemy"), 20000u);
    EXPECT_EQ(m_Manager->GetTagForName("Beyond"), 0xFFFFFFFFu);
    EXPECT_EQ(m_Manager->GetLayerForName("Ground"), 9);
}

TEST_F(TagManagerTest, TolerantReaderReadsTheCurrentStoredForm)
{
    Bytes b;
    b.Strings({"Enemy"});
    std::vector<std::string> layers = DefaultLayerNames();
    layers[9] = "Ground";
    b.Strings(layers);
    b.Sorting({{"Back", 11}, {"Default", 0}});

    TypeTree tree;
    // The tree is built from the manager itself, so it describes the current layout, the one in
    // which the bytes above were laid out.
    BuildObjectTypeTree(*m_Manager, tree, 0);
    // With version 2 the tolerant reader takes the branch with a single layer list, not the one
    // with separate fields.
    ASSERT_EQ(tree.GetNode(tree.Root()).m_Version, 2);
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(b.data.begin(), b.data.end());
    MemoryCacheReader backEnd(data);
    SafeBinaryRead safe;
    CachedReader& cache = safe.Init(tree.Root(), 0, int64_t(data.size()), 0, m_Manager->GetMemoryLabel());
    cache.StartReading(backEnd, 0, data.size());
    m_Manager->VirtualRedirectTransfer(safe);
    // Ending exactly at the size shows that no field was skipped or read too far.
    EXPECT_EQ(cache.FinishReading(), data.size());
    EXPECT_EQ(m_Manager->GetTagForName("Enemy"), 20000u);
    EXPECT_EQ(m_Manager->GetLayerForName("Ground"), 9);
    EXPECT_EQ(m_Manager->GetDefaultSortingLayerIndex(), 1);
}

namespace
{
// The first stored layout: the tags, then every layer in its own field.
// skippedLayer leaves one field out of the stored data.
struct StoredTagManagerV1
{
    std::vector<QueltStr> tags;
    QueltStr layers[32];
    // -1 matches no index, so by default every field is written.
    int skippedLayer = -1;

    static const char* GetTypeString() { return "TagManager"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // This number is what makes IsOldVersion(1) true when the manager reads the data.
        transfer.SetVersion(1);
        transfer.Transfer(tags, "tags", kSettingFieldFlag);
        for (int i = 0; i < 32; ++i)
        {
            if (i == skippedLayer)
                continue;
            char fieldName[32];
            // Has to give the same names as TagManager::Transfer, because the tolerant reader
            // looks fields up by name: 7 gives "Builtin Layer 7", 8 gives "User Layer 8".
            std::snprintf(fieldName, sizeof(fieldName), i < 8 ? "Builtin Layer %d" : "User Layer %d", i);
            transfer.Transfer(layers[i], fieldName);
        }
    }
};

// Returns the bytes and fills tree with their description; the two belong together and the reader
// needs both.
template <bool kSwap> dynamic_array<uint8_t> WriteStored(StoredTagManagerV1& stored, TypeTree& tree)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    BuildStoredForm<kSwap>(stored, tree, bytes);
    return bytes;
}
} // namespace

// Reuses the fixture's manager and adds a read of version 1 data, whose tree comes from
// StoredTagManagerV1 and not from the manager.
class TagManagerVersion1Test : public TagManagerTest
{
protected:
    // Reads the stored form with the tolerant reader.
    template <bool kSwap> void ReadVersion1(StoredTagManagerV1& stored)
    {
        TypeTree tree;
        dynamic_array<uint8_t> bytes = WriteStored<kSwap>(stored, tree);
        EXPECT_EQ(tree.GetNode(tree.Root()).m_Version, 1);
        MemoryCacheReader backEnd(bytes);
        SafeBinaryRead safe;
        // The reader has to be told of the byte order the bytes were written in, so both sides
        // depend on kSwap.
        CachedReader& cache = safe.Init(tree.Root(), 0, int64_t(bytes.size()), kSwap ? uint32_t(kSwapEndianess) : 0u,
                                        m_Manager->GetMemoryLabel());
        cache.StartReading(backEnd, 0, bytes.size());
        m_Manager->VirtualRedirectTransfer(safe);
        EXPECT_FALSE(cache.IsOutOfBounds());
        cache.FinishReading();
    }
};

TEST_F(TagManagerVersion1Test, SeparateLayerFieldsAreReadInBothByteOrders)
{
    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap ? "swapped" : "native");
        // Without this the second pass would find the names of the first one and prove nothing
        // about the swapped bytes.
        m_Manager->Reset();
        StoredTagManagerV1 stored;
        stored.tags = {"Enemy", "", "Boss"};
        stored.layers[0] = "Default";
        stored.layers[2] = "Foo"; // built-in names are not taken from the data
        stored.layers[9] = "Ground";
        stored.layers[12] = "Ground";
        stored.layers[31] = "Top";

        // A new capture for each pass keeps the expected count of one clash valid in both.
        LogCapture log;
        if (swap)
            ReadVersion1<true>(stored);
        else
            ReadVersion1<false>(stored);

        EXPECT_EQ(m_Manager->GetTagForName("Enemy"), 20000u);
        EXPECT_EQ(m_Manager->GetTagForName("Boss"), 20001u);
        // The blank entry took no number, so two stored names end at 20001.
        EXPECT_TRUE(m_Manager->GetTagName(20002).empty());
        EXPECT_EQ(m_Manager->GetTagForName("Player"), 6u);

        std::vector<std::string> expected = DefaultLayerNames();
        expected[9] = "Ground";
        expected[12] = "Ground";
        expected[31] = "Top";
        for (uint32_t i = 0; i < 32; ++i)
            EXPECT_EQ(std::string(m_Manager->GetLayerName(i).c_str()), expected[i]) << i;
        EXPECT_EQ(m_Manager->GetLayerForName("Ground"), 9);
        EXPECT_EQ(m_Manager->GetLayerForName("Top"), 31);
        // The stored name for slot 2 is not even registered for lookup by name.
        EXPECT_EQ(m_Manager->GetLayerForName("Foo"), -1);
        EXPECT_EQ(m_Manager->GetLayerForName(""), 8);
        EXPECT_EQ(CountLines(log, "Default GameObject BitMask: Ground already registered"), 1u);

        // No sorting layers in this layout: only "Default".
        ASSERT_EQ(m_Manager->GetSortingLayerCount(), 1u);
        EXPECT_EQ(m_Manager->GetSortingLayerUniqueID(0), 0u);
        EXPECT_EQ(m_Manager->GetDefaultSortingLayerIndex(), 0);
    }
}

TEST_F(TagManagerVersion1Test, MissingLayerFieldKeepsTheCurrentName)
{
    StoredTagManagerV1 stored;
    // Gives every user layer a name, so the empty name could be registered only through the field
    // left out below.
    for (int i = 8; i < 32; ++i)
        stored.layers[i] = ("L" + std::to_string(i)).c_str();
    // "User Layer 10" is then absent from both the bytes and the tree.
    stored.skippedLayer = 10;
    ReadVersion1<false>(stored);
    EXPECT_EQ(m_Manager->GetLayerName(9), "L9");
    // Empty because that is the default for slot 10, which a missing field leaves alone.
    EXPECT_TRUE(m_Manager->GetLayerName(10).empty());
    EXPECT_EQ(m_Manager->GetLayerName(11), "L11");
    // The missing field registered no name at all, not even the empty one.
    EXPECT_EQ(m_Manager->GetLayerForName(""), -1);
}
