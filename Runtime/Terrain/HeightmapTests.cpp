// The heightmap: sizes from resolutions, samples from heights, heights on
// the two triangles of a cell, normals and steepness on a ramp, patch
// errors pending on exactly the patches a delayed write touches, and the
// physics height field that follows the samples.
#include "Runtime/Terrain/TerrainForTests.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Tests/Support/LogCapture.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace
{
using HeightmapTest = TerrainTest;

TEST_F(HeightmapTest, AdjustedSizesAreSixteenTimesAPowerOfTwoPlusOne)
{
    const int cases[][2] = {{0, 33},    {17, 33},    {33, 33}, {257, 257},     {513, 513},
                            {545, 513}, {561, 1025}, {-5, 33}, {34816, 32769}, {40000, 65537}};
    for (const auto& c : cases)
        EXPECT_EQ(Heightmap::GetAdjustedSize(c[0]), c[1]) << c[0];
    // Past the largest grid an int holds, the largest that fits.
    EXPECT_EQ(Heightmap::GetAdjustedSize(INT_MAX), 16 * (1 << 26) + 1);
    // The largest grid's physics samples need more than 32 bits of bytes.
    EXPECT_EQ(Heightmap::PhysicsSampleBytes(32769, 32769), 32769ull * 32769ull * 4ull);
    EXPECT_GT(Heightmap::PhysicsSampleBytes(32769, 32769), uint64_t(UINT32_MAX));

    TerrainData& data = Data(545);
    Heightmap& h = data.GetHeightmap();
    EXPECT_EQ(h.GetWidth(), 513);
    EXPECT_EQ(h.GetMipLevels(), 5);
    // Levels 0..5: 32^2 + 16^2 + ... + 1 patches.
    EXPECT_EQ(h.GetPrecomputedErrors().size(), size_t(1024 + 256 + 64 + 16 + 4 + 1));
    EXPECT_EQ(h.GetMinMaxPatchHeights().size(), 2 * h.GetPrecomputedErrors().size());
    EXPECT_EQ(h.GetHeightsArray().size(), size_t(513 * 513));
}

// A size that is not a number would make every height and normal NaN: it is
// refused with an error and the size kept.
TEST_F(HeightmapTest, ASizeThatIsNotFiniteIsRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Vector3f sizes[] = {{nan, 10, 32}, {32, nan, 32}, {32, 10, -inf}, {inf, inf, inf}};
    TerrainData& data = Data(33, Vector3f(32, 10, 32));
    Heightmap& h = data.GetHeightmap();
    const float half = 0.5f;
    h.SetHeights(4, 4, 1, 1, &half, false);
    for (const Vector3f& size : sizes)
    {
        LogCapture log;
        h.SetSize(size);
        EXPECT_TRUE(log.Contains("the size is not finite")) << size.x << " " << size.y << " " << size.z;
        EXPECT_EQ(h.GetSize(), Vector3f(32, 10, 32));
        EXPECT_EQ(h.GetHeight(4, 4), 5.0f);
    }
}

TEST_F(HeightmapTest, HeightsStoreAsSamplesOfOneIn32766)
{
    TerrainData& data = Data(33, Vector3f(32, 600, 32));
    Heightmap& h = data.GetHeightmap();
    struct Case
    {
        float height;
        int sample;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {{1.0f, 32766}, {0.5f, 16383}, {0.0f, 0},      {-0.25f, 0},
                          {2.0f, 32766}, {nan, 0},      {1e30f, 32766}, {0.25f / 32766, 0}};
    for (const Case& c : cases)
    {
        h.SetHeights(4, 7, 1, 1, &c.height, false);
        EXPECT_EQ(h.GetRawHeight(4, 7), c.sample) << c.height;
    }
    const float one = 1.0f;
    h.SetHeights(4, 7, 1, 1, &one, false);
    EXPECT_EQ(h.GetHeight(4, 7), 600.0f);
    float back = 0;
    h.GetHeights(4, 7, 1, 1, &back);
    EXPECT_EQ(back, 1.0f);
    // Coordinates outside the grid read its edge.
    h.SetHeights(32, 32, 1, 1, &one, false);
    EXPECT_EQ(h.GetHeight(100, 40), 600.0f);
    EXPECT_EQ(h.GetInterpolatedHeight(1, 1), 600.0f);
    EXPECT_EQ(h.GetInterpolatedHeight(5, 7), 600.0f);
    EXPECT_EQ(h.GetHeight(-3, -3), 0.0f);
    EXPECT_EQ(h.GetInterpolatedHeight(nan, nan), 0.0f);
}

// Heights on a cell's two triangles are the planes through their corners.
TEST_F(HeightmapTest, InterpolationFollowsTheCellsDiagonal)
{
    TerrainData& data = Data(33, Vector3f(32, 32766, 32));
    Heightmap& h = data.GetHeightmap();
    // Cell (3, 5): corners 00 = 1000, 10 = 3000, 01 = 2000, 11 = 8000 samples
    // (scale.y 32766: one sample is one metre).
    const float corner[2][2] = {{1000, 2000}, {3000, 8000}}; // [x][z]
    for (int dx = 0; dx < 2; ++dx)
        for (int dz = 0; dz < 2; ++dz)
        {
            const float v = corner[dx][dz] / 32766.0f;
            h.SetHeights(3 + dx, 5 + dz, 1, 1, &v, false);
        }
    // The plane through three corners at fractions (a, b) of the cell.
    auto plane = [&](int x0, int z0, int x1, int z1, int x2, int z2, float a, float b)
    {
        const float p0[3] = {float(x0), corner[x0][z0], float(z0)}, p1[3] = {float(x1), corner[x1][z1], float(z1)},
                    p2[3] = {float(x2), corner[x2][z2], float(z2)};
        const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                            e1[0] * e2[1] - e1[1] * e2[0]};
        return p0[1] - (n[0] * (a - p0[0]) + n[2] * (b - p0[2])) / n[1];
    };
    struct Case
    {
        float a, b;
    };
    for (const Case c : {Case{0.75f, 0.25f}, Case{0.5f, 0.125f}, Case{0.25f, 0.75f}, Case{0.125f, 0.5f},
                         Case{0.5f, 0.5f}, Case{0.0f, 0.0f}})
    {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        const float x = (3 + c.a) / 32.0f, z = (5 + c.b) / 32.0f;
        // Below the diagonal (a > b): corners 00, 10, 11; otherwise 00, 01, 11.
        const float expected = c.a > c.b ? plane(0, 0, 1, 0, 1, 1, c.a, c.b) : plane(0, 0, 0, 1, 1, 1, c.a, c.b);
        EXPECT_NEAR(h.GetInterpolatedHeight(x, z), expected, 0.01f);
    }
    EXPECT_EQ(h.GetInterpolatedHeight(4 / 32.0f, 6 / 32.0f), 8000.0f);
}

TEST_F(HeightmapTest, ARampHasTheSlopeItsRiseGives)
{
    TerrainData& data = Data(33, Vector3f(32, 16, 32));
    Heightmap& h = data.GetHeightmap();
    std::vector<float> ramp(33 * 33);
    for (int z = 0; z < 33; ++z)
        for (int x = 0; x < 33; ++x)
            ramp[size_t(z) * 33 + size_t(x)] = float(x) / 32.0f;
    h.SetHeights(0, 0, 33, 33, ramp.data(), false);
    // y = x / 2: 26.565 degrees, normal (-1/2, 1, 0) normalised.
    const float slope = std::atan(0.5f) * 180.0f / 3.1415927f;
    for (float x : {0.25f, 0.5f, 0.8f})
    {
        EXPECT_NEAR(h.GetSteepness(x, 0.5f), slope, 0.05f) << x;
        const Vector3f n = h.GetInterpolatedNormal(x, 0.5f);
        EXPECT_NEAR(n.x, -0.5f / std::sqrt(1.25f), 1e-3f);
        EXPECT_NEAR(n.y, 1.0f / std::sqrt(1.25f), 1e-3f);
        EXPECT_NEAR(n.z, 0.0f, 1e-4f);
    }
    const AABB bounds = h.GetBounds();
    EXPECT_NEAR(bounds.GetMin().y, 0.0f, 1e-4f);
    EXPECT_NEAR(bounds.GetMax().y, 16.0f, 1e-3f);
    EXPECT_NEAR(bounds.GetMax().x, 32.0f, 1e-4f);
    // A flat patch still has some height.
    TerrainData& flat = Data(33);
    EXPECT_FLOAT_EQ(flat.GetHeightmap().GetPatchBounds(0, 0, 0).GetExtent().y, 0.0001f);
}

TEST_F(HeightmapTest, DelayedWritesLeaveExactlyTheTouchedPatchesPending)
{
    struct Case
    {
        int x, z, w, h;
        std::vector<int> patches;
    };
    // 65 samples: levels 0 (4 x 4 patches, indices 0..15), 1 (2 x 2, 16..19)
    // and 2 (the root, 20). A patch is touched within one step of its level
    // past its far edge.
    const Case cases[] = {
        {40, 5, 2, 2, {2, 17, 20}},
        {33, 0, 1, 1, {1, 2, 16, 17, 20}},
        {0, 60, 1, 5, {12, 18, 20}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.x);
        TerrainData& delayed = Data(65);
        TerrainData& direct = Data(65);
        std::vector<float> bump(size_t(c.w) * size_t(c.h), 0.75f);
        delayed.GetHeightmap().SetHeights(c.x, c.z, c.w, c.h, bump.data(), true);
        direct.GetHeightmap().SetHeights(c.x, c.z, c.w, c.h, bump.data(), false);
        const dynamic_array<float>& errors = delayed.GetHeightmap().GetPrecomputedErrors();
        std::vector<int> pending;
        for (size_t i = 0; i < errors.size(); ++i)
            if (std::isinf(errors[i]))
                pending.push_back(int(i));
        EXPECT_EQ(pending, c.patches);
        std::vector<int> listed;
        delayed.GetHeightmap().RecomputeDelayedErrors(listed);
        EXPECT_EQ(listed, c.patches);
        const dynamic_array<float>& after = delayed.GetHeightmap().GetPrecomputedErrors();
        const dynamic_array<float>& expected = direct.GetHeightmap().GetPrecomputedErrors();
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_EQ(after[i], expected[i]) << i;
        // The root's error is the bump's height above its interpolated
        // surface somewhere; never zero once the terrain is not flat.
        EXPECT_GT(after[20], 0.0f);
        delayed.GetHeightmap().RecomputeDelayedErrors(listed);
        EXPECT_TRUE(listed.empty());
    }
}

TEST_F(HeightmapTest, ThePhysicsHeightFieldFollowsTheSamples)
{
    RecordingTerrainPhysics& physics = UsePhysics();
    TerrainData& data = Data(33, Vector3f(64, 20, 32));
    Heightmap& h = data.GetHeightmap();
    // Nothing asks for a field yet: writes make none.
    const float quarter = 0.25f;
    h.SetHeights(1, 1, 1, 1, &quarter, false);
    h.SetThickness(3);
    h.SetSize(Vector3f(64, 20, 32));
    EXPECT_FALSE(h.HasPhysicsHeightfield());
    EXPECT_TRUE(physics.kit.LinesStartingWith("physics.createHeightField").empty());

    int rebuilds = 0;
    HeightmapColliderNode node;
    node.owner = &rebuilds;
    node.rebuild = [](void* owner) { ++*static_cast<int*>(owner); };
    h.AddCollider(node);

    PhysicsKit::HeightField* field = h.GetPhysicsHeightfield();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(physics.kit.LinesStartingWith("physics.createHeightField"),
              std::vector<std::string>{"physics.createHeightField 33 33 thickness -3 -> #3"});
    // The same thickness again rebuilds nothing; a new one rebuilds once.
    h.SetThickness(3);
    EXPECT_EQ(rebuilds, 0);
    h.SetThickness(2);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(physics.kit.LinesStartingWith("heightField.release").size(), 1u);
    field = h.GetPhysicsHeightfield();

    // A 3 x 2 write at x 10, z 4 modifies rows 10.. and columns 4.. of it.
    const float block[6] = {0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f};
    h.SetHeights(10, 4, 3, 2, block, false);
    EXPECT_EQ(rebuilds, 2);
    const std::vector<std::string> modified = physics.kit.LinesStartingWith("heightField.modifySamples");
    ASSERT_EQ(modified.size(), 1u);
    EXPECT_NE(modified[0].find("column 4 row 10 3x2 shrink 0 -> 1"), std::string::npos) << modified[0];
    EXPECT_EQ(field->getHeight(11, 4), 16383);
    EXPECT_EQ(field->getHeight(11, 5), 32766);

    // A ray straight down meets the field where the heightmap says the
    // ground is, with the field laid out by the heightmap's scale.
    PhysicsKit::Geometry g;
    g.type = PhysicsKit::kGeometryHeightField;
    g.heightField = field;
    g.rowScale = h.GetScale().x;
    g.columnScale = h.GetScale().z;
    g.heightScale = h.GetScale().y / 32766.0f;
    const float points[][2] = {{22.5f, 4.25f}, {21.0f, 5.0f}, {23.0f, 4.75f}, {40.0f, 20.0f}};
    for (const auto& p : points)
    {
        PhysicsKit::QueryHit hit;
        ASSERT_TRUE(physics.kit.raycastGeometry(PhysicsKit::Vec3{p[0], 100, p[1]}, PhysicsKit::Vec3{0, -1, 0}, g,
                                                PhysicsKit::Pose(), 200, PhysicsKit::kHitPosition, hit));
        EXPECT_NEAR(hit.position.y, h.GetInterpolatedHeight(p[0] / 64.0f, p[1] / 32.0f), 1e-3f) << p[0];
    }
    h.SetResolution(65);
    EXPECT_EQ(rebuilds, 3);
    EXPECT_EQ(h.GetPhysicsHeightfield()->getNbRows(), 65u);
    EXPECT_TRUE(node.IsLinked());
}

// A stored TerrainData with empty splat and detail databases and the given
// heightmap fields.
std::vector<uint8_t> StoredHeightmapAsset(int width, int levels, size_t samples, size_t errors)
{
    StoredBytes s;
    s.Str("");
    // splat database: no layers, defaults
    s.U32(0);
    s.U32(0);
    s.I32(512);
    s.I32(512);
    s.I32(-1);
    s.Byte(1);
    s.Byte(1);
    s.Align();
    // detail database: empty lists and defaults
    s.U32(0);
    s.U32(0);
    s.I32(0);
    s.I32(8);
    s.U32(0);
    for (float f : {0.7f, 0.6f, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f})
        s.F32(f);
    s.U32(0);
    s.U32(0);
    s.U32(0);
    // heightmap
    s.U32(uint32_t(samples));
    for (size_t i = 0; i < samples; ++i)
    {
        s.Byte(0);
        s.Byte(0);
    }
    s.Align();
    s.U32(uint32_t(errors));
    for (size_t i = 0; i < errors; ++i)
        s.F32(0);
    s.U32(uint32_t(errors * 2));
    for (size_t i = 0; i < errors * 2; ++i)
        s.F32(0);
    s.I32(width);
    s.I32(width);
    s.F32(1);
    s.I32(levels);
    for (int i = 0; i < 3; ++i)
        s.F32(1);
    return s.data;
}

TEST_F(HeightmapTest, StoredSizesThatDisagreeGiveTheEmptyHeightmap)
{
    struct Case
    {
        const char* name;
        int width, levels;
        size_t samples, errors;
    };
    const Case cases[] = {
        {"samples", 33, 1, 33 * 33 - 1, 5},  {"errors", 33, 1, 33 * 33, 4}, {"levels", 33, 2, 33 * 33, 5},
        {"huge levels", 33, 40, 33 * 33, 5}, {"negative", -7, 1, 0, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TerrainData& back = Data(33);
        const std::vector<uint8_t> bytes = StoredHeightmapAsset(c.width, c.levels, c.samples, c.errors);
        LogCapture log;
        ReadObjectBytes(bytes, back);
        EXPECT_TRUE(log.Contains("stored heightmap dropped"));
        EXPECT_EQ(back.GetHeightmap().GetWidth(), 0);
        EXPECT_TRUE(back.GetHeightmap().GetHeightsArray().empty());
        // Queries on the empty heightmap answer zero, never read.
        EXPECT_EQ(back.GetHeightmap().GetInterpolatedHeight(0.5f, 0.5f), 0.0f);
        EXPECT_EQ(back.GetHeightmap().GetHeight(3, 3), 0.0f);
        std::vector<int> patches{7};
        back.GetHeightmap().RecomputeDelayedErrors(patches);
        EXPECT_TRUE(patches.empty());
    }
}
// An empty heightmap has no patches whatever level count was stored: the
// patch walks and the bounds used to take the stored count (the fuzzer's
// crashes). The shape is a seed of the TerrainData fuzzer.
TEST_F(HeightmapTest, AnEmptyStoredHeightmapHasNoLevels)
{
    for (int levels : {0, 3, 11, 40, -5, INT_MAX})
    {
        SCOPED_TRACE(levels);
        const std::vector<uint8_t> bytes = StoredHeightmapAsset(0, levels, 0, 0);
        TerrainData& back = Data(33);
        LogCapture log;
        ReadObjectBytes(bytes, back);
        const Heightmap& h = back.GetHeightmap();
        EXPECT_FALSE(log.Contains("stored heightmap dropped")) << "an empty heightmap is a valid one";
        EXPECT_EQ(h.GetMipLevels(), 0);
        EXPECT_EQ(h.GetWidth(), 0);
        EXPECT_EQ(h.GetPatchError(0, 0, h.GetMipLevels()), 0.0f);
        const AABB bounds = h.GetBounds();
        EXPECT_TRUE(std::isfinite(bounds.GetCenter().x) && std::isfinite(bounds.GetExtent().x));
        std::vector<int> patches{3};
        back.GetHeightmap().RecomputeDelayedErrors(patches);
        EXPECT_TRUE(patches.empty());
    }
    const std::filesystem::path seed =
        std::filesystem::path(QUELT_SOURCE_DIR) / "Tests/Corpus/TerrainDataFuzz/empty-stored-levels";
    std::vector<uint8_t> expected{0};
    const std::vector<uint8_t> body = StoredHeightmapAsset(0, 40, 0, 0);
    expected.insert(expected.end(), body.begin(), body.end());
    if (const char* out = std::getenv("QUELT_WRITE_TERRAINDATA_SEEDS"))
    {
        std::ofstream file(std::filesystem::path(out) / seed.filename(), std::ios::binary);
        file.write(reinterpret_cast<const char*>(expected.data()), std::streamsize(expected.size()));
    }
    std::ifstream file(seed, std::ios::binary);
    ASSERT_TRUE(file) << seed << " is missing";
    const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, expected);
}
} // namespace
