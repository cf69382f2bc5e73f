/*
 * Checks how Texture2D is made, stored, read back and awakened. Most reading tests build a record
 * by hand, field by field, so that its claims can disagree with the bytes it holds, then read it
 * into a new texture and look at the size, the pixel record and the log. The awake tests go on to
 * AwakeFromLoad and inspect the uploads the recording device noted. A record that is refused
 * leaves no pixel record, and once awakened the texture has size 0 x 0 and the 1 x 1 fallback
 * pixel on the device.
 */
#include "Runtime/Textures/Texture2D.h"

#include "Compat/Crunch/CrunchDecompressor.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Textures/TextureDeviceForTests.h"
#include "Tests/Support/LogCapture.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace
{
class Texture2DTest : public TextureDeviceTest
{
protected:
    // Fills level 0 of image 0 with a pattern of bytes.
    static void Fill(Texture2D& texture)
    {
        // Asking for writable data gives the texture its own copy if the record is shared, which
        // the sharing test relies on. The pattern starts 3, 10, 17 and repeats only after 256
        // bytes.
        uint8_t* data = texture.GetWritableImageData(0);
        for (int i = 0; i < texture.GetRawImageDataSize(); ++i)
            data[i] = uint8_t(i * 7 + 3);
    }
    // The bytes of all images one after the other, or an empty vector if the texture has no
    // record.
    static std::vector<uint8_t> Bytes(const Texture2D& texture)
    {
        const SharedTextureData* data = texture.GetSharedTextureData();
        return data == nullptr ? std::vector<uint8_t>()
                               : std::vector<uint8_t>(data->GetData(),
                                                      data->GetData() + data->GetImageSize() * data->GetImageCount());
    }
};

// The stored form of a texture, by hand, after the name.
struct StoredTextureBytes : StoredBytes
{
    explicit StoredTextureBytes(bool big = false) : StoredBytes(big) {}
    // Set it before calling Fields, which writes it into the record.
    int dimension = 2;
    // Where the bool "m_IsReadable" lies after the name "t".
    static const size_t kReadableOffset = 28;
    // Writes the fields in the order the reader expects them; the type tree test lists the same
    // order. The byte count is separate from the pixels so that a record can claim more or fewer
    // bytes than it has.
    void Fields(int width, int height, int imageSize, int format, int mipCount, bool readable, int imageCount,
                const std::vector<uint8_t>& pixels, uint32_t byteCount, const std::string& streamPath = "",
                uint32_t offset = 0, uint32_t size = 0)
    {
        Str("t");
        I32(width);
        I32(height);
        I32(imageSize);
        I32(format);
        I32(mipCount);
        Byte(readable);
        // The read-allowed flag. The two flags take one byte each, and Align pads them to four.
        Byte(1);
        Align();
        I32(imageCount);
        I32(dimension);
        // The four values of the texture settings, followed by the lightmap format and the color
        // space.
        I32(1), I32(1), F32(0.0f), I32(0);
        I32(0);
        I32(0);
        U32(byteCount);
        data.insert(data.end(), pixels.begin(), pixels.end());
        // Pixel bytes can end anywhere, so the stream fields need the padding to start on a
        // multiple of four.
        Align();
        U32(offset);
        U32(size);
        Str(streamPath);
    }
};
// The version-1 layout up to the mip flag.
struct StoredTextureV1
{
    QueltStr name = "v1";
    int32_t width = 256, height = 64, imageSize = 0, format = kTexFormatAlpha8;
    bool mipMap = true;
    static const char* GetTypeString() { return "Texture2D"; }
    template <class T> void Transfer(T& transfer)
    {
        // Marks the layout as the old one, in which a mip flag stands where version 2 has a mip
        // count.
        transfer.SetVersion(1);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(imageSize, "m_CompleteImageSize");
        transfer.Transfer(format, "m_TextureFormat");
        transfer.Transfer(mipMap, "m_MipMap");
    }
};
} // namespace

