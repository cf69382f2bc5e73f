#include "Runtime/LegacyNetworking/NetworkSessionForTests.h"
#include "Tests/NetworkServices/TestRelayProxy.h"

namespace RelayProxySessionTesting
{
using RelayProxySessionTest = NetworkSessionTesting::NetworkSessionTest;

// RPCs by mode, the buffer for a late joiner and a call from one client to
// another, all through the proxy: a server with a relay port and two
// clients that reach it only there.
TEST_F(RelayProxySessionTest, RPCsTravelThroughTheProxyBothWays)
{
    TestRelayProxy proxy;
    ASSERT_TRUE(proxy.Start());
    m_EachUpdate = [&] { proxy.Update(); };
    for (int i = 0; i < 3; ++i)
    {
        Peer(i).SetUseProxy(true);
        Peer(i).SetProxyIP("127.0.0.1");
        Peer(i).SetProxyPort(proxy.GetPort());
    }
    Use(0);
    ASSERT_EQ(Peer(0).InitializeServer(4, 0, false), 0);
    ASSERT_TRUE(Until([&] { return Peer(0).GetRelayPort() != 0; }));
    const int port = Peer(0).GetRelayPort();

    const char* sides[] = {"S:", "A:", "B:"};
    NetworkView* views[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        Use(i);
        views[i] = &MakeView(i == 0 ? "Target0" : i == 1 ? "Target1" : "Target2", {"RPCReceiver"}, sides[i]);
        views[i]->SetViewID(NetworkViewID::MakeSceneID(1));
    }
    Connect(1, port);
    std::string got;
    auto gather = [&](size_t lines)
    {
        return Until(
            [&]
            {
                got += TakeLog();
                return size_t(std::count(got.begin(), got.end(), '\n')) >= lines;
            });
    };

    Use(1);
    views[1]->RPC("TakeInt", 6, Args("int"));
    ASSERT_TRUE(gather(2));
    EXPECT_EQ(got, "A:TakeInt 7 from -1\nS:TakeInt 7 from 1\n");

    got.clear();
    Connect(2, port);
    ASSERT_TRUE(gather(1));
    EXPECT_EQ(got, "B:TakeInt 7 from 0\n");
    ASSERT_EQ(Peer(0).GetPlayers().size(), 2u);
    for (const NetworkPlayerEntry& entry : Peer(0).GetPlayers())
        EXPECT_TRUE(entry.relayed);

    got.clear();
    Use(0);
    views[0]->RPC("Hello", 0, Args("none"));
    ASSERT_TRUE(gather(2));
    EXPECT_NE(got.find("A:Hello from 0\n"), std::string::npos);
    EXPECT_NE(got.find("B:Hello from 0\n"), std::string::npos);

    got.clear();
    Use(1);
    views[1]->RPCToPlayer("Hello", Peer(2).GetPlayerIndex(), Args("none"));
    ASSERT_TRUE(gather(1));
    SettleShort();
    got += TakeLog();
    EXPECT_EQ(got, "B:Hello from 0\n");
}
} // namespace RelayProxySessionTesting
