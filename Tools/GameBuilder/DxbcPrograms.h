#pragma once
// Program texts for the DXBC assembler that tests and the Direct3D devices
// share: the vertex-colour pair (a position and a colour passed through).

// Inputs POSITION (v0) and COLOR (v1), four floats each.
inline const char* const kDxbcVertexColorVertexProgram = R"(vs_5_0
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

inline const char* const kDxbcVertexColorPixelProgram = R"(ps_5_0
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
inline const char* const kDxbcBlitVertexProgram = R"(vs_5_0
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

inline const char* const kDxbcBlitPixelProgram = R"(ps_5_0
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
inline const char* const kDxbcBlitArrayPixelProgram = R"(ps_5_0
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

// A shadow-map lookup: _ShadowMap (t0, a depth texture) compared through the
// comparison sampler s0 with the first texture coordinate as the reference,
// the result (1 passed, 0 failed) in every channel.
inline const char* const kDxbcShadowComparePixelProgram = R"(ps_5_0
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
