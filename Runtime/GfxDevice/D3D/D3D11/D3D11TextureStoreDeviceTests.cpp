/*
 * Runs the texture store on a Direct3D 11 device and judges it by what the device ends up holding.
 * Textures go in through the store's uploads or the render surface functions, and texels are
 * copied into CPU-readable staging textures for comparison with the bytes sent. The tests take
 * everything down again and then expect an empty debug log, so an error during creation, use or
 * release fails them too. Render surfaces have to be unbound before they are destroyed, which is
 * why a back buffer placeholder is bound first.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11TextureStoreDevice.h"

#include "Runtime/GfxDevice/D3D/D3D11/D3D11Caps.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11DeviceStoreFixtureForTests.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Initialize.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11RenderSurfaces.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11RenderTargets.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11TextureUpload.h"
#include "Runtime/GfxDevice/GraphicsCapsForTests.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/TextureFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace d3d11_texture_store_device_tests
{
// Adds the reading side to the fixture, whose device, context and store the tests share.
class D3D11DeviceStoreTest : public D3D11DeviceStoreFixture
{
protected:
    // The bytes of one level of a 2D texture, rows packed, read through a
    // staging texture.
    std::vector<uint8_t> ReadBack(ID3D11Resource* texture, UINT subresource, UINT width, UINT height, UINT pixelBytes,
                                  DXGI_FORMAT format)
    {
        // The staging texture holds just the one level being read, so width and height are those
        // of that level, and the copy lands in subresource 0 whichever subresource it came from.
        D3D11_TEXTURE2D_DESC desc = {};
        desc.Width = width;
        desc.Height = height;
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = format;
        desc.SampleDesc.Count = 1;
        desc.Usage = D3D11_USAGE_STAGING;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        ID3D11Texture2D* staging = nullptr;
        EXPECT_EQ(device->CreateTexture2D(&desc, nullptr, &staging), S_OK);
        // EXPECT_EQ lets the function go on after a failure, so the null has to be caught here.
        // The empty result then fails the caller's comparison.
        if (!staging)
            return {};
        context->CopySubresourceRegion(staging, 0, 0, 0, 0, texture, subresource, nullptr);
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        std::vector<uint8_t> bytes;
        // Mapping for reading waits for the copy queued just before, so no flush or query is
        // needed.
        if (SUCCEEDED(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped)))
        {
            for (UINT y = 0; y < height; ++y)
            {
                // The device may pad its rows, so RowPitch can exceed width * pixelBytes. Copying
                // row by row drops the padding, and the result compares directly with tightly
                // packed source data.
                const uint8_t* row = static_cast<const uint8_t*>(mapped.pData) + size_t(y) * mapped.RowPitch;
                bytes.insert(bytes.end(), row, row + size_t(width) * pixelBytes);
            }
            context->Unmap(staging, 0);
        }
        staging->Release();
        return bytes;
    }
    // Returns the record's pointer without adding a reference, so callers must not release it or
    // keep it past DeleteTexture. An unknown ID gives null.
    ID3D11Resource* TextureOf(TextureID id)
    {
        const TextureRecordD3D11* record = store->FindRecord(id);
        return record ? static_cast<ID3D11Resource*>(AsD3D11Child(record->m_Texture)) : nullptr;
    }
};

// Covers three ways to fill a texture: an upload taken as it is, an upload that needs conversion,
// and a clear through a render target view.
TEST_F(D3D11DeviceStoreTest, TwoTexturesAndARenderTextureComeBackAsTheirSourcePixels)
{
    // RGBA32 8x8 with two levels, as it is.
    std::vector<uint8_t> rgba(size_t(CalculateMipChainSize(8, 8, kTexFormatRGBA32, 2)));
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = uint8_t(i * 7 + 3);
    // The source is one packed chain: 256 bytes for the 8x8 level, then 64 for the 4x4 level, 320
    // in all.
    store->UploadTexture2D(1, kTexDim2D, rgba.data(), rgba.size(), 8, 8, kTexFormatRGBA32, 2, 0, 0, 0);
    // RGB24 4x4: widened to RGBA with opaque alpha on the way.
    std::vector<uint8_t> rgb(4 * 4 * 3);
    // The values run from 200 down to 153, so none equals the 255 expected for the added alpha,
    // and a colour byte landing in its place would show.
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t(200 - i);
    store->UploadTexture2D(2, kTexDim2D, rgb.data(), rgb.size(), 4, 4, kTexFormatRGB24, 1, 0, 0, 0);

    ASSERT_NE(TextureOf(1), nullptr);
    ASSERT_NE(TextureOf(2), nullptr);
    EXPECT_EQ(ReadBack(TextureOf(1), 0, 8, 8, 4, DXGI_FORMAT_R8G8B8A8_UNORM),
              std::vector<uint8_t>(rgba.begin(), rgba.begin() + 8 * 8 * 4));
    // The second level begins right behind the first, at byte 256.
    EXPECT_EQ(ReadBack(TextureOf(1), 1, 4, 4, 4, DXGI_FORMAT_R8G8B8A8_UNORM),
              std::vector<uint8_t>(rgba.begin() + 8 * 8 * 4, rgba.end()));
    std::vector<uint8_t> widened;
    // Builds the expected texels by hand: three source bytes, then 0xFF. The first texel is 200,
    // 199, 198, 255.
    for (size_t p = 0; p < 16; ++p)
    {
        widened.insert(widened.end(), rgb.begin() + p * 3, rgb.begin() + p * 3 + 3);
        widened.push_back(0xFF);
    }
    EXPECT_EQ(ReadBack(TextureOf(2), 0, 4, 4, 4, DXGI_FORMAT_R8G8B8A8_UNORM), widened);

    // A 16x16 render texture, cleared through its linear view and read back.
    std::unique_ptr<uint8_t[]> memory(new uint8_t[GetRenderSurfaceSizeD3D11()]());
    // No constructor runs for the surface. The value-initialised buffer makes all its fields zero,
    // and only those that matter are set below.
    auto* surface = reinterpret_cast<RenderColorSurfaceD3D11*>(memory.get());
    surface->colorSurface = 1;
    surface->samples = 1;
    surface->width = surface->height = 16;
    surface->depth = 1;
    surface->textureID = 3;
    ActiveRenderTargetsD3D11 targets(*store);
    // Needed before the surface is bound, as the placeholder made here is what replaces it at the
    // end.
    targets.CreateBackBufferPlaceholders();
    ASSERT_TRUE(CreateColorSurfaceD3D11(*surface, kTexDim2D, 0, *store));
    ASSERT_TRUE(targets.SetRenderTargets(1, &surface, nullptr, 0, -1, false));
    const FLOAT clear[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    // The linear view stores the clear colour as given. An sRGB view would encode 0.5 to about
    // 188, and the green check below would fail.
    context->ClearRenderTargetView(static_cast<ID3D11RenderTargetView*>(AsD3D11Child(surface->FindRenderTargetView(8))),
                                   clear);
    const std::vector<uint8_t> pixels = ReadBack(TextureOf(3), 0, 16, 16, 4, DXGI_FORMAT_R8G8B8A8_UNORM);
    ASSERT_EQ(pixels.size(), 16u * 16u * 4u);
    for (size_t p = 0; p < 256; ++p)
    {
        ASSERT_EQ(pixels[p * 4 + 0], 255) << p;
        // 0.5 * 255 is 127.5, which may be stored as 127 or 128, so green alone gets a tolerance.
        ASSERT_NEAR(pixels[p * 4 + 1], 128, 1) << p;
        ASSERT_EQ(pixels[p * 4 + 2], 0) << p;
        ASSERT_EQ(pixels[p * 4 + 3], 255) << p;
    }

    // Binding the placeholder takes the surface off the output before it is destroyed, so no bound
    // target is released.
    RenderColorSurfaceD3D11* placeholder = targets.GetBackBufferColorSurface();
    targets.SetRenderTargets(1, &placeholder, nullptr, 0, -1, false);
    DestroyRenderSurfaceD3D11(*surface, *store, targets);
    store->DeleteTexture(1);
    store->DeleteTexture(2);
    store->ReleaseAll();
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

// Creates one surface of each kind on the device and checks the views made for it; no texels are
// compared.
TEST_F(D3D11DeviceStoreTest, SurfacesWithMipsCubesDepthAndSamplesAreMadeByTheDevice)
{
    ActiveRenderTargetsD3D11 targets(*store);
    targets.CreateBackBufferPlaceholders();
    // Keeps each surface's memory alive until the end of the test. Moving a Made moves only the
    // owning pointer and not the block, so surface pointers stay valid while the vector grows.
    struct Made
    {
        std::unique_ptr<uint8_t[]> memory;
        RenderSurfaceBase* surface;
    };
    std::vector<Made> made;
    // Makes a square surface in zeroed memory and leaves creation to the caller. The color flag
    // must agree with the type the caller casts the result to.
    auto make = [&](bool color, int edge, TextureID id, uint32_t flags, int samples) -> RenderSurfaceBase*
    {
        Made m{std::unique_ptr<uint8_t[]>(new uint8_t[GetRenderSurfaceSizeD3D11()]()), nullptr};
        m.surface = reinterpret_cast<RenderSurfaceBase*>(m.memory.get());
        m.surface->colorSurface = color ? 1 : 0;
        m.surface->samples = samples;
        m.surface->width = m.surface->height = edge;
        m.surface->depth = 1;
        m.surface->textureID = id;
        m.surface->flags = flags;
        made.push_back(std::move(m));
        return made.back().surface;
    };
    auto* mipped =
        static_cast<RenderColorSurfaceD3D11*>(make(true, 256, 10, kSurfaceFlagMipMaps | kSurfaceFlagSRGB, 1));
    ASSERT_TRUE(CreateColorSurfaceD3D11(*mipped, kTexDim2D, 0, *store));
    // An edge of 256 gives 9 levels, from 256 down to 1, and 18 views make two for each level.
    EXPECT_EQ(mipped->m_RenderTargetViewCount, 18u);
    EXPECT_NE(mipped->m_MipShaderResourceView, nullptr);
    auto* cube = static_cast<RenderColorSurfaceD3D11*>(make(true, 32, 11, 0, 1));
    ASSERT_TRUE(CreateColorSurfaceD3D11(*cube, kTexDimCube, 0, *store));
    // Again two views each, now for the six faces of a cube with one level.
    EXPECT_EQ(cube->m_RenderTargetViewCount, 12u);
    auto* depth = static_cast<RenderDepthSurfaceD3D11*>(make(false, 64, 12, 0, 1));
    ASSERT_TRUE(CreateDepthSurfaceD3D11(*depth, kTexDim2D, 2, *store));
    EXPECT_NE(depth->m_DepthStencilView, nullptr);
    EXPECT_NE(depth->m_ShaderResourceView, nullptr);
    // Eight samples: lowered to what the device takes, never failed.
    UINT levels = 0;
    // Works out the expected count independently of the store, by halving from 8 until the device
    // reports a quality level. A device that takes 4 samples but not 8 ends at 4; 1 is accepted
    // without asking, so the loop ends.
    int supported = 8;
    while (supported > 1 &&
           (FAILED(device->CheckMultisampleQualityLevels(DXGI_FORMAT_R8G8B8A8_TYPELESS, UINT(supported), &levels)) ||
            levels == 0))
        supported /= 2;
    auto* multisampled = static_cast<RenderColorSurfaceD3D11*>(make(true, 64, 0, 0, 8));
    ASSERT_TRUE(CreateColorSurfaceD3D11(*multisampled, kTexDim2D, 0, *store));
    // Creation writes the lowered count back into the surface, which was asked for with 8.
    EXPECT_EQ(multisampled->samples, supported);

    ASSERT_TRUE(targets.SetRenderTargets(1, &mipped, depth, 0, -1, false));
    // Takes both surfaces off the output before the loop below destroys them. The placeholder is
    // not in the list, as it belongs to targets.
    RenderColorSurfaceD3D11* placeholder = targets.GetBackBufferColorSurface();
    ASSERT_TRUE(targets.SetRenderTargets(1, &placeholder, nullptr, 0, -1, false));
    for (Made& m : made)
        DestroyRenderSurfaceD3D11(*m.surface, *store, targets);
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

// Checks that a level smaller than a compression block arrives intact. The two blocks differ, so
// the first level showing up in place of the second would be noticed.
TEST_F(D3D11DeviceStoreTest, BC1TwoByTwoGoesThroughItsStagingLevelIntoTheTexture)
{
    // A 4x4 level and a 2x2 level, 8 bytes of BC1 each.
    const uint8_t blocks[16] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00,
                                0xE0, 0x07, 0x00, 0x00, 0x55, 0x55, 0x55, 0x55};
    // A 2x2 level still takes a whole 4x4 block, so both levels are 8 bytes and the chain is 16.
    store->UploadTexture2D(4, kTexDim2D, blocks, sizeof(blocks), 4, 4, kTexFormatDXT1, 2, 0, 0, 0);
    ASSERT_NE(TextureOf(4), nullptr);
    // Read the second level back as blocks: one 8-byte block row.
    D3D11_TEXTURE2D_DESC desc = {};
    // ReadBack can't serve here: a block-compressed texture needs a top level that is a multiple
    // of 4 in size, so a 2x2 staging texture can't be created. This one has the full two-level
    // chain, and its second level is used.
    desc.Width = desc.Height = 4;
    desc.MipLevels = 2;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_BC1_UNORM;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_STAGING;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ID3D11Texture2D* staging = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &staging), S_OK);
    context->CopySubresourceRegion(staging, 1, 0, 0, 0, TextureOf(4), 1, nullptr);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    ASSERT_EQ(context->Map(staging, 1, D3D11_MAP_READ, 0, &mapped), S_OK);
    // A single row of blocks is read, so the row pitch doesn't matter.
    EXPECT_EQ(std::memcmp(mapped.pData, blocks + 8, 8), 0);
    context->Unmap(staging, 1);
    staging->Release();
    // Counted before the store is emptied: one staging texture for each of the two levels
    // uploaded.
    EXPECT_EQ(store->GetStagingTextureCount(), 2u);
    store->DeleteTexture(4);
    store->ReleaseAll();
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

TEST_F(D3D11DeviceStoreTest, UploadsBackToBackKeepEachTexturesOwnTexels)
{
    // Five textures of each size, uploaded one after the other: each size
    // goes round its ring of staging textures more than once while the
    // device may still be copying out of them, and re-uploading an ID
    // leaves only its last texels. The 2x2 level of the 4x4 texture is a
    // second mip through the same path.
    struct Shape
    {
        int width, height, mips;
    };
    // Ranges from a single texel through odd sizes to 256x256. The last shape has rows of 1028
    // bytes, just over a power of two, which makes a mix-up between packed and padded rows likely
    // to show.
    const Shape shapes[] = {{1, 1, 1}, {5, 3, 1}, {4, 4, 2}, {64, 64, 1}, {256, 256, 1}, {257, 2, 1}};
    constexpr int kPerShape = 5;
    std::vector<std::vector<uint8_t>> sent;
    TextureID id = 100;
    for (const Shape& shape : shapes)
        for (int copy = 0; copy < kPerShape; ++copy)
        {
            std::vector<uint8_t> texels(
                size_t(CalculateMipChainSize(shape.width, shape.height, kTexFormatRGBA32, shape.mips)));
            // i * 13 alone repeats every 256 bytes, exactly one row of the 64-wide texture, so i
            // >> 8 is added to tell rows apart. The ID term tells copies apart: texture 100 starts
            // with 84 and texture 101 with 113.
            for (size_t i = 0; i < texels.size(); ++i)
                texels[i] = uint8_t(i * 13 + (i >> 8) + int(id) * 29);
            store->UploadTexture2D(id, kTexDim2D, texels.data(), texels.size(), shape.width, shape.height,
                                   kTexFormatRGBA32, shape.mips, 0, 0, 0);
            sent.push_back(std::move(texels));
            ++id;
        }
    std::vector<uint8_t> last(256 * 256 * 4);
    for (int again = 0; again < 4; ++again)
    {
        // Each round shifts the pattern by 71, so the final one starts with 213 and texels left
        // from an earlier round would differ.
        for (size_t i = 0; i < last.size(); ++i)
            last[i] = uint8_t(i * 3 + again * 71);
        store->UploadTexture2D(1, kTexDim2D, last.data(), last.size(), 256, 256, kTexFormatRGBA32, 1, 0, 0, 0);
    }

    // Reading starts only after all uploads are queued. A read waits for the device, so checking
    // after each upload would hide a staging texture being overwritten too early.
    id = 100;
    size_t index = 0;
    for (const Shape& shape : shapes)
        for (int copy = 0; copy < kPerShape; ++copy, ++id, ++index)
        {
            ASSERT_NE(TextureOf(id), nullptr) << id;
            const std::vector<uint8_t>& texels = sent[index];
            // Walks the packed chain level by level: for the 4x4 texture, bytes 0 to 63 are the
            // first level and 64 to 79 the second.
            size_t offset = 0;
            UINT width = UINT(shape.width), height = UINT(shape.height);
            for (int mip = 0; mip < shape.mips; ++mip)
            {
                const size_t bytes = size_t(width) * height * 4;
                EXPECT_EQ(ReadBack(TextureOf(id), UINT(mip), width, height, 4, DXGI_FORMAT_R8G8B8A8_UNORM),
                          std::vector<uint8_t>(texels.begin() + offset, texels.begin() + offset + bytes))
                    << shape.width << "x" << shape.height << " copy " << copy << " mip " << mip;
                offset += bytes;
                // Levels halve, rounding down, and never go below one texel.
                width = std::max(width / 2, 1u);
                height = std::max(height / 2, 1u);
            }
            store->DeleteTexture(id);
        }
    // The buffer still holds the fourth round's texels, the only ones that may remain under this
    // ID.
    EXPECT_EQ(ReadBack(TextureOf(1), 0, 256, 256, 4, DXGI_FORMAT_R8G8B8A8_UNORM), last);
    store->DeleteTexture(1);
    store->ReleaseAll();
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}
} // namespace d3d11_texture_store_device_tests
