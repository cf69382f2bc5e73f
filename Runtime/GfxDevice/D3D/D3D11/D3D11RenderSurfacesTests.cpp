/*
 * These tests drive the creation and destruction of colour and depth surfaces against a fake
 * device, then read back the textures and views that the fake recorded. A surface is built in a
 * zeroed box, created through the store at a chosen feature level, checked for formats, view keys
 * and names, and destroyed through the targets object. Boxes free only the bytes of the record, so
 * a test that creates resources has to destroy the surface before counting live objects. Refused
 * and failed creations are checked to leave nothing behind.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11RenderSurfaces.h"

#include "Runtime/GfxDevice/D3D/D3D11/D3D11RenderTargets.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11StoreFixtureForTests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace d3d11_render_surfaces_tests
{
using namespace d3d11api;
using namespace d3d11test;

// Surface records as the device layer makes them: zeroed, one sample.
template <typename T> struct SurfaceBox
{
    // The color argument has to agree with T, because the record carries its kind only in
    // colorSurface. An ID of 0 makes a surface that shaders do not sample; the tests use it to
    // check that no shader view is made.
    SurfaceBox(bool color, int width, int height, TextureID id, uint32_t flags, int samples = 1)
        : memory(new uint8_t[GetRenderSurfaceSizeD3D11()]())
    {
        // The buffer has the common record size rather than sizeof(T), so one allocation size fits
        // both kinds. No constructor runs: the zeroed bytes are the initial state, with null
        // pointers and a view count of 0.
        surface = reinterpret_cast<T*>(memory.get());
        surface->colorSurface = color ? 1 : 0;
        surface->samples = samples;
        surface->width = width;
        surface->height = height;
        surface->depth = 1;
        surface->textureID = id;
        surface->flags = flags;
    }
    // Owns the bytes only. Textures and views reached through the surface are released by
    // DestroyRenderSurfaceD3D11, and the record stays readable afterwards, which lets tests check
    // the cleared fields.
    std::unique_ptr<uint8_t[]> memory;
    T* surface;
};
using ColorBox = SurfaceBox<RenderColorSurfaceD3D11>;
using DepthBox = SurfaceBox<RenderDepthSurfaceD3D11>;

// Adds an active-targets object to the store fixture, since destroying a surface needs one to take
// the surface out of the bound targets.
class D3D11RenderSurfaceTest : public D3D11StoreFixture
{
protected:
    void SetUp() override
    {
        // The base goes first because the targets object is constructed on the store that it sets
        // up.
        D3D11StoreFixture::SetUp();
        // The callback only records the IDs it is asked to unbind, so a test can check exactly
        // which textures left the shader stages.
        targets = std::make_unique<ActiveRenderTargetsD3D11>(*store, [this](TextureID id) { unbound.push_back(id); });
        targets->CreateBackBufferPlaceholders();
    }
    void TearDown() override
    {
        // The targets go before the store they work on; their destructor still frees the
        // placeholders.
        targets.reset();
        D3D11StoreFixture::TearDown();
    }
    // Collects the view keys without regard to order. A set folds duplicates together, so a test
    // that must rule them out compares m_RenderTargetViewCount as well.
    std::set<uint32_t> Keys(const RenderColorSurfaceD3D11& surface) const
    {
        std::set<uint32_t> keys;
        for (uint32_t i = 0; i < surface.m_RenderTargetViewCount; ++i)
            keys.insert(surface.m_RenderTargetViews[i].key);
        return keys;
    }

    std::unique_ptr<ActiveRenderTargetsD3D11> targets;
    std::vector<TextureID> unbound;
};

// Follows one sampled sRGB surface with mips from creation to destruction. It has no random write
// and a single sample, so the numbers come from the mip chain alone.
TEST_F(D3D11RenderSurfaceTest, A256SampledSurfaceWithMipsHas9Levels18TargetViewsAndTwoShaderViews)
{
    ColorBox box(true, 256, 256, 30, kSurfaceFlagMipMaps | kSurfaceFlagSRGB);
    ASSERT_TRUE(CreateColorSurfaceD3D11(*box.surface, kTexDim2D, 0, *store));
    RenderColorSurfaceD3D11& s = *box.surface;
    ASSERT_NE(s.m_Texture, nullptr);
    const D3D11TextureDesc& desc = Fake(s.m_Texture)->texture;
    // Halving 256 down to 1 gives 256, 128, 64, 32, 16, 8, 4, 2, 1: nine levels.
    EXPECT_EQ(desc.mipLevels, 9u);
    // A typeless texture is what allows both an sRGB and a plain view of the same memory; the
    // views below pick the format.
    EXPECT_EQ(desc.format, kFormatR8G8B8A8Typeless);
    EXPECT_EQ(desc.bindFlags, kBindRenderTarget | kBindShaderResource);
    EXPECT_EQ(desc.miscFlags, kMiscGenerateMips);
    EXPECT_EQ(Fake(s.m_Texture)->name, "RenderTexture-2D-256x256");
    // Nine mips times two formats. Together with the 18 distinct keys below, this shows that no
    // key occurs twice.
    EXPECT_EQ(s.m_RenderTargetViewCount, 18u);
    std::set<uint32_t> expected;
    for (uint32_t mip = 0; mip < 9; ++mip)
    {
        // A 2D surface has face 0, so a mip contributes just its sRGB-aware key and that key plus
        // 8: mip 2 gives 32 and 40.
        expected.insert(mip * 16);
        expected.insert(mip * 16 + 8);
    }
    EXPECT_EQ(Keys(s), expected);
    // The sRGB-aware view of mip 3 and the linear one.
    EXPECT_EQ(Fake(s.FindRenderTargetView(48))->view.format, kFormatR8G8B8A8UnormSrgb);
    // Key 48 is 3 x 16 + 0, so mip 3 in the sRGB-aware format; 56 adds the 8 that selects the
    // linear format.
    EXPECT_EQ(Fake(s.FindRenderTargetView(48))->view.mip, 3u);
    EXPECT_EQ(Fake(s.FindRenderTargetView(56))->view.format, kFormatR8G8B8A8Unorm);
    ASSERT_NE(s.m_ShaderResourceView, nullptr);
    ASSERT_NE(s.m_MipShaderResourceView, nullptr);
    EXPECT_EQ(Fake(s.m_ShaderResourceView)->view.format, kFormatR8G8B8A8UnormSrgb);
    // The second shader view is linear even on an sRGB surface. It is the one SetRenderTargets
    // hands to GenerateMips.
    EXPECT_EQ(Fake(s.m_MipShaderResourceView)->view.format, kFormatR8G8B8A8Unorm);
    EXPECT_EQ(Fake(s.m_ShaderResourceView)->name, "RenderTexture-SRV-30-color-256x256");
    EXPECT_EQ(Fake(s.m_MipShaderResourceView)->name, "RenderTexture-SRV-30-color-256x256-mips");
    // The store knows the texture, without owning it.
    ASSERT_NE(store->FindRecord(30), nullptr);
    EXPECT_EQ(store->FindRecord(30)->m_Texture, s.m_Texture);

    // s still refers to the box's memory after this call, so the cleared fields can be read below.
    DestroyRenderSurfaceD3D11(s, *store, *targets);
    EXPECT_EQ(store->FindRecord(30), nullptr);
    EXPECT_EQ(unbound, std::vector<TextureID>{30});
    // Texture, target views and shader views are gone, and the store's record held no reference
    // that would keep the texture alive.
    EXPECT_EQ(api.LiveCount(), 0);
    EXPECT_EQ(s.textureID, kNoTextureID);
    EXPECT_EQ(s.width, 0);
    EXPECT_EQ(s.m_RenderTargetViewCount, 0u);
}

// Walks through the surface kinds that change which views are made. The level is lowered on the
// way and not raised again, so the order of the blocks matters.
TEST_F(D3D11RenderSurfaceTest, ViewsPerKindOfSurface)
{
    // Mips without a texture ID: the levels, without mip generation.
    ColorBox unsampled(true, 64, 64, 0, kSurfaceFlagMipMaps);
    ASSERT_TRUE(CreateColorSurfaceD3D11(*unsampled.surface, kTexDim2D, 0, *store));
    EXPECT_EQ(Fake(unsampled.surface->m_Texture)->texture.mipLevels, 7u);
    EXPECT_EQ(Fake(unsampled.surface->m_Texture)->texture.miscFlags, 0u);
    // 64 down to 1 is seven levels, with two formats for each.
    EXPECT_EQ(unsampled.surface->m_RenderTargetViewCount, 14u);
    DestroyRenderSurfaceD3D11(*unsampled.surface, *store, *targets);

    // Automatic mips: level 0 views only.
    ColorBox autoMips(true, 64, 64, 0, kSurfaceFlagMipMaps | kSurfaceFlagAutoMips);
    ASSERT_TRUE(CreateColorSurfaceD3D11(*autoMips.surface, kTexDim2D, 0, *store));
    // The lower levels are filled by mip generation rather than drawn to, so only mip 0 has keys:
    // 0 and 8.
    EXPECT_EQ(Keys(*autoMips.surface), (std::set<uint32_t>{0, 8}));
    EXPECT_EQ(autoMips.surface->m_ShaderResourceView, nullptr);

    // A cube without mips: 12 views, one slice each.
    ColorBox cube(true, 32, 32, 31, 0);
    ASSERT_TRUE(CreateColorSurfaceD3D11(*cube.surface, kTexDimCube, 0, *store));
    // Faces 0 to 5 in the sRGB-aware format, then the same faces plus 8. Keys 6 and 7 stay unused.
    EXPECT_EQ(Keys(*cube.surface), (std::set<uint32_t>{0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13}));
    // 12 is 8 + 4: the linear view of face 4, which is array slice 4 of the texture.
    EXPECT_EQ(Fake(cube.surface->FindRenderTargetView(12))->view.firstSlice, 4u);
    EXPECT_EQ(Fake(cube.surface->FindRenderTargetView(12))->view.dimension, kRtvTexture2DArray);
    EXPECT_EQ(Fake(cube.surface->m_Texture)->texture.arraySize, 6u);
    EXPECT_EQ(Fake(cube.surface->m_ShaderResourceView)->view.dimension, kSrvTextureCube);

    // A volume: one pair over all slices.
    ColorBox volume(true, 16, 16, 0, 0);
    // The box sets a depth of 1, so the slice count has to be changed before creation.
    volume.surface->depth = 8;
    ASSERT_TRUE(CreateColorSurfaceD3D11(*volume.surface, kTexDim3D, 0, *store));
    EXPECT_EQ(Keys(*volume.surface), (std::set<uint32_t>{0, 8}));
    EXPECT_EQ(Fake(volume.surface->FindRenderTargetView(0))->view.sliceCount, 8u);
    EXPECT_EQ(Fake(volume.surface->m_Texture)->texture.dimension, 3);

    // Random write at 11.0: an unordered view in the linear format; none at
    // 10.1. Below 10.0 the texture is not typeless.
    ColorBox writable(true, 16, 16, 32, kSurfaceFlagRandomWrite | kSurfaceFlagSRGB);
    ASSERT_TRUE(CreateColorSurfaceD3D11(*writable.surface, kTexDim2D, 0, *store));
    ASSERT_NE(writable.surface->m_UnorderedAccessView, nullptr);
    // Direct3D 11 has no typed unordered access to sRGB formats, hence the linear view in spite of
    // the sRGB flag.
    EXPECT_EQ(Fake(writable.surface->m_UnorderedAccessView)->view.format, kFormatR8G8B8A8Unorm);
    // The record has to carry the view, because SetRenderTargets looks up random-write textures by
    // ID in the store.
    EXPECT_EQ(store->FindRecord(32)->m_UnorderedAccessView, writable.surface->m_UnorderedAccessView);
    SetLevel(4);
    ColorBox notWritable(true, 16, 16, 33, kSurfaceFlagRandomWrite);
    // Creation still succeeds at this level; the random-write flag just yields no view.
    ASSERT_TRUE(CreateColorSurfaceD3D11(*notWritable.surface, kTexDim2D, 0, *store));
    EXPECT_EQ(notWritable.surface->m_UnorderedAccessView, nullptr);
    SetLevel(2);
    ColorBox level9(true, 16, 16, 34, kSurfaceFlagSRGB);
    ASSERT_TRUE(CreateColorSurfaceD3D11(*level9.surface, kTexDim2D, 0, *store));
    EXPECT_EQ(Fake(level9.surface->m_Texture)->texture.format, kFormatR8G8B8A8Unorm);
    // Key 0 normally names the sRGB-aware view. Here the texture has a fixed format and the view
    // repeats it, although the sRGB flag is set.
    EXPECT_EQ(Fake(level9.surface->FindRenderTargetView(0))->view.format, kFormatR8G8B8A8Unorm);

    // The unsampled surface was destroyed above and is left out. The level is still the lowest one
    // here, so release does not depend on the level of creation.
    for (ColorBox* box : {&autoMips, &cube, &volume, &writable, &notWritable, &level9})
        DestroyRenderSurfaceD3D11(*box->surface, *store, *targets);
    EXPECT_EQ(api.LiveCount(), 0);
    EXPECT_EQ(store->GetRecordCount(), 0u);
}

// Asks for 8 samples on devices with different limits. With a limit of 4 the count goes from 8 to
// 4; with a limit of 1 it goes 8, 4, 2, 1.
TEST_F(D3D11RenderSurfaceTest, SampleCountsAreHalvedToWhatTheDeviceTakes)
{
    const struct
    {
        uint32_t supported;
        int used;
    } cases[] = {{4, 4}, {1, 1}, {8, 8}};
    for (const auto& c : cases)
    {
        api.maxSamples = c.supported;
        // Messages pile up across iterations, so the list is emptied for the count below to
        // concern this surface alone.
        LoggedMessages().clear();
        ColorBox box(true, 128, 64, 0, 0, 8);
        ASSERT_TRUE(CreateColorSurfaceD3D11(*box.surface, kTexDim2D, 0, *store));
        // The count used is written back to the record, so later readers see what the texture
        // really has.
        EXPECT_EQ(box.surface->samples, c.used);
        EXPECT_EQ(Fake(box.surface->m_Texture)->texture.sampleCount, uint32_t(c.used));
        if (c.used != 8)
        {
            // One warning names the first and the final count, even when several halvings lie
            // between them, as from 8 to 1.
            ASSERT_EQ(LoggedMessages().size(), 1u);
            EXPECT_EQ(LoggedMessages()[0].text, "RenderTexture's (128 x 64) anti-aliasing changed from 8 to " +
                                                    std::to_string(c.used) + " due hardware limitations.");
            EXPECT_EQ(LoggedMessages()[0].mode, kLogModeWarning);
        }
        else
            EXPECT_TRUE(LoggedMessages().empty());
        // The view dimension follows the count used, not the one asked for: a surface reduced to
        // one sample gets an ordinary 2D view.
        EXPECT_EQ(Fake(box.surface->FindRenderTargetView(0))->view.dimension,
                  c.used > 1 ? kRtvTexture2DMS : kRtvTexture2D);
        // The box dies at the end of the iteration, so its resources have to be released here.
        DestroyRenderSurfaceD3D11(*box.surface, *store, *targets);
    }
}

// Checks which formats, bindings and views a depth surface gets as level, flags and depth format
// vary. The surfaces stay alive until the loop at the end.
TEST_F(D3D11RenderSurfaceTest, DepthSurfacesByLevelAndFlags)
{
    SetLevel(3);
    DepthBox depth(false, 64, 64, 40, 0);
    ASSERT_TRUE(CreateDepthSurfaceD3D11(*depth.surface, kTexDim2D, 2, *store));
    RenderDepthSurfaceD3D11& d = *depth.surface;
    // Typeless storage lets the same bits be written as depth-stencil and read by shaders as
    // 24-bit depth, each through its own view format.
    EXPECT_EQ(Fake(d.m_Texture)->texture.format, kFormatR24G8Typeless);
    EXPECT_EQ(Fake(d.m_Texture)->texture.bindFlags, kBindDepthStencil | kBindShaderResource);
    EXPECT_EQ(Fake(d.m_DepthStencilView)->view.format, kFormatD24UnormS8Uint);
    EXPECT_EQ(Fake(d.m_ShaderResourceView)->view.format, kFormatR24UnormX8Typeless);
    EXPECT_EQ(Fake(d.m_ShaderResourceView)->name, "RenderTexture-SRV-40-depth-64x64");
    EXPECT_EQ(store->FindRecord(40)->m_Sampler.m_Flags, 0);

    SetLevel(2);
    DepthBox level9(false, 64, 64, 41, 0);
    ASSERT_TRUE(CreateDepthSurfaceD3D11(*level9.surface, kTexDim2D, 2, *store));
    EXPECT_EQ(Fake(level9.surface->m_Texture)->texture.format, kFormatD24UnormS8Uint);
    // The surface has a texture ID, yet gets no shader view at this level, and its texture takes
    // the depth format directly.
    EXPECT_EQ(level9.surface->m_ShaderResourceView, nullptr);
    // No cube depth below 10.0.
    DepthBox cube9(false, 64, 64, 0, 0);
    // Success with a null texture is a valid outcome, so callers cannot take true to mean that a
    // texture exists.
    ASSERT_TRUE(CreateDepthSurfaceD3D11(*cube9.surface, kTexDimCube, 2, *store));
    EXPECT_EQ(cube9.surface->m_Texture, nullptr);

    // A shadow map: 16-bit typeless whatever the depth format, and a
    // comparison sampler.
    SetLevel(5);
    DepthBox shadow(false, 64, 64, 42, kSurfaceFlagShadowMap);
    ASSERT_TRUE(CreateDepthSurfaceD3D11(*shadow.surface, kTexDim2D, 2, *store));
    // 2 asks for 24-bit depth with stencil, but the shadow-map flag wins and gives 16 bits.
    EXPECT_EQ(Fake(shadow.surface->m_Texture)->texture.format, kFormatR16Typeless);
    EXPECT_EQ(Fake(shadow.surface->m_DepthStencilView)->view.format, kFormatD16Unorm);
    EXPECT_EQ(Fake(shadow.surface->m_ShaderResourceView)->view.format, kFormatR16Unorm);
    EXPECT_EQ(store->FindRecord(42)->m_Sampler.m_Flags, kSamplerKeyComparison);

    // Sample-only: no depth binding below 11.0.
    SetLevel(4);
    DepthBox sampled(false, 64, 64, 43, kSurfaceFlagSampleOnly);
    ASSERT_TRUE(CreateDepthSurfaceD3D11(*sampled.surface, kTexDim2D, 1, *store));
    EXPECT_EQ(sampled.surface->m_DepthStencilView, nullptr);
    EXPECT_EQ(Fake(sampled.surface->m_Texture)->texture.bindFlags, kBindShaderResource);
    // No depth format: no texture.
    DepthBox none(false, 64, 64, 0, 0);
    ASSERT_TRUE(CreateDepthSurfaceD3D11(*none.surface, kTexDim2D, 0, *store));
    EXPECT_EQ(none.surface->m_Texture, nullptr);

    // The cube and the formatless surface hold no texture, so this also covers destroying empty
    // records.
    for (DepthBox* box : {&depth, &level9, &cube9, &shadow, &sampled, &none})
        DestroyRenderSurfaceD3D11(*box->surface, *store, *targets);
    EXPECT_EQ(api.LiveCount(), 0);
    EXPECT_EQ(d.m_DepthFormat, 0);
}

// Covers refusals before any texture is made, then a failing view, then a failing texture.
TEST_F(D3D11RenderSurfaceTest, UnsupportedFormatsSizesAndFailedViewsLeaveNothing)
{
    ColorBox box(true, 64, 64, 50, 0);
    const int refused[] = {4, 5, 9, 21, -1, 22, 1000};
    for (int format : refused)
        EXPECT_FALSE(CreateColorSurfaceD3D11(*box.surface, kTexDim2D, format, *store)) << format;
    D3D11TextureLimits noTargets;
    noTargets.supportsRenderTextures = false;
    SetLimits(noTargets);
    EXPECT_FALSE(CreateColorSurfaceD3D11(*box.surface, kTexDim2D, 0, *store));
    // Default limits are restored so that the next refusal comes from the width of 1048576 and not
    // from missing render-texture support.
    SetLimits(D3D11TextureLimits());
    ColorBox huge(true, 1 << 20, 4, 0, 0);
    EXPECT_FALSE(CreateColorSurfaceD3D11(*huge.surface, kTexDim2D, 0, *store));
    // None of the refusals above got as far as asking the device for a texture.
    EXPECT_TRUE(api.textureDescs.empty());

    // A view fails: everything made is released and the surface cleared.
    ConsoleCapture console;
    ColorBox failing2(true, 64, 64, 52, 0);
    api.failViews = 1;
    EXPECT_FALSE(CreateColorSurfaceD3D11(*failing2.surface, kTexDim2D, 0, *store));
    EXPECT_EQ(failing2.surface->m_Texture, nullptr);
    EXPECT_EQ(failing2.surface->textureID, kNoTextureID);
    EXPECT_EQ(failing2.surface->width, 0);
    EXPECT_EQ(store->FindRecord(52), nullptr);
    // No destroy call was made: the failed creation released its own texture and views.
    EXPECT_EQ(api.LiveCount(), 0);
    // A texture that cannot be made.
    api.failTextures = 1;
    ColorBox noTexture(true, 64, 64, 53, 0);
    EXPECT_FALSE(CreateColorSurfaceD3D11(*noTexture.surface, kTexDim2D, 0, *store));
    EXPECT_TRUE(Logged("D3D11: Failed to create RenderTexture (64 x 64 fmt 27 aa 1), error 0x80070057"));
}
} // namespace d3d11_render_surfaces_tests
