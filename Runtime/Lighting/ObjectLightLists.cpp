/*
 * Finds, for each renderer, the lights that touch it, sorted by importance, and packs all lists
 * into one pair array with offsets. Scheduling splits the renderers into blocks; each block first
 * rejects lights by a cheap box test, then runs the exact tests in CollectLights and stores its
 * result apart. The combine step joins the blocks in order and frees the job data. The code relies
 * on the order of the active lights: directional first, then on-screen spots, on-screen points and
 * the off-screen ones.
 */
#include "Runtime/Lighting/ObjectLightLists.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobBlocks.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Lighting/LightAttenuation.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Meshes/Intersection.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
const int kMaxListBlocks = 16;

// Shifts forced lights to the ends of the sorted list, provided plain importances stay far below
// 1000: an importance of 2 becomes 1002, 2 or -998.
float RenderModeBias(int mode)
{
    return mode == kLightRenderForcePixel ? 1000.0f : mode == kLightRenderForceVertex ? -1000.0f : 0.0f;
}

// Boxes that merely touch don't overlap. The negated comparison also makes a NaN count as apart,
// the opposite of LightReaches::Mark.
bool BoxesOverlap(const AABB& a, const AABB& b)
{
    for (int k = 0; k < 3; ++k)
        if (!(std::fabs(a.m_Center[k] - b.m_Center[k]) < a.m_Extent[k] + b.m_Extent[k]))
            return false;
    return true;
}

// Where each light can reach, axis by axis, in arrays that a loop over all
// lights reads in step: a box around the light (infinite for directional
// lights). A renderer whose box is apart from it on some axis, by more than
// a rounding margin, fails the exact tests too, so those are skipped.
struct LightReaches
{
    dynamic_array<float> center[3];
    dynamic_array<float> half[3];

    void Build(const ActiveLights& lights)
    {
        const size_t count = lights.lights.size();
        for (int k = 0; k < 3; ++k)
        {
            center[k].resize_uninitialized(count);
            half[k].resize_uninitialized(count);
        }
        const float infinity = std::numeric_limits<float>::infinity();
        for (size_t i = 0; i < count; ++i)
        {
            const ActiveLight& light = lights.lights[i];
            const bool directional = int64_t(i) < lights.directionalCount;
            const bool spot = light.lightType == kLightSpot;
            for (int k = 0; k < 3; ++k)
            {
                const float c = spot ? light.bounds.m_Center[k] : light.position[k];
                // An infinite half size makes every finite distance pass, so directional lights
                // need no branch in Mark.
                const float h = directional ? infinity : spot ? light.bounds.m_Extent[k] : light.range;
                center[k][i] = c;
                // Relative and absolute slack: the exact tests round too.
                half[k][i] = h + std::fabs(h) * 1e-4f + std::fabs(c) * 1e-5f + 1e-4f;
            }
        }
    }

    // reachable[i] is 0 only where light i cannot touch the box. A NaN
    // anywhere leaves the light to the exact tests.
    void Mark(const AABB& box, uint8_t* reachable) const
    {
        const size_t count = center[0].size();
        const float* cx = center[0].data();
        const float* cy = center[1].data();
        const float* cz = center[2].data();
        const float* hx = half[0].data();
        const float* hy = half[1].data();
        const float* hz = half[2].data();
        const float bx = box.m_Center.x, by = box.m_Center.y, bz = box.m_Center.z;
        const float ex = box.m_Extent.x, ey = box.m_Extent.y, ez = box.m_Extent.z;
        for (size_t i = 0; i < count; ++i)
        {
            // The bitwise | evaluates all three axes without branching, which suits a loop that
            // can be vectorized. Centres 0 and 5 with half sizes 1 and 3 are apart, since 5 > 4.
            const bool apart = (std::fabs(bx - cx[i]) > ex + hx[i]) | (std::fabs(by - cy[i]) > ey + hy[i]) |
                               (std::fabs(bz - cz[i]) > ez + hz[i]);
            reachable[i] = apart ? 0 : 1;
        }
    }
};

