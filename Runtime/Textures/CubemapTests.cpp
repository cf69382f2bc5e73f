/*
 * Tests cube map creation, seam smoothing, uploads and stored records against a device whose
 * recorded calls show what was sent to it. Tests act on a cube made through the fixture and then
 * read pixels, log text or those calls; FixupCubeEdges and UploadCubemapData are also called
 * directly. Recorded calls are cleared before the upload under test, so that earlier ones are not
 * counted. The record tests alter bytes at fixed offsets and so depend on the stored order of
 * fields.
 */
#include "Runtime/Textures/Cubemap.h"

#include "Compat/Crunch/CrunchDecompressor.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Textures/TextureDeviceForTests.h"
#include "Tests/Support/LogCapture.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
class CubemapTest : public TextureDeviceTest
{
protected:
    // An RGBAFloat cube whose every pixel differs, so that a blend shows.
    Cubemap* MakeNoisyCube(int size)
    {
        Cubemap* cube = Make<Cubemap>();
        EXPECT_TRUE(cube->InitTexture(size, size, kTexFormatRGBAFloat, kTextureInitMipMap, 6, -1));
        // A fixed seed gives the same pixels in each run, so a failure can be repeated.
        uint32_t seed = 12345;
        for (int face = 0; face < 6; ++face)
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                {
                    seed = seed * 1664525u + 1013904223u;
                    const float v = float(seed >> 8) / float(1 << 24);
                    cube->SetPixel(face, x, y, ColorRGBAf(v, 1.0f - v, v * 0.5f, 1.0f));
                }
        return cube;
    }
};

// Copies of the tables in Cubemap.cpp, which are private to that file; a wrong edit to either
// shows as a failed seam or corner.
const int kCorners[6][4] = {{7, 6, 5, 4}, {2, 3, 0, 1}, {2, 6, 3, 7}, {1, 5, 0, 4}, {3, 7, 1, 5}, {6, 2, 4, 0}};
const int kNeighbours[6][4][2] = {
    {{4, 1}, {5, 0}, {2, 1}, {3, 1}}, {{5, 1}, {4, 0}, {2, 0}, {3, 0}}, {{1, 2}, {0, 2}, {5, 2}, {4, 2}},
    {{1, 3}, {0, 3}, {4, 3}, {5, 3}}, {{1, 1}, {0, 0}, {2, 3}, {3, 2}}, {{0, 1}, {1, 0}, {2, 2}, {3, 3}},
};

void EdgeXY(int edge, int k, int s, int& x, int& y)
{
    x = edge == 0 ? 0 : edge == 1 ? s - 1 : k;
    y = edge == 2 ? 0 : edge == 3 ? s - 1 : k;
}
} // namespace

TEST_F(CubemapTest, FacesMustBeSquareAndPowersOfTwo)
{
    Cubemap* cube = Make<Cubemap>();
    LogCapture log;
    // 64 and 32 are both powers of two, so the square test is the one that refuses this; 48 x 48
    // is square and fails the other.
    EXPECT_FALSE(cube->InitTexture(64, 32, kTexFormatRGBA32));
    EXPECT_TRUE(log.Contains("Cubemap faces must be square"));
    EXPECT_FALSE(cube->InitTexture(48, 48, kTexFormatRGBA32));
    EXPECT_TRUE(log.Contains("Texture has non-power of two size"));
    EXPECT_TRUE(cube->InitTexture(32, 32, kTexFormatRGBA32, 0, 1));
    EXPECT_EQ(cube->GetImageCount(), 6) << "the image count given is ignored";
}

