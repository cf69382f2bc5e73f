#pragma once
// ColorModule (colour over lifetime) and ColorBySpeedModule: tint the draw
// colours of particles by a gradient of their normalized age or of their
// speed mapped into a range. They read particles and write only the
// caller's colour array, wherever the render preparation runs.

#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystemState.h"

class ColorModule : public ParticleModule
{
public:
    ColorModule() : ParticleModule(false) {}

    void Apply(const ParticleArrays& particles, ColorRGBA32* colors, size_t first, size_t end) const;
    ColorRGBA32 ApplyToParticle(const ParticleSystemParticle& particle, ColorRGBA32 color) const;

    static const char* GetTypeString() { return "ColorModule"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ParticleModule::Transfer(transfer);
        transfer.Transfer(gradient, "gradient");
    }

    MinMaxGradient gradient;
};

class ColorBySpeedModule : public ParticleModule
{
public:
    ColorBySpeedModule() : ParticleModule(false), range(0.0f, 1.0f) {}

    void CheckConsistency()
    {
        if (range.x > range.y - 0.001f)
            range.x = range.y - 0.001f;
    }
    void Apply(const ParticleArrays& particles, ColorRGBA32* colors, size_t first, size_t end) const;
    ColorRGBA32 ApplyToParticle(const ParticleSystemParticle& particle, ColorRGBA32 color) const;

    static const char* GetTypeString() { return "ColorBySpeedModule"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ParticleModule::Transfer(transfer);
        transfer.Transfer(gradient, "gradient");
        transfer.Transfer(range, "range");
        if (transfer.IsReading())
            CheckConsistency();
    }

    MinMaxGradient gradient;
    Vector2f range;
};
