/*
 * Pins down what callers can rely on from a device that does nothing: fixed answers, real but
 * empty buffers, shared state objects and failed mappings. Each test gets its own device from the
 * factory, with the console output of its creation captured for comparison. The factory writes the
 * process-wide caps, so TearDown resets them after deleting the device. The later tests follow
 * failure through the geometry paths and check what is remembered about external textures.
 */
#include "Runtime/GfxDevice/NullGfxDevice.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The descriptors are opaque to the null device, which never reads them.
struct alignas(16) OpaqueDescriptor
{
    // Large enough to stand in for a descriptor whose fields do not matter to the test.
    uint8_t bytes[64] = {};
    // Returns a view of the same bytes, not a copy, so a second call on one object overwrites what
    // an earlier reference shows. Tests that need two different descriptors at once use two
    // objects.
    template <typename T> T& As(uint8_t fill)
    {
        std::memset(bytes, fill, sizeof(bytes));
        return *reinterpret_cast<T*>(bytes);
    }
};

// A bytewise test, stricter than comparing floats: a -0.0 in place of 0.0 would already fail it.
bool IsNullDeviceIdentity(const Matrix4x4f& m)
{
    return std::memcmp(&m, &Matrix4x4f::identity, sizeof(Matrix4x4f)) == 0;
}

class NullGfxDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::testing::internal::CaptureStdout();
        // The cast reaches members that only the null device has, such as
        // GetLastExternalTextureUpdate. Creation sits between the two capture calls because the
        // factory writes its log there.
        m_Device = static_cast<NullGfxDevice*>(CreateNullGfxDevice());
        m_Log = ::testing::internal::GetCapturedStdout();
    }
    void TearDown() override
    {
        // Uses the label the factory allocated under.
        QUELT_DELETE(m_Device, kMemGfxDevice);
        // The caps are global and tests change them, so they go back to their defaults for
        // whatever runs next.
        GetGraphicsCaps() = GraphicsCaps();
    }

    NullGfxDevice* m_Device = nullptr;
    std::string m_Log;
};

TEST_F(NullGfxDeviceTest, TheFactoryWritesTheCapabilitiesAndLogsThem)
{
    // The whole text is compared, so an extra line or changed spacing fails as well.
    EXPECT_EQ(m_Log, "NullGfxDevice:\n"
                     "    Version:  NULL 1.0 [1.0]\n"
                     "    Renderer: Null Device\n"
                     "    Vendor:   Quelt Technologies\n");
    // A reference to the global caps, not a copy: the values raised further down are seen by
    // FinishInit and last until TearDown.
    GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_STREQ(caps.rendererString.c_str(), "Null Device");
    EXPECT_STREQ(caps.vendorString.c_str(), "Quelt Technologies");
    EXPECT_STREQ(caps.driverVersionString.c_str(), "1.0");
    EXPECT_STREQ(caps.driverLibraryString.c_str(), "(null)");
    EXPECT_EQ(caps.videoMemoryMB, 128.0f);
    EXPECT_EQ(caps.shaderCaps, 20);
    EXPECT_EQ(caps.maxTexUnits, 4);
    EXPECT_EQ(caps.maxTexCoords, 4);
    EXPECT_EQ(caps.maxTexImageUnits, 4);
    EXPECT_EQ(caps.maxTextureSize, 4096);
    EXPECT_EQ(caps.maxCubeMapSize, 0);
    EXPECT_EQ(caps.maxRenderTextureSize, 0);
    EXPECT_EQ(caps.maxAnisoLevel, 0);
    for (bool supported : caps.supportsRenderTextureFormat)
        EXPECT_FALSE(supported);
    EXPECT_FALSE(caps.hasRenderToTexture);
    EXPECT_FALSE(caps.hasSeparateAlphaBlend);
    EXPECT_FALSE(caps.hasMultiSample);
    // Everything else keeps its default.
    EXPECT_TRUE(caps.supportsTextureFormat[21]);
    // Not written by the factory, so this is the default from the fresh GraphicsCaps it starts
    // with.
    EXPECT_EQ(caps.maxMRTs, 1);
    EXPECT_TRUE(caps.hasFeature17);

    // Even with a machine and shader level that would allow it, the missing
    // render textures keep deferred rendering off.
    caps.shaderCaps = 50;
    caps.maxMRTs = 8;
    // Works out the deferred flags from the other caps, so it has to run after the levels are
    // raised.
    caps.FinishInit();
    EXPECT_FALSE(caps.hasDeferredLighting);
    EXPECT_FALSE(caps.hasDeferredShading);
}

