/*
 * Finds the memory of the adapter behind a monitor by trying DXGI, then the registry, then a fixed
 * amount, and halves an antialiasing request until its buffers fit a budget. The registry readers
 * share one step: a device entry under DEVICEMAP names a driver key, from which memory size or
 * driver name is read. The antialiasing rule takes its amount from the graphics capabilities, not
 * from a fresh query.
 */
#include "Runtime/Platform/Windows/VideoMemory.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/VRDevice.h"
#include "Runtime/Platform/Windows/FileVersionInfo.h"
#include "Runtime/Platform/Windows/Registry/RegistryUtilities.h"
#include "Runtime/Core/Utilities/StringFormat.h"

#include <algorithm>
#include <cstring>

HRESULT GetDxgiAdapterMemory(HMONITOR monitor, uint64_t* dedicatedVideo, uint64_t* dedicatedSystem,
                             uint64_t* sharedSystem)
{
    *dedicatedVideo = *dedicatedSystem = *sharedSystem = 0;
    // "dxgi.dll" and its export are the stand-in's; a layout without DXGI
    // fails here as a missing library would.
    IDXGIFactory* factory = nullptr;
    if (FAILED(CreateDXGIFactory(IID_IDXGIFactory, reinterpret_cast<void**>(&factory))) || factory == nullptr)
        return E_FAIL;
    HRESULT result = E_FAIL;
    IDXGIAdapter* adapter = nullptr;
    // The result is tested before the next interface is fetched, in both loops. After a match
    // nothing more is acquired, and each adapter or output is released in the pass that got it.
    for (UINT a = 0; result != S_OK && SUCCEEDED(factory->EnumAdapters(a, &adapter)); ++a)
    {
        IDXGIOutput* output = nullptr;
        for (UINT o = 0; result != S_OK && SUCCEEDED(adapter->EnumOutputs(o, &output)); ++o)
        {
            DXGI_OUTPUT_DESC desc;
            if (SUCCEEDED(output->GetDesc(&desc)) && desc.Monitor == monitor)
            {
                DXGI_ADAPTER_DESC adapterDesc;
                // If the description cannot be read, the result stays E_FAIL and the search goes
                // on.
                if (SUCCEEDED(adapter->GetDesc(&adapterDesc)))
                {
                    *dedicatedVideo = adapterDesc.DedicatedVideoMemory;
                    *dedicatedSystem = adapterDesc.DedicatedSystemMemory;
                    *sharedSystem = adapterDesc.SharedSystemMemory;
                    result = S_OK;
                }
            }
            output->Release();
        }
        adapter->Release();
    }
    factory->Release();
    return result;
}

int GetVideoMemoryFromRegistry()
{
    for (int i = 0; i < 8; ++i)
    {
        char name[] = "\\Device\\Video0";
        // sizeof counts the terminator, so the digit stands at size minus 2; the name runs from
        // Video0 to Video7.
        name[sizeof(name) - 2] = char('0' + i);
        const QueltStr value = ReadRegistryString("HARDWARE\\DEVICEMAP\\VIDEO", name, "", false);
        const size_t at = value.find("CurrentControlSet");
        if (value.size() <= 16 || at == QueltStr::npos)
            continue;
        // Swaps the leading part of the path:
        // "\Registry\Machine\System\CurrentControlSet\Control\X" becomes
        // "SYSTEM\CurrentControlSet\Control\X".
        const QueltStr key = "SYSTEM\\" + value.substr(at);
        const DWORD size = ReadRegistryDword(key, "HardwareInformation.MemorySize", 0, false);
        if (size == 0)
            continue;
        // An entry of the plain vga driver is passed over and the next device tried. The size is a
        // 32-bit byte count, so the result is at most 4095 MB.
        if (ReadRegistryString(key, "InstalledDisplayDrivers", "", false) != "vga")
            return int(size / (1u << 20));
    }
    return 0;
}

