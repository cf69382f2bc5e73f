/*
 * Checks the manifest's name lookup, dependency walks, sorted lists, hashes and serialized form on
 * small hand-built tables. The fixture makes an empty manifest before each test, and FillGraph
 * loads a shared graph where a test needs one. The serialization tests write a manifest to bytes,
 * then compare them with a layout spelled out by hand, read them back in both byte orders and
 * through a type tree, or cut them short. The last test compares the type tree itself with a full
 * list of its nodes.
 */
#include "Runtime/Player/AssetBundleManifest.h"

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Serialization/Transfer/CachedReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
typedef AssetBundleManifest::NameList Names;
typedef AssetBundleManifest::IndexSet Deps;

// Fills the hash with 16 consecutive values, so a moved or swapped byte shows up in a comparison:
// 0x10 gives 10, 11 and so on up to 1f.
Hash128 HashOfBytes(uint8_t first)
{
    Hash128 h;
    for (int i = 0; i < 16; ++i)
        h.bytes[i] = uint8_t(first + i);
    return h;
}

class AssetBundleManifestTest : public ProducedObjectsTestBase
{
protected:
    void SetUp() override
    {
        ProducedObjectsTestBase::SetUp();
        m_Manifest = NewManifest();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use
        // m_Manifest without a null check.
        ASSERT_NE(m_Manifest, nullptr);
    }
    AssetBundleManifest* NewManifest() { return Make<AssetBundleManifest>(); }
    // The graph used by most cases:
    //   0 app -> 1 ui, 2 shared        (diamond: ui -> shared)
    //   1 ui  -> 2 shared
    //   3 loop/a <-> 4 loop/b          (cycle)
    //   5 orphan -> 9 (no name, no info)
    //   6 Bundles/UI (stored with capitals: never found)
    //   7 bundles/ui/menu
    void FillGraph()
    {
        // Entries go in by ascending index, as the binary searches require. The dependencies of
        // app put 2 before 1, so the walk reaches shared directly first and meets it again through
        // ui.
        m_Manifest->AddAssetBundle(0, "app", HashOfBytes(0x10), Deps{2, 1});
        m_Manifest->AddAssetBundle(1, "ui", HashOfBytes(0x20), Deps{2});
        m_Manifest->AddAssetBundle(2, "shared", HashOfBytes(0x30), Deps{});
        m_Manifest->AddAssetBundle(3, "loop/a", HashOfBytes(0x40), Deps{4});
        m_Manifest->AddAssetBundle(4, "loop/b", HashOfBytes(0x50), Deps{3});
        m_Manifest->AddAssetBundle(5, "orphan", HashOfBytes(0x60), Deps{9});
        m_Manifest->AddAssetBundle(6, "Bundles/UI", HashOfBytes(0x70), Deps{});
        m_Manifest->AddAssetBundle(7, "bundles/ui/menu", HashOfBytes(0x80), Deps{});
        // The variant list is only iterated, never searched, so 7 may come before 1.
        m_Manifest->AddAssetBundleWithVariant(7);
        m_Manifest->AddAssetBundleWithVariant(1);
    }

    AssetBundleManifest* m_Manifest = nullptr;
};

TEST_F(AssetBundleManifestTest, IsRegisteredAsANamedObject)
{
    EXPECT_STREQ(m_Manifest->GetClassName(), "AssetBundleManifest");
    EXPECT_EQ(int(m_Manifest->GetClassID()), 290);
    EXPECT_TRUE(m_Manifest->GetAssetBundleNames().empty());
    EXPECT_TRUE(m_Manifest->GetAssetBundleInfos().empty());
    EXPECT_TRUE(m_Manifest->GetAssetBundlesWithVariant().empty());
}

