// Loading one 512 x 512 RGBA32 output (its full mip chain) from its cache
// file, against LZ4_decompress_safe of the same block into a buffer: the
// file's checks, its read and the allocation are the difference.
#include "Runtime/ProceduralMaterials/ProceduralCacheFile.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>
#include <lz4.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace
{
struct CacheFileFixture
{
    std::filesystem::path folder;
    std::string path;
    std::vector<uint8_t> block;
    std::vector<uint8_t> out;
    size_t unpacked = 0;

    CacheFileFixture()
    {
        char pattern[] = "/tmp/proceduralcachebench.XXXXXX";
        folder = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
        path = (folder / "1.cache").string();
        unpacked = size_t(ProceduralCacheChainSize(512, 512, 0, kTexFormatRGBA32));
        std::vector<uint8_t> pixels(unpacked);
        // A soft gradient with noise, as generated textures are.
        uint32_t seed = 12345;
        for (size_t i = 0; i < pixels.size(); ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            pixels[i] = uint8_t((i / 4) % 512 / 2 + (seed >> 29));
        }
        OutputTextureBuffer buffer;
        buffer.pixels = pixels.data();
        buffer.size = pixels.size();
        buffer.width = buffer.height = 512;
        buffer.mipCount = 0;
        WriteProceduralCacheFile(path.c_str(), buffer, kTexFormatRGBA32);
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
        block.assign(file.begin() + std::ptrdiff_t(kProceduralCacheHeaderSize), file.end());
        out.resize(unpacked);
    }
    ~CacheFileFixture()
    {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
};

void BM_LoadA512CacheFile(benchmark::State& state)
{
    static CacheFileFixture f;
    bool ok = true;
    auto runEngine = [&]
    {
        OutputTextureBuffer loaded;
        ok &= LoadProceduralCacheFile(f.path.c_str(), kTexFormatRGBA32, loaded);
        benchmark::DoNotOptimize(loaded.pixels);
        QUELT_FREE(kMemSubstance, loaded.pixels);
    };
    auto runPeer = [&]
    {
        const int produced =
            LZ4_decompress_safe(reinterpret_cast<const char*>(f.block.data()), reinterpret_cast<char*>(f.out.data()),
                                int(f.block.size()), int(f.out.size()));
        ok &= produced == int(f.unpacked);
        benchmark::ClobberMemory();
    };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, runEngine, runPeer);
    bench::ReportRatio(state, seconds, "LZ4_decompress_safe of the same block", 1.2);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.unpacked));
    if (!ok)
        state.SkipWithError("the cache file did not load");
}
BENCHMARK(BM_LoadA512CacheFile)->Unit(benchmark::kMicrosecond);
} // namespace
