/*
 * Pixel storage and the operations on it. ImageReference is a view of pixels held elsewhere; Image
 * adds a block it allocates, frees and moves. An empty or unsupported shape gives a null pixel
 * pointer, which the operations test before touching memory. An Image changes shape through
 * Reformat, which does not carry pixels over, or ReformatImage, which fills a new block before
 * freeing the old one. Free functions work on raw buffers: in-place RGBM decoding and copies of
 * compressed blocks.
 */
#include "Runtime/Textures/Image.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Textures/PixelWords.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace
{
bool ImageAllowsPixels(int width, int height, TextureFormat format)
{
    return width > 0 && height > 0 && format > 0 && IsImageTextureFormat(format);
}

// Owned rows are exactly width x bytes per pixel; a width whose row would
// not fit the 32-bit row bytes gets no pixels.
int OwnedRowBytes(int width, TextureFormat format)
{
    // Computed in 64 bits: a width of 2^28 at 16 bytes a pixel gives 2^32, which becomes 0 here
    // and makes AllocateImageBlock return null.
    const int64_t rowBytes = int64_t(width) * GetTextureFormatBytesPerPixel(format);
    return rowBytes > INT_MAX || rowBytes < 0 ? 0 : int(rowBytes);
}

// The block of an owned image: height rows and 16 spare bytes. Null when
// the shape allows no pixels or the memory is refused.
uint8_t* AllocateImageBlock(int width, int height, int rowBytes, TextureFormat format)
{
    if (!ImageAllowsPixels(width, height, format) || rowBytes <= 0)
        return nullptr;
    const uint64_t bytes = uint64_t(height) * uint64_t(rowBytes) + 16;
    return static_cast<uint8_t*>(
        malloc_internal(bytes, 16, kMemNewDelete, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
}
} // namespace

// Drops the caller's pointer when the shape allows no pixels, so the view then counts as empty.
// Width and height are stored either way.
ImageReference::ImageReference(int width, int height, int rowBytes, TextureFormat format, void* pixels)
    : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(rowBytes),
      m_Image(ImageAllowsPixels(width, height, format) ? static_cast<uint8_t*>(pixels) : nullptr)
{
}

ImageReference ImageReference::GetSubImage(int x, int y, int width, int height) const
{
    if (!m_Image)
        return ImageReference(0, 0, 0, m_Format, nullptr);
    // The start is clamped without shortening the request: x = -2 with width 5 gives columns 0 to
    // 4. The end is cut at the image: x = 8 with width 5 in an image 10 wide leaves 2 columns. The
    // 64-bit sums keep a huge width from overflowing.
    const int startX = std::clamp(x, 0, m_Width);
    const int startY = std::clamp(y, 0, m_Height);
    const int w = int(std::max<int64_t>(std::min<int64_t>(int64_t(startX) + width, m_Width) - startX, 0));
    const int h = int(std::max<int64_t>(std::min<int64_t>(int64_t(startY) + height, m_Height) - startY, 0));
    uint8_t* p = m_Image + int64_t(startX) * GetTextureFormatBytesPerPixel(m_Format) + int64_t(startY) * m_RowBytes;
    // The view keeps the parent's row bytes, so its rows step over the pixels outside it.
    return ImageReference(w, h, m_RowBytes, m_Format, p);
}

void ImageReference::BlitImageAt(int x, int y, const ImageReference& source)
{
    if (!m_Image || !source.m_Image)
        return;
    // Overlap of this image with the source placed at (x, y), which may be negative. With 10
    // columns here and a source 8 wide, x = -3 gives min(10, 5) - 0 = 5 columns, and x = 6 gives
    // min(10, 14) - 6 = 4.
    const int64_t w = std::max<int64_t>(std::min<int64_t>(m_Width, int64_t(source.m_Width) + x) - std::max(x, 0), 0);
    const int64_t h = std::max<int64_t>(std::min<int64_t>(m_Height, int64_t(source.m_Height) + y) - std::max(y, 0), 0);
    if (w == 0 || h == 0)
        return;
    // Source columns cut off on the left: 0 - (-3) = 3 in the first example. A non-empty overlap
    // keeps this inside the source, so it fits an int.
    const int64_t sx = int64_t(std::max(x, 0)) - x;
    const int64_t sy = int64_t(std::max(y, 0)) - y;
    ImageReference from = source.GetSubImage(int(sx), int(sy), int(w), int(h));
    ImageReference to = GetSubImage(std::max(x, 0), std::max(y, 0), int(w), int(h));
    to.BlitImage(from, kBlitCopy);
}

void ImageReference::FlipVertically()
{
    if (!m_Image || m_Width <= 0 || m_Height <= 1)
        return;
    const size_t rowBytes = size_t(m_Width) * GetTextureFormatBytesPerPixel(m_Format);
    uint8_t* upper = m_Image;
    uint8_t* lower = GetRowPtr(m_Height - 1);
    // Swaps rows from both ends inwards; the middle row of an odd height stays in place. Only
    // pixel bytes are exchanged, not padding or the pixels beside a sub-image.
    while (upper < lower)
    {
        std::swap_ranges(upper, upper + rowBytes, lower);
        upper += m_RowBytes;
        lower -= m_RowBytes;
    }
}

void ImageReference::ClearImage(const ColorRGBA32& color, int channelFlags)
{
    if (!m_Image)
        return;
    if (IsHalfTextureFormat(m_Format) || IsFloatTextureFormat(m_Format))
    {
        ErrorString("Clearing float images not supported in player");
        return;
    }
    // The RGBA32 layout that YUY2 would get does not fit its 2-byte pixels.
    if (m_Format == kTexFormatYUY2)
        return;
    const FormatChannelLayout& layout = GetFormatChannelLayout(m_Format);
    // Ordered as the layout's channels. The loop gathers the selected fields into one pixel word
    // and one mask; a 5-bit field given 200 stores 200 >> 3 = 25.
    const uint8_t values[4] = {color.a, color.r, color.g, color.b};
    uint32_t value = 0;
    uint32_t mask = 0;
    for (int c = 0; c < 4; ++c)
    {
        const bool selected = c == kChannelA ? (channelFlags & kClearAlpha) != 0 : (channelFlags & kClearColor) != 0;
        const FormatChannelLayout::Channel& ch = layout.channels[c];
        if (!selected || ch.bits == 0)
            continue;
        // The value's top bit meets the field's top bit; lower bits are cut.
        value |= (uint32_t(values[c]) >> (8 - ch.bits)) << ch.shift;
        mask |= ch.mask;
    }
    if (mask == 0)
        return;
    const int bpp = layout.bytesPerPixel;
    value &= mask;
    for (int y = 0; y < m_Height; ++y)
    {
        uint8_t* p = GetRowPtr(y);
        // Reads each pixel back so that the channels outside the mask keep their bits.
        for (int x = 0; x < m_Width; ++x, p += bpp)
            StorePixelWord(p, bpp, value | (LoadPixelWord(p, bpp) & ~mask));
    }
}

void ImageReference::ExtendEdges(int validWidth, int validHeight)
{
    if (!m_Image || validWidth <= 0 || validHeight <= 0)
        return;
    // The valid part is the top left corner. With 5 x 3 valid pixels in an 8 x 4 image, columns 5
    // to 7 repeat column 4, then row 3 copies row 2. The columns have to come first, or the copied
    // row would carry unfilled pixels.
    validWidth = std::min(validWidth, m_Width);
    validHeight = std::min(validHeight, m_Height);
    const int bpp = GetTextureFormatBytesPerPixel(m_Format);
    for (int y = 0; y < validHeight; ++y)
    {
        uint8_t* row = GetRowPtr(y);
        const uint8_t* last = row + (validWidth - 1) * bpp;
        for (int x = validWidth; x < m_Width; ++x)
            std::memcpy(row + x * bpp, last, bpp);
    }
    // Rows below repeat the last valid row, already extended to the right.
    const uint8_t* lastRow = GetRowPtr(validHeight - 1);
    for (int y = validHeight; y < m_Height; ++y)
        std::memcpy(GetRowPtr(y), lastRow, size_t(m_Width) * bpp);
}

Image::Image(int width, int height, TextureFormat format)
{
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = OwnedRowBytes(width, format);
    // Null when the shape is refused or memory runs out; width, height and format still read as
    // requested.
    m_Image = AllocateImageBlock(width, height, m_RowBytes, format);
}

Image::~Image()
{
    FreeBlock();
}

Image::Image(const Image& other) : ImageReference()
{
    // The base starts out empty because SetImage compares the current shape and block with the new
    // one.
    SetImage(other);
}

Image& Image::operator=(const Image& other)
{
    SetImage(other);
    return *this;
}

Image::Image(Image&& other) noexcept : ImageReference(other)
{
    // The block now belongs to this image; without this both destructors would free it.
    other.m_Image = nullptr;
}

Image& Image::operator=(Image&& other) noexcept
{
    // A self-move would otherwise free the block it is about to keep.
    if (this != &other)
    {
        FreeBlock();
        static_cast<ImageReference&>(*this) = other;
        other.m_Image = nullptr;
    }
    return *this;
}

void Image::FreeBlock()
{
    free_alloc_internal(m_Image, kMemNewDelete);
    // Nulled so that a later call cannot free the same block again.
    m_Image = nullptr;
}

void Image::Reformat(int width, int height, TextureFormat format, bool exactSize)
{
    // Taken before the members change. Each size counts the rows plus one pixel, which the 16
    // spare bytes cover, so a kept block holds the new rows: one RGBAFloat pixel counts 16 + 16 =
    // 32, and 31 one-byte pixels count 31 + 1 = 32.
    const int64_t oldNominal = int64_t(m_Height) * m_RowBytes + GetTextureFormatBytesPerPixel(m_Format);
    const int rowBytes = OwnedRowBytes(width, format);
    const int64_t newNominal = int64_t(height) * rowBytes + GetTextureFormatBytesPerPixel(format);
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = rowBytes;
    // A shape that allows no pixels holds no block, so no operation ever
    // takes a kept block for pixels of a format without them.
    if (!ImageAllowsPixels(width, height, format) || rowBytes <= 0)
    {
        FreeBlock();
        return;
    }
    // With exactSize, 4 x 4 RGBA32 (64 + 4 = 68) keeps its block for 8 x 2 but not for 2 x 2 (20);
    // without it both keep it. A kept block still holds the old bytes, so the caller has to fill
    // it.
    const bool keep = m_Image && (exactSize ? oldNominal == newNominal : oldNominal >= newNominal);
    if (keep)
        return;
    FreeBlock();
    m_Image = AllocateImageBlock(width, height, rowBytes, format);
}

void Image::SetImage(const ImageReference& source, bool exactSize)
{
    if (&source == this)
        return;
    // A view into this image's own block would lose its pixels to the
    // reformat; take the path that fills a new block first.
    const uint8_t* p = source.GetImageData();
    if (p && m_Image && p >= m_Image && p < m_Image + int64_t(m_Height) * m_RowBytes + 16)
    {
        ReformatImage(source, source.GetWidth(), source.GetHeight(), source.GetFormat(), kBlitCopy);
        return;
    }
    Reformat(source.GetWidth(), source.GetHeight(), source.GetFormat(), exactSize);
    // The shapes now agree, so the blit is a plain copy. A source without pixels leaves the
    // block's contents unset.
    if (m_Image && source.HasPixels())
        BlitImage(source, kBlitCopy);
}

void Image::ReformatImage(const ImageReference& source, int width, int height, TextureFormat format, BlitMode mode)
{
    // The new block is filled while the old one and the members are intact, since source may be
    // this image or a view into it. Without source pixels, or with a mode out of range, it is
    // installed unfilled. If it cannot be allocated, the image ends with the new shape and no
    // pixels.
    const int rowBytes = OwnedRowBytes(width, format);
    uint8_t* block = AllocateImageBlock(width, height, rowBytes, format);
    ImageReference target(width, height, rowBytes, format, block);
    if (source.HasPixels() && mode >= kBlitCopy && mode <= kBlitFiltered)
        target.BlitImage(source, mode);
    FreeBlock();
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = rowBytes;
    m_Image = block;
}

void Image::ReformatImageIfNeeded(int width, int height, TextureFormat format, BlitMode mode)
{
    if (width != m_Width || height != m_Height || format != m_Format)
        ReformatImage(*this, width, height, format, mode);
}

void DecodeRGBMInPlace(int width, int height, uint8_t* pixels, int rowBytes, TextureFormat format, int range)
{
    const FormatChannelLayout& layout = GetFormatChannelLayout(format);
    if (!pixels || width <= 0 || height <= 0 || !layout.isInteger || layout.bytesPerPixel != 4)
        return;
    const FormatChannelLayout::Channel& alpha = layout.channels[kChannelA];
    for (int y = 0; y < height; ++y)
    {
        uint8_t* p = pixels + int64_t(y) * rowBytes;
        for (int x = 0; x < width; ++x, p += 4)
        {
            const uint32_t w = LoadPixel32(p);
            // Each colour becomes v x range x alpha / 510, rounded down and capped at 255. Range 8
            // and alpha 255 give m = 2040: v = 32 becomes 128, while v = 64 would be 256 and is
            // capped.
            const uint32_t m = uint32_t(range) * ((w & alpha.mask) >> alpha.shift);
            // The multiplier has been applied to the colours, so alpha is written as opaque.
            uint32_t out = alpha.mask != 0 ? (255u << alpha.shift) : 0u;
            for (int c = kChannelR; c <= kChannelB; ++c)
            {
                const FormatChannelLayout::Channel& ch = layout.channels[c];
                const uint32_t v = (w & ch.mask) >> ch.shift;
                out |= std::min<uint32_t>(255u, (v * m) / 510u) << ch.shift;
            }
            StorePixel32(p, out);
        }
    }
}

namespace
{
struct CompressedBlockShape
{
    int width;
    int height;
    int bytes;
};

// The blocks of formats whose data is a row-major grid of blocks.
bool GetCompressedBlockShape(TextureFormat format, CompressedBlockShape& shape)
{
    switch (format)
    {
    case kTexFormatDXT1:
    case kTexFormatETC_RGB4:
    case kTexFormatATC_RGB4:
    case kTexFormatEAC_R:
    case kTexFormatEAC_R_SIGNED:
    case kTexFormatETC2_RGB:
    case kTexFormatETC2_RGBA1:
        shape = {4, 4, 8};
        return true;
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    case kTexFormatATC_RGBA8:
    case kTexFormatEAC_RG:
    case kTexFormatEAC_RG_SIGNED:
    case kTexFormatETC2_RGBA8:
        shape = {4, 4, 16};
        return true;
    default:
        break;
    }
    const int astcEdges[] = {4, 5, 6, 8, 10, 12};
    // Relies on the enum listing the six RGB sizes and then the six RGBA sizes in the same order:
    // offset 7 gives 7 % 6 = 1, a 5 x 5 block.
    if (format >= kTexFormatASTC_RGB_4x4 && format <= kTexFormatASTC_RGBA_12x12)
    {
        const int n = astcEdges[(format - kTexFormatASTC_RGB_4x4) % 6];
        shape = {n, n, 16};
        return true;
    }
    return false;
}

int CompressedBlockCount(int pixels, int blockEdge)
{
    // Rounds up, as a partly covered block is stored whole: 5 pixels at edge 4 take 2 blocks.
    return (pixels + blockEdge - 1) / blockEdge;
}
} // namespace

bool CopyCompressedBlocks(TextureFormat format, const uint8_t* source, int sourceWidth, int sourceHeight,
                          uint8_t* destination, int destinationWidth, int destinationHeight, bool zeroFill)
{
    CompressedBlockShape shape;
    if (!GetCompressedBlockShape(format, shape))
    {
        // PVRTC data is not a row-major grid of blocks, crunched data is no
        // blocks at all: a row-wise copy would scramble or overrun them.
        ErrorString(Format("Copying compressed blocks of texture format %d is not supported", int(format)).c_str());
        return false;
    }
    if (!source || !destination || sourceWidth <= 0 || sourceHeight <= 0 || destinationWidth <= 0 ||
        destinationHeight <= 0)
        return false;
    const int srcBlocksX = CompressedBlockCount(sourceWidth, shape.width);
    const int srcBlocksY = CompressedBlockCount(sourceHeight, shape.height);
    const int dstBlocksX = CompressedBlockCount(destinationWidth, shape.width);
    const int dstBlocksY = CompressedBlockCount(destinationHeight, shape.height);
    // A narrower or shorter destination takes what fits rather than being
    // written past its end.
    const int copyX = std::min(srcBlocksX, dstBlocksX);
    const int copyY = std::min(srcBlocksY, dstBlocksY);
    // Both buffers are tightly packed. An 8 x 8 DXT1 source in a 16 x 16 destination has srcRow
    // 16, dstRow 32 and copied 16; zeroFill clears 16 bytes behind each of the 2 copied rows and
    // the 2 rows below. Without it those blocks keep their old bytes.
    const size_t srcRow = size_t(srcBlocksX) * shape.bytes;
    const size_t dstRow = size_t(dstBlocksX) * shape.bytes;
    const size_t copied = size_t(copyX) * shape.bytes;
    for (int by = 0; by < copyY; ++by)
    {
        uint8_t* d = destination + by * dstRow;
        std::memcpy(d, source + by * srcRow, copied);
        if (zeroFill)
            std::memset(d + copied, 0, dstRow - copied);
    }
    if (zeroFill)
        std::memset(destination + copyY * dstRow, 0, size_t(dstBlocksY - copyY) * dstRow);
    return true;
}

void ConvertDXT1ToDXT5Blocks(const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* destination,
                             int destinationWidth)
{
    if (!source || !destination || sourceWidth <= 0 || sourceHeight <= 0)
        return;
    const int srcBlocksX = CompressedBlockCount(sourceWidth, 4);
    const int blocksY = CompressedBlockCount(sourceHeight, 4);
    const int dstBlocksX = CompressedBlockCount(destinationWidth, 4);
    // The destination needs room for all the source's block rows, as its height is not passed in.
    // Columns that do not fit are skipped, and extra destination columns stay untouched.
    const int blocksX = std::min(srcBlocksX, dstBlocksX);
    for (int by = 0; by < blocksY; ++by)
    {
        const uint8_t* s = source + size_t(by) * srcBlocksX * 8;
        uint8_t* d = destination + size_t(by) * dstBlocksX * 16;
        for (int bx = 0; bx < blocksX; ++bx, s += 8, d += 16)
        {
            // Both alpha end points 255: every pixel opaque whatever its index.
            std::memset(d, 0xFF, 8);
            // The colour half of a DXT5 block follows its alpha half and has the DXT1 field
            // layout, so the 8 bytes are copied unchanged.
            std::memcpy(d + 8, s, 8);
        }
    }
}
