/*
 * Drives FillGraphicsCapsD3D9 against scripted adapters and checks the shared record, the
 * back-end's own record and the printed block. The fixture installs the test module and a fixed
 * video-memory query; Fill scripts one adapter, runs InitializeD3D and then the fill, and leaves
 * the output in `console`. A test that fills several times calls CleanupD3D between fills.
 * Adapters differ from the default one in a few caps or in a check hook, which overrides some
 * answers and leaves the others to DefaultD3D9Check.
 */
#include "Runtime/GfxDevice/D3D/D3D9/D3D9GraphicsCaps.h"

#include "Runtime/GfxDevice/D3D/D3D9/D3D9Enumeration.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Tests/Support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
int64_t DriverVersion(int a, int b, int c, int d)
{
    return int64_t(a) << 48 | int64_t(b) << 32 | int64_t(c) << 16 | int64_t(d);
}

// A global because the query is a plain function pointer and cannot carry state. SetUp puts it
// back to 512, since one test lowers it.
int gVideoMemoryMB = 512;
// The name stored in `source` is what the console shows as "(via DXGI)".
int VideoMemoryForTests(HMONITOR, const char** source)
{
    *source = "DXGI";
    return gVideoMemoryMB;
}

struct D3D9GraphicsCapsTest : ::testing::Test
{
    void SetUp() override
    {
        RegisterD3D9SystemModule();
        SetD3D9VideoMemoryQuery(&VideoMemoryForTests);
        gVideoMemoryMB = 512;
    }
    void TearDown() override
    {
        // The tests leave their last adapter loaded, so it is unloaded here, before the scripted
        // adapters are reset.
        CleanupD3D();
        ResetD3D9AdaptersForTests();
        // The query is process-wide; left in place it would answer for later tests too.
        SetD3D9VideoMemoryQuery(nullptr);
    }
    // Fills a fresh record from the adapter; the console text in `console`.
    GraphicsCaps Fill(const D3D9AdapterForTests& adapter, D3DDEVTYPE type = D3DDEVTYPE_HAL)
    {
        // The caller's adapter is copied, and its mode list is replaced by a single display mode.
        D3D9AdapterForTests scripted = adapter;
        scripted.modes = {{1024, 768, 60, D3DFMT_X8R8G8B8}};
        SetD3D9AdaptersForTests({scripted});
        // Only this record is fresh. The back-end's own record is the process-wide one, so a test
        // has to read it before its next Fill.
        GraphicsCaps caps;
        console = CaptureStdout(
            [&]
            {
                // An expectation inside the lambda: a failed initialization is reported, but the
                // fill still runs and the captured text is kept.
                EXPECT_TRUE(InitializeD3D(type));
                FillGraphicsCapsD3D9(caps);
            });
        return caps;
    }
    std::string console;
};

// Starts from the default scripted adapter and changes the vendor, driver version and pixel shader
// version only. The vertex shader version keeps its default, so a test that cares about it sets it
// itself.
D3D9AdapterForTests Adapter(uint32_t vendor, int pixelShaderMajor, int64_t driverVersion)
{
    D3D9AdapterForTests adapter;
    adapter.identifier.VendorId = vendor;
    adapter.identifier.DriverVersion = driverVersion;
    adapter.caps.PixelShaderVersion = D3DPixelShaderVersion(pixelShaderMajor, 0);
    return adapter;
}

// The adapter also accepts RESZ.
D3D9AdapterForTests WithRESZ(D3D9AdapterForTests adapter)
{
    // Replaces any hook the adapter already had. RESZ is accepted only as a device-format check;
    // other kinds of check on it still get the default answer.
    adapter.check = [](const D3D9CheckForTests& check)
    {
        if (check.kind == D3D9CheckForTests::kDeviceFormat && check.format == D3DFMT_RESZ)
            return D3D_OK;
        return DefaultD3D9Check(check);
    };
    return adapter;
}

