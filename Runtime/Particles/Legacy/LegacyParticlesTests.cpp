// The legacy particles: emission per frame and its caps, the animator's
// ageing, colour blend, forces and autodestruct, the world collider over a
// fake floor, the renderer's quads and its draw on the recording device,
// the stored forms of old versions and bad stored input.

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Objects/Behaviours/DelayedCallClockForTests.h"
#include "Runtime/Objects/Behaviours/DelayedCallManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IRaycast.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Particles/Legacy/LegacyParticles.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include "Runtime/Particles/ParticleTestHelpers.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraForTests.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace legacy_particles_tests
{
using ParticleTesting::ExpectVec;
using ParticleTesting::FloatOf;
using ParticleTesting::Xorshift;

// Gives each test freshly seeded generators and a fixed frame of 0.3 s, so counts and energies can
// be worked out by hand. Objects made through Make are destroyed in TearDown.
class LegacyParticlesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        ParticleEmitter::InitializeClass();
        LegacyParticles::ReseedGenerators();
        LegacyParticles::SetDeltaTimeOverride(true, 0.3f);
    }
    void TearDown() override
    {
        // Newest first, so an object goes before those that were made ahead of it.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            DestroyObjectHighLevel(*it);
        // The override is global and would otherwise leak into whatever runs next in the process.
        LegacyParticles::SetDeltaTimeOverride(false);
    }
    Quelt::GameObject& Make(const char* name)
    {
        Quelt::GameObject& go = CreateGameObject(name);
        m_Made.push_back(&go);
        return go;
    }
    template <class T> T& Add(Quelt::GameObject& go)
    {
        QueltStr error;
        Quelt::Component* c = AddComponentWithRequirements(go, T::GetClassIDStatic(), nullptr, &error);
        EXPECT_NE(c, nullptr) << error.c_str();
        return *static_cast<T*>(c);
    }
    EllipsoidParticleEmitter& Emitter(const char* name = "Sparks") { return Add<EllipsoidParticleEmitter>(Make(name)); }
    static void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            LegacyParticles::UpdateLegacyParticles();
    }
    // A test whose object is destroyed during the run must clear this list, or TearDown would
    // destroy a pointer that is no longer valid.
    std::vector<Quelt::GameObject*> m_Made;
};

TEST_F(LegacyParticlesTest, TheModuleIsTheLegacyPlayerLoopMemberAndRunsAfterASceneLoad)
{
    // The slot is global, so its old value is kept here and put back after the checks.
    const PlayerLoopCallback before = gPlayerLoopCallbacks.ParticlesLegacyUpdate;
    CallbackArray& loaded = GlobalCallbacks::Get().levelLoaded;
    // Remembered so that the callback is unregistered at the end only if this test added it.
    const bool wasRegistered = loaded.IsRegistered(&LegacyParticles::UpdateLegacyParticles);
    SetUpParticlesLegacyModule();
    EXPECT_EQ(gPlayerLoopCallbacks.ParticlesLegacyUpdate, &LegacyParticles::UpdateLegacyParticles);
    EXPECT_TRUE(loaded.IsRegistered(&LegacyParticles::UpdateLegacyParticles));
    SetUpParticlesLegacyModule(); // once only
    gPlayerLoopCallbacks.ParticlesLegacyUpdate = before;
    if (!wasRegistered)
        loaded.Unregister(&LegacyParticles::UpdateLegacyParticles);
    // Scene loads reseed the generators.
    LegacyParticles::EmissionRand().Get();
    // The draw just before moved the emission generator off its seed, so finding it equal to a
    // fresh Rand(5) shows that the load callback really reseeded it.
    GlobalCallbacks::Get().didLoadScene.Invoke();
    EXPECT_TRUE(ParticleTesting::SameState(LegacyParticles::EmissionRand(), Rand(5)));
    EXPECT_TRUE(ParticleTesting::SameState(LegacyParticles::AnimatorRand(), Rand(2)));
    const Object::RTTI* emitter = Object::ClassIDToRTTI(88);
    ASSERT_NE(emitter, nullptr);
    EXPECT_TRUE(emitter->isAbstract);
    EXPECT_STREQ(emitter->className, "ParticleEmitter");
    // The base column is a class ID too: 88 is the abstract emitter that both concrete emitters
    // derive from, and 2 is the component class above the animator and the collider.
    struct Row
    {
        int id, base;
        const char* name;
    } rows[] = {{12, 2, "ParticleAnimator"},
                {15, 88, "EllipsoidParticleEmitter"},
                {26, 25, "ParticleRenderer"},
                {76, 2, "WorldParticleCollider"},
                {87, 88, "MeshParticleEmitter"}};
    for (const Row& r : rows)
    {
        const Object::RTTI* rtti = Object::ClassIDToRTTI(r.id);
        ASSERT_NE(rtti, nullptr) << r.name;
        EXPECT_STREQ(rtti->className, r.name);
        EXPECT_EQ(rtti->base->classID, r.base) << r.name;
        EXPECT_FALSE(rtti->isAbstract) << r.name;
    }
}

// At 1 a second, a 0.3 s frame is worth 0.3 particles. Frame four reaches 0.9 + 0.3 = 1.2, emits
// one and keeps 0.2; frame seven reaches 0.8 + 0.3 = 1.1, emits the second and keeps 0.1. Dropping
// the fraction would mean that this emitter emits nothing at all.
TEST_F(LegacyParticlesTest, RateEmissionCarriesItsRemainderAndEmitsOnTheFourthFrame)
{
    EllipsoidParticleEmitter& e = Emitter();
    e.minEmission = e.maxEmission = 1.0f;
    const size_t expected[] = {0, 0, 0, 1, 1, 1, 2};
    const float remainder[] = {0.3f, 0.6f, 0.9f, 0.2f, 0.5f, 0.8f, 0.1f};
    for (int frame = 0; frame < 7; ++frame)
    {
        Frames(1);
        EXPECT_EQ(e.GetParticles().size(), expected[frame]) << frame;
        EXPECT_NEAR(e.GetEmissionRemainder(), remainder[frame], 1e-5f) << frame;
    }
}

// A frame shorter than 0.0001 s counts as paused. Three frames of 0.00009 s leave even the
// remainder at 0, so no time is saved up during a pause, while 0.0001 s counts and adds 100 ·
// 0.0001 = 0.01.
TEST_F(LegacyParticlesTest, APausedFrameUpdatesNoEmitter)
{
    EllipsoidParticleEmitter& e = Emitter();
    e.minEmission = e.maxEmission = 100.0f;
    LegacyParticles::SetDeltaTimeOverride(true, 0.00009f);
    Frames(3);
    EXPECT_TRUE(e.GetParticles().empty());
    EXPECT_EQ(e.GetEmissionRemainder(), 0.0f);
    // A pause does not take the emitter off the list, so it goes on as soon as time runs again.
    EXPECT_TRUE(e.IsInActiveList());
    LegacyParticles::SetDeltaTimeOverride(true, 0.0001f);
    Frames(1);
    EXPECT_NEAR(e.GetEmissionRemainder(), 0.01f, 1e-5f);
}

TEST_F(LegacyParticlesTest, OneShotBurstsRoundAndStopAtTheCap)
{
    struct Case
    {
        float emission;
        size_t burst;
    } cases[] = {{10.4f, 10}, {10.6f, 11}, {20000.0f, 16250}};
    for (const Case& c : cases)
    {
        EllipsoidParticleEmitter& e = Emitter();
        e.oneShot = true;
        e.minEmission = e.maxEmission = c.emission;
        Frames(1);
        EXPECT_EQ(e.GetParticles().size(), c.burst) << c.emission;
        // No second burst while any particle lives.
        Frames(1);
        EXPECT_EQ(e.GetParticles().size(), c.burst) << c.emission;
        // The emitter of this case lives until TearDown and stays listed, so it is switched off to
        // keep it out of the next case's frames.
        e.SetEnabled(false);
    }
}

// One frame of 50 s at 1000 a second asks for 50000 particles. The energy of 100 is well above the
// step, so the cap is what holds the count at 16250.
TEST_F(LegacyParticlesTest, RateEmissionNeverPassesTheCap)
{
    EllipsoidParticleEmitter& e = Emitter();
    e.minEnergy = e.maxEnergy = 100.0f;
    e.minEmission = e.maxEmission = 1000.0f;
    LegacyParticles::SetDeltaTimeOverride(true, 50.0f);
    Frames(1);
    EXPECT_EQ(e.GetParticles().capacity() >= 16250u, true);
    EXPECT_EQ(e.GetParticles().size(), 16250u);
    // Two more frames want as many again and find the array full.
    Frames(2);
    EXPECT_EQ(e.GetParticles().size(), 16250u);
    // Script emission stops there too; a negative count changes nothing.
    e.EmitParticles(10, 0.0f);
    // With a full array, a negative count must neither add nor take away.
    e.EmitParticles(-5, 0.0f);
    EXPECT_EQ(e.GetParticles().size(), 16250u);
    // The single-particle call has its own check against the cap; at the limit it does nothing.
    e.EmitParticle(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1, 1, ColorRGBA32(0xFFFFFFFFu), 0, 0);
    EXPECT_EQ(e.GetParticles().size(), 16250u);
}

