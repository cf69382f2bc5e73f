#pragma once
// One value from gamma (sRGB) to linear space, as the HDR decode values and
// the colour-space-aware texture code use it. Any thread.

// At most 0.04045: value / 12.92; below 1: the sRGB curve; exactly 1: 1;
// above 1: value to the power 2.2.
float GammaToLinearSpace(float value);
