/*
 * Tests the bundle object's stored layout and its lookups by building small bundles in memory and
 * comparing them with expected values written out by hand. The fixture produces the bundles, fills
 * one with a known set of assets and destroys them after the test. Serialization is checked in two
 * ways: against bytes assembled field by field, and by reading data whose type tree describes an
 * older layout. The lookup tests then use the container's key order, in which entries with equal
 * keys stay in the order they were added. Many expected lists depend on that order, so changing
 * the sample entries means working the lists out again.
 */
#include "Runtime/Player/AssetBundle/AssetBundle.h"

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/RemapPPtrTransfer.h"
#include "Runtime/Serialization/Transfer/CachedReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
typedef AssetBundle::NameList Names;

// The first two arguments select a run of the preload table: Info(3, 2, 13) covers slots 3 and 4
// and refers to asset 13.
AssetInfo Info(int index, int size, int instanceID)
{
    AssetInfo info;
    info.preloadIndex = index;
    info.preloadSize = size;
    info.asset = PPtr<Object>(instanceID);
    return info;
}

// Little-endian stored bytes, assembled from the layout table by hand.
struct Bytes : StoredBytes
{
    void Ref(int instanceID) // without file-local identifiers: the ID, then 0
    {
        U32(uint32_t(instanceID));
        I64(0);
    }
    // Twenty bytes: two 4-byte integers, then the 12-byte reference. The field order must stay
    // that of AssetInfo in the type tree.
    void Info(int index, int size, int instanceID)
    {
        U32(uint32_t(index));
        U32(uint32_t(size));
        Ref(instanceID);
    }
};

// Stored layouts of earlier versions, for the tolerant reader.
struct StoredVersion1
{
    // Version 1 stores a bare reference per key, with no preload range. A multimap is needed
    // because the test stores the same key twice.
    typedef std::multimap<QueltStr, PPtr<Object>> OldContainer;
    QueltStr m_Name;
    OldContainer m_Container;
    PPtr<Object> m_MainAsset;
    bool m_IsStreamedSceneAssetBundle = true; // not read at version 1

    static const char* GetTypeString() { return "AssetBundle"; }
    // The order of these calls is the stored byte order. No SetVersion call is made here, unlike
    // in StoredVersion2, so the reader takes the data as version 1. The final Align pads after the
    // single-byte flag.
    template <class T> void Transfer(T& transfer)
    {
        TRANSFER(m_Name);
        TRANSFER(m_Container);
        TRANSFER(m_MainAsset);
        TRANSFER(m_IsStreamedSceneAssetBundle);
        transfer.Align();
    }
};

struct StoredVersion2
{
    typedef std::multimap<QueltStr, AssetInfo> Container;
    QueltStr m_Name = "old";
    std::vector<PPtr<Object>> m_PreloadTable;
    Container m_Container;
    AssetInfo m_MainAsset;
    uint32_t m_RuntimeCompatibility = 5; // present, but version 2 does not read it
    QueltStr m_AssetBundleName = "ui";
    std::vector<QueltStr> m_Dependencies;
    bool m_IsStreamedSceneAssetBundle = false;

    static const char* GetTypeString() { return "AssetBundle"; }
    template <class T> void Transfer(T& transfer)
    {
        // Marks the layout as version 2, which is what makes the tolerant reader take its version
        // 2 path instead of the version 1 conversion.
        transfer.SetVersion(2);
        TRANSFER(m_Name);
        TRANSFER(m_PreloadTable);
        TRANSFER(m_Container);
        TRANSFER(m_MainAsset);
        TRANSFER(m_RuntimeCompatibility);
        TRANSFER(m_AssetBundleName);
        TRANSFER(m_Dependencies);
        TRANSFER(m_IsStreamedSceneAssetBundle);
        transfer.Align();
    }
};

