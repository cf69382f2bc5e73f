/*
 * Builds a family of reference-counted objects on one Vulkan instance. CreateDXGIFactory2Vulkan
 * makes the instance through vkd3d, lists its physical devices and hands both to a Factory; the
 * Factory makes an Adapter for a device on request, and an Adapter makes Outputs from the display
 * layout. References point upwards only: an Adapter holds its Factory and the instance, while an
 * Output copies its facts and holds nothing, so callers may release the objects in any order.
 * Enumerated objects are not cached: each successful enumeration makes a new one, which the caller
 * owns. The lookup by export name keeps its test state under a mutex.
 */
#include "Compat/DXGI/DXGIVulkan.h"

#include "Compat/DXGI/DXGIInterfaces.h"
#include "Compat/DXGI/DXGILayoutFacts.h"

#include <vkd3d_utils.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// A const at namespace scope is private to its source file unless it was declared extern before.
// The declarations in DXGIVulkan.h, included above, are what let other files link to these four.
const IID IID_IDXGIOutput = {0xae02eedb, 0xc735, 0x4690, {0x8d, 0x52, 0x5a, 0x8d, 0xc2, 0x02, 0x13, 0xaa}};
const IID IID_IDXGIAdapter = {0x2411e7e1, 0x12ac, 0x4ccf, {0xbd, 0x14, 0x97, 0x98, 0xe8, 0x53, 0x4d, 0xc0}};
const IID IID_IDXGIAdapter3 = {0x645967a4, 0x1392, 0x4310, {0xa7, 0x98, 0x80, 0x53, 0xce, 0x3e, 0x93, 0xfd}};
const IID IID_IDXGIFactory4 = {0x1bc6ea02, 0xef36, 0x464f, {0xbf, 0x0c, 0x21, 0xca, 0x39, 0xe5, 0x16, 0x8a}};

namespace
{
constexpr HRESULT kNotFound = DXGI_ERROR_NOT_FOUND_VK;
std::atomic<int> gLive{0};

// One reference count per object, deleted at zero, as COM objects are.
template <typename Interface> class Counted : public Interface
{
public:
    Counted() { ++gLive; }
    // Virtual because Release deletes through this base, and Adapter and Factory give back what
    // they hold in their own destructors.
    virtual ~Counted() { --gLive; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_References; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The result is kept in a local because the member is gone after the delete. The decrement
        // is atomic, so of several threads releasing at once exactly one sees 0 and deletes.
        const ULONG left = --m_References;
        if (left == 0)
            delete this;
        return left;
    }

private:
    // Starts at 1: the creator's reference, which the enumeration methods pass to the caller
    // without another AddRef.
    std::atomic<ULONG> m_References{1};
};

class Output final : public Counted<IDXGIOutput>
{
public:
    explicit Output(const DxgiOutputFacts& facts) : m_Facts(facts) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return QueryOwnInterface<IDXGIOutput>(this, iid, out, {&IID_IDXGIOutput});
    }
    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_OUTPUT_DESC* desc) override
    {
        if (desc == nullptr)
            return E_INVALIDARG;
        std::memset(desc, 0, sizeof(*desc));
        char name[32];
        // The layout counts devices from 0 and the name from 1: device 0 becomes \\.\DISPLAY1.
        std::snprintf(name, sizeof(name), "\\\\.\\DISPLAY%d", m_Facts.device + 1);
        // Stops at 31 characters, so the last of the 32 elements keeps the zero from the memset
        // and ends the string.
        for (size_t i = 0; name[i] != 0 && i < 31; ++i)
            desc->DeviceName[i] = WCHAR(name[i]);
        desc->DesktopCoordinates = {m_Facts.left, m_Facts.top, m_Facts.right, m_Facts.bottom};
        desc->AttachedToDesktop = TRUE;
        // An identifier and not a pointer to follow. The 1 added keeps device 0 from giving a null
        // monitor.
        desc->Monitor = reinterpret_cast<void*>(uintptr_t(m_Facts.device + 1));
        return S_OK;
    }

private:
    DxgiOutputFacts m_Facts;
};

