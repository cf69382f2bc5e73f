// Height fields in both kits, of copied samples and of shared heights: a
// ramp rising along the rows, rays straight down and slanted onto it hit
// where the ramp's plane says; modifying a block moves the hits; bad
// descriptions make no field. Bullet's fields of either form are found by
// rays and swept balls where their cells are.
#include "Compat/PhysicsKit/RecordingKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
using namespace PhysicsKit;

struct Allocator : AllocatorCallback
{
    void* allocate(size_t size, const char*, const char*, int) override
    {
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* p) override { std::free(p); }
};
struct Errors : ErrorCallback
{
    void reportError(uint32_t, const char*, const char*, int) override {}
};

// 9 x 5 samples; sample (r, c) has height 100 * r, tess flag set.
std::vector<uint32_t> Ramp(uint32_t rows, uint32_t columns)
{
    std::vector<uint32_t> s(size_t(rows) * columns);
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c)
            s[size_t(r) * columns + c] = uint32_t(uint16_t(int16_t(100 * r))) | (uint32_t(kHeightFieldTessFlag) << 16);
    return s;
}

std::vector<int16_t> Heights(const std::vector<uint32_t>& samples)
{
    std::vector<int16_t> heights;
    for (uint32_t s : samples)
        heights.push_back(int16_t(s & 0xFFFF));
    return heights;
}

// The samples as a copy, or the heights shared in place.
HeightFieldDesc Describe(uint32_t rows, uint32_t columns, const std::vector<uint32_t>& samples,
                         std::vector<int16_t>& heights, bool shared)
{
    HeightFieldDesc desc;
    desc.nbRows = rows;
    desc.nbColumns = columns;
    if (shared)
        desc.sharedHeights = heights.data();
    else
        desc.samples = samples.data();
    desc.thickness = -1;
    return desc;
}

struct Case
{
    const char* name;
    Kit& (*kit)();
    bool shared;
};
Kit& Bullet()
{
    return GetBulletKit();
}
Kit& Fake()
{
    static RecordingKit kit;
    return kit;
}

class HeightFieldKits : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        Kit& kit = GetParam().kit();
        foundation = kit.createFoundation(kVersion, allocator, errors);
        ASSERT_NE(foundation, nullptr);
        physics = kit.createPhysics(kVersion, *foundation, ToleranceScale());
        ASSERT_NE(physics, nullptr);
    }
    void TearDown() override
    {
        if (physics)
            physics->release();
        if (foundation)
            foundation->release();
    }
    Allocator allocator;
    Errors errors;
    Foundation* foundation = nullptr;
    Physics* physics = nullptr;
};

