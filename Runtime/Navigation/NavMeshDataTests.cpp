/*
 * Pins down the stored bytes of the navigation mesh asset and of the area table, and what reading
 * them does to the objects and to the manager. Most tests build the expected stream by hand, field
 * by field, compare it with the writer's output and read it back into a fresh object. Others feed
 * damaged or foreign streams, or follow a loaded asset through destruction and collection. The
 * fixture supplies the manager and the helpers that make assets. Because the comparisons are
 * exact, a changed field order, width or padding fails here.
 */
#include "Runtime/Navigation/NavMeshManagerForTests.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Tests/Support/LogCapture.h"

#include "Runtime/Objects/UnusedAssets.h"

#include <cstdlib>
#include <map>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
using NavMeshDataStoredForm = NavigationTest;

// Mirrors the tile's Transfer: a 32-bit byte count, the bytes, then padding to a full word. The
// tile {1, 2, 3} takes four bytes of count, three of data and one of padding.
void Tile(StoredBytes& out, const std::vector<uint8_t>& blob)
{
    out.U32(uint32_t(blob.size()));
    out.data.insert(out.data.end(), blob.begin(), blob.end());
    out.Align();
}

// Compares a whole asset with a hand-built stream, then reads that same stream back, so writer and
// reader are each held to the layout and not just to one another.
TEST_F(NavMeshDataStoredForm, TilesComeBeforeTheParametersAndEachTileIsAligned)
{
    NavTileSource source = MakeQuadTile(0, 0, 4.0f, 0, 0, 4, 4, 0.0f, {});
    const std::vector<uint8_t> blob = WriteNavMeshTile(source);
    // The second blob is no real tile. A native transfer doesn't look inside blobs, and a length
    // of three makes the padding visible.
    NavMeshData& data = Data({blob, {1, 2, 3}}, MakeNavMeshParams(4.0f, 0.25f, 0.5f, 0.4f));
    data.SetName("Baked");
    AutoOffMeshLinkData link = {Vector3f(1, 2, 3), Vector3f(4, 5, 6), 0.5f, 2, 3, 1};
    data.GetOffMeshLinks().push_back(link);

    StoredBytes expected;
    expected.Str("Baked");
    expected.U32(2);
    Tile(expected, blob);
    Tile(expected, {1, 2, 3});
    // The stored order is tileSize, walkableHeight, walkableRadius, walkableClimb, cellSize. The
    // 0.25 passed second to the helper is the cell size and so comes last; the 2.0 isn't passed at
    // all.
    for (float f : {4.0f, 2.0f, 0.5f, 0.4f, 0.25f})
        expected.F32(f);
    expected.U32(0); // heightmaps
    expected.U32(0); // height meshes
    expected.U32(1);
    for (float f : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 0.5f})
        expected.F32(f);
    // The 16-bit link type 2 gives the bytes 2 and 0, low byte first. Area 3 and direction 1
    // complete the word, so no padding follows.
    expected.Byte(2);
    expected.Byte(0);
    expected.Byte(3);
    expected.Byte(1);
    EXPECT_EQ(WriteObjectBytes(data), expected.data);

    NavMeshData& back = Data({});
    ReadObjectBytes(expected.data, back);
    ASSERT_EQ(back.GetNavMeshTiles().size(), 2u);
    EXPECT_EQ(
        std::vector<uint8_t>(back.GetNavMeshTiles()[0].m_MeshData.begin(), back.GetNavMeshTiles()[0].m_MeshData.end()),
        blob);
    EXPECT_FLOAT_EQ(back.GetNavMeshParams().cellSize, 0.25f);
    ASSERT_EQ(back.GetOffMeshLinks().size(), 1u);
    EXPECT_EQ(back.GetOffMeshLinks()[0].m_LinkType, 2);
    EXPECT_EQ(back.GetOffMeshLinks()[0].m_Area, 3);
}

