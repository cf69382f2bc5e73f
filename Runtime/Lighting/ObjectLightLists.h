#pragma once
// Per-object light lists: for every visible renderer drawn with forward
// lighting, the visible lights that touch it with their importance, most
// important first. One job per block of renderers writes its own pair list
// and offsets; the combine step joins them. The inputs must not change until
// the fence is waited for.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Plane.h"

#include <cstdint>

class ActiveLights;
struct ActiveLight;

// What the lists need of one visible renderer.
struct LightListRenderer
{
    AABB worldAABB;
    AABB localAABB;
    Matrix4x4f worldMatrix;
    int transformType = 0;
    int layer = 0;
    uint16_t staticLightmapIndex = 0xFFFF;
    uint16_t realtimeLightmapIndex = 0xFFFF;
    int lightProbeUsage = 0;
    // Forward paths always; deferred paths only for transparent materials or
    // shaders without a sub-shader for the path (the caller decides).
    bool needsForwardLights = true;
};

struct LightListPair
{
    int32_t lightIndex;
    float importance;
};

// Grown by the combine step on a worker and freed on the main thread, so
// not from a per-thread temporary allocator.
struct ObjectLightLists
{
    dynamic_array<LightListPair> pairs;
    // Renderer i's lights are pairs[offsets[i]] up to pairs[offsets[i + 1]].
    dynamic_array<int32_t> offsets;
    // Set when an off-screen spot or point light was listed for the renderer.
    dynamic_array<uint8_t> hasOffScreenLights;
};

struct ObjectLightListsInput
{
    const LightListRenderer* renderers = nullptr;
    size_t rendererCount = 0;
    const ActiveLights* lights = nullptr;
    int renderPath = 0;
    bool probesHaveTetrahedra = false;
    bool probesHavePositions = false;
};

// Nothing scheduled (and the lists left as they are) without renderers or
// lights.
void ScheduleObjectLightLists(JobGroupID& fence, const ObjectLightListsInput& input, ObjectLightLists& out);

// One renderer's lights appended to pairs and sorted; true when one came
// from the off-screen groups.
bool CollectObjectLights(const ActiveLights& lights, const LightListRenderer& renderer, bool leaveOutBaked,
                         dynamic_array<LightListPair>& pairs);
bool IsSpotLightOutsideRenderer(const ActiveLight& light, const AABB& localAABB, const Matrix4x4f& worldMatrix);
// Six planes of a clip matrix, normalized: left, right, bottom, top, near, far.
void ExtractClipPlanes(const Matrix4x4f& m, Plane planes[6]);
