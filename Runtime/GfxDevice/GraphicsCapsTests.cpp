/*
 * Checks the capability record from construction to release: the values it starts with, the flags
 * that FinishInit derives from them, the text that CheckGPUSupported returns and the emptying of
 * its strings. The tests that run FinishInit or CheckGPUSupported fill a local record, change a
 * few fields per table row and compare the result. Physical memory reaches FinishInit through a
 * query function, which one test points at a file-level number. The last test works on the
 * process's own record, because the release function takes no argument.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
// What CapsTestMemory reports. A case has to write it before its FinishInit call, which reads it
// through the installed query.
int gCapsTestMemoryMB = 0;
int CapsTestMemory()
{
    return gCapsTestMemoryMB;
}

// A record able to do deferred lighting but for what a case changes.
GraphicsCaps DeferredCapableCaps()
{
    // The render target count stays at the constructor's 1, so a case that expects deferred
    // shading must raise maxMRTs itself.
    GraphicsCaps caps;
    caps.shaderCaps = 30;
    caps.hasRenderToTexture = true;
    caps.supportsRenderTextureFormat[kGraphicsCapsDepthRenderTextureFormat] = true;
    caps.hasPackedDepthStencil = true;
    caps.hasTwoSidedStencil = true;
    return caps;
}
} // namespace

TEST(GraphicsCaps, DefaultsOfTheConstructor)
{
    const GraphicsCaps caps;
    EXPECT_TRUE(caps.rendererString.empty());
    EXPECT_EQ(caps.shaderCaps, 20);
    EXPECT_EQ(caps.defaultStreamChannels, 4);
    EXPECT_EQ(caps.videoMemoryMB, 16.0f);
    EXPECT_EQ(caps.maxTextureSize, 256);
    EXPECT_EQ(caps.maxCubeMapSize, 64);
    EXPECT_EQ(caps.maxRenderTextureSize, 128);
    EXPECT_EQ(caps.maxMRTs, 1);
    EXPECT_FALSE(caps.hasAnisoFilter);
    EXPECT_TRUE(caps.hasFeature17);
    EXPECT_TRUE(caps.supportsTextureFormat[21]);
    EXPECT_FALSE(caps.supportsTextureFormat[22]);
    // Entries 7 and 9 must be true and the others false, so a format switched on by mistake fails
    // as well. The index is printed with a failure.
    for (int i = 0; i < kGraphicsCapsRenderTextureFormatCount; ++i)
        EXPECT_EQ(caps.supportsRenderTextureFormat[i], i == 7 || i == 9) << i;
    EXPECT_EQ(caps.supportedMSAASampleCounts[0], -1);
    EXPECT_EQ(caps.supportedMSAASampleCounts[46], -1);
    EXPECT_TRUE(caps.hasClearLimitedToViewport);
    EXPECT_TRUE(caps.hasRawShadowDepth);
    EXPECT_FALSE(caps.hasDeferredLighting);
    EXPECT_EQ(caps.legacyOpenGLVersion, 0);
}

TEST(GraphicsCaps, FinishInitWeighsMemoryAndRenderTargets)
{
    // The rows sit on both sides of two limits: 449 and 450 MB decide both flags, while 3 and 4
    // targets decide shading alone. With 450 MB and 3 targets, lighting stays on and shading goes
    // off.
    const struct
    {
        int memoryMB;
        int targets;
        bool lighting, shading;
    } cases[] = {
        {0, 4, true, true}, // unreadable memory does not count against it
        {449, 4, false, false}, {450, 4, true, true},   {450, 3, true, false},
        {0, 3, true, false},    {449, 3, false, false},
    };
    // The query outlives this call, so it is taken out again at the end of the test.
    SetPhysicalMemoryMBQuery(&CapsTestMemory);
    for (const auto& c : cases)
    {
        gCapsTestMemoryMB = c.memoryMB;
        // Each row starts from a fresh record because FinishInit writes its results into the
        // record it is called on.
        GraphicsCaps caps = DeferredCapableCaps();
        caps.maxMRTs = c.targets;
        caps.FinishInit();
        EXPECT_EQ(caps.hasDeferredLighting, c.lighting) << c.memoryMB << " MB, " << c.targets << " targets";
        EXPECT_EQ(caps.hasDeferredShading, c.shading) << c.memoryMB << " MB, " << c.targets << " targets";
    }
    // Well above the 450 MB limit, so a flag that is false below is false because of the missing
    // requirement and not because of memory.
    gCapsTestMemoryMB = 1024;
    // Each requirement on its own.
    const std::function<void(GraphicsCaps&)> lacks[] = {
        [](GraphicsCaps& c) { c.shaderCaps = 29; },
        [](GraphicsCaps& c) { c.hasRenderToTexture = false; },
        [](GraphicsCaps& c) { c.supportsRenderTextureFormat[kGraphicsCapsDepthRenderTextureFormat] = false; },
        [](GraphicsCaps& c) { c.hasPackedDepthStencil = false; },
        [](GraphicsCaps& c) { c.hasTwoSidedStencil = false; },
    };
    for (size_t i = 0; i < sizeof(lacks) / sizeof(lacks[0]); ++i)
    {
        GraphicsCaps caps = DeferredCapableCaps();
        // Enough targets for shading, so the count cannot be what turns hasDeferredShading off.
        caps.maxMRTs = 4;
        lacks[i](caps);
        caps.FinishInit();
        EXPECT_FALSE(caps.hasDeferredLighting) << i;
        EXPECT_FALSE(caps.hasDeferredShading) << i;
    }
    // Without this, later FinishInit calls in the process would still take their memory size from
    // this test's variable.
    SetPhysicalMemoryMBQuery(nullptr);
}

// Mesa's software rasterisers walk an anisotropic footprint whole: named so
// by OpenGL ("llvmpipe (LLVM 15.0.6, 256 bits)") and by the Vulkan device
// under Direct3D alike; without anisotropic filtering nothing is flagged.
TEST(GraphicsCaps, FinishInitFlagsTheSoftwareRasterisersAnisotropicFootprint)
{
    // A flag needs both the name and the filter. The second row has the name in the middle of the
    // string, so matching the start alone would not do; the fourth repeats a flagged name without
    // the filter, and the fifth shows that "Mesa" by itself is not enough.
    const struct
    {
        const char* renderer;
        bool aniso;
        bool flagged;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true, true},
        {"REF on llvmpipe (LLVM 15.0.6, 256 bits)", true, true},
        {"softpipe", true, true},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", false, false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", true, false},
        {"", true, false},
    };
    for (const auto& c : cases)
    {
        GraphicsCaps caps = DeferredCapableCaps();
        caps.rendererString = c.renderer;
        caps.hasAnisoFilter = c.aniso;
        caps.FinishInit();
        EXPECT_EQ(caps.anisotropicFootprintUnbounded, c.flagged) << c.renderer << ", anisotropic " << c.aniso;
    }
}

TEST(GraphicsCaps, CheckGPUSupportedNamesTheFirstFailedRequirement)
{
    // An empty text means that the GPU is accepted. Each setUp edits a new record, so fields it
    // does not mention keep their constructed values. The legacy version is ten times the major
    // number plus the minor: 15 is printed as 1.5.
    const struct
    {
        int renderer;
        std::function<void(GraphicsCaps&)> setUp;
        std::string text;
    } cases[] = {
        {kGfxRendererOpenGL, [](GraphicsCaps& c) { c.legacyOpenGLVersion = 20; }, ""},
        {kGfxRendererOpenGL, [](GraphicsCaps& c) { c.legacyOpenGLVersion = 15; },
         "OpenGL 2.0 is required. Your GPU (Card) or OpenGL drivers only supports OpenGL 1.5"},
        {kGfxRendererOpenGLES20,
         [](GraphicsCaps& c)
         {
             c.glLevel = kGfxLevelES2;
             c.glMajorVersion = 1;
             c.glMinorVersion = 1;
         },
         "OpenGL ES 2.0 is required. Your GPU (Card) or OpenGL ES drivers only supports OpenGL 1.1"},
        {kGfxRendererOpenGLES20,
         [](GraphicsCaps& c)
         {
             c.glLevel = kGfxLevelES2;
             c.glMajorVersion = 2;
         },
         ""},
        {kGfxRendererOpenGLES3x, [](GraphicsCaps& c) { c.glLevel = kGfxLevelES3; },
         "Your GPU (Card) or driver doesn't support OpenGL ES 3"},
        {kGfxRendererOpenGLES3x,
         [](GraphicsCaps& c)
         {
             // The row before leaves the version as constructed and gets the text without a
             // number. Here a version is known, so the text quotes it.
             c.glLevel = kGfxLevelES3;
             c.glMajorVersion = 2;
         },
         "OpenGL ES 3.0 is required. Your GPU (Card) or OpenGL ES drivers only supports OpenGL 2.0"},
        {kGfxRendererOpenGLES3x,
         [](GraphicsCaps& c)
         {
             c.glLevel = kGfxLevelES3;
             c.glMajorVersion = 3;
         },
         ""},
        {kGfxRendererOpenGLES3x,
         [](GraphicsCaps& c)
         {
             // The level sets the minimum, not the renderer alone: 3.0 passes for level ES3 above
             // but fails for ES31.
             c.glLevel = kGfxLevelES31;
             c.glMajorVersion = 3;
         },
         "OpenGL ES 3.1 is required. Your GPU (Card) or OpenGL ES drivers only supports OpenGL 3.0"},
        {kGfxRendererOpenGLES3x,
         [](GraphicsCaps& c)
         {
             c.glLevel = kGfxLevelES31AEP;
             c.glMajorVersion = 3;
             c.glMinorVersion = 1;
         },
         ""},
        {kGfxRendererOpenGLES20,
         [](GraphicsCaps& c)
         {
             c.glLevel = kGfxLevelES31;
             c.glMajorVersion = 3;
             c.glMinorVersion = 1;
         },
         ""},
        {kGfxRendererD3D9,
         [](GraphicsCaps& c)
         {
             // A vertex shader version of 0 does not fail the check when the pixel version is
             // sufficient.
             c.d3d9VertexShaderVersion = 0;
             c.d3d9PixelShaderVersion = 0x200;
         },
         ""},
        {kGfxRendererD3D9,
         [](GraphicsCaps& c)
         {
             // The version keeps its major number in the high byte and its minor in the low one,
             // so 0x104 is printed as 1.4.
             c.d3d9VertexShaderVersion = 0x300;
             c.d3d9PixelShaderVersion = 0x104;
         },
         "DirectX9 GPU (Shader Model 2.0) is required.\r\nYour GPU (Card)\r\nonly supports Shader Model 1.4"},
        {kGfxRendererD3D9,
         [](GraphicsCaps& c)
         {
             c.d3d9VertexShaderVersion = 0x101;
             c.d3d9PixelShaderVersion = 0x300;
         },
         "DirectX9 GPU (Shader Model 2.0) is required.\r\nYour GPU (Card)\r\nonly supports Shader Model 3.0"},
        {kGfxRendererOpenGLCore,
         [](GraphicsCaps& c)
         {
             c.glMajorVersion = 3;
             c.glMinorVersion = 1;
         },
         ""},
        {kGfxRendererOpenGLCore,
         [](GraphicsCaps& c)
         {
             c.glMajorVersion = 3;
             c.glMinorVersion = 0;
         },
         "OpenGL 3.2 is required. Your GPU (Card) or OpenGL drivers only supports OpenGL 3.0"},
        {kGfxRendererD3D11, [](GraphicsCaps&) {}, ""},
        {kGfxRendererNull, [](GraphicsCaps&) {}, ""},
    };
    for (const auto& c : cases)
    {
        GraphicsCaps caps;
        // The name that the expected texts show in brackets.
        caps.rendererString = "Card";
        c.setUp(caps);
        EXPECT_EQ(std::string(CheckGPUSupported(c.renderer, caps).c_str()), c.text) << c.renderer << ": " << c.text;
    }
}

TEST(GraphicsCaps, ReleasingTheTextsEmptiesThem)
{
    // A reference to the shared record, so the strings set here are the ones that the release call
    // empties.
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.rendererString = "A renderer name long enough to need a heap buffer of its own";
    caps.vendorString = "Vendor";
    caps.driverLibraryString = "driver";
    ReleaseGraphicsCapsTexts();
    EXPECT_TRUE(caps.rendererString.empty());
    EXPECT_TRUE(caps.vendorString.empty());
    EXPECT_TRUE(caps.driverLibraryString.empty());
    // A string can be empty and still hold its heap buffer. Comparing with the capacity of a new
    // string shows that the long name's memory was given back too.
    EXPECT_LE(caps.rendererString.capacity(), QueltStr().capacity());
}
