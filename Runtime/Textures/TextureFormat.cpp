/*
 * Answers questions about a pixel format from its number alone: bytes per pixel, image and mip
 * chain sizes, channel positions and class membership. Mip chain sizes are sums of
 * CalculateImageSize, which knows the block formats itself and falls back to the bytes-per-pixel
 * table for the rest. Sizes are worked out in 128 bits and clamped to INT64_MAX, so a huge image
 * never looks small. Two further groups stand apart: the HDR decode vectors chosen by usage mode,
 * and the in-place byte swap for data stored in the other byte order. The only shared state is
 * constant tables.
 */
#include "Runtime/Textures/TextureFormat.h"

#include "Runtime/Core/Math/SRGBCurves.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace
{
// Bytes per pixel over the numbers 0 to 61; compressed formats and 22 are 0.
constexpr int8_t kBytesPerPixel[kTexFormatTableLast + 1] = {
    0,  1, 2, 3,  4, 4, 16, 2, 3, 2, // 0-9
    0,  0, 0, 2,  4, 2, 4,  8, 4, 8, // 10-19
    16, 2, 0, 12, 0, 0, 0,  0, 0, 0, // 20-29
};

// Both ends are included. The predicates below rely on the enum's numbering, so a new or moved
// format number means checking each range.
constexpr bool FormatNumberInRange(int v, int lo, int hi)
{
    return v >= lo && v <= hi;
}

using Channel = FormatChannelLayout::Channel;
constexpr Channel kNoChannel = {0, 0, 0};

// The channels are passed as A, R, G, B whatever order the format's name has, matching
// FormatChannelIndex.
constexpr FormatChannelLayout IntegerLayout(int bytes, Channel a, Channel r, Channel g, Channel b)
{
    return FormatChannelLayout{1, 0, 0, bytes, {a, r, g, b}};
}
// Half and float formats: channel entries name the component index.
constexpr Channel Component(uint32_t index)
{
    return Channel{1, index, 1u << index};
}
// The one flag sets exactly one of isHalf and isFloat, and isInteger stays 0.
constexpr FormatChannelLayout ComponentLayout(bool half, int bytes, Channel a, Channel r, Channel g, Channel b)
{
    return FormatChannelLayout{0, uint8_t(half ? 1 : 0), uint8_t(half ? 0 : 1), bytes, {a, r, g, b}};
}

constexpr FormatChannelLayout kLayoutAlpha8 = IntegerLayout(1, {8, 0, 0xFF}, kNoChannel, kNoChannel, kNoChannel);
// In the packed 16-bit formats the first letter of the name holds the highest bits: A is bits 12
// to 15 here.
constexpr FormatChannelLayout kLayoutARGB4444 =
    IntegerLayout(2, {4, 12, 0xF000}, {4, 8, 0x0F00}, {4, 4, 0x00F0}, {4, 0, 0x000F});
constexpr FormatChannelLayout kLayoutRGB24 =
    IntegerLayout(3, kNoChannel, {8, 0, 0xFF}, {8, 8, 0xFF00}, {8, 16, 0xFF0000});
constexpr FormatChannelLayout kLayoutRGBA32 =
    IntegerLayout(4, {8, 24, 0xFF000000u}, {8, 0, 0xFF}, {8, 8, 0xFF00}, {8, 16, 0xFF0000});
// In the byte formats the first letter is the first byte in memory, which is the lowest byte of
// the little-endian word; hence A has shift 0 and B has shift 24.
constexpr FormatChannelLayout kLayoutARGB32 =
    IntegerLayout(4, {8, 0, 0xFF}, {8, 8, 0xFF00}, {8, 16, 0xFF0000}, {8, 24, 0xFF000000u});
// Green has 6 bits, 5 to 10, between the 5 bits of red and the 5 of blue.
constexpr FormatChannelLayout kLayoutRGB565 =
    IntegerLayout(2, kNoChannel, {5, 11, 0xF800}, {6, 5, 0x07E0}, {5, 0, 0x001F});
constexpr FormatChannelLayout kLayoutBGR24 =
    IntegerLayout(3, kNoChannel, {8, 16, 0xFF0000}, {8, 8, 0xFF00}, {8, 0, 0xFF});
constexpr FormatChannelLayout kLayoutRGBA4444 =
    IntegerLayout(2, {4, 0, 0x000F}, {4, 12, 0xF000}, {4, 8, 0x0F00}, {4, 4, 0x00F0});
constexpr FormatChannelLayout kLayoutBGRA32 =
    IntegerLayout(4, {8, 24, 0xFF000000u}, {8, 16, 0xFF0000}, {8, 8, 0xFF00}, {8, 0, 0xFF});
constexpr FormatChannelLayout kLayoutABGR32 =
    IntegerLayout(4, {8, 0, 0xFF}, {8, 24, 0xFF000000u}, {8, 16, 0xFF0000}, {8, 8, 0xFF00});
constexpr FormatChannelLayout kLayoutRHalf = ComponentLayout(true, 2, kNoChannel, Component(0), kNoChannel, kNoChannel);
constexpr FormatChannelLayout kLayoutRGHalf =
    ComponentLayout(true, 4, kNoChannel, Component(0), Component(1), kNoChannel);
constexpr FormatChannelLayout kLayoutRGBAHalf =
    ComponentLayout(true, 8, Component(3), Component(0), Component(1), Component(2));
constexpr FormatChannelLayout kLayoutRFloat =
    ComponentLayout(false, 4, kNoChannel, Component(0), kNoChannel, kNoChannel);
constexpr FormatChannelLayout kLayoutRGFloat =
    ComponentLayout(false, 8, kNoChannel, Component(0), Component(1), kNoChannel);
constexpr FormatChannelLayout kLayoutRGBFloat =
    ComponentLayout(false, 12, kNoChannel, Component(0), Component(1), Component(2));
constexpr FormatChannelLayout kLayoutRGBAFloat =
    ComponentLayout(false, 16, Component(3), Component(0), Component(1), Component(2));
// Alpha is component 0 here, while kLayoutRGBAFloat has it as component 3; code must take the
// index from the layout and not assume it.
constexpr FormatChannelLayout kLayoutARGBFloat =
    ComponentLayout(false, 16, Component(0), Component(1), Component(2), Component(3));

// Rounds up, so a partly covered block counts whole: 5 pixels in blocks of 4 give (5 + 3) / 4 = 2.
int CeilDivideBlocks(int value, int divisor)
{
    return (value + divisor - 1) / divisor;
}

// Sizes past 64 bits (sides near 2^31 only) become INT64_MAX, which no
// buffer fits, rather than a wrapped small size.
int64_t SaturatedSize(__int128 bytes)
{
    return bytes > INT64_MAX ? INT64_MAX : int64_t(bytes);
}

// Compares before adding, because the signed sum itself must not overflow. Neither value may be
// negative.
int64_t SaturatedSum(int64_t a, int64_t b)
{
    return a > INT64_MAX - b ? INT64_MAX : a + b;
}

// Block counts times block bytes.
int64_t BlockGridBytes(int width, int height, int blockWidth, int blockHeight, int bytesPerBlock)
{
    // The cast on the first count makes the whole product 128 bits wide; without it the
    // multiplication would be done in int.
    return SaturatedSize(__int128(CeilDivideBlocks(width, blockWidth)) * CeilDivideBlocks(height, blockHeight) *
                         bytesPerBlock);
}
} // namespace

