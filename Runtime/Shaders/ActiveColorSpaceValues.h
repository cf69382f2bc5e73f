#pragma once
// Colour values as the GPU receives them: converted from gamma to linear in
// a linear-space project, unchanged in gamma space. The active colour space
// is asked on every call. Main thread (it reads the player settings).

#include "Runtime/Core/Math/ColorRGBA.h"

bool IsActiveColorSpaceLinear();
// The value itself outside linear space, else its sRGB decoding.
float GammaToActiveColorSpace(float c);
// r, g and b as GammaToActiveColorSpace; alpha unchanged.
ColorRGBAf GammaToActiveColorSpace(const ColorRGBAf& c);
// Back from what the GPU receives to what was set: r, g and b encoded in
// linear space only.
ColorRGBAf LinearToGammaColorIfLinear(const ColorRGBAf& c);
