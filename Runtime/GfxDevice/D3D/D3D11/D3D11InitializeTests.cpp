/*
 * Runs the Direct3D 11 start-up and clean-up under chosen command lines and adapter options, and
 * compares what the device creation was asked for, what was printed and what is still held. The
 * fixture puts a recording function in place of D3D11CreateDevice; it notes each call in a global
 * list, then fails it or passes it on, so a successful case works with a real device. The cases
 * run in tables, and each row has to clear the list and clean up after itself because the device
 * and the options are process-wide. After each test the fixture undoes its overrides and checks
 * that no object is alive and that the debug layer reported nothing.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Initialize.h"

#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Objects/VRDevice.h"
#include "Runtime/Objects/VRDeviceForTests.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace d3d11_initialize_tests
{
// printf_console writes to the standard output until a log file is open.
class ConsoleCapture
{
public:
    // Capturing starts at construction, so the object must be declared before the call whose
    // output is compared. Googletest allows one capture of the standard output at a time, so two
    // of these must not overlap.
    ConsoleCapture() { ::testing::internal::CaptureStdout(); }
    // Ends the capture when an ASSERT leaves the scope before Text() was called; otherwise the
    // next case could not start a capture of its own.
    ~ConsoleCapture() { Text(); }
    const std::string& Text()
    {
        // A capture can be collected once. The flag lets Text() be called again, as the destructor
        // does, and return the stored string.
        if (!m_Taken)
        {
            // Characters still in the stdio buffer have to reach the redirected stream before it
            // is read.
            std::fflush(stdout);
            m_Text = ::testing::internal::GetCapturedStdout();
            m_Taken = true;
        }
        return m_Text;
    }

private:
    bool m_Taken = false;
    std::string m_Text;
};

// What the creation asked of D3D11CreateDevice, call by call; the calls
// whose driver type the test fails answer E_FAIL, the others go to the
// layer.
struct CreateCall
{
    // Only whether an adapter was given is kept, not the pointer, so a record holds no reference
    // and can be compared after the clean-up.
    bool hadAdapter;
    D3D_DRIVER_TYPE driverType;
    UINT flags;
    // A copy, because the caller's array need not outlive the call. In the expected rows of the
    // option table an empty list stands for the default 11_0, 10_1, 10_0.
    std::vector<D3D_FEATURE_LEVEL> levels;
    UINT sdkVersion;
};
// Global because the creation hook is a plain function without a user pointer. Tests that create
// several devices clear it before each case, or the counts would add up.
std::vector<CreateCall> gCalls;
// Applies to every driver type but WARP, so also to D3D_DRIVER_TYPE_UNKNOWN, the type that goes
// with an explicit adapter.
bool gFailHardware = false;
bool gFailWarp = false;

// The signature and calling convention must match PFN_D3D11_CREATE_DEVICE. The call is recorded
// before the decision to fail, so refused attempts count too: hardware failing and WARP succeeding
// leaves two records.
HRESULT STDMETHODCALLTYPE RecordingCreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software,
                                                UINT flags, const D3D_FEATURE_LEVEL* levels, UINT levelCount,
                                                UINT sdkVersion, ID3D11Device** device, D3D_FEATURE_LEVEL* chosen,
                                                ID3D11DeviceContext** context)
{
    gCalls.push_back({adapter != nullptr, driverType, flags,
                      std::vector<D3D_FEATURE_LEVEL>(levels, levels + levelCount), sdkVersion});
    const bool fail = driverType == D3D_DRIVER_TYPE_WARP ? gFailWarp : gFailHardware;
    if (fail)
        return E_FAIL;
    // Device, level and context come from the real function, so the interface queries that follow
    // meet real objects.
    return D3D11CreateDevice(adapter, driverType, software, flags, levels, levelCount, sdkVersion, device, chosen,
                             context);
}

// Each test starts with an empty call list, no forced failure, gpu 0 and output 0. A test that
// needs command-line options, or none for certain, calls SetArgs itself.
class D3D11InitializeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gCalls.clear();
        gFailHardware = gFailWarp = false;
        SetD3D11CreateDeviceForTests(&RecordingCreateDevice);
        // The addresses are registered once and the values are read at each InitializeD3D11, so a
        // test changes a choice by assigning m_Gpu or m_Output.
        SetD3D11AdapterOptions(&m_Gpu, &m_Output);
    }
    void TearDown() override
    {
        // Comes first, while the modules are still loaded: resetting the module names below frees
        // them, and releasing a COM object runs code inside its module.
        CleanupD3D11();
        SetupArgv(0, nullptr);
        SetD3D11CreateDeviceForTests(nullptr);
        SetD3D11ModuleNamesForTests(nullptr, nullptr, nullptr);
        // Withdraws the addresses of m_Gpu and m_Output, which die with the fixture.
        SetD3D11AdapterOptions(nullptr, nullptr);
        WithholdDxgiVulkanExportForTests(nullptr);
        SetIVRDevice(nullptr);
        // Counted after the clean-up, so a reference a test forgot to release fails that test
        // instead of disturbing a later one.
        EXPECT_EQ(GetLiveD3D11ObjectCountForTests(), 0);
        EXPECT_EQ(GetLiveDxgiVulkanObjectCountForTests(), 0);
        // Neither a debug check of the layer nor its leak audit spoke.
        EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
    }
    // Builds an argv from the options alone: {"-batchmode"} becomes "player", "-batchmode" with a
    // count of 2. The strings and pointers live in members, so they stay valid until the next call
    // or the end of the fixture.
    void SetArgs(std::vector<std::string> args)
    {
        m_Args = std::move(args);
        // Must precede the collection of pointers: inserting at the front moves the strings, and
        // pointers taken earlier would no longer be valid.
        m_Args.insert(m_Args.begin(), "player");
        m_Pointers.clear();
        for (const std::string& arg : m_Args)
            m_Pointers.push_back(arg.c_str());
        SetupArgv(int(m_Pointers.size()), m_Pointers.data());
    }
    // Checks the stored pointers and the live object counts together. A null global alone would
    // not reveal an object whose reference was dropped without a Release.
    static void ExpectNothingHeld()
    {
        EXPECT_EQ(GetD3D11Device(), nullptr);
        EXPECT_EQ(GetD3D11Device1(), nullptr);
        EXPECT_EQ(GetD3D11Device2(), nullptr);
        EXPECT_EQ(GetD3D11Context(), nullptr);
        EXPECT_EQ(GetD3D11Context2(), nullptr);
        EXPECT_EQ(GetDXGIFactory(), nullptr);
        EXPECT_EQ(GetDXGIFactory2(), nullptr);
        EXPECT_EQ(GetD3D11FullscreenOutput(), nullptr);
        EXPECT_EQ(GetD3D11AdapterLuid(), 0u);
        EXPECT_EQ(GetLiveD3D11ObjectCountForTests(), 0);
        EXPECT_EQ(GetLiveDxgiVulkanObjectCountForTests(), 0);
    }

    int m_Gpu = 0;
    int m_Output = 0;
    std::vector<std::string> m_Args;
    std::vector<const char*> m_Pointers;
};

const D3D_FEATURE_LEVEL k91 = D3D_FEATURE_LEVEL_9_1, k92 = D3D_FEATURE_LEVEL_9_2, k93 = D3D_FEATURE_LEVEL_9_3,
                        k100 = D3D_FEATURE_LEVEL_10_0, k101 = D3D_FEATURE_LEVEL_10_1, k110 = D3D_FEATURE_LEVEL_11_0;

// The result follows the fixed order of the levels, not the order on the command line, and forcing
// a level adds an entry without removing the default one. Forcing 11_0 and then 9_3 gives 9_3,
// 11_0, 11_0, 10_1, 10_0.
TEST_F(D3D11InitializeTest, ForcedFeatureLevelsMoveToTheFrontOfTheList)
{
    const struct
    {
        std::vector<std::string> args;
        std::vector<D3D_FEATURE_LEVEL> levels;
    } cases[] = {
        {{}, {k110, k101, k100}},
        {{"-force-feature-level-10-0"}, {k100, k110, k101, k100}},
        {{"-force-feature-level-9-1"}, {k91, k110, k101, k100}},
        {{"-force-feature-level-11-0", "-force-feature-level-9-3"}, {k93, k110, k110, k101, k100}},
        {{"-force-feature-level-9-2", "-force-feature-level-9-1", "-force-feature-level-10-1"},
         {k91, k92, k101, k110, k101, k100}},
        // Near misses name no level.
        {{"-force-feature-level-12-0", "-force-feature-level-9", "-force-feature-level-9-10"}, {k110, k101, k100}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args.empty() ? std::string("none") : c.args[0]);
        SetArgs(c.args);
        // The list is built from the arguments alone; no device is created here.
        EXPECT_EQ(BuildD3D11FeatureLevelList(), c.levels);
    }
}

// Each row gives the options, the failures to simulate and the exact calls expected. Two expected
// calls mean that hardware was tried and refused and WARP came next, which the rows show only with
// -batchmode. With WARP forced there is a single attempt, even when it fails in batch mode.
TEST_F(D3D11InitializeTest, TheCreationFollowsTheOptions)
{
    const UINT single = D3D11_CREATE_DEVICE_SINGLETHREADED;
    const UINT noThreads = D3D11_CREATE_DEVICE_PREVENT_INTERNAL_THREADING_OPTIMIZATIONS;
    const struct
    {
        const char* name;
        std::vector<std::string> args;
        // An index past the last adapter silently selects the default adapter, while a negative
        // one does the same and prints a message.
        int gpu;
        int output;
        bool failHardware;
        bool failWarp;
        bool succeeds;
        // What each call got: adapter given, driver type, flags.
        std::vector<CreateCall> calls;
        const char* console;
    } cases[] = {
        {"no option", {}, 0, 0, false, false, true, {{true, D3D_DRIVER_TYPE_UNKNOWN, single, {}, 7}}, ""},
        {"gpu past the adapters",
         {},
         64,
         0,
         false,
         false,
         true,
         {{false, D3D_DRIVER_TYPE_HARDWARE, single, {}, 7}},
         ""},
        {"huge gpu", {}, 0x7fffffff, 0, false, false, true, {{false, D3D_DRIVER_TYPE_HARDWARE, single, {}, 7}}, ""},
        {"negative gpu",
         {},
         -2,
         0,
         false,
         false,
         true,
         {{false, D3D_DRIVER_TYPE_HARDWARE, single, {}, 7}},
         "d3d11: gpu index -2 names no adapter; the default adapter is used\n"},
        {"negative adapter",
         {},
         0,
         -1,
         false,
         false,
         true,
         {{true, D3D_DRIVER_TYPE_UNKNOWN, single, {}, 7}},
         "d3d11: adapter index -1 names no output; full screen uses the window's output\n"},
        {"huge adapter", {}, 0, 0x7fffffff, false, false, true, {{true, D3D_DRIVER_TYPE_UNKNOWN, single, {}, 7}}, ""},
        {"forced level",
         {"-force-feature-level-9-3"},
         0,
         0,
         false,
         false,
         true,
         {{true, D3D_DRIVER_TYPE_UNKNOWN, single, {k93, k110, k101, k100}, 7}},
         ""},
        {"forced level through WARP in batch mode",
         {"-force-feature-level-10-1", "-batchmode"},
         0,
         0,
         true,
         false,
         true,
         {{true, D3D_DRIVER_TYPE_UNKNOWN, single, {k101, k110, k101, k100}, 7},
          {false, D3D_DRIVER_TYPE_WARP, single, {k101, k110, k101, k100}, 7}},
         ""},
        {"no single-threaded flag",
         {"-force-d3d11-no-singlethreaded"},
         0,
         0,
         false,
         false,
         true,
         {{true, D3D_DRIVER_TYPE_UNKNOWN, 0, {}, 7}},
         ""},
        {"no internal threads",
         {"-force-d3d11-nothreads"},
         0,
         0,
         false,
         false,
         true,
         {{true, D3D_DRIVER_TYPE_UNKNOWN, single | noThreads, {}, 7}},
         ""},
        {"WARP forced",
         {"-force-driver-type-warp"},
         0,
         0,
         false,
         false,
         true,
         {{false, D3D_DRIVER_TYPE_WARP, single, {}, 7}},
         ""},
        {"hardware fails interactively",
         {},
         0,
         0,
         true,
         false,
         false,
         {{true, D3D_DRIVER_TYPE_UNKNOWN, single, {}, 7}},
         "d3d11: failed to create D3D11 device (0x80004005)\n"},
        {"hardware fails in batch mode",
         {"-batchmode"},
         0,
         0,
         true,
         false,
         true,
         {{true, D3D_DRIVER_TYPE_UNKNOWN, single, {}, 7}, {false, D3D_DRIVER_TYPE_WARP, single, {}, 7}},
         ""},
        {"both fail in batch mode",
         {"-batchmode"},
         0,
         0,
         true,
         true,
         false,
         {{true, D3D_DRIVER_TYPE_UNKNOWN, single, {}, 7}, {false, D3D_DRIVER_TYPE_WARP, single, {}, 7}},
         "d3d11: failed to create D3D11 device (0x80004005)\n"},
        {"forced WARP fails",
         {"-force-driver-type-warp", "-batchmode"},
         0,
         0,
         false,
         true,
         false,
         {{false, D3D_DRIVER_TYPE_WARP, single, {}, 7}},
         "d3d11: failed to create D3D11 device (0x80004005)\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetArgs(c.args);
        m_Gpu = c.gpu;
        m_Output = c.output;
        gCalls.clear();
        gFailHardware = c.failHardware;
        gFailWarp = c.failWarp;
        // One capture per row; it lives until the end of the iteration and so spans the
        // initialisation.
        ConsoleCapture console;
        EXPECT_EQ(InitializeD3D11(), c.succeeds);
        // Reading the text ends the capture, so failures of the checks below appear on the real
        // output.
        EXPECT_EQ(console.Text(), c.console);
        // An ASSERT, because the loop indexes the expected calls with the positions of the
        // recorded ones.
        ASSERT_EQ(gCalls.size(), c.calls.size());
        for (size_t i = 0; i < gCalls.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(gCalls[i].hadAdapter, c.calls[i].hadAdapter);
            EXPECT_EQ(gCalls[i].driverType, c.calls[i].driverType);
            EXPECT_EQ(gCalls[i].flags, c.calls[i].flags);
            // Replaces the empty shorthand of the table with the default list; rows that force a
            // level spell out their full list.
            const std::vector<D3D_FEATURE_LEVEL> levels =
                c.calls[i].levels.empty() ? std::vector<D3D_FEATURE_LEVEL>({k110, k101, k100}) : c.calls[i].levels;
            EXPECT_EQ(gCalls[i].levels, levels);
            // The 7 in the table is the value of D3D11_SDK_VERSION.
            EXPECT_EQ(gCalls[i].sdkVersion, c.calls[i].sdkVersion);
        }
        // Only a successful row is cleaned up explicitly. A failed one goes straight to
        // ExpectNothingHeld, which proves that InitializeD3D11 itself released the factory and
        // whatever else it had made.
        if (c.succeeds)
        {
            EXPECT_NE(GetD3D11Device(), nullptr);
            EXPECT_NE(GetD3D11Context(), nullptr);
            EXPECT_NE(GetDXGIFactory(), nullptr);
            // Output 0, -1 and 0x7fffffff all end in null, which leaves the full-screen output to
            // DXGI.
            EXPECT_EQ(GetD3D11FullscreenOutput(), nullptr);
            EXPECT_TRUE(IsD3D11Initialized());
            CleanupD3D11();
            EXPECT_FALSE(IsD3D11Initialized());
        }
        ExpectNothingHeld();
    }
}

TEST_F(D3D11InitializeTest, EveryFailedStepPrintsItsMessageAndHoldsNothing)
{
    const struct
    {
        const char* name;
        const char* d3d11;
        const char* dxgi;
        const char* entryPoint;
        const char* console;
        // Zero although the creation hook is installed: a missing module or entry point stops the
        // initialisation before the hook is reached.
        size_t calls;
    } cases[] = {
        {"no d3d11.dll", "missing-d3d11.dll", nullptr, nullptr, "d3d11: no D3D11 installed\n", 0},
        {"no entry point", nullptr, nullptr, "D3D11CreateDeviceMissing", "d3d11: D3D11CreateDevice not found\n", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetArgs({});
        SetD3D11ModuleNamesForTests(c.d3d11, c.dxgi, c.entryPoint);
        gCalls.clear();
        ConsoleCapture console;
        EXPECT_FALSE(InitializeD3D11());
        EXPECT_EQ(console.Text(), c.console);
        EXPECT_EQ(gCalls.size(), c.calls);
        // No CleanupD3D11 comes before this, so the failed initialisation must have left nothing
        // behind by itself.
        ExpectNothingHeld();
        SetD3D11ModuleNamesForTests(nullptr, nullptr, nullptr);
    }
}

TEST_F(D3D11InitializeTest, WithoutADXGIFactoryTheDeviceIsMadeOnTheDefaultAdapterAndGivesTheFactory)
{
    // Two ways to have no factory: a module that cannot be loaded, and the usual module with its
    // factory export withheld.
    for (const char* dxgi : {"missing-dxgi.dll", static_cast<const char*>(nullptr)})
    {
        SCOPED_TRACE(dxgi != nullptr ? dxgi : "withheld factory");
        SetArgs({});
        SetD3D11ModuleNamesForTests(nullptr, dxgi, nullptr);
        if (dxgi == nullptr)
            WithholdDxgiVulkanExportForTests("CreateDXGIFactory2");
        gCalls.clear();
        ConsoleCapture console;
        ASSERT_TRUE(InitializeD3D11());
        EXPECT_EQ(console.Text(), "");
        ASSERT_EQ(gCalls.size(), 1u);
        // Without a factory no adapter can be enumerated, so a null adapter goes with the hardware
        // type. Direct3D 11 accepts an explicit adapter only with D3D_DRIVER_TYPE_UNKNOWN.
        EXPECT_FALSE(gCalls[0].hadAdapter);
        EXPECT_EQ(gCalls[0].driverType, D3D_DRIVER_TYPE_HARDWARE);
        // Walked from the device: its adapter's factory.
        EXPECT_NE(GetDXGIFactory(), nullptr);
        EXPECT_EQ(GetDXGIFactory2(), nullptr);
        CleanupD3D11();
        ExpectNothingHeld();
        // Undone in each round, since the withheld export is process-wide state.
        WithholdDxgiVulkanExportForTests(nullptr);
        SetD3D11ModuleNamesForTests(nullptr, nullptr, nullptr);
    }
}

TEST_F(D3D11InitializeTest, ASecondInitialisationKeepsTheDeviceAndHoldsOneReference)
{
    SetArgs({});
    ASSERT_TRUE(InitializeD3D11());
    ID3D11Device* device = GetD3D11Device();
    ID3D11DeviceContext* context = GetD3D11Context();
    // COM has no getter for the reference count; an AddRef followed by a Release returns the
    // current one and leaves it unchanged.
    device->AddRef();
    const ULONG deviceRefs = device->Release();
    context->AddRef();
    const ULONG contextRefs = context->Release();
    ASSERT_TRUE(InitializeD3D11());
    EXPECT_EQ(GetD3D11Device(), device);
    EXPECT_EQ(GetD3D11Context(), context);
    // Still the call of the first initialisation; the second one made none.
    EXPECT_EQ(gCalls.size(), 1u);
    // The queries ran again without piling up references.
    device->AddRef();
    // The same count as before means that the interfaces queried again replaced the earlier ones
    // and released them.
    EXPECT_EQ(device->Release(), deviceRefs);
    context->AddRef();
    EXPECT_EQ(context->Release(), contextRefs);
    CleanupD3D11();
    ExpectNothingHeld();
    CleanupD3D11(); // safe twice
    ExpectNothingHeld();
}

// A VR device whose adapter id is a pair of 32-bit values in the layout of a LUID, low part first.
// It does not own the array, which must outlive it.
class LuidVRDevice : public VRDeviceForTests
{
public:
    explicit LuidVRDevice(const uint32_t* parts) : m_Parts(parts) {}
    // The interface returns a plain void pointer, hence the cast; the tests pass constant arrays.
    void* GetAdapterId() const override { return const_cast<uint32_t*>(m_Parts); }

private:
    const uint32_t* m_Parts;
};

TEST_F(D3D11InitializeTest, TheVRDevicesAdapterIsFoundByItsLuid)
{
    SetArgs({});
    // Every adapter of this machine's DXGI has LUID 0.
    const uint32_t zero[2] = {0, 0};
    // As one number this is 0x1 << 32 | 0x1234 = 0x100001234, the value searched for directly at
    // the end of the test.
    const uint32_t nobodys[2] = {0x1234, 0x1};
    const struct
    {
        const uint32_t* parts;
        bool hadAdapter;
        D3D_DRIVER_TYPE driverType;
    } cases[] = {{zero, true, D3D_DRIVER_TYPE_UNKNOWN}, {nobodys, false, D3D_DRIVER_TYPE_HARDWARE}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.parts[0]);
        LuidVRDevice vr(c.parts);
        SetIVRDevice(&vr);
        // A "gpu" option gives way to the VR device.
        m_Gpu = 64;
        gCalls.clear();
        ASSERT_TRUE(InitializeD3D11());
        ASSERT_EQ(gCalls.size(), 1u);
        // With gpu 64 alone neither case would get an adapter, so the one found for LUID 0 shows
        // that the VR device decided.
        EXPECT_EQ(gCalls[0].hadAdapter, c.hadAdapter);
        EXPECT_EQ(gCalls[0].driverType, c.driverType);
        CleanupD3D11();
        // The VR device dies at the end of this iteration, so the global pointer to it is
        // withdrawn first.
        SetIVRDevice(nullptr);
        ExpectNothingHeld();
    }
    // The search itself: 0 matches the first adapter, another LUID none.
    IDXGIAdapter* adapter = FindDXGIAdapterByLuid(0);
    ASSERT_NE(adapter, nullptr);
    // The search hands over a reference, which the caller has to release.
    adapter->Release();
    EXPECT_EQ(FindDXGIAdapterByLuid(0x100001234ull), nullptr);
}

TEST_F(D3D11InitializeTest, OutputsAreCountedFromOneAndNoneIsNull)
{
    // Makes the factory alone. No device exists in this test, and outputs can be looked up without
    // one.
    ASSERT_TRUE(LoadDXGIFactory());
    IDXGIAdapter* adapter = nullptr;
    ASSERT_TRUE(SUCCEEDED(GetDXGIFactory()->EnumAdapters(0, &adapter)));
    EXPECT_EQ(GetDXGIAdapterOutput(adapter, 0), nullptr);
    EXPECT_EQ(GetDXGIAdapterOutput(adapter, -5), nullptr);
    EXPECT_EQ(GetDXGIAdapterOutput(adapter, 1000), nullptr);
    // A null adapter is accepted and has no output, even for a number that would otherwise be
    // valid.
    EXPECT_EQ(GetDXGIAdapterOutput(nullptr, 1), nullptr);
    adapter->Release();
    // The clean-up releases a factory made without a device too.
    CleanupD3D11();
    ExpectNothingHeld();
}

TEST_F(D3D11InitializeTest, DebugNamesReplaceTheObjectsPrivateData)
{
    SetArgs({});
    ASSERT_TRUE(InitializeD3D11());
    ID3D11Device* device = GetD3D11Device();
    SetD3D11DebugName(device, "first name");
    // Sets a second, shorter name over the first; if anything of the first remained, the size or
    // the text below would differ.
    SetD3D11DebugName(device, "Device");
    char name[32] = {};
    // In and out: the buffer's capacity on entry, the bytes stored on return. It has to be set
    // again before the second query, or only 6 bytes would be offered.
    UINT size = sizeof(name);
    ASSERT_TRUE(SUCCEEDED(device->GetPrivateData(WKPDID_D3DDebugObjectName, &size, name)));
    EXPECT_EQ(size, 6u);
    // Built from the size because the stored name has no terminator.
    EXPECT_EQ(std::string(name, size), "Device");
    SetD3D11DebugName(static_cast<ID3D11Device*>(nullptr), "ignored");
    SetD3D11DebugName(device, nullptr);
    size = sizeof(name);
    ASSERT_TRUE(SUCCEEDED(device->GetPrivateData(WKPDID_D3DDebugObjectName, &size, name)));
    // The null name neither cleared nor changed the earlier one.
    EXPECT_EQ(std::string(name, size), "Device");
}
} // namespace d3d11_initialize_tests
