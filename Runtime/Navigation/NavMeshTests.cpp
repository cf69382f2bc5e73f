/*
 * Exercises the navigation mesh on tiny tiles built in memory, from the binary tile format up to
 * links, references and memory handling. The helpers write a tile to a byte blob and find its
 * arrays through the computed layout, so a test can spoil one field and watch the mesh refuse it.
 * Other tests add and remove tiles and off-mesh connections and check the links and salted
 * references that result. Tiles added with flags 0 use the caller's buffer in place, so those
 * blobs have to live as long as their tiles. The last test swaps the global allocator and has to
 * put the default back.
 */
#include "Runtime/Navigation/NavMesh.h"

#include "Runtime/Navigation/NavMeshAllocator.h"
#include "Tests/Support/Navigation/NavMeshTestMeshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace
{
// Two quads in one tile, side by side along x, with open borders.
NavTileSource TwoQuadTile(bool tree)
{
    // The quads cover x 0 to 2 and x 2 to 4, both with z 0 to 4. Their edges run in the order low
    // x, high z, high x, low z. A neighbour entry is a one-based polygon number, so a's 2 on its
    // high x edge means b and b's 1 means a. Entries with 0x8000 set are tile borders, with the
    // side in the low bits: 0 for high x, 2 for high z, 4 for low x and 6 for low z.
    NavTileSource s;
    s.bmax[0] = 4;
    s.bmax[2] = 4;
    s.bvTree = tree;
    s.bvQuantFactor = 2.0f;
    NavTileSourcePoly a = MakeNavQuad(s.verts, 0, 0, 2, 4, 0);
    NavTileSourcePoly b = MakeNavQuad(s.verts, 2, 0, 4, 4, 0);
    a.neis = {0x8004, 0x8002, 2, 0x8006};
    b.neis = {1, 0x8002, 0x8000, 0x8006};
    s.polys = {a, b};
    return s;
}

// The reference points into the vector's own storage and dangles once the vector reallocates.
NavMeshTileHeader& HeaderOf(std::vector<uint8_t>& blob)
{
    return *reinterpret_cast<NavMeshTileHeader*>(blob.data());
}
NavMeshPoly* PolysOf(std::vector<uint8_t>& blob)
{
    // The offsets are computed from the counts in the header, so fetch the array before spoiling a
    // count.
    NavMeshTileLayout layout;
    ComputeNavMeshTileLayout(HeaderOf(blob), layout);
    return reinterpret_cast<NavMeshPoly*>(blob.data() + layout.polys);
}
// The member pointer picks which offset of the layout to use. T has to be chosen to match that
// array, as nothing checks the pair.
template <typename T> T* ArrayOf(std::vector<uint8_t>& blob, uint64_t NavMeshTileLayout::*offset)
{
    NavMeshTileLayout layout;
    ComputeNavMeshTileLayout(HeaderOf(blob), layout);
    return reinterpret_cast<T*>(blob.data() + layout.*offset);
}

TEST(NavMeshTileFormat, AWrittenTileIsAdded)
{
    // The tree is optional in the format: a tile written without one is just as valid, and its
    // bvTree pointer stays null.
    for (bool tree : {false, true})
    {
        TestNavMesh mesh(MakeNavMeshParams(4.0f));
        NavMeshPolyRef ref = 0;
        EXPECT_EQ(kNavMeshSuccess, mesh.Add(WriteNavMeshTile(TwoQuadTile(tree)), 1, &ref));
        EXPECT_NE(0u, ref);
        EXPECT_EQ(1, mesh->GetTileCount());
        ASSERT_NE(nullptr, mesh->GetTileAt(1, 0, 0));
        EXPECT_EQ(tree, mesh->GetTileAt(1, 0, 0)->bvTree != nullptr);
    }
}

// Each malformed blob is refused with its status and leaves the mesh empty.
TEST(NavMeshTileFormat, MalformedBlobsAreRefusedAndTheMeshStaysUnchanged)
{
    // NaN makes every ordered comparison false, so a check written as "refuse if too large" would
    // let it through. Three cases plant it in the bounds, the quantisation factor and a vertex.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        // Edits a valid blob in place, so that each case breaks one thing and the status can be
        // traced to it.
        std::function<void(std::vector<uint8_t>&)> spoil;
        NavMeshStatus expected;
    };
    // Most cases sit just past a limit. With two polygons and one-based neighbours, 3 is out of
    // range and 1 on polygon 0 names itself. A quad without detail vertices has detail indices 0
    // to 3, so 4 is refused. The absurd count would overflow a 32-bit size: 0x7FFFFFFF vertices of
    // 12 bytes need about 25.8 billion bytes. INT32_MIN is tried as well as -4 because it has no
    // positive counterpart in an int, so negating it to get a skip distance would overflow.
    const Case cases[] = {
        {"wrong magic", [](auto& b) { HeaderOf(b).magic = 0x444E4157; }, 0x80000001u},
        {"wrong version", [](auto& b) { HeaderOf(b).version = 15; }, 0x80000002u},
        {"one byte short", [](auto& b) { b.pop_back(); }, 0x80000000u},
        {"one byte long", [](auto& b) { b.push_back(0); }, 0x80000000u},
        {"negative count", [](auto& b) { HeaderOf(b).detailVertCount = -1; }, 0x80000000u},
        {"absurd count", [](auto& b) { HeaderOf(b).vertCount = 0x7FFFFFFF; }, 0x80000000u},
        {"vertex index past the vertices", [](auto& b) { PolysOf(b)[1].verts[2] = 8; }, 0x80000000u},
        {"neighbour past the polygons", [](auto& b) { PolysOf(b)[0].neis[2] = 3; }, 0x80000000u},
        {"neighbour is the polygon itself", [](auto& b) { PolysOf(b)[0].neis[2] = 1; }, 0x80000000u},
        {"border side past 7", [](auto& b) { PolysOf(b)[0].neis[0] = 0x8008; }, 0x80000000u},
        {"seven vertices", [](auto& b) { PolysOf(b)[0].vertCount = 7; }, 0x80000000u},
        {"area 32", [](auto& b) { PolysOf(b)[0].area = 32; }, 0x80000000u},
        {"detail base past the detail vertices",
         [](auto& b) { ArrayOf<NavMeshDetailMesh>(b, &NavMeshTileLayout::detailMeshes)[1].vertBase = 1; }, 0x80000000u},
        {"detail triangle base past the triangles",
         [](auto& b) { ArrayOf<NavMeshDetailMesh>(b, &NavMeshTileLayout::detailMeshes)[1].triBase = 3; }, 0x80000000u},
        {"detail index past the polygon and detail vertices",
         [](auto& b) { ArrayOf<uint16_t>(b, &NavMeshTileLayout::detailTris)[2] = 4; }, 0x80000000u},
        {"tree leaf past the polygons", [](auto& b) { ArrayOf<NavMeshBVNode>(b, &NavMeshTileLayout::bvTree)[1].i = 2; },
         0x80000000u},
        {"tree skip past the nodes", [](auto& b) { ArrayOf<NavMeshBVNode>(b, &NavMeshTileLayout::bvTree)[0].i = -4; },
         0x80000000u},
        {"tree skip of the lowest int",
         [](auto& b) { ArrayOf<NavMeshBVNode>(b, &NavMeshTileLayout::bvTree)[0].i = INT32_MIN; }, 0x80000000u},
        {"NaN bounds", [nan](auto& b) { HeaderOf(b).bmax[1] = nan; }, 0x80000000u},
        {"NaN quantisation", [nan](auto& b) { HeaderOf(b).bvQuantFactor = nan; }, 0x80000000u},
        {"NaN vertex", [nan](auto& b) { ArrayOf<float>(b, &NavMeshTileLayout::verts)[4] = nan; }, 0x80000000u},
        {"infinite bounds", [](auto& b) { HeaderOf(b).bmin[0] = -INFINITY; }, 0x80000000u},
    };
    for (const Case& c : cases)
    {
        // Written with the tree, since the tree cases need nodes to spoil.
        std::vector<uint8_t> blob = WriteNavMeshTile(TwoQuadTile(true));
        c.spoil(blob);
        TestNavMesh mesh(MakeNavMeshParams(4.0f));
        // Starts at a value other than 0, so the check below proves that a refused add resets the
        // reference.
        NavMeshPolyRef ref = 77;
        EXPECT_EQ(c.expected, mesh.Add(blob, 1, &ref)) << c.name;
        EXPECT_EQ(0u, ref) << c.name;
        EXPECT_EQ(0, mesh->GetTileCount()) << c.name;
        EXPECT_EQ(nullptr, mesh->GetTileAt(1, 0, 0)) << c.name;
        // The tile set has not grown either, so the refusal leaves no empty slot behind.
        EXPECT_EQ(0, mesh->GetMaxTiles()) << c.name;
    }
}