// "Bundles\UI\Menu" is folded to "bundles/ui/menu" and finds index 7. "Bundles/UI" is folded to
// "bundles/ui" and misses the entry stored with capitals, even though the asked text equals it.
// "ap" shows that a prefix is no match, and the empty name misses because no bundle in the graph
// has one.
TEST_F(AssetBundleManifestTest, NameLookupNormalisesOnlyTheAskedName)
{
    FillGraph();
    const struct
    {
        const char* name;
        int32_t index;
    } cases[] = {
        {"bundles/ui/menu", 7},
        {"Bundles\\UI\\Menu", 7},
        {"BUNDLES/ui/menu", 7},
        {"Bundles/UI", -1},
        {"bundles/ui", -1},
        {"app", 0},
        {"ap", -1},
        {"", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_Manifest->GetAssetBundleIndex(c.name), c.index) << c.name;
}

TEST_F(AssetBundleManifestTest, DependencyQueriesOverDiamondCycleAndMissingEntries)
{
    FillGraph();
    const struct
    {
        const char* name;
        Names direct;
        Names all;
    } cases[] = {
        {"app", {"shared", "ui"}, {"shared", "ui"}}, // diamond: shared once
        {"ui", {"shared"}, {"shared"}},
        {"shared", {}, {}},
        {"loop/a", {"loop/b"}, {"loop/a", "loop/b"}}, // the cycle brings the start back
        {"orphan", {""}, {""}},                       // index 9 has no name
        {"unknown", {}, {}},
    };
    // Capturing starts after the graph is built, so the count covers the queries alone.
    LogCapture log;
    for (const auto& c : cases)
    {
        // The stale entry shows that each query clears the list, also for "unknown", where it
        // returns before collecting anything.
        Names out{"stale"};
        m_Manifest->GetDirectDependencies(c.name, out);
        EXPECT_EQ(out, c.direct) << c.name;
        out = {"stale"};
        m_Manifest->GetAllDependencies(c.name, out);
        EXPECT_EQ(out, c.all) << c.name;
    }
    // An unknown name is silent in the dependency queries, unlike in GetAssetBundleHash.
    EXPECT_EQ(log.Count(), 0u);
}

// Bundle b0 depends on b1, b1 on b2 and so on, so the walk holds a frame for every bundle at its
// deepest point. A recursive walk would nest 20000 calls here.
TEST_F(AssetBundleManifestTest, LongDependencyChainIsWalkedWhole)
{
    const int kCount = 20000;
    for (int i = 0; i < kCount; ++i)
        m_Manifest->AddAssetBundle(i, ("b" + std::to_string(i)).c_str(), Hash128(),
                                   i + 1 < kCount ? Deps{i + 1} : Deps{});
    Names out;
    m_Manifest->GetAllDependencies("b0", out);
    // All bundles but b0 are reached: no cycle leads back to the start, which leaves 19999 names.
    EXPECT_EQ(out.size(), size_t(kCount - 1));
}

// Names compare as unsigned bytes: 'Z' (0x5A) comes before the lower-case letters, and the UTF-8
// lead byte 0xC3 after all ASCII. With signed bytes the accented name would come first instead of
// last.
TEST_F(AssetBundleManifestTest, ListsAreSortedByBytesAndKeepDuplicates)
{
    m_Manifest->AddAssetBundle(0, "alpha", Hash128(), Deps{});
    m_Manifest->AddAssetBundle(1, "abc", Hash128(), Deps{});
    m_Manifest->AddAssetBundle(2, "Zeta", Hash128(), Deps{});
    m_Manifest->AddAssetBundle(3, "ab", Hash128(), Deps{});
    // The letter t is no hex digit, so it ends the escape before it and stands for itself.
    m_Manifest->AddAssetBundle(4, "\xc3\xa9t\xc3\xa9", Hash128(), Deps{});
    m_Manifest->AddAssetBundle(5, "ab", Hash128(), Deps{});
    // Indices 5 and 3 share the name "ab". Duplicates are judged by index and not by text, so both
    // appear in the dependency list.
    m_Manifest->AddAssetBundle(6, "top", Hash128(), Deps{5, 3, 2});
    m_Manifest->AddAssetBundleWithVariant(2);
    m_Manifest->AddAssetBundleWithVariant(0);
    Names out;
    m_Manifest->GetAllAssetBundles(out);
    EXPECT_EQ(out, (Names{"Zeta", "ab", "ab", "abc", "alpha", "top", "\xc3\xa9t\xc3\xa9"}));
    // The same list is used again on purpose; leftovers of the previous query would make the
    // comparison fail.
    m_Manifest->GetAllAssetBundlesWithVariant(out);
    EXPECT_EQ(out, (Names{"Zeta", "alpha"}));
    m_Manifest->GetDirectDependencies("top", out);
    EXPECT_EQ(out, (Names{"Zeta", "ab", "ab"}));
}

TEST_F(AssetBundleManifestTest, HashOfUnknownNameWarnsOncePerCallAndIsZero)
{
    FillGraph();
    EXPECT_EQ(m_Manifest->GetAssetBundleHash("Bundles\\UI\\Menu"), HashOfBytes(0x80));
    // The successful lookup above lies outside the capture, so the two entries expected below come
    // from the two failing calls.
    LogCapture log;
    for (int call = 0; call < 2; ++call)
    {
        const Hash128 h = m_Manifest->GetAssetBundleHash("Missing\\One");
        for (uint8_t b : h.bytes)
            EXPECT_EQ(b, 0);
    }
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].type, kLogTypeWarning);
    // The message carries the name as it was asked, with its capitals and backslash, not the
    // folded form used for the lookup.
    EXPECT_NE(entries[0].text.find("AssetBundle with name \"Missing\\One\" doesn't exist in the AssetBundleManifest."),
              std::string::npos)
        << entries[0].text;
}

