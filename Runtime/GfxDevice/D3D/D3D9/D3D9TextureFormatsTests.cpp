/*
 * Checks the format, luminance, mip, sampler and upload rules on plain memory and hand-made
 * capabilities, so no device is needed. Most tests run a table of cases through one function, with
 * a trace naming the case that fails. The upload tests fill the destination with 0xEE beforehand:
 * a byte that still holds it was not written, which proves both that padding survives and that a
 * refused level writes nothing.
 */
#include "Runtime/GfxDevice/D3D/D3D9/D3D9TextureFormats.h"

#include "Runtime/GfxDevice/D3D/D3D9/D3D9GraphicsCaps.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The tests start from a device that supports everything and take away single capabilities, so a
// changed result has one cause.
GraphicsCapsD3D9 CapsWithEveryFormat()
{
    GraphicsCapsD3D9 caps;
    for (bool& supported : caps.textureFormats)
        supported = true;
    caps.hasA8 = caps.hasL8 = caps.hasA8L8 = caps.hasL16 = true;
    return caps;
}

TEST(D3D9TextureFormatsTest, EngineFormatsTakeTheirEntryOrAFallback)
{
    GraphicsCapsD3D9 all = CapsWithEveryFormat();
    GraphicsCapsD3D9 noA8 = all;
    noA8.hasA8 = false;
    // Copied from noA8, so it lacks both formats and Alpha8 has to fall through to 32 bits.
    GraphicsCapsD3D9 noA8NoA8L8 = noA8;
    noA8NoA8L8.hasA8L8 = false;
    GraphicsCapsD3D9 noHalf = all;
    noHalf.textureFormats[15] = false;
    // The cases hold references to the capabilities above, which must outlive the table. The DXT
    // flag is separate from textureFormats: "DXT5 without DXT" uses `all`, where format 12 is
    // marked as supported, and still gets the default entry.
    const struct
    {
        const char* what;
        int format;
        bool force32;
        const GraphicsCapsD3D9& caps;
        bool dxt;
        D3DFORMAT expected;
        int layout;
    } cases[] = {
        {"Alpha8", 1, false, all, true, D3DFMT_A8, 1},
        {"Alpha8 where A8 is refused", 1, false, noA8, true, D3DFMT_A8L8, 9},
        {"Alpha8 without A8 and A8L8", 1, false, noA8NoA8L8, true, D3DFMT_A8R8G8B8, 14},
        {"forced to 32 bits", 1, true, all, true, D3DFMT_A8R8G8B8, 14},
        {"RGB24", 3, false, all, true, D3DFMT_X8R8G8B8, 14},
        {"RGB565", 7, false, all, true, D3DFMT_R5G6B5, 7},
        {"16-bit luminance", 9, false, all, true, D3DFMT_L16, 0},
        {"DXT1", 10, false, all, true, D3DFMT_DXT1, 0},
        {"DXT5 without DXT", 12, false, all, false, D3DFMT_A8R8G8B8, 14},
        {"half float", 15, false, all, true, D3DFMT_R16F, 0},
        {"unsupported half float", 15, false, noHalf, true, D3DFMT_A8R8G8B8, 14},
        {"format 14 has no entry", 14, false, all, true, D3DFMT_A8R8G8B8, 14},
        {"format 0 has no entry", 0, false, all, true, D3DFMT_A8R8G8B8, 14},
        {"format 34", 34, false, all, true, D3DFMT_X8R8G8B8, 14},
        {"format 35 without alpha", 35, false, all, true, D3DFMT_X8R8G8B8, 14},
        {"format 36 with alpha", 36, false, all, true, D3DFMT_A8R8G8B8, 14},
        {"a format past the table", 61, false, all, true, D3DFMT_A8R8G8B8, 14},
        {"a negative format", -3, false, all, true, D3DFMT_A8R8G8B8, 14},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const D3D9TextureFormatEntry entry = GetD3D9TextureFormatEntry(c.format, c.force32, c.caps, c.dxt);
        EXPECT_EQ(entry.format, c.expected);
        EXPECT_EQ(entry.layout, c.layout);
    }
}

