// StreamedBinaryRead<0> from a memory stream beside memcpy of the same
// bytes into a destination of the same size, in the same iteration: an
// array of 1,000,000 small records (read field by field), the same count of
// plain records (stored as their memory, read as one block) and one 64 MiB
// byte blob (one block copy). "ratio" is engine time / memcpy time.
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace
{
// 16 stored bytes: an int, a float, two 16-bit values, a bool and padding.
struct SmallRecord
{
    int32_t id = 0;
    float weight = 0;
    int16_t x = 0;
    uint16_t y = 0;
    bool enabled = false;

    static const char* GetTypeString() { return "SmallRecord"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(id);
        TRANSFER(weight);
        TRANSFER(x);
        TRANSFER(y);
        TRANSFER(enabled);
        transfer.Align();
    }
};

// 16 stored bytes of fixed-size fields without gaps: its stored form is its
// memory, so that an array of it is one block.
struct PlainRecord
{
    int32_t id = 0;
    float weight = 0;
    int16_t x = 0;
    uint16_t y = 0;
    uint32_t mask = 0;

    static const char* GetTypeString() { return "PlainRecord"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(id);
        TRANSFER(weight);
        TRANSFER(x);
        TRANSFER(y);
        TRANSFER(mask);
    }
};
static_assert(sizeof(PlainRecord) == 16, "no gaps between the fields");

template <class T> void WriteStream(T& value, dynamic_array<uint8_t>& out)
{
    MemoryCacheWriter backEnd(out);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).StartWriting(backEnd);
    writer.Transfer(value, "value");
    writer.GetCachedWriter().FinishWriting();
}

template <class T> void ReadStream(dynamic_array<uint8_t>& stream, T& value)
{
    MemoryCacheReader backEnd(stream);
    StreamedBinaryRead<false> reader;
    CachedReader& cache = reader.Init(0);
    cache.StartReading(backEnd, 0, stream.size());
    reader.Transfer(value, "value");
    cache.FinishReading();
}

template <class T> void RunBesideMemcpy(benchmark::State& state, T& source, double aim = bench::kNoAim)
{
    dynamic_array<uint8_t> stream(kMemTempAlloc);
    WriteStream(source, stream);
    T destination;
    ReadStream(stream, destination); // sizes the destination once
    dynamic_array<uint8_t> peer(kMemTempAlloc);
    peer.resize_initialized(stream.size(), 1);

    const bench::BesideSeconds seconds = bench::TimeBeside(
        state,
        [&]
        {
            ReadStream(stream, destination);
            benchmark::DoNotOptimize(destination);
            benchmark::ClobberMemory();
        },
        [&]
        {
            std::memcpy(peer.data(), stream.data(), stream.size());
            benchmark::DoNotOptimize(peer.data());
            benchmark::ClobberMemory();
        });
    state.counters["bytes"] = double(stream.size());
    bench::ReportRatio(state, seconds, "memcpy", aim);
}

void BM_StreamedBinaryRead_SmallRecords(benchmark::State& state)
{
    dynamic_array<SmallRecord> records(kMemTempAlloc);
    records.resize(1000000);
    for (size_t i = 0; i < records.size(); ++i)
    {
        records[i].id = int32_t(i);
        records[i].weight = float(i) * 0.5f;
        records[i].x = int16_t(i);
        records[i].enabled = (i & 1) != 0;
    }
    RunBesideMemcpy(state, records);
}
BENCHMARK(BM_StreamedBinaryRead_SmallRecords)->Unit(benchmark::kMillisecond);

void BM_StreamedBinaryRead_PlainRecords(benchmark::State& state)
{
    dynamic_array<PlainRecord> records(kMemTempAlloc);
    records.resize(1000000);
    for (size_t i = 0; i < records.size(); ++i)
    {
        records[i].id = int32_t(i);
        records[i].weight = float(i) * 0.5f;
        records[i].x = int16_t(i);
        records[i].mask = uint32_t(i) * 3u;
    }
    RunBesideMemcpy(state, records, 1.5);
}
BENCHMARK(BM_StreamedBinaryRead_PlainRecords)->Unit(benchmark::kMillisecond);

void BM_StreamedBinaryRead_Blob64MiB(benchmark::State& state)
{
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    blob.resize_initialized(size_t(64) << 20, 0x5A);
    RunBesideMemcpy(state, blob);
}
BENCHMARK(BM_StreamedBinaryRead_Blob64MiB)->Unit(benchmark::kMillisecond);
} // namespace
