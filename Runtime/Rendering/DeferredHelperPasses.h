#pragma once
// Building blocks shared by the two deferred loops: the light volume meshes
// and the drawing of a light's geometry (a volume mesh or a quad over its
// screen rectangle), the light cookie, the light-layer stencil bits and the
// job-parallel sort of the opaque list. The meshes and the cookie fallback
// are process-wide and looked up again whenever they stop resolving. Main
// thread, except the sort's sub-jobs.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Rendering/ParallelSort.h"
#include "Runtime/Rendering/RenderLoop.h"

#include <cstddef>
#include <cstdint>

class ActiveLights;
class CachedShadowMap;
class Camera;
class ChannelAssigns;
class CullResults;
class GfxDevice;
class Mesh;
class ShadowMapCache;
struct MinMaxAABB;
struct RenderObjectData;
struct ShaderPassContext;
struct ShadowMapJob;
class RenderTexture;
class SharedLightData;
class Texture;
struct ActiveLight;
struct RenderLoop;

namespace Quelt
{
class Material;
}

enum LightVolumeMesh
{
    kLightVolumeCoarseSphere = 0, // "icosahedron.fbx"
    kLightVolumeFineSphere = 1,   // "icosphere.fbx"
    kLightVolumePyramid = 2,      // "pyramid.fbx"
    kLightVolumeMeshCount = 3,
};

// Point lights whose screen rectangle is taller than this share of the
// viewport use the finer sphere.
const float kLightVolumeFineSphereHeight = 0.25f;

// Resolves the three meshes from the built-in resources (null when missing).
void LoadLightVolumeMeshes();
Mesh* GetLightVolumeMesh(LightVolumeMesh which);
// The mesh a point (2) or spot (0) light of that screen height draws with.
LightVolumeMesh ChooseLightVolumeMesh(int lightType, float screenRectHeight);

// The light's volume, or a quad over its screen rectangle for directional and
// area lights or when asQuad is set. The mesh draw binds the position channel
// to input 0 and the normal to input 2 (12 and 13 on devices with generic
// vertex attributes) on top of the pass's channels.
void DrawLightGeometry(RenderLoop& loop, const ActiveLight& light, const Vector3f& position,
                       const Matrix4x4f& localToWorld, bool asQuad, const ChannelAssigns& channels);
// A quad over [x0, x1] x [y0, y1] of the viewport at that viewport depth,
// under the unit orthographic projection; each corner's normal is the
// camera-space point it covers (the pixel's view ray). The device's view and
// projection are put back.
void DrawViewportQuad(RenderLoop& loop, const ChannelAssigns& channels, float x0, float x1, float y0, float y1,
                      float depth);

// The light's cookie, else the render settings' default spot cookie, into
// the material's _LightTexture0; returns it (null when neither exists).
Texture* SetLightCookie(const SharedLightData& light, Quelt::Material& material);
// Forgets the remembered default cookie (tests).
void ResetDefaultLightCookie();

// Which light-layer stencil bit (3 down to 0) each excluded layer gets.
struct LightLayerStencilMap
{
    static const int kMaxStencilLayers = 4;
    // Layers at least one light leaves out.
    uint32_t excludedLayers = 0;
    // The stencil bit of layer k, or -1.
    int32_t layerBit[32];
    // Excluded layers counted (may exceed four).
    int32_t excludedCount = 0;
};
// Over every light of the light manager.
void BuildLightLayerStencilMap(LightLayerStencilMap& out);
// From the culling masks (0 counts as no light's); what the builder above does.
void BuildLightLayerStencilMapFromMasks(const uint32_t* masks, size_t count, LightLayerStencilMap& out);
// The stencil bits of the layers the mask leaves out that have one.
uint32_t GetExcludedLayerStencilBits(uint32_t cullingMask, const LightLayerStencilMap& map);

