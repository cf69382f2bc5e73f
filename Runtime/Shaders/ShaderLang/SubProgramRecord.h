#pragma once
// The compiled sub-program record of a shader asset's sub-program blob: all
// numbers 32-bit little-endian words, strings a length word and the bytes
// padded to a multiple of 4. Reading one fills a ParsedSubProgram. The bytes
// come from files: every length and count is checked against the record end.

#include "Runtime/Shaders/ShaderLang/ParsedShader.h"

#include <cstdint>

const uint32_t kSubProgramRecordMagic = 0x0C02C8A6;

// Resource kinds of a record.
enum SubProgramRecordResource
{
    kRecordResourceTexture = 0,
    kRecordResourceConstantBufferBinding = 1,
    kRecordResourceBuffer = 2,
};

// The program type word, or 0 when the record is shorter than 8 bytes or
// does not begin with the magic.
int GetSubProgramRecordType(const uint8_t* start, const uint8_t* end);

// A new sub-program (the caller deletes it), or null when the record is
// malformed: a wrong magic, or a word, a string or the code reaching past the
// end. Bindings of a channel or vertex input that does not exist are logged
// and left out.
ParsedSubProgram* ReadSubProgramRecord(const uint8_t* start, const uint8_t* end);
