#pragma once
// EnlightenRuntimeManager: the engine side of realtime GI. It keeps the
// precomputed systems and probe sets that the loaded scenes want in the
// solver, loads their data files, keeps the solver's update manager with the
// wanted number of "EnlightenWorker" threads, runs the solver once a frame
// and publishes its atlases to the lightmap settings and its probe output to
// the light probes. One instance, made at start-up and installed as
// IEnlighten. Main thread only; the solver's threads see only what the update
// manager's commands hand them.

#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/GIDataStore.h"
#include "Runtime/GI/Enlighten/GITextures.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/Lighting/IEnlighten.h"

#include <map>
#include <vector>

class LightProbes;
class Texture2D;

// One light probe's realtime output: 12 floats, as the light probes read it.
struct GIProbeOutput
{
    float coefficients[12];
};
static_assert(sizeof(GIProbeOutput) == 48);

// One input lighting point as the debug view reads it: the point's three
// flag bytes and 1, its lit colour (r, g, b, 1), its position and normal.
struct GIInputLightingPoint
{
    uint8_t flags[4];
    float lit[4];
    float position[3];
    float normal[3];
};
static_assert(sizeof(GIInputLightingPoint) == 44);

// The type-7 debug image of the points: w = max(1, (int)sqrt(n)) by
// (int)(n / w + 1) texels, one a point in order, each channel of its lit
// colour clamped to [0, 1], times 255 plus 0.5, truncated; the texels past
// the last point stay black. False (nothing written) for no points, more
// than 2^20 points or a pixel count other than that size.
bool GetInputLightingDebugSize(size_t pointCount, int& width, int& height);
bool FillInputLightingDebugTexels(const dynamic_array<GIInputLightingPoint>& points, uint8_t* pixels,
                                  size_t pixelCount);

class EnlightenRuntimeManager : public IEnlighten
{
public:
    EnlightenRuntimeManager();
    ~EnlightenRuntimeManager() override;

    // IEnlighten
    bool SetEmissive(Object& renderer, const ColorRGBAf& colour) override;
    bool UpdateMaterialsForRenderer(int rendererInstanceID) override;
    void UpdateScene(const QueltStr& giFolder) override;
    void LoadSceneGI(int sceneHandle) override;
    void UpdateAllMaterials() override;
    bool GetSynchronousMode() const override { return m_SynchronousMode; }
    void SetSynchronousMode(bool value) override { m_SynchronousMode = value; }
    void ForceEnvironmentUpdate() override;
    void ResetRuntimeInputTextures() override;
    bool UpdateMaterialsForTerrain(int terrainInstanceID, const Vector4f& uvBounds) override;
    IGIDebugVisualisation* GetDebugVisualisation() override;

    // Albedo and emission: pending material updates are rendered, then
    // their buffers handed to the solver in the same frame.
    void ProcessMaterialUpdates();
    bool UpdateSystemAlbedo(const Hash128& guid, bool withEmission, bool bakedEmission);
    bool IssueAlbedoUpdate(const Hash128& guid);
    const dynamic_array<Hash128>& GetPendingAlbedoUploads() const { return m_PendingAlbedoUploads; }

    void Update();
    void Clear();

    // The worker count for p processors at u percent: max(1, min(p * u, p)).
    static int ComputeWorkerThreadCount(int processorCount, int cpuUsagePercent);
    int ComputeWorkerThreadCount() const;
    void RecreateUpdateManager();
    void UpdateWorkerProperties(bool force);

    // Systems and probe sets (solver in step with the wanted sets).
    void SyncSystems(const SortedHash128Set& wanted, bool releaseData);
    void SyncProbeSets(const SortedHash128Set& wanted, bool releaseData, const LightProbes* probeSetList);
    void RemoveAll(bool releaseData);
    bool LoadSystemData(const QueltStr& folder, const SortedHash128Set& keys);
    bool LoadProbeSetData(const QueltStr& folder, const SortedHash128Set& keys);
    void ResizeProbeOutput(size_t count);
    void PublishLightmapTextures();
    Texture2D* GetSystemOutputTexture(const Hash128& dataHash, int index) const;

    // Lights and the environment.
    void UpdateLights();
    void UpdateEnvironment();
    size_t GetLightsInSolverCount() const { return m_LightsInSolver.size(); }
    const Hash128& GetEnvironmentKey() const { return m_EnvironmentKey; }

    // Atlas textures.
    uint8_t* GetAtlasTextureTarget(const Hash128& systemGuid, AtlasTextureSet*& set, int outputType);
    int GetAtlasRowBytes(const Hash128& systemGuid) const;
    void ReleaseAtlasTextureSet(AtlasTextureSet& set);
    void ReleaseAllAtlasTextures();
    bool UploadAtlasTextures();
    void ReleaseUnusedAtlasTextureSets();

