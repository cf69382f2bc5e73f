// 100,000 reliable 64-byte messages from one loopback host to another,
// received in full, beside plain sendto/recvfrom of as many 64-byte
// datagrams between two loopback sockets; "ratio" is engine time / peer time.
// The transport's configuration is the one a bulk sender on loopback would
// pick: 1 ms send interval and ack delay, long acks, 32000-byte packets.
#include "Runtime/Transport/LoopbackHostPairForBenchmarks.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr uint32_t kMessages = 100000;
constexpr int kMessageBytes = 64;

// The configuration a bulk sender on loopback would pick.
LoopbackHostPair MakePair()
{
    GlobalConfig global;
    global.m_ThreadAwakeTimeout = 1;
    // Loopback carries large datagrams whole: a connection sends one
    // packet per send interval, so the packet size sets the rate.
    global.m_MaxPacketSize = 33000;
    ConnectionConfig config;
    config.AddChannel(kQosReliable);
    // Acks as soon as they are due, the widest window and full packets.
    config.m_MinUpdateTimeout = 1;
    config.m_AckDelay = 1;
    config.SetIsAcksLong(true);
    config.SetPacketSize(32000);
    config.m_MaxCombinedReliableMessageCount = 480;
    config.m_MaxSentMessageQueueSize = 4096;
    HostTopology topology(config, 2);
    topology.m_ReceivedPoolSize = 4096;
    topology.m_SentMessagePoolSize = 4096;
    return LoopbackHostPair(global, topology);
}

void BM_ReliableMessagesVersusSendto(benchmark::State& state)
{
    LoopbackHostPair pair = MakePair();
    uint8_t message[kMessageBytes];
    std::memset(message, 0x5A, sizeof(message));
    auto engine = [&]
    {
        uint32_t sent = 0, received = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (received < kMessages && std::chrono::steady_clock::now() < end)
        {
            uint8_t error = kTransportOk;
            while (sent < kMessages &&
                   pair.library->Send(pair.client, pair.connection, 0, message, kMessageBytes, error))
                ++sent;
            if (pair.Take() == kEventData)
                ++received;
        }
        benchmark::DoNotOptimize(received);
    };
    const int a = socket(AF_INET, SOCK_DGRAM, 0);
    const int b = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(b, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(b, reinterpret_cast<sockaddr*>(&address), &length);
    auto peer = [&]
    {
        uint8_t in[kMessageBytes];
        // Batches small enough for the socket's receive buffer.
        for (uint32_t done = 0; done < kMessages; done += 100)
        {
            for (int i = 0; i < 100; ++i)
                sendto(a, message, kMessageBytes, 0, reinterpret_cast<sockaddr*>(&address), sizeof(address));
            for (int i = 0; i < 100; ++i)
            {
                sockaddr_in from{};
                socklen_t fromLength = sizeof(from);
                recvfrom(b, in, sizeof(in), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            }
        }
        benchmark::DoNotOptimize(in);
    };
    const bench::BesideSeconds seconds = bench::TimeBeside(state, engine, peer);
    bench::ReportRatio(state, seconds, "sendto/recvfrom", 3.0);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kMessages));
    close(a);
    close(b);
}
BENCHMARK(BM_ReliableMessagesVersusSendto)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
