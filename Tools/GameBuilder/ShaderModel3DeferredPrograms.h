#pragma once
// Shader model 3 program texts of the deferred paths for the builder's
// assembler (the forms of ShaderModel3Programs.h): the lit shader's G-buffer
// pass and the legacy deferred lighting path's base and final passes (over
// the lit vertex program), the light passes of both paths, the deferred
// shading path's last pass and the deferred reflections' passes. Each one
// computes what its GLSL form computes. Matrices take one register a row.

#include "Tools/DxbcAssembler/ShaderModel3Programs.h"

#include <string>

// The lit shader's G-buffer pass: _MainTex (s0) at TEXCOORD 0 tinted by
// _Color (c0) into the first target (opaque), the specular colour
// _SpecColor (c2), at least the smoothness _Glossiness (c3), into the second, the normalized world normal (TEXCOORD 2)
// moved into 0..1 into the third and, into the lighting buffer, the ambient
// light: 2^-(albedo times quelt_Ambient (c1) times 0.5).
inline const char* const kShaderModel3LitGBufferPixelProgram = R"(ps_3_0
dcl_texcoord0 v0.xy
dcl_texcoord2 v1.xyz
dcl_2d s0
def c4, 1, 0.5, -0.5, 0
texld r0, v0, s0
mul r0.xyz, r0, c0
mov r0.w, c4.x
mov oC0, r0
mov r9, c2
max r9.xyz, c2, c3.x
mov oC1, r9
nrm r1.xyz, v1
mad r1.xyz, r1, c4.y, c4.y
mov r1.w, c4.x
mov oC2, r1
mul r2.xyz, r0, c1
mul r2.xyz, r2, c4.z
exp r3.x, r2.x
exp r3.y, r2.y
exp r3.z, r2.z
mov r3.w, c4.x
mov oC3, r3
)";

// The legacy deferred lighting path's base pass of the lit shader: the
// normalized world normal (TEXCOORD 2) moved into 0..1, alpha 0.
inline const char* const kShaderModel3LitPrePassBasePixelProgram = R"(ps_3_0
dcl_texcoord2 v0.xyz
def c0, 0.5, 0, 0, 0
nrm r0.xyz, v0
mad r0.xyz, r0, c0.x, c0.x
mov r0.w, c0.y
mov oC0, r0
)";

// Its final pass: _MainTex (s0) at TEXCOORD 0 tinted by _Color (c0) lit by
// half of quelt_Ambient (c1) plus the light buffer's light at the pixel
// (_LightBuffer, s1, at the pixel's centre over xy of _ScreenParams, c2):
// -log2 of its 2^-light kept above 1/1024, or for an HDR camera (hdr) the
// light itself; the albedo's alpha.
inline std::string ShaderModel3LitPrePassFinalPixelProgram(bool hdr)
{
    std::string text = "ps_3_0\ndcl_texcoord0 v0.xy\ndcl vPos.xy\ndcl_2d s0\ndcl_2d s1\n"
                       "def c4, 0.5, 0.0009765625, -1, 0\n"
                       "texld r0, v0, s0\nmul r0, r0, c0\nadd r1.xy, vPos, c4.x\nrcp r2.x, c2.x\nrcp r2.y, c2.y\n"
                       "mul r1.xy, r1, r2\ntexld r1, r1, s1\n";
    if (!hdr)
        text += "max r1.xyz, r1, c4.y\nlog r2.x, r1.x\nlog r2.y, r1.y\nlog r2.z, r1.z\nmul r1.xyz, r2, c4.z\n";
    text += "mad r1.xyz, c1, c4.x, r1\nmul r0.xyz, r0, r1\nmov oC0, r0\n";
    return text;
}