TEST_F(CubemapTest, SmoothEdgesMakesSeamsAndCornersEqual)
{
    const int s = 8;
    Cubemap* cube = MakeNoisyCube(s);
    cube->SmoothEdges(2);
    // Walks all 24 (face, edge) pairs, so each of the 12 seams is compared from both sides. The k
    // loop leaves out the ends, which the corner loop below compares across three faces.
    for (int face = 0; face < 6; ++face)
        for (int edge = 0; edge < 4; ++edge)
        {
            const int other = kNeighbours[face][edge][0], otherEdge = kNeighbours[face][edge][1];
            const bool reverse = edge == otherEdge || edge + otherEdge == 3;
            for (int k = 1; k < s - 1; ++k)
            {
                int ax, ay, bx, by;
                EdgeXY(edge, k, s, ax, ay);
                EdgeXY(otherEdge, reverse ? s - 1 - k : k, s, bx, by);
                const ColorRGBAf a = cube->GetPixel(face, ax, ay), b = cube->GetPixel(other, bx, by);
                ASSERT_FLOAT_EQ(a.r, b.r) << face << " " << edge << " " << k;
                ASSERT_FLOAT_EQ(a.g, b.g);
            }
        }
    for (int corner = 0; corner < 8; ++corner)
    {
        std::vector<float> values;
        for (int face = 0; face < 6; ++face)
            for (int k = 0; k < 4; ++k)
                if (kCorners[face][k] == corner)
                    values.push_back(cube->GetPixel(face, (k & 1) ? s - 1 : 0, (k & 2) ? s - 1 : 0).r);
        ASSERT_EQ(values.size(), 3u);
        EXPECT_FLOAT_EQ(values[0], values[1]) << corner;
        EXPECT_FLOAT_EQ(values[0], values[2]) << corner;
    }
}

TEST_F(CubemapTest, OneByOneLevelsBecomeTheAverageOfTheFaces)
{
    float pixels[6][4];
    float* faces[6];
    for (int f = 0; f < 6; ++f)
    {
        for (int c = 0; c < 4; ++c)
            pixels[f][c] = float(f * 4 + c);
        faces[f] = pixels[f];
    }
    // Over the faces channel c holds c, 4 + c and so on up to 20 + c; the sum 60 + 6c divided by 6
    // is 10 + c.
    FixupCubeEdges(faces, 1, 4, 2, 1);
    for (int f = 0; f < 6; ++f)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(pixels[f][c], float(c) + 10.0f);
}

TEST_F(CubemapTest, SmoothEdgesWithoutWidthOrMipsChangesNothing)
{
    Cubemap* cube = MakeNoisyCube(8);
    // Pixel (0, 3) lies on edge 0 of face 0, where a blend would replace it by a mean with a pixel
    // of face 4.
    const ColorRGBAf before = cube->GetPixel(0, 0, 3);
    cube->SmoothEdges(0);
    EXPECT_FLOAT_EQ(cube->GetPixel(0, 0, 3).r, before.r);
    Cubemap* flat = Make<Cubemap>();
    // Flags of 0 leave out the mip chain, and SmoothEdges returns early without one, even with a
    // width of 4.
    ASSERT_TRUE(flat->InitTexture(8, 8, kTexFormatRGBAFloat, 0, 6, -1));
    flat->SetPixel(0, 0, 3, ColorRGBAf(0.25f, 0, 0, 1));
    flat->SmoothEdges(4);
    EXPECT_FLOAT_EQ(flat->GetPixel(0, 0, 3).r, 0.25f);
}

TEST_F(CubemapTest, UploadSendsSixFacesAndClamps)
{
    Cubemap* cube = Make<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32, 0, 6, -1));
    cube->SetWrapMode(0);
    Device().ClearCalls();
    cube->UpdateImageDataDontTouchMipmap();
    const std::vector<std::string> uploads = Device().CallTexts("UploadTextureCube");
    ASSERT_EQ(uploads.size(), 1u);
    // In argument order: 6 x 64 = 384 bytes in all, 4 x 4 pixels of 4 bytes = 64 a face, width 4,
    // the format's number 4, one level, and flags 3 for a first or forced upload.
    EXPECT_NE(uploads[0].find(", 384, 64, 4, 4, 1, 3, "), std::string::npos) << uploads[0];
    EXPECT_EQ(cube->GetWrapMode(), 1);
}

