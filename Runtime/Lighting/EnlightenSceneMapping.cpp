/*
 * Joins the realtime GI data of several loaded scenes in flat arrays that refer to one another by
 * index. AddScene appends a scene and shifts its indices past what is already there; RemoveScene
 * cuts a scene out and shifts the later ones back. Both then rebuild m_RendererIndex, the sorted
 * table that FindRenderer searches. The lookups check stored indices before following them and
 * answer with null, -1, false, 0 or an empty hash when nothing fits.
 */
#include "Runtime/Lighting/EnlightenSceneMapping.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <algorithm>

namespace
{
// Moves the tail down over the gap and cuts the end: removing 2 items at place 1 of 5 moves items
// 3 and 4 to places 1 and 2 and leaves 3. The range must lie inside the array.
template <class T> void EraseRange(dynamic_array<T>& array, size_t first, size_t count)
{
    std::move(array.begin() + first + count, array.end(), array.begin() + first);
    array.resize_initialized(array.size() - count);
}

// The two arrays must differ, since growing the one being read would upset the loop.
template <class T> void Append(dynamic_array<T>& to, const dynamic_array<T>& from)
{
    for (const T& item : from)
        to.push_back(item);
}
} // namespace

EnlightenSceneMapping::EnlightenSceneMapping()
    : m_Renderers(kMemRenderer), m_Systems(kMemRenderer), m_Probesets(kMemRenderer), m_SystemAtlases(kMemRenderer),
      m_TerrainChunks(kMemRenderer), m_SceneRanges(kMemRenderer), m_RendererIndex(kMemRenderer)
{
}

// Must run after any change to the places of the renderers. The stable sort keeps array order
// among equal IDs and unique keeps the first, so a renderer listed twice is found by its earliest
// record: IDs 7, 3, 7 give (3, 1) and (7, 0).
void EnlightenSceneMapping::RebuildRendererIndex()
{
    m_RendererIndex.clear();
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        m_RendererIndex.push_back(std::make_pair(m_Renderers[i].renderer.GetInstanceID(), int(i)));
    std::stable_sort(m_RendererIndex.begin(), m_RendererIndex.end(),
                     [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first < b.first; });
    auto end =
        std::unique(m_RendererIndex.begin(), m_RendererIndex.end(),
                    [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first == b.first; });
    m_RendererIndex.resize_initialized(size_t(end - m_RendererIndex.begin()));
}

void EnlightenSceneMapping::ResetSceneRanges(int sceneHandle)
{
    m_SceneRanges.clear();
    // An empty mapping gets no range, so FindSceneRange then gives -1 for the scene.
    if (!m_Systems.empty())
    {
        SceneRange range;
        range.sceneHandle = sceneHandle;
        range.count = uint32_t(m_Systems.size());
        m_SceneRanges.push_back(range);
    }
}

int EnlightenSceneMapping::FindSceneRange(int sceneHandle) const
{
    for (size_t i = 0; i < m_SceneRanges.size(); ++i)
        if (m_SceneRanges[i].sceneHandle == sceneHandle)
            return int(i);
    return -1;
}

