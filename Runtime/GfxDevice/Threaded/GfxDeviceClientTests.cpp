// The device client in front of the recording device: directly, on the
// calling thread and with its worker thread, the real device must see the
// same calls in the same order.

#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DrawListRecorder.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"
#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Threaded/GfxClientDisplayList.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/VertexWriters.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace
{
enum ClientMode
{
    kDirect,
    kCallingThread,
    kWorkerThread,
};

const char* ModeName(ClientMode mode)
{
    return mode == kDirect ? "direct" : (mode == kCallingThread ? "calling thread" : "worker thread");
}

// The bytes of one stage's packed values: each value list as index-value
// pairs ended by -1, the texture bindings after their count, the buffer
// pairs ended by -1.
std::vector<uint8_t> PackedStageBytes(const GpuProgramParameters& params, const uint8_t* packed)
{
    size_t at = 0;
    auto readInt = [&]()
    {
        int32_t v;
        std::memcpy(&v, packed + at, 4);
        at += 4;
        return v;
    };
    auto skipList = [&](const GpuProgramParameters::ValueParameterArray& list)
    {
        for (int32_t i = readInt(); i != -1; i = readInt())
            at += list[size_t(i)].isMatrix || list[size_t(i)].arraySize > 1 ? 64 : 16;
    };
    skipList(params.GetValueParams());
    for (const GpuProgramParameters::ConstantBuffer& buffer : params.GetConstantBuffers())
        skipList(buffer.valueParameters);
    at += size_t(readInt()) * sizeof(GfxTextureBinding);
    while (readInt() != -1)
        at += 4;
    return std::vector<uint8_t>(packed, packed + at);
}

// Whether the made device clears its flip when a display is chosen, as the
// Direct3D 11 and 9 devices do.
bool gDisplayClearsFlip = false;

// Keeps the values the first stage is bound with, so that the modes compare
// by value where their pointers differ.
class ValueKeepingDevice : public RecordingGfxDevice
{
public:
    using RecordingGfxDevice::RecordingGfxDevice;
    bool SetActiveDisplay(uint32_t displayIndex) override
    {
        const bool chosen = RecordingGfxDevice::SetActiveDisplay(displayIndex);
        if (gDisplayClearsFlip)
            SetInvertProjectionMatrix(false);
        return chosen;
    }
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params,
                              const uint8_t* const* buffers) override
    {
        RecordingGfxDevice::SetShadersThreadable(programs, params, buffers);
        if (params[0] != nullptr && buffers[0] != nullptr)
            boundValues.push_back(PackedStageBytes(*params[0], buffers[0]));
    }
    std::vector<std::vector<uint8_t>> boundValues;
};

RecordingGfxDevice* gMadeDevice = nullptr;
bool gFailSurfaces = false;

// The shared buffers of the Direct3D back-ends.
DynamicGeometryBuffer* MakeDynamicGeometry(GfxDevice& owner)
{
    return QUELT_NEW(ChunkedDynamicGeometryBuffer, kMemGfxDevice)(owner, 2, 0x40000, 0x10000);
}

RecordingGfxDevice* NewRecordingDevice()
{
    RecordingGfxDevice* device = QUELT_NEW(ValueKeepingDevice, kMemGfxDevice)(kGfxRendererNull);
    device->SetSurfaceCreationFails(gFailSurfaces);
    device->SetDynamicGeometryBufferFactory(&MakeDynamicGeometry);
    return device;
}

GfxDevice* MakeRecordingDevice(const GfxDeviceFactoryRequest&)
{
    gMadeDevice = NewRecordingDevice();
    return gMadeDevice;
}

// The recording device alone, or behind a client of the mode.
class DeviceUnderTest
{
public:
    explicit DeviceUnderTest(ClientMode mode) : m_Mode(mode)
    {
        if (mode == kDirect)
        {
            m_Direct = NewRecordingDevice();
            m_Device = m_Direct;
            return;
        }
        m_Previous = SetGfxDeviceFactory(kGfxRendererNull, &MakeRecordingDevice);
        const uint32_t flags = mode == kWorkerThread ? uint32_t(kGfxCreateThreaded) : 0u;
        m_Device = CreateClientGfxDevice(kGfxRendererNull, flags);
        // Creation ends with the hand-over, which waits for the worker.
        m_Direct = gMadeDevice;
        m_Direct->ClearCalls();
    }
    ~DeviceUnderTest()
    {
        QUELT_DELETE(m_Device, kMemGfxDevice);
        if (m_Mode != kDirect)
            SetGfxDeviceFactory(kGfxRendererNull, m_Previous);
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        gMadeDevice = nullptr;
    }
    GfxDevice& Device() { return *m_Device; }
    RecordingGfxDevice& Real() { return *m_Direct; }
    GfxDeviceClient* Client() { return m_Mode == kDirect ? nullptr : static_cast<GfxDeviceClient*>(m_Device); }
    // The real device's calls, without those the client makes by design of
    // its own: the read-only questions it asks, the states it makes once,
    // the hand-overs, and the base operations it splits into their parts.
    std::vector<std::string> Trace()
    {
        static const std::set<std::string> kSkipped = {
            "CreateBlendState",
            "CreateDepthState",
            "CreateStencilState",
            "CreateRasterState",
            "AcquireThreadOwnership",
            "ReleaseThreadOwnership",
            "OnDeviceCreated",
            "CalculateDeviceProjectionMatrix",
            "CreateRenderColorSurface",
            "CreateRenderDepthSurface",
            "DestroyRenderSurface",
            "PresentFrame",
            "GetRenderSurfaceSize",
            // Compared by the values bound (the arrays live on each side's
            // own stack).
            "SetShadersThreadable",
            // The client records lists itself.
            "BeginRecording",
            "EndRecording",
        };
        std::vector<std::string> trace;
        for (const RecordedGfxCall& call : m_Direct->GetCalls())
        {
            const std::string name = call.name;
            if (kSkipped.count(name) || name.rfind("Get", 0) == 0 || name.rfind("Is", 0) == 0)
                continue;
            trace.push_back(call.Text());
        }
        return trace;
    }

private:
    ClientMode m_Mode;
    GfxDevice* m_Device = nullptr;
    RecordingGfxDevice* m_Direct = nullptr;
    GfxDeviceFactoryFunc m_Previous = nullptr;
};

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.m_Data[12] = x;
    m.m_Data[13] = y;
    m.m_Data[14] = z;
    return m;
}