int GetTextureFormatBytesPerPixel(TextureFormat format)
{
    // ABGR32 is number 1000, far outside the table, so it has to be answered before the range
    // check.
    if (format == kTexFormatABGR32)
        return 4;
    if (format < 0 || format > kTexFormatTableLast)
        return 0;
    // Entries after the listed ones are zero-initialised, so numbers 30 to 61 also give 0.
    return kBytesPerPixel[format];
}

int ComputeTextureRowBytes(int width, TextureFormat format)
{
    return width * GetTextureFormatBytesPerPixel(format);
}

// A false answer does not mean the format has no size: RGBFloat and ABGR32 are turned down here,
// yet both have a pixel size and a channel layout.
bool IsValidTextureFormat(TextureFormat format)
{
    return FormatNumberInRange(format, 1, 22) || FormatNumberInRange(format, 28, 36) ||
           FormatNumberInRange(format, 41, 61);
}

bool HasAlphaTextureFormat(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatAlpha8:
    case kTexFormatARGB4444:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatARGBFloat:
    case kTexFormatR16:
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    case kTexFormatRGBA4444:
    case kTexFormatBGRA32:
    case kTexFormatRGBAHalf:
    case kTexFormatRGBAFloat:
    case kTexFormatDXT5Crunched:
    case kTexFormatPVRTC_RGBA2:
    case kTexFormatPVRTC_RGBA4:
    case kTexFormatATC_RGBA8:
    case kTexFormatETC2_RGBA1:
    case kTexFormatETC2_RGBA8:
        return true;
    default:
        // The ASTC formats with alpha are one run, 54 to 59. Numbers that belong to no format also
        // end here and give false.
        return FormatNumberInRange(format, kTexFormatASTC_RGBA_4x4, kTexFormatASTC_RGBA_12x12);
    }
}

