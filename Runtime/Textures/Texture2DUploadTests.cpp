/*
 * Checks what Texture2D sends to the device by running it against one that records its uploads. A
 * test usually sets the device caps, makes a small texture, calls Apply and then looks up the
 * upload recorded for the texture's ID. The size, format, mip count and bytes found there are
 * compared with values worked out by hand. Calls recorded during setup are cleared where they
 * could be mistaken for those under test.
 */
#include "Runtime/Textures/Texture2D.h"

#include "Compat/Crunch/CrunchDecompressor.h"
#include "Runtime/Textures/TextureDeviceForTests.h"
#include "Runtime/Textures/TextureUpload.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class Texture2DUploadTest : public TextureDeviceTest
{
protected:
    void TearDown() override
    {
        // The limit is static and would carry over into the next test.
        Texture::SetMasterTextureLimit(0, false);
        TextureDeviceTest::TearDown();
    }
    // Returns the latest upload for the ID, as the loop runs on past earlier matches, or null if
    // there was none. The pointer refers to the device's own list, so use it before that list
    // changes.
    const RecordedTextureUpload* UploadOf(TextureID id)
    {
        const RecordedTextureUpload* found = nullptr;
        for (const RecordedTextureUpload& upload : Device().GetTextureUploads())
            if (upload.texture == id)
                found = &upload;
        return found;
    }
};
} // namespace

TEST_F(Texture2DUploadTest, NonPowerOfTwoDataUnchangedScaledOrPadded)
{
    const struct
    {
        const char* name;
        int flags;
        int usageMode;
        int mainWidth, mainHeight, mainFormat;
        bool unscaled;
        float texelX;
        int wrap;
    } cases[] = {
        {"no mips: unchanged, clamped", 0, 0, 100, 60, kTexFormatRGBA32, false, 1.0f / 100, 1},
        {"mips: scaled and padded", kTextureInitMipMap, 0, 128, 64, kTexFormatRGBA32, true, 1.0f / 128, 0},
        {"usage 6: padded only", kTextureInitMipMap, 6, 128, 64, kTexFormatRGBA32, false, 1.0f / 128, 0},
    };
    for (const auto& c : cases)
    {
        // At support level 1, 100 x 60 is accepted without mips but not with them, so the flags
        // alone decide between the first two cases.
        UseDevice(TextureCaps{1, false, 16384});
        Texture2D* texture = MakeTexture(100, 60, kTexFormatRGBA32, c.flags);
        texture->SetUsageModeNoDirtyNoApply(c.usageMode);
        uint8_t* pixels = texture->GetWritableImageData(0);
        // Each byte holds its own offset modulo 256, which lets a byte in the upload be traced
        // back to its pixel.
        for (int i = 0; i < 100 * 60 * 4; ++i)
            pixels[i] = uint8_t(i);
        texture->Apply(false, false);
        const RecordedTextureUpload* main = UploadOf(texture->GetTextureID());
        ASSERT_NE(main, nullptr) << c.name;
        EXPECT_EQ(main->width, c.mainWidth) << c.name;
        EXPECT_EQ(main->height, c.mainHeight) << c.name;
        EXPECT_EQ(main->format, c.mainFormat) << c.name;
        EXPECT_EQ(UploadOf(texture->GetUnscaledTextureIDRaw()) != nullptr, c.unscaled) << c.name;
        // Without a second texture the plain getter answers with the main ID, while the raw one
        // above gives the unscaled ID itself.
        EXPECT_EQ(texture->GetUnscaledTextureID() != texture->GetTextureID(), c.unscaled) << c.name;
        EXPECT_FLOAT_EQ(texture->GetTexelSizeX(), c.texelX) << c.name;
        EXPECT_EQ(texture->GetWrapMode(), c.wrap) << c.name;
        if (c.usageMode == 6)
        {
            // The data itself in the corner, the last pixel of a row repeated.
            EXPECT_EQ(main->bytes[0], 0);
            // The padded row is 128 pixels wide, so byte 400 belongs to column 100, the first past
            // the data. It must repeat column 99, whose first byte is 396 modulo 256, or 140.
            EXPECT_EQ(main->bytes[4 * 100], uint8_t(4 * 99));
        }
        if (c.flags == 0)
        {
            // The pixels pointer is still good here because the texture stays readable and Apply
            // keeps its record.
            EXPECT_EQ(std::vector<uint8_t>(main->bytes.begin(), main->bytes.begin() + 100 * 60 * 4),
                      std::vector<uint8_t>(pixels, pixels + 100 * 60 * 4));
        }
    }
}

// A limit of 1 drops the top level of 256 x 256, leaving 128 x 128 with 8 levels. Dropping one
// from 16 x 8 would leave a side of 4, so all 5 levels are sent.
TEST_F(Texture2DUploadTest, MasterLimitSkipsTopLevelsDownToEightPixels)
{
    const struct
    {
        int width, height, limit, wantWidth, wantHeight, wantMips;
        size_t wantOffset;
    } cases[] = {
        {256, 256, 1, 128, 128, 8, 256 * 256 * 4},
        {16, 8, 1, 16, 8, 5, 0},
    };
    for (const auto& c : cases)
    {
        Texture::SetMasterTextureLimit(c.limit, false);
        Texture2D* texture = MakeTexture(c.width, c.height, kTexFormatRGBA32, kTextureInitMipMap);
        Device().ClearCalls();
        texture->Apply(false, false);
        const RecordedTextureUpload* upload = UploadOf(texture->GetTextureID());
        ASSERT_NE(upload, nullptr);
        EXPECT_EQ(upload->width, c.wantWidth);
        EXPECT_EQ(upload->height, c.wantHeight);
        EXPECT_EQ(upload->mipCount, c.wantMips);
        // What is missing from the upload must be exactly the skipped level, 262144 bytes in the
        // first case.
        EXPECT_EQ(upload->bytes.size(), size_t(texture->GetRawImageDataSize()) - c.wantOffset);
    }
}