TEST(NavMeshTileFormat, SwappingTwiceGivesBackTheOriginal)
{
    NavTileSource source = TwoQuadTile(true);
    const std::vector<uint8_t> native = WriteNavMeshTile(source);
    source.byteSwapped = true;
    std::vector<uint8_t> foreign = WriteNavMeshTile(source);
    ASSERT_EQ(native.size(), foreign.size());
    // Without this check the round trip below would also pass if the writer ignored byteSwapped.
    EXPECT_NE(native, foreign);
    // The little-endian magic reads "VAND" as bytes; swapped, "DNAV".
    EXPECT_EQ(0, std::memcmp(foreign.data(), "DNAV", 4));

    std::vector<uint8_t> converted = foreign;
    // The header has to be converted first, because the data step takes the array counts from it
    // and expects them in native order.
    ASSERT_TRUE(dtNavMeshHeaderSwapEndian(converted.data(), int(converted.size())));
    ASSERT_TRUE(dtNavMeshDataSwapEndian(converted.data(), int(converted.size())));
    EXPECT_EQ(native, converted);
    TestNavMesh mesh(MakeNavMeshParams(4.0f));
    EXPECT_EQ(kNavMeshSuccess, mesh.Add(converted));

    // Converting again swaps the header back to foreign; the data step then
    // refuses it.
    std::vector<uint8_t> twice = native;
    // The header step accepts either byte order and flips it, so a native header turns foreign
    // here and still reports success.
    ASSERT_TRUE(dtNavMeshHeaderSwapEndian(twice.data(), int(twice.size())));
    EXPECT_FALSE(dtNavMeshDataSwapEndian(twice.data(), int(twice.size())));

    std::vector<uint8_t> garbage = native;
    // A version that is wrong in both byte orders is refused, so the header step does not flip
    // just anything.
    HeaderOf(garbage).version = 7;
    EXPECT_FALSE(dtNavMeshHeaderSwapEndian(garbage.data(), int(garbage.size())));
}

