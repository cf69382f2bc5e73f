/*
 * Runs real peers against each other over loopback sockets in one process and checks what each one
 * is handed: handshakes, refusals, pings, remote calls, tampered messages and floods of strangers.
 * A peer makes progress just when its Receive is called, so PeerPair::Until is the engine of most
 * tests: it drains server and client into lists, runs extraPump for other participants, then
 * checks the awaited condition. The usual order is to configure the server, call StartServer for
 * the port, connect, and wait with Until before looking at the lists. Relay sits between two peers
 * to damage traffic, and Player adds further clients.
 */
#include "Compat/RakNet/RakPeer.h"

#include "Tests/NetworkServices/ConnectionStorm.h"
#include "Tests/Support/StdoutCapture.h"

#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace RakNet;

namespace
{
// A copy of one packet that stays valid after the packet has gone back to its peer. The data still
// includes the identifier byte, so readers skip 8 bits before the body.
struct Received
{
    unsigned char id;
    SystemAddress from;
    std::vector<unsigned char> data;
};

// Two peers in one process, serviced by the test's own thread.
struct PeerPair
{
    RakPeerInterface server;
    RakPeerInterface client;
    // Messages pile up here for the whole test in order of arrival; back() is the newest one,
    // which is the awaited one just when nothing was posted behind it.
    std::vector<Received> atServer, atClient;
    // Called once per turn of Until, after both drains and before the condition is checked. It may
    // refer to locals declared after the pair, because nothing calls it outside Until.
    std::function<void()> extraPump;

