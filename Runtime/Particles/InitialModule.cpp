/*
 * Gives new particles their start values and opens each step by applying gravity and clearing the
 * per-step velocities. Start fills slots the caller has already added, StartProcedural appends its
 * own and skips particles that would already be dead, and FillEmitParticles completes script
 * records field by field. All three draw from the one shared generator, so the number and order of
 * draws decide every later particle, and changing either alters the look of a system with a fixed
 * seed. Update and GetGravity leave the generator alone.
 */
#include "Runtime/Particles/InitialModule.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Particles/EmissionModule.h"
#include "Runtime/Particles/ParticleRandom.h"

#include <algorithm>
#include <atomic>

const char* const kStrippedPhysicsGravityWarning =
    "The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a default value for "
    "gravity. Disable stripping in Player Settings to fix this.";

namespace
{
// exchange returns the old value, so even when several systems update at once one caller sees
// false and logs.
std::atomic<bool> g_WarnedStrippedPhysics{false};

const Vector3f kZero(0.0f, 0.0f, 0.0f);
const Vector3f kForward(0.0f, 0.0f, 1.0f);
} // namespace

InitialModule::InitialModule()
    : ParticleModule(true), randomizeRotationDirection(0.0f), gravityModifier(0.0f), maxNumParticles(1000),
      rotation3D(false), legacyInheritVelocity(0.0f)
{
}

// Bounds the stored scalars only. A curve can still evaluate to less than these limits, which is
// why the spawn methods clamp again after Evaluate.
void InitialModule::CheckConsistency()
{
    // Written as comparisons so that a NaN from data takes the lower bound.
    startLifetime.scalar = startLifetime.scalar >= 0.05f ? std::min(startLifetime.scalar, 100000.0f) : 0.05f;
    // Follows the clamp so that the rebuild sees the final scalar.
    startLifetime.isOptimized = startLifetime.BuildOptimized();
    // Negative and NaN sizes become 0; there is no upper limit.
    startSize.scalar = startSize.scalar > 0.0f ? startSize.scalar : 0.0f;
    startSize.isOptimized = startSize.BuildOptimized();
    maxNumParticles = maxNumParticles > 0 ? maxNumParticles : 0;
    randomizeRotationDirection = randomizeRotationDirection > 0.0f ? std::min(randomizeRotationDirection, 1.0f) : 0.0f;
}

void InitialModule::ResetSeed(const ParticleMainSettings& settings)
{
    // A seed of 0 means "choose one automatically"; any other value makes the sequence of start
    // values repeatable.
    generator.SetSeed(settings.randomSeed != 0 ? settings.randomSeed : NextAutomaticRandomSeed());
}

Vector3f InitialModule::GetGravity(const ParticleMainSettings& settings, const ParticleSystemState& state) const
{
    // Leaving here also avoids the physics query and the warning for systems that do not use
    // gravity.
    if (gravityModifier == 0.0f)
        return kZero;
    Vector3f gravity(0.0f, -9.81f, 0.0f);
    if (IPhysics* physics = GetIPhysics())
    {
        float g[3];
        physics->GetGravity(g);
        gravity = Vector3f(g[0], g[1], g[2]);
    }
    else if (!g_WarnedStrippedPhysics.exchange(true))
    {
        DebugStringToFile(kStrippedPhysicsGravityWarning, 0, "", 0, kLogModeWarning, 0, 0);
    }
    gravity = gravity * gravityModifier;
    // Velocities of a system that moves with its transform are in local space, so gravity is
    // turned into that space too. It is transformed as a vector, so the system's position has no
    // effect.
    if (settings.moveWithTransform)
        gravity = state.worldToLocal.MultiplyVector3(gravity);
    return gravity;
}

void InitialModule::Update(const ParticleMainSettings& settings, const ParticleSystemState& state,
                           ParticleArrays& particles, size_t first, size_t end, float dt,
                           bool clearAngularVelocity) const
{
    const Vector3f d = GetGravity(settings, state) * dt;
    // Changes shorter than 1e-4 are dropped, not carried over to the next step. At normal gravity
    // and a modifier of 1 that means steps of about 0.00001 s or less.
    if (SqrMagnitude(d) > 1e-8f)
        for (size_t i = first; i < end; ++i)
            particles.velocity[i] += d;
    // Has to come before the modules that add to animatedVelocity in this step; later it would
    // wipe out their contributions, and without it they would pile up from step to step.
    std::fill(particles.animatedVelocity.begin() + first, particles.animatedVelocity.begin() + end, kZero);
    if (particles.usesAngularVelocity && clearAngularVelocity)
    {
        std::fill(particles.angularVelocityZ.begin() + first, particles.angularVelocityZ.begin() + end, 0.0f);
        if (particles.uses3DRotation)
        {
            std::fill(particles.angularVelocityX.begin() + first, particles.angularVelocityX.begin() + end, 0.0f);
            std::fill(particles.angularVelocityY.begin() + first, particles.angularVelocityY.begin() + end, 0.0f);
        }
    }
}

