// The force, clamp velocity and colour modules over 100,000 particles in
// their columns, beside a plain loop over an array of particle structs that
// does the same arithmetic per particle.
#include "Runtime/Particles/ClampVelocityModule.h"
#include "Runtime/Particles/ColorModule.h"
#include "Runtime/Particles/ForceModule.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr size_t kParticles = 100000;

struct Particle
{
    Vector3f position;
    Vector3f velocity;
    Vector3f animatedVelocity;
    float rotation;
    float size;
    ColorRGBA32 color;
    uint32_t seed;
    float agePercent;
    float invStartLifetime;
};

struct Fixture
{
    ParticleMainSettings settings;
    ParticleSystemState state;
    ParticleArrays columns;
    std::vector<Particle> structs;

    // Gives the columns and the structs the same starting values, so both loops work on equal
    // data. The moduli keep the values small but varied: velocity runs from -3 to 3 in x, 0 to 4
    // in y and -1 to 1 in z.
    Fixture() : structs(kParticles)
    {
        columns.Resize(kParticles);
        for (size_t i = 0; i < kParticles; ++i)
        {
            Particle& p = structs[i];
            p.position = Vector3f(float(i % 100), float(i % 37), 0.0f);
            p.velocity = Vector3f(float(i % 7) - 3.0f, float(i % 5), float(i % 3) - 1.0f);
            p.animatedVelocity = Vector3f(0.0f, 0.0f, float(i % 2));
            p.rotation = 0.0f;
            p.size = 1.0f;
            p.color = ColorRGBA32(200, 180, 160, 255);
            // The cast keeps the low 32 bits of the product. The multiplier is odd, so no two of
            // the 100,000 seeds are equal.
            p.seed = uint32_t(i * 2654435761u);
            // Whole percents from 0 to 99, which the struct loops turn into curve times from 0 to
            // 0.99.
            p.agePercent = float(i % 100);
            p.invStartLifetime = 0.5f;
            columns.position[i] = p.position;
            columns.velocity[i] = p.velocity;
            columns.animatedVelocity[i] = p.animatedVelocity;
            columns.rotationZ[i] = p.rotation;
            columns.size[i] = p.size;
            columns.color[i] = p.color;
            columns.seed[i] = p.seed;
            columns.agePercent[i] = p.agePercent;
            columns.invStartLifetime[i] = p.invStartLifetime;
        }
        settings.moveWithTransform = false;
    }
};

Fixture& TheFixture()
{
    // Built on the first call and never deleted, so the benchmarks share one instance. Velocities
    // and struct colours are changed in place, and each pass starts from what earlier passes left.
    static Fixture* f = new Fixture();
    return *f;
}

// Shapes a curve that starts and ends at a and reaches b halfway. The keys are in place before
// SetState switches c to curve mode.
void Curve(MinMaxCurve& c, float a, float b)
{
    SetCurveKeys(c.maxCurve, {{0.0f, a}, {0.5f, b}, {1.0f, a}});
    c.SetState(kMMCCurve);
}

void BM_ForceModule(benchmark::State& state)
{
    Fixture& f = TheFixture();
    ForceModule force;
    Curve(force.x, 1.0f, -1.0f);
    Curve(force.y, -9.0f, -4.0f);
    Curve(force.z, 0.5f, 2.0f);
    const float dt = 0.02f;
    auto engine = [&]
    {
        force.Update(f.settings, f.state, f.columns, 0, kParticles, dt);
        benchmark::DoNotOptimize(f.columns.velocity.data());
    };
    // References into force itself, taken after Curve has set it up, so that both loops evaluate
    // the same three curves.
    const OptimizedPolynomialCurve &x = force.x.polyCurves.max, &y = force.y.polyCurves.max,
                                   &z = force.z.polyCurves.max;
    auto peer = [&]
    {
        for (Particle& p : f.structs)
        {
            // An age of 50 percent gives t = 0.5, the middle key, where force.x is -1; with dt =
            // 0.02 the pass then adds about -0.02 to the x velocity.
            const float t = p.agePercent * 0.01f;
            p.velocity += Vector3f(x.Evaluate(t), y.Evaluate(t), z.Evaluate(t)) * dt;
        }
        benchmark::DoNotOptimize(f.structs.data());
    };
    bench::ReportRatio(state, bench::TimeBeside(state, engine, peer), "loop over particle structs", 1.0);
}

void BM_ClampVelocityModule(benchmark::State& state)
{
    Fixture& f = TheFixture();
    ClampVelocityModule clamp;
    clamp.magnitude.SetScalar(2.0f);
    clamp.dampen = 0.5f;
    clamp.CheckConsistency();
    const float dt = 0.02f;
    auto engine = [&]
    {
        clamp.Update(f.settings, f.state, f.columns, 0, kParticles, dt);
        benchmark::DoNotOptimize(f.columns.velocity.data());
    };
    auto peer = [&]
    {
        // The factor depends on the dampening and the time step alone, so one value serves the
        // whole pass.
        const float k = ClampVelocityModule::DampenFactor(0.5f, dt);
        for (Particle& p : f.structs)
        {
            // The limit holds for the simulated and animated motion together. The animated part is
            // taken off again below because it is stored on its own and would otherwise be added
            // twice in the next pass.
            const Vector3f total = p.velocity + p.animatedVelocity;
            const float m = Magnitude(total);
            // Too short a sum has no usable direction and must not be divided by its length. The
            // zero direction leaves -animatedVelocity as the stored velocity, so the sum becomes
            // zero.
            const Vector3f direction = m > 1e-5f ? total / m : Vector3f(0.0f, 0.0f, 0.0f);
            p.velocity = direction * ClampVelocityModule::Limit(m, 2.0f, k) - p.animatedVelocity;
        }
        benchmark::DoNotOptimize(f.structs.data());
    };
    bench::ReportRatio(state, bench::TimeBeside(state, engine, peer), "loop over particle structs", 1.0);
}

void BM_ColorModule(benchmark::State& state)
{
    Fixture& f = TheFixture();
    ColorModule color;
    color.gradient.minMaxState = kMMGGradient;
    const GradientColorKey keys[] = {{ColorRGBAf(1, 0.5f, 0, 1), 0.0f}, {ColorRGBAf(0, 0.25f, 1, 1), 1.0f}};
    const GradientAlphaKey alphas[] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
    color.gradient.maxGradient.SetKeys(keys, 2, alphas, 2);
    // Apply is handed this separate buffer, filled with the same colour that the fixture gives its
    // particles.
    dynamic_array<ColorRGBA32> colours(kParticles, ColorRGBA32(200, 180, 160, 255));
    auto engine = [&]
    {
        color.Apply(f.columns, colours.data(), 0, kParticles);
        benchmark::DoNotOptimize(colours.data());
    };
    auto peer = [&]
    {
        // Baked once per pass, inside the lambda, so that the struct loop carries the cost of
        // baking as well.
        OptimizedGradient baked;
        color.gradient.maxGradient.Bake(baked);
        for (Particle& p : f.structs)
            p.color = ModulateColor(p.color, EvaluateOptimizedGradient(baked, p.agePercent * 0.01f));
        benchmark::DoNotOptimize(f.structs.data());
    };
    bench::ReportRatio(state, bench::TimeBeside(state, engine, peer), "loop over particle structs", 1.0);
}
} // namespace

BENCHMARK(BM_ForceModule)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClampVelocityModule)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColorModule)->Unit(benchmark::kMicrosecond);
