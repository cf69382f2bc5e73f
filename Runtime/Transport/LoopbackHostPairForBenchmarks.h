// Two transport hosts on loopback in one library with one connection from
// the second to the first, made and serviced by the calling thread: what the
// transport's throughput benchmarks send their messages through.
#pragma once

#include "Runtime/Transport/TransportLibrary.h"
#include "Runtime/Transport/UdpSocket.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

struct LoopbackHostPair
{
    // The library is made with `global` and both hosts with `topology`; the
    // pair waits up to 10 s for both ends' connect events.
    LoopbackHostPair(GlobalConfig global, const HostTopology& topology)
    {
        library.reset(new TransportLibrary(&global));
        server = library->AddHost(topology, "127.0.0.1", 0, 0, 0);
        client = library->AddHost(topology, "127.0.0.1", 0, 0, 0);
        uint8_t error = kTransportOk;
        connection =
            library->Connect(client, "127.0.0.1", LocalPort(library->HostAt(server)->core.SocketHandle()), 0, error);
        int connects = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (connects < 2 && std::chrono::steady_clock::now() < end)
            connects += Take() == kEventConnect ? 1 : 0;
    }
    // The next event of either host; yields when there is none.
    TransportEventType Take()
    {
        int host = -1, size = 0;
        uint16_t from = 0;
        uint8_t channel = 0, error = kTransportOk;
        const TransportEventType type = library->Receive(host, from, channel, buffer, int(sizeof(buffer)), size, error);
        if (type == kEventNone)
            std::this_thread::yield();
        return type;
    }
    std::unique_ptr<TransportLibrary> library;
    int server = -1;
    int client = -1;
    uint16_t connection = 0;
    uint8_t buffer[2048];
};