// The out values are written as they are found, so the key and the names may be set even when the
// result is false.
bool GetDisplayDriverInfo(QueltStr* registryKey, QueltStr* driverName, uint64_t* version)
{
    const QueltStr device = ReadRegistryString("HARDWARE\\DEVICEMAP\\VIDEO", "\\Device\\Video0", "", false);
    if (device.empty())
        return false;
    const size_t at = device.find("CurrentControlSet");
    if (at == QueltStr::npos)
        return false;
    const QueltStr key = "SYSTEM\\" + device.substr(at);
    if (registryKey != nullptr)
        *registryKey = key;
    const QueltStr drivers = ReadRegistryString(key, "InstalledDisplayDrivers", "", false);
    if (drivers.empty())
        return false;
    if (driverName != nullptr)
        *driverName = drivers;
    // A multi-string's first name ends at its first separator.
    const QueltStr file = QueltStr(drivers.c_str()) + ".dll";
    std::u16string wide;
    if (!ConvertRegistryTextToWide(file, wide))
        return false;
    const FileVersionInfo info(wide.c_str());
    uint16_t parts[4];
    info.GetFileVersion(parts);
    if (parts[0] == 0 || parts[1] == 0)
        return false;
    // 27.21.14.5671 packs to 0x000E1627 in the upper half and 0x001B0015 in the lower.
    if (version != nullptr)
        *version = (uint64_t(uint32_t(parts[2]) << 16 | parts[3]) << 32) | (uint32_t(parts[0]) << 16 | parts[1]);
    return true;
}

bool FormatDisplayDriverInfo(std::string& line)
{
    QueltStr name;
    uint64_t version = 0;
    if (!GetDisplayDriverInfo(nullptr, &name, &version))
        return false;
    // Undoes that packing: major and minor come from the lower half, build and revision from the
    // upper. Passing c_str() prints just the first name of a multi-string.
    line = Format("%s %i.%i.%i.%i", name.c_str(), int((version >> 16) & 0xFFFF), int(version & 0xFFFF),
                  int((version >> 48) & 0xFFFF), int((version >> 32) & 0xFFFF))
               .c_str();
    return true;
}

int GetVideoMemoryMB(HMONITOR monitor, const char** source)
{
    const char* ignored = nullptr;
    // Binding to a local when no source is wanted lets the assignments below go without null
    // checks.
    const char*& from = source != nullptr ? *source : ignored;
    uint64_t dedicated = 0, system = 0, shared = 0;
    if (GetDxgiAdapterMemory(monitor, &dedicated, &system, &shared) == S_OK)
    {
        uint64_t mb = dedicated >> 20;
        // Adapters with little memory of their own are credited with half the shared memory;
        // shifting by 21 gives megabytes and halves them. 128 MB with 4096 MB shared counts as
        // 2176. With none of their own, system memory counts, else all of the shared.
        if (mb > 0 && mb < 512)
            mb += shared >> 21;
        if (mb == 0)
            mb = (system >> 20) > 0 ? (system >> 20) : (shared >> 20);
        if (mb > 0)
        {
            from = "DXGI";
            return int(std::min<uint64_t>(mb, uint64_t(INT32_MAX)));
        }
    }
    if (const int mb = GetVideoMemoryFromRegistry())
    {
        from = "registry";
        return mb;
    }
    from = "fallback";
    return 64;
}

int FitAntiAliasingToVideoMemoryKB(int videoKB, int width, int height, int colorBytes, int frontBytes, int depthBytes,
                                   int samples)
{
    // The 16 MB deduction is the smallest limit just below 32 MB of memory; from 512 MB on, the
    // 256 MB cap decides. At 16 MB or less the budget is not positive and nothing fits.
    const long long budget = std::min({(long long)videoKB - 16384, 262144LL, (long long)(double(videoKB) * 0.5)});
    // 64 bits: a 4096-sample request at a large size overflows 32.
    for (;;)
    {
        // Color and depth are paid per sample, the front buffer once. With 4 bytes each, 1920x1080
        // at 16 samples needs 267300 KB; with 1 GB the budget is 262144, so 8 samples and 137700
        // KB remain.
        const long long need = ((long long)std::max(samples, 1) * (colorBytes + depthBytes) + frontBytes) *
                               (long long)width * (long long)height / 1024;
        if (need < budget)
            break;
        samples /= 2;
        if (samples <= 1)
            break;
    }
    // A single sample is no antialiasing, so 1 is reported as 0, even if it was the request.
    return samples <= 1 ? 0 : samples;
}

int FitAntiAliasingToVideoMemory(int width, int height, int colorBytes, int frontBytes, int depthBytes, int samples)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasMultiSample)
        return 0;
    // A VR device may refuse back buffer antialiasing, whatever the memory would allow.
    if (IVRDevice* vr = GetIVRDevice(); vr != nullptr && vr->DisablesBackBufferAntiAliasing())
        return 0;
    const int videoKB = int(caps.videoMemoryMB * 1024.0f);
    return FitAntiAliasingToVideoMemoryKB(videoKB, width, height, colorBytes, frontBytes, depthBytes, samples);
}
