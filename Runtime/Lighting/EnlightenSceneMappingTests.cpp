/*
 * Small synthetic mappings are built with predictable IDs and hashes, then merged, shrunk, queried
 * and deliberately damaged. MakeMapping fills the arrays directly and rebuilds the renderer index,
 * and Arrays flattens the links into a snapshot that can be compared before and after an
 * operation. Tests that add or remove scenes first call ResetSceneRanges, since the base scene
 * needs a range of its own. Refused removals are checked through a log handler that counts errors.
 */
#include "Runtime/Lighting/EnlightenSceneMapping.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The second half is the complement of the first, so even H(0) has bits set and differs from an
// all-zero hash, which keeps it apart from a "not found" answer.
Hash128 H(uint64_t v)
{
    return Hash128(v, ~v);
}

// A scene's mapping: `systems` systems, each with `perSystem` renderer
// records (instance IDs from firstRenderer on), two systems to an atlas.
EnlightenSceneMapping MakeMapping(int systems, int perSystem, int firstRenderer, uint64_t hashBase)
{
    EnlightenSceneMapping m;
    for (int s = 0; s < systems; ++s)
    {
        EnlightenSystemInformation system;
        system.rendererIndex = uint32_t(s * perSystem);
        system.rendererSize = uint32_t(perSystem);
        system.atlasIndex = s / 2;
        // Each kind of hash gets its own block above hashBase: input from 0, radiosity from 100,
        // instance from 200, atlas from 300 and probeset at 400. A lookup that compares the wrong
        // field therefore fails. The blocks stay apart as long as a mapping has at most 100
        // systems and 100 renderer records.
        system.inputSystemHash = H(hashBase + uint64_t(s));
        system.radiositySystemHash = H(hashBase + 100 + uint64_t(s));
        m.GetSystems().push_back(system);
        for (int r = 0; r < perSystem; ++r)
        {
            EnlightenRendererInformation renderer;
            // IDs follow the record order. With firstRenderer 100 and two records per system,
            // system 1 gets 102 and 103.
            renderer.renderer.SetInstanceID(firstRenderer + s * perSystem + r);
            renderer.systemId = s;
            renderer.instanceHash = H(hashBase + 200 + uint64_t(s * perSystem + r));
            m.GetRenderers().push_back(renderer);
        }
        // An atlas is added at every even system, so its position is s / 2, the same value
        // atlasIndex received above. Three systems give two atlases, the second with one system.
        if (s % 2 == 0)
        {
            EnlightenSystemAtlasInformation atlas;
            atlas.atlasSize = 256;
            atlas.firstSystemId = s;
            atlas.atlasHash = H(hashBase + 300 + uint64_t(s));
            m.GetSystemAtlases().push_back(atlas);
        }
    }
    m.GetProbesets().push_back(H(hashBase + 400));
    // The records were pushed past the class's own methods, so the index has to be brought up to
    // date before a lookup.
    m.RebuildRendererIndex();
    return m;
}

// Holds the links that renumbering changes, plus IDs and probesets. Scene ranges, chunk counts and
// the other hashes are not compared.
struct MappingArrays
{
    std::vector<int> rendererIDs, systemIds, rendererIndices, atlasIndices, atlasFirstSystems, chunkFirstSystems;
    std::vector<Hash128> probesets;
    bool operator==(const MappingArrays&) const = default;
};

MappingArrays Arrays(const EnlightenSceneMapping& m)
{
    MappingArrays a;
    for (const auto& r : m.GetRenderers())
    {
        a.rendererIDs.push_back(r.renderer.GetInstanceID());
        a.systemIds.push_back(r.systemId);
    }
    for (const auto& s : m.GetSystems())
    {
        a.rendererIndices.push_back(int(s.rendererIndex));
        a.atlasIndices.push_back(s.atlasIndex);
    }
    for (const auto& atlas : m.GetSystemAtlases())
        a.atlasFirstSystems.push_back(atlas.firstSystemId);
    for (const auto& c : m.GetTerrainChunks())
        a.chunkFirstSystems.push_back(c.firstSystemId);
    a.probesets.assign(m.GetProbesets().begin(), m.GetProbesets().end());
    return a;
}

// At namespace scope because the handler is a plain function and cannot capture a local. Set it to
// zero before each count.
int gErrors = 0;
bool CountErrors(LogType type, const char*, va_list)
{
    if (type == kLogTypeError)
        ++gErrors;
    return true;
}
} // namespace

