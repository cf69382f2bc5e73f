#pragma once
// SizeModule (size over lifetime) and SizeBySpeedModule: multiply the size
// a particle is drawn with by a curve of its normalized age or of its speed
// mapped into a range; the stored size is left alone. Update runs in the
// geometry job and writes only the job's size buffer.

#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Particles/ParticleSystemCurves.h"
#include "Runtime/Particles/ParticleSystemState.h"

#include <algorithm>
#include <cstddef>

class ParticleArrays;
struct ParticleSystemParticle;

enum : uint32_t
{
    kParticleRandomSize = 0x8D2C8431u,
    kParticleRandomSizeBySpeed = 0xF3857F6Fu,
};

class SizeModule : public ParticleModule
{
public:
    SizeModule() : ParticleModule(false) {}

    void Update(const ParticleArrays& particles, float* sizes, size_t first, size_t end) const;
    void ApplyToParticle(const ParticleSystemParticle& record, float& size) const;
    // The largest factor the curve gives (bounds).
    float MaxFactor() const { return curve.FindMinMax().second; }

    static const char* GetTypeString() { return "SizeModule"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ParticleModule::Transfer(transfer);
        transfer.Transfer(curve, "curve");
    }

    MinMaxCurve curve;
};

class SizeBySpeedModule : public ParticleModule
{
public:
    SizeBySpeedModule() : ParticleModule(false), range(0.0f, 1.0f) {}

    void CheckConsistency() { range.x = std::min(range.x, range.y - 0.001f); }
    void Update(const ParticleArrays& particles, float* sizes, size_t first, size_t end) const;
    void ApplyToParticle(const ParticleSystemParticle& record, float& size) const;
    float MaxFactor() const { return curve.FindMinMax().second; }

    static const char* GetTypeString() { return "SizeBySpeedModule"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ParticleModule::Transfer(transfer);
        transfer.Transfer(curve, "curve");
        transfer.Transfer(range, "range");
        if (transfer.IsReading())
            CheckConsistency();
    }

    MinMaxCurve curve;
    Vector2f range;
};
