/*
 * Runs the texture functions against a live legacy GL context and checks the result by reading
 * pixels, parameters and errors back from GL. The fixture starts the context and the id map, and
 * swaps GLEW's two compressed upload pointers for recorders that log each call and pass it on.
 * Refused input is listed in tables of cases, each of which must return false and log something.
 * Tests use the texture ids 7 and 8, which the teardown deletes, and skip themselves where no
 * context can be made.
 */
#include <GL/glew.h>

#include "Runtime/GfxDevice/OpenGL/Legacy/LegacyContextGLForTests.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/CapsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/EntryPointsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/TexturesGL.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Support/LogCapture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace textures_gl_tests
{
// RGBA32 bytes that differ per face, level and pixel.
uint8_t PixelByte(int face, int level, int pixel, int channel)
{
    // Face 1, level 2, pixel 3, channel 1 gives 40 + 26 + 9 + 1 = 76. The largest value the cube
    // test needs, face 5, level 0, pixel 15, channel 3, is 248 and still fits a byte.
    return uint8_t(face * 40 + level * 13 + pixel * 3 + channel);
}

// Holds the log of compressed uploads together with the real entry points the recorders forward
// to.
struct CompressedCalls
{
    std::vector<std::string> calls;
    // Null as long as no SetUp has installed the recorders, which TearDown uses to know whether
    // there is anything to undo.
    PFNGLCOMPRESSEDTEXIMAGE2DPROC image = nullptr;
    PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC subImage = nullptr;
};
// Global because GL entry points carry no user pointer through which a recorder could find its
// log.
CompressedCalls gCompressed;

void GLAPIENTRY RecordImage(GLenum target, GLint level, GLenum internal, GLsizei w, GLsizei h, GLint border,
                            GLsizei size, const void* data)
{
    // Level and width identify a call in the log: "image 5 2" is level 5 specified at width 2.
    gCompressed.calls.push_back("image " + std::to_string(level) + " " + std::to_string(w));
    // The real call still happens, so the texture is filled and GL can report errors as usual.
    gCompressed.image(target, level, internal, w, h, border, size, data);
}
void GLAPIENTRY RecordSubImage(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
                               GLsizei size, const void* data)
{
    // The "sub" prefix tells a contents-only update from a level whose storage is specified.
    gCompressed.calls.push_back("sub " + std::to_string(level) + " " + std::to_string(w));
    gCompressed.subImage(target, level, x, y, w, h, format, size, data);
}

class TexturesGLTest : public ContextGLTest
{
protected:
    void SetUp() override
    {
        ContextGLTest::SetUp();
        // Without a context the recorders are not installed, and the test body skips itself.
        if (!WGLIsAvailableForTests())
            return;
        // A failure while starting the context ends SetUp here, before the id map is made or any
        // pointer is replaced.
        ASSERT_NO_FATAL_FAILURE(StartLegacyContextGL(GetGraphicsCaps()));
        CreateTextureIdMap();
        gCompressed = CompressedCalls();
        // The real pointers must be saved before they are replaced, or the recorders would end up
        // calling themselves without end.
        gCompressed.image = __glewCompressedTexImage2D;
        gCompressed.subImage = __glewCompressedTexSubImage2D;
        // GLEW calls GL through these global variables, so the uploads in TexturesGL.cpp reach the
        // recorders too.
        __glewCompressedTexImage2D = &RecordImage;
        __glewCompressedTexSubImage2D = &RecordSubImage;
    }
    void TearDown() override
    {
        if (gCompressed.image != nullptr)
        {
            __glewCompressedTexImage2D = gCompressed.image;
            __glewCompressedTexSubImage2D = gCompressed.subImage;
            // Records go first, while both the map that finds them and the context that owns their
            // GL names still exist. A test that never made one of the ids loses nothing, as
            // deleting an unknown id does nothing.
            DeleteTextureRecordGL(TextureID(7));
            DeleteTextureRecordGL(TextureID(8));
            DestroyTextureIdMap();
        }
        ContextGLTest::TearDown();
    }
};

TEST_F(TexturesGLTest, ReuploadedDXT5RespecifiesOnlyLevelsBelowOneBlock)
{
    SKIP_WITHOUT_GL();
    if (!GetGraphicsCaps().hasDXTCompression)
        GTEST_SKIP() << "the driver takes no DXT textures";
    // DXT5 takes 16 bytes a block, and levels below 4 x 4 still take a whole one: 4096 + 1024 +
    // 256 + 64 + 16 + 16 + 16 = 5488 bytes.
    const int64_t bytes = CalculateMipChainSize(64, 64, kTexFormatDXT5, 7);
    std::vector<uint8_t> data(size_t(bytes), 0x11);
    TextureRecordGL& record = GetOrCreateTextureRecordGL(TextureID(7), 2);
    // The upload flags are 0, so the storage is specified only because the name has never been
    // bound.
    ASSERT_TRUE(UploadTexture2DGL(record, data.data(), data.size(), 64, 64, kTexFormatDXT5, 7, 0, 0, 0));
    // A new texture has all its storage specified.
    EXPECT_EQ(gCompressed.calls.size(), 7u);
    EXPECT_EQ(gCompressed.calls.front(), "image 0 64");
    gCompressed.calls.clear();
    // Same size and format as what is stored, so only the contents are replaced until a level
    // drops below one block.
    ASSERT_TRUE(UploadTexture2DGL(record, data.data(), data.size(), 64, 64, kTexFormatDXT5, 7, 0, 0, 0));
    const std::vector<std::string> expected = {"sub 0 64", "sub 1 32",  "sub 2 16", "sub 3 8",
                                               "sub 4 4",  "image 5 2", "image 6 1"};
    EXPECT_EQ(gCompressed.calls, expected);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // In colour space 2 the same data is decoded and goes up as sRGB RGBA.
    gCompressed.calls.clear();
    // The stored format is now DXT5 while the plan asks for sRGB RGBA, so the storage is specified
    // anew despite flags of 0.
    ASSERT_TRUE(UploadTexture2DGL(record, data.data(), data.size(), 64, 64, kTexFormatDXT5, 7, 0, 0, 2));
    // Decoded levels go through glTexImage2D, which is not recorded.
    EXPECT_TRUE(gCompressed.calls.empty());
    GLint internal = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    EXPECT_EQ(internal, GL_SRGB8_ALPHA8);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TexturesGLTest, DataShorterThanItsMipsIsRefused)
{
    SKIP_WITHOUT_GL();
    TextureRecordGL& record = GetOrCreateTextureRecordGL(TextureID(7), 2);
    const int64_t full = CalculateMipChainSize(16, 16, kTexFormatRGBA32, 5);
    std::vector<uint8_t> data(size_t(full), 0x7F);
    // The first case fits exactly and the second lacks one byte. The 1 << 20 square would need 2
    // to the power of 42 bytes, which would wrap to 0 in 32 bits and seem to fit.
    const struct
    {
        size_t size;
        int width, height, mips, format;
        bool accepted;
    } cases[] = {
        {size_t(full), 16, 16, 5, kTexFormatRGBA32, true},
        {size_t(full) - 1, 16, 16, 5, kTexFormatRGBA32, false},
        {size_t(full), 16, 16, 9, kTexFormatRGBA32, false},
        {size_t(full), 0, 16, 1, kTexFormatRGBA32, false},
        {size_t(full), 16, 16, 0, kTexFormatRGBA32, false},
        {size_t(full), 1 << 20, 1 << 20, 1, kTexFormatRGBA32, false},
        {size_t(full), 4, 4, 1, 61, false},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(UploadTexture2DGL(record, data.data(), c.size, c.width, c.height, c.format, c.mips, 0, 0, 0),
                  c.accepted)
            << c.size << " " << c.width << " " << c.mips << " " << c.format;
        // A refusal has to log and an accepted upload has to stay silent.
        EXPECT_EQ(log.Count() > 0, !c.accepted);
    }
    // The refusals happen before any bind or upload, so no GL error may be pending after them.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TexturesGLTest, SamplerSettings)
{
    SKIP_WITHOUT_GL();
    TextureRecordGL& record = GetOrCreateTextureRecordGL(TextureID(7), 2);
    // The lookup must give the very same object, not a copy, since callers hold on to the
    // reference.
    EXPECT_EQ(FindTextureRecordGL(TextureID(7)), &record);
    std::vector<uint8_t> data(4 * 4 * 4, 0);
    ASSERT_TRUE(UploadTexture2DGL(record, data.data(), data.size(), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0));
    // Filter 2 without mips has to fall back to plain linear, as a mipmap filter would leave the
    // texture incomplete.
    const struct
    {
        int filter, wrap;
        bool mips;
        GLint mag, min, wrapMode;
    } cases[] = {
        {0, 0, false, GL_NEAREST, GL_NEAREST, GL_REPEAT},
        {2, 1, false, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE},
        {1, 0, true, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_REPEAT},
        {2, 0, true, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_REPEAT},
        {0, 1, true, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_CLAMP_TO_EDGE},
    };
    for (const auto& c : cases)
    {
        SetTextureParamsGL(record, c.filter, c.wrap, 1, 0.0f, c.mips, 1);
        // The comparison value starts at -1 because GL_NONE is 0: a query that wrote nothing would
        // otherwise pass.
        GLint mag = 0, min = 0, wrap = 0, compare = -1;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &compare);
        EXPECT_EQ(mag, c.mag) << c.filter << " " << c.mips;
        EXPECT_EQ(min, c.min) << c.filter << " " << c.mips;
        EXPECT_EQ(wrap, c.wrapMode);
        EXPECT_EQ(compare, GL_NONE);
    }
    // Goes from mode 1, left by the loop, to mode 0, so the comparison must be switched on again.
    SetTextureParamsGL(record, 0, 0, 1, 0.0f, false, 0);
    GLint compare = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &compare);
    EXPECT_EQ(compare, GL_COMPARE_R_TO_TEXTURE);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
TEST_F(TexturesGLTest, CubeFacesGoUpFromTheirOwnOffsetsWithTheirMips)
{
    SKIP_WITHOUT_GL();
    const int size = 4, mips = 3;
    // Three RGBA32 levels of 4, 2 and 1 pixels a side take 64 + 16 + 4 = 84 bytes, so each face is
    // 96 bytes long.
    const size_t chain = size_t(CalculateMipChainSize(size, size, kTexFormatRGBA32, mips));
    // Faces lie further apart than their chains: the stride is the face size.
    const size_t faceBytes = chain + 12;
    // The filler stays in the 12 spare bytes of each face, so an upload that strode by the chain
    // instead of the face size would shift the later faces and fail.
    std::vector<uint8_t> data(6 * faceBytes, 0xCD);
    for (int face = 0; face < 6; ++face)
    {
        size_t offset = size_t(face) * faceBytes;
        for (int level = 0, s = size; level < mips; ++level, s = std::max(s / 2, 1))
            for (int pixel = 0; pixel < s * s; ++pixel)
                for (int channel = 0; channel < 4; ++channel)
                    data[offset++] = PixelByte(face, level, pixel, channel);
    }
    // Dimension 4 makes the record a cube map.
    TextureRecordGL& record = GetOrCreateTextureRecordGL(TextureID(8), 4);
    ASSERT_TRUE(UploadTextureCubeGL(record, data.data(), data.size(), faceBytes, size, kTexFormatRGBA32, mips, 0));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int face = 0; face < 6; ++face)
        for (int level = 0, s = size; level < mips; ++level, s = std::max(s / 2, 1))
        {
            std::vector<uint8_t> pixels(size_t(s * s * 4), 0);
            // Reads each face and level separately, so swapped faces or levels show up as wrong
            // bytes.
            glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            for (int pixel = 0; pixel < s * s; ++pixel)
                for (int channel = 0; channel < 4; ++channel)
                    ASSERT_EQ(pixels[size_t(pixel * 4 + channel)], PixelByte(face, level, pixel, channel))
                        << "face " << face << " level " << level << " pixel " << pixel;
        }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // Data that cannot hold six whole faces is refused before any call.
    const struct
    {
        // The first face is one byte short of its chain. In the second case 575 / 6 is 95, less
        // than a face of 96. A face size of size_t(-1) passes the chain check and is caught only
        // by the division by six.
        size_t dataSize, faceSize;
        int size, mips, format;
    } refused[] = {
        {data.size(), chain - 1, size, mips, kTexFormatRGBA32},
        {6 * faceBytes - 1, faceBytes, size, mips, kTexFormatRGBA32},
        {data.size(), faceBytes, size, 8, kTexFormatRGBA32},
        {data.size(), faceBytes, 0, mips, kTexFormatRGBA32},
        {data.size(), faceBytes, size, 0, kTexFormatRGBA32},
        {data.size(), size_t(-1), size, mips, kTexFormatRGBA32},
        {data.size(), faceBytes, size, 1, 61},
    };
    for (const auto& c : refused)
    {
        LogCapture log;
        EXPECT_FALSE(UploadTextureCubeGL(record, data.data(), c.dataSize, c.faceSize, c.size, c.format, c.mips, 0))
            << c.dataSize << " " << c.faceSize << " " << c.mips;
        EXPECT_GT(log.Count(), 0u);
    }
}

