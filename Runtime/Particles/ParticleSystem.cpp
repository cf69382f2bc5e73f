/*
 * Runs one particle system: it reads and clamps settings, keeps the run flags that Play, Stop and
 * Pause change, and steps the particles. An update goes through PrepareUpdate, which fills m_State
 * for the step, then Update, which splits the time into steps that age, move and emit, then
 * CompleteUpdate, which spawns for sub-emitter events, releases what was prepared and passes
 * bounds to the renderer. m_Particles holds the live particles; m_Staging holds those a parent's
 * events emit during its step, until they are merged. Systems that qualify can be culled and later
 * rebuilt from emission batches instead of stepped particles.
 */
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Core/Math/Rotations.h"
#include "Runtime/Lighting/Wind/WindZone.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(ParticleSystem)

namespace
{
const char kPrewarmPrecisionMessage[] = "Precision issue while prewarming particle system - 'Duration' or 'Start "
                                        "Lifetime' is likely a too large value.";
// Longest step when the step is not fixed, in seconds; Update and EstimateEventCount divide a
// longer time into equal parts no longer than this.
constexpr float kMaxStepLength = 0.03f;
// Far past any playback rate a game runs at; a stored 1e30 would ask one
// frame for more steps than the float time can count.
constexpr float kMaxSimulationSpeed = 100.0f;
// The longest stored duration: time beyond it in one update is not simulated.
constexpr float kMaxAccumulatedTime = 100000.0f;
constexpr float kEmptyBounds = 3.4e19f;
// The deepest path of nested sub-emitters that LongestSubEmitterLifetime follows; it is also the
// size of the array that holds the path.
constexpr int kMaxSubEmitterChain = 64;
// No system holds more, whatever its stored limit says (a negative limit
// counts as none): a rate and limit from a damaged file must not allocate
// gigabytes.
constexpr int64_t kMaxParticlesPerSystem = 1000000;
// One update runs at most this many steps and emits at most this many
// particles, whatever the time asked of it (a playback speed or a fast-forward
// from a script); the rest of the time is dropped with a warning.
constexpr int kMaxStepsPerUpdate = 10000;
constexpr int64_t kMaxEmittedPerUpdate = kMaxParticlesPerSystem;
const char kStepBudgetMessage[] = "Particle system could not keep up: more than 10000 steps were asked of one "
                                  "update, and the rest of its time was skipped.";

// A limit of 500 stays 500 and 0 allows no particles, while -1 and 5000000 both give 1000000. The
// result is 64 bits wide so that callers can add counts to it without overflow.
int64_t ParticleLimit(int maxNumParticles)
{
    return maxNumParticles >= 0 ? std::min<int64_t>(maxNumParticles, kMaxParticlesPerSystem) : kMaxParticlesPerSystem;
}

Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

// A matrix that can not be inverted, such as one with a zero scale, gives the identity, so that
// callers go on with finite numbers.
Matrix4x4f AffineInverse(const Matrix4x4f& m)
{
    Matrix4x4f out;
    if (!Matrix4x4f::Invert_General3D(m, out))
        out.SetIdentity();
    return out;
}

float FixedDeltaTime()
{
    return ParticleSystemDriver::FixedDeltaTime();
}
} // namespace

void ParticleMainSettings::CheckConsistency()
{
    // NaN fails the comparison and takes the lower bound.
    if (!(lengthInSec >= 0.1f))
        lengthInSec = 0.1f;
    // The upper clamp relies on the check above it: std::min(NaN, x) returns NaN, so a NaN has to
    // be replaced first. The lower bound also keeps the divisions and fmod calls by lengthInSec
    // away from zero.
    lengthInSec = std::min(lengthInSec, 100000.0f);
    if (!(startDelay.scalar >= 0.0f))
        startDelay.SetScalar(0.0f);
    else
        startDelay.SetScalar(startDelay.scalar);
    if (!(speed >= 0.0f))
        speed = 0.0f;
    speed = std::min(speed, kMaxSimulationSpeed);
}

// Puts the events of one receiver next to each other in the buffer being written.
// SendCollisionMessages compares only with the last receiver it served, so without this order one
// receiver could get several messages.
void ParticleCollisionEventBuffers::SortEvents()
{
    dynamic_array<ParticleCollisionEvent>& b = buffers[writeIndex];
    std::sort(b.begin(), b.end(),
              [](const ParticleCollisionEvent& x, const ParticleCollisionEvent& y)
              { return x.receiverInstanceID < y.receiverInstanceID; });
}

ParticleSystem::ParticleSystem(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Particles(QUELT_NEW(ParticleArrays, kMemParticles)()), m_ShapeMeshUser(this)
{
    shape.SetMeshUserNode(&m_ShapeMeshUser);
}

ParticleSystem::~ParticleSystem()
{
    // The deletion thread may run this: only a system that never had its
    // main-thread clean-up still touches the manager and the mesh's users.
    if (activeIndex >= 0 || m_ShapeMeshUser.IsInList())
        LeaveManagerAndMesh();
    // The arrays are counted, and are deleted here only when Release reports that this was the
    // last use.
    if (m_Particles->Release())
        QUELT_DELETE(m_Particles, kMemParticles);
}

void ParticleSystem::MainThreadCleanup()
{
    LeaveManagerAndMesh();
    Super::MainThreadCleanup();
}

void ParticleSystem::LeaveManagerAndMesh()
{
    // Jobs in flight may run this system or hold it as a sub-emitter.
    SyncParticleSystemJobs();
    ParticleSystemDriver::RemoveFromActiveList(*this);
    m_ShapeMeshUser.RemoveFromList();
}

template <class TransferFunction> void ParticleSystem::Transfer(TransferFunction& transfer)
{
    // The swapped-order writer produces nothing for a particle system.
    if (transfer.IsWriting() && transfer.ConvertEndianess())
        return;
    // Taken before anything is read, so that AfterRead can tell whether the data changed the
    // scaling mode.
    const int previousScalingMode = m_Settings.scalingMode;
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Settings.lengthInSec, "lengthInSec");
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        // Version 1 stored the delay as a plain float and had no scaling mode. Such data gets mode
        // 2, and the field is not asked for further down.
        float delay = 0.0f;
        transfer.Transfer(delay, "startDelay");
        m_Settings.startDelay.SetScalar(delay);
        m_Settings.scalingMode = 2;
    }
    else
        transfer.Transfer(m_Settings.startDelay, "startDelay");
    transfer.Transfer(m_Settings.speed, "speed");
    transfer.Transfer(m_Settings.randomSeed, "randomSeed");
    transfer.Transfer(m_Settings.looping, "looping");
    transfer.Transfer(m_Settings.prewarm, "prewarm");
    transfer.Transfer(m_Settings.playOnAwake, "playOnAwake");
    transfer.Transfer(m_Settings.moveWithTransform, "moveWithTransform");
    if (!transfer.IsVersionSmallerOrEqual(1))
        transfer.Transfer(m_Settings.scalingMode, "scalingMode");
    m_Settings.CheckConsistency();

    // The order of these calls is the order of the stored stream, so a module that is moved here
    // moves in the data too.
    transfer.Transfer(initial, InitialModule::GetTypeString());
    transfer.Transfer(shape, ShapeModule::GetTypeString());
    transfer.Transfer(emission, EmissionModule::GetTypeString());
    transfer.Transfer(size, SizeModule::GetTypeString());
    transfer.Transfer(rotation, RotationModule::GetTypeString());
    transfer.Transfer(color, ColorModule::GetTypeString());
    transfer.Transfer(uv, UVModule::GetTypeString());
    transfer.Transfer(velocity, VelocityModule::GetTypeString());
    transfer.Transfer(inheritVelocity, InheritVelocityModule::GetTypeString());
    transfer.Transfer(force, ForceModule::GetTypeString());
    transfer.Transfer(externalForces, ExternalForcesModule::GetTypeString());
    transfer.Transfer(clampVelocity, ClampVelocityModule::GetTypeString());
    transfer.Transfer(sizeBySpeed, SizeBySpeedModule::GetTypeString());
    transfer.Transfer(rotationBySpeed, RotationBySpeedModule::GetTypeString());
    transfer.Transfer(colorBySpeed, ColorBySpeedModule::GetTypeString());
    transfer.Transfer(collision, CollisionModule::GetTypeString());
    transfer.Transfer(sub, SubModule::GetTypeString());
    if (transfer.IsReading())
        AfterRead(previousScalingMode);
}

void ParticleSystem::AfterRead(int previousScalingMode)
{
    // Old data's inherit velocity becomes the module at that constant.
    if (initial.legacyInheritVelocity > 0.0f && std::isfinite(initial.legacyInheritVelocity))
    {
        inheritVelocity.SetEnabled(true);
        inheritVelocity.m_Curve.SetState(kMMCScalar);
        inheritVelocity.m_Curve.SetScalar(initial.legacyInheritVelocity);
    }
    // Zeroed once the module has taken it over, so that the constant is not applied a second time.
    initial.legacyInheritVelocity = 0.0f;
    // A stored mode outside 0 to 2 becomes 1. This comes before the comparison below, which must
    // see the mode that will be used.
    if (m_Settings.scalingMode < 0 || m_Settings.scalingMode > 2)
        m_Settings.scalingMode = 1;
    // Reading alone does not make the system fit for culling: proceduralInvalid stays set until
    // AwakeFromLoad or a fresh Play clears it.
    m_Run.supportsProcedural = ComputeSupportsProcedural();
    m_Run.proceduralInvalid = true;
    if (m_Settings.scalingMode != previousScalingMode)
        m_Run.transformNoticePending = true;
}

void ParticleSystem::SettingsChanged()
{
    m_Settings.CheckConsistency();
    initial.CheckConsistency();
    emission.CheckConsistency();
    // CanBeCulled reads this stored answer, so it has to be worked out again after a change to the
    // modules.
    m_Run.supportsProcedural = ComputeSupportsProcedural();
}

