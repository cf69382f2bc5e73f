/*
 * Turns single pixels, spans and DXT blocks into colours and back, driven by a per-format table of
 * channel layouts. Reads and writes split three ways: half and float formats go component by
 * component, integer formats through one packed word, and anything else logs an error and leaves
 * the output untouched. Image-level access first wraps the coordinate, then finds the pixel's
 * bytes, and for DXT data decodes the one block that holds it. Apart from the temporary buffer a
 * decoded region owns, nothing is kept between calls.
 */
#include "Runtime/Textures/PixelAccess.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/HalfFloat.h"
#include "Runtime/Textures/DXTCompression.h"
#include "Runtime/Textures/PixelWords.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
// The tests search the log for this exact text, so a change here has to be made there too.
const char* const kUnsupportedReadFormat = "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, "
                                           "Alpha8, RGBAFloat, RGBAHalf or one of supported compressed formats.";
const char* const kUnsupportedWriteFormat =
    "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";

// The integer formats single pixels are read in.
bool IsReadableIntegerFormat(TextureFormat format)
{
    // A format left out here, such as ABGR32 or R16, gets the read error unless it is a half or
    // float format.
    switch (format)
    {
    case kTexFormatAlpha8:
    case kTexFormatARGB4444:
    case kTexFormatRGB24:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatRGB565:
    case kTexFormatBGR24:
    case kTexFormatRGBA4444:
    case kTexFormatBGRA32:
        return true;
    default:
        return false;
    }
}

// Writes also know ABGR32.
bool IsWritableIntegerFormat(TextureFormat format)
{
    return IsReadableIntegerFormat(format) || format == kTexFormatABGR32;
}

// Formats whose channels are stored as separate half or float values. For these the layout's shift
// is used as a component index, not as a bit position.
bool IsComponentFormat(TextureFormat format)
{
    return IsHalfTextureFormat(format) || IsFloatTextureFormat(format);
}

// An n-bit field widened to 8 bits by repeating its top bits.
inline uint32_t ExpandFieldTo8(uint32_t v, uint32_t bits)
{
    // Five bits holding 1 give (1 << 3) | (1 >> 2) = 8, and 31 gives 255, so a full field stays
    // full. Fields under 4 bits would make the second shift count wrap below zero, so bits has to
    // be at least 4.
    return bits >= 8 ? v : (v << (8 - bits)) | (v >> (2 * bits - 8));
}

// Divides by the field's largest value, so an all-ones field gives 1. It works from the raw field
// rather than the 8-bit expansion: a 4-bit 2 becomes 2/15.
inline float FieldToFloat(uint32_t v, uint32_t bits)
{
    return bits == 8 ? float(v) / 255.0f : float(v) * (1.0f / float((1u << bits) - 1));
}

// Clamped to [0, 1] (NaN to 0), scaled to the field, rounded half up.
inline uint32_t FloatToField(float v, uint32_t bits)
{
    // The comparison v > 0 is false for NaN, which is how NaN ends up as 0 before the cast to int.
    const float c = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    // 0.5 in 8 bits is 127.5 + 0.5 = 128, and in 5 bits 15.5 + 0.5 = 16.
    return uint32_t(int(c * float((1u << bits) - 1) + 0.5f));
}

// The index counts components, so it is scaled by 2 bytes for halves and by 4 for floats.
inline float LoadComponent(const uint8_t* pixel, bool half, uint32_t index)
{
    if (half)
    {
        float f;
        HalfToFloat(LoadPixel16(pixel + 2 * index), f);
        return f;
    }
    float f;
    // Copying bytes puts no alignment demand on the pixel pointer.
    std::memcpy(&f, pixel + 4 * index, 4);
    return f;
}

// Stores the value as it is, without clamping, so 2.0 and -1.0 survive in float formats.
inline void StoreComponent(uint8_t* pixel, bool half, uint32_t index, float value)
{
    if (half)
        StorePixel16(pixel + 2 * index, FloatToHalf(value));
    else
        std::memcpy(pixel + 4 * index, &value, 4);
}

// Colour channels in the order A, R, G, B of the channel layouts.
inline void SetLayoutChannel(ColorRGBAf& c, int channel, float v)
{
    (channel == kChannelA ? c.a : channel == kChannelR ? c.r : channel == kChannelG ? c.g : c.b) = v;
}
inline float GetLayoutChannel(const ColorRGBAf& c, int channel)
{
    // Any channel other than A, R and G selects blue, so callers must pass one of the four layout
    // indices.
    return channel == kChannelA ? c.a : channel == kChannelR ? c.r : channel == kChannelG ? c.g : c.b;
}
inline uint8_t GetLayoutChannel(const ColorRGBA32& c, int channel)
{
    return channel == kChannelA ? c.a : channel == kChannelR ? c.r : channel == kChannelG ? c.g : c.b;
}