TEST_F(CubemapTest, WithoutADeviceAnUploadKeepsTheDataForLater)
{
    // The game builder reloads textures (a quality level's texture limit)
    // with no device made: nothing to upload to, and nothing may crash.
    Cubemap* cube = Make<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32, 0, 6, -1));
    GfxDevice* device = &GetGfxDevice();
    // Until the device is put back, UploadTexture returns at its device check, before anything is
    // sent and before the point where pixel data is released.
    SetGfxDevice(nullptr);
    cube->UpdateImageDataDontTouchMipmap();
    SetGfxDevice(device);
    EXPECT_GT(cube->GetRawImageDataSize(), 0);
    Device().ClearCalls();
    cube->UpdateImageDataDontTouchMipmap();
    EXPECT_EQ(Device().CallTexts("UploadTextureCube").size(), 1u);
}

TEST_F(CubemapTest, CompressedMipsAreNotRebuilt)
{
    Cubemap* cube = Make<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(8, 8, kTexFormatDXT5, kTextureInitMipMap, 6, -1));
    LogCapture log;
    cube->RebuildMipMap();
    EXPECT_TRUE(log.Contains("Rebuilding mipmaps of compressed textures is not supported"));
}

TEST_F(CubemapTest, StoredRecordsWithoutSixSquareFacesLeaveNoData)
{
    // A 2D texture's record read as a cube map holds one face; a cube's
    // record with its sizes changed to 16 x 4 keeps every count right.
    Texture2D* flat = Make<Texture2D>();
    flat->SetName("c");
    ASSERT_TRUE(flat->InitTexture(8, 8, kTexFormatRGBA32, 0, 1, 1));
    std::vector<uint8_t> oneFace = WriteObjectBytes(*flat);
    // The four zero bytes are the element count of an empty array, which a cube reads after the
    // base fields.
    oneFace.insert(oneFace.end(), 4, 0); // no source textures
    Cubemap* cube = Make<Cubemap>();
    cube->SetName("c");
    ASSERT_TRUE(cube->InitTexture(8, 8, kTexFormatRGBA32, 0));
    std::vector<uint8_t> oblong = WriteObjectBytes(*cube);
    const int32_t sizes[2] = {16, 4};
    // Offset 8 is 4 bytes of name length, 1 of name and 3 of padding. 16 x 4 and 8 x 8 both hold
    // 64 pixels, so the shape is the one thing wrong.
    memcpy(&oblong[8], sizes, sizeof(sizes)); // after the name "c" and its padding
    for (const std::vector<uint8_t>* bytes : {&oneFace, &oblong})
    {
        Cubemap* read = Make<Cubemap>();
        LogCapture log;
        ReadObjectBytesMayEnd(*bytes, *read);
        EXPECT_EQ(read->GetSharedTextureData(), nullptr);
        EXPECT_TRUE(log.Contains("has invalid stored data: a cube map holds six square faces"));
        Device().ClearCalls();
        read->UploadTexture(true);
        EXPECT_TRUE(Device().GetCubeUploads().empty()) << "nothing read past a face";
    }
    // The control: the same cube's record without changes is accepted, so the refusal of the
    // oblong one comes from its sizes.
    Cubemap* good = Make<Cubemap>();
    ReadObjectBytes(WriteObjectBytes(*cube), *good);
    EXPECT_EQ(good->GetImageCount(), 6);
}

