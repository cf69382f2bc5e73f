// The particle module's frame driver: the list of systems to simulate, the
// update jobs in two groups and the join before anything reads particles.
// Main thread only; the jobs touch only their own system.

#include "Runtime/Particles/ParticleSystemManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ModuleManager.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModuleBindings.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/TimeManager.h"

#include <algorithm>

namespace
{
// State behind the driver functions, reached through gManager. The active list holds plain
// pointers and does not own the systems. Each listed system keeps its slot number in activeIndex,
// so the list and that field have to change together.
struct ParticleSystemManager
{
    dynamic_array<ParticleSystem*> active{kMemParticles};
    JobGroupID collisionGroup;
    JobGroupID mainGroup;
    // Zero means no fence is pending. One value is kept, so a newer fence replaces an older one
    // that was not waited on.
    uint32_t pendingFence = 0;
    // Raised in BeginUpdateAll and lowered in SyncParticleSystemJobs. While it is set, the listed
    // systems are still owed their CompleteUpdate call, even if the workers have already finished.
    bool jobsInFlight = false;
    dynamic_array<ParticleSystem*> lastOrder{kMemParticles};
};

// Null before CreateManager and after DestroyManager. GetActive, GetLastScheduleOrder and
// AssignRaycastBudgets use it unchecked, so they need a live manager.
ParticleSystemManager* gManager = nullptr;

// Lives outside the manager, so an override set before CreateManager or left over after
// DestroyManager still applies.
struct TimeOverride
{
    bool enabled = false;
    float frame = 0.0f;
    float fixed = 0.02f;
    double current = 0.0;
} gTimeOverride;

TimeManager* TimeManagerIfAny()
{
    return static_cast<TimeManager*>(GetManagerFromContext(ManagerContext::kTimeManager));
}

// Lets code that holds just the IParticleSystem interface join the particle jobs.
class ParticleSystemInterface : public IParticleSystem
{
public:
    void SyncJobs() override { SyncParticleSystemJobs(); }
};

// Job entry point; userData is the system itself. The delta time and raycast budget are read from
// fields on the system, so the main thread has to store both before the job is scheduled.
void UpdateJob(void* userData)
{
    ParticleSystem& system = *static_cast<ParticleSystem*>(userData);
    system.Update(system.GetParticles(), system.jobDeltaTime, false, false, system.jobRaycastBudget);
}

// Schedules one job per system and returns the group through handle. The handle stays at its
// default when the list is empty or the work ran inline, and Wait treats that as nothing to wait
// for. The caller's list is reordered in place.
void RunJobs(dynamic_array<ParticleSystem*>& systems, JobGroupID& handle, int priority)
{
    handle = JobGroupID();
    if (systems.empty())
        return;
    // Larger systems first, unless the list is long.
    if (systems.size() <= 64)
        std::stable_sort(systems.begin(), systems.end(),
                         [](ParticleSystem* a, ParticleSystem* b)
                         { return a->GetParticleCount() > b->GetParticleCount(); });
    // Appends rather than replaces, because BeginUpdateAll calls this twice per frame. It clears
    // the record once beforehand, so collision systems come first in it.
    for (ParticleSystem* s : systems)
        gManager->lastOrder.push_back(s);
    JobQueue* queue = GetJobQueue();
    if (queue == nullptr)
    {
        // Without a job queue the updates run here on the calling thread and are finished on
        // return.
        for (ParticleSystem* s : systems)
            UpdateJob(s);
        return;
    }
    dynamic_array<JobListEntry> list(kMemTempAlloc);
    list.reserve(systems.size());
    for (ParticleSystem* s : systems)
        list.push_back(JobListEntry{&UpdateJob, s});
    JobGroup* group = queue->CreateJobList(list.data(), unsigned(list.size()), JobGroupID());
    handle = queue->ScheduleGroup(group, priority);
}

// Resets the handle after waiting, which makes a repeated call harmless: the collision group is
// waited on in BeginUpdateAll and again in SyncParticleSystemJobs.
void Wait(JobGroupID& handle)
{
    if (handle.group != nullptr)
        if (JobQueue* queue = GetJobQueue())
            queue->WaitForJobGroup(handle, true);
    handle = JobGroupID();
}

// Expects a live manager; both callers check for it first. The fence is forgotten even when there
// is no graphics device to wait on, so it cannot be carried over to a device created later.
void WaitOnFence()
{
    if (gManager->pendingFence == 0)
        return;
    if (IsGfxDeviceCreated())
        GetGfxDevice().WaitOnCPUFence(gManager->pendingFence);
    gManager->pendingFence = 0;
}

} // namespace