// Looks at a device on which nothing has been set yet, so the values come from the constructor and
// the static records alone.
TEST_F(NullGfxDeviceTest, ConstructedStateAndTheBackBufferRecords)
{
    EXPECT_EQ(m_Device->GetRenderer(), kGfxRendererNull);
    EXPECT_EQ(m_Device->GetMaxBufferedFrames(), -1);
    EXPECT_EQ(m_Device->GetGlobalDepthBias(), 0.0f);
    EXPECT_TRUE(m_Device->IsThreadable());
    EXPECT_EQ(m_Device->GetActiveRenderTargetCount(), 1);
    EXPECT_EQ(m_Device->GetRenderSurfaceSize(), sizeof(RenderSurfaceBase));

    const RenderSurfaceHandle color = m_Device->GetBackBufferColorSurface();
    const RenderSurfaceHandle depth = m_Device->GetBackBufferDepthSurface();
    ASSERT_TRUE(color.IsValid());
    ASSERT_TRUE(depth.IsValid());
    // Both records are alike except for the colour flag, so one loop checks them, with the flag as
    // the trace label.
    const struct
    {
        const RenderSurfaceBase* surface;
        int colorFlag;
    } records[] = {{color.object, 1}, {depth.object, 0}};
    for (const auto& r : records)
    {
        SCOPED_TRACE(r.colorFlag);
        // The zero fields come from the empty initializer of the record; only samples, dim and the
        // two flags are set explicitly.
        EXPECT_EQ(r.surface->textureID, 0u);
        EXPECT_EQ(r.surface->width, 0);
        EXPECT_EQ(r.surface->height, 0);
        EXPECT_EQ(r.surface->depth, 0);
        EXPECT_EQ(r.surface->samples, 1);
        EXPECT_EQ(r.surface->flags, 0u);
        EXPECT_EQ(r.surface->dim, kTexDim2D);
        EXPECT_EQ(r.surface->colorSurface, r.colorFlag);
        EXPECT_EQ(r.surface->backBuffer, 1);
    }
    // No target has been set, so slot 0 is empty and the getter answers with the back buffer's own
    // record.
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0).object, color.object);
    EXPECT_EQ(m_Device->GetActiveRenderDepthSurface().object, depth.object);

    // The records outlive any one device.
    NullGfxDevice other;
    // Constructed directly, without the factory, so nothing is logged or written to the caps. The
    // same address shows that the record belongs to no single device.
    EXPECT_EQ(other.GetBackBufferColorSurface().object, color.object);
}

