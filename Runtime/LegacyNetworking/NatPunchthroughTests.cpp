/*
 * Runs a server and a client against a local facilitator and checks which NAT outcomes reach the
 * scripts and which stay internal. The first two tests go through the real exchange and wait with
 * Until for the outcome. The other two hand packets straight to ProcessPacket with a chosen sender
 * address, so their result can be checked as soon as the call returns. Each test reads the outcome
 * from m_ServerGot or m_ClientGot and from the captured log.
 */
#include "Runtime/LegacyNetworking/ServerAndClientForTests.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Tests/NetworkServices/TestFacilitator.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace NatPunchthroughTesting
{
// A server registered with our facilitator, and a client that knows only
// the server's GUID.
class NatPunchthroughTest : public ServerAndClientTest<TestFacilitator>
{
protected:
    void SetUp() override
    {
        // Started before the managers are configured, because the port they are given is read back
        // from the running facilitator.
        ASSERT_TRUE(m_Facilitator.Start(0));
        for (NetworkManager* m : {m_Server.get(), m_Client.get()})
        {
            m->SetFacilitatorIP("127.0.0.1");
            m->SetFacilitatorPort(m_Facilitator.GetPort());
        }
    }

    TestFacilitator& m_Facilitator = m_Service;
};

TEST_F(NatPunchthroughTest, AClientReachesTheServerByItsGUID)
{
    ASSERT_EQ(m_Server->InitializeServer(4, 0, true), 0);
    // The server has to be known to the facilitator before the client asks for its GUID; an
    // earlier request could fail with 69, as in the next test.
    ASSERT_TRUE(Until([&] { return m_Facilitator.ConnectedCount() == 1; }));
    LogCapture log;
    m_Client->SetDebugLevel(1);
    ASSERT_EQ(m_Client->ConnectToGuid(m_Server->GetLocalGUID(), ""), 0);
    ASSERT_TRUE(Until([&] { return Has(m_ClientGot, kNetworkConnectedToServer, 0); }));
    EXPECT_EQ(m_Client->GetPlayerIndex(), 1);
    EXPECT_TRUE(Has(m_ServerGot, kNetworkPlayerConnected, 1));
    EXPECT_TRUE(log.Contains("Successfully performed NAT punchthrough to"));
    // The port is the server's own, so the client ended up talking to the server itself and not to
    // the facilitator.
    EXPECT_EQ(m_Client->GetServerAddress().port, m_Server->GetLocalPort());
}

TEST_F(NatPunchthroughTest, AGUIDTheFacilitatorDoesNotKnowFailsWith69)
{
    LogCapture log;
    ASSERT_EQ(m_Client->ConnectToGuid("12345", ""), 0);
    ASSERT_TRUE(Until([&] { return Has(m_ClientGot, kNetworkConnectionAttemptFailed, 69); }));
    EXPECT_TRUE(log.Contains("NAT target 12345 not connected to NAT facilitator"));
    EXPECT_EQ(m_Client->GetPeerType(), 0);
}

// Outcomes that only the facilitator may announce are ignored from anyone else.
TEST_F(NatPunchthroughTest, PunchThroughMessagesFromAnotherAddressAreNotTaken)
{
    ASSERT_EQ(m_Client->ConnectToGuid("12345", ""), 0);
    // The first byte is the message id, which ProcessPacket also takes as its own argument.
    std::vector<unsigned char> bytes = {69, 0, 0, 0, 0, 0, 0, 0, 1};
    RakNet::Packet p;
    p.data = bytes.data();
    p.length = unsigned(bytes.size());
    p.bitSize = p.length * 8;
    p.systemAddress.FromString("127.0.0.1:1");
    LogCapture log;
    m_Client->ProcessPacket(p, 69);
    EXPECT_FALSE(Has(m_ClientGot, kNetworkConnectionAttemptFailed, 69));
    // One byte of 73 from the facilitator: this peer was asked, nothing for scripts.
    std::vector<unsigned char> failed = {73};
    p.data = failed.data();
    p.length = 1;
    // Only now does the sender match the configured facilitator, so the same client takes the
    // message.
    p.systemAddress = m_Client->GetFacilitatorAddress();
    m_Client->ProcessPacket(p, 73);
    EXPECT_TRUE(log.Contains("Receiving NAT punchthrough attempt from target"));
    EXPECT_FALSE(Has(m_ClientGot, kNetworkConnectionAttemptFailed, 73));
}

// A server that loses the facilitator connects to it again, and the
// tester's leaving after the public address test is no player's: neither
// reaches the scripts.
TEST_F(NatPunchthroughTest, AServerIgnoresTheEndOfItsServiceConnections)
{
    ASSERT_EQ(m_Server->InitializeServer(4, 0, true), 0);
    ASSERT_TRUE(Until([&] { return m_Facilitator.ConnectedCount() == 1; }));
    // The IP and port set here are the ones in the tester address below, so the packets sent from
    // it count as the tester's.
    m_Server->SetConnectionTesterIP("127.0.0.1");
    m_Server->SetConnectionTesterPort(1);
    RakNet::SystemAddress tester;
    ASSERT_TRUE(tester.FromString("127.0.0.1:1"));
    const struct
    {
        const char* what;
        RakNet::SystemAddress from;
        const char* logged;
    } cases[] = {
        {"the facilitator", m_Server->GetFacilitatorAddress(), "Connection lost to NAT facilitator, reconnecting."},
        {"the tester", tester, nullptr}};
    for (const auto& c : cases)
        for (unsigned char id : {RakNet::ID_DISCONNECTION_NOTIFICATION, RakNet::ID_CONNECTION_LOST})
        {
            SCOPED_TRACE(c.what);
            // Cleared for each id, so a message left by one case cannot fail the next.
            m_ServerGot.clear();
            unsigned char bytes[1] = {id};
            RakNet::Packet p;
            p.data = bytes;
            p.length = 1;
            p.bitSize = 8;
            p.systemAddress = c.from;
            LogCapture log;
            m_Server->ProcessPacket(p, id);
            EXPECT_TRUE(m_ServerGot.empty());
            EXPECT_FALSE(log.Contains("was not in the connected player list"));
            if (c.logged)
            {
                EXPECT_TRUE(log.Contains(c.logged));
            }
            // Losing a service connection must leave the server running as a server.
            EXPECT_EQ(m_Server->GetPeerType(), 1);
        }
}
} // namespace NatPunchthroughTesting
