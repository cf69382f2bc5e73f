#pragma once
// DXBC shader containers: a header ("DXBC", a 16-byte checksum, 1, the total
// size, the chunk count), the chunk offsets, then tagged chunks (tag, data
// size, data). Reading checks every offset and size against the container's
// bytes, so game files cannot make a reader leave them; building writes the
// checksum that Direct3D checks. Both Direct3D back-ends check the containers
// they are handed here, so it sits in the core below them. Pure functions:
// any thread.

#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t kDXBCMagic = 0x43425844; // "DXBC"
constexpr size_t kDXBCHeaderSize = 32;      // through the chunk count
constexpr size_t kDXBCChecksummedFrom = 20; // the checksum covers the rest
constexpr size_t kDXBCChunkHeaderSize = 8;  // tag and data size

constexpr uint32_t DXBCTag(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// A little-endian 32-bit word at any alignment.
inline uint32_t ReadDXBCWord(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A chunk as it lies in a container: its header, its data right behind it.
struct DXBCChunkHeader
{
    uint32_t tag;
    uint32_t size;
};

// Why a container was refused; null when it was not.
const char* DXBCContainerError(const uint8_t* container, size_t size);
// DXBCContainerError, and also refused when no chunk holds a program
// ("SHDR" or "SHEX"), which a device cannot create a shader from.
const char* DXBCProgramContainerError(const uint8_t* container, size_t size);

// The chunk header (tag and size, the data behind it) of the first chunk in
// offset-table order whose tag is `tag`; null when there is none or the
// container is refused (DXBCContainerError says why). `size` is what the
// caller holds; the header's total size must fit in it, and the chunk then
// lies inside the header's total size.
const DXBCChunkHeader* FindDXBCChunk(const uint8_t* container, size_t size, uint32_t tag);
// The chunk's tag and data size, read byte-wise (a chunk need not be aligned).
uint32_t DXBCChunkTag(const DXBCChunkHeader* chunk);
uint32_t DXBCChunkSize(const DXBCChunkHeader* chunk);
// The total size its header gives; 0 for a refused container.
size_t DXBCContainerSize(const uint8_t* container, size_t size);

// MD5's rounds over `size` bytes with DXBC's own last block (the bit count
// first, then the data left, 0x80, zeros and (bit count / 4) | 1; when the
// data left does not leave room, a block of its own: the bit count, 56 zero
// bytes and (bit count / 4) | 1). The four state words, little-endian, into
// `checksum`.
void ComputeDXBCChecksum(const uint8_t* data, size_t size, uint8_t checksum[16]);
// Whether the stored checksum is that of bytes 20 to the total size.
bool DXBCChecksumMatches(const uint8_t* container, size_t size);
// Stores the checksum of bytes 20 to `size` at bytes 4 to 19 (size > 20).
void StoreDXBCChecksum(uint8_t* container, size_t size);

// The bytes a container of these chunks takes: 32 + per chunk its offset
// (4), its header (8) and its data.
size_t DXBCContainerSizeOf(const DXBCChunkHeader* const* chunks, size_t count);
// Writes the header (zero checksum, 1, total size, count), the offset table
// (the first chunk at 32 + 4 x count, each next right behind the one before)
// and the chunks, then the checksum. False, nothing written, when
// `totalSize` is not DXBCContainerSizeOf of the chunks.
bool BuildDXBCContainer(const DXBCChunkHeader* const* chunks, size_t count, uint8_t* destination, size_t totalSize);
// The same into `bytes`, sized to fit.
void BuildDXBCContainerInArray(const DXBCChunkHeader* const* chunks, size_t count, dynamic_array<uint8_t>& bytes);