// Owns the bundles a test makes. GoogleTest builds a new fixture for each test, so no bundle
// carries over from one test to the next.
class AssetBundleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come first, because NewBundle produces its object through the object model by class
        // ID.
        EnsureObjectModelForTests();
        m_Bundle = NewBundle();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use m_Bundle
        // without checking it.
        ASSERT_NE(m_Bundle, nullptr);
    }
    void TearDown() override
    {
        // m_Bundle is in this list too, since it also comes from NewBundle. Destroying it
        // separately would destroy it twice.
        for (AssetBundle* b : m_Made)
            DestroySingleObject(b);
    }
    // Gives a bundle that TearDown will destroy, so a test must not destroy it itself. The result
    // is null, and nothing is recorded, when the produced object is not an AssetBundle.
    AssetBundle* NewBundle()
    {
        Object* o = Object::Produce(ClassID(AssetBundle), 0, kMemBaseObject, kCreateObjectDefault);
        AssetBundle* b = dynamic_cast<AssetBundle*>(o);
        if (b)
            m_Made.push_back(b);
        return b;
    }
    // Preload table 101..106; textures/hero.png twice (equal keys), a
    // bare-name rival under another folder, and a scene-like path.
    void Fill(AssetBundle& b)
    {
        b.SetName("bundle");
        for (int id = 101; id <= 106; ++id)
            b.GetPreloadTable().push_back(PPtr<Object>(id));
        // The four container ranges split the six table slots without overlap: 101 and 102 here,
        // then 103, then 104 and 105, then 106. An expected preload ID therefore points to exactly
        // one entry.
        b.AddContainerEntry("textures/hero.png", Info(0, 2, 11));
        b.AddContainerEntry("textures/hero.png", Info(2, 1, 12));
        b.AddContainerEntry("a/hero.txt", Info(3, 2, 13));
        // Refers to asset 11 again, so one asset is reachable under two different keys. The
        // preload test depends on this.
        b.AddContainerEntry("a/villain.png", Info(5, 1, 11));
        b.SetMainAsset(Info(0, 2, 11));
        b.SetAssetBundleName("characters");
        b.AddDependency("shared");
        b.AddDependency("shaders");
    }
    // Flattens a half-open range to IDs in iteration order, so a comparison checks the order of
    // equal keys as well as their presence. An empty range gives an empty vector.
    static std::vector<int> InstanceIDs(AssetBundle::range r)
    {
        std::vector<int> out;
        for (auto it = r.first; it != r.second; ++it)
            out.push_back(it->second.asset.GetInstanceID());
        return out;
    }
    // The size assertions come before the loops because the loops index or advance both sides by
    // the length of the first. A failed assertion returns from this helper only; the calling test
    // goes on and is still marked as failed.
    static void ExpectSame(const AssetBundle& a, const AssetBundle& b)
    {
        EXPECT_STREQ(a.GetName(), b.GetName());
        ASSERT_EQ(a.GetPreloadTable().size(), b.GetPreloadTable().size());
        for (size_t i = 0; i < a.GetPreloadTable().size(); ++i)
            EXPECT_EQ(a.GetPreloadTable()[i], b.GetPreloadTable()[i]);
        ASSERT_EQ(a.GetContainer().size(), b.GetContainer().size());
        // Walks both containers in step, so two entries with the same key must also appear in the
        // same order to pass.
        for (auto x = a.GetContainer().begin(), y = b.GetContainer().begin(); x != a.GetContainer().end(); ++x, ++y)
        {
            EXPECT_EQ(x->first, y->first);
            EXPECT_EQ(x->second.preloadIndex, y->second.preloadIndex);
            EXPECT_EQ(x->second.preloadSize, y->second.preloadSize);
            EXPECT_EQ(x->second.asset, y->second.asset);
        }
        EXPECT_EQ(a.GetMainAssetInfo().asset, b.GetMainAssetInfo().asset);
        EXPECT_EQ(a.GetMainAssetInfo().preloadSize, b.GetMainAssetInfo().preloadSize);
        EXPECT_EQ(a.GetRuntimeCompatibility(), b.GetRuntimeCompatibility());
        EXPECT_STREQ(a.GetAssetBundleNameText(), b.GetAssetBundleNameText());
        ASSERT_EQ(a.GetDependencies().size(), b.GetDependencies().size());
        for (size_t i = 0; i < a.GetDependencies().size(); ++i)
            EXPECT_STREQ(a.GetDependencies()[i].c_str(), b.GetDependencies()[i].c_str());
        EXPECT_EQ(a.IsStreamedSceneAssetBundle(), b.IsStreamedSceneAssetBundle());
    }
    // Reads bytes whose layout is given by the tree, which may differ from the bundle's current
    // one. The reader matches the stored fields against those the bundle asks for, and this is how
    // the version 1 and version 2 data get in.
    void ReadTolerant(const TypeTree& tree, const std::vector<uint8_t>& bytes, AssetBundle& into)
    {
        dynamic_array<uint8_t> data(kMemTempAlloc);
        data.assign(bytes.begin(), bytes.end());
        MemoryCacheReader backEnd(data);
        SafeBinaryRead safe;
        CachedReader& cache = safe.Init(tree.Root(), 0, int64_t(data.size()), 0, into.GetMemoryLabel());
        cache.StartReading(backEnd, 0, data.size());
        into.VirtualRedirectTransfer(safe);
        // Reading is ended before the corruption check, so the check covers the whole transfer.
        cache.FinishReading();
        EXPECT_FALSE(safe.IsCorrupted());
    }

    AssetBundle* m_Bundle = nullptr;
    // Holds each bundle made by NewBundle, in creation order, until TearDown.
    std::vector<AssetBundle*> m_Made;
};

