/*
 * Turns the light manager's list into one camera's list of active lights. CullLights gathers
 * candidates, adds the directional ones untested, tests the spheres of the local ones against the
 * camera planes, serially or in jobs, and builds records from the result. Records come out in a
 * fixed order: directional, on-screen spots, on-screen points, off-screen spots, off-screen
 * points. The culling output refers to candidates by index, so the candidate arrays must not
 * change until the records are built. Each record holds a reference to its light's data, which
 * Clear gives back.
 */
#include "Runtime/Lighting/LightCulling.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobBlocks.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Rendering/CameraLightCulling.h"
#include "Runtime/Rendering/CullingFilters.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Null means no occlusion test. Culling jobs read this without a lock, so it must not change while
// they run.
LightOcclusionTest gLightOcclusionTest = nullptr;

const int kMinLightsPerBlock = 16;
// Also the size of the per-block arrays in the job data, so the block count must never exceed it.
const int kMaxLightBlocks = 16;

int LightmapModeOf(const SharedLightData& d)
{
    // GatherCandidateLights drops area lights and baked lights whose m_Lightmapping is not 1, so
    // lights that come through it get mode 0 or 1 here.
    if (d.m_Type == kLightArea)
        return 2;
    if (d.m_ActuallyLightmapped)
        return d.m_Lightmapping == 1 ? 1 : 2;
    return 0;
}

void FillCommon(const SharedLightData& d, ActiveLight& r)
{
    // This reference makes the light copy its record before the next write, so the values culled
    // here stay as they are. ActiveLights::Clear releases it.
    d.AddRef();
    r.lightData = &d;
    r.lightmapMode = LightmapModeOf(d);
    r.cullingMask = d.m_CullingMask;
    r.hasCookie = d.m_HasCookie;
    r.renderMode = d.m_RenderMode;
    r.lightType = d.m_Type;
    r.luminance = d.GetLuminance();
}

void InitDirectionalActiveLight(const SharedLightData& d, ActiveLight& r)
{
    r = ActiveLight();
    FillCommon(d, r);
    r.shadowsVisible = true;
    r.onScreen = true;
    r.offScreen = false;
    const float inf = std::numeric_limits<float>::infinity();
    // Infinite extents make any bounds test against this light succeed.
    r.bounds = AABB(Vector3f(0, 0, 0), Vector3f(inf, inf, inf));
    r.visibilityFade = 1.0f;
}

// Tests spheres [begin, end): visible ones into visible from begin, just
// outside ones into offScreen and fades from begin; returns both counts.
void CullSpheres(const LightCullingCamera& camera, const LightCullingCandidates& candidates, LightCullingOutput& out,
                 int begin, int end, int& visibleCount, int& offScreenCount)
{
    visibleCount = 0;
    offScreenCount = 0;
    for (int i = begin; i < end; ++i)
    {
        const Vector4f& s = candidates.spheres[size_t(i)];
        // The arrays are resized without being initialized, so the flag is written for each
        // sphere, including those that are rejected.
        out.screenRectValid[size_t(i)] = 0;
        const float r = s.w;
        const float d = DistanceBehindPlanes(Vector3f(s.x, s.y, s.z), camera.planes, camera.planeCount);
        // The distance is compared with the radius. For radius 4, a distance of 3 is visible, 5 is
        // off screen with a fade of 1 - (5 - 4) / 4 = 0.75, and 8 or more is dropped.
        if (r > d)
        {
            // Output starts at begin and cannot outgrow the block's own range, so jobs never write
            // to each other's slots.
            out.visible[size_t(begin + visibleCount++)] = i;
            float rect[4];
            const bool valid = CalculateLightScreenRect(camera, candidates.local[size_t(i)]->GetLightData(), rect);
            // Rectangles are stored by candidate index and not by output slot, so they stay valid
            // when the combine job moves the indices.
            out.screenRects[size_t(i)] = Vector4f(rect[0], rect[1], rect[2], rect[3]);
            out.screenRectValid[size_t(i)] = valid ? 1 : 0;
        }
        else if (d < 2.0f * r)
        {
            out.offScreen[size_t(begin + offScreenCount)] = i;
            out.fades[size_t(begin + offScreenCount)] = 1.0f - (d - r) / r;
            ++offScreenCount;
        }
    }
    // The returned count replaces the old one, so the test has to leave the surviving indices at
    // the front of the block's range. Occluded lights do not join the off-screen list.
    if (gLightOcclusionTest != nullptr && camera.occlusion != nullptr && visibleCount > 0)
        visibleCount =
            gLightOcclusionTest(*camera.occlusion, candidates.spheres.data(), out.visible.data() + begin, visibleCount);
}

