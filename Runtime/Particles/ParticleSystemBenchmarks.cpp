// One simulation step of a system over 100,000 particles with the force,
// colour and rotation modules on, beside a plain loop over the same columns
// doing the same arithmetic.
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
namespace step
{
constexpr size_t kParticles = 100000;

// Gives the max curve keys at 0, 0.5 and 1, which is as many as the two-segment fast form takes.
// SetState has to come after the key change, because it rebuilds polyCurves, which the plain loop
// below reads directly.
void Curve(MinMaxCurve& c, float a, float b)
{
    SetCurveKeys(c.maxCurve, {{0.0f, a}, {0.5f, b}, {1.0f, a}});
    c.SetState(kMMCCurve);
}

void Fill(ParticleArrays& p)
{
    p.EnableAngularVelocity();
    p.Resize(kParticles);
    for (size_t i = 0; i < kParticles; ++i)
    {
        p.position[i] = Vector3f(float(i % 100), float(i % 37), 0.0f);
        p.velocity[i] = Vector3f(float(i % 7) - 3.0f, float(i % 5), float(i % 3) - 1.0f);
        p.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
        p.rotationZ[i] = 0.0f;
        p.angularVelocityZ[i] = 0.0f;
        p.size[i] = 1.0f;
        p.color[i] = ColorRGBA32(200, 180, 160, 255);
        // The product is cut to 32 bits. The multiplier is odd, so different indices below 2^32
        // give different seeds.
        p.seed[i] = uint32_t(i * 2654435761u);
        // Young enough that no particle dies in a run of the benchmark.
        p.agePercent[i] = float(i % 50);
        // With dt = 0.0001, one step adds 0.0001 * 100 * 0.5 = 0.005 to agePercent.
        p.invStartLifetime[i] = 0.5f;
    }
}

void BM_ParticleSystemStep(benchmark::State& state)
{
    EnsureObjectModelForTests();
    ParticleSystem& ps = *static_cast<ParticleSystem*>(
        Object::Produce(ClassID(ParticleSystem), 0, kMemBaseObject, kCreateObjectDefault));
    ps.initial.gravityModifier = 0.0f;
    ps.force.SetEnabled(true);
    Curve(ps.force.x, 1.0f, -1.0f);
    Curve(ps.force.y, -9.0f, -4.0f);
    Curve(ps.force.z, 0.5f, 2.0f);
    ps.rotation.SetEnabled(true);
    Curve(ps.rotation.curve, 1.0f, 3.0f);
    ps.initial.randomizeRotationDirection = 0.5f;
    ps.color.SetEnabled(true);
    ParticleArrays& engineColumns = ps.GetParticles();
    Fill(engineColumns);
    // A second set with the same starting values, so neither side moves or ages the particles of
    // the other.
    ParticleArrays peerColumns;
    Fill(peerColumns);
    const float dt = 0.0001f;
    auto engine = [&]
    {
        ps.UpdateParticles(engineColumns, 0, dt);
        benchmark::DoNotOptimize(engineColumns.position.data());
    };
    // The plain loop evaluates the system's own fast-form cubics, with no mode check per particle.
    // These are references into ps, so ps has to outlive the measuring and its curves must not be
    // rebuilt meanwhile.
    const OptimizedPolynomialCurve &fx = ps.force.x.polyCurves.max, &fy = ps.force.y.polyCurves.max,
                                   &fz = ps.force.z.polyCurves.max, &rz = ps.rotation.curve.polyCurves.max;
    const float randomize = ps.initial.randomizeRotationDirection;
    auto peer = [&]
    {
        ParticleArrays& p = peerColumns;
        const size_t n = p.array_size();
        for (size_t q = 0; q < n; ++q)
        {
            // angularVelocityZ is summed with += below, so without this reset it would grow from
            // step to step.
            p.animatedVelocity[q] = Vector3f(0.0f, 0.0f, 0.0f);
            p.angularVelocityZ[q] = 0.0f;
        }
        for (size_t q = 0; q < n; ++q)
            p.angularVelocityZ[q] +=
                rz.Evaluate(p.agePercent[q] * 0.01f) * GetParticleRotationSign(p.seed[q], randomize);
        for (size_t q = 0; q < n; ++q)
        {
            // The curves are read at the age before this step, since agePercent moves on in a
            // later loop. The factor 0.01 turns percent into curve time from 0 to 1.
            const float t = p.agePercent[q] * 0.01f;
            p.velocity[q] += Vector3f(fx.Evaluate(t), fy.Evaluate(t), fz.Evaluate(t)) * dt;
        }
        for (size_t q = 0; q < n; ++q)
            p.agePercent[q] += dt * 100.0f * p.invStartLifetime[q];
        // Reads the velocity already changed above, so the force of this step acts on the position
        // in the same step.
        for (size_t q = 0; q < n; ++q)
            p.position[q] += (p.velocity[q] + p.animatedVelocity[q]) * dt;
        for (size_t q = 0; q < n; ++q)
            p.rotationZ[q] += dt * p.angularVelocityZ[q];
        benchmark::DoNotOptimize(p.position.data());
    };
    bench::ReportRatio(state, bench::TimeBeside(state, engine, peer), "loop over the same columns", 1.5);
    DestroySingleObject(&ps);
}
} // namespace step
} // namespace

BENCHMARK(step::BM_ParticleSystemStep)->Unit(benchmark::kMicrosecond);
