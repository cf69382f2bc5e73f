/*
 * Exercises image views, owning images, RGBM decoding and compressed block copies on buffers small
 * enough to work out by hand. View tests wrap local arrays, so each call's effect can be read
 * straight from the bytes, while tests of owning images also look at the address and size of their
 * block. Numbered bytes show where a result came from, and fills such as 0xEE show what was left
 * alone. Packed values are written for little-endian memory.
 */
#include "Runtime/Textures/Image.h"

#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

namespace
{
// Pixels numbered in memory order, so every byte tells where it came from.
std::vector<uint8_t> NumberedBytes(size_t count, uint8_t first = 1)
{
    std::vector<uint8_t> bytes(count);
    // Values wrap after 255, so they identify a position only in buffers of up to 256 bytes.
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

uint16_t Word16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
} // namespace

// A view keeps its pixel pointer only when the format is accepted and both dimensions are
// positive. Being uncompressed is not enough: R16 is refused at a valid size.
TEST(ImageReference, KeepsPixelsOnlyForImageFormats)
{
    uint8_t pixels[64] = {};
    const struct
    {
        TextureFormat format;
        int width, height;
        bool keeps;
    } cases[] = {
        {kTexFormatRGBA32, 2, 2, true},      {kTexFormatRGBFloat, 1, 1, true}, {kTexFormatABGR32, 1, 1, true},
        {kTexFormatYUY2, 2, 1, true},        {kTexFormatR16, 2, 2, false},     {kTexFormatDXT5, 4, 4, false},
        {kTexFormatReserved22, 1, 1, false}, {kTexFormatNone, 1, 1, false},    {kTexFormatRGBA32, 0, 2, false},
        {kTexFormatRGBA32, 2, -1, false},
    };
    for (const auto& c : cases)
    {
        const ImageReference view(c.width, c.height, c.width * 4, c.format, pixels);
        EXPECT_EQ(view.HasPixels(), c.keeps) << int(c.format) << " " << c.width << "x" << c.height;
        // The width is reported as given, even when the pixels were refused.
        EXPECT_EQ(view.GetWidth(), c.width);
    }
}

TEST(ImageReference, SubImagesClipToTheView)
{
    std::vector<uint8_t> pixels = NumberedBytes(4 * 4 * 4);
    const ImageReference view(4, 4, 16, kTexFormatRGBA32, pixels.data());
    // Requests are cut to the 4 x 4 view: 10 x 10 at (3, 3) leaves 1 x 1 at byte 3 * 16 + 3 * 4 =
    // 60. An axis that ends up empty does not clear the other one, so 2 x 2 at (0, 9) becomes 2 x
    // 0.
    const struct
    {
        int x, y, w, h;
        int width, height;
        int offset; // -1: no pixels
    } cases[] = {
        {-5, 0, 10, 10, 4, 4, 0}, {3, 3, 10, 10, 1, 1, 3 * 16 + 3 * 4},
        {4, 0, 1, 1, 0, 1, -1},   {1, 2, 2, 1, 2, 1, 2 * 16 + 4},
        {0, 9, 2, 2, 2, 0, -1},
    };
    for (const auto& c : cases)
    {
        const ImageReference sub = view.GetSubImage(c.x, c.y, c.w, c.h);
        EXPECT_EQ(sub.GetWidth(), c.width) << c.x << "," << c.y;
        EXPECT_EQ(sub.GetHeight(), c.height) << c.x << "," << c.y;
        // A sub-image looks into the same memory, so it keeps the parent's row bytes whatever its
        // own width.
        EXPECT_EQ(sub.GetRowBytes(), 16);
        if (c.offset < 0)
            EXPECT_FALSE(sub.HasPixels());
        else
            EXPECT_EQ(sub.GetImageData(), pixels.data() + c.offset);
    }
    const ImageReference empty = ImageReference().GetSubImage(0, 0, 1, 1);
    EXPECT_FALSE(empty.HasPixels());
    EXPECT_EQ(empty.GetRowBytes(), 0);
}

TEST(ImageReference, BlitAtClipsAgainstTheDestination)
{
    std::vector<uint8_t> src = NumberedBytes(4 * 2);
    std::vector<uint8_t> dst(4 * 3, 0);
    const ImageReference from(4, 2, 4, kTexFormatAlpha8, src.data());
    ImageReference to(4, 3, 4, kTexFormatAlpha8, dst.data());
    // The negative x skips two source columns, and with three destination rows only the first
    // source row fits at y = 2.
    to.BlitImageAt(-2, 2, from);
    // Source columns 2 and 3 of row 0 land in columns 0 and 1 of the last row.
    const std::vector<uint8_t> expected = {0, 0, 0, 0, 0, 0, 0, 0, 3, 4, 0, 0};
    EXPECT_EQ(dst, expected);

    // Converting on the way, as mode 0 does.
    uint8_t rgb[3] = {10, 20, 30};
    uint8_t rgba[8] = {};
    ImageReference target(2, 1, 8, kTexFormatRGBA32, rgba);
    // One pixel to the right is four bytes in, so the first four stay zero. RGB24 carries no alpha
    // and gets 255.
    target.BlitImageAt(1, 0, ImageReference(1, 1, 3, kTexFormatRGB24, rgb));
    const uint8_t converted[8] = {0, 0, 0, 0, 10, 20, 30, 255};
    EXPECT_EQ(0, std::memcmp(rgba, converted, 8));

    // Entirely outside: nothing.
    to.BlitImageAt(4, 0, from);
    to.BlitImageAt(0, -2, from);
    EXPECT_EQ(dst, expected);
}

TEST(ImageReference, FlipVertically)
{
    // RHalf rows of width 3, with padding bytes that must not move.
    std::vector<uint8_t> pixels = NumberedBytes(8 * 3);
    const std::vector<uint8_t> original = pixels;
    ImageReference view(3, 3, 8, kTexFormatRHalf, pixels.data());
    view.FlipVertically();
    // Six of the eight bytes in a row are pixels. They come from row 2 - y, which leaves the
    // middle row in place, while the last two bytes stay with their own row.
    for (int y = 0; y < 3; ++y)
        for (int b = 0; b < 8; ++b)
            EXPECT_EQ(pixels[y * 8 + b], b < 6 ? original[(2 - y) * 8 + b] : original[y * 8 + b]) << y << "," << b;

    std::vector<uint8_t> single = NumberedBytes(12);
    const std::vector<uint8_t> singleCopy = single;
    ImageReference(4, 1, 12, kTexFormatRGB24, single.data()).FlipVertically();
    EXPECT_EQ(single, singleCopy);
}

TEST(ImageReference, ClearSelectedChannels)
{
    // Channels outside the flags keep their old bits: clearing only the alpha of ARGB4444 turns
    // 0x0ABC into 0xFABC, and RGB565, having no alpha, does not change. For RGBA32, red is the
    // lowest byte of the word, so 0x11223344 becomes 0x110000FF with its alpha 0x11 kept.
    const struct
    {
        TextureFormat format;
        int flags;
        uint32_t before;
        uint32_t after;
    } cases[] = {
        {kTexFormatRGB565, ImageReference::kClearColor, 0x0000, 0xF800},
        {kTexFormatRGB565, ImageReference::kClearAlpha, 0x1234, 0x1234},
        {kTexFormatARGB4444, ImageReference::kClearAlpha, 0x0ABC, 0xFABC},
        {kTexFormatRGBA32, ImageReference::kClearColor, 0x11223344, 0x110000FF},
        {kTexFormatARGB32, ImageReference::kClearAll, 0, 0x000000FF | (0xFFu << 8)},
        {kTexFormatAlpha8, ImageReference::kClearColor, 0x42, 0x42},
        {kTexFormatAlpha8, ImageReference::kClearAll, 0x42, 0xFF},
        {kTexFormatRGB24, ImageReference::kClearAll, 0x777777, 0x0000FF},
    };
    const ColorRGBA32 red(255, 0, 0, 255);
    for (const auto& c : cases)
    {
        // Room for four pixels of up to 4 bytes, plus 4 spare bytes.
        uint8_t pixels[2 * 4 * 2 + 4] = {};
        const int bpp = GetTextureFormatBytesPerPixel(c.format);
        for (int i = 0; i < 4; ++i)
            std::memcpy(pixels + i * bpp, &c.before, bpp);
        // Rows are packed without padding, so pixel i starts at i * bpp across both rows.
        ImageReference view(2, 2, 2 * bpp, c.format, pixels);
        view.ClearImage(red, c.flags);
        for (int i = 0; i < 4; ++i)
        {
            // Starts at zero because only bpp bytes are copied in; the upper bytes must not
            // disturb the comparison.
            uint32_t got = 0;
            std::memcpy(&got, pixels + i * bpp, bpp);
            EXPECT_EQ(got, c.after) << int(c.format) << " flags " << c.flags << " pixel " << i;
        }
    }

    // 200 cut to 5 bits is 25: the bits below the field are dropped.
    uint8_t fields[2] = {};
    ImageReference(1, 1, 2, kTexFormatRGB565, fields)
        .ClearImage(ColorRGBA32(200, 0, 0, 0), ImageReference::kClearColor);
    EXPECT_EQ(Word16(fields) >> 11, 25);
}

TEST(ImageReference, ClearingFloatImagesIsRefused)
{
    float pixels[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    LogCapture log;
    ImageReference(1, 1, 16, kTexFormatRGBAFloat, pixels).ClearImage(ColorRGBA32(255, 255, 255, 255));
    EXPECT_TRUE(log.Contains("Clearing float images not supported in player"));
    // 0.25 is exact in binary, so comparing for equality is sound.
    EXPECT_EQ(pixels[0], 0.25f);
}

TEST(ImageReference, ExtendEdgesRepeatsTheLastColumnAndRow)
{
    // A 2 x 2 image padded into 4 x 3.
    std::vector<uint8_t> pixels = {1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 0, 0};
    // The new bottom row repeats the already widened second row, so the corner gets 4, the last
    // pixel of the original image.
    ImageReference(4, 3, 4, kTexFormatAlpha8, pixels.data()).ExtendEdges(2, 2);
    const std::vector<uint8_t> expected = {1, 2, 2, 2, 3, 4, 4, 4, 3, 4, 4, 4};
    EXPECT_EQ(pixels, expected);
}

TEST(Image, OwnsPaddedBlockOfExactRows)
{
    Image image(3, 2, kTexFormatRGB24);
    ASSERT_TRUE(image.HasPixels());
    // Rows are packed: three pixels of 3 bytes, with no rounding up.
    EXPECT_EQ(image.GetRowBytes(), 9);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image.GetImageData()) % 16, 0u);
    // The 16 spare bytes after the last row are there to be written.
    std::memset(image.GetImageData(), 0xAB, 2 * 9 + 16);