// The deferred passes' pixel position, with the constants of
// kShaderModel3LitShadowDefinitions: uv (r0.xy) the pixel's centre over xy
// of _ScreenParams (c0), its rows counted from the bottom where x of
// _ProjectionParams (c<projection>) is 1 and from the top where it is -1;
// the depth (r0.z) from _CameraDepthTexture (s0) at uv; the world position
// (r3.xyz) through _CameraToWorld (c1..c4) of the eye position (its z
// turned) that quelt_CameraInvProjection (c5..c8) gives for (uv, depth)
// moved into -1..1. Uses r1 and r2.
inline std::string ShaderModel3DeferredWorldSnippet(int projection)
{
    const std::string p = "c" + std::to_string(projection);
    return "add r0.xy, vPos, c21.z\nrcp r1.x, c0.x\nrcp r1.y, c0.y\nmul r0.xy, r0, r1\nadd r0.y, -r0.y, c21.z\n"
           "mad r0.y, " +
           p +
           ".x, r0.y, c21.z\ntexld r1, r0, s0\nmov r0.z, r1.x\nmad r1.xyz, r0, c21.x, c21.w\nmov r1.w, c20.x\n"
           "m4x4 r2, r1, c5\nrcp r2.w, r2.w\nmul r2.xyz, r2, r2.w\nmov r2.z, -r2.z\nmov r2.w, c20.x\n"
           "m4x3 r3.xyz, r2, c1\n";
}

// The first register of a light pass's shadow parameters (after the
// constants c20 and c21 it defines).
constexpr int kShaderModel3DeferredLightShadowBase = 24;

// The light passes of the deferred paths, one light over the pixels the
// renderer leaves it: the position of ShaderModel3DeferredWorldSnippet
// (_ProjectionParams at c16); the normal from s2 (the deferred path's
// _CameraGBufferTexture2, the legacy path's _CameraNormalsTexture) moved
// back into -1..1 and normalized. Light 0 a directional light along
// _LightDir (c14), 1 a spot and 2 a point light at xyz of _LightPos (c13)
// whose w is one over the squared range: 1 / (1 + 25 q) for q = d^2 w below
// 1, else 0; a spot's times the alpha of its cookie (_LightTexture0, after
// the G-buffer's textures: s4 for kind 0, s3 else) at l.xy / l.w, l =
// _LightMatrix0 (c9..c12) times the world position, where the position
// lies along _LightDir, else 0.
// Shadow (s1): 0 none, 1 the screen-space mask at uv, 2 and 3 the map the
// device compares, hard and soft (ShaderModel3MapShadowSnippet), 6 the
// point light's cube map (ShaderModel3CubeShadowSnippet), their parameters
// from kShaderModel3DeferredLightShadowBase on. The light is _LightColor
// (c15) times the clamped cosine, the falloff and the shadow; kind 0 (the
// deferred path) multiplies it by the albedo of _CameraGBufferTexture0 (s3)
// and writes 2^-light, kind 1 (the legacy path's 8-bit light buffer) writes
// 2^-light, kind 2 (its HDR buffer) the light with alpha 0.
inline std::string ShaderModel3DeferredLightPixelProgram(int light, int shadow, int kind)
{
    // A spot light's cookie follows the G-buffer's textures.
    const std::string cookie = kind == 0 ? "s4" : "s3";
    std::string text = "ps_3_0\ndcl vPos.xy\ndcl_2d s0\n";
    if (shadow == 6)
        text += "dcl_cube s1\n";
    else if (shadow != 0)
        text += "dcl_2d s1\n";
    text += "dcl_2d s2\n";
    if (kind == 0)
        text += "dcl_2d s3\n";
    if (light == 1)
        text += "dcl_2d " + cookie + "\n";
    text += kShaderModel3LitShadowDefinitions;
    text += ShaderModel3DeferredWorldSnippet(16);
    // The normal in r5.
    text += "texld r5, r0, s2\nmad r5.xyz, r5, c21.x, c21.w\nnrm r10.xyz, r5\nmov r5.xyz, r10\n";
    // The direction to the light in r4.xyz, the falloff in r4.w.
    if (light == 0)
        text += "mov r4.xyz, -c14\nmov r4.w, c20.x\n";
    else
    {
        text += "add r4.xyz, r3, -c13\ndp3 r10.x, r4, r4\nmul r10.x, r10.x, c13.w\nmad r10.y, r10.x, c20.y, c20.x\n"
                "rcp r10.y, r10.y\nadd r10.z, r10.x, -c20.x\ncmp r4.w, r10.z, c20.z, r10.y\n";
        if (light == 1)
            text += "mov r11.xyz, r3\nmov r11.w, c20.x\nm4x4 r10, r11, c9\nrcp r10.w, r10.w\nmul r10.xy, r10, r10.w\n"
                    "texld r10, r10, " +
                    cookie + "\ndp3 r11.x, r4, c14\ncmp r10.z, -r11.x, c20.z, r10.w\nmul r4.w, r4.w, r10.z\n";
        text += "mov r4.xyz, -r4\n";
    }
    // The clamped cosine times the falloff in r10.x, times the shadow.
    text += "nrm r10.xyz, r4\ndp3 r10.x, r5, r10\nmax r10.x, r10.x, c20.z\nmul r10.x, r10.x, r4.w\n";
    if (shadow == 1)
        text += "texld r7, r0, s1\nmul r10.x, r10.x, r7.x\n";
    else if (shadow == 6)
        text += ShaderModel3CubeShadowSnippet(kShaderModel3DeferredLightShadowBase, "r3") + "mul r10.x, r10.x, r7.x\n";
    else if (shadow != 0)
        text += ShaderModel3MapShadowSnippet(kShaderModel3DeferredLightShadowBase, shadow == 3, "r3") +
                "mul r10.x, r10.x, r7.x\n";
    text += "mul r4.xyz, c15, r10.x\n";
    if (kind == 0)
        text += "texld r1, r0, s3\nmul r4.xyz, r4, r1\n";
    if (kind == 2)
        text += "mov r4.w, c20.z\n";
    else
        text += "exp r1.x, -r4.x\nexp r1.y, -r4.y\nexp r1.z, -r4.z\nmov r4.xyz, r1\nmov r4.w, c20.x\n";
    text += "mov oC0, r4\n";
    return text;
}

