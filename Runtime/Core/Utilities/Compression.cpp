/*
 * Chooses a codec object and an output bound by archive compression type. The bound and the
 * decompressor factory accept the same three types, so a type whose bound is 0 also has no
 * decoder; a new type must be added to both.
 */
#include "Runtime/Core/Utilities/Compression.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/CompressionLZ4.h"
#include "Runtime/Core/Utilities/CompressionLZMA.h"

uint64_t GetMaxDecompressedSize(int compressionType, uint64_t compressedSize)
{
    // Both bounds stay far from overflow: stored sizes are below 2^32.
    const uint64_t stored = compressedSize < (uint64_t(1) << 40) ? compressedSize : uint64_t(1) << 40;
    switch (compressionType)
    {
    case kCompressionLZMA:
        // The added 65536 leaves room for tiny streams: 100 stored bytes may claim up to 884,736.
        return stored * 8192 + 65536;
    case kCompressionLZ4:
    case kCompressionLZ4HC:
        // 100 stored bytes give 116 * 255 + 254 = 29,834.
        return (stored + 16) * 255 + 254;
    default:
        return 0;
    }
}

Compressor* CreateCompressor(int compressionType, MemLabelIdentifier label)
{
    // The player compresses nothing with LZMA or LZ4HC.
    if (compressionType == kCompressionLZ4)
        return QUELT_NEW(LZ4Compressor, label)();
    return nullptr;
}

Decompressor* CreateDecompressor(int compressionType, MemLabelIdentifier label)
{
    switch (compressionType)
    {
    case kCompressionLZMA:
        return QUELT_NEW(LZMADecompressor, label)();
    case kCompressionLZ4:
    case kCompressionLZ4HC:
        return QUELT_NEW(LZ4Decompressor, label)();
    default:
        return nullptr;
    }
}
