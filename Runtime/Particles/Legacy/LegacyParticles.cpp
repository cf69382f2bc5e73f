/*
 * Runs a per-frame CPU particle simulation driven by a list of active emitters.
 * UpdateLegacyParticles walks that list and UpdateEmitter takes one emitter through its frame:
 * spawn, then age and move in the ParticleAnimator, then bounce in the WorldParticleCollider, then
 * notify the ParticleRenderer. These components sit on the same game object and work in turn on
 * one particle array and one EmitterFrameInfo, which carries bounds, size limits and emission
 * state, so their order matters. Emitter subclasses supply only InitParticles, which fills newly
 * added entries. Random draws come from four file-level generators that are reseeded on scene
 * load, so the order and number of draws is part of the visible result.
 */
#include "Runtime/Particles/Legacy/LegacyParticles.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Core/Math/Rotations.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IRaycast.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ModuleManager.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(ParticleEmitter)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(EllipsoidParticleEmitter)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(MeshParticleEmitter)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(ParticleAnimator)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(WorldParticleCollider)

namespace
{
// Upper clamp for particle lifetimes, so an infinite or huge maxEnergy still gives a finite energy
// to count down.
const float kMaxParticleEnergy = 1e20f;

List<ParticleEmitterNode> gActiveParticleEmitters;
// Separate generators keep a draw in one stage from shifting the sequence of another. The seeds
// here must match those in ReseedGenerators, or the first scene would differ from later ones.
Rand gEmissionRand(5), gEllipsoidRand(3), gMeshRand(4), gAnimatorRand(2);

// While enabled, deltaTime replaces the time manager's value for everything that goes through
// FrameDeltaTime.
struct
{
    bool enabled = false;
    float deltaTime = 0.0f;
} gLegacyTimeOverride;

// random in [a, b]: a·(1 - u) + b·u.
inline float RangedRandom(Rand& r, float a, float b)
{
    // Callers mostly pass the maximum as a, so a draw of 0 gives the maximum and draws near 1
    // approach the minimum. Swapping the arguments keeps the range but changes every sequence.
    const float u = r.GetFloat();
    return a * (1.0f - u) + b * u;
}

// Picks z evenly in [-1, 1] and then an angle around the Z axis, which spreads directions evenly
// over the sphere. A draw of 0.25 gives z = 0.5 and radius sqrt(0.75), about 0.866. The max with 0
// keeps rounding from handing sqrt a negative number.
inline Vector3f LegacyRandomUnitVector(Rand& r)
{
    const float a = r.GetFloat();
    const float b = r.GetFloat();
    const float z = 1.0f - 2.0f * a;
    const float radius = std::sqrt(std::max(0.0f, 1.0f - z * z));
    const float theta = kTwoPI * (1.0f - b);
    return Vector3f(radius * std::cos(theta), radius * std::sin(theta), z);
}

// Volume grows with the cube of the radius, so the cube root of an even draw fills the ball
// evenly: a draw of 0.125 lands at radius 0.5. Without it points would crowd the centre.
inline Vector3f LegacyRandomPointInsideUnitSphere(Rand& r)
{
    const Vector3f d = LegacyRandomUnitVector(r);
    return d * std::pow(r.GetFloat(), 0.33333334f);
}

inline Vector3f Scale3(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z);
}

// Steps of 0.00001 or less return 1 instead of a huge or infinite factor, so the emitter velocity
// derived from it stays finite.
inline float SafeInverseDeltaTime(float dt)
{
    return dt > 0.00001f ? 1.0f / dt : 1.0f;
}

Transform* TransformOf(const Quelt::Component& c)
{
    Quelt::GameObject* go = c.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponentTransform<Transform>() : nullptr;
}

bool GameObjectActive(const Quelt::Component& c)
{
    Quelt::GameObject* go = c.GetGameObjectPtr();
    return go != nullptr && go->IsActive();
}

// Blends four 8-bit channels two at a time, with w from 0 to 255 standing for w/256. The two
// channels of a pair lie 16 bits apart, which leaves room for the 8 by 8 bit product. A channel
// going from 0 to 255 at w = 128 gives 255 * 128 >> 8 = 127.
inline uint32_t BlendPacked(uint32_t a, uint32_t b, uint32_t w)
{
    const uint32_t low = ((a & 0x00FF00FFu) + ((((b & 0x00FF00FFu) - (a & 0x00FF00FFu)) * w) >> 8)) & 0x00FF00FFu;
    // The upper pair is shifted down before the multiply so it cannot overflow. The product then
    // already stands 8 bits up, which is why no shift follows.
    const uint32_t high =
        ((a & 0xFF00FF00u) + ((((b >> 8) & 0x00FF00FFu) - ((a & 0xFF00FF00u) >> 8)) * w)) & 0xFF00FF00u;
    return low | high;
}
} // namespace

// Removes in constant time by moving the last particle into the gap, so order is not kept. The
// index must be valid, and a loop must look at the same index again because it now holds a
// particle not yet visited.
void RemoveParticleAt(ParticleArray& particles, size_t index)
{
    particles[index] = particles.back();
    particles.pop_back();
}

