#include "Runtime/Core/Utilities/Compression.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/CompressionLZ4.h"
#include "Runtime/Core/Utilities/CompressionLZMA.h"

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
