// The kit's cloth over Bullet's soft bodies: a square grid of 1 m with its
// first row pinned swings down under gravity and hangs about its own length
// below the pinned row; motion and separation constraints, tethers,
// collision spheres and virtual particles hold particles; each stretch
// phase takes its own stiffness; bad fabrics are refused.
#include "Compat/PhysicsKit/ClothKit.h"

#include <gtest/gtest.h>

#include <algorithm>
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
// The lowest y of the grid's last row.
float LastRowLow(const KitCloth& cloth, int n)
{
    float low = 1e30f;
    const std::vector<ClothParticle> p = cloth.getParticles();
    for (int i = 0; i < n; ++i)
        low = std::min(low, p[size_t((n - 1) * n + i)].y);
    return low;
}

// A soft cloth (stretch stiffness 0.01, no bending) hangs well past its length; its
// tethers hold every particle within its rest distance along the fabric
// from the pinned row (the last row: 1 m), and a limit of 1.2 lets it 20 %
// farther.
TEST(ClothKit, TethersHoldFreeParticlesWithinTheirLimitOfThePinnedOnes)
{
    Grid grid(6);
    ClothFabric* fabric =
        ClothFabric::create(grid.particles.data(), uint32_t(grid.particles.size()), grid.triangles.data(),
                            uint32_t(grid.triangles.size() / 3), Vec3{0, -9.81f, 0}, true);
    ASSERT_NE(fabric, nullptr);
    EXPECT_EQ(fabric->getTetherAnchors()[35] / 6, 0u);
    EXPECT_NEAR(fabric->getTetherLengths()[35], 1.0f, 1e-5f);
    EXPECT_EQ(fabric->getTetherLengths()[2], 0.0f);
    struct Case
    {
        float stiffness, limit, lowest, highest;
    } cases[] = {{0, 1, -10, -1.1f}, {1, 1, -1.0f - 1e-3f, 0}, {1, 1.2f, -1.2f - 1e-3f, -1.1f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "tether stiffness " << c.stiffness << " limit " << c.limit);
        KitCloth* cloth = KitCloth::create(Pose(), *fabric, grid.particles.data());
        cloth->setStretchStiffness(0.01f);
        cloth->setStretchConfig(kClothBending, ClothStretchConfig{0, 1, 1, 1});
        cloth->setDampingCoefficient(0.2f);
        cloth->setTetherConfig(ClothTetherConfig{c.stiffness, c.limit});
        EXPECT_EQ(cloth->getTetherConfig().stretchLimit, c.limit);
        for (int i = 0; i < 150; ++i)
            cloth->step(0.02f);
        const float low = LastRowLow(*cloth, 6);
        EXPECT_GE(low, c.lowest);
        EXPECT_LE(low, c.highest);
        cloth->release();
    }
    fabric->release();
}

// A separation sphere per particle just under it: the unpinned sheet rests
// on them rather than fall.
TEST(ClothKit, SeparationConstraintsKeepParticlesOutOfTheirSpheres)
{
    Grid grid(4);
    for (ClothParticle& q : grid.particles)
        q.invWeight = 1;
    ClothFabric* fabric = ClothFabric::create(grid.particles.data(), uint32_t(grid.particles.size()),
                                              grid.triangles.data(), uint32_t(grid.triangles.size() / 3));
    KitCloth* cloth = KitCloth::create(Pose(), *fabric, grid.particles.data());
    std::vector<ClothSphere> below;
    for (const ClothParticle& q : grid.particles)
        below.push_back(ClothSphere{Vec3{q.x, q.y - 0.6f, q.z}, 0.5f});
    cloth->setSeparationConstraints(below.data(), uint32_t(below.size()));
    EXPECT_EQ(cloth->getNbSeparationConstraints(), 16u);
    for (int i = 0; i < 50; ++i)
        cloth->step(0.02f);
    for (const ClothParticle& q : cloth->getParticles())
        EXPECT_NEAR(q.y, -0.1f, 2e-3f);
    cloth->setSeparationConstraints(nullptr, 0);
    EXPECT_EQ(cloth->getNbSeparationConstraints(), 0u);
    for (int i = 0; i < 10; ++i)
        cloth->step(0.02f);
    for (const ClothParticle& q : cloth->getParticles())
        EXPECT_LT(q.y, -0.2f);
    cloth->release();
    fabric->release();
}

