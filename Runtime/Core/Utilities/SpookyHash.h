#pragma once
// SpookyHash V2, 128-bit. The two halves are both seed and result, so
// hashing several ranges into one pair chains them. Pure: any thread.

#include <cstddef>
#include <cstdint>

class SpookyHash
{
public:
    static void Hash128(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2);

private:
    // Messages shorter than this take the short path.
    static constexpr size_t kBufferSize = 192;
    static void Short(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2);
};
