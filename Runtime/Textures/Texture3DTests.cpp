/*
 * Checks Texture3D against a test device that records its calls, covering creation, level layout,
 * pixel access, upload on awake and serialization. Failures are checked through the returned value
 * or missing data together with the logged message. The serialization tests write a volume to
 * bytes, read it into a second object and compare, in one case after damaging a single field.
 */
#include "Runtime/Textures/Texture3D.h"

#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Textures/TextureDeviceForTests.h"
#include "Tests/Support/LogCapture.h"

#include <cstring>
#include <vector>

namespace
{
// Gives these tests their own suite name on top of the shared device fixture.
class Texture3DTest : public TextureDeviceTest
{
};
} // namespace

TEST_F(Texture3DTest, InitTextureRefusesBadDescriptions)
{
    struct Case
    {
        int width, height, depth, format;
        const char* message;
    };
    // Each row passes the checks that come before the one it targets: 4096 is a power of two and
    // format 5 is accepted, so the last row gets as far as the range check.
    const Case cases[] = {
        {16, 16, 12, 5, "Texture3D has non-power of two size"},
        {16, 16, 16, 10, "Invalid texture format for Texture3D"},
        {16, 16, 16, 0, "Invalid texture format for Texture3D"},
        {4096, 1, 1, 5, "Texture3D has out of range width / height / depth"},
    };
    for (const Case& c : cases)
    {
        Texture3D* texture = Make<Texture3D>();
        LogCapture log;
        EXPECT_FALSE(texture->InitTexture(c.width, c.height, c.depth, TextureFormat(c.format), false)) << c.message;
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
        EXPECT_EQ(texture->GetData(), nullptr);
    }
}

// At 4 bytes per pixel the levels take 256, 32 and 4 bytes, so level 2 starts at 288 and the chain
// ends at 292.
TEST_F(Texture3DTest, LevelsFollowOneAnother)
{
    Texture3D* texture = Make<Texture3D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, 4, kTexFormatARGB32, true));
    EXPECT_EQ(texture->CountMipmaps(), 3);
    EXPECT_EQ(texture->GetDataSize(), 292u);
    EXPECT_EQ(texture->GetLevelOffset(2), 288u);
}

TEST_F(Texture3DTest, PixelOperationsCheckCountsAndLevels)
{
    Texture3D* texture = Make<Texture3D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, 4, kTexFormatRGBA32, true));
    std::vector<ColorRGBA32> colors(64, ColorRGBA32(1, 2, 3, 4));
    LogCapture log;
    EXPECT_FALSE(texture->SetPixels32(63, colors.data(), 0));
    EXPECT_TRUE(log.Contains("SetPixels32 called with invalid number of pixels in the array"));
    EXPECT_TRUE(texture->SetPixels32(64, colors.data(), 0));
    std::vector<ColorRGBA32> out(64);
    EXPECT_TRUE(texture->GetPixels32(out.data(), 0));
    // The last pixel shows that the copy reached the fourth slice, and its third channel that the
    // channel order survived.
    EXPECT_EQ(out[63].b, 3);
    std::vector<ColorRGBAf> floats(64);
    // The chain has levels 0 to 2, so 3 is the first invalid number.
    EXPECT_FALSE(texture->GetPixels(floats.data(), 3));
    EXPECT_TRUE(log.Contains("Invalid mip level"));
}

TEST_F(Texture3DTest, ScriptVolumesUploadOnAwakeOnlyWithData)
{
    // Without this capability UploadTexture returns early and the second half would count no
    // upload.
    GetGraphicsCaps().has3DTextures = true;
    Texture3D* empty = Make<Texture3D>();
    Device().ClearCalls();
    empty->AwakeFromLoad(kAwakeCreatedFromCode);
    EXPECT_EQ(Device().CountCalls("UploadTexture3D"), 0);
    Texture3D* texture = Make<Texture3D>();
    // InitTexture does not upload, so the single call counted below comes from AwakeFromLoad.
    ASSERT_TRUE(texture->InitTexture(2, 2, 2, kTexFormatRGBA32, false));
    texture->AwakeFromLoad(kAwakeCreatedFromCode);
    EXPECT_EQ(Device().CountCalls("UploadTexture3D"), 1);
    EXPECT_TRUE(texture->IsUploaded());
}