// Decides how many rays each system's job may cast this frame. It has to run before the jobs are
// scheduled, since UpdateJob reads the result, and it uses the particle counts as they stand at
// that moment.
void ParticleSystemDriver::AssignRaycastBudgets(int64_t budget)
{
    dynamic_array<ParticleSystem*> candidates(kMemTempAlloc);
    for (ParticleSystem* s : gManager->active)
    {
        const CollisionModule& c = s->collision;
        if (c.quality != s->lastCollisionQuality)
        {
            s->lastCollisionQuality = c.quality;
            // Low quality casts on every fifth update: the countdown goes 4, 3, 2, 1, 0 and rays
            // are granted only at 0. A system just switched to low therefore waits four updates
            // first. Other qualities keep an interval of 0 and qualify each time.
            s->collisionFrameInterval = c.quality == CollisionModule::kQualityLow ? 4 : 0;
            s->collisionCountdown = s->collisionFrameInterval;
        }
        // Cleared up front so that a system which does not qualify this frame cannot reuse the
        // budget of an earlier one.
        s->jobRaycastBudget = 0;
        Quelt::GameObject* go = s->GetGameObjectPtr();
        if (c.GetEnabled() && c.type == CollisionModule::kTypeWorld && s->collisionCountdown == 0 && go != nullptr &&
            go->IsActive())
        {
            // Quality values below kQualityMedium get one ray per particle and do not draw on the
            // shared budget.
            if (c.quality < CollisionModule::kQualityMedium)
                s->jobRaycastBudget = uint64_t(s->GetParticleCount());
            else
                candidates.push_back(s);
        }
        // The countdown runs whether or not the system qualified, so it also advances while
        // collision is disabled.
        if (s->collisionCountdown > 0)
            --s->collisionCountdown;
        else
            s->collisionCountdown = s->collisionFrameInterval;
    }
    if (candidates.empty())
        return;
    // First pass: an equal share, capped by the particle count. With a budget of 100 and systems
    // of 10, 50 and 80 particles the share is 33, the grants are 10, 33 and 33, and 24 rays
    // remain.
    int64_t share = budget / int64_t(candidates.size());
    if (share < 0)
        share = 0;
    for (ParticleSystem* s : candidates)
    {
        const int64_t give = std::min<int64_t>(share, s->GetParticleCount());
        s->jobRaycastBudget = uint64_t(give);
        budget = std::max<int64_t>(budget - give, 0);
    }
    // Second pass: the remainder goes to systems still short of one ray per particle, in list
    // order. In the example the second system takes 17 and the third the last 7, ending at 10, 50
    // and 40. With fewer rays than candidates the share is 0 and this pass hands out everything.
    for (ParticleSystem* s : candidates)
    {
        const int64_t give = std::min<int64_t>(int64_t(s->GetParticleCount()) - int64_t(s->jobRaycastBudget), budget);
        if (give > 0)
        {
            s->jobRaycastBudget += uint64_t(give);
            budget -= give;
        }
    }
}

