#include "Runtime/Core/Math/GammaToLinearSpace.h"

#include <cmath>

float GammaToLinearSpace(float value)
{
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    if (value == 1.0f)
        return 1.0f;
    // Values above 1 (HDR intensities) follow the plain power curve.
    return std::pow(value, 2.2f);
}
