#pragma once
// The builder's assembler of shader model 5 programs: a small text form of
// the token stream (one instruction a line, "//" comments) with the input
// and output signatures declared beside it, written as a DXBC container
// (ISGN, OSGN, SHEX) with its checksum. Pure functions: any thread.
//
//   vs_5_0
//   input POSITION 0 v0 xyzw
//   output SV_Position 0 o0 xyzw
//   dcl_input v0.xyzw
//   dcl_output_siv o0.xyzw, position
//   mov o0.xyzw, v0.xyzw
//   ret
//
// A source may be negated ("-r0.x"), taken absolute ("|r0.x|") or both
// ("-|r0.x|"); an arithmetic operation's "_sat" form clamps its result to 0
// to 1; if_nz/if_z, else and endif make blocks, loop and endloop loops left
// by break or breakc_nz/breakc_z.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// False with "<name>(<line>): <what>" in `error` for a line it cannot
// assemble; `name` is the program's, for the message.
bool AssembleDxbc(const std::string& name, const std::string& source, std::vector<uint8_t>* container,
                  std::string* error);

// The container's checksum: MD5's rounds over everything after the first 20
// bytes, with DXBC's own padding of the last block.
void ComputeDxbcChecksum(const uint8_t* container, size_t size, uint32_t checksum[4]);