void PrepareOutput(size_t count, LightCullingOutput& out)
{
    // Sized for the worst case, where all spheres land in the same list; the lists are cut to
    // their real length after the tests.
    out.visible.resize_uninitialized(count);
    out.offScreen.resize_uninitialized(count);
    out.fades.resize_uninitialized(count);
    out.screenRects.resize_uninitialized(count);
    out.screenRectValid.resize_uninitialized(count);
}

struct LightCullingJobData
{
    // These three are borrowed and must outlive the jobs.
    const LightCullingCamera* camera;
    const LightCullingCandidates* candidates;
    LightCullingOutput* out;
    BlockRange blocks[kMaxLightBlocks];
    int visibleCounts[kMaxLightBlocks];
    int offScreenCounts[kMaxLightBlocks];
    unsigned blockCount;
};

void LightCullingJob(void* user, unsigned block)
{
    LightCullingJobData& data = *static_cast<LightCullingJobData*>(user);
    const BlockRange& range = data.blocks[block];
    CullSpheres(*data.camera, *data.candidates, *data.out, int(range.startIndex),
                int(range.startIndex + range.rangeSize), data.visibleCounts[block], data.offScreenCounts[block]);
}

void LightCullingCombineJob(void* user)
{
    LightCullingJobData* data = static_cast<LightCullingJobData*>(user);
    LightCullingOutput& out = *data->out;
    size_t visible = 0, offScreen = 0;
    // Packs the blocks' results to the front in place. Blocks are in ascending order and none
    // holds more results than its size, so the write position never passes the read position. With
    // blocks starting at 0 and 16 and 5 and 3 visible lights, slots 16 to 18 move to 5 to 7.
    for (unsigned b = 0; b < data->blockCount; ++b)
    {
        const size_t start = size_t(data->blocks[b].startIndex);
        for (int i = 0; i < data->visibleCounts[b]; ++i)
            out.visible[visible++] = out.visible[start + size_t(i)];
        for (int i = 0; i < data->offScreenCounts[b]; ++i)
        {
            out.offScreen[offScreen] = out.offScreen[start + size_t(i)];
            // Each fade moves together with its index, because the two arrays are read in
            // parallel.
            out.fades[offScreen++] = out.fades[start + size_t(i)];
        }
    }
    // Cut only after the loop, which still reads from the far end of the arrays.
    out.visible.resize_uninitialized(visible);
    out.offScreen.resize_uninitialized(offScreen);
    out.fades.resize_uninitialized(offScreen);
    // The job data was allocated when the jobs were scheduled; this is the last job to use it.
    QUELT_DELETE(data, kMemTempJobAlloc);
}

float DepthAlong(const LightCullingCamera& camera, const Vector3f& p)
{
    return Dot(camera.viewDirection, p) - Dot(camera.viewDirection, camera.position);
}

