// The collision plane cache beside std::unordered_map on the same keys: a
// million particle positions stored into an empty table, and looked up in a
// filled one; "ratio" is cache time / map time, aim at least as fast (1).
#include "Runtime/Core/Utilities/CollisionPlaneCache.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

namespace
{
constexpr size_t kParticles = 1000000;
constexpr float kCellSize = 0.5f;

struct Particle
{
    Vector3f position;
    Vector3f direction;
};

const std::vector<Particle>& Particles()
{
    static const std::vector<Particle> particles = []
    {
        std::vector<Particle> out(kParticles);
        uint32_t x = 2463534242u;
        auto next = [&x]
        {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            return float(x & 0xFFFFFF) / float(0x1000000);
        };
        // A 40-unit box: about 2.5 particles per cell and face.
        for (Particle& p : out)
        {
            p.position = Vector3f(next() * 40.0f, next() * 40.0f, next() * 40.0f);
            p.direction = Vector3f(next() - 0.5f, next() - 0.5f, next() - 0.5f);
        }
        return out;
    }();
    return particles;
}

typedef std::unordered_map<uint64_t, CollisionPlaneCache::Entry> PeerMap;

CollisionPlaneCache::Plane BenchmarkPlane()
{
    CollisionPlaneCache::Plane plane;
    plane.normal = Vector3f(0, 1, 0);
    plane.distance = 1.0f;
    return plane;
}

void StoreAll(CollisionPlaneCache& cache)
{
    const CollisionPlaneCache::Plane plane = BenchmarkPlane();
    uint32_t i = 0;
    for (const Particle& p : Particles())
        cache.Store(p.position, p.direction, plane, i++, 0, kCellSize);
}

void StoreAll(PeerMap& map)
{
    CollisionPlaneCache::Entry entry;
    entry.plane = BenchmarkPlane();
    uint32_t i = 0;
    for (const Particle& p : Particles())
    {
        entry.payload1 = i++;
        map.insert_or_assign(CollisionPlaneCacheKey(p.position, p.direction, kCellSize), entry);
    }
}

// Stores into an empty table, growing from its first size, as the
// collision module does after its cache was cleared.
void BM_CollisionPlaneCacheStoreVersusUnorderedMap(benchmark::State& state)
{
    auto engine = []
    {
        CollisionPlaneCache cache;
        StoreAll(cache);
        benchmark::DoNotOptimize(cache.GetSize());
    };
    auto peer = []
    {
        PeerMap map;
        StoreAll(map);
        benchmark::DoNotOptimize(map.size());
    };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, engine, peer);
    bench::ReportRatio(state, seconds, "std::unordered_map", 1.0);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}

// Looks every particle up in a filled table: the frames after the first.
void BM_CollisionPlaneCacheFindVersusUnorderedMap(benchmark::State& state)
{
    CollisionPlaneCache cache;
    StoreAll(cache);
    PeerMap map;
    StoreAll(map);
    auto engine = [&cache]
    {
        uint64_t found = 0;
        for (const Particle& p : Particles())
        {
            CollisionPlaneCache::Plane out;
            uint32_t a = 0, b = 0;
            found += cache.Find(p.position, p.direction, out, a, b, kCellSize) ? a : 0;
        }
        benchmark::DoNotOptimize(found);
    };
    auto peer = [&map]
    {
        uint64_t found = 0;
        for (const Particle& p : Particles())
        {
            const auto it = map.find(CollisionPlaneCacheKey(p.position, p.direction, kCellSize));
            found += it != map.end() ? it->second.payload1 : 0;
        }
        benchmark::DoNotOptimize(found);
    };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, engine, peer);
    bench::ReportRatio(state, seconds, "std::unordered_map", 1.0);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}
} // namespace

BENCHMARK(BM_CollisionPlaneCacheStoreVersusUnorderedMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollisionPlaneCacheFindVersusUnorderedMap)->Unit(benchmark::kMillisecond);
