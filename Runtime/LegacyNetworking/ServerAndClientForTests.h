#pragma once
// Tests' server and client managers over one test service of ours (a
// facilitator, a relay proxy): every message each hands its scripts kept,
// and all three pumped together until a condition holds. Main thread.

#include "Runtime/LegacyNetworking/NetworkManagerForTests.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

template <class Service> class ServerAndClientTest : public ::testing::Test
{
protected:
    using Messages = std::vector<std::pair<NetworkMessage, int>>;

    ServerAndClientTest()
    {
        for (NetworkManager* m : {m_Server.get(), m_Client.get()})
        {
            m->SetMessageSink(
                [this, m](NetworkMessage message, int argument) {
                    (m == m_Server.get() ? m_ServerGot : m_ClientGot).push_back({message, argument});
                });
        }
    }
    bool Until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline)
        {
            m_Service.Update();
            m_Server->NetworkUpdate();
            m_Client->NetworkUpdate();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    static bool Has(const Messages& got, NetworkMessage m, int a)
    {
        for (const auto& g : got)
            if (g.first == m && g.second == a)
                return true;
        return false;
    }

    // Made first and gone last: the managers' teardown still reaches it.
    Service m_Service;
    ScopedNetworkManager m_Server;
    ScopedNetworkManager m_Client;
    Messages m_ServerGot, m_ClientGot;
};
