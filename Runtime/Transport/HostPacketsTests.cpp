// Two hosts of one library talking over loopback, directly or through a
// relay that drops, duplicates, reorders and delays datagrams.
#include "Runtime/Transport/TransportLibrary.h"

#include "Runtime/Transport/PacketFormat.h"
#include "Runtime/Transport/UdpSocket.h"
#include "Tests/Support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// Binds to port 0, so the kernel picks a free port and tests can run side by side without
// clashing. The chosen port comes back through the argument in host byte order, and the caller
// owns the descriptor and must close it.
int BoundLoopbackSocket(uint16_t& port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    // After the bind the address still holds port 0. Reading it back from the socket is what
    // yields the number that others can send to.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// Takes the port in host byte order, as BoundLoopbackSocket gives it, and converts it here.
// Converting at the call site as well would swap the bytes twice on a little-endian machine.
sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Forwards between one client and a server, with seeded impairments: each
// datagram may be dropped, sent twice, and is held for a random delay, so
// that later ones overtake it.
class ImpairmentRelay
{
public:
    // The defaults impair nothing: every datagram is forwarded once, with no added delay. A test
    // raises just the settings it needs.
    struct Settings
    {
        // Seeds the one generator behind drops, copies and delays. The draws repeat from run to
        // run, but which datagram meets which draw still depends on the order of arrival.
        uint32_t seed = 1;
        double drop = 0.0;
        double duplicate = 0.0;
        // Upper bound, inclusive, of a uniform whole number of milliseconds drawn separately for
        // each copy: 15 gives delays of 0 to 15 ms.
        uint32_t maxDelayMs = 0;
        // Each datagram with this chance is held for holdMs while the others
        // go at once: a reordering link.
        double holdBack = 0.0;
        // Added on top of the random delay, and without effect while holdBack is 0.
        uint32_t holdMs = 0;
        // Holds the client's first user packet back until its next one has
        // gone to the server, then sends it.
        bool holdFirstData = false;
    };
    // The thread starts last, in the body, because Run polls both sockets at once and they must be
    // bound by then. The second port is of no interest: the server learns it from the datagrams it
    // receives.
    ImpairmentRelay(uint16_t serverPort, const Settings& settings)
        : m_Server(Loopback(serverPort)), m_Settings(settings)
    {
        m_ClientSide = BoundLoopbackSocket(m_Port);
        uint16_t unused = 0;
        m_ServerSide = BoundLoopbackSocket(unused);
        m_Thread = std::thread([this] { Run(); });
    }
    // Run sees the flag within about a millisecond, when its poll times out. The join has to come
    // before the closes, or the thread could still poll or send on closed descriptors. Datagrams
    // still held are discarded.
    ~ImpairmentRelay()
    {
        m_Quit = true;
        m_Thread.join();
        close(m_ClientSide);
        close(m_ServerSide);
    }
    // The port a client connects to in place of the server's. The server in turn sees the relay's
    // other socket as its peer.
    uint16_t Port() const { return m_Port; }
    // Turns true when the first user packet is stashed and stays true after that packet has been
    // sent on, so it tells that the withholding has begun, not that it still lasts.
    bool Withholding() const { return m_Withholding.load(); }

private:
    // A datagram waiting in the relay, with its own copy of the bytes, the direction it travels
    // and the earliest time it may leave.
    struct Held
    {
        Clock::time_point due;
        bool toServer;
        std::vector<uint8_t> bytes;
    };
    // Reads one datagram and decides its fate: stashed, dropped, or queued once or twice in m_Held
    // with a due time. Nothing is sent from here; Run sends what is due, so a short delay can
    // overtake a longer one.
    void Take(int fd, bool toServer, std::mt19937& random)
    {
        // Larger than the biggest UDP payload, so a datagram is not cut short on its way through.
        uint8_t bytes[70000];
        sockaddr_in from{};
        socklen_t length = sizeof(from);
        // Without MSG_DONTWAIT a socket reported readable that then has nothing to give would
        // block the thread, and with it both directions and the destructor's join.
        const ssize_t n = recvfrom(fd, bytes, sizeof(bytes), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
        if (n <= 0)
            return;
        // The client's address is learnt from its traffic, and the latest sender wins. That is
        // enough for one client; with two, the replies for both would go to whichever spoke last.
        if (toServer)
            m_Client = from;
        // A user packet (not a system one, id 0) with more than its header and acks.
        const bool data = toServer && n > 12 && (bytes[0] | bytes[1]) != 0;
        // The flag, not the stash, limits this to the first user packet: the stash is emptied
        // again later while the flag stays set. Handshake and ping packets carry id 0 and pass, so
        // the connection can still be established.
        if (data && m_Settings.holdFirstData && !m_Withholding.load())
        {
            m_Withheld.assign(bytes, bytes + n);
            m_Withholding = true;
            return;
        }
        // The second user packet is queued ahead of the stashed one, both due now. Run walks
        // m_Held from the front, so the server gets them in reversed order. With the stash empty
        // and the flag set, later packets take the normal path below.
        if (data && !m_Withheld.empty())
        {
            m_Held.push_back(Held{Clock::now(), true, std::vector<uint8_t>(bytes, bytes + n)});
            m_Held.push_back(Held{Clock::now(), true, std::move(m_Withheld)});
            m_Withheld.clear();
            return;
        }
        // Draws lie in the range from 0 up to but not including 1, so a chance of 0.0 is never met
        // by the strict comparisons below.
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        if (unit(random) < m_Settings.drop)
            return;
        // Each copy draws its own delay in the loop below, so a duplicate may come long after the
        // first copy, or with other datagrams in between.
        const int copies = unit(random) < m_Settings.duplicate ? 2 : 1;
        for (int i = 0; i < copies; ++i)
        {
            // The modulus is one more than the maximum so that the maximum itself can occur. A
            // maximum of 0 takes no draw at all, which leaves the generator's sequence to the
            // other settings.
            uint32_t delay = m_Settings.maxDelayMs == 0 ? 0 : uint32_t(random() % (m_Settings.maxDelayMs + 1));
            if (m_Settings.holdBack > 0.0 && unit(random) < m_Settings.holdBack)
                delay += m_Settings.holdMs;
            m_Held.push_back(Held{Clock::now() + std::chrono::milliseconds(delay), toServer,
                                  std::vector<uint8_t>(bytes, bytes + n)});
        }
    }
    // The body of the relay's thread: wait briefly, take at most one datagram from each side, then
    // send all that is due. The held list, the stash and the client's address are touched on this
    // thread alone and so need no lock.
    void Run()
    {
        std::mt19937 random(m_Settings.seed);
        while (!m_Quit)
        {
            pollfd fds[2] = {{m_ClientSide, POLLIN, 0}, {m_ServerSide, POLLIN, 0}};
            // The 1 ms limit matters even with no traffic: it bounds how late a held datagram
            // leaves and how long the destructor waits.
            poll(fds, 2, 1);
            if (fds[0].revents & POLLIN)
                Take(m_ClientSide, true, random);
            if (fds[1].revents & POLLIN)
                Take(m_ServerSide, false, random);
            // Read after the datagrams were taken, so one queued without delay is already due and
            // leaves in this same pass.
            const Clock::time_point now = Clock::now();
            // The index advances only past datagrams that stay. After an erase the next one has
            // moved into the same position, and stepping on would skip it until a later pass.
            // Datagrams due together leave in the order they were queued.
            for (size_t i = 0; i < m_Held.size();)
            {
                if (m_Held[i].due > now)
                {
                    ++i;
                    continue;
                }
                const Held& held = m_Held[i];
                // Traffic for the server leaves from the server-side socket, so the server's
                // answers return to that socket and are recognised by it as bound for the client.
                // Until a client has spoken its port is 0 and a datagram for it is discarded.
                if (held.toServer)
                    sendto(m_ServerSide, held.bytes.data(), held.bytes.size(), 0,
                           reinterpret_cast<const sockaddr*>(&m_Server), sizeof(m_Server));
                else if (m_Client.sin_port != 0)
                    sendto(m_ClientSide, held.bytes.data(), held.bytes.size(), 0,
                           reinterpret_cast<const sockaddr*>(&m_Client), sizeof(m_Client));
                // Ends the life of the reference taken above, so it has to follow the send.
                m_Held.erase(m_Held.begin() + long(i));
            }
        }
    }
    sockaddr_in m_Server;
    sockaddr_in m_Client{};
    Settings m_Settings;
    int m_ClientSide = -1;
    int m_ServerSide = -1;
    uint16_t m_Port = 0;
    // In order of arrival, not of due time; Run therefore scans the whole list on each pass.
    std::vector<Held> m_Held;
    // The stashed first user packet; empty before it comes and again once it has been queued.
    std::vector<uint8_t> m_Withheld;
    std::atomic<bool> m_Withholding{false};
    std::atomic<bool> m_Quit{false};
    std::thread m_Thread;
};

// One event as Receive returned it, with a copy of its payload, since the buffer it was received
// into is used again for the next event.
struct Received
{
    TransportEventType type;
    int host;
    uint16_t connection;
    uint8_t channel;
    uint8_t error;
    std::vector<uint8_t> bytes;
};

// A library with a server host and a client host on 127.0.0.1.
class TwoHosts
{
public:
    // Both hosts get the same configuration unless a second one is given, which is how a test sets
    // up a mismatch. Each host asks for port 0, so the server's real port is read back from its
    // socket before anyone can connect.
    explicit TwoHosts(const ConnectionConfig& config, const ConnectionConfig* clientConfig = nullptr)
    {
        GlobalConfig global;
        global.m_ThreadAwakeTimeout = 1;
        library.reset(new TransportLibrary(&global));
        server = library->AddHost(HostTopology(config, 4), "127.0.0.1", 0, 0, 0);
        client =
            library->AddHost(HostTopology(clientConfig != nullptr ? *clientConfig : config, 4), "127.0.0.1", 0, 0, 0);
        serverPort = LocalPort(library->HostAt(server)->core.SocketHandle());
    }
    // Receives until the predicate holds on what came so far, or the time is up.
    bool PumpUntil(const std::function<bool()>& done, int seconds = 20)
    {
        // The predicate runs before each Receive, so it sees events already recorded and may do
        // work of its own, such as sending the next messages. One that always returns false makes
        // this a plain wait that goes on collecting events for the given time.
        const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
        std::vector<uint8_t> buffer(70000);
        while (!done())
        {
            if (Clock::now() > end)
                return false;
            int host = -1;
            uint16_t connection = 0;
            uint8_t channel = 0;
            int size = 0;
            uint8_t error = kTransportOk;
            const TransportEventType type =
                library->Receive(host, connection, channel, buffer.data(), int(buffer.size()), size, error);
            // The pause applies just when nothing was waiting. After an event the loop goes
            // straight on, so a backlog is taken without a millisecond lost per message.
            if (type == kEventNone)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            events.push_back(Received{type, host, connection, channel, error,
                                      std::vector<uint8_t>(buffer.begin(), buffer.begin() + size)});
        }
        return true;
    }
    // Counts over all events since the hosts were made, as the list is not cleared. A test that
    // wants a second message has to wait for a count of 2.
    size_t Count(TransportEventType type, int host) const
    {
        return size_t(std::count_if(events.begin(), events.end(),
                                    [&](const Received& r) { return r.type == type && r.host == host; }));
    }
    // The pointer leads into the events vector, so it is valid until the next event is recorded:
    // use it before pumping again. Null when there is no such event.
    const Received* First(TransportEventType type, int host) const
    {
        for (const Received& r : events)
            if (r.type == type && r.host == host)
                return &r;
        return nullptr;
    }
    // Connects the client to a port (the server's unless given) and waits for
    // the connect events of both sides.
    uint16_t ConnectBoth(uint16_t port = 0)
    {
        // To be used once per pair of hosts, since it waits for exactly one connect event on each
        // side. The id returned is the client's; the server's own id for the same connection comes
        // from ServerConnection.
        uint8_t error = kTransportOk;
        const uint16_t id = library->Connect(client, "127.0.0.1", port != 0 ? port : serverPort, 0, error);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one. A failure here therefore does not end the calling test.
        EXPECT_NE(id, 0);
        EXPECT_EQ(error, kTransportOk);
        EXPECT_TRUE(PumpUntil([&] { return Count(kEventConnect, server) == 1 && Count(kEventConnect, client) == 1; }));
        return id;
    }
    // Needs the server's connect event to have been recorded, as after ConnectBoth; before that
    // First gives null and this would read through it.
    uint16_t ServerConnection() const { return First(kEventConnect, server)->connection; }

    std::unique_ptr<TransportLibrary> library;
    int server = -1;
    int client = -1;
    uint16_t serverPort = 0;
    std::vector<Received> events;
};

// The one channel has index 0, which is why the tests built on this send on channel 0.
ConnectionConfig OneChannel(uint8_t qos)
{
    ConnectionConfig config;
    config.AddChannel(qos);
    config.m_MinUpdateTimeout = 1;
    return config;
}

// A payload that identifies itself: the value in the first four bytes, in the machine's own order,
// and its low byte repeated to the end. Number(258, 6) on a little-endian machine is 2, 1, 0, 0,
// 2, 2. The size must be at least 4, or the copy runs past the vector.
std::vector<uint8_t> Number(uint32_t value, size_t size = 4)
{
    std::vector<uint8_t> bytes(size, uint8_t(value));
    std::memcpy(bytes.data(), &value, sizeof(value));
    return bytes;
}

// The inverse of Number. It reads four bytes unconditionally, so the payload must have at least
// that many.
uint32_t NumberOf(const std::vector<uint8_t>& bytes)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data(), sizeof(value));
    return value;
}

