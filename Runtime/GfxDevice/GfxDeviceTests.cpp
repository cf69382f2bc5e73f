/*
 * Drives the device base class through two devices: the plain stub for inherited bodies, and a
 * recording device whose calls are compared as text. Most tests build a device on the stack, clear
 * its recorded calls, run one operation and compare calls, buffer bytes, draws or counters. Others
 * cover process-wide state: the current and real device, texture id map, graphics capabilities,
 * upload queue and reload hooks. Such state outlives a test, so tests that install a pointer to a
 * local object remove it before that object goes. Geometry job results are read only after their
 * fence is put, because the jobs may run on other threads.
 */
#include "Runtime/GfxDevice/GfxDeviceStub.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/Serialization/LoadOperationHooks.h"
#include "Runtime/GfxDevice/VertexWriters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/SharedTempJobData.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Meshes/Mesh.h"

#include "Runtime/Objects/VRDeviceForTests.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace
{
// Pins the answers a device gives for features it does not override: null objects, zero fences,
// false for refused requests. Callers can rely on these without asking first what the device
// supports.
TEST(GfxDeviceBase, InheritedBodiesOfAMinimalDevice)
{
    GfxDeviceStub device;
    EXPECT_EQ(device.GetDeviceLevelGL(), 0);
    EXPECT_EQ(device.CreateIndexBuffer(), nullptr);
    EXPECT_EQ(device.CreateVertexBuffer(), nullptr);
    EXPECT_EQ(device.BeginBufferWrite(nullptr, 0, 16), nullptr);
    EXPECT_EQ(device.CreateGpuSkinningInfo(), nullptr);
    EXPECT_TRUE(device.HandleInvalidState());
    EXPECT_EQ(device.InsertCPUFence(), 0u);
    EXPECT_EQ(device.GetNextCPUFence(), 0u);
    EXPECT_FALSE(device.BeginRecording());
    EXPECT_FALSE(device.EndRecording(nullptr, nullptr));
    EXPECT_EQ(device.GetDefaultRTFormat(), 0);
    EXPECT_EQ(device.GetDefaultHDRRTFormat(), 2);
    EXPECT_EQ(device.GetNativeGfxDevice(), nullptr);
    EXPECT_EQ(device.GetNativeTexturePointer(1), 0);
    EXPECT_FALSE(device.HasActiveRandomWriteTarget());
    EXPECT_FALSE(device.CreateComputeProgram(nullptr, 0).IsValid());
    EXPECT_EQ(device.QueryVRDevice(3), nullptr);
    EXPECT_EQ(device.GetActiveGPUCount(), 1);
    EXPECT_EQ(device.GetCurrentGPUIndex(), 0);
    EXPECT_FALSE(device.ActivateDisplay(1));
    EXPECT_FALSE(device.SetActiveDisplay(1));
    // The tile size is 1 by 1 and not 0, so a caller that divides by it still gets a usable
    // result.
    const TextureTileSize tile = device.CreateSparseTexture(1, 64, 64, 0, 1, 0);
    EXPECT_EQ(tile.width, 1);
    EXPECT_EQ(tile.height, 1);

    // Both values are moved away from what is expected below, so the checks prove that
    // BeforePluginRender resets them, to false and to -1.
    device.SetUserBackfaceMode(true);
    device.SetForceCullMode(2);
    device.BeforePluginRender();
    EXPECT_FALSE(device.GetUserBackfaceMode());
    EXPECT_EQ(device.GetForceCullMode(), -1);

    device.SetMaxBufferedFrames(3);
    EXPECT_EQ(device.GetMaxBufferedFrames(), 3);
    device.SetStencilRefWhenDisabled(9);
    EXPECT_EQ(device.GetStencilRefWhenDisabled(), 9);
    device.SetGlobalDepthBias(1.5f, 2.5f);
    EXPECT_EQ(device.GetGlobalDepthBias(), 1.5f);
    EXPECT_EQ(device.GetGlobalSlopeDepthBias(), 2.5f);
    // No statistics timer was started, and the two calls still count: set passes do not depend on
    // it.
    device.CountSetPassCall();
    device.CountSetPassCall();
    EXPECT_EQ(device.GetSetPassCallCount(), 2);
    // Destroying a null program has to be accepted; returning from the call is the whole check.
    device.DestroyGpuProgram(nullptr);
}

// A native texture adopted through the base device is found under its id
// until it is let go.
TEST(GfxDeviceBase, NativeTexturesGoInAndOutOfTheTextureIdMap)
{
    // The map belongs to the process and may already exist. It is created, and later destroyed,
    // only when this test found none, so a map owned by others stays intact.
    const bool ownMap = GetTextureIdMap() == nullptr;
    if (ownMap)
        CreateTextureIdMap();
    GfxDeviceStub device;
    const TextureID id = device.CreateTextureID();
    // Only the addresses of these two locals matter. They act as distinct native pointers and are
    // never read through.
    int nativeA = 0, nativeB = 0;
    device.RegisterNativeTexture(id, reinterpret_cast<intptr_t>(&nativeA));
    EXPECT_EQ(QueryTextureResource(id), &nativeA);
    device.RegisterNativeTexture(id, reinterpret_cast<intptr_t>(&nativeB));
    EXPECT_EQ(QueryTextureResource(id), &nativeB) << "adopting again replaces";
    device.UnregisterNativeTexture(id);
    EXPECT_EQ(QueryTextureResource(id), nullptr);
    device.UnregisterNativeTexture(id);
    EXPECT_EQ(QueryTextureResource(id), nullptr) << "twice is harmless";
    if (ownMap)
        DestroyTextureIdMap();
}

// Blocks handed to the device are released there: one reference each,
// the last one destroys the block.
struct CountedJobData : SharedTempJobData
{
    // Inside the initializer the name in parentheses is the parameter, so the member reference
    // binds to the caller's counter. That counter has to outlive the block.
    explicit CountedJobData(int& destroyed) : destroyed(destroyed) {}
    // Counting in the destructor lets the test see the destruction through its own variable,
    // without touching the freed block.
    ~CountedJobData() override { ++destroyed; }
    int& destroyed;
};

// Traces the reference count by hand. A new block starts at 1, AddRef makes it 2, the first
// release leaves 1 and the second destroys it.
TEST(GfxDeviceBase, SharedVertexAndJobDataAreReleasedByTheDevice)
{
    GfxDeviceStub device;
    SharedMeshData* vertices = QUELT_NEW(SharedMeshData, kMemVertexData)(kMemVertexData);
    vertices->AddRef();
    device.ReleaseSharedVertexData(vertices);
    // Reading the count is still allowed here because one reference remains; after the next
    // release the pointer must not be used.
    EXPECT_EQ(vertices->GetRefCount(), 1);
    device.ReleaseSharedVertexData(vertices); // the last: freed (leak checks see it)

    int destroyed = 0;
    CountedJobData* job = QUELT_NEW(CountedJobData, kMemTempJobAlloc)(destroyed);
    job->AddRef();
    // The same path for job data. Here the destructor's counter shows directly that the first
    // release destroys nothing and the second destroys once.
    device.ReleaseSharedTempJobData(job);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(job->GetRefCount(), 1);
    device.ReleaseSharedTempJobData(job);
    EXPECT_EQ(destroyed, 1);
    // Null is accepted by both release calls, so a caller without shared data need not test for
    // it.
    device.ReleaseSharedVertexData(nullptr);
    device.ReleaseSharedTempJobData(nullptr);
}

// Fills the projection with 1 to 16, so that each element can be told from the others. Inverting
// turns element 5 from 6 into -6 and element 13 from 14 into -14, and sets the x of the projection
// parameters to -1.
TEST(GfxDeviceBase, InvertProjectionFlipsElements5And13Once)
{
    RecordingGfxDevice device;
    Matrix4x4f projection;
    for (int i = 0; i < 16; ++i)
        projection.m_Data[i] = float(i + 1);
    device.SetProjectionMatrix(projection);
    // A copy, not a reference: the device's own block changes below and is compared with this
    // earlier state.
    const BuiltinShaderParamValues before = device.GetBuiltinParamValues();

    // Inversion is off to begin with, so asking for off again must leave every byte as it was.
    device.SetInvertProjectionMatrix(false);
    EXPECT_EQ(std::memcmp(&before, &device.GetBuiltinParamValues(), sizeof(before)), 0);

    device.SetInvertProjectionMatrix(true);
    // The second identical request must do nothing. If each call negated the elements, this one
    // would turn -6 back into 6.
    device.SetInvertProjectionMatrix(true);
    const BuiltinShaderParamValues& after = device.GetBuiltinParamValues();
    for (int i = 0; i < 16; ++i)
    {
        const float expected = (i == 5 || i == 13) ? -float(i + 1) : float(i + 1);
        EXPECT_EQ(after.matrices[kShaderMatProj].m_Data[i], expected) << i;
    }
    EXPECT_EQ(after.vectors[kShaderVecProjectionParams].x, -1.0f);
    // Nothing else in the block moved.
    BuiltinShaderParamValues expected = before;
    // Takes over the two parts already checked, so the byte comparison covers the rest of the
    // block.
    expected.matrices[kShaderMatProj] = after.matrices[kShaderMatProj];
    expected.vectors[kShaderVecProjectionParams].x = -1.0f;
    EXPECT_EQ(std::memcmp(&expected, &after, sizeof(expected)), 0);

    // Turning inversion off negates the same elements once more, which brings element 5 back to 6
    // and the sign parameter to 1.
    device.SetInvertProjectionMatrix(false);
    EXPECT_EQ(device.GetBuiltinParamValues().vectors[kShaderVecProjectionParams].x, 1.0f);
    EXPECT_EQ(device.GetBuiltinParamValues().matrices[kShaderMatProj].m_Data[5], 6.0f);
}

// The limit is inclusive and applies to width and height separately: with 2048, a size of 2048 by
// 2048 passes, while 2049 on either side fails.
TEST(GfxDeviceBase, IsValidTextureSizeAtTheMaximumAndOnePast)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const int previous = caps.maxRenderTextureSize;
    caps.maxRenderTextureSize = 2048;
    RecordingGfxDevice device;
    EXPECT_TRUE(device.IsValidTextureSize(kTexDim2D, 2048, 2048));
    EXPECT_FALSE(device.IsValidTextureSize(kTexDim2D, 2049, 2048));
    EXPECT_FALSE(device.IsValidTextureSize(kTexDim2D, 2048, 2049));
    // The limit is read at each call and not kept from construction, so the same device now
    // refuses even 1 by 1.
    caps.maxRenderTextureSize = 0;
    EXPECT_FALSE(device.IsValidTextureSize(kTexDim2D, 1, 1));
    // The capabilities are shared by the whole process; leaving 0 here would make later tests
    // reject their textures.
    caps.maxRenderTextureSize = previous;
}

