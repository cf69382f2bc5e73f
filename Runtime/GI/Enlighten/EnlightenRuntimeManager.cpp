/*
 * Keeps the realtime GI solver in step with the loaded scene and feeds its results to the
 * renderer. UpdateScene loads data files, then compares the wanted systems and probe sets with
 * those in the solver and applies the differences. Update, run from the player loop, sends changed
 * materials, environment, lights and settings, lets the solver work and uploads dirty atlas
 * textures. A worker may read system data and buffers meanwhile, so they are freed or moved only
 * after a removal and a flush. The lists of what the solver holds must match it, since later
 * comparisons rest on them.
 */
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/ProcessorCount.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GI/Enlighten/FastAlbedoUpdates.h"
#include "Runtime/GI/Enlighten/GIDebugVisualisation.h"
#include "Runtime/GI/Enlighten/GIInputKeys.h"
#include "Runtime/GI/Enlighten/GIThreadGroup.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/SceneManager/QueltScene.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Null until InitializeEnlightenRuntimeManager has run and again after the cleanup, so users of
// GetEnlightenRuntimeManager must be ready for null.
EnlightenRuntimeManager* gEnlightenRuntimeManager = nullptr;

// The kit's allocations under the GI label.
class GIGeoAllocator : public Geo::IGeoAllocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        // A request for zero bytes becomes one byte, and alignments below 16 are raised: 8 becomes
        // 16 while 64 stays 64.
        return QUELT_MALLOC_ALIGNED(kMemGI, size == 0 ? 1 : size, int(alignment < 16 ? 16 : alignment));
    }
    void Free(void* memory) override { QUELT_FREE(kMemGI, memory); }
};
GIGeoAllocator* gGIAllocator = nullptr;

// Inserts by binary search, so the list must already be sorted. A GUID that is present is not
// added again, which lets many renderers of one system queue a single update.
void AddSorted(dynamic_array<Hash128>& list, const Hash128& guid)
{
    auto it = std::lower_bound(list.begin(), list.end(), guid);
    if (it == list.end() || *it != guid)
        list.insert(it, guid);
}

void ReportKitMessage(const char* message)
{
    ErrorString(message);
}

Texture2D* ResolveTexture(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    // The ID may lead to no object or to one of another type, so the class is checked before the
    // cast. Callers take null as a texture that must be made again or left out.
    Object* object = PPtrBase::Dereference(instanceID);
    return object != nullptr && object->IsDerivedFrom(ClassID(Texture2D)) ? static_cast<Texture2D*>(object) : nullptr;
}

LightProbes* GetSceneLightProbes()
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? settings->GetLightProbes() : nullptr;
}

GISettings GetCurrentGISettings()
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? settings->GetGISettings() : GISettings();
}

// The probe-set entry of a hash in the light probes' list, or null.
const ProbeSetIndex* FindProbeSetEntry(const LightProbes* probes, const Hash128& hash)
{
    // A negative offset means the hash is unknown and spares the walk through the list. The
    // pointer returned refers to an entry of the light probes' own list and must not outlive a
    // change to it.
    if (probes == nullptr || probes->FindProbeSetOffset(hash) < 0)
        return nullptr;
    for (const ProbeSetIndex& entry : probes->GetData().m_ProbeSets)
        if (entry.m_Hash == hash)
            return &entry;
    return nullptr;
}

void ShutDownFromCleanup()
{
    CleanupEnlightenRuntimeManager();
}

StaticInitCleanupRegistrar gEnlightenRuntimeManagerRegistrar(&InitializeEnlightenRuntimeManager,
                                                             &CleanupEnlightenRuntimeManager, 0);
} // namespace

EnlightenRuntimeManager* GetEnlightenRuntimeManager()
{
    return gEnlightenRuntimeManager;
}

bool HasEnlightenRuntimeManager()
{
    return gEnlightenRuntimeManager != nullptr;
}

void EnlightenRuntimeManagerUpdateHook()
{
    if (gEnlightenRuntimeManager != nullptr)
        gEnlightenRuntimeManager->Update();
}

void InitializeEnlightenRuntimeManager(void*)
{
    // A second call must not replace the living manager, whose address has been given out.
    if (gEnlightenRuntimeManager != nullptr)
        return;
    gGIAllocator = QUELT_NEW(GIGeoAllocator, kMemGI)();
    // The kit's allocator is installed before the manager is built and taken away only after it is
    // deleted, so what the manager allocates through the kit is also freed through the same
    // allocator.
    Geo::SetGeoAllocator(gGIAllocator);
    Geo::SetGeoReportHandler(&ReportKitMessage);
    gEnlightenRuntimeManager = QUELT_NEW_ALIGNED(EnlightenRuntimeManager, kMemGI, 16)();
    SetIEnlighten(gEnlightenRuntimeManager);
    // The manager's destructor still uses light probes and atlas texture objects, so it has to run
    // before the objects are cleaned up.
    GlobalCallbacks::Get().beforeCleanupAllObjects.Register(&ShutDownFromCleanup);
    gPlayerLoopCallbacks.GIUpdate = &EnlightenRuntimeManagerUpdateHook;
}

// Can run twice, once from the object cleanup callback and once from the registrar. Each step
// therefore checks its own state first, and the second run finds nothing to undo.
void CleanupEnlightenRuntimeManager(void*)
{
    if (GlobalCallbacks::Get().beforeCleanupAllObjects.IsRegistered(&ShutDownFromCleanup))
        GlobalCallbacks::Get().beforeCleanupAllObjects.Unregister(&ShutDownFromCleanup);
    if (gPlayerLoopCallbacks.GIUpdate == &EnlightenRuntimeManagerUpdateHook)
        gPlayerLoopCallbacks.GIUpdate = nullptr;
    if (gEnlightenRuntimeManager == nullptr)
        return;
    // The public interface pointer is withdrawn before the delete so that it does not lead to a
    // dead manager.
    SetIEnlighten(nullptr);
    QUELT_DELETE(gEnlightenRuntimeManager, kMemGI);
    gEnlightenRuntimeManager = nullptr;
    Geo::SetGeoReportHandler(nullptr);
    Geo::SetGeoAllocator(nullptr);
    QUELT_DELETE(gGIAllocator, kMemGI);
    gGIAllocator = nullptr;
}

QueltStr GetSceneGIFolder(const QueltStr& scenePath)
{
    // A scene at Levels/Town.scene has its data in Levels/GI/Town.
    return JoinPath(JoinPath(GetParentPath(scenePath), "GI"), RemoveExtension(GetLastPathPart(scenePath)));
}

EnlightenRuntimeManager::EnlightenRuntimeManager()
    : m_PendingMaterialUpdates(kMemGI), m_PendingAlbedoUploads(kMemGI), m_ProbeOutput(kMemDynamicArray),
      m_EnvironmentGuid(0, 8), m_ProcessorCount(systeminfo::GetProcessorCount())
{
}

