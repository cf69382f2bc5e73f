#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Objects/HeldDeletionThreadForTests.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ModuleManager.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Lighting/Wind/WindZone.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

inline std::vector<std::string> gParticleMessages;

// Logs "<receiver> <argument>" for every particle collision message (a
// test class ID that no engine class uses).
class ParticleMessageRecorder : public Quelt::Component
{
    QUELT_DECLARE_OBJECT_CLASS(ParticleMessageRecorder, Quelt::Component, ClassIDType(318), "ParticleMessageRecorder")
public:
    ParticleMessageRecorder(MemLabelIdentifier label, ObjectCreationMode mode) : Quelt::Component(label, mode) {}
    static void OnCollision(Object* receiver, int, MessageData& data)
    {
        const Quelt::GameObject* other = data.GetObject<Quelt::GameObject>();
        gParticleMessages.push_back(static_cast<ParticleMessageRecorder*>(receiver)->GetGameObject().GetName() +
                                    std::string(" ") + (other != nullptr ? other->GetName() : "none"));
    }
};
QUELT_REGISTER_CORE_CLASS(ParticleMessageRecorder, nullptr, nullptr, nullptr);

namespace
{
class ParticleSystemTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureObjectModelForTests();
        Quelt::GameObject::InitializeMessageIdentifiers();
        Quelt::GameObject::InitializeClass();
        ParticleSystem::InitializeClass();
        Quelt::GameObject::RegisterMessageHandler(ParticleMessageRecorder::GetClassIDStatic(), kParticleCollisionEvent,
                                                  &ParticleMessageRecorder::OnCollision, ClassID(GameObject));
        Quelt::GameObject::InitializeMessageHandlers();
    }
    void SetUp() override { ParticleSystemDriver::SetTimeOverride(true, 0.1f, 0.02f); }
    void TearDown() override
    {
        SyncParticleSystemJobs();
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectHighLevel(*it);
        m_Objects.clear();
        ParticleSystemDriver::SetTimeOverride(false);
    }

    // A system in local space with the start values fixed: lifetime 2,
    // speed 5, rate 10, seed 7.
    ParticleSystem& Make(const char* name = "Particles")
    {
        Quelt::GameObject& go = CreateGameObject(name);
        m_Objects.push_back(&go);
        QueltStr error;
        Quelt::Component* c = AddComponentWithRequirements(go, ClassID(ParticleSystem), nullptr, &error);
        EXPECT_NE(c, nullptr) << error.c_str();
        ParticleSystem& ps = *static_cast<ParticleSystem*>(c);
        // The world plays in tests: the awake started it.
        ps.Stop();
        ps.Clear(true);
        ps.GetSettings().playOnAwake = false;
        ps.GetSettings().randomSeed = 7;
        // Particles start at the emitter's point, straight along +Z.
        ps.shape.SetEnabled(false);
        ps.initial.startLifetime.SetScalar(2.0f);
        ps.initial.startSpeed.SetScalar(5.0f);
        ps.initial.gravityModifier = 0.0f;
        ps.emission.rate.SetScalar(10.0f);
        ps.SettingsChanged();
        ps.ResetSeeds();
        return ps;
    }

    void Frame(float dt)
    {
        ParticleSystemDriver::SetTimeOverride(true, dt, 0.02f);
        ParticleSystemDriver::BeginUpdateAll();
        ParticleSystemDriver::EndUpdateAll();
        SyncParticleSystemJobs();
    }

    bool InActiveList(const ParticleSystem& ps) const
    {
        for (int i = 0; i < ParticleSystemDriver::GetActiveCount(); ++i)
            if (ParticleSystemDriver::GetActive(i) == &ps)
                return true;
        return false;
    }

    std::vector<Quelt::GameObject*> m_Objects;
};

TEST_F(ParticleSystemTest, StatePredicatesFollowPlayPauseAndStop)
{
    ParticleSystem& ps = Make();
    struct Expect
    {
        bool playing, stopped, paused, alive;
    };
    auto check = [&](Expect e, const char* when)
    {
        EXPECT_EQ(ps.IsPlaying(), e.playing) << when;
        EXPECT_EQ(ps.IsStopped(), e.stopped) << when;
        EXPECT_EQ(ps.IsPaused(), e.paused) << when;
        EXPECT_EQ(ps.IsAlive(), e.alive) << when;
    };
    check({false, true, false, false}, "new");
    ps.Play();
    check({true, false, false, true}, "play");
    EXPECT_TRUE(InActiveList(ps));
    ps.Pause();
    check({false, false, true, true}, "pause without particles");
    EXPECT_FALSE(InActiveList(ps));
    ps.Play();
    Frame(0.1f);
    ASSERT_EQ(ps.GetParticleCount(), 1);
    ps.Stop();
    // Playing until the last particle died (lifetime 2), then stopped.
    for (int f = 0; f < 20; ++f)
        Frame(0.1f);
    check({true, false, false, true}, "stopped with a live particle");
    for (int f = 0; f < 2; ++f)
        Frame(0.1f);
    check({false, true, false, false}, "after the last particle died");
    EXPECT_FALSE(InActiveList(ps));
}

// Frames of 1/32 s are two steps of 1/64 s, and rate 16 brings a quarter
// of a particle per step (all exact in binary): one particle is born at the
// end of every fourth step, at the origin, and moves 5/64 per later step;
// with lifetime 2 it ages 0.78125 % per step and dies in the step that takes
// it past 100 %.
TEST_F(ParticleSystemTest, EmittedParticlesMatchTheirRateLifetimeAndSpeed)
{
    ParticleSystem& ps = Make();
    ps.emission.rate.SetScalar(16.0f);
    ps.SettingsChanged();
    ps.Play();
    for (int f = 1; f <= 100; ++f)
    {
        Frame(1.0f / 32.0f);
        const int s = 2 * f;
        std::vector<float> expected;
        for (int j = 1; 4 * j <= s; ++j)
            if (float(s - 4 * j) * 0.78125f <= 100.0f)
                expected.push_back(5.0f * float(s - 4 * j) / 64.0f);
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(ps.GetParticleCount(), int(expected.size())) << "frame " << f;
        std::vector<float> z;
        for (int i = 0; i < ps.GetParticleCount(); ++i)
        {
            z.push_back(ps.GetParticles().position[i].z);
            EXPECT_EQ(ps.GetParticles().position[i].x, 0.0f);
        }
        std::sort(z.begin(), z.end());
        EXPECT_EQ(z, expected) << "frame " << f;
    }
}

