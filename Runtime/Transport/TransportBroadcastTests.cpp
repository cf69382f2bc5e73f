#include "Runtime/Transport/TransportLibrary.h"

#include "Runtime/Transport/UdpSocket.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

HostTopology Topology()
{
    ConnectionConfig config;
    config.AddChannel(kQosReliable);
    return HostTopology(config, 2);
}

// The loopback broadcast address, which the machine's enumeration leaves out.
const uint32_t kLoopbackBroadcast = htonl(0x7FFFFFFFu);

std::unique_ptr<TransportLibrary> Library()
{
    GlobalConfig global;
    global.m_ThreadAwakeTimeout = 1;
    std::unique_ptr<TransportLibrary> library(new TransportLibrary(&global));
    library->SetBroadcastAddresses(&kLoopbackBroadcast, 1);
    return library;
}

template <typename F> bool Eventually(F condition, int seconds = 10)
{
    const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    while (!condition())
    {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(BroadcastDiscovery, ArgumentsAndPayloadLimits)
{
    std::unique_ptr<TransportLibrary> library = Library();
    const int host = library->AddHost(Topology(), "127.0.0.1", 0, 0, 0);
    uint8_t error = kTransportOk;
    struct Case
    {
        int port, key, version, subversion;
    };
    // Refused before the host is looked at (host 99 does not exist).
    for (const Case& c :
         {Case{0, 1, 1, 1}, Case{65535, 1, 1, 1}, Case{9000, -1, 1, 1}, Case{9000, 1, -1, 1}, Case{9000, 1, 1, -1}})
    {
        EXPECT_FALSE(
            library->StartBroadcastDiscovery(99, c.port, c.key, c.version, c.subversion, nullptr, 0, 10, error));
        EXPECT_EQ(error, kTransportBadOperation) << c.port;
    }
    std::vector<uint8_t> payload(2000, 7);
    EXPECT_FALSE(library->StartBroadcastDiscovery(host, 9000, 1, 1, 1, payload.data(), 1952, 10, error));
    EXPECT_EQ(error, kTransportMessageTooLong);
    EXPECT_FALSE(library->IsBroadcastDiscoveryRunning());
    EXPECT_TRUE(library->StartBroadcastDiscovery(host, 9000, 1, 1, 1, payload.data(), 1951, 10, error));
    EXPECT_EQ(error, kTransportOk);
    EXPECT_TRUE(library->IsBroadcastDiscoveryRunning());
}

TEST(BroadcastDiscovery, StartStopStartAndStopWithoutStart)
{
    std::unique_ptr<TransportLibrary> library = Library();
    const int host = library->AddHost(Topology(), "127.0.0.1", 0, 0, 0);
    LogCapture log;
    library->StopBroadcastDiscovery();
    EXPECT_TRUE(log.Contains("Broadcasting socket doesn't exist"));
    EXPECT_FALSE(library->IsBroadcastDiscoveryRunning());
    uint8_t error = kTransportOk;
    ASSERT_TRUE(library->StartBroadcastDiscovery(host, 9000, 1, 1, 1, "x", 1, 1000, error));
    library->StopBroadcastDiscovery();
    // Until the network thread has taken the stop, a start is refused.
    bool refused = false;
    ASSERT_TRUE(Eventually(
        [&]
        {
            if (library->StartBroadcastDiscovery(host, 9000, 1, 1, 1, "x", 1, 1000, error))
                return true;
            refused = refused || error == kTransportBadOperation;
            return false;
        }));
    EXPECT_TRUE(library->IsBroadcastDiscoveryRunning());
    if (refused)
    {
        EXPECT_TRUE(log.Contains("Broadcast discovery has been already running"));
    }
}

TEST(BroadcastDiscovery, AnEmptyAddressTableRefusesStarts)
{
    std::unique_ptr<TransportLibrary> library = Library();
    library->SetBroadcastAddresses(nullptr, 0);
    const int host = library->AddHost(Topology(), "127.0.0.1", 0, 0, 0);
    uint8_t error = kTransportOk;
    EXPECT_FALSE(library->StartBroadcastDiscovery(host, 9000, 1, 1, 1, "x", 1, 10, error));
    EXPECT_EQ(error, kTransportBadOperation);
}

TEST(BroadcastDiscovery, AListenerWithTheCredentialsGetsTheAnnouncement)
{
    LogCapture log;
    std::unique_ptr<TransportLibrary> library = Library();
    const int announcer = library->AddHost(Topology(), "127.0.0.1", 0, 0, 0);
    // Broadcasts reach sockets bound to every interface.
    const int listener = library->AddHost(Topology(), nullptr, 0, 0, 0);
    const int stranger = library->AddHost(Topology(), nullptr, 0, 0, 0);
    const uint16_t listenerPort = LocalPort(library->HostAt(listener)->core.SocketHandle());
    const uint16_t announcerPort = LocalPort(library->HostAt(announcer)->core.SocketHandle());
    uint8_t error = kTransportOk;
    library->SetBroadcastCredentials(listener, 5, 1, 2, error);
    library->SetBroadcastCredentials(stranger, 5, 1, 3, error);
    ASSERT_TRUE(library->StartBroadcastDiscovery(announcer, listenerPort, 5, 1, 2, "game", 4, 10, error));
    int size = 0;
    uint16_t connection = 7;
    uint8_t channel = 7;
    char buffer[64];
    ASSERT_TRUE(Eventually(
        [&]
        {
            error = kTransportOk;
            return library->ReceiveFromHost(listener, connection, channel, buffer, sizeof(buffer), size, error) ==
                   kEventBroadcast;
        }));
    EXPECT_EQ(connection, 0);
    EXPECT_EQ(size, 0);
    char small[2];
    int received = 0;
    library->GetBroadcastConnectionMessage(listener, small, sizeof(small), received, error);
    EXPECT_EQ(error, kTransportMessageTooLong);
    EXPECT_EQ(received, 4);
    library->GetBroadcastConnectionMessage(listener, buffer, sizeof(buffer), received, error);
    EXPECT_EQ(error, kTransportOk);
    EXPECT_EQ(std::string(buffer, size_t(received)), "game");
    char text[255];
    EXPECT_EQ(library->GetBroadcastConnectionInfo(listener, text, sizeof(text), error), int(announcerPort));
    EXPECT_NE(std::string(text).find("127.0.0.1"), std::string::npos) << text;
    // Announced to the stranger, whose credentials differ: it reports nothing.
    library->StopBroadcastDiscovery();
    ASSERT_TRUE(Eventually([&] { return !library->IsBroadcastDiscoveryRunning(); }));
    const uint16_t strangerPort = LocalPort(library->HostAt(stranger)->core.SocketHandle());
    ASSERT_TRUE(library->StartBroadcastDiscovery(announcer, strangerPort, 5, 1, 2, "game", 4, 10, error));
    EXPECT_TRUE(Eventually([&] { return log.Contains("incoming broadcast packet has wrong credentials"); }));
    EXPECT_EQ(library->ReceiveFromHost(stranger, connection, channel, buffer, sizeof(buffer), size, error), kEventNone);
    // Neither host's data event is a broadcast.
    library->GetBroadcastConnectionMessage(stranger, buffer, sizeof(buffer), received, error);
    EXPECT_EQ(error, kTransportBadOperation);
    library->StopBroadcastDiscovery();
}
} // namespace
