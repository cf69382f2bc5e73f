/*
 * Checks, searches, checksums and builds DXBC containers: a header, a table of chunk offsets, then
 * the chunks. DXBCContainerError is the gate for reading; the size, search and checksum-match
 * functions call it first and rely on the bounds it proves. Building goes the other way:
 * DXBCContainerSizeOf gives the exact size, BuildDXBCContainer writes header, table and chunks
 * into it, and the checksum is stored last because it covers what was written before.
 */
#include "Runtime/GfxDevice/DXBCContainer.h"

#include "Runtime/Core/Utilities/MD5.h"

#include <cstring>

namespace
{
// Writes the low byte first whatever the host's byte order, and needs no alignment of the
// destination.
void WriteDXBCWord(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(value >> (8 * i));
}
} // namespace

// Returns null for a well-formed container, otherwise a static text. The order of the tests
// matters: each one bounds the bytes that the next one reads.
const char* DXBCContainerError(const uint8_t* container, size_t size)
{
    if (container == nullptr || size < kDXBCHeaderSize)
        return "shorter than a DXBC header";
    if (ReadDXBCWord(container) != kDXBCMagic)
        return "no DXBC magic";
    if (ReadDXBCWord(container + 20) != 1)
        return "DXBC version word is not 1";
    // The total may be smaller than the data, so trailing bytes are accepted. From here on the
    // bounds are tested against the total, not the size passed in. The 64-bit values keep the sums
    // below from wrapping.
    const uint64_t total = ReadDXBCWord(container + 24);
    if (total < kDXBCHeaderSize || total > size)
        return "DXBC total size outside the data";
    const uint64_t count = ReadDXBCWord(container + 28);
    if (kDXBCHeaderSize + 4 * count > total)
        return "DXBC chunk offsets past the container";
    for (uint64_t i = 0; i < count; ++i)
    {
        const uint64_t offset = ReadDXBCWord(container + kDXBCHeaderSize + 4 * i);
        // A chunk may not overlap the header or the offset table, and its own header must fit
        // before its size word is read below.
        if (offset < kDXBCHeaderSize + 4 * count || offset + kDXBCChunkHeaderSize > total)
            return "DXBC chunk offset outside the container";
        if (offset + kDXBCChunkHeaderSize + ReadDXBCWord(container + offset + 4) > total)
            return "DXBC chunk size past the container";
    }
    return nullptr;
}

const char* DXBCProgramContainerError(const uint8_t* container, size_t size)
{
    if (const char* error = DXBCContainerError(container, size))
        return error;
    // Either tag counts as a program chunk; one of them is enough.
    if (FindDXBCChunk(container, size, DXBCTag('S', 'H', 'E', 'X')) == nullptr &&
        FindDXBCChunk(container, size, DXBCTag('S', 'H', 'D', 'R')) == nullptr)
        return "DXBC container without a program chunk";
    return nullptr;
}

size_t DXBCContainerSize(const uint8_t* container, size_t size)
{
    return DXBCContainerError(container, size) == nullptr ? ReadDXBCWord(container + 24) : 0;
}

// Validates the whole container on each call, so the loop can follow offsets without further
// checks. With duplicate tags the first in table order wins. The result points into the container
// and lives as long as its bytes.
const DXBCChunkHeader* FindDXBCChunk(const uint8_t* container, size_t size, uint32_t tag)
{
    if (DXBCContainerError(container, size) != nullptr)
        return nullptr;
    const uint32_t count = ReadDXBCWord(container + 28);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* chunk = container + ReadDXBCWord(container + kDXBCHeaderSize + 4 * i);
        if (ReadDXBCWord(chunk) == tag)
            return reinterpret_cast<const DXBCChunkHeader*>(chunk);
    }
    return nullptr;
}

uint32_t DXBCChunkTag(const DXBCChunkHeader* chunk)
{
    return ReadDXBCWord(reinterpret_cast<const uint8_t*>(chunk));
}

uint32_t DXBCChunkSize(const DXBCChunkHeader* chunk)
{
    return ReadDXBCWord(reinterpret_cast<const uint8_t*>(chunk) + 4);
}