bool IsHalfTextureFormat(TextureFormat format)
{
    return FormatNumberInRange(format, kTexFormatRHalf, kTexFormatRGBAHalf);
}

bool IsFloatTextureFormat(TextureFormat format)
{
    // ARGBFloat (6) and RGBFloat (23) lie outside the run 18 to 20 and are tested one by one.
    return format == kTexFormatARGBFloat || FormatNumberInRange(format, kTexFormatRFloat, kTexFormatRGBAFloat) ||
           format == kTexFormatRGBFloat;
}

bool IsCompressedTextureFormat(TextureFormat format)
{
    // The last range stops at 59, so the reserved numbers 60 and 61 do not count as compressed.
    return FormatNumberInRange(format, kTexFormatDXT1, kTexFormatDXT5) || FormatNumberInRange(format, 28, 36) ||
           FormatNumberInRange(format, 41, 59);
}

bool IsImageTextureFormat(TextureFormat format)
{
    // The gaps leave out R16, the compressed formats and the reserved numbers; ABGR32 is let in
    // although it is not a valid texture format.
    return FormatNumberInRange(format, 1, 8) || FormatNumberInRange(format, 13, 21) || format == kTexFormatRGBFloat ||
           format == kTexFormatABGR32;
}

// Not a basis for computing sizes: ASTC gives 1 here, while CalculateImageSize uses its real block
// edges.
int GetTextureFormatBlockSize(TextureFormat format)
{
    if (FormatNumberInRange(format, kTexFormatDXT1, kTexFormatDXT5) || FormatNumberInRange(format, 34, 36) ||
        FormatNumberInRange(format, 41, 47))
        return 4;
    return 1;
}

// One number serves both axes. The 2-bit PVRTC formats have a minimum of 16 x 8 in
// CalculateImageSize, and the larger side is returned.
int GetMinimumMipSizeForFormat(TextureFormat format)
{
    if (format == kTexFormatPVRTC_RGB2 || format == kTexFormatPVRTC_RGBA2)
        return 16;
    if (format == kTexFormatPVRTC_RGB4 || format == kTexFormatPVRTC_RGBA4)
        return 8;
    return GetTextureFormatBlockSize(format);
}

// The reference is to a constant that lives as long as the program, so callers may keep it.
const FormatChannelLayout& GetFormatChannelLayout(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        return kLayoutAlpha8;
    case kTexFormatARGB4444:
        return kLayoutARGB4444;
    case kTexFormatRGB24:
        return kLayoutRGB24;
    case kTexFormatARGB32:
        return kLayoutARGB32;
    case kTexFormatRGB565:
        return kLayoutRGB565;
    case kTexFormatBGR24:
        return kLayoutBGR24;
    case kTexFormatRGBA4444:
        return kLayoutRGBA4444;
    case kTexFormatBGRA32:
        return kLayoutBGRA32;
    case kTexFormatABGR32:
        return kLayoutABGR32;
    case kTexFormatRHalf:
        return kLayoutRHalf;
    case kTexFormatRGHalf:
        return kLayoutRGHalf;
    case kTexFormatRGBAHalf:
        return kLayoutRGBAHalf;
    case kTexFormatRFloat:
        return kLayoutRFloat;
    case kTexFormatRGFloat:
        return kLayoutRGFloat;
    case kTexFormatRGBFloat:
        return kLayoutRGBFloat;
    case kTexFormatRGBAFloat:
        return kLayoutRGBAFloat;
    case kTexFormatARGBFloat:
        return kLayoutARGBFloat;
    default:
        // RGBA32 itself comes through here, and so do formats with no layout of their own, such as
        // R16, YUY2 and the compressed ones. The result therefore does not prove that the data is
        // RGBA32.
        return kLayoutRGBA32;
    }
}

