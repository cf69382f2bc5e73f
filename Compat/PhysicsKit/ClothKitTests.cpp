// The kit's cloth over Bullet's soft bodies: a square grid of 1 m with its
// first row pinned swings down under gravity and hangs about its own length
// below the pinned row; motion constraints and collision spheres hold
// particles; bad fabrics are refused.
#include "Compat/PhysicsKit/ClothKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace PhysicsKit;

// n x n particles 1 / (n - 1) apart in the x-z plane; row z = 0 pinned.
struct Grid
{
    explicit Grid(int n) : n(n)
    {
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                particles.push_back(
                    ClothParticle{float(i) / float(n - 1), 0, float(j) / float(n - 1), j == 0 ? 0.0f : 1.0f});
        for (int j = 0; j + 1 < n; ++j)
            for (int i = 0; i + 1 < n; ++i)
            {
                const uint16_t a = uint16_t(j * n + i), b = uint16_t(a + 1), c = uint16_t(a + n), d = uint16_t(c + 1);
                triangles.insert(triangles.end(), {a, c, b, b, c, d});
            }
    }
    int n;
    std::vector<ClothParticle> particles;
    std::vector<uint16_t> triangles;
};

TEST(ClothKit, AGridPinnedAlongOneRowHangsItsLengthBelowIt)
{
    Grid grid(11);
    ClothFabric* fabric = ClothFabric::create(grid.particles.data(), uint32_t(grid.particles.size()),
                                              grid.triangles.data(), uint32_t(grid.triangles.size() / 3));
    ASSERT_NE(fabric, nullptr);
    KitCloth* cloth = KitCloth::create(Pose(), *fabric, grid.particles.data());
    ASSERT_NE(cloth, nullptr);
    cloth->setDampingCoefficient(0.1f);
    for (int i = 0; i < 200; ++i)
        cloth->step(0.02f);
    const std::vector<ClothParticle> p = cloth->getParticles();
    // The pinned row has not moved.
    for (int i = 0; i < 11; ++i)
    {
        EXPECT_EQ(p[size_t(i)].y, 0.0f);
        EXPECT_EQ(p[size_t(i)].invWeight, 0.0f);
    }
    // The last row hangs about the cloth's length (1 m) below it, right under
    // the pinned row, within a tenth for stretch and swing.
    for (int i = 0; i < 11; ++i)
    {
        const ClothParticle& q = p[size_t(110 + i)];
        EXPECT_NEAR(q.y, -1.0f, 0.1f) << i;
        EXPECT_NEAR(q.z, 0.0f, 0.15f) << i;
        EXPECT_NEAR(q.x, float(i) / 10.0f, 0.1f) << i;
    }
    Vec3 lo, hi;
    cloth->getWorldBounds(lo, hi);
    EXPECT_NEAR(hi.y, 0.0f, 1e-4f);
    EXPECT_NEAR(lo.y, -1.0f, 0.1f);
    cloth->release();
    fabric->release();
}

TEST(ClothKit, MotionConstraintsHoldParticlesAndSpheresPushThemOut)
{
    Grid grid(5);
    ClothFabric* fabric = ClothFabric::create(grid.particles.data(), uint32_t(grid.particles.size()),
                                              grid.triangles.data(), uint32_t(grid.triangles.size() / 3));
    KitCloth* cloth = KitCloth::create(Pose(), *fabric, grid.particles.data());
    // Every particle within 0.05 of where it started: the sheet barely sags.
    std::vector<ClothSphere> spheres;
    for (const ClothParticle& q : grid.particles)
        spheres.push_back(ClothSphere{Vec3{q.x, q.y, q.z}, 0.05f});
    cloth->setMotionConstraints(spheres.data(), uint32_t(spheres.size()));
    EXPECT_EQ(cloth->getNbMotionConstraints(), 25u);
    for (int i = 0; i < 50; ++i)
        cloth->step(0.02f);
    for (const ClothParticle& q : cloth->getParticles())
        EXPECT_GE(q.y, -0.0501f);
    // Cleared, the sheet falls onto a ball of radius 0.3 under its middle.
    cloth->setMotionConstraints(nullptr, 0);
    const ClothSphere ball{Vec3{0.5f, -0.4f, 0.5f}, 0.3f};
    cloth->setCollisionSpheres(&ball, 1);
    for (int i = 0; i < 100; ++i)
        cloth->step(0.02f);
    for (const ClothParticle& q : cloth->getParticles())
    {
        const float dx = q.x - 0.5f, dy = q.y + 0.4f, dz = q.z - 0.5f;
        EXPECT_GE(std::sqrt(dx * dx + dy * dy + dz * dz), 0.3f - 1e-4f);
    }
    cloth->release();
    fabric->release();
}

TEST(ClothKit, FabricsWithIndicesPastTheParticlesOrNoNumbersAreRefused)
{
    Grid grid(3);
    const uint32_t count = uint32_t(grid.particles.size());
    const uint16_t past[3] = {0, 1, 9};
    EXPECT_EQ(ClothFabric::create(grid.particles.data(), count, past, 1), nullptr);
    EXPECT_EQ(ClothFabric::create(grid.particles.data(), 0, grid.triangles.data(), 1), nullptr);
    EXPECT_EQ(ClothFabric::create(grid.particles.data(), count, nullptr, 1), nullptr);
    std::vector<ClothParticle> bad = grid.particles;
    bad[4].y = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(ClothFabric::create(bad.data(), count, grid.triangles.data(), 1), nullptr);
    // A triangle with a repeated index adds its one edge and no face.
    const uint16_t degenerate[6] = {3, 3, 7, 0, 1, 3};
    ClothFabric* fabric = ClothFabric::create(grid.particles.data(), count, degenerate, 2);
    ASSERT_NE(fabric, nullptr);
    KitCloth* cloth = KitCloth::create(Pose(), *fabric, grid.particles.data());
    ASSERT_NE(cloth, nullptr);
    EXPECT_EQ(KitCloth::create(Pose(), *fabric, bad.data()), nullptr);
    for (int i = 0; i < 20; ++i)
        cloth->step(0.02f);
    for (const ClothParticle& q : cloth->getParticles())
        EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z));
    cloth->release();
    fabric->release();
}
} // namespace
