/*
 * Uploads small textures through a device and reads the locked levels back, comparing them byte by
 * byte with what the source data should become. The fixture fixes the capabilities that steer the
 * uploads, makes the texture ID map, and undoes both after each test. Each test first puts the
 * device into the store, since uploads without one do nothing. Besides pixel contents, the tests
 * check which texture and record an ID holds, what is logged on refusal, and the reference counts
 * of registered textures.
 */
#include "Runtime/GfxDevice/D3D/D3D9/D3D9TextureUpload.h"

#include "Runtime/GfxDevice/D3D/D3D9/D3D9DeviceFixtureForTests.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/CompressedTextures/CompressedTextureUpload.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Gives each test a store with its own pool and sampler cache. Capabilities are global, so what
// SetUp changes is saved there and put back in TearDown.
class D3D9TextureUploadTest : public D3D9BackEndDeviceTest
{
protected:
    void SetUp() override
    {
        D3D9BackEndDeviceTest::SetUp();
        // Without a device nothing is saved or made; m_Made stays false and TearDown then skips
        // the undoing.
        if (m_Device == nullptr)
            return;
        m_SavedCaps = GetGraphicsCapsD3D9();
        m_SavedDXT = GetGraphicsCaps().hasDXTCompression;
        m_Saved3D = GetGraphicsCaps().has3DTextures;
        GraphicsCapsD3D9& caps = GetGraphicsCapsD3D9();
        // Switches on mip-maps for all three kinds of texture, so that level counts come from the
        // test's arguments and not from the machine's device.
        caps.d3d.TextureCaps |= D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_MIPCUBEMAP | D3DPTEXTURECAPS_VOLUMEMAP;
        caps.hasA8 = true;
        for (bool& supported : caps.textureFormats)
            supported = true;
        GetGraphicsCaps().hasDXTCompression = true;
        GetGraphicsCaps().has3DTextures = true;
        // Has to exist before the first upload, which looks its ID up there.
        CreateTextureIdMap();
        m_Made = true;
    }
    void TearDown() override
    {
        if (m_Made)
        {
            // These are the IDs the tests use, and one without a record is passed over. The
            // textures go before the map, through which their records are found, and before the
            // base class tears down. A test that takes a further ID has to add it here.
            for (TextureID id : {1u, 2u, 3u, 4u, 5u})
                DeleteD3D9Texture(m_Store, id);
            DestroyTextureIdMap();
            GetGraphicsCapsD3D9() = m_SavedCaps;
            GetGraphicsCaps().hasDXTCompression = m_SavedDXT;
            GetGraphicsCaps().has3DTextures = m_Saved3D;
        }
        D3D9BackEndDeviceTest::TearDown();
    }
    // The cast is unchecked, so this is only for IDs known to hold a 2D texture; null stays null.
    IDirect3DTexture9* Texture2D(TextureID id)
    {
        IDirect3DBaseTexture9* base = GetD3D9NativeTexturePointer(id);
        return static_cast<IDirect3DTexture9*>(base);
    }
    // The bytes of a level of a 2D texture, rows packed.
    static std::vector<uint8_t> ReadLevel(IDirect3DTexture9* texture, UINT level, int bytesPerPixel)
    {
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(level, &desc);
        D3DLOCKED_RECT locked{};
        std::vector<uint8_t> out;
        // A failed lock gives an empty vector, which then differs from the expected bytes and
        // fails the comparison.
        if (FAILED(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY)))
            return out;
        // Copies row by row because the pitch may be larger than the bytes of a row.
        for (UINT y = 0; y < desc.Height; ++y)
        {
            const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch;
            out.insert(out.end(), row, row + desc.Width * bytesPerPixel);
        }
        texture->UnlockRect(level);
        return out;
    }

    TextureRecordPoolD3D9 m_Pool;
    D3D9TextureBindings m_Bindings;
    // Refers to the pool and the bindings above. The device stays null until a test sets it.
    D3D9TextureStore m_Store{nullptr, m_Pool, m_Bindings};
    GraphicsCapsD3D9 m_SavedCaps;
    bool m_SavedDXT = false;
    bool m_Saved3D = false;
    bool m_Made = false;
};