TEST_F(ParticleSystemTest, AFrameIsDividedIntoEqualStepsOfAtMostThirtyMilliseconds)
{
    ParticleSystem& ps = Make();
    ps.emission.SetEnabled(false);
    ps.initial.startSpeed.SetScalar(0.0f);
    ps.initial.gravityModifier = 1.0f;
    ps.GetSettings().speed = 2.0f;
    ps.Emit(1);
    ASSERT_EQ(ps.GetParticleCount(), 1);
    // Speed 2 and 0.05 s: 0.1 s in 4 steps of 0.025; gravity adds to the
    // velocity before each step moves the particle.
    Frame(0.05f);
    const float h = 0.025f;
    const float g = -9.81f;
    float v = 0.0f, y = 0.0f;
    for (int k = 0; k < 4; ++k)
    {
        v += g * h;
        y += v * h;
    }
    EXPECT_NEAR(ps.GetParticles().position[0].y, y, 1e-6f);
    EXPECT_NEAR(ps.GetTime(), 0.1f, 1e-6f);
    EXPECT_NEAR(ps.GetRunState().accumulatedTime, 0.0f, 1e-6f);
}

// A playback speed of 1e30 (set by a script, unchecked) or a fast-forward
// of a billion seconds once hung the frame: the step budget ends the update,
// skips the rest of its time and warns once per system.
TEST_F(ParticleSystemTest, AnUpdateAskedForEndlessTimeRunsItsStepBudgetAndWarnsOnce)
{
    const std::string warning = "Particle system could not keep up";
    struct Case
    {
        const char* name;
        std::function<void(ParticleSystem&)> run;
        bool warns;
    } cases[] = {
        {"speed 1e30",
         [this](ParticleSystem& ps)
         {
             ps.GetSettings().speed = 1e30f;
             ps.Play();
             Frame(0.05f);
             Frame(0.05f);
         },
         true},
        {"speed 100",
         [this](ParticleSystem& ps)
         {
             ps.GetSettings().speed = 100.0f;
             ps.Play();
             Frame(0.333f);
         },
         false},
        {"simulate 1e9 s",
         [](ParticleSystem& ps)
         {
             ps.Play();
             ps.Pause();
             ps.Simulate(1e9f, false);
             ps.Simulate(1e9f, false);
         },
         true},
        {"simulate 60 s",
         [](ParticleSystem& ps)
         {
             ps.Play();
             ps.Pause();
             ps.Simulate(60.0f, false);
         },
         false},
    };
    for (const Case& c : cases)
    {
        ParticleSystem& ps = Make(c.name);
        LogCapture log;
        c.run(ps);
        size_t warnings = 0;
        for (const LogCapture::Entry& e : log.Entries())
            warnings += e.text.find(warning) != std::string::npos ? 1 : 0;
        EXPECT_EQ(warnings, c.warns ? 1u : 0u) << c.name;
        EXPECT_LT(ps.GetRunState().accumulatedTime, 0.03f) << c.name;
        EXPECT_TRUE(std::isfinite(ps.GetTime())) << c.name;
        EXPECT_LE(ps.GetTime(), ps.GetSettings().lengthInSec) << c.name;
        // Rate 10 and lifetime 2: about 20 alive after steps of at most
        // 30 ms; past 1000 s left a step is 5 s long (the duration).
        if (!c.warns)
        {
            EXPECT_GE(ps.GetParticleCount(), 15) << c.name;
            EXPECT_LE(ps.GetParticleCount(), 25) << c.name;
        }
        EXPECT_LE(ps.GetParticleCount(), ps.initial.maxNumParticles) << c.name;
    }
}

TEST_F(ParticleSystemTest, AFrameWithDeltaTimeZeroLeavesEverySystemUntouched)
{
    ParticleSystem& ps = Make();
    ps.Play();
    Frame(0.1f);
    const Vector3f before = ps.GetParticles().position[0];
    const float time = ps.GetTime();
    ParticleSystemDriver::SetTimeOverride(true, 0.0f, 0.02f);
    ParticleSystemDriver::BeginUpdateAll();
    EXPECT_FALSE(ParticleSystemDriver::JobsInFlight());
    ParticleSystemDriver::EndUpdateAll();
    EXPECT_EQ(ps.GetParticleCount(), 1);
    EXPECT_EQ(ps.GetParticles().position[0].z, before.z);
    EXPECT_EQ(ps.GetTime(), time);
}

TEST_F(ParticleSystemTest, JobsScheduledBeforeAZeroFrameStillCompleteAtTheSync)
{
    ParticleSystem& ps = Make();
    ps.Play();
    ParticleSystemDriver::SetTimeOverride(true, 0.1f, 0.02f);
    ParticleSystemDriver::BeginUpdateAll();
    ASSERT_TRUE(ParticleSystemDriver::JobsInFlight());
    // The time scale went to 0 before the sync: the jobs complete anyway.
    ParticleSystemDriver::SetTimeOverride(true, 0.0f, 0.02f);
    SyncParticleSystemJobs();
    EXPECT_FALSE(ParticleSystemDriver::JobsInFlight());
    EXPECT_EQ(ps.GetParticleCount(), 1);
}

TEST_F(ParticleSystemTest, ASystemOfAnInactiveObjectLeavesTheActiveList)
{
    ParticleSystem& ps = Make();
    ps.Play();
    ASSERT_TRUE(InActiveList(ps));
    ps.GetGameObject().SetSelfActive(false);
    Frame(0.1f);
    EXPECT_FALSE(InActiveList(ps));
    EXPECT_EQ(ps.GetParticleCount(), 0);
    ps.Play();
    EXPECT_FALSE(InActiveList(ps)) << "Play does nothing on an inactive object";
}