// The record is valid and a power of two, so it passes the checks in UploadTexture; the fallback
// comes from the later step that knows the device's limit of 64.
TEST_F(Texture2DUploadTest, TooLargeForTheDeviceUploadsTheFallbackPixel)
{
    UseDevice(TextureCaps{2, false, 64});
    Texture2D* texture = MakeTexture(128, 128, kTexFormatRGBA32);
    texture->Apply(false, false);
    const RecordedTextureUpload* upload = UploadOf(texture->GetTextureID());
    ASSERT_NE(upload, nullptr);
    EXPECT_EQ(upload->width, 1);
    EXPECT_EQ(upload->format, kTexFormatARGB32);
    EXPECT_EQ(upload->bytes, (std::vector<uint8_t>{0xFF, 0x80, 0x80, 0xFF}));
}

TEST_F(Texture2DUploadTest, ApplyMakingUnreadableDropsThePixelsForGood)
{
    Texture2D* texture = MakeTexture(8, 8, kTexFormatRGBA32);
    texture->Apply(false, true);
    EXPECT_EQ(texture->GetSharedTextureData(), nullptr);
    EXPECT_FALSE(texture->GetIsReadable());
    Device().ClearCalls();
    // The pixels are gone and the texture is marked as not reloadable, so this must return before
    // it uploads or reads a file.
    texture->UploadToGfxDevice();
    EXPECT_EQ(Device().CountCalls("UploadTexture2D"), 0);
}

// The alpha channel decides: RGB24 has none and becomes DXT1, ARGB32 has one and becomes DXT5.
TEST_F(Texture2DUploadTest, CompressPicksDXT1OrDXT5AndLeavesCompressedAlone)
{
    const struct
    {
        TextureFormat from, to;
    } cases[] = {
        {kTexFormatRGB24, kTexFormatDXT1}, {kTexFormatARGB32, kTexFormatDXT5}, {kTexFormatDXT1, kTexFormatDXT1}};
    for (const auto& c : cases)
    {
        Texture2D* texture = MakeTexture(8, 8, c.from);
        texture->Compress(false);
        EXPECT_EQ(texture->GetTextureFormat(), c.to) << c.from;
    }
}

TEST_F(Texture2DUploadTest, LoadRawTextureDataNeedsTheWholeImage)
{
    Texture2D* texture = MakeTexture(4, 4, kTexFormatRGBA32);
    // One byte short of the 64 that 4 x 4 pixels of 4 bytes need.
    std::vector<uint8_t> bytes(63, 9);
    EXPECT_FALSE(texture->LoadRawTextureData(bytes.data(), bytes.size()));
    // The fill that MakeTexture left is still there, so the refused call wrote nothing.
    EXPECT_EQ(texture->GetImageData(0)[0], 0xCD);
    bytes.push_back(9);
    EXPECT_TRUE(texture->LoadRawTextureData(bytes.data(), bytes.size()));
    EXPECT_EQ(texture->GetImageData(0)[63], 9);
}

// Pixels a script hands over that cannot be uploaded (crunched bytes that do
// not unpack) leave the fallback pixel on the device and no size; crunched
// bytes that unpack upload their blocks.
TEST_F(Texture2DUploadTest, RawCrunchedBytesThatDoNotUnpackUploadTheFallbackPixel)
{
    UseDevice(TextureCaps{0, true, 16384});
    // An 8 x 8 DXT5 level is four blocks of 16 bytes, 64 in all.
    const std::vector<uint8_t> blocks(crunch::LevelSize(crunch::kBlockDXT5, 8, 8), 0x42);
    const std::vector<uint8_t> good = crunch::PackContainer(crunch::kBlockDXT5, 8, 8, 1, 1, {blocks});
    const struct
    {
        const char* name;
        // The side the texture claims, which need not match the bytes. 11584 is no power of two
        // and this device takes no other sizes, so without an early refusal 44 bytes would lead to
        // copies of well over 100 MB.
        int side;
        std::vector<uint8_t> bytes;
        bool uploaded;
    } cases[] = {
        {"a container of the size", 8, good, true},
        {"44 bytes of noise at 11584 x 11584", 11584, std::vector<uint8_t>(44, 0x37), false},
        {"a container of another size", 16, good, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Texture2D* texture = MakeTexture(c.side, c.side, kTexFormatDXT5Crunched);
        // Loading succeeds even for noise, since the record is sized to the bytes; the fault shows
        // up in Apply.
        ASSERT_TRUE(texture->LoadRawTextureData(c.bytes.data(), c.bytes.size()));
        Device().ClearCalls();
        LogCapture log;
        texture->Apply(false, false);
        const RecordedTextureUpload* upload = UploadOf(texture->GetTextureID());
        ASSERT_NE(upload, nullptr);
        if (c.uploaded)
        {
            EXPECT_EQ(upload->width, c.side);
            // The blocks arrive as plain DXT5, so the data was unpacked on its way to the device.
            EXPECT_EQ(upload->format, kTexFormatDXT5);
            EXPECT_EQ(texture->GetDataWidth(), c.side);
            continue;
        }
        EXPECT_EQ(upload->width, 1);
        EXPECT_EQ(upload->height, 1);
        // A refused record also loses its claimed size, so later code cannot allocate by it.
        EXPECT_EQ(texture->GetDataWidth(), 0);
        EXPECT_EQ(texture->GetDataHeight(), 0);
        EXPECT_TRUE(log.Contains("has invalid stored data: crunched data"));
    }
}
