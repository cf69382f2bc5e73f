#pragma once
// Screen-space shadow masks: a directional light's (cascaded) shadow map
// evaluated once per pixel of the current camera into a screen-sized
// texture that lighting passes read instead of the map. The collector
// material is made on first use and kept for the run. Main thread.

class Camera;
class RenderTexture;
class SharedLightData;
struct ShaderPassContext;

// The mask of the light, drawn with "Hidden/Internal-PrePassCollectShadows"
// (its "PCF_5x5" sub-shader for soft shadows where the device can); the
// cascade parameters and the light's world-to-shadow matrix must be set.
// Hands the shadow map back to the pool unless the camera renders in
// stereo. Null when the collector shader or the mask is missing.
RenderTexture* CollectScreenSpaceShadows(const Camera& camera, const SharedLightData& light, RenderTexture* shadowMap,
                                         int shadowType, ShaderPassContext& context);

// The sub-shader the collector draws with for the shadow type.
int ChooseScreenSpaceShadowSubShader(int shadowType);

// Destroys the collector material (the next collection makes it again).
void ReleaseScreenSpaceShadowMaterial();