TEST_F(NullGfxDeviceTest, RenderTargetsAreStoredAndUnsetOnesReadAsTheBackBuffer)
{
    // Real surfaces are needed here because the getters treat an invalid handle as an unset slot.
    RenderSurfaceHandle first = m_Device->CreateRenderColorSurface(1, 64, 64, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceHandle second = m_Device->CreateRenderColorSurface(2, 64, 64, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(1, 64, 64, 1, kTexDim2D, 0, 0);
    // Surfaces are made with nothing behind them and do not fail.
    EXPECT_EQ(first.object->flags & kSurfaceCreateFailed, 0u);

    GfxRenderTargetSetup two;
    two.color[0] = first;
    two.color[1] = second;
    two.depth = depth;
    two.colorCount = 2;
    m_Device->SetRenderTargets(two);
    EXPECT_EQ(m_Device->GetActiveRenderTargetCount(), 2);
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(1).object, second.object);
    EXPECT_EQ(m_Device->GetActiveRenderDepthSurface().object, depth.object);

    // A set-up of one colour surface clears the others, even where the
    // caller left stale handles beyond its count.
    GfxRenderTargetSetup one = two;
    // The copied set-up still holds the second surface in slot 1, beyond the new count of 1. Slot
    // 1 must nevertheless read as the back buffer afterwards.
    one.color[0] = second;
    one.colorCount = 1;
    // An empty depth handle is stored as it is, and the getter replaces it with the back buffer's
    // depth.
    one.depth = RenderSurfaceHandle();
    m_Device->SetRenderTargets(one);
    EXPECT_EQ(m_Device->GetActiveRenderTargetCount(), 1);
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0).object, second.object);
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(1).object, m_Device->GetBackBufferColorSurface().object);
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(3).object, m_Device->GetBackBufferColorSurface().object);
    EXPECT_EQ(m_Device->GetActiveRenderDepthSurface().object, m_Device->GetBackBufferDepthSurface().object);

    // Indices and counts outside the eight slots stay inside them.
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(-1).object, m_Device->GetBackBufferColorSurface().object);
    // 8 is the first index past the array, so this catches a bounds test that is off by one.
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(8).object, m_Device->GetBackBufferColorSurface().object);
    GfxRenderTargetSetup tooMany = two;
    tooMany.colorCount = 1000;
    m_Device->SetRenderTargets(tooMany);
    // 1000 is cut to 8. Slots 2 to 7 are then within the count but were left unset in this set-up.
    EXPECT_EQ(m_Device->GetActiveRenderTargetCount(), kMaxSupportedRenderTargets);
    GfxRenderTargetSetup negative = two;
    negative.colorCount = -3;
    m_Device->SetRenderTargets(negative);
    // -3 is raised to 0, so the reported count is not negative.
    EXPECT_EQ(m_Device->GetActiveRenderTargetCount(), 0);

    m_Device->DestroyRenderSurface(first);
    m_Device->DestroyRenderSurface(second);
    m_Device->DestroyRenderSurface(depth);
    // Destroying a surface also clears the caller's handle.
    EXPECT_FALSE(first.IsValid());
}

// Guards the fixed answers: code that sets a value and reads it back gets the constant, not what
// it set.
TEST_F(NullGfxDeviceTest, SettersLeaveTheAnswersUnchanged)
{
    Matrix4x4f scaled = Matrix4x4f::identity;
    // Two entries are changed so the matrix differs from identity; storing it in any of the
    // setters would show up below.
    scaled.m_Data[0] = 3.0f;
    scaled.m_Data[12] = 7.0f;
    m_Device->SetWorldMatrix(scaled);
    m_Device->SetViewMatrix(scaled);
    m_Device->SetProjectionMatrix(scaled);
    m_Device->SetInvertProjectionMatrix(true);
    EXPECT_TRUE(IsNullDeviceIdentity(m_Device->GetWorldMatrix()));
    EXPECT_TRUE(IsNullDeviceIdentity(m_Device->GetViewMatrix()));
    EXPECT_TRUE(IsNullDeviceIdentity(m_Device->GetProjectionMatrix()));
    EXPECT_TRUE(IsNullDeviceIdentity(m_Device->GetWorldViewMatrix()));
    EXPECT_TRUE(IsNullDeviceIdentity(m_Device->GetDeviceProjectionMatrix()));
    // Passing true above must have no effect, since the setter is overridden with an empty body.
    EXPECT_FALSE(m_Device->GetInvertProjectionMatrix());

    m_Device->SetViewport(RectT<int>(10, 20, 300, 400));
    m_Device->SetScissorRect(RectT<int>(1, 2, 3, 4));
    const RectT<int> unit(0, 0, 1, 1);
    // Both getters return the same constant rectangle at 0, 0 with size 1 by 1, whatever was set
    // before, so one loop covers them.
    for (const RectT<int>& rect : {m_Device->GetViewport(), m_Device->GetScissorRect()})
    {
        EXPECT_EQ(rect.x, unit.x);
        EXPECT_EQ(rect.y, unit.y);
        EXPECT_EQ(rect.width, unit.width);
        EXPECT_EQ(rect.height, unit.height);
    }
    EXPECT_FALSE(m_Device->IsScissorEnabled());

    m_Device->SetSRGBWrite(true);
    m_Device->SetWireframe(true);
    m_Device->SetForceCullMode(2);
    EXPECT_FALSE(m_Device->GetSRGBWrite());
    EXPECT_FALSE(m_Device->GetWireframe());
    // -1 is the value before any call; the 2 passed above is dropped.
    EXPECT_EQ(m_Device->GetForceCullMode(), -1);
    // The one flag it keeps.
    m_Device->SetUserBackfaceMode(true);
    EXPECT_TRUE(m_Device->GetUserBackfaceMode());

    // The inside-frame flag is also kept, because the device writes it in BeginFrame and EndFrame.
    m_Device->BeginFrame();
    EXPECT_TRUE(m_Device->IsInsideFrame());
    m_Device->EndFrame();
    EXPECT_FALSE(m_Device->IsInsideFrame());
    EXPECT_TRUE(m_Device->IsValidState());
    EXPECT_TRUE(m_Device->HandleInvalidState());
    EXPECT_EQ(m_Device->GetFrameStatsTiming(), 0);
}

