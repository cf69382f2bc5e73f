// D3D11CreateDevice, the walk from the device to its DXGI adapter, and what
// the device reports of formats, samples and features.
#include "Compat/D3D11/D3D11LayerForTests.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace d3d11_layer_tests
{
namespace
{
// Runs the layer against a real Vulkan device and checks result codes, written outputs and
// reference counts together. The creation test makes its own devices: a probe first, then one
// attempt per table row, with the live-object counts compared to a baseline after each row. The
// other two tests query the fixture's device and context, walking up to the factory and back down
// to an adapter, or asking for capabilities. Many outputs are preset to a value the call must
// change, so an output left unwritten shows as a failure.
TEST(CompatD3D11CreationTest, AnswersTheFirstLevelOfTheListAndRefusesBadArguments)
{
    // The last argument 0 keeps a value already in the environment, so a caller can choose other
    // layers. It has to come before the first device, because the Vulkan loader reads the variable
    // when an instance is created.
    setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 0);
    ID3D11Device* probe = nullptr;
    ID3D11DeviceContext* probeContext = nullptr;
    // The probe is released before the counts are read, so whatever a first creation leaves alive
    // is already in the baseline and is not blamed on the first row.
    if (FAILED(MakeDevice(D3D_DRIVER_TYPE_HARDWARE, &probe, &probeContext)))
        GTEST_SKIP() << "no Vulkan device";
    probeContext->Release();
    probe->Release();
    const int dxgiBefore = GetLiveDxgiVulkanObjectCountForTests();
    const int before = GetLiveD3D11ObjectCountForTests();

    const D3D_FEATURE_LEVEL l91 = D3D_FEATURE_LEVEL_9_1, l100 = D3D_FEATURE_LEVEL_10_0, l110 = D3D_FEATURE_LEVEL_11_0,
                            l121 = D3D_FEATURE_LEVEL_12_1;
    // Neither sorted nor free of duplicates, on purpose: the list is in order of preference, so
    // 10_0 wins although 11_0 follows it.
    const D3D_FEATURE_LEVEL forced[] = {l100, l110, D3D_FEATURE_LEVEL_10_1, l100};
    const D3D_FEATURE_LEVEL only91[] = {l91};
    // 12_1 is a known level that is out of reach, so the walk goes on to 11_0; alone, as in
    // tooHigh, it leaves nothing to take and the call gives E_FAIL.
    const D3D_FEATURE_LEVEL beyond[] = {l121, l110};
    const D3D_FEATURE_LEVEL tooHigh[] = {l121};
    // The usable 11_0 comes first, yet E_INVALIDARG is expected: one unknown entry refuses the
    // list even when an earlier entry could be taken.
    const D3D_FEATURE_LEVEL bogus[] = {l110, D3D_FEATURE_LEVEL(0x1234)};
    struct Case
    {
        const char* name;
        D3D_DRIVER_TYPE type;
        // The adapter and the driver type must agree: an adapter goes with UNKNOWN and is refused
        // with HARDWARE, and UNKNOWN without an adapter is refused too.
        bool giveAdapter;
        const D3D_FEATURE_LEVEL* levels;
        // Written by hand in each row, so a change to the length of forced must be carried to both
        // rows that pass 4.
        UINT count;
        UINT sdk;
        HRESULT expected;
        // Compared only when the row expects S_OK; the 0 in failing rows is a filler.
        D3D_FEATURE_LEVEL level;
    } cases[] = {
        {"default list", D3D_DRIVER_TYPE_HARDWARE, false, nullptr, 0, 7, S_OK, l110},
        {"a forced 10_0 first", D3D_DRIVER_TYPE_HARDWARE, false, forced, 4, 7, S_OK, l100},
        {"9_1 alone", D3D_DRIVER_TYPE_HARDWARE, false, only91, 1, 7, S_OK, l91},
        {"12_1 passed over", D3D_DRIVER_TYPE_UNKNOWN, true, beyond, 2, 7, S_OK, l110},
        {"WARP", D3D_DRIVER_TYPE_WARP, false, forced, 4, 7, S_OK, l100},
        {"no level reached", D3D_DRIVER_TYPE_HARDWARE, false, tooHigh, 1, 7, E_FAIL, D3D_FEATURE_LEVEL(0)},
        {"an unknown level", D3D_DRIVER_TYPE_HARDWARE, false, bogus, 2, 7, E_INVALIDARG, D3D_FEATURE_LEVEL(0)},
        {"a count without a list", D3D_DRIVER_TYPE_HARDWARE, false, nullptr, 2, 7, E_INVALIDARG, D3D_FEATURE_LEVEL(0)},
        {"another SDK version", D3D_DRIVER_TYPE_HARDWARE, false, nullptr, 0, 6, E_INVALIDARG, D3D_FEATURE_LEVEL(0)},
        {"an adapter with HARDWARE", D3D_DRIVER_TYPE_HARDWARE, true, nullptr, 0, 7, E_INVALIDARG, D3D_FEATURE_LEVEL(0)},
        {"UNKNOWN without adapter", D3D_DRIVER_TYPE_UNKNOWN, false, nullptr, 0, 7, E_INVALIDARG, D3D_FEATURE_LEVEL(0)},
        {"the reference rasteriser", D3D_DRIVER_TYPE_REFERENCE, false, nullptr, 0, 7, E_FAIL, D3D_FEATURE_LEVEL(0)},
        {"software without a module", D3D_DRIVER_TYPE_SOFTWARE, false, nullptr, 0, 7, E_INVALIDARG,
         D3D_FEATURE_LEVEL(0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IDXGIFactory4* factory = nullptr;
        IDXGIAdapter* adapter = nullptr;
        if (c.giveAdapter)
        {
            ASSERT_EQ(CreateDXGIFactory2Vulkan(0, IID_IDXGIFactory4, reinterpret_cast<void**>(&factory)), S_OK);
            ASSERT_EQ(factory->EnumAdapters(0, &adapter), S_OK);
        }
        // Any non-null value would do: the null check after a failed call then proves that the
        // call cleared the pointer. It is never dereferenced, since the success branch first needs
        // S_OK to have replaced it.
        ID3D11Device* device = reinterpret_cast<ID3D11Device*>(&factory); // overwritten
        ID3D11DeviceContext* context = nullptr;
        D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL(1);
        EXPECT_EQ(D3D11CreateDevice(adapter, c.type, nullptr, D3D11_CREATE_DEVICE_SINGLETHREADED, c.levels, c.count,
                                    c.sdk, &device, &level, &context),
                  c.expected);
        if (c.expected == S_OK)
        {
            ASSERT_NE(device, nullptr);
            ASSERT_NE(context, nullptr);
            EXPECT_EQ(level, c.level);
            EXPECT_EQ(device->GetFeatureLevel(), c.level);
            EXPECT_EQ(device->GetCreationFlags(), UINT(D3D11_CREATE_DEVICE_SINGLETHREADED));
            // The context shares the device's reference count, so the two pointers returned stand
            // for 2 references: releasing the context leaves 1, releasing the device leaves 0.
            EXPECT_EQ(context->Release(), 1u);
            EXPECT_EQ(device->Release(), 0u);
        }
        else
        {
            EXPECT_EQ(device, nullptr);
            EXPECT_EQ(context, nullptr);
        }
        if (adapter != nullptr)
        {
            // Reaching 0 shows that the device, already gone here, gave back any reference it took
            // on the adapter.
            EXPECT_EQ(adapter->Release(), 0u);
        }
        if (factory != nullptr)
            factory->Release();
        // Checked inside the loop so that a leak is reported under the name of the row that caused
        // it, failed creations included.
        EXPECT_EQ(GetLiveD3D11ObjectCountForTests(), before);
        EXPECT_EQ(GetLiveDxgiVulkanObjectCountForTests(), dxgiBefore);
    }
    // Sizes are those of the level: 9_3 takes 4096 texels a side, not 8192,
    // and cubes of 4096.
    const D3D_FEATURE_LEVEL only93[] = {D3D_FEATURE_LEVEL_9_3};
    ID3D11Device* low = nullptr;
    ID3D11DeviceContext* lowContext = nullptr;
    // The level pointer is null here, which must not stop the creation.
    ASSERT_EQ(
        D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, only93, 1, 7, &low, nullptr, &lowContext),
        S_OK);
    // The last row is small enough for the level but has two slices without the cube flag, so it
    // is refused for being an array, not for its size.
    struct Size
    {
        UINT side, slices, misc;
        HRESULT expected;
    } sizes[] = {
        {4096, 1, 0, S_OK},
        {8192, 1, 0, E_INVALIDARG},
        {4096, 6, D3D11_RESOURCE_MISC_TEXTURECUBE, S_OK},
        {8192, 6, D3D11_RESOURCE_MISC_TEXTURECUBE, E_INVALIDARG},
        {64, 2, 0, E_INVALIDARG},
    };
    for (const Size& size : sizes)
    {
        // Block compression keeps the largest case modest: 4096 x 4096 in BC1 is 1024 x 1024
        // blocks of 8 bytes, 8 MB a face and 48 MB for the cube.
        D3D11_TEXTURE2D_DESC desc{size.side,
                                  size.side,
                                  1,
                                  size.slices,
                                  DXGI_FORMAT_BC1_UNORM,
                                  {1, 0},
                                  D3D11_USAGE_DEFAULT,
                                  D3D11_BIND_SHADER_RESOURCE,
                                  0,
                                  size.misc};
        ID3D11Texture2D* texture = nullptr;
        EXPECT_EQ(low->CreateTexture2D(&desc, nullptr, &texture), size.expected) << size.side << " x " << size.slices;
        // Tests the pointer rather than the expected result, so a texture created against
        // expectation is still released.
        if (texture != nullptr)
            texture->Release();
    }
    TakeD3D11DebugLogForTests();
    lowContext->Release();
    EXPECT_EQ(low->Release(), 0u);

    // Null out pointers only ask whether the device could be made.
    D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL(0);
    EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, 7, nullptr, &level, nullptr),
              S_FALSE);
    // The level is written even though no device is handed out, and it matches the default list's
    // row in the table.
    EXPECT_EQ(level, l110);
    // The caller received nothing to release here, so the call itself must have freed what it made
    // to find the answer.
    EXPECT_EQ(GetLiveDxgiVulkanObjectCountForTests(), dxgiBefore);
}

