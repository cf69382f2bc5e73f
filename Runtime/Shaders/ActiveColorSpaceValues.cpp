/*
 * Converts colour values between gamma and linear only while the active colour space is linear.
 * The three converters share one check, so they switch together and otherwise return their input.
 */
#include "Runtime/Shaders/ActiveColorSpaceValues.h"

#include "Runtime/Core/Math/SRGBCurves.h"
#include "Runtime/Objects/ActiveColorSpace.h"

bool IsActiveColorSpaceLinear()
{
    return GetActiveColorSpace() == kLinearColorSpace;
}

float GammaToActiveColorSpace(float c)
{
    return IsActiveColorSpaceLinear() ? GammaToLinearValue(c) : c;
}

ColorRGBAf GammaToActiveColorSpace(const ColorRGBAf& c)
{
    return IsActiveColorSpaceLinear() ? GammaToLinearColor(c) : c;
}

ColorRGBAf LinearToGammaColorIfLinear(const ColorRGBAf& c)
{
    return IsActiveColorSpaceLinear() ? LinearToGammaColor(c) : c;
}
