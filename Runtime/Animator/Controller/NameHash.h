#pragma once
// The 32-bit hashes that name parameters, states, layers, transform paths
// and bound properties: the CRC-32 of the name's UTF-8 bytes, over the
// core's CRC (Runtime/Core/Utilities/CRC32.h), so that hashes stored when
// the game's data was built match those computed at run time. Pure
// functions: any thread.

#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>

// The CRC over the low byte of each unit, one byte per unit (the CRC-32 of
// the name when every unit is ASCII).
uint32_t ComputeStringCRC32UTF16(const char16_t* units, size_t count);

// The hash of a name given as UTF-16 units: read in place when every unit
// is below 128, otherwise of its UTF-8 form. Both give the CRC-32 of the
// UTF-8 bytes.
uint32_t NameHashOfUTF16(const char16_t* units, size_t count);

namespace AnimatorBindings
{
// "StringToHash" of scripts: 0 for a null string.
uint32_t StringToHash(ScriptingStringPtr name);
} // namespace AnimatorBindings
