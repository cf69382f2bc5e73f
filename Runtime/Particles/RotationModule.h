/*
 * Declares two particle modules that hold the same three curves and differ in what drives them.
 * Their update methods are const and write to the arrays passed in, so a module keeps settings but
 * no state per particle. Transfer fixes the stored order of these settings; the speed module also
 * repairs its range there after a read.
 */
#pragma once
// RotationModule (rotation over lifetime) and RotationBySpeedModule: add an
// angular velocity from a curve of the particle's normalized age or of its
// speed mapped into a range, about z or about each axis, negated by the
// particle's rotation direction sign. Run in their system's update.

#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystemCurves.h"
#include "Runtime/Particles/ParticleSystemState.h"

class RotationModule : public ParticleModule
{
public:
    RotationModule() : ParticleModule(false), separateAxes(false) {}

    // Works on the particles from first up to, but not including, end, and adds to the angular
    // velocity columns.
    void Update(const ParticleMainSettings& settings, const ParticleSystemState& state, ParticleArrays& particles,
                float randomizeRotationDirection, size_t first, size_t end) const;
    // Takes the whole array and adds to the rotation columns instead, from age and lifetime alone.
    void UpdateProcedural(const ParticleSystemState& state, ParticleArrays& particles,
                          float randomizeRotationDirection) const;

    static const char* GetTypeString() { return "RotationModule"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ParticleModule::Transfer(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(curve, "curve");
        transfer.Transfer(separateAxes, "separateAxes");
        // Pads after the one-byte flag, so whatever is stored next starts aligned.
        transfer.Align();
    }

    // curve is the z axis and is used in both modes; x and y count when separateAxes is set and
    // the particles have 3D rotation.
    MinMaxCurve x, y, curve;
    bool separateAxes;
};

class RotationBySpeedModule : public ParticleModule
{
public:
    RotationBySpeedModule() : ParticleModule(false), separateAxes(false), range(0.0f, 1.0f) {}

    void CheckConsistency()
    {
        // Keeps the width above zero, as the speed is mapped by scaling with its inverse. (5, 5)
        // becomes (5, 5.001) and a reversed (8, 2) becomes (8, 8.001). A NaN fails the comparison
        // and stays; Update then uses the time 0.
        if (range.y < range.x + 0.001f)
            range.y = range.x + 0.001f;
    }
    void Update(const ParticleMainSettings& settings, const ParticleSystemState& state, ParticleArrays& particles,
                float randomizeRotationDirection, size_t first, size_t end) const;

    static const char* GetTypeString() { return "RotationBySpeedModule"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ParticleModule::Transfer(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(curve, "curve");
        transfer.Transfer(separateAxes, "separateAxes");
        transfer.Align();
        transfer.Transfer(range, "range");
        // Runs on reading, so a write stores the range just as it was set.
        if (transfer.IsReading())
            CheckConsistency();
    }

    MinMaxCurve x, y, curve;
    bool separateAxes;
    Vector2f range;
};