ChannelLayout PositionLayout()
{
    ChannelLayout layout;
    std::memset(&layout, 0, sizeof(layout));
    layout.channels[0] = ChannelInfo{0, 0, 0, 3};
    return layout;
}

std::vector<uint8_t> Pattern(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed;
    for (uint8_t& b : bytes)
    {
        x = x * 1664525u + 1013904223u;
        b = uint8_t(x >> 24);
    }
    return bytes;
}

struct Scenario
{
    const char* name;
    std::function<void(GfxDevice&)> run;
};

// Meshes of positions for dynamic batches: vertex i of mesh m is
// (m, i, i * i); the block stands for the mesh's shared data.
struct BatchMeshes
{
    explicit BatchMeshes(uint32_t vertexCount) : positions(vertexCount * 4)
    {
        std::memset(static_cast<void*>(&data), 0, sizeof(data));
        for (uint32_t i = 0; i < vertexCount; ++i)
            positions[i] = Vector3f(float(i % 7), float(i), float(i * i));
        data.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
        data.streams[0] = StreamInfo{1u << kShaderChannelVertex, 0, 12};
        data.buffer = reinterpret_cast<uint8_t*>(positions.data());
        data.bufferSize = vertexCount * 12;
        data.vertexCount = vertexCount;
        shared = QUELT_NEW(SharedMeshData, kMemVertexData)(kMemVertexData);
    }
    ~BatchMeshes() { shared->Release(); }
    // One batch as the batch renderer sends it: each mesh's reference goes
    // to the device after the mesh.
    void Batch(GfxDevice& d, int meshes, uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices,
               uint32_t indexCount, GfxPrimitiveType topology)
    {
        ChannelAssigns channels;
        channels.Bind(kShaderChannelVertex, kVertexInputVertex);
        VertexDeclaration* declaration = d.GetVertexDeclaration(PositionLayout());
        d.BeginDynamicBatching(channels, 1u << kShaderChannelVertex, 12, declaration, size_t(meshes) * vertexCount,
                               size_t(meshes) * (indexCount + 3), topology);
        for (int m = 0; m < meshes; ++m)
        {
            d.DynamicBatchMesh(Translation(float(m), 2.0f * float(m), -1), &data, firstVertex, vertexCount, indices,
                               indexCount, 0);
            shared->AddRef();
            d.ReleaseSharedVertexData(shared);
        }
        d.EndDynamicBatching(m_Batches++ % 2);
    }
    std::vector<Vector3f> positions;
    VertexBufferData data;
    SharedMeshData* shared;
    int m_Batches = 0;
};

class TestProgram : public GpuProgram
{
};

// A material pass of one program: a vector from the global sheet, a float
// from the material, a built-in matrix, and a vector that has no value yet.
struct OnePassMaterial
{
    OnePassMaterial() : material(kMemTempAlloc), globals(kMemTempAlloc)
    {
        ShaderLang::InitPropertyNameRegistry();
        params.AddVectorParam("_Tint", 0, kShaderParamFloat, 4, -1, nullptr);
        params.AddVectorParam("_Gloss", 1, kShaderParamFloat, 1, -1, nullptr);
        params.AddMatrixParam("quelt_MatrixV", 2, kShaderParamFloat, 4, 4, -1, nullptr);
        params.AddVectorParam("_NotYetSet", 6, kShaderParamFloat, 4, -1, nullptr);
        params.MakeReady();
        material.SetFloat(ShaderLang::FastPropertyName("_Gloss"), 0.25f);
        globals.SetVector(ShaderLang::FastPropertyName("_Tint"), Vector4f(1, 0, 0, 1));
    }
    // What the shader pass does: threadable devices get packed values.
    void Apply(GfxDevice& d)
    {
        GpuProgram* programs[kGfxStageCount] = {&program};
        const GpuProgramParameters* stageParams[kGfxStageCount] = {&params};
        if (d.IsThreadable())
        {
            GpuProgramValueStream values(kMemTempAlloc);
            params.PrepareValues(&material, &globals, values, nullptr, nullptr);
            const uint8_t* buffers[kGfxStageCount] = {values.data()};
            static_cast<GfxThreadableDevice&>(d).SetShadersThreadable(programs, stageParams, buffers);
        }
        else
            d.SetShadersMainThread(programs, stageParams, &material, &globals);
        d.SetBlendState(d.CreateBlendState(GfxBlendState()));
    }
    TestProgram program;
    GpuProgramParameters params;
    ShaderPropertySheet material;
    ShaderPropertySheet globals;
};

// The device under test as the engine's device, for the built-in values the
// parameter lookups read.
struct MainDeviceScope
{
    explicit MainDeviceScope(GfxDevice& d) : previous(IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr)
    {
        SetGfxDevice(&d);
    }
    ~MainDeviceScope() { SetGfxDevice(previous); }
    GfxDevice* previous;
};