void ReadComponentPixel(const uint8_t* pixel, TextureFormat format, ColorRGBAf& out)
{
    const FormatChannelLayout& layout = GetFormatChannelLayout(format);
    // Channels the format lacks keep this 1, so an RHalf pixel of 0.5 reads as (0.5, 1, 1, 1).
    ColorRGBAf c(1.0f, 1.0f, 1.0f, 1.0f);
    for (int ch = 0; ch < 4; ++ch)
        if (layout.channels[ch].bits)
            SetLayoutChannel(c, ch, LoadComponent(pixel, layout.isHalf, layout.channels[ch].shift));
    out = c;
}

// Channels without bits in the layout are dropped; an RG format takes red and green and ignores
// the rest.
void WriteComponentPixel(uint8_t* pixel, TextureFormat format, const ColorRGBAf& color)
{
    const FormatChannelLayout& layout = GetFormatChannelLayout(format);
    for (int ch = 0; ch < 4; ++ch)
        if (layout.channels[ch].bits)
            StoreComponent(pixel, layout.isHalf, layout.channels[ch].shift, GetLayoutChannel(color, ch));
}

} // namespace

int WrapPixelCoordinate(int value, int size, bool clamp)
{
    // An empty size gives 0 before std::min could return size - 1, which would be -1.
    if (clamp)
        return size <= 0 || value < 0 ? 0 : std::min(value, size - 1);
    if (size <= 0)
        return 0;
    // 64 bits are needed for the extremes: INT_MIN on size 3 adds 2147483649, which does not fit
    // an int, and lands on 1.
    int64_t v = value;
    // Adds enough whole sizes to make v positive, because % keeps the sign of a negative value.
    // For -5 on size 4, -5 / 4 is -1, so 2 * 4 is added and 3 % 4 gives 3.
    if (v < 0)
        v += (1 - v / size) * int64_t(size);
    return int(v % size);
}

void ReadPixelAsColorRGBA32(const uint8_t* pixel, TextureFormat format, ColorRGBA32& out)
{
    // Component formats are tested first because the integer list below does not contain them and
    // would reject them.
    if (IsComponentFormat(format))
    {
        ColorRGBAf f;
        ReadComponentPixel(pixel, format, f);
        out.SetFromColorRGBAf(f);
        return;
    }
    if (!IsReadableIntegerFormat(format))
    {
        ErrorString(kUnsupportedReadFormat);
        return;
    }
    const FormatChannelLayout& layout = GetFormatChannelLayout(format);
    const uint32_t word = LoadPixelWord(pixel, layout.bytesPerPixel);
    uint8_t v[4];
    for (int ch = 0; ch < 4; ++ch)
    {
        const FormatChannelLayout::Channel& c = layout.channels[ch];
        // The RGB565 word 0x0841 holds fields 1, 2 and 1, which all widen to 8; its missing alpha
        // becomes 255.
        v[ch] = c.bits ? uint8_t(ExpandFieldTo8((word & c.mask) >> c.shift, c.bits)) : 255;
    }
    // The array is indexed in layout order, while the constructor takes red, green, blue, alpha.
    out = ColorRGBA32(v[kChannelR], v[kChannelG], v[kChannelB], v[kChannelA]);
}

void ReadPixelAsColorRGBAf(const uint8_t* pixel, TextureFormat format, ColorRGBAf& out)
{
    if (IsComponentFormat(format))
    {
        ReadComponentPixel(pixel, format, out);
        return;
    }
    if (!IsReadableIntegerFormat(format))
    {
        ErrorString(kUnsupportedReadFormat);
        return;
    }
    const FormatChannelLayout& layout = GetFormatChannelLayout(format);
    const uint32_t word = LoadPixelWord(pixel, layout.bytesPerPixel);
    // Starts at white so that absent channels read as 1, matching the 255 of the byte version.
    ColorRGBAf c(1.0f, 1.0f, 1.0f, 1.0f);
    for (int ch = 0; ch < 4; ++ch)
    {
        const FormatChannelLayout::Channel& field = layout.channels[ch];
        if (field.bits)
            SetLayoutChannel(c, ch, FieldToFloat((word & field.mask) >> field.shift, field.bits));
    }
    out = c;
}

