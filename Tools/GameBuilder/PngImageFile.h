#pragma once
// PNG files of the builder's textures, through libpng: decoded into 8-bit
// RGBA whatever their colour type and depth, and encoded from it (tests make
// their images this way). Rows lie top row first, as in the file. A PNG is
// outside input: its size is checked against the file's, and its decoded
// pixels (width x height x 4 bytes) against a bound, before the pixels are
// allocated, and libpng's faults come back as errors. Any thread.

#include "Tools/GameBuilder/BuilderLimits.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct RgbaImage
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // width x height x 4 bytes, top row first
};

// The largest side of a texture image.
constexpr int kMaxPngImageSide = 16384;

// An image whose decoded pixels would pass maxPixelBytes is refused as too
// large.
bool DecodePngImage(const uint8_t* bytes, size_t size, RgbaImage& image, std::string* error,
                    uint64_t maxPixelBytes = kMaxBuiltObjectBytes);
// Reads a regular file (never a FIFO or a device) and decodes it.
bool ReadPngImageFile(const char* path, RgbaImage& image, std::string* error,
                      uint64_t maxPixelBytes = kMaxBuiltObjectBytes);

enum PngEncodeChannels
{
    kPngGray = 1,
    kPngRGB = 3,
    kPngRGBA = 4,
};
// Encodes the image with that many of its channels (gray takes red).
bool EncodePngImage(const RgbaImage& image, PngEncodeChannels channels, std::vector<uint8_t>& out);
