// The texts of the DXBC assembler's programs that the tests, the builder and
// the Direct3D devices share, and the functions that put the variants together.

#include "Tools/DxbcAssembler/DxbcPrograms.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

// Inputs POSITION (v0) and COLOR (v1), four floats each.
const char* const kDxbcVertexColorVertexProgram = R"(vs_5_0
input POSITION 0 v0 xyzw
input COLOR 0 v1 xyzw
output SV_Position 0 o0 xyzw
output COLOR 0 o1 xyzw
dcl_input v0.xyzw
dcl_input v1.xyzw
dcl_output_siv o0.xyzw, position
dcl_output o1.xyzw
mov o0.xyzw, v0.xyzw
mov o1.xyzw, v1.xyzw
ret
)";

const char* const kDxbcVertexColorPixelProgram = R"(ps_5_0
input SV_Position 0 v0 xyzw
input COLOR 0 v1 xyzw
output SV_Target 0 o0 xyzw
dcl_input_ps linear v1.xyzw
dcl_output o0.xyzw
mov o0.xyzw, v1.xyzw
ret
)";

// The textured-quad copy of the Direct3D 12 device's blits and mip
// generation: POSITION (three floats) and TEXCOORD 0 (two) passed through,
// then _MainTex (t0) sampled through _Sampler0 (s0).
const char* const kDxbcBlitVertexProgram = R"(vs_5_0
input POSITION 0 v0 xyz
input TEXCOORD 0 v1 xy
output SV_Position 0 o0 xyzw
output TEXCOORD 0 o1 xy
dcl_input v0.xyz
dcl_input v1.xy
dcl_output_siv o0.xyzw, position
dcl_output o1.xy
mov o0.xyz, v0.xyzz
mov o0.w, l(1.0, 1.0, 1.0, 1.0)
mov o1.xy, v1.xyyy
ret
)";

const char* const kDxbcBlitPixelProgram = R"(ps_5_0
input SV_Position 0 v0 xyzw
input TEXCOORD 0 v1 xy
output SV_Target 0 o0 xyzw
dcl_sampler s0
dcl_resource_texture2d t0
dcl_input_ps linear v1.xy
dcl_output o0.xyzw
sample o0.xyzw, v1.xyyy, t0.xyzw, s0
ret
)";

// The same copy from one slice of a 2D array view (a cube's face): slice 0
// of the view.
const char* const kDxbcBlitArrayPixelProgram = R"(ps_5_0
input SV_Position 0 v0 xyzw
input TEXCOORD 0 v1 xy
output SV_Target 0 o0 xyzw
dcl_sampler s0
dcl_resource_texture2darray t0
dcl_input_ps linear v1.xy
dcl_output o0.xyzw
dcl_temps 1
mov r0.xy, v1.xyyy
mov r0.z, l(0.0, 0.0, 0.0, 0.0)
sample o0.xyzw, r0.xyzz, t0.xyzw, s0
ret
)";

// The lit shader's vertex program: POSITION (v0), NORMAL (v1) and TEXCOORD 0
// (v2) in; the clip position through glstate_matrix_mvp (cb0[0..3], the
// columns), the first texture coordinate, the world position and the world
// normal through _Object2World (cb0[4..7]) out as TEXCOORD 0, 1 and 2.
const char* const kDxbcLitVertexProgram = R"(vs_5_0
input POSITION 0 v0 xyz
input NORMAL 0 v1 xyz
input TEXCOORD 0 v2 xy
output SV_Position 0 o0 xyzw
output TEXCOORD 0 o1 xy
output TEXCOORD 1 o2 xyz
output TEXCOORD 2 o3 xyz
dcl_constantbuffer cb0[8]
dcl_input v0.xyz
dcl_input v1.xyz
dcl_input v2.xy
dcl_output_siv o0.xyzw, position
dcl_output o1.xy
dcl_output o2.xyz
dcl_output o3.xyz
dcl_temps 2
mul r0.xyzw, cb0[1].xyzw, v0.yyyy
mad r0.xyzw, cb0[0].xyzw, v0.xxxx, r0.xyzw
mad r0.xyzw, cb0[2].xyzw, v0.zzzz, r0.xyzw
add o0.xyzw, r0.xyzw, cb0[3].xyzw
mov o1.xy, v2.xyyy
mul r1.xyz, cb0[5].xyzx, v0.yyyy
mad r1.xyz, cb0[4].xyzx, v0.xxxx, r1.xyzx
mad r1.xyz, cb0[6].xyzx, v0.zzzz, r1.xyzx
add o2.xyz, r1.xyzx, cb0[7].xyzx
mul r1.xyz, cb0[5].xyzx, v1.yyyy
mad r1.xyz, cb0[4].xyzx, v1.xxxx, r1.xyzx
mad o3.xyz, cb0[6].xyzx, v1.zzzz, r1.xyzx
ret
)";

// The vertex-colour shader's pair: POSITION (v0) through glstate_matrix_mvp
// (cb0[0..3], the columns) and COLOR (v1) passed through to the pixel
// program, which writes it.
const char* const kDxbcVertexColorMvpVertexProgram = R"(vs_5_0
input POSITION 0 v0 xyz
input COLOR 0 v1 xyzw
output SV_Position 0 o0 xyzw
output COLOR 0 o1 xyzw
dcl_constantbuffer cb0[4]
dcl_input v0.xyz
dcl_input v1.xyzw
dcl_output_siv o0.xyzw, position
dcl_output o1.xyzw
dcl_temps 1
mul r0.xyzw, cb0[1].xyzw, v0.yyyy
mad r0.xyzw, cb0[0].xyzw, v0.xxxx, r0.xyzw
mad r0.xyzw, cb0[2].xyzw, v0.zzzz, r0.xyzw
add o0.xyzw, r0.xyzw, cb0[3].xyzw
mov o1.xyzw, v1.xyzw
ret
)";

// The built-in blit copy's vertex program: POSITION (v0) through
// glstate_matrix_mvp (cb0[0..3], the columns) and TEXCOORD 0 (v1) passed on;
// its pixel program is the blit's (kDxbcBlitPixelProgram).
const char* const kDxbcMvpTexcoordVertexProgram = R"(vs_5_0
input POSITION 0 v0 xyz
input TEXCOORD 0 v1 xy
output SV_Position 0 o0 xyzw
output TEXCOORD 0 o1 xy
dcl_constantbuffer cb0[4]
dcl_input v0.xyz
dcl_input v1.xy
dcl_output_siv o0.xyzw, position
dcl_output o1.xy
dcl_temps 1
mul r0.xyzw, cb0[1].xyzw, v0.yyyy
mad r0.xyzw, cb0[0].xyzw, v0.xxxx, r0.xyzw
mad r0.xyzw, cb0[2].xyzw, v0.zzzz, r0.xyzw
add o0.xyzw, r0.xyzw, cb0[3].xyzw
mov o1.xy, v1.xyyy
ret
)";

// The built-in error shader's pair: POSITION (v0) through glstate_matrix_mvp
// (cb0[0..3]), then magenta.
const char* const kDxbcMvpVertexProgram = R"(vs_5_0
input POSITION 0 v0 xyz
output SV_Position 0 o0 xyzw
dcl_constantbuffer cb0[4]
dcl_input v0.xyz
dcl_output_siv o0.xyzw, position
dcl_temps 1
mul r0.xyzw, cb0[1].xyzw, v0.yyyy
mad r0.xyzw, cb0[0].xyzw, v0.xxxx, r0.xyzw
mad r0.xyzw, cb0[2].xyzw, v0.zzzz, r0.xyzw
add o0.xyzw, r0.xyzw, cb0[3].xyzw
ret
)";

const char* const kDxbcMagentaPixelProgram = R"(ps_5_0
input SV_Position 0 v0 xyzw
output SV_Target 0 o0 xyzw
dcl_output o0.xyzw
mov o0.xyzw, l(1.0, 0.0, 1.0, 1.0)
ret
)";

// The lit shader's shadow caster pass for directional and spot lights:
// POSITION (v0) and NORMAL (v1) in; the world position through
// _Object2World (cb0[4..7]) moved by quelt_LightShadowBias (cb0[13]): when
// its y is set, against the normalized world normal by z times the sine of
// the angle to _WorldSpaceLightPos0 (cb0[12]), else when its x is set, away
// from the light by x; then back through _World2Object (cb0[8..11]) and
// glstate_matrix_mvp (cb0[0..3]), the clip depth (0 to w here) raised by x
// and kept off the near plane when y is set. With neither x nor y set (the
// camera's depth pass) the clip position is kDxbcLitVertexProgram's, made by
// the same instructions, so that forward passes testing LessEqual against
// this depth meet it exactly.
const char* const kDxbcLitCasterVertexProgram = R"(vs_5_0
input POSITION 0 v0 xyz
input NORMAL 0 v1 xyz
output SV_Position 0 o0 xyzw
dcl_constantbuffer cb0[14]
dcl_input v0.xyz
dcl_input v1.xyz
dcl_output_siv o0.xyzw, position
dcl_temps 6
mul r0.xyzw, cb0[5].xyzw, v0.yyyy
mad r0.xyzw, cb0[4].xyzw, v0.xxxx, r0.xyzw
mad r0.xyzw, cb0[6].xyzw, v0.zzzz, r0.xyzw
add r0.xyzw, r0.xyzw, cb0[7].xyzw
mul r1.xyz, cb0[5].xyzx, v1.yyyy
mad r1.xyz, cb0[4].xyzx, v1.xxxx, r1.xyzx
mad r1.xyz, cb0[6].xyzx, v1.zzzz, r1.xyzx
dp3 r1.w, r1.xyzx, r1.xyzx
rsq r1.w, r1.wwww
mul r1.xyz, r1.xyzx, r1.wwww
dp3 r2.w, cb0[12].xyzx, cb0[12].xyzx
rsq r2.w, r2.wwww
mul r2.xyz, cb0[12].xyzx, r2.wwww
dp3 r2.x, r1.xyzx, r2.xyzx
mul r2.y, r2.x, r2.x
mad r2.x, r2.y, l(-1.0, -1.0, -1.0, -1.0), l(1.0, 1.0, 1.0, 1.0)
max r2.x, r2.x, l(0.0, 0.0, 0.0, 0.0)
sqrt r2.x, r2.x
mul r2.x, r2.x, cb0[13].z
mul r3.xyz, r1.xyzx, r2.xxxx
mad r3.xyz, r3.xyzx, l(-1.0, -1.0, -1.0, -1.0), r0.xyzx
mad r4.xyz, cb0[12].xyzx, l(-1.0, -1.0, -1.0, -1.0), r0.xyzx
dp3 r4.w, r4.xyzx, r4.xyzx
rsq r4.w, r4.wwww
mul r4.xyz, r4.xyzx, r4.wwww
mad r4.xyz, r4.xyzx, cb0[13].xxxx, r0.xyzx
ne r5.x, cb0[13].x, l(0.0, 0.0, 0.0, 0.0)
movc r4.xyz, r5.xxxx, r4.xyzx, r0.xyzx
ne r5.y, cb0[13].y, l(0.0, 0.0, 0.0, 0.0)
movc r0.xyz, r5.yyyy, r3.xyzx, r4.xyzx
mul r1.xyzw, cb0[9].xyzw, r0.yyyy
mad r1.xyzw, cb0[8].xyzw, r0.xxxx, r1.xyzw
mad r1.xyzw, cb0[10].xyzw, r0.zzzz, r1.xyzw
mad r1.xyzw, cb0[11].xyzw, r0.wwww, r1.xyzw
mul r2.xyzw, cb0[1].xyzw, r1.yyyy
mad r2.xyzw, cb0[0].xyzw, r1.xxxx, r2.xyzw
mad r2.xyzw, cb0[2].xyzw, r1.zzzz, r2.xyzw
mad r2.xyzw, cb0[3].xyzw, r1.wwww, r2.xyzw
add r3.x, r2.z, cb0[13].x
max r3.x, r3.x, l(0.0, 0.0, 0.0, 0.0)
movc r2.z, r5.y, r3.x, r2.z
mul r3.xyzw, cb0[1].xyzw, v0.yyyy
mad r3.xyzw, cb0[0].xyzw, v0.xxxx, r3.xyzw
mad r3.xyzw, cb0[2].xyzw, v0.zzzz, r3.xyzw
add r3.xyzw, r3.xyzw, cb0[3].xyzw
movc r3.xyzw, r5.xxxx, r2.xyzw, r3.xyzw
movc o0.xyzw, r5.yyyy, r2.xyzw, r3.xyzw
ret
)";

// A pixel program writing 0 to every channel (the caster's colour).
const char* const kDxbcZeroPixelProgram = R"(ps_5_0
input SV_Position 0 v0 xyzw
output SV_Target 0 o0 xyzw
dcl_output o0.xyzw
mov o0.xyzw, l(0.0, 0.0, 0.0, 0.0)
ret
)";

// The lit shader's forward base pass without shadows: _MainTex (t0, s0)
// tinted by _Color (cb0[0]), lit by the ambient glstate_lightmodel_ambient
// (cb0[3]) plus _LightColor0 (cb0[2]) times the clamped cosine between the
// normalized normal and _WorldSpaceLightPos0 (cb0[1]).
const char* const kDxbcLitBasePixelProgram = R"(ps_5_0
input SV_Position 0 v0 xyzw
input TEXCOORD 0 v1 xy
input TEXCOORD 1 v2 xyz
input TEXCOORD 2 v3 xyz
output SV_Target 0 o0 xyzw
dcl_constantbuffer cb0[4]
dcl_sampler s0
dcl_resource_texture2d t0
dcl_input_ps linear v1.xy
dcl_input_ps linear v3.xyz
dcl_output o0.xyzw
dcl_temps 3
sample r0.xyzw, v1.xyyy, t0.xyzw, s0
mul r0.xyzw, r0.xyzw, cb0[0].xyzw
dp3 r1.x, v3.xyzx, v3.xyzx
rsq r1.x, r1.xxxx
mul r1.xyz, v3.xyzx, r1.xxxx
dp3 r1.w, cb0[1].xyzx, cb0[1].xyzx
rsq r1.w, r1.wwww
mul r2.xyz, cb0[1].xyzx, r1.wwww
dp3 r1.x, r1.xyzx, r2.xyzx
max r1.x, r1.xxxx, l(0.0, 0.0, 0.0, 0.0)
mad r1.xyz, cb0[2].xyzx, r1.xxxx, cb0[3].xyzx
mul o0.xyz, r0.xyzx, r1.xyzx
mov o0.w, r0.w
ret
)";

// The lit shader's forward add pass for one point or directional light
// without shadows: _MainTex (t0, s0) tinted by _Color (cb0[0]) and
// _LightColor0 (cb0[2]) times the clamped cosine between the normalized
// normal and the direction to _WorldSpaceLightPos0 (cb0[1]; w 0 a direction,
// 1 a position), for a point light attenuated by 1 / (1 + 25 q) inside its
// range, q the squared length of the world position through _LightMatrix0
// (cb0[3..6], the columns), 0 outside; alpha 0.
const char* const kDxbcLitAddPixelProgram = R"(ps_5_0
input SV_Position 0 v0 xyzw
input TEXCOORD 0 v1 xy
input TEXCOORD 1 v2 xyz
input TEXCOORD 2 v3 xyz
output SV_Target 0 o0 xyzw
dcl_constantbuffer cb0[7]
dcl_sampler s0
dcl_resource_texture2d t0
dcl_input_ps linear v1.xy
dcl_input_ps linear v2.xyz
dcl_input_ps linear v3.xyz
dcl_output o0.xyzw
dcl_temps 4
sample r0.xyzw, v1.xyyy, t0.xyzw, s0
mul r0.xyzw, r0.xyzw, cb0[0].xyzw
dp3 r1.x, v3.xyzx, v3.xyzx
rsq r1.x, r1.xxxx
mul r1.xyz, v3.xyzx, r1.xxxx
mul r2.xyz, v2.xyzx, cb0[1].wwww
mad r2.xyz, r2.xyzx, l(-1.0, -1.0, -1.0, -1.0), cb0[1].xyzx
mul r3.xyzw, cb0[4].xyzw, v2.yyyy
mad r3.xyzw, cb0[3].xyzw, v2.xxxx, r3.xyzw
mad r3.xyzw, cb0[5].xyzw, v2.zzzz, r3.xyzw
add r3.xyzw, r3.xyzw, cb0[6].xyzw
dp3 r3.x, r3.xyzx, r3.xyzx
mad r3.y, r3.x, l(25.0, 25.0, 25.0, 25.0), l(1.0, 1.0, 1.0, 1.0)
div r3.y, l(1.0, 1.0, 1.0, 1.0), r3.y
lt r3.z, r3.x, l(1.0, 1.0, 1.0, 1.0)
movc r3.y, r3.z, r3.y, l(0.0, 0.0, 0.0, 0.0)
ne r3.w, cb0[1].w, l(0.0, 0.0, 0.0, 0.0)
movc r3.y, r3.w, r3.y, l(1.0, 1.0, 1.0, 1.0)
dp3 r2.w, r2.xyzx, r2.xyzx
rsq r2.w, r2.wwww
mul r2.xyz, r2.xyzx, r2.wwww
dp3 r1.x, r1.xyzx, r2.xyzx
max r1.x, r1.xxxx, l(0.0, 0.0, 0.0, 0.0)
mul r1.x, r1.x, r3.y
mul r0.xyz, r0.xyzx, cb0[2].xyzx
mul o0.xyz, r0.xyzx, r1.xxxx
mov o0.w, l(0.0, 0.0, 0.0, 0.0)
ret
)";

// The colour shaders' pixel program: _Color (cb0[0]) written.
const char* const kDxbcColorPixelProgram = R"(ps_5_0
input SV_Position 0 v0 xyzw
output SV_Target 0 o0 xyzw
dcl_constantbuffer cb0[1]
dcl_output o0.xyzw
mov o0.xyzw, cb0[0].xyzw
ret
)";

// The invert shader's pixel program: _MainTex (t0, s0) sampled at TEXCOORD 0
// and its colour turned over, 1 - rgb, alpha kept.
const char* const kDxbcInvertPixelProgram = R"(ps_5_0
input SV_Position 0 v0 xyzw
input TEXCOORD 0 v1 xy
output SV_Target 0 o0 xyzw
dcl_sampler s0
dcl_resource_texture2d t0
dcl_input_ps linear v1.xy
dcl_output o0.xyzw
dcl_temps 1
sample r0.xyzw, v1.xyyy, t0.xyzw, s0
mad o0.xyz, r0.xyzx, l(-1.0, -1.0, -1.0, -1.0), l(1.0, 1.0, 1.0, 1.0)
mov o0.w, r0.w
ret
)";

// The vertex program of the textured, vertex-coloured shaders (the GUI
// texture, font and sprite shaders): POSITION (v0) through
// glstate_matrix_mvp (cb0[0..3]), COLOR (v1) out as COLOR, tinted by _Color
// (cb0[4]) for the sprites, and TEXCOORD 0 (v2) passed on.
std::string DxbcColorTexcoordVertexProgram(bool tinted)
{
    std::string text = "vs_5_0\ninput POSITION 0 v0 xyz\ninput COLOR 0 v1 xyzw\ninput TEXCOORD 0 v2 xy\n"
                       "output SV_Position 0 o0 xyzw\noutput COLOR 0 o1 xyzw\noutput TEXCOORD 0 o2 xy\n";
    text += std::string("dcl_constantbuffer cb0[") + (tinted ? "5" : "4") + "]\n";
    text += "dcl_input v0.xyz\ndcl_input v1.xyzw\ndcl_input v2.xy\ndcl_output_siv o0.xyzw, position\n"
            "dcl_output o1.xyzw\ndcl_output o2.xy\ndcl_temps 1\n"
            "mul r0.xyzw, cb0[1].xyzw, v0.yyyy\nmad r0.xyzw, cb0[0].xyzw, v0.xxxx, r0.xyzw\n"
            "mad r0.xyzw, cb0[2].xyzw, v0.zzzz, r0.xyzw\nadd o0.xyzw, r0.xyzw, cb0[3].xyzw\n";
    text += tinted ? "mul o1.xyzw, v1.xyzw, cb0[4].xyzw\n" : "mov o1.xyzw, v1.xyzw\n";
    text += "mov o2.xy, v2.xyyy\nret\n";
    return text;
}