// Allocated by ScheduleObjectLightLists and deleted by CombineObjectLightLists. The input struct
// is a copy, but the lights it points to and the output object must stay alive until the combine
// step has run.
struct ListsJobData
{
    ObjectLightListsInput input;
    LightReaches reaches;
    ObjectLightLists* out;
    BlockRange blocks[kMaxListBlocks + 2];
    unsigned blockCount;
    // Grown on the workers and freed by the combine step on another thread:
    // not from a per-thread temporary allocator.
    dynamic_array<LightListPair> blockPairs[kMaxListBlocks];
    dynamic_array<int32_t> blockOffsets[kMaxListBlocks];
};

// When true, CollectLights skips the lights whose lightmapMode is 1 for this renderer. A
// staticLightmapIndex below 0xFFFE decides alone; otherwise render path 0 keeps those lights, and
// other paths drop them only if the probes the renderer uses have their data.
bool LeaveOutBaked(const ObjectLightListsInput& in, const LightListRenderer& r)
{
    if (r.staticLightmapIndex < 0xFFFE)
        return true;
    if (in.renderPath == 0)
        return false;
    const bool probes =
        (r.lightProbeUsage == 1 && in.probesHaveTetrahedra) || (r.lightProbeUsage == 2 && in.probesHavePositions);
    return probes && r.staticLightmapIndex >= 0xFFFE && r.realtimeLightmapIndex >= 0xFFFE;
}

bool CollectLights(const ActiveLights& lights, const LightListRenderer& renderer, bool leaveOutBaked,
                   const uint8_t* reachable, dynamic_array<LightListPair>& pairs);

// Needs no lock: a block writes only its own pairs and offsets, and the hasOffScreenLights entries
// of its own range.
void ComputeObjectLightListsJob(void* user, unsigned block)
{
    ListsJobData& data = *static_cast<ListsJobData*>(user);
    const BlockRange& range = data.blocks[block];
    dynamic_array<LightListPair>& pairs = data.blockPairs[block];
    dynamic_array<int32_t>& offsets = data.blockOffsets[block];
    // Room for five lights per renderer is only a starting guess; the array grows if more are
    // found.
    pairs.reserve(size_t(range.rangeSize) * 5);
    offsets.resize_uninitialized(size_t(range.rangeSize));
    // One scratch row for the whole block.
    dynamic_array<uint8_t> reachable(kMemTempJobAlloc);
    // May stay uninitialized, because Mark writes every entry before CollectLights reads any.
    reachable.resize_uninitialized(data.input.lights->lights.size());
    for (uint64_t k = 0; k < range.rangeSize; ++k)
    {
        const size_t i = size_t(range.startIndex + k);
        // Relative to this block until the combine step adds the block's base. It is stored for
        // renderers without lights too, whose list is then empty.
        offsets[size_t(k)] = int32_t(pairs.size());
        const LightListRenderer& r = data.input.renderers[i];
        const bool needs = data.input.renderPath < 2 || r.needsForwardLights;
        bool offScreen = false;
        if (needs)
        {
            data.reaches.Mark(r.worldAABB, reachable.data());
            offScreen = CollectLights(*data.input.lights, r, LeaveOutBaked(data.input, r), reachable.data(), pairs);
        }
        data.out->hasOffScreenLights[i] = offScreen ? 1 : 0;
    }
}

