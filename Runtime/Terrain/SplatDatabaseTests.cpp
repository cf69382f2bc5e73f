// Splat layers and base maps: two solid layers weighted half and half blend
// to the hand-computed colour on the integer and on the linear path, the
// specular/metallic base map follows the layers' metallic values, missing
// textures blend as white, and the resolutions stay in range.
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Terrain/TerrainForTests.h"
#include "Tests/Support/LogCapture.h"

namespace
{
using SplatDatabaseTest = TerrainTest;

int Linear(const Object&)
{
    return kLinearColorSpace;
}
bool HasSRGB()
{
    return true;
}
// Bare storage whose address the sRGB test registers as the player settings. No Object is
// constructed in it, so it can only serve code that passes the reference on unread, as Linear
// above leaves its argument untouched.
alignas(16) unsigned char gSettingsStandIn[sizeof(void*) * 8];

// Reads mip 0 at the texture's own size. A failed read is recorded as a non-fatal failure, so the
// caller still gets a full-length vector to compare.
std::vector<ColorRGBA32> Pixels(Texture2D& texture)
{
    std::vector<ColorRGBA32> out(size_t(texture.GetDataWidth()) * size_t(texture.GetDataHeight()));
    EXPECT_TRUE(texture.GetPixels32(0, out.data(), int(out.size())));
    return out;
}

::testing::AssertionResult AllAre(const std::vector<ColorRGBA32>& pixels, ColorRGBA32 expected)
{
    // Stops at the first pixel that differs and reports its index and channels. An empty vector
    // passes, since there is nothing to compare.
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        const ColorRGBA32& p = pixels[i];
        if (p.r != expected.r || p.g != expected.g || p.b != expected.b || p.a != expected.a)
            return ::testing::AssertionFailure()
                   << "pixel " << i << " is " << int(p.r) << " " << int(p.g) << " " << int(p.b) << " " << int(p.a);
    }
    return ::testing::AssertionSuccess();
}

class TwoLayers : public SplatDatabaseTest
{
protected:
    // Red and blue 2 x 2 layers, one tile across the terrain, each weighted
    // 128 of 255 everywhere; the red one fully metallic.
    SplatDatabase& Build(bool srgb)
    {
        TerrainData& data = Data(33, Vector3f(32, 10, 32));
        SplatDatabase& splats = data.GetSplatDatabase();
        // Set before the layers are added, so the alphamap that SetSplatPrototypes makes is
        // already 16 square and takes exactly the 256 pixels written below.
        splats.SetAlphamapResolution(16);
        splats.SetBaseMapResolution(16);
        Texture2D& red = Solid(2, 2, ColorRGBA32(255, 0, 0, 255));
        Texture2D& blue = Solid(2, 2, ColorRGBA32(0, 0, 255, 255));
        if (srgb)
        {
            // Marked before the layers are handed over, so a base map generated from them already
            // sees sRGB sources.
            red.SetStoredColorSpaceNoDirtyNoApply(1);
            blue.SetStoredColorSpaceNoDirtyNoApply(1);
        }
        SplatPrototype a, b;
        a.texture = &red;
        b.texture = &blue;
        a.tileSize = b.tileSize = Vector2f(32, 32);
        // The w component is the metallic value and x, y and z the specular colour, as
        // SplatMaterials::SetupPass reads them.
        a.specularMetallic = Vector4f(0, 0, 0, 1);
        splats.SetSplatPrototypes({a, b});
        EXPECT_EQ(splats.GetAlphaTextureCount(), 1);
        Texture2D* alpha = splats.GetAlphamapTexture(0);
        EXPECT_EQ(alpha->GetDataWidth(), 16);
        EXPECT_EQ(alpha->GetTextureFormat(), kTexFormatARGB32);
        EXPECT_EQ(alpha->GetHideFlags(), int(kHideAndDontSave));
        // A new first alphamap weights its first layer fully.
        EXPECT_TRUE(AllAre(Pixels(*alpha), ColorRGBA32(255, 0, 0, 0)));
        // Red is the weight of layer 0 and green that of layer 1; blue and alpha belong to layers
        // 2 and 3, which do not exist here.
        std::vector<ColorRGBA32> half(16 * 16, ColorRGBA32(128, 128, 0, 0));
        alpha->SetPixels32(0, half.data(), int(half.size()));
        // The pixels were written straight into the texture, not through SetAlphamaps, so the base
        // maps are rebuilt explicitly.
        splats.RecalculateBasemap(false);
        return splats;
    }
};