namespace LegacyParticles
{
Rand& EmissionRand()
{
    return gEmissionRand;
}
Rand& EllipsoidRand()
{
    return gEllipsoidRand;
}
Rand& MeshRand()
{
    return gMeshRand;
}
Rand& AnimatorRand()
{
    return gAnimatorRand;
}

// Puts the generators back to their starting seeds. ParticleEmitter::InitializeClass hooks this to
// scene loading, so a scene starts from the same random sequence on each load.
void ReseedGenerators()
{
    gEmissionRand.SetSeed(5);
    gEllipsoidRand.SetSeed(3);
    gMeshRand.SetSeed(4);
    gAnimatorRand.SetSeed(2);
}

// With neither an override nor a time manager this returns 0, which makes UpdateLegacyParticles do
// nothing.
float FrameDeltaTime()
{
    if (gLegacyTimeOverride.enabled)
        return gLegacyTimeOverride.deltaTime;
    TimeManager* t = static_cast<TimeManager*>(GetManagerFromContext(ManagerContext::kTimeManager));
    return t != nullptr ? t->GetDeltaTime() : 0.0f;
}

void SetDeltaTimeOverride(bool enabled, float deltaTime)
{
    gLegacyTimeOverride.enabled = enabled;
    gLegacyTimeOverride.deltaTime = deltaTime;
}

void UpdateLegacyParticles()
{
    const float dt = FrameDeltaTime();
    // Zero, negative and tiny steps, as when time stands still, leave all particles and emitters
    // untouched.
    if (dt < 0.0001f)
        return;
    // Newcomers join at the front: walk from the back, the earliest first,
    // reading the next link first so an emitter may leave during its update.
    List<ParticleEmitterNode>::iterator it = gActiveParticleEmitters.end();
    // The walk relies on a circular list: stepping back from the first node gives end(), and so
    // does stepping back from end() when the list is empty.
    --it;
    while (it != gActiveParticleEmitters.end())
    {
        ParticleEmitter* emitter = it->GetData();
        --it;
        emitter->UpdateEmitter(dt);
    }
}

int ActiveEmitterCount()
{
    return int(gActiveParticleEmitters.size_slow());
}
} // namespace LegacyParticles

// ---- ParticleEmitter

ParticleEmitter::ParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode)
    : Quelt::Component(label, mode), m_Particles(kMemParticles), m_ActiveNode(this)
{
}

ParticleEmitter::~ParticleEmitter()
{
    // The object model deactivates first; this keeps a stray node out of the list.
    m_ActiveNode.RemoveFromList();
}

// The IsRegistered check keeps a repeated class initialization from reseeding twice per load.
// CleanupClass removes the same callback.
void ParticleEmitter::InitializeClass()
{
    CallbackArray& loaded = GlobalCallbacks::Get().didLoadScene;
    if (!loaded.IsRegistered(&LegacyParticles::ReseedGenerators))
        loaded.Register(&LegacyParticles::ReseedGenerators);
}

void ParticleEmitter::CleanupClass()
{
    GlobalCallbacks::Get().didLoadScene.Unregister(&LegacyParticles::ReseedGenerators);
}

void ParticleEmitter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    const bool active = GameObjectActive(*this);
    // Both emitter positions start at the current place, so the first frame after loading sees no
    // jump from an old position.
    if (active)
        ResetEmitterPositions();
    // EmitForFrame fires a one-shot burst only while the array is empty, so dropping stored
    // particles lets the burst happen again.
    if (oneShot)
        ClearParticles();
    UpdateListMembership(active);
}

void ParticleEmitter::Deactivate(Quelt::DeactivateOperation operation)
{
    Super::Deactivate(operation);
    // An emitter that is switched on again must emit before WillAutodestruct may count it as
    // started and finished.
    m_FrameInfo.everEmitted = false;
    UpdateListMembership(false);
}

// Brings the list in line with the wanted state and does nothing if it already matches, so callers
// may call it freely and a node is never inserted twice.
void ParticleEmitter::UpdateListMembership(bool member)
{
    if (m_ActiveNode.IsInList() == member)
        return;
    if (member)
        gActiveParticleEmitters.push_front(m_ActiveNode);
    else
        m_ActiveNode.RemoveFromList();
}

// Makes the previous and current positions equal. Their difference feeds both the inherited
// velocity and the spread along the emitter's path, so both become zero until the emitter moves
// again. In local space the emitter is its own origin.
void ParticleEmitter::ResetEmitterPositions()
{
    if (m_UseWorldSpace)
    {
        Transform* t = TransformOf(*this);
        m_EmitterPosition = t != nullptr ? t->GetPosition() : Vector3f(0, 0, 0);
    }
    else
        m_EmitterPosition = Vector3f(0, 0, 0);
    m_PreviousEmitterPosition = m_EmitterPosition;
}

// Order matters here: the frame info is filled first because the animator and collider read it,
// and emission comes before animation because InitCommon adds one frame of energy for the animator
// to take off. A disabled emitter returns early, so its particles freeze rather than age.
void ParticleEmitter::UpdateEmitter(float deltaTime)
{
    Quelt::GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive() || !m_Enabled)
        return;
    m_FrameInfo.maxEmitterParticleSize = maxSize;
    m_FrameInfo.maxParticleSize = maxSize;
    m_FrameInfo.maxEnergy = std::clamp(maxEnergy, 0.0f, kMaxParticleEnergy);
    m_FrameInfo.worldSpace = m_UseWorldSpace;
    // everEmitted stays set until deactivation, while emitting describes only this frame. Together
    // they let the animator tell an emitter that has finished from one that has not begun.
    if (m_Emit)
        m_FrameInfo.everEmitted = true;
    m_FrameInfo.emitting = m_Emit;

    ParticleAnimator* animator = go->QueryComponent<ParticleAnimator>();
    // A one-shot emitter whose particles have all died is not refilled if the animator is about to
    // destroy the object. A new burst here would keep the array from ever being empty when the
    // animator checks it.
    if (m_Emit && !(animator != nullptr && oneShot && m_Particles.empty() && animator->WillAutodestruct(m_FrameInfo)))
        EmitForFrame(deltaTime);
    if (animator != nullptr)
        animator->UpdateAnimator(m_Particles, m_FrameInfo, deltaTime);
    // The animator may have destroyed the game object (delayed: it stays).
    if (WorldParticleCollider* collider = go->QueryComponent<WorldParticleCollider>())
        collider->UpdateCollider(m_Particles, m_FrameInfo, deltaTime);
    if (ParticleRenderer* renderer = go->QueryComponent<ParticleRenderer>())
        renderer->UpdateManagerState(true);
}

