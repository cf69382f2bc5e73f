// Loading one 512 x 512 RGBA32 output (its full mip chain) from its cache
// file, against LZ4_decompress_safe of the same block into a buffer: the
// file's checks, its read and the allocation are the difference. The chain
// is a generated one, which packs as generated textures do.
#include "Runtime/ProceduralMaterials/ProceduralCacheFile.h"

#include "Compat/Substance/SubstanceKit.h"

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
        // What the kit generates: its gradient output at every level of the
        // chain, as the cache holds it.
        std::vector<uint8_t> pixels;
        for (int side = 512; side >= 1; side /= 2)
        {
            SubstanceKit::PackageOutput gradient;
            gradient.width = gradient.height = uint16_t(side);
            gradient.formula = SubstanceKit::kFormulaGradient;
            gradient.parameter[0] = 1.0f;
            const std::vector<uint8_t> level = SubstanceKit::ComputeOutput(gradient, {}, {}, nullptr);
            pixels.insert(pixels.end(), level.begin(), level.end());
        }
        if (pixels.size() != unpacked)
            std::abort();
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