// Runs once after all blocks are done. If block 0 holds 3 pairs, block 1's local offsets 0 and 2
// become 3 and 5.
void CombineObjectLightLists(void* user)
{
    ListsJobData* data = static_cast<ListsJobData*>(user);
    ObjectLightLists& out = *data->out;
    size_t total = 0;
    for (unsigned b = 0; b < data->blockCount; ++b)
        total += data->blockPairs[b].size();
    out.pairs.reserve(total);
    out.offsets.resize_uninitialized(data->input.rendererCount + 1);
    for (unsigned b = 0; b < data->blockCount; ++b)
    {
        const int32_t base = int32_t(out.pairs.size());
        const BlockRange& range = data->blocks[b];
        for (uint64_t k = 0; k < range.rangeSize; ++k)
            out.offsets[size_t(range.startIndex + k)] = base + data->blockOffsets[b][size_t(k)];
        for (const LightListPair& pair : data->blockPairs[b])
            out.pairs.push_back(pair);
    }
    // The extra last entry closes the final list, so list i always spans offsets[i] to offsets[i +
    // 1].
    out.offsets[data->input.rendererCount] = int32_t(out.pairs.size());
    QUELT_DELETE(data, kMemTempJobAlloc);
}
} // namespace

// Clip space keeps a point where -w <= x <= w, and likewise for y and z, so each plane is the
// fourth row plus or minus one of the others. The normals point inward, and dividing by their
// length makes the plane values true distances. The planes lie in the space that m maps from.
void ExtractClipPlanes(const Matrix4x4f& m, Plane planes[6])
{
    for (int i = 0; i < 6; ++i)
    {
        const int row = i / 2;
        const float s = (i % 2 == 0) ? 1.0f : -1.0f;
        const Vector3f n(m.Get(3, 0) + s * m.Get(row, 0), m.Get(3, 1) + s * m.Get(row, 1),
                         m.Get(3, 2) + s * m.Get(row, 2));
        const float d = m.Get(3, 3) + s * m.Get(row, 3);
        const float length = std::sqrt(Dot(n, n));
        planes[i] = Plane(n / length, d / length);
    }
}

// Tests the renderer's local box against the frustum around the spot cone. That box fits more
// tightly than the world box when the renderer is rotated.
bool IsSpotLightOutsideRenderer(const ActiveLight& light, const AABB& localAABB, const Matrix4x4f& worldMatrix)
{
    const SharedLightData& d = *light.lightData;
    Matrix4x4f projection;
    // The lower bound keeps the near plane above zero for short ranges: range 50 gives 0.0005,
    // range 2 gives 0.0001.
    projection.SetPerspectiveCotan(d.m_CotanHalfSpotAngle, std::max(d.m_Range * 0.00001f, 0.0001f), d.m_Range);
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1, 1, -1));
    Plane planes[6];
    // Read from right to left: renderer local to world, world to light, z negated, then projected.
    // The planes therefore come out in renderer local space, which matches localAABB.
    ExtractClipPlanes(projection * flip * d.m_WorldToLocal * worldMatrix, planes);
    return !IntersectAABBPlaneBounds(localAABB, planes, 6);
}

