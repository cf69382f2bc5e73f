#pragma once
// DXT1 and DXT5 encoding of RGBA32 images (blocks by stb_dxt) and software
// decoding of DXT1, DXT3 and DXT5 data (and, through ETCDecompression.h,
// ETC1 and ETC2) into 32-bit pixels with bytes R, G, B, A, for devices that
// cannot sample a compressed format and for pixel reads. Stateless: any
// thread.

#include "Runtime/Textures/TextureFormat.h"

#include <cstdint>

// Encodes RGBA32 pixels (rows of width x 4 bytes) into DXT5 blocks with
// alpha, else DXT1 blocks, in row-major block order. Partial blocks at the
// right and bottom edges repeat the pixels they have.
void CompressImageToDXT(int width, int height, const uint8_t* pixels, uint8_t* destination, bool withAlpha,
                        bool dither);

// True for a compressed format that the device does not sample natively.
bool NeedsCPUDecompression(TextureFormat format);
// One console line naming the format's family.
void PrintDecompressionWarning(TextureFormat format);

// True for the formats DecompressTextureData decodes.
bool HasTextureDecoder(TextureFormat format);

// Decodes the whole blocks of a DXT1, DXT3, DXT5, ETC1 or ETC2 (RGB, RGB A1,
// RGBA) image into the destination (destinationStride pixels a row; it must
// hold the size rounded up to whole blocks). False, with nothing written,
// for any other format.
bool DecompressTextureData(TextureFormat format, int width, int height, const uint8_t* data, int destinationStride,
                           uint32_t* destination);

// Decodes blockCount consecutive blocks into 4 rows of the destination.
void DecompressDXTBlockRow(TextureFormat format, const uint8_t* blocks, int blockCount, uint32_t* destination,
                           int destinationStride);

// Bytes of one 4x4 block of DXT1 (8), DXT3 and DXT5 (16); 0 otherwise.
int GetDXTBlockBytes(TextureFormat format);
