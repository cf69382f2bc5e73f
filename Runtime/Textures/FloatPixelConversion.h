#pragma once
// The floating-point path of the blitter: conversions among the eight half
// and float formats, between them and the integer formats (always through
// ARGB32), and bilinear scaling of 16-byte float images. Stateless.

#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/PixelConverters.h"

bool IsFloatOrHalfTextureFormat(TextureFormat format);

// Between two different floating-point formats; null for equal or other
// formats.
PixelRowFunction GetFloatRowConverter(TextureFormat source, TextureFormat destination);
PixelRowFunction GetARGB32ToFloatRowConverter(TextureFormat destination);
PixelRowFunction GetFloatToARGB32RowConverter(TextureFormat source);

// A blit with a half or float format on either side (modes 0 to 2; scaling
// as the integer path decides it). Refusals are logged and leave the
// destination as it was.
void BlitFloatImage(const ImageReference& source, ImageReference& destination, bool scaling);