// Each of the 16 bytes gives two digits, leading zeros included, so the zero hash is 32 zeros.
TEST_F(AssetBundleManifestTest, HashTextFormIsLowerCaseHexByteZeroFirst)
{
    EXPECT_EQ(Hash128ToString(HashOfBytes(0xa0)), "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
    EXPECT_EQ(Hash128ToString(Hash128()), QueltStr(32, '0'));
}

// Fields are written in the order of the Transfer methods: the object's name, bundle names,
// variants, then infos. Each table is a 32-bit count followed by its elements, and an info is its
// index, 16 hash bytes and its dependencies. Changing the order of the transfer calls changes this
// layout and fails the test.
TEST_F(AssetBundleManifestTest, StreamedFormMatchesTheByteLayout)
{
    m_Manifest->SetName("manifest");
    m_Manifest->AddAssetBundle(3, "abc", HashOfBytes(1), Deps{5, 4});
    m_Manifest->AddAssetBundleWithVariant(3);
    StoredBytes b;
    b.Str("manifest");
    b.U32(1); // names
    b.U32(3);
    b.Str("abc");
    b.U32(1); // variants
    b.U32(3);
    b.U32(1); // infos
    b.U32(3);
    for (int i = 0; i < 16; ++i)
        b.data.push_back(uint8_t(1 + i));
    b.U32(2);
    // The dependencies come out as 5, 4, in stored order, although the field's type string is
    // "set".
    b.U32(5);
    b.U32(4);
    EXPECT_EQ(WriteObjectBytes(*m_Manifest), b.data);

    // Big-endian: counts and indices swap, hash bytes keep their order.
    std::vector<uint8_t> swapped = WriteObjectBytes<true>(*m_Manifest);
    // The offsets below are computed from the little-endian size, so a different size must stop
    // the test here.
    ASSERT_EQ(swapped.size(), b.data.size());
    // Three 32-bit values follow the hash, a count and two indices, which makes 12 bytes; the hash
    // starts 16 bytes before them.
    const size_t hashAt = b.data.size() - 12 - 16;
    EXPECT_TRUE(
        std::equal(swapped.begin() + long(hashAt), swapped.begin() + long(hashAt) + 16, b.data.begin() + long(hashAt)));
    // The last value is index 4. Big-endian order puts its low byte at the very end, where
    // little-endian order has 0.
    EXPECT_EQ(swapped.back(), 4);
}

// Compares two manifests entry by entry, in stored order. A failed size check returns from this
// helper before a shorter table could be read past its end, but the calling test carries on.
void ExpectSameTables(const AssetBundleManifest& a, const AssetBundleManifest& b)
{
    ASSERT_EQ(a.GetAssetBundleNames().size(), b.GetAssetBundleNames().size());
    for (size_t i = 0; i < a.GetAssetBundleNames().size(); ++i)
    {
        EXPECT_EQ(a.GetAssetBundleNames()[i].first, b.GetAssetBundleNames()[i].first);
        // The texts are compared by content, since the two manifests need not share string
        // storage.
        EXPECT_STREQ(a.GetAssetBundleNames()[i].second.c_str(), b.GetAssetBundleNames()[i].second.c_str());
    }
    ASSERT_EQ(a.GetAssetBundleInfos().size(), b.GetAssetBundleInfos().size());
    for (size_t i = 0; i < a.GetAssetBundleInfos().size(); ++i)
    {
        EXPECT_EQ(a.GetAssetBundleInfos()[i].first, b.GetAssetBundleInfos()[i].first);
        EXPECT_EQ(a.GetAssetBundleInfos()[i].second.AssetBundleHash, b.GetAssetBundleInfos()[i].second.AssetBundleHash);
        EXPECT_EQ(a.GetAssetBundleInfos()[i].second.AssetBundleDependencies,
                  b.GetAssetBundleInfos()[i].second.AssetBundleDependencies);
    }
    EXPECT_EQ(a.GetAssetBundlesWithVariant(), b.GetAssetBundlesWithVariant());
}

// Tables must survive writing and reading in both byte orders, and also a read guided by a type
// tree. A new copy is made for each read, so no entries from an earlier pass can hide a loss.
TEST_F(AssetBundleManifestTest, RoundTripsThroughPlainAndTolerantReaders)
{
    FillGraph();
    for (bool swap : {false, true})
    {
        AssetBundleManifest* copy = NewManifest();
        if (swap)
            ReadObjectBytes<true>(WriteObjectBytes<true>(*m_Manifest), *copy);
        else
            ReadObjectBytes(WriteObjectBytes(*m_Manifest), *copy);
        ExpectSameTables(*m_Manifest, *copy);
        Names out;
        // The walk on the copy shows that the tables which were read still work with the binary
        // searches, beyond being equal entry by entry.
        copy->GetAllDependencies("app", out);
        EXPECT_EQ(out, (Names{"shared", "ui"}));
    }

    TypeTree tree;
    // The tree is built from the same object as the bytes, so it describes exactly the layout that
    // the reader will meet.
    BuildObjectTypeTree(*m_Manifest, tree, 0);
    std::vector<uint8_t> bytes = WriteObjectBytes(*m_Manifest);
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes.begin(), bytes.end());
    AssetBundleManifest* copy = NewManifest();
    MemoryCacheReader backEnd(data);
    SafeBinaryRead safe;
    CachedReader& cache = safe.Init(tree.Root(), 0, int64_t(data.size()), 0, copy->GetMemoryLabel());
    cache.StartReading(backEnd, 0, data.size());
    copy->VirtualRedirectTransfer(safe);
    // Ending at the full size shows that the reader consumed the whole object, with no bytes left
    // over.
    EXPECT_EQ(cache.FinishReading(), data.size());
    ExpectSameTables(*m_Manifest, *copy);
}

