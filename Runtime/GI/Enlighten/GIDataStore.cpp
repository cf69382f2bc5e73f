/*
 * Loads precomputed GI files into records keyed by data hash, builds the albedo workspaces derived
 * from them, and frees both. A load reads into a local pointer first and replaces the record's
 * object only when the read succeeds. The core loads alone put a hash in the "new" sets; the
 * commit moves it to the loaded sets, and unloading by a wanted set compares against those loaded
 * sets only. The albedo workspaces are made on first use, so the input workspace, the core and the
 * material data must be loaded before a getter can return one.
 */
#include "Runtime/GI/Enlighten/GIDataStore.h"

#include <cstring>

namespace
{
// A failed allocation comes back as null and is not cleared. The block must be freed with
// GeoAlignedFree, which is what FreeMember uses.
void* AllocateZeroed(size_t size)
{
    void* memory = Geo::GeoAlignedMalloc(size, 16);
    if (memory != nullptr)
        std::memset(memory, 0, size);
    return memory;
}

// Taking the pointer by reference lets the member be cleared along with the free, so a null member
// means "not made" to the getters and a second release cannot free twice.
template <class T> void FreeMember(T*& member)
{
    Geo::GeoAlignedFree(member);
    member = nullptr;
}
} // namespace

bool RadiosityData::GetAlbedoTextureSize(int& width, int& height) const
{
    if (systemCore == nullptr)
        return false;
    return Enlighten::GetTextureSize(systemCore, Enlighten::kAlbedoTexture, &width, &height);
}

// Rebuilds all five workspaces, even when a getter missed only one, so pointers taken from any of
// them before the call are dead after it. When one step fails the others stay in place, and the
// next getter that finds its member null runs the whole build again.
bool RadiosityData::CreateAlbedoWorkspaces()
{
    // Checked before anything is freed: when an input is missing, the workspaces already made stay
    // as they are.
    if (inputWorkspace == nullptr || systemCore == nullptr || materialData == nullptr)
        return false;
    FreeMember(dynamicMaterialWorkspace);
    if (void* memory = AllocateZeroed(Enlighten::CalcDynamicMaterialWorkspaceSize(materialData)))
    {
        // FreeMember later passes the returned pointer to GeoAlignedFree, so this relies on it
        // being the address of the block. When the creation fails no member holds the block, hence
        // the free right here.
        dynamicMaterialWorkspace = Enlighten::CreateDynamicMaterialWorkspace(materialData, memory);
        if (dynamicMaterialWorkspace == nullptr)
            Geo::GeoAlignedFree(memory);
    }
    FreeMember(albedoBuffer);
    if (void* memory = AllocateZeroed(Enlighten::CalcAlbedoBufferSize(inputWorkspace)))
    {
        albedoBuffer = Enlighten::CreateAlbedoBuffer(inputWorkspace, memory);
        if (albedoBuffer == nullptr)
            Geo::GeoAlignedFree(memory);
    }
    FreeMember(emissiveBuffer);
    if (void* memory = AllocateZeroed(Enlighten::CalcEmissiveBufferSize(inputWorkspace)))
    {
        emissiveBuffer = Enlighten::CreateEmissiveBuffer(inputWorkspace, memory);
        if (emissiveBuffer == nullptr)
            Geo::GeoAlignedFree(memory);
    }
    int width = 0, height = 0;
    FreeMember(albedoTextureData);
    FreeMember(emissiveTextureData);
    // Without a size both textures stay null and the result is false, although the buffers above
    // may exist.
    if (GetAlbedoTextureSize(width, height))
    {
        // Four bytes per texel: 3 x 2 texels take 24 bytes. Widening each factor first keeps the
        // product out of int arithmetic.
        const size_t bytes = size_t(width) * size_t(height) * 4;
        albedoTextureData = static_cast<uint8_t*>(AllocateZeroed(bytes));
        emissiveTextureData = static_cast<uint8_t*>(AllocateZeroed(bytes));
    }
    return dynamicMaterialWorkspace != nullptr && albedoBuffer != nullptr && emissiveBuffer != nullptr &&
           albedoTextureData != nullptr && emissiveTextureData != nullptr;
}