void InitLocalActiveLight(const LightCullingCamera& camera, const SharedLightData& d, const Vector4f& sphere,
                          const float rect[4], bool onScreen, float fade, int index, ActiveLight& r)
{
    // Overwrites the whole record without releasing anything, so it must be given one that holds
    // no reference yet.
    r = ActiveLight();
    FillCommon(d, r);
    r.onScreen = onScreen;
    r.offScreen = !onScreen;
    for (int k = 0; k < 4; ++k)
        r.screenRect[k] = rect[k];
    r.visibilityFade = fade;
    r.lightIndex = index;
    r.position = Vector3f(sphere.x, sphere.y, sphere.z);
    // For a spot light this is the radius of its bounding sphere, which is larger than the light's
    // own range.
    r.range = sphere.w;
    const float dist = DepthAlong(camera, r.position);
    float nearest;
    if (d.m_Type != kLightSpot)
    {
        r.bounds = AABB(r.position, Vector3f(r.range, r.range, r.range));
        // The widened range and clip distances make borderline lights count as intersecting. With
        // range 10, depth 12 and near clip 0.3, 12 - 12.7 = -0.7 counts, although the sphere
        // itself starts at depth 2.
        r.intersectsNear = dist - 1.27f * r.range <= 1.001f * camera.nearClip;
        r.intersectsFar = 0.999f * camera.farClip <= dist + 1.27f * r.range;
        nearest = dist - r.range;
    }
    else
    {
        Vector3f corners[5];
        CalculatePyramidCorners(d.m_LocalToWorld, d.m_Range, d.m_CotanHalfSpotAngle, corners);
        float lo = std::numeric_limits<float>::infinity(), hi = -lo;
        // Starts at a real corner so that the box never takes in a point outside the pyramid.
        MinMaxAABB box(corners[0], corners[0]);
        for (const Vector3f& c : corners)
        {
            const float depth = DepthAlong(camera, c);
            lo = std::min(lo, depth);
            hi = std::max(hi, depth);
            box.Encapsulate(c);
        }
        r.intersectsNear = lo <= 1.001f * camera.nearClip;
        r.intersectsFar = 0.999f * camera.farClip <= hi;
        // Both values are lower bounds on the depth of the spot's volume, so the larger one is the
        // tighter.
        nearest = std::max(dist - r.range, lo);
        if (nearest > camera.farClip)
        {
            // The record keeps its place in the list and in its count; only the rectangle and the
            // flag say that there is nothing to draw.
            r.screenRect[0] = r.screenRect[1] = r.screenRect[2] = r.screenRect[3] = 0.0f;
            r.onScreen = false;
        }
        r.bounds = ToAABB(box);
    }
    // Shadows need the nearest part of the light within the shadow distance, and a shadow distance
    // beyond the near plane.
    r.shadowsVisible = nearest < camera.shadowDistance && camera.shadowDistance > camera.nearClip;
    if (r.shadowsVisible && camera.useCullingSphere)
    {
        const Vector3f delta = r.position - camera.cullingSphereCenter;
        const float reach = r.range + camera.cullingSphereRadius;
        // Two spheres are apart when the squared distance exceeds the squared sum of their radii,
        // which needs no square root. The costlier volume test runs only for lights that pass, and
        // uses the bounds set above.
        if (Dot(delta, delta) > reach * reach)
            r.shadowsVisible = false;
        else if (camera.shadowCullData != nullptr && !IsInShadowCullVolume(*camera.shadowCullData, r.bounds))
            r.shadowsVisible = false;
    }
    // A mode 1 light is kept on screen only while its shadows can be seen.
    if (r.lightmapMode == 1 && !r.shadowsVisible)
    {
        r.screenRect[0] = r.screenRect[1] = r.screenRect[2] = r.screenRect[3] = 0.0f;
        r.onScreen = false;
    }
}
} // namespace

void SetLightOcclusionTest(LightOcclusionTest test)
{
    gLightOcclusionTest = test;
}

void ActiveLights::Clear()
{
    // The references taken in FillCommon are released before the records that hold the pointers go
    // away.
    for (ActiveLight& r : lights)
        if (r.lightData != nullptr)
            r.lightData->Release();
    lights.clear();
    hasMainLight = hasDirectionalShadows = false;
    directionalCount = onScreenSpotCount = onScreenPointCount = offScreenSpotCount = offScreenPointCount = 0;
}

