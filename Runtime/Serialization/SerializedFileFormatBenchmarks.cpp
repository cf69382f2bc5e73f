// Parsing a version 15 metadata block (20 blob type trees, 20,000 objects,
// 10 externals) beside memcpy of the same bytes, in the same iteration.
// "ratio" is parse time / memcpy time.
#include "Runtime/Serialization/SerializedFileBytesForTests.h"
#include "Runtime/Serialization/SerializedFileFormat.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace
{
// Spells the fields in the order a version 15 block stores them. The chain has to stay in step
// with the parser, since one field too many or too few shifts everything after it and the parse
// fails.
SerializedFileBytes SpellBlock(bool bigEndian)
{
    SerializedFileBytes block(bigEndian);
    block.String("5.3.1p2").U32(19).U8(1).I32(20);
    for (int type = 0; type < 20; ++type)
    {
        block.I32(type + 1).Words(1, 2, 3, uint32_t(type));
        // Node 0 is the single root and the other 39 are its direct children. The 8 string bytes
        // hold m_A at offset 0 and m_B at offset 4, so even nodes are named m_B and odd ones m_A.
        const uint32_t nodes = 40;
        block.U32(nodes).U32(8);
        for (uint32_t n = 0; n < nodes; ++n)
            block.I16(1)
                .U8(n == 0 ? 0 : 1)
                .U8(0)
                .U32(0x80000000u | 222)
                .U32(n % 2 ? 0 : 4)
                .I32(4)
                .I32(int32_t(n))
                .U32(0);
        block.String("m_A").String("m_B");
    }
    const int objects = 20000;
    block.I32(objects);
    // A row is 25 bytes, so aligning adds 3 bytes between rows. The last object ends at 19999 * 16
    // + 16 = 320000, exactly the dataEnd set in RunBesideMemcpy.
    for (int i = 0; i < objects; ++i)
        block.AlignTo(4)
            .I64(i + 1)
            .U32(uint32_t(i) * 16)
            .U32(16)
            .I32(i % 20 + 1)
            .I16(int16_t(i % 20 + 1))
            .I16(-1)
            .U8(0);
    block.I32(0).I32(10);
    for (int i = 0; i < 10; ++i)
        block.String("").Words(uint32_t(i), 1, 2, 3).I32(0).String("library/shared.assets");
    block.String("");
    return block;
}

void RunBesideMemcpy(benchmark::State& state, bool bigEndian)
{
    const SerializedFileBytes block = SpellBlock(bigEndian);
    SerializedFileHeader header;
    // The block comes without its 20 header bytes, so the fields the parse needs are set by hand;
    // dataOffset stays 0.
    header.version = 15;
    header.endianness = bigEndian ? 1 : 0;
    header.dataEnd = 20000u * 16u;
    std::vector<uint8_t> peer(block.size(), 1);

    double engineSeconds = 0, peerSeconds = 0;
    for (auto _ : state)
    {
        auto t0 = std::chrono::steady_clock::now();
        // Construction counts as parse time. Destruction, which deletes the trees, falls after t2
        // and so enters neither sum behind the ratio.
        SerializedFileMetadata out;
        bool swap;
        const bool ok = ParseSerializedFileMetadata(block.data(), block.size(), header, {}, swap, out);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out.objects.data());
        auto t1 = std::chrono::steady_clock::now();
        std::memcpy(peer.data(), block.data(), block.size());
        benchmark::DoNotOptimize(peer.data());
        benchmark::ClobberMemory();
        auto t2 = std::chrono::steady_clock::now();
        engineSeconds += std::chrono::duration<double>(t1 - t0).count();
        peerSeconds += std::chrono::duration<double>(t2 - t1).count();
        if (!ok)
            state.SkipWithError("the block did not parse");
    }
    state.counters["ratio"] = peerSeconds > 0 ? engineSeconds / peerSeconds : 0;
    // Counts the block once per iteration although the iteration both parses and copies it, so the
    // reported byte rate covers the two together.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
}

void BM_ParseMetadataLittleEndian(benchmark::State& state)
{
    RunBesideMemcpy(state, false);
    bench::ReportPeer(state, "memcpy", bench::kNoAim);
}
void BM_ParseMetadataBigEndian(benchmark::State& state)
{
    RunBesideMemcpy(state, true);
    bench::ReportPeer(state, "memcpy", bench::kNoAim);
}
BENCHMARK(BM_ParseMetadataLittleEndian);
BENCHMARK(BM_ParseMetadataBigEndian);
} // namespace
