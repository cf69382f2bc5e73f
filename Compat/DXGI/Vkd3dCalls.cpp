// vkd3d's and vkd3d-utils' functions that the Direct3D 12 stand-ins call,
// each forwarding to the library opened at run time (VulkanLibraries.h).

#include "Compat/DXGI/DXGIVulkan.h"
#include "Compat/DXGI/VulkanLibraries.h"

#include <vkd3d_utils.h>

// The pattern of every function here: the symbol is looked up at the first call and kept in a
// static, whose initialisation C++ makes thread-safe. Taking decltype of the function itself gives
// the pointer the type declared in vkd3d's header, so the two cannot drift apart. The library
// constant must match the symbol: this one comes from vkd3d-utils.
HRESULT WINAPI D3D12GetDebugInterface(REFIID iid, void** debug)
{
    static const auto call =
        reinterpret_cast<decltype(&D3D12GetDebugInterface)>(VulkanLibrarySymbol(kVkd3dUtils, "D3D12GetDebugInterface"));
    return call(iid, debug);
}

HRESULT WINAPI D3D12SerializeRootSignature(const D3D12_ROOT_SIGNATURE_DESC* desc, D3D_ROOT_SIGNATURE_VERSION version,
                                           ID3DBlob** blob, ID3DBlob** error_blob)
{
    static const auto call = reinterpret_cast<decltype(&D3D12SerializeRootSignature)>(
        VulkanLibrarySymbol(kVkd3dUtils, "D3D12SerializeRootSignature"));
    return call(desc, version, blob, error_blob);
}

// Locks the queue until vkd3d_release_vk_queue, so that neither vkd3d nor another thread submits
// to it meanwhile. Each acquire needs its release, and the time between should be short.
VkQueue vkd3d_acquire_vk_queue(ID3D12CommandQueue* queue)
{
    static const auto call =
        reinterpret_cast<decltype(&vkd3d_acquire_vk_queue)>(VulkanLibrarySymbol(kVkd3d, "vkd3d_acquire_vk_queue"));
    return call(queue);
}

HRESULT vkd3d_create_device(const struct vkd3d_device_create_info* create_info, REFIID iid, void** device)
{
    static const auto call =
        reinterpret_cast<decltype(&vkd3d_create_device)>(VulkanLibrarySymbol(kVkd3d, "vkd3d_create_device"));
    return call(create_info, iid, device);
}

// Wraps an existing Vulkan image as a Direct3D 12 resource, which is how a swap chain can offer
// its own images as back buffers.
HRESULT vkd3d_create_image_resource(ID3D12Device* device, const struct vkd3d_image_resource_create_info* create_info,
                                    ID3D12Resource** resource)
{
    static const auto call = reinterpret_cast<decltype(&vkd3d_create_image_resource)>(
        VulkanLibrarySymbol(kVkd3d, "vkd3d_create_image_resource"));
    return call(device, create_info, resource);
}

// The new instance carries one reference, which CreateDXGIFactory2Vulkan passes on to its Factory.
HRESULT vkd3d_create_instance(const struct vkd3d_instance_create_info* create_info, struct vkd3d_instance** instance)
{
    static const auto call =
        reinterpret_cast<decltype(&vkd3d_create_instance)>(VulkanLibrarySymbol(kVkd3d, "vkd3d_create_instance"));
    return call(create_info, instance);
}

// The handle stays the device's own: the caller must not destroy it or use it after the device is
// gone.
VkDevice vkd3d_get_vk_device(ID3D12Device* device)
{
    static const auto call =
        reinterpret_cast<decltype(&vkd3d_get_vk_device)>(VulkanLibrarySymbol(kVkd3d, "vkd3d_get_vk_device"));
    return call(device);
}

VkPhysicalDevice vkd3d_get_vk_physical_device(ID3D12Device* device)
{
    static const auto call = reinterpret_cast<decltype(&vkd3d_get_vk_physical_device)>(
        VulkanLibrarySymbol(kVkd3d, "vkd3d_get_vk_physical_device"));
    return call(device);
}

// Command pools for work submitted to this queue must be made for this family index.
uint32_t vkd3d_get_vk_queue_family_index(ID3D12CommandQueue* queue)
{
    static const auto call = reinterpret_cast<decltype(&vkd3d_get_vk_queue_family_index)>(
        VulkanLibrarySymbol(kVkd3d, "vkd3d_get_vk_queue_family_index"));
    return call(queue);
}

// Frees the instance when the count reaches 0, after which the Vulkan handles obtained from it are
// invalid. Factory and Adapter each call it once, in their destructors.
ULONG vkd3d_instance_decref(struct vkd3d_instance* instance)
{
    static const auto call =
        reinterpret_cast<decltype(&vkd3d_instance_decref)>(VulkanLibrarySymbol(kVkd3d, "vkd3d_instance_decref"));
    return call(instance);
}

struct vkd3d_instance* vkd3d_instance_from_device(ID3D12Device* device)
{
    static const auto call = reinterpret_cast<decltype(&vkd3d_instance_from_device)>(
        VulkanLibrarySymbol(kVkd3d, "vkd3d_instance_from_device"));
    return call(device);
}

VkInstance vkd3d_instance_get_vk_instance(struct vkd3d_instance* instance)
{
    static const auto call = reinterpret_cast<decltype(&vkd3d_instance_get_vk_instance)>(
        VulkanLibrarySymbol(kVkd3d, "vkd3d_instance_get_vk_instance"));
    return call(instance);
}

// Pairs with vkd3d_instance_decref; an Adapter uses it to keep the instance for as long as it
// lives.
ULONG vkd3d_instance_incref(struct vkd3d_instance* instance)
{
    static const auto call =
        reinterpret_cast<decltype(&vkd3d_instance_incref)>(VulkanLibrarySymbol(kVkd3d, "vkd3d_instance_incref"));
    return call(instance);
}

// Ends the lock taken by vkd3d_acquire_vk_queue, and must be given the same queue.
void vkd3d_release_vk_queue(ID3D12CommandQueue* queue)
{
    static const auto call =
        reinterpret_cast<decltype(&vkd3d_release_vk_queue)>(VulkanLibrarySymbol(kVkd3d, "vkd3d_release_vk_queue"));
    return call(queue);
}

// CreateDXGIFactory2Vulkan gives the address of this forwarder to vkd3d, so the call can come from
// one of vkd3d's own threads. It lives in vkd3d-utils, as do the events it signals.
HRESULT vkd3d_signal_event(HANDLE event)
{
    static const auto call =
        reinterpret_cast<decltype(&vkd3d_signal_event)>(VulkanLibrarySymbol(kVkd3dUtils, "vkd3d_signal_event"));
    return call(event);
}