// Feeds NaN, negative, infinite and huge values straight into UpdateEmitter, past the frame loop
// and its pause check. NaN and negative rates emit nothing. A step of 1e30 s may yield at most 151
// particles: 50 a second over a life of 3 s is 150, plus one.
TEST_F(LegacyParticlesTest, AbsurdRatesAndStepsStayWithinTheCap)
{
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float emission, energy, dt;
        size_t most;
    } cases[] = {{nan, 3, 0.1f, 0}, {-50, 3, 0.1f, 0}, {inf, inf, 0.1f, 16250}, {50, 3, 1e30f, 151}, {50, 3, nan, 0}};
    for (const Case& c : cases)
    {
        EllipsoidParticleEmitter& e = Emitter();
        e.minEmission = e.maxEmission = c.emission;
        e.minEnergy = e.maxEnergy = c.energy;
        e.UpdateEmitter(c.dt);
        EXPECT_LE(e.GetParticles().size(), c.most) << c.emission << " " << c.dt;
        // The remainder outlives the step. If it took on NaN or infinity, the emitter would be
        // spoiled for later frames even after its values were put right.
        EXPECT_TRUE(std::isfinite(e.GetEmissionRemainder())) << c.emission << " " << c.dt;
        e.SetEnabled(false);
    }
}

TEST_F(LegacyParticlesTest, ANegativeScriptCountLeavesTheParticles)
{
    EllipsoidParticleEmitter& e = Emitter();
    // Three particles go in first, so that a count which wrongly shrank or cleared the array would
    // show.
    e.EmitParticles(3, 0.0f);
    ASSERT_EQ(e.GetParticles().size(), 3u);
    for (int count : {0, -1, -100000})
        e.EmitParticles(count, 0.0f);
    EXPECT_EQ(e.GetParticles().size(), 3u);
}

// Pins the order of the random draws. An added, dropped or reordered draw in the ellipsoid emitter
// changes the effects that users see for a given seed, and it fails here.
TEST_F(LegacyParticlesTest, TheFirstParticleDrawsFromTheFixedSeedGenerators)
{
    // Ellipsoid of size 0 at the origin: the draws are energy, two path
    // fractions, the shell (three), the random velocity (three), the angular
    // velocity, then the size.
    EllipsoidParticleEmitter& e = Emitter();
    e.ellipsoid = Vector3f(0, 0, 0);
    e.minEnergy = 1.0f;
    e.maxEnergy = 3.0f;
    e.minSize = 0.5f;
    e.maxSize = 1.5f;
    e.EmitParticles(1, 0.0f);
    // The test's own generator, started from the seed that the ellipsoid generator gets on
    // reseeding.
    Xorshift x(3);
    const float u = FloatOf(x.Next());
    // u weighs the minimum, so a draw of 0 gives 3.0 and a draw near 1 gives almost 1.0.
    const float startEnergy = 3.0f * (1.0f - u) + 1.0f * u;
    // Energy was the first draw. Two path fractions, three for the shell, three for the velocity
    // and one for the angular velocity make nine to skip, and size is the eleventh.
    for (int i = 0; i < 9; ++i)
        x.Next();
    const float s = FloatOf(x.Next());
    const Particle& p = e.GetParticles()[0];
    EXPECT_FLOAT_EQ(p.startEnergy, startEnergy);
    // A newborn gets the frame time and 0.001 on top of its drawn energy, which makes up for being
    // aged in the frame of its birth. startEnergy leaves the addition out, so energy is above
    // startEnergy at first.
    EXPECT_FLOAT_EQ(p.energy, startEnergy + 0.3f + 0.001f);
    EXPECT_FLOAT_EQ(p.size, 1.5f * (1.0f - s) + 0.5f * s);
    EXPECT_EQ(p.color.GetUInt32(), 0xFFFFFFFFu);
    ExpectVec(p.position, Vector3f(0, 0, 0));
}

TEST_F(LegacyParticlesTest, ASceneLoadReseedsSoTheSameParticlesComeAgain)
{
    // Makes a fresh emitter with random rate and velocity, runs three frames and returns a copy of
    // its particles. Two calls differ only in the state of the generators.
    auto emitOnce = [this]
    {
        EllipsoidParticleEmitter& e = Emitter();
        e.minEmission = 2.0f;
        e.maxEmission = 20.0f;
        e.rndVelocity = Vector3f(1, 2, 3);
        Frames(3);
        std::vector<Particle> out(e.GetParticles().begin(), e.GetParticles().end());
        // Once disabled, this emitter draws no more numbers, so it cannot shift the sequence that
        // the next call sees.
        e.SetEnabled(false);
        e.ClearParticles();
        return out;
    };
    GlobalCallbacks::Get().didLoadScene.Invoke();
    const std::vector<Particle> first = emitOnce();
    // Reseeding again right before the second run is what makes both runs start from the same
    // state.
    GlobalCallbacks::Get().didLoadScene.Invoke();
    const std::vector<Particle> second = emitOnce();
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(first.size(), second.size());
    // Comparing raw bytes works because Particle has no padding, as its size assertion guarantees.
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(Particle)), 0);
    // Without the reload the generators go on and the particles differ.
    const std::vector<Particle> third = emitOnce();
    // Either a different count or different bytes will do, since the random rate may change how
    // many particles are born.
    EXPECT_TRUE(third.size() != first.size() ||
                std::memcmp(first.data(), third.data(), first.size() * sizeof(Particle)) != 0);
}

// A step of 0 is not skipped when UpdateEmitter is called directly. A rate emitter gains 0
// particles from it, but a one-shot finds its array empty and fires the whole burst.
TEST_F(LegacyParticlesTest, SimulateWithZeroTimeStillRunsTheStep)
{
    EllipsoidParticleEmitter& rate = Emitter("Rate");
    rate.UpdateEmitter(0.0f);
    EXPECT_TRUE(rate.GetParticles().empty());
    EllipsoidParticleEmitter& burst = Emitter("Burst");
    burst.oneShot = true;
    burst.minEmission = burst.maxEmission = 6.0f;
    Add<ParticleAnimator>(burst.GetGameObject());
    burst.UpdateEmitter(0.0f);
    ASSERT_EQ(burst.GetParticles().size(), 6u);
    // Born with the frame's time added, aged nothing.
    EXPECT_FLOAT_EQ(burst.GetParticles()[0].energy, 3.0f + 0.3f + 0.001f);
}

// Covers two ways of stopping. Disabling keeps the emitter on the active list with its particles
// frozen, while deactivating the game object takes it off the list.
TEST_F(LegacyParticlesTest, AnInactiveOrDisabledEmitterFreezesItsParticles)
{
    EllipsoidParticleEmitter& e = Emitter();
    Add<ParticleAnimator>(e.GetGameObject());
    e.minEmission = e.maxEmission = 10.0f;
    Frames(1);
    // 10 a second over 0.3 s makes three particles.
    ASSERT_EQ(e.GetParticles().size(), 3u);
    const float energy = e.GetParticles()[0].energy;
    e.SetEnabled(false);
    Frames(2);
    EXPECT_TRUE(e.IsInActiveList());
    EXPECT_EQ(e.GetParticles().size(), 3u);
    // Exactly equal, because neither the animator nor emission runs for a disabled emitter.
    EXPECT_EQ(e.GetParticles()[0].energy, energy);
    e.SetEnabled(true);
    e.GetGameObject().Deactivate(Quelt::kPlainDeactivate);
    EXPECT_FALSE(e.IsInActiveList());
}

// ---- mesh emitter

class MeshEmitterTest : public LegacyParticlesTest
{
protected:
    void TearDown() override
    {
        // The emitters go first, so no live emitter is left pointing at a destroyed mesh.
        LegacyParticlesTest::TearDown();
        for (Mesh* m : m_Meshes)
            DestroySingleObject(m);
    }
    // Builds a mesh with one submesh; the topology is given along with that submesh's indices. The
    // mesh is listed for destruction before it is filled.
    Mesh* MakeMesh(const std::vector<Vector3f>& vertices, const std::vector<uint16_t>& indices, int topology)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
        m_Meshes.push_back(mesh);
        mesh->SetVertices(vertices.data(), vertices.size());
        mesh->SetSubMeshCount(1, false);
        mesh->SetIndices(indices.data(), indices.size(), 0, topology);
        return mesh;
    }
    MeshParticleEmitter& Emitter(Mesh* mesh)
    {
        MeshParticleEmitter& e = Add<MeshParticleEmitter>(Make("MeshSparks"));
        // Without automatic emission the particles come from the explicit EmitParticles calls, so
        // the tests know the exact count.
        e.SetEmit(false);
        e.mesh = PPtr<Mesh>(mesh);
        return e;
    }
    std::vector<Mesh*> m_Meshes;
};

// With systematic set, particle n starts at vertex n modulo the vertex count, and the position in
// the walk carries over between calls.
TEST_F(MeshEmitterTest, SystematicEmissionWalksTheVerticesAndRestartsOnASmallerMesh)
{
    const std::vector<Vector3f> four = {Vector3f(1, 0, 0), Vector3f(0, 2, 0), Vector3f(0, 0, 3), Vector3f(4, 4, 4)};
    Mesh* big = MakeMesh(four, {0, 1, 2, 0, 2, 3}, kPrimitiveTriangles);
    MeshParticleEmitter& e = Emitter(big);
    e.systematic = true;
    for (int i = 0; i < 5; ++i)
    {
        e.EmitParticles(1, 0.0f);
        // The fifth call (i = 4) is back at vertex 0, since 4 % 4 = 0.
        ExpectVec(e.GetParticles().back().position, four[size_t(i % 4)]);
    }
    e.EmitParticles(3, 0.0f);
    // Eight particles over four vertices are two full rounds, so the index is back at 0.
    EXPECT_EQ(e.vertexIndex, 0);
    e.EmitParticles(3, 0.0f);
    ASSERT_EQ(e.vertexIndex, 3);
    // The index stands at 3 while the new mesh has two vertices. It must restart at 0 before the
    // read, giving (7, 0, 0) and leaving the index at 1.
    e.mesh = PPtr<Mesh>(MakeMesh({Vector3f(7, 0, 0), Vector3f(8, 0, 0)}, {0, 1, 1}, kPrimitiveTriangles));
    e.EmitParticles(1, 0.0f);
    ExpectVec(e.GetParticles().back().position, Vector3f(7, 0, 0));
    EXPECT_EQ(e.vertexIndex, 1);
}

