#pragma once
// Strangers who open connections to a server from many source ports of one
// address and never answer its handshake: every other one stops inside
// ENet's own handshake (it never acknowledges), the rest finish that and
// then say nothing. Each is forgotten after its lifetime: its socket is
// closed without a word. One thread.

#include <cstddef>
#include <string>
#include <vector>

typedef struct _ENetHost ENetHost;

class ConnectionStorm
{
public:
    ConnectionStorm(const std::string& fromAddress, unsigned short serverPort, double lifetimeSeconds = 1.5);
    ~ConnectionStorm();
    ConnectionStorm(const ConnectionStorm&) = delete;
    ConnectionStorm& operator=(const ConnectionStorm&) = delete;

    // Opens newStrangers more, forgets those past their lifetime and lets
    // the others that answer ENet do so.
    void Step(unsigned newStrangers);
    // Strangers opened so far, and the source ports they used.
    size_t Opened() const { return m_Opened; }
    size_t Ports() const { return m_Ports.size(); }

private:
    struct Stranger
    {
        ENetHost* host;
        double born;
        bool answersENet;
    };
    std::string m_From;
    unsigned short m_ServerPort;
    double m_Lifetime;
    std::vector<Stranger> m_Live;
    std::vector<unsigned short> m_Ports;
    size_t m_Opened = 0;
};
