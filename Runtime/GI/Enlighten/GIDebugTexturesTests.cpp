// The runtime manager's debug textures: each type's size, content, name and
// settings, a terrain's chunks put together, and the key that changes with
// the revisions it depends on, and the debug view that holds one.

#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"

#include "Compat/Enlighten/EnlightenKit.h"
#include "Runtime/GI/Enlighten/GIDebugVisualisation.h"
#include "Runtime/GI/Enlighten/GISceneForTests.h"
#include "Runtime/Objects/Object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace GIDebugTexturesTests
{
using namespace GISceneForTests;

class GIDebugTextures : public GIScene
{
protected:
    void TearDown() override
    {
        for (size_t i = 0; i < m_Made.size(); ++i)
            if (Object::IDToPointer(m_MadeIDs[i]) == m_Made[i])
                DestroySingleObject(m_Made[i]);
        GIScene::TearDown();
    }
    Texture2D* Create(uint8_t seed, int type)
    {
        Texture2D* texture = m_Manager->CreateDebugTexture(Guid(seed), type);
        if (texture != nullptr)
        {
            m_Made.push_back(texture);
            m_MadeIDs.push_back(texture->GetInstanceID());
        }
        return texture;
    }
    // The atlas slot's w x h texels from (x, y), read straight from it.
    static std::vector<uint8_t> Region(Texture2D* atlas, int x, int y, int w, int h)
    {
        std::vector<uint8_t> out;
        for (int row = 0; row < h; ++row)
        {
            const uint8_t* p =
                atlas->GetImageData(0) + (size_t(y + row) * size_t(atlas->GetDataWidth()) + size_t(x)) * 4;
            out.insert(out.end(), p, p + size_t(w) * 4);
        }
        return out;
    }
    static std::vector<uint8_t> Pixels(Texture2D* texture)
    {
        const uint8_t* p = texture->GetImageData(0);
        return std::vector<uint8_t>(p, p + size_t(texture->GetDataWidth()) * size_t(texture->GetDataHeight()) * 4);
    }
    // Albedo (or emission) texels of a system: texel i is (base + i, 2 i, 255 - i, 255).
    void FillAlbedo(uint8_t seed, bool emission, uint8_t base)
    {
        RadiosityData* data = m_Manager->GetDataStore().FindSystemData(DataHash(seed));
        ASSERT_NE(data, nullptr);
        uint8_t* texels = emission ? data->GetEmissiveTextureData() : data->GetAlbedoTextureData();
        int w = 0, h = 0;
        ASSERT_TRUE(data->GetAlbedoTextureSize(w, h));
        for (int i = 0; i < w * h; ++i)
        {
            texels[i * 4] = uint8_t(base + i);
            texels[i * 4 + 1] = uint8_t(2 * i);
            texels[i * 4 + 2] = uint8_t(255 - i);
            texels[i * 4 + 3] = 255;
        }
    }
    std::vector<Texture2D*> m_Made;
    std::vector<int> m_MadeIDs;
};

TEST_F(GIDebugTextures, AtlasTypesCopyTheSystemsRectangleOfTheirSlot)
{
    SystemSpec first{1, 0, 0, 0, {}};
    SystemSpec second{2, 0, 4, 2, {}};
    second.files.width = 3;
    second.files.radiance = 0.5f;
    Describe({first, second}, 1);
    Refresh();
    SynchronousFrame();
    for (int type : {3, 4})
    {
        Texture2D* texture = Create(2, type);
        ASSERT_NE(texture, nullptr) << type;
        EXPECT_EQ(texture->GetDataWidth(), 3);
        EXPECT_EQ(texture->GetDataHeight(), 2);
        EXPECT_EQ(Pixels(texture), Region(AtlasTexture(0, type - 3), 4, 2, 3, 2)) << type;
        EXPECT_STREQ(texture->GetName(), type == 3 ? "Quelt GI textype:3 (3x2)" : "Quelt GI textype:4 (3x2)");
        // Slot 0 holds RGBM and is read as it is stored; the other is sRGB.
        EXPECT_EQ(texture->GetUsageMode(), type == 3 ? 2 : 0);
        EXPECT_EQ(texture->GetStoredColorSpace(), type == 3 ? 0 : 1);
        EXPECT_NE(texture->GetFilterMode(), 0) << "atlas types keep their filtering";
    }
    // Radiance 0.5 over an RGBM range of 5: m = ceil(0.1 * 255) / 255, and
    // each channel 0.5 / (5 m) in bytes.
    const float m = std::ceil(0.1f * 255.0f) / 255.0f;
    const uint8_t channel = uint8_t(0.5f / (m * 5.0f) * 255.0f + 0.5f);
    EXPECT_EQ(Pixels(Create(2, 3))[0], channel);
    EXPECT_EQ(Pixels(Create(2, 3))[3], uint8_t(m * 255.0f + 0.5f));
}

TEST_F(GIDebugTextures, AlbedoAndEmissionAreTheSystemsStoredTexelsOnceTheyExist)
{
    SystemSpec spec{1, 0, 0, 0, {}};
    spec.files.width = 4;
    spec.files.height = 6;
    Describe({spec}, 1);
    Refresh();
    // Not rendered yet: nothing to show.
    int w = -1, h = -1;
    EXPECT_FALSE(m_Manager->GetDebugTextureSize(Guid(1), 1, w, h));
    EXPECT_EQ(Create(1, 1), nullptr);
    EXPECT_EQ(Create(1, 2), nullptr);
    FillAlbedo(1, false, 10);
    FillAlbedo(1, true, 100);
    for (int type : {1, 2})
    {
        ASSERT_TRUE(m_Manager->GetDebugTextureSize(Guid(1), type, w, h));
        EXPECT_EQ(w, 2);
        EXPECT_EQ(h, 3);
        Texture2D* texture = Create(1, type);
        ASSERT_NE(texture, nullptr);
        std::vector<uint8_t> want;
        for (int i = 0; i < 6; ++i)
            want.insert(want.end(), {uint8_t((type == 1 ? 10 : 100) + i), uint8_t(2 * i), uint8_t(255 - i), 255});
        EXPECT_EQ(Pixels(texture), want) << type;
        EXPECT_EQ(texture->GetFilterMode(), 0) << "point filtering";
        EXPECT_EQ(texture->GetUsageMode(), type == 2 ? 2 : 0);
        EXPECT_EQ(texture->GetStoredColorSpace(), type == 2 ? 0 : 1);
    }
    // A pixel count other than the size is refused.
    std::vector<uint8_t> pixels(7 * 4);
    EXPECT_FALSE(m_Manager->GetDebugTextureData(Guid(1), 1, pixels.data(), 7));
    EXPECT_FALSE(m_Manager->GetDebugTextureData(Guid(1), 1, pixels.data(), 5));
}

TEST_F(GIDebugTextures, TypesWithoutContentAndUnknownSystemsMakeNothing)
{
    Describe({{1, 0, 0, 0, {}}}, 1);
    Refresh();
    SynchronousFrame();
    int w = 0, h = 0;
    // Type 0 has the output's size but no content.
    EXPECT_TRUE(m_Manager->GetDebugTextureSize(Guid(1), 0, w, h));
    for (int type : {0, 5, 6, 8, -1})
        EXPECT_EQ(Create(1, type), nullptr) << type;
    EXPECT_EQ(Create(9, 3), nullptr);
    dynamic_array<GIInputLightingPoint> points(kMemTempAlloc);
    EXPECT_FALSE(m_Manager->GetInputLightingPoints(Guid(9), points));
    EXPECT_EQ(Create(9, 7), nullptr);
}

TEST_F(GIDebugTextures, InputLightingShowsEachPointsLitColourFromTheSolver)
{
    // Five points, records for four: a floor point facing +y, one tilted
    // 60 degrees towards x, one facing down and one with a zero normal; the
    // fifth has none.
    SystemSpec spec{1, 0, 0, 0, {}};
    spec.files.points = 5;
    const float tilt = std::sqrt(3.0f) / 2.0f;
    spec.files.pointRecords = {0, 0, 0, 0, 1, 0, 1, 0, 0, tilt, 0.5f, 0, 2, 0, 0, 0, -1, 0, 3, 0, 0, 0, 0, 0};
    // A second system's file claims 2^24 points.
    SystemSpec huge{2, 0, 4, 0, {}};
    huge.files.points = 1 << 24;
    Describe({spec, huge}, 1);
    Refresh();
    int w = 0, h = 0;
    ASSERT_TRUE(m_Manager->GetDebugTextureSize(Guid(1), 7, w, h));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 3);
    // A directional light straight down, colour (0.8, 0.4, 1.2).
    Enlighten::LightDescription sun;
    sun.m_Kind = 2;
    const float direction[4] = {0, -1, 0, 0}, colour[4] = {0.8f, 0.4f, 1.2f, 1};
    std::memcpy(sun.m_Direction, direction, sizeof(direction));
    std::memcpy(sun.m_Colour, colour, sizeof(colour));
    Geo::GeoGuid key;
    key.a = 41;
    m_Manager->GetUpdateManager()->AddLight(key, sun);
    // The solver outlives the test; the light is the test's own.
    struct Remove
    {
        EnlightenRuntimeManager* manager;
        Geo::GeoGuid key;
        ~Remove() { manager->GetUpdateManager()->RemoveLight(key); }
    } remove{m_Manager, key};
    SynchronousFrame();

    // Light times the cosine between the normal and the way up to the sun.
    const float cosines[5] = {1.0f, 0.5f, 0.0f, 0.0f, 0.0f};
    dynamic_array<GIInputLightingPoint> points(kMemTempAlloc);
    ASSERT_TRUE(m_Manager->GetInputLightingPoints(Guid(1), points));
    ASSERT_EQ(points.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(points[i].position[0], i < 4 ? float(i) : 0.0f) << i;
        EXPECT_EQ(points[i].normal[1], i == 0 ? 1.0f : i == 1 ? 0.5f : i == 2 ? -1.0f : 0.0f) << i;
        EXPECT_EQ(points[i].flags[3], 1);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(points[i].lit[c], colour[c] * cosines[i], 1e-6f) << i << " " << c;
        EXPECT_EQ(points[i].lit[3], 1.0f);
    }
    Texture2D* texture = Create(1, 7);
    ASSERT_NE(texture, nullptr);
    std::vector<uint8_t> want(6 * 4, 0);
    for (size_t i = 0; i < 5; ++i)
    {
        for (int c = 0; c < 3; ++c)
            want[i * 4 + size_t(c)] = uint8_t(std::min(colour[c] * cosines[i], 1.0f) * 255.0f + 0.5f);
        want[i * 4 + 3] = 255;
    }
    EXPECT_EQ(Pixels(texture), want) << "one texel a point, the sixth black";
    EXPECT_EQ(texture->GetFilterMode(), 0) << "point filtering";

    EXPECT_FALSE(m_Manager->GetDebugTextureSize(Guid(2), 7, w, h));
    EXPECT_FALSE(m_Manager->GetInputLightingPoints(Guid(2), points));
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(Create(2, 7), nullptr);
}