// Their pixel programs: _MainTex (t0, s0) at TEXCOORD 0 (v2) times COLOR
// (v1); for text, the colour with its alpha times the texture's.
std::string DxbcColorTexturePixelProgram(bool text)
{
    std::string program = "ps_5_0\ninput SV_Position 0 v0 xyzw\ninput COLOR 0 v1 xyzw\ninput TEXCOORD 0 v2 xy\n"
                          "output SV_Target 0 o0 xyzw\ndcl_sampler s0\ndcl_resource_texture2d t0\n"
                          "dcl_input_ps linear v1.xyzw\ndcl_input_ps linear v2.xy\ndcl_output o0.xyzw\n"
                          "dcl_temps 1\nsample r0.xyzw, v2.xyyy, t0.xyzw, s0\n";
    program += text ? "mov o0.xyz, v1.xyzx\nmul o0.w, v1.w, r0.w\n" : "mul o0.xyzw, r0.xyzw, v1.xyzw\n";
    return program + "ret\n";
}

// The lit shader's meta pass (the albedo for light baking): the position
// in the lightmap's space, POSITION (v0) xy, or TEXCOORD 1 (v2) through
// quelt_LightmapST (cb0[4]) when x of quelt_MetaVertexControl (cb0[6]) is
// above 0, or TEXCOORD 2 (v3) through quelt_DynamicLightmapST (cb0[5]) when
// its y is, at z 0 through glstate_matrix_mvp (cb0[0..3]); TEXCOORD 0 (v1)
// passed on.
const char* const kDxbcLitMetaVertexProgram = R"(vs_5_0
input POSITION 0 v0 xyz
input TEXCOORD 0 v1 xy
input TEXCOORD 1 v2 xy
input TEXCOORD 2 v3 xy
output SV_Position 0 o0 xyzw
output TEXCOORD 0 o1 xy
dcl_constantbuffer cb0[7]
dcl_input v0.xy
dcl_input v1.xy
dcl_input v2.xy
dcl_input v3.xy
dcl_output_siv o0.xyzw, position
dcl_output o1.xy
dcl_temps 3
mad r0.xy, v2.xyxx, cb0[4].xyxx, cb0[4].zwzz
lt r1.x, l(0.0, 0.0, 0.0, 0.0), cb0[6].x
movc r0.xy, r1.xxxx, r0.xyxx, v0.xyxx
mad r1.yz, v3.xxyx, cb0[5].xxyx, cb0[5].zzwz
lt r1.x, l(0.0, 0.0, 0.0, 0.0), cb0[6].y
movc r0.xy, r1.xxxx, r1.yzyy, r0.xyxx
mul r2.xyzw, cb0[1].xyzw, r0.yyyy
mad r2.xyzw, cb0[0].xyzw, r0.xxxx, r2.xyzw
add o0.xyzw, r2.xyzw, cb0[3].xyzw
mov o1.xy, v1.xyyy
ret
)";

// Its pixel program: when x of quelt_MetaFragmentControl (cb0[1]) is above
// 0, _MainTex (t0, s0) times _Color (cb0[0]), raised to the power of
// quelt_OneOverOutputBoost (x of cb0[2]) clamped to 0..1 and clamped to
// 0..quelt_MaxOutputValue (x of cb0[3]); else black; alpha 1.
const char* const kDxbcLitMetaPixelProgram = R"(ps_5_0
input SV_Position 0 v0 xyzw
input TEXCOORD 0 v1 xy
output SV_Target 0 o0 xyzw
dcl_constantbuffer cb0[4]
dcl_sampler s0
dcl_resource_texture2d t0
dcl_input_ps linear v1.xy
dcl_output o0.xyzw
dcl_temps 2
sample r0.xyzw, v1.xyyy, t0.xyzw, s0
mul r0.xyz, r0.xyzx, cb0[0].xyzx
max r0.xyz, r0.xyzx, l(0.0, 0.0, 0.0, 0.0)
max r1.x, cb0[2].x, l(0.0, 0.0, 0.0, 0.0)
min r1.x, r1.x, l(1.0, 1.0, 1.0, 1.0)
log r0.xyz, r0.xyzx
mul r0.xyz, r0.xyzx, r1.xxxx
exp r0.xyz, r0.xyzx
max r0.xyz, r0.xyzx, l(0.0, 0.0, 0.0, 0.0)
min r0.xyz, r0.xyzx, cb0[3].xxxx
lt r1.y, l(0.0, 0.0, 0.0, 0.0), cb0[1].x
movc o0.xyz, r1.yyyy, r0.xyzx, l(0.0, 0.0, 0.0, 0.0)
mov o0.w, l(1.0, 1.0, 1.0, 1.0)
ret
)";

// The canvas UI's default shader: the sprites' inputs with the object-space
// position out as TEXCOORD 1; the pixel program's colour is (_MainTex +
// _TextureSampleAdd, cb0[0]) times COLOR, its alpha 0 outside _ClipRect
// (cb0[1]: x, y at least xy and at most zw).
const char* const kDxbcUIDefaultVertexProgram = R"(vs_5_0
input POSITION 0 v0 xyz
input COLOR 0 v1 xyzw
input TEXCOORD 0 v2 xy
output SV_Position 0 o0 xyzw
output COLOR 0 o1 xyzw
output TEXCOORD 0 o2 xy
output TEXCOORD 1 o3 xy
dcl_constantbuffer cb0[5]
dcl_input v0.xyz
dcl_input v1.xyzw
dcl_input v2.xy
dcl_output_siv o0.xyzw, position
dcl_output o1.xyzw
dcl_output o2.xy
dcl_output o3.xy
dcl_temps 1
mul r0.xyzw, cb0[1].xyzw, v0.yyyy
mad r0.xyzw, cb0[0].xyzw, v0.xxxx, r0.xyzw
mad r0.xyzw, cb0[2].xyzw, v0.zzzz, r0.xyzw
add o0.xyzw, r0.xyzw, cb0[3].xyzw
mul o1.xyzw, v1.xyzw, cb0[4].xyzw
mov o2.xy, v2.xyyy
mov o3.xy, v0.xyyy
ret
)";

const char* const kDxbcUIDefaultPixelProgram = R"(ps_5_0
input SV_Position 0 v0 xyzw
input COLOR 0 v1 xyzw
input TEXCOORD 0 v2 xy
input TEXCOORD 1 v3 xy
output SV_Target 0 o0 xyzw
dcl_constantbuffer cb0[2]
dcl_sampler s0
dcl_resource_texture2d t0
dcl_input_ps linear v1.xyzw
dcl_input_ps linear v2.xy
dcl_input_ps linear v3.xy
dcl_output o0.xyzw
dcl_temps 2
sample r0.xyzw, v2.xyyy, t0.xyzw, s0
add r0.xyzw, r0.xyzw, cb0[0].xyzw
mul r0.xyzw, r0.xyzw, v1.xyzw
ge r1.xy, v3.xyxx, cb0[1].xyxx
ge r1.zw, cb0[1].zzzw, v3.xxxy
movc r0.w, r1.x, r0.w, l(0.0, 0.0, 0.0, 0.0)
movc r0.w, r1.y, r0.w, l(0.0, 0.0, 0.0, 0.0)
movc r0.w, r1.z, r0.w, l(0.0, 0.0, 0.0, 0.0)
movc r0.w, r1.w, r0.w, l(0.0, 0.0, 0.0, 0.0)
mov o0.xyzw, r0.xyzw
ret
)";

// The immediate-mode GUI's clipped textures and text: the GUI texture's
// inputs with the model-view position (glstate_matrix_modelview0, cb0[8..11];
// text is placed by the view matrix) through _GUIClipTextureMatrix
// (cb0[4..7]) out as TEXCOORD 1; the pixel program's alpha is multiplied by
// that of _GUIClipTexture (t1, s1) there. Textures: _MainTex (t0, s0) times COLOR
// (v1); text: COLOR with its alpha times the glyph's.
const char* const kDxbcGUIClipVertexProgram = R"(vs_5_0
input POSITION 0 v0 xyz
input COLOR 0 v1 xyzw
input TEXCOORD 0 v2 xy
output SV_Position 0 o0 xyzw
output COLOR 0 o1 xyzw
output TEXCOORD 0 o2 xy
output TEXCOORD 1 o3 xy
dcl_constantbuffer cb0[12]
dcl_input v0.xyz
dcl_input v1.xyzw
dcl_input v2.xy
dcl_output_siv o0.xyzw, position
dcl_output o1.xyzw
dcl_output o2.xy
dcl_output o3.xy
dcl_temps 2
mul r0.xyzw, cb0[1].xyzw, v0.yyyy
mad r0.xyzw, cb0[0].xyzw, v0.xxxx, r0.xyzw
mad r0.xyzw, cb0[2].xyzw, v0.zzzz, r0.xyzw
add o0.xyzw, r0.xyzw, cb0[3].xyzw
mov o1.xyzw, v1.xyzw
mov o2.xy, v2.xyyy
mul r0.xyzw, cb0[9].xyzw, v0.yyyy
mad r0.xyzw, cb0[8].xyzw, v0.xxxx, r0.xyzw
mad r0.xyzw, cb0[10].xyzw, v0.zzzz, r0.xyzw
add r0.xyzw, r0.xyzw, cb0[11].xyzw
mul r1.xy, cb0[5].xyxx, r0.yyyy
mad r1.xy, cb0[4].xyxx, r0.xxxx, r1.xyxx
mad r1.xy, cb0[6].xyxx, r0.zzzz, r1.xyxx
mad o3.xy, cb0[7].xyxx, r0.wwww, r1.xyxx
ret
)";

std::string DxbcGUIClipPixelProgram(bool text)
{
    std::string program = "ps_5_0\ninput SV_Position 0 v0 xyzw\ninput COLOR 0 v1 xyzw\ninput TEXCOORD 0 v2 xy\n"
                          "input TEXCOORD 1 v3 xy\noutput SV_Target 0 o0 xyzw\ndcl_sampler s0\ndcl_sampler s1\n"
                          "dcl_resource_texture2d t0\ndcl_resource_texture2d t1\ndcl_input_ps linear v1.xyzw\n"
                          "dcl_input_ps linear v2.xy\ndcl_input_ps linear v3.xy\ndcl_output o0.xyzw\ndcl_temps 2\n"
                          "sample r0.xyzw, v2.xyyy, t0.xyzw, s0\nsample r1.xyzw, v3.xyyy, t1.xyzw, s1\n";
    program += text ? "mov o0.xyz, v1.xyzx\nmul r0.w, v1.w, r0.w\nmul o0.w, r0.w, r1.w\n"
                    : "mul r0.xyzw, r0.xyzw, v1.xyzw\nmov o0.xyz, r0.xyzx\nmul o0.w, r0.w, r1.w\n";
    return program + "ret\n";
}

// The halo shader's pixel program: COLOR (v1) times a falloff from 1 at
// the middle of TEXCOORD 0 (v2) to 0 at the ring, 1 - 2 |uv - 0.5| clamped
// to 0..1.
const char* const kDxbcHaloPixelProgram = R"(ps_5_0
input SV_Position 0 v0 xyzw
input COLOR 0 v1 xyzw
input TEXCOORD 0 v2 xy
output SV_Target 0 o0 xyzw
dcl_input_ps linear v1.xyzw
dcl_input_ps linear v2.xy
dcl_output o0.xyzw
dcl_temps 1
add r0.xy, v2.xyxx, l(-0.5, -0.5, -0.5, -0.5)
mul r0.z, r0.x, r0.x
mad r0.z, r0.y, r0.y, r0.z
sqrt r0.z, r0.z
mad r0.z, r0.z, l(-2.0, -2.0, -2.0, -2.0), l(1.0, 1.0, 1.0, 1.0)
max r0.z, r0.z, l(0.0, 0.0, 0.0, 0.0)
min r0.z, r0.z, l(1.0, 1.0, 1.0, 1.0)
mul o0.xyzw, v1.xyzw, r0.zzzz
ret
)";

// The lit shader's shadow caster pass for a point light's cube map
// (SHADOWS_CUBE): POSITION (v0) through glstate_matrix_mvp (cb0[0..3]), the
// world position through _Object2World (cb0[4..7]) out as TEXCOORD 0 and the
// depth bias, x of quelt_LightShadowBias (cb0[8]), as TEXCOORD 1.
const char* const kDxbcLitCubeCasterVertexProgram = R"(vs_5_0
input POSITION 0 v0 xyz
output SV_Position 0 o0 xyzw
output TEXCOORD 0 o1 xyz
output TEXCOORD 1 o2 x
dcl_constantbuffer cb0[9]
dcl_input v0.xyz
dcl_output_siv o0.xyzw, position
dcl_output o1.xyz
dcl_output o2.x
dcl_temps 1
mul r0.xyzw, cb0[1].xyzw, v0.yyyy
mad r0.xyzw, cb0[0].xyzw, v0.xxxx, r0.xyzw
mad r0.xyzw, cb0[2].xyzw, v0.zzzz, r0.xyzw
add o0.xyzw, r0.xyzw, cb0[3].xyzw
mul r0.xyz, cb0[5].xyzx, v0.yyyy
mad r0.xyz, cb0[4].xyzx, v0.xxxx, r0.xyzx
mad r0.xyz, cb0[6].xyzx, v0.zzzz, r0.xyzx
add o1.xyz, r0.xyzx, cb0[7].xyzx
mov o2.x, cb0[8].x
ret
)";

// Its pixel program: the distance from the light's position (xyz of
// _LightPositionRange, cb0[0]) plus the bias, times its w (one over the
// range), in every channel.
const char* const kDxbcLitCubeCasterPixelProgram = R"(ps_5_0
input SV_Position 0 v0 xyzw
input TEXCOORD 0 v1 xyz
input TEXCOORD 1 v2 x
output SV_Target 0 o0 xyzw
dcl_constantbuffer cb0[1]
dcl_input_ps linear v1.xyz
dcl_input_ps linear v2.x
dcl_output o0.xyzw
dcl_temps 1
mad r0.xyz, cb0[0].xyzx, l(-1.0, -1.0, -1.0, -1.0), v1.xyzx
dp3 r0.x, r0.xyzx, r0.xyzx
sqrt r0.x, r0.x
add r0.x, r0.x, v2.x
mul o0.xyzw, r0.xxxx, cb0[0].wwww
ret
)";

// One tap of a shadow map without comparison samplers: the depth it holds
// (_ShadowMapTexture, t1, through the plain sampler s1) at the address, 0
// where it is nearer than the reference, else 1, into the destination (one
// component). Temporary t (its z).
static std::string DxbcDepthTapSnippet(const std::string& address, const std::string& reference, const std::string& t,
                                       const std::string& destination)
{
    return "sample " + t + ".z, " + address + ", t1.xxxx, s1\nlt " + t + ".z, " + t + ".z, " + reference + "\nmovc " +
           destination + ", " + t + ".z, l(0.0, 0.0, 0.0, 0.0), l(1.0, 1.0, 1.0, 1.0)\n";
}

// A directional or spot light's shadow from its map (SHADOWS_NATIVE), as the
// lit shaders' GLSL computes it, for the world position in world (v2 unless
// given): c =
// _World2Shadow (cb0[base..base+3], the columns) times the position, p =
// c.xyz / c.w, lit = _ShadowMapTexture (t1) compared with p.z at p.xy
// through the comparison sampler s1, or without native maps by
// DxbcDepthTapSnippet (soft: the mean of four taps moved by xy of
// _ShadowOffsets0..3, cb0[base+6..base+9]); the shadow is
// min(mix(x of _LightShadowData, 1, lit) + fade, 1), fade the distance from
// quelt_ShadowFadeCenterAndType (cb0[base+5]) times z of _LightShadowData
// (cb0[base+4]) plus its w, clamped to 0..1. Temporaries a, b and c; the
// shadow ends in b.x.
static std::string DxbcMapShadowSnippet(int base, bool soft, const std::string& a, const std::string& b,
                                        const std::string& c, bool native = true, const std::string& world = "v2")
{
    auto cb = [base](int offset) { return "cb0[" + std::to_string(base + offset) + "]"; };
    std::string text = "mul " + a + ".xyzw, " + cb(1) + ".xyzw, " + world + ".yyyy\n" + "mad " + a + ".xyzw, " + cb(0) +
                       ".xyzw, " + world + ".xxxx, " + a + ".xyzw\n" + "mad " + a + ".xyzw, " + cb(2) + ".xyzw, " +
                       world + ".zzzz, " + a + ".xyzw\n" + "add " + a + ".xyzw, " + a + ".xyzw, " + cb(3) + ".xyzw\n" +
                       "div " + a + ".xyz, " + a + ".xyzx, " + a + ".wwww\n";
    if (soft)
    {
        static const char* const kComponents[4] = {"x", "y", "z", "w"};
        for (int tap = 0; tap < 4; ++tap)
        {
            text += "add " + c + ".xy, " + a + ".xyxx, " + cb(6 + tap) + ".xyxx\n";
            text += native
                        ? "sample_c_lz " + b + "." + kComponents[tap] + ", " + c + ".xyxx, t1.xxxx, s1, " + a + ".z\n"
                        : DxbcDepthTapSnippet(c + ".xyxx", a + ".z", c, b + "." + kComponents[tap]);
        }
        text += "dp4 " + b + ".x, " + b + ".xyzw, l(0.25, 0.25, 0.25, 0.25)\n";
    }
    else
        text += native ? "sample_c_lz " + b + ".x, " + a + ".xyxx, t1.xxxx, s1, " + a + ".z\n"
                       : DxbcDepthTapSnippet(a + ".xyxx", a + ".z", c, b + ".x");
    text += "mad " + b + ".y, " + cb(4) + ".x, l(-1.0, -1.0, -1.0, -1.0), l(1.0, 1.0, 1.0, 1.0)\n" + "mad " + b +
            ".x, " + b + ".y, " + b + ".x, " + cb(4) + ".x\n" + "mad " + a + ".xyz, " + cb(5) +
            ".xyzx, l(-1.0, -1.0, -1.0, -1.0), " + world + ".xyzx\n" + "dp3 " + a + ".x, " + a + ".xyzx, " + a +
            ".xyzx\n" + "sqrt " + a + ".x, " + a + ".x\n" + "mad " + a + ".x, " + a + ".x, " + cb(4) + ".z, " + cb(4) +
            ".w\n" + "max " + a + ".x, " + a + ".x, l(0.0, 0.0, 0.0, 0.0)\n" + "min " + a + ".x, " + a +
            ".x, l(1.0, 1.0, 1.0, 1.0)\n" + "add " + b + ".x, " + b + ".x, " + a + ".x\n" + "min " + b + ".x, " + b +
            ".x, l(1.0, 1.0, 1.0, 1.0)\n";
    return text;
}

