#pragma once
// Whether shadows can be drawn, and the shader inputs with which passes
// sample a shadow map: the shadow keywords of the pass context, the cascade
// parameters and the light's shadow data. Main thread.

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector4f.h"

class Camera;
struct ShaderPassContext;

// Render textures, a depth texture kind, cube render targets and image
// effects.
bool DeviceSupportsShadows();
// The device, the quality level's shadows and, when asked, a positive
// shadow distance.
bool AreShadowsPossible(bool requireDistance);
bool AreSoftShadowsEnabled();

// Tests may answer AreShadowsPossible themselves; null puts the device and
// quality test back.
typedef bool (*ShadowsPossibleFunc)(bool requireDistance);
void SetShadowsPossibleFunc(ShadowsPossibleFunc func);

// The shadow keywords, one bit each in the pass context.
enum ShadowKeyword
{
    kShadowKeywordOff,
    kShadowKeywordDepth,
    kShadowKeywordScreen,
    kShadowKeywordCube,
    kShadowKeywordSoft,
    kShadowKeywordSplitSpheres,
    kShadowKeywordNative,
    kShadowKeywordSingleCascade,
    kShadowKeywordCount
};
int GetShadowKeyword(ShadowKeyword keyword);
// Selects one of "SHADOWS_DEPTH", "SHADOWS_SCREEN" and "SHADOWS_CUBE",
// clearing the other two.
void SelectShadowSamplingKeyword(ShaderPassContext& context, ShadowKeyword keyword);

void SetShadowKeywords(ShaderPassContext& context, int lightType, int shadowType, bool screenSpace, bool softAllowed);
// All eight off, then "SHADOWS_OFF" on.
void SetShadowsOffKeywords(ShaderPassContext& context);

// The cascades' matrices 1 to 3, split distances, spheres and scales into
// the device's built-in values; "SHADOWS_SINGLE_CASCADE" below two.
void SetCascadeShaderParameters(const Matrix4x4f* worldToShadow, int cascadeCount, const float* splitDistances,
                                const Vector4f* splitSpheres, ShaderPassContext& context);

// (1 - strength, far / distance, fade scale, fade offset): the fade runs
// over the last fifth of the distance and ends at the fade radius.
Vector4f CalculateLightShadowData(const Camera& camera, float shadowStrength, float shadowDistance, float fadeRadius);
