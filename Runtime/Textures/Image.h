#pragma once
// CPU pixel buffers. ImageReference is a non-owning view of a 2D array of
// pixels in one TextureFormat (rows top first in memory order, m_RowBytes
// apart); Image is a view that owns its pixels. Operations on views fail
// soft: a view without pixels, a zero size or a format outside the image
// formats makes them do nothing. No locks: any thread, as long as no other
// thread writes the same pixels.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Textures/TextureFormat.h"

#include <cstdint>

class ImageReference
{
public:
    enum BlitMode
    {
        kBlitCopy = 0,
        kBlitNearest = 1,
        kBlitBilinear = 2,
        kBlitFiltered = 3,
    };

    enum ClearChannels
    {
        kClearColor = 1,
        kClearAlpha = 2,
        kClearAll = 3,
    };

    ImageReference() = default;
    // Keeps the pointer only when the sizes are positive and the format is an
    // image format.
    ImageReference(int width, int height, int rowBytes, TextureFormat format, void* pixels);

    TextureFormat GetFormat() const { return m_Format; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetImageData() const { return m_Image; }
    uint8_t* GetRowPtr(int y) const { return m_Image + int64_t(y) * m_RowBytes; }
    bool HasPixels() const { return m_Image != nullptr; }

    // The view of a rectangle, clipped to this view, same format and row
    // bytes.
    ImageReference GetSubImage(int x, int y, int width, int height) const;

    // Modes 0 to 2 convert and scale, mode 3 resamples through the filter.
    void BlitImage(const ImageReference& source, BlitMode mode = kBlitCopy);
    // Copies the source with its top-left corner at (x, y), clipped, as mode 0.
    void BlitImageAt(int x, int y, const ImageReference& source);
    void FlipVertically();
    // Sets the channels selected by ClearChannels flags; the rest keep their
    // bits. Half and float images are refused.
    void ClearImage(const ColorRGBA32& color, int channelFlags = kClearAll);
    // Fills the area right of and below the valid top-left rectangle by
    // repeating its last column and row.
    void ExtendEdges(int validWidth, int validHeight);

protected:
    TextureFormat m_Format = kTexFormatNone;
    int m_Width = 0;
    int m_Height = 0;
    int m_RowBytes = 0;
    uint8_t* m_Image = nullptr;
};

// A view that owns its pixels: m_Height x m_RowBytes + 16 bytes, label
// NewDelete, 16-byte aligned; rows are exactly width x bytes per pixel.
class Image : public ImageReference
{
public:
    Image() = default;
    Image(int width, int height, TextureFormat format);
    ~Image();
    Image(const Image& other);
    Image& operator=(const Image& other);
    Image(Image&& other) noexcept;
    Image& operator=(Image&& other) noexcept;

    // New sizes and format; the block stays when it is large enough (exactly
    // as large with exactSize). The pixel content is not preserved.
    void Reformat(int width, int height, TextureFormat format, bool exactSize = false);
    // Takes the source's sizes and format and copies its pixels (mode 0).
    void SetImage(const ImageReference& source, bool exactSize = false);
    // Replaces the pixels by the source blitted at the new size and format;
    // the source may be this image.
    void ReformatImage(const ImageReference& source, int width, int height, TextureFormat format,
                       BlitMode mode = kBlitBilinear);
    void ReformatImageIfNeeded(int width, int height, TextureFormat format, BlitMode mode = kBlitBilinear);

private:
    void FreeBlock();
};

// Decodes RGBM-encoded 4-byte pixels of an integer format in place: each
// colour channel times range x alpha / 510, capped at 255; alpha becomes 255.
void DecodeRGBMInPlace(int width, int height, uint8_t* pixels, int rowBytes, TextureFormat format, int range);

// Copies the block rows of compressed data into a destination with wider
// rows and more block rows; with zeroFill the rest of the destination is
// zeroed. Formats whose data is not a row-major grid of blocks (PVRTC,
// crunched, uncompressed) are refused with an error and false.
bool CopyCompressedBlocks(TextureFormat format, const uint8_t* source, int sourceWidth, int sourceHeight,
                          uint8_t* destination, int destinationWidth, int destinationHeight, bool zeroFill);

// Re-packs DXT1 blocks as DXT5 blocks with opaque alpha.
void ConvertDXT1ToDXT5Blocks(const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* destination,
                             int destinationWidth);