int64_t CalculateImageSize(int width, int height, TextureFormat format)
{
    switch (format)
    {
    case kTexFormatDXT1:
    case kTexFormatATC_RGB4:
    // ETC, EAC and ETC2 data is laid out in whole 4x4 blocks, as the block
    // copies and decoders read it.
    case kTexFormatETC_RGB4:
    case kTexFormatEAC_R:
    case kTexFormatEAC_R_SIGNED:
    case kTexFormatETC2_RGB:
    case kTexFormatETC2_RGBA1:
        // A 5 x 5 image covers 2 x 2 blocks, so it takes 4 x 8 = 32 bytes.
        return BlockGridBytes(width, height, 4, 4, 8);
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    case kTexFormatATC_RGBA8:
    case kTexFormatASTC_RGB_4x4:
    case kTexFormatASTC_RGBA_4x4:
    case kTexFormatEAC_RG:
    case kTexFormatEAC_RG_SIGNED:
    case kTexFormatETC2_RGBA8:
        return BlockGridBytes(width, height, 4, 4, 16);
    case kTexFormatYUY2:
        // Counted as 2 bytes per pixel with no rounding to pixel pairs: 3 x 2 gives 12.
        return BlockGridBytes(width, height, 1, 1, 2);
    case kTexFormatPVRTC_RGB2:
    case kTexFormatPVRTC_RGBA2:
        // Sides below 16 x 8 are raised to it, and the bits are rounded up to whole bytes. A 1 x 1
        // image takes 16 x 8 x 2 / 8 = 32 bytes.
        return SaturatedSize((__int128(std::max(width, 16)) * std::max(height, 8) * 2 + 7) / 8);
    case kTexFormatPVRTC_RGB4:
    case kTexFormatPVRTC_RGBA4:
        return SaturatedSize((__int128(std::max(width, 8)) * std::max(height, 8) * 4 + 7) / 8);
    default:
        break;
    }
    // Indexed by the distance from the 5x5 format, so the order must match the enum; 4x4 was
    // answered in the switch. RGB_10x10 is 52 - 49 = 3, which gives 10.
    const int astcEdges[] = {5, 6, 8, 10, 12};
    if (FormatNumberInRange(format, kTexFormatASTC_RGB_5x5, kTexFormatASTC_RGB_12x12))
    {
        const int n = astcEdges[format - kTexFormatASTC_RGB_5x5];
        return BlockGridBytes(width, height, n, n, 16);
    }
    if (FormatNumberInRange(format, kTexFormatASTC_RGBA_5x5, kTexFormatASTC_RGBA_12x12))
    {
        const int n = astcEdges[format - kTexFormatASTC_RGBA_5x5];
        return BlockGridBytes(width, height, n, n, 16);
    }
    // Formats with no pixel size, such as the crunched and reserved ones, give 0 here; a caller
    // must not read that as an empty image.
    return SaturatedSize(__int128(height) * width * GetTextureFormatBytesPerPixel(format));
}

// Counts the halvings of the largest side down to 1: 300, 150, 75, 37, 18, 9, 4, 2, 1 make 9
// levels. All sides 0 give 0.
int CalculateMipMapCount3D(int width, int height, int depth)
{
    int largest = std::max(width, std::max(height, depth));
    int count = 0;
    while (largest > 0)
    {
        ++count;
        largest >>= 1;
    }
    return count;
}

