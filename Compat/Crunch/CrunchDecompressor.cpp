/*
 * Reads and writes a small container of DXT blocks. ParseHeader checks the header and level table,
 * and both UnpackBegin and GetTextureInfo go through it; UnpackLevel relies on that check and does
 * not repeat it. The context keeps the caller's pointer and no copy, so the bytes must stay alive
 * and unchanged from UnpackBegin until the last UnpackLevel. PackContainer writes the same layout,
 * and both sides take level sizes from LevelSize, so the two must change together.
 */
#include "Compat/Crunch/CrunchDecompressor.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <cstring>

namespace crunch
{
namespace
{
const uint32_t kHeaderSize = 16;
const uint32_t kContextMagic = 0x43524e55; // marks a live context

uint32_t Read16(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t Read32(const uint8_t* p)
{
    // Put together byte by byte, so neither the alignment of p nor the host's byte order matters.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Write16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Write32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

uint32_t BlockBytes(uint32_t format)
{
    return format == kBlockDXT1 ? 8 : 16;
}

// Halves once per level and stops at 1: a width of 12 gives 12, 6, 3, 1 and then stays 1. Callers
// keep level below kMaxLevels, so the shift stays within 32 bits.
uint32_t LevelExtent(uint32_t size, uint32_t level)
{
    const uint32_t v = size >> level;
    return v == 0 ? 1 : v;
}

struct Header
{
    uint32_t width, height, levels, faces, format;
};

// Every field and every level's range checked against the bytes given.
bool ParseHeader(const void* data, uint32_t size, Header& header)
{
    if (data == nullptr || size < kHeaderSize)
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // The size field must equal the given size exactly, so a container with extra bytes behind it
    // is refused just like a shortened one.
    if (std::memcmp(p, "QCRN", 4) != 0 || Read32(p + 4) != size || p[15] != 0)
        return false;
    header.width = Read16(p + 8);
    header.height = Read16(p + 10);
    header.levels = p[12];
    header.faces = p[13];
    header.format = p[14];
    if (header.width == 0 || header.height == 0 || header.levels == 0 || header.levels > kMaxLevels ||
        (header.faces != 1 && header.faces != 6) || header.format > kBlockDXT5)
        return false;
    // Must come before the loop, which reads the table entries. With 16 levels of 6 faces the
    // table ends at 16 + 8 * 96 = 784.
    const uint64_t tableEnd = kHeaderSize + uint64_t(8) * header.levels * header.faces;
    if (tableEnd > size)
        return false;
    for (uint32_t level = 0; level < header.levels; ++level)
    {
        const uint32_t expected =
            LevelSize(BlockFormat(header.format), LevelExtent(header.width, level), LevelExtent(header.height, level));
        for (uint32_t face = 0; face < header.faces; ++face)
        {
            // The faces of one level lie side by side: with 6 faces, level 2 of face 1 is entry
            // 13, at byte 16 + 104 = 120.
            const uint8_t* entry = p + kHeaderSize + 8 * (level * header.faces + face);
            // Widened to 64 bits because offset + length could wrap in 32 and then pass the test
            // against size.
            const uint64_t offset = Read32(entry);
            const uint64_t length = Read32(entry + 4);
            if (length != expected || offset < tableEnd || offset + length > size)
                return false;
        }
    }
    return true;
}
} // namespace

struct UnpackContext
{
    // kContextMagic from UnpackBegin until UnpackEnd clears it; IsValidContext compares against
    // it.
    uint32_t magic;
    const uint8_t* data;
    uint32_t size;
    Header header;
};

// Partial blocks count as whole ones: 6 x 4 in DXT5 is 2 x 1 blocks, 32 bytes, and a 1 x 1 level
// still takes a full block.
uint32_t LevelSize(BlockFormat format, uint32_t width, uint32_t height)
{
    return ((width + 3) / 4) * ((height + 3) / 4) * BlockBytes(format);
}

UnpackContext* UnpackBegin(const void* data, uint32_t size)
{
    Header header;
    if (!ParseHeader(data, size, header))
        return nullptr;
    // Allocated only after the header has passed, so a refusal leaves nothing to free. UnpackEnd
    // must delete it under the same label, kMemTempAlloc.
    UnpackContext* context = QUELT_NEW(UnpackContext, kMemTempAlloc);
    context->magic = kContextMagic;
    context->data = static_cast<const uint8_t*>(data);
    context->size = size;
    context->header = header;
    return context;
}

bool GetTextureInfo(const void* data, uint32_t size, TextureInfo* info)
{
    Header header;
    if (info == nullptr || info->structSize != sizeof(TextureInfo) || !ParseHeader(data, size, header))
        return false;
    info->width = header.width;
    info->height = header.height;
    info->levels = header.levels;
    info->faces = header.faces;
    info->bytesPerBlock = BlockBytes(header.format);
    info->userData0 = 0;
    info->userData1 = 0;
    info->format = header.format;
    return true;
}

bool IsValidContext(const UnpackContext* context)
{
    return context != nullptr && context->magic == kContextMagic;
}

bool UnpackLevel(UnpackContext* context, void** faceDestinations, uint32_t destinationSize, uint32_t rowPitch,
                 uint32_t level)
{
    if (!IsValidContext(context) || faceDestinations == nullptr || level >= context->header.levels)
        return false;
    const Header& header = context->header;
    const uint32_t blockBytes = BlockBytes(header.format);
    const uint32_t rowBlocks = (LevelExtent(header.width, level) + 3) / 4;
    const uint32_t rows = (LevelExtent(header.height, level) + 3) / 4;
    const uint32_t rowBytes = rowBlocks * blockBytes;
    // The last row needs only its own bytes, not a full pitch: 2 rows of 48 bytes at a pitch of 64
    // need 64 + 48 = 112. Extents are at least 1, so rows - 1 cannot wrap.
    if (rowPitch < rowBytes || uint64_t(rowPitch) * (rows - 1) + rowBytes > destinationSize)
        return false;
    for (uint32_t face = 0; face < header.faces; ++face)
    {
        // Tested face by face, so a null destination ends the call with the earlier faces already
        // written.
        if (faceDestinations[face] == nullptr)
            return false;
        const uint8_t* entry = context->data + kHeaderSize + 8 * (level * header.faces + face);
        const uint8_t* source = context->data + Read32(entry);
        uint8_t* destination = static_cast<uint8_t*>(faceDestinations[face]);
        // The source rows are packed tightly while the destination rows lie rowPitch apart; the
        // bytes between them are left as they were.
        for (uint32_t row = 0; row < rows; ++row)
            std::memcpy(destination + size_t(row) * rowPitch, source + size_t(row) * rowBytes, rowBytes);
    }
    return true;
}

bool UnpackEnd(UnpackContext* context)
{
    if (!IsValidContext(context))
        return false;
    context->magic = 0;
    QUELT_DELETE(context, kMemTempAlloc);
    return true;
}

std::vector<uint8_t> PackContainer(BlockFormat format, uint32_t width, uint32_t height, uint32_t levels, uint32_t faces,
                                   const std::vector<std::vector<uint8_t>>& levelData)
{
    if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF || levels == 0 || levels > kMaxLevels ||
        (faces != 1 && faces != 6) || format > kBlockDXT5 || levelData.size() != size_t(levels) * faces)
        return {};
    // The first block follows the table directly: one level of one face starts at 16 + 8 = 24.
    const uint32_t tableEnd = kHeaderSize + 8 * levels * faces;
    uint64_t total = tableEnd;
    for (uint32_t level = 0; level < levels; ++level)
    {
        const uint32_t expected = LevelSize(format, LevelExtent(width, level), LevelExtent(height, level));
        for (uint32_t face = 0; face < faces; ++face)
        {
            // The same length ParseHeader later demands of the entry.
            if (levelData[level * faces + face].size() != expected)
                return {};
            total += expected;
        }
    }
    // The size field and the offsets are 32 bits wide, hence the 64-bit sum above.
    if (total > 0xFFFFFFFFu)
        return {};
    std::vector<uint8_t> out(total);
    std::memcpy(out.data(), "QCRN", 4);
    Write32(&out[4], uint32_t(total));
    Write16(&out[8], width);
    Write16(&out[10], height);
    out[12] = uint8_t(levels);
    out[13] = uint8_t(faces);
    out[14] = uint8_t(format);
    uint32_t offset = tableEnd;
    // i counts in the order level * faces + face, the order in which ParseHeader and UnpackLevel
    // look entries up.
    for (uint32_t i = 0; i < levels * faces; ++i)
    {
        const std::vector<uint8_t>& bytes = levelData[i];
        Write32(&out[kHeaderSize + 8 * i], offset);
        Write32(&out[kHeaderSize + 8 * i + 4], uint32_t(bytes.size()));
        if (!bytes.empty())
            std::memcpy(&out[offset], bytes.data(), bytes.size());
        offset += uint32_t(bytes.size());
    }
    return out;
}
} // namespace crunch
