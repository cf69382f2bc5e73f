/*
 * Declares the particle records, the frame data around them, and the components that emit, animate
 * and collide them. An emitter holds one particle array and one EmitterFrameInfo, and both go by
 * reference to the animator and the collider, so a change made by one is what the next one sees.
 * UpdateLegacyParticles drives the emitters on the active list, while a concrete emitter fills new
 * array slots through InitParticles. The Transfer templates fix the order and names of the stored
 * fields and adjust some values after reading. Particle angles are radians, but script-facing
 * calls take degrees.
 */
#pragma once
// The legacy particles: an emitter (ellipsoid or mesh) that owns its
// particles, with an optional animator and world collider on the same game
// object. Only the emitter is called by the frame loop; it finds its
// siblings by class ID every frame. Main thread only.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Utilities/BitField.h"
#include "Runtime/Core/Utilities/Rand.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

#include <cstdint>
#include <limits>

// Upper limit of one emitter's array, for bursts, rate emission, script emission and script writes
// alike: a one-shot of 20000 ends at 16250.
const int kMaxLegacyParticleCount = 16250;

struct Particle
{
    Vector3f position;
    Vector3f velocity;
    float size;
    float rotation;
    float angularVelocity;
    // Seconds left to live. The animator takes the step off it and removes the particle once it is
    // at or below 0.
    float energy;
    // The divisor for a particle's age: energy / startEnergy falls from about 1 at birth to 0 at
    // death and picks the colour and the texture frame. WriteParticles raises it to energy when a
    // script passes less.
    float startEnergy;
    ColorRGBA32 color;
};
static_assert(sizeof(Particle) == 48, "a legacy particle is 12 words");

// The script-side particle: 15 floats, angles in degrees, colour in 0..1.
struct ManagedParticle
{
    Vector3f position;
    Vector3f velocity;
    float size;
    float rotation;
    float angularVelocity;
    float energy;
    float startEnergy;
    float color[4];
};
static_assert(sizeof(ManagedParticle) == 60, "the managed particle is 15 floats");

typedef dynamic_array<Particle> ParticleArray;

