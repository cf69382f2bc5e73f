/*
 * Scales the draw size of particles by a curve factor, for a span of the arrays or for one record.
 * Update hands MultiplySizes a lambda that turns a particle index into a curve time, from age or
 * speed; ApplyToParticle works out that time for its record and calls CurveValue directly. Both
 * draw the random value from the particle's seed and the module's own offset, so it does not
 * change between calls. Neither looks at the enabled flag.
 */
#include "Runtime/Particles/SizeModule.h"

#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleRandom.h"

#include <cmath>

namespace
{
// Negative and NaN factors draw the particle with size 0.
inline float Positive(float v)
{
    // A comparison with NaN is false, so NaN takes the 0 branch.
    return v > 0.0f ? v : 0.0f;
}

// The float 0.01 by its bits (0x3C23D70A).
const float kPercentToUnit = 0.01f;

float CurveValue(const MinMaxCurve& c, float t, float r)
{
    switch (c.minMaxState)
    {
    case kMMCScalar:
        return c.scalar;
    case kMMCTwoConstants:
        return c.EvaluateTwoConstants(r);
    default:
        return c.isOptimized ? c.EvaluateOptimized(t, r) : c.EvaluateSlow(t, r);
    }
}

// The curve state is tested once, outside the loops: the scalar path needs neither timeOf nor a
// random draw, and an optimized single curve needs no draw. A single curve that is not optimized
// takes the last loop.
template <class TimeOf>
void MultiplySizes(const MinMaxCurve& c, const ParticleArrays& particles, float* sizes, size_t first, size_t end,
                   uint32_t offset, TimeOf timeOf)
{
    if (c.minMaxState == kMMCScalar)
    {
        const float f = Positive(c.scalar);
        for (size_t i = first; i < end; ++i)
            sizes[i] *= f;
        return;
    }
    if (c.isOptimized && c.minMaxState == kMMCCurve)
    {
        for (size_t i = first; i < end; ++i)
            sizes[i] *= Positive(c.EvaluateMaxOptimized(timeOf(i)));
        return;
    }
    for (size_t i = first; i < end; ++i)
        sizes[i] *= Positive(CurveValue(c, timeOf(i), GetParticleRandomFloat(particles.seed[i], offset)));
}

// lifetime counts down: 3 left of 4 gives (4 - 3) / 4 = 0.25. A zero startLifetime cannot be
// divided by and gives age 0.
float AgeFraction(const ParticleSystemParticle& record)
{
    return record.startLifetime == 0.0f ? 0.0f : (record.startLifetime - record.lifetime) / record.startLifetime;
}
} // namespace

void SizeModule::Update(const ParticleArrays& particles, float* sizes, size_t first, size_t end) const
{
    MultiplySizes(curve, particles, sizes, first, end, kParticleRandomSize,
                  [&](size_t i) { return particles.agePercent[i] * kPercentToUnit; });
}

void SizeModule::ApplyToParticle(const ParticleSystemParticle& record, float& size) const
{
    size *= Positive(
        CurveValue(curve, AgeFraction(record), GetParticleRandomFloat(record.randomSeed, kParticleRandomSize)));
}

namespace
{
// With scale 0.5 and offset -1, speed 3 gives 0.5, while speed 5 gives 1.5 and is clamped to 1.
float SpeedTime(const Vector3f& u, float scale, float offset)
{
    const float speed = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
    float t = speed * scale + offset;
    if (t < 0.0f)
        t = 0.0f;
    else if (t > 1.0f)
        t = 1.0f;
    return t;
}
} // namespace

void SizeBySpeedModule::Update(const ParticleArrays& particles, float* sizes, size_t first, size_t end) const
{
    // Scale and offset depend on the range alone, so one computation serves the whole span.
    const std::pair<float, float> so = CalculateRangeScaleOffset(range.x, range.y);
    MultiplySizes(curve, particles, sizes, first, end, kParticleRandomSizeBySpeed,
                  [&](size_t i)
                  { return SpeedTime(particles.velocity[i] + particles.animatedVelocity[i], so.first, so.second); });
}

void SizeBySpeedModule::ApplyToParticle(const ParticleSystemParticle& record, float& size) const
{
    const std::pair<float, float> so = CalculateRangeScaleOffset(range.x, range.y);
    const float t = SpeedTime(record.velocity + record.animatedVelocity, so.first, so.second);
    size *= Positive(CurveValue(curve, t, GetParticleRandomFloat(record.randomSeed, kParticleRandomSizeBySpeed)));
}
