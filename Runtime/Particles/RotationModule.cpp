/*
 * Adds spin from curves to particle columns, in a stepwise and a closed form. Both Update methods
 * go through UpdateAxes, which picks the axes that have columns, and then AddAngularVelocity,
 * which evaluates a curve at the time given by the caller's function: normalized age for one
 * module, mapped speed for the other. UpdateProcedural integrates the curve instead and adds the
 * finished turn to the rotation columns. Results are added to what the columns hold, so modules
 * add up, and the columns must be reset before each step.
 */
#include "Runtime/Particles/RotationModule.h"

#include "Runtime/Particles/ParticleRandom.h"

#include <algorithm>

namespace
{
// Adds the curve's value times the sign to column[first..end-1]; tOf(q) is
// the particle's curve time. The case is chosen once per axis.
template <class TimeOf>
void AddAngularVelocity(const MinMaxCurve& c, const ParticleArrays& p, dynamic_array<float>& column, float randomize,
                        uint32_t offset, size_t first, size_t end, TimeOf tOf)
{
    auto each = [&](auto value)
    {
        for (size_t q = first; q < end; ++q)
            column[q] += value(q) * GetParticleRotationSign(p.seed[q], randomize);
    };
    // Drawn from the particle's seed and not from a running generator, so a particle keeps its
    // place between the minimum and maximum curve from step to step. The axes share the offset and
    // thus the same draw.
    auto r = [&](size_t q) { return GetParticleRandomFloat(p.seed[q], offset); };
    // Ordered from the cheapest case: a constant needs neither time nor draw, and a single
    // optimized curve needs no draw.
    if (c.minMaxState == kMMCScalar)
        each([&](size_t) { return c.scalar; });
    else if (!c.isOptimized)
        each([&](size_t q) { return c.EvaluateSlow(tOf(q), r(q)); });
    else if (c.UsesMinCurve())
        each([&](size_t q) { return c.EvaluateOptimized(tOf(q), r(q)); });
    else
        each([&](size_t q) { return c.EvaluateMaxOptimized(tOf(q)); });
}

template <class TimeOf>
void UpdateAxes(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z, bool separateAxes, ParticleArrays& p,
                float randomize, uint32_t offset, size_t first, size_t end, TimeOf tOf)
{
    // The columns are empty until angular velocity is enabled, so the loops below would write past
    // their end.
    if (!p.usesAngularVelocity)
        return;
    // Without both flags the x and y curves are ignored and the spin is about z alone.
    if (separateAxes && p.uses3DRotation)
    {
        AddAngularVelocity(x, p, p.angularVelocityX, randomize, offset, first, end, tOf);
        AddAngularVelocity(y, p, p.angularVelocityY, randomize, offset, first, end, tOf);
    }
    AddAngularVelocity(z, p, p.angularVelocityZ, randomize, offset, first, end, tOf);
}
} // namespace

void RotationModule::Update(const ParticleMainSettings&, const ParticleSystemState&, ParticleArrays& particles,
                            float randomizeRotationDirection, size_t first, size_t end) const
{
    // agePercent runs to 100, the curve's time to 1: an age of 50 is evaluated at 0.5.
    UpdateAxes(x, y, curve, separateAxes, particles, randomizeRotationDirection, kParticleRandomRotationOverLifetime,
               first, end, [&](size_t q) { return particles.agePercent[q] * 0.01f; });
}

void RotationBySpeedModule::Update(const ParticleMainSettings&, const ParticleSystemState&, ParticleArrays& particles,
                                   float randomizeRotationDirection, size_t first, size_t end) const
{
    // Turns the division by the range's width into one multiply and add per particle. With a range
    // of 0 to 10, a speed of 4 gives the time 0.4.
    const std::pair<float, float> so = CalculateRangeScaleOffset(range.x, range.y);
    UpdateAxes(x, y, curve, separateAxes, particles, randomizeRotationDirection, kParticleRandomRotationBySpeed, first,
               end,
               [&](size_t q)
               {
                   const float speed = Magnitude(particles.velocity[q] + particles.animatedVelocity[q]);
                   const float t = speed * so.first + so.second;
                   // A NaN (from a NaN range) takes 0.
                   return t >= 0.0f ? (t > 1.0f ? 1.0f : t) : 0.0f;
               });
}

// Works out the whole turn since birth for the full array, without stepping. The integral runs
// over normalized age and is then multiplied by the lifetime: a constant 2 with a lifetime of 2 s
// at half age gives 2 · 0.5 · 2 = 2.
void RotationModule::UpdateProcedural(const ParticleSystemState&, ParticleArrays& particles,
                                      float randomizeRotationDirection) const
{
    auto axis = [&](const MinMaxCurve& c, dynamic_array<float>& column)
    {
        // Integrate changes a curve in place, so it works on copies and the module's own curves
        // stay as they are for Update.
        OptimizedPolynomialCurve fastMin = c.polyCurves.min, fastMax = c.polyCurves.max;
        PolynomialCurve polyMax, polyMin;
        if (c.isOptimized)
        {
            fastMin.Integrate();
            fastMax.Integrate();
        }
        else
        {
            c.BuildCurves(polyMax, polyMin);
            polyMax.Integrate();
            polyMin.Integrate();
        }
        for (size_t q = 0; q < particles.array_size(); ++q)
        {
            const float t = particles.agePercent[q] * 0.01f;
            const float L = 1.0f / particles.invStartLifetime[q];
            // Uses the same offset as Update, so both forms give a particle the same blend. As r
            // is constant over its life, blending the two integrals equals integrating the blend.
            const float r = GetParticleRandomFloat(particles.seed[q], kParticleRandomRotationOverLifetime);
            const float lo = c.isOptimized ? fastMin.EvaluateIntegrated(t) : polyMin.EvaluateIntegrated(t);
            const float hi = c.isOptimized ? fastMax.EvaluateIntegrated(t) : polyMax.EvaluateIntegrated(t);
            column[q] +=
                L * ((1.0f - r) * lo + r * hi) * GetParticleRotationSign(particles.seed[q], randomizeRotationDirection);
        }
    };
    if (separateAxes && particles.uses3DRotation)
    {
        axis(x, particles.rotationX);
        axis(y, particles.rotationY);
    }
    axis(curve, particles.rotationZ);
}
