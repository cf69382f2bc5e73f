// The collision step against planes and a fake world, with every expected
// position, velocity and event worked out by hand in the comments.
#include "Runtime/Particles/CollisionModule.h"

#include "Runtime/Objects/IRaycast.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleTestHelpers.h"
#include "Runtime/Serialization/Transfer/TransferRoundTripForTests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace ParticleTesting;

const Vector3f kUp(0, 1, 0);

struct PlaneFixture
{
    ParticleMainSettings settings;
    ParticleSystemState state;
    ParticleArrays particles;
    CollisionModule module;

    PlaneFixture()
    {
        module.SetEnabled(true);
        state.collisionPlanes.push_back(ParticleCollisionPlane{kUp, 0.0f}); // the floor y = 0
        FillParticles(particles, 1);
        particles.agePercent[0] = 10.0f;
    }
    void Set(size_t i, const Vector3f& p, const Vector3f& v)
    {
        particles.position[i] = p;
        particles.velocity[i] = v;
    }
    void Step(float dt = 0.1f) { module.Update(settings, state, particles, 0, dt); }
};

// Size 1 (radius 0.5) at height 0.4 moving (1, -1): it touched at
// t = -0.1, contact (-0.1, 0.5); reflected offset (0.1, 0.1).
TEST(CollisionModuleTest, AFortyFiveDegreeBounceKeepsItsSpeedOrOnlyItsTangent)
{
    struct Case
    {
        float bounce;
        Vector3f position, velocity;
    } cases[] = {
        {1.0f, Vector3f(0, 0.6f, 0), Vector3f(1, 1, 0)},
        {0.0f, Vector3f(0, 0.5f, 0), Vector3f(1, 0, 0)},
        {0.5f, Vector3f(0, 0.55f, 0), Vector3f(1, 0.5f, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bounce);
        PlaneFixture f;
        f.module.m_Bounce.SetScalar(c.bounce);
        f.Set(0, Vector3f(0, 0.4f, 0), Vector3f(1, -1, 0));
        f.Step();
        ASSERT_EQ(f.particles.array_size(), 1u);
        ExpectVec(f.particles.position[0], c.position);
        ExpectVec(f.particles.velocity[0], c.velocity);
    }
}

// Dampen 0.5 halves the reflected velocity: (0.5, 0.5).
TEST(CollisionModuleTest, DampenScalesTheReflection)
{
    PlaneFixture f;
    f.module.m_Dampen.SetScalar(0.5f);
    f.Set(0, Vector3f(0, 0.4f, 0), Vector3f(1, -1, 0));
    f.Step();
    ExpectVec(f.particles.velocity[0], Vector3f(0.5f, 0.5f, 0));
}

// Energy loss 0.5 adds 50 % of age per collision: 10 → 60 → 110, dead.
TEST(CollisionModuleTest, EnergyLossKillsOnTheSecondCollision)
{
    PlaneFixture f;
    f.module.m_EnergyLossOnCollision.SetScalar(0.5f);
    f.Set(0, Vector3f(0, 0.4f, 0), Vector3f(0, -1, 0));
    f.Step();
    ASSERT_EQ(f.particles.array_size(), 1u);
    EXPECT_FLOAT_EQ(f.particles.agePercent[0], 60.0f);
    f.Set(0, Vector3f(0, 0.4f, 0), Vector3f(0, -1, 0));
    f.Step();
    EXPECT_EQ(f.particles.array_size(), 0u);
}

// Speed after a head-on bounce 0 is 0; a sideways one keeps speed 1.
TEST(CollisionModuleTest, MinimumKillSpeedTable)
{
    struct Case
    {
        float minKillSpeed;
        Vector3f velocity;
        size_t survivors;
    } cases[] = {
        {0.0f, Vector3f(0, -1, 0), 1}, // speed 0 is not below 0
        {0.5f, Vector3f(0, -1, 0), 0},
        {0.5f, Vector3f(1, -1, 0), 1},
        {2.0f, Vector3f(1, -1, 0), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.minKillSpeed);
        PlaneFixture f;
        f.module.m_Bounce.SetScalar(0.0f);
        f.module.minKillSpeed = c.minKillSpeed;
        FillParticles(f.particles, 2);
        f.Set(0, Vector3f(0, 0.4f, 0), c.velocity);
        f.Set(1, Vector3f(5, 3, 0), Vector3f(0, -1, 0)); // far above: untouched
        f.Step();
        EXPECT_EQ(f.particles.array_size(), c.survivors + 1);
        EXPECT_EQ(f.particles.position.back(), Vector3f(5, 3, 0));
    }
}

// Behind the plane, even moving away, a particle collides at once and is
// put back on the free side: contact 5.5 later along (0, 1), at y 0.5.
TEST(CollisionModuleTest, AParticleBehindThePlaneCollidesAtOnce)
{
    PlaneFixture f;
    f.Set(0, Vector3f(0, -5, 0), Vector3f(0, 1, 0));
    f.Step();
    EXPECT_GT(f.particles.position[0].y, 0.0f);
    ExpectVec(f.particles.velocity[0], Vector3f(0, -1, 0));
    // Planes never record events (their collider is 0).
    f.module.collisionMessages = true;
    f.Set(0, Vector3f(0, -5, 0), Vector3f(0, 1, 0));
    f.Step();
    EXPECT_TRUE(f.particles.collisionEvents.WriteBuffer().empty());
}

TEST(CollisionModuleTest, ADefaultModuleChangesNothing)
{
    ParticleMainSettings settings;
    ParticleSystemState state; // no planes gathered
    ParticleArrays p;
    FillParticles(p, 3);
    p.velocity[0] = Vector3f(0, -1, 0);
    CollisionModule m;
    m.Update(settings, state, p, 0, 0.1f);
    EXPECT_EQ(p.array_size(), 3u);
    EXPECT_EQ(p.velocity[0], Vector3f(0, -1, 0));
}

// The world plane y = 1, the system raised by 3: in its space y = -2.
TEST(CollisionModuleTest, PlanesMoveIntoTheLocalSpaceOfALocalSystem)
{
    ParticleMainSettings settings;
    ParticleSystemState state;
    state.localToWorld.SetTranslate(Vector3f(0, 3, 0));
    state.worldToLocal.SetTranslate(Vector3f(0, -3, 0));
    state.collisionPlanes.push_back(ParticleCollisionPlane{kUp, -1.0f});
    CollisionModule::TransformPlanesToLocal(settings, state);
    ExpectVec(state.collisionPlanes[0].normal, kUp);
    EXPECT_NEAR(state.collisionPlanes[0].distance, 2.0f, 1e-6f);
    settings.moveWithTransform = false;
    CollisionModule::TransformPlanesToLocal(settings, state);
    EXPECT_NEAR(state.collisionPlanes[0].distance, 2.0f, 1e-6f);
}

// A floor at y = 0 answering every downward segment that crosses it, as
// collider 42 on body 43; it notes each batch's size and first start.
class FloorRaycast : public IRaycast
{
public:
    size_t RaycastBatch(const dynamic_array<BatchedRaycast>& rays, BatchedRaycastHit*& hits, uint32_t, bool,
                        int maxCollisionShapes, int, bool) override
    {
        batchSizes.push_back(rays.size());
        firstStarts.push_back(rays.empty() ? -1.0f : rays[0].start.x);
        if (maxCollisionShapes <= 0)
            return 0;
        size_t n = 0;
        for (size_t q = 0; q < rays.size(); ++q)
        {
            const BatchedRaycast& r = rays[q];
            if (!(r.start.y >= 0.0f && r.end.y < 0.0f))
                continue;
            const float t = r.start.y / (r.start.y - r.end.y);
            hits[n++] = BatchedRaycastHit{uint32_t(q), r.start + (r.end - r.start) * t, kUp, 42, 43};
        }
        return n;
    }
    std::vector<size_t> batchSizes;
    std::vector<float> firstStarts;
};

struct WorldFixture : PlaneFixture
{
    FloorRaycast floor;
    IRaycast* previous;
    WorldFixture()
    {
        previous = GetRaycastInterface();
        SetRaycastInterface(&floor);
        state.collisionPlanes.clear();
        module.type = CollisionModule::kTypeWorld;
    }
    ~WorldFixture() { SetRaycastInterface(previous); }
};

// From (0, 0.05) to (0, -0.05) the cast hits (0, 0); the step crossed it
// at t = 0.5: contact (0, 1e-5), reflected to 0.05 + 2e-5 above.
TEST(CollisionModuleTest, AFakeWorldFloorBouncesAndRecordsTheEvent)
{
    WorldFixture f;
    f.module.collisionMessages = true;
    f.Set(0, Vector3f(0, -0.05f, 0), Vector3f(0, -1, 0));
    f.state.raycastBudget = 1;
    f.Step();
    ExpectVec(f.particles.position[0], Vector3f(0, 0.05f + 2e-5f, 0), 1e-6f);
    ExpectVec(f.particles.velocity[0], kUp);
    const dynamic_array<ParticleCollisionEvent>& events = f.particles.collisionEvents.WriteBuffer();
    ASSERT_EQ(events.size(), 1u);
    ExpectVec(events[0].intersection, Vector3f(0, 1e-5f, 0), 1e-7f);
    ExpectVec(events[0].normal, kUp);
    ExpectVec(events[0].velocity, Vector3f(0, -1, 0));
    EXPECT_EQ(events[0].colliderInstanceID, 42);
    EXPECT_EQ(events[0].receiverInstanceID, 43);
    EXPECT_EQ(f.state.raycastBudget, 0u);
    // No shapes to consider: no hits.
    f.module.maxCollisionShapes = 0;
    f.Set(0, Vector3f(0, -0.05f, 0), Vector3f(0, -1, 0));
    f.Step();
    ExpectVec(f.particles.position[0], Vector3f(0, -0.05f, 0));
}

static_assert(sizeof(ParticleCollisionEvent) == 44, "a collision event is eleven words");

// 25 particles, a budget of 10 each frame: windows at 0, 10, 20 (5 casts)
// and 0 again; the other particles ask the cache.
TEST(CollisionModuleTest, TheCastWindowMovesThroughTheParticlesWithTheBudget)
{
    WorldFixture f;
    f.module.quality = 1;
    FillParticles(f.particles, 25); // particle i at x = i, at rest
    const float expectedStart[] = {0, 10, 20, 0};
    const size_t expectedSize[] = {10, 10, 5, 10};
    for (int frame = 0; frame < 4; ++frame)
    {
        f.state.raycastBudget = 10;
        f.Step();
        ASSERT_EQ(f.floor.batchSizes.size(), size_t(frame + 1));
        EXPECT_EQ(f.floor.batchSizes.back(), expectedSize[frame]) << frame;
        EXPECT_EQ(f.floor.firstStarts.back(), expectedStart[frame]) << frame;
    }
    // A budget of 0 casts nothing: the interface is not called.
    f.state.raycastBudget = 0;
    f.Step();
    EXPECT_EQ(f.floor.batchSizes.size(), 4u);
}

// Medium: the first particle's cast fills the cache; a second particle
// crossing the same cell downward takes the plane from it without a cast,
// one at rest in the same cell does not collide.
TEST(CollisionModuleTest, CachedPlanesApplyOnlyToParticlesCrossingThem)
{
    WorldFixture f;
    f.module.quality = 1;
    f.module.voxelSize = 0.5f;
    f.Set(0, Vector3f(0.1f, -0.05f, 0.1f), Vector3f(0, -1, 0));
    f.state.raycastBudget = 1;
    f.Step();
    EXPECT_EQ(f.module.cache.GetSize(), 1u);
    EXPECT_GT(f.particles.position[0].y, 0.0f);

    FillParticles(f.particles, 2);
    f.Set(0, Vector3f(5, 5, 5), Vector3f(0, 0, 0)); // cast, misses
    f.Set(1, Vector3f(0.2f, -0.05f, 0.2f), Vector3f(0, -1, 0));
    f.state.raycastBudget = 1;
    f.state.castWindowStart = 0;
    f.Step();
    EXPECT_EQ(f.floor.batchSizes.back(), 1u);
    EXPECT_GT(f.particles.position[1].y, 0.0f);

    f.Set(1, Vector3f(0.2f, 0.05f, 0.2f), Vector3f(0, 1e-3f, 0)); // same cell, not crossing
    f.state.raycastBudget = 1;
    f.state.castWindowStart = 0;
    f.Step();
    EXPECT_NEAR(f.particles.position[1].y, 0.05f, 1e-6f);
}

TEST(CollisionModuleTest, WorldCollisionsWithoutAnInterfaceFindNothing)
{
    PlaneFixture f;
    IRaycast* previous = GetRaycastInterface();
    SetRaycastInterface(nullptr);
    f.state.collisionPlanes.clear();
    f.module.type = CollisionModule::kTypeWorld;
    for (int mode : {0, 1, 7})
    {
        f.module.collisionMode = mode;
        f.Set(0, Vector3f(0, -0.05f, 0), Vector3f(0, -1, 0));
        f.Step();
        EXPECT_EQ(f.particles.position[0], Vector3f(0, -0.05f, 0));
    }
    SetRaycastInterface(previous);
}

using namespace TransferTesting;

// Version 1 kept plain floats for the three curves.
struct CollisionVersion1
{
    float dampen;
    static const char* GetTypeString() { return "CollisionModule"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        bool enabled = true;
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        int type = 0;
        transfer.Transfer(type, "type");
        float bounce = 5.0f, loss = 0.25f;
        transfer.Transfer(dampen, "dampen");
        transfer.Transfer(bounce, "bounce");
        transfer.Transfer(loss, "energyLossOnCollision");
    }
};

TEST(CollisionModuleTest, VersionOneFloatsBecomeTheCurvesScalarsAndAreClamped)
{
    CollisionVersion1 v1{0.3f};
    TypeTree tree;
    BuildFieldTree(tree, v1);
    dynamic_array<uint8_t> bytes = WriteField<false>(v1);
    CollisionModule read;
    EXPECT_FALSE(SafeReadField(tree, bytes, read).corrupted);
    EXPECT_TRUE(read.GetEnabled());
    EXPECT_FLOAT_EQ(read.m_Dampen.scalar, 0.3f);
    EXPECT_FLOAT_EQ(read.m_Bounce.scalar, 2.0f);
    EXPECT_FLOAT_EQ(read.m_EnergyLossOnCollision.scalar, 0.25f);
    EXPECT_EQ(read.collidesWith.m_Bits, 0xFFFFFFFFu);
}
} // namespace