// An inverted box, so the first point encapsulated becomes both corners: min(inf, 3) = 3 and
// max(-inf, 3) = 3. Starting from a zero box would pull the origin into the bounds. A box that got
// no point stays inverted and must not be taken for a real extent.
inline MinMaxAABB EmptyParticleBounds()
{
    const float inf = std::numeric_limits<float>::infinity();
    return MinMaxAABB(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
}

// What the emitter shares with its animator, collider and renderer.
struct EmitterFrameInfo
{
    MinMaxAABB bounds = EmptyParticleBounds();
    float maxEmitterParticleSize = 0.0f;
    float maxParticleSize = 0.0f;
    float maxEnergy = 0.0f;
    bool worldSpace = false;
    bool everEmitted = false;
    bool emitting = false;
};

// Copies the last particle over index and drops the last.
void RemoveParticleAt(ParticleArray& particles, size_t index);

namespace LegacyParticles
{
// The module's four generators.
Rand& EmissionRand();
Rand& EllipsoidRand();
Rand& MeshRand();
Rand& AnimatorRand();
// Puts the generators back on their fixed seeds, so the same calls in the same order give the same
// particles again. A scene load does this through didLoadScene.
void ReseedGenerators();
// The frame's delta time (the time manager's; tests may fix it).
float FrameDeltaTime();
// While enabled, this value stands in for the frame time, including the life added to newborn
// particles. It is global, so whoever turns it on must turn it off again.
void SetDeltaTimeOverride(bool enabled, float deltaTime = 0.0f);
// One frame of every active emitter, earliest first.
void UpdateLegacyParticles();
int ActiveEmitterCount();
} // namespace LegacyParticles

class ParticleEmitter;
typedef ListNode<ParticleEmitter> ParticleEmitterNode;

class ParticleEmitter : public Quelt::Component
{
    QUELT_DECLARE_ABSTRACT_OBJECT_CLASS(ParticleEmitter, Quelt::Component, ClassIDType(88), "ParticleEmitter")
public:
    ParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ParticleEmitter() override;
    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(Quelt::DeactivateOperation operation) override;
    // Fills particles [first, end) of the array.
    virtual void InitParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation,
                               size_t first) = 0;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // One step with the given time. Emission comes before the sibling components, so newborn
    // particles are aged in the step that made them. A step of 0 still runs and can fire a
    // one-shot burst.
    void UpdateEmitter(float deltaTime);
    // Rate emission adds rate times time to m_EmissionRemainder and emits the whole part: 1 a
    // second at 0.3 s a frame gives the first particle in frame four (1.2), with 0.2 carried on.
    void EmitForFrame(float deltaTime);
    // Appends up to count particles and stops at the cap; zero or a negative count changes
    // nothing. inverseDeltaTime serves the emitter velocity, and callers with no frame step pass
    // 0.
    void EmitParticles(int count, float inverseDeltaTime);
    void EmitParticle(const Vector3f& position, const Vector3f& velocity, float size, float energy,
                      const ColorRGBA32& color, float rotationDegrees, float angularVelocityDegrees);
    // Returns false, logs and leaves out untouched when first to first + count is not inside the
    // array.
    bool ReadParticles(ManagedParticle* out, int first, int count) const;
    // Replaces the whole array. Entries without energy are dropped, yet their positions still
    // count in the bounds; entries past the cap are cut off with a log message.
    void WriteParticles(const ManagedParticle* values, int count);
    void ClearParticles();
    void SetEmit(bool value);
    bool GetEmit() const { return m_Emit; }
    void SetEnabled(bool value) { m_Enabled = value; }
    bool GetEnabled() const { return m_Enabled; }
    void UpdateListMembership(bool member);
    bool IsInActiveList() const { return m_ActiveNode.IsInList(); }
    void ResetEmitterPositions();

    ParticleArray& GetParticles() { return m_Particles; }
    const ParticleArray& GetParticles() const { return m_Particles; }
    EmitterFrameInfo& GetFrameInfo() { return m_FrameInfo; }
    const EmitterFrameInfo& GetFrameInfo() const { return m_FrameInfo; }
    float GetEmissionRemainder() const { return m_EmissionRemainder; }
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetUseWorldSpace(bool v) { m_UseWorldSpace = v; }
    ParticleEmitterNode& GetActiveNode() { return m_ActiveNode; }

    // Serialized values (the bindings reach them directly).
    float minSize = 0.1f, maxSize = 0.1f;
    float minEnergy = 3.0f, maxEnergy = 3.0f;
    // Particles per second, or with oneShot the size of a burst, rounded to the nearest whole
    // number: 10.4 gives 10, 10.6 gives 11.
    float minEmission = 50.0f, maxEmission = 50.0f;
    Vector3f worldVelocity = Vector3f(0, 0, 0);
    Vector3f localVelocity = Vector3f(0, 0, 0);
    Vector3f rndVelocity = Vector3f(0, 0, 0);
    float emitterVelocityScale = 0.05f;
    Vector3f tangentVelocity = Vector3f(0, 0, 0);
    float angularVelocity = 0.0f;
    float rndAngularVelocity = 0.0f;
    bool rndRotation = false;
    bool oneShot = false;

protected:
    // The start values every emitter shares: energy, size, colour, spin.
    void InitCommon(Particle& p, Rand& rand, float frameDeltaTime) const;
    void InitSpin(Particle& p, Rand& rand) const;
    Vector3f ComputeEmitterVelocity(float inverseDeltaTime, Matrix3x3f& rotation);

    Vector3f m_EmitterPosition = Vector3f(0, 0, 0);
    Vector3f m_PreviousEmitterPosition = Vector3f(0, 0, 0);
    ParticleArray m_Particles;
    EmitterFrameInfo m_FrameInfo;
    // Fraction of a particle owed to later frames. It has to stay finite, because later frames add
    // to it and a NaN would not go away again.
    float m_EmissionRemainder = 0.0f;
    bool m_Enabled = true;
    bool m_Emit = true;
    bool m_UseWorldSpace = true;
    bool m_FirstEmission = true;
    ParticleEmitterNode m_ActiveNode;
};

