/*
 * Drives network managers over loopback and checks the messages, logs and tables they produce. Two
 * managers usually share one thread: a test starts a server on a port the system picks, connects a
 * client, then updates both in turn until an expected message is recorded, since a handshake moves
 * on only while both ends run. Other tests skip the network and hand hand-built packets straight
 * to a manager, or replace its wall clock to step through time limits. One test forks a second
 * process that talks to the server through the networking library itself.
 */
#include "Runtime/LegacyNetworking/NetworkManagerForTests.h"

#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/StdoutCapture.h"

#include <chrono>
#include <arpa/inet.h>
#include <csignal>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
// One call of the message sink: the message and the integer that came with it, such as a player
// index or an error code.
struct Recorded
{
    NetworkMessage message;
    int argument;
    bool operator==(const Recorded& o) const { return message == o.message && argument == o.argument; }
};

// One manager and the messages it has sent out since it was made. The order of the members
// matters: the manager is created first, then the reference binds to it. The sink keeps a pointer
// to this object, so a Peer has to stay where it was built; the deleted copy of its first member
// sees to that.
struct Peer
{
    ScopedNetworkManager scoped;
    NetworkManager& manager = *scoped;
    std::vector<Recorded> got;
    Peer()
    {
        manager.SetMessageSink([this](NetworkMessage m, int a) { got.push_back({m, a}); });
    }
    // Searches the whole history for an exact pair. Neither order nor repeats show here, so a test
    // that wants only later messages has to clear the list first.
    bool Has(NetworkMessage m, int a) const
    {
        for (const Recorded& r : got)
            if (r.message == m && r.argument == a)
                return true;
        return false;
    }
};

// Runs both updates until done() holds; false after 5 seconds.
bool Until(Peer& a, Peer& b, const std::function<bool()>& done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline)
    {
        // Both ends are updated before the condition is looked at, so even a condition that
        // already holds costs one round, and a caller can use this as a plain timed pump.
        a.manager.NetworkUpdate();
        b.manager.NetworkUpdate();
        if (done())
            return true;
        // Leaves loopback traffic a moment to arrive instead of spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Starts a server on port 0, so the system picks a free one and tests don't collide, and returns
// the port it got. The check is an EXPECT because gtest's ASSERT can't be used in a function that
// returns a value; on failure the caller still gets a port number back.
int StartServer(Peer& server, int minimumViewIDs = 100)
{
    server.manager.SetMinimumAllocatableViewIDs(minimumViewIDs);
    EXPECT_EQ(server.manager.InitializeServer(4, 0, false), 0);
    return server.manager.GetLocalPort();
}

// Wraps bytes as if they had arrived from the given address. The packet only points into the
// vector, which therefore has to outlive it; the non-const reference keeps temporaries out. A
// 5-byte message gets a bit size of 40.
RakNet::Packet MakePacket(std::vector<unsigned char>& bytes, const RakNet::SystemAddress& from)
{
    RakNet::Packet p;
    p.data = bytes.data();
    p.length = static_cast<unsigned>(bytes.size());
    p.bitSize = p.length * 8;
    p.systemAddress = from;
    return p;
}
} // namespace

TEST(NetworkManager, ATakenPortGivesMinusTwoAndAnEmptyListMinusFour)
{
    LogCapture log;
    Peer first, second;
    int port = StartServer(first);
    // The port is held by the first peer, so this start has to fail, and the peer type below must
    // still read 0 afterwards.
    EXPECT_EQ(second.manager.InitializeServer(4, port, false), -2);
    EXPECT_TRUE(log.Contains("Failed to initialize network interface. Is the listen port already in use?"));
    EXPECT_EQ(second.manager.GetPeerType(), 0);
    // One address is the single-address connect, failure included.
    EXPECT_EQ(second.manager.ConnectToIPs({"127.0.0.1"}, port, port, ""), -2);
    EXPECT_TRUE(log.Contains("Failed to initialize network connection before connecting."));
    // The empty list is refused with a code of its own, and after these failures the peer holds no
    // local port.
    EXPECT_EQ(second.manager.ConnectToIPs({}, port, 0, ""), -4);
    EXPECT_TRUE(log.Contains("Empty host IP list given in Connect"));
    EXPECT_EQ(second.manager.GetLocalPort(), 0);
}