// Works out how many particles this frame adds. The array's capacity doubles as the limit on live
// particles, sized as rate times lifetime for continuous emission or as a single burst for
// one-shot.
void ParticleEmitter::EmitForFrame(float deltaTime)
{
    const float cap = float(kMaxLegacyParticleCount);
    // Both forms turn a fraction into a whole count, one-shot to the nearest and continuous
    // upwards. With maxEnergy 1.25 and maxEmission 2 the product 2.5 becomes about 3.5 and
    // reserves 3.
    const float wanted =
        oneShot ? std::min(maxEmission, cap) + 0.5f : std::min(maxEnergy * maxEmission, cap) + 0.99999994f;
    // Stored or scripted NaN and negative values reserve nothing.
    const int reserve = wanted >= 1.0f && wanted <= cap + 1.0f ? int(wanted) : 0;
    // Capacity only grows here, so lowering the emission settings later does not shrink the room.
    if (size_t(reserve) > m_Particles.capacity())
        m_Particles.reserve(size_t(reserve));

    // Drawn even when a one-shot emitter is still waiting, so each call uses exactly one value of
    // this generator for the rate.
    float rate = RangedRandom(gEmissionRand, maxEmission, minEmission);
    rate = std::min(rate, float(reserve));
    // Written as a negated comparison so that NaN, which fails every comparison, also becomes 0.
    if (!(rate >= 0.0f))
        rate = 0.0f;

    int n = 0;
    if (oneShot)
        n = m_Particles.empty() ? int(rate + 0.5f) : 0;
    else
    {
        // Carries the fraction of a particle over to the next frame. At 50 per second and 0.016 s
        // the first frame gives 0.8, so none is emitted; the next gives 1.6, so one is emitted and
        // about 0.6 is kept. Without this, high frame rates would emit nothing.
        const float a = rate * deltaTime + m_EmissionRemainder;
        // The range is checked before the cast because converting a NaN or an out-of-range float
        // to int is undefined.
        if (a >= 0.0f && a < cap + 1.0f)
        {
            n = int(a);
            m_EmissionRemainder = a - float(n);
        }
        else
        {
            // A time step beyond any count (or NaN) fills what room there is.
            n = a >= 0.0f ? kMaxLegacyParticleCount : 0;
            m_EmissionRemainder = 0.0f;
        }
    }
    const int room = int(m_Particles.capacity()) - int(m_Particles.size());
    n = std::min(n, room);

    if (m_UseWorldSpace)
    {
        // The window advances even when nothing is emitted, so the next emission spans one frame
        // of movement and not all the movement since the last particle.
        m_PreviousEmitterPosition = m_EmitterPosition;
        Transform* t = TransformOf(*this);
        m_EmitterPosition = t != nullptr ? t->GetPosition() : Vector3f(0, 0, 0);
    }
    else
        m_EmitterPosition = m_PreviousEmitterPosition = Vector3f(0, 0, 0);

    if (n > 0)
        EmitParticles(n, SafeInverseDeltaTime(deltaTime));
}

void ParticleEmitter::EmitParticles(int count, float inverseDeltaTime)
{
    // A script's negative count would shrink the array: nothing for count <= 0.
    if (count <= 0)
        return;
    // Whatever positions were held before the first emission do not describe real movement, so
    // they are discarded to avoid a false velocity.
    if (m_FirstEmission)
    {
        ResetEmitterPositions();
        m_FirstEmission = false;
    }
    // Here the count is bounded by the global maximum and not by capacity, so a direct call may
    // grow the array beyond what EmitForFrame reserved.
    const size_t oldSize = m_Particles.size();
    const size_t newSize = std::min(oldSize + size_t(count), size_t(kMaxLegacyParticleCount));
    if (newSize == oldSize)
        return;
    m_Particles.resize_uninitialized(newSize);
    // resize_uninitialized leaves raw memory, and some InitParticles paths return without filling
    // the new entries. Those keep the default values set here.
    for (size_t i = oldSize; i < newSize; ++i)
        m_Particles[i] = Particle{};
    Matrix3x3f rotation;
    const Vector3f velocity = ComputeEmitterVelocity(inverseDeltaTime, rotation);
    InitParticles(m_Particles, velocity, rotation, oldSize);
}

// Returns the base velocity for a batch in the space the particles live in, and fills rotation,
// which turns emitter-space offsets into that space. In world space it also refreshes
// m_EmitterPosition, so it has to run before InitParticles.
Vector3f ParticleEmitter::ComputeEmitterVelocity(float inverseDeltaTime, Matrix3x3f& rotation)
{
    Transform* t = TransformOf(*this);
    if (m_UseWorldSpace)
    {
        if (t != nullptr)
        {
            m_EmitterPosition = t->GetPosition();
            QuaternionToMatrix(t->GetRotation(), rotation);
        }
        else
            rotation.SetIdentity();
        // The last term is the emitter's own speed: moving 0.2 units in 0.02 s gives 0.2 * 50 = 10
        // units per second, then scaled by emitterVelocityScale.
        return rotation.MultiplyVector3(localVelocity) + worldVelocity +
               (m_EmitterPosition - m_PreviousEmitterPosition) * inverseDeltaTime * emitterVelocityScale;
    }
    // Local particles are stored relative to the emitter, so offsets need no turning and only
    // worldVelocity must be brought into local space.
    rotation.SetIdentity();
    return localVelocity + (t != nullptr ? t->InverseTransformDirection(worldVelocity) : worldVelocity);
}

void ParticleEmitter::InitCommon(Particle& p, Rand& rand, float frameDeltaTime) const
{
    p.startEnergy = std::clamp(RangedRandom(rand, maxEnergy, minEnergy), 0.0f, kMaxParticleEnergy);
    // The animator subtracts a frame from new particles in the same update, so that time is added
    // in advance. With a start energy of 0 and a 0.02 s frame, 0.021 drops to 0.001 and the
    // particle still lasts one frame. The energy may therefore briefly exceed startEnergy.
    p.energy = p.startEnergy + frameDeltaTime + 0.001f;
}

void ParticleEmitter::InitSpin(Particle& p, Rand& rand) const
{
    // No value is drawn when random rotation is off, so toggling it shifts all later draws of this
    // generator.
    p.rotation = rndRotation ? RangedRandom(rand, kTwoPI, 0.0f) : 0.0f;
    // Settings are in degrees per second while particles store radians: 180 becomes pi.
    p.angularVelocity =
        (RangedRandom(rand, rndAngularVelocity, -rndAngularVelocity) + angularVelocity) / 360.0f * kTwoPI;
    p.color = ColorRGBA32(255, 255, 255, 255);
    p.size = RangedRandom(rand, maxSize, minSize);
}

