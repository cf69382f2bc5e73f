#pragma once
// SHA-1 digests as text, the key of cached bundle entries. Any thread.

#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstddef>
#include <cstdint>

// The SHA-1 digest of exactly these bytes as 40 lowercase hexadecimal digits.
QueltStr GenerateHash(const void* bytes, size_t length);