// A foreign blob whose counts reach past its bytes is refused before any
// swap: nothing of it changes, and nothing beyond it is written.
TEST(NavMeshTileFormat, ForeignBlobWithCountsPastItsSizeIsRefusedUntouched)
{
    NavTileSource source = TwoQuadTile(true);
    source.byteSwapped = true;
    struct Case
    {
        const char* name;
        int drop;      // bytes cut from the end
        int vertCount; // written into the swapped header, -1: as it is
    };
    const Case cases[] = {{"truncated", 40, -1}, {"counts past the size", 0, 1000}, {"negative count", 0, -5}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> blob = WriteNavMeshTile(source);
        // -1 is the marker for leaving the count alone, which is why the negative case uses -5.
        if (c.vertCount != -1)
        {
            // The header is still in foreign order at this point, so the count is stored reversed:
            // 1000 is 0x000003E8 and goes in as 0xE8030000.
            uint32_t v = uint32_t(c.vertCount);
            v = __builtin_bswap32(v);
            std::memcpy(blob.data() + 24, &v, 4);
        }
        blob.resize(blob.size() - c.drop);
        // The header step succeeds even with counts that do not fit; comparing them with the
        // blob's size is left to the data step.
        ASSERT_TRUE(dtNavMeshHeaderSwapEndian(blob.data(), int(blob.size()))) << c.name;
        // Taken after the header step, so the comparison below catches a data step that swaps some
        // arrays before it gives up.
        const std::vector<uint8_t> before = blob;
        EXPECT_FALSE(dtNavMeshDataSwapEndian(blob.data(), int(blob.size()))) << c.name;
        EXPECT_EQ(before, blob) << c.name;
        TestNavMesh mesh(MakeNavMeshParams(4.0f));
        EXPECT_TRUE(NavMeshStatusFailed(mesh.Add(blob))) << c.name;
        EXPECT_EQ(0, mesh->GetTileCount()) << c.name;
    }
}

TEST(NavMeshTileSet, SaltsRunFrom65535ToOneAndStaleReferencesAreRefused)
{
    TestNavMesh mesh(MakeNavMeshParams(4.0f));
    std::vector<uint8_t> blob = WriteNavMeshTile(TwoQuadTile(false));
    NavMeshPolyRef first = 0;
    // Flags 0 leaves the buffer with the caller, which lets the loop below add the same blob again
    // and again.
    ASSERT_EQ(kNavMeshSuccess, mesh->AddTile(blob.data(), int(blob.size()), 0, 1, &first));
    EXPECT_EQ(1u, DecodePolyIdSalt(first));
    NavMeshPolyRef ref = first;
    // Each pass frees the slot and fills it again, raising the salt by one. The first pass takes
    // it from 1 to 2 and the last, with salt 65534, to 65535.
    for (uint32_t salt = 1; salt < 65535; ++salt)
    {
        ASSERT_EQ(kNavMeshSuccess, mesh->RemoveTile(ref, nullptr, nullptr));
        ASSERT_EQ(kNavMeshSuccess, mesh->AddTile(blob.data(), int(blob.size()), 0, 1, &ref));
        ASSERT_EQ(salt + 1, DecodePolyIdSalt(ref));
    }
    EXPECT_EQ(65535u, DecodePolyIdSalt(ref));
    // The low bits hold the polygon index, so this names polygon 1 of the tile under salt 65535.
    const NavMeshPolyRef stale = ref | 1;
    unsigned char* handedBack = nullptr;
    int handedBackSize = 0;
    // For a tile whose buffer the caller kept, removal gives back the very pointer and size that
    // were added.
    ASSERT_EQ(kNavMeshSuccess, mesh->RemoveTile(ref, &handedBack, &handedBackSize));
    EXPECT_EQ(blob.data(), handedBack);
    EXPECT_EQ(int(blob.size()), handedBackSize);
    ASSERT_EQ(kNavMeshSuccess, mesh->AddTile(blob.data(), int(blob.size()), 0, 1, &ref));
    // The salt wraps from 65535 to 1 and skips 0.
    EXPECT_EQ(1u, DecodePolyIdSalt(ref));

    // The references of earlier occupants name nothing.
    EXPECT_FALSE(mesh->IsValidPolyRef(stale));
    EXPECT_TRUE(mesh->IsValidPolyRef(ref | 1));
    // Clearing the low 16 bits drops the polygon index and leaves the reference of the tile
    // itself.
    EXPECT_EQ(nullptr, mesh->GetTileByRef(stale & ~NavMeshPolyRef(0xFFFF)));
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    // The status tells the cases apart: a stale salt and a polygon index past the tile's two
    // polygons both give 0x80000008, while the null reference gives 0x80000000.
    EXPECT_EQ(0x80000008u, mesh->GetTileAndPolyByRef(stale, &tile, &poly));
    EXPECT_EQ(0x80000008u, mesh->RemoveTile(stale & ~NavMeshPolyRef(0xFFFF), nullptr, nullptr));
    EXPECT_EQ(0x80000008u, mesh->GetTileAndPolyByRef(ref | 2, &tile, &poly));
    EXPECT_EQ(0x80000000u, mesh->GetTileAndPolyByRef(0, &tile, &poly));
    EXPECT_EQ(0u, mesh->GetPolyFlags(stale));
}

