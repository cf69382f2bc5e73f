#pragma once
// Regenerating the mip levels of an image chain from its level 0. Plain
// memory: any thread, on pixels the caller owns.

#include "Runtime/Textures/TextureFormat.h"

#include <cstddef>
#include <cstdint>

// Levels 1 and up of a chain of `width` x `height` x `depth`, the levels one
// after the other, within `size` bytes. Each level is the previous one
// scaled bilinearly to half (per channel, whatever the format's packing);
// volume slices are the average of two scaled source slices. Formats
// without an image view are left alone.
void GenerateMipChain(uint8_t* pixels, int width, int height, int depth, TextureFormat format, size_t size);