TEST(HostPackets, ConnectSendBothWaysAndDisconnect)
{
    TwoHosts hosts(OneChannel(kQosReliable));
    const uint16_t id = hosts.ConnectBoth();
    uint8_t error = kTransportOk;
    const char hello[] = "hello";
    // Five bytes leave out the terminating zero, so the received bytes compare equal to the
    // five-character string.
    ASSERT_TRUE(hosts.library->Send(hosts.client, id, 0, hello, 5, error));
    ASSERT_TRUE(hosts.PumpUntil([&] { return hosts.Count(kEventData, hosts.server) == 1; }));
    const Received* data = hosts.First(kEventData, hosts.server);
    EXPECT_EQ(std::string(data->bytes.begin(), data->bytes.end()), "hello");
    EXPECT_EQ(data->connection, hosts.ServerConnection());
    // The server answers with its own id for the connection, taken from its connect event. The
    // client's id belongs to the other host's numbering and need not be equal.
    ASSERT_TRUE(hosts.library->Send(hosts.server, hosts.ServerConnection(), 0, "back", 4, error));
    ASSERT_TRUE(hosts.PumpUntil([&] { return hosts.Count(kEventData, hosts.client) == 1; }));
    ASSERT_TRUE(hosts.library->Disconnect(hosts.client, id, error));
    // The side that disconnects gets an event too, so both are awaited; the check of the freed
    // slot below depends on that.
    ASSERT_TRUE(hosts.PumpUntil(
        [&] {
            return hosts.Count(kEventDisconnect, hosts.server) == 1 && hosts.Count(kEventDisconnect, hosts.client) == 1;
        }));
    // A result of kTransportOk sets an announced leave apart from a time-out, which would show the
    // same event with another error.
    EXPECT_EQ(hosts.First(kEventDisconnect, hosts.server)->error, kTransportOk);
    // The freed ids are handed out again.
    EXPECT_EQ(hosts.library->HostAt(hosts.client)->slots[id]->state.load(), uint32_t(kConnectionFree));
}

TEST(HostPackets, SendToAClosedConnectionIsReported)
{
    TwoHosts hosts(OneChannel(kQosReliable));
    const uint16_t id = hosts.ConnectBoth();
    uint8_t error = kTransportOk;
    // Nothing is pumped between this and the Send below, so the refusal has to come from the
    // client's own state and not from an answer of the server.
    ASSERT_TRUE(hosts.library->Disconnect(hosts.client, id, error));
    EXPECT_FALSE(hosts.library->Send(hosts.client, id, 0, "x", 1, error));
    EXPECT_EQ(error, kTransportBadConnection);
    EXPECT_FALSE(hosts.library->Disconnect(hosts.client, id, error)) << "twice";
}

TEST(HostPackets, AMismatchedConfigurationIsRefused)
{
    // The client has one channel more than the server, so the two configurations differ although
    // the first channel is the same in both.
    ConnectionConfig other = OneChannel(kQosReliable);
    other.AddChannel(kQosUnreliable);
    TwoHosts hosts(OneChannel(kQosReliable), &other);
    // Connecting and pumping both happen inside the capture, since the log line is written while
    // the attempt is under way.
    std::string log = CaptureStdout(
        [&]
        {
            uint8_t error = kTransportOk;
            // The returned id is ignored on purpose: the attempt starts normally, and the refusal
            // shows later as a disconnect event carrying the error.
            hosts.library->Connect(hosts.client, "127.0.0.1", hosts.serverPort, 0, error);
            EXPECT_TRUE(hosts.PumpUntil([&] { return hosts.Count(kEventDisconnect, hosts.client) == 1; }));
        });
    EXPECT_EQ(hosts.First(kEventDisconnect, hosts.client)->error, kTransportConfigMismatch);
    EXPECT_NE(log.find("Log: Channel configuration mismatch"), std::string::npos) << log;
    EXPECT_EQ(hosts.Count(kEventConnect, hosts.server), 0u);
}