// Fixes the layout of the height records, where the stored order differs from the order in memory:
// bounds go between the indices and the nodes. Reading the same bytes back shows that the flat
// vertex floats are rebuilt from the stored vectors.
TEST_F(NavMeshDataStoredForm, HeightMeshesStoreTheirBoundsBeforeTheirNodes)
{
    NavMeshData& data = Data({});
    HeightMeshData mesh;
    mesh.m_Vertices = {0, 0, 0, 1, 0, 0, 0, 0, 1};
    mesh.m_Indices = {0, 1, 2};
    mesh.m_Nodes.push_back({{0, 0, 0}, {1, 0, 1}, 0, 1});
    mesh.m_BoundsCenter[0] = 0.5f;
    mesh.m_BoundsExtent[0] = 0.5f;
    data.GetHeightMeshes().push_back(mesh);
    HeightmapData heightmap;
    heightmap.position[1] = 7.0f;
    data.GetHeightmaps().push_back(heightmap);

    StoredBytes expected;
    expected.Str("");
    // No tiles, so the bake parameters follow this count directly.
    expected.U32(0);
    for (float f : {4.0f, 2.0f, 0.5f, 0.4f, 0.5f})
        expected.F32(f);
    expected.U32(1);
    for (float f : {0.0f, 7.0f, 0.0f})
        expected.F32(f);
    expected.I32(0); // terrainData: no file
    expected.I64(0); // and no path
    expected.U32(1);
    // The count is in vertices, not floats: the nine floats in memory are stored as three vectors.
    expected.U32(3);
    for (float f : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f})
        expected.F32(f);
    expected.U32(3);
    for (int i : {0, 1, 2})
        expected.I32(i);
    // Centre first, then extent. Only the x values were set; the other four are expected as zero.
    for (float f : {0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f})
        expected.F32(f);
    expected.U32(1);
    for (float f : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f})
        expected.F32(f);
    expected.I32(0);
    expected.I32(1);
    expected.U32(0); // links
    EXPECT_EQ(WriteObjectBytes(data), expected.data);

    NavMeshData& back = Data({});
    ReadObjectBytes(expected.data, back);
    ASSERT_EQ(back.GetHeightMeshes().size(), 1u);
    EXPECT_EQ(back.GetHeightMeshes()[0].m_Vertices, mesh.m_Vertices);
    EXPECT_EQ(back.GetHeightMeshes()[0].m_Nodes.size(), 1u);
    EXPECT_FLOAT_EQ(back.GetHeightMeshes()[0].m_BoundsCenter[0], 0.5f);
    EXPECT_FLOAT_EQ(back.GetHeightmaps()[0].position[1], 7.0f);
}

// Takes a tile in foreign byte order through a byte-swapped stream and expects exactly the bytes
// of a native tile. The second half gives the swap a blob it can't recognise.
TEST_F(NavMeshDataStoredForm, AForeignOrderTileIsSwappedHeaderFirstAndLoads)
{
    NavBakeSettings s;
    std::vector<NavBakedTile> tiles = BakeNavMeshGrid({{0, 0, 4, 4, 0}}, {}, s);
    NavTileSource source = MakeQuadTile(0, 0, 4.0f, 0, 0, 4, 4, 0.0f, {});
    source.byteSwapped = true;
    const std::vector<uint8_t> foreign = WriteNavMeshTile(source);
    // A foreign asset: the big-endian stream of the foreign tile.
    NavMeshData& written = Data({foreign}, Params());
    // Writing doesn't touch the blob, so the foreign tile enters the stream unchanged and the swap
    // on reading is the only one it gets.
    const std::vector<uint8_t> bytes = WriteObjectBytes<true>(written);
    NavMeshData& back = Data({});
    ReadObjectBytes<true>(bytes, back);
    // The same source written in native order is the reference, which covers every byte of the
    // header and body.
    source.byteSwapped = false;
    const std::vector<uint8_t> native = WriteNavMeshTile(source);
    const dynamic_array<uint8_t>& read = back.GetNavMeshTiles()[0].m_MeshData;
    EXPECT_EQ(std::vector<uint8_t>(read.begin(), read.end()), native);
    EXPECT_EQ(manager->LoadNavMeshData(&back), 1);

    // A blob that is not a tile in either order is reported and kept.
    std::vector<uint8_t> junk(foreign.size(), 0x5A);
    NavMeshData& junkData = Data({junk}, Params());
    LogCapture log;
    NavMeshData& junkBack = Data({});
    ReadObjectBytes<true>(WriteObjectBytes<true>(junkData), junkBack);
    EXPECT_TRUE(log.Contains("!dtNavMeshHeaderSwapEndian (&data[0])"));
}

