#pragma once
// The lighting stage of the deferred shading loop, in parts: the stencil
// marking of a light's volume, the passes a light draws by its lightmap mode
// and the blend, stencil, raster and depth states of each pass, and the
// colour a light is drawn with. Main thread.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GfxDevice/GfxStateDescriptors.h"
#include "Runtime/Rendering/DeferredHelperPasses.h"

#include <cstddef>
#include <cstdint>

class CachedShadowMap;
class ChannelAssigns;
class RenderTexture;
struct LightLayerStencilMap;
struct RenderLoop;
struct ShadowMapJob;

namespace Quelt
{
class Material;
}
class GfxDevice;
class SharedLightData;
struct ActiveLight;
struct ShaderPassContext;

// Stencil bits of the deferred paths.
const uint32_t kDeferredStencilDrawnBit = 0x80;
const uint32_t kDeferredStencilNoBakedBit = 0x40;
const uint32_t kDeferredStencilBeyondShadowsBit = 0x20;
const uint32_t kDeferredStencilVolumeMarkBit = 0x10;
const uint32_t kDeferredStencilLayerBits = 0x0F;

// Pass 0 of the default material with no colour writes, no culling,
// LessEqual without depth writes, and a stencil that inverts bit 4 where a
// face of the volume is hidden (only on pixels of no excluded layer when
// there are excluded bits). Returns the pass's channels (null when the
// default material has none).
const ChannelAssigns* SetupVolumeStencilMarking(GfxDevice& device, ShaderPassContext& context,
                                                uint32_t excludedLayerBits, uint32_t referenceBits);

// The passes of a light of that lightmap mode (0 realtime, 1 baked, 2
// mixed), their stencil bases in draw order; answers the count.
int GetDeferredLightPasses(int lightmapMode, int bases[2]);

// What one lighting pass of a light sets.
struct DeferredLightPassStates
{
    GfxStencilState stencil;
    int stencilRef = 0;
    GfxRasterState raster;
    GfxDepthState depth;
    // Material blend factors.
    float srcBlend = 1.0f;
    float dstBlend = 0.0f;
};

// Whether the light's volume is stencil-marked before its passes: a spot or
// point light of mode 0 whose volume crosses neither clip plane.
bool UsesDeferredVolumeMarking(int lightType, int lightmapMode, bool crossesNear, bool crossesFar);
// The states of the light's pass of that stencil base.
DeferredLightPassStates GetDeferredLightPassStates(int lightType, int lightmapMode, int base, bool crossesNear,
                                                   bool crossesFar, uint32_t excludedLayerBits, bool hdr);

// The colour the light is drawn with: colour x intensity, linearised only
// in a linear colour space, as the forward passes' light record has it.
ColorRGBAf GetDeferredLightColor(const SharedLightData& light);

// The active light's lightmap mode; area lights count as mixed (2).
int GetDeferredLightmapMode(const ActiveLight& light);

// World positions to cookie coordinates: a spot's projection onto [0, 1]
// squares, a directional light's cookie tiling, a point light's local
// space; an area light keeps the current matrix.
Matrix4x4f GetDeferredLightMatrix(const SharedLightData& light, const Matrix4x4f& current);

// The fade values of one pass (its index among the light's passes) with the
// shadow fade vector f and the light's shadow strength.
void GetDeferredLightPassFade(int lightmapMode, int passIndex, const Vector4f& f, float shadowStrength,
                              Vector4f& lightmapFade, Vector4f& lightShadowData);

// The light's shadow: its cached map, else its job's map rendered now (and
// cached), with the receiver values and keywords; false (shadow keywords
// off) without either or while the quality level has no shadows.
bool SetupDeferredLightShadows(RenderLoop& loop, const LightShadowEntry& entry, ShaderPassContext& context);
// Draws one light into the lighting buffer with pass 0 of the material: the
// light's values and shadow, the volume marking where it applies, then each
// of its passes with its stencil, raster and depth states.
void RenderDeferredLight(RenderLoop& loop, Quelt::Material& material, const LightShadowEntry& entry,
                         RenderTexture* lightingBuffer, RenderTexture* cameraTarget, const Vector4f& shadowFade,
                         const LightLayerStencilMap& map, bool hdr, ShaderPassContext& context);
// The same with another pass of the material (the legacy loop's lights),
// the blend factors left to the pass when setBlend is false.
void RenderDeferredLightWithPass(RenderLoop& loop, Quelt::Material& material, const LightShadowEntry& entry,
                                 RenderTexture* lightingBuffer, RenderTexture* cameraTarget, const Vector4f& shadowFade,
                                 const LightLayerStencilMap& map, bool hdr, ShaderPassContext& context,
                                 int materialPass, bool setBlend);
// Every entry in order, then the main light's (when not null), between
// camera events 6 and 7, without wireframe and with the device matrices
// put back afterwards. G-buffer target 2 is published as the normals.
void RenderDeferredLights(RenderLoop& loop, Quelt::Material& material, const LightShadowEntry* entries, size_t count,
                          const LightShadowEntry* mainEntry, RenderTexture* cameraTarget, RenderTexture* const* gbuffer,
                          const Vector4f& shadowFade, const LightLayerStencilMap& map, bool hdr,
                          ShaderPassContext& context);