void GatherCandidateLights(const LightCullingCamera& camera, LightCullingCandidates& out)
{
    for (ListNode<Light>& node : GetLightManager().GetAllLights())
    {
        Light* light = node.GetData();
        const SharedLightData& d = light->GetLightData();
        // Skips lights that would add nothing for this camera: area lights, baked lights outside
        // mode 1, lights whose mask shares no bit with the camera's, and nearly black ones.
        if (d.m_Type == kLightArea || (d.m_ActuallyLightmapped && d.m_Lightmapping != 1) ||
            (d.m_CullingMask & camera.cullingMask) == 0 || d.m_Intensity < 0.001f || !IsLightValidToRender(*light))
            continue;
        if (d.m_Type == kLightDirectional)
            out.directional.push_back(light);
        else if (d.m_Type == kLightSpot || d.m_Type == kLightPoint)
        {
            const Vector3f p = d.m_LocalToWorld.GetPosition();
            // The sphere is centred on the spot's tip, so it must reach the rim of the cone's
            // base: at 90 degrees and range 10 that is about 14.1.
            const float radius = d.m_Type == kLightPoint ? d.m_Range : d.m_Range * d.m_InvCosHalfSpotAngle;
            // The three arrays grow together, so one index means the same light in each of them.
            out.spheres.push_back(Vector4f(p.x, p.y, p.z, radius));
            out.local.push_back(light);
            out.shadows.push_back(d.m_Shadows.m_Type != 0 ? 1 : 0);
        }
        else
            ErrorStringObject("Unsupported light type", light->GetInstanceID());
    }
}

void AddDirectionalActiveLights(Light* const* lights, size_t count, ActiveLights& out)
{
    out.hasDirectionalShadows = false;
    const int main = FindBrightestLightIndex(lights, count);
    out.hasMainLight = main >= 0;
    // The brightest light goes in first, so when hasMainLight is set it is the first record.
    if (main >= 0)
        InitDirectionalActiveLight(lights[main]->GetLightData(), out.lights.emplace_back());
    for (size_t i = 0; i < count; ++i)
    {
        const SharedLightData& d = lights[i]->GetLightData();
        // The main light is visited again here, so its shadows count too, though it gets no second
        // record.
        if (d.m_Shadows.m_Type != 0)
            out.hasDirectionalShadows = true;
        if (int(i) != main)
            InitDirectionalActiveLight(d, out.lights.emplace_back());
    }
    // Takes the length of the whole list, so the list must be empty when this function starts.
    out.directionalCount = int64_t(out.lights.size());
}

void ScheduleLightCullingJobs(JobGroupID& fence, const LightCullingCamera& camera,
                              const LightCullingCandidates& candidates, LightCullingOutput& out, JobGroupID dependsOn)
{
    const size_t count = candidates.spheres.size();
    // The fence and the output are left untouched, and empty output arrays make the later build do
    // nothing for local lights.
    if (count == 0)
        return;
    PrepareOutput(count, out);
    LightCullingJobData* data = QUELT_NEW(LightCullingJobData, kMemTempJobAlloc)();
    data->camera = &camera;
    data->candidates = &candidates;
    data->out = &out;
    BlockRange blocks[kMaxLightBlocks + 2];
    const unsigned blockCount =
        std::min(SplitIntoJobBlocks(blocks, unsigned(count), kMinLightsPerBlock), unsigned(kMaxLightBlocks));
    // Clamped to the blocks the job data holds, the last one takes the rest.
    for (unsigned b = 0; b < blockCount; ++b)
        data->blocks[b] = blocks[b];
    data->blocks[blockCount - 1].rangeSize = count - data->blocks[blockCount - 1].startIndex;
    data->blockCount = blockCount;
    // From here on the combine job owns the job data and frees it. The camera, candidates and
    // output must stay alive until the fence is done.
    ScheduleJobForEachDependsOn(fence, &LightCullingJob, data, blockCount, dependsOn, &LightCullingCombineJob);
}

