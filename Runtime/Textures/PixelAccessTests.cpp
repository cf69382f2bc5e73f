/*
 * Pins down the exact results of pixel access: wrapped coordinates, colours read and bytes written
 * per format, span conversion and DXT decoding. Most tests are tables of inputs with literal
 * expected values, so a change in rounding, channel order or the filling of absent channels shows
 * up as a mismatch. Error paths are checked through a log capture together with the unchanged
 * output. The DXT tests share one small image with a different flat colour in each block, which
 * makes a wrong block offset visible.
 */
#include "Runtime/Textures/PixelAccess.h"

#include "Runtime/Core/Math/HalfFloat.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <numeric>
#include <vector>

namespace
{
// Must match the text in the implementation word for word, because the log is searched for it.
const char* const kReadError = "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, "
                               "RGBAFloat, RGBAHalf or one of supported compressed formats.";
const char* const kWriteError =
    "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";

// An 8 x 8 DXT1 image whose four blocks are flat red, green, blue and white.
std::vector<uint8_t> FourBlockDXT1()
{
    // RGB565 values with one field full at a time, then all of them.
    const uint16_t colors[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    std::vector<uint8_t> data;
    for (uint16_t c : colors)
    {
        // Both endpoints hold the same colour, low byte first, and all indices are 0. Equal
        // endpoints select the DXT1 mode in which index 3 is transparent, but index 0 always picks
        // the first endpoint, so the block is flat and opaque.
        const uint8_t block[8] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 8), 0, 0, 0, 0};
        data.insert(data.end(), block, block + 8);
    }
    return data;
}

// Compares with gtest's small float tolerance, since a field times a reciprocal may differ in the
// last bit from the quotient written in a table.
void ExpectColor(const ColorRGBAf& got, const ColorRGBAf& expected, const char* what)
{
    EXPECT_FLOAT_EQ(got.r, expected.r) << what;
    EXPECT_FLOAT_EQ(got.g, expected.g) << what;
    EXPECT_FLOAT_EQ(got.b, expected.b) << what;
    EXPECT_FLOAT_EQ(got.a, expected.a) << what;
}
} // namespace

