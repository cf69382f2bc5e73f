/*
 * Runs two or three network peers whose traffic goes through an in-process relay proxy, and checks
 * that RPCs and view states come out on the right sides. The fixture's update hook drives the
 * proxy, so the waits move it along with the peers. The server has to hold a relay port before a
 * client can connect, because that port is the address clients join. RPC results are read as log
 * lines marked with the side that ran them, states as transform positions.
 */
#include "Runtime/LegacyNetworking/NetworkSessionForTests.h"
#include "Runtime/Objects/Transform/Transform.h"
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
    // The port arrives in the proxy's answer, some updates after InitializeServer has returned 0,
    // and reads 0 until then.
    ASSERT_TRUE(Until([&] { return Peer(0).GetRelayPort() != 0; }));
    const int port = Peer(0).GetRelayPort();

    const char* sides[] = {"S:", "A:", "B:"};
    NetworkView* views[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        Use(i);
        views[i] = &MakeView(i == 0 ? "Target0" : i == 1 ? "Target1" : "Target2", {"RPCReceiver"}, sides[i]);
        // The three views share scene ID 1, which is how a call made on one side finds its view on
        // the others; the prefix tells their log lines apart.
        views[i]->SetViewID(NetworkViewID::MakeSceneID(1));
    }
    Connect(1, port);
    std::string got;
    auto gather = [&](size_t lines)
    {
        // Lines add up in got over several updates. A surplus line does not fail this wait, but it
        // does fail the exact comparisons that follow it.
        return Until(
            [&]
            {
                got += TakeLog();
                return size_t(std::count(got.begin(), got.end(), '\n')) >= lines;
            });
    };

    Use(1);
    // Mode 6 is expected to run on the caller itself (sender -1), on the server (sender 1) and
    // again for whoever joins later.
    views[1]->RPC("TakeInt", 6, Args("int"));
    ASSERT_TRUE(gather(2));
    EXPECT_EQ(got, "A:TakeInt 7 from -1\nS:TakeInt 7 from 1\n");

    got.clear();
    // Client 2 joins after the call, so its line can come only from the buffer, and it names
    // sender 0 although client 1 made the call.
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
    // Two clients answer in no fixed order, hence a search for each line and not one comparison.
    EXPECT_NE(got.find("A:Hello from 0\n"), std::string::npos);
    EXPECT_NE(got.find("B:Hello from 0\n"), std::string::npos);

    got.clear();
    Use(1);
    views[1]->RPCToPlayer("Hello", Peer(2).GetPlayerIndex(), Args("none"));
    ASSERT_TRUE(gather(1));
    // The extra wait lets a stray copy on the server or the caller show up before the exact
    // comparison.
    SettleShort();
    got += TakeLog();
    EXPECT_EQ(got, "B:Hello from 0\n");
}

// States both ways through the proxy: the server's view to the client, and
// a view the client owns to the server.
TEST_F(RelayProxySessionTest, StatesTravelThroughTheProxyBothWays)
{
    TestRelayProxy proxy;
    ASSERT_TRUE(proxy.Start());
    m_EachUpdate = [&] { proxy.Update(); };
    double now = 100;
    for (int i = 0; i < 2; ++i)
    {
        Peer(i).SetUseProxy(true);
        Peer(i).SetProxyIP("127.0.0.1");
        Peer(i).SetProxyPort(proxy.GetPort());
        // Both peers read this one variable as their send clock, so time for sending states stands
        // still until the test adds to it.
        Peer(i).SetSendClockForTests([&now] { return now; });
    }
    Use(0);
    ASSERT_EQ(Peer(0).InitializeServer(4, 0, false), 0);
    ASSERT_TRUE(Until([&] { return Peer(0).GetRelayPort() != 0; }));
    Connect(1, Peer(0).GetRelayPort());
    NetworkView* views[2] = {};
    for (int side : {0, 1})
    {
        Use(side);
        views[side] = &MakeView(side ? "Client" : "Server", {});
        views[side]->SetViewID(NetworkViewID::MakeSceneID(1));
        views[side]->SetObserved(&views[side]->GetGameObjectPtr()->GetComponent<Transform>());
    }
    auto transformOf = [&](int side) -> Transform&
    { return views[side]->GetGameObjectPtr()->GetComponent<Transform>(); };
    transformOf(0).SetLocalPosition(Vector3f(1, 2, 3));
    now += 1.0;
    EXPECT_TRUE(Until([&] { return transformOf(1).GetLocalPosition() == Vector3f(1, 2, 3); }));

    Use(1);
    // An ID allocated by the client makes the client the owner. Both sides must take it, or the
    // state would find no matching view on the server.
    const NetworkViewID own = Peer(1).AllocateViewID();
    views[1]->SetViewID(own);
    Use(0);
    views[0]->SetViewID(own);
    // Both fractions are exact in binary, so the position can be compared with == after the trip.
    transformOf(1).SetLocalPosition(Vector3f(0.5f, 0.25f, 0));
    now += 1.0;
    EXPECT_TRUE(Until([&] { return transformOf(0).GetLocalPosition() == Vector3f(0.5f, 0.25f, 0); }));
}
} // namespace RelayProxySessionTesting