TEST_F(NullGfxDeviceTest, StateObjectsAreOnePerKind)
{
    OpaqueDescriptor a, b;
    // The two descriptors are filled with different bytes, so equal pointers show that the
    // contents play no part.
    DeviceBlendState* blend = m_Device->CreateBlendState(a.As<GfxBlendState>(0x11));
    EXPECT_EQ(m_Device->CreateBlendState(b.As<GfxBlendState>(0x22)), blend);
    DeviceDepthState* depth = m_Device->CreateDepthState(a.As<GfxDepthState>(0x11));
    EXPECT_EQ(m_Device->CreateDepthState(b.As<GfxDepthState>(0x22)), depth);
    DeviceStencilState* stencil = m_Device->CreateStencilState(a.As<GfxStencilState>(0x11));
    EXPECT_EQ(m_Device->CreateStencilState(b.As<GfxStencilState>(0x33)), stencil);
    DeviceRasterState* raster = m_Device->CreateRasterState(a.As<GfxRasterState>(0x11));
    EXPECT_EQ(m_Device->CreateRasterState(b.As<GfxRasterState>(0x44)), raster);
    // The four pointers have unrelated types; casting them to const void pointers lets them share
    // one list and be compared.
    for (const void* state : {static_cast<const void*>(blend), static_cast<const void*>(depth),
                              static_cast<const void*>(stencil), static_cast<const void*>(raster)})
        EXPECT_NE(state, nullptr);
    // Different kinds must not share an object, or one kind's pointer could pass for another's.
    EXPECT_NE(static_cast<const void*>(blend), static_cast<const void*>(depth));
    EXPECT_NE(static_cast<const void*>(stencil), static_cast<const void*>(raster));
}

TEST_F(NullGfxDeviceTest, NoRenderTextureSizeIsValidAndReadsSucceedWithoutWriting)
{
    // The factory allows textures up to 4096 but render textures only up to 0, so even 1 by 1 is
    // refused.
    for (int size : {1, 2, 64, 4096})
    {
        SCOPED_TRACE(size);
        EXPECT_FALSE(m_Device->IsValidTextureSize(kTexDim2D, size, size));
        EXPECT_FALSE(m_Device->IsValidTextureSize(kTexDim2D, size, 0));
    }

    // Room for 4 by 4 pixels of 4 bytes each, 64 bytes in all.
    uint8_t pixels[4 * 4 * 4];
    // A recognisable fill: if the capture wrote or cleared anything, some byte would no longer be
    // 0xAB. Callers therefore cannot take success to mean that the buffer holds an image.
    std::memset(pixels, 0xAB, sizeof(pixels));
    EXPECT_TRUE(m_Device->CaptureScreenshot(0, 0, 4, 4, pixels));
    for (uint8_t byte : pixels)
        ASSERT_EQ(byte, 0xAB);
}