TEST(HostPackets, AnotherLibraryVersionIsRefusedWithReason9)
{
    // The request is written by hand from a plain socket, since a host of this library would send
    // its own version.
    TwoHosts hosts(OneChannel(kQosReliable));
    uint16_t port = 0;
    const int fd = BoundLoopbackSocket(port);
    ConnectRequest request{};
    request.header.type = kSysConnect;
    request.header.packetId = 1;
    request.header.sessionId[1] = 3;
    // An arbitrary id that the reply must name as its receiver, which shows that the refusal is
    // addressed to the connection that asked.
    request.header.senderConnectionId = 7;
    request.version = 0x00010002;
    // The checksum is the right one for the server's configuration, so the version is the one
    // thing left to refuse.
    request.checksum = ConnectionConfigChecksum(OneChannel(kQosReliable));
    uint8_t bytes[64];
    const size_t n = EncodeConnectRequest(request, bytes, sizeof(bytes));
    const sockaddr_in to = Loopback(hosts.serverPort);
    sendto(fd, bytes, n, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    pollfd pfd{fd, POLLIN, 0};
    // A bounded wait: if no reply comes the test fails after 10 s, where a bare recv would hang.
    ASSERT_EQ(poll(&pfd, 1, 10000), 1);
    uint8_t reply[64];
    ASSERT_EQ(recv(fd, reply, sizeof(reply), 0), ssize_t(kDisconnectSize));
    DisconnectMessage message{};
    ASSERT_TRUE(DecodeDisconnect(reply, kDisconnectSize, message));
    EXPECT_EQ(message.reason, kDisconnectVersionMismatch);
    EXPECT_EQ(message.header.receiverConnectionId, 7);
    close(fd);
}

TEST(HostPackets, ConnectAttemptsRunOutWithTheirLine)
{
    ConnectionConfig config = OneChannel(kQosReliable);
    // Short intervals and few attempts, so that giving up takes a fraction of a second and not
    // several default time-outs.
    config.m_ConnectTimeout = 20;
    config.m_MaxConnectionAttempt = 3;
    TwoHosts hosts(config);
    uint16_t silent = 0;
    // Bound but never answered. The requests collect in its receive buffer to be counted
    // afterwards, and because the port is open the system sends no port-unreachable error back to
    // the client.
    const int fd = BoundLoopbackSocket(silent);
    std::string log = CaptureStdout(
        [&]
        {
            uint8_t error = kTransportOk;
            hosts.library->Connect(hosts.client, "127.0.0.1", silent, 0, error);
            EXPECT_TRUE(hosts.PumpUntil([&] { return hosts.Count(kEventDisconnect, hosts.client) == 1; }));
        });
    EXPECT_EQ(hosts.First(kEventDisconnect, hosts.client)->error, kTransportTimedOut);
    EXPECT_NE(log.find("Log: cannot connect after 3 attempt address {127.0.0.1:" + std::to_string(silent) + "}"),
              std::string::npos)
        << log;
    // At most MaxConnectionAttempt - 1 requests went out.
    int requests = 0;
    uint8_t bytes[64];
    // Reads without waiting until the buffer is empty, when recv returns -1. By now the client has
    // reported its failure, so no more requests are on their way.
    while (recv(fd, bytes, sizeof(bytes), MSG_DONTWAIT) > 0)
        ++requests;
    EXPECT_EQ(requests, 2);
    close(fd);
}

TEST(HostPackets, ASilentPeerTimesOut)
{
    ConnectionConfig config = OneChannel(kQosReliable);
    // Ping intervals of 50 and 20 ms lie well under the 300 ms limit, so several pings fit into it
    // and the connection holds while the client is there. After the removal the test has to wait
    // just a short time.
    config.m_DisconnectTimeout = 300;
    config.m_PingTimeout = 50;
    config.m_ReducedPingTimeout = 20;
    TwoHosts hosts(config);
    hosts.ConnectBoth();
    std::string log = CaptureStdout(
        [&]
        {
            // The client goes without a word.
            hosts.library->RemoveHost(hosts.client);
            EXPECT_TRUE(hosts.PumpUntil([&] { return hosts.Count(kEventDisconnect, hosts.server) == 1; }));
        });
    EXPECT_EQ(hosts.First(kEventDisconnect, hosts.server)->error, kTransportTimedOut);
    EXPECT_NE(log.find("has been disconnected by timeout; address {127.0.0.1:"), std::string::npos) << log;
}

// Through a relay that drops packets a handshake packet may be lost: the
// next attempt goes 200 ms later, not the default two seconds.
ConnectionConfig RetriedSoon(ConnectionConfig config)
{
    // The configuration is passed by value, so the caller's own copy keeps its time-out.
    config.m_ConnectTimeout = 200;
    return config;
}

// One datagram in ten lost, one in ten doubled, and up to 15 ms of delay. A datagram delayed by 12
// ms is overtaken by one sent 1 ms later with a delay of 3: it leaves at 12 ms, the later one at
// 4.
ImpairmentRelay::Settings Rough(uint32_t seed)
{
    ImpairmentRelay::Settings settings;
    settings.seed = seed;
    settings.drop = 0.1;
    settings.duplicate = 0.1;
    settings.maxDelayMs = 15;
    return settings;
}

TEST(HostPackets, ThroughImpairmentEveryReliableMessageArrivesOnce)
{
    for (uint8_t qos : {kQosReliable, kQosReliableFragmented, kQosAllCostDelivery})
    {
        ConnectionConfig config = RetriedSoon(OneChannel(qos));
        // Two delays of at most 15 ms make about 30 ms there and back. A resend after 60 ms
        // therefore comes mostly from a real loss and not from a slow acknowledgement.
        config.m_ResendTimeout = 60;
        config.m_AllCostTimeout = 40;
        TwoHosts hosts(config);
        // Declared after the hosts, as it needs the server's port, and therefore destroyed first.
        // The kind of channel serves as the seed, so each round meets a different pattern of
        // losses.
        ImpairmentRelay relay(hosts.serverPort, Rough(qos));
        const uint16_t id = hosts.ConnectBoth(relay.Port());
        const uint32_t count = 300;
        uint32_t sent = 0;
        // Sending happens inside the predicate because Send refuses once the queues are full. The
        // inner loop sends what is accepted, and the rest follows on later calls as
        // acknowledgements make room. The number advances only on success, so no value is skipped.
        ASSERT_TRUE(hosts.PumpUntil(
            [&]
            {
                uint8_t error = kTransportOk;
                while (sent < count && hosts.library->Send(hosts.client, id, 0, Number(sent, 20).data(), 20, error))
                    ++sent;
                return hosts.Count(kEventData, hosts.server) >= count;
            },
            60))
            << int(qos) << " got " << hosts.Count(kEventData, hosts.server);
        // A little longer: late duplicates must not show.
        hosts.PumpUntil([] { return false; }, 1);
        // One counter per message. A 0 at the end is a loss and a 2 a duplicate; a plain total
        // would hide one of each.
        std::vector<int> seen(count, 0);
        for (const Received& r : hosts.events)
        {
            if (r.type == kEventData)
            {
                // These two are ASSERTs because the number read from the payload is about to be
                // used as an index.
                ASSERT_EQ(r.bytes.size(), 20u);
                ASSERT_LT(NumberOf(r.bytes), count);
                ++seen[NumberOf(r.bytes)];
            }
        }
        for (uint32_t i = 0; i < count; ++i)
            ASSERT_EQ(seen[i], 1) << int(qos) << " message " << i;
    }
}

TEST(HostPackets, ReliableSequencedWaitsForAFirstPacketThatComesLate)
{
    ConnectionConfig config = OneChannel(kQosReliableSequenced);
    // Slow acks and resends: the late packet itself, not a resend, brings
    // the first messages, after the later ones.
    config.m_AckDelay = 200;
    config.m_ResendTimeout = 2000;
    TwoHosts hosts(config);
    ImpairmentRelay::Settings settings;
    // The other settings stay at their defaults, so the swap of the first two user packets is the
    // sole disturbance.
    settings.holdFirstData = true;
    ImpairmentRelay relay(hosts.serverPort, settings);
    const uint16_t id = hosts.ConnectBoth(relay.Port());
    uint8_t error = kTransportOk;
    for (uint32_t v = 0; v < 3; ++v)
        ASSERT_TRUE(hosts.library->Send(hosts.client, id, 0, Number(v).data(), 4, error));
    // Waiting until the relay has the first user packet keeps messages 3 to 5 out of it. Sent too
    // early, they could be combined with 0 to 2 into one packet, and nothing would be left to
    // arrive out of order.
    ASSERT_TRUE(hosts.PumpUntil([&] { return relay.Withholding(); }));
    for (uint32_t v = 3; v < 6; ++v)
        ASSERT_TRUE(hosts.library->Send(hosts.client, id, 0, Number(v).data(), 4, error));
    ASSERT_TRUE(hosts.PumpUntil([&] { return hosts.Count(kEventData, hosts.server) >= 6; }, 10))
        << hosts.Count(kEventData, hosts.server);
    uint32_t expected = 0;
    // The numbers must come out as 0 to 5 although the relay sent a later packet first: the
    // receiver has to keep what came early and hand it over after the packet that came late.
    for (const Received& r : hosts.events)
    {
        if (r.type == kEventData)
        {
            EXPECT_EQ(NumberOf(r.bytes), expected++);
        }
    }
}

TEST(HostPackets, ReliableSequencedKeepsTheOrderPastTheWrap)
{
    ConnectionConfig config = RetriedSoon(OneChannel(kQosReliableSequenced));
    config.m_ResendTimeout = 60;
    TwoHosts hosts(config);
    ImpairmentRelay relay(hosts.serverPort, Rough(7));
    const uint16_t id = hosts.ConnectBoth(relay.Port());
    const uint32_t count = 1000;
    uint32_t sent = 0;
    // Waiting for the full count before checking gives a stuck sequence a message of its own, with
    // the number that did arrive, instead of a failed comparison.
    ASSERT_TRUE(hosts.PumpUntil(
        [&]
        {
            uint8_t error = kTransportOk;
            while (sent < count && hosts.library->Send(hosts.client, id, 0, Number(sent).data(), 4, error))
                ++sent;
            return hosts.Count(kEventData, hosts.server) >= count;
        },
        90))
        << hosts.Count(kEventData, hosts.server);
    // Comparing with a running number covers loss, duplication and order at once: after 0, 1, 1
    // the third comparison already fails, as it expects 2.
    uint32_t expected = 0;
    for (const Received& r : hosts.events)
    {
        if (r.type == kEventData)
        {
            ASSERT_EQ(NumberOf(r.bytes), expected++);
        }
    }
}

TEST(HostPackets, StateUpdatesGiveTheNewestOnly)
{
    TwoHosts hosts(RetriedSoon(OneChannel(kQosStateUpdate)));
    ImpairmentRelay relay(hosts.serverPort, Rough(11));
    const uint16_t id = hosts.ConnectBoth(relay.Port());
    uint8_t error = kTransportOk;
    // Several sends before the network thread runs: the newest wins.
    for (uint32_t v = 1; v <= 5; ++v)
        ASSERT_TRUE(hosts.library->Send(hosts.client, id, 0, Number(v).data(), 4, error));
    // Carries on from the five values sent above, so every state sent so far has a number of its
    // own and a higher one is newer.
    uint32_t next = 6;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(600);
    // Expected to be false, because the predicate never holds. States are sent for the first 600
    // ms of the second; the remaining 400 ms let datagrams held by the relay, at most 15 ms each,
    // come in.
    ASSERT_FALSE(hosts.PumpUntil(
        [&]
        {
            if (Clock::now() < end)
                hosts.library->Send(hosts.client, id, 0, Number(next++).data(), 4, error);
            return false;
        },
        1));
    // The last state keeps going out until it arrives... a state is not resent:
    // send it until it shows.
    const uint32_t last = next;
    ASSERT_TRUE(hosts.PumpUntil(
        [&]
        {
            hosts.library->Send(hosts.client, id, 0, Number(last).data(), 4, error);
            // The search goes through all events and not just the latest, since several may have
            // been recorded since the state was first sent.
            for (const Received& r : hosts.events)
                if (r.type == kEventData && NumberOf(r.bytes) == last)
                    return true;
            return false;
        }));
    uint32_t previous = 0;
    size_t count = 0;
    for (const Received& r : hosts.events)
        if (r.type == kEventData)
        {
            // Equal numbers are allowed, as the last state is sent repeatedly and may arrive more
            // than once. A smaller number after a larger one would be an old state overtaking a
            // newer one.
            EXPECT_GE(NumberOf(r.bytes), previous);
            previous = NumberOf(r.bytes);
            ++count;
        }
    EXPECT_LT(count, size_t(last)) << "older states were replaced, not queued";
}

TEST(HostPackets, FragmentsUpToTheLargestGroupAndASmallBufferGetsItAgain)
{
    ConnectionConfig config = OneChannel(kQosReliableFragmented);
    // With pieces of 500 bytes the largest group of 128 carries 64000 bytes. One byte more needs a
    // 129th piece, and Send must refuse it as a whole.
    config.m_FragmentSize = 500;
    TwoHosts hosts(config);
    const uint16_t id = hosts.ConnectBoth();
    std::vector<uint8_t> big(128 * 500);
    // Gives neighbouring pieces different contents, so that two put together in the wrong order
    // are noticed: byte 0 is 1, while byte 500, the first of the second piece, is 3501 mod 256 =
    // 173.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7 + 1);
    uint8_t error = kTransportOk;
    EXPECT_FALSE(hosts.library->Send(hosts.client, id, 0, big.data(), int(big.size()) + 1, error));
    EXPECT_EQ(error, kTransportNoResources) << "129 pieces";
    ASSERT_TRUE(hosts.library->Send(hosts.client, id, 0, big.data(), int(big.size()), error));
    // Too small a buffer first: the size is reported, the message kept.
    std::vector<uint8_t> small(100);
    int host = -1, size = 0;
    uint16_t connection = 0;
    uint8_t channel = 0;
    TransportEventType type = kEventNone;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(20);
    // A loop of its own because PumpUntil receives into a 70000-byte buffer, in which this message
    // would fit at once.
    while (Clock::now() < end)
    {
        error = kTransportOk;
        type = hosts.library->Receive(host, connection, channel, small.data(), int(small.size()), size, error);
        if (type == kEventData)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(type, kEventData);
    // The event comes with an error and the full size, 64000, although the buffer holds 100 bytes.
    // A caller can use that size to allocate and call again.
    EXPECT_EQ(error, kTransportMessageTooLong);
    EXPECT_EQ(size, int(big.size()));
    // The same message, received this time with a buffer large enough. A message dropped on the
    // first attempt would make this wait run out.
    ASSERT_TRUE(hosts.PumpUntil([&] { return hosts.Count(kEventData, hosts.server) == 1; }));
    EXPECT_EQ(hosts.First(kEventData, hosts.server)->bytes, big);
    // One byte travels as a group of one.
    ASSERT_TRUE(hosts.library->Send(hosts.client, id, 0, "z", 1, error));
    ASSERT_TRUE(hosts.PumpUntil([&] { return hosts.Count(kEventData, hosts.server) == 2; }));
    EXPECT_EQ(hosts.events.back().bytes, std::vector<uint8_t>{'z'});
}

TEST(HostPackets, CombinedMessagesWithBothPrefixWidths)
{
    // Two limits on the combined size, on either side of what one byte can express (255). The
    // messages are the same in both rounds, 20 to 49 bytes long, so the limit alone makes the
    // difference.
    for (uint16_t limit : {uint16_t(100), uint16_t(300)})
    {
        ConnectionConfig config = OneChannel(kQosReliable);
        config.m_MaxCombinedReliableMessageSize = limit;
        // A send interval much longer than the loop below takes, so that many messages are waiting
        // when the next packet is built.
        config.m_MinUpdateTimeout = 30;
        TwoHosts hosts(config);
        const uint16_t id = hosts.ConnectBoth();
        uint8_t error = kTransportOk;
        // Queued within one send interval, they go out combined.
        for (uint32_t i = 0; i < 30; ++i)
            ASSERT_TRUE(hosts.library->Send(hosts.client, id, 0, Number(i, 20 + i).data(), int(20 + i), error));
        ASSERT_TRUE(hosts.PumpUntil([&] { return hosts.Count(kEventData, hosts.server) == 30; })) << limit;
        uint32_t i = 0;
        for (const Received& r : hosts.events)
            if (r.type == kEventData)
            {
                // Each message has its own length and its own fill byte, so a length prefix read
                // with the wrong width shifts everything after it and fails here.
                EXPECT_EQ(r.bytes, Number(i, 20 + i)) << limit;
                ++i;
            }
    }
}

// Raw datagrams at a host with one established connection.
TEST(HostPackets, BadDatagramsAreDroppedWithTheirWarnings)
{
    TwoHosts hosts(OneChannel(kQosReliable));
    hosts.ConnectBoth();
    // The server's id for the connection, because these datagrams go to the server and must name
    // the connection as the server knows it.
    const uint16_t serverConnection = hosts.ServerConnection();
    ConnectionRecord& record = *hosts.library->HostAt(hosts.server)->records[serverConnection];
    // Read while the connection idles; the network thread does not change them.
    const uint8_t session[2] = {record.remoteSession[0], record.remoteSession[1]};
    // A socket that is not the client's, so even a datagram with the right ids and session comes
    // from a foreign address.
    uint16_t port = 0;
    const int fd = BoundLoopbackSocket(port);
    const sockaddr_in to = Loopback(hosts.serverPort);
    auto send = [&](std::vector<uint8_t> bytes)
    { sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)); };
    // Ids travel with the high byte first.
    const uint8_t hi = uint8_t(serverConnection >> 8), lo = uint8_t(serverConnection);
    // A datagram and a part of the line it must leave in the log.
    struct Case
    {
        std::vector<uint8_t> bytes;
        const char* warning;
    };
    // The first two bytes are the connection id, and 0 marks a system packet with its type in the
    // third byte. The last two bytes of the 11-byte system packets name the receiving connection,
    // so 99 there is a wrong id. The 9-byte one ends before that field.
    const Case cases[] = {
        {{0, 1, 2, 3, 4}, "Warning: Received packet has size less than Packet header"},
        {{0, 99, 0, 1, 0, 1}, "Warning: wrong connectionId in received user packet"},
        {{0, 0, 4, 0, 1, 0, 1, 0, 1}, "Warning: received system packet has size less than system message header"},
        {{0, 0, 4, 0, 1, 0, 1, 0, 1, 0, 99}, "Warning: received system packet has wrong connection id"},
        {{0, 0, 8, 0, 1, 0, 1, 0, 1, 0, 0}, "Warning: received unknown type of system request"},
        // The right session from another address: not the peer.
        {{hi, lo, 0, 5, session[0], session[1], 0, 0, 0, 0, 0, 0, 0, 3, 0}, "from another address than the peer's"},
        {{0, 0, 4, 0, 9, session[0], session[1], 0, 1, hi, lo}, "from another address than the peer's"},
    };
    std::string log = CaptureStdout(
        [&]
        {
            for (const Case& c : cases)
                send(c.bytes);
            const uint32_t before = hosts.library->HostAt(hosts.server)->core.DroppedDatagrams();
            // The results of both waits are ignored. They give the network thread time to take the
            // datagrams and write its lines before the capture ends; the log is what gets checked.
            hosts.PumpUntil([&] { return hosts.library->HostAt(hosts.server)->core.DroppedDatagrams() >= before + 2; },
                            5);
            hosts.PumpUntil([] { return false; }, 1);
        });
    for (const Case& c : cases)
        EXPECT_NE(log.find(c.warning), std::string::npos) << c.warning << "\n" << log;
    // The connection lives on.
    EXPECT_EQ(hosts.Count(kEventDisconnect, hosts.server), 0u);
    uint8_t error = kTransportOk;
    // Staying connected is not enough: a message still has to get through, which shows that the
    // foreign datagrams did not disturb the session either.
    ASSERT_TRUE(
        hosts.library->Send(hosts.client, hosts.First(kEventConnect, hosts.client)->connection, 0, "ok", 2, error));
    ASSERT_TRUE(hosts.PumpUntil([&] { return hosts.Count(kEventData, hosts.server) == 1; }));
    close(fd);
}
} // namespace

