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
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/VertexWriters.h"
#include "Runtime/Meshes/Mesh.h"
#include "Tests/Benchmark/BenchmarkPeer.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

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

// Frames of 1,000 lit cubes of one mesh and material, as the batch renderer
// sends them (two dynamic batches of 500, each followed by the hand-back of
// the mesh's shared data), through the threaded client against the same
// frames on the device alone. Both sides are a device that counts its calls
// and has the chunked geometry buffers of the Direct3D back-ends, so the
// meshes are really transformed into chunks. Ten frames run back to back
// and the threaded run is timed up to the worker's end of them
// (FinishRendering): the player's frames overlap with the worker's, each
// waiting only for the present before it. The main thread copies a
// 180-byte record a mesh; the worker transforms what the direct device does
// (perf: the transform 31.7% of the samples on each side; the worker's
// reads and read publishing 7%, the client's records 3%).
// While the batch calls handed the device over to the calling thread, each
// mesh cost two thread switches: 238 times the direct frame (one frame a
// run). Queued, one frame a run read 4.1, dominated by the two wake-ups of
// a frame; ten frames a run 1.24 to 1.6 at loads of 40 to 56 on this
// 15-processor machine, where the worker's core is often taken: the
// sampled work of the two sides is the same.
// On a quiet machine it read 1.6 to 1.8 (pinned to two processors, 1.6 at
// any load): the client writes its ten frames in about 80 us and the
// worker takes what the direct device does, but a sched trace showed the
// worker woken onto the client's processor at every 4 KB publish, catching
// up in 12 us and sleeping after its 3-us spin, the two threads in turns
// while the other processor idled. With the ring's waits yielding first
// and the worker's read position published every 4 KB instead of after
// each mesh (a full fence behind the mesh's stores, 6 to 10%), 0.97 to
// 1.13 at loads of 8 to 21, pinned or not; the worker's samples are now
// the direct device's (44% and 46%).
constexpr int kBatchCubes = 1000;
constexpr int kBatchFrames = 10;
constexpr int kCubesPerBatch = 500;
constexpr uint32_t kCubeVertices = 24;
constexpr uint32_t kCubeIndices = 36;

GfxDevice* MakeBatchingDevice()
{
    RecordingGfxDevice* device = QUELT_NEW(RecordingGfxDevice, kMemGfxDevice)(kGfxRendererNull);
    device->SetDynamicGeometryBufferFactory(
        [](GfxDevice& owner) -> DynamicGeometryBuffer*
        { return QUELT_NEW(ChunkedDynamicGeometryBuffer, kMemGfxDevice)(owner, 2, 0x400000, 0x10000); });
    device->SetRecordCalls(false);
    return device;
}

GfxDevice* MakeBatchingDeviceForClient(const GfxDeviceFactoryRequest&)
{
    return MakeBatchingDevice();
}

// One cube's positions and normals in one stream, as a mesh's shared data.
struct BatchedCube
{
    BatchedCube() : vertices(kCubeVertices * 6), indices(kCubeIndices)
    {
        for (uint32_t v = 0; v < kCubeVertices; ++v)
        {
            const int face = int(v / 4);
            for (int axis = 0; axis < 3; ++axis)
            {
                vertices[v * 6 + uint32_t(axis)] = float(((v >> axis) & 1) != 0) - 0.5f;
                vertices[v * 6 + 3 + uint32_t(axis)] = axis == face % 3 ? (face < 3 ? 1.0f : -1.0f) : 0.0f;
            }
        }
        for (uint32_t f = 0; f < 6; ++f)
        {
            const uint16_t b = uint16_t(f * 4);
            const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)};
            std::memcpy(&indices[f * 6], quad, sizeof(quad));
        }
        std::memset(static_cast<void*>(&data), 0, sizeof(data));
        data.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
        data.channels[kShaderChannelNormal] = ChannelInfo{0, 12, kChannelFormatFloat, 3};
        data.streams[0] = StreamInfo{(1u << kShaderChannelVertex) | (1u << kShaderChannelNormal), 0, 24};
        data.buffer = reinterpret_cast<uint8_t*>(vertices.data());
        data.bufferSize = kCubeVertices * 24;
        data.vertexCount = kCubeVertices;
        shared = QUELT_NEW(SharedMeshData, kMemVertexData)(kMemVertexData);
        channels.Bind(kShaderChannelVertex, kVertexInputVertex);
        channels.Bind(kShaderChannelNormal, kVertexInputNormal);
        for (int i = 0; i < kBatchCubes; ++i)
        {
            Matrix4x4f m = Matrix4x4f::identity;
            m.m_Data[12] = float(i % 32) * 1.5f;
            m.m_Data[13] = float(i / 32) * 1.5f;
            matrices.push_back(m);
        }
    }
    ~BatchedCube() { shared->Release(); }

    void Frame(GfxDevice& device)
    {
        const uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal);
        for (int first = 0; first < kBatchCubes; first += kCubesPerBatch)
        {
            device.BeginDynamicBatching(channels, mask, 24, nullptr, size_t(kCubesPerBatch) * kCubeVertices,
                                        size_t(kCubesPerBatch) * kCubeIndices, kPrimitiveTriangles);
            for (int i = first; i < first + kCubesPerBatch; ++i)
            {
                device.DynamicBatchMesh(matrices[size_t(i)], &data, 0, kCubeVertices, indices.data(), kCubeIndices, 0);
            }
            shared->AddRef();
            device.ReleaseSharedVertexData(shared);
            device.EndDynamicBatching(0);
        }
        device.EndDynamicGeometryFrame(AdvanceDynamicGeometryFrame());
    }
    // The player's frames overlap with the worker's: a frame waits only for
    // the present before it, so a run of frames ends with one catch-up.
    void Frames(GfxDevice& device)
    {
        for (int frame = 0; frame < kBatchFrames; ++frame)
            Frame(device);
        device.FinishRendering();
    }

    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    std::vector<Matrix4x4f> matrices;
    VertexBufferData data;
    ChannelAssigns channels;
    SharedMeshData* shared;
};

void BM_ThreadedClientDynamicBatches(benchmark::State& state)
{
    GfxDeviceFactoryFunc previous = SetGfxDeviceFactory(kGfxRendererNull, &MakeBatchingDeviceForClient);
    GfxDevice* client = CreateClientGfxDevice(kGfxRendererNull, kGfxCreateThreaded);
    GfxDevice* direct = MakeBatchingDevice();
    {
        BatchedCube cube;
        auto threaded = [&] { cube.Frames(*client); };
        auto peer = [&] { cube.Frames(*direct); };
        // The chunks' buffers are made in the first frames.
        threaded();
        peer();
        const bench::BesideSeconds seconds = bench::TimeBeside(state, threaded, peer);
        bench::ReportRatio(state, seconds, "direct device", 1.2);
        state.SetItemsProcessed(int64_t(state.iterations()) * kBatchCubes * kBatchFrames);
        if (cube.shared->GetRefCount() != 1)
            state.SkipWithError("a mesh's shared data was not handed back");
    }
    QUELT_DELETE(direct, kMemGfxDevice);
    QUELT_DELETE(client, kMemGfxDevice);
    SetGfxDeviceFactory(kGfxRendererNull, previous);
}
BENCHMARK(BM_ThreadedClientDynamicBatches)->Unit(benchmark::kMillisecond);
} // namespace