TEST(GIInputLightingDebugTexels, OneTexelAPointClampedAndRoundedTheRestBlack)
{
    const struct
    {
        size_t points;
        int width, height;
    } sizes[] = {{1, 1, 2}, {2, 1, 3}, {4, 2, 3}, {5, 2, 3}, {9, 3, 4}, {10, 3, 4}, {1u << 20, 1024, 1025}};
    for (const auto& c : sizes)
    {
        int w = 0, h = 0;
        ASSERT_TRUE(GetInputLightingDebugSize(c.points, w, h)) << c.points;
        EXPECT_EQ(w, c.width) << c.points;
        EXPECT_EQ(h, c.height) << c.points;
    }
    int w = 7, h = 7;
    EXPECT_FALSE(GetInputLightingDebugSize(0, w, h));
    EXPECT_FALSE(GetInputLightingDebugSize((1u << 20) + 1, w, h)) << "a file's count past what is read";
    EXPECT_EQ(w, 7);

    const float lit[5][3] = {
        {0.5f, 2.0f, -1.0f}, {0.0f, 1.0f, 0.25f}, {std::nanf(""), 0.1f, 0.999f}, {1, 1, 1}, {0, 0, 0}};
    dynamic_array<GIInputLightingPoint> points(kMemTempAlloc);
    for (const auto& colour : lit)
    {
        GIInputLightingPoint point = {};
        for (int c = 0; c < 3; ++c)
            point.lit[c] = colour[c];
        point.lit[3] = 1.0f;
        points.push_back(point);
    }
    std::vector<uint8_t> pixels(6 * 4, 0xAB);
    ASSERT_TRUE(FillInputLightingDebugTexels(points, pixels.data(), 6));
    const auto byte = [](float v)
    { return uint8_t((std::isnan(v) || v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v)) * 255.0f + 0.5f); };
    for (size_t i = 0; i < 5; ++i)
    {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(pixels[i * 4 + size_t(c)], byte(lit[i][c])) << i << " " << c;
        EXPECT_EQ(pixels[i * 4 + 3], 255);
    }
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 20, pixels.end()), std::vector<uint8_t>(4, 0))
        << "the sixth texel stays black";
    EXPECT_FALSE(FillInputLightingDebugTexels(points, pixels.data(), 5));
}