TEST(GfxDeviceBase, TextureAndComputeBufferIDsCountApart)
{
    // The counters are the process's, shared by every device and moved by
    // earlier tests: compare steps, not values.
    RecordingGfxDevice device;
    // With first ids T and B, the textures continue T+1, T+2 and the next buffer is B+1. The
    // second device then hands out T+3, so neither a new device nor the other kind of id restarts
    // a count.
    const TextureID firstTexture = device.CreateTextureID();
    const ComputeBufferID firstBuffer = device.CreateComputeBufferID();
    EXPECT_NE(firstTexture, 0u);
    EXPECT_NE(firstBuffer, 0u);
    EXPECT_EQ(device.CreateTextureID(), firstTexture + 1);
    EXPECT_EQ(device.CreateTextureID(), firstTexture + 2);
    RecordingGfxDevice other;
    EXPECT_EQ(other.CreateComputeBufferID(), firstBuffer + 1) << "textures do not move the buffer counter";
    EXPECT_EQ(other.CreateTextureID(), firstTexture + 3) << "a second device continues the same count";
}

TEST(GfxDeviceBase, ThreadableDeviceRefusesMainThreadShaders)
{
    LogCapture log;
    RecordingGfxDevice device;
    EXPECT_TRUE(device.IsThreadable());
    // Null arguments are enough, since the only thing checked is that the refusal is logged.
    device.SetShadersMainThread(nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(log.Contains("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"));
}

// The y value is the fade in whole sixteenths, at most 15 of them. 0.97 is 15.52 sixteenths and
// gives 15/16, or 0.9375; 1.0 would be 16 and is held at 15.
TEST(GfxDeviceBase, LODFadeQuantizesToSixteenths)
{
    RecordingGfxDevice device;
    device.SetLODFade(0.97f);
    EXPECT_EQ(device.GetBuiltinParamValues().vectors[kShaderVecLODFade].y, 0.9375f);
    device.SetLODFade(1.0f);
    EXPECT_EQ(device.GetBuiltinParamValues().vectors[kShaderVecLODFade].y, 15.0f / 16.0f);
}

// The device forwards both calls to whichever VR device is installed at that moment. The values
// passed before installation, 3 and 4, must go nowhere, and the later 7 and 9 must arrive.
TEST(GfxDeviceBase, VRCallsReachTheRenderThreadOperations)
{
    struct RecordingVRDevice : VRDeviceForTests
    {
        void RenderThreadEvent(int eventID) override { lastEvent = eventID; }
        void RenderThreadEndFrame(int frameIndex) override { lastFrame = frameIndex; }
        // -1 is not passed by any call in this test, so a forward that never happened would show
        // up in the final checks.
        int lastEvent = -1;
        int lastFrame = -1;
    } vr;
    RecordingGfxDevice device;
    // These run before the test installs its VR device and have to return without one.
    device.IssueVREvent(3);
    device.SubmitVRFrame(4);
    SetIVRDevice(&vr);
    device.IssueVREvent(7);
    device.SubmitVRFrame(9);
    // QueryVRDevice is a separate path: it still answers null on this device while a VR device is
    // installed.
    EXPECT_EQ(device.QueryVRDevice(1), nullptr);
    // The installed object is a local of this test, so the global pointer is cleared before it
    // goes out of scope.
    SetIVRDevice(nullptr);
    EXPECT_EQ(vr.lastEvent, 7);
    EXPECT_EQ(vr.lastFrame, 9);
}

// Grows for the rest of the process, because a registered callback stays registered. Tests compare
// it with a value taken at their start.
int gCleanups = 0;
void CountCleanup()
{
    ++gCleanups;
}

// Destroying when there is no device must neither run the cleanup callbacks nor drop the texture
// id map. With a device, each happens once.
TEST(GfxDeviceGlobals, DestroyWithoutDeviceFreesNothing)
{
    // Everything below assumes an empty start. A device left by an earlier test would be destroyed
    // by the first call and spoil the counts.
    ASSERT_FALSE(IsGfxDeviceCreated());
    // The callback list lives as long as the process: add ours once, count
    // from here.
    static const bool added = (AddGfxDeviceDestroyedCallback(CountCleanup), true);
    (void)added;
    // Taken after registration and before the first destroy, so the later checks count only this
    // test's cleanups.
    const int before = gCleanups;
    CreateTextureIdMap();
    DestroyGfxDevice();
    EXPECT_EQ(gCleanups, before);
    EXPECT_NE(GetTextureIdMap(), nullptr);

    // Allocated on the heap because DestroyGfxDevice ends the device's life; a stack device must
    // be taken out with SetGfxDevice(nullptr) instead.
    SetGfxDevice(QUELT_NEW(RecordingGfxDevice, kMemGfxDevice)());
    EXPECT_TRUE(IsGfxDeviceCreated());
    DestroyGfxDevice();
    EXPECT_FALSE(IsGfxDeviceCreated());
    EXPECT_EQ(gCleanups, before + 1);
    // The id map goes with the device.
    EXPECT_EQ(GetTextureIdMap(), nullptr);
}

// Follows the real device and the thread that owns it. Setting the main device makes it the real
// one, owned by this thread; a worker then installs another and becomes the owner; at the end
// ownership and the real device both return.
TEST(GfxDeviceGlobals, RealDeviceAndItsOwnerThread)
{
    RecordingGfxDevice main;
    SetGfxDevice(&main);
    EXPECT_EQ(&GetRealGfxDevice(), &main);
    EXPECT_TRUE(IsOnRealGfxDeviceThread());
    bool onWorker = false;
    RecordingGfxDevice* real = QUELT_NEW(RecordingGfxDevice, kMemGfxDevice)();
    std::thread(
        [&]
        {
            // Installing the real device also makes the calling thread its owner, so this has to
            // run on the worker itself.
            SetRealGfxDevice(real);
            onWorker = IsOnRealGfxDeviceThread();
        })
        .join();
    // The worker was joined above, so its write to onWorker is complete and can be read without a
    // lock.
    EXPECT_TRUE(onWorker);
    EXPECT_FALSE(IsOnRealGfxDeviceThread());
    EXPECT_EQ(&GetRealGfxDevice(), real);
    // Ownership moves to this thread while the device stays the same, which lets this thread
    // destroy it next.
    SetRealGfxDeviceThreadOwnership();
    EXPECT_TRUE(IsOnRealGfxDeviceThread());
    // Destroys only the separately installed device. The real device then falls back to the main
    // one, which is still current.
    DestroyRealGfxDevice();
    EXPECT_EQ(&GetRealGfxDevice(), &main);
    // The main device lives on this stack, so it is only unhooked here and its destructor runs at
    // the end of the test.
    SetGfxDevice(nullptr);

    SetGfxThreadingMode(kGfxThreadingModeThreaded);
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingModeThreaded);
    // The mode is global; it is put back to direct so that the tests after this one do not start
    // in threaded mode.
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}