// Adds one particle with exact values and none of the random spread. It is dropped silently once
// the maximum count is reached. Angles arrive in degrees, and the energy gets no extra frame time,
// unlike in InitCommon.
void ParticleEmitter::EmitParticle(const Vector3f& position, const Vector3f& velocity, float size, float energy,
                                   const ColorRGBA32& color, float rotationDegrees, float angularVelocityDegrees)
{
    if (m_Particles.size() >= size_t(kMaxLegacyParticleCount))
        return;
    Particle p;
    p.position = position;
    p.velocity = velocity;
    p.size = size;
    p.energy = p.startEnergy = energy;
    p.color = color;
    p.rotation = rotationDegrees / 360.0f * kTwoPI;
    p.angularVelocity = angularVelocityDegrees / 360.0f * kTwoPI;
    m_Particles.push_back(p);
    m_FrameInfo.bounds.Encapsulate(position);
    UpdateListMembership(GameObjectActive(*this));
}

// Copies a range into out, which must have room for count entries. A bad range logs an error and
// writes nothing.
bool ParticleEmitter::ReadParticles(ManagedParticle* out, int first, int count) const
{
    // The sum is taken in 64 bits because first and count may each be near the int limit and would
    // overflow when added as ints.
    if (first < 0 || count < 0 || int64_t(first) + int64_t(count) > int64_t(m_Particles.size()))
    {
        ErrorString("Reading out of bounds particles");
        return false;
    }
    for (int i = 0; i < count; ++i)
    {
        const Particle& p = m_Particles[size_t(first + i)];
        ManagedParticle& m = out[i];
        m.position = p.position;
        m.velocity = p.velocity;
        m.size = p.size;
        // Radians back to degrees, the reverse of the conversion in WriteParticles.
        m.rotation = p.rotation * 0.5f / kPI * 360.0f;
        m.angularVelocity = p.angularVelocity * 0.5f / kPI * 360.0f;
        m.energy = p.energy;
        m.startEnergy = p.startEnergy;
        m.color[0] = p.color.r / 255.0f;
        m.color[1] = p.color.g / 255.0f;
        m.color[2] = p.color.b / 255.0f;
        m.color[3] = p.color.a / 255.0f;
    }
    return true;
}

// Replaces the whole array with the given values. Entries without positive energy, NaN included,
// are skipped and the rest packed together: energies 1, 0, 2, -1 leave two particles. An oversized
// count is cut to the maximum, and a negative one counts as 0.
void ParticleEmitter::WriteParticles(const ManagedParticle* values, int count)
{
    if (count > kMaxLegacyParticleCount)
    {
        ErrorString(Format("You are assigning more than %d particles", kMaxLegacyParticleCount).c_str());
        count = kMaxLegacyParticleCount;
    }
    if (count < 0)
        count = 0;
    m_FrameInfo.bounds = EmptyParticleBounds();
    m_Particles.resize_uninitialized(size_t(count));
    size_t stored = 0;
    for (int i = 0; i < count; ++i)
    {
        const ManagedParticle& m = values[i];
        m_FrameInfo.bounds.Encapsulate(m.position);
        if (!(m.energy > 0.0f))
            continue;
        // stored never runs ahead of i, so this write stays inside the size set above. The final
        // resize drops the unused tail.
        Particle& p = m_Particles[stored++];
        p.position = m.position;
        p.velocity = m.velocity;
        p.size = m.size;
        p.energy = m.energy;
        p.rotation = m.rotation / 360.0f * kTwoPI;
        p.angularVelocity = m.angularVelocity / 360.0f * kTwoPI;
        // Keeps startEnergy at or above energy, since the animator uses their ratio to place a
        // particle in its colour fade. Energy 3 with startEnergy 1 is stored as 3 and 3.
        p.startEnergy = std::max(m.energy, m.startEnergy);
        p.color.SetFromColorRGBAf(ColorRGBAf(m.color[0], m.color[1], m.color[2], m.color[3]));
    }
    m_Particles.resize_uninitialized(stored);
}

void ParticleEmitter::ClearParticles()
{
    m_Particles.clear();
    UpdateListMembership(GameObjectActive(*this));
}

void ParticleEmitter::SetEmit(bool value)
{
    // Setting the same value again must not reset the positions, as that would erase the emitter's
    // motion for the frame.
    if (m_Emit == value)
        return;
    m_Emit = value;
    UpdateListMembership(GameObjectActive(*this));
    // The emitter may have moved while it was off. Without the reset, the first new particles
    // would be smeared from its old place to the new one.
    if (value)
        ResetEmitterPositions();
}

// ---- EllipsoidParticleEmitter

EllipsoidParticleEmitter::EllipsoidParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode)
    : ParticleEmitter(label, mode)
{
}

EllipsoidParticleEmitter::~EllipsoidParticleEmitter() {}

void EllipsoidParticleEmitter::InitParticles(ParticleArray& particles, const Vector3f& velocity,
                                             const Matrix3x3f& rotation, size_t first)
{
    const float dt = LegacyParticles::FrameDeltaTime();
    for (size_t i = first; i < particles.size(); ++i)
    {
        InitParticle(particles[i], velocity, rotation, dt);
        m_FrameInfo.bounds.Encapsulate(particles[i].position);
    }
}