namespace
{
void CreateIParticleSystem()
{
    SetIParticleSystem(QUELT_NEW(ParticleSystemInterface, kMemParticles)());
}

void DestroyIParticleSystem()
{
    IParticleSystem* p = GetIParticleSystem();
    // The shared pointer is cleared before the delete, so GetIParticleSystem does not return a
    // destroyed object.
    SetIParticleSystem(nullptr);
    if (p != nullptr)
        QUELT_DELETE(p, kMemParticles);
}

// A single-mode scene load has been integrated: its systems advance once
// before the scene-was-loaded message.
void UpdateAfterSceneLoad()
{
    // With a delta time of 0 the first call does nothing, but the second still joins, sends
    // collision messages and drops finished systems.
    ParticleSystemDriver::BeginUpdateAll();
    ParticleSystemDriver::EndUpdateAll();
}

void RegisterClasses(ClassRegistrationContext&)
{
    RegisterParticleSystemClasses();
}

// Every call joins the particle jobs before it reads or changes a system.
ParticleSystem& Synced(ScriptingObjectPtr self)
{
    // The join comes first because even a plain getter could otherwise read a system while its job
    // is writing to it. The price is that a script call made during the frame waits for the
    // outstanding jobs.
    SyncParticleSystemJobs();
    return ScriptBindings::Self<ParticleSystem>(self);
}
void ParticleSystem_Internal_Play(ScriptingObjectPtr self)
{
    Synced(self).Play(true);
}
void ParticleSystem_Internal_Stop(ScriptingObjectPtr self)
{
    Synced(self).Stop();
}
void ParticleSystem_Internal_Pause(ScriptingObjectPtr self)
{
    Synced(self).Pause();
}
void ParticleSystem_Internal_Clear(ScriptingObjectPtr self)
{
    Synced(self).Clear(true);
}
void ParticleSystem_INTERNAL_CALL_Emit(ScriptingObjectPtr self, int count)
{
    Synced(self).Emit(count);
}
void ParticleSystem_Internal_Simulate(ScriptingObjectPtr self, float t, bool restart)
{
    Synced(self).Simulate(t, restart);
}
int ParticleSystem_Internal_GetParticles(ScriptingObjectPtr self, ScriptingArrayPtr particles)
{
    ParticleSystem& ps = Synced(self);
    if (particles == nullptr)
        return 0;
    const int64_t length = Scripting::GetArrayLength(particles);
    // Bounded by both the array length and the live count, so the copy cannot run past the managed
    // array. The elements are written as raw ParticleSystemParticle records, so the managed struct
    // must have the same layout.
    const int capacity = int(std::min<int64_t>(length, ps.GetParticleCount()));
    if (capacity <= 0)
        return 0;
    return ps.GetParticles(static_cast<ParticleSystemParticle*>(
                               Scripting::GetArrayElementPtr(particles, 0, sizeof(ParticleSystemParticle))),
                           capacity);
}
void ParticleSystem_Internal_SetParticles(ScriptingObjectPtr self, ScriptingArrayPtr particles, int size)
{
    ParticleSystem& ps = Synced(self);
    const int64_t length = particles != nullptr ? Scripting::GetArrayLength(particles) : 0;
    // A negative or too large size means the whole array: -1 with 10 elements becomes 10. A null
    // array has length 0, which leads to a null record pointer and a size of 0.
    if (size < 0 || size > length)
        size = int(length);
    const ParticleSystemParticle* records =
        size > 0 ? static_cast<const ParticleSystemParticle*>(
                       Scripting::GetArrayElementPtr(particles, 0, sizeof(ParticleSystemParticle)))
                 : nullptr;
    ps.SetParticles(records, size);
}
bool ParticleSystem_get_isPlaying(ScriptingObjectPtr self)
{
    return Synced(self).IsPlaying();
}
bool ParticleSystem_get_isStopped(ScriptingObjectPtr self)
{
    return Synced(self).IsStopped();
}
bool ParticleSystem_get_isPaused(ScriptingObjectPtr self)
{
    return Synced(self).IsPaused();
}
int ParticleSystem_get_particleCount(ScriptingObjectPtr self)
{
    return Synced(self).GetParticleCount();
}
float ParticleSystem_get_time(ScriptingObjectPtr self)
{
    return Synced(self).GetTime();
}
void ParticleSystem_set_time(ScriptingObjectPtr self, float t)
{
    Synced(self).SetTime(t);
}

// The registered name is built from the function name, so renaming a function also changes the
// name scripts bind to. The cast drops the signature, and the compiler cannot check it against the
// managed declaration.
#define PARTICLE_CALL(name)                                                                                            \
    {                                                                                                                  \
        "QueltEngine.ParticleSystem::" #name, reinterpret_cast<const void*>(&ParticleSystem_##name)                    \
    }
const Scripting::InternalCallBinding kParticleSystemInternalCalls[] = {
    PARTICLE_CALL(Internal_Play),
    PARTICLE_CALL(Internal_Stop),
    PARTICLE_CALL(Internal_Pause),
    PARTICLE_CALL(Internal_Clear),
    PARTICLE_CALL(INTERNAL_CALL_Emit),
    PARTICLE_CALL(Internal_Simulate),
    PARTICLE_CALL(Internal_GetParticles),
    PARTICLE_CALL(Internal_SetParticles),
    PARTICLE_CALL(get_isPlaying),
    PARTICLE_CALL(get_isStopped),
    PARTICLE_CALL(get_isPaused),
    PARTICLE_CALL(get_particleCount),
    PARTICLE_CALL(get_time),
    PARTICLE_CALL(set_time),
};
#undef PARTICLE_CALL

void RegisterInternalCalls()
{
    Scripting::RegisterInternalCalls(kParticleSystemInternalCalls);
    RegisterParticleSystemRendererInternalCalls();
    RegisterParticleSystemModuleInternalCalls();
}
} // namespace