TEST_P(HeightFieldKits, RaysOntoARampHitTheRampsPlane)
{
    const std::vector<uint32_t> samples = Ramp(9, 5);
    std::vector<int16_t> heights = Heights(samples);
    const HeightFieldDesc desc = Describe(9, 5, samples, heights, GetParam().shared);
    HeightField* field = physics->createHeightField(desc);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getNbRows(), 9u);
    EXPECT_EQ(field->getNbColumns(), 5u);
    EXPECT_EQ(field->getHeight(3, 2), 300);

    Geometry g;
    g.type = kGeometryHeightField;
    g.heightField = field;
    g.rowScale = 2.0f;     // x: 0..16
    g.columnScale = 3.0f;  // z: 0..12
    g.heightScale = 0.01f; // y = r -> x / 2
    Pose pose;
    pose.p = Vec3{10, -1, 20};
    Kit& kit = GetParam().kit();
    struct Ray
    {
        Vec3 origin, dir;
        float expectX, expectY, expectZ;
    };
    // The ramp: y = -1 + (x - 10) / 2 over x in 10..26, z in 20..32.
    const float s = 1 / std::sqrt(2.0f);
    const Ray rays[] = {
        {{15, 50, 25}, {0, -1, 0}, 15, -1 + 2.5f, 25},
        {{10.5f, 50, 31}, {0, -1, 0}, 10.5f, -1 + 0.25f, 31},
        {{25.5f, 50, 20.5f}, {0, -1, 0}, 25.5f, -1 + 7.75f, 20.5f},
        // Along -x and down at 45 degrees from (24, 10, 26): with u = t s,
        // 10 - u = -1 + (14 - u) / 2 gives u = 8.
        {{24, 10, 26}, {-s, -s, 0}, 16, 2, 26},
    };
    for (const Ray& r : rays)
    {
        SCOPED_TRACE(r.origin.x);
        QueryHit hit;
        ASSERT_TRUE(kit.raycastGeometry(r.origin, r.dir, g, pose, 100, kHitPosition | kHitNormal | kHitDistance, hit));
        EXPECT_NEAR(hit.position.x, r.expectX, 1e-3);
        EXPECT_NEAR(hit.position.y, r.expectY, 1e-3);
        EXPECT_NEAR(hit.position.z, r.expectZ, 1e-3);
        // The ramp's normal: (-1/2, 1, 0) normalised.
        EXPECT_NEAR(hit.normal.x, -0.5f / std::sqrt(1.25f), 1e-3);
        EXPECT_NEAR(hit.normal.y, 1.0f / std::sqrt(1.25f), 1e-3);
    }
    // Beside the field, and short of it: no hit.
    QueryHit miss;
    EXPECT_FALSE(kit.raycastGeometry({5, 50, 25}, {0, -1, 0}, g, pose, 100, kHitPosition, miss));
    EXPECT_FALSE(kit.raycastGeometry({15, 50, 25}, {0, -1, 0}, g, pose, 10, kHitPosition, miss));

    // Rows 2..3 of every column raised to 2000: the ray at x = 15 (row 2.5)
    // now hits at y = -1 + 20.
    std::vector<uint32_t> block(2 * 5, uint32_t(2000) | (uint32_t(kHeightFieldTessFlag) << 16));
    HeightFieldDesc patch;
    patch.nbRows = 2;
    patch.nbColumns = 5;
    patch.samples = block.data();
    ASSERT_TRUE(field->modifySamples(0, 2, patch, false));
    EXPECT_EQ(field->getHeight(2, 4), 2000);
    if (GetParam().shared)
    {
        EXPECT_EQ(heights[2 * 5 + 4], 2000) << "written where the heights are";
    }
    QueryHit raised;
    ASSERT_TRUE(kit.raycastGeometry({15, 50, 25}, {0, -1, 0}, g, pose, 100, kHitPosition, raised));
    EXPECT_NEAR(raised.position.y, 19.0f, 1e-3);
    // A block past the grid changes nothing.
    EXPECT_FALSE(field->modifySamples(1, 8, patch, false));
    EXPECT_EQ(field->getHeight(8, 1), 800);
    field->release();
}

TEST_P(HeightFieldKits, DescriptionsWithoutSamplesOrCellsMakeNoField)
{
    const std::vector<uint32_t> samples = Ramp(2, 2);
    HeightFieldDesc none;
    EXPECT_EQ(physics->createHeightField(none), nullptr);
    HeightFieldDesc oneRow;
    oneRow.nbRows = 1;
    oneRow.nbColumns = 4;
    oneRow.samples = samples.data();
    EXPECT_EQ(physics->createHeightField(oneRow), nullptr);
    HeightFieldDesc huge;
    huge.nbRows = 0x10000;
    huge.nbColumns = 0x10000;
    huge.samples = samples.data();
    EXPECT_EQ(physics->createHeightField(huge), nullptr);
    HeightFieldDesc narrow = oneRow;
    narrow.nbRows = 2;
    narrow.nbColumns = 2;
    narrow.stride = 2;
    EXPECT_EQ(physics->createHeightField(narrow), nullptr);
}