namespace
{
// The columns of a new particle past colour, size and lifetime: shared by
// Start and StartProcedural.
void FillBornParticle(ParticleArrays& p, size_t q, const ParticleSystemState& state, ColorRGBA32 colour)
{
    if (p.usesAngularVelocity)
    {
        p.angularVelocityZ[q] = 0.0f;
        if (p.uses3DRotation)
            p.angularVelocityX[q] = p.angularVelocityY[q] = 0.0f;
    }
    // Keeps the emitter's velocity at the moment of birth, which InheritVelocityModule reads later
    // in its initial mode when the share follows a curve.
    if (p.usesEmitterVelocity)
        p.emitterVelocity[q] = state.emitterVelocity;
    p.color[q] = colour;
    if (p.usesAxisOfRotation)
        p.axisOfRotation[q] = kForward;
    for (int i = 0; i < p.numEmitAccumulators; ++i)
        p.emitAccumulator[i][q] = 0.0f;
}
} // namespace

// Fills particles first up to the end of the arrays, so the caller must have resized them
// beforehand. The position in the system's cycle, T, is time over length: 1.25 s of 5 s gives
// 0.25.
void InitialModule::Start(const ParticleMainSettings& settings, const ParticleSystemState& state,
                          ParticleArrays& particles, const Matrix4x4f& emitter, size_t first, float time)
{
    const float T = time / settings.lengthInSec;
    const Vector3f p = emitter.GetPosition();
    Vector3f d = emitter.MultiplyVector3(kForward);
    const float length = Magnitude(d);
    // Scale is removed, so an emitter axis of length 2 still gives a unit velocity; an axis of
    // almost no length gives zero instead of a division by nearly zero. startSpeed is not applied
    // here.
    d = length > 1e-5f ? d / length : kZero;

    const size_t count = particles.array_size();
    for (size_t q = first; q < count; ++q)
    {
        // All four numbers are drawn even when a value is constant, so the sequence does not
        // depend on the curve modes. With the seed below, each particle takes exactly five draws.
        const uint32_t u1 = generator.Get();
        const uint32_t u2 = generator.Get();
        const uint32_t u3 = generator.Get();
        const uint32_t u4 = generator.Get();
        const ColorRGBA32 colour = startColor.Evaluate(T, Rand::GetByteFromInt(u1));
        float size = startSize.Evaluate(T, Rand::GetFloatFromInt(u2));
        size = size > 0.0f ? size : 0.0f;
        float lifetime = startLifetime.Evaluate(T, Rand::GetFloatFromInt(u3));
        // Keeps the inverse finite: the shortest lifetime, 1e-5, gives 100000. Written so that NaN
        // also takes the floor.
        lifetime = lifetime > 1e-5f ? lifetime : 1e-5f;
        const uint32_t seed = generator.Get();
        // Derived from the particle's seed and not from the generator, so it costs no further
        // draw.
        const float sign = GetParticleRotationSign(seed, randomizeRotationDirection);
        const float r4 = Rand::GetFloatFromInt(u4);

        particles.seed[q] = seed;
        particles.position[q] = p;
        particles.velocity[q] = d;
        particles.animatedVelocity[q] = kZero;
        particles.agePercent[q] = 0.0f;
        particles.invStartLifetime[q] = 1.0f / lifetime;
        particles.size[q] = size;
        // The same r4 serves all three axes, so their random rotations move together.
        particles.rotationZ[q] = startRotation.Evaluate(T, r4) * sign;
        if (particles.uses3DRotation)
        {
            particles.rotationX[q] = rotation3D ? startRotationX.Evaluate(T, r4) * sign : 0.0f;
            particles.rotationY[q] = rotation3D ? startRotationY.Evaluate(T, r4) * sign : 0.0f;
        }
        FillBornParticle(particles, q, state, colour);
    }
}