EnlightenRuntimeManager::~EnlightenRuntimeManager()
{
    // The light probes were given the address of m_ProbeOutput, which is about to be freed.
    if (LightProbes* probes = GetSceneLightProbes())
        probes->SetRealtimeProbes(nullptr, 0);
    Clear();
    if (m_UpdateManager != nullptr)
        m_UpdateManager->Release();
    m_UpdateManager = nullptr;
    FreeEnvironmentBuffer();
    // Walks a copy of the set, because each unload changes the store's own. The update manager has
    // been released by now, so the solver no longer needs the data.
    for (const Hash128& hash : SortedHash128Set(m_DataStore.GetLoadedSystems()))
        m_DataStore.UnloadSystemData(hash);
    for (const Hash128& hash : SortedHash128Set(m_DataStore.GetLoadedProbeSets()))
        m_DataStore.UnloadProbeSetData(hash);
}

// Called before memory the worker may be using is freed or moved. Without an update manager there
// is no worker to wait for.
void EnlightenRuntimeManager::FlushUpdateManager()
{
    if (m_UpdateManager != nullptr)
        m_UpdateManager->Flush();
}

void EnlightenRuntimeManager::Clear()
{
    // The removals are followed by an update and a flush so that the solver lets go of its systems
    // before the atlas textures are released. A system gives back its uses of a texture set in its
    // destructor, and ReleaseAtlasTextureSet refuses a set that still has uses.
    RemoveAll(true);
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->Update();
        m_UpdateManager->Flush();
    }
    m_PendingMaterialUpdates.clear();
    m_PendingAlbedoUploads.clear();
    ReleaseAllAtlasTextures();
    m_LightsInSolver.Clear();
    m_RefusedLights.clear();
    m_EnvironmentKey = Hash128();
}

// Clamps the percentage to 0 to 100, truncates the product and keeps at least one thread. Eight
// processors at 25 percent give 2 threads; two processors at 25 percent give 0.5, which truncates
// to 0 and is raised to 1.
int EnlightenRuntimeManager::ComputeWorkerThreadCount(int processorCount, int cpuUsagePercent)
{
    const float f = std::min(std::max(float(cpuUsagePercent) / 100.0f, 0.0f), 1.0f);
    const int n = int(float(processorCount) * f);
    return std::max(1, std::min(n, processorCount));
}

int EnlightenRuntimeManager::ComputeWorkerThreadCount() const
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    return ComputeWorkerThreadCount(m_ProcessorCount, settings != nullptr ? settings->GetRuntimeCPUUsage() : 25);
}

void EnlightenRuntimeManager::RecreateUpdateManager()
{
    // The loaded data stays in the store, because the same systems and probe sets are added to the
    // new update manager at the end.
    RemoveAll(false);
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->Flush();
        m_UpdateManager->ShutdownWorker();
        m_UpdateManager->Release();
        m_UpdateManager = nullptr;
    }
    // The new update manager starts with no lights and no environment. Emptying these records
    // makes the next Update see the lights as added and a valid environment key as changed, and
    // send both again.
    m_LightsInSolver.Clear();
    m_RefusedLights.clear();
    m_EnvironmentKey = Hash128();

    // Update compares this count with a fresh one and rebuilds the update manager when they
    // differ, for instance after the CPU usage setting changes.
    m_WorkerThreadCount = ComputeWorkerThreadCount();
    Enlighten::UpdateManagerProperties properties;
    properties.m_TextureFactory = &m_TextureFactory;
    properties.m_Reserved0 = 0;
    properties.m_IrradianceOutputFormat = 6;
    properties.m_CubemapOutputFormat = 6;
    properties.m_OutputFormatByteOrder = 1;
    properties.m_SolveType = 1;
    properties.m_Reserved1 = 4;
    properties.m_StatsProfile = nullptr;
    properties.m_ThreadGroup = CreateGIThreadGroup(m_WorkerThreadCount);
    properties.m_Limiter = nullptr;
    properties.m_ThreadCreationCommand = nullptr;
    properties.m_WorkerThreadAffinity = ~uint64_t(0);
    properties.m_InputLightingPrecisionHint = 0;
    properties.m_UseEntireProbeSetSolver = false;
    m_UpdateManager = CreateHLRTManager(properties);
    // When creation fails, the thread group is still ours to release. The null pointer left behind
    // makes Update return early, and UpdateScene tries to create the manager again.
    if (m_UpdateManager == nullptr)
    {
        properties.m_ThreadGroup->Release();
        return;
    }
    m_UpdateManager->StartWorker();
    // Forced, because the new update manager has not received the properties even when the
    // settings are the same as before.
    UpdateWorkerProperties(true);

    LightProbes* probes = GetSceneLightProbes();
    SyncSystems(m_DataStore.GetLoadedSystems(), true);
    SyncProbeSets(m_DataStore.GetLoadedProbeSets(), true, probes);
}

void EnlightenRuntimeManager::UpdateWorkerProperties(bool force)
{
    // Compares the settings with the last values stored, so an unchanged frame neither sends
    // properties nor resets the update counters.
    const GISettings settings = GetCurrentGISettings();
    if (!force && settings.m_BounceScale == m_WorkerProperties.m_BounceScale &&
        settings.m_IndirectOutputScale == m_WorkerProperties.m_IndirectOutputScale &&
        settings.m_TemporalCoherenceThreshold == m_WorkerProperties.m_TemporalCoherenceThreshold &&
        m_WorkerProperties.m_QueuedPassesAllowed == 2)
        return;
    m_WorkerProperties.m_QueuedPassesAllowed = 2;
    m_WorkerProperties.m_IndirectOutputScale = settings.m_IndirectOutputScale;
    m_WorkerProperties.m_BounceScale = settings.m_BounceScale;
    m_WorkerProperties.m_TemporalCoherenceThreshold = settings.m_TemporalCoherenceThreshold;
    m_WorkerProperties.m_Threshold = 0.2f;
    // The values are stored even without an update manager. RecreateUpdateManager sends them later
    // by calling this with force.
    if (m_UpdateManager == nullptr)
        return;
    m_UpdateManager->SetWorkerProperties(m_WorkerProperties);
    m_UpdateManager->SetAllUpdateCounters(-1);
}

void EnlightenRuntimeManager::LoadSceneGI(int sceneHandle)
{
    QueltStr path;
    if (RuntimeSceneManager* scenes = GetRuntimeSceneManagerPtr())
        if (QueltScene* scene = scenes->GetScene(sceneHandle))
        {
            // A build index of -1 means the scene carries its own path. Other scenes take the path
            // from the build settings, and an index outside that list leaves the path empty.
            const int index = scene->GetBuildIndex();
            if (index == -1)
                path = scene->GetPath();
            else if (BuildSettings* build = GetBuildSettingsPtr())
            {
                if (index >= 0 && index < build->GetSceneCount())
                    path = build->GetScenes()[size_t(index)];
            }
        }
    // Runs even when no scene was found, so the solver is still brought in line with the current
    // lightmap settings and light probes.
    UpdateScene(GetSceneGIFolder(path));
}