INSTANTIATE_TEST_SUITE_P(BothKits, HeightFieldKits,
                         ::testing::Values(Case{"Bullet", &Bullet, false}, Case{"Fake", &Fake, false},
                                           Case{"BulletShared", &Bullet, true}, Case{"FakeShared", &Fake, true}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Fields of 7 rows by 5 columns, neither square nor evenly scaled, so that a
// row read as a column shows: a bumpy one probed by rays straight down,
// whose hits must lie on the cells' triangles (split from (r, c) to
// (r + 1, c + 1)), and a tilted plane that balls are swept onto.
TEST(BulletHeightFields, CopiedAndSharedFieldsAreFoundWhereTheirCellsAre)
{
    const uint32_t rows = 7, columns = 5;
    const float rowScale = 1.5f, columnScale = 2.5f, heightScale = 0.01f;
    const Vec3 at{3, -2, 4};
    auto bumpy = [](int r, int c) { return 37 * r * r - 53 * c * c + 11 * r * c + 200; };
    auto tilted = [](int r, int c) { return 40 * r + 90 * c; };
    // The height of the triangle under (x, z), from the four corners.
    auto expectedY = [&](auto height, float x, float z)
    {
        const double fr = (x - at.x) / rowScale, fc = (z - at.z) / columnScale;
        const int r = int(fr), c = int(fc);
        const double a = fr - r, b = fc - c;
        const double h00 = height(r, c), h10 = height(r + 1, c), h01 = height(r, c + 1), h11 = height(r + 1, c + 1);
        const double h = a > b ? h00 + (h10 - h00) * a + (h11 - h10) * b : h00 + (h01 - h00) * b + (h11 - h01) * a;
        return float(at.y + h * heightScale);
    };
    Allocator allocator;
    Errors errors;
    Kit& kit = GetBulletKit();
    Foundation* foundation = kit.createFoundation(kVersion, allocator, errors);
    Physics* physics = kit.createPhysics(kVersion, *foundation, ToleranceScale());
    Material* material = physics->createMaterial(0.5f, 0.5f, 0);
    for (bool shared : {false, true})
        for (bool flat : {false, true})
        {
            SCOPED_TRACE(std::string(shared ? "shared" : "copied") + (flat ? ", tilted plane" : ", bumpy"));
            std::vector<uint32_t> samples;
            for (uint32_t r = 0; r < rows; ++r)
                for (uint32_t c = 0; c < columns; ++c)
                    samples.push_back(uint32_t(uint16_t(flat ? tilted(r, c) : bumpy(r, c))) |
                                      (uint32_t(kHeightFieldTessFlag) << 16));
            std::vector<int16_t> heights = Heights(samples);
            HeightField* field = physics->createHeightField(Describe(rows, columns, samples, heights, shared));
            ASSERT_NE(field, nullptr);
            Geometry g;
            g.type = kGeometryHeightField;
            g.heightField = field;
            g.rowScale = rowScale;
            g.columnScale = columnScale;
            g.heightScale = heightScale;
            Pose pose;
            pose.p = at;
            SceneDesc sceneDesc;
            Scene* scene = physics->createScene(sceneDesc);
            Actor* actor = physics->createRigidStatic(pose);
            Shape* shape = physics->createShape(g, &material, 1, kShapeSimulation | kShapeSceneQuery);
            actor->attachShape(*shape);
            scene->addActor(*actor);
            for (float fr = 0.3f; fr < rows - 1; fr += 0.7f)
                for (float fc = 0.2f; fc < columns - 1; fc += 0.45f)
                {
                    const float x = at.x + fr * rowScale, z = at.z + fc * columnScale;
                    const float y = flat ? expectedY(tilted, x, z) : expectedY(bumpy, x, z);
                    QueryHit hit;
                    ASSERT_TRUE(kit.raycastGeometry({x, 40, z}, {0, -1, 0}, g, pose, 100, kHitPosition, hit))
                        << x << ", " << z;
                    EXPECT_NEAR(hit.position.y, y, 2e-3f) << x << ", " << z;
                    if (!flat || fr < 1 || fr > rows - 2 || fc < 1 || fc > columns - 2)
                        continue;
                    // A ball meets the plane where its centre is a radius
                    // from it: higher than the plane under it by the radius
                    // over the normal's upward part.
                    const float radius = 0.25f;
                    const float sx = 40 * heightScale / rowScale, sz = 90 * heightScale / columnScale;
                    HitBuffer hits;
                    Geometry ball;
                    ball.type = kGeometrySphere;
                    ball.radius = radius;
                    Pose from;
                    from.p = Vec3{x, 40, z};
                    ASSERT_TRUE(
                        scene->sweep(ball, from, {0, -1, 0}, 100, hits, kHitDistance, QueryFilterData(), nullptr, 0));
                    EXPECT_NEAR(hits.block.distance, 40 - y - radius * std::sqrt(1 + sx * sx + sz * sz), 2e-3f)
                        << x << ", " << z;
                }
            scene->removeActor(*actor);
            actor->release();
            shape->release();
            scene->release();
            field->release();
        }
    material->release();
    physics->release();
    foundation->release();
}
} // namespace
