/*
 * Declares the codec classes behind the LZ4 types. The block calls do the work; the stream members
 * only fill the interface, returning false and leaving state and sizes untouched, so a caller has
 * to check CreateStreamState before it streams.
 */
#pragma once
// LZ4 block codec objects (no frame format, no streaming). Stateless: any
// thread. LZ4HC data is plain LZ4 block data to the decoder.

#include "Runtime/Core/Utilities/Compression.h"

class LZ4Compressor final : public Compressor
{
public:
    int GetCompressionType() const override { return kCompressionLZ4; }
    size_t GetMaxCompressedSize(size_t inputSize) const override;
    // The level is accepted but has no effect on the output.
    bool CompressMemory(const void* source, size_t sourceSize, void* destination, size_t& destinationSize,
                        int level = 0) const override;
    bool CreateStreamState(void*&, int = 0) const override { return false; }
    void DestroyStreamState(void*) const override {}
    bool CompressStream(void*, const void*, size_t&, void*, size_t&, bool) const override { return false; }
};

class LZ4Decompressor final : public Decompressor
{
public:
    // Also the answer of an object created for LZ4HC: it reports 2, not 3.
    int GetCompressionType() const override { return kCompressionLZ4; }
    bool DecompressMemory(const void* source, size_t& sourceSize, void* destination,
                          size_t& destinationSize) const override;
    bool CreateStreamState(void*&, uint64_t = UINT64_MAX) const override { return false; }
    void DestroyStreamState(void*) const override {}
    bool DecompressStream(void*, const void*, size_t&, void*, size_t&, bool) const override { return false; }
};
