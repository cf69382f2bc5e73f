#pragma once
// Reading a level of a pixel record into an image view of any size and
// format: the source level chosen to match the destination, compressed
// levels decoded first, crunched records decrunched first. Any thread, on a
// record the caller holds.

#include "Runtime/Textures/Image.h"

class SharedTextureData;

// The view's size and format are the destination's; false when the record
// has no such image or its level cannot be decoded.
bool ExtractTextureDataImage(const SharedTextureData& data, ImageReference* dest, ImageReference::BlitMode mode,
                             bool matchMipToSize, int imageIndex);

// The pointer and byte size of one level of one image of a record (any
// format), or null when the record does not hold it whole.
const uint8_t* GetTextureDataLevel(const SharedTextureData& data, int imageIndex, int mipLevel, int& levelWidth,
                                   int& levelHeight, size_t& levelSize);

// Levels the record's bytes really hold (its full chain of the data size,
// or 1), never more than its mip count.
int GetStoredLevelCount(const SharedTextureData& data);