// A null mesh is a valid setting. Particles are still initialised with energy and start at the
// emitter's world position.
TEST_F(MeshEmitterTest, WithoutAMeshParticlesStartAtTheEmitter)
{
    MeshParticleEmitter& e = Emitter(nullptr);
    e.GetGameObject().QueryComponentTransform<Transform>()->SetPosition(Vector3f(3, 2, 1));
    e.EmitParticles(4, 0.0f);
    ASSERT_EQ(e.GetParticles().size(), 4u);
    for (const Particle& p : e.GetParticles())
    {
        ExpectVec(p.position, Vector3f(3, 2, 1));
        EXPECT_GT(p.energy, 0.0f);
    }
}

// Triangle sampling must cope with index lists that hold no usable triangle. All 50 particles are
// appended in every case, and what differs is whether they are initialised.
TEST_F(MeshEmitterTest, ShortOrDegenerateIndexListsEndWithoutReadingPastTheMesh)
{
    const std::vector<Vector3f> v = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(1, 1, 1)};
    struct Case
    {
        const char* name;
        std::vector<uint16_t> indices;
        int topology;
        // False for lines alone: that topology leaves the new particles with no energy, while
        // triangle lists and strips without a real triangle still set them up.
        bool initialised;
    } cases[] = {
        {"strip of only repeated indices", {0, 0, 0, 1, 1, 1, 2, 2, 2}, kPrimitiveTriangleStrip, true},
        {"strip of one index pair", {0, 1}, kPrimitiveTriangleStrip, true},
        {"list shorter than a triangle", {0, 1}, kPrimitiveTriangles, true},
        {"lines have no triangles", {0, 1, 2, 3}, kPrimitiveLines, false},
        {"a good strip", {0, 1, 2, 3}, kPrimitiveTriangleStrip, true},
    };
    for (const Case& c : cases)
    {
        MeshParticleEmitter& e = Emitter(MakeMesh(v, c.indices, c.topology));
        e.interpolateTriangles = true;
        e.EmitParticles(50, 0.0f);
        ASSERT_EQ(e.GetParticles().size(), 50u) << c.name;
        for (const Particle& p : e.GetParticles())
        {
            // Compares both ways, so a particle with energy in the lines case fails as much as one
            // without energy in the other cases.
            EXPECT_EQ(p.energy > 0.0f, c.initialised) << c.name;
            // The vertices have x of 0 or 1, so a finite x within that range shows that the
            // position was not taken from memory outside the mesh.
            EXPECT_TRUE(std::isfinite(p.position.x) && p.position.x >= 0.0f && p.position.x <= 1.0f) << c.name;
        }
        // Cases share one process-wide list, so a finished emitter is put out of action.
        e.SetEnabled(false);
    }
}

// The right triangle with legs of 2 holds the points with x and y not negative and x + y at most
// 2. Barycentric weights that do not sum to 1, or a negative one, would break a bound; the small
// tolerances cover rounding.
TEST_F(MeshEmitterTest, TrianglesSpreadParticlesInsideThem)
{
    Mesh* mesh = MakeMesh({Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0)}, {0, 1, 2}, kPrimitiveTriangles);
    MeshParticleEmitter& e = Emitter(mesh);
    e.interpolateTriangles = true;
    e.EmitParticles(200, 0.0f);
    for (const Particle& p : e.GetParticles())
    {
        EXPECT_GE(p.position.x, -1e-5f);
        EXPECT_GE(p.position.y, -1e-5f);
        EXPECT_LE(p.position.x + p.position.y, 2.0f + 1e-4f);
        EXPECT_EQ(p.position.z, 0.0f);
    }
}

// ---- animator

class AnimatorTest : public LegacyParticlesTest
{
protected:
    // The emitter makes nothing on its own, and m_Info is filled by hand, because most of these
    // tests call UpdateAnimator directly on their own arrays and skip the emitter's step.
    void SetUp() override
    {
        LegacyParticlesTest::SetUp();
        m_Emitter = &Emitter("Animated");
        m_Emitter->SetEmit(false);
        m_Animator = &Add<ParticleAnimator>(m_Emitter->GetGameObject());
        m_Info.maxEmitterParticleSize = 1.0f;
        m_Info.maxEnergy = 1.0f;
        m_Info.worldSpace = true;
    }
    // With the default start energy of 1, the energy argument is also the share of life that is
    // left.
    Particle Plain(float energy, float start = 1.0f)
    {
        Particle p{};
        p.energy = energy;
        p.startEnergy = start;
        p.size = 1.0f;
        p.color = ColorRGBA32(0xFFFFFFFFu);
        return p;
    }
    EllipsoidParticleEmitter* m_Emitter = nullptr;
    ParticleAnimator* m_Animator = nullptr;
    EmitterFrameInfo m_Info;
};

// The position between keys is q = 4 · energy / startEnergy, counted from the last key. So q = 3
// is keys[1], q = 2 is keys[2], and a dying particle ends on keys[4].
TEST_F(AnimatorTest, ColoursPassTheFiveKeysOverALifetime)
{
    // Every channel falls from key to key, so each blend step is a + (b - a)·w / 256.
    const ColorRGBA32 keys[5] = {ColorRGBA32(200, 100, 250, 255), ColorRGBA32(160, 80, 200, 205),
                                 ColorRGBA32(120, 60, 150, 155), ColorRGBA32(80, 40, 100, 105),
                                 ColorRGBA32(40, 20, 50, 55)};
    for (int i = 0; i < 5; ++i)
        m_Animator->colorAnimation[i] = keys[i];
    auto blend = [](ColorRGBA32 a, ColorRGBA32 b, int w)
    {
        // Integer blend with truncation. From 160 to 200 at weight 255 it gives 160 + 40 · 255 /
        // 256 = 199, so a full-energy particle stays one step short of the first key.
        auto ch = [w](int x, int y) { return uint8_t(x + ((y - x) * w) / 256); };
        return ColorRGBA32(ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a));
    };
    struct Case
    {
        float energy;
        ColorRGBA32 expected;
    } cases[] = {
        // Full energy: q is held below 4, one 256th short of the first key.
        {1.0f, blend(keys[1], keys[0], 255)},
        {0.75f, keys[1]},
        {0.5f, keys[2]},
        {0.25f, keys[3]},
        {0.0001f, keys[4]},
        // Between keys: q = 2.5 blends the middle key halfway to the second.
        {0.625f, blend(keys[2], keys[1], 128)},
    };
    ParticleArray particles(kMemTempAlloc);
    for (const Case& c : cases)
        particles.push_back(Plain(c.energy));
    // A step of 0 leaves the energies as set, so the colours match the table exactly.
    m_Animator->UpdateAnimator(particles, m_Info, 0.0f);
    ASSERT_EQ(particles.size(), std::size(cases));
    for (size_t i = 0; i < particles.size(); ++i)
        EXPECT_EQ(particles[i].color.GetUInt32(), cases[i].expected.GetUInt32()) << cases[i].energy;
}

// A new animator has usable keys without any setup: alpha is 255 at half life and 180 a quarter of
// the life to either side of it.
TEST_F(AnimatorTest, TheDefaultKeysFadeInAndOut)
{
    ParticleArray particles(kMemTempAlloc);
    for (float e : {0.75f, 0.5f, 0.25f})
        particles.push_back(Plain(e));
    m_Animator->UpdateAnimator(particles, m_Info, 0.0f);
    EXPECT_EQ(particles[0].color.a, 180);
    EXPECT_EQ(particles[1].color.a, 255);
    EXPECT_EQ(particles[2].color.a, 180);
}

// Removal copies the last particle into the hole, so the loop must look at the same index again.
// Slot 0 falls to 0 and takes the 3.0 from the end, which becomes 2.5; then 2.0 becomes 1.5, and
// the other 0.5 is removed. Stepping on after a removal would leave the moved particle at 3.0.
TEST_F(AnimatorTest, ParticlesAtOrBelowZeroEnergyAreRemovedAndTheMovedOneIsAged)
{
    ParticleArray particles(kMemTempAlloc);
    particles.push_back(Plain(0.5f));
    particles.push_back(Plain(2.0f));
    particles.push_back(Plain(0.5f));
    particles.push_back(Plain(3.0f));
    // Colours play no part here, and the start energies of 1 lie below some of the energies.
    m_Animator->doesAnimateColor = false;
    m_Animator->UpdateAnimator(particles, m_Info, 0.5f);
    ASSERT_EQ(particles.size(), 2u);
    EXPECT_FLOAT_EQ(particles[0].energy, 2.5f); // the last moved into slot 0, aged too
    EXPECT_FLOAT_EQ(particles[1].energy, 1.5f);
}

