#pragma once
// CRC-32 as in zlib and IEEE 802.3 (reflected polynomial 0xEDB88320).
// Start from FinalizeCRC32(0), fold ranges in, finish with FinalizeCRC32.
// Pure functions: any thread.

#include <cstddef>
#include <cstdint>
#include <cstring>

uint32_t UpdateCRC32(uint32_t crc, const void* data, size_t length);
// The plain one-table loop, one byte at a time; UpdateCRC32 gives the same
// results faster.
uint32_t UpdateCRC32ByteWise(uint32_t crc, const void* data, size_t length);
inline uint32_t FinalizeCRC32(uint32_t crc)
{
    return ~crc;
}
// The whole computation over one range.
inline uint32_t ComputeCRC32(const void* data, size_t length)
{
    return FinalizeCRC32(UpdateCRC32(FinalizeCRC32(0), data, length));
}
// Of a zero-terminated text, without its terminator (name hashes).
inline uint32_t ComputeStringCRC32(const char* text)
{
    return ComputeCRC32(text, std::strlen(text));
}