namespace
{
TEST(HostPackets, AMulticastReachesEveryConnectionFromSharedBuffers)
{
    for (uint8_t qos : {kQosReliable, kQosReliableFragmented, kQosUnreliable})
    {
        ConnectionConfig config = OneChannel(qos);
        // Makes the 1000-byte message travel in ten pieces on the fragmented channel, so a buffer
        // shared between connections is tried with a group as well as with a single message.
        config.m_FragmentSize = 100;
        GlobalConfig global;
        global.m_ThreadAwakeTimeout = 1;
        TransportLibrary library(&global);
        HostTopology topology(config, 4);
        // The special connection takes slot 1 on the server, so the accepted clients get higher
        // ids and the refusal for id 1 below has something to hit.
        topology.AddSpecialConnectionConfig(config);
        const int server = library.AddHost(topology, "127.0.0.1", 0, 0, 0);
        const uint16_t port = LocalPort(library.HostAt(server)->core.SocketHandle());
        std::vector<int> clients;
        uint8_t error = kTransportOk;
        // Each client is a host of its own, because three separate receivers are needed for one
        // multicast.
        for (int i = 0; i < 3; ++i)
        {
            clients.push_back(library.AddHost(HostTopology(config, 1), "127.0.0.1", 0, 0, 0));
            library.Connect(clients.back(), "127.0.0.1", port, 0, error);
        }
        std::vector<uint16_t> accepted;
        std::vector<std::string> got;
        std::vector<uint8_t> buffer(2000);
        // Stands in for TwoHosts::PumpUntil, as there are four hosts here. It records the ids the
        // server accepted and the payloads received; the clients' own connect events are taken and
        // ignored.
        auto pump = [&](const std::function<bool()>& done)
        {
            const Clock::time_point end = Clock::now() + std::chrono::seconds(20);
            while (!done() && Clock::now() < end)
            {
                int host = -1, size = 0;
                uint16_t connection = 0;
                uint8_t channel = 0;
                uint8_t e = kTransportOk;
                const TransportEventType type =
                    library.Receive(host, connection, channel, buffer.data(), int(buffer.size()), size, e);
                if (type == kEventConnect && host == server)
                    accepted.push_back(connection);
                else if (type == kEventData)
                    got.emplace_back(buffer.begin(), buffer.begin() + size);
                else if (type == kEventNone)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // Asked once more after the loop, so a condition met by the very last event before the
            // deadline still counts.
            return done();
        };
        ASSERT_TRUE(pump([&] { return accepted.size() == 3; }));
        std::string message(1000, 'm');
        for (size_t i = 0; i < message.size(); ++i)
            message[i] = char('a' + i % 26);
        ASSERT_TRUE(library.StartSendMulticast(server, 0, message.data(), int(message.size()), error)) << int(qos);
        // A multicast is a bracket on the host: Start, one SendMulticast for each connection,
        // Finish. While it is open a second Start and a plain Send are refused, and outside it a
        // Finish is.
        EXPECT_FALSE(library.StartSendMulticast(server, 0, "x", 1, error));
        EXPECT_EQ(error, kTransportBadOperation);
        for (uint16_t id : accepted)
            ASSERT_TRUE(library.SendMulticast(server, id, error)) << id;
        EXPECT_FALSE(library.SendMulticast(server, 1, error)) << "the special slot";
        EXPECT_EQ(error, kTransportBadConnection);
        EXPECT_FALSE(library.Send(server, accepted[0], 0, "x", 1, error));
        EXPECT_EQ(error, kTransportBadOperation);
        // Closes the bracket opened above. The same call directly after it must fail, as there is
        // nothing left to finish.
        ASSERT_TRUE(library.FinishSendMulticast(server, error));
        EXPECT_FALSE(library.FinishSendMulticast(server, error));
        EXPECT_EQ(error, kTransportBadOperation);
        // Unreliable datagrams do not get lost on loopback at this rate.
        ASSERT_TRUE(pump([&] { return got.size() == 3; })) << int(qos) << " got " << got.size();
        for (const std::string& text : got)
            EXPECT_EQ(text, message) << int(qos);
    }
}
} // namespace

namespace
{
TEST(HostPackets, ConnectEndPointAndTheStatisticsOfAConnection)
{
    TwoHosts hosts(OneChannel(kQosReliable));
    uint8_t error = kTransportOk;
    sockaddr_in to = Loopback(hosts.serverPort);
    // Winsock's family numbers: 2 is IPv4 as here.
    uint16_t family = 1;
    std::memcpy(&to, &family, sizeof(family));
    EXPECT_EQ(hosts.library->ConnectEndPoint(hosts.client, &to, sizeof(to), 0, error), 0);
    EXPECT_EQ(error, kTransportBadOperation);
    // The buffer holds only the 16 bytes of a sockaddr_in, so a length of 129 has to be refused
    // before anything of that length is read from it.
    EXPECT_EQ(hosts.library->ConnectEndPoint(hosts.client, &to, 129, 0, error), 0);
    family = 2;
    std::memcpy(&to, &family, sizeof(family));
    const uint16_t id = hosts.library->ConnectEndPoint(hosts.client, &to, sizeof(to), 0, error);
    ASSERT_NE(id, 0);
    // Nothing has been received since the connect began, so the connection is not yet up. The
    // statistics then give 0 together with an error, and the error is what tells this from a
    // measured 0.
    EXPECT_EQ(hosts.library->GetCurrentRtt(hosts.client, id, error), 0u);
    EXPECT_EQ(error, kTransportBadConnection) << "still connecting";
    // Written out because ConnectBoth would start a connection of its own.
    ASSERT_TRUE(hosts.PumpUntil(
        [&]
        { return hosts.Count(kEventConnect, hosts.server) == 1 && hosts.Count(kEventConnect, hosts.client) == 1; }));
    // Clears the error left by the call made while connecting, which would otherwise still be
    // there for the check below.
    error = kTransportOk;
    hosts.library->GetCurrentRtt(hosts.client, id, error);
    EXPECT_EQ(error, kTransportOk);
    hosts.library->GetNetworkLostPacketNum(hosts.client, id, error);
    EXPECT_EQ(error, kTransportOk);
    char text[255];
    int port = 0;
    uint64_t network = 0;
    uint16_t node = 1;
    hosts.library->GetConnectionInfo(hosts.client, id, text, sizeof(text), port, network, node, error);
    EXPECT_EQ(error, kTransportOk);
    // The far end is reported, so the port is the server's and not the client's own.
    EXPECT_EQ(port, int(hosts.serverPort));
    EXPECT_EQ(std::string(text), "127.0.0.1");
    // Pings have gone both ways once the clock offset is measured.
    ASSERT_TRUE(hosts.PumpUntil(
        [&]
        {
            error = kTransportOk;
            hosts.library->GetRemoteDelayTimeMS(hosts.client, id, NowMs(), error);
            return error == kTransportOk;
        }));
    // No connection has the id 99. Refusing it shows that the id is checked before the statistics
    // are looked up.
    EXPECT_EQ(hosts.library->GetPacketSentRate(hosts.client, 99, error), 0u);
    EXPECT_EQ(error, kTransportBadConnection);
}
} // namespace

namespace
{
// A relay server of the test's own: a socket that reads what the host sends
// and answers by hand.
struct FakeRelay
{
    FakeRelay() { fd = BoundLoopbackSocket(port); }
    ~FakeRelay() { close(fd); }
    // The next datagram of that size, or empty after the time-out.
    std::vector<uint8_t> Next(size_t size, int timeoutMs = 5000)
    {
        // Datagrams of another size are read and thrown away, so a repeated request or a
        // keep-alive does not get in the way of the one awaited. Each arrival also stores the
        // sender in host.
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < end)
        {
            pollfd pfd{fd, POLLIN, 0};
            // Short waits, so that the overall deadline is looked at again every 10 ms even if
            // nothing comes.
            if (poll(&pfd, 1, 10) != 1)
                continue;
            uint8_t bytes[2048];
            socklen_t length = sizeof(host);
            const ssize_t n = recvfrom(fd, bytes, sizeof(bytes), 0, reinterpret_cast<sockaddr*>(&host), &length);
            if (n == ssize_t(size))
                return std::vector<uint8_t>(bytes, bytes + n);
        }
        return {};
    }
    // Goes to whoever Next heard from last, so Next must have received something first. Passing
    // another socket sends the same bytes to the same host from a foreign address.
    void Reply(const std::vector<uint8_t>& bytes, int from = -1)
    {
        sendto(from >= 0 ? from : fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&host),
               sizeof(host));
    }
    int fd = -1;
    uint16_t port = 0;
    sockaddr_in host{};
};