// Completes each field for all records before going on to the next, so draws are grouped by field:
// for two records, both rotations come first, then both sizes. A field flagged by the caller uses
// no draw.
void InitialModule::FillEmitParticles(ParticleSystemParticle* records, size_t count, uint32_t flags,
                                      const Matrix4x4f& emitter, bool usesAxisOfRotation, bool uses3DRotation)
{
    if (!(flags & kParticleEmitPosition))
        for (size_t i = 0; i < count; ++i)
            records[i].position = emitter.GetPosition();
    // Not normalized, unlike in Start: an emitter scaled by 2 gives a velocity of length 2.
    if (!(flags & kParticleEmitVelocity))
        for (size_t i = 0; i < count; ++i)
            records[i].velocity = emitter.MultiplyVector3(kForward);
    if (usesAxisOfRotation && !(flags & kParticleEmitAxisOfRotation))
        for (size_t i = 0; i < count; ++i)
            records[i].axisOfRotation = kForward;
    if (!(flags & kParticleEmitRotation))
        for (size_t i = 0; i < count; ++i)
        {
            // Drawn before the 3D check, so a 3D record uses four numbers for its rotation and
            // this first one goes unused. Moving it would shift every later draw.
            const float z = startRotation.Evaluate(0.0f, generator.GetFloat());
            if (!uses3DRotation)
            {
                records[i].rotation = Vector3f(0.0f, 0.0f, z);
                continue;
            }
            const float x = startRotationX.Evaluate(0.0f, generator.GetFloat());
            const float y = startRotationY.Evaluate(0.0f, generator.GetFloat());
            records[i].rotation = Vector3f(x, y, startRotation.Evaluate(0.0f, generator.GetFloat()));
        }
    if (!(flags & kParticleEmitAngularVelocity))
        for (size_t i = 0; i < count; ++i)
            records[i].angularVelocity = kZero;
    if (!(flags & kParticleEmitStartSize))
        for (size_t i = 0; i < count; ++i)
        {
            const float size = startSize.Evaluate(0.0f, generator.GetFloat());
            records[i].size = size > 0.0f ? size : 0.0f;
        }
    if (!(flags & kParticleEmitStartColor))
        for (size_t i = 0; i < count; ++i)
            records[i].color = startColor.Evaluate(0.0f, Rand::GetByteFromInt(generator.Get()));
    if (!(flags & kParticleEmitRandomSeed))
        for (size_t i = 0; i < count; ++i)
            records[i].randomSeed = generator.Get();
    for (size_t i = 0; i < count; ++i)
    {
        if (flags & kParticleEmitStartLifetime)
        {
            // lifetime counts what is left, so a new record begins with it equal to startLifetime.
            records[i].lifetime = records[i].startLifetime;
            continue;
        }
        float lifetime = startLifetime.Evaluate(0.0f, generator.GetFloat());
        lifetime = lifetime > 1e-5f ? lifetime : 1e-5f;
        records[i].lifetime = records[i].startLifetime = lifetime;
    }
}

void InitialModule::StartProcedural(const ParticleMainSettings& settings, const ParticleSystemState& state,
                                    ParticleArrays& particles, const ParticleEmissionBatch& batch)
{
    const float T = batch.emissionTime / settings.lengthInSec;
    Matrix4x4f m;
    if (settings.moveWithTransform)
        m.SetIdentity();
    else
        m = state.localToWorld;
    const Vector3f p = m.GetPosition();
    const Vector3f d = m.MultiplyVector3(kForward);
    const int n = std::max(batch.count, 0);
    // Room for the whole batch is made at once, in steps of 64, so that growing by one in the loop
    // need not reallocate. The count was raised to at least 0 first, as a negative one would turn
    // into a huge size_t.
    particles.Reserve(RoundUpTo64(particles.array_size() + size_t(n)));

    for (int k = 0; k < n; ++k)
    {
        const uint32_t u1 = generator.Get();
        const uint32_t u2 = generator.Get();
        const uint32_t u3 = generator.Get();
        const uint32_t u4 = generator.Get();
        const ColorRGBA32 colour = startColor.Evaluate(T, Rand::GetByteFromInt(u1));
        float size = startSize.Evaluate(T, Rand::GetFloatFromInt(u2));
        size = size > 0.0f ? size : 0.0f;
        float lifetime = startLifetime.Evaluate(T, Rand::GetFloatFromInt(u3));
        // The floor is 0 here, not the 1e-5 of Start, so that a particle without lifetime is
        // skipped below.
        lifetime = lifetime > 0.0f ? lifetime : 0.0f;
        // The first spacedCount particles are spread out in time and the rest share batch.age.
        // With age 0.5, offset 0 and interval 0.1 the ages are 0.5, 0.6 and 0.7.
        const float age = k < batch.spacedCount ? batch.age + (float(k) + batch.offset) * batch.interval : batch.age;
        const float remaining = lifetime - age;
        // A skipped particle has used four draws but no seed draw. For ages of 0 or more, this
        // check also keeps the divisions by lifetime below away from zero.
        if (remaining <= 0.0f)
            continue;

        const size_t q = particles.array_size();
        particles.Resize(q + 1);
        const uint32_t seed = generator.Get();
        const float sign = GetParticleRotationSign(seed, randomizeRotationDirection);
        const float r4 = Rand::GetFloatFromInt(u4);
        particles.seed[q] = seed;
        particles.position[q] = p;
        particles.velocity[q] = d;
        particles.animatedVelocity[q] = kZero;
        // With a lifetime of 0.65 and an age of 0.5, 0.15 remains, giving about 76.9 percent.
        particles.agePercent[q] = (1.0f - remaining / lifetime) * 100.0f;
        particles.invStartLifetime[q] = 1.0f / lifetime;
        particles.size[q] = size;
        particles.rotationZ[q] = startRotation.Evaluate(T, r4) * sign;
        if (particles.uses3DRotation)
        {
            // Evaluated whatever rotation3D says, whereas Start writes 0 when it is off.
            particles.rotationX[q] = startRotationX.Evaluate(T, r4) * sign;
            particles.rotationY[q] = startRotationY.Evaluate(T, r4) * sign;
        }
        FillBornParticle(particles, q, state, colour);
    }
}