template <class TransferFunction> void ParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_Emit, "m_Emit");
    transfer.Align();
    transfer.Transfer(minSize, "minSize");
    transfer.Transfer(maxSize, "maxSize");
    transfer.Transfer(minEnergy, "minEnergy");
    transfer.Transfer(maxEnergy, "maxEnergy");
    transfer.Transfer(minEmission, "minEmission");
    transfer.Transfer(maxEmission, "maxEmission");
    transfer.Transfer(worldVelocity, "worldVelocity");
    transfer.Transfer(localVelocity, "localVelocity");
    transfer.Transfer(rndVelocity, "rndVelocity");
    transfer.Transfer(emitterVelocityScale, "emitterVelocityScale");
    // Version 1 stored the share scaled by 40.
    if (transfer.IsOldVersion(1))
        emitterVelocityScale /= 40.0f;
    transfer.Transfer(tangentVelocity, "tangentVelocity");
    transfer.Transfer(angularVelocity, "angularVelocity");
    transfer.Transfer(rndAngularVelocity, "rndAngularVelocity");
    transfer.Transfer(rndRotation, "rndRotation");
    // The odd key is the name in stored data; another spelling would no longer match it.
    transfer.Transfer(m_UseWorldSpace, "Simulate in Worldspace?");
    transfer.Transfer(oneShot, "m_OneShot");
}

class EllipsoidParticleEmitter : public ParticleEmitter
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(EllipsoidParticleEmitter, ParticleEmitter, ClassIDType(15),
                                      "EllipsoidParticleEmitter")
public:
    EllipsoidParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode);
    ~EllipsoidParticleEmitter() override;
    void InitParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation,
                       size_t first) override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Align();
        transfer.Transfer(ellipsoid, "m_Ellipsoid");
        transfer.Transfer(minEmitterRange, "m_MinEmitterRange");
    }

    Vector3f ellipsoid = Vector3f(1, 1, 1);
    float minEmitterRange = 0.0f;

private:
    void InitParticle(Particle& p, const Vector3f& velocity, const Matrix3x3f& rotation, float dt);
};

class MeshParticleEmitter : public ParticleEmitter
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(MeshParticleEmitter, ParticleEmitter, ClassIDType(87), "MeshParticleEmitter")
public:
    MeshParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MeshParticleEmitter() override;
    void Reset() override;
    void InitParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation,
                       size_t first) override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(interpolateTriangles, "m_InterpolateTriangles");
        transfer.Transfer(systematic, "m_Systematic");
        transfer.Align();
        transfer.Transfer(minNormalVelocity, "m_MinNormalVelocity");
        transfer.Transfer(maxNormalVelocity, "m_MaxNormalVelocity");
        transfer.Transfer(mesh, "m_Mesh");
    }

    bool interpolateTriangles = false;
    bool systematic = false;
    float minNormalVelocity = 0.0f;
    float maxNormalVelocity = 0.0f;
    PPtr<Mesh> mesh;
    // Next vertex for systematic emission. It wraps at the vertex count, restarts at 0 when a
    // smaller mesh leaves it out of range, and is not serialized.
    int vertexIndex = 0;

private:
    struct Sampling;
    void InitAt(Particle& p, const Sampling& s, const Vector3f& point, const Vector3f& normal, bool hasNormal);
};

