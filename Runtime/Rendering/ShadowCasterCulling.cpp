/*
 * Finds, for a range of lights, the renderers that can cast a shadow into the camera's view. On
 * the scheduling thread the camera frustum, cut at the shadow distance, is turned into cull planes
 * for the light, and the renderers are divided into blocks. Each block job then narrows its own
 * part of a shared index array by planes, by occlusion for directional lights, and by a filter
 * chosen by light type. A last job packs the surviving pieces together and frees the job data. A
 * light's caster lists are complete only once its fence is done.
 */
#include "Runtime/Rendering/ShadowCasterCulling.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobBlocks.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/CullingFilters.h"
#include "Runtime/Rendering/IUmbra.h"
#include "Runtime/Rendering/ShadowCullData.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The block size asked of the splitter and the cap on blocks per renderer group. The cap also
// sizes the block array in CasterCullJobData, so the two have to change together.
const int kMinCastersPerBlock = 4096;
const int kMaxCasterBlocks = 16;

// The clip-space outward axis of each camera plane.
const Vector3f kClipAxes[kPlaneFrustumNum] = {Vector3f(-1, 0, 0), Vector3f(1, 0, 0),  Vector3f(0, -1, 0),
                                              Vector3f(0, 1, 0),  Vector3f(0, 0, -1), Vector3f(0, 0, 1)};
// The side planes in the cyclic order the silhouette walks.
const int kSideCycle[4] = {kPlaneFrustumLeft, kPlaneFrustumBottom, kPlaneFrustumRight, kPlaneFrustumTop};

// What the edge functions share. The matrix covers the camera's whole depth range, and the two
// fractions shorten it to the shadowed part. The light vector is a direction for directional
// lights and a position for the others.
struct EdgeInput
{
    bool orthographic;
    const Plane* cameraPlanes;
    const Matrix4x4f* clipToWorld;
    Vector3f cameraPosition;
    float nearFraction;
    float farFraction;
    bool directional;
    Vector3f lightVector;
};

Vector3f EdgePoint(const EdgeInput& in, Vector3f clip)
{
    // In perspective the corner slides along its ray from the camera: with a far plane at 200 and
    // a fraction of 0.25 it ends up at depth 50. An orthographic corner has no such ray, so its
    // clip depth is scaled instead: 1 becomes 2 x 0.25 - 1 = -0.5.
    const float fraction = clip.z < 0.0f ? in.nearFraction : in.farFraction;
    if (in.orthographic)
        clip.z = (clip.z + 1.0f) * fraction - 1.0f;
    Vector3f world;
    in.clipToWorld->PerspectiveMultiplyPoint3(clip, world);
    if (!in.orthographic)
        world = in.cameraPosition + (world - in.cameraPosition) * fraction;
    return world;
}

// The plane through the edge of planes a and b (c picks the edge's ends);
// false when the light runs along the edge.
bool MakeEdgePlane(const EdgeInput& in, int a, int b, int c, Plane& out)
{
    const Vector3f base = kClipAxes[a] + kClipAxes[b];
    // Adding and subtracting the third axis gives the edge's two ends. For left, bottom and far
    // these are (-1, -1, -1) and (-1, -1, 1), the near and far corners at the bottom left.
    const Vector3f p0 = EdgePoint(in, base - kClipAxes[c]);
    const Vector3f p1 = EdgePoint(in, base + kClipAxes[c]);
    Vector3f normal;
    if (in.directional)
    {
        const Vector3f edge = p1 - p0;
        const float length = Magnitude(edge);
        // A collapsed edge becomes the zero vector, so the cross product is zero as well and the
        // test below rejects it. The light vector has unit length, so that test also rejects edges
        // within about 0.001 radians of the light's direction.
        const Vector3f e = length < 1e-5f ? Vector3f(0, 0, 0) : edge / length;
        normal = Cross(e, in.lightVector);
        const float m = Magnitude(normal);
        if (m < 0.001f)
            return false;
        normal = normal / m;
    }
    else
    {
        // This plane holds the edge and the light's position, whereas the directional one holds
        // the edge and runs parallel to the light.
        normal = Cross(p1 - p0, in.lightVector - p0);
        const float m = Magnitude(normal);
        // The light on the edge's line makes no plane.
        if (!(m > 0.0f))
            return false;
        normal = normal / m;
    }
    // The cross product may point either way. Both camera normals point into the frustum, so
    // agreeing with their sum turns the new plane inward too.
    if (Dot(normal, in.cameraPlanes[a].normal + in.cameraPlanes[b].normal) < 0.0f)
        normal = -normal;
    out = Plane(normal, -Dot(normal, p0));
    return true;
}