TEST_F(ParticleSystemTest, UpToSixtyFourJobsGoLargestFirstAndLongerListsInListOrder)
{
    for (int total : {3, 65})
    {
        std::vector<ParticleSystem*> systems;
        for (int i = 0; i < total; ++i)
        {
            ParticleSystem& ps = Make();
            ps.emission.SetEnabled(false);
            ps.Emit(i % 5 + 1);
            systems.push_back(&ps);
        }
        ParticleSystemDriver::SetTimeOverride(true, 0.02f, 0.02f);
        ParticleSystemDriver::BeginUpdateAll();
        std::vector<ParticleSystem*> order(ParticleSystemDriver::GetLastScheduleOrder().begin(),
                                           ParticleSystemDriver::GetLastScheduleOrder().end());
        SyncParticleSystemJobs();
        ParticleSystemDriver::EndUpdateAll();
        ASSERT_EQ(int(order.size()), total);
        if (total <= 64)
        {
            for (size_t i = 1; i < order.size(); ++i)
                EXPECT_GE(order[i - 1]->GetParticleCount(), order[i]->GetParticleCount());
        }
        else
        {
            std::vector<ParticleSystem*> listOrder;
            for (int i = 0; i < ParticleSystemDriver::GetActiveCount(); ++i)
                listOrder.push_back(ParticleSystemDriver::GetActive(i));
            EXPECT_EQ(order, listOrder);
        }
        for (ParticleSystem* ps : systems)
            ps->Clear(true);
    }
}

TEST_F(ParticleSystemTest, SimulateWithRestartFastForwardsOnlyTheLastLifetimeAndPauses)
{
    ParticleSystem& ps = Make();
    ps.GetSettings().lengthInSec = 5.0f;
    ps.initial.startLifetime.SetScalar(1.0f);
    ps.Simulate(3.0f, true);
    EXPECT_TRUE(ps.IsPaused());
    EXPECT_FALSE(InActiveList(ps));
    // Started at 3 - 1 - fmod(3, 0.02), then one second and the remainder.
    EXPECT_NEAR(ps.GetTime(), 3.0f, 0.03f);
    EXPECT_GE(ps.GetParticleCount(), 9);
    EXPECT_LE(ps.GetParticleCount(), 11);

    // A non-looping play of 5 s with lifetime 1 has nothing alive at 10.
    ParticleSystem& over = Make("Over");
    over.GetSettings().looping = false;
    over.initial.startLifetime.SetScalar(1.0f);
    over.Simulate(10.0f, true);
    EXPECT_EQ(over.GetParticleCount(), 0);
    EXPECT_TRUE(over.GetRunState().stopped);
    EXPECT_TRUE(over.GetRunState().stopEmitting);
    EXPECT_FALSE(InActiveList(over));
}

TEST_F(ParticleSystemTest, SimulateWithoutRestartAdvancesAPausedSystem)
{
    ParticleSystem& ps = Make();
    ps.Play();
    Frame(1.0f / 32.0f);
    ps.Pause();
    // Fixed steps of 1/64 s: 0.5 s is exactly 32 of them; rate 10 brings
    // 10/64 of a particle per step, 5 in 34 steps.
    ParticleSystemDriver::SetTimeOverride(true, 0.1f, 1.0f / 64.0f);
    ps.Simulate(0.5f, false);
    EXPECT_TRUE(ps.IsPaused());
    EXPECT_FLOAT_EQ(ps.GetTime(), 0.53125f);
    EXPECT_EQ(ps.GetParticleCount(), 5);
}

TEST_F(ParticleSystemTest, ALoopingPrewarmedSystemStartsWithItsLastLifetimeOfParticles)
{
    ParticleSystem& ps = Make();
    ps.GetSettings().prewarm = true;
    ps.Play();
    EXPECT_TRUE(ps.IsPlaying());
    EXPECT_TRUE(InActiveList(ps));
    // Rate 10 over the last lifetime of 2 s, rebuilt from batch records.
    EXPECT_GE(ps.GetParticleCount(), 19);
    EXPECT_LE(ps.GetParticleCount(), 21);
    float oldest = 0.0f;
    for (int i = 0; i < ps.GetParticleCount(); ++i)
        oldest = std::max(oldest, ps.GetParticles().position[i].z);
    EXPECT_NEAR(oldest, 10.0f, 0.6f) << "5 per second for up to 2 s";
}

TEST_F(ParticleSystemTest, AHugeLifetimeLogsThePrewarmPrecisionMessage)
{
    ParticleSystem& ps = Make();
    ps.GetSettings().prewarm = true;
    ps.initial.startLifetime.SetScalar(1000000.0f);
    LogCapture log;
    ps.Play();
    EXPECT_TRUE(log.Contains("Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is "
                             "likely a too large value."));
    EXPECT_EQ(ps.GetParticleCount(), 0);
}

TEST_F(ParticleSystemTest, SubEmitterChainsAddTheirLifetimesAndCyclesEnd)
{
    ParticleSystem& a = Make("A");
    ParticleSystem& b = Make("B");
    ParticleSystem& c = Make("C");
    a.initial.startLifetime.SetScalar(1.0f);
    b.initial.startLifetime.SetScalar(2.0f);
    c.initial.startLifetime.SetScalar(3.0f);
    for (ParticleSystem* s : {&a, &b, &c})
        s->sub.SetEnabled(true);
    a.sub.subEmitters[0] = &b;
    b.sub.subEmitters[4] = &c;
    EXPECT_FLOAT_EQ(a.LongestSubEmitterLifetime(1.0f), 6.0f);
    // C leads back to A and B: the walk stops at systems it has seen.
    c.sub.subEmitters[1] = &a;
    c.sub.subEmitters[2] = &b;
    EXPECT_FLOAT_EQ(a.LongestSubEmitterLifetime(1.0f), 6.0f);
    EXPECT_FLOAT_EQ(c.LongestSubEmitterLifetime(3.0f), 6.0f); // C → B (2) → nothing new; C → A (1) → B (2)
}

TEST_F(ParticleSystemTest, EmitAndSetParticlesFollowTheirLifetimeRules)
{
    ParticleSystem& ps = Make();
    ps.Emit(5);
    EXPECT_EQ(ps.GetParticleCount(), 5);
    EXPECT_TRUE(ps.IsPlaying());
    EXPECT_TRUE(ps.GetRunState().stopEmitting);
    ps.Emit(0);
    ps.Emit(-3);
    EXPECT_EQ(ps.GetParticleCount(), 5);

    ParticleSystemParticle records[5];
    ASSERT_EQ(ps.GetParticles(records, 5), 5);
    records[0].lifetime = 0.0f;
    records[1].lifetime = 50.0f; // more than its start lifetime of 2
    ps.SetParticles(records, 2);
    ASSERT_EQ(ps.GetParticleCount(), 1);
    ParticleSystemParticle back;
    ASSERT_EQ(ps.GetParticles(&back, 1), 1);
    EXPECT_FLOAT_EQ(back.lifetime, back.startLifetime);

    ps.initial.maxNumParticles = 3;
    ps.Emit(10);
    EXPECT_EQ(ps.GetParticleCount(), 3);
    // A limit from data is no licence for gigabytes: a million at most.
    ps.Clear(true);
    for (int limit : {-1, 2000000000})
    {
        ps.initial.maxNumParticles = limit;
        ps.Emit(1500000);
        EXPECT_EQ(ps.GetParticleCount(), 1000000) << limit;
        ps.Clear(true);
    }
}