TEST_F(Texture3DTest, StoredRecordsMustMatchTheirByteCount)
{
    Texture3D* source = Make<Texture3D>();
    ASSERT_TRUE(source->InitTexture(4, 4, 4, kTexFormatARGB32, true));
    const std::vector<uint8_t> bytes = WriteObjectBytes(*source);
    Texture3D* copy = Make<Texture3D>();
    ReadObjectBytes(bytes, *copy);
    EXPECT_EQ(copy->GetDataSize(), 292u);
    ASSERT_NE(copy->GetData(), nullptr);
    EXPECT_EQ(copy->GetDepth(), 4);

    // After the empty name: width, height, depth, format, mip count.
    struct Case
    {
        // Each field takes 4 bytes and the name's length comes first, which puts the width at 4,
        // the height at 8 and so on up to the mip count at 20.
        size_t offset;
        int32_t value;
        const char* name;
    };
    // The record holds 292 bytes in 3 levels. Each row spoils one field and leaves the others and
    // the pixel bytes intact, so a refusal can be traced to that field.
    const Case cases[] = {
        {12, 8, "a depth the bytes do not hold"},
        {8, 3, "a non-power-of-two height"},
        {16, 12, "a compressed format"},
        {20, 9, "more mips than the size has"},
        {20, 0, "no mips"},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> damaged = bytes;
        std::memcpy(damaged.data() + c.offset, &c.value, 4);
        Texture3D* bad = Make<Texture3D>();
        LogCapture log;
        ReadObjectBytes(damaged, *bad);
        // A refused record must leave an empty object, not one with some fields taken over.
        EXPECT_EQ(bad->GetData(), nullptr) << c.name;
        EXPECT_EQ(bad->GetDataSize(), 0u) << c.name;
        EXPECT_TRUE(log.Contains("Texture3D stored data does not match")) << c.name;
    }
}

TEST_F(Texture3DTest, OtherByteOrderSwapsEachComponent)
{
    // The byte-swapping writer stores the fields turned around and the
    // pixels as they are, as a machine of the other byte order would.
    const struct
    {
        TextureFormat format;
        int componentBytes; // 0: bytes stay
    } cases[] = {
        {kTexFormatRGB565, 2},    {kTexFormatR16, 2},    {kTexFormatARGB4444, 2},
        {kTexFormatARGBFloat, 4}, {kTexFormatRGBA32, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.format);
        Texture3D* written = Make<Texture3D>();
        ASSERT_TRUE(written->InitTexture(2, 2, 2, c.format, false));
        // The factor 5 is odd, so the values do not repeat within 256 bytes and a missing swap
        // shows. The largest volume here has 128 bytes.
        for (uint32_t i = 0; i < written->GetDataSize(); ++i)
            written->GetWritableData()[i] = uint8_t(i * 5 + 1);
        Texture3D* read = Make<Texture3D>();
        // Both sides get the same template argument, so the fields come back right and just the
        // pixels depend on the swap.
        ReadObjectBytes<true>(WriteObjectBytes<true>(*written), *read);
        ASSERT_EQ(read->GetDataSize(), written->GetDataSize());
        for (uint32_t i = 0; i < read->GetDataSize(); ++i)
        {
            // Mirrors the position within its component: with 4-byte components, byte 5 comes from
            // 4 + (3 - 1) = 6.
            const uint32_t k = c.componentBytes == 0 ? i
                                                     : i / c.componentBytes * c.componentBytes +
                                                           (c.componentBytes - 1 - i % c.componentBytes);
            EXPECT_EQ(read->GetData()[i], written->GetData()[k]) << i;
        }
    }
}