// Shows that a mapped pointer refers to the buffer's own bytes and that failed calls are recorded
// too. The four bytes 1, 2, 3, 4 end as 1, 2, 3, 9.
TEST(RecordingGfxDevice, RecordsCallsAndMapsBuffersInsideThem)
{
    RecordingGfxDevice device;
    GfxBuffer* buffer = device.CreateVertexBuffer();
    const uint8_t bytes[4] = {1, 2, 3, 4};
    device.UpdateBuffer(buffer, kGfxBufferUsageDynamic, 1, sizeof(bytes), bytes, 0);
    // Maps bytes 1 to 3, so index 0 of the mapping is the buffer's byte 1, which holds 2, and
    // index 2 is its last byte.
    uint8_t* mapped = static_cast<uint8_t*>(device.BeginBufferWrite(buffer, 1, 3));
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mapped[0], 2);
    mapped[2] = 9;
    device.EndBufferWrite(buffer, 3);
    // Offset 2 plus 3 bytes ends at 5, one past the four the buffer has.
    EXPECT_EQ(device.BeginBufferWrite(buffer, 2, 3), nullptr) << "past the end";
    EXPECT_EQ(RecordingGfxDevice::AsRecordingBuffer(buffer)->GetData(), (std::vector<uint8_t>{1, 2, 3, 9}));
    // From here even a range that fits is refused, which gives other tests a way to take the
    // failure path.
    device.SetBufferMappingFails(true);
    EXPECT_EQ(device.BeginBufferWrite(buffer, 0, 1), nullptr);
    device.DeleteBuffer(buffer);
    EXPECT_TRUE(device.GetLiveBuffers().empty());

    EXPECT_EQ(
        device.CallTexts(),
        (std::vector<std::string>{"CreateVertexBuffer()", "UpdateBuffer(vb1, 1, 1, 4, ptr, 0)",
                                  "BeginBufferWrite(vb1, 1, 3)", "EndBufferWrite(vb1, 3)",
                                  "BeginBufferWrite(vb1, 2, 3)", "BeginBufferWrite(vb1, 0, 1)", "DeleteBuffer(vb1)"}));
    // The two failed attempts count as well as the successful one.
    EXPECT_EQ(device.CountCalls("BeginBufferWrite"), 3);
    // Turning recording off stops the list but not the counters: the call below is counted, and
    // the list stays at the seven calls compared above.
    device.SetRecordCalls(false);
    device.SetStencilRefWhenDisabled(3);
    EXPECT_EQ(device.CountCalls("SetStencilRefWhenDisabled"), 1) << "counted while not recording";
    EXPECT_EQ(device.GetCalls().size(), 7u);
}

// The device applies the given function to the global capabilities when it is built and puts the
// old ones back when destroyed. The inner block exists to run that destructor before the last
// check.
TEST(RecordingGfxDevice, ScriptedCapabilitiesLastAsLongAsTheDevice)
{
    const bool before = GetGraphicsCaps().reversedVertexColorByteOrder;
    {
        RecordingGfxDevice device(kGfxRendererD3D9,
                                  [&](GraphicsCaps& caps) { caps.reversedVertexColorByteOrder = !before; });
        EXPECT_EQ(device.GetRenderer(), kGfxRendererD3D9);
        EXPECT_EQ(GetGraphicsCaps().reversedVertexColorByteOrder, !before);
    }
    EXPECT_EQ(GetGraphicsCaps().reversedVertexColorByteOrder, before);
}

// A platform failure does not lose the surface. The handle stays valid, the caller's flags 0x5 are
// kept and kSurfaceCreateFailed is added, so the caller can inspect the surface and still has to
// destroy it.
TEST(GfxDeviceBase, RenderSurfacesAreReturnedWithTheFailureFlag)
{
    struct Case
    {
        bool color;
        bool platformFails;
        uint32_t expectedFlags;
    };
    const Case cases[] = {
        {true, false, 0x5},
        {true, true, 0x5 | kSurfaceCreateFailed},
        {false, false, 0x5},
        {false, true, 0x5 | kSurfaceCreateFailed},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.color ? "colour" : "depth") << (c.platformFails ? ", failing" : ""));
        RecordingGfxDevice device;
        device.SetSurfaceCreationFails(c.platformFails);
        RenderSurfaceHandle handle = c.color ? device.CreateRenderColorSurface(7, 32, 16, 2, 4, kTexDim3D, 0x100, 0x5)
                                             : device.CreateRenderDepthSurface(7, 32, 16, 2, kTexDim2D, 0x100, 0x5);
        ASSERT_TRUE(handle.IsValid());
        // This reference is good only until DestroyRenderSurface below, which releases the object
        // behind it.
        const RenderSurfaceBase& surface = *handle.object;
        EXPECT_EQ(surface.flags, c.expectedFlags);
        EXPECT_EQ(surface.textureID, 7u);
        EXPECT_EQ(surface.width, 32);
        EXPECT_EQ(surface.height, 16);
        EXPECT_EQ(surface.samples, 2);
        // The depth of 4 given to the colour call is kept, while a depth surface takes no such
        // argument and gets 1.
        EXPECT_EQ(surface.depth, c.color ? 4 : 1);
        EXPECT_EQ(surface.colorSurface, c.color ? 1 : 0);
        EXPECT_EQ(surface.backBuffer, 0);
        // The back buffer's colour and depth surfaces are the first two, so the new one is rs3.
        // The format 0x100 is printed in decimal, as 256.
        const std::string platform =
            c.color ? "CreateColorSurfacePlatform(rs3, 256)" : "CreateDepthSurfacePlatform(rs3, 256)";
        EXPECT_EQ(device.CallTexts(c.color ? "CreateColorSurfacePlatform" : "CreateDepthSurfacePlatform"),
                  std::vector<std::string>{platform});

        // The handle is passed by reference and cleared, so the caller is not left with a pointer
        // to a destroyed surface. A surface whose creation failed goes through the same platform
        // destroy.
        device.DestroyRenderSurface(handle);
        EXPECT_FALSE(handle.IsValid());
        EXPECT_EQ(device.GetLiveSurfaceCount(), 2) << "only the back buffer's";
        EXPECT_EQ(device.CallTexts("DestroyRenderSurfacePlatform"),
                  std::vector<std::string>{"DestroyRenderSurfacePlatform(rs3)"});
    }
}

// Destroying a back buffer handle is ignored: the handle keeps its object and no platform call is
// made. An empty handle is ignored as well.
TEST(GfxDeviceBase, BackBufferSurfacesSurviveDestroy)
{
    RecordingGfxDevice device;
    // The loop variable is a copy that DestroyRenderSurface may change, and kept holds what it was
    // before the call.
    for (RenderSurfaceHandle handle : {device.GetBackBufferColorSurface(), device.GetBackBufferDepthSurface()})
    {
        const RenderSurfaceHandle kept = handle;
        device.DestroyRenderSurface(handle);
        EXPECT_EQ(handle.object, kept.object);
    }
    RenderSurfaceHandle none;
    device.DestroyRenderSurface(none);
    EXPECT_EQ(device.CountCalls("DestroyRenderSurfacePlatform"), 0);
    EXPECT_EQ(device.GetLiveSurfaceCount(), 2);
}

// The buffer starts at one 8-byte element and grows to the next power of two that holds the
// request. Five vertices need 8 elements, so 64 bytes; 6 and 8 still fit; 9 needs 16 elements, so
// 128 bytes.
TEST(GfxDeviceBase, DefaultVertexStreamsGrowByPowersOfTwo)
{
    struct Step
    {
        int vertexCount;
        // 0 when the call uploads nothing.
        size_t uploadedBytes;
    };
    // Asking for 0 vertices still makes one element, which is why the following request for 1
    // uploads nothing.
    const Step steps[] = {{0, 8}, {1, 0}, {5, 64}, {6, 0}, {8, 0}, {9, 128}};
    for (int stream = 0; stream < 2; ++stream)
    {
        RecordingGfxDevice device;
        for (const Step& step : steps)
        {
            SCOPED_TRACE(testing::Message() << "stream " << stream << ", " << step.vertexCount << " vertices");
            // Cleared for each step, so that the uploads seen belong to that step alone.
            device.ClearCalls();
            const VertexStreamSource source = device.GetDefaultVertexBuffer(stream, step.vertexCount);
            EXPECT_EQ(source.stride, 8u);
            ASSERT_NE(source.buffer, nullptr);
            const std::vector<std::string> uploads = device.CallTexts("UpdateBuffer");
            if (step.uploadedBytes == 0)
            {
                EXPECT_TRUE(uploads.empty());
                continue;
            }
            const std::string name = RecordingGfxDevice::FormatBuffer(source.buffer);
            EXPECT_EQ(uploads, std::vector<std::string>{"UpdateBuffer(" + name + ", 0, 1, " +
                                                        std::to_string(step.uploadedBytes) + ", ptr, 0)"});
        }
        // Each step cleared the calls, so this looks at the last one, which grew the buffer to 128
        // bytes without making a new one.
        EXPECT_EQ(device.CountCalls("CreateVertexBuffer"), 0) << "made once, by the first call";
        // One live buffer after all the growth shows that larger contents go into the same buffer
        // and no old one is left behind.
        EXPECT_EQ(device.GetLiveBuffers().size(), 1u);
    }
}