TEST_F(Texture2DTest, InitTextureChecksSizeAndFormat)
{
    // 16384 is the largest side allowed, so 16385 fails and 16384 passes. 27 is not a texture
    // format.
    const struct
    {
        int width, height, format;
        bool ok;
        const char* message;
    } cases[] = {
        {16385, 4, kTexFormatRGBA32, false, "Texture has out of range width / height"},
        {-1, 4, kTexFormatRGBA32, false, "Texture has out of range width / height"},
        {16384, 1, kTexFormatAlpha8, true, nullptr},
        {4, 4, 27, false, "TextureFormat is invalid!"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        Texture2D* texture = Make<Texture2D>();
        EXPECT_EQ(texture->InitTexture(c.width, c.height, TextureFormat(c.format), 0), c.ok) << c.width;
        if (c.message != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.message)) << c.message;
        }
    }
    // Within the side limit, but pixels past the record's 32-bit image size:
    // refused before anything is allocated.
    for (const int flags : {0, int(kTextureInitMipMap)})
    {
        Texture2D* large = Make<Texture2D>();
        // 16384 x 16384 pixels of 16 bytes make 4294967296 bytes, twice what a signed 32-bit size
        // can hold. The missing record shows that nothing was allocated.
        EXPECT_FALSE(large->InitTexture(16384, 16384, kTexFormatRGBAFloat, flags | kTextureInitNoFill)) << flags;
        EXPECT_EQ(large->GetSharedTextureData(), nullptr);
    }
    Texture2D* texture = Make<Texture2D>();
    // An 8 x 8 texture has 4 levels (8, 4, 2, 1), so the 9 asked for cannot be met.
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatRGBA32, kTextureInitMipMap, 1, 9));
    EXPECT_EQ(texture->CountMipmaps(), 1) << "more levels than the size has gives one";
    EXPECT_EQ(Make<Texture2D>()->GetTextureFormat(), kTexFormatARGB32);
}

// A texture made over a caller's native object hands it to the device as
// its 2D texture and keeps no pixels of its own.
TEST_F(Texture2DTest, ANativeTextureBecomesTheDeviceTextureBehindTheID)
{
    Texture2D* texture = Make<Texture2D>();
    // Only its address is used, as a pointer that is not null.
    int native = 0;
    Device().ClearCalls();
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatRGBA32, 0, 1, -1, reinterpret_cast<intptr_t>(&native)));
    const std::vector<std::string> calls = Device().CallTexts("UpdateExternalTextureFromNative");
    ASSERT_EQ(calls.size(), 1u);
    // The call's last argument is the dimension, 2 for a 2D texture.
    EXPECT_NE(calls[0].find(", 2)"), std::string::npos) << calls[0];
    EXPECT_EQ(texture->GetSharedTextureData(), nullptr);
}

TEST_F(Texture2DTest, NewPixelsReadCDAndRecordsShareUntilWritten)
{
    Texture2D* texture = MakeTexture(4, 4, kTexFormatRGBA32);
    ASSERT_NE(texture->GetImageData(0), nullptr);
    // Any byte would do: new pixels are filled with 0xCD throughout.
    EXPECT_EQ(texture->GetImageData(0)[17], 0xCD);
    const SharedTextureData* before = texture->GetSharedTextureData();
    texture->UnshareTextureData();
    EXPECT_EQ(texture->GetSharedTextureData(), before) << "held once: kept";
    // With a second holder the next write has to copy the record first. Fill does that write.
    SharedTextureData* held = texture->AcquireSharedTextureData();
    Fill(*texture);
    EXPECT_NE(texture->GetSharedTextureData(), held);
    EXPECT_EQ(held->GetData()[0], 0xCD) << "the other holder's bytes stay";
    // The first byte of Fill's pattern, 0 * 7 + 3.
    EXPECT_EQ(texture->GetImageData(0)[0], 3);
    // Gives back the hold taken by AcquireSharedTextureData.
    held->Release();
}

TEST_F(Texture2DTest, ResizeRefusesCompressedFormatsAndUnreadableTextures)
{
    Texture2D* texture = MakeTexture(8, 8, kTexFormatDXT1);
    LogCapture log;
    // Resize keeps the current format, DXT1 here, and that alone is refused while the texture is
    // still readable.
    EXPECT_FALSE(texture->Resize(16, 16));
    EXPECT_TRUE(log.Contains("Can't resize to a compressed texture format"));
    texture->SetIsReadable(false);
    // Asks for an uncompressed format, so that the refusal can come only from the texture being
    // unreadable.
    EXPECT_FALSE(texture->ResizeWithFormat(16, 16, kTexFormatRGBA32, 0));
    EXPECT_TRUE(log.Contains("Texture is not readable."));
}

