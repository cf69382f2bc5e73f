#pragma once
// The light falloff curves and the light texture matrix: the one copy the
// attenuation texture, the light lists and the light set-up all use. Pure;
// any thread.

class Matrix4x4f;
class SharedLightData;

// x is the squared distance over the squared range: 1 / (1 + 25 x), faded
// to 0 between just above 0.64 and 1, and 0 beyond 1.
float LightAttenuateNormalized(float x);
// 1 / (1 + 25 × distance² / range²).
float LightAttenuateApprox(float squaredDistance, float range);
// From world space into the light's texture space; a directional light
// without a cookie and area lights leave out unchanged.
void GetLightMatrix(const SharedLightData& light, Matrix4x4f& out);