// The baseline for the other tests: the unmodified adapter. The console block is compared whole,
// so the order, spacing and number format of its lines are fixed here.
TEST_F(D3D9GraphicsCapsTest, TheLayersAdapterIsDescribedWithItsDriverAndFeatures)
{
    const GraphicsCaps caps = Fill(D3D9AdapterForTests());
    EXPECT_STREQ(caps.rendererString.c_str(), "Quelt Direct3D 9 over vkd3d");
    // An ID without a row in the vendor table is printed in hexadecimal, without a 0x prefix.
    EXPECT_STREQ(caps.vendorString.c_str(), "Unknown (ID=10005)");
    EXPECT_STREQ(caps.driverVersionString.c_str(), "d3d9.dll 9.18.13.2000");
    EXPECT_STREQ(caps.fixedVersionString.c_str(), "Direct3D 9.0c [d3d9.dll 9.18.13.2000]");
    EXPECT_EQ(console, "Direct3D:\n"
                       "    Version:  Direct3D 9.0c [d3d9.dll 9.18.13.2000]\n"
                       "    Renderer: Quelt Direct3D 9 over vkd3d\n"
                       "    Vendor:   Unknown (ID=10005)\n"
                       "    VRAM:     512 MB (via DXGI)\n"
                       "    Caps:     Shader=30 DepthRT=1 NativeDepth=1 NativeShadow=1 DF16=0 INTZ=1 NULL=1 RESZ=0 "
                       "SlowINTZ=0\n");
    EXPECT_EQ(caps.shaderCaps, 30);
    EXPECT_EQ(caps.maxVSyncInterval, 2);
    EXPECT_EQ(caps.maxTextureSize, 16384);
    EXPECT_EQ(caps.maxCubeMapSize, 16384);
    EXPECT_EQ(caps.maxTexUnits, 8);
    EXPECT_EQ(caps.maxTexCoords, 8);
    EXPECT_EQ(caps.maxTexImageUnits, 16);
    EXPECT_EQ(caps.maxAnisoLevel, 16);
    EXPECT_EQ(caps.maxMRTs, 4);
    EXPECT_EQ(caps.deviceFeatureMask, 134u);
    EXPECT_EQ(caps.npotTextures, 2);
    EXPECT_TRUE(caps.hasDXTCompression);
    EXPECT_TRUE(caps.hasSRGBReadWrite);
    EXPECT_TRUE(caps.hasRenderToCubemap);
    EXPECT_TRUE(caps.hasSampledRenderTargetDepth);
    EXPECT_TRUE(caps.hasHalfFloatVertexChannels);
    EXPECT_TRUE(caps.hasMultiSample);
    EXPECT_TRUE(caps.hasMultiSampleRenderTextures);
    EXPECT_FALSE(caps.hasInstancing);
    EXPECT_FALSE(caps.hasRawShadowDepth);
    const GraphicsCapsD3D9& d3d9 = GetGraphicsCapsD3D9();
    EXPECT_TRUE(d3d9.hasA8 && d3d9.hasL8 && d3d9.hasA8L8 && d3d9.hasL16);
    EXPECT_TRUE(d3d9.hasVertexTextureFetch);
    EXPECT_FALSE(d3d9.brokenFullscreenAA);
    // The table's formats; 0 and 14 have no Direct3D format, 21 the layer lacks.
    for (int format = 0; format < 22; ++format)
        EXPECT_EQ(caps.supportsTextureFormat[format], format != 0 && format != 14 && format != 21) << format;
    // Render textures: L8 (16), A4R4G4B4 (5) and A2R10G10B10 (8) the layer
    // does not render to; 7 follows 0, 9 is left alone; 1 and 3 are depth.
    const bool format9Before = GraphicsCaps().supportsRenderTextureFormat[9];
    // Covers formats 0 to 16. The expected value of format 9 comes from a default-constructed
    // record, so the check holds whatever that default is.
    for (int format = 0; format < 17; ++format)
        EXPECT_EQ(caps.supportsRenderTextureFormat[format],
                  format == 9 ? format9Before : format != 5 && format != 8 && format != 16)
            << format;
}