void CullLocalLightsSerial(const LightCullingCamera& camera, const LightCullingCandidates& candidates,
                           LightCullingOutput& out)
{
    const size_t count = candidates.spheres.size();
    PrepareOutput(count, out);
    int visible = 0, offScreen = 0;
    // A single block from 0 leaves its results at the front already, so there is nothing to pack
    // and the arrays are only cut.
    CullSpheres(camera, candidates, out, 0, int(count), visible, offScreen);
    out.visible.resize_uninitialized(size_t(visible));
    out.offScreen.resize_uninitialized(size_t(offScreen));
    out.fades.resize_uninitialized(size_t(offScreen));
}

void BuildLocalActiveLights(const LightCullingCamera& camera, const LightCullingCandidates& candidates,
                            LightCullingOutput& culled, ActiveLights& out)
{
    static const float kNoRect[4] = {0, 0, 0, 0};
    int64_t* onScreenCounts[2] = {&out.onScreenSpotCount, &out.onScreenPointCount};
    int64_t* offScreenCounts[2] = {&out.offScreenSpotCount, &out.offScreenPointCount};
    const int types[2] = {kLightSpot, kLightPoint};
    // One pass for each type puts spots before points and keeps the candidate order within a type.
    // The length before and after a pass gives the count.
    for (int t = 0; t < 2; ++t)
    {
        const size_t before = out.lights.size();
        for (size_t v = 0; v < culled.visible.size(); ++v)
        {
            const int i = culled.visible[v];
            const SharedLightData& d = candidates.local[size_t(i)]->GetLightData();
            if (d.m_Type != types[t])
                continue;
            const Vector4f& rect = culled.screenRects[size_t(i)];
            if (!culled.screenRectValid[size_t(i)])
            {
                // The sphere touched the view but the light's real shape gave no rectangle, so it
                // counts as off screen at full fade. These entries are appended here, so both
                // on-screen passes must finish before the off-screen ones start.
                culled.offScreen.push_back(i);
                culled.fades.push_back(1.0f);
            }
            else if (rect.z > 1e-5f && rect.w > 1e-5f)
            {
                const float r[4] = {rect.x, rect.y, rect.z, rect.w};
                InitLocalActiveLight(camera, d, candidates.spheres[size_t(i)], r, true, 1.0f, i,
                                     out.lights.emplace_back());
            }
        }
        *onScreenCounts[t] = int64_t(out.lights.size() - before);
    }
    for (int t = 0; t < 2; ++t)
    {
        const size_t before = out.lights.size();
        for (size_t o = 0; o < culled.offScreen.size(); ++o)
        {
            const int i = culled.offScreen[o];
            const SharedLightData& d = candidates.local[size_t(i)]->GetLightData();
            if (d.m_Type != types[t])
                continue;
            InitLocalActiveLight(camera, d, candidates.spheres[size_t(i)], kNoRect, false, culled.fades[o], i,
                                 out.lights.emplace_back());
        }
        *offScreenCounts[t] = int64_t(out.lights.size() - before);
    }
}

void CullLights(const LightCullingCamera& camera, ActiveLights& out, JobGroupID dependsOn)
{
    // Releases the records of the previous cull, so the same list can be passed in again.
    out.Clear();
    LightCullingCandidates candidates;
    GatherCandidateLights(camera, candidates);
    AddDirectionalActiveLights(candidates.directional.data(), candidates.directional.size(), out);
    LightCullingOutput culled;
    JobGroupID fence;
    // Without a job system, or for a handful of lights whose dependency is
    // done, the tests run here.
    if (GetJobQueue() == nullptr || (IsTooSmallForJobs(candidates.spheres.size()) && IsJobGroupDone(dependsOn)))
        CullLocalLightsSerial(camera, candidates, culled);
    else
    {
        ScheduleLightCullingJobs(fence, camera, candidates, culled, dependsOn);
        // The jobs work on the candidates and the output, which are locals of this function, so it
        // cannot go on or return before they finish.
        WaitForJobGroupAndClear(fence);
    }
    BuildLocalActiveLights(camera, candidates, culled, out);
}

