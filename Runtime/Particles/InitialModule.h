#pragma once
// InitialModule: the start values of new particles, the gravity modifier,
// the particle budget and the generator that draws the random start
// values; with the first per-step module update (gravity, and clearing the
// per-step velocity accumulators) and the three ways particles are born.
// Settings on the main thread; Update and the spawn calls run in the
// system's update (or on the main thread for script emission after a join).

#include "Runtime/Core/Utilities/Rand.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystemCurves.h"
#include "Runtime/Particles/ParticleSystemState.h"

#include <cstdint>

// One procedural emission batch.
struct ParticleEmissionBatch
{
    float emissionTime;
    float age;
    float offset;
    float interval;
    int count;
    int spacedCount;
};

// Which fields of a script emission record the caller set itself.
enum ParticleEmitFlags : uint32_t
{
    kParticleEmitPosition = 1 << 0,
    kParticleEmitVelocity = 1 << 1,
    kParticleEmitAxisOfRotation = 1 << 2,
    kParticleEmitRotation = 1 << 3,
    kParticleEmitAngularVelocity = 1 << 4,
    kParticleEmitStartSize = 1 << 5,
    kParticleEmitStartColor = 1 << 6,
    kParticleEmitRandomSeed = 1 << 7,
    kParticleEmitStartLifetime = 1 << 8,
};

class InitialModule : public ParticleModule
{
public:
    InitialModule();

    void CheckConsistency();
    void ResetSeed(const ParticleMainSettings& settings);
    Vector3f GetGravity(const ParticleMainSettings& settings, const ParticleSystemState& state) const;
    void Update(const ParticleMainSettings& settings, const ParticleSystemState& state, ParticleArrays& particles,
                size_t first, size_t end, float dt, bool clearAngularVelocity) const;

    void Start(const ParticleMainSettings& settings, const ParticleSystemState& state, ParticleArrays& particles,
               const Matrix4x4f& emitter, size_t first, float time);
    void FillEmitParticles(ParticleSystemParticle* records, size_t count, uint32_t flags, const Matrix4x4f& emitter,
                           bool usesAxisOfRotation, bool uses3DRotation);
    void StartProcedural(const ParticleMainSettings& settings, const ParticleSystemState& state,
                         ParticleArrays& particles, const ParticleEmissionBatch& batch);

    static const char* GetTypeString() { return "InitialModule"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    // Version 2. Version 1 or older data may hold "inheritVelocity", read by
    // the tolerant reader into legacyInheritVelocity and never written.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        // Enabled unless the stored data says otherwise; the reference pass
        // has nothing to remap but enables it too.
        if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
            m_Enabled = true;
        ParticleModule::Transfer(transfer);
        transfer.Transfer(startLifetime, "startLifetime");
        transfer.Transfer(startSpeed, "startSpeed");
        transfer.Transfer(startColor, "startColor");
        transfer.Transfer(startSize, "startSize");
        transfer.Transfer(startRotationX, "startRotationX");
        transfer.Transfer(startRotationY, "startRotationY");
        transfer.Transfer(startRotation, "startRotation");
        transfer.Transfer(randomizeRotationDirection, "randomizeRotationDirection");
        transfer.Transfer(gravityModifier, "gravityModifier");
        transfer.Transfer(maxNumParticles, "maxNumParticles");
        transfer.Transfer(rotation3D, "rotation3D");
        if (transfer.IsReadingBackwardsCompatible() && transfer.IsVersionSmallerOrEqual(1))
            transfer.Transfer(legacyInheritVelocity, "inheritVelocity");
        transfer.Align();
        if (transfer.IsReading())
            CheckConsistency();
    }

    MinMaxCurve startLifetime;
    MinMaxCurve startSpeed;
    MinMaxGradient startColor;
    MinMaxCurve startSize;
    MinMaxCurve startRotationX;
    MinMaxCurve startRotationY;
    MinMaxCurve startRotation;
    float randomizeRotationDirection;
    float gravityModifier;
    int maxNumParticles;
    bool rotation3D;
    // Read from old data only; the particle system's reader turns a value
    // above 0 into an enabled inherit velocity module.
    float legacyInheritVelocity;
    Rand generator;
};

// The gravity of a modified system when the physics module is stripped.
extern const char* const kStrippedPhysicsGravityWarning;
