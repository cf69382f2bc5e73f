#pragma once
// SHA-1 (FIPS 180-4), the digest the Windows crypto service gives as
// CALG_SHA1. No shared state; any thread.

#include <cstddef>
#include <cstdint>

void ComputeSHA1(const void* bytes, size_t length, uint8_t digest[20]);
