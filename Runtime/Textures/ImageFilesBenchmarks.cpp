// Decoding a 1024 x 1024 RGBA PNG from memory: the engine's PNG loader into
// a texture against stb_image decoding the same bytes. The file is plain
// (8-bit RGBA, no transparency chunk or gamma), so the loader inflates it
// through zlib a row at a time and unfilters, checksums and turns each row
// to ARGB itself. Aim 1.2; measured about 1.0 to 1.1. A profile (perf,
// --benchmark_min_time=3): zlib's inflate 39% of all samples (nearly all
// of it its byte-at-a-time copy of matches: the picture's rows repeat),
// the engine's rows 9%; stb_image's own decoding 18%, and the kernel's
// page faults for the fresh memory it allocates each time 28%.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Textures/ImageFiles.h"
#include "Runtime/Textures/ImageFilesForTests.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tests/Benchmark/BenchmarkPeer.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace
{
constexpr int kSide = 1024;

void BM_LoadPNGIntoTextureRGBA1024(benchmark::State& state)
{
    EnsureObjectModelForTests();
    RecordingGfxDevice device(kGfxRendererNull, [](GraphicsCaps& caps) { caps.npotTextures = 2; });
    device.SetRecordCalls(false);
    GfxDevice* previous = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
    SetGfxDevice(&device);
    ImageFilesForTests::PNGLayout layout;
    layout.width = layout.height = kSide;
    layout.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    const ImageFilesForTests::Bytes file = ImageFilesForTests::MakePNG(layout);
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
    texture->InitTexture(kSide, kSide, kTexFormatARGB32, 0, 1);
    dynamic_array<uint8_t> scratch(kMemTempAlloc);
    bool decoded = true;
    auto runEngine = [&]
    {
        decoded = LoadPNGIntoTexture(*texture, file.data(), file.size(), false, kTexFormatARGB32, scratch) && decoded;
        benchmark::DoNotOptimize(texture->GetImageData(0));
        benchmark::ClobberMemory();
    };
    auto runPeer = [&]
    {
        int w = 0, h = 0, channels = 0;
        stbi_uc* pixels = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &channels, 4);
        decoded = pixels != nullptr && decoded;
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
        benchmark::ClobberMemory();
    };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, runEngine, runPeer);
    if (!decoded)
        state.SkipWithError("a decoder failed");
    bench::ReportRatio(state, seconds, "stb_image", 1.2);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
    DestroySingleObject(texture);
    SetGfxDevice(previous);
}
BENCHMARK(BM_LoadPNGIntoTextureRGBA1024)->Unit(benchmark::kMillisecond);
} // namespace
