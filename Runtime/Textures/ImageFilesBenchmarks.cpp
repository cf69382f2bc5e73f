// Decoding a 1024 x 1024 RGBA PNG from memory: the engine's PNG loader into
// a texture against stb_image decoding the same bytes. The file is plain
// (8-bit RGBA, no transparency chunk or gamma), so the loader inflates its
// data at once and unfilters and turns each row to ARGB itself. Aim 1.2.
// The ratio read 0.9 to 1.1 alone and 2.9 in the whole table: not the
// engine's way, which starts no thread, but the peer's 4 MB picture, which
// glibc handed back to the system after each decode (28% of the samples
// page faults) until an earlier benchmark of the process freed a larger
// block and raised glibc's thresholds. The peer now keeps its memory between
// decodes, as the engine keeps the texture's: ratio 2.9 to 3.0 alone and
// after the other benchmarks, with zlib's inflate 58% of all samples (nearly
// all of it its byte-at-a-time copy of matches: the picture's rows repeat).
// The data now inflates through libdeflate, which copies matches a word at
// a time: ratio 0.61 to 0.78. Shares of all samples (perf,
// --benchmark_min_time=2): the engine's rows (unfiltering and ARGB) 30%,
// libdeflate about 4%; stb_image's unfiltering 41% and its inflate 6%.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Textures/ImageFiles.h"
#include "Runtime/Textures/ImageFilesForTests.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tests/Benchmark/BenchmarkPeer.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// stb_image's memory, kept from one decode to the next, as the texture's is
// for the engine: left to malloc, whether the 4 MB picture comes back
// without page faults depends on what the process freed before (glibc
// raises its mapping threshold after freeing a larger block), and the ratio
// moved between 0.9 and 2.9 with the benchmarks run earlier in the process.
struct PeerBlock
{
    void* memory;
    size_t capacity;
    bool used;
};
std::vector<PeerBlock> gPeerBlocks;

void* PeerMalloc(size_t size)
{
    for (PeerBlock& block : gPeerBlocks)
        if (!block.used && block.capacity >= size)
        {
            block.used = true;
            return block.memory;
        }
    void* memory = std::malloc(size);
    if (memory != nullptr)
        gPeerBlocks.push_back({memory, size, true});
    return memory;
}

void PeerFree(void* memory)
{
    for (PeerBlock& block : gPeerBlocks)
        if (block.memory == memory)
            block.used = false;
}

void* PeerRealloc(void* memory, size_t oldSize, size_t size)
{
    if (memory == nullptr)
        return PeerMalloc(size);
    for (PeerBlock& block : gPeerBlocks)
        if (block.memory == memory && block.capacity >= size)
            return memory;
    void* grown = PeerMalloc(size);
    if (grown != nullptr)
    {
        std::memcpy(grown, memory, oldSize < size ? oldSize : size);
        PeerFree(memory);
    }
    return grown;
}

void ReleasePeerBlocks()
{
    for (PeerBlock& block : gPeerBlocks)
        std::free(block.memory);
    gPeerBlocks.clear();
}
} // namespace

#define STBI_MALLOC(size) PeerMalloc(size)
#define STBI_FREE(memory) PeerFree(memory)
#define STBI_REALLOC_SIZED(memory, oldSize, size) PeerRealloc(memory, oldSize, size)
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
    ReleasePeerBlocks();
    DestroySingleObject(texture);
    SetGfxDevice(previous);
}
BENCHMARK(BM_LoadPNGIntoTextureRGBA1024)->Unit(benchmark::kMillisecond);
} // namespace