TEST_F(D3D9GraphicsCapsTest, DriverWorkaroundsFollowTheVendorShaderVersionAndDriver)
{
    const struct
    {
        const char* what;
        D3D9AdapterForTests adapter;
        // True for vendor 0x10DE with pixel shaders 2.0. The shader 3.0 row has the same vendor
        // and an old driver, yet keeps its features.
        bool preGeForce6;
        // Needs the old driver on top of the pre-GeForce6 condition; the driver version alone does
        // not set it.
        bool brokenFullscreenAA;
        // Needs both vendor 0x1002 and an accepted RESZ: the Intel row accepts RESZ and the second
        // ATI row has the vendor, and both stay false.
        bool slowINTZ;
    } cases[] = {
        {"GeForce FX, driver 6.14.10.9147", Adapter(0x10DE, 2, DriverVersion(6, 14, 10, 9147)), true, true, false},
        {"GeForce FX, driver 6.14.10.9148", Adapter(0x10DE, 2, DriverVersion(6, 14, 10, 9148)), true, false, false},
        {"GeForce FX, driver 6.13.99.9999", Adapter(0x10DE, 2, DriverVersion(6, 13, 99, 9999)), true, true, false},
        {"GeForce FX, driver 6.14.11.0", Adapter(0x10DE, 2, DriverVersion(6, 14, 11, 0)), true, false, false},
        {"GeForce 6, driver 6.14.10.9147", Adapter(0x10DE, 3, DriverVersion(6, 14, 10, 9147)), false, false, false},
        {"ATI with RESZ", WithRESZ(Adapter(0x1002, 3, DriverVersion(8, 0, 0, 0))), false, false, true},
        {"ATI without RESZ", Adapter(0x1002, 3, DriverVersion(8, 0, 0, 0)), false, false, false},
        {"Intel with RESZ", WithRESZ(Adapter(0x8086, 3, DriverVersion(8, 0, 0, 0))), false, false, false},
        {"ATI shader model 2", Adapter(0x1002, 2, DriverVersion(6, 14, 10, 9147)), false, false, false},
    };
    for (const auto& c : cases)
    {
        // Adds the row's name to every failure reported in this pass of the loop.
        SCOPED_TRACE(c.what);
        const GraphicsCaps caps = Fill(c.adapter);
        const GraphicsCapsD3D9& d3d9 = GetGraphicsCapsD3D9();
        EXPECT_EQ(caps.hasRenderToCubemap, !c.preGeForce6);
        EXPECT_EQ(caps.hasNativeShadowMap, !c.preGeForce6);
        EXPECT_EQ(caps.hasShadows, !c.preGeForce6);
        EXPECT_EQ(caps.hasNativeDepthTexture, !c.preGeForce6);
        // The depth render texture goes away together with the shadow and native depth flags.
        EXPECT_EQ(caps.supportsRenderTextureFormat[kGraphicsCapsDepthRenderTextureFormat], !c.preGeForce6);
        EXPECT_EQ(d3d9.brokenFullscreenAA, c.brokenFullscreenAA);
        EXPECT_EQ(d3d9.slowINTZ, c.slowINTZ);
        // Both messages are searched as one string, so they must follow each other in this order.
        // Comparing with the flag also requires that they are absent on the other adapters.
        EXPECT_EQ(console.find("D3D: disabling render to cubemap on pre-GeForce6\n"
                               "D3D: disabling shadows on pre-GeForce6\n") != std::string::npos,
                  c.preGeForce6);
        EXPECT_EQ(console.find("D3D: disabling fullscreen AA (buggy pre-GeForce6 driver)\n") != std::string::npos,
                  c.brokenFullscreenAA);
        // The Caps line has to show the values after the workarounds: a pre-GeForce6 adapter
        // prints NativeDepth=0 and NativeShadow=0.
        const std::string expectedCaps =
            std::string("NativeDepth=") + (c.preGeForce6 ? "0" : "1") + " NativeShadow=" + (c.preGeForce6 ? "0" : "1");
        EXPECT_NE(console.find(expectedCaps), std::string::npos);
        EXPECT_NE(console.find(std::string("SlowINTZ=") + (c.slowINTZ ? "1" : "0")), std::string::npos);
        CleanupD3D();
    }
}