TEST(EnlightenSceneMapping, AddingThenRemovingASceneRestoresTheArrays)
{
    // Four systems with two records each: 8 renderers, 4 systems and 2 atlases. These are the
    // offsets the added scene's links must receive.
    EnlightenSceneMapping base = MakeMapping(4, 2, 100, 0);
    EnlightenTerrainChunksInformation chunks;
    chunks.firstSystemId = 2;
    chunks.numChunksInX = 1;
    chunks.numChunksInY = 2;
    base.GetTerrainChunks().push_back(chunks);
    // Gives the base scene position 0, which is why scene 2 is expected at position 1 below.
    base.ResetSceneRanges(1);
    const MappingArrays before = Arrays(base);

    EnlightenSceneMapping added = MakeMapping(3, 1, 500, 1000);
    added.GetTerrainChunks().push_back(chunks);
    base.AddScene(2, added);
    ASSERT_EQ(base.GetSystems().size(), 7u);
    // Appended records are renumbered into the merged arrays.
    EXPECT_EQ(base.GetRenderers()[8].systemId, 4);
    // The added mapping's first run started at 0 and now starts behind the 8 base records.
    EXPECT_EQ(base.GetSystems()[4].rendererIndex, 8u);
    // System 6 is the added scene's third, with local atlas 1; the two base atlases make it 3.
    EXPECT_EQ(base.GetSystems()[6].atlasIndex, 3);
    EXPECT_EQ(base.GetSystemAtlases()[2].firstSystemId, 4);
    // Local first system 2 plus the four base systems.
    EXPECT_EQ(base.GetTerrainChunks()[1].firstSystemId, 6);
    EXPECT_EQ(base.GetProbesets().size(), 1u);
    // Passes through both renumbered steps: ID 501 is the added scene's second record, and its
    // system 1 has become 5.
    EXPECT_EQ(base.GetSystemHashOfRenderer(501), H(1001));

    const int range = base.FindSceneRange(2);
    ASSERT_EQ(range, 1);
    const LightmapIndexShift shift = base.RemoveScene(range);
    // The removed scene was the last one, so no atlas behind it moves. An empty shift carries the
    // largest uint32 as its first index.
    EXPECT_TRUE(shift.IsEmpty());
    EXPECT_EQ(shift.firstIndex, 0xFFFFFFFFu);
    EXPECT_TRUE(Arrays(base) == before);
    // Shows that removal also refreshes the renderer index; an old entry would still lead to a
    // record.
    EXPECT_EQ(base.FindRenderer(501), nullptr);
}

TEST(EnlightenSceneMapping, RemovingAnEarlierSceneShiftsTheAtlasesBehindIt)
{
    EnlightenSceneMapping m = MakeMapping(4, 1, 100, 0);
    m.ResetSceneRanges(1);
    m.AddScene(2, MakeMapping(2, 1, 200, 1000));
    const LightmapIndexShift shift = m.RemoveScene(m.FindSceneRange(1));
    // Scene 1 owned atlases 0 and 1. Indices from 2 upwards therefore drop by 2, and the remaining
    // scene's atlas goes from 2 to 0.
    EXPECT_EQ(shift.firstIndex, 2u);
    EXPECT_EQ(shift.delta, -2);
    ASSERT_EQ(m.GetSceneRanges().size(), 1u);
    // The range left over moves to the front with its data, so a later removal cuts at the right
    // place.
    EXPECT_EQ(m.GetSceneRanges()[0].first, 0u);
    EXPECT_EQ(m.GetSystems()[0].atlasIndex, 0);
    // This record held systemId 1, was raised to 5 by the merge and is back at 1 after four
    // systems have gone.
    EXPECT_EQ(m.GetRenderers()[1].systemId, 1);
    EXPECT_EQ(m.GetSystemHashOfRenderer(201), H(1001));
    // A scene that brought no systems has no range; removing nothing changes nothing.
    EXPECT_EQ(m.FindSceneRange(7), -1);
    EXPECT_TRUE(m.RemoveScene(-1).IsEmpty());
    EXPECT_EQ(m.GetSystems().size(), 2u);
}

