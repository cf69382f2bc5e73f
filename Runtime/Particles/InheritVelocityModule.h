#pragma once
// InheritVelocityModule gives particles a share of the emitter's velocity,
// at birth or as animated velocity over their lifetime; ExternalForcesModule
// lets the active wind zones push them. Both run in their system's update;
// the wind zone records are counted on the main thread before it.

#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystemCurves.h"
#include "Runtime/Particles/ParticleSystemState.h"

class WindZone;
class WindManager;

class InheritVelocityModule : public ParticleModule
{
public:
    enum
    {
        kModeInitial = 0, // the emitter velocity at the particle's birth
        kModeCurrent = 1, // the emitter's current velocity
    };

    InheritVelocityModule() : ParticleModule(false), m_Mode(kModeInitial) {}

    // The per-particle emitterVelocity column is needed.
    bool NeedsEmitterVelocity() const
    {
        return m_Enabled && m_Mode == kModeInitial &&
               (m_Curve.minMaxState == kMMCCurve || m_Curve.minMaxState == kMMCTwoCurves);
    }
    // The share at birth, for particles first..end-1 emitted at normalized
    // time T with the given emitter velocity.
    void ApplyAtBirth(const ParticleMainSettings& settings, ParticleArrays& particles, size_t first, size_t end,
                      float T, const Vector3f& emitterVelocity) const;
    void Update(const ParticleMainSettings& settings, const ParticleSystemState& state, ParticleArrays& particles,
                size_t first, size_t end) const;

    static const char* GetTypeString() { return "InheritVelocityModule"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ParticleModule::Transfer(transfer);
        transfer.Transfer(m_Mode, "m_Mode");
        transfer.Transfer(m_Curve, "m_Curve");
    }

    int m_Mode;
    MinMaxCurve m_Curve;
};

class ExternalForcesModule : public ParticleModule
{
public:
    ExternalForcesModule() : ParticleModule(false), multiplier(1.0f) {}

    // The record of one zone at the given time since the level loaded.
    static ParticleWindZoneRecord MakeWindZoneRecord(const WindZone& zone, float time);
    // Main thread: one record per active zone of the manager.
    static void PrepareWindZones(ParticleSystemState& state, WindManager& manager);
    static void FillWindZones(ParticleSystemState& state, WindManager& manager, float time);
    // At the scene clock's time since the level loaded, as a float.
    static void FillWindZones(ParticleSystemState& state, WindManager& manager);
    static void ReleaseWindZones(ParticleSystemState& state);
    void Update(const ParticleMainSettings& settings, const ParticleSystemState& state, ParticleArrays& particles,
                size_t first, size_t end, float dt) const;

    static const char* GetTypeString() { return "ExternalForcesModule"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ParticleModule::Transfer(transfer);
        transfer.Transfer(multiplier, "multiplier");
    }

    float multiplier;
};

// ((sin(0.375 w) + sin(w) + sin(0.05 w)) 0.333 pulseMagnitude + 1) main,
// w = time pi pulseFrequency, in single precision.
float WindZoneStrength(float windMain, float pulseMagnitude, float pulseFrequency, float time);
