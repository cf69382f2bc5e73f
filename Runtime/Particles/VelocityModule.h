#pragma once
// VelocityModule (velocity over lifetime): adds a velocity from three curves
// of the particle's normalized age to its animated velocity each step, in
// the system's or in world space; procedurally it adds the curves' integral
// to the position. Runs in its system's update job.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Particles/ParticleSystemCurves.h"
#include "Runtime/Particles/ParticleSystemState.h"

#include <cstddef>

class ParticleArrays;

enum : uint32_t
{
    kParticleRandomVelocity = 0xE0FBD834u,
};

class VelocityModule : public ParticleModule
{
public:
    VelocityModule() : ParticleModule(false), inWorldSpace(false) {}

    void Update(const ParticleMainSettings& settings, const ParticleSystemState& state, ParticleArrays& particles,
                size_t first, size_t end) const;
    void UpdateProcedural(const ParticleMainSettings& settings, const ParticleSystemState& state,
                          ParticleArrays& particles) const;
    void CalculateProceduralBounds(MinMaxAABB& box, const Matrix4x4f& worldToLocal, float longestLifetime) const;

    static const char* GetTypeString() { return "VelocityModule"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ParticleModule::Transfer(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Align();
    }

    MinMaxCurve x, y, z;
    bool inWorldSpace;
};