// Like the other getters, returns null when the build could not make this member, and tries again
// on the next call.
uint8_t* RadiosityData::GetAlbedoTextureData()
{
    if (albedoTextureData == nullptr)
        CreateAlbedoWorkspaces();
    return albedoTextureData;
}
uint8_t* RadiosityData::GetEmissiveTextureData()
{
    if (emissiveTextureData == nullptr)
        CreateAlbedoWorkspaces();
    return emissiveTextureData;
}
void* RadiosityData::GetAlbedoBuffer()
{
    if (albedoBuffer == nullptr)
        CreateAlbedoWorkspaces();
    return albedoBuffer;
}
void* RadiosityData::GetEmissiveBuffer()
{
    if (emissiveBuffer == nullptr)
        CreateAlbedoWorkspaces();
    return emissiveBuffer;
}
void* RadiosityData::GetDynamicMaterialWorkspace()
{
    if (dynamicMaterialWorkspace == nullptr)
        CreateAlbedoWorkspaces();
    return dynamicMaterialWorkspace;
}

// The loaded inputs stay, so the next getter builds the workspaces anew with zeroed texels;
// whatever was rendered into them is gone.
void RadiosityData::ReleaseAlbedoWorkspaces()
{
    FreeMember(dynamicMaterialWorkspace);
    FreeMember(albedoBuffer);
    FreeMember(emissiveBuffer);
    FreeMember(albedoTextureData);
    FreeMember(emissiveTextureData);
}

// Each pointer is cleared after its free, so a record can be released twice or filled again.
void RadiosityData::Release()
{
    Enlighten::FreeInputWorkspace(inputWorkspace);
    inputWorkspace = nullptr;
    Enlighten::FreeVisibilityData(visibilityData);
    visibilityData = nullptr;
    Enlighten::FreeRadSystemCore(systemCore);
    systemCore = nullptr;
    Enlighten::FreeClusterAlbedoWorkspaceMaterialData(materialData);
    materialData = nullptr;
    if (directionality != nullptr)
        directionality->Release();
    directionality = nullptr;
    FreeGIChartMap(chartMap);
    chartMap = nullptr;
    ReleaseAlbedoWorkspaces();
}

// Walks the records rather than the hash sets, because a record with only some of its files loaded
// is in no set.
GIDataStore::~GIDataStore()
{
    for (auto& entry : m_SystemData)
        entry.second.Release();
    for (auto& entry : m_ProbeSetData)
    {
        Enlighten::FreeRadProbeSetCore(entry.second.probeSetCore);
        FreeProbeSetPositions(entry.second.positions);
    }
}

// The pointer stays valid while other records come and go, since map nodes do not move; unloading
// this hash ends it. A record may hold only some of its members.
RadiosityData* GIDataStore::FindSystemData(const Hash128& hash)
{
    auto it = m_SystemData.find(hash);
    return it != m_SystemData.end() ? &it->second : nullptr;
}

ProbeSetData* GIDataStore::FindProbeSetData(const Hash128& hash)
{
    auto it = m_ProbeSetData.find(hash);
    return it != m_ProbeSetData.end() ? &it->second : nullptr;
}

bool GIDataStore::LoadInputWorkspaceFile(const QueltStr& folder, const Hash128& hash)
{
    Enlighten::InputWorkspace* workspace = nullptr;
    if (!ReadInputWorkspaceFile(workspace, folder, hash))
        return false;
    // Makes the record when this is the first file loaded for the hash; the files may come in any
    // order.
    RadiosityData& data = m_SystemData[hash];
    Enlighten::FreeInputWorkspace(data.inputWorkspace);
    data.inputWorkspace = workspace;
    return true;
}

bool GIDataStore::LoadVisibilityFile(const QueltStr& folder, const Hash128& hash)
{
    void* visibility = nullptr;
    if (!ReadVisibilityFile(visibility, folder, hash))
        return false;
    RadiosityData& data = m_SystemData[hash];
    Enlighten::FreeVisibilityData(data.visibilityData);
    data.visibilityData = visibility;
    return true;
}

bool GIDataStore::LoadMaterialDataFile(const QueltStr& folder, const Hash128& hash)
{
    Enlighten::ClusterAlbedoWorkspaceMaterialData* material = nullptr;
    if (!ReadMaterialDataFile(material, folder, hash))
        return false;
    RadiosityData& data = m_SystemData[hash];
    Enlighten::FreeClusterAlbedoWorkspaceMaterialData(data.materialData);
    data.materialData = material;
    return true;
}

