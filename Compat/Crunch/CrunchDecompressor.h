#pragma once
// The calls the texture code makes of the crunch decompressor: begin, info,
// unpack a level of every face, end. This stand-in reads one container of
// our own, which holds the DXT blocks of each level as they are:
//
//   offset  size  field
//   0       4     "QCRN"
//   4       4     total byte size of the container (little-endian)
//   8       2     width of level 0
//   10      2     height of level 0
//   12      1     level count (1 to 16)
//   13      1     face count (1 or 6)
//   14      1     block format: 0 DXT1, 1 DXT3, 2 DXT5
//   15      1     0
//   16      8 x levels x faces   (offset, size) of each level of each face,
//                                level after level, face after face
//   then the blocks: rows of ((width + 3) / 4) blocks, as the texture keeps
//   them.
//
// Anything else (real crunch data among it) is refused: no info, no context.
// Stateless apart from the context: any thread.

#include <cstdint>
#include <vector>

namespace crunch
{
enum BlockFormat
{
    kBlockDXT1 = 0,
    kBlockDXT3 = 1,
    kBlockDXT5 = 2,
};

const uint32_t kMaxLevels = 16;

// The caller sets structSize to the size it knows (36) before asking.
struct TextureInfo
{
    uint32_t structSize;
    uint32_t width;
    uint32_t height;
    uint32_t levels;
    uint32_t faces;
    uint32_t bytesPerBlock;
    uint32_t userData0;
    uint32_t userData1;
    uint32_t format;
};
static_assert(sizeof(TextureInfo) == 36, "the info record is nine words");

struct UnpackContext;

// Null when the data is not a whole, consistent container.
UnpackContext* UnpackBegin(const void* data, uint32_t size);
// False, leaving the record alone, for data that is no container or a
// record size other than 36.
bool GetTextureInfo(const void* data, uint32_t size, TextureInfo* info);
bool IsValidContext(const UnpackContext* context);
// Writes level `level` of each face into faceDestinations[face], rows
// rowPitch bytes apart; destinationSize is what each destination holds
// (0xFFFFFFFF: unlimited). False for an invalid context, a level the data
// lacks, a pitch below the level's row or a destination too small.
bool UnpackLevel(UnpackContext* context, void** faceDestinations, uint32_t destinationSize, uint32_t rowPitch,
                 uint32_t level);
// Frees the context; false for an invalid one.
bool UnpackEnd(UnpackContext* context);

// The builder's side: a container of the given levels, each level's faces
// in order (levelData[level * faces + face]); empty for sizes the header
// cannot hold or data of the wrong length.
std::vector<uint8_t> PackContainer(BlockFormat format, uint32_t width, uint32_t height, uint32_t levels, uint32_t faces,
                                   const std::vector<std::vector<uint8_t>>& levelData);
// Bytes of one level of that size in the format.
uint32_t LevelSize(BlockFormat format, uint32_t width, uint32_t height);
} // namespace crunch