TEST_F(Texture2DTest, StoredFormRoundTripsThroughEveryTransferKind)
{
    // 8 x 4 with mipmaps has 4 levels: 8 x 4, 4 x 2, 2 x 1 and 1 x 1.
    Texture2D* texture = MakeTexture(8, 4, kTexFormatRGBA32, kTextureInitMipMap);
    Fill(*texture);
    texture->SetName("pattern");
    // Values unlike one another where possible, so that a field lost or read from the wrong place
    // shows in the copy.
    texture->SetWrapMode(1);
    texture->SetUsageModeNoDirtyNoApply(3);
    texture->SetStoredColorSpaceNoDirtyNoApply(1);
    const std::vector<uint8_t> little = WriteObjectBytes<false>(*texture);
    const std::vector<uint8_t> big = WriteObjectBytes<true>(*texture);

    // Run on a fresh texture for each way of reading, so nothing can be left over from the one
    // before.
    auto check = [&](Texture2D& copy, const char* kind)
    {
        EXPECT_EQ(copy.GetDataWidth(), 8) << kind;
        EXPECT_EQ(copy.GetDataHeight(), 4) << kind;
        EXPECT_EQ(copy.GetTextureFormat(), kTexFormatRGBA32) << kind;
        EXPECT_EQ(copy.CountMipmaps(), 4) << kind;
        EXPECT_EQ(copy.GetWrapMode(), 1) << kind;
        EXPECT_EQ(copy.GetUsageMode(), 3) << kind;
        EXPECT_EQ(copy.GetStoredColorSpace(), 1) << kind;
        EXPECT_EQ(Bytes(copy), Bytes(*texture)) << kind;
    };
    Texture2D* a = Make<Texture2D>();
    ReadObjectBytes<false>(little, *a);
    check(*a, "streamed");
    Texture2D* b = Make<Texture2D>();
    ReadObjectBytes<true>(big, *b);
    check(*b, "swapped");

    // The tree is built from the texture itself, then used to read the little-endian bytes field
    // by field.
    TypeTree tree;
    ProxyTransfer proxy(tree, 0, texture, int(sizeof(Texture2D)));
    texture->VirtualRedirectTransfer(proxy);
    Texture2D* c = Make<Texture2D>();
    ReadObjectBytesTolerantly(tree, little, *c);
    check(*c, "type tree");

    // The tree against the stored layout: names, types and meta flags.
    const struct
    {
        const char* name;
        const char* type;
        uint32_t flags;
    } expected[] = {
        {"m_Name", "string", 0},
        {"m_Width", "int", 0x10},
        {"m_Height", "int", 0x10},
        {"m_CompleteImageSize", "int", 0x10},
        {"m_TextureFormat", "int", 0x1},
        {"m_MipCount", "int", 0x10},
        {"m_IsReadable", "bool", 0},
        {"m_ReadAllowed", "bool", 0x10},
        {"m_ImageCount", "int", 0x10},
        {"m_TextureDimension", "int", 0x1},
        {"m_TextureSettings", "GLTextureSettings", 0},
        {"m_LightmapFormat", "int", 0},
        {"m_ColorSpace", "int", 0},
        {"image data", "TypelessData", 0x1},
        {"m_StreamData", "StreamingInfo", 0},
    };
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.Type(), "Texture2D");
    EXPECT_EQ(root.GetNode().m_Version, 2);
    TypeTreeIterator field = root.FirstChild();
    // Walks tree and table in step, so a field that is missing, added or moved fails at its name.
    for (const auto& e : expected)
    {
        ASSERT_FALSE(field.IsNull()) << e.name;
        EXPECT_STREQ(field.Name(), e.name);
        EXPECT_STREQ(field.Type(), e.type) << e.name;
        // Only the bits 0x10 and 0x1 are compared; other flags may differ.
        EXPECT_EQ(field.GetNode().m_MetaFlag & 0x11, e.flags) << e.name;
        field = field.Next();
    }
    // The tree must end where the table ends.
    EXPECT_TRUE(field.IsNull());
}

