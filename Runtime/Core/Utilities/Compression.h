#pragma once
// Block compressor and decompressor objects, created by compression type.
// Types use the archive numbering: 1 LZMA, 2 LZ4, 3 LZ4HC; 0 (stored) has no
// codec object. Objects are made under the caller's label and deleted with
// QUELT_DELETE(object, label) through their virtual destructor.
//
// The objects keep no state of their own, so one object may be used from
// several threads at once; a stream state belongs to one thread at a time.
// Every failure is a false result and nothing is logged: the caller reports.

#include "Runtime/Core/Allocator/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

enum CompressionType
{
    kCompressionNone = 0,
    kCompressionLZMA = 1,
    kCompressionLZ4 = 2,
    kCompressionLZ4HC = 3,
};

// Compresses whole blocks. Only LZ4 exists in the player; it has no streaming.
class Compressor
{
public:
    virtual ~Compressor() = default;
    virtual int GetCompressionType() const = 0;
    // Worst-case compressed size of inputSize bytes; 0 when too large.
    virtual size_t GetMaxCompressedSize(size_t inputSize) const = 0;
    // destinationSize: in the room at destination, out the compressed size.
    // The level is the caller's request; codecs without levels ignore it.
    virtual bool CompressMemory(const void* source, size_t sourceSize, void* destination, size_t& destinationSize,
                                int level = 0) const = 0;
    virtual bool CreateStreamState(void*& state, int level = 0) const = 0;
    virtual void DestroyStreamState(void* state) const = 0;
    virtual bool CompressStream(void* state, const void* source, size_t& sourceSize, void* destination,
                                size_t& destinationSize, bool isEnd) const = 0;
};

// Decompresses whole blocks, and LZMA also as a stream in pieces.
class Decompressor
{
public:
    virtual ~Decompressor() = default;
    virtual int GetCompressionType() const = 0;
    // sourceSize: in the bytes available, out the bytes consumed;
    // destinationSize: in the room, out the bytes produced.
    virtual bool DecompressMemory(const void* source, size_t& sourceSize, void* destination,
                                  size_t& destinationSize) const = 0;
    // Makes a fresh state when state is null, else restarts the given one.
    // outputSize, when known, is the size of the whole decoded stream: no
    // window larger than the output is ever needed, so it caps the memory a
    // stream's own header may ask for.
    virtual bool CreateStreamState(void*& state, uint64_t outputSize = UINT64_MAX) const = 0;
    virtual void DestroyStreamState(void* state) const = 0;
    // One step of a stream: decodes from source (may be null when sourceSize
    // is 0) into destination; both sizes come back as consumed and produced.
    // isEnd says that this step ends both the input and the output.
    virtual bool DecompressStream(void* state, const void* source, size_t& sourceSize, void* destination,
                                  size_t& destinationSize, bool isEnd) const = 0;
};

// The most bytes that compressedSize stored bytes of the type can decode to;
// 0 for a type without codec. A stored block or stream that claims more is
// corrupt: refusing it before a decoder exists keeps a few bytes of bad data
// from asking for gigabytes of output or window. LZMA's best case (long
// repeated matches at the coder's highest probabilities) stays near 7,100
// to one; LZ4's is 255 to one.
uint64_t GetMaxDecompressedSize(int compressionType, uint64_t compressedSize);

// Type 2 only; null for every other type.
Compressor* CreateCompressor(int compressionType, MemLabelIdentifier label);
// Type 1 LZMA, types 2 and 3 LZ4; null for every other type.
Decompressor* CreateDecompressor(int compressionType, MemLabelIdentifier label);
