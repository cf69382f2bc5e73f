/*
 * Runs TransportLibrary end to end against real loopback sockets, mostly with its network thread
 * running. Adding and removing a host take effect in steps: the caller asks, the network thread
 * picks it up, and the result shows after a hand-off, so tests poll with HandOffUntil before they
 * rely on a state. Tests that need a host frozen in its first state set reactor model 2, which
 * starts no thread. Refusals are checked by return value and by exact log text, so rewording a
 * message breaks tests here.
 */
#include "Runtime/Transport/TransportLibrary.h"

#include "Runtime/Transport/TransportFrameHook.h"
#include "Runtime/Transport/UdpSocket.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
// One reliable channel is the smallest config these tests use to bring a host up; the count covers
// default connections only.
HostTopology DefaultTopology(uint16_t connections = 4)
{
    ConnectionConfig config;
    config.AddChannel(kQosReliable);
    return HostTopology(config, connections);
}

// Hand-offs until the condition holds; the network thread decides when
// hosts come back, so a loaded machine only makes this slower.
template <typename F> bool HandOffUntil(TransportLibrary& library, F condition)
{
    // The condition is tested before the deadline, so one that already holds returns true without
    // any hand-off. After ten seconds the result is false and the calling test fails instead of
    // hanging.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        library.HandOff();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Tests bind port 0 and let the system choose, so the real port has to be read back from the
// socket. The host must still exist, since the pointer is used unchecked.
uint16_t PortOf(TransportLibrary& library, int hostId)
{
    return LocalPort(library.HostAt(hostId)->core.SocketHandle());
}

// Linux lists each thread of the process as a directory under /proc/self/task, with its name in
// the comm file. Returns -1 if the listing cannot be opened.
int CountThreadsNamed(const std::string& name)
{
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return -1;
    while (dirent* entry = readdir(tasks))
    {
        // Skips "." and "..", which are not threads.
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string line;
        std::getline(comm, line);
        // A thread that ends between the listing and the open leaves the line empty, so it is
        // simply not counted.
        count += line == name ? 1 : 0;
    }
    closedir(tasks);
    return count;
}

TEST(TransportLibrary, InitTwiceKeepsTheFirstAndShutdownEndsIt)
{
    // Clears an instance that an earlier test may have left, so the check below starts from a
    // known state.
    TransportLibrary::Shutdown();
    EXPECT_FALSE(TransportLibrary::IsStarted());
    GlobalConfig first;
    first.m_MaxPacketSize = 1800;
    TransportLibrary::Init(&first);
    ASSERT_TRUE(TransportLibrary::IsStarted());
    TransportLibrary* library = TransportLibrary::Get();
    EXPECT_EQ(GetINetwork(), library);
    EXPECT_TRUE(IsFrameHookInstalled());
    // The second Init must change nothing: same pointer, and still 1800 rather than the default
    // 2000 that a null config gives further down.
    TransportLibrary::Init(nullptr);
    EXPECT_EQ(TransportLibrary::Get(), library);
    EXPECT_EQ(library->GetMaxPacketSize(), 1800);
    TransportLibrary::Shutdown();
    EXPECT_FALSE(TransportLibrary::IsStarted());
    EXPECT_EQ(TransportLibrary::Get(), nullptr);
    EXPECT_EQ(GetINetwork(), nullptr);
    EXPECT_FALSE(IsFrameHookInstalled());
    // Shutdown with nothing started has to be harmless, and a later Init must work again.
    TransportLibrary::Shutdown();
    TransportLibrary::Init(nullptr);
    EXPECT_EQ(TransportLibrary::Get()->GetMaxPacketSize(), 2000);
    TransportLibrary::Shutdown();
}

TEST(TransportLibrary, RunsAQnetThreadWhileItLives)
{
    // Counted relative to the start, so threads of that name from elsewhere in the process do not
    // upset the result.
    const int before = CountThreadsNamed("QNET");
    {
        TransportLibrary library;
        EXPECT_EQ(CountThreadsNamed("QNET"), before + 1);
    }
    // A joined thread may linger in /proc for a moment while the kernel reaps it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (CountThreadsNamed("QNET") != before && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(CountThreadsNamed("QNET"), before);
    GlobalConfig none;
    // With model 2 the library is built without a running network thread, which other tests use to
    // keep host states still.
    none.m_ReactorModel = 2;
    TransportLibrary library(&none);
    EXPECT_FALSE(library.Thread().IsRunning());
}

TEST(TransportLibrary, AddHostThenASecondOnItsPortThenRemove)
{
    LogCapture log;
    TransportLibrary library;
    // Port 0 asks the system for a free port, so parallel runs do not collide.
    const int id = library.AddHost(DefaultTopology(), "127.0.0.1", 0, 0, 0);
    ASSERT_EQ(id, 0);
    EXPECT_EQ(library.GetMaxPacketSize(), 2000);
    const uint16_t port = PortOf(library, id);
    // Starts at 0, a valid id, so the -1 below can only come from AddHost.
    int second = 0;
    CaptureStdout([&] { second = library.AddHost(DefaultTopology(), "127.0.0.1", port, 0, 0); });
    EXPECT_EQ(second, -1);
    EXPECT_TRUE(log.Contains("Cannot open socket on ip {127.0.0.1} and port {" + std::to_string(port) +
                             "}; check please your network, most probably port has been already occupied"));
    // The failed add must not leave an entry behind: only the first host is counted.
    EXPECT_EQ(library.HostTableSize(), 1);
    ASSERT_TRUE(HandOffUntil(library, [&] { return library.HostAt(id)->state.load() == kHostActive; }));
    EXPECT_TRUE(library.RemoveHost(id));
    // RemoveHost only requests the removal. The entry turns null later, through the hand-offs, and
    // only then may the port be bound again.
    ASSERT_TRUE(HandOffUntil(library, [&] { return library.HostAt(id) == nullptr; }));
    // The port is free again once the host is gone.
    EXPECT_EQ(library.AddHost(DefaultTopology(), "127.0.0.1", port, 0, 0), 0);
}

TEST(TransportLibrary, ServedHostsReadTheirDatagrams)
{
    // Both reactor models that run a thread must read the socket, so the same traffic is sent
    // under each.
    for (uint8_t model : {0, 1})
    {
        GlobalConfig config;
        config.m_ReactorModel = model;
        config.m_ThreadAwakeTimeout = 1;
        TransportLibrary library(&config);
        const int id = library.AddHost(DefaultTopology(), "127.0.0.1", 0, 0, 0);
        ASSERT_EQ(id, 0);
        // Sending waits until the thread serves the host.
        ASSERT_TRUE(HandOffUntil(library, [&] { return library.HostAt(id)->state.load() == kHostActive; }));
        const int sender = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(PortOf(library, id));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Three bytes of "abc" are no valid packet, so each datagram read shows up as a dropped
        // one. A count of exactly 3 proves that all were received.
        for (int i = 0; i < 3; ++i)
            sendto(sender, "abc", 3, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
        close(sender);
        // The model is cast to int because a uint8_t would print as a character.
        EXPECT_TRUE(HandOffUntil(library, [&] { return library.HostAt(id)->core.DroppedDatagrams() == 3; }))
            << int(model);
    }
}

TEST(TransportLibrary, The17thHostIsRefusedAndAFreedIdIsReused)
{
    LogCapture log;
    TransportLibrary library;
    // Ids are handed out in order, 0 to 15, so the loop index is also the expected id.
    for (int i = 0; i < kMaxHosts; ++i)
        ASSERT_EQ(library.AddHost(DefaultTopology(1), "127.0.0.1", 0, 0, 0), i);
    EXPECT_EQ(library.AddHost(DefaultTopology(1), "127.0.0.1", 0, 0, 0), -1);
    EXPECT_TRUE(log.Contains("maximum hosts cannot exceed {16}"));
    ASSERT_TRUE(HandOffUntil(library, [&] { return library.HostAt(5)->state.load() == kHostActive; }));
    ASSERT_TRUE(library.RemoveHost(5));
    // Refused until the network thread has let it go.
    ASSERT_TRUE(HandOffUntil(library, [&] { return library.HostAt(5) == nullptr; }));
    // The other 15 hosts are still present, so 5 is the only id that can come back.
    EXPECT_EQ(library.AddHost(DefaultTopology(1), "127.0.0.1", 0, 0, 0), 5);
}

TEST(TransportLibrary, RemoveWhileAddingAndTheRemoveTexts)
{
    LogCapture log;
    GlobalConfig config;
    config.m_ReactorModel = 2; // no thread: the host stays "adding"
    TransportLibrary library(&config);
    // An empty table gets its own message; the out-of-range text with a max id appears only once a
    // host exists.
    EXPECT_FALSE(library.RemoveHost(0));
    EXPECT_TRUE(log.Contains("host id out of bound id {0} no host exists"));
    ASSERT_EQ(library.AddHost(DefaultTopology(), "127.0.0.1", 0, 0, 0), 0);
    EXPECT_EQ(library.HostAt(0)->state.load(), uint32_t(kHostAdding));
    // Removal is accepted even though the host was never activated. A second request is refused
    // because the first is still pending, and without a thread it stays pending.
    EXPECT_TRUE(library.RemoveHost(0));
    EXPECT_FALSE(library.RemoveHost(0));
    EXPECT_TRUE(log.Contains("host id {0} has been already in removed queue, wait for notification please"));
    uint8_t error = kTransportOk;
    // A host waiting for removal already counts as deleted for CheckHost, although its entry is
    // still in the table.
    EXPECT_EQ(library.CheckHost(0, error), nullptr);
    EXPECT_EQ(error, kTransportBadHost);
    EXPECT_TRUE(log.Contains("host id {0} has been already deleted"));
    // With one host in the table the highest id is 0, hence "max id {0}" for id 3.
    EXPECT_FALSE(library.RemoveHost(3));
    EXPECT_TRUE(log.Contains("host id out of bound id {3} max id {0}"));
    error = kTransportOk;
    EXPECT_EQ(library.CheckHost(-1, error), nullptr);
    EXPECT_TRUE(log.Contains("host id out of bound id {-1} max id should be greater 0 and less than {1}"));
    // The web socket host has a reserved id outside the normal table, so it is reported with its
    // own text instead of a range error.
    EXPECT_EQ(library.CheckHost(kWebSocketHostId, error), nullptr);
    EXPECT_TRUE(log.Contains("web socket host doesn't exist"));
}

TEST(TransportLibrary, RemoveWhileAddingCompletesOnceTheThreadAddedIt)
{
    TransportLibrary library;
    ASSERT_EQ(library.AddHost(DefaultTopology(), "127.0.0.1", 0, 0, 0), 0);
    // No wait for the active state here: the request may arrive before or after the thread has
    // added the host, and must complete either way.
    EXPECT_TRUE(library.RemoveHost(0));
    ASSERT_TRUE(HandOffUntil(library, [&] { return library.HostAt(0) == nullptr; }));
    LogCapture log;
    // The freed entry still lies within the table, so the answer is "already deleted", not the "no
    // host exists" of an empty table.
    EXPECT_FALSE(library.RemoveHost(0));
    EXPECT_TRUE(log.Contains("host id {0} has been already deleted"));
}

TEST(TransportLibrary, RefusedHostsLeaveNoTrace)
{
    LogCapture log;
    TransportLibrary library;
    // The fourth argument asks for network simulation, which this build refuses.
    EXPECT_EQ(library.AddHost(DefaultTopology(), "127.0.0.1", 0, 1, 0), -1);
    EXPECT_TRUE(log.Contains("network simulation allowed only for editor or developer build or in debug mode only"));
    // 1900 bytes do not fit the 2000-byte buffers with their fields.
    ConnectionConfig big;
    // The packet must fit the buffer together with kPacketBufferHeaderSize. 1900 is too much for
    // 2000 bytes, yet passes at the end of this test with 2100.
    big.SetPacketSize(1900);
    EXPECT_EQ(library.AddHost(HostTopology(big, 1), "127.0.0.1", 0, 0, 0), -1);
    EXPECT_TRUE(log.Contains("Packet size {1900} exceeds buffer room {" +
                             std::to_string(2000 - kPacketBufferHeaderSize) + "}"));
    // Past the 16-bit connection ids.
    HostTopology wide(ConnectionConfig(), 65535);
    // Slots are 65535 default connections, one special and the unused slot 0, which makes 65537.
    wide.AddSpecialConnectionConfig(ConnectionConfig());
    EXPECT_EQ(library.AddHost(wide, "127.0.0.1", 0, 0, 0), -1);
    EXPECT_TRUE(log.Contains("Connection slots {65537} exceed the connection id range {65535}"));
    // A time-out of days over a 1 ms tick.
    ConnectionConfig slowPing;
    slowPing.m_MinUpdateTimeout = 1;
    // This is 4294967280 ms; the span in the message is one more, and at a 1 ms tick it would need
    // that many timer slots.
    slowPing.m_DisconnectTimeout = 0xFFFFFFF0u;
    EXPECT_EQ(library.AddHost(HostTopology(slowPing, 1), "127.0.0.1", 0, 0, 0), -1);
    EXPECT_TRUE(log.Contains("Timer span {4294967281} ms over a tick of {1} ms needs more than {1048576} timer slots"));
    // None of the four refusals may leave a table entry.
    EXPECT_EQ(library.HostTableSize(), 0);
    GlobalConfig roomy;
    roomy.m_MaxPacketSize = 2100;
    TransportLibrary larger(&roomy);
    EXPECT_EQ(larger.AddHost(HostTopology(big, 1), "127.0.0.1", 0, 0, 0), 0);
}

TEST(TransportLibrary, ConnectionIdClaims)
{
    LogCapture log;
    GlobalConfig config;
    // No network thread runs, so nothing but the claims below changes slot states.
    config.m_ReactorModel = 2;
    TransportLibrary library(&config);
    HostTopology topology = DefaultTopology(4);
    topology.AddSpecialConnectionConfig(ConnectionConfig());
    topology.AddSpecialConnectionConfig(ConnectionConfig());
    const int id = library.AddHost(topology, "127.0.0.1", 0, 0, 0);
    ASSERT_GE(id, 0);
    TransportHost& host = *library.HostAt(id);
    // Seven slots: slot 0, special ids 1 and 2, then default ids 3 to 6.
    EXPECT_EQ(host.SlotCount(), 7u);
    // Asking for id 0 means any free default connection. The four come in order, and the fifth
    // request gets 0, which means none is left.
    for (uint16_t expected : {3, 4, 5, 6, 0})
        EXPECT_EQ(library.ClaimConnectionId(host, 0), expected);
    // A special connection is claimed by its own id. Repeating the claim fails and returns 0.
    EXPECT_EQ(library.ClaimConnectionId(host, 2), 2);
    EXPECT_EQ(library.ClaimConnectionId(host, 2), 0);
    EXPECT_TRUE(log.Contains(" Connection {2} has been already in use"));
    // Id 3 is a default connection and cannot be requested by number; only ids up to the special
    // count can.
    EXPECT_EQ(library.ClaimConnectionId(host, 3), 0);
    EXPECT_TRUE(log.Contains("connection Id {3} greater then registered amount of connection exceptions"));
    // Slot 1 was never asked for and stays free, while the refused repeat left slot 2 claimed.
    EXPECT_EQ(host.slots[1]->state.load(), uint32_t(kConnectionFree));
    EXPECT_EQ(host.slots[2]->state.load(), uint32_t(kConnectionClaimed));
}

TEST(TransportLibrary, StatisticsAndPacketStats)
{
    TransportLibrary library;
    EXPECT_EQ(library.GetCurrentIncomingMessageAmount(), 0u);
    EXPECT_EQ(library.GetCurrentOutgoingMessageAmount(), 0u);
    library.AddIncomingMessages(3);
    EXPECT_EQ(library.GetCurrentIncomingMessageAmount(), 3u);
    const uint32_t a = library.GetNetworkTimestamp();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Unsigned subtraction gives the right difference even if the timestamp wraps between the two
    // reads.
    EXPECT_GE(library.GetNetworkTimestamp() - a, 5u);
    library.SetPacketStat(1, 254, 9);
    EXPECT_EQ(library.GetPacketStat(1, 254), 9);
    // Index 255 and a first argument of 2 are out of range: the writes are ignored and the reads
    // give 0.
    library.SetPacketStat(0, 255, 9);
    library.SetPacketStat(2, 1, 9);
    EXPECT_EQ(library.GetPacketStat(0, 255), 0);
    EXPECT_EQ(library.GetPacketStat(2, 1), 0);
}

TEST(TransportLibrary, IdleThreadSleepsOnItsSemaphore)
{
    TransportLibrary library;
    const int id = library.AddHost(DefaultTopology(), "127.0.0.1", 0, 0, 0);
    ASSERT_TRUE(HandOffUntil(library, [&] { return library.HostAt(id)->state.load() == kHostActive; }));
    // With its only host gone the thread has nothing to serve and should block instead of
    // spinning.
    library.RemoveHost(id);
    ASSERT_TRUE(HandOffUntil(library, [&] { return library.HostAt(id) == nullptr; }));
    const uint32_t passes = library.Thread().PassCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // At most the pass that found the list empty.
    EXPECT_LE(library.Thread().PassCount(), passes + 1);
    // The sleeping thread must wake for new work; reaching the active state proves that it did.
    EXPECT_EQ(library.AddHost(DefaultTopology(), "127.0.0.1", 0, 0, 0), 0);
    EXPECT_TRUE(HandOffUntil(library, [&] { return library.HostAt(0)->state.load() == kHostActive; }));
}
} // namespace