// Every scenario ends with FinishRendering, which the threaded client waits
// for: by then the worker has replayed everything.
const Scenario kScenarios[] = {
    {"state changes",
     [](GfxDevice& d)
     {
         d.SetViewMatrix(Translation(1, 2, 3));
         d.SetProjectionMatrix(Translation(0, 0, -1));
         d.SetWorldMatrix(Translation(4, 5, 6));
         d.SetViewport(RectT<int>(1, 2, 300, 200));
         d.SetScissorRect(RectT<int>(5, 6, 7, 8));
         d.DisableScissor();
         d.SetWireframe(true);
         d.SetSRGBWrite(true);
         d.SetInvertProjectionMatrix(true);
         d.SetLODFade(0.5f);
         d.SetUserBackfaceMode(true);
         d.SetForceCullMode(1);
         d.SetGlobalDepthBias(1.5f, 2.5f);
         GfxBlendState additive;
         additive.dstBlend = 1;
         d.SetBlendState(d.CreateBlendState(additive));
         d.SetBlendState(d.CreateBlendState(GfxBlendState()));
         GfxDepthState depth;
         d.SetDepthState(d.CreateDepthState(depth));
         GfxRasterState biased;
         biased.depthBias = 3;
         d.SetRasterState(d.CreateRasterState(biased));
         GfxStencilState stencil;
         stencil.stencilEnable = 1;
         d.SetStencilState(d.CreateStencilState(stencil), 7);
         d.Clear(7, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), 1.0f, 0);
         d.InvalidateState();
         d.FinishRendering();
     }},
    {"buffers and draws",
     [](GfxDevice& d)
     {
         const std::vector<uint8_t> vertices = Pattern(36, 1);
         const uint16_t indices[3] = {0, 1, 2};
         GfxBuffer* vb = d.CreateVertexBuffer();
         GfxBuffer* ib = d.CreateIndexBuffer();
         d.UpdateBuffer(vb, 0, 0, vertices.size(), vertices.data(), 0);
         d.UpdateBuffer(ib, 0, 0, sizeof(indices), indices, 0);
         if (void* p = d.BeginBufferWrite(vb, 12, 12))
         {
             std::memset(p, 0x5A, 12);
             d.EndBufferWrite(vb, 12);
         }
         VertexDeclaration* declaration = d.GetVertexDeclaration(PositionLayout());
         VertexStreamSource stream{vb, 12};
         DrawBuffersRange range;
         range.indexCount = 3;
         range.vertexCount = 3;
         ChannelAssigns channels;
         d.DrawBuffers(ib, &stream, 1, &range, 1, declaration, channels);
         d.SetBufferName(vb, "triangle");
         d.DeleteBuffer(vb);
         d.DeleteBuffer(ib);
         d.FinishRendering();
     }},
    {"uploads inline, streamed and by pointer",
     [](GfxDevice& d)
     {
         const std::vector<uint8_t> small = Pattern(64 * 1024, 2);
         const std::vector<uint8_t> large = Pattern(20 * 1024 * 1024, 3);
         d.UploadTexture2D(11, 2, small.data(), small.size(), 128, 128, 4, 1, 0, 0, 0);
         d.UploadTexture2D(12, 2, large.data(), large.size(), 2560, 2048, 4, 1, 0, 0, 0);
         d.UploadTexture2D(13, 2, small.data(), small.size(), 128, 128, 4, 1, 1, 0, 0);
         d.UploadTextureSubData2D(11, small.data(), 1024, 0, 0, 0, 16, 16, 4, 0);
         d.SetTextureParams(11, 2, 1, 0, 1, 0.0f, true, 0, 0);
         d.SetTextureName(11, "pattern");
         d.DeleteTexture(13);
         d.FinishRendering();
     }},
    {"render targets",
     [](GfxDevice& d)
     {
         RenderSurfaceHandle color = d.CreateRenderColorSurface(21, 64, 32, 1, 1, 2, 0, 0);
         RenderSurfaceHandle depth = d.CreateRenderDepthSurface(21, 64, 32, 1, 2, 0, 0);
         GfxRenderTargetSetup setup;
         setup.color[0] = color;
         setup.depth = depth;
         setup.colorCount = 1;
         d.SetRenderTargets(setup);
         d.Clear(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
         d.DiscardContents(color);
         GfxRenderTargetSetup back;
         back.colorCount = 1;
         d.SetRenderTargets(back);
         d.DestroyRenderSurface(color);
         d.DestroyRenderSurface(depth);
         d.FinishRendering();
     }},
    {"immediate mode",
     [](GfxDevice& d)
     {
         d.ImmediateBegin(kPrimitiveTriangles, nullptr);
         d.ImmediateColor(1, 0, 0, 1);
         d.ImmediateVertex(0, 0, 0);
         d.ImmediateVertex(1, 0, 0);
         d.ImmediateVertex(0, 1, 0);
         d.ImmediateEnd();
         d.FinishRendering();
     }},
    {"operations handed to the calling thread",
     [](GfxDevice& d)
     {
         d.SetWireframe(true);
         d.CreateComputeBuffer(5, 16, 4, 0);
         d.IssueVREvent(3);
         d.SubmitVRFrame(1);
         d.DestroyComputeBuffer(5);
         d.SetWireframe(false);
         d.FinishRendering();
     }},
    {"dynamic geometry",
     [](GfxDevice& d)
     {
         DynamicGeometryBuffer* buffer = d.GetDynamicGeometryBuffer();
         ASSERT_NE(nullptr, buffer);
         VertexDeclaration* declaration = d.GetVertexDeclaration(PositionLayout());
         ChannelAssigns channels;
         const std::vector<uint8_t> vertices = Pattern(4 * 12, 5);
         for (uint32_t indexCount : {6u, 0u})
         {
             DynamicGeometryChunkHandle chunk;
             ASSERT_TRUE(buffer->GetChunk(12, 4, indexCount, kPrimitiveTriangles, chunk));
             std::memcpy(chunk.vertexData, vertices.data(), vertices.size());
             const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
             if (indexCount != 0)
                 std::memcpy(chunk.indexData, indices, sizeof(indices));
             buffer->ReleaseChunk(chunk, 4, indexCount);
             buffer->DrawChunk(chunk, channels, 1, declaration);
         }
         d.EndDynamicGeometryFrame(7);
         d.FinishRendering();
     }},
    {"dynamic batches",
     [](GfxDevice& d)
     {
         BatchMeshes meshes(8);
         const uint16_t triangles[6] = {0, 1, 2, 2, 1, 3};
         const uint16_t quad[4] = {4, 5, 6, 7};
         const uint16_t strip[4] = {0, 1, 2, 3};
         d.SetWorldMatrix(Translation(9, 9, 9));
         meshes.Batch(d, 5, 0, 4, triangles, 6, kPrimitiveTriangles);
         meshes.Batch(d, 3, 4, 4, quad, 4, kPrimitiveQuads);
         meshes.Batch(d, 2, 0, 4, strip, 4, kPrimitiveTriangleStrip);
         d.FinishRendering();
         EXPECT_EQ(1, meshes.shared->GetRefCount());
     }},
    {"display list replayed after global and built-in values change",
     [](GfxDevice& d)
     {
         MainDeviceScope main(d);
         OnePassMaterial pass;
         d.SetViewMatrix(Translation(0, 0, 1));
         // A device that does not record runs the pass each time.
         GfxDisplayList* list = nullptr;
         if (d.BeginRecording())
         {
             pass.Apply(d);
             ASSERT_TRUE(d.EndRecording(&list, &pass.globals));
             ASSERT_NE(nullptr, list);
         }
         else
             pass.Apply(d);
         for (int call = 0; call < 2; ++call)
         {
             pass.globals.SetVector(ShaderLang::FastPropertyName("_Tint"), Vector4f(0, float(call), 1, 1));
             if (call == 1)
                 pass.globals.SetVector(ShaderLang::FastPropertyName("_NotYetSet"), Vector4f(5, 6, 7, 8));
             d.SetViewMatrix(Translation(1, 2, float(3 + call)));
             if (list != nullptr)
                 list->Call(&pass.globals);
             else
                 pass.Apply(d);
         }
         if (list != nullptr)
             list->Release();
         d.FinishRendering();
     }},
    {"frames",
     [](GfxDevice& d)
     {
         for (int frame = 0; frame < 3; ++frame)
         {
             d.BeginFrame();
             d.Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
             d.EndFrame();
             d.PresentFrame();
         }
         d.FinishRendering();
     }},
};

