#pragma once
// The rules shared by the OpenGL, Direct3D 9, 11 and 12 back-ends for
// texture data a device cannot take as stored: whether a format goes up
// compressed or is decoded on the processor (their answers depend on the
// capabilities record alone), the decode into 32-bit RGBA, and the
// conversion of uncompressed data that applies the usage mode (RGBM) on the
// way into a device's layout. Stateless: any thread.

#include "Runtime/Textures/Image.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct GraphicsCaps;

// Whether the data goes up as DXT and whether it must be decoded on the
// processor first; the usage mode comes back settled (2 RGBM stays only
// where the caps cannot keep it encoded; every other mode becomes 0).
void ClassifyCompressedTextureFormat(int format, int& usageMode, int colorSpace, const GraphicsCaps& caps,
                                     bool& uploadAsDXT, bool& decompress);

// True for the formats DecompressTextureImageForUpload decodes: DXT1, 3 and
// 5, ETC1, ETC2 (RGB, RGB A1, RGBA), PVRTC, ATC and ASTC.
bool CanDecompressTextureImageForUpload(int format);

// The bytes of a width x height level that the decode reads: whole blocks
// (for PVRTC whole images of its minimum size). -1 for a format without a
// decoder or a size that is not positive.
int64_t GetDecompressedLevelSourceBytes(int format, int width, int height);

// Decodes a block-compressed image of `dataSize` bytes into RGBA32 of at
// least 4 x 4 pixels (rows max(width, 4) pixels apart; `rowBytes` reports
// width x 4), RGBM-decoded with usage mode 2. False when no decoder exists
// for the format, the size is not positive, the data is shorter than the
// level needs or the decoder refuses it: the buffer then holds zeros,
// nothing past the data was read, and `error` (when given) says why.
bool DecompressTextureImageForUpload(int width, int height, int format, const uint8_t* data, size_t dataSize,
                                     std::vector<uint8_t>& buffer, int& rowBytes, int usageMode,
                                     std::string* error = nullptr);
// The same with data that holds the bytes GetDecompressedLevelSourceBytes
// gives.
bool DecompressTextureImageForUpload(int width, int height, int format, const uint8_t* data,
                                     std::vector<uint8_t>& buffer, int& rowBytes, int usageMode);

// Converts the source into the destination (same width and height) when the
// usage mode or the colour space asks for more than a plain blit: RGBM data
// (usage mode 2) is decoded, through a temporary RGBA32 image held in
// `temporary` when the destination is neither RGBA32 nor ARGB32. False, with
// nothing written, when there is nothing to do here (usage mode 0, colour
// space not 2) or an image has no pixels: the caller then blits as usual.
bool ConvertTextureImageForUpload(const ImageReference& source, ImageReference& destination,
                                  ImageReference::BlitMode mode, int usageMode, int colorSpace,
                                  std::vector<uint8_t>& temporary);