void EnlightenRuntimeManager::UpdateScene(const QueltStr& giFolder)
{
    // The worker must be done with its current work before the loads, removals and array changes
    // below.
    FlushUpdateManager();
    LightmapSettings* settings = GetLightmapSettingsPtr();
    SortedHash128Set wantedSystems;
    if (settings != nullptr)
        for (const EnlightenSystemInformation& system : settings->GetEnlightenSceneMapping().GetSystems())
            wantedSystems.Add(system.radiositySystemHash);
    LightProbes* probes = GetSceneLightProbes();
    SortedHash128Set wantedProbeSets;
    if (probes != nullptr)
    {
        for (const ProbeSetIndex& set : probes->GetData().m_ProbeSets)
            wantedProbeSets.Add(set.m_Hash);
        probes->BuildProbeSetMap();
    }

    // New data is loaded before the solver is changed, because ApplySystemChanges and
    // ApplyProbeSetChanges look it up in the store and report an error when it is absent.
    LoadSystemData(giFolder, wantedSystems);
    LoadProbeSetData(giFolder, wantedProbeSets);

    const size_t probeCount = probes != nullptr ? probes->GetProbeCount() : 0;
    // The solver writes probes at offsets taken from the probe set list. A different choice of
    // sets can move those offsets even when the total stays the same, so either difference empties
    // the solver of probe sets; the comparison further down adds the wanted ones again.
    if (probeCount != m_ProbeOutput.size() ||
        m_DataStore.GetLoadedProbeSets().GetContentHash() != wantedProbeSets.GetContentHash())
        ResizeProbeOutput(probeCount);

    if (m_UpdateManager == nullptr)
        RecreateUpdateManager();
    SyncSystems(wantedSystems, true);

    dynamic_array<Hash128> added(kMemTempAlloc);
    dynamic_array<DataHashAndGuid> removed(kMemTempAlloc);
    // Each removed set leaves the solver first, then the queue is flushed, and only then is its
    // data unloaded. In another order the worker could read freed memory.
    if (m_ProbeSetsInSolver.Diff(wantedProbeSets, added, removed) > 0)
    {
        ApplyProbeSetChanges(added, removed, probes);
        for (const DataHashAndGuid& entry : removed)
        {
            FlushUpdateManager();
            m_DataStore.UnloadProbeSetData(entry.dataHash);
        }
    }

    // What was just loaded is committed before data outside the wanted sets is dropped.
    m_DataStore.CommitNewData();
    m_DataStore.UnloadSystemsNotIn(wantedSystems);
    m_DataStore.UnloadProbeSetsNotIn(wantedProbeSets);

    // Tries again if the first attempt above failed.
    if (m_UpdateManager == nullptr)
        RecreateUpdateManager();
    // Now compares with what is really loaded instead of what was wanted. A system whose files
    // failed to load is not in the store, so it is not asked for here.
    SyncSystems(m_DataStore.GetLoadedSystems(), true);
    SyncProbeSets(m_DataStore.GetLoadedProbeSets(), true, probes);

    // The array may have moved in ResizeProbeOutput, so the light probes get its address anew. An
    // empty array has no element 0 to take an address from and is passed as null.
    if (probes != nullptr)
        probes->SetRealtimeProbes(m_ProbeOutput.empty() ? nullptr : m_ProbeOutput[0].coefficients,
                                  m_ProbeOutput.size());
    if (settings != nullptr && settings->GetGISettings().m_EnableRealtimeLightmaps)
    {
        // Only queues the work: the albedo and the environment are rendered by the next Update
        // that finds the solver free.
        UpdateAllMaterials();
        ForceEnvironmentUpdate();
    }
    // Comes last because the texture IDs are read through the systems that the steps above put
    // into the solver.
    PublishLightmapTextures();
}

void EnlightenRuntimeManager::Update()
{
    if (!GetCurrentGISettings().m_EnableRealtimeLightmaps || m_UpdateManager == nullptr)
        return;
    if (ComputeWorkerThreadCount() != m_WorkerThreadCount)
        RecreateUpdateManager();
    if (m_UpdateManager == nullptr)
        return;
    // A busy solver is left alone. Pending materials and uploads stay queued and lights are
    // compared again on a later call, so the changes are only delayed. Synchronous mode goes on
    // regardless.
    if (m_UpdateManager->IsBusy() && !m_SynchronousMode)
        return;
    // Must come before the upload loop below: a successful material update puts its system into
    // m_PendingAlbedoUploads, and so reaches the solver in the same call.
    ProcessMaterialUpdates();
    UpdateEnvironment();
    UpdateLights();
    UpdateWorkerProperties(false);
    if (!m_PendingAlbedoUploads.empty())
    {
        // A failed upload is reported but not repeated, since the whole list is cleared
        // afterwards.
        for (const Hash128& guid : m_PendingAlbedoUploads)
            if (!IssueAlbedoUpdate(guid))
                ErrorString("Failed to issue albedo update.");
        ++m_AlbedoRevision;
        m_PendingAlbedoUploads.clear();
    }
    if (m_SynchronousMode)
    {
        // Gives each counter a value of 1 and updates until none is positive, so the results are
        // ready when this call returns.
        m_UpdateManager->SetAllUpdateCounters(1);
        do
            m_UpdateManager->Update();
        while (m_UpdateManager->HasPositiveUpdateCounter());
    }
    else
        m_UpdateManager->Update();
    // The output revision grows only when a texture slot was dirty, not on each frame.
    if (UploadAtlasTextures())
        ++m_OutputRevision;
    ReleaseUnusedAtlasTextureSets();
}

void EnlightenRuntimeManager::UpdateLights()
{
    // The light set is rebuilt from the scene on each call and compared with m_LightsInSolver, so
    // no one has to report that a light was added, changed or deleted.
    const int mask = GetCurrentGISettings().m_EnableRealtimeLightmaps ? 4 : 0;
    std::vector<Light*> lights;
    CollectRealtimeGILights(lights, mask);
    SortedHash128SetOf<LightKeyAndID> wanted;
    std::vector<int32_t> refused;
    for (Light* light : lights)
    {
        const int32_t id = light->GetInstanceID();
        if (IsLightFinite(*light))
        {
            // The key is computed from the light, so a changed light shows up in the comparison as
            // its old key removed and its new key added.
            wanted.Add(LightKeyAndID{ComputeLightKey(*light), id});
            continue;
        }
        // A value that is not a number (a script's, say) is refused once
        // and the solver keeps the light as it was.
        refused.push_back(id);
        // Reported only if the light was not already refused in the previous call. A light that
        // recovers and then breaks again is reported again.
        if (std::find(m_RefusedLights.begin(), m_RefusedLights.end(), id) == m_RefusedLights.end())
            ErrorString(Format("Realtime GI: the light '%s' has a value that is not a finite number; the solver "
                               "keeps the light as it was.",
                               light->GetName())
                            .c_str());
        // Carrying the old entry over is what keeps the light in the solver, as the comparison
        // would otherwise list it as removed. A light that was refused from the start has no old
        // entry and stays out.
        for (const LightKeyAndID& entry : m_LightsInSolver)
            if (entry.instanceID == id)
            {
                wanted.Add(entry);
                break;
            }
    }
    m_RefusedLights.swap(refused);
    dynamic_array<Hash128> added(kMemTempAlloc);
    dynamic_array<LightKeyAndID> removed(kMemTempAlloc);
    if (m_LightsInSolver.Diff(wanted, added, removed) == 0)
        return;
    dynamic_array<LightKeyAndID> addedLights(kMemTempAlloc);
    // The comparison yields only keys for added lights; the instance IDs needed to find the
    // objects come from the wanted set.
    for (const Hash128& key : added)
        addedLights.push_back(*wanted.Find(key));
    ApplyLightChanges(added, addedLights, removed);
}

