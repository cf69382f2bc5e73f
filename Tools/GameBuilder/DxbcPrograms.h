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
