#pragma once
// The published MurmurHash variants, each serving its own keys (see the
// callers). Little-endian reads. Pure functions: any thread.

#include <cstddef>
#include <cstdint>

// 64-bit; the collision plane cache uses kCollisionPlaneCacheSeed.
uint64_t MurmurHash64A(const void* key, size_t length, uint64_t seed);
constexpr uint64_t kCollisionPlaneCacheSeed = 0xDEADBEEF186726FEull;

// The incremental variant of MurmurHash2: the tail and then the length are
// mixed in as two more words.
uint32_t MurmurHash2A(const void* key, size_t length, uint32_t seed);

// 128-bit result in out[0], out[1].
void MurmurHash3_x64_128(const void* key, size_t length, uint32_t seed, void* out);