class GfxDeviceClientTraceTest : public ::testing::TestWithParam<int>
{
};

TEST_P(GfxDeviceClientTraceTest, TheRealDeviceSeesTheSameCallsInAllThreeModes)
{
    const Scenario& scenario = kScenarios[GetParam()];
    std::vector<std::string> traces[3];
    std::vector<std::vector<uint8_t>> uploads[3];
    for (ClientMode mode : {kDirect, kCallingThread, kWorkerThread})
    {
        DeviceUnderTest device(mode);
        scenario.run(device.Device());
        traces[mode] = device.Trace();
        for (const RecordedTextureUpload& upload : device.Real().GetTextureUploads())
            uploads[mode].push_back(upload.bytes);
        for (const RecordedGfxDraw& draw : device.Real().GetDraws())
            for (const std::vector<uint8_t>& bytes : draw.vertices)
                uploads[mode].push_back(bytes);
        for (const std::vector<uint8_t>& bytes : static_cast<ValueKeepingDevice&>(device.Real()).boundValues)
            uploads[mode].push_back(bytes);
    }
    ASSERT_FALSE(traces[kDirect].empty());
    for (ClientMode mode : {kCallingThread, kWorkerThread})
    {
        EXPECT_EQ(traces[kDirect], traces[mode]) << scenario.name << ", " << ModeName(mode);
        EXPECT_TRUE(uploads[kDirect] == uploads[mode]) << scenario.name << ", " << ModeName(mode);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, GfxDeviceClientTraceTest,
                         ::testing::Range(0, int(sizeof(kScenarios) / sizeof(kScenarios[0]))));

TEST(GfxDeviceClientTest, CreationLogsTheModeAndSetsTheThreadingMode)
{
    for (ClientMode mode : {kCallingThread, kWorkerThread})
    {
        std::string text;
        GfxThreadingMode threading = kGfxThreadingModeDirect;
        text = CaptureStdout(
            [&]
            {
                DeviceUnderTest device(mode);
                threading = GetGfxThreadingMode();
                EXPECT_EQ(mode == kWorkerThread, device.Client()->IsThreadedClient());
            });
        const std::string expected =
            std::string("GfxDevice: creating device client; threaded=") + (mode == kWorkerThread ? "1" : "0");
        EXPECT_NE(std::string::npos, text.find(expected)) << text;
        EXPECT_EQ(mode == kWorkerThread ? kGfxThreadingModeThreaded : kGfxThreadingModeNonThreaded, threading);
    }
}

TEST(GfxDeviceClientTest, DirectFlagMakesTheRealDeviceAlone)
{
    GfxDeviceFactoryFunc previous = SetGfxDeviceFactory(kGfxRendererNull, &MakeRecordingDevice);
    GfxDevice* device = CreateClientGfxDevice(kGfxRendererNull, kGfxCreateDirect | kGfxCreateThreaded);
    EXPECT_EQ(static_cast<GfxDevice*>(gMadeDevice), device);
    QUELT_DELETE(device, kMemGfxDevice);
    SetGfxDeviceFactory(kGfxRendererNull, previous);
    gMadeDevice = nullptr;
}

TEST(GfxDeviceClientTest, ARealDeviceThatCannotBeMadeLeavesNoClient)
{
    GfxDeviceFactoryFunc previous = SetGfxDeviceFactory(kGfxRendererNull, nullptr);
    EXPECT_EQ(nullptr, CreateClientGfxDevice(kGfxRendererNull, kGfxCreateThreaded));
    EXPECT_EQ(kGfxThreadingModeDirect, GetGfxThreadingMode());
    SetGfxDeviceFactory(kGfxRendererNull, previous);
}

// The worker runs on its named thread and owns the device there.
TEST(GfxDeviceClientTest, TheWorkerThreadOwnsTheRealDevice)
{
    DeviceUnderTest device(kWorkerThread);
    EXPECT_FALSE(IsOnRealGfxDeviceThread());
    device.Device().AcquireThreadOwnership();
    EXPECT_TRUE(IsOnRealGfxDeviceThread());
    device.Device().ReleaseThreadOwnership();
    EXPECT_FALSE(IsOnRealGfxDeviceThread());
}

// Half the ring travels inline, one byte more in chunks with their marker;
// both arrive whole.
TEST(GfxDeviceClientTest, HalfTheRingIsInlineAndOneByteMoreIsStreamed)
{
    const size_t half = kGfxCommandQueueSize / 2;
    for (size_t size : {half, half + 1})
    {
        DeviceUnderTest device(kWorkerThread);
        const std::vector<uint8_t> bytes = Pattern(size, uint32_t(size));
        GfxBuffer* vb = device.Device().CreateVertexBuffer();
        device.Device().UpdateBuffer(vb, 0, 0, size, bytes.data(), 0);
        device.Device().FinishRendering();
        RecordingGfxBuffer* real = device.Real().GetLiveBuffers().at(0);
        EXPECT_TRUE(real->GetData() == bytes) << size;
        device.Device().DeleteBuffer(vb);
    }
}

// Writes that end one field short of the ring's end make the next field
// start at offset 0, on both sides; the values still arrive.
TEST(GfxDeviceClientTest, AFieldAtTheEndOfTheRingIsPlacedAtItsStart)
{
    DeviceUnderTest device(kWorkerThread);
    GfxDevice& d = device.Device();
    device.Real().SetRecordCalls(false);
    for (int lap = 0; lap < 2; ++lap)
    {
        // Fill the ring up to a few bytes before its end with viewports (20
        // bytes each), then set a matrix (68 bytes) that cannot fit there.
        const uint32_t perViewport = 20;
        const uint32_t count = (kGfxCommandQueueSize - 64) / perViewport;
        for (uint32_t i = 0; i < count; ++i)
            d.SetViewport(RectT<int>(int(i), 0, 1, 1));
        d.SetWorldMatrix(Translation(float(lap), 2, 3));
        d.FinishRendering();
        EXPECT_EQ(int(count), device.Real().CountCalls("SetViewport"));
        EXPECT_EQ(1, device.Real().CountCalls("SetWorldMatrix"));
        const Matrix4x4f expected = Translation(float(lap), 2, 3);
        EXPECT_TRUE(std::memcmp(&expected, &device.Real().GetWorldMatrix(), sizeof(expected)) == 0);
        device.Real().ClearCalls();
    }
}

TEST(GfxDeviceClientTest, CpuFencesCountFromOneAndWaitForTheWorker)
{
    DeviceUnderTest threaded(kWorkerThread);
    GfxDevice& d = threaded.Device();
    EXPECT_EQ(1u, d.GetNextCPUFence());
    EXPECT_EQ(1u, d.InsertCPUFence());
    EXPECT_EQ(2u, d.InsertCPUFence());
    EXPECT_EQ(3u, d.InsertCPUFence());
    d.WaitOnCPUFence(3);
    EXPECT_EQ(3u, threaded.Client()->GetWorker()->GetPassedFenceCount());
    {
        LogCapture log;
        d.WaitOnCPUFence(4);
        EXPECT_TRUE(log.Contains("CPU fence is invalid or very old!"));
    }
    DeviceUnderTest direct(kCallingThread);
    EXPECT_EQ(0u, direct.Device().GetNextCPUFence());
    EXPECT_EQ(0u, direct.Device().InsertCPUFence());
}

// Nested hand-overs exchange one pair of commands.
TEST(GfxDeviceClientTest, NestedOwnershipWritesOnePairOfHandOvers)
{
    DeviceUnderTest device(kWorkerThread);
    GfxDeviceClient* client = device.Client();
    const int released = client->GetWrittenCommandCount(kGfxCmd_ReleaseThreadOwnership);
    const int acquired = client->GetWrittenCommandCount(kGfxCmd_AcquireThreadOwnership);
    client->AcquireThreadOwnership();
    client->AcquireThreadOwnership();
    EXPECT_FALSE(client->IsSerializing());
    client->ReleaseThreadOwnership();
    client->ReleaseThreadOwnership();
    EXPECT_TRUE(client->IsSerializing());
    EXPECT_EQ(released + 1, client->GetWrittenCommandCount(kGfxCmd_ReleaseThreadOwnership));
    EXPECT_EQ(acquired + 1, client->GetWrittenCommandCount(kGfxCmd_AcquireThreadOwnership));
}

// While the calling thread holds the device, commands that still go into the
// stream wait for the device to come back: the worker runs nothing between
// the two hand-overs.
TEST(GfxDeviceClientTest, TheWorkerWaitsWhileTheCallingThreadOwnsTheDevice)
{
    DeviceUnderTest device(kWorkerThread);
    GfxDevice& d = device.Device();
    d.AcquireThreadOwnership();
    d.AddDrawCallStats(1, 3, 1);
    d.FlushCommands();
    device.Real().SetWireframe(true);
    EXPECT_EQ(0, device.Real().CountCalls("AddDrawCallStats"));
    d.ReleaseThreadOwnership();
    d.FinishRendering();
    const std::vector<std::string> names = device.Real().CallNames();
    const auto wireframe = std::find(names.begin(), names.end(), "SetWireframe");
    const auto stats = std::find(names.begin(), names.end(), "AddDrawCallStats");
    ASSERT_NE(names.end(), stats);
    EXPECT_LT(wireframe - names.begin(), stats - names.begin());
}

// A command id the worker does not know stops the replay; the next wait
// ends with an error instead of hanging, and the stream keeps draining.
TEST(GfxDeviceClientTest, AnUnknownCommandStopsTheReplayAndFailsTheNextWait)
{
    LogCapture log;
    DeviceUnderTest device(kWorkerThread);
    GfxDeviceClient* client = device.Client();
    client->SetWireframe(true);
    client->GetCommandStream()->WriteValue<uint32_t>(10002);
    client->GetCommandStream()->WriteValue<uint32_t>(kGfxCmd_SetWireframe);
    client->GetCommandStream()->WriteValue<uint32_t>(0);
    client->FinishRendering();
    EXPECT_TRUE(log.Contains("Gfx command not handled: 10002 (Last command: 10093)"));
    EXPECT_TRUE(log.Contains("The graphics worker stopped on a command it does not know"));
    EXPECT_TRUE(device.Real().GetWireframe());
    EXPECT_EQ(0, device.Real().CountCalls("FinishRendering"));
    // More than the ring holds still goes in.
    for (int i = 0; i < 600000; ++i)
        client->SetViewport(RectT<int>(i, 0, 1, 1));
    client->FlushCommands();
}

// The built-in view-projection follows whichever of its two matrices
// changed last.
TEST(GfxDeviceClientTest, ViewProjectionIsRecomputedWhenEitherMatrixChanges)
{
    for (ClientMode mode : {kCallingThread, kWorkerThread})
    {
        DeviceUnderTest device(mode);
        GfxDevice& d = device.Device();
        d.SetViewMatrix(Translation(1, 2, 3));
        d.SetProjectionMatrix(Translation(0, 0, 5));
        Matrix4x4f expected;
        MultiplyMatrices4x4(d.GetDeviceProjectionMatrix(), d.GetViewMatrix(), expected);
        const Matrix4x4f& vp = d.GetBuiltinParamValues().GetMatrixParam(BuiltinShaderMatrixParam(2));
        EXPECT_TRUE(std::memcmp(&expected, &vp, sizeof(vp)) == 0) << ModeName(mode);
        const Matrix4x4f given = Translation(0, 0, 5);
        EXPECT_TRUE(std::memcmp(&d.GetProjectionMatrix(), &given, sizeof(vp)) == 0);
    }
}

// The threaded client cannot know at once whether the back-end made the
// surface; the failure shows in the record's flags by its first use.
TEST(GfxDeviceClientTest, ASurfaceTheBackEndCannotMakeIsMarkedFailedByItsFirstUse)
{
    gFailSurfaces = true;
    for (ClientMode mode : {kDirect, kCallingThread, kWorkerThread})
    {
        DeviceUnderTest device(mode);
        GfxDevice& d = device.Device();
        RenderSurfaceHandle color = d.CreateRenderColorSurface(31, 16, 16, 1, 1, 2, 0, 0);
        ASSERT_TRUE(color.IsValid());
        GfxRenderTargetSetup setup;
        setup.color[0] = color;
        setup.colorCount = 1;
        d.SetRenderTargets(setup);
        d.FinishRendering();
        EXPECT_NE(0u, color.object->flags & kSurfaceCreateFailed) << ModeName(mode);
        d.DestroyRenderSurface(color);
    }
    gFailSurfaces = false;
}

TEST(GfxDeviceClientTest, MirroredStateAnswersWithoutTheWorker)
{
    DeviceUnderTest device(kWorkerThread);
    GfxDevice& d = device.Device();
    EXPECT_FALSE(d.IsScissorEnabled());
    d.SetScissorRect(RectT<int>(1, 2, 3, 4));
    EXPECT_TRUE(d.IsScissorEnabled());
    d.DisableScissor();
    EXPECT_FALSE(d.IsScissorEnabled());
    d.SetViewMatrix(Translation(7, 8, 9));
    const Matrix4x4f view = Translation(7, 8, 9);
    EXPECT_TRUE(std::memcmp(&d.GetWorldViewMatrix(), &view, sizeof(Matrix4x4f)) == 0);
    const int before = device.Client()->GetWrittenCommandCount(kGfxCmd_SetInvertProjectionMatrix);
    d.SetInvertProjectionMatrix(false);
    EXPECT_EQ(before, device.Client()->GetWrittenCommandCount(kGfxCmd_SetInvertProjectionMatrix));
    GfxBlendState a, b;
    b.renderTargetWriteMask = 3;
    EXPECT_NE(d.CreateBlendState(a), d.CreateBlendState(b));
    EXPECT_EQ(0, device.Client()->GetWrittenCommandCount(kGfxCmd_CreateBlendState));
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    EXPECT_EQ(d.CreateStencilState(stencil), d.CreateStencilState(stencil));
    EXPECT_EQ(1, device.Client()->GetWrittenCommandCount(kGfxCmd_CreateStencilState));
    GfxRasterState negativeZero;
    negativeZero.slopeScaledDepthBias = -0.0f;
    d.CreateRasterState(negativeZero);
    EXPECT_EQ(0, device.Client()->GetWrittenCommandCount(kGfxCmd_CreateRasterState));
    EXPECT_TRUE(d.SetActiveDisplay(3));
    EXPECT_EQ(1, d.GetFrameStatsTiming());
}

// A present that the worker has not done yet holds back the next frame.
// A device that clears its flip when a display is chosen still gets the flip
// of the render texture drawn next (behind the client it was dropped as the
// flip already set, and a deferred camera drew upside down).
TEST(GfxDeviceClientTest, AFlipAfterADisplayIsChosenReachesADeviceThatClearedItsOwn)
{
    gDisplayClearsFlip = true;
    for (ClientMode mode : {kCallingThread, kWorkerThread})
    {
        SCOPED_TRACE(mode == kWorkerThread ? "worker thread" : "calling thread");
        DeviceUnderTest device(mode);
        GfxDevice& d = device.Device();
        for (bool flip : {true, false})
        {
            d.SetInvertProjectionMatrix(true);
            d.SetActiveDisplay(0);
            EXPECT_FALSE(d.GetInvertProjectionMatrix());
            d.SetInvertProjectionMatrix(flip);
            d.WaitOnCPUFence(d.InsertCPUFence());
            EXPECT_EQ(flip, device.Real().GetInvertProjectionMatrix());
        }
    }
    gDisplayClearsFlip = false;
}

TEST(GfxDeviceClientTest, BeginFrameWaitsForThePendingPresent)
{
    DeviceUnderTest device(kWorkerThread);
    GfxDevice& d = device.Device();
    d.BeginFrame();
    d.EndFrame();
    d.PresentFrame();
    d.PresentFrame();
    d.BeginFrame();
    // The wait guarantees the first present; the second asked no signal.
    EXPECT_GE(device.Real().CountCalls("PresentBuffers"), 1);
    d.EndFrame();
    d.FinishRendering();
    EXPECT_EQ(2, device.Real().CountCalls("PresentBuffers"));
}
// Sizes travel in 32 bits: a larger block is refused before its command is
// written (its bytes are never read), and the stream stays readable.
TEST(GfxDeviceClientTest, ABlockLargerThanTheStreamCarriesIsRefused)
{
    LogCapture log;
    DeviceUnderTest device(kWorkerThread);
    GfxDevice& d = device.Device();
    const uint8_t bytes[16] = {};
    const size_t absurd = size_t(5) << 30;
    GfxBuffer* vb = d.CreateVertexBuffer();
    d.UpdateBuffer(vb, 0, 0, absurd, bytes, 0);
    d.UploadTexture2D(41, 2, bytes, absurd, 64, 64, 4, 1, 0, 0, 0);
    d.SetWireframe(true);
    d.FinishRendering();
    EXPECT_TRUE(log.Contains("larger than the graphics command stream carries"));
    EXPECT_EQ(0, device.Real().CountCalls("UpdateBuffer"));
    EXPECT_EQ(0, device.Real().CountCalls("UploadTexture2D"));
    EXPECT_TRUE(device.Real().GetWireframe());
    d.DeleteBuffer(vb);
}
// The client sends only what was written: an empty chunk, or one that asked
// for indices and got none, sends nothing and draws nothing.
TEST(GfxDeviceClientTest, AnEmptyDynamicChunkSendsNothing)
{
    DeviceUnderTest device(kWorkerThread);
    GfxDevice& d = device.Device();
    DynamicGeometryBuffer* buffer = d.GetDynamicGeometryBuffer();
    ASSERT_NE(nullptr, buffer);
    ChannelAssigns channels;
    VertexDeclaration* declaration = d.GetVertexDeclaration(PositionLayout());
    for (uint32_t indexCount : {0u, 6u})
    {
        DynamicGeometryChunkHandle chunk;
        ASSERT_TRUE(buffer->GetChunk(12, 4, indexCount, kPrimitiveTriangles, chunk));
        buffer->ReleaseChunk(chunk, indexCount == 0 ? 0 : 4, 0);
        buffer->DrawChunk(chunk, channels, 1, declaration);
    }
    d.FinishRendering();
    EXPECT_EQ(0, device.Client()->GetWrittenCommandCount(kGfxCmd_DynamicGeometryChunkRelease));
    EXPECT_EQ(0, device.Client()->GetWrittenCommandCount(kGfxCmd_DynamicGeometryChunkDraw));
    EXPECT_EQ(0, device.Real().CountCalls("DrawBuffers"));
}
// A dynamic chunk's draw goes into the draw list where the client is asked
// for it, with the pass noted before it, not where the worker draws it
// later; the worker's own draw adds no line.
TEST(GfxDeviceClientTest, AChunkDrawIsRecordedWhenAskedForNotWhenTheWorkerDrawsIt)
{
    DeviceUnderTest device(kWorkerThread);
    GfxDevice& d = device.Device();
    DynamicGeometryBuffer* buffer = d.GetDynamicGeometryBuffer();
    ASSERT_NE(nullptr, buffer);
    ChannelAssigns channels;
    VertexDeclaration* declaration = d.GetVertexDeclaration(PositionLayout());
    std::string folder = "/tmp/quelt-client-draws-XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string path = folder + "/draws.txt";
    ASSERT_TRUE(StartDrawListRecording(path.c_str()));
    BeginDrawListFrame();
    NoteDrawListPass("Asked", 0);
    DynamicGeometryChunkHandle chunk;
    ASSERT_TRUE(buffer->GetChunk(12, 3, 0, kPrimitiveTriangles, chunk));
    std::memset(chunk.vertexData, 0, 36);
    buffer->ReleaseChunk(chunk, 3, 0);
    buffer->DrawChunk(chunk, channels, 1, declaration);
    NoteDrawListPass("Later", 0);
    d.FinishRendering();
    FinishDrawListRecording();
    EXPECT_EQ(1, device.Real().CountCalls("DrawBuffers"));
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0].rfind("frame=1 draw=0 mesh=none material=Asked pass=0 ", 0), 0u) << lines[0];
    std::filesystem::remove_all(folder);
}
// Draws reach the worker in batches: a run of draws longer than many
// batches, and a short one after it that fills none, all arrive in order
// with their own values once the frame is finished.
TEST(GfxDeviceClientTest, DrawsHandedOverInBatchesArriveWholeAndInOrder)
{
    DeviceUnderTest device(kWorkerThread);
    GfxDevice& d = device.Device();
    const uint16_t indices[3] = {0, 1, 2};
    const std::vector<uint8_t> vertices = Pattern(36, 4);
    GfxBuffer* vb = d.CreateVertexBuffer();
    GfxBuffer* ib = d.CreateIndexBuffer();
    d.UpdateBuffer(vb, 0, 0, vertices.size(), vertices.data(), 0);
    d.UpdateBuffer(ib, 0, 0, sizeof(indices), indices, 0);
    VertexDeclaration* declaration = d.GetVertexDeclaration(PositionLayout());
    const VertexStreamSource stream{vb, 12};
    ChannelAssigns channels;
    for (int run : {1000, 3})
    {
        // The worker has done what came before: the records are the test's.
        d.FinishRendering();
        device.Real().ClearCalls();
        for (int i = 0; i < run; ++i)
        {
            DrawBuffersRange range;
            range.indexCount = uint32_t(1 + i % 3);
            range.vertexCount = 3;
            d.DrawBuffers(ib, &stream, 1, &range, 1, declaration, channels);
        }
        d.FinishRendering();
        const std::vector<RecordedGfxDraw>& draws = device.Real().GetDraws();
        ASSERT_GE(draws.size(), size_t(run));
        int wrong = 0;
        for (int i = 0; i < run; ++i)
        {
            const RecordedGfxDraw& draw = draws[draws.size() - size_t(run) + size_t(i)];
            wrong += draw.ranges.size() != 1 || draw.ranges[0].indexCount != uint32_t(1 + i % 3) ||
                     draw.streams.size() != 1 || draw.streams[0].stride != 12;
        }
        EXPECT_EQ(wrong, 0) << run;
        EXPECT_EQ(device.Real().CountCalls("DrawBuffers"), run);
    }
    d.DeleteBuffer(vb);
    d.DeleteBuffer(ib);
    d.FinishRendering();
}