// Places one particle in an ellipsoid shell around the emitter and sets its velocity. All draws
// come from one generator in a fixed order, so adding or moving one changes every particle after
// it.
void EllipsoidParticleEmitter::InitParticle(Particle& p, const Vector3f& velocity, const Matrix3x3f& rotation, float dt)
{
    Rand& r = gEllipsoidRand;
    InitCommon(p, r, dt);
    const float u = r.GetFloat();
    // Moves the particle by a random part of this frame's travel, as if it had been born at some
    // moment within the frame. At speed 10 and 0.02 s this is up to 0.2 units, and it keeps a
    // batch from appearing as one clump.
    p.position = m_PreviousEmitterPosition + velocity * ((1.0f - u) * dt);
    // A second, independent draw spreads births along the path the emitter covered this frame.
    p.position += (m_EmitterPosition - m_PreviousEmitterPosition) * r.GetFloat();

    const Vector3f d = LegacyRandomUnitVector(r);
    const float c = r.GetFloat();
    // The cube root spreads points evenly by volume, so minEmitterRange acts on the cubed radius:
    // 0 fills the ellipsoid, 0.125 keeps s between 0.5 and 1, and 1 leaves only the surface.
    const float s = std::pow((1.0f - c) + c * minEmitterRange, 0.33333334f);
    const Vector3f e = Scale3(d, ellipsoid) * s;
    p.position += rotation.MultiplyVector3(e);

    p.velocity = velocity + rotation.MultiplyVector3(Scale3(rndVelocity, LegacyRandomPointInsideUnitSphere(r)));

    const float lenXZ = std::sqrt(e.x * e.x + e.z * e.z);
    // Unit vector at right angles to e in the XZ plane, giving motion around the Y axis: e = (1,
    // 0, 0) yields (0, 0, -1). A point on the Y axis has no such direction and gets zero, which
    // avoids a division by zero.
    const Vector3f t0 = lenXZ > 0.00001f ? Vector3f(e.z, 0.0f, -e.x) / lenXZ : Vector3f(0, 0, 0);
    const float lenXY = std::sqrt(e.x * e.x + e.y * e.y);
    const Vector3f t1 = lenXY > 0.00001f ? Vector3f(e.x, 0.0f, -e.y) / lenXY : Vector3f(0, 0, 0);
    const float len = Magnitude(e);
    // Points outwards from the centre, so a positive tangentVelocity.z pushes particles away from
    // it.
    const Vector3f t2 = len > 0.00001f ? e / len : Vector3f(0, 0, 0);
    p.velocity += rotation.MultiplyVector3(t0 * tangentVelocity.x);
    p.velocity += rotation.MultiplyVector3(t1 * tangentVelocity.y);
    p.velocity += rotation.MultiplyVector3(t2 * tangentVelocity.z);

    InitSpin(p, r);
}

// ---- MeshParticleEmitter

struct MeshParticleEmitter::Sampling
{
    // These values are the same for a whole batch, so InitParticles computes them once and hands
    // them to InitAt.
    Vector3f velocity;
    Matrix3x3f rotation;
    Matrix4x4f scale;
    Matrix3x3f normalMatrix;
    float dt;
};

MeshParticleEmitter::MeshParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode)
    : ParticleEmitter(label, mode)
{
}

MeshParticleEmitter::~MeshParticleEmitter() {}

void MeshParticleEmitter::Reset()
{
    Super::Reset();
    interpolateTriangles = false;
    systematic = false;
    minNormalVelocity = maxNormalVelocity = 0.0f;
}

// Starts a particle at a point given in mesh space. The point is scaled, then rotated, then added
// to the emitter position. Without a normal n stays zero, so the normal speed adds nothing, yet
// its draw is still made.
void MeshParticleEmitter::InitAt(Particle& p, const Sampling& s, const Vector3f& point, const Vector3f& normal,
                                 bool hasNormal)
{
    Rand& r = gMeshRand;
    InitCommon(p, r, s.dt);
    const Vector3f q = s.scale.MultiplyPoint3(point);
    Vector3f n(0, 0, 0);
    if (hasNormal)
    {
        n = s.normalMatrix.MultiplyVector3(normal);
        const float sq = SqrMagnitude(n);
        // A zero normal is left as it is, because dividing by its length would give NaN
        // velocities.
        if (sq != 0.0f)
            n = n / std::sqrt(sq);
    }
    const float u = r.GetFloat();
    p.position = m_PreviousEmitterPosition + s.velocity * ((1.0f - u) * s.dt);
    p.position += (m_EmitterPosition - m_PreviousEmitterPosition) * r.GetFloat();
    p.position += s.rotation.MultiplyVector3(q);
    p.velocity = s.velocity + n * RangedRandom(r, maxNormalVelocity, minNormalVelocity);
    p.velocity += s.rotation.MultiplyVector3(Scale3(rndVelocity, LegacyRandomPointInsideUnitSphere(r)));
    InitSpin(p, r);
}