TEST_F(Texture2DTest, OtherByteOrderSwapsEachComponent)
{
    // RGB565 and RGBAHalf are swapped per 16-bit component, RGBA32 not at all.
    const struct
    {
        TextureFormat format;
        int bytesPerPixel;
        std::vector<uint8_t> stored, read;
    } cases[] = {
        {kTexFormatRGB565, 2, {0x12, 0x34, 0x56, 0x78}, {0x34, 0x12, 0x78, 0x56}},
        {kTexFormatRGBAHalf,
         8,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         {2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 12, 11, 14, 13, 16, 15}},
        {kTexFormatRGBA32, 4, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {kTexFormatRFloat, 4, {1, 2, 3, 4, 5, 6, 7, 8}, {4, 3, 2, 1, 8, 7, 6, 5}},
    };
    for (const auto& c : cases)
    {
        // A big-endian record. Fields copies the pixel bytes as given, so any change seen later
        // was made by the reader.
        StoredTextureBytes stored(true);
        // Two pixels in one row: for RGBAHalf 2 * 8 = 16 bytes. RFloat is one 4-byte component, so
        // 1 2 3 4 reads as 4 3 2 1.
        stored.Fields(2, 1, 2 * c.bytesPerPixel, c.format, 1, true, 1, c.stored, uint32_t(c.stored.size()));
        Texture2D* texture = Make<Texture2D>();
        ReadObjectBytes<true>(stored.data, *texture);
        EXPECT_EQ(Bytes(*texture), c.read) << c.format;
    }
}

TEST_F(Texture2DTest, VersionOneMipFlagGivesTheChainOfTheSize)
{
    for (bool mipMap : {true, false})
    {
        StoredTextureV1 stored;
        stored.mipMap = mipMap;
        // The claimed size has to go with the flag: the whole chain with it, 256 * 64 = 16384
        // bytes without.
        stored.imageSize = mipMap ? CalculateFullMipChainSize(256, 64, kTexFormatAlpha8) : 256 * 64;
        TypeTree tree;
        std::vector<uint8_t> bytes;
        BuildStoredForm(stored, tree, bytes);
        Texture2D* texture = Make<Texture2D>();
        // The record stops after the mip flag, so it takes the reader that goes by the tree and
        // accepts absent fields.
        ReadObjectBytesTolerantly(tree, bytes, *texture);
        // The longer side decides: 256 halves to 1 in 8 steps, which makes 9 levels.
        EXPECT_EQ(texture->CountMipmaps(), mipMap ? 9 : 1);
    }
}

TEST_F(Texture2DTest, BadStoredRecordsLeaveNoData)
{
    // 64 bytes are exactly one 4 x 4 image of RGBA32, so each case below is wrong in the one point
    // it names. The 8 x 8 case, for example, would need 256 bytes.
    const std::vector<uint8_t> pixels(64, 0x11);
    const struct
    {
        const char* name;
        int width, height, imageSize, format, mipCount, imageCount;
        uint32_t byteCount;
    } cases[] = {
        {"huge width", 40000, 4, 64, kTexFormatRGBA32, 1, 1, 64},
        {"invalid format", 4, 4, 64, 25, 1, 1, 64},
        {"image size too small for the level", 8, 8, 64, kTexFormatRGBA32, 1, 1, 64},
        {"byte count above the images", 4, 4, 64, kTexFormatRGBA32, 1, 1, 60},
        {"two images of a 2D texture", 4, 4, 32, kTexFormatRGBA32, 1, 2, 64},
        {"mip count of 20", 4, 4, 64, kTexFormatRGBA32, 20, 1, 64},
        {"negative image count", 4, 4, 64, kTexFormatRGBA32, 1, -1, 64},
        {"no image for a size", 4, 4, 64, kTexFormatRGBA32, 1, 0, 0},
    };
    for (const auto& c : cases)
    {
        StoredTextureBytes stored;
        stored.Fields(c.width, c.height, c.imageSize, c.format, c.mipCount, true, c.imageCount, pixels, c.byteCount);
        Texture2D* texture = Make<Texture2D>();
        LogCapture log;
        // This reader puts up with a record that ends early or has bytes left, as the wrong byte
        // counts cause.
        ReadObjectBytesMayEnd(stored.data, *texture);
        EXPECT_EQ(texture->GetSharedTextureData(), nullptr) << c.name;
        EXPECT_TRUE(log.Contains("has invalid stored data")) << c.name;
    }
    // 2^32 bytes of pixels claimed as the largest int (once the saturated
    // size); unreadable and without bytes, so that nothing is allocated.
    {
        StoredTextureBytes huge;
        // The size is one byte short of 2^31 while the pixels need 2^32, so a calculation capped
        // at the largest int would wrongly find them equal.
        huge.Fields(16384, 16384, INT_MAX, kTexFormatRGBAFloat, 1, false, 1, {}, 0);
        Texture2D* texture = Make<Texture2D>();
        LogCapture log;
        ReadObjectBytesMayEnd(huge.data, *texture);
        EXPECT_EQ(texture->GetSharedTextureData(), nullptr);
        EXPECT_TRUE(log.Contains("image size does not match width, height and format"));
    }
    // A byte count past the end of the record reads as none.
    StoredTextureBytes stored;
    // Every other field is valid. Only the byte count lies, with no pixels behind it.
    stored.Fields(4, 4, 64, kTexFormatRGBA32, 1, true, 1, {}, 0x7FFFFFF0u);
    Texture2D* texture = Make<Texture2D>();
    ReadObjectBytesMayEnd(stored.data, *texture);
    // Unlike the cases above, the texture keeps its record and gets blank pixels of the claimed 64
    // bytes.
    ASSERT_NE(texture->GetSharedTextureData(), nullptr);
    EXPECT_EQ(texture->GetImageData(0)[0], 0xCD) << "nothing read past the record";
}

TEST_F(Texture2DTest, StoredDimensionOtherThanThatOfA2DTextureIsRefused)
{
    const std::vector<uint8_t> pixels(64, 0x11);
    const struct
    {
        int dimension;
        bool kept;
    } cases[] = {
        {2, true}, {1, true}, {0x7FFFFFF0, false}, {0, false}, {3, false}, {4, false}, {5, false}, {-1, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dimension);
        StoredTextureBytes stored;
        stored.dimension = c.dimension;
        stored.Fields(4, 4, 64, kTexFormatRGBA32, 1, true, 1, pixels, 64);
        Texture2D* texture = Make<Texture2D>();
        LogCapture log;
        ReadObjectBytes(stored.data, *texture);
        if (c.kept)
        {
            EXPECT_EQ(int(texture->GetDimension()), c.dimension);
            EXPECT_EQ(Bytes(*texture), pixels);
            EXPECT_FALSE(log.Contains("has invalid stored data"));
        }
        else
        {
            // The refused value is not kept: the dimension goes back to 2.
            EXPECT_EQ(int(texture->GetDimension()), 2);
            EXPECT_EQ(texture->GetSharedTextureData(), nullptr);
            EXPECT_TRUE(log.Contains("Texture 't' has invalid stored data: unknown texture dimension " +
                                     std::to_string(c.dimension)));
        }
    }
}

TEST_F(Texture2DTest, StoredBoolBytesReadAsTrueOrFalse)
{
    for (uint8_t b : {uint8_t(0x00), uint8_t(0x01), uint8_t(0xFF)})
    {
        StoredTextureBytes stored;
        stored.Fields(4, 4, 64, kTexFormatRGBA32, 1, true, 1, std::vector<uint8_t>(64, 0x22), 64);
        // The name takes 4 bytes of length, 1 of text and 3 of padding, and the five ints after it
        // 20 more: 8 + 20 = 28.
        stored.data[StoredTextureBytes::kReadableOffset] = b;
        Texture2D* texture = Make<Texture2D>();
        ReadObjectBytes(stored.data, *texture);
        uint8_t held;
        const bool readable = texture->GetIsReadable();
        // The byte itself is compared. A test of the bool could hide a stored 0xFF, since the
        // compiler may assume that a bool holds 0 or 1.
        std::memcpy(&held, &readable, 1);
        EXPECT_EQ(held, b != 0 ? 1 : 0) << int(b);
    }
}

TEST_F(Texture2DTest, UnreadableRecordWithoutBytesHasNoPixels)
{
    StoredTextureBytes stored;
    stored.Fields(4, 4, 64, kTexFormatRGBA32, 1, false, 1, {}, 0);
    Texture2D* texture = Make<Texture2D>();
    ReadObjectBytes(stored.data, *texture);
    // The record still exists and carries the size; it just has no memory for pixels.
    ASSERT_NE(texture->GetSharedTextureData(), nullptr);
    EXPECT_FALSE(texture->GetSharedTextureData()->HasData());
}

// A readable record that claims a large image but holds none of its pixels
// is given no image of that size: with a stream the pixels would come from
// there (the device texture's), without one the claim has nothing behind it.
TEST_F(Texture2DTest, AReadableRecordWithoutItsPixelsAllocatesNoImageOfTheClaimedSize)
{
    // 2147024896 bytes, which still fits into an int. The claim therefore passes as a number, and
    // the refusal has to come from the absent pixels.
    const int huge = 11584 * 11584 * 16;
    const struct
    {
        const char* name;
        int side;
        uint32_t byteCount;
        const char* stream;
        bool refused;
    } cases[] = {
        {"claimed bytes past the record, a 1 KB stream", 11584, uint32_t(huge), "t.resS", false},
        {"no bytes, a 1 KB stream", 4096, 0, "t.resS", false},
        {"no bytes, no stream", 4096, 0, "", true},
        {"claimed bytes past the record, no stream", 11584, uint32_t(huge), "", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        StoredTextureBytes stored;
        // The stream's size is 1024 only where a path is given; without one it is 0.
        stored.Fields(c.side, c.side, c.side * c.side * 16, kTexFormatRGBAFloat, 1, true, 1, {}, c.byteCount, c.stream,
                      0, c.stream[0] != '\0' ? 1024 : 0);
        Texture2D* texture = Make<Texture2D>();
        LogCapture log;
        ReadObjectBytesMayEnd(stored.data, *texture);
        if (c.refused)
        {
            EXPECT_EQ(texture->GetSharedTextureData(), nullptr);
            EXPECT_TRUE(log.Contains("are claimed, but neither the object nor a stream holds any"));
            // A refused record also loses its size, so scripts do not see 11584 x 11584 with
            // nothing behind it.
            EXPECT_EQ(texture->GetDataWidth(), 0);
        }
        else
        {
            ASSERT_NE(texture->GetSharedTextureData(), nullptr);
            // With a stream the claimed size stays, but no memory is set aside for it.
            EXPECT_FALSE(texture->GetSharedTextureData()->HasData());
            EXPECT_EQ(texture->GetDataWidth(), c.side);
        }
    }
    // A small blank readable image is still made.
    StoredTextureBytes small;
    // 64 * 64 * 16 = 65536 bytes are few enough to be filled blank, while the 4096 x 4096 case
    // above, at 268435456, is refused.
    small.Fields(64, 64, 64 * 64 * 16, kTexFormatRGBAFloat, 1, true, 1, {}, 0);
    Texture2D* texture = Make<Texture2D>();
    ReadObjectBytesMayEnd(small.data, *texture);
    ASSERT_NE(texture->GetSharedTextureData(), nullptr);
    EXPECT_TRUE(texture->GetSharedTextureData()->HasData());
}

namespace
{
// The process's peak resident memory in bytes since the last reset.
int64_t PeakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // Linux writes the value in kilobytes after the label. The 6 skips "VmHWM:", and atoll passes
    // over the blanks that follow.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atoll(line.c_str() + 6) * 1024;
    // No such line, as on other systems; the memory test is then skipped.
    return -1;
}

bool ResetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    // On Linux, writing 5 to this file sets the peak back to the memory in use now.
    clear << "5";
    // The write happens here at the latest, so a failure shows in the stream's state before it is
    // returned.
    clear.flush();
    return bool(clear);
}

// An 8 x 8 DXT1 crunched container of one level, every block a pattern.
std::vector<uint8_t> GoodCrunched()
{
    // 8 x 8 pixels are four DXT1 blocks of 8 bytes, 32 bytes in all.
    const std::vector<uint8_t> blocks(crunch::LevelSize(crunch::kBlockDXT1, 8, 8), 0x5A);
    return crunch::PackContainer(crunch::kBlockDXT1, 8, 8, 1, 1, {blocks});
}
} // namespace