// The core goes into the record before the other two files are read, so a failure there has to
// undo the whole record, including what other loads put in it. Only this load registers the hash
// as new.
bool GIDataStore::LoadSystemCoreFiles(const QueltStr& folder, const Hash128& hash)
{
    Enlighten::RadSystemCore* core = nullptr;
    if (!ReadSystemCoreFile(core, folder, hash))
        return false;
    RadiosityData& data = m_SystemData[hash];
    Enlighten::FreeRadSystemCore(data.systemCore);
    data.systemCore = core;
    Geo::GeoRGBXTexture* directionality = nullptr;
    GIChartMap* chartMap = nullptr;
    if (!ReadDirectionalityFile(directionality, folder, hash) || !ReadChartMapFile(chartMap, folder, hash))
    {
        // When the chart map is what failed, the directionality read just before is still held
        // only by the local pointer.
        if (directionality != nullptr)
            directionality->Release();
        // Erases the record that data refers to; data must not be used after this.
        UnloadSystemData(hash);
        return false;
    }
    if (data.directionality != nullptr)
        data.directionality->Release();
    data.directionality = directionality;
    FreeGIChartMap(data.chartMap);
    data.chartMap = chartMap;
    m_NewSystems.Add(hash);
    return true;
}

bool GIDataStore::LoadProbeSetFiles(const QueltStr& folder, const Hash128& hash)
{
    Enlighten::RadProbeSetCore* core = nullptr;
    if (!ReadProbeSetCoreFile(core, folder, hash))
        return false;
    ProbeSetData& data = m_ProbeSetData[hash];
    Enlighten::FreeRadProbeSetCore(data.probeSetCore);
    data.probeSetCore = core;
    ProbeSetPositions* positions = nullptr;
    if (!ReadProbePositionsFile(positions, folder, hash))
    {
        // Drops the core stored above too, so a probe set is registered only with both its core
        // and its positions.
        UnloadProbeSetData(hash);
        return false;
    }
    FreeProbeSetPositions(data.positions);
    data.positions = positions;
    m_NewProbeSets.Add(hash);
    return true;
}

// The hash is used after the erase and after the first removal, so it must not refer to a key
// inside the map or the sets. A hash without a record is still taken out of both sets.
void GIDataStore::UnloadSystemData(const Hash128& hash)
{
    auto it = m_SystemData.find(hash);
    if (it != m_SystemData.end())
    {
        it->second.Release();
        m_SystemData.erase(it);
    }
    m_LoadedSystems.Remove(hash);
    m_NewSystems.Remove(hash);
}

void GIDataStore::UnloadProbeSetData(const Hash128& hash)
{
    auto it = m_ProbeSetData.find(hash);
    if (it != m_ProbeSetData.end())
    {
        Enlighten::FreeRadProbeSetCore(it->second.probeSetCore);
        FreeProbeSetPositions(it->second.positions);
        m_ProbeSetData.erase(it);
    }
    m_LoadedProbeSets.Remove(hash);
    m_NewProbeSets.Remove(hash);
}

void GIDataStore::CommitNewData()
{
    for (const Hash128& hash : m_NewSystems)
        m_LoadedSystems.Add(hash);
    m_NewSystems.Clear();
    for (const Hash128& hash : m_NewProbeSets)
        m_LoadedProbeSets.Add(hash);
    m_NewProbeSets.Clear();
}

// With a and b loaded and only b wanted, removed holds a. Systems loaded but not yet committed are
// not compared and stay.
void GIDataStore::UnloadSystemsNotIn(const SortedHash128Set& wanted)
{
    dynamic_array<Hash128> added(kMemTempAlloc);
    dynamic_array<Hash128> removed(kMemTempAlloc);
    m_LoadedSystems.Diff(wanted, added, removed);
    // Iterates over the separate result array because each unload changes m_LoadedSystems.
    for (const Hash128& hash : removed)
        UnloadSystemData(hash);
}

void GIDataStore::UnloadProbeSetsNotIn(const SortedHash128Set& wanted)
{
    dynamic_array<Hash128> added(kMemTempAlloc);
    dynamic_array<Hash128> removed(kMemTempAlloc);
    m_LoadedProbeSets.Diff(wanted, added, removed);
    for (const Hash128& hash : removed)
        UnloadProbeSetData(hash);
}

void GIDataStore::ReleaseAllAlbedoWorkspaces()
{
    for (auto& entry : m_SystemData)
        entry.second.ReleaseAlbedoWorkspaces();
}