TEST_F(TexturesGLTest, DecodedLevelsNarrowerThanABlockKeepTheirRows)
{
    SKIP_WITHOUT_GL();
    // One DXT1 block per level: its first row the first colour (red), its
    // second row the second (blue). Colour space 2 decodes it on the CPU.
    const uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0x00, 0x55};
    std::vector<uint8_t> data;
    for (int level = 0; level < 3; ++level)
        data.insert(data.end(), block, block + 8);
    // Confirms that the 2 x 2 and 1 x 1 levels each still occupy a full 8-byte block, 24 bytes in
    // all.
    ASSERT_EQ(data.size(), size_t(CalculateMipChainSize(4, 4, kTexFormatDXT1, 3)));
    TextureRecordGL& record = GetOrCreateTextureRecordGL(TextureID(7), 2);
    ASSERT_TRUE(UploadTexture2DGL(record, data.data(), data.size(), 4, 4, kTexFormatDXT1, 3, 0, 0, 2));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const uint32_t red = 0xFF0000FFu, blue = 0x0000FFFFu;
    // Level 2 is left out: with a single row it cannot show a wrong row distance.
    for (int level = 0; level < 2; ++level)
    {
        const int s = 4 >> level;
        std::vector<uint8_t> pixels(size_t(s * s * 4), 0);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < s; ++column)
            {
                // At level 1 the decoded rows are 4 pixels apart but only 2 are used. With tight
                // rows GL would take the second row from the rest of the first and give red where
                // blue belongs.
                const uint8_t* p = &pixels[size_t((row * s + column) * 4)];
                // Packs red into the top byte, so the value reads as RRGGBBAA whatever the byte
                // order of the processor.
                const uint32_t rgba = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
                EXPECT_EQ(rgba, row == 0 ? red : blue) << "level " << level << " row " << row << " col " << column;
            }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TexturesGLTest, VolumesGoUpLevelAfterLevelOfSlices)
{
    SKIP_WITHOUT_GL();
    if (!GetGraphicsCaps().has3DTextures)
        GTEST_SKIP() << "no 3D textures";
    const int w = 4, h = 2, d = 4, mips = 2;
    std::vector<uint8_t> data;
    for (int level = 0; level < mips; ++level)
    {
        // Depth halves like the other sides: level 0 has 4 * 2 * 4 = 32 pixels and level 1 has 2 *
        // 1 * 2 = 4, together 144 bytes.
        const int pixels = std::max(w >> level, 1) * std::max(h >> level, 1) * std::max(d >> level, 1);
        for (int pixel = 0; pixel < pixels; ++pixel)
            for (int channel = 0; channel < 4; ++channel)
                data.push_back(PixelByte(0, level, pixel, channel));
    }
    // Dimension 3 makes this record a volume.
    TextureRecordGL& record = GetOrCreateTextureRecordGL(TextureID(8), 3);
    ASSERT_TRUE(UploadTexture3DGL(record, data.data(), data.size(), w, h, d, kTexFormatRGBA32, mips));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    size_t offset = 0;
    for (int level = 0; level < mips; ++level)
    {
        const size_t bytes = size_t(std::max(w >> level, 1) * std::max(h >> level, 1) * std::max(d >> level, 1) * 4);
        std::vector<uint8_t> pixels(bytes, 0);
        glGetTexImage(GL_TEXTURE_3D, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // Comparing from a running offset checks that each level was taken from directly behind
        // the one before.
        EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), data.begin() + std::ptrdiff_t(offset))) << level;
        offset += bytes;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // A third level would need 4 more bytes than the 144 given. With a depth of 1 << 30, 144
    // divided by the depth is 0, so the slice of 32 bytes is refused without the product ever
    // being formed.
    const struct
    {
        size_t size;
        int w, h, d, mips, format;
    } refused[] = {
        {data.size() - 1, w, h, d, mips, kTexFormatRGBA32}, {data.size(), w, h, d, 3, kTexFormatRGBA32},
        {data.size(), w, h, 1 << 30, 1, kTexFormatRGBA32},  {data.size(), w, h, 0, 1, kTexFormatRGBA32},
        {data.size(), 4, 4, 1, 1, kTexFormatDXT1},          {data.size(), 1, 1, 1, 1, 61},
    };
    for (const auto& c : refused)
    {
        LogCapture log;
        EXPECT_FALSE(UploadTexture3DGL(record, data.data(), c.size, c.w, c.h, c.d, c.format, c.mips))
            << c.size << " " << c.d << " " << c.mips << " " << c.format;
        EXPECT_GT(log.Count(), 0u);
    }
}