// Crunched bytes are checked when read: bytes that do not unpack, or unpack
// to another size, leave a texture with no size and no pixels, which awakes
// to the fallback pixel.
TEST_F(Texture2DTest, CrunchedRecordsThatDoNotUnpackToTheirSizeAreRefused)
{
    const std::vector<uint8_t> good = GoodCrunched();
    std::vector<uint8_t> truncated = good;
    // The header still describes a full container, but the last 4 bytes are gone.
    truncated.resize(good.size() - 4);
    const std::vector<uint8_t> noise(44, 0x37);
    const struct
    {
        const char* name;
        int side;
        const std::vector<uint8_t>* bytes;
        bool readable;
        const char* error; // null: accepted
    } cases[] = {
        {"a container of the size", 8, &good, true, nullptr},
        {"44 bytes of noise claiming 11584 x 11584", 11584, &noise, true, "crunched data that does not unpack"},
        {"the same, unreadable", 11584, &noise, false, "crunched data that does not unpack"},
        {"a container cut short", 8, &truncated, true, "crunched data that does not unpack"},
        {"a container of 8 x 8 claiming 16 x 16", 16, &good, true, "crunched data of another size"},
        {"no bytes and no stream", 11584, nullptr, true, "crunched pixels are claimed, but neither"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Without bytes the record still claims 44, while its byte count is 0.
        const int size = c.bytes != nullptr ? int(c.bytes->size()) : 44;
        StoredTextureBytes stored;
        stored.Fields(c.side, c.side, size, kTexFormatDXT1Crunched, 1, c.readable, 1,
                      c.bytes != nullptr ? *c.bytes : std::vector<uint8_t>(), c.bytes != nullptr ? size : 0);
        Texture2D* texture = Make<Texture2D>();
        LogCapture log;
        ReadObjectBytesMayEnd(stored.data, *texture);
        // Cleared after reading, so the uploads looked at below come from the awake step.
        Device().ClearCalls();
        texture->AwakeFromLoad(kAwakeDefault);
        const std::vector<RecordedTextureUpload>& uploads = Device().GetTextureUploads();
        ASSERT_FALSE(uploads.empty());
        if (c.error == nullptr)
        {
            EXPECT_EQ(texture->GetDataWidth(), c.side);
            EXPECT_EQ(uploads.back().width, c.side);
            // The device gets plain DXT1: the data is unpacked before it goes up.
            EXPECT_EQ(uploads.back().format, kTexFormatDXT1);
            continue;
        }
        EXPECT_TRUE(log.Contains(c.error)) << c.error;
        EXPECT_EQ(texture->GetDataWidth(), 0);
        EXPECT_EQ(texture->GetDataHeight(), 0);
        EXPECT_EQ(texture->GetSharedTextureData(), nullptr);
        EXPECT_EQ(uploads.back().width, 1) << "the fallback pixel";
        EXPECT_EQ(uploads.back().height, 1);
        // The pixel is asked for only where the texture is readable, since the message about
        // absent data is what is tested.
        if (c.readable)
        {
            LogCapture pixelLog;
            texture->GetPixel(0, 5, 5);
            EXPECT_TRUE(pixelLog.Contains("has no data"));
        }
    }
}

// The 44-byte crunched record claiming 11584 x 11584, read and awakened on a
// device that takes only powers of two (where copies of the device's size
// would be made), costs no memory of the size it claims.
TEST_F(Texture2DTest, ARefusedCrunchedRecordCostsNoMemoryOfItsClaimedSize)
{
    UseDevice(TextureCaps{0, true, 16384});
    // Both halves are needed: resetting the peak and reading it can each be impossible on a given
    // system.
    if (!ResetPeakResident() || PeakResidentBytes() < 0)
        GTEST_SKIP() << "no peak resident memory to read";
    // Returns the width after awakening: the side for a good record, 0 for a refused one.
    const auto readAndAwake = [this](int side, const std::vector<uint8_t>& bytes)
    {
        StoredTextureBytes stored;
        stored.Fields(side, side, int(bytes.size()), kTexFormatDXT1Crunched, 1, true, 1, bytes, uint32_t(bytes.size()));
        Texture2D* texture = Make<Texture2D>();
        LogCapture log;
        ReadObjectBytesMayEnd(stored.data, *texture);
        texture->AwakeFromLoad(kAwakeDefault);
        return texture->GetDataWidth();
    };
    ASSERT_TRUE(ResetPeakResident());
    const int64_t before = PeakResidentBytes();
    // A good small record goes first to measure what reading and awakening cost anyway. The
    // refused one is then measured from its own fresh start.
    EXPECT_EQ(readAndAwake(8, GoodCrunched()), 8);
    const int64_t withoutTheCase = PeakResidentBytes() - before;
    ASSERT_TRUE(ResetPeakResident());
    const int64_t start = PeakResidentBytes();
    EXPECT_EQ(readAndAwake(11584, std::vector<uint8_t>(44, 0x37)), 0);
    const int64_t withTheCase = PeakResidentBytes() - start;
    // The limit is 100 MiB, or 104857600 bytes. A single RGBA32 image of 11584 x 11584 would take
    // 536756224, so even one such copy would show.
    EXPECT_LT(withTheCase - withoutTheCase, int64_t(100) << 20);
}

// An unreadable record without pixels or a stream has nothing to upload: it
// awakes to the fallback pixel and no size, with no image of its size made.
TEST_F(Texture2DTest, ARecordWithoutPixelsOrAStreamAwakesToTheFallbackPixelWithNoSize)
{
    UseDevice(TextureCaps{0, true, 16384});
    StoredTextureBytes stored;
    // Claims 64000000 bytes. As the record is unreadable, having no pixels is no error while it is
    // read.
    stored.Fields(4000, 4000, 4000 * 4000 * 4, kTexFormatRGBA32, 1, false, 1, {}, 0);
    Texture2D* texture = Make<Texture2D>();
    ReadObjectBytes(stored.data, *texture);
    Device().ClearCalls();
    // Opened after the read, so the message below must come from awakening.
    LogCapture log;
    texture->AwakeFromLoad(kAwakeDefault);
    const std::vector<RecordedTextureUpload>& uploads = Device().GetTextureUploads();
    // Exactly one upload: the fallback pixel, with no attempt at the claimed image before it.
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].width, 1);
    EXPECT_EQ(uploads[0].height, 1);
    EXPECT_EQ(texture->GetDataWidth(), 0);
    EXPECT_EQ(texture->GetDataHeight(), 0);
    EXPECT_TRUE(log.Contains("has invalid stored data: no pixels to upload"));
}

