/*
 * Compares filtered blits byte for byte with stb_image_resize called directly on the same seeded
 * random pixels. The expected side spells out component type, channel count, alpha index and
 * filters itself, so a change to any of these in the blit shows up as a mismatch. The last test
 * covers a format pair that has no working format.
 */
#include "Runtime/Textures/ImageResampling.h"

#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>
#include <stb/stb_image_resize.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
// The seed fixes the pixels, so a failing case can be repeated.
Image RandomResamplingImage(int width, int height, TextureFormat format, unsigned seed)
{
    Image image(width, height, format);
    std::mt19937 rng(seed);
    if (IsFloatTextureFormat(format))
    {
        // Drawn as values in 0 to 1, because random bits could form NaNs or infinities.
        std::uniform_real_distribution<float> d(0.0f, 1.0f);
        float* f = reinterpret_cast<float*>(image.GetImageData());
        // Row bytes over 4 gives floats per row: 9 x 9 RGBAFloat has 144-byte rows, so 9 * 144 / 4
        // = 324 floats.
        for (int i = 0; i < height * image.GetRowBytes() / 4; ++i)
            f[i] = d(rng);
    }
    else
    {
        for (int i = 0; i < height * image.GetRowBytes(); ++i)
            image.GetImageData()[i] = uint8_t(rng());
    }
    return image;
}

// Repeats the blit's filter rule instead of sharing it, so the two must be changed together.
stbir_filter FilterFor(int from, int to)
{
    return to < from ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE;
}

// The resizer called directly with the parameters the working format asks.
void ResizeDirectly(const ImageReference& from, ImageReference& to, stbir_datatype type, int channels, int alpha)
{
    // A failed ASSERT_TRUE leaves only this helper; the calling test carries on to its comparison.
    ASSERT_TRUE(stbir_resize(from.GetImageData(), from.GetWidth(), from.GetHeight(), from.GetRowBytes(),
                             to.GetImageData(), to.GetWidth(), to.GetHeight(), to.GetRowBytes(), type, channels, alpha,
                             0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, FilterFor(from.GetWidth(), to.GetWidth()),
                             FilterFor(from.GetHeight(), to.GetHeight()), STBIR_COLORSPACE_LINEAR, nullptr));
}

// Compares whole rows, padding included, so both images need the same row bytes. Width and format
// are not compared, and callers pass images that agree in them.
bool SamePixels(const ImageReference& a, const ImageReference& b)
{
    return a.GetHeight() == b.GetHeight() && a.GetRowBytes() == b.GetRowBytes() &&
           std::memcmp(a.GetImageData(), b.GetImageData(), size_t(a.GetHeight()) * a.GetRowBytes()) == 0;
}
} // namespace

TEST(ImageResampling, ByteEqualToTheResizerItself)
{
    // One case for each of the nine working formats. The sizes mix growing, shrinking and
    // unchanged axes, so both filters are used: 6 x 6 into 6 x 2 keeps its width and shrinks its
    // height.
    const struct
    {
        TextureFormat format;
        stbir_datatype type;
        int channels, alpha;
        int sw, sh, dw, dh;
    } cases[] = {
        {kTexFormatRGBA32, STBIR_TYPE_UINT8, 4, 3, 17, 9, 6, 20},
        {kTexFormatBGRA32, STBIR_TYPE_UINT8, 4, 3, 8, 8, 16, 16},
        {kTexFormatARGB32, STBIR_TYPE_UINT8, 4, 0, 12, 12, 5, 5},
        {kTexFormatRGB24, STBIR_TYPE_UINT8, 3, STBIR_ALPHA_CHANNEL_NONE, 7, 11, 9, 4},
        {kTexFormatBGR24, STBIR_TYPE_UINT8, 3, STBIR_ALPHA_CHANNEL_NONE, 5, 5, 10, 3},
        {kTexFormatAlpha8, STBIR_TYPE_UINT8, 1, 0, 10, 3, 4, 7},
        {kTexFormatRGBAFloat, STBIR_TYPE_FLOAT, 4, 3, 9, 9, 4, 13},
        {kTexFormatARGBFloat, STBIR_TYPE_FLOAT, 4, 0, 6, 6, 6, 2},
        {kTexFormatRGBFloat, STBIR_TYPE_FLOAT, 3, STBIR_ALPHA_CHANNEL_NONE, 4, 8, 8, 4},
    };
    for (const auto& c : cases)
    {
        const Image source = RandomResamplingImage(c.sw, c.sh, c.format, 5);
        Image resampled(c.dw, c.dh, c.format);
        resampled.BlitImage(source, ImageReference::kBlitFiltered);
        Image expected(c.dw, c.dh, c.format);
        ResizeDirectly(source, expected, c.type, c.channels, c.alpha);
        EXPECT_TRUE(SamePixels(resampled, expected)) << int(c.format);
    }
}

TEST(ImageResampling, ConvertsThroughWorkingFormats)
{
    // RGB565 into a larger RGB565 goes through two RGB24 temporaries.
    const Image source = RandomResamplingImage(6, 5, kTexFormatRGB565, 9);
    Image resampled(11, 8, kTexFormatRGB565);
    resampled.BlitImage(source, ImageReference::kBlitFiltered);

    // The expected image is built in the same three steps: widen to RGB24, resize there, then pack
    // into RGB565. Comparing after packing takes in the loss of both conversions.
    Image sourceRGB(6, 5, kTexFormatRGB24);
    sourceRGB.BlitImage(source);
    Image resampledRGB(11, 8, kTexFormatRGB24);
    ResizeDirectly(sourceRGB, resampledRGB, STBIR_TYPE_UINT8, 3, STBIR_ALPHA_CHANNEL_NONE);
    Image expected(11, 8, kTexFormatRGB565);
    expected.BlitImage(resampledRGB);
    EXPECT_TRUE(SamePixels(resampled, expected));

    // The destination's format wins when it is a working format: RGB24
    // resampled straight into ARGB32 after converting the source.
    const Image rgb = RandomResamplingImage(4, 4, kTexFormatRGB24, 2);
    Image argb(3, 3, kTexFormatARGB32);
    argb.ReformatImage(rgb, 3, 3, kTexFormatARGB32, ImageReference::kBlitFiltered);
    Image rgbAsArgb(4, 4, kTexFormatARGB32);
    rgbAsArgb.BlitImage(rgb);
    Image argbExpected(3, 3, kTexFormatARGB32);
    ResizeDirectly(rgbAsArgb, argbExpected, STBIR_TYPE_UINT8, 4, 0);
    EXPECT_TRUE(SamePixels(argb, argbExpected));
}

TEST(ImageResampling, WithoutAWorkingFormatNothingChanges)
{
    // Neither half-float format is listed or has a packed fallback, so no working format is found
    // and the blit stops before allocating temporaries.
    const Image source = RandomResamplingImage(4, 4, kTexFormatRGBAHalf, 1);
    Image destination(2, 2, kTexFormatRGHalf);
    // A known fill makes any stray write to the destination visible.
    std::memset(destination.GetImageData(), 0xEE, 2 * destination.GetRowBytes());
    // Created after the images, so the count covers the blit alone.
    LogCapture log;
    destination.BlitImage(source, ImageReference::kBlitFiltered);
    EXPECT_EQ(log.Count(), 1u);
    for (int i = 0; i < 2 * destination.GetRowBytes(); ++i)
        ASSERT_EQ(destination.GetImageData()[i], 0xEE) << i;
}
