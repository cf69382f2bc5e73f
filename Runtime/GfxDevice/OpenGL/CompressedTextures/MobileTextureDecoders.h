#pragma once
// Processor decoders for the block formats of mobile GPUs that no desktop
// device here samples: PVRTC version 1 (2 and 4 bits a pixel, RGB and
// RGBA), ATC (RGB, and RGBA with an interpolated alpha block) and ASTC (LDR
// blocks of 4x4 to 12x12, through Debian's libastcenc). Each writes 32-bit
// pixels with bytes R, G, B, A; the RGB variants give alpha 255. Any
// thread.

#include <cstddef>
#include <cstdint>
#include <string>

// True for the PVRTC, ATC and ASTC texture formats decoded here.
bool IsMobileTextureDecoderFormat(int format);

// The bytes a width x height level of one of those formats takes: whole
// blocks, and for PVRTC whole images of at least 8 x 8 (4 bits) or 16 x 8
// (2 bits) pixels. -1 for another format or a size that is not positive.
int64_t GetMobileTextureLevelBytes(int format, int width, int height);

// Decodes a width x height level into `pixels` (rows `rowBytes` apart; only
// the level's own pixels are written). False, with the reason in `error`
// and nothing read past `dataSize` bytes, when the data is shorter than the
// level needs, the size is not positive, a PVRTC level is not a power of two
// in each direction, or the format is not one of those above.
bool DecodeMobileTextureLevel(int format, int width, int height, const uint8_t* data, size_t dataSize, uint8_t* pixels,
                              size_t rowBytes, std::string& error);
