/*
 * Exercises the Direct3D 11 layer on a Vulkan device: it creates resources, records copies,
 * clears, draws and dispatches, and compares the bytes read back with values worked out on the
 * CPU. D3D11LayerTest owns the device, captures standard output so that Vulkan validation messages
 * fail the test, and checks that no layer object is left over. D3D11DrawTest builds on it with an
 * 8 x 8 target, shader assembly from text and a list of objects released at the end. Results
 * mostly travel through ReadBack, whose map waits for the recorded work. The debug log is shared
 * by the tests, and taking it also empties it, so a test takes it before provoking a message it
 * wants to find.
 */
#include "Compat/D3D11/D3D11.h"
#include "Compat/D3D11/D3D11Layer.h"
#include "Tools/GameBuilder/DxbcAssembler.h"
#include "Tools/GameBuilder/DxbcPrograms.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// Message IDs that vkd3d 1.2 itself raises on lavapipe, each with why it is
// not the layer's.
const char* const kKnownValidationMessages[] = {
    // vkd3d moves a new texture out of its undefined layout in the first list
    // that uses it, after the barriers recorded before that use.
    "MessageID = 0x4dae5635",
    "MessageID = 0xa1662b9",
};

// Walks the captured text line by line and keeps the lines that carry one of three validation
// markers and none of the known message IDs. Ordinary output is ignored, so other prints do not
// fail a test. An empty result means nothing unexpected was said.
std::string UnexpectedValidationMessages(const std::string& text)
{
    std::string unexpected;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        // The last line may lack a newline. Taking the end of the text instead keeps its message
        // from being lost, and start then moves past the size, which ends the loop.
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.find("Validation") == std::string::npos && line.find("VUID") == std::string::npos &&
            line.find("UNASSIGNED") == std::string::npos)
            continue;
        bool known = false;
        for (const char* id : kKnownValidationMessages)
            known = known || line.find(id) != std::string::npos;
        if (!known)
            unexpected += line + "\n";
    }
    return unexpected;
}

// Asks for the default list of feature levels with no creation flags. The level pointer may stay
// null when the caller does not care which level was reached.
HRESULT MakeDevice(D3D_DRIVER_TYPE type, ID3D11Device** device, ID3D11DeviceContext** context,
                   D3D_FEATURE_LEVEL* level = nullptr)
{
    return D3D11CreateDevice(nullptr, type, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, device, level, context);
}

// The device with the validation layer on; its messages, caught on the
// standard output, fail the test. Skips without a Vulkan device.
class D3D11LayerTest : public ::testing::Test
{
protected:
    // Everything that has to be compared or caught later is set up before the device exists: the
    // environment variable, the object count, an empty log and the output capture. A skip leaves
    // device and context null, which TearDown allows for.
    void SetUp() override
    {
        // The Vulkan loader reads this variable when an instance is created, so it must be set
        // before the device is made. The last argument 0 keeps a value that the environment
        // already has.
        setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 0);
        m_LiveBefore = GetLiveD3D11ObjectCountForTests();
        TakeD3D11DebugLogForTests();
        ::testing::internal::CaptureStdout();
        // GoogleTest's capture may only be collected when one was started; this flag tells
        // TearDown so.
        m_Capturing = true;
        if (FAILED(MakeDevice(D3D_DRIVER_TYPE_HARDWARE, &m_Device, &m_Context)))
            GTEST_SKIP() << "no Vulkan device";
    }
    // The order matters. Context and device are released while output is still captured, so
    // messages raised during destruction are caught too. Only then is the text collected, judged
    // and, on a failure, repeated on the error stream. The object count and the leak check come
    // last, when nothing should be alive.
    void TearDown() override
    {
        if (m_Context != nullptr)
            m_Context->Release();
        if (m_Device != nullptr)
        {
            EXPECT_EQ(m_Device->Release(), 0u);
        }
        // C's standard output is buffered; without the flush, the last messages could still sit in
        // the buffer when the captured text is read.
        std::fflush(stdout);
        const std::string text = m_Capturing ? ::testing::internal::GetCapturedStdout() : "";
        EXPECT_EQ(UnexpectedValidationMessages(text), "") << text;
        // Failures reported while the output was captured went there too.
        if (HasFailure())
            std::fprintf(stderr, "%s", text.c_str());
        EXPECT_EQ(GetLiveD3D11ObjectCountForTests(), m_LiveBefore);
        // No child outlived the device.
        EXPECT_EQ(TakeD3D11DebugLogForTests().find("leak:"), std::string::npos);
    }

    // Makes a texture of one slice with no misc flags. When `data` is given it must point to one
    // record per mip. A failure is reported together with the layer's log text and answers null,
    // so callers assert on the result before using it.
    ID3D11Texture2D* Texture(UINT width, UINT height, UINT mips, DXGI_FORMAT format, D3D11_USAGE usage, UINT bind,
                             UINT cpu, const D3D11_SUBRESOURCE_DATA* data, UINT samples = 1)
    {
        D3D11_TEXTURE2D_DESC desc{width, height, mips, 1, format, {samples, 0}, usage, bind, cpu, 0};
        ID3D11Texture2D* texture = nullptr;
        EXPECT_EQ(m_Device->CreateTexture2D(&desc, data, &texture), S_OK) << TakeD3D11DebugLogForTests();
        return texture;
    }
    // The bytes of subresource `sub` of `source`, rows packed, through a
    // staging texture of the same shape.
    std::vector<uint8_t> ReadBack(ID3D11Texture2D* source, UINT sub, UINT rowBytes, UINT rows)
    {
        // The staging copy takes its shape from the source because CopyResource needs matching
        // sizes, mips and formats. Bind flags are cleared since a staging texture with one is
        // refused, and misc flags go so that a cube or a mip-generating texture can be read the
        // same way.
        D3D11_TEXTURE2D_DESC desc;
        source->GetDesc(&desc);
        desc.Usage = D3D11_USAGE_STAGING;
        desc.BindFlags = 0;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        desc.MiscFlags = 0;
        ID3D11Texture2D* staging = nullptr;
        EXPECT_EQ(m_Device->CreateTexture2D(&desc, nullptr, &staging), S_OK);
        std::vector<uint8_t> out;
        // The empty result then differs from whatever non-empty bytes the caller expects, so the
        // failure shows there as well.
        if (staging == nullptr)
            return out;
        m_Context->CopyResource(staging, source);
        D3D11_MAPPED_SUBRESOURCE mapped;
        // `sub` counts mips within a slice first: with 3 mips, subresource 4 is mip 1 of slice 1.
        // The map for reading waits until the copy recorded just above has been carried out.
        EXPECT_EQ(m_Context->Map(staging, sub, D3D11_MAP_READ, 0, &mapped), S_OK);
        for (UINT row = 0; row < rows && mapped.pData != nullptr; ++row)
        {
            // The mapped rows may be further apart than their payload, so each is taken from its
            // own multiple of RowPitch and appended without the gap. For block-compressed formats
            // a row here is a row of blocks, which is why callers pass the byte and row counts.
            const uint8_t* line = static_cast<const uint8_t*>(mapped.pData) + row * mapped.RowPitch;
            out.insert(out.end(), line, line + rowBytes);
        }
        m_Context->Unmap(staging, sub);
        staging->Release();
        return out;
    }

    ID3D11Device* m_Device = nullptr;
    ID3D11DeviceContext* m_Context = nullptr;
    // The count of live layer objects before this test made any; TearDown expects to be back at
    // it.
    int m_LiveBefore = 0;
    bool m_Capturing = false;
};

// Makes repeatable test bytes that wrap modulo 256. The step of 7 alone would repeat every 256
// bytes, so the i >> 5 term shifts later stretches: with seed 1, byte 0 is 1 and byte 256 is 1 +
// 1792 + 8, which is 9. A row or chunk copied from the wrong place therefore shows up.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 5));
    return bytes;
}

TEST(CompatD3D11CreationTest, AnswersTheFirstLevelOfTheListAndRefusesBadArguments)
{
    setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 0);
    // A trial device decides whether the machine can run this test at all. It is gone again before
    // the object counts are taken, so they start from a state that already had one device made and
    // destroyed.
    ID3D11Device* probe = nullptr;
    ID3D11DeviceContext* probeContext = nullptr;
    if (FAILED(MakeDevice(D3D_DRIVER_TYPE_HARDWARE, &probe, &probeContext)))
        GTEST_SKIP() << "no Vulkan device";
    probeContext->Release();
    probe->Release();
    // Device creation also makes DXGI objects such as adapters. Both counts are compared after
    // each case, so a refused call that leaves something behind is noticed too.
    const int dxgiBefore = GetLiveDxgiVulkanObjectCountForTests();
    const int before = GetLiveD3D11ObjectCountForTests();

    const D3D_FEATURE_LEVEL l91 = D3D_FEATURE_LEVEL_9_1, l100 = D3D_FEATURE_LEVEL_10_0, l110 = D3D_FEATURE_LEVEL_11_0,
                            l121 = D3D_FEATURE_LEVEL_12_1;
    // The first level of the list that can be met wins, not the highest. This list therefore
    // answers 10_0 although 11_0 follows it, while the list of 12_1 and 11_0 passes over the first
    // and answers 11_0.
    const D3D_FEATURE_LEVEL forced[] = {l100, l110, D3D_FEATURE_LEVEL_10_1, l100};
    const D3D_FEATURE_LEVEL only91[] = {l91};
    const D3D_FEATURE_LEVEL beyond[] = {l121, l110};
    const D3D_FEATURE_LEVEL tooHigh[] = {l121};
    const D3D_FEATURE_LEVEL bogus[] = {l110, D3D_FEATURE_LEVEL(0x1234)};
    // One call of D3D11CreateDevice and its outcome. `level` counts only for the cases that
    // succeed. An adapter of the caller's goes with the driver type UNKNOWN and with no other, so
    // each of the two mismatches has its own row.
    struct Case
    {
        const char* name;
        D3D_DRIVER_TYPE type;
        bool giveAdapter;
        const D3D_FEATURE_LEVEL* levels;
        UINT count;
        UINT sdk;
        HRESULT expected;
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
        // The pointer starts as some non-null address, so a refused call that leaves it alone
        // fails the null check below.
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
            // The context still counts one reference after the caller's is gone. The device must
            // nevertheless reach 0 on the next line, so that remaining reference does not keep the
            // device alive.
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
            // Reaching 0 here shows that the device, made on this adapter and already released, no
            // longer holds it.
            EXPECT_EQ(adapter->Release(), 0u);
        }
        if (factory != nullptr)
            factory->Release();
        EXPECT_EQ(GetLiveD3D11ObjectCountForTests(), before);
        EXPECT_EQ(GetLiveDxgiVulkanObjectCountForTests(), dxgiBefore);
    }
    // Sizes are those of the level: 9_3 takes 4096 texels a side, not 8192,
    // and cubes of 4096.
    const D3D_FEATURE_LEVEL only93[] = {D3D_FEATURE_LEVEL_9_3};
    ID3D11Device* low = nullptr;
    ID3D11DeviceContext* lowContext = nullptr;
    ASSERT_EQ(
        D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, only93, 1, 7, &low, nullptr, &lowContext),
        S_OK);
    // A texture request on the 9_3 device: side length, slice count and misc flags. The format is
    // BC1, at 8 bytes per 4 x 4 block, so even 4096 x 4096 takes only 8 MB a slice. The last row
    // shows that this level refuses plain arrays at a size that is otherwise fine.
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
        if (texture != nullptr)
            texture->Release();
    }
    // The refused sizes leave messages in the shared log, and they are of no interest here.
    TakeD3D11DebugLogForTests();
    lowContext->Release();
    EXPECT_EQ(low->Release(), 0u);

    // Null out pointers only ask whether the device could be made.
    D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL(0);
    // With both out pointers null nothing is handed over, so the answer is S_FALSE, which still
    // counts as success. The level is filled in all the same, and the DXGI count shows that
    // nothing stays behind.
    EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, 7, nullptr, &level, nullptr),
              S_FALSE);
    EXPECT_EQ(level, l110);
    EXPECT_EQ(GetLiveDxgiVulkanObjectCountForTests(), dxgiBefore);
}

TEST_F(D3D11LayerTest, WalksFromTheDeviceToItsAdapterAndOffersNoNewerInterfaces)
{
    // Goes the way applications go to reach the factory: device, its DXGI side, the adapter as
    // parent, and the factory as the adapter's parent. Each step adds a reference that is released
    // below in reverse order.
    IDXGIDevice* dxgi = nullptr;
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
    // Pointing the variable at itself makes it non-null, so the check after the first refused
    // query proves that the layer nulls it.
    void* none = &none;
    EXPECT_EQ(m_Device->QueryInterface(IidOf<ID3D11Device1>(), &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(m_Device->QueryInterface(IidOf<ID3D11Device2>(), &none), E_NOINTERFACE);
    EXPECT_EQ(m_Context->QueryInterface(IidOf<ID3D11DeviceContext2>(), &none), E_NOINTERFACE);

    // WARP is the CPU adapter.
    ID3D11Device* warp = nullptr;
    ID3D11DeviceContext* warpContext = nullptr;
    ASSERT_EQ(MakeDevice(D3D_DRIVER_TYPE_WARP, &warp, &warpContext), S_OK);
    // The variables dxgi, adapter and desc are reused; the objects they named earlier were
    // released above.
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
    // A format value the layer does not know is an error, unlike an unsupported sample count
    // below, which is a successful answer of 0 quality levels.
    EXPECT_EQ(m_Device->CheckFormatSupport(DXGI_FORMAT(0xffff), &support), E_FAIL);
    UINT levels = 0;
    EXPECT_EQ(m_Device->CheckMultisampleQualityLevels(DXGI_FORMAT_R8G8B8A8_UNORM, 4, &levels), S_OK);
    EXPECT_GE(levels, 1u);
    EXPECT_EQ(m_Device->CheckMultisampleQualityLevels(DXGI_FORMAT_R8G8B8A8_UNORM, 3, &levels), S_OK);
    EXPECT_EQ(levels, 0u);

    // The records start with the opposite of what is expected, here TRUE and further down a
    // tiled-resources tier. A call that answers S_OK without writing its record would fail the
    // check that follows.
    D3D11_FEATURE_DATA_THREADING threading{TRUE, TRUE};
    EXPECT_EQ(m_Device->CheckFeatureSupport(D3D11_FEATURE_THREADING, &threading, sizeof(threading)), S_OK);
    EXPECT_FALSE(threading.DriverConcurrentCreates);
    D3D11_FEATURE_DATA_D3D10_X_HARDWARE_OPTIONS compute{FALSE};
    EXPECT_EQ(m_Device->CheckFeatureSupport(D3D11_FEATURE_D3D10_X_HARDWARE_OPTIONS, &compute, sizeof(compute)), S_OK);
    EXPECT_TRUE(compute.ComputeShaders_Plus_RawAndStructuredBuffers_Via_Shader_4_x);
    D3D11_FEATURE_DATA_D3D11_OPTIONS1 options1{};
    options1.TiledResourcesTier = D3D11_TILED_RESOURCES_TIER_3;
    EXPECT_EQ(m_Device->CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS1, &options1, sizeof(options1)), S_OK);
    EXPECT_EQ(options1.TiledResourcesTier, D3D11_TILED_RESOURCES_NOT_SUPPORTED);
    // This record works both ways: the first member names the format asked about and the second
    // receives the flags.
    D3D11_FEATURE_DATA_FORMAT_SUPPORT format{DXGI_FORMAT_BC1_UNORM, 0};
    EXPECT_EQ(m_Device->CheckFeatureSupport(D3D11_FEATURE_FORMAT_SUPPORT, &format, sizeof(format)), S_OK);
    EXPECT_NE(format.OutFormatSupport & D3D11_FORMAT_SUPPORT_TEXTURE2D, 0u);
    // A record of the wrong size, or a feature the layer does not know.
    EXPECT_EQ(m_Device->CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS, &threading, sizeof(threading)), E_INVALIDARG);
    EXPECT_EQ(m_Device->CheckFeatureSupport(D3D11_FEATURE(99), &threading, sizeof(threading)), E_INVALIDARG);
}

