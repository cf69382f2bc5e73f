/*
 * Drives the Direct3D 11 texture store with small hand-made images and checks what reaches the
 * device. The first two tests call free functions for the staging shape, the staging key and the
 * decompression decision, which need no device. The rest go through a fixture whose fake device
 * records maps, unmaps, copies and updates in lists, so a test reads the effect of an upload by
 * its index in those lists. Full 2D and cube levels are looked for as staging copies, volumes and
 * sub-rectangles as direct updates. Later tests make creations and maps fail, or pass data that
 * does not fit its description, and check the log and the records left behind.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11TextureUpload.h"

#include "Runtime/GfxDevice/D3D/D3D11/D3D11Caps.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11StoreFixtureForTests.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/CompressedTextures/CompressedTextureUpload.h"
#include "Runtime/GfxDevice/OpenGL/CompressedTextures/MobileTextureFixturesForTests.h"
#include "Runtime/Textures/TextureFormat.h"

#include "Runtime/Textures/DXTCompression.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace d3d11_texture_upload_tests
{
using namespace d3d11api;
using namespace d3d11test;

TEST(D3D11StagingShapes, BlockDataBelowFourTexelsGoesIntoTheLastOfDoubledLevels)
{
    // Small block-compressed sizes are doubled on both sides until each is at least 4, and every
    // doubling adds a level, so the last level has the mip's real size. DXT1 at 1x8 doubles twice
    // to 4x32 with 3 levels: 4x32, 2x16, 1x8. An uncompressed 2x1 image has no blocks and keeps
    // its size.
    const struct
    {
        int format, width, height;
        bool decompress;
        uint32_t w, h, levels;
    } cases[] = {
        {kTexFormatDXT1, 2, 2, false, 4, 4, 2},
        {kTexFormatDXT5, 1, 1, false, 4, 4, 3},
        {kTexFormatDXT1, 1, 8, false, 4, 32, 3},
        {kTexFormatDXT1, 8, 8, false, 8, 8, 1},
        // Decoded data: at least 4 x 4, one level.
        {kTexFormatDXT1, 2, 1, true, 4, 4, 1},
        {kTexFormatRGBA32, 2, 1, false, 2, 1, 1},
    };
    for (const auto& c : cases)
    {
        const StagingShapeD3D11 shape = GetStagingShapeD3D11(c.format, c.width, c.height, c.decompress);
        EXPECT_EQ(shape.width, c.w) << c.format << " " << c.width << "x" << c.height;
        EXPECT_EQ(shape.height, c.h) << c.format << " " << c.width << "x" << c.height;
        EXPECT_EQ(shape.levels, c.levels) << c.format << " " << c.width << "x" << c.height;
    }
    // The width sits in the lowest 16 bits, then height, format and level count: 256 is 0x0100,
    // 128 is 0x0080, 71 is 0x0047 and 2 is 0x0002, read from right to left in the constant.
    EXPECT_EQ(MakeStagingKeyD3D11(256, 128, 71, 2), 0x0002004700800100ull);
}

// Two results are checked next to the return value: whether a decoder exists, and the usage mode
// as the call leaves it. Mode 1 turns into 0 even when nothing is decoded. Mode 2 survives for
// DXT3 that is decoded and for RGBA32, but becomes 0 for DXT3 where the caps let the data stay
// encoded. DXT5 in colour space 2 is decoded although the device supports the format.
TEST(D3D11DecompressionDecision, ByFormatCapsColourSpaceAndUsage)
{
    const struct
    {
        int format, usage, colorSpace;
        bool dxtSupported, rgbmCaps;
        bool decompress, canDecode;
        int usageAfter;
    } cases[] = {
        {kTexFormatDXT1, 0, 0, true, false, false, true, 0},
        {kTexFormatDXT5, 1, 1, true, false, false, true, 0},
        {kTexFormatDXT5, 0, 2, true, false, true, true, 0},
        {kTexFormatDXT3, 2, 0, true, false, true, true, 2},
        // RGBM data stays encoded where the caps can keep it so.
        {kTexFormatDXT3, 2, 0, true, true, false, true, 0},
        {kTexFormatDXT1, 0, 0, false, false, true, true, 0},
        {kTexFormatRGBA32, 2, 2, true, false, false, true, 2},
        // Mobile formats always decode on the processor.
        {kTexFormatETC_RGB4, 0, 0, true, false, true, true, 0},
        {kTexFormatETC2_RGBA8, 0, 0, true, false, true, true, 0},
        {kTexFormatPVRTC_RGBA4, 0, 0, true, false, true, true, 0},
        {kTexFormatATC_RGB4, 0, 0, false, false, true, true, 0},
        {kTexFormatASTC_RGBA_12x12, 0, 0, true, false, true, true, 0},
    };
    for (const auto& c : cases)
    {
        GraphicsCaps caps;
        // The level's defaults go in first, so that the support flags of the case, written after
        // them, are the ones the decision sees.
        d3d11::SetD3D11LevelCaps(caps, 5, 1000);
        // This counts through the enum values from DXT1 to DXT5, so the DXT3 cases rely on DXT3
        // lying between them.
        for (int f = kTexFormatDXT1; f <= kTexFormatDXT5; ++f)
            caps.supportsTextureFormat[f] = c.dxtSupported;
        caps.hasFeature9 = c.rgbmCaps;
        // The call changes the usage mode through a reference, so it gets a copy and the table
        // entry stays as written. canDecode starts as false, so a true can come only from the
        // call.
        int usage = c.usage;
        bool canDecode = false;
        EXPECT_EQ(DecideDecompressionD3D11(c.format, usage, c.colorSpace, caps, canDecode), c.decompress)
            << c.format << " usage " << c.usage << " space " << c.colorSpace;
        EXPECT_EQ(canDecode, c.canDecode) << c.format;
        EXPECT_EQ(usage, c.usageAfter) << c.format;
    }
}

// Adds a lookup to the store fixture, which supplies the store, the fake device and the level and
// limit setters.
class D3D11TextureUploadTest : public D3D11StoreFixture
{
protected:
    // Gives null when the store has no record of the ID. A record can also exist without a texture
    // after a failed creation, so tests check the result before they read through it. The lookup
    // is made afresh on each call, which lets a test see whether a second upload replaced the
    // texture.
    FakeObject* TextureOf(TextureID id)
    {
        const TextureRecordD3D11* record = store->FindRecord(id);
        return record ? Fake(record->m_Texture) : nullptr;
    }
};

TEST_F(D3D11TextureUploadTest, ABC1MipOf2x2GoesThroughA4x4TwoLevelStagingTexture)
{
    // One 4x4 level and a 2x2 level: 8 bytes each.
    std::vector<uint8_t> data(16);
    // The bytes run from 0x40 to 0x4F without a repeat, so the block of level 1 (0x48 to 0x4F)
    // cannot be mistaken for that of level 0.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(0x40 + i);
    store->UploadTexture2D(1, kTexDim2D, data.data(), data.size(), 4, 4, kTexFormatDXT1, 2, 0, 0, 0);
    FakeObject* texture = TextureOf(1);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->texture.format, kFormatBC1Unorm);
    EXPECT_EQ(texture->texture.mipLevels, 2u);
    EXPECT_EQ(texture->name, "Texture2D-1-4x4");
    // One copy is made per level, in level order, so index 1 below is the 2x2 mip.
    ASSERT_EQ(api.copies.size(), 2u);
    // Level 0 through a 4x4 one-level staging texture, level 1 through the
    // last level of a 4x4 two-level one.
    EXPECT_EQ(api.copies[0].source->texture.mipLevels, 1u);
    const CopyCall& small = api.copies[1];
    EXPECT_EQ(small.destination, texture);
    EXPECT_EQ(small.destinationSubresource, 1u);
    EXPECT_EQ(small.source->texture.width, 4u);
    EXPECT_EQ(small.source->texture.height, 4u);
    EXPECT_EQ(small.source->texture.mipLevels, 2u);
    EXPECT_EQ(small.source->texture.usage, kUsageStaging);
    EXPECT_EQ(small.source->texture.cpuAccess, kCpuAccessWrite);
    // Subresource 1 of the 4x4 staging texture is its 2x2 level, the same size as the destination
    // level. The whole subresource can therefore be copied, and no box is expected.
    EXPECT_EQ(small.sourceSubresource, 1u);
    EXPECT_FALSE(small.hasBox);
    // The name carries the size of the mip, 2x2, and not the 4x4 size of the staging texture
    // itself.
    EXPECT_EQ(small.source->name, "Staging-Texture2D-2x2-fmt71");
    ASSERT_EQ(api.unmapped.size(), 2u);
    // Only the first 8 bytes are compared, as one BC1 block is all that the 2x2 level holds.
    EXPECT_EQ(std::vector<uint8_t>(api.unmapped[1].begin(), api.unmapped[1].begin() + 8),
              std::vector<uint8_t>(data.begin() + 8, data.end()));
    // Both staging textures are 4x4 in the same format and differ just in level count. Two entries
    // show that the level count is part of the cache key.
    EXPECT_EQ(store->GetStagingTextureCount(), 2u);
}

TEST_F(D3D11TextureUploadTest, AnETCLevelGoesUpAsTheSharedDecodersRGBA8Pixels)
{
    // One 4x4 ETC1 block; the device has no ETC format, so the level is
    // decoded on the processor into an RGBA8 texture.
    const uint8_t block[8] = {0x86, 0x42, 0xC8, 0x05, 0x5A, 0xA5, 0x0F, 0xF0};
    // The expected pixels come from the shared decoder itself, so this test covers the way from
    // decoder to staging memory and not whether the decoder's colours are right.
    std::vector<uint32_t> expected(16, 0);
    DecompressTextureData(kTexFormatETC_RGB4, 4, 4, block, 4, expected.data());
    store->UploadTexture2D(30, kTexDim2D, block, sizeof(block), 4, 4, kTexFormatETC_RGB4, 1, 0, 0, 0);
    FakeObject* texture = TextureOf(30);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->texture.format, kFormatR8G8B8A8Unorm);
    ASSERT_EQ(api.mapped.size(), 1u);
    const FakeSubresource& staging = api.mapped[0].resource->subresources[0];
    const uint8_t* decoded = reinterpret_cast<const uint8_t*>(expected.data());
    // Rows are compared one at a time because the staging pitch may be larger than the 16 bytes of
    // a row of four RGBA8 pixels.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(std::vector<uint8_t>(staging.bytes.begin() + row * staging.pitch,
                                       staging.bytes.begin() + row * staging.pitch + 16),
                  std::vector<uint8_t>(decoded + row * 16, decoded + row * 16 + 16))
            << "row " << row;
}

TEST_F(D3D11TextureUploadTest, PVRTCATCAndASTCLevelsGoUpAsTheSharedDecodersRGBA8Pixels)
{
    // A single 16-byte block of one constant colour, repeated below to fill the ASTC images.
    const std::vector<uint8_t> astc = ASTCConstantBlockForTests(0x1111, 0x7777, 0xEEEE, 0x9999);
    const struct
    {
        int format, width, height;
    } levels[] = {
        {kTexFormatPVRTC_RGBA4, 8, 8}, {kTexFormatPVRTC_RGB2, 16, 8},   {kTexFormatATC_RGB4, 4, 4},
        {kTexFormatATC_RGBA8, 8, 4},   {kTexFormatASTC_RGBA_4x4, 4, 4}, {kTexFormatASTC_RGB_8x8, 8, 8},
    };
    TextureID id = 60;
    for (const auto& l : levels)
    {
        std::vector<uint8_t> data(size_t(CalculateImageSize(l.width, l.height, TextureFormat(l.format))));
        // ASTC data is built from a valid block, while the other formats get an arbitrary pattern.
        // The multiplier 73 is odd, so no value repeats within 256 bytes and a shifted or swapped
        // block would show. The comparison relies on the ASTC formats having higher enum values
        // than the PVRTC and ATC ones in the table.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = l.format >= kTexFormatASTC_RGB_4x4 ? astc[i % 16] : uint8_t(i * 73 + 5);
        std::vector<uint8_t> expected;
        int rowBytes = 0;
        // Decoding with the same function that serves uploads gives tightly packed rows of width *
        // 4 bytes, which is how the comparison below steps through them.
        ASSERT_TRUE(DecompressTextureImageForUpload(l.width, l.height, l.format, data.data(), data.size(), expected,
                                                    rowBytes, 0));
        // The list of maps is emptied for each format, so that the count of 1 and index 0 below
        // refer to this upload alone.
        api.mapped.clear();
        store->UploadTexture2D(++id, kTexDim2D, data.data(), data.size(), l.width, l.height, l.format, 1, 0, 0, 0);
        FakeObject* texture = TextureOf(id);
        ASSERT_NE(texture, nullptr) << l.format;
        EXPECT_EQ(texture->texture.format, kFormatR8G8B8A8Unorm) << l.format;
        ASSERT_EQ(api.mapped.size(), 1u) << l.format;
        const FakeSubresource& staging = api.mapped[0].resource->subresources[0];
        for (int row = 0; row < l.height; ++row)
            EXPECT_EQ(
                std::vector<uint8_t>(staging.bytes.begin() + row * staging.pitch,
                                     staging.bytes.begin() + row * staging.pitch + l.width * 4),
                std::vector<uint8_t>(expected.begin() + row * l.width * 4, expected.begin() + (row + 1) * l.width * 4))
                << "format " << l.format << " row " << row;
    }
}

TEST_F(D3D11TextureUploadTest, StagingTexturesOfOneShapeAreUsedInTurnAndKeptTillReleaseAll)
{
    // 16 x 16 x 4 = 1024 bytes, which also covers the 8x8 upload further down.
    std::vector<uint8_t> data(16 * 16 * 4, 1);
    std::vector<FakeObject*> used;
    for (int i = 0; i < 5; ++i)
    {
        // Each upload has an ID of its own and so makes its own texture, while the staging shape
        // stays the same. What repeats in the list is thus the choice of staging texture.
        store->UploadTexture2D(TextureID(40 + i), kTexDim2D, data.data(), data.size(), 16, 16, kTexFormatRGBA32, 1, 0,
                               0, 0);
        ASSERT_EQ(api.copies.size(), size_t(i + 1));
        used.push_back(api.copies.back().source);
    }
    // Together with the comparisons below this fixes a ring of three: uploads 0, 1 and 2 each add
    // a staging texture, upload 3 takes the first again and upload 4 the second. Taking them in
    // turn puts off writing to one that an earlier copy may still be reading.
    EXPECT_EQ(store->GetStagingTextureCount(), size_t(TextureStoreD3D11::kStagingRing));
    EXPECT_NE(used[0], used[1]);
    EXPECT_NE(used[1], used[2]);
    EXPECT_EQ(used[3], used[0]);
    EXPECT_EQ(used[4], used[1]);
    // Each upload hands its copies to the device.
    EXPECT_EQ(api.flushes, 5);
    // Another size has a ring of its own.
    store->UploadTexture2D(50, kTexDim2D, data.data(), data.size(), 8, 8, kTexFormatRGBA32, 1, 0, 0, 0);
    // The ring of a new shape fills as it is used: one 8x8 upload adds one staging texture, not
    // three.
    EXPECT_EQ(store->GetStagingTextureCount(), size_t(TextureStoreD3D11::kStagingRing) + 1);
    // The textures go first and the staging rings with ReleaseAll. The live count must then be 0,
    // so a single reference held too long fails the test.
    for (int i = 0; i < 5; ++i)
        store->DeleteTexture(TextureID(40 + i));
    store->DeleteTexture(50);
    store->ReleaseAll();
    EXPECT_EQ(store->GetStagingTextureCount(), 0u);
    EXPECT_EQ(api.LiveCount(), 0);
}

TEST_F(D3D11TextureUploadTest, PaddedStagingRowsAreWrittenRowByRow)
{
    // Makes the fake device return a row pitch 12 bytes larger than the row, as a real driver is
    // free to do.
    api.pitchPadding = 12;
    std::vector<uint8_t> data(8 * 2 * 16);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i);
    // Rows of 8 x 16 bytes: the second begins after the padding.
    store->UploadTexture2D(2, kTexDim2D, data.data(), data.size(), 8, 2, kTexFormatRGBAFloat, 1, 0, 0, 0);
    ASSERT_EQ(api.mapped.size(), 1u);
    const FakeSubresource& staging = api.mapped[0].resource->subresources[0];
    ASSERT_EQ(staging.pitch, 8u * 16u + 12u);
    // A row holds 128 bytes and the pitch is 140, so the second row starts at byte 140 with
    // data[128], which is 0x80. One block copy of the whole image would leave data[140], 0x8C,
    // there instead. Byte 128 belongs to the padding and must keep the 0xEE it had before the
    // upload.
    EXPECT_EQ(staging.bytes[staging.pitch], data[8 * 16]);
    EXPECT_EQ(staging.bytes[8 * 16], 0xEE);
}

TEST_F(D3D11TextureUploadTest, SixteenBitAndAlphaDataWidenToRGBA8OnLevel9)
{
    SetLevel(0);
    // Little-endian 0xABCD. The widening keeps the high byte, 0xAB, repeats it in red, green and
    // blue, and sets alpha to 0xFF.
    const uint8_t r16[2] = {0xCD, 0xAB};
    store->UploadTexture2D(4, kTexDim2D, r16, sizeof(r16), 1, 1, kTexFormatR16, 1, 0, 0, 0);
    ASSERT_NE(TextureOf(4), nullptr);
    EXPECT_EQ(TextureOf(4)->texture.format, kFormatR8G8B8A8Unorm);
    ASSERT_EQ(api.unmapped.size(), 1u);
    EXPECT_EQ(std::vector<uint8_t>(api.unmapped[0].begin(), api.unmapped[0].begin() + 4),
              (std::vector<uint8_t>{0xAB, 0xAB, 0xAB, 0xFF}));

    SetLevel(2);
    const uint8_t alpha[4] = {0x10, 0x20, 0x30, 0x40};
    store->UploadTexture2D(5, kTexDim2D, alpha, sizeof(alpha), 2, 2, kTexFormatAlpha8, 1, 0, 0, 0);
    EXPECT_EQ(TextureOf(5)->texture.format, kFormatR8G8B8A8Unorm);
    // Each upload here adds one entry to the unmap list, so entry 1 is the level 2 upload. An
    // alpha value lands in the fourth byte of its pixel: 0x10 at byte 3 and 0x20 at byte 7.
    EXPECT_EQ(api.unmapped[1][3], 0x10);
    EXPECT_EQ(api.unmapped[1][7], 0x20);

    SetLevel(3);
    store->UploadTexture2D(6, kTexDim2D, alpha, sizeof(alpha), 2, 2, kTexFormatAlpha8, 1, 0, 0, 0);
    // From this level on the alpha format is used as it is, so the first source byte is also the
    // first staging byte.
    EXPECT_EQ(TextureOf(6)->texture.format, kFormatA8Unorm);
    EXPECT_EQ(api.unmapped[2][0], 0x10);
}

TEST_F(D3D11TextureUploadTest, GdiCompatibleRGBA8GoesUpAsBGRA)
{
    // Four different values, so that the swap of red and blue shows: 0x11 and 0x33 change places,
    // while green and alpha stay.
    const uint8_t pixel[4] = {0x11, 0x22, 0x33, 0x44};
    store->UploadTexture2D(7, kTexDim2D, pixel, sizeof(pixel), 1, 1, kTexFormatRGBA32, 1, 4, 0, 0);
    FakeObject* texture = TextureOf(7);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->texture.format, kFormatB8G8R8A8Unorm);
    EXPECT_EQ(texture->texture.miscFlags, kMiscGdiCompatible);
    // Direct3D 11 accepts the GDI-compatible flag only on BGRA textures that can also be bound as
    // render targets, which is why this upload has both bind flags.
    EXPECT_EQ(texture->texture.bindFlags, kBindShaderResource | kBindRenderTarget);
    ASSERT_EQ(api.copies.size(), 1u);
    // The staging texture must have the BGRA format too, since a resource copy does not reorder
    // channels. The swap has to happen while the staging memory is written.
    EXPECT_EQ(api.copies[0].source->texture.format, kFormatB8G8R8A8Unorm);
    EXPECT_EQ(std::vector<uint8_t>(api.unmapped[0].begin(), api.unmapped[0].begin() + 4),
              (std::vector<uint8_t>{0x33, 0x22, 0x11, 0x44}));

    // sRGB colour space: the sRGB form of BGRA.
    store->UploadTexture2D(8, kTexDim2D, pixel, sizeof(pixel), 1, 1, kTexFormatRGBA32, 1, 4, 0, 1);
    EXPECT_EQ(TextureOf(8)->texture.format, kFormatB8G8R8A8UnormSrgb);
}

TEST_F(D3D11TextureUploadTest, AnotherSizeFormatOrMipCountMakesANewTexture)
{
    // Four levels of 8x8 take 256 + 64 + 16 + 4 = 340 bytes, though the uploads below name one
    // level. Data longer than needed is accepted.
    std::vector<uint8_t> data(size_t(CalculateMipChainSize(8, 8, kTexFormatRGBA32, 4)), 0x7F);
    store->UploadTexture2D(9, kTexDim2D, data.data(), data.size(), 8, 8, kTexFormatRGBA32, 1, 0, 0, 0);
    FakeObject* first = TextureOf(9);
    store->UploadTexture2D(9, kTexDim2D, data.data(), data.size(), 8, 8, kTexFormatRGBA32, 1, 0, 0, 0);
    EXPECT_EQ(TextureOf(9), first);
    // One texture made; the rest are staging textures.
    EXPECT_EQ(api.Live(kFakeTexture).size(), 1u + store->GetStagingTextureCount());

    // Each step is compared with the one before it: the first changes the width, the second the
    // mip count, the third the format, and the fourth nothing. The fifth changes format and colour
    // space together.
    const struct
    {
        int width, height, format, mips, colorSpace;
    } shapes[] = {
        {4, 8, kTexFormatRGBA32, 1, 0},    {4, 8, kTexFormatRGBA32, 3, 0}, {4, 8, kTexFormatRGBAFloat, 3, 0},
        {4, 8, kTexFormatRGBAFloat, 3, 0}, {4, 8, kTexFormatRGBA32, 3, 1},
    };
    FakeObject* previous = first;
    for (size_t i = 0; i < sizeof(shapes) / sizeof(shapes[0]); ++i)
    {
        const auto& s = shapes[i];
        std::vector<uint8_t> bytes(size_t(CalculateMipChainSize(s.width, s.height, TextureFormat(s.format), s.mips)));
        store->UploadTexture2D(9, kTexDim2D, bytes.data(), bytes.size(), s.width, s.height, s.format, s.mips, 0, 0,
                               s.colorSpace);
        FakeObject* now = TextureOf(9);
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->texture.width, uint32_t(s.width)) << i;
        EXPECT_EQ(now->texture.mipLevels, uint32_t(s.mips)) << i;
        if (i == 3)
            EXPECT_EQ(now, previous) << "the same shape again keeps the texture";
        else
            EXPECT_NE(now, previous) << i;
        // The old texture and view are released.
        if (now != previous)
        {
            // Reading the count after the release relies on the fake object outliving its last
            // reference. A view that was kept would still hold the texture and leave the count
            // above 0.
            EXPECT_EQ(previous->refs, 0) << i;
        }
        previous = now;
    }
    // All the uploads used ID 9, so replacing the texture must reuse the record and not add one.
    EXPECT_EQ(store->GetRecordCount(), 1u);
    store->DeleteTexture(9);
    store->ReleaseAll();
    EXPECT_EQ(api.LiveCount(), 0);
}

TEST_F(D3D11TextureUploadTest, ACubeOf8192On9_3Drops1LevelAndStartsEachFaceAfterIt)
{
    SetLevel(2);
    D3D11TextureLimits level93;
    level93.maxCubeMapSize = 4096;
    SetLimits(level93);
    // DXT1, 13 levels of 8192 down to 1; the bytes past each face's first
    // level are marked with the face number. Untouched pages of the large
    // buffer are never read.
    const int64_t faceBytes = CalculateMipChainSize(8192, 8192, kTexFormatDXT1, 13);
    // 8192 texels are 2048 blocks of 8 bytes a side, so the first level takes 33554432 bytes. The
    // byte at that offset within a face is the first one of its 4096 level, the one the upload
    // should start from.
    const int64_t firstLevel = CalculateImageSize(8192, 8192, kTexFormatDXT1);
    // Plain new leaves the bytes unset, where a vector would first write through all six faces.
    std::unique_ptr<uint8_t[]> data(new uint8_t[size_t(faceBytes * 6)]);
    for (int face = 0; face < 6; ++face)
        data[size_t(face * faceBytes + firstLevel)] = uint8_t(0xC0 + face);
    store->UploadTextureCube(10, data.get(), size_t(faceBytes * 6), size_t(faceBytes), 8192, kTexFormatDXT1, 13, 0);
    FakeObject* cube = TextureOf(10);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->texture.width, 4096u);
    EXPECT_EQ(cube->texture.mipLevels, 12u);
    EXPECT_EQ(cube->texture.arraySize, 6u);
    EXPECT_EQ(cube->texture.miscFlags, kMiscTextureCube);
    EXPECT_EQ(cube->name, "TextureCube-10-4096x4096");
    // Dropping the 8192 level leaves 12 of the 13, and 12 levels on 6 faces make 72 copies.
    ASSERT_EQ(api.copies.size(), 72u);
    ASSERT_EQ(api.unmapped.size(), 72u);
    for (int face = 0; face < 6; ++face)
    {
        // Subresources are numbered face * 12 + level, using the 12 levels left and not the 13
        // given. The copies run face by face, so entry face * 12 is the first level of that face.
        // Stepping through the data by a reduced face size would miss the marks from the second
        // face on.
        EXPECT_EQ(api.copies[size_t(face * 12)].destinationSubresource, uint32_t(face * 12));
        EXPECT_EQ(api.unmapped[size_t(face * 12)][0], 0xC0 + face) << face;
    }
    EXPECT_EQ(api.copies[71].destinationSubresource, 71u);
}

TEST_F(D3D11TextureUploadTest, ACubeTooLargeWithOneLevelLogsAndMakesNothing)
{
    D3D11TextureLimits level93;
    level93.maxCubeMapSize = 4096;
    SetLimits(level93);
    // With a single level there is no smaller one to fall back to, so the upload has to give up
    // before any creation call. The contents of the buffer do not matter and are left unset.
    const int64_t faceBytes = CalculateImageSize(8192, 8192, kTexFormatDXT1);
    std::unique_ptr<uint8_t[]> data(new uint8_t[size_t(faceBytes * 6)]);
    store->UploadTextureCube(11, data.get(), size_t(faceBytes * 6), size_t(faceBytes), 8192, kTexFormatDXT1, 1, 0);
    EXPECT_EQ(store->FindRecord(11), nullptr);
    EXPECT_TRUE(api.textureDescs.empty());
    EXPECT_TRUE(Logged("Failed to create cubemap because it is too large for the GPU.\n\tMax cubemap size supported by "
                       "hardware: 4096\n\tCubemap size: 8192\nPossible solutions"));
}

TEST_F(D3D11TextureUploadTest, VolumesAndSubRectanglesGoStraightThroughUpdateSubresource)
{
    // RGB24 widens to RGBA8: a 2x2x2 volume, two levels.
    std::vector<uint8_t> volume(size_t(2 * 2 * 2 * 3 + 3), 0);
    // The first byte is the red of the first texel, so it can be found again at the start of the
    // widened row.
    volume[0] = 0x51;
    store->UploadTexture3D(12, volume.data(), volume.size(), 2, 2, 2, kTexFormatRGB24, 2);
    FakeObject* texture = TextureOf(12);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->texture.dimension, 3);
    EXPECT_EQ(texture->texture.depth, 2u);
    ASSERT_EQ(api.updates.size(), 2u);
    // Pitches describe the widened data: 2 texels x 4 bytes = 8 a row, and 2 rows = 16 a slice.
    // The source has 6 bytes a row.
    EXPECT_EQ(api.updates[0].rowPitch, 8u);
    EXPECT_EQ(api.updates[0].depthPitch, 16u);
    EXPECT_EQ(api.updates[0].firstRow[0], 0x51);
    EXPECT_EQ(api.updates[0].firstRow[3], 0xFF);
    EXPECT_EQ(api.updates[1].subresource, 1u);
    // Checked before the 2D upload below, which goes through staging and adds a copy.
    EXPECT_TRUE(api.copies.empty());

    std::vector<uint8_t> base(size_t(CalculateImageSize(8, 8, kTexFormatRGBA32)), 0);
    store->UploadTexture2D(13, kTexDim2D, base.data(), base.size(), 8, 8, kTexFormatRGBA32, 1, 0, 0, 0);
    const uint8_t rect[2 * 1 * 3] = {1, 2, 3, 4, 5, 6};
    store->UploadTextureSubData2D(13, rect, sizeof(rect), 0, 3, 4, 2, 1, kTexFormatRGB24);
    // The two updates of the volume are still in the list and the full 2D upload adds none, so the
    // sub-rectangle is entry 2.
    ASSERT_EQ(api.updates.size(), 3u);
    const UpdateCall& sub = api.updates[2];
    EXPECT_TRUE(sub.hasBox);
    EXPECT_EQ(sub.box.left, 3u);
    EXPECT_EQ(sub.box.top, 4u);
    // Right and bottom are exclusive: 3 + 2 = 5 and 4 + 1 = 5. A 2D texture has a depth of one
    // slice, hence back is 1.
    EXPECT_EQ(sub.box.right, 5u);
    EXPECT_EQ(sub.box.bottom, 5u);
    EXPECT_EQ(sub.box.back, 1u);
    EXPECT_EQ(sub.rowPitch, 8u);
    // The RGB24 rectangle is converted to the format of the existing texture, with alpha filled in
    // as 0xFF.
    EXPECT_EQ(sub.firstRow, (std::vector<uint8_t>{1, 2, 3, 0xFF, 4, 5, 6, 0xFF}));
}

TEST_F(D3D11TextureUploadTest, AFailedCreationLeavesARecordWithoutTextureAndLaterUploadsDoNothing)
{
    ConsoleCapture console;
    // Fails one creation and is then used up, so the next upload gets its texture again.
    api.failTextures = 1;
    const uint8_t pixel[4] = {};
    store->UploadTexture2D(14, kTexDim2D, pixel, sizeof(pixel), 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
    // The record stays although the creation failed; it holds a null texture, and no level is
    // copied.
    ASSERT_NE(store->FindRecord(14), nullptr);
    EXPECT_EQ(store->FindRecord(14)->m_Texture, nullptr);
    EXPECT_TRUE(api.copies.empty());
    // A failed staging map skips the mip.
    api.failMaps = 1;
    // Here the texture is made and only the staging map fails. The level is left out, so the list
    // of copies stays empty.
    store->UploadTexture2D(15, kTexDim2D, pixel, sizeof(pixel), 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
    EXPECT_TRUE(api.copies.empty());
    const std::string& text = console.Text();
    EXPECT_NE(text.find("d3d11: failed to create 2D texture id=14 w=1 h=1 mips=1 d3dfmt=28 [80070057]"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("d3d11: failed to map staging 2D texture w=1 h=1 d3dfmt=28 [887a0001]"), std::string::npos)
        << text;
}

// Every kind of texture is named with its size, and says what failed
// (texture or view) with its kind and size; a record is kept either way.
TEST_F(D3D11TextureUploadTest, EachKindNamesItsTextureAndViewAndSaysWhichCreationFailed)
{
    // 384 bytes, more than any of the kinds needs: 32 for the 2D image, 96 for six 2x2 faces and
    // 96 for the 4x2x3 volume.
    const std::vector<uint8_t> data(6 * 16 * 4, 0);
    // Names and messages hold the ID between `kind` and the size.
    const struct
    {
        const char* kind;
        const char* size;     // in the texture's name
        const char* viewSize; // in the view's name
        const char* failure;  // after the ID when the texture fails
        uint32_t viewDimension;
    } cases[] = {
        {"2D", "-4x2", "-4x2", " w=4 h=2 mips=1 d3dfmt=28 [80070057]\n", kSrvTexture2D},
        {"Cube", "-2x2", "-2", " s=2 mips=1 d3dfmt=28 [80070057]\n", kSrvTextureCube},
        {"3D", "-4x2x3", "-4x2x3", " s=4x2x3 mips=1 d3dfmt=28 [80070057]\n", kSrvTexture3D},
    };
    TextureID id = 30;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        // Uploads the same small image of the current kind under a given ID, so that the three
        // runs differ only in which creation fails. The cube passes 16 bytes a face, which is 2 x
        // 2 x 4.
        auto upload = [&](TextureID texture)
        {
            if (c.viewDimension == kSrvTexture2D)
                store->UploadTexture2D(texture, kTexDim2D, data.data(), data.size(), 4, 2, kTexFormatRGBA32, 1, 0, 0,
                                       0);
            else if (c.viewDimension == kSrvTextureCube)
                store->UploadTextureCube(texture, data.data(), data.size(), 16, 2, kTexFormatRGBA32, 1, 0);
            else
                store->UploadTexture3D(texture, data.data(), data.size(), 4, 2, 3, kTexFormatRGBA32, 1);
        };
        const std::string kind = c.kind;
        ConsoleCapture console;
        // Every run needs a fresh ID, or a texture of the same shape would be kept and nothing
        // created. The first kind uses 30, 31 and 32, the next goes on from 33.
        const TextureID made = id++, noTexture = id++, noView = id++;
        upload(made);
        const TextureRecordD3D11* record = store->FindRecord(made);
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->m_Texture, nullptr);
        ASSERT_NE(record->m_ShaderResourceView, nullptr);
        EXPECT_EQ(Fake(record->m_Texture)->name, "Texture" + kind + "-" + std::to_string(made) + c.size);
        EXPECT_EQ(Fake(record->m_ShaderResourceView)->name,
                  "Texture" + kind + "-SRV-" + std::to_string(made) + c.viewSize);
        EXPECT_EQ(Fake(record->m_ShaderResourceView)->view.dimension, c.viewDimension);

        api.failTextures = 1;
        upload(noTexture);
        ASSERT_NE(store->FindRecord(noTexture), nullptr);
        EXPECT_EQ(store->FindRecord(noTexture)->m_Texture, nullptr);
        // The texture failure set above has been used up by now, so in this run the texture is
        // made and only its view fails. The record then keeps the texture with a null view.
        api.failViews = 1;
        upload(noView);
        ASSERT_NE(store->FindRecord(noView), nullptr);
        EXPECT_NE(store->FindRecord(noView)->m_Texture, nullptr);
        EXPECT_EQ(store->FindRecord(noView)->m_ShaderResourceView, nullptr);
        const std::string& log = console.Text();
        EXPECT_NE(log.find("d3d11: failed to create " + kind + " texture id=" + std::to_string(noTexture) + c.failure),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("d3d11: failed to create " + kind + " texture view id=" + std::to_string(noView) +
                           " [80070057]\n"),
                  std::string::npos)
            << log;
    }
}

TEST_F(D3D11TextureUploadTest, DamagedTextureDataIsRefusedWithoutReadingPastIt)
{
    ConsoleCapture console;
    std::vector<uint8_t> data(64, 0);
    // The sizes follow from the formats: 4x4 RGBA32 takes 64 bytes and its 2x2 level another 16,
    // hence 80. A 4x4 image has 3 levels, so 4 are too many. DXT5 at 5x5 rounds up to 2x2 blocks
    // of 16 bytes, and PVRTC at 4 bits a texel takes 32 bytes for 8x8.
    const struct
    {
        const char* what;
        int width, height, format, mips;
        size_t bytes;
        const char* message;
    } damaged[] = {
        {"one byte short", 4, 4, kTexFormatRGBA32, 1, 63, "64 needed"},
        {"mips past the chain", 4, 4, kTexFormatRGBA32, 4, 64, "not a texture of this device"},
        {"more levels than given", 4, 4, kTexFormatRGBA32, 2, 64, "80 needed"},
        {"no such format", 4, 4, 22, 1, 64, "not a texture of this device"},
        {"negative format", 4, 4, -1, 1, 64, "not a texture of this device"},
        {"format past the list", 4, 4, 9999, 1, 64, "not a texture of this device"},
        {"negative size", -4, 4, kTexFormatRGBA32, 1, 64, "not a texture of this device"},
        {"wider than the device", 32768, 1, kTexFormatAlpha8, 1, 64, "not a texture of this device"},
        {"no levels", 4, 4, kTexFormatRGBA32, 0, 64, "not a texture of this device"},
        {"odd block size, short", 5, 5, kTexFormatDXT5, 1, 63, "64 needed"},
        {"mobile format, short", 8, 8, kTexFormatPVRTC_RGBA4, 1, 31, "32 needed"},
    };
    // All of them use ID 20, so one lookup afterwards shows that none left a record, and the empty
    // description list that none reached texture creation.
    for (const auto& d : damaged)
        store->UploadTexture2D(20, kTexDim2D, data.data(), d.bytes, d.width, d.height, d.format, d.mips, 0, 0, 0);
    EXPECT_TRUE(api.textureDescs.empty());
    EXPECT_EQ(store->FindRecord(20), nullptr);
    const std::string& text = console.Text();
    for (const auto& d : damaged)
        EXPECT_NE(text.find(d.message), std::string::npos) << d.what;

    // A 5x5 BC3 image takes whole blocks: 64 bytes are enough.
    store->UploadTexture2D(21, kTexDim2D, data.data(), 64, 5, 5, kTexFormatDXT5, 1, 0, 0, 0);
    ASSERT_NE(store->FindRecord(21), nullptr);

    // Volumes, cubes and sub-rectangles.
    store->UploadTexture3D(22, data.data(), 63, 2, 2, 4, kTexFormatRGBA32, 1);
    // 64 bytes would be plenty for one DXT1 block, so it is the block format that is refused in a
    // volume, not the size. The volume before it needs 2 x 2 x 4 x 4 = 64 bytes and gets 63.
    store->UploadTexture3D(23, data.data(), 64, 4, 4, 1, kTexFormatDXT1, 1);
    store->UploadTextureCube(24, data.data(), 64, 16, 2, kTexFormatRGBA32, 1, 0);
    // Six faces of 10 bytes fit in the 64 given, but a 2x2 RGBA32 face needs 16, so the face size
    // has to be checked as well as the total. The cube before it has the right face size and needs
    // 96 bytes.
    store->UploadTextureCube(25, data.data(), 64, 10, 2, kTexFormatRGBA32, 1, 0);
    EXPECT_EQ(store->FindRecord(22), nullptr);
    EXPECT_EQ(store->FindRecord(23), nullptr);
    EXPECT_EQ(store->FindRecord(24), nullptr);
    EXPECT_EQ(store->FindRecord(25), nullptr);
    std::vector<uint8_t> base(16 * 16 * 4, 0);
    store->UploadTexture2D(26, kTexDim2D, base.data(), base.size(), 16, 16, kTexFormatRGBA32, 1, 0, 0, 0);
    // Counted after the base upload, so that the comparison below sees just the sub-rectangles.
    const size_t updates = api.updates.size();
    store->UploadTextureSubData2D(26, data.data(), 64, 0, 14, 0, 4, 4, kTexFormatRGBA32); // past the right edge
    store->UploadTextureSubData2D(26, data.data(), 64, 1, 0, 0, 4, 4, kTexFormatRGBA32);  // no mip 1
    store->UploadTextureSubData2D(26, data.data(), 63, 0, 0, 0, 4, 4, kTexFormatRGBA32);  // short
    store->UploadTextureSubData2D(26, data.data(), 64, 0, -1, 0, 4, 4, kTexFormatRGBA32); // negative
    store->UploadTextureSubData2D(26, data.data(), 64, 0, 0, 0, 4, 4, 22);                // unknown format
    EXPECT_EQ(api.updates.size(), updates);
    // 12 + 4 = 16 ends exactly on the right and bottom edges, the largest offset that still fits,
    // and must be accepted.
    store->UploadTextureSubData2D(26, data.data(), 64, 0, 12, 12, 4, 4, kTexFormatRGBA32);
    EXPECT_EQ(api.updates.size(), updates + 1);

    // A dimension other than 2D.
    store->UploadTexture2D(27, kTexDim3D, data.data(), 64, 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    // Size, format and data of this upload would be valid for a 2D texture, so the message is
    // about the dimension alone.
    EXPECT_TRUE(Logged("Incorrect texture dimension!"));
}
} // namespace d3d11_texture_upload_tests