// Damping and growth are powers of the step, here 0.5 s. Damping 0.25 leaves 0.25^0.5 = 0.5 of the
// speed, so 4 becomes 2. Growth 3 gives 4^0.5 = 2 for the size. The force is added after damping,
// so damping 0 still ends at -2 · 0.5 = -1.
TEST_F(AnimatorTest, DampingForceAndGrowth)
{
    struct Case
    {
        float damping, sizeGrow;
        Vector3f force, velocity, expectedVelocity;
        float expectedSize, expectedMaxSize;
    } cases[] = {
        {0.0f, 0.0f, Vector3f(0, -2, 0), Vector3f(5, 5, 5), Vector3f(0, -1, 0), 1.0f, 1.0f},
        {1.0f, 0.0f, Vector3f(0, 0, 0), Vector3f(1, 2, 3), Vector3f(1, 2, 3), 1.0f, 1.0f},
        {0.25f, 0.0f, Vector3f(0, 0, 0), Vector3f(4, 0, 0), Vector3f(2, 0, 0), 1.0f, 1.0f},
        {1.0f, -1.0f, Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.0f, 1.0f},
        {1.0f, 3.0f, Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 2.0f, 4.0f},
    };
    for (const Case& c : cases)
    {
        m_Animator->damping = c.damping;
        m_Animator->sizeGrow = c.sizeGrow;
        m_Animator->force = c.force;
        ParticleArray particles(kMemTempAlloc);
        // Two seconds of energy let the particle outlive the step, since a dead one would be gone
        // before the checks.
        Particle p = Plain(2.0f, 2.0f);
        p.velocity = c.velocity;
        particles.push_back(p);
        m_Animator->UpdateAnimator(particles, m_Info, 0.5f);
        ASSERT_EQ(particles.size(), 1u);
        ExpectVec(particles[0].velocity, c.expectedVelocity);
        // The particle moves with the new velocity and not the old one, so the velocity must be
        // updated before the position.
        ExpectVec(particles[0].position, c.expectedVelocity * 0.5f);
        EXPECT_NEAR(particles[0].size, c.expectedSize, 1e-5f) << c.sizeGrow;
        // The size bound looks ahead over the longest life: 1 · 4^1 = 4 for growth 3 with
        // maxEnergy 1. Shrinking particles keep the start size of 1 as their bound.
        EXPECT_NEAR(m_Info.maxParticleSize, c.expectedMaxSize, 1e-5f) << c.sizeGrow;
        // m_Info is reused between cases, so the box must restart empty in each update. With a box
        // carried over, the second case's minimum would still be at y = -0.5.
        ExpectVec(m_Info.bounds.m_Min, particles[0].position);
    }
}

// The table covers the decision and the part below it the change of state. An armed animator waits
// until something was emitted and emission has ended, while one that has had particles says yes
// even if the emitter still emits.
TEST_F(AnimatorTest, AutodestructArmsAtTheFirstParticleAndFiresWhenTheEmitterIsDone)
{
    struct Case
    {
        int state;
        bool everEmitted, emitting, expected;
    } cases[] = {
        {0, true, false, false}, {1, false, false, false}, {1, true, true, false},
        {1, true, false, true},  {2, false, true, true},
    };
    for (const Case& c : cases)
    {
        m_Animator->autodestructState = c.state;
        EmitterFrameInfo info;
        info.everEmitted = c.everEmitted;
        info.emitting = c.emitting;
        EXPECT_EQ(m_Animator->WillAutodestruct(info), c.expected) << c.state << c.everEmitted << c.emitting;
    }
    m_Animator->autodestructState = 1;
    ParticleArray particles(kMemTempAlloc);
    particles.push_back(Plain(1.0f));
    m_Animator->UpdateAnimator(particles, m_Info, 0.1f);
    // One live particle in an update is enough to move the state from 1 to 2.
    EXPECT_EQ(m_Animator->autodestructState, 2);
}

// Runs the whole chain: the burst, its ageing, the empty array and the delayed destruction. The
// manager for delayed calls is swapped for one on a test clock, so the moment of destruction is
// under the test's control.
TEST_F(AnimatorTest, AOneShotThatWillAutodestructEmitsNoSecondBurstAndDestroysItsObject)
{
    // The context holds one manager of this kind, so the old one is kept and put back at the end.
    Object* previous = GetManagerPtrFromContext(ManagerContext::kDelayedCallManager);
    DelayedCallTestClock clock;
    auto* calls = static_cast<DelayedCallManager*>(
        Object::Produce(ClassID(DelayedCallManager), 0, kMemBaseObject, kCreateObjectDefault));
    calls->SetTimeSource(&clock);
    SetManagerInContext(ManagerContext::kDelayedCallManager, calls);

    m_Emitter->oneShot = true;
    m_Emitter->minEmission = m_Emitter->maxEmission = 4.0f;
    m_Emitter->minEnergy = m_Emitter->maxEnergy = 0.5f;
    m_Animator->autodestructState = 1;
    m_Emitter->SetEmit(true);
    // The ID is kept because the object is destroyed later on, and looking up an ID is valid even
    // then.
    const int id = m_Emitter->GetGameObject().GetInstanceID();
    Frames(1);
    EXPECT_EQ(m_Emitter->GetParticles().size(), 4u);
    // Energy starts at 0.5 + 0.3 + 0.001 and goes 0.501, 0.201, -0.099 at the ends of frames one
    // to three.
    Frames(1); // 0.801 s each, aged 0.3 a frame: all die in the third
    EXPECT_EQ(m_Emitter->GetParticles().size(), 4u);
    EXPECT_EQ(calls->GetCallCount(), 0u);
    Frames(1);
    EXPECT_TRUE(m_Emitter->GetParticles().empty());
    // The next frame finds the array empty: no burst, the object goes.
    Frames(1);
    EXPECT_TRUE(m_Emitter->GetParticles().empty());
    // The destruction is queued and not carried out on the spot, so the emitter is not deleted in
    // the middle of its own update.
    EXPECT_EQ(calls->GetCallCount(), 1u);
    // The call becomes due after the frame in which it was made, so the clock has to move before
    // the due calls run.
    ++clock.frame;
    calls->RunDueCalls(DelayedCallManager::kDelayedFrameStep);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    // The game object is already gone, and TearDown must not destroy it again.
    m_Made.clear();

    // The context is switched back before the test's manager is destroyed, so it does not point at
    // a dead object in between.
    SetManagerInContext(ManagerContext::kDelayedCallManager, previous);
    DestroySingleObject(calls);
}

// Autodestruct also ends an emitter that would go on emitting. At this slow rate there is a gap
// between two particles, and the first frame that starts with an empty array after a particle has
// lived queues the destruction.
TEST_F(AnimatorTest, ARateEmitterThatRunsDryBetweenEmissionsIsDestroyed)
{
    Object* previous = GetManagerPtrFromContext(ManagerContext::kDelayedCallManager);
    DelayedCallTestClock clock;
    auto* calls = static_cast<DelayedCallManager*>(
        Object::Produce(ClassID(DelayedCallManager), 0, kMemBaseObject, kCreateObjectDefault));
    calls->SetTimeSource(&clock);
    SetManagerInContext(ManagerContext::kDelayedCallManager, calls);

    // 0.5 a second at 0.3 s a frame: the first particle in frame 7 (1.05),
    // alive 1.301 s less the 0.3 of each frame from then on: gone in frame 11.
    m_Emitter->minEmission = m_Emitter->maxEmission = 0.5f;
    m_Emitter->minEnergy = m_Emitter->maxEnergy = 1.0f;
    m_Animator->autodestructState = 1;
    m_Emitter->SetEmit(true);
    Frames(6);
    EXPECT_TRUE(m_Emitter->GetParticles().empty());
    // Six frames are worth 0.9 particles. Nothing has been emitted yet, so the animator stays
    // armed and does not fire on the empty array.
    EXPECT_EQ(m_Animator->autodestructState, 1);
    Frames(1);
    EXPECT_EQ(m_Emitter->GetParticles().size(), 1u);
    EXPECT_EQ(m_Animator->autodestructState, 2);
    Frames(4);
    EXPECT_TRUE(m_Emitter->GetParticles().empty());
    // The last particle dies within frame eleven, after the emitter's own look at the array, so
    // the call comes one frame later.
    EXPECT_EQ(calls->GetCallCount(), 0u);
    // The remainder is 0.05 after frame seven and 0.8 after frame twelve, so no new particle gets
    // in the way.
    Frames(1); // still emitting, but the array is empty
    EXPECT_EQ(calls->GetCallCount(), 1u);
    calls->ClearAll();
    m_Made.clear();

    SetManagerInContext(ManagerContext::kDelayedCallManager, previous);
    DestroySingleObject(calls);
}

// ---- world collider

class FloorRaycast : public IRaycast
{
public:
    // A floor at y = 0 with normal +y; rays from above that reach it hit.
    bool Raycast(const Ray& ray, float distance, uint32_t mask, int, RaycastHit& hit) override
    {
        // Counted before any rejection, so tests can tell a ray that missed from one that was not
        // cast.
        ++casts;
        // An empty mask, a level or rising ray and an origin below the floor all miss. Turning
        // down level rays here also keeps the division below away from 0.
        if (mask == 0 || ray.m_Direction.y >= 0.0f || ray.m_Origin.y < 0.0f)
            return false;
        // Solves origin.y + t · direction.y = 0: from 0.1 straight down with a unit direction, t
        // is 0.1. The direction must have unit length for t to compare with distance.
        const float t = -ray.m_Origin.y / ray.m_Direction.y;
        if (t > distance)
            return false;
        hit.m_Point = ray.m_Origin + ray.m_Direction * t;
        hit.m_Normal = Vector3f(0, 1, 0);
        hit.m_Distance = t;
        return true;
    }
    Quelt::GameObject* GetHitGameObject(const RaycastHit&) override { return floor; }
    Quelt::GameObject* floor = nullptr;
    int casts = 0;
};

class ColliderTest : public AnimatorTest
{
protected:
    void SetUp() override
    {
        AnimatorTest::SetUp();
        m_Collider = &Add<WorldParticleCollider>(m_Emitter->GetGameObject());
        // The raycast interface is global and m_Floor is a member of the fixture. TearDown
        // restores the previous one before anything else, so no pointer to a destroyed floor stays
        // behind.
        m_Previous = GetRaycastInterface();
        SetRaycastInterface(&m_Floor);
    }
    void TearDown() override
    {
        SetRaycastInterface(m_Previous);
        AnimatorTest::TearDown();
    }
    // A particle that fell from (0, 0.1, 0) to (0, -0.1, 0) in 0.1 s.
    Particle Falling(float speed, float size = 1.0f)
    {
        Particle p = Plain(5.0f, 5.0f);
        p.size = size;
        p.velocity = Vector3f(0, -speed, 0);
        // The end of the step, where a particle from y = 0.1 arrives: speed 2 ends at -0.1, speed
        // 1.8 at -0.08, and speed 0 stays at 0.1. The collider has to work out the start from
        // position, velocity and step.
        p.position = Vector3f(0, 0.1f - speed * 0.1f, 0);
        return p;
    }
    WorldParticleCollider* m_Collider = nullptr;
    FloorRaycast m_Floor;
    IRaycast* m_Previous = nullptr;
};