TEST_F(NullGfxDeviceTest, ProgramsAreMadeAndFreedAndBuffersAreNeverMapped)
{
    OpaqueDescriptor output;
    // Type and source are ignored, so text that is no shader at all still gives a program object.
    GpuProgram* program = m_Device->CreateGpuProgram(3, "any source", output.As<CreateGpuProgramOutput>(0));
    ASSERT_NE(program, nullptr);
    // Freed under the device's label; a leak or a wrong label shows under
    // the sanitizer and the memory manager.
    m_Device->DestroyGpuProgram(program);
    m_Device->DestroyGpuProgram(nullptr);
    EXPECT_FALSE(m_Device->IsShaderActive(1));
    // The buffer argument is not touched, so null is as good as a real buffer here.
    EXPECT_EQ(m_Device->BeginBufferWrite(nullptr, 0, 64), nullptr);
}
TEST_F(NullGfxDeviceTest, BuffersAreEmptyObjectsListedByKindUntilDeleted)
{
    GfxBuffer* index = m_Device->CreateIndexBuffer();
    GfxBuffer* vertex = m_Device->CreateVertexBuffer();
    ASSERT_NE(index, nullptr);
    ASSERT_NE(vertex, nullptr);
    EXPECT_EQ(index->GetKind(), kGfxBufferKindIndex);
    EXPECT_EQ(vertex->GetKind(), kGfxBufferKindVertex);
    // The size stays 0 because creating a buffer reserves no storage.
    EXPECT_EQ(index->GetBufferSize(), 0u);
    // Nothing is uploaded or mapped, so callers skip writing and drawing.
    m_Device->UpdateBuffer(vertex, kGfxBufferUsageDynamic, 1, 256, nullptr, 0);
    // The 256-byte update before this had no effect, and a write request gets null. Callers have
    // to check for null before they write.
    EXPECT_EQ(m_Device->BeginBufferWrite(vertex, 0, 64), nullptr);

    // Collects the device's own list for one kind, which shows registration and removal without
    // reaching into the device.
    auto listed = [this](GfxBufferKind kind)
    {
        std::vector<GfxBuffer*> buffers;
        m_Device->ForEachBuffer(kind, [&buffers](GfxBuffer* b) { buffers.push_back(b); });
        return buffers;
    };
    // Comparing with an exact list also shows that creating the device made no buffers of its own.
    EXPECT_EQ(listed(kGfxBufferKindIndex), std::vector<GfxBuffer*>{index});
    EXPECT_EQ(listed(kGfxBufferKindVertex), std::vector<GfxBuffer*>{vertex});
    m_Device->DeleteBuffer(index);
    m_Device->DeleteBuffer(nullptr);
    // Deletion took the buffer off the list, and the null passed in between changed nothing.
    EXPECT_TRUE(listed(kGfxBufferKindIndex).empty());

    // The default streams are this device's buffers too; destroying the
    // device frees them (a leak shows under the sanitizer).
    const VertexStreamSource stream = m_Device->GetDefaultVertexBuffer(0, 5);
    EXPECT_NE(stream.buffer, nullptr);
    EXPECT_EQ(stream.stride, 8u);
    // One is the vertex buffer made above, the other the default stream's buffer, which appeared
    // only when it was asked for.
    EXPECT_EQ(listed(kGfxBufferKindVertex).size(), 2u);
    // Only the test's own buffer is deleted here; the default one is left to the device's
    // destructor.
    m_Device->DeleteBuffer(vertex);
}

