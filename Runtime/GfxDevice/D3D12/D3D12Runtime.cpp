/*
 * Brings up the D3D12 runtime and keeps it in file-level globals: the two modules, the DXGI
 * factory, adapter and output, the device and its one direct queue, plus limits read once from the
 * device. Loading runs as a straight chain in which each step needs the ones before it, and a
 * fatal failure unloads whatever was already made. The getters merely read the globals, while the
 * setters store choices that the next load picks up. Nothing here takes a lock, so loading and
 * unloading must not overlap with other use.
 */
#include "Runtime/GfxDevice/D3D12/D3D12Runtime.h"

#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D12/D3D12Modules.h"

#include <cstring>

namespace
{
typedef HRESULT(STDMETHODCALLTYPE* CreateFactoryFunc)(UINT flags, REFIID iid, void** factory);

void* gRuntimeModule = nullptr;
void* gDxgiModule = nullptr;
bool gDebugLayerOn = false;
IDXGIFactory4* gFactory = nullptr;
IDXGIAdapter3* gAdapter = nullptr;
IDXGIOutput* gOutput = nullptr;
bool gWarp = false;
ID3D12Device* gDevice = nullptr;
ID3D12CommandQueue* gQueue = nullptr;
PFN_D3D12_SERIALIZE_ROOT_SIGNATURE gSerializeRootSignature = nullptr;
// Indexed by descriptor heap type, 0 to 3.
uint32_t gDescriptorIncrements[4] = {};
uint32_t gBindingTier = 0;
uint32_t gFeatureLevel = D3D_FEATURE_LEVEL_11_0;
// The two indices, the forced queue failure and the module names below survive an unload, so they
// also apply to later loads.
uint32_t gAdapterIndex = 0;
uint32_t gOutputIndex = 0;
HRESULT gQueueFailureForTests = S_OK;
const char* gRuntimeName = "d3d12.dll";
const char* gDxgiName = "dxgi.dll";

// Codes print as eight hexadecimal digits, as HRESULTs are written.
unsigned Code(HRESULT hr)
{
    return static_cast<unsigned>(hr);
}

// Returns false so that a load step can report, undo the partial load and leave in one statement.
// The message is printed as plain text, whereas the overload below uses its argument as a format
// that must take exactly one unsigned code.
bool Fail(const char* message)
{
    printf_console("%s", message);
    UnloadD3D12Runtime();
    return false;
}

bool Fail(const char* format, HRESULT hr)
{
    printf_console(format, Code(hr));
    UnloadD3D12Runtime();
    return false;
}

// Clearing the caller's pointer makes a second release harmless, which lets the unload run after a
// load that stopped at any step.
template <typename T> void ReleaseAndClear(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}
} // namespace

// Needs the runtime module loaded, and must run before the device is created, since the layer does
// not apply to an existing device. It leaves the unloading after a failure to its caller.
bool EnableD3D12DebugLayer()
{
    PFN_D3D12_GET_DEBUG_INTERFACE getDebug = reinterpret_cast<PFN_D3D12_GET_DEBUG_INTERFACE>(
        FindD3D12ModuleExport(gRuntimeModule, "D3D12GetDebugInterface"));
    if (getDebug == nullptr)
    {
        printf_console("d3d12: D3D12GetDebugInterface not found.\n");
        return false;
    }
    ID3D12Debug* debug = nullptr;
    const HRESULT hr = getDebug(IidOf<ID3D12Debug>(), reinterpret_cast<void**>(&debug));
    if (FAILED(hr) || debug == nullptr)
    {
        // A call that succeeds but yields no object is reported as E_FAIL; the load steps below do
        // the same.
        printf_console("d3d12: could not get the debug interface (0x%08x).\n", Code(FAILED(hr) ? hr : E_FAIL));
        return false;
    }
    debug->EnableDebugLayer();
    debug->Release();
    gDebugLayerOn = true;
    return true;
}

