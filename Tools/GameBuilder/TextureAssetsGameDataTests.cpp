/*
 * Builds small games from JSON asset descriptions, loads the written files through the player's
 * own classes, and compares what comes back with the source images. A test writes its PNGs into
 * the test folder first, then runs Build, whose result is empty on success or a fault that starts
 * with a JSON path. It then loads objects by local identifier, which follows the order of the
 * description. A recording graphics device stands in for the real one while a test runs, so
 * uploaded bytes can be checked against stored bytes. The stored-byte tests at the end go round
 * the description: they write a file with GameBuilder and patch it in place before loading it.
 */
#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/DXTCompression.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/SparseTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/GameBuilder/DescriptionAssets.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/DescribedAssetsTestFixture.h"
#include "Tools/GameBuilder/GameDescription.h"
#include "Tools/GameBuilder/PngImageFile.h"
#include "Tools/GameBuilder/ScriptClassCatalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <zlib.h>
#include <fstream>
#include <iterator>
#include <memory>

namespace
{
// Colour along x and alpha along y, smooth, so that DXT keeps it within its
// bound; no two rows alike, so that a flip shows.
RgbaImage SmoothImage(int width, int height)
{
    // Needs a height of at least 2, since the alpha step divides by height - 1. The colour ramps
    // stay within a byte at the widths used here: at 16 x 8 red ends at 120, green at 64 + 60 + 14
    // = 138 and blue at 255 - 90 = 165. Red would wrap from x = 32 on.
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Four bytes per pixel, top row first, as the PNG encoder and decoder used here take
            // them. The size_t cast comes before the multiplication so that the index is not
            // computed in int.
            uint8_t* p = &image.pixels[(size_t(y) * width + x) * 4];
            p[0] = uint8_t(x * 8);
            p[1] = uint8_t(64 + x * 4 + y * 2);
            p[2] = uint8_t(255 - x * 6);
            // Spreads a fall of 96 over the rows, whatever the height: with 8 rows alpha goes from
            // 255 in row 0 to 159 in row 7, and with 4 rows it is 255, 223, 191, 159.
            p[3] = uint8_t(255 - y * 96 / (height - 1));
        }
    return image;
}

// Puts a RecordingGfxDevice in the place of the current device for the length of a test and offers
// helpers for the two sides of a comparison: the PNGs a test writes, and the bytes the loaded game
// stored or uploaded.
class TextureAssetsGameDataTest : public DescribedAssetsTest
{
protected:
    // The base set-up runs first, then the device is swapped, so the objects a test loads upload
    // to the recorder.
    void SetUp() override
    {
        GameDataTest::SetUp();
        // Remembers the device in use, or null if there was none, so that TearDown can put back
        // just that state.
        m_Previous = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
        m_Device = std::make_unique<RecordingGfxDevice>(kGfxRendererNull,
                                                        [](GraphicsCaps& caps)
                                                        {
                                                            // The capabilities are fixed here rather than taken
                                                            // from the machine. With DXT1 and DXT5 declared as
                                                            // supported, the tests can expect a DXT5 texture to
                                                            // go up in its stored format and not in a decoded
                                                            // one.
                                                            caps.npotTextures = 2;
                                                            caps.supportsTextureFormat[kTexFormatDXT1] = true;
                                                            caps.supportsTextureFormat[kTexFormatDXT5] = true;
                                                        });
        SetGfxDevice(m_Device.get());
    }
    // The order matters: the base tear-down still has the recorder as the current device, then the
    // previous device is restored, and only then is the recorder destroyed. Resetting it earlier
    // would leave the global device pointing at a deleted object.
    void TearDown() override
    {
        GameDataTest::TearDown();
        SetGfxDevice(m_Previous);
        m_Device.reset();
    }