// Feeds the reader streams that end too early or announce far more than they hold. Reading must
// come to an end, and what was read must still go through a load and an unload.
TEST_F(NavMeshDataStoredForm, TruncatedAndAbsurdStoredFormsAreRefusedWithoutHugeAllocations)
{
    NavMeshData& good = Floor();
    const std::vector<uint8_t> bytes = WriteObjectBytes(good);
    // Cut anywhere: the reader stops at the end; loading what was read never
    // leaves a tile past its bytes.
    for (size_t cut : {size_t(3), size_t(9), bytes.size() / 3, bytes.size() / 2, bytes.size() - 1})
    {
        SCOPED_TRACE(cut);
        NavMeshData& back = Data({});
        EXPECT_TRUE(
            ReadObjectBytesMayEnd(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut)), back));
        // What gets loaded depends on the cut, so the load's result isn't compared. The fixed
        // requirement is that no mesh remains after the unload.
        manager->LoadNavMeshData(&back);
        manager->UnloadNavMeshData(&back);
        EXPECT_EQ(manager->GetNavMesh(), nullptr);
    }
    // Counts far past the stream: tiles, a tile's bytes, links.
    for (uint32_t count : {0x7FFFFFFFu, 0xFFFFFFF0u, 1000000u})
    {
        SCOPED_TRACE(count);
        StoredBytes absurd;
        absurd.Str("");
        absurd.U32(count);
        // The stream ends right after the first tile's length of 8, with none of its bytes
        // present. The tile list may therefore hold two entries at most, whatever the count says.
        absurd.U32(8);
        NavMeshData& back = Data({});
        EXPECT_TRUE(ReadObjectBytesMayEnd(absurd.data, back));
        EXPECT_LE(back.GetNavMeshTiles().size(), 2u);
        StoredBytes tileBytes;
        tileBytes.Str("");
        tileBytes.U32(1);
        // One tile claims the huge length while only four bytes follow. If the tile is kept, its
        // blob must be empty, not partly filled.
        tileBytes.U32(count);
        tileBytes.U32(0);
        NavMeshData& back2 = Data({});
        EXPECT_TRUE(ReadObjectBytesMayEnd(tileBytes.data, back2));
        for (const NavMeshTileData& tile : back2.GetNavMeshTiles())
            EXPECT_TRUE(tile.m_MeshData.empty());
    }
}