TEST(D3D9TextureFormatsTest, SixteenBitLuminanceKeepsItsHighByteWhereL16IsMissing)
{
    GraphicsCapsD3D9 caps = CapsWithEveryFormat();
    EXPECT_EQ(D3D9LuminanceFormat(caps), D3DFMT_L16);
    caps.hasL16 = false;
    EXPECT_EQ(D3D9LuminanceFormat(caps), D3DFMT_L8);
    caps.hasL8 = false;
    EXPECT_EQ(D3D9LuminanceFormat(caps), D3DFMT_A8R8G8B8);

    // 0x12FF would become 0x13 if it were rounded, and 0x0080 must give 0, so the values show that
    // the low byte is cut off.
    const uint16_t row[3] = {0x12FF, 0xAB01, 0x0080};
    uint8_t l16[6] = {};
    ASSERT_TRUE(ConvertD3D9LuminanceRow(row, 3, D3DFMT_L16, l16));
    EXPECT_EQ(std::memcmp(l16, row, sizeof(l16)), 0);
    // The fourth byte is a guard: three pixels of L8 may write only three bytes.
    uint8_t l8[4] = {0, 0, 0, 0x5A};
    ASSERT_TRUE(ConvertD3D9LuminanceRow(row, 3, D3DFMT_L8, l8));
    const uint8_t expectedL8[4] = {0x12, 0xAB, 0x00, 0x5A};
    EXPECT_EQ(std::memcmp(l8, expectedL8, sizeof(l8)), 0);
    uint8_t argb[12] = {};
    ASSERT_TRUE(ConvertD3D9LuminanceRow(row, 3, D3DFMT_A8R8G8B8, argb));
    // Grey repeats the high byte in B, G and R; alpha stays 255 even for the black third pixel.
    const uint8_t expectedArgb[12] = {0x12, 0x12, 0x12, 255, 0xAB, 0xAB, 0xAB, 255, 0, 0, 0, 255};
    EXPECT_EQ(std::memcmp(argb, expectedArgb, sizeof(argb)), 0);
    // A8 is no luminance destination, so the call fails and leaves the buffer alone.
    uint8_t untouched[2] = {7, 7};
    EXPECT_FALSE(ConvertD3D9LuminanceRow(row, 1, D3DFMT_A8, untouched));
    EXPECT_EQ(untouched[0], 7);
}