// A directional zone pushes along its transform's z axis, not normalized
// (scale 2 along z doubles it), by its main strength: velocity grows by the
// push every step and the particle drifts by push x t^2 / 2, summed per
// step. Without the module the same zone moves nothing.
TEST_F(ParticleSystemTest, AnEnabledExternalForcesModuleDriftsParticlesAlongTheWindZones)
{
    Quelt::GameObject& wind = CreateGameObjectWithComponents("Wind", "Transform", "WindZone", nullptr);
    m_Objects.push_back(&wind);
    wind.GetComponent<Transform>().SetLocalScale(Vector3f(1, 1, 2));
    WindZone& zone = *wind.QueryComponent<WindZone>();
    zone.SetWindMain(1.5f);
    zone.SetWindPulseMagnitude(0.0f);
    ASSERT_TRUE(zone.IsInWindManager());

    for (bool enabled : {true, false})
    {
        ParticleSystem& ps = Make(enabled ? "Blown" : "Still");
        ps.emission.SetEnabled(false);
        ps.initial.startSpeed.SetScalar(0.0f);
        ps.externalForces.SetEnabled(enabled);
        ps.SettingsChanged();
        ps.Emit(1);
        const float h = 0.02f;
        const int n = 10;
        for (int f = 0; f < n; ++f)
            Frame(h);
        ASSERT_EQ(ps.GetParticleCount(), 1);
        const float push = enabled ? 2.0f * 1.5f : 0.0f;
        EXPECT_NEAR(ps.GetParticles().velocity[0].z, push * h * n, 1e-5f) << enabled;
        EXPECT_NEAR(ps.GetParticles().position[0].z, push * h * h * n * (n + 1) / 2.0f, 1e-6f) << enabled;
        EXPECT_EQ(ps.GetParticles().position[0].x, 0.0f);
        // The records live only from the preparation to the completion.
        EXPECT_TRUE(ps.GetStepState().windZones.empty());
        ps.Stop();
        ps.Clear(true);
    }
}

// A mesh of one triangle over the three corners.
Mesh* MakeTriangleMesh(const Vector3f (&corners)[3])
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->SetVertices(corners, 3);
    const uint16_t tri[] = {0, 1, 2};
    mesh->SetIndices(tri, 3, 0, kPrimitiveTriangles);
    return mesh;
}

// A mesh shape reads its mesh once per version: frames reuse the cache, an
// edit of the mesh rebuilds it (the new vertices are used at once), and a
// deleted mesh stops mesh emission without a dangling read.
TEST_F(ParticleSystemTest, AMeshShapeCachesItsMeshPerVersion)
{
    const Vector3f v[] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    Mesh* mesh = MakeTriangleMesh(v);
    ParticleSystem& ps = Make();
    ps.initial.startSpeed.SetScalar(0.0f);
    ps.shape.SetEnabled(true);
    ps.shape.type = kShapeMesh;
    ps.shape.placementMode = 0;
    ps.shape.m_Mesh = mesh;
    ps.SettingsChanged();
    ps.Play();
    auto corners = [&](float dx)
    {
        for (int i = 0; i < ps.GetParticleCount(); ++i)
        {
            const Vector3f q = ps.GetParticles().position[i];
            if (q.x < 50.0f && dx > 50.0f)
                continue; // born before the edit
            bool corner = false;
            for (const Vector3f& c : v)
                corner |= Magnitude(q - (c + Vector3f(dx, 0, 0))) < 1e-5f;
            EXPECT_TRUE(corner) << q.x << " " << q.y;
        }
    };
    for (int f = 0; f < 3; ++f)
        Frame(0.1f);
    const int first = ps.GetParticleCount();
    EXPECT_GE(first, 2);
    EXPECT_EQ(ps.shape.GetCacheBuildCount(), 1);
    corners(0.0f);

    const Vector3f moved[] = {{100, 0, 0}, {102, 0, 0}, {100, 2, 0}};
    mesh->SetVertices(moved, 3);
    EXPECT_EQ(ps.shape.GetCacheBuildCount(), 2);
    for (int f = 0; f < 3; ++f)
        Frame(0.1f);
    EXPECT_EQ(ps.shape.GetCacheBuildCount(), 2);
    EXPECT_GE(ps.GetParticleCount(), first + 2);
    corners(100.0f);

    DestroySingleObject(mesh);
    EXPECT_EQ(ps.shape.GetResolvedMesh(), nullptr);
    const int before = ps.GetParticleCount();
    for (int f = 0; f < 3; ++f)
        Frame(0.1f);
    ASSERT_GE(ps.GetParticleCount(), before + 2);
    for (int i = before; i < ps.GetParticleCount(); ++i)
        EXPECT_EQ(ps.GetParticles().position[i], Vector3f(0, 0, 0));
}

// Destroyed objects are freed on the deletion thread: a system must leave
// its mesh's users and the active list on the main thread, or the mesh's
// clean-up walks a list the thread is unlinking from. The thread is held
// before it frees anything, so what is checked is the main thread's work.
TEST_F(ParticleSystemTest, ADestroyedSystemLeavesItsMeshAndTheActiveListBeforeTheDeletionThreadFreesIt)
{
    const Vector3f v[] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    Mesh* mesh = MakeTriangleMesh(v);
    ParticleSystem& ps = Make();
    ps.shape.SetEnabled(true);
    ps.shape.type = kShapeMesh;
    ps.shape.m_Mesh = mesh;
    ps.SettingsChanged();
    ps.Play();
    Frame(0.1f);
    ASSERT_FALSE(mesh->GetObjectUserList().empty());
    ASSERT_TRUE(InActiveList(ps));

    Quelt::GameObject* go = m_Objects.back();
    m_Objects.pop_back();
    {
        HeldDeletionThreadForTests held;
        DestroyObjectHighLevel(go);
        EXPECT_TRUE(mesh->GetObjectUserList().empty());
        EXPECT_EQ(ParticleSystemDriver::GetActiveCount(), 0);
    }
    DestroySingleObject(mesh);
}

std::vector<int> gHitReceivers;