// Chooses where new particles start: at the emitter if there is no usable mesh, at vertices in
// turn if systematic, at random points on triangles if interpolateTriangles is set, and otherwise
// at random vertices. Systematic wins when both flags are set.
void MeshParticleEmitter::InitParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation,
                                        size_t first)
{
    Sampling s;
    s.velocity = velocity;
    s.rotation = rotation;
    s.dt = LegacyParticles::FrameDeltaTime();
    s.scale = Matrix4x4f::identity;
    if (Transform* t = TransformOf(*this))
        t->CalculateTransformMatrixScaleDelta(s.scale);
    // Normals need the inverse transpose of rotation times scale. The plain matrix would tilt them
    // off the surface under uneven scale.
    s.normalMatrix = rotation;
    s.normalMatrix *= s.scale;
    s.normalMatrix.InvertTranspose();

    Rand& r = gMeshRand;
    Mesh* m = mesh;
    const SubMesh* sub = nullptr;
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
    if (m != nullptr && m->GetSubMeshCount() > 0 && m->HasVertexData())
    {
        sub = &m->GetSubMesh(0);
        indexCount = sub->indexCount;
        // A stored sub-mesh may claim more indices than the buffer holds.
        const size_t bufferIndices = m->GetIndexBuffer().size() / 2;
        // Offsets are in bytes and indices take two each, so an odd start is refused. With
        // firstByte 12 and 6 indices the range starts at index 6 and the buffer must hold at least
        // 12.
        if (indexCount == 0 || size_t(sub->firstByte) / 2 + indexCount > bufferIndices || (sub->firstByte & 1) != 0)
            sub = nullptr;
        else
            indices = m->GetSubMeshBuffer16(0);
    }
    auto initDone = [&](size_t i) { m_FrameInfo.bounds.Encapsulate(particles[i].position); };

    if (sub == nullptr || indices == nullptr)
    {
        for (size_t i = first; i < particles.size(); ++i)
        {
            InitAt(particles[i], s, Vector3f(0, 0, 0), Vector3f(0, 0, 0), false);
            initDone(i);
        }
        return;
    }

    const uint32_t k = m->GetVertexCount();
    StrideIterator<Vector3f> vertices = m->GetVertexBegin();
    const bool hasNormals = (m->GetAvailableChannels() & (1u << kShaderChannelNormal)) != 0;
    StrideIterator<Vector3f> normals = hasNormals ? m->GetNormalBegin() : StrideIterator<Vector3f>();
    // An index beyond the vertex count yields the origin instead of reading past the vertex data.
    auto vertex = [&](uint32_t i) { return i < k ? vertices[i] : Vector3f(0, 0, 0); };
    auto normal = [&](uint32_t i) { return hasNormals && i < k ? normals[i] : Vector3f(0, 0, 0); };
    auto atVertex = [&](Particle& p, uint32_t i) { InitAt(p, s, vertex(i), normal(i), hasNormals); };

    if (systematic)
    {
        if (k == 0)
            return;
        // vertexIndex persists between batches so emission continues where it stopped. It restarts
        // at 0 if it no longer fits, for example after changing to a mesh with fewer vertices.
        if (vertexIndex < 0 || uint32_t(vertexIndex) >= k)
            vertexIndex = 0;
        for (size_t i = first; i < particles.size(); ++i)
        {
            atVertex(particles[i], uint32_t(vertexIndex));
            // Wraps after the last vertex: with 4 vertices, 3 is followed by 0.
            vertexIndex = int((uint32_t(vertexIndex) + 1) % k);
            initDone(i);
        }
        return;
    }
    if (interpolateTriangles)
    {
        const bool strip = sub->topology == kPrimitiveTriangleStrip;
        if (!strip && sub->topology != kPrimitiveTriangles)
            return;
        // A strip needs three indices; a list, one whole triangle.
        const uint32_t triangles = indexCount / 3;
        if ((strip && indexCount < 3) || (!strip && triangles == 0))
        {
            for (size_t i = first; i < particles.size(); ++i)
            {
                InitAt(particles[i], s, Vector3f(0, 0, 0), Vector3f(0, 0, 0), false);
                initDone(i);
            }
            return;
        }
        // Strips often repeat an index to join separate pieces. Such a triangle has no area, so it
        // is not used as a source.
        auto degenerate = [&](uint32_t j)
        { return indices[j - 2] == indices[j - 1] || indices[j - 1] == indices[j] || indices[j - 2] == indices[j]; };
        for (size_t i = first; i < particles.size(); ++i)
        {
            Particle& p = particles[i];
            InitCommon(p, r, s.dt);
            uint32_t i0, i1, i2;
            bool found = true;
            if (strip)
            {
                // j is the last corner of a strip triangle, so it runs from 2 to indexCount - 1.
                // Six indices give j from 2 to 5, four triangles.
                uint32_t j = r.Get() % (indexCount - 2) + 2;
                // Bounded: a strip of only degenerate triangles ends the search.
                int tries = 0;
                while (degenerate(j))
                {
                    if (++tries > 32)
                    {
                        found = false;
                        break;
                    }
                    j = r.Get() % (indexCount - 2) + 2;
                    // Steps forward from the new draw to the next triangle with area, so one
                    // redraw usually suffices even when many are degenerate. If the end is reached
                    // first, the outer loop draws again, up to 32 times.
                    while (degenerate(j) && j + 1 < indexCount)
                        ++j;
                }
                i0 = indices[j - 2];
                i1 = indices[j - 1];
                i2 = indices[j];
            }
            else
            {
                // Triangles are equally likely whatever their area, so finely divided parts of a
                // mesh emit more densely.
                const uint32_t t = r.Get() % triangles;
                i0 = indices[3 * t];
                i1 = indices[3 * t + 1];
                i2 = indices[3 * t + 2];
            }
            Vector3f point(0, 0, 0), nrm(0, 0, 0);
            if (found)
            {
                float a = r.GetFloat();
                float b = r.GetFloat();
                // Two even draws cover a square, and the half outside the triangle is folded back
                // in. For 0.8 and 0.6 this gives 0.2 and 0.4, leaving c = 0.4; unfolded, c would
                // be -0.4 and the point would fall outside.
                if (a + b > 1.0f)
                {
                    a = 1.0f - a;
                    b = 1.0f - b;
                }
                const float c = 1.0f - a - b;
                point = vertex(i0) * a + vertex(i1) * b + vertex(i2) * c;
                // A blend of unit normals is usually shorter than 1, so it is normalized again
                // below after the matrix is applied.
                nrm = normal(i0) * a + normal(i1) * b + normal(i2) * c;
            }
            // The rest as at a vertex, after the energy already drawn.
            const Vector3f q = s.scale.MultiplyPoint3(point);
            Vector3f n(0, 0, 0);
            if (hasNormals && found)
            {
                n = s.normalMatrix.MultiplyVector3(nrm);
                const float sq = SqrMagnitude(n);
                if (sq != 0.0f)
                    n = n / std::sqrt(sq);
            }
            const float u = r.GetFloat();
            p.position = m_PreviousEmitterPosition + s.velocity * ((1.0f - u) * s.dt);
            p.position += (m_EmitterPosition - m_PreviousEmitterPosition) * r.GetFloat();
            p.position += s.rotation.MultiplyVector3(q);
            p.velocity = s.velocity + n * RangedRandom(r, maxNormalVelocity, minNormalVelocity);
            p.velocity += s.rotation.MultiplyVector3(Scale3(rndVelocity, LegacyRandomPointInsideUnitSphere(r)));
            InitSpin(p, r);
            initDone(i);
        }
        return;
    }
    if (k == 0)
        return;
    for (size_t i = first; i < particles.size(); ++i)
    {
        atVertex(particles[i], uint32_t(r.RangeInt(0, int(k))));
        initDone(i);
    }
}

// ---- ParticleAnimator

ParticleAnimator::ParticleAnimator(MemLabelIdentifier label, ObjectCreationMode mode) : Quelt::Component(label, mode)
{
    // The default keys are white and fade in and out again over a particle's life.
    const uint8_t alphas[5] = {10, 180, 255, 180, 10};
    for (int i = 0; i < 5; ++i)
        colorAnimation[i] = ColorRGBA32(255, 255, 255, alphas[i]);
}

