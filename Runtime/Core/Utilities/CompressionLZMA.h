#pragma once
// LZMA decompressor over liblzma's raw LZMA1 decoder. Input is 5 property
// bytes followed by the coded data, with or without an end mark. The object
// is stateless (any thread); a stream state is used by one thread at a time.

#include "Runtime/Core/Utilities/Compression.h"

class LZMADecompressor final : public Decompressor
{
public:
    int GetCompressionType() const override { return kCompressionLZMA; }
    bool DecompressMemory(const void* source, size_t& sourceSize, void* destination,
                          size_t& destinationSize) const override;
    bool CreateStreamState(void*& state, uint64_t outputSize = UINT64_MAX) const override;
    void DestroyStreamState(void* state) const override;
    bool DecompressStream(void* state, const void* source, size_t& sourceSize, void* destination,
                          size_t& destinationSize, bool isEnd) const override;
};
