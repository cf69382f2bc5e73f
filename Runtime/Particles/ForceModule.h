#pragma once
// ForceModule: acceleration per axis over the particle's normalized age, in
// local or world space, with the random pick per particle or per step; and
// its integrated form and displacement bounds for procedural systems. Runs
// in its system's update.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Utilities/Rand.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystemCurves.h"
#include "Runtime/Particles/ParticleSystemState.h"

class ForceModule : public ParticleModule
{
public:
    ForceModule() : ParticleModule(false), inWorldSpace(false), randomizePerFrame(false) {}

    void Update(const ParticleMainSettings& settings, const ParticleSystemState& state, ParticleArrays& particles,
                size_t first, size_t end, float dt);
    void UpdateProcedural(const ParticleMainSettings& settings, const ParticleSystemState& state,
                          ParticleArrays& particles) const;
    void GetBounds(MinMaxAABB& box, const Matrix4x4f& matrix, float t) const;

    static const char* GetTypeString() { return "ForceModule"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ParticleModule::Transfer(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Transfer(randomizePerFrame, "randomizePerFrame");
        transfer.Align();
    }

    MinMaxCurve x, y, z;
    bool inWorldSpace;
    bool randomizePerFrame;
    Rand generator;
};

// The box around the eight corners of box moved by m.
MinMaxAABB TransformMinMaxAABB(const MinMaxAABB& box, const Matrix4x4f& m);