// Every element holds two 32-bit words. Stream 0 is all ones followed by zero, whatever the colour
// order. Stream 1 has 0xFF0000 and 0xFF, and the two change places when the capabilities ask for
// reversed vertex colours.
TEST(GfxDeviceBase, DefaultVertexStreamContents)
{
    struct Case
    {
        int stream;
        bool reversedColors;
        uint32_t first;
        uint32_t second;
    };
    const Case cases[] = {
        {0, false, 0xFFFFFFFFu, 0},
        {0, true, 0xFFFFFFFFu, 0},
        {1, false, 0xFF0000u, 0xFFu},
        {1, true, 0xFFu, 0xFF0000u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "stream " << c.stream << (c.reversedColors ? ", reversed colours" : ""));
        RecordingGfxDevice device(kGfxRendererNull,
                                  [&](GraphicsCaps& caps) { caps.reversedVertexColorByteOrder = c.reversedColors; });
        const VertexStreamSource source = device.GetDefaultVertexBuffer(c.stream, 3);
        const std::vector<uint8_t>& bytes = RecordingGfxDevice::AsRecordingBuffer(source.buffer)->GetData();
        // Three vertices are rounded up to four elements of 8 bytes, which gives 32, and the loop
        // below checks the unused fourth one too.
        ASSERT_EQ(bytes.size(), 32u);
        for (size_t element = 0; element < 4; ++element)
        {
            uint32_t words[2];
            // Copied out and not read through a cast pointer, because the bytes come from a byte
            // vector.
            std::memcpy(words, bytes.data() + element * 8, 8);
            EXPECT_EQ(words[0], c.first);
            EXPECT_EQ(words[1], c.second);
        }
    }
}

// The default streams are owned by the base device. CleanupBaseResources deletes both in stream
// order, and no buffer stays alive.
TEST(GfxDeviceBase, DefaultStreamsGoWithTheBaseResources)
{
    RecordingGfxDevice device;
    device.GetDefaultVertexBuffer(0, 1);
    device.GetDefaultVertexBuffer(1, 1);
    device.ClearCalls();
    device.CleanupBaseResources();
    EXPECT_EQ(device.CallTexts("DeleteBuffer"), (std::vector<std::string>{"DeleteBuffer(vb1)", "DeleteBuffer(vb2)"}));
    EXPECT_TRUE(device.GetLiveBuffers().empty());
}

// The registry keeps buffers by kind, newest first, and releases them by usage. Releasing marks a
// buffer lost but leaves it registered; only UnregisterBuffer takes it off the list.
TEST(GfxDeviceBase, BufferRegistryReleasesByUsage)
{
    RecordingGfxDevice device;
    const GfxBufferUsage usages[] = {kGfxBufferUsageStatic, kGfxBufferUsageDynamic, kGfxBufferUsageStream};
    std::vector<GfxBuffer*> buffers;
    for (GfxBufferUsage usage : usages)
    {
        GfxBuffer* buffer = usage == kGfxBufferUsageStream ? device.CreateIndexBuffer() : device.CreateVertexBuffer();
        // The usage belongs to the update and not to the creation, so a buffer must be updated
        // once before release by usage can sort it. Null data with a size is enough, as the
        // contents do not matter.
        device.UpdateBuffer(buffer, usage, 1, 16, nullptr, 0);
        buffers.push_back(buffer);
    }
    // Registering again keeps one entry.
    device.RegisterBuffer(buffers[0]);
    // Neither repeated call adds a second entry or moves the buffer to the front: the order below
    // is still that of creation, reversed.
    device.RegisterBuffer(buffers[1]);
    std::vector<GfxBuffer*> vertexList;
    device.ForEachBuffer(kGfxBufferKindVertex, [&](GfxBuffer* b) { vertexList.push_back(b); });
    EXPECT_EQ(vertexList, (std::vector<GfxBuffer*>{buffers[1], buffers[0]})) << "newest first";

    // Takes the dynamic and the stream buffer, of both kinds, and spares the static one.
    device.ReleaseDynamicBuffers();
    EXPECT_FALSE(buffers[0]->IsLost());
    EXPECT_TRUE(buffers[1]->IsLost());
    EXPECT_TRUE(buffers[2]->IsLost());
    device.ReleaseAllBuffers();
    EXPECT_TRUE(buffers[0]->IsLost());

    // The buffer leaves the list without being deleted. The other vertex buffer is still found
    // there although it was lost before.
    device.UnregisterBuffer(buffers[0]);
    EXPECT_FALSE(buffers[0]->IsLinked());
    vertexList.clear();
    device.ForEachBuffer(kGfxBufferKindVertex, [&](GfxBuffer* b) { vertexList.push_back(b); });
    EXPECT_EQ(vertexList, std::vector<GfxBuffer*>{buffers[1]});
}

// The buffer is declared outside the inner block so that the device dies first. Its destructor has
// to unlink what is still registered, or the buffer would keep pointers into a destroyed list.
TEST(GfxDeviceBase, ABufferOutlivingItsDeviceKeepsNoLinks)
{
    RecordingGfxBuffer outside(kGfxBufferKindIndex, 99);
    {
        RecordingGfxDevice device;
        device.RegisterBuffer(&outside);
        EXPECT_TRUE(outside.IsLinked());
    }
    EXPECT_FALSE(outside.IsLinked());
}

// A fence left open at cleanup still has its buffer mapped. Cleanup must finish the job and end
// the write while the device's operations can still be called.
TEST(GfxDeviceBase, OpenGeometryJobsEndWhileTheDeviceStillExists)
{
    RecordingGfxDevice device;
    GfxBuffer* vertices = device.CreateVertexBuffer();
    device.UpdateBuffer(vertices, kGfxBufferUsageDynamic, 1, 16, nullptr, 0);
    // The job reaches this data by pointer, so it has to live until the fence is settled, here by
    // the cleanup.
    GeometryJobData data;
    GeometryJobInstruction instruction;
    instruction.fence = 5;
    instruction.jobData = &data;
    instruction.vertexBuffer = vertices;
    instruction.vertexSize = 16;
    device.ScheduleGeometryJobs([](void*) {}, &instruction, 1);
    device.ClearCalls();
    device.CleanupBaseResources();
    // The full 16 bytes are reported as written, so this is a normal completion and not the 0-byte
    // close used when a mapping failed.
    EXPECT_EQ(device.CallTexts("EndBufferWrite"), std::vector<std::string>{"EndBufferWrite(vb1, 16)"});
    EXPECT_FALSE(RecordingGfxDevice::AsRecordingBuffer(vertices)->IsMapped());
}

// Checks all four components: x keeps the fade unrounded, y holds it in sixteenths, z and w are
// zero. For 0.5 that is 8/16, so x and y agree.
TEST(GfxDeviceBase, LODFadeOnTheDevice)
{
    struct Case
    {
        float fade;
        Vector4f expected;
    };
    const Case cases[] = {
        {0.97f, Vector4f(0.97f, 0.9375f, 0, 0)},
        {1.0f, Vector4f(1.0f, 15.0f / 16.0f, 0, 0)},
        {0.0f, Vector4f(0, 0, 0, 0)},
        {0.5f, Vector4f(0.5f, 0.5f, 0, 0)},
    };
    RecordingGfxDevice device;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fade);
        device.SetLODFade(c.fade);
        const Vector4f& value = device.GetBuiltinParamValues().GetVectorParam(kShaderVecLODFade);
        // Exact comparison works because sixteenths have an exact binary form and x is stored as
        // it was given.
        EXPECT_EQ(value.x, c.expected.x);
        EXPECT_EQ(value.y, c.expected.y);
        EXPECT_EQ(value.z, 0.0f);
        EXPECT_EQ(value.w, 0.0f);
    }
}

