#pragma once
// What cameras, culling and shadows read of the current quality level, the
// player settings and the graphics settings. The rendering core sits below
// the player runtime, so the player installs the reader at start-up; until
// then the defaults below answer (no shadows, no anti-aliasing, forward).
// Main thread.

#include "Runtime/Core/Math/Vector3f.h"

struct RenderQualityValues
{
    // 0 none, 1 hard only, 2 hard and soft.
    int shadows = 0;
    // 0 close fit, 1 stable fit.
    int shadowProjection = 1;
    int shadowCascades = 1;
    float shadowDistance = 0.0f;
    float shadowNearPlaneOffset = 0.0f;
    float shadowCascade2Split = 1.0f / 3.0f;
    Vector3f shadowCascade4Split{0.0666667f, 0.2f, 0.4666667f};
    int antiAliasing = 0;
    bool softParticles = false;
    bool billboardsFaceCameraPosition = false;
    // The player settings' rendering path.
    int defaultRenderingPath = 1;
    bool useScreenSpaceShadows = false;
    int pixelLightCount = 4;
    bool softVegetation = false;
};

typedef void (*RenderQualityFunc)(RenderQualityValues& out);
// Null puts the defaults back.
void SetRenderQualityFunc(RenderQualityFunc func);
RenderQualityValues GetRenderQualityValues();