void SuppressD3D12DebugMessages()
{
    // The info queue exists only with the debug layer; vkd3d offers none
    // (its debug checks are Vulkan's validation layer), so there is no
    // filter to add here. The query stays so that a runtime that has one is
    // asked, and its reference given back.
    static const IID kInfoQueue = {0x0742a90b, 0xc387, 0x483f, {0xb9, 0x46, 0x30, 0xa7, 0xe4, 0xe6, 0x14, 0x58}};
    if (gDevice == nullptr)
        return;
    IUnknown* queue = nullptr;
    if (SUCCEEDED(gDevice->QueryInterface(kInfoQueue, reinterpret_cast<void**>(&queue))) && queue != nullptr)
        queue->Release();
}

// Index 0 gives null without asking the adapter, so null means that no particular output was
// chosen. For index 2 the loop fetches outputs 0, 1 and 2, releases the first two and returns the
// last with a reference the caller owns. An index past the last output also gives null, as the
// pointer is cleared before the call that fails.
IDXGIOutput* FindDXGIOutput(IDXGIAdapter* adapter, uint32_t index)
{
    if (index == 0 || adapter == nullptr)
        return nullptr;
    IDXGIOutput* output = nullptr;
    for (uint32_t i = 0; i <= index; ++i)
    {
        ReleaseAndClear(output);
        if (FAILED(adapter->EnumOutputs(i, &output)))
            return output;
    }
    return output;
}

