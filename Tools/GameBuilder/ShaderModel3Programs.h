#pragma once
// Shader model 3 program texts for the builder's assembler: the Direct3D 9
// forms of the team's blit, colour and lit programs. Each stage has its own
// register file; matrices take one register a row (the device stores rows),
// so "m4x4 o0, r0, c0" is the matrix in c0..c3 times r0. Positions come in
// as three floats and get w = 1 here.

// glstate_matrix_mvp (c0..c3) times the position; TEXCOORD 0 passed on.
inline const char* const kShaderModel3MvpTexcoordVertexProgram = R"(vs_3_0
dcl_position v0
dcl_texcoord0 v1
dcl_position o0
dcl_texcoord0 o1.xy
def c4, 1, 0, 0, 0
mov r0.xyz, v0
mov r0.w, c4.x
m4x4 o0, r0, c0
mov o1.xy, v1
)";

// _MainTex (s0) at TEXCOORD 0.
inline const char* const kShaderModel3BlitPixelProgram = R"(ps_3_0
dcl_texcoord0 v0.xy
dcl_2d s0
texld r0, v0, s0
mov oC0, r0
)";

// _MainTex (s0) at TEXCOORD 0, its colour turned over: 1 - rgb, alpha kept.
inline const char* const kShaderModel3InvertPixelProgram = R"(ps_3_0
dcl_texcoord0 v0.xy
dcl_2d s0
def c0, 1, 0, 0, 0
texld r0, v0, s0
add r0.xyz, -r0, c0.x
mov oC0, r0
)";

// glstate_matrix_mvp (c0..c3) times the position; COLOR 0 passed on.
inline const char* const kShaderModel3VertexColorVertexProgram = R"(vs_3_0
dcl_position v0
dcl_color0 v1
dcl_position o0
dcl_color0 o1
def c4, 1, 0, 0, 0
mov r0.xyz, v0
mov r0.w, c4.x
m4x4 o0, r0, c0
mov o1, v1
)";

inline const char* const kShaderModel3VertexColorPixelProgram = R"(ps_3_0
dcl_color0 v0
mov oC0, v0
)";

// glstate_matrix_mvp (c0..c3) times the position alone.
inline const char* const kShaderModel3MvpVertexProgram = R"(vs_3_0
dcl_position v0
dcl_position o0
def c4, 1, 0, 0, 0
mov r0.xyz, v0
mov r0.w, c4.x
m4x4 o0, r0, c0
)";

inline const char* const kShaderModel3MagentaPixelProgram = R"(ps_3_0
def c0, 1, 0, 1, 1
mov oC0, c0
)";

// _Color (c0) written.
inline const char* const kShaderModel3ColorPixelProgram = R"(ps_3_0
mov oC0, c0
)";

// The lit shader's vertex program: POSITION, NORMAL and TEXCOORD 0 in; the
// clip position through glstate_matrix_mvp (c0..c3); the texture coordinate,
// the world position and the world normal through _Object2World (c4..c7)
// out as TEXCOORD 0, 1 and 2.
inline const char* const kShaderModel3LitVertexProgram = R"(vs_3_0
dcl_position v0
dcl_normal v1
dcl_texcoord0 v2
dcl_position o0
dcl_texcoord0 o1.xy
dcl_texcoord1 o2.xyz
dcl_texcoord2 o3.xyz
def c8, 1, 0, 0, 0
mov r0.xyz, v0
mov r0.w, c8.x
m4x4 o0, r0, c0
mov o1.xy, v2
m4x3 o2.xyz, r0, c4
m3x3 o3.xyz, v1, c4
)";

// The lit shader's base pass: _MainTex (s0) tinted by _Color (c0), lit by
// _LightColor0 (c2) times the clamped cosine between the normalized normal
// and the normalized _WorldSpaceLightPos0 (c1) plus
// glstate_lightmodel_ambient (c3).
inline const char* const kShaderModel3LitBasePixelProgram = R"(ps_3_0
dcl_texcoord0 v0.xy
dcl_texcoord2 v1.xyz
dcl_2d s0
def c4, 0, 0, 0, 0
texld r0, v0, s0
mul r0, r0, c0
nrm r1.xyz, v1
nrm r2.xyz, c1
dp3 r1.x, r1, r2
max r1.x, r1.x, c4.x
mad r1.xyz, c2, r1.x, c3
mul r0.xyz, r0, r1
mov oC0, r0
)";

