/*
 * Checks blits through small images whose expected bytes can be worked out by hand, or against the
 * same blit done in separate steps. The helpers wrap byte vectors in views, so each test controls
 * the exact memory layout, and a 0xEE or zero fill shows which bytes a blit left alone. The tests
 * go from single-pixel conversions and the table of direct converters to overlap, sampling
 * positions, working formats and row reuse, and end with refused blits and the axis arithmetic
 * itself.
 */
#include "Runtime/Textures/ImageBlitter.h"

#include "Runtime/Textures/PixelConverters.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Blits one pixel from a format to another and returns the bytes written.
Bytes ConvertOnePixel(TextureFormat from, const Bytes& pixel, TextureFormat to)
{
    // The views hold plain pointers, so both vectors must outlive the blit; the source is copied
    // because a view needs a non-const pointer. The 0xEE fill makes a refused conversion show up
    // as a mismatch.
    Bytes source = pixel;
    Bytes destination(GetTextureFormatBytesPerPixel(to), 0xEE);
    ImageReference dst(1, 1, int(destination.size()), to, destination.data());
    dst.BlitImage(ImageReference(1, 1, int(source.size()), from, source.data()));
    return destination;
}

Bytes Word(uint16_t w)
{
    // Low byte first, as 16-bit pixels lie in memory: 0x1234 becomes 0x34, 0x12.
    return {uint8_t(w), uint8_t(w >> 8)};
}

Bytes RandomImageBytes(size_t count, unsigned seed)
{
    // The same seed gives the same bytes, so a failure can be repeated.
    std::mt19937 rng(seed);
    Bytes bytes(count);
    for (uint8_t& b : bytes)
        b = uint8_t(rng());
    return bytes;
}

// A blit of a single row (or column) of Alpha8 pixels.
Bytes ScaleAlphaRow(const Bytes& row, int width, ImageReference::BlitMode mode, bool vertical = false)
{
    // `width` is the destination length along the scaled axis. With `vertical` the image is one
    // pixel wide with 1-byte rows, so the same numbers go through the row positions instead of the
    // column positions.
    Bytes source = row;
    Bytes destination(width, 0);
    const int sw = int(row.size());
    ImageReference from = vertical ? ImageReference(1, sw, 1, kTexFormatAlpha8, source.data())
                                   : ImageReference(sw, 1, sw, kTexFormatAlpha8, source.data());
    ImageReference to = vertical ? ImageReference(1, width, 1, kTexFormatAlpha8, destination.data())
                                 : ImageReference(width, 1, width, kTexFormatAlpha8, destination.data());
    to.BlitImage(from, mode);
    return destination;
}
} // namespace