    // Writes to the test folder itself, where the descriptions' relative image names are looked
    // up. The temporary stream closes at the end of its statement, so the file is complete before
    // a later Build reads it. A failed encode ends only this helper, not the calling test.
    void WritePng(const std::string& name, const RgbaImage& image, PngEncodeChannels channels)
    {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(EncodePngImage(image, channels, bytes));
        std::ofstream(m_Folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // libpng's decode of a file the test wrote.
    RgbaImage Decoded(const std::string& name)
    {
        // The expected pixels come from the file and not from the image that was encoded, because
        // an RGB file drops the alpha that the source image has.
        std::ifstream file(m_Folder / name, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        RgbaImage image;
        std::string error;
        EXPECT_TRUE(DecodePngImage(bytes.data(), bytes.size(), image, &error)) << error;
        return image;
    }

    // Scans the whole record and keeps the last match, so a texture uploaded more than once gives
    // its newest upload. Returns null if there was none. The pointer leads into the recorder's own
    // list, so use it before loading further textures.
    const RecordedTextureUpload* UploadOf(TextureID id) const
    {
        const RecordedTextureUpload* found = nullptr;
        for (const RecordedTextureUpload& upload : m_Device->GetTextureUploads())
            if (upload.texture == id)
                found = &upload;
        return found;
    }
    // Reads the slice of a resource file that a streamed texture refers to. The stored path is
    // relative to the built game, which lies in the "Game" folder below the test folder.
    std::vector<uint8_t> ResourceBytes(const StreamingInfo& info)
    {
        std::ifstream file(m_Folder / (std::string("Game/") + info.path.c_str()), std::ios::binary);
        std::vector<uint8_t> bytes(info.size);
        file.seekg(info.offset);
        file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
        // Reading up to the exact end of the file leaves the stream good, while a range that runs
        // past the end sets its fail bit. The check therefore also proves that offset and size lie
        // within the file.
        EXPECT_TRUE(file.good()) << "the resource file holds the bytes";
        return bytes;
    }

    // Owns the recorder; the global device set in SetUp is a plain pointer to it.
    std::unique_ptr<RecordingGfxDevice> m_Device;
    // Not owned; null if no device existed before the test.
    GfxDevice* m_Previous = nullptr;
};

// An image of one colour, with alpha down its rows.
RgbaImage Flat(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    // Starts from the smooth image for its alpha gradient and overwrites the colour alone. The
    // rows still differ in alpha, so a flipped image does not pass as the right one.
    RgbaImage image = SmoothImage(width, height);
    for (size_t i = 0; i < image.pixels.size(); i += 4)
    {
        image.pixels[i] = r;
        image.pixels[i + 1] = g;
        image.pixels[i + 2] = b;
    }
    return image;
}

// Level 0 of an image bottom row first, as RGBA32 bytes.
std::vector<uint8_t> BottomRowFirst(const RgbaImage& image)
{
    // Textures store their bottom row first and PNG images their top row. For a 4 x 4 image the
    // first 16 bytes out are bytes 48 to 63 of the input, which is row 3.
    std::vector<uint8_t> bytes;
    for (int y = image.height - 1; y >= 0; --y)
        bytes.insert(bytes.end(), image.pixels.begin() + ptrdiff_t(y) * image.width * 4,
                     image.pixels.begin() + ptrdiff_t(y + 1) * image.width * 4);
    return bytes;
}

// One texture to describe and what it must look like once loaded. The bounds are 0 for
// uncompressed formats, which must keep each pixel exactly, and above 0 for DXT5, which loses some
// precision.
struct TextureCase
{
    const char* name;
    PngEncodeChannels channels;
    // The name as the description spells it; expectedFormat is the value the loaded texture must
    // report for it.
    const char* format;
    TextureFormat expectedFormat;
    bool mipmaps;
    bool streamed;
    int colorBound; // per channel, against the decoded PNG
    int alphaBound;
};

// The order counts: the test takes a case's position, from 1, as the local identifier of its
// texture. The rows mix mipmaps and streaming with both raw and compressed formats, so a streamed
// texture occurs with and without a mip chain.
const TextureCase kTextureCases[] = {
    {"Opaque", kPngRGB, "RGB24", kTexFormatRGB24, false, false, 0, 0},
    {"Clear", kPngRGBA, "RGBA32", kTexFormatRGBA32, true, false, 0, 0},
    {"Packed", kPngRGBA, "DXT5", kTexFormatDXT5, true, false, 8, 4},
    {"Streamed", kPngRGBA, "RGBA32", kTexFormatRGBA32, true, true, 0, 0},
    {"StreamedPacked", kPngRGBA, "DXT5", kTexFormatDXT5, false, true, 8, 4},
};

// The largest difference per channel between pixels bottom row first and
// an image top row first.
void WorstDifference(const std::vector<ColorRGBA32>& pixels, const RgbaImage& image, int& color, int& alpha)
{
    // The results are reset here, so callers need not clear them. Pixels must hold at least width
    // x height elements.
    color = alpha = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const ColorRGBA32& p = pixels[size_t(y) * image.width + x];
            // Row y counted from the bottom is row height - 1 - y from the top: for 8 rows, y = 0
            // is compared with image row 7.
            const uint8_t* q = &image.pixels[(size_t(image.height - 1 - y) * image.width + x) * 4];
            // The bytes widen to int before the subtraction, so a negative difference is kept and
            // abs gives its size rather than a wrapped value.
            color = std::max({color, std::abs(p.r - q[0]), std::abs(p.g - q[1]), std::abs(p.b - q[2])});
            alpha = std::max(alpha, std::abs(p.a - q[3]));
        }
}
} // namespace

// All cases share one source image and one build, so the textures also lie side by side in the
// same files. Each is then followed along its whole way: PNG, stored bytes, upload, and pixels
// read back.
TEST_F(TextureAssetsGameDataTest, PngTexturesLoadWithTheirPixelsAndUploadTheStoredBytes)
{
    const RgbaImage source = SmoothImage(16, 8);
    std::string assets = "[";
    for (const TextureCase& c : kTextureCases)
    {
        WritePng(std::string(c.name) + ".png", source, c.channels);
        // The string starts as "[", so a length above 1 means that an asset came before and a
        // comma is due.
        assets += std::string(assets.size() > 1 ? "," : "") + R"({"name": ")" + c.name +
                  R"(", "class": "Texture2D", "image": ")" + c.name + R"(.png", "format": ")" + c.format +
                  R"(", "mipmaps": )" + (c.mipmaps ? "true" : "false") + R"(, "streamed": )" +
                  (c.streamed ? "true" : "false") + "}";
    }
    ASSERT_EQ(Build(assets + "]"), "");

    int64_t localIdentifier = 0;
    for (const TextureCase& c : kTextureCases)
    {
        SCOPED_TRACE(c.name);
        // Advances in step with the table: "Opaque" is 1 and "StreamedPacked" is 5.
        ++localIdentifier;
        const RgbaImage decoded = Decoded(std::string(c.name) + ".png");
        ASSERT_EQ(decoded.width, 16);
        // The opaque file holds no alpha, so its decode can not equal the source, which has an
        // alpha gradient. It is still the reference for the loaded pixels below.
        if (c.channels == kPngRGBA)
        {
            EXPECT_EQ(decoded.pixels, source.pixels) << "a lossless file";
        }
        Texture2D* texture = Load<Texture2D>(localIdentifier);
        ASSERT_NE(texture, nullptr);
        EXPECT_STREQ(texture->GetName(), c.name);
        EXPECT_EQ(texture->GetTextureFormat(), c.expectedFormat);
        EXPECT_EQ(texture->GetDataWidth(), 16);
        EXPECT_EQ(texture->GetDataHeight(), 8);
        // 16 x 8 halves to 8 x 4, 4 x 2, 2 x 1 and 1 x 1, which makes five levels with the first.
        EXPECT_EQ(texture->CountMipmaps(), c.mipmaps ? 5 : 1);
        const RecordedTextureUpload* upload = UploadOf(texture->GetTextureID());
        ASSERT_NE(upload, nullptr) << "uploaded on load";
        EXPECT_EQ(upload->format, int(c.expectedFormat));

        // The bytes as the game's files hold them, from the resource file for a streamed texture
        // and from the texture's memory otherwise. Both cover the whole mip chain, so the
        // comparison with the upload covers the smaller levels too.
        std::vector<uint8_t> stored;
        if (c.streamed)
        {
            EXPECT_FALSE(texture->GetIsReadable());
            EXPECT_EQ(texture->GetStreamData().path, QueltStr("resources.assets.resS"));
            stored = ResourceBytes(texture->GetStreamData());
        }
        else
        {
            EXPECT_TRUE(texture->GetStreamData().path.empty());
            stored.assign(texture->GetImageData(0), texture->GetImageData(0) + texture->GetRawImageDataSize());
        }
        EXPECT_EQ(upload->bytes, stored) << "the device gets the stored bytes";

        // Level 0 as the player sees it: read back from the texture, or
        // decoded from the stored bytes of a streamed one.
        std::vector<ColorRGBA32> pixels(16 * 8);
        // A streamed texture is not readable, so its pixels come from the stored bytes instead.
        // Level 0 lies at their front: for "Streamed" the first 128 x 4 = 512 bytes are copied and
        // the smaller levels behind them are left out.
        if (!c.streamed)
        {
            ASSERT_TRUE(texture->GetPixels32(0, pixels.data(), int(pixels.size())));
        }
        else if (c.expectedFormat == kTexFormatDXT5)
        {
            ASSERT_TRUE(DecompressTextureData(kTexFormatDXT5, 16, 8, stored.data(), 16,
                                              reinterpret_cast<uint32_t*>(pixels.data())));
        }
        else
            memcpy(pixels.data(), stored.data(), pixels.size() * 4);
        int color = 0, alpha = 0;
        // Compared with the decoded file and not with the source, so that the alpha bound of 0
        // also holds for the opaque case.
        WorstDifference(pixels, decoded, color, alpha);
        EXPECT_LE(color, c.colorBound);
        EXPECT_LE(alpha, c.alphaBound);
    }
}