// The deferred shading path's last pass: the lighting buffer (_LightBuffer,
// s0) at TEXCOORD 0 decoded from 2^-light, kept above 1/1024, opaque.
inline const char* const kShaderModel3DeferredFinalPixelProgram = R"(ps_3_0
dcl_texcoord0 v0.xy
dcl_2d s0
def c0, 0.0009765625, -1, 1, 0
texld r0, v0, s0
max r0.xyz, r0, c0.x
log r1.x, r0.x
log r1.y, r0.y
log r1.z, r0.z
mul r1.xyz, r1, c0.y
mov r1.w, c0.z
mov oC0, r1
)";

// The deferred reflections' probe pass: at the pixel of
// ShaderModel3DeferredWorldSnippet (_ProjectionParams at c9), the view ray
// from _WorldSpaceCameraPos (c10) to the world position reflected about the
// normal of _CameraGBufferTexture2 (s2), the probe's cube quelt_SpecCube0
// (s1) along it (box-projected from quelt_SpecCube0_ProbePosition, c14,
// when its w is set; decoded by quelt_SpecCube0_HDR, c15) times the specular
// colour of _CameraGBufferTexture1 (s3); alpha the blend weight 1 - |distance outside the box from
// quelt_SpecCube0_BoxMin (c11) to quelt_SpecCube0_BoxMax (c12)| over w of
// quelt_SpecCube1_ProbePosition (c13), clamped to 0..1.
inline std::string ShaderModel3DeferredReflectionPixelProgram()
{
    return std::string("ps_3_0\ndcl vPos.xy\ndcl_2d s0\ndcl_cube s1\ndcl_2d s2\ndcl_2d s3\n") +
           kShaderModel3LitShadowDefinitions + ShaderModel3DeferredWorldSnippet(9) +
           "texld r5, r0, s2\nmad r5.xyz, r5, c21.x, c21.w\nnrm r10.xyz, r5\n"
           "add r6.xyz, r3, -c10\nnrm r11.xyz, r6\n"
           "dp3 r6.w, r10, r11\nadd r6.w, r6.w, r6.w\nmul r10.xyz, r10, r6.w\nadd r6.xyz, r11, -r10\n"
           // Box projection when w of quelt_SpecCube0_ProbePosition (c14) is
           // set: the ray from where it leaves the box, seen from the probe.
           "add r1.xyz, c12, -r3\nadd r2.xyz, c11, -r3\nrcp r10.x, r6.x\nrcp r10.y, r6.y\nrcp r10.z, r6.z\n"
           "mul r1.xyz, r1, r10\nmul r2.xyz, r2, r10\ncmp r1.xyz, -r6, r2, r1\n"
           "min r1.x, r1.x, r1.y\nmin r1.x, r1.x, r1.z\nmad r1.xyz, r6, r1.x, r3\nadd r1.xyz, r1, -c14\n"
           "cmp r6.xyz, -c14.w, r6, r1\ntexld r4, r6, s1\n"
           // Decoded by quelt_SpecCube0_HDR (c15): x times (w (alpha - 1) + 1)^y.
           "add r1.w, r4.w, c21.w\nmad r1.w, c15.w, r1.w, c20.x\nmax r1.w, r1.w, c20.z\npow r1.w, r1.w, c15.y\n"
           "mul r1.w, r1.w, c15.x\nmul r4.xyz, r4, r1.w\n"
           "texld r1, r0, s3\nmul r4.xyz, r4, r1\n"
           "add r2.xyz, c11, -r3\nadd r1.xyz, r3, -c12\nmax r2.xyz, r2, r1\nmax r2.xyz, r2, c20.z\n"
           "dp3 r2.x, r2, r2\nrsq r2.x, r2.x\nrcp r2.x, r2.x\nrcp r2.y, c13.w\nmul r2.x, r2.x, r2.y\n"
           "add_sat r4.w, c20.x, -r2.x\nmov oC0, r4\n";
}