namespace
{
// A 2D floor at y = 0 for the 2D mode: it gets the particle's radius with
// each segment and answers as collider 7 on body 8.
class Floor2D : public IPhysics2D
{
public:
    void FixedUpdate() override {}
    void DynamicUpdate() override {}
    MonoObject* ConvertCollision2D(void*) override { return nullptr; }
    bool IntersectRay(const Ray&, float, uint32_t, RaycastHit2D&) override { return false; }
    Quelt::GameObject* GetHitGameObject(const RaycastHit2D&) override { return nullptr; }
    int RaycastBatch(const BatchedRaycast2D* segments, int count, CollisionSegmentHit* hits, uint32_t layerMask,
                     int limit) override
    {
        masks.push_back(layerMask);
        limits.push_back(limit);
        int n = 0;
        for (int q = 0; q < count; ++q)
        {
            const BatchedRaycast2D& s = segments[q];
            radii.push_back(s.radius);
            if (!(s.start.y >= 0.0f && s.end.y < 0.0f))
                continue;
            const float t = s.start.y / (s.start.y - s.end.y);
            hits[n++] = CollisionSegmentHit{s.index, s.start + (s.end - s.start) * t, Vector3f(0, 1, 0), 7, 8};
        }
        return n;
    }
    std::vector<uint32_t> masks;
    std::vector<int> limits;
    std::vector<float> radii;
};

TEST(CollisionModuleTest, TheTwoDimensionalModeCastsThroughTwoDimensionalPhysics)
{
    Floor2D floor;
    IPhysics2D* previous = GetIPhysics2D();
    SetIPhysics2D(&floor);
    ParticleMainSettings settings;
    ParticleSystemState state;
    ParticleArrays p;
    FillParticles(p, 1);
    p.position[0] = Vector3f(0, -0.05f, 0);
    p.velocity[0] = Vector3f(1, -1, 0);
    p.size[0] = 0.5f;
    CollisionModule m;
    m.SetEnabled(true);
    m.type = CollisionModule::kTypeWorld;
    m.collisionMode = CollisionModule::kMode2D;
    m.collidesWith.m_Bits = 0x30u;
    m.maxCollisionShapes = 9;
    m.radiusScale = 2.0f;
    m.collisionMessages = true;
    m.Update(settings, state, p, 0, 0.1f);
    SetIPhysics2D(previous);
    ASSERT_EQ(floor.masks.size(), 1u);
    EXPECT_EQ(floor.masks[0], 0x30u);
    EXPECT_EQ(floor.limits[0], 9);
    EXPECT_FLOAT_EQ(floor.radii[0], 0.5f); // size 0.5 · 0.5 · radius scale 2
    ExpectVec(p.velocity[0], Vector3f(1, 1, 0));
    EXPECT_GT(p.position[0].y, 0.0f);
    ASSERT_EQ(p.collisionEvents.WriteBuffer().size(), 1u);
    EXPECT_EQ(p.collisionEvents.WriteBuffer()[0].colliderInstanceID, 7);
    EXPECT_EQ(p.collisionEvents.WriteBuffer()[0].receiverInstanceID, 8);
}
} // namespace