    EXPECT_FALSE(Image(4, 4, kTexFormatDXT1).HasPixels());
    EXPECT_FALSE(Image(0, 4, kTexFormatRGBA32).HasPixels());
    // A row beyond 32-bit row bytes gets no pixels rather than a wrapped size.
    EXPECT_FALSE(Image(0x40000000, 1, kTexFormatRGBA32).HasPixels());
}

TEST(Image, ReformatKeepsTheBlockWhenItFits)
{
    Image image(4, 4, kTexFormatRGBA32);
    uint8_t* block = image.GetImageData();
    // 8 x 2 needs the same 64 bytes as 4 x 4, so the block stays while the row bytes go from 16 to
    // 32.
    image.Reformat(8, 2, kTexFormatRGBA32);
    EXPECT_EQ(image.GetImageData(), block);
    EXPECT_EQ(image.GetRowBytes(), 32);

    Image exact(4, 4, kTexFormatRGBA32);
    block = exact.GetImageData();
    // With the last argument set, an equal byte size still keeps the block, even though the format
    // changes.
    exact.Reformat(4, 4, kTexFormatARGB32, true);
    EXPECT_EQ(exact.GetImageData(), block);
    exact.Reformat(2, 2, kTexFormatARGB32, true);
    // Only non-null is asked for, since an allocator may hand out any address, including the
    // previous one.
    EXPECT_NE(exact.GetImageData(), nullptr);
    EXPECT_EQ(exact.GetWidth(), 2);

    Image grown(4, 4, kTexFormatRGBA32);
    grown.Reformat(8, 8, kTexFormatRGBA32);
    EXPECT_TRUE(grown.HasPixels());
    // Writes all 256 pixel bytes and the 16 spare ones, so a block that had not grown would be
    // overrun.
    std::memset(grown.GetImageData(), 0, 8 * 32 + 16);

    // Changing to a format that images cannot hold leaves the image without pixels, even though it
    // had a block before.
    grown.Reformat(4, 4, kTexFormatDXT5);
    EXPECT_FALSE(grown.HasPixels());
}