class Adapter final : public Counted<IDXGIAdapter3>
{
public:
    // Takes its own references because the caller may release the factory and keep the adapter.
    // The physical device handle belongs to the instance and is valid only while that lives.
    Adapter(IDXGIFactory4* factory, struct vkd3d_instance* instance, VkPhysicalDevice physical)
        : m_Factory(factory), m_Instance(instance), m_Physical(physical)
    {
        m_Factory->AddRef();
        vkd3d_instance_incref(m_Instance);
    }
    ~Adapter() override
    {
        vkd3d_instance_decref(m_Instance);
        // This may be the factory's last reference, in which case the factory is deleted here and
        // drops its own reference on the instance.
        m_Factory->Release();
    }
    HRESULT STDMETHODCALLTYPE GetParent(REFIID iid, void** parent) override
    {
        if (parent == nullptr)
            return E_INVALIDARG;
        return m_Factory->QueryInterface(iid, parent);
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return QueryOwnInterface<IDXGIAdapter3>(this, iid, out, {&IID_IDXGIAdapter3, &IID_IDXGIAdapter});
    }
    HRESULT STDMETHODCALLTYPE EnumOutputs(UINT output, IDXGIOutput** out) override
    {
        if (out == nullptr)
            return E_INVALIDARG;
        *out = nullptr;
        // The layout is read anew at each call, so an index can name another monitor once the
        // layout has changed. The adapter's device plays no part: every adapter lists the same
        // outputs.
        const std::vector<DxgiOutputFacts> outputs = GetDxgiOutputFactsOfLayout();
        if (output >= outputs.size())
            return kNotFound;
        *out = new Output(outputs[output]);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_ADAPTER_DESC1* desc) override
    {
        if (desc == nullptr)
            return E_INVALIDARG;
        std::memset(desc, 0, sizeof(*desc));
        VkPhysicalDeviceProperties properties;
        vkGetPhysicalDeviceProperties(m_Physical, &properties);
        // The cast to unsigned char keeps a byte above 0x7F from being sign-extended: 0xE9 becomes
        // 0x00E9 and not 0xFFE9. The limit of 127 leaves the terminating zero of the memset in
        // place.
        for (size_t i = 0; properties.deviceName[i] != 0 && i < 127; ++i)
            desc->Description[i] = WCHAR(static_cast<unsigned char>(properties.deviceName[i]));
        desc->VendorId = properties.vendorID;
        desc->DeviceId = properties.deviceID;
        VkPhysicalDeviceMemoryProperties memory;
        vkGetPhysicalDeviceMemoryProperties(m_Physical, &memory);
        // Device-local heaps count as dedicated memory; a CPU device has
        // only shared system memory.
        for (uint32_t i = 0; i < memory.memoryHeapCount; ++i)
        {
            const bool local = (memory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) != 0;
            // Sums over all heaps: on a GPU with a device-local heap of 8 GiB and another of 16
            // GiB, dedicated is 8 GiB and shared 16 GiB. On a CPU device both would go to shared.
            if (local && properties.deviceType != VK_PHYSICAL_DEVICE_TYPE_CPU)
                desc->DedicatedVideoMemory += SIZE_T(memory.memoryHeaps[i].size);
            else
                desc->SharedSystemMemory += SIZE_T(memory.memoryHeaps[i].size);
        }
        desc->Flags = properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU ? 2u : 0u;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryVideoMemoryInfo(UINT node, UINT group, DXGI_QUERY_VIDEO_MEMORY_INFO* info) override
    {
        // Only node 0 exists here, and the groups are 0 and 1; anything else is refused before the
        // record is touched.
        if (info == nullptr || node != 0 || group > 1)
            return E_INVALIDARG;
        std::memset(info, 0, sizeof(*info));
        VkPhysicalDeviceMemoryProperties memory;
        vkGetPhysicalDeviceMemoryProperties(m_Physical, &memory);
        for (uint32_t i = 0; i < memory.memoryHeapCount; ++i)
        {
            const bool local = (memory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) != 0;
            // True for local heaps in group 0 and for the others in group 1, so each heap counts
            // in exactly one group. The device type is not looked at, unlike in GetDesc1.
            if (local == (group == 0))
                info->Budget += memory.memoryHeaps[i].size;
        }
        // Half the budget: a group of 8 GiB reports 4 GiB.
        info->AvailableForReservation = info->Budget / 2;
        return S_OK;
    }
    VkPhysicalDevice STDMETHODCALLTYPE GetVkPhysicalDevice() override { return m_Physical; }
    struct vkd3d_instance* STDMETHODCALLTYPE GetVkd3dInstance() override { return m_Instance; }

private:
    IDXGIFactory4* m_Factory;
    struct vkd3d_instance* m_Instance;
    VkPhysicalDevice m_Physical;
};

class Factory final : public Counted<IDXGIFactory4>
{
public:
    // Takes over the reference that vkd3d_create_instance gave, without an incref; the
    // destructor's decref is its counterpart.
    Factory(struct vkd3d_instance* instance, std::vector<VkPhysicalDevice> devices)
        : m_Instance(instance), m_Devices(std::move(devices))
    {
    }
    ~Factory() override { vkd3d_instance_decref(m_Instance); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return QueryOwnInterface<IDXGIFactory4>(this, iid, out, {&IID_IDXGIFactory4});
    }
    HRESULT STDMETHODCALLTYPE EnumAdapters(UINT adapter, IDXGIAdapter** out) override
    {
        if (out == nullptr)
            return E_INVALIDARG;
        *out = nullptr;
        if (adapter >= m_Devices.size())
            return kNotFound;
        *out = new Adapter(this, m_Instance, m_Devices[adapter]);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumWarpAdapter(REFIID iid, void** out) override
    {
        if (out == nullptr)
            return E_INVALIDARG;
        *out = nullptr;
        for (VkPhysicalDevice device : m_Devices)
        {
            VkPhysicalDeviceProperties properties;
            vkGetPhysicalDeviceProperties(device, &properties);
            if (properties.deviceType != VK_PHYSICAL_DEVICE_TYPE_CPU)
                continue;
            // The new adapter starts with one reference and a successful QueryInterface adds the
            // caller's. The Release then drops the first, leaving one, or deletes the adapter when
            // the interface was refused.
            Adapter* adapter = new Adapter(this, m_Instance, device);
            const HRESULT hr = adapter->QueryInterface(iid, out);
            adapter->Release();
            return hr;
        }
        return kNotFound;
    }

private:
    struct vkd3d_instance* m_Instance;
    std::vector<VkPhysicalDevice> m_Devices;
};

const char* const kInstanceExtensions[] = {"VK_KHR_surface", "VK_KHR_xlib_surface"};

std::mutex gWithheldMutex;
std::string gWithheld;
} // namespace

const char* const* GetDxgiVulkanInstanceExtensions(uint32_t* count)
{
    *count = uint32_t(sizeof(kInstanceExtensions) / sizeof(kInstanceExtensions[0]));
    return kInstanceExtensions;
}

HRESULT STDMETHODCALLTYPE CreateDXGIFactory2Vulkan(UINT, REFIID iid, void** factory)
{
    if (factory == nullptr)
        return E_INVALIDARG;
    *factory = nullptr;
    // Checked before the instance is made, so an unsupported interface costs no Vulkan work and
    // leaves nothing to undo.
    if (!SameIid(iid, IID_IDXGIFactory4) && !SameIid(iid, IidOf<IUnknown>()))
        return E_NOINTERFACE;
    // The debug flag changes nothing here: the debug layer is Vulkan's
    // validation layer, which the environment enables.
    struct vkd3d_instance_create_info info;
    std::memset(&info, 0, sizeof(info));
    info.type = VKD3D_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    // vkd3d calls this to signal the event a client tied to a fence.
    info.pfn_signal_event = vkd3d_signal_event;
    info.wchar_size = sizeof(WCHAR);
    info.instance_extensions = GetDxgiVulkanInstanceExtensions(&info.instance_extension_count);
    struct vkd3d_instance* instance = nullptr;
    if (FAILED(vkd3d_create_instance(&info, &instance)))
        return E_FAIL;
    VkInstance vk = vkd3d_instance_get_vk_instance(instance);
    // The usual two calls: the count first, then the handles. If either fails, or there are no
    // devices, the factory is still made with an empty list and its enumerations answer not found.
    uint32_t count = 0;
    std::vector<VkPhysicalDevice> devices;
    if (vkEnumeratePhysicalDevices(vk, &count, nullptr) == VK_SUCCESS && count > 0)
    {
        devices.resize(count);
        // Only negative results are errors. VK_INCOMPLETE is positive and keeps the handles
        // written, and the resize below trims the list to their number.
        if (vkEnumeratePhysicalDevices(vk, &count, devices.data()) < 0)
            count = 0;
        devices.resize(count);
    }
    *factory = static_cast<IDXGIFactory4*>(new Factory(instance, std::move(devices)));
    return S_OK;
}

void* GetDxgiVulkanExport(const char* name)
{
    {
        // The mutex lets a test change the withheld name while another thread looks up an export.
        std::lock_guard<std::mutex> lock(gWithheldMutex);
        if (!gWithheld.empty() && gWithheld == name)
            return nullptr;
    }
    if (std::strcmp(name, "CreateDXGIFactory2") == 0)
        return reinterpret_cast<void*>(&CreateDXGIFactory2Vulkan);
    return nullptr;
}

void WithholdDxgiVulkanExportForTests(const char* name)
{
    std::lock_guard<std::mutex> lock(gWithheldMutex);
    gWithheld = name != nullptr ? name : "";
}

int GetLiveDxgiVulkanObjectCountForTests()
{
    return gLive.load();
}
