/*
 * Checks the floating-point blits through BlitImage on images one row high. The cases go from
 * every pair of floating-point formats, to the detour through ARGB32, to bilinear scaling and its
 * refusals. Destinations are prefilled with a marker where a test must show that nothing was
 * written, and LogCapture collects the messages.
 */
#include "Runtime/Textures/FloatPixelConversion.h"

#include "Runtime/Textures/PixelAccess.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
const TextureFormat kFloatFormats[] = {kTexFormatRFloat,    kTexFormatRGFloat, kTexFormatRGBFloat, kTexFormatRGBAFloat,
                                       kTexFormatARGBFloat, kTexFormatRHalf,   kTexFormatRGHalf,   kTexFormatRGBAHalf};

// The channel number follows the A, R, G, B order of the layout, which the arrays by channel below
// share.
bool FormatHasChannel(TextureFormat format, int channel)
{
    return GetFormatChannelLayout(format).channels[channel].bits != 0;
}

std::vector<float> FloatRow(std::initializer_list<float> values)
{
    return std::vector<float>(values);
}
} // namespace

TEST(FloatPixelConversion, EveryPairCarriesChannelsByName)
{
    // Values exact in halves, so every pair must give them back unchanged.
    const ColorRGBAf color(0.25f, 0.5f, 0.75f, 0.125f);
    const float byChannel[4] = {color.a, color.r, color.g, color.b};
    for (TextureFormat s : kFloatFormats)
        for (TextureFormat d : kFloatFormats)
        {
            EXPECT_EQ(GetFloatRowConverter(s, d) == nullptr, s == d);
            if (s == d)
                continue;
            // 16 bytes hold one pixel of the widest format. The row bytes passed are 16 whatever
            // the format, as there is a single row.
            uint8_t source[16] = {}, destination[16] = {};
            WritePixelFromColorRGBAf(source, color, s);
            ImageReference to(1, 1, 16, d, destination);
            to.BlitImage(ImageReference(1, 1, 16, s, source));
            ColorRGBAf got;
            ReadPixelAsColorRGBAf(destination, d, got);
            const float gotByChannel[4] = {got.a, got.r, got.g, got.b};
            for (int c = 0; c < 4; ++c)
            {
                if (!FormatHasChannel(d, c))
                    continue;
                // RFloat to RGBAFloat, for example, has to give 0.5 in red and 1 in alpha, green
                // and blue.
                const float expected = FormatHasChannel(s, c) ? byChannel[c] : 1.0f;
                EXPECT_EQ(gotByChannel[c], expected) << int(s) << " to " << int(d) << " channel " << c;
            }
        }
}

TEST(FloatPixelConversion, IntegerAndFloatMeetInARGB32)
{
    // 0.5 x 255 = 127.5 gives 128, while -1 and 2 are clamped to 0 and 255. The result is in A, R,
    // G, B order, so alpha comes first.
    float rgba[4] = {0.5f, -1.0f, 2.0f, 1.0f};
    uint8_t argb[4] = {};
    ImageReference(1, 1, 4, kTexFormatARGB32, argb).BlitImage(ImageReference(1, 1, 16, kTexFormatRGBAFloat, rgba));
    EXPECT_EQ(argb[0], 255);
    EXPECT_EQ(argb[1], 128);
    EXPECT_EQ(argb[2], 0);
    EXPECT_EQ(argb[3], 255);

    // Alpha is 0 and red 255. RHalf takes red alone, and 255 times the byte factor rounds to the
    // half 1.0.
    uint8_t red[4] = {0, 255, 0, 0};
    uint16_t half = 0;
    ImageReference(1, 1, 2, kTexFormatRHalf, &half).BlitImage(ImageReference(1, 1, 4, kTexFormatARGB32, red));
    EXPECT_EQ(half, 0x3C00);

    // Through ARGB32 in two steps: RGB565 into RGBAFloat, RFloat into RGB24.
    const uint16_t green = 0x07E0;
    float out[4] = {};
    ImageReference(1, 1, 16, kTexFormatRGBAFloat, out)
        .BlitImage(ImageReference(1, 1, 2, kTexFormatRGB565, const_cast<uint16_t*>(&green)));
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 255 * 0.003921569f);
    // RGB565 has no alpha; the ARGB32 step in between supplies 255, so alpha equals the full
    // green.
    EXPECT_EQ(out[3], 255 * 0.003921569f);
    float quarter = 0.25f;
    uint8_t rgb[3] = {};
    ImageReference(1, 1, 3, kTexFormatRGB24, rgb).BlitImage(ImageReference(1, 1, 4, kTexFormatRFloat, &quarter));
    // 0.25 x 255 = 63.75 rounds to 64; the channels RFloat lacks arrive as 255.
    EXPECT_EQ(rgb[0], 64);
    EXPECT_EQ(rgb[1], 255);
    EXPECT_EQ(rgb[2], 255);
}