TEST(Image, SetAndReformatImage)
{
    uint8_t rgb[2 * 3] = {10, 20, 30, 40, 50, 60};
    Image image;
    image.SetImage(ImageReference(2, 1, 6, kTexFormatRGB24, rgb));
    ASSERT_TRUE(image.HasPixels());
    EXPECT_EQ(image.GetFormat(), kTexFormatRGB24);
    EXPECT_EQ(0, std::memcmp(image.GetImageData(), rgb, 6));

    // Into a new format and size from itself.
    image.ReformatImage(image, 1, 1, kTexFormatRGBA32, ImageReference::kBlitCopy);
    EXPECT_EQ(image.GetRowBytes(), 4);
    const uint8_t first[4] = {10, 20, 30, 255};
    EXPECT_EQ(0, std::memcmp(image.GetImageData(), first, 4));

    // Size and format already match, so the pixels must come through unchanged whatever the blit
    // mode.
    image.ReformatImageIfNeeded(1, 1, kTexFormatRGBA32, ImageReference::kBlitBilinear);
    EXPECT_EQ(0, std::memcmp(image.GetImageData(), first, 4));

    // Copies are deep; a view of an image's own pixels survives being set.
    Image copy = image;
    EXPECT_NE(copy.GetImageData(), image.GetImageData());
    Image wide(4, 1, kTexFormatAlpha8);
    const uint8_t values[4] = {1, 2, 3, 4};
    std::memcpy(wide.GetImageData(), values, 4);
    // The view points at bytes 2 and 3 of the block being replaced, so they must be copied before
    // that block is released or overwritten.
    wide.SetImage(wide.GetSubImage(2, 0, 2, 1));
    ASSERT_EQ(wide.GetWidth(), 2);
    EXPECT_EQ(wide.GetImageData()[0], 3);
    EXPECT_EQ(wide.GetImageData()[1], 4);
}

