/*
 * Creates Direct3D 11 devices through the factory and through InitializeD3D11, and checks the
 * device object, the printed block, the capability record and the texture-format answers. The
 * expected adapter values are worked out here from DXGI, apart from the code under test. A test
 * sets its command line with SetArgs before it creates a device, since the feature level can be
 * forced there. The fixture's TearDown then takes the device down and expects no live object and
 * an empty debug log.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11DeviceFactory.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Caps.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11FormatTables.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Initialize.h"
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsCapsForTests.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace d3d11_device_factory_tests
{
std::string CaptureConsole(bool (*run)(), bool* result)
{
    ::testing::internal::CaptureStdout();
    *result = run();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

// The first adapter's description, read here through DXGI itself.
DXGI_ADAPTER_DESC1 FirstAdapterDescription()
{
    DXGI_ADAPTER_DESC1 desc;
    // Zeroed first, so that a failure further down returns an empty name and zero memory sizes,
    // not stack contents.
    std::memset(&desc, 0, sizeof(desc));
    IDXGIFactory4* factory = nullptr;
    if (FAILED(CreateDXGIFactory2Vulkan(0, IID_IDXGIFactory4, reinterpret_cast<void**>(&factory))))
        return desc;
    IDXGIAdapter* adapter = nullptr;
    // Adapter 0 is the one the factory test chooses with its gpu index of 0, so both describe the
    // same device.
    if (SUCCEEDED(factory->EnumAdapters(0, &adapter)))
    {
        adapter->GetDesc1(&desc);
        adapter->Release();
    }
    factory->Release();
    return desc;
}

class D3D11DeviceFactoryTest : public ::testing::Test
{
protected:
    // Makes an argv of the given options: "player" takes the program name's place at index 0, so
    // one option gives a count of 2.
    void SetArgs(std::vector<std::string> args)
    {
        m_Args = std::move(args);
        m_Args.insert(m_Args.begin(), "player");
        m_Pointers.clear();
        // The pointers are taken only after the insert, which moves the strings and would leave
        // earlier pointers dangling. Both vectors are members so that the arguments outlive this
        // call.
        for (const std::string& arg : m_Args)
            m_Pointers.push_back(arg.c_str());
        SetupArgv(int(m_Pointers.size()), m_Pointers.data());
    }
    void TearDown() override
    {
        // Comes before the counts below, so that a test that an ASSERT ended early still gives up
        // its device. Tests that have cleaned up already reach it a second time.
        CleanupD3D11();
        // The arguments set by SetArgs point into this fixture's strings, which are destroyed with
        // it.
        SetupArgv(0, nullptr);
        // The factory test passes the addresses of two of its locals, and the indices are read at
        // each creation, so the pointers are withdrawn before another test makes a device.
        SetD3D11AdapterOptions(nullptr, nullptr);
        d3d11::SetD3D11WindowsVersionSource(nullptr);
        EXPECT_EQ(GetLiveD3D11ObjectCountForTests(), 0);
        EXPECT_EQ(GetLiveDxgiVulkanObjectCountForTests(), 0);
        // Neither a debug check of the layer nor its leak audit spoke.
        EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
    }
    std::vector<std::string> m_Args;
    std::vector<const char*> m_Pointers;
};

int Windows81()
{
    // Windows 8.1 is version 6.3: 6 x 100 + 3 x 10.
    return 630;
}

TEST_F(D3D11DeviceFactoryTest, TheFactoryDescribesTheDeviceAndHandsOverTheDeviceObject)
{
    SetArgs({});
    const int gpu = 0, output = 0;
    // The factory table outlives the test, so the entry found here is put back at the end.
    const GfxDeviceFactoryFunc previous = GetGfxDeviceFactory(kGfxRendererD3D11);
    RegisterGfxDeviceFactoryD3D11(&gpu, &output, &Windows81);
    EXPECT_EQ(GetGfxDeviceFactory(kGfxRendererD3D11), &CreateGfxDeviceD3D11);

    ScopedGraphicsCaps caps;
    // Marker values that the fill has to replace; the checks on the record below cannot pass on
    // leftovers.
    caps->rendererString = "before";
    caps->d3d11FeatureLevel = -7;
    ::testing::internal::CaptureStdout();
    const GfxDeviceFactoryRequest request = {kGfxRendererD3D11, kGfxLevelUninitialized, false, kGfxCreateDirect};
    GfxDevice* device = CreateGfxDeviceD3D11(request);
    std::fflush(stdout);
    const std::string console = ::testing::internal::GetCapturedStdout();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetRenderer(), kGfxRendererD3D11);
    EXPECT_EQ(GetCurrentD3D11Device(), device);

    // The block as the test works it out from the adapter: ASCII names, the
    // memory rule, the vendor table (Mesa's software device is Khronos's
    // 0x10005, not in it).
    const DXGI_ADAPTER_DESC1 desc = FirstAdapterDescription();
    std::string name;
    // The description is a fixed array of 128 wide characters, so the loop stops at its end or at
    // the first zero. Narrowing each character is exact for ASCII names only.
    for (size_t i = 0; i < 128 && desc.Description[i] != 0; ++i)
        name += char(desc.Description[i]);
    // Bytes to megabytes. From 1 to 511 MB, half of the shared memory is added, the shift by 21
    // dividing by two as well: 256 MB dedicated with 4096 MB shared gives 256 + 2048 = 2304.
    uint64_t mb = uint64_t(desc.DedicatedVideoMemory) >> 20;
    if (mb != 0 && mb < 512)
        mb += uint64_t(desc.SharedSystemMemory) >> 21;
    // Without a whole megabyte of video memory, the dedicated system memory counts, or, if that is
    // zero, all of the shared memory and not half.
    if (mb == 0)
        mb = desc.DedicatedSystemMemory != 0 ? uint64_t(desc.DedicatedSystemMemory) >> 20
                                             : uint64_t(desc.SharedSystemMemory) >> 20;
    if (mb < 128)
        mb = 128;
    char vendor[32];
    if (desc.VendorId == 0x10005)
        std::snprintf(vendor, sizeof(vendor), "Unknown (ID=10005)");
    else
        std::snprintf(vendor, sizeof(vendor), "%s", d3d11::D3D11VendorName(desc.VendorId).c_str());
    char expected[1024];
    std::snprintf(expected, sizeof(expected),
                  "Direct3D:\n    Version:  Direct3D 11.0 [level 11.0]\n    Renderer: %s (ID=0x%x)\n"
                  "    Vendor:   %s\n    VRAM:     %i MB\n",
                  name.c_str(), desc.DeviceId, vendor, int(mb));
    // The text is compared whole, so one more printed line or a changed space fails the test.
    EXPECT_EQ(console, expected);

    // The record describes the device the object draws on.
    EXPECT_EQ(std::string(caps->rendererString.c_str()), name);
    // 5 stands for level 11.0, as in the table of the next test.
    EXPECT_EQ(caps->d3d11FeatureLevel, 5);
    EXPECT_NE(GetD3D11Device(), nullptr);
    // A second one is refused, the first and its device left as they are.
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(CreateGfxDeviceD3D11(request), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "d3d11: a Direct3D 11 device object exists already; refusing creation.\n");
    EXPECT_EQ(GetCurrentD3D11Device(), device);
    EXPECT_NE(GetD3D11Device(), nullptr);
    EXPECT_EQ(caps->d3d11FeatureLevel, 5);
    // The object takes the Direct3D 11 device down with it.
    QUELT_DELETE(device, kMemGfxDevice);
    // The test makes no cleanup call of its own here: the factory marked the object to clean up
    // Direct3D 11 when it is destroyed.
    EXPECT_EQ(GetCurrentD3D11Device(), nullptr);
    EXPECT_EQ(GetD3D11Device(), nullptr);
    EXPECT_EQ(GetLiveD3D11ObjectCountForTests(), 0);
    SetGfxDeviceFactory(kGfxRendererD3D11, previous);
}

TEST_F(D3D11DeviceFactoryTest, TheCapabilitiesComeFromTheCreatedDevice)
{
    // Each forced level changes the level in brackets, while the version before it stays 11.0.
    const struct
    {
        std::vector<std::string> args;
        int level;
        int shaderLevel;
        const char* version;
    } cases[] = {
        {{}, 5, 50, "Direct3D 11.0 [level 11.0]"},
        {{"-force-feature-level-10-0"}, 3, 40, "Direct3D 11.0 [level 10.0]"},
        {{"-force-feature-level-9-3"}, 2, 20, "Direct3D 11.0 [level 9.3]"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        SetArgs(c.args);
        ASSERT_TRUE(InitializeD3D11());
        // A new record for each case, so no value can carry over from the level before.
        GraphicsCaps caps;
        ::testing::internal::CaptureStdout();
        d3d11::FillGraphicsCapsD3D11(caps);
        const std::string console = ::testing::internal::GetCapturedStdout();
        // A search backwards from position 0 can match only there, so this asks whether the text
        // starts with the heading.
        EXPECT_EQ(console.rfind("Direct3D:\n", 0), 0u) << console;
        EXPECT_EQ(caps.d3d11FeatureLevel, c.level);
        EXPECT_EQ(caps.shaderCaps, c.shaderLevel);
        EXPECT_EQ(std::string(caps.fixedVersionString.c_str()), c.version);
        EXPECT_GE(caps.videoMemoryMB, 128.0f);
        EXPECT_FALSE(caps.rendererString.empty());
        EXPECT_TRUE(caps.driverVersionString.empty());
        // The formats every device samples; format 9 is always on.
        for (int format : {1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 21})
            EXPECT_TRUE(caps.supportsTextureFormat[format]) << format;
        // Counts of 2, 4 and 8 only; no depth buffer takes every count.
        const int formats = kGraphicsCapsRenderTextureFormatCount;
        for (int i = 0; i < 2 * formats + 3; ++i)
        {
            // This entry is -1, checked after the loop; with all its bits set it would fail the
            // mask test.
            if (i == 2 * formats)
                continue;
            // Bit n stands for n samples, so the allowed bits make 4 + 16 + 256 = 276 and any
            // other bit left over is an error.
            EXPECT_EQ(caps.supportedMSAASampleCounts[i] & ~((1 << 2) | (1 << 4) | (1 << 8)), 0) << i;
        }
        EXPECT_EQ(caps.supportedMSAASampleCounts[2 * formats], -1);
        // Formats the device never renders to have no counts.
        EXPECT_EQ(caps.supportedMSAASampleCounts[4], 0);
        EXPECT_EQ(caps.supportedMSAASampleCounts[21], 0);
        // Anti-aliasing as the device answers for the back buffer's format
        // (the video-memory fit and render textures read this flag).
        UINT quality = 0;
        // The call can succeed and still report zero quality levels, which means that the count is
        // not supported.
        const bool fourSamples =
            SUCCEEDED(GetD3D11Device()->CheckMultisampleQualityLevels(DXGI_FORMAT_R8G8B8A8_UNORM, 4, &quality)) &&
            quality > 0;
        EXPECT_EQ(caps.hasMultiSample, caps.supportedMSAASampleCounts[0] != 0);
        // Checked in one direction only: a device without 4 samples may still offer 2 or 8, and
        // the flag is then set all the same.
        if (fourSamples)
        {
            EXPECT_TRUE(caps.hasMultiSample);
        }
        EXPECT_TRUE(caps.presentsThroughBlitCopy) << "the letterbox is drawn with the blit-copy pass";
        EXPECT_FALSE(caps.hasStereoscopic3D);
        // The next case needs a device created under its own arguments, so this one has to go
        // first.
        CleanupD3D11();
    }
}

TEST_F(D3D11DeviceFactoryTest, TextureFormatsAreAskedOfTheDeviceByTheirUploadFormat)
{
    EXPECT_FALSE(d3d11::IsTextureFormatSupportedD3D11(4)); // no device
    SetArgs({});
    ASSERT_TRUE(InitializeD3D11());
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(d3d11::IsTextureFormatSupportedD3D11(4));
    EXPECT_TRUE(d3d11::IsTextureFormatSupportedD3D11(20));
    EXPECT_TRUE(d3d11::IsTextureFormatSupportedD3D11(10));
    // Outside the table: the upload format is unknown, which no device
    // samples.
    EXPECT_FALSE(d3d11::IsTextureFormatSupportedD3D11(99));
    // A negative index has to be turned away just as one past the end is.
    EXPECT_FALSE(d3d11::IsTextureFormatSupportedD3D11(-1));
    ::testing::internal::GetCapturedStdout();
    CleanupD3D11();
}
} // namespace d3d11_device_factory_tests
