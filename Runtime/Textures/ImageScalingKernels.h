#pragma once
// The row kernels of scaled blits: nearest-neighbour copies of whole pixels
// and bilinear interpolation per working format, all in 16.16 fixed point
// and truncating. Stateless.

#include "Runtime/Textures/PixelConverters.h"

// Nearest-neighbour copy of 1- to 4-byte pixels; null for other sizes.
PixelRowFunction GetNearestScalingKernel(int bytesPerPixel);
// The bilinear kernel of a working format; null when it has none.
PixelRowFunction GetBilinearScalingKernel(TextureFormat format);