// The reflected velocity (0, 2, 0) is halved by the default bounce factor. The particle is then
// placed at the hit point plus 0.51 of its size along the normal, 1.02 for size 2, so that it does
// not begin the next step touching the floor.
TEST_F(ColliderTest, AFallingParticleBouncesWithHalfItsSpeedAboveTheFloor)
{
    ParticleArray particles(kMemTempAlloc);
    particles.push_back(Falling(2.0f, 2.0f));
    m_Collider->UpdateCollider(particles, m_Info, 0.1f);
    ASSERT_EQ(particles.size(), 1u);
    ExpectVec(particles[0].velocity, Vector3f(0, 1, 0));
    ExpectVec(particles[0].position, Vector3f(0, 2.0f * 0.51f, 0));
    // The default energy loss is 0, so a bounce does not shorten the particle's life.
    EXPECT_FLOAT_EQ(particles[0].energy, 5.0f);
}

// Each row changes what a hit does to a particle with 5 s of energy. The kill speed is compared
// after the bounce, with 1.8 · 0.5 = 0.9 below the limit of 1, and the comparison is strict. A
// loss of 5 leaves 0, which counts as dead.
TEST_F(ColliderTest, KillSpeedEnergyLossAndMask)
{
    struct Case
    {
        const char* name;
        float speed, minKill, loss;
        uint32_t mask;
        size_t left;
    } cases[] = {
        {"reflected 0.9 under 1 dies", 1.8f, 1.0f, 0.0f, ~0u, 0},
        {"reflected exactly 1 lives", 2.0f, 1.0f, 0.0f, ~0u, 1},
        {"loss of the whole energy kills", 2.0f, 0.0f, 5.0f, ~0u, 0},
        {"mask 0 hits nothing", 2.0f, 1.0f, 5.0f, 0u, 1},
        {"a still particle is never cast", 0.0f, 1.0f, 5.0f, ~0u, 1},
    };
    for (const Case& c : cases)
    {
        m_Collider->minKillVelocity = c.minKill;
        m_Collider->collisionEnergyLoss = c.loss;
        m_Collider->collidesWith = BitField(c.mask);
        ParticleArray particles(kMemTempAlloc);
        particles.push_back(Falling(c.speed));
        m_Floor.casts = 0;
        m_Collider->UpdateCollider(particles, m_Info, 0.1f);
        EXPECT_EQ(particles.size(), c.left) << c.name;
        if (c.speed == 0.0f)
        {
            // A particle at rest has no direction to cast along, so it must be skipped before the
            // query and not just miss.
            EXPECT_EQ(m_Floor.casts, 0) << c.name;
        }
    }
}

// A player without physics has no raycast interface. The update must then return without moving,
// slowing or removing anything, which the byte comparison checks for all fields at once.
TEST_F(ColliderTest, WithoutTheRaycastInterfaceParticlesAreUntouched)
{
    SetRaycastInterface(nullptr);
    ParticleArray particles(kMemTempAlloc);
    particles.push_back(Falling(2.0f));
    const Particle before = particles[0];
    m_Collider->UpdateCollider(particles, m_Info, 0.1f);
    EXPECT_EQ(std::memcmp(&before, &particles[0], sizeof(Particle)), 0);
}

// Positions are local while the floor is in world space, so the collider converts there and back.
// Local y = -5.1 under an emitter at height 5 is world -0.1. The bounce ends at world 0.51, which
// is stored as -4.49.
TEST_F(ColliderTest, ALocalSpaceEmitterBouncesInWorldCoordinates)
{
    m_Emitter->GetGameObject().QueryComponentTransform<Transform>()->SetPosition(Vector3f(0, 5, 0));
    m_Info.worldSpace = false;
    ParticleArray particles(kMemTempAlloc);
    Particle p = Falling(2.0f);
    p.position.y -= 5.0f; // local: the same world path
    particles.push_back(p);
    m_Collider->UpdateCollider(particles, m_Info, 0.1f);
    ASSERT_EQ(particles.size(), 1u);
    ExpectVec(particles[0].velocity, Vector3f(0, 1, 0));
    ExpectVec(particles[0].position, Vector3f(0, 0.51f - 5.0f, 0));
}

// ---- renderer

TEST(LegacyParticleQuads, CornersOfEachModeForOneParticle)
{
    // Size 2 gives corners one unit from the centre, 10 in front of an identity view. The table
    // lists them in vertex order, beginning at the upper left for an unrotated billboard.
    Particle p{};
    p.position = Vector3f(0, 0, -10);
    p.size = 2.0f;
    p.energy = p.startEnergy = 1.0f;
    p.color = ColorRGBA32(10, 20, 30, 40);
    struct Case
    {
        int mode;
        Vector3f velocity;
        // In radians. The quarter turn moves the first corner from (-1, 1) to (1, 1), which is
        // clockwise as seen on screen.
        float rotation;
        // Modes 0 and 2 give the same corners, since sorting does not change the shape. The
        // stretched modes need a direction: without velocity mode 3 shrinks to a point and mode 1
        // to a line. Mode 4 lies flat in x and z. An unknown mode, 9, puts all corners at the
        // centre, so it draws nothing visible yet still fills its four vertices.
        Vector3f c[4];
    } cases[] = {
        {0,
         Vector3f(0, 0, 0),
         0.0f,
         {Vector3f(-1, 1, -10), Vector3f(1, 1, -10), Vector3f(1, -1, -10), Vector3f(-1, -1, -10)}},
        {2,
         Vector3f(0, 0, 0),
         0.0f,
         {Vector3f(-1, 1, -10), Vector3f(1, 1, -10), Vector3f(1, -1, -10), Vector3f(-1, -1, -10)}},
        {0,
         Vector3f(0, 0, 0),
         1.5707964f,
         {Vector3f(1, 1, -10), Vector3f(1, -1, -10), Vector3f(-1, -1, -10), Vector3f(-1, 1, -10)}},
        {1,
         Vector3f(1, 0, 0),
         0.0f,
         {Vector3f(0, 1, -10), Vector3f(4, 1, -10), Vector3f(4, -1, -10), Vector3f(0, -1, -10)}},
        {3,
         Vector3f(1, 0, 0),
         0.0f,
         {Vector3f(0, -1, -10), Vector3f(-4, -1, -10), Vector3f(-4, 1, -10), Vector3f(0, 1, -10)}},
        {3,
         Vector3f(0, 0, 0),
         0.0f,
         {Vector3f(0, 0, -10), Vector3f(0, 0, -10), Vector3f(0, 0, -10), Vector3f(0, 0, -10)}},
        {1,
         Vector3f(0, 0, 0),
         0.0f,
         {Vector3f(0, 1, -10), Vector3f(0, 1, -10), Vector3f(0, -1, -10), Vector3f(0, -1, -10)}},
        {4,
         Vector3f(0, 0, 0),
         0.0f,
         {Vector3f(-1, 0, -9), Vector3f(1, 0, -9), Vector3f(1, 0, -11), Vector3f(-1, 0, -11)}},
        {5,
         Vector3f(0, 0, 0),
         0.0f,
         {Vector3f(1, 1, -10), Vector3f(-1, 1, -10), Vector3f(-1, -1, -10), Vector3f(1, -1, -10)}},
        {9,
         Vector3f(0, 0, 0),
         0.0f,
         {Vector3f(0, 0, -10), Vector3f(0, 0, -10), Vector3f(0, 0, -10), Vector3f(0, 0, -10)}},
    };
    for (const Case& c : cases)
    {
        LegacyQuadSettings s;
        s.mode = c.mode;
        s.cameraForward = Vector3f(0, 0, -1);
        s.sizeA = -1.0f; // no limit at this depth
        Particle q = p;
        q.velocity = c.velocity;
        q.rotation = c.rotation;
        ParticleVertex v[4];
        BuildLegacyParticleQuads(&q, 1, s, v);
        for (int k = 0; k < 4; ++k)
        {
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << " corner " << k);
            ExpectVec(v[k].position, c.c[k], 1e-4f);
            // The normal faces the camera in view space whatever the mode, even for the flat quads
            // of mode 4.
            ExpectVec(v[k].normal, Vector3f(0, 0, 1));
            EXPECT_EQ(v[k].color.GetUInt32(), p.color.GetUInt32());
        }
        // Corner 0 is the upper left of the texture and corner 2 the lower right. The texture is
        // tied to corner order, so a rotated quad carries its picture along.
        EXPECT_EQ(v[0].uv[0], 0.0f);
        EXPECT_EQ(v[0].uv[1], 1.0f);
        EXPECT_EQ(v[2].uv[0], 1.0f);
        EXPECT_EQ(v[2].uv[1], 0.0f);
    }
}

// The largest drawn size is sizeA · z + sizeB, with z negative in front of the camera. sizeB alone
// gives a limit that does not depend on depth.
TEST(LegacyParticleQuads, DrawnSizeIsLimitedByTheViewWidthAtTheParticle)
{
    // Perspective: the view is 10 wide at depth 10 (farLen / far = 1).
    LegacyQuadSettings s;
    // A quarter of the view: -0.25 · -10 = 2.5, so size 5 is cut to 2.5 and size 1 is left alone.
    s.sizeA = -(1.0f * 0.25f);
    for (float size : {5.0f, 1.0f})
    {
        Particle p{};
        p.position = Vector3f(0, 0, -10);
        p.size = size;
        ParticleVertex v[4];
        BuildLegacyParticleQuads(&p, 1, s, v);
        EXPECT_FLOAT_EQ(v[1].position.x - v[0].position.x, std::min(size, 2.5f)) << size;
    }
    // Orthographic: a fixed limit b.
    s.sizeA = 0.0f;
    s.sizeB = 0.5f;
    Particle p{};
    // Ten times deeper than before, yet the drawn size is 0.5, because sizeA is 0.
    p.position = Vector3f(0, 0, -100);
    p.size = 3.0f;
    ParticleVertex v[4];
    BuildLegacyParticleQuads(&p, 1, s, v);
    EXPECT_FLOAT_EQ(v[1].position.x - v[0].position.x, 0.5f);
}

