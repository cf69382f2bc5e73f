#include "Runtime/LegacyNetworking/ConnectionTester.h"

#include "Runtime/LegacyNetworking/NetworkManagerForTests.h"
#include "Runtime/LegacyNetworking/NetworkUtilities.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Tests/NetworkServices/TestConnectionTester.h"
#include "Tests/Support/LogCapture.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace ConnectionTesterTesting
{
// A network manager with our connection tester on 127.0.0.1; the machine's
// address list is the test's, public or private.
class ConnectionTesterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetManagerInContext(ManagerContext::kNetworkManager, m_Network.get());
        m_Network->SetMessageSink([](NetworkMessage, int) {});
        ASSERT_TRUE(m_Tester.Start(0));
        m_Network->SetConnectionTesterIP("127.0.0.1");
        m_Network->SetConnectionTesterPort(m_Tester.GetPort());
        m_Network->GetConnectionTester()->SetClockForTests([this] { return m_Now; });
    }
    void TearDown() override
    {
        m_Network->ResetAfterQuit();
        SetLocalAddressSource(nullptr);
        SetManagerInContext(ManagerContext::kNetworkManager, nullptr);
    }
    static void Addresses(uint32_t hostOrder)
    {
        SetLocalAddressSource([hostOrder] { return std::vector<uint32_t>{htonl(hostOrder)}; });
    }
    // Calls the test every frame until it gives a result.
    int Poll(bool nat, int seconds = 5)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        int status = m_Network->TestConnection(false, nat);
        while (status == kTestUndetermined && std::chrono::steady_clock::now() < deadline)
        {
            m_Tester.Update();
            m_Network->NetworkUpdate();
            status = m_Network->TestConnection(false, nat);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return status;
    }

    ScopedNetworkManager m_Network;
    TestConnectionTester m_Tester;
    double m_Now = 500;
};

TEST_F(ConnectionTesterTest, TheNATTestGivesTheTypeTheTesterSawAndKeepsIt)
{
    Addresses(0xC0A80005u); // 192.168.0.5
    const struct
    {
        unsigned char type;
        int status;
    } cases[] = {{0, kPublicIPIsConnectable},
                 {1, kNATpunchthroughFullCone},
                 {2, kNATpunchthroughAddressRestrictedCone},
                 {3, kLimitedNATPunchthroughPortRestricted},
                 {4, kLimitedNATPunchthroughSymmetric},
                 {9, kTestError}};
    for (const auto& c : cases)
    {
        m_Tester.SetNATType(c.type);
        m_Now += 100; // past any error's 60 seconds
        EXPECT_EQ(m_Network->TestConnection(true, true), kTestUndetermined) << int(c.type);
        EXPECT_EQ(Poll(true), c.status) << int(c.type);
        // Without force the stored result comes back at once.
        EXPECT_EQ(m_Network->TestConnection(false, true), c.status) << int(c.type);
    }
}

TEST_F(ConnectionTesterTest, ThePublicAddressTestNeedsARunningServerAndReachesIt)
{
    Addresses(0x08080808u); // a public address
    EXPECT_EQ(m_Network->TestConnection(true, false), kPublicIPNoServerStarted);
    ASSERT_EQ(m_Network->InitializeServer(4, 0, false), 0);
    EXPECT_EQ(m_Network->TestConnection(true, false), kTestUndetermined);
    EXPECT_EQ(Poll(false), kPublicIPIsConnectable);
}

TEST_F(ConnectionTesterTest, AFailedTestIsKeptForSixtySecondsAndARunningOneTimesOut)
{
    Addresses(0xC0A80005u);
    // Nobody listens at the tester's address.
    m_Network->SetConnectionTesterPort(1);
    m_Network->GetConnectionTester()->SetClockForTests([this] { return m_Now; });
    // Three attempts 20 ms apart in place of the player's six seconds of
    // them: the outcome is the same failure, and the 60 seconds below run
    // on the test's clock.
    m_Network->GetConnectionTester()->SetConnectAttemptsForTests(3, 20);
    EXPECT_EQ(m_Network->TestConnection(true, true), kTestUndetermined);
    EXPECT_EQ(Poll(true, 15), kTestError);
    m_Now += 30;
    EXPECT_EQ(m_Network->TestConnection(true, true), kTestError) << "within 60 seconds: no new attempt";
    m_Now += 31;
    EXPECT_EQ(m_Network->TestConnection(true, true), kTestUndetermined) << "a new attempt";
    m_Now += 61;
    LogCapture log;
    m_Network->NetworkUpdate();
    EXPECT_TRUE(log.Contains("Timeout during connection test"));
}
} // namespace ConnectionTesterTesting