TEST_F(TwoLayers, HalfAndHalfBlendByIntegerWeights)
{
    // Both layers are opaque, so alpha also gets 127 from each: 127 + 127 = 254, one short of full
    // even though the weights add up to 256.
    SplatDatabase& splats = Build(false);
    Texture2D* base = splats.GetBasemap();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->GetDataWidth(), 16);
    EXPECT_EQ(base->GetHideFlags(), int(kHideAndDontSave));
    EXPECT_EQ(base->GetWrapMode(), int(kTexWrapClamp));
    // Each layer adds floor(c * 128 / 256): 255 -> 127.
    EXPECT_TRUE(AllAre(Pixels(*base), ColorRGBA32(127, 0, 127, 254)));
    // Metallic 1 and 0 as grey, alpha 255 each, weighted the same way; the
    // map is min(16, 16 / 4) = 4 square.
    Texture2D* spec = splats.GetSpecularMetallicBasemap();
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->GetDataWidth(), 4);
    EXPECT_TRUE(AllAre(Pixels(*spec), ColorRGBA32(127, 127, 127, 254)));
    EXPECT_FALSE(splats.IsBasemapDirty());
}

TEST_F(TwoLayers, SRGBLayersInALinearSpaceBlendSquaredColours)
{
    // The three hooks must be in place before Build, because the colour space matters at the
    // moment the base map is generated.
    SetPlayerSettingsColorSpaceFunction(&Linear);
    SetGraphicsCapsSRGBFunction(&HasSRGB);
    SetManagerInContext(ManagerContext::kPlayerSettings, reinterpret_cast<Object*>(gSettingsStandIn));
    SplatDatabase& splats = Build(true);
    Texture2D* base = splats.GetBasemap();
    // The hooks are global, so they are taken out before the assertions: a failing ASSERT_NE
    // leaves the function at once and would otherwise pass them on to later tests.
    SetManagerInContext(ManagerContext::kPlayerSettings, nullptr);
    SetPlayerSettingsColorSpaceFunction(nullptr);
    SetGraphicsCapsSRGBFunction(nullptr);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(splats.GetColorSpace(), kLinearColorSpace);
    EXPECT_EQ(base->GetStoredColorSpace(), 1);
    // trunc(255 * sqrt(1 * 128 / 255)) = 180; alpha: sqrt(2 * 128 / 255) > 1.
    EXPECT_TRUE(AllAre(Pixels(*base), ColorRGBA32(180, 0, 180, 255)));
}

TEST_F(SplatDatabaseTest, MissingLayersBlendAsWhiteAndNoLayersGiveWhite)
{
    TerrainData& data = Data();
    SplatDatabase& splats = data.GetSplatDatabase();
    splats.SetAlphamapResolution(16);
    splats.SetBaseMapResolution(32);
    EXPECT_TRUE(AllAre(Pixels(*splats.GetBasemap()), ColorRGBA32(255, 255, 255, 255)));
    // Capturing starts before the call, because the message about the missing texture is logged
    // inside SetSplatPrototypes.
    LogCapture log;
    splats.SetSplatPrototypes({SplatPrototype()});
    EXPECT_TRUE(log.Contains("TerrainData is missing splat texture 0."));
    // The new alphamap weights it fully: white at 255 / 256.
    EXPECT_TRUE(AllAre(Pixels(*splats.GetBasemap()), ColorRGBA32(254, 254, 254, 254)));
    // Five layers need two alphamaps, the second empty; one layer again
    // destroys it.
    splats.SetSplatPrototypes(std::vector<SplatPrototype>(5));
    // Layers 0 to 3 fill the first alphamap, and layer 4 goes to the red channel of a second.
    ASSERT_EQ(splats.GetAlphaTextureCount(), 2);
    Texture2D* second = splats.GetAlphamapTexture(1);
    EXPECT_TRUE(AllAre(Pixels(*second), ColorRGBA32(0, 0, 0, 0)));
    // Wrapped in std::string because EXPECT_EQ on two char pointers would compare addresses, not
    // text.
    EXPECT_EQ(std::string(second->GetName()), "SplatAlpha 1");
    // The ID is taken while the texture still exists. After the next call the pointer may no
    // longer be used, but the ID can still be looked up.
    const int secondID = second->GetInstanceID();
    splats.SetSplatPrototypes({SplatPrototype()});
    EXPECT_EQ(splats.GetAlphaTextureCount(), 1);
    EXPECT_EQ(Object::IDToPointer(secondID), nullptr);
}