// A frame of many small batches goes to the worker without handing the
// device over (two thread switches per mesh, once); the mesh data stays
// alive until the worker has read it, and the batches draw what they did
// directly.
TEST(GfxDeviceClientTest, DynamicBatchesTravelInTheStreamAndKeepTheirMeshesAlive)
{
    DeviceUnderTest device(kWorkerThread);
    GfxDeviceClient* client = device.Client();
    GfxDevice& d = device.Device();
    BatchMeshes meshes(3);
    const uint16_t triangle[3] = {0, 1, 2};
    d.FinishRendering();
    device.Real().ClearCalls();
    const int handOvers = client->GetWrittenCommandCount(kGfxCmd_AcquireThreadOwnership);
    const int batches = 200;
    for (int b = 0; b < batches; ++b)
        meshes.Batch(d, 10, 0, 3, triangle, 3, kPrimitiveTriangles);
    EXPECT_EQ(handOvers, client->GetWrittenCommandCount(kGfxCmd_AcquireThreadOwnership));
    EXPECT_EQ(batches * 10, client->GetWrittenCommandCount(kGfxCmd_DynamicBatchMesh));
    d.FinishRendering();
    EXPECT_EQ(1, meshes.shared->GetRefCount());
    EXPECT_EQ(batches * 10, device.Real().CountCalls("DynamicBatchMesh"));
    const std::vector<RecordedGfxDraw>& draws = device.Real().GetDraws();
    ASSERT_EQ(size_t(batches), draws.size());
    // Mesh m of each batch moved by (m, 2m, -1): its first vertex.
    int wrong = 0;
    for (const RecordedGfxDraw& draw : draws)
    {
        if (draw.vertices.size() != 1 || draw.vertices[0].size() != 30 * 12)
        {
            ++wrong;
            continue;
        }
        for (int m = 0; m < 10; ++m)
        {
            float first[3];
            std::memcpy(first, draw.vertices[0].data() + size_t(m) * 36, 12);
            wrong += first[0] != float(m) || first[1] != 2.0f * float(m) || first[2] != -1.0f;
        }
    }
    EXPECT_EQ(0, wrong);
}

