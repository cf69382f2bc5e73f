/*
 * Systems own consecutive runs of renderer records, and each record points back at its system by
 * index. A system also points at its atlas, while atlases and terrain chunk records name the first
 * of their systems, so adding or removing a scene has to renumber all of these links together.
 * Lookups by instance ID go through a sorted index derived from the renderer array. That index is
 * rebuilt after a read and must be rebuilt by hand after editing through the mutable getters.
 * Scene ranges record which part of the arrays came from which scene, and adding and removing
 * scenes depend on them.
 */
#pragma once
// The realtime GI table of a scene: which systems, atlases and terrain chunks
// its renderers belong to. Stored inside the lightmap settings, merged when
// scenes load additively and shrunk when they unload. Indices read from a
// file are checked where they are used: one that points past its array
// answers "none". Main thread.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Lighting/LightmapIndexShift.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Serialization/Transfer/Hash128SerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

#include <utility>

struct EnlightenRendererInformation
{
    PPtr<Object> renderer;
    // Scale in x and y, offset in z and w. The default is the identity: scale 1, offset 0.
    Vector4f dynamicLightmapSTInSystem = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    // Index into m_Systems, with -1 for no system. It is local to one mapping, so merging adds the
    // number of systems already present: 0 becomes 4 behind four systems.
    int32_t systemId = -1;
    Hash128 instanceHash;

    static const char* GetTypeString() { return "EnlightenRendererInformation"; }
    static bool MightContainPPtr() { return true; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderer, "renderer");
        transfer.Transfer(dynamicLightmapSTInSystem, "dynamicLightmapSTInSystem");
        transfer.Transfer(systemId, "systemId");
        transfer.Transfer(instanceHash, "instanceHash");
    }
};

struct EnlightenSystemInformation
{
    // First record of this system's run in m_Renderers. Index 2 with size 2 covers records 2 and
    // 3. Both values come from a file and are unsigned, so a bounds check must not add them in 32
    // bits: 1 + 0xFFFFFFFF wraps to 0 and would seem to fit.
    uint32_t rendererIndex = 0;
    uint32_t rendererSize = 0;
    // Index into m_SystemAtlases. Unlike systemId, the default 0 names a real atlas as soon as one
    // exists.
    int32_t atlasIndex = 0;
    int32_t atlasOffsetX = 0;
    int32_t atlasOffsetY = 0;
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;

    static const char* GetTypeString() { return "EnlightenSystemInformation"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rendererIndex, "rendererIndex");
        transfer.Transfer(rendererSize, "rendererSize");
        transfer.Transfer(atlasIndex, "atlasIndex");
        transfer.Transfer(atlasOffsetX, "atlasOffsetX");
        transfer.Transfer(atlasOffsetY, "atlasOffsetY");
        transfer.Transfer(inputSystemHash, "inputSystemHash");
        transfer.Transfer(radiositySystemHash, "radiositySystemHash");
    }
};

struct EnlightenSystemAtlasInformation
{
    int32_t atlasSize = 0;
    Hash128 atlasHash;
    int32_t firstSystemId = 0;

    static const char* GetTypeString() { return "EnlightenSystemAtlasInformation"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(atlasSize, "atlasSize");
        transfer.Transfer(atlasHash, "atlasHash");
        transfer.Transfer(firstSystemId, "firstSystemId");
    }
};

struct EnlightenTerrainChunksInformation
{
    // The chunks are consecutive systems from here on, numInX times numInY of them, with X running
    // fastest. With first system 1 and 2 x 3 chunks, system 5 is tile 4: column 0, row 2.
    int32_t firstSystemId = 0;
    int32_t numChunksInX = 0;
    int32_t numChunksInY = 0;

    static const char* GetTypeString() { return "EnlightenTerrainChunksInformation"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstSystemId, "firstSystemId");
        transfer.Transfer(numChunksInX, "numChunksInX");
        transfer.Transfer(numChunksInY, "numChunksInY");
    }
};

class EnlightenSceneMapping
{
public:
    EnlightenSceneMapping();