TEST(HostPackets, AHostRegistersWithARelayKeepsItAliveAndOnlyTheRelayClosesIt)
{
    ConnectionConfig config = OneChannel(kQosReliable);
    // Keep-alives every 20 ms, well within the 5 s that Next waits for one.
    config.m_RelayKeepAliveInterval = 20;
    TwoHosts hosts(config);
    FakeRelay relay;
    uint8_t error = kTransportOk;
    hosts.library->ConnectAsNetworkHost(hosts.server, "127.0.0.1", relay.port, 0x1122, 0x3344, 7, error);
    ASSERT_EQ(error, kTransportOk);
    // The relay has not answered yet, so the first registration is still under way, and a host
    // takes one at a time.
    hosts.library->ConnectAsNetworkHost(hosts.server, "127.0.0.1", relay.port, 0x1122, 0x3344, 7, error);
    EXPECT_EQ(error, kTransportNoResources) << "already registering";
    const std::vector<uint8_t> request = relay.Next(kRelayConnectRequestSize);
    ASSERT_FALSE(request.empty());
    RelayConnectRequest decoded{};
    ASSERT_TRUE(DecodeRelayConnectRequest(request.data(), request.size(), decoded));
    EXPECT_EQ(decoded.networkId, 0x1122u);
    EXPECT_EQ(decoded.nodeId, 7);
    // A connection id of 0 marks a host registering itself. A client that asks for a connection
    // sends that connection's id, as the next test checks.
    EXPECT_EQ(decoded.connectionId, 0);
    // The relay's answer: type 5, connection id 0, then the peer's slot and the own slot, both 9.
    // For a registering host the two have to be equal; the reply with 5 and 6 further down is
    // taken as a failure.
    relay.Reply({0, 0, 5, 0, 0, 0, 0, 9, 0, 9});
    // Relay events have a queue of their own, read by ReceiveRelayEventFromHost, so PumpUntil
    // would not see them.
    auto eventually = [&](TransportEventType wanted)
    {
        const Clock::time_point end = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < end)
        {
            if (hosts.library->ReceiveRelayEventFromHost(hosts.server, error) == wanted)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    ASSERT_TRUE(eventually(kEventConnect));
    // The last two bytes are the slot 9 assigned in the reply, which shows that the host took it
    // over.
    EXPECT_EQ(relay.Next(kHostRelayMessageSize), (std::vector<uint8_t>{0, 0, 7, 0, 9})) << "keep-alive";
    uint8_t closing[kRelayDisconnectSize];
    EncodeRelayDisconnect(0x1122, closing, sizeof(closing));
    uint16_t otherPort = 0;
    const int stranger = BoundLoopbackSocket(otherPort);
    std::string log = CaptureStdout(
        [&]
        {
            // The closing bytes are correct and just the sender is wrong. The same bytes sent from
            // the relay's own socket below do close the registration, so the address alone
            // decides.
            relay.Reply(std::vector<uint8_t>(closing, closing + sizeof(closing)), stranger);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        });
    EXPECT_NE(log.find("from another address than the relay's"), std::string::npos) << log;
    EXPECT_EQ(hosts.library->ReceiveRelayEventFromHost(hosts.server, error), kEventNone);
    close(stranger);
    relay.Reply(std::vector<uint8_t>(closing, closing + sizeof(closing)));
    ASSERT_TRUE(eventually(kEventDisconnect));
    // Idle again: a new registration may start.
    hosts.library->ConnectAsNetworkHost(hosts.server, "127.0.0.1", relay.port, 1, 2, 3, error);
    EXPECT_EQ(error, kTransportOk);
    // Waits until the request is really on its way, so that the refusal below answers the new
    // registration.
    ASSERT_FALSE(relay.Next(kRelayConnectRequestSize).empty());
    std::string refused = CaptureStdout(
        [&]
        {
            relay.Reply({0, 0, 5, 0, 0, 0, 0, 5, 0, 6});
            EXPECT_TRUE(eventually(kEventDisconnect));
        });
    EXPECT_NE(refused.find("Error: host connection request failed host nodeid assignment"), std::string::npos);
}

TEST(HostPackets, AConnectionThroughARelayAsksTheRelayThenConnectsWithThePrefix)
{
    TwoHosts hosts(OneChannel(kQosReliable));
    FakeRelay relay;
    uint8_t error = kTransportOk;
    // The id is handed out at once, before the relay has answered. It serves as the key that
    // matches the relay's reply to this connection.
    const uint16_t id = hosts.library->ConnectToNetworkPeer(hosts.client, "127.0.0.1", relay.port, 0, 3, 0x55, 0x66, 8,
                                                            1000, 1.0f, error);
    ASSERT_NE(id, 0);
    const std::vector<uint8_t> request = relay.Next(kRelayConnectRequestSize);
    ASSERT_FALSE(request.empty());
    RelayConnectRequest decoded{};
    ASSERT_TRUE(DecodeRelayConnectRequest(request.data(), request.size(), decoded));
    EXPECT_EQ(decoded.connectionId, id);
    EXPECT_EQ(decoded.networkId, 0x55u);
    // Bytes 4 and 5 return the connection's id, high byte first. Then come the peer's slot, 3, and
    // the own slot, 4.
    relay.Reply({0, 0, 5, 0, uint8_t(id >> 8), uint8_t(id), 0, 3, 0, 4});
    const std::vector<uint8_t> connect = relay.Next(kRelayPrefixSize + kConnectViaRelaySize);
    ASSERT_EQ(connect.size(), 35u);
    // In the prefix the own slot comes first and the peer's second, the reverse of the reply: 3, 4
    // there becomes 4, 3 here.
    EXPECT_EQ((std::vector<uint8_t>(connect.begin(), connect.begin() + 4)), (std::vector<uint8_t>{0, 4, 0, 3}));
    ConnectRequest via{};
    // Skips the four bytes of the prefix; what follows is a connect request like any other and
    // decodes with the same function.
    ASSERT_TRUE(DecodeConnectRequest(connect.data() + 4, connect.size() - 4, via));
    EXPECT_EQ(via.header.type, kSysConnectViaRelay);
    EXPECT_EQ(via.ownRelaySlot, 4);
    EXPECT_EQ(via.peerRelaySlot, 3);
    EXPECT_EQ(via.networkId, 0x55u);
}
} // namespace