// The lit shader's add pass for one point or directional light: _MainTex
// (s0) tinted by _Color (c0) and _LightColor0 (c2) times the clamped cosine
// between the normalized normal and the direction to _WorldSpaceLightPos0
// (c1; w 0 a direction, 1 a position), for a point light attenuated by
// 1 / (1 + 25 q) inside its range, q the squared length of the world position
// through _LightMatrix0 (c3..c6), 0 outside; alpha 0.
inline const char* const kShaderModel3LitAddPixelProgram = R"(ps_3_0
dcl_texcoord0 v0.xy
dcl_texcoord1 v1.xyz
dcl_texcoord2 v2.xyz
dcl_2d s0
def c7, 1, 25, 0, 0
texld r0, v0, s0
mul r0, r0, c0
nrm r1.xyz, v2
mad r2.xyz, v1, -c1.w, c1
mov r4.xyz, v1
mov r4.w, c7.x
m4x3 r3.xyz, r4, c3
dp3 r3.x, r3, r3
mad r3.y, r3.x, c7.y, c7.x
rcp r3.y, r3.y
add r3.z, r3.x, -c7.x
cmp r3.y, r3.z, c7.z, r3.y
cmp r3.y, -|c1.w|, c7.x, r3.y
nrm r2.xyz, r2
dp3 r1.x, r1, r2
max r1.x, r1.x, c7.z
mul r1.x, r1.x, r3.y
mul r0.xyz, r0, c2
mul r0.xyz, r0, r1.x
mov r0.w, c7.z
mov oC0, r0
)";

// The textured, vertex-coloured shaders' vertex program (the GUI texture,
// font, flare and sprite shaders): the position through glstate_matrix_mvp
// (c0..c3), COLOR 0 passed on, for the sprites tinted by _Color (c4), and
// TEXCOORD 0 passed on.
inline const char* const kShaderModel3ColorTexcoordVertexProgram = R"(vs_3_0
dcl_position v0
dcl_color0 v1
dcl_texcoord0 v2
dcl_position o0
dcl_color0 o1
dcl_texcoord0 o2.xy
def c8, 1, 0, 0, 0
mov r0.xyz, v0
mov r0.w, c8.x
m4x4 o0, r0, c0
mov o1, v1
mov o2.xy, v2
)";

inline const char* const kShaderModel3TintedColorTexcoordVertexProgram = R"(vs_3_0
dcl_position v0
dcl_color0 v1
dcl_texcoord0 v2
dcl_position o0
dcl_color0 o1
dcl_texcoord0 o2.xy
def c8, 1, 0, 0, 0
mov r0.xyz, v0
mov r0.w, c8.x
m4x4 o0, r0, c0
mul o1, v1, c4
mov o2.xy, v2
)";

// Their pixel programs: the texture (s0) at TEXCOORD 0 times COLOR 0; for
// text, the colour with its alpha times the texture's.
inline const char* const kShaderModel3ColorTexturePixelProgram = R"(ps_3_0
dcl_color0 v0
dcl_texcoord0 v1.xy
dcl_2d s0
texld r0, v1, s0
mul r0, r0, v0
mov oC0, r0
)";

inline const char* const kShaderModel3TextPixelProgram = R"(ps_3_0
dcl_color0 v0
dcl_texcoord0 v1.xy
dcl_2d s0
texld r0, v1, s0
mov r1, v0
mul r1.w, v0.w, r0.w
mov oC0, r1
)";

