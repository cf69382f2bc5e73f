/*
 * Creates Direct3D 12 devices with vkd3d on a DXGI adapter's Vulkan objects, and answers lookups
 * of entry points by name. The lookup for D3D12CreateDevice hands out CreateD3D12DeviceVulkan,
 * which gets an IDXGIAdapter3 from its argument or from a temporary factory, fills vkd3d's
 * creation record from it and then drops its own references. Both functions first consult one
 * mutex-guarded string, through which a test hides an export or makes creation fail.
 */
#include "Compat/D3D12/D3D12.h"

#include <vkd3d_utils.h>

#include <cstring>
#include <mutex>
#include <string>

namespace
{
const char* const kDeviceExtensions[] = {"VK_KHR_swapchain"};

std::mutex gWithheldMutex;
std::string gWithheld;
} // namespace

HRESULT STDMETHODCALLTYPE CreateD3D12DeviceVulkan(IUnknown* adapter, D3D_FEATURE_LEVEL minimumLevel, REFIID iid,
                                                  void** device)
{
    // Cleared ahead of every exit, so a caller sees null after an early failure such as
    // E_INVALIDARG.
    if (device != nullptr)
        *device = nullptr;
    {
        std::lock_guard<std::mutex> lock(gWithheldMutex);
        if (gWithheld == "device")
            return E_FAIL;
    }
    IDXGIAdapter3* ours = nullptr;
    IDXGIFactory4* factory = nullptr;
    if (adapter != nullptr)
    {
        // QueryInterface adds a reference, so either branch leaves one on the adapter for the
        // single Release at the end.
        if (FAILED(adapter->QueryInterface(IID_IDXGIAdapter3, reinterpret_cast<void**>(&ours))))
            return E_INVALIDARG;
    }
    else
    {
        IDXGIAdapter* first = nullptr;
        if (FAILED(CreateDXGIFactory2Vulkan(0, IID_IDXGIFactory4, reinterpret_cast<void**>(&factory))))
            return E_FAIL;
        const HRESULT found = factory->EnumAdapters(0, &first);
        if (SUCCEEDED(found))
        {
            first->QueryInterface(IID_IDXGIAdapter3, reinterpret_cast<void**>(&ours));
            first->Release();
        }
        // Covers both a failed enumeration and a first adapter without IDXGIAdapter3.
        if (ours == nullptr)
        {
            factory->Release();
            return E_FAIL;
        }
    }
    struct vkd3d_device_create_info info;
    // Fields not set below stay zero, which vkd3d reads as not given.
    std::memset(&info, 0, sizeof(info));
    info.type = VKD3D_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    info.minimum_feature_level = minimumLevel;
    info.instance = ours->GetVkd3dInstance();
    info.vk_physical_device = ours->GetVkPhysicalDevice();
    info.device_extensions = kDeviceExtensions;
    info.device_extension_count = 1;
    // The device holds its adapter, as a Direct3D 12 device does.
    info.parent = ours;
    // vkd3d answers a null out pointer with S_FALSE when the device could be
    // made, as Direct3D 12 does.
    HRESULT hr = vkd3d_create_device(&info, iid, device);
    // Dropped whether or not creation succeeded.
    ours->Release();
    if (factory != nullptr)
        factory->Release();
    return hr;
}

void* GetD3D12VulkanExport(const char* name)
{
    {
        std::lock_guard<std::mutex> lock(gWithheldMutex);
        if (!gWithheld.empty() && gWithheld == name)
            return nullptr;
    }
    if (std::strcmp(name, "D3D12CreateDevice") == 0)
        return reinterpret_cast<void*>(&CreateD3D12DeviceVulkan);
    if (std::strcmp(name, "D3D12GetDebugInterface") == 0)
        return reinterpret_cast<void*>(&D3D12GetDebugInterface);
    if (std::strcmp(name, "D3D12SerializeRootSignature") == 0)
        return reinterpret_cast<void*>(&D3D12SerializeRootSignature);
    return nullptr;
}

void WithholdD3D12VulkanExportForTests(const char* name)
{
    std::lock_guard<std::mutex> lock(gWithheldMutex);
    // A std::string cannot be assigned a null pointer, hence the mapping.
    gWithheld = name != nullptr ? name : "";
}
