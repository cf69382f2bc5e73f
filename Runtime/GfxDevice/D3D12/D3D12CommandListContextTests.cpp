/*
 * Runs command list contexts on a real device and queue and checks both the bookkeeping and the
 * pixels that come out. The helpers clear a small render target, copy it to a readback buffer and
 * read single pixels, so a wrong barrier can show up as a wrong colour as well as a wrong state.
 * The other tests cover an empty frame, a fence wait that times out, and creation failures forced
 * by name.
 */
#include "Runtime/GfxDevice/D3D12/D3D12CommandListContext.h"

#include "Runtime/GfxDevice/D3D12/D3D12Check.h"
#include "Runtime/GfxDevice/D3D12/D3D12DescriptorHeapBlock.h"
#include "Runtime/GfxDevice/D3D12/D3D12DeviceCore.h"
#include "Runtime/GfxDevice/D3D12/D3D12Fence.h"
#include "Runtime/GfxDevice/D3D12/D3D12TestDevice.h"

#include <cstring>
#include <memory>

namespace
{
constexpr uint32_t kSide = 64;
constexpr uint32_t kPitch = kSide * 4; // already a multiple of 256

ID3D12Resource* MakeRenderTarget(ID3D12Device* device)
{
    D3D12_HEAP_PROPERTIES heap;
    std::memset(&heap, 0, sizeof(heap));
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    D3D12_RESOURCE_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = kSide;
    desc.Height = kSide;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    ID3D12Resource* texture = nullptr;
    // Created in common, the state CloseAndExecute assumes for a resource the device has no entry
    // for; the first fix-up barrier depends on the two agreeing.
    EXPECT_EQ(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COMMON, nullptr,
                                              IidOf<ID3D12Resource>(), reinterpret_cast<void**>(&texture)),
              S_OK);
    return texture;
}

ID3D12Resource* MakeReadbackBuffer(ID3D12Device* device)
{
    D3D12_HEAP_PROPERTIES heap;
    std::memset(&heap, 0, sizeof(heap));
    heap.Type = D3D12_HEAP_TYPE_READBACK;
    D3D12_RESOURCE_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    // 256 bytes a row times 64 rows is 16384 bytes, exactly the image with its four-byte pixels.
    desc.Width = kPitch * kSide;
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.SampleDesc.Count = 1;
    desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    ID3D12Resource* buffer = nullptr;
    // Direct3D 12 requires a readback heap's resources to start in copy destination and stay
    // there.
    EXPECT_EQ(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COPY_DEST,
                                              nullptr, IidOf<ID3D12Resource>(), reinterpret_cast<void**>(&buffer)),
              S_OK);
    return buffer;
}

// Clears the target through `context` and copies it into the readback
// buffer, declaring only the states each command needs.
void RecordClearAndCopy(D3D12CommandListContext& context, ID3D12Device* device, D3D12DescriptorHeapBlock& rtvs,
                        ID3D12Resource* target, ID3D12Resource* readback, const float colour[4])
{
    const D3D12_CPU_DESCRIPTOR_HANDLE rtv = rtvs.Cpu(0);
    // Slot 0 is rewritten on each call. That does not disturb earlier lists, since a render target
    // descriptor is read while the command is recorded, not when it runs.
    device->CreateRenderTargetView(target, nullptr, rtv);
    context.RequireResourceState(target, kD3D12StateRenderTarget);
    context.GetCommandList()->ClearRenderTargetView(rtv, colour, 0, nullptr);
    // The target already has an entry, so this records a barrier in the main list, between the
    // clear and the copy.
    context.RequireResourceState(target, kD3D12StateCopySource);
    D3D12_TEXTURE_COPY_LOCATION dst;
    std::memset(&dst, 0, sizeof(dst));
    // No state is required for the buffer here, as it never leaves copy destination.
    dst.pResource = readback;
    dst.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    dst.PlacedFootprint.Footprint.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    dst.PlacedFootprint.Footprint.Width = kSide;
    dst.PlacedFootprint.Footprint.Height = kSide;
    dst.PlacedFootprint.Footprint.Depth = 1;
    dst.PlacedFootprint.Footprint.RowPitch = kPitch;
    D3D12_TEXTURE_COPY_LOCATION src;
    std::memset(&src, 0, sizeof(src));
    src.pResource = target;
    src.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    context.GetCommandList()->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
}