// Ages, colours and moves the particles of the emitter on its game object.
class ParticleAnimator : public Quelt::Component
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(ParticleAnimator, Quelt::Component, ClassIDType(12), "ParticleAnimator")
public:
    ParticleAnimator(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ParticleAnimator() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void UpdateAnimator(ParticleArray& particles, EmitterFrameInfo& info, float dt);
    // State 0 gives false and state 2 gives true; state 1 needs everEmitted set and emitting
    // clear.
    bool WillAutodestruct(const EmitterFrameInfo& info) const;
    void GetColorAnimation(ColorRGBAf out[5]) const;
    void SetColorAnimation(const ColorRGBAf in[5]);

    bool doesAnimateColor = true;
    // Key 0 is the colour at birth and key 4 the one at death; the keys are spaced evenly over the
    // lifetime.
    ColorRGBA32 colorAnimation[5];
    Vector3f worldRotationAxis = Vector3f(0, 0, 0);
    Vector3f localRotationAxis = Vector3f(0, 0, 0);
    float sizeGrow = 0.0f;
    Vector3f rndForce = Vector3f(0, 0, 0);
    Vector3f force = Vector3f(0, 0, 0);
    // Share of the velocity kept per second, applied as damping^dt: 0.25 over 0.5 s leaves half.
    float damping = 1.0f;
    bool stopSimulation = false;
    // 0 off, 1 armed, 2 has had particles.
    int autodestructState = 0;

private:
    void AnimateParticles(ParticleArray& particles, EmitterFrameInfo& info, float dt);
};

template <class TransferFunction> void ParticleAnimator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(doesAnimateColor, "Does Animate Color?");
    transfer.Align();
    static const char* const kKeys[5] = {"colorAnimation[0]", "colorAnimation[1]", "colorAnimation[2]",
                                         "colorAnimation[3]", "colorAnimation[4]"};
    for (int i = 0; i < 5; ++i)
        transfer.Transfer(colorAnimation[i], kKeys[i]);
    transfer.Transfer(worldRotationAxis, "worldRotationAxis");
    transfer.Transfer(localRotationAxis, "localRotationAxis");
    transfer.Transfer(sizeGrow, "sizeGrow");
    transfer.Transfer(rndForce, "rndForce");
    transfer.Transfer(force, "force");
    transfer.Transfer(damping, "damping");
    transfer.Transfer(stopSimulation, "stopSimulation");
    // On or off is all that is stored, so the data does not tell state 1 from state 2.
    bool autodestruct = autodestructState != 0;
    transfer.Transfer(autodestruct, "autodestruct");
    transfer.Align();
    // Reading true keeps a running state of 2 instead of falling back to 1; reading false resets
    // to 0.
    if (transfer.IsReading())
        autodestructState = autodestruct ? (autodestructState != 0 ? autodestructState : 1) : 0;
    // Clamped after every pass, remapping included; NaN reads as 0.
    damping = damping >= 0.0f ? (damping > 1.0f ? 1.0f : damping) : 0.0f;
}

// Bounces the emitter's particles off the 3D world.
class WorldParticleCollider : public Quelt::Component
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(WorldParticleCollider, Quelt::Component, ClassIDType(76), "WorldParticleCollider")
public:
    WorldParticleCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~WorldParticleCollider() override;
    void Reset() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(bounceFactor, "m_BounceFactor");
        transfer.Transfer(collisionEnergyLoss, "m_CollisionEnergyLoss");
        transfer.Transfer(collidesWith, "m_CollidesWith");
        transfer.Transfer(sendCollisionMessage, "m_SendCollisionMessage");
        transfer.Align();
        transfer.Transfer(minKillVelocity, "m_MinKillVelocity");
    }

    // Bounces or removes particles in place. A hit reflects the velocity, scales it by
    // bounceFactor, takes collisionEnergyLoss off the energy and sets the particle off the
    // surface. Without a raycast interface nothing is touched.
    void UpdateCollider(ParticleArray& particles, EmitterFrameInfo& info, float dt);

    float bounceFactor = 0.5f;
    float collisionEnergyLoss = 0.0f;
    BitField collidesWith = BitField(0xFFFFFFFFu);
    bool sendCollisionMessage = false;
    float minKillVelocity = 0.0f;
};

// The module's setup: the player-loop member and the after-load update.
void SetUpParticlesLegacyModule();
void RegisterParticlesLegacyClasses();
void RegisterParticlesLegacyInternalCalls();
size_t GetParticlesLegacyInternalCallCount();
const char* GetParticlesLegacyInternalCallName(size_t i);
