// Rebuilding 64 tiles under 64 still carving boxes through the jobs and
// swapping them into the mesh, beside the floor of that work: removing and
// re-adding the 64 baked blobs with AddTile.
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Navigation/Carving/NavMeshCarving.h"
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

#include <memory>
#include <vector>

namespace
{
// Holds both sides of the comparison on the same 64 baked tiles: a manager whose surface the boxes
// carve, and a separate peer mesh that gets the baked blobs directly. A 64 by 64 floor cut into
// tiles of 8 gives 8 x 8 tiles.
struct CarveFixture
{
    CarveFixture() : peerMesh(MakeNavMeshParams(8.0f, 1.0f, 0.3f, 0.4f))
    {
        EnsureObjectModelForTests();
        Quelt::InitializeMessageIdentifiers();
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
        for (const NavBakedTile& t : BakeNavMeshGrid({{0, 0, 64, 64, 0}}, {}, cells))
        {
            NavMeshTileData tile;
            tile.m_MeshData.assign(t.data.begin(), t.data.end());
            data->GetNavMeshTiles().push_back(std::move(tile));
            // A second copy of each blob is kept for the peer, which adds its tiles straight from
            // this memory.
            baked.push_back(t.data);
        }
        manager->LoadNavMeshData(data);
        // One box in the middle of each tile, turned a little.
        for (int i = 0; i < 64; ++i)
        {
            Quelt::GameObject& go = CreateGameObject("Carver");
            Transform& t = go.GetComponent<Transform>();
            // Tile centres in rows of eight: box 0 stands at (4, 4), box 9 at (12, 12) and box 63
            // at (60, 60).
            t.SetPosition(Vector3f(4.0f + 8.0f * float(i % 8), 0, 4.0f + 8.0f * float(i / 8)));
            // The sine and cosine of 11.25 degrees, so a turn of 22.5 degrees about y; the box
            // edges then run along neither tile axis.
            t.SetRotation(Quaternionf(0, 0.19509f, 0, 0.98079f));
            NavMeshObstacle* o = static_cast<NavMeshObstacle*>(AddComponentByName(go, "NavMeshObstacle", nullptr));
            o->SetShape(NavMeshObstacle::kBox);
            o->SetSize(Vector3f(2.5f, 1, 1.5f));
            o->SetCenter(Vector3f(0, 0.5f, 0));
            o->SetCarveOnlyStationary(false);
            o->SetCarving(true);
        }
        // The first carve happens here, outside the timing, so timed passes replace tiles that are
        // already carved.
        Carve();
        for (std::vector<uint8_t>& blob : baked)
            peerMesh.Mesh().AddTile(blob.data(), int(blob.size()), 0, 1, nullptr);
    }
    // One full pass. The boxes stand still and would schedule nothing by themselves, so the
    // surface is marked as new each time. The job count is read between preparing and scheduling,
    // and the results are applied at once instead of in the next update, which keeps the whole
    // cost inside the call.
    void Carve()
    {
        manager->UpdateObstacles(0.1f);
        NavMeshCarving& carving = *manager->GetCarving();
        carving.AddSurface(1); // every tile again
        carving.PrepareJobs();
        jobs = carving.GetJobCount();
        carving.ScheduleJobs();
        carving.ApplyResults();
    }
    // Takes each tile out by its header coordinates and puts the same blob back, so the peer mesh
    // ends each call with the tiles it started with.
    void Peer()
    {
        for (std::vector<uint8_t>& blob : baked)
        {
            const NavMeshTileHeader* h = reinterpret_cast<const NavMeshTileHeader*>(blob.data());
            peerMesh.Mesh().RemoveTile(peerMesh.Mesh().GetTileRefAt(1, h->x, h->y), nullptr, nullptr);
            peerMesh.Mesh().AddTile(blob.data(), int(blob.size()), 0, 1, nullptr);
        }
    }
    NavMeshManager* manager = nullptr;
    NavMeshData* data = nullptr;
    std::vector<std::vector<uint8_t>> baked;
    TestNavMesh peerMesh;
    size_t jobs = 0;
};

void BM_CarveSixtyFourTilesUnderSixtyFourBoxes(benchmark::State& state)
{
    // The queue has to exist before the fixture is built, because its constructor already
    // schedules carve jobs.
    if (!JobQueueExists())
        CreateJobQueue();
    // Static because the benchmark library may call this function several times while it settles
    // the iteration count; the scene is built once.
    static CarveFixture f;
    auto engine = [&] { f.Carve(); };
    auto peer = [&] { f.Peer(); };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, engine, peer);
    bench::ReportRatio(state, seconds, "removing and re-adding the 64 baked tiles with AddTile", 40.0);
    state.counters["workers"] = double(GetJobQueueThreadCount());
    state.counters["jobs"] = double(f.jobs);
}
BENCHMARK(BM_CarveSixtyFourTilesUnderSixtyFourBoxes)->Unit(benchmark::kMicrosecond);
} // namespace