// The null device maps nothing: every caller that writes geometry must find
// out from a null pointer or a failed chunk, and nothing may run on one.
TEST_F(NullGfxDeviceTest, GeneratedGeometryFailsCleanlyAndNoJobRunsOnAFailedMapping)
{
    DynamicGeometryBuffer* dynamic = m_Device->GetDynamicGeometryBuffer();
    ASSERT_NE(dynamic, nullptr);
    EXPECT_EQ(m_Device->GetDynamicGeometryBuffer(), dynamic) << "made once";
    DynamicGeometryChunkHandle chunk;
    // The chunk sits on buffers that cannot be mapped, so the request is refused and both pointers
    // in the handle stay null.
    EXPECT_FALSE(dynamic->GetChunk(24, 4, 6, kPrimitiveTriangles, chunk));
    EXPECT_EQ(chunk.vertexData, nullptr);
    EXPECT_EQ(chunk.indexData, nullptr);
    // Releasing a refused chunk with nothing used has to be harmless too.
    dynamic->ReleaseChunk(chunk, 0, 0);

    ChannelAssigns channels;
    const float vertices[4 * 3] = {};
    const uint16_t quad[4] = {0, 1, 2, 3};
    m_Device->StartStatsTimer();
    // The full begin, mesh, end sequence is run, because the failed mapping has to be carried
    // through all three calls without a write.
    m_Device->BeginDynamicBatching(channels, 1, 12, nullptr, 4, 4, kPrimitiveQuads);
    m_Device->DynamicBatchMesh(Matrix4x4f::identity, vertices, 0, 4, quad, 4, 0);
    m_Device->EndDynamicBatching(0);
    // A batch that could not be written must not be counted as drawn.
    EXPECT_EQ(m_Device->GetFrameStats().counters.dynamicBatches, 0);

    // Static so that the job can be a lambda without captures, which is what converts to a plain
    // function pointer.
    static bool jobRan;
    // A static keeps its value when the test is repeated in one process, so it is cleared on each
    // run.
    jobRan = false;
    GfxBuffer* buffer = m_Device->CreateVertexBuffer();
    GeometryJobData data;
    GeometryJobInstruction instruction;
    // The same number is passed to PutGeometryJobFence below.
    instruction.fence = 3;
    instruction.jobData = &data;
    instruction.vertexBuffer = buffer;
    instruction.vertexSize = 64;
    m_Device->ScheduleGeometryJobs([](void*) { jobRan = true; }, &instruction, 1);
    // The mapping result is written into the job data even though it failed; null here is what
    // tells later code there is nothing to fill.
    EXPECT_EQ(data.vertices, nullptr);
    m_Device->PutGeometryJobFence(3);
    m_Device->EndGeometryJobFrame();
    // Checked only after the fence is put and the job frame has ended, so a job run by either of
    // those calls would be noticed as well.
    EXPECT_FALSE(jobRan);
    m_Device->EndDynamicGeometryFrame(1);
    m_Device->DeleteBuffer(buffer);
}
} // namespace

// The null device keeps the last external texture it was given, and the
// native object stands behind the id as on every device.
TEST_F(NullGfxDeviceTest, AnExternalTextureIsRecordedAndRegisteredForItsID)
{
    // The id map is global. It is created only if missing and destroyed only if this test created
    // it, so a map that belongs to someone else is left alone.
    const bool hadMap = GetTextureIdMap() != nullptr;
    if (!hadMap)
        CreateTextureIdMap();
    // Only the address is used, as a native object that is certain to be unique.
    int native = 0;
    const TextureID id = m_Device->CreateTextureID();
    m_Device->UpdateExternalTextureFromNative(id, reinterpret_cast<intptr_t>(&native), kTexDim2D);
    const NullGfxDevice::ExternalTextureUpdate& update = m_Device->GetLastExternalTextureUpdate();
    // The device is new, so a count of 1 means this call and no other.
    EXPECT_EQ(update.count, 1);
    EXPECT_EQ(update.texture, id);
    EXPECT_EQ(update.nativeTexture, reinterpret_cast<intptr_t>(&native));
    EXPECT_EQ(update.dimension, kTexDim2D);
    // This answer comes from the id map, not from the record, and shows that the base class was
    // called too.
    EXPECT_EQ(QueryTextureResource(id), &native);
    // Taken out of the map before the local variable goes away, so no id is left pointing at it.
    m_Device->UnregisterNativeTexture(id);
    if (!hadMap)
        DestroyTextureIdMap();
}

TEST_F(NullGfxDeviceTest, PartialTextureWritesGoThroughTheCPUImageWhenSetBeforeTheDeviceIsMade)
{
    // The fixture's device was made while the switch was off, so this is the starting state.
    EXPECT_FALSE(GetGraphicsCaps().updatesTexturesThroughCpuImage);
    SetNullDeviceCpuImageTextureUpdates(true);
    ::testing::internal::CaptureStdout();
    // A second device beside the fixture's own. Its creation rewrites the shared caps, which is
    // how the switch takes effect. The log is captured only to keep it out of the test output.
    GfxDevice* device = CreateNullGfxDevice();
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(GetGraphicsCaps().updatesTexturesThroughCpuImage);
    // The switch outlives the device and TearDown does not touch it, so it has to be turned off
    // here or later tests would start with it on.
    SetNullDeviceCpuImageTextureUpdates(false);
    QUELT_DELETE(device, kMemGfxDevice);
}