TEST_F(GIDebugTextures, ATerrainsChunksMakeOneImageFromItsFirstSystem)
{
    // 2 x 2 chunk systems of 2 x 2 texels side by side in the atlas, sharing
    // their borders; albedo 1 x 1 each.
    Describe({{1, 0, 0, 0, {}}, {2, 0, 1, 0, {}}, {3, 0, 0, 1, {}}, {4, 0, 1, 1, {}}}, 1);
    EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
    EnlightenRendererInformation terrain;
    terrain.renderer = PPtr<Object>(Make<Texture2D>()->GetInstanceID());
    terrain.systemId = 0;
    mapping.GetRenderers().push_back(terrain);
    mapping.GetSystems()[0].rendererSize = 1;
    mapping.RebuildRendererIndex();
    EnlightenTerrainChunksInformation chunks;
    chunks.firstSystemId = 0;
    chunks.numChunksInX = 2;
    chunks.numChunksInY = 2;
    mapping.GetTerrainChunks().push_back(chunks);
    Refresh();
    SynchronousFrame();

    Texture2D* output = Create(1, 3);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->GetDataWidth(), 3);
    EXPECT_EQ(output->GetDataHeight(), 3);
    EXPECT_EQ(Pixels(output), Region(AtlasTexture(0, 0), 0, 0, 3, 3));

    for (uint8_t seed = 1; seed <= 4; ++seed)
        FillAlbedo(seed, false, uint8_t(seed * 40));
    Texture2D* albedo = Create(1, 1);
    ASSERT_NE(albedo, nullptr);
    EXPECT_STREQ(albedo->GetName(), "Quelt GI textype:1 (2x2)");
    // Chunk k at column k mod 2, row k div 2.
    std::vector<uint8_t> want;
    for (int k = 0; k < 4; ++k)
        want.insert(want.end(), {uint8_t((k + 1) * 40), 0, 255, 255});
    EXPECT_EQ(Pixels(albedo), want);
    // Only the first system stands for the terrain; the others are shown alone.
    Texture2D* single = Create(2, 1);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->GetDataWidth(), 1);

    // A chunk record from a file with absurd counts makes nothing, without
    // allocating for them.
    mapping.GetTerrainChunks()[0].numChunksInX = 100000;
    mapping.GetTerrainChunks()[0].numChunksInY = 100000;
    EXPECT_EQ(Create(1, 1), nullptr);
    EXPECT_EQ(Create(1, 3), nullptr);
    // One chunk without albedo spoils the whole image.
    mapping.GetTerrainChunks()[0].numChunksInX = 2;
    mapping.GetTerrainChunks()[0].numChunksInY = 2;
    m_Manager->GetDataStore().FindSystemData(DataHash(4))->ReleaseAlbedoWorkspaces();
    EXPECT_EQ(Create(1, 1), nullptr);
}

