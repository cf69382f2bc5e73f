/*
 * Computes the time vectors and colour-space constants in one pass and writes them into the
 * device's built-in block. The times come from the caller and the installed query, the constants
 * from the active colour space. Only the query pointer is kept between calls.
 */
#include "Runtime/Shaders/BuiltinTimeParameters.h"

#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Core/Math/SRGBCurves.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/ActiveColorSpaceValues.h"

#include <algorithm>
#include <cmath>

namespace
{
BuiltinTimeQuery gTimeQuery = nullptr;

// A paused or stalled frame still divides by a sane step.
float ClampDeltaTime(float dt)
{
    // Keeps the inverses written below between 5 and 200; a step of 0 would otherwise divide by
    // zero.
    return std::min(std::max(dt, 0.005f), 0.2f);
}
} // namespace

void SetBuiltinTimeQuery(BuiltinTimeQuery query)
{
    gTimeQuery = query;
}

void UpdateBuiltinTimeParameters(float t)
{
    const BuiltinTimeValues time = gTimeQuery != nullptr ? gTimeQuery() : BuiltinTimeValues();
    // Only the level time is replaced by an explicit time; the deltas come from the query either
    // way.
    if (t < 0.0f)
        t = float(time.timeSinceLevelLoad);
    const float dt = ClampDeltaTime(time.deltaTime);
    const float sdt = ClampDeltaTime(time.smoothDeltaTime);
    const float pi = kPI;

    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    Vector4f* v = values.vectors;
    v[kShaderVecTime] = Vector4f(t * 0.05f, t, 2.0f * t, 3.0f * t);
    v[kShaderVecSinTime] = Vector4f(std::sin(t / 8.0f), std::sin(t / 4.0f), std::sin(t / 2.0f), std::sin(t));
    v[kShaderVecCosTime] = Vector4f(std::cos(t / 8.0f), std::cos(t / 4.0f), std::cos(t / 2.0f), std::cos(t));
    v[kShaderVecPiTime] =
        Vector4f(std::fmod(t, pi), std::fmod(2.0f * t, pi), std::fmod(3.0f * t, pi), std::fmod(4.0f * t, pi));
    v[kShaderVecDeltaTime] = Vector4f(dt, sdt, 1.0f / dt, 1.0f / sdt);

    const float grey = GammaToActiveColorSpace(0.5f);
    const float twice = GammaToActiveColorSpace(2.0f);
    // Encoded first, so that linear space decodes it back to about 0.04, while gamma space keeps
    // the encoded 0.2209.
    const float dielectric = GammaToActiveColorSpace(LinearToGammaValue(0.04f));
    v[kShaderVecColorSpaceGrey] = Vector4f(grey, grey, grey, 0.5f);
    v[kShaderVecColorSpaceDouble] = Vector4f(twice, twice, twice, 2.0f);
    v[kShaderVecColorSpaceDielectricSpec] = Vector4f(dielectric, dielectric, dielectric, 1.0f - dielectric);
    if (IsActiveColorSpaceLinear())
    {
        const ColorRGBAf luminance = GammaToLinearColor(ColorRGBAf(0.22f, 0.707f, 0.071f, 1.0f));
        // The last component tells the spaces apart: 1 in linear, 0 in gamma.
        v[kShaderVecColorSpaceLuminance] = Vector4f(luminance.r, luminance.g, luminance.b, 1.0f);
    }
    else
        v[kShaderVecColorSpaceLuminance] = Vector4f(0.22f, 0.707f, 0.071f, 0.0f);
}