// Lists a tree depth first: a node, then its children one level deeper, then its next sibling. A
// node without children gives an iterator that tests false, which ends the recursion. A name field
// at the top level becomes "1 m_Name:string".
void Describe(TypeTreeIterator it, int depth, std::vector<std::string>& out)
{
    for (; it; it = it.Next())
    {
        out.push_back(std::to_string(depth) + " " + it.Name() + ":" + it.Type());
        Describe(it.FirstChild(), depth + 1, out);
    }
}
} // namespace

TEST_F(AssetBundleTest, ConstructionGivesTheDocumentedDefaults)
{
    EXPECT_STREQ(m_Bundle->GetClassName(), "AssetBundle");
    EXPECT_TRUE(m_Bundle->IsDerivedFrom(ClassID(NamedObject)));
    EXPECT_EQ(m_Bundle->GetHideFlags(), 61);
    EXPECT_TRUE(m_Bundle->ShouldIgnoreInGarbageDependencyTracking());
    EXPECT_EQ(m_Bundle->GetRuntimeCompatibility(), 1u);
    // The answer depends on the main asset's preload size and not only on its reference; the
    // version 1 test shows a bundle with a reference and still no main asset.
    EXPECT_FALSE(m_Bundle->HasMainAsset());
    EXPECT_EQ(m_Bundle->GetMainAssetInfo().asset.GetInstanceID(), 0);
    EXPECT_EQ(m_Bundle->GetArchiveStorage(), nullptr);
    EXPECT_STREQ(m_Bundle->GetAssetBundleNameText(), "");
    EXPECT_FALSE(m_Bundle->IsStreamedSceneAssetBundle());
}

