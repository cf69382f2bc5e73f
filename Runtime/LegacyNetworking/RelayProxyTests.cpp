/*
 * Checks how a server and a client behave when they meet through a relay proxy: getting a relay
 * port, joining, proving a password, losing the proxy and refusing bad messages. The fixture
 * points both managers at one proxy; a test then starts the server, waits for its relay port and
 * connects the client to that port. Other tests skip the network and hand raw bytes straight to a
 * manager, as if the proxy or a stranger had sent them. Results are read from the messages each
 * side got, the log and the proxy's record of what passed through it.
 */
#include "Runtime/LegacyNetworking/ServerAndClientForTests.h"
#include "Tests/NetworkServices/TestRelayProxy.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace RelayProxyTesting
{
// A server that took a relay port on our proxy, and a client that reaches
// it only through the proxy.
class RelayProxyTest : public ServerAndClientTest<TestRelayProxy>
{
protected:
    // The proxy starts first because its port is known only then, and both managers need it before
    // they initialise or connect.
    void SetUp() override
    {
        ASSERT_TRUE(m_Proxy.Start());
        for (NetworkManager* m : {m_Server.get(), m_Client.get()})
        {
            m->SetUseProxy(true);
            m->SetProxyIP("127.0.0.1");
            m->SetProxyPort(m_Proxy.GetPort());
        }
    }
    // Pumps for 300 ms with a condition that turns true only when the time is up. Tests use it
    // before checking that something did not happen, so a late message has had its chance to
    // arrive.
    void Settle()
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        Until([&] { return std::chrono::steady_clock::now() > until; });
    }
    // Waits for the message and not just for the return value: 0 means the start was accepted,
    // while the relay port comes with the proxy's answer. The argument -2 marks a server
    // initialised behind a relay.
    void StartServer()
    {
        ASSERT_EQ(m_Server->InitializeServer(4, 0, false), 0);
        ASSERT_TRUE(Until([&] { return Has(m_ServerGot, kNetworkServerInitialized, -2); }));
    }
    // Needs StartServer first, since the port to join is the relay port the server was given.
    void ConnectClient()
    {
        ASSERT_EQ(m_Client->ConnectToSingleIP("127.0.0.1", m_Server->GetRelayPort(), 0, ""), 0);
        ASSERT_TRUE(Until([&] { return Has(m_ClientGot, kNetworkConnectedToServer, 0); }));
    }
    // A message as the manager's peer would hand it over, from that sender.
    static void DeliverTo(NetworkManager& manager, std::vector<unsigned char> bytes, const RakNet::SystemAddress& from)
    {
        RakNet::Packet p;
        // The packet points into the by-value vector, so it is valid only during the ProcessPacket
        // call. An empty message is passed with ID 0.
        p.data = bytes.data();
        p.length = unsigned(bytes.size());
        p.bitSize = p.length * 8;
        p.systemAddress = from;
        manager.ProcessPacket(p, bytes.empty() ? 0 : bytes[0]);
    }
    void Deliver(std::vector<unsigned char> bytes, const RakNet::SystemAddress& from)
    {
        DeliverTo(*m_Server, std::move(bytes), from);
    }
    // 135 for the client 127.0.0.1:5000, then the inner message.
    static std::vector<unsigned char> Relayed(std::vector<unsigned char> inner)
    {
        std::vector<unsigned char> bytes = {135, 0x80, 0xFF, 0xFF, 0xFE, 0x13, 0x88};
        bytes.insert(bytes.end(), inner.begin(), inner.end());
        return bytes;
    }

    // Counts a message whatever its argument, so a second one with another reason is noticed too.
    static int Count(const Messages& got, NetworkMessage m)
    {
        int n = 0;
        for (const auto& g : got)
            n += g.first == m ? 1 : 0;
        return n;
    }
    // The proxy ends both connections of a relayed session: the server
    // keeps running without its relay port and the player behind it; the
    // client's session ends with the reason, once.
    void LoseTheProxy(bool notify, int reason)
    {
        StartServer();
        ConnectClient();
        m_Server->SetDebugLevel(2);
        // Without notice a lost proxy is found only by timeout. One second on both connections
        // keeps that well inside the five-second wait below.
        for (NetworkManager* m : {m_Server.get(), m_Client.get()})
            m->GetPeer().SetTimeoutTime(1000, m->GetProxyAddress());
        LogCapture log;
        m_Proxy.DropAll(notify);
        ASSERT_TRUE(Until(
            [&] {
                return Has(m_ServerGot, kNetworkPlayerDisconnected, 1) &&
                       Has(m_ClientGot, kNetworkDisconnectedFromServer, reason);
            },
            std::chrono::seconds(5)));
        EXPECT_TRUE(log.Contains("Lost connection to proxy server at 127.0.0.1:"));
        // This line would mean that the server tried to remove a player it no longer listed, for
        // instance by handling the loss twice.
        EXPECT_FALSE(log.Contains("was not in the connected player list"));
        EXPECT_EQ(m_Server->GetPeerType(), 1);
        EXPECT_TRUE(m_Server->GetPlayers().empty());
        EXPECT_EQ(m_Server->GetRelayPort(), 0);
        EXPECT_EQ(m_Server->GetPlayerPort(-2), 0);
        EXPECT_EQ(Count(m_ServerGot, kNetworkDisconnectedFromServer), 0);
        EXPECT_EQ(m_Client->GetPeerType(), 0);
        EXPECT_TRUE(m_Client->GetPlayers().empty());
        EXPECT_EQ(m_Client->GetServerAddress(), RakNet::UNASSIGNED_SYSTEM_ADDRESS);
        // The session is already over, so a further Disconnect must not report its end again; the
        // count stays at 1.
        m_Client->Disconnect(0, true);
        EXPECT_EQ(Count(m_ClientGot, kNetworkDisconnectedFromServer), 1);
        // The server's init index is free for the next player.
        EXPECT_EQ(m_Server->AllocateInitIndex(), 0);
    }

    TestRelayProxy& m_Proxy = m_Service;
};

