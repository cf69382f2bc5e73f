/*
 * Exercises device creation, the export lookup and root signature serialization against the real
 * vkd3d and DXGI layers, so it needs a working Vulkan device. The withheld name is process-wide
 * state, which the export test sets and resets for each name.
 */
#include "Compat/D3D12/D3D12.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace
{
TEST(CompatD3D12Test, MakesADeviceOnTheFirstAdapterOrTheOneGiven)
{
    // The last argument 0 keeps a value already set in the environment. It comes before the first
    // device is made because the Vulkan loader reads the variable when an instance is created.
    setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 0);
    // A baseline rather than an assumed zero, so objects alive from elsewhere do not upset the
    // leak check after the releases.
    const int before = GetLiveDxgiVulkanObjectCountForTests();
    // A null out pointer only asks whether the device could be made.
    EXPECT_EQ(CreateD3D12DeviceVulkan(nullptr, D3D_FEATURE_LEVEL_11_0, IidOf<ID3D12Device>(), nullptr), S_FALSE);

    IDXGIFactory4* factory = nullptr;
    ASSERT_EQ(CreateDXGIFactory2Vulkan(0, IID_IDXGIFactory4, reinterpret_cast<void**>(&factory)), S_OK);
    IDXGIAdapter* adapter = nullptr;
    ASSERT_EQ(factory->EnumAdapters(0, &adapter), S_OK);
    ID3D12Device* device = nullptr;
    ASSERT_EQ(CreateD3D12DeviceVulkan(adapter, D3D_FEATURE_LEVEL_11_0, IidOf<ID3D12Device>(),
                                      reinterpret_cast<void**>(&device)),
              S_OK);
    ASSERT_NE(device, nullptr);
    // The device holds its adapter until its own last release.
    EXPECT_EQ(adapter->Release(), 1u);
    factory->Release();
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(GetLiveDxgiVulkanObjectCountForTests(), before);

    // An adapter of another DXGI is refused.
    struct Stranger : IUnknown
    {
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
        {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
        ULONG STDMETHODCALLTYPE Release() override { return 1; }
    } stranger;
    // Starts non-null, so the final check proves that the refused call cleared it.
    void* none = &stranger;
    EXPECT_EQ(CreateD3D12DeviceVulkan(&stranger, D3D_FEATURE_LEVEL_11_0, IidOf<ID3D12Device>(), &none), E_INVALIDARG);
    EXPECT_EQ(none, nullptr);
}

TEST(CompatD3D12Test, ExportsItsThreeEntryPointsUnlessWithheld)
{
    for (const char* name : {"D3D12CreateDevice", "D3D12GetDebugInterface", "D3D12SerializeRootSignature"})
    {
        SCOPED_TRACE(name);
        EXPECT_NE(GetD3D12VulkanExport(name), nullptr);
        WithholdD3D12VulkanExportForTests(name);
        EXPECT_EQ(GetD3D12VulkanExport(name), nullptr);
        // Lifts the withholding before the next name; otherwise it would outlast this test and
        // fail later lookups.
        WithholdD3D12VulkanExportForTests(nullptr);
    }
    // A genuine Direct3D 12 export that the lookup does not offer.
    EXPECT_EQ(GetD3D12VulkanExport("D3D12CreateRootSignatureDeserializer"), nullptr);
}

TEST(CompatD3D12Test, SerializesARootSignatureThroughVkd3d)
{
    PFN_D3D12_SERIALIZE_ROOT_SIGNATURE serialize =
        reinterpret_cast<PFN_D3D12_SERIALIZE_ROOT_SIGNATURE>(GetD3D12VulkanExport("D3D12SerializeRootSignature"));
    D3D12_ROOT_SIGNATURE_DESC desc;
    // Zeroed counts and pointers describe a signature without parameters or static samplers.
    std::memset(&desc, 0, sizeof(desc));
    desc.Flags = D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
    ID3DBlob* blob = nullptr;
    ID3DBlob* errors = nullptr;
    ASSERT_EQ(serialize(&desc, D3D_ROOT_SIGNATURE_VERSION_1_0, &blob, &errors), S_OK);
    ASSERT_NE(blob, nullptr);
    // A DXBC container.
    ASSERT_GE(blob->GetBufferSize(), 4u);
    // Compares the first four bytes, which the size check above has shown to exist.
    EXPECT_EQ(std::memcmp(blob->GetBufferPointer(), "DXBC", 4), 0);
    blob->Release();
    if (errors != nullptr)
        errors->Release();
}
} // namespace