TEST_F(AssetBundleManifestTest, TruncatedDataLeavesNoCrashAndIsReported)
{
    FillGraph();
    std::vector<uint8_t> bytes = WriteObjectBytes(*m_Manifest);
    // Half of the bytes are gone, so the transfer must ask for more than the data holds.
    bytes.resize(bytes.size() / 2);
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes.begin(), bytes.end());
    AssetBundleManifest* copy = NewManifest();
    MemoryCacheReader backEnd(data);
    StreamedBinaryRead<false> reader;
    CachedReader& cache = reader.Init(0);
    cache.StartReading(backEnd, 0, data.size());
    copy->VirtualRedirectTransfer(reader);
    cache.FinishReading();
    // Only the reader's out-of-bounds state is checked; what the copy holds after a short read is
    // left open.
    EXPECT_TRUE(cache.IsOutOfBounds());
}

// Depth-first "depth name:type" lines of a subtree.
void Describe(TypeTreeIterator it, int depth, std::vector<std::string>& out)
{
    // The loop follows siblings and the recursion follows children, so a node's line comes before
    // its children and those come before its next sibling. An empty iterator ends both.
    for (; it; it = it.Next())
    {
        out.push_back(std::to_string(depth) + " " + it.Name() + ":" + it.Type());
        Describe(it.FirstChild(), depth + 1, out);
    }
}