// Bytes climb by 3 and wrap at 256. As 3 and 256 share no factor, the 256 bytes of an 8 x 8 level
// are all different, so a swapped or shifted pixel shows.
std::vector<uint8_t> Rgba(int pixels, uint8_t seed)
{
    std::vector<uint8_t> out(size_t(pixels) * 4);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = uint8_t(seed + i * 3);
    return out;
}

// RGBA32 pixels as A8R8G8B8 stores them: B, G, R, A.
std::vector<uint8_t> AsBgra(const uint8_t* rgba, int pixels)
{
    // The first pixel from seed 7 is 7, 10, 13, 16 and comes out as 13, 10, 7, 16.
    std::vector<uint8_t> out;
    for (int i = 0; i < pixels; ++i)
        out.insert(out.end(), {rgba[i * 4 + 2], rgba[i * 4 + 1], rgba[i * 4 + 0], rgba[i * 4 + 3]});
    return out;
}

TEST_F(D3D9TextureUploadTest, UploadsEveryLevelAndMakesANewTextureForAnotherShape)
{
    m_Store.device = m_Device;
    // 5 x 3 with three levels: 5 x 3, 2 x 1, 1 x 1.
    const std::vector<uint8_t> pixels = Rgba(15 + 2 + 1, 7);
    UploadD3D9Texture2D(m_Store, 1, kTexDim2D, pixels.data(), pixels.size(), 5, 3, kTexFormatRGBA32, 3, 0, 0);
    IDirect3DTexture9* texture = Texture2D(1);
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->GetLevelCount(), 3u);
    EXPECT_EQ(ReadLevel(texture, 0, 4), AsBgra(pixels.data(), 15));
    // Level 0 takes 15 pixels, or 60 bytes, so level 1 starts at 60; its two pixels take 8 more,
    // which puts level 2 at 68.
    EXPECT_EQ(ReadLevel(texture, 1, 4), AsBgra(pixels.data() + 60, 2));
    EXPECT_EQ(ReadLevel(texture, 2, 4), AsBgra(pixels.data() + 68, 1));

    // The same shape again fills the same texture.
    const std::vector<uint8_t> again = Rgba(18, 90);
    UploadD3D9Texture2D(m_Store, 1, kTexDim2D, again.data(), again.size(), 5, 3, kTexFormatRGBA32, 3, 0, 0);
    // The pointer is unchanged, so the data went into the existing levels and no texture was
    // created.
    EXPECT_EQ(Texture2D(1), texture);
    EXPECT_EQ(ReadLevel(texture, 0, 4), AsBgra(again.data(), 15));

    // Bound at a sampler, then re-uploaded 8 x 8 with one level: a new texture and the sampler forgotten.
    TextureRecordD3D9* record = static_cast<TextureRecordD3D9*>(QueryTextureResource(1));
    const GfxTextureBinding binding[] = {{0, 0, 1}};
    // Swallows the device calls, as only the cache's own record of what is bound matters here.
    struct NullSink : D3D9SamplerSink
    {
        void SetTexture(DWORD, IDirect3DBaseTexture9*) override {}
        void SetSamplerState(DWORD, DWORD, DWORD) override {}
    } sink;
    m_Bindings.SetTextures(2, 1, binding, false, sink);
    ASSERT_EQ(m_Bindings.GetBound(2, 0), 1u);
    const std::vector<uint8_t> big = Rgba(64, 3);
    UploadD3D9Texture2D(m_Store, 1, kTexDim2D, big.data(), big.size(), 8, 8, kTexFormatRGBA32, 1, 0, 0);
    IDirect3DTexture9* bigger = Texture2D(1);
    ASSERT_NE(bigger, nullptr);
    // The record outlives the change of texture. The textures' addresses are not compared: the old
    // one is released before the new one is made, so its address could come back.
    EXPECT_EQ(static_cast<TextureRecordD3D9*>(QueryTextureResource(1)), record);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(bigger->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 8u);
    EXPECT_EQ(bigger->GetLevelCount(), 1u);
    EXPECT_EQ(ReadLevel(bigger, 0, 4), AsBgra(big.data(), 64));
    // The upload made the cache forget ID 1, so the sampler no longer counts as holding it.
    EXPECT_EQ(m_Bindings.GetBound(2, 0), D3D9TextureBindings::kUnknown);

    // Another format of the same size: R5G6B5 this time.
    const std::vector<uint8_t> rgb565(8 * 8 * 2, 0x21);
    // Size and level count stay at 8 x 8 and one, so the format alone has to bring about the new
    // texture.
    UploadD3D9Texture2D(m_Store, 1, kTexDim2D, rgb565.data(), rgb565.size(), 8, 8, kTexFormatRGB565, 1, 0, 0);
    ASSERT_EQ(Texture2D(1)->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);

    // Deletion forgets the ID.
    DeleteD3D9Texture(m_Store, 1);
    EXPECT_EQ(QueryTextureResource(1), nullptr);
}

