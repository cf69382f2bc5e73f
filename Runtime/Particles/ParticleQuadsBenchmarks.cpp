// Billboard vertices for 100,000 particles (view alignment, one rotation,
// flat normals) beside a plain loop that writes the same four corners,
// normals, colours and texture coordinates per particle.
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleGeometry.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
namespace quads
{
constexpr size_t kParticles = 100000;

void BM_ParticleBillboardVertices(benchmark::State& state)
{
    ParticleArrays particles;
    particles.Resize(kParticles);
    // The equal rotations let the frame take the uniform path. Sizes run from 0.5 to 0.9.
    for (size_t i = 0; i < kParticles; ++i)
    {
        particles.position[i] = Vector3f(float(i % 100), float(i % 37), float(i % 11));
        particles.rotationZ[i] = 0.0f;
        particles.size[i] = 0.5f + float(i % 5) * 0.1f;
        particles.color[i] = ColorRGBA32(200, 180, 160, 255);
    }
    ParticleRenderSettings settings;
    settings.maxParticleSize = 1000.0f;
    ParticleRenderModules modules;
    ParticleCameraFrame frame;
    Matrix4x4f worldToCamera;
    worldToCamera.SetIdentity();
    // The flipped z makes points in front of the camera negative in camera space. The camera sits
    // at (50, 18, -100) and looks along +z, so the particles lie 100 to 110 units ahead.
    worldToCamera.Get(2, 2) = -1.0f;
    worldToCamera.SetPosition(Vector3f(-50.0f, -18.0f, -100.0f));
    FillCameraFrameValues(settings, worldToCamera, false, 1000.0f, 100.0f, Vector3f(0, 0, 0), nullptr,
                          Matrix4x4f::identity, Vector3f(1, 1, 1), 1, 1, frame);
    ParticleRenderArrays arrays;
    arrays.Allocate(uint32_t(kParticles), false);
    // The frame values must be filled and the arrays allocated before this call, and the sizes and
    // colours it prepares are read by both loops.
    PrepareCameraFrame(modules, particles, frame, settings, arrays);
    std::vector<ParticleQuadVertex> engineOut(4 * kParticles), peerOut(4 * kParticles);
    auto engine = [&]
    {
        BuildParticleQuads(frame, settings, particles, arrays, engineOut.data(), 0, kParticles);
        benchmark::DoNotOptimize(engineOut.data());
    };
    // With no rotation, no pivot and unit scale, the camera's axes are the quad's axes, so the
    // plain loop needs no matrix per particle.
    const Vector3f right = frame.cameraToWorld.GetAxisX(), up = frame.cameraToWorld.GetAxisY();
    const Vector3f normal = frame.cameraToWorld.GetAxisZ();
    auto peer = [&]
    {
        ParticleQuadVertex* v = peerOut.data();
        for (size_t i = 0; i < kParticles; ++i, v += 4)
        {
            const Vector3f p = particles.position[i];
            // The prepared size is halved without a clamp, which matches the kernel as long as the
            // limits set above do not take effect.
            const float h = arrays.sizes[i] * 0.5f;
            const Vector3f r = right * h, u = up * h;
            const ColorRGBA32 c = arrays.colors[i];
            // Top left, top right, bottom right, bottom left, in step with the kernel's corners.
            // The tangent repeats the texture coordinates, as it does without a sheet.
            v[0] = ParticleQuadVertex{p - r + u, normal, c, {0, 1}, {0, 1, 0, 0}};
            v[1] = ParticleQuadVertex{p + r + u, normal, c, {1, 1}, {1, 1, 0, 0}};
            v[2] = ParticleQuadVertex{p + r - u, normal, c, {1, 0}, {1, 0, 0, 0}};
            v[3] = ParticleQuadVertex{p - r - u, normal, c, {0, 0}, {0, 0, 0, 0}};
        }
        benchmark::DoNotOptimize(peerOut.data());
    };
    bench::ReportRatio(state, bench::TimeBeside(state, engine, peer), "plain loop writing the same corners", 1.3);
    // Both lambdas read the arrays by reference, so they are released after the timing is over.
    arrays.Free();
}
} // namespace quads
} // namespace

BENCHMARK(quads::BM_ParticleBillboardVertices)->Unit(benchmark::kMicrosecond);
