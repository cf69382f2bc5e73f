#pragma once
// Turns crunch-compressed texture data (formats 28 and 29) into DXT data
// through the crunch decompressor. Any thread; the output is the caller's.

#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/TextureFormat.h"

#include <cstdint>

inline bool IsCrunchedTextureFormat(TextureFormat format)
{
    return format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched;
}

// The chain of every face, face after face, in DXT1, DXT3 or DXT5 (returned
// in format, with its byte count in size); null, with an error logged, when
// the data does not unpack.
uint8_t* DecompressCrunchTexture(const uint8_t* data, uint32_t& size, TextureFormat& format, int mipCount, int width,
                                 int height, int faceCount, MemLabelIdentifier label);

// Why crunched bytes cannot give the chain of `mipCount` levels of each of
// `faceCount` faces of width x height (they do not parse, or describe
// another size); null when they can. Reads only the header and level table,
// so a record can be refused before anything of its size is allocated.
const char* CrunchedDataError(const uint8_t* data, size_t size, int width, int height, int mipCount, int faceCount);

// A temporary record (TempAlloc) with the decompressed bytes of a crunched
// record; null, after logging "Decrunching failed.", when that fails. Other
// formats give null without a message.
SharedTextureData* DecrunchTextureData(const SharedTextureData& data);
