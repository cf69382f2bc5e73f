#pragma once
// ParticleSystem (class 198): one particle effect, its main settings, its
// seventeen modules, its particles and its run state. Run-state calls,
// transfers and completion run on the main thread after the particle jobs
// were joined (SyncParticleSystemJobs); Update runs as the system's job and
// touches only this system.

#include "Runtime/Objects/Component.h"
#include "Runtime/Particles/ClampVelocityModule.h"
#include "Runtime/Particles/CollisionModule.h"
#include "Runtime/Particles/ColorModule.h"
#include "Runtime/Particles/EmissionModule.h"
#include "Runtime/Particles/ForceModule.h"
#include "Runtime/Particles/InheritVelocityModule.h"
#include "Runtime/Particles/InitialModule.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Particles/RotationModule.h"
#include "Runtime/Particles/ShapeModule.h"
#include "Runtime/Particles/SizeModule.h"
#include "Runtime/Particles/SubModule.h"
#include "Runtime/Particles/UVModule.h"
#include "Runtime/Particles/VelocityModule.h"

#include <cstdint>
#include <vector>

class Transform;

// The run state of one system (beside the per-step data that the modules
// read).
struct ParticleSystemRunState
{
    float accumulatedTime = 0.0f;
    float startDelayLeft = 0.0f;
    bool playing = false;
    bool stopped = true;
    bool stopEmitting = false;
    bool isSubEmitter = false;
    bool supportsProcedural = true;
    bool proceduralInvalid = false;
    bool transformNoticePending = false;
    bool culled = false;
    bool restartPending = true;
    // The step budget's warning was logged for this system.
    bool stepBudgetWarned = false;
    double cullTime = 0.0;
    int loopCount = 0;
    Vector3f previousPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f shapeScale = Vector3f(1.0f, 1.0f, 1.0f);
    Vector3f particleScale = Vector3f(1.0f, 1.0f, 1.0f);
    float maxScriptSize = 0.0f;
    float time = 0.0f;
    uint64_t raycastBudget = 0;
    ParticleEmissionTiming emissionTiming;
    dynamic_array<ParticleEmissionBatch> emissionBatches;
};