// The memory estimate is bytes per pixel times the area. The starting 64 by 64 screen at 12 bytes
// gives 49152. At four samples, (4 + 4) * 4 + 4 is 36 bytes, and 100 by 50 pixels make 180000.
TEST(GfxDeviceStats, ScreenParamsAndTheirEstimate)
{
    GfxDeviceStats stats;
    EXPECT_EQ(stats.screen.width, 64);
    EXPECT_EQ(stats.screen.height, 64);
    EXPECT_EQ(stats.screenMemory, 49152);
    stats.SetScreenParams(100, 50, 4, 4, 4, 4);
    EXPECT_EQ(stats.screen.samples, 4);
    EXPECT_EQ(stats.screenMemory, 100 * ((4 + 4) * 4 + 4) * 50);
    // Only the back buffer bytes are given a new value here. Colour, depth and sample count are
    // negative, so they stay at 4.
    stats.SetScreenParams(100, 50, -1, 2, -1, -3);
    EXPECT_EQ(stats.screen.samples, 4) << "a negative count keeps the previous";
    EXPECT_EQ(stats.screen.colorBytes, 4);
    EXPECT_EQ(stats.screen.backBufferBytes, 2);
    EXPECT_EQ(stats.screen.depthBytes, 4);
}

// Draw and batch counters move only while the statistics timer runs; set-pass calls count at any
// time. The second half checks that saving and restoring bring the counters back without touching
// the screen parameters.
TEST(GfxDeviceStats, CountersRunWithTheTimerExceptSetPasses)
{
    RecordingGfxDevice device;
    // A reference into the device's current block. It stays usable through reset and restore
    // because both change the block in place.
    const GfxDeviceStats::Counters& c = device.GetFrameStats().counters;
    device.AddDrawCallStats(10, 30, 1);
    device.AddDynamicBatchStats(4, 8, 2);
    device.CountSetPassCall();
    EXPECT_EQ(c.drawCalls, 0);
    EXPECT_EQ(c.dynamicBatches, 0);
    EXPECT_EQ(c.setPassCalls, 1);

    device.StartStatsTimer();
    device.AddDrawCallStats(10, 30, 1);
    // The arguments are primitives, vertices and batches, added to the first call's: 10 + 5 is 15,
    // 30 + 6 is 36 and 1 + 2 is 3, over two draw calls.
    device.AddDrawCallStats(5, 6, 2);
    device.AddDynamicBatchStats(4, 8, 2);
    device.StopStatsTimer();
    EXPECT_EQ(c.drawCalls, 2);
    EXPECT_EQ(c.drawPrimitives, 15);
    EXPECT_EQ(c.drawVertices, 36);
    EXPECT_EQ(c.drawBatches, 3);
    EXPECT_EQ(c.dynamicBatches, 1);
    EXPECT_EQ(c.batchedMeshes, 2);
    EXPECT_EQ(c.batchedPrimitives, 4);
    EXPECT_EQ(c.batchedVertices, 8);
    // Not required to be above zero, since the two timer calls may fall within one clock step.
    EXPECT_GE(device.GetFrameStats().accumulatedTime, 0.0f);

    device.SaveStats();
    // Changed after the save, so a restore that also copied the screen would bring back another
    // width and fail the last check.
    device.GetFrameStats().SetScreenParams(10, 10, 1, 1, 1, 1);
    device.ResetFrameStats();
    EXPECT_EQ(c.drawCalls, 0);
    EXPECT_EQ(device.GetFrameStats().screen.width, 10) << "the screen stays";
    device.RestoreStats();
    EXPECT_EQ(c.drawCalls, 2);
    EXPECT_EQ(c.setPassCalls, 1);
    EXPECT_EQ(device.GetFrameStats().screen.width, 10) << "restoring leaves the screen";
}

// The new y is the height minus y minus the rectangle's height: 100 - 70 - 20 is 10. A negative
// result is cut to 0 and taken off the height, so y 90 gives -10 and then height 10. A rectangle
// wholly above ends with height 0.
TEST(GfxDeviceBase, FlipRectVertically)
{
    struct Case
    {
        RectT<int> rect;
        int height;
        RectT<int> expected;
    };
    const Case cases[] = {
        {{0, 0, 10, 20}, 100, {0, 80, 10, 20}},   {{5, 70, 10, 20}, 100, {5, 10, 10, 20}},
        {{0, 90, 10, 20}, 100, {0, 0, 10, 10}}, // cut at the top edge
        {{0, 150, 10, 20}, 100, {0, 0, 10, 0}}, // wholly above
        {{0, -10, 10, 20}, 100, {0, 90, 10, 20}},
    };
    for (const Case& c : cases)
    {
        const RectT<int> flipped = FlipRectVertically(c.rect, c.height);
        SCOPED_TRACE(testing::Message() << c.rect.y << " in " << c.height);
        EXPECT_EQ(flipped.x, c.expected.x);
        EXPECT_EQ(flipped.y, c.expected.y);
        EXPECT_EQ(flipped.width, c.expected.width);
        EXPECT_EQ(flipped.height, c.expected.height);
    }
}

// The hooks are lambdas without captures, so they reach the test's local list through this
// pointer.
std::vector<std::string>* gReloadOrder = nullptr;

// The order is fixed by the function and not by the flags: render textures are named first in the
// call, yet textures are reloaded first. The shader flag only logs a message here.
TEST(GfxDeviceBase, ReloadGfxResourcesInItsOrder)
{
    std::vector<std::string> order;
    gReloadOrder = &order;
    SetGfxResourcesReloadHooks([] { gReloadOrder->push_back("textures"); },
                               [] { gReloadOrder->push_back("render textures"); });
    LogCapture log;
    ReloadGfxResources(kReloadRenderTextures | kReloadShaders | kReloadTextures);
    EXPECT_EQ(order, (std::vector<std::string>{"textures", "render textures"}));
    EXPECT_TRUE(log.Contains("Cannot reload shaders on this platform"));
    order.clear();
    ReloadGfxResources(kReloadRenderTextures);
    EXPECT_EQ(order, std::vector<std::string>{"render textures"});
    // Taken out before the list goes out of scope, because a later reload would otherwise write
    // through the pointer.
    SetGfxResourcesReloadHooks(nullptr, nullptr);
    gReloadOrder = nullptr;
}

// An upload queue that uploads nothing. It counts its passes and remembers the last limits, and a
// fence is done once the pass count reaches words[1], so a test can choose how many passes a wait
// needs.
class CountingUploadQueue : public AsyncUploadQueue
{
public:
    void TimeSlicedUpload(GfxDevice&, int timeSliceMs, int bufferSizeMB) override
    {
        lastSlice = timeSliceMs;
        lastBufferSize = bufferSizeMB;
        ++passes;
    }
    bool IsFenceDone(const AsyncFence& fence) const override { return passes >= int(fence.words[1]); }
    int passes = 0;
    int lastSlice = 0;
    int lastBufferSize = 0;
};

TEST(GfxDeviceBase, AsyncUploadPassesRunOncePerCallOrUntilTheFenceCompletes)
{
    RecordingGfxDevice device;
    device.AsyncResourceUpload(10, 4); // no queue: nothing to do
    CountingUploadQueue queue;
    SetAsyncUploadQueue(&queue);
    // A plain call runs exactly one pass and hands both limits through unchanged.
    device.AsyncResourceUpload(7, 16);
    EXPECT_EQ(queue.passes, 1);
    EXPECT_EQ(queue.lastSlice, 7);
    EXPECT_EQ(queue.lastBufferSize, 16);
    AsyncFence fence;
    fence.words[1] = 5;
    // One pass has run and the fence asks for five, so the wait runs four more. They use 2 ms
    // slices whatever an earlier call used.
    device.SyncAsyncResourceUpload(fence, 8);
    EXPECT_EQ(queue.passes, 5);
    EXPECT_EQ(queue.lastSlice, 2) << "waiting passes take 2 ms each";
    // The fence is tested before the first pass, so a finished one costs nothing.
    device.SyncAsyncResourceUpload(fence, 8);
    EXPECT_EQ(queue.passes, 5) << "already done";
    SetAsyncUploadQueue(nullptr);
}

// Handed to a device as its factory for dynamic geometry. A device without one has no chunks to
// write to, so its batches draw nothing.
DynamicGeometryBuffer* MakePackedDynamicGeometry(GfxDevice& device)
{
    return QUELT_NEW(ChunkedDynamicGeometryBuffer, kMemGfxDevice)(device, 2, 0, 0);
}

// A mesh of positions only: quad q has the corners (q, 0..3, 0).
struct PositionMesh
{
    // Builds tightly packed float positions, 12 bytes each, as stream 0. Vertex 6, for example, is
    // (1, 2, 0): corner 2 of quad 1.
    explicit PositionMesh(uint32_t vertexCount) : positions(vertexCount)
    {
        // Channels and streams not set below stay zero, so only the position channel is described.
        std::memset(&data, 0, sizeof(data));
        for (uint32_t i = 0; i < vertexCount; ++i)
            positions[i] = Vector3f(float(i / 4), float(i % 4), 0);
        data.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
        data.streams[0] = StreamInfo{1u << kShaderChannelVertex, 0, 12};
        // Points into this object's own vector. The mesh must not be copied, nor its vector
        // resized, while the data is in use, or the pointer would refer to other memory.
        data.buffer = reinterpret_cast<uint8_t*>(positions.data());
        data.bufferSize = vertexCount * 12;
        data.vertexCount = vertexCount;
    }
    std::vector<Vector3f> positions;
    VertexBufferData data;
};

