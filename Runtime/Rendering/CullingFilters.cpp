/*
 * Decides which scene nodes survive culling, by frustum planes, layer, LOD, layer distance and the
 * shadow caster rules. The functions that take a node range write a fresh index list, while those
 * that take a list shrink it in place through CompactCullList, so filters can be chained. Camera
 * culling tests four planes at a time on the groups that SetCullingPlanes prepares, and the shadow
 * code uses a scalar test over plain planes. Both forms keep a box that merely touches a plane.
 * Nothing here allocates, so output buffers must already be large enough.
 */
#include "Runtime/Rendering/CullingFilters.h"

#include "Runtime/Lighting/LOD/LODGroupManager.h"

#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/SceneNode.h"
#include "Runtime/Rendering/ShadowCullData.h"

#include <cmath>

namespace
{
// Four lanes through the compiler's vector extension: the same code on
// every target, no fused multiply-add (contraction is off).
typedef float CullFloat4 __attribute__((vector_size(16)));
// Comparing two float vectors gives an integer vector of this shape, with -1 in true lanes and 0
// in false ones.
typedef int CullInt4 __attribute__((vector_size(16)));

inline CullFloat4 CullLoad4(const float* p)
{
    CullFloat4 v;
    // Copying the bytes puts no 16-byte alignment demand on the source array.
    __builtin_memcpy(&v, p, sizeof(v));
    return v;
}

inline CullFloat4 CullSplat(float f)
{
    return CullFloat4{f, f, f, f};
}

inline CullFloat4 CullAbs4(CullFloat4 v)
{
    CullInt4 bits;
    __builtin_memcpy(&bits, &v, sizeof(bits));
    // Clears the sign bit of each lane, which is the absolute value of a float.
    bits &= CullInt4{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
    __builtin_memcpy(&v, &bits, sizeof(v));
    return v;
}

// n . c + d + |n| . e >= 0 on every plane.
inline bool BoxPassesGroups(const CullingPlaneGroup* groups, int groupCount, const AABB& box)
{
    const CullFloat4 cx = CullSplat(box.m_Center.x), cy = CullSplat(box.m_Center.y), cz = CullSplat(box.m_Center.z);
    const CullFloat4 ex = CullSplat(box.m_Extent.x), ey = CullSplat(box.m_Extent.y), ez = CullSplat(box.m_Extent.z);
    CullInt4 outside = CullInt4{0, 0, 0, 0};
    for (int g = 0; g < groupCount; ++g)
    {
        const CullingPlaneGroup& group = groups[g];
        const CullFloat4 nx = CullLoad4(group.nx), ny = CullLoad4(group.ny), nz = CullLoad4(group.nz);
        const CullFloat4 dist = nx * cx + ny * cy + nz * cz + CullLoad4(group.d);
        const CullFloat4 radius = CullAbs4(nx) * ex + CullAbs4(ny) * ey + CullAbs4(nz) * ez;
        // Each lane stays marked once any of its planes has failed. With normal (1,0,0) and
        // distance 0, a box centred at x = -3 with extent 2 gives -3 + 2 = -1 and is outside; with
        // extent 3 it gives 0 and is kept. A NaN compares false, so such a box is kept too.
        outside |= (dist + radius) < CullSplat(0.0f);
    }
    return (outside[0] | outside[1] | outside[2] | outside[3]) == 0;
}

inline int CullPlaneGroupCount(const CullingParameters& params)
{
    // Rounds up, so 5 planes need 2 groups. The unused lanes take part in the test and must hold
    // the padding SetCullingPlanes writes.
    return (params.cullingPlaneCount + 3) / 4;
}

// Signed distance of the box corner lying farthest along the normal, scaled by the normal's
// length. A negative result means the whole box is behind the plane.
inline float CullPlaneBoxDistance(const Plane& p, const AABB& box)
{
    const Vector3f& n = p.normal;
    const float dist = n.x * box.m_Center.x + n.y * box.m_Center.y + n.z * box.m_Center.z + p.distance;
    const float radius =
        std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y + std::fabs(n.z) * box.m_Extent.z;
    return dist + radius;
}

inline float CullSqrDistance(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// The squared distance from the point to the box's nearest point.
inline float CullSqrDistanceToBox(const Vector3f& p, const AABB& box)
{
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float lo = box.m_Center[i] - box.m_Extent[i], hi = box.m_Center[i] + box.m_Extent[i];
        // Only the overshoot on each axis counts. For a box at the origin with extent 1 and the
        // point (3, 0, 2) that is 2, 0 and 1, so the sum is 5. A point inside the box gives 0.
        const float d = p[i] < lo ? lo - p[i] : (p[i] > hi ? p[i] - hi : 0.0f);
        sum += d * d;
    }
    return sum;
}

// Stable in-place filter: the write position never passes the read position, so no unread entry is
// lost. Rejecting 7 from {4, 7, 9} leaves {4, 9} with size 2; the buffer and its capacity stay as
// they are.
template <class Keep> void CompactCullList(IndexList& list, Keep keep)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < list.size; ++i)
    {
        const int32_t index = list.indices[i];
        if (keep(index))
            list.indices[kept++] = index;
    }
    list.size = kept;
}