TEST(PixelConverters, TableBytes)
{
    // Narrow channels widen by repeating their bits: 4-bit 1, 2, 3, 4 become 17, 34, 51, 68, and
    // 5-bit 1 becomes 8. Narrowing drops the low bits: 200, 100, 50 become 25, 25, 6 in RGB565. A
    // source without alpha gives 255, and Alpha8 gives black colour channels.
    const struct
    {
        TextureFormat from;
        Bytes pixel;
        TextureFormat to;
        Bytes expected;
    } cases[] = {
        {kTexFormatRGB24, {10, 20, 30}, kTexFormatARGB32, {255, 10, 20, 30}},
        {kTexFormatRGB24, {10, 20, 30}, kTexFormatRGBA32, {10, 20, 30, 255}},
        {kTexFormatRGB565, Word(0xF800), kTexFormatRGB24, {255, 0, 0}},
        {kTexFormatRGB565, Word(0x0841), kTexFormatRGB24, {8, 8, 8}},
        {kTexFormatRGB565, Word(0x07E0), kTexFormatRGB24, {0, 255, 0}},
        {kTexFormatRGB565, Word(0x0841), kTexFormatRGBA32, {8, 8, 8, 255}},
        {kTexFormatRGB565, Word(0xF800), kTexFormatARGB4444, Word(0xFF00)},
        {kTexFormatARGB4444, Word(0x1234), kTexFormatARGB32, {17, 34, 51, 68}},
        {kTexFormatARGB4444, Word(0x1234), kTexFormatRGB565, Word((4 << 11) | (12 << 5) | 8)},
        {kTexFormatARGB4444, Word(0x1234), kTexFormatRGB24, {34, 51, 68}},
        {kTexFormatRGBA4444, Word(0x1234), kTexFormatARGB32, {68, 17, 34, 51}},
        {kTexFormatARGB32, {255, 200, 100, 50}, kTexFormatRGB565, Word((25 << 11) | (25 << 5) | 6)},
        {kTexFormatARGB32, {255, 200, 100, 50}, kTexFormatAlpha8, {255}},
        {kTexFormatARGB32, {255, 200, 100, 50}, kTexFormatRGBA4444, Word(0xC63F)},
        {kTexFormatAlpha8, {128}, kTexFormatRGB24, {0, 0, 0}},
        {kTexFormatAlpha8, {128}, kTexFormatRGBA32, {0, 0, 0, 128}},
        {kTexFormatBGRA32, {1, 2, 3, 4}, kTexFormatABGR32, {4, 1, 2, 3}},
        {kTexFormatBGR24, {3, 2, 1}, kTexFormatBGRA32, {3, 2, 1, 255}},
        {kTexFormatABGR32, {9, 1, 2, 3}, kTexFormatRGB24, {3, 2, 1}},
        {kTexFormatRGBA32, {1, 2, 3, 4}, kTexFormatBGR24, {3, 2, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertOnePixel(c.from, c.pixel, c.to), c.expected) << int(c.from) << " to " << int(c.to);
}

TEST(PixelConverters, DirectPairsAreExactlyTheTable)
{
    // Pairs of format values, source first. Each listed format converts directly to and from 5, so
    // two steps are enough for the others: 1 reaches 7 through {1, 5} and {5, 7}. A converter
    // added to or taken from the table needs the same change here.
    const std::set<std::pair<int, int>> direct = {
        {1, 5},    {7, 3},    {7, 8},  {7, 5},     {7, 2},  {3, 7},     {3, 2}, {3, 5},    {2, 7},    {2, 3},
        {2, 5},    {2, 1000}, {5, 1},  {5, 7},     {5, 3},  {5, 8},     {5, 2}, {5, 13},   {5, 4},    {5, 14},
        {5, 1000}, {8, 5},    {13, 5}, {13, 1000}, {14, 5}, {14, 1000}, {4, 5}, {4, 1000}, {1000, 5},
    };
    const int integerFormats[] = {1, 2, 3, 4, 5, 7, 8, 13, 14, 21, 1000};
    for (int s : integerFormats)
        for (int d : integerFormats)
        {
            const bool hasEntry = GetIntegerRowConverter(TextureFormat(s), TextureFormat(d)) != nullptr;
            // Equal formats are not in the set, so the table must have no entry for them either.
            EXPECT_EQ(hasEntry, direct.count({s, d}) == 1) << s << " to " << d;
            PixelConverterChain chain;
            const bool reachable = BuildIntegerConverterChain(chain, TextureFormat(s), TextureFormat(d));
            if (s != d)
            {
                // 21 has no entry in either direction, so no chain can start or end there.
                EXPECT_EQ(reachable, s != 21 && d != 21) << s << " to " << d;
            }
        }
}

TEST(ImageBlit, CopyConvertsOnlyTheOverlap)
{
    Bytes source = RandomImageBytes(4 * 4 * 3, 1);
    Bytes destination(2 * 8 * 4, 0xEE);
    // The overlap is two columns by four rows. The source is both wider and shorter than the
    // destination, so each axis takes its limit from a different image.
    ImageReference to(2, 8, 8, kTexFormatRGBA32, destination.data());
    to.BlitImage(ImageReference(4, 4, 12, kTexFormatRGB24, source.data()));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 2; ++x)
        {
            const uint8_t* p = destination.data() + y * 8 + x * 4;
            if (y < 4)
            {
                const uint8_t* s = source.data() + y * 12 + x * 3;
                EXPECT_EQ(Bytes(p, p + 4), (Bytes{s[0], s[1], s[2], 255})) << x << "," << y;
            }
            else
            {
                // Rows 4 to 7 have no source row and must keep their fill.
                EXPECT_EQ(Bytes(p, p + 4), Bytes(4, 0xEE)) << x << "," << y;
            }
        }
}

TEST(ImageBlit, ScalingKernelsSampleWhereTheyShould)
{
    // Nearest 4 to 2 samples at 1.0 and 3.0, so 20 and 40. Bilinear 2 to 3 samples at 0, 0.5 and
    // 1. Bilinear 4 to 2 samples at 0.5 and 2.5, giving (0 + 100) / 2 = 50 and (200 + 50) / 2 =
    // 125.
    EXPECT_EQ(ScaleAlphaRow({10, 20, 30, 40}, 2, ImageReference::kBlitNearest), (Bytes{20, 40}));
    EXPECT_EQ(ScaleAlphaRow({0, 200}, 3, ImageReference::kBlitBilinear), (Bytes{0, 100, 200}));
    EXPECT_EQ(ScaleAlphaRow({0, 100, 200, 50}, 2, ImageReference::kBlitBilinear), (Bytes{50, 125}));
    EXPECT_EQ(ScaleAlphaRow({0, 100, 200, 50}, 2, ImageReference::kBlitBilinear, true), (Bytes{50, 125}));
    EXPECT_EQ(ScaleAlphaRow({10, 20}, 4, ImageReference::kBlitNearest), (Bytes{10, 10, 20, 20}));
    // Equal sizes: a plain copy in every mode.
    EXPECT_EQ(ScaleAlphaRow({1, 2, 3}, 3, ImageReference::kBlitBilinear), (Bytes{1, 2, 3}));
}

TEST(ImageBlit, BilinearKernelsPerWorkingFormat)
{
    // The middle of two pixels, in each kernel's own weight precision.
    const struct
    {
        TextureFormat format;
        Bytes left, right, middle;
    } cases[] = {
        {kTexFormatRGB565, Word(0x0000), Word(0xFFFF), Word((15 << 11) | (31 << 5) | 15)},
        {kTexFormatARGB4444, Word(0x0000), Word(0xFFFF), Word(0x7777)},
        {kTexFormatRGBA4444, Word(0x0F0F), Word(0xFFFF), Word(0x7F7F)},
        {kTexFormatRGB24, {0, 10, 255}, {255, 20, 255}, {127, 15, 255}},
        {kTexFormatBGRA32, {0, 0, 0, 0}, {255, 255, 255, 255}, {127, 127, 127, 127}},
    };
    // Scaling 2 to 3 puts the outputs at 0, 0.5 and 1.0, so the outer pixels must come back
    // unchanged. The middle rounds down in the format's own channel width: 255 / 2 gives 127, 31 /
    // 2 gives 15, 63 / 2 gives 31 and 15 / 2 gives 7.
    for (const auto& c : cases)
    {
        Bytes source = c.left;
        source.insert(source.end(), c.right.begin(), c.right.end());
        const int bpp = GetTextureFormatBytesPerPixel(c.format);
        Bytes destination(3 * bpp, 0);
        ImageReference to(3, 1, 3 * bpp, c.format, destination.data());
        to.BlitImage(ImageReference(2, 1, 2 * bpp, c.format, source.data()), ImageReference::kBlitBilinear);
        EXPECT_EQ(Bytes(destination.begin(), destination.begin() + bpp), c.left) << int(c.format);
        EXPECT_EQ(Bytes(destination.begin() + bpp, destination.begin() + 2 * bpp), c.middle) << int(c.format);
        EXPECT_EQ(Bytes(destination.begin() + 2 * bpp, destination.end()), c.right) << int(c.format);
    }
}

TEST(ImageBlit, BilinearWorksInThePreferredWorkingFormat)
{
    // RGB565 into RGB24 interpolates in RGB24's 8 bits, not in 5.
    Bytes source = Word(0x0000);
    const Bytes red = Word(0xF800);
    source.insert(source.end(), red.begin(), red.end());
    Bytes destination(9, 0);
    ImageReference to(3, 1, 9, kTexFormatRGB24, destination.data());
    to.BlitImage(ImageReference(2, 1, 4, kTexFormatRGB565, source.data()), ImageReference::kBlitBilinear);
    // Byte 3 is the red of the middle pixel. Halving in 5 bits would give 15, which widens to 123
    // instead of 127.
    EXPECT_EQ(destination[3], 127);
}

TEST(ImageBlit, ScaledConversionsMatchConvertingSeparately)
{
    const struct
    {
        TextureFormat from, to;
        ImageReference::BlitMode mode;
        int sw, sh, dw, dh;
        TextureFormat working;
    } cases[] = {
        {kTexFormatRGB24, kTexFormatRGBA32, ImageReference::kBlitBilinear, 5, 7, 9, 4, kTexFormatRGBA32},
        {kTexFormatRGBA32, kTexFormatRGB565, ImageReference::kBlitBilinear, 6, 6, 13, 11, kTexFormatRGBA32},
        {kTexFormatRGB565, kTexFormatBGRA32, ImageReference::kBlitBilinear, 7, 5, 3, 9, kTexFormatBGRA32},
        // Nearest works in the source's format when shrinking, else the destination's.
        {kTexFormatARGB4444, kTexFormatBGR24, ImageReference::kBlitNearest, 8, 3, 3, 8, kTexFormatARGB4444},
        {kTexFormatRGB565, kTexFormatARGB4444, ImageReference::kBlitBilinear, 4, 9, 4, 2, kTexFormatRGB565},
    };
    // The working format in each case must be the one the blitter picks, because rounding differs
    // between formats. A change to the preference order or to the nearest rule shows up here as
    // different bytes.
    for (const auto& c : cases)
    {
        Bytes source = RandomImageBytes(size_t(c.sw) * c.sh * GetTextureFormatBytesPerPixel(c.from), 7);
        const ImageReference from(c.sw, c.sh, c.sw * GetTextureFormatBytesPerPixel(c.from), c.from, source.data());
        Image direct(c.dw, c.dh, c.to);
        direct.BlitImage(from, c.mode);

        // The same through an explicit working-format image on each side.
        const TextureFormat working = c.working;
        Image converted(c.sw, c.sh, working);
        // Equal sizes, so this only converts, or copies when the source is already in the working
        // format.
        converted.BlitImage(from);
        Image scaled(c.dw, c.dh, working);
        scaled.BlitImage(converted, c.mode);
        Image expected(c.dw, c.dh, c.to);
        expected.BlitImage(scaled);
        // Image rows have no padding, so a single comparison covers the pixels and nothing else.
        EXPECT_EQ(0, std::memcmp(direct.GetImageData(), expected.GetImageData(), size_t(c.dh) * direct.GetRowBytes()))
            << int(c.from) << " to " << int(c.to);
    }
}

TEST(ImageBlit, ConvertedSourceRowsAreReused)
{
    const struct
    {
        ImageReference::BlitMode mode;
        int sh, dh;
        uint64_t conversions;
    } cases[] = {
        {ImageReference::kBlitBilinear, 4, 8, 4},
        {ImageReference::kBlitNearest, 4, 8, 4},
        {ImageReference::kBlitBilinear, 8, 4, 8},
        {ImageReference::kBlitBilinear, 3, 3, 3},
    };
    // Bilinear 4 to 8 and 3 to 3 step by at most one row, so each source row is converted once
    // although neighbouring outputs share it. Bilinear 8 to 4 samples at 0.5, 2.5, 4.5 and 6.5,
    // which uses all eight rows. Nearest 4 to 8 reads each row twice and converts it once.
    for (const auto& c : cases)
    {
        Bytes source = RandomImageBytes(size_t(4) * c.sh * 3, 3);
        // The width goes from 4 to 6, so the 3 to 3 case still scales instead of taking the
        // unscaled conversion.
        Image destination(6, c.dh, kTexFormatRGBA32);
        // A view of the same pixels that does not own them; `destination` must stay alive while it
        // is used.
        ImageReference view = destination;
        BlitStatistics statistics;
        BlitImageRows(ImageReference(4, c.sh, 12, kTexFormatRGB24, source.data()), view, c.mode, &statistics);
        EXPECT_EQ(statistics.convertedSourceRows, c.conversions) << c.mode << " " << c.sh << " to " << c.dh;
    }
}

TEST(ImageBlit, Yuy2HasNoConverters)
{
    Bytes yuy2 = {1, 2, 3, 4, 5, 6, 7, 8};
    Bytes rgba(16, 0xEE);
    ImageReference to(4, 1, 16, kTexFormatRGBA32, rgba.data());
    const ImageReference from(4, 1, 8, kTexFormatYUY2, yuy2.data());
    {
        LogCapture log;
        to.BlitImage(from);
        // The sizes match, so bilinear ends in the same unscaled conversion as the call before and
        // logs the same way.
        to.BlitImage(from, ImageReference::kBlitBilinear);
        to.BlitImage(from, ImageReference::kBlitFiltered);
        EXPECT_EQ(log.Count(), 3u);
    }
    EXPECT_EQ(rgba, Bytes(16, 0xEE));
    // Into a YUY2 view of another size: refused too.
    Bytes yuy2Out(4, 0xEE);
    ImageReference smaller(2, 1, 4, kTexFormatYUY2, yuy2Out.data());
    LogCapture log;
    // The formats match but the widths differ, so this is a scaled blit and not a copy, and YUY2
    // is refused there.
    smaller.BlitImage(from, ImageReference::kBlitNearest);
    EXPECT_EQ(yuy2Out, Bytes(4, 0xEE));
    // Equal format and size: copied.
    smaller.BlitImage(ImageReference(2, 1, 4, kTexFormatYUY2, yuy2.data()));
    EXPECT_EQ(yuy2Out, (Bytes{1, 2, 3, 4}));
}

TEST(ImageBlit, ScalingBeyondFixedPointRangeIsRefused)
{
    // One pixel above the largest accepted size of 32767. The check looks at the source as well as
    // the destination, so a destination of two pixels does not help.
    Bytes wide(32768, 9);
    Bytes destination(2, 0);
    ImageReference to(2, 1, 2, kTexFormatAlpha8, destination.data());
    LogCapture log;
    to.BlitImage(ImageReference(32768, 1, 32768, kTexFormatAlpha8, wide.data()), ImageReference::kBlitBilinear);
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_EQ(destination, Bytes(2, 0));
}

TEST(ImageBlit, ScaleAxisPositions)
{
    const struct
    {
        int mode, source, destination;
        uint32_t start, step;
    } cases[] = {
        {1, 4, 2, 65536, 131072}, {2, 4, 2, 32768, 131072},
        {2, 2, 3, 0, 32768},      {2, 5, 1, 5 * 32768 - 32768, 5 * 65536},
        {2, 1, 1, 0, 0},
    };
    // Values are in 1/65536 pixel. Bilinear 5 to 1 has step 5.0 and start 2.5 - 0.5 = 2.0, the
    // centre pixel. In 1 to 1 there is no distance to cover, so the step is 0.
    for (const auto& c : cases)
    {
        const ScaleAxis axis = ComputeScaleAxis(c.mode, c.source, c.destination);
        EXPECT_EQ(axis.start, c.start) << c.mode << " " << c.source << " to " << c.destination;
        EXPECT_EQ(axis.step, c.step) << c.mode << " " << c.source << " to " << c.destination;
    }
}