TEST(ImageRGBM, DecodesThroughTheChannelLayout)
{
    // At alpha 255 each colour is scaled by range / 2: range 5 takes 100 to 250, and range 8 takes
    // it to 400, held at 255, while 50 becomes 200.
    const struct
    {
        int range;
        uint8_t expected[4];
    } cases[] = {
        {2, {100, 50, 0, 255}},
        {5, {250, 125, 0, 255}},
        {8, {255, 200, 0, 255}},
    };
    for (const auto& c : cases)
    {
        uint8_t pixel[4] = {100, 50, 0, 255};
        DecodeRGBMInPlace(1, 1, pixel, 4, kTexFormatRGBA32, c.range);
        EXPECT_EQ(0, std::memcmp(pixel, c.expected, 4)) << c.range;
    }
    // ARGB32 keeps alpha in the first byte.
    uint8_t argb[4] = {128, 100, 50, 0};
    DecodeRGBMInPlace(1, 1, argb, 4, kTexFormatARGB32, 2);
    const uint8_t argbExpected[4] = {255, 50, 25, 0};
    EXPECT_EQ(0, std::memcmp(argb, argbExpected, 4));
    // Other than 4-byte integer formats: untouched.
    uint8_t rgb[3] = {1, 2, 3};
    DecodeRGBMInPlace(1, 1, rgb, 3, kTexFormatRGB24, 5);
    EXPECT_EQ(rgb[0], 1);
}

