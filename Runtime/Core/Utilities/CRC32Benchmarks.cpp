// The engine's CRC-32 and MD5 beside zlib's crc32 and OpenSSL's MD5 on the
// same 64 MiB; "ratio" is engine time / peer time.
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Core/Utilities/MD5.h"
#include "Runtime/Core/Utilities/SpookyHash.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <chrono>
#include <vector>

namespace
{
const std::vector<uint8_t>& Data()
{
    static const std::vector<uint8_t> data = []
    {
        std::vector<uint8_t> bytes(64u << 20);
        uint32_t x = 2463534242u;
        for (auto& b : bytes)
        {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = uint8_t(x);
        }
        return bytes;
    }();
    return data;
}

template <typename Engine, typename Peer> void RunBeside(benchmark::State& state, Engine engine, Peer peer)
{
    const std::vector<uint8_t>& data = Data();
    auto engineHash = [&] { benchmark::DoNotOptimize(engine(data.data(), data.size())); };
    auto peerHash = [&] { benchmark::DoNotOptimize(peer(data.data(), data.size())); };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, engineHash, peerHash);
    state.counters["ratio"] = seconds.peer > 0 ? seconds.engine / seconds.peer : 0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void BM_CRC32VersusZlib(benchmark::State& state)
{
    RunBeside(
        state, [](const uint8_t* p, size_t n) { return ComputeCRC32(p, n); },
        [](const uint8_t* p, size_t n) { return uint32_t(crc32(0, p, uInt(n))); });
    bench::ReportPeer(state, "zlib crc32", bench::kNoAim);
}

void BM_MD5VersusOpenSSL(benchmark::State& state)
{
    RunBeside(
        state,
        [](const uint8_t* p, size_t n)
        {
            MD5Context context;
            MD5Init(&context);
            MD5Update(&context, p, n);
            uint8_t digest[16];
            MD5Final(digest, &context);
            return digest[0];
        },
        [](const uint8_t* p, size_t n)
        {
            uint8_t digest[16];
            unsigned int length = 0;
            EVP_Digest(p, n, digest, &length, EVP_md5(), nullptr);
            return digest[0];
        });
    bench::ReportPeer(state, "OpenSSL MD5", bench::kNoAim);
}

// The content-key hash beside zlib's crc32, the usual cheap checksum.
void BM_SpookyHashVersusZlibCRC32(benchmark::State& state)
{
    RunBeside(
        state,
        [](const uint8_t* p, size_t n)
        {
            uint64_t a = 0, b = 0;
            SpookyHash::Hash128(p, n, &a, &b);
            return a ^ b;
        },
        [](const uint8_t* p, size_t n) { return uint64_t(crc32(0, p, uInt(n))); });
    bench::ReportPeer(state, "zlib crc32", bench::kNoAim);
}
} // namespace

BENCHMARK(BM_CRC32VersusZlib)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MD5VersusOpenSSL)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SpookyHashVersusZlibCRC32)->Unit(benchmark::kMillisecond)->Iterations(1);