int NextSide(int plane)
{
    // Anything but a side plane falls through to the left plane.
    for (int k = 0; k < 4; ++k)
        if (kSideCycle[k] == plane)
            return kSideCycle[(k + 1) % 4];
    return kPlaneFrustumLeft;
}

// The spot light's frustum (near 0.0001, far the range, sides from the
// cotangent of half its angle) straight from its axes: a projection with
// so near a plane loses the far plane to rounding.
void CalculateSpotLightFrustumPlanes(const SharedLightData& light, Plane* planes)
{
    const Matrix4x4f& m = light.m_LocalToWorld;
    const Vector3f p = m.GetPosition();
    // A scaled light's axes are brought to unit length, so the near and far offsets remain world
    // distances.
    const Vector3f x = NormalizeSafe(m.GetAxisX(), Vector3f(1, 0, 0));
    const Vector3f y = NormalizeSafe(m.GetAxisY(), Vector3f(0, 1, 0));
    const Vector3f z = NormalizeSafe(m.GetAxisZ(), Vector3f(0, 0, 1));
    const float c = light.m_CotanHalfSpotAngle;
    // Inward normals in plane order. A point passes the first when x * c + z is not negative: for
    // a 60 degree spot c is 1.732, so at depth 10 the left side lies at x = -5.77.
    const Vector3f normals[kPlaneFrustumNum] = {NormalizeSafe(x * c + z, z),
                                                NormalizeSafe(z - x * c, z),
                                                NormalizeSafe(y * c + z, z),
                                                NormalizeSafe(z - y * c, z),
                                                z,
                                                -z};
    const float offsets[kPlaneFrustumNum] = {0, 0, 0, 0, -0.0001f, light.m_Range};
    // The offsets count from the light, so the light's own projection on the normal is taken off
    // to get world-space planes.
    for (int i = 0; i < kPlaneFrustumNum; ++i)
        planes[i] = Plane(normals[i], offsets[i] - Dot(normals[i], p));
}

// One job's share of a renderer group: it examines nodes first to first + count - 1 and records in
// kept how many indices survive.
struct CasterBlock
{
    int group;
    int first;
    int count;
    int kept;
};

// Everything the jobs of one light share. The block jobs write only their own block and their own
// part of the index lists; the combine job deletes the object, so nothing may use it after that.
struct CasterCullJobData
{
    CullResults* results;
    ShadowCasterCullInfo* info;
    const SceneCullingParameters* scene;
    ShadowCasterCullContext context;
    int lightType;
    Vector3f lightCenter;
    float lightRange;
    Plane spotPlanes[kPlaneFrustumNum];
    CasterBlock blocks[kRendererGroupCount * kMaxCasterBlocks];
    unsigned blockCount;
};