uint32_t PixelAt(ID3D12Resource* readback, uint32_t x, uint32_t y)
{
    void* data = nullptr;
    const D3D12_RANGE all = {0, kPitch * kSide};
    // The GPU must have finished the copy before this, so call it only after FinishRendering.
    EXPECT_EQ(readback->Map(0, &all, &data), S_OK);
    uint32_t pixel = 0;
    // Pixel (63, 63) starts at 63 * 256 + 63 * 4 = 16380, the last four bytes of the buffer.
    std::memcpy(&pixel, static_cast<uint8_t*>(data) + y * kPitch + x * 4, 4);
    // An empty range says that the CPU wrote nothing.
    const D3D12_RANGE none = {0, 0};
    readback->Unmap(0, &none);
    return pixel;
}

// Adds nothing to D3D12CoreTest but a suite name of its own.
class D3D12ContextTest : public D3D12CoreTest
{
protected:
};

// Follows one target through two frames, then runs a separate context against a map of its own.
// The steps build on each other: each frame's fix-up starts from the state the frame before left
// behind.
TEST_F(D3D12ContextTest, TracksStatesPerListAndJoinsThemAtExecution)
{
    ID3D12Resource* target = MakeRenderTarget(m_Device);
    ID3D12Resource* readback = MakeReadbackBuffer(m_Device);
    std::unique_ptr<D3D12DescriptorHeapBlock> rtvs(
        D3D12DescriptorHeapBlock::Create(m_Device, 1, D3D12_DESCRIPTOR_HEAP_TYPE_RTV, false));
    ASSERT_NE(rtvs, nullptr);

    D3D12CommandListContext* context = m_Core->CurrentContext();
    EXPECT_EQ(context->GetState(), D3D12CommandListContext::kOpen);
    EXPECT_FALSE(context->HasWork());
    // A first state is only noted: its barrier waits for the execution.
    context->RequireResourceState(readback, kD3D12StateCopyDest);
    EXPECT_EQ(context->GetState(), D3D12CommandListContext::kOpen);
    // Nothing is recorded yet, but a noted state alone counts as work.
    EXPECT_TRUE(context->HasWork());
    context->RequireResourceState(readback, kD3D12StateCopyDest);
    // Equal states return before the context is marked as recording, which is why it is still open
    // below.
    EXPECT_FALSE(context->Transition(readback, kD3D12StateCopyDest, kD3D12StateCopyDest));
    EXPECT_EQ(context->GetState(), D3D12CommandListContext::kOpen);

    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    RecordClearAndCopy(*context, m_Device, *rtvs, target, readback, red);
    const D3D12ListResourceStates* states = context->ListStates().Find(target);
    ASSERT_NE(states, nullptr);
    EXPECT_EQ(states->first, kD3D12StateRenderTarget);
    EXPECT_EQ(states->last, kD3D12StateCopySource);
    // Unknown to the device: common, so the fix-up goes common -> target.
    uint16_t state = 0xFFFF;
    // Recording leaves the device-wide states alone; the target gets its entry only when the list
    // is executed.
    EXPECT_FALSE(m_Core->GetResourceState(target, &state));
    // Has to come before the execution. Without it the buffer would count as common and get a
    // fix-up barrier into copy destination, which a readback buffer must not have.
    m_Core->SetResourceState(readback, kD3D12StateCopyDest);
    m_Core->FinishRendering();
    ASSERT_TRUE(m_Core->GetResourceState(target, &state));
    EXPECT_EQ(state, kD3D12StateCopySource);
    // Red is stored as the bytes FF 00 00 FF, which read as a little-endian integer give
    // 0xFF0000FF.
    EXPECT_EQ(PixelAt(readback, 0, 0), 0xFF0000FFu);

    // Second list: the device knows copy source, so the fix-up goes from
    // there; a second execution of the same context is refused.
    context = m_Core->CurrentContext();
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    RecordClearAndCopy(*context, m_Device, *rtvs, target, readback, green);
    // A third state in the same list: first stays render target, while last becomes generic read
    // and is what the device must know afterwards.
    context->RequireResourceState(target, kD3D12StateGenericRead);
    D3D12ResourceStateMap scratch;
    D3D12CommandListContext* spare = m_Core->AcquireCommandListContext();
    m_Core->FinishRendering();
    ASSERT_TRUE(m_Core->GetResourceState(target, &state));
    EXPECT_EQ(state, kD3D12StateGenericRead);
    // Green is stored as 00 FF 00 FF, hence 0xFF00FF00. The far corner also shows that the copy
    // covered the whole image.
    EXPECT_EQ(PixelAt(readback, 63, 63), 0xFF00FF00u);
    EXPECT_EQ(context->GetState(), D3D12CommandListContext::kExecuted);
    // Refused on the state alone, before the queue or the map is touched.
    EXPECT_FALSE(context->CloseAndExecute(m_Queue, scratch));

    // Reset of a context that was never executed changes nothing.
    spare->RequireResourceState(target, kD3D12StateGenericRead);
    spare->Reset();
    EXPECT_TRUE(spare->HasWork());
    EXPECT_TRUE(spare->CloseAndExecute(m_Queue, scratch));
    // The result lands in the map passed in, not in the device's own.
    EXPECT_EQ(*scratch.Find(target), kD3D12StateGenericRead);
    // The queue runs in order: once a later value is reached, so is it.
    m_Core->FinishRendering();
    // This time the context has been executed, so Reset does clear its states, unlike the call
    // above.
    spare->Reset();
    EXPECT_FALSE(spare->HasWork());
    EXPECT_EQ(spare->ListStates().BucketCount(), 32u);
    delete spare;

    m_Core->FinishRendering();
    // Entries are keyed by pointer, so one left behind could be taken for a new resource at the
    // same address.
    m_Core->ForgetResourceState(target);
    target->Release();
    readback->Release();
}