// Packs one integer-format pixel, each channel's field made by fieldOf(channel,
// bits); formats that can not be written log the error and write nothing.
template <class FieldOf> void WriteIntegerPixel(uint8_t* pixel, TextureFormat format, FieldOf fieldOf)
{
    if (!IsWritableIntegerFormat(format))
    {
        ErrorString(kUnsupportedWriteFormat);
        return;
    }
    const FormatChannelLayout& layout = GetFormatChannelLayout(format);
    // Fields are OR-ed into a zeroed word, so each must already fit its bit count; an overflowing
    // one would spill into its neighbour.
    uint32_t word = 0;
    for (int ch = 0; ch < 4; ++ch)
    {
        const FormatChannelLayout::Channel& c = layout.channels[ch];
        if (c.bits)
            word |= fieldOf(ch, uint32_t(c.bits)) << c.shift;
    }
    StorePixelWord(pixel, layout.bytesPerPixel, word);
}

void WritePixelFromColorRGBA32(uint8_t* pixel, const ColorRGBA32& color, TextureFormat format)
{
    // ARGBFloat is excluded on purpose of the condition: from byte colours it falls through to the
    // integer writer, which rejects it with the write error. The float-colour version does accept
    // it.
    if (IsComponentFormat(format) && format != kTexFormatARGBFloat)
    {
        // Close to 1/255, bringing bytes into 0 to 1. The tests compute their expected halves with
        // this same constant.
        const float k = 0.003921569f;
        WriteComponentPixel(pixel, format, ColorRGBAf(color.r * k, color.g * k, color.b * k, color.a * k));
        return;
    }
    // Bytes are truncated to their top bits, not rounded: 128 in a 5-bit field is 128 >> 3 = 16.
    WriteIntegerPixel(pixel, format,
                      [&](int ch, uint32_t bits) { return uint32_t(GetLayoutChannel(color, ch)) >> (8 - bits); });
}

void WritePixelFromColorRGBAf(uint8_t* pixel, const ColorRGBAf& color, TextureFormat format)
{
    if (IsComponentFormat(format))
    {
        WriteComponentPixel(pixel, format, color);
        return;
    }
    // Unlike the byte version, this one rounds, and out-of-range colours are clamped on the way.
    WriteIntegerPixel(pixel, format,
                      [&](int ch, uint32_t bits) { return FloatToField(GetLayoutChannel(color, ch), bits); });
}

ColorRGBAf GetImagePixel(const uint8_t* pixels, int width, int height, TextureFormat format, bool clamp, int x, int y)
{
    // White is also the answer for missing pixels, an empty size and formats that fail to decode.
    ColorRGBAf color(1.0f, 1.0f, 1.0f, 1.0f);
    if (!pixels || width <= 0 || height <= 0)
        return color;
    // From here on both coordinates are inside the image, which the offset arithmetic and the % 4
    // below rely on.
    if (x < 0 || x >= width)
        x = WrapPixelCoordinate(x, width, clamp);
    if (y < 0 || y >= height)
        y = WrapPixelCoordinate(y, height, clamp);
    if (GetDXTBlockBytes(format) != 0)
    {
        const DecodedDXTRegion region = DecompressDXTRegion(pixels, width, height, format, x, y, 1, 1);
        // The region is the whole block around the pixel, so (5, 6) is found at row 2, column 1,
        // index 2 * 4 + 1 = 9.
        if (region.pixels)
            color = ColorRGBAf(ColorRGBA32(region.pixels[(y % 4) * region.width + (x % 4)]));
        return color;
    }
    // Compressed formats other than DXT stop here, since the per-pixel byte offset below has no
    // meaning for them.
    if (IsCompressedTextureFormat(format))
    {
        ErrorString(kUnsupportedReadFormat);
        return color;
    }
    const int bpp = GetTextureFormatBytesPerPixel(format);
    // The index is formed in 64 bits so large images do not overflow. Rows are taken to follow
    // each other without padding.
    ReadPixelAsColorRGBAf(pixels + (int64_t(y) * width + x) * bpp, format, color);
    return color;
}

void SetImagePixel(const ImageReference& image, int x, int y, bool clamp, const ColorRGBAf& color)
{
    if (!image.HasPixels())
        return;
    if (x < 0 || x >= image.GetWidth())
        x = WrapPixelCoordinate(x, image.GetWidth(), clamp);
    if (y < 0 || y >= image.GetHeight())
        y = WrapPixelCoordinate(y, image.GetHeight(), clamp);
    // The row pointer comes from the image itself, so unlike GetImagePixel this does not assume
    // tightly packed rows.
    WritePixelFromColorRGBAf(image.GetRowPtr(y) + int64_t(x) * GetTextureFormatBytesPerPixel(image.GetFormat()), color,
                             image.GetFormat());
}