// The context may supply its own reader, which then replaces the direct read from the renderer.
void ReadCasterData(const ShadowCasterCullContext& context, const BaseRenderer& renderer, ShadowCasterRendererData& out)
{
    if (context.readRenderer != nullptr)
        context.readRenderer(renderer, out);
    else
        GetShadowCasterRendererData(renderer, out);
}

bool PassesCasterRules(const ShadowCasterCullContext& context, const SceneNode& node, const AABB& box,
                       const ShadowCasterRendererData& data)
{
    if (data.shadowCastingMode == 0)
        return false;
    // 0xFFFF is the one index that passes when lightmapped renderers are excluded.
    if (context.excludeLightmapped && data.lightmapIndex != 0xFFFF)
        return false;
    // The range check has to come first, because shifting a 32-bit value by 32 or more is
    // undefined.
    if (node.layer >= 32 || (context.layerMask & (1u << node.layer)) == 0)
        return false;
    const ShadowCullData& cull = *context.cullData;
    const float d = cull.m_LayerCullDistances[node.layer];
    // A distance of 0 means the layer has no limit of its own.
    if (d == 0.0f)
        return true;
    // Measures to the centre and ignores the extent: a large box is dropped once its centre is
    // farther than d, even if part of it is nearer.
    if (cull.m_LayerCullSpherical)
        return CullSqrDistance(box.m_Center, cull.m_Position) <= d * d;
    // The far plane is rebuilt for this layer from a base distance plus d, so a larger d keeps
    // more. Here the extent does count: one corner reaching the plane is enough.
    const Plane far(cull.m_ShadowPlanes[kPlaneFrustumFar].normal, cull.m_FarPlaneBase + d);
    return CullPlaneBoxDistance(far, box) >= 0.0f;
}
} // namespace

void CullingParameters::SetCullingPlanes(const Plane* planes, int count)
{
    // A negative count becomes 0 and planes past the maximum are dropped; with no planes every box
    // passes.
    count = count < 0 ? 0 : (count > kMaxCullingPlanes ? kMaxCullingPlanes : count);
    cullingPlaneCount = count;
    for (int i = 0; i < count; ++i)
        cullingPlanes[i] = planes[i];
    // Only the groups in use are written. For 6 planes there are 2 groups, and lanes 6 and 7 get
    // the padding plane, whose result is 0 + 1 for any box.
    const int groups = (count + 3) / 4;
    for (int g = 0; g < groups; ++g)
    {
        CullingPlaneGroup& group = planeGroups[g];
        for (int lane = 0; lane < 4; ++lane)
        {
            const int i = g * 4 + lane;
            // A zero normal with distance 1 keeps every box.
            const Plane p = i < count ? planes[i] : Plane{Vector3f(0.0f, 0.0f, 0.0f), 1.0f};
            group.nx[lane] = p.normal.x;
            group.ny[lane] = p.normal.y;
            group.nz[lane] = p.normal.z;
            group.d[lane] = p.distance;
        }
    }
}

bool IsBoxInsideCullingPlanes(const CullingParameters& params, const AABB& box)
{
    return BoxPassesGroups(params.planeGroups, CullPlaneGroupCount(params), box);
}

// Scalar counterpart of the grouped test for arrays without prepared groups; it stops at the first
// plane that rejects the box.
bool IsBoxInsidePlanes(const Plane* planes, int count, const AABB& box)
{
    for (int i = 0; i < count; ++i)
        if (CullPlaneBoxDistance(planes[i], box) < 0.0f)
            return false;
    return true;
}

void CullNodeRangeByPlanes(IndexList& out, const CullingParameters& params, const AABB* bounds, int first, int end)
{
    const int groups = CullPlaneGroupCount(params);
    int32_t kept = 0;
    // Stores the absolute node index, not the offset from first, and fills the list from its
    // start. The buffer needs room for end - first entries, since all may pass.
    for (int i = first; i < end; ++i)
        if (BoxPassesGroups(params.planeGroups, groups, bounds[i]))
            out.indices[kept++] = i;
    out.size = kept;
}

void FilterIndexListByPlanes(const CullingParameters& params, const AABB* bounds, IndexList& list)
{
    const int groups = CullPlaneGroupCount(params);
    CompactCullList(list, [&](int32_t i) { return BoxPassesGroups(params.planeGroups, groups, bounds[i]); });
}

