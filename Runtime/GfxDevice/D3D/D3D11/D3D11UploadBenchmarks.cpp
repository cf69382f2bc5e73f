// 1,000 uploads of a 256 x 256 RGBA32 texture through the texture store on a
// device of the Direct3D 11 layer (staging texture mapped, rows blitted in,
// copied into the texture; the context flushed at the end) against memcpy of
// the same rows into a buffer. Aim: 1.5x. The ratio is the median of the
// rounds' ratios (each round both ways back to back, so both meet the same
// machine); engine_us and memcpy_us give each way's time a round, and
// total_ratio the ratio of the totals.
//
// Why it swings (1.0 to 3.0, up to 7 under heavy load): not the waits for the
// device. Counted per round, the caller's waits for a staging texture still
// being copied from took 0.2 to 11 ms of 27 to 65 ms, and the slowest rounds
// waited least. What moves is the speed of the copies themselves, both ways'
// on this virtual machine: the peer's 256 KB copy took 9 to 24 us, and the
// engine's round 21 to 65 ms at the same load, in two modes that last a
// repetition (ratio 1.05 to 1.45 in one, 2.7 to 3.0 in the other). The
// engine's copy writes lines the device's thread (lavapipe's, behind vkd3d's
// fence thread) has just read from the staging textures, and whether those
// come back cheaply most likely depends on where the host runs the two
// threads (unconfirmed: the machine shows no cache topology). Tried
// and left out, measured in turns with the three-texture ring: a ring of 8
// (25 to 46 ms a round against 26 to 63: no clear change) and streaming
// stores into the staging memory (31 to 84 ms against 21 to 78: no steadier,
// and 31 to 38 where the ring's fast mode took 21 to 30, the device's thread
// then reading from memory).
// Where the caller's time goes on the engine side (perf, load about 20):
// 42% the rows' copy into the staging memory, as long as the peer's whole
// copy; 35% the kernel's part of the submissions (futex wakes of lavapipe's
// queue thread and vkd3d's fence thread, and the switches); the rest the
// store's and the layer's calls.
#include "Runtime/GfxDevice/D3D/D3D11/D3D11TextureStoreDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int kUploads = 1000;
constexpr int kEdge = 256;
constexpr size_t kRowBytes = size_t(kEdge) * 4;

void BM_D3D11TextureUpload(benchmark::State& state)
{
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
    if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION, &device,
                                 nullptr, &context)) ||
        !device)
    {
        state.SkipWithError("no Direct3D 11 device");
        return;
    }
    const bool madeMap = GetTextureIdMap() == nullptr;
    if (madeMap)
        CreateTextureIdMap();
    const int savedLevel = GetGraphicsCaps().d3d11FeatureLevel;
    GetGraphicsCaps().d3d11FeatureLevel = 5;
    {
        std::unique_ptr<D3D11ResourceApi> api = CreateD3D11ResourceApi(device, context);
        TextureStoreD3D11 store(*api, D3D11TextureLimits());
        std::vector<uint8_t> pixels(kRowBytes * kEdge);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 13);
        std::vector<uint8_t> destination(pixels.size());

        auto runEngine = [&]
        {
            for (int i = 0; i < kUploads; ++i)
                store.UploadTexture2D(1, kTexDim2D, pixels.data(), pixels.size(), kEdge, kEdge, kTexFormatRGBA32, 1, 0,
                                      0, 0);
            context->Flush();
        };
        auto runPeer = [&]
        {
            for (int i = 0; i < kUploads; ++i)
            {
                for (int y = 0; y < kEdge; ++y)
                    std::memcpy(destination.data() + size_t(y) * kRowBytes, pixels.data() + size_t(y) * kRowBytes,
                                kRowBytes);
                benchmark::ClobberMemory();
            }
        };
        // The texture and its staging texture are made in the first round.
        runEngine();
        bench::BesideSeconds seconds;
        std::vector<double> ratios;
        for (auto _ : state)
        {
            bench::BesideSeconds round;
            bench::TimeBesideOnce(round, runEngine, runPeer);
            seconds.engine += round.engine;
            seconds.peer += round.peer;
            ratios.push_back(round.engine / round.peer);
        }
        state.counters["engine_us"] = seconds.engine * 1e6 / double(state.iterations());
        state.counters["memcpy_us"] = seconds.peer * 1e6 / double(state.iterations());
        std::sort(ratios.begin(), ratios.end());
        state.counters["ratio"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
        state.counters["total_ratio"] = seconds.engine / seconds.peer;
        bench::ReportPeer(state, "memcpy of the rows", 1.5);
        state.SetItemsProcessed(int64_t(state.iterations()) * kUploads);
        store.DeleteTexture(1);
        store.ReleaseAll();
    }
    GetGraphicsCaps().d3d11FeatureLevel = savedLevel;
    if (madeMap)
        DestroyTextureIdMap();
    context->Release();
    device->Release();
}
BENCHMARK(BM_D3D11TextureUpload)->Unit(benchmark::kMillisecond);
} // namespace