    static const char* GetTypeString() { return "EnlightenSceneMapping"; }
    static bool MightContainPPtr() { return true; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    const dynamic_array<EnlightenRendererInformation>& GetRenderers() const { return m_Renderers; }
    const dynamic_array<EnlightenSystemInformation>& GetSystems() const { return m_Systems; }
    const dynamic_array<Hash128>& GetProbesets() const { return m_Probesets; }
    const dynamic_array<EnlightenSystemAtlasInformation>& GetSystemAtlases() const { return m_SystemAtlases; }
    const dynamic_array<EnlightenTerrainChunksInformation>& GetTerrainChunks() const { return m_TerrainChunks; }
    const dynamic_array<SceneRange>& GetSceneRanges() const { return m_SceneRanges; }
    // For building and tests; call RebuildRendererIndex after changing.
    dynamic_array<EnlightenRendererInformation>& GetRenderers() { return m_Renderers; }
    dynamic_array<EnlightenSystemInformation>& GetSystems() { return m_Systems; }
    dynamic_array<Hash128>& GetProbesets() { return m_Probesets; }
    dynamic_array<EnlightenSystemAtlasInformation>& GetSystemAtlases() { return m_SystemAtlases; }
    dynamic_array<EnlightenTerrainChunksInformation>& GetTerrainChunks() { return m_TerrainChunks; }

    bool HasSystems() const { return !m_Systems.empty(); }

    // Must follow every change to m_Renderers, or lookups by instance ID use old positions. When
    // an ID occurs in several records, the lowest position is kept.
    void RebuildRendererIndex();
    // Makes the present contents the one range of this scene, at position 0. Call it once the
    // arrays are filled and before the first AddScene.
    void ResetSceneRanges(int sceneHandle);
    // Gives a position in GetSceneRanges, or -1 when the scene has no range. RemoveScene accepts
    // that -1 and removes nothing.
    int FindSceneRange(int sceneHandle) const;
    // Appends the other mapping's renderers, systems, atlases and terrain chunks and renumbers
    // their links. Probesets are not appended.
    void AddScene(int sceneHandle, const EnlightenSceneMapping& other);
    // A range whose indices point past the arrays is refused (logged, nothing
    // removed, empty shift).
    LightmapIndexShift RemoveScene(int rangePosition);

    const EnlightenRendererInformation* FindRenderer(int instanceID) const;
    // Goes from the renderer's first record through systemId to the system's inputSystemHash. An
    // unknown renderer or a systemId past the array gives a default Hash128.
    Hash128 GetSystemHashOfRenderer(int instanceID) const;
    Hash128 GetRendererInstanceHash(int instanceID) const;
    // Compares inputSystemHash, not radiositySystemHash; -1 when no system matches.
    int FindSystemIndex(const Hash128& hash) const;
    const EnlightenSystemInformation* FindSystem(const Hash128& hash) const;
    // Points into m_Renderers, so do not keep it across AddScene or RemoveScene. It is null, and
    // the count below 0, both for a bad system index and for a run that does not fit the array.
    const EnlightenRendererInformation* GetRenderersOfSystem(int systemIndex) const;
    int GetRendererCountOfSystem(int systemIndex) const;
    const EnlightenSystemAtlasInformation* GetAtlasOfSystem(const EnlightenSystemInformation* system) const;
    const EnlightenSystemAtlasInformation* FindAtlasOfSystem(const Hash128& hash) const;
    // Matches only the renderer in the first record of the chunks' first system; renderers of the
    // later chunks are not found.
    bool FindTerrainChunks(int terrainID, int& firstSystem, int& chunksX, int& chunksY) const;
    // The scale is one over the chunk counts and the offset is the tile's column and row times
    // that scale. Returns false when the system lies outside this terrain's chunks.
    bool GetTerrainChunkLightmapST(int terrainID, const Hash128& hash, Vector4f& st) const;
    // Succeeds only for the hash of a terrain's first system, not for its other chunks.
    bool FindTerrainChunkCounts(const Hash128& hash, int& chunksX, int& chunksY) const;
    void GetRadiositySystemHashes(dynamic_array<Hash128>& out) const;

private:
    // The terrain of a chunk record: the renderer of its first system's first
    // record; 0 when an index points past its array.
    int TerrainOfChunks(const EnlightenTerrainChunksInformation& chunks) const;
    bool ChunksFitSystems(const EnlightenTerrainChunksInformation& chunks) const;

    dynamic_array<EnlightenRendererInformation> m_Renderers;
    dynamic_array<EnlightenSystemInformation> m_Systems;
    dynamic_array<Hash128> m_Probesets;
    dynamic_array<EnlightenSystemAtlasInformation> m_SystemAtlases;
    dynamic_array<EnlightenTerrainChunksInformation> m_TerrainChunks;
    // Left out of Transfer, so reading a file does not fill it.
    dynamic_array<SceneRange> m_SceneRanges;
    // (renderer instance ID, first record), sorted by instance ID.
    dynamic_array<std::pair<int, int>> m_RendererIndex;
};

// A renderer's realtime lightmap scale and offset: the stored one, corrected
// for a statically batched renderer whose own realtime scale/offset is given.
Vector4f CalculateDynamicLightmapST(bool staticallyBatched, const Vector4f& rendererST,
                                    const EnlightenRendererInformation& record);

template <class TransferFunction> void EnlightenSceneMapping::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Renderers, "m_Renderers");
    transfer.Transfer(m_Systems, "m_Systems");
    transfer.Transfer(m_Probesets, "m_Probesets");
    transfer.Transfer(m_SystemAtlases, "m_SystemAtlases");
    transfer.Transfer(m_TerrainChunks, "m_TerrainChunks");
    // The index is derived and never stored. Without this, lookups after a read would still use
    // positions from before it.
    if (transfer.IsReading())
        RebuildRendererIndex();
}