// A batch recorded into a list names mesh data that the list's one call
// releases: such a list is played once and not kept.
TEST(GfxDeviceClientTest, ARecordedDynamicBatchIsPlayedOnceAndNotKept)
{
    for (ClientMode mode : {kCallingThread, kWorkerThread})
    {
        DeviceUnderTest device(mode);
        GfxDevice& d = device.Device();
        BatchMeshes meshes(3);
        const uint16_t triangle[3] = {0, 1, 2};
        ASSERT_TRUE(d.BeginRecording());
        meshes.Batch(d, 2, 0, 3, triangle, 3, kPrimitiveTriangles);
        GfxDisplayList* list = nullptr;
        EXPECT_FALSE(d.EndRecording(&list, nullptr)) << ModeName(mode);
        EXPECT_EQ(nullptr, list);
        d.FinishRendering();
        EXPECT_EQ(1, meshes.shared->GetRefCount()) << ModeName(mode);
        EXPECT_EQ(1, device.Real().CountCalls("EndDynamicBatching")) << ModeName(mode);
    }
}

// Fence numbers wrap: waits across the wrap still compare correctly.
TEST(GfxDeviceClientTest, CpuFencesPresetNearTheirLimitStillWait)
{
    DeviceUnderTest device(kWorkerThread);
    GfxDeviceClient* client = device.Client();
    client->PresetCPUFence(0xFFFFFFFEu);
    EXPECT_EQ(0xFFFFFFFFu, client->InsertCPUFence());
    EXPECT_EQ(0u, client->InsertCPUFence());
    EXPECT_EQ(1u, client->InsertCPUFence());
    LogCapture log;
    client->WaitOnCPUFence(1);
    EXPECT_EQ(1u, client->GetWorker()->GetPassedFenceCount());
    // Passed long ago, before the wrap: returns at once, without a message.
    client->WaitOnCPUFence(0xFFFFFFF0u);
    client->WaitOnCPUFence(2);
    EXPECT_EQ(1u, log.Count());
    EXPECT_TRUE(log.Contains("CPU fence is invalid or very old!"));
}
} // namespace

