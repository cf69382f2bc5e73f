#pragma once
// What the particle modules read of their system: the main settings they
// depend on and the per-step state (emitter matrices and velocity, bounds,
// the wind zone records of the step). Owned by the particle system; the
// modules read it inside the system's update, one thread at a time.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Particles/ParticleSystemCurves.h"

#include <cstdint>

// The system's main settings block, in member order.
struct ParticleMainSettings
{
    ParticleMainSettings() { startDelay.SetScalar(0.0f); }

    MinMaxCurve startDelay; // evaluated once per play, at time 0
    float lengthInSec = 5.0f;
    float speed = 1.0f;
    uint32_t randomSeed = 0;
    bool looping = true;
    bool prewarm = false;
    bool playOnAwake = true;
    // Particles simulate in the emitter's local space (else in world space).
    bool moveWithTransform = true;
    int scalingMode = 1; // 0 hierarchy, 1 local, 2 shape

    // Clamps the duration to [0.1, 100000] (a NaN duration becomes 0.1),
    // the start delay to at least 0 and the speed to [0, 100].
    void CheckConsistency();
};

// One active wind zone as the external forces module sees it.
struct ParticleWindZoneRecord
{
    Vector3f position;
    Vector3f direction; // the zone's z axis, not normalized
    int mode;           // 0 directional, 1 spherical
    float radius;
    float strength;
};

// One collision plane: a point x is on its free side when dot(normal, x) +
// distance > 0.
struct ParticleCollisionPlane
{
    Vector3f normal;
    float distance;
};

class EmissionModule;
class Rand;

// A sub-emitter's request to emit from a parent particle.
struct ParticleEmitRequest
{
    float emissionInterval;
    float fractionCarried;
    Vector3f position; // world space
    Vector3f velocity; // world space
    int kind;          // 0 birth, 1 collision, 2 death
    int subEmitterIndex;
    int numToEmit;
    int numToEmitFromRate;
    float timeStep;
    float emissionTime;
    float age;
};

enum ParticleSubEmitterKind
{
    kParticleSubEmitterBirth = 0,
    kParticleSubEmitterCollision = 1,
    kParticleSubEmitterDeath = 2,
};

// A death sub-emitter of the system: the child's emission settings and
// generator, and where a request goes when the system was not prepared by
// the frame driver this frame.
struct ParticleDeathSubEmitter
{
    const EmissionModule* emission;
    Rand* generator;
    void (*emitFromEvent)(void* child, const ParticleEmitRequest& request);
    void* child;
};

// A birth sub-emitter: the event form, the child's start delay and how long
// it emits after a particle's birth (the largest float when it loops).
struct ParticleBirthSubEmitter
{
    ParticleDeathSubEmitter target;
    float startDelay;
    float duration;
};

struct ParticleSystemState
{
    ParticleSystemState()
    {
        localToWorld.SetIdentity();
        worldToLocal.SetIdentity();
    }

    Matrix4x4f localToWorld;
    Matrix4x4f worldToLocal;
    Vector3f emitterVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f minBounds = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f maxBounds = Vector3f(0.0f, 0.0f, 0.0f);
    bool preparedThisFrame = false;
    dynamic_array<ParticleWindZoneRecord> windZones{kMemTempAlloc};
    dynamic_array<ParticleDeathSubEmitter> deathSubEmitters;
    // The collision sub-emitters, in the same form (one entry per slot).
    dynamic_array<ParticleDeathSubEmitter> collisionSubEmitters;
    dynamic_array<ParticleBirthSubEmitter> birthSubEmitters;
    dynamic_array<ParticleEmitRequest>* emitRequests = nullptr;
    size_t emitRequestCapacity = 0;
    // The collision planes of one update (simulation space), the frame's
    // cast budget left and where the next step's cast window starts.
    dynamic_array<ParticleCollisionPlane> collisionPlanes{kMemTempAlloc};
    uint64_t raycastBudget = 0;
    uint64_t castWindowStart = 0;
};

// The common base of every module record: "enabled" first, then alignment.
class ParticleModule
{
public:
    explicit ParticleModule(bool enabled) : m_Enabled(enabled) {}
    virtual ~ParticleModule() {}
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "enabled");
        transfer.Align();
    }

protected:
    bool m_Enabled;
};
