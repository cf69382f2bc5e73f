/*
 * Exercises the load and unload of the process-wide Direct3D 12 runtime, here running over Vulkan:
 * a full load, steps made to fail one at a time, the WARP and debug-layer options, the output
 * index, and the device factory that sits on top. The tests set the command line and any test
 * hooks first, load, then compare the text printed on the standard output with what the getters
 * report. Runtime state, hooks and arguments are shared by the whole process, so the fixture's
 * TearDown puts them back after each test, and the tests that replace the device factory restore
 * that themselves.
 */
#include "Runtime/GfxDevice/D3D12/D3D12Runtime.h"

#include "Runtime/Core/Logging/CommandLine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// printf_console writes to the standard output until a log file is open;
// the tests read what a load printed there.
class ConsoleCapture
{
public:
    ConsoleCapture() { ::testing::internal::CaptureStdout(); }
    ~ConsoleCapture()
    {
        // Google Test allows one standard output capture at a time, so a capture nobody read has
        // to be ended here, or the next ConsoleCapture would abort the run.
        if (!m_Taken)
            ::testing::internal::GetCapturedStdout();
    }
    const std::string& Text()
    {
        // The first call ends the capture and keeps the text. Later calls return the same string,
        // and anything printed after the first call is not in it.
        if (!m_Taken)
        {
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

// The debug checks are Vulkan's validation layer: on for every instance the
// tests make, writing to the standard output, where an exact comparison of
// what a load printed catches any message.
void EnableValidationLayer()
{
    // The last argument 0 keeps a value already set in the environment, so a run can choose its
    // own layers. The Vulkan loader reads the variable when an instance is created, hence the call
    // from SetUp, before any load.
    setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 0);
}

class D3D12RuntimeTest : public ::testing::Test
{
protected:
    void SetUp() override { EnableValidationLayer(); }
    void SetArgs(std::vector<std::string> args)
    {
        // The strings and the pointers to them are members, so what SetupArgv receives stays valid
        // until the next SetArgs or the end of the test. The pointers are collected only after the
        // insert, which moves the strings: {"-force-d3d12-debug"} becomes "player",
        // "-force-d3d12-debug" with a count of 2.
        m_Args = std::move(args);
        m_Args.insert(m_Args.begin(), "player");
        m_Pointers.clear();
        for (const std::string& arg : m_Args)
            m_Pointers.push_back(arg.c_str());
        SetupArgv(int(m_Pointers.size()), m_Pointers.data());
    }
    // Also called by hand between the cases of the failure test, so it has to work repeatedly and
    // with nothing loaded.
    void TearDown() override
    {
        UnloadD3D12Runtime();
        // Replaces the argument list while the fixture's strings still exist; they are destroyed
        // right after the test.
        SetupArgv(0, nullptr);
        SetD3D12ModuleNamesForTests(nullptr, nullptr);
        SetD3D12QueueFailureForTests(S_OK);
        WithholdD3D12VulkanExportForTests(nullptr);
        WithholdDxgiVulkanExportForTests(nullptr);
        SetD3D12AdapterIndex(0);
        SetD3D12OutputIndex(0);
    }
    static void ExpectEverythingEmpty()
    {
        EXPECT_EQ(GetD3D12Device(), nullptr);
        EXPECT_EQ(GetD3D12CommandQueue(), nullptr);
        EXPECT_EQ(GetD3D12DXGIFactory(), nullptr);
        EXPECT_EQ(GetD3D12Adapter(), nullptr);
        EXPECT_EQ(GetD3D12Output(), nullptr);
        EXPECT_EQ(GetD3D12SerializeRootSignature(), nullptr);
        EXPECT_FALSE(IsD3D12WarpAdapter());
        EXPECT_FALSE(IsD3D12DebugLayerOn());
        EXPECT_EQ(GetD3D12DescriptorIncrement(D3D12_DESCRIPTOR_HEAP_TYPE_RTV), 0u);
        // Null getters alone would not show a leaked reference; this count does, as it must be
        // back at zero once the factory, adapter and device are gone.
        EXPECT_EQ(GetLiveDxgiVulkanObjectCountForTests(), 0);
    }

    std::vector<std::string> m_Args;
    std::vector<const char*> m_Pointers;
};

TEST_F(D3D12RuntimeTest, LoadsTheVulkanDeviceAndUnloadsToNothing)
{
    SetArgs({});
    ConsoleCapture console;
    // The streamed text is evaluated only when the assertion fails. On success the next line makes
    // the first read and so gets the complete output of the load.
    ASSERT_TRUE(LoadD3D12Runtime()) << console.Text();
    EXPECT_EQ(console.Text(), "d3d12: loaded!\n");
    ASSERT_NE(GetD3D12Device(), nullptr);
    ASSERT_NE(GetD3D12CommandQueue(), nullptr);
    EXPECT_NE(GetD3D12SerializeRootSignature(), nullptr);
    EXPECT_GE(GetD3D12FeatureLevel(), uint32_t(D3D_FEATURE_LEVEL_11_0));
    EXPECT_GE(GetD3D12ResourceBindingTier(), 1u);
    // The four descriptor heap types of Direct3D 12 are numbered 0 to 3, and each must have a
    // non-zero increment after a load.
    for (int type = 0; type < 4; ++type)
        EXPECT_GT(GetD3D12DescriptorIncrement(D3D12_DESCRIPTOR_HEAP_TYPE(type)), 0u) << type;
    EXPECT_FALSE(IsD3D12WarpAdapter());
    EXPECT_FALSE(IsD3D12DebugLayerOn());
    // The output index is 0 by default, which selects no output.
    EXPECT_EQ(GetD3D12Output(), nullptr);

    // A direct queue (vkd3d 1.2 drops the time-out flag with a fixme and
    // reports flags 0, and node mask 0 as 1, its one node).
    const D3D12_COMMAND_QUEUE_DESC desc = GetD3D12CommandQueue()->GetDesc();
    EXPECT_EQ(desc.Type, D3D12_COMMAND_LIST_TYPE_DIRECT);

    // The runtime holds the only reference to its device and queue, so the
    // unload's Release is the last.
    EXPECT_EQ(GetD3D12CommandQueue()->AddRef(), 2u);
    EXPECT_EQ(GetD3D12CommandQueue()->Release(), 1u);
    // Proves that the count does rise with a load, so that the zero expected after the unload
    // means something.
    EXPECT_GT(GetLiveDxgiVulkanObjectCountForTests(), 0);
    UnloadD3D12Runtime();
    ExpectEverythingEmpty();
    UnloadD3D12Runtime(); // safe twice
    ExpectEverythingEmpty();

    // And it loads again after an unload.
    ASSERT_TRUE(LoadD3D12Runtime());
    // This second load is left for TearDown to release.
    EXPECT_NE(GetD3D12Device(), nullptr);
}

// Objects made on the device and still alive when it is released are
// counted in one line, and the runtime stays loaded under them, so that
// their release afterwards still runs; with none left the unload is silent.
TEST_F(D3D12RuntimeTest, ObjectsStillAliveAtTheDevicesReleaseAreCounted)
{
    SetArgs({});
    for (int leftAlive : {0, 1, 2})
    {
        SCOPED_TRACE(leftAlive);
        ASSERT_TRUE(LoadD3D12Runtime());
        std::vector<ID3D12Fence*> fences;
        for (int i = 0; i < leftAlive; ++i)
        {
            ID3D12Fence* fence = nullptr;
            ASSERT_EQ(GetD3D12Device()->CreateFence(0, D3D12_FENCE_FLAG_NONE, IidOf<ID3D12Fence>(),
                                                    reinterpret_cast<void**>(&fence)),
                      S_OK);
            fences.push_back(fence);
        }
        // Started after the load, so that "d3d12: loaded!" stays out of the comparison and only
        // the unload's own text is seen.
        ConsoleCapture console;
        UnloadD3D12Runtime();
        EXPECT_EQ(console.Text(),
                  leftAlive == 0 ? std::string()
                                 : "d3d12: " + std::to_string(leftAlive) + " live objects at the device's release.\n");
        EXPECT_EQ(GetD3D12Device(), nullptr);
        // A signal from the CPU has to succeed although the getter already returns null: the fence
        // still runs code of the runtime module.
        for (ID3D12Fence* fence : fences)
            EXPECT_EQ(fence->Signal(1), S_OK);
        // The last one takes the device with it.
        for (ID3D12Fence* fence : fences)
            fence->Release();
        // Checked only after the last fence is released; the next round then loads again from this
        // empty state.
        ExpectEverythingEmpty();
    }
}

// One way to make a load fail. The lambdas capture nothing, so they convert to plain function
// pointers, and each sets a single hook or index.
struct FailureCase
{
    const char* name;
    void (*arrange)();
    std::vector<std::string> args;
    const char* lastMessage;
};

TEST_F(D3D12RuntimeTest, EveryFailedStepLogsItsMessageAndLeavesNothingLoaded)
{
    const FailureCase cases[] = {
        {"no runtime",
         [] { SetD3D12ModuleNamesForTests("missing-d3d12.dll", nullptr); },
         {},
         "d3d12: no D3D12 installed.\n"},
        {"no dxgi",
         [] { SetD3D12ModuleNamesForTests(nullptr, "missing-dxgi.dll"); },
         {},
         "d3d12: could not load dxgi.dll.\n"},
        {"no factory entry",
         [] { WithholdDxgiVulkanExportForTests("CreateDXGIFactory2"); },
         {},
         "d3d12: CreateDXGIFactory not found.\n"},
        {"no device entry",
         [] { WithholdD3D12VulkanExportForTests("D3D12CreateDevice"); },
         {},
         "d3d12: D3D12CreateDevice not found.\n"},
        {"no serializer",
         [] { WithholdD3D12VulkanExportForTests("D3D12SerializeRootSignature"); },
         {},
         "d3d12: D3D12SerializeRootSignature not found.\n"},
        {"no debug entry",
         [] { WithholdD3D12VulkanExportForTests("D3D12GetDebugInterface"); },
         {"-force-d3d12-debug"},
         "d3d12: D3D12GetDebugInterface not found.\n"},
        {"device fails",
         [] { WithholdD3D12VulkanExportForTests("device"); },
         {},
         "d3d12: failed to create D3D12 device (0x80004005).\n"},
        {"queue fails",
         [] { SetD3D12QueueFailureForTests(HRESULT(0x8007000Eu)); },
         {},
         "d3d12: failed to create the command queue (0x8007000e).\n"},
        {"gpu past the adapters",
         [] { SetD3D12AdapterIndex(64); },
         {},
         "d3d12: could not find an adapter (0x8000ffff).\n"},
    };
    for (const FailureCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetArgs(c.args);
        // The hooks were reset at the end of the previous round, so this case meets its own
        // failure and no earlier one.
        c.arrange();
        ConsoleCapture console;
        EXPECT_FALSE(LoadD3D12Runtime());
        const std::string text = console.Text();
        // Guards the subtraction below. With an empty text and a message of 27 characters the
        // unsigned difference would wrap to a huge position, and substr would throw instead of
        // reporting a failure.
        ASSERT_GE(text.size(), std::strlen(c.lastMessage)) << text;
        // Only the end of the output is compared, so a step may print other lines before the final
        // message.
        EXPECT_EQ(text.substr(text.size() - std::strlen(c.lastMessage)), c.lastMessage) << text;
        ExpectEverythingEmpty();
        // Clears the hook and the indices for the next case. If the assertion above leaves the
        // loop early, the fixture's own TearDown still does it.
        TearDown();
    }
}

TEST_F(D3D12RuntimeTest, TheDebugLayerOptionLoadsOnlyWhenTheRuntimeHasOne)
{
    SetArgs({"-force-d3d12-debug"});
    ConsoleCapture console;
    const bool loaded = LoadD3D12Runtime();
    // Either outcome passes, as it depends on the runtime installed. What is ruled out is a load
    // that succeeds with the layer off, or one that fails without the message or leaves something
    // behind. The error code itself is left open by matching only up to "(0x".
    if (loaded)
    {
        EXPECT_TRUE(IsD3D12DebugLayerOn());
    }
    else
    {
        // vkd3d-utils answers the debug interface with an error code.
        EXPECT_NE(console.Text().find("d3d12: could not get the debug interface (0x"), std::string::npos)
            << console.Text();
        ExpectEverythingEmpty();
    }
}

TEST_F(D3D12RuntimeTest, WarpTakesTheCpuDeviceAndIgnoresTheIndices)
{
    SetArgs({"-force-driver-type-warp"});
    // Index 64 makes an ordinary load fail with "could not find an adapter", so a load that
    // succeeds here did not use it.
    SetD3D12AdapterIndex(64);
    SetD3D12OutputIndex(1);
    ConsoleCapture console;
    const bool loaded = LoadD3D12Runtime();
    // A separate factory is asked whether this machine has a CPU device at all; the answer decides
    // which result the load must have had.
    IDXGIFactory4* probe = nullptr;
    ASSERT_EQ(CreateDXGIFactory2Vulkan(0, IID_IDXGIFactory4, reinterpret_cast<void**>(&probe)), S_OK);
    IDXGIAdapter3* warp = nullptr;
    const bool hasCpuDevice = SUCCEEDED(probe->EnumWarpAdapter(IID_IDXGIAdapter3, reinterpret_cast<void**>(&warp)));
    // Stays null when the enumeration fails, and then there is nothing to release.
    if (warp != nullptr)
        warp->Release();
    probe->Release();
    if (!hasCpuDevice)
    {
        EXPECT_FALSE(loaded);
        EXPECT_NE(console.Text().find("d3d12: could not enum WARP adapter (0x887a0002).\n"), std::string::npos);
        return;
    }
    ASSERT_TRUE(loaded) << console.Text();
    EXPECT_TRUE(IsD3D12WarpAdapter());
    EXPECT_EQ(GetD3D12Output(), nullptr);
    DXGI_ADAPTER_DESC1 desc;
    ASSERT_EQ(GetD3D12Adapter()->GetDesc1(&desc), S_OK);
    // Value 2 in the DXGI adapter flags marks a software adapter.
    EXPECT_EQ(desc.Flags & 2u, 2u);
}

TEST_F(D3D12RuntimeTest, OutputIndexZeroOrPastTheLastGivesNoOutputAndNoMessage)
{
    SetArgs({});
    for (uint32_t index : {0u, 99u})
    {
        SCOPED_TRACE(index);
        SetD3D12OutputIndex(index);
        ConsoleCapture console;
        ASSERT_TRUE(LoadD3D12Runtime());
        EXPECT_EQ(GetD3D12Output(), nullptr);
        EXPECT_EQ(console.Text(), "d3d12: loaded!\n");
        // Each round unloads, so that the next load looks up its output with the new index.
        UnloadD3D12Runtime();
    }
    // Without an adapter there are no outputs to search, so an index other than 0 must give null
    // as well.
    EXPECT_EQ(FindDXGIOutput(nullptr, 3), nullptr);
}
} // namespace

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D12/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
TEST_F(D3D12RuntimeTest, TheFactoryPrintsTheSummaryAndMakesTheDeviceOverTheRecordItFills)
{
    SetArgs({});
    // The factory table is not covered by TearDown, so the previous entry is kept and put back at
    // the end.
    const GfxDeviceFactoryFunc previous = GetGfxDeviceFactory(kGfxRendererD3D12);
    const int gpu = 0;
    const int output = 0;
    RegisterGfxDeviceFactoryD3D12(&gpu, &output);
    ASSERT_EQ(GetGfxDeviceFactory(kGfxRendererD3D12), &CreateGfxDeviceD3D12);
    GraphicsCaps& caps = GetGraphicsCaps();
    // The record is global too. A full copy is saved, and "before" serves as a marker that the
    // device creation must overwrite.
    const GraphicsCaps saved = caps;
    caps.rendererString = "before";
    ConsoleCapture console;
    const GfxDeviceFactoryRequest request = {kGfxRendererD3D12, kGfxLevelUninitialized, false, 0};
    GfxDevice* device = CreateGfxDeviceD3D12(request);
    const std::string text = console.Text();
    ASSERT_NE(device, nullptr) << text;
    EXPECT_EQ(device->GetRenderer(), kGfxRendererD3D12);
    EXPECT_STRNE(caps.rendererString.c_str(), "before");
    // A find result of 0 means that the output starts with this text: the load's line first, then
    // the summary.
    EXPECT_EQ(text.find("d3d12: loaded!\nDirect3D:\n    Version:         Direct3D 12 [level "), 0u) << text;
    EXPECT_NE(text.find("\n    Renderer:        "), std::string::npos) << text;
    EXPECT_NE(text.find("\n    VRAM:            "), std::string::npos) << text;
    EXPECT_NE(text.find("\n    App VRAM Budget: "), std::string::npos) << text;
    EXPECT_EQ(text.find("refusing creation"), std::string::npos) << text;
    // The device goes before the unload, because objects it still held would count as live at the
    // release of the Direct3D device.
    QUELT_DELETE(device, kMemGfxDevice);
    caps = saved;
    UnloadD3D12Runtime();
    ExpectEverythingEmpty();
    SetGfxDeviceFactory(kGfxRendererD3D12, previous);
}

TEST_F(D3D12RuntimeTest, TheFactoryTakesGpuAsTheAdapterAndRefusesOnePastTheLast)
{
    SetArgs({});
    const GfxDeviceFactoryFunc previous = GetGfxDeviceFactory(kGfxRendererD3D12);
    // A negative gpu must not fall back to the default adapter: -1 has to end in the same message
    // as 64.
    for (int gpu : {64, -1})
    {
        SCOPED_TRACE(gpu);
        const int output = 0;
        RegisterGfxDeviceFactoryD3D12(&gpu, &output);
        ConsoleCapture console;
        const GfxDeviceFactoryRequest request = {kGfxRendererD3D12, kGfxLevelUninitialized, false, 0};
        EXPECT_EQ(CreateGfxDeviceD3D12(request), nullptr);
        EXPECT_NE(console.Text().find("d3d12: could not find an adapter (0x8000ffff).\n"), std::string::npos);
        // The load fails before the summary is due, so no part of it may appear.
        EXPECT_EQ(console.Text().find("Direct3D:"), std::string::npos);
        ExpectEverythingEmpty();
    }
    SetGfxDeviceFactory(kGfxRendererD3D12, previous);
}
} // namespace