// The lit shader's forward base pass with a directional light's shadow from
// its map (SHADOWS_SCREEN SHADOWS_NATIVE, soft: SHADOWS_SOFT too): the pass
// without shadows (kDxbcLitBasePixelProgram) with the light's cosine scaled
// by the shadow of DxbcMapShadowSnippet at cb0[4], the world position in
// v2.
std::string DxbcLitBaseShadowPixelProgram(bool soft)
{
    std::string text = "ps_5_0\ninput SV_Position 0 v0 xyzw\ninput TEXCOORD 0 v1 xy\ninput TEXCOORD 1 v2 xyz\n"
                       "input TEXCOORD 2 v3 xyz\noutput SV_Target 0 o0 xyzw\n";
    text += "dcl_constantbuffer cb0[" + std::to_string(soft ? 14 : 10) + "]\n";
    text += "dcl_sampler s0\ndcl_sampler s1, mode_comparison\ndcl_resource_texture2d t0\ndcl_resource_texture2d t1\n"
            "dcl_input_ps linear v1.xy\ndcl_input_ps linear v2.xyz\ndcl_input_ps linear v3.xyz\n"
            "dcl_output o0.xyzw\ndcl_temps 6\n"
            "sample r0.xyzw, v1.xyyy, t0.xyzw, s0\nmul r0.xyzw, r0.xyzw, cb0[0].xyzw\n"
            "dp3 r1.x, v3.xyzx, v3.xyzx\nrsq r1.x, r1.xxxx\nmul r1.xyz, v3.xyzx, r1.xxxx\n"
            "dp3 r1.w, cb0[1].xyzx, cb0[1].xyzx\nrsq r1.w, r1.wwww\nmul r2.xyz, cb0[1].xyzx, r1.wwww\n"
            "dp3 r1.x, r1.xyzx, r2.xyzx\nmax r1.x, r1.xxxx, l(0.0, 0.0, 0.0, 0.0)\n";
    text += DxbcMapShadowSnippet(4, soft, "r3", "r4", "r5");
    text += "mul r1.x, r1.x, r4.x\nmad r1.xyz, cb0[2].xyzx, r1.xxxx, cb0[3].xyzx\nmul o0.xyz, r0.xyzx, r1.xyzx\n"
            "mov o0.w, r0.w\nret\n";
    return text;
}

// A directional light's shadow from the screen-space mask (SHADOWS_SCREEN
// without SHADOWS_NATIVE), which holds the strength and the fade already:
// _ShadowMapTexture (t1, s1) at the pixel over xy of _ScreenParams
// (cb0[base]), the rows counted from the bottom as the mask's are: from the
// top where x of _ProjectionParams (cb0[base+1]) is 1 (an upright target),
// from the bottom where it is -1. Temporary a; the shadow ends in b.x.
static std::string DxbcScreenShadowSnippet(int base, const std::string& a, const std::string& b)
{
    const std::string screen = "cb0[" + std::to_string(base) + "]",
                      projection = "cb0[" + std::to_string(base + 1) + "]";
    return "div " + a + ".xy, v0.xyxx, " + screen + ".xyxx\nmad " + a + ".y, " + a +
           ".y, l(-1.0, -1.0, -1.0, -1.0), l(0.5, 0.5, 0.5, 0.5)\nmad " + a + ".y, " + projection + ".x, " + a +
           ".y, l(0.5, 0.5, 0.5, 0.5)\nsample " + b + ".xyzw, " + a + ".xyxx, t1.xyzw, s1\n";
}

// The lit shader's forward base pass with the main directional light's
// shadow from the screen-space mask (SHADOWS_SCREEN): the pass without
// shadows with the light's cosine scaled by DxbcScreenShadowSnippet at
// cb0[4].
std::string DxbcLitBaseScreenShadowPixelProgram()
{
    return std::string("ps_5_0\ninput SV_Position 0 v0 xyzw\ninput TEXCOORD 0 v1 xy\ninput TEXCOORD 1 v2 xyz\n"
                       "input TEXCOORD 2 v3 xyz\noutput SV_Target 0 o0 xyzw\ndcl_constantbuffer cb0[6]\n"
                       "dcl_sampler s0\ndcl_sampler s1\ndcl_resource_texture2d t0\ndcl_resource_texture2d t1\n"
                       "dcl_input_ps_siv linear_noperspective v0.xy, position\n"
                       "dcl_input_ps linear v1.xy\ndcl_input_ps linear v3.xyz\n"
                       "dcl_output o0.xyzw\ndcl_temps 5\n"
                       "sample r0.xyzw, v1.xyyy, t0.xyzw, s0\nmul r0.xyzw, r0.xyzw, cb0[0].xyzw\n"
                       "dp3 r1.x, v3.xyzx, v3.xyzx\nrsq r1.x, r1.xxxx\nmul r1.xyz, v3.xyzx, r1.xxxx\n"
                       "dp3 r1.w, cb0[1].xyzx, cb0[1].xyzx\nrsq r1.w, r1.wwww\nmul r2.xyz, cb0[1].xyzx, r1.wwww\n"
                       "dp3 r1.x, r1.xyzx, r2.xyzx\nmax r1.x, r1.xxxx, l(0.0, 0.0, 0.0, 0.0)\n") +
           DxbcScreenShadowSnippet(4, "r3", "r4") +
           "mul r1.x, r1.x, r4.x\nmad r1.xyz, cb0[2].xyzx, r1.xxxx, cb0[3].xyzx\nmul o0.xyz, r0.xyzx, r1.xyzx\n"
           "mov o0.w, r0.w\nret\n";
}

// A point light's shadow from its cube map (SHADOWS_CUBE), as the GLSL
// computes it, for the world position in world (v2 unless given): v = the
// position less xyz of
// _LightPositionRange (cb0[base]), the distance over the range kept in the
// map (_ShadowMapTexture, t1, a cube through s1) along v compared with |v|
// times its w: lit 0 where the stored one is smaller, else 1; the shadow is
// mix(x of _LightShadowData (cb0[base+1]), 1, lit). Temporaries a and b; the
// shadow ends in b.x.
static std::string DxbcCubeShadowSnippet(int base, const std::string& a, const std::string& b,
                                         const std::string& world = "v2")
{
    const std::string range = "cb0[" + std::to_string(base) + "]", data = "cb0[" + std::to_string(base + 1) + "]";
    return "mad " + a + ".xyz, " + range + ".xyzx, l(-1.0, -1.0, -1.0, -1.0), " + world + ".xyzx\nsample " + b +
           ".x, " + a + ".xyzx, t1.xxxx, s1\ndp3 " + a + ".w, " + a + ".xyzx, " + a + ".xyzx\nsqrt " + a + ".w, " + a +
           ".w\nmul " + a + ".w, " + a + ".w, " + range + ".w\nlt " + b + ".x, " + b + ".x, " + a + ".w\nmovc " + b +
           ".x, " + b + ".x, l(0.0, 0.0, 0.0, 0.0), l(1.0, 1.0, 1.0, 1.0)\nmad " + b + ".y, " + data +
           ".x, l(-1.0, -1.0, -1.0, -1.0), l(1.0, 1.0, 1.0, 1.0)\nmad " + b + ".x, " + b + ".x, " + b + ".y, " + data +
           ".x\n";
}

// The lit shader's forward add pass (the point and directional light's is
// kDxbcLitAddPixelProgram): with the spot light's cookie (SPOT) as the GLSL
// samples it, l = _LightMatrix0 (cb0[3..6]) times the world position, the
// attenuation times the alpha of _LightTexture0 (t2, s2) at l.xy / l.w +
// 0.5 when l.w > 0, else 0; with a shadow from the light's map
// (SHADOWS_NATIVE; soft: SHADOWS_SOFT too), DxbcMapShadowSnippet at cb0[7];
// shadow 3, a directional light's from the screen-space mask
// (SHADOWS_SCREEN alone), DxbcScreenShadowSnippet at cb0[7]; shadow 4, a
// point light's from its cube map (SHADOWS_CUBE), DxbcCubeShadowSnippet at
// cb0[7]; shadows 5 and 6, hard and soft from a map without comparison
// samplers (SHADOWS_DEPTH without SHADOWS_NATIVE), DxbcMapShadowSnippet's
// plain taps at cb0[7].
std::string DxbcLitAddPixelProgram(bool spot, int shadow)
{
    std::string text = "ps_5_0\ninput SV_Position 0 v0 xyzw\ninput TEXCOORD 0 v1 xy\ninput TEXCOORD 1 v2 xyz\n"
                       "input TEXCOORD 2 v3 xyz\noutput SV_Target 0 o0 xyzw\n";
    static const int kRegisters[7] = {7, 13, 17, 9, 9, 13, 17};
    text += "dcl_constantbuffer cb0[" + std::to_string(kRegisters[shadow]) + "]\n";
    text += "dcl_sampler s0\n";
    if (shadow == 1 || shadow == 2)
        text += "dcl_sampler s1, mode_comparison\n";
    else if (shadow != 0)
        text += "dcl_sampler s1\n";
    if (spot)
        text += "dcl_sampler s2\n";
    text += "dcl_resource_texture2d t0\n";
    if (shadow == 4)
        text += "dcl_resource_texturecube t1\n";
    else if (shadow != 0)
        text += "dcl_resource_texture2d t1\n";
    if (spot)
        text += "dcl_resource_texture2d t2\n";
    if (shadow == 3)
        text += "dcl_input_ps_siv linear_noperspective v0.xy, position\n";
    text += "dcl_input_ps linear v1.xy\ndcl_input_ps linear v2.xyz\ndcl_input_ps linear v3.xyz\n"
            "dcl_output o0.xyzw\ndcl_temps 9\n"
            "sample r0.xyzw, v1.xyyy, t0.xyzw, s0\nmul r0.xyzw, r0.xyzw, cb0[0].xyzw\n"
            "dp3 r1.x, v3.xyzx, v3.xyzx\nrsq r1.x, r1.xxxx\nmul r1.xyz, v3.xyzx, r1.xxxx\n"
            "mul r2.xyz, v2.xyzx, cb0[1].wwww\nmad r2.xyz, r2.xyzx, l(-1.0, -1.0, -1.0, -1.0), cb0[1].xyzx\n"
            "mul r3.xyzw, cb0[4].xyzw, v2.yyyy\nmad r3.xyzw, cb0[3].xyzw, v2.xxxx, r3.xyzw\n"
            "mad r3.xyzw, cb0[5].xyzw, v2.zzzz, r3.xyzw\nadd r3.xyzw, r3.xyzw, cb0[6].xyzw\n"
            "dp3 r4.x, r3.xyzx, r3.xyzx\nmad r4.y, r4.x, l(25.0, 25.0, 25.0, 25.0), l(1.0, 1.0, 1.0, 1.0)\n"
            "div r4.y, l(1.0, 1.0, 1.0, 1.0), r4.y\nlt r4.z, r4.x, l(1.0, 1.0, 1.0, 1.0)\n"
            "movc r4.y, r4.z, r4.y, l(0.0, 0.0, 0.0, 0.0)\n";
    if (spot)
        text += "div r5.xy, r3.xyxx, r3.wwww\nadd r5.xy, r5.xyxx, l(0.5, 0.5, 0.5, 0.5)\n"
                "sample r5.xyzw, r5.xyxx, t2.xyzw, s2\nlt r5.x, l(0.0, 0.0, 0.0, 0.0), r3.w\n"
                "movc r5.z, r5.x, r5.w, l(0.0, 0.0, 0.0, 0.0)\nmul r4.y, r4.y, r5.z\n";
    text += "ne r4.w, cb0[1].w, l(0.0, 0.0, 0.0, 0.0)\nmovc r4.y, r4.w, r4.y, l(1.0, 1.0, 1.0, 1.0)\n"
            "dp3 r2.w, r2.xyzx, r2.xyzx\nrsq r2.w, r2.wwww\nmul r2.xyz, r2.xyzx, r2.wwww\n"
            "dp3 r1.x, r1.xyzx, r2.xyzx\nmax r1.x, r1.xxxx, l(0.0, 0.0, 0.0, 0.0)\nmul r1.x, r1.x, r4.y\n";
    if (shadow == 3)
        text += DxbcScreenShadowSnippet(7, "r6", "r7") + "mul r1.x, r1.x, r7.x\n";
    else if (shadow == 4)
        text += DxbcCubeShadowSnippet(7, "r6", "r7") + "mul r1.x, r1.x, r7.x\n";
    else if (shadow != 0)
        text += DxbcMapShadowSnippet(7, shadow == 2 || shadow == 6, "r6", "r7", "r8", shadow < 5) +
                "mul r1.x, r1.x, r7.x\n";
    text += "mul r0.xyz, r0.xyzx, cb0[2].xyzx\nmul o0.xyz, r0.xyzx, r1.xxxx\nmov o0.w, l(0.0, 0.0, 0.0, 0.0)\nret\n";
    return text;
}

// A shadow-map lookup: _ShadowMap (t0, a depth texture) compared through the
// comparison sampler s0 with the first texture coordinate as the reference,
// the result (1 passed, 0 failed) in every channel.
const char* const kDxbcShadowComparePixelProgram = R"(ps_5_0
input SV_Position 0 v0 xyzw
input TEXCOORD 0 v1 xy
output SV_Target 0 o0 xyzw
dcl_sampler s0, mode_comparison
dcl_resource_texture2d t0
dcl_input_ps linear v1.xy
dcl_output o0.xyzw
sample_c_lz o0.xyzw, v1.xyxx, t0.xxxx, s0, v1.x
ret
)";

// A compute program of groups of four threads: element i of u0 (a
// structured buffer of floats) = i x cb0[0].x + t0[i] + cb0[0].y, where t0
// is a structured buffer of floats.
const char* const kDxbcScaleOffsetComputeProgram = R"(cs_5_0
dcl_constantbuffer cb0[1]
dcl_resource_structured t0, 4
dcl_uav_structured u0, 4
dcl_input vThreadID.x
dcl_temps 2
dcl_thread_group 4, 1, 1
ld_structured r0.x, vThreadID.x, l(0), t0.xxxx
utof r1.x, vThreadID.x
mad r0.x, r1.x, cb0[0].x, r0.x
add r0.x, r0.x, cb0[0].y
store_structured u0.x, vThreadID.x, l(0), r0.xxxx
ret
)";

// A compute program of groups of four threads over byte-address buffers:
// word i of u0 = 3 x word i of t0 + cb0[0].x, in unsigned integers.
const char* const kDxbcRawTripleComputeProgram = R"(cs_5_0
dcl_constantbuffer cb0[1]
dcl_resource_raw t0
dcl_uav_raw u0
dcl_input vThreadID.x
dcl_temps 2
dcl_thread_group 4, 1, 1
ishl r0.x, vThreadID.x, l(2)
ld_raw r1.x, r0.x, t0.xxxx
ishl r1.y, r1.x, l(1)
iadd r1.x, r1.x, r1.y
iadd r1.x, r1.x, cb0[0].x
store_raw u0.x, r0.x, r1.xxxx
ret
)";

// A compute program of groups of four threads appending to u0, a
// structured buffer of unsigned integers with a hidden counter: each thread
// takes the next element from the counter and writes its thread id there.
const char* const kDxbcAppendThreadIdComputeProgram = R"(cs_5_0
dcl_uav_structured u0, 4, counter
dcl_input vThreadID.x
dcl_temps 1
dcl_thread_group 4, 1, 1
imm_atomic_alloc r0.x, u0
store_structured u0.x, r0.x, l(0), vThreadID.xxxx
ret
)";

// A compute program of 8 x 8 groups writing texel (x, y) of u0, a 2D
// texture of floats, as (x / 8, y / 8, 0.5, 1).
const char* const kDxbcTexelGradientComputeProgram = R"(cs_5_0
dcl_uav_typed_texture2d u0, float
dcl_input vThreadID.xy
dcl_temps 1
dcl_thread_group 8, 8, 1
utof r0.xy, vThreadID.xyxx
mul r0.xy, r0.xyxx, l(0.125, 0.125, 0.125, 0.125)
mov r0.zw, l(0.0, 0.0, 0.5, 1.0)
store_uav_typed u0.xyzw, vThreadID.xyyy, r0.xyzw
ret
)";

// A triangle over the whole target from SV_VertexID alone, for draws
// without vertex buffers: vertex i at x = 4i(2 - i) - 1, y = 2i(i - 1) - 1,
// so (-1, -1), (3, -1) and (-1, 3).
const char* const kDxbcFullScreenVertexIdProgram = R"(vs_5_0
input SV_VertexID 0 v0 x uint
output SV_Position 0 o0 xyzw
dcl_input_sgv v0.x, vertex_id
dcl_output_siv o0.xyzw, position
dcl_temps 1
utof r0.x, v0.x
mad r0.y, r0.x, l(-1.0, -1.0, -1.0, -1.0), l(2.0, 2.0, 2.0, 2.0)
mul r0.y, r0.x, r0.y
mad o0.x, r0.y, l(4.0, 4.0, 4.0, 4.0), l(-1.0, -1.0, -1.0, -1.0)
add r0.z, r0.x, l(-1.0, -1.0, -1.0, -1.0)
mul r0.z, r0.x, r0.z
mad o0.y, r0.z, l(2.0, 2.0, 2.0, 2.0), l(-1.0, -1.0, -1.0, -1.0)
mov o0.zw, l(0.0, 0.0, 0.5, 1.0)
ret
)";

// A pixel program writing beside its target: each pixel stores its column
// + 1 at element column of u1 (a structured buffer of ints, the random-write
// slot after the one target) and red into the target.
const char* const kDxbcRandomWritePixelProgram = R"(ps_5_0
input SV_Position 0 v0 xyzw
output SV_Target 0 o0 xyzw
dcl_uav_structured u1, 4
dcl_input_ps_siv linear_noperspective v0.x, position
dcl_output o0.xyzw
dcl_temps 1
ftou r0.x, v0.x
iadd r0.y, r0.x, l(1, 1, 1, 1)
store_structured u1.x, r0.x, l(0), r0.yyyy
mov o0.xyzw, l(1.0, 0.0, 0.0, 1.0)
ret
)";

