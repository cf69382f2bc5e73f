// Rotation of vectors by quaternions, the engine's against GLM's, over the same data.
#include "Runtime/Core/Math/Quaternionf.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <chrono>
#include <random>
#include <vector>

namespace
{
constexpr int kCount = 8192;

// Both sides get their own copies of the same inputs and their own output arrays, so neither has
// to convert types inside the timed loops.
struct Fixture
{
    std::vector<Quaternionf> q;
    std::vector<Vector3f> v, out;
    std::vector<glm::quat> gq;
    std::vector<glm::vec3> gv, gout;

    Fixture() : q(kCount), v(kCount), out(kCount), gq(kCount), gv(kCount), gout(kCount)
    {
        std::mt19937 rng(2);
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        for (int i = 0; i < kCount; ++i)
        {
            q[i] = Normalize(Quaternionf(d(rng), d(rng), d(rng), d(rng)));
            v[i] = Vector3f(d(rng), d(rng), d(rng));
            // glm::quat's constructor takes w first, while Quaternionf takes x, y, z, w; without
            // the reordering the two sides would perform different rotations.
            gq[i] = glm::quat(q[i].w, q[i].x, q[i].y, q[i].z);
            gv[i] = glm::vec3(v[i].x, v[i].y, v[i].z);
        }
    }
};

Fixture& GetFixture()
{
    // Built on the first call, which the benchmark makes before its timed loop, so generating the
    // data is not measured.
    static Fixture fixture;
    return fixture;
}

void BM_QuaternionRotateVector(benchmark::State& state)
{
    Fixture& f = GetFixture();
    double engineSeconds = 0.0, peerSeconds = 0.0;
    auto runEngine = [&f]
    {
        for (int i = 0; i < kCount; ++i)
            f.out[i] = RotateVectorByQuat(f.q[i], f.v[i]);
        // The outputs are never read, so without these two barriers the optimiser could drop the
        // loop or its stores.
        benchmark::DoNotOptimize(f.out.data());
        benchmark::ClobberMemory();
    };
    auto runPeer = [&f]
    {
        for (int i = 0; i < kCount; ++i)
            f.gout[i] = f.gq[i] * f.gv[i];
        benchmark::DoNotOptimize(f.gout.data());
        benchmark::ClobberMemory();
    };
    bool engineFirst = true;
    for (auto _ : state)
    {
        // Alternate which runs first, so neither gains from the other's cache state.
        auto start = std::chrono::steady_clock::now();
        engineFirst ? runEngine() : runPeer();
        auto middle = std::chrono::steady_clock::now();
        engineFirst ? runPeer() : runEngine();
        auto stop = std::chrono::steady_clock::now();
        const double first = std::chrono::duration<double>(middle - start).count();
        const double second = std::chrono::duration<double>(stop - middle).count();
        // The intervals are in running order, so engineFirst decides which one belongs to which
        // side; it may flip only after both sums are updated.
        engineSeconds += engineFirst ? first : second;
        peerSeconds += engineFirst ? second : first;
        engineFirst = !engineFirst;
    }
    // Each iteration runs each side once over kCount elements, so n is the rotations per side and
    // the counters are nanoseconds per rotation. A ratio above 1 means the engine was slower.
    const double n = double(state.iterations()) * kCount;
    state.counters["engine_ns"] = engineSeconds * 1e9 / n;
    state.counters["glm_ns"] = peerSeconds * 1e9 / n;
    state.counters["ratio"] = peerSeconds > 0.0 ? engineSeconds / peerSeconds : 0.0;
    bench::ReportPeer(state, "GLM", 1.2);
}
} // namespace

BENCHMARK(BM_QuaternionRotateVector);