// Call it again only after an unload, because it overwrites the globals without releasing what
// they held. On false everything has already been unloaded.
bool LoadD3D12Runtime()
{
    RegisterD3D12SystemModules();
    gRuntimeModule = LoadD3D12Module(gRuntimeName);
    if (gRuntimeModule == nullptr)
        return Fail("d3d12: no D3D12 installed.\n");
    printf_console("d3d12: loaded!\n");
    gDxgiModule = LoadD3D12Module(gDxgiName);
    if (gDxgiModule == nullptr)
        return Fail("d3d12: could not load dxgi.dll.\n");

    // The debug layer comes before the factory, whose creation flag depends on it, and before the
    // device. If the layer was asked for and cannot be had, the load fails instead of going on
    // without it.
    if (HasARGV("force-d3d12-debug") && !EnableD3D12DebugLayer())
    {
        UnloadD3D12Runtime();
        return false;
    }

    CreateFactoryFunc createFactory =
        reinterpret_cast<CreateFactoryFunc>(FindD3D12ModuleExport(gDxgiModule, "CreateDXGIFactory2"));
    if (createFactory == nullptr)
        return Fail("d3d12: CreateDXGIFactory not found.\n");
    HRESULT hr = createFactory(gDebugLayerOn ? DXGI_CREATE_FACTORY_DEBUG : 0, IID_IDXGIFactory4,
                               reinterpret_cast<void**>(&gFactory));
    if (FAILED(hr) || gFactory == nullptr)
        return Fail("d3d12: could not create a DXGI factory (0x%08x).\n", FAILED(hr) ? hr : E_FAIL);

    IDXGIAdapter* adapter = nullptr;
    // The WARP path ignores the adapter and output indices, and gOutput stays null.
    if (HasARGV("force-driver-type-warp"))
    {
        hr = gFactory->EnumWarpAdapter(IID_IDXGIAdapter, reinterpret_cast<void**>(&adapter));
        if (FAILED(hr) || adapter == nullptr)
            return Fail("d3d12: could not enum WARP adapter (0x%08x).\n", FAILED(hr) ? hr : E_FAIL);
        gWarp = true;
    }
    else
    {
        // An index past the last adapter fails the load and does not fall back to another one.
        // With index 5 and two adapters, the call for 2 fails, the pointer is cleared and the
        // check below reports the error.
        for (uint32_t i = 0; i <= gAdapterIndex; ++i)
        {
            ReleaseAndClear(adapter);
            if (FAILED(gFactory->EnumAdapters(i, &adapter)))
            {
                ReleaseAndClear(adapter);
                break;
            }
        }
        if (adapter == nullptr)
            return Fail("d3d12: could not find an adapter (0x%08x).\n", HRESULT(0x8000FFFFu));
        gOutput = FindDXGIOutput(adapter, gOutputIndex);
    }

    hr = adapter->QueryInterface(IID_IDXGIAdapter3, reinterpret_cast<void**>(&gAdapter));
    // gAdapter holds its own reference by now. Releasing before the check means the failure path
    // does not leak the first one.
    adapter->Release();
    if (FAILED(hr) || gAdapter == nullptr)
        return Fail("d3d12: QueryInterface failed for IDXGIAdapter3 (0x%08x).\n", FAILED(hr) ? hr : E_FAIL);

    PFN_D3D12_CREATE_DEVICE createDevice =
        reinterpret_cast<PFN_D3D12_CREATE_DEVICE>(FindD3D12ModuleExport(gRuntimeModule, "D3D12CreateDevice"));
    if (createDevice == nullptr)
        return Fail("d3d12: D3D12CreateDevice not found.\n");
    // 11.0 is the minimum asked for; the highest level the device supports is queried further
    // down.
    hr = createDevice(gAdapter, D3D_FEATURE_LEVEL_11_0, IidOf<ID3D12Device>(), reinterpret_cast<void**>(&gDevice));
    if (FAILED(hr) || gDevice == nullptr)
        return Fail("d3d12: failed to create D3D12 device (0x%08x).\n", FAILED(hr) ? hr : E_FAIL);

    gSerializeRootSignature = reinterpret_cast<PFN_D3D12_SERIALIZE_ROOT_SIGNATURE>(
        FindD3D12ModuleExport(gRuntimeModule, "D3D12SerializeRootSignature"));
    if (gSerializeRootSignature == nullptr)
        return Fail("d3d12: D3D12SerializeRootSignature not found.\n");

    // Every submission goes through this queue, so a failed creation fails
    // the load rather than leaving a device without one.
    D3D12_COMMAND_QUEUE_DESC queueDesc;
    std::memset(&queueDesc, 0, sizeof(queueDesc));
    queueDesc.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
    queueDesc.Priority = D3D12_COMMAND_QUEUE_PRIORITY_NORMAL;
    queueDesc.Flags = D3D12_COMMAND_QUEUE_FLAG_DISABLE_GPU_TIMEOUT;
    queueDesc.NodeMask = 0;
    // A forced result other than S_OK replaces the call, so gQueue stays null and the load takes
    // its failure path.
    hr = gQueueFailureForTests != S_OK
             ? gQueueFailureForTests
             : gDevice->CreateCommandQueue(&queueDesc, IidOf<ID3D12CommandQueue>(), reinterpret_cast<void**>(&gQueue));
    if (FAILED(hr) || gQueue == nullptr)
        return Fail("d3d12: failed to create the command queue (0x%08x).\n", FAILED(hr) ? hr : E_FAIL);

    for (int type = 0; type < 4; ++type)
        gDescriptorIncrements[type] =
            gDevice->GetDescriptorHandleIncrementSize(static_cast<D3D12_DESCRIPTOR_HEAP_TYPE>(type));

    D3D12_FEATURE_DATA_D3D12_OPTIONS options;
    std::memset(&options, 0, sizeof(options));
    hr = gDevice->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS, &options, sizeof(options));
    if (FAILED(hr))
        return Fail("d3d12: failed to check D3D12 feature support (0x%08x).\n", hr);
    gBindingTier = uint32_t(options.ResourceBindingTier);

    // The query answers with the highest level in this list that the device supports, so a level
    // above 12.1 is reported as 12.1.
    static const D3D_FEATURE_LEVEL kLevels[] = {D3D_FEATURE_LEVEL_9_3,  D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_10_1,
                                                D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_12_0,
                                                D3D_FEATURE_LEVEL_12_1};
    D3D12_FEATURE_DATA_FEATURE_LEVELS levels;
    std::memset(&levels, 0, sizeof(levels));
    levels.NumFeatureLevels = sizeof(kLevels) / sizeof(kLevels[0]);
    levels.pFeatureLevelsRequested = kLevels;
    hr = gDevice->CheckFeatureSupport(D3D12_FEATURE_FEATURE_LEVELS, &levels, sizeof(levels));
    // Unlike the options query, this failure is not fatal: the device was created with 11.0 as its
    // minimum, so that level is known to hold.
    if (hr != 0)
    {
        printf_console("d3d12: failed to get the feature level (0x%08x). Defaulting to 11.0.\n", Code(hr));
        gFeatureLevel = D3D_FEATURE_LEVEL_11_0;
    }
    else
        gFeatureLevel = uint32_t(levels.MaxSupportedFeatureLevel);

    SuppressD3D12DebugMessages();
    return true;
}

