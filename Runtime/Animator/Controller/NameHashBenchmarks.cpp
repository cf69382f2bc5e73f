// 1000 parameter and state names of 8 to 40 ASCII characters hashed from
// their UTF-16 units in place (the scripts' StringToHash road), beside
// zlib's crc32 over the same names already narrowed to bytes, in the same
// iteration. "ratio" is engine time / zlib time; the aim is within 2 (the
// engine narrows each run of units before its CRC and never allocates).
#include "Runtime/Animator/Controller/NameHash.h"

#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace
{
void BM_NameHash_1000Utf16Names(benchmark::State& state)
{
    std::vector<std::u16string> wide;
    std::vector<std::string> narrow;
    for (int i = 0; i < 1000; ++i)
    {
        std::string name = "Base Layer.State" + std::to_string(i);
        name.append(size_t(i % 24), char('a' + i % 26));
        narrow.push_back(name);
        wide.push_back(std::u16string(name.begin(), name.end()));
    }
    for (size_t i = 0; i < wide.size(); ++i)
        if (NameHashOfUTF16(wide[i].data(), wide[i].size()) !=
            uint32_t(crc32(0, reinterpret_cast<const Bytef*>(narrow[i].data()), uInt(narrow[i].size()))))
        {
            state.SkipWithError("the hashes differ from zlib's");
            return;
        }
    uint32_t engine = 0, peer = 0;
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state,
        [&]
        {
            for (const std::u16string& name : wide)
                engine ^= NameHashOfUTF16(name.data(), name.size());
            benchmark::DoNotOptimize(engine);
        },
        [&]
        {
            for (const std::string& name : narrow)
                peer ^= uint32_t(crc32(0, reinterpret_cast<const Bytef*>(name.data()), uInt(name.size())));
            benchmark::DoNotOptimize(peer);
        });
    bench::ReportRatio(state, seconds, "zlib", 2.0);
    state.counters["names"] = 1000;
}
BENCHMARK(BM_NameHash_1000Utf16Names)->Unit(benchmark::kMicrosecond);
} // namespace
