/*
 * Packs small containers with PackContainer and reads them back, so the writer and the reader are
 * tested against each other. One test unpacks six faces and checks pitch and size limits, one
 * damages a good container in one way at a time, and one feeds the packer wrong lengths.
 * MakeContainer supplies the data for the first two, and their expected bytes and offsets follow
 * from its layout.
 */
#include "Compat/Crunch/CrunchDecompressor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
// A 12 x 8 DXT5 texture with 4 levels, each byte telling level and offset.
std::vector<uint8_t> MakeContainer(uint32_t faces = 1)
{
    std::vector<std::vector<uint8_t>> levels;
    for (uint32_t level = 0; level < 4; ++level)
        for (uint32_t face = 0; face < faces; ++face)
        {
            // The levels are 12 x 8, 6 x 4, 3 x 2 and 1 x 1, which take 96, 32, 16 and 16 bytes in
            // DXT5.
            const uint32_t w = std::max(12u >> level, 1u), h = std::max(8u >> level, 1u);
            std::vector<uint8_t> bytes(crunch::LevelSize(crunch::kBlockDXT5, w, h));
            // Sums past 255 wrap. The first byte of level 3, face 2 is 192 + 32 = 224, which the
            // unpacking test looks for.
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = uint8_t(level * 64 + face * 16 + i);
            levels.push_back(bytes);
        }
    return crunch::PackContainer(crunch::kBlockDXT5, 12, 8, 4, faces, levels);
}
} // namespace

TEST(CrunchDecompressor, UnpacksEveryLevelOfEveryFaceAtTheGivenPitch)
{
    const std::vector<uint8_t> data = MakeContainer(6);
    ASSERT_FALSE(data.empty());
    crunch::TextureInfo info{};
    info.structSize = sizeof(info);
    ASSERT_TRUE(crunch::GetTextureInfo(data.data(), uint32_t(data.size()), &info));
    EXPECT_EQ(info.width, 12u);
    EXPECT_EQ(info.height, 8u);
    EXPECT_EQ(info.levels, 4u);
    EXPECT_EQ(info.faces, 6u);
    EXPECT_EQ(info.format, uint32_t(crunch::kBlockDXT5));
    EXPECT_EQ(info.bytesPerBlock, 16u);

    crunch::UnpackContext* context = crunch::UnpackBegin(data.data(), uint32_t(data.size()));
    ASSERT_TRUE(crunch::IsValidContext(context));
    // Level 0: 3 x 2 blocks of 16 bytes; a pitch of 64 leaves 16 bytes a row.
    std::vector<std::vector<uint8_t>> faces(6, std::vector<uint8_t>(128, 0xEE));
    void* destinations[6];
    for (int i = 0; i < 6; ++i)
        destinations[i] = faces[i].data();
    ASSERT_TRUE(crunch::UnpackLevel(context, destinations, 128, 64, 0));
    for (int face = 0; face < 6; ++face)
    {
        EXPECT_EQ(faces[face][0], uint8_t(face * 16));
        EXPECT_EQ(faces[face][48], 0xEE) << "beyond the row";
        // The second row comes from source byte 48 and lands at 64, one pitch further on.
        EXPECT_EQ(faces[face][64], uint8_t(face * 16 + 48));
    }
    // Level 3 is a single block of 16 bytes, so a pitch of 16 is just enough.
    EXPECT_TRUE(crunch::UnpackLevel(context, destinations, 0xFFFFFFFFu, 16, 3));
    EXPECT_EQ(faces[2][0], uint8_t(3 * 64 + 32));
    EXPECT_FALSE(crunch::UnpackLevel(context, destinations, 0xFFFFFFFFu, 16, 4)) << "no such level";
    // One byte short: the level needs 64 + 48 = 112.
    EXPECT_FALSE(crunch::UnpackLevel(context, destinations, 111, 64, 0)) << "destination too small";
    // A row of level 0 takes 3 * 16 = 48 bytes, more than the pitch of 32.
    EXPECT_FALSE(crunch::UnpackLevel(context, destinations, 128, 32, 0)) << "pitch below the row";
    EXPECT_TRUE(crunch::UnpackEnd(context));
}

TEST(CrunchDecompressor, RefusesWhatIsNoWholeContainer)
{
    const std::vector<uint8_t> good = MakeContainer();
    struct Case
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // The offsets below fit the one-face container: its table ends at 16 + 4 * 8 = 48 and its
    // total is 208 bytes. Bytes 16 to 19 hold the offset of level 0 (48) and bytes 20 to 23 its
    // length (96). So 0x7F in byte 19 points far past the end, an offset of 4 falls before byte
    // 48, and taking 16 from byte 20 leaves 80 where 96 is expected.
    const Case cases[] = {
        {"empty", [](std::vector<uint8_t>& d) { d.clear(); }},
        {"real crunch header",
         [](std::vector<uint8_t>& d)
         {
             d[0] = 'H';
             d[1] = 'x';
         }},
        {"truncated", [](std::vector<uint8_t>& d) { d.resize(d.size() - 1); }},
        {"size field too large", [](std::vector<uint8_t>& d) { d[4] += 1; }},
        {"zero width", [](std::vector<uint8_t>& d) { d[8] = d[9] = 0; }},
        {"17 levels", [](std::vector<uint8_t>& d) { d[12] = 17; }},
        {"3 faces", [](std::vector<uint8_t>& d) { d[13] = 3; }},
        {"format 3", [](std::vector<uint8_t>& d) { d[14] = 3; }},
        {"level past the end", [](std::vector<uint8_t>& d) { d[16 + 3] = 0x7F; }},
        {"level inside the table",
         [](std::vector<uint8_t>& d)
         {
             d[16] = 4;
             d[17] = d[18] = d[19] = 0;
         }},
        {"level of the wrong size", [](std::vector<uint8_t>& d) { d[20] -= 16; }},
    };
    for (const Case& c : cases)
    {
        // A fresh copy for each case, so a refusal comes from that damage alone.
        std::vector<uint8_t> data = good;
        c.damage(data);
        crunch::TextureInfo info{};
        info.structSize = sizeof(info);
        EXPECT_FALSE(crunch::GetTextureInfo(data.data(), uint32_t(data.size()), &info)) << c.name;
        EXPECT_EQ(crunch::UnpackBegin(data.data(), uint32_t(data.size())), nullptr) << c.name;
    }
    crunch::TextureInfo info{};
    // The data is good here, so only the record size can cause the refusal.
    info.structSize = 32;
    EXPECT_FALSE(crunch::GetTextureInfo(good.data(), uint32_t(good.size()), &info)) << "record size";
    EXPECT_FALSE(crunch::UnpackEnd(nullptr));
    EXPECT_FALSE(crunch::IsValidContext(nullptr));
}

TEST(CrunchDecompressor, PackingRefusesDataOfTheWrongLength)
{
    // One 4 x 4 DXT1 level is a single block of 8 bytes; the ninth byte pushed below makes the
    // length wrong.
    std::vector<std::vector<uint8_t>> levels = {std::vector<uint8_t>(8)};
    EXPECT_FALSE(crunch::PackContainer(crunch::kBlockDXT1, 4, 4, 1, 1, levels).empty());
    levels[0].push_back(0);
    EXPECT_TRUE(crunch::PackContainer(crunch::kBlockDXT1, 4, 4, 1, 1, levels).empty());
    // Two levels are asked for but one is given; the count is compared before any length.
    EXPECT_TRUE(crunch::PackContainer(crunch::kBlockDXT1, 4, 4, 2, 1, levels).empty());
}