TEST_F(GIDebugTextures, TheKeyFollowsTheRevisionItsTypeShows)
{
    Describe({{1, 0, 0, 0, {}}}, 1);
    Refresh();
    SynchronousFrame();
    // The GUID chained with the type and, for the types that show solver
    // output, the output revision.
    Hash128 want = Guid(1);
    const int32_t type = 3;
    SpookyHash128(&type, 4, want);
    const uint32_t revision = m_Manager->GetOutputRevision();
    SpookyHash128(&revision, 4, want);
    EXPECT_EQ(m_Manager->GetDebugTextureKey(Guid(1), 3), want);

    std::vector<Hash128> before;
    for (int t : {0, 1, 2, 3, 4, 7})
        before.push_back(m_Manager->GetDebugTextureKey(Guid(1), t));
    for (size_t i = 0; i < before.size(); ++i)
        for (size_t j = i + 1; j < before.size(); ++j)
            EXPECT_NE(before[i], before[j]) << i << " " << j;
    EXPECT_NE(m_Manager->GetDebugTextureKey(Guid(2), 3), before[3]);
    // A frame whose solver wrote the atlas: the output types change, the
    // others keep their keys.
    m_Manager->GetUpdateManager()->SetAllUpdateCounters(1);
    SynchronousFrame();
    ASSERT_NE(m_Manager->GetOutputRevision(), revision);
    const bool changes[] = {false, false, false, true, true, true};
    int i = 0;
    for (int t : {0, 1, 2, 3, 4, 7})
    {
        EXPECT_EQ(m_Manager->GetDebugTextureKey(Guid(1), t) != before[size_t(i)], changes[i]) << t;
        ++i;
    }
}