void CasterCullBlockJob(void* user, unsigned index)
{
    CasterCullJobData& data = *static_cast<CasterCullJobData*>(user);
    CasterBlock& block = data.blocks[index];
    const RendererCullData& group = data.scene->renderers[block.group];
    ShadowCasterCullInfo& info = *data.info;
    // The list starts empty at the block's first slot and holds at most as many indices as the
    // block has nodes. Blocks thus write to separate parts of one array and need no lock.
    IndexList slice(info.m_Casters[block.group].indices + block.first, 0, block.count);
    const CullingParameters& params = info.m_CullingParameters;
    CullNodeRangeByLayerPlanesAndDistance(params, group.nodes, group.bounds, block.first, block.first + block.count,
                                          slice);
    if (data.lightType == kLightDirectional)
    {
        // The occlusion fence is behind this job: the flag is settled.
        IUmbra* umbra = GetIUmbra();
        if (info.m_OcclusionQuery != nullptr && umbra != nullptr && data.results->useOcclusionCulling &&
            data.results->occlusionVisibility != nullptr && slice.size > 0)
        {
            const float inf = std::numeric_limits<float>::infinity();
            // Works on the same index storage as the slice but keeps its own size, which is taken
            // over only when the query succeeds.
            IndexList narrowed(slice.indices, slice.size, slice.reservedSize);
            // A failed query keeps what the planes kept.
            if (!umbra->QueryShadowCasterVisibility(info.m_OcclusionQuery, *data.results->occlusionVisibility,
                                                    AABB(Vector3f(0, 0, 0), Vector3f(inf, inf, inf)), group.bounds,
                                                    narrowed))
                slice.size = narrowed.size;
        }
        FilterShadowCasters(slice, group.nodes, group.bounds, data.context);
        // The caller's own culling comes last and sees just the casters that are left; only
        // directional lights get here.
        if (data.scene->customCull != nullptr)
            data.scene->customCull(group.nodes, group.bounds, slice, data.scene->customCullUserData);
    }
    else if (data.lightType == kLightPoint)
        FilterPointLightShadowCasters(slice, group.nodes, group.bounds, data.context, data.lightCenter,
                                      data.lightRange);
    else if (data.lightType == kLightSpot)
        FilterSpotLightShadowCasters(slice, group.nodes, group.bounds, data.context, data.spotPlanes);
    else
        FilterShadowCasters(slice, group.nodes, group.bounds, data.context);
    block.kept = slice.size;
}

// Closes the gaps that the block jobs left. If blocks starting at 0 and 4096 kept 100 and 50
// indices, the second piece moves to slots 100 to 149 and the size becomes 150.
void CasterCullCombineJob(void* user)
{
    CasterCullJobData* data = static_cast<CasterCullJobData*>(user);
    ShadowCasterCullInfo& info = *data->info;
    for (int g = 0; g < kRendererGroupCount; ++g)
        info.m_Casters[g].size = 0;
    // Blocks were made in ascending order within a group, so the write position never passes the
    // start of the piece being read, and the indices keep their block order.
    for (unsigned b = 0; b < data->blockCount; ++b)
    {
        const CasterBlock& block = data->blocks[b];
        IndexList& list = info.m_Casters[block.group];
        std::copy(list.indices + block.first, list.indices + block.first + block.kept, list.indices + list.size);
        list.size += block.kept;
    }
    QUELT_DELETE(data, kMemTempJobAlloc);
}
} // namespace

// Builds the region in which a caster can shadow the view: the camera planes through which light
// leaves, plus planes swept from the silhouette edges along the light. Planes through which light
// enters are dropped, as casters beyond them can still shadow the view. Returns how many planes
// were written, at most kMaxShadowCasterCullPlanes. Stopping at that limit leaves the region
// larger, so it costs extra casters and not missing shadows.
int CalculateShadowCasterCullPlanes(bool orthographic, const Plane* cameraPlanes, const Matrix4x4f& clipToWorld,
                                    const Vector3f& cameraPosition, float nearFraction, float farFraction,
                                    int lightType, const Vector3f& lightVector, Plane* outPlanes,
                                    const bool* skipPlanes)
{
    const bool directional = lightType == kLightDirectional;
    bool facing[kPlaneFrustumNum];
    bool usable[kPlaneFrustumNum];
    int count = 0;
    for (int i = 0; i < kPlaneFrustumNum; ++i)
    {
        Plane plane = cameraPlanes[i];
        const float s = Dot(plane.normal, lightVector);
        if (directional)
        {
            usable[i] = true;
            // Light travelling against the inward normal leaves through this plane. With light
            // going straight down, the bottom plane is kept and the top one dropped, so casters
            // above the view survive.
            facing[i] = s < 0.0f;
        }
        else
        {
            // The light's signed distance to the plane, positive on the inner side. A light within
            // 0.01 of the plane still counts as inside, but the plane then forms no edges, since
            // its side of the silhouette is not reliable.
            const float e = s + plane.distance;
            facing[i] = e > -0.01f;
            usable[i] = !(facing[i] && e < 0.01f);
            if (e < 0.0f)
                plane.distance -= e;
        }
        if (facing[i] && !skipPlanes[i] && count < kMaxShadowCasterCullPlanes)
            outPlanes[count++] = plane;
    }

    const EdgeInput in{orthographic, cameraPlanes, &clipToWorld, cameraPosition,
                       nearFraction, farFraction,  directional,  lightVector};
    // An edge belongs to the silhouette only if light leaves through one of its planes and enters
    // through the other.
    auto addEdge = [&](int a, int b, int c)
    {
        if (count >= kMaxShadowCasterCullPlanes || facing[a] == facing[b] || !usable[a] || !usable[b])
            return;
        Plane edge;
        if (MakeEdgePlane(in, a, b, c, edge))
            outPlanes[count++] = edge;
    };
    for (int k = 0; k < 4; ++k)
    {
        const int i = kSideCycle[k];
        if (!skipPlanes[i])
            addEdge(i, kSideCycle[(k + 1) % 4], kPlaneFrustumFar);
    }
    // The near and far planes' edges with each side. (Side planes have no
    // further edges: pairing them again would only repeat the silhouette
    // above, or join opposite sides that share no edge.)
    const int caps[2] = {kPlaneFrustumNear, kPlaneFrustumFar};
    for (int a : caps)
    {
        if (skipPlanes[a])
            continue;
        for (int j : kSideCycle)
            addEdge(a, j, NextSide(j));
    }
    return count;
}