// Their composite pass: _CameraReflectionsTexture (s0) at the pixel's
// centre over xy of _ScreenParams (c0), the rows by x of _ProjectionParams
// (c1) as the probe pass counts them, written as 2^-reflection for the
// multiplying blend, opaque.
inline const char* const kShaderModel3DeferredReflectionCompositePixelProgram = R"(ps_3_0
dcl vPos.xy
dcl_2d s0
def c2, 0.5, 1, 0, 0
add r0.xy, vPos, c2.x
rcp r1.x, c0.x
rcp r1.y, c0.y
mul r0.xy, r0, r1
add r0.y, -r0.y, c2.x
mad r0.y, c1.x, r0.y, c2.x
texld r0, r0, s0
exp r1.x, -r0.x
exp r1.y, -r0.y
exp r1.z, -r0.z
mov r1.w, c2.y
mov oC0, r1
)";

// The depth-normals texture the deferred shading path combines from its
// G-buffer: nothing where _CameraDepthTexture (s0) at TEXCOORD 0 is 1 or
// more (the background keeps the clear); else its linear depth
// 1 / (x of _ZBufferParams (c0) times it plus y) and the world normal of
// _CameraNormalsTexture (s1) there, x 2 - 1, through the upper 3 x 3 of
// _WorldToCamera (c1..c4) normalized with its z turned over, packed as the
// depth-normals pass packs them: the normal by stereographic projection
// into xy, the depth (kept below 0.999) split over zw in steps of 1/255.
inline const char* const kShaderModel3CombineDepthNormalsPixelProgram = R"(ps_3_0
dcl_texcoord0 v0.xy
dcl_2d s0
dcl_2d s1
def c5, 1, 0.5, 2, -1
def c6, 1, 255, 0.999, 0.5625246
def c7, 0, 0.00392156862745098, 0, 0
texld r0, v0, s0
add r1.x, r0.x, -c5.x
cmp r1, r1.x, c5.w, c5.x
texkill r1
mad r0.y, c0.x, r0.x, c0.y
rcp r3.x, r0.y
texld r1, v0, s1
mad r1.xyz, r1, c5.z, c5.w
m3x3 r2.xyz, r1, c1
nrm r4.xyz, r2
mov r4.z, -r4.z
add r4.z, r4.z, c5.x
rcp r4.z, r4.z
mul r4.xy, r4, r4.z
mul r4.xy, r4, c6.w
mad r5.xy, r4, c5.y, c5.y
max r6.x, r3.x, c7.x
min r6.x, r6.x, c6.z
mul r6.xy, r6.x, c6
frc r6.xy, r6
mad r5.z, r6.y, -c7.y, r6.x
mov r5.w, r6.y
mov oC0, r5
)";
