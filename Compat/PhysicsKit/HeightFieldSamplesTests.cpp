// Height fields in both kits: a ramp rising along the rows, rays straight
// down and slanted onto it hit where the ramp's plane says; modifying a
// block moves the hits; bad descriptions make no field.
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

struct Case
{
    const char* name;
    Kit& (*kit)();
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
    HeightFieldDesc desc;
    desc.nbRows = 9;
    desc.nbColumns = 5;
    desc.samples = samples.data();
    desc.thickness = -1;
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

INSTANTIATE_TEST_SUITE_P(BothKits, HeightFieldKits, ::testing::Values(Case{"Bullet", &Bullet}, Case{"Fake", &Fake}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
} // namespace