TEST_F(GIDebugTextures, TheViewMakesItsTextureAgainOnlyWhenTheKeyChanges)
{
    Describe({{1, 0, 2, 2, {}}}, 1);
    EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
    EnlightenRendererInformation record;
    record.renderer = PPtr<Object>(Make<Texture2D>()->GetInstanceID());
    record.systemId = 0;
    mapping.GetRenderers().push_back(record);
    mapping.GetSystems()[0].rendererSize = 1;
    mapping.RebuildRendererIndex();
    Refresh();
    SynchronousFrame();

    GIDebugVisualisation view;
    view.SetTexType(3);
    view.Render();
    EXPECT_EQ(view.GetTexture(), nullptr) << "nothing selected";
    view.SetCycleMode(true);
    view.Render();
    Texture2D* first = view.GetTexture();
    ASSERT_NE(first, nullptr);
    const int firstID = first->GetInstanceID();
    EXPECT_STREQ(first->GetName(), "Quelt GI textype:3 (2x2)");
    EXPECT_EQ(Pixels(first), Region(AtlasTexture(0, 0), 2, 2, 2, 2));
    const int ownFilter = first->GetFilterMode();
    view.Render();
    EXPECT_EQ(view.GetTexture(), first);
    EXPECT_EQ(first->GetFilterMode(), ownFilter) << "the view's filter mode only while it draws";
    // New solver output: a new texture, the old one gone.
    SynchronousFrame();
    view.Render();
    ASSERT_NE(view.GetTexture(), nullptr);
    EXPECT_NE(view.GetTexture()->GetInstanceID(), firstID);
    EXPECT_EQ(Object::IDToPointer(firstID), nullptr);
    // Clearing destroys it; the next render makes it again.
    const int secondID = view.GetTexture()->GetInstanceID();
    view.ClearGIDebugTexture();
    EXPECT_EQ(Object::IDToPointer(secondID), nullptr);
    view.Render();
    EXPECT_NE(view.GetTexture(), nullptr);
}
} // namespace GIDebugTexturesTests
