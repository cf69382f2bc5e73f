// Frustum planes of view-projection matrices, the engine's extraction
// against the same extraction written over GLM.
#include "Runtime/Rendering/ProjectionServices.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <random>
#include <vector>

namespace
{
constexpr int kCount = 2048;

// Both sides read the same matrices and write to buffers sized in advance, so no allocation falls
// into the timed loops. Matrix i owns the six planes starting at i * 6.
struct Fixture
{
    std::vector<Matrix4x4f> matrices;
    std::vector<glm::mat4> glmMatrices;
    std::vector<Plane> planes;
    std::vector<glm::vec4> glmPlanes;

    Fixture() : matrices(kCount), glmMatrices(kCount), planes(kCount * 6), glmPlanes(kCount * 6)
    {
        // The fixed seed gives the same matrices on every run.
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> fov(20.0f, 100.0f), offset(-0.1f, 0.1f);
        for (int i = 0; i < kCount; ++i)
        {
            matrices[i].SetPerspective(fov(rng), 1.5f, 0.3f, 1000.0f);
            // Moves the frustum off centre, so the left and right planes get distances of opposite
            // sign.
            matrices[i].Get(0, 3) = offset(rng);
            // make_mat4 reads sixteen floats column by column, and the peer's row reads rely on
            // that layout.
            glmMatrices[i] = glm::make_mat4(matrices[i].GetPtr());
        }
    }
};

// The length comes from xyz alone, but w is divided as well, as in the engine's version.
glm::vec4 NormalizePlane(const glm::vec4& p)
{
    return p / glm::length(glm::vec3(p));
}

void BM_ExtractProjectionPlanes(benchmark::State& state)
{
    // Static storage builds the fixture once and lets the lambdas use it without a capture.
    static Fixture f;
    auto engine = []
    {
        for (int i = 0; i < kCount; ++i)
            ExtractProjectionPlanes(f.matrices[i], &f.planes[size_t(i) * 6]);
        // Keeps the compiler from dropping plane writes that nothing reads.
        benchmark::DoNotOptimize(f.planes.data());
        benchmark::ClobberMemory();
    };
    auto peer = []
    {
        for (int i = 0; i < kCount; ++i)
        {
            // GLM is column-major: a row is read across the columns.
            const glm::mat4& m = f.glmMatrices[i];
            const glm::vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]), r1(m[0][1], m[1][1], m[2][1], m[3][1]),
                r2(m[0][2], m[1][2], m[2][2], m[3][2]), r3(m[0][3], m[1][3], m[2][3], m[3][3]);
            glm::vec4* out = &f.glmPlanes[size_t(i) * 6];
            out[0] = NormalizePlane(r3 + r0);
            out[1] = NormalizePlane(r3 - r0);
            out[2] = NormalizePlane(r3 + r1);
            out[3] = NormalizePlane(r3 - r1);
            out[4] = NormalizePlane(r3 + r2);
            out[5] = NormalizePlane(r3 - r2);
        }
        benchmark::DoNotOptimize(f.glmPlanes.data());
        benchmark::ClobberMemory();
    };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, engine, peer);
    bench::ReportRatio(state, seconds, "GLM", 1.2);
}
} // namespace

BENCHMARK(BM_ExtractProjectionPlanes);