// The result is a unit direction of travel for directional lights and a world position for the
// rest, so it has to be read together with the light type. A zero forward axis gives world +z.
Vector3f GetShadowCasterLightVector(const SharedLightData& light)
{
    if (light.m_Type == kLightDirectional)
    {
        const Vector3f forward = light.m_LocalToWorld.GetAxisZ();
        const float m = Magnitude(forward);
        return m > 0.0f ? forward / m : Vector3f(0, 0, 1);
    }
    return light.m_LocalToWorld.GetPosition();
}

// Needs results.shadowCullData to be set. The near fraction is 1 and the far fraction the shadow
// distance ratio, so the edges end where shadows end and not at the camera's far plane.
void SetupShadowCasterCullingParameters(const CullResults& results, const SharedLightData& light,
                                        ShadowCasterCullInfo& info)
{
    const ShadowCullData& cull = *results.shadowCullData;
    const bool orthographic = results.sceneCullParameters.isOrthographic;
    const Vector3f lightVector = GetShadowCasterLightVector(light);
    Plane planes[kMaxShadowCasterCullPlanes];
    const bool noSkip[kPlaneFrustumNum] = {};
    const int count =
        CalculateShadowCasterCullPlanes(orthographic, cull.m_ShadowPlanes, cull.m_ClipToWorld, cull.m_Position, 1.0f,
                                        cull.m_ShadowDistanceRatio, light.m_Type, lightVector, planes, noSkip);
    // Starts from the scene's parameters, which the camera branch may then overwrite; the LOD
    // arrays are therefore put back after it.
    info.m_CullingParameters = results.sceneCullParameters;
    if (cull.m_Camera != nullptr)
        cull.m_Camera->CalculateCustomCullingParameters(info.m_CullingParameters, planes, count);
    else
    {
        info.m_CullingParameters.SetCullingPlanes(planes, count);
        info.m_CullingParameters.layerCull = kLayerCullNone;
    }
    // The camera's LOD selection, which the custom parameters do not carry.
    info.m_CullingParameters.lodDataArrays = results.sceneCullParameters.lodDataArrays;
    info.m_CullingParameters.lodDataArrayCount = results.sceneCullParameters.lodDataArrayCount;
    // Points towards the light, opposite to the direction of travel, and is zero for lights that
    // have a position.
    info.m_LightDirection = light.m_Type == kLightDirectional ? -lightVector : Vector3f(0, 0, 0);
}