namespace
{
TEST(HostPackets, PacketIdsPast65535)
{
    ConnectionConfig config = OneChannel(kQosReliable);
    // Keeps messages from sharing a packet, in addition to the one-at-a-time sending below.
    config.m_MaxCombinedReliableMessageCount = 1;
    TwoHosts hosts(config);
    // The first default slot, free: the network thread leaves it alone until
    // the connect below claims it.
    hosts.library->HostAt(hosts.client)->records[1]->packetIdCounter = 65400;
    const uint16_t id = hosts.ConnectBoth();
    // The counter was set on record 1, so the test means something only if the connection got that
    // very slot.
    ASSERT_EQ(id, 1);
    uint32_t sent = 0;
    // At one packet or more per message the ids climb from 65400 past 65535 after at most 136
    // messages, and the other 260 or so have to arrive with ids beyond the range of 16 bits.
    const uint32_t count = 400;
    ASSERT_TRUE(hosts.PumpUntil(
        [&]
        {
            uint8_t error = kTransportOk;
            // The next only once the last has arrived: each goes in a packet
            // of its own, so 400 of them take the ids past 65535.
            if (sent < count && hosts.Count(kEventData, hosts.server) == sent &&
                hosts.library->Send(hosts.client, id, 0, Number(sent).data(), 4, error))
                ++sent;
            return hosts.Count(kEventData, hosts.server) >= count;
        },
        60));
    uint32_t expected = 0;
    for (const Received& r : hosts.events)
    {
        if (r.type == kEventData)
        {
            ASSERT_EQ(NumberOf(r.bytes), expected++);
        }
    }
    EXPECT_EQ(expected, count);
}
} // namespace