void EnlightenRuntimeManager::ApplyLightChanges(const dynamic_array<Hash128>&,
                                                const dynamic_array<LightKeyAndID>& addedLights,
                                                const dynamic_array<LightKeyAndID>& removed)
{
    // The light's key doubles as its GUID in the solver. Old keys go before new ones are added, so
    // a changed light is not present twice.
    for (const LightKeyAndID& entry : removed)
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->RemoveLight(Hash128ToGuid(entry.key));
        m_LightsInSolver.Remove(entry.key);
    }
    for (const LightKeyAndID& entry : addedLights)
    {
        m_LightsInSolver.Add(entry);
        Object* object = Object::IDToPointer(entry.instanceID);
        if (object != nullptr && object->IsDerivedFrom(ClassID(Light)))
            EnqueueLightCommand(entry.key, *static_cast<Light*>(object), m_UpdateManager);
    }
}

// The solver was given this buffer by address, so callers must first replace or remove the
// environment and flush.
void EnlightenRuntimeManager::FreeEnvironmentBuffer()
{
    QUELT_FREE(kMemGI, m_EnvironmentBuffer);
    m_EnvironmentBuffer = nullptr;
    m_EnvironmentBufferSize = 0;
}

void EnlightenRuntimeManager::UpdateEnvironment()
{
    const GISettings gi = GetCurrentGISettings();
    RenderSettings* settings = GetRenderSettingsPtr();
    Hash128 key;
    // The key stays at its default when there are no render settings, the lighting mode is not 0
    // or realtime lightmaps are off. That default stands for no environment and leads to the
    // removal below.
    if (settings != nullptr && gi.m_EnvironmentLightingMode == 0 && gi.m_EnableRealtimeLightmaps)
        key = ComputeEnvironmentKey(*settings);
    if (key == m_EnvironmentKey)
        return;
    const Geo::GeoGuid guid = Hash128ToGuid(m_EnvironmentGuid);
    bool set = false;
    if (key.IsValid() && settings != nullptr && m_UpdateManager != nullptr)
    {
        // A new buffer each time: the worker may still read the one it has.
        const uint32_t size = uint32_t(m_EnvironmentResolution * m_EnvironmentResolution * 96);
        // The size grows with the square of the resolution: 16 would need 16 * 16 * 96 = 24,576
        // bytes.
        float* buffer = static_cast<float*>(QUELT_MALLOC_ALIGNED(kMemGI, size, 16));
        if (buffer != nullptr && RenderEnvironment(*settings, m_EnvironmentResolution, buffer))
        {
            // The new buffer is handed over and flushed before the old one is freed, so the worker
            // is not left with a dead pointer.
            m_UpdateManager->SetEnvironment(guid, m_EnvironmentResolution, buffer);
            m_UpdateManager->Flush();
            FreeEnvironmentBuffer();
            m_EnvironmentBuffer = buffer;
            m_EnvironmentBufferSize = size;
            set = true;
        }
        else
            QUELT_FREE(kMemGI, buffer);
    }
    // Reached both when no environment is wanted and when allocating or rendering it failed. The
    // solver then runs without one instead of keeping an outdated one.
    if (!set && m_UpdateManager != nullptr)
    {
        m_UpdateManager->RemoveEnvironment(guid);
        m_UpdateManager->Flush();
        FreeEnvironmentBuffer();
    }
    if (m_UpdateManager != nullptr)
        m_UpdateManager->SetAllUpdateCounters(-1);
    // Stored even after a failure, so a render that fails is not repeated each frame but only once
    // the key changes or ForceEnvironmentUpdate is called.
    m_EnvironmentKey = key;
}

// Changes the emission of one renderer without a material pass: the colour goes straight into the
// loaded system data and only the upload to the solver is queued. Returns false, with nothing
// queued, when the renderer has no valid system or the colour could not be set.
bool EnlightenRuntimeManager::SetEmissive(Object& renderer, const ColorRGBAf& colour)
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return false;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const EnlightenRendererInformation* record = mapping.FindRenderer(renderer.GetInstanceID());
    if (record == nullptr || record->systemId < 0 || size_t(record->systemId) >= mapping.GetSystems().size())
        return false;
    const EnlightenSystemInformation& system = mapping.GetSystems()[size_t(record->systemId)];
    if (!SetInstanceEmissiveColor(record->instanceHash, m_DataStore.FindSystemData(system.radiositySystemHash), colour))
        return false;
    AddSorted(m_PendingAlbedoUploads, system.inputSystemHash);
    return true;
}

// Queues the systems of the terrain chunks that a UV rectangle touches; x and y are its corner, z
// and w its size. With 4 x 4 chunks and bounds (0.3, 0, 0.3, 0.5), columns run from floor(1.2) = 1
// up to but not including ceil(2.4) = 3, and rows from 0 up to 2. That queues the systems at first
// + 1, + 2, + 5 and + 6.
bool EnlightenRuntimeManager::UpdateMaterialsForTerrain(int terrainInstanceID, const Vector4f& uvBounds)
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return false;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    int first = 0, nx = 0, ny = 0;
    // A terrain without chunks is treated as a single ordinary renderer.
    if (!mapping.FindTerrainChunks(terrainInstanceID, first, nx, ny))
        return UpdateMaterialsForRenderer(terrainInstanceID);
    // Calculated in 64 bits, so large chunk counts cannot wrap around and slip past the range
    // check.
    if (nx <= 0 || ny <= 0 || first < 0 || int64_t(first) + int64_t(nx) * ny > int64_t(mapping.GetSystems().size()))
        return false;
    // A NaN would pass through the min and max below unchanged, and converting it to int is
    // undefined.
    for (float v : {uvBounds.x, uvBounds.y, uvBounds.z, uvBounds.w})
        if (!std::isfinite(v))
            return false;
    const float sizeX = 1.0f / float(nx), sizeY = 1.0f / float(ny);
    // Clamps while the value is still a double, because casting a number outside the range of int
    // is undefined. Bounds outside the terrain end up as an empty range or at its edge.
    auto clampTo = [](double v, int high) { return int(std::min<double>(std::max<double>(v, 0.0), high)); };
    const int x0 = clampTo(std::floor(uvBounds.x / sizeX), nx);
    const int x1 = clampTo(std::ceil((uvBounds.x + uvBounds.z) / sizeX), nx);
    const int y0 = clampTo(std::floor(uvBounds.y / sizeY), ny);
    const int y1 = clampTo(std::ceil((uvBounds.y + uvBounds.w) / sizeY), ny);
    for (int r = y0; r < y1; ++r)
        for (int c = x0; c < x1; ++c)
            AddPendingMaterialUpdate(mapping.GetSystems()[size_t(first + c + r * nx)].inputSystemHash);
    return true;
}