// The GPU skinning vertex program of a skinned vertex's channels (mask 1
// position, 3 with the normal, 131 with normal and tangent, 129 with the
// tangent) and bones per vertex (1, 2 or 4). Inputs: POSITION (v0),
// NORMAL (v1), TANGENT (v2), the weights BLENDWEIGHT (v3, 2 or 4 floats)
// and the bone indices BLENDINDICES (v4, 2 or 4 ints; one bone: BONEINDEX,
// one int), SV_VertexID (v5). The bones are t0, a structured buffer of 3x4
// row-major matrices (48 bytes each); each matrix is blended with the
// weights as they are (one bone: weight 1), the position transformed as a
// point, normal and tangent as directions (not normalised, the tangent's w
// kept), and the vertex stored at element SV_VertexID of u0, a structured
// buffer of the layout's stride (12, 24, 40 or 28): position, then normal,
// then tangent. SV_Position lies outside the clip volume: the draw
// rasterises nothing.
std::string DxbcSkinningProgram(uint32_t channelMask, int bones)
{
    const bool normal = (channelMask & 2u) != 0;
    const bool tangent = (channelMask & 0x80u) != 0;
    static const char* const kComponents[4] = {"x", "y", "z", "w"};
    const std::string weights = bones == 4 ? "xyzw" : "xy";
    const uint32_t stride = 12u + (normal ? 12u : 0u) + (tangent ? 16u : 0u);
    std::string text = "vs_5_0\ninput POSITION 0 v0 xyz\n";
    if (normal)
        text += "input NORMAL 0 v1 xyz\n";
    if (tangent)
        text += "input TANGENT 0 v2 xyzw\n";
    if (bones == 1)
        text += "input BONEINDEX 0 v4 x int\n";
    else
        text += "input BLENDWEIGHT 0 v3 " + weights + "\ninput BLENDINDICES 0 v4 " + weights + " int\n";
    text += "input SV_VertexID 0 v5 x uint\noutput SV_Position 0 o0 xyzw\n";
    text += "dcl_resource_structured t0, 48\ndcl_uav_structured u0, " + std::to_string(stride) + "\n";
    text += "dcl_input v0.xyz\n";
    if (normal)
        text += "dcl_input v1.xyz\n";
    if (tangent)
        text += "dcl_input v2.xyzw\n";
    if (bones == 1)
        text += "dcl_input v4.x\n";
    else
        text += "dcl_input v3." + weights + "\ndcl_input v4." + weights + "\n";
    text += "dcl_input_sgv v5.x, vertex_id\ndcl_output_siv o0.xyzw, position\ndcl_temps 8\n";
    // The blended rows in r0, r1, r2.
    for (int row = 0; row < 3; ++row)
    {
        const std::string r = "r" + std::to_string(row);
        const std::string offset = "l(" + std::to_string(16 * row) + ")";
        text += "ld_structured " + r + ".xyzw, v4.x, " + offset + ", t0.xyzw\n";
        if (bones == 1)
            continue;
        text += "mul " + r + ".xyzw, " + r + ".xyzw, v3.xxxx\n";
        for (int b = 1; b < bones; ++b)
        {
            const std::string c = kComponents[b];
            text += "ld_structured r3.xyzw, v4." + c + ", " + offset + ", t0.xyzw\n";
            text += "mad " + r + ".xyzw, r3.xyzw, v3." + c + c + c + c + ", " + r + ".xyzw\n";
        }
    }
    text += "mov r4.xyz, v0.xyzx\nmov r4.w, l(1.0, 1.0, 1.0, 1.0)\n"
            "dp4 r5.x, r0.xyzw, r4.xyzw\ndp4 r5.y, r1.xyzw, r4.xyzw\ndp4 r5.z, r2.xyzw, r4.xyzw\n"
            "store_structured u0.xyz, v5.x, l(0), r5.xyzx\n";
    if (normal)
        text += "dp3 r6.x, r0.xyzx, v1.xyzx\ndp3 r6.y, r1.xyzx, v1.xyzx\ndp3 r6.z, r2.xyzx, v1.xyzx\n"
                "store_structured u0.xyz, v5.x, l(12), r6.xyzx\n";
    if (tangent)
        text += "dp3 r7.x, r0.xyzx, v2.xyzx\ndp3 r7.y, r1.xyzx, v2.xyzx\ndp3 r7.z, r2.xyzx, v2.xyzx\n"
                "mov r7.w, v2.w\nstore_structured u0.xyzw, v5.x, l(" +
                std::to_string(normal ? 24 : 12) + "), r7.xyzw\n";
    text += "mov o0.xyzw, l(2.0, 2.0, 2.0, 1.0)\nret\n";
    return text;
}

// The Direct3D 11 GPU skinning vertex program of a skinned vertex's channels
// (mask 1 position, 3 with the normal, 131 with normal and tangent, 129 with
// the tangent) and bones per vertex (1, 2 or 4), whose output stream output
// captures. Inputs, in every variant: POSITION (v0), NORMAL (v1), TANGENT
// (v2); the weights BLENDWEIGHT (v3, 2 or 4 floats) and the bone indices
// BLENDINDICES (v4, 2 or 4 ints; one bone: BONEINDEX, one int). The bones
// are "texBones", t0: a buffer of float4 elements, three a bone, the rows of
// its matrix; the rows are blended with the weights as they are (one bone:
// weight 1). Outputs, those of the channel set only: POSITION (xyz, the
// position as a point), then TEXCOORD 0 (xyz, the normal as a direction)
// with the normal, then the tangent (xyzw, as a direction, w kept) as
// TEXCOORD 1 with the normal, else as TEXCOORD 0. Nothing normalised.
std::string DxbcStreamOutSkinningProgram(uint32_t channelMask, int bones)
{
    const bool normal = (channelMask & 2u) != 0;
    const bool tangent = (channelMask & 0x80u) != 0;
    static const char* const kComponents[4] = {"x", "y", "z", "w"};
    const std::string weights = bones == 4 ? "xyzw" : "xy";
    const std::string tangentOut = normal ? "o2" : "o1";
    std::string text = "vs_5_0\n// t0: texBones\n"
                       "input POSITION 0 v0 xyz\ninput NORMAL 0 v1 xyz\ninput TANGENT 0 v2 xyzw\n";
    if (bones == 1)
        text += "input BONEINDEX 0 v4 x int\n";
    else
        text += "input BLENDWEIGHT 0 v3 " + weights + "\ninput BLENDINDICES 0 v4 " + weights + " int\n";
    text += "output POSITION 0 o0 xyz\n";
    if (normal)
        text += "output TEXCOORD 0 o1 xyz\n";
    if (tangent)
        text += std::string("output TEXCOORD ") + (normal ? "1 " : "0 ") + tangentOut + " xyzw\n";
    text += "dcl_resource_buffer t0, float\ndcl_input v0.xyz\ndcl_input v1.xyz\ndcl_input v2.xyzw\n";
    if (bones == 1)
        text += "dcl_input v4.x\n";
    else
        text += "dcl_input v3." + weights + "\ndcl_input v4." + weights + "\n";
    text += "dcl_output o0.xyz\n";
    if (normal)
        text += "dcl_output o1.xyz\n";
    if (tangent)
        text += "dcl_output " + tangentOut + ".xyzw\n";
    text += "dcl_temps 6\n";
    // The blended rows in r0, r1, r2; bone b's rows are elements 3b to 3b + 2.
    for (int b = 0; b < bones; ++b)
    {
        const std::string c = kComponents[b];
        const std::string cccc = c + c + c + c;
        text += "ishl r3.x, v4." + cccc + ", l(1, 1, 1, 1)\niadd r3.x, r3.x, v4." + cccc +
                "\niadd r3.yz, r3.xxxx, l(0, 1, 2, 0)\n";
        for (int row = 0; row < 3; ++row)
        {
            const std::string r = "r" + std::to_string(row);
            const std::string element = std::string("r3.") + "xyz"[row] + "xyz"[row] + "xyz"[row] + "xyz"[row];
            if (bones == 1)
                text += "ld " + r + ".xyzw, " + element + ", t0.xyzw\n";
            else if (b == 0)
                text += "ld r4.xyzw, " + element + ", t0.xyzw\nmul " + r + ".xyzw, r4.xyzw, v3." + cccc + "\n";
            else
                text += "ld r4.xyzw, " + element + ", t0.xyzw\nmad " + r + ".xyzw, r4.xyzw, v3." + cccc + ", " + r +
                        ".xyzw\n";
        }
    }
    text += "mov r5.xyz, v0.xyzx\nmov r5.w, l(1.0, 1.0, 1.0, 1.0)\n"
            "dp4 o0.x, r0.xyzw, r5.xyzw\ndp4 o0.y, r1.xyzw, r5.xyzw\ndp4 o0.z, r2.xyzw, r5.xyzw\n";
    if (normal)
        text += "dp3 o1.x, r0.xyzx, v1.xyzx\ndp3 o1.y, r1.xyzx, v1.xyzx\ndp3 o1.z, r2.xyzx, v1.xyzx\n";
    if (tangent)
        text += "dp3 " + tangentOut + ".x, r0.xyzx, v2.xyzx\ndp3 " + tangentOut + ".y, r1.xyzx, v2.xyzx\ndp3 " +
                tangentOut + ".z, r2.xyzx, v2.xyzx\nmov " + tangentOut + ".w, v2.wwww\n";
    text += "ret\n";
    return text;
}

// The billboard colour shader's vertex program: POSITION (v0), the outline
// corner TEXCOORD 0 (v1) and the scales TEXCOORD 1 (v2); the corner placed
// about the centre along quelt_BillboardTangent (cb0[4]) by (x - 0.5) times
// x of quelt_BillboardSize (cb0[5]) times the width scale, and up by y times
// its y plus its z, times the height scale; then through glstate_matrix_mvp
// (cb0[0..3]) at w 1.
const char* const kDxbcBillboardColorVertexProgram = R"(vs_5_0
input POSITION 0 v0 xyz
input TEXCOORD 0 v1 xy
input TEXCOORD 1 v2 xy
output SV_Position 0 o0 xyzw
dcl_constantbuffer cb0[6]
dcl_input v0.xyz
dcl_input v1.xy
dcl_input v2.xy
dcl_output_siv o0.xyzw, position
dcl_temps 2
add r0.x, v1.x, l(-0.5, -0.5, -0.5, -0.5)
mul r0.x, r0.x, cb0[5].x
mul r0.x, r0.x, v2.x
mad r0.y, v1.y, cb0[5].y, cb0[5].z
mul r0.y, r0.y, v2.y
mad r1.xyz, cb0[4].xyzx, r0.xxxx, v0.xyzx
add r1.y, r1.y, r0.y
mul r0.xyzw, cb0[1].xyzw, r1.yyyy
mad r0.xyzw, cb0[0].xyzw, r1.xxxx, r0.xyzw
mad r0.xyzw, cb0[2].xyzw, r1.zzzz, r0.xyzw
add o0.xyzw, r0.xyzw, cb0[3].xyzw
ret
)";

// A pixel program writing orange, (1, 0.5, 0, 1).
const char* const kDxbcOrangePixelProgram = R"(ps_5_0
input SV_Position 0 v0 xyzw
output SV_Target 0 o0 xyzw
dcl_output o0.xyzw
mov o0.xyzw, l(1.0, 0.5, 0.0, 1.0)
ret
)";

// The GI debug texture's vertex program: POSITION (v0) through
// glstate_matrix_mvp (cb0[0..3]); TEXCOORD 0 (v1) through the scale and
// offset of quelt_LightmapST (cb0[4]) when _StaticUV1 (x of cb0[6]) is above
// 0.5, else of quelt_DynamicLightmapST (cb0[5]), out as TEXCOORD 0.
const char* const kDxbcGIDebugTextureUVVertexProgram = R"(vs_5_0
input POSITION 0 v0 xyz
input TEXCOORD 0 v1 xy
output SV_Position 0 o0 xyzw
output TEXCOORD 0 o1 xy
dcl_constantbuffer cb0[7]
dcl_input v0.xyz
dcl_input v1.xy
dcl_output_siv o0.xyzw, position
dcl_output o1.xy
dcl_temps 2
mul r0.xyzw, cb0[1].xyzw, v0.yyyy
mad r0.xyzw, cb0[0].xyzw, v0.xxxx, r0.xyzw
mad r0.xyzw, cb0[2].xyzw, v0.zzzz, r0.xyzw
add o0.xyzw, r0.xyzw, cb0[3].xyzw
lt r1.x, l(0.5, 0.5, 0.5, 0.5), cb0[6].x
movc r0.xyzw, r1.xxxx, cb0[4].xyzw, cb0[5].xyzw
mad o1.xy, v1.xyxx, r0.xyxx, r0.zwzz
ret
)";

// Its pixel program: _MainTex (t0, s0) at TEXCOORD 0 (v1); when x of
// _Decode_HDR (cb0[0]) is 0 or more, RGBM decoded, x times alpha to the power
// y times the colour, alpha 1; when _ConvertToLinearSpace (x of cb0[1]) is
// above 0.5, the colour made linear by the cubic
// c (c (0.305306011 c + 0.682171111) + 0.012522878).
const char* const kDxbcGIDebugTextureUVPixelProgram = R"(ps_5_0
input SV_Position 0 v0 xyzw
input TEXCOORD 0 v1 xy
output SV_Target 0 o0 xyzw
dcl_constantbuffer cb0[2]
dcl_sampler s0
dcl_resource_texture2d t0
dcl_input_ps linear v1.xy
dcl_output o0.xyzw
dcl_temps 3
sample r0.xyzw, v1.xyyy, t0.xyzw, s0
log r1.x, r0.w
mul r1.x, r1.x, cb0[0].y
exp r1.x, r1.x
mul r1.x, r1.x, cb0[0].x
mul r1.yzw, r0.xxyz, r1.xxxx
ge r2.x, cb0[0].x, l(0.0, 0.0, 0.0, 0.0)
movc r0.xyz, r2.xxxx, r1.yzwy, r0.xyzx
movc r0.w, r2.x, l(1.0, 1.0, 1.0, 1.0), r0.w
mad r1.xyz, r0.xyzx, l(0.305306011, 0.305306011, 0.305306011, 0.305306011), l(0.682171111, 0.682171111, 0.682171111, 0.682171111)
mad r1.xyz, r0.xyzx, r1.xyzx, l(0.012522878, 0.012522878, 0.012522878, 0.012522878)
mul r1.xyz, r0.xyzx, r1.xyzx
lt r2.x, l(0.5, 0.5, 0.5, 0.5), cb0[1].x
movc o0.xyz, r2.xxxx, r1.xyzx, r0.xyzx
mov o0.w, r0.w
ret
)";

// The GI debug layout's vertex program: TEXCOORD 1 (v0) through the scale
// and offset the texture's vertex program picks (cb0[4..6]) is the position,
// at z 0 and w 1 through glstate_matrix_mvp (cb0[0..3]).
const char* const kDxbcGIDebugUV1sVertexProgram = R"(vs_5_0
input TEXCOORD 1 v0 xy
output SV_Position 0 o0 xyzw
dcl_constantbuffer cb0[7]
dcl_input v0.xy
dcl_output_siv o0.xyzw, position
dcl_temps 2
lt r0.x, l(0.5, 0.5, 0.5, 0.5), cb0[6].x
movc r0.xyzw, r0.xxxx, cb0[4].xyzw, cb0[5].xyzw
mad r0.xy, v0.xyxx, r0.xyxx, r0.zwzz
mul r1.xyzw, cb0[1].xyzw, r0.yyyy
mad r1.xyzw, cb0[0].xyzw, r0.xxxx, r1.xyzw
add o0.xyzw, r1.xyzw, cb0[3].xyzw
ret
)";

// The projector's vertex program: POSITION (v0) through glstate_matrix_mvp
// (cb0[0..3]), through _Projector (cb0[4..7]) out as TEXCOORD 0 and x of it
// through _ProjectorClip (cb0[8..11]) as TEXCOORD 1.
const char* const kDxbcProjectorVertexProgram = R"(vs_5_0
input POSITION 0 v0 xyz
output SV_Position 0 o0 xyzw
output TEXCOORD 0 o1 xyzw
output TEXCOORD 1 o2 x
dcl_constantbuffer cb0[12]
dcl_input v0.xyz
dcl_output_siv o0.xyzw, position
dcl_output o1.xyzw
dcl_output o2.x
dcl_temps 1
mul r0.xyzw, cb0[1].xyzw, v0.yyyy
mad r0.xyzw, cb0[0].xyzw, v0.xxxx, r0.xyzw
mad r0.xyzw, cb0[2].xyzw, v0.zzzz, r0.xyzw
add o0.xyzw, r0.xyzw, cb0[3].xyzw
mul r0.xyzw, cb0[5].xyzw, v0.yyyy
mad r0.xyzw, cb0[4].xyzw, v0.xxxx, r0.xyzw
mad r0.xyzw, cb0[6].xyzw, v0.zzzz, r0.xyzw
add o1.xyzw, r0.xyzw, cb0[7].xyzw
mul r0.x, cb0[9].x, v0.y
mad r0.x, cb0[8].x, v0.x, r0.x
mad r0.x, cb0[10].x, v0.z, r0.x
add o2.x, r0.x, cb0[11].x
ret
)";

// Its pixel program: _ShadowTex (t0, s0) at uv = TEXCOORD 0's xy / w (v1)
// where w > 0, uv lies in 0..1 and TEXCOORD 1 (v2) in 0..1; white elsewhere.
const char* const kDxbcProjectorPixelProgram = R"(ps_5_0
input SV_Position 0 v0 xyzw
input TEXCOORD 0 v1 xyzw
input TEXCOORD 1 v2 x
output SV_Target 0 o0 xyzw
dcl_sampler s0
dcl_resource_texture2d t0
dcl_input_ps linear v1.xyzw
dcl_input_ps linear v2.x
dcl_output o0.xyzw
dcl_temps 4
div r0.xy, v1.xyxx, v1.wwww
lt r1.x, l(0.0, 0.0, 0.0, 0.0), v1.w
ge r1.yz, r0.xxyx, l(0.0, 0.0, 0.0, 0.0)
ge r2.xy, l(1.0, 1.0, 1.0, 1.0), r0.xyxx
ge r2.z, v2.x, l(0.0, 0.0, 0.0, 0.0)
ge r2.w, l(1.0, 1.0, 1.0, 1.0), v2.x
and r1.x, r1.x, r1.y
and r1.x, r1.x, r1.z
and r1.x, r1.x, r2.x
and r1.x, r1.x, r2.y
and r1.x, r1.x, r2.z
and r1.x, r1.x, r2.w
sample r3.xyzw, r0.xyxx, t0.xyzw, s0
movc o0.xyzw, r1.xxxx, r3.xyzw, l(1.0, 1.0, 1.0, 1.0)
ret
)";

// The lower-half tint's pixel program: the pixel goes where y of
// TEXCOORD 0 (v1) is 0.5 or more, counted from the screen's bottom (1 - y
// when the source's rows run from the top: a negative texel height,
// _MainTex_TexelSize.y at cb0[1]); else _MainTex (t0, s0) there times _Tint
// (cb0[0]).
const char* const kDxbcTintLowerHalfPixelProgram = R"(ps_5_0
input SV_Position 0 v0 xyzw
input TEXCOORD 0 v1 xy
output SV_Target 0 o0 xyzw
dcl_constantbuffer cb0[2]
dcl_sampler s0
dcl_resource_texture2d t0
dcl_input_ps linear v1.xy
dcl_output o0.xyzw
dcl_temps 1
lt r0.y, cb0[1].y, l(0.0, 0.0, 0.0, 0.0)
add r0.z, -v1.y, l(1.0, 1.0, 1.0, 1.0)
movc r0.x, r0.y, r0.z, v1.y
ge r0.x, r0.x, l(0.5, 0.5, 0.5, 0.5)
discard_nz r0.x
sample r0.xyzw, v1.xyyy, t0.xyzw, s0
mul o0.xyzw, r0.xyzw, cb0[0].xyzw
ret
)";

// The packing of a view-space normal and a linear depth into 8-bit
// channels that the depth-normals programs share: the normal in r (xyz,
// normalized) by stereographic projection, xy / (z + 1) / 1.7777 x 0.5 + 0.5,
// the depth in d (x) clamped to 0..0.999 and split as frc((1, 255) x depth),
// its first part less the second / 255; written to o0. Temporaries r and t.
static std::string DxbcDepthNormalPackSnippet(const std::string& r, const std::string& d, const std::string& t)
{
    return "add " + r + ".z, " + r + ".z, l(1.0, 1.0, 1.0, 1.0)\n" + "div " + r + ".xy, " + r + ".xyxx, " + r +
           ".zzzz\n" + "div " + r + ".xy, " + r + ".xyxx, l(1.7777, 1.7777, 1.7777, 1.7777)\n" + "mad o0.xy, " + r +
           ".xyxx, l(0.5, 0.5, 0.5, 0.5), l(0.5, 0.5, 0.5, 0.5)\n" + "max " + t + ".x, " + d +
           ", l(0.0, 0.0, 0.0, 0.0)\n" + "min " + t + ".x, " + t + ".x, l(0.999, 0.999, 0.999, 0.999)\n" + "mul " + t +
           ".xy, " + t + ".xxxx, l(1.0, 255.0, 0.0, 0.0)\n" + "frc " + t + ".xy, " + t + ".xyxx\n" + "div " + t +
           ".z, " + t + ".y, l(255.0, 255.0, 255.0, 255.0)\n" + "mul " + t + ".z, " + t +
           ".z, l(-1.0, -1.0, -1.0, -1.0)\n" + "add o0.z, " + t + ".x, " + t + ".z\n" + "mov o0.w, " + t + ".y\n";
}