    // Starts both peers on ports the system picks and returns the server's. Security and pending
    // limits must be set before this call, since the first is refused on an active peer and the
    // second sizes the host.
    unsigned short StartServer(unsigned short connections = 4)
    {
        SocketDescriptor sd(0, "127.0.0.1");
        // The host gets two places more than the server accepts. With connections at 0 it starts
        // with room for 2 while the limit set next stays 0, which the test of a full server uses.
        EXPECT_TRUE(server.Startup(connections + 2, 1, &sd, 1));
        server.SetMaximumIncomingConnections(connections);
        SocketDescriptor csd(0, "127.0.0.1");
        EXPECT_TRUE(client.Startup(2, 1, &csd, 1));
        return server.GetInternalID().port;
    }
    // Empties the peer's queue. Receive also services the socket, so this has to run even for a
    // peer from which no message is expected. Each packet must hold at least one byte, because its
    // first is read as the identifier.
    void Drain(RakPeerInterface& peer, std::vector<Received>& into)
    {
        while (Packet* p = peer.Receive())
        {
            into.push_back({p->data[0], p->systemAddress, std::vector<unsigned char>(p->data, p->data + p->length)});
            peer.DeallocatePacket(p);
        }
    }
    // Services both until done() holds; false after 5 seconds.
    bool Until(const std::function<bool()>& done)
    {
        // The steady clock keeps the deadline unaffected by changes to the system time.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline)
        {
            Drain(server, atServer);
            Drain(client, atClient);
            if (extraPump)
                extraPump();
            // Checked after the drains, so it sees what arrived in this same turn. A condition
            // that already holds still costs one turn of servicing.
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Looks through the whole list, so a message from an earlier step also matches. A test that
    // waits for a second message of the same kind has to clear the list or count.
    static bool Has(const std::vector<Received>& list, unsigned char id)
    {
        for (const Received& r : list)
            if (r.id == id)
                return true;
        return false;
    }
};
} // namespace

TEST(RakPeer, ConnectsWithTheRightPasswordAndCarriesMessagesBothWays)
{
    // Each mode gets a fresh pair, so no session, message or password carries over from the clear
    // pass to the secured one.
    for (bool secured : {false, true})
    {
        PeerPair pair;
        if (secured)
        {
            ASSERT_TRUE(pair.server.InitializeSecurity());
        }
        pair.server.SetIncomingPassword("pass", 4);
        unsigned short port = pair.StartServer();
        ASSERT_TRUE(pair.client.Connect("127.0.0.1", port, "pass", 4));
        // Waits for both ends, since the two messages are posted by different peers and may turn
        // up in different turns.
        ASSERT_TRUE(pair.Until(
            [&]
            {
                return PeerPair::Has(pair.atClient, ID_CONNECTION_REQUEST_ACCEPTED) &&
                       PeerPair::Has(pair.atServer, ID_NEW_INCOMING_CONNECTION);
            }))
            << "secured " << secured;
        // Compares the IP address alone; the identity checks that follow tie the connection to the
        // exact peer.
        EXPECT_EQ(pair.atServer.back().from.binaryAddress, pair.client.GetInternalID().binaryAddress);
        EXPECT_EQ(pair.server.GetGuidFromSystemAddress(pair.atServer.back().from), pair.client.GetMyGUID());
        EXPECT_EQ(pair.client.GetGuidFromSystemAddress(pair.atClient.back().from), pair.server.GetMyGUID());

        BitStream out;
        out.Write<unsigned char>(ID_USER_PACKET_ENUM + 4);
        out.Write<int32_t>(12345);
        ASSERT_TRUE(pair.client.Send(&out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, pair.atClient.back().from, false));
        ASSERT_TRUE(pair.Until([&] { return PeerPair::Has(pair.atServer, ID_USER_PACKET_ENUM + 4); }));
        // The received message is 5 bytes: the identifier and a 4-byte integer. Skipping 8 bits
        // puts the reader at the integer.
        BitStream in(pair.atServer.back().data.data(), pair.atServer.back().data.size());
        in.IgnoreBits(8);
        int32_t value = 0;
        EXPECT_TRUE(in.Read(value));
        EXPECT_EQ(value, 12345);

        // Blocks for up to 300 ms on the one thread that also services the server, so the server
        // reads the notification in the wait that follows.
        pair.client.Shutdown(300);
        ASSERT_TRUE(pair.Until([&] { return PeerPair::Has(pair.atServer, ID_DISCONNECTION_NOTIFICATION); }));
    }
}

TEST(RakPeer, AWrongPasswordIsRefusedWithoutAConnection)
{
    for (bool secured : {false, true})
    {
        PeerPair pair;
        if (secured)
            pair.server.InitializeSecurity();
        pair.server.SetIncomingPassword("right", 5);
        unsigned short port = pair.StartServer();
        ASSERT_TRUE(pair.client.Connect("127.0.0.1", port, "wrong", 5));
        ASSERT_TRUE(pair.Until([&] { return PeerPair::Has(pair.atClient, ID_INVALID_PASSWORD); }));
        // The refusal has already reached the client, so the server has made its decision and the
        // absence of a connection on either side means something here.
        EXPECT_FALSE(PeerPair::Has(pair.atServer, ID_NEW_INCOMING_CONNECTION));
        EXPECT_FALSE(PeerPair::Has(pair.atClient, ID_CONNECTION_REQUEST_ACCEPTED));
        EXPECT_EQ(pair.server.NumberOfConnections(), 0);
    }
}

TEST(RakPeer, SecurityIsRefusedWhileActiveAndATakenPortFailsToStart)
{
    RakPeerInterface first;
    SocketDescriptor sd(0, "127.0.0.1");
    ASSERT_TRUE(first.Startup(2, 1, &sd, 1));
    // An active peer refuses both a change to secured sessions and a second start.
    EXPECT_FALSE(first.InitializeSecurity());
    EXPECT_FALSE(first.Startup(2, 1, &sd, 1));
    RakPeerInterface second;
    // Asks for the very port the first peer holds; after the failed bind the second peer must
    // still count as inactive.
    SocketDescriptor taken(first.GetInternalID().port, "127.0.0.1");
    EXPECT_FALSE(second.Startup(2, 1, &taken, 1));
    EXPECT_FALSE(second.IsActive());
}

TEST(RakPeer, AFullServerRefusesAndNobodyListeningFails)
{
    PeerPair pair;
    // No player is allowed at all, yet the host has room for the handshake, so the client gets a
    // refusal message rather than silence.
    unsigned short port = pair.StartServer(0);
    ASSERT_TRUE(pair.client.Connect("127.0.0.1", port, nullptr, 0));
    ASSERT_TRUE(pair.Until([&] { return PeerPair::Has(pair.atClient, ID_NO_FREE_INCOMING_CONNECTIONS); }));

    // A port nobody answers on: the attempt gives up after its attempts.
    RakPeerInterface lone;
    SocketDescriptor sd(0, "127.0.0.1");
    ASSERT_TRUE(lone.Startup(2, 1, &sd, 1));
    // Frees the port at once, so the address that answered a moment ago now has nobody behind it.
    pair.server.Shutdown(0);
    // Three attempts 100 ms apart come to about 0.3 seconds. The defaults of 12 at 500 ms would
    // come to 6, past the 5 seconds the loop below allows.
    ASSERT_TRUE(lone.Connect("127.0.0.1", port, nullptr, 0, 3, 100));
    std::vector<Received> got;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Until services the pair and its extraPump alone, so this separate peer needs its own loop
    // with its own deadline.
    while (!PeerPair::Has(got, ID_CONNECTION_ATTEMPT_FAILED) && std::chrono::steady_clock::now() < deadline)
    {
        pair.Drain(lone, got);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(PeerPair::Has(got, ID_CONNECTION_ATTEMPT_FAILED));
}

TEST(RakPeer, UnconnectedPingsGetAPongWithTheServersGuid)
{
    PeerPair pair;
    unsigned short port = pair.StartServer();
    // The client is started but never connects; the pong must come back without the server gaining
    // a connection.
    ASSERT_TRUE(pair.client.Ping("127.0.0.1", port, false));
    ASSERT_TRUE(pair.Until([&] { return PeerPair::Has(pair.atClient, ID_PONG); }));
    EXPECT_EQ(pair.atClient.back().from.port, port);
    EXPECT_FALSE(PeerPair::Has(pair.atServer, ID_NEW_INCOMING_CONNECTION));
}

TEST(RakPeer, RemoteProcedureCallsRunByNameAndBadOnesReportText)
{
    PeerPair pair;
    unsigned short port = pair.StartServer();
    int got = 0;
    SystemAddress sender;
    // The handler runs inside HandleRPCPacket, not when the message arrives, so the captured
    // locals must live until that call.
    pair.server.RegisterAsRemoteProcedureCall("__Hello",
                                              [&](RPCParameters* p)
                                              {
                                                  // Rounds the bit count up to whole bytes: 32 bits
                                                  // give (32 + 7) / 8 = 4, and 33 would give 5.
                                                  BitStream in(p->input, (p->numberOfBitsOfData + 7) / 8);
                                                  in.Read(got);
                                                  sender = p->sender;
                                              });
    ASSERT_TRUE(pair.client.Connect("127.0.0.1", port, nullptr, 0));
    ASSERT_TRUE(pair.Until([&] { return PeerPair::Has(pair.atClient, ID_CONNECTION_REQUEST_ACCEPTED); }));
    BitStream params;
    params.Write(true); // an odd bit count
    params.Write<int32_t>(77);
    BitStream plain;
    plain.Write<int32_t>(77);
    ASSERT_TRUE(
        pair.client.RPC("__Hello", &plain, HIGH_PRIORITY, RELIABLE_ORDERED, 0, pair.atClient.back().from, false));
    ASSERT_TRUE(pair.Until([&] { return PeerPair::Has(pair.atServer, ID_RPC); }));
    // A reference into the server's list. Another drain could grow the list and move its elements,
    // so no wait may come between here and the last use.
    const Received& rpc = pair.atServer.back();
    EXPECT_EQ(pair.server.HandleRPCPacket(rpc.data.data(), static_cast<unsigned>(rpc.data.size()), rpc.from), "");
    EXPECT_EQ(got, 77);

    // Unknown names and every truncation of the message report text.
    BitStream unknown;
    unknown.Write<unsigned char>(ID_RPC);
    EXPECT_NE(pair.server.HandleRPCPacket(unknown.GetData(), 1, rpc.from), "");
    // Cuts run from the lone identifier to one byte short of the whole message, and each must give
    // error text instead of reading past the end.
    for (size_t cut = 1; cut < rpc.data.size(); ++cut)
        EXPECT_NE(pair.server.HandleRPCPacket(rpc.data.data(), static_cast<unsigned>(cut), rpc.from), "") << cut;
    std::vector<unsigned char> renamed = rpc.data;
    // Alters a copy behind the identifier and keeps its full length, so this case differs from the
    // truncations above.
    renamed[3] ^= 0x40;
    EXPECT_NE(pair.server.HandleRPCPacket(renamed.data(), static_cast<unsigned>(renamed.size()), rpc.from), "");
}

namespace
{
// A relay between the client and the server that can flip one bit of the
// next long datagram it forwards to the server.
struct Relay
{
    // Negative until Open has run; the destructor closes the socket just when there is one.
    int fd = -1;
    sockaddr_in server = {};
    sockaddr_in client = {};
    bool haveClient = false;
    // One shot: Pump clears it after damaging a datagram, so later traffic passes unchanged.
    bool flipNext = false;
    int flipped = 0;

    // Binds to a port the system picks and reads it back with getsockname. The server's address is
    // the same loopback address with the given port put in; the return value is the relay's own
    // port in host order.
    unsigned short Open(unsigned short serverPort)
    {
        // Must not block, because Pump reads until nothing is left and shares its thread with both
        // peers.
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        server = a;
        server.sin_port = htons(serverPort);
        return ntohs(a.sin_port);
    }
    ~Relay()
    {
        if (fd >= 0)
            close(fd);
    }
    void Pump()
    {
        unsigned char buffer[4096];
        for (;;)
        {
            sockaddr_in from = {};
            socklen_t len = sizeof(from);
            ssize_t n = recvfrom(fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0)
                return;
            // Both ends share the loopback address, so the source port tells them apart. Both
            // sides of the comparison are in network byte order.
            bool fromServer = from.sin_port == server.sin_port;
            if (!fromServer)
            {
                client = from;
                haveClient = true;
                // Skips short datagrams such as bare ENet acknowledgements, so the flip waits for
                // one that carries a long message.
                if (flipNext && n > 80)
                {
                    // ENet's headers lead the datagram, so changing the last byte leaves them
                    // intact and the damage gets as far as the peer's own check of the sealed
                    // message.
                    buffer[n - 1] ^= 0x01;
                    flipNext = false;
                    ++flipped;
                }
            }
            const sockaddr_in& to = fromServer ? client : server;
            // Until a client has sent something there is no address to pass the server's datagrams
            // to.
            if (fromServer && !haveClient)
                continue;
            sendto(fd, buffer, static_cast<size_t>(n), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
        }
    }
};
} // namespace

TEST(RakPeer, ASecuredMessageWithAFlippedBitIsDropped)
{
    PeerPair pair;
    pair.server.InitializeSecurity();
    unsigned short port = pair.StartServer();
    Relay relay;
    unsigned short relayPort = relay.Open(port);
    pair.extraPump = [&] { relay.Pump(); };
    ASSERT_TRUE(pair.client.Connect("127.0.0.1", relayPort, nullptr, 0));
    ASSERT_TRUE(pair.Until(
        [&]
        {
            return PeerPair::Has(pair.atServer, ID_NEW_INCOMING_CONNECTION) &&
                   PeerPair::Has(pair.atClient, ID_CONNECTION_REQUEST_ACCEPTED);
        }));
    SystemAddress server = pair.atClient.back().from;

    BitStream out;
    out.Write<unsigned char>(ID_USER_PACKET_ENUM + 1);
    // Makes the message 1 + 25 * 4 = 101 bytes, which puts its datagram over the relay's threshold
    // of 80.
    for (int i = 0; i < 25; ++i)
        out.Write<int32_t>(i);
    // Set after the handshake is complete, so the damage hits this message and not the exchange of
    // keys.
    relay.flipNext = true;
    // ENet does not resend unreliable messages, so no second copy can arrive behind the damaged
    // one.
    ASSERT_TRUE(pair.client.Send(&out, HIGH_PRIORITY, UNRELIABLE, 0, server, false));
    ASSERT_TRUE(pair.Until([&] { return PeerPair::Has(pair.atServer, ID_MODIFIED_PACKET); }));
    EXPECT_EQ(relay.flipped, 1);
    EXPECT_FALSE(PeerPair::Has(pair.atServer, ID_USER_PACKET_ENUM + 1));
    // The session goes on: the next message arrives whole.
    ASSERT_TRUE(pair.client.Send(&out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server, false));
    ASSERT_TRUE(pair.Until([&] { return PeerPair::Has(pair.atServer, ID_USER_PACKET_ENUM + 1); }));
}

namespace
{
// A client peer of its own on 127.0.0.1, serviced with the others.
struct Player
{
    // A peer cannot be copied, so the storm test keeps players behind unique_ptr. That also keeps
    // references to a player valid when the vector grows.
    RakPeerInterface peer;
    std::vector<Received> got;
    explicit Player(unsigned short serverPort)
    {
        SocketDescriptor sd(0, "127.0.0.1");
        EXPECT_TRUE(peer.Startup(2, 1, &sd, 1));
        EXPECT_TRUE(peer.Connect("127.0.0.1", serverPort, nullptr, 0));
    }
};
} // namespace

// Strangers from many ports who never answer the handshake, from the
// players' own address and from another, wait in their own room: four
// players still fill a four-player server during the storm and talk to it,
// and only a fifth is turned away.
TEST(RakPeer, StrangersWhoNeverAnswerWaitApartAndFourPlayersStillConnect)
{
    PeerPair pair;
    const unsigned short port = pair.StartServer(4);
    ConnectionStorm ours("127.0.0.1", port), other("127.0.0.2", port);
    std::vector<std::unique_ptr<Player>> players;
    // The server keeps its default limits, so a default object gives the bounds to compare with:
    // 256 in all and 64 per address.
    const RakPeerInterface::PendingLimits limits;
    unsigned mostPending = 0;
    pair.extraPump = [&]
    {
        ours.Step(1);
        other.Step(2);
        for (auto& p : players)
            pair.Drain(p->peer, p->got);
        mostPending = std::max(mostPending, pair.server.PendingConnections());
    };
    // The room fills first.
    ASSERT_TRUE(pair.Until([&] { return other.Opened() >= 200; }));
    for (int i = 0; i < 5; ++i)
    {
        players.push_back(std::make_unique<Player>(port));
        Player& p = *players.back();
        // Players 0 to 3 fill the four places; player 4 must hear that the server is full, not
        // time out among the strangers.
        const unsigned char expected = i < 4 ? ID_CONNECTION_REQUEST_ACCEPTED : ID_NO_FREE_INCOMING_CONNECTIONS;
        ASSERT_TRUE(pair.Until([&] { return PeerPair::Has(p.got, expected); })) << "player " << i;
        if (i < 4)
        {
            BitStream out;
            out.Write<unsigned char>(ID_USER_PACKET_ENUM + 9);
            out.Write<int32_t>(i);
            ASSERT_TRUE(p.peer.Send(&out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, p.got.back().from, false));
        }
    }
    ASSERT_TRUE(pair.Until(
        [&]
        {
            // Counts instead of using Has, which would be satisfied by the first of the four
            // messages.
            int n = 0;
            for (const Received& r : pair.atServer)
                n += r.id == ID_USER_PACKET_ENUM + 9 ? 1 : 0;
            return n == 4;
        }));
    EXPECT_EQ(pair.server.NumberOfConnections(), 4);
    EXPECT_GE(ours.Ports() + other.Ports(), 300u);
    // One address can hold at most 64 waiting places, so a higher peak proves that both addresses
    // had strangers waiting at the same time.
    EXPECT_GT(mostPending, limits.perAddress) << "both addresses had strangers waiting";
    EXPECT_LE(mostPending, limits.count);
}

// The bounds: per address, in all, and in time, ENet's own handshake and
// ours alike; each overflow is one line an address a second.
TEST(RakPeer, WaitingConnectionsAreBoundedPerAddressInAllAndInTime)
{
    PeerPair pair;
    RakPeerInterface::PendingLimits limits;
    // The total is below twice the bound per address: 3 and 3 would make 6, so the second address
    // runs into the limit of 5 and both bounds get exercised.
    limits.count = 5;
    limits.perAddress = 3;
    limits.milliseconds = 300;
    pair.server.SetPendingLimits(limits);
    const unsigned short port = pair.StartServer(4);
    ConnectionStorm first("127.0.0.2", port, 5.0), second("127.0.0.3", port, 5.0);
    unsigned most = 0;
    // A failed ASSERT inside the lambda leaves just the lambda; the log checks below still run.
    const std::string log = CaptureStdout(
        [&]
        {
            pair.extraPump = [&]
            {
                first.Step(0);
                second.Step(0);
                most = std::max(most, pair.server.PendingConnections());
            };
            first.Step(8);
            ASSERT_TRUE(pair.Until([&] { return pair.server.PendingConnections() == 3; }));
            second.Step(8);
            ASSERT_TRUE(pair.Until([&] { return pair.server.PendingConnections() == 5; }));
            EXPECT_LE(most, 5u);
            // Still alive and answering ENet, they are dropped when their time is up.
            ASSERT_TRUE(pair.Until([&] { return pair.server.PendingConnections() == 0; }));
            // Once the waiting room has emptied, an ordinary client must still get in.
            ASSERT_TRUE(pair.client.Connect("127.0.0.1", port, nullptr, 0));
            ASSERT_TRUE(pair.Until([&] { return PeerPair::Has(pair.atClient, ID_CONNECTION_REQUEST_ACCEPTED); }));
        });
    EXPECT_NE(log.find("a waiting connection (its address has too many waiting) from 127.0.0.2 dropped"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("a waiting connection (it did not finish the handshake in time) from 127.0.0.3"),
              std::string::npos)
        << log;
    size_t lines = 0;
    for (size_t at = log.find("a waiting connection"); at != std::string::npos;
         at = log.find("a waiting connection", at + 1))
        ++lines;
    // Drops from one address for the same cause within a second share a line, so the count stays
    // small however many strangers were dropped.
    EXPECT_LE(lines, 4u) << log;
}

// A second connection presenting a connected identity is refused as
// already connected; the first keeps its place. This is how a client that
// left without telling the server comes back too early.
TEST(RakPeer, ASecondConnectionOfAConnectedIdentityIsRefused)
{
    PeerPair pair;
    const unsigned short port = pair.StartServer(4);
    ASSERT_TRUE(pair.client.Connect("127.0.0.1", port, nullptr, 0));
    ASSERT_TRUE(pair.Until([&] { return PeerPair::Has(pair.atServer, ID_NEW_INCOMING_CONNECTION); }));
    // The server's view of the first connection, kept to show at the end that this one survived.
    const SystemAddress first = pair.atServer.back().from;
    // Gone without a word, back from another port with the same identity.
    pair.client.CloseConnection(pair.atClient.back().from, false);
    pair.client.Shutdown(0);
    SocketDescriptor sd(0, "127.0.0.1");
    // The same peer object starts again and keeps its identity, while port 0 gives it a new
    // socket.
    ASSERT_TRUE(pair.client.Startup(2, 1, &sd, 1));
    // The address must differ, or the server could not tell the newcomer from the connection it
    // still holds.
    ASSERT_NE(pair.client.GetInternalID(), first);
    // Removes the acceptance of the first connection, which the check below would otherwise find.
    pair.atClient.clear();
    ASSERT_TRUE(pair.client.Connect("127.0.0.1", port, nullptr, 0));
    ASSERT_TRUE(pair.Until([&] { return PeerPair::Has(pair.atClient, ID_ALREADY_CONNECTED); }));
    EXPECT_FALSE(PeerPair::Has(pair.atClient, ID_CONNECTION_REQUEST_ACCEPTED));
    EXPECT_EQ(pair.server.NumberOfConnections(), 1);
    EXPECT_TRUE(pair.server.IsConnected(first));
    // The identity must still lead to the old address: the refused newcomer has not taken it over.
    EXPECT_EQ(pair.server.GetSystemAddressFromGuid(pair.client.GetMyGUID()), first);
}