TEST(NavMeshTileSet, OneBlobUnderTwoSurfacesGivesTwoUnlinkedTiles)
{
    TestNavMesh mesh(MakeNavMeshParams(4.0f));
    std::vector<uint8_t> blob = WriteNavMeshTile(TwoQuadTile(true));
    NavMeshPolyRef a = 0, b = 0;
    ASSERT_EQ(kNavMeshSuccess, mesh->AddTile(blob.data(), int(blob.size()), 0, 1, &a));
    // One surface can hold one tile per grid position, so the repeat under surface 1 fails while
    // surface 2 may use the same position.
    EXPECT_EQ(0x80000000u, mesh->AddTile(blob.data(), int(blob.size()), 0, 1, nullptr));
    ASSERT_EQ(kNavMeshSuccess, mesh->AddTile(blob.data(), int(blob.size()), 0, 2, &b));
    EXPECT_NE(a, b);
    EXPECT_EQ(2, mesh->GetTileCount());
    EXPECT_EQ(a, mesh->GetTileRefAt(1, 0, 0));
    EXPECT_EQ(b, mesh->GetTileRefAt(2, 0, 0));
    // Each polygon links only to its own tile's neighbour.
    for (NavMeshPolyRef base : {a, b})
        for (NavMeshPolyRef p : {base, base | 1})
        {
            // The shared edge at x = 2 gives each polygon one link. The two tiles coincide in
            // space, so a link search that ignored the surface would show up here as a reference
            // into the other tile.
            int links = 0;
            for (const NavMeshLink* l = mesh->GetFirstLink(p); l; l = mesh->GetNextLink(l), ++links)
                EXPECT_EQ(DecodePolyIdTile(base), DecodePolyIdTile(l->ref));
            EXPECT_EQ(1, links);
        }
    // Removing one leaves the other whole.
    ASSERT_EQ(kNavMeshSuccess, mesh->RemoveTile(a, nullptr, nullptr));
    EXPECT_NE(nullptr, mesh->GetFirstLink(b));
    EXPECT_EQ(nullptr, mesh->GetTileAt(1, 0, 0));
}

// Counts polygons and batches separately, because a query delivers its results in several calls.
struct PolyCounter : PolyQuery
{
    int polys = 0;
    int calls = 0;
    void Process(const NavMeshTile*, const NavMeshPoly* const*, const NavMeshPolyRef*, int count) override
    {
        polys += count;
        ++calls;
    }
};

TEST(NavMeshTileSet, PolygonQueriesSeeTheSamePolygonsWithAndWithoutATree)
{
    NavBakeSettings settings;
    settings.cellSize = 0.5f;
    settings.tileSize = 4.0f;
    for (bool tree : {false, true})
    {
        settings.bvTree = tree;
        TestNavMesh mesh(MakeNavMeshParams(4.0f));
        const float centre[3] = {3.9f, 0, 1.0f};
        const float extents[3] = {0.3f, 1, 0.2f};
        // On a mesh without tiles the query succeeds and Process is not called at all, not even
        // with a count of 0.
        PolyCounter empty;
        EXPECT_EQ(kNavMeshSuccess, mesh->QueryPolygons(centre, extents, &empty));
        EXPECT_EQ(0, empty.calls);
        mesh.AddBaked(BakeNavMeshGrid({{0, 0, 8, 4, 0}}, {}, settings));
        PolyCounter counter;
        mesh->QueryPolygons(centre, extents, &counter);
        // x 3.6..4.2 touches cells 7 and 8 (two tiles), z 0.8..1.2 cells 1 and 2.
        EXPECT_EQ(4, counter.polys) << "tree " << tree;
        // Beyond the grid bounds nothing is visited, and batches hold 32.
        const float all[3] = {100, 1, 100};
        PolyCounter everything;
        mesh->QueryPolygons(centre, all, &everything);
        // The 8 by 4 area in cells of 0.5 gives 16 times 8, or 128 polygons, split into two tiles
        // of 64. At 32 to a batch that makes four calls.
        EXPECT_EQ(128, everything.polys);
        EXPECT_EQ(4, everything.calls);
    }
}

