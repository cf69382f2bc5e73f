/*
 * Tests the adapter queries through the public interface: each test scripts its adapters, creates
 * the Direct3D object and compares its answers. They cover the default answers, adapters with
 * their own data and check function, invalid arguments, and loading the creation function by name
 * from the registered module. The script has to be set before the object is created, because
 * creation is what picks it up. Script, check log and module registration are global, so each test
 * has to leave them clean for the next.
 */
#include "Compat/D3D9/D3D9Caps.h"
#include "Compat/Win32/Win32Module.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
struct D3D9AdaptersTest : ::testing::Test
{
    // Runs even when an ASSERT ends a test early, so no script leaks into the next test.
    void TearDown() override { ResetD3D9AdaptersForTests(); }
};

// Releases on scope exit.
struct Direct3D
{
    explicit Direct3D(IDirect3D9* d) : d3d(d) {}
    ~Direct3D()
    {
        // The destructor also runs after a failed ASSERT_NE, when the pointer is null.
        if (d3d != nullptr)
            d3d->Release();
    }
    IDirect3D9* operator->() const { return d3d; }
    IDirect3D9* d3d;
};

TEST_F(D3D9AdaptersTest, TheLayersAdapterAnswersWhatTheLayerDoes)
{
    D3D9AdapterForTests adapter;
    adapter.modes = {{1024, 768, 60, D3DFMT_X8R8G8B8}};
    SetD3D9AdaptersForTests({adapter});
    Direct3D d3d(Direct3DCreate9(D3D_SDK_VERSION));
    // An ASSERT, as the calls below would go through a null pointer.
    ASSERT_NE(d3d.d3d, nullptr);
    const D3DFORMAT desktop = D3DFMT_X8R8G8B8;
    // Most rows sit on an edge of the format lists: D16 against DF16 as a depth texture, D24S8
    // against D32 as a surface, NULL against RESZ as a target. The last row is the one case that
    // is an invalid call and not just unavailable.
    const struct
    {
        const char* what;
        DWORD usage;
        D3DRESOURCETYPE type;
        D3DFORMAT format;
        HRESULT expected;
    } cases[] = {
        {"A8 texture", 0, D3DRTYPE_TEXTURE, D3DFMT_A8, D3D_OK},
        {"DXT5 texture", 0, D3DRTYPE_TEXTURE, D3DFMT_DXT5, D3D_OK},
        {"L16 texture", 0, D3DRTYPE_TEXTURE, D3DFMT_L16, D3D_OK},
        {"R32F vertex texture", D3DUSAGE_QUERY_VERTEXTEXTURE, D3DRTYPE_TEXTURE, D3DFMT_R32F, D3D_OK},
        {"A8R8G8B8 sRGB write", D3DUSAGE_QUERY_SRGBWRITE, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
        {"R16F sRGB read", D3DUSAGE_QUERY_SRGBREAD, D3DRTYPE_TEXTURE, D3DFMT_R16F, D3DERR_NOTAVAILABLE},
        {"INTZ depth texture", D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_INTZ, D3D_OK},
        {"D16 depth texture", D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_D16, D3D_OK},
        {"DF16 depth texture", D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_DF16, D3DERR_NOTAVAILABLE},
        {"D32 depth surface", D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D32, D3DERR_NOTAVAILABLE},
        {"D24S8 depth surface", D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3D_OK},
        {"NULL target", D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, D3DFMT_NULL, D3D_OK},
        {"RESZ target", D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, D3DFMT_RESZ, D3DERR_NOTAVAILABLE},
        {"A16B16G16R16F target", D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F, D3D_OK},
        {"L8 target", D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_L8, D3DERR_NOTAVAILABLE},
        {"format 0", 0, D3DRTYPE_TEXTURE, D3DFMT_UNKNOWN, D3DERR_INVALIDCALL},
    };
    // The row's name goes into the failure message, as the line number is the same for all rows.
    for (const auto& c : cases)
        EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, desktop, c.usage, c.type, c.format), c.expected) << c.what;

    // The reference rasterizer is not installed.
    D3DCAPS9 caps;
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);
    // A8 is a format the HAL type accepts in the table above, so only the device type can cause
    // this refusal.
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_REF, desktop, 0, D3DRTYPE_TEXTURE, D3DFMT_A8), D3DERR_NOTAVAILABLE);
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.PixelShaderVersion, D3DPixelShaderVersion(3, 0));
    EXPECT_EQ(caps.VertexShaderVersion, D3DVertexShaderVersion(3, 0));
    EXPECT_EQ(caps.MaxTextureWidth, 16384u);

    // Back buffers are 8-bit BGRA (or a window's 16-bit desktop format);
    // full screen only on a 32-bit desktop.
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, desktop, D3DFMT_A8R8G8B8, FALSE), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_X8R8G8B8, TRUE), D3D_OK);
    // The same formats as the line before, but full screen: this desktop is not 32-bit, so the
    // answer flips.
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_X8R8G8B8, FALSE), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, desktop, D3DFMT_R5G6B5, TRUE), D3DERR_NOTAVAILABLE);
    // Passes only because the back buffer has the desktop's own format; the line before asks for
    // it on a 32-bit desktop and is refused.
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, TRUE), D3D_OK);
    // Matching the desktop does not help on a 30-bit one, which is ruled out first.
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_A2R10G10B10, D3DFMT_A2R10G10B10, TRUE),
              D3DERR_NOTAVAILABLE);

    // 4 samples (the count every Vulkan device draws), with one quality level.
    for (UINT samples = 2; samples <= 16; ++samples)
    {
        // Starts at a value that is neither expected answer, so a call that leaves the output
        // untouched fails the test. The loop begins at 2 because 0 and 1 are the NONE and
        // NONMASKABLE types, which are accepted.
        DWORD quality = 7;
        const HRESULT hr = d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, TRUE, samples, &quality);
        const bool supported = samples == 4;
        EXPECT_EQ(hr, supported ? D3D_OK : D3DERR_NOTAVAILABLE) << samples;
        EXPECT_EQ(quality, supported ? 1u : 0u) << samples;
    }
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, desktop, D3DFMT_A8R8G8B8, D3DFMT_D24S8), D3D_OK);
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, desktop, D3DFMT_A8R8G8B8, D3DFMT_D32),
              D3DERR_NOTAVAILABLE);
}

