#pragma once
// ClampVelocityModule: limits the particles' total speed, or each axis,
// over their lifetime, removing a frame-rate independent share of the
// excess. Only the velocity column changes. Runs in its system's update.

#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystemCurves.h"
#include "Runtime/Particles/ParticleSystemState.h"

#include <cmath>

class ClampVelocityModule : public ParticleModule
{
public:
    ClampVelocityModule() : ParticleModule(false), separateAxis(false), inWorldSpace(false), dampen(1.0f) {}

    void CheckConsistency();
    void Update(const ParticleMainSettings& settings, const ParticleSystemState& state, ParticleArrays& particles,
                size_t first, size_t end, float dt) const;

    // The share of the excess removed in a step of dt.
    static float DampenFactor(float dampen, float dt) { return 1.0f - std::pow(1.0f - dampen, 30.0f * dt); }
    // m against limit c; the sign of m is kept.
    static float Limit(float m, float c, float k)
    {
        const float a = std::fabs(m);
        const float limited = c < a ? (1.0f - k) * a + k * c : a;
        return m < 0.0f ? -limited : limited;
    }

    static const char* GetTypeString() { return "ClampVelocityModule"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ParticleModule::Transfer(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(magnitude, "magnitude");
        transfer.Transfer(separateAxis, "separateAxis");
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Align();
        transfer.Transfer(dampen, "dampen");
        if (transfer.IsReading())
            CheckConsistency();
    }

    MinMaxCurve x, y, z, magnitude;
    bool separateAxis;
    bool inWorldSpace;
    float dampen;
};
