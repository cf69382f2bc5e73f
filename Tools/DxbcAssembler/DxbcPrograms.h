#pragma once
// Program texts for the DXBC assembler that tests, the builder and the
// Direct3D devices share (DxbcPrograms.cpp describes each program's inputs,
// registers and outputs beside its text).

#include <cstdint>
#include <string>

extern const char* const kDxbcVertexColorVertexProgram;
extern const char* const kDxbcVertexColorPixelProgram;
extern const char* const kDxbcBlitVertexProgram;
extern const char* const kDxbcBlitPixelProgram;
extern const char* const kDxbcBlitArrayPixelProgram;
extern const char* const kDxbcLitVertexProgram;
extern const char* const kDxbcVertexColorMvpVertexProgram;
extern const char* const kDxbcMvpTexcoordVertexProgram;
extern const char* const kDxbcMvpVertexProgram;
extern const char* const kDxbcMagentaPixelProgram;
extern const char* const kDxbcLitCasterVertexProgram;
extern const char* const kDxbcZeroPixelProgram;
extern const char* const kDxbcLitBasePixelProgram;
extern const char* const kDxbcLitAddPixelProgram;
extern const char* const kDxbcColorPixelProgram;
extern const char* const kDxbcInvertPixelProgram;
std::string DxbcColorTexcoordVertexProgram(bool tinted);
std::string DxbcColorTexturePixelProgram(bool text);
extern const char* const kDxbcLitMetaVertexProgram;
extern const char* const kDxbcLitMetaPixelProgram;
extern const char* const kDxbcUIDefaultVertexProgram;
extern const char* const kDxbcUIDefaultPixelProgram;
extern const char* const kDxbcGUIClipVertexProgram;
std::string DxbcGUIClipPixelProgram(bool text);
extern const char* const kDxbcHaloPixelProgram;
extern const char* const kDxbcLitCubeCasterVertexProgram;
extern const char* const kDxbcLitCubeCasterPixelProgram;
std::string DxbcLitBaseShadowPixelProgram(bool soft);
std::string DxbcLitBaseScreenShadowPixelProgram();
std::string DxbcLitAddPixelProgram(bool spot, int shadow);
// The lit passes' indirect light (DxbcPrograms.cpp says which values and
// registers it reads): the harmonics from cb0[base], with `realtime` the
// realtime lightmap at t<slot> and uv.
std::string DxbcIndirectSnippet(int base, const std::string& normal, bool realtime, int slot, const std::string& uv,
                                const std::string& a, const std::string& b, const std::string& c,
                                const std::string& out);
// The lit vertex program that also hands on TEXCOORD 2 (v3) through
// quelt_DynamicLightmapST (cb0[8]) as TEXCOORD 3, the realtime lightmap's
// coordinates.
std::string DxbcLitRealtimeVertexProgram();
// A lit base pass's pixel program (its light in r1.xyz, the world normal in
// TEXCOORD 2) with the indirect light added: the harmonics after its own
// registers, with `realtime` the lightmap at t2 and TEXCOORD 3; empty for a
// program of another shape.
std::string DxbcLitWithIndirect(const std::string& program, bool realtime);
// The deferred lit shader's G-buffer pass and legacy final pass alike: the
// indirect light into the lighting buffer with the ambient, beside the light
// buffer's light.
std::string DxbcLitGBufferWithIndirect(bool realtime);
std::string DxbcLitPrePassFinalWithIndirect(bool hdr, bool realtime);
extern const char* const kDxbcShadowComparePixelProgram;
extern const char* const kDxbcScaleOffsetComputeProgram;
extern const char* const kDxbcRawTripleComputeProgram;
extern const char* const kDxbcAppendThreadIdComputeProgram;
extern const char* const kDxbcTexelGradientComputeProgram;
extern const char* const kDxbcFullScreenVertexIdProgram;
extern const char* const kDxbcRandomWritePixelProgram;
std::string DxbcSkinningProgram(uint32_t channelMask, int bones);
std::string DxbcStreamOutSkinningProgram(uint32_t channelMask, int bones);
extern const char* const kDxbcBillboardColorVertexProgram;
extern const char* const kDxbcOrangePixelProgram;
extern const char* const kDxbcGIDebugTextureUVVertexProgram;
extern const char* const kDxbcGIDebugTextureUVPixelProgram;
extern const char* const kDxbcGIDebugUV1sVertexProgram;
extern const char* const kDxbcProjectorVertexProgram;
extern const char* const kDxbcProjectorPixelProgram;
extern const char* const kDxbcTintLowerHalfPixelProgram;
extern const char* const kDxbcDepthNormalsVertexProgram;
std::string DxbcDepthNormalsPixelProgram();
std::string DxbcCombineDepthNormalsPixelProgram();
extern const char* const kDxbcCubeFaceVertexProgram;
extern const char* const kDxbcCubeCopyPixelProgram;
extern const char* const kDxbcCubeBlendPixelProgram;
std::string DxbcCubeBlurPixelProgram();
extern const char* const kDxbcCollectShadowsVertexProgram;
extern const char* const kDxbcTreeSwayVertexProgram;
extern const char* const kDxbcTerrainTreeSwayVertexProgram;

