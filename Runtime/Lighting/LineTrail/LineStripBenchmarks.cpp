// Building the camera-facing strip of 100,000 points, the engine's builder
// against a plain loop over GLM writing the same vertices.
#include "Runtime/Lighting/LineTrail/LineStrip.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// Also fixes the size of the outputs, two vertices per point.
constexpr size_t kStripPoints = 100000;

// Input and both output arrays, allocated up front so that the timed loops do no allocation of
// their own.
struct StripFixture
{
    std::vector<Vector3f> points;
    std::vector<StripVertex> engineOut, peerOut;
    LineParameters parameters;

    StripFixture() : points(kStripPoints), engineOut(2 * kStripPoints), peerOut(2 * kStripPoints)
    {
        // A fixed seed gives the same points on every run, which keeps timings comparable.
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> d(-10.0f, 10.0f);
        // z lies between -40 and -20, and the matrix below adds 3, so every point stays at
        // negative z in camera space.
        for (Vector3f& p : points)
            p = Vector3f(d(rng), d(rng), d(rng) - 30.0f);
        parameters.startWidth = 0.5f;
        parameters.endWidth = 2.0f;
        parameters.startColor = ColorRGBA32(255, 0, 0, 255);
        parameters.endColor = ColorRGBA32(0, 0, 255, 128);
        parameters.worldToCamera.SetTranslate(Vector3f(1, 2, 3));
    }
};

// Must clamp and round as UnitToByte in the builder does, or the final byte comparison fails.
uint8_t ToByte(float v)
{
    v = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
    return uint8_t(v * 255.0f + 0.5f);
}

void BM_BuildLineStripOfAHundredThousandPoints(benchmark::State& state)
{
    // Static, so the points are generated once even if the framework calls this function several
    // times.
    static StripFixture f;
    // GLM reads the sixteen floats column by column, as the matrix returned by GetPtr is laid out.
    const glm::mat4 m = glm::make_mat4(f.parameters.worldToCamera.GetPtr());
    auto runEngine = [&]
    {
        // The shared parameters stay unchanged; only this copy gets the output pointer.
        LineParameters p = f.parameters;
        p.outputVertices = f.engineOut.data();
        BuildLineStrip(p, f.points.data(), f.points.size());
        // Together with the next line this keeps the compiler from dropping the writes as unused.
        benchmark::DoNotOptimize(f.engineOut.data());
        benchmark::ClobberMemory();
    };
    auto runPeer = [&]
    {
        // The fixture's start and end colours as unit floats; 128 / 255 is the end alpha. They
        // have to change with the fixture.
        const glm::vec4 start(1, 0, 0, 1), end(0, 0, 1, 128.0f / 255.0f);
        const size_t n = f.points.size();
        const float inverseLast = 1.0f / float(n - 1);
        glm::vec3 current = glm::vec3(m * glm::vec4(glm::make_vec3(&f.points[0].x), 1.0f));
        glm::vec3 direction(0.0f);
        for (size_t i = 0; i < n; ++i)
        {
            if (i + 1 < n)
            {
                const glm::vec3 next = glm::vec3(m * glm::vec4(glm::make_vec3(&f.points[i + 1].x), 1.0f));
                direction = current - next;
                const float t = float(i) * inverseLast;
                // Same terms in the same order as the builder, because the results are compared
                // byte by byte and not within a tolerance. StripVertex has no padding (12 + 4 + 8
                // = 24 bytes), so every byte compared has been written.
                glm::vec2 side(direction.z * current.y - direction.y * current.z,
                               direction.x * current.z - direction.z * current.x);
                const float q = glm::dot(side, side);
                if (q != 0.0f)
                    side *= 1.0f / std::sqrt(q);
                // 0.5 and 2.0 repeat the fixture's start and end width; the last factor halves the
                // width.
                const glm::vec2 o = side * (((1.0f - t) * 0.5f + t * 2.0f) * 0.5f);
                const glm::vec4 c = (1.0f - t) * start + t * end;
                const ColorRGBA32 color(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
                StripVertex* out = &f.peerOut[2 * i];
                out[0].position = Vector3f(current.x - o.x, current.y - o.y, current.z);
                out[0].color = color;
                out[0].uv[0] = t;
                out[0].uv[1] = 1.0f;
                out[1].position = Vector3f(current.x + o.x, current.y + o.y, current.z);
                out[1].color = color;
                out[1].uv[0] = t;
                out[1].uv[1] = 0.0f;
                // The transformed point is carried over, so each point goes through the matrix
                // once.
                current = next;
            }
            else
            {
                // The last point has no segment of its own: direction still holds the one before,
                // and t is set to 1 outright, which leaves just the end width and the end colour.
                const float t = 1.0f;
                glm::vec2 side(direction.z * current.y - direction.y * current.z,
                               direction.x * current.z - direction.z * current.x);
                const float q = glm::dot(side, side);
                if (q != 0.0f)
                    side *= 1.0f / std::sqrt(q);
                const glm::vec2 o = side * (2.0f * 0.5f);
                const ColorRGBA32 color(ToByte(end.r), ToByte(end.g), ToByte(end.b), ToByte(end.a));
                StripVertex* out = &f.peerOut[2 * i];
                out[0] = StripVertex{Vector3f(current.x - o.x, current.y - o.y, current.z), color, {t, 1.0f}};
                out[1] = StripVertex{Vector3f(current.x + o.x, current.y + o.y, current.z), color, {t, 0.0f}};
            }
        }
        benchmark::DoNotOptimize(f.peerOut.data());
        benchmark::ClobberMemory();
    };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, runEngine, runPeer);
    bench::ReportRatio(state, seconds, "GLM loop writing the same quads", 1.2);
    // Counts points, not vertices, so the reported rate is points per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kStripPoints));
    // Both ways wrote the same vertices.
    if (std::memcmp(f.engineOut.data(), f.peerOut.data(), f.engineOut.size() * sizeof(StripVertex)) != 0)
        state.SkipWithError("the engine's strip and the GLM loop's differ");
}
BENCHMARK(BM_BuildLineStripOfAHundredThousandPoints)->Unit(benchmark::kMillisecond);
} // namespace