TEST_F(D3D9TextureUploadTest, ShortDataAndRectanglesOutsideTheLevelWriteNothing)
{
    m_Store.device = m_Device;
    const std::vector<uint8_t> pixels = Rgba(16, 1);
    UploadD3D9Texture2D(m_Store, 2, kTexDim2D, pixels.data(), pixels.size(), 4, 4, kTexFormatRGBA32, 1, 0, 0);
    IDirect3DTexture9* texture = Texture2D(2);
    ASSERT_NE(texture, nullptr);
    // Every refused write below is compared with this copy.
    const std::vector<uint8_t> before = ReadLevel(texture, 0, 4);
    {
        // Ten bytes for a 4 x 4 level.
        LogCapture log;
        // The shape is the same, so the upload aims at the existing texture; it needs 64 bytes,
        // and the old contents must survive.
        UploadD3D9Texture2D(m_Store, 2, kTexDim2D, pixels.data(), 10, 4, 4, kTexFormatRGBA32, 1, 0, 0);
        EXPECT_TRUE(log.Contains("does not fit its data (10 bytes)"));
        EXPECT_EQ(ReadLevel(texture, 0, 4), before);
    }
    {
        LogCapture log;
        // Three ways to be outside: 3 + 2 passes the width of 4, x is negative, and level 1 does
        // not exist in a texture of one level. Each logs one message.
        UploadD3D9TextureSubData2D(m_Store, 2, pixels.data(), pixels.size(), 0, 3, 0, 2, 2, kTexFormatRGBA32);
        UploadD3D9TextureSubData2D(m_Store, 2, pixels.data(), pixels.size(), 0, -1, 0, 1, 1, kTexFormatRGBA32);
        UploadD3D9TextureSubData2D(m_Store, 2, pixels.data(), pixels.size(), 1, 0, 0, 1, 1, kTexFormatRGBA32);
        EXPECT_EQ(log.Count(), 3u);
        EXPECT_TRUE(log.Contains("(3, 0, 2, 2) of level 0 is outside texture 2"));
        // A rectangle inside, with too little data for it.
        UploadD3D9TextureSubData2D(m_Store, 2, pixels.data(), 15, 0, 1, 1, 2, 2, kTexFormatRGBA32);
        EXPECT_TRUE(log.Contains("does not fit its data (15 bytes)"));
        EXPECT_EQ(ReadLevel(texture, 0, 4), before);
    }
    // A 2 x 2 rectangle at (1, 2).
    const std::vector<uint8_t> patch = Rgba(4, 200);
    UploadD3D9TextureSubData2D(m_Store, 2, patch.data(), patch.size(), 0, 1, 2, 2, 2, kTexFormatRGBA32);
    std::vector<uint8_t> expected = before;
    const std::vector<uint8_t> bgra = AsBgra(patch.data(), 4);
    // Row 2, column 1 is pixel 9, at byte 36, and the row below starts at byte 52. Each row of the
    // patch is two pixels, or 8 bytes.
    std::memcpy(&expected[(2 * 4 + 1) * 4], &bgra[0], 8);
    std::memcpy(&expected[(3 * 4 + 1) * 4], &bgra[8], 8);
    EXPECT_EQ(ReadLevel(texture, 0, 4), expected);

    // Data for the first of three levels only: the first is written, the
    // second refused, nothing read past the data.
    {
        const std::vector<uint8_t> top = Rgba(15, 40);
        LogCapture log;
        // Level 0 takes all 60 bytes, which leaves 0 for level 1. The texture stays under the ID
        // with its first level filled.
        UploadD3D9Texture2D(m_Store, 4, kTexDim2D, top.data(), top.size(), 5, 3, kTexFormatRGBA32, 3, 0, 0);
        EXPECT_TRUE(log.Contains("texture level 2x1 of format 4 does not fit its data (0 bytes)"));
        ASSERT_NE(Texture2D(4), nullptr);
        EXPECT_EQ(ReadLevel(Texture2D(4), 0, 4), AsBgra(top.data(), 15));
    }

    // Another dimension is refused with its message.
    LogCapture log;
    UploadD3D9Texture2D(m_Store, 3, kTexDim3D, pixels.data(), pixels.size(), 4, 4, kTexFormatRGBA32, 1, 0, 0);
    EXPECT_TRUE(log.Contains("Incorrect texture dimension!"));
    // The dimension is checked before the ID is looked up, so no record was made.
    EXPECT_EQ(QueryTextureResource(3), nullptr);
}