// Each quad of four indices becomes two triangles of six, and each mesh is rebased by the vertices
// before it. Quad 1 therefore draws 4, 5, 6, 4, 6, 7. All meshes of a batch end in one draw call.
TEST(GfxDeviceDynamicBatching, QuadBatchesDrawTwoTrianglesPerQuad)
{
    for (uint32_t quads : {1u, 3u, 10u})
    {
        SCOPED_TRACE(testing::Message() << quads << " quads");
        RecordingGfxDevice device;
        device.SetDynamicGeometryBufferFactory(MakePackedDynamicGeometry);
        const PositionMesh mesh(4);
        const uint16_t quad[4] = {0, 1, 2, 3};
        Matrix4x4f moved = Matrix4x4f::identity;
        moved.SetTranslate(Vector3f(10, 0, 0));
        ChannelAssigns channels;
        channels.Bind(kShaderChannelVertex, kVertexInputVertex);
        // The batch counters checked at the end move only while this timer runs.
        device.StartStatsTimer();
        // The two counts give the room for the whole batch in source vertices and indices, four of
        // each per quad; the conversion to triangles comes later.
        device.BeginDynamicBatching(channels, 1u << kShaderChannelVertex, 12, nullptr, 4 * quads, 4 * quads,
                                    kPrimitiveQuads);
        for (uint32_t q = 0; q < quads; ++q)
            device.DynamicBatchMesh(moved, &mesh.data, 0, 4, quad, 4, 0);
        // Drops the buffer calls made while filling, so that what is compared comes from ending
        // the batch.
        device.ClearCalls();
        device.EndDynamicBatching(5);
        device.StopStatsTimer();

        EXPECT_EQ(device.CallTexts("SetWorldMatrixAndType"), std::vector<std::string>{"SetWorldMatrixAndType({}, 5)"});
        // The matrix was already applied to every vertex on the CPU, so the world matrix has to be
        // identity; otherwise the move would be applied twice.
        EXPECT_EQ(std::memcmp(&device.GetWorldMatrix(), &Matrix4x4f::identity, sizeof(Matrix4x4f)), 0);
        ASSERT_EQ(device.GetDraws().size(), 1u);
        const RecordedGfxDraw& draw = device.GetDraws()[0];
        ASSERT_EQ(draw.ranges.size(), 1u);
        EXPECT_EQ(draw.ranges[0].topology, kPrimitiveTriangles);
        EXPECT_EQ(draw.ranges[0].indexCount, 6 * quads);
        EXPECT_EQ(draw.ranges[0].vertexCount, 4 * quads);
        std::vector<uint16_t> expected;
        for (uint16_t q = 0; q < quads; ++q)
            for (uint16_t corner : {0, 1, 2, 0, 2, 3})
                expected.push_back(uint16_t(4 * q + corner));
        EXPECT_EQ(draw.indices[0], expected);
        // Positions went through the matrix.
        ASSERT_EQ(draw.vertices[0].size(), 4 * quads * 12u);
        Vector3f third;
        // The third vertex starts at byte 24. The mesh has (0, 2, 0) there, and the move by 10 in
        // x makes it (10, 2, 0).
        std::memcpy(&third, draw.vertices[0].data() + 2 * 12, 12);
        EXPECT_EQ(third.x, 10.0f);
        EXPECT_EQ(third.y, 2.0f);

        const GfxDeviceStats::Counters& c = device.GetFrameStats().counters;
        EXPECT_EQ(c.dynamicBatches, 1);
        EXPECT_EQ(c.batchedMeshes, int(quads));
        // Primitives are counted as drawn, two triangles per quad, and not as the quads that were
        // passed in.
        EXPECT_EQ(c.batchedPrimitives, int(2 * quads));
        EXPECT_EQ(c.batchedVertices, int(4 * quads));
    }
}

// Follows two three-index strips into one. The first becomes 0, 1, 2, 2. The join adds the last
// index 2 and the next strip's first index 4, and then come 4, 5, 6, 6. That makes ten indices in
// all, so the room for 16 is enough.
TEST(GfxDeviceDynamicBatching, StripsAreJoinedByDegenerateTriangles)
{
    RecordingGfxDevice device;
    device.SetDynamicGeometryBufferFactory(MakePackedDynamicGeometry);
    const PositionMesh mesh(4);
    const uint16_t strip[3] = {0, 1, 2};
    ChannelAssigns channels;
    device.StartStatsTimer();
    device.BeginDynamicBatching(channels, 1, 12, nullptr, 8, 16, kPrimitiveTriangleStrip);
    device.DynamicBatchMesh(Matrix4x4f::identity, &mesh.data, 0, 4, strip, 3, 0);
    device.DynamicBatchMesh(Matrix4x4f::identity, &mesh.data, 0, 4, strip, 3, 0);
    device.EndDynamicBatching(0);
    ASSERT_EQ(device.GetDraws().size(), 1u);
    EXPECT_EQ(device.GetDraws()[0].ranges[0].topology, kPrimitiveTriangleStrip);
    // Each odd strip repeats its last index; the second joins by two
    // degenerate indices and is rebased by the four vertices before it.
    EXPECT_EQ(device.GetDraws()[0].indices[0], (std::vector<uint16_t>{0, 1, 2, 2, 2, 4, 4, 5, 6, 6}));
    // A strip of n indices has n - 2 triangles, so the degenerate ones are counted too: 8 here,
    // although only 2 have any area.
    EXPECT_EQ(device.GetFrameStats().counters.batchedPrimitives, 10 - 2);
}