// Checks the table of tiles and then which tile a particle of a given age gets. Tiles are numbered
// from the top row, left to right, and the top row has v = 0.5 because v runs upwards.
TEST_F(LegacyParticlesTest, UVFramesOfAFourByTwoSheetFollowTheParticlesAge)
{
    ParticleRenderer& r = Add<ParticleRenderer>(Make("Sheet"));
    r.SetUVAnimationXTile(4);
    r.SetUVAnimationYTile(2);
    ASSERT_EQ(r.GetUVFrameCount(), 8);
    const Rectf expected[8] = {{0, 0.5f, 0.25f, 0.5f},     {0.25f, 0.5f, 0.25f, 0.5f}, {0.5f, 0.5f, 0.25f, 0.5f},
                               {0.75f, 0.5f, 0.25f, 0.5f}, {0, 0, 0.25f, 0.5f},        {0.25f, 0, 0.25f, 0.5f},
                               {0.5f, 0, 0.25f, 0.5f},     {0.75f, 0, 0.25f, 0.5f}};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_FLOAT_EQ(r.GetUVFrames()[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(r.GetUVFrames()[i].y, expected[i].y) << i;
        EXPECT_FLOAT_EQ(r.GetUVFrames()[i].width, expected[i].width) << i;
        EXPECT_FLOAT_EQ(r.GetUVFrames()[i].height, expected[i].height) << i;
    }
    struct Case
    {
        float t, cycles;
        // The frame is int((1 - t) · totalFrames) modulo 8. Half life over one cycle gives 4; at
        // two cycles t = 0.4 gives int(9.6) = 9, which wraps to 1. With 0 cycles there are no
        // frames to run through and the first tile is used.
        int frame;
    } cases[] = {{1.0f, 1, 0}, {0.5f, 1, 4}, {0.01f, 1, 7}, {0.5f, 2, 0}, {0.4f, 2, 1}, {0.01f, 0, 0}};
    for (const Case& c : cases)
    {
        LegacyQuadSettings s;
        s.sizeA = -1.0f;
        s.uvFrames = r.GetUVFrames();
        s.uvFrameCount = r.GetUVFrameCount();
        s.totalFrames = int(8 * c.cycles);
        Particle p{};
        p.position = Vector3f(0, 0, -1);
        p.startEnergy = 1.0f;
        p.energy = c.t;
        ParticleVertex v[4];
        BuildLegacyParticleQuads(&p, 1, s, v);
        const Rectf& f = expected[c.frame];
        // Corner 3 is the lower left of the quad and so takes the tile's origin; corner 1 is the
        // opposite one and takes origin plus size.
        EXPECT_FLOAT_EQ(v[3].uv[0], f.x) << c.t << " " << c.cycles;
        EXPECT_FLOAT_EQ(v[3].uv[1], f.y) << c.t << " " << c.cycles;
        EXPECT_FLOAT_EQ(v[1].uv[0], f.x + f.width) << c.t;
        EXPECT_FLOAT_EQ(v[1].uv[1], f.y + f.height) << c.t;
    }
    // Tile counts of 0 or less store 1; 1 x 1 uses the whole texture.
    r.SetUVAnimationXTile(0);
    r.SetUVAnimationYTile(-3);
    EXPECT_EQ(r.GetUVAnimation().xTile, 1);
    EXPECT_EQ(r.GetUVAnimation().yTile, 1);
    // A single tile makes no table. A count of 0 tells the quad builder to use the plain 0 to 1
    // coordinates.
    EXPECT_EQ(r.GetUVFrameCount(), 0);
}

class RefusingBuffer : public ChunkedDynamicGeometryBuffer
{
public:
    using ChunkedDynamicGeometryBuffer::ChunkedDynamicGeometryBuffer;
    // Fails as a buffer without room would: the handle is left empty and the result is false, so
    // the renderer has nothing to write into.
    bool GetChunk(uint32_t, uint32_t, uint32_t, GfxPrimitiveType, DynamicGeometryChunkHandle& handle) override
    {
        handle = DynamicGeometryChunkHandle();
        return false;
    }
};

// Renders through a recording device that keeps draws and vertices for inspection. The device, the
// current camera and the frame time are global and are put back in TearDown.
class LegacyRendererTest : public CameraTestBase
{
protected:
    void SetUp() override
    {
        CameraTestBase::SetUp();
        LegacyParticles::ReseedGenerators();
        LegacyParticles::SetDeltaTimeOverride(true, 0.1f);
        m_Previous = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
        UseDevice(false, false);
    }
    void TearDown() override
    {
        // Cleared before the base fixture's teardown, so the render manager does not keep a
        // pointer to a camera that is about to go.
        GetRenderManager().SetCurrentCamera(nullptr);
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            DestroyObjectHighLevel(*it);
        CameraTestBase::TearDown();
        // The previous device is installed again before the recording one is freed, so the global
        // pointer does not refer to a deleted device.
        SetGfxDevice(m_Previous);
        m_Device.reset();
        LegacyParticles::SetDeltaTimeOverride(false);
    }
    // Replaces the device with one that has the given abilities. The global pointer is cleared
    // first, then the old device is freed and the new one installed. State set on the old device,
    // such as the view matrix, is lost, so call this before Viewing.
    void UseDevice(bool nativeQuads, bool refuse)
    {
        SetGfxDevice(nullptr);
        m_Device.reset();
        m_Device = std::make_unique<RecordingGfxDevice>(kGfxRendererNull, [nativeQuads](GraphicsCaps& caps)
                                                        { caps.hasNativeQuads = nativeQuads; });
        m_Device->SetDynamicGeometryBufferFactory(
            [refuse](GfxDevice& device) -> DynamicGeometryBuffer*
            {
                if (refuse)
                    return QUELT_NEW(RefusingBuffer, kMemGfxDevice)(device, 2, 0, 0);
                return QUELT_NEW(ChunkedDynamicGeometryBuffer, kMemGfxDevice)(device, 2, 0, 0);
            });
        SetGfxDevice(m_Device.get());
    }
    // Binds the four channels that a ParticleVertex carries: position, normal, colour and one
    // texture coordinate.
    static ChannelAssigns Channels()
    {
        ChannelAssigns channels;
        channels.Bind(kShaderChannelVertex, kVertexInputVertex);
        channels.Bind(kShaderChannelNormal, kVertexInputNormal);
        channels.Bind(kShaderChannelColor, kVertexInputColor);
        channels.Bind(kShaderChannelTexCoord0, kVertexInputTexCoord0);
        return channels;
    }
    // Emitter, renderer and the given particles (size 1, energy 1).
    ParticleRenderer& MakeParticles(const std::vector<Vector3f>& positions)
    {
        Quelt::GameObject& go = CreateGameObject("Particles");
        m_Made.push_back(&go);
        QueltStr error;
        auto& e = *static_cast<EllipsoidParticleEmitter*>(
            AddComponentWithRequirements(go, ClassID(EllipsoidParticleEmitter), nullptr, &error));
        auto& r = *static_cast<ParticleRenderer*>(
            AddComponentWithRequirements(go, ClassID(ParticleRenderer), nullptr, &error));
        e.SetEmit(false);
        for (const Vector3f& p : positions)
            e.EmitParticle(p, Vector3f(0, 0, 0), 1.0f, 1.0f, ColorRGBA32(255, 0, 0, 255), 0, 0);
        // No emitter step runs in these tests, so the frame info that it would fill is set by
        // hand; the renderer reads its space and size from there.
        e.GetFrameInfo().worldSpace = true;
        e.GetFrameInfo().maxParticleSize = 1.0f;
        // Far above the sizes used, so that the limit relative to the view does not cut the quads.
        r.maxParticleSize = 100.0f;
        r.SetMaterialCount(1);
        return r;
    }
    static ParticleEmitter& EmitterOf(ParticleRenderer& r)
    {
        // Asking for the abstract class finds the ellipsoid emitter, the same way the renderer can
        // serve either kind.
        return *r.GetGameObject().QueryComponent<ParticleEmitter>();
    }
    Camera& Viewing()
    {
        Camera* camera = MakeCameraObject();
        // The camera looks along +z from -10, so the world origin is 10 in front of it, at view z
        // = -10.
        camera->GetGameObject().QueryComponentTransform<Transform>()->SetPosition(Vector3f(0, 0, -10));
        GetRenderManager().SetCurrentCamera(camera);
        // Puts the camera's matrix on the device, so a test can see whether Render restores it.
        m_Device->SetViewMatrix(camera->GetWorldToCameraMatrix());
        return *camera;
    }
    std::unique_ptr<RecordingGfxDevice> m_Device;
    GfxDevice* m_Previous = nullptr;
    std::vector<Quelt::GameObject*> m_Made;
};

TEST_F(LegacyRendererTest, OneDrawOfViewSpaceQuadsAsTrianglesWithoutNativeQuads)
{
    Viewing();
    ParticleRenderer& r = MakeParticles({Vector3f(0, 0, 0), Vector3f(1, 2, 0)});
    r.Render(0, Channels());
    ASSERT_EQ(m_Device->GetDraws().size(), 1u);
    const RecordedGfxDraw& draw = m_Device->GetDraws()[0];
    ASSERT_EQ(draw.ranges.size(), 1u);
    EXPECT_EQ(draw.ranges[0].topology, kPrimitiveTriangles);
    // Two quads of two triangles each: 2 · 6 = 12 indices.
    EXPECT_EQ(draw.ranges[0].indexCount, 12u);
    // The camera's view matrix is back; the quads were drawn with the identity.
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(m_Device->GetViewMatrix()[k], GetRenderManager().GetCurrentCamera()->GetWorldToCameraMatrix()[k]);
    // The recorded chunk is raw bytes, so it is copied into typed vertices before reading.
    std::vector<ParticleVertex> v(draw.vertices[0].size() / sizeof(ParticleVertex));
    std::memcpy(v.data(), draw.vertices[0].data(), v.size() * sizeof(ParticleVertex));
    ASSERT_GE(v.size(), 8u);
    // Particle 1 at (1, 2, 0) is 10 in front of the camera: view (1, 2, -10).
    ExpectVec(v[4].position, Vector3f(0.5f, 2.5f, -10));
    // Vertex 4 is the first corner of the second particle, its centre moved by half the size: (1 -
    // 0.5, 2 + 0.5).
    EXPECT_EQ(v[4].color.r, 255);
}

// A device that can draw quads itself gets four vertices a particle and needs no indices for the
// two triangles.
TEST_F(LegacyRendererTest, NativeQuadsDrawWithoutIndices)
{
    UseDevice(true, false);
    Viewing();
    ParticleRenderer& r = MakeParticles({Vector3f(0, 0, 0)});
    r.Render(0, Channels());
    ASSERT_EQ(m_Device->GetDraws().size(), 1u);
    EXPECT_EQ(m_Device->GetDraws()[0].ranges[0].topology, kPrimitiveQuads);
    EXPECT_EQ(m_Device->GetDraws()[0].ranges[0].vertexCount, 4u);
}

// Both failures must end quietly, without a draw. The particles belong to the emitter, so a failed
// draw leaves them in place.
TEST_F(LegacyRendererTest, ARefusedChunkOrNoCameraDrawsNothing)
{
    ParticleRenderer& r = MakeParticles({Vector3f(0, 0, 0)});
    r.Render(0, Channels()); // no current camera
    EXPECT_TRUE(m_Device->GetDraws().empty());
    UseDevice(false, true);
    Viewing();
    r.Render(0, Channels());
    EXPECT_TRUE(m_Device->GetDraws().empty());
    EXPECT_EQ(EmitterOf(r).GetParticles().size(), 1u);
}

// Sorting works on the emitter's own array and not on a copy, so particle indices are not stable
// across a render in this mode. With the camera at z = -10 looking towards +z, the largest z is
// the farthest.
TEST_F(LegacyRendererTest, SortedModeLeavesTheArrayFarthestFirst)
{
    Viewing();
    ParticleRenderer& r = MakeParticles({Vector3f(0, 0, 0), Vector3f(1, 0, 5), Vector3f(2, 0, -5), Vector3f(3, 0, 8)});
    r.stretchParticles = kLegacySortedBillboard;
    r.Render(0, Channels());
    const ParticleArray& p = EmitterOf(r).GetParticles();
    ASSERT_EQ(p.size(), 4u);
    const float order[] = {8, 5, 0, -5};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p[size_t(i)].position.z, order[i]) << i;
}

