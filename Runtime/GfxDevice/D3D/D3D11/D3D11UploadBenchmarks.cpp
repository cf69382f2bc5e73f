// 1,000 uploads of a 256 x 256 RGBA32 texture through the texture store on a
// device of the Direct3D 11 layer (staging texture mapped, rows blitted in,
// copied into the texture; the context flushed at the end) against memcpy of
// the same rows into a buffer. Aim: 1.5x; measured 1.5-2.9 on a loaded
// machine. Where the time goes: 97% of the engine side's samples are the
// rows' copy into the staging memory, itself 1.7 times the peer's copy of
// the same bytes: the peer writes one 256 KB buffer that stays in the cache,
// the store writes its three staging textures in turn (768 KB) while the
// device's thread copies out of them. Maps of a staging texture wait 5-6 us
// on average.
#include "Runtime/GfxDevice/D3D/D3D11/D3D11TextureStoreDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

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
        const bench::BesideSeconds seconds = bench::TimeBeside(state, runEngine, runPeer);
        bench::ReportRatio(state, seconds, "memcpy of the rows", 1.5);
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
