#pragma once
// The sRGB transfer curves in single precision, as shaders and property
// sheets use them: exactly 1 maps to 1, and values above 1 follow a plain
// power so that HDR colours survive the round trip. Pure functions: any
// thread.

#include "Runtime/Core/Math/ColorRGBA.h"

// Decoding of one value: c <= 0.04045 gives c / 12.92, c < 1 the sRGB curve,
// c > 1 gives c to the power 2.2.
float GammaToLinearValue(float c);
// Encoding of one value: c <= 0 gives 0, c <= 0.0031308 gives 12.92 c, c < 1
// the sRGB curve, c > 1 gives c to the power 1 / 2.2.
float LinearToGammaValue(float c);

// r, g and b through the curve; alpha unchanged.
ColorRGBAf GammaToLinearColor(const ColorRGBAf& c);
ColorRGBAf LinearToGammaColor(const ColorRGBAf& c);