// Also cleans up after a partial load, so each step copes with what was never made. Objects go
// before the modules that hold their code.
void UnloadD3D12Runtime()
{
    // The queue holds a reference to the device, so it has to go first or it would be counted as a
    // live object below.
    ReleaseAndClear(gQueue);
    // Every object made on the device holds a reference to it: what is left
    // after the runtime's own is a live object.
    uint32_t live = 0;
    // Release returns the references that remain. If one buffer is still alive and holds a single
    // reference, live is 1, the message is printed and the runtime module stays mapped.
    if (gDevice != nullptr)
        live = uint32_t(gDevice->Release());
    gDevice = nullptr;
    if (live != 0)
        printf_console("d3d12: %u live objects at the device's release.\n", live);
    ReleaseAndClear(gOutput);
    ReleaseAndClear(gAdapter);
    ReleaseAndClear(gFactory);
    if (gDxgiModule != nullptr)
        FreeD3D12Module(gDxgiModule);
    gDxgiModule = nullptr;
    // The live objects' code stays mapped: the runtime is not freed under
    // them.
    if (gRuntimeModule != nullptr && live == 0)
        FreeD3D12Module(gRuntimeModule);
    // The handle is dropped even when the module was kept, so the next load asks for the module
    // afresh.
    gRuntimeModule = nullptr;
    gDebugLayerOn = false;
    gWarp = false;
    gSerializeRootSignature = nullptr;
    std::memset(gDescriptorIncrements, 0, sizeof(gDescriptorIncrements));
    gBindingTier = 0;
    gFeatureLevel = D3D_FEATURE_LEVEL_11_0;
}

// This getter and the others that return interfaces add no reference. The caller must not release
// the result, nor use it after an unload unless it took a reference of its own.
ID3D12Device* GetD3D12Device()
{
    return gDevice;
}
ID3D12CommandQueue* GetD3D12CommandQueue()
{
    return gQueue;
}
uint32_t GetD3D12FeatureLevel()
{
    return gFeatureLevel;
}
uint32_t GetD3D12ResourceBindingTier()
{
    return gBindingTier;
}
IDXGIFactory4* GetD3D12DXGIFactory()
{
    return gFactory;
}
IDXGIAdapter3* GetD3D12Adapter()
{
    return gAdapter;
}
IDXGIOutput* GetD3D12Output()
{
    return gOutput;
}
bool IsD3D12WarpAdapter()
{
    return gWarp;
}
bool IsD3D12DebugLayerOn()
{
    return gDebugLayerOn;
}
uint32_t GetD3D12DescriptorIncrement(D3D12_DESCRIPTOR_HEAP_TYPE type)
{
    // The unsigned conversion lets one comparison reject negative values as well as those above 3;
    // both give 0, as does a runtime that is not loaded.
    const unsigned index = unsigned(type);
    return index < 4 ? gDescriptorIncrements[index] : 0;
}
PFN_D3D12_SERIALIZE_ROOT_SIGNATURE GetD3D12SerializeRootSignature()
{
    return gSerializeRootSignature;
}
// Has no effect on an adapter already in use; it is read at the next load.
void SetD3D12AdapterIndex(uint32_t adapter)
{
    gAdapterIndex = adapter;
}
void SetD3D12OutputIndex(uint32_t output)
{
    gOutputIndex = output;
}
void SetD3D12QueueFailureForTests(HRESULT result)
{
    gQueueFailureForTests = result;
}
// The pointers are kept, not the text, so the strings must outlive every load that uses them. Null
// restores the default name.
void SetD3D12ModuleNamesForTests(const char* runtime, const char* dxgi)
{
    gRuntimeName = runtime != nullptr ? runtime : "d3d12.dll";
    gDxgiName = dxgi != nullptr ? dxgi : "dxgi.dll";
}
