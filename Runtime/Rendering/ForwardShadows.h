#pragma once
// What the forward loop does for shadows: per shadowed light, the bounds of
// the objects that receive its shadow, the map found in the camera's cache
// or scheduled and rendered (turned into a screen-space mask where the
// settings ask for it, and cached), and the receiver inputs bound for every
// pass that samples it. Records live for one loop call. Main thread.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Rendering/ShadowMapCache.h"

class Camera;
class CullResults;
class RenderTexture;
class SharedLightData;
struct ActiveLight;
struct RenderLoop;
struct ShaderPassContext;
struct ShadowMapJob;

struct ForwardShadowedLight
{
    const ActiveLight* m_Light = nullptr;
    RenderTexture* m_Texture = nullptr;
    Matrix4x4f m_WorldToShadow = Matrix4x4f::identity;
    MinMaxAABB m_ReceiverBounds;
    CachedShadowMap* m_Cached = nullptr;
    // One reference, dropped at the end of the call.
    ShadowMapJob* m_Job = nullptr;
    bool m_ReleaseTexture = false;

    ForwardShadowedLight();
};

typedef dynamic_array<ForwardShadowedLight> ForwardShadowedLights;

// What the receiver inputs read of the loop.
struct ShadowReceiverSetup
{
    const Camera* camera = nullptr;
    float shadowDistance = 0.0f;
    float fadeRadius = 0.0f;
};

// Grows the record of a light other than the main shadowed one; a local
// light wholly beyond the shadow distance gets none.
void AddShadowReceiverBounds(const AABB& bounds, const ActiveLight& light, const Matrix4x4f& worldToCamera,
                             float shadowDistance, ForwardShadowedLights& others);

// Finds cached maps and schedules jobs for the main light (may be null) and
// the others. False drops the main light: it has neither.
bool PrepareForwardShadowMaps(ForwardShadowedLight* main, ForwardShadowedLights& others, const CullResults& results,
                              ShadowMapCache& cache);

// Renders or reuses one light's map, converts it and caches it in the
// cache the maps were looked up in.
void RenderForwardShadowMap(ForwardShadowedLight& light, bool softShadows, const RenderLoop& loop,
                            const ShadowReceiverSetup& receiver, ShadowMapCache& cache, ShaderPassContext& context);

// A directional light's screen-space mask from a cached entry.
RenderTexture* CollectForwardScreenSpaceShadows(const CachedShadowMap& entry, const SharedLightData& light,
                                                bool softShadows, const ShadowReceiverSetup& receiver,
                                                ShaderPassContext& context);

// "_World2Shadow", "_ShadowMapTexture", "_LightPositionRange" (point
// lights), the light's shadow data and "_ShadowOffsets0" to 3.
void SetupShadowReceiverProperties(const SharedLightData& light, RenderTexture* texture,
                                   const Matrix4x4f& worldToShadow, const ShadowReceiverSetup& receiver,
                                   ShaderPassContext& context);

// The end of the loop call: stereo cameras return their marked textures;
// every job reference goes.
void ReleaseForwardShadowedLights(ForwardShadowedLight* main, ForwardShadowedLights& others, bool stereo);