class ParticleSystem : public Quelt::Component
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(ParticleSystem, Quelt::Component, ClassID(ParticleSystem), "ParticleSystem")
public:
    ParticleSystem(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ParticleSystem() override;
    void MainThreadCleanup() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(Quelt::DeactivateOperation operation) override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Run state (main thread, after the sync).
    void Play(bool allowPrewarm = true);
    void Stop();
    void Pause();
    void Clear(bool updateNow = true);
    void Emit(int count);
    void EmitParticle(const ParticleSystemParticle& record);
    // count copies of the record; each field whose flag is clear comes
    // from the initial module (and the shape module places and aims them).
    // At most kMaxScriptEmitCount particles per call.
    void EmitWithParameters(const ParticleSystemParticle& record, uint32_t flags, int count);
    static constexpr int kMaxScriptEmitCount = 1000000;
    void SetParticles(const ParticleSystemParticle* records, int count);
    int GetParticles(ParticleSystemParticle* records, int capacity);
    void Simulate(float t, bool restart);
    bool IsPlaying() const { return m_Run.playing; }
    bool IsStopped() const { return !m_Run.playing && m_Run.stopped; }
    bool IsPaused() const { return !m_Run.playing && !m_Run.stopped; }
    bool IsAlive() const { return m_Run.playing || !m_Run.stopped || m_Particles->array_size() > 0; }
    int GetParticleCount() const { return int(m_Particles->array_size()); }
    float GetTime() const { return m_Run.time; }
    void SetTime(float t) { m_Run.time = t; }

    // The step (Update runs as the job, the others on the main thread).
    void PrepareUpdate(float dt, bool fixedStep);
    void Update(ParticleArrays& particles, float dt, bool fixedStep, bool emitRecordMode, uint64_t raycastBudget);
    void CompleteUpdate();
    void UpdateForSimulate(float dt, bool emitRecordMode);
    void UpdateParticles(ParticleArrays& particles, size_t first, float dt);
    void UpdateBounds();
    // The bounds of this system and its child systems without a renderer of
    // their own, in the local space of this system's transform (position
    // and rotation); false when the system has no particles to bound.
    bool CalculateRendererBounds(MinMaxAABB& out) const;
    bool CalculatePrewarmTime(float& simulationTime, float t);
    float LongestSubEmitterLifetime(float base) const;
    bool CanBeCulled() const;
    // Culling while invisible: the renderer's two notices (the first only
    // acts for a renderer registered with the renderer scene).
    void Cull();
    void BecameInvisible(bool rendererRegistered);
    void BecameVisible();
    int EstimateMaxParticleCount() const;
    int EstimateEventCount(float dt, bool fixedStep);
    // A sub-emitter request handed to this (the sub) system.
    void EmitFromEvent(const ParticleEmitRequest& request, bool intoStaging);
    Matrix4x4f GetEmitterMatrix() const;

    // Collision events of the main store (main thread).
    void SendCollisionMessages();
    int GetCollisionEvents(int gameObjectInstanceID, ParticleCollisionEventRecord* out, int max) const;

    // Settings and modules, for the bindings and the tests; a caller that
    // changes them calls SettingsChanged.
    ParticleMainSettings& GetSettings() { return m_Settings; }
    const ParticleMainSettings& GetSettings() const { return m_Settings; }
    ParticleSystemRunState& GetRunState() { return m_Run; }
    const ParticleSystemState& GetStepState() const { return m_State; }
    ParticleArrays& GetParticles() { return *m_Particles; }
    void SettingsChanged();
    // Sets "playOnAwake" on the topmost system of this one's chain of
    // ancestors that carry systems, and on every nested system below it.
    void SetPlayOnAwake(bool value);
    static void OnTransformChanged(Object* receiver, int, MessageData& data);
    // The shape's source mesh changed or is going away.
    static void OnShapeMeshModified(Object* receiver, int, MessageData& data);
    static void OnShapeMeshDeleted(Object* receiver, int, MessageData& data);
    bool ComputeSupportsProcedural() const;

    InitialModule initial;
    ShapeModule shape;
    EmissionModule emission;
    SizeModule size;
    RotationModule rotation;
    ColorModule color;
    UVModule uv;
    VelocityModule velocity;
    InheritVelocityModule inheritVelocity;
    ForceModule force;
    ExternalForcesModule externalForces;
    ClampVelocityModule clampVelocity;
    SizeBySpeedModule sizeBySpeed;
    RotationBySpeedModule rotationBySpeed;
    ColorBySpeedModule colorBySpeed;
    CollisionModule collision;
    SubModule sub;

    // The frame driver's per-system fields.
    int activeIndex = -1;
    float jobDeltaTime = 1.0f;
    int lastCollisionQuality = 0;
    int collisionFrameInterval = 0;
    int collisionCountdown = 0;
    uint64_t jobRaycastBudget = 0;
    bool preparedThisFrame = false;

    // Seeds the generators from "randomSeed" (automatic when 0).
    void ResetSeeds();

private:
    // What the step reads of the renderer, taken on the main thread so that
    // the job never reads another object.
    struct ParticleRendererView
    {
        bool present = false;
        int renderMode = 0;
        float velocityScale = 0.0f;
        float lengthScale = 2.0f;
        float maxMeshExtent = 0.0f;
        float pivotReach = 0.0f;
    };
    void RefreshRendererView();
    void AfterRead(int previousScalingMode);
    void EnsureOptionalColumns(ParticleArrays& particles);
    void StepSimulation(ParticleArrays& particles, float step, bool emitRecordMode);
    void AdvanceTime(float h);
    void UpdateModules(ParticleArrays& particles, size_t first, size_t end, float dt);
    void Integrate(ParticleArrays& particles, size_t first, float dt);
    size_t ReserveNewParticles(ParticleArrays& particles, size_t n);
    void EmitInterpolated(ParticleArrays& particles, float time, float step, int spacedCount, int n, float spread);
    void SpawnParticles(ParticleArrays& particles, const ParticleEmissionTiming& timing,
                        const Vector3f& emitterVelocity, const Matrix4x4f& emitter, size_t first, float step,
                        float time, int spacedCount, float spread);
    void ApplyStartSpeed(ParticleArrays& particles, size_t first, const Vector3f& emitterVelocity, float time,
                         bool applyStartSpeed);
    void RecordEmit(float time, float step, int spacedCount, int n);
    void SpawnEmitRecords(ParticleArrays& particles);
    void MergeStagedParticles();
    void ClearParticles();
    void StopAndClear();
    float StartDelayAtPlay() const;
    float LongestSubEmitterLifetime(float base, const ParticleSystem** chain, int depth) const;
    void SetEmitterTransform();
    int PrepareSubEmitters();
    void ProcessSubEmitterEvents();
    void ReleaseSubEmitters();
    static void EmitFromEventAtOnce(void* child, const ParticleEmitRequest& request);

    // One death sub-emitter of this frame: the child's emission settings and
    // its own copy of the child's generator, written back at completion, so
    // that jobs of two systems sharing a child never draw from one state.
    struct SubEmitterRecord
    {
        EmissionModule emission;
        Rand generator;
        ParticleSystem* child = nullptr;
    };
    std::vector<SubEmitterRecord> m_SubRecords;
    dynamic_array<ParticleEmitRequest> m_Requests{kMemTempAlloc};

    ParticleArrays* m_Particles;
    ParticleArrays m_Staging;
    ParticleMainSettings m_Settings;
    ParticleSystemState m_State;
    ParticleSystemRunState m_Run;
    ParticleRendererView m_RendererView;
    // This system in the user list of its shape's source mesh.
    ListNode<Object> m_ShapeMeshUser;
    void LeaveManagerAndMesh();
};

// The frame driver (main thread).
void SyncParticleSystemJobs();

void RegisterParticleSystemClasses();
// The script calls the module registers, in order.
size_t GetParticleSystemInternalCallCount();
const char* GetParticleSystemInternalCallName(size_t i);
