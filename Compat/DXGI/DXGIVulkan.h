#pragma once
// The DXGI that the Direct3D 12 device uses ("dxgi.dll" of this machine):
// a factory whose adapters are the Vulkan physical devices, in the order the
// Vulkan loader lists them, each adapter's outputs the attached monitors of
// the display layout. The WARP adapter is the first CPU device (lavapipe).
// Its types are vkd3d's Windows types, so this header never meets the Win32
// stand-in's (DXGI.h) in one source file; its interfaces live in their own
// namespace for the same reason. Any thread; each object is reference
// counted and deleted at its last Release.

// The standard library's min and max must stay functions.
#ifndef NOMINMAX
#define NOMINMAX
#endif
// vkd3d's methods that return a record take the record's address and
// return it; the C++ declarations must say so, or the call's ABI differs.
#ifndef WIDL_EXPLICIT_AGGREGATE_RETURNS
#define WIDL_EXPLICIT_AGGREGATE_RETURNS
#endif
#include <vkd3d.h>
#include <vkd3d_d3d12sdklayers.h>

// The interface's IID (vkd3d's __uuidof wants GNU typeof).
template <typename T> const IID& IidOf()
{
    return __vkd3d_uuidof<T>();
}

inline namespace dxgi_vulkan
{
typedef struct DXGI_OUTPUT_DESC
{
    WCHAR DeviceName[32];
    RECT DesktopCoordinates;
    BOOL AttachedToDesktop;
    UINT Rotation;
    void* Monitor;
} DXGI_OUTPUT_DESC;

typedef struct DXGI_ADAPTER_DESC1
{
    WCHAR Description[128];
    UINT VendorId;
    UINT DeviceId;
    UINT SubSysId;
    UINT Revision;
    SIZE_T DedicatedVideoMemory;
    SIZE_T DedicatedSystemMemory;
    SIZE_T SharedSystemMemory;
    LUID AdapterLuid;
    UINT Flags; // 2: DXGI_ADAPTER_FLAG_SOFTWARE
} DXGI_ADAPTER_DESC1;

typedef struct DXGI_QUERY_VIDEO_MEMORY_INFO
{
    UINT64 Budget;
    UINT64 CurrentUsage;
    UINT64 AvailableForReservation;
    UINT64 CurrentReservation;
} DXGI_QUERY_VIDEO_MEMORY_INFO;

struct IDXGIOutput : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetDesc(DXGI_OUTPUT_DESC* desc) = 0;
};

struct IDXGIAdapter : IUnknown
{
    // DXGI_ERROR_NOT_FOUND past the last output.
    virtual HRESULT STDMETHODCALLTYPE EnumOutputs(UINT output, IDXGIOutput** out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_ADAPTER_DESC1* desc) = 0;
    // The factory that enumerated the adapter (IDXGIFactory4), with a
    // reference; the adapter holds one until its last release.
    virtual HRESULT STDMETHODCALLTYPE GetParent(REFIID iid, void** parent) = 0;
};

struct IDXGIAdapter3 : IDXGIAdapter
{
    // Group 0 (local): the budget is the device-local heaps' size; group 1
    // (non-local) the other heaps'. Usage is not tracked (0).
    virtual HRESULT STDMETHODCALLTYPE QueryVideoMemoryInfo(UINT node, UINT group,
                                                           DXGI_QUERY_VIDEO_MEMORY_INFO* info) = 0;
    // The Vulkan side, for the device creation of "d3d12.dll".
    virtual VkPhysicalDevice STDMETHODCALLTYPE GetVkPhysicalDevice() = 0;
    virtual struct vkd3d_instance* STDMETHODCALLTYPE GetVkd3dInstance() = 0;
};

struct IDXGIFactory4 : IUnknown
{
    // DXGI_ERROR_NOT_FOUND past the last adapter.
    virtual HRESULT STDMETHODCALLTYPE EnumAdapters(UINT adapter, IDXGIAdapter** out) = 0;
    // DXGI_ERROR_NOT_FOUND when there is no CPU device.
    virtual HRESULT STDMETHODCALLTYPE EnumWarpAdapter(REFIID iid, void** out) = 0;
};
} // namespace dxgi_vulkan

extern const IID IID_IDXGIOutput;
extern const IID IID_IDXGIAdapter;
extern const IID IID_IDXGIAdapter3;
extern const IID IID_IDXGIFactory4;

constexpr HRESULT DXGI_ERROR_NOT_FOUND_VK = HRESULT(0x887A0002u);
constexpr UINT DXGI_CREATE_FACTORY_DEBUG = 1;

// "CreateDXGIFactory2": the Vulkan instance is made here (through vkd3d, with
// the surface extensions a swap chain needs) and shared by the adapters and
// the devices made on them. E_FAIL when no Vulkan instance can be made.
HRESULT STDMETHODCALLTYPE CreateDXGIFactory2Vulkan(UINT flags, REFIID iid, void** factory);

// The instance extensions every instance of this DXGI enables.
const char* const* GetDxgiVulkanInstanceExtensions(uint32_t* count);

// What "dxgi.dll" exports by name (for the module stand-in); null for a name
// it lacks or a test withheld.
void* GetDxgiVulkanExport(const char* name);
// Withholds one export name (null: none) until the next call (tests).
void WithholdDxgiVulkanExportForTests(const char* name);
// Factories, adapters and outputs not yet released (tests).
int GetLiveDxgiVulkanObjectCountForTests();