// A stream the texture refuses (here: the texture is in no file) leaves
// nothing behind the size it claimed: scripts see 0 x 0 and the device the
// fallback pixel; pixels the object holds itself are kept with their size
// and go up instead.
TEST_F(Texture2DTest, ARefusedStreamLeavesNoSizeButWhatTheObjectHolds)
{
    const std::vector<uint8_t> pixels(4 * 4 * 4, 0x6B);
    const struct
    {
        const char* name;
        int side;
        bool readable;
        const std::vector<uint8_t>* held; // the object's own pixels
        int keptSide;
    } cases[] = {
        {"readable, 11584 x 11584 in a stream", 11584, true, nullptr, 0},
        {"unreadable, 11584 x 11584 in a stream", 11584, false, nullptr, 0},
        {"readable, 4 x 4 held and in a stream", 4, true, &pixels, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int imageSize = c.side * c.side * 4;
        const std::vector<uint8_t> held = c.held != nullptr ? *c.held : std::vector<uint8_t>();
        StoredTextureBytes stored;
        // The stream's size matches the image, so a wrong size cannot be what gets it refused.
        stored.Fields(c.side, c.side, imageSize, kTexFormatRGBA32, 1, c.readable, 1, held, uint32_t(held.size()),
                      "t.resS", 0, uint32_t(imageSize));
        Texture2D* texture = Make<Texture2D>();
        LogCapture log;
        ReadObjectBytesMayEnd(stored.data, *texture);
        Device().ClearCalls();
        // Same order as in a real load. The first call refuses the stream, and the second must not
        // try it again but go on to what the object holds.
        texture->AwakeFromLoadThreaded();
        texture->AwakeFromLoad(kAwakeDefault);
        EXPECT_TRUE(log.Contains("Texture 't' refuses its stream data 't.resS'"));
        EXPECT_EQ(texture->GetDataWidth(), c.keptSide);
        EXPECT_EQ(texture->GetDataHeight(), c.keptSide);
        const std::vector<RecordedTextureUpload>& uploads = Device().GetTextureUploads();
        ASSERT_FALSE(uploads.empty());
        if (c.keptSide == 0)
        {
            EXPECT_EQ(texture->GetSharedTextureData(), nullptr);
            EXPECT_EQ(uploads.back().width, 1) << "the fallback pixel";
            EXPECT_EQ(uploads.back().height, 1);
        }
        else
        {
            EXPECT_EQ(uploads.back().width, c.keptSide);
            // The texture's own 64 bytes go up unchanged, although its stream was refused.
            EXPECT_EQ(uploads.back().bytes, held);
        }
    }
}
