/*
 * Builds the translation tables from hand-set caps and levels and compares chosen entries with
 * literal expectations. The first test rebuilds one map under changed caps, the second checks the
 * sRGB pairing by row number, and the third runs a case table through BuildFormatTableGLES. In
 * that table a case names a FormatCaps constant, which the loop copies into a new GraphicsCaps
 * before building the rows.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/EnumMapGLES.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLIncludesGLES.h"

#include <gtest/gtest.h>

// One map object goes through both builds, so an entry surviving from the first would show in the
// second: the 3D target has to go from kGLNoEquivalent to GL_TEXTURE_3D.
TEST(EnumMapGLES, TablesFollowTheCapsAndTheLevel)
{
    GraphicsCaps caps;
    caps.has3DTextures = false;
    EnumMapGLES map;
    BuildEnumMapGLES(map, caps, kGfxLevelES2);
    EXPECT_EQ(GetTextureTargetGLES(map, kTexDim3D), kGLNoEquivalent);
    EXPECT_EQ(GetTextureTargetGLES(map, kTexDim2D), uint32_t(GL_TEXTURE_2D));
    EXPECT_EQ(GetTextureTargetGLES(map, 99), kGLNoEquivalent);

    caps.has3DTextures = true;
    BuildEnumMapGLES(map, caps, kGfxLevelCore45);
    EXPECT_EQ(GetTextureTargetGLES(map, kTexDim3D), uint32_t(GL_TEXTURE_3D)) << "rebuilt per activation";
    // Index 6 maps to row 0, the row the format test expects to be all zeros.
    EXPECT_EQ(map.textureFormat[6], 0) << "a format with no row";
    EXPECT_EQ(kCompareFunctionGLES[0], uint32_t(GL_ALWAYS));
}

TEST(EnumMapGLES, SRGBCompanionsPairLinearRows)
{
    // Rows 1 and 2 form a pair and both give 2, as 33 and 34 both give 34. Row 72 is the last one;
    // 73 lies one past the table and has to come back unchanged.
    const struct
    {
        int row, srgb;
    } cases[] = {{0, 0}, {1, 2}, {2, 2}, {11, 11}, {33, 34}, {34, 34}, {72, 72}, {73, 73}};
    for (const auto& c : cases)
        EXPECT_EQ(GetSRGBFormatGLES(c.row), c.srgb) << "row " << c.row;
}

namespace
{
// The caps the format table reads.
struct FormatCaps
{
    bool storage, srgb;
    // Copied to textureSwizzleLevel. The cases expect 1 to be enough for BGRA external data on row
    // 7, and use 2 where row 13 becomes red with a swizzle.
    int swizzle;
    bool depth24, packed;
    // Defaulted, so the constants that list five values leave it false.
    bool noETCStorage = false;
};
constexpr FormatCaps kBare{false, false, 0, false, false};
constexpr FormatCaps kStorage{true, false, 0, false, false};
constexpr FormatCaps kSRGB{false, true, 0, false, false};
constexpr FormatCaps kStorageSRGB{true, true, 0, false, false};
constexpr FormatCaps kSwizzle{true, false, 2, false, false};
constexpr FormatCaps kBGRA{false, false, 1, false, false};
constexpr FormatCaps kBGRAStorage{true, false, 1, false, false};
constexpr FormatCaps kDepth24{false, false, 0, true, false};
// Sets depth24 as well, so row 30 shows that the packed format wins over the plain 24-bit one.
constexpr FormatCaps kPacked{false, false, 0, true, true};
constexpr FormatCaps kNoETCStorage{true, false, 0, false, false, true};
} // namespace

TEST(EnumMapGLES, FormatRowsFollowTheLevelAndTheCaps)
{
    const uint32_t I = kFormatFlagImmutableStorage;
    const uint32_t half = kFormatFlagFloat16;
    // Row 30 is expected to carry both flags even when its internal format is depth only, such as
    // GL_DEPTH_COMPONENT16.
    const uint32_t ds = kFormatFlagDepth | kFormatFlagStencil;
    // Holds the immutable flag although kBare has no texture storage: the ETC rows are expected to
    // lose it through disallowETCTextureStorage, as the last case does with etc & ~I.
    const uint32_t etc = kFormatFlagCompressed | kFormatFlagMipChainEndsAt4 | I;
    const struct
    {
        GfxDeviceLevelGL level;
        FormatCaps caps;
        int row;
        FormatDescGLES expected;
    } cases[] = {
        {kGfxLevelES2, kBare, 0, {0, 0, 0, 0, 0}},
        // sRGB on OpenGL ES 2.0: the EXT names unsized, sized with storage.
        {kGfxLevelES2, kSRGB, 4, {GL_SRGB_ALPHA_EXT, GL_SRGB_ALPHA_EXT, GL_UNSIGNED_BYTE, 0, 4}},
        {kGfxLevelES2, kStorageSRGB, 4, {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, I, 4}},
        {kGfxLevelES2, kBare, 2, {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 0, 3}},
        {kGfxLevelES3, kBare, 2, {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 0, 3}},
        {kGfxLevelES3, kStorageSRGB, 2, {GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE, I, 3}},
        // Alpha-only: red with a swizzle where swizzles exist.
        {kGfxLevelES3, kSwizzle, 13, {GL_R8, GL_RED, GL_UNSIGNED_BYTE, I, 7}},
        {kGfxLevelES2, kSwizzle, 13, {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 0, 7}},
        {kGfxLevelES3, kStorage, 13, {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 0, 7}},
        // BGRA: the extension's names on OpenGL ES, RGBA8 storage on desktop.
        {kGfxLevelES2, kBGRA, 7, {GL_BGRA_EXT, GL_BGRA_EXT, GL_UNSIGNED_BYTE, 0, 6}},
        {kGfxLevelES2, kBGRAStorage, 7, {GL_BGRA8_EXT, GL_BGRA_EXT, GL_UNSIGNED_BYTE, I, 6}},
        {kGfxLevelCore45, kBGRAStorage, 7, {GL_RGBA8, GL_BGRA_EXT, GL_UNSIGNED_BYTE, I, 6}},
        {kGfxLevelCore45, kStorage, 7, {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, I, 6}},
        {kGfxLevelES2, kBare, 19, {GL_R16F, GL_RED, GL_HALF_FLOAT_OES, half, 1}},
        {kGfxLevelCore45, kBare, 19, {GL_R16F, GL_RED, GL_HALF_FLOAT, half, 1}},
        // Depth with stencil as far as the caps go.
        {kGfxLevelES2, kBare, 30, {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, ds, 4}},
        {kGfxLevelES2, kDepth24, 30, {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, ds, 4}},
        {kGfxLevelES3, kPacked, 30, {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, ds, 4}},
        // ETC2 falls back to ETC1 on OpenGL ES 2.0.
        {kGfxLevelES2, kBare, 49, {GL_ETC1_RGB8_OES, 0, 0, etc, 3}},
        {kGfxLevelES2, kBare, 50, {GL_ETC1_RGB8_OES, 0, 0, etc, 3}},
        {kGfxLevelES3, kBare, 49, {GL_COMPRESSED_RGB8_ETC2, 0, 0, etc, 3}},
        {kGfxLevelES3, kBare, 50, {GL_COMPRESSED_SRGB8_ETC2, 0, 0, etc, 3}},
        {kGfxLevelES3, kNoETCStorage, 49, {GL_COMPRESSED_RGB8_ETC2, 0, 0, etc & ~I, 3}},
    };
    for (const auto& c : cases)
    {
        GraphicsCaps caps;
        caps.gl.hasTextureStorage = c.caps.storage;
        caps.gl.hasSRGBTextures = c.caps.srgb;
        caps.gl.textureSwizzleLevel = c.caps.swizzle;
        caps.gl.hasDepth24 = c.caps.depth24;
        caps.hasPackedDepthStencil = c.caps.packed;
        caps.gl.disallowETCTextureStorage = c.caps.noETCStorage;
        FormatDescGLES rows[kGLESFormatCount];
        BuildFormatTableGLES(rows, caps, c.level);
        const FormatDescGLES& row = rows[c.row];
        const FormatDescGLES& expected = c.expected;
        // EXPECT failures do not end the loop, so the trace tells which case a mismatch belongs
        // to.
        SCOPED_TRACE(::testing::Message()
                     << "level " << int(c.level) << " row " << c.row << " storage " << c.caps.storage << " sRGB "
                     << c.caps.srgb << " swizzle " << c.caps.swizzle);
        EXPECT_EQ(row.internalFormat, expected.internalFormat);
        EXPECT_EQ(row.externalFormat, expected.externalFormat);
        EXPECT_EQ(row.type, expected.type);
        EXPECT_EQ(row.flags, expected.flags);
        EXPECT_EQ(row.swizzle, expected.swizzle);
    }
}
