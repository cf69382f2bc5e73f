/*
 * Turns a time step into a number of new particles. The rate's share is added to a carry the
 * caller keeps between steps; its whole part is emitted and the rest waits, and in time mode the
 * bursts inside the step come on top. Random values come from the generator passed in, so the
 * number and order of draws decide the results that follow.
 */
#include "Runtime/Particles/EmissionModule.h"

#include <algorithm>
#include <cmath>

namespace
{
AutomaticRandomSeeds g_AutomaticSeeds;
} // namespace

uint32_t NextAutomaticRandomSeed()
{
    return g_AutomaticSeeds.Next();
}

EmissionModule::EmissionModule() : ParticleModule(true), m_Type(kEmissionTypeTime), m_BurstCount(0)
{
    for (int i = 0; i < kMaxBursts; ++i)
    {
        time[i] = 0.0f;
        cnt[i] = 30;
        cntmax[i] = 30;
    }
    rate.isOptimized = rate.BuildOptimized();
}

void EmissionModule::CheckConsistency()
{
    rate.scalar = std::max(rate.scalar, 0.0f);
    rate.isOptimized = rate.BuildOptimized();
    for (int i = 0; i < GetBurstCount(); ++i)
    {
        // max(NaN, 0) is NaN; a burst time from data must compare, and lie
        // within the longest duration.
        time[i] = time[i] > 0.0f ? std::min(time[i], kMaxBurstTime) : 0.0f;
        // With the bound at least the count, CountBursts never counts downwards: 3 with bound 1
        // becomes 3 with bound 3.
        cntmax[i] = std::max(cntmax[i], cnt[i]);
    }
}

void EmissionModule::ResetSeed(const ParticleMainSettings& settings)
{
    generator.SetSeed(settings.randomSeed != 0 ? settings.randomSeed : NextAutomaticRandomSeed());
}

float EmissionModule::GetRateValue(float duration, float t, float amount, float r) const
{
    const float v = rate.Evaluate(t / duration, r);
    return amount * std::max(v, 0.0f);
}

int EmissionModule::CountBursts(float lo, float hi, Rand& rand) const
{
    int count = 0;
    for (int i = 0; i < GetBurstCount(); ++i)
    {
        // Half open, so a burst on the border of two steps fires in the later one only.
        if (!(lo <= time[i] && time[i] < hi))
            continue;
        // The bound itself is never reached: 10 and 20 give 10 to 19. Equal bounds skip the draw,
        // which also avoids a modulo by zero.
        const uint32_t c = cnt[i], m = cntmax[i];
        if (c == m)
            count += int(c);
        else if (c < m)
            count += int(c + rand.Get() % (m - c));
        else
            count += int(c - rand.Get() % (c - m));
    }
    return count;
}

std::pair<int, int> EmissionModule::CalculateEmission(ParticleEmissionTiming& carry, Rand& rand,
                                                      const Vector3f& emitterVelocity, float t0, float t1, float dt,
                                                      float duration) const
{
    const float r = rand.GetFloat();
    // In time mode, time below 0 emits nothing. a > b means the cycle wrapped: 4.98 to 0.02 of 5
    // counts 0.02 + 0.02.
    const float a = std::max(t0, 0.0f);
    const float b = std::max(t1, 0.0f);
    float amount;
    if (m_Type == kEmissionTypeDistance)
        amount = GetRateValue(duration, t1, dt, r) * Magnitude(emitterVelocity);
    else if (a > b)
        amount = GetRateValue(duration, b, b, r) + GetRateValue(duration, duration, duration - a, r);
    else
        amount = GetRateValue(duration, b, b - a, r);

    carry.interval = amount >= 0.0001f ? 1.0f / amount : 1.0f;
    carry.fraction += amount;
    // A non-finite or huge fraction (a rate from data) must not overflow the
    // integer conversion, nor the count once the bursts are added.
    const float kMaxFraction = 1073741824.0f;
    // Negated so that NaN is caught too. The cap plus four bursts of 65535 is 1074003964, within
    // int.
    if (!(carry.fraction < kMaxFraction))
        carry.fraction = std::isnan(carry.fraction) ? 0.0f : kMaxFraction;
    const int n = int(carry.fraction);
    carry.fraction -= float(n);
    int count = n;
    if (m_Type != kEmissionTypeDistance)
    {
        if (a > b)
        {
            count += CountBursts(0.0f, b, rand);
            // The small margin lets a burst at exactly the duration fire.
            count += CountBursts(a, duration + 0.0001f, rand);
        }
        else
        {
            count += CountBursts(a, b, rand);
        }
    }
    return {count, n};
}