TEST(PixelAccess, WrapRepeatsAndClamps)
{
    // Covers an exact multiple (-4 gives 0, not 4), sizes of 0, and the int extremes, where 32-bit
    // arithmetic would overflow.
    const struct
    {
        int value, size;
        bool clamp;
        int wrapped;
    } cases[] = {
        {-1, 4, false, 3},      {5, 4, false, 1},       {-5, 4, false, 3},     {-4, 4, false, 0}, {4, 4, false, 0},
        {-1, 4, true, 0},       {5, 4, true, 3},        {2, 4, true, 2},       {3, 0, false, 0},  {-3, 0, true, 0},
        {INT_MIN, 3, false, 1}, {INT_MAX, 4, false, 3}, {INT_MIN, 4, true, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WrapPixelCoordinate(c.value, c.size, c.clamp), c.wrapped)
            << c.value << " on " << c.size << (c.clamp ? " clamped" : " repeated");

    // Pixel n of a 4 x 4 Alpha8 image holds n.
    std::vector<uint8_t> pixels(16);
    std::iota(pixels.begin(), pixels.end(), 0);
    // Repeating maps (-1, 5) to (3, 1), and 1 * 4 + 3 = 7.
    EXPECT_FLOAT_EQ(GetImagePixel(pixels.data(), 4, 4, kTexFormatAlpha8, false, -1, 5).a, 7 / 255.0f);
    // Clamping maps the same point to (0, 3), and 3 * 4 + 0 = 12.
    EXPECT_FLOAT_EQ(GetImagePixel(pixels.data(), 4, 4, kTexFormatAlpha8, true, -1, 5).a, 12 / 255.0f);
}

TEST(PixelAccess, ReadsPerFormat)
{
    // The last value lies above 1 to show that float reads keep it while byte reads clamp it to
    // 255.
    float floats[4] = {0.25f, 0.5f, 0.75f, 2.0f};
    // The same four numbers as half-precision bit patterns.
    uint16_t halves[4] = {0x3400, 0x3800, 0x3A00, 0x4000};
    // Each row gives the raw bytes and the result of both readers. Packed 16-bit formats list the
    // low byte first, so {0x34, 0x12} is the word 0x1234: alpha 1 and red 2 as ARGB4444, red 1 and
    // alpha 4 as RGBA4444. For ARGBFloat the first component is alpha, so 0.25 appears last, as
    // 64.
    const struct
    {
        TextureFormat format;
        std::vector<uint8_t> bytes;
        ColorRGBA32 as32;
        ColorRGBAf asFloat;
    } cases[] = {
        {kTexFormatAlpha8, {128}, {255, 255, 255, 128}, {1, 1, 1, 128 / 255.0f}},
        {kTexFormatRGB24, {1, 2, 3}, {1, 2, 3, 255}, {1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 1}},
        {kTexFormatBGR24, {1, 2, 3}, {3, 2, 1, 255}, {3 / 255.0f, 2 / 255.0f, 1 / 255.0f, 1}},
        {kTexFormatARGB32, {4, 1, 2, 3}, {1, 2, 3, 4}, {1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 4 / 255.0f}},
        {kTexFormatBGRA32, {3, 2, 1, 4}, {1, 2, 3, 4}, {1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 4 / 255.0f}},
        {kTexFormatARGB4444, {0x34, 0x12}, {34, 51, 68, 17}, {2 / 15.0f, 3 / 15.0f, 4 / 15.0f, 1 / 15.0f}},
        {kTexFormatRGBA4444, {0x34, 0x12}, {17, 34, 51, 68}, {1 / 15.0f, 2 / 15.0f, 3 / 15.0f, 4 / 15.0f}},
        {kTexFormatRGB565, {0x41, 0x08}, {8, 8, 8, 255}, {1 / 31.0f, 2 / 63.0f, 1 / 31.0f, 1}},
        {kTexFormatRHalf, {0x00, 0x38}, {128, 255, 255, 255}, {0.5f, 1, 1, 1}},
        {kTexFormatRGBAHalf,
         std::vector<uint8_t>(reinterpret_cast<uint8_t*>(halves), reinterpret_cast<uint8_t*>(halves) + 8),
         {64, 128, 191, 255},
         {0.25f, 0.5f, 0.75f, 2.0f}},
        {kTexFormatRGFloat,
         std::vector<uint8_t>(reinterpret_cast<uint8_t*>(floats), reinterpret_cast<uint8_t*>(floats) + 8),
         {64, 128, 255, 255},
         {0.25f, 0.5f, 1, 1}},
        {kTexFormatARGBFloat,
         std::vector<uint8_t>(reinterpret_cast<uint8_t*>(floats), reinterpret_cast<uint8_t*>(floats) + 16),
         {128, 191, 255, 64},
         {0.5f, 0.75f, 2.0f, 0.25f}},
    };
    for (const auto& c : cases)
    {
        ColorRGBA32 as32;
        // Byte results are compared exactly, so they also fix the rounding: 0.5 becomes 128 and
        // 0.75 becomes 191.
        ReadPixelAsColorRGBA32(c.bytes.data(), c.format, as32);
        EXPECT_EQ(as32, c.as32) << int(c.format) << ": " << int(as32.r) << "," << int(as32.g) << "," << int(as32.b)
                                << "," << int(as32.a);
        ColorRGBAf asFloat;
        ReadPixelAsColorRGBAf(c.bytes.data(), c.format, asFloat);
        ExpectColor(asFloat, c.asFloat, std::to_string(int(c.format)).c_str());
    }
}

TEST(PixelAccess, WritesPerFormat)
{
    // Red must clamp down, green must clamp up, and blue falls on a rounding tie.
    const ColorRGBAf overRange(2.0f, -1.0f, 0.5f, 1.0f);
    // In RGB565 the fields are 31, 0 and 16, giving 0xF810, stored as 0x10, 0xF8.
    const struct
    {
        TextureFormat format;
        std::vector<uint8_t> expected;
    } floatWrites[] = {
        {kTexFormatRGBA32, {255, 0, 128, 255}},
        {kTexFormatABGR32, {255, 128, 0, 255}},
        {kTexFormatAlpha8, {255}},
        {kTexFormatRGB565, {0x10, 0xF8}},
        {kTexFormatARGB4444, {0x08, 0xFF}},
        {kTexFormatRGBA4444, {0x8F, 0xF0}},
    };
    for (const auto& c : floatWrites)
    {
        // The filler differs from every expected byte, so a byte that was not written shows, even
        // where 0 is expected.
        std::vector<uint8_t> out(c.expected.size(), 0xEE);
        WritePixelFromColorRGBAf(out.data(), overRange, c.format);
        EXPECT_EQ(out, c.expected) << int(c.format);
    }
    // Float formats store the same colour without clamping.
    float stored[4] = {};
    WritePixelFromColorRGBAf(reinterpret_cast<uint8_t*>(stored), overRange, kTexFormatRGBAFloat);
    EXPECT_EQ(stored[0], 2.0f);
    EXPECT_EQ(stored[1], -1.0f);

    // Zero alpha makes a mix-up between alpha and a colour channel visible.
    const ColorRGBA32 bytes(255, 128, 64, 0);
    // Bytes are cut to their top bits: in RGB565, 255, 128 and 64 become 31, 32 and 8, which makes
    // 0xFC08.
    const struct
    {
        TextureFormat format;
        std::vector<uint8_t> expected;
    } byteWrites[] = {
        {kTexFormatARGB32, {0, 255, 128, 64}}, {kTexFormatRGB24, {255, 128, 64}}, {kTexFormatRGB565, {0x08, 0xFC}},
        {kTexFormatARGB4444, {0x84, 0x0F}},    {kTexFormatAlpha8, {0}},
    };
    for (const auto& c : byteWrites)
    {
        std::vector<uint8_t> out(c.expected.size(), 0xEE);
        WritePixelFromColorRGBA32(out.data(), bytes, c.format);
        EXPECT_EQ(out, c.expected) << int(c.format);
    }
    // Halves from bytes go through the truncating conversion.
    uint16_t half[2] = {};
    WritePixelFromColorRGBA32(reinterpret_cast<uint8_t*>(half), bytes, kTexFormatRGHalf);
    EXPECT_EQ(half[0], FloatToHalf(255 * 0.003921569f));
    EXPECT_EQ(half[1], FloatToHalf(128 * 0.003921569f));
}

// Full floats go in and out unconverted, so the colours are compared for exact equality.
TEST(PixelAccess, FloatFormatsRoundTrip)
{
    const ColorRGBAf color(0.1f, 0.2f, 0.3f, 0.4f);
    for (TextureFormat f : {kTexFormatARGBFloat, kTexFormatRGBAFloat})
    {
        uint8_t pixel[16] = {};
        WritePixelFromColorRGBAf(pixel, color, f);
        ColorRGBAf back;
        ReadPixelAsColorRGBAf(pixel, f, back);
        EXPECT_EQ(back, color) << int(f);
    }
    // A round trip alone would also pass if reader and writer shared a wrong order, so the stored
    // order, alpha first, is checked directly.
    float argb[4];
    WritePixelFromColorRGBAf(reinterpret_cast<uint8_t*>(argb), color, kTexFormatARGBFloat);
    EXPECT_EQ(argb[0], 0.4f);
    EXPECT_EQ(argb[1], 0.1f);
}

TEST(PixelAccess, UnsupportedFormatsLeaveTheOutputAlone)
{
    uint8_t pixel[16] = {1, 2, 3, 4};
    {
        // Each block has its own capture, so its count covers just the calls made there.
        LogCapture log;
        ColorRGBA32 out(9, 9, 9, 9);
        // ABGR32 can be written but not read one pixel at a time, which makes it a useful rejected
        // format here.
        ReadPixelAsColorRGBA32(pixel, kTexFormatABGR32, out);
        EXPECT_EQ(out, ColorRGBA32(9, 9, 9, 9));
        ColorRGBAf outF(0.5f, 0.5f, 0.5f, 0.5f);
        ReadPixelAsColorRGBAf(pixel, kTexFormatR16, outF);
        EXPECT_EQ(outF.r, 0.5f);
        EXPECT_EQ(log.Count(), 2u);
        EXPECT_TRUE(log.Contains(kReadError));
    }
    {
        LogCapture log;
        // ARGBFloat is refused for byte colours only; the round-trip test writes it from float
        // colours.
        WritePixelFromColorRGBA32(pixel, ColorRGBA32(0, 0, 0, 0), kTexFormatARGBFloat);
        WritePixelFromColorRGBAf(pixel, ColorRGBAf(0, 0, 0, 0), kTexFormatYUY2);
        // The first byte was 1 and both colours are all zero, so a stray write would change it.
        EXPECT_EQ(pixel[0], 1);
        EXPECT_EQ(log.Count(), 2u);
        EXPECT_TRUE(log.Contains(kWriteError));
    }
    LogCapture log;
    // PVRTC is compressed but not DXT, so the error comes before any pixel byte is read and the
    // default white is returned.
    const ColorRGBAf white = GetImagePixel(pixel, 4, 4, kTexFormatPVRTC_RGB4, false, 0, 0);
    EXPECT_EQ(white, ColorRGBAf(1, 1, 1, 1));
    EXPECT_TRUE(log.Contains(kReadError));
}

TEST(PixelAccess, SetPixelWrapsLikeGet)
{
    std::vector<uint8_t> pixels(4 * 4 * 4, 0);
    // Four RGBA32 pixels make a row of 16 bytes.
    const ImageReference view(4, 4, 16, kTexFormatRGBA32, pixels.data());
    // Repeating sends (-1, 5) to (3, 1), whose red byte is at (1 * 4 + 3) * 4 = 28.
    SetImagePixel(view, -1, 5, false, ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(pixels[(1 * 4 + 3) * 4], 255);
    SetImagePixel(view, -1, 5, true, ColorRGBAf(0, 1, 0, 1));
    // Clamping sends it to (0, 3); the + 1 selects green.
    EXPECT_EQ(pixels[(3 * 4 + 0) * 4 + 1], 255);
    // A different outside point that clamps to the same corner must read back what was just
    // written.
    EXPECT_EQ(GetImagePixel(pixels.data(), 4, 4, kTexFormatRGBA32, true, -7, 9), ColorRGBAf(0, 1, 0, 1));
}

TEST(PixelAccess, ConvertPixelSpans)
{
    const uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};
    uint8_t rgba[8] = {};
    // The source has no alpha, so each converted pixel gains 255.
    ConvertPixels(rgb, kTexFormatRGB24, rgba, kTexFormatRGBA32, 2);
    const uint8_t expected[8] = {1, 2, 3, 255, 4, 5, 6, 255};
    EXPECT_EQ(0, std::memcmp(rgba, expected, 8));
    uint8_t copy[6] = {};
    ConvertPixels(rgb, kTexFormatRGB24, copy, kTexFormatRGB24, 2);
    EXPECT_EQ(0, std::memcmp(copy, rgb, 6));
    // Source and destination are the same pointer, which has to leave the data as it is.
    ConvertPixels(copy, kTexFormatRGB24, copy, kTexFormatRGB24, 2);
    EXPECT_EQ(0, std::memcmp(copy, rgb, 6));
}

TEST(PixelAccess, DecodedDXTRegions)
{
    const std::vector<uint8_t> image = FourBlockDXT1();
    // Decoded pixels as 32-bit words with red in the lowest byte and alpha in the highest.
    const uint32_t red = 0xFF0000FF, green = 0xFF00FF00, blue = 0xFFFF0000, white = 0xFFFFFFFF;

    // Pixel (5, 6) is in the bottom right block, at row 2, column 1 of the 4 x 4 pixels returned.
    DecodedDXTRegion one = DecompressDXTRegion(image.data(), 8, 8, kTexFormatDXT1, 5, 6, 1, 1);
    ASSERT_NE(one.pixels, nullptr);
    EXPECT_EQ(one.blockSize, 4);
    EXPECT_EQ(one.width, 4);
    uint32_t pixel;
    std::memcpy(&pixel, reinterpret_cast<uint8_t*>(one.pixels) + (2 * 4 + 1) * 4, 4);
    EXPECT_EQ(pixel, white);

    // A rectangle across all four blocks: aligned to (0, 0), 8 wide.
    const DecodedDXTRegion all = DecompressDXTRegion(image.data(), 8, 8, kTexFormatDXT1, 3, 2, 2, 3);
    ASSERT_NE(all.pixels, nullptr);
    EXPECT_EQ(all.width, 8);
    // The four corners of the 8 x 8 result each come from a different block, which checks both the
    // source offsets and the destination stride.
    EXPECT_EQ(all.pixels[0], red);
    EXPECT_EQ(all.pixels[7], green);
    EXPECT_EQ(all.pixels[4 * 8], blue);
    EXPECT_EQ(all.pixels[7 * 8 + 7], white);

    // Outside the image's blocks: no pixels rather than reads past the data.
    EXPECT_EQ(DecompressDXTRegion(image.data(), 8, 8, kTexFormatDXT1, 6, 6, 4, 1).pixels, nullptr);
    // A negative start is refused, because the region function does not wrap coordinates.
    EXPECT_EQ(DecompressDXTRegion(image.data(), 8, 8, kTexFormatDXT1, -1, 0, 1, 1).pixels, nullptr);
    // Formats without a DXT block size also give an empty region.
    EXPECT_EQ(DecompressDXTRegion(image.data(), 8, 8, kTexFormatETC_RGB4, 0, 0, 1, 1).pixels, nullptr);

    // Reads of single pixels decode their block.
    EXPECT_EQ(GetImagePixel(image.data(), 8, 8, kTexFormatDXT1, false, 4, 1), ColorRGBAf(0, 1, 0, 1));
    // Repeating turns (-1, -1) into (7, 7), in the white block.
    EXPECT_EQ(GetImagePixel(image.data(), 8, 8, kTexFormatDXT1, false, -1, -1), ColorRGBAf(1, 1, 1, 1));
    // Clamping turns row 100 into row 7, in the blue block at the bottom left.
    EXPECT_EQ(GetImagePixel(image.data(), 8, 8, kTexFormatDXT1, true, 0, 100), ColorRGBAf(0, 0, 1, 1));
}