void EnlightenRuntimeManager::ProcessMaterialUpdates()
{
    const bool emission = GetCurrentGISettings().m_EnableRealtimeLightmaps;
    // Only systems whose albedo update succeeded go on to the upload. The others leave the queue
    // too and wait for a new request.
    for (const Hash128& guid : m_PendingMaterialUpdates)
        if (UpdateSystemAlbedo(guid, emission, false))
            AddSorted(m_PendingAlbedoUploads, guid);
    m_PendingMaterialUpdates.clear();
}

// Goes from the GUID to the data hash and from there to the loaded data, then renders the system's
// renderers into it. Returns false if a link is missing, which ProcessMaterialUpdates takes as
// nothing to upload.
bool EnlightenRuntimeManager::UpdateSystemAlbedo(const Hash128& guid, bool withEmission, bool bakedEmission)
{
    auto dataHash = m_GuidToDataHash.find(guid);
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (dataHash == m_GuidToDataHash.end() || settings == nullptr)
        return false;
    RadiosityData* data = m_DataStore.FindSystemData(dataHash->second);
    if (data == nullptr)
        return false;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    dynamic_array<GIRendererEntry> list(kMemTempAlloc);
    BuildSystemRendererList(mapping, mapping.FindSystemIndex(guid), list);
    return UpdateSystemAlbedoData(*data, list, withEmission, bakedEmission);
}

bool EnlightenRuntimeManager::IssueAlbedoUpdate(const Hash128& guid)
{
    auto dataHash = m_GuidToDataHash.find(guid);
    if (dataHash == m_GuidToDataHash.end() || m_UpdateManager == nullptr)
        return false;
    RadiosityData* data = m_DataStore.FindSystemData(dataHash->second);
    // Both input buffers, the workspace and the material data must exist, as the two calls below
    // use them without further checks.
    if (data == nullptr || data->GetAlbedoBuffer() == nullptr || data->GetEmissiveBuffer() == nullptr ||
        data->GetDynamicMaterialWorkspace() == nullptr || data->materialData == nullptr)
        return false;
    Enlighten::UpdateAlbedoBuffer(data->dynamicMaterialWorkspace, data->materialData, data->albedoBuffer);
    Enlighten::UpdateEmissiveBuffer(data->dynamicMaterialWorkspace, data->materialData, data->emissiveBuffer);
    // The worker gets copies: the main thread rewrites the buffers while it
    // may still be solving.
    const Enlighten::InputBufferSummary albedo = Enlighten::ReadInputBufferSummary(data->albedoBuffer);
    const Enlighten::InputBufferSummary emission = Enlighten::ReadInputBufferSummary(data->emissiveBuffer);
    const Geo::GeoGuid kitGuid = Hash128ToGuid(guid);
    // The system is looked up by GUID when the command runs, not captured as a pointer, because it
    // may have been removed from the solver by then.
    m_UpdateManager->EnqueueCommand(
        [kitGuid, albedo, emission](Enlighten::MultithreadCpuUpdateManager& manager)
        {
            if (Enlighten::CpuSystem* found = manager.FindSystem(kitGuid))
                found->SetInputBuffers(albedo, emission);
        });
    return true;
}

void EnlightenRuntimeManager::AddPendingMaterialUpdate(const Hash128& guid)
{
    AddSorted(m_PendingMaterialUpdates, guid);
}

bool EnlightenRuntimeManager::UpdateMaterialsForRenderer(int rendererInstanceID)
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return false;
    const Hash128 system = settings->GetEnlightenSceneMapping().GetSystemHashOfRenderer(rendererInstanceID);
    // A renderer may belong to a system in the scene mapping that did not make it into the solver.
    // Nothing is queued for it, and the caller gets false.
    if (!system.IsValid() || m_SystemsByGuid.find(system) == m_SystemsByGuid.end())
        return false;
    AddPendingMaterialUpdate(system);
    return true;
}

void EnlightenRuntimeManager::UpdateAllMaterials()
{
    for (const auto& entry : m_SystemsByGuid)
        AddPendingMaterialUpdate(entry.first);
}

void EnlightenRuntimeManager::ForceEnvironmentUpdate()
{
    // Overwrites the stored key so that the comparison in UpdateEnvironment fails and the
    // environment is sent again, although the settings are unchanged.
    std::memset(m_EnvironmentKey.bytes, 0xFF, sizeof(m_EnvironmentKey.bytes));
}

IGIDebugVisualisation* EnlightenRuntimeManager::GetDebugVisualisation()
{
    return GetGIDebugVisualisation();
}

void EnlightenRuntimeManager::ResetRuntimeInputTextures()
{
    m_DataStore.ReleaseAllAlbedoWorkspaces();
}

// ---- systems and probe sets ----

void EnlightenRuntimeManager::SyncSystems(const SortedHash128Set& wanted, bool releaseData)
{
    // The wanted set may be the store's own, which the unloads below change.
    const SortedHash128Set wantedCopy = wanted;
    dynamic_array<Hash128> added(kMemTempAlloc);
    dynamic_array<DataHashAndGuid> removed(kMemTempAlloc);
    // Fills added with hashes that are wanted but not in the solver, and removed with entries that
    // are in the solver but no longer wanted. Returns 0 when both agree.
    if (m_SystemsInSolver.Diff(wantedCopy, added, removed) == 0)
        return;
    ApplySystemChanges(added, removed);
    // Without releaseData the data stays loaded and the systems can be added again later, as
    // RecreateUpdateManager does.
    if (!releaseData)
        return;
    for (const DataHashAndGuid& entry : removed)
    {
        // The removal must have taken effect before the data goes, since the worker may still be
        // solving with it.
        FlushUpdateManager();
        m_DataStore.UnloadSystemData(entry.dataHash);
    }
}

void EnlightenRuntimeManager::SyncProbeSets(const SortedHash128Set& wanted, bool releaseData,
                                            const LightProbes* probeSetList)
{
    // Copied because the unloads may change the set passed in. The probe set list may be null when
    // sets are only removed, but additions need it to find their place in the probe output.
    const SortedHash128Set wantedCopy = wanted;
    dynamic_array<Hash128> added(kMemTempAlloc);
    dynamic_array<DataHashAndGuid> removed(kMemTempAlloc);
    if (m_ProbeSetsInSolver.Diff(wantedCopy, added, removed) == 0)
        return;
    ApplyProbeSetChanges(added, removed, probeSetList);
    if (!releaseData)
        return;
    for (const DataHashAndGuid& entry : removed)
    {
        FlushUpdateManager();
        m_DataStore.UnloadProbeSetData(entry.dataHash);
    }
}