// Two triangles of a 1 m square fall onto a ball of radius 0.3 under the
// square's middle: the corners pass it by (0.71 off its centre), the
// triangles' centres (0.24 off) land on it when they are virtual particles.
TEST(ClothKit, VirtualParticlesAtTriangleCentresCatchWhatTheCornersMiss)
{
    std::vector<ClothParticle> particles = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 1, 1}, {1, 0, 1, 1}};
    const uint16_t triangles[6] = {0, 2, 1, 1, 2, 3};
    ClothFabric* fabric = ClothFabric::create(particles.data(), 4, triangles, 2);
    const ClothSphere ball{Vec3{0.5f, -0.5f, 0.5f}, 0.3f};
    const Vec3 centre{1.0f / 3, 1.0f / 3, 1.0f / 3};
    const uint32_t virtuals[8] = {0, 2, 1, 0, 1, 2, 3, 0};
    for (const bool caught : {false, true})
    {
        SCOPED_TRACE(caught ? "with virtual particles" : "without");
        KitCloth* cloth = KitCloth::create(Pose(), *fabric, particles.data());
        cloth->setCollisionSpheres(&ball, 1);
        cloth->setVirtualParticles(caught ? 2 : 0, virtuals, 1, &centre);
        EXPECT_EQ(cloth->getNbVirtualParticles(), caught ? 2u : 0u);
        EXPECT_EQ(cloth->getNbVirtualParticleWeights(), 1u);
        for (int i = 0; i < 25; ++i)
            cloth->step(0.02f);
        float y = 0;
        for (const ClothParticle& q : cloth->getParticles())
            y += q.y / 4;
        if (caught)
            EXPECT_GT(y, -0.5f);
        else
            EXPECT_LT(y, -1.0f);
        cloth->release();
    }
    // Entries naming particles or weights past the lists are dropped.
    KitCloth* cloth = KitCloth::create(Pose(), *fabric, particles.data());
    const uint32_t past[8] = {0, 1, 9, 0, 0, 1, 2, 5};
    cloth->setVirtualParticles(2, past, 1, &centre);
    EXPECT_EQ(cloth->getNbVirtualParticles(), 0u);
    cloth->release();
    fabric->release();
}

// With gravity along z the grid's z edges are its vertical phase and its x
// edges its horizontal one: hanging along y, a soft vertical phase lets the
// cloth sag longer while a stiff horizontal one keeps its width. Settings
// beyond the stiffness are kept as given.
TEST(ClothKit, EachStretchPhaseTakesItsOwnStiffness)
{
    Grid grid(6);
    ClothFabric* fabric =
        ClothFabric::create(grid.particles.data(), uint32_t(grid.particles.size()), grid.triangles.data(),
                            uint32_t(grid.triangles.size() / 3), Vec3{0, 0, 1}, false);
    float lows[2] = {0, 0};
    for (int soft = 0; soft < 2; ++soft)
    {
        KitCloth* cloth = KitCloth::create(Pose(), *fabric, grid.particles.data());
        cloth->setDampingCoefficient(0.2f);
        cloth->setStretchConfig(kClothVertical, ClothStretchConfig{soft ? 0.01f : 1.0f, 1, 1, 1});
        cloth->setStretchConfig(kClothHorizontal, ClothStretchConfig{1, 1, 1, 1});
        cloth->setStretchConfig(kClothBending, ClothStretchConfig{0.5f, 0.25f, 0.5f, 1.5f});
        const ClothStretchConfig bending = cloth->getStretchConfig(kClothBending);
        EXPECT_EQ(bending.stiffness, 0.5f);
        EXPECT_EQ(bending.stiffnessMultiplier, 0.25f);
        EXPECT_EQ(bending.compressionLimit, 0.5f);
        EXPECT_EQ(bending.stretchLimit, 1.5f);
        cloth->setStretchConfig(kClothBending, ClothStretchConfig{0, 1, 1, 1});
        EXPECT_EQ(cloth->getStretchConfig(kClothVertical).stiffness, soft ? 0.01f : 1.0f);
        for (int i = 0; i < 150; ++i)
            cloth->step(0.02f);
        lows[soft] = LastRowLow(*cloth, 6);
        const std::vector<ClothParticle> p = cloth->getParticles();
        EXPECT_NEAR(p[35].x - p[30].x, 1.0f, 0.05f);
        cloth->release();
    }
    EXPECT_LT(lows[1], lows[0] - 0.15f);
    fabric->release();
}
} // namespace
