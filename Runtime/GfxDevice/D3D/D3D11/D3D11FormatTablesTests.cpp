/*
 * Checks the Direct3D 11 format lookups and the conversion of pixels to RGBA8 against expected
 * values written out by hand. The upload and depth lookups depend on the graphics caps, so their
 * tests set the feature level before the call, while the render texture tables are asked without
 * touching the caps. Lookup tests walk an array of cases under SCOPED_TRACE, which makes a failure
 * name the row it came from. Conversion tests pass small byte buffers, some filled with a marker
 * value beforehand to show which bytes were written. Console output is part of the contract for
 * upload formats and is captured along with the result.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11FormatTables.h"

#include "Runtime/GfxDevice/GraphicsCapsForTests.h"
#include "Tests/Support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace d3d11_format_tables_tests
{
using namespace d3d11;

// Formats 1, 9 and 14 appear at more than one level because those rows pin where a fallback ends:
// format 1 is widened to R8G8B8A8 at level 2 and becomes A8 at level 3, format 9 changes to R16
// between levels 0 and 1, and format 14 stays the same at 0 and 5.
TEST(D3D11FormatTablesTest, UploadFormatsFollowTheDeviceLevel)
{
    ScopedGraphicsCaps caps;
    const struct
    {
        int format;
        int level;
        DXGI_FORMAT linear;
        // UNKNOWN in this column marks the float formats, which have no sRGB variant in DXGI.
        // Formats 1, 9, 14 and 21 repeat their linear format here instead, so a caller asking for
        // sRGB still gets a usable format for them.
        DXGI_FORMAT srgb;
    } cases[] = {
        {1, 2, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM},
        {1, 3, DXGI_FORMAT_A8_UNORM, DXGI_FORMAT_A8_UNORM},
        {9, 0, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM},
        {9, 1, DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_R16_UNORM},
        {9, 5, DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_R16_UNORM},
        {14, 0, DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM},
        {14, 5, DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM},
        {2, 0, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
        {7, 5, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
        {13, 5, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
        {6, 5, DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_UNKNOWN},
        {10, 0, DXGI_FORMAT_BC1_UNORM, DXGI_FORMAT_BC1_UNORM_SRGB},
        {11, 3, DXGI_FORMAT_BC2_UNORM, DXGI_FORMAT_BC2_UNORM_SRGB},
        {12, 5, DXGI_FORMAT_BC3_UNORM, DXGI_FORMAT_BC3_UNORM_SRGB},
        {15, 5, DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_UNKNOWN},
        {16, 5, DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_UNKNOWN},
        {17, 5, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_UNKNOWN},
        {18, 5, DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_UNKNOWN},
        {19, 5, DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_UNKNOWN},
        {20, 5, DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_UNKNOWN},
        {21, 0, DXGI_FORMAT_G8R8_G8B8_UNORM, DXGI_FORMAT_G8R8_G8B8_UNORM},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " level " << c.level);
        // The level has to be in the caps before the lookup runs, since neighbouring rows ask for
        // the same format and differ in the level alone.
        caps->d3d11FeatureLevel = c.level;
        std::string out;
        D3D11UploadFormat entry{};
        // CaptureStdout returns the printed text, so the lookup's own result leaves the lambda
        // through the captured reference.
        out = CaptureStdout([&] { entry = GetUploadFormat(c.format); });
        EXPECT_EQ(entry.textureFormat, uint32_t(c.format));
        EXPECT_EQ(entry.linearFormat, c.linear);
        EXPECT_EQ(entry.srgbFormat, c.srgb);
        // A format in the table must print nothing; the invalid-argument message belongs to the
        // next test's inputs.
        EXPECT_EQ(out, "");
    }
}

TEST(D3D11FormatTablesTest, FormatsOutsideTheUploadTableAnswerUnknownWithAMessage)
{
    ScopedGraphicsCaps caps;
    caps->d3d11FeatureLevel = 5;
    // The table answers formats 1 to 21, so 0 and 22 are its nearest outside neighbours. The
    // negative and very large values would read far out of bounds if the index were used before a
    // range check.
    for (int format : {0, 22, -1, 34, 1000, 0x7fffffff})
    {
        SCOPED_TRACE(format);
        D3D11UploadFormat entry{};
        const std::string out = CaptureStdout([&] { entry = GetUploadFormat(format); });
        EXPECT_EQ(entry.linearFormat, DXGI_FORMAT_UNKNOWN);
        EXPECT_EQ(entry.srgbFormat, DXGI_FORMAT_UNKNOWN);
        EXPECT_EQ(out, "Invalid argument passed to GetUploadFormat. Returning unknown\n");
    }
}

// The sRGB form differs from the linear one for formats 0 and 20 alone; the other supported rows
// repeat the linear format. Formats 4 to 7, 9 and 21, and the out-of-range 22 and -1, must answer
// -1 in all four lookups rather than DXGI_FORMAT_UNKNOWN, which is 0.
TEST(D3D11FormatTablesTest, RenderTextureTablesGiveLinearSrgbTypelessAndViewForms)
{
    const struct
    {
        int format;
        int linear;
        int srgb;
        int typeless;
        // Format a shader view would use. For the depth rows it differs from the linear one,
        // because Direct3D 11 does not let a D24 or D16 format be read in a shader: format 1 gives
        // R24_UNORM_X8_TYPELESS and format 3 gives R16_UNORM over the same typeless storage.
        int view;
    } cases[] = {
        {0, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, DXGI_FORMAT_R8G8B8A8_TYPELESS,
         DXGI_FORMAT_R8G8B8A8_UNORM},
        {1, DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_R24G8_TYPELESS,
         DXGI_FORMAT_R24_UNORM_X8_TYPELESS},
        {2, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R16G16B16A16_TYPELESS,
         DXGI_FORMAT_R16G16B16A16_FLOAT},
        {3, DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_R16_UNORM},
        {4, -1, -1, -1, -1},
        {5, -1, -1, -1, -1},
        {6, -1, -1, -1, -1},
        {7, -1, -1, -1, -1},
        {8, DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_FORMAT_R10G10B10A2_TYPELESS,
         DXGI_FORMAT_R10G10B10A2_UNORM},
        {9, -1, -1, -1, -1},
        {10, DXGI_FORMAT_R16G16B16A16_UNORM, DXGI_FORMAT_R16G16B16A16_UNORM, DXGI_FORMAT_R16G16B16A16_TYPELESS,
         DXGI_FORMAT_R16G16B16A16_UNORM},
        {11, DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R32G32B32A32_TYPELESS,
         DXGI_FORMAT_R32G32B32A32_FLOAT},
        {12, DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32_TYPELESS, DXGI_FORMAT_R32G32_FLOAT},
        {13, DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R16G16_TYPELESS, DXGI_FORMAT_R16G16_FLOAT},
        {14, DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_R32_FLOAT},
        {15, DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_R16_FLOAT},
        {16, DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_R8_TYPELESS, DXGI_FORMAT_R8_UNORM},
        {17, DXGI_FORMAT_R32G32B32A32_SINT, DXGI_FORMAT_R32G32B32A32_SINT, DXGI_FORMAT_R32G32B32A32_TYPELESS,
         DXGI_FORMAT_R32G32B32A32_SINT},
        {18, DXGI_FORMAT_R32G32_SINT, DXGI_FORMAT_R32G32_SINT, DXGI_FORMAT_R32G32_TYPELESS, DXGI_FORMAT_R32G32_SINT},
        {19, DXGI_FORMAT_R32_SINT, DXGI_FORMAT_R32_SINT, DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_R32_SINT},
        {20, DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, DXGI_FORMAT_B8G8R8A8_TYPELESS,
         DXGI_FORMAT_B8G8R8A8_UNORM},
        {21, -1, -1, -1, -1},
        {22, -1, -1, -1, -1},
        {-1, -1, -1, -1, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(GetRenderTextureDXGIFormat(c.format, false), c.linear);
        EXPECT_EQ(GetRenderTextureDXGIFormat(c.format, true), c.srgb);
        EXPECT_EQ(GetRenderTextureTypelessDXGIFormat(c.format), c.typeless);
        EXPECT_EQ(GetRenderTextureViewDXGIFormat(c.format, false), c.view);
    }
    // The loop asks for views with sRGB off, so the sRGB views of the two formats that have one
    // are checked here.
    EXPECT_EQ(GetRenderTextureViewDXGIFormat(0, true), DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    EXPECT_EQ(GetRenderTextureViewDXGIFormat(20, true), DXGI_FORMAT_B8G8R8A8_UNORM_SRGB);
}

// Without the sampling cap, level 3 is the first that answers typeless formats, and the two rows
// for level 2 show that the cap alone is enough to switch. A typeless texture can carry both a
// depth view and a shader view, which a D16 or D24 texture cannot.
TEST(D3D11FormatTablesTest, DepthFormatsAreTypelessFromLevel10OrWithLevel9Sampling)
{
    ScopedGraphicsCaps caps;
    const struct
    {
        int level;
        bool level9Sampling;
        int depth16;
        int depth24;
    } cases[] = {
        {0, false, DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_D24_UNORM_S8_UINT},
        {2, false, DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_D24_UNORM_S8_UINT},
        {2, true, DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_R24G8_TYPELESS},
        {3, false, DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_R24G8_TYPELESS},
        {5, false, DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_R24G8_TYPELESS},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " sampling " << c.level9Sampling);
        caps->d3d11FeatureLevel = c.level;
        caps->level9DepthSampling = c.level9Sampling;
        // Selector 1 is the 16-bit depth format and 2 the 24-bit one. The values on either side of
        // them, 0 and 3, and a negative one answer 0, which equals DXGI_FORMAT_UNKNOWN.
        EXPECT_EQ(GetDepthTextureDXGIFormat(0), 0);
        EXPECT_EQ(GetDepthTextureDXGIFormat(1), c.depth16);
        EXPECT_EQ(GetDepthTextureDXGIFormat(2), c.depth24);
        EXPECT_EQ(GetDepthTextureDXGIFormat(3), 0);
        EXPECT_EQ(GetDepthTextureDXGIFormat(-1), 0);
    }

    // These calls run with the caps the last row left behind, level 5 without level 9 sampling.
    // The result carries the typeless texture format and the level 9 one side by side, whatever
    // the current level is.
    const D3D11DepthSurfaceFormats d16 = GetDepthSurfaceDXGIFormats(1, false);
    EXPECT_EQ(d16.textureFormat, DXGI_FORMAT_R16_TYPELESS);
    EXPECT_EQ(d16.textureFormatLevel9, DXGI_FORMAT_D16_UNORM);
    EXPECT_EQ(d16.depthStencilViewFormat, DXGI_FORMAT_D16_UNORM);
    EXPECT_EQ(d16.shaderViewFormat, DXGI_FORMAT_R16_UNORM);
    const D3D11DepthSurfaceFormats d24 = GetDepthSurfaceDXGIFormats(2, false);
    EXPECT_EQ(d24.textureFormat, DXGI_FORMAT_R24G8_TYPELESS);
    EXPECT_EQ(d24.textureFormatLevel9, DXGI_FORMAT_D24_UNORM_S8_UINT);
    EXPECT_EQ(d24.depthStencilViewFormat, DXGI_FORMAT_D24_UNORM_S8_UINT);
    EXPECT_EQ(d24.shaderViewFormat, DXGI_FORMAT_R24_UNORM_X8_TYPELESS);
    // Creation flag 0x8 makes any depth surface 16-bit, on every level.
    const D3D11DepthSurfaceFormats flagged = GetDepthSurfaceDXGIFormats(2, true);
    EXPECT_EQ(flagged.textureFormat, DXGI_FORMAT_R16_TYPELESS);
    // With the flag the level 9 texture format is typeless as well, unlike d16 above, where it is
    // D16_UNORM.
    EXPECT_EQ(flagged.textureFormatLevel9, DXGI_FORMAT_R16_TYPELESS);
    EXPECT_EQ(flagged.depthStencilViewFormat, DXGI_FORMAT_D16_UNORM);
    EXPECT_EQ(flagged.shaderViewFormat, DXGI_FORMAT_R16_UNORM);
    EXPECT_EQ(GetDepthSurfaceDXGIFormats(0, false).textureFormat, DXGI_FORMAT_UNKNOWN);
}

TEST(D3D11FormatTablesTest, SixteenBitPixelsSpreadTheirHighByteOverRgb)
{
    // 3 x 2 pixels of format 9, little-endian, into rows 16 bytes apart
    // (padding must stay untouched).
    const uint16_t values[6] = {0xABCD, 0x0012, 0xFF00, 0x7F80, 0x0100, 0xFFFF};
    uint8_t source[12];
    // The bytes are split by hand, low byte first, so the input is little-endian on any host:
    // 0xABCD becomes 0xCD, 0xAB.
    for (int i = 0; i < 6; ++i)
    {
        source[i * 2] = uint8_t(values[i] & 0xFF);
        source[i * 2 + 1] = uint8_t(values[i] >> 8);
    }
    // Two rows of 16 bytes. Three RGBA8 pixels fill 12 bytes of a row, and the remaining 4 keep
    // the 0xEE marker unless the conversion writes past the row's pixels.
    std::vector<uint8_t> destination(32, 0xEE);
    ASSERT_TRUE(ConvertPixelsToRGBA8D3D11(source, destination.data(), 3, 2, 16, 9));
    for (int y = 0; y < 2; ++y)
    {
        for (int x = 0; x < 3; ++x)
        {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            // The high byte is taken as it is, without rescaling: 0xFF00 gives 0xFF, where scaling
            // 65535 down to 255 would give 0xFE, and 0x0012 gives 0.
            const uint8_t high = uint8_t(values[y * 3 + x] >> 8);
            const uint8_t* pixel = &destination[size_t(y) * 16 + size_t(x) * 4];
            EXPECT_EQ(pixel[0], high);
            EXPECT_EQ(pixel[1], high);
            EXPECT_EQ(pixel[2], high);
            EXPECT_EQ(pixel[3], 0xFF);
        }
        for (int pad = 12; pad < 16; ++pad)
            EXPECT_EQ(destination[size_t(y) * 16 + size_t(pad)], 0xEE);
    }
    // A literal check of the first pixel, independent of the shift used to compute the expected
    // values above.
    EXPECT_EQ(destination[0], 0xAB);
}

TEST(D3D11FormatTablesTest, OtherFormatsConvertAsAnImageCopyIntoRgba)
{
    // Alpha8 keeps its alpha; ARGB32 bytes A R G B -> R G B A; RGB24 ->
    // alpha 255.
    const uint8_t alpha[2] = {0x10, 0xC0};
    uint8_t out[8] = {};
    ASSERT_TRUE(ConvertPixelsToRGBA8D3D11(alpha, out, 2, 1, 8, 1));
    // Just the alpha bytes, at offsets 3 and 7, are pinned for this format; the colour bytes are
    // left open.
    EXPECT_EQ(out[3], 0x10);
    EXPECT_EQ(out[7], 0xC0);

    const uint8_t argb[4] = {0x40, 0x11, 0x22, 0x33};
    ASSERT_TRUE(ConvertPixelsToRGBA8D3D11(argb, out, 1, 1, 4, 5));
    const uint8_t argbExpected[4] = {0x11, 0x22, 0x33, 0x40};
    EXPECT_EQ(std::memcmp(out, argbExpected, 4), 0);

    const uint8_t rgb[3] = {0x01, 0x02, 0x03};
    // The buffer still holds alpha 0x40 from the ARGB case, so 0xFF at offset 3 shows that the
    // conversion writes alpha itself for a source without one.
    ASSERT_TRUE(ConvertPixelsToRGBA8D3D11(rgb, out, 1, 1, 4, 3));
    const uint8_t rgbExpected[4] = {0x01, 0x02, 0x03, 0xFF};
    EXPECT_EQ(std::memcmp(out, rgbExpected, 4), 0);
}

// Each row spoils one thing: a null pointer, an empty or negative size, a row of 7 bytes for two
// pixels that need 8, the block-compressed format 10, or a format number outside the table. In the
// last row 0x40000000 pixels of 4 bytes come to 2^32, which wraps to 0 in 32 bits and would then
// seem to fit in 16.
TEST(D3D11FormatTablesTest, ConversionRefusesBadArgumentsWithoutWriting)
{
    uint8_t source[64] = {};
    uint8_t destination[64];
    const struct
    {
        const uint8_t* source;
        uint8_t* destination;
        int width;
        int height;
        int rowBytes;
        int format;
    } cases[] = {
        {nullptr, destination, 1, 1, 4, 4}, {source, nullptr, 1, 1, 4, 4},
        {source, destination, 0, 1, 4, 4},  {source, destination, 1, -1, 4, 4},
        {source, destination, 2, 1, 7, 4},  {source, destination, 4, 4, 16, 10},
        {source, destination, 1, 1, 4, 0},  {source, destination, 1, 1, 4, -3},
        {source, destination, 1, 1, 4, 99}, {source, destination, 0x40000000, 1, 16, 9},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << c.format);
        // Refilled for each case, so a stray write is blamed on the row that made it.
        std::memset(destination, 0xEE, sizeof(destination));
        EXPECT_FALSE(ConvertPixelsToRGBA8D3D11(c.source, c.destination, c.width, c.height, c.rowBytes, c.format));
        // ASSERT stops at the first changed byte instead of reporting up to 64 of them.
        for (uint8_t b : destination)
            ASSERT_EQ(b, 0xEE);
    }
}
} // namespace d3d11_format_tables_tests