// Tile (0, 0) and tile (1, 0) meeting at x = 4: whether their border edges
// link depends on the gap between them and their height difference.
TEST(NavMeshTileSet, CrossTileLinksNeedTouchingEdgesWithinAClimbOfCellSize)
{
    struct Case
    {
        const char* name;
        float gap;
        float step;
        bool linked;
    };
    const Case cases[] = {
        {"touching", 0.0f, 0.0f, true},
        {"a 0.005 gap", 0.005f, 0.0f, true},
        {"a 0.02 gap in x", 0.02f, 0.0f, false},
        {"a step below cellSize", 0.0f, 0.4f, true},
        {"a step above cellSize", 0.0f, 0.6f, false},
    };
    for (const Case& c : cases)
    {
        TestNavMesh mesh(MakeNavMeshParams(4.0f, 0.5f));
        NavMeshPolyRef a = 0, b = 0;
        ASSERT_EQ(kNavMeshSuccess, mesh.Add(WriteNavMeshTile(MakeQuadTile(0, 0, 4, 0, 0, 4, 4, 0)), 1, &a));
        // The gap moves the second quad inside its tile, while the tile keeps its grid position,
        // so the mesh still looks at it as a neighbour.
        ASSERT_EQ(kNavMeshSuccess,
                  mesh.Add(WriteNavMeshTile(MakeQuadTile(1, 0, 4, 4 + c.gap, 0, 8, 4, c.step)), 1, &b));
        int ab = 0, ba = 0;
        for (const NavMeshLink* l = mesh->GetFirstLink(a); l; l = mesh->GetNextLink(l))
        {
            // Edge 2 is the quad's high x edge and side 0 faces the tile beyond it. The range 0 to
            // 255 means that the neighbour covers the whole edge.
            EXPECT_EQ(b, l->ref);
            EXPECT_EQ(0, l->side);
            EXPECT_EQ(2, l->edge);
            EXPECT_EQ(0, l->bmin);
            EXPECT_EQ(255, l->bmax);
            ++ab;
        }
        for (const NavMeshLink* l = mesh->GetFirstLink(b); l; l = mesh->GetNextLink(l))
        {
            EXPECT_EQ(a, l->ref);
            // The link back carries the opposite side, 0 + 4.
            EXPECT_EQ(4, l->side);
            ++ba;
        }
        EXPECT_EQ(c.linked ? 1 : 0, ab) << c.name;
        EXPECT_EQ(c.linked ? 1 : 0, ba) << c.name;
        // Removing the neighbour takes the links on both sides with it.
        ASSERT_EQ(kNavMeshSuccess, mesh->RemoveTile(b, nullptr, nullptr));
        EXPECT_EQ(nullptr, mesh->GetFirstLink(a)) << c.name;
    }
}

// A detail vertex on a border edge splits its polyline, so that a step in
// the middle of the edge decides the link; one at t below 1e-4 is ignored.
TEST(NavMeshTileSet, EdgeDetailPolylineKeepsInteriorPointsOnly)
{
    NavTileSource s = MakeQuadTile(0, 0, 4, 0, 0, 4, 4, 0);
    // Edge 2 runs from z 4 to z 0. The first point, at z 2 and height 0.3, lies halfway along it
    // and is kept. The second, at z 0.0002, is 0.0002 / 4 = 0.00005 of the length from the far
    // end, under the 1e-4 limit, and is dropped as a copy of the corner.
    s.polys[0].detailVerts = {4, 0.3f, 2, 4, 0, 0.0002f};
    TestNavMesh mesh(MakeNavMeshParams(4.0f));
    ASSERT_EQ(kNavMeshSuccess, mesh.Add(WriteNavMeshTile(s)));
    const NavMeshTile* tile = mesh->GetTileAt(1, 0, 0);
    float points[16 * 3];
    const int n = NavMesh::GetEdgeDetailPolyline(tile, &tile->polys[0], 2, points, 16);
    // Start corner, the raised midpoint and end corner, in the direction of the edge.
    ASSERT_EQ(3, n);
    EXPECT_FLOAT_EQ(4.0f, points[0 * 3 + 2]);
    EXPECT_FLOAT_EQ(2.0f, points[1 * 3 + 2]);
    EXPECT_FLOAT_EQ(0.3f, points[1 * 3 + 1]);
    EXPECT_FLOAT_EQ(0.0f, points[2 * 3 + 2]);
}