TEST_F(D3D9TextureUploadTest, CubeFacesVolumesAndDecodedDXTGoIntoTheirLevels)
{
    m_Store.device = m_Device;
    // Six 2 x 2 faces, one level each.
    std::vector<uint8_t> faces;
    for (int face = 0; face < 6; ++face)
    {
        // The seeds 0, 40, up to 200 make every face differ, so a face written to the wrong place
        // is noticed.
        const std::vector<uint8_t> one = Rgba(4, uint8_t(face * 40));
        faces.insert(faces.end(), one.begin(), one.end());
    }
    UploadD3D9TextureCube(m_Store, 3, faces.data(), faces.size(), 16, 2, kTexFormatRGBA32, 1, 0);
    IDirect3DCubeTexture9* cube = static_cast<IDirect3DCubeTexture9*>(GetD3D9NativeTexturePointer(3));
    ASSERT_NE(cube, nullptr);
    D3DLOCKED_RECT locked{};
    // The last face is read because its data starts furthest in, at byte 5 * 16 = 80, and so
    // depends on the step from face to face.
    ASSERT_EQ(cube->LockRect(5, 0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const std::vector<uint8_t> negativeZ = AsBgra(&faces[5 * 16], 4);
    // Compares the first row only, 8 bytes for two pixels: the second starts after the pitch,
    // which may be larger.
    EXPECT_EQ(std::memcmp(locked.pBits, negativeZ.data(), 8), 0);
    cube->UnlockRect(5, 0);
    // Faces that do not fit the data are refused before anything is made.
    {
        LogCapture log;
        // Six faces of 17 bytes come to 102, while only 96 are there.
        UploadD3D9TextureCube(m_Store, 4, faces.data(), faces.size(), 17, 2, kTexFormatRGBA32, 1, 0);
        EXPECT_TRUE(log.Contains("cubemap 4 has 96 bytes of data, needs 102"));
        EXPECT_EQ(QueryTextureResource(4), nullptr);
    }

    // A 2 x 2 x 2 volume of alpha bytes, one level.
    const uint8_t alpha[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    UploadD3D9Texture3D(m_Store, 4, alpha, sizeof(alpha), 2, 2, 2, kTexFormatAlpha8, 1);
    IDirect3DVolumeTexture9* volume = static_cast<IDirect3DVolumeTexture9*>(GetD3D9NativeTexturePointer(4));
    ASSERT_NE(volume, nullptr);
    D3DLOCKED_BOX box{};
    ASSERT_EQ(volume->LockBox(0, &box, nullptr, D3DLOCK_READONLY), D3D_OK);
    const uint8_t* bits = static_cast<const uint8_t*>(box.pBits);
    // Second slice, second row, second column is source index 4 + 2 + 1 = 7, which holds 8. It is
    // found only if both pitches were followed.
    EXPECT_EQ(bits[box.SlicePitch + box.RowPitch + 1], 8);
    volume->UnlockBox(0);

    // DXT1 on a device without DXT: decoded into A8R8G8B8. One block of
    // colour 0 = 0xF800 (red), colour 1 = 0, every index 0.
    GetGraphicsCaps().hasDXTCompression = false;
    const uint8_t block[8] = {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0};
    UploadD3D9Texture2D(m_Store, 5, kTexDim2D, block, sizeof(block), 4, 4, kTexFormatDXT1, 1, 0, 0);
    IDirect3DTexture9* decoded = Texture2D(5);
    ASSERT_NE(decoded, nullptr);
    D3DSURFACE_DESC desc{};
    decoded->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    const std::vector<uint8_t> texels = ReadLevel(decoded, 0, 4);
    ASSERT_EQ(texels.size(), 64u);
    // Pure red in the texture's byte order: blue 0, green 0, red 255, alpha 255.
    EXPECT_EQ(std::vector<uint8_t>(texels.begin(), texels.begin() + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
}

TEST_F(D3D9TextureUploadTest, DecodedBlockDataAndRGBMReadBackAsTheSharedDecoderMakesThem)
{
    m_Store.device = m_Device;
    // RGBM stays encoded nowhere here: the fixed-function units cannot decode it.
    const int savedUnits = GetGraphicsCaps().maxTexUnits;
    GetGraphicsCaps().maxTexUnits = 2;
    const bool savedDXT5 = GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT5];
    GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT5] = true;
    // Two DXT5 blocks (8 x 4): alpha ramps and two colour endpoints each,
    // indices varied, so that every pixel differs from its neighbours.
    const uint8_t blocks[32] = {200,  40,   0x88, 0xC6, 0xFA, 0x53, 0x1B, 0x05, 0x1F, 0xF8, 0xE0,
                                0x07, 0xE4, 0x1B, 0x4E, 0xB1, 255,  10,   0x24, 0x92, 0x49, 0x24,
                                0x92, 0x49, 0x00, 0x7C, 0x1F, 0x00, 0x1B, 0xE4, 0xB1, 0x4E};
    // Two separate reasons to decode DXT5 on a device that supports it; both must end in an
    // A8R8G8B8 texture.
    const struct
    {
        TextureID id;
        int usageMode;
        int colorSpace;
    } cases[] = {
        {1, 2, 0}, // RGBM: decompressed, then RGBM-decoded
        {2, 0, 2}, // colour space 2: decompressed although DXT is supported
    };
    for (const auto& c : cases)
    {
        UploadD3D9Texture2D(m_Store, c.id, kTexDim2D, blocks, sizeof(blocks), 8, 4, kTexFormatDXT5, 1, c.usageMode,
                            c.colorSpace);
        IDirect3DTexture9* texture = Texture2D(c.id);
        ASSERT_NE(texture, nullptr) << c.id;
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8) << c.id;
        std::vector<uint8_t> decoded;
        int rowBytes = 0;
        // The expected pixels come from the same decoder with the same usage mode, so what is
        // tested is the choice to decode, the packing of rows and the byte order, not the decoder.
        ASSERT_TRUE(DecompressTextureImageForUpload(8, 4, kTexFormatDXT5, blocks, decoded, rowBytes, c.usageMode));
        EXPECT_EQ(ReadLevel(texture, 0, 4), AsBgra(decoded.data(), 32)) << c.id;
    }
    // A mobile block format always decodes: ETC2 RGBA, an EAC alpha block
    // (base 100, multiplier 2, table 13, index 7 everywhere) before a
    // differential colour block.
    const uint8_t etc2[16] = {100,  0x2D, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                              0x83, 0x47, 0x00, 0x2B, 0x5A, 0x3C, 0x96, 0x0F};
    UploadD3D9Texture2D(m_Store, 5, kTexDim2D, etc2, sizeof(etc2), 4, 4, kTexFormatETC2_RGBA8, 1, 0, 0);
    ASSERT_NE(Texture2D(5), nullptr);
    {
        std::vector<uint8_t> decoded;
        int rowBytes = 0;
        ASSERT_TRUE(DecompressTextureImageForUpload(4, 4, kTexFormatETC2_RGBA8, etc2, decoded, rowBytes, 0));
        // The alpha worked out by hand: base 100 plus multiplier 2 times 9, the value table 13 has
        // at index 7. The other bytes are compared with the shared decoder's.
        EXPECT_EQ(decoded[3], 118);
        EXPECT_EQ(ReadLevel(Texture2D(5), 0, 4), AsBgra(decoded.data(), 16));
    }
    // RGBM in 32-bit pixels goes through the shared conversion: decoded too.
    const uint8_t rgbm[16] = {102, 51, 0, 255, 200, 10, 20, 51, 9, 90, 180, 128, 255, 255, 255, 0};
    UploadD3D9Texture2D(m_Store, 3, kTexDim2D, rgbm, sizeof(rgbm), 2, 2, kTexFormatRGBA32, 1, 2, 0);
    ASSERT_NE(Texture2D(3), nullptr);
    // Each colour is multiplied by alpha * 5 / 510, cut off at 255, and alpha becomes 255. In the
    // first pixel 102 * 255 * 5 / 510 gives 255; in the second, with alpha 51, 200 becomes 100.
    // The last has alpha 0 and turns black.
    std::vector<uint8_t> expected(16);
    for (int p = 0; p < 4; ++p)
    {
        for (int ch = 0; ch < 3; ++ch)
            expected[p * 4 + ch] = uint8_t(std::min(255, rgbm[p * 4 + ch] * rgbm[p * 4 + 3] * 5 / 510));
        expected[p * 4 + 3] = 255;
    }
    EXPECT_EQ(ReadLevel(Texture2D(3), 0, 4), AsBgra(expected.data(), 4));
    // Where the units keep RGBM encoded, it goes up as it is.
    GetGraphicsCaps().maxTexUnits = 4;
    const bool savedFeature = GetGraphicsCaps().hasFeature9;
    GetGraphicsCaps().hasFeature9 = true;
    UploadD3D9Texture2D(m_Store, 4, kTexDim2D, rgbm, sizeof(rgbm), 2, 2, kTexFormatRGBA32, 1, 2, 0);
    ASSERT_NE(Texture2D(4), nullptr);
    // The same pixels and usage mode as before, now with only the byte order changed: colours are
    // not multiplied and alpha keeps its value.
    EXPECT_EQ(ReadLevel(Texture2D(4), 0, 4), AsBgra(rgbm, 4));
    GetGraphicsCaps().hasFeature9 = savedFeature;
    GetGraphicsCaps().maxTexUnits = savedUnits;
    GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT5] = savedDXT5;
}

TEST_F(D3D9TextureUploadTest, PlugInTexturesAreHeldByAReferenceOfTheirOwn)
{
    m_Store.device = m_Device;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(m_Device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    // Creation left the count at 1 and registering makes it 2, which is why the Release below
    // returns 1.
    RegisterD3D9NativeTexture(m_Store, 2, texture);
    EXPECT_EQ(GetD3D9NativeTexturePointer(2), texture);
    // The plug-in lets go of its reference: the record's keeps the texture alive.
    EXPECT_EQ(texture->Release(), 1u);
    D3DSURFACE_DESC desc{};
    EXPECT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    // A reference for the test itself. Without it unregistering would drop the last one, and the
    // count could not be read afterwards.
    texture->AddRef();
    UnregisterD3D9NativeTexture(m_Store, 2);
    EXPECT_EQ(GetD3D9NativeTexturePointer(2), nullptr);
    // Zero shows that unregistering gave up exactly one reference, the record's.
    EXPECT_EQ(texture->Release(), 0u);

    // Render textures register without a reference and unregister without a release.
    ASSERT_EQ(m_Device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    RegisterD3D9Texture(m_Store, 3, texture);
    UnregisterD3D9Texture(m_Store, 3);
    EXPECT_EQ(QueryTextureResource(3), nullptr);
    // The count was 1 from creation and neither call touched it, so this Release is the last. A
    // reference taken by registering would leave 1 here.
    EXPECT_EQ(texture->Release(), 0u);
}
} // namespace