void EnlightenRuntimeManager::RemoveAll(bool releaseData)
{
    // Comparing with an empty wanted set lists everything in the solver as removed.
    SyncSystems(SortedHash128Set(), releaseData);
    SyncProbeSets(SortedHash128Set(), releaseData, nullptr);
}

void EnlightenRuntimeManager::ApplySystemChanges(const dynamic_array<Hash128>& added,
                                                 const dynamic_array<DataHashAndGuid>& removed)
{
    // Removals come first because new data can carry the GUID of the data it replaces. Done
    // afterwards, the erases would take out the entries of the newly added system.
    for (const DataHashAndGuid& entry : removed)
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->RemoveSystem(Hash128ToGuid(entry.guid));
        m_GuidToDataHash.erase(entry.guid);
        m_SystemsByGuid.erase(entry.guid);
        m_SystemsInSolver.Remove(entry.dataHash);
    }
    bool changed = !removed.empty();
    for (const Hash128& dataHash : added)
    {
        RadiosityData* data = m_DataStore.FindSystemData(dataHash);
        // A system that cannot be added is left out of m_SystemsInSolver, so the next comparison
        // lists it as added and tries again.
        if (data == nullptr || data->systemCore == nullptr || m_UpdateManager == nullptr)
        {
            ErrorString("Error adding system: Data not available.");
            continue;
        }
        Hash128 guid;
        // The first 16 bytes of the core's header are the system's GUID, which names it in the
        // solver, while the data hash names its files.
        std::memcpy(guid.bytes, data->systemCore->m_Header, 16);
        Enlighten::CpuSystem* system =
            m_UpdateManager->AllocateSystem(data->systemCore, data->inputWorkspace, data->visibilityData, 1);
        if (system == nullptr)
        {
            ErrorString("Error adding system: Failed to allocate system.");
            continue;
        }
        if (!m_UpdateManager->AddSystem(system))
        {
            // Only this system goes: another of the same GUID may be in the
            // solver already.
            m_UpdateManager->ReleaseSystem(system);
            ErrorString("Error adding system: Failed to add system to manager.");
            continue;
        }
        const Geo::GeoGuid kitGuid = Hash128ToGuid(guid);
        const Geo::GeoGuid environment = Hash128ToGuid(m_EnvironmentGuid);
        // Sent as a command so that the change runs where the solver's manager is at hand, and
        // skipped if the system is gone by then.
        m_UpdateManager->EnqueueCommand(
            [kitGuid, environment](Enlighten::MultithreadCpuUpdateManager& manager)
            {
                if (Enlighten::CpuSystem* found = manager.FindSystem(kitGuid))
                    found->SetEnvironmentGuid(environment);
            });
        // These tables must change together: the list drives the comparisons, the map leads to
        // outputs, and the GUID table leads back to the data. The removal loop above undoes the
        // three entries.
        m_SystemsInSolver.Add(DataHashAndGuid{dataHash, guid});
        m_SystemsByGuid.emplace(guid, system);
        m_GuidToDataHash[guid] = dataHash;
        // A new system needs its albedo and emission rendered before its input buffers can be
        // sent.
        AddPendingMaterialUpdate(guid);
        changed = true;
    }
    // One system's change can alter the light others receive, so the counters of all systems are
    // reset, but only if something was really added or removed.
    if (changed && m_UpdateManager != nullptr)
        m_UpdateManager->SetAllUpdateCounters(-1);
}

void EnlightenRuntimeManager::ApplyProbeSetChanges(const dynamic_array<Hash128>& added,
                                                   const dynamic_array<DataHashAndGuid>& removed,
                                                   const LightProbes* probeSetList)
{
    for (const DataHashAndGuid& entry : removed)
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->RemoveProbeSet(Hash128ToGuid(entry.guid));
        m_GuidToDataHash.erase(entry.guid);
        m_ProbeSetsByGuid.erase(entry.guid);
        m_ProbeSetsInSolver.Remove(entry.dataHash);
    }
    bool changed = !removed.empty();
    for (const Hash128& dataHash : added)
    {
        ProbeSetData* data = m_DataStore.FindProbeSetData(dataHash);
        if (data == nullptr || data->probeSetCore == nullptr || m_UpdateManager == nullptr)
        {
            ErrorString("Error adding system: Data not available.");
            continue;
        }
        // AddProbeSet fills the GUID tables itself; only the solver list is left to update here. A
        // set that fails is skipped without stopping the others.
        if (!AddProbeSet(dataHash, *data, probeSetList))
            continue;
        Hash128 guid;
        std::memcpy(guid.bytes, data->probeSetCore->m_Header, 16);
        m_ProbeSetsInSolver.Add(DataHashAndGuid{dataHash, guid});
        changed = true;
    }
    if (changed && m_UpdateManager != nullptr)
        m_UpdateManager->SetAllUpdateCounters(-1);
}

bool EnlightenRuntimeManager::AddProbeSet(const Hash128& dataHash, ProbeSetData& data, const LightProbes* probeSetList)
{
    const ProbeSetIndex* entry = FindProbeSetEntry(probeSetList, dataHash);
    // A loaded set that the scene's light probes do not list has no place in the output array.
    if (entry == nullptr)
        return false;
    // The solver writes no further than the set's own probes and the end of
    // the probe output.
    const int64_t first = std::max<int64_t>(0, entry->m_Offset);
    const int64_t room = first < int64_t(m_ProbeOutput.size()) ? int64_t(m_ProbeOutput.size()) - first : 0;
    // With 100 output probes, an offset of 90 and a size of 20, room and capacity are both 10. An
    // offset of 120 leaves room 0, so the set gets a null output. A negative offset counts as 0.
    const int capacity = int(std::max<int64_t>(0, std::min<int64_t>(entry->m_Size, room)));
    float* output = capacity > 0 ? m_ProbeOutput[size_t(first)].coefficients : nullptr;
    const float* positions =
        data.positions != nullptr && !data.positions->positions.empty() ? &data.positions->positions[0].x : nullptr;
    const int positionCount = data.positions != nullptr ? int(data.positions->positions.size()) : 0;
    Enlighten::CpuProbeSet* probeSet =
        m_UpdateManager->AllocateProbeSet(data.probeSetCore, nullptr, positions, positionCount, 4, output, capacity);
    if (probeSet == nullptr)
    {
        ErrorString("Error adding probe set: Failed to allocate probe set.");
        return false;
    }
    // A set the manager did not accept still belongs to this method and must be released here.
    if (!m_UpdateManager->AddProbeSet(probeSet))
    {
        m_UpdateManager->ReleaseProbeSet(probeSet);
        ErrorString("Error adding probe set: Failed to add probe set to manager.");
        return false;
    }
    const Geo::GeoGuid kitGuid = probeSet->GetGuid();
    const Geo::GeoGuid environment = Hash128ToGuid(m_EnvironmentGuid);
    m_UpdateManager->EnqueueCommand(
        [kitGuid, environment](Enlighten::MultithreadCpuUpdateManager& manager)
        {
            if (Enlighten::CpuProbeSet* found = manager.FindProbeSet(kitGuid))
                found->SetEnvironmentGuid(environment);
        });
    const Hash128 guid = GuidToHash128(kitGuid);
    m_ProbeSetsByGuid.emplace(guid, probeSet);
    m_GuidToDataHash[guid] = dataHash;
    return true;
}