void ConvertPixels(const void* source, TextureFormat sourceFormat, void* destination, TextureFormat destinationFormat,
                   int count)
{
    if (!source || !destination || count <= 0)
        return;
    if (sourceFormat == destinationFormat)
    {
        // Converting in place is a no-op for equal formats, and memmove also allows partly
        // overlapping spans.
        if (source != destination)
            std::memmove(destination, source, size_t(count) * GetTextureFormatBytesPerPixel(sourceFormat));
        return;
    }
    // The cast only satisfies the constructor's parameter type; the span is passed on as a const
    // image.
    const ImageReference from(count, 1, ComputeTextureRowBytes(count, sourceFormat), sourceFormat,
                              const_cast<void*>(source));
    ImageReference to(count, 1, ComputeTextureRowBytes(count, destinationFormat), destinationFormat, destination);
    to.BlitImage(from, ImageReference::kBlitCopy);
}

DecodedDXTRegion::~DecodedDXTRegion()
{
    free_alloc_internal(pixels, kMemTempAlloc);
}

// Nulling the source leaves a single owner, so the buffer is freed once.
DecodedDXTRegion::DecodedDXTRegion(DecodedDXTRegion&& other) noexcept
    : pixels(std::exchange(other.pixels, nullptr)), blockSize(other.blockSize), width(other.width)
{
}

DecodedDXTRegion& DecodedDXTRegion::operator=(DecodedDXTRegion&& other) noexcept
{
    if (this != &other)
    {
        // The old buffer goes first, as its pointer is about to be overwritten; the
        // self-assignment test keeps this from freeing the buffer being moved.
        free_alloc_internal(pixels, kMemTempAlloc);
        pixels = std::exchange(other.pixels, nullptr);
        blockSize = other.blockSize;
        width = other.width;
    }
    return *this;
}

DecodedDXTRegion DecompressDXTRegion(const uint8_t* data, int width, int height, TextureFormat format, int x, int y,
                                     int regionWidth, int regionHeight)
{
    DecodedDXTRegion region;
    const int blockBytes = GetDXTBlockBytes(format);
    if (blockBytes == 0 || !data || x < 0 || y < 0 || regionWidth <= 0 || regionHeight <= 0)
        return region;
    const int block = GetTextureFormatBlockSize(format);
    // Rounding down by mask works because the block size is a power of two: x = 5 gives 4.
    const int left = x & ~(block - 1);
    const int top = y & ~(block - 1);
    // The part of the first block left of the request counts too. For x = 3 and a width of 2, (2 +
    // 3 + 3) / 4 * 4 = 8, so two blocks are decoded.
    const int64_t alignedWidth = (int64_t(regionWidth) + x % block + block - 1) / block * block;
    const int64_t alignedHeight = (int64_t(regionHeight) + y % block + block - 1) / block * block;
    // Only blocks the image has are read.
    const int64_t blocksWide = (int64_t(width) + block - 1) / block * block;
    const int64_t blocksHigh = (int64_t(height) + block - 1) / block * block;
    // On an 8-wide image, x = 6 with width 4 gives left 4 plus 8 aligned, 12 > 8, and is refused
    // before anything is allocated.
    if (left + alignedWidth > blocksWide || top + alignedHeight > blocksHigh)
        return region;
    region.pixels = static_cast<uint32_t*>(QUELT_MALLOC(kMemTempAlloc, size_t(alignedWidth * alignedHeight) * 4));
    region.blockSize = block;
    region.width = int(alignedWidth);
    // An image narrower than 4 pixels still stores a full block per row.
    const int rowWidth = std::max(width, 4);
    for (int64_t by = 0; by < alignedHeight / block; ++by)
    {
        const int blockRow = int(top / block + by);
        // The size of all block rows above, plus the blocks to the left. In an 8 x 8 DXT1 image,
        // pixel (5, 6) lies at 16 + 8 = 24 bytes.
        const size_t offset =
            size_t(CalculateImageSize(rowWidth, blockRow * block, format)) + size_t(left / block) * blockBytes;
        DecompressDXTBlockRow(format, data + offset, int(alignedWidth / block),
                              region.pixels + by * block * alignedWidth, int(alignedWidth));
    }
    return region;
}