// Tells whether a particle's state can be computed from its age alone, as SpawnEmitRecords does,
// instead of step by step. World-space simulation, emission by distance and the modules tested
// next rule it out outright. Rotation, velocity and force are accepted only while their curves
// pass IsValidCurves, and force also must not draw new random values each frame.
bool ParticleSystem::ComputeSupportsProcedural() const
{
    if (!m_Settings.moveWithTransform || emission.m_Type == EmissionModule::kEmissionTypeDistance)
        return false;
    if (externalForces.GetEnabled() || clampVelocity.GetEnabled() || rotationBySpeed.GetEnabled() ||
        collision.GetEnabled() || sub.GetEnabled())
        return false;
    if (rotation.GetEnabled())
    {
        if (!rotation.curve.IsValidCurves())
            return false;
        if (rotation.separateAxes && (!rotation.x.IsValidCurves() || !rotation.y.IsValidCurves()))
            return false;
    }
    if (velocity.GetEnabled() &&
        (!velocity.x.IsValidCurves() || !velocity.y.IsValidCurves() || !velocity.z.IsValidCurves()))
        return false;
    if (force.GetEnabled() &&
        (!force.x.IsValidCurves() || !force.y.IsValidCurves() || !force.z.IsValidCurves() || force.randomizePerFrame))
        return false;
    return true;
}

void ParticleSystem::ResetSeeds()
{
    initial.ResetSeed(m_Settings);
    emission.ResetSeed(m_Settings);
    shape.ResetSeed(m_Settings);
    collision.ResetSeed(m_Settings);
}

void ParticleSystem::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    ResetSeeds();
    Quelt::GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive() || int(mode) == 0)
        return;
    // The transform is set before Play, because a prewarm started there simulates at once.
    SetEmitterTransform();
    m_Run.maxScriptSize = 0.0f;
    m_Run.proceduralInvalid = false;
    if (Quelt::GameObject::IsWorldPlaying() && m_Settings.playOnAwake && int(mode) != 16)
        Play(true);
    // An active system joins the update list only when it has something to do: particles that are
    // already there, or a run that has started.
    if (m_Particles->array_size() > 0 || m_Run.playing)
        ParticleSystemDriver::AddToActiveList(*this);
}

void ParticleSystem::Deactivate(Quelt::DeactivateOperation operation)
{
    Super::Deactivate(operation);
    // Jobs in flight may still write the arrays that are cleared below.
    SyncParticleSystemJobs();
    m_Run.stopped = true;
    m_Run.stopEmitting = true;
    ClearParticles();
    m_Run.playing = false;
    ParticleSystemDriver::RemoveFromActiveList(*this);
}

// Chooses how much of the object's scale reaches the particles. Mode 0 takes the whole hierarchy's
// scale, mode 1 only the object's own local scale, and any other mode none. Without a game object
// or transform the emitter sits at the identity.
Matrix4x4f ParticleSystem::GetEmitterMatrix() const
{
    Quelt::GameObject* go = GetGameObjectPtr();
    Transform* t = go != nullptr ? go->QueryComponentTransform<Transform>() : nullptr;
    if (t == nullptr)
        return Identity();
    switch (m_Settings.scalingMode)
    {
    case 0:
        return t->GetLocalToWorldMatrix();
    case 1:
    {
        Matrix4x4f m = t->GetLocalToWorldMatrixNoScale();
        m.Scale(t->GetLocalScale());
        return m;
    }
    default:
        return t->GetLocalToWorldMatrixNoScale();
    }
}

void ParticleSystem::SetEmitterTransform()
{
    m_State.localToWorld = GetEmitterMatrix();
    // The inverse must follow each change of localToWorld; EmitFromEvent uses it to bring events
    // into local space.
    m_State.worldToLocal = AffineInverse(m_State.localToWorld);
    Quelt::GameObject* go = GetGameObjectPtr();
    Transform* t = go != nullptr ? go->QueryComponentTransform<Transform>() : nullptr;
    const Vector3f one(1.0f, 1.0f, 1.0f);
    m_Run.particleScale = one;
    m_Run.shapeScale = one;
    if (t == nullptr)
        return;
    // The scale goes to the particles or to the shape, not to both. In mode 2 the matrix has no
    // scale, so the world scale is handed to the shape alone: the emission area grows while
    // particleScale stays 1.
    if (m_Settings.scalingMode == 0)
        m_Run.particleScale = t->GetWorldScaleLossy();
    else if (m_Settings.scalingMode == 1)
        m_Run.particleScale = t->GetLocalScale();
    else
        m_Run.shapeScale = t->GetWorldScaleLossy();
}

// A new Rand from the stored seed gives the same delay on each call while seed and settings stay
// the same. Play, the restart in Update and a parent that schedules this system as a birth
// sub-emitter therefore agree on it.
float ParticleSystem::StartDelayAtPlay() const
{
    Rand r(m_Settings.randomSeed);
    return m_Settings.startDelay.Evaluate(0.0f, r.GetFloat());
}

// Empties all three places particles can come from. A staged particle left behind would join at
// the next merge, and a batch left behind would be spawned again by SpawnEmitRecords.
void ParticleSystem::ClearParticles()
{
    m_Particles->Resize(0);
    m_Staging.Resize(0);
    m_Run.emissionBatches.clear();
}

void ParticleSystem::StopAndClear()
{
    // UpdateBounds below reads the renderer's settings from this copy, so it is refreshed first.
    RefreshRendererView();
    m_Run.stopped = true;
    m_Run.stopEmitting = true;
    ClearParticles();
    ParticleSystemDriver::RemoveFromActiveList(*this);
    UpdateBounds();
    CompleteUpdate();
}

// ---- run state

void ParticleSystem::Play(bool allowPrewarm)
{
    // An inactive or detached system does not start; the run flags stay as they were.
    Quelt::GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    // A sub-emitter plays only to move the particles its parent's events give it. stopEmitting is
    // left alone here, so its own emission is not switched on, and a second Play changes nothing.
    if (m_Run.isSubEmitter)
    {
        if (m_Run.playing)
            return;
        m_Run.playing = true;
        m_Run.stopped = true;
    }
    else
    {
        m_Run.stopEmitting = false;
        m_Run.playing = true;
        m_Run.restartPending = true;
        // Only a stopped system starts from time 0. After Pause, or after Simulate, stopped is
        // false and the run goes on from where it was. A prewarmed system takes no start delay
        // here; if it loops and prewarming is allowed, it is simulated first. Simulate itself
        // calls Play(false), which ends the recursion.
        if (m_Run.stopped)
        {
            if (!m_Settings.prewarm)
                m_Run.startDelayLeft = StartDelayAtPlay();
            else if (allowPrewarm && m_Settings.looping)
                Simulate(0.0f, true);
            // Set again because Simulate leaves the system paused.
            m_Run.playing = true;
            m_Run.time = 0.0f;
            m_Run.loopCount = 0;
            m_Run.proceduralInvalid = false;
            m_Run.accumulatedTime = 0.0f;
            m_Run.emissionTiming = ParticleEmissionTiming();
        }
    }
    ParticleSystemDriver::AddToActiveList(*this);
}

// Emission ends but playing stays as it is, so live particles go on until they die. The next Play
// starts over, because stopped is set.
void ParticleSystem::Stop()
{
    m_Run.stopped = true;
    m_Run.stopEmitting = true;
}

void ParticleSystem::Pause()
{
    // Clearing stopped is what lets the next Play resume instead of restart. The particles are
    // kept.
    m_Run.playing = false;
    m_Run.stopped = false;
    ParticleSystemDriver::RemoveFromActiveList(*this);
}

void ParticleSystem::Clear(bool updateNow)
{
    RefreshRendererView();
    ClearParticles();
    // With emission off and no particles left nothing more can happen, so the system leaves the
    // update list. One that still emits stays on it and fills again.
    if (m_Run.stopEmitting)
    {
        m_Run.playing = false;
        ParticleSystemDriver::RemoveFromActiveList(*this);
    }
    if (updateNow)
    {
        UpdateBounds();
        CompleteUpdate();
    }
}

void ParticleSystem::Emit(int count)
{
    RefreshRendererView();
    if (count <= 0)
        return;
    Quelt::GameObject* go = GetGameObjectPtr();
    if (go != nullptr && go->IsActive())
    {
        // Playing makes the new particles move, while stopEmitting keeps the rate and bursts from
        // adding to the ones the caller asked for.
        m_Run.playing = true;
        m_Run.stopEmitting = true;
        ParticleSystemDriver::AddToActiveList(*this);
    }
    if (m_Particles->array_size() == 0)
        EnsureOptionalColumns(*m_Particles);
    // The emitter is moved to the transform's present place for this call only. The old values are
    // put back because the next PrepareUpdate takes previousPosition from localToWorld; otherwise
    // the movement up to this call would be missing from the emitter velocity.
    const Matrix4x4f savedL2W = m_State.localToWorld;
    const Matrix4x4f savedW2L = m_State.worldToLocal;
    const Vector3f savedShape = m_Run.shapeScale;
    const Vector3f savedParticle = m_Run.particleScale;
    SetEmitterTransform();
    if (shape.GetEnabled())
        shape.AcquireMeshData(m_State.worldToLocal);
    // With a step of 0 and no spaced particles, they are all born at this moment with age 0, at
    // the emitter's present place.
    EmitInterpolated(*m_Particles, m_Run.time, 0.0f, 0, count, 0.0f);
    shape.ReleaseMeshData();
    m_State.localToWorld = savedL2W;
    m_State.worldToLocal = savedW2L;
    m_Run.shapeScale = savedShape;
    m_Run.particleScale = savedParticle;
}

