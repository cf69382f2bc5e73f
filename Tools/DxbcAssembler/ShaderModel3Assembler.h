#pragma once
// The builder's assembler of Direct3D 9 shader model 3 programs: the usual
// text form, one instruction a line ("//" comments), written as the token
// stream the Direct3D 9 device takes (version token first, end token last).
// Pure functions: any thread.
//
//   vs_3_0
//   dcl_position v0
//   dcl_texcoord0 v1
//   dcl_position o0
//   dcl_texcoord0 o1.xy
//   def c10, 1.0, 0.5, 0, 1
//   m4x4 o0, v0, c0
//   mov o1.xy, v1
//
// Registers r#, v#, c#, i#, b#, s#, o# and oC#; a source may be negated
// ("-r0.x"), absolute ("|r0.x|") or both; "_sat" after an operation saturates
// its result, "_centroid" after a dcl of a pixel input samples at the
// centroid; "dcl vPos.xy" declares a pixel program's position (vPos, in
// pixels; vFace its face); dcl_2d and dcl_cube declare samplers; texldp and texldb are
// texld's projected and biased forms; ifc_gt, ifc_eq, ifc_ge, ifc_lt, ifc_ne
// and ifc_le compare, as do break_gt ... break_le inside rep ... endrep.

#include <cstdint>
#include <string>
#include <vector>

// False with "<name>(<line>): <what>" in `error` for a line it cannot
// assemble.
bool AssembleShaderModel3(const std::string& name, const std::string& source, std::vector<uint32_t>* tokens,
                          std::string* error);