// The depth-normals pass's vertex program: POSITION (v0) through
// glstate_matrix_mvp (cb0[0..3]); NORMAL (v1) through the upper 3 x 3 of
// glstate_matrix_invtrans_modelview0 (cb0[8..11]) normalized, out as xyz of
// TEXCOORD 0, and minus the view z through glstate_matrix_modelview0
// (cb0[4..7]) times w of _ProjectionParams (cb0[12]) as its w.
const char* const kDxbcDepthNormalsVertexProgram = R"(vs_5_0
input POSITION 0 v0 xyz
input NORMAL 0 v1 xyz
output SV_Position 0 o0 xyzw
output TEXCOORD 0 o1 xyzw
dcl_constantbuffer cb0[13]
dcl_input v0.xyz
dcl_input v1.xyz
dcl_output_siv o0.xyzw, position
dcl_output o1.xyzw
dcl_temps 2
mul r0.xyzw, cb0[1].xyzw, v0.yyyy
mad r0.xyzw, cb0[0].xyzw, v0.xxxx, r0.xyzw
mad r0.xyzw, cb0[2].xyzw, v0.zzzz, r0.xyzw
add o0.xyzw, r0.xyzw, cb0[3].xyzw
mul r0.xyz, cb0[9].xyzx, v1.yyyy
mad r0.xyz, cb0[8].xyzx, v1.xxxx, r0.xyzx
mad r0.xyz, cb0[10].xyzx, v1.zzzz, r0.xyzx
dp3 r0.w, r0.xyzx, r0.xyzx
rsq r0.w, r0.w
mul o1.xyz, r0.xyzx, r0.wwww
mul r1.x, cb0[5].z, v0.y
mad r1.x, cb0[4].z, v0.x, r1.x
mad r1.x, cb0[6].z, v0.z, r1.x
add r1.x, r1.x, cb0[7].z
mul r1.x, r1.x, l(-1.0, -1.0, -1.0, -1.0)
mul o1.w, r1.x, cb0[12].w
ret
)";

// Its pixel program: TEXCOORD 0 (v1) normalized and packed.
std::string DxbcDepthNormalsPixelProgram()
{
    return std::string("ps_5_0\ninput SV_Position 0 v0 xyzw\ninput TEXCOORD 0 v1 xyzw\n"
                       "output SV_Target 0 o0 xyzw\ndcl_input_ps linear v1.xyzw\ndcl_output o0.xyzw\n"
                       "dcl_temps 2\ndp3 r0.w, v1.xyzx, v1.xyzx\nrsq r0.w, r0.w\nmul r0.xyz, v1.xyzx, r0.wwww\n") +
           DxbcDepthNormalPackSnippet("r0", "v1.w", "r1") + "ret\n";
}

// The depth-normals texture combined from the deferred G-buffer: the pixel
// goes where _CameraDepthTexture (t0, s0) at TEXCOORD 0 (v1) is 1 or more;
// else its linear depth 1 / (x of _ZBufferParams (cb0[0]) times it plus y)
// and the world normal of _CameraNormalsTexture (t1, s1) there, x 2 - 1,
// through the upper 3 x 3 of _WorldToCamera (cb0[1..4]) normalized with
// its z turned over, packed.
std::string DxbcCombineDepthNormalsPixelProgram()
{
    return std::string("ps_5_0\ninput SV_Position 0 v0 xyzw\ninput TEXCOORD 0 v1 xy\noutput SV_Target 0 o0 xyzw\n"
                       "dcl_constantbuffer cb0[5]\ndcl_sampler s0\ndcl_sampler s1\ndcl_resource_texture2d t0\n"
                       "dcl_resource_texture2d t1\ndcl_input_ps linear v1.xy\ndcl_output o0.xyzw\ndcl_temps 4\n"
                       "sample r0.xyzw, v1.xyyy, t0.xyzw, s0\nge r1.x, r0.x, l(1.0, 1.0, 1.0, 1.0)\ndiscard_nz r1.x\n"
                       "mad r0.y, cb0[0].x, r0.x, cb0[0].y\ndiv r3.x, l(1.0, 1.0, 1.0, 1.0), r0.y\n"
                       "sample r1.xyzw, v1.xyyy, t1.xyzw, s1\n"
                       "mad r1.xyz, r1.xyzx, l(2.0, 2.0, 2.0, 2.0), l(-1.0, -1.0, -1.0, -1.0)\n"
                       "mul r2.xyz, cb0[2].xyzx, r1.yyyy\nmad r2.xyz, cb0[1].xyzx, r1.xxxx, r2.xyzx\n"
                       "mad r2.xyz, cb0[3].xyzx, r1.zzzz, r2.xyzx\ndp3 r2.w, r2.xyzx, r2.xyzx\nrsq r2.w, r2.w\n"
                       "mul r2.xyz, r2.xyzx, r2.wwww\nmul r2.z, r2.z, l(-1.0, -1.0, -1.0, -1.0)\n") +
           DxbcDepthNormalPackSnippet("r2", "r3.x", "r1") + "ret\n";
}

// The cube shaders' vertex program: POSITION (v0) through
// glstate_matrix_mvp (cb0[0..3]) and the face's direction, TEXCOORD 0 (v1,
// three floats), passed on.
const char* const kDxbcCubeFaceVertexProgram = R"(vs_5_0
input POSITION 0 v0 xyz
input TEXCOORD 0 v1 xyz
output SV_Position 0 o0 xyzw
output TEXCOORD 0 o1 xyz
dcl_constantbuffer cb0[4]
dcl_input v0.xyz
dcl_input v1.xyz
dcl_output_siv o0.xyzw, position
dcl_output o1.xyz
dcl_temps 1
mul r0.xyzw, cb0[1].xyzw, v0.yyyy
mad r0.xyzw, cb0[0].xyzw, v0.xxxx, r0.xyzw
mad r0.xyzw, cb0[2].xyzw, v0.zzzz, r0.xyzw
add o0.xyzw, r0.xyzw, cb0[3].xyzw
mov o1.xyz, v1.xyzx
ret
)";

// The cube copy's pixel program: _MainTex (t0, a cube, s0) in the direction
// TEXCOORD 0 (v1) at level _Level (x of cb0[0]).
const char* const kDxbcCubeCopyPixelProgram = R"(ps_5_0
input SV_Position 0 v0 xyzw
input TEXCOORD 0 v1 xyz
output SV_Target 0 o0 xyzw
dcl_constantbuffer cb0[1]
dcl_sampler s0
dcl_resource_texturecube t0
dcl_input_ps linear v1.xyz
dcl_output o0.xyzw
sample_l o0.xyzw, v1.xyzx, t0.xyzw, s0, cb0[0].x
ret
)";

// The cube blend's: _TexB (t1, s1) + (_TexA (t0, s0) - _TexB) x _value (x of
// cb0[1]), both at level _Level (x of cb0[0]).
const char* const kDxbcCubeBlendPixelProgram = R"(ps_5_0
input SV_Position 0 v0 xyzw
input TEXCOORD 0 v1 xyz
output SV_Target 0 o0 xyzw
dcl_constantbuffer cb0[2]
dcl_sampler s0
dcl_sampler s1
dcl_resource_texturecube t0
dcl_resource_texturecube t1
dcl_input_ps linear v1.xyz
dcl_output o0.xyzw
dcl_temps 2
sample_l r0.xyzw, v1.xyzx, t0.xyzw, s0, cb0[0].x
sample_l r1.xyzw, v1.xyzx, t1.xyzw, s1, cb0[0].x
mul r1.xyzw, r1.xyzw, l(-1.0, -1.0, -1.0, -1.0)
add r0.xyzw, r0.xyzw, r1.xyzw
mul r1.xyzw, r1.xyzw, l(-1.0, -1.0, -1.0, -1.0)
mad o0.xyzw, r0.xyzw, cb0[1].xxxx, r1.xyzw
ret
)";

// The cube blur's: a 5 x 5 tent around the normalized direction d of
// TEXCOORD 0 (v1) over the plane of u = normalize(cross(side, d)) (side z
// where |d.x| > |d.z|, else x) and v = cross(d, u), taps
// _Texel x _Scale x _Radius x 0.5 apart (x of cb0[1], cb0[2], cb0[3]), each
// from _MainTex (t0, a cube, s0) at level _Level (x of cb0[0]) weighted by
// (3 - |i|)(3 - |j|), the sum over the weights' 81.
std::string DxbcCubeBlurPixelProgram()
{
    std::string text = "ps_5_0\ninput SV_Position 0 v0 xyzw\ninput TEXCOORD 0 v1 xyz\noutput SV_Target 0 o0 xyzw\n"
                       "dcl_constantbuffer cb0[4]\ndcl_sampler s0\ndcl_resource_texturecube t0\n"
                       "dcl_input_ps linear v1.xyz\ndcl_output o0.xyzw\ndcl_temps 7\n"
                       // r0 = d.
                       "dp3 r0.w, v1.xyzx, v1.xyzx\nrsq r0.w, r0.w\nmul r0.xyz, v1.xyzx, r0.wwww\n"
                       // r1 = |d|, then side.
                       "mul r1.xyz, r0.xyzx, l(-1.0, -1.0, -1.0, -1.0)\nmax r1.xyz, r0.xyzx, r1.xyzx\n"
                       "lt r1.w, r1.z, r1.x\n"
                       "movc r1.xyz, r1.wwww, l(0.0, 0.0, 1.0, 0.0), l(1.0, 0.0, 0.0, 0.0)\n"
                       // r2 = u = normalize(cross(side, d)).
                       "mul r3.xyz, r1.zxyz, r0.yzxy\nmul r3.xyz, r3.xyzx, l(-1.0, -1.0, -1.0, -1.0)\n"
                       "mad r2.xyz, r1.yzxy, r0.zxyz, r3.xyzx\n"
                       "dp3 r2.w, r2.xyzx, r2.xyzx\nrsq r2.w, r2.w\nmul r2.xyz, r2.xyzx, r2.wwww\n"
                       // r3 = v = cross(d, u).
                       "mul r4.xyz, r0.zxyz, r2.yzxy\nmul r4.xyz, r4.xyzx, l(-1.0, -1.0, -1.0, -1.0)\n"
                       "mad r3.xyz, r0.yzxy, r2.zxyz, r4.xyzx\n"
                       // r1.w = the spacing; r4 the sum.
                       "mul r1.w, cb0[1].x, cb0[2].x\nmul r1.w, r1.w, cb0[3].x\n"
                       "mul r1.w, r1.w, l(0.5, 0.5, 0.5, 0.5)\nmov r4.xyzw, l(0.0, 0.0, 0.0, 0.0)\n";
    for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j)
        {
            const std::string fi = std::to_string(i) + ".0", fj = std::to_string(j) + ".0";
            const std::string w = std::to_string((3 - (i < 0 ? -i : i)) * (3 - (j < 0 ? -j : j))) + ".0";
            text += "mul r5.xyz, r2.xyzx, l(" + fi + ", " + fi + ", " + fi + ", " + fi + ")\n";
            text += "mad r5.xyz, r3.xyzx, l(" + fj + ", " + fj + ", " + fj + ", " + fj + "), r5.xyzx\n";
            text += "mad r5.xyz, r5.xyzx, r1.wwww, r0.xyzx\n";
            text += "sample_l r6.xyzw, r5.xyzx, t0.xyzw, s0, cb0[0].x\n";
            text += "mad r4.xyzw, r6.xyzw, l(" + w + ", " + w + ", " + w + ", " + w + "), r4.xyzw\n";
        }
    return text + "div o0.xyzw, r4.xyzw, l(81.0, 81.0, 81.0, 81.0)\nret\n";
}

// The tree sway shader's vertex program: POSITION (v0) moved along xyz of
// _ST_WindVector (cb0[8]) by the sway times the bend, the bend
// (max(y, 0) times z of _ST_WindGlobal (cb0[9])) to the power of its w, 0
// at the base; the sway y of _ST_WindGlobal times 0.5 + 0.5 sin(its x) plus
// y of _ST_WindBranch (cb0[10]) times sin(its x); the move through
// _World2Object (cb0[4..7]) as a direction, then through glstate_matrix_mvp
// (cb0[0..3]) at w 1.
const char* const kDxbcTreeSwayVertexProgram = R"(vs_5_0
input POSITION 0 v0 xyz
output SV_Position 0 o0 xyzw
dcl_constantbuffer cb0[11]
dcl_input v0.xyz
dcl_output_siv o0.xyzw, position
dcl_temps 3
max r0.x, v0.y, l(0.0, 0.0, 0.0, 0.0)
mul r0.x, r0.x, cb0[9].z
log r0.y, r0.x
mul r0.y, r0.y, cb0[9].w
exp r0.y, r0.y
lt r0.z, l(0.0, 0.0, 0.0, 0.0), r0.x
movc r0.y, r0.z, r0.y, l(0.0, 0.0, 0.0, 0.0)
sincos r1.x, null, cb0[9].xxxx
sincos r1.y, null, cb0[10].xxxx
mad r1.x, r1.x, l(0.5, 0.5, 0.5, 0.5), l(0.5, 0.5, 0.5, 0.5)
mul r1.x, r1.x, cb0[9].y
mad r1.x, cb0[10].y, r1.y, r1.x
mul r1.x, r1.x, r0.y
mul r1.xyz, cb0[8].xyzx, r1.xxxx
mul r2.xyz, cb0[5].xyzx, r1.yyyy
mad r2.xyz, cb0[4].xyzx, r1.xxxx, r2.xyzx
mad r2.xyz, cb0[6].xyzx, r1.zzzz, r2.xyzx
add r2.xyz, r2.xyzx, v0.xyzx
mul r0.xyzw, cb0[1].xyzw, r2.yyyy
mad r0.xyzw, cb0[0].xyzw, r2.xxxx, r0.xyzw
mad r0.xyzw, cb0[2].xyzw, r2.zzzz, r0.xyzw
add o0.xyzw, r0.xyzw, cb0[3].xyzw
ret
)";

// The terrain's mesh trees' vertex program: POSITION (v0) times xyz of
// _TreeInstanceScale (cb0[8]), through _TerrainEngineBendTree (cb0[4..7])
// as a direction, then through glstate_matrix_mvp (cb0[0..3]) at w 1.
const char* const kDxbcTerrainTreeSwayVertexProgram = R"(vs_5_0
input POSITION 0 v0 xyz
output SV_Position 0 o0 xyzw
dcl_constantbuffer cb0[9]
dcl_input v0.xyz
dcl_output_siv o0.xyzw, position
dcl_temps 2
mul r1.xyz, v0.xyzx, cb0[8].xyzx
mul r0.xyz, cb0[5].xyzx, r1.yyyy
mad r0.xyz, cb0[4].xyzx, r1.xxxx, r0.xyzx
mad r1.xyz, cb0[6].xyzx, r1.zzzz, r0.xyzx
mul r0.xyzw, cb0[1].xyzw, r1.yyyy
mad r0.xyzw, cb0[0].xyzw, r1.xxxx, r0.xyzw
mad r0.xyzw, cb0[2].xyzw, r1.zzzz, r0.xyzw
add o0.xyzw, r0.xyzw, cb0[3].xyzw
ret
)";

// The screen-space shadow collector's vertex program: POSITION (v0) through
// glstate_matrix_mvp (cb0[0..3]), TEXCOORD 0 (v2) and the view ray, NORMAL
// (v1), passed on as TEXCOORD 0 and 1.
const char* const kDxbcCollectShadowsVertexProgram = R"(vs_5_0
input POSITION 0 v0 xyz
input NORMAL 0 v1 xyz
input TEXCOORD 0 v2 xy
output SV_Position 0 o0 xyzw
output TEXCOORD 0 o1 xy
output TEXCOORD 1 o2 xyz
dcl_constantbuffer cb0[4]
dcl_input v0.xyz
dcl_input v1.xyz
dcl_input v2.xy
dcl_output_siv o0.xyzw, position
dcl_output o1.xy
dcl_output o2.xyz
dcl_temps 1
mul r0.xyzw, cb0[1].xyzw, v0.yyyy
mad r0.xyzw, cb0[0].xyzw, v0.xxxx, r0.xyzw
mad r0.xyzw, cb0[2].xyzw, v0.zzzz, r0.xyzw
add o0.xyzw, r0.xyzw, cb0[3].xyzw
mov o1.xy, v2.xyyy
mov o2.xyz, v1.xyzx
ret
)";

// Its pixel program, as the collector's GLSL computes it with native maps:
// the depth of _CameraDepthTexture (t0, s0) at TEXCOORD 0 made linear
// (0..1) through _ZBufferParams (cb0[0]), the view position the ray of
// TEXCOORD 1 times it, the world position through _CameraToWorld
// (cb0[1..4]); the map coordinate through _World2Shadow (cb0[5..8]), or the
// cascades' _World2Shadow, _World2Shadow1..3 (cb0[10..21]) weighted by the
// pixel's cascade: the first of the split spheres
// quelt_ShadowSplitSpheres0..3 (cb0[22..25]) whose squared radius
// (quelt_ShadowSplitSqRadii, cb0[26]) takes the position, or the split
// whose _LightSplitsNear (cb0[22]) and _LightSplitsFar (cb0[23]) hold the
// view depth. The map, _ShadowMapTexture (t1), is compared through s1 (or,
// without native maps, its depth read through the plain sampler s1 by
// DxbcDepthTapSnippet); lit is mix(x of _LightShadowData (cb0[9]), 1, the
// comparison), faded by the view depth times its z plus its w clamped to
// 0..1, their sum at most 1 in every channel.
std::string DxbcCollectShadowsPixelProgram(DxbcShadowCascades cascades, bool native)
{
    const int registers = cascades == DxbcShadowCascades::kSingle         ? 10
                          : cascades == DxbcShadowCascades::kSplitSpheres ? 27
                                                                          : 24;
    std::string text = "ps_5_0\ninput SV_Position 0 v0 xyzw\ninput TEXCOORD 0 v1 xy\ninput TEXCOORD 1 v2 xyz\n"
                       "output SV_Target 0 o0 xyzw\n";
    text += "dcl_constantbuffer cb0[" + std::to_string(registers) + "]\n";
    text += native ? "dcl_sampler s0\ndcl_sampler s1, mode_comparison\n" : "dcl_sampler s0\ndcl_sampler s1\n";
    text += "dcl_resource_texture2d t0\ndcl_resource_texture2d t1\n"
            "dcl_input_ps linear v1.xy\ndcl_input_ps linear v2.xyz\ndcl_output o0.xyzw\ndcl_temps 6\n"
            // r0.xyz = the view position.
            "sample r0.xyzw, v1.xyxx, t0.xyzw, s0\nmad r0.x, cb0[0].x, r0.x, cb0[0].y\n"
            "div r0.x, l(1.0, 1.0, 1.0, 1.0), r0.x\nmul r0.xyz, v2.xyzx, r0.xxxx\n"
            // r1 = the world position.
            "mul r1.xyzw, cb0[2].xyzw, r0.yyyy\nmad r1.xyzw, cb0[1].xyzw, r0.xxxx, r1.xyzw\n"
            "mad r1.xyzw, cb0[3].xyzw, r0.zzzz, r1.xyzw\nadd r1.xyzw, r1.xyzw, cb0[4].xyzw\n";
    // The world position through the matrix at cb0[base..base+3] into dest.
    auto transform = [](int base, const std::string& dest)
    {
        auto cb = [base](int column) { return "cb0[" + std::to_string(base + column) + "].xyzw"; };
        return "mul " + dest + ".xyzw, " + cb(1) + ", r1.yyyy\nmad " + dest + ".xyzw, " + cb(0) + ", r1.xxxx, " + dest +
               ".xyzw\nmad " + dest + ".xyzw, " + cb(2) + ", r1.zzzz, " + dest + ".xyzw\nmad " + dest + ".xyzw, " +
               cb(3) + ", r1.wwww, " + dest + ".xyzw\n";
    };
    if (cascades == DxbcShadowCascades::kSingle)
        text += transform(5, "r2");
    else
    {
        // r3 = the cascade weights.
        if (cascades == DxbcShadowCascades::kSplitSpheres)
        {
            static const char* const kComponents[4] = {"x", "y", "z", "w"};
            for (int sphere = 0; sphere < 4; ++sphere)
                text += "mad r4.xyz, cb0[" + std::to_string(22 + sphere) +
                        "].xyzx, l(-1.0, -1.0, -1.0, -1.0), r1.xyzx\ndp3 r3." + kComponents[sphere] +
                        ", r4.xyzx, r4.xyzx\n";
            text += "lt r3.xyzw, r3.xyzw, cb0[26].xyzw\n"
                    "movc r3.xyzw, r3.xyzw, l(1.0, 1.0, 1.0, 1.0), l(0.0, 0.0, 0.0, 0.0)\n"
                    "mad r3.yzw, r3.xxyz, l(-1.0, -1.0, -1.0, -1.0), r3.yyzw\n"
                    "max r3.yzw, r3.yyzw, l(0.0, 0.0, 0.0, 0.0)\nmin r3.yzw, r3.yyzw, l(1.0, 1.0, 1.0, 1.0)\n";
        }
        else
            text += "ge r3.xyzw, r0.zzzz, cb0[22].xyzw\nlt r4.xyzw, r0.zzzz, cb0[23].xyzw\n"
                    "movc r3.xyzw, r3.xyzw, l(1.0, 1.0, 1.0, 1.0), l(0.0, 0.0, 0.0, 0.0)\n"
                    "movc r3.xyzw, r4.xyzw, r3.xyzw, l(0.0, 0.0, 0.0, 0.0)\n";
        static const int kBases[4] = {5, 10, 14, 18};
        static const char* const kWeights[4] = {"r3.xxxx", "r3.yyyy", "r3.zzzz", "r3.wwww"};
        for (int cascade = 0; cascade < 4; ++cascade)
        {
            text += transform(kBases[cascade], "r4");
            text += cascade == 0 ? std::string("mul r2.xyzw, r4.xyzw, ") + kWeights[0] + "\n"
                                 : std::string("mad r2.xyzw, r4.xyzw, ") + kWeights[cascade] + ", r2.xyzw\n";
        }
    }
    text += native ? "sample_c_lz r5.x, r2.xyxx, t1.xxxx, s1, r2.z\n"
                   : DxbcDepthTapSnippet("r2.xyxx", "r2.z", "r4", "r5.x");
    return text + "mad r5.y, cb0[9].x, l(-1.0, -1.0, -1.0, -1.0), l(1.0, 1.0, 1.0, 1.0)\n"
                  "mad r5.x, r5.y, r5.x, cb0[9].x\n"
                  "mad r0.w, r0.z, cb0[9].z, cb0[9].w\nmax r0.w, r0.w, l(0.0, 0.0, 0.0, 0.0)\n"
                  "min r0.w, r0.w, l(1.0, 1.0, 1.0, 1.0)\nadd r5.x, r5.x, r0.w\n"
                  "min o0.xyzw, r5.xxxx, l(1.0, 1.0, 1.0, 1.0)\nret\n";
}