void InjectTwoHitsOnEachReceiver(ParticleSystem& system, ParticleArrays& particles, size_t, float)
{
    for (int id : gHitReceivers)
        for (int k = 0; k < 2; ++k)
            particles.collisionEvents.AddEvent(
                ParticleCollisionEvent{Vector3f(float(k), 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), 77, id});
    (void)system;
}
TEST_F(ParticleSystemTest, CollisionEventsAreFlippedAndQueriedOverTheWholeBuffer)
{
    ParticleSystem& ps = Make();
    Quelt::GameObject& wall = CreateGameObject("Wall");
    m_Objects.push_back(&wall);
    Quelt::GameObject& other = CreateGameObject("Other");
    m_Objects.push_back(&other);
    gParticleMessages.clear();
    std::vector<int> recorders;
    for (Quelt::GameObject* go : {&ps.GetGameObject(), &wall, &other})
    {
        QueltStr error;
        Quelt::Component* r =
            AddComponentWithRequirements(*go, ParticleMessageRecorder::GetClassIDStatic(), nullptr, &error);
        ASSERT_NE(r, nullptr) << error.c_str();
        recorders.push_back(r->GetInstanceID());
    }
    // Two receivers on the wall (the object and its recorder, made after the
    // other object) and one elsewhere: sorted by receiver, the other
    // object's events lie between the wall's.
    const int wallID = wall.GetInstanceID();
    gHitReceivers = {recorders[1], other.GetInstanceID(), wallID};
    std::vector<int> sorted = gHitReceivers;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted[1], other.GetInstanceID());
    ps.collision.SetEnabled(true);
    ps.collision.collisionMessages = true;
    ps.collision.collide = &InjectTwoHitsOnEachReceiver;
    ps.emission.SetEnabled(false);
    ps.Emit(1);
    ps.GetSettings().speed = 0.5f;
    ParticleSystemDriver::SetTimeOverride(true, 0.02f, 0.02f);
    ParticleSystemDriver::BeginUpdateAll();
    ParticleSystemDriver::EndUpdateAll();

    ParticleCollisionEventRecord out[8];
    EXPECT_EQ(ps.GetCollisionEvents(wallID, out, 8), 4);
    EXPECT_EQ(out[0].colliderInstanceID, 77);
    EXPECT_EQ(ps.GetCollisionEvents(other.GetInstanceID(), out, 8), 2);
    EXPECT_EQ(ps.GetCollisionEvents(wallID, out, 1), 1);
    EXPECT_EQ(ps.GetCollisionEvents(ps.GetGameObject().GetInstanceID(), out, 8), 0);
    // One pair of messages per receiver: its events sit side by side.
    std::sort(gParticleMessages.begin(), gParticleMessages.end());
    // The wall's two receivers are not adjacent: a pair each.
    EXPECT_EQ(gParticleMessages, (std::vector<std::string>{"Other Particles", "Particles Other", "Particles Wall",
                                                           "Particles Wall", "Wall Particles", "Wall Particles"}));
    // Switching messages off frees both buffers.
    ps.GetParticles().SetUsesCollisionEvents(false);
    EXPECT_EQ(ps.GetCollisionEvents(wallID, out, 8), 0);
    gHitReceivers.clear();
}

TEST_F(ParticleSystemTest, ColumnsAreIdenticalWithOneAndEightWorkers)
{
    if (JobQueueExists())
        GTEST_SKIP() << "a job queue already runs in this process";
    std::vector<std::vector<float>> results;
    for (unsigned workers : {1u, 8u})
    {
        CreateJobQueueWithWorkers(workers);
        std::vector<ParticleSystem*> systems;
        for (int i = 0; i < 12; ++i)
        {
            ParticleSystem& ps = Make();
            ps.GetSettings().randomSeed = uint32_t(100 + i);
            ps.initial.startSpeed.SetState(kMMCTwoConstants);
            ps.emission.rate.SetScalar(200.0f);
            ps.Play();
            systems.push_back(&ps);
        }
        for (int f = 0; f < 10; ++f)
            Frame(0.033f);
        std::vector<float> columns;
        for (ParticleSystem* ps : systems)
            for (int i = 0; i < ps->GetParticleCount(); ++i)
            {
                columns.push_back(ps->GetParticles().position[i].z);
                columns.push_back(ps->GetParticles().agePercent[i]);
            }
        results.push_back(columns);
        for (ParticleSystem* ps : systems)
            ps->Clear(true);
        DestroyJobQueue();
    }
    ASSERT_FALSE(results[0].empty());
    EXPECT_EQ(results[0], results[1]);
}
} // namespace

