// The legacy animator and renderer over a full emitter (16,250 particles)
// beside plain loops doing the same ageing, colour blend, damping, force and
// integration, and writing the same billboard corners.
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Particles/Legacy/LegacyParticles.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
namespace legacy
{
constexpr size_t kParticles = 16250;

// Positions repeat in small cycles, with z from -50 to -40 so that the quads lie in front of an
// identity view.
void Fill(ParticleArray& particles)
{
    particles.resize_uninitialized(kParticles);
    for (size_t i = 0; i < kParticles; ++i)
    {
        Particle& p = particles[i];
        p = Particle{};
        p.position = Vector3f(float(i % 100), float(i % 37), float(i % 11) - 50.0f);
        p.velocity = Vector3f(1, 2, 3);
        p.size = 0.5f;
        p.startEnergy = 1e9f;
        // Near 1e9 neighbouring floats are 64 apart, so taking 0.001 off changes nothing: no
        // particle dies, and every iteration works on the full array.
        p.energy = 1e9f - float(i);
        p.color = ColorRGBA32(0xFFFFFFFFu);
    }
}

void BM_LegacyAnimator(benchmark::State& state)
{
    EnsureObjectModelForTests();
    auto* animator = static_cast<ParticleAnimator*>(
        Object::Produce(ClassID(ParticleAnimator), 0, kMemBaseObject, kCreateObjectDefault));
    animator->damping = 0.5f;
    animator->force = Vector3f(0, -9.81f, 0);
    // Two arrays with the same start, so neither loop works on what the other has moved.
    ParticleArray a(kMemParticles), b(kMemParticles);
    Fill(a);
    Fill(b);
    EmitterFrameInfo info;
    info.worldSpace = true;
    const float dt = 0.001f;
    auto engine = [&]
    {
        animator->UpdateAnimator(a, info, dt);
        benchmark::DoNotOptimize(a.data());
    };
    uint32_t keys[5];
    // The keys are turned round, last colour first, so that the index can rise with the remaining
    // energy.
    for (int i = 0; i < 5; ++i)
        keys[i] = animator->colorAnimation[4 - i].GetUInt32();
    // Same seed as the module's animator generator.
    Rand rand(2);
    auto peer = [&]
    {
        const float damp = std::pow(0.5f, dt);
        const float grow = std::pow(1.0f, dt);
        const Vector3f f = Vector3f(0, -9.81f, 0) * dt;
        MinMaxAABB box = EmptyParticleBounds();
        for (Particle& p : b)
        {
            p.energy -= dt;
            // The bound just under 4 keeps k at 3 or less, so keys[k + 1] stays within the five
            // keys even at full energy.
            float q = std::min(p.energy * 4.0f / p.startEnergy, 3.99999f);
            const int k = int(q);
            // Rounded weight from 0 to 255: half way between two keys gives int(127.5 + 0.5) =
            // 128.
            const uint32_t w = uint32_t((q - float(k)) * 255.0f + 0.5f);
            const uint32_t x = keys[k], y = keys[k + 1];
            // Blends two channels in one multiplication, since the mask leaves an empty byte above
            // each for the product. The line for hi shifts the other two down first, so its
            // product lands back in place without a shift.
            const uint32_t lo = ((x & 0xFF00FFu) + ((((y & 0xFF00FFu) - (x & 0xFF00FFu)) * w) >> 8)) & 0xFF00FFu;
            const uint32_t hi =
                ((x & 0xFF00FF00u) + ((((y >> 8) & 0xFF00FFu) - ((x & 0xFF00FF00u) >> 8)) * w)) & 0xFF00FF00u;
            p.color = ColorRGBA32(lo | hi);
            p.velocity = p.velocity * damp + f;
            // The random force of amplitude 0 still draws, as the engine's does.
            for (int d = 0; d < 3; ++d)
            {
                const float u = rand.GetFloat();
                p.velocity.x += 0.0f * (1.0f - u) - 0.0f * u;
            }
            // The zero axis adds nothing but keeps the cross product in the measured work.
            p.velocity += Cross(Vector3f(0, 0, 0), p.velocity);
            p.position += p.velocity * dt;
            p.size *= grow;
            box.Encapsulate(p.position);
            p.rotation += p.angularVelocity * dt;
        }
        benchmark::DoNotOptimize(b.data());
        benchmark::DoNotOptimize(box);
    };
    bench::ReportRatio(state, bench::TimeBeside(state, engine, peer), "plain loop ageing and moving the same particles",
                       1.3);
    DestroySingleObject(animator);
}

void BM_LegacyRendererQuads(benchmark::State& state)
{
    ParticleArray particles(kMemParticles);
    Fill(particles);
    LegacyQuadSettings s;
    // With -1 the limit on the drawn size equals the depth, here 40 or more, so 0.5 is not cut;
    // the plain loop writes the same limit as min(size, -z).
    s.sizeA = -1.0f;
    s.viewMatrix.SetIdentity();
    std::vector<ParticleVertex> engineOut(4 * kParticles), peerOut(4 * kParticles);
    auto engine = [&]
    {
        BuildLegacyParticleQuads(particles.data(), particles.size(), s, engineOut.data());
        benchmark::DoNotOptimize(engineOut.data());
    };
    auto peer = [&]
    {
        ParticleVertex* v = peerOut.data();
        for (const Particle& p : particles)
        {
            const Vector3f c = s.viewMatrix.MultiplyPoint3(p.position);
            const float h = std::min(p.size, -c.z) * 0.5f;
            const Vector3f n(0, 0, 1);
            // Corners run top left, top right, bottom right, bottom left, the order the engine's
            // quads use.
            v[0] = ParticleVertex{Vector3f(c.x - h, c.y + h, c.z), n, p.color, {0, 1}};
            v[1] = ParticleVertex{Vector3f(c.x + h, c.y + h, c.z), n, p.color, {1, 1}};
            v[2] = ParticleVertex{Vector3f(c.x + h, c.y - h, c.z), n, p.color, {1, 0}};
            v[3] = ParticleVertex{Vector3f(c.x - h, c.y - h, c.z), n, p.color, {0, 0}};
            v += 4;
        }
        benchmark::DoNotOptimize(peerOut.data());
    };
    bench::ReportRatio(state, bench::TimeBeside(state, engine, peer), "plain loop writing the same corners", 1.3);
}
} // namespace legacy
} // namespace

BENCHMARK(legacy::BM_LegacyAnimator)->Unit(benchmark::kMicrosecond);
BENCHMARK(legacy::BM_LegacyRendererQuads)->Unit(benchmark::kMicrosecond);
