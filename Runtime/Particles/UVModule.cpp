/*
 * Turns a curve over particle age into a sheet position, where the whole sheet spans 0 to 1.
 * Update evaluates the curve, multiplies it by cycles and keeps the fraction; type 0 writes that
 * fraction directly, while type 1 squeezes it into one row, random per seed or fixed. Other types
 * leave the buffer untouched.
 */
#include "Runtime/Particles/UVModule.h"

#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleRandom.h"

#include <algorithm>
#include <cmath>

UVModule::UVModule()
    : ParticleModule(false), tilesX(1), tilesY(1), animationType(0), rowIndex(0), cycles(1.0f), randomRow(true)
{
}

void UVModule::CheckConsistency()
{
    animationType = std::clamp(animationType, 0, 1);
    tilesX = std::max(tilesX, 1);
    tilesY = std::max(tilesY, 1);
    // A whole number of at least 1 (NaN and huge values included).
    const float c = std::isfinite(cycles) ? std::trunc(std::min(cycles, 1.0e9f)) : 1.0f;
    cycles = c < 1.0f ? 1.0f : c;
    // Must follow the tilesY check: std::clamp needs an upper bound not below the lower one, and
    // tilesY - 1 is at least 0 only then.
    rowIndex = std::clamp(rowIndex, 0, tilesY - 1);
    frameOverTime.SetScalar(std::clamp(frameOverTime.scalar, 0.0f, 1.0f));
}

namespace
{
// Two constants blend the first key values and scale the result: scalar 1, keys 0.2 and 0.6 and r
// = 0.25 give 0.15 + 0.15 = 0.3.
float FrameValue(const MinMaxCurve& c, float t, float r)
{
    switch (c.minMaxState)
    {
    case kMMCScalar:
        return c.scalar;
    case kMMCTwoConstants:
        return c.scalar * (1.0f - r) * MinMaxCurve::FirstKeyValue(c.minCurve) +
               c.scalar * r * MinMaxCurve::FirstKeyValue(c.maxCurve);
    default:
        return c.isOptimized ? c.EvaluateOptimized(t, r) : c.EvaluateSlow(t, r);
    }
}

// Rounds down rather than toward zero, so -0.25 gives 0.75 and 1 wraps to 0.
inline float Fraction(float g)
{
    return g - std::floor(g);
}
} // namespace

void UVModule::Update(const ParticleArrays& particles, float* sheet, size_t first, size_t end) const
{
    auto curveAt = [&](size_t i)
    {
        const float t = particles.agePercent[i] * 0.01f;
        return FrameValue(frameOverTime, t, GetParticleRandomFloat(particles.seed[i], kParticleRandomSheetFrame));
    };
    if (animationType == 0)
    {
        for (size_t i = first; i < end; ++i)
            sheet[i] = Fraction(curveAt(i) * cycles);
        return;
    }
    if (animationType != 1)
        return;
    // The fields are public and can be set without CheckConsistency, so the counts are raised to 1
    // again before the division.
    const int tx = std::max(tilesX, 1), ty = std::max(tilesY, 1);
    // The share of the sheet that one row takes: 8 by 4 tiles give 1 / 32 * 8 = 0.25.
    const float h = (1.0f / float(tx * ty)) * float(tx);
    if (randomRow)
    {
        for (size_t i = first; i < end; ++i)
        {
            const float a = Fraction(curveAt(i) * cycles);
            // A draw of exactly 1 stays on the last row.
            const int row = std::min(
                int(std::floor(GetParticleRandomFloat(particles.seed[i], kParticleRandomSheetRow) * float(ty))),
                ty - 1);
            const float s = float(row) * h;
            // Blends from the row's start to its end: row 1 of 4 at a = 0.5 gives 0.5 * 0.5 + 0.5
            // * 0.25 = 0.375.
            sheet[i] = (s + h) * a + (1.0f - a) * s;
        }
        return;
    }
    // The row is the same for every particle, so its start and end are found once; row 2 of 4 runs
    // from 0.5 to 0.75.
    const float s = std::floor(float(rowIndex) * h * float(ty)) * h;
    const float e = s + h;
    for (size_t i = first; i < end; ++i)
    {
        const float a = Fraction(curveAt(i) * cycles);
        sheet[i] = (1.0f - a) * s + a * e;
    }
}