void ParticleSystem::EmitWithParameters(const ParticleSystemParticle& source, uint32_t flags, int count)
{
    if (count <= 0)
        return;
    // The copies are made in a buffer of count records: the count is capped
    // before anything is sized from it.
    const size_t n = size_t(std::min(count, kMaxScriptEmitCount));
    RefreshRendererView();
    // Particles given by a script can not be rebuilt from emission batches, so the system must not
    // be culled until a fresh start.
    m_Run.proceduralInvalid = true;
    Quelt::GameObject* go = GetGameObjectPtr();
    if (go != nullptr && go->IsActive())
    {
        m_Run.playing = true;
        m_Run.stopEmitting = true;
        ParticleSystemDriver::AddToActiveList(*this);
    }
    const Vector3f& w = source.angularVelocity;
    if (w.x != 0.0f || w.y != 0.0f || w.z != 0.0f)
    {
        // The live and the staging store get the same columns, because staged particles are later
        // appended to the live ones.
        m_Particles->EnableAngularVelocity();
        m_Staging.EnableAngularVelocity();
    }
    if (source.rotation.x != 0.0f || source.rotation.y != 0.0f || w.x != 0.0f || w.y != 0.0f)
    {
        m_Particles->Enable3DRotation();
        m_Staging.Enable3DRotation();
    }
    std::vector<ParticleSystemParticle> copies(n, source);
    // Particles that move with the transform are stored in its local space, where the emitter is
    // the identity; otherwise they are stored in world space.
    const Matrix4x4f emitter = m_Settings.moveWithTransform ? Identity() : m_State.localToWorld;
    initial.FillEmitParticles(copies.data(), n, flags, emitter, m_Particles->usesAxisOfRotation,
                              m_Particles->uses3DRotation);
    for (ParticleSystemParticle& r : copies)
    {
        r.lifetime = std::min(r.lifetime, r.startLifetime);
        // UpdateBounds knows the start size curve but not the sizes scripts pass in, so the
        // largest of them is kept for its margin.
        m_Run.maxScriptSize = std::max(m_Run.maxScriptSize, r.size);
    }
    const size_t first = m_Particles->array_size();
    // Written so that the unsigned subtraction can not wrap: with a limit of 100 and 120 live
    // particles the room is 0. With 90 live and n at 20, the first 10 copies are added.
    const size_t room = size_t(ParticleLimit(initial.maxNumParticles)) > first
                            ? size_t(ParticleLimit(initial.maxNumParticles)) - first
                            : 0;
    m_Particles->AddFromRecords(copies.data(), std::min(n, room), m_State.emitterVelocity);
    // The shape places the new particles only when the caller gave no position, and keeps its
    // hands off the axis when the caller gave that. In the same way, a velocity from the caller
    // switches off the start speed below.
    if (!(flags & kParticleEmitPosition) && shape.GetEnabled())
    {
        shape.AcquireMeshData(m_State.worldToLocal);
        shape.Emit(*m_Particles, emitter, m_Run.shapeScale, first, !(flags & kParticleEmitAxisOfRotation));
        shape.ReleaseMeshData();
    }
    ApplyStartSpeed(*m_Particles, first, m_State.emitterVelocity, m_Run.time, !(flags & kParticleEmitVelocity));
    // A system that is not playing gets no step that would refresh its bounds, so it is done here.
    if (!m_Run.playing)
        UpdateBounds();
}

void ParticleSystem::EmitParticle(const ParticleSystemParticle& source)
{
    RefreshRendererView();
    m_Run.proceduralInvalid = true;
    ParticleSystemParticle record = source;
    record.lifetime = std::min(record.lifetime, record.startLifetime);
    m_Run.maxScriptSize = std::max(m_Run.maxScriptSize, record.size);
    // Written as a negated comparison so that a NaN lifetime is turned away along with zero and
    // negative ones.
    if (!(record.lifetime > 0.0f))
        return;
    Quelt::GameObject* go = GetGameObjectPtr();
    if (go != nullptr && go->IsActive())
    {
        m_Run.playing = true;
        m_Run.stopEmitting = true;
        ParticleSystemDriver::AddToActiveList(*this);
    }
    const Vector3f& w = record.angularVelocity;
    if (w.x != 0.0f || w.y != 0.0f || w.z != 0.0f)
    {
        m_Particles->EnableAngularVelocity();
        m_Staging.EnableAngularVelocity();
    }
    if (record.rotation.x != 0.0f || record.rotation.y != 0.0f || w.x != 0.0f || w.y != 0.0f)
    {
        m_Particles->Enable3DRotation();
        m_Staging.Enable3DRotation();
    }
    m_Particles->AddFromRecords(&record, 1, m_State.emitterVelocity);
    if (!m_Run.playing)
        UpdateBounds();
}

void ParticleSystem::SetParticles(const ParticleSystemParticle* records, int count)
{
    RefreshRendererView();
    if (count < 0)
        count = 0;
    m_Run.proceduralInvalid = true;
    // Taken before the resize, to know below whether the old bounds were those of an empty system.
    const bool wasEmpty = m_Particles->array_size() == 0;
    for (ParticleArrays* p : {m_Particles, &m_Staging})
    {
        p->EnableAxisOfRotation();
        p->SetNumEmitAccumulators(2);
    }
    m_Particles->Resize(size_t(count));
    m_Particles->WriteRecords(records, size_t(count));
    size_t n = m_Particles->array_size();
    for (int i = 0; i < count; ++i)
        m_Run.maxScriptSize = std::max(m_Run.maxScriptSize, records[i].size);
    // The clamp to the start lifetime is done on the stored age: a record
    // with more left than its lifetime starts at age 0.
    for (size_t i = 0; i < n;)
    {
        if (m_Particles->agePercent[i] < 0.0f)
            m_Particles->agePercent[i] = 0.0f;
        // No lifetime left (age 100 %) counts as dead here.
        if (!(m_Particles->agePercent[i] < 100.0f))
            KillParticle(m_Settings, m_State, *m_Particles, i, n);
        else
            ++i;
    }
    m_Particles->Resize(n);
    if (!m_Run.playing || wasEmpty)
        UpdateBounds();
}

int ParticleSystem::GetParticles(ParticleSystemParticle* records, int capacity)
{
    // The records carry fields from optional columns, so these are made to exist before anything
    // is read from them.
    for (ParticleArrays* p : {m_Particles, &m_Staging})
    {
        p->EnableAxisOfRotation();
        p->SetNumEmitAccumulators(2);
    }
    // A negative capacity counts as 0, and the result is the number of records written.
    const int n = std::min(std::max(capacity, 0), int(m_Particles->array_size()));
    m_Particles->ReadRecords(records, size_t(n));
    return n;
}

// ---- the step

void ParticleSystem::EnsureOptionalColumns(ParticleArrays& particles)
{
    // Columns are added and none is taken away here, so running this again in each update does no
    // harm. Staging follows the main store because MergeStagedParticles copies column by column.
    for (ParticleArrays* p : {&particles, &m_Staging})
    {
        if (m_RendererView.renderMode == 4)
            p->EnableAxisOfRotation();
        if (initial.GetEnabled() && initial.rotation3D)
            p->Enable3DRotation();
        if (rotation.GetEnabled() || rotationBySpeed.GetEnabled())
        {
            if ((rotation.GetEnabled() && rotation.separateAxes) ||
                (rotationBySpeed.GetEnabled() && rotationBySpeed.separateAxes))
                p->Enable3DRotation();
            p->EnableAngularVelocity();
        }
        if (inheritVelocity.NeedsEmitterVelocity())
            p->EnableEmitterVelocity();
    }
}

// Moves what events emitted during a step to the end of the live particles. It runs before a step,
// after each step and at the end of the update, so staged particles are in place before the next
// pass over the store.
void ParticleSystem::MergeStagedParticles()
{
    const size_t n = m_Staging.array_size();
    if (n == 0)
        return;
    const size_t at = m_Particles->array_size();
    m_Particles->AppendFrom(m_Staging, at, m_Particles->usesAxisOfRotation, m_Particles->numEmitAccumulators > 0);
    m_Staging.Resize(0);
}

void ParticleSystem::PrepareUpdate(float dt, bool fixedStep)
{
    RefreshRendererView();
    // Has to be read before SetEmitterTransform replaces the matrix. Update divides the difference
    // by dt: 0.5 units moved in 0.02 s is a velocity of 25.
    m_Run.previousPosition = m_State.localToWorld.GetPosition();
    SetEmitterTransform();
    MergeStagedParticles();
    m_State.preparedThisFrame = preparedThisFrame;
    if (collision.GetEnabled())
        collision.GatherPlanes(m_State);
    if (shape.GetEnabled())
        shape.AcquireMeshData(m_State.worldToLocal);
    const int records = sub.GetEnabled() ? PrepareSubEmitters() : 0;
    m_Requests.clear();
    m_State.emitRequests = &m_Requests;
    // Room for requests is given only in a prepared frame with sub-emitters: the children times
    // the estimated events, at most 1024. Two children and 300 events reserve 600 entries; four
    // reserve 1024. In other updates the capacity stays 0.
    m_State.emitRequestCapacity = 0;
    if (preparedThisFrame && records > 0)
    {
        const int64_t estimate = int64_t(records) * int64_t(EstimateEventCount(dt, fixedStep));
        m_State.emitRequestCapacity = size_t(std::min<int64_t>(std::max<int64_t>(estimate, 0), 1024));
        m_Requests.reserve(m_State.emitRequestCapacity);
    }
    if (externalForces.GetEnabled())
    {
        // Filled here rather than in the job: the zones' transforms cache
        // their world matrices on first read (two systems' jobs would race
        // on that) and the scene clock is main-thread only.
        WindManager& winds = GetWindManager();
        ExternalForcesModule::PrepareWindZones(m_State, winds);
        ExternalForcesModule::FillWindZones(m_State, winds);
    }
}