// The one device upload of six faces that a cube map's own upload and the
// streamed one share: crunched faces reach the device decompressed, plain
// ones as they are, and a corrupt container uploads nothing.
TEST_F(CubemapTest, CubeDataUploadsPlainFacesAsTheyAreAndCrunchedOnesDecompressed)
{
    // Four blocks of 16 bytes, 64 in all, which is level 0 alone.
    const uint32_t faceBytes = crunch::LevelSize(crunch::kBlockDXT5, 8, 8);
    std::vector<std::vector<uint8_t>> faces;
    std::vector<uint8_t> plain;
    for (int f = 0; f < 6; ++f)
    {
        faces.emplace_back(faceBytes);
        // Face f starts with the byte 31f, so swapped faces would already differ in their first
        // byte.
        for (uint32_t i = 0; i < faceBytes; ++i)
            faces.back()[i] = uint8_t(i * 7 + f * 31);
        plain.insert(plain.end(), faces.back().begin(), faces.back().end());
    }
    const std::vector<uint8_t> crunched = crunch::PackContainer(crunch::kBlockDXT5, 8, 8, 1, 6, faces);
    ASSERT_FALSE(crunched.empty());
    std::vector<uint8_t> corrupt = crunched;
    corrupt[0] = 'H';
    // The flags column is what the device should get when 3 is passed: crunched data loses flag 1
    // and arrives with 2. The corrupt case makes no device call, so its 0 is not compared.
    struct Case
    {
        const char* what;
        const std::vector<uint8_t>* data;
        TextureFormat format;
        bool uploads;
        uint32_t flags;
    } cases[] = {
        {"plain", &plain, kTexFormatDXT5, true, 3},
        {"crunched", &crunched, kTexFormatDXT5Crunched, true, 2},
        {"corrupt", &corrupt, kTexFormatDXT5Crunched, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Device().ClearCalls();
        LogCapture log;
        const bool uploaded = UploadCubemapData(Device(), TextureID(77), c.data->data(), uint32_t(c.data->size()),
                                                faceBytes, 8, 8, 1, c.format, 3, 0, 0);
        EXPECT_EQ(uploaded, c.uploads);
        EXPECT_EQ(log.Contains("Decrunching failed."), !c.uploads);
        ASSERT_EQ(Device().GetCubeUploads().size(), c.uploads ? 1u : 0u);
        if (!c.uploads)
            continue;
        const RecordedCubeUpload& upload = Device().GetCubeUploads()[0];
        EXPECT_EQ(upload.format, kTexFormatDXT5);
        EXPECT_EQ(upload.flags, c.flags);
        // Decompressed faces come with their whole chain; level 0 first.
        ASSERT_EQ(upload.bytes.size(), 6 * upload.faceDataSize);
        // For crunched input faceDataSize spans the whole chain while the source holds level 0
        // only, so just the first faceBytes of each face are compared.
        for (int f = 0; f < 6; ++f)
            EXPECT_EQ(std::vector<uint8_t>(upload.bytes.begin() + f * upload.faceDataSize,
                                           upload.bytes.begin() + f * upload.faceDataSize + faceBytes),
                      faces[f])
                << f;
    }
}

TEST_F(CubemapTest, StoredDimensionIsThatOfA2DTextureOrACube)
{
    Cubemap* cube = Make<Cubemap>();
    cube->SetName("c");
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32, 0));
    const std::vector<uint8_t> written = WriteObjectBytes(*cube);
    // After the name "c" and its padding, five sizes, two flags and padding,
    // and the image count.
    const size_t dimensionOffset = 36;
    int32_t stored;
    // The offset adds up as 8 bytes of name, 20 of sizes, 4 of flags with padding and 4 of image
    // count, 36 in all.
    memcpy(&stored, &written[dimensionOffset], 4);
    ASSERT_EQ(stored, 2) << "creation leaves the 2D dimension";
    for (int32_t dimension : {2, 4, 1, 3, 0x7FFFFFF0})
    {
        SCOPED_TRACE(dimension);
        std::vector<uint8_t> bytes = written;
        memcpy(&bytes[dimensionOffset], &dimension, 4);
        Cubemap* read = Make<Cubemap>();
        LogCapture log;
        ReadObjectBytes(bytes, *read);
        // 1 and 2 pass the base class's test and 4 the cube's own; 3 and the huge value are
        // refused, and the cube then holds no images.
        const bool kept = dimension != 3 && dimension != 0x7FFFFFF0;
        EXPECT_EQ(read->GetImageCount(), kept ? 6 : 0);
        EXPECT_EQ(log.Contains("has invalid stored data: unknown texture dimension"), !kept);
        // Holds for refused records too, as the override does not read the stored value.
        EXPECT_EQ(read->GetDimension(), kTexDimCube);
    }
}
