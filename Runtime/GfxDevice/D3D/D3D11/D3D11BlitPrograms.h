#pragma once
// The internal blit's two programs, held in the executable as the builder's
// DXBC assembler writes them (ISGN, OSGN, SHEX with the checksum): the
// vertex program takes POSITION (x, y, z) and TEXCOORD 0 (u, v) and gives
// the position with w = 1 and the coordinate; the pixel program samples its
// texture (t0) through its sampler (s0) at the coordinate into SV_Target 0.
// A test checks them against the assembler.

#include <cstddef>
#include <cstdint>

extern const uint8_t kD3D11BlitVertexProgram[];
extern const size_t kD3D11BlitVertexProgramSize;
extern const uint8_t kD3D11BlitPixelProgram[];
extern const size_t kD3D11BlitPixelProgramSize;