// The write does no checking, so the bad mesh reaches the stream, and the read has to find and
// drop it.
TEST_F(NavMeshDataStoredForm, HeightMeshesThatPointPastTheirArraysAreDropped)
{
    NavMeshData& data = Data({});
    HeightMeshData mesh;
    mesh.m_Vertices = {0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Nine floats make three vertices, so valid indices are 0 to 2 and 7 points past the array.
    mesh.m_Indices = {0, 1, 7};
    data.GetHeightMeshes().push_back(mesh);
    const std::vector<uint8_t> bytes = WriteObjectBytes(data);
    NavMeshData& back = Data({});
    LogCapture log;
    ReadObjectBytes(bytes, back);
    EXPECT_TRUE(back.GetHeightMeshes().empty());
    EXPECT_TRUE(log.Contains("height mesh #0 dropped"));
}

// The fuzzer's seeds: a reader byte and a stored asset. With
// QUELT_WRITE_NAVMESHDATA_SEEDS set to a folder, the test writes them there.
TEST_F(NavMeshDataStoredForm, TheFuzzCorpusHoldsTheSeedsTheWriterMakes)
{
    NavBakeSettings s;
    // The seeds are compared byte for byte with stored files, so the bake and the writer must give
    // the same result on every run.
    NavMeshData& floor = Data(Blobs(BakeNavMeshGrid({{0, 0, 8, 4, 0}}, {{3, 1, 4, 2}}, s)), Params());
    floor.GetOffMeshLinks().push_back({Vector3f(1, 0, 1), Vector3f(6, 0, 3), 0.5f, 0, 0, 1});
    HeightMeshData mesh;
    mesh.m_Vertices = {0, 0, 0, 4, 0, 0, 0, 0, 4};
    mesh.m_Indices = {0, 1, 2};
    // Centre 2 and extent 2 cover 0 to 4 in x and z, which is exactly the span of the triangle.
    mesh.m_BoundsCenter[0] = mesh.m_BoundsCenter[2] = 2;
    mesh.m_BoundsExtent[0] = mesh.m_BoundsExtent[2] = 2;
    floor.GetHeightMeshes().push_back(mesh);
    NavTileSource source = MakeQuadTile(0, 0, 4.0f, 0, 0, 4, 4, 0.0f, {});
    source.byteSwapped = true;
    NavMeshData& foreign = Data({WriteNavMeshTile(source)}, Params());
    // The leading byte selects the fuzzer's reader: 0 native, 1 byte-swapping, 2 tolerant. The two
    // floor seeds share one body and differ only in this byte.
    auto seed = [](uint8_t reader, const std::vector<uint8_t>& body)
    {
        std::vector<uint8_t> out{reader};
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = {
        {"floor-native", seed(0, WriteObjectBytes(floor))},
        {"foreign-swapped", seed(1, WriteObjectBytes<true>(foreign))},
        {"empty", seed(0, WriteObjectBytes(*static_cast<NavMeshData*>(&Data({}))))},
        {"floor-tolerant", seed(2, WriteObjectBytes(floor))},
    };
    const std::filesystem::path corpus = std::filesystem::path(QUELT_SOURCE_DIR) / "Tests/Corpus/NavMeshDataFuzz";
    // Writing comes before the comparison, so pointing the variable at the corpus folder refreshes
    // the files and then checks them in the same run. The folder must exist, since opening a file
    // stream doesn't create it.
    if (const char* out = std::getenv("QUELT_WRITE_NAVMESHDATA_SEEDS"))
        for (const auto& [name, bytes] : seeds)
        {
            std::ofstream file(std::filesystem::path(out) / name, std::ios::binary);
            file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
    // A deliberate change of the stored form makes this comparison fail until the corpus files are
    // written anew.
    for (const auto& [name, bytes] : seeds)
    {
        std::ifstream file(corpus / name, std::ios::binary);
        ASSERT_TRUE(file) << name << " is missing from " << corpus;
        const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes, stored) << name;
    }
}

// Checks the description of the fields as well as their bytes: the tree is built from the object,
// compared by name and type, and then used to read that object's stored form.
TEST_F(NavMeshDataStoredForm, TheTypeTreeNamesTheFieldsInStoredOrderAndTheTolerantReaderReadsThem)
{
    NavMeshData& data = Floor();
    data.GetOffMeshLinks().push_back({Vector3f(1, 0, 1), Vector3f(6, 0, 3), 0.5f, 0, 0, 1});
    TypeTree tree(kMemTypeTree);
    BuildObjectTypeTree(data, tree, 0);
    std::vector<std::string> names;
    // Only the direct children of the root are visited, so fields inside tiles, links or
    // parameters aren't part of the list.
    for (TypeTreeIterator it = tree.Root().FirstChild(); !it.IsNull(); it = it.Next())
        names.push_back(std::string(it.Name()) + ":" + it.Type());
    EXPECT_EQ(names,
              (std::vector<std::string>{"m_Name:string", "m_NavMeshTiles:vector", "m_NavMeshParams:NavMeshParams",
                                        "m_Heightmaps:vector", "m_HeightMeshes:vector", "m_OffMeshLinks:vector"}));
    EXPECT_STREQ(tree.Root().Type(), "NavMeshData");
    NavMeshData& back = Data({});
    const TolerantReadResult read = ReadObjectBytesTolerantly(tree, WriteObjectBytes(data), back);
    EXPECT_FALSE(read.corrupted);
    EXPECT_EQ(back.GetNavMeshTiles().size(), data.GetNavMeshTiles().size());
    EXPECT_EQ(back.GetOffMeshLinks().size(), 1u);
    // The load gives 1 although the mesh then holds nine tiles, so the result is not a tile count.
    EXPECT_EQ(manager->LoadNavMeshData(&back), 1);
    EXPECT_EQ(manager->GetNavMesh()->GetTileCount(), 9);
}

// Destroys an asset while a scene still has it loaded. The asset's clean-up must take out both the
// mesh and the scene's entry, or the manager would keep using freed tile bytes.
TEST_F(NavMeshDataStoredForm, DestroyingALoadedAssetTakesItsSurfaceOut)
{
    NavMeshData* data =
        static_cast<NavMeshData*>(Object::Produce(ClassID(NavMeshData), 0, kMemBaseObject, kCreateObjectDefault));
    data->SetNavMeshParams(Params());
    NavBakeSettings s;
    for (const NavBakedTile& t : BakeNavMeshGrid({{0, 0, 4, 4, 0}}, {}, s))
    {
        NavMeshTileData tile;
        // The bytes are copied into the asset because the baked tiles live only as long as the
        // loop.
        tile.m_MeshData.assign(t.data.begin(), t.data.end());
        data->GetNavMeshTiles().push_back(std::move(tile));
    }
    manager->AddSceneNavMeshData(-3, data);
    ASSERT_NE(manager->GetNavMesh(), nullptr);
    DestroySingleObject(data);
    EXPECT_EQ(manager->GetNavMesh(), nullptr);
    EXPECT_EQ(manager->GetSceneEntryCount(), 0u);
    // The scene's own release arrives after the asset has gone, and by then no entry may be left
    // that leads to the destroyed object.
    manager->ReleaseSceneNavMeshData(-3);
}

// Two assets are made by the same call and only one is loaded, so being loaded is what decides
// which of them survives the collection.
TEST_F(NavMeshDataStoredForm, UnusedAssetCollectionKeepsLoadedDataOnly)
{
    NavMeshData& loaded = Floor();
    NavMeshData& unused = Floor();
    ASSERT_EQ(manager->LoadNavMeshData(&loaded), 1);
    const int loadedID = loaded.GetInstanceID(), unusedID = unused.GetInstanceID();
    // Every other object is kept by hide flag 32 for the run, then restored.
    std::map<int, int> flags;
    dynamic_array<int> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(ClassID(Object), ids, false);
    // The two assets under test are left without the flag; otherwise the unused one would be kept
    // as well.
    for (int id : ids)
        if (id != loadedID && id != unusedID)
        {
            Object* object = Object::IDToPointer(id);
            flags[id] = object->GetHideFlags();
            object->SetHideFlags(object->GetHideFlags() | 32);
        }
    // This must precede the collection, because the callback is what marks the loaded asset as
    // used. The clean-up at the end of the test undoes it.
    NavMeshSettings::InitializeClass(); // the marking callback
    testing::internal::CaptureStdout();
    CollectUnusedAssets(false);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(Object::IDToPointer(loadedID), nullptr);
    EXPECT_EQ(Object::IDToPointer(unusedID), nullptr);
    // Objects are looked up again by ID, since a pointer saved before the collection could belong
    // to a destroyed object.
    for (const auto& [id, f] : flags)
        if (Object* object = Object::IDToPointer(id))
            object->SetHideFlags(f);
    NavMeshSettings::CleanupClass();
}

using NavMeshAreasTable = NavigationTest;

// Reads a table that uses the old name for area 0 and follows the rename through lookups, log
// messages and a new write.
TEST_F(NavMeshAreasTable, AStoredDefaultAreaZeroReadsBackAsWalkable)
{
    NavMeshAreas* areas =
        static_cast<NavMeshAreas*>(Object::Produce(ClassID(NavMeshAreas), 0, kMemBaseObject, kCreateObjectDefault));
    StoredBytes stored;
    stored.U32(32);
    for (int i = 0; i < 32; ++i)
    {
        // Only areas 0 and 5 have names; the other entries are stored with an empty name and a
        // cost of 1.
        stored.Str(i == 0 ? "Default" : i == 5 ? "Water" : "");
        stored.F32(i == 5 ? 4.0f : 1.0f);
    }
    ReadObjectBytes(stored.data, *areas);
    EXPECT_STREQ(areas->GetAreaName(0).c_str(), "Walkable");
    EXPECT_EQ(areas->GetAreaFromName("Water"), 5);
    EXPECT_FLOAT_EQ(areas->GetAreaCost(5), 4.0f);
    {
        LogCapture log;
        // The old name still finds area 0, but each such lookup is expected to log a message.
        EXPECT_EQ(areas->GetAreaFromName("Default"), 0);
        EXPECT_TRUE(log.Contains("The area name 'Default' is obsolete, please use 'Walkable' instead."));
    }
    {
        LogCapture log;
        EXPECT_EQ(areas->GetAreaFromName("Walkable"), 0);
        // An unknown name gives -1 and logs nothing, so callers have to test the result.
        EXPECT_EQ(areas->GetAreaFromName("Lava"), -1);
        EXPECT_EQ(log.Count(), 0u);
    }
    // What the writer stores: the same 32 entries, "Walkable" as area 0.
    StoredBytes again;
    again.U32(32);
    for (int i = 0; i < 32; ++i)
    {
        again.Str(i == 0 ? "Walkable" : i == 5 ? "Water" : "");
        again.F32(i == 5 ? 4.0f : 1.0f);
    }
    // The output differs from the input in one entry: area 0 is now stored as "Walkable", so
    // saving an old table renames it for good.
    EXPECT_EQ(WriteObjectBytes(*areas), again.data);
    DestroySingleObject(areas);
}

// Checks the limits of the cost table: indices outside 0 to 31, negative costs, and costs below 1,
// which are treated differently from negative ones.
TEST_F(NavMeshAreasTable, CostsOutsideTheTableAndNegativeCostsAreRefused)
{
    NavMeshAreas* areas =
        static_cast<NavMeshAreas*>(Object::Produce(ClassID(NavMeshAreas), 0, kMemBaseObject, kCreateObjectDefault));
    // Fills in the built-in areas that the next two checks and the later costs rely on.
    areas->Reset();
    EXPECT_STREQ(areas->GetAreaName(1).c_str(), "Not Walkable");
    EXPECT_FLOAT_EQ(areas->GetAreaCost(2), 2.0f);
    {
        LogCapture log;
        // 32 is one past the last area and -1 is one before the first. The read gives 0, and the
        // read and the write log one message each.
        EXPECT_EQ(areas->GetAreaCost(32), 0.0f);
        areas->SetAreaCost(-1, 5.0f);
        EXPECT_EQ(log.Entries().size(), 2u);
        EXPECT_TRUE(log.Contains("Index out of bounds"));
    }
    {
        LogCapture log;
        // The negative cost is logged and dropped, so area 3 keeps its cost of 1.
        areas->SetAreaCost(3, -2.0f);
        EXPECT_FLOAT_EQ(areas->GetAreaCost(3), 1.0f);
        EXPECT_EQ(log.Count(), 1u);
        // A cost between 0 and 1 is stored, yet it also logs a message, which raises the count
        // from 1 to 2.
        areas->SetAreaCost(2, 0.5f);
        EXPECT_FLOAT_EQ(areas->GetAreaCost(2), 0.5f);
        EXPECT_EQ(log.Count(), 2u);
    }
    DestroySingleObject(areas);
}
} // namespace
