/*
 * Checks the capability helpers on fixed inputs, then the whole record against a live device. The
 * plain tests need no device: they feed levels, sizes, names and counts to one helper at a time
 * and compare with values written out here. The live fixture asks the device the same questions
 * through its own queries, so that InitD3D12GraphicsCaps is not judged by its own answers. Text
 * output is checked too, through LogCapture for errors and through the fixture's Printed() for the
 * console summary.
 */
#include "Runtime/GfxDevice/D3D12/D3D12Caps.h"

#include "Runtime/GfxDevice/D3D12/D3D12RenderTextureFormats.h"
#include "Runtime/GfxDevice/D3D12/D3D12TestDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace d3d12_caps_tests
{
// The last two cases show that the index and the text part ways below 11.0: 0x9300 shares index 5
// with 0xb000 but still prints as 9.3.
TEST(D3D12CapsTest, FeatureLevelsGiveTheirTableIndexAndVersionText)
{
    const struct
    {
        uint32_t level;
        int index;
        const char* text;
    } cases[] = {{0xb000, 5, "Direct3D 12 [level 11.0]"}, {0xb100, 6, "Direct3D 12 [level 11.1]"},
                 {0xc000, 7, "Direct3D 12 [level 12.0]"}, {0xc100, 8, "Direct3D 12 [level 12.1]"},
                 {0xa000, 5, "Direct3D 12 [level 10.0]"}, {0x9300, 5, "Direct3D 12 [level 9.3]"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(D3D12FeatureLevelIndex(c.level), c.index);
        EXPECT_EQ(D3D12VersionText(c.level), c.text);
    }
}

// Two different numbers lead to the same NVIDIA name, and 0 is a known entry rather than an
// unknown vendor. The fallback prints the number in hexadecimal without a 0x prefix.
TEST(D3D12CapsTest, VendorsAreNamedByTheFirstMatchOrByTheirNumber)
{
    EXPECT_EQ(D3D12VendorName(0x4144564E), "NVIDIA");
    EXPECT_EQ(D3D12VendorName(0x10DE), "NVIDIA");
    EXPECT_EQ(D3D12VendorName(0x0000), "REFERENCE");
    EXPECT_EQ(D3D12VendorName(0x1414), "Microsoft");
    // Mesa's software device has a Khronos vendor number, not in the table.
    EXPECT_EQ(D3D12VendorName(0x10005), "Unknown (ID=10005)");
}

TEST(D3D12CapsTest, VideoMemoryFollowsTheDedicatedThenSystemRule)
{
    const uint64_t MB = 1024 * 1024;
    // Below 512 MB half the shared memory is added: 256 + 8192 / 2 = 4352.
    EXPECT_EQ(D3D12VideoMemoryMB(256 * MB, 0, 8192 * MB), 4352.0f);
    // With no dedicated video memory, dedicated system memory wins, and the larger shared amount
    // is ignored.
    EXPECT_EQ(D3D12VideoMemoryMB(0, 128 * MB, 8192 * MB), 128.0f);
    // As the last resort the shared memory counts in full, not halved.
    EXPECT_EQ(D3D12VideoMemoryMB(0, 0, 8192 * MB), 8192.0f);
    // The edge of the rule: 512 is no longer small, so nothing is added. At 511 the result would
    // be 511 + 4096.
    EXPECT_EQ(D3D12VideoMemoryMB(512 * MB, 0, 8192 * MB), 512.0f);
    EXPECT_EQ(D3D12VideoMemoryMB(0, 0, 0), 0.0f);
}

TEST(D3D12CapsTest, BindingTiersReportTheFirstLimitAProgramIsOver)
{
    const char* none = "";
    const struct
    {
        // The fields run shader resource views, constant buffers, samplers, other, which is not
        // the order in which they are checked. {129, 15, 17, 0} is over all three limits, yet the
        // message is the one for its 15 constant buffers.
        D3D12ProgramResourceCounts counts;
        uint32_t tier;
        bool within;
        const char* message;
    } cases[] = {
        {{128, 14, 16, 0}, 1, true, none},
        {{129, 15, 17, 0},
         1,
         false,
         "Resource binding tier 1 only supports 14 CBVs per shader stage. Shader uses: 15."},
        {{129, 14, 17, 0},
         1,
         false,
         "Resource binding tier 1 only supports 128 SRVs per shader stage. Shader uses: 129."},
        {{128, 14, 17, 0},
         1,
         false,
         "Resource binding tier 1 only supports 16 samplers per shader stage. Shader uses: 17."},
        {{1000, 15, 1000, 0},
         2,
         false,
         "Resource binding tier 2 only supports 14 CBVs per shader stage. Shader uses: 15."},
        {{1000, 14, 1000, 0}, 2, true, none},
        {{1000, 1000, 1000, 0}, 3, true, none},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        // A fresh capture for each case, so that the count below covers this one call.
        LogCapture log;
        EXPECT_EQ(CheckD3D12ResourceBindingLimits(c.counts, c.tier), c.within);
        const auto entries = log.Entries();
        // One entry even when several limits are exceeded, and none at or below the limits. It is
        // an ASSERT because entries[0] is read next and must exist.
        ASSERT_EQ(entries.size(), c.within ? 0u : 1u);
        if (!c.within)
        {
            // Searches within the entry, so other text around the message does not fail the test.
            EXPECT_NE(entries[0].text.find(c.message), std::string::npos) << entries[0].text;
        }
    }
}

TEST(D3D12CapsTest, AdapterNamesBecomeUTF8)
{
    // U+00E9 takes two bytes and U+20AC three. The pair 0xD83D, 0xDE00 joins as 0x10000 + 0x3D *
    // 0x400 + 0x200 = 0x1F600, four bytes. EF BF BD is U+FFFD, given for a lone half and for
    // 0x110000, which is just past the last code point. The two cases with a WCHAR cast need a
    // WCHAR wider than 16 bits: cut to 16 bits, 0x1F600 would be 0xF600.
    const struct
    {
        WCHAR name[4];
        size_t count;
        const char* utf8;
    } cases[] = {
        {{'l', 'v', 'p', 0}, 4, "lvp"},
        {{'a', 'b', 'c', 'd'}, 4, "abcd"}, // no terminator: the count ends it
        {{'a', 'b', 'c', 'd'}, 2, "ab"},
        {{0xE9, 0x20AC, 0}, 4, "\xC3\xA9\xE2\x82\xAC"},
        {{0xD83D, 0xDE00, 0}, 4, "\xF0\x9F\x98\x80"}, // a UTF-16 pair
        {{WCHAR(0x1F600), 0}, 4, "\xF0\x9F\x98\x80"}, // the same code point, wide
        {{0xD83D, 'x', 0}, 4, "\xEF\xBF\xBDx"},       // a lone half
        {{0xD83D, 0}, 1, "\xEF\xBF\xBD"},             // a pair cut by the count
        {{WCHAR(0x110000), 0}, 4, "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(D3D12AdapterNameToUTF8(c.name, c.count), c.utf8);
    }
    // At most 1024 bytes, and no character cut in two.
    WCHAR euros[400];
    // Fills the whole array and leaves no terminator, so the count of 400 is what bounds the read.
    for (WCHAR& unit : euros)
        unit = 0x20AC;
    // Each euro sign is three bytes: 341 of them make 1023, and one more would make 1026, over the
    // limit. A cut at exactly 1024 would leave the first byte of a broken character.
    EXPECT_EQ(D3D12AdapterNameToUTF8(euros, 400).size(), 1023u);
}

// The expected limits are spelled out again rather than read from the code's table, so a change to
// a row there has to be made here as well.
TEST(D3D12CapsTest, FeatureLevelTablesGiveTheLimitsAndTheRenderTextureFormats)
{
    const struct
    {
        int shaderLevel, maxTexture, maxCube, maxAniso, targets;
    } levels[9] = {{20, 2048, 512, 2, 1},     {20, 2048, 512, 16, 1},    {20, 4096, 4096, 16, 4},
                   {40, 8192, 8192, 16, 8},   {41, 8192, 8192, 16, 8},   {50, 16384, 16384, 16, 8},
                   {50, 16384, 16384, 16, 8}, {50, 16384, 16384, 16, 8}, {50, 16384, 16384, 16, 8}};
    for (int index = 0; index < 9; ++index)
    {
        SCOPED_TRACE(index);
        // Runs with the format flags first all false, then all true. One start value alone could
        // not tell a flag that was written from one that already held the right answer, nor show
        // that formats 7 and 9 are left untouched.
        for (bool start : {false, true})
        {
            GraphicsCaps caps;
            for (bool& supported : caps.supportsRenderTextureFormat)
                supported = start;
            SetD3D12FeatureLevelCaps(caps, index);
            EXPECT_EQ(caps.shaderCaps, levels[index].shaderLevel);
            EXPECT_EQ(caps.maxTextureSize, levels[index].maxTexture);
            EXPECT_EQ(caps.maxRenderTextureSize, levels[index].maxTexture);
            EXPECT_EQ(caps.maxCubeMapSize, levels[index].maxCube);
            EXPECT_EQ(caps.maxAnisoLevel, levels[index].maxAniso);
            EXPECT_EQ(caps.maxMRTs, levels[index].targets);
            const bool* rt = caps.supportsRenderTextureFormat;
            // Never on this device, at any level.
            for (int format : {4, 5, 6, 21})
                EXPECT_FALSE(rt[format]) << format;
            // The record's own: left as they were.
            EXPECT_EQ(rt[7], start);
            EXPECT_EQ(rt[9], start);
            // Formats 0 and 20 have minimum index 0, so they are renderable at each level, even
            // when the flags start out false.
            EXPECT_TRUE(rt[0]);
            EXPECT_TRUE(rt[20]);
            // Formats 2 and 10 are the odd ones, starting one index below and one above the group
            // that begins at 3.
            EXPECT_EQ(rt[2], index >= 2);
            EXPECT_EQ(rt[10], index >= 4);
            for (int format : {1, 3, 8, 11, 12, 13, 14, 15, 16, 17, 18, 19})
                EXPECT_EQ(rt[format], index >= 3) << format;
            // Depth and shadows follow the two depth formats.
            EXPECT_EQ(caps.hasNativeDepthTexture, index >= 3);
            EXPECT_EQ(caps.hasNativeShadowMap, index >= 3);
            EXPECT_EQ(caps.hasShadowComparisonSamplers, index >= 3);
            EXPECT_EQ(caps.hasShadows, index >= 3);
        }
    }
}

TEST(D3D12CapsTest, RenderTextureFormatsHaveTheirOwnSRGBFormOnlyForZeroAndTwenty)
{
    // Runs one past each end, to -1 and 22, so that numbers outside the table are covered as well.
    for (int format = -1; format <= 22; ++format)
    {
        SCOPED_TRACE(format);
        const DXGI_FORMAT linear = GetRenderTextureDXGIFormat(format, false);
        const DXGI_FORMAT srgb = GetRenderTextureDXGIFormat(format, true);
        if (format == 0)
        {
            EXPECT_EQ(linear, DXGI_FORMAT_R8G8B8A8_UNORM);
            EXPECT_EQ(srgb, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
        }
        else if (format == 20)
        {
            EXPECT_EQ(linear, DXGI_FORMAT_B8G8R8A8_UNORM);
            EXPECT_EQ(srgb, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB);
        }
        else
        {
            // Also holds for formats without a DXGI equivalent, where both calls give
            // DXGI_FORMAT_UNKNOWN.
            EXPECT_EQ(linear, srgb);
        }
    }
    EXPECT_EQ(GetRenderTextureDXGIFormat(1, false), DXGI_FORMAT_D24_UNORM_S8_UINT);
    EXPECT_EQ(GetRenderTextureDXGIFormat(3, false), DXGI_FORMAT_D16_UNORM);
    EXPECT_EQ(GetRenderTextureDXGIFormat(-1, false), DXGI_FORMAT_UNKNOWN);
    EXPECT_EQ(GetRenderTextureDXGIFormat(22, true), DXGI_FORMAT_UNKNOWN);
    // A depth surface that is also sampled needs a typeless format, since a resource created as
    // D16 or D24S8 cannot have a shader resource view. Mode 0 and modes outside 1 and 2 have no
    // format in either form.
    const struct
    {
        int mode;
        bool sampled;
        DXGI_FORMAT format;
    } depths[] = {{0, false, DXGI_FORMAT_UNKNOWN},           {0, true, DXGI_FORMAT_UNKNOWN},
                  {1, false, DXGI_FORMAT_D16_UNORM},         {1, true, DXGI_FORMAT_R16_TYPELESS},
                  {2, false, DXGI_FORMAT_D24_UNORM_S8_UINT}, {2, true, DXGI_FORMAT_R24G8_TYPELESS},
                  {3, false, DXGI_FORMAT_UNKNOWN},           {-1, true, DXGI_FORMAT_UNKNOWN}};
    for (const auto& d : depths)
        EXPECT_EQ(GetDepthDXGIFormat(d.mode, d.sampled), d.format) << d.mode << " " << d.sampled;
}

// Depends on no adapter or device being available when it runs: InitD3D12GraphicsCaps then returns
// before its first write.
TEST(D3D12CapsTest, WithNoRuntimeLoadedTheRecordIsLeftAlone)
{
    GraphicsCaps caps;
    // A marker that the function would overwrite with the adapter's name if it got that far.
    caps.rendererString = "before";
    EXPECT_FALSE(InitD3D12GraphicsCaps(caps));
    EXPECT_STREQ(caps.rendererString.c_str(), "before");
    EXPECT_EQ(caps.shaderCaps, GraphicsCaps().shaderCaps);
    // A new record holds -1 here. A filled one could not, since the mask is made of the bits 4, 16
    // and 256 alone.
    EXPECT_EQ(caps.supportedMSAASampleCounts[0], -1);
}

// The record filled on the live device, against what the device itself
// answers to the same questions.
class D3D12LiveCapsTest : public D3D12DeviceTest
{
protected:
    // Bit (1 << n) for each of 2, 4 and 8 samples the device has a quality
    // level of `format` for.
    int SampleCounts(DXGI_FORMAT format)
    {
        int mask = 0;
        // Written separately from D3D12SampleCountMask, whose results it is compared with. It has
        // no early return for DXGI_FORMAT_UNKNOWN: the device itself is asked, and the 0 expected
        // for such formats relies on it reporting no quality levels.
        for (UINT samples : {2u, 4u, 8u})
        {
            D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS levels;
            std::memset(&levels, 0, sizeof(levels));
            levels.Format = format;
            levels.SampleCount = samples;
            if (SUCCEEDED(
                    m_Device->CheckFeatureSupport(D3D12_FEATURE_MULTISAMPLE_QUALITY_LEVELS, &levels, sizeof(levels))) &&
                levels.NumQualityLevels > 0)
                mask |= 1 << samples;
        }
        return mask;
    }
    D3D12_FORMAT_SUPPORT1 FormatSupport(DXGI_FORMAT format)
    {
        D3D12_FEATURE_DATA_FORMAT_SUPPORT support;
        // The result of the query is not checked, so the zeroed structure is what makes a failure
        // read as no support at all.
        std::memset(&support, 0, sizeof(support));
        support.Format = format;
        m_Device->CheckFeatureSupport(D3D12_FEATURE_FORMAT_SUPPORT, &support, sizeof(support));
        return support.Support1;
    }
};

TEST_F(D3D12LiveCapsTest, TheRecordSaysWhatTheDeviceReports)
{
    GraphicsCaps caps;
    // What is printed accumulates: the load's lines come first.
    const size_t loaded = Printed().size();
    ASSERT_TRUE(InitD3D12GraphicsCaps(caps));
    // Keeps just what this call printed, so that the summary can be expected at position 0.
    const std::string printed = Printed().substr(loaded);

    // Names and identifiers from the adapter.
    DXGI_ADAPTER_DESC1 desc;
    std::memset(&desc, 0, sizeof(desc));
    ASSERT_TRUE(SUCCEEDED(GetD3D12Adapter()->GetDesc1(&desc)));
    EXPECT_STREQ(caps.rendererString.c_str(), D3D12AdapterNameToUTF8(desc.Description, 128).c_str());
    // Guards the comparison above, which two empty names would also pass.
    EXPECT_NE(caps.rendererString.size(), 0u);
    EXPECT_STREQ(caps.vendorString.c_str(), D3D12VendorName(desc.VendorId).c_str());
    EXPECT_EQ(caps.vendorID, desc.VendorId);
    EXPECT_EQ(caps.rendererID, desc.DeviceId);
    EXPECT_STREQ(caps.driverVersionString.c_str(), "");
    EXPECT_STREQ(caps.driverLibraryString.c_str(), "");
    // Exact equality of floats is fine here, as both sides come from the same function with the
    // same adapter sizes.
    EXPECT_EQ(caps.videoMemoryMB,
              D3D12VideoMemoryMB(desc.DedicatedVideoMemory, desc.DedicatedSystemMemory, desc.SharedSystemMemory));

    // The feature level the device gives, and the limits that follow.
    const D3D_FEATURE_LEVEL asked[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_12_0,
                                       D3D_FEATURE_LEVEL_12_1};
    // Finds the level by asking the device, not through GetD3D12FeatureLevel, which the code under
    // test uses. The answer is the highest supported level among those listed, so the list has to
    // reach up to the highest level the runtime can choose.
    D3D12_FEATURE_DATA_FEATURE_LEVELS levels;
    std::memset(&levels, 0, sizeof(levels));
    levels.NumFeatureLevels = 4;
    levels.pFeatureLevelsRequested = asked;
    ASSERT_TRUE(SUCCEEDED(m_Device->CheckFeatureSupport(D3D12_FEATURE_FEATURE_LEVELS, &levels, sizeof(levels))));
    const uint32_t level = uint32_t(levels.MaxSupportedFeatureLevel);
    EXPECT_STREQ(caps.fixedVersionString.c_str(), D3D12VersionText(level).c_str());
    // A second record that gets the level's limits and nothing else. Agreement shows that the
    // right row was applied and that the later assignments did not overwrite it.
    GraphicsCaps atLevel;
    SetD3D12FeatureLevelCaps(atLevel, D3D12FeatureLevelIndex(level));
    EXPECT_EQ(caps.shaderCaps, atLevel.shaderCaps);
    EXPECT_EQ(caps.maxTextureSize, atLevel.maxTextureSize);
    EXPECT_EQ(caps.maxRenderTextureSize, atLevel.maxTextureSize);
    EXPECT_EQ(caps.maxCubeMapSize, atLevel.maxCubeMapSize);
    EXPECT_EQ(caps.maxAnisoLevel, atLevel.maxAnisoLevel);
    EXPECT_EQ(caps.maxMRTs, atLevel.maxMRTs);

    // The summary, in its order.
    char renderer[1200];
    std::snprintf(renderer, sizeof(renderer), "    Renderer:        %s (ID=0x%x)\n", caps.rendererString.c_str(),
                  desc.DeviceId);
    // Stops before the budget's number, which the system may change from one query to the next.
    const std::string head = std::string("Direct3D:\n    Version:         ") + caps.fixedVersionString.c_str() + "\n" +
                             renderer + "    Vendor:          " + caps.vendorString.c_str() + "\n" +
                             "    VRAM:            " + std::to_string(int(caps.videoMemoryMB)) + " MB\n" +
                             "    App VRAM Budget: ";
    // A position of 0 means that the output starts with the summary, with nothing printed ahead of
    // it.
    EXPECT_EQ(printed.find(head), 0u) << printed;
    D3D12_FEATURE_DATA_ARCHITECTURE architecture;
    std::memset(&architecture, 0, sizeof(architecture));
    m_Device->CheckFeatureSupport(D3D12_FEATURE_ARCHITECTURE, &architecture, sizeof(architecture));
    // These lines are optional, so the test compares presence with the device's answer: a missing
    // line fails when the flag is set, and an extra line fails when it is not.
    EXPECT_EQ(printed.find("    Tile Based Renderer\n") != std::string::npos, bool(architecture.TileBasedRenderer));
    EXPECT_EQ(printed.find("    Unified Memory Architecture\n") != std::string::npos, bool(architecture.UMA));
    EXPECT_EQ(printed.find("    Cache Coherent UMA\n") != std::string::npos, bool(architecture.CacheCoherentUMA));

    D3D12_FEATURE_DATA_D3D12_OPTIONS options;
    std::memset(&options, 0, sizeof(options));
    m_Device->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS, &options, sizeof(options));
    EXPECT_EQ(caps.hasBlendLogicOps, options.OutputMergerLogicOp != 0);

    // Every render-texture format the record calls renderable, the device
    // renders to, in both forms; the others have no format to ask about.
    const int formats = kGraphicsCapsRenderTextureFormatCount;
    for (int format = 0; format < formats; ++format)
    {
        SCOPED_TRACE(format);
        // The two depth formats bind as depth-stencil targets, so they are asked about a different
        // support bit from the colour formats.
        const bool depth = format == 1 || format == 3;
        const D3D12_FORMAT_SUPPORT1 needed =
            depth ? D3D12_FORMAT_SUPPORT1_DEPTH_STENCIL : D3D12_FORMAT_SUPPORT1_RENDER_TARGET;
        for (bool sRGB : {false, true})
        {
            const DXGI_FORMAT dxgi = GetRenderTextureDXGIFormat(format, sRGB);
            // The flags of 7 and 9 are not set from the feature level, so they say nothing about
            // this device and are left out.
            if (format != 7 && format != 9 && caps.supportsRenderTextureFormat[format])
            {
                EXPECT_NE(FormatSupport(dxgi) & needed, 0) << sRGB;
            }
            // These six have no DXGI format, in either form. They are the entries that the level
            // table marks as 9 or -1.
            if (format == 4 || format == 5 || format == 6 || format == 7 || format == 9 || format == 21)
            {
                EXPECT_EQ(dxgi, DXGI_FORMAT_UNKNOWN);
            }
            // Only 2, 4 and 8 samples are asked about; an unknown format has
            // none (0, not the record's -1: every count).
            EXPECT_EQ(caps.supportedMSAASampleCounts[(sRGB ? formats : 0) + format], SampleCounts(dxgi)) << sRGB;
        }
    }
    EXPECT_EQ(caps.supportedMSAASampleCounts[2 * formats + 0], -1);
    // The depth slots follow both runs of formats, and the expected masks are those of the depth
    // formats themselves, not of the typeless ones used for sampling.
    EXPECT_EQ(caps.supportedMSAASampleCounts[2 * formats + 1], SampleCounts(DXGI_FORMAT_D16_UNORM));
    EXPECT_EQ(caps.supportedMSAASampleCounts[2 * formats + 2], SampleCounts(DXGI_FORMAT_D24_UNORM_S8_UINT));
    // lavapipe does multisample its plain colour targets, so anti-aliasing
    // is there (the video-memory fit and render textures read this flag).
    EXPECT_NE(caps.supportedMSAASampleCounts[0] & (1 << 4), 0);
    EXPECT_EQ(caps.hasMultiSample, SampleCounts(DXGI_FORMAT_R8G8B8A8_UNORM) != 0);
    EXPECT_TRUE(caps.hasMultiSample);
    // Format 4 has no DXGI format, so its mask is 0: no multisampling, where -1 would allow any
    // count.
    EXPECT_EQ(caps.supportedMSAASampleCounts[4], 0);

    // The fixed values.
    EXPECT_EQ(caps.deviceFeatureMask, 142u);
    EXPECT_EQ(caps.maxTexUnits, 32);
    EXPECT_EQ(caps.maxTexCoords, 8);
    EXPECT_EQ(caps.maxTexImageUnits, 32);
    EXPECT_EQ(caps.npotTextures, 2);
    EXPECT_EQ(caps.npotRenderTextures, 2);
    EXPECT_EQ(caps.hasSparseTextures, 0);
    const struct
    {
        // A pointer to member lets one loop read each flag of the record by name; the text beside
        // it says which flag failed.
        bool GraphicsCaps::*field;
        bool value;
        const char* name;
    } flags[] = {
        {&GraphicsCaps::has3DTextures, true, "3D textures"},
        {&GraphicsCaps::hasRenderTo3D, true, "3D render textures"},
        {&GraphicsCaps::hasAnisoFilter, true, "anisotropic filtering"},
        {&GraphicsCaps::hasSRGBReadWrite, true, "sRGB"},
        {&GraphicsCaps::hasComputeShaders, true, "compute"},
        {&GraphicsCaps::hasInstancing, true, "instancing"},
        {&GraphicsCaps::hasGPUSkinning, true, "GPU skinning"},
        {&GraphicsCaps::hasRenderToTexture, true, "render textures"},
        {&GraphicsCaps::hasRenderToCubemap, true, "cube render textures"},
        {&GraphicsCaps::hasNativeDepthCubemap, true, "depth cube maps"},
        {&GraphicsCaps::hasStencil, true, "stencil"},
        {&GraphicsCaps::hasPackedDepthStencil, true, "packed depth and stencil"},
        {&GraphicsCaps::hasTwoSidedStencil, true, "two-sided stencil"},
        {&GraphicsCaps::hasDXTCompression, true, "DXT"},
        {&GraphicsCaps::hasBlendSquare, true, "blend square"},
        {&GraphicsCaps::hasSeparateAlphaBlend, true, "separate blend"},
        {&GraphicsCaps::hasBlendSub, true, "blend subtract"},
        {&GraphicsCaps::hasBlendMinMax, true, "blend min/max"},
        {&GraphicsCaps::hasTimerQuery, true, "timer queries"},
        {&GraphicsCaps::hasMultiSampleRenderTextures, true, "multisampled render textures"},
        {&GraphicsCaps::hasHalfFloatVertexChannels, true, "half vertex data"},
        {&GraphicsCaps::hasRawShadowDepth, false, "raw shadow depth"},
        {&GraphicsCaps::mipMappedCubeRenderTexturesBroken, false, "cube render textures one mip"},
        {&GraphicsCaps::mipMapped3DRenderTexturesBroken, false, "3D render textures one mip"},
    };
    for (const auto& flag : flags)
        EXPECT_EQ(caps.*flag.field, flag.value) << flag.name;
    for (int format = 0; format <= 21; ++format)
        EXPECT_TRUE(caps.supportsTextureFormat[format]) << format;
}

} // namespace d3d12_caps_tests