// Sorts the records in place with less(a, b, frontToBack); wait on the fence
// before reading them.
template <class T, class Compare>
void ParallelSortRenderObjects(T* first, T* last, size_t count, bool frontToBack, JobGroupID& fence,
                               const Compare& compare)
{
    struct Less
    {
        Compare compare;
        bool frontToBack;
        bool operator()(const T& a, const T& b) const { return compare(a, b, frontToBack); }
    };
    (void)last;
    ParallelSort(first, count, Less{compare, frontToBack}, fence);
}

// The "Camera DepthNormals" texture (slot 4) drawn with pass 0 of
// "Hidden/Internal-CombineDepthNormals" over a clear of (0.5, 0.5, 1, 1), and
// published as _CameraDepthNormalsTexture and _LastCameraDepthNormalsTexture.
// Null without the shader or a texture.
RenderTexture* CombineDepthNormals(RenderLoop& loop);

// A built-in vector by its shader name, on the current device.
void SetDeferredBuiltinVector(const char* name, const Vector4f& value);
// What both deferred loops set before their passes: the shadow fade centre
// and the flat ambient colour (linear in linear space). Returns the light
// shadow data of the camera's fade.
Vector4f SetDeferredFadeAndAmbient(Camera& camera);
// Destroys the material made for it (the next call makes it again).
void ReleaseCombineDepthNormalsMaterial();

// One light to draw: its active light record and, when it is shadowed, its
// shadow map job or cached map.
struct LightShadowEntry
{
    const ActiveLight* light = nullptr;
    ShadowMapJob* job = nullptr;
    CachedShadowMap* cached = nullptr;
};

// The lights of one loop call: every light to draw but the main one, and
// the main one apart (all null without one).
struct LightShadowEntryList
{
    dynamic_array<LightShadowEntry> entries{kMemTempAlloc};
    LightShadowEntry main;
};

// One entry per light flagged to be drawn; a light with no cached map that
// carries shadow caster data gets its shadow map job started while the
// quality level has shadows.
void PrepareLightShadowEntries(LightShadowEntryList& out, const ActiveLights& lights, const CullResults* results,
                               ShadowMapCache* cache, const MinMaxAABB& receiverBounds);
// Drops every job reference (main entry included) and empties the list.
void ReleaseLightShadowEntries(LightShadowEntryList& list);

// Whether the device needs the depth copied to be sampled while the
// target's depth stays bound: the OpenGL kinds, Direct3D 11 and 12 and the
// console type 14. Direct3D 9 would need INTZ, RESZ and slow INTZ sampling,
// which its capability record does not carry here: no copy.
bool DeviceNeedsDeferredDepthCopy(int rendererType);
// On such devices, resolves the bound depth into "Deferred Depth" (slot 5)
// and answers it; else leaves the outputs alone and answers false.
bool CopyDepthForDeferred(GfxDevice& device, RenderLoop& loop, int depthFormat, RenderTexture*& outTexture,
                          TextureID& outTextureID, bool& outDepthFlag);
// The "PREPASSBASE" passes of the legacy deferred sub-shaders into a fresh
// depth texture ("Deferred BasePassDepth", slot 6), unbatched.
RenderTexture* RenderBasePassDepth(RenderLoop& loop, const RenderObjectDataList& objects, const int* order,
                                   ShaderPassContext& context);
// The leftovers' depth into the given surfaces (owner the camera target):
// every leftover when a depth texture is wanted, else only the shadow
// receivers with a forward sub-shader.
void RenderLeftoversIntoDepth(RenderLoop& loop, RenderTexture* cameraTarget, const RenderObjectDataList& leftovers,
                              RenderSurfaceHandle colour, RenderSurfaceHandle depth, bool depthWanted);
// The records RenderLeftoversIntoDepth draws, in list order.
void ChooseLeftoversForDepth(const RenderObjectDataList& leftovers, bool depthWanted, RenderObjectDataList& out);
