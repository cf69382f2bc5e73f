// Choosing a program variant in the steady state: 1,000 requested keyword
// sets against a program of 64 variants, every choice already cached, beside
// the same lookups in a std::unordered_map keyed by the 128-bit set. Requests
// hold four of the first 64 keywords, where the built-in and most game
// keywords lie. Aim: at most 3.5 times the standard map. Last measured 1.49
// (1.44 to 1.52) pinned to two cores and 1.48 (1.41 to 1.51) unpinned, six
// runs each on a loaded 13-core machine, where the bucket-probing lookup
// read 2.71 (2.48 to 2.81) and 2.83 (2.67 to 3.08). The cache's bucket
// formula sees the first word alone and shifts down by 19, so at 2,048
// buckets sets that differ above keyword 29 share runs of buckets (11 probes
// a lookup on average, 123 at most); lookups now go through the cache's
// index hashed on both words, one or two probes, and the time splits
// between that probe with the bucket it names and the sub-program's keyword
// set copied out, where the map pays its hash's division and a node.
#include "Runtime/Shaders/GfxDeviceForShaderTests.h"
#include "Runtime/Shaders/ShaderLang/ShaderProgram.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <unordered_map>
#include <vector>

using namespace ShaderLang;

namespace
{
const int kVariantCount = 64;
const int kRequestCount = 1000;

struct KeywordSetHash
{
    size_t operator()(const ShaderKeywordSet& set) const
    {
        return std::hash<uint64_t>()(set.words[0] * 0x9E3779B97F4A7C15ull ^ set.words[1]);
    }
};

ShaderKeywordSet RandomSet(std::mt19937_64& random, int keywords)
{
    ShaderKeywordSet set;
    for (int i = 0; i < keywords; ++i)
        set.Enable(int(random() % 64));
    return set;
}

void BM_ChooseSubProgramCached(benchmark::State& state)
{
    ShaderTestGfxDevice device(kGfxRendererNull);
    ScopedMainGfxDevice main(device);
    Program* program = QUELT_NEW(Program, kMemShader)(kGfxStageVertex, kVariantCount);
    std::mt19937_64 random(36);
    for (int i = 0; i < kVariantCount; ++i)
        program->AddVariant(QUELT_NEW(SubProgram, kMemShader)(0, "ok", 2, RandomSet(random, 3), nullptr, "Bench"));
    std::vector<ShaderKeywordSet> requests;
    std::unordered_map<ShaderKeywordSet, SubProgram*, KeywordSetHash> peer;
    for (int i = 0; i < kRequestCount; ++i)
    {
        requests.push_back(RandomSet(random, 4));
        ShaderKeywordSet chosen;
        bool failed = false;
        peer[requests.back()] = program->ChooseSubProgram(requests.back(), chosen, failed);
    }

    bench::BesideSeconds seconds = bench::TimeBeside(
        state,
        [&]
        {
            ShaderKeywordSet chosen;
            bool failed = false;
            for (const ShaderKeywordSet& request : requests)
                benchmark::DoNotOptimize(program->ChooseSubProgram(request, chosen, failed));
        },
        [&]
        {
            for (const ShaderKeywordSet& request : requests)
                benchmark::DoNotOptimize(peer.find(request)->second);
        });
    bench::ReportRatio(state, seconds, "std::unordered_map by keyword set", 3.5);
    program->Release();
}
BENCHMARK(BM_ChooseSubProgramCached);
} // namespace