// Follows one session from connect to disconnect, with and without security. View IDs are handed
// out in batches of 50, so a minimum of 100 takes two batches and a minimum of 1 still takes one.
TEST(NetworkManager, TheHandshakeGivesTheClientItsIndexAndTheBatchesItsMinimumNeeds)
{
    struct Case
    {
        int minimum;
        int batches;
        bool secured;
    };
    for (const Case& c : {Case{100, 2, false}, Case{1, 1, false}, Case{100, 2, true}})
    {
        Peer server, client;
        // Security has to be set up before the server starts: a running server refuses it, as a
        // later test shows.
        if (c.secured)
            server.manager.InitializeSecurity();
        server.manager.SetIncomingPassword("secret");
        int port = StartServer(server, c.minimum);
        EXPECT_TRUE(server.Has(kNetworkServerInitialized, 0));
        // Set before connecting, because the handshake itself brings the client its batches.
        client.manager.SetMinimumAllocatableViewIDs(c.minimum);
        ASSERT_EQ(client.manager.ConnectToSingleIP("127.0.0.1", port, 0, "secret"), 0);
        // A return of 0 means only that the attempt has begun. The peer becomes a client when the
        // handshake is done.
        EXPECT_EQ(client.manager.GetPeerType(), 0);
        ASSERT_TRUE(Until(server, client, [&] { return client.Has(kNetworkConnectedToServer, 0); }))
            << c.minimum << " " << c.secured;
        // No further wait is needed: the server has to accept the player before the client can
        // hear that it is connected.
        EXPECT_TRUE(server.Has(kNetworkPlayerConnected, 1));
        EXPECT_EQ(client.manager.GetPlayerIndex(), 1);
        EXPECT_TRUE(client.manager.IsClient());
        // Each side lists the other by player index: the server is 0 and the first client is 1.
        EXPECT_EQ(server.manager.GetConnections(), std::vector<int>{1});
        EXPECT_EQ(client.manager.GetConnections(), std::vector<int>{0});
        // Counted before any ID is taken, since taking one changes the free ranges.
        EXPECT_EQ(client.manager.GetAllocator().GetFreeRanges().size(), static_cast<size_t>(c.batches));
        EXPECT_EQ(server.manager.GetGUID(1), client.manager.GetLocalGUID());

        // The client's first view ID lies in its first batch, which the
        // server knows as player 1's.
        NetworkViewID id = client.manager.AllocateViewID();
        // The server holds the batch 0 to 49, so the client's starts at 50. For the same reason ID
        // 1 below belongs to player 0.
        EXPECT_EQ(id, NetworkViewID::MakeAllocatedID(50));
        EXPECT_TRUE(client.manager.IsViewIDMine(id));
        EXPECT_EQ(server.manager.FindViewIDOwner(id), 1);
        EXPECT_EQ(client.manager.FindViewIDOwner(NetworkViewID::MakeAllocatedID(1)), 0);

        client.manager.Disconnect(200, true);
        // The client is told within the Disconnect call itself, while the server learns of it over
        // the network and needs the wait below.
        EXPECT_TRUE(client.Has(kNetworkDisconnectedFromServer, 19));
        ASSERT_TRUE(Until(server, client, [&] { return server.Has(kNetworkPlayerDisconnected, 1); }));
        EXPECT_TRUE(server.manager.GetConnections().empty());
    }
}

