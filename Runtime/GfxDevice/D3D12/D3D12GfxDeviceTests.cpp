/*
 * Drives the D3D12 back-end's device through its public calls and checks the results in its core's
 * counters, its printed messages and the fences and references it leaves behind. Apart from the
 * blob test, which calls the program factory directly, each test makes its own device on the
 * fixture's native device and queue and drops it before the fixture's teardown. The device starts
 * with its frame fence at 3, so the first frame handed over carries 4, and presenting moves upload
 * pages and retired programs towards reuse. Since only one device can exist at a time, a test must
 * let go of its device before another can be made. Expected numbers are worked out from the sizes
 * passed in, so changing an input means changing the sums below it.
 */
#include "Runtime/GfxDevice/D3D12/D3D12GfxDevice.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/D3D12/D3D12Buffer.h"
#include "Runtime/GfxDevice/D3D12/D3D12Check.h"
#include "Runtime/GfxDevice/D3D12/D3D12DescriptorHeapBlock.h"
#include "Runtime/GfxDevice/D3D12/D3D12DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/D3D12/D3D12Fence.h"
#include "Runtime/GfxDevice/D3D12/D3D12GpuProgram.h"
#include "Runtime/GfxDevice/D3D12/D3D12TestDevice.h"
#include "Runtime/GfxDevice/D3D12/D3D12VertexDeclaration.h"

#include <cstring>
#include <memory>
#include <vector>