// A recording that uploads a texture runs once and keeps no list; a second
// recording cannot start inside the first; a hand-over of the device while
// recording reaches the worker at once (else the client would wait for
// ever).
TEST(GfxDeviceClientTest, ARecordingThatCannotBeKeptRunsOnceAndHandOversLeaveTheRecording)
{
    for (ClientMode mode : {kCallingThread, kWorkerThread})
    {
        DeviceUnderTest device(mode);
        GfxDevice& d = device.Device();
        const std::vector<uint8_t> pixels = Pattern(16 * 16 * 4, 9);
        ASSERT_TRUE(d.BeginRecording());
        EXPECT_FALSE(d.BeginRecording()) << ModeName(mode);
        d.CreateComputeBuffer(5, 16, 4, 0);
        d.UploadTexture2D(31, 2, pixels.data(), pixels.size(), 16, 16, 4, 1, 0, 0, 0);
        d.SetWireframe(true);
        GfxDisplayList* list = reinterpret_cast<GfxDisplayList*>(1);
        EXPECT_FALSE(d.EndRecording(&list, nullptr)) << ModeName(mode);
        EXPECT_EQ(nullptr, list);
        d.DestroyComputeBuffer(5);
        d.FinishRendering();
        EXPECT_EQ(1, device.Real().CountCalls("UploadTexture2D")) << ModeName(mode);
        EXPECT_EQ(1, device.Real().CountCalls("SetWireframe")) << ModeName(mode);
        EXPECT_EQ(1, device.Real().CountCalls("CreateComputeBuffer")) << ModeName(mode);
        ASSERT_EQ(1u, device.Real().GetTextureUploads().size());
        EXPECT_TRUE(device.Real().GetTextureUploads()[0].bytes == pixels) << ModeName(mode);
    }
}