// Pins names, types, nesting and order of the stored fields. A change to the bundle's Transfer
// that alters any of these fails here, and data already written would then need a conversion like
// those for versions 1 and 2.
TEST_F(AssetBundleTest, TypeTreeIsTheVersion3Table)
{
    TypeTree tree;
    BuildObjectTypeTree(*m_Bundle, tree, 0);
    EXPECT_STREQ(tree.Root().Name(), "Base");
    EXPECT_STREQ(tree.Root().Type(), "AssetBundle");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 3);
    std::vector<std::string> lines;
    Describe(tree.Root().FirstChild(), 1, lines);
    // The leading number is the depth. Strings, vectors and maps share one shape: an Array node
    // holding a size and one sample element, so the contents of a container do not change the
    // list.
    const std::vector<std::string> expected = {"1 m_Name:string",
                                               "2 Array:Array",
                                               "3 size:int",
                                               "3 data:char",
                                               "1 m_PreloadTable:vector",
                                               "2 Array:Array",
                                               "3 size:int",
                                               "3 data:PPtr<Object>",
                                               "4 m_FileID:int",
                                               "4 m_PathID:SInt64",
                                               "1 m_Container:map",
                                               "2 Array:Array",
                                               "3 size:int",
                                               "3 data:pair",
                                               "4 first:string",
                                               "5 Array:Array",
                                               "6 size:int",
                                               "6 data:char",
                                               "4 second:AssetInfo",
                                               "5 preloadIndex:int",
                                               "5 preloadSize:int",
                                               "5 asset:PPtr<Object>",
                                               "6 m_FileID:int",
                                               "6 m_PathID:SInt64",
                                               "1 m_MainAsset:AssetInfo",
                                               "2 preloadIndex:int",
                                               "2 preloadSize:int",
                                               "2 asset:PPtr<Object>",
                                               "3 m_FileID:int",
                                               "3 m_PathID:SInt64",
                                               "1 m_RuntimeCompatibility:unsigned int",
                                               "1 m_AssetBundleName:string",
                                               "2 Array:Array",
                                               "3 size:int",
                                               "3 data:char",
                                               "1 m_Dependencies:vector",
                                               "2 Array:Array",
                                               "3 size:int",
                                               "3 data:string",
                                               "4 Array:Array",
                                               "5 size:int",
                                               "5 data:char",
                                               "1 m_IsStreamedSceneAssetBundle:bool"};
    // Comparing the whole list at once also catches added, missing and reordered fields.
    EXPECT_EQ(lines, expected);
    for (TypeTreeIterator field = tree.Root().FirstChild(); field; field = field.Next())
        // Only the alignment bits the builder derives from the contents.
        EXPECT_EQ(field.GetNode().m_MetaFlag & ~uint32_t(kAlignAfterFlag | kChildAlignsFlag), 0u) << field.Name();
}

// Writing and reading are each checked against the same hand-made bytes. A round trip alone would
// miss a mistake made the same way on both sides.
TEST_F(AssetBundleTest, StreamedFormMatchesTheHandAssembledBytes)
{
    Fill(*m_Bundle);
    // Makes the last stored flag 1, so that it can be told apart from the zero padding after it.
    m_Bundle->SetIsStreamedSceneAssetBundle(true);
    Bytes b;
    b.Str("bundle");
    b.U32(6);
    for (int id = 101; id <= 106; ++id)
        b.Ref(id);
    b.U32(4); // container order: a/hero.txt, a/villain.png, textures/hero.png x2
    b.Str("a/hero.txt");
    b.Info(3, 2, 13);
    b.Str("a/villain.png");
    b.Info(5, 1, 11);
    b.Str("textures/hero.png");
    b.Info(0, 2, 11);
    b.Str("textures/hero.png");
    b.Info(2, 1, 12);
    b.Info(0, 2, 11);
    // The runtime compatibility value. Fill does not set it, so this is the 1 a new bundle starts
    // with.
    b.U32(1);
    b.Str("characters");
    b.U32(2);
    b.Str("shared");
    b.Str("shaders");
    // The flag takes one byte, and the Align after it fills up the rest of the unit.
    b.data.push_back(1);
    b.Align();
    EXPECT_EQ(WriteObjectBytes(*m_Bundle), b.data);

    AssetBundle* copy = NewBundle();
    ReadObjectBytes(b.data, *copy);
    ExpectSame(*m_Bundle, *copy);
}