namespace d3d12_gfx_device_tests
{
// COM has no call that just reads a reference count. AddRef followed by Release leaves the count
// as it was, and Release returns that unchanged value.
ULONG References(ID3D12Device* device)
{
    device->AddRef();
    return device->Release();
}

// A global because the callback is a plain function with no user pointer to carry a destination.
// Each test that registers it clears the list first, so events of an earlier test don't count.
std::vector<int> gDeviceEvents;
void RecordDeviceEvent(int eventType)
{
    gDeviceEvents.push_back(eventType);
}

// Pairs the device with the engine's own delete macro and its memory label, which the default
// deleter of unique_ptr would not use.
struct DeviceDeleter
{
    void operator()(GfxDeviceD3D12* device) const { QUELT_DELETE(device, kMemGfxDevice); }
};
using DevicePtr = std::unique_ptr<GfxDeviceD3D12, DeviceDeleter>;
struct ProgramDeleter
{
    void operator()(D3D12GpuProgram* program) const { QUELT_DELETE(program, kMemGfxDevice); }
};
using ProgramPtr = std::unique_ptr<D3D12GpuProgram, ProgramDeleter>;

class GfxDeviceD3D12Test : public D3D12DeviceTest
{
protected:
    // Gives an empty pointer when creation is refused or fails, so callers assert on it before
    // use.
    DevicePtr Make() { return DevicePtr(GfxDeviceD3D12::Create(m_Device, m_Queue, 3, false)); }
    // Counts by walking the device's own list, so it shows whether a buffer is linked there and
    // not merely whether it was allocated.
    static size_t BufferCount(GfxDevice& device, GfxBufferKind kind)
    {
        size_t count = 0;
        device.ForEachBuffer(kind, [&](GfxBuffer*) { ++count; });
        return count;
    }
};

// The device lives in an inner scope, so that its destruction falls between the checks on the live
// device and the checks that nothing of it remains.
TEST_F(GfxDeviceD3D12Test, ConstructionInTwoStagesAndDestructionBackToTheDevicesOwnReferences)
{
    const ULONG before = References(m_Device);
    gDeviceEvents.clear();
    // Registered before the device is made and unregistered after the inner scope has ended, so
    // both the creation event 0 and the destruction event 1 are recorded.
    GlobalCallbacks::Get().graphicsDeviceEvent.Register(&RecordDeviceEvent);
    {
        DevicePtr device = Make();
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(GetCurrentD3D12Device(), device.get());
        EXPECT_EQ(device->GetRenderer(), kGfxRendererD3D12);
        EXPECT_FALSE(device->GetSRGBWrite());
        EXPECT_EQ(device->GetDefaultHDRRTFormat(), 2);
        EXPECT_EQ(device->GetDefaultRTFormat(), 0);
        EXPECT_TRUE(device->IsValidState());
        EXPECT_EQ(device->GetNativeGfxDevice(), static_cast<void*>(m_Device));
        // The placeholders the swap chain's surfaces replace.
        const RenderSurfaceBase* color = device->GetBackBufferColorSurface().object;
        const RenderSurfaceBase* depth = device->GetBackBufferDepthSurface().object;
        ASSERT_NE(color, nullptr);
        ASSERT_NE(depth, nullptr);
        EXPECT_EQ(color->dim, 2);
        EXPECT_EQ(color->samples, 1);
        EXPECT_EQ(color->colorSurface, 1);
        EXPECT_EQ(color->backBuffer, 1);
        EXPECT_EQ(depth->dim, 2);
        EXPECT_EQ(depth->colorSurface, 0);
        EXPECT_EQ(device->GetRenderSurfaceSize(), sizeof(D3D12RenderSurface));
        ASSERT_NE(device->RenderTargetViewHeap(), nullptr);
        EXPECT_EQ(device->RenderTargetViewHeap()->Capacity(), 8u);
        // The depth target's view and its read-only view.
        EXPECT_EQ(device->DepthStencilViewHeap()->Capacity(), 2u);
        EXPECT_NE(device->IndirectCommandSignature(), nullptr);
        // The core's pools: seven free contexts and one current, the ring at 3.
        EXPECT_EQ(device->Core().FreeContextCount(), 7u);
        EXPECT_EQ(device->Core().FrameFence().LastValue(), 3u);
        EXPECT_EQ(gDeviceEvents, std::vector<int>{0});
        // The second attempt is made while the first device is alive. It yields null and a
        // message, and the event list checked after the scope shows that it sent no event of its
        // own.
        EXPECT_EQ(Make(), nullptr) << "one device at a time";
        EXPECT_NE(Printed().find("d3d12: a Direct3D 12 device exists already.\n"), std::string::npos);
    }
    GlobalCallbacks::Get().graphicsDeviceEvent.Unregister(&RecordDeviceEvent);
    EXPECT_EQ(gDeviceEvents, (std::vector<int>{0, 1}));
    EXPECT_EQ(GetCurrentD3D12Device(), nullptr);
    // Equal counts mean that each reference the device and its core took on the native device was
    // given back.
    EXPECT_EQ(References(m_Device), before);
}

// Each step is made to fail in turn. Whatever was built before it has to be undone: no current
// device stays set and the native device's reference count returns to its start.
TEST_F(GfxDeviceD3D12Test, AFailedStepMakesNoDeviceAndLeavesNothingMade)
{
    const ULONG before = References(m_Device);
    for (const char* step : {"a descriptor heap", "the indirect command signature", "a command allocator"})
    {
        gDeviceEvents.clear();
        GlobalCallbacks::Get().graphicsDeviceEvent.Register(&RecordDeviceEvent);
        // The same string picks the step that fails and completes the message expected below, so
        // the names here must match the ones creation reports.
        FailD3D12CreationForTests(step);
        DevicePtr device = Make();
        // Switched off straight after the attempt, before any check, so the forced failure can't
        // reach the next round or another test.
        FailD3D12CreationForTests(nullptr);
        GlobalCallbacks::Get().graphicsDeviceEvent.Unregister(&RecordDeviceEvent);
        EXPECT_EQ(device, nullptr) << step;
        EXPECT_NE(Printed().find(std::string("d3d12: could not create ") + step), std::string::npos) << step;
        EXPECT_TRUE(gDeviceEvents.empty()) << step << ": no plug-in hears of a device that was not made";
        EXPECT_EQ(GetCurrentD3D12Device(), nullptr) << step;
        EXPECT_EQ(References(m_Device), before) << step;
    }
}

TEST_F(GfxDeviceD3D12Test, BuffersLiveInTheDevicesListAndCountTheirUploadsWhileStatisticsRun)
{
    DevicePtr device = Make();
    ASSERT_NE(device, nullptr);
    GfxBuffer* vertices = device->CreateVertexBuffer();
    GfxBuffer* indices = device->CreateIndexBuffer();
    EXPECT_EQ(BufferCount(*device, kGfxBufferKindVertex), 1u);
    EXPECT_EQ(BufferCount(*device, kGfxBufferKindIndex), 1u);
    std::vector<uint8_t> bytes(300, 7);
    // Not counted: statistics are off.
    device->UpdateBuffer(vertices, kGfxBufferUsageStatic, 0, bytes.size(), bytes.data(), 0);
    EXPECT_EQ(device->Core().UploadStatistics().vertexUploads, 0u);
    device->StartStatsTimer();
    // Repeats the update made before the timer started. Only this one counts, so vertexUploads
    // ends at 1 and not 2.
    device->UpdateBuffer(vertices, kGfxBufferUsageStatic, 0, bytes.size(), bytes.data(), 0);
    device->UpdateBuffer(indices, kGfxBufferUsageDynamic, 0, 64, bytes.data(), 0);
    // A mapped write is counted by the length given at its end, here 32 bytes, separately from the
    // 64-byte update before it.
    void* mapped = device->BeginBufferWrite(indices, 0, 32);
    ASSERT_NE(mapped, nullptr);
    device->EndBufferWrite(indices, 32);
    device->StopStatsTimer();
    const D3D12UploadStatistics& stats = device->Core().UploadStatistics();
    EXPECT_EQ(stats.vertexUploads, 1u);
    EXPECT_EQ(stats.vertexBytes, 300u);
    // The dynamic update once (not again by its own write), the write once.
    EXPECT_EQ(stats.indexUploads, 2u);
    EXPECT_EQ(stats.indexBytes, 64u + 32u);
    // The frame's total covers both kinds: 300 vertex bytes plus 64 + 32 index bytes make 396.
    EXPECT_EQ(device->GetFrameStats().counters.uploadBytes, 396);
    D3D12Buffer* d3d = static_cast<D3D12Buffer*>(vertices);
    ASSERT_NE(d3d->Resource(), nullptr);
    uint16_t state = 0;
    // Only the lookup matters here: the core must know a state for the buffer's resource. The
    // state's value is left unchecked.
    EXPECT_TRUE(device->Core().GetResourceState(d3d->Resource(), &state));
    EXPECT_EQ(vertices->GetUsageMode(), kGfxBufferUsageStatic);
    EXPECT_EQ(indices->GetUsageMode(), kGfxBufferUsageDynamic);
    // Buffers are deleted through the device while it is alive, which also takes them off its
    // list.
    device->DeleteBuffer(vertices);
    device->DeleteBuffer(indices);
    EXPECT_EQ(BufferCount(*device, kGfxBufferKindVertex), 0u);
    EXPECT_EQ(BufferCount(*device, kGfxBufferKindIndex), 0u);
}

TEST_F(GfxDeviceD3D12Test, DynamicGeometryGoesIntoAlignedUploadPagesHandedOverAtTheFramesEnd)
{
    DevicePtr device = Make();
    ASSERT_NE(device, nullptr);
    DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(device->CreateDynamicGeometryBuffer(), buffer) << "the device's single buffer";
    D3D12DynamicGeometryBuffer* d3d = static_cast<D3D12DynamicGeometryBuffer*>(buffer);
    device->StartStatsTimer();
    DynamicGeometryChunkHandle first, second;
    // Stride, vertex count, index count: 20 * 3 = 60 vertex bytes, and three 16-bit indices make 6
    // bytes.
    ASSERT_TRUE(buffer->GetChunk(20, 3, 3, kPrimitiveTriangles, first));
    // 12 * 100 = 1200 vertex bytes and no indices, so this chunk adds nothing to the index
    // counters.
    ASSERT_TRUE(buffer->GetChunk(12, 100, 0, kPrimitiveTriangles, second));
    std::memset(first.vertexData, 1, 60);
    first.indexData[0] = 0;
    buffer->ReleaseChunk(first, 3, 3);
    buffer->ReleaseChunk(second, 100, 0);
    device->StopStatsTimer();
    const DynamicGeometryChunkInfo* a = buffer->GetChunkInfo(first);
    const DynamicGeometryChunkInfo* b = buffer->GetChunkInfo(second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // One page, each range at a multiple of 1024 from the page's start.
    EXPECT_EQ(d3d->PageCount(), 1u);
    // The page's own address isn't known in advance, so only distances are compared. The first
    // vertices sit at 0, their 6 index bytes start at 1024, since 60 rounds up to that, and the
    // second chunk's vertices start at 2048.
    const D3D12_GPU_VIRTUAL_ADDRESS va = D3D12DynamicGeometryBuffer::VertexAddress(*a);
    const D3D12_GPU_VIRTUAL_ADDRESS ia = D3D12DynamicGeometryBuffer::IndexAddress(*a);
    const D3D12_GPU_VIRTUAL_ADDRESS vb = D3D12DynamicGeometryBuffer::VertexAddress(*b);
    EXPECT_EQ(ia - va, 1024u);
    EXPECT_EQ(vb - va, 2048u);
    const D3D12UploadStatistics& stats = device->Core().UploadStatistics();
    EXPECT_EQ(stats.dynamicVertexChunks, 2u);
    EXPECT_EQ(stats.dynamicVertexBytes, 60u + 1200u);
    EXPECT_EQ(stats.dynamicIndexChunks, 1u);
    EXPECT_EQ(stats.dynamicIndexBytes, 6u);

    // Taken as a baseline because the core may have other pages in flight. The checks below
    // measure only the change made by this page.
    const size_t inFlight = device->Core().InFlightUploadPageCount();
    device->PresentBuffers();
    EXPECT_EQ(d3d->PageCount(), 0u);
    EXPECT_EQ(device->Core().InFlightUploadPageCount(), inFlight + 1) << "filed under the frame's value 4";
    // Two frames on, the GPU has passed 4 and the page is free again.
    device->PresentBuffers();
    device->PresentBuffers();
    EXPECT_EQ(device->Core().InFlightUploadPageCount(), inFlight + 0);
}

TEST_F(GfxDeviceD3D12Test, ConstantBufferRecordsAreKeyedBySizeAndNameAndDirtiedEachFrame)
{
    DevicePtr device = Make();
    ASSERT_NE(device, nullptr);
    // Registering the same name and size again adds nothing, while the same name with another size
    // makes a second record, so these three calls leave two.
    device->RegisterConstantBuffer(7, 64);
    device->RegisterConstantBuffer(7, 64);
    device->RegisterConstantBuffer(7, 128);
    // Sizes of zero or less are refused, and so is 65536: the key keeps the size above a 16-bit
    // name, and 65536 needs a seventeenth bit.
    const struct
    {
        int size;
    } refused[] = {{0}, {-4}, {65536}};
    for (const auto& r : refused)
        device->RegisterConstantBuffer(9, r.size);
    EXPECT_EQ(device->ConstantBuffers().size(), 2u);
    // For name 7 and size 64 the key is 64 * 65536 + 7 = 4194311. Both values are needed to find a
    // record again.
    EXPECT_EQ(GfxDeviceD3D12::ConstantBufferKey(7, 64), (64u << 16) | 7u);
    EXPECT_NE(Printed().find("d3d12: a constant buffer of 65536 bytes cannot be made.\n"), std::string::npos);
    D3D12ConstantBufferRecord* record = device->FindConstantBuffer(7, 64);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->size, 64u);
    EXPECT_TRUE(record->dirty);
    // As a draw leaves it: uploaded this frame.
    record->dirty = false;
    record->gpuAddress = 0x1000;
    // The frame's end marks the record dirty and clears its address, so the next frame can't bind
    // a copy uploaded for the previous one. The record itself stays in place, and the pointer
    // found earlier still reaches it.
    device->PresentBuffers();
    EXPECT_TRUE(record->dirty);
    EXPECT_EQ(record->gpuAddress, 0u);
}

TEST_F(GfxDeviceD3D12Test, ProgramsAreMadeFromTheirBlobAndRetiredThroughTheReleaseQueue)
{
    DevicePtr device = Make();
    ASSERT_NE(device, nullptr);
    // A leading 1, the four counts, then a container: its header (version
    // 1, one chunk) and an empty program chunk.
    std::vector<uint8_t> blob = {1, 2, 3, 1, 0};
    // 44 bytes: a 32-byte header, one 4-byte chunk offset, then at 36 the chunk's 4-byte tag and a
    // 4-byte size of zero. The total size goes at 24, the chunk count at 28 and the offset at 32.
    // The fields are little-endian and the values are below 256, so writing the lowest byte is
    // enough.
    std::vector<uint8_t> container(44, 0);
    std::memcpy(container.data(), "DXBC", 4);
    container[20] = 1;
    container[24] = uint8_t(container.size());
    container[28] = 1;
    container[32] = 36;
    std::memcpy(container.data() + 36, "SHEX", 4);
    blob.insert(blob.end(), container.begin(), container.end());
    CreateGpuProgramOutput output;
    // The blob is passed as a char pointer but contains zero bytes, so its length can't be found
    // by scanning. It travels in the output structure and must be set before the call.
    output.sourceLength = blob.size();
    GpuProgram* program = device->CreateGpuProgram(15, reinterpret_cast<const char*>(blob.data()), output);
    ASSERT_NE(program, nullptr);
    const D3D12GpuProgram* d3d = static_cast<const D3D12GpuProgram*>(program);
    EXPECT_EQ(d3d->Stage(), 1);
    EXPECT_EQ(d3d->Profile(), 4);
    EXPECT_EQ(d3d->Counts().shaderResourceViews, 2);
    EXPECT_EQ(d3d->Counts().constantBuffers, 3);
    EXPECT_EQ(d3d->Counts().samplers, 1);
    // The code is the container alone: 44 bytes, without the five bytes that precede it.
    EXPECT_EQ(d3d->Code()->length, container.size());

    const size_t queued = device->Core().ReleaseQueue().Size();
    // Destroying only moves the program to the release queue. It leaves the queue once three
    // frames have been presented, so the pointer must not be used after this call.
    device->DestroyGpuProgram(program);
    EXPECT_EQ(device->Core().ReleaseQueue().Size(), queued + 1) << "lists not yet run may name it";
    device->PresentBuffers();
    device->PresentBuffers();
    device->PresentBuffers();
    EXPECT_EQ(device->Core().ReleaseQueue().Size(), queued);
}

// Needs no device, as the factory works from the type and the bytes alone. A type outside the
// range gives null, whereas a bad blob still gives a program, only one without code. Callers must
// therefore check both the pointer and HasCode.
TEST(D3D12GpuProgramBlobs, TypesStagesProfilesAndBadBlobs)
{
    const struct
    {
        int type;
        int stage;
        int profile;
    } cases[] = {{13, 1, 0}, {14, 2, 0}, {16, 1, 7}, {17, 2, 4}, {18, 2, 7},
                 {19, 3, 4}, {20, 3, 7}, {21, 4, 7}, {22, 5, 7}};
    // Just the leading 1 and four zero counts, with no container after them. That is enough for
    // stage and profile, which come from the type.
    const uint8_t empty[] = {1, 0, 0, 0, 0};
    for (const auto& c : cases)
    {
        ProgramPtr program(CreateD3D12GpuProgram(c.type, empty, sizeof(empty), 3));
        ASSERT_NE(program, nullptr) << c.type;
        EXPECT_EQ(program->Stage(), c.stage) << c.type;
        EXPECT_EQ(program->Profile(), c.profile) << c.type;
        EXPECT_FALSE(program->HasCode());
    }
    // 12 and 23 lie just outside the accepted types, which run up to 22.
    EXPECT_EQ(CreateD3D12GpuProgram(12, empty, sizeof(empty), 3), nullptr);
    EXPECT_EQ(CreateD3D12GpuProgram(23, empty, sizeof(empty), 3), nullptr);

    // A container claiming more bytes than the blob holds keeps no code.
    std::vector<uint8_t> blob = {1, 0, 0, 0, 0};
    std::vector<uint8_t> container(40, 0);
    std::memcpy(container.data(), "DXBC", 4);
    // The header claims 200 bytes while only 40 follow the five-byte prefix. Trusting the claim
    // would read past the blob's end.
    container[24] = 200;
    blob.insert(blob.end(), container.begin(), container.end());
    testing::internal::CaptureStdout();
    ProgramPtr shortened(CreateD3D12GpuProgram(16, blob.data(), blob.size(), 3));
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(shortened, nullptr);
    EXPECT_FALSE(shortened->HasCode());
    EXPECT_NE(printed.find("shorter than its container says"), std::string::npos);
    // A blob whose first byte is not 1: a program without code.
    const uint8_t other[] = {2, 0, 0, 0, 0, 9, 9};
    ProgramPtr unread(CreateD3D12GpuProgram(16, other, sizeof(other), 3));
    ASSERT_NE(unread, nullptr);
    EXPECT_FALSE(unread->HasCode());
}

// The callback has to find a fresh list: the work recorded before the call is already submitted
// when it runs, so whatever it submits itself comes after that work on the queue.
TEST_F(GfxDeviceD3D12Test, RunAfterJobFenceSubmitsTheOpenListWaitsForTheJobsThenCalls)
{
    DevicePtr device = Make();
    ASSERT_NE(device, nullptr);
    GfxBuffer* buffer = device->CreateVertexBuffer();
    std::vector<uint8_t> bytes(64, 1);
    device->UpdateBuffer(buffer, kGfxBufferUsageStatic, 0, bytes.size(), bytes.data(), 0);
    D3D12CommandListContext* recording = device->Core().CurrentContext();
    // The buffer update must have left work in the open list. With an empty list, the change of
    // context checked in the callback would prove nothing.
    ASSERT_TRUE(recording->HasWork());
    // Carries the device and the old context into the callback, whose lambda can't capture because
    // it is passed as a plain function pointer. It lives on the stack, which suffices because the
    // callback has run by the time RunAfterJobFence returns.
    struct Seen
    {
        GfxDeviceD3D12* device;
        D3D12CommandListContext* recording;
        bool called = false;
        bool freshList = false;
    } seen{device.get(), recording};
    JobFence fence;
    device->RunAfterJobFence(
        [](void* user)
        {
            Seen* s = static_cast<Seen*>(user);
            s->called = true;
            D3D12CommandListContext* current = s->device->Core().CurrentContext();
            s->freshList = current != s->recording && !current->HasWork();
        },
        &seen, &fence);
    EXPECT_TRUE(seen.called);
    EXPECT_TRUE(seen.freshList);
    device->FinishRendering();
    // The fence starts at 3, so the first submitted work signals at least 4. The check allows
    // more, since finishing may submit further lists.
    EXPECT_GE(device->Core().FrameFence().GetCompletedValue(), 4u);
    device->DeleteBuffer(buffer);
}

TEST_F(GfxDeviceD3D12Test, OperationsThisDeviceDoesNotOfferOnlySaySo)
{
    DevicePtr device = Make();
    ASSERT_NE(device, nullptr);
    // Takes away what was printed while the device was made, so the text read below comes from the
    // two calls alone.
    Printed();
    device->RegisterNativeTexture(1, 0);
    device->UpdateExternalTextureFromNative(1, 0, TextureDimension(2));
    const std::string printed = Printed();
    EXPECT_NE(printed.find("d3d12: RegisterNativeTexture is not implemented.\n"), std::string::npos);
    // The message names UpdateNativeTexture although the method called is
    // UpdateExternalTextureFromNative, so search logs for the former.
    EXPECT_NE(printed.find("d3d12: UpdateNativeTexture is not implemented.\n"), std::string::npos);
    // An empty list stays current before a plug-in renders.
    D3D12CommandListContext* current = device->Core().CurrentContext();
    device->BeforePluginRender();
    EXPECT_EQ(device->Core().CurrentContext(), current);
}

TEST_F(GfxDeviceD3D12Test, VertexDeclarationsAreCachedInputLayoutsOfTheEightChannels)
{
    DevicePtr device = Make();
    ASSERT_NE(device, nullptr);
    ChannelLayout layout;
    // Channels left at zero have dimension 0 and count as absent. Each still gets an element,
    // R8G8B8A8_UNORM at slot 0 and offset 0, so the layout has eight elements whatever the mesh
    // supplies.
    std::memset(&layout, 0, sizeof(layout));
    // The fields are stream, offset, format and dimension. For uv0, {1, 4, 1, 2} becomes slot 1,
    // offset 4 and two 16-bit floats, R16G16_FLOAT.
    layout.channels[0] = {0, 0, 0, 3};  // position, three floats
    layout.channels[2] = {0, 12, 2, 4}; // colour
    layout.channels[3] = {1, 4, 1, 2};  // uv0, two halves, stream 1
    VertexDeclaration* declaration = device->GetVertexDeclaration(layout);
    ASSERT_NE(declaration, nullptr);
    // An equal layout returns the same object, so declarations can be compared by pointer.
    EXPECT_EQ(device->GetVertexDeclaration(layout), declaration);
    const D3D12VertexDeclaration* d3d = static_cast<const D3D12VertexDeclaration*>(declaration);
    const D3D12_INPUT_ELEMENT_DESC* elements = nullptr;
    uint32_t count = 0;
    d3d->GetInputElements(0, &elements, &count);
    ASSERT_EQ(count, 8u);
    const struct
    {
        const char* semantic;
        UINT index;
        DXGI_FORMAT format;
        UINT slot;
        UINT offset;
    } expected[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0}, {"NORMAL", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 0},
        {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 12},    {"TEXCOORD", 0, DXGI_FORMAT_R16G16_FLOAT, 1, 4},
        {"TEXCOORD", 1, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 0},  {"TEXCOORD", 2, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 0},
        {"TEXCOORD", 3, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 0},  {"TANGENT", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 0},
    };
    for (uint32_t i = 0; i < count; ++i)
    {
        EXPECT_STREQ(elements[i].SemanticName, expected[i].semantic) << i;
        EXPECT_EQ(elements[i].SemanticIndex, expected[i].index) << i;
        EXPECT_EQ(elements[i].Format, expected[i].format) << i;
        EXPECT_EQ(elements[i].InputSlot, expected[i].slot) << i;
        EXPECT_EQ(elements[i].AlignedByteOffset, expected[i].offset) << i;
    }
    // Skinning elements are appended after the eight channels, so the count and the last semantic
    // tell the kinds apart. Kind 1 adds one element, kinds 2 and 4 add two, and kind 3 adds none
    // and still ends at TANGENT.
    const struct
    {
        uint32_t kind;
        uint32_t count;
        const char* last;
    } skinned[] = {{1, 9, "BONEINDEX"}, {2, 10, "BLENDINDICES"}, {4, 10, "BLENDINDICES"}, {3, 8, "TANGENT"}};
    for (const auto& s : skinned)
    {
        d3d->GetInputElements(s.kind, &elements, &count);
        ASSERT_EQ(count, s.count) << s.kind;
        EXPECT_STREQ(elements[count - 1].SemanticName, s.last) << s.kind;
    }
    // DXGI has no format of three 16-bit floats, so this pair can't be mapped and the caller gets
    // UNKNOWN.
    EXPECT_EQ(D3D12ChannelFormat(1, 3), DXGI_FORMAT_UNKNOWN) << "three halves read as nothing";
}
} // namespace d3d12_gfx_device_tests