namespace forwarding_relay
{
// A relay server of the test's own that forwards: hosts register and get a
// slot, a client's connect request gets a slot beside the host's, and a
// datagram with a relay prefix goes, without it, to the peer slot's address.
class ForwardingRelay
{
public:
    // The socket comes first because the thread polls it from the start.
    ForwardingRelay()
    {
        m_Fd = BoundLoopbackSocket(m_Port);
        m_Thread = std::thread([this] { Run(); });
    }
    ~ForwardingRelay()
    {
        m_Quit = true;
        m_Thread.join();
        close(m_Fd);
    }
    uint16_t Port() const { return m_Port; }
    // Counts the datagrams passed on between slots. Registrations, which the relay answers itself,
    // are not in it.
    size_t Forwarded() const { return m_Forwarded.load(); }

private:
    // The layout the hosts expect: a zero id, the type, the connection id at bytes 4 and 5, the
    // peer's slot and the own slot, each with the high byte first.
    void Reply(const sockaddr_in& to, uint16_t connectionId, uint16_t peerSlot, uint16_t ownSlot)
    {
        const uint8_t reply[kRelayConnectReplySize] = {0,
                                                       0,
                                                       kSysRelayConnect,
                                                       0,
                                                       uint8_t(connectionId >> 8),
                                                       uint8_t(connectionId),
                                                       uint8_t(peerSlot >> 8),
                                                       uint8_t(peerSlot),
                                                       uint8_t(ownSlot >> 8),
                                                       uint8_t(ownSlot)};
        sendto(m_Fd, reply, sizeof(reply), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    }
    // Tells control packets from traffic by the first two bytes. A relay prefix starts with the
    // sender's own slot, and slots count from 3, so a prefixed datagram cannot look like a control
    // packet with its leading zeros.
    void Handle(const uint8_t* bytes, size_t n, const sockaddr_in& from)
    {
        RelayConnectRequest request{};
        const bool control = n >= 3 && bytes[0] == 0 && bytes[1] == 0;
        if (control && n == kRelayConnectRequestSize && DecodeRelayConnectRequest(bytes, n, request))
        {
            // A slot is the position in m_Slots plus 3. The first to ask gets 3 and the next 4; a
            // repeated request gets a further slot with the same address.
            const uint16_t slot = uint16_t(m_Slots.size() + 3);
            m_Slots.push_back(from);
            // A registering host is given its own slot twice, which it takes as success. A client
            // is given the host's slot as its peer, so the host has to have registered first.
            if (request.connectionId == 0)
            {
                m_HostSlot = slot;
                Reply(from, 0, slot, slot);
            }
            else
                Reply(from, request.connectionId, m_HostSlot, slot);
            return;
        }
        if (control)
            return; // keep-alives and leaving
        RelayPrefix prefix{};
        // With two slots given out, 3 and 4 are valid; 5 or anything below 3 is dropped here,
        // before it could index outside m_Slots.
        if (!DecodeRelayPrefix(bytes, n, prefix) || prefix.peerSlot < 3 || prefix.peerSlot >= m_Slots.size() + 3)
            return;
        const sockaddr_in& to = m_Slots[prefix.peerSlot - 3];
        // The prefix is cut off, so the receiver sees an ordinary datagram whose sender is the
        // relay.
        sendto(m_Fd, bytes + kRelayPrefixSize, n - kRelayPrefixSize, 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof(to));
        ++m_Forwarded;
    }
    void Run()
    {
        std::vector<uint8_t> bytes(70000);
        while (!m_Quit)
        {
            pollfd pfd{m_Fd, POLLIN, 0};
            if (poll(&pfd, 1, 5) != 1)
                continue;
            sockaddr_in from{};
            socklen_t length = sizeof(from);
            const ssize_t n =
                recvfrom(m_Fd, bytes.data(), bytes.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
            if (n > 0)
                Handle(bytes.data(), size_t(n), from);
        }
    }
    int m_Fd = -1;
    uint16_t m_Port = 0;
    uint16_t m_HostSlot = 0;
    // Addresses by slot, grown and read on the relay's thread alone, as is m_HostSlot.
    std::vector<sockaddr_in> m_Slots;
    std::atomic<size_t> m_Forwarded{0};
    std::atomic<bool> m_Quit{false};
    std::thread m_Thread;
};

// The server registered with the relay and the client connected through it
// at that rate (0: no limit).
uint16_t ConnectThroughTheRelay(TwoHosts& hosts, ForwardingRelay& relay, uint32_t rate)
{
    uint8_t error = kTransportOk;
    hosts.library->ConnectAsNetworkHost(hosts.server, "127.0.0.1", relay.Port(), 0x77, 0x88, 1, error);
    EXPECT_EQ(error, kTransportOk);
    bool registered = false;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
    // The host must be registered before the client asks: until then the relay's slot for it is 0,
    // and the client would be told to talk to a peer that does not exist.
    while (!registered && Clock::now() < end)
    {
        registered = hosts.library->ReceiveRelayEventFromHost(hosts.server, error) == kEventConnect;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(registered);
    const uint16_t id = hosts.library->ConnectToNetworkPeer(hosts.client, "127.0.0.1", relay.Port(), 0, 0, 0x77, 0x99,
                                                            1, rate, 1.0f, error);
    EXPECT_NE(id, 0);
    EXPECT_TRUE(hosts.PumpUntil(
        [&]
        { return hosts.Count(kEventConnect, hosts.server) == 1 && hosts.Count(kEventConnect, hosts.client) == 1; }));
    return id;
}

TEST(HostPackets, AWholeSessionThroughAForwardingRelay)
{
    ConnectionConfig config = OneChannel(kQosReliable);
    config.m_RelayConnectInterval = 50;
    TwoHosts hosts(config);
    ForwardingRelay relay;
    const uint16_t id = ConnectThroughTheRelay(hosts, relay, 0);
    // The helper checks with EXPECT, which does not stop the test. Going on without a connection
    // would run into a null event in ServerConnection.
    ASSERT_FALSE(HasFailure());
    uint8_t error = kTransportOk;
    ASSERT_TRUE(hosts.library->Send(hosts.client, id, 0, "hello", 5, error));
    ASSERT_TRUE(hosts.PumpUntil([&] { return hosts.Count(kEventData, hosts.server) == 1; }));
    const Received* hello = hosts.First(kEventData, hosts.server);
    EXPECT_EQ(std::string(hello->bytes.begin(), hello->bytes.end()), "hello");
    ASSERT_TRUE(hosts.library->Send(hosts.server, hosts.ServerConnection(), 0, "back", 4, error));
    ASSERT_TRUE(hosts.PumpUntil([&] { return hosts.Count(kEventData, hosts.client) == 1; }));
    const Received* back = hosts.First(kEventData, hosts.client);
    EXPECT_EQ(std::string(back->bytes.begin(), back->bytes.end()), "back");
    // Taken before the disconnect, so that the last check can tell whether the leave itself went
    // through the relay.
    const size_t forwarded = relay.Forwarded();
    EXPECT_GE(forwarded, 4u) << "the handshake and the data went through the relay";
    ASSERT_TRUE(hosts.library->Disconnect(hosts.client, id, error));
    ASSERT_TRUE(hosts.PumpUntil(
        [&] {
            return hosts.Count(kEventDisconnect, hosts.server) == 1 && hosts.Count(kEventDisconnect, hosts.client) == 1;
        }));
    EXPECT_EQ(hosts.First(kEventDisconnect, hosts.server)->error, kTransportOk) << "a normal leave, not a time-out";
    EXPECT_GT(relay.Forwarded(), forwarded) << "so did the disconnect";
}

TEST(HostPackets, ABucketOfAThousandBytesASecondPacesTheSender)
{
    ConnectionConfig config = OneChannel(kQosReliable);
    config.m_RelayConnectInterval = 50;
    TwoHosts hosts(config);
    ForwardingRelay relay;
    const uint16_t id = ConnectThroughTheRelay(hosts, relay, 1000);
    ASSERT_FALSE(HasFailure());
    // 3 x 600 bytes (603 with the channel header): the full bucket lets the
    // first through at once; the 360 or so tokens left after it and its
    // packet header need 0.24 s more for the second, an empty bucket 0.6 s
    // for the third.
    std::vector<Clock::time_point> arrivals;
    // All three messages are queued at once from here on, so the gaps between the arrivals come
    // from the token bucket and not from the sender.
    const Clock::time_point start = Clock::now();
    for (uint32_t i = 0; i < 3; ++i)
    {
        uint8_t error = kTransportOk;
        ASSERT_TRUE(hosts.library->Send(hosts.client, id, 0, Number(i, 600).data(), 600, error));
    }
    ASSERT_TRUE(hosts.PumpUntil(
        [&]
        {
            // An arrival is stamped when the predicate next runs after the event was recorded,
            // which is directly afterwards, so the times are good to about a millisecond or two.
            while (arrivals.size() < hosts.Count(kEventData, hosts.server))
                arrivals.push_back(Clock::now());
            return arrivals.size() == 3;
        },
        30))
        << arrivals.size() << " arrived: a refused charge must not pay for empty packets";
    auto ms = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
    // The bounds leave room around the computed times: the second message lacks about 243 tokens,
    // 0.24 s at 1000 a second, and the third needs another 603, so it comes at about 0.84 s.
    EXPECT_LT(ms(arrivals[0] - start), 500) << "the first at once";
    EXPECT_GE(ms(arrivals[1] - start), 200) << "the second waits for tokens";
    EXPECT_GE(ms(arrivals[2] - start), 800) << "and so does the third";
    uint32_t expected = 0;
    for (const Received& r : hosts.events)
    {
        if (r.type == kEventData && r.host == hosts.server)
        {
            EXPECT_EQ(NumberOf(r.bytes), expected++);
        }
    }
}
} // namespace forwarding_relay

namespace
{
// Through a link that drops 20% of the datagrams and holds back 20% so that
// later ones overtake them: every reliable message arrives once, the
// sequenced channel's in order, and each long message whole on the
// fragmented channel, although the pieces of a later message overtake a
// resent piece of an earlier one. The drop threshold is raised so that the
// flow control lets a link this lossy carry on.
TEST(HostPackets, ADroppingAndReorderingLinkLosesNoReliableMessage)
{
    ConnectionConfig config;
    config.AddChannel(kQosReliable);
    config.AddChannel(kQosReliableFragmented);
    config.AddChannel(kQosReliableSequenced);
    config.m_MinUpdateTimeout = 1;
    config.m_ResendTimeout = 60;
    config.m_NetworkDropThreshold = 60;
    config.m_OverflowDropThreshold = 60;
    // Two seeds give two different patterns of loss, each with fresh hosts; the trace names the
    // seed when a check fails.
    for (uint32_t seed : {3u, 11u})
    {
        SCOPED_TRACE(seed);
        TwoHosts hosts(config);
        ImpairmentRelay::Settings settings;
        settings.seed = seed;
        settings.drop = 0.2;
        settings.holdBack = 0.2;
        settings.holdMs = 25;
        ImpairmentRelay relay(hosts.serverPort, settings);
        const uint16_t id = hosts.ConnectBoth(relay.Port());
        // Four long messages in many pieces next to 200 short ones on each of the other channels,
        // so that all three kinds compete for the same lossy link.
        const uint32_t longCount = 4, longSize = 30000, shortCount = 200;
        uint32_t longSent = 0, shortSent = 0, orderedSent = 0;
        auto count = [&](uint8_t channel)
        {
            return size_t(std::count_if(hosts.events.begin(), hosts.events.end(),
                                        [&](const Received& r) {
                                            return r.type == kEventData && r.host == hosts.server &&
                                                   r.channel == channel;
                                        }));
        };
        // Each channel keeps its own count of accepted messages, so one whose queue is full does
        // not hold up the others; each resumes on the next call where it was refused.
        ASSERT_TRUE(hosts.PumpUntil(
            [&]
            {
                uint8_t error = kTransportOk;
                while (
                    longSent < longCount &&
                    hosts.library->Send(hosts.client, id, 1, Number(longSent, longSize).data(), int(longSize), error))
                    ++longSent;
                while (shortSent < shortCount &&
                       hosts.library->Send(hosts.client, id, 0, Number(shortSent, 20).data(), 20, error))
                    ++shortSent;
                while (orderedSent < shortCount &&
                       hosts.library->Send(hosts.client, id, 2, Number(orderedSent, 20).data(), 20, error))
                    ++orderedSent;
                return count(0) >= shortCount && count(1) >= longCount && count(2) >= shortCount;
            },
            90))
            << "reliable " << count(0) << ", fragmented " << count(1) << ", sequenced " << count(2);
        // One second more after the last expected message, so that a late duplicate would still be
        // recorded and counted.
        hosts.PumpUntil([] { return false; }, 1);
        std::vector<int> seen[3] = {std::vector<int>(shortCount), std::vector<int>(longCount),
                                    std::vector<int>(shortCount)};
        uint32_t nextOrdered = 0;
        for (const Received& r : hosts.events)
        {
            if (r.type != kEventData || r.host != hosts.server)
                continue;
            ASSERT_LT(r.channel, 3);
            // Builds the expected payload from the number the message itself carries and compares
            // all of it. Long messages are filled with their own low byte, so a piece of message 2
            // that ended up in message 1 shows as a wrong byte.
            ASSERT_EQ(r.bytes, Number(NumberOf(r.bytes), r.channel == 1 ? longSize : 20)) << int(r.channel);
            ASSERT_LT(NumberOf(r.bytes), seen[r.channel].size());
            ++seen[r.channel][NumberOf(r.bytes)];
            // Order is checked on channel 2 alone; the other two may deliver in whatever order the
            // link produced.
            if (r.channel == 2)
            {
                EXPECT_EQ(NumberOf(r.bytes), nextOrdered++);
            }
        }
        for (int channel = 0; channel < 3; ++channel)
            for (size_t i = 0; i < seen[channel].size(); ++i)
                EXPECT_EQ(seen[channel][i], 1) << "channel " << channel << " message " << i;
        EXPECT_EQ(hosts.Count(kEventDisconnect, hosts.server), 0u);
    }
}

// Reordering is not loss: with the default flow control a link that holds
// back 20% of the datagrams (alone, and with 3% dropped) keeps its
// connection and goes on carrying a steady stream, and the overtaken
// packets are not counted lost. Alone, pings come every 50 ms instead of
// 500, so that 12 s see the flow control act as often as two minutes would
// with the default: a link that counted every overtaken packet grows its
// send interval past the 10 s time-out within about 3 s (a loaded
// machine's stalls stay well inside it). With 3% dropped, a window of 101
// packets reports more than 5% lost now and then by chance, and each ping
// grows the interval by an eighth until the next window is full: at 50 ms
// pings the sender then sends too few packets to fill it before the
// interval passes the time-out, so that case runs at the default pings,
// where a window fills within a ping or two.
TEST(HostPackets, AReorderingLinkKeepsItsConnection)
{
    // The share of datagrams dropped, and the ping interval to set, where 0 leaves the default.
    struct Case
    {
        double drop;
        uint32_t pingMs;
    };
    for (const Case& test : {Case{0.0, 50}, Case{0.03, 0}})
    {
        SCOPED_TRACE(testing::Message() << "drop " << test.drop << ", pings " << test.pingMs);
        ConnectionConfig config;
        config.AddChannel(kQosReliable);
        if (test.pingMs != 0)
            config.m_PingTimeout = config.m_ReducedPingTimeout = test.pingMs;
        // Shorter than the 12 s of the run, so a sender that slowed to a near standstill would
        // lose the connection while the test is still watching.
        config.m_DisconnectTimeout = 10000;
        TwoHosts hosts(config);
        ImpairmentRelay::Settings settings;
        settings.seed = 5;
        settings.drop = test.drop;
        settings.holdBack = 0.2;
        settings.holdMs = 15;
        ImpairmentRelay relay(hosts.serverPort, settings);
        const uint16_t id = hosts.ConnectBoth(relay.Port());
        ASSERT_NE(id, 0);
        const Clock::time_point start = Clock::now(), end = start + std::chrono::seconds(12);
        uint32_t sent = 0;
        // The result is not checked, because the predicate ends the wait in either case, after 12
        // s or at a disconnect. The 30 s are just a backstop.
        hosts.PumpUntil(
            [&]
            {
                // A steady stream both ways, a message every 5 ms, so that
                // nearly every tick sends.
                const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
                // Sends as many messages as the elapsed time calls for: after 1 s the number
                // reaches 200, and after a stall of 50 ms ten go at once. It advances even if Send
                // refuses, since a fixed pace matters here and not the arrival of each message.
                for (uint8_t error = kTransportOk; sent < uint32_t(elapsed.count() / 5); ++sent)
                {
                    hosts.library->Send(hosts.client, id, 0, Number(sent, 20).data(), 20, error);
                    hosts.library->Send(hosts.server, hosts.ServerConnection(), 0, Number(sent, 20).data(), 20, error);
                }
                return Clock::now() > end || hosts.Count(kEventDisconnect, hosts.client) > 0 ||
                       hosts.Count(kEventDisconnect, hosts.server) > 0;
            },
            30);
        EXPECT_EQ(hosts.Count(kEventDisconnect, hosts.client), 0u);
        EXPECT_EQ(hosts.Count(kEventDisconnect, hosts.server), 0u);
        // A steady sender: the interval stayed near the tick.
        EXPECT_GT(hosts.Count(kEventData, hosts.server), 400u);
        uint8_t error = kTransportOk;
        // Asked of the server, so it concerns the packets that went from the client to the server
        // through the relay.
        const uint32_t lost = hosts.library->GetNetworkLostPacketNum(hosts.server, hosts.ServerConnection(), error);
        // Counted as lost, overtaken packets came to about one in five of
        // some 1,200; a few may still count where a burst after a stall of
        // the loaded machine overtakes one by more than the window.
        if (test.drop == 0.0)
        {
            EXPECT_LT(lost, 30u) << "overtaken packets were counted lost";
        }
    }
}
} // namespace

namespace
{
// A flood of malformed datagrams from one address gives a line per cause a
// second, not one per datagram; the connection lives on.
TEST(HostPackets, AFloodOfBadDatagramsGivesOneLineACauseASecond)
{
    TwoHosts hosts(OneChannel(kQosReliable));
    hosts.ConnectBoth();
    uint16_t port = 0;
    const int fd = BoundLoopbackSocket(port);
    const sockaddr_in to = Loopback(hosts.serverPort);
    // Three datagrams with three different causes, sent in turn, so that each cause has to keep a
    // limit of its own.
    const std::vector<std::vector<uint8_t>> bad = {
        {0, 1, 2, 3, 4}, {0, 99, 0, 1, 0, 1}, {0, 0, 8, 0, 1, 0, 1, 0, 1, 0, 0}};
    // A thousand datagrams for each cause, far more than the handful of lines allowed below.
    const uint32_t count = 3000;
    const Clock::time_point start = Clock::now();
    double seconds = 0;
    const std::string log = CaptureStdout(
        [&]
        {
            for (uint32_t i = 0; i < count; ++i)
            {
                const std::vector<uint8_t>& bytes = bad[i % bad.size()];
                sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
                // After every hundred the events are polled for a moment, which also gives the
                // host a chance to empty its socket before the next batch.
                if (i % 100 == 99)
                    hosts.PumpUntil([] { return false; }, 0);
            }
            // Until the host has taken them all (UDP on loopback may lose
            // some under load: until the count stands still).
            uint32_t last = 0;
            // Compares the count of dropped datagrams across one second of waiting and ends when
            // it has not moved, so the number of datagrams that got through need not be known.
            do
            {
                last = hosts.library->HostAt(hosts.server)->core.DroppedDatagrams();
                hosts.PumpUntil([] { return false; }, 1);
            } while (hosts.library->HostAt(hosts.server)->core.DroppedDatagrams() != last);
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
        });
    // Counts how often a text occurs in the captured log, going on one character after each match.
    auto lines = [&](const std::string& text)
    {
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    };
    // One line for each full second and two to spare, for the line at the start and a second cut
    // short: a run of 2.4 s allows 4. The clock started before the first datagram, so the span is
    // not measured too short.
    const size_t allowed = size_t(seconds) + 2;
    for (const char* warning :
         {"Warning: Received packet has size less than Packet header",
          "Warning: wrong connectionId in received user packet", "Warning: received unknown type of system request"})
    {
        EXPECT_GE(lines(warning), 1u) << warning;
        EXPECT_LE(lines(warning), allowed) << warning << " in " << seconds << " s";
    }
    EXPECT_EQ(hosts.Count(kEventDisconnect, hosts.server), 0u);
    close(fd);
}

// Broadcasts with credentials other than the host's, flooded from one
// address, give their line once a second with the count held back; another
// address has its own line.
TEST(HostPackets, AFloodOfForeignBroadcastsGivesOneLineAnAddressASecond)
{
    TwoHosts hosts(OneChannel(kQosReliable));
    const sockaddr_in to = Loopback(hosts.serverPort);
    // All zero but for the type and one byte of the key, so the packet has its full length and
    // fails on the credentials.
    std::vector<uint8_t> broadcast(kBroadcastHeaderSize, 0);
    broadcast[2] = kSysBroadcast;
    broadcast[5] = 1; // a key the host does not have
    uint16_t port = 0;
    const int first = BoundLoopbackSocket(port);
    const int second = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in other = Loopback(0);
    other.sin_addr.s_addr = htonl(0x7F000002);
    // On Linux the whole 127 network is local, so this bind works without setting up an interface.
    // Where it does not, the test stops here and not at a puzzling line count.
    ASSERT_EQ(bind(second, reinterpret_cast<const sockaddr*>(&other), sizeof(other)), 0);
    const char* const line = "incoming broadcast packet has wrong credentials";
    std::string log;
    const Clock::time_point start = Clock::now();
    double seconds = 0;
    log = CaptureStdout(
        [&]
        {
            // The other address first: a flood may overrun the socket's buffer.
            sendto(second, broadcast.data(), broadcast.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
            for (int i = 0; i < 2000; ++i)
            {
                sendto(first, broadcast.data(), broadcast.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                       sizeof(to));
                if (i % 100 == 99)
                    hosts.PumpUntil([] { return false; }, 0);
            }
            // Lets the host work off what is left in its socket while the log is still being
            // captured.
            hosts.PumpUntil([] { return false; }, 1);
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
        });
    size_t lines = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
        ++lines;
    // At least two, because the single datagram from the second address must have its own line and
    // not be swallowed by the limit on the flooding one.
    EXPECT_GE(lines, 2u) << "one for each address\n" << log;
    // A line for each second of the flood, plus room for the first line, the other address and a
    // second cut short: 1.2 s allows 4 lines for 2001 datagrams.
    EXPECT_LE(lines, size_t(seconds) + 3) << seconds << " s\n" << log;
    close(first);
    close(second);
}
} // namespace