TEST_F(D3D9AdaptersTest, ScriptedAdaptersAnswerTheirOwnIdentifierModesAndChecks)
{
    D3D9AdapterForTests first;
    // The R5G6B5 mode sits between the other two on purpose of the index test below: filtered to
    // X8R8G8B8, index 1 is the 1920 wide mode, though it is third in this list.
    first.modes = {{800, 600, 60, D3DFMT_X8R8G8B8}, {1280, 720, 60, D3DFMT_R5G6B5}, {1920, 1080, 60, D3DFMT_X8R8G8B8}};
    first.current = {1920, 1080, 60, D3DFMT_X8R8G8B8};
    D3D9AdapterForTests second;
    std::strcpy(second.identifier.Description, "Second adapter");
    second.identifier.VendorId = 0x10DE;
    second.caps.PixelShaderVersion = D3DPixelShaderVersion(2, 0);
    // Lets the caps query below succeed for the reference type, which the default adapter refuses.
    second.referenceDevice = true;
    second.displayModeResult = E_FAIL;
    // Overrides a single answer and passes the rest on, so the L8 check on this adapter still gets
    // the default result.
    second.check = [](const D3D9CheckForTests& check)
    {
        if (check.kind == D3D9CheckForTests::kDeviceFormat && check.format == D3DFMT_A8)
            return D3DERR_NOTAVAILABLE;
        return DefaultD3D9Check(check);
    };
    SetD3D9AdaptersForTests({first, second});
    Direct3D d3d(Direct3DCreate9(D3D_SDK_VERSION));
    ASSERT_EQ(d3d->GetAdapterCount(), 2u);

    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 2u);
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_R5G6B5), 1u);
    D3DDISPLAYMODE mode = {};
    ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 1, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 1920u);
    // The list has three modes, but only two in this format, so index 2 is already past the end.
    EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 2, &mode), D3DERR_INVALIDCALL);
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Height, 1080u);
    // The scripted result is returned as it is, although this adapter still has its default
    // current mode.
    EXPECT_EQ(d3d->GetAdapterDisplayMode(1, &mode), E_FAIL);

    D3DADAPTER_IDENTIFIER9 id;
    ASSERT_EQ(d3d->GetAdapterIdentifier(1, 0, &id), D3D_OK);
    EXPECT_STREQ(id.Description, "Second adapter");
    EXPECT_EQ(id.VendorId, 0x10DEu);
    D3DCAPS9 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(1, D3DDEVTYPE_REF, &caps), D3D_OK);
    // The stored caps say HAL and ordinal 0, from DefaultD3D9Caps; the query answers with the type
    // and adapter that were asked for.
    EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_REF);
    EXPECT_EQ(caps.AdapterOrdinal, 1u);
    EXPECT_EQ(caps.PixelShaderVersion, D3DPixelShaderVersion(2, 0));

    // The first adapter has no check function, so the default answers, and A8 is accepted here but
    // not on the second adapter.
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceFormat(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_L8), D3D_OK);

    // Each check is recorded with its arguments.
    const std::vector<D3D9CheckForTests> checks = TakeD3D9ChecksForTests();
    // Just the three CheckDeviceFormat calls; the mode, identifier and caps queries above leave no
    // entry.
    ASSERT_EQ(checks.size(), 3u);
    // Oldest first, so index 1 is the A8 check on the second adapter, recorded although its script
    // refused it.
    EXPECT_EQ(checks[1].adapter, 1u);
    EXPECT_EQ(checks[1].format, D3DFMT_A8);
    EXPECT_EQ(checks[1].kind, D3D9CheckForTests::kDeviceFormat);
    // The first call took the entries away.
    EXPECT_TRUE(TakeD3D9ChecksForTests().empty());
}