TEST_F(TexturesGLTest, SubRectanglesReplaceOnlyTheirPixels)
{
    SKIP_WITHOUT_GL();
    std::vector<uint8_t> zeros(8 * 8 * 4, 0);
    TextureRecordGL& record = GetOrCreateTextureRecordGL(TextureID(7), 2);
    ASSERT_TRUE(UploadTexture2DGL(record, zeros.data(), zeros.size(), 8, 8, kTexFormatRGBA32, 1, 0, 0, 0));
    // An off-centre rectangle with unequal sides, so that swapped x and y or swapped width and
    // height cannot pass.
    const int rx = 2, ry = 3, rw = 3, rh = 2;
    std::vector<uint8_t> patch;
    for (int pixel = 0; pixel < rw * rh; ++pixel)
        for (int channel = 0; channel < 4; ++channel)
            patch.push_back(PixelByte(1, 0, pixel, channel));
    ASSERT_TRUE(UploadTextureSubData2DGL(record, patch.data(), patch.size(), 0, rx, ry, rw, rh, kTexFormatRGBA32));
    // Filled with a value that is neither the background nor expected from the patch, so pixels
    // that were not read back would fail.
    std::vector<uint8_t> pixels(8 * 8 * 4, 0xEE);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            for (int channel = 0; channel < 4; ++channel)
            {
                const bool inside = x >= rx && x < rx + rw && y >= ry && y < ry + rh;
                // The patch is tight, 3 pixels a row: texel (4, 4) is pixel (4 - 3) * 3 + (4 - 2)
                // = 5, its last.
                const uint8_t expected = inside ? PixelByte(1, 0, (y - ry) * rw + (x - rx), channel) : 0;
                ASSERT_EQ(pixels[size_t((y * 8 + x) * 4 + channel)], expected) << x << "," << y;
            }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // x = 6 reaches 6 + 3 = 9 and y = 7 reaches 7 + 2 = 9, both past the side of 8. Level 1 was
    // never specified and so has no size.
    const struct
    {
        size_t size;
        int mip, x, y, w, h, format;
    } refused[] = {
        {patch.size() - 1, 0, rx, ry, rw, rh, kTexFormatRGBA32},
        {patch.size(), 0, 6, ry, rw, rh, kTexFormatRGBA32},
        {patch.size(), 0, rx, 7, rw, rh, kTexFormatRGBA32},
        {patch.size(), 0, -1, ry, rw, rh, kTexFormatRGBA32},
        {patch.size(), 1, 0, 0, 1, 1, kTexFormatRGBA32},
        {patch.size(), 99, 0, 0, 1, 1, kTexFormatRGBA32},
        {patch.size(), 0, 0, 0, 4, 4, kTexFormatDXT1},
        {patch.size(), 0, 0, 0, 0, 2, kTexFormatRGBA32},
        {patch.size(), 0, 0, 0, 1, 1, 61},
    };
    for (const auto& c : refused)
    {
        LogCapture log;
        EXPECT_FALSE(UploadTextureSubData2DGL(record, patch.data(), c.size, c.mip, c.x, c.y, c.w, c.h, c.format))
            << c.size << " " << c.mip << " " << c.x << "," << c.y << " " << c.format;
        EXPECT_GT(log.Count(), 0u);
    }
    // Level 99 must be refused before GL is asked about it, since that query would itself raise an
    // error.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
TEST_F(TexturesGLTest, SparseTilesGoUpAtMostATileAndAtMostTheirLevel)
{
    SKIP_WITHOUT_GL();
    // The tile geometry, on an ordinary texture standing for one whose
    // levels are all in the committed tail (no commitment calls).
    std::vector<uint8_t> zeros(size_t(CalculateMipChainSize(8, 8, kTexFormatRGBA32, 3)), 0);
    TextureRecordGL& record = GetOrCreateTextureRecordGL(TextureID(7), 2);
    ASSERT_TRUE(UploadTexture2DGL(record, zeros.data(), zeros.size(), 8, 8, kTexFormatRGBA32, 3, 0, 0, 0));
    // The number of sparse levels stays 0, so each level counts as tail and the upload makes no
    // commitment call.
    SparseTextureGL sparse;
    sparse.width = sparse.height = 8;
    sparse.tileWidth = sparse.tileHeight = 4;
    sparse.format = kTexFormatRGBA32;
    sparse.externalFormat = GL_RGBA;
    sparse.type = GL_UNSIGNED_BYTE;
    // Rows 24 bytes apart, of which the tile uses 16.
    const int pitch = 24;
    // The 8 bytes behind each row's 16 keep the filler, which would turn up in the texture if the
    // pitch were ignored.
    std::vector<uint8_t> tile(size_t(pitch * 4), 0xEE);
    for (int y = 0; y < 4; ++y)
        for (int i = 0; i < 16; ++i)
            tile[size_t(y * pitch + i)] = PixelByte(2, 0, y * 4 + i / 4, i % 4);
    // 24 * 3 + 16 = 88 bytes is the least that is accepted: the last row needs no padding behind
    // it.
    ASSERT_TRUE(UploadSparseTextureTileGL(record, sparse, 1, 1, 0, tile.data(), size_t(pitch * 3 + 16), pitch));
    std::vector<uint8_t> pixels(8 * 8 * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            for (int channel = 0; channel < 4; ++channel)
            {
                // Tile (1, 1) with a side of 4 starts at texel (4, 4) and fills the last quarter
                // of the level.
                const bool inside = x >= 4 && y >= 4;
                const uint8_t expected = inside ? PixelByte(2, 0, (y - 4) * 4 + (x - 4), channel) : 0;
                ASSERT_EQ(pixels[size_t((y * 8 + x) * 4 + channel)], expected) << x << "," << y;
            }
    // Level 2 is 2 x 2: only that much of the tile goes up, and only that
    // much data is needed.
    const uint8_t small[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Both sides are cut from 4 to 2, and a pitch of 0 means tight rows of 8 bytes, so 16 bytes
    // are enough.
    ASSERT_TRUE(UploadSparseTextureTileGL(record, sparse, 0, 0, 2, small, sizeof(small), 0));
    uint8_t level2[16] = {};
    glGetTexImage(GL_TEXTURE_2D, 2, GL_RGBA, GL_UNSIGNED_BYTE, level2);
    EXPECT_EQ(std::vector<uint8_t>(level2, level2 + 16), std::vector<uint8_t>(small, small + 16));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // Tile 2 starts at 8, past an 8 wide level, and tile row 1 starts at 4, past level 1. A full
    // tile needs 64 bytes, so 63 fail. A pitch of 10 is not whole pixels, and 8 is less than a row
    // of 16. Mip 40 also checks that an oversized shift is avoided.
    const struct
    {
        int x, y, mip;
        size_t size;
        int pitch;
    } refused[] = {
        {2, 0, 0, tile.size(), pitch}, {0, 1, 1, tile.size(), pitch}, {-1, 0, 0, tile.size(), pitch}, {0, 0, 0, 63, 0},
        {0, 0, 0, tile.size(), 10},    {0, 0, 0, tile.size(), 8},     {0, 0, 40, tile.size(), 0},
    };
    for (const auto& c : refused)
    {
        LogCapture log;
        EXPECT_FALSE(UploadSparseTextureTileGL(record, sparse, c.x, c.y, c.mip, tile.data(), c.size, c.pitch))
            << c.x << "," << c.y << " mip " << c.mip << " " << c.size << " " << c.pitch;
        EXPECT_GT(log.Count(), 0u);
    }
}

TEST_F(TexturesGLTest, SparseTexturesRefuseAlpha8SizesOffTheTileAndDriversWithoutThem)
{
    SKIP_WITHOUT_GL();
    TextureRecordGL& record = GetOrCreateTextureRecordGL(TextureID(8), 2);
    SparseTextureGL sparse;
    // Starts true, so the first check shows that the function itself clears it.
    bool made = true;
    {
        LogCapture log;
        const TextureTileSize tile = CreateSparseTextureGL(record, 256, 256, kTexFormatAlpha8, 1, 0, sparse, made);
        EXPECT_TRUE(log.Contains("Sparse textures on OpenGL can't use Alpha8 format"));
        EXPECT_EQ(tile.width, 1);
        EXPECT_FALSE(made);
    }
    const GLboolean had = __GLEW_ARB_sparse_texture;
    // GLEW's extension macro reads this variable, so clearing it plays a driver without sparse
    // textures on any machine.
    __GLEW_ARB_sparse_texture = GL_FALSE;
    {
        LogCapture log;
        CreateSparseTextureGL(record, 256, 256, kTexFormatRGBA32, 1, 0, sparse, made);
        EXPECT_TRUE(log.Contains("sparse textures are not supported by this driver"));
        EXPECT_FALSE(made);
        // The name was never bound, which shows that the refusal came before any work on the
        // texture.
        EXPECT_FALSE(glIsTexture(record.name));
    }
    // Put back at once, since the variable is global and both the rest of this test and later
    // tests read it.
    __GLEW_ARB_sparse_texture = had;
    if (!had)
        GTEST_SKIP() << "the driver has no sparse textures";
    // A size off the tile grid names both.
    GLint tileWidth = 0, tileHeight = 0;
    glGetInternalformativ(GL_TEXTURE_2D, GL_RGBA8, GL_VIRTUAL_PAGE_SIZE_X_ARB, 1, &tileWidth);
    glGetInternalformativ(GL_TEXTURE_2D, GL_RGBA8, GL_VIRTUAL_PAGE_SIZE_Y_ARB, 1, &tileHeight);
    if (tileWidth <= 0 || tileHeight <= 0)
    {
        // The extension named, but no pages for the format.
        LogCapture log;
        CreateSparseTextureGL(record, 256, 256, kTexFormatRGBA32, 1, 0, sparse, made);
        EXPECT_TRUE(log.Contains("sparse textures of this format are not supported by this driver"));
        EXPECT_FALSE(made);
        GTEST_SKIP() << "the driver gives no tile size for RGBA8";
    }
    {
        LogCapture log;
        const TextureTileSize tile = CreateSparseTextureGL(record, 1000, 1000, kTexFormatRGBA32, 1, 0, sparse, made);
        // Although refused, the call returns the driver's real tile size. 1000 is 8 * 125, so no
        // power of two above 8 divides it.
        EXPECT_EQ(tile.width, tileWidth);
        EXPECT_FALSE(made);
        EXPECT_TRUE(log.Contains("Tile size for this format is " + std::to_string(tileWidth) + "x" +
                                 std::to_string(tileHeight) + "; trying to create texture of size 1000x1000"));
    }
    // Two by two tiles: one committed and filled reads back.
    const TextureTileSize tile =
        CreateSparseTextureGL(record, 2 * tileWidth, 2 * tileHeight, kTexFormatRGBA32, 1, 0, sparse, made);
    ASSERT_TRUE(made);
    std::vector<uint8_t> data(size_t(tile.width * tile.height * 4), 0x42);
    // Tile (1, 0) covers the right half of the upper tile row; the other three tiles stay
    // uncommitted.
    ASSERT_TRUE(UploadSparseTextureTileGL(record, sparse, 1, 0, 0, data.data(), data.size(), 0));
    // Room for the whole level, which is four tiles.
    std::vector<uint8_t> pixels(data.size() * 4, 0);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // The first row's texel at x = tile.width is where the filled tile begins; at 4 bytes a texel
    // and a tile width of 128 that is byte 512.
    EXPECT_EQ(pixels[size_t(tile.width * 4)], 0x42);
    // No data means the tile is released again, which needs neither a size nor a pitch.
    EXPECT_TRUE(UploadSparseTextureTileGL(record, sparse, 1, 0, 0, nullptr, 0, 0));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
} // namespace textures_gl_tests