TEST_F(AssetBundleTest, ByteSwappedReadGivesTheSameBundle)
{
    Fill(*m_Bundle);
    // Big-endian bytes: every multi-byte field of the little-endian form
    // reversed, assembled by the same rules.
    struct BigBytes : Bytes
    {
        void U32(uint32_t v)
        {
            // Highest byte first: 6 becomes 0, 0, 0, 6.
            for (int i = 3; i >= 0; --i)
                data.push_back(uint8_t(v >> (8 * i)));
        }
        void I64(int64_t v)
        {
            // The cast to unsigned makes the right shift well defined for negative values too.
            for (int i = 7; i >= 0; --i)
                data.push_back(uint8_t(uint64_t(v) >> (8 * i)));
        }
        // Only the length is byte-swapped; characters are single bytes and keep their order. Str
        // and Info are declared again here so that their integers go through the big-endian U32
        // and I64.
        void Str(const std::string& s)
        {
            U32(uint32_t(s.size()));
            data.insert(data.end(), s.begin(), s.end());
            Align();
        }
        void Info(int index, int size, int id)
        {
            U32(uint32_t(index));
            U32(uint32_t(size));
            U32(uint32_t(id));
            I64(0);
        }
    } b;
    b.Str("bundle");
    b.U32(6);
    // Each reference is written as a 4-byte ID and an 8-byte 0 with the big-endian calls, in place
    // of the inherited Ref.
    for (int id = 101; id <= 106; ++id)
    {
        b.U32(uint32_t(id));
        b.I64(0);
    }
    b.U32(4);
    b.Str("a/hero.txt");
    b.Info(3, 2, 13);
    b.Str("a/villain.png");
    b.Info(5, 1, 11);
    b.Str("textures/hero.png");
    b.Info(0, 2, 11);
    b.Str("textures/hero.png");
    b.Info(2, 1, 12);
    b.Info(0, 2, 11);
    b.U32(1);
    b.Str("characters");
    b.U32(2);
    b.Str("shared");
    b.Str("shaders");
    // This test leaves the scene flag unset, so the byte is 0. A single byte is the same in either
    // byte order.
    b.data.push_back(0);
    b.Align();
    AssetBundle* copy = NewBundle();
    ReadObjectBytes<true>(b.data, *copy);
    ExpectSame(*m_Bundle, *copy);
}

TEST_F(AssetBundleTest, CurrentLayoutRoundTripsThroughBothReadersKeepingEqualKeysInOrder)
{
    Fill(*m_Bundle);
    AssetBundle* streamed = NewBundle();
    ReadObjectBytes(WriteObjectBytes(*m_Bundle), *streamed);
    ExpectSame(*m_Bundle, *streamed);
    // Both entries have the key textures/hero.png; asset 11 was added first and must still come
    // first after reading.
    EXPECT_EQ(InstanceIDs(streamed->FindAssetsByPath("textures/hero.png")), (std::vector<int>{11, 12}));

    // The tree is built from the current class, so the tolerant reader finds the layout it expects
    // and has nothing to convert.
    TypeTree tree;
    BuildObjectTypeTree(*m_Bundle, tree, 0);
    AssetBundle* tolerant = NewBundle();
    ReadTolerant(tree, WriteObjectBytes(*m_Bundle), *tolerant);
    ExpectSame(*m_Bundle, *tolerant);
}

TEST_F(AssetBundleTest, StreamedReadReplacesEverythingAndTruncationIsReported)
{
    Fill(*m_Bundle);
    std::vector<uint8_t> bytes = WriteObjectBytes(*m_Bundle);

    // A bundle that held other entries ends with exactly the stored ones.
    AssetBundle* other = NewBundle();
    // Neither this key nor the table entry 98 is in the stored bytes, so a read that appended or
    // merged would fail the size checks in ExpectSame.
    other->AddContainerEntry("zzz", Info(0, 0, 99));
    other->GetPreloadTable().push_back(PPtr<Object>(98));
    ReadObjectBytes(bytes, *other);
    ExpectSame(*m_Bundle, *other);

    bytes.resize(bytes.size() / 2);
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes.begin(), bytes.end());
    MemoryCacheReader backEnd(data);
    // The reader is set up by hand because the test needs its cache afterwards, to ask whether
    // reading ran past the end.
    StreamedBinaryRead<false> reader;
    CachedReader& cache = reader.Init(0);
    cache.StartReading(backEnd, 0, data.size());
    AssetBundle* cut = NewBundle();
    // Reading half the data must come back normally; the overrun is reported through the cache and
    // not by the transfer itself. What the bundle then holds is not checked.
    cut->VirtualRedirectTransfer(reader);
    cache.FinishReading();
    EXPECT_TRUE(cache.IsOutOfBounds());
}