// Each description must be refused with a fault that names the JSON path of the offending value.
// The image files are prepared first, one for each way in which a file can be unusable.
TEST_F(TextureAssetsGameDataTest, BadAssetsAndImagesNameTheirPlace)
{
    const RgbaImage image = SmoothImage(4, 4);
    WritePng("good.png", image, kPngRGBA);
    std::vector<uint8_t> png;
    ASSERT_TRUE(EncodePngImage(image, kPngRGBA, png));
    // Forty bytes keep the 8-byte signature and the 25-byte header chunk whole and cut the file 7
    // bytes into the next chunk. It is recognised as a PNG and fails only while it is read.
    std::ofstream(m_Folder / "short.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), 40);
    // A header that claims 16384 x 16384 pixels in a file of a few bytes.
    std::vector<uint8_t> huge = png;
    // 0x00004000 is 16384, big-endian as PNG stores it. Width lies at byte 16, after the signature
    // (8), the chunk length (4) and the chunk type (4), and height follows at byte 20.
    const uint8_t side[4] = {0x00, 0x00, 0x40, 0x00};
    memcpy(&huge[16], side, 4);
    memcpy(&huge[20], side, 4);
    // A chunk's checksum covers its type and data, here 4 + 13 = 17 bytes from byte 12, and is
    // stored at byte 29. Without a new one the header would be refused for its checksum and the
    // size would never be judged.
    const uLong crc = crc32(0, &huge[12], 17);
    const uint8_t crcBytes[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    memcpy(&huge[29], crcBytes, 4);
    std::ofstream(m_Folder / "huge.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(huge.data()), std::streamsize(huge.size()));
    std::ofstream(m_Folder / "text.png") << "not an image";
    // An ordinary blocking open of a FIFO waits for a writer, and none comes here. The builder has
    // to notice the kind of file before it opens it, or the test would hang instead of failing.
    ASSERT_EQ(mkfifo((m_Folder / "fifo.png").c_str(), 0600), 0);

    const struct
    {
        // The inside of the assets array, which may be more than one asset: the duplicate-name
        // case lists two, whose names differ only in case.
        const char* asset;
        // The start of the expected fault; text after it is left open.
        const char* fault;
    } cases[] = {
        {R"({"class": "Texture2D", "image": "good.png"})", "$.assets[0]: the asset has no \"name\""},
        {R"({"name": "A", "class": "NavMeshData"})",
         "$.assets[0].class: the builder writes no asset of the class \"NavMeshData\""},
        // Meshes: what the skinning would later index is checked here.
        {R"({"name": "A", "class": "Mesh"})", "$.assets[0].vertices: a mesh needs vertices"},
        {R"({"name": "A", "class": "Mesh", "vertices": [[0,0,0],[1,0,0],[0,1,0]], "triangles": [0,1,3]})",
         "$.assets[0].triangles[2]: expects the index of a vertex"},
        {R"({"name": "A", "class": "Mesh", "vertices": [[0,0,0],[1,0,0],[0,1,0]], "triangles": [0,1,2], "bindposes": [[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]],
             "boneWeights": [{"bones": [0,0,0,0], "weights": [1,0,0,0]}, {"bones": [1,0,0,0], "weights": [1,0,0,0]},
                             {"bones": [0,0,0,0], "weights": [1,0,0,0]}]})",
         "$.assets[0].boneWeights[1].bones: expects the indices of bind poses"},
        {R"({"name": "A", "class": "Mesh", "vertices": [[0,0,0],[1,0,0],[0,1,0]], "triangles": [0,1,2], "boneWeights": [{"bones": [0,0,0,0], "weights": [1,0,0,0]}]})",
         "$.assets[0].boneWeights: expects one element per vertex"},
        {R"({"name": "A", "class": "Mesh", "vertices": [[0,0,0],[1,0,0],[0,1,0]], "triangles": [0,1,2], "bindposes": [[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]],
             "bonePaths": ["Hip", "Hip/Knee"]})",
         "$.assets[0].bonePaths: expects one path per bind pose"},
        {R"({"name": "A", "class": "Mesh", "vertices": [[0,0,0],[1,0,0],[0,1,0]], "triangles": [0,1,2], "bindposes": [[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]],
             "bonePaths": [7]})",
         "$.assets[0].bonePaths[0]: expects a transform path"},
        {R"({"name": "A", "class": "Mesh", "vertices": [[0,0,0],[1,0,0],[0,1,0]], "triangles": [0,1,2], "rootBonePath": null})",
         "$.assets[0].rootBonePath: expects a transform path"},
        {R"({"name": "A", "class": "Mesh", "vertices": [[0,0,0],[1,0,0],[0,1,0]], "triangles": [0,1,2], "blendShapes": [{"name": "S", "frames": [
             {"weight": 50, "vertices": [[0,0,0],[0,0,0],[0,0,0]]}, {"weight": 50, "vertices": [[0,0,0],[0,0,0],[0,0,0]]}]}]})",
         "$.assets[0].blendShapes[0].frames[1].weight: expects a weight above the frame before"},
        {R"({"name": "A", "class": "Mesh", "vertices": [[0,0,0],[1,0,0],[0,1,0]], "triangles": [0,1,2], "blendShapes": [{"name": "S", "frames": [{"weight": 50, "vertices": [[0,0,0]]}]}]})",
         "$.assets[0].blendShapes[0].frames[0].vertices: expects one delta per vertex"},
        {R"({"name": "A", "class": "Mesh", "vertices": [[0,0,0],[1,0,0],[0,1,0]], "triangles": [0,1,2], "colors": [[1,0,0,1],[1,0,0,1]]})",
         "$.assets[0].colors: expects one element per vertex"},
        {R"({"name": "A", "class": "Mesh", "vertices": [[0,0,0],[1,0,0],[0,1,0]], "triangles": [0,1,2], "colors": [[1,0,0,1],[1,0,0],[1,0,0,1]]})",
         "$.assets[0].colors[1]: expects 4 numbers"},
        {R"({"name": "A", "class": "Texture2D"})", "$.assets[0]: the texture has no \"image\""},
        {R"({"name": "A", "class": "Texture2D", "image": "missing.png"})", "$.assets[0].image: no such file"},
        {R"({"name": "A", "class": "Texture2D", "image": "fifo.png"})", "$.assets[0].image: not a regular file"},
        {R"({"name": "A", "class": "Texture2D", "image": "text.png"})", "$.assets[0].image: not a PNG file"},
        {R"({"name": "A", "class": "Texture2D", "image": "short.png"})", "$.assets[0].image: not a readable PNG file"},
        {R"({"name": "A", "class": "Texture2D", "image": "huge.png"})",
         "$.assets[0].image: not a readable PNG file: its size (16384 x 16384) needs more pixels than the file can "
         "hold"},
        {R"({"name": "A", "class": "Texture2D", "image": "good.png", "format": "BC7"})",
         "$.assets[0].format: unknown texture format \"BC7\""},
        {R"({"name": "A", "class": "Texture2D", "image": "good.png", "streamed": true, "readable": true})",
         "$.assets[0].readable: a streamed texture is not readable"},
        {R"({"name": "A", "class": "Texture2D", "image": "good.png", "fields": {"m_Width": 8}})",
         "$.assets[0].fields.m_Width"},
        {R"({"name": "A", "class": "Texture2D", "image": "good.png", "size": 3})",
         "$.assets[0].size: unknown key of a 2D texture"},
        {R"({"name": "A", "class": "Texture2D", "image": "good.png"}, {"name": "a", "class": "Texture2D", "image": "good.png"})",
         "$.assets[1].name: duplicate asset name \"a\""},
        {R"({"name": "A", "class": "Cubemap", "faces": ["good.png", "good.png"]})",
         "$.assets[0]: a cube map has six faces"},
        {R"({"name": "A", "class": "Texture3D", "slices": ["good.png"], "format": "DXT5"})",
         "$.assets[0]: a volume texture takes an uncompressed format"},
        // Fonts: their file is outside input like an image.
        {R"({"name": "A", "class": "Font"})", "$.assets[0]: a font needs a \"file\" or \"names\""},
        {R"({"name": "A", "class": "Font", "names": ["Sans"], "size": 0})",
         "$.assets[0].size: expects a whole number of pixels from 1 to 500"},
        {R"({"name": "A", "class": "Font", "names": ["Sans"], "size": 100000})",
         "$.assets[0].size: expects a whole number of pixels from 1 to 500"},
        {R"({"name": "A", "class": "Font", "names": "Sans"})", "$.assets[0].names: expects an array of family names"},
        {R"({"name": "A", "class": "Font", "file": "missing.ttf"})", "$.assets[0].file: can not read the font file"},
        {R"({"name": "A", "class": "Font", "file": "fifo.png"})", "$.assets[0].file: can not read the font file"},
        {R"({"name": "A", "class": "Font", "file": "text.png"})",
         "$.assets[0].file: is not a font file that FreeType reads"},
        {R"({"name": "A", "class": "Font", "names": ["Sans"], "image": "good.png"})",
         "$.assets[0].image: unknown key of a font"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.asset);
        const std::string fault = Build(std::string("[") + c.asset + "]");
        // rfind with position 0 can match only at the very start, so this is a prefix test. The
        // m_Width case relies on it, as it gives the path and no wording.
        EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << fault;
    }
}

