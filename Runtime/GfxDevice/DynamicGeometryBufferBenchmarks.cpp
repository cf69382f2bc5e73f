// A frame of 50,000 quads through the dynamic geometry buffer (each chunk
// got, filled, released and drawn) against memcpy of the same bytes. Every
// chunk goes through the buffer's virtual steps, a map of the device buffer
// when it is placed, an unmap when it is released and a draw of its own,
// none of which can be batched; memcpy does none of that.
// The stand-in device counts each call; counted with a locked add, the
// count drained the chunk's stores on every map, unmap and draw (perf: the
// instruction after the add took 77% of the device's map, which with its
// unmap was 41% of the run), so the row's device counts from its one
// thread without the lock: 31.8 to 32.8 before, 19.4 to 20.5 after, in
// turns, pinned to one core at loads of 120 to 160. What is left is spread
// over the buffer's own steps. The chunk draw's copy of its range was
// joined by the compiler into a 16-byte load across the range's 4-byte
// stores (44% of that function, 6% of the run), and the stand-in's map and
// unmap checked each buffer's type through its virtual table (the two were
// 18% of the run); the copy now goes field by field (the draw 15% to 6%)
// and the stand-in knows the two buffers it mapped last (18% to 13%), but
// neither moved the frame's time beyond its noise. The rest is the
// buffer's prescribed steps, none above 12%: the release 11%, getting the
// chunk 11%, placing memory 9%, ending the chunk 8%, the draw 8%, the
// quads' conversion 8%, the chunk's draw 7%, some ten calls a chunk. A
// round (frame and peer) takes 2.1 to 2.4 ms in every turn, pinned to one
// core; the peer's memcpy of 5.4 MB, bound by the shared cache, takes 0.107
// to 0.157 ms of it, so the ratio runs from 11.4 to 19.3 with the peer's
// time alone. Aim 20: what those steps allow beside the peer at its
// fastest.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Tests/Benchmark/BenchmarkPeer.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
constexpr uint32_t kQuadChunksPerFrame = 50000;
// Position, colour and one set of texture coordinates.
constexpr uint32_t kQuadStride = 24;
constexpr uint32_t kQuadVertexBytes = 4 * kQuadStride;
// Two triangles per quad once converted.
constexpr uint32_t kQuadIndexBytes = 6 * 2;

void BM_DynamicGeometryQuadFrame(benchmark::State& state)
{
    // The shared buffers of the Direct3D back-ends, on a device without quads.
    RecordingGfxDevice device(kGfxRendererNull, [](GraphicsCaps& caps) { caps.hasNativeQuads = false; });
    device.SetDynamicGeometryBufferFactory(
        [](GfxDevice& owner) -> DynamicGeometryBuffer*
        { return QUELT_NEW(ChunkedDynamicGeometryBuffer, kMemGfxDevice)(owner, 2, 0x400000, 0x10000); });
    // Calls are counted, not kept: the frame's work is the buffer's.
    device.SetRecordCalls(false);
    device.SetCountsFromOneThread(true);
    DynamicGeometryBuffer& buffer = *device.GetDynamicGeometryBuffer();
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexInputVertex);
    const uint32_t channelMask =
        (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);

    std::vector<uint8_t> source(kQuadVertexBytes);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i * 7);
    const uint16_t quadIndices[6] = {0, 1, 2, 0, 2, 3};
    std::vector<uint8_t> peerOut(size_t(kQuadChunksPerFrame) * (kQuadVertexBytes + kQuadIndexBytes));

    auto runEngine = [&]
    {
        DynamicGeometryChunkHandle handle;
        for (uint32_t i = 0; i < kQuadChunksPerFrame; ++i)
        {
            if (!buffer.GetChunk(kQuadStride, 4, 0, kPrimitiveQuads, handle))
            {
                state.SkipWithError("no chunk");
                return;
            }
            std::memcpy(handle.vertexData, source.data(), kQuadVertexBytes);
            buffer.ReleaseChunk(handle, 4, 0);
            buffer.DrawChunk(handle, channels, channelMask, nullptr);
        }
        device.EndDynamicGeometryFrame(AdvanceDynamicGeometryFrame());
        benchmark::ClobberMemory();
    };
    auto runPeer = [&]
    {
        uint8_t* out = peerOut.data();
        for (uint32_t i = 0; i < kQuadChunksPerFrame; ++i)
        {
            std::memcpy(out, source.data(), kQuadVertexBytes);
            std::memcpy(out + kQuadVertexBytes, quadIndices, kQuadIndexBytes);
            out += kQuadVertexBytes + kQuadIndexBytes;
            benchmark::DoNotOptimize(out);
        }
        benchmark::ClobberMemory();
    };
    // The device buffers are made in the first frame and reused after it;
    // the steady frames are what is measured.
    runEngine();
    const bench::BesideSeconds seconds = bench::TimeBeside(state, runEngine, runPeer);
    bench::ReportRatio(state, seconds, "memcpy", 20.0);
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuadChunksPerFrame);
    if (device.CountCalls("DrawBuffers") != int(state.iterations() + 1) * int(kQuadChunksPerFrame))
        state.SkipWithError("a chunk was not drawn");
}
BENCHMARK(BM_DynamicGeometryQuadFrame)->Unit(benchmark::kMillisecond);
} // namespace