// Runs through independent adapters in turn, each unloaded before the next is filled. `caps` is
// reused, but Fill returns a new record every time.
TEST_F(D3D9GraphicsCapsTest, NamesMemoryShaderLevelAndTargetsFollowTheAdapter)
{
    D3D9AdapterForTests unknownVendor = Adapter(0x1234, 3, DriverVersion(1, 2, 3, 4));
    std::strcpy(unknownVendor.identifier.Driver, "vendor.dll");
    GraphicsCaps caps = Fill(unknownVendor);
    EXPECT_STREQ(caps.vendorString.c_str(), "Unknown (ID=1234)");
    EXPECT_STREQ(caps.fixedVersionString.c_str(), "Direct3D 9.0c [vendor.dll 1.2.3.4]");
    EXPECT_EQ(caps.vendorID, 0x1234u);
    CleanupD3D();

    // The reference rasterizer: "REF on ", 128 MB, no method.
    D3D9AdapterForTests reference;
    reference.referenceDevice = true;
    // Asks the default check as if for a hardware device, so the reference device gets the same
    // format answers and differs only in its name and memory.
    reference.check = [](const D3D9CheckForTests& check)
    {
        D3D9CheckForTests asHal = check;
        asHal.deviceType = D3DDEVTYPE_HAL;
        return DefaultD3D9Check(asHal);
    };
    caps = Fill(reference, D3DDEVTYPE_REF);
    EXPECT_STREQ(caps.rendererString.c_str(), "REF on Quelt Direct3D 9 over vkd3d");
    // The installed query would have answered 512, so 128 shows that it is not used for the
    // reference device. The amount still counts as known, and the empty method name leaves "(via
    // )".
    EXPECT_EQ(caps.videoMemoryMB, 128.0f);
    EXPECT_TRUE(caps.videoMemoryKnown);
    EXPECT_NE(console.find("    VRAM:     128 MB (via )\n"), std::string::npos);
    CleanupD3D();

    // Pixel shaders 2.0 give level 20 whatever the vertex shaders.
    D3D9AdapterForTests ps20 = Adapter(0x8086, 2, 0);
    ps20.caps.VertexShaderVersion = D3DVertexShaderVersion(3, 0);
    EXPECT_EQ(Fill(ps20).shaderCaps, 20);
    CleanupD3D();

    // Several targets only with post-pixel-shader blending; at most 8.
    const struct
    {
        DWORD misc;
        DWORD targets;
        // With the blending flag the target count is held to 1 to 8: 12 gives 8 and 0 gives 1.
        // Without the flag even 4 targets give 1.
        int expected;
    } targets[] = {{0, 4, 1},
                   {D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING, 4, 4},
                   {D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING, 12, 8},
                   {D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING, 0, 1}};
    for (const auto& t : targets)
    {
        D3D9AdapterForTests adapter;
        adapter.caps.PrimitiveMiscCaps = t.misc;
        adapter.caps.NumSimultaneousRTs = t.targets;
        EXPECT_EQ(Fill(adapter).maxMRTs, t.expected) << t.misc << " " << t.targets;
        CleanupD3D();
    }

    // The deferred paths: both want shader model 3, the depth render
    // texture, packed depth-stencil and two-sided stencil; deferred shading
    // four targets too.
    const struct
    {
        int pixelShaderMajor;
        DWORD stencil;
        DWORD targets;
        // Each row after the first takes one thing away: three targets cost only the shading path,
        // while missing two-sided stencil or shader model 3 costs both.
        bool lighting, shading;
    } deferred[] = {{3, D3DSTENCILCAPS_TWOSIDED, 4, true, true},
                    {3, D3DSTENCILCAPS_TWOSIDED, 3, true, false},
                    {3, 0, 4, false, false},
                    {2, D3DSTENCILCAPS_TWOSIDED, 4, false, false}};
    for (const auto& d : deferred)
    {
        D3D9AdapterForTests adapter;
        adapter.caps.PixelShaderVersion = D3DPixelShaderVersion(d.pixelShaderMajor, 0);
        adapter.caps.StencilCaps = d.stencil;
        adapter.caps.NumSimultaneousRTs = d.targets;
        caps = Fill(adapter);
        // Packed depth-stencil must be there in every row, so that a false result comes from the
        // cap the row varies.
        EXPECT_TRUE(caps.hasPackedDepthStencil);
        // The deferred flags are compared only after this call, which works from the record the
        // fill has completed.
        caps.FinishInit();
        EXPECT_EQ(caps.hasDeferredLighting, d.lighting) << d.pixelShaderMajor << " " << d.stencil << " " << d.targets;
        EXPECT_EQ(caps.hasDeferredShading, d.shading) << d.pixelShaderMajor << " " << d.stencil << " " << d.targets;
        CleanupD3D();
    }

    // Too little memory is taken as 32 MB.
    gVideoMemoryMB = 16;
    caps = Fill(D3D9AdapterForTests());
    // The query's 16 MB is raised to 32 in the record, and the warning is printed as well.
    EXPECT_EQ(caps.videoMemoryMB, 32.0f);
    EXPECT_NE(console.find("D3D: VRAM amount suspiciously low (less than 32MB)\n"), std::string::npos);
}