TEST(EnlightenSceneMapping, QueriesFindRecordsAndAnswerNoneOutOfRange)
{
    EnlightenSceneMapping m = MakeMapping(3, 2, 100, 0);
    // A second record for renderer 100: the first one is found.
    EnlightenRendererInformation extra = m.GetRenderers()[0];
    // A different system makes the two records distinguishable. The copy sits at position 6,
    // behind the run of every system, so the runs stay as they were.
    extra.systemId = 2;
    m.GetRenderers().push_back(extra);
    m.RebuildRendererIndex();
    ASSERT_NE(m.FindRenderer(100), nullptr);
    EXPECT_EQ(m.FindRenderer(100)->systemId, 0);
    EXPECT_EQ(m.FindRenderer(99), nullptr);
    EXPECT_EQ(m.GetSystemHashOfRenderer(99), Hash128());
    EXPECT_EQ(m.FindSystemIndex(H(2)), 2);
    EXPECT_EQ(m.FindSystemIndex(H(9)), -1);
    // System 2 has atlasIndex 2 / 2 = 1.
    EXPECT_EQ(m.FindAtlasOfSystem(H(2)), &m.GetSystemAtlases()[1]);
    EXPECT_EQ(m.FindAtlasOfSystem(H(9)), nullptr);
    // The nearest invalid values on either side of the valid indices 0 to 2.
    for (int index : {-1, 3})
    {
        EXPECT_EQ(m.GetRenderersOfSystem(index), nullptr) << index;
        EXPECT_EQ(m.GetRendererCountOfSystem(index), 0) << index;
    }
    EXPECT_EQ(m.GetRenderersOfSystem(1), &m.GetRenderers()[2]);
    EXPECT_EQ(m.GetRendererCountOfSystem(1), 2);
    dynamic_array<Hash128> hashes;
    m.GetRadiositySystemHashes(hashes);
    ASSERT_EQ(hashes.size(), 3u);
    // Hashes come out in system order, and 102 is system 2's radiosity hash; its input hash would
    // be 2.
    EXPECT_EQ(hashes[2], H(102));
}

