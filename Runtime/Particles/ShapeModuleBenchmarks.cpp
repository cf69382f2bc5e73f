// 100,000 default cone spawns through the shape module beside a plain loop
// over particle structs drawing the same random disc points, keeping each
// particle's speed and aiming it along its point.
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ShapeModule.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr size_t kSpawns = 100000;

struct Spawn
{
    Vector3f position;
    Vector3f velocity;
};

void BM_ShapeModuleConeSpawns(benchmark::State& state)
{
    ShapeModule shape;
    ParticleArrays columns;
    columns.Resize(kSpawns);
    std::vector<Spawn> structs(kSpawns);
    Matrix4x4f identity;
    identity.SetIdentity();
    const Vector3f one(1.0f, 1.0f, 1.0f);
    auto engine = [&]
    {
        for (size_t i = 0; i < kSpawns; ++i)
        {
            columns.position[i] = Vector3f(0.0f, 0.0f, 0.0f);
            columns.velocity[i] = Vector3f(0.0f, 0.0f, 5.0f);
        }
        // Seeding again before the emit makes each timed run work on the same draws.
        shape.generator.SetSeed(7);
        shape.Emit(columns, identity, one, 0, false);
        benchmark::DoNotOptimize(columns.velocity.data());
    };
    auto peer = [&]
    {
        for (Spawn& p : structs)
        {
            // The loop below adds to the position and reads the speed of 5 back from the velocity,
            // so without this reset positions would pile up from run to run.
            p.position = Vector3f(0.0f, 0.0f, 0.0f);
            p.velocity = Vector3f(0.0f, 0.0f, 5.0f);
        }
        Rand g(7);
        // 25 degrees in radians, about 0.436, the angle of the default cone.
        const float a = 25.0f / 360.0f * 6.28318530718f;
        const float s = std::sin(a), c = std::cos(a);
        for (Spawn& p : structs)
        {
            const float phi = (1.0f - g.GetFloat()) * 6.28318530718f;
            // The square root spreads points evenly over the disc: a value of 0.25 gives rho 0.5,
            // so a quarter of them fall in the inner quarter of the area.
            const float rho = std::sqrt(1.0f - g.GetFloat());
            const float x = rho * std::cos(phi), y = rho * std::sin(phi);
            Vector3f d(s * x, s * y, c);
            // Only a rim point gives unit length; at the centre d is (0, 0, c), about 0.906 long.
            d = d / Magnitude(d);
            p.position += Vector3f(x, y, 0.0f);
            p.velocity = d * Magnitude(p.velocity);
        }
        benchmark::DoNotOptimize(structs.data());
    };
    bench::ReportRatio(state, bench::TimeBeside(state, engine, peer), "loop drawing the same directions", 1.5);
}
} // namespace

BENCHMARK(BM_ShapeModuleConeSpawns)->Unit(benchmark::kMicrosecond);
