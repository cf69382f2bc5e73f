/*
 * Runs the factory, adapter and export lookup against a real Vulkan loader, so the first test
 * needs at least one physical device. It follows the reference counts from creation to the last
 * release, and compares the live object count with its value at the start. The second test
 * withholds the one export and restores it, since the withheld name is process-wide state that
 * later tests would see.
 */
#include "Compat/DXGI/DXGIVulkan.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
struct Released
{
    template <typename T> void operator()(T* object) const
    {
        if (object != nullptr)
            object->Release();
    }
};

TEST(DXGIVulkanTest, AdaptersAreTheVulkanDevicesAndEveryObjectIsReleased)
{
    // The last argument 0 keeps a value already set in the environment. It must come before the
    // factory, because the loader reads the variable when the instance is made.
    setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 0);
    const int before = GetLiveDxgiVulkanObjectCountForTests();
    IDXGIFactory4* factory = nullptr;
    ASSERT_EQ(CreateDXGIFactory2Vulkan(0, IID_IDXGIFactory4, reinterpret_cast<void**>(&factory)), S_OK);
    IDXGIAdapter* adapter = nullptr;
    ASSERT_EQ(factory->EnumAdapters(0, &adapter), S_OK);
    DXGI_ADAPTER_DESC1 desc;
    ASSERT_EQ(adapter->GetDesc1(&desc), S_OK);
    EXPECT_NE(desc.Description[0], 0);
    EXPECT_GT(desc.DedicatedVideoMemory + desc.SharedSystemMemory, 0u);

    IDXGIAdapter3* third = nullptr;
    ASSERT_EQ(adapter->QueryInterface(IID_IDXGIAdapter3, reinterpret_cast<void**>(&third)), S_OK);
    EXPECT_NE(third->GetVkPhysicalDevice(), nullptr);
    // Starts non-null, so the check below proves that a refused query clears it.
    void* none = &desc;
    EXPECT_EQ(adapter->QueryInterface(IID_IDXGIFactory4, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(third->Release(), 1u);
    // The adapter's parent is its factory, which it holds.
    IDXGIFactory4* parent = nullptr;
    ASSERT_EQ(adapter->GetParent(IID_IDXGIFactory4, reinterpret_cast<void**>(&parent)), S_OK);
    EXPECT_EQ(parent, factory);
    // The count was 1 from creation, 2 with the adapter's hold and 3 with GetParent's; this
    // release leaves 2.
    EXPECT_EQ(parent->Release(), 2u);

    // Past the last adapter and output: not found, with a null result.
    IDXGIAdapter* past = &*adapter;
    EXPECT_EQ(factory->EnumAdapters(4096, &past), DXGI_ERROR_NOT_FOUND_VK);
    EXPECT_EQ(past, nullptr);
    IDXGIOutput* output = nullptr;
    EXPECT_EQ(adapter->EnumOutputs(4096, &output), DXGI_ERROR_NOT_FOUND_VK);
    EXPECT_EQ(output, nullptr);
    EXPECT_EQ(factory->EnumAdapters(0, nullptr), E_INVALIDARG);
    void* wrong = nullptr;
    EXPECT_EQ(CreateDXGIFactory2Vulkan(0, IID_IDXGIAdapter, &wrong), E_NOINTERFACE);
    EXPECT_EQ(CreateDXGIFactory2Vulkan(0, IID_IDXGIFactory4, nullptr), E_INVALIDARG);

    // The factory outlives its caller's last reference because the adapter still holds it; the
    // adapter's release then deletes both.
    EXPECT_EQ(factory->Release(), 1u);
    EXPECT_EQ(adapter->Release(), 0u);
    EXPECT_EQ(GetLiveDxgiVulkanObjectCountForTests(), before);
}

TEST(DXGIVulkanTest, ExportsTheFactoryByNameUnlessWithheld)
{
    EXPECT_EQ(GetDxgiVulkanExport("CreateDXGIFactory2"), reinterpret_cast<void*>(&CreateDXGIFactory2Vulkan));
    EXPECT_EQ(GetDxgiVulkanExport("CreateDXGIFactory"), nullptr);
    WithholdDxgiVulkanExportForTests("CreateDXGIFactory2");
    EXPECT_EQ(GetDxgiVulkanExport("CreateDXGIFactory2"), nullptr);
    WithholdDxgiVulkanExportForTests(nullptr);
    EXPECT_NE(GetDxgiVulkanExport("CreateDXGIFactory2"), nullptr);
}
} // namespace