TEST(EnlightenSceneMapping, TerrainChunksGiveTheTileOfEachSystem)
{
    EnlightenSceneMapping m = MakeMapping(7, 1, 100, 0);
    // Systems 1 to 6 are a 2 x 3 terrain whose first record names 101.
    EnlightenTerrainChunksInformation chunks;
    chunks.firstSystemId = 1;
    chunks.numChunksInX = 2;
    chunks.numChunksInY = 3;
    m.GetTerrainChunks().push_back(chunks);
    Vector4f st;
    // System 5 is tile 5 - 1 = 4. With two columns that is column 0, row 2, so the scale is (1/2,
    // 1/3) and the offset (0, 2/3).
    ASSERT_TRUE(m.GetTerrainChunkLightmapST(101, H(5), st));
    EXPECT_FLOAT_EQ(st.x, 0.5f);
    EXPECT_FLOAT_EQ(st.y, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(st.z, 0.0f);
    EXPECT_FLOAT_EQ(st.w, 2.0f / 3.0f);
    // System 0 lies just before the terrain, so its tile number would be -1.
    EXPECT_FALSE(m.GetTerrainChunkLightmapST(101, H(0), st));
    // The system is one of the chunks, but renderer 100 is not the terrain they belong to.
    EXPECT_FALSE(m.GetTerrainChunkLightmapST(100, H(5), st));
    int first = 0, x = 0, y = 0;
    ASSERT_TRUE(m.FindTerrainChunks(101, first, x, y));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(x * y, 6);
    // Renderer 102 is in the second chunk's system; only the first chunk's renderer identifies the
    // terrain.
    EXPECT_FALSE(m.FindTerrainChunks(102, first, x, y));
    EXPECT_TRUE(m.FindTerrainChunkCounts(H(1), x, y));
    EXPECT_FALSE(m.FindTerrainChunkCounts(H(2), x, y));
    EXPECT_EQ(m.GetRendererInstanceHash(101), H(201));
    EXPECT_EQ(m.GetRendererInstanceHash(103), H(203));
    EXPECT_EQ(m.GetRendererInstanceHash(999), Hash128());
}

TEST(EnlightenSceneMapping, IndicesPastTheirArraysAnswerNoneAndAreNotRemoved)
{
    enum Damage
    {
        kSystemId,
        kRendererIndex,
        kRendererSize,
        kAtlasIndex,
        kChunkFirstSystem
    };
    for (Damage damage : {kSystemId, kRendererIndex, kRendererSize, kAtlasIndex, kChunkFirstSystem})
    {
        SCOPED_TRACE(int(damage));
        // Built anew for each kind of damage, so every pass has exactly one bad link. The chunk
        // record keeps first system 0, which makes renderer 100 its terrain.
        EnlightenSceneMapping m = MakeMapping(2, 1, 100, 0);
        EnlightenTerrainChunksInformation chunks;
        chunks.numChunksInX = 1;
        chunks.numChunksInY = 1;
        m.GetTerrainChunks().push_back(chunks);
        switch (damage)
        {
        case kSystemId:
            m.GetRenderers()[1].systemId = 1000;
            break;
        case kRendererIndex:
            m.GetSystems()[1].rendererIndex = 70000;
            break;
        case kRendererSize:
            // The run starts at 1, so its end wraps to 0 in 32-bit arithmetic. A check that adds
            // start and size that way would accept it.
            m.GetSystems()[1].rendererSize = 0xFFFFFFFFu;
            break;
        case kAtlasIndex:
            m.GetSystems()[1].atlasIndex = 5;
            break;
        case kChunkFirstSystem:
            m.GetTerrainChunks()[0].firstSystemId = 1 << 30;
            m.GetTerrainChunks()[0].numChunksInX = 1 << 20;
            break;
        }
        m.RebuildRendererIndex();
        // A reference into the systems array, so it is used only before RemoveScene can change
        // that array.
        const EnlightenSystemInformation& system = m.GetSystems()[1];
        if (damage == kSystemId)
        {
            EXPECT_EQ(m.GetSystemHashOfRenderer(101), Hash128());
        }
        if (damage == kRendererIndex || damage == kRendererSize)
        {
            EXPECT_EQ(m.GetRenderersOfSystem(1), nullptr);
            EXPECT_EQ(m.GetRendererCountOfSystem(1), 0);
        }
        if (damage == kAtlasIndex)
        {
            EXPECT_EQ(m.GetAtlasOfSystem(&system), nullptr);
        }
        Vector4f st;
        int first = 0, x = 0, y = 0;
        if (damage == kChunkFirstSystem)
        {
            EXPECT_FALSE(m.FindTerrainChunks(100, first, x, y));
            EXPECT_FALSE(m.GetTerrainChunkLightmapST(100, H(0), st));
            EXPECT_FALSE(m.FindTerrainChunkCounts(H(0), x, y));
            // The instance hash is read from the renderer's own record, so a broken chunk record
            // does not affect it.
            EXPECT_EQ(m.GetRendererInstanceHash(100), H(200));
        }
        m.ResetSceneRanges(1);
        if (damage == kSystemId || damage == kChunkFirstSystem)
            continue; // the range itself is sound
        const MappingArrays before = Arrays(m);
        // The count covers just the one removal: the handler is installed right before it and
        // taken out right after, and exactly one error must be logged.
        gErrors = 0;
        AddConsoleLogHandler(&CountErrors);
        EXPECT_TRUE(m.RemoveScene(0).IsEmpty());
        RemoveConsoleLogHandler(&CountErrors);
        EXPECT_EQ(gErrors, 1);
        // A refusal has to come before the first change; a half-finished removal would show up
        // here.
        EXPECT_TRUE(Arrays(m) == before);
    }
}

TEST(EnlightenSceneMapping, StaticallyBatchedRenderersCorrectTheirScaleAndOffset)
{
    EnlightenRendererInformation record;
    record.dynamicLightmapSTInSystem = Vector4f(0.5f, 0.25f, 0.1f, 0.2f);
    const Vector4f own(2.0f, 0.5f, 0.4f, 0.1f);
    const Vector4f stored = CalculateDynamicLightmapST(false, own, record);
    // Without batching the stored value is returned as it is and the renderer's own scale and
    // offset play no part.
    EXPECT_EQ(stored.x, 0.5f);
    EXPECT_EQ(stored.w, 0.2f);
    const Vector4f batched = CalculateDynamicLightmapST(true, own, record);
    // The result undoes the renderer's own transform, so that applying both gives the stored one.
    // Scale is 0.5 / 2 = 0.25 and 0.25 / 0.5 = 0.5; offset is 0.1 - 0.4 * 0.25 = 0 and 0.2 - 0.1 *
    // 0.5 = 0.15. Check for u: 0.25 * (2u + 0.4) + 0 = 0.5u + 0.1.
    EXPECT_FLOAT_EQ(batched.x, 0.25f);
    EXPECT_FLOAT_EQ(batched.y, 0.5f);
    EXPECT_FLOAT_EQ(batched.z, 0.1f - 0.2f * 0.5f);
    EXPECT_FLOAT_EQ(batched.w, 0.2f - 0.2f * 0.25f);
}