TEST_F(D3D9AdaptersTest, AdaptersPastTheCountAndNullOutputsAreInvalidCalls)
{
    SetD3D9AdaptersForTests({D3D9AdapterForTests()});
    Direct3D d3d(Direct3DCreate9(D3D_SDK_VERSION));
    D3DCAPS9 caps;
    D3DADAPTER_IDENTIFIER9 id;
    D3DDISPLAYMODE mode;
    // With one adapter, 1 is the first index past the end; the largest UINT would be -1 if it were
    // compared as signed.
    for (UINT adapter : {1u, 2u, 0xFFFFFFFFu})
    {
        EXPECT_EQ(d3d->GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &caps), D3DERR_INVALIDCALL);
        EXPECT_EQ(d3d->GetAdapterIdentifier(adapter, 0, &id), D3DERR_INVALIDCALL);
        EXPECT_EQ(d3d->GetAdapterDisplayMode(adapter, &mode), D3DERR_INVALIDCALL);
        // This method returns a count and has no error code, so a bad adapter shows as 0 modes.
        EXPECT_EQ(d3d->GetAdapterModeCount(adapter, D3DFMT_X8R8G8B8), 0u);
        EXPECT_EQ(d3d->CheckDeviceType(adapter, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE),
                  D3DERR_INVALIDCALL);
    }
    // Adapter 0 exists, so the null output alone makes these calls invalid.
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->GetAdapterIdentifier(0, 0, nullptr), D3DERR_INVALIDCALL);

    // No adapter at all.
    SetD3D9AdaptersForTests({});
    Direct3D none(Direct3DCreate9(D3D_SDK_VERSION));
    // An empty script still gives an object, unlike a wrong SDK version, which gives null.
    EXPECT_EQ(none->GetAdapterCount(), 0u);
    // Another SDK version gives no object.
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
}

TEST_F(D3D9AdaptersTest, TheLibraryExportsDirect3DCreate9OnceRegistered)
{
    // Upper case, while the module is registered in lower case: the lookup must ignore case.
    const char16_t name[] = u"D3D9.DLL";
    // Removes a registration left from before, so that the first load is known to fail.
    UnregisterD3D9SystemModuleForTests();
    EXPECT_EQ(LoadLibraryW(name), nullptr);
    RegisterD3D9SystemModule();
    HMODULE module = LoadLibraryW(name);
    ASSERT_NE(module, nullptr);
    typedef IDirect3D9* (*Create)(UINT);
    Create create = reinterpret_cast<Create>(GetProcAddress(module, "Direct3DCreate9"));
    ASSERT_NE(create, nullptr);
    // Export names must match in full; a longer name with the same beginning is not found.
    EXPECT_EQ(GetProcAddress(module, "Direct3DCreate9Ex"), nullptr);
    // Two adapters show that the function fetched by name sees the same script as a direct call.
    SetD3D9AdaptersForTests({D3D9AdapterForTests(), D3D9AdapterForTests()});
    Direct3D d3d(create(D3D_SDK_VERSION));
    EXPECT_EQ(d3d->GetAdapterCount(), 2u);
    FreeLibrary(module);
    // TearDown resets only the scripted adapters, so the module is removed here.
    UnregisterD3D9SystemModuleForTests();
}
} // namespace
