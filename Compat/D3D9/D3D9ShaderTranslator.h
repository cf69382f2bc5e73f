#pragma once
// The Direct3D 9 stand-in's program translation: a vs_3_0 or ps_3_0 token
// stream becomes a shader model 5 DXBC container that the Direct3D 11 layer
// draws with. Pure functions: any thread.
//
// What the translated programs read:
// - One constant buffer at slot 0 laid out as the register files, 288
//   vectors of 16 bytes: c0..c255 at vectors 0..255 (four floats), i0..i15
//   at 256..271 (four 32-bit integers; rep counts x), b0..b15 at 272..287
//   (x not zero for true).
//   The buffer is declared only as long as the program reads (288 vectors
//   when it reads a boolean); binding all 288 always fits. A def/defi/defb
//   of the program takes the place of its register.
// - Sampler s# as texture t# and sampler s# of the same number (2D or cube).
//   A 2D sampler named in `comparingSamplers` (bit n for s#n) is declared a
//   comparison sampler: its texld and texldl compare the address's z (after
//   texldp's division by w) with the depth of the texture there, as
//   Direct3D 9 does for a depth-format texture (the result in every
//   channel; sample_c in a pixel program, sample_c_lz for texldl).
// - Vertex inputs v# keep their number, named by their dcl usage and index
//   (POSITION, NORMAL, TEXCOORD, COLOR, TANGENT, BINORMAL, BLENDWEIGHT,
//   BLENDINDICES). Values between the stages are placed by usage, whatever
//   their Direct3D 9 registers: position at 0 (SV_Position), TEXCOORD0..7 at
//   1..8, COLOR0..1 at 9..10, FOG at 11, PSIZE at 12, NORMAL0..1 at 13..14,
//   TANGENT at 15, BINORMAL at 16; pixel colours oC0..3 are SV_Target0..3.
//
// The instructions translated: nop, mov, add, sub, mad, mul, rcp, rsq, dp3,
// dp4, min, max, slt, sge, exp, log, lrp, frc, m4x4, m4x3, m3x4, m3x3, m3x2,
// pow, abs, nrm, cmp, if (b#), ifc, else, endif, rep (i#), endrep, break,
// breakc, texld (plain and
// projected; texldl in vertex programs too), texkill, dcl, def, defi, defb
// and comments; negated and absolute sources, saturated results, centroid
// inputs, a pixel program's vPos (SV_Position less half a pixel: Direct3D
// 9's whole-numbered pixel centres). Scalar operations read the last
// component their swizzle selects.
// Anything else (another instruction, relative addressing, predication,
// packed or undeclared registers, vFace, oDepth), a truncated stream,
// a register past its file (c past 255, also for a matrix's rows) or a
// version other than 3.0 is refused with a message saying what.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kD3D9ConstantBufferSlot = 0;
constexpr uint32_t kD3D9FloatConstantBase = 0;
constexpr uint32_t kD3D9IntegerConstantBase = 256;
constexpr uint32_t kD3D9BoolConstantBase = 272;
constexpr uint32_t kD3D9ConstantBufferVectors = 288;

// The tokens are DWORDs: 32-bit unsigned words, spelled here without the
// Windows types so that this header goes beside either stand-in's (the
// Win32 one or vkd3d's, which the Direct3D 11 layer brings).
// True with the container in `dxbc`; false with what is wrong in `error`
// (and `dxbc` empty). `twoDSamplers`, when given, receives the 2D samplers
// the program declares (bit n for s#n; 0 on failure): the ones that
// `comparingSamplers` can change.
bool D3D9TranslateShaderModel3(const uint32_t* tokens, size_t tokenCount, std::vector<uint8_t>& dxbc,
                               std::string& error, uint32_t comparingSamplers = 0, uint32_t* twoDSamplers = nullptr);

// The shader model 5 program text the translation assembles (the builder's
// assembler form), for tests and diagnostics; false with `error` as above.
bool D3D9TranslateShaderModel3ToText(const uint32_t* tokens, size_t tokenCount, std::string& text, std::string& error,
                                     uint32_t comparingSamplers = 0, uint32_t* twoDSamplers = nullptr);