TEST_F(AssetBundleTest, Version1DataIsConvertedToPreloadlessEntries)
{
    StoredVersion1 stored;
    stored.m_Name = "legacy";
    // Added before the a/ keys on purpose: the expected list is in key order, with 22 before 23
    // because equal keys keep their insertion order.
    stored.m_Container.insert({"b/sword.png", PPtr<Object>(21)});
    stored.m_Container.insert({"a/shield.png", PPtr<Object>(22)});
    stored.m_Container.insert({"a/shield.png", PPtr<Object>(23)});
    stored.m_MainAsset = PPtr<Object>(21);
    TypeTree tree;
    std::vector<uint8_t> bytes;
    BuildStoredForm(stored, tree, bytes);

    ReadTolerant(tree, bytes, *m_Bundle);
    EXPECT_STREQ(m_Bundle->GetName(), "legacy");
    EXPECT_TRUE(m_Bundle->GetPreloadTable().empty());
    ASSERT_EQ(m_Bundle->GetContainer().size(), 3u);
    std::vector<std::pair<std::string, int>> entries;
    for (const auto& e : m_Bundle->GetContainer())
    {
        EXPECT_EQ(e.second.preloadIndex, 0);
        EXPECT_EQ(e.second.preloadSize, 0);
        entries.push_back({e.first.c_str(), e.second.asset.GetInstanceID()});
    }
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, int>>{
                           {"a/shield.png", 22}, {"a/shield.png", 23}, {"b/sword.png", 21}}));
    // The reference survives the conversion even though HasMainAsset reports false, since version
    // 1 has no preload size to give it.
    EXPECT_EQ(m_Bundle->GetMainAssetInfo().asset.GetInstanceID(), 21);
    EXPECT_FALSE(m_Bundle->HasMainAsset()) << "a preload size of 0 counts as no main asset";
    EXPECT_STREQ(m_Bundle->GetAssetBundleNameText(), "");
    EXPECT_TRUE(m_Bundle->GetDependencies().empty());
    EXPECT_FALSE(m_Bundle->IsStreamedSceneAssetBundle()) << "nothing else is read at version 1";
    // Reading data without a usable value sets 0, replacing the 1 that a new bundle starts with.
    // The version 2 test expects the same.
    EXPECT_EQ(m_Bundle->GetRuntimeCompatibility(), 0u);
}

TEST_F(AssetBundleTest, Version2DataReadsEverythingButTheCompatibilityStamp)
{
    StoredVersion2 stored;
    stored.m_PreloadTable = {PPtr<Object>(31), PPtr<Object>(32)};
    stored.m_Container.insert({"ui/button.png", Info(0, 2, 33)});
    stored.m_MainAsset = Info(0, 2, 33);
    stored.m_Dependencies = {"shared"};
    stored.m_IsStreamedSceneAssetBundle = true;
    TypeTree tree;
    std::vector<uint8_t> bytes;
    BuildStoredForm(stored, tree, bytes);

    ReadTolerant(tree, bytes, *m_Bundle);
    EXPECT_STREQ(m_Bundle->GetName(), "old");
    ASSERT_EQ(m_Bundle->GetPreloadTable().size(), 2u);
    EXPECT_EQ(m_Bundle->GetPreloadTable()[1].GetInstanceID(), 32);
    ASSERT_EQ(m_Bundle->GetContainer().size(), 1u);
    EXPECT_EQ(m_Bundle->GetContainer().begin()->second.preloadSize, 2);
    // The stored main asset has a preload size of 2, so here it does count.
    EXPECT_TRUE(m_Bundle->HasMainAsset());
    EXPECT_STREQ(m_Bundle->GetAssetBundleNameText(), "ui");
    ASSERT_EQ(m_Bundle->GetDependencies().size(), 1u);
    EXPECT_STREQ(m_Bundle->GetDependencies()[0].c_str(), "shared");
    EXPECT_TRUE(m_Bundle->IsStreamedSceneAssetBundle());
    // Neither the stored 5 nor the initial 1 may remain.
    EXPECT_EQ(m_Bundle->GetRuntimeCompatibility(), 0u);
}

