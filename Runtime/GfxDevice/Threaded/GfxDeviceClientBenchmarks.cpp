// 100,000 draws of a small mesh (a world matrix and a draw each) through the
// threaded device client against the same draws on the direct device, both
// on the null device: the main thread's time, without the worker's final
// catch-up. The null device's draws cost nothing, so the peer is two empty
// virtual calls a draw, and the client must still copy its records (about
// 190 bytes a draw: the matrix, the draw's buffers, streams, ranges and
// channel assignments) into a stream that another core reads: the aim is
// bound by that copy. What a threaded frame must match is a real device's
// direct frame: BM_ThreadedClientDrawsOnGLVsDirectGL (OpenGL) has aim 1.
// The 19 MB of a round pass an 8 MB stream, so the worker's pace bounds the
// client's too. Pinned to two cores, in turns: 21.2 to 28.2 while the
// client copied its draw header through the stack and the worker cleared
// eight stream slots a draw, 14.2 to 14.9 since. Of the client's time now,
// the world matrix takes about 40%, most of it the first read of the caller's
// matrix, which waits for this loop's own 4-byte store into it.
// The ratio is the median of the iterations' ratios. It follows where the
// two threads run more than anything of ours: on this 15-processor virtual
// machine, pinned to processors 11 and 12 it reads 5.6, to 12 and 13 14 to
// 15, to 5 and 6 25.9, to one processor 17, and unpinned 25 to 29 (the
// stream's lines cross between the cores at the host's cost).
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace
{
constexpr int kDraws = 100000;

GfxDevice* MakeNullDevice(const GfxDeviceFactoryRequest&)
{
    return QUELT_NEW(NullGfxDevice, kMemGfxDevice)();
}

struct SmallMesh
{
    explicit SmallMesh(GfxDevice& device) : device(device)
    {
        const float vertices[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
        const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        vb = device.CreateVertexBuffer();
        ib = device.CreateIndexBuffer();
        device.UpdateBuffer(vb, 0, 0, sizeof(vertices), vertices, 0);
        device.UpdateBuffer(ib, 0, 0, sizeof(indices), indices, 0);
        ChannelLayout layout;
        std::memset(&layout, 0, sizeof(layout));
        layout.channels[0] = ChannelInfo{0, 0, 0, 3};
        declaration = device.GetVertexDeclaration(layout);
        range.indexCount = 6;
        range.vertexCount = 4;
    }
    ~SmallMesh()
    {
        device.DeleteBuffer(vb);
        device.DeleteBuffer(ib);
    }
    void Draw()
    {
        Matrix4x4f world = Matrix4x4f::identity;
        VertexStreamSource stream{vb, 12};
        for (int i = 0; i < kDraws; ++i)
        {
            world.m_Data[12] = float(i);
            device.SetWorldMatrix(world);
            device.DrawBuffers(ib, &stream, 1, &range, 1, declaration, channels);
        }
    }

    GfxDevice& device;
    GfxBuffer* vb;
    GfxBuffer* ib;
    VertexDeclaration* declaration;
    DrawBuffersRange range;
    ChannelAssigns channels;
};

void BM_ThreadedClientDraws(benchmark::State& state)
{
    GfxDeviceFactoryFunc previous = SetGfxDeviceFactory(kGfxRendererNull, &MakeNullDevice);
    GfxDevice* client = CreateClientGfxDevice(kGfxRendererNull, kGfxCreateThreaded);
    NullGfxDevice* direct = QUELT_NEW(NullGfxDevice, kMemGfxDevice)();
    {
        SmallMesh threadedMesh(*client);
        SmallMesh directMesh(*direct);
        bench::BesideSeconds seconds;
        auto threaded = [&] { threadedMesh.Draw(); };
        auto peer = [&] { directMesh.Draw(); };
        for (auto _ : state)
        {
            const double threadedSeconds = bench::Seconds(threaded);
            // The worker catches up outside the measured time.
            client->FinishRendering();
            seconds.Add(threadedSeconds, bench::Seconds(peer));
            benchmark::ClobberMemory();
        }
        bench::ReportRatio(state, seconds, "direct null device", 20);
        state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
    }
    QUELT_DELETE(direct, kMemGfxDevice);
    QUELT_DELETE(client, kMemGfxDevice);
    SetGfxDeviceFactory(kGfxRendererNull, previous);
}
BENCHMARK(BM_ThreadedClientDraws)->Unit(benchmark::kMillisecond);
} // namespace