void EnlightenSceneMapping::AddScene(int sceneHandle, const EnlightenSceneMapping& other)
{
    // The sizes before appending are the offsets for the new scene. With 10 renderers and 4
    // systems already present, its system 0 becomes 4, and a rendererIndex of 2 becomes 12.
    const uint32_t r = uint32_t(m_Renderers.size()), s = uint32_t(m_Systems.size());
    const uint32_t a = uint32_t(m_SystemAtlases.size()), t = uint32_t(m_TerrainChunks.size());
    SceneRange range;
    range.sceneHandle = sceneHandle;
    range.first = s;
    range.count = uint32_t(other.m_Systems.size());
    m_SceneRanges.push_back(range);
    // The probe sets stay those of the scene loaded first.
    Append(m_Renderers, other.m_Renderers);
    Append(m_Systems, other.m_Systems);
    Append(m_SystemAtlases, other.m_SystemAtlases);
    Append(m_TerrainChunks, other.m_TerrainChunks);
    for (size_t i = r; i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId += int32_t(s);
    for (size_t i = s; i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex += r;
        m_Systems[i].atlasIndex += int32_t(a);
    }
    for (size_t i = a; i < m_SystemAtlases.size(); ++i)
        m_SystemAtlases[i].firstSystemId += int32_t(s);
    for (size_t i = t; i < m_TerrainChunks.size(); ++i)
        m_TerrainChunks[i].firstSystemId += int32_t(s);
    RebuildRendererIndex();
}

// Returns how later lightmap indices must move, or a default shift when nothing was removed or
// nothing follows. It relies on a scene's systems, renderers and atlases lying together and in
// order, because the first and last system alone give the ranges to cut.
LightmapIndexShift EnlightenSceneMapping::RemoveScene(int rangePosition)
{
    // The -1 from FindSceneRange ends here, without an error.
    if (rangePosition < 0 || size_t(rangePosition) >= m_SceneRanges.size())
        return LightmapIndexShift();
    const SceneRange range = m_SceneRanges[size_t(rangePosition)];
    const size_t s = range.first, n = range.count;
    // Every index of the range must lie inside its array; damaged data is
    // left as it is.
    bool valid = n > 0 && s <= m_Systems.size() && n <= m_Systems.size() - s;
    size_t a0 = 0, a1 = 0, r0 = 0, r1 = 0;
    if (valid)
    {
        const EnlightenSystemInformation& first = m_Systems[s];
        const EnlightenSystemInformation& last = m_Systems[s + n - 1];
        valid = first.atlasIndex >= 0 && last.atlasIndex >= first.atlasIndex &&
                size_t(last.atlasIndex) < m_SystemAtlases.size() && first.rendererIndex <= last.rendererIndex &&
                uint64_t(last.rendererIndex) + last.rendererSize <= m_Renderers.size();
        // a1 is the last atlas itself, while r1 is one past the last renderer; hence the + 1 in
        // the atlas counts only.
        a0 = size_t(first.atlasIndex);
        a1 = size_t(last.atlasIndex);
        r0 = first.rendererIndex;
        r1 = size_t(last.rendererIndex) + last.rendererSize;
    }
    if (!valid)
    {
        ErrorString("The realtime GI mapping of the unloaded scene points past its data; nothing is removed.");
        return LightmapIndexShift();
    }
    // Taken before the range is erased, while the position and size still match.
    const bool wasLast = size_t(rangePosition) == m_SceneRanges.size() - 1;
    EraseRange(m_Renderers, r0, r1 - r0);
    EraseRange(m_Systems, s, n);
    m_SceneRanges.erase(m_SceneRanges.begin() + rangePosition);
    EraseRange(m_SystemAtlases, a0, a1 + 1 - a0);
    // After the cut, the records from r0 on are those of later scenes, so only they move back. The
    // loops below follow the same pattern.
    for (size_t i = r0; i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId -= int32_t(n);
    for (size_t i = s; i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex -= uint32_t(r1 - r0);
        m_Systems[i].atlasIndex -= int32_t(a1 + 1 - a0);
    }
    for (size_t i = size_t(rangePosition); i < m_SceneRanges.size(); ++i)
        m_SceneRanges[i].first -= uint32_t(n);
    for (size_t i = a0; i < m_SystemAtlases.size(); ++i)
        m_SystemAtlases[i].firstSystemId -= int32_t(n);
    // Chunk records are tested one by one. With s = 4 and n = 3, a first system of 5 is erased, 8
    // becomes 5 and 2 stays. After an erase i does not advance, as the next record has moved into
    // its place.
    for (size_t i = 0; i < m_TerrainChunks.size();)
    {
        const int64_t first = m_TerrainChunks[i].firstSystemId;
        if (first >= int64_t(s) && first < int64_t(s + n))
        {
            m_TerrainChunks.erase(m_TerrainChunks.begin() + long(i));
            continue;
        }
        if (first >= int64_t(s + n))
            m_TerrainChunks[i].firstSystemId -= int32_t(n);
        ++i;
    }
    RebuildRendererIndex();
    if (wasLast)
        return LightmapIndexShift();
    LightmapIndexShift shift;
    // If atlases 2 to 4 were removed, firstIndex is 5 and delta is -3, so index 5 becomes 2.
    shift.firstIndex = uint32_t(a1 + 1);
    shift.delta = -int32_t(a1 + 1 - a0);
    return shift;
}

// The pointer leads into m_Renderers and holds only until a scene is added or removed.
const EnlightenRendererInformation* EnlightenSceneMapping::FindRenderer(int instanceID) const
{
    auto it = std::lower_bound(m_RendererIndex.begin(), m_RendererIndex.end(), instanceID,
                               [](const std::pair<int, int>& entry, int id) { return entry.first < id; });
    if (it == m_RendererIndex.end() || it->first != instanceID)
        return nullptr;
    return &m_Renderers[size_t(it->second)];
}

Hash128 EnlightenSceneMapping::GetSystemHashOfRenderer(int instanceID) const
{
    const EnlightenRendererInformation* record = FindRenderer(instanceID);
    if (record == nullptr || record->systemId < 0 || size_t(record->systemId) >= m_Systems.size())
        return Hash128();
    return m_Systems[size_t(record->systemId)].inputSystemHash;
}

// The chunk record does not name its terrain; the ID comes from the first renderer of its first
// system. 0 means it could not be found, which is why callers rule out 0 before comparing.
int EnlightenSceneMapping::TerrainOfChunks(const EnlightenTerrainChunksInformation& chunks) const
{
    if (chunks.firstSystemId < 0 || size_t(chunks.firstSystemId) >= m_Systems.size())
        return 0;
    const uint32_t first = m_Systems[size_t(chunks.firstSystemId)].rendererIndex;
    return first < m_Renderers.size() ? m_Renderers[first].renderer.GetInstanceID() : 0;
}

bool EnlightenSceneMapping::ChunksFitSystems(const EnlightenTerrainChunksInformation& chunks) const
{
    if (chunks.firstSystemId < 0 || chunks.numChunksInX <= 0 || chunks.numChunksInY <= 0)
        return false;
    // Widened first, since a grid of 65536 x 65536 would overflow 32 bits.
    const int64_t count = int64_t(chunks.numChunksInX) * chunks.numChunksInY;
    return int64_t(chunks.firstSystemId) + count <= int64_t(m_Systems.size());
}

Hash128 EnlightenSceneMapping::GetRendererInstanceHash(int instanceID) const
{
    // A match with a nonzero ID means TerrainOfChunks has already checked both indices, so they
    // are used here directly.
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
        if (instanceID != 0 && TerrainOfChunks(chunks) == instanceID)
            return m_Renderers[m_Systems[size_t(chunks.firstSystemId)].rendererIndex].instanceHash;
    const EnlightenRendererInformation* record = FindRenderer(instanceID);
    return record != nullptr ? record->instanceHash : Hash128();
}

int EnlightenSceneMapping::FindSystemIndex(const Hash128& hash) const
{
    for (size_t i = 0; i < m_Systems.size(); ++i)
        if (m_Systems[i].inputSystemHash == hash)
            return int(i);
    return -1;
}

const EnlightenSystemInformation* EnlightenSceneMapping::FindSystem(const Hash128& hash) const
{
    const int index = FindSystemIndex(hash);
    return index >= 0 ? &m_Systems[size_t(index)] : nullptr;
}

const EnlightenRendererInformation* EnlightenSceneMapping::GetRenderersOfSystem(int systemIndex) const
{
    if (systemIndex < 0 || size_t(systemIndex) >= m_Systems.size())
        return nullptr;
    const EnlightenSystemInformation& system = m_Systems[size_t(systemIndex)];
    // The sum is made in 64 bits so it cannot wrap. The second test refuses a system with no
    // renderers whose index equals the array size, as there is no element to point at.
    if (uint64_t(system.rendererIndex) + system.rendererSize > m_Renderers.size() ||
        system.rendererIndex >= m_Renderers.size())
        return nullptr;
    return &m_Renderers[system.rendererIndex];
}

int EnlightenSceneMapping::GetRendererCountOfSystem(int systemIndex) const
{
    return GetRenderersOfSystem(systemIndex) != nullptr ? int(m_Systems[size_t(systemIndex)].rendererSize) : 0;
}

const EnlightenSystemAtlasInformation*
EnlightenSceneMapping::GetAtlasOfSystem(const EnlightenSystemInformation* system) const
{
    // Null is accepted so that the result of FindSystem can be passed straight in.
    if (system == nullptr || system->atlasIndex < 0 || size_t(system->atlasIndex) >= m_SystemAtlases.size())
        return nullptr;
    return &m_SystemAtlases[size_t(system->atlasIndex)];
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::FindAtlasOfSystem(const Hash128& hash) const
{
    return GetAtlasOfSystem(FindSystem(hash));
}

bool EnlightenSceneMapping::FindTerrainChunks(int terrainID, int& firstSystem, int& chunksX, int& chunksY) const
{
    // The outputs are written only on a match and otherwise keep the caller's values.
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
        if (terrainID != 0 && TerrainOfChunks(chunks) == terrainID)
        {
            firstSystem = chunks.firstSystemId;
            chunksX = chunks.numChunksInX;
            chunksY = chunks.numChunksInY;
            return true;
        }
    return false;
}

bool EnlightenSceneMapping::GetTerrainChunkLightmapST(int terrainID, const Hash128& hash, Vector4f& st) const
{
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        if (terrainID == 0 || TerrainOfChunks(chunks) != terrainID || !ChunksFitSystems(chunks))
            continue;
        const int count = chunks.numChunksInX * chunks.numChunksInY;
        for (int k = 0; k < count; ++k)
            if (m_Systems[size_t(chunks.firstSystemId + k)].inputSystemHash == hash)
            {
                const float nx = float(chunks.numChunksInX), ny = float(chunks.numChunksInY);
                // Chunks are numbered along X first. In a 4 x 2 grid chunk 6 is column 2 of row 1,
                // giving scale (0.25, 0.5) and offset (0.5, 0.5).
                st = Vector4f(1.0f / nx, 1.0f / ny, float(k % chunks.numChunksInX) / nx,
                              float(k / chunks.numChunksInX) / ny);
                return true;
            }
    }
    return false;
}

bool EnlightenSceneMapping::FindTerrainChunkCounts(const Hash128& hash, int& chunksX, int& chunksY) const
{
    // Only the hash of a grid's first system is compared; the hashes of its other chunks do not
    // match here.
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
        if (chunks.firstSystemId >= 0 && size_t(chunks.firstSystemId) < m_Systems.size() &&
            m_Systems[size_t(chunks.firstSystemId)].inputSystemHash == hash)
        {
            chunksX = chunks.numChunksInX;
            chunksY = chunks.numChunksInY;
            return true;
        }
    return false;
}

void EnlightenSceneMapping::GetRadiositySystemHashes(dynamic_array<Hash128>& out) const
{
    out.resize_initialized(m_Systems.size());
    for (size_t i = 0; i < m_Systems.size(); ++i)
        out[i] = m_Systems[i].radiositySystemHash;
}

Vector4f CalculateDynamicLightmapST(bool staticallyBatched, const Vector4f& s,
                                    const EnlightenRendererInformation& record)
{
    const Vector4f& r = record.dynamicLightmapSTInSystem;
    if (!staticallyBatched)
        return r;
    // Undoes s before applying r, for coordinates that s has already transformed; s.x and s.y must
    // not be 0. With s.x 0.5, s.z 0.25, r.x 0.2 and r.z 0.1 the result is scale 0.4 and offset 0:
    // coordinate 1 became 0.75 under s, and 0.75 x 0.4 = 0.3, the same as 1 x 0.2 + 0.1.
    return Vector4f(r.x / s.x, r.y / s.y, r.z - (s.z / s.x) * r.x, r.w - (s.w / s.y) * r.y);
}
