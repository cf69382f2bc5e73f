/*
 * Passes whole blocks to liblz4 after checking that both sizes fit its int parameters. A positive
 * result becomes the caller's destinationSize; zero or less is a failure and leaves that size as
 * it was.
 */
#include "Runtime/Core/Utilities/CompressionLZ4.h"

#include <lz4.h>

namespace
{
// LZ4 takes int sizes; anything from INT_MAX up is refused before the call.
constexpr size_t kLZ4SizeLimit = 2147483647u;
// The largest input LZ4 accepts, 2,113,929,216 bytes.
constexpr size_t kLZ4MaxInputSize = 0x7E000000u;
} // namespace

size_t LZ4Compressor::GetMaxCompressedSize(size_t inputSize) const
{
    if (inputSize > kLZ4MaxInputSize)
        return 0;
    // LZ4's own worst-case formula: 255 bytes give 255 + 1 + 16 = 272.
    return inputSize + inputSize / 255 + 16;
}

bool LZ4Compressor::CompressMemory(const void* source, size_t sourceSize, void* destination, size_t& destinationSize,
                                   int) const
{
    if (sourceSize >= kLZ4SizeLimit || destinationSize >= kLZ4SizeLimit)
        return false;
    const int written = LZ4_compress_default(static_cast<const char*>(source), static_cast<char*>(destination),
                                             int(sourceSize), int(destinationSize));
    if (written <= 0)
        return false;
    destinationSize = size_t(written);
    return true;
}

bool LZ4Decompressor::DecompressMemory(const void* source, size_t& sourceSize, void* destination,
                                       size_t& destinationSize) const
{
    if (sourceSize >= kLZ4SizeLimit || destinationSize >= kLZ4SizeLimit)
        return false;
    const int decoded = LZ4_decompress_safe(static_cast<const char*>(source), static_cast<char*>(destination),
                                            int(sourceSize), int(destinationSize));
    // A valid block that decodes to nothing also ends here.
    if (decoded <= 0)
        return false;
    // sourceSize stays as given, since a successful decode has used the whole block.
    destinationSize = size_t(decoded);
    return true;
}
