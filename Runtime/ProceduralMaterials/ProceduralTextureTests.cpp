/*
 * Exercises ProceduralTexture against a recording texture device, reading back the uploads and
 * deletions that the steps caused. The fixture swaps in a recording substance system for the
 * length of a test and builds textures and fake outputs whose bytes are counted up. The cases
 * follow the states a texture passes through, from placeholder to baked or generated pixels, and
 * then cover format choice, the stored form and read-back. Several cases reuse one texture from
 * step to step, so their steps cannot be reordered.
 */
#include "Runtime/ProceduralMaterials/ProceduralTexture.h"

#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterialsForTests.h"
#include "Runtime/Textures/TextureDeviceForTests.h"
#include "Tests/Support/LogCapture.h"

#include <vector>

namespace ProceduralTextureTesting
{
class ProceduralTextureTest : public TextureDeviceTest
{
protected:
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        m_Previous = SetSubstanceSystem(&m_System);
    }
    void TearDown() override
    {
        // The recording system stays installed while the base class tears down, and the earlier
        // system comes back only afterwards.
        TextureDeviceTest::TearDown();
        SetSubstanceSystem(m_Previous);
    }
    // The format goes in before the awake, so that the awake already works from it. Format 1 with
    // usage 0 has RGBA32 as its effective format, which is what Output produces.
    ProceduralTexture* Awake(int format = 1)
    {
        ProceduralTexture* texture = Make<ProceduralTexture>();
        texture->GetOutputFields().format = format;
        texture->AwakeFromLoad(kAwakeDefault);
        return texture;
    }
    // A mip chain of the size in RGBA32 (the effective format of raw
    // outputs), each byte its index.
    struct Output
    {
        std::vector<uint8_t> pixels;
        OutputTextureBuffer buffer;
        Output(int width, int height, int mips)
        {
            // Mips 0 is sized as five levels, which covers the 8 x 4 chain of four levels used
            // below. The 4096 spare bytes also count in buffer.size, so a test of a short buffer
            // has to set the size itself.
            pixels.resize(size_t(CalculateMipChainSize(width, height, kTexFormatRGBA32, mips == 0 ? 1 + 4 : mips)) +
                          4096);
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = uint8_t(i);
            // The buffer borrows the vector's memory, so an Output must stay alive and unresized
            // until the upload returns.
            buffer.pixels = pixels.data();
            buffer.size = pixels.size();
            buffer.width = uint16_t(width);
            buffer.height = uint16_t(height);
            buffer.mipCount = uint8_t(mips);
        }
    };
    RecordingSubstanceSystem m_System;
    SubstanceSystem* m_Previous = nullptr;
};

TEST_F(ProceduralTextureTest, ALoadedTextureShowsTheBluePlaceholder)
{
    Device().ClearCalls();
    ProceduralTexture* texture = Awake();
    const std::vector<RecordedTextureUpload>& uploads = Device().GetTextureUploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].texture, texture->GetTextureID());
    EXPECT_EQ(uploads[0].width, 1);
    EXPECT_EQ(uploads[0].height, 1);
    EXPECT_EQ(uploads[0].format, int(kTexFormatARGB32));
    EXPECT_EQ(uploads[0].mipCount, 1);
    EXPECT_EQ(uploads[0].flags, 1u);
    // In ARGB order: alpha 255, red 0, green 0, blue 255.
    EXPECT_EQ(uploads[0].bytes, (std::vector<uint8_t>{0xFF, 0x00, 0x00, 0xFF}));
    EXPECT_EQ(texture->GetUploadState(), ProceduralTexture::kPlaceholderUploaded);
    EXPECT_EQ(Texture::FindTextureByID(texture->GetTextureID()), texture);
}

