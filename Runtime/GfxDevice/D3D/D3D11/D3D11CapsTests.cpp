/*
 * Pins down how Direct3D 11 adapter data and device levels turn into the capability values the
 * rest of the engine reads. Small conversions come first: feature level to level index and text,
 * vendor number to name, memory sizes to megabytes, UTF-16 adapter name to UTF-8. The remaining
 * tests run SetD3D11LevelCaps on a fresh GraphicsCaps and compare the fields it leaves behind.
 * Expected values sit in literal tables, so a change to a limit must be made here as well. Levels
 * are the indices 0 to 5, not the hexadecimal feature levels.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Caps.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <gtest/gtest.h>

#include <string>

namespace d3d11_caps_tests
{
using namespace d3d11;

TEST(D3D11CapsTest, FeatureLevelsGiveTheirDeviceLevelAndVersionText)
{
    const struct
    {
        uint32_t featureLevel;
        int level;
        const char* text;
    } cases[] = {{0x9100, 0, "Direct3D 11.0 [level 9.1]"},  {0x9200, 1, "Direct3D 11.0 [level 9.2]"},
                 {0x9300, 2, "Direct3D 11.0 [level 9.3]"},  {0xA000, 3, "Direct3D 11.0 [level 10.0]"},
                 {0xA100, 4, "Direct3D 11.0 [level 10.1]"}, {0xB000, 5, "Direct3D 11.0 [level 11.0]"},
                 {0xB100, 5, "Direct3D 11.0 [level 11.1]"}};
    for (const auto& c : cases)
    {
        // The trace adds the feature level to a failure message, since the expectations inside the
        // loop share the same source lines.
        SCOPED_TRACE(c.featureLevel);
        EXPECT_EQ(D3D11DeviceLevelFromFeatureLevel(c.featureLevel), c.level);
        EXPECT_EQ(D3D11VersionString(c.featureLevel), c.text);
    }
}

// The number in an unknown vendor's text is hexadecimal without prefix or padding. 0x10005 must
// print all five digits, which shows that the ID is not cut to 16 bits. NVIDIA is listed under two
// IDs, and ID 0 has a name of its own rather than counting as unknown.
TEST(D3D11CapsTest, VendorsAreNamedByTheFirstMatchingRowOrByTheirNumber)
{
    const struct
    {
        uint32_t id;
        const char* name;
    } cases[] = {{0x10DE, "NVIDIA"},
                 {0x4144564E, "NVIDIA"},
                 {0x0000, "REFERENCE"},
                 {0x8086, "Intel"},
                 {0x1002, "ATI"},
                 {0x104A, "Imagination Technologies"},
                 {0x1106, "VIA/S3"},
                 {0x4D4F4351, "Qualcomm"},
                 {0x15AD, "VMWare"},
                 {0x1234, "Unknown (ID=1234)"},
                 {0x10005, "Unknown (ID=10005)"}};
    for (const auto& c : cases)
        EXPECT_EQ(D3D11VendorName(c.id), c.name) << std::hex << c.id;
}

// Dedicated video memory below 512 MB gains half the shared memory: 256 + 4096 / 2 = 2304, while
// exactly 512 stays 512. With less than one whole megabyte of it, dedicated system memory is used
// alone (300), and failing that all of the shared memory (512). The result never drops below 128
// in these cases: 64 + 64 / 2 = 96 is raised to 128, and so is 0.
TEST(D3D11CapsTest, VideoMemoryAddsHalfTheSharedMemoryToSmallDedicatedMemory)
{
    const uint64_t MB = 1024 * 1024;
    const struct
    {
        uint64_t dedicatedVideo, dedicatedSystem, sharedSystem;
        float expected;
    } cases[] = {
        {256 * MB, 0, 4096 * MB, 2304.0f}, {1024 * MB, 0, 4096 * MB, 1024.0f},
        {1024 * MB, 0, 0, 1024.0f},        {511 * MB, 0, 2 * MB, 512.0f},
        {512 * MB, 0, 4096 * MB, 512.0f},  {0, 0, 512 * MB, 512.0f},
        {0, 300 * MB, 4096 * MB, 300.0f},  {0, 0, 0, 128.0f},
        {64 * MB, 0, 64 * MB, 128.0f},     {MB - 1, 0, 4096 * MB, 4096.0f},
    };
    for (const auto& c : cases)
    {
        // Whole megabytes are enough to tell the rows apart; the MB - 1 row prints as 0, which is
        // also how the conversion is expected to treat it.
        SCOPED_TRACE(testing::Message() << c.dedicatedVideo / MB << " " << c.dedicatedSystem / MB << " "
                                        << c.sharedSystem / MB);
        EXPECT_EQ(D3D11VideoMemoryMB(c.dedicatedVideo, c.dedicatedSystem, c.sharedSystem), c.expected);
    }
}

TEST(D3D11CapsTest, AdapterNamesBecomeUTF8OfAtMost1024Bytes)
{
    // Covers each UTF-8 length: ASCII takes one byte, 0x00E9 two, 0x20AC three, and the pair
    // 0xD83D 0xDE00 joins into one four-byte character. The lone 0xDC00 has no partner and becomes
    // the replacement character EF BF BD. The final 0 has to end the conversion, because the count
    // of 128 passed below is larger than the array.
    const char16_t name[] = {u'G', u'P', u'U', u' ', 0x00E9, 0x20AC, 0xD83D, 0xDE00, 0xDC00, 0};
    EXPECT_EQ(D3D11AdapterNameToUTF8(name, 128), "GPU \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD");
    // No terminator within the count: stops at the count.
    EXPECT_EQ(D3D11AdapterNameToUTF8(name, 3), "GPU");
    // 2000 characters of three bytes would need 6000 bytes. The cut must fall between characters:
    // 341 * 3 = 1023 fits in 1024, and a 342nd would need 1026.
    std::u16string longName(2000, 0x20AC);
    const std::string text = D3D11AdapterNameToUTF8(longName.c_str(), longName.size());
    EXPECT_EQ(text.size(), 1023u); // 341 whole three-byte characters
}

// Rows follow the declaration order of the struct, so a new column must go into the same position
// in every row. Version 1000 is passed throughout, which keeps the Windows-dependent cube map rule
// out of this table.
TEST(D3D11CapsTest, EveryLevelGivesItsLimitsAndFeatures)
{
    const struct
    {
        int level;
        int shaderLevel, maxAniso, maxTexture, maxCube, targets, textureUnits, npot;
        bool mixedDepths, separateAlpha, compute, instancing, randomWrite, srgb, skinning, halfVertices, byteVertices,
            level9MipRules;
    } cases[] = {
        {0, 20, 2, 2048, 512, 1, 16, 1, false, false, false, false, false, false, false, false, false, true},
        {1, 20, 16, 2048, 512, 1, 16, 1, false, true, false, false, false, false, false, false, false, true},
        {2, 20, 16, 4096, 4096, 4, 16, 1, false, true, false, false, false, false, false, true, false, true},
        {3, 40, 16, 8192, 8192, 8, 32, 2, true, true, false, true, false, true, true, true, true, false},
        {4, 41, 16, 8192, 8192, 8, 32, 2, true, true, false, true, false, true, true, true, true, false},
        {5, 50, 16, 16384, 16384, 8, 32, 2, true, true, true, true, true, true, true, true, true, false},
    };
    // Render texture formats 0-21 by level; 7 and 9 keep what was there
    // (set true beforehand).
    const int minimum[22] = {0, 3, 2, 3, 6, 6, 6, -1, 3, -1, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0, 6};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.level);
        GraphicsCaps caps;
        // These two must be set before the call; starting from true makes it visible if the call
        // clears them.
        caps.supportsRenderTextureFormat[7] = caps.supportsRenderTextureFormat[9] = true;
        SetD3D11LevelCaps(caps, c.level, 1000);
        EXPECT_EQ(caps.d3d11FeatureLevel, c.level);
        EXPECT_EQ(caps.shaderCaps, c.shaderLevel);
        EXPECT_EQ(caps.maxAnisoLevel, c.maxAniso);
        EXPECT_EQ(caps.maxTextureSize, c.maxTexture);
        EXPECT_EQ(caps.maxRenderTextureSize, c.maxTexture);
        EXPECT_EQ(caps.maxCubeMapSize, c.maxCube);
        EXPECT_EQ(caps.maxMRTs, c.targets);
        EXPECT_EQ(caps.maxTexUnits, c.textureUnits);
        EXPECT_EQ(caps.maxTexImageUnits, c.textureUnits);
        EXPECT_EQ(caps.npotTextures, c.npot);
        EXPECT_EQ(caps.npotRenderTextures, c.npot);
        EXPECT_EQ(caps.hasRenderTargetArrayIndependentBitDepths, c.mixedDepths);
        EXPECT_EQ(caps.hasSeparateAlphaBlend, c.separateAlpha);
        EXPECT_EQ(caps.hasComputeShaders, c.compute);
        EXPECT_EQ(caps.hasInstancing, c.instancing);
        EXPECT_EQ(caps.hasRandomWriteRenderTextures, c.randomWrite);
        EXPECT_EQ(caps.hasSRGBReadWrite, c.srgb);
        EXPECT_EQ(caps.hasGPUSkinning, c.skinning);
        EXPECT_EQ(caps.hasHalfFloatVertexChannels, c.halfVertices);
        EXPECT_EQ(caps.hasByteVertexChannels, c.byteVertices);
        EXPECT_EQ(caps.mipMapped3DRenderTexturesBroken, c.level9MipRules);
        EXPECT_FALSE(caps.mipMappedCubeRenderTexturesBroken); // Windows 10
        for (int format = 0; format < 22; ++format)
        {
            SCOPED_TRACE(format);
            // A minimum of 0 holds on every level and 6 on none, as the highest level is 5. Format
            // 10 has minimum 4, so it is expected false on level 3 and true on level 4.
            const bool expected = minimum[format] < 0 ? true : c.level >= minimum[format];
            EXPECT_EQ(caps.supportsRenderTextureFormat[format], expected);
        }
        // The depth texture and shadow features switch together at level 3, which is 10.0.
        EXPECT_EQ(caps.hasNativeDepthTexture, c.level >= 3);
        EXPECT_EQ(caps.hasSampledRenderTargetDepth, c.level >= 3);
        EXPECT_EQ(caps.hasNativeShadowMap, c.level >= 3);
        EXPECT_EQ(caps.hasShadows, c.level >= 3);

        // The same on every level.
        EXPECT_EQ(caps.deviceFeatureMask, 142u);
        EXPECT_EQ(caps.maxVSyncInterval, 4);
        EXPECT_EQ(caps.maxTexCoords, 8);
        EXPECT_TRUE(caps.hasAnisoFilter && caps.hasMipLevelBias && caps.hasMultiSampleRenderTextures);
        EXPECT_TRUE(caps.hasBlendSquare && caps.hasBlendSub && caps.hasBlendMinMax && caps.hasDXTCompression);
        EXPECT_TRUE(caps.hasMipMappedRenderTextures && caps.has3DTextures && caps.hasRenderToTexture);
        EXPECT_TRUE(caps.hasRenderToCubemap && caps.hasStencil && caps.hasPackedDepthStencil);
        EXPECT_TRUE(caps.hasTwoSidedStencil);
        EXPECT_FALSE(caps.hasClearLimitedToViewport);
        EXPECT_FALSE(caps.reversedVertexColorByteOrder);
        EXPECT_FALSE(caps.level9DepthSampling);
        // The level setup is expected to leave this string empty.
        EXPECT_TRUE(caps.driverLibraryString.empty());
    }
}

// Repeats a few level 3 values as plain literals, independent of the big table. Formats 8 and 10
// lie on either side of the boundary: the first needs level 3, the second level 4.
TEST(D3D11CapsTest, Level10ReportsItsShaderModelTargetsAndFormats)
{
    GraphicsCaps caps;
    SetD3D11LevelCaps(caps, 3, 1000);
    EXPECT_EQ(caps.shaderCaps, 40);
    EXPECT_EQ(caps.maxMRTs, 8);
    EXPECT_EQ(caps.npotTextures, 2);
    EXPECT_FALSE(caps.hasComputeShaders);
    EXPECT_FALSE(caps.supportsRenderTextureFormat[10]);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[8]);
}

// Both results need a level below 3. Cube mips are lost when the version is also under 630, so 620
// and 0 lose them and 630 does not. The patch depends on the renderer name instead of the version:
// the 330 and 305 get it, the 420 does not, and the match also works behind a leading "Qualcomm".
TEST(D3D11CapsTest, CubeMipsAreDroppedOnLevel9BeforeWindows81AndAdrenoGetsItsPatch)
{
    const struct
    {
        int level;
        int windowsVersion;
        const char* renderer;
        bool noCubeMips;
        bool adrenoPatch;
    } cases[] = {
        {2, 620, "Adreno 330", true, true},    {2, 630, "Adreno 330", false, true},
        {3, 620, "Adreno 330", false, false},  {0, 0, "Qualcomm Adreno 305", true, true},
        {2, 1000, "Adreno 420", false, false}, {2, 1000, "Microsoft Basic Render", false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.windowsVersion << " " << c.renderer);
        GraphicsCaps caps;
        // The renderer name is an input to the level setup, so it has to be in place before the
        // call.
        caps.rendererString = c.renderer;
        SetD3D11LevelCaps(caps, c.level, c.windowsVersion);
        EXPECT_EQ(caps.mipMappedCubeRenderTexturesBroken, c.noCubeMips);
        EXPECT_EQ(caps.adreno3xxLevel9Patch, c.adrenoPatch);
    }
}

TEST(D3D11CapsTest, LevelsOutsideTheTableCountAsLevel11)
{
    // One value just below the table, one just above and one far out; each must be stored as 5,
    // not merely use the limits of level 5.
    for (int level : {-1, 6, 1000})
    {
        GraphicsCaps caps;
        SetD3D11LevelCaps(caps, level, 1000);
        EXPECT_EQ(caps.d3d11FeatureLevel, 5);
        EXPECT_EQ(caps.maxTextureSize, 16384);
    }
}
} // namespace d3d11_caps_tests