TEST_F(AssetBundleTest, RemappingVisitsEveryReferenceButLeavesNamesAlone)
{
    Fill(*m_Bundle);
    struct AddThousand : GenerateIDFunctor
    {
        std::vector<int> seen;
        int32_t MapInstanceID(int32_t id, uint32_t) override
        {
            seen.push_back(id);
            // ID 0 is the null reference and must stay null; mapping it to 1000 would make it
            // point at an object.
            return id == 0 ? 0 : id + 1000;
        }
    } functor;
    RemapPPtrTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&functor);
    // The transfer writes mapped IDs back in place. References are not merged: asset 11 is passed
    // to the functor three times, for its two container entries and the main asset.
    m_Bundle->VirtualRedirectTransfer(remap);
    // Preload table, then container order, then the main asset.
    EXPECT_EQ(functor.seen, (std::vector<int>{101, 102, 103, 104, 105, 106, 13, 11, 11, 12, 11}));
    EXPECT_EQ(m_Bundle->GetPreloadTable()[0].GetInstanceID(), 1101);
    // The keys are unchanged, so the lookup still works, and 11 and 12 have become 1011 and 1012
    // in the same order.
    EXPECT_EQ(InstanceIDs(m_Bundle->FindAssetsByPath("textures/hero.png")), (std::vector<int>{1011, 1012}));
    EXPECT_EQ(m_Bundle->GetMainAssetInfo().asset.GetInstanceID(), 1011);
    EXPECT_STREQ(m_Bundle->GetName(), "bundle");
    EXPECT_STREQ(m_Bundle->GetAssetBundleNameText(), "characters");
    EXPECT_STREQ(m_Bundle->GetDependencies()[1].c_str(), "shaders");
}