namespace
{
TEST_F(ParticleSystemTest, TheClassInstallsThePlayerLoopHooksAndTheModuleItsInterface)
{
    EXPECT_EQ(gPlayerLoopCallbacks.ParticleSystemUpdate, &ParticleSystemDriver::BeginUpdateAll);
    EXPECT_EQ(gPlayerLoopCallbacks.ParticleSystemEndUpdate, &ParticleSystemDriver::EndUpdateAll);
    ParticleSystem& ps = Make();
    ps.Play();
    ParticleSystemDriver::SetTimeOverride(true, 0.1f, 0.02f);
    // An integrated scene load advances the systems once.
    GlobalCallbacks::Get().levelLoaded.Invoke();
    EXPECT_NEAR(ps.GetTime(), 0.1f, 1e-5f);
    EXPECT_FALSE(ParticleSystemDriver::JobsInFlight());
    ParticleSystemDriver::BeginUpdateAll();
    ASSERT_TRUE(ParticleSystemDriver::JobsInFlight());
    // The module's setup (run as the player's start-up runs it) installs it.
    if (GetIParticleSystem() == nullptr)
        ModuleManager::Get().InvokeSetup();
    ASSERT_NE(GetIParticleSystem(), nullptr);
    GetIParticleSystem()->SyncJobs();
    EXPECT_FALSE(ParticleSystemDriver::JobsInFlight());
    EXPECT_NEAR(ps.GetTime(), 0.2f, 1e-5f);
}

TEST_F(ParticleSystemTest, WorldCollisionSystemsShareTheRaycastBudget)
{
    struct Case
    {
        int a, b;
        int64_t budget;
        uint64_t expectA, expectB;
    } cases[] = {{100, 100, 150, 75, 75}, {60, 200, 150, 60, 90}, {10, 10, 0, 0, 0}, {5, 5, -4, 0, 0}};
    for (const Case& c : cases)
    {
        ParticleSystem& a = Make("A");
        ParticleSystem& b = Make("B");
        for (auto [ps, n] : {std::pair<ParticleSystem*, int>{&a, c.a}, {&b, c.b}})
        {
            ps->collision.SetEnabled(true);
            ps->collision.type = CollisionModule::kTypeWorld;
            ps->collision.quality = 1;
            ps->emission.SetEnabled(false);
            ps->Emit(n);
        }
        // The first frame sees the quality change (interval 0).
        ParticleSystemDriver::AssignRaycastBudgets(c.budget);
        EXPECT_EQ(a.jobRaycastBudget, c.expectA) << c.a << " " << c.b << " " << c.budget;
        EXPECT_EQ(b.jobRaycastBudget, c.expectB) << c.a << " " << c.b << " " << c.budget;
        a.Clear(true);
        b.Clear(true);
    }
    // Quality 2: a budget every fifth frame; quality 0: the full count always.
    ParticleSystem& low = Make("Low");
    ParticleSystem& every = Make("Every");
    for (ParticleSystem* ps : {&low, &every})
    {
        ps->collision.SetEnabled(true);
        ps->collision.type = CollisionModule::kTypeWorld;
        ps->emission.SetEnabled(false);
        ps->Emit(40);
    }
    low.collision.quality = 2;
    every.collision.quality = 0;
    std::vector<int> lowFrames;
    for (int f = 0; f < 12; ++f)
    {
        ParticleSystemDriver::AssignRaycastBudgets(1000);
        if (low.jobRaycastBudget > 0)
            lowFrames.push_back(f);
        EXPECT_EQ(every.jobRaycastBudget, 40u) << f;
    }
    EXPECT_EQ(lowFrames, (std::vector<int>{4, 9}));
}

TEST_F(ParticleSystemTest, DestroyingASystemWhileItsJobRunsJoinsItFirst)
{
    ParticleSystem& keep = Make("Keep");
    ParticleSystem& gone = Make("Gone");
    keep.Play();
    gone.emission.rate.SetScalar(5000.0f);
    gone.Play();
    ParticleSystemDriver::SetTimeOverride(true, 0.1f, 0.02f);
    ParticleSystemDriver::BeginUpdateAll();
    ASSERT_TRUE(ParticleSystemDriver::JobsInFlight());
    Quelt::GameObject* go = &gone.GetGameObject();
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), go));
    DestroyObjectHighLevel(go);
    ParticleSystemDriver::EndUpdateAll();
    EXPECT_EQ(ParticleSystemDriver::GetActiveCount(), 1);
    EXPECT_EQ(ParticleSystemDriver::GetActive(0), &keep);
    EXPECT_EQ(keep.GetParticleCount(), 1);
}
} // namespace

namespace
{
TEST(ParticleSystemModule, TheScriptCallsAreTheNameListsRows)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < GetParticleSystemInternalCallCount(); ++i)
        names.push_back(GetParticleSystemInternalCallName(i));
    std::vector<std::string> expected;
    for (const char* m : {"Internal_Play", "Internal_Stop", "Internal_Pause", "Internal_Clear", "INTERNAL_CALL_Emit",
                          "Internal_Simulate", "Internal_GetParticles", "Internal_SetParticles", "get_isPlaying",
                          "get_isStopped", "get_isPaused", "get_particleCount", "get_time", "set_time"})
        expected.push_back(std::string("QueltEngine.ParticleSystem::") + m);
    EXPECT_EQ(names, expected);
}
} // namespace

namespace
{
TEST_F(ParticleSystemTest, ADyingParticleEmitsItsDeathSubEmittersBurstWhereItDied)
{
    ParticleSystem& parent = Make("Parent");
    ParticleSystem& child = Make("Child");
    parent.GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(1, 2, 3));
    parent.emission.SetEnabled(false);
    // 15.625 % a step of 1/64 s: the particle dies in its seventh step,
    // after six steps of 5/64 along z.
    parent.initial.startLifetime.SetScalar(0.1f);
    parent.sub.SetEnabled(true);
    parent.sub.subEmitters[4] = &child;
    child.emission.rate.SetScalar(0.0f);
    child.emission.cnt[0] = child.emission.cntmax[0] = 5;
    child.emission.time[0] = 0.0f;
    child.emission.m_BurstCount = 1;
    child.SettingsChanged();
    parent.Emit(1);
    for (int f = 0; f < 6; ++f)
        Frame(1.0f / 64.0f);
    ASSERT_EQ(parent.GetParticleCount(), 1);
    EXPECT_EQ(child.GetParticleCount(), 0);
    Frame(1.0f / 64.0f);
    EXPECT_EQ(parent.GetParticleCount(), 0);
    ASSERT_EQ(child.GetParticleCount(), 5);
    for (int i = 0; i < 5; ++i)
    {
        const Vector3f p = child.GetParticles().position[i];
        EXPECT_NEAR(p.x, 1.0f, 1e-5f);
        EXPECT_NEAR(p.y, 2.0f, 1e-5f);
        EXPECT_NEAR(p.z, 3.0f + 6.0f * 5.0f / 64.0f, 1e-5f);
    }
    EXPECT_TRUE(child.IsPlaying());
    EXPECT_TRUE(child.GetRunState().stopEmitting);
    EXPECT_TRUE(InActiveList(child));
    // A sub-emitter pointing at its own system is not followed.
    child.sub.SetEnabled(true);
    child.sub.subEmitters[4] = &child;
    for (int f = 0; f < 200; ++f)
        Frame(1.0f / 64.0f);
    EXPECT_EQ(child.GetParticleCount(), 0);
}

