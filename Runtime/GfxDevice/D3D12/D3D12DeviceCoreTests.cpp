/*
 * Runs the device core on the fixture's own device and queue and checks what can be seen from
 * outside: reference counts, pool sizes, cache contents and the plugin table. Each test makes its
 * own core, so the fence starts at 3 every time and the first frame's value is 4. PresentFrame
 * with a null swap chain serves as the frame end, which submits, signals and commits the caches.
 * The teardown and plugin tests put the core in an inner scope, because what they check last holds
 * only after its destructor has run.
 */
#include "Runtime/GfxDevice/D3D12/D3D12DeviceCore.h"

#include "Runtime/GfxDevice/D3D12/D3D12Buffer.h"
#include "Runtime/GfxDevice/D3D12/D3D12Check.h"
#include "Runtime/GfxDevice/D3D12/D3D12Fence.h"
#include "Runtime/GfxDevice/D3D12/D3D12TestDevice.h"
#include "Runtime/GfxDevice/PluginInterfaceRegistry.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// The device's reference count: every object made on it holds one.
ULONG References(ID3D12Device* device)
{
    // Release returns the count after its own decrement, so the pair reads the count and leaves it
    // unchanged.
    device->AddRef();
    return device->Release();
}

class D3D12DeviceCoreTest : public D3D12DeviceTest
{
};

// Destruction waits for the GPU and then frees what is still in flight, not
// only the free lists.
TEST_F(D3D12DeviceCoreTest, DestructionFreesEverythingInFlightAfterTheFinalWait)
{
    const ULONG before = References(m_Device);
    {
        std::unique_ptr<D3D12DeviceCore> core(D3D12DeviceCore::Create(m_Device, m_Queue));
        ASSERT_NE(core, nullptr);
        D3D12Buffer buffer(core.get(), D3D12Buffer::kVertex);
        std::vector<uint8_t> bytes(1000, 3);
        // Two frames signal 4 and 5, while the ring still holds the initial 3 as its oldest value,
        // so pages of both frames can still be in flight below.
        for (int frame = 0; frame < 2; ++frame)
        {
            buffer.Update(0, 0, bytes.size(), bytes.data());
            D3D12DescriptorHeapBlock* views = nullptr;
            ASSERT_NE(views = core->CurrentContext()->AcquireViewHeap(4), nullptr);
            core->PresentFrame(nullptr);
        }
        EXPECT_GT(core->InFlightUploadPageCount(), 0u);
        // Taken by the current context and never submitted.
        D3D12UploadRange range;
        ASSERT_TRUE(core->CurrentContext()->AcquireUploadSpace(2 * 1048576, 0, true, &range));
        buffer.ReleaseResource();
        // Shows that the core does hold references here; without it the final equality would also
        // pass if nothing had been made.
        EXPECT_GT(References(m_Device), before);
    }
    EXPECT_EQ(References(m_Device), before);
}

TEST_F(D3D12DeviceCoreTest, ConstructionMakesSevenFreeContextsTheNullViewsAndTheSamplers)
{
    std::unique_ptr<D3D12DeviceCore> core(D3D12DeviceCore::Create(m_Device, m_Queue));
    ASSERT_NE(core, nullptr);
    // The current context is not among the free ones, so eight exist at this point.
    EXPECT_EQ(core->FreeContextCount(), 7u);
    EXPECT_NE(core->CurrentContext(), nullptr);
    EXPECT_EQ(core->FrameFence().LastValue(), 3u);
    EXPECT_TRUE(core->NullDescriptors().texture2D.IsValid());
    EXPECT_TRUE(core->NullDescriptors().randomWrite.IsValid());
    EXPECT_EQ(core->ViewDescriptors().PageCount(), 1u);
    EXPECT_TRUE(core->Samplers().DefaultSampler().IsValid());
    // Built-in state 2 shares the default sampler's descriptor instead of having one of its own.
    EXPECT_EQ(core->BuiltinSamplers().Get(2).ptr, core->Samplers().DefaultSampler().handle.ptr);

    // A descriptor heap that cannot be made fails the whole construction.
    FailD3D12CreationForTests("a descriptor heap");
    std::unique_ptr<D3D12DeviceCore> none(D3D12DeviceCore::Create(m_Device, m_Queue));
    // Cleared before the checks, so that a failing check cannot leave the forced failure on for
    // later creations.
    FailD3D12CreationForTests(nullptr);
    EXPECT_EQ(none, nullptr);
    EXPECT_NE(Printed().find("d3d12: could not create a descriptor heap (0x8007000e).\n"), std::string::npos);
}