TEST_F(TwoLayers, TheLoadingThreadsBaseMapsGetTheirIDsOnTheMainThread)
{
    TerrainData& data = Data(33, Vector3f(32, 10, 32));
    SplatDatabase& splats = data.GetSplatDatabase();
    splats.SetAlphamapResolution(16);
    splats.SetBaseMapResolution(16);
    Texture2D& red = Solid(2, 2, ColorRGBA32(255, 0, 0, 255));
    SplatPrototype layer;
    layer.texture = &red;
    splats.SetSplatPrototypes({layer});
    splats.DestroyBasemaps();
    // This getter is const and does not generate on demand, so a null here shows that no map is
    // left over to be mistaken for the threaded result.
    EXPECT_EQ(splats.GetSpecularMetallicBasemap(), nullptr);
    // Made away from the main thread: no IDs, nothing to hand out yet.
    splats.RecalculateBasemap(true);
    EXPECT_EQ(splats.GetSpecularMetallicBasemap(), nullptr);
    // The main thread's half of the work: from here on the maps have instance IDs and the getters
    // return them.
    splats.AwakeFromLoad();
    Texture2D* base = splats.GetBasemap();
    ASSERT_NE(base, nullptr);
    EXPECT_NE(base->GetInstanceID(), 0);
    EXPECT_EQ(base->GetHideFlags(), int(kHideAndDontSave));
    EXPECT_TRUE(AllAre(Pixels(*base), ColorRGBA32(254, 0, 0, 254)));
    // A layer that is not loaded stops the threaded generation.
    layer.texture = PPtr<Texture2D>(123456789);
    splats.SetSplatPrototypes({layer});
    splats.DestroyBasemaps();
    // Set by hand so that the check below means something: the flag must survive a generation that
    // gave up, leaving the work for RecalculateBasemapIfDirty.
    splats.SetBasemapDirty(true);
    splats.RecalculateBasemap(true);
    EXPECT_TRUE(splats.IsBasemapDirty());
    EXPECT_EQ(splats.GetSpecularMetallicBasemap(), nullptr);
}

TEST_F(TwoLayers, ZeroTileSizesAndTinyTexturesStillBlend)
{
    SplatDatabase& splats = Build(false);
    std::vector<SplatPrototype> layers = splats.GetSplatPrototypes();
    for (SplatPrototype& layer : layers)
        layer.tileSize = Vector2f(0, 0);
    Texture2D* alpha = splats.GetAlphamapTexture(0);
    splats.SetSplatPrototypes(layers);
    // The number of layers has not changed, so the alphamap is kept along with its painted 128 and
    // 128 weights, which the expected colour depends on.
    ASSERT_EQ(splats.GetAlphamapTexture(0), alpha);
    // Solid layers look the same however they tile.
    EXPECT_TRUE(AllAre(Pixels(*splats.GetBasemap()), ColorRGBA32(127, 0, 127, 254)));
}

TEST_F(SplatDatabaseTest, ResolutionsStayInRangeAndSizeTheSpecularMap)
{
    struct Case
    {
        int alphamap, basemap, alphamapOut, basemapOut, specular;
    };
    // The specular map's side is min(alphamap, basemap / 4) after clamping, and the cases let
    // either side win: min(16, 512) = 16, min(1024, 128) = 128, min(64, 128) = 64 and min(16, 4) =
    // 4.
    const Case cases[] = {
        {8, 4096, 16, 2048, 16}, {1024, 512, 1024, 512, 128}, {64, 512, 64, 512, 64}, {16, 16, 16, 16, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.alphamap);
        TerrainData& data = Data();
        SplatDatabase& splats = data.GetSplatDatabase();
        splats.SetAlphamapResolution(c.alphamap);
        splats.SetBaseMapResolution(c.basemap);
        EXPECT_EQ(splats.GetAlphamapResolution(), c.alphamapOut);
        EXPECT_EQ(splats.GetBaseMapResolution(), c.basemapOut);
        EXPECT_EQ(splats.GetBasemap()->GetDataWidth(), c.basemapOut);
        EXPECT_EQ(splats.GetSpecularMetallicBasemap()->GetDataWidth(), c.specular);
    }
}

TEST_F(SplatDatabaseTest, AlphamapsReadAndWriteByLayer)
{
    TerrainData& data = Data();
    SplatDatabase& splats = data.GetSplatDatabase();
    splats.SetAlphamapResolution(16);
    splats.SetBaseMapResolution(16);
    splats.SetSplatPrototypes(std::vector<SplatPrototype>(5));
    // A 2 x 1 block of five layers.
    const float in[2][5] = {{0, 1, 0, 0, 1}, {0.2f, 0.4f, 0.6f, 0.8f, 0.0f}};
    // The rows of the array are the texels (3, 4) and (4, 4), and the fifth weight crosses into
    // the second alphamap. The first texel's weights add up to 2 and are expected back unchanged,
    // so nothing normalises them.
    splats.SetAlphamaps(3, 4, 2, 1, &in[0][0]);
    EXPECT_TRUE(splats.IsBasemapDirty());
    float out[2][5] = {};
    splats.GetAlphamaps(3, 4, 2, 1, &out[0][0]);
    for (int p = 0; p < 2; ++p)
        for (int l = 0; l < 5; ++l)
            EXPECT_NEAR(out[p][l], in[p][l], 1.0f / 255) << p << " " << l;
    splats.RecalculateBasemapIfDirty();
    EXPECT_FALSE(splats.IsBasemapDirty());
}
} // namespace