TEST_F(ParticleSystemTest, TwoParentsSharingAChildGiveTheSameChildWithOneAndEightWorkers)
{
    if (JobQueueExists())
        GTEST_SKIP() << "a job queue already runs in this process";
    std::vector<std::vector<float>> results;
    for (unsigned workers : {1u, 8u})
    {
        CreateJobQueueWithWorkers(workers);
        ParticleSystem& child = Make("Child");
        child.emission.rate.SetScalar(0.0f);
        child.emission.cnt[0] = 1;
        child.emission.cntmax[0] = 9;
        child.emission.m_BurstCount = 1;
        child.SettingsChanged();
        child.ResetSeeds();
        std::vector<ParticleSystem*> parents;
        for (int i = 0; i < 2; ++i)
        {
            ParticleSystem& parent = Make("Parent");
            parent.GetSettings().randomSeed = uint32_t(20 + i);
            parent.initial.startLifetime.SetScalar(0.05f);
            parent.emission.rate.SetScalar(300.0f);
            parent.sub.SetEnabled(true);
            parent.sub.subEmitters[4] = &child;
            parent.SettingsChanged();
            parent.ResetSeeds();
            parent.Play();
            parents.push_back(&parent);
        }
        for (int f = 0; f < 8; ++f)
            Frame(0.02f);
        std::vector<float> columns;
        for (int i = 0; i < child.GetParticleCount(); ++i)
        {
            columns.push_back(child.GetParticles().position[i].z);
            columns.push_back(float(child.GetParticles().seed[i]));
        }
        results.push_back(columns);
        for (ParticleSystem* p : parents)
            p->Clear(true);
        child.Clear(true);
        DestroyJobQueue();
    }
    ASSERT_FALSE(results[0].empty());
    EXPECT_EQ(results[0], results[1]);
}
} // namespace

namespace
{
TEST_F(ParticleSystemTest, AnInvisibleSystemIsCulledAndRebuiltAtTheTimeItWouldHaveReached)
{
    ParticleSystem& ps = Make();
    ps.Play();
    for (int f = 0; f < 10; ++f)
        Frame(0.1f);
    ASSERT_TRUE(ps.CanBeCulled());
    const int before = ps.GetParticleCount();
    ASSERT_GT(before, 0);
    ps.BecameInvisible(false);
    EXPECT_EQ(ps.GetParticleCount(), before) << "a renderer outside the renderer scene does not cull";
    ParticleSystemDriver::SetTimeOverride(true, 0.1f, 0.02f, 100.0);
    ps.BecameInvisible(true);
    EXPECT_EQ(ps.GetParticleCount(), 0);
    EXPECT_FALSE(InActiveList(ps));
    EXPECT_TRUE(ps.IsPlaying());
    // Visible 1.5 s later: rebuilt for time 1 + 1.5, playing again.
    ParticleSystemDriver::SetTimeOverride(true, 0.1f, 0.02f, 101.5);
    ps.BecameVisible();
    EXPECT_TRUE(ps.IsPlaying());
    EXPECT_TRUE(InActiveList(ps));
    EXPECT_GE(ps.GetParticleCount(), 19);
    EXPECT_LE(ps.GetParticleCount(), 21);

    // A non-looping play that ended while invisible is stopped instead.
    ParticleSystem& once = Make("Once");
    once.GetSettings().looping = false;
    once.Play();
    Frame(0.1f);
    ParticleSystemDriver::SetTimeOverride(true, 0.1f, 0.02f, 10.0);
    once.BecameInvisible(true);
    ParticleSystemDriver::SetTimeOverride(true, 0.1f, 0.02f, 20.0);
    once.BecameVisible();
    EXPECT_EQ(once.GetParticleCount(), 0);
    EXPECT_TRUE(once.GetRunState().stopped);
    EXPECT_TRUE(once.GetRunState().stopEmitting);
    EXPECT_FALSE(InActiveList(once));
}
} // namespace

namespace
{
TEST_F(ParticleSystemTest, PlayOnAwakeGoesThroughNestedSystems)
{
    ParticleSystem& top = Make("Top");
    ParticleSystem& middle = Make("Middle");
    ParticleSystem& leaf = Make("Leaf");
    Quelt::GameObject& gap = CreateGameObject("Gap");
    m_Objects.push_back(&gap);
    ParticleSystem& below = Make("BelowGap");
    middle.GetGameObject().GetComponent<Transform>().SetParent(&top.GetGameObject().GetComponent<Transform>());
    leaf.GetGameObject().GetComponent<Transform>().SetParent(&middle.GetGameObject().GetComponent<Transform>());
    gap.GetComponent<Transform>().SetParent(&middle.GetGameObject().GetComponent<Transform>());
    below.GetGameObject().GetComponent<Transform>().SetParent(&gap.GetComponent<Transform>());
    leaf.SetPlayOnAwake(true);
    EXPECT_TRUE(top.GetSettings().playOnAwake);
    EXPECT_TRUE(middle.GetSettings().playOnAwake);
    EXPECT_TRUE(leaf.GetSettings().playOnAwake);
    EXPECT_FALSE(below.GetSettings().playOnAwake) << "a child without a system ends the branch";

    // Reparenting under a system takes the new topmost system's flag.
    ParticleSystem& moved = Make("Moved");
    moved.GetSettings().playOnAwake = false;
    Transform& movedTransform = moved.GetGameObject().GetComponent<Transform>();
    movedTransform.SetParent(&leaf.GetGameObject().GetComponent<Transform>());
    movedTransform.SendTransformChangedToModifiedTransforms();
    EXPECT_TRUE(moved.GetSettings().playOnAwake);
}
} // namespace

namespace
{
// A wall at z = 2 whose +Y faces -Z (turned -90 degrees about X): particles
// flying +Z at speed 5 with size 1 (radius 0.5) bounce back before their
// centre passes z = 1.5; the plane follows its transform each frame.
TEST_F(ParticleSystemTest, PlaneTransformsKeepParticlesOnTheirFreeSide)
{
    ParticleSystem& ps = Make();
    Quelt::GameObject& wall = CreateGameObject("Wall");
    m_Objects.push_back(&wall);
    Transform* t = wall.QueryComponentTransform<Transform>();
    ASSERT_NE(t, nullptr);
    t->SetPosition(Vector3f(0, 0, 2));
    t->SetRotation(Quaternionf(-0.70710678f, 0.0f, 0.0f, 0.70710678f));
    ps.collision.SetEnabled(true);
    ps.collision.planes[0] = t;
    ps.collision.planes[3] = t; // a second reference to the same plane
    ps.SettingsChanged();
    ps.Play();
    bool anyBounced = false;
    for (int f = 0; f < 30; ++f)
    {
        Frame(0.05f);
        for (int i = 0; i < ps.GetParticleCount(); ++i)
        {
            EXPECT_LE(ps.GetParticles().position[i].z, 1.5f + 1e-4f) << "frame " << f;
            anyBounced |= ps.GetParticles().velocity[i].z < 0.0f;
        }
    }
    EXPECT_TRUE(anyBounced);
    // The planes live for one update only.
    EXPECT_TRUE(ps.GetStepState().collisionPlanes.empty());
    // Moved beyond the emitter's path, the wall is never reached.
    t->SetPosition(Vector3f(0, 0, 100));
    ps.Clear(true);
    for (int f = 0; f < 10; ++f)
        Frame(0.05f);
    for (int i = 0; i < ps.GetParticleCount(); ++i)
        EXPECT_GT(ps.GetParticles().velocity[i].z, 0.0f);
}
} // namespace