TEST_F(ProceduralTextureTest, OutputsRecreateTheTextureOnlyWhenItsShapeChanges)
{
    ProceduralTexture* texture = Awake(1);
    const struct
    {
        int width, height, mips;
        uint32_t flags;
        bool deletes;
    } steps[] = {
        {4, 4, 1, 2, true},  // the first output replaces the placeholder
        {4, 4, 1, 0, false}, // same shape: in place
        {8, 4, 1, 2, true},  // size
        {8, 4, 0, 2, true},  // mips: 0 is the full chain, 4 levels
        {8, 4, 4, 0, false},
    };
    // Each row is judged against the shape the row before it left. The last one asks for 4 levels
    // where the full chain (8 x 4, 4 x 2, 2 x 1, 1 x 1) already has 4, so nothing is recreated.
    for (const auto& s : steps)
    {
        Device().ClearCalls();
        Output output(s.width, s.height, s.mips);
        texture->UploadOutput(output.buffer);
        const std::vector<RecordedTextureUpload>& uploads = Device().GetTextureUploads();
        ASSERT_EQ(uploads.size(), 1u) << s.width << "x" << s.height;
        EXPECT_EQ(uploads[0].flags, s.flags) << s.width << "x" << s.height << " mips " << s.mips;
        EXPECT_EQ(uploads[0].format, int(kTexFormatRGBA32));
        EXPECT_EQ(Device().CountCalls("DeleteTexture"), s.deletes ? 1 : 0);
        EXPECT_EQ(texture->GetUploadState(), ProceduralTexture::kGeneratedUploaded);
        EXPECT_EQ(texture->GetDataWidth(), s.width);
    }
    EXPECT_EQ(texture->CountMipmaps(), 4);
}

TEST_F(ProceduralTextureTest, AnOutputThatDoesNotFitItsBytesIsRefusedAndTheStateKept)
{
    ProceduralTexture* texture = Awake(1);
    LogCapture log;
    Device().ClearCalls();
    Output output(64, 64, 1);
    // One level of 64 x 64 in RGBA32 needs 16384 bytes; the buffer claims 16383.
    output.buffer.size = 64 * 64 * 4 - 1;
    texture->UploadOutput(output.buffer);
    Output huge(4, 4, 1);
    // A 60000 x 4 first level alone needs 960000 bytes, while this buffer has 64 + 4096 = 4160.
    huge.buffer.width = 60000;
    huge.buffer.mipCount = 200;
    texture->UploadOutput(huge.buffer);
    EXPECT_TRUE(Device().GetTextureUploads().empty());
    EXPECT_EQ(texture->GetUploadState(), ProceduralTexture::kPlaceholderUploaded);
    EXPECT_EQ(log.Count(), 2u);
}

// A baked upload that the upload routine refuses (bytes that are not a
// crunched image) leaves nothing taken for uploaded.
TEST_F(ProceduralTextureTest, AFailedBakedUploadIsNotTakenForUploaded)
{
    ProceduralTexture* texture = Make<ProceduralTexture>();
    texture->GetBakedParameters() = ProceduralBakedParameters{4, 4, 1, kTexFormatDXT1Crunched};
    texture->GetBakedData().assign(256, 0xAB);
    LogCapture log;
    texture->AwakeFromLoad(kAwakeDefault);
    EXPECT_NE(texture->GetUploadState(), ProceduralTexture::kBakedUploaded);
    EXPECT_EQ(texture->GetDataWidth(), 0);
    EXPECT_TRUE(log.Contains("could not be uploaded"));
}

TEST_F(ProceduralTextureTest, BakedPixelsUploadOnceAndLeaveMemory)
{
    ProceduralTexture* texture = Make<ProceduralTexture>();
    texture->GetBakedParameters() = ProceduralBakedParameters{2, 2, 1, kTexFormatRGBA32};
    texture->GetBakedData().assign(16, 7);
    Device().ClearCalls();
    texture->AwakeFromLoad(kAwakeDefault);
    ASSERT_EQ(Device().GetTextureUploads().size(), 1u);
    EXPECT_EQ(Device().GetTextureUploads()[0].width, 2);
    EXPECT_EQ(texture->GetUploadState(), ProceduralTexture::kBakedUploaded);
    EXPECT_TRUE(texture->GetBakedData().empty());
    EXPECT_EQ(texture->GetDataFormat(), int(kTexFormatRGBA32));
}