// Both ways of getting no chunk have to end quietly. The mesh and end calls still run, but they
// draw nothing, leave the world matrix alone and count no batch, so a caller need not check
// whether the batch began.
TEST(GfxDeviceDynamicBatching, WithoutAChunkNothingIsDrawn)
{
    struct Case
    {
        const char* name;
        bool withBuffer;
        bool mappingFails;
    };
    const Case cases[] = {{"no dynamic geometry", false, false}, {"mapping fails", true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingGfxDevice device;
        if (c.withBuffer)
            device.SetDynamicGeometryBufferFactory(MakePackedDynamicGeometry);
        device.SetBufferMappingFails(c.mappingFails);
        const PositionMesh mesh(4);
        const uint16_t quad[4] = {0, 1, 2, 3};
        ChannelAssigns channels;
        device.StartStatsTimer();
        device.BeginDynamicBatching(channels, 1, 12, nullptr, 4, 4, kPrimitiveQuads);
        device.DynamicBatchMesh(Matrix4x4f::identity, &mesh.data, 0, 4, quad, 4, 0);
        device.EndDynamicBatching(0);
        EXPECT_TRUE(device.GetDraws().empty());
        EXPECT_EQ(device.CountCalls("SetWorldMatrixAndType"), 0);
        EXPECT_EQ(device.GetFrameStats().counters.dynamicBatches, 0);
    }
}

// The chunk has room for four vertices and four indices. The mesh with eight is refused whole and
// logged, and it uses none of the room, so the smaller mesh after it still fits and draws its six
// indices.
TEST(GfxDeviceDynamicBatching, AMeshPastTheChunkIsLeftOut)
{
    LogCapture log;
    RecordingGfxDevice device;
    device.SetDynamicGeometryBufferFactory(MakePackedDynamicGeometry);
    const PositionMesh mesh(8);
    const uint16_t quads[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    ChannelAssigns channels;
    device.BeginDynamicBatching(channels, 1, 12, nullptr, 4, 4, kPrimitiveQuads);
    device.DynamicBatchMesh(Matrix4x4f::identity, &mesh.data, 0, 8, quads, 8, 0);
    device.DynamicBatchMesh(Matrix4x4f::identity, &mesh.data, 0, 4, quads, 4, 0);
    device.EndDynamicBatching(0);
    EXPECT_TRUE(log.Contains("Dynamic batch mesh does not fit into the batch's chunk"));
    ASSERT_EQ(device.GetDraws().size(), 1u);
    EXPECT_EQ(device.GetDraws()[0].ranges[0].indexCount, 6u) << "the mesh that fits";
}

// A geometry job's data: the device's part, then the job's own.
struct CountingJobData
{
    // Has to stay the first member. The device passes jobs a pointer to this part, and the job
    // casts it back to the whole struct, which works only while both share one address.
    GeometryJobData writes;
    // A plain int that a worker thread may raise, so it is read only after the job's fence was
    // put.
    int runs = 0;
    uint8_t fill = 0;
};

// Fills whatever memory the device mapped for the job. A null pointer means that the job has no
// vertices or no indices to write, and that half is skipped.
void FillGeometryJob(void* data)
{
    CountingJobData& job = *static_cast<CountingJobData*>(data);
    ++job.runs;
    if (job.writes.vertices != nullptr)
        std::memset(job.writes.vertices, job.fill, job.writes.vertexSize);
    if (job.writes.indices != nullptr)
        std::memset(job.writes.indices, job.fill, job.writes.indexSize);
}

// A job runs only when all its ranges were mapped. If one fails, the job is dropped, both its
// pointers stay null, its fence counts as complete, and a range already mapped is closed with 0
// bytes written.
TEST(GfxDeviceGeometryJobs, JobsRunOnlyWithTheirMemoryMapped)
{
    struct Case
    {
        const char* name;
        bool withJobQueue;
        bool mappingFails;
        size_t indexOffset; // past the index buffer's 8 bytes: that mapping fails
        bool runs;
    };
    const Case cases[] = {
        {"mapped", false, false, 0, true},
        {"mapped, on the job system", true, false, 0, true},
        {"mapping fails", false, true, 0, false},
        {"index range outside its buffer", false, false, 6, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The queue is made before the device and destroyed after the inner block, so it exists
        // for as long as the device could have jobs on it.
        if (c.withJobQueue)
            CreateJobQueue();
        {
            RecordingGfxDevice device;
            GfxBuffer* vertices = device.CreateVertexBuffer();
            GfxBuffer* indices = device.CreateIndexBuffer();
            device.UpdateBuffer(vertices, kGfxBufferUsageDynamic, 1, 16, nullptr, 0);
            device.UpdateBuffer(indices, kGfxBufferUsageDynamic, 1, 8, nullptr, 0);
            device.SetBufferMappingFails(c.mappingFails);
            CountingJobData job;
            job.fill = 7;
            GeometryJobInstruction instruction;
            instruction.fence = 0x1000003;
            instruction.jobData = &job.writes;
            instruction.vertexBuffer = vertices;
            instruction.vertexSize = 16;
            instruction.indexBuffer = indices;
            instruction.indexOffset = c.indexOffset;
            instruction.indexSize = 4;
            device.ClearCalls();
            device.ScheduleGeometryJobs(FillGeometryJob, &instruction, 1);
            EXPECT_EQ(device.IsGeometryJobFenceOpen(instruction.fence), c.runs);
            // Waits for the job and then ends the buffer writes. The job's results below may be
            // read only after this call.
            device.PutGeometryJobFence(instruction.fence);
            EXPECT_FALSE(device.IsGeometryJobFenceOpen(instruction.fence));
            EXPECT_EQ(job.runs, c.runs ? 1 : 0);
            // Tested only against null: the memory was unmapped with the fence and must not be
            // written any more.
            EXPECT_EQ(job.writes.vertices != nullptr, c.runs);
            EXPECT_EQ(job.writes.indices != nullptr, c.runs);
            const std::vector<std::string> ends = device.CallTexts("EndBufferWrite");
            if (c.runs)
            {
                EXPECT_EQ(ends, (std::vector<std::string>{"EndBufferWrite(vb1, 16)", "EndBufferWrite(ib2, 4)"}));
                // Sixteen bytes of 7 show that the job wrote straight into the buffer's memory.
                EXPECT_EQ(RecordingGfxDevice::AsRecordingBuffer(vertices)->GetData(), std::vector<uint8_t>(16, 7));
            }
            else if (!c.mappingFails)
                EXPECT_EQ(ends, std::vector<std::string>{"EndBufferWrite(vb1, 0)"}) << "what mapped is closed";
            else
                EXPECT_TRUE(ends.empty());
            // Putting it again changes nothing.
            device.PutGeometryJobFence(instruction.fence);
            EXPECT_EQ(device.CountCalls("EndBufferWrite"), int(ends.size()));
        }
        if (c.withJobQueue)
            DestroyJobQueue();
    }
}

// Three jobs share one chunk and one fence. Each job's vertices start at a multiple of its own
// stride, and its indices follow those of the jobs before it. A job with a size of 0 gets a null
// pointer for that part.
TEST(GfxDeviceGeometryJobs, DynamicJobsShareOneChunkAlignedToEachStride)
{
    for (bool withJobQueue : {false, true})
    {
        SCOPED_TRACE(withJobQueue ? "on the job system" : "at once");
        if (withJobQueue)
            CreateJobQueue();
        {
            RecordingGfxDevice device;
            device.SetDynamicGeometryBufferFactory(MakePackedDynamicGeometry);
            CountingJobData jobs[3];
            GeometryJobInstruction instructions[3];
            const uint32_t strides[3] = {12, 8, 8};
            const size_t vertexSizes[3] = {36, 16, 0};
            const size_t indexSizes[3] = {6, 0, 4};
            for (int i = 0; i < 3; ++i)
            {
                jobs[i].fill = uint8_t(i + 1);
                instructions[i].jobData = &jobs[i].writes;
                instructions[i].vertexStride = strides[i];
                instructions[i].vertexSize = vertexSizes[i];
                instructions[i].indexSize = indexSizes[i];
            }
            DynamicGeometryChunkHandle chunk;
            // One fence number covers all three jobs, so a single put below waits for all of them.
            device.ScheduleDynamicGeometryJobs(FillGeometryJob, instructions, 3, 9, &chunk);
            ASSERT_NE(chunk.vertexData, nullptr);
            uint8_t* base = static_cast<uint8_t*>(chunk.vertexData);
            EXPECT_EQ(jobs[0].writes.vertices, base);
            EXPECT_EQ(jobs[1].writes.vertices, base + 40) << "36 raised to a multiple of 8";
            // Job 1 ends at 40 + 16, so 56 bytes are used in all; job 2 adds nothing to that.
            EXPECT_EQ(jobs[2].writes.vertices, nullptr) << "writes no vertices";
            EXPECT_EQ(jobs[0].writes.indices, chunk.indexData);
            EXPECT_EQ(jobs[1].writes.indices, nullptr);
            // Job 0 took 6 bytes of indices and job 1 none, so job 2 begins at byte 6.
            EXPECT_EQ(jobs[2].writes.indices, reinterpret_cast<uint8_t*>(chunk.indexData) + 6);
            EXPECT_TRUE(device.IsGeometryJobFenceOpen(9));

            device.PutGeometryJobFence(9);
            for (const CountingJobData& job : jobs)
                EXPECT_EQ(job.runs, 1);
            // 56 bytes at the common stride 24 are 3 vertices; 5 indices.
            DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
            // Asked for after the put, because releasing the chunk with the fence is what gives it
            // its final counts. The common stride 24 is the least common multiple of 12 and 8, and
            // 56 bytes round up to three of them.
            const DynamicGeometryChunkInfo* info = buffer->GetChunkInfo(chunk);
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(info->stride, 24u);
            EXPECT_EQ(info->vertexCount, 3u);
            EXPECT_EQ(info->indexCount, 5u);
        }
        if (withJobQueue)
            DestroyJobQueue();
    }
}

// Two users (say a line strip and a billboard batch) each hold a dynamic
// fence open at once: every fence's chunk is released with its own counts and
// draws its own vertices, whichever is put first.
TEST(GfxDeviceGeometryJobs, TwoOpenDynamicFencesEachKeepTheirOwnChunk)
{
    struct Case
    {
        const char* name;
        bool withJobQueue;
        bool firstPutFirst;
    };
    const Case cases[] = {
        {"at once, put in order", false, true},
        {"at once, put in reverse", false, false},
        {"on the job system, put in order", true, true},
        {"on the job system, put in reverse", true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.withJobQueue)
            CreateJobQueue();
        {
            RecordingGfxDevice device;
            device.SetDynamicGeometryBufferFactory(MakePackedDynamicGeometry);
            struct User
            {
                uint32_t fence;
                uint32_t stride;
                uint32_t vertices;
                uint32_t indices;
                CountingJobData job;
                DynamicGeometryChunkHandle chunk;
            };
            // Both users need 48 bytes of vertices, 12 * 4 and 16 * 3, so a mix-up would not show
            // in the size. The stride, the counts and the fill bytes 0x11 and 0x22 tell the chunks
            // apart.
            User users[2] = {{5, 12, 4, 6, {}, {}}, {6, 16, 3, 4, {}, {}}};
            for (int u = 0; u < 2; ++u)
            {
                User& user = users[u];
                user.job.fill = uint8_t(0x11 * (u + 1));
                GeometryJobInstruction instruction;
                instruction.jobData = &user.job.writes;
                instruction.vertexStride = user.stride;
                instruction.vertexSize = size_t(user.stride) * user.vertices;
                instruction.indexSize = size_t(user.indices) * 2;
                // The second user is scheduled while the first fence is still open, so the device
                // has to remember a chunk for each fence and not just the latest.
                device.ScheduleDynamicGeometryJobs(FillGeometryJob, &instruction, 1, user.fence, &user.chunk);
                ASSERT_NE(user.chunk.vertexData, nullptr);
            }
            EXPECT_NE(users[0].chunk.chunkId, users[1].chunk.chunkId);
            device.PutGeometryJobFence(users[c.firstPutFirst ? 0 : 1].fence);
            device.PutGeometryJobFence(users[c.firstPutFirst ? 1 : 0].fence);
            EXPECT_FALSE(device.IsGeometryJobFenceOpen(users[0].fence));
            EXPECT_FALSE(device.IsGeometryJobFenceOpen(users[1].fence));

            DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
            ChannelAssigns channels;
            for (User& user : users)
            {
                EXPECT_EQ(user.job.runs, 1);
                const DynamicGeometryChunkInfo* info = buffer->GetChunkInfo(user.chunk);
                ASSERT_NE(info, nullptr);
                EXPECT_EQ(info->stride, user.stride);
                EXPECT_EQ(info->vertexCount, user.vertices);
                EXPECT_EQ(info->indexCount, user.indices);
                // Leaves only this user's draw to look at, so the draw count of 1 holds for both
                // turns of the loop.
                device.ClearCalls();
                buffer->DrawChunk(user.chunk, channels, 1, nullptr);
                ASSERT_EQ(device.GetDraws().size(), 1u);
                const RecordedGfxDraw& draw = device.GetDraws().back();
                ASSERT_EQ(draw.vertices.size(), 1u);
                EXPECT_EQ(draw.vertices[0], std::vector<uint8_t>(size_t(user.stride) * user.vertices, user.job.fill))
                    << "the other user's jobs wrote nothing into this chunk";
            }
            // Both fences are already put, so ending the frame has nothing left to settle and must
            // accept that.
            device.EndGeometryJobFrame();
        }
        if (c.withJobQueue)
            DestroyJobQueue();
    }
}

// When the shared chunk cannot be mapped, no job runs and the handle has no vertex data. The fence
// already counts as complete, so a caller can put it and end the frame as usual.
TEST(GfxDeviceGeometryJobs, AFailedDynamicChunkRunsNoJob)
{
    RecordingGfxDevice device;
    device.SetDynamicGeometryBufferFactory(MakePackedDynamicGeometry);
    device.SetBufferMappingFails(true);
    CountingJobData job;
    GeometryJobInstruction instruction;
    instruction.jobData = &job.writes;
    instruction.vertexStride = 12;
    instruction.vertexSize = 24;
    DynamicGeometryChunkHandle chunk;
    device.ScheduleDynamicGeometryJobs(FillGeometryJob, &instruction, 1, 4, &chunk);
    EXPECT_EQ(job.runs, 0);
    EXPECT_EQ(job.writes.vertices, nullptr);
    EXPECT_EQ(chunk.vertexData, nullptr);
    EXPECT_FALSE(device.IsGeometryJobFenceOpen(4)) << "complete";
    device.PutGeometryJobFence(4);
    device.EndGeometryJobFrame();
}

// Two jobs write separate halves of one 64-byte buffer, bytes 0 to 31 and 32 to 63, under fences 1
// and 2. Neither is put by hand: the end of the frame has to finish both and end each write with
// its own 32 bytes.
TEST(GfxDeviceGeometryJobs, TheFrameEndSettlesEveryOpenFence)
{
    RecordingGfxDevice device;
    GfxBuffer* vertices = device.CreateVertexBuffer();
    device.UpdateBuffer(vertices, kGfxBufferUsageDynamic, 1, 64, nullptr, 0);
    CountingJobData jobs[2];
    GeometryJobInstruction instructions[2];
    for (int i = 0; i < 2; ++i)
    {
        instructions[i].fence = uint32_t(i + 1);
        instructions[i].jobData = &jobs[i].writes;
        instructions[i].vertexBuffer = vertices;
        instructions[i].vertexOffset = size_t(i) * 32;
        instructions[i].vertexSize = 32;
    }
    device.ScheduleGeometryJobs(FillGeometryJob, instructions, 2);
    device.ClearCalls();
    device.EndGeometryJobFrame();
    EXPECT_EQ(device.CallTexts("EndBufferWrite"),
              (std::vector<std::string>{"EndBufferWrite(vb1, 32)", "EndBufferWrite(vb1, 32)"}));
    EXPECT_FALSE(device.IsGeometryJobFenceOpen(1));
    EXPECT_FALSE(device.IsGeometryJobFenceOpen(2));
}

// The plugin callback has no captures, so it finds the test's device through this pointer.
RecordingGfxDevice* gPluginEventDevice = nullptr;

// The callback must run after BeforePluginRender and before AfterPluginRender, with the device
// state invalidated on each side. A plugin can change native state that the device does not see,
// so remembered state may not be relied on once it has run.
TEST(GfxDeviceBase, PluginCallbacksRunBetweenTheRenderBrackets)
{
    RecordingGfxDevice device;
    gPluginEventDevice = &device;
    // The callback makes a recorded call itself, so its place among the others shows up in the
    // list.
    device.IssuePluginEventCallback([](int eventID) { gPluginEventDevice->SetStencilRefWhenDisabled(eventID); }, 42);
    EXPECT_EQ(device.CallTexts(), (std::vector<std::string>{"IssuePluginEventCallback(ptr, 42)", "BeforePluginRender()",
                                                            "InvalidateState()", "SetStencilRefWhenDisabled(42)",
                                                            "AfterPluginRender()", "InvalidateState()"}));
    gPluginEventDevice = nullptr;
}

// The conversion changes two rows. Row 2 becomes half of itself plus half of row 3, which moves
// depth from -w..w to 0..w: z = -w gives 0 and z = w gives w. Inversion negates row 1. With
// keepAsIs the matrix stays unchanged, even when inversion is asked for.
TEST(GfxDeviceBase, DeviceProjectionMapsDepthToZeroToW)
{
    struct Case
    {
        bool keepAsIs;
        bool invertY;
    };
    const Case cases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    Matrix4x4f source;
    for (int i = 0; i < 16; ++i)
        source.m_Data[i] = float(i + 1);
    RecordingGfxDevice device;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "keep " << c.keepAsIs << ", invert " << c.invertY);
        // The function changes its argument in place, so each case begins with a fresh copy of the
        // source.
        Matrix4x4f m = source;
        device.CalculateDeviceProjectionMatrix(m, c.keepAsIs, c.invertY);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
            {
                float expected = source.Get(row, column);
                if (!c.keepAsIs && c.invertY && row == 1)
                    expected = -expected;
                if (!c.keepAsIs && row == 2)
                    expected = 0.5f * source.Get(2, column) + 0.5f * source.Get(3, column);
                // Halves of small whole numbers are exact in binary, so no tolerance is needed.
                EXPECT_EQ(m.Get(row, column), expected) << row << ", " << column;
            }
    }
}
} // namespace