    // Debug textures of one system's inputs or outputs, by texture type: 1
    // albedo, 2 emission, 3 and 4 the system's rectangle of atlas slots 0 and
    // 1, 7 one texel per input lighting point (0 and any other type have no
    // content). The view rebuilds its texture only when the key changes.
    Hash128 GetDebugTextureKey(const Hash128& systemGuid, int type) const;
    bool GetDebugTextureSize(const Hash128& systemGuid, int type, int& width, int& height);
    // Exactly width x height RGBA texels of the system's own size.
    bool GetDebugTextureData(const Hash128& systemGuid, int type, uint8_t* pixels, size_t pixelCount);
    // A new hidden texture the caller owns, or null (no message).
    Texture2D* CreateDebugTexture(const Hash128& systemGuid, int type);
    // The input workspace's points with their lit values; false while the
    // solver kit offers no input lighting debug points.
    bool GetInputLightingPoints(const Hash128& systemGuid, dynamic_array<GIInputLightingPoint>& out);

    // For the engine and tests.
    HLRTManager* GetUpdateManager() const { return m_UpdateManager; }
    GIDataStore& GetDataStore() { return m_DataStore; }
    const SortedHash128SetOf<DataHashAndGuid>& GetSystemsInSolver() const { return m_SystemsInSolver; }
    const SortedHash128SetOf<DataHashAndGuid>& GetProbeSetsInSolver() const { return m_ProbeSetsInSolver; }
    const dynamic_array<GIProbeOutput>& GetProbeOutput() const { return m_ProbeOutput; }
    const std::map<Hash128, AtlasTextureSet*>& GetAtlasTextureSets() const { return m_AtlasTextureSets; }
    const dynamic_array<Hash128>& GetPendingMaterialUpdates() const { return m_PendingMaterialUpdates; }
    const Enlighten::UpdateManagerWorkerProperties& GetWorkerProperties() const { return m_WorkerProperties; }
    int GetWorkerThreadCount() const { return m_WorkerThreadCount; }
    uint32_t GetOutputRevision() const { return m_OutputRevision; }
    // Tests stand in another processor count.
    void SetProcessorCountForTests(int count) { m_ProcessorCount = count; }

private:
    void ApplySystemChanges(const dynamic_array<Hash128>& added, const dynamic_array<DataHashAndGuid>& removed);
    void ApplyProbeSetChanges(const dynamic_array<Hash128>& added, const dynamic_array<DataHashAndGuid>& removed,
                              const LightProbes* probeSetList);
    bool AddProbeSet(const Hash128& dataHash, ProbeSetData& data, const LightProbes* probeSetList);
    void AddPendingMaterialUpdate(const Hash128& guid);
    void ApplyLightChanges(const dynamic_array<Hash128>& added, const dynamic_array<LightKeyAndID>& addedLights,
                           const dynamic_array<LightKeyAndID>& removed);
    void FreeEnvironmentBuffer();
    void FlushUpdateManager();

    bool m_SynchronousMode = false;
    dynamic_array<Hash128> m_PendingMaterialUpdates;
    dynamic_array<Hash128> m_PendingAlbedoUploads;
    uint32_t m_AlbedoRevision = 0;
    uint32_t m_OutputRevision = 0;
    GIDataStore m_DataStore;
    int32_t m_WorkerThreadCount = 1;
    HLRTManager* m_UpdateManager = nullptr;
    Enlighten::UpdateManagerWorkerProperties m_WorkerProperties;
    GITextureFactory m_TextureFactory;
    std::map<Hash128, Hash128> m_GuidToDataHash;
    std::map<Hash128, Enlighten::CpuSystem*> m_SystemsByGuid;
    std::map<Hash128, AtlasTextureSet*> m_AtlasTextureSets;
    SortedHash128SetOf<LightKeyAndID> m_LightsInSolver;
    // The lights refused in the last light update (values not finite).
    std::vector<int32_t> m_RefusedLights;
    std::map<Hash128, Enlighten::CpuProbeSet*> m_ProbeSetsByGuid;
    dynamic_array<GIProbeOutput> m_ProbeOutput;
    SortedHash128SetOf<DataHashAndGuid> m_SystemsInSolver;
    SortedHash128SetOf<DataHashAndGuid> m_ProbeSetsInSolver;
    Hash128 m_EnvironmentKey;
    int32_t m_EnvironmentResolution = 8;
    float* m_EnvironmentBuffer = nullptr;
    uint32_t m_EnvironmentBufferSize = 0;
    Hash128 m_EnvironmentGuid;
    int32_t m_ProcessorCount;
};

EnlightenRuntimeManager* GetEnlightenRuntimeManager();
bool HasEnlightenRuntimeManager();
// The start-up entry and the shut-down (tests run them too).
void InitializeEnlightenRuntimeManager(void* = nullptr);
void CleanupEnlightenRuntimeManager(void* = nullptr);
// The per-frame hook.
void EnlightenRuntimeManagerUpdateHook();
// The GI folder of a scene path: <parent>/GI/<name without extension>.
QueltStr GetSceneGIFolder(const QueltStr& scenePath);
