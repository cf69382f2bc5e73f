// The polynomial EulerToQuat over 1,000,000 Euler angles beside GLM's
// glm::quat(glm::vec3) (std::sin and std::cos of the half angles) over the
// same angles, in the same iteration. "ratio" is engine time / GLM time;
// the aim is at most 1.0.
#include "Runtime/Animator/Math/Float4Math.h"

#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>
#include <glm/gtc/quaternion.hpp>

#include <random>
#include <vector>

namespace
{
void BM_EulerToQuat_1000000Angles(benchmark::State& state)
{
    const size_t kCount = 1000000;
    std::vector<animator::float4> angles(kCount);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(-3.14159f, 3.14159f);
    for (animator::float4& a : angles)
        a = {d(rng), d(rng), d(rng), 0.0f};
    std::vector<animator::float4> out(kCount);
    std::vector<glm::quat> peer(kCount);
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state,
        [&]
        {
            for (size_t i = 0; i < kCount; ++i)
                out[i] = animator::EulerToQuat(angles[i], 0);
            benchmark::DoNotOptimize(out.data());
        },
        [&]
        {
            for (size_t i = 0; i < kCount; ++i)
                peer[i] = glm::quat(glm::vec3(angles[i].x, angles[i].y, angles[i].z));
            benchmark::DoNotOptimize(peer.data());
        });
    bench::ReportRatio(state, seconds, "glm", 1.0);
    state.counters["angles"] = double(kCount);
}
BENCHMARK(BM_EulerToQuat_1000000Angles)->Unit(benchmark::kMillisecond);
} // namespace
