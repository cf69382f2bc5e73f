#pragma once
// The legacy deferred lighting loop: a base pass ("PREPASSBASE") writes
// normals and specular power with the deferred stencil layout, the lights
// are drawn into a light buffer that reads them, and a final pass
// ("PREPASSFINAL") draws every object again over the light buffer. Objects
// without a pre-pass sub-shader are left to the forward loop. Main thread;
// the sort runs on jobs.

#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Rendering/DeferredShadingRenderLoop.h"

struct LightShadowEntryList;

const int kNormalsSpecTempSlot = 7;
const int kLightBufferTempSlot = 8;
const int kLegacyDeferredRequiredPasses = 2;

// The deferred order with one more key before the distance: at equal
// distance the larger distance sort priority first.
bool CompareRenderObjectsPrePass(const RenderObjectData& a, const RenderObjectData& b, bool frontToBack);

// Same outputs as the deferred shading loop; the depth texture is the
// normals texture unless a base-pass depth texture or a depth copy was
// made (the depth flag is then set).
void PrePassRenderLoop(RenderLoop& loop, RenderObjectDataList& objects, RenderObjectDataList& leftovers,
                       RenderTexture*& outDepthTexture, RenderTexture*& outDepthNormalsTexture,
                       const ActiveLights& lights, bool& outDepthFlag);

// "Deferred NormalsSpec" (slot 7) from the "PREPASSBASE" passes, between
// camera events 4 and 5.
RenderTexture* RenderNormalsSpecPass(const DeferredPassState& state, RenderTexture* cameraTarget,
                                     const LightLayerStencilMap& map, RenderObjectDataList& leftovers,
                                     bool& leftoverReceivesShadows, MinMaxAABB& receiverBounds);

// The lights into "Light Buffer" (slot 8), between camera events 6 and 7;
// a "Fake Light Buffer" when no light drew. Nothing without the legacy
// lighting material. Answers the buffer.
RenderTexture* RenderPrePassLightBuffer(RenderLoop& loop, const LightShadowEntryList& entries,
                                        RenderTexture* cameraTarget, TextureID depthTextureID, RenderTexture* normals,
                                        const Vector4f& shadowFade, const LightLayerStencilMap& map, bool hdr);

// The "PREPASSFINAL" passes over the light buffer, between events 8 and 9.
void RenderPrePassFinalPass(const DeferredPassState& state, RenderTexture* cameraTarget, RenderTexture* lightBuffer,
                            bool hdr);