bool PassesLayerAndLOD(const CullingParameters& params, const SceneNode& node)
{
    if (node.layer >= 32 || (params.cullingMask & (1u << node.layer)) == 0)
        return false;
    if (node.renderer == nullptr || node.removalPending)
        return false;
    // A zero mask marks a node outside any LOD group, so no selection applies to it.
    if (node.lodMask == 0)
        return true;
    // A set or group the selection data does not hold has no active level.
    if (node.lodDataSet >= params.lodDataArrayCount)
        return false;
    const LODDataArray& lod = params.lodDataArrays[node.lodDataSet];
    if (node.lodGroupIndex >= lod.count || lod.activeMasks == nullptr)
        return false;
    // The node shows if any of its levels is active: node mask 0b0110 against active mask 0b0010
    // gives 0b0010 and passes, against 0b0001 gives 0 and fails. Only the low 8 bits of the node's
    // mask take part.
    return (lod.activeMasks[node.lodGroupIndex] & (node.lodMask & 0xFFu)) != 0;
}

void CullNodeRangeByLayerPlanesAndDistance(const CullingParameters& params, const SceneNode* nodes, const AABB* bounds,
                                           int first, int end, IndexList& out)
{
    const int groups = CullPlaneGroupCount(params);
    // Worked out once, so that ranges without layer distances skip that call for every node.
    const bool distances = params.layerCull == kLayerCullPlanar || params.layerCull == kLayerCullSpherical;
    int32_t kept = 0;
    for (int i = first; i < end; ++i)
    {
        const SceneNode& node = nodes[i];
        // Does in one pass what the separate layer, plane and distance filters do, and the
        // surviving indices stay in ascending order.
        if (!PassesLayerAndLOD(params, node) || !BoxPassesGroups(params.planeGroups, groups, bounds[i]))
            continue;
        if (distances && IsCulledByLayerCullDistance(node.layer, bounds[i], params))
            continue;
        out.indices[kept++] = i;
    }
    out.size = kept;
}

// The guards match those of PassesLayerAndLOD, plus one for the fade array, so missing selection
// data yields 0 and is never indexed.
float GetLODFade(const CullingParameters& params, const SceneNode& node)
{
    if (node.lodMask == 0 || node.lodDataSet >= params.lodDataArrayCount)
        return 0.0f;
    const LODDataArray& lod = params.lodDataArrays[node.lodDataSet];
    if (node.lodGroupIndex >= lod.count || lod.fades == nullptr || lod.activeMasks == nullptr)
        return 0.0f;
    return CalculateLODFade(node.lodGroupIndex, node.lodMask, lod.activeMasks, lod.fades);
}

void FilterNodeRangeByLayerAndLOD(const CullingParameters& params, const SceneNode* nodes, int first, int end,
                                  IndexList& out)
{
    int32_t kept = 0;
    for (int i = first; i < end; ++i)
        if (PassesLayerAndLOD(params, nodes[i]))
            out.indices[kept++] = i;
    // Replaces whatever size the list had; an empty range leaves it at 0.
    out.size = kept;
}

bool IsCulledByLayerCullDistance(uint32_t layer, const AABB& box, const CullingParameters& params)
{
    // A layer out of range is not culled here, whereas PassesLayerAndLOD rejects it; callers that
    // skip that test keep such nodes.
    if (layer >= 32)
        return false;
    const float d = params.layerCullDistances[layer];
    switch (params.layerCull)
    {
    case kLayerCullPlanar:
        // The layer value is used directly as the plane's distance term, so 0 is a real plane
        // position here and not a missing limit.
        return CullPlaneBoxDistance(Plane(params.layerFarCullPlaneNormal, d), box) < 0.0f;
    case kLayerCullSpherical:
        // Here 0 does mean no limit. The centre is compared, and one at exactly d is kept.
        return d != 0.0f && CullSqrDistance(box.m_Center, params.position) > d * d;
    default:
        return false;
    }
}

void FilterIndexListByLayerCullDistance(const CullingParameters& params, const SceneNode* nodes, const AABB* bounds,
                                        IndexList& list)
{
    // Without a distance mode the list is left untouched, saving a pass that would keep every
    // entry.
    if (params.layerCull != kLayerCullPlanar && params.layerCull != kLayerCullSpherical)
        return;
    CompactCullList(list, [&](int32_t i) { return !IsCulledByLayerCullDistance(nodes[i].layer, bounds[i], params); });
}

void FilterIndexListByLayerLODAndDistance(const CullingParameters& params, const SceneNode* nodes, const AABB* bounds,
                                          IndexList& list)
{
    CompactCullList(list,
                    [&](int32_t i) {
                        // The mask and LOD test runs first, so the distance is computed only for
                        // nodes that pass it.
                        return PassesLayerAndLOD(params, nodes[i]) &&
                               !IsCulledByLayerCullDistance(nodes[i].layer, bounds[i], params);
                    });
}

