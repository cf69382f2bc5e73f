#pragma once
// EmissionModule: how many particles a system emits per step, at a rate
// over time or over distance with the fraction carried between steps, plus
// up to four bursts per cycle; owns the generator of its random values.
// Main-thread settings; CalculateEmission runs in the system's update.

#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Utilities/Rand.h"
#include "Runtime/Particles/ParticleSystemCurves.h"
#include "Runtime/Particles/ParticleSystemState.h"

#include <atomic>
#include <cstdint>
#include <utility>

// Hands out automatic seeds: 1, 2, 3, ... from a counter starting at 0.
class AutomaticRandomSeeds
{
public:
    uint32_t Next() { return m_Counter.fetch_add(1, std::memory_order_relaxed) + 1; }

private:
    std::atomic<uint32_t> m_Counter{0};
};

// The process-wide automatic seed, shared by the emission and the initial
// module of every system.
uint32_t NextAutomaticRandomSeed();

// The carry of one emitter between steps.
struct ParticleEmissionTiming
{
    float interval = 0.0f; // 1 / the particles from the rate in the last step
    float fraction = 0.0f; // part of a particle not yet emitted
};

class EmissionModule : public ParticleModule
{
public:
    static constexpr int kMaxBursts = 4;
    // A burst's time, as a system's duration, is at most this.
    static constexpr float kMaxBurstTime = 100000.0f;
    enum
    {
        kEmissionTypeTime = 0,
        kEmissionTypeDistance = 1,
    };

    EmissionModule();

    void CheckConsistency();
    void ResetSeed(const ParticleMainSettings& settings);
    float GetRateValue(float duration, float time, float amount, float r) const;
    int CountBursts(float lo, float hi, Rand& generator) const;
    // (count, rateCount).
    std::pair<int, int> CalculateEmission(ParticleEmissionTiming& carry, Rand& generator,
                                          const Vector3f& emitterVelocity, float t0, float t1, float dt,
                                          float duration) const;
    int GetBurstCount() const { return m_BurstCount > kMaxBursts ? kMaxBursts : m_BurstCount; }

    static const char* GetTypeString() { return "EmissionModule"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    // Version 2. Version 1 or older data held no bounds: they equal the
    // counts.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        static const char* const kCnt[kMaxBursts] = {"cnt0", "cnt1", "cnt2", "cnt3"};
        static const char* const kCntMax[kMaxBursts] = {"cntmax0", "cntmax1", "cntmax2", "cntmax3"};
        static const char* const kTime[kMaxBursts] = {"time0", "time1", "time2", "time3"};
        transfer.SetVersion(2);
        ParticleModule::Transfer(transfer);
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(rate, "rate");
        for (int i = 0; i < kMaxBursts; ++i)
            transfer.Transfer(cnt[i], kCnt[i]);
        for (int i = 0; i < kMaxBursts; ++i)
            transfer.Transfer(cntmax[i], kCntMax[i]);
        for (int i = 0; i < kMaxBursts; ++i)
            transfer.Transfer(time[i], kTime[i]);
        transfer.Transfer(m_BurstCount, "m_BurstCount");
        transfer.Align();
        if (transfer.IsReading())
        {
            if (transfer.IsVersionSmallerOrEqual(1))
                for (int i = 0; i < kMaxBursts; ++i)
                    cntmax[i] = cnt[i];
            CheckConsistency();
        }
    }

    int m_Type;
    MinMaxCurve rate;
    float time[kMaxBursts];
    uint16_t cnt[kMaxBursts];
    uint16_t cntmax[kMaxBursts];
    uint8_t m_BurstCount;
    Rand generator;
};
