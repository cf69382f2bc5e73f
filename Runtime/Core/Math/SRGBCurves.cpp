/*
 * Evaluates both curves piecewise, one channel at a time; the tests run in ascending order, so
 * each relies on the earlier ones having failed.
 */
#include "Runtime/Core/Math/SRGBCurves.h"

#include <cmath>

float GammaToLinearValue(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 2.2f);
}

float LinearToGammaValue(float c)
{
    // Negative values do not survive a round trip: -0.5 decodes to about -0.0387, which is encoded
    // as 0.
    if (c <= 0.0f)
        return 0.0f;
    if (c <= 0.0031308f)
        return 12.92f * c;
    if (c < 1.0f)
        return 1.055f * std::pow(c, 0.4166667f) - 0.055f;
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 0.45454547f);
}

ColorRGBAf GammaToLinearColor(const ColorRGBAf& c)
{
    return ColorRGBAf(GammaToLinearValue(c.r), GammaToLinearValue(c.g), GammaToLinearValue(c.b), c.a);
}

ColorRGBAf LinearToGammaColor(const ColorRGBAf& c)
{
    return ColorRGBAf(LinearToGammaValue(c.r), LinearToGammaValue(c.g), LinearToGammaValue(c.b), c.a);
}
