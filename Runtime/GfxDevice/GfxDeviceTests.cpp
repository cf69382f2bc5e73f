#include "Runtime/GfxDevice/GfxDeviceStub.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

#include "Runtime/Objects/VRDeviceForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace
{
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
    EXPECT_FALSE(device.EndRecording(nullptr));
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
    const TextureTileSize tile = device.CreateSparseTexture(1, 64, 64, 0, 1, 0);
    EXPECT_EQ(tile.width, 1);
    EXPECT_EQ(tile.height, 1);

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
    device.CountSetPassCall();
    device.CountSetPassCall();
    EXPECT_EQ(device.GetSetPassCallCount(), 2);
    device.DestroyGpuProgram(nullptr);
}

TEST(GfxDeviceBase, InvertProjectionFlipsElements5And13Once)
{
    GfxDeviceStub device;
    Matrix4x4f projection;
    for (int i = 0; i < 16; ++i)
        projection.m_Data[i] = float(i + 1);
    device.SetProjectionMatrix(projection);
    const BuiltinShaderParamValues before = device.GetBuiltinParamValues();

    device.SetInvertProjectionMatrix(false);
    EXPECT_EQ(std::memcmp(&before, &device.GetBuiltinParamValues(), sizeof(before)), 0);

    device.SetInvertProjectionMatrix(true);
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
    expected.matrices[kShaderMatProj] = after.matrices[kShaderMatProj];
    expected.vectors[kShaderVecProjectionParams].x = -1.0f;
    EXPECT_EQ(std::memcmp(&expected, &after, sizeof(expected)), 0);

    device.SetInvertProjectionMatrix(false);
    EXPECT_EQ(device.GetBuiltinParamValues().vectors[kShaderVecProjectionParams].x, 1.0f);
    EXPECT_EQ(device.GetBuiltinParamValues().matrices[kShaderMatProj].m_Data[5], 6.0f);
}

TEST(GfxDeviceBase, IsValidTextureSizeAtTheMaximumAndOnePast)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const int previous = caps.maxRenderTextureSize;
    caps.maxRenderTextureSize = 2048;
    GfxDeviceStub device;
    EXPECT_TRUE(device.IsValidTextureSize(kTexDim2D, 2048, 2048));
    EXPECT_FALSE(device.IsValidTextureSize(kTexDim2D, 2049, 2048));
    EXPECT_FALSE(device.IsValidTextureSize(kTexDim2D, 2048, 2049));
    caps.maxRenderTextureSize = 0;
    EXPECT_FALSE(device.IsValidTextureSize(kTexDim2D, 1, 1));
    caps.maxRenderTextureSize = previous;
}

TEST(GfxDeviceBase, TextureAndComputeBufferIDsCountApart)
{
    // Run first in its own process by CTest, so both counters start at 0.
    GfxDeviceStub device;
    const TextureID firstTexture = device.CreateTextureID();
    const ComputeBufferID firstBuffer = device.CreateComputeBufferID();
    EXPECT_EQ(firstTexture, 1u);
    EXPECT_EQ(firstBuffer, 1u);
    EXPECT_EQ(device.CreateTextureID(), 2u);
    EXPECT_EQ(device.CreateTextureID(), 3u);
    GfxDeviceStub other;
    EXPECT_EQ(other.CreateComputeBufferID(), 2u);
    EXPECT_EQ(other.CreateTextureID(), 4u);
}

TEST(GfxDeviceBase, ThreadableDeviceRefusesMainThreadShaders)
{
    LogCapture log;
    GfxDeviceStub device;
    EXPECT_TRUE(device.IsThreadable());
    device.SetShadersMainThread(nullptr, nullptr, nullptr);
    EXPECT_TRUE(log.Contains("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"));
}

TEST(GfxDeviceBase, LODFadeQuantizesToSixteenths)
{
    GfxDeviceStub device;
    device.SetLODFade(0.97f);
    EXPECT_EQ(device.GetBuiltinParamValues().vectors[kShaderVecLODFade].y, 0.9375f);
    device.SetLODFade(1.0f);
    EXPECT_EQ(device.GetBuiltinParamValues().vectors[kShaderVecLODFade].y, 15.0f / 16.0f);
}

TEST(GfxDeviceBase, VRCallsReachTheRenderThreadOperations)
{
    struct RecordingVRDevice : VRDeviceForTests
    {
        void RenderThreadEvent(int eventID) override { lastEvent = eventID; }
        void RenderThreadEndFrame(int frameIndex) override { lastFrame = frameIndex; }
        int lastEvent = -1;
        int lastFrame = -1;
    } vr;
    GfxDeviceStub device;
    device.IssueVREvent(3);
    device.SubmitVRFrame(4);
    SetIVRDevice(&vr);
    device.IssueVREvent(7);
    device.SubmitVRFrame(9);
    EXPECT_EQ(device.QueryVRDevice(1), nullptr);
    SetIVRDevice(nullptr);
    EXPECT_EQ(vr.lastEvent, 7);
    EXPECT_EQ(vr.lastFrame, 9);
}

int gCleanups = 0;
void CountCleanup()
{
    ++gCleanups;
}

TEST(GfxDeviceGlobals, DestroyWithoutDeviceFreesNothing)
{
    ASSERT_FALSE(IsGfxDeviceCreated());
    AddGfxDeviceDestroyedCallback(CountCleanup);
    CreateTextureIdMap();
    DestroyGfxDevice();
    EXPECT_EQ(gCleanups, 0);
    EXPECT_NE(GetTextureIdMap(), nullptr);

    SetGfxDevice(QUELT_NEW(GfxDeviceStub, kMemGfxDevice)());
    EXPECT_TRUE(IsGfxDeviceCreated());
    DestroyGfxDevice();
    EXPECT_FALSE(IsGfxDeviceCreated());
    EXPECT_EQ(gCleanups, 1);
    // The id map goes with the device.
    EXPECT_EQ(GetTextureIdMap(), nullptr);
}

TEST(GfxDeviceGlobals, RealDeviceAndItsOwnerThread)
{
    GfxDeviceStub main;
    SetGfxDevice(&main);
    EXPECT_EQ(&GetRealGfxDevice(), &main);
    EXPECT_TRUE(IsOnRealGfxDeviceThread());
    bool onWorker = false;
    GfxDeviceStub* real = QUELT_NEW(GfxDeviceStub, kMemGfxDevice)();
    std::thread([&] {
        SetRealGfxDevice(real);
        onWorker = IsOnRealGfxDeviceThread();
    }).join();
    EXPECT_TRUE(onWorker);
    EXPECT_FALSE(IsOnRealGfxDeviceThread());
    EXPECT_EQ(&GetRealGfxDevice(), real);
    SetRealGfxDeviceThreadOwnership();
    EXPECT_TRUE(IsOnRealGfxDeviceThread());
    DestroyRealGfxDevice();
    EXPECT_EQ(&GetRealGfxDevice(), &main);
    SetGfxDevice(nullptr);

    SetGfxThreadingMode(kGfxThreadingModeThreaded);
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingModeThreaded);
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}
} // namespace