TEST_F(D3D11LayerTest, CopiesTexturesOfEachCommonFormatAndReadsThemBack)
{
    // One format with the arithmetic needed to lay out its rows. `block` is 1 for plain texels and
    // 4 for block-compressed formats, whose smallest unit is a 4 x 4 square.
    struct Case
    {
        DXGI_FORMAT format;
        UINT size;       // texels a side
        UINT blockBytes; // per texel or 4 x 4 block
        UINT block;
    } cases[] = {
        {DXGI_FORMAT_R8G8B8A8_UNORM, 8, 4, 1},
        {DXGI_FORMAT_B8G8R8A8_UNORM, 8, 4, 1},
        {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 8, 4, 1},
        {DXGI_FORMAT_A8_UNORM, 8, 1, 1},
        {DXGI_FORMAT_R8_UNORM, 8, 1, 1},
        {DXGI_FORMAT_R16_UNORM, 8, 2, 1},
        {DXGI_FORMAT_R16G16B16A16_FLOAT, 8, 8, 1},
        {DXGI_FORMAT_R32_FLOAT, 8, 4, 1},
        {DXGI_FORMAT_R32G32B32A32_FLOAT, 8, 16, 1},
        {DXGI_FORMAT_R10G10B10A2_UNORM, 8, 4, 1},
        {DXGI_FORMAT_BC1_UNORM, 4, 8, 4},
        {DXGI_FORMAT_BC2_UNORM, 8, 16, 4},
        {DXGI_FORMAT_BC3_UNORM, 8, 16, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        // For BC2 at 8 texels this gives 8 / 4 * 16 = 32 bytes in 2 rows of blocks, and for BC1 at
        // 4 texels 8 bytes in a single row.
        const UINT rowBytes = c.size / c.block * c.blockBytes;
        const UINT rows = c.size / c.block;
        // Float patterns avoid NaNs that a copy might canonicalise: bytes
        // below 0x7f in the high byte of every half and float.
        std::vector<uint8_t> source = Pattern(rowBytes * rows, static_cast<uint8_t>(c.format));
        if (c.format == DXGI_FORMAT_R16G16B16A16_FLOAT || c.format == DXGI_FORMAT_R32_FLOAT ||
            c.format == DXGI_FORMAT_R32G32B32A32_FLOAT)
        {
            // Halves take 2 bytes and floats 4, and the highest byte of each comes last in
            // little-endian order. Masking it with 0x3f clears the sign and the top exponent bit,
            // so the exponent can never be all ones, which is what makes a NaN.
            const size_t step = c.format == DXGI_FORMAT_R16G16B16A16_FLOAT ? 2 : 4;
            for (size_t i = step - 1; i < source.size(); i += step)
                source[i] &= 0x3f;
        }
        // The initial rows are given with a wider pitch than they need.
        const UINT pitch = rowBytes + 12;
        std::vector<uint8_t> padded(pitch * rows, 0xee);
        for (UINT row = 0; row < rows; ++row)
            std::memcpy(&padded[row * pitch], &source[row * rowBytes], rowBytes);
        D3D11_SUBRESOURCE_DATA data{padded.data(), pitch, 0};
        ID3D11Texture2D* first =
            Texture(c.size, c.size, 1, c.format, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, &data);
        ID3D11Texture2D* second =
            Texture(c.size, c.size, 1, c.format, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, nullptr);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        // The bytes pass through three steps: the initial upload into the first texture, a copy
        // between default textures, and the staging copy inside ReadBack. The second texture
        // starts without data, so a copy that did nothing shows.
        m_Context->CopyResource(second, first);
        EXPECT_EQ(ReadBack(second, 0, rowBytes, rows), source);
        first->Release();
        second->Release();
    }
}

TEST_F(D3D11LayerTest, UpdatesABoxAndCopiesARegionIntoAMip)
{
    const std::vector<uint8_t> zeros(8 * 8 * 4, 0);
    // One record per mip, largest first. The 8-texel rows take 32 bytes and the 4-texel rows of
    // mip 1 take 16; both may read from the same zeros because the smaller mip needs fewer of
    // them.
    D3D11_SUBRESOURCE_DATA data[2] = {{zeros.data(), 32, 0}, {zeros.data(), 16, 0}};
    ID3D11Texture2D* target =
        Texture(8, 8, 2, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, data);
    ASSERT_NE(target, nullptr);
    // A 3 x 2 box at (2, 3) of mip 0, from rows of 20 bytes.
    const std::vector<uint8_t> patch = Pattern(20 * 2, 1);
    // A box gives left, top, front, then right, bottom, back, with the last three exclusive. From
    // 2 to 5 is 3 texels or 12 bytes, so 8 bytes of each 20-byte source row must be skipped.
    const D3D11_BOX box{2, 3, 0, 5, 5, 1};
    m_Context->UpdateSubresource(target, 0, &box, patch.data(), 20, 0);

    // A 4 x 4 source copied whole into mip 1, and its 2 x 2 middle into
    // mip 0 at (6, 0).
    const std::vector<uint8_t> pixels = Pattern(4 * 4 * 4, 100);
    D3D11_SUBRESOURCE_DATA sourceData{pixels.data(), 16, 0};
    ID3D11Texture2D* source =
        Texture(4, 4, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, &sourceData);
    ASSERT_NE(source, nullptr);
    // Subresource 1 of the target is its mip 1, which at 4 x 4 has exactly the source's size. The
    // null box means the whole source.
    m_Context->CopySubresourceRegion(target, 1, 0, 0, 0, source, 0, nullptr);
    const D3D11_BOX middle{1, 1, 0, 3, 3, 1};
    m_Context->CopySubresourceRegion(target, 0, 6, 0, 0, source, 0, &middle);

    // The expected image is built by the same offsets in plain arithmetic. The patch's first row
    // starts at texel (2, 3), byte (3 * 8 + 2) * 4 = 104, and the copied middle starts at texel
    // (6, 0), byte 24, taken from source texel (1, 1), byte 20.
    std::vector<uint8_t> expected0(8 * 8 * 4, 0);
    for (UINT y = 0; y < 2; ++y)
        std::memcpy(&expected0[((3 + y) * 8 + 2) * 4], &patch[y * 20], 12);
    for (UINT y = 0; y < 2; ++y)
        std::memcpy(&expected0[(y * 8 + 6) * 4], &pixels[((1 + y) * 4 + 1) * 4], 8);
    EXPECT_EQ(ReadBack(target, 0, 32, 8), expected0);
    EXPECT_EQ(ReadBack(target, 1, 16, 4), pixels);
    source->Release();
    target->Release();
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

TEST_F(D3D11LayerTest, ClearsAndResolvesTargetsAndRandomWriteTextures)
{
    ID3D11Texture2D* target = Texture(4, 4, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT,
                                      D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0, nullptr);
    ASSERT_NE(target, nullptr);
    ID3D11RenderTargetView* rtv = nullptr;
    ASSERT_EQ(m_Device->CreateRenderTargetView(target, nullptr, &rtv), S_OK);
    const FLOAT color[4] = {1.0f, 0.5f, 0.0f, 0.25f};
    m_Context->ClearRenderTargetView(rtv, color);
    // UNORM rounds to nearest: 127.5 -> 128, 63.75 -> 64.
    std::vector<uint8_t> expected;
    for (int i = 0; i < 16; ++i)
        expected.insert(expected.end(), {255, 128, 0, 64});
    EXPECT_EQ(ReadBack(target, 0, 16, 4), expected);

    // Four samples resolved into the single-sampled texture.
    ID3D11Texture2D* msaa =
        Texture(4, 4, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0, nullptr, 4);
    ASSERT_NE(msaa, nullptr);
    ID3D11RenderTargetView* msaaView = nullptr;
    ASSERT_EQ(m_Device->CreateRenderTargetView(msaa, nullptr, &msaaView), S_OK);
    const FLOAT other[4] = {0.0f, 1.0f, 1.0f, 1.0f};
    m_Context->ClearRenderTargetView(msaaView, other);
    // The destination comes first. The target still holds the colour of the earlier clear, so a
    // resolve that did nothing leaves the old bytes and fails.
    m_Context->ResolveSubresource(target, 0, msaa, 0, DXGI_FORMAT_R8G8B8A8_UNORM);
    expected.clear();
    for (int i = 0; i < 16; ++i)
        expected.insert(expected.end(), {0, 255, 255, 255});
    EXPECT_EQ(ReadBack(target, 0, 16, 4), expected);

    // A random-write texture cleared with integers.
    ID3D11Texture2D* counts =
        Texture(4, 4, 1, DXGI_FORMAT_R32_UINT, D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0, nullptr);
    ASSERT_NE(counts, nullptr);
    ID3D11UnorderedAccessView* uav = nullptr;
    ASSERT_EQ(m_Device->CreateUnorderedAccessView(counts, nullptr, &uav), S_OK);
    // In little-endian memory this value is the bytes 4, 3, 2, 1, which is what the expected rows
    // repeat. Only the first component counts, as the format has one channel.
    const UINT values[4] = {0x01020304u, 0, 0, 0};
    m_Context->ClearUnorderedAccessViewUint(uav, values);
    expected.clear();
    for (int i = 0; i < 16; ++i)
        expected.insert(expected.end(), {4, 3, 2, 1});
    EXPECT_EQ(ReadBack(counts, 0, 16, 4), expected);

    // And one cleared with floats.
    ID3D11Texture2D* levels =
        Texture(4, 4, 1, DXGI_FORMAT_R32_FLOAT, D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0, nullptr);
    ASSERT_NE(levels, nullptr);
    ID3D11UnorderedAccessView* floatView = nullptr;
    ASSERT_EQ(m_Device->CreateUnorderedAccessView(levels, nullptr, &floatView), S_OK);
    // The values -2.5 here and 0.75 for depth have exact binary forms, so the checks can ask for
    // equality instead of a tolerance.
    const FLOAT floats[4] = {-2.5f, 0, 0, 0};
    m_Context->ClearUnorderedAccessViewFloat(floatView, floats);
    const std::vector<uint8_t> cleared = ReadBack(levels, 0, 16, 4);
    // An assertion, since the loop below indexes 64 bytes and a failed read-back returns fewer.
    ASSERT_EQ(cleared.size(), 64u);
    for (int i = 0; i < 16; ++i)
    {
        float value = 0.0f;
        std::memcpy(&value, &cleared[i * 4], 4);
        EXPECT_EQ(value, -2.5f) << i;
    }
    floatView->Release();
    levels->Release();

    // A depth texture cleared and read back as floats.
    ID3D11Texture2D* depth =
        Texture(4, 4, 1, DXGI_FORMAT_D32_FLOAT, D3D11_USAGE_DEFAULT, D3D11_BIND_DEPTH_STENCIL, 0, nullptr);
    ASSERT_NE(depth, nullptr);
    ID3D11DepthStencilView* dsv = nullptr;
    ASSERT_EQ(m_Device->CreateDepthStencilView(depth, nullptr, &dsv), S_OK);
    m_Context->ClearDepthStencilView(dsv, D3D11_CLEAR_DEPTH, 0.75f, 0);
    const std::vector<uint8_t> depths = ReadBack(depth, 0, 16, 4);
    ASSERT_EQ(depths.size(), 64u);
    for (int i = 0; i < 16; ++i)
    {
        float value = 0.0f;
        std::memcpy(&value, &depths[i * 4], 4);
        EXPECT_EQ(value, 0.75f) << i;
    }
    dsv->Release();
    depth->Release();

    uav->Release();
    counts->Release();
    msaaView->Release();
    msaa->Release();
    rtv->Release();
    target->Release();
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

TEST_F(D3D11LayerTest, MakesSampledDepthTexturesOfTheTypelessDepthFamilies)
{
    // A typeless texture format with the typed format that depth views use and the one that
    // programs sample it through. The texture itself is created with both bind flags, so the same
    // memory has to serve both kinds of view.
    struct Case
    {
        DXGI_FORMAT texture, depth, sampled;
    } cases[] = {
        {DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_R24_UNORM_X8_TYPELESS},
        {DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_R16_UNORM},
        {DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_D32_FLOAT, DXGI_FORMAT_R32_FLOAT},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.texture);
        ID3D11Texture2D* texture = Texture(8, 8, 1, c.texture, D3D11_USAGE_DEFAULT,
                                           D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE, 0, nullptr);
        ASSERT_NE(texture, nullptr);
        D3D11_DEPTH_STENCIL_VIEW_DESC dsvDesc{};
        dsvDesc.Format = c.depth;
        dsvDesc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
        ID3D11DepthStencilView* dsv = nullptr;
        ASSERT_EQ(m_Device->CreateDepthStencilView(texture, &dsvDesc, &dsv), S_OK);
        D3D11_SHADER_RESOURCE_VIEW_DESC srvDesc{};
        srvDesc.Format = c.sampled;
        srvDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
        // Most detailed mip 0 and a mip count of 1, which is all this texture has.
        srvDesc.Texture2D = {0, 1};
        ID3D11ShaderResourceView* srv = nullptr;
        ASSERT_EQ(m_Device->CreateShaderResourceView(texture, &srvDesc, &srv), S_OK);
        // A depth-stencil view of the sampled format is refused.
        dsvDesc.Format = c.sampled;
        ID3D11DepthStencilView* wrong = nullptr;
        EXPECT_EQ(m_Device->CreateDepthStencilView(texture, &dsvDesc, &wrong), E_INVALIDARG);
        // The same texture is attached as depth, cleared and then bound for sampling, with no draw
        // at all. What is tested is that this order records cleanly: a bad transition would
        // surface as a validation message, which TearDown turns into a failure.
        m_Context->OMSetRenderTargets(0, nullptr, dsv);
        m_Context->ClearDepthStencilView(dsv, D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 1.0f, 0x80);
        m_Context->PSSetShaderResources(0, 1, &srv);
        m_Context->ClearState();
        srv->Release();
        dsv->Release();
        texture->Release();
    }
    // The refused views above wrote to the log, so it is emptied rather than compared with an
    // empty string.
    TakeD3D11DebugLogForTests();
}

TEST_F(D3D11LayerTest, GeneratesMipsAsTheBoxAverageOfTheMipAbove)
{
    // Generating mips needs the misc flag together with both the shader-resource and the
    // render-target bind, as Direct3D 11 demands.
    D3D11_TEXTURE2D_DESC desc{4,
                              4,
                              3,
                              1,
                              DXGI_FORMAT_R8G8B8A8_UNORM,
                              {1, 0},
                              D3D11_USAGE_DEFAULT,
                              D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET,
                              0,
                              D3D11_RESOURCE_MISC_GENERATE_MIPS};
    const std::vector<uint8_t> top = Pattern(64, 3);
    const std::vector<uint8_t> zeros(64, 0);
    // The lower mips start as zeros, so levels that were never generated do not resemble an
    // average of the pattern.
    D3D11_SUBRESOURCE_DATA data[3] = {{top.data(), 16, 0}, {zeros.data(), 8, 0}, {zeros.data(), 4, 0}};
    ID3D11Texture2D* texture = nullptr;
    ASSERT_EQ(m_Device->CreateTexture2D(&desc, data, &texture), S_OK);
    ID3D11ShaderResourceView* view = nullptr;
    ASSERT_EQ(m_Device->CreateShaderResourceView(texture, nullptr, &view), S_OK);
    m_Context->GenerateMips(view);
    const std::vector<uint8_t> mip1 = ReadBack(texture, 1, 8, 2);
    const std::vector<uint8_t> mip2 = ReadBack(texture, 2, 4, 1);
    ASSERT_EQ(mip1.size(), 16u);
    ASSERT_EQ(mip2.size(), 4u);
    for (int c = 0; c < 4; ++c)
    {
        // Sums the 16 top texels of one channel, gathered from the four 2 x 2 squares, for the
        // check of the single texel of mip 2.
        int all = 0;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
            {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum += top[((2 * y + dy) * 4 + 2 * x + dx) * 4 + c];
                all += sum;
                // Half a step of tolerance, plus a little, accepts rounding to nearest in either
                // direction: four texels summing to 10 average 2.5, and both 2 and 3 pass.
                EXPECT_NEAR(mip1[(y * 2 + x) * 4 + c], sum / 4.0, 0.51) << x << "," << y << " channel " << c;
            }
        EXPECT_NEAR(mip2[c], all / 16.0, 0.51) << "channel " << c;
    }
    view->Release();
    texture->Release();
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

TEST_F(D3D11LayerTest, MapsDynamicAndStagingResourcesAndRefusesTheOthers)
{
    // A dynamic buffer written through a discard map, copied to a staging
    // buffer and read there.
    D3D11_BUFFER_DESC dynamicDesc{256, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    ID3D11Buffer* dynamic = nullptr;
    ASSERT_EQ(m_Device->CreateBuffer(&dynamicDesc, nullptr, &dynamic), S_OK);
    D3D11_BUFFER_DESC stagingDesc{256, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE, 0, 0};
    ID3D11Buffer* staging = nullptr;
    ASSERT_EQ(m_Device->CreateBuffer(&stagingDesc, nullptr, &staging), S_OK);
    D3D11_BUFFER_DESC defaultDesc{256, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    ID3D11Buffer* plain = nullptr;
    ASSERT_EQ(m_Device->CreateBuffer(&defaultDesc, nullptr, &plain), S_OK);
    const std::vector<uint8_t> bytes = Pattern(256, 9);
    D3D11_MAPPED_SUBRESOURCE mapped;
    ASSERT_EQ(m_Context->Map(dynamic, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
    std::memcpy(mapped.pData, bytes.data(), 256);
    m_Context->Unmap(dynamic, 0);
    // The bytes go from the dynamic buffer to a default one and from there to staging, so both
    // directions between CPU-visible and device memory are crossed.
    m_Context->CopyResource(plain, dynamic);
    m_Context->CopyResource(staging, plain);
    ASSERT_EQ(m_Context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    EXPECT_EQ(std::memcmp(mapped.pData, bytes.data(), 256), 0);
    m_Context->Unmap(staging, 0);
    // No-overwrite keeps what the buffer holds: only the second half changes.
    ASSERT_EQ(m_Context->Map(dynamic, 0, D3D11_MAP_WRITE_NO_OVERWRITE, 0, &mapped), S_OK);
    std::memset(static_cast<uint8_t*>(mapped.pData) + 128, 0x5a, 128);
    m_Context->Unmap(dynamic, 0);
    m_Context->CopyResource(staging, dynamic);
    ASSERT_EQ(m_Context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    EXPECT_EQ(std::memcmp(mapped.pData, bytes.data(), 128), 0);
    EXPECT_EQ(static_cast<const uint8_t*>(mapped.pData)[128], 0x5a);
    EXPECT_EQ(static_cast<const uint8_t*>(mapped.pData)[255], 0x5a);
    m_Context->Unmap(staging, 0);

    // A dynamic texture: the map's rows go up at Unmap.
    ID3D11Texture2D* dynamicTexture = Texture(4, 4, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DYNAMIC,
                                              D3D11_BIND_SHADER_RESOURCE, D3D11_CPU_ACCESS_WRITE, nullptr);
    ASSERT_NE(dynamicTexture, nullptr);
    const std::vector<uint8_t> pixels = Pattern(64, 40);
    ASSERT_EQ(m_Context->Map(dynamicTexture, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
    // The mapped rows of a texture are RowPitch apart, which may be more than the 16 bytes a row
    // of four texels needs, so they cannot be written in one block.
    for (int row = 0; row < 4; ++row)
        std::memcpy(static_cast<uint8_t*>(mapped.pData) + row * mapped.RowPitch, &pixels[row * 16], 16);
    m_Context->Unmap(dynamicTexture, 0);
    EXPECT_EQ(ReadBack(dynamicTexture, 0, 16, 4), pixels);

    ID3D11Texture2D* readOnly =
        Texture(4, 4, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, nullptr);
    ASSERT_NE(readOnly, nullptr);
    // From here on the log is matched against single messages, so anything earlier has to go
    // first.
    TakeD3D11DebugLogForTests();
    // A map that must fail, with the reason in its name. The resources are all valid and unmapped,
    // so it is the usage, CPU access, subresource number or map type that is wrong.
    struct Refusal
    {
        const char* name;
        ID3D11Resource* resource;
        UINT sub;
        D3D11_MAP type;
    } refusals[] = {
        {"a default buffer", plain, 0, D3D11_MAP_READ},
        {"a write to a read-only staging texture", readOnly, 0, D3D11_MAP_WRITE},
        {"a read of a dynamic buffer", dynamic, 0, D3D11_MAP_READ},
        {"a plain write to a dynamic buffer", dynamic, 0, D3D11_MAP_WRITE},
        {"a discard of a staging buffer", staging, 0, D3D11_MAP_WRITE_DISCARD},
        {"a subresource past the last", readOnly, 1, D3D11_MAP_READ},
        {"an unknown map type", staging, 0, D3D11_MAP(9)},
    };
    for (const Refusal& r : refusals)
    {
        SCOPED_TRACE(r.name);
        // Any non-null address will do; a refused map must replace it with null, so that a caller
        // who ignores the error does not write to an old mapping.
        mapped.pData = &mapped;
        EXPECT_EQ(m_Context->Map(r.resource, r.sub, r.type, 0, &mapped), E_INVALIDARG);
        EXPECT_EQ(mapped.pData, nullptr);
        // rfind with position 0 finds the text only at the very start, so this reads as "the log
        // begins with Map:".
        EXPECT_EQ(TakeD3D11DebugLogForTests().rfind("Map: ", 0), 0u);
    }
    // Mapped twice.
    ASSERT_EQ(m_Context->Map(readOnly, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    // The second map of a subresource that is already mapped is refused and does not count, so the
    // one Unmap below is enough to close the first.
    EXPECT_EQ(m_Context->Map(readOnly, 0, D3D11_MAP_READ, 0, &mapped), E_INVALIDARG);
    m_Context->Unmap(readOnly, 0);
    TakeD3D11DebugLogForTests();

    readOnly->Release();
    dynamicTexture->Release();
    plain->Release();
    staging->Release();
    dynamic->Release();
}

TEST_F(D3D11LayerTest, DebugChecksRefuseBadViewsCopiesAndDescriptions)
{
    ID3D11Texture2D* typeless =
        Texture(8, 8, 4, DXGI_FORMAT_R8G8B8A8_TYPELESS, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, nullptr);
    ASSERT_NE(typeless, nullptr);
    TakeD3D11DebugLogForTests();
    D3D11_SHADER_RESOURCE_VIEW_DESC srv{};
    srv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    // A mip count of UINT(-1) stands for all mips from the most detailed one down.
    srv.Texture2D = {0, UINT(-1)};
    ID3D11ShaderResourceView* view = nullptr;
    // The texture has 4 mips, numbered 0 to 3. A view of 3 mips from mip 2 would need mips 2, 3
    // and 4, and a first mip of 4 does not exist, so both are refused.
    struct ViewCase
    {
        const char* name;
        DXGI_FORMAT format;
        UINT mostDetailed, mips;
        HRESULT expected;
    } views[] = {
        {"a typed view of its family", DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 0, UINT(-1), S_OK},
        {"the typeless format itself", DXGI_FORMAT_R8G8B8A8_TYPELESS, 0, UINT(-1), E_INVALIDARG},
        {"a format of another family", DXGI_FORMAT_R32_FLOAT, 0, UINT(-1), E_INVALIDARG},
        {"mips past the last", DXGI_FORMAT_R8G8B8A8_UNORM, 2, 3, E_INVALIDARG},
        {"a first mip past the last", DXGI_FORMAT_R8G8B8A8_UNORM, 4, UINT(-1), E_INVALIDARG},
    };
    for (const ViewCase& c : views)
    {
        SCOPED_TRACE(c.name);
        srv.Format = c.format;
        srv.Texture2D = {c.mostDetailed, c.mips};
        EXPECT_EQ(m_Device->CreateShaderResourceView(typeless, &srv, &view), c.expected);
        if (view != nullptr)
            view->Release();
        view = nullptr;
        // The log must be empty exactly when the call succeeds: a valid view says nothing, and a
        // refusal always gives its reason.
        const std::string log = TakeD3D11DebugLogForTests();
        EXPECT_EQ(log.empty(), c.expected == S_OK) << log;
    }
    // Without a description a typeless texture has no view format.
    EXPECT_EQ(m_Device->CreateShaderResourceView(typeless, nullptr, &view), E_INVALIDARG);
    // A render-target view of a texture without that bind flag.
    ID3D11RenderTargetView* rtv = nullptr;
    // Format and dimension are valid for this texture, which leaves the missing render-target bind
    // flag as the only thing to object to.
    D3D11_RENDER_TARGET_VIEW_DESC rtvDesc{};
    rtvDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    rtvDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
    EXPECT_EQ(m_Device->CreateRenderTargetView(typeless, &rtvDesc, &rtv), E_INVALIDARG);
    EXPECT_NE(TakeD3D11DebugLogForTests().find("bind flag"), std::string::npos);

    // A copy box outside the source changes nothing and says why.
    ID3D11Texture2D* small =
        Texture(4, 4, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, nullptr);
    ASSERT_NE(small, nullptr);
    // The source is 4 texels wide and high, and the box runs from 2 to 6. The copy after it has
    // the opposite problem: 4 texels placed at 6 would reach 10 in a destination of 8.
    const D3D11_BOX outside{2, 2, 0, 6, 6, 1};
    m_Context->CopySubresourceRegion(typeless, 0, 0, 0, 0, small, 0, &outside);
    EXPECT_NE(TakeD3D11DebugLogForTests().find("CopySubresourceRegion: the source box"), std::string::npos);
    m_Context->CopySubresourceRegion(typeless, 0, 6, 6, 0, small, 0, nullptr);
    EXPECT_NE(TakeD3D11DebugLogForTests().find("past the destination"), std::string::npos);
    // Random-write slots past the eighth: nothing is bound.
    ID3D11Texture2D* writable =
        Texture(4, 4, 1, DXGI_FORMAT_R32_FLOAT, D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0, nullptr);
    ASSERT_NE(writable, nullptr);
    ID3D11UnorderedAccessView* uavs[2] = {};
    ASSERT_EQ(m_Device->CreateUnorderedAccessView(writable, nullptr, &uavs[0]), S_OK);
    uavs[1] = uavs[0];
    // Starting at slot 7 with two views names slots 7 and 8. Slot 7 exists, yet the call is
    // refused as a whole, which the getter below confirms by finding slot 7 empty.
    m_Context->CSSetUnorderedAccessViews(7, 2, uavs, nullptr);
    EXPECT_NE(TakeD3D11DebugLogForTests().find("CSSetUnorderedAccessViews: slots past the eighth"), std::string::npos);
    // Starts as the view itself, so the null afterwards must have been written by the getter.
    ID3D11UnorderedAccessView* bound = uavs[0];
    m_Context->CSGetUnorderedAccessViews(7, 1, &bound);
    EXPECT_EQ(bound, nullptr);
    // Slots 6 and 7 are the highest valid pair, which pins the limit from the other side.
    m_Context->CSSetUnorderedAccessViews(6, 2, uavs, nullptr);
    m_Context->CSGetUnorderedAccessViews(7, 1, &bound);
    EXPECT_EQ(bound, uavs[0]);
    bound->Release();
    // Bindings hold references of their own. Clearing them first lets the releases that follow
    // destroy the view and its texture.
    m_Context->ClearState();
    uavs[0]->Release();
    writable->Release();
    small->Release();
    typeless->Release();
}

TEST_F(D3D11LayerTest, RefusesBadDescriptionsWithoutAllocating)
{
    D3D11_TEXTURE2D_DESC good{
        8, 8, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
    // Each case edits a fresh copy of the valid description, so one rule is broken at a time and
    // the name tells which. Lambdas without captures convert to the plain function pointer kept
    // here.
    struct Case
    {
        const char* name;
        void (*edit)(D3D11_TEXTURE2D_DESC&);
    } cases[] = {
        {"width 0", [](D3D11_TEXTURE2D_DESC& d) { d.Width = 0; }},
        {"a million texels wide", [](D3D11_TEXTURE2D_DESC& d) { d.Width = 1u << 20; }},
        {"no slices", [](D3D11_TEXTURE2D_DESC& d) { d.ArraySize = 0; }},
        {"mips past the size", [](D3D11_TEXTURE2D_DESC& d) { d.MipLevels = 5; }},
        {"an unknown format", [](D3D11_TEXTURE2D_DESC& d) { d.Format = DXGI_FORMAT(200); }},
        {"a BC1 texture of 6 texels",
         [](D3D11_TEXTURE2D_DESC& d)
         {
             d.Format = DXGI_FORMAT_BC1_UNORM;
             // BC1 stores whole 4 x 4 blocks, and 6 is no multiple of 4.
             d.Width = 6;
         }},
        {"4 GB of floats",
         [](D3D11_TEXTURE2D_DESC& d)
         {
             // 16384 x 16384 texels of 16 bytes come to exactly 2^32 bytes. A size computed in 32
             // bits would wrap to 0 and look harmless, so this catches arithmetic that is too
             // narrow.
             d.Width = d.Height = 16384;
             d.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
         }},
        {"3 samples", [](D3D11_TEXTURE2D_DESC& d) { d.SampleDesc.Count = 3; }},
        {"0 samples", [](D3D11_TEXTURE2D_DESC& d) { d.SampleDesc.Count = 0; }},
        {"an immutable texture without data", [](D3D11_TEXTURE2D_DESC& d) { d.Usage = D3D11_USAGE_IMMUTABLE; }},
        {"a staging texture with a bind flag",
         [](D3D11_TEXTURE2D_DESC& d)
         {
             // The shader-resource bind flag of the valid description stays set, and that is the
             // conflict with staging usage.
             d.Usage = D3D11_USAGE_STAGING;
             d.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
         }},
        {"a cube of one slice", [](D3D11_TEXTURE2D_DESC& d) { d.MiscFlags = D3D11_RESOURCE_MISC_TEXTURECUBE; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        D3D11_TEXTURE2D_DESC desc = good;
        c.edit(desc);
        // Some non-null address, so that the null check after the refusal means something.
        ID3D11Texture2D* texture = reinterpret_cast<ID3D11Texture2D*>(&desc);
        EXPECT_EQ(m_Device->CreateTexture2D(&desc, nullptr, &texture), E_INVALIDARG);
        EXPECT_EQ(texture, nullptr);
        EXPECT_EQ(TakeD3D11DebugLogForTests().rfind("CreateTexture2D: ", 0), 0u);
    }
    ID3D11Texture2D* texture = nullptr;
    EXPECT_EQ(m_Device->CreateTexture2D(nullptr, nullptr, &texture), E_INVALIDARG);
    ID3D11Buffer* buffer = nullptr;
    EXPECT_EQ(m_Device->CreateBuffer(nullptr, nullptr, &buffer), E_INVALIDARG);
    // Three sizes no constant buffer may have: nothing, the largest 32-bit value, and 20 bytes,
    // which is not a multiple of 16.
    for (UINT size : {0u, 0xffffffffu, 20u})
    {
        D3D11_BUFFER_DESC desc{size, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
        EXPECT_EQ(m_Device->CreateBuffer(&desc, nullptr, &buffer), E_INVALIDARG) << size;
        EXPECT_EQ(buffer, nullptr);
    }
    ID3D11SamplerState* sampler = nullptr;
    EXPECT_EQ(m_Device->CreateSamplerState(nullptr, &sampler), E_INVALIDARG);
    ID3D11ShaderResourceView* view = nullptr;
    EXPECT_EQ(m_Device->CreateShaderResourceView(nullptr, nullptr, &view), E_INVALIDARG);
    TakeD3D11DebugLogForTests();
}

TEST_F(D3D11LayerTest, CountsReferencesThroughBindingsAndAuditsLeaksAtTheDevicesRelease)
{
    ID3D11Texture2D* texture = Texture(4, 4, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT,
                                       D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0, nullptr);
    ASSERT_NE(texture, nullptr);
    ID3D11ShaderResourceView* srv = nullptr;
    ID3D11RenderTargetView* rtv = nullptr;
    ASSERT_EQ(m_Device->CreateShaderResourceView(texture, nullptr, &srv), S_OK);
    ASSERT_EQ(m_Device->CreateRenderTargetView(texture, nullptr, &rtv), S_OK);
    // Each view holds the texture.
    EXPECT_EQ(texture->AddRef(), 4u);
    // The count is one for the caller, one for each of the two views, and for a moment the one
    // just added: 4, then 3 after this release.
    EXPECT_EQ(texture->Release(), 3u);
    D3D11_SAMPLER_DESC samplerDesc{D3D11_FILTER_MIN_MAG_MIP_LINEAR,
                                   D3D11_TEXTURE_ADDRESS_WRAP,
                                   D3D11_TEXTURE_ADDRESS_WRAP,
                                   D3D11_TEXTURE_ADDRESS_WRAP,
                                   0.0f,
                                   1,
                                   D3D11_COMPARISON_NEVER,
                                   {0, 0, 0, 0},
                                   0.0f,
                                   D3D11_FLOAT32_MAX};
    ID3D11SamplerState* samplers[2] = {};
    ASSERT_EQ(m_Device->CreateSamplerState(&samplerDesc, &samplers[0]), S_OK);
    ASSERT_EQ(m_Device->CreateSamplerState(&samplerDesc, &samplers[1]), S_OK);
    // Two equal descriptions give two separate objects, each with a count of its own.
    EXPECT_NE(samplers[0], samplers[1]);

    m_Context->PSSetShaderResources(3, 1, &srv);
    m_Context->PSSetSamplers(0, 2, samplers);
    m_Context->OMSetRenderTargets(1, &rtv, nullptr);
    // One reference is the caller's, one the binding's in slot 3 and one just added, which makes
    // 3.
    EXPECT_EQ(srv->AddRef(), 3u);
    srv->Release();
    ID3D11RenderTargetView* got[2] = {};
    // Both kinds of output are checked for being written: the unused second slot and the depth
    // view must come back null, and the depth pointer starts with a non-null address to prove it.
    ID3D11DepthStencilView* depth = reinterpret_cast<ID3D11DepthStencilView*>(&got);
    m_Context->OMGetRenderTargets(2, got, &depth);
    EXPECT_EQ(got[0], rtv);
    EXPECT_EQ(got[1], nullptr);
    EXPECT_EQ(depth, nullptr);
    // The getter added a reference. Giving it back leaves 2, the caller's and the binding's.
    EXPECT_EQ(got[0]->Release(), 2u);
    ID3D11ShaderResourceView* bound = nullptr;
    m_Context->PSGetShaderResources(3, 1, &bound);
    EXPECT_EQ(bound, srv);
    bound->Release();
    ID3D11Device* owner = nullptr;
    srv->GetDevice(&owner);
    EXPECT_EQ(owner, m_Device);
    // GetDevice also returns a counted pointer. If it were kept, the device's release further down
    // could not reach 0.
    owner->Release();
    // The views and samplers released here stay bound until ClearState.
    srv->Release();
    rtv->Release();
    samplers[0]->Release();
    samplers[1]->Release();
    texture->Release();
    // The bindings now hold the last references to the views and samplers, and the views the last
    // ones to the texture, so clearing the state destroys them. The object count in TearDown
    // depends on it.
    m_Context->ClearState();
    m_Context->OMGetRenderTargets(1, got, nullptr);
    EXPECT_EQ(got[0], nullptr);

    // A named buffer outlives the device: the audit names it, and the
    // buffer is released safely afterwards.
    D3D11_BUFFER_DESC desc{64, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    ID3D11Buffer* leaked = nullptr;
    ASSERT_EQ(m_Device->CreateBuffer(&desc, nullptr, &leaked), S_OK);
    const char name[] = "Leaky";
    // Size 0 with no data removes a name. Removing one that was never set is a success as well.
    EXPECT_EQ(leaked->SetPrivateData(WKPDID_D3DDebugObjectName, 0, nullptr), S_OK);
    EXPECT_EQ(leaked->SetPrivateData(WKPDID_D3DDebugObjectName, 5, name), S_OK);
    char readName[16] = {};
    // The size goes in as the room available and comes out as the bytes stored, 5 here. The name
    // was stored without a terminating zero, so the string is built from that size.
    UINT size = sizeof(readName);
    EXPECT_EQ(leaked->GetPrivateData(WKPDID_D3DDebugObjectName, &size, readName), S_OK);
    EXPECT_EQ(std::string(readName, size), "Leaky");
    // The test releases context and device itself, because it wants the log of that moment.
    // Nulling the members keeps TearDown from releasing them a second time.
    m_Context->Release();
    m_Context = nullptr;
    EXPECT_EQ(m_Device->Release(), 0u);
    m_Device = nullptr;
    EXPECT_NE(TakeD3D11DebugLogForTests().find("leak: Buffer \"Leaky\" still has 1 reference(s)"), std::string::npos);
    // A child that outlives its device must not point to it any more, so it answers null. Its own
    // release has to work without the device.
    leaked->GetDevice(&owner);
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(leaked->Release(), 0u);
}

TEST_F(D3D11LayerTest, HoldsStateDescriptionsForThePipelineAndRefusesUnknownValues)
{
    // Starts from zeros so that the eight target records are fully defined and the description
    // read back below can be compared byte for byte.
    D3D11_BLEND_DESC blend{};
    blend.RenderTarget[0] = {TRUE,
                             D3D11_BLEND_SRC_ALPHA,
                             D3D11_BLEND_INV_SRC_ALPHA,
                             D3D11_BLEND_OP_ADD,
                             D3D11_BLEND_ONE,
                             D3D11_BLEND_ZERO,
                             D3D11_BLEND_OP_ADD,
                             D3D11_COLOR_WRITE_ENABLE_ALL};
    D3D11_DEPTH_STENCIL_DESC depth{};
    depth.DepthEnable = TRUE;
    depth.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    depth.DepthFunc = D3D11_COMPARISON_LESS_EQUAL;
    D3D11_RASTERIZER_DESC raster{D3D11_FILL_SOLID, D3D11_CULL_BACK, FALSE, 0, 0.0f, 0.0f, TRUE, FALSE, FALSE, FALSE};
    ID3D11BlendState* blendState = nullptr;
    ID3D11DepthStencilState* depthState = nullptr;
    ID3D11RasterizerState* rasterState = nullptr;
    ASSERT_EQ(m_Device->CreateBlendState(&blend, &blendState), S_OK);
    ASSERT_EQ(m_Device->CreateDepthStencilState(&depth, &depthState), S_OK);
    ASSERT_EQ(m_Device->CreateRasterizerState(&raster, &rasterState), S_OK);
    D3D11_BLEND_DESC blendBack{};
    blendState->GetDesc(&blendBack);
    EXPECT_EQ(std::memcmp(&blendBack, &blend, sizeof(blend)), 0);
    const FLOAT factor[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    m_Context->OMSetBlendState(blendState, factor, 0xf);
    m_Context->OMSetDepthStencilState(depthState, 3);
    m_Context->RSSetState(rasterState);
    ID3D11BlendState* gotBlend = nullptr;
    FLOAT gotFactor[4] = {};
    UINT mask = 0;
    m_Context->OMGetBlendState(&gotBlend, gotFactor, &mask);
    EXPECT_EQ(gotBlend, blendState);
    EXPECT_EQ(gotFactor[0], 0.5f);
    EXPECT_EQ(mask, 0xfu);
    // Held by the caller, the binding and the getter's reference.
    EXPECT_EQ(gotBlend->Release(), 2u);
    m_Context->ClearState();
    // With the binding gone each state has only the caller's reference left, so all three releases
    // must answer 0.
    EXPECT_EQ(blendState->Release(), 0u);
    EXPECT_EQ(depthState->Release(), 0u);
    EXPECT_EQ(rasterState->Release(), 0u);

    TakeD3D11DebugLogForTests();
    // Each broken description is a copy of a valid one with a single field changed: a blend factor
    // outside the enumeration, a write mask of 16 where four channel bits allow at most 15, and a
    // comparison function and a cull mode of 0.
    D3D11_BLEND_DESC badBlend = blend;
    badBlend.RenderTarget[0].SrcBlend = D3D11_BLEND(12);
    D3D11_BLEND_DESC badMask = blend;
    badMask.RenderTarget[0].RenderTargetWriteMask = 16;
    EXPECT_EQ(m_Device->CreateBlendState(&badBlend, &blendState), E_INVALIDARG);
    EXPECT_EQ(m_Device->CreateBlendState(&badMask, &blendState), E_INVALIDARG);
    EXPECT_EQ(m_Device->CreateBlendState(nullptr, &blendState), E_INVALIDARG);
    // The variable still held the address of the state released above, so null here shows that the
    // refused calls wrote to it.
    EXPECT_EQ(blendState, nullptr);
    D3D11_DEPTH_STENCIL_DESC badDepth = depth;
    badDepth.DepthFunc = D3D11_COMPARISON_FUNC(0);
    EXPECT_EQ(m_Device->CreateDepthStencilState(&badDepth, &depthState), E_INVALIDARG);
    D3D11_RASTERIZER_DESC badRaster = raster;
    badRaster.CullMode = D3D11_CULL_MODE(0);
    EXPECT_EQ(m_Device->CreateRasterizerState(&badRaster, &rasterState), E_INVALIDARG);
    EXPECT_EQ(rasterState, nullptr);
    EXPECT_NE(TakeD3D11DebugLogForTests().find("CreateRasterizerState: an unknown fill or cull mode"),
              std::string::npos);
    // Four bytes are no program.
    ID3D11PixelShader* shader = nullptr;
    EXPECT_EQ(m_Device->CreatePixelShader("DXBC", 4, nullptr, &shader), E_INVALIDARG);
    EXPECT_EQ(shader, nullptr);
}

TEST_F(D3D11LayerTest, UploadsEverySubresourceOfArraysCubesVolumesAndLines)
{
    // A cube of 4 x 4 faces with 3 mips: 18 subresources, each its own bytes.
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<D3D11_SUBRESOURCE_DATA> data;
    for (UINT face = 0; face < 6; ++face)
        for (UINT mip = 0; mip < 3; ++mip)
        {
            // Each mip halves the side: 4, 2, 1. Face outside and mip inside gives the order in
            // which Direct3D 11 numbers subresources, mip + 3 * face, so the index into the vector
            // is also the subresource number.
            const UINT side = 4u >> mip;
            bytes.push_back(Pattern(side * side * 4, static_cast<uint8_t>(face * 16 + mip)));
        }
    // The row pitch is recovered from the byte count: 64 bytes are 16 texels, a side of 4 and a
    // pitch of 16. The records only point into `bytes`, which therefore has to stay alive and
    // unchanged until the texture is created.
    for (const auto& b : bytes)
        data.push_back({b.data(), UINT(std::sqrt(b.size() / 4.0)) * 4, 0});
    D3D11_TEXTURE2D_DESC cubeDesc{4,
                                  4,
                                  3,
                                  6,
                                  DXGI_FORMAT_R8G8B8A8_UNORM,
                                  {1, 0},
                                  D3D11_USAGE_IMMUTABLE,
                                  D3D11_BIND_SHADER_RESOURCE,
                                  0,
                                  D3D11_RESOURCE_MISC_TEXTURECUBE};
    ID3D11Texture2D* cube = nullptr;
    ASSERT_EQ(m_Device->CreateTexture2D(&cubeDesc, data.data(), &cube), S_OK);
    ID3D11ShaderResourceView* cubeView = nullptr;
    ASSERT_EQ(m_Device->CreateShaderResourceView(cube, nullptr, &cubeView), S_OK);
    // The view was made without a description, so the layer has to choose the dimension itself and
    // must see that a cube flag on six slices means a cube.
    D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc;
    cubeView->GetDesc(&viewDesc);
    EXPECT_EQ(viewDesc.ViewDimension, D3D11_SRV_DIMENSION_TEXTURECUBE);
    for (UINT sub = 0; sub < 18; ++sub)
    {
        const UINT side = 4u >> (sub % 3);
        EXPECT_EQ(ReadBack(cube, sub, side * 4, side), bytes[sub]) << "subresource " << sub;
    }
    cubeView->Release();
    cube->Release();

    // A 4 x 4 x 4 volume: its slices come back through a staging volume.
    const std::vector<uint8_t> volumeBytes = Pattern(4 * 4 * 4 * 4, 77);
    // A volume needs both pitches: 16 bytes from row to row and 4 * 16 = 64 from slice to slice.
    D3D11_SUBRESOURCE_DATA volumeData{volumeBytes.data(), 16, 64};
    D3D11_TEXTURE3D_DESC volumeDesc{
        4, 4, 4, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
    ID3D11Texture3D* volume = nullptr;
    ASSERT_EQ(m_Device->CreateTexture3D(&volumeDesc, &volumeData, &volume), S_OK);
    volumeDesc.Usage = D3D11_USAGE_STAGING;
    volumeDesc.BindFlags = 0;
    volumeDesc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ID3D11Texture3D* volumeStaging = nullptr;
    ASSERT_EQ(m_Device->CreateTexture3D(&volumeDesc, nullptr, &volumeStaging), S_OK);
    m_Context->CopyResource(volumeStaging, volume);
    D3D11_MAPPED_SUBRESOURCE mapped;
    // All depth slices of a volume's mip are one subresource, so a single map covers them, and
    // each slice is found by the DepthPitch the map returns.
    ASSERT_EQ(m_Context->Map(volumeStaging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    for (UINT z = 0; z < 4; ++z)
        for (UINT y = 0; y < 4; ++y)
            EXPECT_EQ(
                std::memcmp(static_cast<const uint8_t*>(mapped.pData) + z * mapped.DepthPitch + y * mapped.RowPitch,
                            &volumeBytes[z * 64 + y * 16], 16),
                0)
                << z << "," << y;
    m_Context->Unmap(volumeStaging, 0);
    volumeStaging->Release();
    volume->Release();

    // A line array written through a staging line array, then read back.
    D3D11_TEXTURE1D_DESC lineDesc{
        8, 1, 2, DXGI_FORMAT_R32_FLOAT, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE, 0};
    ID3D11Texture1D* lineStaging = nullptr;
    ASSERT_EQ(m_Device->CreateTexture1D(&lineDesc, nullptr, &lineStaging), S_OK);
    const float values[8] = {0.5f, 1.5f, -2.0f, 3.25f, 4.0f, 5.5f, 6.0f, 7.75f};
    // Unlike the volume, each array slice is a subresource with its own map. The second slice
    // holds twice the values of the first, so swapped slices would show.
    for (UINT slice = 0; slice < 2; ++slice)
    {
        ASSERT_EQ(m_Context->Map(lineStaging, slice, D3D11_MAP_WRITE, 0, &mapped), S_OK);
        for (int i = 0; i < 8; ++i)
            static_cast<float*>(mapped.pData)[i] = values[i] * float(slice + 1);
        m_Context->Unmap(lineStaging, slice);
    }
    lineDesc.Usage = D3D11_USAGE_DEFAULT;
    lineDesc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    lineDesc.CPUAccessFlags = 0;
    ID3D11Texture1D* line = nullptr;
    ASSERT_EQ(m_Device->CreateTexture1D(&lineDesc, nullptr, &line), S_OK);
    m_Context->CopyResource(line, lineStaging);
    // Overwrite the staging copy, then fetch the lines back from the device.
    ASSERT_EQ(m_Context->Map(lineStaging, 1, D3D11_MAP_WRITE, 0, &mapped), S_OK);
    std::memset(mapped.pData, 0, 32);
    m_Context->Unmap(lineStaging, 1);
    m_Context->CopyResource(lineStaging, line);
    ASSERT_EQ(m_Context->Map(lineStaging, 1, D3D11_MAP_READ, 0, &mapped), S_OK);
    // Slice 1 was written as values times 2, and then zeroed in the staging copy, so these numbers
    // can only have come back from the default texture.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(static_cast<const float*>(mapped.pData)[i], values[i] * 2.0f) << i;
    m_Context->Unmap(lineStaging, 1);
    line->Release();
    lineStaging->Release();
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

TEST_F(D3D11LayerTest, UploadsRoundTheRingAndPastItsChunks)
{
    // 132 uploads of 256 KB go once round the 32 MB ring and on: the
    // last bytes of each texture arrive whole.
    ID3D11Texture2D* textures[12] = {};
    for (ID3D11Texture2D*& texture : textures)
    {
        texture = Texture(256, 256, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0,
                          nullptr);
        ASSERT_NE(texture, nullptr);
    }
    std::vector<uint8_t> last[12];
    // Each of the 12 textures is written 11 times and only its latest bytes are remembered. The
    // seeds run from 0 to 171 without repeating, so a texture left with an older upload, or with a
    // neighbour's, does not match.
    for (int round = 0; round < 11; ++round)
        for (int t = 0; t < 12; ++t)
        {
            last[t] = Pattern(256 * 256 * 4, static_cast<uint8_t>(round * 16 + t));
            m_Context->UpdateSubresource(textures[t], 0, nullptr, last[t].data(), 1024, 0);
        }
    for (int t = 0; t < 12; ++t)
    {
        EXPECT_EQ(ReadBack(textures[t], 0, 1024, 256), last[t]) << "texture " << t;
        textures[t]->Release();
    }
    // 16 MB at once: larger than a chunk, through a buffer of its own.
    const std::vector<uint8_t> large = Pattern(2048 * 2048 * 4, 5);
    D3D11_SUBRESOURCE_DATA data{large.data(), 2048 * 4, 0};
    ID3D11Texture2D* big =
        Texture(2048, 2048, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, &data);
    ASSERT_NE(big, nullptr);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two 16 MB vectors.
    EXPECT_TRUE(ReadBack(big, 0, 2048 * 4, 2048) == large);
    big->Release();
}

TEST_F(D3D11LayerTest, EventAndTimestampQueriesFinishWithTheFence)
{
    D3D11_QUERY_DESC eventDesc{D3D11_QUERY_EVENT, 0};
    ID3D11Query* event = nullptr;
    ASSERT_EQ(m_Device->CreateQuery(&eventDesc, &event), S_OK);
    BOOL done = FALSE;
    // A query that was never ended has no result to wait for, so this is an error and not the "not
    // yet" answer S_FALSE.
    EXPECT_EQ(m_Context->GetData(event, &done, sizeof(done), 0), DXGI_ERROR_INVALID_CALL);
    m_Context->End(event);
    // The device finishes when it finishes: poll, sleeping between answers,
    // for as long as a loaded machine may need.
    auto poll = [this](ID3D11Query* query, void* data, UINT size)
    {
        // S_FALSE means the result is not there yet. The loop leaves on any other answer, errors
        // included, or after 30 seconds, in which case the caller's comparison with S_OK fails.
        HRESULT answer = S_FALSE;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((answer = m_Context->GetData(query, data, size, 0)) == S_FALSE &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return answer;
    };
    HRESULT hr = poll(event, &done, sizeof(done));
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(done);
    // The result is a 4-byte BOOL, so room for 2 bytes is refused even though the query has
    // finished.
    EXPECT_EQ(m_Context->GetData(event, &done, 2, 0), E_INVALIDARG);
    // Ended with nothing recorded since the last submission (whatever the
    // fixture left open is flushed first): done once that submission is.
    m_Context->Flush();
    m_Context->End(event);
    done = FALSE;
    EXPECT_EQ(poll(event, &done, sizeof(done)), S_OK);
    EXPECT_TRUE(done);

    D3D11_QUERY_DESC disjointDesc{D3D11_QUERY_TIMESTAMP_DISJOINT, 0};
    D3D11_QUERY_DESC stampDesc{D3D11_QUERY_TIMESTAMP, 0};
    ID3D11Query* disjoint = nullptr;
    ID3D11Query* stamps[2] = {};
    ASSERT_EQ(m_Device->CreateQuery(&disjointDesc, &disjoint), S_OK);
    ASSERT_EQ(m_Device->CreateQuery(&stampDesc, &stamps[0]), S_OK);
    ASSERT_EQ(m_Device->CreateQuery(&stampDesc, &stamps[1]), S_OK);
    // The disjoint query encloses both timestamps, as Direct3D 11 requires for stamps that are to
    // be compared.
    m_Context->Begin(disjoint);
    m_Context->End(stamps[0]);
    m_Context->End(stamps[1]);
    m_Context->End(disjoint);
    m_Context->Flush();
    D3D11_QUERY_DATA_TIMESTAMP_DISJOINT frequency{};
    hr = poll(disjoint, &frequency, sizeof(frequency));
    EXPECT_EQ(hr, S_OK);
    EXPECT_GT(frequency.Frequency, 0u);
    UINT64 first = 0, second = 0;
    // No polling is needed: the disjoint query ended after both stamps, so once it is finished
    // they are too.
    EXPECT_EQ(m_Context->GetData(stamps[0], &first, sizeof(first), 0), S_OK);
    EXPECT_EQ(m_Context->GetData(stamps[1], &second, sizeof(second), 0), S_OK);
    // The two stamps have no work between them and may be equal.
    EXPECT_LE(first, second);
    // Pipeline statistics are not offered.
    D3D11_QUERY_DESC statistics{D3D11_QUERY_PIPELINE_STATISTICS, 0};
    ID3D11Query* none = nullptr;
    EXPECT_EQ(m_Device->CreateQuery(&statistics, &none), E_NOTIMPL);
    stamps[0]->Release();
    stamps[1]->Release();
    disjoint->Release();
    event->Release();
}

TEST_F(D3D11LayerTest, FlushesWhileTheDeviceIsBusyLoseNoCopyAndCount)
{
    // A large copy keeps the device busy through the flushes after it.
    constexpr UINT kLarge = 2048;
    ID3D11Texture2D* large[2] = {
        Texture(kLarge, kLarge, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_WRITE, nullptr),
        Texture(kLarge, kLarge, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0,
                nullptr)};
    ASSERT_NE(large[0], nullptr);
    ASSERT_NE(large[1], nullptr);
    // The bytes copied do not matter, only the time the device spends on 16 MB of them.
    m_Context->CopyResource(large[1], large[0]);
    m_Context->Flush();
    // Copies through two staging textures, each flushed at once while the
    // device is still busy: the next map of a staging texture waits for its
    // copy, so every target keeps its own texels.
    constexpr UINT kEdge = 512, kTargets = 8;
    // Two staging textures serve eight targets in turn, so from the third target on, each map
    // meets a texture whose earlier copy may still be under way. Overwriting it too early would
    // put a later pattern into an earlier target.
    ID3D11Texture2D* staging[2] = {
        Texture(kEdge, kEdge, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_WRITE, nullptr),
        Texture(kEdge, kEdge, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_WRITE, nullptr)};
    ASSERT_NE(staging[0], nullptr);
    ASSERT_NE(staging[1], nullptr);
    std::vector<ID3D11Texture2D*> targets;
    std::vector<std::vector<uint8_t>> sent;
    for (UINT i = 0; i < kTargets; ++i)
    {
        targets.push_back(Texture(kEdge, kEdge, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT,
                                  D3D11_BIND_SHADER_RESOURCE, 0, nullptr));
        ASSERT_NE(targets.back(), nullptr);
        // Seeds step by 37 and wrap at 256: the eighth is 259, stored as 3. All eight differ, so a
        // target with another's bytes is recognised.
        sent.push_back(Pattern(size_t(kEdge) * kEdge * 4, uint8_t(i * 37)));
        D3D11_MAPPED_SUBRESOURCE mapped;
        ASSERT_EQ(m_Context->Map(staging[i % 2], 0, D3D11_MAP_WRITE, 0, &mapped), S_OK);
        for (UINT row = 0; row < kEdge; ++row)
            std::memcpy(static_cast<uint8_t*>(mapped.pData) + size_t(row) * mapped.RowPitch,
                        sent.back().data() + size_t(row) * kEdge * 4, size_t(kEdge) * 4);
        m_Context->Unmap(staging[i % 2], 0);
        m_Context->CopySubresourceRegion(targets.back(), 0, 0, 0, 0, staging[i % 2], 0, nullptr);
        // Submitting at once, with only one copy recorded, is what puts many small submissions
        // behind the large one.
        m_Context->Flush();
    }
    for (UINT i = 0; i < kTargets; ++i)
    {
        EXPECT_EQ(ReadBack(targets[i], 0, kEdge * 4, kEdge), sent[i]) << i;
        targets[i]->Release();
    }
    staging[0]->Release();
    staging[1]->Release();

    // The read-backs left the device idle: the large copy goes at once, and
    // the flush after the event, made while it runs, is the one a caller
    // that never lets GetData flush counts on.
    m_Context->CopyResource(large[1], large[0]);
    m_Context->Flush();
    D3D11_QUERY_DESC eventDesc{D3D11_QUERY_EVENT, 0};
    ID3D11Query* event = nullptr;
    ASSERT_EQ(m_Device->CreateQuery(&eventDesc, &event), S_OK);
    m_Context->End(event);
    m_Context->Flush();
    BOOL done = FALSE;
    HRESULT answer = S_FALSE;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The flag forbids GetData to submit anything on its own. If the second Flush had been dropped
    // because the device was busy, the event would never finish and the loop would run into its
    // time limit.
    while ((answer = m_Context->GetData(event, &done, sizeof(done), D3D11_ASYNC_GETDATA_DONOTFLUSH)) == S_FALSE &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(answer, S_OK);
    EXPECT_TRUE(done);
    event->Release();
    large[0]->Release();
    large[1]->Release();
}
} // namespace

// ---- Programs, input layouts, draws and dispatch ----

constexpr UINT kSide = 8;

// 32 bytes, matching the layout that BindVertexColor declares: the position at byte 0 and the
// colour appended at byte 16.
struct Vertex
{
    float position[4];
    float color[4];
};

// A colour's 8-bit UNORM channels.
std::vector<uint8_t> Bytes(const float color[4])
{
    std::vector<uint8_t> out;
    // Rounds to nearest as a UNORM target does: 0.2 gives 51 and 0.6 gives 153.
    for (int c = 0; c < 4; ++c)
        out.push_back(static_cast<uint8_t>(std::lround(color[c] * 255.0f)));
    return out;
}

// Adds to the device an 8 x 8 RGBA target with its view, a viewport over all of it, and helpers
// for programs, buffers and expected images. Objects handed to Keep are released in TearDown, so
// tests need no clean-up of their own for those.
class D3D11DrawTest : public D3D11LayerTest
{
protected:
    void SetUp() override
    {
        D3D11LayerTest::SetUp();
        // A skip in the base SetUp returns only from that function, so the missing device has to
        // be noticed here before anything is made with it.
        if (m_Device == nullptr)
            return;
        m_Target = Texture(kSide, kSide, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET,
                           0, nullptr);
        ASSERT_NE(m_Target, nullptr);
        ASSERT_EQ(m_Device->CreateRenderTargetView(m_Target, nullptr, &m_Rtv), S_OK);
        const D3D11_VIEWPORT viewport{0, 0, float(kSide), float(kSide), 0, 1};
        m_Context->RSSetViewports(1, &viewport);
    }
    void TearDown() override
    {
        // Bindings are dropped first so that the releases below are the last ones. Everything has
        // to be gone before the base TearDown runs, because it releases the device and compares
        // the object count. The context is null when the test was skipped.
        m_Context != nullptr ? m_Context->ClearState() : void();
        for (IUnknown* object : m_Objects)
            object->Release();
        if (m_Rtv != nullptr)
            m_Rtv->Release();
        if (m_Target != nullptr)
            m_Target->Release();
        D3D11LayerTest::TearDown();
    }
    // Takes over the caller's reference without adding one, and passes the pointer through so that
    // a creation can be wrapped in place. Null is let through unrecorded. An object kept here must
    // not be released by the test as well.
    template <typename T> T* Keep(T* object)
    {
        if (object != nullptr)
            m_Objects.push_back(object);
        return object;
    }
    // Turns program text into a DXBC container. An error is reported with the assembler's message,
    // and the shader creation that follows then fails on what was returned.
    static std::vector<uint8_t> Assemble(const char* source)
    {
        std::vector<uint8_t> container;
        std::string error;
        EXPECT_TRUE(AssembleDxbc("test", source, &container, &error)) << error;
        return container;
    }
    // Takes assembled bytes, not text as Ps does, because an input layout is checked against the
    // same bytes.
    ID3D11VertexShader* Vs(const std::vector<uint8_t>& code)
    {
        ID3D11VertexShader* shader = nullptr;
        EXPECT_EQ(m_Device->CreateVertexShader(code.data(), code.size(), nullptr, &shader), S_OK)
            << TakeD3D11DebugLogForTests();
        return Keep(shader);
    }
    ID3D11PixelShader* Ps(const char* source)
    {
        const std::vector<uint8_t> code = Assemble(source);
        ID3D11PixelShader* shader = nullptr;
        EXPECT_EQ(m_Device->CreatePixelShader(code.data(), code.size(), nullptr, &shader), S_OK)
            << TakeD3D11DebugLogForTests();
        return Keep(shader);
    }
    ID3D11Buffer* Buffer(UINT bind, const void* data, UINT size, D3D11_USAGE usage = D3D11_USAGE_DEFAULT, UINT misc = 0,
                         UINT stride = 0)
    {
        // A dynamic buffer needs CPU write access to be mapped, and the others get none. Without
        // `data` the buffer is created with no initial contents, which dynamic buffers here rely
        // on, as they are filled by a map.
        D3D11_BUFFER_DESC desc{size, usage, bind, usage == D3D11_USAGE_DYNAMIC ? UINT(D3D11_CPU_ACCESS_WRITE) : 0u,
                               misc, stride};
        D3D11_SUBRESOURCE_DATA init{data, 0, 0};
        ID3D11Buffer* buffer = nullptr;
        EXPECT_EQ(m_Device->CreateBuffer(&desc, data != nullptr ? &init : nullptr, &buffer), S_OK)
            << TakeD3D11DebugLogForTests();
        return Keep(buffer);
    }
    // The vertex-colour pair with its layout (POSITION then COLOR, four floats each).
    void BindVertexColor()
    {
        const std::vector<uint8_t> vs = Assemble(kDxbcVertexColorVertexProgram);
        const D3D11_INPUT_ELEMENT_DESC elements[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA,
             0}};
        ID3D11InputLayout* layout = nullptr;
        // The layout is checked against the program's input signature, hence the vertex program's
        // bytes in this call. The same bytes then make the shader, so the two belong together.
        ASSERT_EQ(m_Device->CreateInputLayout(elements, 2, vs.data(), vs.size(), &layout), S_OK)
            << TakeD3D11DebugLogForTests();
        Keep(layout);
        m_Context->IASetInputLayout(layout);
        m_Context->VSSetShader(Vs(vs), nullptr, 0);
        m_Context->PSSetShader(Ps(kDxbcVertexColorPixelProgram), nullptr, 0);
    }
    // No culling, as the full-screen program's triangle winds counter-clockwise.
    ID3D11RasterizerState* SetNoCulling()
    {
        const D3D11_RASTERIZER_DESC raster{
            D3D11_FILL_SOLID, D3D11_CULL_NONE, FALSE, 0, 0, 0, TRUE, FALSE, FALSE, FALSE};
        ID3D11RasterizerState* state = nullptr;
        EXPECT_EQ(m_Device->CreateRasterizerState(&raster, &state), S_OK);
        // The fixture keeps the creation reference, and the returned pointer is only borrowed, for
        // tests that bind the state again after ClearState.
        m_Context->RSSetState(Keep(state));
        return state;
    }
    // The full-screen program's triangle as a triangle list, not culled, with
    // the given pixel program.
    void BindFullScreen(const char* pixelProgram)
    {
        // This program is used with neither a vertex buffer nor an input layout, so a test only
        // has to call Draw(3, 0) to cover the viewport. How much of the target is written is then
        // chosen by the viewport.
        m_Context->VSSetShader(Vs(Assemble(kDxbcFullScreenVertexIdProgram)), nullptr, 0);
        m_Context->PSSetShader(Ps(pixelProgram), nullptr, 0);
        m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        SetNoCulling();
    }
    // A width x height RGBA8 render target and its view (null where either
    // could not be made), both kept.
    ID3D11Texture2D* KeptTarget(UINT width, UINT height, ID3D11RenderTargetView** view)
    {
        *view = nullptr;
        ID3D11Texture2D* target = Keep(Texture(width, height, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT,
                                               D3D11_BIND_RENDER_TARGET, 0, nullptr));
        EXPECT_NE(target, nullptr);
        if (target != nullptr)
        {
            EXPECT_EQ(m_Device->CreateRenderTargetView(target, nullptr, view), S_OK);
            // Keep ignores null, so a view that could not be made needs no case of its own.
            Keep(*view);
        }
        return target;
    }
    void BindVertices(const std::vector<Vertex>& vertices)
    {
        ID3D11Buffer* buffer =
            Buffer(D3D11_BIND_VERTEX_BUFFER, vertices.data(), UINT(vertices.size() * sizeof(Vertex)));
        // The draw reads the stride and offset given at binding time, so they must match the
        // Vertex structure and not only the layout.
        const UINT stride = sizeof(Vertex), offset = 0;
        m_Context->IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
    }
    std::vector<uint8_t> Pixels() { return ReadBack(m_Target, 0, kSide * 4, kSide); }
    // The target's expected bytes: `inside(x, y)` picks `a`, else `b`.
    template <typename F> static std::vector<uint8_t> Expect(F inside, const float a[4], const float b[4])
    {
        // Builds rows from the top down, the order in which ReadBack returns them, and asks
        // `inside` once per pixel.
        std::vector<uint8_t> out;
        for (UINT y = 0; y < kSide; ++y)
            for (UINT x = 0; x < kSide; ++x)
            {
                const std::vector<uint8_t> pixel = Bytes(inside(x, y) ? a : b);
                out.insert(out.end(), pixel.begin(), pixel.end());
            }
        return out;
    }

    ID3D11Texture2D* m_Target = nullptr;
    ID3D11RenderTargetView* m_Rtv = nullptr;
    std::vector<IUnknown*> m_Objects;
};

// A pixel's centre in clip space.
float ClipX(UINT x)
{
    // For the 8-pixel target, pixel 0 has its centre at 0.5 / 8 * 2 - 1 = -0.875 and pixel 7 at
    // 0.875.
    return (x + 0.5f) / kSide * 2.0f - 1.0f;
}
float ClipY(UINT y)
{
    // Clip space points up while rows count down, so row 0 is at +0.875.
    return 1.0f - (y + 0.5f) / kSide * 2.0f;
}

TEST_F(D3D11DrawTest, DrawsTrianglesPlainAndIndexedWithABaseVertex)
{
    BindVertexColor();
    const float clear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float first[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    const float second[4] = {1.0f, 0.0f, 0.6f, 1.0f};
    auto vertex = [](float x, float y, const float* c) { return Vertex{{x, y, 0.5f, 1.0f}, {c[0], c[1], c[2], c[3]}}; };
    // Clockwise on the target (Direct3D 11's front faces): below x + y = 0.1.
    BindVertices({vertex(-1.0f, -1.0f, first), vertex(-1.0f, 1.1f, first), vertex(1.1f, -1.0f, first)});
    m_Context->OMSetRenderTargets(1, &m_Rtv, nullptr);
    m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    m_Context->ClearRenderTargetView(m_Rtv, clear);
    m_Context->Draw(3, 0);
    // For pixel centres x + y in clip space is (column - row) / 4, a multiple of 0.25. None of
    // them lies on the edge at 0.1, so coverage is certain: a pixel is inside when its column is
    // not greater than its row, 36 of the 64.
    auto below = [](UINT x, UINT y) { return ClipX(x) + ClipY(y) < 0.1f; };
    EXPECT_EQ(Pixels(), Expect(below, first, clear));

    // Vertices 3..5 through indices 0..2 (from the second index on) and a
    // base vertex of 3: the triangle above x + y = -0.1, over the first.
    BindVertices({vertex(0, 0, clear), vertex(0, 0, clear), vertex(0, 0, clear), vertex(1.0f, 1.0f, second),
                  vertex(1.0f, -1.1f, second), vertex(-1.1f, 1.0f, second)});
    // The leading 7 is a trap: there is no such vertex, and only a draw that ignored the start
    // index of 1 would use it. The other indices 0, 1, 2 plus the base vertex 3 select vertices 3
    // to 5.
    const uint16_t indices[] = {7, 0, 1, 2};
    ID3D11Buffer* indexBuffer = Buffer(D3D11_BIND_INDEX_BUFFER, indices, sizeof(indices));
    m_Context->IASetIndexBuffer(indexBuffer, DXGI_FORMAT_R16_UINT, 0);
    m_Context->DrawIndexed(3, 1, 3);
    // Nothing was cleared between the draws, so the second triangle covers the first where they
    // overlap. That includes the diagonal, where the sum is 0 and both triangles apply.
    auto result = Expect(below, first, clear);
    const std::vector<uint8_t> over = Bytes(second);
    for (UINT y = 0; y < kSide; ++y)
        for (UINT x = 0; x < kSide; ++x)
            if (ClipX(x) + ClipY(y) > -0.1f)
                std::copy(over.begin(), over.end(), result.begin() + (y * kSide + x) * 4);
    EXPECT_EQ(Pixels(), result);
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

TEST_F(D3D11DrawTest, DrawsIntoAMultisampledTargetAndResolvesIt)
{
    BindVertexColor();
    ID3D11Texture2D* msaa = Keep(Texture(kSide, kSide, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT,
                                         D3D11_BIND_RENDER_TARGET, 0, nullptr, 4));
    ASSERT_NE(msaa, nullptr);
    ID3D11RenderTargetView* view = nullptr;
    ASSERT_EQ(m_Device->CreateRenderTargetView(msaa, nullptr, &view), S_OK) << TakeD3D11DebugLogForTests();
    Keep(view);
    const float clear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float colour[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    auto vertex = [](float x, float y, const float* c) { return Vertex{{x, y, 0.5f, 1.0f}, {c[0], c[1], c[2], c[3]}}; };
    BindVertices({vertex(-1.0f, -1.0f, colour), vertex(-1.0f, 1.1f, colour), vertex(1.1f, -1.0f, colour)});
    m_Context->OMSetRenderTargets(1, &view, nullptr);
    m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    m_Context->ClearRenderTargetView(view, clear);
    m_Context->Draw(3, 0);
    // ReadBack works on the single-sampled target, so the four samples are resolved into it first.
    // The target was not drawn to directly.
    m_Context->ResolveSubresource(m_Target, 0, msaa, 0, DXGI_FORMAT_R8G8B8A8_UNORM);
    // Pixels wholly on one side of the edge x + y = 0.1 keep their colour.
    const std::vector<uint8_t> pixels = Pixels();
    const std::vector<uint8_t> inside = Bytes(colour), outside = Bytes(clear);
    const float reach = 2.0f / kSide; // a pixel's diagonal half-width in clip units, and some
    for (UINT y = 0; y < kSide; ++y)
        for (UINT x = 0; x < kSide; ++x)
        {
            // The signed distance from the edge, measured as x + y. A pixel extends 0.125 each way
            // in both directions, so x + y varies by up to 0.25 inside it, which is exactly
            // `reach`. Pixels nearer than that may hold a blend of both colours and are not
            // compared.
            const float d = ClipX(x) + ClipY(y) - 0.1f;
            if (d > -reach && d < reach)
                continue;
            const std::vector<uint8_t> got(pixels.begin() + (y * kSide + x) * 4,
                                           pixels.begin() + (y * kSide + x) * 4 + 4);
            EXPECT_EQ(got, d < 0 ? inside : outside) << x << ", " << y;
        }
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

// The first constant of cb0 as the colour.
const char* const kConstantColorPixelProgram = R"(ps_5_0
input SV_Position 0 v0 xyzw
output SV_Target 0 o0 xyzw
dcl_constantbuffer cb0[1]
dcl_output o0.xyzw
mov o0.xyzw, cb0[0].xyzw
ret
)";

TEST_F(D3D11DrawTest, FeedsEachDrawTheConstantsWrittenBeforeIt)
{
    BindFullScreen(kConstantColorPixelProgram);
    m_Context->OMSetRenderTargets(1, &m_Rtv, nullptr);
    const float left[4] = {1.0f, 0.0f, 0.2f, 1.0f}, right[4] = {0.0f, 0.6f, 1.0f, 0.4f};
    // The same picture is drawn by both ways of changing constants: UpdateSubresource on a default
    // buffer and a discard map on a dynamic one.
    for (D3D11_USAGE usage : {D3D11_USAGE_DEFAULT, D3D11_USAGE_DYNAMIC})
    {
        ID3D11Buffer* constants =
            Buffer(D3D11_BIND_CONSTANT_BUFFER, usage == D3D11_USAGE_DEFAULT ? left : nullptr, 16, usage);
        m_Context->PSSetConstantBuffers(0, 1, &constants);
        // Both draws are recorded before anything is read back. If the second write landed in the
        // memory the first draw still has to read, the left half would turn into the right half's
        // colour.
        for (int half = 0; half < 2; ++half)
        {
            const float* color = half == 0 ? left : right;
            if (usage == D3D11_USAGE_DYNAMIC)
            {
                D3D11_MAPPED_SUBRESOURCE mapped;
                ASSERT_EQ(m_Context->Map(constants, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
                std::memcpy(mapped.pData, color, 16);
                m_Context->Unmap(constants, 0);
            }
            else if (half == 1)
            {
                // Only the second half needs this, as a default buffer was created with the left
                // colour.
                m_Context->UpdateSubresource(constants, 0, nullptr, color, 0, 0);
            }
            const D3D11_VIEWPORT viewport{half * kSide / 2.0f, 0, kSide / 2.0f, float(kSide), 0, 1};
            m_Context->RSSetViewports(1, &viewport);
            m_Context->Draw(3, 0);
        }
        EXPECT_EQ(Pixels(), Expect([](UINT x, UINT) { return x < kSide / 2; }, left, right)) << usage;
    }
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

// Each of `draws` draws into its own pixel of a 40 x 25 target with a
// colour written by a discard map just before it: into a constant buffer
// or into a dynamic vertex buffer (both renamed), or into a vertex buffer
// with a shader-resource bind (which waits instead). A write landing on bytes the device has not read
// yet shows as a wrong pixel.
TEST_F(D3D11DrawTest, DiscardMapsOfBusyDynamicBuffersGiveFreshBytesWithoutSubmitting)
{
    constexpr UINT kWidth = 40, kHeight = 25;
    ID3D11RenderTargetView* rtv = nullptr;
    ID3D11Texture2D* target = KeptTarget(kWidth, kHeight, &rtv);
    ASSERT_NE(rtv, nullptr);
    ID3D11RasterizerState* noCulling = SetNoCulling();
    m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    // The first two channels spell out the draw's number, so no two draws share a colour. Draw
    // 300, for example, gives the bytes 44, 1, 103 and 195. Dividing by 255 lets Bytes return
    // exactly these numbers.
    auto colour = [](UINT i, float out[4])
    {
        const UINT bytes[4] = {i & 255u, i >> 8, (i * 37u + 11u) & 255u, 255u - (i * 13u & 127u)};
        for (int c = 0; c < 4; ++c)
            out[c] = bytes[c] / 255.0f;
    };
    const std::vector<uint8_t> vs = Assemble(kDxbcFullScreenVertexIdProgram);
    ID3D11VertexShader* fullScreen = Vs(vs);
    ID3D11PixelShader* constantColour = Ps(kConstantColorPixelProgram);
    // One kind of dynamic buffer and the number of draws made from it. The case that waits makes a
    // submission for nearly every draw, so it gets 48 draws in place of 1000.
    struct Case
    {
        const char* name;
        UINT bind;
        UINT draws;
        bool submits; // the wait path: each map submits the draw before it
    };
    const Case cases[] = {
        {"constant buffer", D3D11_BIND_CONSTANT_BUFFER, kWidth * kHeight, false},
        {"vertex buffer", D3D11_BIND_VERTEX_BUFFER, kWidth * kHeight, false},
        {"vertex buffer with a shader-resource bind", D3D11_BIND_VERTEX_BUFFER | D3D11_BIND_SHADER_RESOURCE, 48, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const bool vertices = (c.bind & D3D11_BIND_VERTEX_BUFFER) != 0;
        // A vertex case holds one triangle of 96 bytes, a constant case one vector of 16.
        ID3D11Buffer* buffer = Buffer(c.bind, nullptr, vertices ? 3 * sizeof(Vertex) : 16, D3D11_USAGE_DYNAMIC);
        ASSERT_NE(buffer, nullptr);
        if (vertices)
        {
            BindVertexColor();
            const UINT stride = sizeof(Vertex), offset = 0;
            m_Context->IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
        }
        else
        {
            // The first case draws with the program that makes its own vertices, so the layout is
            // set to none.
            m_Context->IASetInputLayout(nullptr);
            m_Context->VSSetShader(fullScreen, nullptr, 0);
            m_Context->PSSetShader(constantColour, nullptr, 0);
            m_Context->PSSetConstantBuffers(0, 1, &buffer);
        }
        m_Context->OMSetRenderTargets(1, &rtv, nullptr);
        const float clear[4] = {0, 0, 0, 0};
        m_Context->ClearRenderTargetView(rtv, clear);
        const int submittedBefore = GetD3D11SubmissionsForTests();
        // Starts as zeros like the cleared target, so pixels that a shorter case never draws are
        // checked too.
        std::vector<uint8_t> expected(kWidth * kHeight * 4, 0);
        for (UINT i = 0; i < c.draws; ++i)
        {
            float rgba[4];
            colour(i, rgba);
            D3D11_MAPPED_SUBRESOURCE mapped;
            ASSERT_EQ(m_Context->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK)
                << TakeD3D11DebugLogForTests();
            if (vertices)
            {
                // One triangle over the whole (one-pixel) viewport.
                const Vertex triangle[3] = {{{-1, -1, 0.5f, 1}, {rgba[0], rgba[1], rgba[2], rgba[3]}},
                                            {{-1, 3, 0.5f, 1}, {rgba[0], rgba[1], rgba[2], rgba[3]}},
                                            {{3, -1, 0.5f, 1}, {rgba[0], rgba[1], rgba[2], rgba[3]}}};
                std::memcpy(mapped.pData, triangle, sizeof(triangle));
            }
            else
            {
                std::memcpy(mapped.pData, rgba, 16);
            }
            m_Context->Unmap(buffer, 0);
            // A viewport of one pixel at column i % 40 and row i / 40, so that draw i touches only
            // pixel i and a wrong colour names the draw that read it.
            const D3D11_VIEWPORT viewport{float(i % kWidth), float(i / kWidth), 1, 1, 0, 1};
            m_Context->RSSetViewports(1, &viewport);
            m_Context->Draw(3, 0);
            const std::vector<uint8_t> bytes = Bytes(rgba);
            std::copy(bytes.begin(), bytes.end(), expected.begin() + i * 4);
        }
        // Tells the two mechanisms apart, which the picture cannot. Renaming gives each map fresh
        // memory and needs no submission. Waiting has to submit the previous draw before each map
        // but the first, so 48 draws mean at least 47.
        const int submitted = GetD3D11SubmissionsForTests() - submittedBefore;
        if (c.submits)
            EXPECT_GE(submitted, int(c.draws) - 1);
        else
            EXPECT_LE(submitted, 2); // at most the ring's move into a next chunk
        const std::vector<uint8_t> pixels = ReadBack(target, 0, kWidth * 4, kHeight);
        ASSERT_EQ(pixels.size(), expected.size());
        for (UINT i = 0; i < kWidth * kHeight; ++i)
            EXPECT_TRUE(std::equal(expected.begin() + i * 4, expected.begin() + i * 4 + 4, pixels.begin() + i * 4))
                << "pixel " << i << ": " << int(pixels[i * 4]) << " " << int(pixels[i * 4 + 1]) << " "
                << int(pixels[i * 4 + 2]) << " " << int(pixels[i * 4 + 3]);
        m_Context->ClearState();
        // ClearState also dropped the rasteriser state and the topology that were set before the
        // loop, and the next case needs both.
        m_Context->RSSetState(noCulling);
        m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    }
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

// A renamed constant buffer drawn again without a new map, after more
// uploads than the ring holds, still gives the bytes of its last map; so
// does a copy out of it.
TEST_F(D3D11DrawTest, RenamedDynamicBuffersKeepTheirBytesWhenTheUploadRingComesRound)
{
    BindFullScreen(kConstantColorPixelProgram);
    m_Context->OMSetRenderTargets(1, &m_Rtv, nullptr);
    ID3D11Buffer* constants = Buffer(D3D11_BIND_CONSTANT_BUFFER, nullptr, 16, D3D11_USAGE_DYNAMIC);
    m_Context->PSSetConstantBuffers(0, 1, &constants);
    const float first[4] = {1.0f, 0.0f, 0.2f, 1.0f}, second[4] = {0.0f, 0.6f, 1.0f, 0.4f};
    // Each colour is mapped and drawn once. The buffer now lives in memory from the upload ring,
    // and the rest of the test tries to have that memory reused.
    for (const float* color : {first, second})
    {
        // The second map finds the first draw unfinished: fresh bytes.
        D3D11_MAPPED_SUBRESOURCE mapped;
        ASSERT_EQ(m_Context->Map(constants, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
        std::memcpy(mapped.pData, color, 16);
        m_Context->Unmap(constants, 0);
        m_Context->Draw(3, 0);
    }
    // 40 MB through the 32 MB ring in 4 MB uploads.
    ID3D11Texture2D* filler = Keep(Texture(1024, 1024, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT,
                                           D3D11_BIND_SHADER_RESOURCE, 0, nullptr));
    ASSERT_NE(filler, nullptr);
    const std::vector<uint8_t> noise = Pattern(1024 * 1024 * 4, 3);
    for (int upload = 0; upload < 10; ++upload)
    {
        m_Context->UpdateSubresource(filler, 0, nullptr, noise.data(), 1024 * 4, 0);
        // Clearing to the first colour means that a draw which did not happen, or which read the
        // older bytes, leaves a target that differs from the expected second colour.
        m_Context->ClearRenderTargetView(m_Rtv, first);
        m_Context->Draw(3, 0);
    }
    EXPECT_EQ(Pixels(), Expect([](UINT, UINT) { return true; }, second, second));
    D3D11_BUFFER_DESC desc{16, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0, 0};
    ID3D11Buffer* staging = nullptr;
    ASSERT_EQ(m_Device->CreateBuffer(&desc, nullptr, &staging), S_OK);
    Keep(staging);
    // The copy is a second reader of the renamed memory, on a path separate from the constant
    // binding.
    m_Context->CopyResource(staging, constants);
    D3D11_MAPPED_SUBRESOURCE read;
    ASSERT_EQ(m_Context->Map(staging, 0, D3D11_MAP_READ, 0, &read), S_OK);
    EXPECT_EQ(std::memcmp(read.pData, second, 16), 0);
    m_Context->Unmap(staging, 0);
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

// cb0 plus cb1 as the colour.
const char* const kTwoConstantsPixelProgram = R"(ps_5_0
input SV_Position 0 v0 xyzw
output SV_Target 0 o0 xyzw
dcl_constantbuffer cb0[1]
dcl_constantbuffer cb1[1]
dcl_output o0.xyzw
add o0.xyzw, cb0[0].xyzw, cb1[0].xyzw
ret
)";

// Draws of one command list that change only some bindings: the first
// constant buffer (a root descriptor) beside the second (in the table), an
// unbound first one reading zeros, and a target view made in the slot of
// one just released.
TEST_F(D3D11DrawTest, DrawsOfOneListSeeEachChangedConstantBufferAndTarget)
{
    BindFullScreen(kTwoConstantsPixelProgram);
    // Multiples of 0.2 are whole bytes, as 0.2 * 255 is 51, and none of the sums used below goes
    // above 1. a + b, for instance, is (0.2, 0.6, 0.6, 0.6).
    const float a[4] = {0.2f, 0.0f, 0.4f, 0.2f}, b[4] = {0.0f, 0.6f, 0.2f, 0.4f}, c[4] = {0.4f, 0.2f, 0.0f, 0.2f};
    const float zero[4] = {0, 0, 0, 0};
    ID3D11Buffer* first = Buffer(D3D11_BIND_CONSTANT_BUFFER, nullptr, 16, D3D11_USAGE_DYNAMIC);
    ID3D11Buffer* second = Buffer(D3D11_BIND_CONSTANT_BUFFER, b, 16);
    auto sum = [](const float* x, const float* y, float* out)
    {
        for (int i = 0; i < 4; ++i)
            out[i] = x[i] + y[i];
    };
    auto write = [&](ID3D11Buffer* buffer, const float* value)
    {
        D3D11_MAPPED_SUBRESOURCE mapped;
        ASSERT_EQ(m_Context->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
        std::memcpy(mapped.pData, value, 16);
        m_Context->Unmap(buffer, 0);
    };
    // Bound once for the whole sequence. In the first three quarters only the contents change, not
    // the binding, so the layer has to notice the new bytes by itself.
    ID3D11Buffer* both[2] = {first, second};
    m_Context->PSSetConstantBuffers(0, 2, both);
    m_Context->OMSetRenderTargets(1, &m_Rtv, nullptr);
    // Quarters of the target, left to right: a + b, c + b, c + a, 0 + a.
    float expected[4][4];
    // One change per step: first new bytes in cb0, then in cb1 while cb0 stays, and last cb0
    // unbound while cb1 stays. A draw that reused too much from the one before shows the previous
    // sum in its quarter.
    for (int quarter = 0; quarter < 4; ++quarter)
    {
        if (quarter == 0)
            write(first, a);
        if (quarter == 1)
            write(first, c);
        if (quarter == 2)
            m_Context->UpdateSubresource(second, 0, nullptr, a, 0, 0);
        if (quarter == 3)
        {
            ID3D11Buffer* none = nullptr;
            m_Context->PSSetConstantBuffers(0, 1, &none);
        }
        // Follows the steps above: cb0 holds a, c, c and then nothing, while cb1 holds b, b, a, a.
        sum(quarter == 0 ? a : quarter == 3 ? zero : c, quarter < 2 ? b : a, expected[quarter]);
        const D3D11_VIEWPORT viewport{quarter * kSide / 4.0f, 0, kSide / 4.0f, float(kSide), 0, 1};
        m_Context->RSSetViewports(1, &viewport);
        m_Context->Draw(3, 0);
    }
    const std::vector<uint8_t> pixels = Pixels();
    for (UINT x = 0; x < kSide; ++x)
    {
        // A quarter is two columns wide, so columns 0 and 1 compare with the first sum. The top
        // row is enough, as each viewport runs the full height.
        const std::vector<uint8_t> want = Bytes(expected[x / (kSide / 4)]);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), pixels.begin() + x * 4)) << "column " << x;
    }

    // A target view released and another made in its descriptor slot: the
    // next draw goes to the new view's texture.
    ID3D11Texture2D* other = Keep(Texture(kSide, kSide, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT,
                                          D3D11_BIND_RENDER_TARGET, 0, nullptr));
    ASSERT_NE(other, nullptr);
    const float clear[4] = {0, 0, 0, 0};
    m_Context->ClearRenderTargetView(m_Rtv, clear);
    const D3D11_VIEWPORT whole{0, 0, float(kSide), float(kSide), 0, 1};
    m_Context->RSSetViewports(1, &whole);
    m_Context->Draw(3, 0); // 0 + a into the first target
    // The binding would keep the view alive, so it is removed first. Only then does the release
    // really free the descriptor slot for the next view.
    m_Context->OMSetRenderTargets(0, nullptr, nullptr);
    m_Rtv->Release();
    // Nulled so that TearDown does not release the view again.
    m_Rtv = nullptr;
    ID3D11RenderTargetView* view = nullptr;
    ASSERT_EQ(m_Device->CreateRenderTargetView(other, nullptr, &view), S_OK);
    Keep(view);
    m_Context->ClearRenderTargetView(view, clear);
    m_Context->PSSetConstantBuffers(0, 1, &first); // c + a into the second
    m_Context->OMSetRenderTargets(1, &view, nullptr);
    m_Context->Draw(3, 0);
    float ca[4];
    sum(c, a, ca);
    // The first target must still show a, from the draw made before its view was released. If the
    // draws had mixed up the shared slot, one of the two pictures would be wrong.
    EXPECT_EQ(ReadBack(m_Target, 0, kSide * 4, kSide), Expect([](UINT, UINT) { return true; }, a, a));
    EXPECT_EQ(ReadBack(other, 0, kSide * 4, kSide), Expect([](UINT, UINT) { return true; }, ca, ca));
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

// Vertex and index buffers, offsets, viewports and scissors changed between
// the draws of one list, and changed back: each draw sees its own.
TEST_F(D3D11DrawTest, DrawsOfOneListSeeEachChangedBufferViewportAndScissor)
{
    BindVertexColor();
    m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    // Scissoring is switched on here, so that the rectangles set in the loop limit each draw.
    const D3D11_RASTERIZER_DESC raster{D3D11_FILL_SOLID, D3D11_CULL_NONE, FALSE, 0, 0, 0, TRUE, TRUE, FALSE, FALSE};
    ID3D11RasterizerState* scissored = nullptr;
    ASSERT_EQ(m_Device->CreateRasterizerState(&raster, &scissored), S_OK);
    m_Context->RSSetState(Keep(scissored));
    const float clear[4] = {0, 0, 0, 1};
    const float a[4] = {0.2f, 0.4f, 0.6f, 0.8f}, b[4] = {1.0f, 0.0f, 0.6f, 1.0f}, c[4] = {0.0f, 0.8f, 0.2f, 0.4f};
    auto triangle = [](const float* colour, std::vector<Vertex>* out)
    {
        // One triangle with corners at -1 and 3 covers the whole viewport, so the shape of a
        // step's result depends only on viewport and scissor.
        static const float kCorners[3][2] = {{-1, -1}, {-1, 3}, {3, -1}};
        for (const float* corner : kCorners)
            out->push_back(Vertex{{corner[0], corner[1], 0.5f, 1.0f}, {colour[0], colour[1], colour[2], colour[3]}});
    };
    // `ab` holds two triangles in one buffer, a's vertices 0 to 2 and b's 3 to 5. Either can be
    // chosen by a vertex offset of 3 * 32 = 96 bytes or by an index offset of 3 * 2 = 6 bytes.
    std::vector<Vertex> ab, cc;
    triangle(a, &ab);
    triangle(b, &ab);
    triangle(c, &cc);
    ID3D11Buffer* first = Buffer(D3D11_BIND_VERTEX_BUFFER, ab.data(), UINT(ab.size() * sizeof(Vertex)));
    ID3D11Buffer* second = Buffer(D3D11_BIND_VERTEX_BUFFER, cc.data(), UINT(cc.size() * sizeof(Vertex)));
    const uint16_t indices[] = {0, 1, 2, 3, 4, 5};
    ID3D11Buffer* indexBuffer = Buffer(D3D11_BIND_INDEX_BUFFER, indices, sizeof(indices));
    m_Context->OMSetRenderTargets(1, &m_Rtv, nullptr);
    m_Context->ClearRenderTargetView(m_Rtv, clear);
    const D3D11_VIEWPORT whole{0, 0, float(kSide), float(kSide), 0, 1};
    const D3D11_VIEWPORT leftHalf{0, 0, kSide / 2.0f, float(kSide), 0, 1};
    // What is bound for one draw and the colour its column must show. Neighbouring steps differ in
    // few fields and later ones go back to earlier values, so a layer that skips unchanged state
    // must also notice a change back. Step 6 uses a viewport that ends at column 4, so its column
    // 6 keeps the clear colour.
    struct Step
    {
        ID3D11Buffer* vertices;
        UINT vertexOffset;
        bool indexed;
        UINT indexOffset;
        const D3D11_VIEWPORT* viewport;
        const float* expected;
    };
    // One column each, through its scissor.
    const Step steps[kSide] = {
        {first, 0, false, 0, &whole, a},
        {first, 3 * sizeof(Vertex), false, 0, &whole, b},
        {second, 0, false, 0, &whole, c},
        {first, 0, true, 0, &whole, a},
        {first, 0, true, 3 * sizeof(uint16_t), &whole, b},
        {first, 0, true, 0, &whole, a},
        {first, 0, false, 0, &leftHalf, clear},
        {first, 0, false, 0, &whole, a},
    };
    for (UINT x = 0; x < kSide; ++x)
    {
        const Step& step = steps[x];
        const UINT stride = sizeof(Vertex);
        ID3D11Buffer* vertices = step.vertices;
        m_Context->IASetVertexBuffers(0, 1, &vertices, &stride, &step.vertexOffset);
        m_Context->IASetIndexBuffer(indexBuffer, DXGI_FORMAT_R16_UINT, step.indexOffset);
        m_Context->RSSetViewports(1, step.viewport);
        // A rectangle's right and bottom are exclusive, so this is one column over the full
        // height.
        const D3D11_RECT column{LONG(x), 0, LONG(x + 1), LONG(kSide)};
        m_Context->RSSetScissorRects(1, &column);
        step.indexed ? m_Context->DrawIndexed(3, 0, 0) : m_Context->Draw(3, 0);
    }
    const std::vector<uint8_t> pixels = Pixels();
    for (UINT y = 0; y < kSide; ++y)
        for (UINT x = 0; x < kSide; ++x)
        {
            const std::vector<uint8_t> want = Bytes(steps[x].expected);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), pixels.begin() + (y * kSide + x) * 4))
                << "pixel " << x << ", " << y;
        }
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

// A texel of t9 through s3 plus cb5[0]: slots far from the first.
const char* const kHighSlotsPixelProgram = R"(ps_5_0
input SV_Position 0 v0 xyzw
output SV_Target 0 o0 xyzw
dcl_constantbuffer cb5[1]
dcl_sampler s3
dcl_resource_texture2d t9
dcl_temps 1
dcl_output o0.xyzw
sample r0.xyzw, l(0.5, 0.5, 0.0, 0.0), t9.xyzw, s3
add o0.xyzw, r0.xyzw, cb5[0].xyzw
ret
)";

// The program chunk's bytes of a container.
std::vector<uint8_t> ProgramChunk(const std::vector<uint8_t>& container)
{
    // Reads the container's layout directly: the chunk count at byte 28, the chunk offsets from
    // byte 32, and at each offset a four-letter tag, a size and then the data. It returns the data
    // of the first SHEX or SHDR chunk without those 8 bytes, or nothing when there is none. It
    // expects a well-formed container, such as the assembler makes.
    auto u32 = [&](size_t at)
    {
        uint32_t v;
        // Copied instead of read through a cast pointer, since a byte vector promises no alignment
        // for an arbitrary offset.
        std::memcpy(&v, container.data() + at, 4);
        return v;
    };
    for (uint32_t i = 0; i < u32(28); ++i)
    {
        const uint32_t at = u32(32 + 4 * i);
        if (std::memcmp(container.data() + at, "SHEX", 4) == 0 || std::memcmp(container.data() + at, "SHDR", 4) == 0)
            return std::vector<uint8_t>(container.begin() + at + 8, container.begin() + at + 8 + u32(at + 4));
    }
    return {};
}

TEST(D3D11DeclaredSlotsTest, ReadsOnePastTheHighestDeclaredRegisterOfEachKindAndRefusesBrokenStreams)
{
    using d3d11_layer::ProgramSlots;
    // Assembled programs.
    struct Program
    {
        const char* source;
        ProgramSlots expected;
    };
    // Each expected record is constants, views, UAVs, samplers and the declared size of cb0, as
    // one past the highest register. The first program declares cb5, t9 and s3 and so gives 6, 10,
    // 0 and 4; its cb0 size stays 0, as it has no cb0.
    const Program programs[] = {
        {kHighSlotsPixelProgram, {6, 10, 0, 4}},
        {kDxbcBlitPixelProgram, {0, 1, 0, 1}},
        {kDxbcFullScreenVertexIdProgram, {0, 0, 0, 0}},
        {kDxbcRawTripleComputeProgram, {1, 1, 1, 0, 1}},
        {kDxbcVertexColorMvpVertexProgram, {1, 0, 0, 0, 4}},
    };
    for (const Program& program : programs)
    {
        std::vector<uint8_t> container;
        std::string error;
        ASSERT_TRUE(AssembleDxbc("test", program.source, &container, &error)) << error;
        const std::vector<uint8_t> chunk = ProgramChunk(container);
        ProgramSlots slots;
        ASSERT_TRUE(d3d11_layer::ReadDeclaredSlots(chunk.data(), chunk.size(), &slots)) << program.source;
        EXPECT_EQ(slots.constants, program.expected.constants) << program.source;
        EXPECT_EQ(slots.views, program.expected.views) << program.source;
        EXPECT_EQ(slots.uavs, program.expected.uavs) << program.source;
        EXPECT_EQ(slots.samplers, program.expected.samplers) << program.source;
        EXPECT_EQ(slots.firstConstants, program.expected.firstConstants) << program.source;
    }

    // Hand-made token streams: an opcode (bits 0-10) with its length (bits
    // 24-30), an operand of one or two indices (bits 20-21), its register.
    auto op = [](uint32_t opcode, uint32_t length) { return opcode | length << 24; };
    auto operand = [](uint32_t dimensions) { return dimensions << 20; };
    const uint32_t ps50 = 0x50u, ps51 = 0x51u;
    const uint32_t constants3 = op(89, 4), sampler = op(90, 3), resource = op(88, 4), uavRaw = op(157, 3);
    // A token stream with its outcome. The second token is the stream's length, and the zeros
    // written there are replaced in the loop. Streams that cannot be read must leave the caller's
    // record alone.
    struct Stream
    {
        const char* name;
        std::vector<uint32_t> tokens;
        bool readable;
        ProgramSlots expected;
    };
    // The first stream mixes what a reader must step over: custom data, whose length stands in the
    // token after its opcode, and an opcode extended by one more token. Its registers are cb3, s1,
    // t7 and u2, so the expected counts are 4, 8, 3 and 2. The size of a cb0 declared without one
    // reads as UINT_MAX, the largest possible.
    const std::vector<Stream> streams = {
        {"declarations, custom data and an extended opcode",
         {ps50,       0,          constants3, operand(2), 3,          2,          sampler,
          operand(1), 1,          op(53, 0),  4,          0xAAAAAAAA, 0xBBBBBBBB, resource | 0x80000000u,
          0,          operand(1), 7,          uavRaw,     operand(1), 2,          op(62, 1)},
         true,
         {4, 8, 3, 2}},
        {"cb0 with its size", {ps50, 0, constants3, operand(2), 0, 6}, true, {1, 0, 0, 0, 6}},
        {"cb0 without its size", {ps50, 0, op(89, 3), operand(1), 0}, true, {1, 0, 0, 0, UINT_MAX}},
        {"an extended operand putting the register past its instruction",
         {ps50, 0, sampler, operand(1) | 0x80000000u, 0, 5},
         false,
         {}},
        {"an instruction of no length", {ps50, 0, op(62, 0)}, false, {}},
        {"an instruction past the end", {ps50, 0, op(62, 1), constants3, operand(2), 1}, false, {}},
        {"custom data past the end", {ps50, 0, op(53, 0), 40, 0}, false, {}},
        {"a register past 127", {ps50, 0, sampler, operand(1), 200}, false, {}},
        {"an indexed register", {ps50, 0, sampler, operand(1) | 1u << 22, 0}, false, {}},
        {"register spaces", {ps51, 0, sampler, operand(1), 1}, false, {}},
        {"a version token alone", {ps50}, false, {}},
    };
    // Iterates over copies, because the length token is patched in each stream.
    for (Stream stream : streams)
    {
        if (stream.tokens.size() > 1)
            stream.tokens[1] = uint32_t(stream.tokens.size());
        // 99 is in none of the expected records, so counts that were written on a failed read, or
        // not written on a successful one, are both seen.
        ProgramSlots slots{99, 99, 99, 99};
        const bool read = d3d11_layer::ReadDeclaredSlots(reinterpret_cast<const uint8_t*>(stream.tokens.data()),
                                                         stream.tokens.size() * 4, &slots);
        EXPECT_EQ(read, stream.readable) << stream.name;
        const ProgramSlots want = stream.readable ? stream.expected : ProgramSlots{99, 99, 99, 99};
        EXPECT_EQ(slots.constants, want.constants) << stream.name;
        EXPECT_EQ(slots.views, want.views) << stream.name;
        EXPECT_EQ(slots.uavs, want.uavs) << stream.name;
        EXPECT_EQ(slots.samplers, want.samplers) << stream.name;
        EXPECT_EQ(slots.firstConstants, want.firstConstants) << stream.name;
    }
    // A length token past the bytes given: the walk stops at the bytes.
    const uint32_t longer[] = {ps50, 1000, sampler, operand(1), 2};
    ProgramSlots slots;
    EXPECT_TRUE(d3d11_layer::ReadDeclaredSlots(reinterpret_cast<const uint8_t*>(longer), sizeof(longer), &slots));
    EXPECT_EQ(slots.samplers, 3u);
    // Seven bytes do not even hold the version and length tokens.
    EXPECT_FALSE(d3d11_layer::ReadDeclaredSlots(reinterpret_cast<const uint8_t*>(longer), 7, &slots));
}

// Programs of different slots drawn in turn in one list: each draw reads
// its own programs' constants, views and samplers.
TEST_F(D3D11DrawTest, DrawsOfOneListReadTheSlotsEachProgramDeclares)
{
    // The full-screen program, and the same taking its depth and w from cb2.
    ID3D11VertexShader* plain = Vs(Assemble(kDxbcFullScreenVertexIdProgram));
    // Builds the second vertex program by editing the first one's text: the line that sets depth
    // and w now reads them from a constant buffer. With the right constants it draws the same
    // triangle, so a wrong vertex binding shows as a missing or misplaced column.
    std::string source = kDxbcFullScreenVertexIdProgram;
    const std::string fixed = "mov o0.zw, l(0.0, 0.0, 0.5, 1.0)";
    // Stops the test if the program text has changed, since the replacement needs the position
    // found here.
    ASSERT_NE(source.find(fixed), std::string::npos);
    // Writing to z and w takes the third and fourth letters of the swizzle, so the program
    // receives the constant's z and w, 0.5 and 1.0.
    source.replace(source.find(fixed), fixed.size(), "mov o0.zw, cb2[0].xxzw");
    source.replace(source.find("dcl_temps"), 0, "dcl_constantbuffer cb2[1]\n");
    ID3D11VertexShader* fromConstants = Vs(Assemble(source.c_str()));
    const float depth[4] = {0.0f, 0.0f, 0.5f, 1.0f};
    ID3D11Buffer* vertexConstants = Buffer(D3D11_BIND_CONSTANT_BUFFER, depth, 16);
    m_Context->VSSetConstantBuffers(2, 1, &vertexConstants);
    ID3D11PixelShader* first = Ps(kConstantColorPixelProgram);
    ID3D11PixelShader* high = Ps(kHighSlotsPixelProgram);
    ID3D11PixelShader* two = Ps(kTwoConstantsPixelProgram);
    m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    SetNoCulling();
    const float a[4] = {0.2f, 0.0f, 0.4f, 0.2f}, b[4] = {0.0f, 0.4f, 0.2f, 0.4f};
    const uint8_t texel[4] = {51, 102, 0, 153};
    // The texel's bytes as floats, for instance 51 / 255 = 0.2.
    const float t[4] = {0.2f, 0.4f, 0.0f, 0.6f};
    const D3D11_SUBRESOURCE_DATA data{texel, 4, 0};
    ID3D11Texture2D* texture =
        Keep(Texture(1, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE, 0, &data));
    ID3D11ShaderResourceView* srv = nullptr;
    ASSERT_EQ(m_Device->CreateShaderResourceView(texture, nullptr, &srv), S_OK);
    Keep(srv);
    D3D11_SAMPLER_DESC point{};
    point.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    point.AddressU = point.AddressV = point.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    point.MaxLOD = D3D11_FLOAT32_MAX;
    ID3D11SamplerState* sampler = nullptr;
    ASSERT_EQ(m_Device->CreateSamplerState(&point, &sampler), S_OK);
    Keep(sampler);
    ID3D11Buffer* constantsA = Buffer(D3D11_BIND_CONSTANT_BUFFER, a, 16);
    ID3D11Buffer* constantsB = Buffer(D3D11_BIND_CONSTANT_BUFFER, b, 16);
    ID3D11Buffer* both[2] = {constantsA, constantsB};
    // All resources are bound once, before the loop, in every slot that any of the programs reads.
    // From then on only the programs and the viewport change, so differences between the columns
    // come from how each program's slots are looked up.
    m_Context->PSSetConstantBuffers(0, 2, both);
    m_Context->PSSetConstantBuffers(5, 1, &constantsB);
    m_Context->PSSetShaderResources(9, 1, &srv);
    m_Context->PSSetSamplers(3, 1, &sampler);
    m_Context->OMSetRenderTargets(1, &m_Rtv, nullptr);
    float tb[4], ab[4];
    for (int c = 0; c < 4; ++c)
    {
        // The two sums the programs produce: the high-slot one adds the texel to cb5, the other
        // adds cb0 and cb1. Both cb1 and cb5 hold b.
        tb[c] = t[c] + b[c];
        ab[c] = a[c] + b[c];
    }
    // A pair of programs and the colour of the column they draw. Both vertex programs give the
    // same shape, so the expected colour depends on the pixel program alone.
    struct Step
    {
        ID3D11VertexShader* vertex;
        ID3D11PixelShader* pixel;
        const float* expected;
    };
    // One column each: back and forth between the programs (the pixel
    // stage's tables at other root parameters after the vertex stage's).
    const Step steps[kSide] = {{plain, first, a}, {plain, high, tb},         {plain, first, a},
                               {plain, two, ab},  {fromConstants, high, tb}, {plain, high, tb},
                               {plain, two, ab},  {fromConstants, two, ab}};
    for (UINT x = 0; x < kSide; ++x)
    {
        m_Context->VSSetShader(steps[x].vertex, nullptr, 0);
        m_Context->PSSetShader(steps[x].pixel, nullptr, 0);
        const D3D11_VIEWPORT column{float(x), 0, 1, float(kSide), 0, 1};
        m_Context->RSSetViewports(1, &column);
        m_Context->Draw(3, 0);
    }
    const std::vector<uint8_t> pixels = Pixels();
    for (UINT y = 0; y < kSide; ++y)
        for (UINT x = 0; x < kSide; ++x)
        {
            const std::vector<uint8_t> want = Bytes(steps[x].expected);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), pixels.begin() + (y * kSide + x) * 4))
                << "pixel " << x << ", " << y;
        }
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

// A bound texture written between two draws of one list: the second draw
// moves it back into the state programs read it in and sees its new texel.
TEST_F(D3D11DrawTest, ABoundTextureWrittenBetweenDrawsIsReadInItsNewBytes)
{
    BindFullScreen(kHighSlotsPixelProgram);
    const uint8_t before[4] = {51, 102, 0, 153}, after[4] = {204, 0, 255, 51};
    const D3D11_SUBRESOURCE_DATA data{before, 4, 0};
    ID3D11Texture2D* texture =
        Keep(Texture(1, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, &data));
    ID3D11ShaderResourceView* srv = nullptr;
    ASSERT_EQ(m_Device->CreateShaderResourceView(texture, nullptr, &srv), S_OK);
    Keep(srv);
    const float zero[4] = {0, 0, 0, 0};
    ID3D11Buffer* constants = Buffer(D3D11_BIND_CONSTANT_BUFFER, zero, 16);
    m_Context->PSSetConstantBuffers(5, 1, &constants);
    m_Context->PSSetShaderResources(9, 1, &srv);
    m_Context->OMSetRenderTargets(1, &m_Rtv, nullptr);
    // Looks into the layer's own record of the texture, where states[0] is the Direct3D 12 state
    // it believes subresource 0 to be in. This lets the test see the transition and not only its
    // effect on the picture.
    const d3d11_layer::ResourceBase* record = d3d11_layer::GetResource(texture);
    ASSERT_NE(record, nullptr);
    const D3D12_RESOURCE_STATES read =
        D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE;
    for (int half = 0; half < 2; ++half)
    {
        if (half == 1)
        {
            // The write has to move the texture out of its readable state. The view stays bound
            // and is not set again, so the next draw must find out by itself that the texture has
            // to be moved back.
            m_Context->UpdateSubresource(texture, 0, nullptr, after, 4, 0);
            EXPECT_NE(record->states[0], read);
        }
        const D3D11_VIEWPORT viewport{half * kSide / 2.0f, 0, kSide / 2.0f, float(kSide), 0, 1};
        m_Context->RSSetViewports(1, &viewport);
        m_Context->Draw(3, 0);
        EXPECT_EQ(record->states[0], read) << "half " << half;
    }
    const std::vector<uint8_t> pixels = Pixels();
    for (UINT y = 0; y < kSide; ++y)
        for (UINT x = 0; x < kSide; ++x)
        {
            // The left half was drawn before the write and must keep the old texel even though
            // both draws were recorded before the read-back.
            const uint8_t* want = x < kSide / 2 ? before : after;
            EXPECT_TRUE(std::equal(want, want + 4, pixels.begin() + (y * kSide + x) * 4)) << "pixel " << x << ", " << y;
        }
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

// Thousands of draws of one list: the layer hands the list to the device
// on the way (each draw still seeing its own constants), but not while an
// occlusion query counts, whose count covers all its draws.
TEST_F(D3D11DrawTest, ManyDrawsAreSubmittedOnTheWayExceptWhileAnOcclusionQueryCounts)
{
    constexpr UINT kWidth = 64, kHeight = 48;
    ID3D11RenderTargetView* rtv = nullptr;
    ID3D11Texture2D* target = KeptTarget(kWidth, kHeight, &rtv);
    ASSERT_NE(rtv, nullptr);
    BindFullScreen(kConstantColorPixelProgram);
    ID3D11Buffer* constants = Buffer(D3D11_BIND_CONSTANT_BUFFER, nullptr, 16, D3D11_USAGE_DYNAMIC);
    m_Context->PSSetConstantBuffers(0, 1, &constants);
    m_Context->OMSetRenderTargets(1, &rtv, nullptr);
    const float clear[4] = {0, 0, 0, 0};
    D3D11_QUERY_DESC occlusion{D3D11_QUERY_OCCLUSION, 0};
    ID3D11Query* query = nullptr;
    ASSERT_EQ(m_Device->CreateQuery(&occlusion, &query), S_OK);
    Keep(query);
    auto colour = [](UINT i, float out[4])
    {
        // The first two channels carry the low and high part of the number; i >> 8 reaches 11 for
        // 3072 pixels, so times 20 it stays within a byte and each pixel's colour is unique.
        const UINT bytes[4] = {i & 255u, (i >> 8) * 20u, (i * 7u) & 255u, 255u};
        for (int c = 0; c < 4; ++c)
            out[c] = bytes[c] / 255.0f;
    };
    for (bool counted : {false, true})
    {
        SCOPED_TRACE(counted ? "in an occlusion query" : "plain");
        m_Context->ClearRenderTargetView(rtv, clear);
        if (counted)
            m_Context->Begin(query);
        // Taken after the clear and after Begin, so that only what the draws themselves cause is
        // counted.
        const int submittedBefore = GetD3D11SubmissionsForTests();
        std::vector<uint8_t> expected;
        for (UINT i = 0; i < kWidth * kHeight; ++i)
        {
            float rgba[4];
            colour(i, rgba);
            D3D11_MAPPED_SUBRESOURCE mapped;
            ASSERT_EQ(m_Context->Map(constants, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
            std::memcpy(mapped.pData, rgba, 16);
            m_Context->Unmap(constants, 0);
            const D3D11_VIEWPORT pixel{float(i % kWidth), float(i / kWidth), 1, 1, 0, 1};
            m_Context->RSSetViewports(1, &pixel);
            m_Context->Draw(3, 0);
            const std::vector<uint8_t> bytes = Bytes(rgba);
            expected.insert(expected.end(), bytes.begin(), bytes.end());
        }
        const int submitted = GetD3D11SubmissionsForTests() - submittedBefore;
        if (counted)
        {
            // The query's count has to cover the draws from Begin to End, and the layer keeps them
            // in one list for that; even 3072 draws may not split it.
            EXPECT_EQ(submitted, 0);
            m_Context->End(query);
        }
        else
        {
            EXPECT_GE(submitted, 2);
        }
        EXPECT_EQ(ReadBack(target, 0, kWidth * 4, kHeight), expected);
        if (counted)
        {
            // The read-back above already waited for the draws, so the result is available at
            // once. Each draw covers one pixel of a single-sampled target, which makes 64 * 48 =
            // 3072 samples.
            UINT64 samples = 0;
            EXPECT_EQ(m_Context->GetData(query, &samples, sizeof(samples), 0), S_OK);
            EXPECT_EQ(samples, UINT64(kWidth) * kHeight);
        }
    }
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

// cb0[0] + cb0[last]: a first constant buffer of `vectors` vectors.
std::string SumOfFirstAndLastPixelProgram(int vectors)
{
    // With 2 vectors the program declares cb0[2] and adds cb0[0] and cb0[1]. The last vector is
    // read on purpose, since it shows whether the whole declared size arrived.
    return "ps_5_0\ninput SV_Position 0 v0 xyzw\noutput SV_Target 0 o0 xyzw\ndcl_constantbuffer cb0[" +
           std::to_string(vectors) + "]\ndcl_output o0.xyzw\nadd o0.xyzw, cb0[0].xyzw, cb0[" +
           std::to_string(vectors - 1) + "].xyzw\nret\n";
}

// The first constant buffers of the vertex and pixel stages, small and in
// CPU memory (dynamic) or not (default, too large, past the shared budget,
// shorter than declared, none): each draw of one list reads its own.
TEST_F(D3D11DrawTest, DrawsReadFirstConstantBuffersOfEverySizeAndKind)
{
    // The full-screen program, and the same taking its depth and w from cb0[3].
    ID3D11VertexShader* plain = Vs(Assemble(kDxbcFullScreenVertexIdProgram));
    std::string source = kDxbcFullScreenVertexIdProgram;
    const std::string fixed = "mov o0.zw, l(0.0, 0.0, 0.5, 1.0)";
    ASSERT_NE(source.find(fixed), std::string::npos);
    // Reads the fourth vector of the buffer, so its z and w are floats 14 and 15 of the 16 in
    // `depth`, namely 0.5 and 1.
    source.replace(source.find(fixed), fixed.size(), "mov o0.zw, cb0[3].xxzw");
    source.replace(source.find("dcl_temps"), 0, "dcl_constantbuffer cb0[4]\n");
    ID3D11VertexShader* withConstants = Vs(Assemble(source.c_str()));
    const float depth[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 1.0f};
    ID3D11Buffer* vertexConstants = Buffer(D3D11_BIND_CONSTANT_BUFFER, nullptr, 64, D3D11_USAGE_DYNAMIC);
    ID3D11PixelShader* two = Ps(SumOfFirstAndLastPixelProgram(2).c_str());
    ID3D11PixelShader* five = Ps(SumOfFirstAndLastPixelProgram(5).c_str());
    ID3D11PixelShader* nine = Ps(SumOfFirstAndLastPixelProgram(9).c_str());
    m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    SetNoCulling();
    // Vectors of fifths: exact in 8 bits.
    float vectors[9][4];
    // Values are 0, 0.2 or 0.4, so no sum of two leaves the range of the target. Vector 0 is (0,
    // 0.4, 0.2, 0) and vector 1 is (0.2, 0, 0.4, 0.2), which add up to (0.2, 0.4, 0.6, 0.2).
    for (int v = 0; v < 9; ++v)
        for (int c = 0; c < 4; ++c)
            vectors[v][c] = float((v + c * 2) % 3) * 0.2f;
    // Creates a dynamic constant buffer and fills it with one discard map. It uses EXPECT and not
    // ASSERT, since an assertion cannot return from a function that has a result.
    auto dynamic = [&](const void* bytes, UINT size)
    {
        ID3D11Buffer* buffer = Buffer(D3D11_BIND_CONSTANT_BUFFER, nullptr, size, D3D11_USAGE_DYNAMIC);
        D3D11_MAPPED_SUBRESOURCE mapped;
        EXPECT_EQ(m_Context->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
        std::memcpy(mapped.pData, bytes, size);
        m_Context->Unmap(buffer, 0);
        return buffer;
    };
    {
        D3D11_MAPPED_SUBRESOURCE mapped;
        ASSERT_EQ(m_Context->Map(vertexConstants, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
        std::memcpy(mapped.pData, depth, sizeof(depth));
        m_Context->Unmap(vertexConstants, 0);
    }
    float firstTwo[2][4], firstFive[5][4], lastOfNine[9][4];
    std::memcpy(firstTwo, vectors, sizeof(firstTwo));
    std::memcpy(firstFive, vectors, sizeof(firstFive));
    std::memcpy(lastOfNine, vectors, sizeof(lastOfNine));
    ID3D11Buffer* dynamicTwo = dynamic(firstTwo, sizeof(firstTwo));
    ID3D11Buffer* dynamicFive = dynamic(firstFive, sizeof(firstFive));
    ID3D11Buffer* dynamicNine = dynamic(lastOfNine, sizeof(lastOfNine));
    // Holds 16 bytes while the program that reads it declares two vectors. The second one must
    // then read as zeros, not as whatever follows in memory.
    ID3D11Buffer* shortOne = dynamic(firstTwo, 16);
    ID3D11Buffer* defaultTwo = Buffer(D3D11_BIND_CONSTANT_BUFFER, firstTwo, sizeof(firstTwo));
    auto sum = [&](int a, int b, float out[4])
    {
        for (int c = 0; c < 4; ++c)
            out[c] = (a >= 0 ? vectors[a][c] : 0.0f) + (b >= 0 ? vectors[b][c] : 0.0f);
    };
    // A combination of programs and first constant buffer. `first` and `last` index the table of
    // vectors, and -1 stands for a read that must give zero, either past a short buffer or with no
    // buffer bound.
    struct Step
    {
        ID3D11VertexShader* vertex;
        ID3D11PixelShader* pixel;
        ID3D11Buffer* constants;
        int first, last; // the vectors summed (-1: zero)
    };
    const Step steps[kSide] = {
        {plain, two, dynamicTwo, 0, 1},
        {withConstants, two, dynamicTwo, 0, 1},
        {withConstants, five, dynamicFive, 0, 4},
        {plain, five, dynamicFive, 0, 4},
        {plain, two, shortOne, 0, -1},
        {withConstants, two, defaultTwo, 0, 1},
        {withConstants, nine, dynamicNine, 0, 8},
        {plain, two, nullptr, -1, -1},
    };
    // The vertex stage's buffer stays bound throughout, although only some of the vertex programs
    // read it.
    m_Context->VSSetConstantBuffers(0, 1, &vertexConstants);
    m_Context->OMSetRenderTargets(1, &m_Rtv, nullptr);
    for (UINT x = 0; x < kSide; ++x)
    {
        const Step& step = steps[x];
        m_Context->VSSetShader(step.vertex, nullptr, 0);
        m_Context->PSSetShader(step.pixel, nullptr, 0);
        ID3D11Buffer* constants = step.constants;
        m_Context->PSSetConstantBuffers(0, 1, &constants);
        const D3D11_VIEWPORT column{float(x), 0, 1, float(kSide), 0, 1};
        m_Context->RSSetViewports(1, &column);
        m_Context->Draw(3, 0);
    }
    const std::vector<uint8_t> pixels = Pixels();
    for (UINT y = 0; y < kSide; ++y)
        for (UINT x = 0; x < kSide; ++x)
        {
            float expected[4];
            sum(steps[x].first, steps[x].last, expected);
            const std::vector<uint8_t> want = Bytes(expected);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), pixels.begin() + (y * kSide + x) * 4))
                << "pixel " << x << ", " << y;
        }
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

TEST_F(D3D11DrawTest, SamplesATextureThroughTheBoundSampler)
{
    const std::vector<uint8_t> vs = Assemble(kDxbcBlitVertexProgram);
    // Position takes 12 bytes and the texture coordinate 8, which gives the stride of 20 used when
    // the buffer is bound.
    const D3D11_INPUT_ELEMENT_DESC elements[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0}};
    ID3D11InputLayout* layout = nullptr;
    ASSERT_EQ(m_Device->CreateInputLayout(elements, 2, vs.data(), vs.size(), &layout), S_OK);
    Keep(layout);
    m_Context->IASetInputLayout(layout);
    m_Context->VSSetShader(Vs(vs), nullptr, 0);
    m_Context->PSSetShader(Ps(kDxbcBlitPixelProgram), nullptr, 0);
    // A 2 x 2 texture of four colours, sampled at the nearest texel.
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 128};
    const D3D11_SUBRESOURCE_DATA data{texels, 8, 0};
    ID3D11Texture2D* texture =
        Keep(Texture(2, 2, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE, 0, &data));
    ID3D11ShaderResourceView* srv = nullptr;
    ASSERT_EQ(m_Device->CreateShaderResourceView(texture, nullptr, &srv), S_OK);
    Keep(srv);
    D3D11_SAMPLER_DESC point{};
    point.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    point.AddressU = point.AddressV = point.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    point.MaxLOD = D3D11_FLOAT32_MAX;
    ID3D11SamplerState* sampler = nullptr;
    ASSERT_EQ(m_Device->CreateSamplerState(&point, &sampler), S_OK);
    Keep(sampler);
    m_Context->PSSetShaderResources(0, 1, &srv);
    m_Context->PSSetSamplers(0, 1, &sampler);
    // A strip over the whole target, texture coordinates (0, 0) at its top left.
    const float quad[] = {-1, 1, 0, 0, 0, 1, 1, 0, 1, 0, -1, -1, 0, 0, 1, 1, -1, 0, 1, 1};
    ID3D11Buffer* vertices = Buffer(D3D11_BIND_VERTEX_BUFFER, quad, sizeof(quad));
    const UINT stride = 20, offset = 0;
    m_Context->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
    // The strip runs top left, top right, bottom left, bottom right. Its first triangle is
    // clockwise, which is front-facing, so the default culling keeps it and no rasteriser state is
    // needed.
    m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    m_Context->OMSetRenderTargets(1, &m_Rtv, nullptr);
    m_Context->Draw(4, 0);
    std::vector<uint8_t> expected;
    for (UINT y = 0; y < kSide; ++y)
        for (UINT x = 0; x < kSide; ++x)
        {
            // Integer division maps columns and rows 0 to 3 to texel 0 and 4 to 7 to texel 1.
            // Pixel (5, 2) gives texel (1, 0), which starts at byte 4. Pixel centres never fall on
            // the border between texels, so nearest sampling is exact.
            const uint8_t* texel = texels + ((y * 2 / kSide) * 2 + x * 2 / kSide) * 4;
            expected.insert(expected.end(), texel, texel + 4);
        }
    EXPECT_EQ(Pixels(), expected);
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

TEST_F(D3D11DrawTest, TestsDepthAndBlendsWithTheBoundStates)
{
    BindVertexColor();
    m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    auto vertex = [](float x, float y, float z, const float* c) {
        return Vertex{{x, y, z, 1.0f}, {c[0], c[1], c[2], c[3]}};
    };
    // Depth: the far triangle over everything fails against 0.5, the near
    // one below x + y = 0.1 passes.
    ID3D11Texture2D* depth = Keep(
        Texture(kSide, kSide, 1, DXGI_FORMAT_D32_FLOAT, D3D11_USAGE_DEFAULT, D3D11_BIND_DEPTH_STENCIL, 0, nullptr));
    ID3D11DepthStencilView* dsv = nullptr;
    ASSERT_EQ(m_Device->CreateDepthStencilView(depth, nullptr, &dsv), S_OK);
    Keep(dsv);
    const float clear[4] = {0.0f, 0.0f, 1.0f, 1.0f}, red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    m_Context->ClearRenderTargetView(m_Rtv, clear);
    m_Context->ClearDepthStencilView(dsv, D3D11_CLEAR_DEPTH, 0.5f, 0);
    m_Context->OMSetRenderTargets(1, &m_Rtv, dsv);
    // Six vertices for two draws: a red triangle over everything at depth 0.7 and a smaller green
    // one at 0.3, in front of the cleared 0.5.
    BindVertices({vertex(-1, -1, 0.7f, red), vertex(-1, 3, 0.7f, red), vertex(3, -1, 0.7f, red),
                  vertex(-1, -1, 0.3f, green), vertex(-1, 1.1f, 0.3f, green), vertex(1.1f, -1, 0.3f, green)});
    // An occlusion query round each draw counts the samples that passed.
    D3D11_QUERY_DESC occlusion{D3D11_QUERY_OCCLUSION, 0};
    ID3D11Query* queries[2] = {};
    for (ID3D11Query*& query : queries)
    {
        ASSERT_EQ(m_Device->CreateQuery(&occlusion, &query), S_OK);
        Keep(query);
    }
    for (int i = 0; i < 2; ++i)
    {
        m_Context->Begin(queries[i]);
        // The start vertex 3 * i picks the triangle. No depth state is bound, so the default
        // comparison decides: 0.7 is not less than 0.5 and fails, 0.3 passes.
        m_Context->Draw(3, 3 * i); // the default state: depth test "less", writes on
        m_Context->End(queries[i]);
    }
    auto below = [](UINT x, UINT y) { return ClipX(x) + ClipY(y) < 0.1f; };
    EXPECT_EQ(Pixels(), Expect(below, green, clear));
    // Counts the covered pixels with the same rule as the picture, which gives 36. The failing
    // triangle must count 0, though it covers the whole target.
    UINT64 covered = 0;
    for (UINT y = 0; y < kSide; ++y)
        for (UINT x = 0; x < kSide; ++x)
            covered += below(x, y) ? 1 : 0;
    for (int i = 0; i < 2; ++i)
    {
        // Starts at 99, which neither query is expected to answer.
        UINT64 samples = 99;
        EXPECT_EQ(m_Context->GetData(queries[i], &samples, sizeof(samples), 0), S_OK);
        EXPECT_EQ(samples, i == 0 ? 0u : covered) << i;
    }

    // Blend: a quarter of red over blue, the alpha written as it comes.
    m_Context->OMSetRenderTargets(1, &m_Rtv, nullptr);
    m_Context->ClearRenderTargetView(m_Rtv, clear);
    D3D11_BLEND_DESC blend{};
    blend.RenderTarget[0] = {TRUE,
                             D3D11_BLEND_SRC_ALPHA,
                             D3D11_BLEND_INV_SRC_ALPHA,
                             D3D11_BLEND_OP_ADD,
                             D3D11_BLEND_ONE,
                             D3D11_BLEND_ZERO,
                             D3D11_BLEND_OP_ADD,
                             D3D11_COLOR_WRITE_ENABLE_ALL};
    ID3D11BlendState* state = nullptr;
    ASSERT_EQ(m_Device->CreateBlendState(&blend, &state), S_OK);
    Keep(state);
    // Replaces the default state for the last draw. The factors use the source's alpha, so the
    // constant blend factor may be left null.
    m_Context->OMSetBlendState(state, nullptr, 0xFFFFFFFFu);
    const float quarter[4] = {1.0f, 0.0f, 0.0f, 0.25f};
    BindVertices({vertex(-1, -1, 0.5f, quarter), vertex(-1, 3, 0.5f, quarter), vertex(3, -1, 0.5f, quarter)});
    m_Context->Draw(3, 0);
    // With alpha 0.25, red is 1 * 0.25 + 0 * 0.75 and blue 0 * 0.25 + 1 * 0.75. Alpha has the
    // factors one and zero and so stays 0.25.
    const float mixed[4] = {0.25f, 0.0f, 0.75f, 0.25f};
    const std::vector<uint8_t> expected = Expect([](UINT, UINT) { return true; }, mixed, mixed);
    const std::vector<uint8_t> pixels = Pixels();
    ASSERT_EQ(pixels.size(), expected.size());
    // One step of tolerance, as 0.25 and 0.75 are not whole bytes (63.75 and 191.25) and blending
    // rounds its own result.
    for (size_t i = 0; i < pixels.size(); ++i)
        EXPECT_LE(std::abs(int(pixels[i]) - int(expected[i])), 1) << i;
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

TEST_F(D3D11DrawTest, DispatchesComputeProgramsDirectlyAndIndirectly)
{
    const std::vector<uint8_t> code = Assemble(kDxbcScaleOffsetComputeProgram);
    ID3D11ComputeShader* program = nullptr;
    ASSERT_EQ(m_Device->CreateComputeShader(code.data(), code.size(), nullptr, &program), S_OK);
    Keep(program);
    const float inputs[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const UINT structured = D3D11_RESOURCE_MISC_BUFFER_STRUCTURED;
    // Structured buffers with an element size of 4 bytes, so that 32 bytes are 8 elements, which
    // is also the count both views give.
    ID3D11Buffer* source = Buffer(D3D11_BIND_SHADER_RESOURCE, inputs, 32, D3D11_USAGE_DEFAULT, structured, 4);
    ID3D11Buffer* output = Buffer(D3D11_BIND_UNORDERED_ACCESS, nullptr, 32, D3D11_USAGE_DEFAULT, structured, 4);
    D3D11_SHADER_RESOURCE_VIEW_DESC srvDesc{};
    srvDesc.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
    srvDesc.Buffer.NumElements = 8;
    ID3D11ShaderResourceView* srv = nullptr;
    ASSERT_EQ(m_Device->CreateShaderResourceView(source, &srvDesc, &srv), S_OK) << TakeD3D11DebugLogForTests();
    Keep(srv);
    D3D11_UNORDERED_ACCESS_VIEW_DESC uavDesc{};
    uavDesc.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
    uavDesc.Buffer.NumElements = 8;
    ID3D11UnorderedAccessView* uav = nullptr;
    ASSERT_EQ(m_Device->CreateUnorderedAccessView(output, &uavDesc, &uav), S_OK) << TakeD3D11DebugLogForTests();
    Keep(uav);
    const float constants[2][4] = {{2.0f, 0.5f, 0, 0}, {-1.0f, 3.0f, 0, 0}};
    ID3D11Buffer* cb = Buffer(D3D11_BIND_CONSTANT_BUFFER, constants[0], 16);
    const UINT groups[3] = {2, 1, 1};
    // Indirect arguments need their own misc flag and no bind flag. The contents are the same
    // group counts the direct call passes, so both runs cover the same elements.
    ID3D11Buffer* args = Buffer(0, groups, 12, D3D11_USAGE_DEFAULT, D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS);
    D3D11_BUFFER_DESC stagingDesc{32, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0, 0};
    ID3D11Buffer* staging = nullptr;
    ASSERT_EQ(m_Device->CreateBuffer(&stagingDesc, nullptr, &staging), S_OK);
    Keep(staging);
    m_Context->CSSetShader(program, nullptr, 0);
    m_Context->CSSetShaderResources(0, 1, &srv);
    m_Context->CSSetUnorderedAccessViews(0, 1, &uav, nullptr);
    m_Context->CSSetConstantBuffers(0, 1, &cb);
    for (int run = 0; run < 2; ++run)
    {
        if (run == 0)
            m_Context->Dispatch(2, 1, 1);
        else
        {
            // New constants for the second run make its results differ from the first's, so output
            // left over from the direct dispatch would not pass.
            m_Context->UpdateSubresource(cb, 0, nullptr, constants[1], 0, 0);
            m_Context->DispatchIndirect(args, 0);
        }
        m_Context->CopyResource(staging, output);
        D3D11_MAPPED_SUBRESOURCE mapped;
        ASSERT_EQ(m_Context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
        const float* got = static_cast<const float*>(mapped.pData);
        // Element 3, for example, must be 3 * 2 + 4 + 0.5 = 10.5 in the first run and 3 * -1 + 4 +
        // 3 = 4 in the second.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(got[i], i * constants[run][0] + inputs[i] + constants[run][1]) << run << " " << i;
        m_Context->Unmap(staging, 0);
    }
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

TEST_F(D3D11DrawTest, DrawsInstancedAndIndirectlyThroughOnePipelineState)
{
    BindVertexColor();
    const float clear[4] = {0.0f, 0.0f, 0.0f, 1.0f}, color[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    auto vertex = [&](float x, float y) {
        return Vertex{{x, y, 0.5f, 1.0f}, {color[0], color[1], color[2], color[3]}};
    };
    BindVertices({vertex(-1.0f, -1.0f), vertex(-1.0f, 1.1f), vertex(1.1f, -1.0f)});
    const uint32_t indices[] = {0, 1, 2};
    // 32-bit indices here, while the other indexed tests use 16-bit ones.
    m_Context->IASetIndexBuffer(Buffer(D3D11_BIND_INDEX_BUFFER, indices, sizeof(indices)), DXGI_FORMAT_R32_UINT, 0);
    m_Context->OMSetRenderTargets(1, &m_Rtv, nullptr);
    m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    // Arguments: DrawInstanced's four at 0, DrawIndexedInstanced's five at 16.
    const uint32_t arguments[9] = {3, 2, 0, 0, 3, 1, 0, 0, 0};
    ID3D11Buffer* args =
        Buffer(0, arguments, sizeof(arguments), D3D11_USAGE_DEFAULT, D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS);
    auto below = [](UINT x, UINT y) { return ClipX(x) + ClipY(y) < 0.1f; };
    // The count of pipeline states before the loop. All five calls share programs, layout, states
    // and target, so the difference afterwards must be exactly one.
    const int made = GetD3D11PipelineStatesMadeForTests();
    for (int call = 0; call < 5; ++call)
    {
        // Clearing before each call keeps a call that draws nothing from passing on the picture of
        // the one before.
        m_Context->ClearRenderTargetView(m_Rtv, clear);
        switch (call)
        {
        case 0:
            // Two instances land on the same pixels, as nothing in the layout is per instance, so
            // the picture equals that of a plain draw.
            m_Context->DrawInstanced(3, 2, 0, 0);
            break;
        case 1:
            m_Context->DrawIndexedInstanced(3, 2, 0, 0, 0);
            break;
        case 2:
            m_Context->DrawInstancedIndirect(args, 0);
            break;
        case 3:
            m_Context->DrawIndexedInstancedIndirect(args, 16);
            break;
        default:
            m_Context->DrawIndexed(3, 0, 0);
            break;
        }
        EXPECT_EQ(Pixels(), Expect(below, color, clear)) << call;
    }
    // Every draw had the same programs, layout, states and target.
    EXPECT_EQ(GetD3D11PipelineStatesMadeForTests() - made, 1);
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

TEST_F(D3D11DrawTest, RefusesMalformedProgramsAndLayoutsAndSkipsDrawsWithNothingBound)
{
    const std::vector<uint8_t> vs = Assemble(kDxbcVertexColorVertexProgram);
    ASSERT_GT(vs.size(), 64u);
    auto put = [](std::vector<uint8_t>& bytes, size_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); };
    // The first chunk's offset stands at byte 32, after the header. It is needed below to reach
    // that chunk's size field.
    uint32_t firstChunk;
    std::memcpy(&firstChunk, &vs[32], 4);
    // Container bytes that must be refused, with a part of the message expected. They are made by
    // damaging a valid program in one place, except for the last, which is a valid program of the
    // wrong stage.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* log;
    };
    std::vector<Case> cases;
    cases.push_back({"truncated", std::vector<uint8_t>(vs.begin(), vs.begin() + 20), "not a DXBC container"});
    cases.push_back({"short of its size", std::vector<uint8_t>(vs.begin(), vs.end() - 4), "past the bytes given"});
    Case count{"chunk count", vs, "more chunks than"};
    // This count times the 4 bytes of an offset is exactly 2^32, so a check done in 32 bits would
    // see a table of 0 bytes and accept it.
    put(count.bytes, 28, 0x40000000u);
    cases.push_back(count);
    Case offset{"chunk offset", vs, "a chunk past the container's end"};
    // Four bytes before the end there is room for a chunk's tag but not for its size.
    put(offset.bytes, 32, uint32_t(vs.size() - 4));
    cases.push_back(offset);
    Case length{"chunk size", vs, "a chunk past the container's end"};
    // Added to the chunk's position, so large a size would wrap round in 32 bits and seem to end
    // inside the container.
    put(length.bytes, firstChunk + 4, 0xFFFFFFF0u);
    cases.push_back(length);
    cases.push_back({"pixel program", Assemble(kDxbcVertexColorPixelProgram), "of another stage"});
    for (const Case& c : cases)
    {
        ID3D11VertexShader* shader = reinterpret_cast<ID3D11VertexShader*>(1);
        EXPECT_EQ(m_Device->CreateVertexShader(c.bytes.data(), c.bytes.size(), nullptr, &shader), E_INVALIDARG)
            << c.what;
        EXPECT_EQ(shader, nullptr) << c.what;
        EXPECT_NE(TakeD3D11DebugLogForTests().find(c.log), std::string::npos) << c.what;
        ID3D11InputLayout* layout = nullptr;
        const D3D11_INPUT_ELEMENT_DESC one = {
            "POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
        // Layout creation parses the same container, so it has to refuse the same bytes.
        EXPECT_EQ(m_Device->CreateInputLayout(&one, 1, c.bytes.data(), c.bytes.size(), &layout), E_INVALIDARG);
        TakeD3D11DebugLogForTests();
    }
    ID3D11VertexShader* none = nullptr;
    EXPECT_EQ(m_Device->CreateVertexShader(nullptr, 100, nullptr, &none), E_INVALIDARG);

    // Layouts that do not feed the program, or are not layouts.
    const D3D11_INPUT_ELEMENT_DESC position = {
        "POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
    const D3D11_INPUT_ELEMENT_DESC color = {
        "color", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0};
    // Three variants of the valid colour element, each wrong in one way: a typeless format, an
    // instance step rate on per-vertex data, and no name.
    D3D11_INPUT_ELEMENT_DESC typeless = color, stepped = color, nameless = color;
    typeless.Format = DXGI_FORMAT_R32G32B32A32_TYPELESS;
    stepped.InstanceDataStepRate = 1;
    nameless.SemanticName = nullptr;
    // Elements that do not make a layout for the vertex program, which reads POSITION and COLOR,
    // and the message that says why.
    struct LayoutCase
    {
        std::vector<D3D11_INPUT_ELEMENT_DESC> elements;
        const char* log;
    } layouts[] = {
        {{position}, "reads COLOR0, which no element gives"},
        {{position, position, color}, "the same semantic twice"},
        {{position, typeless}, "unknown or typeless format"},
        {{position, nameless}, "without a name"},
        {{position, stepped}, "a per-vertex element with an instance step rate"},
    };
    for (const LayoutCase& c : layouts)
    {
        ID3D11InputLayout* layout = nullptr;
        EXPECT_EQ(
            m_Device->CreateInputLayout(c.elements.data(), UINT(c.elements.size()), vs.data(), vs.size(), &layout),
            E_INVALIDARG)
            << c.log;
        EXPECT_NE(TakeD3D11DebugLogForTests().find(c.log), std::string::npos) << c.log;
    }
    // Semantic names compare without case.
    const D3D11_INPUT_ELEMENT_DESC both[] = {position, color};
    // Also used by the draws further down, which need one valid layout.
    ID3D11InputLayout* layout = nullptr;
    EXPECT_EQ(m_Device->CreateInputLayout(both, 2, vs.data(), vs.size(), &layout), S_OK);
    Keep(layout);
    // The program's input signature kept on its own, as a back-end keeps
    // it for its layouts: enough for a layout, not for a program.
    {
        std::vector<uint8_t> signature;
        uint32_t chunks;
        std::memcpy(&chunks, &vs[28], 4);
        // Searches the program's chunks for the input signature and copies it whole, its 8 bytes
        // of tag and size included, because it goes into a new container as it is.
        for (uint32_t i = 0; i < chunks && signature.empty(); ++i)
        {
            uint32_t at, length;
            std::memcpy(&at, &vs[32 + 4 * i], 4);
            std::memcpy(&length, &vs[at + 4], 4);
            if (std::memcmp(&vs[at], "ISGN", 4) == 0)
                signature.assign(vs.begin() + at, vs.begin() + at + 8 + length);
        }
        ASSERT_FALSE(signature.empty());
        // 36 bytes are a header of 32 and a table with one offset, so the only chunk starts right
        // behind them.
        std::vector<uint8_t> alone(36, 0);
        std::memcpy(alone.data(), "DXBC", 4);
        // These four words go to bytes 20 to 35. The last three are the total size, the chunk
        // count and the chunk's offset. Bytes 4 to 19 stay zero, which layout creation accepts.
        const uint32_t header[] = {1, uint32_t(36 + signature.size()), 1, 36};
        std::memcpy(&alone[20], header, sizeof(header));
        alone.insert(alone.end(), signature.begin(), signature.end());
        ID3D11InputLayout* fromSignature = nullptr;
        EXPECT_EQ(m_Device->CreateInputLayout(both, 2, alone.data(), alone.size(), &fromSignature), S_OK);
        Keep(fromSignature);
        ID3D11VertexShader* shader = nullptr;
        EXPECT_EQ(m_Device->CreateVertexShader(alone.data(), alone.size(), nullptr, &shader), E_INVALIDARG);
        EXPECT_NE(TakeD3D11DebugLogForTests().find("no program chunk"), std::string::npos);
    }

    // Draws and dispatches missing what they need record nothing and say why.
    const float clear[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    m_Context->ClearRenderTargetView(m_Rtv, clear);
    m_Context->OMSetRenderTargets(1, &m_Rtv, nullptr);
    // From here each draw lacks one thing, and the next step supplies it: vertex program,
    // topology, layout, index buffer. The messages thus also show the order in which the layer
    // checks.
    m_Context->Draw(3, 0);
    EXPECT_NE(TakeD3D11DebugLogForTests().find("Draw: no vertex program bound"), std::string::npos);
    m_Context->VSSetShader(Vs(vs), nullptr, 0);
    m_Context->Draw(3, 0);
    EXPECT_NE(TakeD3D11DebugLogForTests().find("Draw: no primitive topology set"), std::string::npos);
    m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    m_Context->Draw(3, 0);
    EXPECT_NE(TakeD3D11DebugLogForTests().find("no input layout is bound"), std::string::npos);
    m_Context->IASetInputLayout(layout);
    m_Context->DrawIndexed(3, 0, 0);
    EXPECT_NE(TakeD3D11DebugLogForTests().find("DrawIndexed: no index buffer"), std::string::npos);
    m_Context->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST);
    m_Context->Draw(3, 0);
    EXPECT_NE(TakeD3D11DebugLogForTests().find("patches need a hull and a domain program"), std::string::npos);
    const uint32_t arguments[4] = {3, 1, 0, 0};
    ID3D11Buffer* plain = Buffer(D3D11_BIND_VERTEX_BUFFER, arguments, sizeof(arguments));
    // The buffer holds plausible arguments but was made without the indirect flag, and that is
    // what has to be refused.
    m_Context->DrawInstancedIndirect(plain, 0);
    m_Context->DispatchIndirect(plain, 8);
    EXPECT_NE(TakeD3D11DebugLogForTests().find("no buffer of indirect arguments"), std::string::npos);
    m_Context->Dispatch(1, 1, 1);
    EXPECT_NE(TakeD3D11DebugLogForTests().find("Dispatch: no compute program bound"), std::string::npos);
    m_Context->DrawAuto();
    EXPECT_NE(TakeD3D11DebugLogForTests().find("DrawAuto: stream output is not offered"), std::string::npos);
    // Vertices read from no buffer are zeros in Direct3D 11; here nothing
    // was drawn at all, and the target keeps its clear.
    EXPECT_EQ(Pixels(), Expect([](UINT, UINT) { return true; }, clear, clear));
    ID3D11GeometryShader* streamOut = reinterpret_cast<ID3D11GeometryShader*>(1);
    EXPECT_EQ(m_Device->CreateGeometryShaderWithStreamOutput(vs.data(), vs.size(), nullptr, 0, nullptr, 0, 0, nullptr,
                                                             &streamOut),
              E_INVALIDARG);
    EXPECT_EQ(streamOut, nullptr);
    // Declarations past four components or four slots, strides not of whole floats.
    struct StreamCase
    {
        D3D11_SO_DECLARATION_ENTRY entry;
        UINT stride;
    } streams[] = {{{0, "POSITION", 0, 2, 3, 0}, 12},
                   {{0, "POSITION", 0, 0, 3, 4}, 12},
                   {{4, "POSITION", 0, 0, 3, 0}, 12},
                   {{0, "POSITION", 0, 0, 3, 0}, 6}};
    for (const StreamCase& c : streams)
        EXPECT_EQ(m_Device->CreateGeometryShaderWithStreamOutput(vs.data(), vs.size(), &c.entry, 1, &c.stride, 1,
                                                                 D3D11_SO_NO_RASTERIZED_STREAM, nullptr, &streamOut),
                  E_INVALIDARG)
            << c.stride;
    TakeD3D11DebugLogForTests();
}

// Captured, not rasterised: POSITION (three floats) out as 2 x POSITION + 1.
const char* const kCaptureVertexProgram = R"(vs_5_0
input POSITION 0 v0 xyz
output POSITION 0 o0 xyz
dcl_input v0.xyz
dcl_output o0.xyz
mad o0.xyz, v0.xyzx, l(2.0, 2.0, 2.0, 2.0), l(1.0, 1.0, 1.0, 1.0)
ret
)";

TEST_F(D3D11DrawTest, StreamsAVertexProgramsOutputIntoABuffer)
{
    const std::vector<uint8_t> vs = Assemble(kCaptureVertexProgram);
    // Captures three components of POSITION 0, from component 0 on, into slot 0. That makes 12
    // bytes a vertex, the stride given beside it.
    const D3D11_SO_DECLARATION_ENTRY entry = {0, "POSITION", 0, 0, 3, 0};
    const UINT stride = 12;
    ID3D11GeometryShader* capture = nullptr;
    // The capturing object is bound as a geometry program but is made from the vertex program's
    // bytes, so there is no geometry code. It describes which of the vertex program's outputs are
    // written to the buffer.
    ASSERT_EQ(m_Device->CreateGeometryShaderWithStreamOutput(vs.data(), vs.size(), &entry, 1, &stride, 1,
                                                             D3D11_SO_NO_RASTERIZED_STREAM, nullptr, &capture),
              S_OK)
        << TakeD3D11DebugLogForTests();
    Keep(capture);
    const D3D11_INPUT_ELEMENT_DESC position = {
        "POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
    ID3D11InputLayout* layout = nullptr;
    ASSERT_EQ(m_Device->CreateInputLayout(&position, 1, vs.data(), vs.size(), &layout), S_OK);
    Keep(layout);
    const float points[12] = {0, 1, 2, 3, 4, 5, -1, -2, -3, 0.5f, 0.25f, 0.125f};
    ID3D11Buffer* vertices = Buffer(D3D11_BIND_VERTEX_BUFFER, points, sizeof(points));
    // Room for two draws of four points each, 96 bytes.
    ID3D11Buffer* target = Buffer(D3D11_BIND_STREAM_OUTPUT, nullptr, 2 * sizeof(points));
    const UINT offset = 0;
    m_Context->IASetInputLayout(layout);
    m_Context->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
    // As a point list each vertex is one primitive, so four vertices come out as four records in
    // their original order.
    m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_POINTLIST);
    m_Context->VSSetShader(Vs(vs), nullptr, 0);
    m_Context->GSSetShader(capture, nullptr, 0);
    // No pixel program is bound, since the capture was created with no stream to rasterise.
    m_Context->PSSetShader(nullptr, nullptr, 0);
    // Twice: the second draw appends (offset -1) after the first's four.
    const UINT offsets[2] = {0, UINT(-1)};
    for (UINT offsetValue : offsets)
    {
        m_Context->SOSetTargets(1, &target, &offsetValue);
        m_Context->Draw(4, 0);
    }
    // Unbound before the copy, which reads the buffer that was being written.
    m_Context->SOSetTargets(0, nullptr, nullptr);
    D3D11_BUFFER_DESC stagingDesc{2 * sizeof(points), D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0, 0};
    ID3D11Buffer* staging = nullptr;
    ASSERT_EQ(m_Device->CreateBuffer(&stagingDesc, nullptr, &staging), S_OK);
    Keep(staging);
    m_Context->CopyResource(staging, target);
    D3D11_MAPPED_SUBRESOURCE mapped;
    ASSERT_EQ(m_Context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    const float* got = static_cast<const float*>(mapped.pData);
    // The input repeats after 12 floats because the same points were drawn twice. Float 3, for
    // example, is 2 * 3 + 1 = 7, and so is float 15. The inputs are exact in binary, so equality
    // is fair.
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(got[i], 2 * points[i % 12] + 1) << i;
    m_Context->Unmap(staging, 0);
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

TEST_F(D3D11DrawTest, KeepsDrawingWhenTheShaderVisibleDescriptorRingsWrap)
{
    BindFullScreen(kConstantColorPixelProgram);
    m_Context->OMSetRenderTargets(1, &m_Rtv, nullptr);
    const float colors[2][4] = {{1.0f, 0.0f, 0.2f, 1.0f}, {0.0f, 0.6f, 1.0f, 0.4f}};
    // Even draws use the first buffer on the left half and odd ones the second on the right. Each
    // half thus gets the same colour every time, and a draw that reads descriptors overwritten by
    // a later one may bring in the wrong colour.
    ID3D11Buffer* constants[2] = {Buffer(D3D11_BIND_CONSTANT_BUFFER, colors[0], 16),
                                  Buffer(D3D11_BIND_CONSTANT_BUFFER, colors[1], 16)};
    // Each draw rewrites the pixel stage's tables (54 views, 16 samplers):
    // 1300 draws pass the end of the 65536-view ring once and of the
    // 2048-sampler ring ten times.
    for (int i = 0; i < 1300; ++i)
    {
        m_Context->PSSetConstantBuffers(0, 1, &constants[i % 2]);
        const D3D11_VIEWPORT viewport{(i % 2) * kSide / 2.0f, 0, kSide / 2.0f, float(kSide), 0, 1};
        m_Context->RSSetViewports(1, &viewport);
        m_Context->Draw(3, 0);
    }
    EXPECT_EQ(Pixels(), Expect([](UINT x, UINT) { return x < kSide / 2; }, colors[0], colors[1]));
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}