void EnlightenRuntimeManager::ResizeProbeOutput(size_t count)
{
    // The probe sets in the solver write into the array: they leave it
    // before it may move, and the refresh adds them again.
    SyncProbeSets(SortedHash128Set(), false, nullptr);
    // The flush makes sure the worker has finished writing to the old array before it is resized.
    FlushUpdateManager();
    m_ProbeOutput.resize_uninitialized(count);
    // Resizing leaves the memory uninitialised, and the light probes may read it before the first
    // solve, so they get zeros until then.
    if (count > 0)
        std::memset(m_ProbeOutput.data(), 0, count * sizeof(GIProbeOutput));
}

bool EnlightenRuntimeManager::LoadSystemData(const QueltStr& folder, const SortedHash128Set& keys)
{
    bool ok = true;
    for (const Hash128& hash : keys)
    {
        // Data that is already loaded is kept, so moving between scenes that share a system does
        // not read its files again.
        if (m_DataStore.FindSystemData(hash) != nullptr)
            continue;
        bool loaded = m_DataStore.LoadInputWorkspaceFile(folder, hash);
        // The load stands before "&& loaded" so that it runs even after an earlier file failed,
        // and each file gets its chance to report.
        loaded = m_DataStore.LoadVisibilityFile(folder, hash) && loaded;
        loaded = m_DataStore.LoadSystemCoreFiles(folder, hash) && loaded;
        loaded = m_DataStore.LoadMaterialDataFile(folder, hash) && loaded;
        if (!loaded)
        {
            ErrorString(Format("Failed loading system data for hash: 0x%s", Hash128ToString(hash).c_str()).c_str());
            // A half-loaded system is never handed to the solver.
            m_DataStore.UnloadSystemData(hash);
            ok = false;
        }
    }
    return ok;
}

bool EnlightenRuntimeManager::LoadProbeSetData(const QueltStr& folder, const SortedHash128Set& keys)
{
    bool ok = true;
    for (const Hash128& hash : keys)
        if (m_DataStore.FindProbeSetData(hash) == nullptr)
            ok = m_DataStore.LoadProbeSetFiles(folder, hash) && ok;
    return ok;
}

void EnlightenRuntimeManager::PublishLightmapTextures()
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const TextureID black = GetBlackTextureID();
    dynamic_array<RealtimeLightmapTextureIDs> triples(kMemTempAlloc);
    // One triple is added for each atlas, in the order of the mapping, even when its textures are
    // missing. Skipping one would shift the indices of those behind it.
    for (const EnlightenSystemAtlasInformation& atlas : mapping.GetSystemAtlases())
    {
        RealtimeLightmapTextureIDs ids;
        ids.lightmap = ids.directionality = ids.normal = black;
        // The systems of one atlas share a texture set, so the first system is enough to find its
        // textures. Slots without a texture keep the black one.
        if (atlas.firstSystemId >= 0 && size_t(atlas.firstSystemId) < mapping.GetSystems().size())
        {
            const EnlightenSystemInformation& system = mapping.GetSystems()[size_t(atlas.firstSystemId)];
            Texture2D* textures[3];
            for (int i = 0; i < 3; ++i)
                textures[i] = GetSystemOutputTexture(system.radiositySystemHash, i);
            if (textures[0] != nullptr)
                ids.lightmap = textures[0]->GetTextureID();
            else
                WarningString(Format("GI output for inputsystem: %s (%s) is missing.",
                                     Hash128ToString(system.inputSystemHash).c_str(),
                                     Hash128ToString(system.radiositySystemHash).c_str())
                                  .c_str());
            if (textures[1] != nullptr)
                ids.directionality = textures[1]->GetTextureID();
            if (textures[2] != nullptr)
                ids.normal = textures[2]->GetTextureID();
        }
        triples.push_back(ids);
    }
    settings->SetRealtimeLightmapTextureIDs(triples.data(), triples.size());
}

Texture2D* EnlightenRuntimeManager::GetSystemOutputTexture(const Hash128& dataHash, int index) const
{
    if (index < 0 || index > 2)
        return nullptr;
    const DataHashAndGuid* entry = m_SystemsInSolver.Find(dataHash);
    if (entry == m_SystemsInSolver.end())
        return nullptr;
    auto system = m_SystemsByGuid.find(entry->guid);
    if (system == m_SystemsByGuid.end())
        return nullptr;
    // The cast relies on the update manager having allocated this system as an AtlasedSystem. Its
    // set is null as long as no output was given a target.
    const AtlasTextureSet* set = static_cast<const AtlasedSystem*>(system->second)->GetAtlasTextureSet();
    return set != nullptr ? ResolveTexture(set->textureIDs[index]) : nullptr;
}

// ---- atlas textures ----

namespace
{
// The system and its atlas in the scene mapping, when its rectangle lies
// inside the atlas.
bool FindSystemInAtlas(const Hash128& guid, const EnlightenSystemInformation*& system,
                       const EnlightenSystemAtlasInformation*& atlas)
{
    system = nullptr;
    atlas = nullptr;
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return false;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    system = mapping.FindSystem(guid);
    atlas = system != nullptr ? mapping.GetAtlasOfSystem(system) : nullptr;
    // Accepts atlas sizes from 1 to 16384; the system's own rectangle is left to RectangleFits. On
    // false the two pointers may still be partly set, so callers must go by the return value.
    return system != nullptr && atlas != nullptr && atlas->atlasSize > 0 && atlas->atlasSize <= 16384;
}

bool RectangleFits(const EnlightenSystemInformation& system, const EnlightenSystemAtlasInformation& atlas, int width,
                   int height)
{
    // The sums are 64-bit so that a huge offset cannot wrap around. In an atlas of 256, an offset
    // of 192 with a width of 64 just fits, and a width of 65 does not.
    return system.atlasOffsetX >= 0 && system.atlasOffsetY >= 0 &&
           int64_t(system.atlasOffsetX) + width <= atlas.atlasSize &&
           int64_t(system.atlasOffsetY) + height <= atlas.atlasSize;
}
} // namespace

int EnlightenRuntimeManager::GetAtlasRowBytes(const Hash128& systemGuid) const
{
    const EnlightenSystemInformation* system;
    const EnlightenSystemAtlasInformation* atlas;
    // This is the row length of the whole atlas, not of the system's rectangle: 256 texels of 4
    // bytes give 1024. Without a valid atlas it is 0.
    return FindSystemInAtlas(systemGuid, system, atlas) ? atlas->atlasSize * 4 : 0;
}

