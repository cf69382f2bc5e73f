// A frame of 10,000 borrow-and-return pairs over 8 descriptions through the
// temporary render texture pool, against a std::unordered_multimap keyed by
// description over objects made in advance.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tests/Benchmark/BenchmarkPeer.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

namespace
{
// Each of the 8 descriptions is borrowed 10000 / 8 = 1250 times a frame.
constexpr int kTempBuffersPerFrame = 10000;
constexpr int kDescriptionCount = 8;

struct TempDescription
{
    int width, height, depthFormat, colorFormat, antiAliasing;
    bool operator==(const TempDescription& o) const
    {
        return width == o.width && height == o.height && depthFormat == o.depthFormat && colorFormat == o.colorFormat &&
               antiAliasing == o.antiAliasing;
    }
};

struct TempDescriptionHash
{
    size_t operator()(const TempDescription& d) const
    {
        // Different factors for width and height keep 128x64 and 64x128 apart. A collision costs
        // only time, since operator== decides the match.
        size_t h = size_t(d.width) * 73856093u ^ size_t(d.height) * 19349663u;
        return h ^ size_t(d.depthFormat * 31 + d.colorFormat * 7 + d.antiAliasing);
    }
};

// The entries must differ from one another: set-up releases each texture before asking for the
// next, so a duplicate would be reused and the creation count would end below 8.
const TempDescription kDescriptions[kDescriptionCount] = {
    {256, 256, 2, 0, 1}, {128, 128, 2, 0, 1}, {64, 64, 0, 0, 1}, {256, 128, 1, 2, 1},
    {32, 32, 2, 0, 2},   {128, 64, 0, 2, 1},  {16, 16, 2, 0, 4}, {64, 32, 1, 0, 1},
};

void BM_RenderBufferPoolFrame(benchmark::State& state)
{
    EnsureObjectModelForTests();
    RecordingGfxDevice device(kGfxRendererNull,
                              [](GraphicsCaps& caps)
                              {
                                  caps.hasRenderToTexture = true;
                                  caps.maxRenderTextureSize = 4096;
                                  for (bool& f : caps.supportsRenderTextureFormat)
                                      f = true;
                                  caps.hasMultiSample = true;
                              });
    // Keeps the recording of device calls out of the measured time.
    device.SetRecordCalls(false);
    // Remembered so that the end of the benchmark can put it back; null when no device was
    // installed.
    GfxDevice* previous = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
    SetGfxDevice(&device);
    RenderBufferManager pool;
    RenderTexture::CreateSurfaceMap();

    // The peer keeps the same objects free, keyed by their description.
    std::unordered_multimap<TempDescription, RenderTexture*, TempDescriptionHash> peerFree;
    std::vector<RenderTexture*> peerObjects;
    for (const TempDescription& d : kDescriptions)
    {
        RenderTexture* texture =
            pool.GetTempBuffer(d.width, d.height, d.depthFormat, d.colorFormat, 0, kRTReadWriteLinear, d.antiAliasing);
        peerObjects.push_back(texture);
        peerFree.emplace(d, texture);
        // Released at once, so the pool starts with all eight free, in table order. The peer holds
        // pointers to the same textures, but the pool still owns them.
        pool.ReleaseTempBuffer(texture);
    }
    // Makes the buckets in advance, so that no rehash falls into the timed part.
    peerFree.reserve(64);

    auto runEngine = [&]
    {
        for (int i = 0; i < kTempBuffersPerFrame; ++i)
        {
            // Textures are requested in the order they were released, so the match is at the front
            // of the free list each time. As 10000 is a multiple of 8, the next frame starts in
            // step again; another count or order would also measure the scan.
            const TempDescription& d = kDescriptions[i % kDescriptionCount];
            RenderTexture* texture = pool.GetTempBuffer(d.width, d.height, d.depthFormat, d.colorFormat, 0,
                                                        kRTReadWriteLinear, d.antiAliasing);
            benchmark::DoNotOptimize(texture);
            pool.ReleaseTempBuffer(texture);
        }
        // Every entry was released during this frame and has age 1 here, so the collection walks
        // the list but destroys nothing.
        pool.GarbageCollect(15);
        benchmark::ClobberMemory();
    };
    auto runPeer = [&]
    {
        for (int i = 0; i < kTempBuffersPerFrame; ++i)
        {
            const TempDescription& d = kDescriptions[i % kDescriptionCount];
            auto it = peerFree.find(d);
            // No check against end() is needed: each pass puts back the entry it took.
            RenderTexture* texture = it->second;
            peerFree.erase(it);
            benchmark::DoNotOptimize(texture);
            peerFree.emplace(d, texture);
        }
        benchmark::ClobberMemory();
    };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, runEngine, runPeer);
    bench::ReportRatio(state, seconds, "unordered_multimap", 2.0);
    state.SetItemsProcessed(int64_t(state.iterations()) * kTempBuffersPerFrame);
    // Set-up accounts for all eight creations; a higher count means a timed request missed the
    // free list, and the timing would include making textures.
    if (pool.GetCreationCount() != uint32_t(kDescriptionCount))
        state.SkipWithError("the pool made a texture it should have reused");
    // The pool is emptied while the surface map and the benchmark's device are still in place, as
    // its textures were made with them.
    pool.Cleanup();
    RenderTexture::DestroySurfaceMap();
    SetGfxDevice(previous);
}
BENCHMARK(BM_RenderBufferPoolFrame)->Unit(benchmark::kMillisecond);
} // namespace
