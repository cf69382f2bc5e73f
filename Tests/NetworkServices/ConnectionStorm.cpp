#include "Tests/NetworkServices/ConnectionStorm.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <enet/enet.h>
#include <unistd.h>

namespace
{
double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The strangers' source ports lie below the kernel's ephemeral range: a
// test running beside the storm picks its server's port by binding port 0
// and binds it again later, and a stranger holding it then would make that
// server fail to start.
struct SourcePorts
{
    unsigned first = 20000, count = 12000, next = 0;
    SourcePorts()
    {
        unsigned low = 32768, high = 60999;
        if (FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r"))
        {
            if (std::fscanf(f, "%u %u", &low, &high) != 2)
                low = 32768;
            std::fclose(f);
        }
        if (low > 1024 + 1000)
        {
            count = std::min(low - 1024, 12000u);
            first = low - count;
        }
        next = unsigned(getpid()) * 7919u % count;
    }
    unsigned short Take() { return static_cast<unsigned short>(first + next++ % count); }
};

// A host bound to a free source port of the range, or null.
ENetHost* CreateStrangerHost(const std::string& from)
{
    static SourcePorts ports;
    for (int attempt = 0; attempt < 256; ++attempt)
    {
        ENetAddress local = {};
        if (enet_address_set_host_ip(&local, from.c_str()) != 0)
            return nullptr;
        local.port = ports.Take();
        if (ENetHost* host = enet_host_create(&local, 1, 1, 0, 0))
            return host;
    }
    return nullptr;
}
} // namespace

ConnectionStorm::ConnectionStorm(const std::string& fromAddress, unsigned short serverPort, double lifetimeSeconds)
    : m_From(fromAddress), m_ServerPort(serverPort), m_Lifetime(lifetimeSeconds)
{
    enet_initialize();
}

ConnectionStorm::~ConnectionStorm()
{
    for (Stranger& s : m_Live)
        enet_host_destroy(s.host);
}

void ConnectionStorm::Step(unsigned newStrangers)
{
    const double now = Now();
    for (unsigned i = 0; i < newStrangers; ++i)
    {
        ENetHost* host = CreateStrangerHost(m_From);
        if (!host)
            break;
        ENetAddress server = {};
        enet_address_set_host_ip(&server, "127.0.0.1");
        server.port = m_ServerPort;
        if (!enet_host_connect(host, &server, 1, 0))
        {
            enet_host_destroy(host);
            break;
        }
        enet_host_flush(host);
        ENetAddress bound = {};
        if (enet_socket_get_address(host->socket, &bound) == 0)
            m_Ports.push_back(bound.port);
        m_Live.push_back({host, now, m_Opened % 2 == 1});
        ++m_Opened;
    }
    for (auto it = m_Live.begin(); it != m_Live.end();)
    {
        if (now - it->born > m_Lifetime)
        {
            enet_host_destroy(it->host);
            it = m_Live.erase(it);
            continue;
        }
        ENetEvent event;
        while (it->answersENet && enet_host_service(it->host, &event, 0) > 0)
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
        ++it;
    }
    std::sort(m_Ports.begin(), m_Ports.end());
    m_Ports.erase(std::unique(m_Ports.begin(), m_Ports.end()), m_Ports.end());
}
