/*
 * One flag test against the current quality settings; the material argument takes no part.
 */
#include "Runtime/Lighting/PassQuality.h"

#include "Runtime/Rendering/RenderQuality.h"
#include "Runtime/Shaders/ShaderLang/ShaderPass.h"

bool ShouldRenderPassForQuality(const ShaderLang::Pass& pass, const Quelt::Material&)
{
    return !pass.RequiresSoftVegetation() || GetRenderQualityValues().softVegetation;
}
