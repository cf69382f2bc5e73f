// The terrain data asset: its sorted users and the change message they get,
// its stored form byte for byte and as a type tree against the field tables,
// older stored versions, and stored counts that disagree.
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Terrain/TerrainForTests.h"
#include "Tests/Support/LogCapture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

namespace
{
using TerrainDataTest = TerrainTest;

// Filled by RecordTerrainChanged with the receiver's game object ID and the message's flags. The
// handler is a plain function with nowhere else to put its results, so the list is a global and a
// test clears it before it counts on the contents.
std::vector<std::pair<int, uint32_t>> gMessages;
void RecordTerrainChanged(Object* receiver, int, MessageData& data)
{
    // The cast is valid because the handler is registered for Transform, which is a component.
    // Registering it for a class that is not a component would make the cast wrong.
    gMessages.push_back(
        {static_cast<Quelt::Component*>(receiver)->GetGameObject().GetInstanceID(), uint32_t(data.GetInt())});
}
// What the static terrain-changed handler got, in the same shape as gMessages so that both can be
// compared with one expected list.
std::vector<std::pair<int, uint32_t>> gHandled;
void RecordHandler(Quelt::GameObject& user, uint32_t flags)
{
    gHandled.push_back({user.GetInstanceID(), flags});
}

TEST_F(TerrainDataTest, UsersStaySortedWithoutDuplicates)
{
    TerrainData& data = Data();
    // 7 is added twice and the IDs come unsorted; the list must end up as -3, 2, 7.
    for (int id : {7, -3, 7, 2})
        data.AddUserID(id);
    EXPECT_EQ(std::vector<int>(data.GetUsers().begin(), data.GetUsers().end()), (std::vector<int>{-3, 2, 7}));
    // Removing an ID that is not in the list must leave the three others alone.
    data.RemoveUserID(5);
    EXPECT_EQ(data.GetUsers().size(), 3u);
    EXPECT_TRUE(data.HasUserID(2));
    EXPECT_FALSE(data.HasUserID(5));
    data.RemoveUserID(2);
    EXPECT_EQ(std::vector<int>(data.GetUsers().begin(), data.GetUsers().end()), (std::vector<int>{-3, 7}));
    // A null user is recorded as ID 0, which sorts between -3 and 7 and so lands at index 1.
    data.AddUser(nullptr);
    EXPECT_TRUE(data.HasUser(nullptr));
    EXPECT_EQ(data.GetUsers()[1], 0);
}

TEST_F(TerrainDataTest, EveryLiveUserGetsTheChangeMessageTerrainOrNot)
{
    // The message goes to components, so a Transform handler shows that a user needs no Terrain
    // component to be told.
    Quelt::GameObject::RegisterMessageHandler(ClassID(Transform), kTerrainChanged, &RecordTerrainChanged,
                                              kMessageParameterInt);
    // SetUp ran this before the Transform handler was registered, so it runs again here to take
    // the new handler in.
    Quelt::InitializeMessageHandlers();
    TerrainData::SetTerrainChangedHandler(&RecordHandler);
    gMessages.clear();
    gHandled.clear();
    TerrainData& data = Data();
    Quelt::GameObject& a = User("a");
    Quelt::GameObject& b = User("b");
    // b goes in before a, while the expected lists are in ID order: the order of adding must not
    // show.
    data.AddUser(&b);
    data.AddUser(&a);
    data.AddUserID(999999); // never resolves
    const float h = 0.5f;
    // One sample set with the last argument true; both channels must report it as flags 4, once
    // for each user that resolves.
    data.GetHeightmap().SetHeights(1, 1, 1, 1, &h, true);
    // Nothing here fixes which of the two objects has the smaller ID, so the expected order is
    // worked out from the IDs.
    const int lo = std::min(a.GetInstanceID(), b.GetInstanceID()), hi = std::max(a.GetInstanceID(), b.GetInstanceID());
    const std::vector<std::pair<int, uint32_t>> expected = {{lo, 4u}, {hi, 4u}};
    EXPECT_EQ(gMessages, expected);
    EXPECT_EQ(gHandled, expected);
    EXPECT_TRUE(data.HasUserID(999999)) << "a user that does not resolve stays";
    gMessages.clear();
    // A tree change carries flags 2. Just gMessages was cleared, so gHandled is not compared
    // again.
    data.NotifyTreeInstanceChanged(0);
    EXPECT_EQ(gMessages, (std::vector<std::pair<int, uint32_t>>{{lo, 2u}, {hi, 2u}}));
    // The handler is static and would outlive this test, recording into gHandled for whichever
    // test runs next.
    TerrainData::SetTerrainChangedHandler(nullptr);
}

// The stored form, laid out from the field tables.
struct TerrainBytes : StoredBytes
{
    // An object reference is stored as a 32-bit file ID and a 64-bit path ID, 12 bytes in all.
    // Ref(0) is the null reference.
    void Ref(int id)
    {
        I32(id);
        I64(0);
    }
    void V2(float x, float y)
    {
        F32(x);
        F32(y);
    }
};

// Lays the asset out by hand, compares that with the writer's bytes, then reads it back in native
// and in swapped byte order. A field that is added, moved or resized fails the byte comparison
// first.
TEST_F(TerrainDataTest, TheStoredFormFollowsTheFieldTables)
{
    // 33 samples span 32 cells, so a size of (32, 10, 64) gives a scale of (1, 10, 2), the three
    // floats at the end of the layout.
    TerrainData& data = Data(33, Vector3f(32, 10, 64));
    data.SetName("Hill");
    const float one = 1.0f;
    // Sample (32, 32) is the last one, index 32 * 33 + 32 = 1088. The full height of 1 is stored
    // as 32766.
    data.GetHeightmap().SetHeights(32, 32, 1, 1, &one, false);
    TreeDatabase& trees = data.GetTreeDatabase();
    trees.GetTreePrototypes().push_back(TreePrototype{PPtr<Quelt::GameObject>(), 0.25f});
    TreeInstance tree;
    tree.position = Vector3f(0.5f, 0.25f, 0.75f);
    tree.widthScale = 2;
    tree.heightScale = 3;
    tree.rotation = 0.5f;
    tree.color = ColorRGBA32(1, 2, 3, 4);
    tree.lightmapColor = ColorRGBA32(5, 6, 7, 8);
    tree.index = 0;
    trees.GetInstances().push_back(tree);

    TerrainBytes e;
    e.Str("Hill");
    // SplatDatabase: no layers.
    e.U32(0);
    // Second of two empty counts: layers, then alphamaps.
    e.U32(0);
    // Alphamap resolution, base map resolution and colour space, as an asset holds them when
    // nobody has set them.
    e.I32(512);
    e.I32(512);
    e.I32(-1);
    e.Byte(1);
    e.Byte(1);
    // The two bools take two bytes, so two more are needed to get back to a four-byte boundary
    // before the next count.
    e.Align();
    // DetailDatabase.
    e.U32(0);
    // Counts of detail patches and detail prototypes, both empty, then the patch count, the
    // samples per patch and an empty list of random rotations.
    e.U32(0);
    e.I32(0);
    e.I32(8);
    e.U32(0);
    // Four floats of grass tint, then the strength, amount and speed of the waving.
    for (float f : {0.7f, 0.6f, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f})
        e.F32(f);
    // One tree instance: three floats of position, then width scale, height scale and rotation.
    e.U32(1);
    for (float f : {0.5f, 0.25f, 0.75f, 2.0f, 3.0f, 0.5f})
        e.F32(f);
    // Red is the lowest byte of the word, so the colour (1, 2, 3, 4) becomes 0x04030201 and the
    // lightmap colour (5, 6, 7, 8) becomes 0x08070605.
    e.U32(0x04030201);
    e.U32(0x08070605);
    // The instance's prototype index closes its record; one prototype follows, with a null prefab
    // and its bend factor.
    e.I32(0);
    e.U32(1);
    e.Ref(0);
    e.F32(0.25f);
    // No preloaded atlas textures.
    e.U32(0);
    // Heightmap: 1089 samples, the last one 32766, then two bytes of padding.
    e.U32(33 * 33);
    for (int i = 0; i < 33 * 33; ++i)
    {
        const int v = i == 33 * 33 - 1 ? 32766 : 0;
        // Low byte first: 32766 is 0x7FFE and gives FE, then 7F.
        e.Byte(uint8_t(v));
        e.Byte(uint8_t(v >> 8));
    }
    e.Align();
    // The errors and patch ranges are copied from the asset, so this layout checks their count and
    // place but not their values, apart from the root's maximum below.
    const dynamic_array<float>& errors = data.GetHeightmap().GetPrecomputedErrors();
    // Five patches: four at the finest level and the root above them.
    e.U32(5);
    for (float f : errors)
        e.F32(f);
    // Two floats for each of the five patches, the minimum and then the maximum. The root comes
    // last, so its maximum is at index 9.
    e.U32(10);
    for (float f : data.GetHeightmap().GetMinMaxPatchHeights())
        e.F32(f);
    e.I32(33);
    e.I32(33);
    e.F32(1); // thickness, before the levels
    e.I32(1); // levels
    e.V2(1, 10);
    e.F32(2);
    EXPECT_EQ(WriteObjectBytes(data), e.data);
    // The root patch's range: 0 .. 1 (normalised).
    EXPECT_EQ(data.GetHeightmap().GetMinMaxPatchHeights()[9], 1.0f);

    // Reading goes into a fresh asset, so a matching value can come from nowhere but the bytes.
    TerrainData& back = *Make<TerrainData>();
    ReadObjectBytes(e.data, back);
    EXPECT_EQ(back.GetHeightmap().GetRawHeight(32, 32), 32766);
    EXPECT_EQ(back.GetHeightmap().GetScale().z, 2.0f);
    ASSERT_EQ(back.GetTreeDatabase().GetInstances().size(), 1u);
    EXPECT_EQ(back.GetTreeDatabase().GetInstances()[0].lightmapColor.b, 7);
    EXPECT_EQ(back.GetTreeDatabase().GetTreePrototypes()[0].bendFactor, 0.25f);
    // Big-endian: the same layout, every word swapped.
    TerrainData& swapped = *Make<TerrainData>();
    // The template argument turns on byte swapping and must be the same for writer and reader.
    ReadObjectBytes<true>(WriteObjectBytes<true>(data), swapped);
    EXPECT_EQ(swapped.GetHeightmap().GetRawHeight(32, 32), 32766);
    EXPECT_EQ(swapped.GetTreeDatabase().GetInstances()[0].color.g, 2);
}

// One line per node: depth, name, type, then the version when not 1, "A"
// for the align flag and, on the asset's own fields, "H" for meta flag 1
// (which every node below them inherits).
std::string Dump(const TypeTree& tree)
{
    std::ostringstream out;
    // A std::function because the lambda calls itself, which it can do only through a named
    // variable captured by reference.
    std::function<void(TypeTreeIterator)> walk = [&](TypeTreeIterator it)
    {
        const TypeTreeNode& n = it.GetNode();
        out << std::string(size_t(n.m_Level) * 2, ' ') << it.Name() << " " << it.Type();
        if (n.m_Version != 1)
            out << " v" << n.m_Version;
        if (n.m_MetaFlag & kAlignAfterFlag)
            out << " A";
        if ((n.m_MetaFlag & kHideInEditorMask) && n.m_Level == 1)
            out << " H";
        out << "\n";
        // A node is printed before its children and siblings keep their stored order, so the dump
        // lists the fields as they lie in the bytes.
        for (TypeTreeIterator c = it.FirstChild(); !c.IsNull(); c = c.Next())
            walk(c);
    };
    walk(tree.Root());
    return out.str();
}

// Builds the expected dump from text helpers and compares it with the class's real type tree, so a
// change of name, type, version, order or align flag shows up as a differing line.
TEST_F(TerrainDataTest, TheTypeTreeIsTheFieldTables)
{
    TerrainData& data = Data();
    TypeTree tree(kMemTypeTree);
    BuildObjectTypeTree(data, tree, 0);
    const std::string dump = Dump(tree);
    // Written from the stored-form tables. Arrays: "Array" of "size" and "data".
    auto vec = [](int depth, const char* name, const std::string& element, const char* flags = "")
    {
        // The flags go on the vector's own line. The data node sits two levels below it, so with
        // depth 2 the element is at depth 4 and the element's own fields start at depth 5.
        const std::string pad(size_t(depth) * 2, ' ');
        return pad + name + " vector" + flags + "\n" + pad + "  Array Array\n" + pad + "    size int\n" + pad +
               "    data " + element + "\n";
    };
    auto pptr = [](int depth, const char* name, const char* type)
    {
        // The H on the two ID lines is taken off again by the last pass when the lines lie below a
        // database.
        const std::string pad(size_t(depth) * 2, ' ');
        return pad + name + " " + type + "\n" + pad + "  m_FileID int H\n" + pad + "  m_PathID SInt64 H\n";
    };
    auto v = [](int depth, const char* name, const char* type, int n)
    {
        // Writes the first n axes, so one helper serves vectors of two, three and four floats.
        const std::string pad(size_t(depth) * 2, ' ');
        std::string s = pad + name + " " + type + "\n";
        const char* axes[] = {"x", "y", "z", "w"};
        for (int i = 0; i < n; ++i)
            s += pad + "  " + axes[i] + " float\n";
        return s;
    };
    auto rgbaf = [](int depth, const char* name)
    {
        const std::string pad(size_t(depth) * 2, ' ');
        return pad + name + " ColorRGBA\n" + pad + "  r float H\n" + pad + "  g float H\n" + pad + "  b float H\n" +
               pad + "  a float H\n";
    };
    auto rgba32 = [](int depth, const char* name)
    {
        // A 32-bit colour is stored as one word, not as four channels, and its version is 2.
        const std::string pad(size_t(depth) * 2, ' ');
        return pad + name + " ColorRGBA v2\n" + pad + "  rgba unsigned int H\n";
    };
    std::string expected = "Base TerrainData\n  m_Name string\n";
    // m_Name's own children come from the string's stored form.
    {
        // The head of the expected text is copied from the dump itself, so the nodes under m_Name
        // are not checked here. The real comparison starts at m_SplatDatabase.
        const size_t name = dump.find("  m_Name string");
        const size_t next = dump.find("  m_SplatDatabase");
        ASSERT_NE(name, std::string::npos);
        ASSERT_NE(next, std::string::npos);
        expected = dump.substr(0, next);
    }
    expected += "  m_SplatDatabase SplatDatabase H\n";
    expected += vec(2, "m_Splats", "SplatPrototype");
    expected += pptr(5, "texture", "PPtr<Texture2D>") + pptr(5, "normalMap", "PPtr<Texture2D>") +
                v(5, "tileSize", "Vector2f", 2) + v(5, "tileOffset", "Vector2f", 2) +
                v(5, "specularMetallic", "Vector4f", 4) + "          smoothness float\n";
    expected +=
        vec(2, "m_AlphaTextures", "PPtr<Texture2D>") + "          m_FileID int H\n          m_PathID SInt64 H\n";
    expected += "    m_AlphamapResolution int\n    m_BaseMapResolution int\n    m_ColorSpace int\n";
    // Just the second bool carries the align flag: the padding comes once, after both, as in the
    // byte layout above.
    expected += "    m_MaterialRequiresMetallic bool\n    m_MaterialRequiresSmoothness bool A\n";
    expected += "  m_DetailDatabase DetailDatabase v2 H\n";
    expected += vec(2, "m_Patches", "DetailPatch");
    // The element's fields are at depth 5, so the two vectors inside the bounds are one level
    // deeper.
    expected += "          bounds AABB\n" + v(6, "m_Center", "Vector3f", 3) + v(6, "m_Extent", "Vector3f", 3);
    // Byte arrays can have a length that is not a multiple of four, hence the align flag on both.
    expected += vec(5, "layerIndices", "UInt8", " A") + vec(5, "numberOfObjects", "UInt8", " A");
    expected += vec(2, "m_DetailPrototypes", "DetailPrototype v2");
    expected += pptr(5, "prototype", "PPtr<GameObject>") + pptr(5, "prototypeTexture", "PPtr<Texture2D>");
    for (const char* f : {"minWidth", "maxWidth", "minHeight", "maxHeight", "noiseSpread", "bendFactor"})
        expected += std::string("          ") + f + " float\n";
    expected += rgbaf(5, "healthyColor") + rgbaf(5, "dryColor");
    expected += "          lightmapFactor float\n          renderMode int\n          usePrototypeMesh int\n";
    expected += "    m_PatchCount int\n    m_PatchSamples int\n";
    expected += vec(2, "m_RandomRotations", "Vector3f") + v(5, "", "", 3).substr(0, 0);
    // The data line already names the element type, so just its three axes are added.
    expected += "          x float\n          y float\n          z float\n";
    expected += rgbaf(2, "WavingGrassTint");
    expected += "    m_WavingGrassStrength float\n    m_WavingGrassAmount float\n    m_WavingGrassSpeed float\n";
    expected += vec(2, "m_TreeInstances", "TreeInstance");
    expected += v(5, "position", "Vector3f", 3) + "          widthScale float\n          heightScale float\n" +
                "          rotation float\n" + rgba32(5, "color") + rgba32(5, "lightmapColor") +
                "          index int\n";
    expected += vec(2, "m_TreePrototypes", "TreePrototype") + pptr(5, "prefab", "PPtr<GameObject>") +
                "          bendFactor float\n";
    expected += vec(2, "m_PreloadTextureAtlasData", "PPtr<Texture2D>") +
                "          m_FileID int H\n          m_PathID SInt64 H\n";
    expected += "  m_Heightmap Heightmap H\n";
    // The samples are 16 bits wide, and an odd number of them ends off a four-byte boundary; the
    // float arrays after it need no such flag.
    expected += vec(2, "m_Heights", "SInt16", " A");
    expected += vec(2, "m_PrecomputedError", "float") + vec(2, "m_MinMaxPatchHeights", "float");
    expected += "    m_Width int\n    m_Height int\n    m_Thickness float\n    m_Levels int\n";
    expected += v(2, "m_Scale", "Vector3f", 3);
    // Below the databases the inherited flag is not shown.
    std::string shown;
    std::istringstream lines(expected);
    for (std::string line; std::getline(lines, line);)
    {
        // Dump prints H at level 1 alone, so it is cut from expected lines indented by four or
        // more spaces once m_SplatDatabase has been passed. "          m_FileID int H" loses it,
        // while "  m_Heightmap Heightmap H" has two spaces and keeps it.
        if (line.rfind("    ", 0) == 0 && line.size() > 2 && line.compare(line.size() - 2, 2, " H") == 0 &&
            line.find("m_Name") == std::string::npos && shown.find("m_SplatDatabase") != std::string::npos)
            line.resize(line.size() - 2);
        shown += line + "\n";
    }
    EXPECT_EQ(dump, shown);

    // The tolerant reader reads what the writer wrote.
    const float h = 0.5f;
    // The tree was built before this edit and still fits, since it describes the layout and not
    // the values.
    data.GetHeightmap().SetHeights(3, 4, 1, 1, &h, false);
    TerrainData& back = *Make<TerrainData>();
    const TolerantReadResult read = ReadObjectBytesTolerantly(tree, WriteObjectBytes(data), back);
    EXPECT_FALSE(read.corrupted);
    // Half of 32766 is 16383.
    EXPECT_EQ(back.GetHeightmap().GetRawHeight(3, 4), 16383);
}

// The first versions of the detail record and its prototypes.
struct StoredDetailPrototypeV1
{
    // The fields stop at renderMode. There is no usePrototypeMesh, which is the value the reader
    // has to work out for this version.
    PPtr<Quelt::GameObject> prototype;
    PPtr<Texture2D> prototypeTexture;
    float minWidth = 3, maxWidth = 4, minHeight = 1, maxHeight = 2, noiseSpread = 10, bendFactor = 1;
    ColorRGBAf healthyColor{1, 0, 0, 1}, dryColor{0, 1, 0, 1};
    float lightmapFactor = 1;
    int renderMode = 1;
    // Gives the live class's type name, so the stored tree looks like one of that class. No
    // version is declared, whereas the live prototype and database are at version 2.
    static const char* GetTypeString() { return "DetailPrototype"; }
    static bool MightContainPPtr() { return true; }
    template <class T> void Transfer(T& transfer)
    {
        // The order of these lines is the stored order, and the member names become the node names
        // that the tolerant reader goes by.
        TRANSFER(prototype);
        TRANSFER(prototypeTexture);
        TRANSFER(minWidth);
        TRANSFER(maxWidth);
        TRANSFER(minHeight);
        TRANSFER(maxHeight);
        TRANSFER(noiseSpread);
        TRANSFER(bendFactor);
        TRANSFER(healthyColor);
        TRANSFER(dryColor);
        TRANSFER(lightmapFactor);
        TRANSFER(renderMode);
    }
};
struct StoredDetailDatabaseV1
{
    // Only the arrays that the test looks at. The patches, rotations and grass settings of the
    // live class are absent from the stored tree.
    std::vector<StoredDetailPrototypeV1> m_DetailPrototypes;
    std::vector<TreeInstance> m_TreeInstances;
    std::vector<TreePrototype> m_TreePrototypes;
    static const char* GetTypeString() { return "DetailDatabase"; }
    static bool MightContainPPtr() { return true; }
    template <class T> void Transfer(T& transfer)
    {
        TRANSFER(m_DetailPrototypes);
        TRANSFER(m_TreeInstances);
        TRANSFER(m_TreePrototypes);
    }
};
struct StoredTerrainDataV1
{
    // Neither splats nor a heightmap are stored, so the read also covers whole databases that are
    // absent.
    QueltStr m_Name;
    StoredDetailDatabaseV1 m_DetailDatabase;
    static const char* GetTypeString() { return "TerrainData"; }
    static bool MightContainPPtr() { return true; }
    template <class T> void Transfer(T& transfer)
    {
        TRANSFER(m_Name);
        TRANSFER(m_DetailDatabase);
    }
};

// Reads a version 1 asset through its own type tree and checks both upgrades, then reads a current
// one the same way as a counter-check.
TEST_F(TerrainDataTest, VersionOneDetailsGainTheirMeshFlagAndTreesIgnoreScale)
{
    Quelt::GameObject& grass = User("grass");
    StoredTerrainDataV1 stored;
    stored.m_Name = "Old";
    // Two prototypes that differ in one thing: the first has no prototype object, the second
    // refers to grass.
    stored.m_DetailDatabase.m_DetailPrototypes.resize(2);
    stored.m_DetailDatabase.m_DetailPrototypes[1].prototype = &grass;
    stored.m_DetailDatabase.m_TreePrototypes.push_back(TreePrototype());
    TypeTree tree(kMemTypeTree);
    std::vector<uint8_t> bytes;
    // The tree and the bytes come from the same object, so they are sure to agree with each other.
    BuildStoredForm(stored, tree, bytes);

    TerrainData& back = *Make<TerrainData>();
    const TolerantReadResult read = ReadObjectBytesTolerantly(tree, bytes, back);
    EXPECT_FALSE(read.corrupted);
    EXPECT_EQ(std::string(back.GetName()), "Old");
    const std::vector<DetailPrototype>& details = back.GetDetailDatabase().GetDetailPrototypes();
    ASSERT_EQ(details.size(), 2u);
    // The mesh flag follows from the reference: 0 for the prototype without an object, 1 for the
    // one with it.
    EXPECT_EQ(details[0].usePrototypeMesh, 0);
    EXPECT_EQ(details[1].usePrototypeMesh, 1);
    // Fields that both versions share come through unchanged.
    EXPECT_EQ(details[1].minWidth, 3.0f);
    EXPECT_EQ(details[1].renderMode, 1);
    EXPECT_TRUE(back.GetTreeDatabase().GetIgnorePrefabScale());
    EXPECT_EQ(back.GetTreeDatabase().GetTreePrototypes().size(), 1u);

    // The current version keeps the prefab's scale.
    TerrainData& current = Data();
    // The same tolerant reader with the current tree leaves the flag false, so it is the stored
    // version that sets it and not the way of reading.
    TypeTree now(kMemTypeTree);
    BuildObjectTypeTree(current, now, 0);
    TerrainData& again = *Make<TerrainData>();
    ReadObjectBytesTolerantly(now, WriteObjectBytes(current), again);
    EXPECT_FALSE(again.GetTreeDatabase().GetIgnorePrefabScale());
}

// Writes whole assets by hand with a chosen number of layers and alphamaps, and checks whether the
// splat database is kept or replaced by the default one.
TEST_F(TerrainDataTest, AlphamapsThatDoNotMatchTheLayersGiveTheDefaultSplats)
{
    struct Case
    {
        int layers, alphamaps;
        bool kept;
    };
    // An alphamap has four channels, one per layer, so the right count is the layers divided by
    // four and rounded up: 5 layers need 2, 4 need 1 and 0 need none. Too few and too many are
    // both refused.
    for (const Case c : {Case{5, 1, false}, Case{1, 3, false}, Case{0, 1, false}, Case{5, 2, true}, Case{4, 1, true}})
    {
        SCOPED_TRACE(testing::Message() << c.layers << " layers, " << c.alphamaps << " alphamaps");
        TerrainBytes s;
        s.Str("");
        s.U32(uint32_t(c.layers));
        for (int i = 0; i < c.layers; ++i)
        {
            s.Ref(0);
            s.Ref(0);
            s.V2(15, 15);
            s.V2(0, 0);
            // Four floats of specular and metallic, then the smoothness.
            for (int k = 0; k < 5; ++k)
                s.F32(0);
        }
        s.U32(uint32_t(c.alphamaps));
        // Null references count as entries too: GetAlphaTextureCount below must give their number,
        // not the number of loaded textures.
        for (int i = 0; i < c.alphamaps; ++i)
            s.Ref(0);
        s.I32(8);     // raised to 16
        s.I32(99999); // lowered to 2048
        s.I32(-1);
        s.Byte(1);
        s.Byte(0);
        s.Align();
        // The bytes have no field names, so everything after the splats must be present as well,
        // here as an empty detail database.
        s.U32(0);
        s.U32(0);
        s.I32(0);
        s.I32(8);
        s.U32(0);
        for (float f : {0.7f, 0.6f, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f})
            s.F32(f);
        // Tree instances, tree prototypes and preloaded atlas textures, all empty.
        s.U32(0);
        s.U32(0);
        s.U32(0);
        for (int i = 0; i < 3; ++i)
            s.U32(0); // no heightmap arrays
        // Zero by zero samples, in keeping with the empty arrays above.
        s.I32(0);
        s.I32(0);
        s.F32(1);
        s.I32(0);
        s.V2(1, 1);
        s.F32(1);
        TerrainData& back = *Make<TerrainData>();
        // Has to exist before the read, since the message is logged while the asset is being read.
        LogCapture log;
        ReadObjectBytes(s.data, back);
        const SplatDatabase& splats = back.GetSplatDatabase();
        EXPECT_EQ(log.Contains("stored splat database dropped"), !c.kept);
        EXPECT_EQ(splats.GetDepth(), c.kept ? c.layers : 0);
        EXPECT_EQ(splats.GetAlphaTextureCount(), c.kept ? c.alphamaps : 0);
        // Dropping the database resets all of it: the stored resolutions go too, giving 512 and
        // not the clamped 16 and 2048.
        EXPECT_EQ(splats.GetAlphamapResolution(), c.kept ? 16 : 512);
        EXPECT_EQ(splats.GetBaseMapResolution(), c.kept ? 2048 : 512);
        // An index equal to the stored count is one past the end when the splats are kept and out
        // of range when they are dropped; both must give null.
        EXPECT_EQ(splats.GetAlphamapTexture(c.alphamaps), nullptr);
        EXPECT_EQ(splats.GetAlphamapTexture(-1), nullptr);
    }
}

// Cuts a good asset short at several places, then gives counts far larger than the data behind
// them.
TEST_F(TerrainDataTest, TruncatedAndAbsurdStoredFormsAreRefusedWithoutHugeAllocations)
{
    TerrainData& good = Data(65);
    const std::vector<uint8_t> bytes = WriteObjectBytes(good);
    // 3 bytes end inside the length of the name, and size - 3 loses part of the last float of the
    // scale. The others stop at places in between.
    for (size_t cut : {size_t(3), size_t(20), bytes.size() / 3, bytes.size() / 2, bytes.size() - 3})
    {
        SCOPED_TRACE(cut);
        TerrainData& back = *Make<TerrainData>();
        LogCapture log;
        EXPECT_TRUE(
            ReadObjectBytesMayEnd(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut)), back));
        const Heightmap& h = back.GetHeightmap();
        // Wherever the data ended, the sample array must fit the dimensions, or a height lookup
        // would read outside it. The product is taken in 64 bits so that it cannot wrap.
        EXPECT_EQ(uint64_t(h.GetHeightsArray().size()), uint64_t(h.GetWidth()) * uint64_t(h.GetHeight()));
        // Comparing the value with itself fails for NaN, and the call itself exercises the lookup
        // on what is left of the heightmap.
        EXPECT_EQ(h.GetInterpolatedHeight(0.3f, 0.9f), h.GetInterpolatedHeight(0.3f, 0.9f));
    }
    // The first is the largest signed 32-bit value, the second is -16 when taken as signed, and
    // the third is a plain count that the data cannot back.
    for (uint32_t count : {0x7FFFFFFFu, 0xFFFFFFF0u, 100000000u})
    {
        SCOPED_TRACE(count);
        StoredBytes absurd;
        absurd.Str("");
        absurd.U32(count);
        // Four bytes follow the count, while a layer takes 60, so not even one layer can be read
        // in full.
        absurd.U32(8);
        TerrainData& back = *Make<TerrainData>();
        LogCapture log;
        EXPECT_TRUE(ReadObjectBytesMayEnd(absurd.data, back));
        EXPECT_LE(back.GetSplatDatabase().GetDepth(), 1);
    }
}
} // namespace