TEST(FloatPixelConversion, BilinearScalingOfRGBAFloat)
{
    std::vector<float> source = FloatRow({0, 0, 0, 0, 1, 2, 4, 8});
    std::vector<float> destination(12, -1.0f);
    ImageReference to(3, 1, 48, kTexFormatRGBAFloat, destination.data());
    to.BlitImage(ImageReference(2, 1, 32, kTexFormatRGBAFloat, source.data()), ImageReference::kBlitBilinear);
    // The middle pixel lies halfway between the two source pixels: (0 + 8) / 2 = 4 in the last
    // component.
    EXPECT_EQ(destination, FloatRow({0, 0, 0, 0, 0.5f, 1, 2, 4, 1, 2, 4, 8}));

    // Integer source scaled into float: converted first, then scaled.
    uint8_t bytes[8] = {0, 0, 0, 0, 255, 255, 255, 255};
    std::vector<float> fromBytes(12, -1.0f);
    ImageReference(3, 1, 48, kTexFormatRGBAFloat, fromBytes.data())
        .BlitImage(ImageReference(2, 1, 8, kTexFormatRGBA32, bytes), ImageReference::kBlitNearest);
    // Although the mode is nearest, the middle pixel is blended: the float scaler uses bilinear
    // positions for either mode.
    EXPECT_EQ(fromBytes[4], 0.5f * (255 * 0.003921569f));

    // Float source scaled into an integer destination: scaled, then converted.
    uint8_t scaledBytes[12] = {};
    std::vector<float> ramp = FloatRow({0, 0, 0, 0, 1, 1, 1, 1});
    ImageReference(3, 1, 12, kTexFormatRGBA32, scaledBytes)
        .BlitImage(ImageReference(2, 1, 32, kTexFormatRGBAFloat, ramp.data()), ImageReference::kBlitBilinear);
    EXPECT_EQ(scaledBytes[4], 128);
    EXPECT_EQ(scaledBytes[8], 255);
}

TEST(FloatPixelConversion, ScalingRefusals)
{
    const char* const onlyRGBA = "Bilinear floating-point blitter is only supported for RGBA float formats";
    const char* const different = "Bilinear floating-point blitter is not supported for different pixel formats";
    // The cases reach each branch that refuses by format: floating point on both sides, only in
    // the source, only in the destination.
    const struct
    {
        TextureFormat from, to;
        const char* message;
    } cases[] = {
        {kTexFormatRGBAHalf, kTexFormatRGBAHalf, onlyRGBA},    {kTexFormatRGFloat, kTexFormatRGFloat, onlyRGBA},
        {kTexFormatRGBAFloat, kTexFormatARGBFloat, different}, {kTexFormatRHalf, kTexFormatRGBA32, onlyRGBA},
        {kTexFormatRGBA32, kTexFormatRGBAHalf, onlyRGBA},
    };
    for (const auto& c : cases)
    {
        // Sized for 16 bytes a pixel, the widest format, so each case fits. 0xEE marks the
        // destination, and a refusal must leave all of it.
        std::vector<uint8_t> source(2 * 16, 0x3C), destination(3 * 16, 0xEE);
        ImageReference to(3, 1, 48, c.to, destination.data());
        LogCapture log;
        to.BlitImage(ImageReference(2, 1, 32, c.from, source.data()), ImageReference::kBlitBilinear);
        EXPECT_TRUE(log.Contains(c.message)) << int(c.from) << " to " << int(c.to);
        EXPECT_EQ(destination, std::vector<uint8_t>(3 * 16, 0xEE)) << int(c.from) << " to " << int(c.to);
    }
}

TEST(FloatPixelConversion, Yuy2HasNoFloatConverters)
{
    uint8_t yuy2[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<float> out(8, -1.0f);
    // Each of the three blits logs one refusal. In the second, the conversion into the temporary
    // image fails, so the scaler never runs and the output keeps -1.
    LogCapture log;
    ImageReference(2, 1, 32, kTexFormatRGBAFloat, out.data()).BlitImage(ImageReference(2, 1, 4, kTexFormatYUY2, yuy2));
    ImageReference(2, 1, 32, kTexFormatRGBAFloat, out.data())
        .BlitImage(ImageReference(4, 1, 8, kTexFormatYUY2, yuy2), ImageReference::kBlitBilinear);
    EXPECT_EQ(out, std::vector<float>(8, -1.0f));
    float source[8] = {};
    ImageReference(4, 1, 8, kTexFormatYUY2, yuy2).BlitImage(ImageReference(2, 1, 32, kTexFormatRGBAFloat, source));
    EXPECT_EQ(yuy2[0], 1);
    EXPECT_EQ(log.Count(), 3u);
}