TEST_F(D3D11LayerTest, WalksFromTheDeviceToItsAdapterAndOffersNoNewerInterfaces)
{
    IDXGIDevice* dxgi = nullptr;
    // Each successful call in this walk hands out a reference of its own, which is why four
    // separate releases follow the comparison.
    ASSERT_EQ(m_Device->QueryInterface(IidOf<IDXGIDevice>(), reinterpret_cast<void**>(&dxgi)), S_OK);
    IDXGIAdapter* adapter = nullptr;
    ASSERT_EQ(dxgi->GetParent(IID_IDXGIAdapter, reinterpret_cast<void**>(&adapter)), S_OK);
    DXGI_ADAPTER_DESC1 desc{};
    EXPECT_EQ(adapter->GetDesc1(&desc), S_OK);
    IDXGIFactory4* factory = nullptr;
    ASSERT_EQ(adapter->GetParent(IID_IDXGIFactory4, reinterpret_cast<void**>(&factory)), S_OK);
    IDXGIAdapter* first = nullptr;
    ASSERT_EQ(factory->EnumAdapters(0, &first), S_OK);
    DXGI_ADAPTER_DESC1 firstDesc{};
    EXPECT_EQ(first->GetDesc1(&firstDesc), S_OK);
    // HARDWARE took the first adapter.
    EXPECT_EQ(std::memcmp(firstDesc.Description, desc.Description, sizeof(desc.Description)), 0);
    first->Release();
    factory->Release();
    adapter->Release();
    dxgi->Release();
    // Starts as its own address, thus non-null, so the check after the first refusal proves that
    // the output was cleared.
    void* none = &none;
    EXPECT_EQ(m_Device->QueryInterface(IidOf<ID3D11Device1>(), &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(m_Device->QueryInterface(IidOf<ID3D11Device2>(), &none), E_NOINTERFACE);
    EXPECT_EQ(m_Context->QueryInterface(IidOf<ID3D11DeviceContext2>(), &none), E_NOINTERFACE);

    // WARP is the CPU adapter.
    ID3D11Device* warp = nullptr;
    ID3D11DeviceContext* warpContext = nullptr;
    ASSERT_EQ(MakeDevice(D3D_DRIVER_TYPE_WARP, &warp, &warpContext), S_OK);
    // Reuses dxgi and adapter, whose earlier references were given back above; moving this block
    // before those releases would leak them.
    ASSERT_EQ(warp->QueryInterface(IidOf<IDXGIDevice>(), reinterpret_cast<void**>(&dxgi)), S_OK);
    ASSERT_EQ(dxgi->GetAdapter(&adapter), S_OK);
    EXPECT_EQ(adapter->GetDesc1(&desc), S_OK);
    EXPECT_NE(desc.Flags & 2u, 0u);
    adapter->Release();
    dxgi->Release();
    warpContext->Release();
    EXPECT_EQ(warp->Release(), 0u);
}

TEST_F(D3D11LayerTest, ReportsFormatsSamplesAndFeatures)
{
    UINT support = 0;
    ASSERT_EQ(m_Device->CheckFormatSupport(DXGI_FORMAT_R8G8B8A8_UNORM, &support), S_OK);
    EXPECT_NE(support & D3D11_FORMAT_SUPPORT_TEXTURE2D, 0u);
    EXPECT_NE(support & D3D11_FORMAT_SUPPORT_RENDER_TARGET, 0u);
    // Only the result is checked: support may still hold the bits of the earlier format.
    EXPECT_EQ(m_Device->CheckFormatSupport(DXGI_FORMAT(0xffff), &support), E_FAIL);
    UINT levels = 0;
    EXPECT_EQ(m_Device->CheckMultisampleQualityLevels(DXGI_FORMAT_R8G8B8A8_UNORM, 4, &levels), S_OK);
    EXPECT_GE(levels, 1u);
    // A count of 3 is a valid question with the answer none, so the call succeeds and reports 0
    // levels. The earlier call left at least 1 in the variable, so the 0 must have been written.
    EXPECT_EQ(m_Device->CheckMultisampleQualityLevels(DXGI_FORMAT_R8G8B8A8_UNORM, 3, &levels), S_OK);
    EXPECT_EQ(levels, 0u);

    // Preset to TRUE because FALSE is expected; the compute record below starts FALSE for the
    // opposite reason.
    D3D11_FEATURE_DATA_THREADING threading{TRUE, TRUE};
    EXPECT_EQ(m_Device->CheckFeatureSupport(D3D11_FEATURE_THREADING, &threading, sizeof(threading)), S_OK);
    EXPECT_FALSE(threading.DriverConcurrentCreates);
    D3D11_FEATURE_DATA_D3D10_X_HARDWARE_OPTIONS compute{FALSE};
    EXPECT_EQ(m_Device->CheckFeatureSupport(D3D11_FEATURE_D3D10_X_HARDWARE_OPTIONS, &compute, sizeof(compute)), S_OK);
    EXPECT_TRUE(compute.ComputeShaders_Plus_RawAndStructuredBuffers_Via_Shader_4_x);
    D3D11_FEATURE_DATA_D3D11_OPTIONS1 options1{};
    // The highest tier is preset, since a zeroed record would already read as not supported.
    options1.TiledResourcesTier = D3D11_TILED_RESOURCES_TIER_3;
    EXPECT_EQ(m_Device->CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS1, &options1, sizeof(options1)), S_OK);
    EXPECT_EQ(options1.TiledResourcesTier, D3D11_TILED_RESOURCES_NOT_SUPPORTED);
    // The first field is the question and the second the answer, so the format must be set before
    // the call.
    D3D11_FEATURE_DATA_FORMAT_SUPPORT format{DXGI_FORMAT_BC1_UNORM, 0};
    EXPECT_EQ(m_Device->CheckFeatureSupport(D3D11_FEATURE_FORMAT_SUPPORT, &format, sizeof(format)), S_OK);
    EXPECT_NE(format.OutFormatSupport & D3D11_FORMAT_SUPPORT_TEXTURE2D, 0u);
    // A record of the wrong size, or a feature the layer does not know.
    EXPECT_EQ(m_Device->CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS, &threading, sizeof(threading)), E_INVALIDARG);
    // The size is the one accepted for the threading query above, so the refusal rests on the
    // feature number alone.
    EXPECT_EQ(m_Device->CheckFeatureSupport(D3D11_FEATURE(99), &threading, sizeof(threading)), E_INVALIDARG);
}
} // namespace
} // namespace d3d11_layer_tests