TEST_F(D3D12ContextTest, FinishRenderingWithNothingRecordedStillWaitsForANewValue)
{
    const uint64_t before = m_Core->FrameFence().LastValue();
    D3D12CommandListContext* current = m_Core->CurrentContext();
    m_Core->FinishRendering();
    EXPECT_EQ(m_Core->FrameFence().LastValue(), before + 1);
    EXPECT_GE(m_Core->FrameFence().GetCompletedValue(), before + 1);
    // An empty context is not used up by the call, so the same one stays current.
    EXPECT_EQ(m_Core->CurrentContext(), current);
}

TEST_F(D3D12ContextTest, AFenceWaitThatTimesOutReportsTheLostDevice)
{
    std::unique_ptr<D3D12Fence> fence(D3D12Fence::Create(m_Device, 3));
    ASSERT_NE(fence, nullptr);
    // The fence was created at 3, so the next value to signal is 4.
    EXPECT_EQ(fence->NextValue(), 4u);
    fence->Signal(m_Queue, 4);
    uint64_t completed = 0;
    EXPECT_TRUE(fence->Wait(4, &completed));
    EXPECT_EQ(completed, 4u);
    // Nothing will signal 9.
    fence->SetTimeoutForTests(20);
    Printed();
    EXPECT_FALSE(fence->Wait(9, &completed));
    // After a timeout the caller still gets the value actually reached, 4 and not the 9 it asked
    // for; the message reports the same number.
    EXPECT_EQ(completed, 4u);
    EXPECT_NE(Printed().find("D3D12Fence::Wait(9) error: got 4. Possible device removal.\n"), std::string::npos);
}

// Every creation result is checked: a failing step leaves nothing made.
TEST_F(D3D12ContextTest, CreationFailuresAreReportedAndLeaveNothingHalfMade)
{
    struct Case
    {
        const char* step;
        const char* message;
    };
    // 0x8007000e is E_OUTOFMEMORY, the code a forced failure puts in place of success. Both lists
    // of a context are checked under the name "a command list", so the fix-up list, made first, is
    // the one that fails.
    const Case cases[] = {
        {"a command allocator", "d3d12: could not create a command allocator (0x8007000e).\n"},
        {"a command list", "d3d12: could not create a command list (0x8007000e).\n"},
        {"a fence", "d3d12: could not create a fence (0x8007000e).\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.step);
        Printed();
        FailD3D12CreationForTests(c.step);
        std::unique_ptr<D3D12DeviceCore> core(D3D12DeviceCore::Create(m_Device, m_Queue));
        // Cleared before the expectations, because the name is process-wide and would make later
        // creations fail too.
        FailD3D12CreationForTests(nullptr);
        EXPECT_EQ(core, nullptr);
        EXPECT_NE(Printed().find(c.message), std::string::npos);
    }
    FailD3D12CreationForTests("a descriptor heap");
    EXPECT_EQ(D3D12DescriptorHeapBlock::Create(m_Device, 8, D3D12_DESCRIPTOR_HEAP_TYPE_RTV, false), nullptr);
    FailD3D12CreationForTests(nullptr);
}
} // namespace