void GetShadowCasterRendererData(const BaseRenderer& renderer, ShadowCasterRendererData& out)
{
    // Culling refreshed the transform info before the jobs started.
    const TransformInfo& info = renderer.GetTransformInfoDoNotUpdate();
    out.shadowCastingMode = renderer.GetShadowCastingMode();
    out.lightmapIndex = renderer.GetLightmapIndex(kStaticLightmap);
    out.worldMatrix = info.worldMatrix;
    out.localAABB = info.localAABB;
}

bool IsShadowCaster(const ShadowCasterCullContext& context, const SceneNode& node, const AABB& box)
{
    if (node.renderer == nullptr)
        return false;
    // Filled by the reader before any rule looks at it, so a custom reader has to set every field
    // the rules use.
    ShadowCasterRendererData data;
    ReadCasterData(context, *node.renderer, data);
    return PassesCasterRules(context, node, box, data);
}

void FilterShadowCasters(IndexList& list, const SceneNode* nodes, const AABB* bounds,
                         const ShadowCasterCullContext& context)
{
    CompactCullList(list, [&](int32_t i) { return IsShadowCaster(context, nodes[i], bounds[i]); });
}

void FilterPointLightShadowCasters(IndexList& list, const SceneNode* nodes, const AABB* bounds,
                                   const ShadowCasterCullContext& context, const Vector3f& lightCenter,
                                   float lightRange)
{
    // Squared on both sides to avoid a square root. The comparison is strict: with range 5 and the
    // nearest point of the box 5 away, 25 < 25 fails and the caster is dropped.
    const float rangeSqr = lightRange * lightRange;
    CompactCullList(list,
                    [&](int32_t i) {
                        return IsShadowCaster(context, nodes[i], bounds[i]) &&
                               CullSqrDistanceToBox(lightCenter, bounds[i]) < rangeSqr;
                    });
}

void FilterSpotLightShadowCasters(IndexList& list, const SceneNode* nodes, const AABB* bounds,
                                  const ShadowCasterCullContext& context, const Plane* worldPlanes)
{
    CompactCullList(list,
                    [&](int32_t i)
                    {
                        const SceneNode& node = nodes[i];
                        if (node.renderer == nullptr)
                            return false;
                        // Does the work of IsShadowCaster inline, because the same data is needed
                        // again for the local-space test below.
                        ShadowCasterRendererData data;
                        ReadCasterData(context, *node.renderer, data);
                        if (!PassesCasterRules(context, node, bounds[i], data))
                            return false;
                        // Cheap rejection with the world box. Its axes follow the world, so around
                        // a rotated renderer it can be much larger than the object and let through
                        // boxes the second test removes.
                        if (!IsBoxInsidePlanes(worldPlanes, kPlaneFrustumNum, bounds[i]))
                            return false;
                        // The planes brought into the renderer's space (n' = M^T n): exact,
                        // where planes taken from a projection with a tiny near plane are not.
                        const Matrix4x4f& m = data.worldMatrix;
                        Plane local[kPlaneFrustumNum];
                        for (int k = 0; k < kPlaneFrustumNum; ++k)
                        {
                            const Vector3f& n = worldPlanes[k].normal;
                            // From n . (M p) + d = (M^T n) . p + n . t + d, where t is the
                            // translation. With M moving by (10,0,0), normal (1,0,0) and distance
                            // -4, the local distance is 10 - 4 = 6: the renderer's origin lies 6
                            // inside. Under scaling the local normal is no longer unit length,
                            // which does no harm, as only the sign of the result is used.
                            local[k] = Plane(Vector3f(Dot(m.GetAxisX(), n), Dot(m.GetAxisY(), n), Dot(m.GetAxisZ(), n)),
                                             Dot(m.GetPosition(), n) + worldPlanes[k].distance);
                        }
                        return IsBoxInsidePlanes(local, kPlaneFrustumNum, data.localAABB);
                    });
}

bool IsInShadowCullVolume(const ShadowCullData& data, const AABB& box)
{
    // The sphere replaces the plane test altogether; the far plane below is used only without it.
    if (data.m_UseShadowCullSphere)
    {
        // A centre inside the sphere already settles it. The nearest-point test then catches boxes
        // whose centre lies outside but whose side reaches in.
        if (CullSqrDistance(box.m_Center, data.m_ShadowCullSphereCenter) < data.m_ShadowCullSphereRadiusSqr)
            return true;
        return CullSqrDistanceToBox(data.m_ShadowCullSphereCenter, box) <
               data.m_ShadowCullSphereRadius * data.m_ShadowCullSphereRadius;
    }
    // Only the far plane is tested, so a box beyond one of the other shadow planes still passes
    // here.
    return CullPlaneBoxDistance(data.m_ShadowPlanes[kPlaneFrustumFar], box) >= 0.0f;
}