// MD5 with its own padding: the bit count goes in front of the tail instead of at the end, the
// last word is (bits >> 2) | 1, and the raw state is the result, with no MD5 final step. For 100
// bytes, 64 are hashed directly and 36 are left; the last block holds 800, the 36 bytes, 0x80,
// zeros and, at byte 60, 201.
void ComputeDXBCChecksum(const uint8_t* data, size_t size, uint8_t checksum[16])
{
    // The bit count is kept in 32 bits, as Direct3D does (containers are far
    // below 512 MB).
    const uint32_t bits = uint32_t(uint64_t(size) * 8);
    const size_t left = size % 64;
    MD5Context context;
    MD5Init(&context);
    MD5Update(&context, data, size - left);
    uint8_t last[128] = {};
    size_t lastBytes = 64;
    // Up to 55 bytes fit one block: 4 for the count, 55 of data and the 0x80 at byte 59, just
    // before the last word at 60. From 56 on, a second block is needed.
    if (left < 56)
    {
        WriteDXBCWord(last, bits);
        std::memcpy(last + 4, data + size - left, left);
        last[4 + left] = 0x80;
        WriteDXBCWord(last + 60, (bits >> 2) | 1);
    }
    else
    {
        std::memcpy(last, data + size - left, left);
        last[left] = 0x80;
        // The block of its own: the bit count, 56 zero bytes, the last word.
        WriteDXBCWord(last + 64, bits);
        WriteDXBCWord(last + 124, (bits >> 2) | 1);
        lastBytes = 128;
    }
    MD5Update(&context, last, lastBytes);
    for (int i = 0; i < 4; ++i)
        WriteDXBCWord(checksum + 4 * i, context.state[i]);
    std::memset(&context, 0, sizeof(context));
}

bool DXBCChecksumMatches(const uint8_t* container, size_t size)
{
    // Hashes only the declared total, so bytes after the container do not affect the match. A
    // malformed container never matches.
    const size_t total = DXBCContainerSize(container, size);
    if (total == 0)
        return false;
    uint8_t checksum[16];
    ComputeDXBCChecksum(container + kDXBCChecksummedFrom, total - kDXBCChecksummedFrom, checksum);
    return std::memcmp(checksum, container + 4, 16) == 0;
}

// Does not read the header, so the size must be the container's exact total; DXBCChecksumMatches
// hashes up to the total in the header.
void StoreDXBCChecksum(uint8_t* container, size_t size)
{
    if (size <= kDXBCChecksummedFrom)
        return;
    uint8_t checksum[16];
    ComputeDXBCChecksum(container + kDXBCChecksummedFrom, size - kDXBCChecksummedFrom, checksum);
    std::memcpy(container + 4, checksum, 16);
}

size_t DXBCContainerSizeOf(const DXBCChunkHeader* const* chunks, size_t count)
{
    size_t total = kDXBCHeaderSize;
    // Each chunk costs its table entry, its header and its data. Chunks of 100 and 50 data bytes
    // add 158 bytes and two chunk headers.
    for (size_t i = 0; i < count; ++i)
        total += 4 + kDXBCChunkHeaderSize + DXBCChunkSize(chunks[i]);
    return total;
}

bool BuildDXBCContainer(const DXBCChunkHeader* const* chunks, size_t count, uint8_t* destination, size_t totalSize)
{
    // The total must fit the header's 32-bit word, and an exact size means the copies below fill
    // the destination to its end.
    if (destination == nullptr || totalSize != DXBCContainerSizeOf(chunks, count) || totalSize > UINT32_MAX)
        return false;
    WriteDXBCWord(destination, kDXBCMagic);
    std::memset(destination + 4, 0, 16);
    WriteDXBCWord(destination + 20, 1);
    WriteDXBCWord(destination + 24, uint32_t(totalSize));
    WriteDXBCWord(destination + 28, uint32_t(count));
    // Chunks lie back to back after the table, in the order given, with no padding between them.
    size_t offset = kDXBCHeaderSize + 4 * count;
    for (size_t i = 0; i < count; ++i)
    {
        WriteDXBCWord(destination + kDXBCHeaderSize + 4 * i, uint32_t(offset));
        const size_t bytes = kDXBCChunkHeaderSize + DXBCChunkSize(chunks[i]);
        std::memcpy(destination + offset, chunks[i], bytes);
        offset += bytes;
    }
    StoreDXBCChecksum(destination, totalSize);
    return true;
}

void BuildDXBCContainerInArray(const DXBCChunkHeader* const* chunks, size_t count, dynamic_array<uint8_t>& bytes)
{
    // Taking the total from the same function makes the builder's exact size test hold. The
    // array's old contents are replaced.
    const size_t total = DXBCContainerSizeOf(chunks, count);
    bytes.resize_uninitialized(total);
    BuildDXBCContainer(chunks, count, bytes.data(), total);
}
