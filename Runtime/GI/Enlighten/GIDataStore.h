#pragma once
// The precomputed data of the loaded GI systems and probe sets, by data
// hash, with the sets of loaded hashes: loads go to the "new" sets and join
// the loaded ones at the commit. The store owns every object of its records.
// Main thread; the solver's workers read a system's kit structures while it
// is in the solver, so data is unloaded only after the system was removed.

#include "Runtime/GI/Enlighten/GIFiles.h"
#include "Runtime/GI/Enlighten/SortedHash128Set.h"

#include <map>

class RadiosityData
{
public:
    Enlighten::InputWorkspace* inputWorkspace = nullptr;
    void* visibilityData = nullptr;
    Enlighten::RadSystemCore* systemCore = nullptr;
    Enlighten::ClusterAlbedoWorkspaceMaterialData* materialData = nullptr;
    Geo::GeoRGBXTexture* directionality = nullptr;
    GIChartMap* chartMap = nullptr;
    uint8_t* albedoTextureData = nullptr;
    uint8_t* emissiveTextureData = nullptr;
    void* dynamicMaterialWorkspace = nullptr;
    void* albedoBuffer = nullptr;
    void* emissiveBuffer = nullptr;

    // The five albedo workspaces; false unless all exist afterwards.
    bool CreateAlbedoWorkspaces();
    uint8_t* GetAlbedoTextureData();
    uint8_t* GetEmissiveTextureData();
    void* GetAlbedoBuffer();
    void* GetEmissiveBuffer();
    void* GetDynamicMaterialWorkspace();
    // Half the core's output size; false (outputs untouched) without a core.
    bool GetAlbedoTextureSize(int& width, int& height) const;
    void ReleaseAlbedoWorkspaces();
    void Release();
};

struct ProbeSetData
{
    Enlighten::RadProbeSetCore* probeSetCore = nullptr;
    ProbeSetPositions* positions = nullptr;
};

class GIDataStore
{
public:
    GIDataStore() = default;
    // Releases what is still held (the runtime manager unloads first).
    ~GIDataStore();
    GIDataStore(const GIDataStore&) = delete;
    GIDataStore& operator=(const GIDataStore&) = delete;

    RadiosityData* FindSystemData(const Hash128& hash);
    ProbeSetData* FindProbeSetData(const Hash128& hash);

    bool LoadInputWorkspaceFile(const QueltStr& folder, const Hash128& hash);
    bool LoadVisibilityFile(const QueltStr& folder, const Hash128& hash);
    bool LoadMaterialDataFile(const QueltStr& folder, const Hash128& hash);
    // Core, directionality and chart map; a missing directionality or chart
    // map drops everything loaded for the hash.
    bool LoadSystemCoreFiles(const QueltStr& folder, const Hash128& hash);
    bool LoadProbeSetFiles(const QueltStr& folder, const Hash128& hash);

    void UnloadSystemData(const Hash128& hash);
    void UnloadProbeSetData(const Hash128& hash);
    void CommitNewData();
    void UnloadSystemsNotIn(const SortedHash128Set& wanted);
    void UnloadProbeSetsNotIn(const SortedHash128Set& wanted);
    void ReleaseAllAlbedoWorkspaces();

    const SortedHash128Set& GetLoadedSystems() const { return m_LoadedSystems; }
    const SortedHash128Set& GetLoadedProbeSets() const { return m_LoadedProbeSets; }
    const SortedHash128Set& GetNewSystems() const { return m_NewSystems; }
    const SortedHash128Set& GetNewProbeSets() const { return m_NewProbeSets; }
    size_t GetSystemRecordCount() const { return m_SystemData.size(); }
    size_t GetProbeSetRecordCount() const { return m_ProbeSetData.size(); }

private:
    SortedHash128Set m_LoadedSystems;
    SortedHash128Set m_NewSystems;
    std::map<Hash128, RadiosityData> m_SystemData;
    SortedHash128Set m_LoadedProbeSets;
    SortedHash128Set m_NewProbeSets;
    std::map<Hash128, ProbeSetData> m_ProbeSetData;
};