// A font given by its file alone loads without a complaint: it names the
// file's family, and its glyph texture is stored blank at the size and
// format the font starts from.
TEST_F(TextureAssetsGameDataTest, AFontFromItsFileAloneLoadsWithItsFamilyAndABlankTexture)
{
    ASSERT_EQ(Build(R"([{"name": "Body", "class": "Font", "file": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                        "size": 20}])"),
              "");
    // Capture starts after the build, so the count at the end covers just the messages of loading
    // the font and what it refers to.
    LogCapture log;
    Font* font = Load<Font>(3); // after its texture (1) and material (2)
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->m_FontNames.size(), 1u);
    EXPECT_STREQ(font->m_FontNames[0].c_str(), "DejaVu Sans");
    // A dynamic_cast of null gives null, so the next check catches a reference that leads nowhere
    // as well as one to another kind of object.
    Texture2D* texture = dynamic_cast<Texture2D*>(font->m_Texture.Get());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatAlpha8);
    EXPECT_EQ(texture->GetDataWidth(), 256);
    EXPECT_EQ(texture->GetDataHeight(), 256);
    EXPECT_EQ(log.Count(), 0u) << log.Contains("Texture");
}

// Its material draws with the built-in text shader (a null one draws the
// text magenta): the stored reference is the built-in resources' row
// 10101, "Font.shader"; the glyph texture is its main texture.
TEST_F(TextureAssetsGameDataTest, AFontsMaterialHasTheBuiltInTextShader)
{
    // This font is given by family name and not by file, and still gets identifier 3, after its
    // texture and its material.
    ASSERT_EQ(Build(R"([{"name": "Body", "class": "Font", "names": ["DejaVu Sans"], "size": 20}])"), "");
    Font* font = Load<Font>(3);
    ASSERT_NE(font, nullptr);
    Quelt::Material* material = font->m_DefaultMaterial.Get();
    ASSERT_NE(material, nullptr);
    const int shader = material->GetShaderPPtr().GetInstanceID();
    // Checked before the comparison, since an unset reference has the identifier 0 and would equal
    // a lookup that also gave 0.
    ASSERT_NE(shader, 0);
    EXPECT_EQ(shader, GetPlayerPersistentManager().LookupInstanceID("library/quelt default resources", 10101));
    EXPECT_EQ(material->GetTexture(ShaderLang::FastPropertyName("_MainTex")), font->m_Texture.Get());
}

