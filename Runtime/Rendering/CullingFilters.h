#pragma once
// The small routines every culling pass runs over nodes and boxes: planes
// (four a step), layer mask and active LOD, per-layer cull distances, the
// shadow caster tests and the shadow culling volume. Each filter keeps the
// surviving entries in order, compacted to the front of its list, and never
// allocates. Pure functions of their inputs apart from the list they fill:
// any thread, over disjoint lists.

#include "Runtime/Rendering/CullingParameters.h"

class BaseRenderer;
struct ShadowCullData;

// One box against the grouped planes: passes unless it lies entirely on the
// outer side of a plane (touching passes).
bool IsBoxInsideCullingPlanes(const CullingParameters& params, const AABB& box);
// The same against planes stored one after another.
bool IsBoxInsidePlanes(const Plane* planes, int count, const AABB& box);

void CullNodeRangeByPlanes(IndexList& out, const CullingParameters& params, const AABB* bounds, int first, int end);
void FilterIndexListByPlanes(const CullingParameters& params, const AABB* bounds, IndexList& list);
// Layer mask, a renderer, no pending removal and an active LOD level.
bool PassesLayerAndLOD(const CullingParameters& params, const SceneNode& node);
void FilterNodeRangeByLayerAndLOD(const CullingParameters& params, const SceneNode* nodes, int first, int end,
                                  IndexList& out);
bool IsCulledByLayerCullDistance(uint32_t layer, const AABB& box, const CullingParameters& params);
void FilterIndexListByLayerCullDistance(const CullingParameters& params, const SceneNode* nodes, const AABB* bounds,
                                        IndexList& list);
void FilterIndexListByLayerLODAndDistance(const CullingParameters& params, const SceneNode* nodes, const AABB* bounds,
                                          IndexList& list);
// The three filters of a scene culling block in one pass over [first, end):
// layer and LOD, the planes, the layer cull distance.
void CullNodeRangeByLayerPlanesAndDistance(const CullingParameters& params, const SceneNode* nodes, const AABB* bounds,
                                           int first, int end, IndexList& out);
// The LOD cross-fade of a node: 0 outside LOD groups.
float GetLODFade(const CullingParameters& params, const SceneNode& node);

// What the shadow caster tests read of a renderer.
struct ShadowCasterRendererData
{
    int shadowCastingMode = 1;
    // 0xFFFF: not lightmapped.
    uint16_t lightmapIndex = 0xFFFF;
    Matrix4x4f worldMatrix = Matrix4x4f::identity;
    AABB localAABB;
};
typedef void (*ShadowCasterDataFunc)(const BaseRenderer& renderer, ShadowCasterRendererData& out);
// The renderer's own values (a renderer component's lightmap index and local
// bounds; other renderers are not lightmapped and use their world bounds).
void GetShadowCasterRendererData(const BaseRenderer& renderer, ShadowCasterRendererData& out);

struct ShadowCasterCullContext
{
    const ShadowCullData* cullData = nullptr;
    bool excludeLightmapped = false;
    uint32_t layerMask = 0xFFFFFFFFu;
    // Null reads the renderer's own values.
    ShadowCasterDataFunc readRenderer = nullptr;
};

bool IsShadowCaster(const ShadowCasterCullContext& context, const SceneNode& node, const AABB& box);
void FilterShadowCasters(IndexList& list, const SceneNode* nodes, const AABB* bounds,
                         const ShadowCasterCullContext& context);
void FilterPointLightShadowCasters(IndexList& list, const SceneNode* nodes, const AABB* bounds,
                                   const ShadowCasterCullContext& context, const Vector3f& lightCenter,
                                   float lightRange);
// worldPlanes: the spot light's six frustum planes one after another; the
// renderer's local box is tested against them in its own space too.
void FilterSpotLightShadowCasters(IndexList& list, const SceneNode* nodes, const AABB* bounds,
                                  const ShadowCasterCullContext& context, const Plane* worldPlanes);
bool IsInShadowCullVolume(const ShadowCullData& data, const AABB& box);
