/*
 * Picks an adapter, creates the Direct3D 11 device and its immediate context, and keeps them with
 * the DXGI factory and the full-screen output in file-level pointers that own one reference each.
 * InitializeD3D11 loads the module, chooses the adapter by the VR device's LUID or by an index
 * option, creates the device, falls back to WARP where allowed, and then asks for the newer
 * interfaces; a failure releases what was gathered. CleanupD3D11 undoes this after the helpers
 * that use the device have let go. The accessors lend these pointers without adding a reference.
 * Options and test overrides take effect when InitializeD3D11 reads them, so they are set before
 * it.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Initialize.h"

#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11InternalBlit.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Modules.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Readback.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11SwapChain.h"
#include "Runtime/Objects/VRDevice.h"

#include <cstring>

namespace
{
// CreateDXGIFactory and CreateDXGIFactory1 share this signature; CreateDXGIFactory2 has a leading
// flags argument and needs a type of its own.
typedef HRESULT(STDMETHODCALLTYPE* CreateFactoryFunc)(REFIID iid, void** factory);
typedef HRESULT(STDMETHODCALLTYPE* CreateFactory2Func)(UINT flags, REFIID iid, void** factory);

// IDXGIFactory2, asked of the factory for windowed stereo.
const IID kIIDDXGIFactory2 = {0x50c83a1c, 0xe072, 0x4c48, {0x87, 0xb0, 0x36, 0x30, 0xfa, 0x36, 0xa6, 0xd0}};

// The module handles outlive CleanupD3D11, so a later InitializeD3D11 uses them again without
// loading.
void* gD3D11Module = nullptr;
void* gDxgiModule = nullptr;
IDXGIFactory4* gFactory = nullptr;
// Result of asking gFactory for IDXGIFactory2, held as a plain IUnknown; null when the factory
// does not offer that interface.
IUnknown* gFactory2 = nullptr;
ID3D11Device* gDevice = nullptr;
ID3D11Device1* gDevice1 = nullptr;
ID3D11Device2* gDevice2 = nullptr;
ID3D11DeviceContext* gContext = nullptr;
ID3D11DeviceContext2* gContext2 = nullptr;
IDXGIOutput* gOutput = nullptr;
uint64_t gAdapterLuid = 0;
bool gInitialized = false;

// Pointers to the option values, not copies: the numbers are read when InitializeD3D11 runs. Null
// counts as 0.
const int* gGpuIndexOption = nullptr;
const int* gOutputIndexOption = nullptr;
const char* gD3D11Name = "d3d11.dll";
const char* gDxgiName = "dxgi.dll";
const char* gCreateDeviceName = "D3D11CreateDevice";
PFN_D3D11_CREATE_DEVICE gCreateDeviceForTests = nullptr;

// Takes the pointer by reference and leaves it null, so releasing twice does no harm and the
// variable can be passed straight to a creating call again.
template <typename T> void ReleaseAndClear(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

// Packs both halves into one comparable number: HighPart 1 with LowPart 2 gives 0x100000002.
// GetVRAdapterLuid builds its value in the same layout, which the comparison in
// FindDXGIAdapterByLuid relies on.
uint64_t LuidValue(const LUID& luid)
{
    return (uint64_t(uint32_t(luid.HighPart)) << 32) | uint64_t(luid.LowPart);
}

int OptionValue(const int* option)
{
    return option != nullptr ? *option : 0;
}

// The LUID the VR device asks for: its identifier points at the low and
// the high 32 bits. False without a VR device or identifier.
bool GetVRAdapterLuid(uint64_t* luid)
{
    IVRDevice* vr = GetIVRDevice();
    if (vr == nullptr)
        return false;
    const void* id = vr->GetAdapterId();
    if (id == nullptr)
        return false;
    uint32_t parts[2];
    // Reads 8 bytes through memcpy, so the identifier need not be aligned for 32-bit access.
    std::memcpy(parts, id, sizeof(parts));
    *luid = (uint64_t(parts[1]) << 32) | uint64_t(parts[0]);
    return true;
}

// Adapter `index` of the factory (made here when missing), with one
// reference; null when the factory cannot be made or the index is past the
// last adapter. Every adapter passed on the way is released.
IDXGIAdapter* EnumerateToAdapter(int index)
{
    // Null leads InitializeD3D11 to create the device on the default hardware adapter. This path
    // returns before any factory is loaded, which is one way gFactory can still be null in
    // QueryNewerInterfaces.
    if (index < 0)
    {
        printf_console("d3d11: gpu index %d names no adapter; the default adapter is used\n", index);
        return nullptr;
    }
    if (!LoadDXGIFactory())
        return nullptr;
    IDXGIAdapter* adapter = nullptr;
    for (int i = 0; i <= index; ++i)
    {
        // Drops the adapter from the previous pass before its pointer is overwritten. For index 2,
        // adapters 0 and 1 are released and adapter 2 is returned.
        ReleaseAndClear(adapter);
        if (FAILED(gFactory->EnumAdapters(UINT(i), &adapter)))
        {
            ReleaseAndClear(adapter);
            return nullptr;
        }
    }
    return adapter;
}

// Step 9: what a created device adds.
void QueryNewerInterfaces()
{
    // Each old pointer is released before the query, so a second InitializeD3D11 on an existing
    // device does not leak. A query that fails leaves its pointer null, and callers must expect
    // that on older runtimes.
    ReleaseAndClear(gDevice1);
    gDevice->QueryInterface(IidOf<ID3D11Device1>(), reinterpret_cast<void**>(&gDevice1));
    ReleaseAndClear(gDevice2);
    gDevice->QueryInterface(IidOf<ID3D11Device2>(), reinterpret_cast<void**>(&gDevice2));
    ReleaseAndClear(gContext2);
    gContext->QueryInterface(IidOf<ID3D11DeviceContext2>(), reinterpret_cast<void**>(&gContext2));

    if (gFactory == nullptr)
    {
        // The factory of the device's own adapter.
        IDXGIDevice* dxgiDevice = nullptr;
        // Walks from the device to its adapter and on to the factory that made it. DXGI objects
        // from different factories should not be mixed, so a freshly made factory would not serve
        // here. The two intermediate references are given back on the way.
        if (SUCCEEDED(gDevice->QueryInterface(IidOf<IDXGIDevice>(), reinterpret_cast<void**>(&dxgiDevice))) &&
            dxgiDevice != nullptr)
        {
            IDXGIAdapter* adapter = nullptr;
            if (SUCCEEDED(dxgiDevice->GetParent(IID_IDXGIAdapter, reinterpret_cast<void**>(&adapter))) &&
                adapter != nullptr)
            {
                if (FAILED(adapter->GetParent(IID_IDXGIFactory4, reinterpret_cast<void**>(&gFactory))))
                    ReleaseAndClear(gFactory);
                adapter->Release();
            }
            dxgiDevice->Release();
        }
    }
    ReleaseAndClear(gFactory2);
    if (gFactory != nullptr)
        gFactory->QueryInterface(kIIDDXGIFactory2, reinterpret_cast<void**>(&gFactory2));
}

// Returns the objects and the LUID to their initial state so that initialization can be tried
// again. The loaded modules are kept.
void ReleaseAllAfterFailure()
{
    ReleaseAndClear(gOutput);
    ReleaseAndClear(gFactory);
    ReleaseAndClear(gFactory2);
    ReleaseAndClear(gDevice2);
    ReleaseAndClear(gDevice1);
    ReleaseAndClear(gDevice);
    ReleaseAndClear(gContext);
    ReleaseAndClear(gContext2);
    gAdapterLuid = 0;
}
} // namespace

// Device creation takes the first level in the list that the adapter supports, so order is
// preference. Forced levels come first, lowest first when several are given, and the three
// defaults follow as a fallback: with force-feature-level-9-3 the list is 9_3, 11_0, 10_1, 10_0.
std::vector<D3D_FEATURE_LEVEL> BuildD3D11FeatureLevelList()
{
    static const struct
    {
        const char* option;
        D3D_FEATURE_LEVEL level;
    } kForced[] = {
        {"force-feature-level-9-1", D3D_FEATURE_LEVEL_9_1},   {"force-feature-level-9-2", D3D_FEATURE_LEVEL_9_2},
        {"force-feature-level-9-3", D3D_FEATURE_LEVEL_9_3},   {"force-feature-level-10-0", D3D_FEATURE_LEVEL_10_0},
        {"force-feature-level-10-1", D3D_FEATURE_LEVEL_10_1}, {"force-feature-level-11-0", D3D_FEATURE_LEVEL_11_0}};
    std::vector<D3D_FEATURE_LEVEL> levels;
    for (const auto& forced : kForced)
        if (HasARGV(forced.option))
            levels.push_back(forced.level);
    levels.push_back(D3D_FEATURE_LEVEL_11_0);
    levels.push_back(D3D_FEATURE_LEVEL_10_1);
    levels.push_back(D3D_FEATURE_LEVEL_10_0);
    return levels;
}

// Makes a new factory on each call and drops the old one, so a pointer borrowed earlier from
// GetDXGIFactory must not be kept across it. gFactory2 is dropped too and is filled again in
// QueryNewerInterfaces.
bool LoadDXGIFactory()
{
    // Also reached before any device is made (adapter searches, secondary
    // displays): "dxgi.dll" must be loadable then too.
    RegisterD3D11SystemModule();
    if (gDxgiModule == nullptr)
        gDxgiModule = LoadD3D11Module(gDxgiName);
    if (gDxgiModule == nullptr)
        return false;
    ReleaseAndClear(gFactory);
    ReleaseAndClear(gFactory2);
    HRESULT hr = E_FAIL;
    CreateFactoryFunc create =
        reinterpret_cast<CreateFactoryFunc>(FindD3D11ModuleExport(gDxgiModule, "CreateDXGIFactory1"));
    if (create == nullptr)
        create = reinterpret_cast<CreateFactoryFunc>(FindD3D11ModuleExport(gDxgiModule, "CreateDXGIFactory"));
    if (create != nullptr)
        hr = create(IID_IDXGIFactory4, reinterpret_cast<void**>(&gFactory));
    else
    {
        // This machine's DXGI makes its one factory interface through the
        // DXGI 1.3 entry point only.
        CreateFactory2Func create2 =
            reinterpret_cast<CreateFactory2Func>(FindD3D11ModuleExport(gDxgiModule, "CreateDXGIFactory2"));
        if (create2 != nullptr)
            hr = create2(0, IID_IDXGIFactory4, reinterpret_cast<void**>(&gFactory));
    }
    if (FAILED(hr))
        ReleaseAndClear(gFactory);
    return gFactory != nullptr;
}

// The returned adapter carries a reference the caller must release; those that do not match are
// released on the way. Enumeration fails past the last adapter, which ends the loop with null. The
// search replaces gFactory, as LoadDXGIFactory does.
IDXGIAdapter* FindDXGIAdapterByLuid(uint64_t luid)
{
    if (!LoadDXGIFactory())
        return nullptr;
    for (UINT i = 0;; ++i)
    {
        IDXGIAdapter* adapter = nullptr;
        if (FAILED(gFactory->EnumAdapters(i, &adapter)) || adapter == nullptr)
        {
            ReleaseAndClear(adapter);
            return nullptr;
        }
        DXGI_ADAPTER_DESC1 desc;
        std::memset(&desc, 0, sizeof(desc));
        if (SUCCEEDED(adapter->GetDesc1(&desc)) && LuidValue(desc.AdapterLuid) == luid)
            return adapter;
        adapter->Release();
    }
}

// Returns output n with a reference for the caller, or null when the adapter has fewer outputs.
// Zero also answers null, and zero is what OptionValue gives when no option is set, so by default
// no particular output is chosen.
IDXGIOutput* GetDXGIAdapterOutput(IDXGIAdapter* adapter, int n)
{
    if (adapter == nullptr || n <= 0)
        return nullptr;
    IDXGIOutput* output = nullptr;
    for (int i = 0; i <= n; ++i)
    {
        ReleaseAndClear(output);
        if (FAILED(adapter->EnumOutputs(UINT(i), &output)))
        {
            ReleaseAndClear(output);
            return nullptr;
        }
    }
    return output;
}

bool InitializeD3D11()
{
    // 1.
    std::vector<D3D_FEATURE_LEVEL> levels = BuildD3D11FeatureLevelList();

    // 2.
    RegisterD3D11SystemModule();
    if (gD3D11Module == nullptr)
        gD3D11Module = LoadD3D11Module(gD3D11Name);
    if (gD3D11Module == nullptr)
    {
        printf_console("d3d11: no D3D11 installed\n");
        ReleaseAllAfterFailure();
        return false;
    }
    PFN_D3D11_CREATE_DEVICE createDevice =
        reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(FindD3D11ModuleExport(gD3D11Module, gCreateDeviceName));
    // The real export must be found even when a test function is going to replace it just below.
    if (createDevice == nullptr)
    {
        printf_console("d3d11: D3D11CreateDevice not found\n");
        ReleaseAllAfterFailure();
        return false;
    }
    if (gCreateDeviceForTests != nullptr)
        createDevice = gCreateDeviceForTests;

    // 3.
    UINT flags = HasARGV("force-d3d11-no-singlethreaded") ? 0u : UINT(D3D11_CREATE_DEVICE_SINGLETHREADED);
    // The flags combine: by default the device is single-threaded, 0x1, and this switch adds 0x8,
    // giving 0x9. A single-threaded device does no locking of its own, so its callers must not use
    // it from several threads at once.
    if (HasARGV("force-d3d11-nothreads"))
        flags |= D3D11_CREATE_DEVICE_PREVENT_INTERNAL_THREADING_OPTIMIZATIONS;

    // 4.
    IDXGIAdapter* adapter = nullptr;
    uint64_t vrLuid = 0;
    // A VR device with an identifier overrides the index option. If no adapter has its LUID, the
    // result is null and the default adapter is used, not the one the option names.
    if (GetVRAdapterLuid(&vrLuid))
        adapter = FindDXGIAdapterByLuid(vrLuid);
    else
        adapter = EnumerateToAdapter(OptionValue(gGpuIndexOption));

    // 5.
    if (adapter != nullptr)
    {
        DXGI_ADAPTER_DESC1 desc;
        std::memset(&desc, 0, sizeof(desc));
        adapter->GetDesc1(&desc);
        gAdapterLuid = LuidValue(desc.AdapterLuid);
        const int outputIndex = OptionValue(gOutputIndexOption);
        if (outputIndex < 0)
            printf_console("d3d11: adapter index %d names no output; full screen uses the window's output\n",
                           outputIndex);
        ReleaseAndClear(gOutput);
        gOutput = GetDXGIAdapterOutput(adapter, outputIndex);
    }

    // 6.
    const bool warp = HasARGV("force-driver-type-warp");
    bool called = false;
    HRESULT hr = S_OK;
    // An existing device is kept. hr is still S_OK then, and the code goes straight on to refresh
    // the newer interfaces.
    if (gDevice == nullptr)
    {
        D3D_FEATURE_LEVEL chosen = D3D_FEATURE_LEVEL_11_0;
        bool tryWarp = warp;
        // 7.
        if (!warp)
        {
            called = true;
            // Direct3D 11 rejects an explicit adapter together with the HARDWARE driver type, so
            // UNKNOWN goes with an adapter and HARDWARE with none.
            hr = createDevice(adapter, adapter != nullptr ? D3D_DRIVER_TYPE_UNKNOWN : D3D_DRIVER_TYPE_HARDWARE, nullptr,
                              flags, levels.data(), UINT(levels.size()), D3D11_SDK_VERSION, &gDevice, &chosen,
                              &gContext);
            // A failed hardware attempt falls back to the software rasterizer in batch mode alone;
            // elsewhere it is reported as an error.
            if (FAILED(hr) || gDevice == nullptr || gContext == nullptr)
                tryWarp = HasARGV("batchmode");
        }
        // 8.
        if (tryWarp && (gDevice == nullptr || gContext == nullptr || FAILED(hr)))
        {
            // WARP brings its own adapter, so the chosen one and its output no longer apply. The
            // device and context are cleared as well, in case the first attempt filled one of
            // them.
            ReleaseAndClear(adapter);
            ReleaseAndClear(gOutput);
            ReleaseAndClear(gDevice);
            ReleaseAndClear(gContext);
            called = true;
            hr = createDevice(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, flags, levels.data(), UINT(levels.size()),
                              D3D11_SDK_VERSION, &gDevice, &chosen, &gContext);
        }
        if (FAILED(hr) || gDevice == nullptr || gContext == nullptr)
        {
            // 10.
            if (called)
                printf_console("d3d11: failed to create D3D11 device (0x%08x)\n", unsigned(FAILED(hr) ? hr : E_FAIL));
            ReleaseAndClear(adapter);
            ReleaseAllAfterFailure();
            return false;
        }
    }

    // 9.
    ReleaseAndClear(adapter);
    QueryNewerInterfaces();
    gInitialized = true;
    return true;
}

// The swap chain, the resolve textures and the blit resources were made from the device, so they
// go before it. The modules stay loaded.
void CleanupD3D11()
{
    // The window's swap chain first, out of full screen.
    ReleaseD3D11SwapChain();
    GetD3D11ResolveTextureCache().Release();
    ReleaseD3D11InternalBlit();
    // Whatever exists is released: a device without a factory (its
    // adapter's walk failed), or a factory made for an adapter search
    // without a device, would otherwise outlive the back-end.
    if (gDevice == nullptr && gContext == nullptr && gFactory == nullptr && gFactory2 == nullptr && gOutput == nullptr)
        return;
    // The swap chain and its surfaces come with the presentation code; none
    // exists yet to leave full screen or to release.
    if (gContext != nullptr)
    {
        // Unbinds everything from the pipeline, then flushes, because Direct3D 11 puts off
        // destroying objects until the context is flushed. Both need the context, so they come
        // before its release.
        gContext->ClearState();
        gContext->Flush();
    }
    ReleaseAndClear(gContext);
    ReleaseAndClear(gContext2);
    ReleaseAndClear(gDevice1);
    ReleaseAndClear(gDevice2);
    ReleaseAndClear(gDevice);
    ReleaseAndClear(gOutput);
    ReleaseAndClear(gFactory);
    ReleaseAndClear(gFactory2);
    gAdapterLuid = 0;
    gInitialized = false;
}

// This and the accessors below lend their pointer: no reference is added, and it is null before
// initialization and after cleanup. Device1, Device2 and Context2 may also be null beside a
// working device.
ID3D11Device* GetD3D11Device()
{
    return gDevice;
}
ID3D11Device1* GetD3D11Device1()
{
    return gDevice1;
}
ID3D11Device2* GetD3D11Device2()
{
    return gDevice2;
}
ID3D11DeviceContext* GetD3D11Context()
{
    return gContext;
}
ID3D11DeviceContext2* GetD3D11Context2()
{
    return gContext2;
}
IDXGIFactory4* GetDXGIFactory()
{
    return gFactory;
}
IUnknown* GetDXGIFactory2()
{
    return gFactory2;
}
// 0 until an adapter has been chosen explicitly; a device made on the default adapter leaves it at
// 0.
uint64_t GetD3D11AdapterLuid()
{
    return gAdapterLuid;
}
IDXGIOutput* GetD3D11FullscreenOutput()
{
    return gOutput;
}
bool IsD3D11Initialized()
{
    return gInitialized;
}

namespace
{
template <typename T> void SetDebugName(T* object, const char* name)
{
    if (object == nullptr || name == nullptr)
        return;
    // Removes the old name before the new one is stored, because the debug layer warns when
    // private data is replaced by data of another size. The length leaves out the terminator:
    // "abc" is stored as 3 bytes.
    object->SetPrivateData(WKPDID_D3DDebugObjectName, 0, nullptr);
    object->SetPrivateData(WKPDID_D3DDebugObjectName, UINT(std::strlen(name)), name);
}
} // namespace

void SetD3D11DebugName(ID3D11DeviceChild* object, const char* name)
{
    SetDebugName(object, name);
}

void SetD3D11DebugName(ID3D11Device* object, const char* name)
{
    SetDebugName(object, name);
}

// Keeps the addresses, so both integers must stay alive until InitializeD3D11 has read them. Null
// for either goes back to index 0.
void SetD3D11AdapterOptions(const int* gpuIndex, const int* outputIndex)
{
    gGpuIndexOption = gpuIndex;
    gOutputIndexOption = outputIndex;
}

// Null restores a default name. The handles are freed and cleared because a load is attempted only
// when the handle is null; otherwise the new names would have no effect. The strings are not
// copied and must outlive their use.
void SetD3D11ModuleNamesForTests(const char* d3d11, const char* dxgi, const char* createDevice)
{
    gD3D11Name = d3d11 != nullptr ? d3d11 : "d3d11.dll";
    gDxgiName = dxgi != nullptr ? dxgi : "dxgi.dll";
    gCreateDeviceName = createDevice != nullptr ? createDevice : "D3D11CreateDevice";
    if (gD3D11Module != nullptr)
        FreeD3D11Module(gD3D11Module);
    gD3D11Module = nullptr;
    if (gDxgiModule != nullptr)
        FreeD3D11Module(gDxgiModule);
    gDxgiModule = nullptr;
}

// Null brings back the module's own export.
void SetD3D11CreateDeviceForTests(PFN_D3D11_CREATE_DEVICE createDevice)
{
    gCreateDeviceForTests = createDevice;
}
