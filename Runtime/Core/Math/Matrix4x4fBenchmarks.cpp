// 4x4 matrix products, the engine's against GLM's, over the same data.
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <chrono>
#include <random>
#include <vector>

namespace
{
constexpr int kCount = 4096;

// Inputs and outputs for both libraries, filled once from a fixed seed so that each run multiplies
// the same matrices.
struct Fixture
{
    std::vector<Matrix4x4f> a, b, out;
    std::vector<glm::mat4> ga, gb, gout;

    Fixture() : a(kCount), b(kCount), out(kCount), ga(kCount), gb(kCount), gout(kCount)
    {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        for (int i = 0; i < kCount; ++i)
        {
            for (int j = 0; j < 16; ++j)
            {
                a[i][j] = d(rng);
                b[i][j] = d(rng);
            }
            // Both are column-major, so the same 16 floats are the same matrix.
            ga[i] = glm::make_mat4(a[i].GetPtr());
            gb[i] = glm::make_mat4(b[i].GetPtr());
        }
    }
};

Fixture& GetFixture()
{
    // Built on the first call and then reused, so filling the arrays stays outside the timed
    // intervals.
    static Fixture fixture;
    return fixture;
}

void BM_Matrix4x4Multiply(benchmark::State& state)
{
    Fixture& f = GetFixture();
    double engineSeconds = 0.0, peerSeconds = 0.0;
    auto runEngine = [&f]
    {
        for (int i = 0; i < kCount; ++i)
            MultiplyMatrices4x4(f.a[i], f.b[i], f.out[i]);
        // Marks the results as used and memory as read; otherwise the compiler could drop the loop
        // whose output nobody looks at.
        benchmark::DoNotOptimize(f.out.data());
        benchmark::ClobberMemory();
    };
    auto runPeer = [&f]
    {
        for (int i = 0; i < kCount; ++i)
            f.gout[i] = f.ga[i] * f.gb[i];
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
        // first is the time of whichever side ran first, so the flag must still hold this
        // iteration's value here. Flipping it before these two sums would credit each time to the
        // other side.
        engineSeconds += engineFirst ? first : second;
        peerSeconds += engineFirst ? second : first;
        engineFirst = !engineFirst;
    }
    // Each iteration runs both sides once over kCount pairs, so n is the number of products per
    // side. With 1000 iterations n is 4,096,000, and 0.04096 s comes out as 10 ns per product.
    const double n = double(state.iterations()) * kCount;
    state.counters["engine_ns"] = engineSeconds * 1e9 / n;
    state.counters["glm_ns"] = peerSeconds * 1e9 / n;
    // Above 1 the engine is the slower side; a zero peer time reports 0 instead of dividing by it.
    state.counters["ratio"] = peerSeconds > 0.0 ? engineSeconds / peerSeconds : 0.0;
    bench::ReportPeer(state, "GLM", 1.2);
}
} // namespace

BENCHMARK(BM_Matrix4x4Multiply);