ParticleAnimator::~ParticleAnimator() {}

// State 0 never destroys. State 1 waits until the emitter has emitted and then stopped, and state
// 2 means the animator has already seen live particles. The caller must check separately that none
// are left.
bool ParticleAnimator::WillAutodestruct(const EmitterFrameInfo& info) const
{
    return autodestructState != 0 && Quelt::GameObject::IsWorldPlaying() &&
           (autodestructState == 2 || (info.everEmitted && !info.emitting));
}

void ParticleAnimator::GetColorAnimation(ColorRGBAf out[5]) const
{
    for (int i = 0; i < 5; ++i)
        out[i] = ColorRGBAf(colorAnimation[i].r / 255.0f, colorAnimation[i].g / 255.0f, colorAnimation[i].b / 255.0f,
                            colorAnimation[i].a / 255.0f);
}

void ParticleAnimator::SetColorAnimation(const ColorRGBAf in[5])
{
    for (int i = 0; i < 5; ++i)
        colorAnimation[i].SetFromColorRGBAf(in[i]);
}

void ParticleAnimator::UpdateAnimator(ParticleArray& particles, EmitterFrameInfo& info, float dt)
{
    if (particles.empty())
    {
        if (WillAutodestruct(info))
            if (Quelt::GameObject* go = GetGameObjectPtr())
                DestroyObjectDelayed(go, -100.0f);
        return;
    }
    // Particles exist now, so from here on an empty array means that they have died. This comes
    // before the stopSimulation test, so a paused animator still takes note of them.
    if (autodestructState == 1)
        autodestructState = 2;
    if (stopSimulation)
        return;
    // Bounds are rebuilt from the survivors each frame, since otherwise they could only grow.
    info.bounds = EmptyParticleBounds();
    AnimateParticles(particles, info, dt);
    // Gives the largest size a particle can reach by growth. Shrinking particles are largest at
    // birth. Size 2 growing by 0.5 over a life of 2 reaches 2 * 1.5 * 1.5 = 4.5.
    if (sizeGrow < 0.0f)
        info.maxParticleSize = info.maxEmitterParticleSize;
    else
        info.maxParticleSize = info.maxEmitterParticleSize * std::pow(1.0f + sizeGrow, info.maxEnergy);
}

void ParticleAnimator::AnimateParticles(ParticleArray& particles, EmitterFrameInfo& info, float dt)
{
    const Vector3f f = force * dt;
    const Vector3f rf = rndForce * dt;
    Vector3f axis;
    Transform* t = TransformOf(*this);
    // Both rotation axes are combined in the space the particles are stored in, so only the one
    // from the other space is transformed.
    if (info.worldSpace)
        axis = worldRotationAxis + (t != nullptr ? t->TransformDirection(localRotationAxis) : localRotationAxis);
    else
        axis = localRotationAxis + (t != nullptr ? t->InverseTransformDirection(worldRotationAxis) : worldRotationAxis);
    const Vector3f ax = axis * dt;
    // damping is the share of velocity kept per second, and the power makes it independent of
    // frame rate: 0.5 over two half-second steps is about 0.707 each, together 0.5. sizeGrow works
    // the same way.
    const float damp = std::pow(damping, dt);
    const float grow = std::pow(1.0f + sizeGrow, dt);
    uint32_t keys[5];
    // The keys are reversed because the lookup below uses remaining energy, which runs down to 0.
    // keys[4] is thus the colour at birth and keys[0] the one at death.
    for (int i = 0; i < 5; ++i)
        keys[i] = colorAnimation[4 - i].GetUInt32();

    Rand& r = gAnimatorRand;
    size_t i = 0;
    while (i < particles.size())
    {
        Particle& p = particles[i];
        p.energy -= dt;
        if (p.energy <= 0.0f)
        {
            // i stays put, since the last particle has just moved into this slot and still needs
            // its update.
            RemoveParticleAt(particles, i);
            continue;
        }
        if (doesAnimateColor)
        {
            float q = p.energy * 4.0f / p.startEnergy;
            // Stays just under 4 so that k is at most 3 and keys[k + 1] stays within the five
            // keys. This matters for new particles, whose energy can exceed startEnergy.
            q = std::min(q, 4.0f - 0.00001f);
            // A start energy of 0 or NaN gives NaN: show the first key.
            if (!(q >= 0.0f))
                q = 0.0f;
            const int k = int(q);
            // Turns the fraction between two keys into a weight from 0 to 255: q = 2.5 gives k = 2
            // and w = 128.
            const uint32_t w = uint32_t(int((q - float(k)) * 255.0f + 0.5f));
            p.color = ColorRGBA32(BlendPacked(keys[k], keys[k + 1], w));
        }
        p.velocity = p.velocity * damp + f;
        Vector3f random;
        // Drawn as z, y, x in separate statements, which fixes the order of the draws; as
        // constructor arguments their order would be unspecified.
        random.z = RangedRandom(r, rf.z, -rf.z);
        random.y = RangedRandom(r, rf.y, -rf.y);
        random.x = RangedRandom(r, rf.x, -rf.x);
        p.velocity += random;
        // Adding the cross product turns the velocity around the axis by a small step. Position
        // then uses this updated velocity, which the collider relies on to trace the step back.
        p.velocity += Cross(ax, p.velocity);
        p.position += p.velocity * dt;
        p.size *= grow;
        info.bounds.Encapsulate(p.position);
        p.rotation += p.angularVelocity * dt;
        ++i;
    }
}

// ---- WorldParticleCollider

WorldParticleCollider::WorldParticleCollider(MemLabelIdentifier label, ObjectCreationMode mode)
    : Quelt::Component(label, mode)
{
}

WorldParticleCollider::~WorldParticleCollider() {}

void WorldParticleCollider::Reset()
{
    Super::Reset();
    bounceFactor = 0.5f;
    collisionEnergyLoss = 0.0f;
    collidesWith = BitField(0xFFFFFFFFu);
    sendCollisionMessage = false;
    minKillVelocity = 0.0f;
}

