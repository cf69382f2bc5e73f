// The navigation frame update of 1,000 walking agents (the crowd's update
// and the write-back jobs with their notifications), and the write-back
// alone, each beside the same work done the plain way on 1,000 plain
// transforms:
// - the frame beside a plain crowd step (straight seek, brute-force
//   separation, Euler step: PlainCrowd, the crowd benchmark's peer) and a
//   loop setting each transform's position and heading. The frame still does
//   more (corridors, string pulling, the grid, sampled avoidance, collisions),
//   the part BM_CrowdUpdateOf1000Agents measures on its own; its profile:
//   the sampled avoidance (ProcessPreparedSample, 11 to 66 candidates an
//   agent against every neighbour, 16%), the main thread waiting out each of
//   the crowd's job phases (WaitForJobGroup, 9%), corner finding
//   (GetPortalPoints, FindStraightPath, 10%) and the visibility ray casts
//   (Raycast, IntersectSegmentPolygon2D, 8%);
// - the write-back beside a loop that reads each crowd agent, turns its
//   heading as the agent does and sets position and rotation with their
//   notifications. The write-back runs as 16 jobs that the main thread waits
//   for, then sends the notifications itself; the waking of the workers and
//   the wait are most of what it costs above the loop.
// Counter "transform_loop_ratio" keeps the earlier peer of both, a loop that
// only sets 1,000 positions worked out beforehand. On its own that loop
// wrote the same positions every time, which a transform ignores, so it
// timed 1,000 comparisons; timed after the fair peer it moves the
// transforms back and does write them.
// Agents close to their target are sent back to where they came from, so the
// crowd keeps walking however long the benchmark runs.
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Navigation/Crowd/CrowdManager.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tests/Benchmark/BenchmarkPeer.h"
#include "Tests/Support/Navigation/NavMeshTestMeshes.h"
#include "Tests/Support/Navigation/PlainCrowd.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace
{
constexpr int kFrameAgents = 1000;
constexpr float kFrameDt = 0.05f;

struct FrameFixture
{
    FrameFixture() : plainCrowd(0.3f, 2.0f)
    {
        EnsureObjectModelForTests();
        Quelt::InitializeMessageIdentifiers();
        NavMeshAgent::InitializeClass();
        NavMeshObstacle::InitializeClass();
        Quelt::InitializeMessageHandlers();
        if (GetNavMeshManager() == nullptr)
            CreateNavMeshManager();
        manager = GetNavMeshManager();
        data =
            static_cast<NavMeshData*>(Object::Produce(ClassID(NavMeshData), 0, kMemBaseObject, kCreateObjectDefault));
        data->SetNavMeshParams(MakeNavMeshParams(8.0f, 1.0f, 0.3f, 0.4f));
        NavBakeSettings cells;
        cells.cellSize = 1.0f;
        cells.tileSize = 8.0f;
        for (const NavBakedTile& t : BakeNavMeshGrid({{0, 0, 48, 48, 0}}, {}, cells))
        {
            NavMeshTileData tile;
            tile.m_MeshData.assign(t.data.begin(), t.data.end());
            data->GetNavMeshTiles().push_back(std::move(tile));
        }
        manager->LoadNavMeshData(data);
        manager->SetPathfindingIterationsPerFrame(1 << 20);
        for (int i = 0; i < kFrameAgents; ++i)
        {
            const float x = 4.25f + 1.25f * float(i % 32), z = 4.25f + 1.25f * float(i / 32);
            starts.push_back(Vector3f(x, 0, z));
            targets.push_back(Vector3f(48 - x, 0, 48 - z));
            Quelt::GameObject& go = CreateGameObject("Agent");
            go.GetComponent<Transform>().SetPosition(starts.back());
            NavMeshAgent* agent = static_cast<NavMeshAgent*>(AddComponentByName(go, "NavMeshAgent", nullptr));
            agent->SetRadius(0.3f);
            agent->SetSpeed(2.0f);
            agent->SetDestination(targets.back());
            agents.push_back(agent);
            Quelt::GameObject& plain = CreateGameObject("Plain");
            plainTransforms.push_back(&plain.GetComponent<Transform>());
            // The peer's positions: a step along each agent's way.
            const Vector3f way = targets.back() - starts.back();
            plainPositions.push_back(starts.back() + way * (kFrameDt * 2.0f / std::sqrt(Dot(way, way))));
            plainCrowd.Add(&starts.back().x, &targets.back().x);
            plainYaws.push_back(0.0f);
            plainOrigins.push_back({starts.back().x, starts.back().y, starts.back().z});
        }
        manager->UpdateAgents(kFrameDt); // every agent gets its path here
    }
    void Frame()
    {
        manager->UpdateAgents(kFrameDt);
        for (int i = 0; i < kFrameAgents; ++i)
        {
            const Vector3f p = agents[size_t(i)]->GetTransformPtr()->GetPosition();
            const Vector3f d = p - targets[size_t(i)];
            if (Dot(d, d) < 1.0f)
            {
                std::swap(starts[size_t(i)], targets[size_t(i)]);
                agents[size_t(i)]->SetDestination(targets[size_t(i)]);
            }
        }
    }
    // The earlier peer: 1,000 positions worked out beforehand.
    void Plain()
    {
        for (int i = 0; i < kFrameAgents; ++i)
            plainTransforms[size_t(i)]->SetPosition(plainPositions[size_t(i)]);
        benchmark::DoNotOptimize(plainTransforms[0]);
    }
    // A frame the plain way: the plain crowd's step, then each transform
    // gets its agent's position and faces along its velocity.
    void PlainFrame()
    {
        plainCrowd.Step(kFrameDt);
        for (int i = 0; i < kFrameAgents; ++i)
        {
            PlainCrowd::Agent& a = plainCrowd.agents[size_t(i)];
            const float dx = a.p[0] - a.target[0], dz = a.p[2] - a.target[2];
            if (dx * dx + dz * dz < 1.0f)
                for (int k = 0; k < 3; ++k)
                    std::swap(a.target[k], plainOrigins[size_t(i)][k]);
            const float yaw = std::atan2(a.v[0], a.v[2]);
            plainTransforms[size_t(i)]->SetPositionAndRotation(Vector3f(a.p[0], a.p[1], a.p[2]),
                                                               Quaternionf(0, std::sin(yaw / 2), 0, std::cos(yaw / 2)));
        }
        benchmark::DoNotOptimize(plainTransforms[0]);
    }
    // The write-back the plain way: read each crowd agent, turn towards its
    // velocity at the agent's rate, set position and rotation.
    void PlainWriteBack()
    {
        const CrowdManager* crowd = manager->GetCrowdManager();
        const float maxRate = 120.0f / 360.0f * 2 * kPI;
        for (int i = 0; i < kFrameAgents; ++i)
        {
            const CrowdAgent* c = crowd->GetAgent(agents[size_t(i)]->GetCrowdHandle());
            float& yaw = plainYaws[size_t(i)];
            const float vx = c->velocity[0], vz = c->velocity[2], speed2 = vx * vx + vz * vz;
            if (speed2 > 0.001f)
            {
                float delta = std::atan2(vx, vz) - yaw;
                delta -= std::floor(delta / (2 * kPI)) * (2 * kPI);
                if (delta > kPI)
                    delta -= 2 * kPI;
                const float step = std::min(std::fabs(delta),
                                            kFrameDt * std::min(maxRate, (std::sqrt(speed2) + 1) * std::fabs(delta)));
                yaw += delta < 0 ? -step : step;
            }
            plainTransforms[size_t(i)]->SetPositionAndRotation(Vector3f(c->position[0], c->position[1], c->position[2]),
                                                               Quaternionf(0, std::sin(yaw / 2), 0, std::cos(yaw / 2)));
        }
        benchmark::DoNotOptimize(plainTransforms[0]);
    }
    NavMeshManager* manager = nullptr;
    NavMeshData* data = nullptr;
    std::vector<Vector3f> starts, targets, plainPositions;
    std::vector<NavMeshAgent*> agents;
    std::vector<Transform*> plainTransforms;
    PlainCrowd plainCrowd;
    std::vector<float> plainYaws;
    std::vector<std::array<float, 3>> plainOrigins;
};

// One fixture for both benchmarks: the manager is global, and a second set
// of agents would double the write-back's work against the same peer.
FrameFixture& Fixture()
{
    static FrameFixture f;
    return f;
}

// The engine's way beside a fair peer, with the earlier transform loop
// timed in the same iterations.
template <typename Engine, typename Peer>
void TimeFrameWork(benchmark::State& state, Engine engine, Peer peer, const char* label, double aim)
{
    FrameFixture& f = Fixture();
    bench::BesideSeconds seconds;
    double loopSeconds = 0.0;
    auto loop = [&] { f.Plain(); };
    for (auto _ : state)
    {
        bench::TimeBesideOnce(seconds, engine, peer);
        loopSeconds += bench::Seconds(loop);
    }
    bench::ReportRatio(state, seconds, label, aim);
    state.counters["transform_loop_ratio"] = loopSeconds > 0.0 ? seconds.engine / loopSeconds : 0.0;
    state.counters["workers"] = double(GetJobQueueThreadCount());
}

void BM_NavMeshFrameUpdateOf1000Agents(benchmark::State& state)
{
    if (!JobQueueExists())
        CreateJobQueue();
    FrameFixture& f = Fixture();
    TimeFrameWork(
        state, [&] { f.Frame(); }, [&] { f.PlainFrame(); },
        "plain crowd step (seek, brute-force separation) and 1000 transform writes", 3.0);
}
BENCHMARK(BM_NavMeshFrameUpdateOf1000Agents)->Unit(benchmark::kMillisecond);

// The write-back alone (jobs, then the notifications).
void BM_NavMeshAgentWriteBackOf1000Agents(benchmark::State& state)
{
    if (!JobQueueExists())
        CreateJobQueue();
    FrameFixture& f = Fixture();
    TimeFrameWork(
        state, [&] { f.manager->WriteBackAgents(kFrameDt); }, [&] { f.PlainWriteBack(); },
        "a loop turning 1000 agents' headings and setting their transforms", 3.0);
}
BENCHMARK(BM_NavMeshAgentWriteBackOf1000Agents)->Unit(benchmark::kMicrosecond);
} // namespace