namespace
{
// The fuzzer's seeds: a reader byte and a stored asset. With
// QUELT_WRITE_TERRAINDATA_SEEDS set to a folder, the test writes them there.
TEST_F(TerrainDataTest, TheFuzzCorpusHoldsTheSeedsTheWriterMakes)
{
    TerrainData& ramp = Data(33, Vector3f(64, 8, 32));
    std::vector<float> heights(33 * 33);
    // A ramp along x: the height runs from 0 at x = 0 to 1 at x = 32 and is the same for each z.
    for (int z = 0; z < 33; ++z)
        for (int x = 0; x < 33; ++x)
            heights[size_t(z) * 33 + size_t(x)] = float(x) / 32.0f;
    ramp.GetHeightmap().SetHeights(0, 0, 33, 33, heights.data(), false);
    TreeDatabase& trees = ramp.GetTreeDatabase();
    // Two prototypes, so that the tree's index of 1 is valid.
    trees.GetTreePrototypes().resize(2);
    TreeInstance tree;
    tree.position = Vector3f(0.25f, 0.25f, 0.5f);
    tree.widthScale = tree.heightScale = 1;
    tree.index = 1;
    trees.GetInstances().push_back(tree);
    // Puts the reader byte in front, as the fuzzer expects its input.
    auto seed = [](uint8_t reader, const std::vector<uint8_t>& body)
    {
        std::vector<uint8_t> out{reader};
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    // The names are the corpus file names. The tolerant seed has the same body as the native one,
    // since the fuzzer takes that reader's type tree from the class itself.
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = {
        {"ramp-native", seed(0, WriteObjectBytes(ramp))},
        {"ramp-swapped", seed(1, WriteObjectBytes<true>(ramp))},
        {"ramp-tolerant", seed(2, WriteObjectBytes(ramp))},
        {"empty", seed(0, WriteObjectBytes(*Make<TerrainData>()))},
    };
    const std::filesystem::path corpus = std::filesystem::path(QUELT_SOURCE_DIR) / "Tests/Corpus/TerrainDataFuzz";
    // Writing comes before the comparison, which still reads the corpus folder: with another
    // folder in the variable, the test keeps failing until the new files are copied over.
    if (const char* out = std::getenv("QUELT_WRITE_TERRAINDATA_SEEDS"))
        for (const auto& [name, bytes] : seeds)
        {
            std::ofstream file(std::filesystem::path(out) / name, std::ios::binary);
            file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
    for (const auto& [name, bytes] : seeds)
    {
        std::ifstream file(corpus / name, std::ios::binary);
        ASSERT_TRUE(file) << name << " is missing from " << corpus;
        // The parentheses around the first argument keep the line from being parsed as a function
        // declaration.
        const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // Byte for byte, so a change to the stored form or to the values built above means writing
        // the seeds anew.
        EXPECT_EQ(bytes, stored) << name;
    }
}
} // namespace
