// The collision plane cache beside std::unordered_map on the same keys:
// a million particle positions stored, then looked up; "ratio" is cache time
// / map time, aim at least as fast (ratio 1 or below).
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
    static const std::vector<Particle> particles = [] {
        std::vector<Particle> out(kParticles);
        uint32_t x = 2463534242u;
        auto next = [&x] {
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

void BM_CollisionPlaneCacheVersusUnorderedMap(benchmark::State& state)
{
    const std::vector<Particle>& particles = Particles();
    CollisionPlaneCache::Plane plane;
    plane.normal = Vector3f(0, 1, 0);
    plane.distance = 1.0f;
    auto engine = [&] {
        CollisionPlaneCache cache;
        uint32_t i = 0;
        for (const Particle& p : particles)
            cache.Store(p.position, p.direction, plane, i++, 0, kCellSize);
        uint64_t found = 0;
        for (const Particle& p : particles)
        {
            CollisionPlaneCache::Plane out;
            uint32_t a = 0, b = 0;
            found += cache.Find(p.position, p.direction, out, a, b, kCellSize) ? a : 0;
        }
        benchmark::DoNotOptimize(found);
    };
    auto peer = [&] {
        std::unordered_map<uint64_t, CollisionPlaneCache::Entry> map;
        uint32_t i = 0;
        for (const Particle& p : particles)
        {
            CollisionPlaneCache::Entry entry;
            entry.plane = plane;
            entry.payload1 = i++;
            map.insert_or_assign(CollisionPlaneCacheKey(p.position, p.direction, kCellSize), entry);
        }
        uint64_t found = 0;
        for (const Particle& p : particles)
        {
            const auto it = map.find(CollisionPlaneCacheKey(p.position, p.direction, kCellSize));
            found += it != map.end() ? it->second.payload1 : 0;
        }
        benchmark::DoNotOptimize(found);
    };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, engine, peer);
    bench::ReportRatio(state, seconds, "std::unordered_map", 1.0);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(2 * kParticles));
}
} // namespace

BENCHMARK(BM_CollisionPlaneCacheVersusUnorderedMap)->Unit(benchmark::kMillisecond);
