#pragma once
// Single pixels of an image read and written in every image format, with
// the sampler's wrap rule (repeat or clamp); pixels of DXT1, DXT3 and DXT5
// images are read by decoding their block. Also spans of pixels converted
// between formats and block-aligned rectangles of DXT data decoded. Any
// thread; unsupported formats log an error and leave the output alone.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Textures/Image.h"

#include <cstdint>

// The colour of pixel (x, y) of a tightly packed image; white for a
// compressed format that cannot be decoded here.
ColorRGBAf GetImagePixel(const uint8_t* pixels, int width, int height, TextureFormat format, bool clamp, int x, int y);
void SetImagePixel(const ImageReference& image, int x, int y, bool clamp, const ColorRGBAf& color);

// Decode one pixel into the output; unsupported formats leave it as it was.
void ReadPixelAsColorRGBAf(const uint8_t* pixel, TextureFormat format, ColorRGBAf& out);
void ReadPixelAsColorRGBA32(const uint8_t* pixel, TextureFormat format, ColorRGBA32& out);
// Encode one pixel; unsupported formats write nothing.
void WritePixelFromColorRGBAf(uint8_t* pixel, const ColorRGBAf& color, TextureFormat format);
void WritePixelFromColorRGBA32(uint8_t* pixel, const ColorRGBA32& color, TextureFormat format);

// Converts count pixels: equal formats are copied, others blitted as one
// row.
void ConvertPixels(const void* source, TextureFormat sourceFormat, void* destination, TextureFormat destinationFormat,
                   int count);

// Pixels decoded from DXT data, owned by this record (label TempAlloc).
// Pixel (x + i, y + j) of the request lies at row (y mod 4 + j), column
// (x mod 4 + i) of `width` pixels.
struct DecodedDXTRegion
{
    uint32_t* pixels = nullptr;
    int blockSize = 0;
    int width = 0;

    DecodedDXTRegion() = default;
    ~DecodedDXTRegion();
    DecodedDXTRegion(DecodedDXTRegion&& other) noexcept;
    DecodedDXTRegion& operator=(DecodedDXTRegion&& other) noexcept;
    DecodedDXTRegion(const DecodedDXTRegion&) = delete;
    DecodedDXTRegion& operator=(const DecodedDXTRegion&) = delete;
};

// Decodes the 4x4-aligned rectangle covering the request. A request
// reaching outside the image's blocks gives a region without pixels.
DecodedDXTRegion DecompressDXTRegion(const uint8_t* data, int width, int height, TextureFormat format, int x, int y,
                                     int regionWidth, int regionHeight);

// A coordinate wrapped into [0, size) as the sampler does: clamped, or
// repeated (negative values from the far edge).
int WrapPixelCoordinate(int value, int size, bool clamp);