namespace
{
// reachable, where given, marks the lights worth the exact tests; the others
// are known to fail them.
bool CollectLights(const ActiveLights& lights, const LightListRenderer& renderer, bool leaveOutBaked,
                   const uint8_t* reachable, dynamic_array<LightListPair>& pairs)
{
    // The array may already hold the lists of earlier renderers, so only the part from here on is
    // sorted.
    const size_t first = pairs.size();
    // The mask keeps the shift within 0 to 31, as a larger one would be undefined.
    const uint32_t layerBit = 1u << (renderer.layer & 31);
    const Vector3f c = renderer.worldAABB.m_Center;
    const int64_t directional = lights.directionalCount;
    const int64_t offScreenStart = directional + lights.onScreenSpotCount + lights.onScreenPointCount;
    bool offScreen = false;
    for (size_t i = 0; i < lights.lights.size(); ++i)
    {
        const ActiveLight& light = lights.lights[i];
        if ((reachable != nullptr && reachable[i] == 0) || (leaveOutBaked && light.lightmapMode == 1) ||
            (light.cullingMask & layerBit) == 0)
            continue;
        const SharedLightData& d = *light.lightData;
        float importance;
        // Directional lights reach everywhere and need no position test. A shadow type other than
        // 0 weighs 16 times: luminance 0.5 with shadows gives 8 and beats an unshadowed 1.
        if (int64_t(i) < directional)
            importance = light.luminance * (d.m_Shadows.m_Type != 0 ? 16.0f : 1.0f);
        else
        {
            if (light.lightType == kLightSpot)
            {
                // The cheap box test comes first, so the matrix product and plane extraction run
                // only for spots that are close.
                if (!BoxesOverlap(renderer.worldAABB, light.bounds) ||
                    IsSpotLightOutsideRenderer(light, renderer.localAABB, renderer.worldMatrix))
                    continue;
            }
            else if (!IntersectAABBSphere(renderer.worldAABB, light.position, light.range) ||
                     !IntersectTransformedAABBSphere(renderer.localAABB, renderer.worldMatrix, renderer.transformType,
                                                     light.position, light.range))
                continue;
            const Vector3f delta = c - d.m_LocalToWorld.GetPosition();
            importance = light.luminance * LightAttenuateApprox(Dot(delta, delta), d.m_Range);
            // Reached only by lights that passed the exact tests, so the flag means an off-screen
            // light really made this list.
            if (int64_t(i) >= offScreenStart)
                offScreen = true;
        }
        pairs.push_back({int32_t(i), importance + RenderModeBias(light.renderMode)});
    }
    // Strongest first. std::sort is not stable, so lights of equal importance may come in either
    // order.
    std::sort(pairs.begin() + first, pairs.end(),
              [](const LightListPair& a, const LightListPair& b) { return a.importance > b.importance; });
    return offScreen;
}
} // namespace

// Appends to pairs without clearing it, and runs the exact tests on all lights since no prefilter
// is given.
bool CollectObjectLights(const ActiveLights& lights, const LightListRenderer& renderer, bool leaveOutBaked,
                         dynamic_array<LightListPair>& pairs)
{
    return CollectLights(lights, renderer, leaveOutBaked, nullptr, pairs);
}

void ScheduleObjectLightLists(JobGroupID& fence, const ObjectLightListsInput& input, ObjectLightLists& out)
{
    // With no renderers or no lights, neither the fence nor the output is touched.
    if (input.rendererCount == 0 || input.lights == nullptr || input.lights->lights.empty())
        return;
    const size_t r = input.rendererCount;
    const size_t l = input.lights->lights.size();
    // This is the number of blocks of about 500 pairs, rounded up. 1000 renderers and 10 lights
    // give 20, so the minimum is 50 renderers a block; 2 renderers and 2000 lights give 8, and 2 /
    // 8 = 0 is raised to 1.
    const size_t pairsPerBlock = (r * l + 499) / 500;
    int minimum = int(r / pairsPerBlock);
    if (minimum <= 0)
        minimum = 1;
    ListsJobData* data = QUELT_NEW(ListsJobData, kMemTempJobAlloc)();
    data->input = input;
    data->reaches.Build(*input.lights);
    data->out = &out;
    data->blockCount =
        std::min(SplitIntoJobBlocks(data->blocks, unsigned(r), unsigned(minimum)), unsigned(kMaxListBlocks));
    // Stretches the last block to the end, so that renderers beyond the block limit are not lost.
    data->blocks[data->blockCount - 1].rangeSize = r - data->blocks[data->blockCount - 1].startIndex;
    out.pairs.clear();
    // Sized before any job starts, because the blocks write into it by index.
    out.hasOffScreenLights.resize_uninitialized(r);
    if (!JobQueueExists() || IsTooSmallForJobs(r * l))
    {
        // Without a job system, or for a handful of renderer and light
        // pairs, the lists are made here and now.
        for (unsigned i = 0; i < data->blockCount; ++i)
            ComputeObjectLightListsJob(data, i);
        // Deletes data, which must not be used after this call.
        CombineObjectLightLists(data);
        return;
    }
    // From here the jobs own data, and out is complete only once the fence has been waited for.
    ScheduleJobForEachWithFence(fence, &ComputeObjectLightListsJob, data, data->blockCount, &CombineObjectLightLists);
}