// Finds or creates the textures of the system's atlas and returns the address of its first texel
// in them. A non-null set means one use has been counted for the caller, even if the return value
// is null, and the caller must give that use back.
uint8_t* EnlightenRuntimeManager::GetAtlasTextureTarget(const Hash128& systemGuid, AtlasTextureSet*& set,
                                                        int outputType)
{
    set = nullptr;
    // Only the two output types have atlas slots of their own; any other
    // would write over another type's texels.
    if (outputType != 0 && outputType != 1)
        return nullptr;
    const EnlightenSystemInformation* system;
    const EnlightenSystemAtlasInformation* atlas;
    if (!FindSystemInAtlas(systemGuid, system, atlas))
        return nullptr;
    RadiosityData* data = m_DataStore.FindSystemData(system->radiositySystemHash);
    int width = 0, height = 0;
    // A rectangle that does not fit the atlas would be written past it.
    if (data == nullptr || !Enlighten::GetTextureSize(data->systemCore, Enlighten::kOutputTexture, &width, &height) ||
        !RectangleFits(*system, *atlas, width, height))
        return nullptr;

    auto found = m_AtlasTextureSets.find(atlas->atlasHash);
    AtlasTextureSet* textures;
    if (found == m_AtlasTextureSets.end())
    {
        // A new set starts with a use count of 1, which is already this caller's use. Only a set
        // that was found needs the increment below.
        textures = QUELT_NEW_ALIGNED(AtlasTextureSet, kMemGI, 16)();
        m_AtlasTextureSets.emplace(atlas->atlasHash, textures);
    }
    else
    {
        textures = found->second;
        textures->useCount.fetch_add(1);
    }
    const int slot = AtlasSlotOfOutputType(outputType);
    // Also true when the texture object was destroyed although its ID is still stored; it is then
    // made again under a new ID.
    if (ResolveTexture(textures->textureIDs[slot]) == nullptr)
    {
        Texture2D* texture =
            CreateGIAtlasTexture(atlas->atlasSize, atlas->atlasSize, kTexFormatRGBA32, 2, "Quelt GI SystemTex RGBM");
        textures->textureIDs[slot] = texture != nullptr ? texture->GetInstanceID() : 0;
        // Marks the new texture for an upload even if the solver has not written to it yet.
        textures->dirty[slot].store(1);
    }
    if (outputType == 1)
    {
        if (ResolveTexture(textures->textureIDs[2]) == nullptr)
        {
            Texture2D* texture = CreateGIAtlasTexture(atlas->atlasSize, atlas->atlasSize, kTexFormatRGBA32, 0,
                                                      "Quelt GI SystemTex Directionality");
            textures->textureIDs[2] = texture != nullptr ? texture->GetInstanceID() : 0;
        }
        Texture2D* directionality = ResolveTexture(textures->textureIDs[2]);
        if (directionality != nullptr && data->directionality != nullptr && data->directionality->GetTexels())
        {
            // The texture data must be this texture's own before it is written to in place.
            directionality->UnshareTextureData();
            uint8_t* pixels = directionality->GetWritableImageData(0);
            // The directionality image has its own size, so the copy is cut off at the atlas edge.
            // With an atlas of 256, an offset of 192 and an image 100 wide, 64 texels of each row
            // are copied.
            const int copyWidth = std::min(data->directionality->GetWidth(), atlas->atlasSize - system->atlasOffsetX);
            const int copyHeight = std::min(data->directionality->GetHeight(), atlas->atlasSize - system->atlasOffsetY);
            for (int y = 0; pixels != nullptr && y < copyHeight; ++y)
                std::memcpy(
                    pixels +
                        (size_t(system->atlasOffsetY + y) * size_t(atlas->atlasSize) + size_t(system->atlasOffsetX)) *
                            4,
                    data->directionality->GetTexels() + size_t(y) * size_t(data->directionality->GetWidth()) * 4,
                    size_t(copyWidth) * 4);
        }
        textures->dirty[2].store(1);
    }
    // Set only now, so that the earlier returns, which counted no use, leave the caller with a
    // null set.
    set = textures;
    Texture2D* texture = ResolveTexture(textures->textureIDs[slot]);
    if (texture == nullptr)
        return nullptr;
    texture->UnshareTextureData();
    uint8_t* pixels = texture->GetWritableImageData(0);
    if (pixels == nullptr)
        return nullptr;
    // In an atlas of 256 with the offset (64, 32), the address lies 32 * 256 * 4 + 64 * 4 = 33,024
    // bytes in.
    return pixels + size_t(system->atlasOffsetY) * size_t(atlas->atlasSize) * 4 + size_t(system->atlasOffsetX) * 4;
}

bool EnlightenRuntimeManager::UploadAtlasTextures()
{
    bool any = false;
    for (auto& entry : m_AtlasTextureSets)
        for (int slot = 0; slot < 3; ++slot)
        {
            // Reads and clears the flag in one step before the upload. If the solver's thread
            // raises it again meanwhile, the flag survives and the slot is uploaded on a later
            // call.
            if (entry.second->dirty[slot].exchange(0) == 0)
                continue;
            any = true;
            if (Texture2D* texture = ResolveTexture(entry.second->textureIDs[slot]))
                texture->Apply(false, false);
        }
    return any;
}

void EnlightenRuntimeManager::ReleaseAtlasTextureSet(AtlasTextureSet& set)
{
    // A system that still holds a use may write into these pixels, so the textures are destroyed
    // only at a count below 1.
    if (set.useCount.load() >= 1)
    {
        ErrorString("Attempting to release atlas texture that is in use. Cannot release texture.");
        return;
    }
    for (int slot = 0; slot < 3; ++slot)
    {
        if (Object* object = PPtrBase::Dereference(set.textureIDs[slot]))
            DestroySingleObject(object);
        // An ID of 0 resolves to no texture, so the slot no longer refers to the destroyed object.
        set.textureIDs[slot] = 0;
    }
}

void EnlightenRuntimeManager::ReleaseAllAtlasTextures()
{
    for (auto& entry : m_AtlasTextureSets)
    {
        ReleaseAtlasTextureSet(*entry.second);
        QUELT_DELETE(entry.second, kMemGI);
    }
    m_AtlasTextureSets.clear();
}

void EnlightenRuntimeManager::ReleaseUnusedAtlasTextureSets()
{
    for (auto it = m_AtlasTextureSets.begin(); it != m_AtlasTextureSets.end();)
    {
        // Systems lower the count on the solver's thread, while the textures are destroyed here on
        // the main thread. A set whose last use ends after this test is collected by a later
        // Update.
        if (it->second->useCount.load() != 0)
        {
            ++it;
            continue;
        }
        ReleaseAtlasTextureSet(*it->second);
        QUELT_DELETE(it->second, kMemGI);
        // Erasing returns the next entry, so the loop advances here without the increment used for
        // sets that stay.
        it = m_AtlasTextureSets.erase(it);
    }
}