// The registers before the shadow's parameters.
int DxbcTerrainSplatRegisters(DxbcTerrainType type, bool added)
{
    return (added ? 11 : 8) + (type == DxbcTerrainType::kSpecular ? 3 : type == DxbcTerrainType::kStandard ? 9 : 0);
}
std::string DxbcTerrainSplatPixelProgram(DxbcTerrainType type, bool added, bool normalMaps, bool spot, int shadow,
                                         bool realtime)
{
    const int own = added ? 11 : 8, base = DxbcTerrainSplatRegisters(type, added);
    auto cb = [](int index) { return "cb0[" + std::to_string(index) + "]"; };
    static const int kShadowRegisters[7] = {0, 6, 10, 2, 2, 6, 10};
    const int layers = normalMaps ? 10 : 6;
    // The first pass's indirect light after the shadow's registers: the
    // harmonics, the lightmap's decode values and quelt_DynamicLightmapST.
    const int indirect = base + kShadowRegisters[shadow];
    realtime = realtime && !added;
    std::string text = "ps_5_0\ninput SV_Position 0 v0 xyzw\ninput TEXCOORD 0 v1 xy\ninput TEXCOORD 1 v2 xyz\n"
                       "input TEXCOORD 2 v3 xyz\noutput SV_Target 0 o0 xyzw\n";
    text += "dcl_constantbuffer cb0[" + std::to_string(indirect + (added ? 0 : 9)) + "]\n";
    text += "dcl_sampler s0\n";
    if (shadow == 1 || shadow == 2)
        text += "dcl_sampler s1, mode_comparison\n";
    else if (shadow != 0)
        text += "dcl_sampler s1\n";
    for (int slot = 2; slot < layers + (realtime ? 1 : 0); ++slot)
        text += "dcl_sampler s" + std::to_string(slot) + "\n";
    text += "dcl_resource_texture2d t0\n";
    if (shadow == 4)
        text += "dcl_resource_texturecube t1\n";
    else if (shadow != 0)
        text += "dcl_resource_texture2d t1\n";
    for (int slot = 2; slot < layers + (realtime ? 1 : 0); ++slot)
        text += "dcl_resource_texture2d t" + std::to_string(slot) + "\n";
    if (shadow == 3)
        text += "dcl_input_ps_siv linear_noperspective v0.xy, position\n";
    text += "dcl_input_ps linear v1.xy\ndcl_input_ps linear v2.xyz\ndcl_input_ps linear v3.xyz\n"
            "dcl_output o0.xyzw\ndcl_temps 20\n"
            // r0 = the weights; r3.xyz = the normal.
            "mad r0.xy, v1.xyxx, cb0[0].xyxx, cb0[0].zwzz\nsample r0.xyzw, r0.xyxx, t0.xyzw, s0\n"
            "dp3 r3.x, v3.xyzx, v3.xyzx\nrsq r3.x, r3.xxxx\nmul r3.xyz, v3.xyzx, r3.xxxx\n";
    // r15.xyz = the ambient colour and the indirect light, the lightmap at
    // the first UV set (r19.xy) through its scale and offset.
    if (!added)
        text += "mad r19.xy, v1.xyxx, " + cb(indirect + 8) + ".xyxx, " + cb(indirect + 8) + ".zwzz\n" +
                DxbcIndirectSnippet(indirect, "r3", realtime, layers, "r19.xyxx", "r16", "r17", "r18", "r15") +
                "add r15.xyz, r15.xyzx, cb0[7].xyzx\n";
    // r4.xyz = towards the light; r9.y = the attenuation.
    if (added)
    {
        text += "mul r5.xyzw, cb0[8].xyzw, v2.yyyy\nmad r5.xyzw, cb0[7].xyzw, v2.xxxx, r5.xyzw\n"
                "mad r5.xyzw, cb0[9].xyzw, v2.zzzz, r5.xyzw\nadd r5.xyzw, r5.xyzw, cb0[10].xyzw\n"
                "dp3 r9.x, r5.xyzx, r5.xyzx\nmad r9.y, r9.x, l(25.0, 25.0, 25.0, 25.0), l(1.0, 1.0, 1.0, 1.0)\n"
                "div r9.y, l(1.0, 1.0, 1.0, 1.0), r9.y\nlt r9.z, r9.x, l(1.0, 1.0, 1.0, 1.0)\n"
                "movc r9.y, r9.z, r9.y, l(0.0, 0.0, 0.0, 0.0)\n";
        if (spot)
            text += "div r2.xy, r5.xyxx, r5.wwww\nmul r2.z, r2.x, r2.x\nmad r2.z, r2.y, r2.y, r2.z\nsqrt r2.z, r2.z\n"
                    "add r2.z, r2.z, r2.z\nlt r2.w, l(0.0, 0.0, 0.0, 0.0), r5.w\n"
                    "movc r2.z, r2.w, r2.z, l(2.0, 2.0, 2.0, 2.0)\n"
                    "mad r2.z, r2.z, l(-4.0, -4.0, -4.0, -4.0), l(4.0, 4.0, 4.0, 4.0)\n"
                    "max r2.z, r2.z, l(0.0, 0.0, 0.0, 0.0)\nmin r2.z, r2.z, l(1.0, 1.0, 1.0, 1.0)\n"
                    "mul r9.y, r9.y, r2.z\n";
        text += "ne r9.w, cb0[5].w, l(0.0, 0.0, 0.0, 0.0)\nmovc r9.y, r9.w, r9.y, l(1.0, 1.0, 1.0, 1.0)\n"
                "mul r4.xyz, v2.xyzx, cb0[5].wwww\nmad r4.xyz, r4.xyzx, l(-1.0, -1.0, -1.0, -1.0), cb0[5].xyzx\n";
    }
    else
        text += "mov r4.xyz, cb0[5].xyzx\nmov r9.y, l(1.0, 1.0, 1.0, 1.0)\n";
    text += "dp3 r4.w, r4.xyzx, r4.xyzx\nrsq r4.w, r4.wwww\nmul r4.xyz, r4.xyzx, r4.wwww\n";
    if (shadow == 3)
        text += DxbcScreenShadowSnippet(base, "r6", "r7");
    else if (shadow == 4)
        text += DxbcCubeShadowSnippet(base, "r6", "r7");
    else if (shadow != 0)
        text += DxbcMapShadowSnippet(base, shadow == 2 || shadow == 6, "r6", "r7", "r8", shadow < 5);
    if (shadow != 0)
        text += "mul r9.y, r9.y, r7.x\n";
    // r5.xyz = the light.
    text += "mul r5.xyz, cb0[6].xyzx, r9.yyyy\n";
    // r6.xyz = half-way between the light and the eye (_WorldSpaceCameraPos
    // first after the pass's own); r6.w = the specular power.
    if (type != DxbcTerrainType::kDiffuse)
        text += "mad r6.xyz, v2.xyzx, l(-1.0, -1.0, -1.0, -1.0), " + cb(own) +
                ".xyzx\ndp3 r6.w, r6.xyzx, r6.xyzx\nrsq r6.w, r6.wwww\nmul r6.xyz, r6.xyzx, r6.wwww\n"
                "add r6.xyz, r6.xyzx, r4.xyzx\ndp3 r6.w, r6.xyzx, r6.xyzx\nrsq r6.w, r6.wwww\n"
                "mul r6.xyz, r6.xyzx, r6.wwww\n";
    if (type == DxbcTerrainType::kSpecular)
        text += "max r6.w, " + cb(own + 2) +
                ".x, l(0.0078125, 0.0078125, 0.0078125, 0.0078125)\n"
                "mul r6.w, r6.w, l(128.0, 128.0, 128.0, 128.0)\n";
    // r10.xyz, r11.xyz = the tangent and bitangent of the normal maps.
    if (normalMaps)
        text +=
            "mul r10.xyz, r3.xyzx, r3.xxxx\nmad r10.xyz, r10.xyzx, l(-1.0, -1.0, -1.0, -1.0), l(1.0, 0.0, 0.0, 0.0)\n"
            "dp3 r10.w, r10.xyzx, r10.xyzx\nrsq r10.w, r10.wwww\nmul r10.xyz, r10.xyzx, r10.wwww\n"
            "mul r11.xyz, r10.yzxy, r3.zxyz\nmul r9.xyz, r10.zxyz, r3.yzxy\n"
            "mad r11.xyz, r9.xyzx, l(-1.0, -1.0, -1.0, -1.0), r11.xyzx\n";
    const std::string ambient = added ? "l(0.0, 0.0, 0.0, 0.0)" : "r15.xyzx";
    static const char* const kWeights[4] = {"r0.xxxx", "r0.yyyy", "r0.zzzz", "r0.wwww"};
    for (int layer = 0; layer < 4; ++layer)
    {
        const std::string st = cb(1 + layer), t = std::to_string(2 + layer), n = std::to_string(6 + layer);
        // r2 = the albedo; r12.xyz = the layer's normal, r12.w its cosine.
        text += "mad r13.xy, v1.xyxx, " + st + ".xyxx, " + st + ".zwzz\nsample r2.xyzw, r13.xyxx, t" + t + ".xyzw, s" +
                t + "\n";
        if (normalMaps)
            text += "sample r8.xyzw, r13.xyxx, t" + n + ".xyzw, s" + n +
                    "\nmad r8.xyz, r8.xyzx, l(2.0, 2.0, 2.0, 2.0), l(-1.0, -1.0, -1.0, -1.0)\n"
                    "mul r12.xyz, r10.xyzx, r8.xxxx\nmad r12.xyz, r11.xyzx, r8.yyyy, r12.xyzx\n"
                    "mad r12.xyz, r3.xyzx, r8.zzzz, r12.xyzx\ndp3 r12.w, r12.xyzx, r12.xyzx\n"
                    "rsq r12.w, r12.wwww\nmul r12.xyz, r12.xyzx, r12.wwww\n";
        else
            text += "mov r12.xyz, r3.xyzx\n";
        // r13.xyz = the direct light; r14.xyz = the layer lit.
        text += "dp3 r12.w, r12.xyzx, r4.xyzx\nmax r12.w, r12.w, l(0.0, 0.0, 0.0, 0.0)\n"
                "mul r13.xyz, r5.xyzx, r12.wwww\nadd r14.xyz, r13.xyzx, " +
                ambient + "\n";
        if (type == DxbcTerrainType::kStandard)
        {
            const std::string metallic = cb(own + 1 + layer) + ".x", smoothness = cb(own + 5 + layer) + ".x";
            text += "mad r9.y, " + metallic +
                    ", l(-1.0, -1.0, -1.0, -1.0), l(1.0, 1.0, 1.0, 1.0)\n"
                    "mul r14.xyz, r14.xyzx, r9.yyyy\nmul r14.xyz, r2.xyzx, r14.xyzx\n"
                    "mul r9.z, " +
                    smoothness +
                    ", r2.w\n"
                    "mad r9.z, r9.z, l(10.0, 10.0, 10.0, 10.0), l(1.0, 1.0, 1.0, 1.0)\nexp r9.z, r9.z\n"
                    "dp3 r9.x, r12.xyzx, r6.xyzx\nmax r9.x, r9.x, l(0.0, 0.0, 0.0, 0.0)\nlog r9.x, r9.x\n"
                    "mul r9.x, r9.x, r9.z\nexp r9.x, r9.x\nadd r9.w, r9.z, l(2.0, 2.0, 2.0, 2.0)\n"
                    "mul r9.x, r9.x, r9.w\nmul r9.x, r9.x, l(0.125, 0.125, 0.125, 0.125)\n"
                    "add r8.xyz, r2.xyzx, l(-0.04, -0.04, -0.04, -0.04)\n"
                    "mad r8.xyz, r8.xyzx, " +
                    metallic +
                    "xxx, l(0.04, 0.04, 0.04, 0.04)\n"
                    "mul r8.xyz, r8.xyzx, r13.xyzx\nmad r14.xyz, r8.xyzx, r9.xxxx, r14.xyzx\n";
        }
        else
        {
            text += "mul r14.xyz, r2.xyzx, r14.xyzx\n";
            if (type == DxbcTerrainType::kSpecular)
                text += "dp3 r9.x, r12.xyzx, r6.xyzx\nmax r9.x, r9.x, l(0.0, 0.0, 0.0, 0.0)\nlog r9.x, r9.x\n"
                        "mul r9.x, r9.x, r6.w\nexp r9.x, r9.x\nmul r9.x, r9.x, r2.w\n"
                        "mul r13.xyz, " +
                        cb(own + 1) + ".xyzx, r5.xyzx\nmad r14.xyz, r13.xyzx, r9.xxxx, r14.xyzx\n";
        }
        text += layer == 0 ? std::string("mul r1.xyz, r14.xyzx, ") + kWeights[0] + "\n"
                           : std::string("mad r1.xyz, r14.xyzx, ") + kWeights[layer] + ", r1.xyzx\n";
    }
    return text + "mov o0.xyz, r1.xyzx\nmov o0.w, l(1.0, 1.0, 1.0, 1.0)\nret\n";
}

// The specular terrain's base map pass (the far terrain), as its GLSL
// computes it: _MainTex (t0, s0) at TEXCOORD 0 through _MainTex_ST (cb0[0]),
// tinted by _Color (cb0[1]), lit by the main light (_WorldSpaceLightPos0,
// cb0[5]; _LightColor0, cb0[6]) and the ambient colour
// (glstate_lightmodel_ambient, cb0[7]), with a Blinn-Phong highlight of
// _SpecColor (cb0[2]) and _Shininess (cb0[3]) towards _WorldSpaceCameraPos
// (cb0[4]) masked by the map's alpha; the shadow (0 none, 1 and 2 a native
// map hard and soft, 3 the screen-space mask) scales the direct light and
// the highlight, its map at t1 and s1, its parameters from cb0[8] on.
std::string DxbcTerrainSpecularBasePixelProgram(int shadow)
{
    static const int kShadowRegisters[4] = {0, 6, 10, 2};
    std::string text = "ps_5_0\ninput SV_Position 0 v0 xyzw\ninput TEXCOORD 0 v1 xy\ninput TEXCOORD 1 v2 xyz\n"
                       "input TEXCOORD 2 v3 xyz\noutput SV_Target 0 o0 xyzw\n";
    text += "dcl_constantbuffer cb0[" + std::to_string(8 + kShadowRegisters[shadow]) + "]\n";
    text += "dcl_sampler s0\n";
    if (shadow == 1 || shadow == 2)
        text += "dcl_sampler s1, mode_comparison\n";
    else if (shadow == 3)
        text += "dcl_sampler s1\n";
    text += "dcl_resource_texture2d t0\n";
    if (shadow != 0)
        text += "dcl_resource_texture2d t1\n";
    if (shadow == 3)
        text += "dcl_input_ps_siv linear_noperspective v0.xy, position\n";
    text += "dcl_input_ps linear v1.xy\ndcl_input_ps linear v2.xyz\ndcl_input_ps linear v3.xyz\n"
            "dcl_output o0.xyzw\ndcl_temps 10\n"
            "mad r0.xy, v1.xyxx, cb0[0].xyxx, cb0[0].zwzz\nsample r0.xyzw, r0.xyxx, t0.xyzw, s0\n"
            "dp3 r3.x, v3.xyzx, v3.xyzx\nrsq r3.x, r3.xxxx\nmul r3.xyz, v3.xyzx, r3.xxxx\n"
            "dp3 r4.w, cb0[5].xyzx, cb0[5].xyzx\nrsq r4.w, r4.wwww\nmul r4.xyz, cb0[5].xyzx, r4.wwww\n";
    if (shadow == 3)
        text += DxbcScreenShadowSnippet(8, "r6", "r7") + "mov r9.z, r7.x\n";
    else if (shadow != 0)
        text += DxbcMapShadowSnippet(8, shadow == 2, "r6", "r7", "r8") + "mov r9.z, r7.x\n";
    else
        text += "mov r9.z, l(1.0, 1.0, 1.0, 1.0)\n";
    return text + "dp3 r3.w, r3.xyzx, r4.xyzx\nmax r3.w, r3.w, l(0.0, 0.0, 0.0, 0.0)\nmul r3.w, r3.w, r9.z\n"
                  "mad r5.xyz, cb0[6].xyzx, r3.wwww, cb0[7].xyzx\n"
                  "mad r6.xyz, v2.xyzx, l(-1.0, -1.0, -1.0, -1.0), cb0[4].xyzx\n"
                  "dp3 r6.w, r6.xyzx, r6.xyzx\nrsq r6.w, r6.wwww\nmul r6.xyz, r6.xyzx, r6.wwww\n"
                  "add r6.xyz, r6.xyzx, r4.xyzx\ndp3 r6.w, r6.xyzx, r6.xyzx\nrsq r6.w, r6.wwww\n"
                  "mul r6.xyz, r6.xyzx, r6.wwww\n"
                  "dp3 r9.x, r3.xyzx, r6.xyzx\nmax r9.x, r9.x, l(0.0, 0.0, 0.0, 0.0)\nlog r9.x, r9.x\n"
                  "max r9.y, cb0[3].x, l(0.0078125, 0.0078125, 0.0078125, 0.0078125)\n"
                  "mul r9.y, r9.y, l(128.0, 128.0, 128.0, 128.0)\nmul r9.x, r9.x, r9.y\nexp r9.x, r9.x\n"
                  "mul r9.x, r9.x, r0.w\nmul r9.x, r9.x, r9.z\n"
                  "mul r1.xyz, r0.xyzx, cb0[1].xyzx\nmul r1.xyz, r1.xyzx, r5.xyzx\n"
                  "mul r2.xyz, cb0[2].xyzx, cb0[6].xyzx\nmad o0.xyz, r2.xyzx, r9.xxxx, r1.xyzx\n"
                  "mov o0.w, l(1.0, 1.0, 1.0, 1.0)\nret\n";
}