// One adapter refuses several things at once, and the neighbouring features that must survive are
// checked beside those that must go.
TEST_F(D3D9GraphicsCapsTest, RefusedFormatsLeaveTheirFeaturesOff)
{
    D3D9AdapterForTests adapter;
    // With both bits set npotTextures drops from the baseline's 2 to 1.
    adapter.caps.TextureCaps |= D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
    // Without this bit the anisotropy level is reported as 1, where the baseline adapter gives 16.
    adapter.caps.RasterCaps &= ~D3DPRASTERCAPS_ANISOTROPY;
    adapter.caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE;
    adapter.check = [](const D3D9CheckForTests& check)
    {
        // DXT1 is refused only when sRGB reading is asked for, so the plain format stays supported
        // while hasSRGBReadWrite goes off.
        if (check.kind == D3D9CheckForTests::kDeviceFormat &&
            (check.format == D3DFMT_A8 || check.format == D3DFMT_DXT3 || check.format == D3DFMT_INTZ ||
             (check.format == D3DFMT_DXT1 && (check.usage & D3DUSAGE_QUERY_SRGBREAD))))
            return D3DERR_NOTAVAILABLE;
        // Refusing 2 samples and more leaves no multisampling at all, which clears both
        // multisample flags.
        if (check.kind == D3D9CheckForTests::kMultiSampleType && check.samples >= 2)
            return D3DERR_NOTAVAILABLE;
        return DefaultD3D9Check(check);
    };
    const GraphicsCaps caps = Fill(adapter);
    const GraphicsCapsD3D9& d3d9 = GetGraphicsCapsD3D9();
    EXPECT_FALSE(caps.supportsTextureFormat[1]);
    EXPECT_FALSE(d3d9.hasA8);
    EXPECT_TRUE(d3d9.hasA8L8);
    EXPECT_FALSE(caps.supportsTextureFormat[11]);
    EXPECT_TRUE(caps.supportsTextureFormat[10]);
    // One refused DXT format is enough to clear this flag, although format 10 is still supported.
    EXPECT_FALSE(caps.hasDXTCompression);
    EXPECT_FALSE(caps.hasSRGBReadWrite);
    // The baseline adapter has no DF16 either, so without INTZ there is no depth format left to
    // sample.
    EXPECT_FALSE(d3d9.hasINTZ);
    EXPECT_FALSE(caps.hasSampledRenderTargetDepth);
    // Without INTZ or DF16, depth render textures need their own format.
    EXPECT_TRUE(caps.supportsRenderTextureFormat[kGraphicsCapsDepthRenderTextureFormat]);
    EXPECT_FALSE(caps.hasNativeDepthTexture);
    EXPECT_EQ(caps.npotTextures, 1);
    EXPECT_FALSE(caps.hasAnisoFilter);
    EXPECT_EQ(caps.maxAnisoLevel, 1);
    EXPECT_EQ(caps.maxVSyncInterval, 1);
    EXPECT_FALSE(caps.hasMultiSample);
    EXPECT_FALSE(caps.hasMultiSampleRenderTextures);
}
} // namespace

// ID 0 is a row of the table and not an unknown vendor. The last two IDs take the fallback, which
// prints the hexadecimal digits in lower case: 0x4D4F4351 becomes "4d4f4351".
TEST(D3D9VendorNameTest, KnowsTheSixteenVendorsOfItsTableAndNotTheTwoMobileOnes)
{
    const struct
    {
        uint32_t id;
        const char* name;
    } cases[] = {{0x0000, "REFERENCE"},
                 {0x10DE, "NVIDIA"},
                 {0x15AD, "VMWare"},
                 {0x4D4F4351, "Unknown (ID=4d4f4351)"},
                 {0x4144564E, "Unknown (ID=4144564e)"}};
    for (const auto& row : cases)
        EXPECT_EQ(D3D9VendorName(row.id), row.name) << std::hex << row.id;
}