// Six assets in one build, loaded in the order of the description as 1 to 6. Cube maps and volumes
// are compared byte by byte, while the sparse and render textures are checked by their loaded
// settings.
TEST_F(TextureAssetsGameDataTest, CubeVolumeSparseAndRenderTexturesRoundTrip)
{
    // Six different colours, so that swapped faces can not pass for each other.
    const uint8_t faceColors[6][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                      {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
    std::vector<RgbaImage> faces;
    std::string faceList;
    for (int f = 0; f < 6; ++f)
    {
        faces.push_back(Flat(8, 8, faceColors[f][0], faceColors[f][1], faceColors[f][2]));
        WritePng("face" + std::to_string(f) + ".png", faces.back(), kPngRGBA);
        faceList += std::string(f ? ", " : "") + "\"face" + std::to_string(f) + ".png\"";
    }
    std::vector<RgbaImage> slices;
    std::string sliceList;
    for (int z = 0; z < 4; ++z)
    {
        // Red is 0, 60, 120 and 180 through the depth, which shows the order of the slices and
        // gives the smallest mip level an exact mean.
        slices.push_back(Flat(4, 4, uint8_t(z * 60), 10, 20));
        WritePng("slice" + std::to_string(z) + ".png", slices.back(), kPngRGBA);
        sliceList += std::string(z ? ", " : "") + "\"slice" + std::to_string(z) + ".png\"";
    }
    ASSERT_EQ(
        Build(
            "["
            R"({"name": "Sky", "class": "Cubemap", "mipmaps": true, "faces": [)" +
            faceList + "]}, " +
            R"({"name": "StreamedSky", "class": "Cubemap", "mipmaps": true, "streamed": true, "faces": [)" + faceList +
            "]}, " + R"({"name": "Fog", "class": "Texture3D", "mipmaps": true, "slices": [)" + sliceList + "]}, " +
            R"({"name": "Tiles", "class": "SparseTexture", "fields": {"m_Width": 1000, "m_Height": 500, "m_MipCount": 3, "m_Format": 4}}, )"
            R"({"name": "Target", "class": "RenderTexture", "fields": {"m_Width": 256, "m_Height": 128, "m_DepthFormat": 2, "m_AntiAliasing": 4}}, )"
            R"({"name": "Odd", "class": "RenderTexture", "fields": {"m_Width": 0, "m_AntiAliasing": 16, "m_ColorFormat": 99, "m_DepthFormat": -1}})"
            "]"),
        "");

    Cubemap* sky = Load<Cubemap>(1);
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->GetImageCount(), 6);
    // 8, 4, 2 and 1 pixels a side.
    EXPECT_EQ(sky->CountMipmaps(), 4);
    EXPECT_EQ(sky->GetWrapMode(), 1) << "uploads clamp";
    for (int f = 0; f < 6; ++f)
    {
        // Covers level 0 of the face, 8 x 8 x 4 = 256 bytes; the smaller levels are covered by the
        // comparison of the two uploads.
        const std::vector<uint8_t> expected = BottomRowFirst(faces[size_t(f)]);
        EXPECT_EQ(std::vector<uint8_t>(sky->GetImageData(f), sky->GetImageData(f) + expected.size()), expected) << f;
    }
    ASSERT_EQ(m_Device->GetCubeUploads().size(), 1u);
    // A copy, not a reference: loading the second cube map adds to the recorder's list, and this
    // upload is needed again afterwards.
    const RecordedCubeUpload inlineUpload = m_Device->GetCubeUploads()[0];
    const size_t faceSize = size_t(sky->GetRawImageDataSize());
    EXPECT_EQ(inlineUpload.faceDataSize, faceSize);
    // The faces lie one after the other in memory, each faceSize bytes long, so a single range
    // from face 0 takes in all six.
    EXPECT_EQ(inlineUpload.bytes, std::vector<uint8_t>(sky->GetImageData(0), sky->GetImageData(0) + 6 * faceSize));

    Cubemap* streamed = Load<Cubemap>(2);
    ASSERT_NE(streamed, nullptr);
    ASSERT_EQ(m_Device->GetCubeUploads().size(), 2u) << "the stream went up";
    const RecordedCubeUpload& streamedUpload = m_Device->GetCubeUploads()[1];
    EXPECT_EQ(streamedUpload.texture, streamed->GetTextureID());
    EXPECT_EQ(streamedUpload.size, 8);
    EXPECT_EQ(streamedUpload.mipCount, 4);
    EXPECT_EQ(streamedUpload.faceDataSize, faceSize);
    EXPECT_EQ(streamedUpload.bytes, ResourceBytes(streamed->GetStreamData()));
    // Ties the two ways together: the bytes from the resource file must equal those uploaded from
    // the inline cube map, mip levels included.
    EXPECT_EQ(streamedUpload.bytes, inlineUpload.bytes) << "the same faces, streamed";
    EXPECT_EQ(streamed->GetWrapMode(), 1);

    Texture3D* fog = Load<Texture3D>(3);
    ASSERT_NE(fog, nullptr);
    EXPECT_EQ(fog->GetDepth(), 4);
    // 64 + 8 + 1 = 73 texels over the three levels, at 4 bytes each.
    EXPECT_EQ(fog->GetDataSize(), 292u) << "4 x 4 x 4 with mips";
    // A volume stores its slices in order of depth, each with its bottom row first, so level 0 is
    // the four converted slices end to end: 4 x 64 = 256 bytes.
    std::vector<uint8_t> level0;
    for (const RgbaImage& slice : slices)
    {
        const std::vector<uint8_t> bytes = BottomRowFirst(slice);
        level0.insert(level0.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(std::vector<uint8_t>(fog->GetData(), fog->GetData() + level0.size()), level0);
    // Level 2 is a single texel and its first byte is red. Halving the depth gives 30 and 150, and
    // halving again gives 90, the same as the mean of all four slices.
    EXPECT_EQ(fog->GetData()[fog->GetLevelOffset(2)], uint8_t((0 + 60 + 120 + 180) / 4))
        << "averaged down to 1 x 1 x 1";

    SparseTexture* tiles = Load<SparseTexture>(4);
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(tiles->GetDataWidth(), 1000);
    EXPECT_EQ(tiles->GetDataHeight(), 500);
    // The description gives m_Format as the number 4, which must come back as this format.
    EXPECT_EQ(tiles->GetTextureFormat(), kTexFormatRGBA32);

    RenderTexture* target = Load<RenderTexture>(5);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->GetWidth(), 256);
    EXPECT_EQ(target->GetHeight(), 128);
    EXPECT_EQ(target->GetDepthFormat(), 2);
    EXPECT_EQ(target->GetAntiAliasing(), 4);

    // A record no render texture can have is clamped when it loads.
    RenderTexture* odd = Load<RenderTexture>(6);
    ASSERT_NE(odd, nullptr);
    // The values are not all moved to the nearest limit: width 0 rises to 1 and 16 samples fall to
    // 8, but the colour format 99 becomes 0 and the depth format -1 becomes 2.
    EXPECT_EQ(odd->GetWidth(), 1);
    EXPECT_EQ(odd->GetAntiAliasing(), 8);
    EXPECT_EQ(odd->GetColorFormat(), 0);
    EXPECT_EQ(odd->GetDepthFormat(), 2);
}

namespace
{
// A texture file as the builder writes it, with bytes at offsets of its one
// object's data replaced; the object's local identifier.
int64_t WriteTextureFileWithBytes(const std::string& folder, bool typeTrees, bool bigEndian,
                                  const std::vector<std::pair<size_t, std::vector<uint8_t>>>& patches)
{
    // Checks in this function use EXPECT, because gtest's ASSERT macros return without a value and
    // so fit only void functions.
    GameBuilder builder;
    Texture2D& texture = builder.CreateObject<Texture2D>();
    texture.SetName("hostile");
    EXPECT_TRUE(texture.InitTexture(4, 4, kTexFormatRGBA32, 0));
    SerializedFileWriteOptions options;
    // The two options choose how the file describes its objects and in which byte order it stores
    // their data, and so which reader the player takes.
    options.typeTrees = typeTrees;
    options.bigEndian = bigEndian;
    builder.SetFileOptions("hostile.assets", options);
    const int64_t localIdentifier = builder.Place("hostile.assets", texture);
    QueltStr error;
    EXPECT_TRUE(builder.WriteDataFolder(folder.c_str(), &error)) << error.c_str();

    const std::string path = folder + "/hostile.assets";
    std::vector<uint8_t> bytes;
    {
        // The inner scope closes the reading stream before the same path is opened for writing
        // further down.
        std::ifstream file(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    // The header's data offset (big-endian); the one object starts there.
    EXPECT_GT(bytes.size(), 16u);
    // Bytes 12 to 15 are put together by hand, the highest first: 00 00 10 00 would give 4096.
    // They are read this way for both settings of bigEndian, which concerns the object data.
    const size_t dataOffset = size_t(bytes[12]) << 24 | size_t(bytes[13]) << 16 | size_t(bytes[14]) << 8 | bytes[15];
    // Offsets count from the start of the object's data. Bytes are replaced and never inserted, so
    // the file keeps its length and the offsets and sizes recorded in it still hold.
    for (const auto& patch : patches)
    {
        EXPECT_LE(dataOffset + patch.first + patch.second.size(), bytes.size());
        std::copy(patch.second.begin(), patch.second.end(), bytes.begin() + ptrdiff_t(dataOffset + patch.first));
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return localIdentifier;
}
} // namespace

// Files no writer makes: a dimension outside the class, a bool byte of 0xFF,
// through each of the four readers a file can choose.
TEST_F(TextureAssetsGameDataTest, HostileStoredDimensionIsRefusedAndBoolBytesReadAsTrue)
{
    // After "hostile" (4 + 7 bytes, padded to 12): five ints, then the two
    // flags and their padding, the image count, the dimension.
    const size_t kReadable = 12 + 20;
    // With the readable flag at 32, the flags take bytes 32 and 33 and their padding 34 and 35.
    // The image count lies at 36 and the dimension at 40.
    const size_t kDimension = 12 + 20 + 4 + 4;
    // Gives each pass its own folders, so the persistent manager, which lives on through all four
    // passes, never meets a path that it has already loaded.
    int fileIndex = 0;
    for (bool typeTrees : {true, false})
        for (bool bigEndian : {false, true})
        {
            SCOPED_TRACE(testing::Message() << (typeTrees ? "type trees" : "no type trees")
                                            << (bigEndian ? ", big-endian" : ", little-endian"));
            // 0x7FFFFFF0 in the byte order of the file, so that each reader sees the same number,
            // 2147483632, which the log message must name.
            const std::vector<uint8_t> dimension =
                bigEndian ? std::vector<uint8_t>{0x7F, 0xFF, 0xFF, 0xF0} : std::vector<uint8_t>{0xF0, 0xFF, 0xFF, 0x7F};
            PersistentManager& manager = GetPlayerPersistentManager();

            const std::string refused = m_Folder / ("refused" + std::to_string(fileIndex));
            const int64_t refusedID =
                WriteTextureFileWithBytes(refused, typeTrees, bigEndian, {{kDimension, dimension}});
            LogCapture log;
            Texture2D* texture = dynamic_cast<Texture2D*>(manager.ReadObject(
                manager.LookupInstanceID(QueltStr((refused + "/hostile.assets").c_str()), refusedID)));
            ASSERT_NE(texture, nullptr);
            EXPECT_TRUE(
                log.Contains("Texture 'hostile' has invalid stored data: unknown texture dimension 2147483632"));
            // The object still loads, but as an ordinary 2D texture without pixel data, so the
            // stored number does not live on in it.
            EXPECT_EQ(texture->GetDimension(), kTexDim2D);
            EXPECT_EQ(texture->GetSharedTextureData(), nullptr);

            const std::string flags = m_Folder / ("flags" + std::to_string(fileIndex));
            // One patch of two bytes sets both neighbouring flags, the readable one and the one
            // behind it, to 0xFF.
            const int64_t flagsID = WriteTextureFileWithBytes(flags, typeTrees, bigEndian, {{kReadable, {0xFF, 0xFF}}});
            Texture2D* readable = dynamic_cast<Texture2D*>(
                manager.ReadObject(manager.LookupInstanceID(QueltStr((flags + "/hostile.assets").c_str()), flagsID)));
            ASSERT_NE(readable, nullptr);
            // The bytes the flags hold, not their values as loaded bools.
            const bool flagValues[2] = {readable->GetIsReadable(), readable->GetReadAllowed()};
            // A bool whose byte is 0xFF may still test as true, so a plain EXPECT_TRUE could pass
            // on it. Copied into bytes, the flags must be exactly 1, which shows that the reader
            // turned the stored value into a proper bool.
            uint8_t held[2];
            std::memcpy(held, flagValues, 2);
            EXPECT_EQ(held[0], 1);
            EXPECT_EQ(held[1], 1);
            EXPECT_NE(readable->GetSharedTextureData(), nullptr) << "a readable texture keeps its pixels";
            ++fileIndex;
        }
}