TEST_F(D3D12DeviceCoreTest, TheCachesAreCommittedAtTheFrameEnd)
{
    std::unique_ptr<D3D12DeviceCore> core(D3D12DeviceCore::Create(m_Device, m_Queue));
    ASSERT_NE(core, nullptr);
    GfxBlendState blend;
    const GfxBlendState* state = core->StateObjects().CreateBlendState(blend);
    D3D12RootSignatureKey key;
    std::memset(&key, 0, sizeof(key));
    key.srvCount[1] = 1;
    D3D12RootSignature* signature = core->Pipelines().GetRootSignature(key);
    ASSERT_NE(signature, nullptr);
    EXPECT_EQ(core->StateObjects().Blend().Added().Size(), 1u);
    core->PresentFrame(nullptr);
    EXPECT_EQ(core->StateObjects().Blend().Added().Size(), 0u);
    EXPECT_EQ(core->StateObjects().Blend().Committed().Size(), 1u);
    // The same pointer comes back after the commit, so states handed out earlier stay usable
    // across frames.
    EXPECT_EQ(core->StateObjects().CreateBlendState(blend), state);
    EXPECT_EQ(core->Pipelines().GetRootSignature(key), signature);
}

TEST_F(D3D12DeviceCoreTest, PluginsReachTheQueueFenceAndStatesWhileTheDeviceLives)
{
    const D3D12PluginInterface* plugin = static_cast<const D3D12PluginInterface*>(
        GetPluginInterfaceTable()->GetInterface({QUELT_D3D12_INTERFACE_GUID_HIGH, QUELT_D3D12_INTERFACE_GUID_LOW}));
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->GetCommandQueue(), nullptr);
    EXPECT_EQ(plugin->GetNextFrameFenceValue(), 0u);
    // No object lives at this address: the state calls may use the pointer as a key but must not
    // call through it.
    ID3D12Resource* resource = reinterpret_cast<ID3D12Resource*>(uintptr_t(0x1000));
    {
        std::unique_ptr<D3D12DeviceCore> core(D3D12DeviceCore::Create(m_Device, m_Queue));
        ASSERT_NE(core, nullptr);
        EXPECT_EQ(plugin->GetCommandQueue(), static_cast<void*>(m_Queue));
        EXPECT_EQ(plugin->GetFrameFence(), static_cast<void*>(core->FrameFence().Get()));
        // The last signalled value is 3, so work recorded now completes with 4.
        EXPECT_EQ(plugin->GetNextFrameFenceValue(), 4u);
        int state = -1;
        // 0 means the resource is not tracked and 1 means that the state was written.
        EXPECT_EQ(plugin->GetResourceState(resource, &state), 0);
        plugin->SetResourceState(resource, kD3D12StateRenderTarget);
        EXPECT_EQ(plugin->GetResourceState(resource, &state), 1);
        EXPECT_EQ(state, kD3D12StateRenderTarget);
        core->ForgetResourceState(resource);
    }
    EXPECT_EQ(plugin->GetCommandQueue(), nullptr);
    EXPECT_EQ(plugin->GetFrameFence(), nullptr);
    int state = -1;
    EXPECT_EQ(plugin->GetResourceState(resource, &state), 0);
}
} // namespace