// The terrain's far trees, as their GLSL draws them: each corner of a
// tree's quad (POSITION, v0) moved along _TreeBillboardCameraRight
// (cb0[4]) and _TreeBillboardCameraUp (cb0[5]) by TEXCOORD 1 (v3) unless
// the tree lies farther from _TreeBillboardCameraPos (cb0[6]) than x of
// _TreeBillboardDistances (cb0[7], squared), then through
// glstate_matrix_mvp (cb0[0..3]); the atlas coordinate TEXCOORD 0 (v2) with
// its y made 1 above 0 and 0 otherwise; COLOR (v1) passed on.
const char* const kDxbcTerrainBillboardTreeVertexProgram = R"(vs_5_0
input POSITION 0 v0 xyzw
input COLOR 0 v1 xyzw
input TEXCOORD 0 v2 xy
input TEXCOORD 1 v3 xy
output SV_Position 0 o0 xyzw
output TEXCOORD 0 o1 xy
output COLOR 0 o2 xyzw
dcl_constantbuffer cb0[8]
dcl_input v0.xyz
dcl_input v1.xyzw
dcl_input v2.xy
dcl_input v3.xy
dcl_output_siv o0.xyzw, position
dcl_output o1.xy
dcl_output o2.xyzw
dcl_temps 2
mad r0.xyz, cb0[6].xyzx, l(-1.0, -1.0, -1.0, -1.0), v0.xyzx
dp3 r0.x, r0.xyzx, r0.xyzx
lt r0.x, cb0[7].x, r0.x
movc r0.x, r0.x, l(0.0, 0.0, 0.0, 0.0), l(1.0, 1.0, 1.0, 1.0)
mul r1.xyz, cb0[4].xyzx, v3.xxxx
mad r1.xyz, cb0[5].xyzx, v3.yyyy, r1.xyzx
mad r1.xyz, r1.xyzx, r0.xxxx, v0.xyzx
mul r0.xyzw, cb0[1].xyzw, r1.yyyy
mad r0.xyzw, cb0[0].xyzw, r1.xxxx, r0.xyzw
mad r0.xyzw, cb0[2].xyzw, r1.zzzz, r0.xyzw
add o0.xyzw, r0.xyzw, cb0[3].xyzw
lt r0.x, l(0.0, 0.0, 0.0, 0.0), v2.y
movc o1.y, r0.x, l(1.0, 1.0, 1.0, 1.0), l(0.0, 0.0, 0.0, 0.0)
mov o1.x, v2.x
mov o2.xyzw, v1.xyzw
ret
)";

// Their pixel program: _MainTex (t0, s0) cut out below half alpha, its
// colour tinted by the tree's, opaque.
const char* const kDxbcTerrainBillboardTreePixelProgram = R"(ps_5_0
input SV_Position 0 v0 xyzw
input TEXCOORD 0 v1 xy
input COLOR 0 v2 xyzw
output SV_Target 0 o0 xyzw
dcl_sampler s0
dcl_resource_texture2d t0
dcl_input_ps linear v1.xy
dcl_input_ps linear v2.xyz
dcl_output o0.xyzw
dcl_temps 1
sample r0.xyzw, v1.xyxx, t0.xyzw, s0
lt r0.w, r0.w, l(0.5, 0.5, 0.5, 0.5)
discard_nz r0.w
mul o0.xyz, r0.xyzx, v2.xyzx
mov o0.w, l(1.0, 1.0, 1.0, 1.0)
ret
)";

// The terrain's detail objects, as their GLSL draws them: the squared
// distance of POSITION (v0) from _CameraPosition (cb0[4]) handed on; a
// billboard's corner moved along _CameraRight (cb0[6]) and _CameraUp
// (cb0[7]) by x and y of TANGENT (v3); the position swayed in x and z by
// sin(10 x of _WaveAndDistance (cb0[5]) + 0.7 x + 0.3 z) times its z, 0.05
// and the vertex alpha (half as far in z); then through glstate_matrix_mvp
// (cb0[0..3]). TEXCOORD 0 (v2) and COLOR (v1) passed on.
std::string DxbcTerrainDetailVertexProgram(bool billboard)
{
    std::string text = "vs_5_0\ninput POSITION 0 v0 xyzw\ninput COLOR 0 v1 xyzw\ninput TEXCOORD 0 v2 xy\n";
    if (billboard)
        text += "input TANGENT 0 v3 xyzw\n";
    text += "output SV_Position 0 o0 xyzw\noutput TEXCOORD 0 o1 xy\noutput COLOR 0 o2 xyzw\n"
            "output TEXCOORD 1 o3 x\n";
    text += std::string("dcl_constantbuffer cb0[") + (billboard ? "8" : "6") +
            "]\ndcl_input v0.xyz\ndcl_input v1.xyzw\ndcl_input v2.xy\n";
    if (billboard)
        text += "dcl_input v3.xy\n";
    text += "dcl_output_siv o0.xyzw, position\ndcl_output o1.xy\ndcl_output o2.xyzw\ndcl_output o3.x\ndcl_temps 3\n"
            "mad r0.xyz, cb0[4].xyzx, l(-1.0, -1.0, -1.0, -1.0), v0.xyzx\ndp3 o3.x, r0.xyzx, r0.xyzx\n"
            "mov r1.xyz, v0.xyzx\n";
    if (billboard)
        text += "mad r1.xyz, cb0[6].xyzx, v3.xxxx, r1.xyzx\nmad r1.xyz, cb0[7].xyzx, v3.yyyy, r1.xyzx\n";
    return text + "mul r2.x, cb0[5].x, l(10.0, 10.0, 10.0, 10.0)\nmad r2.x, r1.x, l(0.7, 0.7, 0.7, 0.7), r2.x\n"
                  "mad r2.x, r1.z, l(0.3, 0.3, 0.3, 0.3), r2.x\nsincos r2.x, null, r2.x\n"
                  "mul r2.y, cb0[5].z, l(0.05, 0.05, 0.05, 0.05)\nmul r2.y, r2.y, v1.w\n"
                  "mul r2.z, r2.x, l(0.5, 0.5, 0.5, 0.5)\nmad r1.x, r2.x, r2.y, r1.x\nmad r1.z, r2.z, r2.y, r1.z\n"
                  "mul r0.xyzw, cb0[1].xyzw, r1.yyyy\nmad r0.xyzw, cb0[0].xyzw, r1.xxxx, r0.xyzw\n"
                  "mad r0.xyzw, cb0[2].xyzw, r1.zzzz, r0.xyzw\nadd o0.xyzw, r0.xyzw, cb0[3].xyzw\n"
                  "mov o1.xy, v2.xyxx\nmov o2.xyzw, v1.xyzw\nret\n";
}

// Their pixel program: _MainTex (t0, s0) dropped below _Cutoff (cb0[0]) or
// past the squared detail distance _maxDistanceSqr (cb0[1]), its colour
// tinted by the vertex colour, opaque.
const char* const kDxbcTerrainDetailPixelProgram = R"(ps_5_0
input SV_Position 0 v0 xyzw
input TEXCOORD 0 v1 xy
input COLOR 0 v2 xyzw
input TEXCOORD 1 v3 x
output SV_Target 0 o0 xyzw
dcl_constantbuffer cb0[2]
dcl_sampler s0
dcl_resource_texture2d t0
dcl_input_ps linear v1.xy
dcl_input_ps linear v2.xyz
dcl_input_ps linear v3.x
dcl_output o0.xyzw
dcl_temps 2
sample r0.xyzw, v1.xyxx, t0.xyzw, s0
lt r1.x, r0.w, cb0[0].x
lt r1.y, cb0[1].x, v3.x
movc r1.x, r1.x, r1.x, r1.y
discard_nz r1.x
mul o0.xyz, r0.xyzx, v2.xyzx
mov o0.w, l(1.0, 1.0, 1.0, 1.0)
ret
)";

// The deferred lit shader's G-buffer pass: _MainTex (t0, s0) tinted by
// _Color (cb0[0]) into the first target (opaque), the specular colour
// _SpecColor (cb0[2]), at least the smoothness _Glossiness (x of cb0[3]), into
// the second, the normalized world normal moved into 0..1 into the third
// and, into the lighting buffer, the ambient light: 2^-(albedo times
// quelt_Ambient (cb0[1]) times 0.5).
const char* const kDxbcLitGBufferPixelProgram = R"(ps_5_0
input SV_Position 0 v0 xyzw
input TEXCOORD 0 v1 xy
input TEXCOORD 1 v2 xyz
input TEXCOORD 2 v3 xyz
output SV_Target 0 o0 xyzw
output SV_Target 1 o1 xyzw
output SV_Target 2 o2 xyzw
output SV_Target 3 o3 xyzw
dcl_constantbuffer cb0[4]
dcl_sampler s0
dcl_resource_texture2d t0
dcl_input_ps linear v1.xy
dcl_input_ps linear v3.xyz
dcl_output o0.xyzw
dcl_output o1.xyzw
dcl_output o2.xyzw
dcl_output o3.xyzw
dcl_temps 2
sample r0.xyzw, v1.xyyy, t0.xyzw, s0
mul r0.xyz, r0.xyzx, cb0[0].xyzx
mov o0.xyz, r0.xyzx
mov o0.w, l(1.0, 1.0, 1.0, 1.0)
mov o1.w, cb0[2].w
max o1.xyz, cb0[2].xyzx, cb0[3].xxxx
dp3 r1.x, v3.xyzx, v3.xyzx
rsq r1.x, r1.xxxx
mul r1.xyz, v3.xyzx, r1.xxxx
mad o2.xyz, r1.xyzx, l(0.5, 0.5, 0.5, 0.5), l(0.5, 0.5, 0.5, 0.5)
mov o2.w, l(1.0, 1.0, 1.0, 1.0)
mul r0.xyz, r0.xyzx, cb0[1].xyzx
mul r0.xyz, r0.xyzx, l(-0.5, -0.5, -0.5, -0.5)
exp o3.xyz, r0.xyzx
mov o3.w, l(1.0, 1.0, 1.0, 1.0)
ret
)";

// The legacy deferred lighting path's base pass of the lit shader: the
// normalized world normal moved into 0..1, alpha 0.
const char* const kDxbcLitPrePassBasePixelProgram = R"(ps_5_0
input SV_Position 0 v0 xyzw
input TEXCOORD 0 v1 xy
input TEXCOORD 1 v2 xyz
input TEXCOORD 2 v3 xyz
output SV_Target 0 o0 xyzw
dcl_input_ps linear v3.xyz
dcl_output o0.xyzw
dcl_temps 1
dp3 r0.x, v3.xyzx, v3.xyzx
rsq r0.x, r0.xxxx
mul r0.xyz, v3.xyzx, r0.xxxx
mad o0.xyz, r0.xyzx, l(0.5, 0.5, 0.5, 0.5), l(0.5, 0.5, 0.5, 0.5)
mov o0.w, l(0.0, 0.0, 0.0, 0.0)
ret
)";

// Its final pass: _MainTex (t0, s0) tinted by _Color (cb0[0]) lit by half
// of quelt_Ambient (cb0[1]) plus the light buffer's light at the pixel
// (_LightBuffer, t1 and s1, at the pixel's position over xy of
// _ScreenParams, cb0[2]): -log2 of its 2^-light kept above 1/1024, or for
// an HDR camera (hdr) the light itself; the albedo's alpha.
std::string DxbcLitPrePassFinalPixelProgram(bool hdr)
{
    std::string text = "ps_5_0\ninput SV_Position 0 v0 xyzw\ninput TEXCOORD 0 v1 xy\ninput TEXCOORD 1 v2 xyz\n"
                       "input TEXCOORD 2 v3 xyz\noutput SV_Target 0 o0 xyzw\ndcl_constantbuffer cb0[3]\n"
                       "dcl_sampler s0\ndcl_sampler s1\ndcl_resource_texture2d t0\ndcl_resource_texture2d t1\n"
                       "dcl_input_ps_siv linear_noperspective v0.xy, position\ndcl_input_ps linear v1.xy\n"
                       "dcl_output o0.xyzw\ndcl_temps 2\n"
                       "sample r0.xyzw, v1.xyyy, t0.xyzw, s0\nmul r0.xyzw, r0.xyzw, cb0[0].xyzw\n"
                       "div r1.xy, v0.xyxx, cb0[2].xyxx\nsample r1.xyzw, r1.xyxx, t1.xyzw, s1\n";
    if (!hdr)
        text += "max r1.xyz, r1.xyzx, l(0.0009765625, 0.0009765625, 0.0009765625, 0.0009765625)\n"
                "log r1.xyz, r1.xyzx\nmul r1.xyz, r1.xyzx, l(-1.0, -1.0, -1.0, -1.0)\n";
    text += "mad r1.xyz, cb0[1].xyzx, l(0.5, 0.5, 0.5, 0.5), r1.xyzx\nmul o0.xyz, r0.xyzx, r1.xyzx\n"
            "mov o0.w, r0.w\nret\n";
    return text;
}

// The deferred passes' pixel position: uv (r0.xy) the pixel over xy of
// _ScreenParams (cb0[0]), its rows counted from the bottom where x of
// _ProjectionParams (cb0[projection]) is 1 and from the top where it is -1;
// the depth (r0.z) from _CameraDepthTexture (t0, s0) at uv; the world
// position (r3.xyz) through _CameraToWorld (cb0[1..4]) of the eye position
// (its z turned) that quelt_CameraInvProjection (cb0[5..8]) gives for
// (uv, depth) moved into -1..1. Uses r1 and r2.
static std::string DxbcDeferredWorldSnippet(int projection)
{
    const auto l = [](const char* value)
    {
        const std::string v = value;
        return "l(" + v + ", " + v + ", " + v + ", " + v + ")";
    };
    std::string text;
    text += "div r0.xy, v0.xyxx, cb0[0].xyxx\nmad r0.y, r0.y, " + l("-1.0") + ", " + l("0.5") + "\nmad r0.y, cb0[" +
            std::to_string(projection) + "].x, r0.y, " + l("0.5") +
            "\nsample r1.xyzw, r0.xyxx, t0.xyzw, s0\nmov r0.z, r1.x\n" + "mad r1.xyz, r0.xyzx, " + l("2.0") + ", " +
            l("-1.0") +
            "\nmul r2.xyzw, cb0[6].xyzw, r1.yyyy\nmad r2.xyzw, cb0[5].xyzw, r1.xxxx, r2.xyzw\n"
            "mad r2.xyzw, cb0[7].xyzw, r1.zzzz, r2.xyzw\nadd r2.xyzw, r2.xyzw, cb0[8].xyzw\n"
            "div r2.xyz, r2.xyzx, r2.wwww\nmul r2.z, r2.z, " +
            l("-1.0") +
            "\nmul r3.xyz, cb0[2].xyzx, r2.yyyy\nmad r3.xyz, cb0[1].xyzx, r2.xxxx, r3.xyzx\n"
            "mad r3.xyz, cb0[3].xyzx, r2.zzzz, r3.xyzx\nadd r3.xyz, r3.xyzx, cb0[4].xyzx\n";
    return text;
}

