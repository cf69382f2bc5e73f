// Encoding and decoding a million user packet headers (regular acks, 12
// bytes) beside memcpy of the same bytes both ways; "ratio" is engine time /
// peer time.
#include "Runtime/Transport/PacketFormat.h"
#include "Runtime/Transport/TransportConfig.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
constexpr size_t kHeaders = 1000000;
// Also the stride between headers in the wire buffer. Below the regular ack header's size, each
// encode would return 0 and write nothing.
constexpr size_t kHeaderBytes = 12;

void BM_PacketHeadersVersusMemcpy(benchmark::State& state)
{
    std::vector<UserPacketHeader> headers(kHeaders);
    for (size_t i = 0; i < kHeaders; ++i)
    {
        UserPacketHeader& h = headers[i];
        // Ids cycle through 1 to 1000, since the encoder refuses 0.
        h.connectionId = uint16_t(1 + i % 1000);
        h.packetId = uint16_t(i);
        h.sessionId[0] = uint8_t(i >> 3);
        h.sessionId[1] = 0x35;
        h.ackKind = kAckRegular;
        h.ackId = uint16_t(i * 7);
        // The cast keeps the mask within the 32 bits that a 12-byte header carries.
        h.ackMask = uint32_t(i * 2654435761u);
    }
    std::vector<uint8_t> wire(kHeaders * kHeaderBytes);
    std::vector<UserPacketHeader> back(kHeaders);
    auto engine = [&]
    {
        // All headers are encoded before the first is decoded, and the peer follows the same two
        // passes over the same buffers.
        for (size_t i = 0; i < kHeaders; ++i)
            EncodeUserPacketHeader(headers[i], &wire[i * kHeaderBytes], kHeaderBytes);
        for (size_t i = 0; i < kHeaders; ++i)
            DecodeUserPacketHeader(&wire[i * kHeaderBytes], kHeaderBytes, kAckRegular, back[i]);
        // Keeps the compiler from dropping stores whose results are never read.
        benchmark::DoNotOptimize(back.data());
        benchmark::ClobberMemory();
    };
    auto peer = [&]
    {
        // Copies the first 12 bytes of each struct as they lie in memory, not a valid packet
        // header.
        for (size_t i = 0; i < kHeaders; ++i)
            std::memcpy(&wire[i * kHeaderBytes], &headers[i], kHeaderBytes);
        for (size_t i = 0; i < kHeaders; ++i)
            std::memcpy(&back[i], &wire[i * kHeaderBytes], kHeaderBytes);
        benchmark::DoNotOptimize(back.data());
        benchmark::ClobberMemory();
    };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, engine, peer);
    bench::ReportRatio(state, seconds, "memcpy", 2.0);
    // A header counts as one item though it is both encoded and decoded.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kHeaders));
}
BENCHMARK(BM_PacketHeadersVersusMemcpy)->Unit(benchmark::kMillisecond);
} // namespace