int64_t CalculateMipChainSize(int width, int height, TextureFormat format, int levelCount)
{
    if (width == 0 || height == 0 || levelCount <= 0)
        return 0;
    // From level 31 on every level is 1 x 1: those are counted at once.
    const int shifted = std::min(levelCount, 31);
    int64_t total = 0;
    // A side that reaches 0 is held at 1 while the other goes on shrinking: 8 x 2 in Alpha8 gives
    // 16 + 4 + 2 bytes for three levels.
    for (int i = 0; i < shifted; ++i)
        total = SaturatedSum(total, CalculateImageSize(std::max(width >> i, 1), std::max(height >> i, 1), format));
    const int64_t smallest = CalculateImageSize(1, 1, format);
    return SaturatedSum(total, SaturatedSize(__int128(levelCount - shifted) * smallest));
}

int64_t CalculateFullMipChainSize(int width, int height, TextureFormat format)
{
    return CalculateMipChainSize(width, height, format, CalculateMipMapCount3D(width, height, 1));
}

// Numbers 1 and 3 are also true in IsHalfRenderTextureFormat, so the order of tests matters to a
// caller that branches on both.
bool IsDepthRenderTextureFormat(int rtFormat)
{
    return rtFormat == 1 || rtFormat == 3;
}

bool IsHalfRenderTextureFormat(int rtFormat)
{
    return rtFormat == 1 || rtFormat == 2 || rtFormat == 3 || rtFormat == 13 || rtFormat == 15;
}

bool IsFloatRenderTextureFormat(int rtFormat)
{
    return rtFormat == 11 || rtFormat == 12 || rtFormat == 14;
}

Vector4f GetTextureHDRDecodeValuesScaled(int usageMode, bool linearColorSpace, float intensity)
{
    const float x = intensity;
    // The result for modes without a case; the modes below replace only the components they name.
    Vector4f v(1.0f, 0.01f, 0.0f, 0.0f);
    switch (usageMode)
    {
    case 0:
        v.x = linearColorSpace ? GammaToLinearSpace(x) : x;
        break;
    case 1:
    case 7:
        // The factor 2 goes through the curve together with the intensity, unlike the 5 in modes 2
        // and 5.
        v.x = linearColorSpace ? GammaToLinearSpace(2.0f * x) : 2.0f * x;
        break;
    case 2:
    case 5:
        if (linearColorSpace)
        {
            // The 5 is raised to 2.2 outside the curve, giving about 34.5 times the converted
            // intensity. The same exponent is returned in y.
            v.x = std::pow(5.0f, 2.2f) * GammaToLinearSpace(x);
            v.y = 2.2f;
        }
        else
        {
            v.x = 5.0f * x;
            v.y = 1.0f;
        }
        break;
    case 4:
        // Neither the intensity nor the colour space has any effect in this mode.
        v.x = 2.0f;
        v.z = -1.0f;
        break;
    default:
        break;
    }
    return v;
}

Vector4f GetTextureHDRDecodeValues(int usageMode, bool linearColorSpace)
{
    return GetTextureHDRDecodeValuesScaled(usageMode, linearColorSpace, 1.0f);
}

// Works in place and undoes itself when run twice. What counts is the component, not the pixel: an
// RGBAHalf pixel is turned as four separate 2-byte values.
void SwapPixelComponents(uint8_t* data, size_t size, TextureFormat format)
{
    int componentBytes = 0;
    switch (format)
    {
    case kTexFormatARGB4444:
    case kTexFormatRGB565:
    case kTexFormatR16:
    case kTexFormatRGBA4444:
    case kTexFormatRHalf:
    case kTexFormatRGHalf:
    case kTexFormatRGBAHalf:
        componentBytes = 2;
        break;
    case kTexFormatARGBFloat:
    case kTexFormatRFloat:
    case kTexFormatRGFloat:
    case kTexFormatRGBAFloat:
    case kTexFormatRGBFloat:
        componentBytes = 4;
        break;
    default:
        return;
    }
    // Division rounds down, so bytes after the last whole component are left alone.
    const size_t count = size / componentBytes;
    for (size_t i = 0; i < count; ++i)
    {
        uint8_t* p = data + i * componentBytes;
        if (componentBytes == 2)
            std::swap(p[0], p[1]);
        else
        {
            std::swap(p[0], p[3]);
            std::swap(p[1], p[2]);
        }
    }
}