namespace
{
// Gives one required operation a body of its own, and nothing else.
class DrawsIndirectOnlyDevice : public GfxDeviceStub
{
public:
    // An empty body is enough, because the search asks which class provides the operation and not
    // what it does.
    void DrawNullGeometryIndirect(GfxPrimitiveType, ComputeBufferID, uint32_t) override {}
};
} // namespace

// The search has to name, in list order, every required operation that a device leaves to the
// classes below it. It is run on the stub, where the answer is the full list, and on a class that
// overrides one, where just that name is gone.
TEST(GfxDeviceRequiredOperations, ADeviceThatLeavesOneOutIsNamed)
{
    std::vector<std::string> all;
// The list macro applies this to each operation, and the # operator turns the name into text, so
// an operation added to the list is covered without a change here.
#define QUELT_NAME_OPERATION(name) all.push_back(#name);
    QUELT_GFX_BACKEND_REQUIRED_OPERATIONS(QUELT_NAME_OPERATION)
#undef QUELT_NAME_OPERATION
    const std::vector<const char*> stub = FindInheritedBackEndOperations<GfxDeviceStub>();
    EXPECT_EQ(std::vector<std::string>(stub.begin(), stub.end()), all) << "the stand-in provides none of them";

    const std::vector<const char*> one = FindInheritedBackEndOperations<DrawsIndirectOnlyDevice>();
    std::vector<std::string> expected = all;
    // The name has to be in the list, since erase needs an iterator to an actual element. If the
    // operation is renamed, this text must follow.
    expected.erase(std::find(expected.begin(), expected.end(), "DrawNullGeometryIndirect"));
    EXPECT_EQ(std::vector<std::string>(one.begin(), one.end()), expected);
}