TEST_F(ProceduralTextureTest, FormatChoiceGivesTheEffectiveFormat)
{
    // With usage 0 the format field alone decides; usage 3 and 4 turn format 2 from DXT1 into
    // DXT5.
    const struct
    {
        int format, usage, effective;
    } cases[] = {{0, 0, kTexFormatDXT5},   {1, 0, kTexFormatRGBA32}, {2, 0, kTexFormatDXT1},
                 {3, 0, kTexFormatRGBA32}, {2, 3, kTexFormatDXT5},   {2, 4, kTexFormatDXT5}};
    for (const auto& c : cases)
    {
        ProceduralTexture* texture = Make<ProceduralTexture>();
        texture->GetOutputFields().format = c.format;
        texture->SetUsageModeNoDirtyNoApply(c.usage);
        // The two calls reproduce a threaded load: the threaded part first, then the main thread
        // part, told by its mode that the other has run.
        texture->AwakeFromLoadThreaded();
        texture->AwakeFromLoad(kDidLoadThreaded);
        EXPECT_EQ(texture->GetEffectiveFormat(), c.effective) << c.format << " " << c.usage;
    }
}

TEST_F(ProceduralTextureTest, StoredFormRoundTripsAndReadsAnUnknownFormatAsZero)
{
    ProceduralTexture* texture = Make<ProceduralTexture>();
    texture->SetName("out");
    // 7 is outside the known formats and has to come back as 0, while the other fields survive.
    texture->GetOutputFields().format = 7;
    texture->GetOutputFields().type = 3;
    texture->GetOutputFields().substanceTextureUID = 0x1234567800000000ull;
    texture->GetBakedData().assign(5, 9);
    texture->GetBakedParameters().width = 1;
    const std::vector<uint8_t> bytes = WriteObjectBytes(*texture);
    EXPECT_TRUE(WriteObjectBytes<true>(*texture).empty());
    ProceduralTexture* copy = Make<ProceduralTexture>();
    ReadObjectBytes(bytes, *copy);
    EXPECT_EQ(copy->GetOutputFields().format, 0);
    EXPECT_EQ(copy->GetOutputFields().type, 3);
    EXPECT_EQ(copy->GetOutputFields().substanceTextureUID, 0x1234567800000000ull);
    EXPECT_EQ(copy->GetBakedData().size(), 5u);
    // Damaged copies read without crashing.
    for (size_t cut = 0; cut < bytes.size(); cut += 3)
        ReadObjectBytesMayEnd(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut)),
                              *Make<ProceduralTexture>());
}

// The three refusals come in order: an output that is not raw, an owner that is not readable, and
// no pixels kept yet. Each step removes one obstacle, so the reason for a refusal stays certain.
TEST_F(ProceduralTextureTest, ReadBackNeedsRawReadableKeptPixels)
{
    ProceduralMaterial* owner = Make<ProceduralMaterial>();
    owner->SetName("Stone");
    ProceduralTexture* texture = Awake(0);
    texture->SetOwnerIfNone(owner);
    std::vector<ColorRGBA32> pixels(4);
    {
        LogCapture log;
        EXPECT_FALSE(texture->GetPixels32(2, 2, pixels.data()));
        EXPECT_TRUE(log.Contains("Substance Stone should be set to RAW in order to use GetPixels32"));
    }
    texture->GetOutputFields().format = 1;
    texture->DeriveTextureFormat();
    {
        LogCapture log;
        EXPECT_FALSE(texture->GetPixels32(2, 2, pixels.data()));
        EXPECT_TRUE(log.Contains("The isReadable property of Substance Stone should be set to true"));
    }
    // Now raw and readable, but no output has been uploaded, so there is still nothing to read.
    owner->SetFlags(kProceduralReadable);
    EXPECT_FALSE(texture->GetPixels32(2, 2, pixels.data()));
    Output output(2, 2, 1);
    texture->UploadOutput(output.buffer);
    ASSERT_TRUE(texture->GetPixels32(2, 2, pixels.data()));
    // Bytes equal their index: pixel 1 starts at byte 4, and the alpha of pixel 3 is byte 3 * 4 +
    // 3 = 15.
    EXPECT_EQ(pixels[1].r, 4);
    EXPECT_EQ(pixels[3].a, 15);
}
} // namespace ProceduralTextureTesting
