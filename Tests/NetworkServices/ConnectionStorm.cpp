#include "Tests/NetworkServices/ConnectionStorm.h"

#include <algorithm>
#include <chrono>
#include <enet/enet.h>

namespace
{
double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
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
        ENetAddress local = {};
        if (enet_address_set_host_ip(&local, m_From.c_str()) != 0)
            return;
        ENetHost* host = enet_host_create(&local, 1, 1, 0, 0);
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
