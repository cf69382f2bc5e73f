#pragma once
// Parts of the deferred shading loop: the order of its opaque list, the
// four G-buffer targets (formats by the device's capabilities and HDR, the
// loop's temporary slots 10 to 13), the G-buffer pass's clear and stencil
// state, and each object's stencil reference. Main thread.

#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/GfxDevice/GfxStateDescriptors.h"

#include <cstdint>

class RenderTexture;
struct RenderLoop;
struct RenderObjectData;
struct LightLayerStencilMap;
struct Matrix4x4f;
struct Vector3f;

const int kGBufferTargetCount = 4;
const int kGBufferFirstTempSlot = 10;
// Render texture format 8.
const int kGBufferFormatARGB2101010 = 8;

// a before b in the deferred opaque order: layering, queue, (with
// front-to-back bucketing) the distance's top byte, lightmaps, static batch
// (descending), material, then nearer first.
bool CompareRenderObjectsDeferred(const RenderObjectData& a, const RenderObjectData& b, bool frontToBack);

struct GBufferTargetDesc
{
    // False for target 3 in HDR: the camera target takes its place.
    bool created = true;
    int format = 0;
    int readWrite = 0;
};
void GetGBufferTargetDescs(bool hdr, GBufferTargetDesc out[kGBufferTargetCount]);

// Takes the created targets from the pool ("Deferred GBuffer", point
// filtering, no depth of their own) into slots 10 to 13; in HDR target 3 is
// the camera target. Answers false when the pool gives none (the targets it
// did give stay in their slots).
bool TakeGBufferTargets(RenderLoop& loop, RenderTexture* cameraTarget, bool hdr,
                        RenderTexture* out[kGBufferTargetCount]);

// The clear of the G-buffer targets for the camera's clear flags: colour
// only when the camera clears nothing (4), else everything; with the load
// hint of what need not be kept.
void GetGBufferClear(int cameraClearFlags, uint32_t& clearFlags, uint32_t& loadHint);

// Replace on both faces, write mask 0xEF (the volume-marking bit stays).
GfxStencilState GetGBufferStencilState();

// Whether the object's baked lighting comes from a lightmap or probes:
// probes of usage 1 need positions and tetrahedra, usage 2 positions.
bool HasBakedLighting(uint16_t staticLightmapIndex, int lightProbeUsage, bool probesHavePositions,
                      bool probesHaveTetrahedra);
// The record lies beyond the shadow distance by more than its bounds reach
// along the view axis (row 2 of the world-to-camera matrix).
bool IsBeyondShadowDistance(float distanceAlongView, const Matrix4x4f& worldToCamera, const Vector3f& extent,
                            float shadowDistance);
// 128, plus 64 without baked lighting, plus 32 beyond the shadow distance,
// plus the layer's stencil bit when it has one (layerBit -1: none).
uint32_t GetGBufferStencilReference(bool bakedLighting, bool beyondShadowDistance, int layerBit);
// Grows the shadow receivers' bounds, for a record the loop leaves to the
// forward path, to take in its world box.
void GrowReceiverBounds(MinMaxAABB& bounds, const AABB& box);

class ActiveLights;
struct AABB;
struct MinMaxAABB;
struct ShaderPassContext;

namespace Quelt
{
class Material;
}

// The deferred shading material's passes.
const int kDeferredShadingRequiredPasses = 2;
const int kDeferredReflectionsRequiredPasses = 1;

// What the G-buffer pass works on: the opaque list in the visiting order.
struct DeferredPassState
{
    RenderLoop* loop = nullptr;
    RenderObjectDataList* objects = nullptr;
    const int* order = nullptr;
};

// Draws the opaque list of a deferred shading camera: the G-buffer, the
// reflections, the lights, then (without HDR) the final pass. The records
// without a deferred pass are appended to the leftovers in sorted order for
// the forward loop. Outputs: the texture later objects draw their depth
// into (G-buffer target 0, or the separate depth copy, then depthFlag is
// set) and the depth-normals texture when the camera asks for it. Without
// a usable deferred shading material nothing is drawn.
void DeferredShadingRenderLoop(RenderLoop& loop, RenderObjectDataList& objects, RenderObjectDataList& leftovers,
                               RenderTexture*& outDepthTexture, RenderTexture*& outDepthNormalsTexture,
                               const ActiveLights& lights, bool& outDepthFlag);

// Every record with a "DEFERRED" pass into the four targets (with their
// stencil references); the others go to the leftovers. Between camera
// events 4 and 5. Grows the receiver bounds by the shadow receivers drawn
// or left over. Returns the number of targets (4).
int RenderGBufferPass(const DeferredPassState& state, RenderTexture* cameraTarget, const LightLayerStencilMap& map,
                      RenderObjectDataList& leftovers, bool& leftoverReceivesShadows, MinMaxAABB& receiverBounds,
                      RenderTexture* gbuffer[kGBufferTargetCount], bool hdr, bool reflectionsEnabled);

// LDR: the lighting buffer through pass 1 of the material into the camera
// target, between camera events 8 and 9.
void RenderDeferredFinalPass(const DeferredPassState& state, Quelt::Material& material, RenderTexture* cameraTarget,
                             RenderTexture* lightingBuffer);