// Lists that call lists open one level each; the worker replays four, and a
// fifth is refused with an error, its reference dropped, the stream going on.
TEST(GfxDeviceClientTest, ListsCallingListsNestToFourLevels)
{
    for (ClientMode mode : {kCallingThread, kWorkerThread})
    {
        DeviceUnderTest device(mode);
        GfxDevice& d = device.Device();
        LogCapture log;
        std::vector<GfxDisplayList*> lists;
        for (int level = 0; level < 5; ++level)
        {
            ASSERT_TRUE(d.BeginRecording());
            if (lists.empty())
                d.SetWireframe(true);
            else
                lists.back()->Call(nullptr);
            GfxDisplayList* list = nullptr;
            ASSERT_TRUE(d.EndRecording(&list, nullptr));
            lists.push_back(list);
        }
        d.FinishRendering();
        // Each recording played once at its end: the fifth needed five levels.
        EXPECT_EQ(4, device.Real().CountCalls("SetWireframe")) << ModeName(mode);
        EXPECT_TRUE(log.Contains("Display lists nest deeper than the device allows")) << ModeName(mode);
        lists[3]->Call(nullptr);
        d.FinishRendering();
        EXPECT_EQ(5, device.Real().CountCalls("SetWireframe")) << ModeName(mode);
        // Each list but the last is held by the one that calls it.
        for (size_t i = lists.size(); i-- > 0;)
        {
            EXPECT_EQ(1, lists[i]->GetRefCount()) << ModeName(mode) << ", level " << i;
            lists[i]->Release();
        }
    }
}

// Each queued call replays with its own values, also when the worker is
// behind: the values travel in the stream, not in the list.
TEST(GfxDeviceClientTest, QueuedCallsOfOneListEachReplayWithTheirOwnValues)
{
    DeviceUnderTest device(kWorkerThread);
    GfxDevice& d = device.Device();
    MainDeviceScope main(d);
    OnePassMaterial pass;
    d.SetViewMatrix(Translation(0, 0, 1));
    ASSERT_TRUE(d.BeginRecording());
    pass.Apply(d);
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(d.EndRecording(&list, &pass.globals));
    for (int call = 0; call < 50; ++call)
    {
        pass.globals.SetVector(ShaderLang::FastPropertyName("_Tint"), Vector4f(float(call), 0, 0, 1));
        list->Call(&pass.globals);
    }
    d.FinishRendering();
    const std::vector<std::vector<uint8_t>>& bound = static_cast<ValueKeepingDevice&>(device.Real()).boundValues;
    ASSERT_EQ(51u, bound.size());
    // The x of "_Tint" in the packed list of index-value pairs.
    const ShaderLang::FastPropertyName tint("_Tint");
    for (int call = 0; call < 50; ++call)
    {
        const std::vector<uint8_t>& bytes = bound[size_t(call) + 1];
        float x = -1.0f;
        for (size_t at = 0;;)
        {
            int32_t index;
            std::memcpy(&index, bytes.data() + at, 4);
            if (index == -1)
                break;
            const GpuProgramParameters::ValueParameter& param = pass.params.GetValueParams()[size_t(index)];
            if (param.name == tint)
                std::memcpy(&x, bytes.data() + at + 4, 4);
            at += 4 + (param.isMatrix ? 64 : 16);
        }
        EXPECT_EQ(float(call), x) << call;
    }
    list->Release();
}
