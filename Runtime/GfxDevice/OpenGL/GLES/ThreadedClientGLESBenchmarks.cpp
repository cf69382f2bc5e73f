// 100,000 draws of a small mesh (a world matrix and a draw each) through the
// threaded device client over the OpenGL Core device against the same draws
// on that device directly, on the main thread: the main thread's time for
// the frame, without the worker's catch-up or the driver's final finish.
// One device serves both: the direct frames run while the main thread holds
// the device (the client hands it over between frames), so that both draw
// with the same program, state and driver. A threaded frame must cost the
// main thread no more than a direct one on a real device.
#include "Compat/WGL/WGL.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/OpenGL/GLES/BenchmarkRuntimeFolderGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/LitQuadGLESForTests.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr int kThreadedClientDraws = 100000;

GfxDevice* MakeCore45DeviceForClient(const GfxDeviceFactoryRequest&)
{
    return CreateGfxDeviceGLES(kGfxLevelCore45);
}

// The mesh's buffers made through the device it is drawn with.
struct ThreadedClientMesh
{
    ThreadedClientMesh(GfxDevice& device, const ChannelLayout& layout, const ChannelAssigns& channels)
        : device(device), channels(channels)
    {
        const LitQuadGLES::Vertex vertices[4] = {{{0, 0, 0}, {0, 0, 1}, {0, 0}},
                                                 {{1, 0, 0}, {0, 0, 1}, {1, 0}},
                                                 {{0, 1, 0}, {0, 0, 1}, {0, 1}},
                                                 {{1, 1, 0}, {0, 0, 1}, {1, 1}}};
        const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        vb = device.CreateVertexBuffer();
        ib = device.CreateIndexBuffer();
        device.UpdateBuffer(vb, 0, 0, sizeof(vertices), vertices, 0);
        device.UpdateBuffer(ib, 0, 0, sizeof(indices), indices, 0);
        declaration = device.GetVertexDeclaration(layout);
        range.indexCount = 6;
        range.vertexCount = 4;
    }
    ~ThreadedClientMesh()
    {
        device.DeleteBuffer(vb);
        device.DeleteBuffer(ib);
    }
    ThreadedClientMesh(const ThreadedClientMesh&) = delete;
    ThreadedClientMesh& operator=(const ThreadedClientMesh&) = delete;

    void Draw()
    {
        Matrix4x4f world = Matrix4x4f::identity;
        world.m_Data[0] = world.m_Data[5] = 0.01f;
        const VertexStreamSource stream{vb, sizeof(LitQuadGLES::Vertex)};
        for (int i = 0; i < kThreadedClientDraws; ++i)
        {
            world.m_Data[12] = float(i % 100) * 0.01f - 0.5f;
            device.SetWorldMatrix(world);
            device.DrawBuffers(ib, &stream, 1, &range, 1, declaration, channels);
        }
    }

    GfxDevice& device;
    ChannelAssigns channels;
    GfxBuffer* vb = nullptr;
    GfxBuffer* ib = nullptr;
    VertexDeclaration* declaration = nullptr;
    DrawBuffersRange range;
};
} // namespace

static void BM_ThreadedClientDrawsOnGLVsDirectGL(benchmark::State& state)
{
    BenchmarkRuntimeFolderGLES folder;
    if (!WGLIsAvailableForTests())
    {
        state.SkipWithError("no OpenGL context from EGL on this machine (no Mesa llvmpipe?)");
        return;
    }
    CreateTextureIdMap();
    const GfxDeviceFactoryFunc previous = SetGfxDeviceFactory(kGfxRendererOpenGLCore, &MakeCore45DeviceForClient);
    GfxDevice* client = CreateClientGfxDevice(kGfxRendererOpenGLCore, kGfxCreateThreaded);
    if (client == nullptr)
    {
        SetGfxDeviceFactory(kGfxRendererOpenGLCore, previous);
        DestroyTextureIdMap();
        state.SkipWithError("no threaded OpenGL 4.5 device");
        return;
    }
    {
        // The program, its values and the states are set on the device once;
        // both ways draw with them.
        client->AcquireThreadOwnership();
        GfxDeviceGLES& real = static_cast<GfxDeviceGLES&>(GetRealGfxDevice());
        auto quad = std::make_unique<LitQuadGLES>(real, 0.05f);
        const bool ready = quad->IsReady();
        if (ready)
            quad->Draw();
        auto direct = std::make_unique<ThreadedClientMesh>(real, quad->layout, *quad->output.channelAssigns);
        real.FinishRendering();
        client->ReleaseThreadOwnership();
        ThreadedClientMesh threaded(*client, quad->layout, *quad->output.channelAssigns);
        client->FinishRendering();

        if (!ready)
            state.SkipWithError("the quad's program did not build");
        auto threadedFrame = [&] { threaded.Draw(); };
        auto directFrame = [&] { direct->Draw(); };
        auto runThreaded = [&]
        {
            const double seconds = bench::Seconds(threadedFrame);
            // The worker catches up outside the measured time.
            client->FinishRendering();
            return seconds;
        };
        auto runDirect = [&]
        {
            client->AcquireThreadOwnership();
            const double seconds = bench::Seconds(directFrame);
            real.FinishRendering();
            client->ReleaseThreadOwnership();
            return seconds;
        };
        bench::BesideSeconds seconds;
        for (auto _ : state)
        {
            if (!ready)
                break;
            if (bench::EngineFirst())
            {
                seconds.engine += runThreaded();
                seconds.peer += runDirect();
            }
            else
            {
                seconds.peer += runDirect();
                seconds.engine += runThreaded();
            }
        }
        bench::ReportRatio(state, seconds, "direct OpenGL Core device", 1.0);
        state.SetItemsProcessed(int64_t(state.iterations()) * kThreadedClientDraws);

        client->AcquireThreadOwnership();
        direct.reset();
        quad.reset();
        client->ReleaseThreadOwnership();
    }
    QUELT_DELETE(client, kMemGfxDevice);
    SetGfxDeviceFactory(kGfxRendererOpenGLCore, previous);
    DestroyTextureIdMap();
}
BENCHMARK(BM_ThreadedClientDrawsOnGLVsDirectGL)->Unit(benchmark::kMillisecond);
