#pragma once
// The device's own programs, held in the executable: the textured-quad copy
// (POSITION and TEXCOORD 0 in; _MainTex sampled through _Sampler0 out), each
// blob a 5-byte prefix of its resource counts then the DXBC container. The
// build assembles them (Tools/DxbcTables/WriteD3D12Programs.cpp).

#include <cstddef>
#include <cstdint>

extern const uint8_t kD3D12CopyVertexProgram[];
extern const uint8_t kD3D12CopyPixelProgram[];
extern const size_t kD3D12CopyVertexProgramSize;
extern const size_t kD3D12CopyPixelProgramSize;
// The pixel program for a slice of a 2D array view (a cube's face).
extern const uint8_t kD3D12CopyArrayPixelProgram[];
extern const size_t kD3D12CopyArrayPixelProgramSize;