// The server's views keep per-player bits by init index: a player who
// arrives after another left takes that index, in scope and with no
// initial state sent.
TEST(NetworkManager, ALaterPlayerReusesTheInitIndexOfOneWhoLeft)
{
    Peer server;
    // Set before the view is created and cleared only after it is destroyed, so the server is the
    // context's manager for the whole life of the view.
    SetManagerInContext(ManagerContext::kNetworkManager, &server.manager);
    Quelt::GameObject& go = CreateGameObjectWithComponents("Shared", "Transform", "NetworkView", nullptr);
    NetworkView& view = *go.QueryComponent<NetworkView>();
    // No state goes out, so the bits show only what acceptance did.
    server.manager.SetSendRate(0);
    const int port = StartServer(server);
    {
        Peer first;
        ASSERT_EQ(first.manager.ConnectToSingleIP("127.0.0.1", port, 0, ""), 0);
        ASSERT_TRUE(Until(server, first, [&] { return first.Has(kNetworkConnectedToServer, 0); }));
        ASSERT_NE(server.manager.FindPlayerEntry(1), nullptr);
        // Two numberings meet here: the first client is player 1 but has init index 0. The view's
        // bits are read by the second number.
        EXPECT_EQ(server.manager.FindPlayerEntry(1)->initIndex, 0);
        EXPECT_TRUE(view.IsInScope(0));
        EXPECT_TRUE(view.SetScope(1, false));
        // Marks slot 0 as already served. If accepting the next player didn't reset it, the last
        // check on this bit would fail.
        view.SetInitialStateSent(0, true);
        first.manager.Disconnect(200, true);
        // The server has to have dropped the first player before the second connects; otherwise
        // index 0 would still be taken.
        ASSERT_TRUE(Until(server, first, [&] { return server.Has(kNetworkPlayerDisconnected, 1); }));
    }
    Peer second;
    ASSERT_EQ(second.manager.ConnectToSingleIP("127.0.0.1", port, 0, ""), 0);
    ASSERT_TRUE(Until(server, second, [&] { return second.Has(kNetworkConnectedToServer, 0); }));
    EXPECT_EQ(second.manager.GetPlayerIndex(), 2) << "indices are never reused";
    ASSERT_NE(server.manager.FindPlayerEntry(2), nullptr);
    EXPECT_EQ(server.manager.FindPlayerEntry(2)->initIndex, 0) << "init indices are";
    EXPECT_TRUE(view.IsInScope(0));
    EXPECT_FALSE(view.GetInitialStateSent(0));
    // The object goes before the context is cleared, the reverse of the order in which they were
    // set up.
    DestroyObjectHighLevel(&go);
    SetManagerInContext(ManagerContext::kNetworkManager, nullptr);
}

// The refusal comes from the server, so both connect calls return 0 and the failure arrives later
// as a message with code 23.
TEST(NetworkManager, AWrongPasswordFailsWith23OnBothConnectPaths)
{
    for (bool severalAddresses : {false, true})
    {
        LogCapture log;
        Peer server, client;
        server.manager.SetIncomingPassword("right");
        int port = StartServer(server);
        // More than one entry is needed to reach the path for several addresses, as a list of one
        // is treated as a single connect.
        if (severalAddresses)
            ASSERT_EQ(client.manager.ConnectToIPs({"127.0.0.1", "", "127.0.0.1"}, port, 0, "wrong"), 0);
        else
            ASSERT_EQ(client.manager.ConnectToSingleIP("127.0.0.1", port, 0, "wrong"), 0);
        ASSERT_TRUE(Until(server, client, [&] { return client.Has(kNetworkConnectionAttemptFailed, 23); }));
        EXPECT_TRUE(log.Contains("The remote system is using a password and has refused our connection"));
        EXPECT_FALSE(client.Has(kNetworkConnectedToServer, 0));
        EXPECT_TRUE(server.manager.GetConnections().empty());
    }
}

// Steps a fake clock instead of waiting. The manager reads the local variable through the captured
// reference, so adding to it moves the time.
TEST(NetworkManager, PingedAddressesThatNeverAnswerFailWithMinusFiveAfterFiveSeconds)
{
    Peer client, idle;
    double now = 1000;
    client.manager.SetWallClockForTests([&] { return now; });
    ASSERT_EQ(client.manager.ConnectToIPs({"127.0.0.1", "127.0.0.1"}, 9, 0, ""), 0);
    client.manager.NetworkUpdate();
    // Exactly five seconds have passed, 1005 against 1000, and that is still in time. One more
    // second, 1006, is past the limit and gives the failure.
    now += 5;
    client.manager.NetworkUpdate();
    EXPECT_FALSE(client.Has(kNetworkConnectionAttemptFailed, -5));
    now += 1;
    client.manager.NetworkUpdate();
    EXPECT_TRUE(client.Has(kNetworkConnectionAttemptFailed, -5));
}