namespace
{
// One particle from the origin along +Z at 5 per second meets a wall at
// z = 1 facing -Z (size 1, radius 0.5: when its centre passes 0.5, in the
// seventh step of 1/64 s); its collision sub-emitter in the second slot,
// packed to the front, bursts 3 particles where it hit, once, and the
// parent keeps flying back.
TEST_F(ParticleSystemTest, ACollisionEmitsTheCollisionSubEmittersBurstWhereItHit)
{
    ParticleSystem& parent = Make("Parent");
    ParticleSystem& child = Make("Child");
    Quelt::GameObject& wall = CreateGameObject("Wall");
    m_Objects.push_back(&wall);
    Transform& t = wall.GetComponent<Transform>();
    t.SetPosition(Vector3f(0, 0, 1));
    t.SetRotation(Quaternionf(-0.70710678f, 0.0f, 0.0f, 0.70710678f));
    parent.emission.SetEnabled(false);
    parent.collision.SetEnabled(true);
    parent.collision.planes[0] = &t;
    parent.sub.SetEnabled(true);
    parent.sub.subEmitters[3] = &child;
    child.emission.rate.SetScalar(0.0f);
    child.emission.cnt[0] = child.emission.cntmax[0] = 3;
    child.emission.time[0] = 0.0f;
    child.emission.m_BurstCount = 1;
    child.SettingsChanged();
    parent.SettingsChanged();
    parent.Emit(1);
    for (int f = 0; f < 6; ++f)
        Frame(1.0f / 64.0f);
    EXPECT_EQ(child.GetParticleCount(), 0);
    Frame(1.0f / 64.0f);
    ASSERT_EQ(parent.GetParticleCount(), 1);
    EXPECT_LT(parent.GetParticles().velocity[0].z, 0.0f);
    ASSERT_EQ(child.GetParticleCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(child.GetParticles().position[i].z, parent.GetParticles().position[0].z, 0.2f);
    for (int f = 0; f < 10; ++f)
        Frame(1.0f / 64.0f);
    EXPECT_EQ(child.GetParticleCount(), 3);
}
} // namespace

namespace
{
// A birth sub-emitter in the second slot (packed to the first, accumulator
// 0) with start delay 0.5 s, duration 1 s, rate 10: the parent's particle
// emits from it only between 0.5 s and 1.5 s of its age, 10 particles.
TEST_F(ParticleSystemTest, ABirthSubEmitterEmitsWithinItsWindowOfTheParticlesAge)
{
    ParticleSystem& parent = Make("Parent");
    ParticleSystem& child = Make("Child");
    parent.emission.SetEnabled(false);
    parent.initial.startLifetime.SetScalar(3.0f);
    parent.sub.SetEnabled(true);
    parent.sub.subEmitters[1] = &child;
    EXPECT_EQ(parent.sub.CountSubEmitters(kParticleSubEmitterBirth), 1);
    EXPECT_EQ(parent.sub.CountSubEmitters(3), 0);
    child.GetSettings().looping = false;
    child.GetSettings().lengthInSec = 1.0f;
    child.GetSettings().startDelay.SetScalar(0.5f);
    child.initial.startLifetime.SetScalar(5.0f);
    child.emission.rate.SetScalar(10.0f);
    child.SettingsChanged();
    parent.SettingsChanged();
    parent.Emit(1);
    int before = -1;
    for (int f = 1; f <= 160; ++f)
    {
        Frame(1.0f / 64.0f);
        if (f == 30)
        {
            EXPECT_EQ(child.GetParticleCount(), 0);
        }
        if (f == 40)
        {
            EXPECT_GT(child.GetParticleCount(), 0);
        }
        if (f == 98)
            before = child.GetParticleCount();
    }
    EXPECT_NEAR(before, 10, 1);
    EXPECT_EQ(child.GetParticleCount(), before);
    EXPECT_EQ(parent.GetParticles().numEmitAccumulators, 1);
}
} // namespace

namespace
{
// Set fields are kept; the others come from the start values (lifetime 2,
// speed 5 along +Z, shape off here); counts of 0 or less emit nothing and a
// huge count is capped by the system's limit before anything is sized.
TEST_F(ParticleSystemTest, EmittingWithParametersKeepsTheSetFieldsAndCapsTheCount)
{
    ParticleSystem& ps = Make();
    ps.emission.SetEnabled(false);
    ParticleSystemParticle record{};
    record.position = Vector3f(1, 2, 3);
    record.velocity = Vector3f(0, 7, 0);
    record.size = 4.0f;
    record.startLifetime = record.lifetime = 9.0f;
    ps.EmitWithParameters(record, 0, 0);
    ps.EmitWithParameters(record, 0, -5);
    EXPECT_EQ(ps.GetParticleCount(), 0);

    ps.EmitWithParameters(record, kParticleEmitPosition | kParticleEmitStartSize, 3);
    ASSERT_EQ(ps.GetParticleCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(ps.GetParticles().position[i], Vector3f(1, 2, 3));
        EXPECT_EQ(ps.GetParticles().size[i], 4.0f);
        ExpectVec(ps.GetParticles().velocity[i], Vector3f(0, 0, 5));
        EXPECT_FLOAT_EQ(1.0f / ps.GetParticles().invStartLifetime[i], 2.0f);
    }
    ps.Clear(true);
    ps.EmitWithParameters(record, kParticleEmitVelocity | kParticleEmitStartLifetime, 1);
    ASSERT_EQ(ps.GetParticleCount(), 1);
    EXPECT_EQ(ps.GetParticles().position[0], Vector3f(0, 0, 0));
    ExpectVec(ps.GetParticles().velocity[0], Vector3f(0, 7, 0));
    EXPECT_FLOAT_EQ(1.0f / ps.GetParticles().invStartLifetime[0], 9.0f);
    EXPECT_TRUE(ps.IsPlaying());

    ps.Clear(true);
    ps.initial.maxNumParticles = 50;
    ps.EmitWithParameters(record, kParticleEmitPosition, std::numeric_limits<int>::max());
    EXPECT_EQ(ps.GetParticleCount(), 50);
}
} // namespace