// Counts the ParticleSystem table only; the renderer and module calls are registered separately.
// Valid indices for the name lookup run from 0 to this count minus 1.
size_t GetParticleSystemInternalCallCount()
{
    return sizeof(kParticleSystemInternalCalls) / sizeof(kParticleSystemInternalCalls[0]);
}
const char* GetParticleSystemInternalCallName(size_t i)
{
    return kParticleSystemInternalCalls[i].name;
}

// The join point for everything that touches particles outside the jobs. Repeated calls are cheap:
// the flag guards the completion step, and the handles and the fence are reset once waited on.
void SyncParticleSystemJobs()
{
    if (gManager == nullptr)
        return;
    // Scheduled jobs always complete, also in a frame whose delta time is
    // 0: leaving the flag set would lose the completion of those systems.
    if (gManager->jobsInFlight)
    {
        // Both groups must be finished before the first CompleteUpdate, which works on systems the
        // jobs may still be changing.
        Wait(gManager->mainGroup);
        Wait(gManager->collisionGroup);
        for (size_t i = 0; i < gManager->active.size(); ++i)
            gManager->active[i]->CompleteUpdate();
        gManager->jobsInFlight = false;
    }
    WaitOnFence();
}

namespace ParticleSystemDriver
{
// First half of the frame: drops inactive systems, prepares the rest, hands out rays and starts
// the jobs. A delta time of 0 starts nothing and leaves the previous schedule order in place.
void BeginUpdateAll()
{
    if (gManager == nullptr)
        return;
    const float dt = FrameDeltaTime();
    if (dt == 0.0f)
        return;
    WaitOnFence();
    dynamic_array<ParticleSystem*>& active = gManager->active;
    for (size_t i = 0; i < active.size();)
    {
        ParticleSystem* s = active[i];
        Quelt::GameObject* go = s->GetGameObjectPtr();
        if (go == nullptr || !go->IsActive())
        {
            // Removal moves the last system into slot i, so i is not advanced. Removing A from A,
            // B, C leaves C, B, and C is looked at next.
            RemoveFromActiveList(*s);
            continue;
        }
        s->preparedThisFrame = true;
        s->PrepareUpdate(dt, false);
        ++i;
    }
    gManager->jobsInFlight = true;
    const QualitySettings* quality = GetQualitySettingsPtr();
    // Without quality settings the shared budget is 0, so only systems that bypass it get rays.
    AssignRaycastBudgets(quality != nullptr ? quality->GetCurrentLevel().particleRaycastBudget : 0);
    dynamic_array<ParticleSystem*> collisionList(kMemTempAlloc), mainList(kMemTempAlloc);
    for (ParticleSystem* s : active)
    {
        s->jobDeltaTime = dt;
        (s->collision.GetEnabled() ? collisionList : mainList).push_back(s);
    }
    gManager->lastOrder.clear();
    RunJobs(collisionList, gManager->collisionGroup, kHighJobPriority);
    RunJobs(mainList, gManager->mainGroup, kNormalJobPriority);
    // Systems with collision enabled are finished when this function returns. The main group may
    // keep running until SyncParticleSystemJobs.
    Wait(gManager->collisionGroup);
}

// Second half of the frame. It joins the jobs, then sends collision messages, and only then
// retires finished systems, so particle counts and run states are judged after the message
// handlers have run.
void EndUpdateAll()
{
    if (gManager == nullptr)
        return;
    SyncParticleSystemJobs();
    dynamic_array<ParticleSystem*>& active = gManager->active;
    for (size_t i = 0; i < active.size(); ++i)
    {
        ParticleSystem* s = active[i];
        Quelt::GameObject* go = s->GetGameObjectPtr();
        if (s->collision.collisionMessages && go != nullptr && go->IsActive())
        {
            s->GetParticles().collisionEvents.Flip();
            s->SendCollisionMessages();
        }
    }
    for (size_t i = 0; i < active.size();)
    {
        ParticleSystem* s = active[i];
        ParticleSystemRunState& run = s->GetRunState();
        // An empty system is retired only once it has stopped emitting; one that is merely between
        // bursts stays listed.
        if (s->GetParticleCount() == 0 && run.playing && run.stopEmitting)
        {
            run.playing = false;
            RemoveFromActiveList(*s);
            continue;
        }
        ++i;
    }
}

// Does nothing for a system already listed, which activeIndex shows by being 0 or more.
void AddToActiveList(ParticleSystem& system)
{
    if (gManager == nullptr || system.activeIndex >= 0)
        return;
    system.activeIndex = int(gManager->active.size());
    gManager->active.push_back(&system);
    // Reserves storage ahead of simulation, capped at 50000. An estimate of 80000 with a maximum
    // of 1000 reserves 1000; a negative maximum is ignored, and a result of 0 reserves nothing.
    const int estimate = std::min(system.EstimateMaxParticleCount(), 50000);
    int reserve = estimate;
    if (system.initial.maxNumParticles >= 0)
        reserve = std::min(reserve, system.initial.maxNumParticles);
    if (reserve > 0)
        system.GetParticles().Reserve(size_t(reserve));
}

// Constant-time removal: the last entry fills the gap and takes over its index. List order is
// therefore not stable, and a loop that removes while walking forward must revisit the same slot.
void RemoveFromActiveList(ParticleSystem& system)
{
    if (gManager == nullptr || system.activeIndex < 0)
        return;
    const int index = system.activeIndex;
    system.activeIndex = -1;
    ParticleSystem* last = gManager->active.back();
    gManager->active.pop_back();
    if (last != &system)
    {
        gManager->active[size_t(index)] = last;
        last->activeIndex = index;
    }
}

// Falls back to 0 without a time manager, which makes BeginUpdateAll skip the frame.
float FrameDeltaTime()
{
    if (gTimeOverride.enabled)
        return gTimeOverride.frame;
    TimeManager* t = TimeManagerIfAny();
    return t != nullptr ? t->GetDeltaTime() : 0.0f;
}

float FixedDeltaTime()
{
    if (gTimeOverride.enabled)
        return gTimeOverride.fixed;
    TimeManager* t = TimeManagerIfAny();
    return t != nullptr ? t->GetFixedDeltaTime() : 0.02f;
}

double CurrentTime()
{
    if (gTimeOverride.enabled)
        return gTimeOverride.current;
    TimeManager* t = TimeManagerIfAny();
    return t != nullptr ? t->GetCurTime() : 0.0;
}

// The values are stored even when enabled is false, but are not used until the override is
// switched on.
void SetTimeOverride(bool enabled, float frameDeltaTime, float fixedDeltaTime, double currentTime)
{
    gTimeOverride.current = currentTime;
    gTimeOverride.enabled = enabled;
    gTimeOverride.frame = frameDeltaTime;
    gTimeOverride.fixed = fixedDeltaTime;
}

int GetActiveCount()
{
    return gManager != nullptr ? int(gManager->active.size()) : 0;
}

// The index is not checked; it must be at least 0 and below GetActiveCount.
ParticleSystem* GetActive(int index)
{
    return gManager->active[size_t(index)];
}

bool JobsInFlight()
{
    return gManager != nullptr && gManager->jobsInFlight;
}

void SetPendingFence(uint32_t fence)
{
    if (gManager != nullptr)
        gManager->pendingFence = fence;
}

uint32_t GetPendingFence()
{
    return gManager != nullptr ? gManager->pendingFence : 0;
}

const dynamic_array<ParticleSystem*>& GetLastScheduleOrder()
{
    return gManager->lastOrder;
}

void CreateManager()
{
    if (gManager != nullptr)
        return;
    gManager = QUELT_NEW(ParticleSystemManager, kMemParticles)();
    gManager->active.reserve(32);
    gPlayerLoopCallbacks.ParticleSystemUpdate = &BeginUpdateAll;
    gPlayerLoopCallbacks.ParticleSystemEndUpdate = &EndUpdateAll;
    CallbackArray& loaded = GlobalCallbacks::Get().levelLoaded;
    // Guards against a second registration, which would advance the systems twice after a scene
    // load.
    if (!loaded.IsRegistered(&UpdateAfterSceneLoad))
        loaded.Register(&UpdateAfterSceneLoad);
}

void DestroyManager()
{
    if (gManager == nullptr)
        return;
    // Joins while the list and group handles still exist, because running jobs hold pointers to
    // the systems.
    SyncParticleSystemJobs();
    // The systems outlive the manager. With a stale index, AddToActiveList would take them for
    // listed and refuse them under a manager created later.
    for (ParticleSystem* s : gManager->active)
        s->activeIndex = -1;
    // Cleared only if the slot still holds this driver's function, so a callback installed by
    // other code is kept.
    if (gPlayerLoopCallbacks.ParticleSystemUpdate == &BeginUpdateAll)
        gPlayerLoopCallbacks.ParticleSystemUpdate = nullptr;
    if (gPlayerLoopCallbacks.ParticleSystemEndUpdate == &EndUpdateAll)
        gPlayerLoopCallbacks.ParticleSystemEndUpdate = nullptr;
    GlobalCallbacks::Get().levelLoaded.Unregister(&UpdateAfterSceneLoad);
    QUELT_DELETE(gManager, kMemParticles);
    gManager = nullptr;
}
} // namespace ParticleSystemDriver