// Where the collector's cascades come from: one map, the split spheres
// (stable fit) or the view distance's split planes.
enum class DxbcShadowCascades
{
    kSingle,
    kSplitSpheres,
    kSplitPlanes,
};

std::string DxbcCollectShadowsPixelProgram(DxbcShadowCascades cascades, bool native = true);

// The terrain's splat passes, as their GLSL computes them: the control
// map's weights (_Control, t0 and s0, at TEXCOORD 0 through _Control_ST,
// cb0[0]) over the four layers (_Splat0..3, t2..t5 and s2..s5, each through
// its _Splat<i>_ST, cb0[1..4]), each layer lit on its own by the main light
// (its direction in _WorldSpaceLightPos0, cb0[5]; colour _LightColor0,
// cb0[6]) and the ambient colour (glstate_lightmodel_ambient, cb0[7]) and
// scaled by its weight; opaque. `added`, the forward-add pass: the light
// attenuated as the lit add pass does it (_LightMatrix0, cb0[7..10]; spot:
// its cone), without the ambient colour. `normalMaps`: each layer's normal
// bent by its normal map (_Normal0..3, t6..t9 and s6..s9) in the tangent
// space along the terrain's x axis. The material type: kDiffuse, albedo
// only; kSpecular, a Blinn-Phong highlight of _SpecColor and _Shininess
// masked by the layer's alpha; kStandard, each layer's _Metallic<i> and
// _Smoothness<i>; both with _WorldSpaceCameraPos, these after the pass's own
// parameters. The shadow (the lit add pass's numbering: 0 none, 1 and 2 a
// native map hard and soft, 3 the screen-space mask, 4 a point light's cube
// map, 5 and 6 a map without comparison samplers) scales the light, its map
// at t1 and s1, its parameters after the material's.
enum class DxbcTerrainType
{
    kDiffuse,
    kSpecular,
    kStandard,
};

int DxbcTerrainSplatRegisters(DxbcTerrainType type, bool added);
// The first pass also takes the indirect light (DxbcIndirectSnippet) at
// the unit normal, the harmonics after the shadow's registers, then
// quelt_DynamicLightmap_HDR and quelt_DynamicLightmapST (which maps TEXCOORD
// 0); `realtime`, the realtime lightmap at the slot after the layers'.
std::string DxbcTerrainSplatPixelProgram(DxbcTerrainType type, bool added, bool normalMaps, bool spot, int shadow,
                                         bool realtime = false);
std::string DxbcTerrainSpecularBasePixelProgram(int shadow);
extern const char* const kDxbcTerrainBillboardTreeVertexProgram;
extern const char* const kDxbcTerrainBillboardTreePixelProgram;
std::string DxbcTerrainDetailVertexProgram(bool billboard);
extern const char* const kDxbcTerrainDetailPixelProgram;
extern const char* const kDxbcLitGBufferPixelProgram;
extern const char* const kDxbcLitPrePassBasePixelProgram;
std::string DxbcLitPrePassFinalPixelProgram(bool hdr);
int DxbcDeferredLightRegisters(int shadow);
std::string DxbcDeferredLightPixelProgram(int light, int shadow, int kind);
extern const char* const kDxbcDeferredFinalPixelProgram;
std::string DxbcDeferredReflectionPixelProgram();
extern const char* const kDxbcDeferredReflectionCompositePixelProgram;