TEST_F(RelayProxyTest, AProxyThatClosesItsConnectionsEndsTheRelayedSession)
{
    // With notice the client's session ends with reason 19.
    LoseTheProxy(true, 19);
}

TEST_F(RelayProxyTest, AProxyThatStopsAnsweringIsFoundLost)
{
    // Without notice both sides must find out by timeout, and the reason is 20.
    LoseTheProxy(false, 20);
}

// -2 is the server's relay address at the proxy, on a server only.
TEST_F(RelayProxyTest, PlayerMinusTwoIsTheProxyOnAServer)
{
    StartServer();
    EXPECT_EQ(m_Server->GetIPAddress(-2), "127.0.0.1");
    EXPECT_EQ(m_Server->GetGUID(-2), m_Proxy.GetGUID().ToString());
    // 41000 is the port the test proxy hands out when started without arguments.
    EXPECT_EQ(m_Server->GetPlayerPort(-2), 41000);
    ConnectClient();
    // Though this client is itself connected to the proxy, index -2 gives it the empty answers: no
    // address, GUID "0" and port 0.
    EXPECT_EQ(m_Client->GetIPAddress(-2), "");
    EXPECT_EQ(m_Client->GetGUID(-2), "0");
    EXPECT_EQ(m_Client->GetPlayerPort(-2), 0);
}

TEST_F(RelayProxyTest, AServerIsInitialisedWhenTheProxyGivesItARelayPort)
{
    // Level and capture are set before the start because the expected lines are logged while the
    // proxy's answer is handled.
    m_Server->SetDebugLevel(2);
    LogCapture log;
    StartServer();
    // Nothing before the proxy's answer.
    EXPECT_FALSE(Has(m_ServerGot, kNetworkServerInitialized, 0));
    EXPECT_EQ(m_Server->GetRelayPort(), 41000);
    EXPECT_EQ(m_Server->GetPlayerPort(-2), 41000);
    EXPECT_TRUE(log.Contains("Proxy version 2"));
    EXPECT_TRUE(log.Contains("Successfully initialized relay service from proxy server. Using port 41000."));
}

