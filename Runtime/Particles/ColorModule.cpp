/*
 * Multiplies particle draw colours by a colour taken from a gradient, placed by age or by speed.
 * The batch path picks the gradient state once, outside the loops, and turns each index into a
 * gradient time through a small callable; the single-particle path works from one record instead.
 * Both take the random blend byte from the particle's seed and the module's own offset, so a
 * particle keeps its blend from call to call.
 */
#include "Runtime/Particles/ColorModule.h"

#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleSystemCurves.h"

#include <algorithm>

namespace
{
// One loop per gradient state; tOf(q) gives the particle's gradient time.
template <class TimeOf>
void ApplyGradient(const MinMaxGradient& g, const ParticleArrays& p, ColorRGBA32* colors, size_t first, size_t end,
                   uint32_t offset, TimeOf tOf)
{
    OptimizedGradient maxBaked{}, minBaked{};
    g.BuildOptimized(maxBaked, minBaked);
    // Raw pointers: the byte stores into colours could alias the arrays'
    // own members and force a reload per particle.
    const uint32_t* seeds = p.seed.data();
    const OptimizedGradientSampler maxAt(maxBaked), minAt(minBaked);
    switch (g.minMaxState)
    {
    case kMMGColor:
        for (size_t q = first; q < end; ++q)
            colors[q] = ModulateColor(colors[q], g.maxColor);
        break;
    case kMMGGradient:
        for (size_t q = first; q < end; ++q)
            colors[q] = ModulateColor(colors[q], maxAt(tOf(q)));
        break;
    case kMMGRandomBetweenTwoColors:
        for (size_t q = first; q < end; ++q)
            colors[q] = ModulateColor(colors[q],
                                      BlendColorBytes(g.minColor, g.maxColor, GetParticleRandomByte(seeds[q], offset)));
        break;
    // Takes random between two gradients and every state value not listed above.
    default:
        for (size_t q = first; q < end; ++q)
        {
            // One time serves both gradients, so the blend is between colours at the same point,
            // and tOf runs once per particle.
            const float t = tOf(q);
            const ColorRGBA32 c = BlendColorBytes(minAt(t), maxAt(t), GetParticleRandomByte(seeds[q], offset));
            colors[q] = ModulateColor(colors[q], c);
        }
        break;
    }
}

// Into [0, 1]; a NaN (from a NaN range or record) becomes 0.
float Clamp01Safe(float t)
{
    // NaN fails every comparison, so testing t >= 0 first sends it to the final 0; with t > 1 as
    // the outer test it could come back as t.
    return t >= 0.0f ? (t > 1.0f ? 1.0f : t) : 0.0f;
}

float RecordAge(const ParticleSystemParticle& r)
{
    // lifetime counts down: a start of 4 with 1 left gives (4 - 1) / 4 = 0.75. A zero start would
    // divide by zero, so it counts as birth.
    return r.startLifetime == 0.0f ? 0.0f : Clamp01Safe((r.startLifetime - r.lifetime) / r.startLifetime);
}

float SpeedTime(float speed, const std::pair<float, float>& scaleOffset)
{
    return Clamp01Safe(speed * scaleOffset.first + scaleOffset.second);
}
} // namespace

void ColorModule::Apply(const ParticleArrays& particles, ColorRGBA32* colors, size_t first, size_t end) const
{
    const float* age = particles.agePercent.data();
    ApplyGradient(gradient, particles, colors, first, end, kParticleRandomColorOverLifetime,
                  [age](size_t q) { return age[q] * 0.01f; });
}

ColorRGBA32 ColorModule::ApplyToParticle(const ParticleSystemParticle& particle, ColorRGBA32 color) const
{
    // Same seed and offset as the batch path, so both pick the same blend for a particle.
    const uint8_t b = GetParticleRandomByte(particle.randomSeed, kParticleRandomColorOverLifetime);
    return ModulateColor(color, gradient.Evaluate(RecordAge(particle), b));
}

void ColorBySpeedModule::Apply(const ParticleArrays& particles, ColorRGBA32* colors, size_t first, size_t end) const
{
    const std::pair<float, float> so = CalculateRangeScaleOffset(range.x, range.y);
    const Vector3f* velocity = particles.velocity.data();
    const Vector3f* animated = particles.animatedVelocity.data();
    // Speed is the length of the summed vectors, not the sum of two lengths: (3, 0, 0) and (-3, 0,
    // 0) give 0.
    ApplyGradient(gradient, particles, colors, first, end, kParticleRandomColorBySpeed,
                  [velocity, animated, so](size_t q) { return SpeedTime(Magnitude(velocity[q] + animated[q]), so); });
}

ColorRGBA32 ColorBySpeedModule::ApplyToParticle(const ParticleSystemParticle& particle, ColorRGBA32 color) const
{
    const std::pair<float, float> so = CalculateRangeScaleOffset(range.x, range.y);
    const float t = SpeedTime(Magnitude(particle.velocity + particle.animatedVelocity), so);
    const uint8_t b = GetParticleRandomByte(particle.randomSeed, kParticleRandomColorBySpeed);
    return ModulateColor(color, gradient.Evaluate(t, b));
}