// The cases show two ways to match: a full key, after lowering ASCII letters and turning
// backslashes into slashes, or a bare file name with or without its extension. A bare name gives
// the entries of the first matching key only, not those of later keys.
TEST_F(AssetBundleTest, FindAssetsByPathFollowsTheCaseAndBareNameRules)
{
    // Added first, yet it sorts after a/hero.png, because a slash comes before the letter s. That
    // is why the query "hero" finds 2 and not 1.
    m_Bundle->AddContainerEntry("assets/hero.png", Info(0, 0, 1));
    m_Bundle->AddContainerEntry("a/hero.png", Info(0, 0, 2));
    m_Bundle->AddContainerEntry("b/hero.txt", Info(0, 0, 3));
    m_Bundle->AddContainerEntry("b/hero.txt", Info(0, 0, 4));
    // A hex escape takes in all hex digits that follow it, so a letter from a to f directly after
    // one would become part of it. The letters n and t and the dot used here end it.
    m_Bundle->AddContainerEntry("m\xC3\xA9nu/\xC3\x89t\xC3\xA9.png", Info(0, 0, 5)); // "ménu/Été.png"
    m_Bundle->AddContainerEntry("plain", Info(0, 0, 6));
    const struct
    {
        const char* query;
        std::vector<int> found;
    } kCases[] = {
        {"Assets/Hero.png", {1}},
        {"assets/hero.png", {1}},
        {"Assets\\Hero.png", {1}},
        {"ASSETS/HERO.PNG", {1}},
        {"hero", {2}}, // first key in key order: a/hero.png
        {"HERO", {2}},
        {"hero.png", {2}},
        {"hero.txt", {3, 4}},
        {"hero.jpg", {}},
        {"assets/hero", {}},                        // a full key must match exactly
        {"M\xC3\xA9nu/\xC3\x89t\xC3\xA9.png", {5}}, // only ASCII is lowered
        {"m\xC3\xA9nu/\xC3\xA9t\xC3\xA9.png", {}},  // the stored capital must be spelt the same
        {"plain", {6}},
        {"", {}},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(InstanceIDs(m_Bundle->FindAssetsByPath(c.query)), c.found) << c.query;
    EXPECT_TRUE(m_Bundle->Contains("Hero"));
    // Fill is not called in this test, so its a/villain.png entry does not exist here.
    EXPECT_FALSE(m_Bundle->Contains("villain"));
    EXPECT_EQ(m_Bundle->GetAllContainerEntries().first, m_Bundle->GetContainer().begin());
}

TEST_F(AssetBundleTest, PreloadObjectsOfAnAssetUnderTwoKeysAreBothAppended)
{
    Fill(*m_Bundle);
    dynamic_array<int> out(kMemTempAlloc);
    // Both container ranges of asset 11 are added: slot 5 gives 106, slots 0 and 1 give 101 and
    // 102. The main asset's own range, also slots 0 and 1, adds nothing more.
    EXPECT_TRUE(m_Bundle->AppendPreloadObjects(11, out));
    // a/villain.png (5..5) comes before textures/hero.png (0..1) in key order.
    EXPECT_EQ(std::vector<int>(out.begin(), out.end()), (std::vector<int>{106, 101, 102}));
    // The call appends to its output, so the list is emptied to show that an unknown asset adds
    // nothing.
    out.clear();
    EXPECT_FALSE(m_Bundle->AppendPreloadObjects(77, out));
    EXPECT_TRUE(out.empty());
}

TEST_F(AssetBundleTest, PreloadRangesOutsideTheTableAreCutToIt)
{
    // Ranges come from the file: a damaged one must not read past the table.
    for (int id = 1; id <= 3; ++id)
        m_Bundle->GetPreloadTable().push_back(PPtr<Object>(id));
    // All four entries refer to asset 7, so one call tries each range. This one starts at the last
    // slot and keeps only it, giving 3.
    m_Bundle->AddContainerEntry("a", Info(2, 50, 7));
    // Covers slots -4 to 0, of which only slot 0 exists, giving 1.
    m_Bundle->AddContainerEntry("b", Info(-4, 5, 7));
    m_Bundle->AddContainerEntry("c", Info(9, 1, 7));
    // Index plus size is 4294967294, which does not fit a 32-bit signed integer. The end must be
    // worked out without that sum wrapping to a negative number.
    m_Bundle->AddContainerEntry("d", Info(0x7FFFFFFF, 0x7FFFFFFF, 7));
    dynamic_array<int> out(kMemTempAlloc);
    EXPECT_TRUE(m_Bundle->AppendPreloadObjects(7, out));
    EXPECT_EQ(std::vector<int>(out.begin(), out.end()), (std::vector<int>{3, 1}));
}

// One container serves both kinds of bundle: the flag decides whether its keys are listed as
// assets or as scenes, and the other lists stay empty.
TEST_F(AssetBundleTest, NameListsDependOnTheSceneFlag)
{
    m_Bundle->AddContainerEntry("scenes/level1.quelt", Info(0, 0, 1));
    m_Bundle->AddContainerEntry("scenes/level1.quelt", Info(0, 0, 2));
    m_Bundle->AddContainerEntry("other/intro.quelt", Info(0, 0, 3));
    Names names, paths, scenes;
    m_Bundle->GetAllAssetNames(names);
    m_Bundle->GetAllScenePaths(paths);
    m_Bundle->GetSceneNames(scenes);
    // Asset names are listed once per key, in key order, although scenes/level1.quelt has two
    // entries.
    EXPECT_EQ(names, (Names{"other/intro.quelt", "scenes/level1.quelt"}));
    EXPECT_TRUE(paths.empty());
    EXPECT_TRUE(scenes.empty());

    m_Bundle->SetIsStreamedSceneAssetBundle(true);
    // Emptied so that the later check shows the flag's effect; the other two lists are still empty
    // at this point.
    names.clear();
    m_Bundle->GetAllAssetNames(names);
    m_Bundle->GetAllScenePaths(paths);
    m_Bundle->GetSceneNames(scenes);
    EXPECT_TRUE(names.empty());
    // Unlike asset names, scene paths are listed once per entry, so the repeated key appears
    // twice.
    EXPECT_EQ(paths, (Names{"other/intro.quelt", "scenes/level1.quelt", "scenes/level1.quelt"}));
    // A scene name is the path without folder and extension, so scenes/level1.quelt gives level1.
    // The order is that of the paths.
    EXPECT_EQ(scenes, (Names{"intro", "level1", "level1"}));
}