// While a connect to several addresses waits for the first pong, a pong
// from anyone else is no server: it is ignored, and the server pinged still
// decides.
TEST(NetworkManager, OnlyAPongFromAnAddressPingedDecidesAConnectToSeveral)
{
    Peer server, client;
    const int port = StartServer(server);
    // Replies to a server bound to every address come from 127.0.0.1.
    ASSERT_EQ(client.manager.ConnectToIPs({"127.0.0.3", "127.0.0.1"}, port, 0, ""), 0);
    // Non-blocking, so the receive further down returns at once when nothing has come, instead of
    // hanging the test.
    const int stranger = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(stranger, 0);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(0x7F000002);
    ASSERT_EQ(bind(stranger, reinterpret_cast<sockaddr*>(&at), sizeof(at)), 0);
    // The same structure is reused as the destination: the client's own port on 127.0.0.1.
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(static_cast<uint16_t>(client.manager.GetLocalPort()));
    const unsigned char pong[21] = {0xFF, 0xFF, 'Q', 'P', 'O', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 7};
    ASSERT_EQ(sendto(stranger, pong, sizeof(pong), 0, reinterpret_cast<sockaddr*>(&at), sizeof(at)), 21);
    // Only the client runs: the stranger's pong comes first.
    for (int i = 0; i < 20; ++i)
    {
        client.manager.NetworkUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    unsigned char got[64];
    // A negative result means nothing was waiting: the client sent no connection request to the
    // sender of the pong.
    EXPECT_LT(recv(stranger, got, sizeof(got), 0), 0) << "the client called the stranger";
    close(stranger);
    // Now the server is updated as well, and the connect is still open for it to answer.
    ASSERT_TRUE(Until(server, client, [&] { return client.Has(kNetworkConnectedToServer, 0); }));
    EXPECT_TRUE(server.Has(kNetworkPlayerConnected, 1));
}

// A client that runs below its minimum asks for batches while it allocates, and the answer comes
// over the network, so the requests stay pending until both sides have run.
TEST(NetworkManager, AClientAsksForMoreBatchesAndOnlyTheServerAnswers)
{
    Peer server, client;
    int port = StartServer(server);
    ASSERT_EQ(client.manager.ConnectToSingleIP("127.0.0.1", port, 0, ""), 0);
    ASSERT_TRUE(Until(server, client, [&] { return client.manager.IsClient(); }));
    client.manager.SetMinimumAllocatableViewIDs(200);
    client.manager.AllocateViewID();
    // Raising the minimum from the 100 IDs held to 200 needs two more batches of 50.
    EXPECT_EQ(client.manager.GetAllocator().GetPendingRequests(), 2);
    ASSERT_TRUE(Until(server, client, [&] { return client.manager.GetAllocator().GetPendingRequests() == 0; }));
    // The free IDs may lie in several ranges, so they are added up: 100 held, plus 2 x 50
    // received, less the one just allocated, gives 199.
    size_t free = 0;
    for (const auto& r : client.manager.GetAllocator().GetFreeRanges())
        free += r.count;
    EXPECT_EQ(free, 199u);
    // The client's first two batches cover 50 to 149, so 150 is the first ID of a new one, and the
    // server has to have recorded it as player 1's.
    EXPECT_EQ(server.manager.FindViewIDOwner(NetworkViewID::MakeAllocatedID(150)), 1);
}

// Packets go straight into ProcessPacket, which lets a test choose both the sender and the bytes.
// The identifier is passed separately as well as being the first byte.
TEST(NetworkManager, SessionMessagesFromTheWrongPeerOrCutShortAreDropped)
{
    LogCapture log;
    Peer client;
    RakNet::SystemAddress stranger;
    stranger.FromString("127.0.0.1:4000");

    // An init request reaches a peer that is no server.
    std::vector<unsigned char> request = {kInitRequestID, 0, 0, 0, 1};
    client.manager.ProcessPacket(MakePacket(request, stranger), kInitRequestID);
    EXPECT_TRUE(log.Contains("Init request from 127.0.0.1:4000 ignored"));
    EXPECT_TRUE(client.manager.GetConnections().empty());

    // An init reply from anyone but our server.
    std::vector<unsigned char> reply = {kInitReplyID, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0,
                                        50,           0, 0, 0, 1, 0, 0, 0, 3};
    client.manager.ProcessPacket(MakePacket(reply, stranger), kInitReplyID);
    EXPECT_TRUE(log.Contains("Init reply from 127.0.0.1:4000 ignored"));
    EXPECT_EQ(client.manager.GetPlayerIndex(), -1);
    EXPECT_TRUE(client.got.empty());

    // From the server, but cut short, with a count past its end, or a batch
    // size of zero: dropped whole.
    Peer server, real;
    int port = StartServer(server);
    ASSERT_EQ(real.manager.ConnectToSingleIP("127.0.0.1", port, 0, ""), 0);
    ASSERT_TRUE(Until(server, real, [&] { return real.manager.IsClient(); }));
    // The replies below have to carry the real server's address, or they would be dropped for
    // their sender before their contents were looked at.
    RakNet::SystemAddress serverAddress = real.manager.GetSystemAddressFromIndex(0);
    // The first row ends inside its first field. The second claims 0x7FFFFFFF batches but holds
    // one, and the third has a batch size of 0. The last has the right length, but its batch
    // number 0x7FFFFFFF times 50 goes far beyond a 32-bit int.
    std::vector<std::vector<unsigned char>> bad = {
        {kInitReplyID, 0, 0, 0},
        {kInitReplyID, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 50, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1},
        {kInitReplyID, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1},
        {kInitReplyID, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 50, 0, 0, 0, 1, 0x7F, 0xFF, 0xFF, 0xFF},
    };
    for (auto& bytes : bad)
    {
        // Cleared for each row, so that a line from an earlier row can't satisfy the check.
        log.Clear();
        real.manager.ProcessPacket(MakePacket(bytes, serverAddress), kInitReplyID);
        EXPECT_TRUE(log.Contains("Malformed init reply")) << bytes.size();
        EXPECT_EQ(real.manager.GetPlayerIndex(), 1);
    }

    // A second init request from a player already in the list adds nobody.
    log.Clear();
    std::vector<unsigned char> again = {kInitRequestID, 0, 0, 0, 1};
    // The address as the server knows it, so the request counts as coming from player 1 and
    // reaches the check for repeats.
    RakNet::SystemAddress clientAddress = server.manager.GetSystemAddressFromIndex(1);
    server.manager.ProcessPacket(MakePacket(again, clientAddress), kInitRequestID);
    EXPECT_TRUE(log.Contains("Repeated init request"));
    EXPECT_EQ(server.manager.GetConnections(), std::vector<int>{1});

    // Unknown identifiers.
    log.Clear();
    std::vector<unsigned char> unknown = {200, 1, 2};
    client.manager.ProcessPacket(MakePacket(unknown, stranger), 200);
    EXPECT_TRUE(log.Contains("Unhandled message 200 from 127.0.0.1:4000"));
}

// Group numbers are taken modulo 32, so 33 means group 1 and 34 means group 2, for the global
// switches and for those of each player.
TEST(NetworkManager, GroupsWrapAtThirtyTwoAndUnknownPlayersAnswerNeutrally)
{
    LogCapture log;
    Peer server, client;
    int port = StartServer(server);
    server.manager.SetSendingGlobal(1, false);
    EXPECT_FALSE(server.manager.GetSendingGlobal(33));
    server.manager.SetSendingGlobal(33, true);
    EXPECT_TRUE(server.manager.GetSendingGlobal(1));

    ASSERT_EQ(client.manager.ConnectToSingleIP("127.0.0.1", port, 0, ""), 0);
    // Waits on the server's side, because the per-player switches need the player to be in its
    // table.
    ASSERT_TRUE(Until(server, client, [&] { return server.manager.GetConnections().size() == 1; }));
    RakNet::SystemAddress address = server.manager.GetSystemAddressFromIndex(1);
    server.manager.SetReceivingEnabled(1, 33, false);
    EXPECT_FALSE(server.manager.IsReceivingEnabled(address, 1));
    // Group 2 has to be untouched by the change to group 1.
    EXPECT_TRUE(server.manager.IsReceivingEnabled(address, 2));
    server.manager.SetSendingEnabled(1, 2, false);
    EXPECT_FALSE(server.manager.IsSendingEnabled(address, 34));
    EXPECT_EQ(server.manager.GetPlayerPort(1), address.port);

    // Player 7 doesn't exist. The getters answer with a neutral value, while the calls that would
    // change something log an error instead.
    EXPECT_EQ(server.manager.GetPlayerPort(7), 0);
    EXPECT_EQ(server.manager.GetLastPing(7), -1);
    EXPECT_EQ(server.manager.GetGUID(7), "0");
    EXPECT_EQ(server.manager.GetIPAddress(7), "");
    server.manager.SetReceivingEnabled(7, 1, true);
    EXPECT_TRUE(log.Contains("SetReceivingEnabled failed because the player is not connected."));
    server.manager.CloseConnection(7, true);
    EXPECT_TRUE(log.Contains("Couldn't close connection because the player is not connected."));

    // With one client connected, -1 reads back as 1.
    server.manager.SetMaxConnections(-1);
    EXPECT_EQ(server.manager.GetMaxConnections(), 1);
}

// A running server counts as connected even before a client has joined, which is enough to refuse
// security.
TEST(NetworkManager, SecurityIsRefusedWhileConnectedAndDisconnectOnAnIdlePeerSendsNothing)
{
    LogCapture log;
    Peer server;
    StartServer(server);
    server.manager.InitializeSecurity();
    EXPECT_TRUE(log.Contains("You may not be connected when initializing security layer."));
    EXPECT_FALSE(server.manager.GetPeer().IsSecurityOn());
    // Cleared before each Disconnect, so the checks see only what that call reported. The first
    // call ends the session and reports it; the second finds none and reports nothing.
    server.got.clear();
    server.manager.Disconnect(0, true);
    EXPECT_TRUE(server.Has(kNetworkDisconnectedFromServer, 19));
    server.got.clear();
    server.manager.Disconnect(0, true);
    EXPECT_TRUE(server.got.empty());
    EXPECT_EQ(server.manager.GetPlayerIndex(), -1);
}

TEST(NetworkManager, ATimeStampIsSkippedOnlyWhenAMessageFollowsIt)
{
    LogCapture log;
    Peer server, client;
    int port = StartServer(server);
    ASSERT_EQ(client.manager.ConnectToSingleIP("127.0.0.1", port, 0, ""), 0);
    ASSERT_TRUE(Until(server, client, [&] { return client.manager.IsClient(); }));
    RakNet::SystemAddress serverAddress = client.manager.GetSystemAddressFromIndex(0);
    // Nine bytes: the time stamp is the message. Ten: byte 9 is (here an
    // unconnected ping, which is ignored).
    const char stampOnly[9] = {27, 0, 0, 0, 0, 0, 0, 0, 5};
    const char stamped[10] = {27, 0, 0, 0, 0, 0, 0, 0, 5, 1};
    // Drops the lines of the handshake, as the count at the end has to cover the two frames alone.
    log.Clear();
    // Both frames are reliable and ordered on the same channel, and the ten-byte one goes first.
    // Once the line for 27 appears, the other has been handled too, so a count of 1 shows that it
    // logged nothing.
    ASSERT_TRUE(client.manager.GetPeer().Send(stamped, 10, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0,
                                              serverAddress, false));
    ASSERT_TRUE(client.manager.GetPeer().Send(stampOnly, 9, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0,
                                              serverAddress, false));
    ASSERT_TRUE(Until(server, client, [&] { return log.Contains("Unhandled message 27"); }));
    EXPECT_EQ(log.Count(), 1u);
}

namespace
{
// The attacking process: a real handshake with the server whose port comes
// through the pipe, then a frame for every identifier below the session's
// own, bare, with a body and behind a time stamp. Its exit code says how far
// it got.
int ForgeLibraryMessages(int portPipe)
{
    // Blocks until the parent has started its server and written the port. A closed pipe or a
    // short read ends the process with code 10.
    unsigned short port = 0;
    if (read(portPipe, &port, sizeof(port)) != ssize_t(sizeof(port)))
        return 10;
    // Uses the library directly instead of a manager, so that frames with any first byte can be
    // sent over a real connection.
    RakNet::RakPeerInterface peer;
    RakNet::SocketDescriptor sd(0, "127.0.0.1");
    if (!peer.Startup(1, 1, &sd, 1) || !peer.Connect("127.0.0.1", port, "secret", 6))
        return 11;
    RakNet::SystemAddress server;
    // Receives until the time is up. It returns true only when asked to stop at the acceptance and
    // that arrives; a pump used just to pass time returns false, which is no error.
    auto pump = [&](std::chrono::milliseconds limit, bool untilAccepted)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end)
        {
            while (RakNet::Packet* p = peer.Receive())
            {
                // What is needed from the packet is taken before it is handed back to the library,
                // as its data must not be read after that.
                const bool accepted = p->length > 0 && p->data[0] == RakNet::ID_CONNECTION_REQUEST_ACCEPTED;
                if (accepted)
                    server = p->systemAddress;
                peer.DeallocatePacket(p);
                if (accepted && untilAccepted)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    if (!pump(std::chrono::seconds(10), true))
        return 12;
    for (int id = 0; id < RakNet::ID_USER_PACKET_ENUM; ++id)
    {
        const unsigned char bare[1] = {static_cast<unsigned char>(id)};
        const unsigned char body[9] = {static_cast<unsigned char>(id), 1, 0, 0, 0, 2, 0, 0, 0};
        // The time stamp takes 9 bytes, one for its identifier and eight for the time, so the
        // forged identifier goes in byte 9, with four zero bytes behind it.
        unsigned char stamped[14] = {RakNet::ID_TIMESTAMP, 0, 0, 0, 0, 0, 0, 0, 1};
        stamped[9] = static_cast<unsigned char>(id);
        for (const auto& frame :
             {std::vector<unsigned char>(bare, bare + 1), std::vector<unsigned char>(body, body + 9),
              std::vector<unsigned char>(stamped, stamped + 14)})
            if (!peer.Send(reinterpret_cast<const char*>(frame.data()), int(frame.size()), RakNet::HIGH_PRIORITY,
                           RakNet::RELIABLE_ORDERED, 0, server, false))
                return 13;
    }
    // Gives the queued frames time to leave before the shutdown. The result is ignored, as it is
    // false by design here.
    pump(std::chrono::milliseconds(500), false);
    peer.Shutdown(300);
    return 0;
}
} // namespace

// A connected peer's frames that begin with the library's own identifiers
// (connects, disconnects, refusals, punch-through results) are not the
// library's: the server makes no player and reports no failure for them,
// logs a few lines, and takes the real client that comes next.
TEST(NetworkManager, AConnectedPeerCannotForgeTheLibrarysOwnMessages)
{
    for (bool secured : {false, true})
    {
        int portPipe[2];
        ASSERT_EQ(pipe(portPipe), 0);
        // Forked before the server exists: the child shares nothing of it.
        const pid_t attacker = fork();
        ASSERT_GE(attacker, 0);
        if (attacker == 0)
        {
            // The child has to close its copy of the write end, or its read would not see the end
            // of the pipe if the parent closed without writing.
            close(portPipe[1]);
            // Leaves without running the exit handlers or flushing the buffers that the child
            // inherited from the test process.
            _exit(ForgeLibraryMessages(portPipe[0]));
        }
        close(portPipe[0]);
        LogCapture log;
        Peer server;
        if (secured)
            server.manager.InitializeSecurity();
        server.manager.SetIncomingPassword("secret");
        const unsigned short port = static_cast<unsigned short>(StartServer(server));
        // Written only after the server is listening, which is what lets the child start its
        // handshake.
        ASSERT_EQ(write(portPipe[1], &port, sizeof(port)), ssize_t(sizeof(port)));
        close(portPipe[1]);
        int status = -1;
        pid_t done = 0;
        // The library prints its own lines to standard output, not to the engine's log, so they
        // are captured separately and counted at the end.
        const std::string console = CaptureStdout(
            [&]
            {
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (done == 0 && std::chrono::steady_clock::now() < end)
                {
                    server.manager.NetworkUpdate();
                    // Without blocking, this gives 0 while the child still runs, so the server can
                    // be updated between polls; the child needs those updates to get through.
                    done = waitpid(attacker, &status, WNOHANG);
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                // What the last frames left queued.
                const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
                while (std::chrono::steady_clock::now() < settle)
                    server.manager.NetworkUpdate();
            });
        if (done == 0)
        {
            // A child that is still running after 30 seconds is killed and then waited for, so
            // that it doesn't stay behind as a zombie.
            kill(attacker, SIGKILL);
            waitpid(attacker, &status, 0);
            FAIL() << "the attacker did not finish";
        }
        ASSERT_TRUE(WIFEXITED(status)) << status;
        ASSERT_EQ(WEXITSTATUS(status), 0) << "secured " << secured;
        // The attacker's own, real, disconnection arrives too.
        Peer client;
        ASSERT_EQ(client.manager.ConnectToSingleIP("127.0.0.1", port, 0, "secret"), 0);
        ASSERT_TRUE(Until(server, client, [&] { return client.Has(kNetworkConnectedToServer, 0); }))
            << "secured " << secured;
        // Anything still on its way.
        const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        // The condition is only a clock, so this updates both ends for half a second and the
        // result doesn't matter.
        Until(server, client, [&] { return std::chrono::steady_clock::now() > settle; });
        int players = 0, failures = 0;
        // Covers the server's whole history, including the time when the child was sending.
        for (const Recorded& r : server.got)
        {
            players += r.message == kNetworkPlayerConnected ? 1 : 0;
            failures += r.message == kNetworkConnectionAttemptFailed || r.message == kNetworkDisconnectedFromServer;
        }
        // Only the real client may appear. Its index being 1 also shows that the child's
        // connection used up no player index.
        EXPECT_EQ(players, 1) << "secured " << secured;
        EXPECT_TRUE(server.Has(kNetworkPlayerConnected, 1));
        EXPECT_EQ(failures, 0) << "secured " << secured;
        EXPECT_EQ(server.manager.GetConnections(), std::vector<int>{1});
        EXPECT_TRUE(client.manager.IsClient());
        EXPECT_FALSE(log.Contains("NAT punchthrough"));
        size_t reservedLines = 0;
        for (size_t at = console.find("reserved identifier"); at != std::string::npos;
             at = console.find("reserved identifier", at + 1))
            ++reservedLines;
        // At least one line proves that the frames reached the library and were turned away there;
        // without it the other checks could pass on frames that had been lost.
        EXPECT_GE(reservedLines, 1u);
        EXPECT_LE(reservedLines, 3u) << "one line a second at most";
    }
}

// What a peer's messages make the manager log is one line per peer and
// cause a second: a flood of state for a view nobody has, or of unknown
// identifiers, gives a line each, and the next second's line counts the rest.
TEST(NetworkManager, APeersFloodOfBadMessagesGivesOneLineAPeerAndCauseASecond)
{
    Peer server;
    double now = 1000.0;
    // The limit on log lines follows this clock, so the seconds pass only when the test says so.
    server.manager.SetWallClockForTests([&] { return now; });
    StartServer(server);
    RakNet::SystemAddress first, second;
    first.FromString("127.0.0.1:4000");
    second.FromString("127.0.0.1:4001");
    RakNet::BitStream state;
    state.Write<unsigned char>(kStateUpdateID);
    NetworkViewID::MakeAllocatedID(777).Write(state);
    // Copies the bytes out of the stream, as the packets need a vector to point into.
    std::vector<unsigned char> unknownView(state.GetData(), state.GetData() + state.GetNumberOfBytesUsed());
    std::vector<unsigned char> unknownId = {200, 1, 2};
    // Counts log entries that contain the text; an entry counts once however often the text occurs
    // in it.
    auto lines = [](const LogCapture& log, const std::string& text)
    {
        size_t n = 0;
        for (const LogCapture::Entry& e : log.Entries())
            n += e.text.find(text) != std::string::npos ? 1 : 0;
        return n;
    };
    LogCapture log;
    for (int i = 0; i < 1000; ++i)
    {
        server.manager.ProcessPacket(MakePacket(unknownView, first), kStateUpdateID);
        server.manager.ProcessPacket(MakePacket(unknownId, first), 200);
    }
    EXPECT_EQ(lines(log, "but the NetworkView doesn't exist"), 1u);
    EXPECT_EQ(lines(log, "Unhandled message 200 from 127.0.0.1:4000"), 1u);
    // Another peer has lines of its own.
    server.manager.ProcessPacket(MakePacket(unknownView, second), kStateUpdateID);
    // The log isn't cleared, so the counts add up: one line for the first peer and one for the
    // second.
    EXPECT_EQ(lines(log, "but the NetworkView doesn't exist"), 2u);
    // One full second is enough to allow a new line.
    now += 1.0;
    server.manager.ProcessPacket(MakePacket(unknownView, first), kStateUpdateID);
    EXPECT_EQ(lines(log, "but the NetworkView doesn't exist"), 3u);
    // The first peer sent 1000 of these: one was logged and 999 were held back. The second peer's
    // message isn't among them, because the counts are kept for each peer.
    EXPECT_TRUE(log.Contains("(999 more since the last line)"));
}