void InstallCameraLightCulling()
{
    // Culling is reached through an installed function, so callers can use it without depending on
    // this code.
    SetCameraLightCulling([](const LightCullingCamera& camera, ActiveLights& out, JobGroupID dependsOn)
                          { CullLights(camera, out, dependsOn); });
}

// Describes the light's volume as polygons, clips them near the camera and bounds what is left on
// screen. A spot gives its base and four sides, a point light the cube around its sphere. The
// rectangle is x, y, width and height, with the full view from 0 to 1.
bool CalculateLightScreenRect(const LightCullingCamera& camera, const SharedLightData& light, float rect[4])
{
    // The cube needs the most room, with 6 faces of 4 vertices; the spot uses 4 + 4 × 3 = 16.
    Vector3f vertices[24];
    uint8_t counts[6];
    int polygons = 0;
    if (light.m_Type == kLightSpot)
    {
        Vector3f c[5];
        CalculatePyramidCorners(light.m_LocalToWorld, light.m_Range, light.m_CotanHalfSpotAngle, c);
        int n = 0;
        for (int k = 1; k <= 4; ++k)
            vertices[n++] = c[k];
        counts[polygons++] = 4;
        for (int k = 1; k <= 4; ++k)
        {
            vertices[n++] = c[0];
            vertices[n++] = c[k];
            // The wrap closes the pyramid: after sides 1-2, 2-3 and 3-4, k = 4 gives 4 % 4 + 1 =
            // 1.
            vertices[n++] = c[k % 4 + 1];
            counts[polygons++] = 3;
        }
    }
    else if (light.m_Type == kLightPoint)
    {
        const Vector3f p = light.m_LocalToWorld.GetPosition();
        const float r = light.m_Range;
        Vector3f corner[8];
        // The bits of k choose the side on each axis, so corner 5 is +x, -y, +z. The face table
        // relies on this numbering.
        for (int k = 0; k < 8; ++k)
            corner[k] = Vector3f(p.x + ((k & 1) ? r : -r), p.y + ((k & 2) ? r : -r), p.z + ((k & 4) ? r : -r));
        static const int kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                         {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        int n = 0;
        for (const auto& face : kFaces)
        {
            for (int k = 0; k < 4; ++k)
                vertices[n++] = corner[face[k]];
            counts[polygons++] = 4;
        }
    }
    const Vector3f& v = camera.viewDirection;
    float distance = -Dot(v, camera.position + v * camera.projectionNear);
    // Moves the clip plane slightly further along the view, by a share of the numbers involved, so
    // that rounding does not leave points on or behind the near plane.
    distance -= (std::fabs(distance) + light.m_Range) * 0.0001f;
    const float inf = std::numeric_limits<float>::infinity();
    // Starts inside out, so if no polygon survives the clipping it stays that way and the final
    // comparison returns false. The rectangle then holds no usable numbers.
    MinMaxAABB bounds(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
    CalculateClippedPolygonsScreenBounds(vertices, counts, polygons, Plane(v, distance), camera.worldToClip, bounds);
    // Maps clip space from -1..1 to 0..1: bounds of -0.5 to 0.5 give a start of 0.25 and a size of
    // 0.5.
    rect[0] = (bounds.m_Min.x + 1.0f) * 0.5f;
    rect[1] = (bounds.m_Min.y + 1.0f) * 0.5f;
    rect[2] = (bounds.m_Max.x - bounds.m_Min.x) * 0.5f;
    rect[3] = (bounds.m_Max.y - bounds.m_Min.y) * 0.5f;
    return bounds.m_Max.x > bounds.m_Min.x || bounds.m_Max.y > bounds.m_Min.y;
}