// The neighbour covers z 0.635 to 1.9075 of an edge running from z 2.55 to
// 0: the portal covers 64/255 to 191/255 of it.
TEST(NavMeshTileSet, PartialPortalsKeepTheirRangeInBytes)
{
    // At this length one step of the byte range is 0.01 units. The portal starts at (2.55 -
    // 1.9075) / 0.01 = 64.25 and ends at (2.55 - 0.635) / 0.01 = 191.5; the fractions are cut off,
    // giving 64 and 191.
    const float t = 2.55f;
    TestNavMesh mesh(MakeNavMeshParams(t, 0.5f));
    NavMeshPolyRef a = 0, b = 0;
    ASSERT_EQ(kNavMeshSuccess, mesh.Add(WriteNavMeshTile(MakeQuadTile(0, 0, t, 0, 0, t, t, 0)), 1, &a));
    ASSERT_EQ(kNavMeshSuccess, mesh.Add(WriteNavMeshTile(MakeQuadTile(1, 0, t, t, 0.635f, 2 * t, 1.9075f, 0)), 1, &b));
    const NavMeshLink* link = mesh->GetFirstLink(a);
    ASSERT_NE(nullptr, link);
    EXPECT_EQ(b, link->ref);
    EXPECT_EQ(64, link->bmin);
    EXPECT_EQ(191, link->bmax);
    const NavMeshLink* back = mesh->GetFirstLink(b);
    ASSERT_NE(nullptr, back);
    // Seen from the smaller polygon, the long edge covers its own edge completely, so the range
    // differs between the two directions.
    EXPECT_EQ(0, back->bmin);
    EXPECT_EQ(255, back->bmax);
}

// A one-poly tile at (x, 0) of size 4 covering its whole cell.
std::vector<uint8_t> FullTile(int x, float height = 0)
{
    return WriteNavMeshTile(MakeQuadTile(x, 0, 4, x * 4.0f, 0, x * 4.0f + 4, 4, height));
}

// Both end points lie at height 0, as the zeroed parameters leave it.
OffMeshConnectionParams Connection(float x0, float z0, float x1, float z1, bool bidirectional)
{
    OffMeshConnectionParams p = {};
    p.pos0[0] = x0;
    p.pos0[2] = z0;
    p.pos1[0] = x1;
    p.pos1[2] = z1;
    p.radius = 0.5f;
    // A negative value means no override, so the cost comes from the area.
    p.costOverride = -1;
    p.direction = bidirectional ? 1 : 0;
    p.area = 2;
    p.flags = 1u << 2;
    return p;
}

int CountLinksTo(NavMesh& mesh, NavMeshPolyRef owner, NavMeshPolyRef target)
{
    int n = 0;
    for (const NavMeshLink* l = mesh.GetFirstLink(owner); l; l = mesh.GetNextLink(l))
        n += l->ref == target;
    return n;
}

TEST(NavMeshOffMesh, ConnectionsNeedATileAndAttachWithinTheAgentRadius)
{
    TestNavMesh mesh(MakeNavMeshParams(4.0f, 0.5f, 0.5f, 0.4f));
    const uint32_t counter = mesh->GetOffMeshChangeCounter();
    // With no tile to attach to, the connection is refused with a null reference and the change
    // counter does not move.
    EXPECT_EQ(0u, mesh->AddOffMeshConnection(Connection(1, 1, 9, 1, true)));
    EXPECT_EQ(counter, mesh->GetOffMeshChangeCounter());

    NavMeshPolyRef tile0 = 0;
    ASSERT_EQ(kNavMeshSuccess, mesh.Add(FullTile(0), 1, &tile0));
    // End point 1 lies 0.6 beyond tile 1's future polygon edge at x = 8.
    const NavMeshPolyRef c = mesh->AddOffMeshConnection(Connection(1, 1, 8.6f, 1, true));
    // One attached end is enough. End point 0 lies in tile 0, while end point 1 stays open with
    // ref1 at 0 until a polygon comes within reach.
    ASSERT_NE(0u, c);
    EXPECT_EQ(counter + 1, mesh->GetOffMeshChangeCounter());
    EXPECT_EQ(kPolyTypeOffMeshConnection, DecodePolyIdType(c));
    const OffMeshConnection* con = mesh->GetOffMeshConnection(c);
    ASSERT_NE(nullptr, con);
    EXPECT_EQ(tile0, con->ref0);
    EXPECT_EQ(0u, con->ref1);
    EXPECT_EQ(1, CountLinksTo(mesh.Mesh(), tile0, c));

    NavMeshPolyRef tile1 = 0;
    ASSERT_EQ(kNavMeshSuccess, mesh.Add(FullTile(1), 1, &tile1));
    // Tile 1 ends at x = 8, 0.6 short of the end point, so adding it does not attach the
    // connection.
    EXPECT_EQ(0u, mesh->GetOffMeshConnection(c)->ref1);
    // A tile that brings a polygon within reach attaches it.
    NavMeshPolyRef tile2 = 0;
    ASSERT_EQ(kNavMeshSuccess, mesh.Add(FullTile(2), 1, &tile2));
    con = mesh->GetOffMeshConnection(c);
    EXPECT_EQ(tile2, con->ref1);
    // 8.6 lies inside tile 2, which covers x 8 to 12, so snapping leaves the point where it is.
    EXPECT_FLOAT_EQ(8.6f, con->snapped1[0]);
    EXPECT_EQ(1, CountLinksTo(mesh.Mesh(), tile2, c));
    EXPECT_EQ(1, CountLinksTo(mesh.Mesh(), c, tile2));
}