// Runs after the animator with the same dt, rebuilds each particle's last step and casts a ray
// along it. The work is done in world space, and results for local particles are converted back.
// Without a raycast interface particles simply pass through.
void WorldParticleCollider::UpdateCollider(ParticleArray& particles, EmitterFrameInfo& info, float dt)
{
    IRaycast* raycast = GetRaycastInterface();
    if (raycast == nullptr)
        return;
    // Squared once so it can be compared with a squared speed, avoiding a square root per hit.
    const float kmin = minKillVelocity * minKillVelocity;
    Matrix4x4f w = Matrix4x4f::identity;
    const bool world = info.worldSpace;
    if (!world)
        if (Transform* t = TransformOf(*this))
            w = t->GetLocalToWorldMatrixNoScale();
    size_t i = 0;
    while (i < particles.size())
    {
        Particle& p = particles[i];
        const Vector3f velocity = world ? p.velocity : w.MultiplyVector3(p.velocity);
        const Vector3f position = world ? p.position : w.MultiplyPoint3(p.position);
        const Vector3f step = velocity * dt;
        const Vector3f start = position - step;
        const float length = Magnitude(step);
        // Skips particles that barely moved, whose step could not be normalized, and by the
        // negated test also NaN lengths.
        if (!(length >= 0.00001f))
        {
            ++i;
            continue;
        }
        RaycastHit hit = {};
        // The ray reaches half a particle size beyond the centre so that the edge touches first: a
        // step of 0.5 at size 0.2 tests 0.6.
        if (!raycast->Raycast(Ray{start, step / length}, length + p.size * 0.5f, collidesWith.m_Bits, 0, hit))
        {
            ++i;
            continue;
        }
        const Vector3f bounced = velocity * bounceFactor;
        // Mirrors the slowed velocity at the surface. Falling at (0, -4, 0) with bounceFactor 0.5
        // on a floor facing up gives (0, -2, 0), then (0, 2, 0).
        const Vector3f reflected = bounced - hit.m_Normal * (2.0f * Dot(hit.m_Normal, bounced));
        // Places the centre slightly more than half a size off the surface, 0.102 for size 0.2, so
        // the next ray does not begin in contact with it.
        const Vector3f lifted = hit.m_Point + hit.m_Normal * (p.size * 0.51f);
        if (world)
        {
            p.velocity = reflected;
            p.position = lifted;
        }
        else
        {
            p.velocity = w.InverseMultiplyVector3Affine(reflected);
            p.position = w.InverseMultiplyPoint3Affine(lifted);
        }
        if (sendCollisionMessage)
        {
            Quelt::GameObject* self = GetGameObjectPtr();
            Quelt::GameObject* other = raycast->GetHitGameObject(hit);
            // Each side is told about the other object. The hit may have no game object, in which
            // case this side still gets its message, with a null.
            MessageData toSelf;
            toSelf.SetData(other, ClassID(GameObject));
            SendMessageAny(kParticleCollisionEvent, toSelf);
            if (other != nullptr)
            {
                MessageData toOther;
                toOther.SetData(self, ClassID(GameObject));
                other->SendMessageAny(kParticleCollisionEvent, toOther);
            }
            // A handler may have destroyed what holds these particles.
            if (i >= particles.size())
                break;
        }
        // Fetched again by index because a message handler may have changed the array, leaving p
        // pointing at old storage.
        Particle& q = particles[i];
        q.energy -= collisionEnergyLoss;
        if (q.energy <= 0.0f || SqrMagnitude(q.velocity) < kmin)
        {
            // As in the animator, i is not advanced, so the particle moved into this slot is
            // tested next.
            RemoveParticleAt(particles, i);
            continue;
        }
        info.bounds.Encapsulate(q.position);
        ++i;
    }
}

// ---- module

namespace
{
void RegisterLegacyParticleClasses(ClassRegistrationContext&)
{
    RegisterParticlesLegacyClasses();
}

} // namespace

// Hooks the update into the player loop and also runs it when a level is loaded. The check
// prevents a second registration from updating twice per load.
void SetUpParticlesLegacyModule()
{
    gPlayerLoopCallbacks.ParticlesLegacyUpdate = &LegacyParticles::UpdateLegacyParticles;
    CallbackArray& loaded = GlobalCallbacks::Get().levelLoaded;
    if (!loaded.IsRegistered(&LegacyParticles::UpdateLegacyParticles))
        loaded.Register(&LegacyParticles::UpdateLegacyParticles);
}

namespace
{
void CleanUpModule() {}
} // namespace

void RegisterParticlesLegacyClasses()
{
    RegisterInitializeClassCallback(ClassID(ParticleAnimator), &ParticleAnimator::RegisterClass, nullptr, nullptr,
                                    nullptr);
    RegisterInitializeClassCallback(ClassID(EllipsoidParticleEmitter), &EllipsoidParticleEmitter::RegisterClass,
                                    nullptr, nullptr, nullptr);
    RegisterParticleRendererClass();
    RegisterInitializeClassCallback(ClassID(WorldParticleCollider), &WorldParticleCollider::RegisterClass, nullptr,
                                    nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(MeshParticleEmitter), &MeshParticleEmitter::RegisterClass, nullptr, nullptr,
                                    nullptr);
    // This class alone passes initialize and cleanup callbacks. They install and remove the
    // reseeding hook once, on behalf of both emitter subclasses.
    RegisterInitializeClassCallback(ClassID(ParticleEmitter), &ParticleEmitter::RegisterClass,
                                    &ParticleEmitter::InitializeClass, nullptr, &ParticleEmitter::CleanupClass);
}

// Only hands over callbacks. Class registration, script bindings and the loop hook take effect
// when the module manager calls them.
void RegisterModule_ParticlesLegacy()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.AddRegisterClassesCallback(&RegisterLegacyParticleClasses);
    manager.AddRegisterICallsCallback(&RegisterParticlesLegacyInternalCalls);
    manager.AddSetupCallback(&SetUpParticlesLegacyModule);
    manager.AddCleanupAllModulesCallback(&CleanUpModule);
}
