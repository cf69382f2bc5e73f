#pragma once
// CullResults: what one camera's culling produced for its render: per
// renderer group the visible node indices, one VisibleNode per visible
// renderer, the renderers by type for the culling callbacks, those that want
// OnWillRenderObject, and the parameters the culling ran with. Constructed,
// filled by one cull, rendered and destroyed on the main thread; the culling
// jobs write disjoint parts of it until WaitForCullingJobs (or the
// finalizing step) joins them.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/ObjectLightLists.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/CullingParameters.h"
#include "Runtime/Rendering/SceneNode.h"
#include "Runtime/Rendering/ShadowCasterCulling.h"

class Shader;
struct OcclusionTome;
struct OcclusionPortalState;
struct OcclusionVisibility;
struct ShadowCullData;

const int kRendererTypeListCount = 11;

// A caller's own test over a block's slice of survivors.
typedef void (*CustomCullFunc)(const SceneNode* nodes, const AABB* bounds, IndexList& list, void* userData);

struct SceneCullingParameters : CullingParameters
{
    RendererCullData renderers[kRendererGroupCount];
    bool isForwardPath = true;
    bool cullLights = false;
    int renderPath = 1;
    int cameraType = 1;
    int32_t* staticIndexBuffer = nullptr;
    const OcclusionTome* occlusionData = nullptr;
    const OcclusionPortalState* portalState = nullptr;
    void* occlusionDebug = nullptr;
    int occlusionDebugValue = 0;
    CustomCullFunc customCull = nullptr;
    void* customCullUserData = nullptr;
};

class CullResults
{
public:
    CullResults();
    ~CullResults();
    CullResults(const CullResults&) = delete;
    CullResults& operator=(const CullResults&) = delete;

    // With data, list 0 gets room for its static objects and the camera's
    // visibility result is made into it; without, there is none.
    void InitOcclusionCulling(const OcclusionTome* data);
    // Lists 1 to 4 (and 0 without a visibility result) sized by the groups.
    void AllocateVisibleLists(const RendererCullData* groups);
    // Joins every job the culling started.
    void WaitForCullingJobs();
    // Joins the shadow caster culling of every light.
    void WaitForShadowCasterCulling();

    JobGroupID occlusionFence;
    JobGroupID sceneCullingFence;
    IndexList visibleLists[kRendererGroupCount];
    bool useOcclusionCulling = false;
    OcclusionVisibility* occlusionVisibility = nullptr;
    JobGroupID visibleNodeFence;
    dynamic_array<VisibleNode> visibleNodes;
    dynamic_array<BaseRenderer*> willRenderRenderers;
    dynamic_array<BaseRenderer*> renderersByType[kRendererTypeListCount];
    // The lights the camera sees, when its culling took lights.
    ActiveLights activeLights;
    JobGroupID objectLightListFence;
    // One per visible node, in their order: what the light list jobs read,
    // and the lists they make (both kept until that fence is waited for).
    dynamic_array<LightListRenderer> lightListRenderers;
    ObjectLightLists objectLightLists;
    // One per shadowed visible light; the lights' records point into it, so
    // it is reserved for every visible light before the first is added.
    dynamic_array<ShadowCasterCullInfo> shadowCasterCullInfos;
    SceneCullingParameters sceneCullParameters;
    // One LOD selection per LOD group manager, in manager order.
    dynamic_array<LODDataArray> lodData;
    dynamic_array<SceneNode> terrainNodes;
    dynamic_array<AABB> terrainBounds;
    ShadowCullData* shadowCullData = nullptr;
    JobGroupID shadowCasterCullingFence;
    // Null without a replacement shader; the tag ID is -1 for none.
    Shader* replacementShader = nullptr;
    int replacementTagID = -1;
    // Set when culling finished; rendering requires it.
    bool isValid = false;
    int renderPath = -1;
    int cullingFlags = 0;
    // The block count each group's scene culling ran with (for measuring).
    int sceneCullingBlocks[kRendererGroupCount] = {};
    // How many occlusion query jobs ran (0 without occlusion).
    int occlusionJobCount = 0;

private:
    bool m_VisibleListsAllocated[kRendererGroupCount] = {};
};

IndexList AllocateIndexList(size_t capacity);
void FreeIndexList(IndexList& list);
void AllocateGroupLists(const RendererCullData* groups, IndexList* lists);
int CountNonEmptyRendererGroups(const RendererCullData* groups);
