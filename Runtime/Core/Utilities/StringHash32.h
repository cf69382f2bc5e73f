#pragma once
// ComputeStringHash32: a 32-bit hash of a byte string, FNV-1a over the bytes
// (each sign-extended first) followed by a final mix. Stable across runs and
// platforms; names keep it beside them so that lookups compare bytes only on
// a hash match. Pure; any thread.

#include <cstddef>
#include <cstdint>

uint32_t ComputeStringHash32(const char* text);
uint32_t ComputeStringHash32(const char* bytes, size_t length);
// The same hash of a zero-terminated text, with its length, in one pass.
uint32_t ComputeStringHash32AndLength(const char* text, size_t& length);
