#pragma once
// Software decoding of the ETC family of block formats (4 x 4 blocks) into
// 32-bit pixels with bytes R, G, B, A: ETC1 RGB, ETC2 RGB with its T, H and
// planar modes, ETC2 RGB with punch-through alpha, and ETC2 RGBA with its
// EAC alpha block. For devices that cannot sample them. Stateless: any
// thread.

#include "Runtime/Textures/TextureFormat.h"

#include <cstdint>

// True for the formats DecompressETCTextureData decodes.
bool IsETCDecodableFormat(TextureFormat format);

// Decodes the whole blocks of an image (row-major blocks, 8 bytes each, 16
// with the EAC alpha block first) into the destination, destinationStride
// pixels a row; it must hold the size rounded up to whole blocks. False,
// with nothing written, for any other format.
bool DecompressETCTextureData(TextureFormat format, int width, int height, const uint8_t* data, int destinationStride,
                              uint32_t* destination);