TEST(D3D9TextureFormatsTest, MipChainsHalveDownToOnePixel)
{
    // 5 x 3 halves to 2 x 1 by integer division. In 8 x 2 the height stays at 1 while the width
    // goes on halving. A mip count of 0 still gives one level, and a width of 0 starts as 1.
    const struct
    {
        int width, height, mips;
        bool hasMipMaps;
        std::vector<std::pair<int, int>> levels;
    } cases[] = {
        {5, 3, 3, true, {{5, 3}, {2, 1}, {1, 1}}},
        {5, 3, 3, false, {{5, 3}}},
        {8, 2, 4, true, {{8, 2}, {4, 1}, {2, 1}, {1, 1}}},
        {4, 4, 0, true, {{4, 4}}},
        {0, 3, 2, true, {{1, 3}, {1, 1}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.mips);
        std::vector<std::pair<int, int>> levels;
        // Copied into pairs because D3D9LevelSize has no comparison operator for EXPECT_EQ.
        for (const D3D9LevelSize& level : D3D9MipLevelSizes(c.width, c.height, c.mips, c.hasMipMaps))
            levels.push_back({level.width, level.height});
        EXPECT_EQ(levels, c.levels);
    }
}

TEST(D3D9TextureFormatsTest, SamplerParametersClampAnisotropyAndFollowTheMipMaps)
{
    D3DCAPS9 aniso8 = {};
    aniso8.RasterCaps = D3DPRASTERCAPS_ANISOTROPY;
    aniso8.MaxAnisotropy = 8;
    D3DCAPS9 aniso8Mag = aniso8;
    aniso8Mag.TextureFilterCaps = D3DPTFILTERCAPS_MAGFANISOTROPIC;
    // The limit of 16 is set without the raster capability, so the case below shows that the
    // capability decides, not the limit.
    D3DCAPS9 noAniso = {};
    noAniso.MaxAnisotropy = 16;
    // Expected values follow the field order of D3D9SamplerParams: address, min, mag and mip
    // filter, anisotropy, bias, sRGB. In the first case min(16, 8) gives 8 and an anisotropic min
    // filter, while bilinear leaves mag linear and mip point.
    const struct
    {
        const char* what;
        int dimension, filter, wrap, anisotropy;
        bool mips;
        int colorSpace;
        const D3DCAPS9& caps;
        D3D9SamplerParams expected;
    } cases[] = {
        {"anisotropy 16 on a device of 8",
         2,
         1,
         0,
         16,
         true,
         0,
         aniso8,
         {D3DTADDRESS_WRAP, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR, D3DTEXF_POINT, 8, 0.0f, false}},
        {"anisotropic magnification",
         2,
         2,
         1,
         4,
         true,
         1,
         aniso8Mag,
         {D3DTADDRESS_CLAMP, D3DTEXF_ANISOTROPIC, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR, 4, 0.0f, true}},
        {"volume textures never",
         3,
         1,
         0,
         16,
         true,
         0,
         aniso8,
         {D3DTADDRESS_WRAP, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_POINT, 1, 0.0f, false}},
        {"a device without anisotropy",
         2,
         1,
         0,
         16,
         true,
         2,
         noAniso,
         {D3DTADDRESS_WRAP, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_POINT, 1, 0.0f, true}},
        {"trilinear without mip-maps",
         2,
         2,
         1,
         1,
         false,
         0,
         aniso8,
         {D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_POINT, 1, 0.0f, false}},
        {"point",
         2,
         0,
         1,
         0,
         true,
         0,
         aniso8,
         {D3DTADDRESS_CLAMP, D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_POINT, 1, 0.0f, false}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const D3D9SamplerParams p =
            ComputeD3D9SamplerParams(c.dimension, c.filter, c.wrap, c.anisotropy, 0.0f, c.mips, c.colorSpace, c.caps);
        EXPECT_EQ(p.address, c.expected.address);
        EXPECT_EQ(p.minFilter, c.expected.minFilter);
        EXPECT_EQ(p.magFilter, c.expected.magFilter);
        EXPECT_EQ(p.mipFilter, c.expected.mipFilter);
        EXPECT_EQ(p.maxAnisotropy, c.expected.maxAnisotropy);
        EXPECT_EQ(p.sRGB, c.expected.sRGB);
    }
    // The table passes a bias of 0 and does not compare it, so it is checked here. -0.5 is exact
    // in a float, which allows a plain equality test.
    EXPECT_EQ(ComputeD3D9SamplerParams(2, 1, 0, 1, -0.5f, true, 0, aniso8).mipBias, -0.5f);
}

TEST(D3D9TextureFormatsTest, CubeTargetFacesAreClampedToTheSixFaces)
{
    // Pairs of the requested face and the face expected after clamping.
    const int cases[][2] = {{7, 5}, {5, 5}, {0, 0}, {3, 3}, {-1, 0}, {1000, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(D3D9CubeFaceOfTarget(c[0]), c[1]) << c[0];
}
} // namespace

namespace
{
TEST(D3D9TextureFormatsTest, LevelsAreWrittenAtTheLockedPitchWithoutTouchingThePadding)
{
    // 16-bit luminance into L8 keeps the high bytes.
    const uint16_t luminance[6] = {0x1100, 0x22FF, 0x3300, 0x4400, 0x5500, 0x6600};
    // Two rows at a pitch of 5: three bytes of pixels and two of padding each.
    std::vector<uint8_t> l8(2 * 5, 0xEE);
    ASSERT_TRUE(WriteD3D9TextureLevel({reinterpret_cast<const uint8_t*>(luminance), sizeof(luminance), 3, 2, 9},
                                      {l8.data(), 5, 2, D3DFMT_L8, 0}));
    EXPECT_EQ(l8, (std::vector<uint8_t>{0x11, 0x22, 0x33, 0xEE, 0xEE, 0x44, 0x55, 0x66, 0xEE, 0xEE}));

    // Float rows as they are.
    const float floats[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    // A row of two floats takes 8 bytes of the 12-byte pitch, so the second row starts at byte 12
    // with 3.0.
    std::vector<uint8_t> rows(2 * 12, 0xEE);
    ASSERT_TRUE(WriteD3D9TextureLevel({reinterpret_cast<const uint8_t*>(floats), sizeof(floats), 2, 2, 18},
                                      {rows.data(), 12, 2, D3DFMT_R32F, 0}));
    float read[2];
    // The bytes are copied out because a byte buffer must not be read through a float pointer.
    std::memcpy(read, rows.data() + 12, sizeof(read));
    EXPECT_EQ(read[0], 3.0f);
    EXPECT_EQ(read[1], 4.0f);
    EXPECT_EQ(rows[8], 0xEE);
    EXPECT_EQ(rows[23], 0xEE);

    // DXT1 8 x 8: two block rows of two 8-byte blocks.
    std::vector<uint8_t> blocks(32);
    // Each byte holds its own index, so a value in the destination tells which source byte landed
    // there.
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = uint8_t(i);
    std::vector<uint8_t> dxt(2 * 20, 0xEE);
    // The lock's row count is in block rows: 8 pixels of height make 2. At a pitch of 20 the
    // second block row goes to byte 20 and begins with source byte 16.
    ASSERT_TRUE(WriteD3D9TextureLevel({blocks.data(), blocks.size(), 8, 8, 10}, {dxt.data(), 20, 2, D3DFMT_DXT1, 0}));
    EXPECT_EQ(dxt[15], 15);
    EXPECT_EQ(dxt[16], 0xEE);
    EXPECT_EQ(dxt[20], 16);
    EXPECT_EQ(dxt[35], 31);
    EXPECT_EQ(dxt[36], 0xEE);

    // RGBA32 into the BGRA layout of A8R8G8B8.
    const uint8_t rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Layout 14 swaps red and blue: 1, 2, 3, 4 becomes 3, 2, 1, 4. The last four bytes are
    // padding.
    std::vector<uint8_t> bgra(12, 0xEE);
    ASSERT_TRUE(WriteD3D9TextureLevel({rgba, sizeof(rgba), 2, 1, 4}, {bgra.data(), 12, 1, D3DFMT_A8R8G8B8, 14}));
    EXPECT_EQ(bgra, (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST(D3D9TextureFormatsTest, LevelsThatDoNotFitTheirDataOrLockAreRefused)
{
    std::vector<uint8_t> source(64, 0x5A);
    // The size cases miss by a little: 2 x 2 pixels of 4 bytes need 16 bytes and get 15, and a row
    // of 4 needs a pitch of 16 and gets 15. DXT1 of 8 x 8 needs two block rows and the lock has
    // one.
    const struct
    {
        const char* what;
        D3D9LevelSource source;
        int pitch, rows, layout;
    } cases[] = {
        {"data shorter than the level", {source.data(), 15, 2, 2, 4}, 8, 2, 14},
        {"pitch below the row", {source.data(), 64, 4, 2, 4}, 15, 2, 14},
        {"fewer rows than the level", {source.data(), 64, 2, 4, 4}, 8, 3, 14},
        {"DXT block rows past the lock", {source.data(), 64, 8, 8, 10}, 16, 1, 0},
        {"16-bit luminance wider than the lock", {source.data(), 64, 8, 1, 9}, 7, 1, 0},
        {"no layout for the data", {source.data(), 64, 2, 2, 21}, 16, 2, 0},
        {"16-bit luminance into another format", {source.data(), 64, 2, 2, 9}, 16, 2, -1},
        {"no data", {nullptr, 64, 2, 2, 4}, 8, 2, 14},
        {"a negative width", {source.data(), 64, -2, 2, 4}, 8, 2, 14},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> locked(64, 0xEE);
        LogCapture log;
        // Layout -1 is this table's mark for a lock in A8, which takes no 16-bit luminance; the
        // other cases lock A8R8G8B8.
        const D3DFORMAT format = c.layout == -1 ? D3DFMT_A8 : D3DFMT_A8R8G8B8;
        EXPECT_FALSE(WriteD3D9TextureLevel(c.source, {locked.data(), c.pitch, c.rows, format, c.layout}));
        // One message per refusal, so a caller need not log again.
        EXPECT_EQ(log.Count(), 1u);
        EXPECT_EQ(locked, std::vector<uint8_t>(64, 0xEE));
    }
}
} // namespace