TEST_F(AssetBundleManifestTest, TypeTreeNamesEveryStoredField)
{
    TypeTree tree;
    BuildObjectTypeTree(*m_Manifest, tree, 0);
    EXPECT_STREQ(tree.Root().Name(), "Base");
    EXPECT_STREQ(tree.Root().Type(), "AssetBundleManifest");
    std::vector<std::string> lines;
    Describe(tree.Root().FirstChild(), 1, lines);
    // The name from the base class comes first, then the fields in transfer order. A string is an
    // array of char and a map an array of pairs, so both bring their own Array, size and data
    // nodes.
    std::vector<std::string> expected = {"1 m_Name:string",
                                         "2 Array:Array",
                                         "3 size:int",
                                         "3 data:char",
                                         "1 AssetBundleNames:map",
                                         "2 Array:Array",
                                         "3 size:int",
                                         "3 data:pair",
                                         "4 first:int",
                                         "4 second:string",
                                         "5 Array:Array",
                                         "6 size:int",
                                         "6 data:char",
                                         "1 AssetBundlesWithVariant:set",
                                         "2 Array:Array",
                                         "3 size:int",
                                         "3 data:int",
                                         "1 AssetBundleInfos:map",
                                         "2 Array:Array",
                                         "3 size:int",
                                         "3 data:pair",
                                         "4 first:int",
                                         "4 second:AssetBundleInfo",
                                         "5 AssetBundleHash:Hash128"};
    // The hash is stored as 16 separate byte nodes, so their lines are generated here, between the
    // hash and the dependency list that follows it.
    for (int i = 0; i < 16; ++i)
        expected.push_back("6 bytes[" + std::to_string(i) + "]:UInt8");
    for (const char* line : {"5 AssetBundleDependencies:set", "6 Array:Array", "7 size:int", "7 data:int"})
        expected.push_back(line);
    EXPECT_EQ(lines, expected);

    // Each hash byte is one byte with meta flags 0.
    TypeTreeIterator hash =
        tree.Root().FirstChild().Next().Next().Next().FirstChild().FirstChild().Next().FirstChild().Next().FirstChild();
    // The path above goes from m_Name over three siblings to AssetBundleInfos, down through Array
    // to size, across to data, down to first, across to second and down to its first child. A new
    // field before the infos would shift it, which the name check below catches.
    ASSERT_TRUE(hash);
    EXPECT_STREQ(hash.Name(), "AssetBundleHash");
    for (TypeTreeIterator byte = hash.FirstChild(); byte; byte = byte.Next())
    {
        EXPECT_EQ(byte.GetNode().m_ByteSize, 1);
        EXPECT_EQ(byte.GetNode().m_MetaFlag, 0u);
    }
}
} // namespace