TEST_F(RelayProxyTest, AServerRegistersARelayedClientAtItsRelayAddress)
{
    m_Server->SetDebugLevel(2);
    StartServer();
    LogCapture log;
    ConnectClient();
    EXPECT_TRUE(log.Contains("Registering new proxied client 127.0.0.1"));
}

TEST(RelayProxy, AProxyPasswordTheClientGotWrongFailsWith23)
{
    // The proxy and manager are made here and not taken from the fixture, whose proxy is started
    // without a password. No server is needed: the refusal comes from the proxy itself, before any
    // relaying.
    TestRelayProxy proxy;
    ASSERT_TRUE(proxy.Start(41000, "proxy"));
    ScopedNetworkManager client;
    std::vector<int> failed;
    client->SetMessageSink(
        [&](NetworkMessage m, int a)
        {
            if (m == kNetworkConnectionAttemptFailed)
                failed.push_back(a);
        });
    client->SetUseProxy(true);
    client->SetProxyIP("127.0.0.1");
    client->SetProxyPort(proxy.GetPort());
    client->SetProxyPassword("wrong");
    LogCapture log;
    ASSERT_EQ(client->ConnectToSingleIP("127.0.0.1", 41000, 0, ""), 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Nothing else drives these two, so each turn updates both by hand. The deadline turns a
    // missing answer into a failed comparison below and not a hang.
    while (failed.empty() && std::chrono::steady_clock::now() < deadline)
    {
        proxy.Update();
        client->NetworkUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Comparing the whole list catches a timeout (empty list), a wrong code and a doubled failure
    // seen in the same update.
    EXPECT_EQ(failed, std::vector<int>{23});
    EXPECT_TRUE(log.Contains("The proxy server is using a password and has refused our connection because we did not "
                             "set it correctly."));
}

TEST(RelayProxy, TheProxySettingsDefaultToPort10746AndRefuseBadValues)
{
    ScopedNetworkManager m;
    EXPECT_EQ(m->GetProxyIP(), "0.0.0.0");
    EXPECT_EQ(m->GetProxyPort(), 10746);
    EXPECT_FALSE(m->GetUseProxy());
    m->SetProxyIP("localhost");
    m->SetProxyPort(4000);
    m->SetProxyPassword("pass");
    LogCapture log;
    // Port 70000 is above 65535. Both bad values are logged and leave the earlier good ones in
    // place, which is why good ones were set first; "localhost" is read back as 127.0.0.1.
    m->SetProxyPort(70000);
    m->SetProxyIP("not an address");
    EXPECT_TRUE(log.Contains("Proxy port 70000 is out of range"));
    EXPECT_TRUE(log.Contains("Could not parse the proxy address"));
    EXPECT_EQ(m->GetProxyIP(), "127.0.0.1");
    EXPECT_EQ(m->GetProxyPort(), 4000);
    EXPECT_EQ(m->GetProxyPassword(), "pass");
}

// The quit handling puts every service setting back.
TEST(RelayProxy, QuittingPutsTheServiceSettingsBack)
{
    ScopedNetworkManager m;
    // Each setting gets a value unlike its default, so one that the reset leaves out shows up in
    // the checks below.
    m->SetUseNat(true);
    m->SetFacilitatorIP("127.0.0.2");
    m->SetFacilitatorPort(1000);
    m->SetConnectionTesterIP("127.0.0.3");
    m->SetConnectionTesterPort(1001);
    m->SetProxyIP("127.0.0.4");
    m->SetProxyPort(1002);
    m->SetUseProxy(true);
    m->SetProxyPassword("pass");
    m->ResetAfterQuit();
    EXPECT_FALSE(m->GetUseNat());
    EXPECT_EQ(m->GetFacilitatorAddress().binaryAddress, 0u);
    EXPECT_EQ(m->GetFacilitatorAddress().port, 50005);
    EXPECT_EQ(m->GetConnectionTesterIP(), "0.0.0.0");
    EXPECT_EQ(m->GetConnectionTesterPort(), 10737);
    EXPECT_EQ(m->GetConnectionTester(), nullptr);
    EXPECT_EQ(m->GetProxyIP(), "0.0.0.0");
    EXPECT_EQ(m->GetProxyPort(), 10746);
    EXPECT_FALSE(m->GetUseProxy());
    EXPECT_EQ(m->GetProxyPassword(), "");
}

TEST(RelayProxy, AProxyWithoutPortsStillInitialisesTheServerWithMinusOne)
{
    TestRelayProxy proxy;
    // Port 0 gives the proxy no relay port to hand out, yet it still answers the server.
    ASSERT_TRUE(proxy.Start(0));
    ScopedNetworkManager server;
    std::vector<int> got;
    server->SetMessageSink(
        [&](NetworkMessage m, int a)
        {
            if (m == kNetworkServerInitialized)
                got.push_back(a);
        });
    server->SetUseProxy(true);
    server->SetProxyIP("127.0.0.1");
    server->SetProxyPort(proxy.GetPort());
    ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got.empty() && std::chrono::steady_clock::now() < deadline)
    {
        proxy.Update();
        server->NetworkUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The argument tells the outcomes apart: -2 came with a relay port, -1 comes without one. The
    // server is initialised either way, and its relay port stays 0.
    EXPECT_EQ(got, std::vector<int>{-1});
    EXPECT_EQ(server->GetRelayPort(), 0);
}

// The handshake, a view ID batch asked for and given (an RPC each way), and
// the client's leaving, all through the proxy.
TEST_F(RelayProxyTest, AClientReachesTheServerThroughTheProxyBothWays)
{
    StartServer();
    ConnectClient();
    EXPECT_EQ(m_Client->GetPlayerIndex(), 1);
    EXPECT_TRUE(Has(m_ServerGot, kNetworkPlayerConnected, 1));
    // To the client the proxy stands in the server's place, so its server address is the proxy's
    // address and not the one passed to the connect.
    EXPECT_EQ(m_Client->GetServerAddress(), m_Client->GetProxyAddress());
    ASSERT_EQ(m_Server->GetPlayers().size(), 1u);
    EXPECT_TRUE(m_Server->GetPlayers()[0].relayed);
    EXPECT_EQ(m_Proxy.ClientCount(), 1u);

    // The count at the start is the baseline: a request raises it, and the server's reply brings
    // it back down.
    const int pending = m_Client->GetAllocator().GetPendingRequests();
    const int available = m_Client->GetAllocator().GetMinAvailableViewIDs();
    // Enough allocations to run below the minimum and ask for more.
    for (int i = 0; i < available + 60 && m_Client->GetAllocator().GetPendingRequests() == pending; ++i)
        m_Client->AllocateViewID();
    // Fails here if the loop ran to its bound without a request, since the wait below would then
    // pass at once and prove nothing.
    ASSERT_GT(m_Client->GetAllocator().GetPendingRequests(), pending);
    EXPECT_TRUE(Until([&] { return m_Client->GetAllocator().GetPendingRequests() == pending; }));

    m_Client->Disconnect(200, true);
    EXPECT_TRUE(Until([&] { return Has(m_ServerGot, kNetworkPlayerDisconnected, 1); }));
    EXPECT_TRUE(m_Server->GetPlayers().empty());
}

// Relay messages are the proxy's: from anyone else, or cut short, they make
// nothing.
TEST_F(RelayProxyTest, BadRelayMessagesAreRefused)
{
    StartServer();
    RakNet::SystemAddress stranger;
    // The stranger has the proxy's IP address and differs in port, so a check of the IP alone
    // would let it through.
    ASSERT_TRUE(stranger.FromString("127.0.0.1:1"));
    const RakNet::SystemAddress proxy = m_Server->GetProxyAddress();
    // 131 is followed by two four-byte numbers, high byte first: 2 and 1. They are the versions
    // missing from the case "an init request without versions".
    const std::vector<unsigned char> init = {131, 0, 0, 0, 2, 0, 0, 0, 1};
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
        bool fromProxy;
        const char* logged;
    };
    // Each row is refused at a different step: sender, outer length, address, inner message, inner
    // length. The stranger's relay port is 0x1388 = 5000, so accepting it would change the 41000
    // checked below.
    const Case cases[] = {
        {"a client posed by a stranger", Relayed(init), false, "it is not our proxy"},
        {"a relay port from a stranger", {136, 0, 0, 0, 2, 0x13, 0x88}, false, "it is not our proxy"},
        {"no client address", {135, 0x80, 0xFF}, true, "Truncated relayed message"},
        {"nothing after the address", Relayed({}), true, "Truncated relayed message"},
        {"a time stamp and no message", Relayed({27, 0, 0, 0}), true, "Truncated relayed message"},
        {"an init request without versions", Relayed({131, 0, 0}), true, "Truncated init request"},
        {"an unknown inner message", Relayed({200, 1}), true, "Unhandled relayed message 200"},
        {"a truncated proxy answer", {136, 0, 0}, true, "Truncated proxy answer"},
        {"an RPC cut short", Relayed({11}), true, "Error receiving proxy RPC"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        Deliver(c.bytes, c.fromProxy ? proxy : stranger);
        EXPECT_TRUE(log.Contains(c.logged));
        // A refused message leaves the server as it was, which also lets the next row start from
        // the same state.
        EXPECT_TRUE(m_Server->GetPlayers().empty());
        EXPECT_EQ(m_Server->GetRelayPort(), 41000);
    }
    // The same init request from the proxy makes the player.
    Deliver(Relayed(init), proxy);
    ASSERT_EQ(m_Server->GetPlayers().size(), 1u);
    // The player is registered under the address carried in the message, 5000, and not under the
    // proxy's, from which the packet came.
    EXPECT_EQ(m_Server->GetPlayers()[0].address.port, 5000);
    // And a repeat of it does not make another.
    LogCapture log;
    Deliver(Relayed(init), proxy);
    EXPECT_EQ(m_Server->GetPlayers().size(), 1u);
    EXPECT_TRUE(log.Contains("Repeated init request"));
}

// A server with a password lets a relayed client in only on its proof of
// the password for a fresh challenge; a wrong or missing one fails the
// connect with 23, as a direct connect with a wrong password does. The
// proxy passes challenge, proof and refusal on and never sees the password.
TEST_F(RelayProxyTest, AServerWithAPasswordTakesARelayedClientOnlyOnItsProof)
{
    const std::string password = "s3cret-Pa55word";
    m_Server->SetIncomingPassword(password);
    StartServer();
    struct Case
    {
        const char* what;
        std::string password;
        bool joins;
    };
    // The order matters: the refused cases expect a server without players, and the right password
    // leaves one connected, so it must come last.
    const Case cases[] = {
        {"a wrong password", "wrong", false},
        {"no password", "", false},
        {"the right password", password, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Messages of the previous case must go, or the wait below would end at once on an old
        // refusal.
        m_ClientGot.clear();
        LogCapture log;
        ASSERT_EQ(m_Client->ConnectToSingleIP("127.0.0.1", m_Server->GetRelayPort(), 0, c.password), 0);
        // Waits for either outcome, so that an unexpected one ends the wait at once and fails in
        // the checks below.
        ASSERT_TRUE(Until(
            [&] {
                return Has(m_ClientGot, kNetworkConnectedToServer, 0) ||
                       Has(m_ClientGot, kNetworkConnectionAttemptFailed, 23);
            }));
        // A proof uses up its challenge whether it is accepted or refused.
        EXPECT_EQ(m_Server->GetPendingRelayChallenges(), 0u);
        if (c.joins)
        {
            EXPECT_FALSE(Has(m_ClientGot, kNetworkConnectionAttemptFailed, 23));
            EXPECT_EQ(m_Client->GetPlayerIndex(), 1);
            ASSERT_EQ(m_Server->GetPlayers().size(), 1u);
            EXPECT_TRUE(m_Server->GetPlayers()[0].relayed);
            EXPECT_TRUE(Has(m_ServerGot, kNetworkPlayerConnected, 1));
            continue;
        }
        EXPECT_EQ(m_ClientGot, (Messages{{kNetworkConnectionAttemptFailed, 23}}));
        EXPECT_TRUE(log.Contains("The remote system is using a password and has refused our connection because we "
                                 "did not set the correct password."));
        EXPECT_TRUE(log.Contains("refused: wrong password"));
        // The refused client leaves the proxy, which tells the server.
        EXPECT_TRUE(Until([&] { return m_Proxy.ClientCount() == 0; }));
        Settle();
        EXPECT_TRUE(m_Server->GetPlayers().empty());
        // After a refusal the server has still seen nothing but its own start.
        EXPECT_TRUE(m_ServerGot.size() == 1 && Has(m_ServerGot, kNetworkServerInitialized, -2));
        EXPECT_FALSE(log.Contains("was not in the connected player list"));
        EXPECT_EQ(m_Client->GetPeerType(), 0);
    }

    // Three challenges went out, each fresh, and three proofs came back,
    // each of the agreed size; the password's bytes were never among them.
    std::vector<std::vector<unsigned char>> challenges, proofs;
    for (const std::vector<unsigned char>& m : m_Proxy.GetRecord())
    {
        // To a client: 134, six address bytes, then 137 at index 7 and the challenge from index 8.
        // To the server: 133, then 138 at index 1 and the proof from index 2. The size tests come
        // first so that those indexes exist.
        if (m.size() > 7 && m[0] == 134 && m[7] == 137)
            challenges.emplace_back(m.begin() + 8, m.end());
        if (m.size() > 1 && m[0] == 133 && m[1] == 138)
            proofs.emplace_back(m.begin() + 2, m.end());
        const std::string bytes(m.begin(), m.end());
        EXPECT_EQ(bytes.find(password), std::string::npos);
        EXPECT_EQ(bytes.find("wrong"), std::string::npos);
    }
    ASSERT_EQ(challenges.size(), 3u);
    // Three proofs mean that the client without a password answers its challenge as well, and is
    // refused by the comparison like the one with a wrong password.
    ASSERT_EQ(proofs.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(challenges[i].size(), 32u);
        EXPECT_EQ(proofs[i].size(), 32u);
        // Compares each pair once: (1,0), (2,0), (2,1). A repeated challenge would allow an old
        // proof to be used again.
        for (size_t j = 0; j < i; ++j)
        {
            EXPECT_NE(challenges[i], challenges[j]);
            EXPECT_NE(proofs[i], proofs[j]);
        }
    }

    // The right proof, played again for a new challenge, lets no one in.
    std::vector<unsigned char> replay = {138};
    // 138 and 32 bytes make a well-formed proof of 33 bytes, so the refusal below has to come from
    // the comparison and not from the size check.
    replay.insert(replay.end(), proofs[2].begin(), proofs[2].end());
    const RakNet::SystemAddress proxy = m_Server->GetProxyAddress();
    LogCapture log;
    Deliver(Relayed({131, 0, 0, 0, 2, 0, 0, 0, 1}), proxy);
    EXPECT_EQ(m_Server->GetPendingRelayChallenges(), 1u);
    Deliver(Relayed(replay), proxy);
    EXPECT_TRUE(log.Contains("Relayed client 127.0.0.1:5000 refused: wrong password"));
    // The one player is the client that joined with the right password above.
    EXPECT_EQ(m_Server->GetPlayers().size(), 1u);
    EXPECT_EQ(m_Server->GetPendingRelayChallenges(), 0u);
    // And with no challenge waiting it is not even compared.
    Deliver(Relayed(replay), proxy);
    EXPECT_TRUE(log.Contains("Password proof from 127.0.0.1:5000 ignored: no challenge of ours waits for it"));
    EXPECT_EQ(m_Server->GetPlayers().size(), 1u);
    // The refusal went to the proxy for that client: 134, its address, 139
    // (not the peer library's 23, which no peer's message may carry).
    const std::vector<unsigned char> refusal = {134, 0x80, 0xFF, 0xFF, 0xFE, 0x13, 0x88, 139};
    // The refusal is sent over the network even though the request was delivered by hand, so the
    // updates must run until it reaches the proxy's record.
    EXPECT_TRUE(Until(
        [&]
        {
            for (const std::vector<unsigned char>& m : m_Proxy.GetRecord())
                if (m == refusal)
                    return true;
            return false;
        }));
}

// Challenges and proofs of the wrong size, late, or from anyone but the
// proxy: a log line each, no player, no proof.
TEST_F(RelayProxyTest, BadChallengesAndProofsAreRefused)
{
    m_Server->SetIncomingPassword("secret");
    double now = 1000;
    // The server's clock reads this variable, so a challenge ages only when the test adds seconds
    // to it.
    m_Server->SetWallClockForTests([&] { return now; });
    StartServer();
    const RakNet::SystemAddress proxy = m_Server->GetProxyAddress();
    const std::vector<unsigned char> init = {131, 0, 0, 0, 2, 0, 0, 0, 1};
    // A proof message is 33 bytes: the ID and 32 bytes of proof. The late one has just that size,
    // so only its time can refuse it; the oversized one has a byte too many.
    std::vector<unsigned char> oversized(34, 7), late(33, 7);
    oversized[0] = late[0] = 138;
    struct Case
    {
        const char* what;
        std::vector<unsigned char> proof;
        double wait;
        const char* logged;
    };
    const Case cases[] = {
        {"no proof", {138}, 0, "Malformed password proof from 127.0.0.1:5000 refused: 1 bytes"},
        {"a truncated proof", {138, 1, 2, 3}, 0, "Malformed password proof from 127.0.0.1:5000 refused: 4 bytes"},
        {"an oversized proof", oversized, 0, "Malformed password proof from 127.0.0.1:5000 refused: 34 bytes"},
        {"a proof after the challenge's time", late, 11, "refused: its password proof came too late"},
    };
    // Each row asks for its own challenge, as a refused proof removes the one it answered. The
    // same client address may ask again after a refusal.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        Deliver(Relayed(init), proxy);
        ASSERT_EQ(m_Server->GetPendingRelayChallenges(), 1u);
        now += c.wait;
        Deliver(Relayed(c.proof), proxy);
        EXPECT_TRUE(log.Contains(c.logged));
        EXPECT_TRUE(m_Server->GetPlayers().empty());
        EXPECT_EQ(m_Server->GetPendingRelayChallenges(), 0u);
    }
    {
        // A second init request does not make a second challenge, and an
        // unanswered challenge expires.
        m_Server->SetDebugLevel(1);
        LogCapture log;
        Deliver(Relayed(init), proxy);
        Deliver(Relayed(init), proxy);
        EXPECT_TRUE(log.Contains("Repeated init request from 127.0.0.1:5000 ignored"));
        EXPECT_EQ(m_Server->GetPendingRelayChallenges(), 1u);
        // Eleven seconds is past the challenge's lifetime, as in the late proof above.
        now += 11;
        std::vector<unsigned char> other = Relayed(init);
        other[6] = 0x89;
        Deliver(other, proxy);
        EXPECT_TRUE(log.Contains("The password challenge of proxied client 127.0.0.1:5000 expired"));
        // Still one, but not the same one: the request from port 5001 cleared out the expired
        // challenge of port 5000 and added its own.
        EXPECT_EQ(m_Server->GetPendingRelayChallenges(), 1u);
    }

    // The client on its way to the server through the proxy answers only a
    // well-formed challenge from the proxy, once.
    // (The server is not pumped: only these challenges reach the client.)
    ASSERT_EQ(m_Client->ConnectToSingleIP("127.0.0.1", m_Server->GetRelayPort(), 0, "secret"), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Until is no help here, as it would let the server's messages through too. A genuine
    // challenge from the server would then use up the single answer this test is about.
    while (!m_Client->GetPeer().IsConnected(m_Client->GetProxyAddress()) && std::chrono::steady_clock::now() < deadline)
    {
        m_Proxy.Update();
        m_Client->NetworkUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(m_Client->GetPeer().IsConnected(m_Client->GetProxyAddress()));
    RakNet::SystemAddress stranger;
    ASSERT_TRUE(stranger.FromString("127.0.0.1:1"));
    // A challenge is 33 bytes, the ID and 32 more. The stranger sends one of the right size, so
    // its sender alone is the ground for ignoring it.
    std::vector<unsigned char> challenge(33, 9), longer(41, 9);
    challenge[0] = longer[0] = 137;
    struct ClientCase
    {
        const char* what;
        std::vector<unsigned char> bytes;
        bool fromProxy;
        const char* logged;
    };
    const ClientCase clientCases[] = {
        {"a challenge from a stranger", challenge, false, "ignored: we are not joining through that proxy"},
        {"no challenge", {137}, true, "Malformed password challenge from 127.0.0.1:"},
        {"a truncated challenge", {137, 1, 2}, true, "refused: 3 bytes"},
        {"an oversized challenge", longer, true, "refused: 41 bytes"},
    };
    for (const ClientCase& c : clientCases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        DeliverTo(*m_Client, c.bytes, c.fromProxy ? m_Client->GetProxyAddress() : stranger);
        EXPECT_TRUE(log.Contains(c.logged));
        // A refused challenge must not count as the one to answer; the good one delivered after
        // this loop still gets its proof.
        EXPECT_FALSE(log.Contains("Answered the password challenge"));
    }
    m_Client->SetDebugLevel(1);
    LogCapture log;
    DeliverTo(*m_Client, challenge, m_Client->GetProxyAddress());
    EXPECT_TRUE(log.Contains("Answered the password challenge of 127.0.0.1:41000, relayed through proxy"));
    DeliverTo(*m_Client, challenge, m_Client->GetProxyAddress());
    EXPECT_TRUE(log.Contains("Repeated password challenge from"));
    // Neither the malformed challenges nor the repeat end the attempt: the client has reported no
    // failure and no disconnect.
    EXPECT_TRUE(m_ClientGot.empty());
}

// A server address that cannot be read fails the connect before the proxy
// is asked.
TEST_F(RelayProxyTest, AServerAddressThatCannotBeReadStartsNothing)
{
    // An empty host, a port above 65535 and a port that is not a number.
    for (const char* host : {"", "127.0.0.1:99999", "127.0.0.1:x"})
    {
        SCOPED_TRACE(host);
        LogCapture log;
        EXPECT_EQ(m_Client->ConnectToSingleIP(host, 41000, 0, ""), -2);
        EXPECT_TRUE(log.Contains("Could not parse the server address"));
        // The error is given by the return value alone. After the wait there must be no connection
        // to the proxy and no failure message, so a caller is not told twice.
        Settle();
        EXPECT_FALSE(m_Client->GetPeer().IsConnected(m_Client->GetProxyAddress()));
        EXPECT_TRUE(m_ClientGot.empty());
    }
}

TEST_F(RelayProxyTest, AClientOfAServerTheProxyDoesNotRelayIsDisconnected)
{
    // No server was started, so the proxy has given out no relay port and 40999 leads nowhere. The
    // client does reach the proxy, which then ends the connection: the result is a disconnect with
    // reason 19 and no sign of having joined.
    ASSERT_EQ(m_Client->ConnectToSingleIP("127.0.0.1", 40999, 0, ""), 0);
    ASSERT_TRUE(Until([&] { return Has(m_ClientGot, kNetworkDisconnectedFromServer, 19); }));
    EXPECT_FALSE(Has(m_ClientGot, kNetworkConnectedToServer, 0));
}
} // namespace RelayProxyTesting