TEST(CompressedBlocks, CopyIntoWiderAndTallerLevels)
{
    // 8 x 4 DXT1: two blocks, into 12 x 8 (three by two blocks).
    const std::vector<uint8_t> source = NumberedBytes(16);
    // Six blocks of 8 bytes. The source fills the first two, and the final argument decides
    // whether the other four are zeroed or left alone.
    std::vector<uint8_t> destination(48, 0xEE);
    ASSERT_TRUE(CopyCompressedBlocks(kTexFormatDXT1, source.data(), 8, 4, destination.data(), 12, 8, true));
    EXPECT_EQ(0, std::memcmp(destination.data(), source.data(), 16));
    for (size_t i = 16; i < 48; ++i)
        EXPECT_EQ(destination[i], 0) << i;

    std::fill(destination.begin(), destination.end(), 0xEE);
    ASSERT_TRUE(CopyCompressedBlocks(kTexFormatDXT1, source.data(), 8, 4, destination.data(), 12, 8, false));
    EXPECT_EQ(destination[16], 0xEE);
    EXPECT_EQ(destination[47], 0xEE);

    // ASTC 6x6 blocks of 16 bytes: 7 x 7 is two by two blocks.
    const std::vector<uint8_t> astc = NumberedBytes(64);
    // 13 x 12 rounds up to three by two blocks, so a destination row is 48 bytes against 32 in the
    // source. The second source row therefore lands at byte 48, and the third block, at byte 32,
    // keeps its fill.
    std::vector<uint8_t> astcOut(3 * 2 * 16, 0xEE);
    ASSERT_TRUE(CopyCompressedBlocks(kTexFormatASTC_RGB_6x6, astc.data(), 7, 7, astcOut.data(), 13, 12, false));
    EXPECT_EQ(0, std::memcmp(astcOut.data(), astc.data(), 32));
    EXPECT_EQ(0, std::memcmp(astcOut.data() + 48, astc.data() + 32, 32));
    EXPECT_EQ(astcOut[32], 0xEE);
}

TEST(CompressedBlocks, FormatsWithoutRowMajorBlocksAreRefused)
{
    const std::vector<uint8_t> source(64, 7);
    std::vector<uint8_t> destination(64, 0);
    // Uncompressed RGBA32 is refused as well, since it has no blocks to copy.
    for (TextureFormat f : {kTexFormatPVRTC_RGB4, kTexFormatPVRTC_RGBA2, kTexFormatDXT5Crunched, kTexFormatRGBA32})
    {
        // A fresh capture per format, so a message from an earlier pass cannot satisfy the check.
        LogCapture log;
        EXPECT_FALSE(CopyCompressedBlocks(f, source.data(), 8, 8, destination.data(), 8, 8, true)) << int(f);
        EXPECT_TRUE(log.Contains("is not supported")) << int(f);
        // Zero-filling was requested, but the 0 seen here was there beforehand; the copied value
        // would be 7.
        EXPECT_EQ(destination[0], 0);
    }
}

TEST(CompressedBlocks, DXT1RepackedAsOpaqueDXT5)
{
    const std::vector<uint8_t> source = NumberedBytes(16);
    std::vector<uint8_t> destination(3 * 16, 0xEE);
    // A destination 12 wide holds three 16-byte blocks, of which the source fills two.
    ConvertDXT1ToDXT5Blocks(source.data(), 8, 4, destination.data(), 12);
    for (int b = 0; b < 2; ++b)
    {
        // The first half of a DXT5 block is its alpha. With all bits set, both endpoints are 255
        // and each index is 7, which decodes to 255, so the block is opaque. The DXT1 colour half
        // follows unchanged.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(destination[b * 16 + i], 0xFF);
        EXPECT_EQ(0, std::memcmp(destination.data() + b * 16 + 8, source.data() + b * 8, 8));
    }
    EXPECT_EQ(destination[32], 0xEE);
}
