// The navigation frame update of 1,000 walking agents (the crowd's update
// and the write-back jobs with their notifications), and the write-back
// alone, beside a plain loop that sets 1,000 transforms from positions worked
// out beforehand. The crowd's own work (searches, avoidance) has no part in
// the loop, so the whole frame stays far above it. Agents close
// to their target are sent back to where they came from, so the crowd keeps
// walking however long the benchmark runs.
#include "Runtime/Core/Jobs/JobSystem.h"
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

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int kFrameAgents = 1000;
constexpr float kFrameDt = 0.05f;

struct FrameFixture
{
    FrameFixture()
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
    void Plain()
    {
        for (int i = 0; i < kFrameAgents; ++i)
            plainTransforms[size_t(i)]->SetPosition(plainPositions[size_t(i)]);
        benchmark::DoNotOptimize(plainTransforms[0]);
    }
    NavMeshManager* manager = nullptr;
    NavMeshData* data = nullptr;
    std::vector<Vector3f> starts, targets, plainPositions;
    std::vector<NavMeshAgent*> agents;
    std::vector<Transform*> plainTransforms;
};

void BM_NavMeshFrameUpdateOf1000Agents(benchmark::State& state)
{
    const bool ownQueue = !JobQueueExists();
    if (ownQueue)
        CreateJobQueue();
    static FrameFixture f;
    auto engine = [&] { f.Frame(); };
    auto peer = [&] { f.Plain(); };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, engine, peer);
    bench::ReportRatio(state, seconds, "a loop setting 1000 transforms from precomputed positions", 3.0);
    state.counters["workers"] = double(GetJobQueueThreadCount());
}
BENCHMARK(BM_NavMeshFrameUpdateOf1000Agents)->Unit(benchmark::kMillisecond);

// The write-back alone (jobs, then the notifications) beside the same loop.
void BM_NavMeshAgentWriteBackOf1000Agents(benchmark::State& state)
{
    const bool ownQueue = !JobQueueExists();
    if (ownQueue)
        CreateJobQueue();
    static FrameFixture f;
    auto engine = [&] { f.manager->WriteBackAgents(kFrameDt); };
    auto peer = [&] { f.Plain(); };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, engine, peer);
    bench::ReportRatio(state, seconds, "a loop setting 1000 transforms from precomputed positions", 3.0);
    state.counters["workers"] = double(GetJobQueueThreadCount());
}
BENCHMARK(BM_NavMeshAgentWriteBackOf1000Agents)->Unit(benchmark::kMicrosecond);
} // namespace