// The light passes of the deferred paths, one light over the pixels the
// renderer leaves it, as the GLSL computes them: uv the pixel over xy of
// _ScreenParams (cb0[0]), its rows counted from the bottom where x of
// _ProjectionParams (cb0[16]) is 1 and from the top where it is -1 (the
// rows the camera's targets were drawn with); the depth from
// _CameraDepthTexture (t0, s0) at uv, the eye position through
// quelt_CameraInvProjection (cb0[5..8], the columns) of (uv, depth) moved
// into -1..1, the world position through _CameraToWorld (cb0[1..4]) of the
// eye position with its z turned; the normal from t2 (s2: the deferred
// path's _CameraGBufferTexture2, the legacy path's _CameraNormalsTexture)
// moved back into -1..1 and normalized. Light 0 a directional light along
// _LightDir (cb0[14]), 1 a spot and 2 a point light at xyz of _LightPos
// (cb0[13]) whose w is one over the squared range: 1 / (1 + 25 q) for
// q = d^2 w below 1, else 0; a spot's times the alpha of its cookie
// (_LightTexture0, after the G-buffer's textures: t4 and s4 for kind 0, t3
// and s3 else) at l.xy / l.w, l = _LightMatrix0 (cb0[9..12]) times the
// world position, where the position lies along _LightDir, else 0.
// Shadow (t1, s1): 0 none, 1 the screen-space mask at uv, 2 and 3 the map through a comparison sampler hard and soft, 4
// and 5 the map compared in the program, 6 the point light's cube map, the map's and the cube's parameters at cb0[17].
// The light is _LightColor (cb0[15]) times the clamped cosine, the falloff and the shadow; kind 0 (the deferred path)
// multiplies it by the albedo of _CameraGBufferTexture0 (t3, s3) and writes 2^-light, kind 1 (the legacy path's 8-bit
// light buffer) writes 2^-light, kind 2 (its HDR buffer) the light with alpha 0.
int DxbcDeferredLightRegisters(int shadow)
{
    static const int kRegisters[7] = {17, 17, 23, 27, 23, 27, 19};
    return kRegisters[shadow];
}
std::string DxbcDeferredLightPixelProgram(int light, int shadow, int kind)
{
    const auto l = [](const char* value)
    {
        const std::string v = value;
        return "l(" + v + ", " + v + ", " + v + ", " + v + ")";
    };
    // A spot light's cookie follows the G-buffer's textures.
    const std::string slot = std::to_string(kind == 0 ? 4 : 3);
    const std::string cookie = "t" + slot;
    const std::string cookieSampler = "s" + slot;
    std::string text = "ps_5_0\ninput SV_Position 0 v0 xyzw\noutput SV_Target 0 o0 xyzw\n";
    text += "dcl_constantbuffer cb0[" + std::to_string(DxbcDeferredLightRegisters(shadow)) + "]\n";
    text += "dcl_sampler s0\n";
    if (shadow == 2 || shadow == 3)
        text += "dcl_sampler s1, mode_comparison\n";
    else if (shadow != 0)
        text += "dcl_sampler s1\n";
    text += "dcl_sampler s2\n";
    if (kind == 0)
        text += "dcl_sampler s3\n";
    if (light == 1)
        text += "dcl_sampler " + cookieSampler + "\n";
    text += "dcl_resource_texture2d t0\n";
    if (shadow == 6)
        text += "dcl_resource_texturecube t1\n";
    else if (shadow != 0)
        text += "dcl_resource_texture2d t1\n";
    text += "dcl_resource_texture2d t2\n";
    if (kind == 0)
        text += "dcl_resource_texture2d t3\n";
    if (light == 1)
        text += "dcl_resource_texture2d " + cookie + "\n";
    text += "dcl_input_ps_siv linear_noperspective v0.xy, position\ndcl_output o0.xyzw\ndcl_temps 9\n";
    text += DxbcDeferredWorldSnippet(16);
    // The normal in r5.
    text += "sample r5.xyzw, r0.xyxx, t2.xyzw, s2\nmad r5.xyz, r5.xyzx, " + l("2.0") + ", " + l("-1.0") +
            "\ndp3 r5.w, r5.xyzx, r5.xyzx\nrsq r5.w, r5.wwww\nmul r5.xyz, r5.xyzx, r5.wwww\n";
    // The direction to the light in r6.xyz, the falloff in r6.w.
    if (light == 0)
        text += "mul r6.xyz, cb0[14].xyzx, " + l("-1.0") + "\nmov r6.w, " + l("1.0") + "\n";
    else
    {
        text += "mad r6.xyz, cb0[13].xyzx, " + l("-1.0") + ", r3.xyzx\ndp3 r7.x, r6.xyzx, r6.xyzx\n" +
                "mul r7.x, r7.x, cb0[13].w\nmad r7.y, r7.x, " + l("25.0") + ", " + l("1.0") + "\ndiv r7.y, " +
                l("1.0") + ", r7.y\nlt r7.z, r7.x, " + l("1.0") + "\nmovc r6.w, r7.z, r7.y, " + l("0.0") + "\n";
        if (light == 1)
            text += "mul r7.xyzw, cb0[10].xyzw, r3.yyyy\nmad r7.xyzw, cb0[9].xyzw, r3.xxxx, r7.xyzw\n"
                    "mad r7.xyzw, cb0[11].xyzw, r3.zzzz, r7.xyzw\nadd r7.xyzw, r7.xyzw, cb0[12].xyzw\n"
                    "div r7.xy, r7.xyxx, r7.wwww\nsample r7.xyzw, r7.xyxx, " +
                    cookie + ".xyzw, " + cookieSampler + "\ndp3 r7.x, r6.xyzx, cb0[14].xyzx\nlt r7.x, " + l("0.0") +
                    ", r7.x\nmovc r7.z, r7.x, r7.w, " + l("0.0") + "\nmul r6.w, r6.w, r7.z\n";
        text += "mul r6.xyz, r6.xyzx, " + l("-1.0") + "\n";
    }
    // The clamped cosine times the falloff in r6.x, times the shadow.
    text += "dp3 r7.x, r6.xyzx, r6.xyzx\nrsq r7.x, r7.xxxx\nmul r6.xyz, r6.xyzx, r7.xxxx\n"
            "dp3 r6.x, r5.xyzx, r6.xyzx\nmax r6.x, r6.x, " +
            l("0.0") + "\nmul r6.x, r6.x, r6.w\n";
    if (shadow == 1)
        text += "sample r8.xyzw, r0.xyxx, t1.xyzw, s1\nmul r6.x, r6.x, r8.x\n";
    else if (shadow == 6)
        text += DxbcCubeShadowSnippet(17, "r7", "r8", "r3") + "mul r6.x, r6.x, r8.x\n";
    else if (shadow != 0)
        text += DxbcMapShadowSnippet(17, shadow == 3 || shadow == 5, "r7", "r8", "r2", shadow < 4, "r3") +
                "mul r6.x, r6.x, r8.x\n";
    text += "mul r4.xyz, cb0[15].xyzx, r6.xxxx\n";
    if (kind == 0)
        text += "sample r1.xyzw, r0.xyxx, t3.xyzw, s3\nmul r4.xyz, r4.xyzx, r1.xyzx\n";
    if (kind == 2)
        text += "mov o0.xyz, r4.xyzx\nmov o0.w, " + l("0.0") + "\nret\n";
    else
        text += "mul r4.xyz, r4.xyzx, " + l("-1.0") + "\nexp o0.xyz, r4.xyzx\nmov o0.w, " + l("1.0") + "\nret\n";
    return text;
}

// The deferred shading path's last pass: the lighting buffer (_LightBuffer,
// t0 and s0) at the first texture coordinate decoded from 2^-light, kept
// above 1/1024, opaque.
const char* const kDxbcDeferredFinalPixelProgram = R"(ps_5_0
input SV_Position 0 v0 xyzw
input TEXCOORD 0 v1 xy
output SV_Target 0 o0 xyzw
dcl_sampler s0
dcl_resource_texture2d t0
dcl_input_ps linear v1.xy
dcl_output o0.xyzw
dcl_temps 1
sample r0.xyzw, v1.xyxx, t0.xyzw, s0
max r0.xyz, r0.xyzx, l(0.0009765625, 0.0009765625, 0.0009765625, 0.0009765625)
log r0.xyz, r0.xyzx
mul o0.xyz, r0.xyzx, l(-1.0, -1.0, -1.0, -1.0)
mov o0.w, l(1.0, 1.0, 1.0, 1.0)
ret
)";

// The deferred reflections' probe pass: at the pixel of DxbcDeferredWorldSnippet
// (_ProjectionParams at cb0[9]), the view ray from _WorldSpaceCameraPos
// (cb0[10]) to the world position reflected about the normal of
// _CameraGBufferTexture2 (t2, s2), the probe's cube quelt_SpecCube0 (t1, s1)
// along it (box-projected from quelt_SpecCube0_ProbePosition, cb0[14], when
// its w is set; decoded by quelt_SpecCube0_HDR, cb0[15]) times the specular
// colour of _CameraGBufferTexture1 (t3, s3);
// alpha the blend weight 1 - |distance outside the box from
// quelt_SpecCube0_BoxMin (cb0[11]) to quelt_SpecCube0_BoxMax (cb0[12])| over
// w of quelt_SpecCube1_ProbePosition (cb0[13]), clamped to 0..1.
std::string DxbcDeferredReflectionPixelProgram()
{
    return "ps_5_0\ninput SV_Position 0 v0 xyzw\noutput SV_Target 0 o0 xyzw\ndcl_constantbuffer cb0[16]\n"
           "dcl_sampler s0\ndcl_sampler s1\ndcl_sampler s2\ndcl_sampler s3\ndcl_resource_texture2d t0\n"
           "dcl_resource_texturecube t1\ndcl_resource_texture2d t2\ndcl_resource_texture2d t3\n"
           "dcl_input_ps_siv linear_noperspective v0.xy, position\ndcl_output o0.xyzw\ndcl_temps 7\n" +
           DxbcDeferredWorldSnippet(9) +
           "sample r5.xyzw, r0.xyxx, t2.xyzw, s2\n"
           "mad r5.xyz, r5.xyzx, l(2.0, 2.0, 2.0, 2.0), l(-1.0, -1.0, -1.0, -1.0)\n"
           "dp3 r5.w, r5.xyzx, r5.xyzx\nrsq r5.w, r5.wwww\nmul r5.xyz, r5.xyzx, r5.wwww\n"
           "mad r6.xyz, cb0[10].xyzx, l(-1.0, -1.0, -1.0, -1.0), r3.xyzx\n"
           "dp3 r6.w, r6.xyzx, r6.xyzx\nrsq r6.w, r6.wwww\nmul r6.xyz, r6.xyzx, r6.wwww\n"
           "dp3 r6.w, r5.xyzx, r6.xyzx\nadd r6.w, r6.w, r6.w\n"
           "mul r5.xyz, r5.xyzx, r6.wwww\nmad r6.xyz, r5.xyzx, l(-1.0, -1.0, -1.0, -1.0), r6.xyzx\n"
           // Box projection when w of quelt_SpecCube0_ProbePosition is set:
           // the ray from where it leaves the box, seen from the probe.
           "add r4.xyz, cb0[12].xyzx, -r3.xyzx\ndiv r4.xyz, r4.xyzx, r6.xyzx\n"
           "add r2.xyz, cb0[11].xyzx, -r3.xyzx\ndiv r2.xyz, r2.xyzx, r6.xyzx\n"
           "lt r1.xyz, l(0.0, 0.0, 0.0, 0.0), r6.xyzx\nmovc r4.xyz, r1.xyzx, r4.xyzx, r2.xyzx\n"
           "min r4.x, r4.x, r4.y\nmin r4.x, r4.x, r4.z\nmad r4.xyz, r6.xyzx, r4.xxxx, r3.xyzx\n"
           "add r4.xyz, r4.xyzx, -cb0[14].xyzx\nlt r1.x, l(0.0, 0.0, 0.0, 0.0), cb0[14].w\n"
           "movc r6.xyz, r1.xxxx, r4.xyzx, r6.xyzx\n"
           "sample r4.xyzw, r6.xyzx, t1.xyzw, s1\n"
           // Decoded by quelt_SpecCube0_HDR: x times (w (alpha - 1) + 1)^y.
           "add r1.w, r4.w, l(-1.0, -1.0, -1.0, -1.0)\nmad r1.w, cb0[15].w, r1.w, l(1.0, 1.0, 1.0, 1.0)\n"
           "max r1.w, r1.w, l(0.0, 0.0, 0.0, 0.0)\nlog r1.w, r1.w\nmul r1.w, r1.w, cb0[15].y\nexp r1.w, r1.w\n"
           "mul r1.w, r1.w, cb0[15].x\nmul r4.xyz, r4.xyzx, r1.wwww\n"
           "sample r1.xyzw, r0.xyxx, t3.xyzw, s3\n"
           "mul o0.xyz, r4.xyzx, r1.xyzx\n"
           "mad r2.xyz, r3.xyzx, l(-1.0, -1.0, -1.0, -1.0), cb0[11].xyzx\n"
           "mad r1.xyz, cb0[12].xyzx, l(-1.0, -1.0, -1.0, -1.0), r3.xyzx\n"
           "max r2.xyz, r2.xyzx, r1.xyzx\nmax r2.xyz, r2.xyzx, l(0.0, 0.0, 0.0, 0.0)\n"
           "dp3 r2.x, r2.xyzx, r2.xyzx\nsqrt r2.x, r2.x\ndiv r2.x, r2.x, cb0[13].w\n"
           "mad r2.x, r2.x, l(-1.0, -1.0, -1.0, -1.0), l(1.0, 1.0, 1.0, 1.0)\n"
           "max r2.x, r2.x, l(0.0, 0.0, 0.0, 0.0)\nmin o0.w, r2.x, l(1.0, 1.0, 1.0, 1.0)\nret\n";
}

// Their composite pass: _CameraReflectionsTexture (t0, s0) at the pixel
// over xy of _ScreenParams (cb0[0]), the rows by x of _ProjectionParams
// (cb0[1]) as the probe pass counts them, written as 2^-reflection for the
// multiplying blend, opaque.
const char* const kDxbcDeferredReflectionCompositePixelProgram = R"(ps_5_0
input SV_Position 0 v0 xyzw
output SV_Target 0 o0 xyzw
dcl_constantbuffer cb0[2]
dcl_sampler s0
dcl_resource_texture2d t0
dcl_input_ps_siv linear_noperspective v0.xy, position
dcl_output o0.xyzw
dcl_temps 1
div r0.xy, v0.xyxx, cb0[0].xyxx
mad r0.y, r0.y, l(-1.0, -1.0, -1.0, -1.0), l(0.5, 0.5, 0.5, 0.5)
mad r0.y, cb0[1].x, r0.y, l(0.5, 0.5, 0.5, 0.5)
sample r0.xyzw, r0.xyxx, t0.xyzw, s0
mul r0.xyz, r0.xyzx, l(-1.0, -1.0, -1.0, -1.0)
exp o0.xyz, r0.xyzx
mov o0.w, l(1.0, 1.0, 1.0, 1.0)
ret
)";

// The lit passes' indirect light, as QUELT_GLSL_LIT_INDIRECT computes it:
// the harmonics quelt_SHAr, quelt_SHAg, quelt_SHAb, quelt_SHBr, quelt_SHBg,
// quelt_SHBb and quelt_SHC (cb0[base..base+6]) at the unit normal in
// normal.xyz, clamped at 0, plus, with a realtime lightmap,
// quelt_DynamicLightmap (t<slot>, s<slot>) at uv decoded by
// quelt_DynamicLightmap_HDR (cb0[base+7]): x times alpha to the power y,
// times the colour. Temporaries a, b and c; the light ends in out.xyz.
std::string DxbcIndirectSnippet(int base, const std::string& normal, bool realtime, int slot, const std::string& uv,
                                const std::string& a, const std::string& b, const std::string& c,
                                const std::string& out)
{
    auto cb = [base](int index) { return "cb0[" + std::to_string(base + index) + "]"; };
    std::string text = "mov " + a + ".xyz, " + normal + ".xyzx\nmov " + a + ".w, l(1.0, 1.0, 1.0, 1.0)\n";
    text += "dp4 " + out + ".x, " + cb(0) + ".xyzw, " + a + ".xyzw\ndp4 " + out + ".y, " + cb(1) + ".xyzw, " + a +
            ".xyzw\ndp4 " + out + ".z, " + cb(2) + ".xyzw, " + a + ".xyzw\n";
    text += "mul " + b + ".xyzw, " + a + ".xyzz, " + a + ".yzzx\n";
    text += "dp4 " + c + ".x, " + cb(3) + ".xyzw, " + b + ".xyzw\ndp4 " + c + ".y, " + cb(4) + ".xyzw, " + b +
            ".xyzw\ndp4 " + c + ".z, " + cb(5) + ".xyzw, " + b + ".xyzw\n";
    text += "add " + out + ".xyz, " + out + ".xyzx, " + c + ".xyzx\n";
    text += "mul " + b + ".x, " + a + ".x, " + a + ".x\nmul " + b + ".y, " + a + ".y, " + a + ".y\nadd " + b + ".x, " +
            b + ".x, -" + b + ".y\n";
    text += "mad " + out + ".xyz, " + cb(6) + ".xyzx, " + b + ".xxxx, " + out + ".xyzx\n";
    text += "max " + out + ".xyz, " + out + ".xyzx, l(0.0, 0.0, 0.0, 0.0)\n";
    if (realtime)
    {
        const std::string t = std::to_string(slot);
        text += "sample " + c + ".xyzw, " + uv + ", t" + t + ".xyzw, s" + t + "\n";
        text += "log " + c + ".w, " + c + ".w\nmul " + c + ".w, " + c + ".w, " + cb(7) + ".y\nexp " + c + ".w, " + c +
                ".w\nmul " + c + ".w, " + c + ".w, " + cb(7) + ".x\n";
        text += "mad " + out + ".xyz, " + c + ".xyzx, " + c + ".wwww, " + out + ".xyzx\n";
    }
    return text;
}

namespace
{
// The first line of the text that starts with the prefix, or npos.
size_t LineStarting(const std::string& text, const std::string& prefix)
{
    if (text.compare(0, prefix.size(), prefix) == 0)
        return 0;
    const size_t at = text.find("\n" + prefix);
    return at == std::string::npos ? at : at + 1;
}

// The line that starts with the prefix replaced by the given one.
void ReplaceLine(std::string& text, const std::string& prefix, const std::string& line)
{
    const size_t at = LineStarting(text, prefix);
    if (at == std::string::npos)
        return;
    text.replace(at, text.find('\n', at) + 1 - at, line + "\n");
}

int DeclaredCount(const std::string& text, const std::string& prefix)
{
    const size_t at = LineStarting(text, prefix);
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + prefix.size());
}
} // namespace

std::string DxbcLitRealtimeVertexProgram()
{
    std::string text = kDxbcLitVertexProgram;
    text.insert(LineStarting(text, "output SV_Position"), "input TEXCOORD 2 v3 xy\n");
    text.insert(LineStarting(text, "dcl_constantbuffer"), "output TEXCOORD 3 o4 xy\n");
    ReplaceLine(text, "dcl_constantbuffer", "dcl_constantbuffer cb0[9]");
    text.insert(LineStarting(text, "dcl_output_siv"), "dcl_input v3.xy\n");
    text.insert(LineStarting(text, "dcl_temps"), "dcl_output o4.xy\n");
    text.insert(LineStarting(text, "ret"), "mad o4.xy, v3.xyxx, cb0[8].xyxx, cb0[8].zwzz\n");
    return text;
}

namespace
{
// The program with the indirect light (at the normal from TEXCOORD 2, into
// r8.xyz) worked out where `at` stands, which becomes `use`.
std::string WithIndirectAt(const std::string& program, bool realtime, const std::string& at, const std::string& use)
{
    std::string text = program;
    const int base = DeclaredCount(text, "dcl_constantbuffer cb0[");
    ReplaceLine(text, "dcl_constantbuffer", "dcl_constantbuffer cb0[" + std::to_string(base + 8) + "]");
    ReplaceLine(text, "dcl_temps", "dcl_temps " + std::to_string(std::max(DeclaredCount(text, "dcl_temps "), 12)));
    if (realtime)
    {
        text.insert(LineStarting(text, "output SV_Target"), "input TEXCOORD 3 v4 xy\n");
        text.insert(LineStarting(text, "dcl_resource"), "dcl_sampler s2\n");
        text.insert(LineStarting(text, "dcl_input"), "dcl_resource_texture2d t2\n");
        text.insert(LineStarting(text, "dcl_output"), "dcl_input_ps linear v4.xy\n");
    }
    if (text.find("dcl_input_ps linear v3.xyz\n") == std::string::npos)
        text.insert(LineStarting(text, "dcl_output"), "dcl_input_ps linear v3.xyz\n");
    const size_t where = text.find(at);
    if (where == std::string::npos)
        return {};
    text.replace(where, at.size(),
                 "dp3 r8.x, v3.xyzx, v3.xyzx\nrsq r8.x, r8.xxxx\nmul r8.xyz, v3.xyzx, r8.xxxx\n" +
                     DxbcIndirectSnippet(base, "r8", realtime, 2, "v4.xyxx", "r9", "r10", "r11", "r8") + use);
    return text;
}
} // namespace

std::string DxbcLitWithIndirect(const std::string& program, bool realtime)
{
    // The light (r1.xyz, the direct light and the ambient colour) takes the
    // indirect light too.
    const std::string lit = "mad r1.xyz, cb0[2].xyzx, r1.xxxx, cb0[3].xyzx\n";
    return WithIndirectAt(program, realtime, lit, lit + "add r1.xyz, r1.xyzx, r8.xyzx\n");
}

std::string DxbcLitGBufferWithIndirect(bool realtime)
{
    // The lighting buffer's ambient: half quelt_Ambient plus the indirect
    // light.
    return WithIndirectAt(kDxbcLitGBufferPixelProgram, realtime,
                          "mul r0.xyz, r0.xyzx, cb0[1].xyzx\nmul r0.xyz, r0.xyzx, l(-0.5, -0.5, -0.5, -0.5)\n",
                          "mad r8.xyz, cb0[1].xyzx, l(0.5, 0.5, 0.5, 0.5), r8.xyzx\nmul r0.xyz, r0.xyzx, r8.xyzx\n"
                          "mul r0.xyz, r0.xyzx, l(-1.0, -1.0, -1.0, -1.0)\n");
}

std::string DxbcLitPrePassFinalWithIndirect(bool hdr, bool realtime)
{
    // The light buffer's light (r1.xyz) takes the indirect light beside it.
    const std::string ambient = "mad r1.xyz, cb0[1].xyzx, l(0.5, 0.5, 0.5, 0.5), r1.xyzx\n";
    return WithIndirectAt(DxbcLitPrePassFinalPixelProgram(hdr), realtime, ambient,
                          "add r1.xyz, r1.xyzx, r8.xyzx\n" + ambient);
}
