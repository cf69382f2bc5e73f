#pragma once
// Light culling: which lights of the light manager a camera sees, as the
// ordered ActiveLights its shadows, light set-up and render loops read. The
// sphere tests run as jobs over blocks of the spot and point lights; the
// records are built on the main thread after the job fence. Records hold a
// counted reference to their light's SharedLightData, dropped when the list
// is cleared or destroyed.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Vector4f.h"

#include <cstdint>

class Light;
class SharedLightData;
struct OcclusionVisibility;
struct ShadowCullData;

struct ActiveLight
{
    const SharedLightData* lightData = nullptr; // one reference held
    void* shadowCullData = nullptr;
    bool shadowsVisible = false;
    bool onScreen = true;
    bool intersectsNear = false;
    bool intersectsFar = false;
    bool hasCookie = false;
    bool offScreen = false;
    int lightmapMode = 0;
    uint32_t cullingMask = 0;
    AABB bounds;
    float screenRect[4] = {0, 0, 1, 1}; // x, y, width, height in viewport units
    int renderMode = 0;
    int lightType = 0;
    int lightIndex = 0;
    Vector3f position;
    float range = 0.0f;
    float luminance = 0.0f;
    float visibilityFade = 1.0f;
};

class ActiveLights
{
public:
    ActiveLights() = default;
    ~ActiveLights() { Clear(); }
    ActiveLights(const ActiveLights&) = delete;
    ActiveLights& operator=(const ActiveLights&) = delete;
    // Drops every record's reference.
    void Clear();

    // Main directional (when any), other directional, on-screen spot, on-screen
    // point, off-screen spot, off-screen point.
    dynamic_array<ActiveLight> lights = dynamic_array<ActiveLight>(kMemTempAlloc);
    bool hasMainLight = false;
    bool hasDirectionalShadows = false;
    int64_t directionalCount = 0;
    int64_t onScreenSpotCount = 0;
    int64_t onScreenPointCount = 0;
    int64_t offScreenSpotCount = 0;
    int64_t offScreenPointCount = 0;
};

// What light culling needs of the camera and its shadow culling data.
struct LightCullingCamera
{
    const Plane* planes = nullptr; // left, right, bottom, top, near, far
    int planeCount = 0;
    uint32_t cullingMask = 0xFFFFFFFFu;
    Vector3f position;
    Vector3f viewDirection{0, 0, 1};
    float nearClip = 0.3f;       // the camera's near clip
    float farClip = 1000.0f;     // the camera's far clip
    float projectionNear = 0.3f; // the near distance of the projection
    Matrix4x4f worldToClip;
    float shadowDistance = 0.0f;
    bool useCullingSphere = false;
    Vector3f cullingSphereCenter;
    float cullingSphereRadius = 0.0f;
    // The camera's shadow culling data: with the culling sphere, a light's
    // shadows are visible only when its bounds pass that data's box test.
    const ShadowCullData* shadowCullData = nullptr;
    // The camera's occlusion result; without one no light is occluded.
    const OcclusionVisibility* occlusion = nullptr;
};

// The light test of the occlusion module, run on a block's visible range
// (indices into the spheres) with the camera's occlusion result: removes the
// occluded lights, keeping the order, and returns the new count. Installed by
// the occlusion module at its set-up; null tests nothing. Called from jobs.
typedef int (*LightOcclusionTest)(const OcclusionVisibility& visibility, const Vector4f* spheres, int* visible,
                                  int count);
void SetLightOcclusionTest(LightOcclusionTest test);

// The lights of the light manager that can light this camera, in list order.
struct LightCullingCandidates
{
    dynamic_array<Light*> directional = dynamic_array<Light*>(kMemTempAlloc);
    dynamic_array<Light*> local = dynamic_array<Light*>(kMemTempAlloc);
    dynamic_array<Vector4f> spheres = dynamic_array<Vector4f>(kMemTempAlloc); // centre, radius per local light
    dynamic_array<int32_t> shadows = dynamic_array<int32_t>(kMemTempAlloc);   // 1 when the local light casts shadows
};

// What the culling jobs write, per local candidate.
struct LightCullingOutput
{
    dynamic_array<int32_t> visible = dynamic_array<int32_t>(kMemTempJobAlloc);
    dynamic_array<int32_t> offScreen = dynamic_array<int32_t>(kMemTempJobAlloc);
    dynamic_array<float> fades = dynamic_array<float>(kMemTempJobAlloc);
    dynamic_array<Vector4f> screenRects = dynamic_array<Vector4f>(kMemTempJobAlloc);
    dynamic_array<uint8_t> screenRectValid = dynamic_array<uint8_t>(kMemTempJobAlloc);
};

void GatherCandidateLights(const LightCullingCamera& camera, LightCullingCandidates& out);
void AddDirectionalActiveLights(Light* const* lights, size_t count, ActiveLights& out);
// Nothing scheduled without local candidates. The inputs stay untouched and
// alive until the fence is waited for.
void ScheduleLightCullingJobs(JobGroupID& fence, const LightCullingCamera& camera,
                              const LightCullingCandidates& candidates, LightCullingOutput& out, JobGroupID dependsOn);
// The same tests on the calling thread.
void CullLocalLightsSerial(const LightCullingCamera& camera, const LightCullingCandidates& candidates,
                           LightCullingOutput& out);
// After the fence: the spot and point records.
void BuildLocalActiveLights(const LightCullingCamera& camera, const LightCullingCandidates& candidates,
                            LightCullingOutput& culled, ActiveLights& out);
// The whole culling of one camera on the main thread, waiting for its jobs.
void CullLights(const LightCullingCamera& camera, ActiveLights& out);

// The rectangle (viewport units) of a spot or point light's volume; false
// when it is empty in both directions.
bool CalculateLightScreenRect(const LightCullingCamera& camera, const SharedLightData& light, float rect[4]);