TEST_F(LegacyRendererTest, BoundsArePaddedAndZeroWithoutParticles)
{
    ParticleRenderer& r = MakeParticles({Vector3f(0, 0, 0), Vector3f(2, 4, 6)});
    ParticleEmitter& e = EmitterOf(r);
    e.GetFrameInfo().maxParticleSize = 2.0f;
    r.BoundsChanged();
    const AABB& box = r.GetWorldAABBUpdated();
    // Half the diagonal of a square of size 2: 2 · sqrt(0.5) = 1.414. A billboard may be rotated,
    // so padding by half the side would let corners stick out of the box.
    const float pad = 2.0f * 0.70710677f;
    ExpectVec(box.GetCenter(), Vector3f(1, 2, 3));
    ExpectVec(box.GetExtent(), Vector3f(1 + pad, 2 + pad, 3 + pad));
    e.ClearParticles();
    // An emptied emitter must give a zero box at the origin and not the inverted, infinite box
    // that empty particle bounds start as.
    r.BoundsChanged();
    ExpectVec(r.GetWorldAABBUpdated().GetExtent(), Vector3f(0, 0, 0));
    ExpectVec(r.GetWorldAABBUpdated().GetCenter(), Vector3f(0, 0, 0));
}

// Local positions run from 0 to 2, so the world centre is 10 + 1 = 11 and the extent is 1. The
// scale of 3 has no part in it, because particles are simulated without it.
TEST_F(LegacyRendererTest, ALocalSpaceBoxFollowsTheTransformWithoutScale)
{
    ParticleRenderer& r = MakeParticles({Vector3f(0, 0, 0), Vector3f(2, 0, 0)});
    ParticleEmitter& e = EmitterOf(r);
    e.GetFrameInfo().worldSpace = false;
    e.GetFrameInfo().maxParticleSize = 0.0f;
    Transform& t = *r.GetGameObject().QueryComponentTransform<Transform>();
    t.SetPosition(Vector3f(10, 0, 0));
    t.SetLocalScale(Vector3f(3, 3, 3));
    r.BoundsChanged();
    ExpectVec(r.GetWorldAABBUpdated().GetCenter(), Vector3f(11, 0, 0));
    ExpectVec(r.GetWorldAABBUpdated().GetExtent(), Vector3f(1, 0, 0));
    // Moving the object shifts the world box to 20 + 1 = 21 while the local box keeps its centre
    // at 1.
    t.SetPosition(Vector3f(20, 0, 0));
    r.TransformChanged(); // what the transform's message does in the player
    ExpectVec(r.GetWorldAABBUpdated().GetCenter(), Vector3f(21, 0, 0));
    ExpectVec(r.GetLocalAABB().GetCenter(), Vector3f(1, 0, 0));
}

// A renderer alone on its object has nothing to measure or draw. Its first update takes it off the
// list, and a direct Render call returns without a draw.
TEST_F(LegacyRendererTest, ARendererWithoutEmitterLeavesTheUpdateList)
{
    Quelt::GameObject& go = CreateGameObject("Lonely");
    m_Made.push_back(&go);
    QueltStr error;
    auto& r =
        *static_cast<ParticleRenderer*>(AddComponentWithRequirements(go, ClassID(ParticleRenderer), nullptr, &error));
    r.UpdateManagerState(true);
    r.UpdateRenderer();
    EXPECT_FALSE(r.IsInUpdateList());
    Viewing();
    r.Render(0, Channels());
    EXPECT_TRUE(m_Device->GetDraws().empty());
}

// ---- stored forms