TEST(NavMeshOffMesh, OneWayConnectionsAreLeftOnlyAtTheirEndAndReattachWithTheirTile)
{
    TestNavMesh mesh(MakeNavMeshParams(4.0f));
    NavMeshPolyRef tile0 = 0, tile1 = 0;
    // Kept in a variable because the mesh uses these bytes directly and the tile is added a second
    // time further down.
    std::vector<uint8_t> second = FullTile(1);
    ASSERT_EQ(kNavMeshSuccess, mesh.Add(FullTile(0), 1, &tile0));
    ASSERT_EQ(kNavMeshSuccess, mesh->AddTile(second.data(), int(second.size()), 0, 1, &tile1));
    const NavMeshPolyRef c = mesh->AddOffMeshConnection(Connection(1, 1, 6, 1, false));
    ASSERT_NE(0u, c);
    // The links run one way, tile0 to c to tile1. A link from tile1 back to c would let a path
    // enter at the far end.
    EXPECT_EQ(1, CountLinksTo(mesh.Mesh(), tile0, c));
    EXPECT_EQ(0, CountLinksTo(mesh.Mesh(), tile1, c));
    EXPECT_EQ(1, CountLinksTo(mesh.Mesh(), c, tile1));
    float start[3], end[3];
    // The end points are ordered by the polygon the path comes from, here from x = 1 to x = 6.
    ASSERT_EQ(kNavMeshSuccess, mesh->GetOffMeshConnectionEndPoints(tile0, c, start, end));
    EXPECT_EQ(1.0f, start[0]);
    EXPECT_EQ(6.0f, end[0]);
    // A reference that is neither end of the connection gives no direction, so the call fails.
    EXPECT_EQ(kNavMeshFailure, mesh->GetOffMeshConnectionEndPoints(tile1 | 5, c, start, end));

    ASSERT_EQ(kNavMeshSuccess, mesh->RemoveTile(tile1, nullptr, nullptr));
    // Removing a tile detaches that end and leaves the connection and its other end alive.
    EXPECT_EQ(0u, mesh->GetOffMeshConnection(c)->ref1);
    EXPECT_EQ(0, CountLinksTo(mesh.Mesh(), c, tile1));
    EXPECT_EQ(tile0, mesh->GetOffMeshConnection(c)->ref0);
    ASSERT_EQ(kNavMeshSuccess, mesh->AddTile(second.data(), int(second.size()), 0, 1, &tile1));
    // The tile's return gave it a new salt, and tile1 was overwritten by the add, so this compares
    // with the new reference.
    EXPECT_EQ(tile1, mesh->GetOffMeshConnection(c)->ref1);
    EXPECT_EQ(1, CountLinksTo(mesh.Mesh(), c, tile1));

    // Removing the connection takes the polygon's link with it.
    ASSERT_EQ(kNavMeshSuccess, mesh->RemoveOffMeshConnection(c));
    EXPECT_EQ(0, CountLinksTo(mesh.Mesh(), tile0, c));
    EXPECT_EQ(nullptr, mesh->GetOffMeshConnection(c));
    // The reference died with the first removal, so a second one is refused.
    EXPECT_EQ(0x80000008u, mesh->RemoveOffMeshConnection(c));
}