int ParticleSystem::PrepareSubEmitters()
{
    ReleaseSubEmitters();
    // Death, collision and birth sub-emitters in slots 0-1, 2-3 and 4-5,
    // packed per kind.
    ParticleSystem* children[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    sub.GetSubEmitters(kParticleSubEmitterDeath, children);
    sub.GetSubEmitters(kParticleSubEmitterCollision, children + 2);
    const int births = sub.GetSubEmitters(kParticleSubEmitterBirth, children + 4);
    int found = 0;
    // A system listed as its own sub-emitter is dropped, as its events would feed the store being
    // stepped.
    for (ParticleSystem*& c : children)
    {
        if (c == this)
            c = nullptr;
        found += c != nullptr ? 1 : 0;
    }
    if (found == 0)
        return 0;
    // Sized once before addresses are taken: the entries below point at the emission and generator
    // inside these records, so the vector must not grow or shrink until ReleaseSubEmitters has
    // cleared the entries.
    m_SubRecords.resize(6);
    for (int i = 0; i < 6; ++i)
    {
        ParticleSystem* child = children[i];
        if (child == nullptr)
            continue;
        SubEmitterRecord& r = m_SubRecords[size_t(i)];
        // The step works on copies of the child's emission and generator, not on the child.
        // CompleteUpdate writes the generator back.
        r.emission = child->emission;
        r.generator = child->emission.generator;
        r.child = child;
        // From here on the child only takes events: its own emission is off, Play treats it as a
        // sub-emitter, and it can not be culled, since its particles do not come from its own
        // batches.
        child->m_Run.stopEmitting = true;
        child->m_Run.proceduralInvalid = true;
        child->m_Run.isSubEmitter = true;
    }
    // One entry per slot, so that a request's index is its slot.
    for (int i = 0; i < 6; ++i)
    {
        SubEmitterRecord& r = m_SubRecords[size_t(i)];
        const ParticleDeathSubEmitter entry{r.child != nullptr ? &r.emission : nullptr,
                                            r.child != nullptr ? &r.generator : nullptr,
                                            &ParticleSystem::EmitFromEventAtOnce, r.child};
        if (i < 2)
            m_State.deathSubEmitters.push_back(entry);
        else if (i < 4)
            m_State.collisionSubEmitters.push_back(entry);
        else if (i - 4 < births)
        {
            const ParticleMainSettings& c = r.child->m_Settings;
            const float duration = c.looping ? std::numeric_limits<float>::max() : c.lengthInSec;
            m_State.birthSubEmitters.push_back(ParticleBirthSubEmitter{entry, r.child->StartDelayAtPlay(), duration});
        }
    }
    // Each birth sub-emitter needs its own accumulator on every particle. The number is only
    // raised, so values already collected are not cut off.
    for (ParticleArrays* p : {m_Particles, &m_Staging})
        if (p->numEmitAccumulators < births)
            p->SetNumEmitAccumulators(births);
    return found;
}

// The lists in m_State point into m_SubRecords, so they are emptied before the records go.
void ParticleSystem::ReleaseSubEmitters()
{
    m_State.deathSubEmitters.clear();
    m_State.collisionSubEmitters.clear();
    m_State.birthSubEmitters.clear();
    m_SubRecords.clear();
}

// Entry point stored in the sub-emitter entries; child is the system PrepareSubEmitters put beside
// it. It emits into the child's staging store, so the child's live particles are not touched in
// the middle of the parent's step.
void ParticleSystem::EmitFromEventAtOnce(void* child, const ParticleEmitRequest& request)
{
    static_cast<ParticleSystem*>(child)->EmitFromEvent(request, true);
}

// Guesses how many events one update can raise by playing its steps without moving anything. Each
// round adds the live particles and the newly emitted ones, and no deaths are counted. The result
// only sizes the request list, so it need not be exact.
int ParticleSystem::EstimateEventCount(float dt, bool fixedStep)
{
    float step;
    if (fixedStep)
        step = FixedDeltaTime();
    else if (dt > kMaxStepLength)
        step = dt / std::ceil(dt / kMaxStepLength);
    else
        step = dt;
    step *= m_Settings.speed;
    // Paused, very slow or NaN steps give no estimate, and the loop below would hardly advance on
    // them.
    if (!(step >= 0.0001f))
        return 0;
    int64_t c = int64_t(m_Particles->array_size());
    float d = m_Run.time;
    float remaining = dt;
    int64_t sum = 0;
    // The loop is bounded by the frame: at most dt / step rounds.
    for (int rounds = 0; step <= remaining && rounds < 100000; ++rounds)
    {
        remaining -= step;
        const float t = d + step;
        float t1, length;
        if (m_Settings.looping)
        {
            t1 = std::fmod(t, m_Settings.lengthInSec);
            length = step;
        }
        else
        {
            t1 = std::min(t, m_Settings.lengthInSec);
            length = t1 - d;
        }
        int64_t m = 0;
        if (emission.GetEnabled())
        {
            ParticleEmissionTiming zero;
            m = emission
                    .CalculateEmission(zero, emission.generator, m_State.emitterVelocity, d, t1, length,
                                       m_Settings.lengthInSec)
                    .first;
        }
        sum += m + c;
        c += m;
        d = t1;
        // Stops long before the 64-bit sum could overflow; the result is cut to the range of int
        // anyway.
        if (sum > (int64_t(1) << 40))
            break;
    }
    return int(std::min<int64_t>(sum + c + 5, std::numeric_limits<int>::max()));
}

// Hands the requests collected during the step to their children, now straight into the live
// particles. It needs m_SubRecords, so it must run before ReleaseSubEmitters.
void ParticleSystem::ProcessSubEmitterEvents()
{
    for (const ParticleEmitRequest& r : m_Requests)
    {
        // Both values index arrays below, so a request out of range is skipped.
        if (r.kind < kParticleSubEmitterBirth || r.kind > kParticleSubEmitterDeath || r.subEmitterIndex < 0 ||
            r.subEmitterIndex > 1)
            continue;
        const int base[3] = {4, 2, 0}; // birth, collision, death slots
        // Undoes the slot layout of PrepareSubEmitters: a collision event with index 1 goes to
        // slot 1 + 2 = 3, a birth event with index 0 to slot 4.
        const size_t slot = size_t(r.subEmitterIndex + base[r.kind]);
        if (slot >= m_SubRecords.size() || m_SubRecords[slot].child == nullptr)
            continue;
        m_SubRecords[slot].child->EmitFromEvent(r, false);
    }
    m_Requests.clear();
}

// Spawns the particles of one event in this child system, turned to face the velocity of the
// parent's particle. The request is in world space and is brought into local space if this system
// moves with its transform.
void ParticleSystem::EmitFromEvent(const ParticleEmitRequest& request, bool intoStaging)
{
    if (request.numToEmit <= 0)
        return;
    Vector3f u = request.velocity;
    const float length = Magnitude(u);
    u = length > 1e-5f ? u / length : Vector3f(0.0f, 0.0f, 0.0f);
    const float uz = std::fabs(u.z);
    // Up is blended so that it is not parallel to the direction. For u = (0, 1, 0) it is the z
    // axis, for u = (0, 0, 1) the y axis; a fixed up of y would fail on the first.
    const Vector3f up = Vector3f(0.0f, 1.0f, 0.0f) * uz + Vector3f(0.0f, 0.0f, 1.0f) * (1.0f - uz);
    Quaternionf q;
    // An event with almost no velocity has no direction to face, and a failed look rotation gives
    // none either; both use the identity.
    if (length <= 1e-5f || !LookRotationToQuaternion(u, up, q))
        q = Quaternionf::identity();
    Matrix4x4f frame;
    frame.SetTR(request.position, q);
    Vector3f velocity = request.velocity;
    if (m_Settings.moveWithTransform)
    {
        frame = m_State.worldToLocal * frame;
        velocity = m_State.worldToLocal.MultiplyVector3(velocity);
    }
    // The emission time of the parent may lie past this system's duration, so a looping child
    // wraps it before its start curves are evaluated.
    float time = request.emissionTime;
    if (m_Settings.looping)
        time = std::fmod(time, m_Settings.lengthInSec);
    ParticleArrays& store = intoStaging ? m_Staging : *m_Particles;
    const size_t first = ReserveNewParticles(store, size_t(request.numToEmit));
    ParticleEmissionTiming timing;
    timing.interval = request.emissionInterval;
    timing.fraction = request.fractionCarried;
    SpawnParticles(store, timing, velocity, frame, first, request.timeStep, time, request.numToEmitFromRate, 0.0f);
    Quelt::GameObject* go = GetGameObjectPtr();
    // first is 0 when the store held nothing, which is when the child may not be in the update
    // list yet. It plays with its own emission off.
    if (first == 0 && store.array_size() > 0 && go != nullptr && go->IsActive())
    {
        m_Run.playing = true;
        m_Run.stopEmitting = true;
        ParticleSystemDriver::AddToActiveList(*this);
    }
    // The event happened earlier in the parent's update, so the new particles catch up in fixed
    // steps. An age of 0.05 with steps of 0.02 runs two and drops the last 0.01. The check on f
    // keeps the loop from running forever at a step of 0.
    const float f = FixedDeltaTime();
    if (f > 0.0001f)
        for (float age = request.age; age >= f; age -= f)
            UpdateParticles(store, first, f);
}

void ParticleSystem::Update(ParticleArrays& particles, float dt, bool fixedStep, bool emitRecordMode,
                            uint64_t raycastBudget)
{
    m_Run.raycastBudget = raycastBudget;
    m_State.raycastBudget = raycastBudget;
    // Worked out again here, so that the step uses an inverse that matches localToWorld.
    m_State.worldToLocal = AffineInverse(m_State.localToWorld);
    if (collision.GetEnabled() && collision.type == CollisionModule::kTypePlanes)
        CollisionModule::TransformPlanesToLocal(m_Settings, m_State);
    // The first update after Play takes the present position as the previous one. An object moved
    // while the system was idle then gives no sudden emitter velocity.
    if (m_Run.restartPending)
    {
        m_Run.previousPosition = m_State.localToWorld.GetPosition();
        m_Run.startDelayLeft = StartDelayAtPlay();
        m_Run.restartPending = false;
    }
    // Very short or paused updates keep the last velocity instead of dividing by almost nothing.
    // Local-space particles already move with the emitter, so for them it is zero.
    if (m_Run.playing && dt > 0.0001f)
        m_State.emitterVelocity = m_Settings.moveWithTransform
                                      ? Vector3f(0.0f, 0.0f, 0.0f)
                                      : (m_State.localToWorld.GetPosition() - m_Run.previousPosition) / dt;
    EnsureOptionalColumns(particles);

    const float scaledDt = dt * std::max(m_Settings.speed, 0.0f);
    float step;
    if (fixedStep)
        step = FixedDeltaTime();
    else if (scaledDt > kMaxStepLength)
        step = scaledDt / std::ceil(scaledDt / kMaxStepLength);
    else
        step = scaledDt;
    // Also catches NaN. StepSimulation counts down by the step and could not finish with a step of
    // 0.
    if (!(step >= 0.00001f))
        return;

    if (m_Run.playing)
    {
        // Bounded, so that every step taken off it counts: 1e30 less a step
        // of 10 s is 1e30.
        m_Run.accumulatedTime = std::min(m_Run.accumulatedTime + scaledDt, kMaxAccumulatedTime);
        // Emission by distance depends on how far the emitter moved in the whole update, so it is
        // done once here, ahead of the steps. Emission by time is done inside each step.
        if (emission.m_Type == EmissionModule::kEmissionTypeDistance && !m_Run.stopEmitting)
        {
            const float t0 = m_Run.time;
            float t1 = m_Run.time + m_Run.accumulatedTime;
            t1 = m_Settings.looping ? std::fmod(t1, m_Settings.lengthInSec) : std::min(t1, m_Settings.lengthInSec);
            std::pair<int, int> counts(0, 0);
            if (emission.GetEnabled())
                counts = emission.CalculateEmission(m_Run.emissionTiming, emission.generator, m_State.emitterVelocity,
                                                    t0, t1, scaledDt, m_Settings.lengthInSec);
            EmitInterpolated(particles, t1, scaledDt, counts.second, counts.first, 0.0f);
        }
        StepSimulation(particles, step, emitRecordMode);
        // In record mode the steps only gather and age batches; the particles are built once,
        // after the last step.
        if (emitRecordMode)
            SpawnEmitRecords(particles);
    }
    UpdateBounds();
}

void ParticleSystem::AdvanceTime(float h)
{
    m_Run.time += h;
    // Requests still waiting grow older with each step, so that EmitFromEvent knows how much time
    // their particles have to catch up.
    if (m_State.emitRequests != nullptr)
        for (ParticleEmitRequest& r : *m_State.emitRequests)
            r.age += h;
    if (m_Settings.looping)
    {
        // One subtraction is enough as long as h is no longer than the duration. loopCount keeps
        // the whole rounds, from which BecameVisible rebuilds the total time.
        if (m_Run.time > m_Settings.lengthInSec)
        {
            m_Run.loopCount += 1;
            m_Run.time -= m_Settings.lengthInSec;
        }
    }
    else
        m_Run.time = std::min(m_Run.time, m_Settings.lengthInSec);
}

void ParticleSystem::StepSimulation(ParticleArrays& particles, float step, bool emitRecordMode)
{
    // The delay is paid out of the accumulated time. With 0.5 s left and 0.3 s accumulated, 0.2 s
    // stay and no step runs; with 0.3 s more, the delay ends and 0.1 s is left to simulate.
    if (m_Run.startDelayLeft > 0.0f)
    {
        const float d = m_Run.startDelayLeft - m_Run.accumulatedTime;
        m_Run.accumulatedTime = std::max(-d, 0.0f);
        m_Run.startDelayLeft = std::max(d, 0.0f);
    }
    int steps = 0;
    int64_t emitted = 0;
    while (m_Run.accumulatedTime >= step)
    {
        if (++steps > kMaxStepsPerUpdate)
        {
            m_Run.accumulatedTime = 0.0f;
            if (!m_Run.stepBudgetWarned)
                WarningStringObject(kStepBudgetMessage, GetInstanceID());
            m_Run.stepBudgetWarned = true;
            break;
        }
        // A long backlog is taken in coarse steps, cut to the duration. With a duration of 10 s or
        // more, 2000 s take 100 steps of 10 s down to 1000, then 900 of 1 s down to 100, and the
        // usual step from there.
        float h = step;
        if (m_Run.accumulatedTime > 1000.0f)
            h = std::min(m_Settings.lengthInSec, 10.0f);
        else if (m_Run.accumulatedTime > 100.0f)
            h = std::min(m_Settings.lengthInSec, 1.0f);
        const float t0 = m_Run.time;
        AdvanceTime(h);
        const float t1 = m_Run.time;
        // How many whole steps are still to come after this one. SpawnParticles uses it to put
        // particles further back on the emitter's path: with 0.09 s left and steps of 0.03 it is
        // 2, then 1, then 0.
        const float spread = std::max(m_Run.accumulatedTime / h - 1.0f, 0.0f);
        // A system that does not loop stops emitting at its duration. playing stays set, so its
        // live particles are still updated.
        if (!m_Settings.looping && t1 >= m_Settings.lengthInSec)
        {
            m_Run.stopped = true;
            m_Run.stopEmitting = true;
        }
        // Live particles are moved before the step's new ones are added, because SpawnParticles
        // already carries those to the end of the step. Updating them here as well would count
        // that time twice.
        if (!emitRecordMode)
            UpdateParticles(particles, 0, h);
        else
            for (ParticleEmissionBatch& b : m_Run.emissionBatches)
                b.age += h;
        if (emission.m_Type == EmissionModule::kEmissionTypeTime && !m_Run.stopEmitting)
        {
            std::pair<int, int> counts(0, 0);
            if (emission.GetEnabled())
                counts = emission.CalculateEmission(m_Run.emissionTiming, emission.generator, m_State.emitterVelocity,
                                                    t0, t1, h, m_Settings.lengthInSec);
            // Cuts the emission to what is left of this update's allowance: after 999990
            // particles, a step that asks for 50 gets 10. The spaced ones are part of the total,
            // so they are cut to it too.
            counts.first = int(std::min<int64_t>(counts.first, kMaxEmittedPerUpdate - emitted));
            counts.second = std::min(counts.second, counts.first);
            emitted += counts.first;
            if (!emitRecordMode)
                EmitInterpolated(particles, t1, h, counts.second, counts.first, spread);
            else
                RecordEmit(t1, h, counts.second, counts.first);
        }
        // The part smaller than one step stays in accumulatedTime for the next update.
        m_Run.accumulatedTime -= h;
        if (m_Staging.array_size() > 0)
            MergeStagedParticles();
        // The external forces get m_State, which holds the bounds, so these are brought up to date
        // before another step reads them.
        if (!emitRecordMode && m_Run.accumulatedTime >= h && externalForces.GetEnabled())
            UpdateBounds();
    }
}

void ParticleSystem::UpdateParticles(ParticleArrays& particles, size_t first, float dt)
{
    // Modules change the velocities, then Integrate ages, kills and moves. The particle count is
    // read again afterwards, because Integrate may have removed some, and collisions see the moved
    // positions.
    UpdateModules(particles, first, particles.array_size(), dt);
    Integrate(particles, first, dt);
    if (sub.GetEnabled() && !m_State.birthSubEmitters.empty())
        EmitFromBirthSubEmitters(m_Settings, m_State, particles, first, particles.array_size(), dt);
    if (!collision.GetEnabled())
        return;
    if (collision.collide != nullptr)
    {
        particles.SetUsesCollisionEvents(collision.collisionMessages);
        collision.collide(*this, particles, first, dt);
        // Sorted after each pass, because the pass adds events to the same buffer.
        if (particles.GetUsesCollisionEvents())
            particles.collisionEvents.SortEvents();
    }
    else
        collision.Update(m_Settings, m_State, particles, first, dt);
}

// Runs the enabled modules over [first, end) on the same columns, so a later module sees what an
// earlier one wrote. Clamping comes after velocity, inherited velocity and the forces, and
// rotation by speed comes after clamping; another order gives other results.
void ParticleSystem::UpdateModules(ParticleArrays& particles, size_t first, size_t end, float dt)
{
    const bool rotating = rotation.GetEnabled() || rotationBySpeed.GetEnabled();
    initial.Update(m_Settings, m_State, particles, first, end, dt, rotating);
    if (rotation.GetEnabled())
        rotation.Update(m_Settings, m_State, particles, initial.randomizeRotationDirection, first, end);
    if (velocity.GetEnabled())
        velocity.Update(m_Settings, m_State, particles, first, end);
    if (inheritVelocity.GetEnabled())
        inheritVelocity.Update(m_Settings, m_State, particles, first, end);
    if (force.GetEnabled())
        force.Update(m_Settings, m_State, particles, first, end, dt);
    if (externalForces.GetEnabled())
        externalForces.Update(m_Settings, m_State, particles, first, end, dt);
    if (clampVelocity.GetEnabled())
        clampVelocity.Update(m_Settings, m_State, particles, first, end, dt);
    if (rotationBySpeed.GetEnabled())
        rotationBySpeed.Update(m_Settings, m_State, particles, initial.randomizeRotationDirection, first, end);
}

void ParticleSystem::Integrate(ParticleArrays& particles, size_t first, float dt)
{
    size_t n = particles.array_size();
    for (size_t i = first; i < n;)
    {
        // Age is a percentage of the lifetime: 0.02 s of a 2 s lifetime adds 0.02 * 100 * 0.5 = 1.
        // A particle at exactly 100 still lives here, while SetParticles counts it as dead.
        particles.agePercent[i] += dt * 100.0f * particles.invStartLifetime[i];
        if (particles.agePercent[i] > 100.0f)
            KillParticle(m_Settings, m_State, particles, i, n);
        else
            ++i;
    }
    // The dead are cut off before the move loops, which run up to the new n.
    particles.Resize(n);
    for (size_t i = first; i < n; ++i)
        particles.position[i] += (particles.velocity[i] + particles.animatedVelocity[i]) * dt;
    if (particles.usesAngularVelocity)
    {
        for (size_t i = first; i < n; ++i)
            particles.rotationZ[i] += dt * particles.angularVelocityZ[i];
        if (particles.uses3DRotation)
            for (size_t i = first; i < n; ++i)
            {
                particles.rotationX[i] += dt * particles.angularVelocityX[i];
                particles.rotationY[i] += dt * particles.angularVelocityY[i];
            }
    }
}

// Makes room for up to n new particles and returns the index of the first. With 90 live, a limit
// of 100 and n at 20, the size becomes 100 and the result 90. If the limit has dropped below the
// live count, the store shrinks to it and the result equals the size: nothing is new, and
// SpawnParticles returns at once.
size_t ParticleSystem::ReserveNewParticles(ParticleArrays& particles, size_t n)
{
    const size_t c = particles.array_size();
    const size_t total = std::min(c + n, size_t(ParticleLimit(initial.maxNumParticles)));
    particles.Reserve(RoundUpTo64(total));
    particles.Resize(total);
    return std::min(total, c);
}

void ParticleSystem::EmitInterpolated(ParticleArrays& particles, float time, float step, int spacedCount, int n,
                                      float spread)
{
    if (n <= 0)
        return;
    const size_t first = ReserveNewParticles(particles, size_t(n));
    const Matrix4x4f emitter = m_Settings.moveWithTransform ? Identity() : m_State.localToWorld;
    SpawnParticles(particles, m_Run.emissionTiming, m_State.emitterVelocity, emitter, first, step, time, spacedCount,
                   spread);
}

// Starts the particles from first onwards and brings each from its own moment of birth within the
// step to the end of it, so that a low frame rate does not bunch them up. The order counts: the
// shape sets up the particles before the start speed multiplies their velocity.
void ParticleSystem::SpawnParticles(ParticleArrays& particles, const ParticleEmissionTiming& timing,
                                    const Vector3f& emitterVelocity, const Matrix4x4f& emitter, size_t first,
                                    float step, float time, int spacedCount, float spread)
{
    if (first >= particles.array_size())
        return;
    initial.Start(m_Settings, m_State, particles, emitter, first, time);
    if (shape.GetEnabled())
        shape.Emit(particles, emitter, m_Run.shapeScale, first, true);
    ApplyStartSpeed(particles, first, emitterVelocity, time, true);
    size_t n = particles.array_size();
    for (size_t i = first; i < n;)
    {
        const size_t k = i - first;
        // h is the part of the step a particle has already lived. With an interval of 0.25 and a
        // fraction of 0.5, the first three get 0.125, 0.375 and 0.625. Those past spacedCount get
        // 0 and are born at the end of the step.
        float h = k < size_t(std::max(spacedCount, 0)) ? (float(k) + timing.fraction) * timing.interval : 0.0f;
        h = std::min(std::max(h, 0.0f), 1.0f);
        const float l = h * step;
        UpdateModules(particles, i, i + 1, l);
        // Moves the particle back to where the emitter was at its birth; spread adds the steps
        // still to come in this update.
        particles.position[i] -= emitterVelocity * ((h + spread) * step);
        particles.agePercent[i] += l * 100.0f * particles.invStartLifetime[i];
        // A lifetime shorter than the part of the step already lived ends the particle here. The
        // slot is visited again, as n has become smaller.
        if (particles.agePercent[i] > 100.0f)
        {
            KillParticle(m_Settings, m_State, particles, i, n);
            continue;
        }
        particles.position[i] += (particles.velocity[i] + particles.animatedVelocity[i]) * l;
        if (particles.usesAngularVelocity)
        {
            particles.rotationZ[i] += l * particles.angularVelocityZ[i];
            if (particles.uses3DRotation)
            {
                particles.rotationX[i] += l * particles.angularVelocityX[i];
                particles.rotationY[i] += l * particles.angularVelocityY[i];
            }
        }
        ++i;
    }
    particles.Resize(n);
}

void ParticleSystem::ApplyStartSpeed(ParticleArrays& particles, size_t first, const Vector3f& emitterVelocity,
                                     float time, bool applyStartSpeed)
{
    // Start curves run over the system's duration, so the emission time is scaled to a fraction of
    // it.
    const float T = time / m_Settings.lengthInSec;
    const size_t n = particles.array_size();
    if (applyStartSpeed)
        for (size_t i = first; i < n; ++i)
            particles.velocity[i] *=
                initial.startSpeed.Evaluate(T, GetParticleRandomFloat(particles.seed[i], kParticleRandomStartSpeed));
    inheritVelocity.ApplyAtBirth(m_Settings, particles, first, n, T, emitterVelocity);
}

// Notes an emission without making particles. The batch keeps what SpawnEmitRecords needs to place
// them later: the time, the carried fraction, and the interval turned from a part of the step into
// seconds.
void ParticleSystem::RecordEmit(float time, float step, int spacedCount, int n)
{
    int64_t pending = 0;
    for (const ParticleEmissionBatch& b : m_Run.emissionBatches)
        pending += b.count;
    // Particles already noted in batches count against the limit: with 95 pending, a limit of 100
    // and n at 20, the batch gets 5. At the limit no batch is added.
    const int64_t total = std::min<int64_t>(pending + n, ParticleLimit(initial.maxNumParticles));
    const int64_t m = total - pending;
    if (m <= 0)
        return;
    ParticleEmissionBatch b;
    b.emissionTime = time;
    b.age = 0.0f;
    b.offset = m_Run.emissionTiming.fraction;
    b.interval = step * m_Run.emissionTiming.interval;
    b.count = int(m);
    b.spacedCount = spacedCount;
    m_Run.emissionBatches.push_back(b);
}

void ParticleSystem::SpawnEmitRecords(ParticleArrays& particles)
{
    // The store is built anew from the batches on each call, so what it held before is dropped.
    particles.Resize(0);
    size_t total = 0;
    for (const ParticleEmissionBatch& b : m_Run.emissionBatches)
        total += size_t(std::max(b.count, 0));
    particles.Reserve(total);
    const Vector3f g = initial.GetGravity(m_Settings, m_State);
    for (size_t r = 0; r < m_Run.emissionBatches.size();)
    {
        const ParticleEmissionBatch& b = m_Run.emissionBatches[r];
        const size_t before = particles.array_size();
        initial.StartProcedural(m_Settings, m_State, particles, b);
        const size_t after = particles.array_size();
        if (shape.GetEnabled())
            shape.Emit(particles, m_Settings.moveWithTransform ? Identity() : m_State.localToWorld, m_Run.shapeScale,
                       before, true);
        const float T = b.emissionTime / m_Settings.lengthInSec;
        for (size_t q = before; q < after; ++q)
        {
            const size_t d = q - before;
            particles.velocity[q] *=
                initial.startSpeed.Evaluate(T, GetParticleRandomFloat(particles.seed[q], kParticleRandomStartSpeed));
            // The particle's age: with a batch age of 1, an offset of 0.5 and an interval of 0.01,
            // the third particle gets 2.5 * 0.01 + 1 = 1.025 s.
            const float E =
                (d < size_t(std::max(b.spacedCount, 0)) ? (float(d) + b.offset) * b.interval : 0.0f) + b.age;
            // Motion under constant gravity in closed form. The position uses the velocity from
            // before gravity, so it has to be changed before the velocity is.
            particles.position[q] += particles.velocity[q] * E + g * (0.5f * E * E);
            particles.velocity[q] += g * E;
        }
        // A batch that gave no particles is replaced by the last one and r stays, so that the
        // moved batch is handled next. b must not be used after this.
        if (after == before)
        {
            m_Run.emissionBatches[r] = m_Run.emissionBatches.back();
            m_Run.emissionBatches.pop_back();
            continue;
        }
        ++r;
    }
    if (rotation.GetEnabled())
        rotation.UpdateProcedural(m_State, particles, initial.randomizeRotationDirection);
    if (force.GetEnabled())
        force.UpdateProcedural(m_Settings, m_State, particles);
    if (velocity.GetEnabled())
        velocity.UpdateProcedural(m_Settings, m_State, particles);
}

void ParticleSystem::UpdateBounds()
{
    const size_t n = m_Particles->array_size();
    if (n == 0)
    {
        m_State.minBounds = m_State.maxBounds = Vector3f(kEmptyBounds, kEmptyBounds, kEmptyBounds);
        return;
    }
    Vector3f lo = m_Particles->position[0];
    Vector3f hi = lo;
    auto take = [&](const Vector3f& p)
    {
        lo = Vector3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = Vector3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    };
    for (size_t i = 1; i < n; ++i)
        take(m_Particles->position[i]);
    // The largest size any particle can start with, raised by the largest factor of each size
    // module. The bounds may be too wide but do not need each particle's own size.
    float startSize = initial.startSize.FindMinMax().second;
    if (size.GetEnabled())
        startSize *= std::max(size.MaxFactor(), 0.0f);
    if (sizeBySpeed.GetEnabled())
        startSize *= std::max(sizeBySpeed.MaxFactor(), 0.0f);
    // Stretched particles reach back to their tails.
    if (m_RendererView.renderMode == 1)
        for (size_t i = 0; i < n; ++i)
        {
            // The tail lies behind the particle along its velocity. At a speed of 4, with a
            // velocity scale of 0.5, a length scale of 2 and size 1, it reaches 4 * (0.5 + 2 / 4)
            // = 4 units back. Particles almost at rest are left out, since the division needs a
            // speed.
            const Vector3f v = m_Particles->velocity[i] + m_Particles->animatedVelocity[i];
            const float v2 = v.x * v.x + v.y * v.y + v.z * v.z;
            if (v2 > 0.00001f)
                take(m_Particles->position[i] -
                     v * (m_RendererView.velocityScale + m_RendererView.lengthScale * startSize / std::sqrt(v2)));
        }
    // A start size of 2 gives a margin of 1.42, unless a script passed in a particle larger than
    // that.
    float m = 0.71f * startSize;
    m = std::max(m, m_Run.maxScriptSize);
    if (m_RendererView.renderMode == 4 && m_RendererView.maxMeshExtent != 0.0f)
        m *= m_RendererView.maxMeshExtent;
    if (m_RendererView.present)
        m += m_RendererView.pivotReach;
    // An infinite or NaN size must not spoil the box; the particle positions alone then decide it.
    if (!std::isfinite(m))
        m = 0.0f;
    const Vector3f margin(m, m, m);
    m_State.minBounds = lo - margin;
    m_State.maxBounds = hi + margin;
}

// Copies what the step needs from the renderer, so that UpdateBounds and EnsureOptionalColumns do
// not have to look up components. Starting from a default view clears old values when the renderer
// is gone.
void ParticleSystem::RefreshRendererView()
{
    m_RendererView = ParticleRendererView();
    Quelt::GameObject* go = GetGameObjectPtr();
    const ParticleSystemRenderer* r = go != nullptr ? go->QueryComponent<ParticleSystemRenderer>() : nullptr;
    if (r == nullptr)
        return;
    const ParticleRenderSettings& s = r->GetSettings();
    m_RendererView.present = true;
    m_RendererView.renderMode = s.renderMode;
    m_RendererView.velocityScale = s.velocityScale;
    m_RendererView.lengthScale = s.lengthScale;
    m_RendererView.maxMeshExtent = r->GetMaxMeshExtent();
    m_RendererView.pivotReach = std::max({std::fabs(s.pivot.x), std::fabs(s.pivot.y), std::fabs(s.pivot.z)});
}

bool ParticleSystem::CanBeCulled() const
{
    // Stretched particles are drawn from their velocities, which a culled
    // system does not keep.
    Quelt::GameObject* go = GetGameObjectPtr();
    const ParticleSystemRenderer* r = go != nullptr ? go->QueryComponent<ParticleSystemRenderer>() : nullptr;
    if (r != nullptr && r->GetSettings().renderMode == kParticleRenderStretched)
        return false;
    return m_Run.supportsProcedural && !m_Run.proceduralInvalid;
}

namespace
{
// Grows out by the system's box, in the local space of its own transform
// when it simulates in world space; children without a renderer of their
// own join, each box as it is.
void AddSystemBounds(const ParticleSystem& system, MinMaxAABB& out, bool asRoot, bool& any, int depth)
{
    Quelt::GameObject* go = system.GetGameObjectPtr();
    if (go == nullptr || depth > 64)
        return;
    // A child with a renderer keeps its own bounds. Its children are not visited from here either.
    if (!asRoot && go->QueryComponent<ParticleSystemRenderer>() != nullptr)
        return;
    const ParticleSystemState& state = system.GetStepState();
    Transform* transform = go->QueryComponentTransform<Transform>();
    if (system.GetParticleCount() > 0 && state.minBounds.x <= state.maxBounds.x)
    {
        AABB box((state.minBounds + state.maxBounds) * 0.5f, (state.maxBounds - state.minBounds) * 0.5f);
        if (!system.GetSettings().moveWithTransform && transform != nullptr)
        {
            Matrix4x4f inverse;
            // Only position and rotation are undone; the scale stays in the box.
            inverse.SetTRInverse(transform->GetPosition(), transform->GetRotation());
            AABB local;
            TransformAABB(box, inverse, local);
            box = local;
        }
        if (!any)
            out = MinMaxAABB(box.GetMin(), box.GetMax());
        else
        {
            out.Encapsulate(box.GetMin());
            out.Encapsulate(box.GetMax());
        }
        any = true;
    }
    if (transform == nullptr)
        return;
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
        if (Quelt::GameObject* child = transform->GetChild(i).GetGameObjectPtr())
            if (const ParticleSystem* s = child->QueryComponent<ParticleSystem>())
                AddSystemBounds(*s, out, false, any, depth + 1);
}
} // namespace

// Returns false and leaves out as it was when no system on the way has particles.
bool ParticleSystem::CalculateRendererBounds(MinMaxAABB& out) const
{
    bool any = false;
    AddSystemBounds(*this, out, true, any, 0);
    return any;
}

void ParticleSystem::CompleteUpdate()
{
    // Comes first, because the requests find their children through m_SubRecords, which are
    // released further down.
    if (!m_Requests.empty())
        ProcessSubEmitterEvents();
    // The children's generators take the states this system's job left.
    for (SubEmitterRecord& r : m_SubRecords)
        if (r.child != nullptr)
            r.child->emission.generator = r.generator;
    ReleaseSubEmitters();
    m_Requests.clear();
    m_State.emitRequestCapacity = 0;
    ExternalForcesModule::ReleaseWindZones(m_State);
    CollisionModule::ReleasePlanes(m_State);
    shape.ReleaseMeshData();
    MergeStagedParticles();
    preparedThisFrame = false;
    m_State.preparedThisFrame = false;
    if (Quelt::GameObject* go = GetGameObjectPtr())
        if (ParticleSystemRenderer* renderer = go->QueryComponent<ParticleSystemRenderer>())
        {
            MinMaxAABB box;
            if (CalculateRendererBounds(box))
                renderer->SetLocalBounds(ToAABB(box));
            else
                renderer->SetLocalBounds(AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
        }
    if (m_Run.transformNoticePending)
    {
        // Cleared before the message goes out, so that an update started by a handler does not
        // send it again.
        m_Run.transformNoticePending = false;
        if (Quelt::GameObject* go = GetGameObjectPtr())
            if (Transform* t = go->QueryComponentTransform<Transform>())
                t->SendTransformChanged(8);
    }
}

// Rate times lifetime, plus the largest group of bursts that can be alive together. A lifetime of
// 5 s at 10 per second gives 50; bursts of up to 30 at 0 s and 1 s overlap and add 60, which makes
// 110.
int ParticleSystem::EstimateMaxParticleCount() const
{
    const float L = initial.startLifetime.FindMinMax().second;
    const float R = emission.rate.FindMinMax().second;
    const double baseValue = std::ceil(double(L) * double(R));
    // Clamped as a double before the conversion, since converting a value outside the range of
    // int64_t is undefined.
    int64_t base = std::isfinite(baseValue) ? int64_t(std::min(std::max(baseValue, 0.0), 1e9)) : 0;
    int64_t best = 0;
    const int bursts = emission.GetBurstCount();
    for (int i = 0; i < bursts; ++i)
    {
        int64_t s = emission.cntmax[i];
        // Stops at the first burst beyond the lifetime, so it relies on burst times in ascending
        // order.
        for (int j = i + 1; j < bursts && emission.time[j] <= emission.time[i] + L; ++j)
            s += emission.cntmax[j];
        best = std::max(best, s);
    }
    return int(std::min<int64_t>(base + best, std::numeric_limits<int>::max()));
}

// ---- simulate and prewarm

void ParticleSystem::UpdateForSimulate(float dt, bool emitRecordMode)
{
    // Runs a whole update at once in fixed steps. With preparedThisFrame off, no request capacity
    // is set aside.
    preparedThisFrame = false;
    PrepareUpdate(dt, true);
    Update(*m_Particles, dt, true, emitRecordMode, 0);
    CompleteUpdate();
}

void ParticleSystem::Simulate(float t, bool restart)
{
    RefreshRendererView();
    if (restart)
    {
        ResetSeeds();
        StopAndClear();
        // No prewarm here: Play(true) may be the caller and would call this again.
        Play(false);
        if (m_Run.startDelayLeft > 0.0f)
        {
            // The delay uses up part of t: a delay of 2 s with t at 5 leaves 3 s to simulate.
            const float old = m_Run.startDelayLeft;
            m_Run.startDelayLeft = std::max(old - t, 0.0f);
            t = std::max(t - old, 0.0f);
        }
        float s = 0.0f;
        if (CalculatePrewarmTime(s, t))
        {
            // Only the last s seconds are run, since older particles would be dead by now. A
            // system that can be culled takes the cheaper way through batches.
            UpdateForSimulate(s, CanBeCulled());
            // Leaves the system paused at the time asked for. stopped is false, so that a later
            // Play goes on from here.
            m_Run.playing = false;
            m_Run.stopped = false;
            ParticleSystemDriver::RemoveFromActiveList(*this);
        }
        else
            StopAndClear();
    }
    else
    {
        // Update steps only a playing system, so this is set for the call and taken back after it.
        m_Run.playing = true;
        UpdateForSimulate(t, false);
        m_Run.playing = false;
        m_Run.stopped = false;
        ParticleSystemDriver::RemoveFromActiveList(*this);
    }
    if (collision.collisionMessages)
    {
        m_Particles->collisionEvents.Flip();
        SendCollisionMessages();
    }
}

bool ParticleSystem::CalculatePrewarmTime(float& s, float t)
{
    const float f = FixedDeltaTime();
    const float L = initial.startLifetime.FindMinMax().second;
    const float D = m_Settings.lengthInSec;
    // By then a system that does not loop has stopped emitting and its last particle is dead, so
    // there is nothing to simulate.
    if (!m_Settings.looping && t > D + L)
        return false;
    // Sub-emitted particles can outlive their parents, so the time to simulate covers the longest
    // chain.
    const float S = sub.GetEnabled() ? LongestSubEmitterLifetime(L) : 0.0f;
    const float life = std::max(L, S);
    const float r = f > 0.0f ? std::fmod(t, f) : 0.0f;
    s = life + r;
    float start = t - life - r;
    if (!m_Settings.prewarm)
    {
        // Without prewarm nothing exists before time 0: with t at 2 and a life of 3 s, the run
        // starts at 0 and lasts 2 s instead of 3.
        start = std::max(start, 0.0f);
        if (t <= life + r)
            s = t;
    }
    const float sign = start >= 0.0f ? 1.0f : -1.0f;
    const float a = std::fabs(start);
    // A non-finite start would never reach 0 by adding the duration.
    if (!std::isfinite(start))
        start = 0.0f;
    else if (start < 0.0f)
        start += D * std::ceil(-start / D);
    while (start < 0.0f)
        start += D;
    const float end = a + start;
    m_Run.time = std::fmod(start, D);
    // volatile makes the sums round to float. Near 1048576 floats lie 0.125 apart, so adding 0.02
    // changes nothing and the loop below would never end. A fixed step of 0 is turned away here
    // too.
    volatile float startPlus = start + f;
    volatile float endPlus = end + f;
    if (!(startPlus > start) || !(endPlus > end))
    {
        DebugStringToFile(kPrewarmPrecisionMessage, 0, __FILE__, __LINE__, 1, GetInstanceID());
        return false;
    }
    ParticleEmissionTiming timing;
    // Replays the emission without particles, only to learn the fraction carried over at the end.
    for (float u = start; u + 0.0001f < end; u += f)
        if (emission.GetEnabled())
            emission.CalculateEmission(timing, emission.generator, m_State.emitterVelocity, std::fmod(u, D),
                                       std::fmod(u + f, D), f, D);
    float q = timing.fraction;
    if (sign < 0.0f)
        q = 1.0f - q;
    m_Run.emissionTiming.fraction = q + 0.0001f;
    return true;
}

float ParticleSystem::LongestSubEmitterLifetime(float base) const
{
    const ParticleSystem* chain[kMaxSubEmitterChain];
    chain[0] = this;
    return LongestSubEmitterLifetime(base, chain, 1);
}

// A system already on the chain is not followed again: a chain that leads
// back to one of its systems would never end.
float ParticleSystem::LongestSubEmitterLifetime(float base, const ParticleSystem** chain, int depth) const
{
    float result = 0.0f;
    for (const PPtr<ParticleSystem>& slot : sub.subEmitters)
    {
        const ParticleSystem* child = slot;
        if (child == nullptr || child == this)
            continue;
        // The depth check also guards the write to chain[depth] below.
        if (std::find(chain, chain + depth, child) != chain + depth || depth >= kMaxSubEmitterChain)
            continue;
        const float c = base + child->initial.startLifetime.FindMinMax().second;
        result = std::max(result, c);
        chain[depth] = child;
        if (child->sub.GetEnabled())
            result = std::max(result, child->LongestSubEmitterLifetime(c, chain, depth + 1));
    }
    return result;
}

// ---- nested systems

namespace
{
ParticleSystem* SystemOf(Transform* t)
{
    Quelt::GameObject* go = t != nullptr ? t->GetGameObjectPtr() : nullptr;
    return go != nullptr ? go->QueryComponent<ParticleSystem>() : nullptr;
}

// Climbs while each parent has a system. The first parent without one ends the climb, even if
// there are systems above it; SetPlayOnAwakeBelow stops at the same kind of gap on its way down.
ParticleSystem& TopmostSystem(ParticleSystem& start)
{
    ParticleSystem* top = &start;
    Quelt::GameObject* go = start.GetGameObjectPtr();
    Transform* t = go != nullptr ? go->QueryComponentTransform<Transform>() : nullptr;
    for (Transform* p = t != nullptr ? t->GetParent() : nullptr; p != nullptr; p = p->GetParent())
    {
        ParticleSystem* up = SystemOf(p);
        if (up == nullptr)
            break;
        top = up;
    }
    return *top;
}

void SetPlayOnAwakeBelow(ParticleSystem& system, bool value)
{
    system.GetSettings().playOnAwake = value;
    Quelt::GameObject* go = system.GetGameObjectPtr();
    Transform* t = go != nullptr ? go->QueryComponentTransform<Transform>() : nullptr;
    if (t == nullptr)
        return;
    for (int i = 0; i < t->GetChildrenCount(); ++i)
        if (ParticleSystem* child = SystemOf(&t->GetChild(i)))
            SetPlayOnAwakeBelow(*child, value);
}
} // namespace

// The flag is shared by a whole tree of nested systems, so setting it on one sets it on all those
// connected to it.
void ParticleSystem::SetPlayOnAwake(bool value)
{
    SetPlayOnAwakeBelow(TopmostSystem(*this), value);
}

void ParticleSystem::OnShapeMeshModified(Object* receiver, int, MessageData&)
{
    // A job of this frame may be reading the cache.
    SyncParticleSystemJobs();
    static_cast<ParticleSystem*>(receiver)->shape.BuildTriangleCache();
}

void ParticleSystem::OnShapeMeshDeleted(Object* receiver, int, MessageData&)
{
    SyncParticleSystemJobs();
    static_cast<ParticleSystem*>(receiver)->shape.ClearResolvedMesh();
}

void ParticleSystem::OnTransformChanged(Object* receiver, int, MessageData& data)
{
    const int mask = data.GetInt();
    if ((mask & 0x20) == 0 || (mask & 0x100) != 0)
        return;
    ParticleSystem& top = TopmostSystem(*static_cast<ParticleSystem*>(receiver));
    // The topmost system's value is written over the others, so that a changed hierarchy agrees
    // again.
    SetPlayOnAwakeBelow(top, top.m_Settings.playOnAwake);
}

// ---- culling

void ParticleSystem::Cull()
{
    if (!Quelt::GameObject::IsWorldPlaying())
        return;
    m_Run.culled = true;
    ClearParticles();
    ParticleSystemDriver::RemoveFromActiveList(*this);
    // The simulation stops here; BecameVisible makes up the time since this moment.
    m_Run.cullTime = ParticleSystemDriver::CurrentTime();
}

void ParticleSystem::BecameInvisible(bool rendererRegistered)
{
    if (rendererRegistered && !m_Run.culled && CanBeCulled())
        Cull();
}

void ParticleSystem::BecameVisible()
{
    if (!m_Run.culled)
        return;
    m_Run.culled = false;
    if (!m_Run.playing || !Quelt::GameObject::IsWorldPlaying())
        return;
    const float e = float(ParticleSystemDriver::CurrentTime() - m_Run.cullTime);
    // A system that does not loop and whose particles would all be gone by now is cleared instead
    // of simulated.
    if (!m_Settings.looping && m_Run.time + e > initial.startLifetime.scalar + m_Settings.lengthInSec)
    {
        StopAndClear();
        return;
    }
    // The total time since the start: two full loops of 5 s, a time of 1 s and 4 s out of sight
    // give 15. Simulate leaves the system paused, so Play then continues from there.
    Simulate(float(m_Run.loopCount) * m_Settings.lengthInSec + m_Run.time + e, true);
    Play(true);
}

// ---- collision events

void ParticleSystem::SendCollisionMessages()
{
    Quelt::GameObject* self = GetGameObjectPtr();
    if (self == nullptr)
        return;
    int last = -1;
    // Copied: a message handler may flip or free the buffers.
    dynamic_array<ParticleCollisionEvent> events(m_Particles->collisionEvents.ReadBuffer());
    for (const ParticleCollisionEvent& e : events)
    {
        // Events are sorted by receiver, so one comparison is enough to send each receiver a
        // single pair of messages, however many hits it took.
        if (e.receiverInstanceID == last)
            continue;
        Object* receiver = Object::IDToPointer(e.receiverInstanceID);
        Quelt::GameObject* g = nullptr;
        if (receiver != nullptr)
        {
            if (Quelt::Component* c = dynamic_cast<Quelt::Component*>(receiver))
                g = c->GetGameObjectPtr();
            else
                g = dynamic_cast<Quelt::GameObject*>(receiver);
        }
        if (g == nullptr)
            continue;
        // Both sides are told, and each message carries the other game object.
        MessageData toSelf;
        toSelf.SetData(g, ClassID(GameObject));
        self->SendMessageAny(kParticleCollisionEvent, toSelf);
        MessageData toOther;
        toOther.SetData(self, ClassID(GameObject));
        g->SendMessageAny(kParticleCollisionEvent, toOther);
        last = e.receiverInstanceID;
    }
}

int ParticleSystem::GetCollisionEvents(int gameObjectInstanceID, ParticleCollisionEventRecord* out, int max) const
{
    // Events sort by receiver, and several receivers may share a game
    // object: the whole buffer is scanned.
    int copied = 0;
    for (const ParticleCollisionEvent& e : m_Particles->collisionEvents.ReadBuffer())
    {
        if (copied >= max)
            break;
        // The receiver may have been destroyed since the event; the casts of a null pointer give
        // null, goID stays 0 and the event is skipped.
        Object* receiver = Object::IDToPointer(e.receiverInstanceID);
        int goID = 0;
        if (Quelt::Component* c = dynamic_cast<Quelt::Component*>(receiver))
            goID = c->GetGameObjectPtr() != nullptr ? c->GetGameObjectPtr()->GetInstanceID() : 0;
        else if (Quelt::GameObject* g = dynamic_cast<Quelt::GameObject*>(receiver))
            goID = g->GetInstanceID();
        if (goID == 0 || goID != gameObjectInstanceID)
            continue;
        ParticleCollisionEventRecord& r = out[copied++];
        r.intersection = e.intersection;
        r.normal = e.normal;
        r.velocity = e.velocity;
        r.colliderInstanceID = e.colliderInstanceID;
    }
    return copied;
}