// Handles entries first to end - 1 of the caster infos. The jobs keep pointers into the results,
// so these must neither move nor be destroyed before the fences are done.
void ScheduleShadowCasterCulling(CullResults& results, size_t first, size_t end)
{
    const SceneCullingParameters& scene = results.sceneCullParameters;
    ActiveLights& lights = results.activeLights;
    IUmbra* umbra = GetIUmbra();
    for (size_t r = first; r < end; ++r)
    {
        ShadowCasterCullInfo& info = results.shadowCasterCullInfos[r];
        const ActiveLight& active = lights.lights[size_t(info.m_LightIndex)];
        const SharedLightData& light = *active.lightData;
        SetupShadowCasterCullingParameters(results, light, info);
        AllocateGroupLists(scene.renderers, info.m_Casters);

        CasterCullJobData* data = QUELT_NEW(CasterCullJobData, kMemTempJobAlloc)();
        data->results = &results;
        data->info = &info;
        data->scene = &scene;
        data->context.cullData = results.shadowCullData;
        // A caster's layer must be in both the light's mask and the camera's.
        data->context.layerMask = light.m_CullingMask & scene.cullingMask;
        data->lightType = light.m_Type;
        data->lightCenter = active.position;
        data->lightRange = active.range;
        if (light.m_Type == kLightSpot)
        {
            CalculateSpotLightFrustumPlanes(light, data->spotPlanes);
            data->lightCenter = light.m_LocalToWorld.GetPosition();
            data->lightRange = light.m_Range;
        }
        else if (light.m_Type == kLightPoint)
        {
            data->lightCenter = light.m_LocalToWorld.GetPosition();
            data->lightRange = light.m_Range;
        }
        for (int g = 0; g < kRendererGroupCount; ++g)
        {
            const size_t count = scene.renderers[g].count;
            if (count == 0)
                continue;
            BlockRange ranges[kMaxCasterBlocks + 2];
            const unsigned made =
                std::min(SplitIntoJobBlocks(ranges, unsigned(count), kMinCastersPerBlock), unsigned(kMaxCasterBlocks));
            for (unsigned b = 0; b < made; ++b)
            {
                CasterBlock& block = data->blocks[data->blockCount++];
                block.group = g;
                block.first = int(ranges[b].startIndex);
                // The last block runs to the end of the group, whatever size the splitter gave it,
                // so capping the number of blocks leaves no node out.
                block.count = b + 1 == made ? int(count - ranges[b].startIndex) : int(ranges[b].rangeSize);
                block.kept = 0;
            }
        }
        // Without blocks no combine job will run to free the data, so it is deleted here.
        if (data->blockCount == 0)
        {
            QUELT_DELETE(data, kMemTempJobAlloc);
            continue;
        }
        JobGroupID dependency;
        if (light.m_Type == kLightDirectional)
        {
            // Created before the jobs are scheduled, because they look at this pointer to decide
            // whether to query occlusion at all.
            if (scene.occlusionData != nullptr && umbra != nullptr)
                info.m_OcclusionQuery = umbra->CreateShadowCullingData();
            // The query reads the camera's occlusion result.
            dependency = results.occlusionFence;
        }
        if (GetJobQueue() == nullptr)
        {
            // No job system: the occlusion query already ran here too.
            for (unsigned b = 0; b < data->blockCount; ++b)
                CasterCullBlockJob(data, b);
            CasterCullCombineJob(data);
            continue;
        }
        // The combine job runs after the last block job, and the fence covers it too, so waiting
        // on the fence is enough to read the packed lists.
        ScheduleJobForEachDependsOn(info.m_Fence, &CasterCullBlockJob, data, data->blockCount, dependency,
                                    &CasterCullCombineJob);
    }
}

// Takes the first count entries of the caster infos. It schedules nothing when there are no
// lights, no shadow cull data or no scene.
void ScheduleDirectionalShadowCasterCulling(size_t count, CullResults& results)
{
    if (count == 0 || results.shadowCullData == nullptr || results.shadowCullData->m_Scene == nullptr)
        return;
    ScheduleShadowCasterCulling(results, 0, count);
}

// Takes entries first to end - 1; an empty or reversed range schedules nothing.
void ScheduleLocalShadowCasterCulling(size_t first, size_t end, CullResults& results)
{
    if (first < end)
        ScheduleShadowCasterCulling(results, first, end);
}