// The lit shader's shadow caster pass for directional and spot lights:
// POSITION and NORMAL in; the world position through _Object2World (c4..c7)
// moved by quelt_LightShadowBias (c13): when its y is set, against the
// normalized world normal by z times the sine of the angle to
// _WorldSpaceLightPos0 (c12), else when its x is set, away from the light by
// x; then back through _World2Object (c8..c11) and glstate_matrix_mvp
// (c0..c3), the clip depth raised by x and kept off the near plane when y is
// set. The sine is 1 / rsq(1 - cos^2), which is 0 where the cosine is 1.
inline const char* const kShaderModel3LitCasterVertexProgram = R"(vs_3_0
dcl_position v0
dcl_normal v1
dcl_position o0
def c14, 1, 0, 0, 0
mov r6.xyz, v0
mov r6.w, c14.x
m4x4 r0, r6, c4
m3x3 r1.xyz, v1, c4
nrm r7.xyz, r1
nrm r2.xyz, c12
dp3 r2.x, r7, r2
mad r2.y, r2.x, -r2.x, c14.x
max r2.y, r2.y, c14.y
rsq r2.z, r2.y
rcp r2.z, r2.z
mul r2.z, r2.z, c13.z
mad r3.xyz, r7, -r2.z, r0
add r4.xyz, r0, -c12
nrm r5.xyz, r4
mad r4.xyz, r5, c13.x, r0
cmp r4.xyz, -|c13.x|, r0, r4
cmp r0.xyz, -|c13.y|, r4, r3
m4x4 r1, r0, c8
m4x4 r2, r1, c0
add r3.x, r2.z, c13.x
max r3.x, r3.x, c14.y
cmp r2.z, -|c13.y|, r2.z, r3.x
mov o0, r2
)";

// Zero in every channel (the caster's colour).
inline const char* const kShaderModel3ZeroPixelProgram = R"(ps_3_0
def c0, 0, 0, 0, 0
mov oC0, c0
)";

// The lit shader's meta pass (the albedo for light baking): the position in
// the lightmap's space, POSITION (v0) xy, or TEXCOORD 1 (v2) through
// quelt_LightmapST (c4) when x of quelt_MetaVertexControl (c6) is above 0,
// or TEXCOORD 2 (v3) through quelt_DynamicLightmapST (c5) when its y is, at
// z 0 through glstate_matrix_mvp (c0..c3); TEXCOORD 0 (v1) passed on. The
// choices are interpolations by 0 or 1.
inline const char* const kShaderModel3LitMetaVertexProgram = R"(vs_3_0
dcl_position v0
dcl_texcoord0 v1
dcl_texcoord1 v2
dcl_texcoord2 v3
dcl_position o0
dcl_texcoord0 o1.xy
def c7, 0, 1, 0, 0
mad r0.xy, v2, c4, c4.zwzw
slt r1.x, c7.x, c6.x
lrp r2.xy, r1.x, r0, v0
mad r0.xy, v3, c5, c5.zwzw
slt r1.y, c7.x, c6.y
lrp r2.xy, r1.y, r0, r2
mov r2.z, c7.x
mov r2.w, c7.y
m4x4 o0, r2, c0
mov o1.xy, v1
)";

// Its pixel program: when x of quelt_MetaFragmentControl (c1) is above 0,
// _MainTex (s0) times _Color (c0), at least 0, raised to the power of
// quelt_OneOverOutputBoost (x of c2) clamped to 0..1 and kept at most
// quelt_MaxOutputValue (x of c3); else black; alpha 1.
inline const char* const kShaderModel3LitMetaPixelProgram = R"(ps_3_0
dcl_texcoord0 v0.xy
dcl_2d s0
def c4, 0, 1, 0, 0
texld r0, v0, s0
mul r0.xyz, r0, c0
max r0.xyz, r0, c4.x
max r1.x, c2.x, c4.x
min r1.x, r1.x, c4.y
pow r2.x, r0.x, r1.x
pow r2.y, r0.y, r1.x
pow r2.z, r0.z, r1.x
min r2.xyz, r2, c3.x
slt r1.y, c4.x, c1.x
mul r2.xyz, r2, r1.y
mov r2.w, c4.y
mov oC0, r2
)";
