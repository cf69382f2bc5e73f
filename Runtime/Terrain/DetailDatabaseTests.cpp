/*
 * Tests the detail layers, their stored form, the texture atlas, the patch meshes and the
 * per-camera caches built on them. The first fixture makes small terrains whose grids and
 * prototypes are set through the public setters, after which tests write counts and read them back
 * through the layer calls or straight from the patches. Tests of stored data write a TerrainData
 * to bytes, damage the record or its bytes, and read it into a fresh object. A second fixture
 * installs a terrain manager, so that change notifications travel from the data through a Terrain
 * to each camera's renderer. Expected numbers are small enough to work out by hand from the grid
 * size.
 */
#include "Runtime/Terrain/DetailDatabase.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Rendering/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/ITerrainManager.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/TerrainForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace DetailDatabaseTestsNs
{
// Tests take terrains and textures from the base fixture and hold them by reference. The defaults
// give 32 / 16 = 2 patches on each axis, so patch (x, y) is element x + y * 2 of the patch list.
class DetailDatabaseTest : public TerrainTest
{
protected:
    // A 32 x 32 grid of 4 patches of 16 cells with n billboard prototypes.
    TerrainData& Grass(int prototypes = 1, int resolution = 32, int perPatch = 16)
    {
        // The terrain is 32 units wide, so with the default resolution one detail cell covers one
        // unit.
        TerrainData& data = Data(33, Vector3f(32, 10, 32));
        DetailDatabase& db = data.GetDetailDatabase();
        db.SetDetailResolution(resolution, perPatch);
        std::vector<DetailPrototype> list;
        // Zero prototypes is a valid request and leaves the list empty. The stored patch size test
        // uses it to get records without any texture reference.
        list.resize(size_t(prototypes));
        for (DetailPrototype& p : list)
        {
            p.prototypeTexture = &Solid(4, 4, ColorRGBA32(0, 200, 0, 255));
            p.renderMode = kDetailRenderBillboard;
        }
        // The list goes in through the setter, so the prototype meshes can be read straight after
        // this returns.
        db.SetDetailPrototypes(list);
        return data;
    }
    std::vector<int> Layer(DetailDatabase& db, int x, int y, int w, int h, int layer)
    {
        // Filled with zeros first, so a cell that GetLayer leaves alone reads as no objects. The
        // result is row by row: cell (x + i, y + j) is at i + j * w.
        std::vector<int> map(size_t(w) * size_t(h), 0);
        db.GetLayer(x, y, w, h, layer, map.data());
        return map;
    }
};

TEST_F(DetailDatabaseTest, CountsAreClampedToBytesAndAnAllZeroWriteRemovesTheLayer)
{
    DetailDatabase& db = Grass(2).GetDetailDatabase();
    // Row by row from (3, 4): -5 becomes 0 and 300 becomes 255 in the first row, while 7 and 0
    // pass unchanged in the second.
    const int values[4] = {-5, 300, 7, 0};
    db.SetLayers(3, 4, 2, 2, 1, values);
    EXPECT_EQ(Layer(db, 3, 4, 2, 2, 1), (std::vector<int>{0, 255, 7, 0}));
    // Layer 1 takes the first slot because layerIndices lists only the prototypes the patch uses.
    // A slot's position is therefore not its prototype number, and one slot means one block of 16
    // * 16 = 256 counts.
    ASSERT_EQ(db.GetPatches()[0].layerIndices, (std::vector<uint8_t>{1}));
    EXPECT_EQ(db.GetPatches()[0].numberOfObjects.size(), 256u);

    // Zeros over part of the patch keep the layer while a count remains.
    const int zero[2] = {0, 0};
    // Clears the row that held 0 and 255. The 7 at (3, 5) is still there, so the block must stay.
    db.SetLayers(3, 4, 2, 1, 1, zero);
    EXPECT_EQ(db.GetPatches()[0].layerIndices.size(), 1u);
    // The last count gone: the layer and its block go.
    db.SetLayers(3, 5, 2, 1, 1, zero);
    EXPECT_TRUE(db.GetPatches()[0].layerIndices.empty());
    EXPECT_TRUE(db.GetPatches()[0].numberOfObjects.empty());
    EXPECT_TRUE(db.IsPatchEmpty(0, 0));
    EXPECT_FALSE(db.IsPatchDirty(0, 0)) << "dirty flags live only during the notification";

    LogCapture log;
    // With two prototypes the valid layers are 0 and 1, so 2 is the first index that must be
    // refused with a message.
    db.SetLayers(0, 0, 1, 1, 2, values);
    EXPECT_TRUE(log.Contains("Detail index out of bounds in DetailDatabase.SetLayers"));
}

TEST_F(DetailDatabaseTest, RectanglesPastEitherEdgeTouchOnlyCellsInsideTheGrid)
{
    DetailDatabase& db = Grass(1).GetDetailDatabase();
    struct Case
    {
        int x, y, w, h;
        int inside; // cells of the rectangle that lie in the grid
    };
    // The inside count is the product of the overlaps on each axis. For the second case x runs 30
    // to 35 and keeps 30 and 31, y runs 29 to 33 and keeps 29 to 31, giving 2 * 3. The third case
    // also crosses the border between two patches.
    const Case cases[] = {
        {-3, -2, 5, 4, 2 * 2}, // before the near corner
        {30, 29, 6, 5, 2 * 3}, // past the far corner
        {-1, 10, 34, 1, 32},   // across the whole row
        {32, 0, 3, 3, 0},      // starts at the far edge
        {40, 40, 2, 2, 0},     // wholly outside
        {5, 5, 0, 3, 0},       // no width
    };
    for (const Case& c : cases)
    {
        db.SetDetailResolution(32, 16);
        // A sentinel around the map catches writes and reads outside it.
        std::vector<int> map(size_t(c.w) * size_t(c.h) + 2, 9);
        db.SetLayers(c.x, c.y, c.w, c.h, 0, map.data() + 1);
        // The two ends stay -1 as guards while the cells between start at 0, so a cell that is
        // never written cannot be mistaken for the 9 being counted. With zero width the vector
        // holds just the guards and both the fill and the loop do nothing.
        std::vector<int> back(map.size(), -1);
        std::fill(back.begin() + 1, back.end() - 1, 0);
        db.GetLayer(c.x, c.y, c.w, c.h, 0, back.data() + 1);
        int nonzero = 0;
        for (size_t i = 1; i + 1 < back.size(); ++i)
            nonzero += back[i] == 9 ? 1 : 0;
        // A 9 appears only where a cell went through both the write and the read, so this one
        // count checks the clipping of both calls.
        EXPECT_EQ(nonzero, c.inside) << c.x << "," << c.y;
        EXPECT_EQ(back.front(), -1);
        EXPECT_EQ(back.back(), -1);
        // The output list may be null when only the number of layers is wanted. A rectangle that
        // misses the grid supports none.
        EXPECT_EQ(db.GetSupportedLayers(c.x, c.y, c.w, c.h, nullptr), c.inside > 0 ? 1 : 0) << c.x << "," << c.y;
    }
}

TEST_F(DetailDatabaseTest, DetailResolutionTable)
{
    DetailDatabase& db = Data().GetDetailDatabase();
    struct Case
    {
        int resolution, perPatch, patches, samples;
    };
    // The patch count comes from the requested cells per patch, before that value is brought into
    // range: 1000 / 7 = 142 although 7 becomes 8, and 1024 / 2000 = 0 although 2000 becomes 1000.
    // The resulting resolution can thus differ from the request: 142 * 8 = 1136. In the third case
    // 100000 / 8 = 12500 is cut to the limit of 10000.
    const Case cases[] = {
        {1024, 16, 64, 16}, {1024, 2000, 0, 1000}, {100000, 8, 10000, 8}, {1000, 7, 142, 8}, {-50, 8, 0, 8},
    };
    for (const Case& c : cases)
    {
        db.SetDetailResolution(c.resolution, c.perPatch);
        EXPECT_EQ(db.GetPatchCount(), c.patches) << c.resolution << "/" << c.perPatch;
        EXPECT_EQ(db.GetPatchSamples(), c.samples) << c.resolution << "/" << c.perPatch;
    }
    // A fine grid holds nothing until written.
    db.SetDetailResolution(100000, 8);
    // This grid has 100 million patches. The answer for the last one has to come without a patch
    // list, since patches are made on the first write.
    EXPECT_TRUE(db.IsPatchEmpty(9999, 9999));
    // No cells per patch would divide by zero: refused, nothing changes.
    db.SetDetailResolution(64, 16);
    LogCapture log;
    db.SetDetailResolution(64, 0);
    db.SetDetailResolution(64, -4);
    EXPECT_EQ(db.GetPatchCount(), 4);
    EXPECT_EQ(db.GetPatchSamples(), 16);
    // One message for each of the two refused calls.
    EXPECT_EQ(log.Count(), 2u);
}

TEST_F(DetailDatabaseTest, ShorterPrototypeListsAndStoredIndicesLeaveNoStaleLayers)
{
    TerrainData& data = Grass(3);
    DetailDatabase& db = data.GetDetailDatabase();
    // The loop puts this count into three neighbouring cells of patch 0, one layer each, so the
    // patch ends up with three blocks of 256 counts.
    const int one[1] = {4};
    for (int layer = 0; layer < 3; ++layer)
        db.SetLayers(layer, 0, 1, 1, layer, one);
    ASSERT_EQ(db.GetPatches()[0].layerIndices.size(), 3u);
    std::vector<DetailPrototype> shorter(db.GetDetailPrototypes().begin(), db.GetDetailPrototypes().begin() + 1);
    db.SetDetailPrototypes(shorter);
    // The blocks of layers 1 and 2 go together with their indices. Indices and counts must shrink
    // in step, or the remaining counts would belong to the wrong layer.
    EXPECT_EQ(db.GetPatches()[0].layerIndices, (std::vector<uint8_t>{0}));
    EXPECT_EQ(db.GetPatches()[0].numberOfObjects.size(), 256u);

    // Stored indices past the list: removed at the consistency check, one
    // message per index, ascending.
    DetailPatch& patch = db.GetPatches()[1];
    // Written past the setters to imitate a bad record. The block count agrees with the four
    // indices, so only the index range is at fault, and the repeated 7 checks that a duplicate is
    // reported once.
    patch.layerIndices = {7, 0, 5, 7};
    patch.numberOfObjects.assign(4 * 256, 1);
    LogCapture log;
    db.ValidateLayers();
    EXPECT_EQ(patch.layerIndices, (std::vector<uint8_t>{0}));
    EXPECT_EQ(patch.numberOfObjects.size(), 256u);
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_NE(log.Entries()[0].text.find("invalid detail layer 5"), std::string::npos);
    EXPECT_NE(log.Entries()[1].text.find("invalid detail layer 7"), std::string::npos);
}

TEST_F(DetailDatabaseTest, StoredPatchesThatDisagreeWithTheGridEmptyTheDatabase)
{
    TerrainData& data = Grass(1);
    const int one[1] = {3};
    data.GetDetailDatabase().SetLayers(0, 0, 1, 1, 0, one);
    const std::vector<uint8_t> good = WriteObjectBytes(data);
    {
        // The undamaged record comes first. It shows that the refusals below are due to the faults
        // and not to the round trip itself.
        TerrainData& back = *Make<TerrainData>();
        ReadObjectBytes(good, back);
        EXPECT_EQ(back.GetDetailDatabase().GetPatchCount(), 2);
        EXPECT_EQ(back.GetDetailDatabase().GetPatches().size(), 4u);
    }
    // Each fault made in the writer's own record, then read back.
    const std::function<void(DetailDatabase&)> faults[] = {
        [](DetailDatabase& db) { db.GetPatches()[0].numberOfObjects.pop_back(); },
        [](DetailDatabase& db) { db.GetPatches()[2].layerIndices.push_back(0); },
    };
    // The first fault leaves 255 counts where one layer needs 256. The second names a layer in a
    // patch that has no counts at all. Each run builds a new terrain, so the faults do not add up.
    for (const auto& fault : faults)
    {
        TerrainData& bad = Grass(1);
        bad.GetDetailDatabase().SetLayers(0, 0, 1, 1, 0, one);
        fault(bad.GetDetailDatabase());
        const std::vector<uint8_t> bytes = WriteObjectBytes(bad);
        TerrainData& back = *Make<TerrainData>();
        LogCapture log;
        ReadObjectBytes(bytes, back);
        // One bad patch empties the whole grid. The three sound patches are not kept.
        EXPECT_EQ(back.GetDetailDatabase().GetPatchCount(), 0);
        EXPECT_TRUE(back.GetDetailDatabase().GetPatches().empty());
        EXPECT_TRUE(log.Contains("detail patches do not match"));
    }
}

// A stored patch size past the setter's bound would make a small write
// allocate its square of cells: 31,623 cells a side is a gigabyte a layer.
TEST_F(DetailDatabaseTest, StoredPatchSizesPastTheSettersBoundAreRefused)
{
    // One patch with no layers: valid for any size. The two records differ
    // in the stored size alone, which tells where it is.
    const std::vector<uint8_t> eight = WriteObjectBytes(Grass(0, 8, 8));
    // Both requests give one patch, 8 / 8 and 16 / 16, so the patch counts agree and only the
    // cells per patch differ.
    const std::vector<uint8_t> sixteen = WriteObjectBytes(Grass(0, 16, 16));
    ASSERT_EQ(eight.size(), sixteen.size());
    size_t at = 0, differing = 0;
    for (size_t i = 0; i < eight.size(); ++i)
        if (eight[i] != sixteen[i])
        {
            at = differing == 0 ? i : at;
            ++differing;
        }
    // Since 8 and 16 differ only in their low byte, the differing position is also where the
    // four-byte value starts. That is what lets the memcpy below replace the whole value.
    ASSERT_EQ(differing, 1u) << "the stored patch size is one little-endian int below 256";
    struct Case
    {
        int32_t samples;
        bool kept;
    };
    // 1000 is the largest size the setter allows and 1001 the first one past it. The square of
    // 65535 is above what a signed 32-bit int holds, so the check must not depend on that product.
    const Case cases[] = {{1000, true}, {1001, false}, {31623, false}, {65535, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.samples);
        std::vector<uint8_t> bytes = eight;
        std::memcpy(&bytes[at], &c.samples, 4);
        TerrainData& back = *Make<TerrainData>();
        LogCapture log;
        ReadObjectBytes(bytes, back);
        DetailDatabase& db = back.GetDetailDatabase();
        EXPECT_EQ(db.GetPatchCount(), c.kept ? 1 : 0);
        // A refused record goes back to the default of 8 cells per patch, not to the stored
        // number.
        EXPECT_EQ(db.GetPatchSamples(), c.kept ? c.samples : 8);
        EXPECT_EQ(log.Contains("detail patches do not match"), !c.kept);
        if (c.kept)
            continue;
        // Checks what follows a refusal: with a valid prototype in place, only the zero patch
        // count can stop the write from making cells.
        std::vector<DetailPrototype> prototypes(1);
        prototypes[0].prototypeTexture = &Solid(4, 4, ColorRGBA32(0, 200, 0, 255));
        db.SetDetailPrototypes(prototypes);
        const std::vector<int> counts(16, 5);
        db.SetLayers(0, 0, 4, 4, 0, counts.data());
        size_t cells = 0;
        for (const DetailPatch& patch : db.GetPatches())
            cells += patch.numberOfObjects.size();
        EXPECT_EQ(cells, 0u);
        EXPECT_TRUE(log.Contains("Terrain has zero detail resolution"));
    }
}

TEST_F(DetailDatabaseTest, DitherMatrixRows)
{
    const int row0[8] = {0, 32, 8, 40, 2, 34, 10, 42};
    const int row1[8] = {48, 16, 56, 24, 50, 18, 58, 26};
    for (int x = 0; x < 8; ++x)
    {
        EXPECT_EQ(DetailDatabase::GetDitherValue(x, 0), row0[x] + 1);
        EXPECT_EQ(DetailDatabase::GetDitherValue(x, 1), row1[x] + 1);
        // The matrix repeats every 8 cells on both axes, so (x + 8, 9) gives the same value as (x,
        // 1).
        EXPECT_EQ(DetailDatabase::GetDitherValue(x + 8, 9), row1[x] + 1);
    }
}

// Joins the vertex data and the index buffer into one list, so a single comparison covers both.
std::vector<uint8_t> MeshBytes(const Mesh& mesh)
{
    std::vector<uint8_t> bytes(mesh.GetVertexDataPointer(), mesh.GetVertexDataPointer() + mesh.GetVertexDataSize());
    bytes.insert(bytes.end(), mesh.GetIndexBuffer().begin(), mesh.GetIndexBuffer().end());
    return bytes;
}

TEST_F(DetailDatabaseTest, APatchBuiltTwiceGivesIdenticalBytes)
{
    TerrainData& data = Grass(2);
    DetailDatabase& db = data.GetDetailDatabase();
    // A copy is changed and handed back through the setter, because the prototype meshes are made
    // from the list and must follow the new render mode.
    std::vector<DetailPrototype> list = db.GetDetailPrototypes();
    list[1].renderMode = kDetailRenderVertexLit;
    db.SetDetailPrototypes(list);
    std::vector<int> counts(16 * 16);
    // Counts run from 0 to 4. As 16 is not a multiple of 5, each row starts one step later, so the
    // patch has a mix of empty and filled cells in both directions.
    for (size_t i = 0; i < counts.size(); ++i)
        counts[i] = int(i % 5);
    // Cell x = 16 is the first of patch (1, 0). Patch (0, 0) stays empty and serves for the null
    // case further down.
    db.SetLayers(16, 0, 16, 16, 0, counts.data());
    db.SetLayers(16, 0, 16, 16, 1, counts.data());
    for (int mode : {int(kDetailRenderBillboard), int(kDetailRenderVertexLit)})
    {
        Mesh* a = db.CreatePatchMesh(1, 0, Vector3f(32, 10, 32), mode, 0.8f);
        // The database keeps its random generator between calls. Equal bytes show that the second
        // build does not depend on where the first one left it.
        Mesh* b = db.CreatePatchMesh(1, 0, Vector3f(32, 10, 32), mode, 0.8f);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        // Without this, two empty meshes would also compare as equal.
        EXPECT_GT(a->GetVertexCount(), 0u);
        EXPECT_EQ(MeshBytes(*a), MeshBytes(*b)) << mode;
        DestroySingleObject(a);
        DestroySingleObject(b);
    }
    // Nothing of the waving mode, an empty patch, density 0: no mesh.
    EXPECT_EQ(db.CreatePatchMesh(1, 0, Vector3f(32, 10, 32), kDetailRenderWavingMesh, 1), nullptr);
    EXPECT_EQ(db.CreatePatchMesh(0, 0, Vector3f(32, 10, 32), kDetailRenderBillboard, 1), nullptr);
    EXPECT_EQ(db.CreatePatchMesh(1, 0, Vector3f(32, 10, 32), kDetailRenderBillboard, 0), nullptr);
}

TEST_F(DetailDatabaseTest, AFullPatchIsCappedAt65000Vertices)
{
    TerrainData& data = Grass(2);
    DetailDatabase& db = data.GetDetailDatabase();
    // Two layers of 256 cells with 255 objects each ask for 130,560 quads, or 522,240 vertices,
    // about eight times the limit.
    const std::vector<int> full(16 * 16, 255);
    db.SetLayers(0, 0, 16, 16, 0, full.data());
    db.SetLayers(0, 0, 16, 16, 1, full.data());
    int vertices = 0, indices = 0;
    LogCapture log;
    db.ComputeVertexAndIndexCount(db.GetPatches()[0], kDetailRenderBillboard, 1.0f, vertices, indices);
    EXPECT_EQ(vertices, 65000);
    // 65000 / 4 = 16250 whole quads fit, with six indices each.
    EXPECT_EQ(indices, 16250 * 6);
    EXPECT_TRUE(log.Contains("exceeding the limit (65k)"));
    Mesh* mesh = db.CreatePatchMesh(0, 0, Vector3f(32, 10, 32), kDetailRenderBillboard, 1.0f);
    ASSERT_NE(mesh, nullptr);
    // The count is an upper bound for the build, so the mesh may come out a little smaller. The
    // lower limit still proves that the patch was filled and not dropped.
    EXPECT_LE(mesh->GetVertexCount(), 65000u);
    EXPECT_GT(mesh->GetVertexCount(), 60000u);
    // Every index names a vertex of the mesh.
    const uint16_t* index = mesh->GetSubMeshBuffer16(0);
    uint16_t largest = 0;
    for (uint32_t i = 0; i < mesh->GetSubMesh(0).indexCount; ++i)
        largest = std::max(largest, index[i]);
    EXPECT_LT(largest, mesh->GetVertexCount());
    DestroySingleObject(mesh);
}

TEST_F(DetailDatabaseTest, BillboardPrototypesOfAnotherVertexCountAreRefused)
{
    // A billboard prototype is its texture's quad; only a prefab mesh can
    // have other vertex counts, and without one the prototype fails quietly.
    TerrainData& data = Grass(1);
    DetailDatabase& db = data.GetDetailDatabase();
    EXPECT_EQ(db.GetPrototypeMeshes()[0].vertices.size(), 4u);
    std::vector<DetailPrototype> list = db.GetDetailPrototypes();
    // The texture is still set, but with this flag the mesh has to come from the prefab, and that
    // is null.
    list[0].usePrototypeMesh = 1; // no prefab: nothing to copy
    db.SetDetailPrototypes(list);
    EXPECT_TRUE(db.GetPrototypeMeshes()[0].vertices.empty());
}

TEST_F(DetailDatabaseTest, RendererCachesPatchesNearTheCameraAndCollectsThoseLeftBehind)
{
    // 10 patches of 100 on a 1000 x 1000 terrain, one count in every patch.
    TerrainData& data = Data(33, Vector3f(1000, 10, 1000));
    DetailDatabase& db = data.GetDetailDatabase();
    // 80 / 8 = 10 patches on each axis, so each covers 1000 / 10 = 100 units.
    db.SetDetailResolution(80, 8);
    DetailPrototype grass;
    grass.prototypeTexture = &Solid(4, 4, ColorRGBA32(0, 200, 0, 255));
    grass.renderMode = kDetailRenderVertexLit;
    db.SetDetailPrototypes({grass});
    std::vector<int> all(80 * 80, 8);
    db.SetLayers(0, 0, 80, 80, 0, all.data());

    DetailRenderView view;
    view.position = Vector3f(0, 5, 0);
    // Such a small scale brings even a position of 50000 to 0.5, inside the clip range. That
    // leaves distance as the test that decides which patches are visible.
    view.worldToClip.SetScale(Vector3f(1e-5f, 1e-5f, 1e-5f));
    for (bool collect : {true, false})
    {
        DetailRenderer renderer(data.GetInstanceID(), Vector3f(0, 0, 0));
        view.position = Vector3f(0, 5, 0);
        renderer.Render(view, 150, 0, 1, collect);
        const size_t near = renderer.GetCache(kDetailRenderVertexLit).size();
        // cx = cz = 0, range ceil(1.5) + 1 = 3: patches 0..3 on each axis.
        EXPECT_EQ(near, collect ? 16u : 100u);
        size_t visible = 0;
        for (const auto& [key, e] : renderer.GetCache(kDetailRenderVertexLit))
            visible += e.visible ? 1 : 0;
        // Patch (3, 3) begins 300 units away on both axes, about 424 from the camera, while the
        // limit is 150. It is cached but must not be visible.
        EXPECT_GT(visible, 0u);
        EXPECT_LT(visible, 16u) << "the distance test drops the far corner of the range";
        // At 100 units per patch this is column 500 of a grid that ends at 9, so the patches
        // cached before are far out of range. Without collection they stay until ClearCache.
        view.position = Vector3f(50000, 5, 50000);
        renderer.Render(view, 150, 0, 1, collect);
        renderer.Render(view, 150, 0, 1, collect);
        EXPECT_EQ(renderer.GetCache(kDetailRenderVertexLit).size(), collect ? 1u : 100u) << collect;
        renderer.ClearCache();
        EXPECT_EQ(renderer.GetCache(kDetailRenderVertexLit).size(), 0u);
    }
    // A new grid (which sends no notification) starts the cache again: the
    // keys of the old grid would name other patches of the new one.
    DetailRenderer renderer(data.GetInstanceID(), Vector3f(0, 0, 0));
    view.position = Vector3f(0, 5, 0);
    renderer.Render(view, 150, 0, 1, false);
    EXPECT_EQ(renderer.GetCache(kDetailRenderVertexLit).size(), 100u);
    db.SetDetailResolution(40, 8);
    std::vector<int> some(40 * 40, 8);
    db.SetLayers(0, 0, 40, 40, 0, some.data());
    renderer.Render(view, 150, 0, 1, false);
    // 40 / 8 = 5 patches on each axis, so 25 entries mean that none of the earlier 100 survived.
    EXPECT_EQ(renderer.GetCache(kDetailRenderVertexLit).size(), 25u);
    // The row length is part of the key: 13 is patch (3, 1) with 10 patches a row but (3, 2) with
    // 5.
    for (const auto& [key, e] : renderer.GetCache(kDetailRenderVertexLit))
        EXPECT_EQ(key, e.x + e.y * 5);
}

// The atlas from the stored preload list (one texture per prototype) is
// packed on a loading thread and published by the main thread's refresh;
// the prototypes' atlas coordinates are those of a main-thread packing.
TEST_F(DetailDatabaseTest, TheLoadingThreadPacksTheAtlasFromAPreloadListOfOneTexturePerPrototype)
{
    TerrainData& reference = Grass(2);
    std::vector<DetailPrototype> list = reference.GetDetailDatabase().GetDetailPrototypes();
    // The second texture has another shape, so its place in the atlas differs from the first one's
    // and swapped rectangles would show up in the coordinates.
    list[1].prototypeTexture = &Solid(8, 4, ColorRGBA32(200, 0, 0, 255));
    reference.GetDetailDatabase().SetDetailPrototypes(list);
    const std::vector<DetailPrototypeMesh> packedHere = reference.GetDetailDatabase().GetPrototypeMeshes();

    struct Case
    {
        size_t preloaded;
        bool threaded;
    };
    // With two prototypes only a list of two can be packed ahead. With one or three textures the
    // loading thread makes no atlas, and the refresh has to do the packing itself.
    for (const Case c : {Case{2, true}, Case{1, false}, Case{3, false}})
    {
        TerrainData& data = Data();
        DetailDatabase& db = data.GetDetailDatabase();
        // Assigned past the setter, which would refresh at once. The database stays dirty, as the
        // preload step expects to find it.
        db.GetDetailPrototypes() = list;
        for (size_t i = 0; i < c.preloaded; ++i)
            db.GetPreloadTextureAtlasData().push_back(list[i % 2].prototypeTexture);
        std::thread loading([&db] { db.PreloadAtlasThreaded(); });
        // Joined before anything is read, so the database is never used from two threads at the
        // same time.
        loading.join();
        EXPECT_TRUE(db.ArePrototypesDirty());
        ASSERT_EQ(db.GetAtlasTexture() != nullptr, c.threaded) << c.preloaded;
        if (c.threaded)
        {
            EXPECT_EQ(db.GetAtlasTexture()->GetInstanceID(), 0) << "published by the main thread only";
        }
        db.RefreshPrototypes();
        EXPECT_FALSE(db.ArePrototypesDirty());
        ASSERT_NE(db.GetAtlasTexture(), nullptr);
        EXPECT_NE(db.GetAtlasTexture()->GetInstanceID(), 0);
        ASSERT_EQ(db.GetPrototypeMeshes().size(), packedHere.size());
        for (size_t i = 0; i < packedHere.size(); ++i)
            for (size_t v = 0; v < packedHere[i].uvs.size(); ++v)
            {
                // Compared exactly, without a tolerance: wherever the packing ran, it must give
                // the same rectangles.
                EXPECT_EQ(db.GetPrototypeMeshes()[i].uvs[v].x, packedHere[i].uvs[v].x) << c.preloaded << " " << i;
                EXPECT_EQ(db.GetPrototypeMeshes()[i].uvs[v].y, packedHere[i].uvs[v].y) << c.preloaded << " " << i;
            }
    }
}

// Stands in for the frame counter of the player. Nothing here advances it, so the terrain sees
// frame 0 throughout.
int gDetailTestFrame = 0;
int DetailTestFrame()
{
    return gDetailTestFrame;
}

// The detail renderer in a terrain's camera set, driven by the terrain's
// change notifications.
class DetailTerrainTest : public DetailDatabaseTest
{
protected:
    void SetUp() override
    {
        DetailDatabaseTest::SetUp();
        // Kept so that TearDown can put it back. The global pointer only borrows the test's
        // manager, which m_Manager owns.
        m_PreviousManager = GetITerrainManager();
        m_Manager = std::make_unique<TerrainManager>();
        SetITerrainManager(m_Manager.get());
        Terrain::SetFrameCountFunction(&DetailTestFrame);
        Terrain::InitializeClass();
    }
    void TearDown() override
    {
        // Objects are looked up by ID, so one that is already gone is skipped. This runs while the
        // test's manager is still installed, because terrains are among the objects destroyed.
        for (int id : m_GameObjectIDs)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        m_GameObjectIDs.clear();
        Terrain::SetFrameCountFunction(nullptr);
        // The global pointer must be switched back before the reset below, or it would point to a
        // freed manager.
        SetITerrainManager(m_PreviousManager);
        m_Manager.reset();
        DetailDatabaseTest::TearDown();
    }
    Terrain& MakeTerrain(TerrainData& data)
    {
        Quelt::GameObject& go = User("T");
        Terrain& terrain = *static_cast<Terrain*>(AddComponentByName(go, "Terrain", nullptr));
        // The terrain is given the data's instance ID, not a pointer. The returned reference is
        // good until TearDown destroys the game object.
        terrain.SetTerrainData(data.GetInstanceID());
        return terrain;
    }
    ITerrainManager* m_PreviousManager = nullptr;
    std::unique_ptr<TerrainManager> m_Manager;
};

TEST_F(DetailTerrainTest, AWriteDropsTheDirtyPatchesOfEveryCamerasCacheAndHeightsClearIt)
{
    // Vertex-lit: billboards take part only with a supported shader.
    TerrainData& data = Grass(1);
    DetailDatabase& db = data.GetDetailDatabase();
    std::vector<DetailPrototype> list = db.GetDetailPrototypes();
    list[0].renderMode = kDetailRenderVertexLit;
    db.SetDetailPrototypes(list);
    std::vector<int> all(32 * 32, 2);
    db.SetLayers(0, 0, 32, 32, 0, all.data());
    Terrain& terrain = MakeTerrain(data);
    DetailRenderView view;
    view.position = Vector3f(16, 5, 16);
    view.worldToClip.SetScale(Vector3f(1e-4f, 1e-4f, 1e-4f));
    std::vector<DetailRenderer*> renderers;
    // Two cameras, each with its own renderer and cache, to show that one write reaches both.
    for (int camera : {11, 12})
    {
        TerrainCameraRenderers* set = terrain.GetCameraRenderers(camera, ~0u, true);
        ASSERT_NE(set, nullptr);
        ASSERT_NE(set->detailRenderer, nullptr);
        set->detailRenderer->Render(view, 100, 0, 1, true);
        // All 2 * 2 patches lie within 100 units of the camera at the terrain's centre.
        EXPECT_EQ(set->detailRenderer->GetCache(kDetailRenderVertexLit).size(), 4u);
        renderers.push_back(set->detailRenderer);
    }
    // One cell of patch (1, 1) changes: only that patch is rebuilt.
    const int one[1] = {7};
    // 20 / 16 = 1 on both axes, so the cell lies in patch (1, 1), whose key is 1 + 1 * 2 = 3. The
    // caches are checked with no further call in between: the write itself must notify them.
    db.SetLayers(20, 20, 1, 1, 0, one);
    for (DetailRenderer* renderer : renderers)
    {
        const DetailRenderer::PatchMap& cache = renderer->GetCache(kDetailRenderVertexLit);
        EXPECT_EQ(cache.size(), 3u);
        EXPECT_EQ(cache.count(1 + 1 * 2), 0u);
    }
    // Writing the same value again changes nothing.
    renderers[0]->Render(view, 100, 0, 1, true);
    db.SetLayers(20, 20, 1, 1, 0, one);
    EXPECT_EQ(renderers[0]->GetCache(kDetailRenderVertexLit).size(), 4u);
    // Heights: every patch's ground moved.
    data.NotifyUsers(kHeightsChanged);
    // Unlike a layer write, the height change is tested through this call, which applies what the
    // terrain has collected.
    terrain.ApplyPendingChanges();
    EXPECT_EQ(renderers[0]->GetCache(kDetailRenderVertexLit).size(), 0u);
    // A new density rebuilds too; the same one keeps the cache.
    renderers[0]->Render(view, 100, 0, 1, true);
    // The density already is 1 at this point, so this sets the same value again.
    terrain.SetDetailObjectDensity(1);
    EXPECT_EQ(renderers[0]->GetCache(kDetailRenderVertexLit).size(), 4u);
    terrain.SetDetailObjectDensity(0.5f);
    EXPECT_EQ(renderers[0]->GetCache(kDetailRenderVertexLit).size(), 0u);
}

// A prefab prototype copies its mesh when the prefab has one renderer
// material and a mesh with UVs; billboards take four vertices only.
TEST_F(DetailTerrainTest, PrefabPrototypesNeedOneMaterialAMeshWithUVsAndBillboardsFourVertices)
{
    // Three vertices are enough for the other modes but not for a billboard, which needs four. The
    // mesh gets neither normals nor colours, so the defaults can be checked too.
    auto mesh = [this](bool uvs)
    {
        Mesh* m = Make<Mesh>();
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        const Vector2f coordinates[3] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
        m->SetVertices(positions, 3);
        if (uvs)
            m->SetUv(0, coordinates, 3);
        const uint32_t indices[3] = {0, 1, 2};
        m->SetIndices(indices, 3, 0, 0);
        return m;
    };
    Mesh* withUVs = mesh(true);
    Mesh* withoutUVs = mesh(false);
    Quelt::Material* material = Make<Quelt::Material>();
    struct Case
    {
        const char* name;
        Mesh* mesh;
        int materials;
        int renderMode;
        size_t vertices;
        bool warns;
    };
    // Zero vertices mean the prototype was refused. Only the billboard with a wrong vertex count
    // gives a warning; missing UVs and a second material are refused silently.
    const Case cases[] = {
        {"a vertex-lit triangle", withUVs, 1, kDetailRenderVertexLit, 3, false},
        {"a billboard triangle", withUVs, 1, kDetailRenderBillboard, 0, true},
        {"no UVs", withoutUVs, 1, kDetailRenderVertexLit, 0, false},
        {"two materials", withUVs, 2, kDetailRenderWavingMesh, 0, false},
    };
    TerrainData& data = Data();
    for (const Case& c : cases)
    {
        Quelt::GameObject& prefab = User(c.name);
        static_cast<MeshFilter*>(AddComponentByName(prefab, "MeshFilter", nullptr))->SetSharedMesh(c.mesh);
        Renderer* renderer = static_cast<Renderer*>(AddComponentByName(prefab, "MeshRenderer", nullptr));
        // The slots are made before the loop fills them. The same material goes into each, so it
        // is the number of slots that counts, not different materials.
        renderer->SetMaterialCount(c.materials);
        for (int i = 0; i < c.materials; ++i)
            renderer->SetMaterial(material, i);
        DetailPrototype prototype;
        prototype.prototype = &prefab;
        prototype.usePrototypeMesh = 1;
        prototype.renderMode = c.renderMode;
        LogCapture log;
        data.GetDetailDatabase().SetDetailPrototypes({prototype});
        const DetailPrototypeMesh& copied = data.GetDetailDatabase().GetPrototypeMeshes()[0];
        EXPECT_EQ(copied.vertices.size(), c.vertices) << c.name;
        EXPECT_EQ(copied.triangles.size(), c.vertices == 0 ? 0u : 3u) << c.name;
        EXPECT_EQ(log.Contains("drawn as billboards"), c.warns) << c.name;
        if (c.vertices != 0)
        {
            EXPECT_EQ(copied.normals, std::vector<Vector3f>(3, Vector3f(0, 1, 0))) << "no normals: up";
            // The source mesh has no colours, yet the copy holds one for each vertex, so the
            // vertex lists keep equal lengths.
            EXPECT_EQ(copied.colors.size(), 3u);
        }
    }
}

// The fuzzer's seeds: with QUELT_WRITE_DETAILDATABASE_SEEDS set to a
// folder, the test writes them there.
TEST_F(DetailDatabaseTest, TheFuzzCorpusHoldsTheSeedsTheWriterMakes)
{
    // Prototypes without objects: the seeds hold no instance IDs.
    TerrainData& data = Data(33, Vector3f(32, 10, 32));
    DetailDatabase& db = data.GetDetailDatabase();
    db.SetDetailResolution(32, 16);
    // The list is resized directly, which leaves default prototypes. Two are needed because
    // SetLayers refuses a layer at or past the list's length.
    db.GetDetailPrototypes().resize(2);
    std::vector<int> counts(20 * 6);
    for (size_t i = 0; i < counts.size(); ++i)
        counts[i] = int(i % 7);
    // Columns 6 to 25 and rows 10 to 15 cross from patch (0, 0) into (1, 0). The next write adds a
    // second layer to the first patch, so the seeds hold patches with two layers, one and none.
    db.SetLayers(6, 10, 20, 6, 0, counts.data());
    db.SetLayers(0, 0, 3, 3, 1, counts.data());
    // Puts the reader choice in front of the record, since the fuzz target takes it from the first
    // byte.
    auto seed = [](uint8_t reader, const std::vector<uint8_t>& body)
    {
        std::vector<uint8_t> out{reader};
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    // The native and tolerant seeds differ only in that first byte. The swapped one has its record
    // written in the other byte order.
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = {
        {"grass-native", seed(0, WriteObjectBytes(data))},
        {"grass-swapped", seed(1, WriteObjectBytes<true>(data))},
        {"grass-tolerant", seed(2, WriteObjectBytes(data))},
    };
    const std::filesystem::path corpus = std::filesystem::path(QUELT_SOURCE_DIR) / "Tests/Corpus/DetailDatabaseFuzz";
    // Writing the seeds does not skip the comparison below. After a change of the stored form the
    // test keeps failing until the new files are in the corpus folder.
    if (const char* out = std::getenv("QUELT_WRITE_DETAILDATABASE_SEEDS"))
        for (const auto& [name, bytes] : seeds)
        {
            std::ofstream file(std::filesystem::path(out) / name, std::ios::binary);
            file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
    for (const auto& [name, bytes] : seeds)
    {
        std::ifstream file(corpus / name, std::ios::binary);
        ASSERT_TRUE(file) << name << " is missing from " << corpus;
        // Reads the raw bytes to the end of the file. The extra parentheses keep the line from
        // being parsed as a function declaration.
        const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes, stored) << name;
    }
}
} // namespace DetailDatabaseTestsNs