TEST(NavMeshOffMesh, CostFlagsAndSaltsOfConnections)
{
    TestNavMesh mesh(MakeNavMeshParams(4.0f));
    ASSERT_EQ(kNavMeshSuccess, mesh.Add(FullTile(0)));
    NavMeshPolyRef c = mesh->AddOffMeshConnection(Connection(1, 1, 3, 3, true));
    const uint32_t counter = mesh->GetOffMeshChangeCounter();
    EXPECT_EQ(kNavMeshSuccess, mesh->SetOffMeshConnectionCostOverride(c, -0.5f));
    // A negative override is stored as exactly -1, whatever its size.
    EXPECT_EQ(-1.0f, mesh->GetOffMeshConnection(c)->costOverride);
    EXPECT_EQ(kNavMeshSuccess, mesh->SetOffMeshConnectionCostOverride(c, 7.0f));
    float costs[32];
    for (float& v : costs)
        v = 2.0f;
    // The override wins over the area's cost, which is 2 for each area in this table.
    EXPECT_EQ(7.0f, mesh->GetCost(costs, c));
    EXPECT_EQ(kNavMeshSuccess, mesh->SetOffMeshConnectionFlags(c, 0));
    EXPECT_EQ(0u, mesh->GetPolyFlags(c));
    EXPECT_EQ(2u, mesh->GetPolyArea(c));
    // Two cost changes and one flag change, each of which counts once.
    EXPECT_EQ(counter + 3, mesh->GetOffMeshChangeCounter());
    // Flags of 0 do not unlink the connection; its links stay in place.
    EXPECT_NE(nullptr, mesh->GetFirstLink(c));

    // 65535 removals in one slot bring the salt back to 1; earlier
    // references stay invalid.
    const NavMeshPolyRef original = c;
    // The salt starts at 1. After 65534 rounds it is 65535, and the last round wraps it to 1, past
    // 0.
    for (int i = 0; i < 65535; ++i)
    {
        ASSERT_EQ(kNavMeshSuccess, mesh->RemoveOffMeshConnection(c));
        c = mesh->AddOffMeshConnection(Connection(1, 1, 3, 3, true));
        ASSERT_NE(0u, c);
    }
    EXPECT_EQ(1u, DecodePolyIdSalt(c));
    EXPECT_EQ(DecodePolyIdPoly(original), DecodePolyIdPoly(c));
    EXPECT_EQ(original, c); // the same slot and salt again, as wrapping gives
    uint32_t user = 5;
    // The slot is unchanged but the top 16 bits are one higher, so the reference matches no
    // connection.
    EXPECT_EQ(0x80000008u, mesh->GetOffMeshConnectionUserId(c + (NavMeshPolyRef(1) << 48), &user));
    // An area past the 32 costs is refused.
    OffMeshConnectionParams bad = Connection(1, 1, 3, 3, true);
    bad.area = 40;
    EXPECT_EQ(0u, mesh->AddOffMeshConnection(bad));
}

// The default allocator is the core's labelled one; an installed set is
// called for every allocation and reset restores the default.
int gCountedAllocations = 0;
// Forwards to malloc, so blocks from here have to be released by CountingFree and not by the
// default allocator.
void* CountingAlloc(size_t size)
{
    ++gCountedAllocations;
    return std::malloc(size);
}
void* CountingRealloc(void* p, size_t size)
{
    ++gCountedAllocations;
    return std::realloc(p, size);
}
void CountingFree(void* p)
{
    std::free(p);
}
// Stands for exhausted memory, so that the error paths run without using any up.
void* FailingAlloc(size_t)
{
    return nullptr;
}
void* FailingRealloc(void*, size_t)
{
    return nullptr;
}

TEST(NavMeshAllocator, InstalledFunctionsServeTheMeshAndFailuresAreReported)
{
    gCountedAllocations = 0;
    // The setter takes two pairs of allocate and free functions and then one reallocate function.
    NavMeshSetAllocator(CountingAlloc, CountingFree, CountingAlloc, CountingFree, CountingRealloc);
    {
        // The inner scope destroys the mesh while the counting functions are still installed, so
        // its blocks go back through the matching free.
        TestNavMesh mesh(MakeNavMeshParams(4.0f));
        EXPECT_EQ(kNavMeshSuccess, mesh.Add(FullTile(0)));
    }
    // A lower bound, so the test does not depend on the exact number of allocations.
    EXPECT_GE(gCountedAllocations, 4);
    NavMeshSetAllocator(nullptr, nullptr, nullptr, nullptr, nullptr);

    // Created and initialised under the default allocator, so that the failure below hits AddTile
    // alone.
    NavMesh* mesh = CreateNavMesh();
    ASSERT_NE(nullptr, mesh);
    ASSERT_EQ(kNavMeshSuccess, mesh->Init(MakeNavMeshParams(4.0f)));
    std::vector<uint8_t> blob = FullTile(0);
    NavMeshSetAllocator(FailingAlloc, nullptr, FailingAlloc, nullptr, FailingRealloc);
    // Running out of memory has its own status, and the tile count shows that no half-added tile
    // remains.
    EXPECT_EQ(0x80000004u, mesh->AddTile(blob.data(), int(blob.size()), 0, 1, nullptr));
    EXPECT_EQ(0, mesh->GetTileCount());
    // Creating a mesh reports the same failure as null, since it has no status to return.
    EXPECT_EQ(nullptr, CreateNavMesh());
    // The default has to be back before the mesh is used or destroyed, because its memory came
    // from there and the setting is global to the tests that follow.
    NavMeshSetAllocator(nullptr, nullptr, nullptr, nullptr, nullptr);
    // The same call now succeeds, so the failed attempt did not leave the grid position occupied.
    EXPECT_EQ(kNavMeshSuccess, mesh->AddTile(blob.data(), int(blob.size()), 0, 1, nullptr));
    DestroyNavMesh(mesh);
}
} // namespace
