#pragma once
// RenderLoop: one per camera. DoRenderLoop turns the visible renderers of
// the camera's cull results into two lists of per-material draw records
// (opaque up to queue 2500, transparent above), hands the opaque list to the
// loop of the rendering path, draws the skybox and always draws the
// transparent list with the forward loop. Replacement shaders are decided
// record by record while the lists are built. The loop also keeps the
// temporary render textures the deferred loops take during a frame. Main
// thread only.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/Rendering/LightmapIndices.h"

#include <cstdint>

class ActiveLights;
class Camera;
class CullResults;
class RenderTexture;
class Shader;
class ShadowMapCache;
struct ObjectLightLists;
struct ShaderPassContext;
struct ShadowCullData;
struct VisibleNode;

namespace Quelt
{
class Material;
}

// One drawn renderer sub-mesh.
struct RenderObjectData
{
    static constexpr uint16_t kNoSubShader = 0x7FFF;

    Quelt::Material* material = nullptr;
    int16_t queueIndex = 0;
    uint16_t subsetIndex = 0;
    uint16_t subShaderIndex : 15;
    uint16_t oddNegativeScale : 1;
    uint16_t sourceMaterialIndex = 0;
    LightmapIndices lightmapIndices;
    int32_t staticBatchIndex = 0;
    // Larger is nearer, in both distance modes.
    float distance = 0.0f;
    float distanceAlongView = 0.0f;
    const VisibleNode* visibleNode = nullptr;
    Shader* shader = nullptr;
    uint16_t distanceSortPriority = 0;
    GlobalLayeringData globalLayeringData = kDefaultGlobalLayeringData;

    RenderObjectData() : subShaderIndex(kNoSubShader), oddNegativeScale(0) {}
};

typedef dynamic_array<RenderObjectData> RenderObjectDataList;

const int kRenderLoopTempBufferCount = 15;
// The last opaque queue; 2501 is the first transparent one.
const int kLastOpaqueRenderQueue = 2500;
// The shadow casting mode of renderers drawn into shadow maps only.
const int kShadowsOnlyCastingMode = 3;

struct RenderLoop
{
    explicit RenderLoop(Camera& camera);

    Camera* m_Camera;
    CullResults* m_Contents = nullptr;
    ShadowCullData* m_ShadowCullData = nullptr;
    ShadowMapCache* m_ShadowCache = nullptr;
    Matrix4x4f m_WorldToCameraMatrix;
    RectT<int> m_RenderRect;
    Vector3f m_CameraPosition;
    bool m_SortByViewDepth = false;
    bool m_DisableQueueCallbacks = false;
    int32_t m_QueueCallbackMin = 0;
    int32_t m_QueueCallbackMax = 2501;
    RenderObjectDataList m_Opaque;
    RenderObjectDataList m_Transparent;
    RenderTexture* m_TempBuffers[kRenderLoopTempBufferCount] = {};
    ImageFilters m_ImageFilters;
    // What the forward loop lights with: the cull results' active lights and
    // per-object light lists (none until light culling fills them).
    const ActiveLights* m_ActiveLights = nullptr;
    const ObjectLightLists* m_ObjectLightLists = nullptr;

    RenderLoop(const RenderLoop&) = delete;
    RenderLoop& operator=(const RenderLoop&) = delete;
};

RenderLoop* CreateRenderLoop(Camera& camera);
// Accepts null.
void DeleteRenderLoop(RenderLoop* loop);
// Slot 0 to 14; the loop keeps the texture until CleanupRenderLoop.
void SetRenderLoopTempBuffer(RenderLoop& loop, int slot, RenderTexture* texture);
// Gives every kept temporary texture back to the render buffer pool.
void CleanupRenderLoop(RenderLoop& loop);

ImageFilters& GetRenderLoopImageFilters(RenderLoop& loop);
// The camera's image effects of one pass (the opaque ones inside the loop,
// the final ones after the camera's render), into its target texture.
void RenderImageEffects(RenderLoop& loop, RenderTexture* cameraTarget, bool opaqueOnly);
// The set-up's share: prepares the chain's targets (render flag 4) and
// answers the texture the camera renders into.
RenderTexture* PrepareImageFiltersForCameraSetup(Camera& camera, int flags);
// Draws one camera.
void DoRenderLoop(RenderLoop& loop, int renderingPath, CullResults& results, ShadowMapCache* shadowCache,
                  bool disableQueueCallbacks);

// The loop's per-frame copy of the camera: matrix, position, rectangle and
// distance mode; empties both lists.
void InitRenderLoopFrame(RenderLoop& loop, bool disableQueueCallbacks);
// The two lists from the cull results' visible nodes (shadows-only
// renderers left out).
void BuildRenderObjectLists(RenderLoop& loop, const CullResults& results);

// The sub-shader of the replacement shader a material draws with: 0 for a
// negative tag, else the first whose tag value matches the material's (its
// override, else its shader's active sub-shader's); -1 for none. Without a
// replacement, the material shader's active sub-shader.
int GetReplacementSubShaderIndex(const Shader* materialShader, const Shader* replacement, int tagID, int overrideValue);

// Extra camera set-up flags of the leftover objects' forward draw.
const int kLeftoverForwardSetupFlags = 128;

// After a deferred loop: its leftovers drawn forward (fog off for deferred
// shading), without batching across objects and without a clear, and into
// its depth-normals texture. Nothing for an empty list.
void RenderLeftoverForwardObjects(int renderingPath, RenderLoop& loop, const ActiveLights& lights, bool depthFlag,
                                  RenderTexture* depthTexture, RenderTexture* depthNormalsTexture,
                                  RenderObjectDataList& leftovers);

// After a deferred loop: the objects into the depth textures it gave back.
// Nothing happens without a depth texture or objects.
void RenderAfterLoopDepthTextures(Camera& camera, RenderTexture* depthTexture, RenderTexture* depthNormalsTexture,
                                  const RenderObjectDataList& objects, Shader* replacement, int replacementTagID,
                                  bool depthFlag, bool skipDepth, bool afterOpaque, ShaderPassContext& context);