void ParticleSystem::InitializeClass()
{
    ParticleSystemDriver::CreateManager();
    Quelt::GameObject::RegisterMessageHandler(ClassID(ParticleSystem), kTransformChanged,
                                              &ParticleSystem::OnTransformChanged, kMessageParameterInt);
    Quelt::GameObject::RegisterMessageHandler(ClassID(ParticleSystem), kDidModifyMesh,
                                              &ParticleSystem::OnShapeMeshModified, 0);
    Quelt::GameObject::RegisterMessageHandler(ClassID(ParticleSystem), kDidDeleteMesh,
                                              &ParticleSystem::OnShapeMeshDeleted, ClassID(Mesh));
}

void ParticleSystem::CleanupClass()
{
    ParticleSystemDriver::DestroyManager();
}

void RegisterParticleSystemClasses()
{
    RegisterInitializeClassCallback(ClassID(ParticleSystem), &ParticleSystem::RegisterClass,
                                    &ParticleSystem::InitializeClass, nullptr, &ParticleSystem::CleanupClass);
    RegisterParticleSystemRendererClass();
}

// Only hands callbacks to the module manager; classes, script calls and the interface object are
// set up when it invokes them.
void RegisterModule_ParticleSystem()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.AddRegisterClassesCallback(&RegisterClasses);
    manager.AddRegisterICallsCallback(&RegisterInternalCalls);
    manager.AddSetupCallback(&CreateIParticleSystem);
    manager.AddCleanupAllModulesCallback(&DestroyIParticleSystem);
}