struct StoredEmitterV1
{
    // The object reference is spelled out as two plain numbers, so the form needs no object
    // pointer of its own.
    int32_t gameObjectFile = 0;
    int64_t gameObjectPath = 0;
    bool enabled = true, emit = false;
    float minSize = 0.2f, maxSize = 0.4f, minEnergy = 1, maxEnergy = 2, minEmission = 3, maxEmission = 4;
    Vector3f worldVelocity = Vector3f(1, 0, 0), localVelocity = Vector3f(0, 1, 0), rndVelocity = Vector3f(0, 0, 1);
    float emitterVelocityScale = 2.0f;
    Vector3f tangentVelocity = Vector3f(0, 0, 0);
    float angularVelocity = 0, rndAngularVelocity = 0;
    bool rndRotation = false, worldSpace = false, oneShot = false;
    Vector3f ellipsoid = Vector3f(2, 3, 4);
    float minEmitterRange = 0.5f;
    // The type name has to match the live class, since the stored form is read back as that type.
    static const char* GetTypeString() { return "EllipsoidParticleEmitter"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class T> void Transfer(T& transfer)
    {
        // Writing version 1 is what makes IsOldVersion(1) true when the emitter reads these bytes.
        transfer.SetVersion(1);
        transfer.Transfer(gameObjectFile, "m_GameObject.m_FileID");
        transfer.Transfer(gameObjectPath, "m_GameObject.m_PathID");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Transfer(emit, "m_Emit");
        transfer.Align();
        transfer.Transfer(minSize, "minSize");
        transfer.Transfer(maxSize, "maxSize");
        transfer.Transfer(minEnergy, "minEnergy");
        transfer.Transfer(maxEnergy, "maxEnergy");
        transfer.Transfer(minEmission, "minEmission");
        transfer.Transfer(maxEmission, "maxEmission");
        transfer.Transfer(worldVelocity, "worldVelocity");
        transfer.Transfer(localVelocity, "localVelocity");
        transfer.Transfer(rndVelocity, "rndVelocity");
        transfer.Transfer(emitterVelocityScale, "emitterVelocityScale");
        transfer.Transfer(tangentVelocity, "tangentVelocity");
        transfer.Transfer(angularVelocity, "angularVelocity");
        transfer.Transfer(rndAngularVelocity, "rndAngularVelocity");
        transfer.Transfer(rndRotation, "rndRotation");
        transfer.Transfer(worldSpace, "Simulate in Worldspace?");
        transfer.Transfer(oneShot, "m_OneShot");
        transfer.Align();
        transfer.Transfer(ellipsoid, "m_Ellipsoid");
        transfer.Transfer(minEmitterRange, "m_MinEmitterRange");
    }
};

// Builds data in the old form together with its type tree and reads it into a current emitter. The
// scale of 2 becomes 2 / 40 = 0.05, and the neighbouring fields must come through unchanged, which
// shows that the reading stayed in step.
TEST_F(LegacyParticlesTest, VersionOneEmitterVelocityScaleIsDividedByForty)
{
    StoredEmitterV1 old;
    TypeTree tree(kMemTypeTree);
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    BuildStoredForm(old, tree, stored);
    std::vector<uint8_t> bytes(stored.begin(), stored.end());
    EllipsoidParticleEmitter& e = Emitter();
    EXPECT_FALSE(ReadObjectBytesTolerantly(tree, bytes, e).corrupted);
    EXPECT_FLOAT_EQ(e.emitterVelocityScale, 0.05f);
    EXPECT_EQ(e.maxEmission, 4.0f);
    EXPECT_FALSE(e.GetEmit());
    EXPECT_FALSE(e.GetUseWorldSpace());
    ExpectVec(e.ellipsoid, Vector3f(2, 3, 4));
    EXPECT_EQ(e.minEmitterRange, 0.5f);
}

struct StoredRendererV1
{
    float cameraVelocityScale = 0.5f;
    int32_t stretch = 3;
    float lengthScale = 4, velocityScale = 1, maxSize = 0.5f;
    // The old form has a single count of frames and no rows or columns.
    int32_t animatedTextureCount = 6;
    static const char* GetTypeString() { return "ParticleRenderer"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(cameraVelocityScale, "m_CameraVelocityScale");
        transfer.Transfer(stretch, "m_StretchParticles");
        transfer.Transfer(lengthScale, "m_LengthScale");
        transfer.Transfer(velocityScale, "m_VelocityScale");
        transfer.Transfer(maxSize, "m_MaxParticleSize");
        transfer.Transfer(animatedTextureCount, "m_AnimatedTextureCount");
    }
};

TEST_F(LegacyParticlesTest, AnOldRendererReadsItsFrameCountAsColumns)
{
    StoredRendererV1 old;
    TypeTree tree(kMemTypeTree);
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    BuildStoredForm(old, tree, stored);
    std::vector<uint8_t> bytes(stored.begin(), stored.end());
    ParticleRenderer& r = Add<ParticleRenderer>(Make("Old"));
    // Set beforehand because the old data has no row count: the value must survive the read, while
    // the old count of 6 becomes the number of columns.
    r.SetUVAnimationYTile(3);
    ReadObjectBytesTolerantly(tree, bytes, r);
    EXPECT_EQ(r.GetUVAnimation().xTile, 6);
    EXPECT_EQ(r.GetUVAnimation().yTile, 3);
    EXPECT_EQ(r.stretchParticles, 3);
    EXPECT_EQ(r.lengthScale, 4.0f);
}

// Writes one component of each kind, reads it into a new object and writes that again. Equal bytes
// mean that no field is lost between writing and reading.
TEST_F(LegacyParticlesTest, StreamedFormsRoundTripAndTruncatedOnesFailSafely)
{
    Quelt::GameObject& go = Make("Stored");
    EllipsoidParticleEmitter& e = Add<EllipsoidParticleEmitter>(go);
    e.maxEmission = 7.0f;
    e.ellipsoid = Vector3f(1, 2, 3);
    ParticleAnimator& a = Add<ParticleAnimator>(go);
    a.damping = 0.5f;
    a.autodestructState = 2;
    WorldParticleCollider& c = Add<WorldParticleCollider>(go);
    c.bounceFactor = 0.25f;
    ParticleRenderer& r = Add<ParticleRenderer>(go);
    r.SetUVAnimationXTile(4);
    Object* objects[] = {&e, &a, &c, &r};
    for (Object* o : objects)
    {
        const std::vector<uint8_t> bytes = WriteObjectBytes(*o);
        ASSERT_FALSE(bytes.empty());
        // Swapping the byte order changes the bytes but must not change the layout or the length.
        EXPECT_EQ(WriteObjectBytes<true>(*o).size(), bytes.size());
        Object* copy = Object::Produce(o->GetClassID(), 0, kMemBaseObject, kCreateObjectDefault);
        ReadObjectBytes(bytes, *copy);
        EXPECT_EQ(WriteObjectBytes(*copy), bytes) << o->GetClassName();
        // The other byte order reads back the same values.
        Object* swapped = Object::Produce(o->GetClassID(), 0, kMemBaseObject, kCreateObjectDefault);
        ReadObjectBytes<true>(WriteObjectBytes<true>(*o), *swapped);
        EXPECT_EQ(WriteObjectBytes(*swapped), bytes) << o->GetClassName();
        DestroySingleObject(swapped);
        // Cuts the data to nothing, to half and to one byte short. The read has to report the
        // early end instead of going past the buffer.
        for (size_t cut : {size_t(0), bytes.size() / 2, bytes.size() - 1})
        {
            std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + long(cut));
            EXPECT_TRUE(ReadObjectBytesMayEnd(truncated, *copy)) << o->GetClassName() << " " << cut;
        }
        DestroySingleObject(copy);
    }
    // Reading autodestruct true keeps a state of 2; damping stays in [0, 1].
    const std::vector<uint8_t> animatorBytes = WriteObjectBytes(a);
    // The bytes were taken before this change and still hold 0.5, so the read must bring 0.5 back.
    a.damping = 3.0f;
    ReadObjectBytes(animatorBytes, a);
    EXPECT_EQ(a.autodestructState, 2);
    EXPECT_EQ(a.damping, 0.5f);
}

TEST_F(LegacyParticlesTest, StoredAnimatorDampingIsClamped)
{
    ParticleAnimator& a = Add<ParticleAnimator>(Make("Damped"));
    for (float stored : {3.0f, -1.0f, std::nanf("")})
    {
        a.damping = stored;
        std::vector<uint8_t> bytes = WriteObjectBytes(a);
        ParticleAnimator& b = Add<ParticleAnimator>(Make("Copy"));
        // The writer clamps its own copy after the pass; write the raw value in.
        (void)bytes;
        // Transfer writes the field before it clamps the member, so the raw value reaches the
        // bytes and the read has to deal with it.
        b.damping = stored;
        ReadObjectBytes(WriteObjectBytes(b), b);
        // A NaN fails both comparisons, so this also shows that NaN was turned into a number.
        EXPECT_GE(b.damping, 0.0f) << stored;
        EXPECT_LE(b.damping, 1.0f) << stored;
    }
}

// Multiplying these counts as int would overflow, so they must be limited before the tile table is
// sized; the table may have at most 65536 entries.
TEST_F(LegacyParticlesTest, AbsurdStoredTileCountsStayBounded)
{
    ParticleRenderer& r = Add<ParticleRenderer>(Make("Tiles"));
    r.SetUVAnimationXTile(1 << 30);
    r.SetUVAnimationYTile(1 << 30);
    EXPECT_LE(r.GetUVFrameCount(), 4096 * 16);
    r.CheckConsistency();
    EXPECT_GE(r.GetUVAnimation().xTile, 1);
}

// ---- script-side particle arrays

TEST_F(LegacyParticlesTest, WrittenParticlesDropTheDeadAndRaiseStartEnergy)
{
    EllipsoidParticleEmitter& e = Emitter();
    // Values start at zero, and an energy of 0 means dead, so entry 1 needs no further setup to be
    // dropped.
    std::vector<ManagedParticle> values(3, ManagedParticle{});
    values[0].position = Vector3f(1, 0, 0);
    values[0].energy = 2.0f;
    // Less than the energy, which would put the age outside 0 to 1; the write raises it to 2.
    values[0].startEnergy = 1.0f;
    values[0].rotation = 90.0f;
    // Out of range on purpose and clamped to 255, while alpha 0.5 becomes 127.5 and rounds up to
    // 128.
    values[0].color[0] = 2.0f;
    values[0].color[3] = 0.5f;
    values[1].position = Vector3f(-5, 0, 0); // dead, still in the bounds
    values[2].position = Vector3f(0, 3, 0);
    values[2].energy = 1.0f;
    e.WriteParticles(values.data(), 3);
    ASSERT_EQ(e.GetParticles().size(), 2u);
    const Particle& p = e.GetParticles()[0];
    EXPECT_EQ(p.startEnergy, 2.0f);
    EXPECT_NEAR(p.rotation, 1.5707964f, 1e-6f);
    EXPECT_EQ(p.color.r, 255);
    EXPECT_EQ(p.color.a, 128);
    ExpectVec(e.GetFrameInfo().bounds.m_Min, Vector3f(-5, 0, 0));
    // The maximum mixes entries 0 and 2, and the minimum comes from the dropped entry, so the box
    // may be larger than the living particles need.
    ExpectVec(e.GetFrameInfo().bounds.m_Max, Vector3f(1, 3, 0));
    std::vector<ManagedParticle> back(2);
    ASSERT_TRUE(e.ReadParticles(back.data(), 0, 2));
    EXPECT_NEAR(back[0].rotation, 90.0f, 1e-4f);
    // A colour loses precision on the way through bytes, so 0.5 comes back as 128 / 255, about
    // 0.502.
    EXPECT_FLOAT_EQ(back[0].color[3], 128.0f / 255.0f);
    EXPECT_EQ(back[1].position.y, 3.0f);
}

TEST_F(LegacyParticlesTest, OutOfBoundsReadsAndOversizedWritesAreReported)
{
    EllipsoidParticleEmitter& e = Emitter();
    e.EmitParticles(2, 0.0f);
    LogCapture log;
    ManagedParticle out[3];
    // A recognisable pattern, so that a refused read which still wrote into the buffer would show.
    std::memset(static_cast<void*>(out), 0x7F, sizeof(out));
    EXPECT_FALSE(e.ReadParticles(out, 0, 3));
    // A negative start must be refused even though the count of 1 would fit.
    EXPECT_FALSE(e.ReadParticles(out, -1, 1));
    EXPECT_TRUE(log.Contains("Reading out of bounds particles"));
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(out)[0], 0x7F);
    ManagedParticle alive{};
    // Alive, so that none is dropped for lack of energy and the cap alone decides how many stay.
    alive.energy = 1.0f;
    std::vector<ManagedParticle> many(20000, alive);
    e.WriteParticles(many.data(), 20000);
    EXPECT_TRUE(log.Contains("You are assigning more than 16250 particles"));
    EXPECT_EQ(e.GetParticles().size(), 16250u);
}
} // namespace legacy_particles_tests
