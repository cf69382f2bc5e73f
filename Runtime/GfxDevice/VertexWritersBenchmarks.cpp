// Transforming a mesh's vertices with normals and tangents to world space,
// the engine's writer against the same loop over GLM.
#include "Runtime/GfxDevice/VertexWriters.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cstring>
#include <random>
#include <vector>

namespace
{
// At 40 bytes a vertex, each of the three buffers takes 40 MB.
constexpr uint32_t kWriterVertexCount = 1000000;
// Position, normal, tangent.
constexpr uint32_t kWriterStride = 40;

// One source and one matrix for both sides, with an output buffer for each.
struct WriterFixture
{
    std::vector<uint8_t> source;
    std::vector<uint8_t> engineOut, peerOut;
    Matrix4x4f matrix;

    // The outputs take their size from source, which is declared, and so initialised, before them.
    WriterFixture()
        : source(size_t(kWriterVertexCount) * kWriterStride), engineOut(source.size()), peerOut(source.size())
    {
        // A fixed seed repeats the same input from run to run.
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        for (size_t i = 0; i < source.size() / 4; ++i)
        {
            const float f = d(rng);
            std::memcpy(source.data() + 4 * i, &f, 4);
        }
        // The loop below leaves the bottom row at (0, 0, 0, 1), so GLM's w stays 1 and dropping it
        // matches the engine's result.
        matrix.SetIdentity();
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 3; ++row)
                matrix.Get(row, column) = d(rng);
    }
};

void BM_TransformVerticesWithNormalsAndTangents(benchmark::State& state)
{
    // Static, so the buffers are filled once even if the library enters this function several
    // times.
    static WriterFixture f;
    const glm::mat4 m = glm::make_mat4(f.matrix.GetPtr());
    const glm::mat3 basis(m);
    auto runEngine = [&]
    {
        // Normal at 12, tangent at 24, no other bytes and no flags: the normal takes the plain
        // 3x3, as in the GLM loop.
        TransformVertices(f.engineOut.data(), f.matrix, kWriterVertexCount, f.source.data(), 12, 24, kWriterStride,
                          nullptr, 0, 0, 0);
        // Makes the output count as used, so the writes cannot be optimised away.
        benchmark::DoNotOptimize(f.engineOut.data());
        benchmark::ClobberMemory();
    };
    auto runPeer = [&]
    {
        const uint8_t* in = f.source.data();
        uint8_t* out = f.peerOut.data();
        for (uint32_t v = 0; v < kWriterVertexCount; ++v, in += kWriterStride, out += kWriterStride)
        {
            glm::vec3 p, n;
            glm::vec4 t;
            std::memcpy(&p, in, 12);
            std::memcpy(&n, in + 12, 12);
            std::memcpy(&t, in + 24, 16);
            const glm::vec3 wp = glm::vec3(m * glm::vec4(p, 1.0f));
            const glm::vec3 wn = basis * n;
            // The tangent's w is carried over, as the engine does.
            const glm::vec4 wt(basis * glm::vec3(t), t.w);
            std::memcpy(out, &wp, 12);
            std::memcpy(out + 12, &wn, 12);
            std::memcpy(out + 24, &wt, 16);
        }
        benchmark::DoNotOptimize(f.peerOut.data());
        benchmark::ClobberMemory();
    };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, runEngine, runPeer);
    bench::ReportRatio(state, seconds, "GLM", 1.2);
    state.SetItemsProcessed(int64_t(state.iterations()) * kWriterVertexCount);
}
BENCHMARK(BM_TransformVerticesWithNormalsAndTangents)->Unit(benchmark::kMillisecond);
} // namespace
